# Run at build time by zd_discover_test_suites: writes the CTest entries of a test program. A
# suite that runs long (LONG_SUITES) or costs many seconds (ALONE_SUITES) is an entry of its own,
# named for it; the other suites run GROUP_SIZE at a time, in the order the program lists them
# (the order of its sources), as one entry with a filter that names them all; the tests of a
# suite of rows (ROW_SUITES) are an entry each. Each entry starts the program once, and under
# the sanitizers a start costs about 0.4 s of processor time, as much as most small suites' own
# tests. A group is named for its first and last suite
# ("engine.AppModeConfig..CardModelJson") and labelled with every suite in it, so
# `ctest -L '^CardSet$'` runs the group that holds that suite; a failure's output names the test.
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
if(NOT GROUP_SIZE GREATER 0)
    set(GROUP_SIZE 1)
endif()

set(content "")
# One CTest entry: its name, the program's filter and its extra properties.
macro(zd_add_entry name filter labels extra)
    string(APPEND content
           "add_test([=[${name}]=] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
           "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKDIR}]==]"
           " ENVIRONMENT [==[${environment}]==] LABELS [==[${labels}]==]${extra})\n")
endmacro()

set(group "")
macro(zd_flush_group)
    list(LENGTH group count)
    if(count EQUAL 1)
        zd_add_entry("${TEST_PREFIX}${group}" "${group}.*" "${group}" "")
    elseif(count GREATER 1)
        list(GET group 0 first)
        list(GET group -1 last)
        list(JOIN group ".*:" filter)
        zd_add_entry("${TEST_PREFIX}${first}..${last}" "${filter}.*" "${group}" "")
    endif()
    set(group "")
endmacro()

# The properties of the entry of `key` ("<Suite>" or "<Suite>.<Test>") of `suite`: its cost as
# COSTS names it ("<key>=seconds"), else the long suites' cost when `long` is on, else none.
string(REPLACE "," ";" costs "${COSTS}")
macro(zd_entry_extra key)
    set(extra "")
    set(cost "")
    foreach(pair IN LISTS costs)
        if(pair MATCHES "^([^=]+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL "${key}")
            set(cost "${CMAKE_MATCH_2}")
        endif()
    endforeach()
    if(cost STREQUAL "" AND long)
        set(cost "${LONG_COST}")
    endif()
    # A fresh build folder has no timings yet; the suites known to be long start first so that
    # none of them is left running alone at the end of a parallel run.
    if(NOT cost STREQUAL "")
        set(extra " COST ${cost}")
    endif()
    # An end-to-end road plays a whole match through the window under the sanitizers; on a
    # loaded machine it needs more than the run's default limit. Its own wall-clock guard
    # (below this one) still names the seed and the turn where it stalled.
    if(suite MATCHES "Road$")
        string(APPEND extra " TIMEOUT 1500")
    endif()
endmacro()

# The suite whose tests become entries of their own, while its tests are listed.
set(row_suite "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    # A test of a suite of rows: "  TestName", perhaps followed by a comment.
    if(NOT row_suite STREQUAL "" AND line MATCHES "^  ([A-Za-z0-9_/]+)( .*)?$")
        set(suite "${row_suite}")
        set(test "${row_suite}.${CMAKE_MATCH_1}")
        set(long ON)
        zd_entry_extra("${test}")
        zd_add_entry("${TEST_PREFIX}${test}" "${test}" "${suite}" "${extra}")
        continue()
    endif()
    # Suite lines start in the first column and end with a dot, perhaps followed by a comment.
    if(NOT line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
        continue()
    endif()
    set(suite "${CMAKE_MATCH_1}")
    set(row_suite "")
    if(NOT ROW_SUITES STREQUAL "" AND suite MATCHES "${ROW_SUITES}")
        set(row_suite "${suite}")
        continue()
    endif()
    set(long OFF)
    if(NOT LONG_SUITES STREQUAL "" AND suite MATCHES "${LONG_SUITES}")
        set(long ON)
    endif()
    if(NOT long AND (ALONE_SUITES STREQUAL "" OR NOT suite MATCHES "${ALONE_SUITES}"))
        list(APPEND group "${suite}")
        list(LENGTH group count)
        if(count EQUAL GROUP_SIZE)
            zd_flush_group()
        endif()
        continue()
    endif()
    zd_entry_extra("${suite}")
    zd_add_entry("${TEST_PREFIX}${suite}" "${suite}.*" "${suite}" "${extra}")
endforeach()
zd_flush_group()
file(WRITE "${CTEST_FILE}" "${content}")
