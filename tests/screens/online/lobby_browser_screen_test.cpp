/*
 * Tests the lobby browser first against scripted peers and then against the development service.
 * In the scripted part LobbyScriptServer answers the HTTP requests from queues and can hold a
 * reply back, while a ScriptedPeer plays the game server, so that slow loads, refusals and
 * half-finished joins can be produced at will. The screen's timers run on a manual clock and its
 * idea of now is fixed, which makes refreshes and lobby ages exact. A join passes through the deck
 * check, the upload, the claim of the lobby and the room in that order, and the tests stop it at
 * each of these stages.
 */
#include "screens/online/lobby_browser_screen.h"

#include "animation/animation_config.h"
#include "config/app_mode_config.h"
#include "config/ui_settings.h"
#include "data/database_helper.h"
#include "game/network/game_connection.h"
#include "game/unified/game_mode_config.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/secure_store.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "screens/online/multiplayer_game_screen.h"
#include "services/auth_service.h"
#include "support/dev_online_fixture.h"
#include "support/manual_clock.h"
#include "support/online_player.h"
#include "support/scripted_peer.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"
#include "widgets/progress_spinner.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::lobby_browser_test {
namespace {

using test::runTask;
using test::spinUntil;
using Json = nlohmann::ordered_json;

// Runs the event loop for the whole time, as the condition is never true. The tests use it before
// checking that something has not happened, and to let queued layout work finish.
void settle(int ms = 50) {
    spinUntil([] { return false; }, std::chrono::milliseconds(ms));
}

// Passes over hidden matches, because the pages for the various states may be in the tree
// together; nullptr means that nothing of this name is on show.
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
    // The marker keeps a label that is missing apart from one that is shown with no text.
    return label ? label->text() : QStringLiteral("<none>");
}

// Hands the image back, so that the pixel checks look at the very picture that was written to the
// folder.
QImage savePng(QWidget* window, const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/lobby_browser_screen";
    QDir().mkpath(folder);
    const QImage image = test::grabWindow(window);
    image.save(QDir(folder).filePath(name + ".png"));
    return image;
}

// Whether some pixel of the widget's middle row, as drawn in image, passes the test.
bool anyPixelOnMiddleRow(const QImage& image, QWidget* window, QWidget* widget,
                         const std::function<bool(QColor)>& test) {
    // A whole row is searched, since the glyphs of a text cover only parts of it and a single
    // point could fall between two letters.
    const QPoint left = widget->mapTo(window, QPoint(0, widget->height() / 2));
    for (int x = 0; x < widget->width(); ++x) {
        if (test(image.pixelColor(left + QPoint(x, 0)))) {
            return true;
        }
    }
    return false;
}

// The caller takes ownership; both fixtures put the result into a unique_ptr. "/online-mode" is
// the page that a popped browser returns to.
Navigator* makeNavigator() {
    auto* navigator = new Navigator();
    navigator->resize(1280, 800);
    navigator->setRoutes({{"/online-mode", [] { return new QLabel("online"); }}});
    navigator->pushNamed("/online-mode");
    navigator->show();
    return navigator;
}

// A loopback HTTP service answering each "METHOD /path" from a queue of its own. A reply may be
// held: its request waits unanswered until the test lets it go, so that loads overlap and a
// join can be left half-way.
class LobbyScriptServer {
public:
    // The defaults describe an answer that is sent at once with status 200.
    struct Reply {
        int status = 200;
        QByteArray body;
        bool held = false;
    };

    LobbyScriptServer() {
        // Port 0 lets the system pick a free port, which baseUrl then reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // Takes all the connections waiting at this moment, since more than one may be queued
            // when the signal is handled.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                accept(socket);
            }
        });
    }

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()); }
    // Replies of one route are used up in the order they were pushed, one for each request. A
    // request that finds its queue empty gets status 500, and several tests count on that for a
    // refresh that fails.
    void push(const std::string& route, int status, const std::string& body, bool held = false) {
        m_replies[route].push_back({status, QByteArray::fromStdString(body), held});
    }
    // Counts the requests that have arrived, including held ones and those without a script. A
    // rise therefore does not mean that the screen has already handled the answer.
    int count(const std::string& route) const {
        const auto found = m_counts.find(route);
        return found == m_counts.end() ? 0 : found->second;
    }
    int heldCount() const { return static_cast<int>(m_held.size()); }
    // Answers the oldest held request.
    void releaseHeld() {
        ASSERT_FALSE(m_held.empty());
        // The pair is copied out before the queue drops it. The socket may have become null by
        // then, if the client closed the connection while it waited.
        auto [socket, reply] = m_held.front();
        m_held.pop_front();
        if (socket) {
            answer(socket, reply);
        }
    }

private:
    // Each socket has a buffer of its own, kept alive by the readyRead handler that shares it,
    // because a request may arrive in several pieces.
    void accept(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Until the blank line after the headers has come the request is incomplete, and the
            // handler waits for the next piece.
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0) {
                return;
            }
            // A request without a Content-Length header, such as a plain GET, is taken to have no
            // body.
            qsizetype length = 0;
            const QByteArray head = buffer->left(headEnd);
            for (const QByteArray& line : head.split('\n')) {
                if (line.toLower().startsWith("content-length:")) {
                    // 15 is the length of "content-length:". The comparison ignores case, while
                    // the number is cut from the original line.
                    length = line.mid(15).trimmed().toLongLong();
                }
            }
            // The 4 stands for the blank line's bytes. With headEnd at 100 and a body of 20, the
            // request is complete at 124 bytes.
            if (buffer->size() - (headEnd + 4) < length) {
                return;
            }
            // The request line "GET /api/lobbies HTTP/1.1" gives the route "GET /api/lobbies",
            // which is the key used for both the queue and the count. value() yields an empty word
            // if the line is too short.
            const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
            const std::string route = words.value(0).toStdString() + " " + words.value(1).toStdString();
            buffer->clear();
            // Counted before the reply is chosen, so a test can see that a request has come in
            // while its answer is still held.
            ++m_counts[route];
            Reply reply{500, R"({"error":"no scripted reply"})", false};
            auto& queue = m_replies[route];
            if (!queue.empty()) {
                reply = queue.front();
                queue.pop_front();
            }
            if (reply.held) {
                // Kept as a QPointer, as a socket deletes itself once disconnected and may be gone
                // before the test releases the reply.
                m_held.emplace_back(QPointer<QTcpSocket>(socket), reply);
                return;
            }
            answer(socket, reply);
        });
    }
    // The length is given in bytes and the connection is closed after one answer, so the next
    // request comes over a new socket. disconnectFromHost lets the written data go out before it
    // closes.
    static void answer(QTcpSocket* socket, const Reply& reply) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
        out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
               "\r\nConnection: close\r\n\r\n" + reply.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    std::map<std::string, std::deque<Reply>> m_replies;
    std::map<std::string, int> m_counts;
    // Oldest first, which is the order in which releaseHeld answers.
    std::deque<std::pair<QPointer<QTcpSocket>, Reply>> m_held;
};

// The moment the scripted tests give the screen as now. It does not move with the manual clock, so
// the ages on the cards stay the same however far a test advances the timers.
const QDateTime kListedAt = QDateTime::fromString("2027-01-15T08:00:00.000Z", Qt::ISODateWithMs);

// The default creation time lies 30 seconds before kListedAt, so a lobby made without one reads
// "30s ago".
std::string lobbyJson(const std::string& id, const std::string& host, const std::string& name, int elo = 1000,
                      const std::string& created = "2027-01-15T07:59:30.000Z") {
    return Json{{"lobbyId", id}, {"hostUsername", host}, {"hostElo", elo}, {"lobbyName", name}, {"createdAt", created}}
        .dump();
}

// The entries are JSON text already and are joined as they are, with a comma before each but the
// first; no entries give "[]".
std::string lobbyList(const std::vector<std::string>& entries) {
    std::string text = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += (i ? "," : "") + entries[i];
    }
    return text + "]";
}

const std::string kListRoute = "GET /api/lobbies";

// The browser over a scripted service and a scripted game server, logged in as "guest", with one
// good saved deck in a real database.
class LobbyBrowserScriptedTest : public ::testing::Test {
public:
    // Replaces the process-wide services one by one with fresh ones before a screen exists. The
    // auth service must know the scripted server's address before the login, and the login must
    // have succeeded before a test sends requests that need an account.
    void SetUp() override {
        // Remembered for TearDown, since the mode belongs to the whole process and not to this
        // test.
        m_mode = AppModeConfig::current();
        AppModeConfig::initialize("debug");
        setTimeScale(0);
        AnimationConfig::resetForTests();
        UISettings::resetInstance();
        DatabaseHelper::resetForTesting();
        DatabaseHelper::initializeDatabaseFactory();
        // A store in memory, so the login neither reads nor changes credentials kept on the
        // machine.
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        AuthService::resetForTesting(server.baseUrl());
        // Must be queued before the login below, which would otherwise get the server's 500.
        server.push("POST /api/auth/login", 200, R"({"token":"t","user":{"userId":"7","username":"guest"}})");
        ASSERT_TRUE(runTask(AuthService::instance().login("guest", "password1")).success);
        // Two cards with 30 copies each make a deck of 60.
        CardCounts counts{{"unit_a", 30}, {"unit_b", 30}};
        goodDeckId =
            runTask(DatabaseHelper::instance().saveDeck(
                        {.deckName = "Mine", .kingCardId = "king", .castleCardId = "castle", .cardCounts = counts}))
                .value_or(-1);
        // A save that failed has become -1 through value_or and stops the test here, before it
        // could show up as a puzzling join error.
        ASSERT_GT(goodDeckId, 0);
        navigator.reset(makeNavigator());
    }
    // The windows go first and their queued deletions are carried out, so that no page is left
    // using the database or the auth service when these are reset.
    void TearDown() override {
        navigator.reset();
        settle(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseHelper::resetForTesting();
        AuthService::resetForTesting({});
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        AppModeConfig::restore(m_mode);
    }

    // One record in the form the screen receives, holding the real id of the deck saved in SetUp.
    std::vector<SqlRow> goodDecks() const {
        return {SqlRow{{"deck_id", goodDeckId}, {"deck_name", "Mine"}, {"castle_card_id", "castle"}}};
    }
    // The screen's timers are driven by the fixture's clock, while its now is the fixed kListedAt:
    // advancing the clock brings refreshes but makes no lobby older. The page can still be loading
    // on return.
    LobbyBrowserScreen* open(std::vector<SqlRow> decks, int index = 0) {
        auto* screen = new LobbyBrowserScreen(std::move(decks), index, nullptr,
                                              {.timers = &clock, .now = [] { return kListedAt; }});
        navigator->push(screen, "/lobby-browser");
        navigator->finishTransition();
        return screen;
    }
    // Opens the browser over one listed lobby, "l1".
    LobbyBrowserScreen* openListed(std::vector<SqlRow> decks, int index = 0) {
        // Queued before the screen opens, because the first load starts without any further
        // action. The final settle gives the list time to build the card that pressJoin looks for.
        server.push(kListRoute, 200, lobbyList({lobbyJson("l1", "hostess", "Hostess's Game")}));
        LobbyBrowserScreen* screen = open(std::move(decks), index);
        EXPECT_TRUE(spinUntil([screen] { return screen->view() == LobbyBrowserScreen::View::list; }));
        settle();
        return screen;
    }
    // An empty answer to the first request means that the service holds no deck yet, so the
    // browser goes on to create one and receives the id "srv-9".
    void pushGoodUpload() {
        server.push("GET /api/decks", 200, "[]");
        server.push("POST /api/decks", 201, R"({"deckId":"srv-9"})");
    }
    // gameServerUrl points at the scripted peer, which is how the join ends up there; the token
    // and the room id are expected again in the join request the peer receives.
    void pushJoined() {
        server.push("POST /api/lobbies/l1/join", 200,
                    Json{{"lobbyId", "l1"},
                         {"gameToken", "tok-2"},
                         {"gameServerUrl", peerUrl},
                         {"roomId", "room-1"},
                         {"opponentUsername", "hostess"},
                         {"playerNumber", 2}}
                        .dump());
    }
    // False when the row has no card, as happens for rows out of view, or when the click could not
    // be made; the tests assert on it.
    static bool pressJoin(LobbyBrowserScreen* screen, int row = 0) {
        QWidget* card = screen->cardAt(row);
        auto* join = card ? card->findChild<QPushButton*>("joinButton") : nullptr;
        return join != nullptr && test::click(join);
    }

    LobbyScriptServer server;
    // Stands before peerUrl because members are initialised in the order they are declared, and
    // the address is read from the finished peer.
    test::ScriptedPeer peer;
    // Set as the peer is made, so that it hears this screen only from the start.
    const std::string peerUrl = peer.ownUrl();
    // Belongs to the fixture and not to a test body, so it still exists when TearDown deletes the
    // screens whose timers run on it.
    test::ManualClock clock;
    test::TempDataFolder dataFolder;
    std::unique_ptr<Navigator> navigator;
    int64_t goodDeckId = -1;
    AppMode m_mode = AppMode::debug;
};

// The cut is toward zero on both sides: 59,999 ms stays at 59 seconds, and -500 ms gives 0 and not
// -1. There is no unit above the hour, so 172,800,000 ms reads 48h. A creation time in the future
// shows as negative seconds.
TEST(LobbyBrowserTimeAgo, WholeUnitsCutTowardZeroWithHoursAsTheLargest) {
    const QDateTime created = QDateTime::fromString("2027-01-15T08:00:00.000Z", Qt::ISODateWithMs);
    const std::vector<std::pair<qint64, QString>> rows{
        {0, "0s ago"},         {59'999, "59s ago"},      {60'000, "1m ago"},  {3'599'000, "59m ago"},
        {3'600'000, "1h ago"}, {172'800'000, "48h ago"}, {-5'000, "-5s ago"}, {-500, "0s ago"},
    };
    for (const auto& [elapsedMs, text] : rows) {
        EXPECT_EQ(LobbyBrowserScreen::timeAgo(created, created.addMSecs(elapsedMs)), text) << elapsedMs;
    }
    // A time given in another zone is the same moment.
    EXPECT_EQ(LobbyBrowserScreen::timeAgo(created, created.addSecs(90).toOffsetFromUtc(3600)), "1m ago");
}

TEST_F(LobbyBrowserScriptedTest, CardsShowTheNamesAsPlainTextOnOneLine) {
    // Ninety wide letters do not fit on one line of the card, which forces the name to be
    // shortened.
    const std::string longName(90, 'W');
    server.push(kListRoute, 200,
                lobbyList({lobbyJson("l1", "zed", "", 1234, "2027-01-15T07:58:00.000Z"),
                           lobbyJson("l2", "", "<b>Bold</b>\nnight"),
                           lobbyJson("l3", "Ärger", longName, 990, "2027-01-15T03:00:00.000Z")}));
    LobbyBrowserScreen* screen = open(goodDecks());
    ASSERT_TRUE(spinUntil([screen] { return screen->view() == LobbyBrowserScreen::View::list; }));
    settle();
    struct Row {
        QString badge, name, host, elo, age;
    };
    // The expected texts cover the fallbacks: an empty lobby name becomes "Game Lobby", an empty
    // host gives the badge "?", and a line break in a name turns into a space. The ages count back
    // from 08:00, so 07:58 is 2m and 03:00 is 5h.
    const std::vector<Row> rows{
        {"Z", "Game Lobby", "zed", "ELO 1234", "2m ago"},
        {"?", "<b>Bold</b> night", "", "ELO 1000", "30s ago"},
        {"Ä", QString::fromStdString(longName), "Ärger", "ELO 990", "5h ago"},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QWidget* card = screen->cardAt(i);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->findChild<QLabel*>("hostBadge")->text(), rows[i].badge);
        auto* name = card->findChild<QLabel*>("lobbyName");
        // Without this format Qt guesses from the text, and a lobby called "<b>Bold</b>" would be
        // drawn in bold with its tags gone.
        EXPECT_EQ(name->textFormat(), Qt::PlainText);
        if (i == 2) {
            // U+2026 is the ellipsis. How many letters remain depends on the font, so only the
            // ending and a shorter length are checked.
            EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
            EXPECT_LT(name->text().size(), rows[i].name.size());
        } else {
            EXPECT_EQ(name->text(), rows[i].name);
        }
        // Asked relative to the card: the label of a nameless host must be hidden and not just
        // left empty.
        EXPECT_EQ(card->findChild<QLabel*>("hostName")->isVisibleTo(card), !rows[i].host.isEmpty());
        EXPECT_EQ(card->findChild<QLabel*>("eloBadge")->text(), rows[i].elo);
        EXPECT_EQ(card->findChild<QLabel*>("lobbyAge")->text(), rows[i].age);
    }
}

TEST_F(LobbyBrowserScriptedTest, TheBodyFollowsTheLoadsAndRetry) {
    LogCapture log;
    server.push(kListRoute, 500, R"({"error":"busy"})");
    LobbyBrowserScreen* screen = open(goodDecks());
    EXPECT_EQ(screen->view(), LobbyBrowserScreen::View::loading);
    EXPECT_NE(shownChild<ProgressSpinner>(screen, "loadingSpinner"), nullptr);
    // With no list loaded so far a failure takes over the whole page, unlike the failed refresh at
    // the end of this test.
    ASSERT_TRUE(spinUntil([screen] { return screen->view() == LobbyBrowserScreen::View::error; }));
    const std::string failure = "Failed to load lobbies: Exception: Failed to list lobbies (500)";
    EXPECT_EQ(screen->error(), failure);
    EXPECT_EQ(shownText(screen, "errorText").toStdString(), failure);
    EXPECT_TRUE(log.contains("[LobbyBrowser] Error fetching lobbies: Exception: Failed to list lobbies (500)"));

    // Retry: the spinner at once, then an empty list is the empty state, not an error.
    server.push(kListRoute, 200, "[]", true);
    QPushButton* retry = shownChild<QPushButton>(screen, "retryButton");
    ASSERT_NE(retry, nullptr);
    retry->click();
    // Checked without running the event loop in between, so the spinner and the cleared error must
    // come from the click itself and not from the answer.
    EXPECT_EQ(screen->view(), LobbyBrowserScreen::View::loading);
    EXPECT_FALSE(screen->error().has_value());
    // Holding the answer keeps the loading state in place until the checks above are done.
    ASSERT_TRUE(spinUntil([this] { return server.heldCount() == 1; }));
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([screen] { return screen->view() == LobbyBrowserScreen::View::empty; }));
    EXPECT_EQ(shownText(screen, "emptyTitle"), "No open lobbies");
    EXPECT_EQ(shownText(screen, "emptyText"), "No one is hosting a game right now.\nGo back and host your own!");

    // The empty state's Refresh brings the list.
    server.push(kListRoute, 200, lobbyList({lobbyJson("l1", "hostess", "Game")}));
    shownChild<QPushButton>(screen, "emptyRefreshButton")->click();
    ASSERT_TRUE(spinUntil([screen] { return screen->view() == LobbyBrowserScreen::View::list; }));

    // A refresh that fails now changes nothing on screen.
    log.clear();
    server.push(kListRoute, 503, "{}");
    shownChild<QToolButton>(screen, "refreshButton")->click();
    // This log line is the only visible sign of the failed load. The log was cleared just before,
    // so the failure from the start of the test cannot end the wait.
    ASSERT_TRUE(spinUntil([&log] { return log.contains("[LobbyBrowser] Error fetching lobbies: "); }));
    settle();
    EXPECT_EQ(screen->view(), LobbyBrowserScreen::View::list);
    EXPECT_FALSE(screen->error().has_value());
    EXPECT_EQ(screen->lobbies().size(), 1u);
}

TEST_F(LobbyBrowserScriptedTest, TheListRefreshesEveryFiveSecondsAndTheLastLoadToFinishWins) {
    server.push(kListRoute, 200, lobbyList({lobbyJson("a", "ann", "A")}));
    LobbyBrowserScreen* screen = open(goodDecks());
    ASSERT_TRUE(spinUntil([screen] { return screen->lobbies().size() == 1; }));
    EXPECT_EQ(server.count(kListRoute), 1);
    // Stops one millisecond short of the period; the advance by 1 further down completes it, which
    // pins the refresh to the exact time.
    clock.advance(LobbyBrowserScreen::kRefreshPeriodMs - 1);
    settle();
    EXPECT_EQ(server.count(kListRoute), 1);

    // The timer's load is slow; the title button's, started after it, is fast.
    server.push(kListRoute, 200, lobbyList({lobbyJson("s1", "sam", "Slow 1"), lobbyJson("s2", "sue", "Slow 2")}), true);
    server.push(kListRoute, 200, lobbyList({lobbyJson("f", "fay", "Fast")}));
    clock.advance(1);
    // The timer's request must have taken the held reply before the button is pressed. Replies go
    // out in the order of arrival, so an earlier click would receive the slow one instead.
    ASSERT_TRUE(spinUntil([this] { return server.heldCount() == 1; }));
    shownChild<QToolButton>(screen, "refreshButton")->click();
    ASSERT_TRUE(spinUntil([screen] { return screen->lobbies().size() == 1 && screen->lobbies()[0].lobbyId == "f"; }));
    server.releaseHeld();
    // The older load ends last and replaces the newer list: the result that arrives last counts,
    // not the one requested last.
    ASSERT_TRUE(spinUntil([screen] { return screen->lobbies().size() == 2; }));
    EXPECT_EQ(screen->lobbies()[0].lobbyId, "s1");
    EXPECT_EQ(screen->model()->rowCount(), 2);

    // And on it goes, every 5 s.
    server.push(kListRoute, 200, "[]");
    clock.advance(LobbyBrowserScreen::kRefreshPeriodMs);
    // The four are the first load, the timer's slow one, the button's and this one from the timer.
    ASSERT_TRUE(spinUntil([this] { return server.count(kListRoute) == 4; }));
    ASSERT_TRUE(spinUntil([screen] { return screen->view() == LobbyBrowserScreen::View::empty; }));
}

// Cards are costly widgets, so two things are checked: they are made only when a row comes into
// view, and a refresh changes the model by as little as it can, which keeps existing cards and the
// scroll position.
TEST_F(LobbyBrowserScriptedTest, RowsAreBuiltInViewAndKeptThroughARefreshOfTheSameLobbies) {
    std::vector<std::string> entries;
    for (int i = 0; i < 500; ++i) {
        entries.push_back(lobbyJson("l" + std::to_string(i), "host" + std::to_string(i), "Lobby " + std::to_string(i)));
    }
    server.push(kListRoute, 200, lobbyList(entries));
    LobbyBrowserScreen* screen = open(goodDecks());
    ASSERT_TRUE(spinUntil([screen] { return screen->model()->rowCount() == 500; }));
    settle();
    EXPECT_NE(screen->cardAt(0), nullptr);
    EXPECT_EQ(screen->cardAt(499), nullptr) << "rows out of view have no card yet";
    int built = 0;
    for (int i = 0; i < 500; ++i) {
        built += screen->cardAt(i) != nullptr ? 1 : 0;
    }
    // A loose bound: how many rows fit depends on fonts and sizes, but it must be far below the
    // 500 rows in the model.
    EXPECT_LT(built, 20);

    QScrollBar* bar = screen->listView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    ASSERT_NE(screen->cardAt(499), nullptr);
    // Guarded pointers turn null when the card is deleted. That lets the test tell a card that was
    // kept from a new one, and later see that one has gone.
    const QPointer<QWidget> last = screen->cardAt(499);
    const QPointer<QWidget> first = screen->cardAt(0);
    const int scrolled = bar->value();

    // A reset would make the view drop all its cards, so the kinds of change are counted apart
    // from each other.
    int resets = 0;
    int inserts = 0;
    int removals = 0;
    QObject::connect(screen->model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(screen->model(), &QAbstractItemModel::rowsInserted, [&inserts] { ++inserts; });
    QObject::connect(screen->model(), &QAbstractItemModel::rowsRemoved, [&removals] { ++removals; });
    server.push(kListRoute, 200, lobbyList(entries));
    clock.advance(LobbyBrowserScreen::kRefreshPeriodMs);
    ASSERT_TRUE(spinUntil([this] { return server.count(kListRoute) == 2; }));
    // The count rises when the request arrives; this gives the answer time to reach the model
    // before the test claims that nothing changed.
    settle(100);
    EXPECT_EQ(resets + inserts + removals, 0);
    EXPECT_EQ(screen->cardAt(499), last.data());
    EXPECT_EQ(screen->cardAt(0), first.data());
    EXPECT_EQ(bar->value(), scrolled);

    // One lobby gone at the top and one new at the end: the others keep their cards.
    entries.erase(entries.begin());
    entries.push_back(lobbyJson("new", "newcomer", "Fresh"));
    server.push(kListRoute, 200, lobbyList(entries));
    clock.advance(LobbyBrowserScreen::kRefreshPeriodMs);
    ASSERT_TRUE(spinUntil([this] { return server.count(kListRoute) == 3; }));
    // One lobby went and one came, so the model again has 500 rows: the new lobby takes row 499,
    // and the former last one moves up to 498 with its card.
    ASSERT_TRUE(spinUntil([screen] { return screen->model()->rowAt(499).lobby.lobbyId == "new"; }));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(screen->cardAt(498), last.data());
    // The card of the removed row may only be marked for deletion so far; this carries it out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the card of the lobby gone goes with it";

    // A changed order is taken as a new list.
    std::swap(entries[0], entries[1]);
    server.push(kListRoute, 200, lobbyList(entries));
    clock.advance(LobbyBrowserScreen::kRefreshPeriodMs);
    // The list began with l1 after the removal above, so l2 in row 0 shows that the swap has
    // arrived. It costs exactly one reset, as moves are not worked out row by row.
    ASSERT_TRUE(spinUntil([screen] { return screen->model()->rowAt(0).lobby.lobbyId == "l2"; }));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(screen->model()->rowCount(), 500);
}

TEST_F(LobbyBrowserScriptedTest, PullingTheListDownOrTurningTheWheelUpAtItsTopRefreshes) {
    std::vector<std::string> entries;
    // Thirty rows are more than the window shows, so the list has a middle to scroll to.
    for (int i = 0; i < 30; ++i) {
        entries.push_back(lobbyJson("l" + std::to_string(i), "host", "Lobby " + std::to_string(i)));
    }
    server.push(kListRoute, 200, lobbyList(entries));
    LobbyBrowserScreen* screen = open(goodDecks());
    ASSERT_TRUE(spinUntil([screen] { return screen->model()->rowCount() == 30; }));
    settle();
    QWidget* viewport = screen->listView()->viewport();
    QScrollBar* bar = screen->listView()->verticalScrollBar();
    // One notch of an ordinary wheel, 120 in Qt's units, turned upward. The event goes straight to
    // the viewport, because that is where the list receives its wheel input.
    const auto wheelUp = [viewport] {
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    };

    // Away from the top the wheel only scrolls.
    bar->setValue(bar->maximum() / 2);
    wheelUp();
    settle();
    // Still the first load alone, as the wheel was turned in the middle of the list.
    EXPECT_EQ(server.count(kListRoute), 1);

    // At the top it refreshes; the small spinner shows until that load ends.
    bar->setValue(bar->minimum());
    server.push(kListRoute, 200, lobbyList(entries), true);
    wheelUp();
    ASSERT_TRUE(spinUntil([this] { return server.count(kListRoute) == 2; }));
    // The reply is held, so the refresh is certain to be running while its spinner is looked for.
    EXPECT_TRUE(screen->isPullRefreshing());
    EXPECT_NE(shownChild<ProgressSpinner>(screen, "pullSpinner"), nullptr);
    wheelUp(); // no second load while the first runs
    settle();
    EXPECT_EQ(server.count(kListRoute), 2);
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([screen] { return !screen->isPullRefreshing(); }));
    EXPECT_EQ(shownChild<ProgressSpinner>(screen, "pullSpinner"), nullptr);

    // Dragged down past its top with the mouse, the list overshoots and refreshes.
    QScroller* scroller = QScroller::scroller(viewport);
    server.push(kListRoute, 200, lobbyList(entries));
    // The scroller works out its speed from these time stamps, which are advanced by hand in step
    // with the clock.
    qint64 ms = 0;
    QPointF at(viewport->width() / 2.0, 40);
    scroller->handleInput(QScroller::InputPress, at, ms);
    // Thirty moves of 12 pixels, 16 ms apart, drag the list 360 pixels down within 480 ms, well
    // beyond the distance at which a press becomes a drag.
    for (int step = 0; step < 30; ++step) {
        ms += 16;
        at += QPointF(0, 12);
        scroller->handleInput(QScroller::InputMove, at, ms);
        // The scroller moves the list on its own frames, which the manual clock drives.
        clock.advance(16);
    }
    // The load begins while the button is still held down; the release comes only afterwards and
    // must not start another.
    ASSERT_TRUE(spinUntil([this] { return server.count(kListRoute) == 3; }));
    scroller->handleInput(QScroller::InputRelease, at, ms + 16);
    // Leaves the overshoot time to spring back to the top, which could start a second refresh if
    // the pull were counted twice.
    clock.advance(600);
    ASSERT_TRUE(spinUntil([screen] { return !screen->isPullRefreshing(); }));
    EXPECT_EQ(server.count(kListRoute), 3) << "one pull, one load";
}

TEST_F(LobbyBrowserScriptedTest, AFailedJoinShowsItsTextAndARefreshBringsTheListBack) {
    // What the game server does in a row: none for joins that end before it has to answer,
    // rejected for a refusal, silent for no answer in time.
    enum class Step { none, rejected, silent };
    // One way for a join to fail. decks and index are what the screen is opened with, script
    // queues the answers, and text is the failure expected in the error page, the snack bar and
    // the log. alsoLogged may be empty; otherwise it shows how far the join got.
    struct Row {
        std::string name;
        std::function<std::vector<SqlRow>(int64_t goodId)> decks;
        int index;
        std::function<void(LobbyBrowserScriptedTest&)> script;
        Step peerStep;
        std::string text;
        std::string alsoLogged;
    };
    const std::string invalid = "Exception: Invalid deck — please re-save it in the Deck Builder";
    // Ordered by the stage at which the join breaks off: the deck record, the local database, the
    // upload, the claim of the lobby, the connection to the game server and the answer of the
    // room.
    const std::vector<Row> rows{
        {"an index past the decks",
         [](int64_t id) {
             return std::vector<SqlRow>{{{"deck_id", id}}};
         },
         1, [](auto&) {}, Step::none, invalid, ""},
        {"a record without a deck id",
         [](int64_t) {
             return std::vector<SqlRow>{{{"deck_name", "Mine"}}};
         },
         0, [](auto&) {}, Step::none, invalid, ""},
        {"a deck id as text",
         [](int64_t id) {
             // The right number in the wrong type: an id given as text is refused and not
             // converted.
             return std::vector<SqlRow>{{{"deck_id", std::to_string(id)}}};
         },
         0, [](auto&) {}, Step::none, invalid, ""},
        {"a castle that is no text",
         [](int64_t id) {
             return std::vector<SqlRow>{{{"deck_id", id}, {"castle_card_id", 7}}};
         },
         0, [](auto&) {}, Step::none, invalid, ""},
        {"a deck the database does not hold",
         [](int64_t) {
             // The record itself is in order, so it passes the first check and fails when the deck
             // is loaded; the log line about syncing proves that it got that far.
             return std::vector<SqlRow>{{{"deck_id", 4242}}};
         },
         0, [](auto&) {}, Step::none, "Exception: Could not load deck data",
         "[LobbyBrowser] Syncing deck to server..."},
        {"the upload refused",
         [](int64_t id) {
             return std::vector<SqlRow>{{{"deck_id", id}}};
         },
         0,
         [](LobbyBrowserScriptedTest& t) {
             t.server.push("GET /api/decks", 200, "[]");
             // The service's own error text becomes the message, which is why the row expects it
             // word for word.
             t.server.push("POST /api/decks", 400, R"({"error":"Unknown card: unit_a"})");
         },
         Step::none, "Exception: Unknown card: unit_a", ""},
        {"the lobby taken meanwhile",
         [](int64_t id) {
             return std::vector<SqlRow>{{{"deck_id", id}}};
         },
         0,
         [](LobbyBrowserScriptedTest& t) {
             t.pushGoodUpload();
             t.server.push("POST /api/lobbies/l1/join", 409, R"({"error":"Lobby is no longer open"})");
         },
         Step::none, "Exception: Lobby is no longer open", "[LobbyBrowser] Deck synced: srv-9"},
        {"the game server unreachable",
         [](int64_t id) {
             return std::vector<SqlRow>{{{"deck_id", id}}};
         },
         0,
         [](LobbyBrowserScriptedTest& t) {
             t.pushGoodUpload();
             t.pushJoined();
             // The lobby has been claimed by then; only the connection after it fails. The loop
             // lifts the refusal again for the next row.
             t.peer.setRefusing(true);
         },
         Step::none, "Exception: Failed to connect to game server", "[LobbyBrowser] Joined lobby, opponent: hostess"},
        {"the room refused",
         [](int64_t id) {
             return std::vector<SqlRow>{{{"deck_id", id}}};
         },
         0,
         [](LobbyBrowserScriptedTest& t) {
             t.pushGoodUpload();
             t.pushJoined();
         },
         Step::rejected, "Exception: Server rejected the connection", "[LobbyBrowser] Join rejected: Room is full"},
        {"the room silent for 10 s, then a late accept",
         [](int64_t id) {
             return std::vector<SqlRow>{{{"deck_id", id}}};
         },
         0,
         [](LobbyBrowserScriptedTest& t) {
             t.pushGoodUpload();
             t.pushJoined();
         },
         Step::silent, "Exception: Server rejected the connection", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new capture for each row, so that a line logged by an earlier failure cannot satisfy
        // this row's checks.
        LogCapture log;
        LobbyBrowserScreen* screen = openListed(row.decks(goodDeckId), row.index);
        row.script(*this);
        // Makes received()[0] the request of this row, since one peer serves all of them.
        peer.clearReceived();
        const int connectionsBefore = peer.connectionCount();
        const int loadsBefore = server.count(kListRoute);
        ASSERT_TRUE(pressJoin(screen));
        if (row.peerStep != Step::none) {
            ASSERT_TRUE(peer.waitForReceived(1));
            // Ties the stages together: the name comes from the login, the token and the room from
            // the answer to the claim.
            const Json request = Json::parse(peer.received()[0]);
            EXPECT_EQ(request.value("type", ""), "join_request");
            EXPECT_EQ(request.value("player_name", ""), "guest");
            EXPECT_EQ(request.value("version", ""), "1.0.0");
            EXPECT_EQ(request.value("token", ""), "tok-2");
            EXPECT_EQ(request.value("room_id", ""), "room-1");
            if (row.peerStep == Step::rejected) {
                peer.sendText(R"({"type":"join_rejected","reason":"Room is full"})");
            } else {
                // 9,999 ms and then 1 more add up to the full 10 seconds. On the way the refresh
                // timer fires at 5 and at 10 seconds, which accounts for the two extra loads
                // counted below.
                clock.advance(9999);
                settle();
                EXPECT_TRUE(screen->isJoining());
                clock.advance(1);
            }
        }
        ASSERT_TRUE(spinUntil([screen] { return !screen->isJoining(); }));
        if (row.peerStep == Step::silent) {
            // The accept arrives after the browser has given up and must not open a match that the
            // player was just told had failed.
            peer.sendText(R"({"type":"join_accepted","player_number":2,"room_id":"room-1"})");
            settle(100);
            EXPECT_EQ(navigator->currentRouteName(), "/lobby-browser");
        }
        // The same text is looked for in the state, in the label, in the snack bar and in the log,
        // as each is filled separately.
        EXPECT_EQ(screen->error(), row.text);
        EXPECT_EQ(screen->view(), LobbyBrowserScreen::View::error);
        EXPECT_EQ(shownText(screen, "errorText").toStdString(), row.text);
        EXPECT_NE(shownChild<QPushButton>(screen, "retryButton"), nullptr);
        // The snack bar belongs to the navigator and puts its own words in front of the text.
        EXPECT_EQ(navigator->snackBarText().toStdString(), "Failed to join: " + row.text);
        EXPECT_TRUE(log.contains("[LobbyBrowser] Join error: " + row.text));
        if (!row.alsoLogged.empty()) {
            EXPECT_TRUE(log.contains(row.alsoLogged));
        }
        // Nothing keeps a connection to the game server for a join that failed.
        ASSERT_TRUE(spinUntil([this] { return peer.openConnections() == 0; }));
        peer.setRefusing(false);
        // The failure starts a refresh (beside the timer's two during a silent room); it fails,
        // and the join's error stays.
        const int loads = loadsBefore + 1 + (row.peerStep == Step::silent ? 2 : 0);
        // No reply is queued for these refreshes, so the server answers 500. They may also arrive
        // late, hence at least this many and not exactly.
        ASSERT_TRUE(spinUntil([this, loads] { return server.count(kListRoute) >= loads; }));
        settle();
        EXPECT_EQ(screen->view(), LobbyBrowserScreen::View::error);
        // The next refresh that succeeds brings the list back.
        server.push(kListRoute, 200, lobbyList({lobbyJson("l1", "hostess", "Hostess's Game")}));
        clock.advance(LobbyBrowserScreen::kRefreshPeriodMs);
        ASSERT_TRUE(spinUntil([screen] { return screen->view() == LobbyBrowserScreen::View::list; }));
        EXPECT_FALSE(screen->error().has_value());
        // The rows that end before the game server is contacted must not have opened a connection.
        // The unreachable one is left out, because it does try to connect.
        if (row.peerStep == Step::none && row.name != "the game server unreachable") {
            EXPECT_EQ(peer.connectionCount(), connectionsBefore);
        }
        // Brings the next row back to "/online-mode". The screen has to be deleted for good, or
        // its timer would still run on the shared clock and take the replies queued for the next
        // screen.
        navigator->pop();
        navigator->finishTransition();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(LobbyBrowserScriptedTest, ASecondJoinDoesNothingAndTheJoiningOverlayShows) {
    LogCapture log;
    LobbyBrowserScreen* screen = openListed(goodDecks());
    pushGoodUpload();
    // The claim is held, which keeps the join in progress for as long as the test needs to look at
    // it.
    server.push("POST /api/lobbies/l1/join", 409, R"({"error":"Lobby is no longer open"})", true);
    ASSERT_TRUE(pressJoin(screen));
    ASSERT_TRUE(spinUntil([this] { return server.heldCount() == 1; }));
    EXPECT_EQ(screen->view(), LobbyBrowserScreen::View::joining);
    EXPECT_FALSE(shownChild<QToolButton>(screen, "refreshButton")->isEnabled());
    EXPECT_FALSE(screen->cardAt(0)->findChild<QPushButton*>("joinButton")->isEnabled());
    // The refresh goes on underneath the overlay.
    server.push(kListRoute, 200, lobbyList({lobbyJson("l1", "hostess", "Hostess's Game"), lobbyJson("l2", "b", "B")}));
    clock.advance(LobbyBrowserScreen::kRefreshPeriodMs);
    // The new list is taken over while the overlay stays, so a refresh must not end the joining
    // state.
    ASSERT_TRUE(spinUntil([screen] { return screen->lobbies().size() == 2; }));
    EXPECT_EQ(screen->view(), LobbyBrowserScreen::View::joining);

    // Called directly because the Join buttons are disabled during a join; the method has to turn
    // a second call away by itself. detach starts it without waiting for its end.
    detach(screen->_joinLobby(screen->lobbies()[1]), "second join");
    settle(100);
    EXPECT_EQ(server.count("POST /api/lobbies/l2/join"), 0);
    // Counts the uploads begun: one in all means that the second join stopped before its first
    // step, not merely before its claim.
    int syncs = 0;
    for (const std::string& line : log.lines()) {
        syncs += line == "[LobbyBrowser] Syncing deck to server..." ? 1 : 0;
    }
    EXPECT_EQ(syncs, 1);

    const QImage image = savePng(navigator.get(), "joining_1280x800");
    QLabel* text = shownChild<QLabel>(screen, "joiningText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Joining game...");
    // Some light pixel on the text's middle row is enough, as the exact shade varies at the
    // smoothed edges of the letters.
    EXPECT_TRUE(anyPixelOnMiddleRow(image, navigator.get(), text, [](QColor c) { return c.lightness() > 200; }))
        << "the joining text is drawn in white";
    auto* spinner = shownChild<ProgressSpinner>(screen, "joiningSpinner");
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isSpinning());

    // Queued before the claim is answered, since the failed join starts a refresh of its own.
    server.push(kListRoute, 200, "[]");
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([screen] { return !screen->isJoining(); }));
    EXPECT_TRUE(shownChild<QToolButton>(screen, "refreshButton")->isEnabled());
}

// A claim already on its way cannot be called back, so the service may still grant it after the
// player has left. The rest of the join then runs without its screen: it may log the claim, but it
// must neither connect to the game server nor report an error.
TEST_F(LobbyBrowserScriptedTest, LeavingBeforeTheLobbyAnswersFinishesTheClaimButConnectsToNothing) {
    LogCapture log;
    LobbyBrowserScreen* screen = openListed(goodDecks());
    pushGoodUpload();
    server.push("POST /api/lobbies/l1/join", 200,
                Json{{"lobbyId", "l1"},
                     {"gameToken", "tok-2"},
                     {"gameServerUrl", peerUrl},
                     {"roomId", "room-1"},
                     {"opponentUsername", "hostess"},
                     {"playerNumber", 2}}
                    .dump(),
                true);
    ASSERT_TRUE(pressJoin(screen));
    ASSERT_TRUE(spinUntil([this] { return server.heldCount() == 1; }));
    // Popped while the claim is still unanswered; the deletion below makes sure that the screen is
    // really gone when the answer comes.
    navigator->pop();
    navigator->finishTransition();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([&log] { return log.contains("[LobbyBrowser] Joined lobby, opponent: hostess"); }));
    // A longer wait than usual, to give an unwanted connection the time to reach the peer.
    settle(200);
    EXPECT_EQ(peer.connectionCount(), 0);
    EXPECT_FALSE(log.contains("[LobbyBrowser] Connecting to game server"));
    EXPECT_FALSE(log.contains("[LobbyBrowser] Join error"));
    EXPECT_EQ(navigator->currentRouteName(), "/online-mode");
}

TEST_F(LobbyBrowserScriptedTest, TheEmptyStateIsDrawn) {
    server.push(kListRoute, 200, "[]");
    LobbyBrowserScreen* screen = open(goodDecks());
    ASSERT_TRUE(spinUntil([screen] { return screen->view() == LobbyBrowserScreen::View::empty; }));
    settle();
    const QImage image = savePng(navigator.get(), "empty_1280x800");
    QLabel* door = shownChild<QLabel>(screen, "emptyIcon");
    ASSERT_NE(door, nullptr);
    // The glyph's outline covers only a few pixels of the row, so one light pixel among them is
    // enough.
    EXPECT_TRUE(anyPixelOnMiddleRow(image, navigator.get(), door, [](QColor c) { return c.lightness() > 150; }))
        << "the door glyph is drawn light on the dark page";
    QPushButton* refresh = shownChild<QPushButton>(screen, "emptyRefreshButton");
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->text(), "Refresh");
    // The page fades from dark purple at the top to black at the bottom.
    const QColor top = image.pixelColor(20, 60);
    const QColor bottom = image.pixelColor(20, 795);
    EXPECT_GT(top.blue(), top.green());
    EXPECT_GT(top.lightness(), bottom.lightness());
    EXPECT_LT(bottom.lightness(), 10);
}

// --- Against the real development service and its game server ---

class LobbyBrowserOnlineTest : public test::DevOnlineFixture {
protected:
    void SetUp() override {
        // The base comes first because it brings up the service and the accounts; the local
        // database and the settings are then reset on top of it. TearDown goes the other way
        // round.
        DevOnlineFixture::SetUp();
        DatabaseHelper::resetForTesting();
        DatabaseHelper::initializeDatabaseFactory();
        AvatarService::resetInstance();
        setTimeScale(0);
        AnimationConfig::resetForTests();
        UISettings::resetInstance();
        navigator.reset(makeNavigator());
    }
    void TearDown() override {
        navigator.reset();
        settle(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseHelper::resetForTesting();
        AvatarService::resetInstance();
        DevOnlineFixture::TearDown();
    }
    // A lobby of the player's, made through the service's REST path at the service's time.
    std::string host(test::OnlinePlayer& player, const std::string& name) {
        // The service stamps the lobby with the time in clockSeconds, so a test sets that before
        // the call to give the lobby its age. The id is empty if the answer has none.
        const HttpResponse created = runTask(
            player.auth->authenticatedPost("/api/lobbies", Json{{"deckId", player.deckId}, {"lobbyName", name}}));
        EXPECT_EQ(created.statusCode, 200) << created.body;
        return Json::parse(created.body).value("lobbyId", "");
    }
    QDateTime serviceTime(int64_t seconds) const { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

    std::unique_ptr<Navigator> navigator;
};

TEST_F(LobbyBrowserOnlineTest, OtherPlayersLobbiesAreListedAndJoiningOneStartsTheMatch) {
    // Holds the screen's refresh timer still. It is separate from clockSeconds, which is the
    // service's time.
    test::ManualClock clock;
    // The lobbies are made at 0, 30 and 50 seconds from here, and the screen's now is set to 60.
    // Their ages are therefore 60, 30 and 10 seconds, shown as 1m, 30s and 10s.
    const int64_t start = clockSeconds;
    test::OnlinePlayer ann = test::onlinePlayer(baseUrl(), cards(), "ann");
    test::OnlinePlayer bea = test::onlinePlayer(baseUrl(), cards(), "bea");
    test::OnlinePlayer cid = test::onlinePlayer(baseUrl(), cards(), "cid");
    const std::string first = host(ann, "Ann's Arena");
    clockSeconds = start + 30;
    // The long name belongs to the lobby whose Join button is measured below, so the button has to
    // keep its place beside it.
    const std::string second = host(bea, "Bea battles anyone, any deck, any time, come and lose to the best in town");
    clockSeconds = start + 50;
    host(cid, "Cid's Game");

    // The guest's own account and its saved deck, through the local database.
    ASSERT_TRUE(runTask(auth().registerAccount("guest", "guest@test", "password1")).success);
    const Json deck = test::onlineTestDeck(cards());
    // The test deck names its cards one by one, so each id becomes an entry with a count of 1.
    CardCounts counts;
    for (const auto& id : deck["cardIds"]) {
        counts.emplace_back(id.get<std::string>(), 1);
    }
    const auto saved =
        runTask(DatabaseHelper::instance().saveDeck({.deckName = "Guest deck",
                                                     .kingCardId = deck["kingCardId"].get<std::string>(),
                                                     .castleCardId = deck["castleCardId"].get<std::string>(),
                                                     .cardCounts = counts}));
    ASSERT_TRUE(saved.has_value());
    // Read back from the database, so that the browser gets records as the database gives them and
    // not ones built by hand.
    const std::vector<SqlRow> decks = runTask(DatabaseHelper::instance().getAllDecks());
    ASSERT_EQ(decks.size(), 1u);

    LogCapture log;
    // Captured by value below, because the screen calls the function again whenever it works out
    // an age.
    const QDateTime now = serviceTime(start + 60);
    auto* screen = new LobbyBrowserScreen(decks, 0, nullptr, {.timers = &clock, .now = [now] { return now; }});
    navigator->push(screen, "/lobby-browser");
    navigator->finishTransition();
    ASSERT_TRUE(spinUntil([screen] { return screen->view() == LobbyBrowserScreen::View::list; }));
    settle(100);
    ASSERT_EQ(screen->lobbies().size(), 3u);
    // In the order of creation, the oldest lobby first, which is also the order of the rows.
    const std::vector<std::pair<QString, QString>> expected{{"ann", "1m ago"}, {"bea", "30s ago"}, {"cid", "10s ago"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QWidget* card = screen->cardAt(i);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->findChild<QLabel*>("hostName")->text(), expected[i].first);
        EXPECT_EQ(card->findChild<QLabel*>("lobbyAge")->text(), expected[i].second);
        EXPECT_EQ(card->findChild<QLabel*>("eloBadge")->text(), "ELO 1000");
    }

    const QImage image = savePng(navigator.get(), "three_lobbies_1280x800");
    QWidget* card = screen->cardAt(1);
    // Amber means strong red, medium green and little blue; the ranges leave room for smoothed
    // letters on the badge.
    EXPECT_TRUE(anyPixelOnMiddleRow(image, navigator.get(), card->findChild<QLabel*>("eloBadge"), [](QColor c) {
        return c.red() > 200 && c.green() > 130 && c.blue() < 80;
    })) << "the ELO badge is amber";
    auto* join = card->findChild<QPushButton*>("joinButton");
    // Six pixels in from the left at half height lies beside the caption, so the fill is read.
    const QColor fill = image.pixelColor(join->mapTo(navigator.get(), QPoint(6, join->height() / 2)));
    EXPECT_EQ(fill, QColor::fromRgba(MaterialColors::deepPurple.shade(500))) << "the filled Join button";
    const QRect joinBox(join->mapTo(navigator.get(), QPoint(0, 0)), join->size());
    EXPECT_GT(joinBox.right(), 1280 - 60) << "Join sits at the card's right";

    // Joining Bea's lobby: the deck goes up, the lobby is claimed, the room entered.
    ASSERT_TRUE(test::click(join));
    // Upload, claim and connection all go through a real service here, so the limit is longer than
    // for the scripted tests.
    ASSERT_TRUE(
        spinUntil([this] { return navigator->currentRouteName() == "/multiplayer-game"; }, std::chrono::seconds(20)));
    auto* match = qobject_cast<MultiplayerGameScreen*>(navigator->currentPage());
    ASSERT_NE(match, nullptr);
    // The match must have been given all that the join learned: the server's address, the
    // opponent's name, and number 2 for the player who joins.
    const GameModeConfig& config = match->session().config();
    EXPECT_EQ(config.networkMode, NetworkMode::online);
    EXPECT_EQ(config.username, std::optional<std::string>("guest"));
    EXPECT_EQ(config.localPlayerNumber, 2);
    EXPECT_EQ(config.remotePlayerName, std::optional<std::string>("bea"));
    EXPECT_EQ(config.gameServerUrl, std::optional<std::string>(service->gameServerUrl()));
    EXPECT_TRUE(log.contains("[LobbyBrowser] Joining lobby " + second + "..."));
    EXPECT_TRUE(log.contains("[LobbyBrowser] Joined lobby, opponent: bea"));
    EXPECT_TRUE(log.contains("[LobbyBrowser] Joined room "));
    // Asked with the host's own account, to see the state on the service and not only what the
    // browser believes.
    const HttpResponse status = runTask(bea.auth->authenticatedGet("/api/lobbies/" + second));
    EXPECT_EQ(Json::parse(status.body).value("status", ""), "in_game") << status.body;
    // The first lobby has to be waiting still: joining one must leave the others open.
    const HttpResponse untouched = runTask(ann.auth->authenticatedGet("/api/lobbies/" + first));
    EXPECT_EQ(Json::parse(untouched.body).value("status", ""), "waiting");
}

} // namespace
} // namespace zd::lobby_browser_test
