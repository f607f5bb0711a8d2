#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/core/systems/on_death_system.h"
#include "game/core/systems/on_kill_system.h"
#include "models/card_effect.h"
#include "platform/lifetime.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class ChainController;
class GameAnimationHelper;
class GameState;
class HitsplatController;
class MatchContext;
class TurnManager;
class UnitOnBoard;
class UnitOverlayController;
class VfxController;
struct EquippedItem;

// Carries out one unit's attack on another in the battle phase and settles what it killed.
//
// attackAnimated is the full attack: the response chain on declaration, on-attack effects and
// push-back, damage by damage type with the aura reduction and shields, the champion-damage
// chain, the impact timed by the attack animation, lifesteal, counter-damage, on-hit effects,
// thorns, then deaths, kill rewards and experience. attack is the immediate form: the game
// state's direct attack deals the damage and this adds the log, the floating numbers of a
// forecast and the death handling, while the visuals run on after it returned.
//
// In both forms an attacker that the declaration's chain takes off the board (a trap or socket
// that strikes attackers down) never strikes: the attack stops there, with no damage either way,
// no death to settle and no kill, and the messages and the match log say it was stopped.
//
// Both return nothing on success or the refusal text; nothing has changed on a refusal. Units
// are held shared: one that leaves the board stays readable by the pending timers and the turn
// loop's battle order. One per match; it keeps no state between attacks. The delayed floating
// numbers and the immediate form's kill rewards are one-shot timers that are never cancelled
// while the executor lives, and stop with it or with its match; an animated attack under way
// when either goes ends at its next step.
class CombatExecutor {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    // Logs, checks for the game's end and recalculates auras through the context's hooks.
    explicit CombatExecutor(MatchContext& context);
    ~CombatExecutor();
    CombatExecutor(const CombatExecutor&) = delete;
    CombatExecutor& operator=(const CombatExecutor&) = delete;

    // The context's; the presentation pointers may be null (nothing is shown then).
    GameState& gameState;
    TurnManager& turnManager;
    ChainController& chainController;
    HitsplatController* hitsplatController;
    VfxController* vfxController;
    GameAnimationHelper* animationHelper;
    UnitOverlayController* unitOverlayController;
    // What a kill pays and what a death sets off; they log through the context's hooks.
    OnKillSystem onKillSystem;
    OnDeathSystem onDeathSystem;

    // The dying unit's items: overlays cleared, destroyed and released effects, the items to
    // the discard pile, the slots emptied. Installed by the match's item executor.
    std::function<void(const UnitPtr&)> handleEquippedItemsOnDeath;
    // Whose view the screen shows; absent until the match controller installs it.
    std::function<std::optional<Player>()> getViewingPlayer;
    // The match's token cards by id, for the tokens a fallen unit raises; absent: none rises.
    TokenLookup tokenLookup;

    // --- Attacks ---

    // The full attack; completes when its animations, deaths, kill rewards and the game-over
    // check are done (only the delayed floating numbers come later).
    QCoro::Task<std::optional<std::string>> attackAnimated(UnitPtr attacker, UnitPtr defender,
                                                           std::optional<std::string> manifest = std::nullopt);
    // The immediate attack; the kill rewards follow 400 ms later.
    std::optional<std::string> attack(UnitPtr attacker, UnitPtr defender,
                                      const std::optional<std::string>& manifest = std::nullopt);

    // "slashAtk" -> "Slash ATK"; any key outside the table comes back unchanged.
    static std::string formatStatName(const std::string& statKey);

private:
    // The attacker's item effects when its hit lands on a champion or castle.
    void _processOnAttackEffectsForUnit(const UnitPtr& attacker, const UnitPtr& defender);
    void _resolveItemAttackStealGold(const UnitPtr& attacker, const UnitPtr& defender, const CardEffect& effect,
                                     const EquippedItem& item);

    // --- Deaths, kills and experience ---

    // Settles both units after an animated attack, defender first; awaits death animations.
    QCoro::Task<void> _handleDeathsAfterCombatAnimated(UnitPtr attacker, UnitPtr defender);
    // Settles both units after a direct attack, which has already taken the dead off the board.
    void _handleDeathsAfterCombat(const UnitPtr& attacker, const UnitPtr& defender);
    void _awardExpForKill(const UnitPtr& killer, const UnitPtr& victim, const Position& deathCell);
    void _processKillStacksForUnit(const UnitPtr& killer, const Position& deathCell);
    void _processOnKillEffects(const UnitPtr& killer, const UnitPtr& victim);
    // What settling a death left to do once the unit is off the board.
    struct SettledDeath {
        // The dead unit went back to its owner's hand.
        bool returned = false;
        // The token ids it raises in its place.
        std::vector<std::string> tokens;
    };
    SettledDeath _processOnDeathEffects(const UnitPtr& dead, const UnitPtr& killer);
    // The tokens a fallen unit raises on its last cell, for its owner, each while it fits.
    void _raiseDeathTokens(const UnitPtr& dead, const std::vector<std::string>& tokens, const Position& cell);
    // Gains of a side are shown only to the side on view (or to all without a viewer).
    bool _goldGainVisibleToViewer(std::optional<Player> player) const;

    void _log(const std::string& line) const;

    // The checks shared by both forms; the refusal text or nothing.
    std::optional<std::string> _checkAttack(const UnitOnBoard& attacker, const UnitOnBoard& defender) const;
    // After the declaration's chain: when the attacker is no longer on the board, reports the
    // attack as stopped and checks for the game's end; true then.
    bool _stoppedByDeclaration(const UnitPtr& attacker, const UnitPtr& defender);
    // Damage numbers of an attack's hits: one per hit, the last one taking the remainder.
    void _showHitNumbers(int64_t dealt, int64_t attackCount, const std::optional<std::string>& manifest,
                         const UnitOnBoard& attacker, const UnitOnBoard& defender);
    // The unit's death recorded and its items and on-death effects settled.
    SettledDeath _settleDeath(const UnitPtr& dead, const UnitPtr& killer);
    // Runs fn after ms of match time (scaled like pauses), unless this executor or its match is gone
    // by then.
    void _later(int64_t ms, std::function<void()> fn) const;
    void _message(const std::string& line);

    MatchContext& m_context;
    // Ends with this executor or with its match: its pending timers stop and an attack under way
    // ends at its next step.
    Lifetime m_life;
};

} // namespace zd
