/*
 * Pins the text names of the game's enums in both directions. toString gives the enumerator's own
 * spelling, and the FromName functions turn a name back into its value or give an empty result
 * when the text is unknown. Trap triggers have a second, snake_case spelling that is accepted for
 * reading.
 */
#include "game/core/models/game_enums.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zd {
namespace {

TEST(GameEnumsTest, ValueNames) {
    EXPECT_EQ(toString(Player::player1), "player1");
    EXPECT_EQ(toString(Player::player8), "player8");
    EXPECT_EQ(toString(GamePhase::mulligan), "mulligan");
    EXPECT_EQ(toString(GamePhase::postCombatPhase), "postCombatPhase");
    EXPECT_EQ(toString(GamePhase::gameOver), "gameOver");
    EXPECT_EQ(toString(UnitCategory::building), "building");
    EXPECT_EQ(toString(TrapTriggerType::onSpellCast), "onSpellCast");
    EXPECT_EQ(toString(FeralBehavior::hostileAfterAttacked), "hostileAfterAttacked");
}

TEST(GameEnumsTest, NamesReadBackExactly) {
    // The loop casts the integers from 0 up to gameOver, so it relies on the phases being numbered
    // without gaps and on gameOver being the last. A phase placed after it would go untested until
    // the bound is moved; the trap trigger loop depends on onPhaseEnd in the same way.
    for (int i = 0; i <= static_cast<int>(GamePhase::gameOver); ++i) {
        EXPECT_EQ(gamePhaseFromName(toString(static_cast<GamePhase>(i))), static_cast<GamePhase>(i));
    }
    for (int i = 0; i <= static_cast<int>(TrapTriggerType::onPhaseEnd); ++i) {
        const auto value = static_cast<TrapTriggerType>(i);
        EXPECT_EQ(trapTriggerTypeFromName(toString(value)), value);
    }
    EXPECT_EQ(playerFromName("player5"), Player::player5);
    EXPECT_EQ(trapTargetModeFromName("own"), TrapTargetMode::own);
    EXPECT_EQ(trapTypeFromName("magical"), TrapType::magical);
    EXPECT_EQ(unitCategoryFromName("champion"), UnitCategory::champion);
    EXPECT_EQ(feralBehaviorFromName("passive"), FeralBehavior::passive);
    // Matching is exact: a capital letter, a word that names no phase and the empty text all give
    // no value.
    EXPECT_FALSE(playerFromName("Player1"));
    EXPECT_FALSE(gamePhaseFromName("main"));
    EXPECT_FALSE(trapTriggerTypeFromName(""));
}

TEST(GameEnumsTest, TrapTriggerNamesAlsoReadInTheCardFilesSnakeCase) {
    const std::vector<std::pair<std::string, TrapTriggerType>> cases = {
        {"on_move", TrapTriggerType::onMove},          {"on_attack", TrapTriggerType::onAttack},
        {"on_summon", TrapTriggerType::onSummon},      {"on_spell_cast", TrapTriggerType::onSpellCast},
        {"on_death", TrapTriggerType::onDeath},        {"on_phase_start", TrapTriggerType::onPhaseStart},
        {"on_phase_end", TrapTriggerType::onPhaseEnd},
    };
    for (const auto& [name, value] : cases) {
        EXPECT_EQ(trapTriggerTypeFromName(name), value) << name;
    }
    // Neither spelling is matched loosely: "onsummon" lacks the capital of onSummon and the
    // underscore of on_summon, and "on_Summon" mixes the two.
    EXPECT_FALSE(trapTriggerTypeFromName("onsummon"));
    EXPECT_FALSE(trapTriggerTypeFromName("on_Summon"));
}

} // namespace
} // namespace zd
