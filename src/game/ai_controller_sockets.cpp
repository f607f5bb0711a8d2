// The computer's socket step: socket cards go from the hand into empty slots after a chance
// roll (likelier with a full hand, for a trigger that may soon fire and for a cautious
// personality), spare slots take other cards off an over-full hand, and every face-down trigger
// is then switched on or off by whether its trigger is wanted now. Socketing and switching go
// straight to the side's state: no card activation is involved.

#include "game/ai_controller.h"
#include "game/chain/continuous_socket_system.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/network/game_message.h"
#include "game/socketed_card.h"
#include "platform/async.h"
#include "platform/number_format.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zd {

namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

// A hand of this many cards must shed some; one of the two below it is near the limit.
constexpr std::size_t kOverHandLimit = 7;
constexpr std::size_t kNearHandLimit = 5;

Player otherSide(Player player) { return player == Player::player1 ? Player::player2 : Player::player1; }

// Both this and isContinuousCard need a socket_config. A card without one is neither kind, so it
// gains no kind bonus in the chance roll and goes face down.
bool isTriggerCard(const CardModel& card) { return card.socket_config && card.socket_config->one_shot; }

bool isContinuousCard(const CardModel& card) { return card.socket_config && !card.socket_config->one_shot; }

// Two spellings stand for the same condition and are matched exactly. A third spelling would fall
// through to the default value in the scoring methods.
bool isChampionDamageTrigger(const std::string& condition) {
    return condition == "when_champion_takes_damage" || condition == "when_king_takes_damage";
}

// A champion that still stands on the board.
UnitPtr championOf(const GameState& state, Player player) {
    const PlayerState* side = state.playerStateOrNull(player);
    if (!side || !side->championUnit || side->championUnit->currentHp <= 0) {
        return nullptr;
    }
    // The side's own pointer is not enough: the registry must hold the very same object under that
    // id. A champion missing from the registry, or replaced there, gives null, so callers test the
    // result before reading its position or hit points.
    const UnitPtr* registered = state.unitsById.get(side->championUnit->instanceId);
    return registered && *registered == side->championUnit ? side->championUnit : nullptr;
}

// An enemy that may strike: it can declare attacks and has some attack of its own.
bool canStrike(const UnitOnBoard& unit) { return unit.canDeclareAttacks() && unit.atk > 0; }

// The search compares pointers, not card contents, so it finds this one card object even beside
// others of the same name. The result is a zero-based index, or -1 when the card is not in the
// hand.
int64_t handSlotOf(const PlayerState& own, const CardModelPtr& card) {
    const auto found = std::find(own.hand.begin(), own.hand.end(), card);
    return found == own.hand.end() ? -1 : static_cast<int64_t>(found - own.hand.begin());
}

std::string flagText(bool value) { return value ? "true" : "false"; }

} // namespace

// Runs in a fixed order: sort the hand into lists, offer socket cards by chance, shed other cards
// if the hand began over the limit, then review the triggers. The coroutine keeps `own` by
// reference across its pauses, so that state must outlive the whole task.
QCoro::Task<void> AIController::_trySocketCards(PlayerState& own) {
    // Taken before the first pause, so that after each await the code can tell whether the
    // controller still exists.
    const LifeGuard guard = m_life.guard();
    try {
        if (own.emptySocketCount() == 0) {
            _log("No empty socket slots available");
            co_return;
        }
        // The loops below walk these copies rather than the hand itself, so a hand that changes
        // through socketing or during a pause cannot invalidate their iterators. Units go into
        // neither list and are never socketed here.
        std::vector<CardModelPtr> socketCards;
        std::vector<CardModelPtr> others;
        for (const CardModelPtr& card : own.hand) {
            if (!card) {
                continue;
            }
            if (card->isSocket()) {
                socketCards.push_back(card);
            } else if (!card->isUnit()) {
                others.push_back(card);
            }
        }
        _log([&] { return "Socket cards in hand: " + std::to_string(socketCards.size()); });
        _log([&] { return "Other socketable cards: " + std::to_string(others.size()); });
        _log([&] { return "Empty socket slots: " + std::to_string(own.emptySocketCount()); });
        _log([&] {
            return "Hand size: " + std::to_string(own.hand.size()) + "/" + std::to_string(PlayerState::handLimit);
        });
        // Both flags are fixed from the hand as it is now. Seven cards or more set overLimit, five
        // or six set nearLimit, four or fewer set neither. They do not change as cards leave, so
        // the chances stay the same for the whole first pass.
        const std::size_t handSize = own.hand.size();
        const bool overLimit = handSize >= kOverHandLimit;
        const bool nearLimit = !overLimit && handSize >= kNearHandLimit;
        if (socketCards.empty() && others.empty()) {
            _log("No cards available to socket");
            co_return;
        }

        // Order matters because the slots can run out before the cards do. Basic mode offers the
        // most valuable cards first, and equal values keep their hand order thanks to the stable
        // sort. Other modes keep the hand order throughout.
        if (config.mode == AIMode::basic && !socketCards.empty()) {
            std::vector<std::pair<CardModelPtr, double>> valued;
            for (const CardModelPtr& card : socketCards) {
                valued.emplace_back(card, _evaluateSocketCardValue(*card));
            }
            std::stable_sort(valued.begin(), valued.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
            _log("Sorted socket cards by AI value:");
            socketCards.clear();
            for (const auto& [card, value] : valued) {
                _log([&] { return "  " + card->name + ": " + formatFixed(value, 1); });
                socketCards.push_back(card);
            }
        }

        // Puts the card into the first empty slot; the slot it took, or nothing on a refusal.
        const auto socketInto = [this, &own](const CardModelPtr& card, bool faceUp) -> std::optional<int64_t> {
            const int64_t slot = own.firstEmptySlotIndex();
            // A negative index means no slot is free and must be caught before socketCard is
            // called. The turn number goes along because _shouldEnableTrigger later compares a
            // socket's turn with the current one.
            if (slot < 0 || !own.socketCard(card, slot, gameManager.gameState->turnNumber, faceUp)) {
                return std::nullopt;
            }
            return slot;
        };
        // What follows a socketed card: the player's log, the peer, a face-up card's activation.
        const auto announce = [this](const CardModelPtr& card, int64_t handIndex, int64_t slot, bool faceUp) {
            if (GameActionLog* log = gameManager.gameState->structuredLog.data()) {
                log->logSocket(card->name, faceUp, aiPlayer == Player::player1, card);
            }
            if (onAction) {
                onAction(GameActionMessage::socket(card->id, handIndex, slot, faceUp));
            }
            if (!faceUp) {
                return;
            }
            // With a screen callback set, the activation is left to it and the modifiers are not
            // applied here.
            if (onPlayFaceUpSocket) {
                // Not awaited: the step goes on while the screen plays the activation.
                detach(onPlayFaceUpSocket(card, aiPlayer), "AIController face-up socket");
            } else if (gameManager.continuousSocketSystem) {
                // Without a screen callback the passive modifiers are applied at once, so a
                // face-up card takes effect within this step.
                gameManager.continuousSocketSystem->applyPassiveModifiers();
            }
        };

        const double aggression = personality().strategy.aggressionLevel;
        for (const CardModelPtr& card : socketCards) {
            if (own.emptySocketCount() == 0) {
                break;
            }
            _log([&] {
                return "Considering socketing " + card->name + " (zerith_socket, cost: " + std::to_string(card->cost) +
                       ")...";
            });
            // The chance is a sum of parts. With four cards in hand, a trigger on enemy attacks,
            // two enemies able to strike and an aggression of 0.5, it is 0.3 + 0.3 + 0.2 = 0.8.
            // The same case at aggression 0.3 gains another 0.2 and reaches 1.0.
            double chance = 0.3;
            if (overLimit) {
                _log("  -> Over hand limit, must socket");
                // Starting from 1.0, a trigger or continuous card stays above 1 even after the
                // aggressive personality's 0.1 is taken off: the least is 1.0 + 0.2 - 0.1 = 1.1.
                chance = 1.0;
            } else if (nearLimit) {
                _log("  -> Near hand limit, increased socket chance");
                chance = 0.7;
            }
            const bool continuous = isContinuousCard(*card);
            if (isTriggerCard(*card)) {
                _log("  -> Trigger socket, increased chance");
                chance += 0.3;
                // A trigger card with no "when_" effect keeps the flat 0.3 and gets no relevance
                // bonus.
                if (const auto condition = _getCardTriggerCondition(*card)) {
                    const double relevance = _evaluateTriggerRelevance(*condition);
                    _log([&] {
                        return "  -> Trigger type \"" + *condition + "\" bonus: +" +
                               std::to_string(static_cast<int64_t>(relevance * 100)) + "%";
                    });
                    chance += relevance;
                }
            } else if (continuous) {
                _log("  -> Continuous socket, moderate increase");
                chance += 0.2;
            }
            // Levels from 0.4 to 0.7, both ends included, leave the chance as it is.
            if (aggression < 0.4) {
                chance += 0.2;
            } else if (aggression > 0.7) {
                chance -= 0.1;
            }
            // The sum is not clamped, and only a roll strictly above it refuses the card, so a
            // roll equal to the chance still sockets. One number is drawn for each card
            // considered, even when the outcome is already certain.
            const double roll = random.nextDouble();
            if (roll > chance) {
                _log([&] {
                    return "  -> Decided not to socket (" + formatNumber(roll) + " > " + formatNumber(chance) + ")";
                });
                continue;
            }
            co_await _delay(config.stepDelayMs / 2);
            // The controller may have been destroyed during the pause. Nothing of it, not even the
            // log, may be touched before this check passes.
            if (!_alive(guard, this)) {
                co_return;
            }
            // Read before socketing, because the message to the peer must name the place the card
            // held in the hand beforehand.
            const int64_t handIndex = handSlotOf(own, card);
            const std::optional<int64_t> slot = socketInto(card, continuous);
            if (!slot) {
                _log("  -> Socket failed");
                continue;
            }
            _log([&] {
                return "  -> SOCKETED " + card->name + " in slot " + std::to_string(*slot) +
                       (continuous ? " (face-up/ACTIVATE)" : "");
            });
            announce(card, handIndex, *slot, continuous);
        }

        // Depends on the hand size at the start of the step, not the present one. The loop's own
        // test ends the pass at once if the first pass already shed enough.
        if (overLimit && own.emptySocketCount() > 0) {
            _log("Still over hand limit, socketing non-zerith cards...");
            const int64_t flow = own.currentFlow;
            const GameState& state = *gameManager.gameState;
            // Pairs each card with whether its effective cost exceeds the current flow. With a
            // flow of 3 and costs 5, 2, 4, 1 that nothing modifies, the sorted order is 4, 5, 1,
            // 2. The grouping uses the effective cost, the order within a group the printed one.
            std::vector<std::pair<CardModelPtr, bool>> shed;
            for (const CardModelPtr& card : others) {
                shed.emplace_back(card, state.getEffectiveCost(*card, aiPlayer) > flow);
            }
            // What cannot be paid now goes first, the cheapest first within each group.
            std::stable_sort(shed.begin(), shed.end(), [](const auto& a, const auto& b) {
                if (a.second != b.second) {
                    return a.second;
                }
                return a.first->cost < b.first->cost;
            });
            for (const auto& [card, unaffordable] : shed) {
                // Reads the live hand, unlike overLimit, so shedding stops as soon as six cards
                // are left.
                if (own.emptySocketCount() == 0 || own.hand.size() < kOverHandLimit) {
                    break;
                }
                _log([&] { return "Socketing " + card->name + " for hand management..."; });
                co_await _delay(config.stepDelayMs / 3);
                if (!_alive(guard, this)) {
                    co_return;
                }
                const int64_t handIndex = handSlotOf(own, card);
                const bool faceUp = isContinuousCard(*card);
                const std::optional<int64_t> slot = socketInto(card, faceUp);
                if (!slot) {
                    continue;
                }
                _log([&] {
                    return "  -> SOCKETED " + card->name + " in slot " + std::to_string(*slot) + " (hand management)" +
                           (faceUp ? " (face-up/ACTIVATE)" : "");
                });
                announce(card, handIndex, *slot, faceUp);
            }
        }

        // Comes after both passes so that the cards just socketed are reviewed too.
        co_await _manageSocketTriggers(own);
        if (!_alive(guard, this)) {
            co_return;
        }
        _log([&] {
            return "Socket phase complete. Sockets occupied: " + std::to_string(own.occupiedSocketCount()) + "/" +
                   std::to_string(PlayerState::socketSlotCount);
        });
    } catch (const std::exception& error) {
        // The exception ends here and the awaiting caller sees a normal finish; cards already
        // socketed stay where they are. The log belongs to the controller, so it is used only
        // while that is alive.
        if (guard.isAlive()) {
            _logError("Exception during socket phase", error);
        }
    }
}

// The result only ranks socket cards against each other in basic mode and has no part in the
// chance roll. A card with no socket_config gets 5.0, below the lowest continuous value (7.0) and
// the lowest trigger value (8.0).
double AIController::_evaluateSocketCardValue(const CardModel& card) const {
    if (!card.socket_config) {
        return 5.0;
    }
    const GameState& state = *gameManager.gameState;
    if (card.socket_config->one_shot) {
        const std::optional<std::string> condition = _getCardTriggerCondition(card);
        if (!condition) {
            return 8.0;
        }
        if (*condition == "when_opponent_attacks") {
            return 12.0;
        }
        if (*condition == "when_opponent_summons") {
            return state.turnNumber <= 5 ? 11.0 : 9.5;
        }
        if (*condition == "when_opponent_plays_spell") {
            return 10.5;
        }
        if (isChampionDamageTrigger(*condition)) {
            const UnitPtr champion = championOf(state, aiPlayer);
            if (!champion) {
                return 8.0;
            }
            const int64_t printed = champion->card && champion->card->stats ? champion->card->stats->hp : 30;
            // The printed hit points set the scale, with 30 used when the card has no stats. At 30
            // printed, the line lies at 18: a champion at 17 makes the trigger worth 12.0, one at
            // 18 only 9.5.
            return static_cast<double>(champion->currentHp) < 0.6 * static_cast<double>(printed) ? 12.0 : 9.5;
        }
        if (*condition == "when_your_unit_dies") {
            const double units = static_cast<double>(state.getPlayerUnits(aiPlayer).size());
            // Grows by half a point per own unit and stops at five units: three units give 9.5,
            // five or more give 10.5.
            return 8.0 + std::min(0.5 * units, 2.5);
        }
        return 8.0;
    }
    // Continuous cards add up their useful effects without a cap. One passive flow gain and one
    // passive stat change give 7.0 + 2.5 + 1.5 = 11.0.
    double value = 7.0;
    for (const CardEffect& effect : card.effects) {
        if (effect.trigger != "passive" && effect.trigger != "start_of_turn") {
            continue;
        }
        if (effect.effect == "gain_flow") {
            value += 2.5;
        } else if (effect.effect == "modify_stat" || effect.effect == "grant_ability") {
            value += 1.5;
        }
    }
    return value;
}

// The first effect whose trigger starts with "when_" decides and later ones are ignored, so the
// order of a card's effects matters. Nothing is returned when none matches.
std::optional<std::string> AIController::_getCardTriggerCondition(const CardModel& card) {
    for (const CardEffect& effect : card.effects) {
        if (effect.trigger.starts_with("when_")) {
            return effect.trigger;
        }
    }
    return std::nullopt;
}

// Gives a bonus from 0 to 0.3 that is added straight to the socket chance. Enemies come from
// getPlayerUnits, so they count whether or not the computer can see them.
double AIController::_evaluateTriggerRelevance(const std::string& condition) const {
    const GameState& state = *gameManager.gameState;
    const std::vector<UnitPtr> enemies = state.getPlayerUnits(otherSide(aiPlayer));
    if (condition == "when_opponent_attacks") {
        const auto strikers =
            std::count_if(enemies.begin(), enemies.end(), [](const UnitPtr& unit) { return canStrike(*unit); });
        // Each able striker adds 0.1, and more than three add nothing further.
        return std::min(0.1 * static_cast<double>(strikers), 0.3);
    }
    if (condition == "when_opponent_summons") {
        if (state.turnNumber <= 3) {
            return 0.25;
        }
        return state.turnNumber <= 6 ? 0.15 : 0.1;
    }
    if (condition == "when_opponent_plays_spell") {
        return 0.2;
    }
    if (isChampionDamageTrigger(condition)) {
        const UnitPtr champion = championOf(state, aiPlayer);
        if (!champion) {
            return 0.0;
        }
        // Counts enemies within three cells whatever their attack, a wider net than the one
        // _shouldEnableTrigger uses for the same condition.
        const auto near = std::count_if(enemies.begin(), enemies.end(), [&champion](const UnitPtr& unit) {
            return unit->position.distanceTo(champion->position) <= 3;
        });
        return std::min(0.1 * static_cast<double>(near), 0.3);
    }
    return 0.1;
}

// Sets each trigger's switch for the present board. In a networked game it leaves them alone: a
// change made here alters local state only, and this method sends no message about it.
QCoro::Task<void> AIController::_manageSocketTriggers(PlayerState& own) {
    if (networked) {
        co_return;
    }
    std::vector<SocketedCard*> triggers = own.getSocketedCards();
    // These are plain pointers into the side's sockets and own nothing. The loop has no pause and
    // adds or removes no socket, which keeps them valid.
    std::erase_if(triggers, [](const SocketedCard* socketed) { return !socketed->isTrigger(); });
    if (triggers.empty()) {
        co_return;
    }
    _log([&] { return "Managing " + std::to_string(triggers.size()) + " socket triggers..."; });
    for (SocketedCard* socketed : triggers) {
        const std::optional<std::string> condition = _getCardTriggerCondition(*socketed->card);
        // Without a condition there is nothing to judge by, so the switch stays as it was.
        if (!condition) {
            continue;
        }
        const bool wanted = _shouldEnableTrigger(*socketed, *condition);
        const std::string& name = socketed->card->name;
        // toggleEnabled only flips the switch, so it may be called just when the wanted state
        // differs. Calling it regardless would turn off a trigger that should stay on.
        if (wanted == socketed->isEnabled) {
            _log([&] { return "  " + name + ": keeping " + (wanted ? "enabled" : "disabled"); });
            continue;
        }
        _log([&] {
            return "  " + name + ": " + (socketed->isEnabled ? "disabling" : "enabling") + " (was " +
                   flagText(socketed->isEnabled) + ")";
        });
        socketed->toggleEnabled();
    }
    co_return;
}

// The turn test comes before any condition, so a trigger socketed in this very step is switched
// off at its end, whatever the board looks like. Conditions that are not listed count as wanted.
bool AIController::_shouldEnableTrigger(const SocketedCard& socketed, const std::string& condition) const {
    const GameState& state = *gameManager.gameState;
    // Just socketed: it waits for the next main phase.
    if (socketed.socketedOnTurn == state.turnNumber) {
        return false;
    }
    const std::vector<UnitPtr> enemies = state.getPlayerUnits(otherSide(aiPlayer));
    if (condition == "when_opponent_attacks") {
        return std::any_of(enemies.begin(), enemies.end(), [](const UnitPtr& unit) { return canStrike(*unit); });
    }
    if (condition == "when_opponent_summons" || condition == "when_opponent_plays_spell") {
        return true;
    }
    if (isChampionDamageTrigger(condition)) {
        const UnitPtr champion = championOf(state, aiPlayer);
        if (!champion) {
            return false;
        }
        // Asks for an enemy with at least 1 attack within two cells of the champion. Without a
        // standing champion the trigger is off.
        return std::any_of(enemies.begin(), enemies.end(), [&champion](const UnitPtr& unit) {
            return unit->atk >= 1 && unit->position.distanceTo(champion->position) <= 2;
        });
    }
    if (condition == "when_your_unit_dies") {
        const std::vector<UnitPtr> own = state.getPlayerUnits(aiPlayer);
        // The champion and the castle do not count, so the trigger stays off while they are the
        // side's only units.
        return std::any_of(own.begin(), own.end(), [](const UnitPtr& unit) {
            return unit->category != UnitCategory::champion && !unit->isCastle();
        });
    }
    return true;
}

} // namespace zd
