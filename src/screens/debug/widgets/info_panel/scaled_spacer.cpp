/*
 * Takes up vertical room without drawing anything: the fixed height is the base height run through
 * the panel's padding scale.
 */
#include "screens/debug/widgets/info_panel/scaled_spacer.h"

#include "screens/debug/widgets/info_panel/card_panel_parts.h"

namespace zd {

ScaledSpacer::ScaledSpacer(double height, QWidget* parent) : InfoPanelSection(parent), m_height(height) {
    setObjectName(QString::fromLatin1(kCardPanelGap.data(), static_cast<int>(kCardPanelGap.size())));
    rebuild();
}

void ScaledSpacer::build() { setFixedHeight(sizes().paddingPx(m_height)); }

} // namespace zd
