// Every battle shipped under assets/battles/ played by the match controller from its start to
// the end of the match, without a screen, on a board that leaves each side room to summon.

#include "game/core/board/board_queries.h"
#include "game/engine/turn_manager.h"
#include "game/sim/headless_match.h"
#include "game/unified/controller_test_support.h"
#include "models/shipped_card_set.h"
#include "screens/debug/scenarios/battle_scenario_loader.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zd {
namespace {

// The shipped cards as the match screen hands them to the controller.
std::vector<CardModelPtr> shippedPool() {
    std::string error;
    const auto cards = HeadlessCardSet::load(test::shippedAssets(), &error);
    EXPECT_TRUE(cards) << error;
    std::vector<CardModelPtr> pool;
    if (cards) {
        for (const auto* group : {&cards->champions, &cards->castles, &cards->deckCards, &cards->tokens}) {
            pool.insert(pool.end(), group->begin(), group->end());
        }
    }
    return pool;
}

// A match far past any the shipped battles should need.
constexpr int64_t kTurnLimit = 80;
constexpr uint32_t kSeed = 7;

class ShippedBattlePlay : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedBattlePlay, PlaysFromItsStartToTheEndOfTheMatch) {
    LogSilence quiet;
    const auto battles = test::runTask(loadBattleScenarioCatalog());
    const auto battle = std::find_if(battles.begin(), battles.end(),
                                     [](const ScenarioDefinition& each) { return each.id == GetParam(); });
    ASSERT_NE(battle, battles.end()) << GetParam();
    const auto scenario = std::make_shared<const ScenarioDefinition>(*battle);

    GameModeConfig config = GameModeConfig::scenarioBattle(nullptr, scenario);
    // The computer opponent stands in for the person on player 1.
    config.player1IsHuman = false;
    config.showPreBattleIntro = false;
    auto controller = std::make_unique<test::HeldTimeController>(config);
    controller->holdWaits = false;
    // One seed, so every run plays the same match (the game picks a new one each time).
    controller->gameSeed = kSeed;
    test::runTask(controller->initialize(shippedPool()), std::chrono::seconds(60));
    ASSERT_EQ(controller->errorMessage, std::nullopt);
    ASSERT_FALSE(controller->isLoading);
    // The script belongs to the opponent's side only.
    controller->player1ScriptedAI.reset();
    GameState& state = *controller->gameManager->gameState;
    // The deployment zones stand at fixed rows whatever the board's size: a board too small for
    // one of them leaves that side nowhere to summon.
    for (const Player side : {Player::player1, Player::player2}) {
        int freeZoneCells = 0;
        for (const auto& [cell, tile] : state.tiles) {
            freeZoneCells += isInDeploymentZone(cell, side) && !state.unitsByCell.contains(cell) ? 1 : 0;
        }
        EXPECT_GE(freeZoneCells, 3) << toString(side) << " has no room to summon on this board";
    }
    TurnManager& turns = *controller->gameManager->turnManager;

    std::vector<std::string> turnLog;
    turns.onLog = [&turnLog, previous = turns.onLog](const std::string& line) {
        turnLog.push_back(line);
        if (previous) {
            previous(line);
        }
    };
    // As the match screen does: the turns are started at once.
    if (controller->gameManager->isInMulliganPhase()) {
        controller->endMulliganPhase();
    }
    test::runTask(controller->startTurnProcessing(), std::chrono::seconds(10));
    const bool ended = test::spinUntil(
        [&] { return state.phase == GamePhase::gameOver || state.turnNumber > kTurnLimit; }, std::chrono::seconds(240));
    EXPECT_TRUE(ended) << "the match stalled at turn " << state.turnNumber << " in " << toString(state.phase);
    EXPECT_EQ(state.phase, GamePhase::gameOver) << "turn " << state.turnNumber;
    const bool scenarioBattle =
        std::find(turnLog.begin(), turnLog.end(), "=== BATTLE PHASE (Scenario Mode) ===") != turnLog.end();
    EXPECT_EQ(scenarioBattle, scenario->startPhase == GamePhase::battlePhase);
    controller->dispose();
}

const std::vector<std::string> kShippedBattles{"battle_phase_skirmish",      "battle_reinforcement_wave",
                                               "battle_scripted_raid",       "battle_story_ciphers_lesson",
                                               "battle_story_fools_gambit",  "battle_story_proving_ground",
                                               "battle_story_river_crossing"};

INSTANTIATE_TEST_SUITE_P(Battles, ShippedBattlePlay, ::testing::ValuesIn(kShippedBattles));

TEST(ShippedBattlePlayList, NamesEveryShippedBattle) {
    LogSilence quiet;
    for (const ScenarioDefinition& battle : test::runTask(loadBattleScenarioCatalog())) {
        EXPECT_NE(std::find(kShippedBattles.begin(), kShippedBattles.end(), battle.id), kShippedBattles.end())
            << battle.id << " is not played by the test above";
    }
}

} // namespace
} // namespace zd
