/*
 * Keeps the use, cooldown and kill counters of an equipped item and answers what they allow. The
 * limits are read from the shared card on each call, while the counters live in the item itself.
 * use() does not ask canActivate() first, so a caller that needs the check makes it beforehand.
 */
#include "game/core/models/equipped_item.h"

#include <algorithm>

namespace zd {

namespace {

const char* const kKillTrigger = "on_equipped_unit_kills";

const CardEffect* firstKillEffect(const CardModel& card) {
    auto it = std::find_if(card.effects.begin(), card.effects.end(),
                           [](const CardEffect& effect) { return effect.trigger == kKillTrigger; });
    return it == card.effects.end() ? nullptr : &*it;
}

} // namespace

EquippedItem::EquippedItem(CardModelPtr itemCard, int64_t cooldown, int64_t stacks, std::optional<int64_t> uses)
    : card(std::move(itemCard)), currentCooldown(cooldown), killStacks(stacks) {
    // config() and the kill-stack methods dereference card unchecked, so a null one is replaced by
    // an empty card.
    if (!card) {
        card = std::make_shared<const CardModel>();
    }
    const ItemConfig* cfg = config();
    // An explicit count wins, even 0, which leaves the item unable to activate.
    remainingUses = uses ? *uses : (cfg && cfg->uses ? *cfg->uses : -1);
    if (cfg && cfg->possessed && cfg->possessed_hp) {
        possessedHp = cfg->possessed_hp;
    }
}

bool EquippedItem::use() {
    // Only positive counts drop: -1 stays unlimited, and 0 cannot slip to -1 and become unlimited.
    if (remainingUses > 0) {
        remainingUses -= 1;
    }
    const ItemConfig* cfg = config();
    if (cfg && cfg->cooldown_turns && *cfg->cooldown_turns > 0) {
        currentCooldown = *cfg->cooldown_turns;
    }
    return cfg != nullptr && (cfg->consumable || remainingUses == 0);
}

bool EquippedItem::canActivate() const {
    const ItemConfig* cfg = config();
    return currentCooldown < 1 && remainingUses != 0 && cfg != nullptr && cfg->activate_cost.has_value();
}

int64_t EquippedItem::maxKillStacks() const {
    const CardEffect* effect = firstKillEffect(*card);
    return effect && effect->max_stacks ? *effect->max_stacks : -1;
}

bool EquippedItem::canGainKillStacks() const {
    if (firstKillEffect(*card) == nullptr) {
        return false;
    }
    const int64_t cap = maxKillStacks();
    // With a cap of 3, 2 stacks may still grow and 3 may not.
    return cap < 0 || killStacks < cap;
}

ItemDestination EquippedItem::getDestinationOnUnequip() const {
    const ItemConfig* cfg = config();
    return cfg && cfg->possessed ? ItemDestination::hand : ItemDestination::scrap;
}

} // namespace zd
