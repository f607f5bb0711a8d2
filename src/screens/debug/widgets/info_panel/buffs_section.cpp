#include "screens/debug/widgets/info_panel/buffs_section.h"

#include "screens/debug/widgets/info_panel/buff_debuff_chip.h"
#include "screens/debug/widgets/info_panel/effect_section_frame.h"

#include <utility>

namespace zd {

BuffsSection::BuffsSection(std::vector<BuffDebuffInstance> buffs, QWidget* parent)
    : InfoPanelSection(parent), m_list(std::move(buffs)) {
    rebuild();
}

void BuffsSection::build() {
    m_chips.clear();
    for (const BuffDebuffInstance& effect : m_list) {
        m_chips.push_back(new BuffDebuffChip(effect, true, this));
    }
    layOutEffectSection(this, kBuffPalette, "arrow_upward", QStringLiteral("BUFFS"), m_chips, &m_title, &m_count);
}

} // namespace zd
