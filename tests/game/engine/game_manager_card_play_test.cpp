#include "engine_test_support.h"
#include "game/test_board.h"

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

TEST(GameManagerCardPlay, AnItemPlayedFromTheHandEquipsAndRunsItsEquipEffects) {
    GameManager manager;
    initializeEngine(manager);
    GameState& state = *manager.gameState;
    state.phase = GamePhase::mainPhase;
    state.player1.maxFlow = 10;
    state.player1.currentFlow = 10;
    const auto knight = place(state, {"knight", Player::player1, {12, 5}, [](CardModel& card) {
                                          card.stats->hp = 10;
                                          card.stats->isHeroUnit = true;
                                      }});
    knight->currentHp = 4;
    auto amulet = engineCard("amulet", "item", 0, [](CardModel& card) {
        card.stats.reset();
        card.cost = 2;
        card.item_config = ItemConfig{};
        card.item_config->equip_cost = 1;
        card.effects.push_back(
            CardEffect::fromJson(Json{{"trigger", "on_equip"}, {"effect", "heal_equipped_unit"}, {"value", 3}}));
        card.effects.push_back(CardEffect::fromJson(Json{{"trigger", "on_equip"},
                                                         {"effect", "apply_buff"},
                                                         {"value", {{"name", "Warded"}, {"stats", {{"def", 2}}}}}}));
    });
    state.player1.hand.push_back(amulet);

    EXPECT_EQ(manager.startCardActivation(amulet, StartActivationOptions{}.withTargetUnit(knight)), std::nullopt);
    EXPECT_EQ(manager.resolveCurrentActivation(), std::nullopt);

    ASSERT_NE(knight->getEquippedItem(0), nullptr);
    EXPECT_EQ(knight->getEquippedItem(0)->card, amulet);
    EXPECT_EQ(state.player1.currentFlow, 7) << "cost and equip cost are paid when the equip resolves";
    EXPECT_EQ(knight->currentHp, 7);
    ASSERT_EQ(knight->buffs.size(), 1u);
    EXPECT_EQ(knight->buffs.front().name, "Warded");
    EXPECT_EQ(knight->buffs.front().sourceCardId, std::optional<std::string>("amulet"));

    // The item leaves with its unit when the unit dies in combat.
    EXPECT_TRUE(state.player1.discardPile.empty());
    manager.combatExecutor->handleEquippedItemsOnDeath(knight);
    EXPECT_TRUE(knight->equippedItems.empty());
    EXPECT_EQ(state.player1.discardPile, std::vector<CardModelPtr>{amulet});
}

} // namespace
} // namespace zd::test
