#pragma once

#include "game/core/models/position.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/battle_ability_system.h"
#include "game/core/systems/rule_hooks.h"
#include "game/core/systems/token_card_registry.h"
#include "models/card_model.h"
#include "platform/lifetime.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameAnimationHelper;
class GameState;
class HitsplatController;
class MatchContext;
class TurnManager;
class VfxController;

// The battle-phase actions of units other than plain moves and attacks: a unit's battle ability
// with what it shows (its cost, heal, debuff, token and the Flame Wave line), the queries that
// aim one, the automatic turns of fire-nova and berserk or feral units, the display of the
// end-of-battle-phase effects, and the match's token cards. Built once per match; its only state
// is the token registry. The controllers may be null (nothing is shown then). Its life is part of
// the match's: when the match is closed (or the executor destroyed) while one of its actions
// waits, the action's pause ends and the action stops there, touching nothing more.
class BattleActionExecutor {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;
    using ActionHook = std::function<QCoro::Task<std::optional<std::string>>(UnitPtr, UnitPtr)>;
    using MoveHook = std::function<QCoro::Task<std::optional<std::string>>(UnitPtr, Position)>;

    // Logs, checks for the game's end and recalculates auras through the context's hooks; the
    // berserk and end-of-battle-phase rules draw from the context's match generator when they run.
    explicit BattleActionExecutor(MatchContext& context);

    // The attack of a berserk unit, without a manifest. Its refusal text is not used.
    ActionHook onBerserkAttack;
    // The move of a berserk unit; completes when the move has ended. Its refusal is not used.
    MoveHook onBerserkMove;

    // Every card of the pool whose rarity is "token", by card id; a later one replaces an
    // earlier one of the same id.
    void registerTokenCards(const std::vector<CardModelPtr>& cardPool);
    CardModelPtr getTokenCardById(const std::string& id) const { return _getTokenCard(id); }
    const TokenCardRegistry& tokenCardRegistry() const { return m_tokens; }

    // The acting unit's battle ability in the battle phase; on success its battle turn is over.
    // A refusal or failure is also added to the message list.
    QCoro::Task<std::optional<std::string>> useBattleAbility(UnitPtr unit, CardModelPtr discardCard,
                                                             std::optional<Position> target,
                                                             std::optional<int64_t> chosenCostAmount = std::nullopt);
    BattleAbilityCheckResult canUseBattleAbility(const UnitOnBoard& unit) const;
    // Heal targets for a "heal_target" ability, the debuff targets for every other kind.
    std::vector<UnitPtr> getBattleAbilityTargets(const UnitOnBoard& unit) const;
    std::vector<UnitPtr> getBattleAbilityHealTargets(const UnitOnBoard& unit) const;
    // The empty orthogonal neighbours, whatever placement the ability names.
    std::vector<Position> getBattleAbilityPlacements(const UnitOnBoard& unit) const;
    std::vector<Position> getBattleAbilityLinePositions(const UnitOnBoard& unit) const;

    QCoro::Task<void> processEndOfBattlePhaseEffects();
    // Nothing unless the unit holds the status "auto_nova"; ends its battle turn.
    QCoro::Task<void> executeAutoNovaAction(UnitPtr unit);
    // Nothing unless the unit is berserk or feral; ends its battle turn.
    QCoro::Task<void> executeBerserkAction(UnitPtr unit);

private:
    CardModelPtr _getTokenCard(const std::string& id) const;
    // The card's first "battle_ability" effect with that effect name.
    static const CardEffect* _findBattleAbilityEffect(const CardModel& card, const std::string& effect);
    QCoro::Task<void> _showHeal(UnitPtr unit, BattleAbilityResult result);
    QCoro::Task<void> _showDebuff(UnitPtr unit, BattleAbilityResult result);
    QCoro::Task<void> _flameWave(UnitPtr unit, BattleAbility ability, std::vector<Position> cells);
    void _recalculateVision();
    void _log(const std::string& line) const;
    // The rule systems' log: the context's.
    RuleLogCallback _ruleLog() const;

    MatchContext& m_context;
    GameState& m_state;
    TurnManager& m_turnManager;
    HitsplatController* m_hitsplats;
    VfxController* m_vfx;
    GameAnimationHelper* m_animationHelper;
    TokenCardRegistry m_tokens;
    // Ends with this executor or with its match.
    Lifetime m_life;
};

} // namespace zd
