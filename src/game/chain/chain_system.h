#pragma once

#include "game/chain/context_map.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "models/card_model.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

class UnitOnBoard;

// How fast an effect is. speed2 and speed3 are fast: only fast effects may answer a window
// that some other event opened.
enum class SpellSpeed { speed1, speed2, speed3 };

// The kind of an effect. Mandatory triggers go on the chain by themselves; every other kind
// is only offered to its player.
enum class EffectType { passive, continuous, counter, quick, triggerMandatory, triggerOptional, ignition };

// What opened a response window.
enum class ResponseTrigger { spell, summon, death, damage, attack, phaseStart, phaseEnd };

// "SpellSpeed.speed2", "EffectType.triggerMandatory", "ResponseTrigger.phaseEnd": the form
// these values take in log lines.
std::string toString(SpellSpeed value);
std::string toString(EffectType value);
std::string toString(ResponseTrigger value);
// 1, 2 or 3.
int speedLevel(SpellSpeed value);
bool isFast(SpellSpeed value);

// The other side as the chain sees a match: player1 against everyone else.
Player chainOpponent(Player player);

// One card, unit, trap or socket effect that may go on a chain. Built once and then only
// read: the lists of a window and the link that activates it share the same object, and a
// window removes an activated effect by identity.
struct ActivatableEffect {
    // card id + "_" + trigger + "_" + action for card and unit effects, "trap_" + trap id,
    // "socket_" + socketed card instance id; the chain's bookkeeping goes by these prefixes.
    std::string id;
    std::string name;
    std::optional<std::string> description;
    SpellSpeed speed = SpellSpeed::speed1;
    EffectType type = EffectType::triggerOptional;
    // Null for traps.
    CardModelPtr card;
    // The unit that carries a unit effect; an effect whose unit has left the board fizzles.
    std::shared_ptr<UnitOnBoard> sourceUnit;
    // The trap's cell, for trap effects.
    std::optional<Position> position;
    Player owner = Player::player1;
    // The card effect's trigger word, or the name of the trap trigger that fired.
    std::string trigger;
    std::optional<std::string> target;
    // The action key the resolver looks up.
    std::string action;
    // As read from card data: a number, text, map or list.
    OptionalJson value;
    // Healing may go past maximum hit points.
    bool overheal = false;
    // Facts of the event that raised the effect.
    std::optional<ContextMap> contextData;

    // name + " (Speed " + 1..3 + ", " + type + ")"
    std::string toString() const;
    bool operator==(const ActivatableEffect&) const = default;
};

using ActivatableEffectPtr = std::shared_ptr<const ActivatableEffect>;

// An effect once a player has activated it.
struct ChainLink {
    // 1-based place in its chain, fixed when the link is added.
    int64_t linkNumber = 1;
    ActivatableEffectPtr effect;
    // Who activated it.
    Player player = Player::player1;
    // The unit the link acts on, chosen at activation.
    std::shared_ptr<UnitOnBoard> targetUnit;
    // The effect's facts as they were at activation; never an empty map.
    std::optional<ContextMap> contextData;
    // Set when a later link cancels this one; a negated link is skipped at resolution.
    bool negated = false;

    // "Chain Link " + number + ": " + effect name
    std::string toString() const;
};

using ChainLinkPtr = std::shared_ptr<ChainLink>;

// The links built in one window, in activation order (oldest first). Links are shared, so a
// link negated while the chain resolves is seen as negated when its own turn comes.
struct Chain {
    std::vector<ChainLinkPtr> links;

    // A new list, newest link first: last in, first out.
    std::vector<ChainLinkPtr> resolutionOrder() const;
    bool isEmpty() const { return links.empty(); }
};

using ChainPtr = std::shared_ptr<Chain>;

// The one open window of a ChainManager: who may act, what each side was offered, whether
// each side has passed, and the chain built so far.
class ResponseWindow {
public:
    ResponseWindow(ResponseTrigger trigger, std::any triggerData, Player turnPlayer);

    ResponseTrigger trigger;
    // The opener's facts of the event: a ContextMap, a marker object, or nothing.
    std::any triggerData;
    Player turnPlayer;
    // Who may act now; starts with the turn player.
    Player priorityPlayer;
    // Made by the first activation; null again once the chain has resolved.
    ChainPtr chain;
    // Offered effects that are not mandatory.
    std::vector<ActivatableEffectPtr> turnPlayerEffects;
    std::vector<ActivatableEffectPtr> opponentEffects;
    bool turnPlayerPassed = false;
    bool opponentPassed = false;
    // Every mandatory trigger given to the window, the turn player's first.
    std::vector<ActivatableEffectPtr> mandatoryTriggers;

    // The priority player passes: from the turn player priority goes to the other side, from
    // the other side back to the turn player.
    void passPriority();
    void resetPasses();
    bool bothPassed() const { return turnPlayerPassed && opponentPassed; }
};

using ResponseWindowPtr = std::shared_ptr<ResponseWindow>;

// Holds at most one open response window, adds activated effects to its chain as links,
// passes priority between the two sides and, when both pass in a row, resolves the chain
// newest link first through onLinkResolve. It knows nothing of what an effect does.
//
// Hooks run synchronously inside the operation and may call back into the manager (an
// automatic pass does). Every operation without an open window does nothing.
class ChainManager {
public:
    ChainManager() = default;
    ChainManager(const ChainManager&) = delete;
    ChainManager& operator=(const ChainManager&) = delete;

    // Null when no window is open.
    ResponseWindowPtr currentWindow;
    // Resolved chains, oldest first.
    std::vector<ChainPtr> chainHistory;

    std::function<void(const ResponseWindowPtr&)> onWindowOpened;
    std::function<void()> onWindowClosed;
    std::function<void(const Chain&)> onChainResolving;
    // Carries out one link; called newest first for every link not negated by then.
    std::function<void(ChainLink&)> onLinkResolve;

    // Opens a new window, silently replacing any open one. Mandatory triggers of either side
    // go to mandatoryTriggers (the turn player's first); the rest are offered to their side.
    ResponseWindowPtr openResponseWindow(const std::vector<ActivatableEffectPtr>& opponentEffects,
                                         ResponseTrigger trigger, std::any triggerData, Player turnPlayer,
                                         const std::vector<ActivatableEffectPtr>& turnPlayerEffects);
    // Adds a link to the open window's chain; priority goes to the other side and both passes
    // are cleared.
    void activateEffect(Player player, const ActivatableEffectPtr& effect,
                        std::shared_ptr<UnitOnBoard> targetUnit = nullptr);
    // After two passes in a row the chain resolves, or, with no chain, the window closes.
    void passPriority();
    void closeResponseWindow();
    void clearTurnHistory() { chainHistory.clear(); }

private:
    void _resolveChain();
};

} // namespace zd
