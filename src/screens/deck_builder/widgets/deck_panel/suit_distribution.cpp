/*
 * Shows how many cards of each shown suit a deck holds. The constructor makes one
 * symbol-over-count column per suit, and setDistribution later rewrites just the count texts, so a
 * refresh makes and removes no widgets.
 */
#include "screens/deck_builder/widgets/deck_panel/suit_distribution.h"

#include "screens/deck_builder/models/deck_panel_rules.h"
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"
#include "widgets/material_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zd {

SuitItem::SuitItem(const std::string& suit, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SuitItem"));
    setAccessibleName(QString::fromStdString(suit));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        panelLabel(QString::fromStdString(deckSuitSymbol(suit)), deckSuitColor(suit), panelFont(18, true), this), 0,
        Qt::AlignHCenter);
    // Starts at "0", so countText gives a number even before the first setCount.
    m_count = panelLabel(QStringLiteral("0"), MaterialColors::grey.shade(300), panelFont(11), this);
    column->addWidget(m_count, 0, Qt::AlignHCenter);
}

void SuitItem::setCount(int64_t count) { m_count->setText(QString::number(count)); }

QString SuitItem::countText() const { return m_count->text(); }

SuitDistribution::SuitDistribution(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SuitDistribution"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(
        panelLabel(QStringLiteral("Suit Distribution"), MaterialColors::grey.shade(300), panelFont(12, true), this));
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    // The slot in m_items follows kShownSuits, and setDistribution relies on the same index. A
    // stretch before each item and one after the last make five equal gaps.
    for (size_t i = 0; i < 4; ++i) {
        m_items[i] = new SuitItem(std::string(kShownSuits[i]), this);
        row->addStretch(1);
        row->addWidget(m_items[i]);
    }
    row->addStretch(1);
    column->addLayout(row);
}

void SuitDistribution::setDistribution(const DeckCountMap& suits) {
    for (size_t i = 0; i < 4; ++i) {
        // A suit missing from the map comes back as a null pointer and shows 0, which also clears
        // a count left from an earlier deck.
        const int64_t* count = suits.find(kShownSuits[i]);
        m_items[i]->setCount(count ? *count : 0);
    }
}

} // namespace zd
