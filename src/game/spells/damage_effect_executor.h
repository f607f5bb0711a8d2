#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/core/systems/rule_hooks.h"
#include "models/card_model.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zd {

class GameState;
class HitsplatController;
class UnitOnBoard;
class VfxController;

// The damage of spells: one target, every enemy (or every enemy in sight), and the meteor on a
// cell and its eight neighbours. Spell damage sets off no events, no on-death or on-kill
// effects and gives no experience; a unit left without hit points is simply taken off the
// board. Units with the passive "immunity" are not touched at all.
class DamageEffectExecutor {
public:
    // The presentation controllers may be null (no screen); they are then skipped.
    DamageEffectExecutor(GameState& state, HitsplatController* hitsplats, VfxController* vfx, RuleLogCallback onLog);

    // The damage type of an effect: the value map's "damage_type" when it is one, else the
    // first tag that is one; nothing means plain damage that ignores DEF.
    static std::optional<std::string> getDamageManifest(const CardEffect& effect);
    static bool isDamageType(std::string_view name);

    // When the match is over with a winner: the reason goes to the messages and the phase
    // becomes gameOver. Nothing without a winner.
    static void checkGameOver(GameState& state);

    void execute(const CardEffect& effect, Player caster, const std::shared_ptr<UnitOnBoard>& target,
                 const CardModel& card);
    void executeTileAreaDamage(const CardEffect& effect, const Position& centre, const CardModel& card);

private:
    void _executeSingleTargetDamage(const std::shared_ptr<UnitOnBoard>& target, int64_t amount, const CardModel& card,
                                    const std::optional<std::string>& manifest);
    void _executeAoeDamage(Player caster, int64_t amount, bool visibleOnly,
                           const std::optional<std::string>& targetString, const CardModel& card,
                           const std::optional<std::string>& manifest);
    // Takes the damage off the unit (none when it is damage-immune), runs its on-damaged
    // effects, writes the message line and shows the number; the hit points before.
    int64_t _dealDamage(UnitOnBoard& unit, int64_t damage, const std::optional<std::string>& manifest);
    void _checkGameOver() { checkGameOver(m_state); }
    void _log(const std::string& text) const;

    GameState& m_state;
    HitsplatController* m_hitsplats;
    VfxController* m_vfx;
    RuleLogCallback m_onLog;
};

} // namespace zd
