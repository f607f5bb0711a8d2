/*
 * Puts a spinner and the deck content into one layout and shows one of the two, depending on
 * whether the controller has a current draft. The controller's changed signal leads to refresh,
 * which fetches the draft anew and hands it to the header and then to each section. The champion,
 * castle, relic and list sections also get the controller itself when they are built, while the
 * header and the statistics work from the draft alone.
 */
#include "screens/deck_builder/widgets/deck_panel/deck_panel.h"

#include "screens/deck_builder/deck_builder_controller.h"
#include "screens/deck_builder/widgets/deck_panel/castle_selection.h"
#include "screens/deck_builder/widgets/deck_panel/deck_list.h"
#include "screens/deck_builder/widgets/deck_panel/deck_panel_header.h"
#include "screens/deck_builder/widgets/deck_panel/deck_stats.h"
#include "screens/deck_builder/widgets/deck_panel/hero_selection.h"
#include "screens/deck_builder/widgets/deck_panel/relic_selection.h"
#include "widgets/material_colors.h"
#include "widgets/progress_spinner.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zd {

DeckPanel::DeckPanel(DeckBuilderController* controller, QWidget* parent) : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("DeckPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_spinner = new ProgressSpinner(36, 4.0, QColor::fromRgba(MaterialColors::deepPurple.shade(300)), this);
    // Spinner and content both have stretch 1, but refresh hides one of them, so the visible one
    // gets the whole height.
    outer->addWidget(m_spinner, 1, Qt::AlignCenter);

    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new DeckPanelHeader(m_content);
    column->addWidget(m_header);
    m_scroll = new QScrollArea(m_content);
    m_scroll->setObjectName(QStringLiteral("DeckPanelScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport. As the horizontal bar is off, a section that
    // cannot become that narrow would be cut off with no way to scroll to the rest.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: 4px;"
                       " min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    auto* body = new QWidget(m_scroll);
    body->setObjectName(QStringLiteral("DeckPanelBody"));
    body->setAutoFillBackground(false);
    auto* sections = new QVBoxLayout(body);
    sections->setContentsMargins(12, 12, 12, 12);
    sections->setSpacing(12);
    m_heroes = new HeroSelection(controller, body);
    m_castles = new CastleSelection(controller, body);
    m_relic = new RelicSelection(controller, body);
    m_stats = new DeckStats(body);
    m_list = new DeckList(controller, body);
    sections->addWidget(m_heroes);
    sections->addWidget(m_castles);
    sections->addWidget(m_relic);
    sections->addWidget(m_stats);
    sections->addWidget(m_list);
    // Adds 12 to the bottom margin of 12, leaving 24 free below the list.
    sections->addSpacing(24 - 12);
    // Takes up the spare height when the sections are shorter than the viewport, which keeps them
    // at the top.
    sections->addStretch(1);
    m_scroll->setWidget(body);
    column->addWidget(m_scroll, 1);
    outer->addWidget(m_content, 1);

    // A null controller is allowed: nothing is connected and the panel stays on the spinner.
    if (controller) {
        connect(controller, &DeckBuilderController::changed, this, &DeckPanel::refresh);
    }
    // The signal reports later changes only, so the present state is fetched once here, after all
    // the parts exist.
    refresh();
}

void DeckPanel::refresh() {
    // m_controller is a QPointer, so a destroyed controller reads as null and counts as having no
    // draft.
    const DeckDraft* deck = m_controller ? m_controller->currentDeck() : nullptr;
    m_spinner->setVisible(deck == nullptr);
    m_content->setVisible(deck != nullptr);
    // The header takes a reference, so a null draft must not get past this point. The sections
    // keep their previous contents while they are hidden.
    if (deck == nullptr) {
        return;
    }
    m_header->refresh(*deck);
    m_heroes->refresh(deck);
    m_castles->refresh(deck);
    m_relic->refresh(deck);
    m_stats->refresh(deck);
    m_list->refresh(deck);
}

// Covers the whole panel, so the area around the spinner has the same grey when the content is
// hidden.
void DeckPanel::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor::fromRgba(MaterialColors::grey.shade(900)));
}

} // namespace zd
