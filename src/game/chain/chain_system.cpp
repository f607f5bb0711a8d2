/*
 * Runs the exchange of effects between two players: a window opens, effects are activated into a
 * chain, and two passes in a row resolve that chain or close the window. ChainManager drives it
 * all through currentWindow, which hooks may change in the middle of an operation. For that reason
 * the operations that call hooks update currentWindow before the call, or keep their own pointer
 * to the window. What an effect does is left to onLinkResolve.
 */
#include "game/chain/chain_system.h"

#include "platform/log.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

namespace zd {
namespace {

constexpr std::array<std::string_view, 3> kSpellSpeedNames = {"speed1", "speed2", "speed3"};
constexpr std::array<std::string_view, 7> kEffectTypeNames = {"passive",          "continuous",      "counter", "quick",
                                                              "triggerMandatory", "triggerOptional", "ignition"};
constexpr std::array<std::string_view, 7> kResponseTriggerNames = {"spell",  "summon",     "death",   "damage",
                                                                   "attack", "phaseStart", "phaseEnd"};

// The enum value is used as an index, so each name table must keep the order of its enum:
// SpellSpeed value 1 gives "SpellSpeed.speed2". A value past the end of the table prints as
// "unknown" instead of reading outside it.
template <typename E, std::size_t N>
std::string qualifiedName(std::string_view enumName, const std::array<std::string_view, N>& names, E value) {
    const auto index = static_cast<std::size_t>(value);
    return std::string(enumName) + "." + std::string(index < N ? names[index] : std::string_view{"unknown"});
}

// A hook that throws must not leave the window half updated or escape to the caller: the
// failure is logged and the operation carries on as if the hook had returned.
template <typename Fn> void runHook(std::string_view what, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& error) {
        logTagged("ChainManager", std::string(what) + " failed: " + error.what());
    } catch (...) {
        logTagged("ChainManager", std::string(what) + " failed");
    }
}

// Compares addresses, not contents: two separate effects with equal fields stay two offers, and
// activating one leaves the other in the list.
void removeByIdentity(std::vector<ActivatableEffectPtr>& list, const ActivatableEffectPtr& effect) {
    std::erase_if(list, [&](const ActivatableEffectPtr& entry) { return entry.get() == effect.get(); });
}

} // namespace

std::string toString(SpellSpeed value) { return qualifiedName("SpellSpeed", kSpellSpeedNames, value); }
std::string toString(EffectType value) { return qualifiedName("EffectType", kEffectTypeNames, value); }
std::string toString(ResponseTrigger value) { return qualifiedName("ResponseTrigger", kResponseTriggerNames, value); }

int speedLevel(SpellSpeed value) { return static_cast<int>(value) + 1; }

bool isFast(SpellSpeed value) { return value == SpellSpeed::speed2 || value == SpellSpeed::speed3; }

Player chainOpponent(Player player) { return player == Player::player1 ? Player::player2 : Player::player1; }

std::string ActivatableEffect::toString() const {
    return name + " (Speed " + std::to_string(speedLevel(speed)) + ", " + zd::toString(type) + ")";
}

std::string ChainLink::toString() const {
    return "Chain Link " + std::to_string(linkNumber) + ": " + (effect ? effect->name : std::string());
}

// Links 1, 2, 3 come back as 3, 2, 1. Because the list is a copy, links added to the chain while
// it is being walked do not disturb the loop in _resolveChain.
std::vector<ChainLinkPtr> Chain::resolutionOrder() const { return {links.rbegin(), links.rend()}; }

ResponseWindow::ResponseWindow(ResponseTrigger trigger, std::any triggerData, Player turnPlayer)
    : trigger(trigger), triggerData(std::move(triggerData)), turnPlayer(turnPlayer), priorityPlayer(turnPlayer) {}

void ResponseWindow::passPriority() {
    // The holder of priority decides which flag is set, so the flag has to be chosen before
    // priority moves. From a fresh window, the first call sets turnPlayerPassed and hands over to
    // the opponent; the second sets opponentPassed and hands back, and bothPassed() is then true.
    if (priorityPlayer == turnPlayer) {
        turnPlayerPassed = true;
        priorityPlayer = chainOpponent(turnPlayer);
    } else {
        opponentPassed = true;
        priorityPlayer = turnPlayer;
    }
}

void ResponseWindow::resetPasses() {
    turnPlayerPassed = false;
    opponentPassed = false;
}

ResponseWindowPtr ChainManager::openResponseWindow(const std::vector<ActivatableEffectPtr>& opponentEffects,
                                                   ResponseTrigger trigger, std::any triggerData, Player turnPlayer,
                                                   const std::vector<ActivatableEffectPtr>& turnPlayerEffects) {
    auto window = std::make_shared<ResponseWindow>(trigger, std::move(triggerData), turnPlayer);
    // Set before the hook runs, so that a hook which calls back into the manager acts on this
    // window.
    currentWindow = window;
    auto sort = [&](const std::vector<ActivatableEffectPtr>& effects, std::vector<ActivatableEffectPtr>& offered) {
        for (const auto& effect : effects) {
            if (!effect) {
                continue;
            }
            if (effect->type == EffectType::triggerMandatory) {
                window->mandatoryTriggers.push_back(effect);
            } else {
                offered.push_back(effect);
            }
        }
    };
    // The order of these two calls is what puts the turn player's mandatory triggers ahead of the
    // opponent's.
    sort(turnPlayerEffects, window->turnPlayerEffects);
    sort(opponentEffects, window->opponentEffects);
    if (onWindowOpened) {
        runHook("Window opened hook", [&] { onWindowOpened(window); });
    }
    // The hook may already have closed or replaced this window, so the result is not necessarily
    // currentWindow any more.
    return window;
}

void ChainManager::activateEffect(Player player, const ActivatableEffectPtr& effect,
                                  std::shared_ptr<UnitOnBoard> targetUnit) {
    ResponseWindowPtr window = currentWindow;
    if (!window || !effect) {
        return;
    }
    if (!window->chain) {
        window->chain = std::make_shared<Chain>();
    }
    auto link = std::make_shared<ChainLink>();
    // Counted before the link is added: with two links in the chain the new one gets number 3.
    link->linkNumber = static_cast<int64_t>(window->chain->links.size()) + 1;
    link->effect = effect;
    link->player = player;
    link->targetUnit = std::move(targetUnit);
    // An empty map is left out, so a link's contextData is either absent or has entries. The link
    // gets its own copy, and changing that does not touch the shared effect.
    if (effect->contextData && !effect->contextData->empty()) {
        link->contextData = *effect->contextData;
    }
    window->chain->links.push_back(std::move(link));

    // Priority follows the player who activated, whoever held it before. Clearing the passes gives
    // both sides a new chance to answer this link.
    window->priorityPlayer = chainOpponent(player);
    window->resetPasses();
    // mandatoryTriggers is not touched here. Whoever activates from that list must also empty it,
    // because _resolveChain closes the window only when all three lists are empty.
    removeByIdentity(window->turnPlayerEffects, effect);
    removeByIdentity(window->opponentEffects, effect);
}

void ChainManager::passPriority() {
    ResponseWindowPtr window = currentWindow;
    if (!window) {
        return;
    }
    window->passPriority();
    if (!window->bothPassed()) {
        return;
    }
    if (window->chain && !window->chain->isEmpty()) {
        _resolveChain();
    } else {
        closeResponseWindow();
    }
}

void ChainManager::closeResponseWindow() {
    if (!currentWindow) {
        return;
    }
    // Cleared before the hook, so the hook sees no open window and may open a new one without
    // having it wiped out afterwards.
    currentWindow = nullptr;
    if (onWindowClosed) {
        runHook("Window closed hook", [&] { onWindowClosed(); });
    }
}

void ChainManager::_resolveChain() {
    // Held here: a hook may close or replace the window while the chain resolves.
    ResponseWindowPtr window = currentWindow;
    if (!window || !window->chain || window->chain->isEmpty()) {
        return;
    }
    ChainPtr chain = window->chain;
    if (onChainResolving) {
        runHook("Chain resolving hook", [&] { onChainResolving(*chain); });
    }
    for (const ChainLinkPtr& link : chain->resolutionOrder()) {
        // An earlier link of this pass may have negated this one.
        if (link->negated || !onLinkResolve) {
            continue;
        }
        runHook(link->toString(), [&] { onLinkResolve(*link); });
    }
    chainHistory.push_back(chain);
    // The next activation in this window then starts a new chain at link 1, and it takes two new
    // passes to resolve that one.
    window->chain = nullptr;
    window->resetPasses();

    // While either side still has an offer or a mandatory trigger remains, the window stays open
    // for another chain.
    const bool nothingLeft =
        window->mandatoryTriggers.empty() && window->turnPlayerEffects.empty() && window->opponentEffects.empty();
    // A hook that opened another window keeps it open.
    if (nothingLeft && currentWindow == window) {
        closeResponseWindow();
    }
}

} // namespace zd
