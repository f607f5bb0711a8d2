/*
 * Builds a candidate row in three steps that must keep their order: the base constructor adds the
 * suit symbol, the derived constructor adds its texts, and finishRow appends the chip and the
 * figures. From then on each resize compares the row's width with the size hints of its parts and
 * hides what does not fit.
 */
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

// Both icons and figures sit in one box, so hiding it removes them together with the left margin
// of 8. The returned pointers are not owned by the caller; parent owns the box and the box its
// labels.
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

// With texts 120 wide, a chip of 44 and figures of 70, the figures need 120 + 50 + 70 = 240 and
// the chip needs 60 + 50 = 110. At 200 only the chip stays, at 100 neither. The tests use size
// hints, not what is visible now, so the result does not depend on the previous width.
void fitCandidateRow(int width, int textWidth, QWidget* chip, QWidget* stats) {
    // The 6 is the gap finishRow puts before the chip.
    const int chipWidth = chip ? chip->sizeHint().width() + 6 : 0;
    const int statsWidth = stats ? stats->sizeHint().width() : 0;
    if (stats) {
        stats->setVisible(width >= textWidth + chipWidth + statsWidth);
    }
    if (chip) {
        chip->setVisible(width >= textWidth / 2 + chipWidth);
    }
}

// The card must not be null. One without stats is passed on as having no suit.
CandidateDropdownItem::CandidateDropdownItem(const CardModelPtr& card, const QString& objectName, QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    setAccessibleName(QString::fromStdString(card->name));
    const std::optional<std::string> suit = card->stats ? card->stats->suit : std::nullopt;
    m_suitColour = deckSuitColor(suit);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_suit = panelLabel(QString::fromStdString(deckSuitSymbol(suit)), m_suitColour, panelFont(16, true), this);
    m_row->addWidget(m_suit);
    m_row->addSpacing(6);
}

void CandidateDropdownItem::finishRow(const CardModelPtr& card, std::function<void()> onPreview, char16_t icon,
                                      QRgb iconColor, int64_t figure) {
    m_row->addSpacing(6);
    m_chip = new ViewChip(QString::fromStdString(card->name), std::move(onPreview), this);
    m_row->addWidget(m_chip);
    // Without stats the three pointers stay null, which fitCandidateRow and the hpLabel and
    // statLabel getters allow for.
    if (card->stats) {
        const CandidateStats stats = addCandidateStats(m_row, this, card->stats->hp, icon, iconColor, figure);
        m_stats = stats.box;
        m_hp = stats.hp;
        m_figure = stats.figure;
    }
}

void CandidateDropdownItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // textWidth reads labels made by the derived constructor, so a row must be complete before it
    // is resized.
    fitCandidateRow(width(), textWidth(), m_chip, m_stats);
}

HeroDropdownItem::HeroDropdownItem(const CardModelPtr& card, std::function<void()> onPreview, QWidget* parent)
    : CandidateDropdownItem(card, QStringLiteral("HeroDropdownItem"), parent) {
    const HeroRowTitle title = heroRowTitle(*card);
    // The name is the eliding label and the grey rest a plain one, so it is the name that can be
    // shortened when space runs out.
    m_primary = new PanelElidedLabel(QString::fromStdString(title.primary), m_suitColour, panelFont(13, true), this);
    m_row->addWidget(m_primary, 0);
    m_row->addSpacing(4);
    m_secondary =
        panelLabel(QString::fromStdString(title.secondary), MaterialColors::grey.primary(), panelFont(12), this);
    m_row->addWidget(m_secondary);
    m_row->addStretch(1);
    // The 0 is never shown: finishRow adds figures only for a card with stats.
    finishRow(card, std::move(onPreview), MaterialIcons::speed, 0xFF64B5F6,
              card->stats ? heroRowSpeed(*card->stats) : 0);
}

int HeroDropdownItem::textWidth() const {
    // The 10 is the gap of 6 after the suit symbol plus the 4 between the two texts, and must
    // follow them if they change.
    return m_suit->sizeHint().width() + 10 + m_primary->sizeHint().width() + m_secondary->sizeHint().width();
}

} // namespace zd
