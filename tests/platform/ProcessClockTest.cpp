// How long the process has run, on the boot clock.

#include "platform/ProcessClock.h"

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
