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
    : QWidget(parent) {
    setObjectName(QStringLiteral("CastleDropdownItem"));
    setAccessibleName(QString::fromStdString(card->name));
    const std::optional<std::string> suit = card->stats ? card->stats->suit : std::nullopt;
    const std::optional<std::string> rank = card->stats ? card->stats->heroRank : std::nullopt;
    const QRgb suitColour = deckSuitColor(suit);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_suit = panelLabel(QString::fromStdString(deckSuitSymbol(suit)), suitColour, panelFont(16, true), this);
    row->addWidget(m_suit);
    row->addSpacing(6);
    m_rank = panelLabel(QString::fromStdString(deckRankName(rank)), suitColour, panelFont(13, true), this);
    row->addWidget(m_rank);
    row->addSpacing(6);
    const QString name = QString::fromStdString(card->name);
    m_name = new PanelElidedLabel(name, MaterialColors::grey.primary(), panelFont(12), this);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_name, 1);
    row->addSpacing(6);
    m_chip = new ViewChip(name, std::move(onPreview), this);
    row->addWidget(m_chip);
    if (card->stats) {
        const CandidateStats stats = addCandidateStats(row, this, card->stats->hp, MaterialIcons::visibility,
                                                       0xFF4DD0E1, castleRowVision(*card->stats));
        m_stats = stats.box;
        m_hp = stats.hp;
        m_vision = stats.figure;
    }
}

void CastleDropdownItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The rank and the start of the name.
    const int text = m_suit->sizeHint().width() + m_rank->sizeHint().width() + 12 + 60;
    fitCandidateRow(width(), text, m_chip, m_stats);
}

} // namespace zd
