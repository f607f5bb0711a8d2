/*
 * Checks that a game manager connects its parts when the engine is initialised: token cards reach
 * the spell executor, the turn manager's callbacks act through the battle executor, and a turn
 * start clears ability use counts. Each test builds its own manager and runs initializeEngine
 * before it reaches into gameState. Units go straight on the board, then a callback or manager
 * method is driven, with runTask completing the battle tasks. Outcomes are read from unit fields,
 * the unit index and the message list.
 */
#include "engine_test_support.h"
#include "game/test_board.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zd::test {
namespace {

// Compares whole lines, so leading spaces and punctuation count and a partial text does not match.
bool hasMessage(const GameState& state, const std::string& line) {
    return std::find(state.messages.begin(), state.messages.end(), line) != state.messages.end();
}

// The name serves as both card id and display name, so the same word can be looked for in the
// messages.
UnitOnBoardPtr unitAt(GameState& state, const std::string& name, std::optional<Player> owner, Position cell,
                      int64_t hp = 10) {
    return place(state, {name, owner, cell, [name, hp](CardModel& card) {
                             card.name = name;
                             card.stats->hp = hp;
                         }});
}

TEST(GameManagerBattle, TokenCardsAreRegisteredWithTheMatchAndFoundByTheirId) {
    GameManager manager;
    EXPECT_EQ(manager.tokenCardRegistry(), nullptr);
    // Before the match this call raises no error, yet the lookup after it finds nothing.
    manager.registerTokenCards({engineCard("sprout")});
    EXPECT_EQ(manager.getTokenCardById("sprout"), nullptr) << "nothing to register with before the match";

    initializeEngine(manager);
    // Rarity decides what is kept: sprout is marked as a token, while plain is not and is skipped
    // although it is in the same list.
    auto sprout = engineCard("sprout", "unit", 1, [](CardModel& card) { card.rarity = "token"; });
    manager.registerTokenCards({sprout, engineCard("plain")});
    EXPECT_EQ(manager.getTokenCardById("sprout"), sprout);
    EXPECT_EQ(manager.getTokenCardById("plain"), nullptr);
    ASSERT_NE(manager.tokenCardRegistry(), nullptr);
    EXPECT_EQ(manager.tokenCardRegistry()->getTokenCard("sprout"), sprout);
    ASSERT_TRUE(manager.spellEffectExecutor()->getTokenCard);
    EXPECT_EQ(manager.spellEffectExecutor()->getTokenCard("sprout"), sprout) << "spells summon from the same tokens";
}

TEST(GameManagerBattle, TheTurnLoopsAutomaticTurnsRunThroughTheBattleActionExecutor) {
    GameManager manager;
    initializeEngine(manager);
    GameState& state = *manager.gameState;
    state.phase = GamePhase::battlePhase;
    ASSERT_TRUE(manager.turnManager->onAutoNovaAction);
    ASSERT_TRUE(manager.turnManager->onBerserkAction);
    ASSERT_TRUE(manager.battleActionExecutor->onBerserkMove);

    // Foe stands one column away and starts with 10 hit points, so 9 shows that the automatic
    // action dealt 1 damage.
    auto nova = unitAt(state, "Pyre", Player::player1, {7, 7});
    nova->statusEffects.push_back("auto_nova");
    auto foe = unitAt(state, "Foe", Player::player2, {7, 8});
    runTask(manager.turnManager->onAutoNovaAction(nova));
    EXPECT_EQ(foe->currentHp, 9);
    EXPECT_TRUE(nova->hasAttacked);

    auto rager = unitAt(state, "Rager", Player::player1, {2, 2});
    rager->statusEffects.push_back("berserk");
    // With both flags already set the unit has no move or attack left this turn, so the callback
    // ends in the rage message.
    rager->hasMoved = true;
    rager->hasAttacked = true;
    runTask(manager.turnManager->onBerserkAction(rager));
    EXPECT_EQ(state.messages.back(), "Rager seethes with rage!");

    // A berserk unit that has not acted walks toward its target through the match's move.
    auto charger = place(state, {"charger", Player::player1, {12, 0}, [](CardModel& card) {
                                     card.name = "Charger";
                                     card.stats->hp = 10;
                                     card.stats->atk = 2;
                                     card.stats->move = 2;
                                 }});
    charger->statusEffects.push_back("berserk");
    unitAt(state, "Target", Player::player2, {12, 4});
    state.calculateVision(Player::player1);
    // The charger is made the acting unit first. Its target is four columns away and its move is
    // 2, so the test only requires that it left its starting cell.
    manager.turnManager->currentBattleUnit = charger;
    runTask(manager.turnManager->onBerserkAction(charger));
    EXPECT_NE(charger->position, Position(12, 0));
    EXPECT_TRUE(charger->hasMoved);

    // A battle ability through the match's action ends the acting unit's turn.
    auto adept = place(state, {"adept", Player::player1, {10, 3}, [](CardModel& card) {
                                   card.name = "Adept";
                                   CardEffect ability;
                                   ability.trigger = "battle_ability";
                                   ability.effect = "apply_buff_self";
                                   ability.value_map = Json{{"name", "Focus"}, {"stats", {{"atk", 1}}}};
                                   card.effects = {ability};
                               }});
    // The charger is still the current battle unit here, so the adept is refused with a text. Once
    // the adept is current, the same call returns no text, which means success.
    EXPECT_EQ(runTask(manager.useBattleAbility(adept)), "Not this unit's turn in battle phase");
    manager.turnManager->currentBattleUnit = adept;
    ASSERT_TRUE(manager.canUseBattleAbility(*adept).canUse);
    EXPECT_EQ(runTask(manager.useBattleAbility(adept)), std::nullopt);
    EXPECT_TRUE(adept->hasAttacked);
    EXPECT_TRUE(hasMessage(state, "Adept gained Focus"));
}

TEST(GameManagerBattle, TheBattlePhaseEndShowsItsEffectsAfterTheGeneratorIsReplaced) {
    GameManager manager;
    initializeEngine(manager);
    // The executor must use the rule systems built for the new generator.
    manager.setRandomSeed(99);
    GameState& state = *manager.gameState;
    place(state, {"scorcher", Player::player1, {4, 4}, [](CardModel& card) {
                      card.name = "Scorcher";
                      card.effects.push_back(CardEffect::fromJson(
                          Json{{"trigger", "end_of_battle_phase"}, {"effect", "damage_all_enemies"}, {"value", 1}}));
                  }});
    // One hit point against a damage value of 1 is exactly lethal, so the unit must also leave the
    // id index.
    auto frail = unitAt(state, "Frail", Player::player2, {1, 1}, 1);
    ASSERT_TRUE(manager.turnManager->onBattlePhaseEnd);
    runTask(manager.turnManager->onBattlePhaseEnd());
    EXPECT_EQ(state.unitsById.get(frail->instanceId), nullptr);
    EXPECT_TRUE(hasMessage(state, "Frail was destroyed!"));
}

TEST(GameManagerBattle, ActivatedAbilityUsesAreForgottenAtEveryTurnStart) {
    GameManager manager;
    initializeEngine(manager);
    manager.activatedAbilitySystem.usageTracker.recordUsage("unit_1", 0);
    ASSERT_EQ(manager.activatedAbilitySystem.usageTracker.getUsageCount("unit_1", 0), 1);
    manager.turnManager->onTurnStartEffects(Player::player1);
    EXPECT_EQ(manager.activatedAbilitySystem.usageTracker.getUsageCount("unit_1", 0), 0);
}

} // namespace
} // namespace zd::test
