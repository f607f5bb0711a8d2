// One program of a LAN match between two processes, for the end-to-end road that starts two of
// them. It starts exactly as the program's entry does (the start-up steps, the application root,
// the first route), offscreen at 1280 × 800, at time scale 0 with the frame ticker on a manual
// clock, and then a person plays the road through the window with synthesized mouse presses and
// key strokes: the splash, the main menu's "LAN Play", the name typed, host or join, the match
// to its result banner, "BACK" (or the departure dialog's "Return to Menu").
//
// What a test may choose comes in as options: the role and the typed name, the LAN endpoints
// (bound to 127.0.0.1, announcements sent to 127.0.0.1: nothing leaves the machine), the host's
// seed and coin, the journal file, the data folder, who plays this side (the scripted person, or
// the computer through the session's test setting), a saved deck to put in the database, and the
// client's test moves (leaving in its own turn N, one forged frame after its fourth action).
// What the program saw comes out as its console (stdout), its journal, its grabs (PNG) and one
// result file (JSON), written when the road ends, whichever way.

#include "animation/animation_config.h"
#include "audio/sdl_audio_engine.h"
#include "data/database_helper.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/network/lan_discovery.h"
#include "game/network/multiplayer_game_session.h"
#include "game/network/remote_player_controller.h"
#include "game/sim/match_journal.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/files.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/log_tap.h"
#include "platform/secure_store.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "screens/debug/widgets/socket_zones.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "screens/my_app.h"
#include "screens/online/login_screen.h"
#include "screens/online/matchmaking_screen.h"
#include "screens/online/multiplayer_game_screen.h"
#include "screens/online/online_mode_screen.h"
#include "screens/start_up.h"
#include "services/auth_service.h"
#include "support/coarse_frames.h"
#include "support/loopback_port.h"
#include "support/manual_clock.h"
#include "support/scripted_match_person.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::clickableNamed;
using test::clickNamed;

constexpr int kPeerStepMs = 50;
constexpr int kPeerFrameMs = 200;
// How far the match's clock moves on between two looks of the person in its own turns: a frame.
constexpr int kPersonLookMs = kPeerFrameMs;
// The longest the journal is given on the wall to fall quiet once the result shows.
constexpr int kJournalSettleWallMs = 10000;
// The longest wait on the other program (its start, its announcement, its deal) on the wall.
constexpr int kNetworkWaitMs = 180000;
// The longest rest on the wall between two steps of the clock while this program waits on the
// other one.
constexpr int kWallRestMs = 25;

struct PeerOptions {
    bool host = true;
    QString name = QStringLiteral("Player");
    QString dataDir;
    int gamePort = 0;
    int discoveryPort = 0;
    std::optional<uint32_t> seed;
    bool coin = true;
    QString journal;
    bool computer = false;
    QString outDir;
    QString savedDeck;
    int leaveAtOwnTurn = 0;
    QString forge;
    // The host's computer stops at its battle phase (a person thinking there) until the match
    // ends: a test that kills the client on that word then meets the host at one place.
    bool holdInBattle = false;
    int wallLimitS = 900;
    // Online: the service's API base (empty: the LAN road) and the account typed into its forms
    // (the name is the user name). The password comes through the environment, not an option:
    // every user of the machine can read a process's options.
    QString apiBase;
    QString email;
    QString password;
    // Logs out once registered and logs in again through the form.
    bool relogin = false;
    // "Find Match" waits until this file exists (the test makes it once the other program is
    // queued, so that the queue's order is known).
    QString queueAfter;
};

QJsonArray peerRectJson(const QRect& rect) { return QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()}; }

QJsonArray peerTexts(const std::vector<std::string>& lines) {
    QJsonArray out;
    for (const std::string& line : lines) {
        out.append(QString::fromStdString(line));
    }
    return out;
}

QRect peerWindowRect(QWidget* widget) { return test::ScriptedMatchPerson::windowRect(widget, widget->rect()); }

class PeerRoad {
public:
    explicit PeerRoad(PeerOptions options) : m_options(std::move(options)), m_log(true) {}

    ~PeerRoad() {
        m_person.reset();
        Ticker::instance().useRealTime();
    }

    int run() {
        m_wall.start();
        Ticker::instance().useTimeSource(m_clock, [this] { return m_clock.now(); });
        // Coarse frames: every frame repaints the animated pages (under the sanitizers a frame of
        // the board costs tens of milliseconds), and the road needs only their ends.
        Ticker::instance().setFrameIntervalMs(kPeerFrameMs);
        m_clock.setLongestStepMs(kPeerFrameMs);
        StartUpOptions startUp;
        // No management service listens for these programs: a port of their own each.
        startUp.managementPort = test::freeLoopbackPort();
        if (!m_options.apiBase.isEmpty()) {
            // Only a debug build talks to a service over plain http (the development service).
            startUp.appMode = "debug";
        }
        bool started = false;
        try {
            test::runTask(zd::startUp(&m_window, startUp), std::chrono::seconds(180));
            started = true;
        } catch (const std::exception& error) {
            fail(std::string("the program did not start: ") + error.what());
        }
        if (started) {
            // The window of a person's screen; the matches' activations shown at their fastest.
            AnimationConfig::instance().setSpeedMultiplier(AnimationConfig::kMinMultiplier);
            m_window.resize(1280, 800);
            m_window.show();
            if (m_options.savedDeck.isEmpty() || saveDeck()) {
                if (m_options.apiBase.isEmpty()) {
                    road();
                } else {
                    onlineRoad();
                }
            }
        }
        writeResult();
        return m_failure.empty() ? 0 : 1;
    }

private:
    // --- Time and failure ---
    void step(int ms = kPeerStepMs) { m_clock.advance(ms); }
    bool outOfTime() const { return m_wall.elapsed() > int64_t{m_options.wallLimitS} * 1000; }
    bool stepUntil(const std::function<bool()>& done, int limitMs = 10000) {
        for (int waited = 0; waited <= limitMs && !outOfTime(); waited += kPeerStepMs) {
            if (done()) {
                return true;
            }
            step();
        }
        return done();
    }
    // The same, bounded by the clock on the wall: what the network brings comes in real time.
    // Here the clock never runs ahead of the wall: it moves a step once the wall has moved as
    // far. The other program answers in real time, however busy the machine, so a limit of this
    // program's own on such an answer (a connection's open, ten seconds) must not end sooner on
    // the wall than it would for a person.
    bool stepUntilWall(const std::function<bool()>& done, int wallMs) {
        QElapsedTimer waited;
        waited.start();
        int64_t stepped = 0;
        while (waited.elapsed() <= wallMs && !outOfTime()) {
            if (done()) {
                return true;
            }
            if (waited.elapsed() >= stepped + kPeerStepMs) {
                step();
                stepped += kPeerStepMs;
            }
            // What the other program sends comes as events: the rest sleeps until one brings the
            // end, 25 ms at most.
            test::waitForEvents(done, std::chrono::milliseconds(kWallRestMs), std::chrono::milliseconds(kWallRestMs));
        }
        return done();
    }
    void fail(const std::string& why) {
        if (!m_failure.empty()) {
            return;
        }
        m_failure = why;
        std::printf("[PeerRoad] FAILED: %s\n", why.c_str());
        std::fflush(stdout);
        if (m_window.isVisible()) {
            shot("last_grab");
        }
    }
    void note(const std::string& line) {
        std::printf("[PeerRoad] %s\n", line.c_str());
        std::fflush(stdout);
    }
    QString shot(const QString& name) {
        const QImage image = test::grabWindow(&m_window);
        const QString file = QDir(m_options.outDir).filePath(name + ".png");
        image.save(file, "PNG", test::kShotPngQuality);
        m_shots[name] = file;
        return file;
    }

    Navigator* navigator() const { return m_window.findChild<Navigator*>(); }
    std::vector<std::string> routes() const {
        Navigator* nav = navigator();
        return nav ? nav->routeNames() : std::vector<std::string>{};
    }
    std::string topRoute() const {
        const auto names = routes();
        return names.empty() ? std::string() : names.back();
    }
    QLabel* shownLabel(const QString& text) const {
        for (QLabel* label : m_window.findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == text) {
                return label;
            }
        }
        return nullptr;
    }

    // --- Before the road: the saved deck the host picks ---
    bool saveDeck() {
        std::string error;
        const auto text =
            AssetBundle::instance().loadString("assets/decks/" + m_options.savedDeck.toStdString() + ".json", &error);
        if (!text) {
            fail("no deck file " + m_options.savedDeck.toStdString() + ": " + error);
            return false;
        }
        const auto deck = parseJsonText(*text, "deck");
        SaveDeckRequest request;
        request.deckName = deck.value("deckName", std::string());
        request.kingCardId = deck.value("kingCardId", std::string());
        request.castleCardId = deck.value("castleCardId", std::string());
        request.relicCardIds = deck.value("relicCardId", std::string());
        for (const auto& entry : deck.value("cards", nlohmann::ordered_json::array())) {
            request.cardCounts.emplace_back(entry.value("cardId", std::string()), entry.value("count", int64_t{0}));
        }
        m_deckName = QString::fromStdString(request.deckName);
        const auto id =
            test::runTask(DatabaseHelper::instance().saveDeck(std::move(request)), std::chrono::seconds(30));
        if (!id) {
            fail("the deck could not be saved");
            return false;
        }
        return true;
    }

    // --- The road ---
    bool leaveSplash() {
        if (!stepUntil([&] { return routes() == std::vector<std::string>{"/splash"}; })) {
            fail("the program did not open on the splash");
            return false;
        }
        // The splash takes a click once it is ready.
        if (!test::passSplash(
                m_clock, m_window, [&](int ms) { step(ms); },
                [&](const std::function<bool()>& done) { return stepUntil(done); },
                [&] { return routes() == std::vector<std::string>{"/main-menu"}; })) {
            fail("the splash did not give way to the main menu");
            return false;
        }
        return true;
    }

    void road() {
        if (!leaveSplash()) {
            return;
        }
        if (!stepUntil([] { return clickableNamed("LAN Play") != nullptr; }) || !clickNamed("LAN Play")) {
            return fail("no main menu entry \"LAN Play\" to click");
        }
        if (!stepUntil([&] { return topRoute() == "/lan-mode" && clickableNamed("Your name") != nullptr; })) {
            return fail("\"LAN Play\" did not open the LAN menu");
        }
        if (!test::typeInto("Your name", m_options.name)) {
            return fail("the name field cannot be typed into");
        }
        step();
        if (m_options.host ? !hostGame() : !joinGame()) {
            return;
        }
        playMatch();
    }

    bool hostGame() {
        if (!clickNamed("Sun (1st)")) {
            fail("no \"Sun (1st)\" side to choose");
            return false;
        }
        step();
        if (!m_deckName.isEmpty() && !pickSavedDeck()) {
            return false;
        }
        if (!clickNamed("Host Game")) {
            fail("\"Host Game\" cannot be clicked");
            return false;
        }
        QWidget* box = nullptr;
        if (!stepUntil([&] {
                box = nullptr;
                for (QWidget* widget : m_window.findChildren<QWidget*>("connectionInfo")) {
                    if (widget->isVisible()) {
                        box = widget;
                    }
                }
                return topRoute() == "/lan-host" && box != nullptr && shownLabel("Waiting for Player 2...");
            })) {
            fail("\"Host Game\" did not open the waiting host screen");
            return false;
        }
        // At once: a player may join at the next step, and the page is built anew then.
        m_rects["connectionInfo"] = peerRectJson(peerWindowRect(box));
        if (QLabel* head = shownLabel("Connection Info")) {
            m_rects["connectionHead"] = peerRectJson(peerWindowRect(head));
        }
        shot("host_waiting");
        note("host waiting for a player");
        // The client's join shows "Player Connected!" for half a second of the clock on the wall.
        if (!stepUntilWall(
                [&] {
                    if (shownLabel("Player Connected!")) {
                        m_sawPlayerConnected = true;
                    }
                    return m_window.findChild<MultiplayerGameScreen*>() != nullptr;
                },
                kNetworkWaitMs)) {
            fail("no player joined the hosted game");
            return false;
        }
        return true;
    }

    bool pickSavedDeck() {
        if (!stepUntil([] { return clickableNamed("Saved Deck") != nullptr; }) || !clickNamed("Saved Deck")) {
            fail("\"Saved Deck\" cannot be chosen");
            return false;
        }
        QComboBox* list = nullptr;
        if (!stepUntil([&] {
                list = qobject_cast<QComboBox*>(clickableNamed("Select deck..."));
                return list != nullptr && list->count() > 0;
            })) {
            fail("the saved decks' list did not show");
            return false;
        }
        int row = -1;
        for (int i = 0; i < list->count(); ++i) {
            if (list->itemText(i).startsWith(m_deckName)) {
                row = i;
            }
        }
        if (row < 0) {
            fail("the saved deck is not in the list");
            return false;
        }
        QAbstractItemView* view = nullptr;
        for (int attempt = 0; attempt < 3 && view == nullptr; ++attempt) {
            if (!clickNamed("Select deck...")) {
                fail("the saved decks' list cannot be opened");
                return false;
            }
            stepUntil([&] { return (view = test::openPopupList()) != nullptr; }, 3000);
        }
        if (view == nullptr || !test::clickPopupListRow(*view, row)) {
            fail("the saved deck cannot be picked from the list");
            return false;
        }
        if (!stepUntil([&] { return list->currentIndex() == row; })) {
            fail("the saved deck was not taken");
            return false;
        }
        step(300);
        return true;
    }

    bool joinGame() {
        if (!clickNamed("Join Game")) {
            fail("\"Join Game\" cannot be clicked");
            return false;
        }
        const QString rowName = m_options.name + "'s Game";
        QWidget* row = nullptr;
        // Heard through the host's announcement, every 2 s of the clock on the wall.
        if (!stepUntilWall([&] { return topRoute() == "/lan-join" && (row = clickableNamed(rowName)) != nullptr; },
                           kNetworkWaitMs)) {
            fail("no game \"" + rowName.toStdString() + "\" appeared under \"Games on Network\"");
            return false;
        }
        step(200);
        row = clickableNamed(rowName);
        if (row == nullptr) {
            fail("the game's row went away");
            return false;
        }
        m_rects["gameRow"] = peerRectJson(peerWindowRect(row));
        shot("join_list");
        if (!test::click(row)) {
            fail("the game's row cannot be clicked");
            return false;
        }
        if (!stepUntilWall([&] { return m_window.findChild<MultiplayerGameScreen*>() != nullptr; }, kNetworkWaitMs)) {
            fail("the join did not open the match");
            return false;
        }
        return true;
    }

    // --- The online road: the hub, the account, the queue ---
    QLabel* shownLabelNamed(const QString& objectName) const {
        for (QLabel* label : m_window.findChildren<QLabel*>(objectName)) {
            if (label->isVisible()) {
                return label;
            }
        }
        return nullptr;
    }
    QString shownText(const QString& objectName) const {
        QLabel* label = shownLabelNamed(objectName);
        return label ? label->text() : QString();
    }
    OnlineModeScreen* onlineHub() const {
        OnlineModeScreen* hub = m_window.findChild<OnlineModeScreen*>();
        return hub && hub->isVisible() ? hub : nullptr;
    }
    LoginScreen* loginForm() const {
        LoginScreen* form = m_window.findChild<LoginScreen*>();
        return form && form->isVisible() ? form : nullptr;
    }
    // The hub logged in, its profile card drawn with what the service said.
    bool hubShowsProfile() const {
        OnlineModeScreen* hub = onlineHub();
        return hub && !hub->isLoading() && !hub->isLoadingDecks() && AuthService::instance().isLoggedIn() &&
               shownLabelNamed("eloChip") != nullptr;
    }
    QJsonObject hubTexts() const {
        QJsonObject texts;
        for (const char* name : {"eloChip", "rankChip", "recordLine"}) {
            texts[name] = shownText(name);
        }
        return texts;
    }

    void onlineRoad() {
        if (!leaveSplash() || !openOnlineHub()) {
            return;
        }
        if (!stepUntilWall([] { return clickableNamed("Login / Register") != nullptr; }, kNetworkWaitMs)) {
            return fail("the hub did not offer \"Login / Register\" while logged out");
        }
        m_online["loggedOutOffered"] = true;
        if (!registerAccount()) {
            return;
        }
        if (!awaitProfile("the registration")) {
            return;
        }
        m_online["hubAfterRegister"] = hubTexts();
        if (QWidget* card = m_window.findChild<QWidget*>("profileCard")) {
            m_rects["profileCard"] = peerRectJson(peerWindowRect(card));
        }
        shot("hub_logged_in");
        note("registered and logged in");
        if (m_options.relogin && !logoutAndLogin()) {
            return;
        }
        if (!findMatch()) {
            return;
        }
        playMatch();
    }

    bool openOnlineHub() {
        if (!stepUntil([] { return clickableNamed("Online Play") != nullptr; }) || !clickNamed("Online Play")) {
            fail("no main menu entry \"Online Play\" to click");
            return false;
        }
        if (!stepUntilWall([&] { return topRoute() == "/online-mode" && onlineHub() && !onlineHub()->isLoading(); },
                           kNetworkWaitMs)) {
            fail("\"Online Play\" did not open the online hub");
            return false;
        }
        return true;
    }

    bool awaitProfile(const std::string& after) {
        if (!stepUntilWall([&] { return hubShowsProfile(); }, kNetworkWaitMs)) {
            fail(after + " did not lead back to the logged-in hub");
            return false;
        }
        step(300);
        return true;
    }

    bool registerAccount() {
        if (!clickNamed("Login / Register") || !stepUntil([&] { return loginForm() != nullptr; })) {
            fail("\"Login / Register\" did not open the login form");
            return false;
        }
        if (!stepUntil([] { return clickableNamed("Don't have an account? Register") != nullptr; }) ||
            !clickNamed("Don't have an account? Register") ||
            !stepUntil([] { return clickableNamed("Email") != nullptr; })) {
            fail("the form did not switch to registration");
            return false;
        }
        for (const auto& [field, text] :
             {std::pair{"Username", m_options.name}, std::pair{"Email", m_options.email},
              std::pair{"Password", m_options.password}, std::pair{"Confirm Password", m_options.password}}) {
            if (!test::typeInto(field, text)) {
                fail(std::string("the field \"") + field + "\" cannot be typed into");
                return false;
            }
            step();
        }
        // The typed password is drawn as dots only.
        auto* password = qobject_cast<QLineEdit*>(clickableNamed("Password"));
        if (!password) {
            fail("no password field");
            return false;
        }
        m_online["passwordHidden"] = password->echoMode() == QLineEdit::Password &&
                                     password->displayText() != password->text() &&
                                     password->text() == m_options.password;
        m_rects["passwordField"] = peerRectJson(peerWindowRect(password));
        if (QWidget* button = clickableNamed("Create Account")) {
            m_rects["createAccount"] = peerRectJson(peerWindowRect(button));
        }
        step(300);
        shot("register_form");
        if (!clickNamed("Create Account")) {
            fail("\"Create Account\" cannot be clicked");
            return false;
        }
        return true;
    }

    bool logoutAndLogin() {
        if (!clickNamed("Logout") ||
            !stepUntilWall([] { return clickableNamed("Login / Register") != nullptr; }, kNetworkWaitMs)) {
            fail("\"Logout\" did not log the account out");
            return false;
        }
        m_online["loggedOut"] = !AuthService::instance().isLoggedIn();
        if (!clickNamed("Login / Register") || !stepUntil([&] { return loginForm() != nullptr; })) {
            fail("\"Login / Register\" did not open the login form again");
            return false;
        }
        // The form opens in login mode: no e-mail field, the switch to registration offered.
        if (!stepUntil([] { return clickableNamed("Don't have an account? Register") != nullptr; }) ||
            clickableNamed("Email") != nullptr) {
            fail("the login form did not open in login mode");
            return false;
        }
        if (!test::typeInto("Username", m_options.name) || !test::typeInto("Password", m_options.password)) {
            fail("the login form's fields cannot be typed into");
            return false;
        }
        step();
        if (!clickNamed("Login")) {
            fail("\"Login\" cannot be clicked");
            return false;
        }
        if (!awaitProfile("the login")) {
            return false;
        }
        m_online["relogged"] = AuthService::instance().username().value_or("") == m_options.name.toStdString();
        m_online["hubAfterLogin"] = hubTexts();
        note("logged out and in again");
        return true;
    }

    bool findMatch() {
        QWidget* row = nullptr;
        if (!stepUntil([&] { return (row = clickableNamed(m_deckName)) != nullptr; })) {
            fail("the saved deck's row is not on the hub");
            return false;
        }
        QJsonObject parts;
        for (const char* name : {"championName", "castleName", "relicName"}) {
            QLabel* label = row->findChild<QLabel*>(name);
            parts[name] = label ? label->text() : QString();
        }
        m_online["deckRow"] = parts;
        if (!test::click(row) || !stepUntil([] { return clickableNamed("Find Match") != nullptr; })) {
            fail("choosing the deck did not enable \"Find Match\"");
            return false;
        }
        step(200);
        if (!m_options.queueAfter.isEmpty()) {
            note("waiting for the other program's queue");
            if (!stepUntilWall([&] { return QFile::exists(m_options.queueAfter); }, kNetworkWaitMs)) {
                fail("the other program did not join the queue");
                return false;
            }
        }
        m_findMatchAt = QDateTime::currentMSecsSinceEpoch();
        if (!clickNamed("Find Match")) {
            fail("\"Find Match\" cannot be clicked");
            return false;
        }
        note("Find Match clicked");
        QStringList statuses;
        bool syncing = false;
        bool searchShot = false;
        const bool reached = stepUntilWall(
            [&] {
                if (!syncing) {
                    for (QWidget* button : test::shownWidgetsNamed("Find Match")) {
                        auto* push = qobject_cast<QPushButton*>(button);
                        syncing = syncing || (push && push->text() == "Syncing deck...");
                    }
                }
                if (auto* queue = m_window.findChild<MatchmakingScreen*>(); queue && queue->isVisible()) {
                    const QString status = QString::fromStdString(queue->statusText());
                    if (statuses.isEmpty() || statuses.back() != status) {
                        statuses << status;
                    }
                    QLabel* seconds = shownLabelNamed("elapsedText");
                    if (!searchShot && status == "Searching for opponent..." && queue->elapsedSeconds() >= 1 &&
                        seconds) {
                        searchShot = true;
                        m_online["secondsShown"] = seconds->text();
                        m_rects["elapsedSeconds"] = peerRectJson(peerWindowRect(seconds));
                        shot("matchmaking_searching");
                    }
                }
                return matchScreen() != nullptr;
            },
            kNetworkWaitMs);
        m_online["syncingShown"] = syncing;
        m_online["queueStatuses"] = QJsonArray::fromStringList(statuses);
        if (!reached) {
            fail("the queue did not lead to the match screen");
            return false;
        }
        m_matchScreenAt = QDateTime::currentMSecsSinceEpoch();
        // The side the service seated this program on.
        m_online["playerNumber"] = matchScreen()->session().config().localPlayerNumber;
        writeResult(false);
        note("match screen reached");
        return true;
    }

    // The banner, the rating line 2 s later, BACK, and the hub again with the new profile.
    void onlineResult() {
        settleJournal();
        shot("result");
        if (!m_match.resultCard.isEmpty()) {
            m_rects["resultCard"] = peerRectJson(m_match.resultCard);
        }
        m_rects["board"] = peerRectJson(m_match.boardFrame);
        if (!stepUntilWall([&] { return shownLabelNamed("eloChange") != nullptr; }, 30000)) {
            return fail("the banner showed no rating line");
        }
        step(300);
        m_online["bannerElo"] = shownText("elo");
        m_online["bannerEloChange"] = shownText("eloChange");
        if (QLabel* elo = shownLabelNamed("elo")) {
            m_rects["bannerElo"] = peerRectJson(peerWindowRect(elo));
        }
        shot("result_rating");
        if (!m_person->leave()) {
            return;
        }
        m_routesAtEnd = routes();
        if (!openOnlineHub() || !awaitProfile("\"Online Play\" after the match")) {
            return;
        }
        m_online["hubAfterMatch"] = hubTexts();
        shot("hub_after");
    }

    // --- The match ---
    MultiplayerGameScreen* matchScreen() const { return m_window.findChild<MultiplayerGameScreen*>(); }

    void playMatch() {
        test::ScriptedMatchPerson::Hooks hooks;
        hooks.fail = [this](const std::string& why) { fail(why); };
        hooks.outOfTime = [this] { return outOfTime(); };
        hooks.onOwnMainPhase = [this](int64_t turn) { ownMainPhase(turn); };
        // The forged frame waits for the fourth action of this side; the host's battle phase is
        // told on the console for a test that waits for it.
        hooks.eachStep = [this] { watchStep(); };
        hooks.stepMs = kPersonLookMs;
        m_person.emplace(m_window, m_clock, m_log, m_match, std::move(hooks));
        m_screen = matchScreen();
        // The moment the other side went (the session says so before it acts on it), or, when the
        // host first applies what the client sent before it went, the moment that is done: what
        // this program journals after it, it plays alone.
        LogTap departure([this](std::string_view line) {
            const bool heard =
                m_departureEntries < 0 && line.find("disconnected during game") != std::string_view::npos;
            if (heard || line.find("[LanHost] The client's last actions") != std::string_view::npos) {
                MultiplayerGameScreen* screen = matchScreen();
                const MatchJournal* journal = screen ? screen->session().journal() : nullptr;
                m_departureEntries = journal ? static_cast<int64_t>(journal->entries().size()) : 0;
            }
        });
        m_watching = true;
        const bool played = m_options.computer ? m_person->watchToResult() : m_person->playToResult();
        m_watching = false;
        if (!played || !m_failure.empty()) {
            return;
        }
        if (m_person->stopped()) {
            leftMatch();
            return;
        }
        m_localPlayer = m_person->person();
        resultReached();
    }

    void ownMainPhase(int64_t turn) {
        ++m_ownMainPhases;
        if (!m_options.apiBase.isEmpty()) {
            // A test that ends this program in the match waits for this line.
            note("own main phase " + std::to_string(m_ownMainPhases) + " (turn " + std::to_string(turn) + ")");
        }
        if (m_ownMainPhases == 1) {
            firstMainPhase();
        }
        if (m_options.leaveAtOwnTurn > 0 && m_ownMainPhases == m_options.leaveAtOwnTurn) {
            note("leaving the match in its own turn " + std::to_string(m_ownMainPhases) + " (turn " +
                 std::to_string(turn) + ")");
            if (!clickNamed("Disconnect")) {
                return fail("the panel's \"Disconnect\" cannot be clicked");
            }
            // The match is left only once the question is answered.
            if (!stepUntil([] { return clickableNamed("Leave") != nullptr; })) {
                return fail("\"Disconnect\" asked nothing before leaving");
            }
            for (const char* part : {"LeaveMatchTitle", "LeaveMatchText"}) {
                m_leaveQuestion.append(shownText(part));
            }
            if (!clickNamed("Leave")) {
                return fail("the question's \"Leave\" cannot be clicked");
            }
            m_person->stopPlaying();
        }
    }

    void firstMainPhase() {
        UnifiedGameScreenBody* body = m_person->body();
        GameBoardWidget* board = m_person->board();
        // The hand and the phase's fade-in settle first. The computer's side is grabbed inside
        // the match's word of its main phase, the event loop held still: a step of the clock
        // there could play its whole turn, and turns after it, before the grab.
        if (m_options.computer) {
            m_clock.advanceWithoutEvents(600);
        } else {
            step(600);
        }
        shot("first_main_phase");
        // The button's place, also when a battle's overlay stands over it at this moment.
        QWidget* exit = clickableNamed("Disconnect", false);
        if (exit == nullptr) {
            const std::vector<QWidget*> shown = test::shownWidgetsNamed(QStringLiteral("Disconnect"));
            exit = shown.empty() ? nullptr : shown.front();
        }
        if (exit != nullptr) {
            m_rects["disconnect"] = peerRectJson(peerWindowRect(exit));
        }
        m_rects["board"] =
            peerRectJson(test::ScriptedMatchPerson::windowRect(body, body->frameRect(BodyPanel::gameBoard)));
        // The cell of this side's champion, drawn with its art.
        const PlayerState& own = m_person->personState();
        if (own.championUnit) {
            const QRectF cell = board->cellRectOnWidget(own.championUnit->position);
            m_rects["championCell"] = peerRectJson(test::ScriptedMatchPerson::windowRect(board, cell.toAlignedRect()));
        }
        if (QWidget* endTurn = clickableNamed("END TURN", false)) {
            m_rects["endTurn"] = peerRectJson(peerWindowRect(endTurn));
        }
        // The names both sides go by on this screen, and the panel's name of the other side.
        if (const UnifiedGameController* c = m_screen ? m_screen->controller() : nullptr;
            c != nullptr && c->gameManager->gameState) {
            const GameState& game = *c->gameManager->gameState;
            m_playerNames = {QString::fromStdString(game.player1.name), QString::fromStdString(game.player2.name)};
        }
        if (MultiplayerActionPanel* panel = m_screen ? m_screen->actionPanel() : nullptr) {
            m_opponentShown = panel->opponentName();
        }
    }

    // Every step of the match: the forged frame and the host's battle phase.
    void watchStep() {
        if (!m_watching || !m_screen) {
            return;
        }
        UnifiedGameController* controller = m_screen->controller();
        if (!controller || !controller->gameManager->gameState) {
            return;
        }
        const Player local = controller->localPlayer();
        if (!m_socketsHooked && controller->remoteController) {
            hookOtherSocketActions(*controller);
        }
        // The host's battle phase is told on the match's own word of it (its changed signal, at
        // the moment the phase began), not at a look that may come after the phase has passed.
        if (m_options.host && !m_battleHooked) {
            m_battleHooked = true;
            QObject::connect(controller, &UnifiedGameController::changed, &m_window, [this, controller] {
                const GameState* state = controller->gameManager->gameState.get();
                if (m_toldBattle || state == nullptr || state->phase != GamePhase::battlePhase ||
                    state->currentPlayer != controller->localPlayer() || state->turnNumber < 3) {
                    return;
                }
                m_toldBattle = true;
                if (m_options.holdInBattle) {
                    controller->isPaused = true;
                }
                note("the host's battle phase, turn " + std::to_string(state->turnNumber));
            });
        }
        // A forging client waits until the other program's own main phase has passed in this one's
        // match (its end came over the wire, so that program has shown it and taken its grab of
        // it): the frame then never lands before the picture the row compares against.
        if (!m_options.forge.isEmpty() && !m_peerPhaseHooked) {
            m_peerPhaseHooked = true;
            QObject::connect(controller, &UnifiedGameController::changed, &m_window, [this, controller] {
                const GameState* state = controller->gameManager->gameState.get();
                if (state == nullptr || m_peerMainPhasePassed) {
                    return;
                }
                const bool peersMainPhase =
                    state->phase == GamePhase::mainPhase && state->currentPlayer != controller->localPlayer();
                if (peersMainPhase) {
                    m_sawPeerMainPhase = true;
                } else if (m_sawPeerMainPhase) {
                    m_peerMainPhasePassed = true;
                }
            });
        }
        if (!m_options.forge.isEmpty() && !m_forged && m_peerMainPhasePassed) {
            armForgedFrame(*controller, local);
        }
    }

    // Each socket action of the other side that this program applied shows in that side's socket
    // block by the next frame: the block is read once then, against the match's count.
    void hookOtherSocketActions(UnifiedGameController& controller) {
        m_socketsHooked = true;
        RemotePlayerController& remote = *controller.remoteController;
        auto settled = std::move(remote.onActionSettled);
        const QPointer<UnifiedGameController> live(&controller);
        remote.onActionSettled = [this, live, settled = std::move(settled)](const GameActionMessage& action,
                                                                            const RemoteActionOutcome& outcome) {
            if (settled) {
                settled(action, outcome);
            }
            if (live && !outcome.refusal && action.action() == "socket") {
                ++m_otherSocketActions;
                m_nextFrame = Ticker::instance().subscribe([this, live](int64_t) {
                    m_nextFrame.cancel();
                    if (live) {
                        compareOtherSockets(*live);
                    }
                });
            }
        };
    }

    void compareOtherSockets(const UnifiedGameController& controller) {
        QElapsedTimer cost;
        cost.start();
        const struct Spent {
            QElapsedTimer& cost;
            int64_t& total;
            ~Spent() { total += cost.nsecsElapsed() / 1000; }
        } spent{cost, m_otherSocketCheckUs};
        const GameState* game = controller.gameManager ? controller.gameManager->gameState.get() : nullptr;
        if (game == nullptr || game->phase == GamePhase::gameOver) {
            return;
        }
        const Player other = controller.localPlayer() == Player::player1 ? Player::player2 : Player::player1;
        const PlayerState* side = game->playerStateOrNull(other);
        const SocketZones* zones = nullptr;
        for (const SocketZones* candidate : m_window.findChildren<SocketZones*>()) {
            if (candidate->owner() == other && candidate->isVisible()) {
                zones = candidate;
            }
        }
        if (side == nullptr) {
            return;
        }
        const auto held = static_cast<int64_t>(std::count_if(side->socketSlots.begin(), side->socketSlots.end(),
                                                             [](const auto& slot) { return slot.has_value(); }));
        ++m_otherSocketFrames;
        if ((zones == nullptr || zones->occupiedCount() != held) && m_lateSockets.size() < 5) {
            m_lateSockets.append(QStringLiteral("turn %1: the match holds %2, the block shows %3")
                                     .arg(game->turnNumber)
                                     .arg(held)
                                     .arg(zones ? QString::number(zones->occupiedCount()) : QStringLiteral("none")));
        }
    }

    void armForgedFrame(UnifiedGameController& controller, Player local) {
        const MatchJournal* journal = m_screen->session().journal();
        GameConnection* connection = m_screen->session().connection();
        if (m_forgeArmed || !journal || !connection) {
            return;
        }
        // The forged frame goes out in the same write as this side's first walk after three actions
        // of its own (its fourth): the unit's turn is not over, so the other program reads it inside
        // that turn, however fast either program runs. An oversized one is a frame past the peer's
        // 64 KiB cap; a forged attack is one by the other side's champion, after which this side
        // plays nothing more (its computer pauses) until it hears the verdict, so the match it
        // records ends at the same place on every run.
        m_forgeArmed = true;
        const bool oversize = m_options.forge == "oversize";
        controller.onLocalAction = [this, send = controller.onLocalAction, journal, connection, oversize, &controller,
                                    local](const GameMessage& message) {
            send(message);
            const auto* action = message.as<GameActionMessage>();
            const int64_t own = journal->actionsOf(local);
            if (m_forged || !action || action->action() != "move" || own < 3) {
                return;
            }
            m_forged = true;
            m_forgedAtEntries = static_cast<int64_t>(journal->entries().size());
            if (oversize) {
                connection->send(GameActionMessage::attack(std::string(70 * 1024, 'x'), "oversize"));
                note("sent one frame of 70 KiB after own action " + std::to_string(own + 1));
                return;
            }
            const GameState* state = controller.gameManager->gameState.get();
            const PlayerState* other = state ? (local == Player::player1 ? &state->player2 : &state->player1) : nullptr;
            const PlayerState* mine = state ? (local == Player::player1 ? &state->player1 : &state->player2) : nullptr;
            if (!other || !other->championUnit || !mine->championUnit) {
                return fail("no champions on the board to forge an attack with");
            }
            controller.isPaused = true;
            connection->send(
                GameActionMessage::attack(other->championUnit->instanceId, mine->championUnit->instanceId));
            note("sent a forged attack by the other side's champion after own action " + std::to_string(own + 1));
        };
    }

    void resultReached() {
        if (!m_options.apiBase.isEmpty()) {
            onlineResult();
            return;
        }
        // The last actions may still be on their way; the journal settles first.
        settleJournal();
        shot("result");
        if (!m_match.resultCard.isEmpty()) {
            m_rects["resultCard"] = peerRectJson(m_match.resultCard);
        }
        m_rects["board"] = peerRectJson(m_match.boardFrame);
        if (MultiplayerGameScreen* screen = matchScreen(); screen && screen->dialog()) {
            departureDialog(*screen);
            return;
        }
        // A peer that went away after the end shows nothing; the match is left through BACK.
        if (!m_person->leave()) {
            return;
        }
        m_routesAtEnd = routes();
    }

    void departureDialog(MultiplayerGameScreen& screen) {
        UnifiedGameController* controller = screen.controller();
        if (controller && controller->remoteController) {
            m_remoteWaitOpen = controller->remoteController->isWaitingForPeer();
        }
        // The turn loop goes on after the departure: a few seconds of it.
        step(3000);
        if (controller && controller->remoteController) {
            m_remoteWaitOpen = m_remoteWaitOpen || controller->remoteController->isWaitingForPeer();
        }
        m_dialogShown = true;
        for (const QString& text :
             {QStringLiteral("Opponent Disconnected"), QStringLiteral("Your opponent has left the game.")}) {
            if (shownLabel(text)) {
                m_dialogTexts.append(text);
            }
        }
        shot("departure_dialog");
        if (QWidget* dialog = screen.dialog()) {
            m_rects["dialog"] = peerRectJson(peerWindowRect(dialog));
        }
        if (!stepUntil([] { return clickableNamed("Return to Menu") != nullptr; }) || !clickNamed("Return to Menu")) {
            return fail("the dialog's \"Return to Menu\" cannot be clicked");
        }
        awaitMenuAndQuiet("\"Return to Menu\"");
    }

    // The match was left while its turn loop still ran (the departure, the own "Disconnect"):
    // the loop's end is logged as the match goes; nothing of it may run once it has gone.
    void awaitMenuAndQuiet(const std::string& what) {
        if (!stepUntil([&] { return routes() == std::vector<std::string>{"/main-menu"} && !matchScreen(); })) {
            return fail(what + " did not lead to the main menu");
        }
        const size_t before = m_log.lines().size();
        step(3000);
        m_routesAtEnd = routes();
        m_match.screenDestroyed = matchScreen() == nullptr;
        collectLinesAfter(before);
    }

    void leftMatch() { awaitMenuAndQuiet("\"Disconnect\""); }

    void collectLinesAfter(size_t before) {
        const auto& lines = m_log.lines();
        for (size_t i = before; i < lines.size(); ++i) {
            for (const char* tag : {"[UnifiedGameController]", "[TurnManager]", "[AIController]", "[RemotePlayer]"}) {
                if (lines[i].find(tag) != std::string::npos) {
                    m_match.linesAfterBack.push_back(lines[i]);
                }
            }
        }
    }

    void settleJournal() {
        MultiplayerGameScreen* screen = matchScreen();
        const MatchJournal* journal = screen ? screen->session().journal() : nullptr;
        if (!journal) {
            return;
        }
        size_t size = journal->entries().size();
        QElapsedTimer quiet;
        quiet.start();
        // Bounded on the wall: a journal that never falls quiet (a program still playing) must
        // not hold the road; what the test compares is written long before, and a few seconds
        // are enough for the rest of a finished match.
        QElapsedTimer settling;
        settling.start();
        while (quiet.elapsed() < 1500 && settling.elapsed() < kJournalSettleWallMs && !outOfTime()) {
            step(100);
            test::waitForEvents([] { return false; }, std::chrono::milliseconds(20), std::chrono::milliseconds(20));
            if (journal->entries().size() != size) {
                size = journal->entries().size();
                quiet.restart();
            }
        }
        m_journalEntries = static_cast<int64_t>(size);
    }

    // Written when the road ends and, online, once the match opens too (a test may end the
    // program in the match).
    void writeResult(bool ended = true) {
        QJsonObject result;
        result["role"] = !m_options.apiBase.isEmpty() ? m_options.name : m_options.host ? "host" : "client";
        result["failure"] = QString::fromStdString(m_failure);
        result["sawPlayerConnected"] = m_sawPlayerConnected;
        result["reachedGameOver"] = m_match.reachedGameOver;
        result["winner"] = m_match.winner ? QString::fromStdString(std::string(toString(*m_match.winner)))
                                          : (m_match.winnerText ? QStringLiteral("draw") : QString());
        result["winnerText"] = QString::fromStdString(m_match.winnerText.value_or(""));
        result["reason"] = QString::fromStdString(m_match.reason.value_or(""));
        result["localPlayer"] =
            m_match.reachedGameOver ? QString::fromStdString(std::string(toString(m_localPlayer))) : QString();
        result["bannerTexts"] = QJsonArray::fromStringList(m_match.bannerTexts);
        result["finalTurn"] = static_cast<qint64>(m_match.finalTurn);
        result["cardsCast"] = m_match.cardsCast;
        result["attacks"] = m_match.attacks;
        result["ownMainPhases"] = m_ownMainPhases;
        result["leftAtOwnTurn"] = m_person && m_person->stopped() ? m_ownMainPhases : 0;
        result["leaveQuestion"] = QJsonArray::fromStringList(m_leaveQuestion);
        result["playerNames"] = QJsonArray::fromStringList(m_playerNames);
        result["opponentShown"] = m_opponentShown;
        result["forged"] = m_forged;
        result["otherSocketActions"] = static_cast<qint64>(m_otherSocketActions);
        result["otherSocketFrames"] = static_cast<qint64>(m_otherSocketFrames);
        result["otherSocketCheckUs"] = static_cast<qint64>(m_otherSocketCheckUs);
        result["lateSockets"] = QJsonArray::fromStringList(m_lateSockets);
        result["dialogShown"] = m_dialogShown;
        result["dialogTexts"] = QJsonArray::fromStringList(m_dialogTexts);
        result["remoteWaitOpen"] = m_remoteWaitOpen;
        result["routesAtEnd"] = peerTexts(m_routesAtEnd);
        result["linesAfterBack"] = peerTexts(m_match.linesAfterBack);
        result["screenDestroyed"] = m_match.screenDestroyed;
        result["controllerDisposed"] = m_match.controllerDisposed;
        result["journalEntries"] = static_cast<qint64>(m_journalEntries);
        result["departureEntries"] = static_cast<qint64>(m_departureEntries);
        result["forgedAtEntries"] = static_cast<qint64>(m_forgedAtEntries);
        result["wallMs"] = static_cast<qint64>(m_wall.elapsed());
        if (!m_options.apiBase.isEmpty()) {
            m_online["findMatchAt"] = m_findMatchAt;
            m_online["matchScreenAt"] = m_matchScreenAt;
            // What this program logged: its token in no line.
            const std::string token = AuthService::instance().token().value_or("");
            bool tokenLogged = false;
            for (const std::string& line : m_log.lines()) {
                tokenLogged = tokenLogged || (!token.empty() && line.find(token) != std::string::npos);
            }
            m_online["tokenLogged"] = tokenLogged;
            result["online"] = m_online;
        }
        QJsonObject rects;
        for (auto it = m_rects.begin(); it != m_rects.end(); ++it) {
            rects[it.key()] = it.value();
        }
        result["rects"] = rects;
        QJsonObject shots;
        for (auto it = m_shots.begin(); it != m_shots.end(); ++it) {
            shots[it.key()] = it.value();
        }
        result["shots"] = shots;
        // Whole or not at all: the program may be ended while it writes.
        QSaveFile file(QDir(m_options.outDir).filePath("result.json"));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(result).toJson());
            file.commit();
        }
        if (ended) {
            note(std::string("road ended") + (m_failure.empty() ? "" : ": " + m_failure));
        }
    }

    PeerOptions m_options;
    LogCapture m_log;
    test::ManualClock m_clock;
    QMainWindow m_window;
    QElapsedTimer m_wall;
    std::optional<test::ScriptedMatchPerson> m_person;
    test::MatchPlayRecord m_match;
    MultiplayerGameScreen* m_screen = nullptr;
    std::string m_failure;
    QString m_deckName;
    bool m_sawPlayerConnected = false;
    bool m_watching = false;
    bool m_toldBattle = false;
    bool m_battleHooked = false;
    // The other side's socket actions this program applied, the next frames that read its socket
    // block, and those where the block did not show the match's count.
    bool m_socketsHooked = false;
    int64_t m_otherSocketActions = 0;
    int64_t m_otherSocketFrames = 0;
    // The processor time those reads took, in microseconds.
    int64_t m_otherSocketCheckUs = 0;
    QStringList m_lateSockets;
    Ticker::Subscription m_nextFrame;
    bool m_forged = false;
    bool m_forgeArmed = false;
    bool m_peerPhaseHooked = false;
    bool m_sawPeerMainPhase = false;
    bool m_peerMainPhasePassed = false;
    bool m_dialogShown = false;
    bool m_remoteWaitOpen = false;
    QStringList m_dialogTexts;
    int m_ownMainPhases = 0;
    // The question "Disconnect" asked before the match was left: its title and its line.
    QStringList m_leaveQuestion;
    // Player 1's and player 2's names on this screen at the first own main phase, and the panel's
    // name of the other side.
    QStringList m_playerNames;
    QString m_opponentShown;
    Player m_localPlayer = Player::player1;
    int64_t m_journalEntries = 0;
    int64_t m_departureEntries = -1;
    int64_t m_forgedAtEntries = -1;
    std::vector<std::string> m_routesAtEnd;
    // What the online road saw; the moments (ms since the epoch) of "Find Match" and of the match.
    QJsonObject m_online;
    qint64 m_findMatchAt = 0;
    qint64 m_matchScreenAt = 0;
    QMap<QString, QJsonArray> m_rects;
    QMap<QString, QString> m_shots;
};

std::optional<PeerOptions> parsePeerOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption role("role", "host or client", "role");
    const QCommandLineOption name("name", "the name typed on the LAN menu", "name", "Player");
    const QCommandLineOption data("data", "the local data folder", "folder");
    const QCommandLineOption gamePort("game-port", "the host's WebSocket port on 127.0.0.1", "port");
    const QCommandLineOption discoveryPort("discovery-port", "the announcements' UDP port on 127.0.0.1", "port");
    const QCommandLineOption seed("seed", "the host's shared seed", "seed");
    const QCommandLineOption coin("coin", "the host's coin (1: player 1)", "coin", "1");
    const QCommandLineOption journal("journal", "the match journal's file", "file");
    const QCommandLineOption player("player", "person or computer", "player", "person");
    const QCommandLineOption out("out", "the folder of the grabs and the result", "folder");
    const QCommandLineOption deck("saved-deck", "a shipped deck put in the database and picked", "deck");
    const QCommandLineOption leave("leave-at-own-turn", "click Disconnect in this own turn", "n", "0");
    const QCommandLineOption forge("forge", "after the fourth own action: attack or oversize", "kind");
    const QCommandLineOption hold("hold-in-battle", "host: the computer stops at its battle phase");
    const QCommandLineOption wall("wall-limit", "seconds on the wall before the road gives up", "s", "900");
    const QCommandLineOption apiBase("api-base",
                                     "online: the online service's API base on 127.0.0.1 (the password in "
                                     "ZD_PEER_PASSWORD)",
                                     "url");
    const QCommandLineOption email("email", "online: the e-mail typed into the registration", "text");
    const QCommandLineOption relogin("relogin", "online: log out once registered and log in again");
    const QCommandLineOption queueAfter("queue-after", "online: Find Match waits until this file exists", "file");
    parser.addOptions({role, name, data, gamePort, discoveryPort, seed, coin, journal, player, out, deck, leave, forge,
                       hold, wall, apiBase, email, relogin, queueAfter});
    const bool online = parser.parse(arguments) && parser.isSet(apiBase);
    if (!parser.parse(arguments) || !parser.isSet(role) || !parser.isSet(data) || !parser.isSet(out) ||
        (!online && (!parser.isSet(gamePort) || !parser.isSet(discoveryPort))) ||
        (online && (!QUrl(parser.value(apiBase)).isValid() || QUrl(parser.value(apiBase)).host() != "127.0.0.1" ||
                    qgetenv("ZD_PEER_PASSWORD").isEmpty()))) {
        std::fprintf(stderr, "zd_peer_program: %s\n%s\n", parser.errorText().toUtf8().constData(),
                     parser.helpText().toUtf8().constData());
        return std::nullopt;
    }
    PeerOptions options;
    options.host = parser.value(role) == "host";
    options.name = parser.value(name);
    options.dataDir = parser.value(data);
    options.gamePort = parser.value(gamePort).toInt();
    options.discoveryPort = parser.value(discoveryPort).toInt();
    if (parser.isSet(seed)) {
        options.seed = parser.value(seed).toUInt();
    }
    options.coin = parser.value(coin) != "0";
    options.journal = parser.value(journal);
    options.computer = parser.value(player) == "computer";
    options.outDir = parser.value(out);
    options.savedDeck = parser.value(deck);
    options.leaveAtOwnTurn = parser.value(leave).toInt();
    options.forge = parser.value(forge);
    options.holdInBattle = parser.isSet(hold);
    options.wallLimitS = parser.value(wall).toInt();
    if (online) {
        options.apiBase = parser.value(apiBase);
        options.email = parser.value(email);
        options.password = QString::fromUtf8(qgetenv("ZD_PEER_PASSWORD"));
        options.relogin = parser.isSet(relogin);
        options.queueAfter = parser.value(queueAfter);
    }
    return options;
}

} // namespace
} // namespace zd

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    zd::installToolkitErrorHandler();
    zd::SdlAudioEngine::preloadLibraries();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zerith Dromen");
    const std::optional<zd::PeerOptions> options = zd::parsePeerOptions(QApplication::arguments());
    if (!options) {
        return 2;
    }
    QDir().mkpath(options->outDir);
    zd::setLocalDataFolderOverride(options->dataDir.toStdString());
    zd::setTimeScale(0);
    zd::MyApp::applyTheme(app);
    // Loopback only: the host's game server and the announcements' socket bind 127.0.0.1, the
    // announcements go to 127.0.0.1.
    if (!options->apiBase.isEmpty()) {
        // Online: the service the test started, and secrets kept only for this run.
        zd::SecureStore::setInstance(std::make_unique<zd::MemorySecureStore>());
        zd::AuthService::resetForTesting(options->apiBase.toStdString());
    }
    zd::LanEndpoints endpoints;
    endpoints.bindAddress = "127.0.0.1";
    endpoints.announceAddress = "127.0.0.1";
    endpoints.gamePort = options->gamePort;
    endpoints.discoveryPort = options->discoveryPort;
    zd::LanEndpoints::setCurrent(endpoints);
    if (options->seed) {
        zd::MultiplayerGameSession::fixStartForTesting(
            zd::MultiplayerGameSession::FixedStart{*options->seed, options->coin});
    }
    if (!options->journal.isEmpty()) {
        zd::MatchJournal::setFileForTesting(options->journal.toStdString());
    }
    zd::MultiplayerGameSession::letComputerPlayForTesting(options->computer);
    int status = 0;
    {
        zd::PeerRoad road(*options);
        status = road.run();
    }
    return status;
}
