/*
 * Finds the effect a side may fire by hand from a face-up continuous socket card, works out its
 * name, cost and present refusal, and fires it. inSlot builds that description from the game
 * state; ofSide gathers it over the sockets, and use calls it again before it changes anything.
 * Unit choice goes through the spell targeting rule in one helper, so the listed targets, the
 * refusal and the final check agree. Nothing is kept here between calls: the used-this-turn mark
 * lives on the socketed card.
 */
#include "game/engine/socket_ignition.h"

#include "game/chain/chain_system.h"
#include "game/chain/effect_resolver.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/legal_targets.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/socketed_card.h"
#include "platform/number_format.h"

#include <algorithm>

namespace zd {

namespace {

bool isIgnitionTrigger(const std::string& trigger) {
    return trigger == "once_per_turn" || trigger == "main_phase" || trigger == "activated_ability";
}

// A card without a socket configuration counts as not continuous, so it offers no ignition even if
// one of its effects has a matching trigger.
bool isContinuous(const CardModel& card) { return card.socket_config && !card.socket_config->one_shot; }

std::string ignitionName(const CardModel& card, const CardEffect& effect) {
    // The effect's value is free-form JSON, so it is tested for being an object before the lookup;
    // a missing, non-text or empty name falls back to the card's.
    if (effect.value && effect.value->is_object()) {
        const auto name = effect.value->find("name");
        if (name != effect.value->end() && name->is_string() && !name->get<std::string>().empty()) {
            return name->get<std::string>();
        }
    }
    return card.name;
}

// The spell rule of the ignition's target kind, asked with a card whose first effect is the
// ignition.
std::vector<SocketIgnitions::UnitPtr> legalUnits(const GameState& state, Player side, const SocketIgnition& ignition) {
    // The spell rule reads a card, so a copy is made whose effect list holds just the ignition;
    // with the full list another effect's target kind could be the one judged.
    CardModel probe = *ignition.card;
    probe.effects = {ignition.effect};
    return LegalTargets(state, side).spellUnits(probe);
}

} // namespace

const CardEffect* SocketIgnitions::ignitionEffectOf(const CardModel& card) {
    const auto found = std::find_if(card.effects.begin(), card.effects.end(),
                                    [](const CardEffect& effect) { return isIgnitionTrigger(effect.trigger); });
    return found == card.effects.end() ? nullptr : &*found;
}

int64_t SocketIgnitions::ignitionCost(const CardModel& card, const CardEffect& effect) {
    // The first Flow cost found decides, even at 0: an effect paying 0 on a socket that names 2
    // costs 0. A negative amount counts as 0, so paying cannot raise the Flow.
    for (const EffectCost& cost : effect.effectiveCosts()) {
        if (cost.type == "pay_flow" || cost.type == "flow") {
            return std::max<int64_t>(0, cost.amount);
        }
    }
    if (card.socket_config && card.socket_config->ignition_cost) {
        return std::max<int64_t>(0, *card.socket_config->ignition_cost);
    }
    return 0;
}

std::optional<SocketIgnition> SocketIgnitions::inSlot(const GameState& state, Player side, int64_t slot) {
    const PlayerState* owner = state.playerStateOrNull(side);
    if (!owner || slot < 0 || slot >= PlayerState::socketSlotCount) {
        return std::nullopt;
    }
    const std::optional<SocketedCard>& socketed = owner->socketSlots[static_cast<std::size_t>(slot)];
    if (!socketed || !socketed->card || !socketed->isFaceUp || !isContinuous(*socketed->card)) {
        return std::nullopt;
    }
    const CardEffect* effect = ignitionEffectOf(*socketed->card);
    if (!effect) {
        return std::nullopt;
    }
    SocketIgnition ignition;
    ignition.slot = slot;
    ignition.card = socketed->card;
    ignition.effect = *effect;
    ignition.name = ignitionName(*socketed->card, *effect);
    ignition.cost = ignitionCost(*socketed->card, *effect);
    // The first reason that applies is the one given: a used socket whose owner is also short of
    // Flow says "Already used this turn". The ignition is returned even when refused, so a caller
    // must read refusal.
    if (state.isGameOver() || state.currentPlayer != side) {
        ignition.refusal = "Not your turn";
    } else if (state.phase != GamePhase::mainPhase && state.phase != GamePhase::battlePhase) {
        ignition.refusal = "Ignite in the Main or Battle Phase";
    } else if (socketed->hasUsedIgnitionThisTurn) {
        ignition.refusal = "Already used this turn";
    } else if (owner->currentFlow < ignition.cost) {
        ignition.refusal =
            "Not enough Flow (need " + formatNumber(ignition.cost) + ", have " + formatNumber(owner->currentFlow) + ")";
    } else if (ignition.effect.target && !ignition.effect.target->empty() &&
               legalUnits(state, side, ignition).empty()) {
        ignition.refusal = "No valid targets";
    }
    return ignition;
}

std::vector<SocketIgnition> SocketIgnitions::ofSide(const GameState& state, Player side) {
    std::vector<SocketIgnition> found;
    for (int64_t slot = 0; slot < PlayerState::socketSlotCount; ++slot) {
        if (std::optional<SocketIgnition> ignition = inSlot(state, side, slot)) {
            found.push_back(std::move(*ignition));
        }
    }
    return found;
}

std::vector<SocketIgnitions::UnitPtr> SocketIgnitions::targets(const GameState& state, Player side,
                                                               const SocketIgnition& ignition) {
    return legalUnits(state, side, ignition);
}

std::optional<std::string> SocketIgnitions::use(GameState& state, EffectResolver& resolver, Player side, int64_t slot,
                                                const UnitPtr& target) {
    // The slot is read afresh, so an ignition listed earlier that has since been used or can no
    // longer be paid is refused here.
    const std::optional<SocketIgnition> ignition = inSlot(state, side, slot);
    if (!ignition) {
        return "No ignition in that socket";
    }
    if (ignition->refusal) {
        return ignition->refusal;
    }
    const bool aimed = ignition->effect.target && !ignition->effect.target->empty();
    if (aimed) {
        const std::vector<UnitPtr> legal = legalUnits(state, side, *ignition);
        // Units are compared by pointer, so the target must be the very object on the board; an
        // aimed ignition without a target is refused.
        if (!target || std::find(legal.begin(), legal.end(), target) == legal.end()) {
            return std::string(kInvalidTarget);
        }
    }
    PlayerState& owner = *state.playerStateOrNull(side);
    SocketedCard& socketed = *owner.socketSlots[static_cast<std::size_t>(slot)];
    // Payment and mark come before the resolution, so the effect runs on a state where the cost is
    // already gone, and use reports success whatever result the resolver returns.
    owner.spendFlow(ignition->cost);
    socketed.hasUsedIgnitionThisTurn = true;

    auto effect = std::make_shared<ActivatableEffect>();
    effect->id = "ignition_" + socketed.instanceId;
    effect->name = ignition->name;
    effect->description = ignition->effect.description;
    effect->type = EffectType::ignition;
    effect->card = ignition->card;
    effect->owner = side;
    effect->trigger = ignition->effect.trigger;
    effect->target = ignition->effect.target;
    effect->action = ignition->effect.effect;
    effect->value = ignition->effect.value;
    ChainLink link;
    link.effect = effect;
    link.player = side;
    link.targetUnit = aimed ? target : nullptr;
    const EffectResolutionResult result = resolver.resolve(link, state);
    if (GameActionLog* log = state.structuredLog.data()) {
        log->logEffect(ignition->card->name + ": " + result.message, side == Player::player1, ignition->card);
    }
    return std::nullopt;
}

} // namespace zd
