/*
 * Checks how process times are read from text in the form Linux gives under /proc, then live
 * values of the running process, then how a symbolic link is read. The parsing tests pass literal
 * text to the parsers, so their results don't depend on the machine; the live tests can check no
 * more than bounds and shape. Missing or malformed input has to give nullopt, which keeps 0 free
 * as a real start time.
 */
#include "platform/ProcessInfo.h"
#include "model/MosaroItemNode.h"
#include "platform/SymbolicLink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace mosaro;

namespace {

// Fields 3 to 21 of a stat line, then the start time (22) and a few more.
QByteArray statLine(const QByteArray& comm, const QByteArray& startTicks) {
    return "4242 (" + comm + ") S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 " + startTicks +
           " 123456 789 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

TEST(ProcessInfoParsing, TheStartTimeIsFieldTwentyTwoWhateverTheCommandName) {
    struct Case {
        QByteArray stat;
        std::optional<qint64> expected;
    };
    // The second name would mislead a parser that stopped at the first closing parenthesis: the
    // later fields would move by four places and field 22 would read 20 instead of 99. The count
    // has to start after the last one.
    const Case cases[] = {
        {statLine("MosaroMac", "175383"), 175383},
        {statLine("a b) S 1 2 (c", "99"), 99}, // blanks and parentheses in the name
        {statLine("x", "0"), 0},
        {statLine("x", "-5"), std::nullopt},
        {statLine("x", "soon"), std::nullopt},
        {"4242 (short) S 1 2 3", std::nullopt},
        {"no parenthesis at all", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProcessInfo::startTicksFromStat(c.stat), c.expected) << c.stat.toStdString();
    }
}

TEST(ProcessInfoParsing, BootTimeAndUptime) {
    EXPECT_EQ(ProcessInfo::bootTimeFromStat("cpu  1 2 3\nintr 5\nctxt 9\nbtime 1797400225\nprocesses 7\n"),
              1797400225);
    // The key has to match as a whole word, so btimex is not taken for btime.
    EXPECT_EQ(ProcessInfo::bootTimeFromStat("cpu 1 2 3\nbtimex 5\n"), std::nullopt);
    EXPECT_EQ(ProcessInfo::bootTimeFromStat("btime\n"), std::nullopt);
    EXPECT_EQ(ProcessInfo::bootTimeFromStat(""), std::nullopt);

    EXPECT_EQ(ProcessInfo::uptimeFromText("1753.82 11774.87\n"), 1753.82);
    EXPECT_EQ(ProcessInfo::uptimeFromText("12 3"), 12.0);
    EXPECT_EQ(ProcessInfo::uptimeFromText("up"), std::nullopt);
    EXPECT_EQ(ProcessInfo::uptimeFromText(""), std::nullopt);
}

TEST(ProcessInfoLive, ThisProcessStartedAfterBootAndBeforeNow) {
    // Taken before the current time, so the order of the two calls cannot make the start look
    // late.
    const double start = ProcessInfo::processStartTime();
    const double now = currentTime();
    ASSERT_GT(start, 0);
    EXPECT_LE(start, now + 1); // whole clock ticks, boot time in whole seconds
    EXPECT_GT(ProcessInfo::systemUptime(), 0);
}

TEST(ProcessInfoLive, ThePerUserFolderEndsWithASlashAndNamesTheUser) {
    const QString folder = ProcessInfo::darwinUserDirectory();
    EXPECT_TRUE(folder.startsWith("/var/folders/"));
    EXPECT_TRUE(folder.endsWith("/0/"));
    // The slashes on both sides keep user 100 from matching a folder of user 1000.
    EXPECT_TRUE(folder.contains("/" + QString::number(::getuid()) + "/"));
}

TEST(SymbolicLinkRead, ReadsTheDestinationAsStoredWithoutFollowing) {
    QTemporaryDir dir;
    const QString base = dir.path();
    QDir().mkpath(base + "/Real.app");
    // A reader that resolved or tidied the path would not give back this text: cleaned, it would
    // lose the "./".
    QFile::link("../x/./Real.app", base + "/Relative.app");
    QFile::link(base + "/Real.app", base + "/Absolute.app");
    QFile::link("Nowhere", base + "/Dangling");
    struct Case {
        QString path;
        std::optional<SymbolicLink::Item> expected;
    };
    const Case cases[] = {
        {base + "/Real.app", SymbolicLink::Item{}},
        {base + "/Relative.app", SymbolicLink::Item{true, "../x/./Real.app"}},
        {base + "/Absolute.app", SymbolicLink::Item{true, base + "/Real.app"}},
        {base + "/Dangling", SymbolicLink::Item{true, "Nowhere"}},
        {base + "/Missing", std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        QString error;
        const auto item = SymbolicLink::read(c.path, &error);
        // Ends the test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(item.has_value(), c.expected.has_value()) << c.path.toStdString();
        if (item) {
            EXPECT_EQ(item->isLink, c.expected->isLink) << c.path.toStdString();
            EXPECT_EQ(item->destination, c.expected->destination) << c.path.toStdString();
        } else {
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

} // namespace
