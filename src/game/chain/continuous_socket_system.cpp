/*
 * Carries the standing effects of socketed cards over to their owner's units and runs their
 * start-of-turn effects. applyPassiveModifiers reads each side's active sockets into stat
 * modifiers and ability grants, rebuilds the socket layer of every unit from nothing, and keeps
 * one marker buff per socket and unit. _cleanupStaleAuraBuffs then drops the markers whose socket
 * no longer reaches the unit. The numbers live in the layer and the buffs only show them, so the
 * pass must run again after sockets or units change.
 */
#include "game/chain/continuous_socket_system.h"

#include "game/core/models/buff_debuff_instance.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/effect_values.h"
#include "game/game_state.h"
#include "game/socketed_card.h"
#include "platform/number_format.h"
#include "utils/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace zd {
namespace {

bool endsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

// Only JSON integers count: 2 is accepted, while 2.5, "2" and a missing value give none. Callers
// pick the fallback, 0 for stat modifiers and 1 for start-of-turn effects.
std::optional<int64_t> wholeNumber(const std::optional<Json>& value) {
    if (!value || !value->is_number_integer()) {
        return std::nullopt;
    }
    return value->get<int64_t>();
}

std::optional<std::string> mapText(const std::optional<Json>& value, const char* key) {
    return value ? optionalString(*value, key) : std::nullopt;
}

// Ability grants are not included, so a card that only grants an ability affects no units in
// getAffectedUnitsForCard.
bool isStatEffect(const CardEffect& effect) {
    return effect.trigger == "passive" && (effect.effect == "modify_stat" || effect.effect == "modify_manifest_stats");
}

// "+2 atk". Built by appending: g++ 12 warns of a bogus overflow when the concatenation is
// inlined into the loop over the units.
std::string modifierText(const SocketStatModifier& modifier) {
    // A negative amount brings its own minus sign, so only positive ones need a sign added.
    std::string text = modifier.amount >= 1 ? "+" : "";
    text += formatNumber(modifier.amount);
    text += ' ';
    text += modifier.stat;
    return text;
}

} // namespace

void ContinuousSocketSystem::_log(const std::string& line) const {
    if (onLog) {
        onLog("[ContinuousSocketSystem] " + line);
    }
}

// Lets a caller skip building a line that nobody would read. With onLog set and no listening
// callback, logging counts as on.
bool ContinuousSocketSystem::_logging() const { return onLog && (!listening || listening()); }

PlayerState* ContinuousSocketSystem::_sideOf(Player player) const {
    return gameState ? gameState->playerStateOrNull(player) : nullptr;
}

// Sources are tried from most to least explicit: the stat field, a "stat" entry in the value, then
// words in the description. Once the value has a "stat" entry its answer is final, even when no
// text can be read from it.
std::optional<std::string> ContinuousSocketSystem::_parseStatName(const CardEffect& effect) {
    if (effect.stat && !effect.stat->empty()) {
        return effect.stat;
    }
    if (effect.value && effect.value->is_object() && effect.value->contains("stat")) {
        return mapText(effect.value, "stat");
    }
    const std::string description = lowerCase(effect.description);
    // The first keyword of this list found anywhere in the text wins, not the first in the
    // sentence: "gain speed and def" gives "def". Adding or moving entries can therefore change
    // what existing cards do.
    static const std::vector<std::pair<std::string, std::string>> keywords = {
        {"atk", "atk"},   {"attack", "atk"},  {"def", "def"}, {"defense", "def"}, {"vision", "visionRange"},
        {"move", "move"}, {"speed", "speed"},
    };
    for (const auto& [word, stat] : keywords) {
        if (description.find(word) != std::string::npos) {
            return stat;
        }
    }
    return std::nullopt;
}

// A text value is the ability itself, and an object value answers through its "ability" entry
// alone. The description is searched only for other values or none, and there "concealed" beats
// "flying", which beats "ranged".
std::optional<std::string> ContinuousSocketSystem::_parseAbilityName(const CardEffect& effect) {
    if (effect.value && effect.value->is_string()) {
        return effect.value->get<std::string>();
    }
    if (effect.value && effect.value->is_object()) {
        return mapText(effect.value, "ability");
    }
    const std::string description = lowerCase(effect.description);
    for (const char* ability : {"concealed", "flying", "ranged"}) {
        if (description.find(ability) != std::string::npos) {
            return std::string(ability);
        }
    }
    return std::nullopt;
}

namespace {
// Whether a socket effect of the scope reaches only the owner's units that are not structures.
bool onlyNonStructures(const std::optional<std::string>& scope) {
    return scope == "all_friendly_non_structures" || scope == "all_non_structures";
}
} // namespace

bool ContinuousSocketSystem::_modifierAppliesToUnit(const std::optional<std::string>& scope, const UnitOnBoard& unit) {
    // Only the socket owner's units are ever offered, so every scope stays on the owner's side.
    return !onlyNonStructures(scope) || unit.isNonStructure();
}

// A modify_stat effect gives at most one modifier, while modify_manifest_stats gives one for each
// non-zero whole-number entry: {"fireAtk": 2, "fireDef": 0} yields only fireAtk 2. The source is
// the socket's instance id, which keeps two copies of a card apart when modifiers are grouped.
std::vector<SocketStatModifier> ContinuousSocketSystem::getActiveStatModifiers(Player player) const {
    std::vector<SocketStatModifier> modifiers;
    PlayerState* side = _sideOf(player);
    if (!side) {
        return modifiers;
    }
    for (const SocketedCard* socket : side->getActiveContinuousSockets()) {
        for (const CardEffect& effect : socket->card->effects) {
            if (effect.trigger != "passive") {
                continue;
            }
            if (effect.effect == "modify_stat") {
                const std::optional<std::string> stat = _parseStatName(effect);
                // A missing or non-integer value becomes 0 and is dropped by the test below, so no
                // modifier without effect reaches the units.
                const int64_t amount = wholeNumber(effect.value).value_or(0);
                if (stat && amount != 0) {
                    modifiers.push_back({socket->instanceId, *stat, amount, effect.target});
                }
            } else if (effect.effect == "modify_manifest_stats" && effect.value && effect.value->is_object()) {
                for (const auto& [key, entry] : effect.value->items()) {
                    if (entry.is_number_integer() && entry.get<int64_t>() != 0) {
                        modifiers.push_back({socket->instanceId, key, entry.get<int64_t>(), effect.target});
                    }
                }
            }
        }
    }
    return modifiers;
}

// Two sockets that grant the same ability both appear here; applyPassiveModifiers removes the
// repeat for each unit.
std::vector<SocketAbilityGrant> ContinuousSocketSystem::getActiveAbilityGrants(Player player) const {
    std::vector<SocketAbilityGrant> grants;
    PlayerState* side = _sideOf(player);
    if (!side) {
        return grants;
    }
    for (const SocketedCard* socket : side->getActiveContinuousSockets()) {
        for (const CardEffect& effect : socket->card->effects) {
            if (effect.trigger != "passive" || effect.effect != "grant_ability") {
                continue;
            }
            if (std::optional<std::string> ability = _parseAbilityName(effect)) {
                grants.push_back({socket->instanceId, *ability, effect.target});
            }
        }
    }
    return grants;
}

// Adds one modifier to the unit's socket layer. Amounts add up, so two sockets with +1 atk give
// +2; this relies on the caller having cleared the layer first.
void ContinuousSocketSystem::_applyStatModifier(UnitOnBoard& unit, const SocketStatModifier& modifier) const {
    const std::string& stat = modifier.stat;
    const int64_t amount = modifier.amount;
    // "Applied <stat><kind> +<amount> to <unit> from socket <id>"
    const auto applied = [&](std::string_view what, std::string_view kind) {
        if (_logging()) {
            _log("Applied " + std::string(what) + std::string(kind) + " +" + formatNumber(amount) + " to " +
                 unit.card->name + " from socket " + modifier.sourceId);
        }
    };
    StatLayer& bonus = unit.layer(StatLayerId::socket);
    // The suffix test is case-sensitive and comes before lower-casing: "fireAtk" goes to manifest
    // type "fire", while plain "atk" does not match and falls through to the base stats.
    if (endsWith(stat, "Atk")) {
        const std::string_view type = std::string_view(stat).substr(0, stat.size() - 3);
        bonus.manifestAtk[type] += amount;
        applied(type, " ATK");
        return;
    }
    // The length test sends a bare "Def", which has no type in front, on to the base stats.
    if (endsWith(stat, "Def") && stat.size() > 3) {
        const std::string_view type = std::string_view(stat).substr(0, stat.size() - 3);
        bonus.manifestDef[type] += amount;
        applied(type, " DEF");
        return;
    }
    // Several spellings lead to one field, so both the names from _parseStatName, such as
    // "visionRange", and short forms like "vision" are understood.
    const std::string lower = lowerCase(stat);
    if (lower == "atk" || lower == "attack") {
        bonus.atk += amount;
    } else if (lower == "def" || lower == "defense") {
        bonus.def += amount;
    } else if (lower == "visionrange" || lower == "vision") {
        bonus.vision += amount;
    } else if (lower == "move" || lower == "movement") {
        bonus.move += amount;
    } else if (lower == "speed") {
        bonus.speed += amount;
    }
    applied(stat, "");
}

// Recomputes everything instead of tracking differences, so calling it twice in a row gives the
// same bonuses as calling it once. Markers that already exist are kept with their old text and
// turn number; only missing ones are made.
void ContinuousSocketSystem::applyPassiveModifiers() {
    if (!gameState) {
        return;
    }
    // The ids of the socket aura buffs that stay, sorted once all are known.
    std::vector<std::string> currentAuraIds;
    for (PlayerState* side : {&gameState->player1, &gameState->player2}) {
        const std::vector<SocketStatModifier> modifiers = getActiveStatModifiers(side->player);
        const std::vector<SocketAbilityGrant> grants = getActiveAbilityGrants(side->player);
        // The scope of each, read once for all the side's units (_modifierAppliesToUnit).
        std::vector<char> modifierNeedsNonStructure;
        for (const SocketStatModifier& modifier : modifiers) {
            modifierNeedsNonStructure.push_back(onlyNonStructures(modifier.scope));
        }
        std::vector<char> grantNeedsNonStructure;
        for (const SocketAbilityGrant& grant : grants) {
            grantNeedsNonStructure.push_back(onlyNonStructures(grant.scope));
        }
        // Only the units' layers and buff lists change, so the side's units are walked in place.
        gameState->forEachPlayerUnit(side->player, [&](const std::shared_ptr<UnitOnBoard>& unitPtr) {
            UnitOnBoard& unit = *unitPtr;
            // Without this, a +2 from the last call would still be there and become +4.
            unit.layer(StatLayerId::socket).clear();

            // The modifiers that reach this unit, grouped by socket in the order first met.
            std::vector<std::pair<std::string, std::vector<const SocketStatModifier*>>> groups;
            // Asked once per unit, and only where a scope needs it.
            std::optional<bool> nonStructure;
            const auto reaches = [&](char needsNonStructure) {
                if (!needsNonStructure) {
                    return true;
                }
                if (!nonStructure) {
                    nonStructure = unit.isNonStructure();
                }
                return *nonStructure;
            };
            for (std::size_t i = 0; i < modifiers.size(); ++i) {
                const SocketStatModifier& modifier = modifiers[i];
                if (!reaches(modifierNeedsNonStructure[i])) {
                    continue;
                }
                _applyStatModifier(unit, modifier);
                auto group = std::find_if(groups.begin(), groups.end(),
                                          [&](const auto& entry) { return entry.first == modifier.sourceId; });
                if (group == groups.end()) {
                    groups.push_back({modifier.sourceId, {}});
                    // push_back may move the storage, so the iterator has to be taken again from
                    // the new end.
                    group = std::prev(groups.end());
                }
                group->second.push_back(&modifier);
            }
            for (std::size_t i = 0; i < grants.size(); ++i) {
                const SocketAbilityGrant& grant = grants[i];
                std::vector<std::string>& held = unit.layer(StatLayerId::socket).abilities;
                // The repeat check covers only the socket layer, which was just cleared; abilities
                // the unit has from elsewhere are not looked at.
                if (reaches(grantNeedsNonStructure[i]) &&
                    std::find(held.begin(), held.end(), grant.ability) == held.end()) {
                    held.push_back(grant.ability);
                }
            }
            // Groups come from stat modifiers alone, so a socket that only grants abilities leaves
            // no marker buff on the unit.
            for (const auto& [sourceId, members] : groups) {
                // Socket s7 on unit u3 gives "aura_s7_u3". The id is the same on each call, which
                // is how an existing marker is recognised, and its prefix is what the cleanup
                // looks for.
                std::string auraId;
                auraId.reserve(5 + sourceId.size() + 1 + unit.instanceId.size());
                auraId.append("aura_").append(sourceId).append("_").append(unit.instanceId);
                const bool present = std::any_of(unit.buffs.begin(), unit.buffs.end(),
                                                 [&](const BuffDebuffInstance& buff) { return buff.id == auraId; });
                // Recorded before the test for an existing buff; otherwise the cleanup would
                // remove a marker that is still valid just because it was not made in this call.
                currentAuraIds.push_back(auraId);
                if (present) {
                    continue;
                }
                const SocketedCard* socket = nullptr;
                // The modifier carries only the instance id, so the slot is searched again for the
                // card's name and id. If no slot matches, the buff gets a generic name and no
                // source card.
                for (const auto& slot : side->socketSlots) {
                    if (slot && slot->instanceId == sourceId) {
                        socket = &*slot;
                        break;
                    }
                }
                const std::string name = socket ? socket->card->name : std::string("Socket Effect");
                std::string description;
                // All modifiers of the socket share one buff, with a text such as "+2 atk, +1
                // def".
                for (const SocketStatModifier* member : members) {
                    if (!description.empty()) {
                        description += ", ";
                    }
                    description += modifierText(*member);
                }
                // Permanent, because its life is tied to the socket and not to a number of turns:
                // _cleanupStaleAuraBuffs takes it away when the socket stops reaching the unit.
                BuffDebuffInstance aura(auraId, BuffDebuffType::buff, BuffDebuffCategory::magical, name,
                                        DurationMode::permanent, gameState->turnNumber, 0);
                aura.description = description;
                if (socket) {
                    aura.sourceCardId = socket->card->id;
                }
                aura.sourceName = name;
                aura.iconId = "buff_aura";
                // Removing the marker would not remove the bonus, and the next pass would add the
                // marker again.
                aura.canBeDispelled = false;
                aura.visibleToEnemy = true;
                // Appended as it is: the numbers live in the socket layer, not in the buff.
                unit.buffs.push_back(std::move(aura));
            }
        });
    }
    // The cleanup uses binary_search, which needs sorted input. It runs after both sides are done
    // because it checks the units of both against this one list.
    std::sort(currentAuraIds.begin(), currentAuraIds.end());
    _cleanupStaleAuraBuffs(currentAuraIds);
}

// Expects a sorted list and a gameState that is set; applyPassiveModifiers provides both. If
// socket s7 is gone, "aura_s7_u3" is not in the list and the buff is erased from u3 in the same
// pass.
void ContinuousSocketSystem::_cleanupStaleAuraBuffs(const std::vector<std::string>& currentAuraIds) {
    for (PlayerState* side : {&gameState->player1, &gameState->player2}) {
        // Only the units' buff lists change, so the side's units are walked in place.
        gameState->forEachPlayerUnit(side->player, [&](const std::shared_ptr<UnitOnBoard>& unit) {
            // Unit auras (source id "aura:...") belong to the aura rules and are left alone.
            unit->buffs.eraseIf([&](const BuffDebuffInstance& buff) {
                // Unit auras share the "aura_" id prefix, so the source card id has to tell them
                // apart. A buff with no source card id is treated as a socket marker.
                const bool unitAura = buff.sourceCardId && buff.sourceCardId->rfind("aura:", 0) == 0;
                return buff.id.rfind("aura_", 0) == 0 && !unitAura &&
                       !std::binary_search(currentAuraIds.begin(), currentAuraIds.end(), buff.id);
            });
        });
    }
}

// Works from the card alone, so the card need not be in a socket. Only the kind of effect and its
// scope are checked, not the amount, and the result is empty without a game state.
std::vector<std::shared_ptr<UnitOnBoard>> ContinuousSocketSystem::getAffectedUnitsForCard(const CardModel& card,
                                                                                          Player player) const {
    std::vector<std::shared_ptr<UnitOnBoard>> affected;
    if (!gameState) {
        return affected;
    }
    const std::vector<std::shared_ptr<UnitOnBoard>> units = gameState->getPlayerUnits(player);
    for (const CardEffect& effect : card.effects) {
        if (!isStatEffect(effect)) {
            continue;
        }
        for (const auto& unit : units) {
            // Two effects of the card can reach the same unit; the search keeps it in the result
            // once.
            if (_modifierAppliesToUnit(effect.target, *unit) &&
                std::find(affected.begin(), affected.end(), unit) == affected.end()) {
                affected.push_back(unit);
            }
        }
    }
    return affected;
}

void ContinuousSocketSystem::processStartOfTurnEffects(Player player) {
    PlayerState* side = _sideOf(player);
    if (!side) {
        return;
    }
    // The turn state is reset before the active sockets are collected, so the effects below run on
    // sockets already prepared for the new turn.
    side->resetSocketsTurnState();
    for (const SocketedCard* socket : side->getActiveContinuousSockets()) {
        // Copied: an effect may change the side (a draw), never its slots.
        const CardModelPtr card = socket->card;
        for (const CardEffect& effect : card->effects) {
            if (effect.trigger == "start_of_turn") {
                _processStartOfTurnEffect(*socket, effect, *side);
            }
        }
    }
}

// Runs one effect for the side that owns the socket. It reads gameState without a check, which
// holds because side was itself obtained from gameState.
void ContinuousSocketSystem::_processStartOfTurnEffect(const SocketedCard& socket, const CardEffect& effect,
                                                       PlayerState& side) {
    const std::string& name = socket.card->name;
    if (effect.effect == "gain_flow") {
        const int64_t amount = wholeNumber(effect.value).value_or(1);
        // Flow stays between 0 and maxFlow: 9 plus 2 with a maximum of 10 gives 10. The inner max
        // keeps the upper bound from falling below 0, since std::clamp is undefined when its
        // bounds are reversed.
        side.currentFlow = std::clamp<int64_t>(side.currentFlow + amount, 0, std::max<int64_t>(side.maxFlow, 0));
        _log(name + ": Gained " + formatNumber(amount) + " Flow (now " + formatNumber(side.currentFlow) + ")");
    } else if (effect.effect == "draw_card") {
        // A draw that yields nothing is not an error; it only leaves out the log line.
        if (side.drawCard()) {
            _log(name + ": Drew a card");
        }
    } else if (effect.effect == "heal_all") {
        const int64_t amount = wholeNumber(effect.value).value_or(1);
        for (const auto& unit : gameState->getPlayerUnits(side.player)) {
            // A unit at 4 of 5 hit points healed for 3 ends at 5. As with Flow, the inner max
            // keeps the bounds in order.
            unit->currentHp = std::clamp<int64_t>(unit->currentHp + amount, 0, std::max<int64_t>(unit->maxHp(), 0));
        }
        _log(name + ": Healed all units for " + formatNumber(amount));
    } else {
        // An unrecognised effect changes nothing on the side, and the remaining effects of the
        // card still run.
        _log("Unknown start_of_turn effect: " + effect.effect);
    }
}

} // namespace zd
