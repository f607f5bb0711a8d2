/*
 * Drives the debug match screen inside a navigator with a temporary database, from its launch
 * options through the loading page to a match or an error page, and on to how it is left or closes
 * itself. The first tests cover the plain functions around it: resolving a saved deck, reading a
 * side from text and judging a duel's outcome. A start runs asynchronously, so the screen tests
 * wait for the page to leave loading before they touch the controller. Duels are pushed with a
 * pending result, which arrives when the page closes. The story factory, seed, time scale and
 * ticker outlive a single screen, so the fixture puts them back after each test.
 */
#include "screens/debug/debug_gameplay_screen.h"

#include "data/database_test_support.h"
#include "game/ai/ai_personality_manager.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/story/ai_deck.h"
#include "game/story/story_controller.h"
#include "game/story/story_game_bridge.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/debug_gameplay_action_panel.h"
#include "screens/debug/widgets/dialogs/leave_match_dialog.h"
#include "screens/debug/widgets/panel_button.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "screens/story/widgets/dialogue_box.h"
#include "screens/story/widgets/dialogue_overlay.h"
#include "support/manual_clock.h"
#include "support/recorded_management_log.h"
#include "support/saved_avatar.h"
#include "support/test_cards.h"
#include "widgets/material_colors.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zd {
namespace {

using test::runTask;
using test::spinUntil;

// Sets only the id and the name, which are what the resolver's lookups and log lines are checked
// against here.
CardModelPtr poolCard(const std::string& id, const std::string& name) {
    auto card = std::make_shared<CardModel>();
    card->id = id;
    card->name = name;
    return card;
}

// --- Deck resolution ---

TEST(DebugGameplayDeck, ASavedDeckResolvesAgainstThePool) {
    const std::vector<CardModelPtr> pool{poolCard("king", "Old King"), poolCard("fort", "Stone Fort"),
                                         poolCard("keep", "High Keep"), poolCard("orb", "Sun Orb"),
                                         poolCard("wolf", "Grey Wolf")};
    struct Case {
        const char* name;
        SavedDeck record;
        // When set, it replaces the castle id of the saved deck before the lookup in the pool.
        std::optional<std::string> castleOverride;
        std::string champion, castle, relic;
        // None means that the resolver gave no card list at all, which differs from a list of
        // length 0.
        std::optional<size_t> cards;
        std::vector<std::string> lines;
    };
    SavedDeck full;
    full.deckName = "Wolves";
    full.kingCardId = "king";
    full.castleCardId = "fort";
    full.relicCardIds = "orb";
    // The counts add up to five copies, but only the three of "wolf" can be found in the pool, so
    // the resolved deck has 3 cards.
    full.cardCounts = {{"wolf", 3}, {"missing", 2}};
    // Each field takes a different bad path: an unknown champion, an empty relic, an unknown
    // castle and no counts. Just one warning is expected from the four.
    SavedDeck strays = full;
    strays.kingCardId = "nobody";
    strays.relicCardIds = "";
    strays.castleCardId = "gone";
    strays.cardCounts = {};
    SavedDeck unnamed = full;
    unnamed.deckName = "";
    unnamed.relicCardIds = "lost";
    const std::vector<Case> cases{
        {"whole deck; the missing id is dropped silently",
         full,
         std::nullopt,
         "king",
         "fort",
         "orb",
         3,
         {"[DebugGameplay] Player champion: Old King (king)", "[DebugGameplay] Player castle: Stone Fort (fort)",
          "[DebugGameplay] Player relic: Sun Orb (orb)", "[DebugGameplay] Player deck loaded: 3 cards (Wolves)"}},
        {"the selection's castle stands in for the deck's",
         full,
         std::string("keep"),
         "king",
         "keep",
         "orb",
         3,
         {"[DebugGameplay] Player champion: Old King (king)", "[DebugGameplay] Player castle: High Keep (keep)",
          "[DebugGameplay] Player relic: Sun Orb (orb)", "[DebugGameplay] Player deck loaded: 3 cards (Wolves)"}},
        {"unknown champion warns, unknown castle is silent, empty relic and counts are skipped",
         strays,
         std::nullopt,
         "",
         "",
         "",
         std::nullopt,
         {"[DebugGameplay] Player champion nobody not in card pool"}},
        {"unknown relic warns; a deck without a name reads ?",
         unnamed,
         std::nullopt,
         "king",
         "fort",
         "",
         3,
         {"[DebugGameplay] Player champion: Old King (king)", "[DebugGameplay] Player castle: Stone Fort (fort)",
          "[DebugGameplay] Player relic lost not in card pool", "[DebugGameplay] Player deck loaded: 3 cards (?)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        // The callback ignores its first argument and keeps the text, so the comparison below
        // covers the wording, the number and the order of the messages.
        const LoadedDeck deck =
            resolveDeckData(pool, c.record, "Player", c.castleOverride,
                            [&](const std::string&, const std::string& text) { lines.push_back(text); });
        EXPECT_EQ(deck.champion ? deck.champion->id : "", c.champion);
        EXPECT_EQ(deck.castle ? deck.castle->id : "", c.castle);
        EXPECT_EQ(deck.relic ? deck.relic->id : "", c.relic);
        EXPECT_EQ(deck.cards ? std::optional<size_t>(deck.cards->size()) : std::nullopt, c.cards);
        if (deck.cards) {
            // Counts are expanded into single entries: {"wolf", 3} becomes three elements that all
            // carry the id "wolf".
            for (const auto& card : *deck.cards) {
                EXPECT_EQ(card->id, "wolf");
            }
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// The match is exact and case-sensitive: "sun" gives the sun side, while "Sun" and the empty text
// fall through to random.
TEST(DebugGameplayDeck, TheLaunchSideTextNamesASide) {
    const std::vector<std::pair<std::string, PlayerSide>> cases{
        {"sun", PlayerSide::sun},       {"p1", PlayerSide::sun},     {"player1", PlayerSide::sun},
        {"moon", PlayerSide::moon},     {"p2", PlayerSide::moon},    {"player2", PlayerSide::moon},
        {"random", PlayerSide::random}, {"Sun", PlayerSide::random}, {"", PlayerSide::random}};
    for (const auto& [text, side] : cases) {
        EXPECT_EQ(playerSideFromLaunchText(text), side) << text;
    }
}

// --- The duel outcome ---

TEST(DuelOutcome, AFinishedMatchGivesTheOutcomeAsThePlayerSeesIt) {
    // Both sides are described by hit points alone; a value of none leaves that unit off the
    // board, which must not count as a fallen unit.
    struct Case {
        const char* name;
        std::optional<int64_t> championHp; // the player's champion, none: no champion unit
        int64_t mana;
        std::optional<int64_t> castleHp; // the player's castle
        std::optional<int64_t> foeChampionHp;
        std::optional<int64_t> foeCastleHp;
        std::string text;
    };
    // The second row holds the two subtle rules: when both sides lose a key unit the player has
    // not won, and hit points of -2 are reported as 0. The fourth row wins without a champion
    // unit, so its hit points and mana are null and not 0.
    const std::vector<Case> cases{
        {"the foe's champion falls", 7, 3, 10, 0, 10, "DuelOutcome(victory: true, championHp: 7, championMana: 3)"},
        {"both fall in one exchange", -2, 1, 10, 10, 0, "DuelOutcome(victory: false, championHp: 0, championMana: 1)"},
        {"the player's castle falls", 5, 0, 0, 5, 5, "DuelOutcome(victory: false, championHp: 5, championMana: 0)"},
        {"the foe's castle falls, no champion unit", std::nullopt, 0, 4, 6, 0,
         "DuelOutcome(victory: true, championHp: null, championMana: null)"},
        {"nothing has fallen", 4, 2, 4, 4, 4, "DuelOutcome(victory: false, championHp: 4, championMana: 2)"},
    };
    // Hit points are written after construction, so a unit can hold 0 or a negative value whatever
    // its card says.
    auto unitWith = [](int64_t hp, int64_t mana) {
        auto unit = std::make_shared<UnitOnBoard>(test::plainCard("hero"), "hero#1", Player::player1, Position(0, 0));
        unit->currentHp = hp;
        unit->currentMana = mana;
        return unit;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerState player(test::plainCard("hero"), {}, Player::player1, "P");
        PlayerState foe(test::plainCard("hero"), {}, Player::player2, "F");
        if (c.championHp) {
            player.championUnit = unitWith(*c.championHp, c.mana);
        }
        if (c.castleHp) {
            player.castleUnit = unitWith(*c.castleHp, 0);
        }
        if (c.foeChampionHp) {
            foe.championUnit = unitWith(*c.foeChampionHp, 0);
        }
        if (c.foeCastleHp) {
            foe.castleUnit = unitWith(*c.foeCastleHp, 0);
        }
        // Comparing the printed form checks the victory flag, the hit points and the mana in one
        // go, including which of them are null.
        EXPECT_EQ(DuelOutcome::of(player, foe).toString(), c.text);
    }
}

// --- The start sequence ---

// A story player and bridge that record what the screen asks of them.
struct StoryRecord {
    // Calls of the player and the bridge go into one list, so their order relative to each other
    // can be checked. The record must outlive both, as they hold references to it.
    std::vector<std::string> calls;
    // Filled when the screen reports the end of the battle; the test completes it to say that the
    // closing beats have been played.
    std::optional<Completer<void>> battleComplete;
    StoryBeatList victoryBeats;
};

// Plays nothing: it writes down each call and holds the end of the battle open until the test lets
// it go.
class RecordingStory : public DuelStoryPlayer {
public:
    explicit RecordingStory(StoryRecord& record) : m_record(record) {}
    void loadEpisode(const StoryEpisode& episode) override {
        // at() throws when the episode has no scene, so an empty episode cannot pass unnoticed.
        const StoryScene& scene = episode.scenes.at(0);
        std::string beats;
        for (const BattleBeatPtr& beat : scene.battleBeats) {
            beats += " " + beat->id;
        }
        // Flattens the episode into one line that a test can compare whole, such as: load duel
        // "Duel" order 0 duel_battle battle beats: duel_greeting.
        m_record.calls.push_back("load " + episode.id + " \"" + episode.title + "\" order " +
                                 std::to_string(episode.order) + " " + scene.id + " " +
                                 std::string(toString(scene.type)) + " beats:" + beats);
        // Taken at load time; the list is left empty when the scene has no post-battle beats.
        m_record.victoryBeats = scene.postBattleBeats ? scene.postBattleBeats->victory : StoryBeatList{};
    }
    void markBattleUiReady() override { m_record.calls.push_back("ready"); }
    QCoro::Task<void> onBattleComplete(bool victory) override {
        m_record.calls.push_back(std::string("complete ") + (victory ? "victory" : "defeat"));
        // The completer is created before the coroutine suspends, so a test that sees it present
        // knows that the screen is now waiting.
        m_record.battleComplete.emplace();
        // Completing the record's completer resumes the wait on this copy, as the two share one
        // state.
        Completer<void> done = *m_record.battleComplete;
        co_await done;
    }
    void dispose() override { m_record.calls.push_back("dispose"); }

private:
    StoryRecord& m_record;
};

// Feeds no match events to the story; only the moments of attaching and detaching are noted.
class RecordingBridge : public DuelStoryBridge {
public:
    explicit RecordingBridge(StoryRecord& record) : m_record(record) {}
    void attach(DuelStoryPlayer&) override { m_record.calls.push_back("attach"); }
    void detach() override { m_record.calls.push_back("detach"); }

private:
    StoryRecord& m_record;
};

// Gives each test a navigator with a bare main menu at the bottom of its stack, so the route names
// tell directly whether the match page is still open.
class DebugGameplayScreenTest : public ::testing::Test {
protected:
    // The log is built on the manual clock, which is why the clock is declared before it: members
    // are initialised in the order of their declaration.
    DebugGameplayScreenTest() : log(timers) {
        setTimeScale(0);
        // Drops personalities loaded by an earlier test, so that what a test finds loaded comes
        // from its own call or from the screen's start.
        AIPersonalityManager::resetForTesting();
        // Pins the seed, so the screen's random choices repeat from run to run; the destructor
        // clears it again.
        DebugGameplayScreen::setSeedForTesting(11);
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 800);
        navigator->setRoutes({{"/main-menu", [] { return new QWidget(); }}});
        navigator->pushNamed("/main-menu");
    }
    ~DebugGameplayScreenTest() override {
        // The pages go first, while the clock, the log, the database and the story factory they
        // may still use are in place.
        navigator.reset();
        // A test may have given the ticker a time source that captures this fixture, so it has to
        // be dropped before the fixture's members are gone.
        Ticker::instance().useRealTime();
        DebugGameplayScreen::setSeedForTesting(std::nullopt);
        DebugGameplayScreen::setStoryFactory({});
        setTimeScale(1);
    }

    // The navigator owns the page from the push on, so the returned pointer is good only until the
    // page is popped and deleted.
    DebugGameplayScreen* open(DebugGameplayScreen::Options options) {
        auto* screen = new DebugGameplayScreen(std::move(options));
        navigator->push(screen, "/debug-gameplay");
        return screen;
    }
    // Pushes the page as a duel's caller does and keeps what it hands back in *out once it closes;
    // the returned task must live as long as the wait.
    QCoro::Task<void> pushForResult(DebugGameplayScreen* screen, std::optional<std::any>* out) {
        *out = co_await navigator->pushForResult(screen, "/debug-gameplay");
    }
    // A failed assertion here returns from this helper only and not from the test, which is why
    // callers check the page again before they use the controller.
    void waitForStart(DebugGameplayScreen* screen) {
        ASSERT_TRUE(
            spinUntil([&] { return screen->page() != DebugGameplayScreen::Page::loading; }, std::chrono::seconds(60)));
    }
    bool logged(const std::string& line) const { return log.count(line) > 0; }

    test::TempDatabase database;
    test::ManualClock timers;
    test::RecordedManagementLog log;
    // Declared last and so destroyed first even without the explicit reset: its pages depend on
    // the members above.
    std::unique_ptr<Navigator> navigator;
};

TEST_F(DebugGameplayScreenTest, ASelectionStartsTheMatchWithItsOpponentAndSide) {
    // Made before the screen opens and kept to the end of the test, because the last check looks
    // for this avatar on the player's card.
    const test::SavedAvatar avatar;
    // Loaded here ahead of the screen's own start, since the selection needs the id of a real
    // personality.
    runTask(AIPersonalityManager::instance().loadAll());
    const auto enabled = AIPersonalityManager::instance().enabled();
    ASSERT_GE(enabled.size(), 2u);
    // The second entry is used, so a screen that ignored the selection and took the first one
    // would be noticed.
    const AIPersonalityPtr chosen = enabled[1];

    GameModeSelection selection;
    selection.aiPersonalityId = chosen->id;
    selection.aiName = chosen->character.name;
    // The moon side makes the person player 2, so the computer and its personality must end up in
    // player 1's half of the config.
    selection.side = PlayerSide::moon;
    // Every animation of the page runs on the manual clock from its start: a fade-in begun on the
    // real clock would be read against the manual one and never end (or end at once), depending
    // on how long the test program has run.
    Ticker::instance().useTimeSource(timers, [this] { return timers.now(); });
    // With a frame every 10 ms, the later advance of 2500 ms spans 250 frame intervals.
    Ticker::instance().setFrameIntervalMs(10);
    DebugGameplayScreen* screen = open({selection});
    // The push returns with the start still under way; the controller is looked at only after the
    // wait below.
    EXPECT_EQ(screen->page(), DebugGameplayScreen::Page::loading);
    waitForStart(screen);
    ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::match) << screen->errorText().toStdString();
    UnifiedGameController* controller = screen->controller();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->config.player1IsHuman);
    EXPECT_TRUE(controller->config.player2IsHuman);
    ASSERT_NE(controller->config.player1Personality, nullptr);
    EXPECT_EQ(controller->config.player1Personality->id, chosen->id);
    EXPECT_TRUE(logged("[DebugGameplay] Game started - Human: Player.player2, AI: " + chosen->character.name));
    EXPECT_FALSE(screen->hasStoryPlayer());

    // The match page is the match screen body with the host's action panel.
    auto* body = screen->findChild<QWidget*>("UnifiedGameScreenBody");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->size(), screen->size());
    // The intro ends at once at time scale 0; the body's fade-in runs on the frame ticker.
    navigator->show();
    timers.advance(2500);
    const QImage shot = test::renderWidget(*screen);
    test::saveShot(shot, "debug_gameplay_match_page");
    // The threshold is about 1 % of a 1280 by 800 page (10,000 of 1,024,000 pixels), enough to
    // tell a drawn board from a dark, empty page without depending on its exact look.
    EXPECT_GT(test::countPixels(shot, shot.rect(), [](QColor c) { return c.lightness() > 60; }), 10000)
        << "the match page is not blank";
    // The person plays side 2, on top: that card carries their saved avatar.
    test::expectLocalAvatarOn(*screen, true, "debug_gameplay_local_avatar");
}

TEST_F(DebugGameplayScreenTest, AnUnknownPersonalityFallsBackToARandomOneWithAWarning) {
    GameModeSelection selection;
    selection.aiPersonalityId = "nobody_at_all";
    selection.side = PlayerSide::sun;
    DebugGameplayScreen* screen = open({selection});
    waitForStart(screen);
    ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::match);
    // Read after the start, because the fixture emptied the manager and the screen itself loaded
    // the personalities that the message counts.
    const size_t count = AIPersonalityManager::instance().enabled().size();
    EXPECT_TRUE(logged("[DebugGameplay] AI personality \"nobody_at_all\" not found (checked " + std::to_string(count) +
                       " loaded) — using random"));
    EXPECT_TRUE(screen->controller()->config.player1IsHuman);
    // The replacement is random, so the test asks only that there is one and not which.
    EXPECT_NE(screen->controller()->config.player2Personality, nullptr);
}

// The computer plays the catalogue's deck of its personality where there is one, else a random
// deck; the person's side is untouched either way.
TEST_F(DebugGameplayScreenTest, AnOpponentWithADeckOfItsOwnPlaysItAndOneWithoutARandomDeck) {
    // Read straight from the catalogue, so the expected champion and card count follow the data
    // and are not written into the test.
    const InsertionOrderedMap<AiDeck> catalog = runTask(loadAiDeckCatalog());
    const AiDeck* own = catalog.find("arcana_eris");
    ASSERT_NE(own, nullptr);
    // Sums copies and not distinct ids: counts of 3 and 2 make 5 cards, which is the size the
    // expanded deck must have.
    int64_t cards = 0;
    for (const auto& [id, count] : own->cards.entries()) {
        cards += count;
    }
    for (const char* opponent : {"arcana_eris", "arcana_01_the_magician"}) {
        SCOPED_TRACE(opponent);
        GameModeSelection selection;
        selection.aiPersonalityId = opponent;
        selection.side = PlayerSide::sun;
        DebugGameplayScreen* screen = open({selection});
        waitForStart(screen);
        ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::match) << screen->errorText().toStdString();
        const GameModeConfig& config = screen->controller()->config;
        // An empty champion and card list on the person's side show that the opponent's deck did
        // not land in the wrong half of the config.
        EXPECT_EQ(config.selectedChampion, nullptr);
        EXPECT_FALSE(config.selectedDeckCards.has_value());
        if (std::string(opponent) == "arcana_eris") {
            ASSERT_NE(config.aiSelectedChampion, nullptr);
            EXPECT_EQ(config.aiSelectedChampion->id, own->champion);
            ASSERT_TRUE(config.aiSelectedDeckCards.has_value());
            EXPECT_EQ(static_cast<int64_t>(config.aiSelectedDeckCards->size()), cards);
            // Looks past the config into the running game. The person took the sun side, so the
            // computer's champion is player 2's.
            ASSERT_NE(screen->controller()->gameManager->gameState->player2.championCard, nullptr);
            EXPECT_EQ(screen->controller()->gameManager->gameState->player2.championCard->id, own->champion);
        } else {
            // Empty fields are the sign of a random deck: the config names no champion and no
            // cards for the computer.
            EXPECT_EQ(config.aiSelectedChampion, nullptr);
            EXPECT_FALSE(config.aiSelectedDeckCards.has_value());
        }
        // Takes the match off the stack, so the next opponent starts again from the menu alone.
        // The config reference above must not be used after this.
        navigator->pop();
    }
}

TEST_F(DebugGameplayScreenTest, ASavedDeckIsPlayedAndAMissingOneFallsBackToRandom) {
    SaveDeckRequest request;
    request.deckName = "Three Copies";
    runTask(AIPersonalityManager::instance().loadAll());
    // The card table is filled by the screen's own start; the deck names a card of the shipped set.
    DebugGameplayScreen* first = open({});
    waitForStart(first);
    ASSERT_EQ(first->page(), DebugGameplayScreen::Page::match);
    const GameState& state = *first->controller()->gameManager->gameState;
    // Copied into a string of its own, because the game state it comes from goes away with the pop
    // below. Player 2's deck serves when player 1's has already been drawn empty.
    const std::string unitId =
        state.player1.deck.empty() ? state.player2.deck.front()->id : state.player1.deck.front()->id;
    // An empty champion id is skipped on loading, so this deck decides the cards and leaves the
    // champion open.
    request.kingCardId = "";
    // Three of the five copies exist; the two of "not_a_card" drop out, which gives the 3 in the
    // log line and in the config.
    request.cardCounts = {{unitId, 3}, {"not_a_card", 2}};
    const std::optional<int64_t> id = runTask(DatabaseHelper::instance().saveDeck(request));
    ASSERT_TRUE(id.has_value());
    navigator->pop();

    GameModeSelection selection;
    selection.deckId = *id;
    selection.side = PlayerSide::sun;
    DebugGameplayScreen* screen = open({selection});
    waitForStart(screen);
    ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::match);
    EXPECT_TRUE(logged("[DebugGameplay] Player deck loaded: 3 cards (Three Copies)"));
    ASSERT_TRUE(screen->controller()->config.selectedDeckCards.has_value());
    EXPECT_EQ(screen->controller()->config.selectedDeckCards->size(), 3u);
    navigator->pop();

    // No deck has this id. The start has to go on with a random deck and a warning instead of
    // ending on the error page.
    selection.deckId = 9999;
    DebugGameplayScreen* missing = open({selection});
    waitForStart(missing);
    EXPECT_TRUE(logged("[DebugGameplay] Player deck id=9999 not found in DB — using random"));
    EXPECT_FALSE(missing->controller()->config.selectedDeckCards.has_value());
}

TEST_F(DebugGameplayScreenTest, AFailedStartShowsTheErrorPageAndRetryReplacesTheController) {
    // No card files: the match cannot choose its champions.
    test::TempAssetRoot emptyAssets;
    DebugGameplayScreen* screen = open({});
    waitForStart(screen);
    ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::error);
    // Only the prefix is compared, as the rest of the text depends on what the start tripped over.
    EXPECT_TRUE(screen->errorText().startsWith("Failed to initialize: ")) << screen->errorText().toStdString();
    auto* retry = screen->findChild<QPushButton*>(QString(), Qt::FindChildrenRecursively);
    ASSERT_NE(retry, nullptr);
    // A QPointer turns null when its object is deleted, which is how the test sees the disposal.
    // The failed start must have left its controller in place for this to mean anything.
    QPointer<UnifiedGameController> failed(screen->controller());
    ASSERT_FALSE(failed.isNull());

    QImage shot = test::renderWidget(*screen);
    test::saveShot(shot, "debug_gameplay_error_page");
    // The point (20, 20) lies in the corner, away from the text and the button, so it shows the
    // plain background that tells the error page from the loading page.
    EXPECT_EQ(shot.pixelColor(20, 20).rgb(), QColor::fromRgba(MaterialColors::red.shade(900)).rgb());

    screen->retry();
    // The failed controller is gone before the new start makes another.
    EXPECT_TRUE(failed.isNull());
    // The new start has only begun: the page is back to loading, and no event has been processed
    // since the call.
    EXPECT_EQ(screen->page(), DebugGameplayScreen::Page::loading);
    QImage loading = test::renderWidget(*screen);
    test::saveShot(loading, "debug_gameplay_loading_page");
    EXPECT_EQ(loading.pixelColor(20, 20).rgb(), QColor::fromRgba(MaterialColors::deepPurple.shade(900)).rgb());
    // The card files are still missing, so the second attempt fails as well, now with a controller
    // of its own.
    waitForStart(screen);
    EXPECT_EQ(screen->page(), DebugGameplayScreen::Page::error);
    ASSERT_NE(screen->controller(), nullptr);
}

// A world duel that cannot start leads back to the map that offered it, with no outcome.
TEST_F(DebugGameplayScreenTest, AWorldDuelThatFailsToStartLeadsBackToTheMap) {
    test::TempAssetRoot emptyAssets;
    auto* map = new QWidget;
    navigator->push(map, "/world-map-test");
    DebugGameplayScreen::Options options;
    // This is the option that marks a duel started from elsewhere; with it the error page offers
    // the way back to the caller instead of to the menu.
    options.popOnGameOver = true;
    auto* screen = new DebugGameplayScreen(std::move(options));
    // The two layers mean different things: the outer optional is set once the page has closed,
    // and the inner std::any is filled only if the duel handed back an outcome.
    std::optional<std::any> result;
    auto waiting = pushForResult(screen, &result);
    waitForStart(screen);
    ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::error);
    QPushButton* back = nullptr;
    // Goes through all the buttons, so it finds the way back to the map and also rejects a
    // leftover button to the menu.
    for (QPushButton* button : screen->findChildren<QPushButton*>()) {
        EXPECT_NE(button->accessibleName(), QStringLiteral("Back to Menu"));
        if (button->accessibleName() == QStringLiteral("Back to Map")) {
            back = button;
        }
    }
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), QStringLiteral("Back to Map"));
    QTest::mouseClick(back, Qt::LeftButton);
    // The click is answered over later steps of the event loop, so both the return to the map and
    // the result are waited for.
    ASSERT_TRUE(spinUntil([&] { return navigator->currentPage() == map; }));
    EXPECT_EQ(navigator->routeNames().back(), "/world-map-test");
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value()) << "a duel that never started has no outcome";
}

TEST_F(DebugGameplayScreenTest, ANewGameDisposesTheOldControllerFirst) {
    DebugGameplayScreen* screen = open({});
    waitForStart(screen);
    ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::match);
    QPointer<UnifiedGameController> old(screen->controller());
    screen->newGame();
    // Checked straight after the call, without running the event loop: the old controller must be
    // gone already, not merely scheduled for deletion.
    EXPECT_TRUE(old.isNull());
    waitForStart(screen);
    ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::match);
    QPointer<UnifiedGameController> current(screen->controller());
    // Leaving disposes the match with the screen.
    navigator->pop();
    // A widget released with deleteLater stays alive until its deferred delete event is handled;
    // this handles those events at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(current.isNull());
}

// Ends the running match at once: the opponent's champion falls.
void endMatchWithVictory(UnifiedGameController& controller) {
    GameState& state = *controller.gameManager->gameState;
    // The person may sit on either side, so winner and loser are taken from the state and not
    // assumed to be player 1 and player 2.
    const bool humanIs1 = controller.state->humanPlayer == Player::player1;
    PlayerState& foe = humanIs1 ? state.player2 : state.player1;
    PlayerState& me = humanIs1 ? state.player1 : state.player2;
    // A new unit replaces whatever stood there, so this works even before the champions have been
    // placed on the board.
    foe.championUnit = std::make_shared<UnitOnBoard>(test::plainCard("foe"), "foe#1", foe.player, Position(0, 0));
    foe.championUnit->currentHp = 0;
    me.championUnit = std::make_shared<UnitOnBoard>(test::plainCard("me"), "me#1", me.player, Position(14, 0));
    // These two values come back in the outcome text as championHp: 7 and championMana: 3.
    me.championUnit->currentHp = 7;
    me.championUnit->currentMana = 3;
    // Writes the state directly, which notifies nobody. The caller has to report the change or
    // press a button before the screen can react.
    state.phase = GamePhase::gameOver;
}

// A stand-in for the dialogue overlay: a bare layer over the match that remembers its player.
struct OverlayRecord {
    // Null until an overlay is made. The story player is only borrowed and belongs to the screen.
    DuelStoryPlayer* player = nullptr;
    int made = 0;
};

// The layer belongs to the parent, so it goes away with the screen; the record must outlive each
// use of the factory that writes to it.
QWidget* makeStandInOverlay(OverlayRecord& record, DuelStoryPlayer& story, QWidget* parent) {
    record.player = &story;
    ++record.made;
    auto* layer = new QWidget(parent);
    layer->setObjectName("StandInDialogueOverlay");
    // Lets the mouse through to the match beneath, which a layer over the board would otherwise
    // cover.
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    return layer;
}

TEST_F(DebugGameplayScreenTest, ADuelClosesOnceWithItsOutcome) {
    struct Case {
        const char* name;
        // The two flags are independent, because beats are played only if they were given and
        // there is also an overlay to show them.
        bool withBeats;
        bool withOverlay;
    };
    for (const Case& c : {Case{"no beats", false, true}, Case{"post-battle beats", true, true},
                          Case{"beats but no dialogue overlay to play them", true, false}}) {
        SCOPED_TRACE(c.name);
        StoryRecord record;
        OverlayRecord overlay;
        // The members are given in order: the story player, the bridge and the overlay, which
        // stays empty here unless the case asks for it.
        DuelStoryFactory factory{
            [&record] { return std::make_unique<RecordingStory>(record); },
            [&record](GameManager&, TurnManager&) { return std::make_unique<RecordingBridge>(record); },
            {}};
        if (c.withOverlay) {
            factory.makeDialogueOverlay = [&overlay](DuelStoryPlayer& story, QWidget* parent) {
                return makeStandInOverlay(overlay, story, parent);
            };
        }
        // Has to be in place before the screen starts. Its functions capture locals of this round,
        // so it is cleared again at the end of the round.
        DebugGameplayScreen::setStoryFactory(std::move(factory));
        DebugGameplayScreen::Options options;
        options.config = GameModeConfig::debugGameplay(nullptr, {}, true, {});
        options.popOnGameOver = true;
        if (c.withBeats) {
            BattleBeat greeting;
            // This beat has no lines; its id alone shows up in the recorded load.
            greeting.id = "duel_greeting";
            greeting.trigger.type = TriggerType::turnStart;
            options.battleBeats.add(std::move(greeting));
            PostBattleBeats after;
            StoryBeat farewell;
            farewell.type = BeatType::narrator;
            farewell.text = "Well fought.";
            after.victory.add(std::move(farewell));
            options.postBattleBeats = std::move(after);
        }
        auto* screen = new DebugGameplayScreen(std::move(options));
        std::optional<std::any> result;
        auto waiting = pushForResult(screen, &result);
        waitForStart(screen);
        ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::match);
        const bool playsBeats = c.withBeats && c.withOverlay;
        EXPECT_EQ(screen->hasStoryPlayer(), playsBeats);
        if (playsBeats) {
            // The order is part of the check: the episode is loaded and the match reported ready
            // before the bridge can pass on any event.
            EXPECT_EQ(record.calls,
                      (std::vector<std::string>{"load duel \"Duel\" order 0 duel_battle battle beats: duel_greeting",
                                                "ready", "attach"}));
            ASSERT_EQ(record.victoryBeats.size(), 1u);
            EXPECT_EQ(record.victoryBeats[0]->text, "Well fought.");
            // The overlay shows the beats of the screen's own story player.
            EXPECT_EQ(overlay.made, 1);
            EXPECT_NE(overlay.player, nullptr);
            EXPECT_NE(screen->findChild<QWidget*>("StandInDialogueOverlay"), nullptr);
        } else {
            // Without the overlay nothing could advance a line: the duel plays without beats.
            EXPECT_TRUE(record.calls.empty());
            EXPECT_EQ(overlay.made, 0);
            // The warning belongs to the case with beats but no overlay; a duel without beats must
            // start without it.
            EXPECT_EQ(logged("[DebugGameplay] Duel beats given but no story engine to play them"), c.withBeats);
        }
        endMatchWithVictory(*screen->controller());
        // Several state changes after the end start one close.
        for (int i = 0; i < 3; ++i) {
            screen->controller()->onStateChanged();
        }
        if (playsBeats) {
            // By now the screen has told the story that the battle is over and is waiting for it,
            // so a result that is already there would mean it closed too early.
            ASSERT_TRUE(spinUntil([&] { return record.battleComplete.has_value(); }));
            EXPECT_FALSE(result.has_value()) << "closes only once the beats are played";
            record.battleComplete->complete();
        }
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
        // The pointer form of any_cast gives null on a wrong type instead of throwing, so a
        // mismatch fails the next assertion cleanly.
        const auto* outcome = std::any_cast<DuelOutcome>(&*result);
        ASSERT_NE(outcome, nullptr);
        EXPECT_EQ(outcome->toString(), "DuelOutcome(victory: true, championHp: 7, championMana: 3)");
        EXPECT_EQ(navigator->routeNames(), std::vector<std::string>{"/main-menu"});
        if (playsBeats) {
            // Three state changes were reported after the end, yet the story may hear of the
            // victory only once.
            EXPECT_EQ(std::count(record.calls.begin(), record.calls.end(), "complete victory"), 1);
            // The popped screen is deleted later, and its clean-up adds the last two entries that
            // are checked below.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The bridge lets go before the story player is disposed.
            ASSERT_GE(record.calls.size(), 2u);
            EXPECT_EQ(record.calls[record.calls.size() - 2], "detach");
            EXPECT_EQ(record.calls.back(), "dispose");
        }
        // Drops the functions that refer to this round's records before those records go out of
        // scope.
        DebugGameplayScreen::setStoryFactory({});
    }
}

// The engine's own game over (a champion lost to an empty deck at the draw, no attack, no
// selection changed) reaches the screen only as the controller's change: the duel still closes.
TEST_F(DebugGameplayScreenTest, ADuelClosesOnTheEnginesGameOverThatChangesNoSelection) {
    DebugGameplayScreen::Options options;
    options.config = GameModeConfig::debugGameplay(nullptr, {}, true, {});
    options.popOnGameOver = true;
    auto* screen = new DebugGameplayScreen(std::move(options));
    std::optional<std::any> result;
    auto waiting = pushForResult(screen, &result);
    waitForStart(screen);
    ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::match);
    endMatchWithVictory(*screen->controller());
    TurnManager& turns = *screen->controller()->gameManager->turnManager;
    // Shows that a live match has a listener here; calling an empty std::function would throw.
    ASSERT_TRUE(turns.onPhaseChanged);
    // The test does not call onStateChanged itself, so the close has to follow from this callback
    // alone.
    turns.onPhaseChanged(GamePhase::gameOver);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    const auto* outcome = std::any_cast<DuelOutcome>(&*result);
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->toString(), "DuelOutcome(victory: true, championHp: 7, championMana: 3)");
    EXPECT_EQ(navigator->routeNames(), std::vector<std::string>{"/main-menu"});
}

// A duel with the story engine itself: the story controller plays its beats and the story game
// bridge feeds it the match's events. The stand-in overlay does not show the lines; the test
// advances them as the player would through the overlay.
TEST_F(DebugGameplayScreenTest, ADuelPlaysItsBeatsOverTheMatchWithTheStoryEngine) {
    // Captured by reference in the factory below, which is why the factory is cleared before the
    // test ends.
    OverlayRecord overlay;
    DebugGameplayScreen::setStoryFactory(
        {[]() -> std::unique_ptr<DuelStoryPlayer> { return std::make_unique<StoryController>(); },
         [](GameManager& game, TurnManager& turns) -> std::unique_ptr<DuelStoryBridge> {
             return std::make_unique<StoryGameBridge>(game, turns);
         },
         [&overlay](DuelStoryPlayer& story, QWidget* parent) { return makeStandInOverlay(overlay, story, parent); }});
    DebugGameplayScreen::Options options;
    options.config = GameModeConfig::debugGameplay(nullptr, {}, true, {});
    options.popOnGameOver = true;
    BattleBeat greeting;
    greeting.id = "duel_greeting";
    // Fires on the start of a turn, so the line cannot appear while the cards are being kept or
    // the champion and castle placed.
    greeting.trigger.type = TriggerType::turnStart;
    StoryBeat line;
    line.type = BeatType::narrator;
    line.text = "The first turn is yours.";
    greeting.beats.add(std::move(line));
    options.battleBeats.add(std::move(greeting));
    PostBattleBeats after;
    StoryBeat farewell;
    farewell.type = BeatType::narrator;
    farewell.text = "Well fought.";
    after.victory.add(std::move(farewell));
    options.postBattleBeats = std::move(after);

    // Starts capturing before the screen exists, because the bridge's attach message is written
    // during the start.
    LogCapture storyLog;
    auto* screen = new DebugGameplayScreen(std::move(options));
    std::optional<std::any> result;
    auto waiting = pushForResult(screen, &result);
    waitForStart(screen);
    ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::match);
    ASSERT_TRUE(screen->hasStoryPlayer());
    // The overlay was handed the interface; the cast reaches the real controller, so the test can
    // read and advance its lines.
    auto* story = dynamic_cast<StoryController*>(overlay.player);
    ASSERT_NE(story, nullptr) << "the overlay is given the screen's story controller";
    EXPECT_TRUE(storyLog.contains("[StoryGameBridge] Attached to story controller"));

    // The person keeps the hand and places the champion and the castle; the set-up's placements
    // reach the story, and the match's first turn fires the beat, whose line waits for the player.
    UnifiedGameController& match = *screen->controller();
    GameManager& game = *match.gameManager;
    // Ends the choice of cards first, as the champion and the castle are placed in the phase after
    // it.
    match.endMulliganPhase();
    // The limit of four keeps a set-up that does not move on from looping for ever; the assertion
    // after the loop then reports it.
    for (int step = 0; step < 4 && game.isInSetup(); ++step) {
        SetupExecutor* setup = game.setupExecutor();
        ASSERT_NE(setup, nullptr);
        // The legal squares depend on what is being placed, so they are asked for anew at each
        // step according to the current sub-phase.
        const std::vector<Position> spots = setup->subPhase == SetupSubPhase::placeChampion
                                                ? game.getValidChampionPositions()
                                                : game.getValidCastlePositions();
        ASSERT_FALSE(spots.empty());
        runTask(match.handleSetupTap(spots.front()));
        // The condition is never true, so this simply runs the event loop for 50 ms and lets the
        // work that follows a placement happen before the next one.
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(game.isInSetup());
    ASSERT_TRUE(spinUntil([&] { return story->isAdvancePending(); }, std::chrono::seconds(60)));
    // The four messages trace one event along its way: the bridge sees the set-up move on, the
    // controller receives it as a game event, and the start of the turn finally matches the beat's
    // trigger.
    EXPECT_TRUE(storyLog.contains("[StoryGameBridge] onSetupSubPhaseChanged: placeCastle"));
    EXPECT_TRUE(storyLog.contains("[StoryController] Game event: setupCastle"));
    EXPECT_TRUE(storyLog.contains("[StoryController] Game event: turnStart"));
    EXPECT_TRUE(storyLog.contains("[StoryController] Trigger matched: duel_greeting"));
    ASSERT_NE(story->currentBeat(), nullptr);
    EXPECT_EQ(story->currentBeat()->text, "The first turn is yours.");
    // Takes the place of the player's click, since the bare layer has no dialogue box.
    story->advanceDialogue();
    // Both flags must be down, so that the greeting is wholly over before the match is ended and
    // its line cannot be mistaken for the farewell.
    ASSERT_TRUE(spinUntil([&] { return !story->isBattleBeatActive && !story->isAdvancePending(); }));

    // The match ends: the victory line plays before the screen closes with the outcome.
    endMatchWithVictory(*screen->controller());
    // The match was ended by writing to its state, so the change has to be announced by hand.
    screen->controller()->onStateChanged();
    // The text is compared as well, because a pending line alone would not prove that it is the
    // one for the victory.
    ASSERT_TRUE(spinUntil([&] {
        return story->isAdvancePending() && story->currentBeat() && story->currentBeat()->text == "Well fought.";
    }));
    // Gives a screen that closes too early twenty rounds of events in which to do so before the
    // result is checked.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(result.has_value()) << "closes only once the victory line is read";
    story->advanceDialogue();
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    const auto* outcome = std::any_cast<DuelOutcome>(&*result);
    ASSERT_NE(outcome, nullptr);
    EXPECT_TRUE(outcome->victory);
    // Detaching is part of the screen's clean-up, which runs when its deferred deletion is
    // handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(storyLog.contains("[StoryGameBridge] Detached from story controller"));
    DebugGameplayScreen::setStoryFactory({});
}

// The same duel with the story's own dialogue overlay: the line shows in its box over the match,
// and a click on the box moves the story on.
TEST_F(DebugGameplayScreenTest, ADuelsLineShowsInTheDialogueOverlayAndAClickMovesOn) {
    DebugGameplayScreen::setStoryFactory(
        {[]() -> std::unique_ptr<DuelStoryPlayer> { return std::make_unique<StoryController>(); },
         [](GameManager& game, TurnManager& turns) -> std::unique_ptr<DuelStoryBridge> {
             return std::make_unique<StoryGameBridge>(game, turns);
         },
         [](DuelStoryPlayer& story, QWidget* parent) -> QWidget* {
             // The cast relies on the first function of this factory making a StoryController; the
             // two have to be changed together.
             auto* overlay = new DialogueOverlay(*dynamic_cast<StoryController*>(&story), false, parent);
             overlay->show();
             return overlay;
         }});
    DebugGameplayScreen::Options options;
    options.config = GameModeConfig::debugGameplay(nullptr, {}, true, {});
    BattleBeat greeting;
    greeting.id = "duel_greeting";
    greeting.trigger.type = TriggerType::turnStart;
    StoryBeat line;
    line.type = BeatType::dialogue;
    // An id and not a display name: the box is later expected to show it as "Eris The Discord".
    line.speaker = "eris";
    line.text = "The first turn is yours.";
    greeting.beats.add(std::move(line));
    options.battleBeats.add(std::move(greeting));

    DebugGameplayScreen* screen = open(std::move(options));
    waitForStart(screen);
    ASSERT_TRUE(screen->hasStoryPlayer());
    auto* overlay = screen->findChild<DialogueOverlay*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->dimLayer(), nullptr);
    // The overlay is there from the start of the match but has nothing to show until the first
    // turn fires the beat.
    EXPECT_FALSE(overlay->isShowingBeat());

    UnifiedGameController& match = *screen->controller();
    GameManager& game = *match.gameManager;
    match.endMulliganPhase();
    // The champion and the castle have to be placed before there is a first turn; again four steps
    // are the limit.
    for (int step = 0; step < 4 && game.isInSetup(); ++step) {
        SetupExecutor* setup = game.setupExecutor();
        ASSERT_NE(setup, nullptr);
        const std::vector<Position> spots = setup->subPhase == SetupSubPhase::placeChampion
                                                ? game.getValidChampionPositions()
                                                : game.getValidCastlePositions();
        ASSERT_FALSE(spots.empty());
        runTask(match.handleSetupTap(spots.front()));
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    // The box exists only while a line is shown, so its appearance is the sign that the beat has
    // reached the overlay.
    ASSERT_TRUE(spinUntil([&] { return overlay->dialogueBox() != nullptr; }, std::chrono::seconds(60)));
    DialogueBox* box = overlay->dialogueBox();
    EXPECT_EQ(box->displayedText(), "The first turn is yours.");
    EXPECT_EQ(box->tagText(), "Eris The Discord");
    EXPECT_EQ(overlay->geometry(), screen->rect());
    // A real click on the box is used here, so the way from the mouse to the story is covered and
    // not just the controller's own method.
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    ASSERT_TRUE(spinUntil([&] { return !overlay->isShowingBeat(); }));
    DebugGameplayScreen::setStoryFactory({});
}

TEST_F(DebugGameplayScreenTest, AMenuMatchNeverClosesItself) {
    // Default options leave popOnGameOver off, and that is what separates this match from the
    // duels above.
    DebugGameplayScreen* screen = open({});
    waitForStart(screen);
    ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::match);
    endMatchWithVictory(*screen->controller());
    screen->controller()->onStateChanged();
    // Nothing is expected to happen, so there is nothing to wait for; fifty rounds of events give
    // a wrong close the time to show.
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(navigator->routeNames(), (std::vector<std::string>{"/main-menu", "/debug-gameplay"}));
}

// The question on screen, once the press has been handled, or null.
LeaveMatchDialog* leaveQuestion(Navigator& navigator) {
    // Clears away dialogs that are closed but still waiting for deletion, so an answered question
    // is not found again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto* dialog : navigator.findChildren<LeaveMatchDialog*>()) {
        if (dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

TEST_F(DebugGameplayScreenTest, BackToMenuAndNewGameAskFirstMidMatchAndActAtOnceAfterGameOver) {
    // A widget counts as visible only if its window is shown, and leaveQuestion picks the dialog
    // by that.
    navigator->show();
    DebugGameplayScreen* screen = open({});
    waitForStart(screen);
    ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::match);
    auto* panel = screen->findChild<DebugGameplayActionPanel*>();
    ASSERT_NE(panel, nullptr);
    const std::vector<std::string> inMatch{"/main-menu", "/debug-gameplay"};
    // Stays equal to the screen's controller for as long as the same match runs, and turns null
    // once that match is disposed.
    QPointer<UnifiedGameController> first(screen->controller());

    {
        SCOPED_TRACE("Back to Menu, then Escape: the match stays");
        panel->backButton()->click();
        LeaveMatchDialog* question = leaveQuestion(*navigator);
        ASSERT_NE(question, nullptr);
        const QImage shot = test::renderWidget(*navigator);
        test::saveShot(shot, "leave_match_question");
        QTest::keyClick(question, Qt::Key_Escape);
        // The answer reaches the screen on a later step of the loop.
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(leaveQuestion(*navigator), nullptr);
        EXPECT_EQ(navigator->routeNames(), inMatch);
        // The same controller as before: dismissing the question has neither ended nor restarted
        // the match.
        EXPECT_EQ(screen->controller(), first.data());
    }
    {
        SCOPED_TRACE("New Game, then Stay");
        panel->newGameButton()->click();
        LeaveMatchDialog* question = leaveQuestion(*navigator);
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->stayButton()->text(), "Stay");
        question->stayButton()->click();
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(leaveQuestion(*navigator), nullptr);
        EXPECT_EQ(screen->controller(), first.data());
    }
    {
        SCOPED_TRACE("New Game, then Leave: a new match");
        panel->newGameButton()->click();
        LeaveMatchDialog* question = leaveQuestion(*navigator);
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->leaveButton()->text(), "Leave");
        question->leaveButton()->click();
        // The old match goes only after the answer has been delivered through the event loop,
        // hence the wait before looking at the new one.
        ASSERT_TRUE(spinUntil([&] { return first.isNull(); }));
        waitForStart(screen);
        ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::match);
    }
    {
        SCOPED_TRACE("after game over both act at once");
        QPointer<UnifiedGameController> ended(screen->controller());
        endMatchWithVictory(*ended);
        // The panel is looked up afresh, since the new match has replaced the page that held the
        // earlier one.
        screen->findChild<DebugGameplayActionPanel*>()->newGameButton()->click();
        // A question would have been opened by the press itself, so finding none here means the
        // finished match was left without asking.
        EXPECT_EQ(leaveQuestion(*navigator), nullptr);
        ASSERT_TRUE(spinUntil([&] { return ended.isNull(); }));
        waitForStart(screen);
        ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::match);
        endMatchWithVictory(*screen->controller());
        panel = screen->findChild<DebugGameplayActionPanel*>();
        ASSERT_NE(panel, nullptr);
        panel->backButton()->click();
        EXPECT_EQ(leaveQuestion(*navigator), nullptr);
        ASSERT_TRUE(spinUntil([&] { return navigator->routeNames() == std::vector<std::string>{"/main-menu"}; }));
    }
}

TEST_F(DebugGameplayScreenTest, EscapeClosesOnlyTheOverlayAndLeavingTwiceReturnsToTheOneMenuBeneath) {
    // Kept to compare by identity at the end: a second menu page would carry the same route name
    // and still be a different widget.
    QWidget* menu = navigator->currentPage();
    navigator->show();
    const std::vector<std::string> inMatch{"/main-menu", "/debug-gameplay"};
    // The second round would show anything the first one left behind, such as a page still on the
    // stack.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("match " + std::to_string(round));
        GameModeSelection selection;
        selection.side = PlayerSide::sun;
        // Turns null when the page is really deleted, which the last check of the round relies on.
        QPointer<DebugGameplayScreen> screen = open({selection});
        waitForStart(screen);
        ASSERT_EQ(screen->page(), DebugGameplayScreen::Page::match) << screen->errorText().toStdString();
        auto* body = screen->findChild<UnifiedGameScreenBody*>("UnifiedGameScreenBody");
        ASSERT_NE(body, nullptr);
        // The layout settings are opened only once the intro has gone, so Escape is tested against
        // that one overlay.
        ASSERT_TRUE(spinUntil([&] { return !body->isShowingIntro(); }, std::chrono::seconds(30)));

        // Escape closes the open overlay, and with nothing open it does nothing at all.
        body->openLayoutSettings();
        QTest::keyClick(screen, Qt::Key_Escape);
        EXPECT_FALSE(body->isLayoutSettingsOpen());
        EXPECT_EQ(navigator->routeNames(), inMatch);
        // With the overlay closed, the same key must not fall through to the navigator and pop the
        // match.
        QTest::keyClick(screen, Qt::Key_Escape);
        EXPECT_EQ(navigator->routeNames(), inMatch);
        EXPECT_EQ(navigator->currentPage(), screen.data());

        QAbstractButton* back = nullptr;
        for (auto* button : screen->findChildren<QAbstractButton*>()) {
            // Asks for visibility relative to the screen, which passes over buttons hidden within
            // the page.
            if (button->accessibleName() == "Back to Menu" && button->isVisibleTo(screen)) {
                back = button;
            }
        }
        ASSERT_NE(back, nullptr);
        QTest::mouseClick(back, Qt::LeftButton);
        // A running match asks first.
        LeaveMatchDialog* question = leaveQuestion(*navigator);
        ASSERT_NE(question, nullptr);
        question->leaveButton()->click();
        ASSERT_TRUE(spinUntil([&] { return navigator->routeNames() == std::vector<std::string>{"/main-menu"}; }));
        // Ends the page change at once, so the page that was left can be released and the deferred
        // deletion below really removes it.
        navigator->finishTransition();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(navigator->routeNames(), std::vector<std::string>{"/main-menu"});
        EXPECT_EQ(navigator->currentPage(), menu) << "the menu beneath, not a new one over it";
        EXPECT_TRUE(screen.isNull());
    }
}

} // namespace
} // namespace zd
