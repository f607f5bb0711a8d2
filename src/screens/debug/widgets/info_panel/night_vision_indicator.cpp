/*
 * Builds a single line with a moon icon and an italic label, both in one fixed colour. All lengths
 * come from the section's sizes, and the content depends on no unit or state, so whoever creates
 * the widget decides whether it applies.
 */
#include "screens/debug/widgets/info_panel/night_vision_indicator.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"

#include <QHBoxLayout>

namespace zd {

namespace {
constexpr QRgb kIndigo = 0xFF7986CB;
} // namespace

NightVisionIndicator::NightVisionIndicator(QWidget* parent) : InfoPanelSection(parent) { rebuild(); }

void NightVisionIndicator::build() {
    const InfoPanelSizes& z = sizes();
    const QColor colour = QColor::fromRgba(kIndigo);
    auto* line = new QHBoxLayout(this);
    // The gap to whatever stands above is part of this widget, so leaving the widget out leaves no
    // gap behind.
    line->setContentsMargins(0, z.paddingPx(4), 0, 0);
    line->setSpacing(0);
    line->addWidget(new InfoPanelIcon("nightlight_round", z.size(12), colour, this), 0, Qt::AlignVCenter);
    addGap(line, z.paddingPx(4));
    m_label = new InfoPanelLabel(QStringLiteral("Night Vision"), infoPanelFont(z.font(10), false, true), colour, this);
    line->addWidget(m_label, 0, Qt::AlignVCenter);
    // Keeps icon and label together at the left.
    line->addStretch(1);
}

} // namespace zd
