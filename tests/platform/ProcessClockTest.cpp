// How long the process has run, on the boot clock.

#include "platform/ProcessClock.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace mosaro;

TEST(ProcessClock, UptimeMinusTheStartTicks) {
    struct Case {
        std::optional<double> uptime;
        std::optional<long long> ticks;
        long perSecond;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {1000.5, 99000, 100, 10.5},
        {1000.0, 100000, 100, 0.0},
        {1000.0, 100100, 100, std::nullopt}, // started "after" now: unreadable
        {std::nullopt, 100, 100, std::nullopt},
        {1000.0, std::nullopt, 100, std::nullopt},
        {1000.0, 100, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProcessClock::elapsed(c.uptime, c.ticks, c.perSecond), c.expected);
    }
}

TEST(ProcessClock, ThisProcessHasBeenRunningForAWhile) {
    const auto seconds = ProcessClock::secondsSinceStart();
    ASSERT_TRUE(seconds);
    EXPECT_GE(*seconds, 0.0);
}

// A script that waits and then becomes the program with exec keeps its
// process: the program counts from its own start, not the script's.
TEST(ProcessClock, AProgramStartedByExecCountsFromItsOwnStart) {
    QProcess script;
    script.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 2; exec \"$0\""),
                                             QStringLiteral(MOSARO_PROCESS_CLOCK_PROBE)});
    ASSERT_TRUE(script.waitForFinished(30000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    bool ok = false;
    const double seconds = QString::fromLatin1(script.readAllStandardOutput()).trimmed().toDouble(&ok);
    ASSERT_TRUE(ok);
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 1.5) << "the script's two seconds were counted";
}
