#include "screens/debug/widgets/info_panel/debuffs_section.h"

#include "screens/debug/widgets/info_panel/buff_debuff_chip.h"
#include "screens/debug/widgets/info_panel/effect_section_frame.h"

#include <utility>

namespace zd {

DebuffsSection::DebuffsSection(std::vector<BuffDebuffInstance> debuffs, QWidget* parent)
    : InfoPanelSection(parent), m_list(std::move(debuffs)) {
    rebuild();
}

void DebuffsSection::build() {
    m_chips.clear();
    for (const BuffDebuffInstance& effect : m_list) {
        m_chips.push_back(new BuffDebuffChip(effect, false, this));
    }
    layOutEffectSection(this, kDebuffPalette, "arrow_downward", QStringLiteral("DEBUFFS"), m_chips, &m_title, &m_count);
}

} // namespace zd
