#pragma once

#include "game/core/models/buff_debuff_instance.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/stat_map.h"
#include "game/core/systems/rule_hooks.h"
#include "models/card_model.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zd {

class GameState;
class UnitOnBoard;
class UnitOverlayController;
class VfxController;

// The buffs and debuffs of spells, built from the effect's configuration map; cleansing an
// ally's debuffs and dispelling an enemy's buffs by category; and Divine Protection, a buff of
// damage immunity.
class BuffDebuffEffectExecutor {
public:
    // The presentation controllers may be null (no screen); they are then skipped.
    BuffDebuffEffectExecutor(GameState& state, VfxController* vfx, UnitOverlayController* overlays,
                             RuleLogCallback onLog);

    void executeBuff(const CardEffect& effect, const std::shared_ptr<UnitOnBoard>& target, const CardModel& card);
    void executeDebuff(const CardEffect& effect, const std::shared_ptr<UnitOnBoard>& target, const CardModel& card);
    void executeCleanse(const CardEffect& effect, Player caster, const std::shared_ptr<UnitOnBoard>& target,
                        const CardModel& card);
    void executeDispel(const CardEffect& effect, Player caster, const std::shared_ptr<UnitOnBoard>& target,
                       const CardModel& card);
    void executeGrantImmunity(const CardEffect& effect, Player caster, const std::shared_ptr<UnitOnBoard>& target,
                              const CardModel& card);

    // The battle phases left in the cycle of the given turn, the current one included unless
    // its battle is already over; at least 1.
    static int64_t battlePhasesLeftInCycle(const GameState& state);

private:
    // "physical" and "magical"; any other text is spiritual.
    static BuffDebuffCategory _parseBuffCategory(const std::string& text);
    // "physical", "spiritual", "magical", "poison", "disease"; any other text is a curse.
    static BuffDebuffCategory _parseDebuffCategory(const std::string& text);
    static std::vector<std::string> _parseStringList(const Json* value);
    static StatMap _parseStatMap(const Json* value);
    // What a buff and a debuff map share; the caller adds the rest.
    BuffDebuffInstance _buildFromConfig(const Json& config, BuffDebuffType type, BuffDebuffCategory category,
                                        const std::string& defaultName, const CardModel& card) const;
    // Removes whole categories while the count is below the maximum; the number removed.
    int64_t _removeByCategories(const CardEffect& effect, UnitOnBoard& unit, bool debuffs);
    void _applyBuffShield(const Json& map, UnitOnBoard& unit, const CardModel& card);
    void _syncBuffDebuffOverlays(const UnitOnBoard& unit);
    void _play(const std::string& effectId, const UnitOnBoard& unit);
    void _log(const std::string& text) const;

    GameState& m_state;
    VfxController* m_vfx;
    UnitOverlayController* m_overlays;
    RuleLogCallback m_onLog;
};

} // namespace zd
