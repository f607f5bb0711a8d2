// A match closed at any moment: whatever of it waits (the turn loop, a battle action) ends
// quietly, touches nothing of the closed match and leaves the engine able to play the next one.
// Run under AddressSanitizer, an access to the closed match ends the test program.

#include "engine_test_support.h"
#include "game/sim/headless_match.h"
#include "game/test_board.h"
#include "models/shipped_card_set.h"
#include "platform/async.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::test {
namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

// How the match is closed: its engine destroyed, or the same engine building the next match.
enum class Teardown { destroyEngine, nextMatch };

const HeadlessCardSet& shippedCardSet() {
    static const HeadlessCardSet set = [] {
        std::string error;
        auto loaded = HeadlessCardSet::load(shippedAssets(), &error);
        EXPECT_TRUE(loaded.has_value()) << error;
        return loaded.value_or(HeadlessCardSet{});
    }();
    return set;
}

// Records the end of a task of the closed match.
template <typename T> QCoro::Task<void> watch(QCoro::Task<T> task, bool* ended) {
    co_await std::move(task);
    *ended = true;
}

// The screen's walk of a unit: it ends when the test says so.
QCoro::Task<std::optional<std::string>> walk(Completer<void> finished) {
    co_await finished;
    co_return std::nullopt;
}

// A side played by nobody: its phases pass as a computer's do, with their pauses.
class IdleSide : public SidePlayer {
public:
    QCoro::Task<void> playMainPhase() override { co_return; }
    QCoro::Task<void> playBattleUnit(std::shared_ptr<UnitOnBoard>) override { co_return; }
};

// Real time for pauses from now until the object goes: each pause of the engine then waits for
// minutes, so a wait that the teardown does not end keeps the closed match's steps from ending.
class SlowPauses {
public:
    SlowPauses() { setTimeScale(1000); }
    ~SlowPauses() { setTimeScale(0); }
    SlowPauses(const SlowPauses&) = delete;
    SlowPauses& operator=(const SlowPauses&) = delete;
};

CardEffect battleAbility(const std::string& effect, Json params) {
    CardEffect entry;
    entry.trigger = "battle_ability";
    entry.effect = effect;
    entry.value_map = std::move(params);
    return entry;
}

class MatchTeardownTest : public ::testing::TestWithParam<Teardown> {
protected:
    std::unique_ptr<GameManager> manager = std::make_unique<GameManager>();
    bool loopEnded = false;
    bool actionStarted = false;
    bool actionEnded = false;
    std::optional<SlowPauses> slowPauses;

    void TearDown() override { slowPauses.reset(); }

    TurnManager& turns() const { return *manager->turnManager; }
    GameState& state() const { return *manager->gameState; }

    // A match past its setup (the engine places both sides), played by the local human on both
    // sides, in its first draw phase.
    void startMatch() {
        InitializeGameOptions options;
        options.debugMode = true;
        options.player1IsAI = true;
        options.player2IsAI = true;
        initializeEngine(*manager, options);
        manager->endMulliganPhase();
        ASSERT_EQ(state().phase, GamePhase::drawPhase);
    }

    UnitPtr unit(const std::string& name, Player owner, Position cell, const std::function<void(CardModel&)>& edit) {
        return place(state(), {name, owner, cell, [name, edit](CardModel& card) {
                                   card.name = name;
                                   edit(card);
                               }});
    }

    void startLoop() { watch(manager->startTurnProcessing(), &loopEnded); }

    // Plays the human's part (ends each main phase, skips each battle turn) until reached holds.
    bool playUntil(const std::function<bool()>& reached) {
        return spinUntil([&] {
            if (reached()) {
                return true;
            }
            if (turns().isWaitingForPlayerAction) {
                manager->endTurn();
            } else if (turns().isWaitingForBattleAction) {
                manager->skipBattleAction();
            }
            return false;
        });
    }

    bool battleTurnOf(const UnitPtr& unit) const {
        return turns().isWaitingForBattleAction && turns().currentBattleUnit == unit;
    }

    // Closes the match, runs the event loop on and checks that nothing of it is left; afterwards
    // (the step a screen would take once the match is closed) runs before the loop runs on. The
    // next match of the same engine is then played to its end.
    void closeMatchAndPlayOn(const std::function<void()>& afterwards = nullptr) {
        const bool destroy = GetParam() == Teardown::destroyEngine;
        if (destroy) {
            manager.reset();
        } else {
            initializeEngine(*manager);
        }
        LogCapture after;
        slowPauses.reset();
        if (afterwards) {
            afterwards();
        }
        EXPECT_TRUE(spinUntil([&] { return loopEnded && (actionEnded || !actionStarted); }, std::chrono::seconds(5)))
            << "what waited in the closed match ends with it";
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(after.lines(), std::vector<std::string>{}) << "the closed match says nothing more";
        if (destroy) {
            return;
        }
        EXPECT_EQ(state().phase, GamePhase::mulligan) << "the next match is left alone";
        turns().onPhaseAnnouncement = nullptr;
        LogCapture quiet;
        HeadlessMatchOptions options;
        options.seed = 5;
        const HeadlessMatchResult result = runHeadlessMatch(*manager, shippedCardSet(), options);
        EXPECT_TRUE(result.finished) << result.error.value_or("");
        EXPECT_FALSE(result.error) << *result.error;
    }
};

TEST_P(MatchTeardownTest, WhileTheHumansMainPhaseWaits) {
    startMatch();
    startLoop();
    ASSERT_TRUE(playUntil([&] { return turns().isWaitingForPlayerAction; }));
    closeMatchAndPlayOn();
}

TEST_P(MatchTeardownTest, WhileAResponseWindowWaitsForTheHuman) {
    startMatch();
    // The first draw banner opens a window that offers the turn player an effect.
    bool offered = false;
    turns().onPhaseAnnouncement = [this, &offered](GamePhase phase) -> QCoro::Task<void> {
        if (phase == GamePhase::drawPhase && !offered) {
            offered = true;
            auto effect = std::make_shared<ActivatableEffect>();
            effect->id = "quick_test";
            effect->name = "Quick Test";
            effect->type = EffectType::quick;
            effect->speed = SpellSpeed::speed2;
            manager->responseManager().chainManager.openResponseWindow({}, ResponseTrigger::phaseEnd, std::any(),
                                                                       state().currentPlayer, {effect});
        }
        co_return;
    };
    startLoop();
    ASSERT_TRUE(playUntil([&] { return turns().isWaitingForResponse; }));
    closeMatchAndPlayOn();
}

TEST_P(MatchTeardownTest, WhileTheLoopPausesBeforeAComputersPhase) {
    manager->setSidePlayer(Player::player1, std::make_shared<IdleSide>());
    startMatch();
    slowPauses.emplace();
    startLoop();
    ASSERT_TRUE(turns().isProcessingTurn);
    spinUntil([] { return false; }, std::chrono::milliseconds(20));
    ASSERT_FALSE(loopEnded);
    closeMatchAndPlayOn();
}

TEST_P(MatchTeardownTest, WhileAFlameWaveWaitsBetweenItsCells) {
    startMatch();
    auto adept = unit("Adept", Player::player1, {10, 4}, [](CardModel& card) {
        card.stats->speed = 99;
        card.effects = {battleAbility("line_aoe_damage", {{"damage", 2}})};
    });
    for (int row : {9, 8}) {
        unit("Foe" + std::to_string(row), Player::player2, {row, 4}, [](CardModel&) {});
    }
    startLoop();
    ASSERT_TRUE(playUntil([&] { return battleTurnOf(adept); }));
    slowPauses.emplace();
    actionStarted = true;
    watch(manager->useBattleAbility(adept, nullptr, Position(9, 4)), &actionEnded);
    const auto& messages = state().messages;
    ASSERT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& line) {
        return line.rfind("  Flame Wave dealt 2 fire damage to Foe9", 0) == 0;
    }));
    ASSERT_FALSE(actionEnded) << "the wave waits before its next cell";
    closeMatchAndPlayOn();
}

TEST_P(MatchTeardownTest, WhileABerserkUnitWalks) {
    startMatch();
    auto rager = unit("Rager", Player::player1, {12, 0}, [](CardModel& card) {
        card.stats->speed = 99;
        card.stats->atk = 2;
        card.stats->move = 2;
    });
    rager->statusEffects.push_back("berserk");
    unit("Target", Player::player2, {12, 4}, [](CardModel&) {});
    Completer<void> walked;
    bool walking = false;
    manager->battleActionExecutor->onBerserkMove = [&walking, walked](UnitPtr, Position) {
        walking = true;
        return walk(walked);
    };
    startLoop();
    ASSERT_TRUE(playUntil([&] { return walking; }));
    // The walk ends after the match is closed, as the screen's animation would.
    closeMatchAndPlayOn([walked]() mutable { walked.complete(); });
}

TEST_P(MatchTeardownTest, WhileTheFireNovaPausesBeforeItBurns) {
    startMatch();
    auto pyre = unit("Pyre", Player::player1, {10, 4}, [](CardModel& card) { card.stats->speed = 99; });
    pyre->statusEffects.push_back("auto_nova");
    unit("Neighbour", Player::player2, {9, 4}, [](CardModel&) {});
    // The loop announces the eruption right before the nova's pause.
    turns().onLog = [this](const std::string& line) {
        if (line == "Pyre erupts with flame!") {
            slowPauses.emplace();
        }
    };
    startLoop();
    ASSERT_TRUE(playUntil([&] { return slowPauses.has_value(); }));
    turns().onLog = nullptr;
    closeMatchAndPlayOn();
}

TEST_P(MatchTeardownTest, WhileTheEndOfBattleEffectsAreOnShow) {
    startMatch();
    unit("Scorcher", Player::player1, {10, 4}, [](CardModel& card) {
        card.effects.push_back(CardEffect::fromJson(
            Json{{"trigger", "end_of_battle_phase"}, {"effect", "damage_all_enemies"}, {"value", 1}}));
    });
    unit("Frail", Player::player2, {2, 2}, [](CardModel& card) { card.stats->hp = 1; });
    // The pauses turn slow as the battle phase's end begins (the engine reinstalls its own hook
    // with the next match).
    const auto endOfBattle = turns().onBattlePhaseEnd;
    ASSERT_TRUE(endOfBattle);
    turns().onBattlePhaseEnd = [this, endOfBattle]() {
        slowPauses.emplace();
        return endOfBattle();
    };
    startLoop();
    ASSERT_TRUE(playUntil([&] { return slowPauses.has_value(); }));
    const auto& messages = state().messages;
    ASSERT_NE(std::find(messages.begin(), messages.end(), "Frail was destroyed!"), messages.end());
    closeMatchAndPlayOn();
}

INSTANTIATE_TEST_SUITE_P(Teardowns, MatchTeardownTest, ::testing::Values(Teardown::destroyEngine, Teardown::nextMatch),
                         [](const ::testing::TestParamInfo<Teardown>& info) {
                             return info.param == Teardown::destroyEngine ? "EngineDestroyed" : "NextMatchBuilt";
                         });

} // namespace
} // namespace zd::test
