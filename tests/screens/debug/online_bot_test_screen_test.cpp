#include "screens/debug/online_bot_test_screen.h"

#include "data/database_test_support.h"
#include "game/ai/ai_personality_manager.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/log.h"
#include "support/dev_online_fixture.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <regex>

namespace zd {
namespace {

using test::spinUntil;
using View = OnlineBotTestScreen::View;

// A password and a key made for this run only: nothing of the program holds either.
std::string botTestSecret(const char* prefix) {
    return std::string(prefix) + std::to_string(QRandomGenerator::global()->generate64());
}

// Sets an environment variable for the life of the object, then puts back what was there.
class BotTestEnvironment {
public:
    BotTestEnvironment(const char* name, std::optional<std::string> value) : m_name(name) {
        m_before = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        if (value)
            qputenv(name, QByteArray::fromStdString(*value));
        else
            qunsetenv(name);
    }
    ~BotTestEnvironment() {
        if (m_before)
            qputenv(m_name, *m_before);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<QByteArray> m_before;
};

// What one step of a run gave: its failure as the screen would show it, or none.
struct BotStepOutcome {
    bool done = false;
    std::optional<std::string> error;
};

QCoro::Task<void> botTestCapture(QCoro::Task<void> task, std::shared_ptr<BotStepOutcome> outcome) {
    try {
        co_await std::move(task);
    } catch (const OnlineBotTestFailure& failure) {
        outcome->error = std::string("Exception: ") + failure.what();
    } catch (const std::exception& failure) {
        outcome->error = failure.what();
    }
    outcome->done = true;
}

// Lets a step run, moving the manual clock on whenever it waits for a poll.
void driveStep(BotStepOutcome& outcome, test::ManualClock& clock) {
    for (int round = 0; round < 40 && !outcome.done; ++round) {
        ASSERT_TRUE(spinUntil([&] { return outcome.done || clock.pendingTimers() > 0; }, std::chrono::seconds(20)));
        if (!outcome.done)
            clock.advance(OnlineBotTestScreen::kPollPeriodMs);
    }
    ASSERT_TRUE(outcome.done);
}

bool logHas(const std::vector<std::string>& logs, const std::string& text) {
    for (const auto& line : logs) {
        if (line.size() >= 15 && line.substr(15) == text)
            return true;
    }
    return false;
}

size_t logCount(const std::vector<std::string>& logs, const std::string& text) {
    size_t count = 0;
    for (const auto& line : logs)
        count += line.size() >= 15 && line.substr(15) == text;
    return count;
}

// The lines without their time stamps.
std::vector<std::string> logTexts(const std::vector<std::string>& logs) {
    std::vector<std::string> texts;
    for (const auto& line : logs)
        texts.push_back(line.size() >= 15 ? line.substr(15) : line);
    return texts;
}

class OnlineBotTestScreenTest : public test::DevOnlineFixture {
protected:
    void adjustOptions(dev_online::DevOnlineService::Options& options) override {
        options.botAccountPassword = password;
    }

    void SetUp() override {
        setTimeScale(0);
        AIPersonalityManager::resetForTesting();
        test::DevOnlineFixture::SetUp();
    }

    void TearDown() override {
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::DevOnlineFixture::TearDown();
        Ticker::instance().useRealTime();
        setTimeScale(1);
    }

    OnlineBotTestScreen& open(uint32_t seed = 5) {
        OnlineBotTestScreen::Options options;
        options.timers = &clock;
        options.deckRandom = [seed] { return SeededRandom(seed); };
        screen = std::make_unique<OnlineBotTestScreen>(std::move(options));
        screen->resize(1280, 800);
        screen->show();
        test::runTask(screen->personalitiesLoaded());
        screen->setApiUrl(QString::fromStdString(baseUrl()));
        return *screen;
    }

    // Runs the test from the form until it ends, pairing the queue as the service would.
    void runToTheEnd() {
        screen->startTest();
        for (int round = 0; round < 80 && screen->isRunning(); ++round) {
            ASSERT_TRUE(
                spinUntil([&] { return !screen->isRunning() || clock.pendingTimers() > 0; }, std::chrono::seconds(30)));
            if (screen->isRunning()) {
                service->runPairing();
                clock.advance(OnlineBotTestScreen::kPollPeriodMs);
            }
        }
        test::runTask(screen->runFinished(), std::chrono::seconds(30));
    }

    int64_t accountId(const std::string& name) {
        auto account = service->store().checkLogin(name, password);
        EXPECT_TRUE(account.has_value()) << name;
        return account ? account->id : 0;
    }

    std::string password = botTestSecret("pw-");
    BotTestEnvironment passwordVariable{OnlineBotTestScreen::kPasswordVariable, password};
    test::TempDatabase database;
    test::ManualClock clock;
    std::unique_ptr<OnlineBotTestScreen> screen;
};

TEST_F(OnlineBotTestScreenTest, TheFormStartsWithTheDevelopmentAddressesTheTestAccountsAndTwoPersonalities) {
    OnlineBotTestScreen::Options options;
    options.timers = &clock;
    screen = std::make_unique<OnlineBotTestScreen>(std::move(options));
    test::runTask(screen->personalitiesLoaded());
    EXPECT_EQ(screen->view(), View::setup);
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
            EXPECT_EQ(field->displayText(), QString(field->text().size(), QChar(0x2022)));
        }
    }
    EXPECT_EQ(passwordFields, 2);
    QComboBox* menu = nullptr;
    for (QComboBox* box : screen->findChildren<QComboBox*>()) {
        if (box->accessibleName() == "Bot 2 (Headless) Personality")
            menu = box;
    }
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->count(), int(enabled.size()));
    EXPECT_EQ(menu->currentText().toStdString(), enabled[1]->character.name);
    menu->setCurrentIndex(3);
    EXPECT_EQ(screen->bot2Personality()->id, enabled[3]->id);
}

TEST_F(OnlineBotTestScreenTest, OneEnabledPersonalityServesBothBotsAndNoneGivesBothTheDefault) {
    {
        const std::string id = AIPersonalityManager::personalityIds().front();
        QFile source(QString::fromStdString(executableFolder() + "/" + AIPersonalityManager::assetPathFor(id)));
        test::TempAssetRoot single;
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        single.write(AIPersonalityManager::assetPathFor(id), source.readAll().toStdString());
        AIPersonalityManager::resetForTesting();
        open();
        ASSERT_EQ(screen->personalities().size(), 1u);
        EXPECT_EQ(screen->bot1Personality()->id, id);
        EXPECT_EQ(screen->bot2Personality()->id, id);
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

TEST_F(OnlineBotTestScreenTest, ARunLogsInSyncsQueuesAndIsPairedByTheService) {
    LogCapture console;
    open();
    runToTheEnd();
    const std::vector<std::string> logs = screen->logs();
    const std::regex stamped(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] .+)");
    for (const auto& line : logs)
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    const std::vector<std::string> texts = logTexts(logs);
    ASSERT_GE(texts.size(), 20u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "Loading cards...");
    EXPECT_TRUE(texts[1].rfind("Loaded ", 0) == 0 && texts[1].ends_with(" cards")) << texts[1];
    const std::vector<std::string> expected = {"Authenticating bot 1...", "Bot 1 authenticated",
                                               "Authenticating bot 2...", "Bot 2 authenticated",
                                               "Syncing bot 1 deck..."};
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 2, texts.begin() + 7), expected);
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
    EXPECT_EQ(viewer.playerNumber + headless.playerNumber, 3);
    EXPECT_NE(viewer.gameToken, headless.gameToken);
    EXPECT_TRUE(
        logHas(logs, "Bot 1 matched! Player " + std::to_string(viewer.playerNumber) + ", room=" + viewer.roomId));
    EXPECT_TRUE(logHas(logs, "Polling for bot 2 match..."));
    EXPECT_TRUE(
        logHas(logs, "Bot 2 matched! Player " + std::to_string(headless.playerNumber) + ", room=" + headless.roomId));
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

TEST_F(OnlineBotTestScreenTest, ASecondRunCleansTheStaleGameWithTheKeyAndUpdatesTheDeck) {
    BotTestEnvironment key(OnlineBotTestScreen::kServerKeyVariable, botTestSecret("key-"));
    open();
    runToTheEnd();
    ASSERT_TRUE(screen->viewerSeat());
    const std::string firstRoom = screen->viewerSeat()->roomId;
    const auto firstDeck = service->store().decks(accountId("test")).front().id;

    screen->stopTest();
    EXPECT_EQ(screen->view(), View::setup);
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

TEST_F(OnlineBotTestScreenTest, WithoutAKeyTheCleanUpIsRefusedAndTheQueueNamesTheActiveGame) {
    BotTestEnvironment noKey(OnlineBotTestScreen::kServerKeyVariable, std::nullopt);
    open();
    runToTheEnd();
    const std::string firstRoom = screen->viewerSeat()->roomId;
    screen->stopTest();
    runToTheEnd();
    const std::vector<std::string> logs = screen->logs();
    EXPECT_TRUE(logHas(logs, "Bot 1 has stale active game (room=" + firstRoom + ") — force-cleaning..."));
    // The service has no key either: it refuses with 403, logged as any status is.
    EXPECT_TRUE(logHas(logs, "Bot 1 stale game cleaned (status=403)"));
    EXPECT_TRUE(logHas(logs, "Bot 2 stale game cleaned (status=403)"));
    const std::string text = "Exception: Cannot join queue: there is still an active game. Wait for the stale game "
                             "sweep (~10 min) or restart the API server.";
    EXPECT_EQ(screen->error(), text);
    EXPECT_EQ(screen->view(), View::error);
    EXPECT_EQ(logTexts(logs).back(), "ERROR: " + text);
    EXPECT_FALSE(screen->isRunning());
}

TEST_F(OnlineBotTestScreenTest, ARefusedLoginEndsTheRunOnTheErrorScreenAndBackReturnsToTheForm) {
    open();
    screen->setBot2Credentials("test2", "not-the-password");
    runToTheEnd();
    const std::string text = "Exception: Auth failed for test2: 401 {\"error\":\"Invalid username or password\"}";
    ASSERT_EQ(screen->error(), text);
    ASSERT_EQ(screen->view(), View::error);
    auto* shown = screen->content()->findChild<QLabel*>("OnlineBotTestError");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text().toStdString(), text);
    EXPECT_EQ(logTexts(screen->logs()).back(), "ERROR: " + text);
    auto* back = screen->content()->findChild<QAbstractButton*>("OnlineBotTestBackButton");
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    ASSERT_TRUE(spinUntil([&] { return screen->view() == View::setup; }));
    // The form keeps what was typed.
    EXPECT_EQ(screen->apiUrl().toStdString(), baseUrl());
    EXPECT_FALSE(screen->passwordsAre(QString::fromStdString(password)));
}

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
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// --- The steps against scripted replies ---

class OnlineBotTestStepTest : public ::testing::Test {
protected:
    OnlineBotTestStepTest() {
        setTimeScale(0);
        AIPersonalityManager::resetForTesting();
        OnlineBotTestScreen::Options options;
        options.timers = &clock;
        options.deckRandom = [] { return SeededRandom(9); };
        screen = std::make_unique<OnlineBotTestScreen>(std::move(options));
        test::runTask(screen->personalitiesLoaded());
    }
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

TEST_F(OnlineBotTestStepTest, FailuresAndWarningsOfTheSteps) {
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
    const auto queue = [](OnlineBotTestScreen& s, std::string url) -> QCoro::Task<void> {
        QCoro::Task<void> task = s.joinQueue(url, "tok", "12");
        co_await std::move(task);
    };
    const auto poll = [](OnlineBotTestScreen& s, std::string url) -> QCoro::Task<void> {
        QCoro::Task<nlohmann::ordered_json> task = s.pollForMatch(url, "tok");
        const nlohmann::ordered_json match = co_await std::move(task);
        s.addLog("match " + match.value("roomId", std::string()));
    };
    const auto deck = [cards](OnlineBotTestScreen& s, std::string url) -> QCoro::Task<void> {
        QCoro::Task<SyncedDeck> task = s.syncRandomDeck(url, "tok", cards);
        const SyncedDeck synced = co_await std::move(task);
        s.addLog("deck " + synced.deckId);
    };
    const auto clean = [](OnlineBotTestScreen& s, std::string url) -> QCoro::Task<void> {
        QCoro::Task<void> task = s.forceCleanStaleGame(url, "tok", "Bot 1");
        co_await std::move(task);
    };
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
        test::ScriptedHttpResponder scripted;
        for (const auto& [status, body] : c.replies)
            scripted.push(status, QByteArray::fromStdString(body));
        const size_t logsBefore = screen->logs().size();
        auto outcome = std::make_shared<BotStepOutcome>();
        QCoro::Task<void> running = botTestCapture(c.step(*screen, scripted.baseUrl()), outcome);
        driveStep(*outcome, clock);
        EXPECT_EQ(outcome->error, c.error);
        std::vector<std::string> logged =
            logTexts(std::vector<std::string>(screen->logs().begin() + long(logsBefore), screen->logs().end()));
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

TEST_F(OnlineBotTestStepTest, TheRequestsCarryOnlyTheirOwnHeadersAndBodies) {
    BotTestEnvironment key(OnlineBotTestScreen::kServerKeyVariable, "scripted-key");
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

    const auto& sent = responder.requests();
    ASSERT_EQ(sent.size(), 5u);
    const auto has = [](const test::ScriptedHttpResponder::Request& r, const char* header) {
        return QByteArray::fromStdString(r.head).toLower().contains(QByteArray(header).toLower());
    };
    EXPECT_EQ(sent[0].method + " " + sent[0].path, "POST /api/auth/login");
    EXPECT_FALSE(has(sent[0], "Authorization:"));
    EXPECT_EQ(nlohmann::ordered_json::parse(sent[0].body.toStdString()).dump(),
              R"({"username":"test","password":"secret"})");
    EXPECT_EQ(sent[1].method + " " + sent[1].path, "GET /api/matches/active");
    EXPECT_TRUE(has(sent[1], "Authorization: Bearer t1"));
    EXPECT_FALSE(has(sent[1], "Content-Type:"));
    EXPECT_EQ(sent[2].method + " " + sent[2].path, "POST /api/matches/room-abandoned");
    EXPECT_TRUE(has(sent[2], "X-Server-Api-Key: scripted-key"));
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
    screen = std::make_unique<OnlineBotTestScreen>(std::move(options));
    test::runTask(screen->personalitiesLoaded());
    screen->resize(1280, 800);
    screen->show();
    QCoreApplication::processEvents();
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
    const QPoint centre = start->mapTo(screen.get(), QPoint(12, start->height() / 2));
    EXPECT_EQ(form.pixelColor(centre), QColor::fromRgba(MaterialColors::teal.shade(600)));

    // A run against nothing: the loading page with its log, then the error page.
    screen->setApiUrl(QStringLiteral("  http://127.0.0.1:1  "));
    screen->startTest();
    EXPECT_EQ(screen->view(), View::loading);
    screen->addLog("A line of the log");
    QCoreApplication::processEvents();
    const QImage loading = shoot("online_bot_test_loading");
    auto* box = screen->content()->findChild<QPlainTextEdit*>("OnlineBotTestLogBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->size(), QSize(500, 200));
    ASSERT_TRUE(spinUntil([&] { return screen->view() == View::error; }, std::chrono::seconds(30)));
    QCoreApplication::processEvents();
    const QImage error = shoot("online_bot_test_error");
    EXPECT_EQ(error.pixelColor(8, 8), QColor::fromRgba(MaterialColors::red.shade(900)));
    ASSERT_TRUE(screen->error());
    EXPECT_EQ(screen->error()->rfind("Exception: ", 0), std::string::npos) << "a transport error keeps its own text";
}

} // namespace
} // namespace zd
