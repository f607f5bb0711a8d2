/*
 * Calls the callbacks of a running match by hand and checks what the bridge passes on to a story
 * controller. The fixture sets up the engine, loads a battle scene and builds the bridge; a test
 * then attaches it, fires a callback or reports a death, and reads the outcome from the captured
 * log. Attaching wraps the handlers that are installed at that moment, so a test's own handlers
 * have to be in place before it. Setup changes reach the story in queued tasks, which is why tests
 * settle the story before judging them.
 */
#include "game/story/story_game_bridge.h"

#include "game/chain/chain_controller.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/engine_test_support.h"
#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/story/story_controller.h"
#include "game/story/story_variables.h"
#include "game/test_board.h"
#include "platform/log.h"
#include "support/story_test_host.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::settleStory;

// A real match on an empty board in player 1's main phase, a story controller in a battle scene
// whose one battle beat fires on every event (a custom name catches none of them), and a bridge
// over the match. Every event the controller receives is logged, so the log is the record.
class StoryBridgeHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        StoryVariablesCatalog::resetForTesting();
        // An empty variable list takes the place of the shipped definitions. The catalogue is
        // shared by the process, so TearDown resets it for the tests that follow.
        StoryVariablesCatalog::instance().loadFromMap(Json{{"variables", Json::array()}});
        InitializeGameOptions options;
        // Fifteen rows of fifteen empty cells; the height and width below have to agree with the
        // map.
        options.mapJson = test::boardMap(std::vector<std::string>(15, std::string(15, '.')));
        options.boardHeight = 15;
        options.boardWidth = 15;
        test::initializeEngine(manager, options);
        state().phase = GamePhase::mainPhase;
        controller.loadEpisode(test::storyEpisodeFrom(
            R"({"id":"ep","title":"Fight","scenes":[{"id":"fight","type":"battle","battleBeats":[]}]})"));
        // Comes after loadEpisode, and a test that loads another episode makes this call again.
        controller.markBattleUiReady();
        // Dereferences the turn manager, so the engine has to be initialised by now.
        bridge = std::make_unique<StoryGameBridge>(manager, *manager.turnManager);
    }
    void TearDown() override { StoryVariablesCatalog::resetForTesting(); }

    GameState& state() { return *manager.gameState; }

    // The events the controller took in, by type, in order.
    static std::vector<std::string> events(const LogCapture& log) {
        // Keeps the lines that begin with the lead and cuts it off, so "[StoryController] Game
        // event: unitDeath" becomes "unitDeath". Lines of other sources are skipped.
        const std::string lead = "[StoryController] Game event: ";
        std::vector<std::string> types;
        for (const std::string& line : log.lines()) {
            if (line.rfind(lead, 0) == 0) {
                types.push_back(line.substr(lead.size()));
            }
        }
        return types;
    }

    // Puts a unit straight onto the board. The printed hit points go to the card and the current
    // ones are set afterwards, so a unit can stand there wounded or, at 0, already dead. An empty
    // owner gives a unit that belongs to neither player.
    std::shared_ptr<UnitOnBoard> unit(const std::string& id, std::optional<Player> owner, Position at,
                                      int64_t printedHp, int64_t hp, UnitCategory category = UnitCategory::unit) {
        auto card = test::engineCard(id + "_card", "unit", printedHp);
        auto placed = std::make_shared<UnitOnBoard>(card, id, owner, at, UnitOptions().withCategory(category));
        placed->currentHp = hp;
        EXPECT_TRUE(state().placeUnit(placed, at));
        return placed;
    }

    // Members are destroyed in reverse order, so the bridge goes first, while the match and the
    // controller it is tied to still exist.
    GameManager manager;
    test::HeldStoryController controller;
    // A pointer, so that a test can delete the bridge while the match goes on.
    std::unique_ptr<StoryGameBridge> bridge;
};

// Each recorder notes its own call and argument. The test goes through three stages, attached,
// detached and deleted, and the earlier handlers must be reached in all of them.
TEST_F(StoryBridgeHooksTest, EveryWrapperCallsTheEarlierHandlerFirstWithItsArguments) {
    std::vector<std::string> order;
    TurnManager& turns = *manager.turnManager;
    ChainController& chain = manager.chainController();
    SetupExecutor& setup = *manager.setupExecutor();
    turns.onPlayerTurnStart = [&](Player p) { order.push_back("turn " + std::string(toString(p))); };
    turns.onPhaseChanged = [&](GamePhase p) { order.push_back("phase " + std::string(toString(p))); };
    turns.onZerithShift = [&](bool sun) -> QCoro::Task<void> {
        order.push_back(sun ? "shift sun" : "shift moon");
        co_return;
    };
    turns.onBattlePhaseUnitTurn = [&](const TurnManager::UnitPtr&) { order.push_back("unit turn"); };
    turns.onTurnStartEffects = [&](Player) { order.push_back("start effects"); };
    setup.onSetupSubPhaseChanged = [&](SetupSubPhase s) { order.push_back("sub " + std::string(toString(s))); };
    const auto startGame = setup.onSetupComplete;
    // Replaces the handler that was there, so firing the callback below writes a word into the
    // record and does not run the earlier one.
    setup.onSetupComplete = [&]() { order.push_back("setup complete"); };
    chain.onSummonObserver = [&](const ChainController::UnitPtr& u, const CardModelPtr&) {
        order.push_back("summon " + u->instanceId);
    };
    chain.onDeathObserver = [&](const ChainController::UnitPtr& u, const ChainController::UnitPtr&) {
        order.push_back("death " + u->instanceId);
    };
    chain.onAttackObserver = [&](const ChainController::UnitPtr& a, const ChainController::UnitPtr&) {
        order.push_back("attack " + a->instanceId);
    };
    chain.onSpellObserver = [&](const CardModelPtr& c, Player) { order.push_back("spell " + c->id); };

    LogCapture log;
    bridge->attach(controller);
    // Attached twice on purpose: both calls are logged, but a second layer of wrappers would
    // double the events checked below.
    bridge->attach(controller);
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "[StoryGameBridge] Attached to story controller"), 2);
    state().turnNumber = 3;
    const auto a = unit("a", Player::player1, Position(1, 1), 10, 10);
    const auto b = unit("b", Player::player2, Position(1, 2), 10, 10);
    // Drops what attaching and placing the units has logged, so that only the calls below count.
    log.clear();
    turns.onPlayerTurnStart(Player::player2);
    turns.onPhaseChanged(GamePhase::battlePhase);
    test::runTask(turns.onZerithShift(false));
    turns.onBattlePhaseUnitTurn(a);
    turns.onTurnStartEffects(Player::player1);
    chain.onSummonObserver(a, a->card);
    chain.onAttackObserver(a, b);
    chain.onSpellObserver(test::engineCard("fireball", "spell"), Player::player2);
    setup.onSetupSubPhaseChanged(SetupSubPhase::placeChampion);
    // Nine calls give nine records, but only six events have been logged by now: the unit turn and
    // the turn start effects raise none, and the change of sub-phase is checked by its own log
    // line.
    EXPECT_EQ(order,
              (std::vector<std::string>{"turn player2", "phase battlePhase", "shift moon", "unit turn", "start effects",
                                        "summon a", "attack a", "spell fireball", "sub placeChampion"}));
    // Chained once: one event each.
    EXPECT_EQ(events(log), (std::vector<std::string>{"turnStart", "phaseChange", "moonPhaseStart", "unitSummoned",
                                                     "attackDeclared", "spellCast"}));
    EXPECT_TRUE(log.contains("[StoryGameBridge] onSetupSubPhaseChanged: placeChampion"));

    log.clear();
    setup.onSetupComplete();
    EXPECT_EQ(order.back(), "setup complete");
    EXPECT_EQ(log.lines().front(), "[StoryGameBridge] onSetupComplete fired");
    EXPECT_TRUE(log.contains("[StoryController] onActionPerformed: placeCastle"));

    // Detached, the wrappers only forward; a deleted bridge the same.
    bridge->detach();
    log.clear();
    order.clear();
    turns.onPlayerTurnStart(Player::player1);
    // A death without a killer passes a null second unit, which the wrapper has to forward as it
    // is.
    chain.onDeathObserver(a, nullptr);
    setup.onSetupComplete();
    EXPECT_EQ(order, (std::vector<std::string>{"turn player1", "death a", "setup complete"}));
    EXPECT_TRUE(events(log).empty());
    EXPECT_FALSE(log.contains("onActionPerformed"));
    bridge->attach(controller);
    // Deleted while still attached. The wrappers stay installed in the engine's callbacks and
    // outlive the bridge, so they must notice that it is gone and still call the earlier handlers.
    bridge.reset();
    order.clear();
    log.clear();
    turns.onPhaseChanged(GamePhase::endPhase);
    test::runTask(turns.onZerithShift(true));
    setup.onSetupSubPhaseChanged(SetupSubPhase::placeCastle);
    // Gives a queued event the chance to turn up before the log is checked for having none.
    settleStory();
    EXPECT_EQ(order, (std::vector<std::string>{"phase endPhase", "shift sun", "sub placeCastle"}));
    EXPECT_TRUE(events(log).empty());
    (void)startGame;
}

// Reports deaths directly to the bridge, so the units stay on the board as placed and the full
// list of events can be worked out from their hit points.
TEST_F(StoryBridgeHooksTest, DeathsRaiseTheirEventsCountsAndThresholdsInOrder) {
    bridge->attach(controller);
    // At 10 of 10 this unit still raises an event for the bound 10, so reaching a bound is enough.
    // The unit called mid, at 11, lies just above it and raises none.
    const auto killer = unit("killer", Player::player2, Position(0, 0), 10, 10);
    const auto dead = unit("dead", Player::player1, Position(0, 1), 10, 0);
    const auto low = unit("low", Player::player1, Position(0, 2), 20, 4);
    const auto mid = unit("mid", Player::player2, Position(0, 3), 20, 11);
    const auto champion = unit("hero", Player::player2, Position(0, 4), 40, 9, UnitCategory::champion);
    const auto stray = unit("stray", std::nullopt, Position(0, 5), 10, 1);
    LogCapture log;
    bridge->notifyUnitDeath(*dead, killer.get());
    const std::vector<std::string> expected = {
        // The controller offers its firstBlood itself, inside the death.
        "unitDeath", "unitKill", "unitCount", "unitCount",
        // The champion of 40 at 9: 10, 10 (40 / 4), 20 and 30.
        "championHpBelow", "championHpBelow", "championHpBelow", "championHpBelow",
        // player1: 20 at 4 for 5, 10 and 10 (the dead unit at 0 raises none); player2: the killer,
        // 10 at 10, for 10; 20 at 11 none; the champion at 9 for 10 and 20.
        "unitHpBelow", "unitHpBelow", "unitHpBelow", "unitHpBelow", "unitHpBelow", "unitHpBelow"};
    EXPECT_EQ(events(log), expected);

    log.clear();
    // The death of a unit without an owner raises nothing at all, not even the threshold events of
    // the wounded units still on the board.
    bridge->notifyUnitDeath(*stray, nullptr);
    EXPECT_TRUE(events(log).empty());
    // The same death is reported again, now without a killer: unitKill must be missing while
    // unitDeath still comes first.
    bridge->notifyUnitDeath(*dead, nullptr);
    const std::vector<std::string> second = events(log);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front(), "unitDeath");
    EXPECT_EQ(std::count(second.begin(), second.end(), "unitKill"), 0);
    EXPECT_EQ(std::count(second.begin(), second.end(), "firstBlood"), 0);
    (void)low;
    (void)mid;
    (void)champion;
}

// Checks the values inside the events by letting battle beats with chosen thresholds match them.
// The beats are not one-shot, so the number of matches equals the number of fitting events.
TEST_F(StoryBridgeHooksTest, ThresholdEventsCarryTheirBoundAndTheCountsIncludeTheDyingUnit) {
    // A battle beat for each kind records what fired it through the story state.
    controller.loadEpisode(test::storyEpisodeFrom(R"({"id":"ep","title":"Fight","scenes":[{"id":"fight","type":"battle",
        "battleBeats":[
          {"id":"hp6","oneShot":false,"trigger":{"type":"unitHpBelow","threshold":6},"beats":[{"type":"sceneTransition","background":"a"}]},
          {"id":"count1","oneShot":false,"trigger":{"type":"unitCount","player":"player","threshold":1,"comparison":"eq"},"beats":[{"type":"sceneTransition","background":"b"}]},
          {"id":"champ11","oneShot":false,"trigger":{"type":"championHpBelow","threshold":11},"beats":[{"type":"sceneTransition","background":"c"}]}
        ]}]})"));
    controller.markBattleUiReady();
    bridge->attach(controller);
    const auto last = unit("last", Player::player1, Position(2, 2), 20, 4);
    // At 9 the champion raises unitHpBelow events as well, but 9 is not below 6, so hp6 matches
    // only the three events of the other unit.
    unit("hero", Player::player2, Position(2, 4), 40, 9, UnitCategory::champion);
    LogCapture log;
    bridge->notifyUnitDeath(*last, nullptr);
    // 20 at 4 raises three events of value 4 (thresholds 5, 10, 10), the champion of 40 at 9 four
    // (10, 10, 20, 30) of value 9; the side that lost its last unit still counts it.
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "[StoryController] Trigger matched: hp6"), 3);
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "[StoryController] Trigger matched: champ11"), 4);
    // Each side has one unit when counted, so both counts are 1. The beat listens for player 1
    // alone and therefore matches once. Had the dying unit been left out, that count would be 0
    // and nothing would match.
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "[StoryController] Trigger matched: count1"), 1);
    // The matched beats have started playback, so it is stopped and settled before the fixture is
    // taken down.
    controller.stopPlayback();
    settleStory();
}

// When the champion is placed, the story may have more to say before the castle is announced. The
// bridge completes the awaited action, waits for the running beat sequence and only then emits
// setupCastle. With no sequence running the event follows without a wait.
TEST_F(StoryBridgeHooksTest, TheChampionPlacedSequenceWaitsForTheBeatsItReleased) {
    struct Row {
        const char* name;
        bool sequenceRunning;
    };
    for (const Row row : {Row{"no sequence", false}, Row{"a sequence running", true}}) {
        SCOPED_TRACE(row.name);
        test::HeldStoryController story;
        story.loadEpisode(test::storyEpisodeFrom(R"({"id":"ep","title":"Fight","scenes":[{"id":"fight","type":"battle",
            "battleBeats":[{"id":"talk","pausesGameFlow":false,"trigger":{"type":"turnStart"},
              "beats":[{"type":"narrator","text":"place him"},{"type":"waitForAction","waitAction":"placeChampion"},
                       {"type":"narrator","text":"now the castle"}]}]}]})"));
        story.markBattleUiReady();
        // Each row has its own controller and bridge over the shared match. The wrappers of the
        // first row stay in the callbacks but only forward, so the second row is not disturbed by
        // them.
        StoryGameBridge hooks(manager, *manager.turnManager);
        hooks.attach(story);
        if (row.sequenceRunning) {
            // The turn start sets off the talk beat, and advancing past "place him" brings it to
            // its wait for placeChampion. Each step is settled, because the story moves on in
            // queued tasks.
            story.onGameEvent(StoryGameEvent::turnStart(Player::player1, 1));
            settleStory();
            story.advanceDialogue();
            settleStory();
            ASSERT_TRUE(story.isActionPending());
        }
        LogCapture log;
        // Moving on to placeCastle is how the bridge learns that the champion stands, so this one
        // call completes placeChampion.
        manager.setupExecutor()->onSetupSubPhaseChanged(SetupSubPhase::placeCastle);
        settleStory();
        EXPECT_TRUE(
            log.contains("[StoryGameBridge] _completeActionThenEmit: action=placeChampion, subPhase=placeCastle"));
        if (row.sequenceRunning) {
            EXPECT_TRUE(log.contains("[StoryGameBridge] sequenceCompleter exists=true, completed=false"));
            EXPECT_TRUE(log.contains("[StoryGameBridge] Awaiting beat sequence completion..."));
            // Completing the action has released the wait and the last narrator line is showing,
            // but the castle event must hold until that line is dismissed.
            EXPECT_FALSE(log.contains("setupCastle"));
            ASSERT_EQ(story.currentBeat()->text, "now the castle");
            story.advanceDialogue();
            settleStory();
            EXPECT_TRUE(log.contains("[StoryGameBridge] Beat sequence completed"));
        } else {
            EXPECT_TRUE(log.contains("[StoryGameBridge] sequenceCompleter exists=false, completed=null"));
        }
        // The event has to be the very last line, after the bridge's own note that it is emitting
        // the change.
        EXPECT_EQ(log.lines().back(), "[StoryController] Game event: setupCastle");
        EXPECT_TRUE(log.contains("[StoryGameBridge] Emitting setup sub-phase change: placeCastle"));
        // Detached while the controller still exists; at the end of the row the bridge is
        // destroyed first, since it was declared later.
        hooks.detach();
    }
}

} // namespace
} // namespace zd
