#pragma once

#include "models/card_model.h"

#include <cstdint>
#include <optional>

namespace zd {

// Where an item card goes when it leaves its slot.
enum class ItemDestination { hand, scrap };

// An item card in one of a unit's item slots, with its use, cooldown and kill-stack
// bookkeeping. Its passive effects feed the unit's item layer while it is equipped.
struct EquippedItem {
    // remainingUses defaults to the item config's "uses", or -1 (unlimited) without one.
    explicit EquippedItem(CardModelPtr card, int64_t currentCooldown = 0, int64_t killStacks = 0,
                          std::optional<int64_t> remainingUses = std::nullopt);

    // Shared, read-only; never null.
    CardModelPtr card;
    // Turns until it can be activated again; 0 is ready.
    int64_t currentCooldown = 0;
    // -1 is unlimited.
    int64_t remainingUses = -1;
    // Hit points of a possessed item.
    std::optional<int64_t> possessedHp;
    // Kills counted while equipped.
    int64_t killStacks = 0;

    // Spends a use and starts the cooldown; true when the item is used up (consumable, or no
    // uses left).
    bool use();
    // Ready, not used up, and it has an activated ability.
    bool canActivate() const;
    // The cap of the first "on_equipped_unit_kills" effect; -1 without one.
    int64_t maxKillStacks() const;
    // It counts kills and has not reached its cap.
    bool canGainKillStacks() const;
    // A possessed item goes back to the hand, anything else to the scrap.
    ItemDestination getDestinationOnUnequip() const;

private:
    const ItemConfig* config() const { return card->item_config ? &*card->item_config : nullptr; }
};

} // namespace zd
