#pragma once

#include "game/ai/ai_personality.h"
#include "game/network/game_message.h"
#include "models/card_model.h"
#include "platform/async.h"
#include "platform/random.h"
#include "screens/debug/online_bot_test_deck.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QPlainTextEdit;

namespace zd {

class FullscreenAwareMixin;
class GameConnection;
class GameMessage;
class GameStartMessage;
class MatchJournal;
class NetworkGameStateBridge;
class OnlineBotClient;
class TimerSource;
class UnifiedGameController;
class UnifiedGameScreenBody;

// A failure the online bot test raises itself; the screen shows it as "Exception: " + the text.
class OnlineBotTestFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The seat the service gave one test account: what its game client joins the room with.
struct OnlineBotSeat {
    std::string gameToken;
    int64_t playerNumber = 0;
    std::string roomId;
};

// One uploaded random deck.
struct SyncedDeck {
    std::string deckId;
    std::string championId;
    std::string castleId;
    std::optional<std::string> relicId;
    std::vector<std::string> cardIds;
};

// A developer screen that plays one online match between two computer players through the real
// online service: it logs two test accounts in, clears a game either account left behind, uploads
// a random deck for each, queues both and waits until the service has paired them. "Bot 1
// (Viewer)" is then played by the match this screen shows and "Bot 2 (Headless)" by an invisible
// engine of its own.
//
// The screen acts for two accounts at once, so it sends its own requests rather than going through
// the program's one account client. The test-account password is a setting of the tool, read
// from the environment (ZD_BOT_TEST_PASSWORD) into both password fields; the key of the stale-game
// clean-up comes from ZD_SERVER_API_KEY only. Neither, nor any token, is ever logged or shown.
//
// Once paired, the screen plays both seats itself: the headless bot (OnlineBotClient) on one
// connection and the viewer, a match controller whose match it shows, on another. Both keep
// their hands and place by themselves, and the computer plays every turn of both.
//
// Leaving the screen while a run has not reached its match abandons the run: each step after a
// wait goes on only while the screen is still shown and the run still current. Stopping the
// test, or leaving, stops the bot and the viewer for good.
class OnlineBotTestScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, setup, error, match };

    static constexpr const char* kDefaultApiUrl = "http://127.0.0.1:5000";
    static constexpr const char* kDefaultServerUrl = "ws://127.0.0.1:41236";
    static constexpr const char* kPasswordVariable = "ZD_BOT_TEST_PASSWORD";
    static constexpr const char* kServerKeyVariable = "ZD_SERVER_API_KEY";
    static constexpr int kPollTries = 30;
    static constexpr int kPollPeriodMs = 2000;
    // The viewer's wait for the set-up phase: this many steps of this long at most.
    static constexpr int kSetupWaitSteps = 100;
    static constexpr int kSetupWaitStepMs = 100;
    // The log strip beneath the running match.
    static constexpr int kLogStripHeight = 120;

    struct Options {
        // Where the waits between the queue polls come from; Qt's timers when absent.
        TimerSource* timers = nullptr;
        // The generator of each random deck; an unseeded one when absent.
        std::function<SeededRandom()> deckRandom;
        // The generator of each side's placements, by player number; an unseeded one when absent.
        std::function<SeededRandom(int playerNumber)> placementRandom;
        // The viewer and the headless bot keep journals of their match (tests).
        bool keepJournals = false;
    };

    explicit OnlineBotTestScreen(QWidget* parent = nullptr);
    explicit OnlineBotTestScreen(Options options, QWidget* parent = nullptr);
    ~OnlineBotTestScreen() override;

    // --- What the screen shows and holds ---
    View view() const { return m_view; }
    bool isLoadingPersonalities() const { return m_isLoadingPersonalities; }
    bool isSetupShown() const { return m_showSetup; }
    bool isRunning() const { return m_isRunning; }
    const std::optional<std::string>& error() const { return m_error; }
    const std::string& statusText() const { return m_statusText; }
    const std::vector<std::string>& logs() const { return m_logs; }
    const std::vector<AIPersonalityPtr>& personalities() const { return m_personalities; }
    const AIPersonalityPtr& bot1Personality() const { return m_bot1Personality; }
    const AIPersonalityPtr& bot2Personality() const { return m_bot2Personality; }
    // The seats the service gave both accounts, once the run has them.
    const std::optional<OnlineBotSeat>& viewerSeat() const { return m_viewerSeat; }
    const std::optional<OnlineBotSeat>& headlessSeat() const { return m_headlessSeat; }
    // The message of the loading screen as now shown.
    std::string loadingMessage() const;
    QWidget* content() const { return m_content; }
    // The running match's parts, while there are any.
    UnifiedGameController* viewerController() const { return m_viewerController.get(); }
    GameConnection* viewerConnection() const { return m_viewerConnection.get(); }
    OnlineBotClient* botClient() const { return m_botClient.get(); }
    NetworkGameStateBridge* viewerBridge() const { return m_viewerBridge.get(); }
    const std::optional<int>& viewerPlayerNumber() const { return m_viewerPlayerNumber; }
    const MatchJournal* viewerJournal() const { return m_viewerJournal.get(); }
    UnifiedGameScreenBody* matchBody() const;

    // --- The form's values (the fields write them) ---
    QString apiUrl() const { return m_apiUrl; }
    QString serverUrl() const { return m_serverUrl; }
    void setApiUrl(const QString& text);
    void setServerUrl(const QString& text);
    void setBot1Credentials(const QString& user, const QString& password);
    void setBot2Credentials(const QString& user, const QString& password);
    QString bot1User() const { return m_bot1User; }
    QString bot2User() const { return m_bot2User; }
    // Whether each password field holds the configured password (tests; the value is not handed out).
    bool passwordsAre(const QString& password) const {
        return m_bot1Password == password && m_bot2Password == password;
    }
    void setBot1Personality(AIPersonalityPtr personality);
    void setBot2Personality(AIPersonalityPtr personality);

    // The personalities have been read (tests wait for it).
    QCoro::Task<void> personalitiesLoaded();
    // The last run has ended, failed or been abandoned (tests wait for it).
    QCoro::Task<void> runFinished();

    // "START TEST": a run with the form's values (not awaited).
    void startTest();
    // Ends a run and shows the form with every value kept.
    void stopTest();

    // --- The steps of a run ---
    // The bearer token of the account; throws OnlineBotTestFailure when the login is refused.
    QCoro::Task<std::string> authenticate(std::string apiUrl, std::string username, std::string password);
    // Ends a game the account still has on the service; logs and never throws a failure.
    QCoro::Task<void> forceCleanStaleGame(std::string apiUrl, std::string token, std::string label);
    // Builds a random deck and uploads it as "Bot Test Deck" (updating the one of that name).
    QCoro::Task<SyncedDeck> syncRandomDeck(std::string apiUrl, std::string token, std::vector<CardModelPtr> cards);
    QCoro::Task<void> joinQueue(std::string apiUrl, std::string token, std::string deckId);
    // The "match" object of the first matched status, asked every 2 s, 30 times at most.
    QCoro::Task<nlohmann::ordered_json> pollForMatch(std::string apiUrl, std::string token);
    // "[HH:MM:SS.mmm] " + text, appended to the log.
    void addLog(const std::string& text);
    void setStatus(const std::string& text);
    // The viewer connection's message handler.
    void handleViewerMessage(const GameMessage& message);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class SetupView;
    // The run's owner is gone or has begun another run: what is left of it is dropped.
    struct RunAbandoned {};

    QCoro::Task<void> loadPersonalities();
    QCoro::Task<void> runTest(int generation);
    // The match: the headless bot and the viewer, on both seats, at the game server's address.
    QCoro::Task<void> startMatch(int generation, std::string serverUrl, std::vector<CardModelPtr> cards,
                                 SyncedDeck viewerDeck, SyncedDeck botDeck);
    // Connects the headless bot, joins it to its room and says it is ready; its match is built
    // once its "game_start" has come and the viewer's match is ready.
    QCoro::Task<void> connectHeadlessBotDirect(int generation, std::string serverUrl, OnlineBotSeat seat,
                                               std::vector<CardModelPtr> cards, SyncedDeck deck);
    QCoro::Task<void> startHeadlessBotWhenReady(int generation, Completer<GameStartMessage> started, int playerNumber,
                                                std::vector<CardModelPtr> cards);
    void setupViewerMessageHandler();
    void finishViewerSetup();
    void installViewerActivationDisplay();
    void keepViewerJournal();
    QCoro::Task<void> autoPlayViewerMulliganAndSetup(int generation);
    QCoro::Task<void> waitSetupStep();
    void sendFromViewer(const GameMessage& message);
    QWidget* buildMatchView();
    void showSnack(const std::string& text);
    // Throw RunAbandoned when the screen is gone (the screen is not read then) or, for the
    // first, when the run is no longer current.
    static void ensureCurrent(const OnlineBotTestScreen* self, const std::shared_ptr<bool>& alive, int generation);
    static void ensureShown(const std::shared_ptr<bool>& alive);
    void stopMatchParts();
    void rebuild();
    View chooseView() const;
    QWidget* buildLoading(const std::string& message);
    QWidget* buildError();
    void refreshLogBox();
    std::shared_ptr<QNetworkAccessManager> network();
    QCoro::Task<void> waitBeforePoll();

    Options m_options;
    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    bool m_showSetup = true;
    bool m_isLoadingPersonalities = true;
    std::vector<AIPersonalityPtr> m_personalities;
    QString m_apiUrl;
    QString m_serverUrl;
    QString m_bot1User;
    QString m_bot1Password;
    QString m_bot2User;
    QString m_bot2Password;
    AIPersonalityPtr m_bot1Personality;
    AIPersonalityPtr m_bot2Personality;
    std::string m_statusText;
    std::vector<std::string> m_logs;
    bool m_isRunning = false;
    std::optional<std::string> m_error;
    std::optional<OnlineBotSeat> m_viewerSeat;
    std::optional<OnlineBotSeat> m_headlessSeat;
    // The viewer's match, once it runs.
    std::unique_ptr<UnifiedGameController> m_viewerController;
    std::unique_ptr<GameConnection> m_viewerConnection;
    std::unique_ptr<OnlineBotClient> m_botClient;
    std::unique_ptr<NetworkGameStateBridge> m_viewerBridge;
    std::optional<Completer<GameStartMessage>> m_viewerGameStart;
    std::optional<Completer<void>> m_viewerReady;
    // The headless bot's first "game_start".
    std::optional<Completer<GameStartMessage>> m_botGameStart;
    std::string m_viewerGameToken;
    std::optional<int> m_viewerPlayerNumber;
    std::unique_ptr<MatchJournal> m_viewerJournal;

    // Each run and each stop moves it on; a step of an earlier run gives up.
    int m_generation = 0;
    Completer<void> m_personalitiesDone;
    std::optional<Completer<void>> m_runDone;
    // Shared with the requests in flight, so that a reply that comes after the screen is gone
    // still ends its request (and the run then finds the screen gone).
    std::shared_ptr<QNetworkAccessManager> m_network;

    View m_view = View::loading;
    std::string m_shownLoadingMessage;
    QPointer<QWidget> m_content;
    SetupView* m_setup = nullptr;
    QPointer<QPlainTextEdit> m_logBox;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zd
