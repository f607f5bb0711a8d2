#pragma once

// The deck builder screen's tests: the screen over a fresh database holding the shipped cards
// (real SQLite), pushed in a navigator above a main menu page, and what a player does with it.

#include "screens/deck_builder/widgets/deck_panel/deck_panel_test_support.h"

#include "platform/random.h"
#include "screens/deck_builder/deck_builder_screen.h"
#include "screens/deck_builder/mobile_tabbed_layout.h"
#include "screens/deck_builder/widgets/deck_panel/deck_panel.h"
#include "screens/deck_builder/widgets/deck_panel/deck_panel_header.h"
#include "screens/deck_builder/widgets/dialogs/load_deck_dialog.h"
#include "screens/deck_builder/widgets/dialogs/save_deck_dialog.h"
#include "services/card_loader_service.h"

#include <QLabel>
#include <QLineEdit>

#include <SQLiteCpp/SQLiteCpp.h>

namespace zd::test {

class DeckBuilderScreenFixture : public ::testing::Test {
public:
    void SetUp() override {
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        Ticker::instance().setFrameIntervalMs(10);
        static int64_t shippedCards = -1;
        CardLoaderService loader(temp.db());
        shippedCards = runTask(loader.loadAllCards());
        ASSERT_GT(shippedCards, 60);
    }
    void TearDown() override {
        navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Ticker::instance().useRealTime();
    }

    // The screen at that size, started over the shipped cards.
    void open(QSize size = QSize(1280, 720)) {
        navigator = std::make_unique<Navigator>();
        navigator->resize(size);
        navigator->push(new BrowserPage, "/main-menu");
        screen = new DeckBuilderScreen();
        navigator->push(screen, "/deck-builder");
        navigator->show();
        ASSERT_TRUE(spinUntil([this] { return !controller().isLoading(); }));
        settle();
    }
    void resize(int width, int height = 720) {
        navigator->resize(width, height);
        settle();
    }

    static void settle() { settleEvents(); }

    DeckBuilderController& controller() const { return *screen->controller(); }
    DeckDraft& deck() const { return const_cast<DeckDraft&>(*controller().currentDeck()); }
    // A valid random deck from a fixed seed, nothing unsaved.
    void buildValidDeck(const std::string& name = "Seeded") {
        SeededRandom random(7);
        controller().buildRandomDeck(random);
        controller().setDeckName(name);
        ASSERT_TRUE(deck().isValid());
        ASSERT_TRUE(runTask(controller().saveDeck()));
    }
    // The saved decks' rows.
    std::vector<SqlRow> savedDecks() { return runTask(temp.db().getAllDecks()); }
    void dropDeckTable() {
        SQLite::Database* sql = runTask(temp.db().database());
        sql->exec("DROP TABLE local_decks");
    }

    ConfirmDialog* confirmDialog() const { return navigator->findChild<ConfirmDialog*>(); }
    template <typename Dialog> Dialog* dialog() const { return navigator->findChild<Dialog*>(); }
    // Runs posted work until the navigator shows no dialog or a dialog of that kind.
    void settleFor(const std::function<bool()>& done) {
        spinUntil(done, std::chrono::seconds(5));
        settle();
    }

    TempDatabase temp;
    ManualClock clock;
    std::unique_ptr<Navigator> navigator;
    DeckBuilderScreen* screen = nullptr;
};

} // namespace zd::test
