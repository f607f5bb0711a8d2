# Registers a test program with CTest by its suites instead of by its test cases: every process
# costs a program start (hundreds of megabytes under the sanitizers, about 0.4 s of processor
# time). The long and the heavy suites are an entry each (the rows of the two-program roads an
# entry per row); the small ones run ten to an entry, in the order of the program's sources
# (cmake/zd_list_test_suites.cmake). `ctest -R <Suite>` runs a
# suite of its own, `ctest -L '^<Suite>$'` the entry that holds any suite, and a single case runs
# with the program's own --gtest_filter.
#
# The suites are listed after each build by running the program with --gtest_list_tests, the
# way CMake's own discovery does it.

# Suites (a regular expression over their names) that run longest: the end-to-end roads, the
# seeded match series and the animated pages. They start first.
set(ZD_LONG_TEST_SUITES "Road$|Matches$|MatchGroups$|^SplashScreenTest$|^MainMenuTest$|^GameplayScreenTest$")
# Suites that take many seconds each under the sanitizers (about eight or more on two busy
# cores): each stays an entry of its own, so that CTest reports it by name and spreads them over
# its slots.
set(ZD_ALONE_TEST_SUITES
    StorySoulBeatTest ScriptedHostTest SoulAttackOverlayTest StoryBattleTest StoryArtTest
    PersonVsComputer AIvsAIScreenTest LockstepSoakTest DebugGameplayScreenTest
    ScenarioGameplayScreenTest StoryEpisodesHeadless ComputerMatchRepeats MultiplayerScreenTest
    StoryModeScreenTest MultiplayerSessionTest WorldMapScreenTest ManagementLogClient
    SoulAttackTestScreenTest OnlineBotMatchTest CardArtCatalogue WorldDuelScreenTest
    LobbyHostScriptedTest BannersTest SoulAttackLauncherTest StoryGameplayScreenTest
    PokerGambitDialogTest Short/OnlineBotWholeMatchTest OnlineBotTestScreenTest OnlineHubTest)
list(JOIN ZD_ALONE_TEST_SUITES "|" ZD_ALONE_TEST_SUITES)
set(ZD_ALONE_TEST_SUITES "^(${ZD_ALONE_TEST_SUITES})$")
# How many small suites share one entry.
set(ZD_TEST_GROUP_SIZE 10)
# Suites whose tests are independent rows, each a match between programs of its own (its own
# folders, ports and processes, nothing shared with the suite's other rows): each test is an
# entry of its own, named "<program>.<Suite>.<Test>" and labelled with the suite, so that CTest's
# slots share the rows instead of one slot playing them one after the other.
set(ZD_ROW_TEST_SUITES "^(LanTwoProgramsRoad|OnlineTwoProgramsRoad)$")
# What the longest entries cost, in seconds on two busy cores (a sanitizer build, `ctest
# --parallel 2`), as `<Suite>` or `<Suite>.<Test>` = seconds: a run without timings of its own
# (a fresh clone) starts them longest first, so that none of them is left running alone at its
# end. Every other long suite costs ZD_LONG_TEST_COST; CTest's own timings replace these once a
# build folder has run its tests.
set(ZD_TEST_COSTS
    LanTwoProgramsRoad.APersonHostsAndTheComputerJoinsAndTheyPlayToTheEnd=440
    LanTwoProgramsRoad.TheComputerHostsAndAPersonJoinsAndTheyPlayToTheEnd=260
    OnlineTwoProgramsRoad.TwoAccountsPlayARankedMatchToItsEndAndSeeTheirRatingsChange=250
    ScenarioCatalogueRoad=190 WorldMapRoad=115 DemoBuildRoad=110 DeckBuilderRoad=90
    OnlineTwoProgramsRoad.ThePersonsMatchIsJournaledAlikeByBothProgramsAndTheReplica=30
    OnlineTwoProgramsRoad.TwoAccountsQueueMeetInTheMatchAndTheOneLeftWinsWhenTheOtherIsKilled=30
    LanTwoProgramsRoad.TheClientsPersonDisconnectsInItsThirdTurn=25
    LanTwoProgramsRoad.TheClientKilledInTheHostsBattlePhaseLeavesTheHostWonAndItsTurnLoopFree=25
    LanTwoProgramsRoad.AForgedAttackIsRefusedAndEndsTheMatchOnBothPrograms=20
    LanTwoProgramsRoad.AnOversizedFrameClosesTheConnectionAndTheHostShowsTheDeparture=20)
list(JOIN ZD_TEST_COSTS "," ZD_TEST_COSTS)
set(ZD_LONG_TEST_COST 60)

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
                -D "LONG_SUITES=${ZD_LONG_TEST_SUITES}" -D "ALONE_SUITES=${ZD_ALONE_TEST_SUITES}"
                -D "GROUP_SIZE=${ZD_TEST_GROUP_SIZE}" -D "ROW_SUITES=${ZD_ROW_TEST_SUITES}"
                -D "COSTS=${ZD_TEST_COSTS}" -D "LONG_COST=${ZD_LONG_TEST_COST}"
                -P ${ZD_TEST_SUITES_SCRIPT}
        VERBATIM)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ctest_file})
endfunction()
