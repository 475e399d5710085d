/*
 * Wraps gtest's default result printer and passes its events through, stepping in at two points:
 * the end of a skipped test and the end of an iteration that had skips. There it prints its own
 * lines in place of the wrapped printer's. Apart from the printing, exitStatus turns a run with
 * nothing but skips into a status of its own. install has to run before the tests start,
 * exitStatus after they end, since it reads gtest's final counts.
 */
#include "support/SkipStatusPrinter.h"

#include <cstdio>

namespace mosaro::test {

void SkipStatusPrinter::install() {
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    // Release hands over ownership, which the new wrapper takes; Append then gives the wrapper to
    // gtest. With no default printer left, as on a second call, Release returns null and nothing
    // is added.
    if (printer) {
        listeners.Append(new SkipStatusPrinter(std::unique_ptr<::testing::TestEventListener>(printer)));
    }
}

int SkipStatusPrinter::exitStatus(int result) {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    // Three skips and no pass give 77; three skips and one pass stay 0. A failing result is kept
    // as it is.
    if (result == 0 && unit.skipped_test_count() > 0 && unit.successful_test_count() == 0) {
        return skippedExitStatus;
    }
    return result;
}

SkipStatusPrinter::SkipStatusPrinter(std::unique_ptr<::testing::TestEventListener> defaultPrinter)
    : printer_(std::move(defaultPrinter)) {}

void SkipStatusPrinter::OnTestProgramStart(const ::testing::UnitTest& unit) {
    printer_->OnTestProgramStart(unit);
}
void SkipStatusPrinter::OnTestIterationStart(const ::testing::UnitTest& unit, int iteration) {
    printer_->OnTestIterationStart(unit, iteration);
}
void SkipStatusPrinter::OnEnvironmentsSetUpStart(const ::testing::UnitTest& unit) {
    printer_->OnEnvironmentsSetUpStart(unit);
}
void SkipStatusPrinter::OnEnvironmentsSetUpEnd(const ::testing::UnitTest& unit) {
    printer_->OnEnvironmentsSetUpEnd(unit);
}
void SkipStatusPrinter::OnTestSuiteStart(const ::testing::TestSuite& suite) {
    printer_->OnTestSuiteStart(suite);
}
void SkipStatusPrinter::OnTestStart(const ::testing::TestInfo& info) {
    printer_->OnTestStart(info);
}
void SkipStatusPrinter::OnTestPartResult(const ::testing::TestPartResult& result) {
    printer_->OnTestPartResult(result);
}

void SkipStatusPrinter::OnTestEnd(const ::testing::TestInfo& info) {
    // Returning here keeps the wrapped printer from writing its own tag for the skip. Skipped() is
    // false once a test has also failed, so such a test goes on to the wrapped printer as a
    // failure.
    if (info.result() && info.result()->Skipped()) {
        std::printf("[  SKIP    ] %s.%s\n", info.test_suite_name(), info.name());
        std::fflush(stdout);
        return;
    }
    printer_->OnTestEnd(info);
}

void SkipStatusPrinter::OnTestSuiteEnd(const ::testing::TestSuite& suite) {
    printer_->OnTestSuiteEnd(suite);
}
void SkipStatusPrinter::OnEnvironmentsTearDownStart(const ::testing::UnitTest& unit) {
    printer_->OnEnvironmentsTearDownStart(unit);
}
void SkipStatusPrinter::OnEnvironmentsTearDownEnd(const ::testing::UnitTest& unit) {
    printer_->OnEnvironmentsTearDownEnd(unit);
}

void SkipStatusPrinter::OnTestIterationEnd(const ::testing::UnitTest& unit, int iteration) {
    if (unit.skipped_test_count() == 0) {
        printer_->OnTestIterationEnd(unit, iteration);
        return;
    }
    // gtest's summary would list the skips under its tag: our own summary.
    std::printf("[==========] %d tests from %d test suites ran.\n", unit.test_to_run_count(),
                unit.test_suite_to_run_count());
    std::printf("[  PASSED  ] %d tests.\n", unit.successful_test_count());
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(t);
            // Tests left out by a filter or disabled did not run and are not listed.
            if (!info.should_run() || !info.result()) {
                continue;
            }
            if (info.result()->Skipped()) {
                std::printf("[  SKIP    ] %s.%s\n", suite.name(), info.name());
            } else if (info.result()->Failed()) {
                std::printf("[  FAILED  ] %s.%s\n", suite.name(), info.name());
            }
        }
    }
    std::printf("%d skipped, %d failed\n", unit.skipped_test_count(), unit.failed_test_count());
    std::fflush(stdout);
}

void SkipStatusPrinter::OnTestProgramEnd(const ::testing::UnitTest& unit) {
    printer_->OnTestProgramEnd(unit);
}

} // namespace mosaro::test
