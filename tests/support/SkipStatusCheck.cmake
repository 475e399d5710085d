# Runs the skip probe through ctest with the properties every suite's tests
# get, plus the output match that gtest_discover_tests always adds: a test
# that only skips counts as skipped, and a skipped test whose program then
# reports a leak counts as failed.
#   cmake -DPROBE=<skip_probe> -DWORK=<folder> -DSKIP_RETURN_CODE=<n> -P SkipStatusCheck.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/CTestTestfile.cmake" "
add_test(probe_skips \"${PROBE}\" --gtest_filter=SkipProbe.Skips)
add_test(probe_skips_then_leaks \"${PROBE}\" --gtest_filter=SkipProbe.SkipsThenLeaks)
set_tests_properties(probe_skips probe_skips_then_leaks PROPERTIES
    SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\"
    ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;MOSARO_SKIP_PROBE_LEAK=1\"
    SKIP_RETURN_CODE ${SKIP_RETURN_CODE})
")
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --output-on-failure
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT out MATCHES "probe_skips [.]+[*]+Skipped")
    message(FATAL_ERROR "a test that only skips was not counted as skipped")
endif()
if(NOT out MATCHES "probe_skips_then_leaks [.]+[*]*Failed")
    message(FATAL_ERROR "a skipped test that reported a leak was not counted as failed")
endif()
if(status EQUAL 0)
    message(FATAL_ERROR "ctest passed a run with a leak report")
endif()
