/*
 * Tests the matchmaking screen from joining the queue to the hand-over of the paired room,
 * including refusals and ways of leaving. One fixture pairs two accounts on a real service; the
 * other uses MmScene, where HTTP replies, the game server and the clock are all scripted. A search
 * opens with a request to leave the queue, followed by one to join it, so replies are queued in
 * that order and expected counts of leave requests start at 1. After that, status polls and the
 * seconds display advance only with the manual clock, while replies still need the event loop to
 * be spun.
 */
#include "screens/online/matchmaking_screen.h"

#include "animation/animation_config.h"
#include "config/app_mode_config.h"
#include "config/ui_settings.h"
#include "data/database_helper.h"
#include "game/network/game_connection.h"
#include "navigation/navigator.h"
#include "platform/async.h"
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

namespace zd::matchmaking_screen_test {
namespace {

using test::runTask;
using test::spinUntil;

// Spins for the full time, because the condition is always false. Used to let a reply be read or a
// repaint happen, and before checks that something did not occur.
void mmSettle(int ms = 50) {
    spinUntil([] { return false; }, std::chrono::milliseconds(ms));
}

// Returns the first child of that name that is not hidden. The button checks rely on this: buttons
// that exist but are hidden count as not offered.
template <typename T> T* mmShown(QWidget* root, const char* name) {
    for (T* child : root->findChildren<T*>(QString::fromUtf8(name))) {
        if (child->isVisibleTo(root)) {
            return child;
        }
    }
    return nullptr;
}

QString mmText(QWidget* root, const char* name) {
    QLabel* label = mmShown<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<none>");
}

// Saves the picture next to the test binary and returns the same image, so pixel checks and the
// saved file always agree.
QImage mmSavePng(QWidget* window, const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/matchmaking_screen";
    QDir().mkpath(folder);
    const QImage image = test::grabWindow(window);
    image.save(QDir(folder).filePath(name + ".png"));
    return image;
}

// The result belongs to the caller. "/online-mode" lies at the bottom of the stack and is where
// Cancel is expected to lead back to.
Navigator* mmNavigator() {
    auto* navigator = new Navigator();
    navigator->resize(1280, 800);
    navigator->setRoutes(
        {{"/online-mode", [] { return new QLabel("online"); }}, {"/main-menu", [] { return new QLabel("menu"); }}});
    navigator->pushNamed("/online-mode");
    navigator->show();
    return navigator;
}

// --- Against the real development service: paired with a second queued account ---

class MatchmakingOnlineTest : public test::DevOnlineFixture {
protected:
    // Shared state is cleared before the navigator is built, so no page sees the database, avatars
    // or settings of a previous test.
    void SetUp() override {
        DevOnlineFixture::SetUp();
        DatabaseHelper::resetForTesting();
        DatabaseHelper::initializeDatabaseFactory();
        AvatarService::resetInstance();
        setTimeScale(0);
        AnimationConfig::resetForTests();
        UISettings::resetInstance();
        navigator.reset(mmNavigator());
    }
    // The pages go first and their deferred deletes are delivered by hand, so that no widget is
    // left when the database and avatar singletons are reset. The base fixture is taken down last.
    void TearDown() override {
        navigator.reset();
        mmSettle(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseHelper::resetForTesting();
        AvatarService::resetInstance();
        DevOnlineFixture::TearDown();
    }
    std::unique_ptr<Navigator> navigator;
};

// Two real accounts are queued and paired, and the screen must then reach the match screen by
// itself. The match's configuration is checked to see that names, mode and server address survived
// the hand-over.
TEST_F(MatchmakingOnlineTest, APairedSearchEntersTheRoomAndHandsItToTheMatchScreen) {
    test::ManualClock clock;
    ASSERT_TRUE(runTask(auth().registerAccount("seeker", "seeker@test", "password1")).success);
    const HttpResponse deck = runTask(auth().authenticatedPost("/api/decks", test::onlineTestDeck(cards())));
    ASSERT_EQ(deck.statusCode, 201);
    auto* screen = new MatchmakingScreen({.serverDeckId = nlohmann::ordered_json::parse(deck.body).value("deckId", ""),
                                          .deckId = std::nullopt,
                                          .castleCardId = std::nullopt},
                                         nullptr, clock);
    navigator->push(screen, "/matchmaking");
    navigator->finishTransition();
    // Reached once the join has been answered. The clock hasn't moved yet, so the elapsed time is
    // still exactly 0.
    ASSERT_TRUE(spinUntil([screen] { return screen->status() == MatchmakingStatus::searching; }));
    EXPECT_EQ(screen->statusText(), "Searching for opponent...");
    EXPECT_EQ(screen->elapsedSeconds(), 0);
    // Three seconds on: the ticker counts, and the first status reply brought the range.
    clock.advance(3000);
    // The range is absent until a status reply brings it, so it is waited for here before being
    // dereferenced below.
    ASSERT_TRUE(spinUntil([screen] { return screen->matchmaking().currentEloRange().has_value(); }));
    mmSettle();
    EXPECT_EQ(screen->elapsedSeconds(), 3);
    EXPECT_EQ(mmText(screen, "elapsedText"), "3s");
    // The real service chooses the range, so the label is compared with the value the screen holds
    // and not with a fixed number.
    EXPECT_EQ(mmText(screen, "eloRangeText"),
              QStringLiteral("ELO Range: ±") + QString::number(*screen->matchmaking().currentEloRange()));
    EXPECT_EQ(screen->icon()->glyph(), MaterialIcons::search);
    EXPECT_NE(mmShown<QPushButton>(screen, "cancelButton"), nullptr);
    const QImage image = mmSavePng(navigator.get(), "searching_1280x800");
    QLabel* seconds = mmShown<QLabel>(screen, "elapsedText");
    bool light = false;
    const QRect box(seconds->mapTo(navigator.get(), QPoint(0, 0)), seconds->size());
    // Where the digits fall inside the label isn't known in advance, so the middle row of pixels
    // is searched until one light pixel turns up.
    for (int x = box.left(); x < box.right() && !light; ++x) {
        light = image.pixelColor(x, box.center().y()).lightness() > 150;
    }
    EXPECT_TRUE(light) << "the seconds are drawn";

    test::OnlinePlayer rival = test::onlinePlayer(baseUrl(), cards(), "rival");
    const HttpResponse queued = runTask(
        rival.auth->authenticatedPost("/api/matchmaking/queue", nlohmann::ordered_json{{"deckId", rival.deckId}}));
    ASSERT_EQ(queued.statusCode, 200) << queued.body;
    // Pairing is started by hand once both accounts are queued, so the match exists for certain
    // before the next poll asks for it.
    service->runPairing();
    clock.advance(MatchmakingService::kPollPeriodMs);
    // Polling, connecting and entering the room all happen over real sockets within this wait,
    // hence the long limit. Unlike the lobby host's hand-off, no further clock step is needed.
    ASSERT_TRUE(
        spinUntil([this] { return navigator->currentRouteName() == "/multiplayer-game"; }, std::chrono::seconds(20)));
    auto* match = qobject_cast<MultiplayerGameScreen*>(navigator->currentPage());
    ASSERT_NE(match, nullptr);
    const GameModeConfig& config = match->session().config();
    EXPECT_EQ(config.networkMode, NetworkMode::online);
    EXPECT_EQ(config.username, std::optional<std::string>("seeker"));
    EXPECT_EQ(config.remotePlayerName, std::optional<std::string>("rival"));
    EXPECT_EQ(config.gameServerUrl, std::optional<std::string>(service->gameServerUrl()));
}

// --- Against a scripted service and a scripted game server ---

class MatchmakingScriptedTest : public ::testing::Test {
protected:
    // The mode is process-wide; the old value is kept so that TearDown can restore it.
    void SetUp() override {
        m_mode = AppModeConfig::current();
        AppModeConfig::initialize("debug");
    }
    // Runs after the test's MmScene has been destroyed, so the service must not keep the address
    // of a responder that no longer exists, nor the scripted login.
    void TearDown() override {
        AuthService::resetForTesting({});
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        AppModeConfig::restore(m_mode);
    }
    AppMode m_mode = AppMode::debug;
};

struct MmScene {
    // Logs in through the scripted service, so that the screen finds an account with this name.
    // The name goes into the JSON without escaping, and may be empty to test the fallback name.
    explicit MmScene(const std::string& username) {
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        AuthService::resetForTesting(responder.baseUrl());
        navigator.reset(mmNavigator());
        responder.push(
            200, QByteArray::fromStdString(R"({"token":"t","user":{"userId":"7","username":")" + username + R"("}})"));
        EXPECT_TRUE(runTask(AuthService::instance().login("x", "password1")).success);
    }
    // Destroys the pages before the members they depend on, then spins so that requests sent on
    // closing can still reach the responder.
    ~MmScene() {
        navigator.reset();
        mmSettle(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Opens the screen: its leave request and its join are answered with joinStatus.
    MatchmakingScreen* open(int joinStatus = 200, const std::string& joinBody = R"({"status":"searching"})") {
        // The order is fixed by the screen: this first reply answers the leave request, the second
        // the join. Swapped, a refusal meant for the join would go to the leave request.
        responder.push(200, R"({"status":"not_in_queue"})");
        responder.push(joinStatus, QByteArray::fromStdString(joinBody));
        auto* screen = new MatchmakingScreen(
            {.serverDeckId = "deck-9", .deckId = std::nullopt, .castleCardId = std::nullopt}, nullptr, clock);
        navigator->push(screen, "/matchmaking");
        navigator->finishTransition();
        return screen;
    }
    // The next status poll, answered with body.
    void poll(const std::string& body) {
        // Counting from the present number lets this be called repeatedly in one scene. It needs a
        // running search, since exactly one new request must follow from moving the clock by one
        // period.
        const int before = requestsTo("GET", "/api/matchmaking/status");
        responder.push(200, QByteArray::fromStdString(body));
        clock.advance(MatchmakingService::kPollPeriodMs);
        EXPECT_TRUE(spinUntil([&] { return requestsTo("GET", "/api/matchmaking/status") == before + 1; }));
        // The request is counted before its reply has been handled, so the screen gets time to
        // show the result.
        mmSettle(100);
    }
    // The url is where the screen will dial, and "tok-2" and "room-2" must come back in its join
    // message. The scripted player is number 2, so this seat is the guest's.
    std::string matched(const std::string& url) const {
        return R"({"status":"matched","match":{"matchId":"m1","gameToken":"tok-2","gameServerUrl":")" + url +
               R"(","roomId":"room-2","opponentUsername":"<i>rival</i>","playerNumber":2}})";
    }
    // Method and path must both match exactly. This tells joining from leaving, since POST and
    // DELETE go to the same queue path.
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
    // The room's address on the scripted game server: its path is this process's own, and the peer
    // turns away every other, so that it hears this screen only and not a client of another
    // program that dials its port.
    const std::string roomUrl = peer.ownUrl();
    // Must outlive the navigator, whose screens were given a reference to it; members are
    // destroyed in reverse order of declaration.
    test::ManualClock clock;
    std::unique_ptr<Navigator> navigator;
};

// Runs one search through a reply with a range, one without, and a match whose server refuses the
// connection, then recovers with Retry. The rows share one screen, so their order matters: the
// second proves that an earlier range is removed again when a reply lacks it.
TEST_F(MatchmakingScriptedTest, EachReportShowsItsLineIconSecondsAndButtons) {
    MmScene scene("seeker");
    MatchmakingScreen* screen = scene.open();
    ASSERT_TRUE(spinUntil([screen] { return screen->status() == MatchmakingStatus::searching; }));
    EXPECT_EQ(scene.requestsTo("DELETE", "/api/matchmaking/queue"), 1) << "the queue is left first";
    struct Row {
        std::string name;
        std::string reply;
        std::string statusText;
        char16_t icon;
        bool seconds;
        QString range;
        bool cancel;
        bool retry;
    };
    const std::vector<Row> rows{
        {"searching with a range", R"({"status":"searching","queuePosition":1,"currentEloRange":150})",
         "Searching for opponent...", MaterialIcons::search, true, "ELO Range: ±150", true, false},
        {"a later reply without it", R"({"status":"searching"})", "Searching for opponent...", MaterialIcons::search,
         true, "<none>", true, false},
        {"matched, the server refusing", scene.matched(scene.roomUrl), "Opponent found!", MaterialIcons::checkCircle,
         false, "<none>", false, false},
    };
    // Set before the first poll, although only the matched reply makes the screen dial.
    scene.peer.setRefusing(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scene.poll(row.reply);
        // The icon singles out the matched row. Its text and its Retry button change when the
        // connection's failure arrives, so the loop stops here and both are checked after the
        // failure has been waited for.
        if (row.icon == MaterialIcons::checkCircle) {
            // At once, before the connection's failure is known: no Cancel.
            EXPECT_EQ(screen->status(), MatchmakingStatus::matched);
            EXPECT_EQ(mmShown<QPushButton>(screen, "cancelButton"), nullptr);
            break;
        }
        EXPECT_EQ(screen->statusText(), row.statusText);
        EXPECT_EQ(screen->icon()->glyph(), row.icon);
        EXPECT_EQ(mmShown<QLabel>(screen, "elapsedText") != nullptr, row.seconds);
        EXPECT_EQ(mmText(screen, "eloRangeText"), row.range);
        EXPECT_EQ(mmShown<QPushButton>(screen, "cancelButton") != nullptr, row.cancel);
        EXPECT_EQ(mmShown<QPushButton>(screen, "retryButton") != nullptr, row.retry);
    }
    // The failed hand-off: the line says why, the check mark stays, only Retry is offered.
    ASSERT_TRUE(spinUntil([screen] { return screen->error().has_value(); }));
    mmSettle();
    const std::string failure = "Failed to connect: Exception: Failed to connect to game server";
    EXPECT_EQ(screen->statusText(), failure);
    EXPECT_EQ(screen->error(), failure);
    // The status stays at matched after the failure, so the error and isConnecting are what tell a
    // failed hand-off from one in progress.
    EXPECT_EQ(screen->status(), MatchmakingStatus::matched);
    EXPECT_FALSE(screen->isConnecting());
    EXPECT_EQ(screen->icon()->glyph(), MaterialIcons::checkCircle);
    EXPECT_EQ(mmShown<QLabel>(screen, "elapsedText"), nullptr);
    EXPECT_EQ(mmShown<QPushButton>(screen, "cancelButton"), nullptr);
    ASSERT_NE(mmShown<QPushButton>(screen, "retryButton"), nullptr);
    scene.clock.advance(1000);
    mmSettle();
    const QImage image = mmSavePng(scene.navigator.get(), "failed_handoff_1280x800");
    QLabel* line = mmShown<QLabel>(screen, "statusText");
    bool reddish = false;
    const QRect box(line->mapTo(scene.navigator.get(), QPoint(0, 0)), line->size());
    for (int x = box.left(); x < box.right() && !reddish; ++x) {
        const QColor pixel = image.pixelColor(x, box.center().y());
        // High red with limited green separates the failure colour from white text, where green is
        // high too, and from a dark background, where red is low.
        reddish = pixel.red() > 180 && pixel.green() < 180;
    }
    EXPECT_TRUE(reddish) << "the failure line is red";
    // No socket keeps trying the server once it comes back: the given-up connection left nothing
    // armed on the clock, and moving the clock past every reconnect pause dials nothing.
    EXPECT_EQ(scene.clock.pendingTimers(), 0);
    scene.peer.setRefusing(false);
    scene.clock.advance(40000);
    mmSettle(150);
    // The total is 0 even though the screen did try: a refused attempt isn't counted. Any later
    // attempt would be accepted and show up here.
    EXPECT_EQ(scene.peer.connectionCount(), 0);

    // Retry: the seconds start from 0 again, the queue is left and joined again.
    scene.responder.push(200, R"({"status":"not_in_queue"})");
    // The second of the pair that Retry uses up, after the reply to its leave request; this one
    // answers the new join.
    scene.responder.push(200, R"({"status":"searching"})");
    mmShown<QPushButton>(screen, "retryButton")->click();
    ASSERT_TRUE(spinUntil([screen] { return screen->status() == MatchmakingStatus::searching; }));
    EXPECT_EQ(screen->elapsedSeconds(), 0);
    EXPECT_FALSE(screen->error().has_value());
    // One join from opening the screen and one from Retry.
    EXPECT_EQ(scene.requestsTo("POST", "/api/matchmaking/queue"), 2);
    // One second on the clock must give exactly 1, which shows that the ticker restarted from zero
    // and that no second ticker is running beside it.
    scene.clock.advance(1000);
    mmSettle();
    EXPECT_EQ(screen->elapsedSeconds(), 1);
}

// Lets the connection succeed and then fails the join, once by refusal and once by silence. Both
// must give the same message and close the socket. The rows also cover the name sent in the join,
// with and without a username.
TEST_F(MatchmakingScriptedTest, TheRoomAnswersAsTheSearchEnds) {
    struct Row {
        std::string name;
        std::string username;
        std::optional<std::string> answer; // none: silent for 10 s
        std::string failure;
    };
    const std::vector<Row> rows{
        {"rejected", "seeker", std::string(R"({"type":"join_rejected","reason":"Invalid token"})"),
         "Failed to connect: Exception: Server rejected the connection"},
        {"silent", "", std::nullopt, "Failed to connect: Exception: Server rejected the connection"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MmScene scene(row.username);
        MatchmakingScreen* screen = scene.open();
        ASSERT_TRUE(spinUntil([screen] { return screen->status() == MatchmakingStatus::searching; }));
        scene.poll(scene.matched(scene.roomUrl));
        // Waiting for the join message holds the screen between connection and answer, the only
        // time when the link icon shows and neither button is offered.
        ASSERT_TRUE(scene.peer.waitForReceived(1));
        EXPECT_EQ(scene.peer.connectionCount(), 1) << "the room's address is dialled as given";
        EXPECT_TRUE(screen->isConnecting());
        EXPECT_EQ(screen->statusText(), "Connecting to game server...");
        EXPECT_EQ(screen->icon()->glyph(), MaterialIcons::link);
        EXPECT_EQ(mmShown<QPushButton>(screen, "cancelButton"), nullptr);
        EXPECT_EQ(mmShown<QPushButton>(screen, "retryButton"), nullptr);
        const std::string& join = scene.peer.received()[0];
        // An account without a username joins as "Player".
        EXPECT_NE(join.find(row.username.empty() ? "\"player_name\":\"Player\"" : "\"player_name\":\"seeker\""),
                  std::string::npos)
            << join;
        EXPECT_NE(join.find("\"token\":\"tok-2\""), std::string::npos);
        EXPECT_NE(join.find("\"room_id\":\"room-2\""), std::string::npos);
        if (row.answer) {
            scene.peer.sendText(*row.answer);
        } else {
            // Moves past the time the screen waits for an answer; without this step the silent row
            // would never fail.
            scene.clock.advance(10000);
        }
        ASSERT_TRUE(spinUntil([screen] { return screen->error().has_value(); }));
        EXPECT_EQ(screen->statusText(), row.failure);
        // A failed join must also drop its connection, not merely report the error.
        ASSERT_TRUE(spinUntil([&scene] { return scene.peer.openConnections() == 0; }));
        // Closing after a match sends no leave request.
        const int leaves = scene.requestsTo("DELETE", "/api/matchmaking/queue");
        scene.navigator->pop();
        scene.navigator->finishTransition();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mmSettle(150);
        EXPECT_EQ(scene.requestsTo("DELETE", "/api/matchmaking/queue"), leaves);
    }
}

// Compares three ways out by the leave requests they cause. Each block has its own scene,
// destroyed before the next begins, so every count starts afresh.
TEST_F(MatchmakingScriptedTest, ARefusedJoinAndClosingTheScreen) {
    {
        // The queue refuses: its text, red, with Cancel and Retry; closing sends no leave.
        MmScene scene("seeker");
        // Only the join is refused; the leave request before it still gets its normal reply.
        MatchmakingScreen* screen = scene.open(400, R"({"error":"Deck not found"})");
        ASSERT_TRUE(spinUntil([screen] { return screen->error().has_value(); }));
        mmSettle();
        EXPECT_EQ(screen->statusText(), "Deck not found");
        // The icon doesn't change for a refused join, so the text and the Retry button are what
        // mark the failure, and the seconds are hidden.
        EXPECT_EQ(screen->icon()->glyph(), MaterialIcons::search);
        EXPECT_EQ(mmShown<QLabel>(screen, "elapsedText"), nullptr);
        EXPECT_NE(mmShown<QPushButton>(screen, "cancelButton"), nullptr);
        EXPECT_NE(mmShown<QPushButton>(screen, "retryButton"), nullptr);
        scene.navigator->pop();
        scene.navigator->finishTransition();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mmSettle(150);
        EXPECT_EQ(scene.requestsTo("DELETE", "/api/matchmaking/queue"), 1) << "only the first, before the join";
    }
    {
        // Closed while searching: the leave request goes out once, and polling stops.
        MmScene scene("seeker");
        MatchmakingScreen* screen = scene.open();
        ASSERT_TRUE(spinUntil([screen] { return screen->status() == MatchmakingStatus::searching; }));
        // Answers the leave request that closing is about to send, so it has to be queued before
        // the pop.
        scene.responder.push(200, R"({"status":"not_in_queue"})");
        scene.navigator->pop();
        scene.navigator->finishTransition();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Two in all: one made on opening, before the join, and one on closing.
        ASSERT_TRUE(spinUntil([&scene] { return scene.requestsTo("DELETE", "/api/matchmaking/queue") == 2; }));
        // The clock stood still during the search, so no poll was due before. The count stays at 0
        // only if closing also stopped the poll timer.
        scene.clock.advance(10000);
        mmSettle(150);
        EXPECT_EQ(scene.requestsTo("GET", "/api/matchmaking/status"), 0);
    }
    {
        // Cancel: one leave request, back to the online page.
        MmScene scene("seeker");
        MatchmakingScreen* screen = scene.open();
        ASSERT_TRUE(spinUntil([screen] { return screen->status() == MatchmakingStatus::searching; }));
        scene.responder.push(200, R"({"status":"not_in_queue"})");
        mmShown<QPushButton>(screen, "cancelButton")->click();
        scene.navigator->finishTransition();
        // Spinning on gives a repeated leave request time to arrive.
        mmSettle(150);
        EXPECT_EQ(scene.navigator->currentRouteName(), "/online-mode");
        // One on opening and one for Cancel. If closing the page sent another on top of Cancel's,
        // the count would be 3.
        EXPECT_EQ(scene.requestsTo("DELETE", "/api/matchmaking/queue"), 2);
    }
}

} // namespace
} // namespace zd::matchmaking_screen_test
