// Helper programs run within their limits.

#include "platform/BoundedProcess.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mosaro;
using Outcome = BoundedProcess::Result::Outcome;

TEST(BoundedProcess, EachLimitEndsTheRunItsOwnWay) {
    QTemporaryDir dir;
    // The directory is removed with dir when the test returns, so nothing written by the "writes
    // too much" case outlives it.
    const QString big = dir.filePath("big");
    struct Case {
        const char* name;
        QStringList command; // run by /bin/sh -c
        BoundedProcess::Limits limits;
        Outcome outcome;
        // Separate from outcome, since a program that ran to its own end can still have failed:
        // exit 3 is finished but not succeeded.
        bool succeeded;
    };
    BoundedProcess::Limits quick;
    quick.timeLimitMs = 300;
    BoundedProcess::Limits smallFiles;
    smallFiles.maxFileBytes = 1000;
    BoundedProcess::Limits stopped;
    // Refuses from the first time it is asked, so the run ends as stopped long before its 60
    // second sleep is over.
    stopped.keepGoing = [] { return false; };
    // exec replaces the shell with sleep, so the process to be ended is the sleep itself and not a
    // child of the shell.
    const Case cases[] = {
        {"ends by itself", {"printf done"}, {}, Outcome::finished, true},
        {"fails by itself", {"exit 3"}, {}, Outcome::finished, false},
        {"never ends", {"exec sleep 60"}, quick, Outcome::timedOut, false},
        {"writes too much",
         {"head -c 100000 /dev/zero > '" + big + "'"},
         smallFiles,
         Outcome::finished,
         false},
        {"is stopped", {"exec sleep 60"}, stopped, Outcome::stopped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = BoundedProcess::run("/bin/sh", QStringList{"-c"} + c.command, c.limits);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.succeeded(), c.succeeded);
    }
    // The command asks for 100000 bytes and its outcome is still finished, so the size on disk is
    // what shows that the limit of 1000 held.
    EXPECT_LE(QFileInfo(big).size(), 1000);
    EXPECT_EQ(BoundedProcess::run("/bin/sh", {"-c", "printf done"}, {}).standardOutput, "done");
    EXPECT_EQ(BoundedProcess::run("/nonexistent/program", {}, {}).outcome, Outcome::failedToStart);
}
