/*
 * Seeds stored decks, opens the page and reads its widgets back, so a test can act as the player
 * and compare the outcome with what was saved. A test calls storeDeck() and storeList() before
 * open() when the page should start with decks. After that, addCopies(), typeName() and choose()
 * work through the page, and drain() waits for the work they queued. The helpers share the screen
 * pointer, which open() sets, so the ones that read it need open() first.
 */
#pragma once

// The story deck builder's tests: the page over the deck builder's fixture cards, on a fresh
// database and a fresh preferences file in a temporary local data folder, pushed in a navigator
// above a stand-in for the world map.

#include "screens/deck_builder/widgets/card_browser/card_browser_test_support.h"

#include "game/story/story_deck_store.h"
#include "screens/deck_builder/widgets/card_browser/card_tile.h"
#include "screens/deck_builder/widgets/card_preview/card_preview_overlay.h"
#include "screens/story/story_deck_builder_screen.h"
#include "screens/story/story_deck_list_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <SQLiteCpp/SQLiteCpp.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zd::test {

inline std::set<std::string> storyAllFixtureIds() {
    std::set<std::string> ids;
    for (const CardModelPtr& card : deckFixtureCards()) {
        ids.insert(card->id);
    }
    return ids;
}

class StoryDeckBuilderFixture : public ::testing::Test {
public:
    // The navigator goes first, so its pages are destroyed while the database in temp still
    // exists. Deferred deletions are then sent by hand, because no event loop is left running to
    // deliver them.
    void TearDown() override {
        navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The page over the fixture cards with these owned, started and settled.
    void open(std::set<std::string> owned = storyAllFixtureIds(), QSize size = QSize(1280, 720),
              std::vector<CardModelPtr> cards = deckFixtureCards(), std::map<std::string, int64_t> copies = {}) {
        navigator = std::make_unique<Navigator>();
        navigator->resize(size);
        navigator->push(new BrowserPage, "/world-map-test");
        screen = new StoryDeckBuilderScreen(std::move(cards), std::move(owned), std::move(copies));
        navigator->push(screen, StoryDeckBuilderScreen::kRouteName);
        navigator->show();
        // Start-up is asynchronous; without this wait a test could look at the page before its
        // decks and tiles are there.
        runTask(screen->initialized());
        settleEvents();
    }
    void resize(int width, int height) {
        navigator->resize(width, height);
        settleEvents();
    }

    // A row of the deck table, written as any deck builder writes it.
    void storeDeck(const std::string& name, const std::string& king, CardCounts counts,
                   std::optional<std::string> castle = std::nullopt, std::optional<std::string> relic = std::nullopt) {
        SaveDeckRequest request;
        request.deckName = name;
        request.kingCardId = king;
        request.castleCardId = std::move(castle);
        request.relicCardIds = std::move(relic);
        request.cardCounts = std::move(counts);
        // ASSERT leaves only this helper: a failed save marks the test as failed, but the caller's
        // next line still runs.
        ASSERT_TRUE(runTask(temp.db().saveDeck(std::move(request))).has_value());
    }
    // Writes the story's own list of deck names and the active one; the decks themselves are rows
    // that storeDeck() writes separately.
    static void storeList(std::vector<std::string> names, std::optional<std::string> active) {
        runTask(StoryDeckStore::persist(std::move(names), std::move(active)));
    }
    static std::pair<std::vector<std::string>, std::optional<std::string>> storedList() {
        return runTask(StoryDeckStore::load());
    }
    std::optional<SavedDeck> storedDeck(const std::string& name) { return runTask(temp.db().readDeck(name)); }
    SQLite::Database& sql() { return *runTask(temp.db().database()); }

    std::string toast() const { return screen->lastToast().toStdString(); }
    const DeckDraft& draft() const { return screen->draft(); }
    // Adds copies of the fixture card through the page.
    void addCopies(const std::string& cardId, int copies) const {
        // Calls add() once per copy, so the page judges each copy by itself. Nothing here checks
        // that a copy was accepted; look at draft() for that.
        const CardModelPtr card = deckFixtureCard(cardId);
        for (int i = 0; i < copies; ++i) {
            screen->add(card);
        }
    }

    void typeName(const QString& text) const {
        // Clearing first makes the typed text the whole name, and real key clicks raise the edit
        // signals once per character.
        screen->nameField()->clear();
        QTest::keyClicks(screen->nameField(), text);
    }
    // Runs every queued operation of the page.
    void drain() const {
        runTask(screen->initialized());
        settleEvents();
    }
    // Null when no current tile shows the card, so a test can also use it to check that a card is
    // filtered out.
    CardTile* tileOf(const std::string& cardId) const {
        for (CardTile* tile : screen->tiles()) {
            if (tile->card()->id == cardId) {
                return tile;
            }
        }
        return nullptr;
    }
    // Finds a deck's chip by its visible text. Each chip must contain a QToolButton named
    // ChipName, since the lookup result is used directly.
    QWidget* chip(const std::string& name) const {
        for (QWidget* chip : screen->deckChips()) {
            if (chip->findChild<QToolButton*>("ChipName")->text().toStdString() == name) {
                return chip;
            }
        }
        return nullptr;
    }
    std::vector<std::string> chipNames() const {
        std::vector<std::string> names;
        for (QWidget* chip : screen->deckChips()) {
            names.push_back(chip->findChild<QToolButton*>("ChipName")->text().toStdString());
        }
        return names;
    }
    // Returns a list rather than one name, so a test notices when no chip or more than one is
    // active. A chip without the property counts as inactive.
    std::vector<std::string> activeChips() const {
        std::vector<std::string> names;
        for (QWidget* chip : screen->deckChips()) {
            if (chip->property("active").toBool()) {
                names.push_back(chip->findChild<QToolButton*>("ChipName")->text().toStdString());
            }
        }
        return names;
    }
    static void choose(QComboBox* box, const QString& text) {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex(),
        // so it is emitted here for slots connected to it.
        emit box->activated(index);
        settleEvents();
    }
    // A legal deck: the champion, the castle and 60 cards.
    void fillLegalDeck() const {
        choose(screen->championPicker(), "Sun Queen");
        choose(screen->castlePicker(), "Stone Keep");
        // Fifteen ids with 4 copies each give the 60 cards.
        for (const char* id : {"u_ash_guard", "u_bramble_wolf", "u_cinder_mage", "u_ember_titan", "u_frost_sprite",
                               "h_moon_king", "u_eclair_hawk", "s_arc_bolt", "s_healing_rain", "s_void_tide",
                               "i_war_axe", "i_leather_cap", "z_blood_rune", "z_echo_stone", "p_snare"}) {
            addCopies(id, 4);
        }
    }

    // Declared before the navigator, so it is also destroyed after it.
    TempDatabase temp;
    std::unique_ptr<Navigator> navigator;
    // Not owned here. It is null until open() and must not be used once the navigator has dropped
    // the page.
    StoryDeckBuilderScreen* screen = nullptr;
};

} // namespace zd::test
