#pragma once

// Prints test results as gtest's own printer does, except that a skipped
// test is never reported with gtest's "[  SKIPPED ]" tag: ctest would take
// that text for a skip whatever the program's exit status, so a skipped test
// that ends with a leak report would pass as skipped. The test main tells a
// skip by its exit status instead (skippedExitStatus).

#include <gtest/gtest.h>

#include <memory>

namespace mosaro::test {

class SkipStatusPrinter : public ::testing::EmptyTestEventListener {
public:
    // The status of a run whose tests were all skipped; ctest's SKIP_RETURN_CODE.
    static constexpr int skippedExitStatus = 77;

    // Takes the place of gtest's default result printer, which it wraps.
    static void install();
    // The exit status for RUN_ALL_TESTS()'s result.
    static int exitStatus(int result);

    explicit SkipStatusPrinter(std::unique_ptr<::testing::TestEventListener> defaultPrinter);

    void OnTestProgramStart(const ::testing::UnitTest& unit) override;
    void OnTestIterationStart(const ::testing::UnitTest& unit, int iteration) override;
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest& unit) override;
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& unit) override;
    void OnTestSuiteStart(const ::testing::TestSuite& suite) override;
    void OnTestStart(const ::testing::TestInfo& info) override;
    void OnTestPartResult(const ::testing::TestPartResult& result) override;
    void OnTestEnd(const ::testing::TestInfo& info) override;
    void OnTestSuiteEnd(const ::testing::TestSuite& suite) override;
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest& unit) override;
    void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& unit) override;
    void OnTestIterationEnd(const ::testing::UnitTest& unit, int iteration) override;
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override;

private:
    std::unique_ptr<::testing::TestEventListener> printer_;
};

} // namespace mosaro::test
