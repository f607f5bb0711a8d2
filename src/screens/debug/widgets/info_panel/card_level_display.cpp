/*
 * Turns a card's stats into one centred row of icon and level text, with an extra chip for heroes.
 * The constructor keeps its own copy of the stats and then lays out the row; the hero flag in that
 * copy decides colour, icon, wording and chip together. Fonts, icons, padding and gaps are taken
 * from the section's sizes on each build.
 */
#include "screens/debug/widgets/info_panel/card_level_display.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "widgets/material_colors.h"

#include <QHBoxLayout>

#include <utility>

namespace zd {

CardLevelDisplay::CardLevelDisplay(CardStats stats, QWidget* parent)
    : InfoPanelSection(parent), m_stats(std::move(stats)) {
    // Called here because a virtual call from the base constructor would not reach this class's
    // build(), and last because build() reads m_stats.
    rebuild();
}

QColor CardLevelDisplay::color() const {
    return QColor::fromRgba(isHero() ? MaterialColors::amber.primary() : MaterialColors::teal.primary());
}

void CardLevelDisplay::build() {
    const InfoPanelSizes& z = sizes();
    const QColor colour = color();
    // Cleared first because a unit that is no hero returns before these are assigned, and
    // maxChip() and maxLabel() must then give null.
    m_chip = nullptr;
    m_maxLabel = nullptr;

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    m_box = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(colour, 0.1), withOpacity(colour, 0.3), 1.0, z.size(6)},
                             QBoxLayout::LeftToRight,
                             QMarginsF(z.padding(12), z.padding(6), z.padding(12), z.padding(6)), this);
    outer->addWidget(m_box);
    outer->addStretch(1);

    QBoxLayout* row = m_box->content();
    m_icon = new InfoPanelIcon(isHero() ? "military_tech" : "grade", z.icon(14), colour, m_box);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    addGap(row, z.paddingPx(6));
    const QString text = QString::fromLatin1(isHero() ? "Starting Level: %1" : "Level: %1").arg(level());
    m_label = new InfoPanelLabel(text, infoPanelFont(z.font(11), true), colour, m_box);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    if (!isHero()) {
        return;
    }
    addGap(row, z.paddingPx(8));
    m_chip = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(colour, 0.2), Qt::transparent, 0.0, z.size(3)},
                              QBoxLayout::LeftToRight,
                              QMarginsF(z.padding(4), z.padding(1), z.padding(4), z.padding(1)), m_box);
    // The text is fixed; it does not come from m_stats.
    m_maxLabel =
        new InfoPanelLabel(QStringLiteral("Max: 5"), infoPanelFont(z.font(8)), withOpacity(colour, 0.8), m_chip);
    m_chip->content()->addWidget(m_maxLabel);
    row->addWidget(m_chip, 0, Qt::AlignVCenter);
}

} // namespace zd
