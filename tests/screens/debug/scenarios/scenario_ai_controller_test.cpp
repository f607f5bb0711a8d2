/*
 * Runs scripted-AI entries against the game engine on small boards and compares the chosen cells,
 * the script pointer, the recorded waits and the units afterwards. ScriptBoard owns the match and
 * hands out a script for one side; RecordingScript turns its delays into a list the tests can
 * compare. A script has two entry points sharing one pointer, currentActionIndex: processMainPhase
 * handles entries that need no acting unit, and processBattleUnit lets the unit whose turn it is
 * carry out its own. Where the main phase leaves the pointer therefore decides what a later battle
 * turn finds. A battle turn is opened with turnOf first, since that tells the turn manager who is
 * acting.
 */
#include "screens/debug/scenarios/scenario_ai_controller.h"

#include "game/core/models/unit_on_board.h"
#include "game/engine/engine_test_support.h"
#include "game/engine/game_manager.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/test_board.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::UnitSetup;

// The script's waits are recorded and end at once.
class RecordingScript : public ScenarioAIController {
public:
    using ScenarioAIController::ScenarioAIController;
    // Milliseconds in the order they were asked for. The delay before an entry and the time of a
    // wait entry both land here, so {300, 50, 300} is delay, wait entry, next delay.
    std::vector<int64_t> waits;

protected:
    // Finishes without suspending, so a script with a wait of 1000 costs no real time in a test.
    QCoro::Task<void> waitFor(int64_t ms) override {
        waits.push_back(ms);
        co_return;
    }
};

// One unit of a small board: its id, owner, cell and what its card says.
struct Piece {
    std::string id;
    // Empty for a unit that belongs to nobody; such a piece must not be passed to turnOf, which
    // reads the owner.
    std::optional<Player> owner;
    // Row first, then column: {5, 6} is the cell to the right of {5, 5}, and {6, 5} the one below
    // it.
    Position at;
    // Current hit points, written to the unit after it is placed, so they hold whatever the card
    // itself says.
    int64_t hp = 10;
    // Edits the card of the piece. It may replace the card completely, as the castle cases do.
    std::function<void(CardModel&)> card = nullptr;
};

// A fighter that hits hard enough to show whom it hit, and walks three cells.
void fighter(CardModel& card) {
    card.stats->atk = 3;
    card.stats->move = 3;
}

// A match in player 2's battle phase on an empty 15 x 15 board (or a bigger one).
class ScriptBoard {
public:
    // Pieces are placed in list order. Tests about ties depend on that, so reordering a list can
    // change which cell is expected.
    explicit ScriptBoard(const std::vector<Piece>& pieces, int boardSize = 15) {
        InitializeGameOptions options;
        options.boardWidth = boardSize;
        options.boardHeight = boardSize;
        // One string per row, each as long as the board is wide, so the map agrees with the width
        // and height given in the options.
        options.mapJson = test::boardMap(std::vector<std::string>(boardSize, std::string(boardSize, '.')));
        test::initializeEngine(manager, options);
        GameState& state = *manager.gameState;
        // Phase and player are set by hand after the engine starts; no earlier phase has to be
        // played through.
        state.phase = GamePhase::battlePhase;
        state.currentPlayer = Player::player2;
        for (const Piece& piece : pieces) {
            auto unit = test::place(
                state, UnitSetup{.id = piece.id, .owner = piece.owner, .position = piece.at, .card = piece.card});
            // Must follow the placing, so that a castle given 30 or a weak unit given 4 starts
            // with exactly that value.
            unit->currentHp = piece.hp;
        }
    }

    GameState& state() { return *manager.gameState; }
    // An unknown id throws instead of returning null, so a misspelt id ends the test at this call.
    std::shared_ptr<UnitOnBoard> unit(const std::string& id) { return state().unitsById.at(id); }
    // The unit's battle turn begins: only it may act.
    std::shared_ptr<UnitOnBoard> turnOf(const std::string& id) {
        auto acting = unit(id);
        manager.turnManager->currentBattleUnit = acting;
        // The current player follows the unit's owner, which keeps the two in step when a unit of
        // player 1 is to act. The unit must have an owner.
        state().currentPlayer = *acting->owner;
        return acting;
    }
    // The actions go to the list of the given side and the other side's list stays empty. The
    // delay of 300 is the number that shows up in the expected waits throughout.
    std::unique_ptr<RecordingScript> script(std::vector<ScenarioAction> actions, bool loop,
                                            Player side = Player::player2) {
        ScenarioAISettings settings;
        settings.useScriptedAI = true;
        (side == Player::player1 ? settings.player1Actions : settings.player2Actions) = std::move(actions);
        settings.loopActions = loop;
        settings.actionDelayMs = 300;
        return std::make_unique<RecordingScript>(manager, settings, side);
    }

    GameManager manager;
};

// Makes an entry with just its type set, then lets the caller fill in more. With no change given,
// the other fields keep their defaults, as the bare endPhase and castCard entries do.
ScenarioAction entry(ScenarioActionType type, std::function<void(ScenarioAction&)> change = nullptr) {
    ScenarioAction action;
    action.type = type;
    if (change) {
        change(action);
    }
    return action;
}

// An order for one particular unit. Scripts refer to units by the name with "_card" appended:
// piece "x" is ordered about as "x_card", while the board still looks it up as "x".
ScenarioAction named(ScenarioActionType type, const std::string& unitId, Position target) {
    // Capturing by reference works because entry calls the lambda before it returns.
    return entry(type, [&](ScenarioAction& action) {
        action.unitId = unitId + "_card";
        action.targetPosition = target;
    });
}

// Asks dynamicTarget directly, with no phase run and no turn begun, so a failure points at the
// choice of cell and not at the movement or attack that would use it.
TEST(ScenarioAIControllerTest, DynamicTargetsPickTheirCellOnSmallBoards) {
    struct Case {
        std::string name;
        std::vector<Piece> pieces;
        std::string acting;
        ScenarioTargetType type;
        // Empty when no cell should be picked, which is an ordinary result and not an error.
        std::optional<Position> expected;
        // The side the script plays. It has to match the owner of the acting piece, or friend and
        // foe would be swapped.
        Player side = Player::player2;
        int boardSize = 15;
    };
    // Creates the tags before setting the level, because the tags are optional. Pieces without
    // this change stand for cards with no threat level.
    const auto threat = [](int64_t level) {
        return [level](CardModel& card) {
            card.ai_tags = AITags{};
            card.ai_tags->threat_level = level;
        };
    };
    // Swaps in the whole default castle card of player 2. Both castle cases use this same card and
    // differ in who is asking: for player 1 it is the enemy's castle, for player 2 its own, so
    // nothing is picked.
    const auto defaultCastle = [](CardModel& card) { card = *GameState::createDefaultCastleCard(Player::player2); };
    // The pieces are arranged so that a simpler rule would give another answer. In the first case
    // "stray" is 1 cell away and "far" is listed before "near", yet "near" wins with distance 3
    // against 4. In the tie cases the expected piece is the one placed first, not the one with the
    // lower row: {9, 9} beats {5, 6} at 4 hit points each. Among neighbours the direction counts
    // instead, so "right" beats "down" although "down" was placed first.
    const std::vector<Case> cases{
        {"the nearest enemy; an ownerless unit is nobody's enemy",
         {{"me", Player::player2, {5, 5}},
          {"stray", std::nullopt, {5, 6}},
          {"far", Player::player1, {9, 5}},
          {"near", Player::player1, {5, 8}}},
         "me",
         ScenarioTargetType::closestEnemy,
         Position{5, 8}},
        {"equally near enemies: the first in the cell index",
         {{"me", Player::player2, {5, 5}}, {"b", Player::player1, {5, 7}}, {"a", Player::player1, {5, 3}}},
         "me",
         ScenarioTargetType::closestEnemy,
         Position{5, 7}},
        {"no enemy at all",
         {{"me", Player::player2, {5, 5}}, {"friend", Player::player2, {5, 6}}},
         "me",
         ScenarioTargetType::closestEnemy,
         std::nullopt},
        {"equally low hit points: the first in the cell index",
         {{"me", Player::player2, {5, 5}},
          {"healthy", Player::player1, {1, 1}, 9},
          {"weak", Player::player1, {9, 9}, 4},
          {"weak_too", Player::player1, {5, 6}, 4}},
         "me",
         ScenarioTargetType::lowestHpEnemy,
         Position{9, 9}},
        {"no threat levels: the first enemy",
         {{"me", Player::player2, {5, 5}}, {"x", Player::player1, {8, 8}}, {"y", Player::player1, {5, 6}}},
         "me",
         ScenarioTargetType::highestThreatEnemy,
         Position{8, 8}},
        {"the highest threat level",
         {{"me", Player::player2, {5, 5}},
          {"x", Player::player1, {8, 8}, 10, threat(2)},
          {"y", Player::player1, {3, 3}, 10, threat(7)}},
         "me",
         ScenarioTargetType::highestThreatEnemy,
         Position{3, 3}},
        {"neighbours in the order left, right, up, down",
         {{"me", Player::player2, {5, 5}},
          {"down", Player::player1, {6, 5}},
          {"right", Player::player1, {5, 6}},
          {"diagonal", Player::player1, {4, 4}}},
         "me",
         ScenarioTargetType::adjacentEnemy,
         Position{5, 6}},
        {"a diagonal neighbour when no straight one holds an enemy",
         {{"me", Player::player2, {5, 5}}, {"friend", Player::player2, {5, 4}}, {"foe", Player::player1, {6, 6}}},
         "me",
         ScenarioTargetType::adjacentEnemy,
         Position{6, 6}},
        {"a unit on row 0 never looks upward",
         {{"me", Player::player2, {0, 5}}},
         "me",
         ScenarioTargetType::adjacentEnemy,
         std::nullopt},
        {"on a bigger board nothing past row 14 counts",
         {{"me", Player::player2, {14, 5}}, {"below", Player::player1, {15, 5}}},
         "me",
         ScenarioTargetType::adjacentEnemy,
         std::nullopt,
         Player::player2,
         17},
        {"the nearest ally, never the unit itself",
         {{"me", Player::player2, {5, 5}}, {"ally", Player::player2, {9, 9}}, {"foe", Player::player1, {5, 6}}},
         "me",
         ScenarioTargetType::closestAlly,
         Position{9, 9}},
        {"the enemy's default castle, War Bastion",
         {{"me", Player::player1, {5, 5}}, {"bastion", Player::player2, {1, 7}, 30, defaultCastle}},
         "me",
         ScenarioTargetType::enemyCastle,
         Position{1, 7},
         Player::player1},
        {"an own castle is not the enemy's",
         {{"me", Player::player2, {5, 5}}, {"keep", Player::player2, {1, 7}, 30, defaultCastle}},
         "me",
         ScenarioTargetType::enemyCastle,
         std::nullopt},
        {"fixed picks nothing on the board",
         {{"me", Player::player2, {5, 5}}, {"foe", Player::player1, {5, 6}}},
         "me",
         ScenarioTargetType::fixed,
         std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new board for each case, so no piece of one case can be a target in the next.
        ScriptBoard board(test.pieces, test.boardSize);
        auto script = board.script({}, false, test.side);
        EXPECT_EQ(script->dynamicTarget(*board.unit(test.acting), test.type), test.expected);
    }
}

// The champions are built from the very cards the two player states hold, since the side's
// champion card is what the lookup goes by. Ordinary pieces stand nearby to show that owner alone
// is not enough.
TEST(ScenarioAIControllerTest, ChampionTargetsFollowTheSidesChampionCards) {
    ScriptBoard board({{"me", Player::player2, {5, 5}}, {"foe", Player::player1, {9, 9}}});
    GameState& state = board.state();
    const CardModelPtr enemyChampion = state.player1.championCard;
    const CardModelPtr ownChampion = state.player2.championCard;
    // Placed directly on the state because these units need a given card. The position is given
    // twice, to the unit and to the board, and both must agree.
    ASSERT_TRUE(state.placeUnit(
        std::make_shared<UnitOnBoard>(enemyChampion, "p1_champ", Player::player1, Position{12, 7}), {12, 7}));
    ASSERT_TRUE(state.placeUnit(std::make_shared<UnitOnBoard>(ownChampion, "p2_champ", Player::player2, Position{2, 7}),
                                {2, 7}));
    // The script plays player 2, so "enemy" means the card of player 1 at {12, 7} and "my" the one
    // at {2, 7}.
    auto script = board.script({}, false);
    EXPECT_EQ(script->dynamicTarget(*board.unit("me"), ScenarioTargetType::enemyChampion), (Position{12, 7}));
    EXPECT_EQ(script->dynamicTarget(*board.unit("me"), ScenarioTargetType::myChampion), (Position{2, 7}));
}

// Parts left unset do not count, and one failing part fails the whole: the unit on {5, 5} is the
// side's own, but with 7 hit points it still fails a minimum of 8.
TEST(ScenarioAIControllerTest, ConditionsTestEachPartThatIsSet) {
    struct Case {
        std::string name;
        ScenarioCondition condition;
        bool holds;
    };
    // Bounds include their own value: 4 Flow meets a minimum of 4, and 7 hit points meet a minimum
    // and maximum of 7. The two cell checks differ in ownership: {6, 6} holds an enemy, which
    // fails unitAtPosition but satisfies targetExists.
    const std::vector<Case> cases{
        {"nothing set", {}, true},
        {"the phase by name", {.requiredPhase = "battlePhase"}, true},
        {"another phase", {.requiredPhase = "mainPhase"}, false},
        {"enough Flow", {.minFlow = 4}, true},
        {"too little Flow", {.minFlow = 5}, false},
        {"an own unit on the cell", {.unitAtPosition = Position{5, 5}}, true},
        {"an enemy on the cell is not the side's", {.unitAtPosition = Position{6, 6}}, false},
        {"hit points within bounds", {.unitAtPosition = Position{5, 5}, .minHp = 7, .maxHp = 7}, true},
        {"hit points below the bound", {.unitAtPosition = Position{5, 5}, .minHp = 8}, false},
        {"hit points above the bound", {.unitAtPosition = Position{5, 5}, .maxHp = 6}, false},
        {"any unit on the target cell", {.targetExists = Position{6, 6}}, true},
        {"an empty target cell", {.targetExists = Position{0, 0}}, false},
    };
    ScriptBoard board({{"mine", Player::player2, {5, 5}, 7}, {"theirs", Player::player1, {6, 6}}});
    // Flow is read from the script's own side, player 2, so it is set there. The cases with 4 and
    // 5 lie on either side of this limit.
    board.state().player2.currentFlow = 4;
    auto script = board.script({}, false);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(script->conditionHolds(test.condition), test.holds);
    }
}

// Checks where the pointer rests, whether the script counts as finished and which delays were
// taken, for each way the walk through the entries can end.
TEST(ScenarioAIControllerTest, MainPhaseWalksThePointerToItsStop) {
    const auto waitOf = [](int64_t ms) { return entry(ScenarioActionType::wait, [ms](auto& a) { a.waitMs = ms; }); };
    // Its own wait of 20 must not appear in the recorded waits. If it did, the entry would have
    // run in spite of its failed condition.
    const auto failingWait = [&] {
        return entry(ScenarioActionType::wait, [&](ScenarioAction& action) {
            action.waitMs = 20;
            // More Flow than the side has on this board, so the fallback is taken.
            action.condition = ScenarioCondition{.minFlow = 99};
            action.fallbackAction = std::make_shared<const ScenarioAction>(waitOf(1000));
        });
    };
    const ScenarioAction move = named(ScenarioActionType::move, "x", {5, 6});
    const ScenarioAction attack = named(ScenarioActionType::attack, "x", {5, 7});
    const ScenarioAction pass = ScenarioAction::pass("Wait");
    struct Case {
        std::string name;
        std::vector<ScenarioAction> script;
        bool loop;
        int64_t index;
        // Set when a script that does not loop runs out of entries. Stopping at endPhase with
        // entries left, or having an empty script, does not set it.
        bool finished;
        std::vector<int64_t> waits;
    };
    // Entries passed over cost no delay: move, attack and pass together record one 300, for the
    // pass. The failed condition gives 300 before the entry, 1000 from the fallback and 300 before
    // the pass. The looping script without a stop records 300, 50 and 300, then returns to index 0
    // and ends there; without the limit of one walk it would go round forever.
    const std::vector<Case> cases{
        {"endPhase first ends at once", {entry(ScenarioActionType::endPhase), pass}, false, 1, false, {}},
        {"a lone standing attack is passed over and finishes",
         {ScenarioAction::attackDynamic("Hit", ScenarioTargetType::closestEnemy)},
         false,
         1,
         true,
         {}},
        {"unit entries are passed over up to the pass", {move, attack, pass}, false, 3, true, {300}},
        {"a looping script is back at its start after the pass", {move, attack, pass}, true, 0, false, {300}},
        {"a failed condition runs the fallback after one delay",
         {failingWait(), pass},
         false,
         2,
         true,
         {300, 1000, 300}},
        {"a looping script without a stop ends after one walk",
         {waitOf(50), entry(ScenarioActionType::castCard)},
         true,
         0,
         false,
         {300, 50, 300}},
        {"an empty script does nothing", {}, false, 0, false, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The unit named in the move really exists and could reach {5, 6}, so its staying at {5,
        // 5} shows that the main phase left the order alone.
        ScriptBoard board({{"x", Player::player2, {5, 5}, 10, fighter}});
        auto script = board.script(test.script, test.loop);
        test::runTask(script->processMainPhase());
        EXPECT_EQ(script->currentActionIndex, test.index);
        EXPECT_EQ(script->finished, test.finished);
        EXPECT_EQ(script->waits, test.waits);
        EXPECT_EQ(board.unit("x")->position, (Position{5, 5})) << "the main phase moves no unit";
    }
}

// The match closes while the script waits out its action delay: the step it was about to take
// is not taken, and a stopped script takes none afterwards in either phase.
class ClosedWhileWaitingScript : public RecordingScript {
public:
    using RecordingScript::RecordingScript;

protected:
    QCoro::Task<void> waitFor(int64_t ms) override {
        waits.push_back(ms);
        // Stops after recording, so the wait itself is counted and the stop falls exactly between
        // the delay and the action it was holding back.
        stop();
        co_return;
    }
};

// Covers both moments of stopping: during a delay, and before the script has been run at all.
TEST(ScenarioAIControllerTest, AStoppedScriptTakesNoFurtherStep) {
    // The two units stand side by side, so the attack would hit if it were made; unchanged hit
    // points then mean it was not tried.
    ScriptBoard board({{"x", Player::player2, {5, 5}, 10, fighter}, {"y", Player::player1, {5, 6}, 10}});
    // Built by hand because ScriptBoard::script returns a RecordingScript, and the first half
    // needs the class that stops itself.
    ScenarioAISettings settings;
    settings.useScriptedAI = true;
    settings.player2Actions = {named(ScenarioActionType::attack, "x", {5, 6}), ScenarioAction::pass("Wait")};
    settings.loopActions = true;
    settings.actionDelayMs = 300;
    settings.verboseLogging = true;

    // Opened before either script runs, so the later checks cover the log of both.
    LogCapture log;
    ClosedWhileWaitingScript closing(board.manager, settings, Player::player2);
    test::runTask(closing.processBattleUnit(board.turnOf("x")));
    // One wait and no more: after the stop the script does not go on to the next entry, even
    // though it loops.
    EXPECT_EQ(closing.waits, (std::vector<int64_t>{300}));
    EXPECT_EQ(board.unit("y")->currentHp, 10) << "the attack waited for was not made";
    EXPECT_FALSE(log.contains("ran ")) << "nothing was run";

    RecordingScript stopped(board.manager, settings, Player::player2);
    stopped.stop();
    test::runTask(stopped.processMainPhase());
    // The result is still true for a stopped script, the same as for a turn in which the unit
    // acted. Callers cannot tell from it whether anything happened.
    EXPECT_TRUE(test::runTask(stopped.processBattleUnit(board.turnOf("x"))));
    EXPECT_EQ(stopped.currentActionIndex, 0);
    EXPECT_TRUE(stopped.waits.empty());
    EXPECT_EQ(board.unit("y")->currentHp, 10);
    EXPECT_FALSE(log.contains("ran "));
}

// Sets the pointer by hand to 2, one past the last of two entries. A looping script goes back to
// "a"; the other returns null and marks itself finished.
TEST(ScenarioAIControllerTest, CurrentActionWrapsOrFinishesAtTheEnd) {
    ScriptBoard board({});
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        auto script = board.script({ScenarioAction::pass("a"), ScenarioAction::pass("b")}, loop);
        script->currentActionIndex = 2;
        const ScenarioAction* current = script->currentAction();
        EXPECT_EQ(current != nullptr, loop);
        EXPECT_EQ(script->finished, !loop);
        if (current) {
            EXPECT_EQ(current->label, "a");
        }
    }
}

// A standing order is an attack that names no unit, so it applies to whichever unit of the side is
// acting. It does not depend on the pointer, which is already past the end here.
TEST(ScenarioAIControllerTest, StandingOrdersActInEveryBattleTurnOfAFinishedScript) {
    // "far" is placed before "near", so the hit on "near" comes from distance and not from placing
    // order.
    ScriptBoard board({{"raider", Player::player2, {5, 5}, 10, fighter},
                       {"far", Player::player1, {5, 9}},
                       {"near", Player::player1, {5, 6}}});
    auto script = board.script({ScenarioAction::attackDynamic("Hit", ScenarioTargetType::closestEnemy)}, false);
    // Runs first to use up the script. The order is passed over without being carried out, which
    // leaves it for the battle turn.
    test::runTask(script->processMainPhase());
    ASSERT_TRUE(script->finished);
    auto raider = board.turnOf("raider");
    EXPECT_TRUE(test::runTask(script->processBattleUnit(raider)));
    EXPECT_TRUE(raider->hasAttacked);
    // Compared with "less than", so the test does not depend on how the engine works out the
    // damage.
    EXPECT_LT(board.unit("near")->currentHp, 10);
    EXPECT_EQ(board.unit("far")->currentHp, 10);
    EXPECT_TRUE(script->waits.empty()) << "standing orders take no delay";
}

// The target is 4 cells away, and a standing attack does not walk the unit closer. The turn still
// reports true with the attack unused.
TEST(ScenarioAIControllerTest, StandingOrderOutOfRangeLeavesTheTurnAlone) {
    ScriptBoard board({{"raider", Player::player2, {5, 5}, 10, fighter}, {"far", Player::player1, {5, 9}}});
    auto script = board.script({ScenarioAction::attackDynamic("Hit", ScenarioTargetType::closestEnemy)}, true);
    auto raider = board.turnOf("raider");
    EXPECT_TRUE(test::runTask(script->processBattleUnit(raider)));
    EXPECT_FALSE(raider->hasAttacked);
    EXPECT_EQ(board.unit("far")->currentHp, 10);
}

// The main phase passes over both orders and runs the pass. If the script loops, the pointer is
// back at 0 and the battle turn finds the move and the attack; if not, it stays at 3 and nothing
// is left for the unit.
TEST(ScenarioAIControllerTest, NamedMoveAndAttackRunOnTheUnitsTurnOnlyWhenTheScriptLoops) {
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        // The foe is 3 cells away, so the attack can succeed only after the move to {5, 7}. That
        // makes the order of the entries matter.
        ScriptBoard board({{"x", Player::player2, {5, 5}, 10, fighter}, {"foe", Player::player1, {5, 8}}});
        auto script = board.script({named(ScenarioActionType::move, "x", {5, 7}),
                                    named(ScenarioActionType::attack, "x", {5, 8}), ScenarioAction::pass("Wait")},
                                   loop);
        test::runTask(script->processMainPhase());
        auto x = board.turnOf("x");
        EXPECT_TRUE(test::runTask(script->processBattleUnit(x)));
        EXPECT_EQ(x->position, (loop ? Position{5, 7} : Position{5, 5}));
        EXPECT_EQ(x->hasAttacked, loop);
        EXPECT_EQ(board.unit("foe")->currentHp < 10, loop);
        // The pass ran with its delay in the main phase; the two unit entries with theirs.
        EXPECT_EQ(script->waits, (loop ? std::vector<int64_t>{300, 300, 300} : std::vector<int64_t>{300}));
        // In the looping script the battle turn stops at the pass, index 2, without running it.
        EXPECT_EQ(script->currentActionIndex, loop ? 2 : 3);
    }
}

// An order that cannot be carried out is still used up. Otherwise a looping script would offer the
// same impossible entry in every turn and never get to the ones behind it.
TEST(ScenarioAIControllerTest, NamedOrdersThatFailStillMoveThePointer) {
    struct Case {
        std::string name;
        std::vector<Piece> pieces;
        ScenarioAction order;
        Position expectedAt;
        int64_t expectedIndex;
    };
    // A move with a kind of target in place of a fixed cell: the unit goes to a free cell in reach
    // that is closer to that target.
    const auto dynamicMove = entry(ScenarioActionType::move, [](ScenarioAction& action) {
        action.unitId = "x_card";
        action.targetType = ScenarioTargetType::closestEnemy;
    });
    // In the second case x is already next to the foe, and the foe's other three straight
    // neighbours are taken by friends, so x stays. In the third it uses its three cells from {5,
    // 5} to {5, 8}, cutting the distance from 5 to 2.
    const std::vector<Case> cases{
        {"an attack on a fixed cell out of range",
         {{"x", Player::player2, {5, 5}, 10, fighter}, {"foe", Player::player1, {5, 9}}},
         named(ScenarioActionType::attack, "x", {5, 9}),
         {5, 5},
         1},
        {"a move toward a target that no free cell in reach is closer to",
         {{"x", Player::player2, {5, 5}, 10, fighter},
          {"foe", Player::player1, {5, 6}},
          {"w1", Player::player2, {4, 6}},
          {"w2", Player::player2, {6, 6}},
          {"w3", Player::player2, {5, 7}}},
         dynamicMove,
         {5, 5},
         1},
        {"a move toward the nearest enemy stops beside it",
         {{"x", Player::player2, {5, 5}, 10, fighter}, {"foe", Player::player1, {5, 10}}},
         dynamicMove,
         {5, 8},
         1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptBoard board(test.pieces);
        // The pass behind the order marks where the turn should halt: index 1 means the order was
        // consumed and the pass was not.
        auto script = board.script({test.order, ScenarioAction::pass("Wait")}, true);
        auto x = board.turnOf("x");
        EXPECT_TRUE(test::runTask(script->processBattleUnit(x)));
        EXPECT_EQ(x->position, test.expectedAt);
        EXPECT_FALSE(x->hasAttacked);
        EXPECT_EQ(script->currentActionIndex, test.expectedIndex);
    }
}

// Having attacked blocks the standing attack but does not end the unit's turn, so its named entry
// is still reached.
TEST(ScenarioAIControllerTest, AUnitThatAttackedIgnoresStandingOrdersButStillRunsItsMove) {
    ScriptBoard board({{"x", Player::player2, {5, 5}, 10, fighter}, {"foe", Player::player1, {5, 6}}});
    auto script = board.script({ScenarioAction::attackDynamic("Hit", ScenarioTargetType::adjacentEnemy),
                                named(ScenarioActionType::move, "x", {3, 5})},
                               true);
    auto x = board.turnOf("x");
    // Set by hand in place of a real attack, which leaves the foe at 10 hit points; a standing
    // order carried out by mistake would then show.
    x->hasAttacked = true;
    EXPECT_TRUE(test::runTask(script->processBattleUnit(x)));
    EXPECT_EQ(board.unit("foe")->currentHp, 10);
    // The move was tried; the engine decides (a unit that attacked may still walk here).
    EXPECT_EQ(script->waits, std::vector<int64_t>{300});
    // The standing attack is stepped over and the move is used, which brings the pointer to the
    // end at 2 and, as the script loops, back to 0.
    EXPECT_EQ(script->currentActionIndex, 0);
}

// The fallback does not inherit the unit named by the entry it replaces. "idle" is placed first
// but stands at {1, 1}, out of reach of the foe, so the attack falls to x.
TEST(ScenarioAIControllerTest, AFallbackAttackNamingNoUnitIsMadeByAnyUnitOfTheSideInReach) {
    ScriptBoard board({{"idle", Player::player2, {1, 1}, 10, fighter},
                       {"x", Player::player2, {5, 5}, 10, fighter},
                       {"foe", Player::player1, {5, 6}}});
    ScenarioAction order = named(ScenarioActionType::move, "x", {3, 5});
    order.condition = ScenarioCondition{.minFlow = 99};
    order.fallbackAction =
        std::make_shared<const ScenarioAction>(ScenarioAction::attackDynamic("Hit", ScenarioTargetType::closestEnemy));
    // The failing move is the single entry, so whatever happens in this turn comes from its
    // fallback.
    auto script = board.script({order}, true);
    auto x = board.turnOf("x");
    EXPECT_TRUE(test::runTask(script->processBattleUnit(x)));
    EXPECT_EQ(x->position, (Position{5, 5})) << "the move's condition failed";
    EXPECT_TRUE(x->hasAttacked);
    EXPECT_LT(board.unit("foe")->currentHp, 10);
    EXPECT_FALSE(board.unit("idle")->hasAttacked);
    EXPECT_EQ(script->waits, std::vector<int64_t>{300}) << "only the fallback's own delay";
}

// Parts that are not set are left out and the rest appear in a fixed order, whatever order they
// were assigned in: the card is set first below, yet unitAt is printed before it.
TEST(ScenarioAIControllerTest, TextFormOfEntries) {
    const auto cell = Position{3, 4};
    struct Case {
        ScenarioAction action;
        std::string text;
    };
    const std::vector<Case> cases{
        {ScenarioAction::pass("Wait"), "ScenarioAction(pass \"Wait\")"},
        {ScenarioAction::attack(cell), "ScenarioAction(attack \"Attack with crush\", unit: hero_king_clubs, target: "
                                       "Position(3, 4), manifest: crush)"},
        {ScenarioAction::move(cell),
         "ScenarioAction(move \"Move to attack range\", unit: hero_king_clubs, target: Position(3, 4))"},
        {ScenarioAction::attackDynamic("Hit", ScenarioTargetType::lowestHpEnemy, std::string("fire")),
         "ScenarioAction(attack \"Hit\", targetType: lowestHpEnemy, manifest: fire)"},
        {entry(ScenarioActionType::castCard,
               [&](ScenarioAction& a) {
                   a.cardId = "spell";
                   a.unitAtPosition = cell;
                   a.targetPosition = cell;
                   // Fixed is the one target type that leaves no trace in the text; the other
                   // types are printed as targetType.
                   a.targetType = ScenarioTargetType::fixed;
               }),
         "ScenarioAction(castCard, unitAt: Position(3, 4), card: spell, target: Position(3, 4))"},
        {entry(ScenarioActionType::wait, [](ScenarioAction& a) { a.waitMs = 250; }),
         "ScenarioAction(wait, wait: 250ms)"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.action.toString(), test.text);
    }
}

// The scripted presets share one shape: entries for player 2 alone, looping, with a delay of 500.
// Their entries are compared through toString, so a changed label or target type shows up as a
// readable difference.
TEST(ScenarioAIControllerTest, PresetSettings) {
    struct Case {
        std::string name;
        ScenarioAISettings settings;
        std::vector<std::string> script;
    };
    const std::vector<Case> cases{
        {"adjacent",
         ScenarioAISettings::attackAdjacent(),
         {"ScenarioAction(attack \"Attack adjacent enemy\", targetType: adjacentEnemy)",
          "ScenarioAction(pass \"Wait\")"}},
        {"low hit points",
         ScenarioAISettings::focusLowHp(),
         {"ScenarioAction(attack \"Attack lowest HP enemy\", targetType: lowestHpEnemy)",
          "ScenarioAction(pass \"Wait\")"}},
        {"champion",
         ScenarioAISettings::attackPlayerChampion(),
         {"ScenarioAction(attack \"Attack enemy champion\", targetType: enemyChampion)",
          "ScenarioAction(pass \"Wait\")"}},
        {"given", ScenarioAISettings::scriptedP2({ScenarioAction::pass("p")}, true), {"ScenarioAction(pass \"p\")"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_TRUE(test.settings.useScriptedAI);
        EXPECT_TRUE(test.settings.loopActions);
        EXPECT_EQ(test.settings.actionDelayMs, 500);
        EXPECT_TRUE(test.settings.player1Actions.empty());
        std::vector<std::string> texts;
        for (const auto& action : test.settings.player2Actions) {
            texts.push_back(action.toString());
        }
        EXPECT_EQ(texts, test.script);
    }
    // The personality preset goes the other way: no script and no entries, just an id for player 2
    // and a shorter delay of 300.
    const ScenarioAISettings chariot = ScenarioAISettings::withPersonality();
    EXPECT_FALSE(chariot.useScriptedAI);
    EXPECT_EQ(chariot.player2PersonalityId, "arcana_07_the_chariot");
    EXPECT_EQ(chariot.actionDelayMs, 300);
    EXPECT_FALSE(chariot.loopActions);
    EXPECT_TRUE(chariot.player2Actions.empty());
    // The loop flag is taken from the argument; the "given" case above covers true, this one
    // false.
    EXPECT_FALSE(ScenarioAISettings::scriptedP2({}, false).loopActions);
}

} // namespace
} // namespace zd
