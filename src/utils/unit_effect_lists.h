#pragma once

// Which of a unit's buffs and debuffs the info panel lists where. Effects an aura put on the unit
// are listed apart from the ordinary ones, and the buff list is completed by derived buffs that
// stand for a passive gold-scaling bonus, which the unit keeps as a plain number per damage type.

#include "game/core/models/buff_debuff_instance.h"

#include <string_view>
#include <vector>

namespace zd {

class UnitOnBoard;

// An effect whose sourceCardId begins with "aura:" (the aura system marks all of its own so);
// any other, also one without a source, is ordinary.
bool isAuraEffect(const BuffDebuffInstance& effect);

// The unit's buffs, and debuffs, that are not aura effects, in list order.
std::vector<BuffDebuffInstance> getNonAuraBuffs(const UnitOnBoard& unit);
std::vector<BuffDebuffInstance> getNonAuraDebuffs(const UnitOnBoard& unit);
// The unit's buffs, and debuffs, that are aura effects, in list order.
std::vector<BuffDebuffInstance> getAuraBuffs(const UnitOnBoard& unit);
std::vector<BuffDebuffInstance> getAuraDebuffs(const UnitOnBoard& unit);

// An aura buff or debuff, or an aura heal-per-turn or damage-reduction bonus of at least 1.
bool hasAuraEffects(const UnitOnBoard& unit);

// One "Hoarder's Greed" buff per damage type with a gold-scaling bonus above 0, in the bonus
// map's order: the bonus as its stacks, the matching passive's "max_atk_bonus" as its maximum,
// +1 ATK of the type per stack.
std::vector<BuffDebuffInstance> synthesizeDerivedBuffs(const UnitOnBoard& unit);

// getNonAuraBuffs followed by synthesizeDerivedBuffs.
std::vector<BuffDebuffInstance> getDisplayBuffs(const UnitOnBoard& unit);

} // namespace zd
