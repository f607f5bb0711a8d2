/*
 * Shows what a card demands besides its normal cost, in a tinted box. The constructor decides
 * whether there is anything to show and stores the cost only then; build() either collapses the
 * section or derives one colour and one icon from the cost's type. That colour, at different
 * opacities, serves fill, border, icon and text.
 */
#include "screens/debug/widgets/info_panel/cast_cost_section.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "widgets/material_colors.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zd {

CastCostSection::CastCostSection(const CardModel& card, QWidget* parent) : InfoPanelSection(parent) {
    // A free cost is dropped here, so an empty m_cost stands for both "none" and "free" and later
    // code needs one test.
    if (card.cast_cost && !card.cast_cost->isFreeCost()) {
        m_cost = card.cast_cost;
    }
    rebuild();
}

// Tests the same type words as iconFor; a new kind needs a branch in both, or it falls back to
// yellow or the warning icon.
QColor CastCostSection::colorFor(const std::string& type) {
    if (type == "sacrifice_units") {
        return QColor::fromRgba(MaterialColors::red.primary());
    }
    if (type == "discard_cards") {
        return QColor::fromRgba(MaterialColors::orange.primary());
    }
    if (type == "pay_hp") {
        return QColor::fromRgba(MaterialColors::pink.primary());
    }
    return QColor::fromRgba(MaterialColors::yellow.primary());
}

std::string CastCostSection::iconFor(const std::string& type) {
    if (type == "sacrifice_units") {
        return "group_remove";
    }
    if (type == "discard_cards") {
        return "delete_outline";
    }
    if (type == "pay_hp") {
        return "favorite";
    }
    return "warning";
}

void CastCostSection::build() {
    // Cleared before the early return, so the accessors give null when there is no cost.
    m_box = nullptr;
    m_icon = nullptr;
    m_title = nullptr;
    m_costLabel = nullptr;
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (!m_cost) {
        // The limit is not lifted again below, because m_cost does not change after the
        // constructor.
        setMaximumHeight(0);
        return;
    }
    const QColor colour = colorFor(m_cost->type);
    outer->addStretch(1);
    m_box = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(colour, 0.15), withOpacity(colour, 0.5), 1.0, 6.0},
                             QBoxLayout::TopToBottom, QMarginsF(10, 6, 10, 6), this);
    outer->addWidget(m_box);
    outer->addStretch(1);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(0);
    heading->addStretch(1);
    m_icon = new InfoPanelIcon(iconFor(m_cost->type), 14, colour, m_box);
    heading->addWidget(m_icon, 0, Qt::AlignVCenter);
    addGap(heading, 4);
    m_title = new InfoPanelLabel(QStringLiteral("CAST COST"), infoPanelFont(9, true, false, 1.0), colour, m_box);
    heading->addWidget(m_title, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    // The heading was made without a parent; adding it here hands it to the box's layout.
    m_box->content()->addLayout(heading);
    addGap(m_box->content(), 2);
    QFont font = infoPanelFont(10);
    font.setWeight(QFont::Medium);
    m_costLabel =
        new InfoPanelLabel(QString::fromStdString(m_cost->displayString()), font, withOpacity(colour, 0.9), m_box);
    m_costLabel->setAlignment(Qt::AlignHCenter);
    m_costLabel->setWordWrap(true);
    m_box->content()->addWidget(m_costLabel);
}

} // namespace zd
