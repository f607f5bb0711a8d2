#include "engine_test_support.h"

#include <gtest/gtest.h>

namespace zd::test {
namespace {

TEST(GameManagerCardPlay, PlaysAUnitCardFromTheHandThroughTheActivationQueue) {
    GameManager manager;
    EXPECT_EQ(manager.resolveCurrentActivation(), "Game not initialized");
    initializeEngine(manager);
    GameState& state = *manager.gameState;
    state.phase = GamePhase::mainPhase;
    const CardModelPtr card = state.player1.hand.front();
    const auto flow = state.player1.currentFlow;

    EXPECT_EQ(manager.startCardActivation(card, StartActivationOptions{}.withTargetPosition({12, 5})), std::nullopt);
    EXPECT_EQ(state.player1.currentFlow, flow - state.getEffectiveCost(*card, Player::player1));
    ASSERT_NE(manager.activationManager->currentActivation(), nullptr);
    EXPECT_EQ(manager.resolveCurrentActivation(), std::nullopt);
    const auto* unit = state.unitsByCell.get({12, 5});
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ((*unit)->card, card);
    EXPECT_EQ(manager.activationManager->currentActivation(), nullptr);

    // A unit card resolved without a cell is placed afterwards.
    const CardModelPtr next = state.player1.hand.front();
    EXPECT_EQ(manager.startCardActivation(next), std::nullopt);
    EXPECT_EQ(manager.resolveCurrentActivation(), std::nullopt);
    EXPECT_EQ(manager.placeUnitAfterCast(next, {11, 5}), "Can only place units in your deployment zone");
    EXPECT_EQ(manager.placeUnitAfterCast(next, {13, 5}), std::nullopt);
}

} // namespace
} // namespace zd::test
