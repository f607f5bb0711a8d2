#include "screens/deck_builder/widgets/deck_panel/hero_dropdown_item.h"

#include "screens/deck_builder/models/deck_panel_rules.h"
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"
#include "screens/deck_builder/widgets/deck_panel/view_chip.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>

#include <tuple>

namespace zd {

CandidateStats addCandidateStats(QHBoxLayout* row, QWidget* parent, int64_t hp, char16_t icon, QRgb iconColor,
                                 int64_t figure) {
    const QRgb text = MaterialColors::grey.shade(300);
    CandidateStats stats;
    stats.box = new QWidget(parent);
    auto* line = new QHBoxLayout(stats.box);
    line->setContentsMargins(8, 0, 0, 0);
    line->setSpacing(2);
    line->addWidget(panelIconLabel(MaterialIcons::favorite, 12, 0xFFE57373, stats.box));
    stats.hp = panelLabel(QString::number(hp), text, panelFont(11), stats.box);
    line->addWidget(stats.hp);
    line->addSpacing(4);
    line->addWidget(panelIconLabel(icon, 12, iconColor, stats.box));
    stats.figure = panelLabel(QString::number(figure), text, panelFont(11), stats.box);
    line->addWidget(stats.figure);
    row->addWidget(stats.box);
    return stats;
}

void fitCandidateRow(int width, int textWidth, QWidget* chip, QWidget* stats) {
    const int chipWidth = chip ? chip->sizeHint().width() + 6 : 0;
    const int statsWidth = stats ? stats->sizeHint().width() : 0;
    if (stats) {
        stats->setVisible(width >= textWidth + chipWidth + statsWidth);
    }
    if (chip) {
        chip->setVisible(width >= textWidth / 2 + chipWidth);
    }
}

HeroDropdownItem::HeroDropdownItem(const CardModelPtr& card, std::function<void()> onPreview, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("HeroDropdownItem"));
    setAccessibleName(QString::fromStdString(card->name));
    const std::optional<std::string> suit = card->stats ? card->stats->suit : std::nullopt;
    const QRgb suitColour = deckSuitColor(suit);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_suit = panelLabel(QString::fromStdString(deckSuitSymbol(suit)), suitColour, panelFont(16, true), this);
    row->addWidget(m_suit);
    row->addSpacing(6);
    const HeroRowTitle title = heroRowTitle(*card);
    m_primary = new PanelElidedLabel(QString::fromStdString(title.primary), suitColour, panelFont(13, true), this);
    row->addWidget(m_primary, 0);
    row->addSpacing(4);
    m_secondary =
        panelLabel(QString::fromStdString(title.secondary), MaterialColors::grey.primary(), panelFont(12), this);
    row->addWidget(m_secondary);
    row->addStretch(1);
    row->addSpacing(6);
    m_chip = new ViewChip(QString::fromStdString(card->name), std::move(onPreview), this);
    row->addWidget(m_chip);
    if (card->stats) {
        const CandidateStats stats =
            addCandidateStats(row, this, card->stats->hp, MaterialIcons::speed, 0xFF64B5F6, heroRowSpeed(*card->stats));
        m_stats = stats.box;
        m_hp = stats.hp;
        m_stat = stats.figure;
    }
}

void HeroDropdownItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int text = m_suit->sizeHint().width() + 10 + m_primary->sizeHint().width() + m_secondary->sizeHint().width();
    fitCandidateRow(width(), text, m_chip, m_stats);
}

} // namespace zd
