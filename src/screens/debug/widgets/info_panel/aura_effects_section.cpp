#include "screens/debug/widgets/info_panel/aura_effects_section.h"

#include "game/core/models/unit_on_board.h"
#include "screens/debug/widgets/info_panel/aura_buff_chip.h"
#include "screens/debug/widgets/info_panel/aura_chip.h"
#include "screens/debug/widgets/info_panel/effect_section_frame.h"
#include "utils/unit_effect_lists.h"

#include <algorithm>

namespace zd {

namespace {

bool named(const std::vector<BuffDebuffInstance>& list, const char* name) {
    return std::any_of(list.begin(), list.end(), [&](const BuffDebuffInstance& e) { return e.name == name; });
}

} // namespace

AuraEffectsSection::AuraEffectsSection(const UnitOnBoard& unit, QWidget* parent)
    : InfoPanelSection(parent), m_auraBuffs(getAuraBuffs(unit)), m_auraDebuffs(getAuraDebuffs(unit)) {
    // The plain chips stand for bonuses that no aura buff already shows.
    if (unit.auraHealPerTurn() > 0 && !named(m_auraBuffs, "Healing Aura")) {
        m_plainLabels.push_back(QStringLiteral("+") + QString::number(unit.auraHealPerTurn()) +
                                QStringLiteral(" HP/turn"));
    }
    if (unit.auraDamageReduction() > 0 && !named(m_auraBuffs, "Protection Aura")) {
        m_plainLabels.push_back(QStringLiteral("-") + QString::number(unit.auraDamageReduction()) +
                                QStringLiteral(" DMG taken"));
    }
    rebuild();
}

void AuraEffectsSection::build() {
    m_chips.clear();
    for (const QString& label : m_plainLabels) {
        m_chips.push_back(new AuraChip(label, this));
    }
    for (const BuffDebuffInstance& effect : m_auraBuffs) {
        m_chips.push_back(new AuraBuffChip(effect, true, this));
    }
    for (const BuffDebuffInstance& effect : m_auraDebuffs) {
        m_chips.push_back(new AuraBuffChip(effect, false, this));
    }
    layOutEffectSection(this, kAuraPalette, "bubble_chart", QStringLiteral("AURA EFFECTS"), m_chips, &m_title,
                        &m_count);
}

} // namespace zd
