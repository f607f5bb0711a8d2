/*
 * Drives a UnitMovementAnimator through whole walks on a real match and checks what it reports and
 * when the board changes. The fixture hands the animator three callbacks, which fill positions,
 * repaints and outcomes; a test starts a walk, spins until enough outcomes have arrived, then
 * compares those records with the unit's own position. A start that is refused reports before
 * startMovement returns, while the real move is made only at the end of the walk. Animation speed
 * is shared through AnimationConfig, so it is reset after each test.
 */
#include "screens/debug/widgets/unit_movement_animator.h"

#include "animation/animation_config.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/test_board.h"
#include "support/test_cards.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {
namespace {

// A match in its battle phase on an open 15 × 15 board, with one unit of player 1 that moves
// two cells and whose battle turn it is; the animator records what it reports.
class UnitMovementAnimatorTest : public ::testing::Test {
protected:
    // One call of the completion callback, kept whole. The optionals let a test tell a refusal at
    // the start, which has no unit and no target, from one at the end of the walk, which has both.
    struct Outcome {
        bool success = false;
        std::optional<std::string> error;
        std::shared_ptr<UnitOnBoard> unit;
        std::optional<Position> target;
    };

    // The order matters: gameState can be referenced only once initializeGame has run, and the
    // phase, player and battle unit are then set by hand so that the walker may move without
    // playing through the earlier phases.
    void SetUp() override {
        std::vector<CardModelPtr> deck1;
        std::vector<CardModelPtr> deck2;
        InitializeGameOptions options;
        options.customMap = true;
        options.mapJson = test::boardMap(std::vector<std::string>(15, std::string(15, '.')));
        manager.setRandomSeed(1);
        manager.initializeGame(test::heroUnitCard("hero_one"), deck1, "One", test::heroUnitCard("hero_two"), deck2,
                               "Two", options);
        GameState& state = *manager.gameState;
        walker = test::place(state, {"walker", Player::player1, {2, 3}, [](CardModel& card) { card.stats->move = 2; }});
        state.phase = GamePhase::battlePhase;
        state.currentPlayer = Player::player1;
        manager.turnManager->currentBattleUnit = walker;
        animator = std::make_unique<UnitMovementAnimator>(
            manager, UnitMovementAnimator::kDefaultFramesPerStep,
            [this](const VisualPosition& position) { positions.push_back(position); }, [this]() { ++repaints; },
            [this](bool success, const std::optional<std::string>& error, const std::shared_ptr<UnitOnBoard>& unit,
                   const std::optional<Position>& target) {
                outcomes.push_back({success, error, unit, target});
            });
    }

    // The speed multiplier lives in a shared instance, so a value set by one test would otherwise
    // change the frame times of the next.
    void TearDown() override { AnimationConfig::resetForTests(); }

    // Gives up after five seconds and returns whether the count was reached. It counts outcomes
    // since the list was last cleared, so a test that already holds one refusal waits for 2.
    // Callers assert on it before they index into outcomes.
    bool waitForOutcomes(std::size_t count) {
        return test::spinUntil([&] { return outcomes.size() >= count; }, std::chrono::seconds(5));
    }

    GameManager manager;
    std::shared_ptr<UnitOnBoard> walker;
    // Declared after manager, and so destroyed before it, because the animator is built on a
    // reference to that manager.
    std::unique_ptr<UnitMovementAnimator> animator;
    std::vector<VisualPosition> positions;
    int repaints = 0;
    std::vector<Outcome> outcomes;
};

TEST_F(UnitMovementAnimatorTest, OneCellWalkReportsEveryFrameThenCommitsTheMove) {
    animator->startMovement(walker, {2, 4});
    EXPECT_TRUE(animator->isAnimating());
    EXPECT_EQ(animator->animatingUnit(), walker);
    ASSERT_TRUE(waitForOutcomes(1));

    // A step has 8 frames, so the column goes 3, 3.125, 3.25 and on to 3.875 before the arrival at
    // 4. With the start, arrival and commit that makes 10 reports, each with its own repaint. The
    // eighths are exact in binary, which is why plain equality works here.
    std::vector<VisualPosition> expected{{2, 3}};
    for (int frame = 1; frame < 8; ++frame) {
        expected.push_back({2, 3 + frame / 8.0});
    }
    expected.push_back({2, 4}); // arrival
    expected.push_back({2, 4}); // commit
    EXPECT_EQ(positions, expected);
    EXPECT_EQ(repaints, static_cast<int>(expected.size()));

    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].success);
    EXPECT_EQ(outcomes[0].error, std::nullopt);
    EXPECT_EQ(outcomes[0].unit, walker);
    EXPECT_EQ(outcomes[0].target, Position(2, 4));
    EXPECT_EQ(walker->position, Position(2, 4));
    EXPECT_FALSE(animator->isAnimating());
    EXPECT_EQ(animator->animatingUnit(), nullptr);
    EXPECT_EQ(animator->currentPosition(), std::nullopt);
}

TEST_F(UnitMovementAnimatorTest, RefusalsAreReportedAtOnceWithoutUnitOrTarget) {
    struct Case {
        std::string name;
        Position target;
        std::function<void(UnitOnBoard&)> prepare;
        std::string error;
    };
    std::shared_ptr<UnitOnBoard> blocker;
    // The walker stands at {2, 3} and may move 2 cells, so {2, 6} is one cell too far, and column
    // 40 lies outside the 15 columns. The callback runs just before the start, which lets a case
    // change the unit or the board.
    const std::vector<Case> cases{
        {"its own cell", {2, 3}, nullptr, "No valid path to target"},
        {"a unit that has moved", {2, 4}, [](UnitOnBoard& unit) { unit.hasMoved = true; }, "No valid path to target"},
        {"a path longer than its move", {2, 6}, nullptr, "Target is out of range"},
        {"a cell off the board", {2, 40}, nullptr, "No valid path to target"},
        {"a cell another unit holds",
         {2, 4},
         [&](UnitOnBoard&) {
             blocker = test::place(*manager.gameState, {"blocker", Player::player2, {2, 4}});
         },
         "No valid path to target"},
    };
    // A walk nobody sees refuses exactly as a shown one: it looks up no route when the target is
    // within reach, and asks for one, for its refusal, when it is not.
    for (const bool shown : {true, false}) {
        animator->setShown(shown);
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name + (shown ? " (shown)" : " (not shown)"));
            outcomes.clear();
            positions.clear();
            // Undoes the case that marks the unit as moved; without this the later cases would be
            // refused for that reason instead of their own.
            walker->hasMoved = false;
            if (test.prepare) {
                test.prepare(*walker);
            }
            animator->startMovement(walker, test.target);
            ASSERT_EQ(outcomes.size(), 1u) << "reported synchronously";
            EXPECT_FALSE(outcomes[0].success);
            EXPECT_EQ(outcomes[0].error, test.error);
            EXPECT_EQ(outcomes[0].unit, nullptr);
            EXPECT_EQ(outcomes[0].target, std::nullopt);
            EXPECT_TRUE(positions.empty());
            EXPECT_FALSE(animator->isAnimating());
            EXPECT_EQ(walker->position, Position(2, 3));
            if (blocker) {
                // Frees {2, 4} again for the second pass of the outer loop. The exchange also
                // empties blocker, so that the following cases do not remove the same unit twice.
                manager.gameState->removeUnit(std::exchange(blocker, nullptr));
            }
        }
    }
}

TEST_F(UnitMovementAnimatorTest, SecondStartDuringAWalkIsRefusedAndTheFirstWalkGoesOn) {
    animator->startMovement(walker, {2, 5});
    // The second target is only one cell away, so the refusal comes from the walk in progress and
    // not from the distance.
    animator->startMovement(walker, {3, 3});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].error, "Another movement is in progress");
    EXPECT_TRUE(animator->isAnimating());

    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_TRUE(outcomes[1].success);
    EXPECT_EQ(outcomes[1].target, Position(2, 5));
    EXPECT_EQ(walker->position, Position(2, 5));
    // Two cells: 8 × 3 − 1 frame waits, one report per frame but the held frames of the last cell.
    EXPECT_EQ(positions.size(), 1u + 15u + 1u + 1u);
}

TEST_F(UnitMovementAnimatorTest, MoveRefusedAtTheEndOfTheWalkReportsItsTextWithUnitAndTarget) {
    animator->startMovement(walker, {2, 4});
    // The phase ends while the unit walks.
    manager.gameState->phase = GamePhase::postCombatPhase;
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_FALSE(outcomes[0].success);
    EXPECT_EQ(outcomes[0].error, "Can only move units during Battle Phase");
    EXPECT_EQ(outcomes[0].unit, walker);
    EXPECT_EQ(outcomes[0].target, Position(2, 4));
    EXPECT_EQ(walker->position, Position(2, 3));
    EXPECT_FALSE(animator->isAnimating());
}

TEST_F(UnitMovementAnimatorTest, CleanupStopsTheFramesOfAWalk) {
    animator->startMovement(walker, {2, 5});
    // Later reports are measured against this count, so the test does not depend on how many
    // frames the start itself reports.
    const std::size_t reported = positions.size();
    animator->cleanup();
    EXPECT_FALSE(animator->isAnimating());
    // The condition never holds, so this waits out the full 50 ms; at multiplier 1.0 a frame lasts
    // 25 ms, which is time for a leftover frame to show itself.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(positions.size(), reported);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(walker->position, Position(2, 3));
}

TEST_F(UnitMovementAnimatorTest, UnshownWalkJumpsToItsLastCellInOneStepWithTheSameMove) {
    animator->setShown(false);
    animator->startMovement(walker, {2, 5});
    EXPECT_TRUE(animator->isAnimating());
    EXPECT_TRUE(positions.empty()) << "nothing is reported before the jump";
    EXPECT_EQ(walker->position, Position(2, 3));
    ASSERT_TRUE(waitForOutcomes(1));
    // Only the commit is reported, as on the last frame of a shown walk.
    EXPECT_EQ(positions, (std::vector<VisualPosition>{{2, 5}}));
    EXPECT_EQ(repaints, 1);
    EXPECT_TRUE(outcomes[0].success);
    EXPECT_EQ(outcomes[0].unit, walker);
    EXPECT_EQ(outcomes[0].target, Position(2, 5));
    EXPECT_EQ(walker->position, Position(2, 5));
    EXPECT_FALSE(animator->isAnimating());

    // A jump stopped before its step moves nothing; refusals are still told at once.
    walker->hasMoved = false;
    // hasMoved was cleared above since the committed jump used up the move. From {2, 5} this cell
    // is in reach, so only cleanup keeps the unit in place; {2, 9} below is four cells away and is
    // refused.
    animator->startMovement(walker, {3, 5});
    animator->cleanup();
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(walker->position, Position(2, 5));
    animator->startMovement(walker, {2, 9});
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1].error, "Target is out of range");
}

TEST_F(UnitMovementAnimatorTest, StepAndFrameFollowTheAnimationSpeed) {
    struct Case {
        double multiplier;
        int64_t step;
        int64_t frame;
    };
    // A step is 200 ms times the multiplier and a frame an eighth of it, halves rounding up: 0.5
    // gives 100 and 12.5, so 13. At 0.0625 the step is 12.5, so 13, and the frame would be under 2
    // ms but is held at 8.
    for (const Case& test : std::vector<Case>{{1.0, 200, 25}, {0.0625, 13, 8}, {2.0, 400, 50}, {0.5, 100, 13}}) {
        SCOPED_TRACE(test.multiplier);
        AnimationConfig::instance().setSpeedMultiplier(test.multiplier);
        EXPECT_EQ(animator->stepDuration(), test.step);
        EXPECT_EQ(animator->frameDuration(), test.frame);
    }
}

} // namespace
} // namespace zd
