#include "screens/debug/widgets/info_panel/shields_section.h"

#include "screens/debug/widgets/info_panel/effect_section_frame.h"
#include "screens/debug/widgets/info_panel/shield_chip.h"

#include <utility>

namespace zd {

ShieldsSection::ShieldsSection(std::vector<ShieldInstance> shields, QWidget* parent)
    : InfoPanelSection(parent), m_list(std::move(shields)) {
    rebuild();
}

void ShieldsSection::build() {
    m_chips.clear();
    for (const ShieldInstance& shield : m_list) {
        m_chips.push_back(new ShieldChip(shield, this));
    }
    layOutEffectSection(this, kShieldPalette, "shield", QStringLiteral("SHIELDS"), m_chips, &m_title, &m_count);
}

} // namespace zd
