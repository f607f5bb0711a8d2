/*
 * Drives a match engine through moves, attacks on tile upgrades, activated abilities and wall
 * demolition, and checks both the resulting board and what the players are told about it. The
 * fixture builds a started match, jumps straight to the battle phase and records played effects,
 * raised numbers and log entries. Tests then place units, name the acting one and call the engine,
 * where an empty result means success and a string is the refusal shown to the player. Naming the
 * acting unit has to come before a battle action, because the engine turns away units whose turn
 * it is not. The refusal tables start from a situation that would succeed, change it through a
 * setup step and check that nothing was altered.
 */
#include "../core/systems/rule_test_units.h"
#include "../test_board.h"
#include "engine_test_support.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/log/game_action_log.h"
#include "support/hitsplat_recorder.h"
#include "support/settle_loop.h"
#include "support/test_support.h"
#include "vfx/vfx_controller.h"
#include "vfx/vfx_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace zd::test {
namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

// A match engine on a drawn board in its battle phase, player1 to act, with the effects it
// plays and the action log it writes recorded.
struct ActionMatch {
    GameManager manager;
    // Has to be declared after manager, because its initializer dereferences the manager's
    // hitsplat controller. The same order destroys the recorder before the controller it listens
    // to.
    HitsplatRecorder shown{*manager.hitsplatController()};
    // Borrowed from manager.gameState, so it is usable only while the manager keeps that state.
    // The constructor fills it in after the game is initialized.
    GameState* state = nullptr;
    // Destroyed before manager, since members go in reverse order of declaration. The destructor
    // therefore has to unhook it from the state first.
    GameActionLog log;
    // "effect@Position(r, c)", in the order played.
    std::vector<std::string> effects;

    // Each string is a board row and each character a cell, and the default is an open 9 x 9
    // board. The width comes from the first row alone, so rows must not be empty and should have
    // equal lengths.
    explicit ActionMatch(const std::vector<std::string>& rows = std::vector<std::string>(9, std::string(9, '.'))) {
        InitializeGameOptions options;
        options.mapJson = boardMap(rows);
        options.boardHeight = static_cast<int>(rows.size());
        options.boardWidth = static_cast<int>(rows.front().size());
        initializeEngine(manager, options);
        state = manager.gameState.get();
        // Initialization leaves the match in the mulligan phase. Setting phase and player directly
        // skips the turn flow, so no unit is acting until a test calls acting().
        state->phase = GamePhase::battlePhase;
        state->currentPlayer = Player::player1;
        // Messages written during initialization are dropped, which lets tests compare the whole
        // message list with exactly what one action wrote.
        state->messages.clear();
        // Attached last, so entries from building the match do not reach the log and tests can
        // count from zero.
        state->structuredLog = &log;
        // The effects the tests name are in the catalogue; any other shows as "id@?".
        std::vector<VfxDefinition> known;
        for (const char* id : {"unit_death", "card_draw_gold", "blood_sacrifice", "holy_light", "heal_burst",
                               "mend_cast", "mend_glow"}) {
            VfxDefinition definition;
            definition.id = id;
            known.push_back(definition);
        }
        // The catalogue is reached through static functions, so it is shared by the matches alive
        // at the same time and outlives any one of them unless the destructor resets it.
        VfxDatabase::fillForTesting(std::move(known));
        VfxController& vfx = *manager.vfxController();
        // Effects are recovered from the controller's log lines, so the recording depends on the
        // exact wording of the two prefixes above. Lines that begin with neither are ignored.
        vfx.onLog = [this, &vfx](const std::string& line) {
            const std::string playing = "[VfxController] Playing VFX: ";
            const std::string missing = "[VfxController] VFX not found: ";
            if (line.rfind(playing, 0) == 0) {
                // Takes the text between the last opening parenthesis and the final character. For
                // "heal (v7)" the parenthesis is at 5 and the size is 9, so two characters from
                // index 6 give "v7".
                const std::string instanceId = line.substr(line.rfind('(') + 1, line.size() - line.rfind('(') - 2);
                // The instance is looked up while its line is being logged, which relies on the
                // effect already being among the running ones at that moment.
                const VfxInstance* instance = vfx.runningEffect(instanceId);
                effects.push_back(instance->definition->id + "@" + instance->target.toString());
            } else if (line.rfind(missing, 0) == 0) {
                // An effect missing from the catalogue has no instance and thus no target to
                // print, so a question mark stands where the position would be.
                effects.push_back(line.substr(missing.size()) + "@?");
            }
        };
    }
    // The log member dies before the manager that owns the state, so the state must let go of its
    // pointer here or it would be left pointing at a destroyed log.
    ~ActionMatch() {
        state->structuredLog = nullptr;
        VfxDatabase::resetForTesting();
    }

    UnitPtr unit(const std::string& id, std::optional<Player> owner, Position cell,
                 const std::function<void(CardModel&)>& change = nullptr) {
        // The id also becomes the unit's instance id, which later checks use, for example "cutter"
        // as the source of a damage number. The returned pointer is the very object the board
        // holds.
        auto placed = place(*state, UnitSetup{id, owner, cell, change});
        // Sight is recomputed after each placement, because both the newcomer's view and the cells
        // it now occupies matter to target and visibility checks.
        refreshVision();
        return placed;
    }
    // Covers the two sides only. Ownerless units have their own sight record, which a test
    // refreshes separately with calculateNeutralVision.
    void refreshVision() {
        state->calculateVision(Player::player1);
        state->calculateVision(Player::player2);
    }
    // Passing nullptr means no unit has the turn, which closes battle actions for all of them. The
    // pointer is set directly, so a test can switch between units without ending a turn.
    void acting(const UnitPtr& unit) { manager.turnManager->currentBattleUnit = unit; }
    std::vector<GameAction> entries() const { return log.actions(); }
    std::vector<HitsplatEvent> hitsplats(HitsplatType type) const {
        std::vector<HitsplatEvent> found;
        for (const auto& event : shown.events()) {
            if (event.type == type) {
                found.push_back(event);
            }
        }
        return found;
    }
    // The numbers of a type showing right now: unlike the stream, which delivers on later steps
    // (and so lets the delayed displays run first), this tells what was raised so far.
    std::vector<HitsplatEvent> showingNow(HitsplatType type) const {
        // Reads the controller's current numbers directly and leaves the recorder alone, so a test
        // can assert that a delayed number has not been raised yet.
        std::vector<HitsplatEvent> found;
        for (const auto& [id, event] : manager.hitsplatController()->showing()) {
            if (event.type == type) {
                found.push_back(event);
            }
        }
        return found;
    }
    // Lets the delayed displays (time scale 0: a step each) run, by loop passes rather than by the clock alone.
    static void settle() { settleLoop(200, std::chrono::milliseconds(40)); }
};

// A slash fighter: ATK 4, reach 1 unless widened.
void fighter(CardModel& card, int64_t slash = 4) {
    // Both lines are needed for a working attacker. The manifest names the kind of attack and
    // slashAtk gives it power; a slash manifest with no slash attack is refused as having no
    // attack power.
    card.stats->basicAttackManifests = {"slash"};
    card.stats->slashAtk = slash;
}

// --- moveUnit ---

TEST(GameManagerMoveUnit, MovesTheActingUnitAndReportsIt) {
    ActionMatch match;
    match.log.setViewingPlayer(Player::player1);
    // With a vision range of 1 the cell (4, 7) is three steps away before the move and one step
    // away after it, so seeing it proves that sight was recomputed from (4, 6).
    auto knight = match.unit("knight", Player::player1, {4, 4}, [](CardModel& c) { c.stats->visionRange = 1; });
    match.acting(knight);
    EXPECT_FALSE(match.state->isVisibleTo({4, 7}, Player::player1));

    EXPECT_EQ(match.manager.moveUnit(knight, {4, 6}), std::nullopt);

    EXPECT_EQ(knight->position, Position(4, 6));
    EXPECT_TRUE(knight->hasMoved);
    // The cell index has to follow the unit: the new cell holds the same object and the old one
    // has no entry at all.
    EXPECT_EQ(*match.state->unitsByCell.get({4, 6}), knight);
    EXPECT_FALSE(match.state->unitsByCell.contains({4, 4}));
    EXPECT_TRUE(match.state->isVisibleTo({4, 7}, Player::player1)) << "vision follows the unit";
    EXPECT_EQ(match.state->messages, std::vector<std::string>{"knight_card moved to Position(4, 6)"});
    ASSERT_EQ(match.entries().size(), 1u);
    EXPECT_EQ(match.entries()[0].message, "knight_card moved");
    // The structured entry keeps the route in its details, apart from the sentence, while the
    // plain message above names only the destination.
    EXPECT_EQ(match.entries()[0].details, "(4, 4) → (4, 6)");
    EXPECT_EQ(match.entries()[0].category, ActionCategory::movement);

    // One move a battle turn.
    EXPECT_EQ(match.manager.moveUnit(knight, {4, 7}), "Unit has already moved this turn");
    // The second move is refused although (4, 7) is a free neighbour, so hasMoved alone blocks it,
    // and the unit stays where the first move left it.
    EXPECT_EQ(knight->position, Position(4, 6));
}

// Starts each case from a legal one-step move, (4, 4) to (4, 5), and disturbs it. The refusal text
// then shows which rule stopped the move, and the checks after it show that no state was touched
// on the way.
TEST(GameManagerMoveUnit, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        // Mover and target come by reference, so a case can swap in another unit, clear the
        // pointer or redirect the move as well as change the match.
        std::function<void(ActionMatch&, UnitPtr&, Position&)> setUp;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"the other side's unit", [](ActionMatch& m, UnitPtr&, Position&) { m.state->currentPlayer = Player::player2; },
         "Not your unit"},
        {"main phase", [](ActionMatch& m, UnitPtr&, Position&) { m.state->phase = GamePhase::mainPhase; },
         "Can only move units during Battle Phase"},
        {"another unit's turn", [](ActionMatch& m, UnitPtr&, Position&) { m.acting(nullptr); },
         "Not this unit's turn in battle phase"},
        {"tapped", [](ActionMatch&, UnitPtr& u, Position&) { u->isTapped = true; }, "Unit has already moved this turn"},
        {"immobilized", [](ActionMatch&, UnitPtr& u, Position&) { u->addStatusEffect("immobilized"); },
         "Unit is immobilized"},
        {"beyond its reach",
         [](ActionMatch&, UnitPtr&, Position& to) {
             // Four columns from the start, which is further than this knight's move carries it.
             to = {4, 8};
         },
         "Cannot move unit there"},
        {"off the board",
         [](ActionMatch&, UnitPtr&, Position& to) {
             // A negative column must end in an ordinary refusal and not in a lookup outside the
             // board.
             to = {4, -1};
         },
         "Cannot move unit there"},
        {"onto a unit",
         [](ActionMatch& m, UnitPtr&, Position&) {
             m.unit("rock", Player::player2, {4, 5});
         },
         "Cannot move unit there"},
        {"taken off the board",
         [](ActionMatch& m, UnitPtr& u, Position&) {
             m.state->removeUnit(u);
             // The removed unit is made the acting one again, so the turn check passes and the
             // refusal can only come from its absence on the board.
             m.acting(u);
         },
         "Unit is not on the board"},
        {"a copy the board does not hold",
         [](ActionMatch& m, UnitPtr& u, Position&) {
             // The copy has the same instance id and position but is a different object. Its
             // refusal shows that board membership goes by identity, so acting on a stale copy
             // cannot move the real unit.
             u = std::make_shared<UnitOnBoard>(*u);
             m.acting(u);
         },
         "Unit is not on the board"},
        {"no unit", [](ActionMatch&, UnitPtr& u, Position&) { u = nullptr; }, "Unit is not on the board"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionMatch match;
        auto knight = match.unit("knight", Player::player1, {4, 4});
        match.acting(knight);
        // Kept apart from knight so that the checks below still look at the original unit when a
        // case replaces the mover or sets it to null.
        UnitPtr mover = knight;
        Position target{4, 5};
        c.setUp(match, mover, target);
        // The setup step may itself write messages, for instance when it removes a unit, and those
        // must not count against the refused move.
        match.state->messages.clear();
        EXPECT_EQ(match.manager.moveUnit(mover, target), c.refusal);
        EXPECT_EQ(knight->position, Position(4, 4));
        EXPECT_FALSE(knight->hasMoved);
        EXPECT_TRUE(match.state->messages.empty());
        EXPECT_TRUE(match.entries().empty());
    }
}

// Ownership is waived for these units. The beast belongs to nobody or to player1 while player2 is
// the current player, and being the acting unit is enough to let it move.
TEST(GameManagerMoveUnit, NeutralAndFeralActingUnitsMoveForWhoeverActs) {
    for (const bool feral : {false, true}) {
        SCOPED_TRACE(feral ? "feral" : "neutral");
        ActionMatch match;
        auto beast = match.unit("beast", feral ? std::optional<Player>(Player::player1) : std::nullopt, {4, 4});
        if (feral) {
            beast->feralBehavior = FeralBehavior::hostile;
        }
        match.state->currentPlayer = Player::player2;
        match.acting(beast);
        EXPECT_EQ(match.manager.moveUnit(beast, {5, 4}), std::nullopt);
        EXPECT_EQ(beast->position, Position(5, 4));
    }
}

// The log's viewing player decides what is reported. Player2 makes both moves while player1
// watches, so the one that stays unseen must succeed silently and leave no trace in the messages
// or the log.
TEST(GameManagerMoveUnit, AMoveTheViewerCannotSeeIsNotReported) {
    ActionMatch match(std::vector<std::string>(15, std::string(15, '.')));
    match.log.setViewingPlayer(Player::player1);
    // Sees two steps from the corner. The raider moves from (12, 12) to (12, 10), far outside
    // that, while the lurker goes from (4, 0), four steps away, to (2, 0), exactly two away.
    match.unit("scout", Player::player1, {0, 0}, [](CardModel& c) { c.stats->visionRange = 2; });
    auto raider = match.unit("raider", Player::player2, {12, 12});
    auto lurker = match.unit("lurker", Player::player2, {4, 0});
    match.state->currentPlayer = Player::player2;

    match.acting(raider);
    EXPECT_EQ(match.manager.moveUnit(raider, {12, 10}), std::nullopt);
    EXPECT_EQ(raider->position, Position(12, 10));
    EXPECT_TRUE(match.state->messages.empty());
    EXPECT_TRUE(match.entries().empty());

    // Into sight: reported.
    match.acting(lurker);
    EXPECT_EQ(match.manager.moveUnit(lurker, {2, 0}), std::nullopt);
    // The starting cell was out of sight and the end cell is in sight, so seeing the arrival is
    // enough for a report.
    EXPECT_EQ(match.state->messages, std::vector<std::string>{"lurker_card moved to Position(2, 0)"});
    EXPECT_EQ(match.entries().size(), 1u);
}

TEST(GameManagerMoveUnit, ALargeUnitTakesEveryCellAlong) {
    ActionMatch match;
    auto giant = match.unit("giant", Player::player1, {2, 2}, [](CardModel& c) {
        c.stats->width = 2;
        c.stats->height = 2;
    });
    match.acting(giant);
    // A 2 x 2 unit is anchored at its top left cell. One step right, the new footprint overlaps
    // the old one in (2, 3) and (3, 3), so its own cells must not count as obstacles.
    EXPECT_EQ(match.manager.moveUnit(giant, {2, 3}), std::nullopt);
    for (const Position cell : {Position(2, 3), Position(2, 4), Position(3, 3), Position(3, 4)}) {
        EXPECT_EQ(*match.state->unitsByCell.get(cell), giant) << cell.toString();
    }
    // The column it left must be cleared from the cell index, or later moves would find the empty
    // cells blocked.
    EXPECT_FALSE(match.state->unitsByCell.contains({2, 2}));
    EXPECT_FALSE(match.state->unitsByCell.contains({3, 2}));
}

// --- Paths and reachable cells ---

TEST(GameManagerMoveQueries, PathsAndReachableCells) {
    // The walker at (1, 1) is walled in on the left; its move is 1.
    ActionMatch match({
        "#####",
        "#...#",
        "#####",
        ".....",
        ".....",
    });
    auto walker = match.unit("walker", Player::player1, {1, 1}, [](CardModel& c) { c.stats->move = 1; });
    match.acting(walker);

    // With a move of 1 the only open neighbour is (1, 2); (1, 3) would cost 2. The walker's own
    // cell is not offered as a destination.
    EXPECT_EQ(match.manager.getValidMovePositions(walker), std::vector<Position>{Position(1, 2)});

    // Paths ignore the phase and the acting unit, and the unit's move.
    match.state->phase = GamePhase::mainPhase;
    match.acting(nullptr);
    const auto path = match.manager.getPathTo(walker, {1, 3});
    ASSERT_TRUE(path.has_value());
    // The path includes the starting cell, so it has one entry more than the steps it costs: three
    // cells for a cost of 2.
    EXPECT_EQ(path->path, (std::vector<Position>{{1, 1}, {1, 2}, {1, 3}}));
    EXPECT_EQ(path->cost, 2);
    const auto here = match.manager.getPathTo(walker, {1, 1});
    // Asking for the cell the unit stands on gives a result with an empty path, which callers must
    // tell apart from the missing result for an unreachable cell.
    ASSERT_TRUE(here.has_value());
    EXPECT_TRUE(here->path.empty());
    EXPECT_EQ(match.manager.getPathTo(walker, {4, 1}), std::nullopt) << "walled in";
    EXPECT_TRUE(match.manager.getValidMovePositions(walker).empty()) << "not its turn";

    match.state->phase = GamePhase::battlePhase;
    match.acting(walker);
    // Unlike the phase and the acting unit, a spent move does close the path query, even for a
    // neighbour the walker could otherwise enter.
    walker->hasMoved = true;
    EXPECT_EQ(match.manager.getPathTo(walker, {1, 2}), std::nullopt);
    EXPECT_TRUE(match.manager.getValidMovePositions(walker).empty());
}

// Counts searches to prove that queries and moves share one cached result. Repeating the query
// leaves the count at 1, and only a changed board brings it to 2.
TEST(GameManagerMoveQueries, TheMoveAfterAQueryUsesTheQuerysSearch) {
    ActionMatch match;
    auto knight = match.unit("knight", Player::player1, {4, 4});
    match.acting(knight);
    const auto cells = match.manager.getValidMovePositions(knight);
    ASSERT_FALSE(cells.empty());
    // The cache is expected to exist once the first query has run, and the counts below are read
    // through it.
    ASSERT_NE(match.state->reachabilityCache, nullptr);
    EXPECT_EQ(match.state->reachabilityCache->searchCount(), 1u);
    EXPECT_EQ(match.manager.getValidMovePositions(knight), cells);
    EXPECT_EQ(match.manager.moveUnit(knight, cells.back()), std::nullopt);
    EXPECT_EQ(match.state->reachabilityCache->searchCount(), 1u) << "the move was checked against the same search";

    // The move changed the board: the next query searches again.
    knight->hasMoved = false;
    // The spent move is cleared first, since otherwise the answer would be empty without a search.
    // The cells differ because the knight now starts from another place.
    EXPECT_NE(match.manager.getValidMovePositions(knight), cells);
    EXPECT_EQ(match.state->reachabilityCache->searchCount(), 2u);
}

// Checks that destroying a tile upgrade invalidates the movement already worked out, not just
// moving a unit. The bridge in the middle of row 2 is the sole way across the river.
TEST(GameManagerMoveQueries, ABridgeDestroyedUnderAWalkerStopsItsCrossing) {
    ActionMatch match({
        ".....",
        ".....",
        "~~=~~",
        ".....",
        ".....",
    });
    // A move of 3 is exactly enough to go from (1, 2) over the bridge at (2, 2) and past (3, 2) to
    // (4, 2), so the far cell is in range only while the crossing is open.
    auto walker = match.unit("walker", Player::player1, {1, 2}, [](CardModel& c) { c.stats->move = 3; });
    // An attack of 20 brings the bridge down in one blow. The cutter is the walker's ally and
    // stands on the crossing line, yet (4, 2) behind it is still offered.
    auto cutter = match.unit("cutter", Player::player1, {3, 2}, [](CardModel& c) { fighter(c, 20); });
    match.acting(walker);
    const auto across = match.manager.getValidMovePositions(walker);
    EXPECT_NE(std::find(across.begin(), across.end(), Position(4, 2)), across.end()) << "over the bridge";

    // The turn is handed to the cutter for its attack and back to the walker afterwards, because
    // each action is checked against the acting unit.
    match.acting(cutter);
    EXPECT_EQ(runTask(match.manager.attackTileUpgrade(cutter, {2, 2})), std::nullopt);
    ASSERT_FALSE(match.state->getTile({2, 2})->upgrade.has_value());

    match.acting(walker);
    const auto after = match.manager.getValidMovePositions(walker);
    EXPECT_NE(std::find(after.begin(), after.end(), Position(2, 2)), after.end()) << "into the river";
    EXPECT_EQ(std::find(after.begin(), after.end(), Position(4, 2)), after.end()) << "but no further";
    // The move itself must agree with the query; an answer remembered from before the attack would
    // have let it through.
    EXPECT_EQ(match.manager.moveUnit(walker, {4, 2}), "Cannot move unit there");
}

// --- Attack targets ---

TEST(GameManagerAttackQueries, TargetsAreVisibleEnemiesInReach) {
    // The archer reaches one step and sees two. The ally is adjacent but spared, and the unit at
    // (4, 7) is three steps away, outside both reach and sight.
    ActionMatch match;
    auto archer = match.unit("archer", Player::player1, {4, 4}, [](CardModel& c) {
        fighter(c);
        c.stats->visionRange = 2;
    });
    auto near = match.unit("near", Player::player2, {4, 5});
    match.unit("ally", Player::player1, {3, 4});
    match.unit("far", Player::player2, {4, 7});
    match.acting(archer);

    EXPECT_EQ(match.manager.getValidAttackTargets(archer), std::vector<UnitPtr>{near});

    // Reach without sight is not enough: a bow reaching 8 sees only 2.
    ActionMatch longbow;
    auto bowman = longbow.unit("bowman", Player::player1, {4, 4}, [](CardModel& c) {
        fighter(c);
        c.stats->visionRange = 2;
        ManifestAttackConfig bow;
        // The configuration is stored under the manifest's name, so this range replaces the usual
        // reach of 1 for slash. The unit two steps away is seen, the one four steps away is in
        // reach but hidden.
        bow.range = 8;
        c.stats->manifestAttackConfigs = OrderedStringMap<ManifestAttackConfig>{};
        c.stats->manifestAttackConfigs->set("slash", bow);
    });
    auto seen = longbow.unit("seen", Player::player2, {4, 6});
    longbow.unit("unseen", Player::player2, {4, 8});
    longbow.acting(bowman);
    EXPECT_EQ(longbow.manager.getValidAttackTargets(bowman), std::vector<UnitPtr>{seen});

    // Each entry breaks one condition for an attack. The closures hold references to the match and
    // the archer, which both outlive the loop.
    const std::vector<std::pair<const char*, std::function<void()>>> closed = {
        {"attacked", [&] { archer->hasAttacked = true; }},
        {"tapped", [&] { archer->isTapped = true; }},
        {"no attack", [&] { archer->attackRange = 0; }},
        {"main phase", [&] { match.state->phase = GamePhase::mainPhase; }},
        {"not acting", [&] { match.acting(nullptr); }},
    };
    for (const auto& [name, close] : closed) {
        SCOPED_TRACE(name);
        // The previous case's change is undone before the next one, so a single closed condition
        // is tested at a time.
        archer->hasAttacked = false;
        archer->isTapped = false;
        archer->attackRange = 1;
        match.state->phase = GamePhase::battlePhase;
        match.acting(archer);
        // Shows that there was a target before the condition is closed; without this an empty
        // answer would prove nothing.
        ASSERT_FALSE(match.manager.getValidAttackTargets(archer).empty());
        close();
        EXPECT_TRUE(match.manager.getValidAttackTargets(archer).empty());
    }
}

// The attacker's own units, another side on its team and ownerless units that kept its team are
// spared; everyone else in reach and sight is a target, in the order of the units.
TEST(GameManagerAttackQueries, AlliesAreSparedBySideAndByTeam) {
    ActionMatch match;
    // Placed first on purpose: the expected lists follow the order in which units were placed,
    // which puts the stray ahead of the enemy and the deserter.
    auto stray = match.unit("stray", std::nullopt, {5, 4});
    auto archer = match.unit("archer", Player::player1, {4, 4}, [](CardModel& c) {
        fighter(c);
        c.stats->visionRange = 3;
    });
    match.unit("own", Player::player1, {4, 3});
    auto enemy = match.unit("enemy", Player::player2, {4, 5});
    auto deserter = match.unit("deserter", std::nullopt, {3, 4});
    match.acting(archer);
    const int64_t ownTeam = match.state->playerStateOrNull(Player::player1)->teamId;

    EXPECT_EQ(match.manager.getValidAttackTargets(archer), (std::vector<UnitPtr>{stray, enemy, deserter}));
    // An ownerless unit normally counts as fair game. Carrying the archer's team id spares it,
    // while the stray, which has none, stays in the list.
    deserter->detachedTeamId = ownTeam;
    EXPECT_EQ(match.manager.getValidAttackTargets(archer), (std::vector<UnitPtr>{stray, enemy}))
        << "an ownerless unit that kept the archer's team";
    // Changing the side's team is enough to spare its units, though their owner is still player2.
    // Alliance is read from the team at the time of the query.
    match.state->playerStateOrNull(Player::player2)->teamId = ownTeam;
    EXPECT_EQ(match.manager.getValidAttackTargets(archer), std::vector<UnitPtr>{stray}) << "a side on the same team";
}

TEST(GameManagerAttackQueries, FeralAndNeutralAttackers) {
    ActionMatch match;
    auto wolf = match.unit("wolf", Player::player1, {4, 4}, [](CardModel& c) { fighter(c); });
    auto packmate = match.unit("packmate", Player::player1, {4, 5});
    // The wolf still belongs to player1, so the packmate would be spared by ownership. The hostile
    // behaviour overrides that.
    wolf->feralBehavior = FeralBehavior::hostile;
    match.acting(wolf);
    EXPECT_EQ(match.manager.getValidAttackTargets(wolf), std::vector<UnitPtr>{packmate})
        << "a feral unit bites its own";

    auto bandit = match.unit("bandit", std::nullopt, {1, 1}, [](CardModel& c) { fighter(c); });
    auto victim = match.unit("victim", Player::player1, {1, 2});
    match.acting(bandit);
    // Removing the record gives a known starting point with no sight, whatever placing the bandit
    // may have recorded. The victim is adjacent, so reach is not what keeps the list empty.
    match.state->neutralVision.erase(bandit->instanceId);
    EXPECT_TRUE(match.manager.getValidAttackTargets(bandit).empty()) << "no recorded sight, nothing seen";
    match.state->calculateNeutralVision();
    EXPECT_EQ(match.manager.getValidAttackTargets(bandit), std::vector<UnitPtr>{victim});
}

// A target is any seen enemy that one of the attacker's manifests reaches, measured between the
// nearest cells of the two footprints: the longest manifest decides, and a large unit whose anchor
// lies beyond every range still counts by its nearest cell.
TEST(GameManagerAttackQueries, TheLongestManifestReachesTheNearestCellOfEachFootprint) {
    ActionMatch match;
    auto archer = match.unit("archer", Player::player1, {4, 4}, [](CardModel& c) {
        fighter(c);
        // Six steps of sight cover the ogre's anchor five steps away and the unit at (4, 8), so
        // reach and not sight decides these cases.
        c.stats->visionRange = 6;
        c.stats->basicAttackManifests = {"slash", "pierce"};
        ManifestAttackConfig pierce;
        // Only pierce gets a configured range; slash keeps its reach of 1. The unit at (4, 7) is
        // three steps away and counts through pierce, the one at (4, 8) is four away and does not.
        pierce.range = 3;
        c.stats->manifestAttackConfigs = OrderedStringMap<ManifestAttackConfig>{};
        c.stats->manifestAttackConfigs->set("pierce", pierce);
    });
    auto near = match.unit("near", Player::player2, {4, 5});
    auto edge = match.unit("edge", Player::player2, {4, 7});
    match.unit("beyond", Player::player2, {4, 8});
    // Anchored five steps away at (0, 3), its cell (1, 4) three steps away.
    auto ogre = match.unit("ogre", Player::player2, {0, 3}, [](CardModel& c) {
        c.stats->width = 2;
        c.stats->height = 2;
    });
    // A 2 x 2 slasher at (6, 1) reaches (8, 2) from its cell (7, 2), though its anchor is three away.
    auto giant = match.unit("giant", Player::player1, {6, 1}, [](CardModel& c) {
        fighter(c);
        c.stats->visionRange = 4;
        c.stats->width = 2;
        c.stats->height = 2;
    });
    auto below = match.unit("below", Player::player2, {8, 2});
    // From the giant's nearest cell (7, 2) this unit is three steps away, one down and two across,
    // so a large footprint does not stretch the reach of 1 that far.
    match.unit("aside", Player::player2, {8, 4});
    // Hits hard, but has no manifest to hit with.
    auto brute = match.unit("brute", Player::player1, {0, 7}, [](CardModel& c) {
        c.stats->atk = 5;
        c.stats->visionRange = 3;
    });
    match.unit("victim", Player::player2, {0, 8});

    const std::vector<std::tuple<const char*, UnitPtr, std::vector<UnitPtr>>> cases = {
        {"two manifests, ranges 1 and 3", archer, {near, edge, ogre}},
        {"a large attacker", giant, {below}},
        {"no manifest", brute, {}},
    };
    for (const auto& [name, attacker, expected] : cases) {
        SCOPED_TRACE(name);
        match.acting(attacker);
        const std::vector<UnitPtr> targets = match.manager.getValidAttackTargets(attacker);
        EXPECT_EQ(targets, expected);
        // The list is exactly the seen enemies the attacker's own reach test accepts.
        for (const auto& [id, unit] : match.state->unitsById) {
            // Sight is judged at the unit's anchor cell here, while reach uses the whole
            // footprint.
            if (unit->owner == Player::player2 && match.state->isVisibleTo(unit->position, Player::player1)) {
                // Comparing the two truth values catches errors both ways: a reachable enemy left
                // out and an unreachable one let in.
                EXPECT_EQ(std::find(targets.begin(), targets.end(), unit) != targets.end(),
                          attacker->canAttackUnit(*unit))
                    << id;
            }
        }
    }
}

// --- Tile upgrades ---

// A board with bushes at (2, 3), (2, 5) and (6, 6).
std::vector<std::string> bushBoard() {
    // The letter h marks a bush. Each string has nine characters to match the width taken from the
    // first row.
    return {
        ".........", ".........", "...h.h...", ".........", ".........",
        ".........", "......h..", ".........", ".........",
    };
}

TEST(GameManagerTileUpgrades, AttackableUpgradesAreEmptyReachableAndSeen) {
    ActionMatch match(bushBoard());
    auto cutter = match.unit("cutter", Player::player1, {2, 4}, [](CardModel& c) { fighter(c); });
    // Both (2, 3) and (2, 5) are next to the cutter, so the unit standing on the second bush is
    // the one reason it is left out.
    match.unit("hider", Player::player2, {2, 5});
    match.acting(cutter);
    EXPECT_EQ(match.manager.getAttackableTileUpgradePositions(cutter), std::vector<Position>{Position(2, 3)})
        << "(2, 5) is under a unit, (6, 6) is out of reach";

    cutter->hasAttacked = true;
    EXPECT_TRUE(match.manager.getAttackableTileUpgradePositions(cutter).empty());
    cutter->hasAttacked = false;
    // Clearing the owner on the placed unit leaves position, reach and acting turn as they were,
    // so the missing side alone empties the list.
    cutter->owner = std::nullopt;
    EXPECT_TRUE(match.manager.getAttackableTileUpgradePositions(cutter).empty()) << "a neutral unit gets none";
}

TEST(GameManagerTileUpgrades, AttackableUpgradesAreTheTilesWalkedInTheirOrder) {
    // Bushes all over a 15 x 15 board; the answer is held against every tile walked in the
    // tiles' order, for reaches and footprints of several sizes and a tile that went to the end.
    std::vector<std::string> rows(15, std::string(15, '.'));
    for (int row = 0; row < 15; ++row) {
        // The first bush shifts from row to row and the rest follow four columns apart. Row 0
        // starts at column 0, row 1 at 3, row 2 at 2 and row 3 at 1; row 6 starts at 2 and so has
        // a bush at (6, 6).
        for (int col = (row * 3) % 4; col < 15; col += 4) {
            rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = 'h';
        }
    }
    struct Case {
        const char* name;
        Position cell;
        int64_t reach;
        int64_t size;
        bool reorder;
    };
    // The reaches run from 0 to well past the board, so both an empty area and one cut off by the
    // edges are covered. The last case repeats reach 2 with a changed tile order, where sorting by
    // position would give the wrong answer.
    for (const Case& test : std::vector<Case>{{"reach 1 in the middle", {7, 7}, 1, 1, false},
                                              {"reach 1 by the edge", {0, 14}, 1, 1, false},
                                              {"reach 2", {7, 6}, 2, 1, false},
                                              {"reach 3 by the corner", {1, 1}, 3, 1, false},
                                              {"reach 0", {7, 7}, 0, 1, false},
                                              {"a bow past the board", {7, 7}, 40, 1, false},
                                              {"a 2 x 2 unit", {5, 5}, 1, 2, false},
                                              {"a tile entered last", {7, 6}, 2, 1, true}}) {
        SCOPED_TRACE(test.name);
        ActionMatch match(rows);
        if (test.reorder) {
            // Taken out and put back: the tile now comes last in the tiles' order.
            Tile moved = *match.state->getTile({6, 6});
            ASSERT_TRUE(moved.upgrade.has_value());
            match.state->tiles.erase({6, 6});
            match.state->tiles.insert_or_assign(Position(6, 6), moved);
        }
        auto striker = match.unit("striker", Player::player1, test.cell, [&](CardModel& c) {
            fighter(c);
            // The range is larger than most distances on the board, but bushes still hide what
            // lies behind them, so visibility remains a real condition in the comparison.
            c.stats->visionRange = 20;
            c.stats->width = test.size;
            c.stats->height = test.size;
            ManifestAttackConfig blade;
            blade.range = test.reach;
            c.stats->manifestAttackConfigs = OrderedStringMap<ManifestAttackConfig>{};
            c.stats->manifestAttackConfigs->set("slash", blade);
        });
        // The 2 x 2 striker gets no blocker because the cell to the right of its anchor is part of
        // its own footprint. It also covers the bush at (6, 6), which is therefore left out as
        // occupied.
        if (test.size == 1) {
            // At column 14 there is no cell to the right, so the blocker goes to the left at 13.
            match.unit("blocker", Player::player2, {test.cell.row, test.cell.col < 14 ? test.cell.col + 1 : 13});
        }
        match.acting(striker);
        // The plain way to the answer: walk the tiles in stored order and keep those with an
        // upgrade that are seen, unoccupied and in reach. The engine may take a shorter way but
        // must give the same cells in the same order.
        std::vector<Position> expected;
        for (const auto& [cell, tile] : match.state->tiles) {
            if (tile.upgrade && match.state->isVisibleTo(cell, Player::player1) &&
                !match.state->unitsByCell.contains(cell) && striker->canAttackPosition(cell)) {
                expected.push_back(cell);
            }
        }
        EXPECT_EQ(match.manager.getAttackableTileUpgradePositions(striker), expected);
        if (test.reorder) {
            // Being last means something only with at least two results. Within two steps of (7,
            // 6) there are bushes at (6, 6) and (7, 5), and the re-entered one must follow the
            // other.
            ASSERT_GE(expected.size(), 2u);
            EXPECT_EQ(expected.back(), Position(6, 6));
        }
    }
}

TEST(GameManagerTileUpgrades, HitsThenDestroysABush) {
    ActionMatch match(bushBoard());
    auto cutter = match.unit("cutter", Player::player1, {2, 4}, [](CardModel& c) { fighter(c); });
    match.acting(cutter);
    // A copy, since the attack changes the upgrade on the tile itself and the checks need the
    // values from before it.
    const TileUpgrade before = *match.state->getTile({2, 3})->upgrade;
    ASSERT_GT(before.maxHp, 4) << "the bush outlasts one hit";

    EXPECT_EQ(runTask(match.manager.attackTileUpgrade(cutter, {2, 3})), std::nullopt);
    EXPECT_TRUE(cutter->hasAttacked);
    const TileUpgrade& hit = *match.state->getTile({2, 3})->upgrade;
    // The bush starts at full HP and loses exactly the cutter's slash attack of 4, the same number
    // the damage display reports.
    EXPECT_EQ(hit.hp, before.maxHp - 4);
    EXPECT_EQ(match.state->messages,
              std::vector<std::string>{"cutter_card attacked Bush at Position(2, 3) (" + std::to_string(hit.hp) + "/" +
                                       std::to_string(before.maxHp) + " HP remaining)"});
    const auto damage = match.hitsplats(HitsplatType::damage);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].value, 4);
    // A tile upgrade is not a unit, so its number is shown under an id built from the row and the
    // column of the cell.
    EXPECT_EQ(damage[0].unitId, "tile_upgrade_2_3");
    EXPECT_EQ(damage[0].sourceInstanceId, "cutter");
    EXPECT_TRUE(match.entries().empty()) << "no log entry";

    // The last hit destroys it and the cell is seen into again.
    match.state->getTile({2, 3})->upgrade->hp = 3;
    // The attack is spent by the first blow and would be refused without this.
    cutter->hasAttacked = false;
    match.state->messages.clear();
    // With 3 HP left a blow of 4 overshoots. The upgrade is removed from the tile and does not
    // stay there with HP below zero, and the message has no HP count.
    EXPECT_EQ(runTask(match.manager.attackTileUpgrade(cutter, {2, 3})), std::nullopt);
    EXPECT_FALSE(match.state->getTile({2, 3})->upgrade.has_value());
    EXPECT_EQ(match.state->messages, std::vector<std::string>{"cutter_card destroyed the Bush at Position(2, 3)!"});
    // The recorded effects were never cleared between the two blows, so a single entry also shows
    // that the first one, which the bush survived, played no destruction effect.
    EXPECT_EQ(match.effects, std::vector<std::string>{"unit_death@Position(2, 3)"});
}

// Once the bush is cut down the side sees past its cell at once, though its vision was built
// with the bush standing.
TEST(GameManagerTileUpgrades, TheCellBehindADestroyedBushComesIntoSight) {
    ActionMatch match(bushBoard());
    auto cutter = match.unit("cutter", Player::player1, {2, 4}, [](CardModel& c) {
        fighter(c);
        c.stats->visionRange = 3;
    });
    match.acting(cutter);
    match.state->calculateVisionForBothSides();
    // A bush can be seen itself but hides what is behind it. From (2, 4) looking left, (2, 3) is
    // visible and (2, 2) is not.
    ASSERT_TRUE(match.state->isVisibleTo({2, 3}, Player::player1));
    ASSERT_FALSE(match.state->isVisibleTo({2, 2}, Player::player1)) << "behind the bush";
    match.state->getTile({2, 3})->upgrade->hp = 1;
    EXPECT_EQ(runTask(match.manager.attackTileUpgrade(cutter, {2, 3})), std::nullopt);
    ASSERT_FALSE(match.state->getTile({2, 3})->upgrade.has_value());
    // No vision refresh is called in between, so the attack itself has to bring the side's sight
    // up to date.
    EXPECT_TRUE(match.state->isVisibleTo({2, 2}, Player::player1));
}

TEST(GameManagerTileUpgrades, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        // The attacker comes by reference as well, because one case needs a differently armed
        // unit.
        std::function<void(ActionMatch&, UnitPtr&, Position&)> setUp;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"taken off the board", [](ActionMatch& m, UnitPtr& u, Position&) { m.state->removeUnit(u); },
         "Unit is not on the board"},
        {"the other side's unit", [](ActionMatch& m, UnitPtr&, Position&) { m.state->currentPlayer = Player::player2; },
         "Not your unit"},
        {"main phase", [](ActionMatch& m, UnitPtr&, Position&) { m.state->phase = GamePhase::mainPhase; },
         "Can only attack during Battle Phase"},
        {"another unit's turn", [](ActionMatch& m, UnitPtr&, Position&) { m.acting(nullptr); },
         "Not this unit's turn in battle phase"},
        {"no upgrade",
         [](ActionMatch&, UnitPtr&, Position& at) {
             at = {3, 4};
         },
         "No tile upgrade at target"},
        {"off the board",
         [](ActionMatch&, UnitPtr&, Position& at) {
             at = {-1, 3};
         },
         "No tile upgrade at target"},
        {"already attacked", [](ActionMatch&, UnitPtr& u, Position&) { u->hasAttacked = true; }, "Unit cannot attack"},
        {"tapped", [](ActionMatch&, UnitPtr& u, Position&) { u->isTapped = true; }, "Unit cannot attack"},
        {"out of reach",
         [](ActionMatch&, UnitPtr&, Position& at) {
             at = {6, 6};
         },
         "Target out of range"},
        {"a manifest without attack",
         [](ActionMatch& m, UnitPtr& u, Position&) {
             // Plain ATK makes it an attacker, but its one manifest carries nothing.
             m.state->removeUnit(u);
             // The first cutter is removed beforehand because the replacement stands on the same
             // cell. It must also be made the acting unit, or the turn check would refuse it
             // before its attack power is looked at.
             u = m.unit("plain", Player::player1, {2, 4}, [](CardModel& c) {
                 c.stats->basicAttackManifests = {"slash"};
                 c.stats->atk = 3;
             });
             m.acting(u);
         },
         "Unit has no attack power"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionMatch match(bushBoard());
        UnitPtr cutter = match.unit("cutter", Player::player1, {2, 4}, [](CardModel& k) { fighter(k); });
        match.acting(cutter);
        Position target{2, 3};
        c.setUp(match, cutter, target);
        // Read from the usual bush even when a case aims elsewhere, so a refused attack on another
        // cell is also shown to leave this one alone.
        const TileUpgrade before = *match.state->getTile({2, 3})->upgrade;
        // One case marks the unit as having attacked in its setup, so the flag is compared with
        // its earlier value and not with false.
        const bool attackedBefore = cutter->hasAttacked;
        EXPECT_EQ(runTask(match.manager.attackTileUpgrade(cutter, target)), c.refusal);
        EXPECT_EQ(*match.state->getTile({2, 3})->upgrade, before);
        EXPECT_EQ(cutter->hasAttacked, attackedBefore);
        EXPECT_TRUE(match.state->messages.empty());
        EXPECT_TRUE(match.shown.events().empty());
    }
}

// --- Activated abilities ---

// Abilities here are once a turn unless a case says otherwise.
CardEffect abilityOf(const std::string& effect, std::vector<EffectCost> costs = {},
                     std::optional<std::string> frequency = std::string("once_per_turn"),
                     std::optional<Json> params = std::nullopt) {
    // An ability without a frequency is limited to the main phase, while one marked once per turn
    // also works in the battle phase in which these matches start. That is why the default is
    // needed here.
    return activatedAbilityOf(effect, std::move(costs), std::move(frequency), std::move(params));
}

// A mage with 5 of 5 mana whose card carries the abilities.
UnitPtr adept(ActionMatch& match, std::vector<CardEffect> abilities, std::optional<Player> owner = Player::player1,
              std::optional<Json> vfxConfig = std::nullopt) {
    auto unit = match.unit("adept", owner, {4, 4}, [&](CardModel& c) {
        c.name = "Adept";
        c.stats->maximumMana = 5;
        // Maximum and starting mana are both set, which puts the unit on the board with a full 5
        // to pay from.
        c.stats->startingMana = 5;
        c.effects = abilities;
        c.vfx_config = vfxConfig;
    });
    // Set after placement to give a known starting point: a sacrifice of 2 leaves 4.
    unit->currentHp = 6;
    return unit;
}

TEST(GameManagerActivatedAbility, DrawsAndGainsWithTheirLines) {
    struct Case {
        const char* name;
        CardEffect ability;
        std::vector<std::string> messages;
        std::string payoff;
    };
    const std::vector<Case> cases = {
        {"one card",
         abilityOf("draw_cards", {}, "once_per_turn", Json{{"card_count", 1}}),
         {"Adept: does draw_cards", "Adept: Alice drew 1 card"},
         "card_draw_gold@Position(4, 4)"},
        {"two cards",
         abilityOf("draw_cards", {}, "once_per_turn", Json{{"card_count", 2}}),
         {"Adept: does draw_cards", "Adept: Alice drew 2 cards"},
         "card_draw_gold@Position(4, 4)"},
        {"flow for blood",
         abilityOf("discard_for_flow", {costOf("sacrifice_hp", 2)}, "once_per_turn", Json{{"flow_gain", 2}}),
         {"Adept: does discard_for_flow", "Adept gained 2 flow"},
         "blood_sacrifice@Position(4, 4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionMatch match;
        auto unit = adept(match, {c.ability});
        // A starting value other than zero shows that flow is added and not overwritten: 3 plus
        // the gain of 2 makes 5.
        match.state->player1.currentFlow = 3;
        // Growth is measured against the hand already there, so the check does not depend on how
        // many cards the match dealt.
        const auto hand = match.state->player1.hand.size();
        EXPECT_EQ(match.manager.useActivatedAbility(unit, 0), std::nullopt);
        EXPECT_EQ(match.state->messages, c.messages);
        // The effect comes straight after the call with no settling, which is what sets these
        // abilities apart from those paid with mana.
        EXPECT_EQ(match.effects, std::vector<std::string>{c.payoff}) << "no mana paid: the payoff at once";
        ASSERT_EQ(match.entries().size(), c.messages.size());
        EXPECT_EQ(match.entries()[0].message, c.messages[0]);
        if (c.ability.effect == "draw_cards") {
            EXPECT_EQ(match.state->player1.hand.size(),
                      hand + static_cast<size_t>(c.ability.value_map->at("card_count")));
            EXPECT_EQ(match.entries()[1].message, c.messages[1]);
        } else {
            EXPECT_EQ(match.state->player1.currentFlow, 5);
            EXPECT_EQ(unit->currentHp, 4);
            EXPECT_EQ(match.entries()[1].category, ActionCategory::flow);
            // HP paid as a cost is shown as raw damage. The cost of 2 takes the unit from 6 to 4
            // and appears as a single number.
            const auto raw = match.hitsplats(HitsplatType::rawDamage);
            ASSERT_EQ(raw.size(), 1u);
            EXPECT_EQ(raw[0].value, 2);
        }
    }
}

TEST(GameManagerActivatedAbility, APaidManaHealShowsItsPayoffAMomentLater) {
    ActionMatch match;
    // The payment of 2 leaves 3 of 5 mana, and the heal of 3 takes the unit from 4 to 7 HP.
    auto unit = adept(match, {abilityOf("heal_self", {costOf("pay_mana", 2)}, "once_per_turn", Json{{"amount", 3}})},
                      Player::player1,
                      Json{{"ability", {{"activated", {{"vfx_id", "mend_glow"}, {"cast_vfx_id", "mend_cast"}}}}}});
    unit->currentHp = 4;
    EXPECT_EQ(match.manager.useActivatedAbility(unit, 0), std::nullopt);
    EXPECT_EQ(unit->currentHp, 7);
    EXPECT_EQ(unit->currentMana, 3);
    EXPECT_EQ(match.effects, std::vector<std::string>{"mend_cast@Position(4, 4)"});
    // The heal is already applied to the unit; just its display is waiting. The recorder is not
    // used here because reading the stream could let the waiting display run.
    EXPECT_TRUE(match.showingNow(HitsplatType::healing).empty());
    ASSERT_EQ(match.showingNow(HitsplatType::manaLoss).size(), 1u);
    EXPECT_EQ(match.state->messages, (std::vector<std::string>{"Adept: does heal_self", "Adept healed 3 HP"}));

    ActionMatch::settle();
    // The payoff appears after the cast in the list, so the order of the two effects is checked
    // along with their ids.
    EXPECT_EQ(match.effects, (std::vector<std::string>{"mend_cast@Position(4, 4)", "mend_glow@Position(4, 4)"}));
    const auto healing = match.hitsplats(HitsplatType::healing);
    ASSERT_EQ(healing.size(), 1u);
    EXPECT_EQ(healing[0].value, 3);

    // Without a named effect the cast is "holy_light" and the payoff follows the heal.
    ActionMatch plain;
    auto other = adept(plain, {abilityOf("heal_self", {costOf("pay_mana", 1)}, "once_per_turn", Json{{"amount", 2}})});
    other->currentHp = 4;
    EXPECT_EQ(plain.manager.useActivatedAbility(other, 0), std::nullopt);
    ActionMatch::settle();
    EXPECT_EQ(plain.effects, (std::vector<std::string>{"holy_light@Position(4, 4)", "heal_burst@Position(4, 4)"}));
}

TEST(GameManagerActivatedAbility, ADiscardedEngineShowsNothingLate) {
    {
        // The inner block ends the match while the payoff is still waiting, so the delayed work
        // outlives the engine that scheduled it.
        ActionMatch match;
        auto unit =
            adept(match, {abilityOf("heal_self", {costOf("pay_mana", 2)}, "once_per_turn", Json{{"amount", 3}})});
        unit->currentHp = 4;
        EXPECT_EQ(match.manager.useActivatedAbility(unit, 0), std::nullopt);
    }
    // Runs the loop with no match alive. Reaching the next line is the test: a delayed step that
    // touched the destroyed engine would fail here.
    ActionMatch::settle();
    SUCCEED() << "the delayed payoff found its engine gone and did nothing";
}

TEST(GameManagerActivatedAbility, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::vector<CardEffect> abilities;
        std::function<void(ActionMatch&, UnitPtr&)> setUp;
        int64_t index;
        // Tells the loop to hand over a card for the discard cost, one that the player does not
        // hold.
        bool discard;
        std::string refusal;
    };
    const CardEffect draw = abilityOf("draw_cards");
    const std::vector<Case> cases = {
        {"taken off the board",
         {draw},
         [](ActionMatch& m, UnitPtr& u) { m.state->removeUnit(u); },
         0,
         false,
         "Unit is not on the board"},
        {"the other side's unit",
         {draw},
         [](ActionMatch& m, UnitPtr&) { m.state->currentPlayer = Player::player2; },
         0,
         false,
         "Not your unit"},
        {"no such ability", {draw}, nullptr, 1, false, "Invalid ability index"},
        {"neutral",
         {draw},
         [](ActionMatch&, UnitPtr& u) { u->owner = std::nullopt; },
         0,
         false,
         "Neutral units cannot use abilities"},
        {"main phase only",
         {abilityOf("draw_cards", {}, std::nullopt)},
         nullptr,
         0,
         false,
         "Can only use during Main Phase"},
        {"used up",
         {draw},
         [](ActionMatch& m, UnitPtr& u) {
             // The use is recorded directly for ability index 0, which spends it without drawing a
             // card that the checks would then have to allow for.
             m.manager.activatedAbilitySystem.usageTracker.recordUsage(u->instanceId, 0);
         },
         0,
         false,
         "Already used this ability this turn"},
        {"no card chosen",
         {abilityOf("discard_for_flow", {costOf("discard_card", 1)})},
         nullptr,
         0,
         false,
         "Must select a card to discard"},
        {"a card not in hand",
         {abilityOf("discard_for_flow", {costOf("discard_card", 1)})},
         nullptr,
         0,
         true,
         "Card not in hand"},
        {"short of mana", {abilityOf("heal_self", {costOf("pay_mana", 9)})}, nullptr, 0, false, "Need 9 mana (have 5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionMatch match;
        UnitPtr unit = adept(match, c.abilities);
        if (c.setUp) {
            c.setUp(match, unit);
        }
        match.state->messages.clear();
        // A copy of the whole hand, so a card swapped or moved would be noticed as well as one
        // gained or lost.
        const auto hand = match.state->player1.hand;
        const auto flow = match.state->player1.currentFlow;
        // Built on the spot and never dealt, so it cannot be in the hand. Cases that leave the
        // flag off pass null, which means no card was chosen.
        const CardModelPtr stray = c.discard ? engineCard("stray") : nullptr;
        EXPECT_EQ(match.manager.useActivatedAbility(unit, c.index, stray), c.refusal);
        EXPECT_EQ(match.state->player1.hand, hand);
        EXPECT_EQ(match.state->player1.currentFlow, flow);
        // Still the full 5 in every case, including the one asking for 9: a cost that cannot be
        // met takes nothing.
        EXPECT_EQ(unit->currentMana, 5);
        EXPECT_TRUE(match.state->messages.empty());
        EXPECT_TRUE(match.effects.empty());
    }
}

TEST(GameManagerActivatedAbility, UsesComeBackAtTheStartOfATurn) {
    ActionMatch match;
    auto unit = adept(match, {abilityOf("draw_cards")});
    EXPECT_EQ(match.manager.useActivatedAbility(unit, 0), std::nullopt);
    EXPECT_EQ(match.manager.useActivatedAbility(unit, 0), "Already used this ability this turn");
    // Runs just the start of turn step, so it is this step that frees the ability, with no need to
    // play through the opponent's turn.
    match.manager.turnManager->onTurnStartEffects(Player::player1);
    EXPECT_EQ(match.manager.useActivatedAbility(unit, 0), std::nullopt);
}

TEST(GameManagerActivatedAbility, TokenPlacementsAreFreeNeighboursOfASummoner) {
    ActionMatch match;
    auto unit = adept(match, {abilityOf("draw_cards"),
                              abilityOf("summon_token", {}, "once_per_turn", Json{{"token_id", "token_imp"}})});
    // Takes one of the four straight neighbours of (4, 4) and leaves left, up and down. Diagonal
    // cells are not offered.
    match.unit("blocker", Player::player2, {4, 5});
    ASSERT_EQ(match.manager.getUnitActivatedAbilities(unit).size(), 2u);
    EXPECT_EQ(match.manager.getValidActivatedAbilityPlacements(unit, 1),
              (std::vector<Position>{{4, 3}, {3, 4}, {5, 4}}));
    EXPECT_TRUE(match.manager.getValidActivatedAbilityPlacements(unit, 0).empty()) << "not a summon";
    // Index 2 is one past the last ability. The query answers with an empty list, where using the
    // ability would return a refusal.
    EXPECT_TRUE(match.manager.getValidActivatedAbilityPlacements(unit, 2).empty()) << "no such ability";
}

// Builds a token with 3 HP and a square footprint. Only the imp gets a display name different from
// its id, which lets a test tell which of the two a message uses.
CardModelPtr tokenCard(const std::string& id, int64_t size = 1) {
    return engineCard(id, "unit", 3, [&](CardModel& c) {
        c.name = id == "token_imp" ? "Imp" : id;
        c.rarity = "token";
        c.stats->width = size;
        c.stats->height = size;
    });
}

// Without a token id the ability carries no parameters at all, which is how the missing id case is
// produced. The price is 2 flow.
CardEffect summonAbility(std::optional<std::string> tokenId = std::string("token_imp")) {
    return abilityOf("summon_token", {costOf("pay_flow", 2)}, "once_per_turn",
                     tokenId ? std::optional<Json>(Json{{"token_id", *tokenId}}) : std::nullopt);
}

TEST(GameManagerActivatedAbility, PlacesTheTokenAfterPaying) {
    ActionMatch match;
    // The ability names its token by id alone, so the card has to be registered before use or the
    // lookup is refused as not found.
    match.manager.registerTokenCards({tokenCard("token_imp")});
    auto unit = adept(match, {summonAbility()});
    match.state->player1.currentFlow = 5;

    EXPECT_EQ(match.manager.useActivatedAbilityWithPlacement(unit, 0, {4, 3}), std::nullopt);

    const auto* placed = match.state->unitsByCell.get({4, 3});
    ASSERT_NE(placed, nullptr);
    const UnitPtr imp = *placed;
    EXPECT_EQ(imp->card->id, "token_imp");
    EXPECT_EQ(imp->owner, Player::player1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the id is left open.
    EXPECT_EQ(imp->instanceId.rfind("player1_token_", 0), 0u) << imp->instanceId;
    // Paid once: 5 minus the cost of 2.
    EXPECT_EQ(match.state->player1.currentFlow, 3);
    EXPECT_EQ(match.state->messages, std::vector<std::string>{"Adept summoned Imp at Position(4, 3)"});
    ASSERT_EQ(match.entries().size(), 1u);
    EXPECT_EQ(match.entries()[0].category, ActionCategory::summon);
    // The cell (4, 5) is free and the 3 flow left would cover the cost, so the spent use is the
    // sole reason to refuse.
    EXPECT_EQ(match.manager.useActivatedAbilityWithPlacement(unit, 0, {4, 5}), "Already used this ability this turn");
}

// Checks that a refused placement is decided before payment: flow, the number of units, the id
// counter and the recorded uses have to stay as they were.
TEST(GameManagerActivatedAbility, PlacementRefusalsPayNothing) {
    struct Case {
        const char* name;
        CardEffect ability;
        std::function<void(ActionMatch&, UnitPtr&)> setUp;
        Position cell;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"taken off the board",
         summonAbility(),
         [](ActionMatch& m, UnitPtr& u) { m.state->removeUnit(u); },
         {4, 3},
         "Unit is not on the board"},
        {"the other side's unit",
         summonAbility(),
         [](ActionMatch& m, UnitPtr&) { m.state->currentPlayer = Player::player2; },
         {4, 3},
         "Not your unit"},
        {"short of Flow",
         summonAbility(),
         [](ActionMatch& m, UnitPtr&) { m.state->player1.currentFlow = 1; },
         {4, 3},
         "Need 2 flow (have 1)"},
        {"not a neighbour", summonAbility(), nullptr, {4, 6}, "Invalid placement position"},
        {"a taken neighbour",
         summonAbility(),
         [](ActionMatch& m, UnitPtr&) {
             m.unit("sitter", Player::player2, {4, 3});
         },
         {4, 3},
         "Invalid placement position"},
        {"no token id", summonAbility(std::nullopt), nullptr, {4, 3}, "No token ID specified in ability"},
        {"an unknown token", summonAbility("token_ghost"), nullptr, {4, 3}, "Token card not found: token_ghost"},
        {"a token too large for the cell", summonAbility("token_ogre"), nullptr, {3, 4}, "Invalid placement position"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionMatch match;
        // The ogre is 2 x 2. Placed at (3, 4) it would also need (4, 4), where the summoner
        // stands, so a cell that would do for the imp is refused for it.
        match.manager.registerTokenCards({tokenCard("token_imp"), tokenCard("token_ogre", 2)});
        UnitPtr unit = adept(match, {c.ability});
        match.state->player1.currentFlow = 5;
        if (c.setUp) {
            c.setUp(match, unit);
        }
        match.state->messages.clear();
        // Read after the setup because one case lowers the flow to 1 and another adds a unit.
        const auto flow = match.state->player1.currentFlow;
        const auto units = match.state->unitsById.size();
        // A refused summon must not use up an instance id either, so the counter is compared as
        // well.
        const auto counter = match.state->instanceIdCounter;
        EXPECT_EQ(match.manager.useActivatedAbilityWithPlacement(unit, 0, c.cell), c.refusal);
        EXPECT_EQ(match.state->player1.currentFlow, flow);
        EXPECT_EQ(match.state->unitsById.size(), units);
        EXPECT_EQ(match.state->instanceIdCounter, counter);
        EXPECT_EQ(match.manager.activatedAbilitySystem.usageTracker.getUsageCount("adept", 0), 0);
        EXPECT_TRUE(match.state->messages.empty());
    }
}

// --- Walls and phases ---

TEST(GameManagerTurnControl, DemolishesOnlyAWallThatStands) {
    ActionMatch match;
    match.state->phase = GamePhase::mainPhase;
    // The card id is what is changed here; the instance id stays "wall_0". The two walls differ in
    // owner, so the first refusal is about ownership alone.
    auto wall = match.unit("wall_0", Player::player1, {3, 3}, [](CardModel& c) { c.id = "token_wall"; });
    auto other = match.unit("wall_1", Player::player2, {3, 5}, [](CardModel& c) { c.id = "token_wall"; });
    EXPECT_EQ(match.manager.demolishWall(other), "Not your wall");
    EXPECT_EQ(match.manager.demolishWall(wall), std::nullopt);
    EXPECT_FALSE(match.state->unitsByCell.contains({3, 3}));
    EXPECT_EQ(match.state->messages, std::vector<std::string>{"Wall demolished at Position(3, 3)"});
    // Gone already: no second message.
    EXPECT_EQ(match.manager.demolishWall(wall), "Unit is not on the board");
    EXPECT_EQ(match.state->messages.size(), 1u);

    // The two queries follow the phase directly. They are false in the main phase, and each turns
    // true once its own phase is set.
    EXPECT_FALSE(match.manager.isInSetup());
    EXPECT_FALSE(match.manager.isInMulliganPhase());
    match.state->phase = GamePhase::setup;
    EXPECT_TRUE(match.manager.isInSetup());
    match.state->phase = GamePhase::mulligan;
    EXPECT_TRUE(match.manager.isInMulliganPhase());
}

TEST(GameManagerTurnControl, ActionsBeforeAMatchIsBuiltRefuse) {
    // Deliberately not initialized, so the manager has no match behind it and each call has to
    // notice that before it looks at the unit.
    GameManager manager;
    // Built by hand because there is no board to place it on. The answer is still about the game
    // and not about the unit, which shows which check comes first.
    auto loose = std::make_shared<UnitOnBoard>(engineCard("loose"), "loose", Player::player1, Position(1, 1));
    EXPECT_EQ(manager.moveUnit(loose, {1, 2}), "Game not initialized");
    EXPECT_EQ(runTask(manager.attackTileUpgrade(loose, {1, 2})), "Game not initialized");
    EXPECT_EQ(manager.useActivatedAbility(loose, 0), "Game not initialized");
    // Queries have no way to return a refusal, so without a match they give an empty list, false
    // or no value.
    EXPECT_TRUE(manager.getValidMovePositions(loose).empty());
    EXPECT_TRUE(manager.getValidAttackTargets(loose).empty());
    EXPECT_FALSE(manager.isInSetup());
    EXPECT_EQ(manager.getActivationDisplayInfo(Player::player1), std::nullopt);
    // Returns nothing to check; the call has to come back without touching a state that does not
    // exist.
    manager.endTurn();
}

} // namespace
} // namespace zd::test
