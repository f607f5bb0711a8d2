/*
 * Turns socketed cards into chain effects when an event matches their trigger, and settles them
 * once their link has resolved. Collection walks both players' ready sockets, matches each trigger
 * to the event, checks the owner's Flow and wraps each socket that passes in a mandatory effect
 * carrying the event's context. Resolution finds the socket again through the instance id embedded
 * in the effect id, then charges Flow, flips the card, shows it and discards it if it is one-shot.
 * Flow is therefore tested in the first phase but changed only in the second.
 */
#include "game/chain/chain_controller.h"

#include "config/app_mode_config.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/flow_payment.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/socketed_card.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string_view>

namespace zd {
namespace {

std::string socketSideLabel(Player player) { return player == Player::player1 ? "P1" : "P2"; }
std::string flag(bool value) { return value ? "true" : "false"; }

// Safe for a text shorter than the prefix: substr clamps the count, so "when" tested against
// "when_" simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// These triggers share one rule in _socketMatchesTrigger: the damaged champion must belong to the
// socket's owner. They are not interchangeable, because the trigger must first equal the
// condition: a "when_king_takes_damage" card does not answer a "when_champion_takes_damage" event.
bool isChampionDamageTrigger(std::string_view trigger) {
    return trigger == "when_champion_takes_damage" || trigger == "when_champion_would_take_damage" ||
           trigger == "when_king_takes_damage";
}

// The cell of the first unit found under one of the keys, in key order.
std::optional<Position> firstUnitCell(const std::optional<ContextMap>& context,
                                      std::initializer_list<std::string_view> keys) {
    if (!context) {
        return std::nullopt;
    }
    for (std::string_view key : keys) {
        const auto* unit = contextGet<std::shared_ptr<UnitOnBoard>>(*context, key);
        // The lookup can yield null and so can the unit it points to; either way the next key is
        // tried. The position is read at the time of this call, not when the event was recorded.
        if (unit && *unit) {
            return (*unit)->position;
        }
    }
    return std::nullopt;
}

// The visual effect the card names for its trigger animation ("trigger": {"vfx_id": ...}).
std::optional<std::string> triggerAnimationVfxId(const CardModel& card) {
    if (!card.vfx_config || !card.vfx_config->is_object()) {
        return std::nullopt;
    }
    const auto trigger = card.vfx_config->find("trigger");
    if (trigger == card.vfx_config->end() || !trigger->is_object()) {
        return std::nullopt;
    }
    const auto id = trigger->find("vfx_id");
    // Converting a JSON value that is not a string would throw, so such an id counts as none and
    // the caller falls back to its karma default.
    if (id == trigger->end() || !id->is_string()) {
        return std::nullopt;
    }
    return id->get<std::string>();
}

} // namespace

void ChainController::_logSocket(const std::string& text) const { logTagged("SOCKET", text); }

// Goes through player1's sockets and then player2's, whoever's turn it is, so the result is not in
// turn order. Each effect gets its own copy of the context. Matching comes before the Flow check,
// so a socket is reported as skipped only if it would otherwise have fired. Without a game state
// the result is empty.
ChainController::Effects ChainController::_collectSocketTriggers(const ContextMap& context, Player eventPlayer,
                                                                 const std::string& condition,
                                                                 std::optional<Player> affectedPlayer) {
    Effects found;
    if (!gameState) {
        return found;
    }
    // Runs at every event of the match: its trace is built only when someone reads it. It names
    // face-down cards, so only debug builds print it.
    const bool trace = logListening() && AppModeConfig::tracesHiddenInformation();
    if (trace) {
        _logSocket("=== COLLECTING SOCKET TRIGGERS ===");
        _logSocket("  Condition: " + condition);
        _logSocket("  Event Player: " + socketSideLabel(eventPlayer));
        _logSocket("  Affected Player: " + (affectedPlayer ? socketSideLabel(*affectedPlayer) : std::string("N/A")));
        _logSocket("  Current Turn: " + formatNumber(gameState->turnNumber));
    }

    for (PlayerState* side : {&gameState->player1, &gameState->player2}) {
        const std::vector<SocketedCard*> ready = side->getReadyTriggers(gameState->turnNumber);
        if (trace) {
            _logSocket("  " + socketSideLabel(side->player) + ": " + formatNumber(side->occupiedSocketCount()) +
                       " sockets, " + std::to_string(ready.size()) +
                       " ready triggers, Flow: " + formatNumber(side->currentFlow));
        }
        // Lists the occupied slots, including those that are not ready, to show why a card was
        // passed over. With tracing off the condition fails at once and no text is built.
        for (size_t index = 0; trace && index < side->socketSlots.size(); ++index) {
            const std::optional<SocketedCard>& slot = side->socketSlots[index];
            if (!slot) {
                continue;
            }
            const CardModel& card = *slot->card;
            const std::string trigger = card.effects.empty() ? std::string("none") : card.effects.front().trigger;
            _logSocket("    Slot " + std::to_string(index) + ": " + card.name + " | trigger=" + trigger +
                       " | cost=" + formatNumber(card.cost) + " | enabled=" + flag(slot->isEnabled) + " | faceUp=" +
                       flag(slot->isFaceUp) + " | ready=" + flag(slot->canTriggerOnTurn(gameState->turnNumber)) +
                       " | socketedTurn=" + formatNumber(slot->socketedOnTurn));
        }
        for (const SocketedCard* socket : ready) {
            const CardModel& card = *socket->card;
            const bool matches = _socketMatchesTrigger(*socket, condition, side->player, eventPlayer, affectedPlayer);
            if (trace) {
                _logSocket("    Checking " + card.name + ": matches=" + flag(matches));
            }
            if (!matches) {
                continue;
            }
            // Each socket is measured against the owner's full current Flow; nothing is reserved
            // for sockets found earlier. With 3 Flow and two matching sockets quoted at 2 each,
            // both are collected; at resolution the first leaves 1 and the second takes that down
            // to 0.
            const FlowPayment payment = FlowPayment::quote(*gameState, card, side->player, CardCost::printed);
            if (!payment.affordableBy(*side)) {
                if (trace) {
                    _logSocket("    >>> TRIGGER SKIPPED: " + card.name + " - insufficient Flow (cost=" +
                               formatNumber(payment.amount()) + ", have=" + formatNumber(side->currentFlow) + ")");
                }
                _reportSkippedSocketTrigger(*socket, payment.amount(), side->currentFlow);
                continue;
            }
            // Flow is only checked here; the owner pays when the link resolves.
            if (ActivatableEffectPtr effect = _createSocketActivatableEffect(*socket, context)) {
                found.push_back(std::move(effect));
                if (trace) {
                    _logSocket("    >>> TRIGGER FOUND: " + card.name + " (" + condition +
                               ") - cost=" + formatNumber(payment.amount()) + ", affordable");
                }
            }
        }
    }
    if (trace) {
        _logSocket("  Total triggers found: " + std::to_string(found.size()));
        _logSocket(std::string(33, '='));
    }
    return found;
}

// Needs gameState to be set, which _collectSocketTriggers has already checked. The log and the
// hook are independent: either may be absent without silencing the other.
void ChainController::_reportSkippedSocketTrigger(const SocketedCard& socket, int64_t cost, int64_t flow) {
    // The match log writes it for the owner's eyes only; the card stays face down.
    if (GameActionLog* log = gameState->structuredLog.data()) {
        log->logSocketSkipped(socket.card->name, cost, flow, socket.owner == Player::player1, socket.card);
    }
    // Runs synchronously while _collectSocketTriggers is still walking its list of ready sockets,
    // and receives the socket by reference.
    if (onSocketTriggerSkipped) {
        onSocketTriggerSkipped(socket, cost, flow);
    }
}

// Tries the card's effects in order and stops at the first one accepted. An effect whose trigger
// equals the condition but whose side rule refuses does not end the search; a later effect may
// still match.
bool ChainController::_socketMatchesTrigger(const SocketedCard& socket, const std::string& condition,
                                            Player socketOwner, Player eventPlayer,
                                            std::optional<Player> affectedPlayer) const {
    // The reasons are spelled out only when someone reads them, and only in debug builds: they
    // tell what a face-down card waits for.
    const bool trace = logListening() && AppModeConfig::tracesHiddenInformation();
    // Returns the verdict unchanged. The reason is passed as a callable so that its text is put
    // together only when tracing.
    const auto decide = [this, trace](bool accepted, const auto& rule) {
        if (trace) {
            _logSocket(std::string(accepted ? "      ACCEPTED: " : "      REJECTED: ") + rule());
        }
        return accepted;
    };
    // False when the event names no affected player, so the rules built on it then refuse the
    // sockets of both sides.
    const bool ownerIsAffected = affectedPlayer && *affectedPlayer == socketOwner;
    const auto owner = [socketOwner] { return socketSideLabel(socketOwner); };
    const auto affected = [&affectedPlayer] { return affectedPlayer ? socketSideLabel(*affectedPlayer) : "none"; };
    for (const CardEffect& effect : socket.card->effects) {
        const std::string& trigger = effect.trigger;
        if (trigger != condition) {
            if (trace) {
                _logSocket("      Trigger mismatch: card has \"" + trigger + "\", looking for \"" + condition + "\"");
            }
            continue;
        }
        bool accepted = false;
        // Tested before the named triggers, so the whole "when_opponent_" family is judged only by
        // who caused the event; the affected player plays no part.
        if (startsWith(trigger, "when_opponent_")) {
            accepted = decide(socketOwner != eventPlayer, [&] {
                return "opponent trigger, socket owner " + owner() + ", event player " + socketSideLabel(eventPlayer);
            });
        } else if (trigger == "when_your_unit_dies") {
            accepted = decide(ownerIsAffected,
                              [&] { return "own unit died, socket owner " + owner() + ", unit owner " + affected(); });
        } else if (isChampionDamageTrigger(trigger)) {
            // The event player is not consulted: a champion hurt by its own side still sets off
            // its owner's sockets.
            accepted = decide(ownerIsAffected, [&] {
                return "champion damage, socket owner " + owner() + ", champion owner " + affected();
            });
        } else if (trigger == "when_ally_attacked") {
            // Both halves are needed. If player1 attacks a player2 unit, only player2's sockets
            // answer; if a player attacks their own unit, neither side's do.
            accepted = decide(ownerIsAffected && socketOwner != eventPlayer, [&] {
                return "ally attacked, socket owner " + owner() + ", defender owner " + affected() +
                       ", attacker owner " + socketSideLabel(eventPlayer);
            });
        } else {
            accepted = decide(true, [&] { return "trigger " + trigger + " answers every player"; });
        }
        if (accepted) {
            return true;
        }
    }
    if (trace) {
        _logSocket("      NO MATCH: No effects matched the trigger condition");
    }
    return false;
}

// Builds the link's payload from the socket and one of its card's effects. Collected sockets have
// matched an effect, so the null result for a card without effects does not arise for them.
ActivatableEffectPtr ChainController::_createSocketActivatableEffect(const SocketedCard& socket,
                                                                     std::optional<ContextMap> contextData) {
    const CardModel& card = *socket.card;
    if (card.effects.empty()) {
        return nullptr;
    }
    // The first "when_" effect acts, whichever effect matched the event.
    const CardEffect* chosen = &card.effects.front();
    // If no trigger has the prefix, the card's first effect stays chosen. With triggers
    // "when_ally_attacked" and then "when_king_takes_damage", the first supplies action, target
    // and value even when king damage set the socket off.
    for (const CardEffect& candidate : card.effects) {
        if (startsWith(candidate.trigger, "when_")) {
            chosen = &candidate;
            break;
        }
    }
    auto effect = std::make_shared<ActivatableEffect>();
    // _handleSocketTriggerResolution recognises socket links by this prefix and finds the slot by
    // the rest, so the two must change together.
    effect->id = "socket_" + socket.instanceId;
    effect->name = card.name;
    effect->description = chosen->description;
    effect->speed = SpellSpeed::speed2;
    effect->type = EffectType::triggerMandatory;
    effect->card = socket.card;
    effect->owner = socket.owner;
    effect->trigger = chosen->trigger;
    effect->target = chosen->target;
    effect->action = chosen->effect;
    effect->value = chosen->value;
    effect->overheal = false;
    effect->contextData = std::move(contextData);
    return effect;
}

// The order matters: payment and flip come first, the visual effect and pop-up read the socket
// while it is still in its slot, and removal comes last.
void ChainController::_handleSocketTriggerResolution(const ChainLink& link) {
    if (!gameState || !link.effect || !startsWith(link.effect->id, "socket_")) {
        return;
    }
    const ActivatableEffect& effect = *link.effect;
    PlayerState& owner = effect.owner == Player::player1 ? gameState->player1 : gameState->player2;
    // Skips the seven characters of "socket_": "socket_a1" gives "a1".
    const std::string instanceId = effect.id.substr(7);
    const std::optional<ContextMap>& context = link.contextData ? link.contextData : effect.contextData;

    // Points at the slot rather than the card inside it, because a one-shot has to empty the slot
    // itself.
    std::optional<SocketedCard>* slot = nullptr;
    for (auto& candidate : owner.socketSlots) {
        if (candidate && candidate->instanceId == instanceId) {
            slot = &candidate;
            break;
        }
    }
    // The socket may have left its slot since it was collected; then nothing is paid, shown or
    // discarded.
    if (!slot) {
        return;
    }
    SocketedCard& socket = **slot;
    // A shared copy, not a reference: resetting the slot destroys the socket, and the card must
    // still reach the discard pile afterwards.
    const CardModelPtr card = socket.card;
    // Paid even when the Flow has run short since the check: two sockets that answered one event
    // both pay, the second down to 0.
    const FlowPayment payment = FlowPayment::quote(*gameState, *card, owner.player, CardCost::printed);
    if (payment.amount() > 0) {
        payment.pay(owner);
        _logSocket("Socket trigger " + card->name + " paid " + formatNumber(payment.amount()) +
                   " Flow (remaining: " + formatNumber(owner.currentFlow) + ")");
    }
    socket.flipFaceUp();
    _logSocket("Socket trigger " + card->name + " flipped face-up");
    _playSocketTriggerVfx(socket, context);
    _fireSocketNotification(socket, link);
    // Other sockets stay in their slot, now face up. After the reset below, the socket reference
    // is no longer valid.
    if (socket.isOneShot()) {
        _logSocket("One-shot socket " + card->name + " removed and sent to scrap pile");
        slot->reset();
        owner.discardPile.push_back(card);
    }
}

void ChainController::_playSocketTriggerVfx(const SocketedCard& socket, const std::optional<ContextMap>& context) {
    if (!vfxController || !gameState) {
        return;
    }
    const CardModel& card = *socket.card;
    std::string effectId;
    // An effect named by the card wins over its karma; any karma other than white or black gets
    // the neutral one.
    if (std::optional<std::string> configured = triggerAnimationVfxId(card)) {
        effectId = *configured;
    } else if (card.karma == "white") {
        effectId = "socket_trigger_white";
    } else if (card.karma == "black") {
        effectId = "socket_trigger_black";
    } else {
        effectId = "socket_trigger_neutral";
    }
    // Fixed cells near the owner's edge of the default board when the event names no unit.
    const Position cell = firstUnitCell(context, {"defender", "deadUnit", "summonedUnit", "champion"})
                              .value_or(socket.owner == Player::player1 ? Position(12, 7) : Position(2, 7));
    vfxController->play(effectId, cell);
    _logSocket("Playing socket trigger VFX: " + effectId + " at " + cell.toString() + " for " + card.name);
}

// Expects link.effect to be set, as its caller has checked. A champion is not among the keys here,
// so when the context names no other unit the pop-up uses the fixed cell, (13, 7) for player1,
// while the visual effect plays on the champion's cell.
void ChainController::_fireSocketNotification(const SocketedCard& socket, const ChainLink& link) {
    if (!onSocketNotification) {
        return;
    }
    const std::optional<ContextMap>& context = link.contextData ? link.contextData : link.effect->contextData;
    const Position cell = firstUnitCell(context, {"defender", "deadUnit", "summonedUnit"})
                              .value_or(socket.owner == Player::player1 ? Position(13, 7) : Position(1, 7));
    const CardModelPtr& card = socket.card;
    std::optional<std::string> effectText;
    if (!card->effects.empty()) {
        effectText = card->effects.front().description;
    }
    _logSocket("Firing socket notification: " + card->name + " at " + cell.toString());
    onSocketNotification(card->name, card->karma, cell, effectText, card);
}

} // namespace zd
