/*
 * Lays out an optional badge: an icon beside a title with a smaller line below it, in a tinted
 * box, or nothing when there is no content. One colour from the content serves the whole badge:
 * full strength for the icon and title, 80 % for the line, 50 % for the border and 15 % for the
 * fill.
 */
#include "screens/debug/widgets/info_panel/card_kind_badge.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

namespace zd {

CardKindBadge::CardKindBadge(std::optional<CardKindBadgeContent> content, QWidget* parent)
    : InfoPanelSection(parent), m_content(std::move(content)) {}

void CardKindBadge::build() {
    // Cleared before the content check, so all four pointers are null when the badge is empty.
    m_box = nullptr;
    m_icon = nullptr;
    m_title = nullptr;
    m_line = nullptr;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (!m_content) {
        setMaximumHeight(0);
        return;
    }
    // Fixed sizes: the badge does not follow the panel's scale.
    const QColor colour = m_content->color;
    // The top margin is set only once there is content, so an empty badge adds no space above what
    // follows.
    outer->setContentsMargins(0, 8, 0, 0);
    m_box = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(colour, 0.15), withOpacity(colour, 0.5), 1.5, 8.0},
                             QBoxLayout::LeftToRight, QMarginsF(12, 8, 12, 8), this);
    outer->addWidget(m_box);
    QBoxLayout* row = m_box->content();
    // This stretch and the equal one at the end keep the icon and texts centred in a wide box.
    row->addStretch(1);
    m_icon = new InfoPanelIcon(m_content->icon, 20, colour, m_box);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    addGap(row, 8);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    m_title = new InfoPanelLabel(m_content->title, infoPanelFont(12, true, false, 1.0), colour, m_box);
    m_line = new InfoPanelLabel(m_content->line, infoPanelFont(9), withOpacity(colour, 0.8), m_box);
    column->addWidget(m_title, 0, Qt::AlignLeft);
    column->addWidget(m_line, 0, Qt::AlignLeft);
    row->addLayout(column);
    row->addStretch(1);
}

} // namespace zd
