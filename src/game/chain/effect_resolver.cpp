/*
 * Carries out one chain link by looking up its action word and running the handler registered for
 * it. The constructor fills the handler map from one static table, and resolve then checks the
 * link and its source unit, runs the handler against the game state, and turns anything thrown
 * into a fizzle. The remaining methods are what handlers share: finding a unit again on the
 * present board, reading amounts and context, choosing a side and playing visual effects. The log,
 * the visual effects controller and the resolved callback may each be unset, and the rules run the
 * same without them.
 */
#include "game/chain/effect_resolver.h"

#include "game/core/models/unit_on_board.h"
#include "game/core/systems/effect_values.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/log/opponent_effect_report.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <utility>

namespace zd {

// The single list of action words: both registration and actionKeys read it, so a new action needs
// its line only here. Several words may lead to one handler, as "damage" and "deal_damage" do.
const std::vector<EffectResolver::TableEntry>& EffectResolver::_table() {
    static const std::vector<TableEntry> table = {
        {"heal_adjacent", &EffectResolver::_resolveHealAdjacent},
        {"heal_self_and_adjacent", &EffectResolver::_resolveHealSelfAndAdjacent},
        {"heal_target", &EffectResolver::_resolveHealTarget},
        {"heal_all_allies", &EffectResolver::_resolveHealAllAllies},
        {"heal_lowest_ally", &EffectResolver::_resolveHealLowestAlly},
        {"heal_lowest_hp_ally", &EffectResolver::_resolveHealLowestAlly},
        {"heal_equipped_unit", &EffectResolver::_resolveHealEquippedUnit},
        {"deal_damage", &EffectResolver::_resolveDealDamage},
        {"damage", &EffectResolver::_resolveDealDamage},
        {"deal_damage_all_enemies", &EffectResolver::_resolveDealDamageAllEnemies},
        {"damage_all_enemies", &EffectResolver::_resolveDealDamageAllEnemies},
        {"damage_all_visible_enemies", &EffectResolver::_resolveDamageAllVisibleEnemies},
        {"deal_damage_area", &EffectResolver::_resolveDealDamageArea},
        {"damage_killer", &EffectResolver::_resolveDamageKiller},
        {"destroy_target", &EffectResolver::_resolveDestroyTarget},
        {"destroy_if_condition", &EffectResolver::_resolveDestroyIfCondition},
        {"destroy_summoned_unit", &EffectResolver::_resolveDestroySummonedUnit},
        {"destroy_all_attacking_units", &EffectResolver::_resolveDestroyAllAttackingUnits},
        {"destroy_zerith_socket", &EffectResolver::_resolveDestroyZerithSocket},
        {"buff_stats", &EffectResolver::_resolveBuffStats},
        {"buff_target", &EffectResolver::_resolveBuffTarget},
        {"buff_adjacent", &EffectResolver::_resolveBuffAdjacent},
        {"debuff_target", &EffectResolver::_resolveDebuffTarget},
        {"draw_cards", &EffectResolver::_resolveDrawCards},
        {"sacrifice_hp_draw", &EffectResolver::_resolveSacrificeHpDraw},
        {"discard_cards", &EffectResolver::_resolveDiscardCards},
        {"discard_one_card", &EffectResolver::_resolveForceDiscardOneCard},
        {"shuffle_deck", &EffectResolver::_resolveShuffleDeck},
        {"search_deck", &EffectResolver::_resolveSearchDeck},
        {"add_to_top_of_deck", &EffectResolver::_resolveAddToTopOfDeck},
        {"add_to_bottom_of_deck", &EffectResolver::_resolveAddToBottomOfDeck},
        {"revive_corpse", &EffectResolver::_resolveReviveCorpse},
        {"negate_attack", &EffectResolver::_resolveNegateAttack},
        {"negate_effect", &EffectResolver::_resolveNegateEffect},
        {"negate_spell", &EffectResolver::_resolveNegateSpell},
        {"reduce_damage", &EffectResolver::_resolveReduceDamage},
        {"deal_damage_to_enemies_nearby", &EffectResolver::_resolveDealDamageToEnemiesNearby},
        {"spirit_light_burst", &EffectResolver::_resolveSpiritLightBurst},
        {"apply_shield", &EffectResolver::_resolveApplyShield},
        {"apply_buff", &EffectResolver::_resolveApplyBuff},
        {"apply_debuff", &EffectResolver::_resolveApplyDebuff},
        {"cleanse_debuffs", &EffectResolver::_resolveCleanseDebuffs},
        {"dispel_buffs", &EffectResolver::_resolveDispelBuffs},
        {"grant_damage_immunity", &EffectResolver::_resolveGrantDamageImmunity},
        {"prevent_damage_to_defender", &EffectResolver::_resolvePreventDamageToDefender},
        {"prevent_damage", &EffectResolver::_resolvePreventDamageToDefender},
        {"buff_starting_champion_hp", &EffectResolver::_resolveBuffStartingChampionHp},
        {"rally", &EffectResolver::_resolveRally},
        {"refund_flow", &EffectResolver::_resolveRefundFlow},
        {"gain_gold", &EffectResolver::_resolveGainGold},
        {"drain_gold", &EffectResolver::_resolveDrainGold},
        {"steal_gold", &EffectResolver::_resolveStealGold},
        {"disarm_trap", &EffectResolver::_resolveDisarmTrap},
        {"immobilize", &EffectResolver::_resolveImmobilize},
    };
    return table;
}

// Keeps the table's order and lists alternative words separately, so "heal_lowest_ally" and
// "heal_lowest_hp_ally" both appear. Built at the first call and kept, so the reference stays
// valid.
const std::vector<std::string>& EffectResolver::actionKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> result;
        for (const TableEntry& entry : _table()) {
            result.emplace_back(entry.key);
        }
        return result;
    }();
    return keys;
}

EffectResolver::EffectResolver() { _registerHandlers(); }

// Each stored function captures this, so the map is tied to this object: a copy of the map would
// still call the handlers of the resolver that filled it.
void EffectResolver::_registerHandlers() {
    for (const TableEntry& entry : _table()) {
        HandlerMethod method = entry.handler;
        m_handlers.emplace(std::string(entry.key), [this, method](const ChainLink& link, GameState& state) {
            return (this->*method)(link, state);
        });
    }
}

// A link without an effect, with a lost source unit or with an unknown action fizzles before
// anything in the state changes, and onEffectResolved is not called for it. Once a handler has
// been started the callback does run, even if that handler threw.
EffectResolutionResult EffectResolver::resolve(const ChainLink& link, GameState& state) {
    if (!link.effect) {
        _log("Chain link " + std::to_string(link.linkNumber) + " carries no effect - it fizzles");
        return EffectResolutionResult::fizzled("No effect to resolve");
    }
    const ActivatableEffect& effect = *link.effect;
    _log("Resolving: " + effect.name + " (action: " + effect.action + ")");

    // Checked for every action, also for those that never look at their source: an effect
    // belongs to the unit that carries it and ends with it. Socket and trap effects have none.
    // A death trigger is the exception: it resolves from the fallen unit's last state.
    if (effect.sourceUnit && !_firesAfterItsSourceFell(effect) && !_sourceUnitExists(*effect.sourceUnit, state)) {
        _log("Source unit " + effect.sourceUnit->instanceId + " no longer exists - effect fizzles");
        return EffectResolutionResult::fizzled("Source unit no longer on field");
    }

    // Looked up after the source check, so a link that fails both is reported as having lost its
    // source.
    auto found = m_handlers.find(effect.action);
    if (found == m_handlers.end()) {
        _log("WARNING: No handler for effect action: " + effect.action);
        return EffectResolutionResult::fizzled("Unknown effect action: " + effect.action);
    }

    // What the other side's effect does to the viewer's own cards and units is told to the viewer.
    const OpponentEffectReport report = OpponentEffectReport::before(state, link.player);
    EffectResolutionResult result;
    try {
        result = found->second(link, state);
    } catch (const std::exception& error) {
        // Handlers report bad data as fizzles; anything thrown is a fault in a handler, and the
        // chain still goes on with its next link.
        _log("ERROR: " + effect.action + " failed: " + error.what());
        // Nothing is rolled back: what the handler changed before it threw stays in the state. The
        // message nests both texts, as in "Effect fizzled: Error in deal_damage: " followed by the
        // exception's own words.
        result = EffectResolutionResult::fizzled("Error in " + effect.action + ": " + error.what());
    } catch (...) {
        // Something thrown that is not a std::exception has no text to pass on, so only the action
        // is named.
        _log("ERROR: " + effect.action + " failed");
        result = EffectResolutionResult::fizzled("Error in " + effect.action);
    }
    _log("Result: " + result.message);
    // Stands after the catch blocks so that changes made by a handler that failed halfway are
    // reported as well.
    if (report.isActive()) {
        report.logChanges(state);
    }
    if (onEffectResolved) {
        onEffectResolved(link, result);
    }
    return result;
}

// Accepts a plain value or an object that holds it under "amount", so 3 and {"amount": 3} read
// alike. An object without that key gives nothing, which lets _amountOf use its fallback.
std::optional<int64_t> EffectResolver::_getIntValue(const std::optional<Json>& value) {
    if (!value) {
        return std::nullopt;
    }
    if (value->is_object()) {
        const Json* amount = entryOf(*value, "amount");
        return amount ? truncatedInt(*amount) : std::nullopt;
    }
    return truncatedInt(*value);
}

// A link may hold a unit recorded earlier, so the cell it names is looked up again and the
// instance ids are compared. Work on the returned pointer, which is the board's own record, and
// not on the one passed in. Null means that the cell is empty or holds another unit. Hit points
// are not checked here.
std::shared_ptr<UnitOnBoard> EffectResolver::getCurrentUnit(const std::shared_ptr<UnitOnBoard>& unit,
                                                            const GameState& state) {
    if (!unit) {
        return nullptr;
    }
    const UnitOnBoardPtr* current = state.unitsByCell.get(unit->position);
    if (current && *current && (*current)->instanceId == unit->instanceId) {
        return *current;
    }
    return nullptr;
}

// Adds to getCurrentUnit the rule that the target must be alive: a unit at 0 hit points that still
// stands in its cell is no target.
std::shared_ptr<UnitOnBoard> EffectResolver::_aidTarget(const ChainLink& link, const GameState& state) {
    UnitOnBoardPtr target = getCurrentUnit(link.targetUnit, state);
    return target && target->currentHp > 0 ? target : nullptr;
}

// Whole-word matches only. A new trigger that fires on the source's own death has to be added
// here, or resolve lets it fizzle because the source is gone.
bool EffectResolver::_firesAfterItsSourceFell(const ActivatableEffect& effect) {
    return effect.trigger == "on_death" || effect.trigger == "when_destroyed" || effect.trigger == "when_unit_dies";
}

// Reads the hit points from the board's record and not from the unit passed in, which may be out
// of date. A unit at 0 hit points counts as gone even before it is removed.
bool EffectResolver::_sourceUnitExists(const UnitOnBoard& unit, const GameState& state) {
    const UnitOnBoardPtr* current = state.unitsByCell.get(unit.position);
    return current && *current && (*current)->instanceId == unit.instanceId && (*current)->currentHp > 0;
}

// The link's context wins outright and the two are never merged: a key found only in the effect's
// context is not seen when the link has a context of its own, even an empty one. The pointer leads
// into the link or its effect and must not outlive them.
const ContextMap* EffectResolver::_contextOf(const ChainLink& link) {
    if (link.contextData) {
        return &*link.contextData;
    }
    if (link.effect && link.effect->contextData) {
        return &*link.effect->contextData;
    }
    return nullptr;
}

// The fallback serves for a missing or unreadable value and is clamped too. The limit leaves room
// for arithmetic: 5'000'000'000 becomes 1'000'000'000, and even the product of two such amounts,
// 10^18, fits in an int64_t. Negative amounts pass through, so a caller that needs a positive one
// must check.
int64_t EffectResolver::_amountOf(const std::optional<Json>& value, int64_t fallback) {
    constexpr int64_t kLimit = 1'000'000'000;
    return std::clamp<int64_t>(_getIntValue(value).value_or(fallback), -kLimit, kLimit);
}

// The unit must have a card. The reference points into that card and lasts no longer than it does.
const std::string& EffectResolver::_nameOf(const UnitOnBoard& unit) { return unit.card->name; }

// Returns a reference into the state, so changes made through it are changes to the match.
PlayerState& EffectResolver::_sideOf(GameState& state, Player player) {
    return player == Player::player1 ? state.player1 : state.player2;
}

PlayerState& EffectResolver::_opponentSideOf(GameState& state, Player player) {
    return player == Player::player1 ? state.player2 : state.player1;
}

// Takes a list gathered beforehand, so that removing units does not disturb a walk over the
// board's cells.
void EffectResolver::_removeAll(GameState& state, const std::vector<std::shared_ptr<UnitOnBoard>>& units) {
    for (const auto& unit : units) {
        state.removeUnit(unit);
    }
}

// Null without a context, without a unit under the key, or when that unit has left its recorded
// cell. A unit at 0 hit points is still returned, so a handler that needs a living one must check
// for itself.
std::shared_ptr<UnitOnBoard> EffectResolver::_contextUnit(const ContextMap* context, std::string_view key,
                                                          const GameState& state) {
    if (!context) {
        return nullptr;
    }
    const auto* unit = contextGet<std::shared_ptr<UnitOnBoard>>(*context, key);
    return unit ? getCurrentUnit(*unit, state) : nullptr;
}

void EffectResolver::_log(const std::string& text) const {
    if (onLog) {
        onLog("[EffectResolver] " + text);
    }
}

void EffectResolver::_playVfx(const std::string& effectId, const Position& at) const {
    if (vfxController) {
        vfxController->play(effectId, at);
    }
}

void EffectResolver::_playDamageVfx(const std::string& effectId, const Position& at,
                                    const std::optional<Position>& source) const {
    if (vfxController) {
        vfxController->playDamage(effectId, at, source);
    }
}

// Reads vfx_config[entry]["vfx_id"] and gives the fallback as soon as a step is missing or has the
// wrong type. With the entry "cast", {"cast": {"vfx_id": "spark"}} gives "spark", while {"cast":
// "spark"} gives the fallback. The type tests come first because get would throw on a value that
// is not a string.
std::string EffectResolver::_cardVfxId(const CardModelPtr& card, std::string_view entry, const std::string& fallback) {
    if (!card || !card->vfx_config || !card->vfx_config->is_object()) {
        return fallback;
    }
    const Json* level = entryOf(*card->vfx_config, entry);
    const Json* id = level && level->is_object() ? entryOf(*level, "vfx_id") : nullptr;
    return id && id->is_string() ? id->get<std::string>() : fallback;
}

// The fallback covers both a null card and a card that names no impact effect.
std::string EffectResolver::_impactVfxId(const CardModelPtr& card, const std::string& fallback) {
    return card ? card->impactVfxId().value_or(fallback) : fallback;
}

// Works for a fallen unit too, because the id is read from the effect's own unit pointer and not
// from the board.
std::optional<std::string> EffectResolver::_sourceIdOf(const ActivatableEffect& effect) {
    return effect.sourceUnit ? std::optional<std::string>(effect.sourceUnit->instanceId) : std::nullopt;
}

} // namespace zd
