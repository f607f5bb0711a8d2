/*
 * Shows a list of words as rounded, upper-case labels in a wrapping flow, made from a copy kept in
 * the widget.
 */
#include "screens/debug/widgets/info_panel/unit_subtypes_display.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "widgets/flow_layout.h"

#include <QVBoxLayout>

#include <utility>

namespace zd {

namespace {
constexpr QRgb kBlueGrey = 0xFF607D8B;
constexpr QRgb kText = 0xFFB0BEC5;
} // namespace

UnitSubtypesDisplay::UnitSubtypesDisplay(std::vector<std::string> subtypes, QWidget* parent)
    : InfoPanelSection(parent), m_subtypes(std::move(subtypes)) {
    // Runs after m_subtypes is filled, since build() reads it.
    rebuild();
}

void UnitSubtypesDisplay::build() {
    // Labels of an earlier build must not stay reachable through pillLabels().
    m_labels.clear();
    // An empty list still gets a layout, and the cap of 0 keeps the section from taking height.
    if (showsNothing()) {
        new QVBoxLayout(this);
        setMaximumHeight(0);
        return;
    }
    const InfoPanelSizes& z = sizes();
    const QColor blueGrey = QColor::fromRgba(kBlueGrey);
    auto* flow = new FlowLayout(this, z.paddingPx(6), z.paddingPx(4));
    flow->setCentredRows(true);
    QFont font = infoPanelFont(z.font(9), false, false, 0.5);
    // Set after infoPanelFont returns, so this weight replaces the one it chose; all pills share
    // the font.
    font.setWeight(QFont::DemiBold);
    for (const std::string& subtype : m_subtypes) {
        auto* pill = new InfoPanelBox(
            InfoPanelBoxStyle{withOpacity(blueGrey, 0.3), withOpacity(blueGrey, 0.6), 1.0, z.size(12)},
            QBoxLayout::LeftToRight, QMarginsF(z.padding(8), z.padding(3), z.padding(8), z.padding(3)), this);
        // Converting to QString before upper-casing lets letters outside ASCII change too, which a
        // bytewise change of the std::string would miss.
        auto* label =
            new InfoPanelLabel(QString::fromStdString(subtype).toUpper(), font, QColor::fromRgba(kText), pill);
        pill->content()->addWidget(label);
        flow->addWidget(pill);
        m_labels.push_back(label);
    }
}

} // namespace zd
