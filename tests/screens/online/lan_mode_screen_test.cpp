/*
 * Checks what the LAN mode screen hands on when Host Game or Join Game is pressed: the player's
 * name, the deck and, for a host, the side. The fixture puts its own functions in place of the
 * screen's openHost and openJoin, so a press records a LanLaunchChoice and opens no network
 * screen; only the last test keeps the program's own. Decks come from a temporary database and
 * must be saved before the screen is opened, because it loads them at that time. The remaining
 * tests cover the name kept in the preferences and the layout in a wide and a narrow window.
 */
#include "screens/online/lan_mode_screen.h"

#include "data/database_helper.h"
#include "data/database_test_support.h"
#include "game/network/lan_discovery.h"
#include "navigation/navigator.h"
#include "platform/preferences.h"
#include "screens/my_app.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::lan_mode_test {
namespace {

using test::runTask;
using test::spinUntil;

class LanModeScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A host screen opened here listens and announces on loopback only.
        previousEndpoints = LanEndpoints::current();
        LanEndpoints::setCurrent(LanEndpoints{"127.0.0.1", 0, 0, "127.0.0.1"});
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 800);
        // One route is enough: the tests push the screen object themselves and need a page only to
        // return to.
        navigator->setRoutes({{"/main-menu", [] { return new QLabel("menu"); }}});
        navigator->pushNamed("/main-menu");
        navigator->show();
        // Every test starts from a program that has not kept a name yet.
        Preferences::instance().remove(std::string(LanModeScreen::kNameKey));
    }
    // Deletes the pages, including those whose deletion is only queued, before the former
    // endpoints come back.
    void TearDown() override {
        navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LanEndpoints::setCurrent(previousEndpoints);
    }

    // A saved deck of the given size, with its castle and relic.
    static int64_t savedDeck(const std::string& name, int64_t cards) {
        // Gives the deck that many different cards, one copy of each: 59 yields card_0 to card_58.
        CardCounts counts;
        for (int64_t i = 0; i < cards; ++i) {
            counts.emplace_back("card_" + std::to_string(i), 1);
        }
        // The castle and relic ids carry the deck's name, so a choice that mixes up two decks can
        // be told apart: the deck "Short" has "keep_Short" and "relic_Short".
        const auto id = runTask(DatabaseHelper::instance().saveDeck({.deckName = name,
                                                                     .kingCardId = "hero",
                                                                     .castleCardId = std::string("keep_" + name),
                                                                     .relicCardIds = std::string("relic_" + name),
                                                                     .cardCounts = counts}));
        // An EXPECT, since ASSERT cannot be used in a function that returns a value; a failed save
        // is reported and yields 0.
        EXPECT_TRUE(id);
        return id.value_or(0);
    }

    // Returns the screen with its decks loaded and its page laid out. Every call makes a new
    // screen, so opening twice within a test stands for a second visit.
    LanModeScreen* open(QSize size = {1280, 800}) {
        navigator->resize(size);
        auto* screen = new LanModeScreen;
        // Set before the push, so that no press can reach the functions that open real network
        // screens.
        screen->openHost = [this](LanModeScreen&, const LanLaunchChoice& choice) { hosted = choice; };
        screen->openJoin = [this](LanModeScreen&, const LanLaunchChoice& choice) { joined = choice; };
        navigator->push(screen, "/lan-mode");
        navigator->finishTransition();
        // The decks load asynchronously; before that is done the saved deck button and the list do
        // not yet show what the database holds.
        EXPECT_TRUE(spinUntil([screen] { return !screen->isLoadingDecks(); }));
        QCoreApplication::processEvents();
        return screen;
    }

    void savePng(const QString& name) {
        const QString folder = QCoreApplication::applicationDirPath() + "/test_output/lan_mode_screen";
        QDir().mkpath(folder);
        test::grabWindow(navigator.get()).save(QDir(folder).filePath(name + ".png"));
    }

    test::TempDatabase database;
    LanEndpoints previousEndpoints;
    std::unique_ptr<Navigator> navigator;
    // Each press overwrites the whole choice and nothing clears it in between, so a test reads it
    // right after the press it is about.
    std::optional<LanLaunchChoice> hosted;
    std::optional<LanLaunchChoice> joined;
};

TEST_F(LanModeScreenTest, TheNameIsTrimmedAndABlankOneIsPlayer) {
    LanModeScreen* screen = open();
    auto* name = screen->findChild<QLineEdit*>("nameField");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Player");
    EXPECT_EQ(name->placeholderText(), "Your name");
    // Pairs of typed text and the name passed on. Markup goes through unchanged, as trimming is
    // the only change made to a name that is not blank.
    const std::vector<std::pair<QString, std::string>> rows{
        {"   ", "Player"}, {"", "Player"}, {"  Kael  ", "Kael"}, {"<b>x</b>", "<b>x</b>"}};
    for (const auto& [typed, passed] : rows) {
        name->setText(typed);
        screen->findChild<QPushButton*>("hostGameButton")->click();
        ASSERT_TRUE(hosted);
        EXPECT_EQ(hosted->playerName, passed) << typed.toStdString();
    }
}

// The name typed is kept for the next visit, from either button; a blank one is forgotten.
TEST_F(LanModeScreenTest, TheTypedNameIsKeptForTheNextVisit) {
    const auto nameOf = [](LanModeScreen* screen) { return screen->findChild<QLineEdit*>("nameField"); };
    LanModeScreen* screen = open();
    nameOf(screen)->setText("  Aster ");
    screen->findChild<QPushButton*>("hostGameButton")->click();
    // Leaves the screen, so that the name read next can come only from what was kept and not from
    // the old field.
    navigator->pop();
    navigator->finishTransition();
    screen = open();
    EXPECT_EQ(nameOf(screen)->text(), "Aster");
    nameOf(screen)->setText("Brin");
    screen->findChild<QPushButton*>("joinGameButton")->click();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->playerName, "Brin");
    // Looks at the stored value itself, as the field of the screen still open would show the typed
    // name in either case.
    EXPECT_EQ(Preferences::instance().getString(std::string(LanModeScreen::kNameKey)),
              std::optional<std::string>("Brin"));
    nameOf(screen)->setText("   ");
    screen->findChild<QPushButton*>("joinGameButton")->click();
    navigator->pop();
    navigator->finishTransition();
    screen = open();
    // "Player" is back because the blank entry removed "Brin"; a blank that was merely ignored
    // would bring "Brin" up again.
    EXPECT_EQ(nameOf(screen)->text(), "Player");
}

TEST_F(LanModeScreenTest, WithoutSavedDecksOnlyTheRandomDeckCanBeChosen) {
    LanModeScreen* screen = open();
    auto* saved = screen->findChild<QPushButton*>("savedDeck");
    ASSERT_NE(saved, nullptr);
    EXPECT_FALSE(saved->isEnabled());
    EXPECT_EQ(screen->findChild<QLabel*>("savedDeckLine")->text(), "No saved decks");
    // Called directly, since a disabled button would swallow the click: the method itself has to
    // refuse when there are no decks.
    screen->chooseSavedDeck();
    EXPECT_TRUE(screen->useRandomDeck());
    screen->findChild<QPushButton*>("joinGameButton")->click();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->deckId, std::nullopt);
    EXPECT_EQ(joined->side, std::nullopt) << "the join screen never gets a side";
}

TEST_F(LanModeScreenTest, ASavedDeckPassesItsIdCastleAndRelicUntilTheRandomDeckIsChosenAgain) {
    // The two decks lie one card apart, at 59 and 60, so a limit on the deck's size would show up
    // between them.
    const int64_t small = savedDeck("Short", 59);
    const int64_t full = savedDeck("Full", 60);
    LanModeScreen* screen = open();
    ASSERT_EQ(screen->savedDecks().size(), 2u);
    screen->findChild<QPushButton*>("savedDeck")->click();
    EXPECT_FALSE(screen->useRandomDeck());
    auto* list = screen->findChild<QComboBox*>("deckList");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->placeholderText(), "Select deck...");
    ASSERT_EQ(list->count(), 2);
    savePng("saved_decks");

    // Saved Deck without a pick passes no deck id.
    screen->findChild<QPushButton*>("hostGameButton")->click();
    ASSERT_TRUE(hosted);
    // Choosing the saved kind of deck and choosing a deck are two steps; after the first alone the
    // launch goes ahead without an id.
    EXPECT_EQ(hosted->deckId, std::nullopt);

    // A 59-card deck can be chosen.
    runTask(screen->chooseDeck(small));
    // A side is chosen explicitly here, so that the join further down proves it is left out even
    // when one has been set.
    screen->chooseSide(PlayerSide::moon);
    screen->findChild<QPushButton*>("hostGameButton")->click();
    EXPECT_EQ(hosted->deckId, small);
    EXPECT_EQ(hosted->castleCardId, "keep_Short");
    EXPECT_EQ(hosted->relicCardIds, "relic_Short");
    EXPECT_EQ(hosted->side, PlayerSide::moon);
    runTask(screen->chooseDeck(full));
    screen->findChild<QPushButton*>("joinGameButton")->click();
    EXPECT_EQ(joined->deckId, full);
    EXPECT_EQ(joined->side, std::nullopt);

    // Going back to the random deck must drop the castle and relic along with the id, or the host
    // would start a random deck with the cards of the last pick.
    screen->findChild<QPushButton*>("randomDeck")->click();
    screen->findChild<QPushButton*>("hostGameButton")->click();
    EXPECT_EQ(hosted->deckId, std::nullopt);
    EXPECT_EQ(hosted->castleCardId, std::nullopt);
    EXPECT_EQ(hosted->relicCardIds, std::nullopt);
}

TEST_F(LanModeScreenTest, ThePanelsStandSideBySideOnlyWhenThereIsRoom) {
    LanModeScreen* screen = open({1280, 800});
    EXPECT_TRUE(screen->panelsSideBySide());
    EXPECT_TRUE(screen->buttonsSideBySide());
    EXPECT_DOUBLE_EQ(screen->scale(), 1.2);
    savePng("lan_mode_1280x800");
    {
        const QImage image = test::grabWindow(navigator.get());
        QWidget* deck = screen->findChild<QWidget*>("deckPanel");
        QWidget* side = screen->findChild<QWidget*>("sidePanel");
        // Both corners are mapped to the screen first, because the panels' own positions count
        // from their parent widgets.
        EXPECT_LT(deck->mapTo(screen, QPoint()).x() + deck->width(), side->mapTo(screen, QPoint()).x());
        EXPECT_EQ(image.pixelColor(640, 20), QColor::fromRgba(MaterialColors::indigo.shade(800)));
        auto* host = screen->findChild<QPushButton*>("hostGameButton");
        // Four pixels below the top edge lies above the caption, so the button's fill is read.
        EXPECT_EQ(image.pixelColor(host->mapTo(navigator.get(), QPoint(host->width() / 2, 4))),
                  QColor::fromRgba(MaterialColors::green.shade(700)));
        // The chosen side tile carries the heavier, coloured border.
        auto* random = screen->findChild<QPushButton*>("side_Random");
        EXPECT_TRUE(random->isChecked());
        // Row 1 of the tile falls within the heavier border; a thin one would leave the tile's
        // fill here.
        EXPECT_EQ(image.pixelColor(random->mapTo(navigator.get(), QPoint(random->width() / 2, 1))),
                  QColor::fromRgba(MaterialColors::lightBlue.shade(300)));
    }
    navigator->resize(480, 700);
    // The layout follows the new size through events, which have to run before the positions are
    // read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->panelsSideBySide());
    EXPECT_FALSE(screen->buttonsSideBySide());
    savePng("lan_mode_480x700");
    QWidget* deck = screen->findChild<QWidget*>("deckPanel");
    QWidget* side = screen->findChild<QWidget*>("sidePanel");
    // y plus height is the first row below the panel, so equality means touching without overlap.
    // The buttons below are compared strictly, because bottom() is the last row inside: a height
    // of 40 at y 100 gives 140 here and 139 there.
    EXPECT_LE(deck->mapTo(screen, QPoint()).y() + deck->height(), side->mapTo(screen, QPoint()).y());
    auto* host = screen->findChild<QPushButton*>("hostGameButton");
    auto* join = screen->findChild<QPushButton*>("joinGameButton");
    EXPECT_LT(host->geometry().bottom(), join->geometry().top());
}

// The program's "/lan-mode" is this screen; Host Game and Join Game open their screens over it.
TEST_F(LanModeScreenTest, TheProgramsRouteOpensTheScreen) {
    // Made by the program's own route table, so openHost and openJoin are the defaults here and
    // the buttons open real screens; the loopback endpoints from SetUp keep these off the network.
    auto* screen = qobject_cast<LanModeScreen*>(MyApp::routeTable().at("/lan-mode")());
    ASSERT_NE(screen, nullptr);
    navigator->push(screen, "/lan-mode");
    navigator->finishTransition();
    screen->findChild<QPushButton*>("hostGameButton")->click();
    navigator->finishTransition();
    EXPECT_EQ(navigator->currentRouteName(), "/lan-host");
    navigator->pop();
    navigator->finishTransition();
    screen->findChild<QPushButton*>("joinGameButton")->click();
    navigator->finishTransition();
    EXPECT_EQ(navigator->currentRouteName(), "/lan-join");
}

} // namespace
} // namespace zd::lan_mode_test
