/*
 * Checks how known enemies are turned into two per-cell maps, threat and suspicion, as seen by
 * player2. Each enemy's damage is full on its own cell and falls evenly with distance until it
 * runs out just past its reach, which is move plus attack range. A test places enemies, lets
 * vision be worked out for player2, builds the map and compares it cell by cell with hand-computed
 * values. Vision has to be refreshed before a map is built, because the map counts what player2
 * knows or remembers, not where units really stand.
 */
#include "game/ai/threat_heatmap.h"

#include "game/ai/ai_personality.h"
#include "game/test_board.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zd::test {
namespace {

// A 6 x 6 board watched by player2 from its far corner, which sees every cell and reveals
// stealthed and invisible units anywhere.
struct HeatmapBoard {
    std::unique_ptr<GameState> state = openBoard(6);
    AIPersonality personality = AIPersonality::defaultPersonality();
    UnitOnBoardPtr watcher;

    HeatmapBoard() {
        // The farthest cell, (0, 0), is 10 steps from (5, 5), so a range of 12 covers the board
        // with room to spare. The watcher belongs to player2 itself and therefore adds nothing to
        // the map.
        watcher = place(*state, {"watcher", Player::player2, {5, 5}, [](CardModel& card) {
                                     card.stats->visionRange = 12;
                                     card.stats->stealthVisionRange = 12;
                                     card.stats->invisibilityVisionRange = 12;
                                 }});
    }
    // An enemy of player2 with the given move, attack range and ATK.
    UnitOnBoardPtr enemy(const std::string& id, Position cell, int64_t move, int64_t range, int64_t atk,
                         const std::function<void(UnitOnBoard&)>& change = nullptr) {
        auto unit = place(*state, {id, Player::player1, cell});
        unit->move = move;
        unit->attackRange = range;
        unit->atk = atk;
        // The change runs last, so it can override the move, range and ATK set above as well as
        // touch other fields.
        if (change) {
            change(*unit);
        }
        return unit;
    }
    ThreatHeatmap compute() {
        // Refreshing vision here means that a test can move units or alter the watcher first and
        // still get a map of what player2 knows at that moment.
        state->calculateVision(Player::player2);
        return ThreatHeatmap::compute(state->boardSquareSize(), Player::player2, personality, *state);
    }
};

// Cell (row, col) to its value.
using HeatCells = std::map<std::pair<int, int>, double>;

// Every cell of the board with a value other than 0, and the cells just off it.
HeatCells nonZero(const ThreatHeatmap& heatmap, bool suspicion = false) {
    HeatCells cells;
    // Starting at -1 and ending at size() takes in a ring of cells outside the board, so a value
    // leaking over the edge appears as an extra entry and fails the comparison.
    for (int row = -1; row <= heatmap.size(); ++row) {
        for (int col = -1; col <= heatmap.size(); ++col) {
            const double value = suspicion ? heatmap.getSuspicion({row, col}) : heatmap.getThreat({row, col});
            if (value != 0.0) {
                cells[{row, col}] = value;
            }
        }
    }
    return cells;
}

void expectCells(const HeatCells& actual, const HeatCells& expected, const std::string& label) {
    // Equal sizes together with every expected cell being present mean that the two sets of cells
    // are the same. A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (const auto& [cell, value] : expected) {
        ASSERT_TRUE(actual.contains(cell)) << label << " (" << cell.first << ", " << cell.second << ")";
        EXPECT_NEAR(actual.at(cell), value, 1e-9) << label << " (" << cell.first << ", " << cell.second << ")";
    }
}

// One enemy with reach 2 and damage 4 in the corner: full value on its cell, falling by a third
// per step, nothing beyond the reach or off the board.
const HeatCells kCornerDiamond = {
    {{0, 0}, 4.0},       {{0, 1}, 8.0 / 3.0}, {{1, 0}, 8.0 / 3.0},
    {{0, 2}, 4.0 / 3.0}, {{1, 1}, 4.0 / 3.0}, {{2, 0}, 4.0 / 3.0},
};

TEST(ThreatHeatmap, ASeenEnemySpreadsItsDamageOverItsReach) {
    HeatmapBoard board;
    // Reach is 1 + 1 = 2, so a cell at distance d gets 4 * (1 - d / 3): 4 at 0, 8/3 at 1, 4/3 at 2
    // and nothing at 3.
    board.enemy("raider", {0, 0}, 1, 1, 4);
    const ThreatHeatmap heatmap = board.compute();
    expectCells(nonZero(heatmap), kCornerDiamond, "threat");
    EXPECT_TRUE(nonZero(heatmap, true).empty()) << "a unit in plain sight raises no suspicion";
}

TEST(ThreatHeatmap, ARememberedEnemyCountsAtItsLastCellByConfidence) {
    HeatmapBoard board;
    auto raider = board.enemy("raider", {0, 0}, 1, 1, 4);
    board.state->turnNumber = 2;
    // This sighting on turn 2 is what the map later falls back on. Without it the raider would
    // never have been seen and would add no threat.
    board.state->calculateVision(Player::player2);
    // Four turns later it has walked off where the watcher, now blind, cannot see it.
    board.state->turnNumber = 6;
    ASSERT_TRUE(board.state->moveUnit(raider, {0, 3}));
    // Blinding the watcher keeps the vision refresh inside compute() from finding the raider at
    // (0, 3), so the remembered cell (0, 0) stays the centre of the threat.
    board.watcher->visionRange = 0;
    const ThreatHeatmap heatmap = board.compute();

    HeatCells half;
    for (const auto& [cell, value] : kCornerDiamond) {
        half[cell] = value * 0.5;
    }
    expectCells(nonZero(heatmap), half, "threat at confidence 0.5");
}

TEST(ThreatHeatmap, WhoAddsThreatAndHowMuch) {
    struct Case {
        const char* name;
        int64_t move;
        int64_t range;
        int64_t atk;
        std::function<void(UnitOnBoard&)> change;
        // The threat on the unit's own cell (2, 2); 0 when it adds none.
        double ownCell;
    };
    const std::vector<Case> cases = {
        {"a plain fighter", 1, 1, 3, nullptr, 3.0},
        {"a wall that cannot attack", 0, 0, 0, [](UnitOnBoard& u) { u.category = UnitCategory::building; }, 0.0},
        {"a castle with ATK but no reach", 0, 0, 5, [](UnitOnBoard& u) { u.category = UnitCategory::building; }, 0.0},
        {"a tower that can attack", 0, 2, 3,
         [](UnitOnBoard& u) {
             // As a building with reach 2 it still counts, even with its basic attack manifests
             // emptied: ATK and reach decide, not the category or that list.
             u.category = UnitCategory::building;
             u.basicAttackManifests.clear();
         },
         3.0},
        {"no move and no reach", 0, 0, 6, nullptr, 0.0},
        {"no ATK at all", 2, 1, 0, nullptr, 0.0},
        {"a dead unit", 2, 1, 5, [](UnitOnBoard& u) { u.currentHp = 0; }, 0.0},
        {"a manifest ATK above its ATK", 1, 1, 3, [](UnitOnBoard& u) { u.manifestAtk.insert_or_assign("fire", 6); },
         6.0},
        {"a manifest ATK below its ATK", 1, 1, 5, [](UnitOnBoard& u) { u.manifestAtk.insert_or_assign("fire", 2); },
         5.0},
    };
    for (const auto& c : cases) {
        HeatmapBoard board;
        board.enemy("enemy", {2, 2}, c.move, c.range, c.atk, c.change);
        const ThreatHeatmap heatmap = board.compute();
        EXPECT_NEAR(heatmap.getThreat({2, 2}), c.ownCell, 1e-9) << c.name;
        // A zero on the unit's own cell could still hide values on its neighbours, so the whole
        // map must be empty for a unit that adds no threat.
        if (c.ownCell == 0.0) {
            EXPECT_TRUE(nonZero(heatmap).empty()) << c.name;
        }
    }
}

TEST(ThreatHeatmap, ContributionsOfSeveralEnemiesAddUp) {
    HeatmapBoard board;
    // With reach 1 the value halves at one step: the left unit gives 2 * 1/2 = 1 and the right one
    // 4 * 1/2 = 2 to the cell between them. Neither reaches the other's cell, two steps away.
    board.enemy("left", {2, 0}, 1, 0, 2);
    board.enemy("right", {2, 2}, 1, 0, 4);
    const ThreatHeatmap heatmap = board.compute();
    // Reach 1 each: the cell between them gets half of each.
    EXPECT_NEAR(heatmap.getThreat({2, 1}), 1.0 + 2.0, 1e-9);
    EXPECT_NEAR(heatmap.getThreat({2, 0}), 2.0, 1e-9);
    EXPECT_NEAR(heatmap.getThreat({2, 2}), 4.0, 1e-9);
}

TEST(ThreatHeatmap, HiddenEnemiesRaiseSuspicionByTheAwarenessWeights) {
    struct Case {
        const char* name;
        const char* status;
        double stealthAwareness;
        double invisibilityAwareness;
        double suspicion;
    };
    const Case cases[] = {
        {"stealthed, stealth awareness 0.5", "Stealthed", 0.5, 0.9, 2.0},
        {"invisible uses the invisibility weight", "Invisible", 0.5, 0.25, 1.0},
        {"stealthed with only invisibility awareness", "Stealthed", 0.0, 0.5, 0.0},
        {"both weights 0", "Invisible", 0.0, 0.0, 0.0},
    };
    // Suspicion is the threat value times the weight that matches the status: 4 * 0.5 = 2 when
    // stealthed, 4 * 0.25 = 1 when invisible. The other weight must not stand in, so a stealthed
    // unit with stealth awareness 0 gives 0.
    for (const auto& c : cases) {
        HeatmapBoard board;
        board.personality.territory.stealthAwareness = c.stealthAwareness;
        board.personality.territory.invisibilityAwareness = c.invisibilityAwareness;
        board.enemy("lurker", {2, 2}, 1, 1, 4, [&](UnitOnBoard& u) { u.statusEffects.push_back(c.status); });
        const ThreatHeatmap heatmap = board.compute();
        EXPECT_NEAR(heatmap.getThreat({2, 2}), 4.0, 1e-9) << c.name << ": a known hidden enemy threatens too";
        EXPECT_NEAR(heatmap.getSuspicion({2, 2}), c.suspicion, 1e-9) << c.name;
        // Cell (2, 4) is two steps away, at the full reach of 2, where one third of the value is
        // left.
        EXPECT_NEAR(heatmap.getSuspicion({2, 4}), c.suspicion / 3.0, 1e-9) << c.name << ": the edge of its reach";
        if (c.stealthAwareness <= 0 && c.invisibilityAwareness <= 0) {
            EXPECT_TRUE(nonZero(heatmap, true).empty()) << c.name;
        }
    }
}

TEST(ThreatHeatmap, AnEmptyHeatmapReadsZeroEverywhere) {
    // A default-built map has had no board computed into it, yet reading any cell must give 0
    // rather than fail.
    const ThreatHeatmap empty;
    EXPECT_EQ(empty.getThreat({0, 0}), 0.0);
    EXPECT_EQ(empty.getSuspicion({3, 3}), 0.0);
    HeatmapBoard board;
    EXPECT_TRUE(nonZero(board.compute()).empty()) << "no enemy known";
}

// The computer makes its map again every turn in the room of the last one: what the last turn
// held must not show through, whether the enemy moved, stopped hiding or left, or the board shrank.
TEST(ThreatHeatmap, AMapMadeAgainHoldsOnlyWhatIsKnownNow) {
    HeatmapBoard board;
    board.personality.territory.stealthAwareness = 0.5;
    auto lurker =
        board.enemy("lurker", {0, 0}, 1, 1, 4, [](UnitOnBoard& u) { u.statusEffects.push_back("Stealthed"); });
    ThreatHeatmap kept = board.compute();
    ASSERT_FALSE(nonZero(kept, true).empty());

    // Rebuilds the kept map in place and compares it with one built from nothing on the same
    // inputs. Any difference in size or cells is a leftover from the previous build.
    const auto expectSameAsFresh = [&](int boardSize, const std::string& label) {
        board.state->calculateVision(Player::player2);
        kept.recompute(boardSize, Player::player2, board.personality, *board.state);
        const ThreatHeatmap fresh = ThreatHeatmap::compute(boardSize, Player::player2, board.personality, *board.state);
        ASSERT_EQ(kept.size(), fresh.size()) << label;
        expectCells(nonZero(kept), nonZero(fresh), label + ", threat");
        expectCells(nonZero(kept, true), nonZero(fresh, true), label + ", suspicion");
    };
    board.state->moveUnit(lurker, {3, 3});
    expectSameAsFresh(6, "moved");
    lurker->statusEffects.clear();
    expectSameAsFresh(6, "no longer hidden");
    EXPECT_TRUE(nonZero(kept, true).empty());
    // Only the size passed in shrinks; the game state keeps its 6 x 6 board. The lurker at (3, 3)
    // is on the last cell that a 4 x 4 map holds, so its spread is cut off at the edge.
    expectSameAsFresh(4, "a smaller board");
    // The unit goes while the map grows back from 4 to 6, so neither the old cells nor the
    // regained ones may hold a value.
    board.state->removeUnit(lurker);
    expectSameAsFresh(6, "gone");
    EXPECT_TRUE(nonZero(kept).empty());
}

} // namespace
} // namespace zd::test
