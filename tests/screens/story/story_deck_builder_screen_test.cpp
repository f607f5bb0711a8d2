/*
 * Works the deck builder page through its widgets and compares what it shows, what it holds in
 * memory and what the database stores. Decks and the story list are written before open, because
 * the page reads them as it starts. Saving, loading, deleting and activating run as queued
 * operations, so a test asks for one, calls drain and only then reads the toast, the list and the
 * rows; adding or removing copies takes effect on the draft without that. A few tests at the start
 * need no page and check the ordering functions on fixed card lists.
 */
#include "screens/story/story_deck_builder_test_support.h"

#include "platform/async.h"

#include <QSignalSpy>

namespace zd::test {
namespace {

using StoryDeckBuilderTest = StoryDeckBuilderFixture;

// Takes the task by value so that the coroutine owns it until it ends. The flag is set only after
// the task has completed; a task that throws leaves it false. The bool must outlive the coroutine.
QCoro::Task<void> storyAwaitThenMark(QCoro::Task<void> task, bool* finished) {
    co_await std::move(task);
    *finished = true;
}

// Keeps the order of the cards, so comparing the ids also checks the sorting.
std::vector<std::string> storyIdsOf(const std::vector<CardModelPtr>& cards) {
    std::vector<std::string> ids;
    for (const CardModelPtr& card : cards) {
        ids.push_back(card->id);
    }
    return ids;
}

// "all" is more than the three filters together: 11 units, 3 spells and 3 items make 17, and the
// other 3 of its 20 cards, such as the snare and the echo stone, have no filter of their own. The
// unit list also takes in the h_ and m_ cards.
TEST(StoryDeckBrowse, KeepsTheFiltersKindWithoutTokensRelicsOrCastlesByCostThenName) {
    const std::vector<CardModelPtr> owned = deckFixtureCards();
    struct Case {
        const char* filter;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases{
        // Cost first; equal costs by plain text comparison ("frost sprite" after the capitals,
        // "Éclair Hawk" after every plain letter).
        {"unit",
         {"u_frost_sprite", "u_ash_guard", "u_bramble_wolf", "u_eclair_hawk", "u_cinder_mage", "u_dune_rider",
          "u_gloom_knight", "h_moon_king", "h_sun_queen", "m_the_tower", "u_ember_titan"}},
        {"spell", {"s_healing_rain", "s_arc_bolt", "s_void_tide"}},
        {"item", {"i_lucky_coin", "i_leather_cap", "i_war_axe"}},
        {"all", {"s_healing_rain", "i_lucky_coin",  "u_frost_sprite", "u_ash_guard",  "i_leather_cap",
                 "p_snare",        "i_war_axe",     "s_arc_bolt",     "z_blood_rune", "u_bramble_wolf",
                 "u_eclair_hawk",  "u_cinder_mage", "z_echo_stone",   "u_dune_rider", "u_gloom_knight",
                 "h_moon_king",    "h_sun_queen",   "s_void_tide",    "m_the_tower",  "u_ember_titan"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(storyIdsOf(StoryDeckBuilderScreen::browse(owned, c.filter)), c.ids);
    }
    // An empty collection gives an empty list, not an error.
    EXPECT_TRUE(StoryDeckBuilderScreen::browse({}, "all").empty());
}

TEST(StoryDeckListOrder, SortsByCostThenNameWithUnknownIdsAtCostZeroUnderTheirId) {
    DeckDraft draft(deckFixturePool());
    struct Case {
        const char* name;
        CardCounts counts;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases{
        {"by cost",
         {{"u_ember_titan", 1}, {"u_ash_guard", 2}, {"s_healing_rain", 1}},
         {"s_healing_rain", "u_ash_guard", "u_ember_titan"}},
        {"equal costs by name",
         {{"h_sun_queen", 1}, {"s_void_tide", 1}, {"u_gloom_knight", 1}, {"h_moon_king", 1}},
         {"u_gloom_knight", "h_moon_king", "h_sun_queen", "s_void_tide"}},
        // An id the pool lacks costs 0 and sorts by the id itself: "Lucky Coin" < "ghost_card" < "u_..."
        {"unknown ids",
         {{"u_ash_guard", 1}, {"ghost_card", 3}, {"i_lucky_coin", 1}},
         {"i_lucky_coin", "ghost_card", "u_ash_guard"}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same draft serves all cases; replacing its counts as a whole keeps cards of one case
        // out of the next.
        draft.cardCounts = c.counts;
        std::vector<std::string> order;
        for (const StoryDeckListPanel::Entry& entry : StoryDeckListPanel::entriesInOrder(draft)) {
            order.push_back(entry.cardId);
        }
        EXPECT_EQ(order, c.order);
    }
    EXPECT_EQ(StoryDeckListPanel::karmaColor(deckFixtureCard("u_ash_guard")), 0xFFFFE08Au);
    EXPECT_EQ(StoryDeckListPanel::karmaColor(deckFixtureCard("u_bramble_wolf")), 0xFFB388FFu);
    EXPECT_EQ(StoryDeckListPanel::karmaColor(deckFixtureCard("u_gloom_knight")), 0xFF90A4AEu); // "gold"
    // With no card to read a karma from, the colour is the same as for the "gold" card above.
    EXPECT_EQ(StoryDeckListPanel::karmaColor(nullptr), 0xFF90A4AEu);
}

TEST_F(StoryDeckBuilderTest, ANewPageOffersOnlyOwnedCards) {
    open({"u_ash_guard", "h_sun_queen", "c_stone_keep", "r_old_crown", "t_wisp", "s_arc_bolt"});
    EXPECT_EQ(screen->titleLabel()->text(), "Story Deck Builder");
    EXPECT_EQ(screen->countLabel()->text(), "0 / 60");
    EXPECT_TRUE(screen->countLabel()->styleSheet().contains("255, 179, 0")); // amber
    // owned keeps the order in which the ids were given and includes the castle, the relic and the
    // token. browsed drops those three and sorts the rest.
    EXPECT_EQ(storyIdsOf(screen->owned()), (std::vector<std::string>{"u_ash_guard", "h_sun_queen", "c_stone_keep",
                                                                     "r_old_crown", "t_wisp", "s_arc_bolt"}));
    EXPECT_EQ(storyIdsOf(screen->browsed()), (std::vector<std::string>{"u_ash_guard", "s_arc_bolt", "h_sun_queen"}));
    // The champion picker lists only real cards, so "nothing chosen" is index -1 with a
    // placeholder. The relic picker instead has "none" as its first entry, which is why one owned
    // relic makes two entries.
    EXPECT_EQ(screen->championPicker()->count(), 1);
    EXPECT_EQ(screen->championPicker()->currentIndex(), -1);
    EXPECT_EQ(screen->championPicker()->placeholderText(), "choose");
    EXPECT_EQ(screen->castlePicker()->itemText(0), "Stone Keep");
    EXPECT_EQ(screen->relicPicker()->itemText(0), "none");
    EXPECT_EQ(screen->relicPicker()->itemText(1), "Old Crown");
    EXPECT_EQ(screen->relicPicker()->count(), 2);
    EXPECT_EQ(screen->nameField()->placeholderText(), "Deck name");
    EXPECT_TRUE(screen->deckChips().empty());
    EXPECT_EQ(screen->statusLabel()->text(), "Deck needs at least 60 cards (currently 0)");
    // isVisible is true only when every parent is shown as well, so these checks need the page to
    // be on screen.
    EXPECT_TRUE(screen->deckPanel()->emptyLabel()->isVisible());
    EXPECT_FALSE(screen->deckPanel()->clearButton()->isVisible());

    // None of the six cards owned here is an item, so the browser has to explain its empty grid.
    screen->setFilter("item");
    EXPECT_TRUE(screen->browserEmptyLabel()->isVisible());
    EXPECT_EQ(screen->browserEmptyLabel()->text(), "No collected cards of this type.");
    EXPECT_TRUE(screen->tiles().empty());
}

TEST_F(StoryDeckBuilderTest, TheSaveRules) {
    struct Case {
        const char* name;
        std::vector<std::string> list;
        QString typed;
        bool champion;
        std::string toast;
        std::vector<std::string> listAfter;
        std::optional<std::string> activeAfter;
    };
    // Five names are the limit. Saving under one of them replaces that deck and is allowed; "c" is
    // not "C", so it would be a sixth and is refused.
    const std::vector<std::string> five{"A", "B", "C", "D", "E"};
    const std::vector<Case> cases{
        {"no name", {}, "   ", true, "Enter a deck name first.", {}, std::nullopt},
        {"no champion", {}, "Zeal", false, "Pick a Champion before saving.", {}, std::nullopt},
        {"a sixth name", five, "F", true, "Max 5 story decks \u2014 delete one first.", five, std::nullopt},
        {"one of the five", five, "C", true, "Saved \"C\" \u2014 now your active deck.", five, "C"},
        {"names are exact", five, "c", true, "Max 5 story decks \u2014 delete one first.", five, std::nullopt},
        {"a new name",
         {"A"},
         "  Alpha  ",
         true,
         "Saved \"Alpha\" \u2014 now your active deck.",
         {"A", "Alpha"},
         "Alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each listed name gets a row too, so the list and the table agree before the page opens.
        for (const std::string& name : c.list) {
            storeDeck(name, "h_sun_queen", {{"u_ash_guard", 1}});
        }
        // No deck is active at first, so an active name seen afterwards can only come from the
        // save.
        storeList(c.list, std::nullopt);
        open();
        if (c.champion) {
            choose(screen->championPicker(), "Moon King");
        }
        // 4 + 4 + 2 gives ten cards, far short of a legal deck, because being short must not stop
        // a save.
        addCopies("u_ash_guard", 4);
        addCopies("u_bramble_wolf", 4);
        addCopies("s_arc_bolt", 2);
        typeName(c.typed);
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        drain();
        EXPECT_EQ(toast(), c.toast);
        EXPECT_EQ(screen->deckNames(), c.listAfter);
        EXPECT_EQ(screen->activeName(), c.activeAfter);
        // The page's own list was checked above; this reads the stored one, so a save that reached
        // only one of them fails.
        EXPECT_EQ(storedList(), std::make_pair(c.listAfter, c.activeAfter));
        // Spaces around the name are trimmed for the saved deck but stay in the field: "  Alpha  "
        // is stored as "Alpha".
        EXPECT_EQ(screen->nameField()->text(), c.typed);
        if (c.activeAfter) {
            // A 10-card deck saves, stored as not valid.
            const std::optional<SavedDeck> row = storedDeck(*c.activeAfter);
            ASSERT_TRUE(row.has_value());
            EXPECT_EQ(row->kingCardId, "h_moon_king");
            EXPECT_EQ(row->totalCards, 10);
            EXPECT_FALSE(row->isValid);
            EXPECT_EQ(screen->draft().deckName, *c.activeAfter);
            EXPECT_EQ(activeChips(), std::vector<std::string>{*c.activeAfter});
            EXPECT_EQ(chipNames(), c.listAfter);
        }
        // The cases share one database, so the page is closed first and then the rows and the list
        // are emptied for the next case.
        navigator.reset();
        sql().exec("DELETE FROM local_decks");
        storeList({}, std::nullopt);
    }
}

// Story decks and free-play decks share one table, and only the story list tells them apart.
// "Dawn" has a row but is not on the list, so saving under that name would overwrite somebody
// else's deck.
TEST_F(StoryDeckBuilderTest, ANewStoryNameNeverTakesAFreePlayDecksRow) {
    storeDeck("Dawn", "h_moon_king", {{"u_bramble_wolf", 3}});
    storeList({"Mine"}, "Mine");
    storeDeck("Mine", "h_sun_queen", {{"u_ash_guard", 2}});
    open();
    choose(screen->championPicker(), "Sun Queen");
    addCopies("u_ash_guard", 1);
    typeName("Dawn");
    QTest::keyClick(screen->nameField(), Qt::Key_Return);
    drain();
    EXPECT_EQ(toast(), "\"Dawn\" is already a free-play deck \u2014 choose another name.");
    const std::optional<SavedDeck> dawn = storedDeck("Dawn");
    ASSERT_TRUE(dawn.has_value());
    EXPECT_EQ(dawn->kingCardId, "h_moon_king");
    EXPECT_EQ(dawn->cardCounts, (CardCounts{{"u_bramble_wolf", 3}}));
    EXPECT_EQ(storedList(), std::make_pair(std::vector<std::string>{"Mine"}, std::optional<std::string>("Mine")));

    // The story's own name saves over its row as before.
    typeName("Mine");
    QTest::keyClick(screen->nameField(), Qt::Key_Return);
    drain();
    EXPECT_EQ(toast(), "Saved \"Mine\" \u2014 now your active deck.");
    // "Mine" was active, so it was loaded at the start with two guards; the one added by the test
    // makes three. The refused save in between left the draft alone.
    EXPECT_EQ(storedDeck("Mine")->cardCounts, (CardCounts{{"u_ash_guard", 3}}));
}

TEST_F(StoryDeckBuilderTest, ADeckTheDatabaseDoesNotStoreIsAFailedSave) {
    open();
    // The trigger refuses each new row while the table can still be read, so the failure lies in
    // the write alone.
    sql().exec("CREATE TRIGGER refuse_decks BEFORE INSERT ON local_decks BEGIN SELECT RAISE(ABORT, 'full'); END");
    choose(screen->championPicker(), "Sun Queen");
    typeName("Zeal");
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(toast(), "Save failed: the database did not store the deck");
    EXPECT_TRUE(screen->deckNames().empty());
    EXPECT_EQ(screen->activeName(), std::nullopt);
    EXPECT_EQ(storedList().first, std::vector<std::string>{});

    // A second kind of failure: now the table itself is gone.
    sql().exec("DROP TABLE local_decks");
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    drain();
    // This message carries the database's own wording, so only its beginning is checked: rfind
    // with position 0 finds the text at the start or not at all.
    EXPECT_EQ(toast().rfind("Save failed: ", 0), 0u) << toast();
    EXPECT_TRUE(screen->deckNames().empty());
}

TEST_F(StoryDeckBuilderTest, LoadingKeepsOwnedCardsAsStoredAndCountsTheRest) {
    storeDeck("X", "h_moon_king", {{"u_ash_guard", 6}, {"u_bramble_wolf", 2}, {"s_arc_bolt", 1}, {"u_ember_titan", 2}},
              std::string("c_glass_spire"), std::string("r_old_crown"));
    storeDeck("Clean", "h_sun_queen", {{"u_ash_guard", 1}}, std::string("c_stone_keep"));
    storeList({"X", "Clean"}, "Clean");
    // Moon King, Glass Spire, Bramble Wolf and Ember Titan are no longer owned.
    open({"u_ash_guard", "s_arc_bolt", "h_sun_queen", "c_stone_keep", "r_old_crown"});
    // The active deck loaded at the start, without a toast.
    EXPECT_EQ(screen->draft().deckName, "Clean");
    EXPECT_EQ(screen->nameField()->text(), "Clean");
    EXPECT_EQ(screen->draft().selectedCastleId, "c_stone_keep");
    EXPECT_EQ(toast(), "");

    QTest::mouseClick(chip("X")->findChild<QToolButton*>("ChipName"), Qt::LeftButton);
    drain();
    // Copies are counted, not kinds: two wolves and two titans make 4. The champion and the castle
    // that are no longer owned are dropped as well but do not add to the number.
    EXPECT_EQ(toast(), "Loaded \"X\" (4 uncollected card(s) skipped).");
    // No cap on what was stored: six copies stay six, and the band says so.
    EXPECT_EQ(screen->draft().cardCounts, (CardCounts{{"u_ash_guard", 6}, {"s_arc_bolt", 1}}));
    EXPECT_EQ(screen->draft().selectedChampionId, std::nullopt);
    EXPECT_EQ(screen->draft().selectedCastleId, std::nullopt);
    EXPECT_EQ(screen->draft().selectedRelicId, "r_old_crown");
    EXPECT_EQ(screen->championPicker()->currentIndex(), -1);
    EXPECT_EQ(screen->relicPicker()->currentText(), "Old Crown");
    EXPECT_EQ(screen->nameField()->text(), "X");
    // Of the 11 stored copies 4 were skipped, which leaves 6 guards and 1 bolt.
    EXPECT_EQ(screen->countLabel()->text(), "7 / 60");
    // Loading changes neither the list nor the active deck.
    EXPECT_EQ(screen->activeName(), "Clean");
    EXPECT_EQ(activeChips(), std::vector<std::string>{"Clean"});

    // Without a champion it cannot be saved until one is chosen.
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(toast(), "Pick a Champion before saving.");
    choose(screen->championPicker(), "Sun Queen");
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(toast(), "Saved \"X\" \u2014 now your active deck.");
    // The six copies go back as they came: saving does not cut them to the copy limit either.
    EXPECT_EQ(storedDeck("X")->cardCounts, (CardCounts{{"u_ash_guard", 6}, {"s_arc_bolt", 1}}));

    QTest::mouseClick(chip("Clean")->findChild<QToolButton*>("ChipName"), Qt::LeftButton);
    drain();
    // With nothing left out, the toast has no part about skipped cards.
    EXPECT_EQ(toast(), "Loaded \"Clean\".");
}

TEST_F(StoryDeckBuilderTest, AMissingOrBrokenDeckLeavesTheDraftAsItWas) {
    // Two ways to fail: "Gone" is on the list without a row, and "Broken" has a row whose contents
    // are spoiled further down.
    storeDeck("Broken", "h_sun_queen", {{"u_ash_guard", 1}});
    storeList({"Gone", "Broken"}, std::nullopt);
    open();
    addCopies("u_cinder_mage", 2);
    const CardCounts before = screen->draft().cardCounts;

    QTest::mouseClick(chip("Gone")->findChild<QToolButton*>("ChipName"), Qt::LeftButton);
    drain();
    EXPECT_EQ(toast(), "\"Gone\" not found.");
    EXPECT_EQ(screen->draft().cardCounts, before);

    // The text is valid JSON but an object, so it is the check for a list that has to refuse it,
    // not the parser.
    sql().exec("UPDATE local_decks SET deck_contents = '{\"not\": \"a list\"}' WHERE deck_name = 'Broken'");
    QTest::mouseClick(chip("Broken")->findChild<QToolButton*>("ChipName"), Qt::LeftButton);
    drain();
    EXPECT_EQ(toast(), "Load failed: deck_contents is not a JSON list");
    EXPECT_EQ(screen->draft().cardCounts, before);
    // The name field is filled only by a load that succeeds, so it is still empty after both
    // failures.
    EXPECT_EQ(screen->nameField()->text(), "");
}

// "Ghost" has a row that could be loaded, so it is the list that decides. The stored active name
// is kept as it is, but no chip is marked for it.
TEST_F(StoryDeckBuilderTest, AnActiveNameOffTheListLoadsNothing) {
    storeDeck("Ghost", "h_sun_queen", {{"u_ash_guard", 3}});
    storeList({"Other"}, "Ghost");
    open();
    EXPECT_EQ(screen->activeName(), "Ghost");
    EXPECT_EQ(screen->draft().totalCards(), 0);
    EXPECT_EQ(screen->nameField()->text(), "");
    EXPECT_EQ(chipNames(), std::vector<std::string>{"Other"});
    EXPECT_TRUE(activeChips().empty());
}

TEST_F(StoryDeckBuilderTest, SetActiveAndDeleteKeepTheDraft) {
    for (const char* name : {"A", "B", "C"}) {
        storeDeck(name, "h_sun_queen", {{"u_ash_guard", 2}});
    }
    storeDeck("Free", "h_sun_queen", {{"u_ash_guard", 2}});
    storeList({"A", "B", "C"}, "A");
    open();
    addCopies("s_arc_bolt", 3);
    const CardCounts draft = screen->draft().cardCounts;
    // Two guards come from "A", loaded at the start as the active deck, and three bolts from the
    // test. The draft thus differs from what is stored, and any reload below would show.
    ASSERT_EQ(draft, (CardCounts{{"u_ash_guard", 2}, {"s_arc_bolt", 3}}));
    // Only the chips that are not active offer "Set active"; every chip offers "Delete".
    EXPECT_EQ(chip("A")->findChild<QToolButton*>("SetActiveButton"), nullptr);
    ASSERT_NE(chip("B")->findChild<QToolButton*>("SetActiveButton"), nullptr);
    EXPECT_EQ(chip("B")->findChild<QToolButton*>("SetActiveButton")->toolTip(), "Set active");
    EXPECT_EQ(chip("A")->findChild<QToolButton*>("DeleteButton")->toolTip(), "Delete");

    QTest::mouseClick(chip("B")->findChild<QToolButton*>("SetActiveButton"), Qt::LeftButton);
    drain();
    EXPECT_EQ(toast(), "\"B\" is now your active deck.");
    EXPECT_EQ(activeChips(), std::vector<std::string>{"B"});
    EXPECT_EQ(storedList(), std::make_pair(std::vector<std::string>{"A", "B", "C"}, std::optional<std::string>("B")));
    EXPECT_EQ(screen->draft().cardCounts, draft);

    QTest::mouseClick(chip("A")->findChild<QToolButton*>("DeleteButton"), Qt::LeftButton);
    drain();
    EXPECT_EQ(toast(), "Deleted \"A\".");
    // Deleting a deck that is not active leaves the active one alone.
    EXPECT_EQ(chipNames(), (std::vector<std::string>{"B", "C"}));
    EXPECT_FALSE(storedDeck("A").has_value());

    QTest::mouseClick(chip("B")->findChild<QToolButton*>("DeleteButton"), Qt::LeftButton);
    drain();
    EXPECT_EQ(toast(), "Deleted \"B\".");
    // Deleting the active deck leaves none active; the remaining "C" is not moved up in its place.
    EXPECT_EQ(screen->activeName(), std::nullopt);
    EXPECT_TRUE(activeChips().empty());
    EXPECT_EQ(storedList(), std::make_pair(std::vector<std::string>{"C"}, std::optional<std::string>()));
    EXPECT_EQ(screen->draft().cardCounts, draft);
    // The field still names the deck loaded at the start, although that deck is deleted by now:
    // the draft is not tied to its row.
    EXPECT_EQ(screen->nameField()->text(), "A");
    EXPECT_TRUE(storedDeck("Free").has_value());
}

TEST_F(StoryDeckBuilderTest, OperationsRunOneAtATimeInTheOrderAsked) {
    storeList({"A", "B", "C", "D"}, std::nullopt);
    open();
    choose(screen->championPicker(), "Sun Queen");
    typeName("Twice");
    // Two saves back to back: the second sees the list the first wrote.
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    QTest::keyClick(screen->nameField(), Qt::Key_Return);
    // A sixth name behind them is refused: the list they wrote holds five.
    screen->nameField()->setText("Sixth");
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(toast(), "Max 5 story decks \u2014 delete one first.");
    EXPECT_EQ(screen->deckNames(), (std::vector<std::string>{"A", "B", "C", "D", "Twice"}));
    EXPECT_EQ(storedList().first, (std::vector<std::string>{"A", "B", "C", "D", "Twice"}));

    // A delete and a save asked together run in that order.
    detach(screen->deleteDeck("Twice"), "test");
    detach(screen->save(), "test");
    EXPECT_EQ(screen->deckNames().size(), 5u); // nothing ran yet
    drain();
    EXPECT_EQ(screen->deckNames(), (std::vector<std::string>{"A", "B", "C", "D", "Sixth"}));
    EXPECT_EQ(toast(), "Saved \"Sixth\" \u2014 now your active deck.");
}

// The save is still under way when its page is destroyed. Either outcome is accepted, both row and
// list written or neither, but not one without the other.
TEST_F(StoryDeckBuilderTest, ThePageGoingMidOperationShowsNothingAndLosesNoWrite) {
    open();
    choose(screen->championPicker(), "Sun Queen");
    typeName("Late");
    bool finished = false;
    detach(storyAwaitThenMark(screen->save(), &finished), "test");
    navigator->pop();
    navigator.reset();
    settleEvents();
    // The task must end even without its page. The coroutine also writes to a local variable here,
    // so the test may not return before it has finished.
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    // Nothing was shown, and what the page began is whole: the row and the list agree.
    EXPECT_EQ(storedList().first.size(), storedDeck("Late").has_value() ? 1u : 0u);
}

TEST_F(StoryDeckBuilderTest, TilesAddUpToTheCopyLimitAndThePanelRemoves) {
    open({"u_ash_guard", "u_dune_rider", "m_the_tower", "h_sun_queen"});
    CardTile* guard = tileOf("u_ash_guard");
    ASSERT_NE(guard, nullptr);
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(guard, Qt::LeftButton);
    }
    settleEvents();
    EXPECT_EQ(screen->draft().getCardCount("u_ash_guard"), 4);
    EXPECT_EQ(guard->badgeText(), "4/4");
    EXPECT_EQ(toast(), "");
    // The fifth click is the first to be refused. It changes nothing but the toast, which stayed
    // empty for the four before it.
    QTest::mouseClick(guard, Qt::LeftButton);
    EXPECT_EQ(toast(), "Ash Guard is at its copy limit (4).");
    EXPECT_EQ(screen->draft().getCardCount("u_ash_guard"), 4);

    struct Case {
        const char* id;
        const char* limitToast;
        int64_t limit;
    };
    for (const Case& c : {Case{"u_dune_rider", "Dune Rider is at its copy limit (2).", 2},
                          Case{"m_the_tower", "The Tower is at its copy limit (1).", 1}}) {
        SCOPED_TRACE(c.id);
        // Clicks once more than the limit: with a limit of 2, i runs over 0, 1 and 2, and the
        // third click brings the toast.
        for (int64_t i = 0; i <= c.limit; ++i) {
            QTest::mouseClick(tileOf(c.id), Qt::LeftButton);
        }
        EXPECT_EQ(screen->draft().getCardCount(c.id), c.limit);
        EXPECT_EQ(toast(), c.limitToast);
    }
    // 4 guards, 2 riders and 1 tower; the refused clicks are not counted.
    EXPECT_EQ(screen->countLabel()->text(), "7 / 60");

    StoryDeckListPanel* panel = screen->deckPanel();
    ASSERT_EQ(panel->entries().size(), 3u);
    EXPECT_EQ(panel->entries()[0].cardId, "u_ash_guard");
    EXPECT_TRUE(panel->clearButton()->isVisible());
    // A click on a row takes away one copy, not the whole entry, and the tile's badge follows.
    QTest::mouseClick(panel->row(0), Qt::LeftButton);
    EXPECT_EQ(screen->draft().getCardCount("u_ash_guard"), 3);
    EXPECT_EQ(guard->badgeText(), "3/4");
    QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
    EXPECT_EQ(screen->draft().totalCards(), 0);
    EXPECT_TRUE(panel->emptyLabel()->isVisible());
    EXPECT_FALSE(panel->clearButton()->isVisible());
}

// With the copies the player owns, a deck holds no more of a card than that: the tile's badge
// counts against them, a further tap says so, and a stored deck loads with the rest left out.
TEST_F(StoryDeckBuilderTest, ADeckHoldsAtMostTheCopiesOwned) {
    storeDeck("Stack", "h_sun_queen", {{"u_ash_guard", 4}, {"s_arc_bolt", 1}}, std::string("c_stone_keep"));
    storeList({"Stack"}, std::nullopt);
    // The last argument gives the copies owned of each card. One guard is below the usual limit of
    // four, so ownership becomes the tighter bound.
    open({"u_ash_guard", "s_arc_bolt", "h_sun_queen", "c_stone_keep"}, QSize(1280, 720), deckFixtureCards(),
         {{"u_ash_guard", 1}, {"s_arc_bolt", 2}, {"h_sun_queen", 1}, {"c_stone_keep", 1}});
    CardTile* guard = tileOf("u_ash_guard");
    ASSERT_NE(guard, nullptr);
    QTest::mouseClick(guard, Qt::LeftButton);
    QTest::mouseClick(guard, Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(screen->draft().getCardCount("u_ash_guard"), 1);
    // The second number is the smaller of the two bounds, here the one copy owned.
    EXPECT_EQ(guard->badgeText(), "1/1");
    EXPECT_EQ(toast(), "You own 1 of Ash Guard: the deck holds no more.");
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(tileOf("s_arc_bolt"), Qt::LeftButton);
    }
    EXPECT_EQ(screen->draft().getCardCount("s_arc_bolt"), 2);

    QTest::mouseClick(chip("Stack")->findChild<QToolButton*>("ChipName"), Qt::LeftButton);
    drain();
    // Loading replaces the draft instead of adding to it: the two bolts tapped before give way to
    // the one stored.
    EXPECT_EQ(screen->draft().cardCounts, (CardCounts{{"u_ash_guard", 1}, {"s_arc_bolt", 1}}));
    // Four guards are stored and one is owned, so the other three count as uncollected although
    // the card itself is in the collection.
    EXPECT_EQ(toast(), "Loaded \"Stack\" (3 uncollected card(s) skipped).");
}

TEST_F(StoryDeckBuilderTest, PickersFilterChipsAndTheBand) {
    open();
    fillLegalDeck();
    EXPECT_EQ(screen->draft().totalCards(), 60);
    EXPECT_EQ(screen->statusLabel()->text(), "Deck is legal \u2014 ready to save.");
    EXPECT_EQ(screen->countLabel()->text(), "60 / 60");
    EXPECT_TRUE(screen->countLabel()->styleSheet().contains("76, 175, 80")); // green

    choose(screen->relicPicker(), "Old Crown");
    EXPECT_EQ(screen->draft().selectedRelicId, "r_old_crown");
    // Choosing "none" clears the relic to no value at all, rather than storing an empty id.
    choose(screen->relicPicker(), "none");
    EXPECT_EQ(screen->draft().selectedRelicId, std::nullopt);
    choose(screen->castlePicker(), "Glass Spire");
    EXPECT_EQ(screen->draft().selectedCastleId, "c_glass_spire");
    // The castle picker has no empty entry: the hint shows only before a choice.
    EXPECT_EQ(screen->castlePicker()->findData(QString()), -1);

    // Sixty is a minimum, not an exact size, so the 61st card leaves the deck legal.
    addCopies("u_dune_rider", 1);
    EXPECT_EQ(screen->statusLabel()->text(), "Deck is legal \u2014 ready to save.");
    EXPECT_EQ(screen->countLabel()->text(), "61 / 60");

    const std::vector<QPushButton*>& chips = screen->filterChips();
    ASSERT_EQ(chips.size(), 4u);
    EXPECT_EQ(chips[0]->text(), "All");
    EXPECT_EQ(chips[3]->text(), "Items");
    QTest::mouseClick(chips[2], Qt::LeftButton);
    EXPECT_EQ(screen->filter(), "spell");
    EXPECT_TRUE(chips[2]->isChecked());
    EXPECT_FALSE(chips[0]->isChecked());
    // The same three spells and, below, the same eleven units that browse lists for these filters.
    EXPECT_EQ(screen->tiles().size(), 3u);
    // Tiles shown after a change of filter take their badge from the draft, which holds four bolts
    // in the filled deck.
    EXPECT_EQ(tileOf("s_arc_bolt")->badgeText(), "4/4");
    QTest::mouseClick(chips[1], Qt::LeftButton);
    EXPECT_EQ(screen->tiles().size(), 11u);
}

TEST_F(StoryDeckBuilderTest, ThePreviewAddsAndCloses) {
    open();
    CardTile* titan = tileOf("u_ember_titan");
    ASSERT_NE(titan, nullptr);
    QTest::mouseClick(titan, Qt::RightButton);
    settleEvents();
    CardPreviewOverlay* overlay = screen->previewOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->inputs().card->id, "u_ember_titan");
    // The addresses are compared: the preview works on the page's own draft, so what is added
    // there is in the deck without being handed back.
    EXPECT_EQ(overlay->inputs().draft, &screen->draft());
    EXPECT_EQ(overlay->geometry(), screen->rect());
    QPushButton* addButton = nullptr;
    // The button is found by part of its text, so wording around "Add to Deck" does not matter.
    for (QPushButton* button : overlay->findChildren<QPushButton*>()) {
        if (button->text().contains("Add to Deck")) {
            addButton = button;
        }
    }
    ASSERT_NE(addButton, nullptr);
    QTest::mouseClick(addButton, Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(screen->draft().getCardCount("u_ember_titan"), 1);
    // Adding from the preview also closes it.
    EXPECT_EQ(screen->previewOverlay(), nullptr);

    QTest::mouseClick(tileOf("s_void_tide"), Qt::RightButton);
    settleEvents();
    ASSERT_NE(screen->previewOverlay(), nullptr);
    // Escape closes the preview without adding the card, as the count of 0 below shows.
    QTest::keyClick(screen->previewOverlay(), Qt::Key_Escape);
    settleEvents();
    EXPECT_EQ(screen->previewOverlay(), nullptr);
    EXPECT_EQ(screen->draft().getCardCount("s_void_tide"), 0);
}

TEST_F(StoryDeckBuilderTest, PushedUnderItsNameAndEndsWithThePage) {
    navigator = std::make_unique<Navigator>();
    navigator->resize(1280, 720);
    // A route beneath gives the later pop something to return to.
    navigator->push(new BrowserPage, "/world-map-test");
    navigator->show();
    bool ended = false;
    // The task returned by pushPage stands for the life of the page: it is still waiting while the
    // page is shown and ends once the page is popped.
    detach(
        storyAwaitThenMark(StoryDeckBuilderScreen::pushPage(*navigator, deckFixtureCards(), {"u_ash_guard"}), &ended),
        "test");
    settleEvents();
    EXPECT_EQ(navigator->currentRouteName(), "/story-deck-builder");
    EXPECT_FALSE(ended);
    navigator->pop();
    EXPECT_TRUE(spinUntil([&] { return ended; }));
}

} // namespace
} // namespace zd::test
