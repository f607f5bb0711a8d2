#pragma once

// The deck panel's tests: a started deck builder controller over the deck builder's fixture pool
// on a fresh database, a page of a navigator holding the sections under test in one column,
// refreshed on every change of the controller, and the moves a player makes on them.

#include "screens/deck_builder/widgets/card_browser/card_browser_test_support.h"

#include "screens/deck_builder/models/deck_draft.h"
#include "screens/deck_builder/widgets/deck_panel/castle_selection.h"
#include "screens/deck_builder/widgets/deck_panel/choice_dropdown.h"
#include "screens/deck_builder/widgets/deck_panel/deck_list.h"
#include "screens/deck_builder/widgets/deck_panel/deck_stats.h"
#include "screens/deck_builder/widgets/deck_panel/hero_selection.h"
#include "screens/deck_builder/widgets/deck_panel/relic_selection.h"
#include "support/manual_clock.h"
#include "widgets/confirm_dialog.h"
#include "widgets/ticker.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd::test {

class DeckPanelFixture : public ::testing::Test {
public:
    void SetUp() override {
        // The statistics' bars animate on the ticker: a manual clock steps them.
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        Ticker::instance().setFrameIntervalMs(10);
    }
    void TearDown() override {
        navigator.reset();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Ticker::instance().useRealTime();
    }

    // A started controller over cards (the fixture pool by default) and a page of that size.
    void open(std::vector<CardModelPtr> cards = deckFixtureCards(), QSize size = QSize(400, 900)) {
        controller = std::make_unique<DeckBuilderController>(temp.db());
        controller->cardSource = [cards]() {
            Completer<std::vector<CardModelPtr>> done;
            done.complete(cards);
            return done.future();
        };
        runTask(controller->initialize());
        navigator = std::make_unique<Navigator>();
        navigator->resize(size);
        page = new BrowserPage;
        navigator->push(page, "/deck-builder");
        column = new QVBoxLayout(page);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(12);
        navigator->show();
    }

    // Adds a section to the page's column, refreshed now and on every change.
    template <typename Section> Section* add(Section* section) {
        column->addWidget(section);
        section->refresh(controller->currentDeck());
        QObject::connect(controller.get(), &DeckBuilderController::changed, section,
                         [this, section] { section->refresh(controller->currentDeck()); });
        return section;
    }
    void finishColumn() {
        column->addStretch(1);
        settle();
    }

    DeckDraft& deck() { return const_cast<DeckDraft&>(*controller->currentDeck()); }
    // Fills the draft's counts as a test wants them and lets the sections show them.
    void setCounts(CardCounts counts) {
        deck().cardCounts = std::move(counts);
        emit controller->changed();
        settle();
    }

    static void settle() { settleEvents(); }
    static void click(QWidget& widget, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(&widget, button);
        settle();
    }
    static void hover(QWidget& widget) { CardBrowserFixture::hover(widget); }
    static void unhover(QWidget& widget) { CardBrowserFixture::unhover(widget); }

    // The dialog shown in the navigator's layer, or nullptr.
    ConfirmDialog* shownDialog() const { return navigator->findChild<ConfirmDialog*>(); }

    TempDatabase temp;
    ManualClock clock;
    std::unique_ptr<DeckBuilderController> controller;
    std::unique_ptr<Navigator> navigator;
    QWidget* page = nullptr;
    QVBoxLayout* column = nullptr;
};

} // namespace zd::test
