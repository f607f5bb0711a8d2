# Build mode and launch settings, fixed when the program is compiled and handed to the code
# through a generated header (config/build_config.h on the engine's include path).

set(ZD_APP_MODE "demo" CACHE STRING "Build mode: debug, demo or release")
set_property(CACHE ZD_APP_MODE PROPERTY STRINGS debug demo release)
set(ZD_LAUNCH_TARGET "default" CACHE STRING "First screen to open (default, main_menu, deck_builder, ...)")
set(ZD_LAUNCH_VARS "" CACHE STRING "Launch variables: name=number pairs separated by commas")
set(ZD_LAUNCH_FLAGS "" CACHE STRING "Launch flags: names separated by commas")
set(ZD_LAUNCH_STORY_SLOT "" CACHE STRING "Story save slot number for the story auto-launch (empty: none)")
set(ZD_LAUNCH_SCENARIO_ID "" CACHE STRING "Scenario id for the scenario browser (empty: none)")
set(ZD_LAUNCH_AI_RANDOM_P1 "" CACHE STRING "Computer-against-computer: random deck for player 1 (1/true/yes/on)")
set(ZD_LAUNCH_AI_RANDOM_P2 "" CACHE STRING "Computer-against-computer: random deck for player 2 (1/true/yes/on)")
set(ZD_LAUNCH_AI_AUTO_RESTART "" CACHE STRING "Computer-against-computer: restart automatically (1/true/yes/on)")
set(ZD_LAUNCH_AI_SPEED "" CACHE STRING "Computer-against-computer: speed number (empty: none)")
set(ZD_LAUNCH_AI_VISION "" CACHE STRING "Computer-against-computer: vision word (empty: none)")
set(ZD_LAUNCH_PLAYER_SIDE "" CACHE STRING "Match against the computer: the person's side (sun/p1/player1, moon/p2/player2, random; empty: random)")
set(ZD_FULLSCREEN "false" CACHE STRING "Start in full screen (true/false)")
set(ZD_SOUL_TEST_REVIVE "" CACHE STRING "Soul attack test screen: revive on death switched on at first (true in any case)")
# The demo build's stamp: the time a build folder is first configured, in milliseconds since the
# epoch. Kept in the cache, so a rebuild keeps it and a new build folder makes a new one.
if(NOT DEFINED CACHE{ZD_DEMO_BUILD_STAMP})
    string(TIMESTAMP zd_stamp_seconds "%s" UTC)
    string(TIMESTAMP zd_stamp_micros "%f" UTC)
    string(SUBSTRING "${zd_stamp_micros}" 0 3 zd_stamp_millis)
    set(ZD_DEMO_BUILD_STAMP "${zd_stamp_seconds}${zd_stamp_millis}" CACHE STRING
        "Demo build stamp: a new one wipes local data on a demo build's first start")
endif()
set(ZD_ONLINE_API_URL "" CACHE STRING "Online service address of demo and release builds (https:// only; empty: none)")

# Values become C++ string literals: escape backslashes and quotes.
function(zd_cpp_string out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "\n" "\\n" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

foreach(name APP_MODE LAUNCH_TARGET LAUNCH_VARS LAUNCH_FLAGS LAUNCH_STORY_SLOT LAUNCH_SCENARIO_ID LAUNCH_AI_RANDOM_P1
             LAUNCH_AI_RANDOM_P2 LAUNCH_AI_AUTO_RESTART LAUNCH_AI_SPEED LAUNCH_AI_VISION
             LAUNCH_PLAYER_SIDE FULLSCREEN ONLINE_API_URL DEMO_BUILD_STAMP SOUL_TEST_REVIVE)
    zd_cpp_string(ZD_${name}_LITERAL "${ZD_${name}}")
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/cmake/build_config.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/config/build_config.h
               @ONLY)
# The stamp differs in every new build folder, so it has a header of its own that only the demo
# reset reads: in the shared header it would change every compile and defeat the compiler cache of
# a fresh clone.
configure_file(${CMAKE_SOURCE_DIR}/cmake/demo_build_stamp.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/config/demo_build_stamp.h @ONLY)
