/*
 * Builds the row of one castle candidate on top of the shared candidate row. It adds the rank and
 * the name to the base's layout, then calls finishRow, which must come last for its parts to
 * follow the name. A card without stats still gets a row, with no rank and a vision of 0.
 */
#include "screens/deck_builder/widgets/deck_panel/castle_dropdown_item.h"

#include "screens/deck_builder/models/deck_panel_rules.h"
#include "screens/deck_builder/widgets/deck_panel/hero_dropdown_item.h"
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"
#include "screens/deck_builder/widgets/deck_panel/view_chip.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>

#include <tuple>

namespace zd {

CastleDropdownItem::CastleDropdownItem(const CardModelPtr& card, std::function<void()> onPreview, QWidget* parent)
    : CandidateDropdownItem(card, QStringLiteral("CastleDropdownItem"), parent) {
    const std::optional<std::string> rank = card->stats ? card->stats->heroRank : std::nullopt;
    m_rank = panelLabel(QString::fromStdString(deckRankName(rank)), m_suitColour, panelFont(13, true), this);
    m_row->addWidget(m_rank);
    m_row->addSpacing(6);
    m_name =
        new PanelElidedLabel(QString::fromStdString(card->name), MaterialColors::grey.primary(), panelFont(12), this);
    // Ignored keeps the name's full length out of the layout's width, and the stretch of 1 gives
    // it what is left, so a long name cannot widen the row.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_row->addWidget(m_name, 1);
    finishRow(card, std::move(onPreview), MaterialIcons::visibility, 0xFF4DD0E1,
              card->stats ? castleRowVision(*card->stats) : 0);
}

// The rank and the start of the name.
int CastleDropdownItem::textWidth() const { return m_suit->sizeHint().width() + m_rank->sizeHint().width() + 12 + 60; }

} // namespace zd
