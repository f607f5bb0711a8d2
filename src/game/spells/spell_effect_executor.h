#pragma once

#include "game/card_activation.h"
#include "game/core/models/game_enums.h"
#include "game/log/game_action.h"
#include "game/spells/buff_debuff_effect_executor.h"
#include "game/spells/damage_effect_executor.h"
#include "game/spells/heal_effect_executor.h"
#include "game/spells/shield_effect_executor.h"
#include "game/utils/poker_hand_evaluator.h"
#include "models/card_model.h"
#include "platform/lifetime.h"

#include <QColor>
#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd {

class GameState;
class HitsplatController;
class MatchContext;
class PlayerState;
class UnitOverlayController;
class VfxController;

// Carries out the "on_play" effects of a spell card once it has been paid for and has
// resolved: each effect in list order, after its optional gold cost, by its effect name, through
// the damage, healing, buff and debuff, and shield executors it owns, or its own routines. Its
// effect names are a vocabulary of their own; a spell never goes through the chain's effect
// resolver. One per match.
class SpellEffectExecutor {
public:
    using LogHook = std::function<void(const std::string&)>;
    // (effect name, effect, activation): the spells that reshape the board or the decks, kept
    // apart from this file. Awaited like every routine that waits.
    using SpecialEffectHandler =
        std::function<QCoro::Task<void>(const std::string&, const CardEffect&, const CardActivation&)>;

    // Logs through the context's hooks, it and its sub-executors alike; the context's presentation
    // controllers may be null (no screen), and are then skipped.
    explicit SpellEffectExecutor(MatchContext& context);
    ~SpellEffectExecutor();
    SpellEffectExecutor(const SpellEffectExecutor&) = delete;
    SpellEffectExecutor& operator=(const SpellEffectExecutor&) = delete;

    // The effect names handed to onSpecialEffect, in the order they are tested.
    static const std::vector<std::string>& specialEffectNames();

    // Runs without pause up to the first routine that waits; after each of those it yields
    // once before the next effect. Every outcome is in the game state, its messages, the
    // action log and the hooks. Never throws.
    QCoro::Task<void> executeSpellEffects(CardActivation activation);

    // (card, owner, destroyer): a socketed card was destroyed by a spell.
    std::function<void(const CardModelPtr&, Player, Player)> onSocketDestroyed;
    std::function<CardModelPtr(const std::string&)> getTokenCard;
    // The board changed outside the usual action flow.
    std::function<void()> onStateChanged;
    // Shows a poker gambit's contest. Its answer is read only when a person of this program picks
    // the cards player 1 keeps (personPicksPokerGambitCards); otherwise the outcome is already in
    // the state when the dialog opens, and nothing waits for it to close.
    std::function<QCoro::Task<PokerGambitDialogResult>(PokerGambitState)> onPokerGambit;
    // Whether a person here picks the cards player 1 keeps from a won poker gambit. Only a match
    // no other program replays may wait on that pick: every program of a networked match must
    // apply the same outcome at the same point of the match, whatever it shows and for how long.
    std::function<bool()> personPicksPokerGambitCards;
    // Empty: those effects are only logged as not handled.
    SpecialEffectHandler onSpecialEffect;

    // Pulses a player's portrait; the effect's "player_vfx" map may change the side, colour,
    // label ("{amount}" replaced) and duration, or turn the pulse off.
    void firePlayerVfx(const CardEffect& effect, Player player, int64_t amount, const QColor& defaultColor,
                       int64_t defaultDurationMs, const std::string& defaultLabel);
    // Also the special effects' console lines.
    void log(const std::string& text) const;

private:
    QCoro::Task<void> _executeDrawEffect(CardEffect effect, Player caster);
    void _executeGainFlowEffect(const CardEffect& effect, Player caster);
    void _executeDestroyEffect(const CardEffect& effect, const std::shared_ptr<UnitOnBoard>& target);
    // Pays a "pay_gold" cost; false (with the fizzle line) when the caster has too little.
    bool _payGoldCost(const CardEffect& effect, Player caster);
    // Carries the effect out; true when it was a routine that waits.
    QCoro::Task<bool> _dispatch(const CardEffect& effect, const CardActivation& activation);
    // player1's state for player1, player2's for every other side.
    PlayerState& _casterState(Player caster);
    void _report(const std::string& line, Player caster, ActionCategory category);

    MatchContext& m_context;
    GameState& m_state;
    HitsplatController* m_hitsplats;
    UnitOverlayController* m_overlays;
    VfxController* m_vfx;
    DamageEffectExecutor _damageExecutor;
    HealEffectExecutor _healExecutor;
    BuffDebuffEffectExecutor _buffDebuffExecutor;
    ShieldEffectExecutor _shieldExecutor;
    // Ends with the executor or with its match, so a routine still waiting stops there and its
    // pause ends.
    Lifetime m_life;
};

// The cost of a "pay_gold" effect, if it has one.
std::optional<int64_t> goldCostOf(const CardEffect& effect);

} // namespace zd
