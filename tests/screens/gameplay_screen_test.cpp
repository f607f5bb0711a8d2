/*
 * Drives the gameplay screen as a player would and checks what it shows against the match state
 * behind it. The fixture loads the cards into a temporary database, and a test saves a deck before
 * it opens the screen, because set-up reads the deck while loading. Once loading ends, tests reach
 * into the game state to place units or add hand cards, then tap cells, cards and buttons. Results
 * are read from named child widgets, the snack bar, the screen's selection and, in the last test,
 * the pixels of the drawn board. The navigator holds the screen, so it has to be gone before the
 * next one opens or the database closes.
 */
#include "screens/gameplay_screen.h"

#include "data/database_helper.h"
#include "data/database_test_support.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "navigation/navigator.h"
#include "services/card_loader_service.h"
#include "support/test_support.h"
#include "widgets/material_colors.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zd {
namespace {

using test::runTask;

// The legacy match screen on "/gameplay" of a shown 1280 x 720 navigator, over a fresh database
// holding the shipped cards; tests save the decks they need.
class GameplayScreenTest : public ::testing::Test {
protected:
    // Sorts the playable units by what the opening Flow of 3 can pay: a card costing 3 goes to
    // cheap, one costing 4 to dear. The refusal cases rely on this split to reach either the phase
    // check or the Flow check.
    void SetUp() override {
        CardLoaderService loader(temp.db());
        runTask(loader.loadAllCards());
        for (const CardModelPtr& card : runTask(loader.getAllCards())) {
            // A card with no starting-unit mark counts as an ordinary unit and is kept.
            if (!card->isUnit() || card->is_starting_unit.value_or(false)) {
                continue;
            }
            (card->cost <= 3 ? cheap : dear).push_back(card);
        }
        // Tests index into cheap and call dear.front() without checking, so too small a card set
        // has to stop here.
        ASSERT_GE(cheap.size(), 4u);
        ASSERT_FALSE(dear.empty());
    }
    void TearDown() override {
        navigator.reset();
        // Resetting the navigator does not run deletions queued with deleteLater, and no event
        // loop is running here to do so. A null receiver flushes them for all objects while the
        // database still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A deck of the cheap and dear unit cards, four copies each, plus what extra names.
    void saveDeck(const std::string& king, CardCounts extra = {}) {
        // An assertion failing in this helper returns from the helper alone; the calling test goes
        // on.
        SaveDeckRequest request;
        request.deckName = "Test Deck";
        request.kingCardId = king;
        for (const auto& card : cheap) {
            request.cardCounts.emplace_back(card->id, 4);
        }
        // Of the dear cards only the first goes in, so a deck holds (cheap.size() + 1) * 4 cards
        // before the extras.
        request.cardCounts.emplace_back(dear.front()->id, 4);
        for (auto& entry : extra) {
            request.cardCounts.push_back(entry);
        }
        ASSERT_TRUE(runTask(temp.db().saveDeck(request)));
    }

    // Builds a new navigator and returns its screen once loading has ended, whether in a match or
    // in an error, so callers check errorText() themselves. The pointer is of no use after
    // navigator.reset().
    GameplayScreen* open() {
        navigator = std::make_unique<Navigator>();
        navigator->setRoutes(
            {{"/main-menu", [] { return new QLabel("menu"); }}, {"/gameplay", [] { return new GameplayScreen(); }}});
        navigator->resize(1280, 720);
        // The menu goes underneath first, so that leaving the match has a route to return to.
        navigator->pushNamed("/main-menu");
        navigator->pushNamed("/gameplay");
        navigator->show();
        auto* screen = qobject_cast<GameplayScreen*>(navigator->currentPage());
        test::spinUntil([&] { return !screen->isLoading(); });
        // Lets events queued by the end of loading run before a test reads labels or looks for
        // widgets.
        QCoreApplication::processEvents();
        return screen;
    }
    QString text(const char* name) const {
        auto* label = navigator->findChild<QLabel*>(name);
        // The marker makes a missing label fail a comparison with a readable message and keeps it
        // apart from a label that is empty.
        return label ? label->text() : "<none>";
    }
    // The gameState pointer is not checked, so this needs a match that was set up.
    GameState& state(GameplayScreen* screen) { return *screen->gameManager().gameState; }
    // Stands a unit of card on a cell (outside any rule: the tests need units in the mulligan).
    std::shared_ptr<UnitOnBoard> stand(GameplayScreen* screen, const CardModelPtr& card, Player owner, Position at) {
        auto unit = std::make_shared<UnitOnBoard>(card, "test_" + std::to_string(++units), owner, at);
        // The unit goes into both maps under one shared pointer, so lookups by cell and by id meet
        // the same object. Position takes the row first, then the column.
        state(screen).unitsByCell.insert_or_assign(at, unit);
        state(screen).unitsById.insert_or_assign(unit->instanceId, unit);
        return unit;
    }

    test::TempDatabase temp;
    std::vector<CardModelPtr> cheap;
    std::vector<CardModelPtr> dear;
    std::unique_ptr<Navigator> navigator;
    // Counts up through a test, so units placed there get different ids: test_1, test_2 and so on.
    int units = 0;
};

// The database holds cards here but no deck, which is what brings up the error.
TEST_F(GameplayScreenTest, WithoutASavedDeckShowsTheErrorAndGoesBackToTheMenu) {
    GameplayScreen* screen = open();
    ASSERT_TRUE(screen->errorText());
    EXPECT_EQ(text("errorText"),
              "Failed to initialize game: Exception: No decks available. Please create a deck first.");
    EXPECT_EQ(text("title"), "Error");
    QTest::mouseClick(navigator->findChild<QPushButton*>("backButton"), Qt::LeftButton);
    // Ends the page change at once, so the route name is read after it and not midway.
    navigator->finishTransition();
    EXPECT_EQ(navigator->currentRouteName(), "/main-menu");
}

TEST_F(GameplayScreenTest, AMissingKingFailsAndMissingDeckCardsAreLeftOut) {
    // Saving accepts an unknown king id, so the failure comes from the screen's set-up and not
    // from the database.
    saveDeck("no_such_king");
    EXPECT_EQ(open()->errorText(),
              std::optional<std::string>("Failed to initialize game: Exception: King card not found"));
    navigator.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    saveDeck(cheap.front()->id, {{"no_such_card", 3}});
    GameplayScreen* screen = open();
    ASSERT_FALSE(screen->errorText()) << *screen->errorText();
    const PlayerState& p1 = state(screen).player1;
    // The three copies of the unknown card must not count: with 4 cheap cards this is (4 + 1) * 4
    // = 20, not 23. Deck and hand are added up because the opening hand has already been dealt
    // from the deck.
    const size_t expected = (cheap.size() + 1) * 4;
    EXPECT_EQ(p1.deck.size() + p1.hand.size(), expected);
}

TEST_F(GameplayScreenTest, AfterSetUpShowsTurnFlowPhaseAndTheOpeningHand) {
    saveDeck(cheap.front()->id);
    GameplayScreen* screen = open();
    ASSERT_FALSE(screen->errorText()) << *screen->errorText();
    EXPECT_EQ(text("title"), "Zerith Dromen - Turn 1");
    EXPECT_EQ(text("flowBadge"), "Flow: 3/10");
    EXPECT_EQ(text("phaseLabel"), "Mulligan Phase");
    EXPECT_EQ(state(screen).currentPlayer, Player::player1);
    const auto& hand = state(screen).player1.hand;
    ASSERT_EQ(hand.size(), 4u);
    for (size_t i = 0; i < hand.size(); ++i) {
        auto* tile = navigator->findChild<QWidget*>(QString("handCard:%1").arg(i));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->property("cardName").toString().toStdString(), hand[i]->name);
    }
    // No unit is selected yet, and the move button is shown only for a selected one.
    EXPECT_EQ(navigator->findChild<QWidget*>("moveButton"), nullptr);
}

// Each case runs on a newly opened screen: place both units, make the selection, switch the mode
// on, then tap one cell and compare the snack bar and the selection.
TEST_F(GameplayScreenTest, BoardTapsFollowTheirStepsAndShowEachRefusal) {
    saveDeck(cheap.front()->id);
    enum class Mode { none, move, attack };
    enum class Selection { none, ownUnit, cheapCard, dearCard };
    struct Case {
        const char* name;
        Mode mode;
        Selection selection;
        Position cell;
        // Compared as a prefix, since the Flow message goes on with text that depends on the card.
        std::string refusal; // empty: no snack bar
        bool ownUnitSelectedAfter;
    };
    // Own unit at (7, 4), enemy unit at (1, 4); (4, 4) is empty.
    const Case cases[] = {
        {"own unit tapped selects it", Mode::none, Selection::none, {7, 4}, "", true},
        {"enemy unit tapped changes nothing", Mode::none, Selection::none, {1, 4}, "", false},
        {"move outside the battle phase",
         Mode::move,
         Selection::ownUnit,
         {4, 4},
         "Can only move units during Battle Phase",
         true},
        {"attack outside the battle phase",
         Mode::attack,
         Selection::ownUnit,
         {1, 4},
         "Can only attack during Battle Phase",
         true},
        {"failed move onto own unit selects it",
         Mode::move,
         Selection::ownUnit,
         {7, 4},
         "Can only move units during Battle Phase",
         true},
        {"unit card in the mulligan",
         Mode::none,
         Selection::cheapCard,
         {4, 4},
         "Can only play cards during Main Phase",
         false},
        {"dear unit card", Mode::none, Selection::dearCard, {4, 4}, "Not enough Flow (need ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameplayScreen* screen = open();
        ASSERT_FALSE(screen->errorText());
        auto own = stand(screen, cheap[0], Player::player1, {7, 4});
        stand(screen, cheap[1], Player::player2, {1, 4});
        // A reference into the live match: the two cards are added to the real hand, because the
        // four dealt cards need not include them. The dear one is refused for Flow even in the
        // mulligan, which shows that cost is checked before the phase.
        auto& hand = state(screen).player1.hand;
        hand.push_back(dear.front());
        hand.push_back(cheap[2]);
        if (c.selection == Selection::ownUnit) {
            // Selecting through a tap takes the same path as a player, and the mode buttons below
            // act on this selection.
            screen->onCellTap({7, 4}, own);
            ASSERT_EQ(screen->selectedUnit(), own);
        } else if (c.selection == Selection::cheapCard) {
            screen->onHandCardTap(cheap[2]);
        } else if (c.selection == Selection::dearCard) {
            screen->onHandCardTap(dear.front());
        }
        if (c.mode == Mode::move) {
            screen->pressMove();
            ASSERT_TRUE(screen->moveMode());
        } else if (c.mode == Mode::attack) {
            screen->pressAttack();
            ASSERT_TRUE(screen->attackMode());
        }
        screen->onCellTap(c.cell, screen->unitAt(c.cell));
        if (c.refusal.empty()) {
            EXPECT_TRUE(navigator->snackBarText().isEmpty()) << navigator->snackBarText().toStdString();
        } else {
            EXPECT_TRUE(navigator->snackBarText().startsWith(QString::fromStdString(c.refusal)))
                << navigator->snackBarText().toStdString();
            EXPECT_EQ(navigator->snackBarColor().rgb(), QColor::fromRgba(MaterialColors::red.shade(500)).rgb());
        }
        EXPECT_EQ(screen->selectedUnit() == own, c.ownUnitSelectedAfter);
        // The snack bar and selection go with the navigator, so a refusal from one case cannot be
        // read as the result of the next.
        navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(GameplayScreenTest, ModeButtonsToggleAndAHandCardClearsTheUnit) {
    saveDeck(cheap.front()->id);
    GameplayScreen* screen = open();
    auto own = stand(screen, cheap[0], Player::player1, {7, 4});
    screen->onCellTap({7, 4}, own);
    // Looks the button up anew for every click and flushes deferred deletions afterwards, so that
    // the next lookup cannot find a button that is waiting to be deleted.
    const auto click = [&](const char* name) {
        auto* button = navigator->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    click("moveButton");
    EXPECT_TRUE(screen->moveMode());
    click("moveButton");
    EXPECT_FALSE(screen->moveMode());
    click("moveButton");
    // Pressed while move mode is on: the two modes exclude each other, so attack has to switch
    // move off.
    click("attackButton");
    EXPECT_TRUE(screen->attackMode());
    EXPECT_FALSE(screen->moveMode());

    screen->onHandCardTap(state(screen).player1.hand.front());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screen->selectedUnit(), nullptr);
    EXPECT_FALSE(screen->attackMode());
    EXPECT_EQ(navigator->findChild<QPushButton*>("moveButton"), nullptr);
    EXPECT_EQ(navigator->findChild<QPushButton*>("attackButton"), nullptr);
    // The same card again deselects it.
    screen->onHandCardTap(state(screen).player1.hand.front());
    EXPECT_EQ(screen->selectedCard(), nullptr);
}

TEST_F(GameplayScreenTest, AUnitOutsideTheShownRowsAndColumnsIsNeitherShownNorTappable) {
    saveDeck(cheap.front()->id);
    GameplayScreen* screen = open();
    // The match's board must have more rows than the screen shows; otherwise row 9 would not exist
    // at all and the check on (9, 2) would say nothing about hidden rows.
    ASSERT_GT(state(screen).boardHeight, GameplayScreen::kBoardSize);
    stand(screen, cheap[0], Player::player1, {9, 2});
    stand(screen, cheap[0], Player::player1, {2, 9});
    EXPECT_EQ(screen->unitAt({9, 2}), nullptr);
    EXPECT_EQ(screen->unitAt({2, 9}), nullptr);
}

TEST_F(GameplayScreenTest, RendersRowBandsAndTheSelectedUnitsCell) {
    saveDeck(cheap.front()->id);
    GameplayScreen* screen = open();
    auto own = stand(screen, cheap[0], Player::player1, {7, 4});
    screen->onCellTap({7, 4}, own);
    // The tap may replace widgets, so old ones are deleted and pending layout and paint events
    // handled before the grab.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/gameplay";
    QDir().mkpath(folder);
    navigator->grab().toImage().save(QDir(folder).filePath("gameplay_screen.png"));
    // The whole board, also the rows scrolled out of view.
    QWidget* board = navigator->findChild<QWidget*>("board");
    ASSERT_NE(board, nullptr);
    // A fixed pixel format keeps the colour comparisons independent of what the platform grabs.
    const QImage image = board->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.save(QDir(folder).filePath("gameplay_board.png"));
    // Takes off a margin of 8 on both sides and the 8 gaps of 2 between 9 columns. A board 644
    // wide gives (644 - 32) / 9 = 68 per cell.
    const double cell = (image.width() - 16 - 16) / 9.0;
    const auto at = [&](int row, int col) {
        // Probes 4 pixels inside the cell's top left corner, away from what is drawn in its
        // middle. Cells are square, so the width serves for rows too: with cells of 68, (7, 4) is
        // read at x = 8 + 4 * 70 + 4 = 292 and y = 8 + 7 * 70 + 4 = 502.
        return image.pixel(qRound(8 + col * (cell + 2) + 4), qRound(8 + row * (cell + 2) + 4));
    };
    using namespace MaterialColors;
    for (int row = 0; row < 9; ++row) {
        // Rows 0 to 2 are red, 3 to 5 grey and 6 to 8 blue. Column 0 is probed because the
        // selected unit stands in column 4.
        const QRgb band = row <= 2 ? red.shade(800) : row <= 5 ? grey.shade(800) : blue.shade(800);
        EXPECT_EQ(QColor(at(row, 0)).rgb(), QColor::fromRgba(band).rgb()) << "row " << row;
    }
    // Row 7 lies in the blue band, so yellow here proves that the selection colour replaces the
    // band's.
    EXPECT_EQ(QColor(at(7, 4)).rgb(), QColor::fromRgba(yellow.shade(700)).rgb());
}

} // namespace
} // namespace zd
