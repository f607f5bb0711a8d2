#pragma once

#include "game/core/models/shield_instance.h"
#include "game/core/models/stat_map.h"
#include "game/core/systems/rule_hooks.h"
#include "models/card_model.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameState;
class UnitOnBoard;
class UnitOverlayController;
class VfxController;

// The shield of a spell: a damage absorber on the target unit, of any side, that may grant
// stats, per-damage-type ATK and DEF and abilities while it lasts.
class ShieldEffectExecutor {
public:
    // The presentation controllers may be null (no screen); they are then skipped.
    ShieldEffectExecutor(GameState& state, VfxController* vfx, UnitOverlayController* overlays, RuleLogCallback onLog);

    // The shield a spell card makes: "decaying" and "timed" give those kinds, any other text a
    // permanent one; only a timed shield keeps the duration. Named after the card.
    static ShieldInstance buildSpellShield(int64_t amount, const std::string& shieldType,
                                           std::optional<int64_t> duration,
                                           std::optional<std::vector<std::string>> manifestFilter, ShieldOptions grants,
                                           int64_t turnNumber, const CardModel& card);

    void execute(const CardEffect& effect, const std::shared_ptr<UnitOnBoard>& target, const CardModel& card);

    void applyToUnit(UnitOnBoard& unit, std::optional<int64_t> duration,
                     const std::optional<std::vector<std::string>>& grantedAbilities,
                     const std::optional<StatMap>& grantedManifestAtk, const std::optional<StatMap>& grantedManifestDef,
                     const std::optional<StatMap>& grantedStats,
                     const std::optional<std::vector<std::string>>& manifestFilter, int64_t amount,
                     const std::string& shieldType, const CardModel& card);

private:
    void _log(const std::string& text) const;

    GameState& m_state;
    VfxController* m_vfx;
    UnitOverlayController* m_overlays;
    RuleLogCallback m_onLog;
};

// Each element of a list as text; nothing for anything but a list.
std::optional<std::vector<std::string>> textListOf(const Json* value);

} // namespace zd
