/*
 * Lays out status names as pills in a wrapping row below a caption. The section owns its list of
 * names, so build can create the pills again from it at the panel's sizes.
 */
#include "screens/debug/widgets/info_panel/status_effects_display.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "widgets/flow_layout.h"
#include "widgets/material_colors.h"

#include <QVBoxLayout>

#include <utility>

namespace zd {

namespace {
constexpr QRgb kPurple = 0xFF9C27B0;
} // namespace

StatusEffectsDisplay::StatusEffectsDisplay(std::vector<std::string> statuses, QWidget* parent)
    : InfoPanelSection(parent), m_statuses(std::move(statuses)) {
    rebuild();
}

void StatusEffectsDisplay::build() {
    const InfoPanelSizes& z = sizes();
    // Emptied first, so that the list holds the labels of this build only and none from an earlier
    // one.
    m_labels.clear();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new InfoPanelLabel(QStringLiteral("Status:"), infoPanelFont(z.font(10)),
                                         QColor::fromRgba(MaterialColors::grey.shade(300)), this));
    addGap(column, z.paddingPx(4));
    // The pills get a container of their own, because they wrap by width while the column stacks
    // caption, gap and container.
    auto* run = new QWidget(this);
    auto* flow = new FlowLayout(run, z.paddingPx(4), z.paddingPx(4));
    // With no statuses the loop adds no pill but the caption still shows.
    for (const std::string& status : m_statuses) {
        auto* pill = new InfoPanelBox(
            InfoPanelBoxStyle{withOpacity(QColor::fromRgba(kPurple), 0.3), Qt::transparent, 0.0, z.size(4)},
            QBoxLayout::LeftToRight, QMarginsF(z.padding(6), z.padding(2), z.padding(6), z.padding(2)), run);
        auto* label = new InfoPanelLabel(QString::fromStdString(status), infoPanelFont(z.font(9)), Qt::white, pill);
        pill->content()->addWidget(label);
        flow->addWidget(pill);
        m_labels.push_back(label);
    }
    column->addWidget(run);
}

} // namespace zd
