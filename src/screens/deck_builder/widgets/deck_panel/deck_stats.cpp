/*
 * Stacks the cost curve, karma bar and suit row under a title and feeds them from the draft.
 * refresh first decides by the number of copies whether the box is shown at all, and only then
 * passes each part its own figures. The parts are made once and kept.
 */
#include "screens/deck_builder/widgets/deck_panel/deck_stats.h"

#include "screens/deck_builder/models/deck_draft.h"
#include "screens/deck_builder/models/deck_panel_rules.h"
#include "screens/deck_builder/widgets/deck_panel/cost_curve.h"
#include "screens/deck_builder/widgets/deck_panel/karma_bar.h"
#include "screens/deck_builder/widgets/deck_panel/suit_distribution.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zd {

DeckStats::DeckStats(QWidget* parent, Ticker& ticker) : PanelBox(parent) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("DeckStats"));
    setLook(QColor::fromRgba(grey.shade(850)), QColor(255, 255, 255, 20), 1, 8);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(12);
    auto* title = new QHBoxLayout();
    title->setSpacing(8);
    title->addWidget(panelIconLabel(MaterialIcons::barChart, 20, blue.shade(300), this));
    title->addWidget(panelLabel(QStringLiteral("Deck Statistics"), grey.shade(100), panelFont(14, true), this));
    title->addStretch(1);
    column->addLayout(title);
    // The ticker goes to the cost curve alone; the other two parts are built without it.
    m_costCurve = new CostCurve(this, ticker);
    column->addWidget(m_costCurve);
    m_karmaBar = new KarmaBar(this);
    column->addWidget(m_karmaBar);
    m_suits = new SuitDistribution(this);
    column->addWidget(m_suits);
    // Starts hidden, as no draft counts as 0 copies.
    refresh(nullptr);
}

void DeckStats::refresh(const DeckDraft* deck) {
    const int64_t total = deck ? deck->totalCards() : 0;
    // Without a copy the box is an empty element of no size.
    setVisible(total > 0);
    // Also guards the pointer: a total above 0 is possible only with a draft, so deck may be used
    // freely below. The parts keep their old figures while hidden.
    if (total <= 0) {
        return;
    }
    m_costCurve->setCurve(deck->costCurve());
    m_karmaBar->setDistribution(deck->karmaDistribution(), total);
    const DeckCountMap suits = deck->suitDistribution();
    // The suit row can be absent while the rest of the box is shown. It is still given the new
    // figures, so it holds nothing outdated.
    m_suits->setVisible(hasShownSuit(suits));
    m_suits->setDistribution(suits);
}

} // namespace zd
