// Every effect word the engine acts on appears in at least one shipped card, so that each
// rule can be seen at work in a real match, and the cards give each word the data its rule
// reads.

#include "game/chain/effect_resolver.h"
#include "game/core/systems/combat_trigger_system.h"
#include "game/core/systems/on_death_system.h"
#include "models/card_model.h"
#include "models/shipped_card_set.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::shippedCards;
using test::shippedCardsById;

// Pairs an effect with the card it belongs to, because a chained effect is judged by the kind of
// its card. Both pointers refer into the shared card list and own nothing.
struct EffectOfCard {
    const CardModel* card;
    const CardEffect* effect;
};

// Adds an effect before its chained ones and passes the same card down, so effects at any depth
// end up paired with the outer card. The addresses of the arguments are kept, so callers must pass
// the stored card and its own effect list, not copies.
void collect(const CardModel& card, const std::vector<CardEffect>& effects, std::vector<EffectOfCard>& out) {
    for (const CardEffect& effect : effects) {
        out.push_back({&card, &effect});
        if (effect.chained_effects)
            collect(card, *effect.chained_effects, out);
    }
}

const std::vector<EffectOfCard>& allEffects() {
    // Built once, on the first call, and shared by the tests after that. The loop binds entries by
    // reference, since pointers into a copy would dangle as soon as the iteration ends.
    static const std::vector<EffectOfCard> effects = [] {
        std::vector<EffectOfCard> out;
        for (const auto& entry : shippedCards())
            collect(entry.card, entry.card.effects, out);
        return out;
    }();
    return effects;
}

// A card without stats is no castle.
bool isCastle(const CardModel& card) { return card.stats && card.stats->is_castle; }
// A socket without a configuration counts as one-shot. Together with the next function this puts a
// socket in exactly one of the two groups.
bool isOneShotSocket(const CardModel& card) {
    return card.isSocket() && (!card.socket_config || card.socket_config->one_shot);
}
bool isContinuousSocket(const CardModel& card) {
    return card.isSocket() && card.socket_config && !card.socket_config->one_shot;
}

// The kinds of card a word is read from.
bool cardIsOfKind(const CardModel& card, const std::string& kind) {
    if (kind == "card")
        return true;
    // Castles are taken out here, so an effect on a castle does not satisfy a "unit" row and needs
    // a row of its own.
    if (kind == "unit")
        return card.isUnit() && !isCastle(card);
    if (kind == "castle")
        return isCastle(card);
    // Serves triggers that either kind may carry, where one card of either kind is enough to count
    // a word as used.
    if (kind == "castle_or_relic")
        return isCastle(card) || card.isRelic();
    if (kind == "spell")
        return card.type == "spell";
    if (kind == "item")
        return card.isItem();
    if (kind == "trigger_socket")
        return isOneShotSocket(card);
    if (kind == "continuous_socket")
        return isContinuousSocket(card);
    if (kind == "trap")
        return card.isTrap();
    // Makes a misspelled kind in one of the tables visible as such, instead of looking like a kind
    // that no card has. ADD_FAILURE does not leave the function, so a result is still needed.
    ADD_FAILURE() << "unknown card kind " << kind;
    return false;
}

// An empty trigger or effect name matches everything, so ("card", "", key) asks whether a card of
// whatever kind has that action under whatever trigger. The kind is tested last, after the words
// have matched.
bool someCardUses(const std::string& kind, const std::string& trigger, const std::string& effect) {
    for (const EffectOfCard& entry : allEffects()) {
        if ((trigger.empty() || entry.effect->trigger == trigger) &&
            (effect.empty() || entry.effect->effect == effect) && cardIsOfKind(*entry.card, kind))
            return true;
    }
    return false;
}

TEST(CardVocabulary, EveryResolverActionKeyIsTheActionOfSomeCard) {
    // The keys come from the resolver itself, so an action added there fails here until a shipped
    // card uses it.
    for (const std::string& key : EffectResolver::actionKeys())
        EXPECT_TRUE(someCardUses("card", "", key)) << "no card effect has the action " << key;
}

// Words read by the rule systems, the spell executor, the item and socket rules and the
// start-of-game effects: each row names the kind of card, the trigger and the effect names.
struct EffectWords {
    // Must be one of the words cardIsOfKind knows.
    std::string kind;
    // Has to equal the trigger of the effect. An empty string would match everything in
    // someCardUses but not in handlerOf, which compares it exactly.
    std::string trigger;
    std::vector<std::string> effects;
};

// The table is read from two sides. The next test wants a card for each name in it, and handlerOf
// accepts an effect that a row covers. Adding a name therefore calls for a card, and removing one
// can leave a shipped effect without a handler. Rows whose trigger belongs to the chain, such as a
// unit's on_attack, matter just for the first use, because handlerOf settles those before it gets
// here.
const std::vector<EffectWords> kEffectWords = {
    // spell effect names, tried in this order by the spell executor
    {"spell",
     "on_play",
     {"damage",
      "damage_all_enemies",
      "damage_all_visible_enemies",
      "damage_tile_area",
      "heal",
      "heal_target",
      "heal_all_allies",
      "heal_lowest_ally",
      "buff_stats",
      "apply_buff",
      "debuff_stats",
      "apply_debuff",
      "cleanse_debuffs",
      "dispel_buffs",
      "grant_damage_immunity",
      "apply_shield",
      "draw_cards",
      "gain_flow",
      "destroy",
      "destroy_zerith_socket",
      "destroy_two_zerith_sockets",
      "swap_positions",
      "karmic_balance",
      "summon_structure",
      "summon_hostile_token",
      "place_tile_upgrade",
      "poker_gambit"}},
    // passive keywords and auras
    {"unit",
     "passive",
     {"flying", "hover", "immunity", "first_strike", "double_strike", "lifesteal", "poison", "feral", "berserk",
      "grass_lurker", "builder", "trap_immunity", "cost_reduction", "spell_cost_reduction", "gold_scaling_atk",
      "auto_nova"}},
    {"unit",
     "passive",
     {"aura_heal", "aura_def_boost", "aura_def", "aura_atk_boost", "aura_atk", "aura_manifest_def", "aura_speed_boost",
      "aura_speed", "aura_manifest_all", "aura_buff_all", "aura_buff_all_white", "aura_buff_all_black",
      "aura_damage_reduction", "enemy_def_reduction", "enemy_atk_reduction"}},
    {"castle", "passive", {"summon_bonus_hp", "aura_manifest_atk"}},
    // combat triggers
    {"unit", "on_attack", {"push_back", "curse"}},
    {"unit", "when_attacked", {"thorns", "counter_damage"}},
    {"unit", "on_hit", {"apply_debuff", "poison"}},
    // kills, deaths and tributes
    {"unit",
     "on_kill",
     {"rampage", "permanent_buff", "permanent_buff_atk", "permanent_buff_def", "return_to_hand", "draw_card",
      "draw_cards", "heal_on_kill", "gain_hp_on_kill", "gain_flow", "gain_gold", "apply_buff", "move_to_target_tile"}},
    {"unit",
     "on_death",
     {"return_to_hand", "damage_all_enemies", "damage_visible_non_structure_enemies", "damage_killer", "draw_cards",
      "summon_token", "explode", "transfer_owner_gold_to_killer"}},
    {"unit", "on_tribute", {"gain_flow"}},
    // the battle phase
    {"unit", "on_battle_phase_start", {"buff_stats", "heal_self"}},
    {"unit", "on_battle_phase_end", {"stealth_buildup", "invisibility_buildup"}},
    {"unit", "end_of_battle_phase", {"heal_lowest_hp_ally", "damage_all_enemies"}},
    {"unit", "battle_ability", {"summon_token", "heal_target", "apply_debuff", "apply_buff_self", "line_aoe_damage"}},
    {"card",
     "activated_ability",
     {"discard_for_flow", "draw_cards", "heal_self", "sacrifice_for_damage", "tap_for_buff", "summon_token"}},
    // the start of the game and of each turn
    {"castle_or_relic", "on_game_start", {"increase_max_flow", "gain_flow", "draw_cards"}},
    {"castle", "on_turn_start", {"draw_cards"}},
    {"unit", "on_turn_start", {"flow_gain"}},
    {"castle", "on_summon", {"buff_starting_champion_hp"}},
    // items
    {"item", "on_equip", {"heal_equipped_unit", "apply_buff", "grant_ability", "grant_stats_and_ability"}},
    {"item", "on_item_activate", {"heal_equipped_unit"}},
    {"item", "on_spirit_released", {"deal_damage_to_enemies_nearby", "spirit_light_burst"}},
    {"item", "on_equipped_unit_attacks", {"steal_gold"}},
    // continuous sockets
    {"continuous_socket", "passive", {"modify_stat", "modify_manifest_stats", "grant_ability"}},
    {"continuous_socket", "start_of_turn", {"gain_flow", "draw_card", "heal_all"}},
};

TEST(CardVocabulary, EveryEffectNameOfTheRulesIsUsedWhereItsRuleReadsIt) {
    // A name counts as used when kind, trigger and name meet in one effect: heal_target as a
    // unit's battle ability does nothing for the spell row that also lists it.
    for (const EffectWords& row : kEffectWords) {
        for (const std::string& effect : row.effects)
            EXPECT_TRUE(someCardUses(row.kind, row.trigger, effect))
                << "no " << row.kind << " card has an effect " << effect << " with the trigger " << row.trigger;
    }
}

// The events the response chain collects, by the kind of card they are read from: each such
// effect becomes a chain link and is carried out by the chain's resolver.
const std::vector<std::pair<std::string, std::vector<std::string>>> kChainTriggers = {
    // events the chain collects from units on the board
    {"unit",
     {"on_cast", "on_summon", "when_summoned", "when_opponent_summons", "when_attacked", "when_opponent_attacks",
      "on_attack", "before_damage", "end_of_turn"}},
    // socket conditions
    {"trigger_socket",
     {"when_opponent_plays_spell", "when_opponent_summons", "when_your_unit_dies", "when_champion_takes_damage",
      "when_champion_would_take_damage", "when_king_takes_damage", "when_opponent_attacks", "when_ally_attacked",
      "when_zerith_socket_destroyed"}},
    // a continuous socket's ignition
    {"continuous_socket", {"once_per_turn"}},
};

// The death of a unit also reaches the chain; the death handling of combat settles the effects it knows.
const std::vector<std::string> kDeathTriggers = {"on_death", "when_destroyed", "when_unit_dies"};

// Moments whose rule reads every effect of the trigger whatever its name (stat maps, logged words).
const std::vector<std::pair<std::string, std::vector<std::string>>> kReadByTrigger = {
    {"item", {"on_unequip", "on_item_destroyed", "on_equipped_unit_kills", "passive", "passive_while_equipped"}},
};

TEST(CardVocabulary, EveryTriggerThatSetsOffARuleIsUsed) {
    // Works on a copy, so the item triggers don't get into the chain table. There handlerOf would
    // take them for chain effects and look for their names among the resolver's actions.
    std::vector<std::pair<std::string, std::vector<std::string>>> triggers = kChainTriggers;
    // item moments
    triggers.push_back({"item",
                        {"on_equip", "on_unequip", "on_item_activate", "on_item_destroyed", "on_spirit_released",
                         "on_equipped_unit_kills", "passive", "passive_while_equipped"}});
    // The effect name is left empty in the lookup: here it matters that the trigger occurs on the
    // right kind of card, not what it does.
    for (const auto& [kind, words] : triggers) {
        for (const std::string& trigger : words)
            EXPECT_TRUE(someCardUses(kind, trigger, ""))
                << "no " << kind << " card has an effect with the trigger " << trigger;
    }
}

bool listed(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Kind and trigger must match within the same row. when_opponent_summons, for example, stands in
// both the unit and the trigger socket row, while once_per_turn counts for continuous sockets
// alone.
bool rowNames(const std::vector<std::pair<std::string, std::vector<std::string>>>& rows, const CardModel& card,
              const std::string& trigger) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const auto& row) { return cardIsOfKind(card, row.first) && listed(row.second, trigger); });
}

// Where a shipped effect is carried out, or empty when nothing in the engine acts on it.
std::string handlerOf(const CardModel& card, const CardEffect& effect) {
    // The order of the tests below is part of the answer. An effect bound for the chain is decided
    // in the first block and doesn't fall through to the tables, so one the resolver has no action
    // for comes back empty even if kEffectWords lists its name.
    const std::vector<std::string>& resolverKeys = EffectResolver::actionKeys();
    // A trap's effects belong to the chain whatever their trigger. Other cards need a row for
    // their kind and trigger, and the death triggers count for units that are not castles.
    const bool chainBound = card.isTrap() || rowNames(kChainTriggers, card, effect.trigger) ||
                            (cardIsOfKind(card, "unit") && listed(kDeathTriggers, effect.trigger));
    if (chainBound) {
        // Combat and death handling are asked before the resolver's keys, so a name that they
        // settle is credited to them even if the resolver has an action of the same name.
        if (CombatTriggerSystem::settlesInCombat(effect.trigger, effect.effect))
            return "combat";
        // Of the three death triggers just on_death is asked about here; when_destroyed and
        // when_unit_dies go on to the resolver's keys.
        if (effect.trigger == "on_death" && OnDeathSystem::settlesOnDeath(effect.effect))
            return "death handling";
        return listed(resolverKeys, effect.effect) ? "chain resolver" : "";
    }
    // The effect name plays no part in this case, so an item effect under on_unequip is accepted
    // whatever it is called.
    if (rowNames(kReadByTrigger, card, effect.trigger))
        return "trigger rule";
    for (const EffectWords& row : kEffectWords) {
        // Trigger, kind and name must all fit the same row; a known name under another trigger
        // finds no handler.
        if (row.trigger == effect.trigger && cardIsOfKind(card, row.kind) && listed(row.effects, effect.effect))
            return "rule system";
    }
    // A spell's quick answer is carried out by the response manager.
    if (card.type == "spell" && effect.trigger == "quick_response" && effect.effect == "draw")
        return "response manager";
    // The empty string is the answer the test below reports as a failure, so a new rule outside
    // the chain has to be entered in a table or a case above.
    return "";
}

TEST(CardVocabulary, EveryShippedEffectFindsTheRuleThatCarriesItOut) {
    int chained = 0;
    for (const EffectOfCard& entry : allEffects()) {
        const std::string handler = handlerOf(*entry.card, *entry.effect);
        EXPECT_FALSE(handler.empty()) << entry.card->id << ": nothing carries out " << entry.effect->trigger << " "
                                      << entry.effect->effect;
        // Adds 1 for an effect that reaches the resolver and 0 otherwise. The check after the loop
        // makes sure that the shipped cards really use this way.
        chained += handler == "chain resolver";
    }
    EXPECT_GT(chained, 0);
    // The rules that settle an effect themselves keep it off the chain's resolver, and the others reach it.
    const CardModel& lancer = *shippedCardsById().at("unit_white_024");
    // Relies on the order of effects on the card: the push must stay the first one. The check on
    // the next card relies in the same way on its last effect.
    EXPECT_EQ(handlerOf(lancer, lancer.effects.front()), "combat") << "the charge's push is the attack's own";
    const CardModel& caller = *shippedCardsById().at("unit_black_052");
    EXPECT_EQ(handlerOf(caller, caller.effects.back()), "death handling") << "its Zombie rises in combat";
    // Built by hand to show that the name decides, not the trigger alone: on_attack belongs to the
    // chain for units, combat doesn't settle drain_gold, and so the resolver must have that
    // action.
    CardEffect drain;
    drain.trigger = "on_attack";
    drain.effect = "drain_gold";
    EXPECT_EQ(handlerOf(lancer, drain), "chain resolver");
}

TEST(CardVocabulary, TrapSettingsCoverEveryTriggerTypeTargetModeAndTrapType) {
    // The words are collected over the whole set, so the traps cover them together and no single
    // trap needs more than its own.
    std::set<std::string> triggers, modes, types;
    bool persisting = false, tileRestricted = false;
    // Cards that are no traps, and traps without settings, contribute nothing to the sets.
    for (const auto& entry : shippedCards()) {
        if (!entry.card.isTrap() || !entry.card.trap_config)
            continue;
        const TrapConfig& config = *entry.card.trap_config;
        triggers.insert(config.triggers.begin(), config.triggers.end());
        modes.insert(config.target_mode);
        types.insert(config.trap_type);
        // Once true, the flag stays true, so one trap that persists is enough; the tile
        // restriction below is gathered the same way.
        persisting = persisting || config.persists_after_trigger;
        tileRestricted = tileRestricted || config.allowed_tiles.has_value();
    }
    for (const char* trigger :
         {"onMove", "onAttack", "onSummon", "onSpellCast", "onDeath", "onPhaseStart", "onPhaseEnd"})
        EXPECT_TRUE(triggers.count(trigger)) << "no trap is set off by " << trigger;
    for (const char* mode : {"opponent", "own", "any"})
        EXPECT_TRUE(modes.count(mode)) << "no trap has the target mode " << mode;
    for (const char* type : {"mechanical", "magical"})
        EXPECT_TRUE(types.count(type)) << "no " << type << " trap";
    EXPECT_TRUE(persisting);
    EXPECT_TRUE(tileRestricted);
}

TEST(CardVocabulary, CostWordsOfAbilitiesAndCardsAreUsed) {
    // The two kinds of cost come from different places: ability costs from effects, chained ones
    // included, and cast costs from the card itself. They are kept apart so that a word used for
    // one can't stand in for the other.
    std::set<std::string> abilityCosts, castCosts;
    for (const EffectOfCard& entry : allEffects()) {
        // Costs are read through effectiveCosts() and just for activated abilities, so a cost on
        // an effect with another trigger does not count as used.
        if (entry.effect->trigger == "activated_ability")
            for (const EffectCost& cost : entry.effect->effectiveCosts())
                abilityCosts.insert(cost.type);
    }
    for (const auto& entry : shippedCards())
        if (entry.card.cast_cost)
            castCosts.insert(entry.card.cast_cost->type);
    for (const char* type : {"discard_card", "pay_flow", "pay_gold", "pay_mana", "sacrifice_hp", "tap"})
        EXPECT_TRUE(abilityCosts.count(type)) << "no activated ability costs " << type;
    for (const char* type : {"sacrifice_units", "discard_cards", "pay_hp"})
        EXPECT_TRUE(castCosts.count(type)) << "no card has the cast cost " << type;
}

// A chain link made from a socket or a trap has no unit of its own and no target unit, so
// its action must not need one; a unit's triggered effect reaches a unit only as "self".
const std::set<std::string> kActionsOnTheLinkTarget = {
    "deal_damage",           "damage",        "heal_target",        "destroy_target",
    "destroy_if_condition",  "buff_target",   "buff_stats",         "apply_buff",
    "apply_debuff",          "apply_shield",  "dispel_buffs",       "cleanse_debuffs",
    "grant_damage_immunity", "debuff_target", "heal_equipped_unit",
};
// Checked for sockets and traps, whose links have no source unit. Units may use these actions,
// since the unit itself is the source.
const std::set<std::string> kActionsOnTheSourceUnit = {"heal_adjacent", "heal_self_and_adjacent", "buff_adjacent",
                                                       "sacrifice_hp_draw"};
// Holds the unit triggers of kChainTriggers except on_cast, which the test below treats more
// strictly. A unit trigger added to that table needs an entry here as well, or its targets go
// unchecked.
const std::set<std::string> kUnitTriggersOfTheChain = {
    "on_summon",     "when_summoned", "when_opponent_summons", "when_attacked", "when_opponent_attacks", "on_attack",
    "before_damage", "end_of_turn"};

// Picks the effect with the first trigger that begins with "when_"; searching backwards from
// position 0 can match at the start alone. Without one it falls back to the first effect, and the
// result is null just for a card with no effects. The pointer stays valid as long as the card
// does.
const CardEffect* firstWhenEffect(const CardModel& card) {
    for (const CardEffect& effect : card.effects)
        if (effect.trigger.rfind("when_", 0) == 0)
            return &effect;
    return card.effects.empty() ? nullptr : &card.effects.front();
}

TEST(CardVocabulary, ChainEffectsOnlyAskForUnitsTheirLinkHas) {
    for (const auto& entry : shippedCards()) {
        const CardModel& card = entry.card;
        SCOPED_TRACE(card.id);
        if (isOneShotSocket(card) || card.isTrap()) {
            // A single effect is examined for these cards: the first one for a trap, and for a
            // socket the one firstWhenEffect picks. Further effects on the card are not looked at
            // here.
            const CardEffect* effect =
                card.isTrap() ? (card.effects.empty() ? nullptr : &card.effects.front()) : firstWhenEffect(card);
            // Has to be fatal, because the lines after it read through the pointer.
            ASSERT_NE(effect, nullptr);
            EXPECT_FALSE(kActionsOnTheLinkTarget.count(effect->effect)) << effect->effect << " needs a target unit";
            EXPECT_FALSE(kActionsOnTheSourceUnit.count(effect->effect)) << effect->effect << " needs a source unit";
            continue;
        }
        if (!card.isUnit())
            continue;
        // Walks the effects listed directly on the unit; those chained below them are not visited
        // here.
        for (const CardEffect& effect : card.effects) {
            if (effect.trigger == "on_cast") { // the chain copies these without their target
                // Even "self" would not help here, because the target is lost in the copy, so the
                // action itself must do without a target unit.
                EXPECT_FALSE(kActionsOnTheLinkTarget.count(effect.effect)) << effect.effect;
            } else if (kUnitTriggersOfTheChain.count(effect.trigger) && kActionsOnTheLinkTarget.count(effect.effect)) {
                // A missing target reads as an empty string and fails just like a target other
                // than "self".
                EXPECT_EQ(effect.target.value_or(""), "self") << effect.trigger << " " << effect.effect;
            }
        }
    }
}

bool isObject(const std::optional<Json>& value) { return value && value->is_object(); }
// Tests that the keys are present and says nothing about their values, so a key holding null
// passes. An absent value, or one that is not an object, gives false before a key is looked up.
bool hasKeys(const std::optional<Json>& value, std::initializer_list<const char*> keys) {
    if (!isObject(value))
        return false;
    for (const char* key : keys)
        if (!value->contains(key))
            return false;
    return true;
}

TEST(CardVocabulary, EffectsCarryTheValueTheirRuleReads) {
    // One rule about an effect's data: the name it applies to, the words for the failure message,
    // and the test itself. The needs text is not checked against the test, so the two must be
    // changed together.
    struct Shape {
        std::string effect;
        std::string needs;
        std::function<bool(const CardEffect&)> holds;
    };
    const std::vector<Shape> shapes = {
        {"apply_buff", "a buff map with a name in value (or value_map for battle abilities)",
         [](const CardEffect& e) { return hasKeys(e.value, {"name"}) || hasKeys(e.value_map, {"name"}); }},
        {"apply_debuff", "a debuff map with a name in value (or value_map for battle abilities)",
         [](const CardEffect& e) { return hasKeys(e.value, {"name"}) || hasKeys(e.value_map, {"name"}); }},
        {"debuff_stats", "a debuff map in value", [](const CardEffect& e) { return hasKeys(e.value, {"name"}); }},
        {"apply_shield", "a positive amount",
         [](const CardEffect& e) {
             // A shield may be a plain integer or a map: 3 and {"amount": 3} both pass, while 0
             // fails in either form. A bare 2.5 is no integer and no map, so it fails, although
             // 2.5 as the amount in a map would pass.
             if (e.value && e.value->is_number_integer())
                 return e.value->get<int64_t>() > 0;
             // hasKeys must come first, since indexing a constant JSON object with a key it lacks
             // is not allowed. The type test then keeps text from being compared with 0.
             return hasKeys(e.value, {"amount"}) && (*e.value)["amount"].is_number() && (*e.value)["amount"] > 0;
         }},
        {"search_deck", "a map with a filter", [](const CardEffect& e) { return hasKeys(e.value, {"filter"}); }},
        {"add_to_top_of_deck", "a map", [](const CardEffect& e) { return isObject(e.value); }},
        {"add_to_bottom_of_deck", "a map", [](const CardEffect& e) { return isObject(e.value); }},
        {"destroy_if_condition", "stat, comparison and value",
         [](const CardEffect& e) {
             return hasKeys(e.value, {"stat", "comparison", "value"});
         }},
        {"deal_damage_area", "a map with the damage", [](const CardEffect& e) { return hasKeys(e.value, {"damage"}); }},
        {"buff_target", "a stat map", [](const CardEffect& e) { return isObject(e.value); }},
        {"permanent_buff", "a stat map", [](const CardEffect& e) { return isObject(e.value); }},
        {"aura_manifest_atk", "a stat map", [](const CardEffect& e) { return isObject(e.value); }},
        {"aura_manifest_def", "a stat map", [](const CardEffect& e) { return isObject(e.value); }},
        {"aura_manifest_all", "a map of manifest maps", [](const CardEffect& e) { return isObject(e.value); }},
        {"modify_manifest_stats", "a stat map", [](const CardEffect& e) { return isObject(e.value); }},
    };
    for (const EffectOfCard& entry : allEffects()) {
        for (const Shape& shape : shapes) {
            // Shapes are matched by effect name alone, whatever the trigger, so a rule holds for
            // chained effects too. A name without a shape passes unchecked.
            if (entry.effect->effect != shape.effect)
                continue;
            EXPECT_TRUE(shape.holds(*entry.effect))
                << entry.card->id << ": " << entry.effect->trigger << " " << shape.effect << " needs " << shape.needs;
        }
    }
}

TEST(CardVocabulary, CardsThatSummonTokensNameTokensOfTheSet) {
    const auto& byId = shippedCardsById();
    // Counts the effects that name a card to summon, so that the test can't pass by finding none.
    int named = 0;
    for (const EffectOfCard& entry : allEffects()) {
        const CardEffect& effect = *entry.effect;
        std::optional<Json> id;
        // When summon_token has a map, its token_id is used ahead of the plain value. A map
        // without that key gives a JSON null, which still counts as a named id and then fails the
        // string check below.
        if (effect.effect == "summon_token" && isObject(effect.value_map))
            id = effect.value_map->value("token_id", Json());
        else if (effect.effect == "summon_token" || effect.effect == "summon_structure" ||
                 effect.effect == "summon_hostile_token")
            id = effect.value;
        // Reached without an id by effects that summon nothing, and also by a summoning effect
        // that has no value; both are passed over.
        if (!id)
            continue;
        ++named;
        SCOPED_TRACE(entry.card->id + " " + effect.trigger + " " + effect.effect);
        // Fatal, because reading the id as a string would throw for another JSON type.
        ASSERT_TRUE(id->is_string());
        const auto it = byId.find(id->get<std::string>());
        // Also fatal, since the two checks after it use the card that was found. They ask separate
        // things: that it is a token, and that it is a unit.
        ASSERT_NE(it, byId.end()) << "unknown card " << id->get<std::string>();
        EXPECT_TRUE(it->second->isToken()) << it->first << " is not a token";
        EXPECT_TRUE(it->second->isUnit()) << it->first << " cannot stand on the board";
    }
    EXPECT_GT(named, 0);
}

} // namespace
} // namespace zd
