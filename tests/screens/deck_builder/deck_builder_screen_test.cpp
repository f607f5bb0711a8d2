#include "screens/deck_builder/deck_builder_screen_test_support.h"

#include "screens/deck_builder/widgets/card_browser/card_browser_panel.h"
#include "screens/my_app.h"
#include "widgets/material_colors.h"

#include <QPushButton>
#include <QToolButton>

namespace zd::test {
namespace {

using DeckBuilderScreenTest = DeckBuilderScreenFixture;

// Taken from the same palette shades by name, and compared through rgb(), which leaves alpha out.
const QColor kSnackGreen = QColor::fromRgba(MaterialColors::green.shade(700));
const QColor kSnackRed = QColor::fromRgba(MaterialColors::red.shade(700));
const QColor kSnackOrange = QColor::fromRgba(MaterialColors::orange.shade(800));

// Builds its own navigator instead of calling open(), so that the application's real route table
// creates the screen.
TEST_F(DeckBuilderScreenTest, OpensFromTheRouteWithANewDeckAndTheWarning) {
    navigator = std::make_unique<Navigator>();
    navigator->resize(1280, 720);
    navigator->setRoutes(MyApp::routeTable());
    navigator->push(new BrowserPage, "/main-menu");
    ASSERT_TRUE(navigator->pushNamed("/deck-builder"));
    // The cast gives null if the route produced another kind of page, and the assertion then stops
    // the test before the pointer is used.
    screen = qobject_cast<DeckBuilderScreen*>(navigator->currentPage());
    ASSERT_NE(screen, nullptr);
    navigator->show();
    // The checks below read loaded cards and a hidden loading view, so they have to wait for the
    // controller to finish.
    ASSERT_TRUE(spinUntil([this] { return !controller().isLoading(); }));
    settle();
    EXPECT_EQ(screen->titleLabel()->text(), "Deck Builder");
    EXPECT_EQ(screen->chipName()->text(), "New Deck");
    EXPECT_EQ(screen->chipCount()->text(), "0 cards");
    EXPECT_TRUE(screen->chipCount()->styleSheet().contains("255, 152, 0")); // orange
    EXPECT_FALSE(screen->chipShowsValid());
    EXPECT_EQ(screen->backButton()->toolTip(), "Back to Menu");
    EXPECT_FALSE(screen->loadingView()->isVisible());
    EXPECT_FALSE(screen->errorView()->isVisible());
    EXPECT_GT(controller().allCards().size(), 60u);
    // The header of a new empty deck: three errors, the size message, the relic warning unsaid.
    DeckPanelHeader* header = screen->deckPanel()->header();
    EXPECT_EQ(header->badge()->text(), "0 / 60-100");
    EXPECT_EQ(header->validityText()->text(), "3 issues to fix");
    EXPECT_FALSE(header->warningText()->isVisible());
    EXPECT_TRUE(header->errorBox()->isVisible());
    EXPECT_EQ(header->errorText()->text(), "Deck needs at least 60 cards (currently 0)");
}

// The rows sit on both sides of each breakpoint: 1000 and up is wide, 700 to 999 medium, and 699
// already narrow.
TEST_F(DeckBuilderScreenTest, WidthsChooseTheLayouts) {
    open();
    struct Row {
        int width;
        DeckBuilderScreen::Layout layout;
    };
    for (const Row& row : std::vector<Row>{{1280, DeckBuilderScreen::Layout::wide},
                                           {1000, DeckBuilderScreen::Layout::wide},
                                           {999, DeckBuilderScreen::Layout::medium},
                                           {700, DeckBuilderScreen::Layout::medium},
                                           {699, DeckBuilderScreen::Layout::narrow}}) {
        SCOPED_TRACE(row.width);
        // The static rule is checked first, then the live screen after a real resize, so a failure
        // shows whether the rule or its use is wrong.
        EXPECT_EQ(DeckBuilderScreen::layoutFor(row.width), row.layout);
        resize(row.width);
        EXPECT_EQ(screen->currentLayout(), row.layout);
        if (row.layout == DeckBuilderScreen::Layout::wide) {
            // Three fifths and two fifths beside a 1-px divider.
            EXPECT_NEAR(screen->deckPanel()->width(), (row.width - 1) * 2 / 5, 1);
            // Rounding may shift the share by a pixel, but the sum must be exact: 1280 leaves 1279
            // beside the divider, about 511 for the deck and 768 for the browser.
            EXPECT_EQ(screen->browser()->width() + 1 + screen->deckPanel()->width(), row.width);
        } else if (row.layout == DeckBuilderScreen::Layout::medium) {
            EXPECT_EQ(screen->deckPanel()->width(), 300);
            // The panel keeps its 300 px and the divider takes one, so at 999 the browser gets
            // 698.
            EXPECT_EQ(screen->browser()->width(), row.width - 301);
        } else {
            EXPECT_TRUE(screen->tabs()->isVisible());
            EXPECT_EQ(screen->tabs()->currentTab(), 0);
        }
    }
    // The chosen tab stays while the width stays narrow, and "Browse" comes back on re-entry.
    QTest::mouseClick(screen->tabs()->tabButton(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->tabs()->currentTab(), 1);
    EXPECT_TRUE(screen->deckPanel()->isVisible());
    EXPECT_FALSE(screen->browser()->isVisible());
    // 600 is still narrow, so this resize is no re-entry and must not reset the tab.
    resize(600);
    EXPECT_EQ(screen->tabs()->currentTab(), 1);
    // Passing through the medium layout shows both panels and drops the tabs, which makes the next
    // resize a re-entry.
    resize(900);
    EXPECT_TRUE(screen->browser()->isVisible());
    EXPECT_TRUE(screen->deckPanel()->isVisible());
    EXPECT_FALSE(screen->tabs()->isVisible());
    resize(650);
    EXPECT_EQ(screen->tabs()->currentTab(), 0);
}

// Puts the draft into known shapes and compares the chip and the panel header with the text each
// shape must give.
TEST_F(DeckBuilderScreenTest, ChipAndHeaderFollowTheDraft) {
    open();
    // A fixed seed keeps the random decks the same from run to run.
    SeededRandom random(7);
    controller().buildRandomDeck(random);
    // Holds (card id, copies) pairs; fifteen units with four copies each make the sixty cards.
    CardCounts sixty;
    int64_t left = 60;
    // Units only, four of each, so only the spell and relic warnings may remain.
    for (const CardModelPtr& card : controller().allCards()) {
        if (left == 0) {
            break;
        }
        // Leaves out tokens, heroes, castles, major arcana and cards with a limit of their own, so
        // that four copies of each chosen unit still make a valid deck.
        if (card->type == "unit" && !card->isToken() && card->stats && !card->stats->isHeroUnit &&
            !card->stats->is_castle && !card->is_major_arcana.value_or(false) && !card->deck_limit) {
            // Never takes more than is still missing, so left reaches exactly 0. As 60 divides by
            // four, the last entry also holds four, which the first row relies on.
            const int64_t n = std::min<int64_t>(4, left);
            sixty.emplace_back(card->id, n);
            left -= n;
        }
    }
    // Fails here if the catalogue has too few such units; otherwise the rows below would report
    // misleading counts.
    ASSERT_EQ(left, 0);
    // One shape of the draft with the texts it must produce; shape edits the draft in place.
    struct Row {
        std::string name;
        std::function<void(DeckDraft&)> shape;
        QString badge;
        QString validity;
        QString warnings; // empty: not shown
        QString chipCount;
        bool chipValid;
    };
    const std::vector<Row> rows = {
        {"fifty-nine",
         [&](DeckDraft& d) {
             // One copy fewer of the last card gives 59, a single error, and errors hide the
             // warnings.
             d.cardCounts = sixty;
             d.setCardCount(sixty.back().first, sixty.back().second - 1);
         },
         "59 / 60-100", "1 issue to fix", "", "59 cards", false},
        {"sixty without relic",
         [&](DeckDraft& d) {
             d.cardCounts = sixty;
             // A missing relic is only a warning. Together with the missing spells it makes two,
             // and the deck stays valid.
             d.selectedRelicId.reset();
         },
         "60 / 60-100", "Deck is valid and ready to play!", "(2 warnings)", "60 cards", true},
        {"forty-five without castle",
         [&](DeckDraft& d) {
             // Eleven entries of four make 44, and cutting the eleventh to one copy leaves 40 + 1
             // = 41. The size and the missing castle are the two issues.
             d.cardCounts = CardCounts(sixty.begin(), sixty.begin() + 11);
             d.setCardCount(sixty[10].first, 1);
             d.selectedCastleId.reset();
         },
         "41 / 60-100", "2 issues to fix", "", "41 cards", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh random deck restores the champion, castle and relic, so what one row resets does
        // not leak into the next.
        controller().buildRandomDeck(random);
        row.shape(deck());
        // The row wrote straight into the draft, so the signal is sent by hand to make the chip
        // and header refresh.
        emit controller().changed();
        settle();
        DeckPanelHeader* header = screen->deckPanel()->header();
        EXPECT_EQ(header->badge()->text(), row.badge);
        EXPECT_EQ(header->validityText()->text(), row.validity);
        // isVisibleTo(header) asks about the label's own state up to the header, so a hidden
        // ancestor further up does not matter.
        EXPECT_EQ(header->warningText()->isVisibleTo(header), !row.warnings.isEmpty());
        if (!row.warnings.isEmpty()) {
            EXPECT_EQ(header->warningText()->text(), row.warnings);
        }
        EXPECT_EQ(header->errorBox()->isVisibleTo(header), !deck().isValid());
        EXPECT_EQ(screen->chipCount()->text(), row.chipCount);
        EXPECT_EQ(screen->chipShowsValid(), row.chipValid);
    }
    // One count below the minimum and one exactly on it: 45 is red, 60 is already green.
    EXPECT_EQ(DeckPanelHeader::getCountColor(45), 0xFFD32F2Fu);
    EXPECT_EQ(DeckPanelHeader::getCountColor(60), 0xFF388E3Cu);

    // A blank name greys SAVE and SAVE AS.
    controller().setDeckName("   ");
    settle();
    EXPECT_FALSE(screen->actionButton("SAVE")->isEnabled());
    EXPECT_FALSE(screen->actionButton("SAVE AS")->isEnabled());
    // NEW does not depend on the name and must stay usable.
    EXPECT_TRUE(screen->actionButton("NEW")->isEnabled());
    controller().setDeckName("Named");
    settle();
    EXPECT_TRUE(screen->actionButton("SAVE")->isEnabled());
}

// One action of the app bar from one state of the draft.
struct ActionRow {
    // Goes into the failure trace, since many rows share the same checks.
    std::string name;
    bool cards;   // the draft holds a card
    // Without cards, the change is a chosen champion.
    bool unsaved; // and has unsaved changes
    QString button;
    // The dialog's title and buttons in order; empty: no dialog.
    QString title;
    // Compared in this order, so swapped buttons fail too.
    std::vector<QString> buttons;
    // The button pressed; empty: the dialog is dismissed.
    QString answer;
    // The last message; empty: none.
    QString snack;
    // Compared only when snack holds a text.
    QColor snackColor;
    // What the draft is afterwards: "new", "random", "kept".
    std::string after;
    // Defaults to false, since only the answers that save first leave the deck stored.
    bool savedAfter = false; // the deck "Mine" is in the database afterwards
};

// prepare() brings the draft into a row's starting state; play() calls it, clicks the button,
// answers the dialog and compares the result. The controller and navigator are shared by all rows,
// so each row has to reset the draft and remove what it stored.
class DeckBuilderActions : public DeckBuilderScreenFixture {
protected:
    // An ASSERT in here leaves only this helper, not the test that called it.
    void prepare(const ActionRow& row) {
        controller().newDeck();
        if (row.cards) {
            // Two different cards with one copy each, so a kept draft is recognised by a total of
            // 2.
            ASSERT_TRUE(controller().addCard(controller().filteredCards().front()));
            ASSERT_TRUE(controller().addCard(controller().filteredCards()[1]));
            controller().setDeckName("Mine");
            if (!row.unsaved) {
                // Saving clears the unsaved flag, and deleting the stored copy leaves the draft
                // clean with no "Mine" in the database. If "Mine" is found later, the action under
                // test has saved it.
                ASSERT_TRUE(runTask(controller().saveDeck()));
                ASSERT_TRUE(runTask(controller().deleteDeck("Mine")));
            }
        } else if (row.unsaved) {
            // Choosing a champion marks the draft as changed without adding a card.
            controller().selectChampion(deck().availableHeroes().front()->id);
        }
        // The dialog that appears depends on this flag, so a wrong start is caught before the
        // click.
        ASSERT_EQ(controller().hasUnsavedChanges(), row.unsaved);
        // Replaces any message of the previous row, which could otherwise pass for this row's.
        navigator->showSnackBar(QStringLiteral("<none>"));
        settle();
    }

    void play(const ActionRow& row) {
        SCOPED_TRACE(row.name);
        prepare(row);
        // Read before the click, because a "kept" row compares against it afterwards.
        const int64_t totalBefore = deck().totalCards();
        QTest::mouseClick(screen->actionButton(row.button), Qt::LeftButton);
        settle();
        if (!row.title.isEmpty()) {
            ConfirmDialog* shown = confirmDialog();
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->spec().title, row.title);
            std::vector<QString> labels;
            for (QPushButton* button : shown->buttons()) {
                labels.push_back(button->text());
            }
            EXPECT_EQ(labels, row.buttons);
            if (row.answer.isEmpty()) {
                // Escape stands for a dismissed dialog and must act like a refusal.
                navigator->handleEscape();
            } else {
                QTest::mouseClick(shown->button(row.answer), Qt::LeftButton);
            }
        } else {
            EXPECT_EQ(confirmDialog(), nullptr);
        }
        // A row without a message expects the placeholder to be still there.
        const QString expectedSnack = row.snack.isEmpty() ? QStringLiteral("<none>") : row.snack;
        // The result of the wait is not checked; on a timeout the expectations below fail and show
        // the actual values.
        spinUntil([&] { return navigator->dialogCount() == 0 && navigator->snackBarText() == expectedSnack; },
                  std::chrono::seconds(5));
        settle();
        EXPECT_EQ(navigator->dialogCount(), 0);
        EXPECT_EQ(navigator->snackBarText(), expectedSnack);
        if (!row.snack.isEmpty()) {
            EXPECT_EQ(navigator->snackBarColor().rgb(), row.snackColor.rgb());
        }
        if (row.after == "new") {
            EXPECT_EQ(deck().deckName, "New Deck");
            EXPECT_EQ(deck().totalCards(), 0);
            EXPECT_FALSE(controller().hasUnsavedChanges());
        } else if (row.after == "random") {
            EXPECT_GE(deck().totalCards(), 60);
        } else {
            // Kept means the same total, the same name and the same unsaved flag: a refused action
            // must not even mark the draft as saved.
            EXPECT_EQ(deck().totalCards(), totalBefore);
            EXPECT_EQ(deck().deckName, row.cards ? "Mine" : "New Deck");
            EXPECT_EQ(controller().hasUnsavedChanges(), row.unsaved);
        }
        bool saved = false;
        // Looks through the stored decks by name, because the draft itself cannot tell whether it
        // reached the database.
        for (const SqlRow& stored : savedDecks()) {
            saved = saved || stored.value("deck_name", std::string()) == "Mine";
        }
        EXPECT_EQ(saved, row.savedAfter);
        // Clears the way for the next row, whose savedAfter would otherwise see this deck.
        runTask(controller().deleteDeck("Mine"));
    }
};

// The two-button question belongs to a deck with cards and no unsaved changes; unsaved changes add
// the choice between discarding and saving. The saving answer comes last, which the failed-save
// test relies on.
const std::vector<QString> kRandomAsk = {"Cancel", "Build Random"};
const std::vector<QString> kRandomThreeWay = {"Cancel", "Discard & Randomize", "Save & Randomize"};
const std::vector<QString> kNewAsk = {"Cancel", "Create New"};
const std::vector<QString> kNewThreeWay = {"Cancel", "Discard & Create New", "Save & Create New"};

TEST_F(DeckBuilderActions, EveryActionAsksAndAnswersAsThePlayerChose) {
    open();
    // A draft without cards is replaced without a question even when it counts as changed. Rows
    // ending in "random" leave the message empty here, and the loop fills it in.
    const std::vector<ActionRow> rows = {
        {"random on an empty draft", false, true, "RANDOM", "", {}, "", "", kSnackOrange, "random"},
        {"random kept deck, cancel", true, false, "RANDOM", "Build Random Deck?", kRandomAsk, "Cancel", "", {}, "kept"},
        {"random kept deck, build", true, false, "RANDOM", "Build Random Deck?", kRandomAsk, "Build Random", "",
         kSnackOrange, "random"},
        {"random unsaved, dismissed", true, true, "RANDOM", "Build Random Deck?", kRandomThreeWay, "", "", {}, "kept"},
        {"random unsaved, discard", true, true, "RANDOM", "Build Random Deck?", kRandomThreeWay, "Discard & Randomize",
         "", kSnackOrange, "random"},
        {"random unsaved, save", true, true, "RANDOM", "Build Random Deck?", kRandomThreeWay, "Save & Randomize", "",
         kSnackOrange, "random", true},
        {"new on an empty draft", false, true, "NEW", "", {}, "", "", {}, "new"},
        {"new kept deck, create", true, false, "NEW", "Create New Deck?", kNewAsk, "Create New", "", {}, "new"},
        {"new kept deck, dismissed", true, false, "NEW", "Create New Deck?", kNewAsk, "", "", {}, "kept"},
        {"new unsaved, cancel", true, true, "NEW", "Unsaved Changes", kNewThreeWay, "Cancel", "", {}, "kept"},
        {"new unsaved, discard",
         true,
         true,
         "NEW",
         "Unsaved Changes",
         kNewThreeWay,
         "Discard & Create New",
         "",
         {},
         "new"},
        {"new unsaved, save", true, true, "NEW", "Unsaved Changes", kNewThreeWay, "Save & Create New",
         "Deck \"Mine\" saved", kSnackGreen, "new", true},
    };
    // Taken by value, because the loop writes the expected message into the row.
    for (ActionRow row : rows) {
        if (row.after == "random" && row.snack.isEmpty()) {
            // The count of a random deck is known only once it is built: checked below.
            row.snack = QStringLiteral("Random deck built with ");
        }
        // play() compares the whole message, which cannot be written down in advance for a random
        // deck. This branch therefore repeats its steps and builds the text from the finished
        // draft, such as "Random deck built with 60 cards".
        if (row.snack.startsWith("Random deck built with ")) {
            SCOPED_TRACE(row.name);
            prepare(row);
            QTest::mouseClick(screen->actionButton(row.button), Qt::LeftButton);
            settle();
            if (!row.title.isEmpty()) {
                ConfirmDialog* shown = confirmDialog();
                ASSERT_NE(shown, nullptr);
                EXPECT_EQ(shown->spec().title, row.title);
                // Sizes must match first, as the loop below indexes both lists.
                ASSERT_EQ(shown->buttons().size(), row.buttons.size());
                for (size_t i = 0; i < row.buttons.size(); ++i) {
                    EXPECT_EQ(shown->buttons()[i]->text(), row.buttons[i]);
                }
                // The rows that reach this point with a dialog all name an answer; the cancelled
                // and dismissed ones end as "kept" and go through play().
                QTest::mouseClick(shown->button(row.answer), Qt::LeftButton);
            }
            // prepare() has put the placeholder up, so the message of an earlier random row cannot
            // end this wait.
            spinUntil([&] { return navigator->snackBarText().startsWith("Random deck built with "); },
                      std::chrono::seconds(5));
            settle();
            EXPECT_EQ(navigator->snackBarText(),
                      QStringLiteral("Random deck built with %1 cards").arg(deck().totalCards()));
            EXPECT_EQ(navigator->snackBarColor().rgb(), kSnackOrange.rgb());
            EXPECT_GE(deck().totalCards(), 60);
            bool saved = false;
            for (const SqlRow& stored : savedDecks()) {
                saved = saved || stored.value("deck_name", std::string()) == "Mine";
            }
            EXPECT_EQ(saved, row.savedAfter);
            runTask(controller().deleteDeck("Mine"));
            continue;
        }
        play(row);
    }
}

// The player asks to save before replacing the deck and the save fails: the replacement must not
// happen, or the only copy of the draft would be lost.
TEST_F(DeckBuilderActions, AFailedSaveKeepsTheDeckItWasAskedToKeep) {
    open();
    // Without the table the saves below fail. It goes after open(), so the screen itself starts
    // normally.
    dropDeckTable();
    controller().newDeck();
    ASSERT_TRUE(controller().addCard(controller().filteredCards().front()));
    controller().setDeckName("Mine");
    // Both buttons work on the same draft, so the second pass also depends on the first having
    // left it untouched.
    for (const QString& button : {QStringLiteral("RANDOM"), QStringLiteral("NEW")}) {
        SCOPED_TRACE(button.toStdString());
        navigator->showSnackBar(QStringLiteral("<none>"));
        QTest::mouseClick(screen->actionButton(button), Qt::LeftButton);
        settle();
        ConfirmDialog* shown = confirmDialog();
        ASSERT_NE(shown, nullptr);
        // The last button is the saving answer in both three-way questions.
        QTest::mouseClick(shown->buttons().back(), Qt::LeftButton);
        spinUntil([&] { return navigator->snackBarText() != "<none>"; }, std::chrono::seconds(5));
        settle();
        EXPECT_EQ(navigator->snackBarText(), "Failed to save deck");
        EXPECT_EQ(navigator->snackBarColor().rgb(), kSnackRed.rgb());
        EXPECT_EQ(deck().deckName, "Mine");
        EXPECT_EQ(deck().totalCards(), 1);
        EXPECT_TRUE(controller().hasUnsavedChanges());
    }
    // The failure text is the same as in the loop, so without the placeholder the wait would end
    // on the old message.
    navigator->showSnackBar(QStringLiteral("<none>"));
    QTest::mouseClick(screen->actionButton("SAVE"), Qt::LeftButton);
    spinUntil([&] { return navigator->snackBarText() != "<none>"; }, std::chrono::seconds(5));
    EXPECT_EQ(navigator->snackBarText(), "Failed to save deck");
    EXPECT_EQ(navigator->snackBarColor().rgb(), kSnackRed.rgb());
}

TEST_F(DeckBuilderActions, SaveAsTrimsTheNameAndLoadListsIt) {
    open();
    // This deck is stored as well, and is the second row of the load list below.
    buildValidDeck("Seeded");
    QTest::mouseClick(screen->actionButton("SAVE AS"), Qt::LeftButton);
    settle();
    auto* save = dialog<SaveDeckDialog>();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->nameField()->text(), "Seeded");
    // hasFocus() needs an active window, which a test run may not have; the window's focusWidget()
    // still names the field that would get the keys.
    EXPECT_TRUE(save->nameField()->hasFocus() || save->window()->focusWidget() == save->nameField());
    save->nameField()->setText("   ");
    QTest::mouseClick(save->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(dialog<SaveDeckDialog>(), save); // only spaces: nothing happens
    // The spaces at both ends must be gone from the message and from the draft's name.
    save->nameField()->setText(" My Deck ");
    // Return in the field has to work like the save button.
    QTest::keyClick(save->nameField(), Qt::Key_Return);
    spinUntil([&] { return navigator->snackBarText().startsWith("Deck "); }, std::chrono::seconds(5));
    settle();
    EXPECT_EQ(navigator->snackBarText(), "Deck \"My Deck\" saved successfully");
    EXPECT_EQ(navigator->snackBarColor().rgb(), kSnackGreen.rgb());
    EXPECT_EQ(deck().deckName, "My Deck");

    // SAVE AS dismissed changes nothing.
    QTest::mouseClick(screen->actionButton("SAVE AS"), Qt::LeftButton);
    settle();
    ASSERT_NE(dialog<SaveDeckDialog>(), nullptr);
    navigator->handleEscape();
    settle();
    EXPECT_EQ(deck().deckName, "My Deck");

    // LOAD lists both, newest first, and loads the one clicked.
    QTest::mouseClick(screen->actionButton("LOAD"), Qt::LeftButton);
    spinUntil([&] { return dialog<LoadDeckDialog>() != nullptr; }, std::chrono::seconds(5));
    settle();
    auto* load = dialog<LoadDeckDialog>();
    ASSERT_NE(load, nullptr);
    // Saving under a new name adds a deck and does not rename the old one, hence two rows.
    ASSERT_EQ(load->rows().size(), 2u);
    EXPECT_EQ(load->rows()[0]->accessibleName(), "My Deck");
    EXPECT_EQ(load->rows()[0]->findChild<QLabel*>("LoadDeckAge")->text(), "Just now");
    // Clicks near the row's left end, since the default would be its centre. Row 1 is the older
    // deck, "Seeded".
    QTest::mouseClick(load->rows()[1], Qt::LeftButton, {}, QPoint(30, 20));
    spinUntil([&] { return navigator->snackBarText() == "Deck \"Seeded\" loaded"; }, std::chrono::seconds(5));
    EXPECT_EQ(navigator->snackBarText(), "Deck \"Seeded\" loaded");
    EXPECT_EQ(deck().deckName, "Seeded");
}

// With nothing stored, LOAD answers with a message and opens no dialog.
TEST_F(DeckBuilderActions, LoadWithoutDecksAndBack) {
    open();
    QTest::mouseClick(screen->actionButton("LOAD"), Qt::LeftButton);
    spinUntil([&] { return navigator->snackBarText() == "No saved decks found"; }, std::chrono::seconds(5));
    EXPECT_EQ(navigator->snackBarColor().rgb(), kSnackOrange.rgb());
    EXPECT_EQ(dialog<LoadDeckDialog>(), nullptr);

    // Back with unsaved changes asks; Cancel stays, Leave goes back to the menu.
    controller().setDeckName("Changed");
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    settle();
    ConfirmDialog* ask = confirmDialog();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->spec().title, "Leave Deck Builder?");
    QTest::mouseClick(ask->button("Cancel"), Qt::LeftButton);
    settle();
    EXPECT_EQ(navigator->currentRouteName(), "/deck-builder");
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    settle();
    // The first dialog closed with Cancel, so the new one is looked up again and the old pointer
    // is not reused.
    QTest::mouseClick(confirmDialog()->button("Leave"), Qt::LeftButton);
    spinUntil([&] { return navigator->currentRouteName() == "/main-menu"; }, std::chrono::seconds(5));
    EXPECT_EQ(navigator->currentRouteName(), "/main-menu");
}

// SAVE files a deck under the name it was given; a deck nobody named asks for its name first, as
// SAVE AS does. The message of a save stays on the deck builder: the page Back leads to shows none.
TEST_F(DeckBuilderActions, SaveAsksANamelessDeckForItsNameAndItsMessageStaysBehind) {
    open();
    controller().newDeck();
    ASSERT_TRUE(controller().addCard(controller().filteredCards().front()));
    // A new deck shows the name "New Deck" but does not count as named, and SAVE decides by this
    // flag, not by the text.
    ASSERT_FALSE(controller().isDeckNamed());
    QTest::mouseClick(screen->actionButton("SAVE"), Qt::LeftButton);
    settle();
    auto* ask = dialog<SaveDeckDialog>();
    ASSERT_NE(ask, nullptr) << "a deck never named is not saved silently as \"New Deck\"";
    EXPECT_EQ(ask->nameField()->text(), "New Deck");
    // Opening the dialog must not store anything before the player answers.
    EXPECT_TRUE(savedDecks().empty());
    ask->nameField()->setText("Road Deck");
    QTest::keyClick(ask->nameField(), Qt::Key_Return);
    spinUntil([&] { return navigator->snackBarText().startsWith("Deck "); }, std::chrono::seconds(5));
    EXPECT_EQ(navigator->snackBarText(), "Deck \"Road Deck\" saved successfully");
    ASSERT_EQ(savedDecks().size(), 1u);
    EXPECT_TRUE(controller().isDeckNamed());

    // Named now: SAVE saves at once, with its own message.
    ASSERT_TRUE(controller().addCard(controller().filteredCards()[1]));
    navigator->showSnackBar(QStringLiteral("<none>"));
    QTest::mouseClick(screen->actionButton("SAVE"), Qt::LeftButton);
    spinUntil([&] { return navigator->snackBarText() != "<none>"; }, std::chrono::seconds(5));
    EXPECT_EQ(navigator->dialogCount(), 0) << "no dialog asks again";
    EXPECT_EQ(navigator->snackBarText(), "Deck \"Road Deck\" saved");
    EXPECT_EQ(navigator->snackBarColor().rgb(), kSnackGreen.rgb());

    // Back at once: the menu beneath shows no message of the deck builder's.
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    spinUntil([&] { return navigator->currentRouteName() == "/main-menu"; }, std::chrono::seconds(5));
    ASSERT_EQ(navigator->currentRouteName(), "/main-menu");
    EXPECT_EQ(navigator->snackBarText(), QString());
    EXPECT_EQ(navigator->snackBar(), nullptr);
    settle();
    const QImage image = renderWidget(*navigator);
    saveShot(image, "deck_builder_left_after_save");
    // Searches the bottom 120 rows of the 720 px window, 600 to 719, for the message's green
    // within a tolerance of 12; a single such pixel fails.
    EXPECT_EQ(
        countPixels(image, QRect(0, 600, 1280, 120), [](QColor c) { return nearColour(c, kSnackGreen.rgba(), 12); }), 0)
        << "no green bar over the next page";
}

// The deck builder is the only page on the stack here, so Back has nothing beneath to return to
// and must open the menu by its route name.
TEST_F(DeckBuilderActions, BackFromTheOnlyRouteGoesToTheMenu) {
    navigator = std::make_unique<Navigator>();
    navigator->resize(1280, 720);
    navigator->setRoutes({{"/main-menu", [] { return new BrowserPage; }}});
    screen = new DeckBuilderScreen();
    navigator->push(screen, "/deck-builder");
    navigator->show();
    ASSERT_TRUE(spinUntil([this] { return !controller().isLoading(); }));
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    spinUntil([&] { return navigator->currentRouteName() == "/main-menu"; }, std::chrono::seconds(5));
    EXPECT_EQ(navigator->currentRouteName(), "/main-menu");
}

TEST_F(DeckBuilderActions, PreviewOverlayAddsAndCloses) {
    open();
    const CardModelPtr card = controller().filteredCards().front();
    controller().showCardPreview(card);
    settle();
    ASSERT_NE(screen->previewOverlay(), nullptr);
    EXPECT_TRUE(screen->previewOverlay()->isVisible());
    // Calls the overlay's callbacks directly, so the wiring to the controller is tested without
    // depending on where its buttons are.
    screen->previewOverlay()->inputs().onAdd();
    settle();
    // The draft began without this card, so one add gives exactly one copy.
    EXPECT_EQ(deck().getCardCount(card->id), 1);
    ASSERT_NE(screen->previewOverlay(), nullptr); // it stays open
    screen->previewOverlay()->inputs().onClose();
    settle();
    EXPECT_EQ(screen->previewOverlay(), nullptr);
}

} // namespace
} // namespace zd::test
