/*
 * Draws a chip that holds just a text, in a style that AuraBuffChip also passes to its own base,
 * so a change to auraChipStyle() alters both kinds of chip.
 */
#include "screens/debug/widgets/info_panel/aura_chip.h"

#include "screens/debug/widgets/info_panel/effect_section_frame.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"

namespace zd {

InfoPanelBoxStyle auraChipStyle() {
    const QColor purple = QColor::fromRgba(kAuraPalette.base);
    return InfoPanelBoxStyle{withOpacity(purple, 0.2), withOpacity(purple, 0.4), 1.0, 4.0};
}

AuraChip::AuraChip(const QString& label, QWidget* parent)
    : InfoPanelBox(auraChipStyle(), QBoxLayout::LeftToRight, QMarginsF(6, 3, 6, 3), parent) {
    m_label = new InfoPanelLabel(label, infoPanelFont(9, true), QColor::fromRgba(kAuraPalette.name), this);
    content()->addWidget(m_label);
    // Fixed both ways, so unlike AuraBuffChip this chip does not shrink in a narrow row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace zd
