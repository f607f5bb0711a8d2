/*
 * Turns an optional source name into a text and a colour, both worked out once at construction,
 * and lays them out as a centred row of icon and label in a tinted box.
 */
#include "screens/debug/widgets/info_panel/viewing_card_source_banner.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "widgets/material_colors.h"

#include <QVBoxLayout>

namespace zd {

ViewingCardSourceBanner::ViewingCardSourceBanner(std::optional<std::string> source,
                                                 std::optional<std::string> player1Name, QWidget* parent)
    : InfoPanelSection(parent), m_text(bannerText(source)), m_color(bannerColor(source, player1Name)) {
    // build() reads m_text and m_color, so both must be set before this call.
    rebuild();
}

QString ViewingCardSourceBanner::bannerText(const std::optional<std::string>& source) {
    if (!source) {
        return QStringLiteral("Card Preview");
    }
    return QString::fromStdString(*source) + QStringLiteral("'s Card");
}

QColor ViewingCardSourceBanner::bannerColor(const std::optional<std::string>& source,
                                            const std::optional<std::string>& player1Name) {
    // The names must match exactly, case included. A source with no known player 1 name counts as
    // not own and turns red, while no source is blue even then.
    const bool own = !source || (player1Name && *source == *player1Name);
    return QColor::fromRgba(own ? MaterialColors::blue.primary() : MaterialColors::red.primary());
}

void ViewingCardSourceBanner::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_box = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(m_color, 0.2), withOpacity(m_color, 0.5), 1.0, 4.0},
                             QBoxLayout::LeftToRight, QMarginsF(12, 6, 12, 6), this);
    outer->addWidget(m_box);
    QBoxLayout* row = m_box->content();
    // This stretch and its twin at the end share the spare width, which keeps the row centred.
    row->addStretch(1);
    row->addWidget(new InfoPanelIcon("visibility", 14, m_color, m_box), 0, Qt::AlignVCenter);
    addGap(row, 6);
    m_label = new InfoPanelLabel(m_text, infoPanelFont(11, true), m_color, m_box, true);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

} // namespace zd
