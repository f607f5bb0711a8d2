#pragma once

#include "game/core/models/game_enums.h"
#include "models/card_model.h"

#include <cstdint>
#include <memory>

namespace zd {

class GameState;
class HitsplatController;
class UnitOnBoard;
class VfxController;

// The healing of spells: one target, the caster's weakest unit, or all of the caster's units.
// Healing never goes past a unit's maximum hit points.
class HealEffectExecutor {
public:
    // The presentation controllers may be null (no screen); they are then skipped.
    HealEffectExecutor(GameState& state, HitsplatController* hitsplats, VfxController* vfx);

    void execute(const CardEffect& effect, Player caster, const std::shared_ptr<UnitOnBoard>& target,
                 const CardModel& card);

private:
    void _executeHealSingleTarget(UnitOnBoard& unit, int64_t amount, const CardModel& card);
    void _executeHealLowestAlly(Player caster, int64_t amount);
    void _executeHealAllAllies(Player caster, int64_t amount);

    GameState& m_state;
    HitsplatController* m_hitsplats;
    VfxController* m_vfx;
};

} // namespace zd
