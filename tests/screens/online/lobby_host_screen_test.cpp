/*
 * Tests the host's waiting room by driving the screen from outside, through its accessors, its
 * named child widgets, the log and the requests it sends. One fixture runs it against a real
 * service and game server, up to the point where the match screen takes over the room. The other
 * works on a Scene, which bundles scripted HTTP replies, a scripted game server and a manual
 * clock. Replies must be queued before the action that triggers their request, and polls, timeouts
 * and the hand-off delay come due only when a test moves the clock. The event loop still has to be
 * spun for network replies to arrive, so clock moves are usually followed by spinUntil or settle.
 */
#include "screens/online/lobby_host_screen.h"

#include "animation/animation_config.h"
#include "config/app_mode_config.h"
#include "config/ui_settings.h"
#include "data/database_helper.h"
#include "data/database_test_support.h"
#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/secure_store.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "screens/online/multiplayer_game_screen.h"
#include "screens/online/pulsing_icon.h"
#include "services/auth_service.h"
#include "support/dev_online_fixture.h"
#include "support/manual_clock.h"
#include "support/online_player.h"
#include "support/scripted_http_responder.h"
#include "support/scripted_peer.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::lobby_host_test {
namespace {

using test::runTask;
using test::spinUntil;

// The condition never holds, so spinUntil uses up its whole time limit. That gives pending replies
// time to arrive, and also gives an unwanted request time to show up before a test checks that
// there was none.
void settle(int ms = 50) {
    spinUntil([] { return false; }, std::chrono::milliseconds(ms));
}

// Hidden widgets of the same name are skipped, so a null result means that no such child is
// showing, not that none exists. isVisibleTo asks whether the child would show if root did, which
// keeps the answer independent of root's own visibility.
template <typename T> T* shownChild(QWidget* root, const char* name) {
    for (T* child : root->findChildren<T*>(QString::fromUtf8(name))) {
        if (child->isVisibleTo(root)) {
            return child;
        }
    }
    return nullptr;
}

QString shownText(QWidget* root, const char* name) {
    QLabel* label = shownChild<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<none>");
}

// Writes the picture beside the test binary, for looking at by eye. Callers that check pixels pass
// out and so examine the very image that was saved.
void savePng(QWidget* window, const QString& name, QImage* out = nullptr) {
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/lobby_host_screen";
    QDir().mkpath(folder);
    const QImage image = test::grabWindow(window);
    image.save(QDir(folder).filePath(name + ".png"));
    if (out) {
        *out = image;
    }
}

// These settings are shared by the whole process, so they are set back before a test builds any
// widget, or values from an earlier test would carry over.
void freshMatchSettings() {
    setTimeScale(0);
    AnimationConfig::resetForTests();
    UISettings::resetInstance();
}

// The caller owns the result; both users put it straight into a unique_ptr. The "/online-mode"
// stub is pushed first so that a screen opened on top has a page to go back to, and the fixed size
// is the one the picture names mention.
Navigator* makeNavigator() {
    auto* navigator = new Navigator();
    navigator->resize(1280, 800);
    navigator->setRoutes(
        {{"/online-mode", [] { return new QLabel("online"); }}, {"/main-menu", [] { return new QLabel("menu"); }}});
    navigator->pushNamed("/online-mode");
    navigator->show();
    return navigator;
}

// --- Against the real development service and its game server ---

class LobbyHostOnlineTest : public test::DevOnlineFixture {
protected:
    // The base fixture comes first, then the shared singletons are reset, and the navigator is
    // made last so that no page is built on state left by an earlier test.
    void SetUp() override {
        DevOnlineFixture::SetUp();
        DatabaseHelper::resetForTesting();
        DatabaseHelper::initializeDatabaseFactory();
        AvatarService::resetInstance();
        freshMatchSettings();
        navigator.reset(makeNavigator());
    }
    // Works backwards from SetUp: connection and pages go first, while the service is still up.
    // Objects released with deleteLater are destroyed only when their deferred-delete events are
    // delivered, so these are flushed by hand before the database and avatar singletons are reset
    // beneath them.
    void TearDown() override {
        guestConnection.reset();
        navigator.reset();
        settle(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseHelper::resetForTesting();
        AvatarService::resetInstance();
        DevOnlineFixture::TearDown();
    }

    std::unique_ptr<Navigator> navigator;
    // A member and not a local, so the rival stays in the room until TearDown, through the whole
    // hand-off.
    std::unique_ptr<GameConnection> guestConnection;
};

// Follows one lobby through its whole life: created, waiting, joined by a second account, handed
// over. The clock is moved in three steps that add up to one poll period and then the hand-off
// delay.
TEST_F(LobbyHostOnlineTest, AJoinedLobbyHandsTheRoomToTheMatchScreen) {
    test::ManualClock clock;
    const AuthResult registered = runTask(auth().registerAccount("hostess", "hostess@test", "password1"));
    ASSERT_TRUE(registered.success);
    const HttpResponse deck = runTask(auth().authenticatedPost("/api/decks", test::onlineTestDeck(cards())));
    ASSERT_EQ(deck.statusCode, 201);
    const std::string serverDeck = nlohmann::ordered_json::parse(deck.body).value("deckId", "");
    // Has to exist before the screen does, because the first expected line is written as the lobby
    // is being created.
    LogCapture log;
    // The markup in the lobby name is deliberate: the log and the label are both expected to hold
    // it unchanged, neither stripped nor escaped.
    auto* screen = new LobbyHostScreen({.serverDeckId = serverDeck,
                                        .deckId = std::nullopt,
                                        .castleCardId = std::nullopt,
                                        .lobbyName = "Hostess's <b>Game</b>"},
                                       nullptr, clock);
    navigator->push(screen, "/lobby-host");
    // Ends the page change at once, so the test need not wait for a transition.
    navigator->finishTransition();
    ASSERT_TRUE(spinUntil([screen] { return screen->isConnected(); })) << screen->statusText();
    EXPECT_EQ(screen->statusText(), "Waiting for opponent...");
    ASSERT_TRUE(screen->lobby().has_value());
    EXPECT_TRUE(log.contains("[LobbyHost] Creating lobby \"Hostess's <b>Game</b>\" with deck " + serverDeck));
    EXPECT_TRUE(log.contains("[LobbyHost] Sending JoinRequest for room " + screen->lobby()->roomId));
    EXPECT_TRUE(log.contains("[LobbyHost] Joined room " + screen->lobby()->roomId + " as Player 1"));

    // The waiting room: broadcast icon, the name as typed, "Connected to server", Cancel only.
    clock.advance(2000); // the pulse at its fullest
    // The 2000 ms just added stay below the 3 s poll period, so no status request is due while the
    // waiting room is examined.
    settle();
    ASSERT_NE(screen->icon(), nullptr);
    EXPECT_EQ(screen->icon()->glyph(), MaterialIcons::cellTower);
    EXPECT_NEAR(screen->icon()->value(), 1.0, 0.05);
    EXPECT_EQ(shownText(screen, "lobbyName"), "Hostess's <b>Game</b>");
    EXPECT_EQ(shownText(screen, "connectedText"), "Connected to server");
    EXPECT_NE(shownChild<QPushButton>(screen, "cancelButton"), nullptr);
    EXPECT_EQ(shownChild<QPushButton>(screen, "retryButton"), nullptr);
    QImage image;
    savePng(navigator.get(), "waiting_1280x800", &image);
    QLabel* check = shownChild<QLabel>(screen, "connectedCheck");
    ASSERT_NE(check, nullptr);
    const QPoint checkCentre = check->mapTo(navigator.get(), check->rect().center());
    bool green = false;
    // The exact centre may fall in a gap of the glyph, so nine pixels across it are tried and one
    // hit is enough. Asking for low red as well as high green rules out white, where both are
    // high, and a dark background, where both are low.
    for (int dx = -4; dx <= 4 && !green; ++dx) {
        const QColor pixel = image.pixelColor(checkCentre + QPoint(dx, 0));
        green = pixel.green() > 150 && pixel.red() < 150;
    }
    EXPECT_TRUE(green) << "the check mark is drawn in green";
    const QPoint iconCentre = screen->icon()->mapTo(navigator.get(), screen->icon()->rect().center());
    // Adds the lightness of two points, the centre and 20 pixels above it, so the glyph passes if
    // either point is bright enough by itself.
    EXPECT_GT(image.pixelColor(iconCentre + QPoint(0, -20)).lightness() + image.pixelColor(iconCentre).lightness(), 120)
        << "the broadcast glyph is drawn bright at the pulse's peak";

    // A second account joins through the service and enters the room.
    test::OnlinePlayer guest = test::onlinePlayer(baseUrl(), cards(), "rival");
    // Joining over HTTP only reserves the seat. The reply carries the gameToken and roomId that
    // the rival must then present to the game server in its JoinRequest.
    const HttpResponse joined = runTask(guest.auth->authenticatedPost(
        "/api/lobbies/" + screen->lobby()->lobbyId + "/join", nlohmann::ordered_json{{"deckId", guest.deckId}}));
    ASSERT_EQ(joined.statusCode, 200) << joined.body;
    const auto seat = nlohmann::ordered_json::parse(joined.body);
    guestConnection = std::make_unique<GameConnection>();
    ASSERT_TRUE(runTask(guestConnection->connect(service->gameServerUrl())));
    bool guestIn = false;
    // The callback writes to a local of this test while the connection lives on until TearDown, so
    // it is removed again once the rival is in. Otherwise a later message would write to a
    // variable that no longer exists.
    guestConnection->onMessage = [&guestIn](const GameMessage& message) {
        guestIn = message.as<JoinAccepted>() != nullptr;
    };
    guestConnection->send(JoinRequest("rival", "1.0.0", seat.value("gameToken", ""), seat.value("roomId", "")));
    ASSERT_TRUE(spinUntil([&guestIn] { return guestIn; }));
    guestConnection->onMessage = nullptr;

    // Completes the first poll period: 2000 ms have already passed since the host was connected,
    // so with a period of 3000 ms this adds the last 1000. That poll is the one that finds the
    // rival.
    clock.advance(LobbyHostScreen::kPollPeriodMs - 2000);
    ASSERT_TRUE(spinUntil([screen] { return screen->isHandedOff(); }));
    EXPECT_EQ(screen->statusText(), "Opponent found: rival!");
    settle();
    // From this moment the lobby can't be cancelled, although the page itself is still on display.
    EXPECT_EQ(shownChild<QPushButton>(screen, "cancelButton"), nullptr);
    EXPECT_EQ(navigator->currentRouteName(), "/lobby-host") << "the hand-off waits 500 ms";
    // The delay runs on the manual clock, so the route could not change before this step however
    // long the event loop was spun.
    clock.advance(LobbyHostScreen::kHandOffDelayMs);
    ASSERT_TRUE(spinUntil([this] { return navigator->currentRouteName() == "/multiplayer-game"; }));
    // qobject_cast gives null for a page of another type, so this also proves that a real match
    // screen, not just a route of that name, is on top.
    auto* match = qobject_cast<MultiplayerGameScreen*>(navigator->currentPage());
    ASSERT_NE(match, nullptr);
    const GameModeConfig& config = match->session().config();
    EXPECT_EQ(config.networkMode, NetworkMode::online);
    EXPECT_EQ(config.username, std::optional<std::string>("hostess"));
    EXPECT_EQ(config.remotePlayerName, std::optional<std::string>("rival"));
    EXPECT_EQ(config.gameServerUrl, std::optional<std::string>(service->gameServerUrl()));
    // Gives a wrongly sent cancel request time to reach the service before the lobby's status is
    // read.
    settle(200);
    // The host screen is gone, but neither its connection nor its lobby was closed by it.
    const HttpResponse status = runTask(guest.auth->authenticatedGet("/api/lobbies/" + seat.value("lobbyId", "")));
    // The status is read through the rival's account. If the host screen had cancelled its lobby
    // on the way out, "in_game" would not be reported here.
    EXPECT_EQ(nlohmann::ordered_json::parse(status.body).value("status", ""), "in_game") << status.body;
}

// --- Against a scripted service and a scripted game server ---

class LobbyHostScriptedTest : public ::testing::Test {
protected:
    // The app mode is global, so the current one is remembered here and put back in TearDown for
    // whichever test runs next.
    void SetUp() override {
        m_mode = AppModeConfig::current();
        AppModeConfig::initialize("debug");
    }
    // The Scene is a local of the test body and is gone by now, along with its responder. The
    // singletons are therefore reset so that none keeps pointing at that responder's address or
    // holding the scripted login.
    void TearDown() override {
        AuthService::resetForTesting({});
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        AppModeConfig::restore(m_mode);
    }
    AppMode m_mode = AppMode::debug;
};

// One screen over a scripted service and a scripted game server, logged in as username.
struct Scene {
    // The store is replaced and the service pointed at the responder before the login, whose reply
    // is queued first. The username is pasted into the JSON as it is, so it must not contain
    // quotes or backslashes. EXPECT is used because googletest's ASSERT macros return from the
    // function, which a constructor doesn't allow.
    explicit Scene(const std::string& username) {
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        AuthService::resetForTesting(responder.baseUrl());
        navigator.reset(makeNavigator());
        responder.push(
            200, QByteArray::fromStdString(R"({"token":"t","user":{"userId":"7","username":")" + username + R"("}})"));
        EXPECT_TRUE(runTask(AuthService::instance().login("x", "password1")).success);
    }
    // The pages are destroyed while the responder, the peer and the clock still exist, and the
    // loop is spun briefly, so anything a screen sends or releases on closing still has its
    // counterpart.
    ~Scene() {
        navigator.reset();
        settle(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Queues the reply to a lobby creation. Only the lobby id and the server address vary;
    // "room-1" and "tok-1" are fixed, and the join message is later checked for exactly these.
    void pushCreated(const std::string& lobbyId, const std::string& url) {
        responder.push(200, QByteArray::fromStdString(R"({"lobbyId":")" + lobbyId +
                                                      R"(","roomId":"room-1","gameToken":"tok-1","gameServerUrl":")" +
                                                      url + R"(","playerNumber":1})"));
    }
    // The screen, opened over the online mode page.
    LobbyHostScreen* open() {
        // Returns without waiting for anything. The reply to the lobby creation must already be
        // queued, and the navigator owns the screen from the push onwards.
        auto* screen = new LobbyHostScreen(
            {.serverDeckId = "deck-9", .deckId = std::nullopt, .castleCardId = std::nullopt, .lobbyName = "Lobby"},
            nullptr, clock);
        navigator->push(screen, "/lobby-host");
        navigator->finishTransition();
        return screen;
    }
    // Opens the screen and lets the peer accept the host into the room.
    LobbyHostScreen* openJoined() {
        // The order matters: the creation reply is queued before the screen asks for it, and the
        // acceptance is sent only after the host's join message has reached the peer.
        pushCreated("l1", peerUrl);
        LobbyHostScreen* screen = open();
        EXPECT_TRUE(peer.waitForReceived(1));
        peer.sendText(R"({"type":"join_accepted","player_number":1,"room_id":"room-1"})");
        EXPECT_TRUE(spinUntil([screen] { return screen->isConnected(); }));
        return screen;
    }
    // Counts from the start of the scene and compares the path exactly, so a request for another
    // lobby or one of its sub-paths is not included.
    int requestsTo(const std::string& method, const std::string& path) const {
        int count = 0;
        for (const auto& request : responder.requests()) {
            count += request.method == method && request.path == path ? 1 : 0;
        }
        return count;
    }

    test::TempDataFolder dataFolder;
    test::ScriptedHttpResponder responder;
    test::ScriptedPeer peer;
    // Set as the peer is made, so that it hears this screen only from the start.
    const std::string peerUrl = peer.ownUrl();
    // Declared before the navigator, and so destroyed after it: the screens are given a reference
    // to this clock.
    test::ManualClock clock;
    std::unique_ptr<Navigator> navigator;
};

// Each row is one reply to the first status poll, and the test checks what it does to the texts,
// the buttons and further polling. An unknown status or a single failed request must leave the
// room waiting, "closed" must stop it with an error, and "in_game" must start the hand-off.
TEST_F(LobbyHostScriptedTest, TheLobbyStatusDecidesWhatTheWaitingRoomShows) {
    struct Row {
        std::string name;
        int status;
        std::string body;
        std::string statusText;
        std::optional<std::string> error;
        bool cancelShown;
        bool retryShown;
        // Whether a second request is expected one period after the first reply.
        bool pollsOn;
        std::string logged;
    };
    const std::vector<Row> rows{
        {"still waiting", 200, R"({"lobbyId":"l1","status":"waiting"})", "Waiting for opponent...", std::nullopt, true,
         false, true, ""},
        {"a status of no meaning here", 200, R"({"lobbyId":"l1","status":"starting_soon"})", "Waiting for opponent...",
         std::nullopt, true, false, true, ""},
        {"one failed request", 500, R"({"error":"busy"})", "Waiting for opponent...", std::nullopt, true, false, true,
         "[LobbyHost] Poll error: Failed to get lobby status (500)"},
        {"closed on the server", 200, R"({"lobbyId":"l1","status":"closed"})", "Lobby was closed",
         std::string("Lobby was closed"), true, true, false, ""},
        {"joined, no name", 200, R"({"lobbyId":"l1","status":"in_game"})", "Opponent found: Unknown!", std::nullopt,
         false, false, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new scene for each row makes the request counts and the clock start from zero.
        Scene scene("hostess");
        LogCapture log;
        LobbyHostScreen* screen = scene.openJoined();
        // Nothing asked before the room was entered, and nothing for the first 3 s after.
        scene.clock.advance(LobbyHostScreen::kPollPeriodMs - 100);
        settle();
        EXPECT_EQ(scene.requestsTo("GET", "/api/lobbies/l1"), 0);
        // Queued only now, after the check that nothing has been asked yet, so the reply is there
        // for the poll that the next 100 ms set off.
        scene.responder.push(row.status, QByteArray::fromStdString(row.body));
        scene.clock.advance(100);
        ASSERT_TRUE(spinUntil([&scene] { return scene.requestsTo("GET", "/api/lobbies/l1") == 1; }));
        // The request is counted when it reaches the responder, which is before the screen has
        // read the reply, so the screen gets a little longer.
        settle(100);
        EXPECT_EQ(screen->statusText(), row.statusText);
        EXPECT_EQ(screen->errorText(), row.error);
        EXPECT_EQ(shownText(screen, "statusText").toStdString(), row.statusText);
        EXPECT_EQ(shownChild<QPushButton>(screen, "cancelButton") != nullptr, row.cancelShown);
        EXPECT_EQ(shownChild<QPushButton>(screen, "retryButton") != nullptr, row.retryShown);
        // An empty text means that the row makes no claim about the log, not that the log must be
        // empty.
        if (!row.logged.empty()) {
            EXPECT_TRUE(log.contains(row.logged));
        }
        if (screen->isHandedOff()) {
            // Leaving after the hand-off began cancels no lobby: it is the server's now.
            scene.navigator->pop();
            scene.navigator->finishTransition();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            settle(150);
            EXPECT_EQ(scene.requestsTo("DELETE", "/api/lobbies/l1"), 0);
            continue;
        }
        // The next tick asks again only while the lobby still waits.
        scene.responder.push(200, R"({"lobbyId":"l1","status":"waiting"})");
        scene.clock.advance(LobbyHostScreen::kPollPeriodMs);
        settle(150);
        // With polling on, the count goes from 1 to 2. After "closed" it stays at 1 and the reply
        // queued above is left over.
        EXPECT_EQ(scene.requestsTo("GET", "/api/lobbies/l1"), row.pollsOn ? 2 : 1);
    }
}

TEST_F(LobbyHostScriptedTest, CancelClosesTheRoomAndTheLobbyAndLeaves) {
    Scene scene("hostess");
    LobbyHostScreen* screen = scene.openJoined();
    // Makes sure there is a connection to lose, or the later wait for zero open connections would
    // prove nothing.
    ASSERT_EQ(scene.peer.openConnections(), 1);
    scene.responder.push(200, R"({"lobbyId":"l1"})");
    QPushButton* cancel = shownChild<QPushButton>(screen, "cancelButton");
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(spinUntil([&scene] { return scene.requestsTo("DELETE", "/api/lobbies/l1") == 1; }));
    ASSERT_TRUE(spinUntil([&scene] { return scene.peer.openConnections() == 0; }));
    scene.navigator->finishTransition();
    EXPECT_EQ(scene.navigator->currentRouteName(), "/online-mode");
    // Ten seconds cover three poll periods, so a timer that outlived the page would have asked
    // several times. No poll was due before Cancel either, hence the expected count of 0.
    scene.clock.advance(10000);
    settle(100);
    EXPECT_EQ(scene.requestsTo("GET", "/api/lobbies/l1"), 0) << "no polling after leaving";
}

// Same clean-up as with Cancel, but reached by popping the page. The deferred deletes are flushed
// so that the screen is really destroyed before the requests are counted.
TEST_F(LobbyHostScriptedTest, LeavingWhileWaitingClosesTheRoomAndTheLobby) {
    Scene scene("hostess");
    scene.openJoined();
    scene.responder.push(200, R"({"lobbyId":"l1"})");
    scene.navigator->pop();
    scene.navigator->finishTransition();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(spinUntil([&scene] { return scene.requestsTo("DELETE", "/api/lobbies/l1") == 1; }));
    ASSERT_TRUE(spinUntil([&scene] { return scene.peer.openConnections() == 0; }));
}

// With an empty username the join message must carry the name "Host". The token and room id must
// be those of the creation reply.
TEST_F(LobbyHostScriptedTest, AnAccountWithoutAUserNameJoinsAsHost) {
    Scene scene("");
    scene.openJoined();
    ASSERT_FALSE(scene.peer.received().empty());
    const std::string& join = scene.peer.received()[0];
    EXPECT_NE(join.find("\"player_name\":\"Host\""), std::string::npos) << join;
    EXPECT_NE(join.find("\"version\":\"1.0.0\""), std::string::npos);
    EXPECT_NE(join.find("\"token\":\"tok-1\""), std::string::npos);
    EXPECT_NE(join.find("\"room_id\":\"room-1\""), std::string::npos);
}

// Breaks the opening at four successive points: lobby creation, connection, silence after the
// join, and an explicit refusal. All must end on the same error page, stop dialling and recover
// through Retry, but only the rows that got a lobby have one to cancel.
TEST_F(LobbyHostScriptedTest, FailuresShowTheirTextAndRetryStartsOverWithoutTheOldLobby) {
    enum class Fault { createRefused, refusingPort, silentRoom, rejected };
    struct Row {
        std::string name;
        Fault fault;
        std::string status;
        std::string logged;
    };
    const std::vector<Row> rows{
        {"creation refused", Fault::createRefused, "Error: Deck not found", "[LobbyHost] Error: Deck not found"},
        {"game server refuses connections", Fault::refusingPort, "Error: Exception: Failed to connect to game server",
         "[LobbyHost] Error: Exception: Failed to connect to game server"},
        {"the room never answers", Fault::silentRoom, "Error: Exception: Game server rejected the connection",
         "[LobbyHost] Error: Exception: Game server rejected the connection"},
        {"the room is refused", Fault::rejected, "Error: Exception: Game server rejected the connection",
         "[LobbyHost] Join rejected: Room is full"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scene scene("hostess");
        LogCapture log;
        test::ScriptedPeer& server = scene.peer;
        // Here no lobby ever exists, which is why no DELETE is expected after Retry further down.
        if (row.fault == Fault::createRefused) {
            scene.responder.push(404, R"({"error":"Deck not found"})");
        } else {
            scene.pushCreated("l1", scene.peerUrl);
        }
        // Must be set before the screen opens, since the screen dials as soon as the creation
        // reply arrives.
        server.setRefusing(row.fault == Fault::refusingPort);
        LobbyHostScreen* screen = scene.open();
        if (row.fault == Fault::silentRoom || row.fault == Fault::rejected) {
            ASSERT_TRUE(server.waitForReceived(1));
            if (row.fault == Fault::rejected) {
                server.sendText(R"({"type":"join_rejected","reason":"Room is full"})");
            } else {
                // Lets the wait for the room's answer run out. The page shows the same text as for
                // a refusal; only the refusal's reason in the log differs.
                scene.clock.advance(10000);
            }
        }
        ASSERT_TRUE(spinUntil([screen] { return screen->errorText().has_value(); })) << screen->statusText();
        settle();
        EXPECT_EQ(screen->statusText(), row.status);
        EXPECT_EQ(shownText(screen, "statusText").toStdString(), row.status);
        EXPECT_TRUE(log.contains(row.logged));
        EXPECT_FALSE(screen->isConnected());
        EXPECT_EQ(screen->icon()->glyph(), MaterialIcons::error);
        EXPECT_NE(shownChild<QPushButton>(screen, "cancelButton"), nullptr);
        ASSERT_NE(shownChild<QPushButton>(screen, "retryButton"), nullptr);
        if (row.fault == Fault::refusingPort) {
            scene.clock.advance(1000); // the pulse between its ends
            settle();
            QImage image;
            savePng(scene.navigator.get(), "failed_1280x800", &image);
            QPushButton* retry = shownChild<QPushButton>(screen, "retryButton");
            // Samples 8 pixels in from the left edge at half height, which is meant to hit the
            // button's fill and not its caption.
            const QColor fill = image.pixelColor(retry->mapTo(scene.navigator.get(), QPoint(8, retry->height() / 2)));
            EXPECT_EQ(fill, QColor::fromRgba(MaterialColors::deepPurple.shade(500))) << "the filled Retry button";
        }
        // Nothing keeps trying the game server for a page that has given up.
        const int seen = server.connectionCount();
        // The server accepts again before the clock moves, so a reconnect attempt still pending
        // would succeed and raise the count above seen.
        server.setRefusing(false);
        scene.clock.advance(40000);
        settle(150);
        EXPECT_EQ(server.connectionCount(), seen);

        // Retry: the lobby of the failed attempt is cancelled (its reply is not read), then a new
        // one is created.
        scene.pushCreated("l2", scene.peerUrl);
        // Two identical replies suit every row. Where an old lobby exists, its DELETE uses up one
        // and the new creation the other; where creation was refused, the creation takes the first
        // and the second stays unused.
        scene.pushCreated("l2", scene.peerUrl);
        shownChild<QPushButton>(screen, "retryButton")->click();
        // The first attempt's creation and the one from Retry make two.
        ASSERT_TRUE(spinUntil([&scene] { return scene.requestsTo("POST", "/api/lobbies") == 2; }));
        if (row.fault == Fault::createRefused) {
            // Leaves time for an unwanted DELETE to arrive, as an immediate count of 0 would mean
            // little.
            settle(100);
            EXPECT_EQ(scene.requestsTo("DELETE", "/api/lobbies/l1"), 0);
        } else {
            ASSERT_TRUE(spinUntil([&scene] { return scene.requestsTo("DELETE", "/api/lobbies/l1") == 1; }));
        }
        // The old error is cleared as soon as the new attempt runs. The peer sends no acceptance
        // this time, so the screen stays unconnected.
        EXPECT_FALSE(screen->errorText().has_value());
        EXPECT_FALSE(screen->isConnected());
    }
}

} // namespace
} // namespace zd::lobby_host_test
