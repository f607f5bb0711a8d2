/*
 * Collects a unit's aura effects into one ordered list of chip makers and passes it to the
 * EffectChipSection base. The unit's own heal and damage-reduction totals are checked against the
 * aura buffs by name, so that a bonus is not shown both as a plain chip and as a buff chip.
 */
#include "screens/debug/widgets/info_panel/aura_effects_section.h"

#include "game/core/models/unit_on_board.h"
#include "screens/debug/widgets/info_panel/aura_buff_chip.h"
#include "screens/debug/widgets/info_panel/aura_chip.h"
#include "utils/unit_effect_lists.h"

#include <algorithm>

namespace zd {

namespace {

// The match is exact and case-sensitive, so a renamed aura would bring its plain chip back.
bool auraBuffNamed(const std::vector<BuffDebuffInstance>& list, const char* name) {
    return std::any_of(list.begin(), list.end(), [&](const BuffDebuffInstance& e) { return e.name == name; });
}

std::vector<EffectChipMaker> auraChips(const UnitOnBoard& unit) {
    std::vector<BuffDebuffInstance> auraBuffs = getAuraBuffs(unit);
    // The plain chips stand for bonuses that no aura buff already shows.
    std::vector<QString> plainLabels;
    if (unit.auraHealPerTurn() > 0 && !auraBuffNamed(auraBuffs, "Healing Aura")) {
        plainLabels.push_back(QStringLiteral("+") + QString::number(unit.auraHealPerTurn()) +
                              QStringLiteral(" HP/turn"));
    }
    if (unit.auraDamageReduction() > 0 && !auraBuffNamed(auraBuffs, "Protection Aura")) {
        plainLabels.push_back(QStringLiteral("-") + QString::number(unit.auraDamageReduction()) +
                              QStringLiteral(" DMG taken"));
    }
    // The name checks above must come first, because the next statement moves auraBuffs away.
    std::vector<EffectChipMaker> makers = effectChipMakers<AuraChip>(std::move(plainLabels));
    // Elements of an initializer list are const, so the loop variable is a copy whose makers can
    // then be moved out.
    for (std::vector<EffectChipMaker> more : {effectChipMakers<AuraBuffChip>(std::move(auraBuffs), true),
                                              effectChipMakers<AuraBuffChip>(getAuraDebuffs(unit), false)}) {
        makers.insert(makers.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return makers;
}

} // namespace

AuraEffectsSection::AuraEffectsSection(const UnitOnBoard& unit, QWidget* parent)
    : EffectChipSection(kAuraPalette, "bubble_chart", QStringLiteral("AURA EFFECTS"), auraChips(unit), parent) {}

} // namespace zd
