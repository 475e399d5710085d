// Two skipped tests for SkipStatusCheck.cmake: one that only skips, and one
// whose program then ends the way a leak report at exit ends it (a report on
// standard error, status 23) when MOSARO_SKIP_PROBE_LEAK is set.

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

TEST(SkipProbe, Skips) {
    GTEST_SKIP() << "skipped on purpose";
}

TEST(SkipProbe, SkipsThenLeaks) {
    if (qEnvironmentVariableIsSet("MOSARO_SKIP_PROBE_LEAK")) {
        std::atexit([] {
            std::fputs("==1==ERROR: LeakSanitizer: detected memory leaks (probe)\n", stderr);
            std::fflush(stderr);
            std::_Exit(23);
        });
    }
    GTEST_SKIP() << "skipped on purpose";
}

} // namespace
