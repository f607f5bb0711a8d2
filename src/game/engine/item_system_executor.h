#pragma once

#include "game/core/models/unit_on_board.h"
#include "models/card_model.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameState;
class HitsplatController;
class MatchContext;
class UnitOverlayController;
class VfxController;

// Adds the buff an item's "apply_buff" effect describes (its value map: name, category,
// duration mode, icon, apply visual, stats and per-type ATK and DEF) to the unit, sourced by
// the item card. Nothing unless the value is a map. Also used for items a battle scenario puts
// on its units.
void applyItemEquipBuffEffect(const CardEffect& effect, const CardModelPtr& itemCard, int64_t turnNumber,
                              UnitOnBoard& unit, const std::function<void(const std::string&)>& onLog = {},
                              VfxController* vfxController = nullptr);

// Everything that happens to an item while it is on a unit: equipping it from the hand,
// unequipping it, using its activated ability, and what becomes of a dying unit's items, with
// the effects item cards declare for those moments. The lasting bonuses of equipped items are
// the unit's own item layer. Built once per match; keeps no state of its own. Every operation is
// synchronous; a refusal returns its text and changes nothing.
class ItemSystemExecutor {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    // Logs, checks for the game's end and clears a dying unit's overlays through the context's hooks.
    explicit ItemSystemExecutor(MatchContext& context);

    // Equips an item card of the current player's hand to one of that player's units in the
    // main phase, paying its cost and its equip cost.
    std::optional<std::string> equipItemToUnit(const CardModelPtr& card, const UnitPtr& unit);
    std::optional<std::string> unequipItemFromUnit(const UnitPtr& unit, int64_t slot);
    std::optional<std::string> useItemAbility(const UnitPtr& unit, int64_t slot);
    // The current player's units that can take the item; empty for a card that is no item.
    std::vector<UnitPtr> getValidEquipTargets(const CardModelPtr& card) const;
    // For a unit that dies, while it is still on the board: its items' destroyed and
    // spirit-released effects run, the items go to the owner's discard pile and its slots empty.
    void handleEquippedItemsOnDeath(const UnitPtr& unit);
    // The "on_equip" effects of an item just equipped, in card order.
    void executeItemEquipEffects(const CardModelPtr& card, const UnitPtr& unit);

private:
    void _executeItemUnequipEffects(const CardModelPtr& card, UnitOnBoard& unit);
    void _executeItemActivateEffects(const CardModelPtr& card, UnitOnBoard& unit);
    void _executeItemDestroyedEffects(const CardModelPtr& card);
    void _executeItemSpiritReleasedEffects(const CardModelPtr& card, const UnitOnBoard& unit);
    void _executeDealDamageNearby(const CardEffect& effect, const UnitOnBoard& unit);
    void _executeSpiritLightBurst(const CardEffect& effect, const UnitOnBoard& unit);
    // Heals the unit by the effect's whole-number value, within its maximum, with its line.
    void _healEquippedUnit(const CardEffect& effect, UnitOnBoard& unit);
    // Non-immune units lose the damage (floor 0) and show it; units below 1 hp leave the board.
    // Returns whether the unit was removed.
    bool _damageAndMaybeRemove(const UnitPtr& target, int64_t damage, const std::string& line);
    void _playAtUnit(const std::string& effectId, const UnitOnBoard& unit) const;
    void _log(const std::string& line) const;

    MatchContext& m_context;
    GameState& m_state;
    HitsplatController* m_hitsplats;
    VfxController* m_vfx;
    UnitOverlayController* m_overlays;
};

} // namespace zd
