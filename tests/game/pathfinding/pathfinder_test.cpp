/*
 * Pins the routes, costs and reachable cells that Pathfinder gives on boards drawn as rows of
 * characters, with positions as (row, column). A test builds a GameState, places units on it and
 * asks either findPath for one target, or reachable and getReachablePositions for the cells within
 * the unit's move; findPath is not bounded by the move. Reachable searches are kept in the state's
 * reachabilityCache, so a test that wants a fresh one resets it first. The last tests check that a
 * kept search is used again while nothing changed and replaced once the board or the unit did.
 */
#include "game/pathfinding/pathfinder.h"

#include "game/game_state.h"
#include "game/test_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::makeState;
using test::openBoard;
using test::place;
using test::UnitSetup;

// Only row 7 is open: a corridor from (7,0) to (7,14).
std::vector<std::string> corridor() {
    // Walls on both sides leave no detour, so whatever stands in row 7 either lets a walker
    // through or closes the way. Tests read the passing rules straight from whether a route is
    // found.
    std::vector<std::string> rows(15, std::string(15, '#'));
    rows[7] = std::string(15, '.');
    return rows;
}

// Open grass with a river across row 7.
std::vector<std::string> riverBoard() {
    // The river spans the full width, so there is no way round it: a route from row 6 to row 8 has
    // to cross water or a bridge.
    std::vector<std::string> rows(15, std::string(15, '.'));
    rows[7] = std::string(15, '~');
    return rows;
}

// The list is captured by value because the returned setter runs after this call has ended. An
// empty list is a real setting that allows no ground at all, different from a card whose list was
// never set.
auto terrain(std::vector<std::string> kinds) {
    return [kinds](CardModel& card) { card.stats->movementTerrain = kinds; };
}

auto moveOf(int64_t move) {
    return [move](CardModel& card) { card.stats->move = move; };
}

// --- Routes ---

TEST(PathfinderTest, TheOwnCellIsReachedAtNoCost) {
    // This is the one found route without cells: elsewhere the path includes the start, but here
    // it is empty and not a single (7,7).
    auto state = openBoard();
    auto unit = place(*state, {"walker", Player::player1, {7, 7}});
    const auto result = Pathfinder(*state).findPath(*unit, {7, 7});
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.cost, 0);
    EXPECT_TRUE(result.path.empty());
}

TEST(PathfinderTest, ARouteRunsFromTheStartToTheTarget) {
    auto state = openBoard();
    auto unit = place(*state, {"walker", Player::player1, {2, 2}});
    const auto result = Pathfinder(*state).findPath(*unit, {4, 5});
    ASSERT_TRUE(result.found);
    // Two rows down and three columns across make 5 steps; the path has 6 cells because it counts
    // the start.
    EXPECT_EQ(result.cost, 5);
    ASSERT_EQ(result.path.size(), 6u);
    EXPECT_EQ(result.path.front(), Position(2, 2));
    EXPECT_EQ(result.path.back(), Position(4, 5));
    for (std::size_t i = 1; i < result.path.size(); ++i) {
        EXPECT_EQ(result.path[i - 1].distanceTo(result.path[i]), 1) << "orthogonal steps only";
    }
}

// Of the routes of equal cost the search takes one fixed route: the walk a unit makes (and so every
// seeded match) depends on which, so the exact cells are pinned here, detours included.
TEST(PathfinderTest, AmongRoutesOfEqualCostTheSameOneIsAlwaysTaken) {
    // The wall leaves columns 0 to 2 and 12 to 14 open. From column 7 both gaps are 5 columns
    // away, so either way round costs 4 rows plus 5 columns out and 5 back, 14 steps, and the left
    // one is the fixed choice. On open ground the fixed route makes its row steps before its
    // column steps. A change in the order in which neighbours are tried would still give the right
    // costs but fail here.
    std::vector<std::string> walled(15, std::string(15, '.'));
    walled[5] = "...#########...";
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        Position from;
        Position to;
        std::vector<Position> route;
    };
    const std::vector<Case> cases = {
        {"down and right",
         std::vector<std::string>(15, std::string(15, '.')),
         {2, 2},
         {4, 5},
         {{2, 2}, {3, 2}, {4, 2}, {4, 3}, {4, 4}, {4, 5}}},
        {"up and left",
         std::vector<std::string>(15, std::string(15, '.')),
         {7, 7},
         {5, 4},
         {{7, 7}, {6, 7}, {5, 7}, {5, 6}, {5, 5}, {5, 4}}},
        {"round a wall with a gap at each end",
         walled,
         {7, 7},
         {3, 7},
         {{7, 7},
          {6, 7},
          {6, 6},
          {6, 5},
          {6, 4},
          {6, 3},
          {6, 2},
          {5, 2},
          {4, 2},
          {3, 2},
          {3, 3},
          {3, 4},
          {3, 5},
          {3, 6},
          {3, 7}}},
    };
    for (const Case& c : cases) {
        auto state = makeState(c.rows);
        auto walker = place(*state, {"walker", Player::player1, c.from});
        for (int run = 0; run < 2; ++run) {
            const auto result = Pathfinder(*state).findPath(*walker, c.to);
            ASSERT_TRUE(result.found) << c.what;
            EXPECT_EQ(result.cost, static_cast<int64_t>(c.route.size()) - 1) << c.what;
            EXPECT_EQ(result.path, c.route) << c.what << ", search " << run + 1;
        }
    }
}

// The searches keep their working tables from one search to the next: whatever boards were
// searched before, in whatever order, a search gives the answer it gives on its own.
TEST(PathfinderTest, ASearchKeepsNothingOfTheSearchesBeforeIt) {
    std::vector<std::string> walled(15, std::string(15, '.'));
    walled[5] = "...#########...";
    struct Query {
        const char* what;
        // Each query owns its board, so the boards and their walkers stay alive through all the
        // rounds while other boards are searched in between.
        std::unique_ptr<GameState> state;
        UnitOnBoardPtr walker;
        Position target;
    };
    std::vector<Query> queries;
    const auto add = [&queries](const char* what, std::unique_ptr<GameState> state, Position from, Position target,
                                int64_t move = 3) {
        // Placed before the state is moved into the query, after which the local pointer is empty.
        auto walker = place(*state, {"walker", Player::player1, from, moveOf(move)});
        queries.push_back({what, std::move(state), std::move(walker), target});
    };
    // A search that reaches every cell it can and then fails, on the largest board.
    add("a walled-off target", makeState(corridor()), {7, 0}, {3, 3});
    add("round a wall", makeState(walled), {7, 7}, {3, 7}, 6);
    add("a small board", openBoard(5), {4, 4}, {0, 0});
    add("a large board", openBoard(21), {20, 0}, {0, 20}, 4);
    add("across a river", makeState(riverBoard()), {6, 3}, {8, 3});

    struct Answer {
        PathResult route;
        std::vector<Position> reachable;
    };
    const auto ask = [](Query& query) {
        // Each time a search of its own, not the one the state keeps.
        query.state->reachabilityCache.reset();
        return Answer{Pathfinder(*query.state).findPath(*query.walker, query.target),
                      Pathfinder(*query.state).reachable(*query.walker)->cells()};
    };
    std::vector<Answer> alone;
    for (Query& query : queries) {
        alone.push_back(ask(query));
    }
    // Makes sure that the answers to compare with include both a failed and a successful search;
    // two equal failures everywhere would prove little.
    EXPECT_FALSE(alone[0].route.found);
    EXPECT_TRUE(alone[1].route.found);
    for (int round = 0; round < 2; ++round) {
        // k goes down from 4 to 0, the reverse of the first pass, and then again. The board of 5
        // is thus searched both after one of 15 and after the one of 21, so tables left too large
        // or filled with old marks would show in a changed route or cell list.
        for (std::size_t k = queries.size(); k-- > 0;) {
            SCOPED_TRACE(queries[k].what);
            const Answer again = ask(queries[k]);
            EXPECT_EQ(again.route, alone[k].route);
            EXPECT_EQ(again.reachable, alone[k].reachable);
        }
    }
}

TEST(PathfinderTest, TargetsOffTheBoardBlockedOrTakenAreUnreachable) {
    std::vector<std::string> rows(15, std::string(15, '.'));
    rows[3][3] = '#';
    rows[4][4] = ' ';
    auto state = makeState(rows);
    auto unit = place(*state, {"walker", Player::player1, {5, 5}});
    place(*state, {"friend", Player::player1, {5, 7}});
    place(*state, {"foe", Player::player2, {6, 5}});
    const Pathfinder finder(*state);
    // Rows and columns run from 0 to 14, so -1 and 15 lie just outside and have to be turned down
    // without a tile to look at. The friend's cell at (5,7) fails like the foe's: a friend may be
    // passed but not stood on.
    for (const Position& target : {Position(-1, 5), Position(15, 5), Position(5, 15), Position(3, 3), Position(4, 4),
                                   Position(5, 7), Position(6, 5)}) {
        const auto result = finder.findPath(*unit, target);
        EXPECT_FALSE(result.found) << target;
        EXPECT_TRUE(result.path.empty()) << target;
    }
}

TEST(PathfinderTest, AWalkerPassesOnlyFriendlyMobileUnitsThatDoNotBlock) {
    // The blocker stands at (7,1), between the walker and its target, so passes tells whether that
    // one cell may be crossed. Owners have to be equal for it, and two missing owners count as
    // equal, while a missing owner against player1 does not. A blocker with blocksMovement, or a
    // structure that cannot move, closes the way even for its own side.
    struct Case {
        const char* what;
        std::optional<Player> walkerOwner;
        std::optional<Player> blockerOwner;
        std::function<void(CardModel&)> blockerCard;
        UnitOptions blockerOptions;
        bool passes;
    };
    const auto structure = [](bool canMove) {
        return [canMove](CardModel& card) {
            card.stats->is_structure = true;
            card.stats->canMove = canMove;
        };
    };
    const Case cases[] = {
        {"ally", Player::player1, Player::player1, nullptr, {}, true},
        {"enemy", Player::player1, Player::player2, nullptr, {}, false},
        {"ally that blocks movement", Player::player1, Player::player1, nullptr, UnitOptions{}.withBlocksMovement(true),
         false},
        {"immobile allied structure", Player::player1, Player::player1, structure(false), {}, false},
        {"mobile allied structure", Player::player1, Player::player1, structure(true), {}, true},
        {"two ownerless units", std::nullopt, std::nullopt, nullptr, {}, true},
        {"ownerless in the way of a side", Player::player1, std::nullopt, nullptr, {}, false},
    };
    for (const auto& c : cases) {
        auto state = makeState(corridor());
        auto walker = place(*state, {"walker", c.walkerOwner, {7, 0}});
        place(*state, {"blocker", c.blockerOwner, {7, 1}, c.blockerCard, c.blockerOptions});
        const Pathfinder finder(*state);
        const auto result = finder.findPath(*walker, {7, 3});
        EXPECT_EQ(result.found, c.passes) << c.what;
        if (c.passes) {
            // The straight way costs 3, so crossing a friend's cell costs the same as any other
            // step.
            EXPECT_EQ(result.cost, 3) << c.what;
        }
        EXPECT_FALSE(finder.findPath(*walker, {7, 1}).found) << c.what << ": never ends on another unit";
    }
}

TEST(PathfinderTest, AFlierCrossesUnitsButNotFliersOrBlockedGround) {
    // The obstacle is a function on the whole state because some cases place a unit and others
    // change or remove the tile. It sits at (7,1) in the corridor, so a flier has to go over it:
    // being in the air lifts it past units on the ground, even a building that blocks movement,
    // but not past another flier or ground that is blocked or gone.
    struct Case {
        const char* what;
        std::function<void(GameState&)> obstacle;
        bool passes;
    };
    const Case cases[] = {
        {"enemy",
         [](GameState& s) {
             place(s, {"foe", Player::player2, {7, 1}});
         },
         true},
        {"wall building",
         [](GameState& s) {
             place(s, {"wall",
                       Player::player2,
                       {7, 1},
                       nullptr,
                       UnitOptions{}.withCategory(UnitCategory::building).withBlocksMovement(true)});
         },
         true},
        {"enemy flier",
         [](GameState& s) {
             place(s, {"bird", Player::player2, {7, 1}})->addStatusEffect("flying");
         },
         false},
        {"blocked tile",
         [](GameState& s) {
             s.getTile({7, 1})->type = TileType::blocked;
         },
         false},
        {"missing tile", [](GameState& s) { s.tiles.erase(Position(7, 1)); }, false},
    };
    for (const auto& c : cases) {
        auto state = makeState(corridor());
        auto flier = place(*state, {"flier", Player::player1, {7, 0}});
        flier->addStatusEffect("flying");
        c.obstacle(*state);
        const auto result = Pathfinder(*state).findPath(*flier, {7, 3});
        EXPECT_EQ(result.found, c.passes) << c.what;
    }
}

TEST(PathfinderTest, FlyingPrintedOnTheCardOutlivesABuffThatRemovesIt) {
    auto state = makeState(corridor());
    // Flying is written on the card as a passive effect here, not granted by a layer. The foe at
    // (7,1) closes the corridor to a walker, so a route to (7,3) means that the unit still counts
    // as flying after the buff took the ability away.
    auto printed = place(*state, {"printed", Player::player1, {7, 0}, [](CardModel& card) {
                                      CardEffect flying;
                                      flying.trigger = "passive";
                                      flying.effect = "flying";
                                      card.effects.push_back(flying);
                                  }});
    place(*state, {"foe", Player::player2, {7, 1}});
    printed->layer(StatLayerId::buff).removedAbilities.push_back("flying");
    EXPECT_TRUE(Pathfinder(*state).findPath(*printed, {7, 3}).found);

    auto state2 = makeState(corridor());
    auto granted = place(*state2, {"granted", Player::player1, {7, 0}});
    place(*state2, {"foe", Player::player2, {7, 1}});
    // The same buff does work on flying that came from the item layer: the route exists before the
    // removal and is gone after it, on one and the same board.
    granted->layer(StatLayerId::item).abilities.push_back("flying");
    EXPECT_TRUE(Pathfinder(*state2).findPath(*granted, {7, 3}).found);
    granted->layer(StatLayerId::buff).removedAbilities.push_back("flying");
    EXPECT_FALSE(Pathfinder(*state2).findPath(*granted, {7, 3}).found);
}

// --- Water ---

TEST(PathfinderTest, AWalkerWadesOneStepIntoARiverAndOnlyOntoTheTarget) {
    auto state = makeState(riverBoard());
    auto walker = place(*state, {"walker", Player::player1, {6, 3}});
    const Pathfinder finder(*state);

    // From the bank at (6,3) the walker enters the river at (7,3), and the next step has to be the
    // target itself. (8,3) is therefore reached in 2 steps, while (9,3) would need one step more
    // after the water.
    const auto across = finder.findPath(*walker, {8, 3});
    ASSERT_TRUE(across.found);
    EXPECT_EQ(across.cost, 2);
    EXPECT_EQ(across.path, (std::vector<Position>{{6, 3}, {7, 3}, {8, 3}}));
    EXPECT_FALSE(finder.findPath(*walker, {9, 3}).found) << "no going on after the crossing";
    EXPECT_TRUE(finder.findPath(*walker, {7, 5}).found) << "a river cell itself can be the end";

    // A bridge is dry land for every rule.
    state->getTile({7, 5})->upgrade = TileUpgrade::woodBridge();
    // Across the bridge the way is 2 columns over, 3 rows down and 2 columns back, 7 steps. The
    // tile was changed directly, without noteBoardChange, and the same finder sees it at once:
    // findPath reads the board as it is, unlike the kept reachable searches.
    const auto bridged = finder.findPath(*walker, {9, 3});
    ASSERT_TRUE(bridged.found);
    EXPECT_EQ(bridged.cost, 7);
    EXPECT_NE(std::find(bridged.path.begin(), bridged.path.end(), Position(7, 5)), bridged.path.end());
}

TEST(PathfinderTest, AWalkerStartingInWaterMayOnlyClimbOut) {
    auto state = makeState(riverBoard());
    auto wader = place(*state, {"wader", Player::player1, {7, 3}});
    const Pathfinder finder(*state);
    EXPECT_TRUE(finder.findPath(*wader, {5, 3}).found);
    // The neighbour in the river is one cell away, but the first step has to lead onto land:
    // (6,3), (6,4), (7,4) or the same by the other bank, 3 steps.
    const auto along = finder.findPath(*wader, {7, 4});
    ASSERT_TRUE(along.found) << "out and back in";
    EXPECT_EQ(along.cost, 3);
}

TEST(PathfinderTest, SwimmersAndFliersCrossOpenWater) {
    auto state = makeState(riverBoard());
    auto swimmer = place(*state, {"swimmer", Player::player1, {6, 3}, terrain({"grass", "river"})});
    auto flier = place(*state, {"flier", Player::player1, {6, 9}});
    flier->addStatusEffect("flying");
    const Pathfinder finder(*state);
    // Three rows down through the river, a route refused to a walker that can only wade. With
    // river in its terrain list a unit goes on from the water as from land.
    EXPECT_EQ(finder.findPath(*swimmer, {9, 3}).cost, 3);
    EXPECT_EQ(finder.findPath(*swimmer, {7, 0}).cost, 4);
    EXPECT_EQ(finder.findPath(*flier, {9, 9}).cost, 3);
}

TEST(PathfinderTest, AtEqualCostTheRouteOverLandWins) {
    // Both ways round the corner cost 2, and the one with water is allowed, since the target
    // follows directly on the river cell. With the water at (1,0) the preference for land also has
    // to overrule the usual choice of the row step first.
    for (const bool waterBelow : {true, false}) {
        std::vector<std::string> rows(15, std::string(15, '.'));
        (waterBelow ? rows[1][0] : rows[0][1]) = '~';
        auto state = makeState(rows);
        auto walker = place(*state, {"walker", Player::player1, {0, 0}});
        const auto result = Pathfinder(*state).findPath(*walker, {1, 1});
        ASSERT_TRUE(result.found);
        ASSERT_EQ(result.path.size(), 3u);
        EXPECT_EQ(result.path[1], waterBelow ? Position(0, 1) : Position(1, 0));
    }
}

TEST(PathfinderTest, AMovementTerrainListKeepsTheUnitOnItsKinds) {
    std::vector<std::string> rows = riverBoard();
    // The bridge splits the river at column 5. It counts as dry land, so a unit limited to river
    // and ocean can neither stop on it nor go over it.
    rows[7][5] = '=';
    auto state = makeState(rows);
    auto eel = place(*state, {"eel", Player::player1, {7, 3}, [](CardModel& card) {
                                  card.stats->movementTerrain = std::vector<std::string>{"river", "ocean"};
                                  card.stats->move = 5;
                              }});
    const Pathfinder finder(*state);
    EXPECT_EQ(finder.findPath(*eel, {7, 0}).cost, 3) << "water to water";
    EXPECT_FALSE(finder.findPath(*eel, {6, 3}).found) << "no land";
    EXPECT_FALSE(finder.findPath(*eel, {7, 5}).found) << "no bridge";
    EXPECT_FALSE(finder.findPath(*eel, {7, 6}).found) << "not over the bridge either";

    const auto reachable = finder.getReachablePositions(*eel);
    EXPECT_TRUE(reachable.contains({7, 0}));
    EXPECT_TRUE(reachable.contains({7, 4}));
    EXPECT_FALSE(reachable.contains({7, 5}));
    EXPECT_FALSE(reachable.contains({6, 3}));
    // A move of 5 would reach column 8 on open water, so it is the bridge that ends the range:
    // columns 0, 1, 2 and 4 remain.
    EXPECT_EQ(reachable.size(), 4u) << "columns 0 to 4 of the river, less its own cell";

    auto stranded = place(*state, {"stranded", Player::player1, {3, 3}, terrain({})});
    EXPECT_TRUE(finder.getReachablePositions(*stranded).empty()) << "an empty list allows nothing";
    EXPECT_FALSE(finder.findPath(*stranded, {3, 4}).found);
}

// --- Larger units ---

TEST(PathfinderTest, ALargeUnitMayReuseItsOwnCellsButNeedsRoomForAllOfThem) {
    auto state = openBoard();
    // The position is the top left cell of the footprint: at (7,7) this unit covers rows 7 and 8,
    // columns 7 and 8. From (9,7) it would cover (10,8), and from (14,3) it would need row 15,
    // while at (13,3) it ends on row 14. The step to (7,8) overlaps two of its own cells, which
    // must not count as taken.
    auto giant = place(*state, {"giant", Player::player1, {7, 7}, [](CardModel& card) {
                                    card.stats->width = 2;
                                    card.stats->height = 2;
                                }});
    place(*state, {"foe", Player::player2, {10, 8}});
    const Pathfinder finder(*state);
    EXPECT_EQ(finder.findPath(*giant, {7, 8}).cost, 1);
    EXPECT_FALSE(finder.findPath(*giant, {9, 7}).found) << "its footprint there covers the foe at (10,8)";
    EXPECT_FALSE(finder.findPath(*giant, {14, 3}).found) << "its footprint would leave the board";
    EXPECT_TRUE(finder.findPath(*giant, {13, 3}).found);

    const auto reachable = finder.getReachablePositions(*giant);
    EXPECT_TRUE(reachable.contains({7, 8}));
    EXPECT_TRUE(reachable.contains({6, 7}));
    EXPECT_FALSE(reachable.contains({9, 7}));
    EXPECT_FALSE(reachable.contains({7, 7}));
}

TEST(PathfinderTest, AFootprintBelowOneCellStillMeetsWallsAndUnits) {
    auto state = makeState(corridor());
    auto flat = place(*state, {"flat", Player::player1, {7, 3}});
    place(*state, {"foe", Player::player2, {7, 6}});
    const Pathfinder finder(*state);
    // At least the unit's own cell counts, even for a size of zero or less. If such a footprint
    // held no cells, nothing would be checked and the unit would go through walls and the foe.
    // From (7,3) the foe at (7,6) leaves (7,5) as the last free cell, 2 steps away.
    for (const auto& [width, height] : {std::pair<int64_t, int64_t>{0, 1}, {1, 0}, {-3, -3}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        flat->width = width;
        flat->height = height;
        EXPECT_FALSE(finder.findPath(*flat, {3, 3}).found) << "a wall cell";
        EXPECT_FALSE(finder.findPath(*flat, {7, 9}).found) << "the foe closes the corridor";
        EXPECT_FALSE(finder.findPath(*flat, {7, 6}).found) << "the foe's own cell";
        EXPECT_EQ(finder.findPath(*flat, {7, 5}).cost, 2);
        const auto reachable = finder.getReachablePositions(*flat);
        EXPECT_FALSE(reachable.contains({6, 3}));
        EXPECT_FALSE(reachable.contains({8, 3}));
        EXPECT_TRUE(reachable.contains({7, 1}));
        EXPECT_TRUE(reachable.contains({7, 5}));
    }
}

// --- Reachable cells ---

TEST(PathfinderTest, ReachableCellsStayWithinTheMoveAndStopAtTheRiver) {
    auto state = makeState(riverBoard());
    auto walker = place(*state, {"walker", Player::player1, {6, 3}, moveOf(3)});
    const auto reachable = Pathfinder(*state).getReachablePositions(*walker);

    EXPECT_FALSE(reachable.contains({6, 3})) << "not its own cell";
    ASSERT_TRUE(reachable.contains({7, 3}));
    EXPECT_EQ(reachable.at({7, 3}).path, (std::vector<Position>{{6, 3}, {7, 3}}));
    EXPECT_FALSE(reachable.contains({8, 3})) << "found as a route, but no walk goes on from the river";
    ASSERT_TRUE(reachable.contains({7, 5}));
    EXPECT_EQ(reachable.at({7, 5}).cost, 3);
    EXPECT_TRUE(reachable.contains({3, 3}));
    EXPECT_FALSE(reachable.contains({2, 3}));
    // The diamond of 3 steps around (6,3) is 25 cells; less its own and the 4 past the river.
    EXPECT_EQ(reachable.size(), 20u);
    // Each entry carries a full route and not just a cost: it starts on the walker's cell, ends on
    // the key it is stored under, and costs one less than its number of cells.
    for (const auto& [cell, route] : reachable) {
        EXPECT_TRUE(route.found);
        EXPECT_EQ(route.cost, static_cast<int64_t>(route.path.size()) - 1) << cell;
        EXPECT_EQ(route.path.front(), Position(6, 3));
        EXPECT_EQ(route.path.back(), cell);
    }
}

TEST(PathfinderTest, ReachableCellsPassFriendsWithoutEndingOnThem) {
    auto state = makeState(corridor());
    auto walker = place(*state, {"walker", Player::player1, {7, 0}, moveOf(3)});
    place(*state, {"friend", Player::player1, {7, 1}});
    // The friend's cell uses up one of the 3 steps but is not offered as an end, so (7,2) and
    // (7,3) remain.
    const auto reachable = Pathfinder(*state).getReachablePositions(*walker);
    EXPECT_FALSE(reachable.contains({7, 1}));
    ASSERT_TRUE(reachable.contains({7, 2}));
    EXPECT_EQ(reachable.at({7, 2}).cost, 2);
    EXPECT_TRUE(reachable.contains({7, 3}));
    EXPECT_EQ(reachable.size(), 2u);
}

TEST(PathfinderTest, AWaterloggedWalkerReachesOnlyItsNeighbours) {
    auto state = openBoard();
    auto walker = place(*state, {"walker", Player::player1, {7, 7}, moveOf(4)});
    walker->addStatusEffect("waterlogged");
    // With a move of 4 on open ground the unit would have 40 cells to go to; waterlogged cuts that
    // to the four next to it.
    EXPECT_EQ(Pathfinder(*state).getReachablePositions(*walker).size(), 4u);
}

// --- The searches kept for an unchanged board ---

TEST(PathfinderTest, AnUnchangedBoardAnswersAgainFromTheFirstSearch) {
    auto state = makeState(riverBoard());
    auto walker = place(*state, {"walker", Player::player1, {6, 3}, moveOf(3)});
    auto other = place(*state, {"other", Player::player1, {2, 10}});
    // Each call uses a new Pathfinder, so an equal address means that the search is kept with the
    // state and not with the finder. first holds on to the result, so a later search cannot turn
    // up at the same address by chance.
    const auto first = Pathfinder(*state).reachable(*walker);
    EXPECT_EQ(Pathfinder(*state).reachable(*walker).get(), first.get());
    EXPECT_NE(Pathfinder(*state).reachable(*other).get(), first.get()) << "each unit has its own search";
    EXPECT_EQ(Pathfinder(*state).reachable(*walker).get(), first.get()) << "and keeps it beside the others";

    // The kept search and its map form list the same cells in the same order, with the same routes.
    const auto routes = Pathfinder(*state).getReachablePositions(*walker);
    ASSERT_EQ(routes.size(), first->size());
    std::size_t index = 0;
    for (const auto& [cell, route] : routes) {
        // Walks both forms side by side, which checks the order as well as the contents: code that
        // goes through the cells gets the same sequence from either form.
        EXPECT_EQ(first->cells()[index++], cell);
        EXPECT_EQ(first->pathTo(cell), route) << cell;
    }
    // Asking for a cell outside the search is allowed and gives an unreachable result, also for
    // the start, where findPath would report a route of cost 0.
    EXPECT_EQ(first->pathTo({6, 3}), PathResult::unreachable()) << "its own cell";
    EXPECT_EQ(first->pathTo({8, 3}), PathResult::unreachable()) << "past the river";
}

TEST(PathfinderTest, EveryChangeThatMattersToAMoveIsSearchedAgain) {
    struct Case {
        const char* what;
        // The walker at (7,0) in the corridor, moving 3 unless a case changes it.
        std::function<void(GameState&, UnitOnBoardPtr&)> before;
        std::function<void(GameState&, UnitOnBoardPtr&)> change;
    };
    const auto foeAt = [](int col) {
        return [col](GameState& s, UnitOnBoardPtr&) { place(s, {"foe", Player::player2, {7, col}}); };
    };
    const auto nothing = [](GameState&, UnitOnBoardPtr&) {};
    // Looks the foe up at the moment of the change, so a case that uses it has to have placed it
    // in its before step.
    const auto foe = [](GameState& s) { return *s.unitsById.get("foe"); };
    const Case cases[] = {
        {"a unit moves into the way", foeAt(5),
         [&](GameState& s, UnitOnBoardPtr&) {
             // At column 5 the foe is out of reach of a move of 3 and changes nothing; at column 2
             // it leaves only (7,1).
             ASSERT_TRUE(s.moveUnit(foe(s), {7, 2}));
         }},
        {"a unit is summoned into the way", nothing, foeAt(2)},
        {"a unit in the way dies", foeAt(2), [&](GameState& s, UnitOnBoardPtr&) { s.removeUnit(foe(s)); }},
        {"a wall goes up", nothing,
         [](GameState& s, UnitOnBoardPtr&) {
             // The wall belongs to the walker's own side, so it is blocksMovement that closes the
             // way and not the owner.
             place(s, {"wall",
                       Player::player1,
                       {7, 2},
                       nullptr,
                       UnitOptions{}.withCategory(UnitCategory::building).withBlocksMovement(true)});
         }},
        {"a unit in the way is put back in place", foeAt(2),
         [&](GameState& s, UnitOnBoardPtr&) {
             ASSERT_TRUE(s.relocateUnit(foe(s), {7, 6}));
         }},
        {"a bridge is built over the river",
         [](GameState& s, UnitOnBoardPtr&) {
             s.getTile({7, 2})->type = TileType::river;
         },
         [](GameState& s, UnitOnBoardPtr&) {
             s.getTile({7, 2})->upgrade = TileUpgrade::woodBridge();
             // A tile changed through its pointer tells the state nothing, so this call is what
             // makes the kept search stale. As a river, (7,2) could be entered but not left, so
             // (7,3) comes within reach only with the bridge.
             s.noteBoardChange();
         }},
        {"the walker is waterlogged", nothing,
         [](GameState&, UnitOnBoardPtr& walker) { walker->addStatusEffect("waterlogged"); }},
        {"the walker's move grows", nothing,
         [](GameState&, UnitOnBoardPtr& walker) { walker->layer(StatLayerId::buff).move += 2; }},
        {"the walker takes wing", foeAt(2),
         [](GameState&, UnitOnBoardPtr& walker) { walker->addStatusEffect("flying"); }},
        {"a unit a flier passes over takes wing",
         [&](GameState& s, UnitOnBoardPtr& walker) {
             walker->addStatusEffect("flying");
             // The walker flies before the first search, so it passes over the foe; once the foe
             // flies too, the way is closed. The change touches neither the board nor the walker,
             // only the abilities of another unit.
             foeAt(2)(s, walker);
         },
         [&](GameState& s, UnitOnBoardPtr&) { foe(s)->layer(StatLayerId::buff).abilities.push_back("flying"); }},
        {"the side of a unit in the way leaves the match",
         [&](GameState& s, UnitOnBoardPtr& walker) {
             s.removeUnit(walker);
             // An ownerless walker is stopped by a unit of player2, so the foe at (7,2) closes the
             // way at first. It takes the place of the player1 walker on the same cell.
             walker = place(s, {"ownerless", std::nullopt, {7, 0}, moveOf(3)});
             foeAt(2)(s, walker);
         },
         [](GameState& s, UnitOnBoardPtr&) { s.removePlayer(Player::player2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto state = makeState(corridor());
        auto walker = place(*state, {"walker", Player::player1, {7, 0}, moveOf(3)});
        c.before(*state, walker);
        // Copies the cells and leaves the search itself in the cache, so that the next call could
        // wrongly return it.
        const std::vector<Position> before = Pathfinder(*state).reachable(*walker)->cells();

        c.change(*state, walker);
        const std::vector<Position> after = Pathfinder(*state).reachable(*walker)->cells();
        // Emptying the cache forces a true search, the measure for the answer before it. Equality
        // alone would also hold for a change that does nothing, so the last check demands that the
        // cells differ from those before the change.
        state->reachabilityCache.reset();
        const std::vector<Position> searchedAfresh = Pathfinder(*state).reachable(*walker)->cells();
        EXPECT_EQ(after, searchedAfresh);
        EXPECT_NE(after, before) << "the change makes a difference to the walker";
    }
}

} // namespace
} // namespace zd
