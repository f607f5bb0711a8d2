#pragma once

#include "game/card_activation.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/utils/poker_hand_evaluator.h"
#include "models/card_model.h"
#include "platform/lifetime.h"

#include <QCoroTask>

#include <memory>
#include <string>
#include <vector>

namespace zd {

class GameState;
class HitsplatController;
class MatchContext;
struct MatchHooks;
class SpellEffectExecutor;
class UnitOnBoard;
class VfxController;

// The spells that fit none of the spell executors: the poker gambit, tile upgrades, the
// hostile token and structure summons, karmic balance, the planar swap and socket destruction.
// Each reports to the game state's messages and reaches the screen, the token cards, the
// chain's socket-destroyed event and the poker dialog through the spell executor's hooks.
// Missing or stale data makes the effect fizzle with a line and leaves the state as it was.
class SpecialSpellEffects {
public:
    // Extends the executor, which must outlive it. The context's presentation controllers may be
    // null (no screen); they are then skipped.
    SpecialSpellEffects(MatchContext& context, SpellEffectExecutor& executor);
    ~SpecialSpellEffects();
    SpecialSpellEffects(const SpecialSpellEffects&) = delete;
    SpecialSpellEffects& operator=(const SpecialSpellEffects&) = delete;

    // Makes this object the executor's special-effect handler; it must outlive that use.
    void install();

    // Carries out one special effect by name; unknown names are only logged.
    QCoro::Task<void> execute(std::string name, CardEffect effect, CardActivation activation);

    // Empty grass cells in scan order, away from both castle walls and their neighbours.
    std::vector<Position> getHostileTokenSpawnPositions() const;
    // The indices of the three costliest cards, highest first; the earlier card wins a tie.
    static std::vector<int> autoSelectBest3(const std::vector<CardModelPtr>& cards);

private:
    QCoro::Task<void> _executePokerGambitEffect();
    void _executePlaceTileUpgradeEffect(const CardEffect& effect, Player caster, const CardActivation& activation);
    void _executeSummonHostileTokenEffect(const CardEffect& effect, Player caster);
    void _executeSummonStructureEffect(const CardEffect& effect, Player caster, const CardActivation& activation);
    void _executeKarmicBalanceEffect(const CardEffect& effect, const std::shared_ptr<UnitOnBoard>& target);
    QCoro::Task<void> _executeSwapPositionsEffect(CardEffect effect, CardActivation activation);
    QCoro::Task<void> _executeDestroyZerithSocketEffect(Player caster, CardActivation activation);
    QCoro::Task<void> _executeDestroyTwoZerithSocketsEffect(Player caster, CardActivation activation);

    // Empties the slot and discards its card; false when there is nothing to destroy.
    bool _destroySocket(Player owner, int64_t slot, const std::string& logPrefix, CardModelPtr& destroyed);
    QCoro::Task<void> _announceSocketDestroyed(CardModelPtr card, Player owner, Player caster);
    void _playVfx(const CardEffect& effect, const std::string& fallback, const Position& cell);
    void _recomputeVision();
    void _stateChanged();
    void _log(const std::string& text) const;
    void _say(const std::string& line);

    GameState& m_state;
    MatchHooks& m_hooks;
    SpellEffectExecutor& m_executor;
    HitsplatController* m_hitsplats;
    VfxController* m_vfx;
    // Ends with this object or with its match, so a routine still waiting stops there and its
    // pause ends.
    Lifetime m_life;
};

} // namespace zd
