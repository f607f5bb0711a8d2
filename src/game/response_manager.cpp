/*
 * Opens response windows at phase boundaries and carries out the effects chained in them. Opening
 * a window gathers each side's effects that may answer at that point, drops those without a target
 * on the board, and hands both lists to the chain manager if anything is left. From there control
 * comes back through the chain manager's callbacks: window events are forwarded to the owner's
 * hooks, and a resolving link is dispatched on its effect's action string to an executor that
 * changes the game state. The game state has to be set first, because without it no window opens
 * and links do nothing. Auto-passing then moves priority past sides that are not asked or have
 * nothing offered.
 */
#include "game/response_manager.h"

#include "game/chain/effect_parser.h"
#include "game/chain/effect_resolver.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/effect_values.h"
#include "game/game_state.h"
#include "platform/async.h"
#include "platform/log.h"
#include "utils/text.h"

#include <nlohmann/json.hpp>

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace zd {
namespace {

// Indexed by the numeric value of PhaseResponsePoint, so the order here must follow the
// enumerators. The text also reaches the window's data and the log.
constexpr std::array<std::string_view, 7> kPointNames = {"drawPhaseEnd",   "standbyPhaseStart", "standbyPhaseEnd",
                                                         "mainPhaseStart", "mainPhaseEnd",      "endPhaseStart",
                                                         "endPhaseEnd"};

void print(const std::string& text) { logTagged("ResponseManager", text); }

// A plain substring test: a trigger matches wherever the word stands in it, so "quick" is also
// found inside "quick_effect".
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string playerEnumText(Player player) { return "Player." + std::string(toString(player)); }

// The readable type name of an exception ("std::runtime_error").
std::string exceptionTypeName(const std::exception& error) {
    // The reference is polymorphic, so typeid gives the type that was really thrown, not
    // std::exception.
    const char* mangled = typeid(error).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter; on failure
    // the pointer is null and the mangled name is returned instead.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(mangled);
}

} // namespace

std::string toString(PhaseResponsePoint point) {
    const auto index = static_cast<std::size_t>(point);
    // A value past the table gives "PhaseResponsePoint.unknown" instead of reading outside the
    // array.
    return "PhaseResponsePoint." + std::string(index < kPointNames.size() ? kPointNames[index] : "unknown");
}

// Chooses between the two window triggers, so any point not listed here, such as drawPhaseEnd,
// opens its window as a phase end.
bool isPhaseStartPoint(PhaseResponsePoint point) {
    return point == PhaseResponsePoint::standbyPhaseStart || point == PhaseResponsePoint::mainPhaseStart ||
           point == PhaseResponsePoint::endPhaseStart;
}

// The lambdas look up onWindowOpened and onWindowClosed when they are called, so the owner may set
// or replace those hooks after construction. They hold a raw this, so the chain manager must not
// call them once this object is gone or has been moved elsewhere.
ResponseManager::ResponseManager() {
    chainManager.onWindowOpened = [this](const ResponseWindowPtr& window) {
        if (onWindowOpened) {
            onWindowOpened(window);
        }
    };
    chainManager.onWindowClosed = [this] {
        if (onWindowClosed) {
            onWindowClosed();
        }
    };
    chainManager.onLinkResolve = [this](ChainLink& link) { _resolveChainLink(link); };
}

void ResponseManager::_report(const std::string& line) const {
    if (onLog) {
        onLog(line);
    }
}

// --- Windows ---

QCoro::Task<void> ResponseManager::openPhaseResponseWindow(PhaseResponsePoint point) {
    if (!gameState) {
        co_return;
    }
    // Every phase of every turn passes here: its trace is built only when someone reads it.
    const bool trace = logListening();
    if (trace) {
        print("openPhaseResponseWindow: " + toString(point));
    }
    // Taken once, so collecting, filtering and opening all agree on whose turn it is.
    const Player turnPlayer = gameState->currentPlayer;
    if (trace) {
        print("Collecting effects for turn player: " + playerEnumText(turnPlayer));
    }
    // Each side is collected under its own error handling: if one side fails it counts as having
    // no effects, and the other can still be offered a window.
    const Effects turnEffects = _collectSide(turnPlayer, point, "turn player");
    const Player otherPlayer = chainOpponent(turnPlayer);
    if (trace) {
        print("Turn player effects: " + std::to_string(turnEffects.size()));
    }
    const Effects otherEffects = _collectSide(otherPlayer, point, "non-turn player");
    if (trace) {
        print("Non-turn player effects: " + std::to_string(otherEffects.size()));
    }

    if (turnEffects.empty() && otherEffects.empty()) {
        print("No effects, skipping response window");
        co_return;
    }
    // The target check comes after collection, so a side whose effects all lack a target ends up
    // like a side that had none.
    const Effects validTurn = _filterActivatableEffects(turnEffects, turnPlayer);
    const Effects validOther = _filterActivatableEffects(otherEffects, otherPlayer);
    if (trace) {
        print("Valid turn player effects: " + std::to_string(validTurn.size()) + "/" +
              std::to_string(turnEffects.size()));
        print("Valid non-turn player effects: " + std::to_string(validOther.size()) + "/" +
              std::to_string(otherEffects.size()));
    }
    if (validTurn.empty() && validOther.empty()) {
        print("No valid activatable effects, auto-passing response window");
        co_return;
    }
    if (trace) {
        print("Opening response window with " + std::to_string(validTurn.size() + validOther.size()) +
              " total valid effects");
    }
    ContextMap data;
    data.set("phase", toString(point));
    const ResponseTrigger trigger = isPhaseStartPoint(point) ? ResponseTrigger::phaseStart : ResponseTrigger::phaseEnd;
    // The other side's list goes first and the turn player's last. Both have the same type, so
    // swapping them would compile and offer each side the wrong effects.
    chainManager.openResponseWindow(validOther, trigger, data, turnPlayer, validTurn);
}

void ResponseManager::passPriority() {
    const ResponseWindowPtr window = chainManager.currentWindow;
    if (!window) {
        return;
    }
    // Reported before the pass, while the window still names the player who is passing.
    _report(_getPlayerName(window->priorityPlayer) + " passes priority");
    chainManager.passPriority();
}

void ResponseManager::reset() {
    chainManager.closeResponseWindow();
    chainManager.clearTurnHistory();
}

// Passes for whoever holds priority until there is no window or a side has a real choice. A side
// for which isPlayerAI is true is passed even when it has effects; any other side is passed only
// when its list is empty. With no isPlayerAI function, both sides count as local. For example, if
// the turn player holds priority with no effects and the local opponent has one, the first round
// passes and the second returns, leaving the window open.
void ResponseManager::autoPassResponseWindowIfNeeded(const std::function<bool(Player)>& isPlayerAI) {
    // Each pass moves priority on; both sides passing in a row closes a window without a chain,
    // so this ends after at most two passes unless a side keeps an offered effect.
    while (ResponseWindowPtr window = chainManager.currentWindow) {
        // Read afresh each round, since the previous pass may have moved priority or closed the
        // window.
        const Player priority = window->priorityPlayer;
        const bool nonLocal = isPlayerAI && isPlayerAI(priority);
        const Effects& offered = priority == window->turnPlayer ? window->turnPlayerEffects : window->opponentEffects;
        if (!nonLocal && !offered.empty()) {
            return;
        }
        logTagged("TurnManager", "Auto-passing for " + std::string(toString(priority)) + " (" +
                                     (nonLocal ? "AI player" : "no available effects") + ")");
        passPriority();
    }
}

void ResponseManager::scheduleAutoPass(std::function<bool(Player)> isPlayerAI) {
    // The task may run after this manager is destroyed. The weak pointer shows whether _alive
    // still exists, and this is touched only after that check.
    std::weak_ptr<int> alive = _alive;
    microtask([this, alive, isPlayerAI = std::move(isPlayerAI)] {
        if (!alive.expired()) {
            autoPassResponseWindowIfNeeded(isPlayerAI);
        }
    });
}

// --- Collection ---

ResponseManager::Effects ResponseManager::_collectSide(Player player, PhaseResponsePoint point,
                                                       const std::string& errorLabel) {
    // A C++ exception carries no trace of the frames it left, so the stack line names the call
    // path it was caught on and the kind of exception: enough to find the failing collection.
    const auto path = [&] {
        // A lambda, so the path text is built only when a collection has failed.
        return "openPhaseResponseWindow(" + toString(point) + ") > _collectPhaseEffects(" + playerEnumText(player) +
               ", " + toString(point) + ")";
    };
    try {
        return _collectPhaseEffects(player, point);
    } catch (const std::exception& error) {
        print("ERROR collecting " + errorLabel + " effects: " + error.what());
        print("Stack: " + path() + " threw " + exceptionTypeName(error));
    } catch (...) {
        print("ERROR collecting " + errorLabel + " effects: unknown error");
        print("Stack: " + path() + " threw an exception of unknown type");
    }
    // Reached only after a caught exception; an empty list lets the phase go on.
    return {};
}

// Gathers the effects of the units on the board first, then the quick spells in the hand. Only
// unit effects go through _canActivateAtPhase; hand spells are selected by their quick trigger and
// getFastEffects, so the response point plays no part in choosing them.
ResponseManager::Effects ResponseManager::_collectPhaseEffects(Player player, PhaseResponsePoint point) {
    Effects collected;
    if (!gameState) {
        return collected;
    }
    // Most effects of the units cannot answer at this point: they are left out before they are
    // stamped with their unit, as a window opens at every phase.
    // One filter for every unit: a lambda handed to the std::function parameter would be
    // wrapped (and its captures allocated) once per unit.
    const std::function<bool(const ActivatableEffect&)> answers =
        [this, point, player](const ActivatableEffect& effect) { return _canActivateAtPhase(effect, point, player); };
    gameState->forEachPlayerUnit(player, [&](const UnitOnBoardPtr& unit) {
        for (ActivatableEffectPtr& effect : EffectParser::getUnitEffectsWhere(unit, answers)) {
            collected.push_back(std::move(effect));
        }
    });
    const PlayerState* side = gameState->playerStateOrNull(player);
    if (!side) {
        return collected;
    }
    for (const CardModelPtr& card : side->hand) {
        if (!card || card->type != "spell") {
            continue;
        }
        // The raw card data is checked first, so activatable effects are built only for spells
        // with at least one quick trigger. One such trigger lets the whole card through, and
        // getFastEffects then decides which of its effects are collected.
        const bool quick = std::any_of(card->effects.begin(), card->effects.end(),
                                       [](const CardEffect& effect) { return contains(effect.trigger, "quick"); });
        if (quick) {
            const Effects fast = EffectParser::getFastEffects(EffectParser::getCardEffects(card, player));
            collected.insert(collected.end(), fast.begin(), fast.end());
        }
    }
    return collected;
}

// The order of the tests matters. Speed comes first, so a fast effect is accepted at any point and
// for either side, even when its trigger is "activated_ability". That trigger is then refused for
// slower effects before their type is looked at. What remains depends on type: ignition needs the
// turn player and a main phase point, triggered effects need a matching phase word, and anything
// else is refused.
bool ResponseManager::_canActivateAtPhase(const ActivatableEffect& effect, PhaseResponsePoint point,
                                          Player player) const {
    if (isFast(effect.speed)) {
        return true;
    }
    if (effect.trigger == "activated_ability") {
        return false;
    }
    if (effect.type == EffectType::ignition) {
        const bool mainPoint = point == PhaseResponsePoint::mainPhaseStart || point == PhaseResponsePoint::mainPhaseEnd;
        return gameState && player == gameState->currentPlayer && mainPoint;
    }
    if (effect.type == EffectType::triggerMandatory || effect.type == EffectType::triggerOptional) {
        const std::string_view trigger = effect.trigger;
        // The first word found decides: a trigger containing both "standby" and "draw" answers at
        // the standby points and not at drawPhaseEnd.
        if (contains(trigger, "standby")) {
            return point == PhaseResponsePoint::standbyPhaseStart || point == PhaseResponsePoint::standbyPhaseEnd;
        }
        if (contains(trigger, "draw")) {
            return point == PhaseResponsePoint::drawPhaseEnd;
        }
        if (contains(trigger, "end_phase")) {
            return point == PhaseResponsePoint::endPhaseStart || point == PhaseResponsePoint::endPhaseEnd;
        }
    }
    return false;
}

// Keeps the order of the input. An effect that names no target is kept without asking
// _hasValidTargets; the entries themselves must not be null.
ResponseManager::Effects ResponseManager::_filterActivatableEffects(const Effects& effects, Player player) const {
    Effects kept;
    for (const ActivatableEffectPtr& effect : effects) {
        if (!effect->target || effect->target->empty() || _hasValidTargets(*effect, player)) {
            kept.push_back(effect);
        } else {
            print("Filtering out " + effect->name + " - no valid targets");
        }
    }
    return kept;
}

// Asks only whether a unit of the right side exists, not whether the effect could reach it. The
// target word is compared in lower case, and sides are relative to player: a bare "unit" means an
// enemy unit.
bool ResponseManager::_hasValidTargets(const ActivatableEffect& effect, Player player) const {
    if (!gameState) {
        return false;
    }
    if (!effect.target || effect.target->empty()) {
        return true;
    }
    const std::string target = lowerCase(*effect.target);
    auto hasUnits = [this](Player side) {
        return gameState->anyPlayerUnit(side, [](const UnitOnBoard&) { return true; });
    };
    if (target == "unit" || target == "enemy_unit") {
        return hasUnits(chainOpponent(player));
    }
    if (target == "ally_unit" || target == "friendly_unit") {
        return hasUnits(player);
    }
    if (target == "any_unit") {
        return hasUnits(Player::player1) || hasUnits(Player::player2);
    }
    // Target kinds not listed above count as valid, so their effects stay on offer.
    return true;
}

std::string ResponseManager::_getPlayerName(Player player) const {
    if (!gameState) {
        return std::string(toString(player));
    }
    return player == Player::player1 ? gameState->player1.name : gameState->player2.name;
}

// --- Link execution ---

void ResponseManager::_resolveChainLink(ChainLink& link) {
    // The executors below dereference gameState without testing it and rely on this check.
    if (!gameState || !link.effect) {
        return;
    }
    _executeEffect(*link.effect, link);
    // The executor's result is not looked at, so the line is reported even when the target was
    // gone and nothing changed.
    _report("Chain Link " + std::to_string(link.linkNumber) + ": " + link.effect->name + " resolves");
}

// Matches the action exactly, case included. An empty result means that nothing was applied: the
// action is unknown, or its executor found no target or no link to negate.
std::optional<ContextMap> ResponseManager::_executeEffect(const ActivatableEffect& effect, ChainLink& link) {
    const std::string& action = effect.action;
    if (action == "deal_damage") {
        return _executeDealDamage(effect, link);
    }
    if (action == "heal" || action == "heal_adjacent") {
        return _executeHeal(effect, link);
    }
    if (action == "negate_attack") {
        return _executeNegateAttack(effect, link);
    }
    if (action == "destroy") {
        return _executeDestroy(effect, link);
    }
    if (action == "draw") {
        return _executeDraw(effect, link);
    }
    if (action == "buff_stats") {
        return _executeBuffStats(effect, link);
    }
    _report("Effect " + action + " not implemented");
    return std::nullopt;
}

// Looks the target up against the game state as it is when the link resolves, since earlier links
// may have changed the board. The result can be null, which callers must test.
std::shared_ptr<UnitOnBoard> ResponseManager::_currentTarget(const ChainLink& link) const {
    return EffectResolver::getCurrentUnit(link.targetUnit, *gameState);
}

std::optional<ContextMap> ResponseManager::_executeDealDamage(const ActivatableEffect& effect, ChainLink& link) {
    const auto target = _currentTarget(link);
    if (!target) {
        return std::nullopt;
    }
    // A missing or unusable value counts as 0 damage.
    const int64_t amount = truncatedInt(effect.value).value_or(0);
    target->takeDamage(amount);
    // Damage outside combat removes a unit at once, without death events.
    if (target->currentHp <= 0) {
        gameState->removeUnit(target);
    }
    // The local pointer keeps the unit alive, so its card name can still be read after removal.
    return ContextMap{{"damage", amount}, {"target", target->card->name}};
}

// With "heal_adjacent" and a source unit, heals the source's neighbours and ignores the link's
// target. Without a source unit, that action falls through to healing the single target, as "heal"
// does.
std::optional<ContextMap> ResponseManager::_executeHeal(const ActivatableEffect& effect, ChainLink& link) {
    const int64_t amount = truncatedInt(effect.value).value_or(0);
    if (effect.action == "heal_adjacent" && effect.sourceUnit) {
        const auto& source = effect.sourceUnit;
        int64_t healed = 0;
        // A source without an owner has no allies to look through, so the result reports 0 healed.
        if (source->owner) {
            for (const auto& unit : gameState->getPlayerUnits(*source->owner)) {
                // Diagonals count, and anchor positions are compared: from a source at row 2,
                // column 2, a unit at (3, 3) is adjacent and one at (2, 4) is not.
                const bool adjacent = std::abs(unit->position.row - source->position.row) <= 1 &&
                                      std::abs(unit->position.col - source->position.col) <= 1;
                if (unit->instanceId == source->instanceId || !adjacent) {
                    continue;
                }
                // With 4 hit points, a maximum of 5 and an amount of 3, the sum 7 is cut to 5. The
                // inner max keeps the upper bound from falling below 0, since std::clamp is
                // undefined when its bounds are reversed.
                unit->currentHp = std::clamp<int64_t>(unit->currentHp + amount, 0, std::max<int64_t>(0, unit->maxHp()));
                ++healed;
            }
        }
        return ContextMap{{"healed", healed}, {"amount", amount}};
    }
    const auto target = _currentTarget(link);
    if (!target) {
        return std::nullopt;
    }
    target->heal(amount, false);
    return ContextMap{{"healed", int64_t{1}}, {"amount", amount}};
}

// Marks the first attack link in chain order as negated and stops there, so later attack links
// stay as they are. The chain is found through the current window, which must still hold it while
// links resolve.
std::optional<ContextMap> ResponseManager::_executeNegateAttack(const ActivatableEffect& /*effect*/,
                                                                ChainLink& /*link*/) {
    const ResponseWindowPtr window = chainManager.currentWindow;
    if (!window || !window->chain) {
        return std::nullopt;
    }
    for (const ChainLinkPtr& candidate : window->chain->links) {
        if (candidate->effect && (candidate->effect->trigger == "on_attack" || candidate->effect->action == "attack")) {
            candidate->negated = true;
            return ContextMap{{"negated", candidate->effect->name}};
        }
    }
    return std::nullopt;
}

std::optional<ContextMap> ResponseManager::_executeDestroy(const ActivatableEffect& /*effect*/, ChainLink& link) {
    const auto target = _currentTarget(link);
    if (!target) {
        return std::nullopt;
    }
    // Taken off the board, not left standing with no hit points.
    target->currentHp = 0;
    gameState->removeUnit(target);
    return ContextMap{{"destroyed", target->card->name}};
}

// Draws for the effect's owner, one card when no usable value is given. An empty deck ends the
// loop early: a value of 3 with two cards left draws 2, and the result gives the number really
// drawn. A count of 0 or less draws nothing.
std::optional<ContextMap> ResponseManager::_executeDraw(const ActivatableEffect& effect, ChainLink& /*link*/) {
    const int64_t count = truncatedInt(effect.value).value_or(1);
    PlayerState& side = effect.owner == Player::player1 ? gameState->player1 : gameState->player2;
    int64_t drawn = 0;
    for (int64_t i = 0; i < count && !side.deck.empty(); ++i) {
        side.drawCard();
        ++drawn;
    }
    return ContextMap{{"drawn", drawn}};
}

std::optional<ContextMap> ResponseManager::_executeBuffStats(const ActivatableEffect& effect, ChainLink& link) {
    const auto target = _currentTarget(link);
    if (!target) {
        return std::nullopt;
    }
    // An object value changes each stat separately, and a missing key leaves that stat alone:
    // {"atk": 2} raises attack only. A plain number such as 2 is added to both attack and defence.
    if (effect.value && effect.value->is_object()) {
        if (const std::optional<int64_t> atk = optionalInt(*effect.value, "atk")) {
            target->atk += *atk;
        }
        if (const std::optional<int64_t> def = optionalInt(*effect.value, "def")) {
            target->def += *def;
        }
    } else if (const std::optional<int64_t> both = truncatedInt(effect.value)) {
        target->atk += *both;
        target->def += *both;
    }
    return ContextMap{{"buffed", target->card->name}};
}

} // namespace zd
