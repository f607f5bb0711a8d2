/*
 * Exercises the deck builder from card list to stored deck: the pure filter and sort function
 * first, then the controller over a temporary database, then random decks. Controller tests run
 * the asynchronous calls to completion with runTask and observe results through the draft, the
 * unsaved flag, the changed signal, the log and the stored rows. A controller has no draft until
 * initialize has succeeded, so tests call that first unless the missing draft is the point. Card
 * pools come either from the fixture cards in the database or from a replaced cardSource, which
 * must be set before initialize or retry reads it.
 */
#include "screens/deck_builder/deck_builder_controller.h"

#include "data/database_test_support.h"
#include "game/unified/match_side_selection.h"
#include "services/card_loader_service.h"
#include "support/deck_builder_pool.h"
#include "support/test_cards.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::runTask;

std::vector<std::string> namesOf(const std::vector<CardModelPtr>& cards) {
    std::vector<std::string> names;
    for (const auto& card : cards) {
        names.push_back(card->name);
    }
    return names;
}

// Taking the smaller count keeps resize from growing the list, which would pad it with empty names
// and hide the real length in a failure.
std::vector<std::string> firstNames(const std::vector<CardModelPtr>& cards, size_t count) {
    std::vector<std::string> names = namesOf(cards);
    names.resize(std::min(count, names.size()));
    return names;
}

// --- The browser's list, over the fixture pool ---

CardFilters byName(CardFilters filters) {
    // Sorting by name gives the expected lists one fixed order whatever the pool order is. The
    // order is by bytes, so "frost sprite" stands after "Stone Keep".
    filters.sortBy = "name";
    return filters;
}

TEST(DeckBrowserFilters, EachFilterKeepsItsCards) {
    const std::vector<CardModelPtr> pool = test::deckFixtureCards();
    const struct {
        const char* label;
        CardFilters filters;
        std::vector<std::string> names;
    } cases[] = {
        {"item takes equipment too", byName({.typeFilter = "item"}), {"Leather Cap", "Lucky Coin", "War Axe"}},
        {"equipment alone", byName({.typeFilter = "equipment"}), {"Leather Cap"}},
        {"cost 5 means five or more",
         byName({.costFilter = 5}),
         {"Ember Titan", "Gloom Knight", "Moon King", "Sun Queen", "The Tower", "Void Tide"}},
        {"cost 4 is four only", byName({.costFilter = 4}), {"Dune Rider"}},
        {"cost 0 leaves out negative costs",
         byName({.costFilter = 0}),
         {"Glass Spire", "Lucky Coin", "Stone Keep", "frost sprite"}},
        {"suit of the stats block", byName({.suitFilter = "clubs"}), {"Bramble Wolf", "Éclair Hawk"}},
        {"karma", byName({.karmaFilter = "gold"}), {"Gloom Knight"}},
        {"rarity", byName({.rarityFilter = "legendary"}), {"Ember Titan", "Moon King", "Sun Queen", "The Tower"}},
        {"search in name or description, any case", byName({.searchQuery = "fire"}), {"Arc Bolt", "Cinder Mage"}},
        {"search folds letters beyond ASCII", byName({.searchQuery = "ÉCLAIR"}), {"Éclair Hawk"}},
        {"search finds the description when the name fails",
         byName({.searchQuery = "KEEP"}),
         {"Gloom Knight", "Stone Keep"}},
        {"filters combine", byName({.searchQuery = "the", .typeFilter = "spell"}), {"Healing Rain", "Void Tide"}},
        {"nothing matches", byName({.typeFilter = "spell", .costFilter = 4}), {}},
    };
    // Names are compared as whole ordered lists, so a card too many, a card missing and a wrong
    // order each fail under the label of their row.
    for (const auto& c : cases) {
        EXPECT_EQ(namesOf(filterAndSortCards(pool, c.filters)), c.names) << c.label;
    }
}

TEST(DeckBrowserFilters, TokensAndRelicsAreNeverListed) {
    const std::vector<CardModelPtr> pool = test::deckFixtureCards();
    // Asking for the excluded kinds outright, by type, rarity or search text, must not bring them
    // back; the exclusion holds before and beside the user's filters.
    const CardFilters cases[] = {{},
                                 {.typeFilter = "relic"},
                                 {.rarityFilter = "token"},
                                 {.searchQuery = "wisp"},
                                 {.searchQuery = "relic"},
                                 {.costFilter = 0}};
    for (const CardFilters& filters : cases) {
        // An empty result passes this loop, so the count after it is what shows that the
        // unfiltered list still holds the other cards.
        for (const CardModelPtr& card : filterAndSortCards(pool, filters)) {
            EXPECT_NE(card->rarity, "token") << card->id;
            EXPECT_NE(card->type, "relic") << card->id;
        }
    }
    // Exactly three pool cards are hidden: with the 25 fixture cards that leaves the 22 which the
    // controller tests below expect.
    EXPECT_EQ(filterAndSortCards(pool, {}).size(), pool.size() - 3);
}

// Equal costs show the tie rule. Ascending, the cards of cost 0 run Glass Spire, Lucky Coin, Stone
// Keep, frost sprite, by name; descending, Void Tide comes before Sun Queen, Moon King and Gloom
// Knight, so the names run backwards as well. A fallback key such as "power" has no name
// tie-break, and there Gloom Knight precedes Void Tide in both the pool and the descending list.
TEST(DeckBrowserFilters, SortsCompareBytesAndDescendingReversesTheTiesToo) {
    const std::vector<CardModelPtr> pool = test::deckFixtureCards();
    const struct {
        const char* sortBy;
        bool ascending;
        std::vector<std::string> first;
    } cases[] = {
        // Capitals sort before small letters, and both before a multi-byte letter.
        {"name", true, {"Arc Bolt", "Ash Guard", "Blood Rune"}},
        {"name", false, {"Éclair Hawk", "frost sprite", "War Axe", "Void Tide"}},
        {"cost", true, {"Healing Rain", "Glass Spire", "Lucky Coin", "Stone Keep", "frost sprite"}},
        {"cost", false, {"Ember Titan", "The Tower", "Void Tide", "Sun Queen", "Moon King", "Gloom Knight"}},
        {"type", true, {"Leather Cap", "Lucky Coin", "War Axe", "Echo Stone", "Arc Bolt"}},
        {"rarity", false, {"The Tower", "Sun Queen", "Moon King", "Ember Titan", "Void Tide", "Dune Rider"}},
        // An unknown rarity sorts with "common".
        {"rarity",
         true,
         {"Arc Bolt", "Ash Guard", "Echo Stone", "Leather Cap", "Snare", "Stone Keep", "War Axe", "frost sprite",
          "Éclair Hawk", "Bramble Wolf"}},
        // Any other key sorts by cost alone: equal costs keep their pool order, either way.
        {"power", true, {"Healing Rain", "frost sprite", "Stone Keep", "Glass Spire", "Lucky Coin"}},
        {"power", false, {"Ember Titan", "The Tower", "Gloom Knight", "Sun Queen", "Moon King", "Void Tide"}},
    };
    for (const auto& c : cases) {
        const CardFilters filters{.sortBy = c.sortBy, .ascending = c.ascending};
        // Only as many names are taken as the row lists, so a row can pin the start of the order
        // without spelling out all 22 cards.
        EXPECT_EQ(firstNames(filterAndSortCards(pool, filters), c.first.size()), c.first)
            << c.sortBy << (c.ascending ? " ascending" : " descending");
    }
    const auto last = namesOf(filterAndSortCards(pool, {.sortBy = "type"}));
    EXPECT_EQ(last.back(), "Blood Rune") << "\"zerith_socket\" sorts after \"unit\"";
}

TEST(DeckBrowserFilters, ActiveFiltersIgnoreTheSortAndClearKeepsIt) {
    CardFilters filters{.sortBy = "name", .ascending = false};
    EXPECT_FALSE(filters.hasActiveFilters());
    // A cost of 0 counts as an active filter, so an unset cost must stay distinct from zero;
    // testing the cost for truth would lose this case.
    const CardFilters set[] = {{.searchQuery = "a"},    {.typeFilter = "unit"}, {.karmaFilter = "white"},
                               {.suitFilter = "clubs"}, {.costFilter = 0},      {.rarityFilter = "rare"}};
    for (const CardFilters& one : set) {
        EXPECT_TRUE(one.hasActiveFilters());
    }
    // Assigning a fresh value also resets the members not named here, so only search, type and
    // cost are set when clear runs.
    filters = {.searchQuery = "x", .typeFilter = "unit", .costFilter = 2, .sortBy = "type", .ascending = false};
    filters.clear();
    EXPECT_FALSE(filters.hasActiveFilters());
    EXPECT_EQ(filters.sortBy, "type");
    EXPECT_FALSE(filters.ascending);
}

// --- The controller ---

DeckBuilderController::CardSource readyCards(std::vector<CardModelPtr> cards) {
    // The cards are captured by value because the source is kept by the controller and outlives
    // the argument. Each call builds its own completer and completes it before handing out the
    // future, so a retry can call the source again and never waits for a load.
    return [cards]() {
        Completer<std::vector<CardModelPtr>> done;
        done.complete(cards);
        return done.future();
    };
}

// Gives each test a fresh database filled with the fixture cards, and a counter of changed signals
// for controllers made through started().
class DeckBuilderControllerTest : public ::testing::Test {
protected:
    // The cards go into the database before any controller exists, since the default card source
    // reads them from there during initialize.
    void SetUp() override {
        CardLoaderService loader(m_temp.db());
        runTask(loader.loadCardsFromJsonStrings(test::deckFixtureCardTexts()));
    }

    // The signal is connected before initialize, so the counter already includes the notifications
    // of the start. Tests that count therefore take the value beforehand and compare differences.
    std::unique_ptr<DeckBuilderController> started() {
        auto controller = std::make_unique<DeckBuilderController>(m_temp.db());
        QObject::connect(controller.get(), &DeckBuilderController::changed, [this] { ++m_notified; });
        runTask(controller->initialize());
        return controller;
    }

    // Writes a deck directly to the database, past the controller, so no draft, flag or signal
    // changes. ASSERT_TRUE needs a function returning void, and on failure it leaves only this
    // helper, not the calling test.
    void saveRow(const std::string& name, const std::string& king, const CardCounts& counts) {
        ASSERT_TRUE(runTask(m_temp.db().saveDeck({.deckName = name, .kingCardId = king, .cardCounts = counts})));
    }

    // Rewrites the saved time of a row. Two saves in quick succession may carry times too close to
    // rely on, so tests of newest-first order push one deck clearly into the past.
    void backdate(const std::string& name, const std::string& when) {
        SQLite::Database* sql = runTask(m_temp.db().database());
        SQLite::Statement statement(*sql, "UPDATE local_decks SET updated_at = ? WHERE deck_name = ?");
        // SQLite numbers its parameters from 1, in the order of the question marks: first the
        // time, then the name.
        statement.bind(1, when);
        statement.bind(2, name);
        statement.exec();
    }

    // As a fixture member the database outlives the controllers that tests hold as locals and that
    // keep using it.
    test::TempDatabase m_temp;
    int m_notified = 0;
};

TEST_F(DeckBuilderControllerTest, StartsOnANewDeckWithoutSavedDecks) {
    auto controller = std::make_unique<DeckBuilderController>(m_temp.db());
    // A controller reports loading from construction on, before initialize is called, so a view
    // never sees a state that is neither loading nor ready.
    EXPECT_TRUE(controller->isLoading());
    EXPECT_EQ(controller->currentDeck(), nullptr);
    runTask(controller->initialize());
    EXPECT_FALSE(controller->isLoading());
    EXPECT_EQ(controller->errorMessage(), std::nullopt);
    ASSERT_NE(controller->currentDeck(), nullptr);
    EXPECT_EQ(controller->currentDeck()->deckName, "New Deck");
    EXPECT_TRUE(controller->currentDeck()->cardCounts.empty());
    EXPECT_FALSE(controller->hasUnsavedChanges());
    EXPECT_EQ(controller->allCards().size(), 25u);
    EXPECT_EQ(controller->allCards().front()->name, "Arc Bolt") << "the pool comes ordered by name";
    EXPECT_EQ(controller->filteredCards().size(), 22u);
    // Comparing addresses shows that the draft refers to the controller's own pool rather than a
    // copy. The pool must therefore live as long as the draft does.
    EXPECT_EQ(&controller->currentDeck()->cardPool(), &controller->allCards());
}

TEST_F(DeckBuilderControllerTest, StartsOnTheNewestSavedDeck) {
    saveRow("Older", "h_moon_king", {{"u_ash_guard", 2}});
    saveRow("Newer", "h_sun_queen", {{"s_arc_bolt", 3}, {"u_cinder_mage", 1}});
    // Only the older row is moved; the newer one keeps its real save time, so the choice depends
    // on the time.
    backdate("Older", "2020-01-01T00:00:00.000");
    // Capturing starts before the controller does, because the message is written during
    // initialize.
    LogCapture log;
    auto controller = started();
    EXPECT_TRUE(log.contains("[DeckBuilderController] Auto-loaded deck: Newer"));
    const DeckDraft& deck = *controller->currentDeck();
    EXPECT_EQ(deck.deckName, "Newer");
    // The stored king card id comes back as the draft's champion.
    EXPECT_EQ(deck.selectedChampionId, "h_sun_queen");
    EXPECT_EQ(deck.cardCounts, (CardCounts{{"s_arc_bolt", 3}, {"u_cinder_mage", 1}}));
    EXPECT_FALSE(controller->hasUnsavedChanges());
    EXPECT_FALSE(controller->isLoading());
}

TEST_F(DeckBuilderControllerTest, SavedThenLoadedDeckKeepsItsCardsInOrder) {
    auto controller = started();
    // The rider is added twice with another card between. Its second copy raises the count at its
    // first position, so the order is rider 2, tide 1, axe 1, and the stored list must keep that
    // order.
    for (const char* id : {"u_dune_rider", "s_void_tide", "u_dune_rider", "i_war_axe"}) {
        ASSERT_TRUE(controller->addCard(test::deckFixtureCard(id)));
    }
    controller->selectCastle("c_glass_spire");
    controller->selectRelic("r_old_crown");
    controller->setDeckName("Mine");
    EXPECT_TRUE(controller->hasUnsavedChanges());
    EXPECT_TRUE(runTask(controller->saveDeck()));
    EXPECT_FALSE(controller->hasUnsavedChanges());

    // Starting a new deck empties the draft, so the checks after loading cannot pass on values
    // left over from the edits.
    controller->newDeck();
    EXPECT_EQ(controller->currentDeck()->deckName, "New Deck");
    EXPECT_TRUE(runTask(controller->loadDeck("Mine")));
    const DeckDraft& deck = *controller->currentDeck();
    EXPECT_EQ(deck.cardCounts, (CardCounts{{"u_dune_rider", 2}, {"s_void_tide", 1}, {"i_war_axe", 1}}));
    EXPECT_EQ(deck.selectedCastleId, "c_glass_spire");
    EXPECT_EQ(deck.selectedRelicId, "r_old_crown");
    // Saved without a champion (stored as ""), it reloads with none, and says so again.
    EXPECT_EQ(deck.selectedChampionId, std::nullopt);
    // The errors come in a fixed order and the missing champion is the second one here; at()
    // throws if fewer are reported.
    EXPECT_EQ(deck.errors().at(1).code, "NO_CHAMPION_SELECTED");

    // The row is read past the controller to see the stored form itself: no champion becomes an
    // empty string and no sockets an empty list.
    const auto stored = runTask(m_temp.db().loadDeck("Mine"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kingCardId, "");
    EXPECT_EQ(stored->socketSlots, std::vector<std::string>{});
}

TEST_F(DeckBuilderControllerTest, SavingOverwritesByNameAndRefusesBlankNames) {
    auto controller = started();
    // A name of spaces alone counts as blank. The refused save writes no row and leaves the
    // unsaved flag set, so the edits are still shown as pending.
    controller->setDeckName("   ");
    EXPECT_FALSE(runTask(controller->saveDeck()));
    EXPECT_TRUE(runTask(controller->getAllDecks()).empty());
    EXPECT_TRUE(controller->hasUnsavedChanges());

    controller->setDeckName("Main");
    controller->selectChampion("h_moon_king");
    controller->addCard(test::deckFixtureCard("u_ash_guard"));
    ASSERT_TRUE(runTask(controller->saveDeck()));
    // Swapping the only card between two saves of one name shows that the second save replaces the
    // contents: a merge would leave two entries, and an insert would leave two rows.
    controller->removeCard("u_ash_guard");
    controller->addCard(test::deckFixtureCard("s_arc_bolt"));
    ASSERT_TRUE(runTask(controller->saveDeck()));

    const auto rows = runTask(controller->getAllDecks());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["deck_contents"], R"([{"card_id":"s_arc_bolt","quantity":1}])");
    EXPECT_EQ(rows[0]["king_card_id"], "h_moon_king");
}

TEST_F(DeckBuilderControllerTest, ListsNewestFirstAndDeletesByName) {
    auto controller = started();
    saveRow("First", "k", {});
    saveRow("Second", "k", {});
    // "First" was also saved first, so the backdating makes the newest-first order certain rather
    // than dependent on the clock's resolution.
    backdate("First", "2020-01-01T00:00:00.000");
    const auto rows = runTask(controller->getAllDecks());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["deck_name"], "Second");

    // Taken before both deletions, so the later comparison covers the one that succeeds and the
    // one that fails.
    const int before = m_notified;
    EXPECT_TRUE(runTask(controller->deleteDeck("Second")));
    // The capture begins after the successful deletion, so the error line can only come from
    // deleting the same name again.
    LogCapture log;
    EXPECT_FALSE(runTask(controller->deleteDeck("Second")));
    EXPECT_TRUE(log.contains("[DeckBuilderController] ERROR deleting deck: no saved deck of that name was deleted"));
    EXPECT_EQ(m_notified, before) << "deleting notifies nobody";
    EXPECT_EQ(runTask(controller->getAllDecks()).size(), 1u);
    EXPECT_FALSE(runTask(controller->loadDeck("Second")));
}

TEST_F(DeckBuilderControllerTest, ADeckWithACountOutOfRangeIsNotLoaded) {
    // The edits below leave an unsaved draft named "Kept". A failed load must touch neither it nor
    // its flag.
    auto controller = started();
    controller->setDeckName("Kept");
    controller->addCard(test::deckFixtureCard("u_ash_guard"));
    SQLite::Database* sql = runTask(m_temp.db().database());
    // One count below the range, one above it, and the largest signed 64-bit number, which parses
    // but would overflow as soon as anything was added to it.
    for (const char* quantity : {"0", "10001", "9223372036854775807"}) {
        const std::string name = std::string("Damaged ") + quantity;
        // The rows are inserted with plain SQL so that damaged counts reach the table without
        // passing through the controller's save. The times only need to be present.
        SQLite::Statement insert(*sql, "INSERT INTO local_decks (deck_name, king_card_id, deck_contents, created_at, "
                                       "updated_at) VALUES (?, 'h_sun_queen', ?, 't', 't')");
        insert.bind(1, name);
        // A valid entry comes first and the damaged one second, so loading must reject the whole
        // deck instead of keeping the cards read so far.
        insert.bind(2, std::string(R"([{"card_id":"u_ash_guard","quantity":1},{"card_id":"s_arc_bolt","quantity":)") +
                           quantity + "}]");
        insert.exec();

        LogCapture log;
        EXPECT_FALSE(runTask(controller->loadDeck(name))) << quantity;
        EXPECT_TRUE(log.contains("[DeckBuilderController] ERROR loading deck: ")) << quantity;
        EXPECT_TRUE(log.contains("[DeckBuilderController] Stack trace: (not available)")) << quantity;
        EXPECT_EQ(controller->currentDeck()->deckName, "Kept") << "the old draft stays";
        EXPECT_TRUE(controller->hasUnsavedChanges());
    }
    // A fresh capture, so the lines of the damaged decks do not count against the quiet refusal of
    // an unknown name.
    LogCapture quiet;
    EXPECT_FALSE(runTask(controller->loadDeck("No such deck")));
    EXPECT_TRUE(quiet.lines().empty()) << "a missing deck is no error";
}

TEST_F(DeckBuilderControllerTest, AFailedStartShowsTheErrorAndRetryRecovers) {
    auto controller = std::make_unique<DeckBuilderController>(m_temp.db());
    // The future fails before it is handed out, so initialize meets the exception while awaiting
    // the cards. It must turn it into an error message and end loading, not pass it on to its
    // caller.
    controller->cardSource = [] {
        Completer<std::vector<CardModelPtr>> failed;
        failed.completeError(std::make_exception_ptr(std::runtime_error("the card table is gone")));
        return failed.future();
    };
    LogCapture log;
    runTask(controller->initialize());
    EXPECT_FALSE(controller->isLoading());
    EXPECT_EQ(controller->errorMessage(), "Failed to load cards: the card table is gone");
    EXPECT_TRUE(log.contains("[DeckBuilderController] ERROR loading cards: the card table is gone"));
    EXPECT_TRUE(log.contains("[DeckBuilderController] Stack trace: (not available)"));
    EXPECT_EQ(controller->currentDeck(), nullptr);

    // retry asks the current source again, so replacing it is enough to recover. Success has to
    // clear the old message as well as create the draft.
    controller->cardSource = readyCards(test::deckFixtureCards());
    runTask(controller->retry());
    EXPECT_EQ(controller->errorMessage(), std::nullopt);
    EXPECT_NE(controller->currentDeck(), nullptr);
    EXPECT_EQ(controller->filteredCards().size(), 22u);
}

TEST_F(DeckBuilderControllerTest, DestroyedWhileStartingEndsQuietly) {
    // With a saved deck present, a start that went on after the destruction would load it and log
    // so; without the row the last check would prove nothing.
    saveRow("Saved", "h_sun_queen", {{"u_ash_guard", 1}});
    Completer<std::vector<CardModelPtr>> cards;
    auto controller = std::make_unique<DeckBuilderController>(m_temp.db());
    int notified = 0;
    QObject::connect(controller.get(), &DeckBuilderController::changed, [&] { ++notified; });
    // The lambda holds a copy of the completer, and copies share one state: completing the outer
    // one below resolves the future that the controller awaits.
    controller->cardSource = [cards] { return cards.future(); };
    // The task runs at once up to the pending card future and stops there. It is kept in a local
    // so that it outlives the controller destroyed next.
    QCoro::Task<void> starting = controller->initialize();
    EXPECT_EQ(notified, 1) << "the loading state is announced at once";
    controller.reset();

    LogCapture log;
    // Completing the cards resumes the suspended start when its controller no longer exists. It
    // must notice that before touching any member, and still finish so that runTask returns.
    cards.complete(test::deckFixtureCards());
    runTask(std::move(starting));
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(log.contains("Auto-loaded")) << "nothing runs after the controller is gone";
}

// The flag and the signal go together: an edit that marks the deck notifies exactly once, and a
// refused one does neither. Removing all copies, clearing and selecting mark the deck even when
// nothing changes, as with an absent card or a castle set to none twice, while adding and removing
// single cards mark only on success.
TEST_F(DeckBuilderControllerTest, EditsMarkTheDeckAndNotify) {
    auto controller = started();
    const CardModelPtr tower = test::deckFixtureCard("m_the_tower");
    const CardModelPtr guard = test::deckFixtureCard("u_ash_guard");
    const struct {
        const char* label;
        std::function<void(DeckBuilderController&)> edit;
        bool marks;
    } cases[] = {
        {"add", [&](DeckBuilderController& c) { c.addCard(guard); }, true},
        {"add over the limit", [&](DeckBuilderController& c) { c.addCard(tower); }, false},
        {"remove", [](DeckBuilderController& c) { c.removeCard("m_the_tower"); }, true},
        {"remove an absent card", [](DeckBuilderController& c) { c.removeCard("u_ash_guard"); }, false},
        {"remove all copies", [](DeckBuilderController& c) { c.removeAllCopies("m_the_tower"); }, true},
        {"remove all copies of an absent card", [](DeckBuilderController& c) { c.removeAllCopies("x"); }, true},
        {"clear the cards", [](DeckBuilderController& c) { c.clearDeckCards(); }, true},
        {"champion", [](DeckBuilderController& c) { c.selectChampion("h_sun_queen"); }, true},
        {"castle", [](DeckBuilderController& c) { c.selectCastle(std::nullopt); }, true},
        {"relic", [](DeckBuilderController& c) { c.selectRelic("r_old_crown"); }, true},
        {"name", [](DeckBuilderController& c) { c.setDeckName(""); }, true},
    };
    for (const auto& c : cases) {
        // Each edit starts from a saved deck holding one copy of the tower.
        controller->newDeck();
        controller->addCard(tower);
        ASSERT_TRUE(runTask(controller->saveDeck()));
        ASSERT_FALSE(controller->hasUnsavedChanges());
        // Read after the setup, whose own edits also notify, so that only the edit under test is
        // counted.
        const int before = m_notified;
        c.edit(*controller);
        EXPECT_EQ(controller->hasUnsavedChanges(), c.marks) << c.label;
        EXPECT_EQ(m_notified, before + (c.marks ? 1 : 0)) << c.label;
    }
    controller->selectChampion("h_moon_king");
    EXPECT_EQ(controller->currentDeck()->selectedChampionId, "h_moon_king");
    // A new deck discards the unsaved champion choice without asking and starts with a cleared
    // flag.
    controller->newDeck();
    EXPECT_FALSE(controller->hasUnsavedChanges());
    EXPECT_EQ(controller->currentDeck()->selectedChampionId, std::nullopt);
    EXPECT_EQ(controller->currentDeck()->deckName, "New Deck");
}

TEST_F(DeckBuilderControllerTest, WithoutADraftEditsOnlyMark) {
    // initialize is deliberately not called, so there is no draft. Adding and removing report
    // failure and mark nothing, while selecting a champion still sets the unsaved flag although it
    // has nowhere to store the choice. Building and saving must cope with the missing draft too.
    DeckBuilderController controller(m_temp.db());
    EXPECT_FALSE(controller.addCard(test::deckFixtureCard("u_ash_guard")));
    EXPECT_FALSE(controller.removeCard("u_ash_guard"));
    EXPECT_FALSE(controller.hasUnsavedChanges());
    controller.selectChampion("h_sun_queen");
    EXPECT_TRUE(controller.hasUnsavedChanges());
    EXPECT_EQ(controller.currentDeck(), nullptr);
    controller.buildRandomDeck();
    EXPECT_EQ(controller.currentDeck(), nullptr);
    EXPECT_FALSE(runTask(controller.saveDeck()));
}

// Visibility and card are separate state: hiding changes only the first, and showing another card
// replaces the card and makes the preview visible again.
TEST_F(DeckBuilderControllerTest, PreviewShowsTheLatestCard) {
    auto controller = started();
    controller->showCardPreview(test::deckFixtureCard("u_ash_guard"));
    controller->hideCardPreview();
    EXPECT_FALSE(controller->isPreviewVisible());
    EXPECT_EQ(controller->previewCard()->id, "u_ash_guard") << "hiding keeps the card";
    controller->showCardPreview(test::deckFixtureCard("s_void_tide"));
    EXPECT_TRUE(controller->isPreviewVisible());
    EXPECT_EQ(controller->previewCard()->id, "s_void_tide");
}

TEST_F(DeckBuilderControllerTest, FilterOperationsListAgainAndNotify) {
    auto controller = started();
    // From here to clearFilters there are eleven operations, each giving one notification,
    // including those that leave the list unchanged because it is already empty.
    const int before = m_notified;
    controller->setTypeFilter("item");
    controller->setSort("name");
    EXPECT_EQ(namesOf(controller->filteredCards()), (std::vector<std::string>{"Leather Cap", "Lucky Coin", "War Axe"}));
    controller->toggleSortDirection();
    EXPECT_EQ(controller->filteredCards().front()->name, "War Axe");
    controller->setSort("cost");
    EXPECT_FALSE(controller->filters().ascending) << "the direction stays unless given";
    controller->setSort("name", true);
    EXPECT_TRUE(controller->filters().ascending);
    // The type filter from above still applies, so the search narrows the three items to one
    // rather than searching the whole pool.
    controller->setSearchQuery("cap");
    EXPECT_EQ(namesOf(controller->filteredCards()), std::vector<std::string>{"Leather Cap"});
    controller->setKarmaFilter("black");
    EXPECT_TRUE(controller->filteredCards().empty());
    controller->setSuitFilter("clubs");
    controller->setCostFilter(2);
    controller->setRarityFilter("uncommon");
    controller->clearFilters();
    EXPECT_FALSE(controller->filters().hasActiveFilters());
    EXPECT_EQ(controller->filters().sortBy, "name");
    EXPECT_EQ(controller->filteredCards().size(), 22u);
    EXPECT_EQ(m_notified, before + 11);
}

// --- The random deck ---

// A pool where every target of every deck size can be met exactly: 20 units, 13 spells, 7 items
// (two that reward a kill), 5 sockets, beside heroes, castles, relics, a token and a trap.
std::vector<CardModelPtr> richPool() {
    // The copy limits that the test below checks decide these numbers: 20 units at 3 copies allow
    // 60, 13 spells at 2 allow 26, 5 sockets at 2 allow 10, and 7 items at 1 allow 7. Removing
    // cards here can make the targets of the larger decks unreachable.
    std::vector<CardModelPtr> pool;
    for (const char* id : {"hero_a", "hero_b"}) {
        pool.push_back(test::heroUnitCard(id));
    }
    for (const char* id : {"castle_a", "castle_b"}) {
        pool.push_back(test::castleUnitCard(id));
    }
    pool.push_back(test::namedCard("relic_a", "relic"));
    pool.push_back(test::namedCard("relic_b", "relic"));
    // The token is a unit by type, so only its rarity can keep it out of the units drawn.
    auto token = test::namedCard("token_unit", "unit");
    token->rarity = "token";
    pool.push_back(token);
    pool.push_back(test::namedCard("trap_a", "trap"));
    const auto append = [&](const std::vector<CardModelPtr>& cards) {
        pool.insert(pool.end(), cards.begin(), cards.end());
    };
    append(test::namedCards(20, "unit_", "unit"));
    append(test::namedCards(13, "spell_", "spell"));
    append(test::namedCards(4, "item_", "item"));
    // Equipment counts as an item and "socket" below counts with "zerith_socket", so both
    // spellings of each kind are in the pool.
    append(test::namedCards(1, "gear_", "equipment"));
    for (const char* id : {"killer_a", "killer_b"}) {
        auto killer = test::namedCard(id, "item");
        CardEffect reward;
        // The builder must recognise the kill items by this trigger, as their type is the same as
        // that of the plain items.
        reward.trigger = "on_equipped_unit_kills";
        killer->effects.push_back(reward);
        pool.push_back(killer);
    }
    append(test::namedCards(3, "socket_", "zerith_socket"));
    append(test::namedCards(2, "rune_", "socket"));
    return pool;
}

// Copies of the deck by kind, with each kind's copy counts per card.
struct RandomDeckShape {
    // The multisets are sorted, so the last element is the highest copy count, and two decks
    // compare equal whichever cards were drawn.
    int64_t units = 0, spells = 0, items = 0, sockets = 0;
    std::multiset<int64_t> unitCopies, spellCopies, socketCopies;
    int64_t largestItemCount = 0;
};

// Looks each card up through the draft, so every counted id must be in the draft's pool; the
// result is dereferenced without a check.
RandomDeckShape shapeOf(const DeckDraft& deck) {
    RandomDeckShape shape;
    for (const auto& [id, copies] : deck.cardCounts) {
        const std::string kind = deck.getCard(id)->type;
        if (kind == "unit") {
            shape.units += copies;
            shape.unitCopies.insert(copies);
        } else if (kind == "spell") {
            shape.spells += copies;
            shape.spellCopies.insert(copies);
        } else if (kind == "item" || kind == "equipment") {
            shape.items += copies;
            shape.largestItemCount = std::max(shape.largestItemCount, copies);
        } else {
            // A kind that does not belong in the deck is reported here and still added to the
            // sockets, so the target check may fail as well.
            EXPECT_TRUE(kind == "socket" || kind == "zerith_socket") << id << " is a " << kind;
            shape.sockets += copies;
            shape.socketCopies.insert(copies);
        }
    }
    return shape;
}

TEST_F(DeckBuilderControllerTest, RandomDecksMeetTheirTargetsForEverySize) {
    auto controller = std::make_unique<DeckBuilderController>(m_temp.db());
    controller->cardSource = readyCards(richPool());
    runTask(controller->initialize());
    std::set<int64_t> sizes;
    // One controller serves all seeds, so a build that kept cards of the previous deck would soon
    // break the upper limit of 100.
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        SeededRandom random(seed);
        controller->buildRandomDeck(random);
        const DeckDraft& deck = *controller->currentDeck();
        const int64_t total = deck.totalCards();
        ASSERT_GE(total, 60) << seed;
        ASSERT_LE(total, 100) << seed;
        sizes.insert(total);

        // The size is drawn inside the builder, so the targets are worked out from the total that
        // came out. This checks the split between kinds for whatever size was reached.
        const auto targets = RandomDeckBuilder::targetsForSize(total);
        const RandomDeckShape shape = shapeOf(deck);
        ASSERT_EQ(shape.units, targets.units) << seed;
        ASSERT_EQ(shape.spells, targets.spells) << seed;
        ASSERT_EQ(shape.items, targets.items) << seed;
        ASSERT_EQ(shape.sockets, targets.sockets) << seed;
        // Reading the last element needs a non-empty set, which the target checks above ensure as
        // long as each target is more than zero.
        ASSERT_LE(*shape.unitCopies.rbegin(), 3) << seed;
        ASSERT_LE(*shape.spellCopies.rbegin(), 2) << seed;
        ASSERT_LE(*shape.socketCopies.rbegin(), 2) << seed;
        ASSERT_EQ(shape.largestItemCount, 1) << seed;
        // Items are limited to one copy, so a sum of 2 means that both kill items are in, even in
        // the smallest deck with its few item places.
        ASSERT_EQ(deck.getCardCount("killer_a") + deck.getCardCount("killer_b"), 2) << "kill items come first";
        ASSERT_TRUE(deck.isValid()) << seed;
        ASSERT_TRUE(deck.selectedChampionId == "hero_a" || deck.selectedChampionId == "hero_b");
        ASSERT_TRUE(deck.selectedCastleId == "castle_a" || deck.selectedCastleId == "castle_b");
        ASSERT_TRUE(deck.selectedRelicId == "relic_a" || deck.selectedRelicId == "relic_b");
        ASSERT_EQ(deck.getCardCount("token_unit") + deck.getCardCount("trap_a") + deck.getCardCount("hero_a") +
                      deck.getCardCount("castle_a"),
                  0);
        ASSERT_EQ(deck.deckName, "Random Deck");

        // The smallest deck traced: 12 units at 3 copies make 36, 7 spells at 2 and one at 1 make
        // 15, and 3 sockets at 2 make 6. That leaves 3 items of the 60. An odd spell target ends
        // in a single copy instead of going over.
        if (total == 60) {
            EXPECT_EQ(shape.unitCopies, (std::multiset<int64_t>{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
            EXPECT_EQ(shape.spellCopies, (std::multiset<int64_t>{2, 2, 2, 2, 2, 2, 2, 1}));
            EXPECT_EQ(shape.socketCopies, (std::multiset<int64_t>{2, 2, 2}));
        }
    }
    EXPECT_TRUE(sizes.count(60) && sizes.count(100)) << "both ends of the size range were drawn";
    EXPECT_TRUE(controller->hasUnsavedChanges());
}

TEST_F(DeckBuilderControllerTest, RandomDecksOfUnitsAloneAreToppedUpToSixty) {
    auto controller = std::make_unique<DeckBuilderController>(m_temp.db());
    // With no spells, items or sockets their shares stay unfilled, and more units take their place
    // until the deck reaches 60. Every seed ends at exactly that total, whatever size was drawn.
    controller->cardSource = readyCards(test::namedCards(30, "unit_", "unit"));
    runTask(controller->initialize());
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SeededRandom random(seed);
        controller->buildRandomDeck(random);
        const DeckDraft& deck = *controller->currentDeck();
        ASSERT_EQ(deck.totalCards(), 60) << seed;
        for (const auto& entry : deck.cardCounts) {
            // The top-up may go to the card's own limit of 4, above the 3 copies that units get
            // when the targets can be met.
            ASSERT_LE(entry.second, 4) << seed << " " << entry.first;
        }
        // The pool has no hero, so the champion stays unset instead of the build failing.
        EXPECT_EQ(deck.selectedChampionId, std::nullopt);
    }
}

TEST_F(DeckBuilderControllerTest, RandomDecksOfATinyPoolEndWithWhatTheyHave) {
    // Each pool runs out before 60, so the build must stop when no further copy fits instead of
    // looping. Five units at 4 copies give 20. Three spells stay at 2 copies each and give 6, as
    // the top-up does not raise them. A unit with a limit of 0 gives an empty deck.
    const struct {
        const char* label;
        std::vector<CardModelPtr> pool;
        int64_t total;
    } cases[] = {
        {"five units of limit 4", test::namedCards(5, "unit_", "unit"), 20},
        {"no unit at all", test::namedCards(3, "spell_", "spell"), 6},
        {"a unit that allows no copy", {test::deckFixtureCard("u_gloom_knight")}, 0},
    };
    for (const auto& c : cases) {
        auto controller = std::make_unique<DeckBuilderController>(m_temp.db());
        controller->cardSource = readyCards(c.pool);
        runTask(controller->initialize());
        SeededRandom random(7);
        controller->buildRandomDeck(random);
        EXPECT_EQ(controller->currentDeck()->totalCards(), c.total) << c.label;
        // The short deck is kept as the draft and its size error comes first; the build itself
        // does not fail.
        EXPECT_EQ(controller->currentDeck()->errors().front().code, "DECK_TOO_SMALL") << c.label;
    }
}

TEST_F(DeckBuilderControllerTest, RandomDeckKeepsTheSameDraftAndSeedsRepeat) {
    auto controller = started();
    controller->setDeckName("Before");
    SeededRandom first(42);
    controller->buildRandomDeck(first);
    const CardCounts counts = controller->currentDeck()->cardCounts;
    EXPECT_EQ(controller->currentDeck()->deckName, "Random Deck");
    // A new generator is needed because the first one has moved on; only the same seed from its
    // start repeats the same draws.
    SeededRandom again(42);
    controller->buildRandomDeck(again);
    EXPECT_EQ(controller->currentDeck()->cardCounts, counts);
    // Without a generator passed in, the deck cannot be predicted here, so only a non-empty result
    // is required.
    controller->buildRandomDeck();
    EXPECT_GE(controller->currentDeck()->totalCards(), 1);
}

} // namespace
} // namespace zd
