# Run at build time by zd_discover_test_suites: writes one add_test per suite of a test program.
string(REPLACE "|" ";" environment "${TEST_ENVIRONMENT}")
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{ASAN_OPTIONS} detect_leaks=0)
execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKDIR}"
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result
    TIMEOUT 120)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Could not list the tests of ${TEST_EXECUTABLE} (${result}):\n${listing}")
endif()

set(content "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    # Suite lines start in the first column and end with a dot, perhaps followed by a comment.
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        set(name "${TEST_PREFIX}${suite}")
        # A fresh build folder has no timings yet; the suites known to be long start first so
        # that none of them is left running alone at the end of a parallel run.
        set(cost "")
        if(NOT LONG_SUITES STREQUAL "" AND suite MATCHES "${LONG_SUITES}")
            set(cost " COST 1000")
        endif()
        # An end-to-end road plays a whole match through the window under the sanitizers; on a
        # loaded machine it needs more than the run's default limit. Its own wall-clock guard
        # (below this one) still names the seed and the turn where it stalled.
        if(suite MATCHES "Road$")
            string(APPEND cost " TIMEOUT 1500")
        endif()
        string(APPEND content
               "add_test([=[${name}]=] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
               "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKDIR}]==]"
               " ENVIRONMENT [==[${environment}]==]${cost})\n")
    endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
