/*
 * Drives the multiplayer match screen and its action panel as real widgets and checks what a
 * person would see: texts, colours, dialogs, result banners and the route in front. The panel
 * tests set a controller's state by hand and need no network. The LAN tests join two ends of one
 * match over loopback, so that a message sent or a session destroyed at one end is observed at the
 * other. The online tests talk to the fixture's service or to a scripted peer and move the
 * screen's timers with a manual clock. Waiting goes mostly through spinUntil, which keeps the
 * event loop turning until a condition holds or its time is up; with a condition that stays false
 * it simply runs the loop for that long.
 */
#include "screens/online/multiplayer_game_screen.h"

#include "animation/animation_config.h"
#include "config/ui_settings.h"
#include "data/database_helper.h"
#include "data/database_test_support.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/network/lan_game_host.h"
#include "game/network/multiplayer_game_session.h"
#include "game/network/remote_player_controller.h"
#include "game/unified/controller_test_support.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/log.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/dialogs/leave_match_dialog.h"
#include "screens/debug/widgets/game_result_banner.h"
#include "screens/debug/widgets/game_status_panel.h"
#include "screens/debug/widgets/panel_button.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "services/auth_service.h"
#include "support/dev_online_fixture.h"
#include "support/manual_clock.h"
#include "support/online_player.h"
#include "support/saved_avatar.h"
#include "support/scripted_peer.h"
#include "support/test_cards.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/confirm_dialog.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include "game/network/multiplayer_session_pair.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::multiplayer_screen_test {
namespace {

using test::runTask;
using test::spinUntil;
using View = MultiplayerGameScreen::View;
using MainButton = MultiplayerActionPanel::MainButton;

// The process-wide settings a match screen reads, as a fresh program has them: instant engine
// pauses (an earlier suite may have left real time), default animation and layout settings.
void freshMatchSettings() {
    setTimeScale(0);
    AnimationConfig::resetForTests();
    UISettings::resetInstance();
}

void savePng(QWidget* window, const QString& name) {
    // The folder hangs on the program's own directory, so the pictures land in the same place
    // whatever the working directory is. mkpath creates missing parents and accepts a folder that
    // already exists.
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/multiplayer_game_screen";
    QDir().mkpath(folder);
    test::grabWindow(window).save(QDir(folder).filePath(name + ".png"));
}

QString labelText(QWidget* root, const char* name) {
    auto* label = root->findChild<QLabel*>(QString::fromUtf8(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// qobject_cast gives null both for a null dialog and for a widget of another type, so either case
// ends as an empty string, which matches none of the texts the tests expect.
QString dialogText(QWidget* dialog) {
    auto* confirm = qobject_cast<ConfirmDialog*>(dialog);
    return confirm ? confirm->spec().text : QString();
}

// --- The action panel over a match against the computer, its state set by each row ---

TEST(MultiplayerActionPanel, ShowsWhatTheSpaceAndTheMatchAsk) {
    // A choice the local side has opened but not finished. Each value other than none is later
    // written into a different field of the controller, and the panel has to tell them apart by
    // its button.
    enum class Pending { none, summon, placement };
    enum class Acting { none, mine, theirs };
    // The inputs come first, from the size to the acting unit, and the expected panel follows.
    // With MainButton::none the button text, the enabled flag and the icon are not compared, so ""
    // , false and 0 are mere fillers there.
    struct Row {
        std::string name;
        int width;
        int height;
        GamePhase phase;
        bool myTurn;
        Pending pending;
        Acting acting;
        MainButton button;
        QString buttonText;
        bool enabled;
        char16_t icon;
        QString waiting;
        QString unitName;
        bool hint;
        QString exitText;
    };
    // The width decides the wording: at 200 the panel says "END TURN" and "Disconnect", at 140
    // "END" and "Leave". The unit's name follows the owner of the waiting unit and not the current
    // player: the short row has myTurn false and still expects "Ash Knight", while the opponent's
    // unit gives no name at all.
    const std::vector<Row> rows{
        {"own main phase", 200, 600, GamePhase::mainPhase, true, Pending::none, Acting::none, MainButton::endTurn,
         "END TURN", true, MaterialIcons::skipNext, "", "", false, "Disconnect"},
        {"own main phase, narrow", 140, 600, GamePhase::mainPhase, true, Pending::none, Acting::none,
         MainButton::endTurn, "END", true, MaterialIcons::skipNext, "", "", false, "Leave"},
        {"a summon waits for its cell", 200, 600, GamePhase::mainPhase, true, Pending::summon, Acting::none,
         MainButton::placeUnit, "PLACE UNIT", false, MaterialIcons::locationOn, "", "", false, "Disconnect"},
        {"a summon waits, narrow", 140, 600, GamePhase::mainPhase, true, Pending::summon, Acting::none,
         MainButton::placeUnit, "PLACE", false, MaterialIcons::locationOn, "", "", false, "Leave"},
        {"an ability placement waits", 200, 600, GamePhase::mainPhase, true, Pending::placement, Acting::none,
         MainButton::selectTile, "SELECT TILE", false, MaterialIcons::locationOn, "", "", false, "Disconnect"},
        {"an ability placement waits, narrow", 140, 600, GamePhase::mainPhase, true, Pending::placement, Acting::none,
         MainButton::selectTile, "SELECT", false, MaterialIcons::locationOn, "", "", false, "Leave"},
        {"the opponent's main phase", 200, 600, GamePhase::mainPhase, false, Pending::none, Acting::none,
         MainButton::none, "", false, 0, "Vela's Turn", "", false, "Disconnect"},
        {"the opponent's main phase, narrow", 140, 600, GamePhase::mainPhase, false, Pending::none, Acting::none,
         MainButton::none, "", false, 0, "WAITING...", "", false, "Leave"},
        {"own acting unit", 200, 600, GamePhase::battlePhase, true, Pending::none, Acting::mine, MainButton::none, "",
         false, 0, "", "Ash Knight", true, "Disconnect"},
        {"own acting unit, short", 200, 380, GamePhase::battlePhase, false, Pending::none, Acting::mine,
         MainButton::none, "", false, 0, "", "Ash Knight", false, "Disconnect"},
        {"the opponent's acting unit", 200, 600, GamePhase::battlePhase, false, Pending::none, Acting::theirs,
         MainButton::none, "", false, 0, "", "", false, "Disconnect"},
        {"the draw phase shows neither", 200, 600, GamePhase::drawPhase, true, Pending::none, Acting::none,
         MainButton::none, "", false, 0, "", "", false, "Disconnect"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh controller for each row keeps a pending card or unit from reaching the next one.
        // The panel gets it as a raw pointer and is declared later, so it is destroyed first,
        // while the controller still exists.
        auto controller = test::builtMatch(test::personAgainstComputer());
        GameState& game = *controller->gameManager->gameState;
        // The local person is player 1 in this match, so player 2's name is the one every row
        // expects as the opponent, whoever's turn it is.
        game.player1.name = "Kael";
        game.player2.name = "Vela";
        game.phase = row.phase;
        game.currentPlayer = row.myTurn ? Player::player1 : Player::player2;
        auto knightCard = test::movingUnitCard("ash_knight");
        knightCard->name = "Ash Knight";
        if (row.pending == Pending::summon) {
            controller->pendingSummonCard = knightCard;
        }
        // One unit serves both uses: as the source of a pending ability placement or as the unit
        // whose battle action is awaited. Its owner comes from row.acting, so a placement row,
        // where acting is none, gets a unit of player 1.
        if (row.pending == Pending::placement || row.acting != Acting::none) {
            auto unit = std::make_shared<UnitOnBoard>(knightCard, "knight_1",
                                                      row.acting == Acting::theirs ? Player::player2 : Player::player1,
                                                      Position{7, 7}, UnitOptions{});
            if (row.pending == Pending::placement) {
                controller->state->activatedAbilityPlacementUnit = unit;
            }
            if (row.acting != Acting::none) {
                controller->waitingBattleUnit = unit;
            }
        }
        int ends = 0;
        int leaves = 0;
        // The callbacks only count, which makes a click's effect readable without a match behind
        // it. They capture the counters by reference, so both counters have to be declared before
        // the panel.
        MultiplayerActionPanel panel({.onEndTurn = [&ends] { ++ends; }, .onLeave = [&leaves] { ++leaves; }});
        panel.resize(row.width, row.height);
        panel.setController(controller.get());
        panel.show();
        // Lets the events that resize and show have posted be handled before the panel's state is
        // read and clicked.
        QCoreApplication::processEvents();

        EXPECT_EQ(panel.opponentName(), "Vela");
        EXPECT_EQ(panel.mainButton(), row.button);
        EXPECT_EQ(panel.mainPhaseButton()->isVisible(), row.button != MainButton::none);
        if (row.button != MainButton::none) {
            EXPECT_EQ(panel.mainPhaseButton()->text(), row.buttonText);
            EXPECT_EQ(panel.mainPhaseButton()->isEnabled(), row.enabled);
            EXPECT_EQ(panel.mainPhaseButton()->look().icon, std::optional<char16_t>(row.icon));
            QTest::mouseClick(panel.mainPhaseButton(), Qt::LeftButton);
            // The click is sent to a disabled button as well, which must swallow it: "own main
            // phase" ends with 1, "a summon waits for its cell" with 0. A button that only looked
            // disabled would be caught here.
            EXPECT_EQ(ends, row.enabled ? 1 : 0);
        }
        EXPECT_EQ(panel.waitingText(), row.waiting);
        EXPECT_EQ(panel.battleUnitName(), row.unitName);
        EXPECT_EQ(panel.isBattleHintShown(), row.hint);
        EXPECT_EQ(panel.exitButton()->text(), row.exitText);
        EXPECT_EQ(panel.exitButton()->look().icon, std::optional<char16_t>(MaterialIcons::exitToApp));
        // The test's own reading of the height: 600 gives false, so the full status panel and a
        // divider are expected; 380 gives true, so the status panel is compact and the divider is
        // gone.
        const bool isShort = row.height < 400;
        EXPECT_EQ(panel.statusPanel()->isCompact(), isShort);
        EXPECT_EQ(panel.isDividerAfterStatusShown(), !isShort);
        QTest::mouseClick(panel.exitButton(), Qt::LeftButton);
        EXPECT_EQ(leaves, 1);
    }
}

// A chosen tribute takes the panel's whole place, as in the match against the computer.
TEST(MultiplayerActionPanel, TheTributeChoiceTakesThePanelsPlace) {
    auto controller = test::builtMatch(test::personAgainstComputer());
    // The card is set before the controller is attached and no notification follows, so the panel
    // has to read the state within setController itself.
    controller->state->tributeCard = test::movingUnitCard("big");
    MultiplayerActionPanel panel(MultiplayerActionPanel::Callbacks{});
    panel.resize(200, 600);
    panel.setController(controller.get());
    EXPECT_TRUE(panel.isTributeShown());
    // isVisibleTo tells whether the button would show if the panel did. The panel is never shown
    // in this test, so isVisible would be false even if the tribute choice had hidden nothing.
    EXPECT_FALSE(panel.mainPhaseButton()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.exitButton()->isVisibleTo(&panel));
}

// --- The screen over two sessions of one LAN match on loopback ---

class MultiplayerScreenTest : public ::testing::Test {
protected:
    // Both functions are static and run once around the whole suite, without a fixture object.
    // That is why the database is held by a static pointer, and why its tests share one database
    // instead of each getting its own.
    static void SetUpTestSuite() { database = new test::TempDatabase(); }
    static void TearDownTestSuite() {
        delete database;
        database = nullptr;
    }

    void SetUp() override {
        freshMatchSettings();
        AvatarService::resetInstance();
        // The fixed start is set through a static function and so outlives the test object.
        // TearDown has to pass nullopt, or later suites in the same process would start their
        // sessions with it.
        MultiplayerGameSession::fixStartForTesting(MultiplayerGameSession::FixedStart{4242, true});
        navigator = makeNavigator();
    }
    void TearDown() override {
        // The sessions that the test drives go first, then the navigators with the screens holding
        // the other end. The pointers a test does not use are null, and resetting them does
        // nothing.
        client.reset();
        host.reset();
        navigator.reset();
        otherNavigator.reset();
        MultiplayerGameSession::fixStartForTesting(std::nullopt);
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
        // Objects given to deleteLater are not reliably removed by turning the loop by hand, so
        // their DeferredDelete events are sent explicitly. This comes before the avatar service is
        // reset, so that the widgets waiting for deletion are gone by then.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AvatarService::resetInstance();
    }

    // Puts the menu route below the match, so that leaving a match has a place to return to and
    // the tests can recognise it by name. The pixel positions read in this suite rely on the 1280
    // by 800 size.
    static std::unique_ptr<Navigator> makeNavigator() {
        auto made = std::make_unique<Navigator>();
        made->resize(1280, 800);
        made->setRoutes({{"/main-menu", [] { return new QLabel("menu"); }}});
        made->pushNamed("/main-menu");
        made->show();
        return made;
    }

    // Moves the arguments, and with them the connection or the LAN host, into a new screen and
    // brings it to the front without waiting for the transition. The tests never delete the
    // screen; it is left to the navigator, so the returned pointer must not be used once the route
    // or the navigator is gone.
    static MultiplayerGameScreen* open(Navigator& on, MultiplayerGameSession::Arguments arguments,
                                       MultiplayerGameScreen::Options options = {}) {
        auto* screen = new MultiplayerGameScreen(std::move(arguments), std::move(options));
        on.push(screen, "/multiplayer-game");
        on.finishTransition();
        return screen;
    }

    // The host's program is the screen; the client a session the test drives.
    MultiplayerGameScreen* hostScreen(const std::string& hostName = "Host", const std::string& guestName = "Guest") {
        // The listening host has to come first, because its port is part of the address the guest
        // connects to. The guest is joined before either session is built, so both start from a
        // link that already stands.
        std::unique_ptr<LanGameHost> lan = test::startedLoopbackHost();
        bool accepted = false;
        auto connection = test::joinedConnection(test::loopbackUrl(lan->port()), &accepted, guestName);
        // EXPECT and not ASSERT, because the fatal macros return without a value and so cannot be
        // used in a function that returns the screen.
        EXPECT_TRUE(accepted);
        client = std::make_unique<MultiplayerGameSession>(MultiplayerGameSession::Arguments{
            .config = GameModeConfig::lanClient(guestName, hostName), .connection = std::move(connection)});
        return open(*navigator, {.config = GameModeConfig::lanHost(hostName, guestName),
                                 .lanHost = std::move(lan),
                                 .side = PlayerSide::sun});
    }

    // The client's program is the screen; the host a session the test drives.
    MultiplayerGameScreen* clientScreen(const std::string& hostName = "Host", const std::string& guestName = "Guest") {
        std::unique_ptr<LanGameHost> lan = test::startedLoopbackHost();
        bool accepted = false;
        auto connection = test::joinedConnection(test::loopbackUrl(lan->port()), &accepted, guestName);
        EXPECT_TRUE(accepted);
        // The same steps as in hostScreen with the ends exchanged: the joined connection goes into
        // the screen, the LAN host into the session kept by the fixture.
        MultiplayerGameScreen* screen = open(*navigator, {.config = GameModeConfig::lanClient(guestName, hostName),
                                                          .connection = std::move(connection)});
        // Built after the client's screen, so the client end exists before the host can send its
        // start message. hostScreen keeps the same order with its client session.
        host = std::make_unique<MultiplayerGameSession>(
            MultiplayerGameSession::Arguments{.config = GameModeConfig::lanHost(hostName, guestName),
                                              .lanHost = std::move(lan),
                                              .side = PlayerSide::sun});
        return screen;
    }

    // Waits only for loading to end, and loading also ends with an error: the start without a seed
    // passes here too. A test that needs a match has to check the error or the view afterwards.
    // The limit of 60 seconds is for slow machines and is not waited out when loading ends sooner.
    static bool started(MultiplayerGameScreen* screen) {
        return spinUntil([screen] { return !screen->session().isLoading(); }, std::chrono::seconds(60));
    }
    static bool started(MultiplayerGameSession& session) {
        return spinUntil([&session] { return !session.isLoading(); }, std::chrono::seconds(60));
    }

    // Null when the screen has no body yet, when the banner's layer is empty, or when it holds a
    // widget of another type. Callers assert on the result before they read the banner's inputs.
    static GameResultBanner* banner(MultiplayerGameScreen* screen) {
        UnifiedGameScreenBody* body = screen->body();
        return body ? qobject_cast<GameResultBanner*>(body->layerWidget(BodyLayer::resultBanner)) : nullptr;
    }

    static test::TempDatabase* database;
    // Holds the screen under test. The second navigator is filled only by the test that shows both
    // players' screens in one process.
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<Navigator> otherNavigator;
    // The end of the match without a screen, kept here so that a test can send through it or drop
    // it to simulate a departure. hostScreen fills the client, clientScreen the host; the other
    // stays null.
    std::unique_ptr<MultiplayerGameSession> client;
    std::unique_ptr<MultiplayerGameSession> host;
};

test::TempDatabase* MultiplayerScreenTest::database = nullptr;

TEST_F(MultiplayerScreenTest, LoadsThenShowsTheMatchWithItsPanel) {
    MultiplayerGameScreen* screen = hostScreen();
    // These checks stand before any wait on the session. Once started() has turned the loop to the
    // end of loading, the match has replaced this view.
    EXPECT_EQ(screen->view(), View::loading);
    EXPECT_EQ(labelText(screen, "title"), "Multiplayer");
    EXPECT_EQ(labelText(screen, "loadingStatus"), "Setting up game...");
    savePng(navigator.get(), "loading");
    {
        // The sample points lie on the window's middle column, x 640 of 1280: y 700 is far down on
        // the page and y 10 in the bar across the top, so the two colours are told apart in one
        // picture.
        const QImage image = test::grabWindow(navigator.get());
        EXPECT_EQ(image.pixelColor(640, 700), QColor(Qt::black)) << "the loading page is black";
        EXPECT_EQ(image.pixelColor(640, 10), QColor::fromRgba(MaterialColors::blueGrey.shade(900)));
    }

    ASSERT_TRUE(started(screen));
    ASSERT_TRUE(started(*client));
    ASSERT_EQ(screen->session().error(), std::nullopt);
    ASSERT_EQ(screen->view(), View::match);
    ASSERT_NE(screen->body(), nullptr);
    MultiplayerActionPanel* panel = screen->actionPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->opponentName(), "Guest");

    // The local main phase, shown as it would be once the set-up is over.
    UnifiedGameController* c = screen->controller();
    GameState& game = *c->gameManager->gameState;
    game.phase = GamePhase::mainPhase;
    game.currentPlayer = c->localPlayer();
    // The phase and the player were written straight into the state, which announces nothing.
    // Without this call the panel would have no cause to look again and offer END TURN.
    c->notifyListeners();
    // The match fades in over about a second.
    spinUntil([] { return false; }, std::chrono::milliseconds(UnifiedGameScreenBody::kFadeInMs + 300));
    ASSERT_EQ(panel->mainButton(), MainButton::endTurn);
    savePng(navigator.get(), "match_1280x800");
    const QImage image = test::grabWindow(navigator.get());
    PanelButton* end = panel->mainPhaseButton();
    // A point 8 pixels in from the left edge at half height, meant to hit the button's fill and
    // not its icon or text. The picture shows the whole window, so the point is mapped from the
    // button to the navigator.
    const QPoint endAt = end->mapTo(navigator.get(), QPoint(8, end->height() / 2));
    EXPECT_EQ(image.pixelColor(endAt), QColor::fromRgba(MaterialColors::green.shade(700))) << "END TURN is green";
    // The frame is given in the body's coordinates and its middle has to be mapped to the window
    // as well. Only "not black" is asked, so the test does not depend on what the board draws in
    // its centre.
    const QRect board = screen->body()->frameRect(BodyPanel::gameBoard);
    const QColor boardMiddle = image.pixelColor(screen->body()->mapTo(navigator.get(), board.center()));
    EXPECT_NE(boardMiddle, QColor(Qt::black)) << "the board is drawn";

    // A refused action of the local side shows as a red toast for 3 s.
    c->onShowMessage("Not enough Flow");
    EXPECT_EQ(navigator->snackBarText(), "Not enough Flow");
    EXPECT_EQ(navigator->snackBarColor(), QColor::fromRgba(MaterialColors::red.shade(700)));
}

TEST_F(MultiplayerScreenTest, TheLoadingBackArrowGoesToTheMenu) {
    MultiplayerGameScreen* screen = clientScreen();
    // The error view names its button "backButton" too, so asserting the view first settles which
    // of the two the search below finds.
    ASSERT_EQ(screen->view(), View::loading);
    auto* back = screen->findChild<QAbstractButton*>("backButton");
    ASSERT_NE(back, nullptr);
    back->click();
    // Ends the leaving transition at once, so the route name is read after the change and not in
    // the middle of it.
    navigator->finishTransition();
    EXPECT_EQ(navigator->currentRouteName(), "/main-menu");
}

TEST_F(MultiplayerScreenTest, AStartWithoutSeedShowsTheErrorViewWhoseBackLeaves) {
    // No host session is made here. The test keeps the LAN host itself and can therefore write the
    // start message by hand.
    std::unique_ptr<LanGameHost> lan = test::startedLoopbackHost();
    bool accepted = false;
    auto connection = test::joinedConnection(test::loopbackUrl(lan->port()), &accepted);
    ASSERT_TRUE(accepted);
    MultiplayerGameScreen* screen =
        open(*navigator, {.config = GameModeConfig::lanClient(std::string("Guest"), std::string("Host")),
                          .connection = std::move(connection)});
    // The start is held back until the client says that it waits for one. The failure seen
    // afterwards is then due to the content of the message and not to its arriving during an
    // earlier step of the set-up.
    ASSERT_TRUE(spinUntil([screen] { return screen->session().loadingStatus() == "Waiting for host to start game..."; },
                          std::chrono::seconds(60)));
    // The seed is left unset on purpose. Both programs run the rules themselves and need the same
    // seed for the same random results, so the client has to stop with an error rather than begin
    // a match that would drift apart.
    lan->sendToClient(GameStartMessage(GameStartFields{.yourPlayer = 2, .p1Champion = "a", .p2Champion = "b"}));
    ASSERT_TRUE(started(screen));
    ASSERT_EQ(screen->view(), View::error);
    EXPECT_EQ(labelText(screen, "errorText"), "Exception: Host did not provide a game seed — cannot sync");
    savePng(navigator.get(), "error");
    const QImage image = test::grabWindow(navigator.get());
    EXPECT_EQ(image.pixelColor(640, 10), QColor::fromRgba(MaterialColors::red.shade(800)));
    auto* back = screen->findChild<QPushButton*>("backButton");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), "Back");
    back->click();
    navigator->finishTransition();
    EXPECT_EQ(navigator->currentRouteName(), "/main-menu");
}

// "game_over" from the host and the host's departure, on the client's screen.
TEST_F(MultiplayerScreenTest, TheEndAndTheHostsDepartureOnTheClient) {
    // gameOver is the winner number put into the message, and nullopt sends none. A draw has no
    // winner but still a text, "Draw", so the end of a match is recognised by winnerText and not
    // by winner.
    struct Row {
        std::string name;
        std::optional<int64_t> gameOver;
        bool hostLeaves;
        std::string winnerText;
        std::optional<Player> winner;
        std::string reason;
        bool dialog;
    };
    const std::vector<Row> rows{
        {"player 1 wins", 1, false, "Host", Player::player1, "Castle fell", false},
        {"player 2 wins", 2, false, "Guest", Player::player2, "Castle fell", false},
        {"winner 0 is a draw", 0, false, "Draw", std::nullopt, "Castle fell", false},
        // Only the host decides: a link that fails without its "game_over" gives the client no win.
        {"the host leaves during the match", std::nullopt, true, "Draw", std::nullopt, "Connection to the host lost",
         false},
        {"the host leaves after game_over", 1, true, "Host", Player::player1, "Castle fell", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row plays a match of its own in a new window. clientScreen opens on the fixture's
        // navigator, so the new one has to be in place before it is called.
        navigator = makeNavigator();
        LogCapture log;
        MultiplayerGameScreen* screen = clientScreen();
        ASSERT_TRUE(started(screen));
        ASSERT_TRUE(started(*host));
        ASSERT_EQ(screen->view(), View::match);
        UnifiedGameController* c = screen->controller();
        if (row.gameOver) {
            // The message goes out through the LAN host without any call to the host's controller.
            // What is tested is therefore how the client takes it, not how the host decides a
            // match.
            host->lanHost()->sendToClient(GameOverMessage(*row.gameOver, "Castle fell"));
            ASSERT_TRUE(spinUntil([c] { return c->winnerText.has_value(); }));
            EXPECT_TRUE(log.contains("[LanClient] Game over: winner=" + std::to_string(*row.gameOver) +
                                     ", reason=Castle fell"));
        }
        if (row.hostLeaves) {
            // Destroying the host's session drops the link. In the row where game_over came first,
            // winnerText is already set and the wait below ends at once; the 100 ms after it give
            // the client time to notice the loss, which must leave "Host" and "Castle fell"
            // untouched.
            host.reset();
            spinUntil(
                [screen, c, &row] { return row.dialog ? screen->dialog() != nullptr : c->winnerText.has_value(); });
            spinUntil([] { return false; }, std::chrono::milliseconds(100));
        }
        EXPECT_EQ(c->winnerText, row.winnerText);
        EXPECT_EQ(c->winnerPlayer, row.winner);
        EXPECT_EQ(c->gameOverReason, row.reason);
        EXPECT_EQ(screen->dialog() != nullptr, row.dialog);
        if (row.dialog) {
            EXPECT_EQ(qobject_cast<ConfirmDialog*>(screen->dialog())->spec().title, "Opponent Disconnected");
            EXPECT_EQ(dialogText(screen->dialog()), "Your opponent has left the game.");
            EXPECT_FALSE(qobject_cast<ConfirmDialog*>(screen->dialog())->spec().barrierDismissible);
        }
        // The result is set on the controller first; this short run of the loop gives the body
        // time to put up the banner that shows it.
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
        GameResultBanner* shown = banner(screen);
        ASSERT_NE(shown, nullptr);
        // The client is player 2 here: winner 2 is its victory, winner 1 its defeat, and no winner
        // a draw. The empty case is tested first, because the optional is dereferenced in the next
        // one.
        const GameResultType expected = !row.winner                      ? GameResultType::draw
                                        : *row.winner == Player::player2 ? GameResultType::victory
                                                                         : GameResultType::defeat;
        EXPECT_EQ(shown->inputs().resultType, expected);
        // Both ends are dropped before the next row opens a new pair, and the loop runs briefly so
        // that their closing is handled now. In the rows where the host has left, its pointer is
        // already null.
        host.reset();
        navigator.reset();
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
    }
}

// The client leaves while the host waits on the client's main phase: the wait ends, the host has
// won, and the dialog leads to the menu.
TEST_F(MultiplayerScreenTest, TheClientLeavingEndsTheHostsWaitAndTheDialogLeadsHome) {
    MultiplayerGameScreen* screen = hostScreen();
    ASSERT_TRUE(started(screen));
    ASSERT_TRUE(started(*client));
    UnifiedGameController* c = screen->controller();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->remoteController, nullptr);
    bool waitEnded = false;
    // Starts the wait for the client's main phase without awaiting it, since it cannot finish by
    // itself here: the client sends nothing. The flag is set when the task ends, so a departure
    // that left the wait hanging would show as waitEnded staying false.
    detach(test::markWhenDone(c->remoteController->processRemoteMainPhase(), &waitEnded), "remote main phase");
    GameState& game = *c->gameManager->gameState;
    // Brings the visible state in line with the wait just started: it is the main phase of player
    // 2, which is the client, because hostScreen puts the host on the sun side.
    game.phase = GamePhase::mainPhase;
    game.currentPlayer = Player::player2;
    c->notifyListeners();

    LogCapture log;
    client.reset();
    ASSERT_TRUE(spinUntil([screen] { return screen->dialog() != nullptr; }));
    EXPECT_TRUE(log.contains("[LanHost] Client disconnected during game"));
    EXPECT_TRUE(spinUntil([&waitEnded] { return waitEnded; }));
    EXPECT_EQ(c->winnerText, "Host");
    EXPECT_EQ(c->winnerPlayer, Player::player1);
    EXPECT_EQ(c->gameOverReason, "Opponent disconnected");
    // Gives the dialog and its barrier time to finish appearing, since the colours below are
    // compared with their final state.
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    savePng(navigator.get(), "disconnect_dialog");
    const QImage image = test::grabWindow(navigator.get());
    QWidget* dialog = screen->dialog();
    // Half the dialog's width and 12 pixels below its top edge, a spot meant to show the card's
    // plain surface above its text.
    const QPoint inside = dialog->mapTo(navigator.get(), QPoint(dialog->width() / 2, 12));
    EXPECT_EQ(image.pixelColor(inside), QColor::fromRgba(MaterialColors::grey.shade(850))) << "the dialog's card";
    // The match beneath is dimmed by the barrier: the panel's red exit button reads darker.
    PanelButton* exit = screen->actionPanel()->exitButton();
    // Taken 6 pixels inside the button's left edge. The red value is only required to be lower
    // than the undimmed colour, so the check holds for different strengths of the barrier.
    const QColor under = image.pixelColor(exit->mapTo(navigator.get(), QPoint(6, exit->height() / 2)));
    EXPECT_LT(under.red(), QColor::fromRgba(MaterialColors::red.shade(800)).red());

    auto* confirm = qobject_cast<ConfirmDialog*>(dialog);
    ASSERT_NE(confirm, nullptr);
    QPushButton* toMenu = confirm->button("Return to Menu");
    ASSERT_NE(toMenu, nullptr);
    // Escape answers as "Return to Menu" does (the two-program road clicks the button).
    EXPECT_TRUE(navigator->handleEscape());
    ASSERT_TRUE(spinUntil([this] { return navigator->currentRouteName() == "/main-menu"; }));
    navigator->finishTransition();
    EXPECT_EQ(navigator->dialogCount(), 0);
}

// A match still being played is left only once the person says so: "Stay" (or Escape) keeps it
// and its connection, "Leave" goes to the menu.
TEST_F(MultiplayerScreenTest, DisconnectAsksBeforeAMatchInPlayIsLeft) {
    MultiplayerGameScreen* screen = hostScreen();
    ASSERT_TRUE(started(screen));
    ASSERT_TRUE(started(*client));
    ASSERT_NE(screen->actionPanel(), nullptr);
    // The question shown now (a closed one may wait for its deletion).
    const auto question = [this]() -> LeaveMatchDialog* {
        for (LeaveMatchDialog* dialog : navigator->findChildren<LeaveMatchDialog*>()) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    };
    LogCapture log;
    // All three answers are tried on one match, and the order matters. "Stay" and "Escape" must
    // leave it as it was, which the next round proves by asking again; "Leave" ends the match, so
    // it comes last and breaks out before the checks for a match that was kept.
    for (const char* answer : {"Stay", "Escape", "Leave"}) {
        SCOPED_TRACE(answer);
        QTest::mouseClick(screen->actionPanel()->exitButton(), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return question() != nullptr; }));
        EXPECT_TRUE(screen->isAskingToLeave());
        EXPECT_EQ(labelText(question(), "LeaveMatchTitle"), "Leave this match?");
        EXPECT_EQ(question()->text(), "The match in progress will be lost.");
        EXPECT_EQ(navigator->currentRouteName(), "/multiplayer-game") << "nothing left before the answer";
        if (std::string(answer) == "Stay") {
            question()->stayButton()->click();
        } else if (std::string(answer) == "Escape") {
            EXPECT_TRUE(navigator->handleEscape());
        } else {
            question()->leaveButton()->click();
            break;
        }
        // The navigator, the screen's own flag and the visible widgets must all agree that the
        // question is gone. Going on after only one of them could let the next click meet a
        // question still being closed.
        ASSERT_TRUE(spinUntil(
            [&] { return navigator->dialogCount() == 0 && !screen->isAskingToLeave() && question() == nullptr; }));
        EXPECT_EQ(navigator->currentRouteName(), "/multiplayer-game");
        EXPECT_NE(screen->controller(), nullptr);
        // The log capture spans all the rounds, so a connection dropped by an earlier answer would
        // also be found here.
        EXPECT_FALSE(log.contains("[LanHost] Client disconnected during game"));
    }
    ASSERT_TRUE(spinUntil([this] { return navigator->currentRouteName() == "/main-menu"; }));
}

// Both LAN players keep the default name: both screens tell them apart by the host's "(host)",
// and the side decides who won.
TEST_F(MultiplayerScreenTest, TwoPlayersOfOneNameSeeOneVictoryAndOneDefeat) {
    // Both programs live in this one process, each with a window of its own, so that the two
    // screens can be compared directly.
    otherNavigator = makeNavigator();
    std::unique_ptr<LanGameHost> lan = test::startedLoopbackHost();
    bool accepted = false;
    auto connection = test::joinedConnection(test::loopbackUrl(lan->port()), &accepted, "Player");
    ASSERT_TRUE(accepted);
    MultiplayerGameScreen* guest =
        open(*otherNavigator, {.config = GameModeConfig::lanClient(std::string("Player"), std::string("Player")),
                               .connection = std::move(connection)});
    // The moon side makes the host player 2 and the client player 1, the reverse of what
    // hostScreen and clientScreen set up. A result tied to being the host instead of to the side
    // would come out wrong here.
    MultiplayerGameScreen* hostSide =
        open(*navigator, {.config = GameModeConfig::lanHost(std::string("Player"), std::string("Player")),
                          .lanHost = std::move(lan),
                          .side = PlayerSide::moon});
    ASSERT_TRUE(started(guest));
    ASSERT_TRUE(started(hostSide));
    ASSERT_EQ(hostSide->controller()->localPlayer(), Player::player2);
    for (MultiplayerGameScreen* side : {hostSide, guest}) {
        // Both programs must arrive at the same two names, in the same places, or the winner's
        // name compared below could differ between them.
        const GameState& game = *side->controller()->gameManager->gameState;
        EXPECT_EQ(game.player1.name, "Player");
        EXPECT_EQ(game.player2.name, "Player (host)");
    }
    ASSERT_NE(hostSide->actionPanel(), nullptr);
    ASSERT_NE(guest->actionPanel(), nullptr);
    EXPECT_EQ(hostSide->actionPanel()->opponentName(), "Player");
    EXPECT_EQ(guest->actionPanel()->opponentName(), "Player (host)");

    // The host's own rules end the match and tell it to the client.
    hostSide->controller()->handleGameOver();
    ASSERT_TRUE(spinUntil([guest] { return guest->controller()->winnerText.has_value(); }));
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    // Which side wins is not fixed by the test; it takes the host's verdict and derives the rest.
    // With player 2 as the winner, the text is "Player (host)", the host's banner shows a victory
    // and the guest's a defeat; with player 1 it is "Player" and the banners are exchanged.
    const std::optional<Player> winner = hostSide->controller()->winnerPlayer;
    ASSERT_TRUE(winner.has_value());
    const std::string winnerName = *winner == Player::player2 ? "Player (host)" : "Player";
    EXPECT_EQ(hostSide->controller()->winnerText, winnerName);
    EXPECT_EQ(guest->controller()->winnerText, winnerName);
    EXPECT_EQ(guest->controller()->winnerPlayer, winner);
    ASSERT_NE(banner(hostSide), nullptr);
    ASSERT_NE(banner(guest), nullptr);
    const auto outcome = [&winner](Player local) {
        return *winner == local ? GameResultType::victory : GameResultType::defeat;
    };
    EXPECT_EQ(banner(hostSide)->inputs().resultType, outcome(Player::player2));
    EXPECT_EQ(banner(guest)->inputs().resultType, outcome(Player::player1));
    // Holds whichever side has won. Comparing bare names would call both players winners, because
    // both entered "Player".
    EXPECT_NE(banner(hostSide)->inputs().resultType, banner(guest)->inputs().resultType);
    // The match is decided: leaving asks nothing.
    QTest::mouseClick(hostSide->actionPanel()->exitButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return navigator->currentRouteName() == "/main-menu"; }));
    EXPECT_EQ(navigator->findChild<LeaveMatchDialog*>(), nullptr);
}

// A networked match offers no switch of a socketed card: no message would carry it.
TEST_F(MultiplayerScreenTest, TheSocketSwitchIsNotOffered) {
    MultiplayerGameScreen* screen = hostScreen();
    ASSERT_TRUE(started(screen));
    UnifiedGameController* c = screen->controller();
    PlayerState& own =
        c->localPlayer() == Player::player1 ? c->gameManager->gameState->player1 : c->gameManager->gameState->player2;
    // own refers into the live game state, so the card put in slot 0 is the one that the call with
    // index 0 below would switch.
    own.socketSlots[0] = SocketedCard(test::movingUnitCard("socket_trap"), "trap_1", true, false, own.player, 0, 1);
    // The state is remembered and compared afterwards, so the test does not depend on whether the
    // card starts enabled.
    const bool before = own.socketSlots[0]->isEnabled;
    c->onToggleSocketEnabled(0);
    EXPECT_EQ(own.socketSlots[0]->isEnabled, before);
}

// A LAN client plays side 2, the upper half of the panel: its card there carries the person's saved
// avatar, as every match host's local card does.
TEST_F(MultiplayerScreenTest, AClientOnSideTwoShowsItsSavedAvatarOnItsOwnCard) {
    // Created before the screen, so that the avatar is already saved when the match is built, and
    // given a name so that it lives until the test ends.
    const test::SavedAvatar avatar;
    MultiplayerGameScreen* screen = clientScreen();
    ASSERT_TRUE(started(screen));
    ASSERT_TRUE(started(*host));
    ASSERT_EQ(screen->view(), View::match);
    ASSERT_EQ(screen->controller()->localPlayer(), Player::player2);
    // Loading being over does not mean that the match is fully drawn: it still fades in. The
    // avatar is looked for only after the view has settled.
    ASSERT_TRUE(test::waitForMatchInView(*navigator)) << "the match never settled into view";
    test::expectLocalAvatarOn(*navigator, true, "lan_client_side_2_local_avatar");
}

// The host's start message carries its avatar: the client shows it on the host's card, beside its
// own on its own card.
TEST_F(MultiplayerScreenTest, AClientShowsTheAvatarTheHostSentOnTheHostsCard) {
    // The host's session runs in this process too, so one saved avatar serves both ends. The test
    // can therefore not tell them apart by the picture and goes by the object names "PeerAvatar"
    // and "LocalAvatar" on each card.
    const test::SavedAvatar avatar;
    MultiplayerGameScreen* screen = clientScreen();
    ASSERT_TRUE(started(screen));
    ASSERT_TRUE(started(*host));
    ASSERT_EQ(screen->controller()->localPlayer(), Player::player2);
    ASSERT_TRUE(test::waitForMatchInView(*navigator)) << "the match never settled into view";
    // On a client the card names run against its own point of view: allyCard belongs to the host
    // on side 1, foeCard to the client itself on side 2. Each card is checked for the avatar it
    // must have and for the one it must not have, so exchanged or doubled avatars fail.
    PlayerPanelColumn* column = screen->findChild<PlayerPanelColumn*>();
    ASSERT_NE(column, nullptr);
    ASSERT_NE(column->allyCard(), nullptr);
    EXPECT_NE(column->allyCard()->findChild<AvatarRenderer*>("PeerAvatar"), nullptr) << "the host's card";
    EXPECT_EQ(column->allyCard()->findChild<AvatarRenderer*>("LocalAvatar"), nullptr);
    EXPECT_NE(column->foeCard()->findChild<AvatarRenderer*>("LocalAvatar"), nullptr) << "the client's own card";
    EXPECT_EQ(column->foeCard()->findChild<AvatarRenderer*>("PeerAvatar"), nullptr);
}

// --- Online: the rating after the match, and this program's own lost connection ---

class OnlineScreenTest : public test::DevOnlineFixture {
protected:
    void SetUp() override {
        // The base set-up runs first and its TearDown last, so the service it provides is there
        // for as long as the screen or the rival's session may still talk to it.
        DevOnlineFixture::SetUp();
        // The reset comes before the initialisation, so that database state left by an earlier
        // test is dropped and not carried into this one.
        DatabaseHelper::resetForTesting();
        DatabaseHelper::initializeDatabaseFactory();
        AvatarService::resetInstance();
        freshMatchSettings();
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 800);
        navigator->setRoutes({{"/main-menu", [] { return new QLabel("menu"); }}});
        navigator->pushNamed("/main-menu");
        navigator->show();
    }
    void TearDown() override {
        other.reset();
        navigator.reset();
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseHelper::resetForTesting();
        AvatarService::resetInstance();
        DevOnlineFixture::TearDown();
    }

    // Registers the account through the process-wide client (the screen's player) or a client of
    // its own, and uploads a deck.
    static std::string uploadDeck(AuthService& auth, const std::string& name) {
        // Registration has to come first, because the deck is posted in the name of the account
        // that this same client has just created. An answer without a "deckId" gives an empty
        // string, and the EXPECT checks show the server's own words about what went wrong.
        const AuthResult registered = runTask(auth.registerAccount(name, name + "@test", "password1"));
        EXPECT_TRUE(registered.success) << registered.error.value_or("");
        const HttpResponse deck = runTask(auth.authenticatedPost("/api/decks", test::onlineTestDeck(cards())));
        EXPECT_EQ(deck.statusCode, 201) << deck.body;
        return nlohmann::ordered_json::parse(deck.body).value("deckId", "");
    }

    // Joins a room and waits for the player number the server assigns. *number must be 0 on entry,
    // since 0 means "no answer yet"; a refused join leaves it at 0 and fails the expectation when
    // the wait runs out.
    std::unique_ptr<GameConnection> joined(const std::string& name, const std::string& token, const std::string& room,
                                           int* number) {
        auto connection = std::make_unique<GameConnection>();
        EXPECT_TRUE(runTask(connection->connect(service->gameServerUrl())));
        // Set before the request is sent, so that even a quick answer finds its handler. Messages
        // of other types are passed over.
        connection->onMessage = [number](const GameMessage& message) {
            if (const auto* accepted = message.as<JoinAccepted>()) {
                *number = static_cast<int>(accepted->playerNumber());
            }
        };
        connection->send(JoinRequest(name, "1.0.0", token, room));
        EXPECT_TRUE(spinUntil([number] { return *number != 0; }));
        // The handler keeps a pointer to a variable of the calling test. It is taken off before
        // the connection is handed on, so that later messages cannot write there.
        connection->onMessage = nullptr;
        return connection;
    }

    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<MultiplayerGameSession> other;
};

TEST_F(OnlineScreenTest, TheRatingIsReadTwoSecondsAfterTheEndAndShownOnTheBanner) {
    // Replaces the screen's timers, so the delay before the rating is read passes only when the
    // test advances it. Network traffic still runs in real time.
    test::ManualClock clock;
    AuthService& mine = AuthService::instance();
    const std::string myDeck = uploadDeck(mine, "hostess");
    // A client of its own, because the screen reads its rating through the process-wide one, which
    // has to stay signed in as "hostess".
    AuthService theirs(baseUrl());
    const std::string theirDeck = uploadDeck(theirs, "rival");
    const HttpResponse lobby =
        runTask(mine.authenticatedPost("/api/lobbies", nlohmann::ordered_json{{"deckId", myDeck}, {"lobbyName", "R"}}));
    ASSERT_EQ(lobby.statusCode, 200) << lobby.body;
    const auto created = nlohmann::ordered_json::parse(lobby.body);
    const std::string room = created.value("roomId", "");
    const HttpResponse join = runTask(theirs.authenticatedPost("/api/lobbies/" + created.value("lobbyId", "") + "/join",
                                                               nlohmann::ordered_json{{"deckId", theirDeck}}));
    ASSERT_EQ(join.statusCode, 200) << join.body;
    int myNumber = 0;
    int theirNumber = 0;
    // Both players enter the same room but each with a token of its own: this side's comes from
    // the answer to creating the lobby, the rival's from the answer to joining it.
    auto myConnection = joined("hostess", created.value("gameToken", ""), room, &myNumber);
    auto theirConnection =
        joined("rival", nlohmann::ordered_json::parse(join.body).value("gameToken", ""), room, &theirNumber);
    // Read before the match, as the starting point for the change computed at the end; 1000 is
    // used when no current user is at hand.
    const int64_t before = mine.currentUser() ? mine.currentUser()->currentElo : 1000;

    auto* screen = new MultiplayerGameScreen(
        {.config = GameModeConfig::online(std::string("hostess"), myNumber, service->gameServerUrl()),
         .connection = std::move(myConnection)},
        {.timers = &clock});
    navigator->push(screen, "/multiplayer-game");
    navigator->finishTransition();
    other = std::make_unique<MultiplayerGameSession>(MultiplayerGameSession::Arguments{
        .config = GameModeConfig::online(std::string("rival"), theirNumber, service->gameServerUrl()),
        .connection = std::move(theirConnection)});
    ASSERT_TRUE(
        spinUntil([&] { return !screen->session().isLoading() && !other->isLoading(); }, std::chrono::seconds(60)));
    ASSERT_EQ(screen->session().error(), std::nullopt);
    // Leaving online is a rated loss: the question says so, and Escape keeps the match.
    QTest::mouseClick(screen->actionPanel()->exitButton(), Qt::LeftButton);
    // Declared outside the wait, because the condition itself assigns the question it has found,
    // and the checks after it use that pointer.
    LeaveMatchDialog* question = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (question = navigator->findChild<LeaveMatchDialog*>()) != nullptr; }));
    EXPECT_EQ(labelText(question, "LeaveMatchTitle"), "Leave this match?");
    EXPECT_EQ(question->text(), "It counts as a loss.");
    EXPECT_TRUE(navigator->handleEscape());
    ASSERT_TRUE(spinUntil([this] { return navigator->dialogCount() == 0; }));
    EXPECT_EQ(navigator->currentRouteName(), "/multiplayer-game");

    // The rival has played (it keeps its hand), so that its departure ends a rated room.
    {
        LogCapture played;
        other->connection()->send(GameActionMessage({.action = "mulligan_done", .cardIndex = 0}));
        const std::string result =
            "[Online] ActionResult: player=" + std::to_string(theirNumber) + ", action=mulligan_done, result=success";
        // The rival may leave only after its action has been answered with success. Leaving
        // earlier could overtake the action, and the room might then end as one in which the rival
        // had never played.
        ASSERT_TRUE(spinUntil([&played, &result] { return played.contains(result); }));
    }
    // The rival leaves: the server ends the rated room with this side the winner.
    LogCapture log;
    other.reset();
    UnifiedGameController* c = screen->controller();
    ASSERT_TRUE(spinUntil([c] { return c->winnerText.has_value(); }));
    // The server hands out the numbers, so the expected winner is derived from this side's number
    // and not written down as player 1.
    EXPECT_EQ(c->winnerPlayer, myNumber == 1 ? Player::player1 : Player::player2);
    EXPECT_EQ(c->gameOverReason, "Opponent disconnected");
    EXPECT_TRUE(log.contains("[Online] Game over: winner=" + std::to_string(myNumber)));
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(screen->dialog(), nullptr) << "the close after game_over shows no dialog";

    // At 1900 ms the delay of 2 s has not run out, and the 200 ms of real time give a request
    // started too early the chance to show in the log. Another 200 ms make 2100, past the limit,
    // and the rating is read.
    clock.advance(1900);
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(log.contains("[Online] ELO updated: ")) << "read only after 2 s";
    clock.advance(200);
    ASSERT_TRUE(spinUntil([&log] { return log.contains("[Online] ELO updated: "); }));
    // The test asks the service itself, so the screen's figures are compared with an independent
    // answer and not with themselves.
    const UserProfile profile = runTask(mine.getProfile());
    const int64_t change = profile.currentElo - before;
    EXPECT_GT(change, 0);
    // The line is built from both ratings and their difference. A rise from 1000 to 1016, for
    // instance, has to read "1000 → 1016 (+16)"; the plus sign can be written out because the
    // change was just checked to be above 0.
    EXPECT_TRUE(log.contains("[Online] ELO updated: " + std::to_string(before) + " → " +
                             std::to_string(profile.currentElo) + " (+" + std::to_string(change) + ")"));
    EXPECT_EQ(c->newElo, profile.currentElo);
    EXPECT_EQ(c->eloChange, change);
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    GameResultBanner* shown = qobject_cast<GameResultBanner*>(screen->body()->layerWidget(BodyLayer::resultBanner));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->inputs().resultType, GameResultType::victory);
    // The rating reaches the banner later than the result does, so it is optional in the inputs.
    // This has to be asserted before the two values are read through it.
    ASSERT_TRUE(shown->inputs().eloInfo.has_value());
    EXPECT_EQ(shown->inputs().eloInfo->newElo, profile.currentElo);
    EXPECT_EQ(shown->inputs().eloInfo->eloChange, change);
}

// An online screen whose game server is a scripted peer: it takes the player_ready and never
// starts, and the test closes the connection, answers the rejoin or refuses connections.
class LostConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The same address serves the first connection and the screen's configuration, so a
        // reconnect comes back to this peer and is counted there.
        const std::string url = peer.ownUrl();
        freshMatchSettings();
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 800);
        navigator->setRoutes({{"/main-menu", [] { return new QLabel("menu"); }}});
        navigator->pushNamed("/main-menu");
        navigator->show();
        auto connection = std::make_unique<GameConnection>();
        ASSERT_TRUE(runTask(connection->connect(url, true)));
        // The rejoin fields are what the screen sends after a reconnect to get back into its room;
        // receivedJoin looks for this token and this room. The manual clock controls when the
        // attempts to reconnect fall due.
        screen = new MultiplayerGameScreen(
            {.config = GameModeConfig::online(std::string("hostess"), 1, url),
             .connection = std::move(connection)},
            {.rejoin = JoinRequestFields{"hostess", "1.0.0", std::string("token-1"), std::string("room-1")},
             .timers = &clock});
        navigator->push(screen, "/multiplayer-game");
        navigator->finishTransition();
        // The first message shows that the screen is using its connection. The tests close it only
        // after this, so what they see is the loss of a working link and not a failed start.
        ASSERT_TRUE(peer.waitForReceived(1, 60000)) << "the player_ready";
    }
    void TearDown() override {
        // The screen uses the clock and the peer, which are members of this fixture and are
        // destroyed after TearDown. The navigator is therefore dropped here, while both still
        // exist.
        navigator.reset();
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // All three texts must occur in one and the same message, so a join request without its room
    // or token does not count. Searching the raw text keeps the check independent of the order of
    // the JSON fields.
    bool receivedJoin() const {
        for (const std::string& text : peer.received()) {
            if (text.find("\"join_request\"") != std::string::npos && text.find("room-1") != std::string::npos &&
                text.find("token-1") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    test::TempDatabase database;
    test::ScriptedPeer peer;
    test::ManualClock clock;
    std::unique_ptr<Navigator> navigator;
    // Left to the navigator and only borrowed here; it must not be used after the route has gone
    // back to the menu.
    MultiplayerGameScreen* screen = nullptr;
};

TEST_F(LostConnectionTest, ARefusedRejoinEndsOnTheLostView) {
    LogCapture log;
    // Forgets what came in before the loss, so that a join request found later must have been sent
    // after it.
    peer.clearReceived();
    peer.closeAll();
    ASSERT_TRUE(spinUntil([this] { return screen->isReconnecting(); }));
    ASSERT_NE(screen->dialog(), nullptr);
    EXPECT_EQ(dialogText(screen->dialog()), "Reconnecting to the game server...");
    // Makes the first attempt fall due; with a manual clock it would otherwise never begin. The
    // peer then counts two connections, the one from the set-up and the new one.
    clock.advance(500);
    ASSERT_TRUE(peer.waitForConnections(2));
    ASSERT_TRUE(spinUntil([this] { return receivedJoin(); }));
    peer.sendText(R"({"type":"join_rejected","reason":"Game already in progress"})");
    ASSERT_TRUE(spinUntil([this] { return !screen->isReconnecting(); }));
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(log.contains("[Online] Rejoin refused: Game already in progress"));
    EXPECT_TRUE(screen->isConnectionLost());
    ASSERT_NE(screen->dialog(), nullptr);
    EXPECT_EQ(dialogText(screen->dialog()), "Connection to the game server lost");
    EXPECT_EQ(navigator->dialogCount(), 1);
    // The peer never starts a match, so there may be no controller to ask. If there is one, losing
    // the connection must not have given it a result.
    EXPECT_TRUE(screen->controller() == nullptr || !screen->controller()->winnerText) << "never a victory";
    // Nothing reconnects any more.
    clock.advance(20000);
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    // Still the first connection and the one refused attempt, although 20 s have passed on the
    // manual clock: a refusal is final and is not retried as a failed connection would be.
    EXPECT_EQ(peer.connectionCount(), 2);
    qobject_cast<ConfirmDialog*>(screen->dialog())->button("Return to Menu")->click();
    ASSERT_TRUE(spinUntil([this] { return navigator->currentRouteName() == "/main-menu"; }));
}

TEST_F(LostConnectionTest, AServerThatIsGoneIsTriedFiveTimesThenGivenUp) {
    LogCapture log;
    // Refusing is switched on before the connections are closed, so not even the first attempt can
    // get through.
    peer.setRefusing(true);
    peer.closeAll();
    ASSERT_TRUE(spinUntil([this] { return screen->isReconnecting(); }));
    for (int attempt = 0; attempt < GameConnection::kMaxReconnectAttempts; ++attempt) {
        // The shift doubles the delay each round: attempt 0 waits the base delay, attempt 1 twice
        // that, attempt 2 four times. The clock moves by exactly this much, so a longer delay in
        // the screen would leave the expected log line out.
        clock.advance(GameConnection::kBaseReconnectDelayMs << attempt);
        const std::string line = "[Online] Reconnecting to the game server (attempt " + std::to_string(attempt + 1) +
                                 "/" + std::to_string(GameConnection::kMaxReconnectAttempts) + ")";
        ASSERT_TRUE(spinUntil([&log, &line] { return log.contains(line); })) << line;
        // The refusal arrives in real time, and the next delay can start only after it. Advancing
        // the clock at once could pass over a timer that has not been set yet.
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(spinUntil([this] { return !screen->isReconnecting(); }));
    EXPECT_TRUE(log.contains("[Online] Reconnection to the game server given up"));
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_NE(screen->dialog(), nullptr);
    EXPECT_EQ(dialogText(screen->dialog()), "Connection to the game server lost");
    clock.advance(60000);
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    int attempts = 0;
    // Counts the attempts over the whole log, including the 60 s after giving up. The total must
    // equal the maximum, so both a late extra attempt and one logged twice would fail.
    for (const std::string& line : log.lines()) {
        attempts += line.find("[Online] Reconnecting to the game server (attempt") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(attempts, GameConnection::kMaxReconnectAttempts);
}

} // namespace
} // namespace zd::multiplayer_screen_test
