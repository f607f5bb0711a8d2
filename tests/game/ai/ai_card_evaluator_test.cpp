/*
 * Checks how the evaluator judges a card for the AI: its role, movement, targets, threat and
 * priority, and how well it suits the current game. Most tests are tables that pair card JSON,
 * turned into a model by cardFromJson, with the expected answer. An explicit value in ai_tags
 * comes first; without one, the answer is inferred from type, stats and effects, and the role in
 * turn decides movement and targets. Tests of conditions, synergies, spell defence and stealth
 * also build a board with openBoard, because those answers depend on the game state.
 */
#include "game/ai/ai_card_evaluator.h"

#include "game/test_board.h"
#include "support/test_card_json.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::cardFromJson;
using P = AITargetPreference;

// The label is printed on failure, since the JSON alone does not tell which rule a case is aimed
// at.
struct RoleCase {
    const char* label;
    const char* card;
    AIRole role;
};

// The rules are tried in a fixed order, so many cards here satisfy more than one and show which
// wins. Changing the order of the rules changes roles even if no single rule is altered.
TEST(AICardEvaluator, RoleFromTagOrByTheFirstRuleThatMatches) {
    // ATK 4 with DEF 2 makes an attacker although the card also heals. The healing, buff and
    // control cards have equal ATK and DEF of 3, so the stat comparison cannot decide for them.
    // ATK 5 with DEF 3 and only 3 HP is a finisher, not an attacker. A trap or equipment ignores
    // its ATK of 9. An unknown role tag gives attacker outright: that card's DEF of 9 would
    // otherwise point to defender.
    const RoleCase cases[] = {
        {"ATK before the effect tests", R"({"type": "unit", "stats": {"hp": 4, "atk": 4, "def": 2},
            "effects": [{"trigger": "on_play", "effect": "heal_target"}]})",
         AIRole::attacker},
        {"high DEF, low ATK", R"({"type": "unit", "stats": {"hp": 6, "atk": 1, "def": 3}})", AIRole::defender},
        {"healing", R"({"type": "unit", "stats": {"hp": 4, "atk": 3, "def": 3},
            "effects": [{"trigger": "on_turn_start", "effect": "restore_hp_aura"}]})",
         AIRole::support},
        {"buff", R"({"type": "unit", "stats": {"hp": 4, "atk": 3, "def": 3},
            "effects": [{"trigger": "passive", "effect": "aura_Boost"}]})",
         AIRole::support},
        {"glass cannon", R"({"type": "unit", "stats": {"hp": 3, "atk": 5, "def": 3}})", AIRole::finisher},
        {"control effect", R"({"type": "unit", "stats": {"hp": 5, "atk": 3, "def": 3},
            "effects": [{"trigger": "on_attack", "effect": "stun_target"}]})",
         AIRole::control},
        {"ATK above DEF", R"({"type": "unit", "stats": {"hp": 5, "atk": 3, "def": 2}})", AIRole::attacker},
        {"DEF above ATK", R"({"type": "unit", "stats": {"hp": 5, "atk": 3, "def": 4}})", AIRole::defender},
        {"ATK equals DEF", R"({"type": "unit", "stats": {"hp": 5, "atk": 2, "def": 2}})", AIRole::utility},
        {"no stats", R"({"type": "unit"})", AIRole::utility},
        {"trap", R"({"type": "trap", "stats": {"hp": 1, "atk": 9}})", AIRole::control},
        {"equipment", R"({"type": "item", "item_config": {}, "stats": {"hp": 1, "atk": 9}})", AIRole::support},
        {"possessed item is not equipment", R"({"type": "item", "item_config": {"possessed": true}})", AIRole::utility},
        {"role tag", R"({"type": "unit", "stats": {"hp": 3, "atk": 9}, "ai_tags": {"role": "consumable"}})",
         AIRole::consumable},
        {"unknown role tag", R"({"type": "unit", "stats": {"hp": 9, "def": 9}, "ai_tags": {"role": "tank"}})",
         AIRole::attacker},
        // Spells, by their effects in card order.
        {"lethal damage spell", R"({"effects": [{"trigger": "on_play", "effect": "deal_damage",
            "description": "A LETHAL bolt"}]})",
         AIRole::finisher},
        {"damage spell", R"({"effects": [{"trigger": "on_play", "effect": "deal_damage",
            "description": "A bolt"}]})",
         AIRole::control},
        {"destroy spell", R"({"effects": [{"trigger": "on_play", "effect": "destroy_unit",
            "description": "finishes it"}]})",
         AIRole::finisher},
        {"socket breaker", R"({"effects": [{"trigger": "on_play", "effect": "destroy_zerith_socket",
            "description": "lethal"}]})",
         AIRole::control},
        {"swap", R"({"effects": [{"trigger": "on_play", "effect": "swap_positions"}]})", AIRole::control},
        {"gain flow", R"({"effects": [{"trigger": "on_play", "effect": "gain_flow"}]})", AIRole::utility},
        {"structure", R"({"effects": [{"trigger": "on_play", "effect": "summon_structure"}]})", AIRole::support},
        {"debuff", R"({"effects": [{"trigger": "on_play", "effect": "apply_debuff"}]})", AIRole::control},
        {"shield", R"({"effects": [{"trigger": "on_play", "effect": "apply_shield"}]})", AIRole::support},
        {"draw", R"({"effects": [{"trigger": "on_play", "effect": "draw_cards"}]})", AIRole::utility},
        {"later effect decides", R"({"effects": [{"trigger": "on_play", "effect": "reveal_area"},
            {"trigger": "on_play", "effect": "heal_target"}]})",
         AIRole::support},
        {"nothing decides", R"({"effects": [{"trigger": "on_play", "effect": "reveal_area"}]})", AIRole::utility},
        {"spell with stats is still a spell", R"({"stats": {"hp": 3, "atk": 9}})", AIRole::utility},
    };
    // A card without a type is treated as a spell, so its stats are ignored. Its effects are read
    // in order until one decides: reveal_area says nothing, and the heal after it makes the card
    // support. The word "lethal" in any case turns a damage spell into a finisher, but has no such
    // effect on the socket breaker.
    for (const auto& c : cases) {
        EXPECT_EQ(AICardEvaluator::getRole(*cardFromJson(c.card)), c.role) << c.label;
    }
}

// The role is worked out first and then translated, so a change to the role rules can move these
// results as well.
TEST(AICardEvaluator, MovementStyleFromTagOrByRole) {
    struct Case {
        const char* card;
        AIMovementStyle style;
    };
    // Attackers and finishers are aggressive, defenders and supports defensive, and control cards
    // cautious. A utility card depends on its speed: 5 makes it flanking, 4 leaves it cautious. A
    // known movement tag overrides the role. The unknown "zigzag" gives aggressive, although the
    // card's DEF of 4 would have made it defensive.
    const Case cases[] = {
        {R"({"type": "unit", "stats": {"hp": 3, "atk": 4}})", AIMovementStyle::aggressive},
        {R"({"type": "unit", "stats": {"hp": 3, "def": 4}})", AIMovementStyle::defensive},
        {R"({"type": "unit", "stats": {"hp": 3}, "ai_tags": {"role": "support"}})", AIMovementStyle::defensive},
        {R"({"type": "trap"})", AIMovementStyle::cautious},
        {R"({"type": "unit", "stats": {"hp": 3, "atk": 5, "def": 3}})", AIMovementStyle::aggressive},
        {R"({"type": "unit", "stats": {"hp": 3, "speed": 5}})", AIMovementStyle::flanking},
        {R"({"type": "unit", "stats": {"hp": 3, "speed": 4}})", AIMovementStyle::cautious},
        {R"({"type": "unit", "ai_tags": {"role": "equipment"}})", AIMovementStyle::stationary},
        {R"({"type": "unit", "ai_tags": {"role": "consumable"}})", AIMovementStyle::stationary},
        {R"({"type": "unit", "stats": {"hp": 3, "atk": 4}, "ai_tags": {"movement": "flanking"}})",
         AIMovementStyle::flanking},
        {R"({"type": "unit", "stats": {"hp": 3, "def": 4}, "ai_tags": {"movement": "zigzag"}})",
         AIMovementStyle::aggressive},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AICardEvaluator::getMovementStyle(*cardFromJson(c.card)), c.style) << c.card;
    }
}

// A card record keeps its role, movement style and threat level while it lives; a new record at the
// address of an ended one is worked out afresh. The aliasing pointers put records at one address in turn.
TEST(AICardEvaluator, KeptRoleAndMovementStyleBelongToTheLivingCardRecord) {
    // The cards cover inferred and tagged answers, so both routes are compared between the two
    // forms of each call.
    const char* attacker = R"({"type": "unit", "stats": {"hp": 3, "atk": 4}})";
    const char* healer = R"({"type": "unit", "stats": {"hp": 4, "atk": 3, "def": 3},
        "effects": [{"trigger": "on_turn_start", "effect": "restore_hp_aura"}]})";
    const char* tagged = R"({"type": "unit", "stats": {"hp": 3, "def": 4},
        "ai_tags": {"role": "finisher", "movement": "flanking"}})";
    const char* menace = R"({"type": "unit", "stats": {"hp": 3, "atk": 6}, "ai_tags": {"threat_level": 9}})";
    const char* arcana = R"({"type": "unit", "is_major_arcana": true, "rarity": "legendary", "stats": {"hp": 3}})";
    for (const char* json : {attacker, healer, tagged, menace, arcana}) {
        const CardModelPtr card = cardFromJson(json);
        // Passing the pointer uses the kept answers, while passing the dereferenced card gives the
        // value to compare with. Asking twice covers both the first answer and the one given from
        // what was kept.
        for (int ask = 0; ask < 2; ++ask) {
            EXPECT_EQ(AICardEvaluator::getRole(card), AICardEvaluator::getRole(*card)) << json;
            EXPECT_EQ(AICardEvaluator::getMovementStyle(card), AICardEvaluator::getMovementStyle(*card)) << json;
            EXPECT_EQ(AICardEvaluator::getThreatLevel(card), AICardEvaluator::getThreatLevel(*card)) << json;
            EXPECT_EQ(AICardEvaluator::getMustRemove(card), AICardEvaluator::getMustRemove(*card)) << json;
        }
    }

    // This pointer holds the memory for the whole test, so the address stays valid and unchanged
    // while its contents are replaced.
    const auto record = std::make_shared<CardModel>(*cardFromJson(attacker));
    {
        // An aliasing shared_ptr points at the record but shares ownership of the new int. When
        // the block ends that ownership ends too, so for anyone watching this pointer the card is
        // gone although the memory remains.
        const CardModelPtr first(std::make_shared<int>(0), record.get());
        // These calls are needed for more than their own checks: they leave answers behind for
        // this address, which the later pointers must not receive. ATK 4 adds nothing to the
        // threat, so it stays at 5.
        ASSERT_EQ(AICardEvaluator::getRole(first), AIRole::attacker);
        ASSERT_EQ(AICardEvaluator::getMovementStyle(first), AIMovementStyle::aggressive);
        ASSERT_EQ(AICardEvaluator::getThreatLevel(first), 5);
        ASSERT_FALSE(AICardEvaluator::getMustRemove(first));
    }
    *record = *cardFromJson(healer);
    {
        // Same address, new owner. An answer looked up by address alone would still be attacker
        // and aggressive.
        const CardModelPtr second(std::make_shared<int>(0), record.get());
        EXPECT_EQ(AICardEvaluator::getRole(second), AIRole::support);
        EXPECT_EQ(AICardEvaluator::getMovementStyle(second), AIMovementStyle::defensive);
    }
    *record = *cardFromJson(menace);
    // The threat level and the must-remove answer are tested on a third record because the
    // healer's values are not checked. This card's tag of 9 differs from the 5 kept for the first,
    // and it reaches the must-remove limit.
    const CardModelPtr third(std::make_shared<int>(0), record.get());
    EXPECT_EQ(AICardEvaluator::getThreatLevel(third), 9);
    EXPECT_TRUE(AICardEvaluator::getMustRemove(third));
}

// The order of the result matters, since the vectors are compared element by element.
TEST(AICardEvaluator, TargetPreferencesFromTagOrByRole) {
    struct Case {
        const char* card;
        std::vector<P> preferences;
    };
    // Without a tag the role picks the list: an attacker goes for the champion first, a defender
    // names its own side, and utility and equipment accept anything. With a tag the given order is
    // kept, case is ignored, "king" means the champion, and an unknown word such as "wall" becomes
    // any instead of being dropped.
    const Case cases[] = {
        {R"({"type": "unit", "stats": {"hp": 3, "atk": 4}})", {P::champion, P::castle, P::unit}},
        {R"({"type": "unit", "stats": {"hp": 3, "def": 4}})", {P::allyUnit, P::allyChampion}},
        {R"({"type": "trap"})", {P::unit, P::building, P::champion}},
        {R"({"type": "unit"})", {P::any}},
        {R"({"type": "unit", "ai_tags": {"role": "equipment"}})", {P::any}},
        {R"({"type": "unit", "stats": {"hp": 3, "def": 4},
            "ai_tags": {"target_preference": ["King", "ally_king", "Castle", "building", "UNIT", "ally_unit", "wall"]}})",
         {P::champion, P::allyChampion, P::castle, P::building, P::unit, P::allyUnit, P::any}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AICardEvaluator::getTargetPreferences(*cardFromJson(c.card)), c.preferences) << c.card;
    }
}

// Must-remove follows from the threat level as well as from its own tag, so both are checked on
// the same card.
TEST(AICardEvaluator, ThreatLevelAndMustRemove) {
    struct Case {
        const char* label;
        const char* card;
        int64_t threat;
        bool mustRemove;
    };
    // An inferred threat starts from 5 and grows: a legendary tagged as finisher reaches 7, a
    // finisher with ATK 5 reaches 8, and a Major Arcana with a freezing aura 9. Results, explicit
    // ones included, are held between 1 and 10, so 0 becomes 1 and 15 becomes 10. A threat of 8
    // does not demand removal but 9 does. The tag can only add to this: true works even at threat
    // 2, while false does not cancel a 9.
    const Case cases[] = {
        {"plain unit", R"({"type": "unit", "stats": {"hp": 3, "atk": 2}})", 5, false},
        {"Major Arcana legendary with a stun, clamped",
         R"({"type": "unit", "is_major_arcana": true, "rarity": "legendary",
             "stats": {"atk": 6, "def": 3, "hp": 6}, "effects": [{"trigger": "on_attack", "effect": "stun"}]})",
         10, true},
        {"legendary counts only in lower case", R"({"type": "unit", "rarity": "Legendary", "stats": {"hp": 3}})", 5,
         false},
        {"finisher by tag", R"({"type": "unit", "rarity": "legendary", "ai_tags": {"role": "finisher"}})", 7, false},
        {"inferred finisher with high ATK", R"({"type": "unit", "stats": {"hp": 3, "atk": 5, "def": 3}})", 8, false},
        {"explicit threat below the range", R"({"type": "unit", "ai_tags": {"threat_level": 0}})", 1, false},
        {"explicit threat above the range", R"({"type": "unit", "ai_tags": {"threat_level": 15}})", 10, true},
        {"explicit must_remove", R"({"type": "unit", "ai_tags": {"threat_level": 2, "must_remove": true}})", 2, true},
        {"a false must_remove does not stop the threat rule",
         R"({"type": "unit", "is_major_arcana": true, "effects": [{"trigger": "passive", "effect": "freeze_aura"}],
             "ai_tags": {"must_remove": false}})",
         9, true},
    };
    for (const auto& c : cases) {
        const auto card = cardFromJson(c.card);
        EXPECT_EQ(AICardEvaluator::getThreatLevel(*card), c.threat) << c.label;
        EXPECT_EQ(AICardEvaluator::getMustRemove(*card), c.mustRemove) << c.label;
    }
}

// Inferred priority combines rarity, cost, stats per cost and special abilities, and is kept
// within 1 to 10 like an explicit one.
TEST(AICardEvaluator, PriorityFromTagOrInferred) {
    struct Case {
        const char* label;
        const char* card;
        int64_t priority;
    };
    // Stats per cost must be above 3 to count: 10 HP for 3 gives about 3.3 and priority 6, while 9
    // HP for 3 gives exactly 3 and priority 5. A cost of 0 must not lead to a division by zero: a
    // free unit with 1 HP gets 5, and one with nothing to count gets 4. Rarity is read in any case
    // here, unlike in the threat level. Stealth and two kinds of detection on one card give a
    // single bonus.
    const Case cases[] = {
        {"common 1-cost card without stats", R"({"rarity": "common", "cost": 1})", 3},
        {"epic cost 5 with a stat sum of 10", R"({"type": "unit", "rarity": "epic", "cost": 5,
            "stats": {"atk": 2, "def": 2, "hp": 4, "speed": 1, "move": 1}})",
         7},
        {"free unit: low cost and high efficiency", R"({"type": "unit", "rarity": "rare", "cost": 0,
            "stats": {"hp": 1}})",
         5},
        {"free unit with nothing to count", R"({"type": "unit", "rarity": "rare", "cost": 0, "stats": {"hp": 0}})", 4},
        {"efficiency just above 3", R"({"type": "unit", "rarity": "rare", "cost": 3, "stats": {"hp": 10}})", 6},
        {"efficiency of exactly 3", R"({"type": "unit", "rarity": "rare", "cost": 3, "stats": {"hp": 9}})", 5},
        {"Legendary in any case, Major Arcana, clamped", R"({"type": "unit", "rarity": "Legendary",
            "is_major_arcana": true, "cost": 6, "stats": {"hp": 1}})",
         10},
        {"stealth and detection, counted once", R"({"type": "unit", "rarity": "rare", "cost": 4,
            "stats": {"hp": 4, "stealth": true, "stealthVisionRange": 1, "invisibilityVisionRange": 2}})",
         7},
        {"explicit priority", R"({"rarity": "common", "ai_tags": {"priority": 9}})", 9},
        {"explicit priority clamped", R"({"ai_tags": {"priority": 0}})", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AICardEvaluator::getPriority(*cardFromJson(c.card)), c.priority) << c.label;
    }
}

// The base value looks at the card alone; the effective value also takes in the target's defence
// against the damage type.
TEST(AICardEvaluator, SpellDamageBaseAndAgainstATarget) {
    auto state = test::openBoard(5);
    auto armoured = test::place(*state, {"armoured", Player::player2, {1, 1}});
    // Only fire is given a defence, so a spell of another type or of none must do its full damage
    // to this unit.
    armoured->setManifestDef("fire", 5);

    struct Case {
        const char* label;
        const char* card;
        int64_t base;
        int64_t againstFireDef5;
    };
    // The first damage effect with the on_play trigger supplies the base, so the heal of 2 is
    // passed over and damage on another trigger counts as 0. The type comes from a tag or from the
    // value map. Fire 3 against defence 5 would be -2 and is raised to 1, while fire 8 leaves 3.
    // The minimum applies even to typed damage without a value: base 0, effective 1.
    const Case cases[] = {
        {"first on-play damage effect", R"({"effects": [{"trigger": "on_play", "effect": "heal_target", "int_value": 2},
            {"trigger": "on_play", "effect": "deal_damage", "int_value": 4}]})",
         4, 4},
        {"damage on another trigger",
         R"({"effects": [{"trigger": "on_cast", "effect": "deal_damage", "int_value": 4}]})", 0, 0},
        {"typed damage is worth at least 1", R"({"effects": [{"trigger": "on_play", "effect": "damage",
            "int_value": 3, "tags": ["fire"]}]})",
         3, 1},
        {"typed by the value map", R"({"effects": [{"trigger": "on_play", "effect": "damage",
            "value": 8, "value_map": {"damage_type": "fire"}}]})",
         8, 3},
        {"another type meets no defence", R"({"effects": [{"trigger": "on_play", "effect": "damage",
            "int_value": 3, "tags": ["shock"]}]})",
         3, 3},
        {"typed without a value", R"({"effects": [{"trigger": "on_play", "effect": "deal_damage",
            "tags": ["fire"]}]})",
         0, 1},
        {"text value", R"({"effects": [{"trigger": "on_play", "effect": "deal_damage", "value": "6"}]})", 6, 6},
    };
    for (const auto& c : cases) {
        const auto card = cardFromJson(c.card);
        EXPECT_EQ(AICardEvaluator::getBaseSpellDamage(*card), c.base) << c.label;
        EXPECT_EQ(AICardEvaluator::getEffectiveSpellDamage(*card, *armoured), c.againstFireDef5) << c.label;
    }
}

// All the conditions on a card must hold for the answer to be true, and a card without conditions
// may be played.
TEST(AICardEvaluator, PlayConditions) {
    auto state = test::openBoard(7);
    state->player1.currentFlow = 3;
    // The champion and the castle are the player's only units, and both count as allies. That is
    // why 2 is the turning point for min_allies and max_allies below.
    state->player1.championUnit = test::place(*state, {"champion", Player::player1, {6, 3}});
    state->player1.castleUnit = test::place(*state, {"castle", Player::player1, {6, 4}});
    auto enemyChampion =
        test::place(*state, {"enemy_champion", Player::player2, {0, 3}, [](CardModel& card) { card.stats->hp = 100; }});
    // The enemy champion stands at exactly half of its 100 HP, to test the edge of the percentage
    // rule.
    enemyChampion->currentHp = 50;
    state->player2.championUnit = enemyChampion;

    struct Case {
        const char* conditions;
        bool met;
    };
    // The flow and ally limits include the number itself, but the HP rule is strict: 0.5 is not
    // below 0.5, though it is below 0.51. The last row passes with a demand for nine enemies
    // nearby although the opponent has one unit, so those three conditions do not hold a card
    // back.
    const Case cases[] = {
        {"null", true},
        {R"({})", true},
        {R"({"min_flow": 3})", true},
        {R"({"min_flow": 4})", false},
        {R"({"min_allies": 2})", true},
        {R"({"min_allies": 3})", false},
        {R"({"max_allies": 2})", true},
        {R"({"max_allies": 1})", false},
        {R"({"enemy_king_hp_percent_below": 0.5})", false},
        {R"({"enemy_king_hp_percent_below": 0.51})", true},
        {R"({"opponent_has_sockets": false})", true},
        {R"({"opponent_has_sockets": true})", false},
        {R"({"min_flow": 1, "min_allies": 1, "max_allies": 5, "enemy_king_hp_percent_below": 0.9})", true},
        {R"({"min_enemies_nearby": 9, "own_hp_percent_below": 0.1, "has_ally_in_range": true})", true},
    };
    for (const auto& c : cases) {
        // The "null" row builds a card with no ai_tags at all, which is a different path from an
        // empty conditions object.
        const std::string tags = std::string(c.conditions) == "null"
                                     ? std::string(R"({})")
                                     : std::string(R"({"ai_tags": {"conditions": )") + c.conditions + "}}";
        EXPECT_EQ(AICardEvaluator::checkConditions(*cardFromJson(tags), *state, Player::player1), c.met)
            << c.conditions;
    }

    const auto belowHalf = cardFromJson(R"({"ai_tags": {"conditions": {"enemy_king_hp_percent_below": 0.5}}})");
    // One point less gives 0.49, which is below the limit.
    enemyChampion->currentHp = 49;
    EXPECT_TRUE(AICardEvaluator::checkConditions(*belowHalf, *state, Player::player1));
    // Only the player's link to the champion is cleared; the unit is not removed from the board.
    // Its HP goes back to full so that the pass cannot be explained by low health.
    state->player2.championUnit = nullptr;
    enemyChampion->currentHp = 100;
    EXPECT_TRUE(AICardEvaluator::checkConditions(*belowHalf, *state, Player::player1))
        << "without an enemy champion the condition passes";

    const auto socketed = cardFromJson(R"({"ai_tags": {"conditions": {"opponent_has_sockets": true}}})");
    // One filled slot is enough, and it need not be the first.
    state->player2.socketSlots[3].emplace(test::namedCard("socket", "zerith_socket"), "s1", true, false,
                                          Player::player2, 3, 1);
    EXPECT_TRUE(AICardEvaluator::checkConditions(*socketed, *state, Player::player1));
    EXPECT_FALSE(AICardEvaluator::checkConditions(*socketed, *state, Player::player2))
        << "player2's opponent is player1, whose slots are empty";
}

// A cast_timing tag is taken before any effect is looked at, which is why the negating spell
// tagged as emergency is not reactive.
TEST(AICardEvaluator, CastTiming) {
    struct Case {
        const char* card;
        AICastTiming timing;
    };
    // A tag must match exactly: "later" and "Emergency" both give any and do not fall back to the
    // effects. Without a tag, a negating or countering effect is reactive, and so is a heal whose
    // target contains "ally". Effect names are matched in any case but targets are not, so
    // "ALLY_unit" stays proactive. Later effects are searched too, as the damage spell with a
    // second, healing effect shows. Anything else is proactive.
    const Case cases[] = {
        {R"({"ai_tags": {"cast_timing": "late"}})", AICastTiming::late},
        {R"({"ai_tags": {"cast_timing": "later"}})", AICastTiming::any},
        {R"({"ai_tags": {"cast_timing": "Emergency"}})", AICastTiming::any},
        {R"({"ai_tags": {"cast_timing": "emergency"}, "effects": [{"trigger": "on_play", "effect": "negate_spell"}]})",
         AICastTiming::emergency},
        {R"({"effects": [{"trigger": "on_play", "effect": "negate_spell"},
            {"trigger": "on_play", "effect": "heal_target", "target": "ally_unit"}]})",
         AICastTiming::reactive},
        {R"({"effects": [{"trigger": "on_play", "effect": "Counter_Attack"}]})", AICastTiming::reactive},
        {R"({"effects": [{"trigger": "on_play", "effect": "heal_target", "target": "enemy_unit"}]})",
         AICastTiming::proactive},
        {R"({"effects": [{"trigger": "on_play", "effect": "heal_target", "target": "ALLY_unit"}]})",
         AICastTiming::proactive},
        {R"({"effects": [{"trigger": "on_play", "effect": "deal_damage"},
            {"trigger": "on_play", "effect": "HEAL_target", "target": "target_ally"}]})",
         AICastTiming::reactive},
        {R"({"effects": [{"trigger": "on_play", "effect": "heal_target"}]})", AICastTiming::proactive},
        {R"({})", AICastTiming::proactive},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AICardEvaluator::getCastTiming(*cardFromJson(c.card)), c.timing) << c.card;
    }
}

// The relation works in both directions: it is enough for one card to name the other, in its
// synergies or as its combo partner.
TEST(AICardEvaluator, PairsSynergizeThroughEitherCardsTags) {
    const auto lister = cardFromJson(R"({"id": "lister", "ai_tags": {"synergies": ["plain", "other"]}})");
    const auto plain = cardFromJson(R"({"id": "plain"})");
    const auto comboer = cardFromJson(R"({"id": "comboer", "ai_tags": {"combo_with": "plain"}})");
    const auto stranger = cardFromJson(R"({"id": "stranger", "ai_tags": {"synergies": [], "combo_with": "x"}})");
    EXPECT_TRUE(AICardEvaluator::cardsSynergize(*lister, *plain));
    EXPECT_TRUE(AICardEvaluator::cardsSynergize(*plain, *lister));
    EXPECT_TRUE(AICardEvaluator::cardsSynergize(*comboer, *plain));
    EXPECT_TRUE(AICardEvaluator::cardsSynergize(*plain, *comboer));
    EXPECT_FALSE(AICardEvaluator::cardsSynergize(*plain, *stranger));
    // Both cards name plain, but neither names the other; a shared partner does not make a pair.
    EXPECT_FALSE(AICardEvaluator::cardsSynergize(*lister, *comboer));
    EXPECT_FALSE(AICardEvaluator::cardsSynergize(*plain, *plain));
    EXPECT_EQ(AICardEvaluator::getSynergies(*lister), (std::vector<std::string>{"plain", "other"}));
    EXPECT_TRUE(AICardEvaluator::getSynergies(*plain).empty());
}

// Gives each synergy test a new board of its own, since GoogleTest builds the fixture again for
// every test. Helpers place units by card id and ask for the total value, so the tests can add
// pieces step by step and watch the sum grow.
class SynergyValue : public testing::Test {
protected:
    std::unique_ptr<GameState> state = test::openBoard(7);

    // The number of units already on the board serves as the first coordinate, so successive calls
    // land on different squares: the first at 0, the next at 1. This holds as long as units are
    // only added. The card id is set separately from the instance id because synergies are matched
    // by card, and two units may share one.
    void onBoard(const std::string& instance, const std::string& cardId, Player owner = Player::player1) {
        test::place(*state,
                    {instance, owner, {static_cast<int>(state->unitsById.size()), 0}, [cardId](CardModel& card) {
                         card.id = cardId;
                     }});
    }
    double value(const CardModel& card, Player player = Player::player1) {
        return AICardEvaluator::evaluateSynergiesForCard(card, *state, player);
    }
};

TEST_F(SynergyValue, BoardHandAndComboAddUp) {
    // The total is made of 1.5 for each matching unit on the board, 0.75 for a matching card in
    // hand and 2.0 for the combo. One ally and the partner in hand therefore give 1.5 + 0.75 + 2.0
    // = 4.25.
    const auto card = cardFromJson(R"({"id": "card", "ai_tags": {"synergies": ["ally"], "combo_with": "partner"}})");
    EXPECT_DOUBLE_EQ(value(*card), 0.0);
    onBoard("ally_1", "ally");
    state->player1.hand = {cardFromJson(R"({"id": "partner"})")};
    EXPECT_DOUBLE_EQ(value(*card), 4.25) << "the combo partner in hand also counts as a synergizing hand card";

    // A second ally adds another 1.5.
    onBoard("ally_2", "ally");
    EXPECT_DOUBLE_EQ(value(*card), 5.75) << "each unit counts";
    // The two partner units add 1.5 each as synergies. The combo was already met by the card in
    // hand, so its 2.0 is not added again.
    onBoard("partner_1", "partner");
    onBoard("partner_2", "partner");
    EXPECT_DOUBLE_EQ(value(*card), 5.75 + 3.0) << "the combo counts once, each partner unit as a synergy";
    EXPECT_DOUBLE_EQ(value(*card, Player::player2), 0.0) << "only the player's own units and hand";
}

TEST_F(SynergyValue, CopiesOfTheCardNeverCount) {
    // The card names its own id in both tags. The second twin in hand satisfies the combo for 2.0,
    // but the 0.75 for a synergizing hand card is withheld.
    const auto card = cardFromJson(R"({"id": "twin", "ai_tags": {"synergies": ["twin"], "combo_with": "twin"}})");
    state->player1.hand = {card, cardFromJson(R"({"id": "twin"})")};
    EXPECT_DOUBLE_EQ(value(*card), 2.0) << "only the combo, found in hand";
    // Without a combo tag nothing is left to count, even with two copies in hand.
    const auto lone = cardFromJson(R"({"id": "lone", "ai_tags": {"synergies": ["lone"]}})");
    state->player1.hand = {lone, lone};
    EXPECT_DOUBLE_EQ(value(*lone), 0.0);
}

// The board and hand stay empty, so whatever value a card gets here comes from the relic.
TEST_F(SynergyValue, RelicStartEffects) {
    state->player1.relicCard = cardFromJson(R"({"id": "relic", "type": "relic", "effects": [
        {"trigger": "on_game_start", "effect": "increase_max_flow"},
        {"trigger": "on_game_start", "effect": "increase_max_flow"},
        {"trigger": "on_game_start", "effect": "draw_cards"},
        {"trigger": "on_turn_start", "effect": "increase_max_flow"}]})");
    struct Case {
        const char* card;
        double value;
    };
    // With this relic a cost of 4 or more is worth 1.0, a cost of 3 is worth 0.5 and a cheaper
    // card nothing. Having a combo tag adds 0.5 even though the partner is nowhere to be found,
    // which makes 1.0 + 0.5 = 1.5 for the last card.
    const Case cases[] = {
        {R"({"cost": 5})", 1.0},
        {R"({"cost": 4})", 1.0},
        {R"({"cost": 3})", 0.5},
        {R"({"cost": 2})", 0.0},
        {R"({"cost": 2, "ai_tags": {"combo_with": "nobody"}})", 0.5},
        {R"({"cost": 4, "ai_tags": {"combo_with": "nobody"}})", 1.5},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(value(*cardFromJson(c.card)), c.value) << c.card;
    }
}

TEST(AICardEvaluator, StealthContext) {
    struct Case {
        const char* label;
        const char* card;
        // What the opponent's one unit has: "plain", "stealth_vision", "item_vision", "stealthed", "invisible"
        // or "both" (stealthed and invisible).
        const char* enemy;
        double modifier;
    };
    // A stealthy card is worth 1.5 while the opponent has no stealth vision, a stealth detector
    // 1.0 against a stealthed enemy, and an invisibility detector 1.5 against an invisible one.
    // The parts add up, so the card with all three gets 4.0. The two kinds of detection do not
    // stand in for each other, and a card without stats gets 0.
    const Case cases[] = {
        {"stealthy card, blind opponent", R"({"type": "unit", "stats": {"hp": 3, "stealth": true}})", "plain", 1.5},
        {"stealthy card, opponent sees stealth", R"({"type": "unit", "stats": {"hp": 3, "stealth": true}})",
         "stealth_vision", 0.0},
        {"stealthy card, opponent's item sees stealth", R"({"type": "unit", "stats": {"hp": 3, "stealth": true}})",
         "item_vision", 0.0},
        {"detector against a stealthed enemy", R"({"type": "unit", "stats": {"hp": 3, "stealthVisionRange": 1}})",
         "stealthed", 1.0},
        {"detector against a plain enemy", R"({"type": "unit", "stats": {"hp": 3, "stealthVisionRange": 1}})", "plain",
         0.0},
        {"invisibility detector against an invisible enemy",
         R"({"type": "unit", "stats": {"hp": 3, "invisibilityVisionRange": 2}})", "invisible", 1.5},
        {"stealth detection does not see invisibility",
         R"({"type": "unit", "stats": {"hp": 3, "stealthVisionRange": 2}})", "invisible", 0.0},
        {"everything at once", R"({"type": "unit", "stats": {"hp": 3, "stealth": true, "stealthVisionRange": 1,
            "invisibilityVisionRange": 1}})",
         "both", 4.0},
        {"no stats", R"({"type": "unit"})", "both", 0.0},
    };
    for (const auto& c : cases) {
        // Each case gets a new board, so statuses and vision from the previous one cannot leak in.
        auto state = test::openBoard(5);
        const std::string enemy = c.enemy;
        auto unit = test::place(*state, {"enemy", Player::player2, {0, 0}, [&enemy](CardModel& card) {
                                             if (enemy == "stealth_vision") {
                                                 card.stats->stealthVisionRange = 1;
                                             }
                                         }});
        // This vision is set on the placed unit's item layer and not on its card, so the check
        // must look beyond the printed stats.
        if (enemy == "item_vision") {
            unit->layer(StatLayerId::item).stealthVision = 1;
        }
        // Two separate tests and not an else, because "both" needs the two statuses together.
        if (enemy == "stealthed" || enemy == "both") {
            unit->addStatusEffect("Stealthed");
        }
        if (enemy == "invisible" || enemy == "both") {
            unit->addStatusEffect("Invisible");
        }
        // The player asking has a unit on the board as well, so the opponent's unit has to be told
        // apart by its owner.
        test::place(*state, {"own", Player::player1, {4, 4}});
        EXPECT_DOUBLE_EQ(AICardEvaluator::getStealthContextModifier(*cardFromJson(c.card), *state, Player::player1),
                         c.modifier)
            << c.label;
    }
}

} // namespace
} // namespace zd
