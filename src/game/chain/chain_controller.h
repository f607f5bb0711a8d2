#pragma once

#include "game/chain/chain_system.h"
#include "game/chain/context_map.h"
#include "game/chain/effect_resolution_result.h"
#include "game/chain/effect_resolver.h"
#include "game/chain/trap_trigger_system.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "models/card_model.h"
#include "platform/lifetime.h"

#include <QCoroTask>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameState;
class SocketedCard;
class UnitOnBoard;
class VfxController;

// The trigger data of a summon window: it exists only while that window is handled.
struct PendingSummon {};

// The engine's reaction to match events. The executors report that a spell was cast, a unit
// was summoned or died, an attack was declared, a champion is about to take damage, a turn is
// ending or a socketed card was destroyed; for each event the controller collects every effect
// the event sets off, opens a window on its own ChainManager, puts the mandatory triggers on
// the chain (the turn player's first) and resolves it at once, newest link first, through the
// EffectResolver. Optional and fast effects are listed in the window, but nothing activates
// them, so no player is ever asked to respond.
//
// Every window opened here is resolved and closed inside the same event call: a caller that
// does not await the event still finds the chain resolved when the call returns to it. Only
// the event's closing log line, its answer and the end of a pending summon come one event-loop
// step later.
//
// Without a game state every event does nothing and the two damage questions answer false.
// Nothing is thrown to callers.
class ChainController {
public:
    ChainController();
    ~ChainController();
    ChainController(const ChainController&) = delete;
    ChainController& operator=(const ChainController&) = delete;

    using UnitPtr = std::shared_ptr<UnitOnBoard>;
    // (socket card name, karma, cell, effect text, card)
    using SocketNotification = std::function<void(const std::string&, const std::string&, const Position&,
                                                  const std::optional<std::string>&, const CardModelPtr&)>;

    // This controller's own manager; its four hooks do nothing.
    ChainManager chainManager;
    // Logs through this controller.
    EffectResolver effectResolver;
    // Used for the visual effects of socket triggers; not owned, null without a screen.
    VfxController* vfxController = nullptr;
    // Not owned; set by setGameState.
    GameState* gameState = nullptr;
    // Finds the traps that summons, deaths and attacks set off; shares the game state.
    TrapTriggerSystem trapTriggerSystem;
    // Set only while a summon is handled; that window's trigger data.
    std::shared_ptr<PendingSummon> pendingSummon;

    // Told of each event before its triggers are collected. Empty in a plain match; whoever
    // adds an observer calls the one it replaced first.
    std::function<void(const UnitPtr& unit, const CardModelPtr& card)> onSummonObserver;
    std::function<void(const UnitPtr& dead, const UnitPtr& killer)> onDeathObserver;
    std::function<void(const UnitPtr& attacker, const UnitPtr& defender)> onAttackObserver;
    std::function<void(const CardModelPtr& spell, Player caster)> onSpellObserver;
    // Shows a socket-trigger pop-up.
    SocketNotification onSocketNotification;
    // Told of a face-down socket that answered an event but did not fire because its owner's Flow
    // was short of its cost: (the socket, its cost, the owner's Flow). Only the owner may be shown
    // it: the card is still face down.
    std::function<void(const SocketedCard& socket, int64_t cost, int64_t flow)> onSocketTriggerSkipped;

    // The match to react to (null: none). An event of the previous match still under way ends at
    // its next step without a word.
    void setGameState(GameState* state);
    // Pop-ups that resolved effects raise on the match screen.
    void setOnSpecialNotification(EffectResolver::SpecialNotification hook);

    // --- Match events; each finishes after its window, if any, was resolved and closed ---

    QCoro::Task<void> onSpellCast(CardModelPtr spell, Player caster);
    QCoro::Task<void> onUnitSummoned(UnitPtr unit, CardModelPtr card);
    QCoro::Task<void> onUnitDied(UnitPtr dead, UnitPtr killer);
    // True when the chain prevented or reduced the damage. Only champions set anything off.
    QCoro::Task<bool> onChampionDamage(UnitPtr champion, int64_t amount, UnitPtr source);
    // True when the chain prevented or reduced the attack's damage. An attack against an
    // ownerless unit, or from a cell the defender's owner cannot see, sets nothing off.
    QCoro::Task<bool> onAttackDeclared(UnitPtr attacker, UnitPtr defender);
    QCoro::Task<void> onEndOfTurn(Player player);
    QCoro::Task<void> onZerithSocketDestroyed(CardModelPtr card, Player owner, Player destroyer);

    // Whether the last chain with links that resolved prevented or reduced damage.
    bool lastChainPreventedDamage() const { return _lastChainPreventedDamage; }

private:
    friend struct ChainControllerTestPeer;

    using Effects = std::vector<ActivatableEffectPtr>;

    // Splits the collected effects into mandatory and optional ones and opens the window;
    // false when nothing was collected.
    bool _openWindowFor(const Effects& collected, ResponseTrigger trigger, std::any triggerData);

    // --- Collectors, one per event ---
    Effects _collectSpellTriggers(const CardModelPtr& spell, Player caster);
    Effects _collectSummonTriggers(const UnitPtr& unit, const CardModelPtr& card);
    Effects _collectDeathTriggers(const UnitPtr& dead, const UnitPtr& killer);
    Effects _collectChampionDamageTriggers(const UnitPtr& champion, int64_t amount, const UnitPtr& source);
    Effects _collectAttackTriggers(const UnitPtr& attacker, const UnitPtr& defender);
    Effects _collectEndOfTurnTriggers(Player player);
    Effects _collectZerithSocketDestroyedTriggers(const CardModelPtr& card, Player owner, Player destroyer);

    // --- Window and chain ---
    void _openResponseWindow(const Effects& mandatoryTriggers, const Effects& optionalTriggers, ResponseTrigger trigger,
                             std::any triggerData);
    void _addFastEffectsToPool(Player player, Effects& pool);
    void _addMandatoryTriggersToChain(const Effects& mandatoryTriggers, Player turnPlayer);
    void _autoResolveForTesting();
    void _resolveChain();
    void _negateEarlierLink(const ChainLink& link, const Chain& chain);
    void _closeWindow();
    // The link carried out against the game state.
    EffectResolutionResult _resolveLink(const ChainLink& link);

    // --- Trigger sockets (chain_controller_sockets.cpp) ---
    // The ready trigger sockets that the event sets off, as mandatory effects carrying the
    // event's context. affectedPlayer names the side the event happened to, where it matters.
    Effects _collectSocketTriggers(const ContextMap& context, Player eventPlayer, const std::string& condition,
                                   std::optional<Player> affectedPlayer = std::nullopt);
    // The socket's effect; null when the socket gives none.
    ActivatableEffectPtr _createSocketActivatableEffect(const SocketedCard& socket,
                                                        std::optional<ContextMap> contextData = std::nullopt);
    // Whether the socket's trigger answers the event; socketOwner is its slot owner's side.
    bool _socketMatchesTrigger(const SocketedCard& socket, const std::string& condition, Player socketOwner,
                               Player eventPlayer, std::optional<Player> affectedPlayer) const;
    // After a socket's link resolved: the owner pays its Flow, it turns face up with a visual
    // effect and a pop-up, and a one-shot card leaves for the discard pile. Other links are
    // left alone.
    void _handleSocketTriggerResolution(const ChainLink& link);
    void _playSocketTriggerVfx(const SocketedCard& socket, const std::optional<ContextMap>& context);
    void _fireSocketNotification(const SocketedCard& socket, const ChainLink& link);
    // A matching socket its owner cannot pay for: the match log and onSocketTriggerSkipped.
    void _reportSkippedSocketTrigger(const SocketedCard& socket, int64_t cost, int64_t flow);
    // "[SOCKET] " + text.
    void _logSocket(const std::string& text) const;

    // --- Traps on cells (chain_controller_traps.cpp) ---
    // The traps on the cell that the event sets off, as mandatory effects.
    Effects _collectTrapTriggersAtPosition(const Position& position, TrapTriggerType triggerType,
                                           std::optional<Player> triggeringPlayer, const UnitPtr& triggeringUnit);
    // The attack traps under the attacker, then those under the defender.
    Effects _collectAttackTrapTriggers(const UnitPtr& attacker, const UnitPtr& defender);
    // After a trap's link resolved: its bookkeeping. Other links are left alone.
    void _handleTrapTriggerResolution(const ChainLink& link);

    void _log(const std::string& text) const;

    bool _lastChainPreventedDamage = false;
    // Carries out a link in place of the effect resolver (tests only).
    std::function<EffectResolutionResult(const ChainLink&, GameState&)> _linkResolverOverride;
    // The life of the binding to the match set by setGameState: an event that waits one step goes
    // on only while the controller still exists and serves the same match.
    Lifetime _binding;
};

} // namespace zd
