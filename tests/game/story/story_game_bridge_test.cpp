/*
 * Runs a story game bridge against a real match and checks what it changes and what it reports.
 * The fixture builds the match, a story controller and the bridge between them; a test then calls
 * the bridge directly, through an action executor or through a controller's action beats. Results
 * are read back from two places: the match state itself, and the captured log, where the
 * controller's lines show which events arrived and the bridge's own lines show what it did.
 * Operations that return tasks are run to their end before their result is compared. Rows of a
 * table share one match, so a row often starts from the state the row before it left.
 */
#include "game/story/story_game_bridge.h"

#include "data/database_test_support.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/engine_test_support.h"
#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/game_state.h"
#include "game/story/story_action_executor.h"
#include "game/story/story_controller.h"
#include "game/story/story_variables.h"
#include "game/test_board.h"
#include "platform/log.h"
#include "services/card_loader_service.h"
#include "support/story_test_host.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::runTask;
using test::spinUntil;

// The tests lean on these numbers: 10 hit points are the ceiling that setting 999 is clamped to,
// and a move of 2 keeps a cell two columns away in reach, so that a refusal there comes from the
// unit standing on it.
constexpr const char* kBridgeKnightJson = R"({"id": "story_knight", "name": "Knight", "type": "unit",
    "karma": "neutral", "cost": 2, "rarity": "common", "effects": [], "description": "", "card_number": "T/101",
    "stats": {"hp": 10, "atk": 3, "def": 1, "speed": 2, "move": 2}})";
// Two cells wide and one high, so an anchor in the last column is itself on the board while the
// second cell is not.
constexpr const char* kBridgeGiantJson = R"({"id": "story_giant", "name": "Giant", "type": "unit",
    "karma": "neutral", "cost": 9, "rarity": "common", "effects": [], "description": "", "card_number": "T/102",
    "stats": {"hp": 20, "width": 2, "height": 1}})";
// A spell that is in the database but cannot be placed, which separates "not a unit" from "not
// found".
constexpr const char* kBridgeSparkJson = R"({"id": "story_spark", "name": "Spark", "type": "spell",
    "karma": "neutral", "cost": 1, "rarity": "common", "effects": [], "description": "", "card_number": "T/103"})";

// A real match on an empty 15 x 15 board in player 1's main phase, the three story cards in a
// temporary card database, and a story controller in a battle scene that lets every event in.
class StoryGameBridgeTest : public ::testing::Test {
protected:
    // The order matters: the cards must be in the database before a spawn looks them up, and the
    // engine must be initialized before its turn manager is handed to the bridge. The variables
    // catalog is one shared instance, so it is reset and filled with an empty list to keep other
    // tests' variables out.
    void SetUp() override {
        StoryVariablesCatalog::resetForTesting();
        StoryVariablesCatalog::instance().loadFromMap(Json{{"variables", Json::array()}});
        CardLoaderService loader(m_db.db());
        std::map<std::string, std::string> cards{
            {"knight.json", kBridgeKnightJson}, {"giant.json", kBridgeGiantJson}, {"spark.json", kBridgeSparkJson}};
        // A fatal check: if one of the three cards fails to load, the test body does not run,
        // rather than failing later on a spawn with a misleading message.
        ASSERT_EQ(runTask(loader.loadCardsFromJsonStrings(cards)), 3);
        InitializeGameOptions options;
        options.mapJson = test::boardMap(std::vector<std::string>(15, std::string(15, '.')));
        options.boardHeight = 15;
        options.boardWidth = 15;
        test::initializeEngine(manager, options);
        // Phase and side are written straight into the state. The phase counts, because during the
        // set-up the bridge holds back unitSummoned and its Flow watch reports nothing.
        state().phase = GamePhase::mainPhase;
        state().currentPlayer = Player::player1;
        controller.loadEpisode(test::storyEpisodeFrom(
            R"({"id":"ep","title":"Fight","scenes":[{"id":"fight","type":"battle","battleBeats":[]}]})"));
        controller.markBattleUiReady();
        bridge = std::make_unique<StoryGameBridge>(manager, *manager.turnManager);
        // The bridge gets a plain pointer to the controller, which the fixture keeps; a null
        // pointer detaches it again.
        bridge->setController(&controller);
    }
    void TearDown() override { StoryVariablesCatalog::resetForTesting(); }

    GameState& state() { return *manager.gameState; }
    // Gives null for an empty cell, so tests can use it both to find a unit and to show that a
    // cell was vacated.
    std::shared_ptr<UnitOnBoard> unitAt(Position position) {
        const auto* unit = state().unitsByCell.get(position);
        return unit ? *unit : nullptr;
    }
    // The events of the type the controller received while the log was captured.
    static int eventsOf(const LogCapture& log, const std::string& type) {
        // Compares whole lines, so a type that merely begins with the same letters is not counted.
        return static_cast<int>(
            std::count(log.lines().begin(), log.lines().end(), "[StoryController] Game event: " + type));
    }
    // Keeps the order of the log. Tests compare the full list, so a missing, extra or reordered
    // bridge line fails them, and an empty list shows that an operation stayed silent.
    static std::vector<std::string> bridgeLines(const LogCapture& log) {
        std::vector<std::string> lines;
        for (const std::string& line : log.lines()) {
            if (line.rfind("[StoryGameBridge] ", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    // Spawns through the bridge, not by writing to the board, so it raises the bridge's events as
    // a story's spawn would. A refused spawn fails the test but still returns, with whatever
    // stands on the cell.
    std::shared_ptr<UnitOnBoard> spawnKnight(Position position, Player player = Player::player1) {
        EXPECT_TRUE(runTask(bridge->spawnUnit("story_knight", position, player)));
        return unitAt(position);
    }

    test::TempDatabase m_db;
    GameManager manager;
    test::HeldStoryController controller;
    // Declared last and so destroyed first, while the manager and the controller it was given are
    // still alive.
    std::unique_ptr<StoryGameBridge> bridge;
};

// Each refusal has one cause: the wrong cards aim at the free cell (1, 1), and the bad cells are
// tried with a knight that is otherwise fine. A refusal must log one error, leave the unit count
// alone and raise no unitSummoned; the last row shows the opposite on each point.
TEST_F(StoryGameBridgeTest, SpawningChecksTheCardTheCellAndThePlacement) {
    struct Row {
        const char* card;
        Position position;
        bool result;
        std::string line;
    };
    // Puts a unit on (5, 5) for the row that expects the cell to be taken.
    spawnKnight(Position(5, 5));
    const std::vector<Row> rows = {
        {"story_spark", Position(1, 1), false, "[StoryGameBridge] ERROR: Card is not a unit: story_spark"},
        {"nope", Position(1, 1), false, "[StoryGameBridge] ERROR: Card not found: nope"},
        {"story_knight", Position(5, 5), false, "[StoryGameBridge] ERROR: Position already occupied: Position(5, 5)"},
        {"story_knight", Position(15, 0), false, "[StoryGameBridge] ERROR: Invalid position: Position(15, 0)"},
        {"story_knight", Position(0, -1), false, "[StoryGameBridge] ERROR: Invalid position: Position(0, -1)"},
        // Its second cell lies off the board: the board refuses it.
        {"story_giant", Position(3, 14), false,
         "[StoryGameBridge] ERROR spawning unit: placement refused at Position(3, 14)"},
        {"story_knight", Position(2, 3), true, "[StoryGameBridge] Spawned Knight at Position(2, 3) for player2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Counted afresh for each row, since a successful spawn leaves its unit on the board for
        // the rows after it.
        const std::size_t units = state().unitsById.size();
        LogCapture log;
        EXPECT_EQ(runTask(bridge->spawnUnit(row.card, row.position, Player::player2)), row.result);
        EXPECT_EQ(bridgeLines(log), std::vector<std::string>{row.line});
        EXPECT_EQ(state().unitsById.size(), units + (row.result ? 1 : 0));
        EXPECT_EQ(eventsOf(log, "unitSummoned"), row.result ? 1 : 0);
    }
}

// Covers both halves of a spawn's identity: the id starts with the owner and the card id, and what
// follows must differ even for the same card and side.
TEST_F(StoryGameBridgeTest, TwoSpawnsOfOneCardGetTwoIdsAndASetUpSpawnRaisesNothing) {
    const auto first = spawnKnight(Position(1, 1));
    const auto second = spawnKnight(Position(1, 2));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->instanceId, second->instanceId);
    EXPECT_EQ(first->instanceId.rfind("story_player1_story_knight_", 0), 0u);
    EXPECT_EQ(first->owner, Player::player1);

    // The spawn itself still succeeds in the set-up, as the helper checks; only the event is left
    // out, with a line that says so.
    state().phase = GamePhase::setup;
    LogCapture log;
    spawnKnight(Position(1, 3));
    EXPECT_EQ(eventsOf(log, "unitSummoned"), 0);
    EXPECT_TRUE(log.contains("[StoryGameBridge] Skipping unitSummoned during setup phase for story_knight"));
}

// Flow set by the story raises one event for each threshold above the new value, whatever the
// value was before. The thresholds are 5, 3, 2 and 1: at 0 all four lie above, at 4 only the 5
// does, and at 5 none, since equal is not below. So going up from 0 to 4 still raises one. The
// value is kept between 0 and the maximum of 6, while the log line names the number asked for,
// such as 99.
TEST_F(StoryGameBridgeTest, FlowIsClampedAndRaisesItsThresholds) {
    state().player1.maxFlow = 6;
    struct Row {
        const char* name;
        std::function<void()> operation;
        int64_t flow;
        int events;
        std::string line;
    };
    const std::vector<Row> rows = {
        {"set 0", [&] { bridge->setFlow(Player::player1, 0); }, 0, 4, "[StoryGameBridge] Set flow for player1 to 0"},
        {"set 4", [&] { bridge->setFlow(Player::player1, 4); }, 4, 1, "[StoryGameBridge] Set flow for player1 to 4"},
        {"set 5", [&] { bridge->setFlow(Player::player1, 5); }, 5, 0, "[StoryGameBridge] Set flow for player1 to 5"},
        {"set 99", [&] { bridge->setFlow(Player::player1, 99); }, 6, 0, "[StoryGameBridge] Set flow for player1 to 99"},
        {"add -10 at 3",
         [&] {
             // Starts from a known 3: adding -10 would give -7, which is clamped to 0 and so lies
             // under all four thresholds.
             state().player1.currentFlow = 3;
             bridge->addFlow(Player::player1, -10);
         },
         0, 4, "[StoryGameBridge] Added -10 flow to player1"},
        {"add the largest number",
         [&] {
             state().player1.currentFlow = 3;
             // 3 plus the largest 64-bit number does not fit the type. The sum must saturate
             // instead of wrapping to a negative number, which would be clamped to 0 and not to 6.
             bridge->addFlow(Player::player1, std::numeric_limits<int64_t>::max());
         },
         6, 0, "[StoryGameBridge] Added 9223372036854775807 flow to player1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        row.operation();
        EXPECT_EQ(state().player1.currentFlow, row.flow);
        EXPECT_EQ(eventsOf(log, "playerFlowBelow"), row.events);
        EXPECT_EQ(bridgeLines(log), std::vector<std::string>{row.line});
    }
    // With the controller detached the same call that raised four events above raises none, and it
    // must not reach through the null pointer.
    bridge->setController(nullptr);
    LogCapture log;
    bridge->setFlow(Player::player1, 0);
    EXPECT_EQ(eventsOf(log, "playerFlowBelow"), 0);
}

// Unlike a Flow set by the story, the watch compares with the value it last saw and reports
// crossings only. From 6 to 4 it passes the 5; from 4 to 1 the 3 and the 2; from 1 to 0 the 1.
// Back at 3 it has regained the 3, the 2 and the 1 but not the 5, so the next fall to 1 raises two
// again.
TEST_F(StoryGameBridgeTest, TheMatchsOwnFlowChangesRaiseEachThresholdOnceAsTheFlowCrossesIt) {
    state().player1.maxFlow = 10;
    struct Row {
        const char* name;
        int64_t flow;
        int events;
    };
    // The first look notes where the Flow stands; from then on each threshold it falls under
    // raises once, and again only after the Flow has risen back to it.
    const std::vector<Row> rows = {
        {"first look at 6", 6, 0}, {"spent to 4", 4, 1},    {"still 4", 4, 0},          {"spent to 1", 1, 2},
        {"spent to 0", 0, 1},      {"refilled to 3", 3, 0}, {"spent to 1 again", 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Written directly into the state, as a change the bridge did not make itself; only the
        // watch call can notice it.
        state().player1.currentFlow = row.flow;
        LogCapture log;
        bridge->watchPersonFlow();
        EXPECT_EQ(eventsOf(log, "playerFlowBelow"), row.events);
    }
    // The opponent's Flow is not the person's, and the set-up and the mulligan report nothing.
    for (const auto& [phase, change] : std::vector<std::pair<GamePhase, std::function<void()>>>{
             {GamePhase::mainPhase, [&] { state().player2.currentFlow = 0; }},
             {GamePhase::setup, [&] { state().player1.currentFlow = 5; }},
             {GamePhase::mulligan, [&] { state().player1.currentFlow = 0; }}}) {
        // The phase is set before the Flow changes, so the watch sees both together. In the last
        // row the person's Flow falls from 5 to 0, which in the main phase would cross thresholds.
        state().phase = phase;
        change();
        LogCapture log;
        bridge->watchPersonFlow();
        EXPECT_EQ(eventsOf(log, "playerFlowBelow"), 0) << toString(phase);
    }
}

// Follows the briefing from the story's opening event to champion placement, first with a line of
// dialogue that must be dismissed and then with nothing left to wait for. The first task is left
// waiting while the test checks the sub-phase and plays the reader's part.
TEST_F(StoryGameBridgeTest, ABriefingNothingEndsGoesOnToThePlacementOnceTheStorysBeatsHavePlayed) {
    controller.loadEpisode(test::storyEpisodeFrom(R"({"id":"ep","title":"Fight","scenes":[{"id":"fight",
        "type":"battle","battleBeats":[{"id":"brief","trigger":{"type":"setupChampion","player":"player"},
        "beats":[{"type":"dialogue","speaker":"magician","text":"Look at the board first."}]}]}]})"));
    // Loading replaced the fixture's episode, so the battle is declared ready once more for the
    // new one.
    controller.markBattleUiReady();
    SetupExecutor& setup = *manager.setupExecutor();
    state().phase = GamePhase::setup;
    setup.enterBriefing();
    LogCapture log;
    // Raised before the wait begins, so that the beat is already under way. A quiet story ends the
    // briefing at once, as the end of this test shows.
    bridge->emitSetupChampionEvent();
    // The task starts running here and suspends until the story is quiet. It is kept in a variable
    // and not run to its end, because it cannot finish before the dialogue is advanced below.
    QCoro::Task<bool> ending = bridge->endBriefingWhenStoryIsQuiet();
    ASSERT_TRUE(spinUntil([&] { return controller.isAdvancePending(); }));
    EXPECT_EQ(setup.subPhase, SetupSubPhase::briefing) << "the story's line holds the briefing";
    // Dismisses the line the beat is waiting on; only then can the held task complete and report
    // true.
    controller.advanceDialogue();
    EXPECT_TRUE(runTask(std::move(ending)));
    EXPECT_EQ(setup.subPhase, SetupSubPhase::placeChampion);
    EXPECT_TRUE(log.contains("[StoryGameBridge] Briefing over: champion placement begins"));
    // Ended once: a second wait finds no briefing.
    EXPECT_FALSE(runTask(bridge->endBriefingWhenStoryIsQuiet()));

    // Without a story to wait for, the briefing does not stand still either.
    setup.enterBriefing();
    // The episode's only beat has played and no new event was raised, so nothing is pending and
    // the wait returns true by itself.
    EXPECT_TRUE(runTask(bridge->endBriefingWhenStoryIsQuiet()));
    EXPECT_EQ(setup.subPhase, SetupSubPhase::placeChampion);
}

// All rows act on the same knight, so the expected hit points carry over: 999 is clamped to 10, -5
// to 0, and adding 3 gives 3, which the refused rows leave as it is. Setting hit points logs the
// number asked for, not the clamped one. An unknown stat or an empty cell returns false without a
// line.
TEST_F(StoryGameBridgeTest, UnitOperationsClampSaturateAndReportRefusals) {
    const auto knight = spawnKnight(Position(4, 4));
    const Position at(4, 4);
    struct Row {
        const char* name;
        std::function<bool()> operation;
        bool result;
        int64_t hp;
        std::vector<std::string> lines;
    };
    const std::vector<Row> rows = {
        {"hp 999",
         [&] { return runTask(bridge->setUnitHp(at, 999)); },
         true,
         10,
         {"[StoryGameBridge] Set unit HP at Position(4, 4) to 999"}},
        {"hp -5",
         [&] { return runTask(bridge->setUnitHp(at, -5)); },
         true,
         0,
         {"[StoryGameBridge] Set unit HP at Position(4, 4) to -5"}},
        {"HP += 3",
         [&] { return runTask(bridge->modifyUnitStat(at, "HP", 3)); },
         true,
         3,
         {"[StoryGameBridge] Modified unit stat at Position(4, 4): HP += 3"}},
        {"range", [&] { return runTask(bridge->modifyUnitStat(at, "range", 3)); }, false, 3, {}},
        {"an empty cell", [&] { return runTask(bridge->setUnitHp(Position(9, 9), 1)); }, false, 3, {}},
        {"prevent death of a living unit", [&] { return runTask(bridge->preventUnitDeath(at)); }, true, 3, {}},
        {"prevent death at 0",
         [&] {
             // Puts the knight at 0 behind the bridge's back. Preventing death then sets it to 1
             // and logs that as a change of hit points, whereas for a unit still alive it returns
             // true and does nothing.
             knight->currentHp = 0;
             return runTask(bridge->preventUnitDeath(at));
         },
         true,
         1,
         {"[StoryGameBridge] Set unit HP at Position(4, 4) to 1"}},
        {"prevent death on an empty cell",
         [&] { return runTask(bridge->preventUnitDeath(Position(9, 9))); },
         false,
         1,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        EXPECT_EQ(row.operation(), row.result);
        EXPECT_EQ(knight->currentHp, row.hp);
        EXPECT_EQ(bridgeLines(log), row.lines);
    }
    // A unit at 0 stays on the board.
    runTask(bridge->setUnitHp(at, 0));
    EXPECT_EQ(unitAt(at), knight);

    const int64_t atk = knight->atk;
    // Attack has no ceiling of the kind hit points have: the whole amount is added.
    EXPECT_TRUE(runTask(bridge->modifyUnitStat(at, "atk", 4)));
    EXPECT_EQ(knight->atk, atk + 4);
    // The knight's speed of 2 already makes the first sum too large for 64 bits, and the second
    // starts at the limit. Both must stay at the largest number rather than wrap round to a
    // negative speed.
    EXPECT_TRUE(runTask(bridge->modifyUnitStat(at, "speed", std::numeric_limits<int64_t>::max())));
    EXPECT_TRUE(runTask(bridge->modifyUnitStat(at, "speed", std::numeric_limits<int64_t>::max())));
    EXPECT_EQ(knight->speed, std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(runTask(bridge->modifyUnitStat(at, "move", -1)));
    EXPECT_TRUE(runTask(bridge->modifyUnitStat(at, "def", 2)));

    // Captured only from here, so the earlier stat changes do not appear. Two removals leave one
    // line, because the second finds the cell empty and returns false silently.
    LogCapture log;
    EXPECT_TRUE(runTask(bridge->removeUnit(at)));
    EXPECT_EQ(unitAt(at), nullptr);
    EXPECT_FALSE(runTask(bridge->removeUnit(at)));
    EXPECT_EQ(bridgeLines(log), std::vector<std::string>{"[StoryGameBridge] Removed unit at Position(4, 4)"});
}

// A story's move keeps to the match's rules. The refusals are an occupied destination, an empty
// starting cell and a second move in the same turn; each returns false and adds no line, so the
// log holds just the one move that took place.
TEST_F(StoryGameBridgeTest, AMoveHappensOnlyWhenTheBoardAllowsIt) {
    const auto knight = spawnKnight(Position(6, 6));
    spawnKnight(Position(6, 8));
    LogCapture log;
    EXPECT_FALSE(runTask(bridge->moveUnit(Position(6, 6), Position(6, 8))));
    EXPECT_FALSE(runTask(bridge->moveUnit(Position(0, 0), Position(0, 1))));
    EXPECT_TRUE(runTask(bridge->moveUnit(Position(6, 6), Position(6, 7))));
    EXPECT_EQ(unitAt(Position(6, 7)), knight);
    // It has moved this turn: the board refuses, and nothing is logged.
    EXPECT_FALSE(runTask(bridge->moveUnit(Position(6, 7), Position(5, 7))));
    EXPECT_EQ(unitAt(Position(6, 7)), knight);
    EXPECT_EQ(bridgeLines(log),
              std::vector<std::string>{"[StoryGameBridge] Moved unit from Position(6, 6) to Position(6, 7)"});
}

// Valid hand positions run from 0 to the size minus 1. Both neighbours of that range, -1 and the
// size itself, are refused without a line, while an unknown card and an empty deck do log theirs.
TEST_F(StoryGameBridgeTest, HandOperationsWorkOnTheSidesHandDeckAndDiscardPile) {
    PlayerState& two = state().player2;
    const std::size_t hand = two.hand.size();
    LogCapture log;
    EXPECT_TRUE(runTask(bridge->addCardToHand(Player::player2, "story_knight")));
    EXPECT_FALSE(runTask(bridge->addCardToHand(Player::player2, "nope")));
    ASSERT_EQ(two.hand.size(), hand + 1);
    EXPECT_EQ(two.hand.back()->id, "story_knight");
    EXPECT_FALSE(runTask(bridge->removeCardFromHand(Player::player2, -1)));
    EXPECT_FALSE(runTask(bridge->removeCardFromHand(Player::player2, static_cast<int64_t>(two.hand.size()))));
    // New cards go to the back of the hand, so the old size is the index of the knight just added.
    // Removing it also puts it on the discard pile.
    EXPECT_TRUE(runTask(bridge->removeCardFromHand(Player::player2, static_cast<int64_t>(hand))));
    EXPECT_EQ(two.hand.size(), hand);
    EXPECT_EQ(two.discardPile.back()->id, "story_knight");
    // Emptied so that the draw has nothing to take: it returns false and logs the card as none.
    two.deck.clear();
    EXPECT_FALSE(runTask(bridge->drawCard(Player::player2)));
    EXPECT_EQ(bridgeLines(log), (std::vector<std::string>{"[StoryGameBridge] Added Knight to player2's hand",
                                                          "[StoryGameBridge] ERROR: Card not found: nope",
                                                          "[StoryGameBridge] Removed card from hand: Knight",
                                                          "[StoryGameBridge] Drew card: none"}));
}

TEST_F(StoryGameBridgeTest, HighlightsPhasesAndForcedResults) {
    PlayerState& one = state().player1;
    one.currentFlow = 1;
    // No card counts as playable in the battle phase, so the highlighted list stays empty, yet the
    // call still logs its line.
    state().phase = GamePhase::battlePhase;
    {
        LogCapture log;
        bridge->highlightPlayableCards(Player::player1, "gold");
        EXPECT_TRUE(bridge->highlightedCards(Player::player1).empty());
        EXPECT_EQ(bridgeLines(log),
                  std::vector<std::string>{"[StoryGameBridge] Highlighted playable cards for player1"});
    }
    state().phase = GamePhase::mainPhase;
    // Now the phase is right but the side is not: it is player 1's turn, so player 2 has nothing
    // playable either.
    bridge->highlightPlayableCards(Player::player2, "gold");
    EXPECT_TRUE(bridge->highlightedCards(Player::player2).empty());
    bridge->highlightTile(Position(1, 1));
    // A repeated highlight of one tile counts once.
    bridge->highlightTile(Position(1, 1));
    bridge->highlightUnit(Position(2, 2));
    EXPECT_EQ(bridge->highlightedTiles().size(), 1u);
    bridge->clearHighlights();
    EXPECT_TRUE(bridge->highlightedTiles().empty());
    EXPECT_TRUE(bridge->highlightedUnits().empty());

    bridge->forcePhase(GamePhase::endPhase);
    EXPECT_EQ(state().phase, GamePhase::endPhase);
    std::vector<bool> forced;
    // Called on each forced result, with true for a victory and false for a defeat.
    bridge->onForcedResult = [&forced](bool victory) { forced.push_back(victory); };
    EXPECT_EQ(bridge->forcedResult(), std::nullopt);
    LogCapture log;
    bridge->winBattle();
    EXPECT_EQ(state().phase, GamePhase::gameOver);
    EXPECT_EQ(bridge->forcedResult(), true);
    // A later forced result replaces the earlier one, and the callback hears both in order.
    bridge->loseBattle();
    EXPECT_EQ(bridge->forcedResult(), false);
    EXPECT_EQ(forced, (std::vector<bool>{true, false}));
    bridge->playEffect("Heal", Position(1, 2));
    // An unknown effect is reported but still announced as played, and a missing position is
    // written as null.
    bridge->playEffect("sparkle", std::nullopt);
    bridge->screenShake(2.5);
    EXPECT_EQ(bridgeLines(log), (std::vector<std::string>{"[StoryGameBridge] Forced player victory",
                                                          "[StoryGameBridge] Forced player defeat",
                                                          "[StoryGameBridge] Playing effect: Heal at Position(1, 2)",
                                                          "[StoryGameBridge] Unknown effect type: sparkle",
                                                          "[StoryGameBridge] Playing effect: sparkle at null",
                                                          "[StoryGameBridge] Screen shake: intensity=2.5"}));
}

// The rows follow one knight: spawned at (2, 2), set to 4 hit points, raised to 6, moved to (2,
// 3). Action names match whatever their case or underscores, and an unknown action counts as
// success, so the false from "spawn_unit" and "spawnunit" shows that they were recognized and
// lacked a parameter. Positions may be a pair or an object with row and col. Winning comes last
// because it ends the match.
TEST_F(StoryGameBridgeTest, TheExecutorCarriesOutEachActionRowOnTheRealBridge) {
    StoryActionExecutor executor(*bridge);
    struct Row {
        const char* name;
        Json beat;
        bool result;
        std::function<void()> check;
    };
    // Without params the key is left out altogether, which tests a missing parameter block and not
    // one that is null.
    const auto beatOf = [](const std::string& action, Json params = nullptr) {
        Json beat = {{"type", "action"}, {"action", action}};
        if (!params.is_null()) {
            beat["actionParams"] = std::move(params);
        }
        return beat;
    };
    // High enough that the 7 set below is not clamped.
    state().player1.maxFlow = 9;
    const std::vector<Row> rows = {
        {"spawn", beatOf("SpawnUnit", {{"cardId", "story_knight"}, {"position", {2, 2}}}), true,
         [&] { EXPECT_NE(unitAt(Position(2, 2)), nullptr); }},
        {"spawn without a position", beatOf("spawn_unit", {{"cardId", "story_knight"}}), false, [] {}},
        {"spawn without a card", beatOf("spawnunit", {{"position", {3, 3}}}), false,
         [&] { EXPECT_EQ(unitAt(Position(3, 3)), nullptr); }},
        {"an unknown action", beatOf("dance"), true, [] {}},
        {"hit points", beatOf("setUnitHp", {{"position", {{"row", 2}, {"col", 2}}}, {"value", 4}}), true,
         [&] { EXPECT_EQ(unitAt(Position(2, 2))->currentHp, 4); }},
        {"hit points without a value", beatOf("setUnitHp", {{"position", {2, 2}}}), false, [] {}},
        {"a stat", beatOf("modifyUnitStat", {{"position", {2, 2}}, {"stat", "hp"}, {"amount", 2}}), true,
         [&] { EXPECT_EQ(unitAt(Position(2, 2))->currentHp, 6); }},
        {"prevent death of a healthy unit", beatOf("preventUnitDeath", {{"position", {2, 2}}}), true,
         [&] { EXPECT_EQ(unitAt(Position(2, 2))->currentHp, 6); }},
        {"prevent death on an empty cell", beatOf("preventUnitDeath", {{"position", {8, 8}}}), false, [] {}},
        {"a move", beatOf("moveUnit", {{"position", {2, 2}}, {"to", {2, 3}}}), true,
         [&] { EXPECT_NE(unitAt(Position(2, 3)), nullptr); }},
        {"a move without a destination", beatOf("moveUnit", {{"position", {2, 3}}}), false, [] {}},
        {"flow for the enemy falls back to player1", beatOf("setFlow", {{"player", "enemy"}, {"value", 7}}), true,
         [&] { EXPECT_EQ(state().player1.currentFlow, 7); }},
        {"flow for the AI", beatOf("addFlow", {{"player", "AI"}, {"amount", -50}}), true,
         [&] { EXPECT_EQ(state().player2.currentFlow, 0); }},
        {"a phase by its value name", beatOf("forcePhase", {{"phase", "battlePhase"}}), true,
         [&] { EXPECT_EQ(state().phase, GamePhase::battlePhase); }},
        {"a phase by another name", beatOf("forcePhase", {{"phase", "battle"}}), true,
         [&] { EXPECT_EQ(state().phase, GamePhase::mainPhase); }},
        {"no phase", beatOf("forcePhase"), true, [&] { EXPECT_EQ(state().phase, GamePhase::mainPhase); }},
        {"remove the first card", beatOf("removeCardFromHand", {{"player", "p2"}}), true, [] {}},
        {"highlight a tile without a position", beatOf("highlightTile"), false, [] {}},
        {"highlight a card", beatOf("highlight_card", {{"value", 1}, {"color", "red"}}), true,
         [&] { EXPECT_EQ(bridge->highlightedCards(Player::player1), std::vector<int64_t>{1}); }},
        {"invincible", beatOf("setUnitInvincible", {{"position", {2, 3}}}), true, [] {}},
        {"the screen's own", beatOf("showCommentary", {{"text", "Ha"}}), true, [] {}},
        {"shake", beatOf("screenShake", {{"intensity", 3}, {"duration", 200}}), true, [] {}},
        {"win", beatOf("winBattle"), true, [&] { EXPECT_EQ(bridge->forcedResult(), true); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        const StoryBeat beat = StoryBeat::fromJson(row.beat);
        EXPECT_EQ(runTask(executor.executeFromBeat(beat)), row.result);
        EXPECT_TRUE(log.contains("[StoryActionExecutor] Executing: ")) << row.name;
        row.check();
    }
    // A beat that names no action returns false, unlike one that names an unknown action.
    StoryBeat noAction;
    EXPECT_FALSE(runTask(executor.executeFromBeat(noAction)));
    // A parameter of the wrong kind throws, where a missing one merely returns false: a fraction
    // for an integer, text for a number, and a number for a color.
    for (const Json& wrong : {beatOf("setFlow", {{"value", 2.5}}), beatOf("screenShake", {{"intensity", "big"}}),
                              beatOf("highlightTile", {{"position", {1, 1}}, {"color", 3}})}) {
        const StoryBeat beat = StoryBeat::fromJson(wrong);
        EXPECT_THROW(runTask(executor.executeFromBeat(beat)), StoryActionError) << wrong.dump();
    }
}

// Uses a controller of its own, joined to the bridge as its game hooks, so the actions travel the
// full way from beat to match. The wrong kind in the first beat is caught and logged by the
// controller, and the story goes on: the second beat must still spawn its knight, for player 2,
// whom "ai" names.
TEST_F(StoryGameBridgeTest, TheControllersActionBeatsReachTheMatchAndAWrongKindIsLogged) {
    test::HeldStoryController story;
    story.setGameHooks(*bridge);
    LogCapture log;
    story.loadEpisode(test::storyEpisodeOfBeats(
        R"([{"type":"action","action":"setFlow","actionParams":{"value":2.5}},
            {"type":"action","action":"spawn_unit","actionParams":{"cardId":"story_knight","position":[7,7],"player":"ai"}}])"));
    auto run = test::startStory(story);
    test::settleStory();
    EXPECT_TRUE(run->done);
    EXPECT_TRUE(log.contains("[StoryController] Action execution error: Parameter \"value\" must be an integer"));
    ASSERT_NE(unitAt(Position(7, 7)), nullptr);
    EXPECT_EQ(unitAt(Position(7, 7))->owner, Player::player2);

    // The executor outlives the bridge in the controller; once the bridge is gone it does nothing.
    bridge.reset();
    // The temporary bridge is destroyed at the end of this statement, leaving an executor whose
    // bridge is gone. It must notice that and return false; the phase check confirms that no
    // victory was forced.
    StoryActionExecutor orphan = StoryActionExecutor(*std::make_unique<StoryGameBridge>(manager, *manager.turnManager));
    StoryBeat beat;
    beat.action = "winBattle";
    EXPECT_FALSE(runTask(orphan.executeFromBeat(beat)));
    EXPECT_NE(state().phase, GamePhase::gameOver);
}

} // namespace
} // namespace zd
