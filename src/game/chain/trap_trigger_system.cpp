/*
 * Checks the traps lying on a board cell against an event and turns a matching trap into a
 * mandatory effect for the response chain. Control runs in two steps: a check collects pending
 * triggers without changing the tile or the game state, then a separate call builds the effect for
 * one trigger. An attack runs the cell check once per unit present and joins the results. The game
 * state pointer supplies both the tiles and the current turn number.
 */
#include "game/chain/trap_trigger_system.h"

#include "game/core/models/unit_on_board.h"
#include "game/core/systems/effect_values.h"
#include "game/game_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>

namespace zd {
namespace {

// A neutral unit has no player, and an empty optional differs from every owner. It therefore sets
// off traps aimed at opponents, but not traps limited to the owner's own units. Modes other than
// these two admit everyone.
bool admitsPlayer(TrapTargetMode mode, Player trapOwner, std::optional<Player> player) {
    switch (mode) {
    case TrapTargetMode::opponent:
        return player != trapOwner;
    case TrapTargetMode::own:
        return player == trapOwner;
    default:
        return true;
    }
}

} // namespace

// Either field of a card effect is enough, so immunity can be written as the effect's trigger or
// as its action.
bool TrapTriggerSystem::_unitHasTrapImmunity(const UnitOnBoard& unit) {
    return std::any_of(unit.card->effects.begin(), unit.card->effects.end(), [](const CardEffect& effect) {
        return effect.trigger == "trap_immunity" || effect.effect == "trap_immunity";
    });
}

TrapCheckResult TrapTriggerSystem::checkTrapsAtPosition(const Position& position, TrapTriggerType triggerType,
                                                        std::optional<Player> triggeringPlayer,
                                                        const std::shared_ptr<UnitOnBoard>& triggeringUnit) const {
    TrapCheckResult result;
    const Tile* tile = gameState ? gameState->getTile(position) : nullptr;
    if (!tile || !tile->hasTrap()) {
        return result;
    }
    // Immunity depends on the unit alone, so it is worked out once before the loop. An event
    // without a unit is not immune.
    const bool immune = triggeringUnit && _unitHasTrapImmunity(*triggeringUnit);
    for (const TileTrap& trap : tile->traps) {
        // A trap is armed from the turn after the one it was set on.
        if (trap.placedTurn >= gameState->turnNumber) {
            continue;
        }
        const auto& types = trap.triggerTypes;
        if (std::find(types.begin(), types.end(), triggerType) == types.end()) {
            continue;
        }
        if (!admitsPlayer(trap.targetMode, trap.owner, triggeringPlayer) || immune) {
            continue;
        }
        // The trap is copied into the record, so the pending trigger stays valid if the tile's
        // trap list changes before the effect is built. The unit is shared, not copied.
        result.triggers.push_back({trap, position, triggerType, triggeringPlayer, triggeringUnit});
    }
    return result;
}

TrapCheckResult TrapTriggerSystem::onAttackDeclared(const std::shared_ptr<UnitOnBoard>& attacker,
                                                    const std::shared_ptr<UnitOnBoard>& defender) const {
    TrapCheckResult result;
    for (const auto& unit : {attacker, defender}) {
        if (!unit) {
            continue;
        }
        // Each unit is tested with its own owner, not the attacker's. A player1 trap aimed at
        // opponents under a player1 defender therefore stays quiet even when player2 attacks.
        TrapCheckResult found = checkTrapsAtPosition(unit->position, TrapTriggerType::onAttack, unit->owner, unit);
        std::move(found.triggers.begin(), found.triggers.end(), std::back_inserter(result.triggers));
    }
    return result;
}

// Callers must handle a null result, because the position check does not filter out traps whose
// effect list is empty.
ActivatableEffectPtr TrapTriggerSystem::createActivatableEffect(const PendingTrapTrigger& trigger) const {
    const TileTrap& trap = trigger.trap;
    if (trap.effects.empty()) {
        return nullptr;
    }
    const nlohmann::ordered_json& first = trap.effects.front();
    // An effect entry that is not a JSON object still yields an effect, with the card name as its
    // description and "unknown" as its action.
    const bool isMap = first.is_object();
    auto effect = std::make_shared<ActivatableEffect>();
    effect->id = "trap_" + trap.id;
    effect->name = trap.cardName;
    effect->description = (isMap ? optionalString(first, "description") : std::nullopt).value_or(trap.cardName);
    effect->speed = SpellSpeed::speed2;
    effect->type = EffectType::triggerMandatory;
    effect->position = trigger.position;
    effect->owner = trap.owner;
    effect->trigger = std::string(toString(trigger.triggerType));
    if (isMap) {
        effect->target = optionalString(first, "target");
        effect->action = optionalString(first, "effect").value_or("unknown");
        if (const auto value = first.find("value"); value != first.end()) {
            effect->value = *value;
        }
    } else {
        effect->action = "unknown";
    }
    effect->overheal = false;

    // The context carries the facts about the trap and its trigger that have no field of their own
    // in the effect. The unit is recorded by instance id, and that key is left out when there was
    // no unit.
    ContextMap context;
    context.set("trapId", trap.id);
    context.set("trapPosition", Json{{"row", trigger.position.row}, {"col", trigger.position.col}});
    context.set("triggeringPlayer", int64_t{trigger.triggeringPlayer == Player::player1 ? 1 : 2});
    if (trigger.triggeringUnit) {
        context.set("triggeringUnitId", trigger.triggeringUnit->instanceId);
    }
    context.set("trapType", std::string(toString(trap.trapType)));
    context.set("persistsAfterTrigger", trap.persistsAfterTrigger);
    effect->contextData = std::move(context);
    return effect;
}

} // namespace zd
