# Registers a test program with CTest as one test per test suite instead of one per test case:
# every test case in its own process costs a program start each (hundreds of megabytes under
# the sanitizers), while a suite per process keeps the cost down and still lets the suites run
# side by side. `ctest -R <Suite>` runs one suite; a single case runs with the program's own
# --gtest_filter.
#
# The suites are listed after each build by running the program with --gtest_list_tests, the
# way CMake's own discovery does it.

# Suites (a regular expression over their names) that run longest: the end-to-end roads, the
# seeded match series and the animated pages.
set(ZD_LONG_TEST_SUITES "Road$|Matches$|MatchGroups$|^SplashScreenTest$|^MainMenuTest$|^GameplayScreenTest$")

set(ZD_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/zd_list_test_suites.cmake)

function(zd_discover_test_suites target prefix workdir environment)
    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    # A list would split into several command arguments on its way to the script.
    string(REPLACE ";" "|" environment "${environment}")
    add_custom_command(
        TARGET ${target} POST_BUILD
        BYPRODUCTS ${ctest_file}
        COMMAND ${CMAKE_COMMAND} -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>" -D "TEST_PREFIX=${prefix}"
                -D "TEST_WORKDIR=${workdir}" -D "TEST_ENVIRONMENT=${environment}" -D "CTEST_FILE=${ctest_file}"
                -D "LONG_SUITES=${ZD_LONG_TEST_SUITES}"
                -P ${ZD_TEST_SUITES_SCRIPT}
        VERBATIM)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ctest_file})
endfunction()
