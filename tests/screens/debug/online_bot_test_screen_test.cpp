/*
 * Tests a debug screen that plays two bots against each other through an online service, from
 * whole runs down to single requests. The fixtures give the screen a manual clock, so a waiting
 * poll goes on when a test advances it, and real event loop turns carry the network traffic in
 * between. Evidence comes from the screen's stamped log, the service's own store and rooms, and
 * journals of the match kept by viewer, bot and server. Screens and bots are destroyed before the
 * global time scale is put back.
 */
#include "screens/debug/online_bot_test_screen.h"

#include "animation/animation_config.h"
#include "data/database_helper.h"
#include "data/database_test_support.h"
#include "game/ai/ai_personality_manager.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/network/remote_player_controller.h"
#include "game/sim/match_journal.h"
#include "game/simulation/match_from_game_start.h"
#include "game/simulation/online_bot_client.h"
#include "game/unified/unified_game_controller.h"
#include "match_replica.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/log.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "services/card_loader_service.h"
#include "support/dev_online_fixture.h"
#include "support/loopback_port.h"
#include "support/manual_clock.h"
#include "support/scripted_http_responder.h"
#include "support/test_cards.h"
#include "support/test_support.h"
#include "widgets/material_colors.h"
#include "widgets/ticker.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>

namespace zd {
namespace {

using test::spinUntil;
using BotView = OnlineBotTestScreen::View;

// A password and a key made for this run only: nothing of the program holds either.
std::string botTestSecret(const char* prefix) {
    // Each call draws a new 64-bit number, so the searches for the password in the logs look for a
    // text that no ordinary line would contain by chance.
    return std::string(prefix) + std::to_string(QRandomGenerator::global()->generate64());
}

// Sets an environment variable for the life of the object, then puts back what was there.
class BotTestEnvironment {
public:
    // An empty optional means the variable is to be unset, which differs from setting it to an
    // empty text.
    BotTestEnvironment(const char* name, std::optional<std::string> value) : m_name(name) {
        // The old value must be read before the change. qgetenv gives an empty array both for an
        // unset and for an empty variable, so the separate test keeps the two apart for the
        // destructor.
        m_before = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        if (value)
            qputenv(name, QByteArray::fromStdString(*value));
        else
            qunsetenv(name);
    }
    // Nested guards on one variable unwind in reverse order: with a key guard followed by a no-key
    // guard, the second puts the key back and then the first restores what stood before the test.
    ~BotTestEnvironment() {
        if (m_before)
            qputenv(m_name, *m_before);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept, not the text, so the name must outlive the object; the callers pass
    // static names.
    const char* m_name;
    std::optional<QByteArray> m_before;
};

// What one step of a run gave: its failure as the screen would show it, or none.
struct BotStepOutcome {
    // Tells a step that ended without an error from one that is still waiting, since the error is
    // empty in both.
    bool done = false;
    std::optional<std::string> error;
};

// Turns a failing step into data, because an exception inside a running coroutine could not reach
// the test's expectations directly. The screen's own failure type gets the "Exception: " prefix
// and other exceptions keep their bare text, so the specific handler has to stand first. The
// outcome is shared, so it stays valid if the test leaves before the coroutine ends.
QCoro::Task<void> botTestCapture(QCoro::Task<void> task, std::shared_ptr<BotStepOutcome> outcome) {
    try {
        co_await std::move(task);
    } catch (const OnlineBotTestFailure& failure) {
        outcome->error = std::string("Exception: ") + failure.what();
    } catch (const std::exception& failure) {
        outcome->error = failure.what();
    }
    // Set after the error has been stored, so whoever sees done may read the outcome.
    outcome->done = true;
}

// Lets a step run, moving the manual clock on whenever it waits for a poll.
void driveStep(BotStepOutcome& outcome, test::ManualClock& clock) {
    // Each round waits in real time for the step to end or to set a timer, then moves the manual
    // clock by one poll period. Forty rounds leave room for the longest scripted case, which polls
    // 30 times; a step that still runs after that fails the assertion below.
    for (int round = 0; round < 40 && !outcome.done; ++round) {
        ASSERT_TRUE(spinUntil([&] { return outcome.done || clock.pendingTimers() > 0; }, std::chrono::seconds(20)));
        if (!outcome.done)
            clock.advance(OnlineBotTestScreen::kPollPeriodMs);
    }
    ASSERT_TRUE(outcome.done);
}

// The stamp "[hh:mm:ss.zzz] " is 15 characters long: 12 for the time, two brackets and a space.
// What follows must equal the text as a whole, so a longer line with the same beginning does not
// count.
bool logHas(const std::vector<std::string>& logs, const std::string& text) {
    for (const auto& line : logs) {
        if (line.size() >= 15 && line.substr(15) == text)
            return true;
    }
    return false;
}

// Counts whole-text matches, which lets a test demand that a line is absent as well as present.
// Each comparison adds 0 or 1.
size_t logCount(const std::vector<std::string>& logs, const std::string& text) {
    size_t count = 0;
    for (const auto& line : logs)
        count += line.size() >= 15 && line.substr(15) == text;
    return count;
}

// The lines without their time stamps.
std::vector<std::string> logTexts(const std::vector<std::string>& logs) {
    // A line shorter than the stamp is kept whole, since substr would throw for a start beyond the
    // end.
    std::vector<std::string> texts;
    for (const auto& line : logs)
        texts.push_back(line.size() >= 15 ? line.substr(15) : line);
    return texts;
}

// Joins the screen under test to a service running in the same process. Tests open the screen, run
// it to an end and then compare the screen's log with what the service itself holds.
class OnlineBotTestScreenTest : public test::DevOnlineFixture {
protected:
    // Both sides must agree on the password: the service gives it to the bot accounts here, and
    // the environment variable gives it to the screen's form.
    void adjustOptions(dev_online::DevOnlineService::Options& options) override {
        options.botAccountPassword = password;
        options.keepJournals = true;
        // Reads the member when the service asks rather than when the options are built, so a test
        // can still choose its seed after SetUp.
        options.matchSeed = [this] { return matchSeed; };
        options.onReplicaEnding = [this](const std::string&, const dev_online::MatchReplica& replica) {
            replicaEnded = true;
            // Copied, because the tests compare these entries after the callback has returned and
            // the replica may be gone by then.
            if (replica.journal())
                replicaEntries = replica.journal()->entries();
        };
    }

    // The time scale is global and the personality manager is a singleton, so both are put into a
    // known state before the service starts.
    void SetUp() override {
        setTimeScale(0);
        AIPersonalityManager::resetForTesting();
        test::DevOnlineFixture::SetUp();
    }

    // The screen goes first, while the service it talks to still exists. Objects handed to
    // deleteLater are freed only when their event is delivered, so that is forced before the
    // service is torn down. The ticker and the time scale are shared by the whole process and are
    // put back for the next test.
    void TearDown() override {
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::DevOnlineFixture::TearDown();
        Ticker::instance().useRealTime();
        setTimeScale(1);
    }

    // Builds a screen whose random choices depend on the seed alone and points it at this
    // fixture's service. The addresses are set after the personalities have loaded, and they
    // replace the form's defaults, which lead to fixed ports.
    OnlineBotTestScreen& open(uint32_t seed = 5) {
        OnlineBotTestScreen::Options options;
        options.timers = &clock;
        // Each call hands out a generator at the same starting point, so a seed gives the same
        // decks in every run.
        options.deckRandom = [seed] { return SeededRandom(seed); };
        // The number keeps the two placements apart: for seed 5 the generators start from 156 for
        // number 1 and 157 for number 2.
        options.placementRandom = [seed](int number) { return SeededRandom(seed * 31u + uint32_t(number)); };
        options.keepJournals = true;
        screen = std::make_unique<OnlineBotTestScreen>(std::move(options));
        // The picture tests read pixels and edges at this exact size.
        screen->resize(1280, 800);
        screen->show();
        test::runTask(screen->personalitiesLoaded());
        screen->setApiUrl(QString::fromStdString(baseUrl()));
        screen->setServerUrl(QString::fromStdString(service->gameServerUrl()));
        return *screen;
    }

    // Runs the test from the form until it ends, pairing the queue as the service would.
    void runToTheEnd() {
        // Drives the run up to its end, which is either an error or the shown match; the match
        // itself goes on afterwards. Eighty rounds bound the loop, so a run that keeps polling
        // ends in a failure at the last wait instead of hanging.
        screen->startTest();
        for (int round = 0; round < 80 && screen->isRunning(); ++round) {
            ASSERT_TRUE(
                spinUntil([&] { return !screen->isRunning() || clock.pendingTimers() > 0; }, std::chrono::seconds(30)));
            // Asked again because the wait also ends when the run does. Pairing comes before the
            // clock moves, so the poll set off by the advance can already find the match.
            if (screen->isRunning()) {
                service->runPairing();
                clock.advance(OnlineBotTestScreen::kPollPeriodMs);
            }
        }
        // The run's task is awaited even if the loop saw it stop, so its last steps are done
        // before the caller looks at the log.
        test::runTask(screen->runFinished(), std::chrono::seconds(30));
    }

    // Looks the account up by logging in with this run's password, which also proves that the
    // service took it. A missing account is recorded as a failure and gives 0.
    int64_t accountId(const std::string& name) {
        auto account = service->store().checkLogin(name, password);
        EXPECT_TRUE(account.has_value()) << name;
        return account ? account->id : 0;
    }

    // The shared seed the game server deals every match with.
    uint32_t matchSeed = 17;
    bool replicaEnded = false;
    // Stays empty until the server's replica ends, and also if that replica kept no journal.
    std::vector<MatchJournalEntry> replicaEntries;
    // Members are initialised in the order they are declared, so the password has to stand above
    // the variable that publishes it. The clock stands above the screen for the opposite reason:
    // members are destroyed in reverse, and the screen holds a pointer to the clock.
    std::string password = botTestSecret("pw-");
    BotTestEnvironment passwordVariable{OnlineBotTestScreen::kPasswordVariable, password};
    test::TempDatabase database;
    test::ManualClock clock;
    std::unique_ptr<OnlineBotTestScreen> screen;
};

// Builds the screen by hand instead of through open(), which would overwrite the default addresses
// checked here.
TEST_F(OnlineBotTestScreenTest, TheFormStartsWithTheDevelopmentAddressesTheTestAccountsAndTwoPersonalities) {
    OnlineBotTestScreen::Options options;
    options.timers = &clock;
    screen = std::make_unique<OnlineBotTestScreen>(std::move(options));
    test::runTask(screen->personalitiesLoaded());
    EXPECT_EQ(screen->view(), BotView::setup);
    EXPECT_EQ(screen->apiUrl().toStdString(), "http://127.0.0.1:5000");
    EXPECT_EQ(screen->serverUrl().toStdString(), "ws://127.0.0.1:41236");
    EXPECT_EQ(screen->bot1User().toStdString(), "test");
    EXPECT_EQ(screen->bot2User().toStdString(), "test2");
    EXPECT_TRUE(screen->passwordsAre(QString::fromStdString(password)));
    const auto enabled = AIPersonalityManager::instance().enabled();
    ASSERT_GE(enabled.size(), 2u);
    EXPECT_EQ(screen->bot1Personality()->id, enabled[0]->id);
    EXPECT_EQ(screen->bot2Personality()->id, enabled[1]->id);

    // The password fields hide their text; the menus name the characters.
    int passwordFields = 0;
    for (QLineEdit* field : screen->findChildren<QLineEdit*>()) {
        if (field->accessibleName().endsWith("Password")) {
            ++passwordFields;
            EXPECT_EQ(field->echoMode(), QLineEdit::Password);
            // displayText gives what the field paints, so a hidden password must appear as one
            // bullet (U+2022) per character.
            EXPECT_EQ(field->displayText(), QString(field->text().size(), QChar(0x2022)));
        }
    }
    // Without this count the loop would also pass if no field had such a name.
    EXPECT_EQ(passwordFields, 2);
    QComboBox* menu = nullptr;
    for (QComboBox* box : screen->findChildren<QComboBox*>()) {
        if (box->accessibleName() == "Bot 2 (Headless) Personality")
            menu = box;
    }
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->count(), int(enabled.size()));
    EXPECT_EQ(menu->currentText().toStdString(), enabled[1]->character.name);
    // Picks the fourth entry, so the assets must enable at least four personalities. The screen's
    // choice has to follow the menu's index into the same list.
    menu->setCurrentIndex(3);
    EXPECT_EQ(screen->bot2Personality()->id, enabled[3]->id);
}

// Two asset folders replace the real one in turn, first with a single personality file and then
// with nothing. The manager is a singleton that keeps what it has loaded, so it is reset after
// each change of folder and before the screen opens.
TEST_F(OnlineBotTestScreenTest, OneEnabledPersonalityServesBothBotsAndNoneGivesBothTheDefault) {
    {
        const std::string id = AIPersonalityManager::personalityIds().front();
        // Read from beside the executable rather than through the asset root, which the temporary
        // folder takes over.
        QFile source(QString::fromStdString(executableFolder() + "/" + AIPersonalityManager::assetPathFor(id)));
        test::TempAssetRoot single;
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        single.write(AIPersonalityManager::assetPathFor(id), source.readAll().toStdString());
        AIPersonalityManager::resetForTesting();
        open();
        ASSERT_EQ(screen->personalities().size(), 1u);
        EXPECT_EQ(screen->bot1Personality()->id, id);
        EXPECT_EQ(screen->bot2Personality()->id, id);
        // Destroyed inside the block, so no screen is left when the temporary folder and its
        // personality go away.
        screen.reset();
    }
    test::TempAssetRoot empty;
    AIPersonalityManager::resetForTesting();
    open();
    const std::string defaultId = AIPersonality::defaultPersonality().id;
    ASSERT_EQ(screen->personalities().size(), 1u);
    EXPECT_EQ(screen->bot1Personality()->id, defaultId);
    EXPECT_EQ(screen->bot2Personality()->id, defaultId);
}

// Follows one run through its log, line by line, up to the first poll, then checks the pairing
// against the service's rooms and stored decks. The run needs no match that reaches its end.
TEST_F(OnlineBotTestScreenTest, ARunLogsInSyncsQueuesAndIsPairedByTheService) {
    // Starts before the screen exists, so the search for the password at the end covers console
    // lines written while it opens.
    LogCapture console;
    open();
    runToTheEnd();
    const std::vector<std::string> logs = screen->logs();
    const std::regex stamped(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] .+)");
    for (const auto& line : logs)
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    const std::vector<std::string> texts = logTexts(logs);
    // Indexes up to 18 are read below, so a shorter log has to stop the test here.
    ASSERT_GE(texts.size(), 20u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "Loading cards...");
    EXPECT_TRUE(texts[1].rfind("Loaded ", 0) == 0 && texts[1].ends_with(" cards")) << texts[1];
    const std::vector<std::string> expected = {"Authenticating bot 1...", "Bot 1 authenticated",
                                               "Authenticating bot 2...", "Bot 2 authenticated",
                                               "Syncing bot 1 deck..."};
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 2, texts.begin() + 7), expected);
    // Lines that carry counts or ids are checked by their beginning. Each deck sync writes four
    // lines: bot 1 takes 6 to 9 and bot 2 takes 10 to 13.
    EXPECT_TRUE(texts[7].rfind("Card pools: ", 0) == 0) << texts[7];
    EXPECT_TRUE(texts[8].rfind("Built deck: ", 0) == 0) << texts[8];
    EXPECT_TRUE(texts[9].rfind("Bot 1 deck synced: ", 0) == 0) << texts[9];
    EXPECT_EQ(texts[10], "Syncing bot 2 deck...");
    EXPECT_TRUE(texts[13].rfind("Bot 2 deck synced: ", 0) == 0) << texts[13];
    EXPECT_TRUE(texts[14].rfind("Bot 1 joining queue with deck ", 0) == 0) << texts[14];
    EXPECT_EQ(texts[15], "Bot 1 joined queue");
    EXPECT_TRUE(texts[16].rfind("Bot 2 joining queue with deck ", 0) == 0) << texts[16];
    EXPECT_EQ(texts[17], "Bot 2 joined queue");
    EXPECT_EQ(texts[18], "Polling for bot 1 match...");

    // Both accounts were paired into one room by the service, on its two seats.
    ASSERT_TRUE(screen->viewerSeat() && screen->headlessSeat());
    const OnlineBotSeat& viewer = *screen->viewerSeat();
    const OnlineBotSeat& headless = *screen->headlessSeat();
    EXPECT_EQ(viewer.roomId, headless.roomId);
    // The seats are numbered 1 and 2, so a sum of 3 proves they differ: two bots on one seat would
    // give 2 or 4.
    EXPECT_EQ(viewer.playerNumber + headless.playerNumber, 3);
    EXPECT_NE(viewer.gameToken, headless.gameToken);
    EXPECT_TRUE(
        logHas(logs, "Bot 1 matched! Player " + std::to_string(viewer.playerNumber) + ", room=" + viewer.roomId));
    EXPECT_TRUE(logHas(logs, "Polling for bot 2 match..."));
    EXPECT_TRUE(
        logHas(logs, "Bot 2 matched! Player " + std::to_string(headless.playerNumber) + ", room=" + headless.roomId));
    // Asks the service rather than the screen, so a room that the screen merely reported would not
    // pass.
    const dev_online::GameRoom* room = service->rooms().activeRoomOf(accountId("test"));
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->id, viewer.roomId);
    EXPECT_EQ(room->playerNumberOf(accountId("test2")), headless.playerNumber);

    // Each account holds the one "Bot Test Deck" it uploaded, of the size the log gave.
    for (const char* name : {"test", "test2"}) {
        const auto decks = service->store().decks(accountId(name));
        ASSERT_EQ(decks.size(), 1u) << name;
        EXPECT_EQ(decks.front().name, "Bot Test Deck");
        EXPECT_GE(decks.front().cardCount, 60);
    }

    // No line of the screen or the console holds the password or a token.
    for (const auto& line : logs) {
        EXPECT_EQ(line.find(password), std::string::npos);
        EXPECT_EQ(line.find(viewer.gameToken), std::string::npos);
        EXPECT_EQ(line.find(headless.gameToken), std::string::npos);
    }
    for (const auto& line : console.lines())
        EXPECT_EQ(line.find(password), std::string::npos) << line;
}

// The first run fails on purpose after the pairing, which leaves a room and a deck behind. The
// second has to end that room with the key and reuse the deck, which shows in a new room id beside
// an unchanged deck id.
TEST_F(OnlineBotTestScreenTest, ASecondRunCleansTheStaleGameWithTheKeyAndUpdatesTheDeck) {
    BotTestEnvironment key(OnlineBotTestScreen::kServerKeyVariable, botTestSecret("key-"));
    open();
    // No game server answers: the paired room is left waiting, a stale game of both accounts.
    screen->setServerUrl(QString::fromStdString("ws://127.0.0.1:" + std::to_string(test::freeLoopbackPort())));
    runToTheEnd();
    EXPECT_EQ(screen->error(), "Exception: Headless bot failed to connect");
    ASSERT_TRUE(screen->viewerSeat());
    // Copied as text, because the second run replaces the seat it comes from.
    const std::string firstRoom = screen->viewerSeat()->roomId;
    const auto firstDeck = service->store().decks(accountId("test")).front().id;

    screen->stopTest();
    EXPECT_EQ(screen->view(), BotView::setup);
    runToTheEnd();
    const std::vector<std::string> logs = screen->logs();
    EXPECT_EQ(logTexts(logs).front(), "Loading cards...") << "each run starts from an empty log";
    EXPECT_TRUE(logHas(logs, "Bot 1 has stale active game (room=" + firstRoom + ") — force-cleaning..."));
    EXPECT_TRUE(logHas(logs, "Bot 1 stale game cleaned (status=200)"));
    // Bot 2's seat ended with the room.
    EXPECT_EQ(logCount(logs, "Bot 2 stale game cleaned (status=200)"), 0u);
    ASSERT_TRUE(screen->viewerSeat());
    EXPECT_NE(screen->viewerSeat()->roomId, firstRoom);
    // The second upload replaced the first deck: PUT to the same server deck.
    const auto decks = service->store().decks(accountId("test"));
    ASSERT_EQ(decks.size(), 1u);
    EXPECT_EQ(decks.front().id, firstDeck);
}

// The same two runs as above, but without the key: the old room survives the clean-up, so joining
// the queue is what stops the second run.
TEST_F(OnlineBotTestScreenTest, WithoutAKeyTheCleanUpIsRefusedAndTheQueueNamesTheActiveGame) {
    // Unset explicitly, so that a key in the developer's own environment cannot change the result.
    BotTestEnvironment noKey(OnlineBotTestScreen::kServerKeyVariable, std::nullopt);
    open();
    screen->setServerUrl(QString::fromStdString("ws://127.0.0.1:" + std::to_string(test::freeLoopbackPort())));
    runToTheEnd();
    const std::string firstRoom = screen->viewerSeat()->roomId;
    screen->stopTest();
    runToTheEnd();
    const std::vector<std::string> logs = screen->logs();
    EXPECT_TRUE(logHas(logs, "Bot 1 has stale active game (room=" + firstRoom + ") — force-cleaning..."));
    // The service has no key either: it refuses with 403, logged as any status is.
    EXPECT_TRUE(logHas(logs, "Bot 1 stale game cleaned (status=403)"));
    // Bot 2 meets the stale game as well, because the refusal for bot 1 left the room standing.
    // With a key the room is gone by then and bot 2 has nothing to clean.
    EXPECT_TRUE(logHas(logs, "Bot 2 stale game cleaned (status=403)"));
    const std::string text = "Exception: Cannot join queue: there is still an active game. Wait for the stale game "
                             "sweep (~10 min) or restart the API server.";
    EXPECT_EQ(screen->error(), text);
    EXPECT_EQ(screen->view(), BotView::error);
    EXPECT_EQ(logTexts(logs).back(), "ERROR: " + text);
    EXPECT_FALSE(screen->isRunning());
}

TEST_F(OnlineBotTestScreenTest, ARefusedLoginEndsTheRunOnTheErrorScreenAndBackReturnsToTheForm) {
    open();
    // Only the second account gets a wrong password, so bot 1 logs in first and the failure comes
    // in the middle of the run.
    screen->setBot2Credentials("test2", "not-the-password");
    runToTheEnd();
    const std::string text = "Exception: Auth failed for test2: 401 {\"error\":\"Invalid username or password\"}";
    ASSERT_EQ(screen->error(), text);
    ASSERT_EQ(screen->view(), BotView::error);
    auto* shown = screen->content()->findChild<QLabel*>("OnlineBotTestError");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text().toStdString(), text);
    EXPECT_EQ(logTexts(screen->logs()).back(), "ERROR: " + text);
    auto* back = screen->content()->findChild<QAbstractButton*>("OnlineBotTestBackButton");
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    // The page is replaced while events are handled, so the test waits for the view. The button
    // found above belongs to the old page and is not used again.
    ASSERT_TRUE(spinUntil([&] { return screen->view() == BotView::setup; }));
    // The form keeps what was typed.
    EXPECT_EQ(screen->apiUrl().toStdString(), baseUrl());
    // The passwords no longer both equal the run's own, because bot 2's field still holds the
    // wrong one.
    EXPECT_FALSE(screen->passwordsAre(QString::fromStdString(password)));
}

// Destroys the screen while its run is suspended on the manual clock. The clock belongs to the
// fixture and outlives the screen, so the pending wait can still end and wake the abandoned run.
TEST_F(OnlineBotTestScreenTest, LeavingTheScreenMidRunAbandonsTheRest) {
    open();
    screen->startTest();
    // The run waits before its first status poll.
    ASSERT_TRUE(spinUntil([&] { return clock.pendingTimers() > 0; }, std::chrono::seconds(30)));
    screen.reset();
    service->runPairing();
    // The wait ends, the run finds its screen gone and sends nothing more: no one asks for the
    // match, and nothing of the screen is touched (the sanitizers would say).
    clock.advance(OnlineBotTestScreen::kPollPeriodMs);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // A run that had gone on polling would have set a new timer by now.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// --- The match of the two bots ---

// Where two journals part: entry counts, a key only one holds, or the first key whose entries
// differ (with the digest lines only one side has). Keys are compared, never positions.
std::optional<std::string> botJournalDifference(const std::vector<MatchJournalEntry>& one,
                                                const std::vector<MatchJournalEntry>& two) {
    // Splits a digest into lines, so that a difference can be told line by line instead of as two
    // long texts.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::string line;
        std::istringstream in(text);
        while (std::getline(in, line))
            out.push_back(line);
        return out;
    };
    // Each entry of the first journal is looked up in the second by its key, so a different order
    // of entries is no difference. The search is linear, which makes the whole comparison
    // quadratic in the number of entries.
    for (const MatchJournalEntry& entry : one) {
        const auto found = std::find_if(two.begin(), two.end(), [&](const auto& e) { return e.sameKey(entry); });
        const std::string key = entry.side + " #" + std::to_string(entry.number) + " (" + entry.kind + ")";
        if (found == two.end())
            return "only the first holds " + key;
        // The kind is compared apart from the key: two programs that recorded different kinds
        // under one key have parted even if their digests agree.
        if (found->kind != entry.kind || !(found->digest == entry.digest)) {
            std::string described = "differs at " + key + " / " + found->kind;
            const auto mine = lines(entry.digest.text);
            const auto theirs = lines(found->digest.text);
            // Lists lines that one side lacks altogether. Digests that differ just in the order or
            // the repetition of lines give a description without any such line, yet still count as
            // different.
            for (const auto& line : mine)
                if (std::find(theirs.begin(), theirs.end(), line) == theirs.end())
                    described += "\n - " + line;
            for (const auto& line : theirs)
                if (std::find(mine.begin(), mine.end(), line) == mine.end())
                    described += "\n + " + line;
            return described;
        }
    }
    // Reached when everything in the first journal has an equal in the second, so a difference in
    // size means that the second holds more, for example 10 against 12.
    if (one.size() != two.size())
        return "entry counts " + std::to_string(one.size()) + " and " + std::to_string(two.size());
    return std::nullopt;
}

// Extends the run to a match in progress. Callers wrap startTheMatch in ASSERT_NO_FATAL_FAILURE,
// because a failed ASSERT inside it leaves just that method and the test would go on with null
// pointers.
class OnlineBotMatchTest : public OnlineBotTestScreenTest {
protected:
    void SetUp() override {
        OnlineBotTestScreenTest::SetUp();
        AnimationConfig::instance().setSpeedMultiplier(AnimationConfig::kMinMultiplier);
    }
    void TearDown() override {
        OnlineBotTestScreenTest::TearDown();
        // What the stopped match left to later loop steps is freed while the service still runs.
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
        // Comes after the 20 ms of loop steps above, so whatever still runs there sees the setting
        // the match was played with.
        AnimationConfig::resetForTests();
    }

    // From "START TEST" to the running match.
    void startTheMatch(uint32_t deckSeed = 5) {
        open(deckSeed);
        runToTheEnd();
        // A run can also end on the error page, so the failure message carries the error and the
        // whole log.
        ASSERT_EQ(screen->view(), BotView::match) << screen->error().value_or("") << "\n"
                                                  << ::testing::PrintToString(logTexts(screen->logs()));
        ASSERT_NE(screen->viewerController(), nullptr);
        ASSERT_NE(screen->botClient(), nullptr);
    }

    // For lines whose end varies, such as a position or a reason; the stamp is cut off before the
    // comparison.
    bool logStarts(const std::string& prefix) const {
        for (const std::string& text : logTexts(screen->logs()))
            if (text.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    // Gives the first match in log order, or an empty text if there is none. Callers therefore
    // check what they get before they trust its contents.
    std::string lineStarting(const std::string& prefix) const {
        for (const std::string& text : logTexts(screen->logs()))
            if (text.rfind(prefix, 0) == 0)
                return text;
        return {};
    }
};

// A whole match of the two bots through the service, to its "game_over": the journals of the
// viewer, the headless bot and the server's replica must be equal at every entry, and the match
// must neither part nor stall. Each row is the server's match seed and the bots' deck seed; the
// viewer shows every activation and dialog, the bot none, so a rule that waits on what a program
// shows parts them (a poker gambit's outcome once waited for the viewer's dialog).
struct WholeBotMatch {
    uint32_t matchSeed;
    uint32_t deckSeed;
    // How long the match may take to its end.
    std::chrono::seconds limit = std::chrono::seconds(240);
};

// GoogleTest finds this overload through the namespace of its argument and uses it to print the
// parameter; without it the row would appear as raw bytes.
void PrintTo(const WholeBotMatch& row, std::ostream* out) {
    *out << "match seed " << row.matchSeed << ", deck seed " << row.deckSeed;
}

class OnlineBotWholeMatchTest : public OnlineBotMatchTest, public ::testing::WithParamInterface<WholeBotMatch> {};

// Waits for three signs of the end, while it looks for two reasons to give up early: journals that
// disagree and journals that have stopped growing. Only then does it compare log lines, seats,
// winner, journals and the order of the bot's actions.
TEST_P(OnlineBotWholeMatchTest, EndsWithEqualJournalsOnAllThreePrograms) {
    // Must be set before the match starts, because the service asks for its seed when it deals.
    matchSeed = GetParam().matchSeed;
    ASSERT_NO_FATAL_FAILURE(startTheMatch(GetParam().deckSeed));
    OnlineBotClient& bot = *screen->botClient();
    // What the bot sends from its first battle on.
    std::vector<nlohmann::ordered_json> sent;
    // Set once the match runs, so the set-up messages are not among those collected. Messages that
    // are not game actions are left out.
    bot.onSent = [&sent](const GameMessage& message) {
        if (message.as<GameActionMessage>())
            sent.push_back(message.toJson());
    };
    QElapsedTimer clockTime;
    clockTime.start();
    // The programs' journals so far, looked at now and then: a match that has parted ends the wait.
    QElapsedTimer sinceLook;
    sinceLook.start();
    std::optional<std::string> parted;
    // A match whose journals stop growing for longer than a remote battle turn waits has stalled.
    QElapsedTimer sinceGrowth;
    sinceGrowth.start();
    size_t lastSize = 0;
    bool stalled = false;
    // Returns true to end the wait, either for a difference or for a stall; the variables outside
    // tell which. It does its work at most once a second, because the wait calls it over and over
    // and comparing journals is slow.
    const auto lookForParting = [&] {
        if (sinceLook.elapsed() < 1000 || !screen->viewerJournal() || !bot.journal())
            return false;
        sinceLook.restart();
        // The sum grows when either journal does, so one slow program alone does not count as a
        // stall. Forty seconds without growth do.
        const size_t size = screen->viewerJournal()->entries().size() + bot.journal()->entries().size();
        if (size != lastSize) {
            lastSize = size;
            sinceGrowth.restart();
        } else if (sinceGrowth.elapsed() > 40000) {
            stalled = true;
            return true;
        }
        const auto& mine = screen->viewerJournal()->entries();
        const auto& theirs = bot.journal()->entries();
        // Only the entries both already hold.
        std::vector<MatchJournalEntry> shared;
        for (const auto& entry : mine)
            if (std::any_of(theirs.begin(), theirs.end(), [&](const auto& e) { return e.sameKey(entry); }))
                shared.push_back(entry);
        // Filtered the other way round as well, so both lists hold the same keys. If the viewer
        // has 12 entries and the bot 10 of them, 10 are compared with 10, and the bot being behind
        // does not read as a difference.
        std::vector<MatchJournalEntry> theirsShared;
        for (const auto& entry : theirs)
            if (std::any_of(shared.begin(), shared.end(), [&](const auto& e) { return e.sameKey(entry); }))
                theirsShared.push_back(entry);
        parted = botJournalDifference(shared, theirsShared);
        return parted.has_value();
    };
    const bool ended = spinUntil(
        [&] {
            // The server, the viewer and the bot must each have seen the end. The look at the
            // journals comes last, so it is skipped once all three have.
            return (replicaEnded && logStarts("GAME OVER: winner=") && logStarts("[HeadlessBot] Game over: winner=")) ||
                   lookForParting();
        },
        GetParam().limit);
    const int64_t elapsedMs = clockTime.elapsed();
    // These two checks stand before the one on ended, because the wait also returns true when it
    // gives up early.
    ASSERT_FALSE(parted) << "the viewer and the bot parted: " << *parted;
    ASSERT_FALSE(stalled) << "the match stalled at turn " << bot.manager()->gameState->turnNumber;
    // Shows at most the last 20 lines; the minimum keeps the start iterator inside a shorter log.
    ASSERT_TRUE(ended) << "no end within the limit; last lines: "
                       << ::testing::PrintToString(std::vector<std::string>(
                              screen->logs().end() - std::min<long>(20, long(screen->logs().size())),
                              screen->logs().end()));

    // The run's own lines, in the run's words.
    const std::vector<std::string> runLines = {"Headless bot connected",
                                               "Viewer connected, waiting for GameStart...",
                                               "GameStart received! Seed: " + std::to_string(matchSeed),
                                               "Viewer auto-kept hand, sent mulligan_done",
                                               "Setup phase started, auto-placing champion and castle",
                                               "[HeadlessBot] Game ready, starting turn processing",
                                               "Game initialized, watching both AIs play!"};
    // Looks for each line anywhere in the log, so the order of the lines is not checked here.
    for (const std::string& line : runLines)
        EXPECT_TRUE(logHas(screen->logs(), line)) << line;
    EXPECT_TRUE(logStarts("Viewer auto-placed champion at Position(")) << "viewer placement";
    EXPECT_TRUE(logStarts("[HeadlessBot] Initialized — champion at Position(")) << "bot placement";

    // Each side is the one the server gave it.
    ASSERT_TRUE(screen->viewerSeat() && screen->headlessSeat());
    EXPECT_EQ(screen->viewerPlayerNumber(), int(screen->viewerSeat()->playerNumber));
    // The service decides the seats, so the bot may be on either side. The names belong to the
    // bots and not to the sides, which is why the side is worked out before the names are
    // compared.
    const Player botSide = screen->headlessSeat()->playerNumber == 1 ? Player::player1 : Player::player2;
    EXPECT_EQ(bot.side(), botSide);
    const GameState& botState = *bot.manager()->gameState;
    EXPECT_EQ(botState.playerStateOrNull(botSide)->name, "Bot 2");
    EXPECT_EQ(botState.playerStateOrNull(botSide == Player::player1 ? Player::player2 : Player::player1)->name,
              "Bot 1");

    // One winner, told alike to both clients and shown by the viewer.
    const std::string viewerOver = lineStarting("GAME OVER: winner=");
    const std::string botOver = lineStarting("[HeadlessBot] Game over: winner=");
    // Takes what follows the equals sign, so a line ending in "winner=2" gives "2".
    const std::string winner = botOver.substr(std::string("[HeadlessBot] Game over: winner=").size());
    // The text up to ", reason=" is part of the comparison, so the number has to match in full.
    EXPECT_EQ(viewerOver.rfind("GAME OVER: winner=" + winner + ", reason=", 0), 0u) << viewerOver;
    UnifiedGameController& viewer = *screen->viewerController();
    ASSERT_TRUE(viewer.winnerText);
    // The winner is a side number, so the name is looked up by side. Anything but 1 or 2 counts as
    // a draw.
    const std::string expectedText = winner == "1"   ? viewer.gameManager->getPlayerName(Player::player1)
                                     : winner == "2" ? viewer.gameManager->getPlayerName(Player::player2)
                                                     : "Draw";
    EXPECT_EQ(*viewer.winnerText, expectedText);

    // The last actions may still be on their way to a client when the room ends.
    ASSERT_NE(screen->viewerJournal(), nullptr);
    ASSERT_NE(bot.journal(), nullptr);
    // The result is not checked: if a journal stays short, the comparisons below say which one and
    // where.
    spinUntil(
        [&] {
            return screen->viewerJournal()->entries().size() == replicaEntries.size() &&
                   bot.journal()->entries().size() == replicaEntries.size();
        },
        std::chrono::seconds(5));
    // Guards the comparisons, since empty journals would be equal to each other.
    ASSERT_GT(replicaEntries.size(), 10u);
    const auto& viewerEntries = screen->viewerJournal()->entries();
    const auto& botEntries = bot.journal()->entries();
    // All three pairs are compared, so the failures together show which program left the other
    // two.
    EXPECT_EQ(botJournalDifference(viewerEntries, replicaEntries), std::nullopt) << "viewer against the replica";
    EXPECT_EQ(botJournalDifference(botEntries, replicaEntries), std::nullopt) << "bot against the replica";
    EXPECT_EQ(botJournalDifference(viewerEntries, botEntries), std::nullopt) << "viewer against the bot";

    // Every bot unit that moved in its battle turn without attacking was followed by its
    // "skip_battle" before any other unit acted or the phase ended.
    std::optional<std::string> pending;
    int skipsAfterMoves = 0;
    // Walks the messages with one piece of state, the unit that has moved and not yet ended its
    // turn. A move sets it; an attack or ability of that unit, or a skip_battle, clears it. For
    // example, a move of u1 followed by skip_battle for u1 raises the count to 1 and leaves
    // nothing open.
    for (const auto& message : sent) {
        // Fields that a message lacks read as empty text, so one loop can handle actions of
        // different shapes.
        const std::string kind = message.value("action", "");
        const std::string unit = message.value("unit_id", "");
        const std::string attacker = message.value("attacker_id", "");
        if (kind == "move") {
            // A second move of the same unit is allowed. The message reads the open unit just when
            // the check fails, and it can fail only if there is one.
            EXPECT_TRUE(!pending || *pending == unit) << "a move of " << unit << " while " << *pending << " was open";
            pending = unit;
        } else if (pending &&
                   ((kind == "attack" && attacker == *pending) || (kind == "battle_ability" && unit == *pending))) {
            pending.reset();
        } else if (pending && kind == "skip_battle") {
            EXPECT_EQ(unit, *pending);
            ++skipsAfterMoves;
            pending.reset();
        } else if (pending && kind != "attack") {
            ADD_FAILURE() << kind << " came while the moved unit " << *pending << " had not ended its turn";
            pending.reset();
        }
    }
    // Printed for passing runs too, so duration and length of a match can be compared between
    // runs. The casts make the 64-bit values fit %lld on every platform.
    std::printf("[soak] online bot test, match seed %u, deck seed %u: %lld ms, %zu journal entries, turn %lld, "
                "winner %s, %d moves ended by skip_battle\n",
                matchSeed, GetParam().deckSeed, static_cast<long long>(elapsedMs), replicaEntries.size(),
                static_cast<long long>(botState.turnNumber), winner.c_str(), skipsAfterMoves);
}

// GoogleTest accepts letters, digits and underscores in a parameter name and needs each to be
// unique in its suite. Row {17, 5} becomes "match17_deck5".
std::string wholeBotMatchName(const ::testing::TestParamInfo<WholeBotMatch>& info) {
    return "match" + std::to_string(info.param.matchSeed) + "_deck" + std::to_string(info.param.deckSeed);
}

// About 70 s, 23 turns, under load.
INSTANTIATE_TEST_SUITE_P(Short, OnlineBotWholeMatchTest, ::testing::Values(WholeBotMatch{17, 5}), wholeBotMatchName);
// Off for time only: each ends with equal journals, in 80 s to 7 minutes under load (23 to 47
// turns, 800 to 2200 entries). The deck seed 7 rows play poker gambits (three in match seed 3).
INSTANTIATE_TEST_SUITE_P(
    DISABLED_Long, OnlineBotWholeMatchTest,
    ::testing::Values(WholeBotMatch{3, 7, std::chrono::seconds(900)}, WholeBotMatch{3, 5, std::chrono::seconds(900)},
                      WholeBotMatch{11, 5, std::chrono::seconds(900)}, WholeBotMatch{29, 7, std::chrono::seconds(900)},
                      WholeBotMatch{42, 5, std::chrono::seconds(900)}, WholeBotMatch{17, 7, std::chrono::seconds(900)}),
    wholeBotMatchName);

// Calls the two message handlers directly, with made-up messages, while a real match is running.
// The log is therefore cut to what was added since the call and then filtered, so that lines of
// the real match do not count.
TEST_F(OnlineBotMatchTest, TheMessageHandlersOfTheViewerAndTheHeadlessBot) {
    ASSERT_NO_FATAL_FAILURE(startTheMatch());
    OnlineBotClient& bot = *screen->botClient();
    UnifiedGameController& viewer = *screen->viewerController();
    const int viewerNumber = *screen->viewerPlayerNumber();
    const int botNumber = bot.side() == Player::player1 ? 1 : 2;
    ASSERT_EQ(viewerNumber + botNumber, 3);
    const std::string player1 = viewer.gameManager->getPlayerName(Player::player1);
    const std::string player2 = viewer.gameManager->getPlayerName(Player::player2);
    // The unit ids are invented, so the made-up attacks name no unit of the running match. The
    // player number decides whether a handler sees its own action or the other side's.
    const auto result = [](int player, std::string action, std::string verdict, std::optional<std::string> reason,
                           std::optional<std::string> cardId) {
        ActionResultFields fields;
        fields.player = player;
        fields.action = std::move(action);
        fields.result = std::move(verdict);
        fields.reason = std::move(reason);
        fields.cardId = std::move(cardId);
        fields.attackerId = "no_such_unit";
        fields.defenderId = "no_such_unit_either";
        return std::shared_ptr<GameMessage>(new ActionResultMessage(std::move(fields)));
    };
    // Either handler is called depending on headless. The winner text is checked just in rows that
    // set it, and those carry a GameOverMessage.
    struct Case {
        const char* name;
        bool headless;
        std::shared_ptr<GameMessage> message;
        std::vector<std::string> lines;
        std::optional<std::string> winnerText = std::nullopt;
    };
    // The rows share one match, so their order shows: the three endings told to the viewer come
    // one after another, and each has to replace the winner text of the one before.
    const std::vector<Case> cases = {
        {"the viewer hears player 1 win",
         false,
         std::make_shared<GameOverMessage>(1, "Champion defeated"),
         {"GAME OVER: winner=1, reason=Champion defeated"},
         player1},
        {"the viewer hears player 2 win",
         false,
         std::make_shared<GameOverMessage>(2, "Castle destroyed"),
         {"GAME OVER: winner=2, reason=Castle destroyed"},
         player2},
        {"any other winner is a draw",
         false,
         std::make_shared<GameOverMessage>(3, "Turn limit"),
         {"GAME OVER: winner=3, reason=Turn limit"},
         std::string("Draw")},
        {"the viewer's own refused action",
         false,
         result(viewerNumber, "attack", "invalid", "Out of range", {}),
         {"Viewer action rejected: attack — Out of range"}},
        {"the viewer's own confirmed action", false, result(viewerNumber, "attack", "success", {}, {}), {}},
        {"the other side's action is replayed",
         false,
         result(botNumber, "attack", "success", {}, "card_x"),
         {"[Viewer] Routing opponent action: attack (player=" + std::to_string(botNumber) + ", cardId=card_x)"}},
        {"without a card id",
         false,
         result(botNumber, "attack", "success", {}, {}),
         {"[Viewer] Routing opponent action: attack (player=" + std::to_string(botNumber) + ", cardId=null)"}},
        {"a card the other side sets face down is not named",
         false,
         result(botNumber, "socket", "success", {}, "card_x"),
         {"[Viewer] Routing opponent action: socket (player=" + std::to_string(botNumber) + ")"}},
        {"the viewer ignores other kinds", false, std::make_shared<JoinRejected>("Room is full"), {}},
        {"the bot hears the end",
         true,
         std::make_shared<GameOverMessage>(2, "Champion defeated"),
         {"[HeadlessBot] Game over: winner=2"}},
        {"the bot's own refused action",
         true,
         result(botNumber, "move", "invalid", "Blocked", {}),
         {"[HeadlessBot] Action rejected: move"}},
        {"the bot's own confirmed action", true, result(botNumber, "move", "success", {}, {}), {}},
        {"the other side's action reaches the bot's remote player",
         true,
         result(viewerNumber, "attack", "success", {}, {}),
         {}},
        {"the bot ignores other kinds", true, std::make_shared<JoinRejected>("Room is full"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = screen->logs().size();
        if (c.headless)
            bot.handleMessage(*c.message);
        else
            screen->handleViewerMessage(*c.message);
        // Only the handler's own lines, not those of the running match.
        std::vector<std::string> lines;
        for (const std::string& text :
             logTexts(std::vector<std::string>(screen->logs().begin() + long(before), screen->logs().end()))) {
            // Keeps the kinds of line these handlers write; other lines of the match are dropped
            // here.
            if (text.rfind("GAME OVER", 0) == 0 || text.rfind("Viewer action", 0) == 0 ||
                text.rfind("[Viewer] Routing", 0) == 0 || text.rfind("[HeadlessBot] Game over", 0) == 0 ||
                text.rfind("[HeadlessBot] Action rejected", 0) == 0)
                lines.push_back(text);
        }
        // The server's own results of the running match may come in between: only ours count.
        std::erase_if(lines, [&](const std::string& line) {
            // Drops a line if it is neither expected nor marked by one of the invented texts. An
            // unexpected line that names card_x is kept and fails the comparison, so the filter
            // does not hide a wrong answer to a made-up message.
            return std::find(c.lines.begin(), c.lines.end(), line) == c.lines.end() &&
                   line.find("no_such") == std::string::npos && line.find("card_x") == std::string::npos &&
                   line.find("Out of range") == std::string::npos && line.find("Turn limit") == std::string::npos;
        });
        EXPECT_EQ(lines, c.lines);
        if (c.winnerText) {
            EXPECT_EQ(viewer.winnerText, c.winnerText);
            EXPECT_EQ(viewer.gameOverReason, c.message->as<GameOverMessage>()->reason());
        }
    }
}

TEST_F(OnlineBotMatchTest, StoppingDuringTheMatchEndsTheBotAndTheViewerForGood) {
    ASSERT_NO_FATAL_FAILURE(startTheMatch());
    // Points into the match and is used only before the stop, which removes the controller that
    // owns it.
    const GameState* state = screen->viewerController()->gameManager->gameState.get();
    // Waits for play to be under way, so the stop has turns and timers to cut short; a match that
    // is already over is accepted too.
    ASSERT_TRUE(spinUntil([&] { return state->turnNumber >= 2 || state->isGameOver(); }, std::chrono::seconds(60)));
    auto* stop = screen->content()->findChild<QAbstractButton*>("OnlineBotTestStopButton");
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->toolTip().toStdString(), "Stop Test");
    QTest::mouseClick(stop, Qt::LeftButton, {}, stop->rect().center());
    ASSERT_TRUE(spinUntil([&] { return screen->view() == BotView::setup; }));
    EXPECT_TRUE(logHas(screen->logs(), "[Bot:Bot 2] Bot stopped"));
    EXPECT_EQ(screen->viewerController(), nullptr);
    EXPECT_EQ(screen->botClient(), nullptr);
    EXPECT_EQ(screen->viewerConnection(), nullptr);
    // Nothing of either program speaks again: no turn, timer or message of theirs is left.
    const size_t lines = screen->logs().size();
    // The condition is never true, so this simply runs the event loop for three seconds and gives
    // any leftover timer or message time to show itself.
    spinUntil([] { return false; }, std::chrono::seconds(3));
    EXPECT_EQ(screen->logs().size(), lines) << ::testing::PrintToString(
        logTexts(std::vector<std::string>(screen->logs().begin() + long(lines), screen->logs().end())));
    // The server saw both leave: the room is over.
    EXPECT_EQ(service->rooms().activeRoomOf(accountId("test")), nullptr);
}

TEST_F(OnlineBotMatchTest, TheRunningMatchIsDrawnWithTheLogStripAndTheStopButton) {
    ASSERT_NO_FATAL_FAILURE(startTheMatch());
    const GameState* state = screen->viewerController()->gameManager->gameState.get();
    // The result is not checked, since the page can be drawn in an earlier turn as well.
    spinUntil([&] { return state->turnNumber >= 2 || state->isGameOver(); }, std::chrono::seconds(60));
    QCoreApplication::processEvents();
    const QImage image = screen->grab().toImage();
    // The picture is saved for a person to look at; the checks below work on the image in memory.
    const QString folder = QDir::temp().filePath("zd_online_bot_test_shots");
    QDir().mkpath(folder);
    image.save(folder + "/online_bot_test_match.png");
    // Also makes sure that one image pixel is one widget unit. On a display scaled by 2 the image
    // would be 2560 wide, and the coordinates below would point elsewhere.
    ASSERT_EQ(image.size(), QSize(1280, 800));
    ASSERT_NE(screen->matchBody(), nullptr);

    auto* strip = screen->content()->findChild<QPlainTextEdit*>("OnlineBotTestLogStrip");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->height(), OnlineBotTestScreen::kLogStripHeight);
    const QRect stripRect(strip->mapTo(screen.get(), QPoint(0, 0)), strip->size());
    // QRect::bottom() is top + height - 1, so the last row of an 800 high window is 799.
    EXPECT_EQ(stripRect.bottom(), 799);
    bool green = false;
    bool black = false;
    for (int y = stripRect.top(); y <= stripRect.bottom(); ++y) {
        for (int x = stripRect.left(); x < stripRect.left() + 600; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A range rather than one colour, because smoothed text mixes the green with the
            // background. The black must match exactly, as it is a plain fill.
            green = green || (pixel.green() > 150 && pixel.red() < 120 && pixel.blue() < 160);
            black = black || pixel == QColor(Qt::black);
        }
    }
    EXPECT_TRUE(green) << "a line of the log in green";
    EXPECT_TRUE(black) << "the strip's black";
    // The newest line is the last one shown.
    EXPECT_EQ(strip->document()->lastBlock().text().toStdString(), screen->logs().back());

    auto* stop = screen->content()->findChild<QAbstractButton*>("OnlineBotTestStopButton");
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(stop->isVisible());
    // Mapped to the screen's coordinates, because the image was taken of the whole screen and the
    // button's own position is relative to its parent.
    const QRect stopRect(stop->mapTo(screen.get(), QPoint(0, 0)), stop->size());
    bool red = false;
    for (int y = stopRect.top(); y <= stopRect.bottom(); ++y)
        for (int x = stopRect.left(); x <= stopRect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            red = red || (pixel.red() > 180 && pixel.green() < 120 && pixel.blue() < 120);
        }
    EXPECT_TRUE(red) << "the red stop icon";
    auto* title = screen->content()->findChild<QLabel*>("OnlineBotTestPanelTitle");
    ASSERT_NE(title, nullptr);
    // Accepts a shortened title, which ends in the ellipsis character U+2026 when the panel is too
    // narrow.
    EXPECT_TRUE(title->text() == "Online Bot Test" || title->text().endsWith(QChar(0x2026)))
        << title->text().toStdString();
}

// --- The headless bot alone ---

class OnlineBotClientTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the temporary folder and database are in place
    // when the cards are loaded.
    OnlineBotClientTest() {
        setTimeScale(0);
        CardLoaderService loader(DatabaseHelper::instance());
        test::runTask(loader.loadAllCards());
        pool = test::runTask(loader.getAllCards());
    }
    // The client is reset by hand because its callbacks write to lines and sent, which are
    // declared after it and would otherwise be destroyed first. The short wait lets steps already
    // queued run out before the time scale changes back.
    ~OnlineBotClientTest() override {
        client.reset();
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
        setTimeScale(1);
    }

    // Returns the cards in pool order, so taking the front or the back of the result gives the
    // same card each time.
    std::vector<CardModelPtr> where(const std::function<bool(const CardModel&)>& keep) const {
        std::vector<CardModelPtr> found;
        for (const CardModelPtr& card : pool)
            if (card && keep(*card))
                found.push_back(card);
        return found;
    }

    // A "game_start" as the game server deals it, for side 1 or 2 of the bot.
    GameStartMessage dealtStart(int yourPlayer, bool relics) const {
        const auto heroes =
            where([](const CardModel& c) { return c.isUnit() && c.stats && c.stats->isHeroUnit && !c.isToken(); });
        const auto castles = where([](const CardModel& c) { return c.isUnit() && c.stats && c.stats->is_castle; });
        const auto units = where([](const CardModel& c) {
            return c.isUnit() && !c.isToken() && c.stats && !c.stats->isHeroUnit && !c.stats->is_castle;
        });
        const auto relicCards = where([](const CardModel& c) { return c.isRelic(); });
        EXPECT_FALSE(heroes.empty());
        EXPECT_FALSE(castles.empty());
        EXPECT_FALSE(relicCards.empty());
        std::vector<std::string> deck;
        // Deals the units round and round until there are 40: with 15 units, the sixteenth card is
        // the first again. The test for an empty list prevents both an endless loop and a division
        // by zero.
        for (size_t i = 0; deck.size() < 40 && !units.empty(); ++i)
            deck.push_back(units[i % units.size()]->id);
        // Player 1 gets the first and player 2 the last card of each kind, so the sides differ as
        // soon as the pool holds two.
        GameStartFields fields{.yourPlayer = yourPlayer,
                               .p1Champion = heroes.front()->id,
                               .p2Champion = heroes.back()->id,
                               .p1Castle = castles.front()->id,
                               .p2Castle = castles.back()->id,
                               .seed = 4242,
                               .p1Deck = deck,
                               .p2Deck = deck};
        if (relics) {
            fields.p1Relic = relicCards.front()->id;
            fields.p2Relic = relicCards.back()->id;
        }
        // Plays the server's part: a second game manager builds the match from the bare fields. It
        // must not follow dealt lists, as there are none yet; the match just built is what
        // describeDealtMatch works from, before the fields move into the message.
        GameManager dealer;
        MatchFromGameStartOptions options;
        options.followDealtLists = false;
        EXPECT_EQ(buildMatchFromGameStart(dealer, GameStartMessage(fields), pool, options), std::nullopt);
        describeDealtMatch(*dealer.gameState, fields);
        return GameStartMessage(std::move(fields));
    }

    // Callbacks are attached before the caller initialises the bot, because initialising already
    // logs and sends. A call replaces the client of an earlier case.
    OnlineBotClient& makeClient() {
        client = std::make_unique<OnlineBotClient>("Bot 2");
        client->onLog = [this](const std::string& line) { lines.push_back(line); };
        client->onSent = [this](const GameMessage& message) { sent.push_back(message.toJson()); };
        client->placementRandom = [] { return SeededRandom(3); };
        return *client;
    }

    // The other side's keep, as the server confirms it.
    static ActionResultMessage keepOf(int player) {
        ActionResultFields fields;
        fields.player = player;
        fields.action = "mulligan_done";
        fields.result = "success";
        // The same index 0 that the bot sends with its own keep.
        fields.cardIndex = 0;
        return ActionResultMessage(std::move(fields));
    }

    // Reduces each message to its action, or to its type if it has no action, so that order and
    // number can be compared in one go.
    std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        for (const auto& message : sent)
            out.push_back(message.value("action", message.value("type", "")));
        return out;
    }

    test::TempDataFolder dataFolder;
    test::TempDatabase database;
    std::vector<CardModelPtr> pool;
    std::unique_ptr<OnlineBotClient> client;
    std::vector<std::string> lines;
    std::vector<nlohmann::ordered_json> sent;
};

// Each row damages a valid start in one place, so the single log line can only come from that
// change. The bot must then stay silent even when the other side's keep arrives, which would make
// a working bot place its units.
TEST_F(OnlineBotClientTest, AStartTheBotCannotPlayLeavesItIdle) {
    struct Case {
        const char* name;
        std::function<GameStartFields(GameStartFields)> change;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"an unknown champion",
         [](GameStartFields f) {
             f.p2Champion = "hero_nobody_knows";
             return f;
         },
         "ERROR: Could not resolve headless bot champions"},
        {"no seed",
         [](GameStartFields f) {
             f.seed.reset();
             return f;
         },
         "[HeadlessBot] ERROR: game_start carries no seed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        sent.clear();
        OnlineBotClient& bot = makeClient();
        const GameStartMessage start(c.change(dealtStart(2, false).fields()));
        EXPECT_FALSE(bot.initialize(start, 2, pool, nullptr));
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
        EXPECT_TRUE(sent.empty());
        EXPECT_FALSE(bot.isInitialized());
        // Later messages change nothing.
        bot.handleMessage(keepOf(1));
        EXPECT_TRUE(sent.empty());
    }
}

// The other side's keep is held back at first, which lets the test see the state in between: the
// bot has kept, the phase is still the mulligan and nothing is placed.
TEST_F(OnlineBotClientTest, TheBotKeepsItsHandPlacesOnceTheOtherSideKeptAndNamesTheRelics) {
    for (const bool relics : {false, true}) {
        SCOPED_TRACE(relics ? "with relics" : "without relics");
        lines.clear();
        sent.clear();
        OnlineBotClient& bot = makeClient();
        const GameStartMessage start = dealtStart(2, relics);
        ASSERT_TRUE(bot.initialize(start, 2, pool, nullptr));
        const GameState& state = *bot.manager()->gameState;
        EXPECT_EQ(state.player2.name, "Bot 2");
        EXPECT_EQ(state.player1.name, "Bot 1");
        // The keep goes out at once; the set-up waits for the other side's keep.
        EXPECT_EQ(kinds(), std::vector<std::string>{"mulligan_done"});
        // The default of -1 tells a missing index from a real 0.
        EXPECT_EQ(sent.front().value("card_index", -1), 0);
        EXPECT_EQ(state.phase, GamePhase::mulligan);
        EXPECT_TRUE(state.player2.hasUsedMulligan);
        EXPECT_FALSE(state.player1.hasUsedMulligan);

        bot.handleMessage(keepOf(1));
        // Three messages are the keep and the two placements, champion before castle.
        ASSERT_TRUE(spinUntil([&] { return sent.size() >= 3; }, std::chrono::seconds(10)));
        EXPECT_EQ(kinds(), (std::vector<std::string>{"mulligan_done", "place_champion", "place_castle"}));
        ASSERT_TRUE(state.player2.championUnit && state.player2.castleUnit);
        // The cell that was sent must be the one on the bot's own board, or the two programs would
        // start from different positions.
        EXPECT_EQ(sent[1]["position"]["row"], state.player2.championUnit->position.row);
        EXPECT_EQ(sent[1]["position"]["col"], state.player2.championUnit->position.col);
        EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                              "[HeadlessBot] Initialized — champion at " +
                                  state.player2.championUnit->position.toString() + ", castle at " +
                                  state.player2.castleUnit->position.toString()) != lines.end())
            << ::testing::PrintToString(lines);
        // Looks for the word in all lines, so without relics not even a line about their absence
        // may be written.
        const bool relicLine = std::any_of(lines.begin(), lines.end(),
                                           [](const std::string& l) { return l.find("relic") != std::string::npos; });
        EXPECT_EQ(relicLine, relics);
        if (relics) {
            EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                                  "[HeadlessBot] P1 relic: " + state.player1.relicCard->name) != lines.end());
            EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                                  "[HeadlessBot] P2 relic: " + state.player2.relicCard->name) != lines.end());
        } else {
            EXPECT_EQ(state.player1.relicCard, nullptr);
            EXPECT_EQ(state.player2.relicCard, nullptr);
        }
    }
}

// Makes the bot choose a cell the engine refuses, a set number of times. With 2 refusals, calls 0
// and 1 give the bad cell, call 2 places the champion and call 3 the castle. With 99 no choice is
// good, and the bot gives up after five.
TEST_F(OnlineBotClientTest, ARefusedPlacementSendsNothingAndTriesAnotherCellFiveTimesAtMost) {
    struct Case {
        const char* name;
        int refusals;
        std::vector<std::string> kinds;
        size_t errorLines;
    };
    const std::vector<Case> cases = {
        {"two refusals, then a cell that holds", 2, {"mulligan_done", "place_champion", "place_castle"}, 2},
        {"every try refused", 99, {"mulligan_done"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        sent.clear();
        OnlineBotClient& bot = makeClient();
        int champions = 0;
        // The middle of the board lies in no starting base: the engine refuses it.
        bot.chooseCell = [&champions, c](const std::vector<Position>& valid, SeededRandom&) {
            return champions++ < c.refusals ? Position{7, 7} : valid.front();
        };
        ASSERT_TRUE(bot.initialize(dealtStart(1, false), 1, pool, nullptr));
        bot.handleMessage(keepOf(2));
        // Waits for one message more than expected, so in the good case it runs the full half
        // second. That is what would reveal an extra placement.
        spinUntil([&] { return sent.size() >= c.kinds.size() + 1; }, std::chrono::milliseconds(500));
        EXPECT_EQ(kinds(), c.kinds);
        const size_t errors = size_t(std::count(
            lines.begin(), lines.end(), "[HeadlessBot] Champion placement error: Invalid position for Champion"));
        EXPECT_EQ(errors, c.errorLines) << ::testing::PrintToString(lines);
        // Whatever was sent is a placement the bot's own match holds.
        const GameState& state = *bot.manager()->gameState;
        EXPECT_EQ(state.player1.championUnit != nullptr, c.kinds.size() > 1);
    }
}

// Stops the bot between its own keep and the other side's, when its next step would be the
// placements. The keep delivered afterwards must not set them off.
TEST_F(OnlineBotClientTest, StopLogsOnceAndSilencesTheBot) {
    OnlineBotClient& bot = makeClient();
    ASSERT_TRUE(bot.initialize(dealtStart(1, false), 1, pool, nullptr));
    bot.stop();
    EXPECT_EQ(lines.back(), "[Bot:Bot 2] Bot stopped");
    EXPECT_TRUE(bot.isStopped());
    const size_t count = sent.size();
    bot.handleMessage(keepOf(2));
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(sent.size(), count);
}

// --- The steps against scripted replies ---

class OnlineBotTestStepTest : public ::testing::Test {
protected:
    // No service is started here: the steps get the address of a scripted responder, so each reply
    // and its status is chosen by the test.
    OnlineBotTestStepTest() {
        setTimeScale(0);
        AIPersonalityManager::resetForTesting();
        OnlineBotTestScreen::Options options;
        options.timers = &clock;
        options.deckRandom = [] { return SeededRandom(9); };
        screen = std::make_unique<OnlineBotTestScreen>(std::move(options));
        test::runTask(screen->personalitiesLoaded());
    }
    // The screen is destroyed while the clock it points to still exists, and its deferred
    // deletions are carried out before the global settings change back.
    ~OnlineBotTestStepTest() override {
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Ticker::instance().useRealTime();
        setTimeScale(1);
    }

    test::TempDataFolder dataFolder;
    test::TempDatabase database;
    test::ManualClock clock;
    test::ScriptedHttpResponder responder;
    std::unique_ptr<OnlineBotTestScreen> screen;
};

// Runs single steps of the screen, each against its own list of replies. Every row checks the
// error, the new log lines and the number of requests, so a step that stops early or asks once too
// often fails as well.
TEST_F(OnlineBotTestStepTest, FailuresAndWarningsOfTheSteps) {
    // 312 characters in all, 10 before the x's and 2 after, so it passes the 200 at which an error
    // text is cut and gets its dots.
    const std::string longBody = "{\"error\":\"" + std::string(300, 'x') + "\"}";
    const std::string notInQueue = R"({"status":"not_in_queue"})";
    const std::string matched = R"({"status":"matched","match":{"gameToken":"g","roomId":"r9","playerNumber":2}})";
    std::vector<std::pair<int, std::string>> thirtyPolls;
    for (int i = 0; i < 30; ++i)
        thirtyPolls.emplace_back(200, notInQueue);
    const std::vector<CardModelPtr> cards = {test::heroUnitCard("hero_a"), test::castleUnitCard("castle_a"),
                                             test::plainCard("unit_a")};
    // The screen's generator, drawn alike here: the deck's size.
    SeededRandom probe(9);
    const std::string built =
        "Built deck: 4 cards (target was " + std::to_string(buildRandomBotDeck(cards, probe).size) + ")";

    // The replies are used up in order, and each row scripts as many as it expects requests. A
    // step gets its address by value, because a coroutine keeps its own copy of such a parameter
    // while a reference could dangle after the first wait.
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> replies;
        std::function<QCoro::Task<void>(OnlineBotTestScreen&, std::string)> step;
        std::optional<std::string> error;
        std::vector<std::string> logged;
        size_t requests;
        std::string lastRequest = {};
    };
    const auto login = [](OnlineBotTestScreen& s, std::string url) -> QCoro::Task<void> {
        QCoro::Task<std::string> task = s.authenticate(url, "test", "secret");
        co_await std::move(task);
    };
    // Joining takes two requests. The first is answered with 200 in every row, so it is the second
    // reply that the rows vary.
    const auto queue = [](OnlineBotTestScreen& s, std::string url) -> QCoro::Task<void> {
        QCoro::Task<void> task = s.joinQueue(url, "tok", "12");
        co_await std::move(task);
    };
    // Logs the room of the match it got, so the result of the step can be checked along with its
    // other lines.
    const auto poll = [](OnlineBotTestScreen& s, std::string url) -> QCoro::Task<void> {
        QCoro::Task<nlohmann::ordered_json> task = s.pollForMatch(url, "tok");
        const nlohmann::ordered_json match = co_await std::move(task);
        s.addLog("match " + match.value("roomId", std::string()));
    };
    // The captured cards live in the lambda object and not in the coroutine's frame, so that
    // object must outlast the run. The table of cases holds it until the end of the test.
    const auto deck = [cards](OnlineBotTestScreen& s, std::string url) -> QCoro::Task<void> {
        QCoro::Task<SyncedDeck> task = s.syncRandomDeck(url, "tok", cards);
        const SyncedDeck synced = co_await std::move(task);
        s.addLog("deck " + synced.deckId);
    };
    const auto clean = [](OnlineBotTestScreen& s, std::string url) -> QCoro::Task<void> {
        QCoro::Task<void> task = s.forceCleanStaleGame(url, "tok", "Bot 1");
        co_await std::move(task);
    };
    // In the row with the four polls, the 503 passes without a line, the matched status without
    // data gives the warning, the searching reply gives nothing, and the fourth brings r9. The
    // rows for an active game show that a clean-up failure does not end the step with an error.
    const std::vector<Case> cases = {
        {"a refused login",
         {{401, R"({"error":"Invalid username or password"})"}},
         login,
         "Exception: Auth failed for test: 401 {\"error\":\"Invalid username or password\"}",
         {},
         1},
        {"a login body of any length is cut",
         {{500, longBody}},
         login,
         "Exception: Auth failed for test: 500 " + longBody.substr(0, 200) + "...",
         {},
         1},
        {"a refused deck",
         {{200, "[]"}, {400, longBody}},
         deck,
         "Exception: Deck create failed: 400 " + longBody.substr(0, 200) + "...",
         {"Card pools: 1 units, 0 spells, 0 items, 0 sockets, 1 champions, 1 castles", built},
         2},
        {"a deck of that name is updated",
         {{200, R"([{"deckId":"3","deckName":"Other"},{"deckId":"8","deckName":"Bot Test Deck"}])"},
          {200, R"({"deckId":"8"})"}},
         deck,
         std::nullopt,
         {"Card pools: 1 units, 0 spells, 0 items, 0 sockets, 1 champions, 1 castles", built, "deck 8"},
         2,
         "PUT /api/decks/8"},
        {"409 naming the active game",
         {{200, "{}"}, {409, R"({"error":"You have an active game — finish it first"})"}},
         queue,
         "Exception: Cannot join queue: there is still an active game. Wait for the stale game sweep (~10 min) or "
         "restart the API server.",
         {},
         2},
        {"409 of another kind counts as queued",
         {{200, "{}"}, {409, R"({"error":"Already in queue"})"}},
         queue,
         std::nullopt,
         {},
         2},
        {"another refusal of the queue",
         {{200, "{}"}, {404, R"({"error":"Deck not found"})"}},
         queue,
         "Exception: Join queue failed: 404 {\"error\":\"Deck not found\"}",
         {},
         2},
        {"30 polls without a match", thirtyPolls, poll, "Exception: Matchmaking timeout (60s)",
         std::vector<std::string>(30, "WARNING: not in queue, re-joining may be needed"), 30},
        {"a matched status without its match is polled again",
         {{503, "{}"}, {200, R"({"status":"matched"})"}, {200, R"({"status":"searching"})"}, {200, matched}},
         poll,
         std::nullopt,
         {"WARNING: matched status but no match data, retrying...", "match r9"},
         4},
        {"a stale game without a room id",
         {{200, R"({"hasActiveGame":true})"}},
         clean,
         std::nullopt,
         {"Bot 1 has stale active game (room=null) — force-cleaning...",
          "WARNING: Bot 1 active game has no roomId — cannot force-clean"},
         1},
        {"a text true is no game", {{200, R"({"hasActiveGame":"true","roomId":"r1"})"}}, clean, std::nullopt, {}, 1},
        {"a clean-up answered with an error status",
         {{200, R"({"hasActiveGame":true,"roomId":"r1"})"}, {500, "boom"}},
         clean,
         std::nullopt,
         {"Bot 1 has stale active game (room=r1) — force-cleaning...", "Bot 1 stale game cleaned (status=500)"},
         2},
        {"an unreadable active-game reply only warns", {{200, "not json"}}, clean, std::nullopt, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new responder for each row, so neither unused replies nor counted requests carry over.
        test::ScriptedHttpResponder scripted;
        for (const auto& [status, body] : c.replies)
            scripted.push(status, QByteArray::fromStdString(body));
        const size_t logsBefore = screen->logs().size();
        auto outcome = std::make_shared<BotStepOutcome>();
        // QCoro tasks start at once, so the step is already running when the clock is first
        // driven.
        QCoro::Task<void> running = botTestCapture(c.step(*screen, scripted.baseUrl()), outcome);
        driveStep(*outcome, clock);
        EXPECT_EQ(outcome->error, c.error);
        std::vector<std::string> logged =
            logTexts(std::vector<std::string>(screen->logs().begin() + long(logsBefore), screen->logs().end()));
        // This row is checked by its beginning, because the rest of the line is the parser's own
        // message.
        if (std::string(c.name) == "an unreadable active-game reply only warns") {
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged.front().rfind("WARNING: Bot 1 stale game cleanup failed: ", 0), 0u) << logged.front();
        } else {
            EXPECT_EQ(logged, c.logged);
        }
        EXPECT_EQ(scripted.requests().size(), c.requests);
        if (!c.lastRequest.empty() && !scripted.requests().empty()) {
            EXPECT_EQ(scripted.requests().back().method + " " + scripted.requests().back().path, c.lastRequest);
        }
    }
}

// Lets a login, a clean-up and a deck upload run in turn against one responder and then reads back
// what was sent: the method, the path, the headers and the body of each request.
TEST_F(OnlineBotTestStepTest, TheRequestsCarryOnlyTheirOwnHeadersAndBodies) {
    BotTestEnvironment key(OnlineBotTestScreen::kServerKeyVariable, "scripted-key");
    // Replies go out in the order pushed: login, active game, clean-up, list of decks, new deck.
    // The empty list is what leads to a POST instead of a PUT.
    responder.push(200, R"({"token":"t1"})");
    responder.push(200, R"({"hasActiveGame":true,"roomId":"r1"})");
    responder.push(200, R"({"ended":true})");
    responder.push(200, "[]");
    responder.push(201, R"({"deckId":"5"})");
    const std::string url = responder.baseUrl();
    EXPECT_EQ(test::runTask(screen->authenticate(url, "test", "secret")), "t1");
    test::runTask(screen->forceCleanStaleGame(url, "t1", "Bot 1"));
    const std::vector<CardModelPtr> cards = {test::castleUnitCard("castle_a"), test::plainCard("unit_a")};
    const SyncedDeck synced = test::runTask(screen->syncRandomDeck(url, "t1", cards));
    EXPECT_EQ(synced.deckId, "5");
    EXPECT_EQ(synced.championId, "");
    EXPECT_EQ(synced.castleId, "castle_a");
    EXPECT_FALSE(synced.relicId);
    EXPECT_EQ(synced.cardIds.size(), 4u);

    // A reference to the responder's own list, so it grows with the later requests: the second
    // clean-up makes it 7 long, and its last request is sent[6].
    const auto& sent = responder.requests();
    ASSERT_EQ(sent.size(), 5u);
    const auto has = [](const test::ScriptedHttpResponder::Request& r, const char* header) {
        // Header names ignore case in HTTP, so both sides are lowered before the search.
        return QByteArray::fromStdString(r.head).toLower().contains(QByteArray(header).toLower());
    };
    EXPECT_EQ(sent[0].method + " " + sent[0].path, "POST /api/auth/login");
    EXPECT_FALSE(has(sent[0], "Authorization:"));
    // Parsing and dumping removes differences in spacing, while ordered_json keeps the order of
    // the keys.
    EXPECT_EQ(nlohmann::ordered_json::parse(sent[0].body.toStdString()).dump(),
              R"({"username":"test","password":"secret"})");
    EXPECT_EQ(sent[1].method + " " + sent[1].path, "GET /api/matches/active");
    EXPECT_TRUE(has(sent[1], "Authorization: Bearer t1"));
    EXPECT_FALSE(has(sent[1], "Content-Type:"));
    EXPECT_EQ(sent[2].method + " " + sent[2].path, "POST /api/matches/room-abandoned");
    EXPECT_TRUE(has(sent[2], "X-Server-Api-Key: scripted-key"));
    // The clean-up is authorised by the server key alone and must not carry the player's token.
    EXPECT_FALSE(has(sent[2], "Authorization:"));
    EXPECT_EQ(sent[2].body.toStdString(), R"({"roomId":"r1","reason":"BotTestCleanup"})");
    EXPECT_EQ(sent[3].method + " " + sent[3].path, "GET /api/decks");
    EXPECT_EQ(sent[4].method + " " + sent[4].path, "POST /api/decks");
    const auto body = nlohmann::ordered_json::parse(sent[4].body.toStdString());
    EXPECT_EQ(body["kingCardId"], "");
    EXPECT_FALSE(body.contains("relicCardIds"));
    // The key is never logged.
    for (const auto& line : screen->logs())
        EXPECT_EQ(line.find("scripted-key"), std::string::npos);

    // Without a key the clean-up is still sent, without the header.
    BotTestEnvironment noKey(OnlineBotTestScreen::kServerKeyVariable, std::nullopt);
    responder.push(200, R"({"hasActiveGame":true,"roomId":"r2"})");
    responder.push(401, R"({"error":"Invalid API key"})");
    test::runTask(screen->forceCleanStaleGame(url, "t1", "Bot 2"));
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_FALSE(has(sent[6], "X-Server-Api-Key"));
    EXPECT_TRUE(logHas(screen->logs(), "Bot 2 stale game cleaned (status=401)"));
}

// --- The rendered pages ---

TEST_F(OnlineBotTestStepTest, TheFormTheLoadingPageAndTheErrorPageAreDrawn) {
    const QString folder = QDir::temp().filePath("zd_online_bot_test_shots");
    QDir().mkpath(folder);
    // A form whose password fields hold a password.
    BotTestEnvironment password(OnlineBotTestScreen::kPasswordVariable, botTestSecret("shot-"));
    OnlineBotTestScreen::Options options;
    options.timers = &clock;
    // The fixture's screen was built before the password variable was set, so a new one takes its
    // place.
    screen = std::make_unique<OnlineBotTestScreen>(std::move(options));
    test::runTask(screen->personalitiesLoaded());
    screen->resize(1280, 800);
    screen->show();
    QCoreApplication::processEvents();
    // Saves the picture for a person to look at and returns it for the pixel checks.
    const auto shoot = [&](const char* name) {
        QImage image = screen->grab().toImage();
        image.save(folder + "/" + name + ".png");
        return image;
    };
    const QImage form = shoot("online_bot_test_setup");
    const QColor bar = QColor::fromRgba(MaterialColors::teal.shade(900));
    EXPECT_EQ(form.pixelColor(8, 8), bar);
    auto* start = screen->findChild<QAbstractButton*>("OnlineBotTestStartButton");
    ASSERT_NE(start, nullptr);
    // A point 12 pixels from the button's left edge at half its height, so that the check hits the
    // fill and not the label.
    const QPoint centre = start->mapTo(screen.get(), QPoint(12, start->height() / 2));
    EXPECT_EQ(form.pixelColor(centre), QColor::fromRgba(MaterialColors::teal.shade(600)));

    // A run against nothing: the loading page with its log, then the error page.
    screen->setApiUrl(QStringLiteral("  http://127.0.0.1:1  "));
    screen->startTest();
    // Checked without running the event loop, so the page has to change inside startTest itself.
    EXPECT_EQ(screen->view(), BotView::loading);
    screen->addLog("A line of the log");
    QCoreApplication::processEvents();
    const QImage loading = shoot("online_bot_test_loading");
    auto* box = screen->content()->findChild<QPlainTextEdit*>("OnlineBotTestLogBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->size(), QSize(500, 200));
    // The manual clock is never moved here: the refused connection ends the run at its first
    // request, before any poll.
    ASSERT_TRUE(spinUntil([&] { return screen->view() == BotView::error; }, std::chrono::seconds(30)));
    QCoreApplication::processEvents();
    const QImage error = shoot("online_bot_test_error");
    EXPECT_EQ(error.pixelColor(8, 8), QColor::fromRgba(MaterialColors::red.shade(900)));
    ASSERT_TRUE(screen->error());
    // A result of npos means the text does not begin with the prefix, which marks the screen's own
    // failures alone.
    EXPECT_EQ(screen->error()->rfind("Exception: ", 0), std::string::npos) << "a transport error keeps its own text";
}

} // namespace
} // namespace zd
