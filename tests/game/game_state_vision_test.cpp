/*
 * Checks which cells a side sees on the board and what it remembers of enemies, mostly by driving
 * GameState directly. A typical test builds a board, places units, sets the turn or phase, calls
 * calculateVision and then reads visible cells, concealment answers or last-known records.
 * plainRange, plainSight and plainVision compute sight a second, simpler way, and random boards
 * and whole seeded matches are compared with them in content and in order. The later tests follow
 * the remembered snapshots: expectFogCopyOf compares one with a new copyForFog, while pointer
 * comparisons tell whether a record was kept, refreshed in place or replaced.
 */
#include "game/game_state.h"

#include "game/core/systems/line_of_sight.h"
#include "game/engine/game_manager.h"
#include "game/engine/turn_manager.h"
#include "game/fog_snapshot.h"
#include "game/sim/headless_match.h"
#include "game/test_board.h"
#include "models/shipped_card_set.h"
#include "platform/log.h"
#include "support/after_aura_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace zd {
namespace {

using test::makeState;
using test::openBoard;
using test::place;
using test::UnitSetup;

// The farthest cell (Chebyshev) the side sees from origin.
int reachFrom(const GameState& state, Player player, const Position& origin) {
    // A result of -1 means the side sees nothing at all, which keeps it apart from 0, where only
    // the origin is seen. The maximum runs over the whole side's cells, so it equals one unit's
    // range only while that unit is the side's sole source of sight.
    int reach = -1;
    for (const auto& cell : state.getVisiblePositions(player)) {
        reach = std::max(reach, origin.chebyshevDistanceTo(cell));
    }
    return reach;
}

// Orders by row, then column, for comparisons that care which cells are present and not in what
// order they were found.
template <typename Cells> std::vector<Position> sorted(const Cells& cells) {
    std::vector<Position> list(cells.begin(), cells.end());
    std::sort(list.begin(), list.end(),
              [](const Position& a, const Position& b) { return std::tie(a.row, a.col) < std::tie(b.row, b.col); });
    return list;
}

// The range is captured by value, so the returned function stays valid after this call ends. It
// writes the base range on the card, before night and bonuses are counted.
auto visionOf(int64_t range) {
    return [range](CardModel& card) { card.stats->visionRange = range; };
}

// The id and the owner are the parts that vary: the owner decides whether a detector may reveal
// the trap, since a side's own trap stays unmarked.
TileTrap trapOf(const std::string& id, Player owner) {
    TileTrap trap;
    trap.id = id;
    trap.cardId = "snare";
    trap.cardName = "Snare";
    trap.owner = owner;
    return trap;
}

// Gives a card the passive effect that makes its unit a detector; without it, enemy traps in plain
// sight stay unrevealed.
CardEffect trapDetection() {
    CardEffect effect;
    effect.trigger = "passive";
    effect.effect = "trap_detection";
    return effect;
}

// --- Sight ranges ---

TEST(VisionTest, NightShortensSightUnlessTheUnitHasNightVision) {
    // Turns 1 to 3 are Sun and 4 to 6 Moon, so the rows sit on both sides of each change, and turn
    // 7 shows that the cycle starts again.
    struct Case {
        int64_t vision;
        bool nightVision;
        int64_t turn;
        int64_t buffBonus;
        int expectedReach;
    };
    const Case cases[] = {
        {5, false, 1, 0, 5}, // Sun
        {5, false, 3, 0, 5}, // last Sun turn
        {5, false, 4, 0, 4}, // first Moon turn
        {5, false, 6, 0, 4}, // last Moon turn
        {5, false, 7, 0, 5}, // next cycle's Sun
        {5, true, 4, 0, 5},  // night vision
        {1, false, 4, 0, 1}, // never below 1
        {0, false, 4, 0, 0}, // a range already below 1 keeps its value
        {4, false, 1, 2, 6}, // bonuses count
        {4, false, 5, 2, 5}, // and are reduced at night with the rest
    };
    for (const auto& c : cases) {
        auto state = openBoard();
        // Row 0 is seven cells above (7,7), so even the largest expected reach, 6, is not cut
        // short by the top edge.
        auto unit = place(*state, {"scout", Player::player1, {7, 7}, [&](CardModel& card) {
                                       card.stats->visionRange = c.vision;
                                       card.stats->nightVision = c.nightVision;
                                   }});
        // The bonus goes on the unit's buff layer and not on its card, so the rows with a bonus
        // check the sum: 4 + 2 = 6 by day, and 6 - 1 = 5 by night.
        unit->layer(StatLayerId::buff).vision = c.buffBonus;
        state->turnNumber = c.turn;
        state->calculateVision(Player::player1);
        EXPECT_EQ(reachFrom(*state, Player::player1, {7, 7}), c.expectedReach)
            << "vision " << c.vision << ", night vision " << c.nightVision << ", turn " << c.turn;
    }
}

// With range 1, each of the four occupied cells sees a 3 x 3 square, and together they cover a 4 x
// 4 square. An anchor looking out alone would give 9 cells instead of 16.
TEST(VisionTest, EveryFootprintCellOfALargeUnitLooksOut) {
    auto state = openBoard();
    // A 2 x 2 unit anchored at (7,7) covers (7..8, 7..8).
    place(*state, {"giant", Player::player1, {7, 7}, [](CardModel& card) {
                       card.stats->visionRange = 1;
                       card.stats->width = 2;
                       card.stats->height = 2;
                   }});
    state->calculateVision(Player::player1);
    const auto seen = state->getVisiblePositions(Player::player1);
    EXPECT_EQ(seen.size(), 16u) << "rows and columns 6 to 9";
    EXPECT_TRUE(seen.contains({9, 9}));
    // Row 10 is two rows below the unit's lowest row, 8, so it lies past range 1 from whichever
    // footprint cell looks.
    EXPECT_FALSE(seen.contains({10, 9}));
}

// The base cells checked, (12,5) and (14,9), are opposite corners of 3 rows by 5 columns, which
// makes the 15 cells. The scout stands in the far corner, so its four cells do not overlap the
// base and the two counts simply add up.
TEST(VisionTest, DuringSetupASideSeesItsOwnBaseAsWell) {
    auto state = openBoard();
    state->phase = GamePhase::setup;
    place(*state, {"scout", Player::player1, {0, 0}, visionOf(1)});
    state->calculateVision(Player::player1);
    const auto seen = state->getVisiblePositions(Player::player1);
    EXPECT_EQ(seen.size(), 15u + 4u) << "the base's 15 cells and the scout's 2 x 2 corner";
    EXPECT_TRUE(seen.contains({12, 5}));
    EXPECT_TRUE(seen.contains({14, 9}));
    EXPECT_TRUE(seen.contains({1, 1}));

    // The same board is rebuilt in a later phase: the second rebuild has to drop the cells the
    // setup one added, not just stop adding them.
    state->phase = GamePhase::mainPhase;
    state->calculateVision(Player::player1);
    EXPECT_FALSE(state->isVisibleTo({12, 5}, Player::player1)) << "the base is not seen for free after setup";
}

// The blocker stands at (7,8), between the viewer at (7,7) and the cell asked about, (7,9). A
// blocking unit stops sight when its highVision is at least the viewer's, so 2 against 2 blocks
// and 0 against 1 does not. A bush stops only viewers whose highVision is 0 or less.
TEST(VisionTest, SightBlockersAndHighVision) {
    struct Case {
        const char* what;
        int64_t viewerHighVision;
        int64_t blockerHighVision; // -1: a bush instead of a blocking unit
        bool behindSeen;
    };
    const Case cases[] = {
        {"wall, low viewer", 0, 0, false},   {"wall, high viewer", 1, 0, true},
        {"tower, high viewer", 1, 2, false}, {"tower, equally high viewer", 2, 2, false},
        {"bush, low viewer", 0, -1, false},  {"bush, high viewer", 1, -1, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> rows(15, std::string(15, '.'));
        // A bush is terrain and has to be in the rows before makeState builds the board, while a
        // blocking unit can be placed only once the board exists.
        if (c.blockerHighVision < 0) {
            rows[7][8] = 'h';
        }
        auto state = makeState(rows);
        if (c.blockerHighVision >= 0) {
            const int64_t height = c.blockerHighVision;
            place(*state, {"blocker",
                           Player::player2,
                           {7, 8},
                           [height](CardModel& card) { card.stats->highVision = height; },
                           UnitOptions{}.withCategory(UnitCategory::building).withBlocksVision(true)});
        }
        // The viewer's range of 3 is more than the two cells to (7,9), so the blocker is the one
        // thing that can hide that cell.
        const int64_t height = c.viewerHighVision;
        place(*state, {"viewer", Player::player1, {7, 7}, [height](CardModel& card) {
                           card.stats->visionRange = 3;
                           card.stats->highVision = height;
                       }});
        state->calculateVision(Player::player1);
        EXPECT_TRUE(state->isVisibleTo({7, 8}, Player::player1)) << c.what << ": the blocker itself is seen";
        EXPECT_EQ(state->isVisibleTo({7, 9}, Player::player1), c.behindSeen) << c.what;
    }
}

// A gap in the board stops sight like a wall: (7,9) is two cells away and well within range 3, but
// the line to it runs through the gap at (7,8).
TEST(VisionTest, CellsWithoutATileBlockSight) {
    std::vector<std::string> rows(15, std::string(15, '.'));
    rows[7][8] = ' ';
    auto state = makeState(rows);
    place(*state, {"viewer", Player::player1, {7, 7}, visionOf(3)});
    state->calculateVision(Player::player1);
    EXPECT_FALSE(state->isVisibleTo({7, 9}, Player::player1));
}

// --- Bushes ---

TEST(VisionTest, AUnitInABushSeesItsWholePatch) {
    // The lurker's own range of 1 ends at column 8. The bush at (8,9) can therefore come into
    // sight only through the patch, and it belongs to the patch because diagonal contact joins
    // bushes.
    std::vector<std::string> rows(15, std::string(15, '.'));
    rows[7][7] = 'b';
    rows[7][8] = 'h';   // a bush upgrade counts like a bush tile
    rows[8][9] = 'b';   // touches the patch only diagonally
    rows[10][12] = 'b'; // another patch
    auto state = makeState(rows);
    place(*state, {"lurker", Player::player1, {7, 7}, visionOf(1)});
    // This unit has the patch's first cells within its range of 3 but stands outside the bushes,
    // so it must get no bush cells of its own.
    place(*state, {"watcher", Player::player2, {6, 6}, visionOf(3)});
    state->calculateVision(Player::player1);
    state->calculateVision(Player::player2);

    const std::vector<Position> patch{{7, 7}, {7, 8}, {8, 9}};
    // Sorted, because the patch is found by walking outwards from the unit and this check is about
    // which cells belong to it.
    EXPECT_EQ(sorted(state->bushVisiblePositions.at(Player::player1)), patch);
    for (const auto& cell : patch) {
        EXPECT_TRUE(state->isVisibleTo(cell, Player::player1)) << cell;
    }
    EXPECT_FALSE(state->isVisibleTo({7, 9}, Player::player1)) << "only the bushes come free, not what is past them";
    EXPECT_FALSE(state->isVisibleTo({10, 12}, Player::player1));
    EXPECT_TRUE(state->bushVisiblePositions.at(Player::player2).empty()) << "seeing a bush is not seeing into it";
}

TEST(VisionTest, AnEnemyInABushIsHiddenUnlessSomeoneIsCloseOrInTheSamePatch) {
    // Two separate patches: three bushes in a row at (5,3) to (5,5), and a single one at (9,5).
    // The viewer at (9,7) has both hidden units within its range of 5, so it is the bushes that
    // hide them and not the distance.
    std::vector<std::string> rows(15, std::string(15, '.'));
    rows[5][3] = 'h';
    rows[5][4] = 'h';
    rows[5][5] = 'h';
    rows[9][5] = 'h';
    auto state = makeState(rows);
    auto inPatch = place(*state, {"in_patch", Player::player2, {5, 5}});
    auto inLoneBush = place(*state, {"in_lone_bush", Player::player2, {9, 5}});
    auto openField = place(*state, {"open_field", Player::player2, {9, 9}});
    place(*state, {"viewer", Player::player1, {9, 7}, visionOf(5)});
    state->calculateVision(Player::player1);

    ASSERT_TRUE(state->isVisibleTo({9, 5}, Player::player1)) << "the bush cell itself is in sight";
    EXPECT_TRUE(state->isUnitConcealed(*inLoneBush, Player::player1)) << "two cells away, outside bush sight";
    EXPECT_FALSE(state->isUnitConcealed(*openField, Player::player1));
    EXPECT_FALSE(state->isUnitConcealed(*inLoneBush, Player::player2)) << "never hidden from its owner";

    // Stepping next to it is enough.
    place(*state, {"scout", Player::player1, {10, 6}, visionOf(1)});
    // No rebuild is asked for between placing the scout and this question, so its nearness has to
    // count at once. From (10,6) the bush at (9,5) is one diagonal step away.
    EXPECT_FALSE(state->isUnitConcealed(*inLoneBush, Player::player1));

    // A unit standing in the same patch sees into it, however far along the patch.
    EXPECT_TRUE(state->isUnitConcealed(*inPatch, Player::player1));
    // From (5,3) the enemy at (5,5) is two cells away and so not adjacent, which leaves the shared
    // patch as the reason it is made out. The rebuild is needed here because the side's bush cells
    // are worked out by calculateVision.
    place(*state, {"lurker", Player::player1, {5, 3}, visionOf(1)});
    state->calculateVision(Player::player1);
    EXPECT_FALSE(state->isUnitConcealed(*inPatch, Player::player1));

    const auto visible = state->getVisibleEnemyUnits(Player::player1);
    // The three are the enemy next to the scout, the one sharing the lurker's patch and the one in
    // the open field.
    EXPECT_EQ(visible.size(), 3u);
}

// --- Stealth and invisibility ---

TEST(VisionTest, StealthAndInvisibilityGiveWayToTheRightSight) {
    // Stealth gives way to an adjacent viewer or to stealth sight that reaches the unit;
    // invisibility gives way only to invisibility sight that reaches it, even for a neighbour. A
    // unit with both covers stays concealed until both are seen through, whereas it counts as
    // revealed as soon as one is. The two answers are therefore not opposites: both are true when
    // just one of two covers fails.
    struct Case {
        const char* what;
        bool stealth;
        bool invisible;
        int distance;
        int64_t stealthSight;
        int64_t invisibilitySight;
        bool concealed;
        // Whether the opponent sees through at least one of the unit's covers.
        bool revealed;
    };
    const Case cases[] = {
        {"stealth, adjacent", true, false, 1, 0, 0, false, true},
        {"stealth, two away", true, false, 2, 0, 0, true, false},
        {"stealth, within stealth sight", true, false, 3, 3, 0, false, true},
        {"stealth, invisibility sight does not help", true, false, 3, 0, 3, true, false},
        {"invisible, adjacent", false, true, 1, 0, 0, true, false},
        {"invisible, within invisibility sight", false, true, 1, 0, 1, false, true},
        {"invisible, stealth sight does not help", false, true, 2, 5, 0, true, false},
        {"both, only stealth seen through", true, true, 1, 0, 0, true, true},
        {"both, only invisibility seen through", true, true, 2, 0, 2, true, true},
        {"both, neither seen through", true, true, 2, 0, 0, true, false},
        {"both, both seen through", true, true, 2, 2, 2, false, true},
    };
    for (const auto& c : cases) {
        auto state = openBoard();
        auto sneak = place(
            *state, {"sneak", Player::player2, {7, 7}, [&](CardModel& card) { card.stats->stealth = c.stealth; }});
        // Invisibility is given as a status on the unit, whereas stealth above is a stat on its
        // card; the two kinds of cover reach the check by different ways.
        if (c.invisible) {
            sneak->addStatusEffect("Invisible");
        }
        // The viewer stands on the sneak's row, at the distance of the case. Its range of 5
        // exceeds the largest distance, 3, so the sneak's cell is in sight throughout and only its
        // covers decide.
        place(*state, {"viewer", Player::player1, {7, 7 + c.distance}, [&](CardModel& card) {
                           card.stats->visionRange = 5;
                           card.stats->stealthVisionRange = c.stealthSight;
                           card.stats->invisibilityVisionRange = c.invisibilitySight;
                       }});
        state->calculateVision(Player::player1);
        EXPECT_EQ(state->isUnitConcealed(*sneak, Player::player1), c.concealed) << c.what;
        EXPECT_EQ(state->isStealthOrInvisibilityRevealed(*sneak), c.revealed) << c.what;
        // The sneak is the one enemy on the board, so the list is either empty or holds just it.
        EXPECT_EQ(state->getVisibleEnemyUnits(Player::player1).size(), c.concealed ? 0u : 1u) << c.what;
    }
}

// The viewer is three cells off and has no special sight, so the status has to hide the unit just
// as the card's stealth stat does. The sides are swapped compared with the test above, so the
// opponent asked about is player2 this time.
TEST(VisionTest, AStatusStealthCountsAndAPlainUnitIsNeverRevealed) {
    auto state = openBoard();
    auto sneak = place(*state, {"sneak", Player::player1, {7, 7}});
    auto plain = place(*state, {"plain", Player::player1, {3, 3}});
    sneak->addStatusEffect("Stealthed");
    place(*state, {"viewer", Player::player2, {7, 10}, visionOf(5)});
    EXPECT_TRUE(state->isUnitConcealed(*sneak, Player::player2));
    EXPECT_FALSE(state->isStealthOrInvisibilityRevealed(*sneak));
    EXPECT_FALSE(state->isStealthOrInvisibilityRevealed(*plain)) << "nothing to reveal";
}

// --- What is remembered ---

TEST(VisionTest, VisibilityStatesOfOwnUnknownAndFoggedUnits) {
    // The viewer at (2,2) with range 2 sees rows and columns 0 to 4: the enemy at (2,4) is on the
    // very edge of that and the stranger at (10,10) far beyond it. The three answers come from
    // this: "visible" now, "fogged" if seen before, "unknown" if never seen.
    auto state = openBoard();
    auto own = place(*state, {"own", Player::player1, {14, 0}, visionOf(1)});
    place(*state, {"viewer", Player::player1, {2, 2}, visionOf(2)});
    auto enemy = place(*state, {"enemy", Player::player2, {2, 4}});
    auto stranger = place(*state, {"stranger", Player::player2, {10, 10}});
    // The turn has to be set before the rebuild, because the sighting is stamped with the turn on
    // which the rebuild makes it.
    state->turnNumber = 2;
    state->calculateVision(Player::player1);

    EXPECT_EQ(state->getUnitVisibilityState(*own, Player::player1), "visible");
    EXPECT_EQ(state->getUnitVisibilityState(*enemy, Player::player1), "visible");
    EXPECT_EQ(state->getUnitVisibilityState(*stranger, Player::player1), "unknown");
    EXPECT_EQ(state->getUnitVisibilityState(*own, Player::player2), "unknown") << "player2 never saw it";

    // Column 8 is six cells from the viewer and out of its range. The next rebuild must leave the
    // earlier sighting alone instead of following the unit to its new cell.
    ASSERT_TRUE(state->moveUnit(enemy, {2, 8}));
    state->calculateVision(Player::player1);
    EXPECT_EQ(state->getUnitVisibilityState(*enemy, Player::player1), "fogged");
    EXPECT_EQ(state->getUnitLastSeenTurn("enemy", Player::player1), 2);
    EXPECT_EQ(state->lastKnownPositions.at("enemy"), Position(2, 4)) << "where it was last seen";
    ASSERT_TRUE(state->getLastKnownUnitState("enemy"));
    EXPECT_EQ(state->getLastKnownUnitState("enemy")->position, Position(2, 4));
    EXPECT_FALSE(state->getUnitLastSeenTurn("enemy", Player::player2)) << "sightings are kept per side";
}

TEST(VisionTest, RememberedUnitsAndBuildingsAreSnapshotsNotTheLiveUnits) {
    // The viewer at (3,1) has both the tower and the soldier within its range of 3, so this one
    // rebuild records a building and an ordinary unit side by side.
    auto state = openBoard();
    auto viewer = place(*state, {"viewer", Player::player1, {3, 1}, visionOf(3)});
    auto tower =
        place(*state, {"tower", Player::player2, {3, 3}, nullptr, UnitOptions{}.withCategory(UnitCategory::building)});
    auto soldier = place(*state, {"soldier", Player::player2, {4, 3}});
    state->calculateVision(Player::player1);

    auto rememberedTower = state->getLastKnownBuilding({3, 3});
    ASSERT_TRUE(rememberedTower);
    // The addresses are compared and not the contents: the memory has to be a separate object, or
    // later changes to the tower would show through the fog.
    EXPECT_NE(rememberedTower.get(), tower.get());
    EXPECT_FALSE(state->getLastKnownBuilding({4, 3})) << "only buildings are kept by cell";
    EXPECT_NE(state->getLastKnownUnitState("soldier").get(), soldier.get());

    // Out of sight, the memory keeps what was seen, not what happens now.
    ASSERT_TRUE(state->moveUnit(viewer, {13, 1}));
    state->calculateVision(Player::player1);
    // These changes come after the sighting was lost. If the memory shared the live units, the
    // checks below would read 2 and 3 instead of the 10 hit points both had when seen.
    tower->currentHp = 2;
    soldier->currentHp = 3;
    soldier->addStatusEffect("berserk");
    EXPECT_TRUE(state->isBuildingFogged({3, 3}, Player::player1));
    EXPECT_FALSE(state->isBuildingFogged({3, 3}, Player::player2)) << "its owner's own building";
    EXPECT_EQ(state->getLastKnownBuilding({3, 3})->currentHp, 10);
    EXPECT_EQ(state->getLastKnownUnitState("soldier")->currentHp, 10);
    EXPECT_FALSE(state->getLastKnownUnitState("soldier")->hasStatus("berserk"));

    // Seen again, the memory is brought up to date.
    ASSERT_TRUE(state->placeUnit(
        std::make_shared<UnitOnBoard>(viewer->card, "viewer2", Player::player1, Position(3, 1)), {3, 1}));
    // The second viewer shares the first one's card, and with it the range of 3, and stands on the
    // cell the first one left, so the same two enemies come back into sight with their present
    // values.
    state->calculateVision(Player::player1);
    EXPECT_FALSE(state->isBuildingFogged({3, 3}, Player::player1));
    EXPECT_EQ(state->getLastKnownBuilding({3, 3})->currentHp, 2);
    EXPECT_EQ(state->getLastKnownUnitState("soldier")->currentHp, 3);
}

TEST(VisionTest, HiddenEnemiesOnSeenCellsLeaveNoTrace) {
    // Three covers are tried together: card stealth, the invisible status and a bush. The viewer
    // at (7,6) has range 4 and stands two or three cells from each hidden unit, so their cells are
    // in sight but none of the units is adjacent.
    std::vector<std::string> rows(15, std::string(15, '.'));
    rows[7][3] = 'h';
    auto state = makeState(rows);
    auto stealthy =
        place(*state, {"stealthy", Player::player2, {7, 9}, [](CardModel& card) { card.stats->stealth = true; }});
    auto invisible = place(*state, {"invisible", Player::player2, {5, 6}});
    invisible->addStatusEffect("Invisible");
    auto inBush = place(
        *state, {"in_bush", Player::player2, {7, 3}, nullptr, UnitOptions{}.withCategory(UnitCategory::building)});
    place(*state, {"viewer", Player::player1, {7, 6}, visionOf(4)});
    state->calculateVision(Player::player1);

    for (const auto& hidden : {stealthy, invisible, inBush}) {
        // A precondition of the checks that follow: if the cell were out of sight, the missing
        // record would say nothing about concealment.
        ASSERT_TRUE(state->isVisibleTo(hidden->position, Player::player1)) << hidden->instanceId;
        EXPECT_FALSE(state->hasLastKnownState(hidden->instanceId)) << hidden->instanceId;
        EXPECT_FALSE(state->getUnitLastSeenTurn(hidden->instanceId, Player::player1)) << hidden->instanceId;
        EXPECT_EQ(state->getUnitVisibilityState(*hidden, Player::player1), "unknown") << hidden->instanceId;
    }
    // Buildings are remembered by cell as well as by id, so a hidden one must be missing from this
    // second record too.
    EXPECT_FALSE(state->getLastKnownBuilding({7, 3}));
    EXPECT_TRUE(state->getKnownEnemyUnitsForAI(Player::player1).empty());

    // Once a viewer gets close, it is seen and remembered like anyone else.
    place(*state, {"close", Player::player1, {7, 8}, visionOf(1)});
    // The newcomer at (7,8) is next to the stealthy unit at (7,9), and adjacency is enough against
    // stealth. The rebuild then writes the record that was withheld before.
    state->calculateVision(Player::player1);
    EXPECT_TRUE(state->hasLastKnownState("stealthy"));
}

TEST(VisionTest, ChampionAndCastleQuestions) {
    auto state = openBoard();
    auto champion = place(*state, {"champion", Player::player2, {2, 3}});
    auto castle =
        place(*state, {"castle", Player::player2, {2, 6}, nullptr, UnitOptions{}.withCategory(UnitCategory::building)});
    // The units are entered in player2's own record by hand, which is what makes them its champion
    // and its castle in the questions below.
    state->player2.championUnit = champion;
    state->player2.castleUnit = castle;
    // With range 5 from (2,1) the sight just reaches the castle in column 6, while the champion is
    // two cells away. Neither is adjacent, which matters once they get the stealth status.
    auto viewer = place(*state, {"viewer", Player::player1, {2, 1}, visionOf(5)});
    state->calculateVision(Player::player1);

    EXPECT_EQ(state->getVisibleEnemyChampion(Player::player1), champion);
    EXPECT_EQ(state->getVisibleEnemyCastle(Player::player1), castle);
    EXPECT_FALSE(state->getLastKnownEnemyChampion(Player::player1)) << "no memory is asked while it is in sight";
    EXPECT_FALSE(state->getVisibleEnemyChampion(Player::player2)) << "player1 has no champion on the board";

    // A hidden champion is not in sight, but what was seen of it is remembered.
    champion->addStatusEffect("Stealthed");
    // The status takes effect without a rebuild: whether the champion is in sight is judged by its
    // present covers, while the memory asked for next still comes from the rebuild above.
    EXPECT_FALSE(state->getVisibleEnemyChampion(Player::player1));
    ASSERT_TRUE(state->getLastKnownEnemyChampion(Player::player1));
    EXPECT_NE(state->getLastKnownEnemyChampion(Player::player1), champion);
    // The status is removed first so that the zero hit points are the one reason left for not
    // reporting the champion.
    champion->statusEffects.clear();
    champion->currentHp = 0;
    EXPECT_FALSE(state->getVisibleEnemyChampion(Player::player1)) << "a dead champion";
    // Taken off the board, it is never reported, whatever its hit points say; nor is it standing.
    champion->currentHp = 2;
    state->removeUnit(champion);
    // The hit points are set once more after the removal, so that whatever the removal does to
    // them, a champion with 2 hit points is being asked about and its absence from the board
    // decides.
    champion->currentHp = 2;
    EXPECT_FALSE(state->getVisibleEnemyChampion(Player::player1)) << "a champion taken off the board";
    // Player2's castle is still on the board at this point, and the match counts as over all the
    // same, with player1 as the winner.
    EXPECT_TRUE(state->checkGameOver().isGameOver);
    EXPECT_EQ(state->getWinner(), Player::player1);

    // The castle is five cells from the viewer, so adjacency cannot be what sees through the
    // status: the castle question ignores covers that would hide a champion.
    castle->addStatusEffect("Stealthed");
    EXPECT_EQ(state->getVisibleEnemyCastle(Player::player1), castle) << "a castle in sight is never hidden";
    // Row 12 is ten rows from the castle, twice the viewer's range, so the answer has to move from
    // what is in sight to what is remembered.
    ASSERT_TRUE(state->moveUnit(viewer, {12, 1}));
    state->calculateVision(Player::player1);
    EXPECT_FALSE(state->getVisibleEnemyCastle(Player::player1));
    ASSERT_TRUE(state->getLastKnownEnemyCastle(Player::player1));
    EXPECT_EQ(state->getLastKnownEnemyCastle(Player::player1)->instanceId, "castle");
}

// --- Traps ---

TEST(VisionTest, TrapDetectionRevealsEnemyTrapsInSightAndReach) {
    // A trap is revealed when three things hold together: it belongs to the other side, its cell
    // is seen by the side, and the cell is within the detector's own range. Each unrevealed trap
    // in the table fails exactly one of them.
    auto state = openBoard();
    place(*state, {"detector", Player::player1, {7, 7}, [](CardModel& card) {
                       card.stats->visionRange = 3;
                       card.effects.push_back(trapDetection());
                   }});
    // The lookout sees columns 10 to 14 of its row and so covers the trap at (7,13), which is six
    // cells from the detector. It shows that sight by a companion does not stretch the detector's
    // range of 3.
    place(*state, {"lookout", Player::player1, {7, 12}, visionOf(2)});
    // The wall is on the straight line from the detector at (7,7) to the trap at (4,7), which is
    // exactly three cells away and would otherwise be both seen and in reach.
    place(*state, {"wall",
                   Player::player2,
                   {5, 7},
                   nullptr,
                   UnitOptions{}.withCategory(UnitCategory::building).withBlocksVision(true)});
    const struct {
        Position cell;
        Player owner;
        bool revealed;
    } traps[] = {
        {{7, 9}, Player::player2, true},       // seen and in reach
        {{4, 7}, Player::player2, false},      // in reach but behind the wall
        {{7, 12 + 1}, Player::player2, false}, // seen by the lookout, out of the detector's reach
        {{8, 8}, Player::player1, false},      // one's own trap
    };
    for (const auto& t : traps) {
        // The traps have to lie on their tiles before the rebuild, since it is calculateVision
        // that marks them. The cell goes into the id to keep the ids distinct.
        ASSERT_TRUE(state->getTile(t.cell)->addTrap(trapOf("trap_" + t.cell.toString(), t.owner)));
    }
    state->calculateVision(Player::player1);
    for (const auto& t : traps) {
        // Revealing marks the trap where it lies: it must neither be removed nor be added a second
        // time. The count also guards the call to front() below.
        ASSERT_EQ(state->getTile(t.cell)->traps.size(), 1u);
        EXPECT_EQ(state->getTile(t.cell)->traps.front().isRevealed, t.revealed) << t.cell;
    }
}

// The trap is right next to the viewer and in full sight, so all that is missing for a reveal is
// the detection effect.
TEST(VisionTest, WithoutADetectorNoTrapIsRevealed) {
    auto state = openBoard();
    place(*state, {"viewer", Player::player1, {7, 7}, visionOf(3)});
    ASSERT_TRUE(state->getTile({7, 8})->addTrap(trapOf("trap_1", Player::player2)));
    state->calculateVision(Player::player1);
    EXPECT_FALSE(state->getTile({7, 8})->traps.front().isRevealed);
}

// --- Ownerless units ---

TEST(VisionTest, NeutralUnitsSeeFromTheirAnchorAndAreRebuiltEachTime) {
    // The beast occupies 2 x 2 cells with range 2. Looking out from the anchor alone gives 5 x 5 =
    // 25 cells, while a look from its whole footprint would give 6 x 6 = 36, so the count tells
    // the two rules apart.
    auto state = openBoard();
    place(*state, {"beast", std::nullopt, {7, 7}, [](CardModel& card) {
                       card.stats->visionRange = 2;
                       card.stats->width = 2;
                       card.stats->height = 2;
                   }});
    auto corpse = place(*state, {"corpse", std::nullopt, {1, 1}, visionOf(2)});
    // The corpse still stands on the board with a range of 2, so its zero hit points alone must
    // keep it out of the record.
    corpse->currentHp = 0;
    // An entry under an id that no unit has. A rebuild that merely updated the living units'
    // entries would leave it behind.
    state->neutralVision.insert_or_assign("gone", OrderedHashSet<Position>{{0, 0}});
    state->calculateVision(Player::player1);

    ASSERT_TRUE(state->neutralVision.contains("beast"));
    EXPECT_EQ(state->neutralVision.at("beast").size(), 25u) << "only the anchor looks out";
    EXPECT_FALSE(state->neutralVision.contains("corpse"));
    EXPECT_FALSE(state->neutralVision.contains("gone"));

    // Turn 4 is the first Moon turn: the range drops from 2 to 1 and the square from 25 cells to 3
    // x 3 = 9. The ownerless units are rebuilt on their own here, without either side's vision.
    state->turnNumber = 4;
    state->calculateNeutralVision();
    EXPECT_EQ(state->neutralVision.at("beast").size(), 9u) << "night shortens it too";
}

// --- The computer opponent's memory ---

TEST(VisionTest, ConfidenceFadesWithTheAgeOfTheSighting) {
    // Confidence falls in steps and not evenly: ages 4 and 5 share 0.5, ages 6 and 7 share 0.3,
    // and ages 8 and 10 both give 0.2. An age of -1, a sighting stamped later than the present
    // turn, counts as fresh.
    auto state = openBoard();
    EXPECT_EQ(state->getFoggedUnitConfidence("ghost", Player::player1), 0.0) << "never seen";
    const struct {
        int64_t age;
        double confidence;
    } cases[] = {{-1, 1.0}, {0, 1.0}, {1, 0.9}, {2, 0.8}, {3, 0.7},  {4, 0.5},
                 {5, 0.5},  {6, 0.3}, {7, 0.3}, {8, 0.2}, {10, 0.2}, {11, 0.1}};
    for (const auto& c : cases) {
        state->turnNumber = 20;
        // The sighting is written straight into the record, so no unit called "ghost" has to
        // exist. For age 4, for example, the stamp is turn 16 against the present turn 20, which
        // gives 0.5.
        state->lastSeenTurns[Player::player1].insert_or_assign("ghost", 20 - c.age);
        EXPECT_DOUBLE_EQ(state->getFoggedUnitConfidence("ghost", Player::player1), c.confidence) << "age " << c.age;
    }
}

TEST(VisionTest, KnownEnemiesForTheComputerListTheSeenThenTheRemembered) {
    // The viewer at (2,2) with range 3 sees rows and columns 0 to 5, so the first rebuild records
    // every enemy and ownerless unit except the one at (12,12). The moves then take two of them
    // out of sight.
    auto state = openBoard();
    place(*state, {"viewer", Player::player2, {2, 2}, visionOf(3)});
    auto runner = place(*state, {"runner", Player::player1, {2, 4}});
    auto fallen = place(*state, {"fallen", Player::player1, {3, 3}});
    auto guard = place(*state, {"guard", Player::player1, {1, 1}});
    auto beast = place(*state, {"beast", std::nullopt, {4, 4}});
    place(*state, {"unseen", Player::player1, {12, 12}});
    state->turnNumber = 2;
    state->calculateVision(Player::player2);

    ASSERT_TRUE(state->moveUnit(runner, {2, 9}));
    ASSERT_TRUE(state->moveUnit(fallen, {9, 3}));
    state->turnNumber = 5;
    state->calculateVision(Player::player2);
    // The unit dies after it went out of sight, so its snapshot still shows it alive. Leaving it
    // out of the list takes a look at the live unit and not just at the memory.
    fallen->currentHp = 0;

    const auto known = state->getKnownEnemyUnitsForAI(Player::player2);
    ASSERT_EQ(known.size(), 3u) << "the dead and the never seen are left out";
    EXPECT_EQ(known[0].unit, guard) << "the seen ones first, live";
    EXPECT_TRUE(known[0].isVisible);
    EXPECT_EQ(known[0].position, Position(1, 1));
    EXPECT_DOUBLE_EQ(known[0].confidence, 1.0);
    // The ownerless beast is listed among the enemies, with no sign in the entry that it belongs
    // to nobody.
    EXPECT_EQ(known[1].unit, beast);
    EXPECT_TRUE(known[1].isVisible);
    EXPECT_EQ(known[2].unit->instanceId, "runner");
    EXPECT_NE(known[2].unit, runner) << "the remembered one as it was";
    EXPECT_FALSE(known[2].isVisible);
    EXPECT_EQ(known[2].position, Position(2, 4));
    // The runner was last seen on turn 2 and it is now turn 5, so the sighting is three turns old
    // and the confidence 0.7.
    EXPECT_DOUBLE_EQ(known[2].confidence, 0.7);
}

// Ownerless units come after the enemy's, in sight and remembered alike, wherever they stand in
// the order of the units; the list into a caller's buffer is the same list.
TEST(VisionTest, KnownEnemiesListTheOwnerlessAfterTheEnemyInBothForms) {
    auto state = openBoard();
    // Two ownerless units are put on the board before any enemy. A list that simply followed the
    // order of the units would start with them, so the expected order can come only from sorting
    // enemies first.
    auto wanderer = place(*state, {"wanderer", std::nullopt, {3, 2}});
    auto straggler = place(*state, {"straggler", std::nullopt, {1, 3}});
    place(*state, {"viewer", Player::player2, {2, 2}, visionOf(3)});
    auto runner = place(*state, {"runner", Player::player1, {2, 4}});
    auto guard = place(*state, {"guard", Player::player1, {1, 1}});
    place(*state, {"own", Player::player2, {4, 2}});
    auto beast = place(*state, {"beast", std::nullopt, {4, 4}});
    state->turnNumber = 2;
    state->calculateVision(Player::player2);

    // One ownerless unit and one enemy leave the viewer's range of 3, so the remembered half of
    // the list also has one of each kind to order.
    ASSERT_TRUE(state->moveUnit(straggler, {12, 2}));
    ASSERT_TRUE(state->moveUnit(runner, {2, 9}));
    state->turnNumber = 3;
    state->calculateVision(Player::player2);

    const auto known = state->getKnownEnemyUnitsForAI(Player::player2);
    std::vector<std::string> order;
    for (const auto& memory : known) {
        // The id and the kind of knowledge go into one string, so a single comparison checks both
        // the order and the split between seen and remembered.
        order.push_back(memory.unit->instanceId + (memory.isVisible ? " seen" : " remembered"));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"guard seen", "wanderer seen", "beast seen", "runner remembered",
                                               "straggler remembered"}));
    EXPECT_EQ(known[1].unit, wanderer);
    EXPECT_EQ(known[4].position, Position(1, 3)) << "where it was last seen";

    // A buffer that held another list before.
    std::vector<AIUnitSighting> sightings(7, AIUnitSighting{beast.get(), true, {0, 0}, 0.5});
    // The buffer comes in with seven old entries while five are expected, so the call has to drop
    // the surplus as well as overwrite what was there.
    state->collectKnownEnemyUnitsForAI(Player::player2, sightings);
    ASSERT_EQ(sightings.size(), known.size());
    for (std::size_t i = 0; i < known.size(); ++i) {
        SCOPED_TRACE(order[i]);
        // A sighting holds a plain pointer and does not own its unit. For the remembered ones it
        // must point to the very snapshot the other list returned, not to an equal copy.
        EXPECT_EQ(sightings[i].unit, known[i].unit.get());
        EXPECT_EQ(sightings[i].isVisible, known[i].isVisible);
        EXPECT_EQ(sightings[i].position, known[i].position);
        EXPECT_DOUBLE_EQ(sightings[i].confidence, known[i].confidence);
    }
    EXPECT_EQ(guard.get(), sightings[0].unit);
}

// --- The rebuild against the plain rules ---

// What the side sees by the plain per-cell rules of line_of_sight.h, with no grid and nothing
// kept from an earlier rebuild: the base during setup, then each footprint cell's sight in unit
// order, then the bush patches the units stand in (breadth first, in the order of
// Position::allNeighbors). Also the bush cells, and what each living ownerless unit sees.
struct PlainVision {
    // Kept as lists and not as sets, because the comparisons demand the same order as well as the
    // same cells.
    std::vector<Position> cells;
    std::vector<Position> bushCells;
};

// Bonuses are already in the range when night takes one off, and the result never falls below 1
// because of night: 5 becomes 4, while 1 and 0 stay as they are. Night vision skips the reduction.
int plainRange(const UnitOnBoard& unit, bool moon) {
    int64_t range = unit.effectiveVisionWithItems();
    if (moon && !unit.card->stats->nightVision && range > 1) {
        range -= 1;
    }
    // The clamp comes before the cast, so a huge range cannot overflow the int, and whatever is
    // below -1 becomes -1.
    return static_cast<int>(std::clamp<int64_t>(range, -1, 1 << 20));
}

// Computes the sight from one cell, reading tiles, units and turn anew on each call. The caller
// chooses the origin: plainVision passes each footprint cell in turn, while ownerless units are
// checked from their anchor alone.
OrderedHashSet<Position> plainSight(const GameState& state, const UnitOnBoard& unit, const Position& origin) {
    const int64_t height = unit.card->stats->highVision;
    // Tells whether a cell stops sight for a viewer of this height; it captures the height by
    // value and the board by reference, and is used only during the call below.
    const auto blocks = [&state, height](const Position& cell) {
        const Tile* tile = state.getTile(cell);
        // A missing tile blocks whatever the viewer's height. The null test has to come first,
        // since the bush test reads the tile.
        if (tile == nullptr || (tile->blocksVision() && height <= 0)) {
            return true;
        }
        const UnitOnBoardPtr* blocker = state.unitsByCell.get(cell);
        // Equal height still blocks: a blocker of highVision 1 stops a viewer of 1 but not one of
        // 2. Units without blocksVision never stop sight, however high they are.
        return blocker != nullptr && (*blocker)->blocksVision && (*blocker)->card->stats->highVision >= height;
    };
    return calculateVisionFromPoint(origin, plainRange(unit, !state.isSunPhase()), state.boardSquareSize(), blocks);
}

// The cells are gathered in three stages, base, sight, then bushes, and a cell found twice must
// stay where it first went in. Swapping stages would give the same cells in another order, and the
// comparisons would no longer match.
PlainVision plainVision(const GameState& state, Player player) {
    const int size = state.boardSquareSize();
    OrderedHashSet<Position> seen;
    // Both phases before the fight count the base as seen. The set returned here also becomes the
    // start of the order, ahead of the units' cells.
    if (state.phase == GamePhase::mulligan || state.phase == GamePhase::setup) {
        seen = getSetupPhaseVisibility(
            player, size, [&state](int row, int col, Player side) { return state.isInStartingBase(row, col, side); });
    }
    // The order of this list decides the order of the cells. It is read once and used for both
    // passes below.
    const auto units = state.getPlayerUnits(player);
    for (const auto& unit : units) {
        for (const auto& origin : unit->getOccupiedPositions()) {
            for (const auto& cell : plainSight(state, *unit, origin)) {
                seen.insert(cell);
            }
        }
    }
    // blocksVision holds for a bush tile and for a bush upgrade alike, so patches join across the
    // two kinds. Gaps in the board have no tile and end a patch.
    const auto isBush = [&state](const Position& cell) {
        const Tile* tile = state.getTile(cell);
        return tile != nullptr && tile->blocksVision();
    };
    OrderedHashSet<Position> visited;
    // A second pass, begun after all units have looked out, so that bush cells new to the side
    // come behind everything seen in the ordinary way.
    for (const auto& unit : units) {
        // The anchor cell decides whether a unit stands in a bush; the rest of a large footprint
        // is not asked. If another unit already opened the patch, there is nothing left to walk.
        if (!isBush(unit->position) || visited.contains(unit->position)) {
            continue;
        }
        std::deque<Position> queue{unit->position};
        while (!queue.empty()) {
            const Position cell = queue.front();
            queue.pop_front();
            // A cell is queued once for each neighbour that reaches it before it is taken out, but
            // handled a single time. Without this test, two adjacent bushes would queue each other
            // forever.
            if (!visited.insert(cell)) {
                continue;
            }
            // The cell is seen however far it lies from the unit: the patch ignores the vision
            // range.
            seen.insert(cell);
            for (const auto& next : cell.allNeighbors()) {
                // The bounds are tested before isBush, so the tile lookup is not asked about cells
                // outside the board.
                if (next.row >= 0 && next.col >= 0 && next.row < size && next.col < size && isBush(next)) {
                    queue.push_back(next);
                }
            }
        }
    }
    return {{seen.begin(), seen.end()}, {visited.begin(), visited.end()}};
}

// Two overloads, so that the same comparison works for the state's CellSet records and for plain
// ordered sets. Both keep the order of the cells, which is part of what is compared.
std::vector<Position> listOf(const CellSet& cells) { return cells.cells(); }
std::vector<Position> listOf(const OrderedHashSet<Position>& cells) { return {cells.begin(), cells.end()}; }

// Random boards with bushes, missing tiles, sight-blocking units of several heights and units of
// several sizes at the edges, changed step by step (moves, a unit pushed past the edge, bushes
// cut and grown, tiles turned into bushes and back, night, setup, vision bonuses, hand-written
// records, units removed and placed); after every rebuild each side's cells, in order, its bush
// cells and the ownerless units' sight are those of the plain rules. Board 34 is past the size
// whose lines are recorded, so it walks them.
TEST(VisionTest, EveryRebuildMatchesThePlainRulesCellForCell) {
    for (const int size : {15, 9, 34}) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            // Size and seed are mixed so that each pair starts its own sequence: seed 1 on board
            // 15 gives 7934. The sizes differ by far less than 7919, so two pairs cannot meet. The
            // unsigned factor keeps the sum out of signed arithmetic.
            std::mt19937 random(seed * 7919u + static_cast<uint32_t>(size));
            // Gives 0 to below - 1, so below must not be 0. Taking the remainder avoids the
            // library's distributions, whose results may differ between implementations.
            const auto roll = [&random](int below) {
                return static_cast<int>(random() % static_cast<uint32_t>(below));
            };
            std::vector<std::string> rows(static_cast<std::size_t>(size),
                                          std::string(static_cast<std::size_t>(size), '.'));
            for (auto& row : rows) {
                for (auto& symbol : row) {
                    // Out of 20 values, one makes a gap, one a bush tile, two a bush upgrade, and
                    // the other 16 leave open ground.
                    const int kind = roll(20);
                    symbol = kind == 0 ? ' ' : kind == 1 ? 'b' : kind <= 3 ? 'h' : '.';
                }
            }
            auto state = makeState(rows);
            std::vector<UnitOnBoardPtr> units;
            const std::optional<Player> owners[] = {Player::player1, Player::player2, std::nullopt};
            // Counts attempts and not placed units. Each attempt thus has an id of its own even if
            // the board refused the one before, and the loop that fills the board ends after 14
            // attempts.
            int made = 0;
            const auto placeAnother = [&] {
                const int i = made++;
                const bool blocker = roll(4) == 0;
                // One unit in five is large, 2 or 3 cells wide. Its height is drawn separately and
                // is either the same or 1, so long flat footprints occur as well as squares.
                const int side = roll(5) == 0 ? 2 + roll(2) : 1;
                // A card for each unit, because the lines below write stats that differ from unit
                // to unit.
                auto card = std::make_shared<CardModel>(*test::plainCard("unit_card"));
                // Ranges run from -1 to 5, so units that see nothing, or just their own cell, are
                // in the mix. Heights run from 0 to 2, enough for lower, equal and higher
                // blockers.
                card->stats->visionRange = roll(7) - 1;
                card->stats->highVision = roll(3);
                card->stats->nightVision = roll(3) == 0;
                card->stats->width = side;
                card->stats->height = roll(2) == 0 ? side : 1;
                auto unit =
                    std::make_shared<UnitOnBoard>(card, "u" + std::to_string(i), owners[roll(3)], Position(0, 0),
                                                  UnitOptions{}.withBlocksVision(blocker).withCategory(
                                                      blocker ? UnitCategory::building : UnitCategory::unit));
                const Position cell(roll(size), roll(size));
                // The random cell may not take the unit, for instance because it is occupied. Such
                // a unit is dropped, so that later steps pick only from units that were put on the
                // board.
                if (state->placeUnit(unit, cell)) {
                    units.push_back(unit);
                }
            };
            while (made < 14) {
                placeAnother();
            }
            // Picking a unit below rolls by the number of units, and a roll over 0 would divide by
            // zero.
            ASSERT_FALSE(units.empty());
            for (int step = 0; step < 30; ++step) {
                // A copy of the pointer and not a reference: the removal case erases this entry
                // from the vector and must not lose the unit it is working on.
                const UnitOnBoardPtr unit = units[static_cast<std::size_t>(roll(static_cast<int>(units.size())))];
                // Values 0 to 9 each make one kind of change; 10 falls to the default and changes
                // nothing, so rebuilds of an unchanged board are checked as well.
                switch (roll(11)) {
                case 0:
                    state->relocateUnit(unit, {roll(size), roll(size)});
                    break;
                case 1:
                    // The row is -1, 0 or 1 and the column size or size - 1. On board 15 that is
                    // column 15, just outside, or 14, the last one; a large unit can therefore be
                    // partly on the board and partly off it.
                    state->relocateUnit(unit, {roll(3) - 1, size - roll(2)}); // past the edge
                    break;
                case 2:
                    // The cell may be a gap, which has no tile. Otherwise the upgrade is switched:
                    // one that exists is removed, and a bare tile gets a bush.
                    if (Tile* tile = state->getTile({roll(size), roll(size)})) {
                        tile->upgrade = tile->upgrade ? std::nullopt : std::optional(TileUpgrade::bush());
                        // The tile was written directly, past the state's own methods, so the
                        // state has to be told that its terrain is no longer what earlier rebuilds
                        // looked at.
                        state->noteTerrainChange();
                    }
                    break;
                case 3:
                    // Turns 1 to 12 take in Sun and Moon turns, and the turn can jump backwards,
                    // so a rebuild cannot count on time moving on.
                    state->turnNumber = 1 + roll(12);
                    break;
                case 4:
                    state->phase = roll(3) == 0 ? GamePhase::setup : GamePhase::battlePhase;
                    break;
                case 5:
                    // A bonus of -1, 0 or 1. On a card with range -1 it can bring the sum to -2,
                    // the case for which plainRange clamps from below.
                    unit->layer(StatLayerId::buff).vision = roll(3) - 1;
                    break;
                case 6:
                    // The results of the last rebuild are altered by hand: a cell is added to one
                    // record and one may be taken out of another. The next rebuild of that side
                    // must not reuse the altered record as if it were its own.
                    state->visiblePositions[Player::player1].insert({roll(size), roll(size)});
                    state->bushVisiblePositions[Player::player2].erase(Position(roll(size), roll(size)));
                    break;
                case 7:
                    // Removal stops at four units, so the vector can never run empty and make the
                    // roll that picks a unit divide by zero.
                    if (units.size() > 4) {
                        state->removeUnit(unit);
                        units.erase(std::find(units.begin(), units.end(), unit));
                    }
                    break;
                case 8:
                    placeAnother(); // last in the order of the units
                    break;
                case 9:
                    if (Tile* tile = state->getTile({roll(size), roll(size)})) {
                        // Here the tile's own type changes, not its upgrade. Whatever is not a
                        // bush becomes one, and a bush becomes grass, so the earlier type need not
                        // come back.
                        tile->type = tile->type == TileType::bush ? TileType::grass : TileType::bush;
                        state->noteTerrainChange();
                    }
                    break;
                default:
                    break; // nothing changes: the rebuild keeps what it has
                }
                // In about one step of three a single side is rebuilt, and then only that side is
                // compared, since the other's cells may still be those of an earlier board.
                std::vector<Player> rebuilt{Player::player1, Player::player2};
                if (roll(3) == 0) {
                    rebuilt = {roll(2) == 0 ? Player::player1 : Player::player2};
                    state->calculateVision(rebuilt.front());
                } else {
                    state->calculateVisionForBothSides();
                }
                for (const Player player : rebuilt) {
                    const auto expected = plainVision(*state, player);
                    ASSERT_EQ(listOf(state->visiblePositions.at(player)), expected.cells)
                        << "board " << size << ", seed " << seed << ", step " << step << ", " << toString(player);
                    ASSERT_EQ(listOf(state->bushVisiblePositions.at(player)), expected.bushCells)
                        << "board " << size << ", seed " << seed << ", step " << step << ", " << toString(player);
                }
                // The living ownerless units are counted so that the final size check can catch
                // entries left over from dead or removed ones. This holds after a one-sided
                // rebuild too, because that one refreshes their sight as well.
                std::size_t neutrals = 0;
                for (const auto& neutral : state->getNeutralUnits()) {
                    if (neutral->currentHp <= 0) {
                        continue;
                    }
                    ++neutrals;
                    ASSERT_TRUE(state->neutralVision.contains(neutral->instanceId));
                    ASSERT_EQ(listOf(state->neutralVision.at(neutral->instanceId)),
                              listOf(plainSight(*state, *neutral, neutral->position)))
                        << "board " << size << ", seed " << seed << ", step " << step << ", " << neutral->instanceId;
                }
                ASSERT_EQ(state->neutralVision.size(), neutrals);
            }
        }
    }
}

// The seeded matches the check below plays. 12 keep the default run cheap (some seven seconds
// under the sanitizers); for a longer run by hand, raise this one number.
constexpr uint32_t kMatchesAgainstThePlainRules = 12;

// Whole seeded matches of the random driver, on the shipped cards: after every action either
// side tries, a rebuild of both sides' vision gives, cell for cell and in order, what the plain
// rules give on that board (each side's cells and bush cells, and each ownerless unit's sight),
// so what the rebuild keeps from one action to the next never shows through.
TEST(VisionInSeededMatches, AfterEveryActionTheRebuildMatchesThePlainRules) {
    // The loop runs one match for each seed, and the seed, the action and the turn go into the
    // message, so a failing match can be found and played again.
    for (uint32_t seed = 1; seed <= kMatchesAgainstThePlainRules; ++seed) {
        LogCapture quiet;
        HeadlessMatchOptions options;
        options.seed = seed;
        int64_t action = 0;
        // The mismatch is stored and asserted after the match, because an ASSERT inside the
        // callback would only leave the callback and let the match play on.
        std::string failure;
        // The callback captures by reference, so the counter and the message have to live until
        // runHeadlessMatch has returned; as locals of the loop body they do.
        options.afterEachAction = [&](GameManager& manager) {
            // Counted before the early return, so the number in the message is the match's own
            // count of actions.
            ++action;
            if (!failure.empty() || !manager.gameState) {
                return;
            }
            GameState& state = *manager.gameState;
            // Both sides are rebuilt here, whichever of them acted, so that the comparison below
            // looks at the records of this very board.
            state.calculateVisionForBothSides();
            const std::string where = "seed " + std::to_string(seed) + ", action " + std::to_string(action) +
                                      ", turn " + std::to_string(state.turnNumber);
            for (const Player player : {Player::player1, Player::player2}) {
                const auto expected = plainVision(state, player);
                if (listOf(state.visiblePositions.at(player)) != expected.cells) {
                    failure = where + ": the cells of " + std::string(toString(player));
                } else if (listOf(state.bushVisiblePositions.at(player)) != expected.bushCells) {
                    failure = where + ": the bush cells of " + std::string(toString(player));
                }
            }
            for (const auto& neutral : state.getNeutralUnits()) {
                // Dead ownerless units have no entry to compare. The contains test comes before
                // at(), which needs the key to be there.
                if (neutral->currentHp > 0 && failure.empty() &&
                    (!state.neutralVision.contains(neutral->instanceId) ||
                     listOf(state.neutralVision.at(neutral->instanceId)) !=
                         listOf(plainSight(state, *neutral, neutral->position)))) {
                    failure = where + ": the sight of " + neutral->instanceId;
                }
            }
        };
        const HeadlessMatchResult result = runHeadlessMatch(test::shippedHeadlessCards(), options);
        ASSERT_TRUE(failure.empty()) << failure;
        EXPECT_FALSE(result.error) << "seed " << seed << ": " << result.error.value_or("");
        // If the callback never ran, the empty failure text above would pass without a single
        // comparison.
        EXPECT_GT(action, 0) << "seed " << seed;
    }
}

// The seeded matches of each driver the check below plays; for a longer run by hand, raise these.
constexpr uint32_t kRandomMatchesForSnapshots = 8;
constexpr uint32_t kComputerMatchesForSnapshots = 2;

// Every remembered unit against the live unit of its id, by both checks; the first pair on which
// they differ is kept with the place it was found at.
struct SnapshotCheckReference {
    // Empty as long as both checks agree. Once filled it makes check skip all later pairs, which
    // keeps the first difference from being overwritten.
    std::string failure;
    int64_t pairs = 0;
    // Pairs whose lists held the live lists' stamps, which the first check answers without
    // comparing their records.
    int64_t byStamps = 0;

    // The snapshot need not match the live unit, since it may be older. What is required is that
    // both checks give the same answer, be it yes or no.
    void check(const GameState& state, const std::string& where) {
        for (const auto& [id, snapshot] : state.lastKnownUnits) {
            const UnitOnBoardPtr* live = state.unitsById.get(id);
            // Skipped are units no longer listed by id, empty entries, and records that are the
            // live unit itself, where a comparison with itself would prove nothing.
            if (!failure.empty() || live == nullptr || !*live || !snapshot || snapshot == *live) {
                continue;
            }
            ++pairs;
            // Both lists must carry the live stamps for the pair to count: with just one of them
            // equal, the other list still has to be compared by its records.
            if (snapshot->buffs.stamp() == (*live)->buffs.stamp() &&
                snapshot->debuffs.stamp() == (*live)->debuffs.stamp()) {
                ++byStamps;
            }
            const bool quick = matchesFogCopy(*snapshot, **live);
            const bool full = matchesFogCopyRecordByRecord(*snapshot, **live);
            if (quick != full) {
                failure =
                    where + ": " + id + (quick ? " matched by its stamps only" : " matched record by record only");
            }
        }
    }
};

// A remembered unit whose lists hold the live lists' stamps is taken to hold their very records:
// after every action of seeded random matches, and after every aura pass and unit leaving the
// board of seeded computer matches (whose sides look at the board all the time), each remembered
// unit gets the answer the record-by-record comparison gives.
TEST(VisionInSeededMatches, TheSnapshotCheckByStampsAnswersAsTheFullComparison) {
    for (uint32_t seed = 1; seed <= kRandomMatchesForSnapshots; ++seed) {
        LogCapture quiet;
        HeadlessMatchOptions options;
        options.seed = seed;
        // A new counter for each match, so the checks on the counts below hold for each match by
        // itself and not merely for the sum.
        SnapshotCheckReference reference;
        int64_t action = 0;
        options.afterEachAction = [&](GameManager& manager) {
            ++action;
            if (manager.gameState) {
                // The rebuild brings the snapshots of enemies in sight up to date, so that pairs
                // with equal stamps turn up beside older ones from the fog.
                manager.gameState->calculateVisionForBothSides();
                reference.check(*manager.gameState,
                                "seed " + std::to_string(seed) + ", action " + std::to_string(action));
            }
        };
        const HeadlessMatchResult result = runHeadlessMatch(test::shippedHeadlessCards(), options);
        ASSERT_TRUE(reference.failure.empty()) << reference.failure;
        EXPECT_FALSE(result.error) << "seed " << seed << ": " << result.error.value_or("");
        // Proves that the shortcut was really taken in this match. Without such pairs the two
        // checks could agree and say nothing about the stamps.
        EXPECT_GT(reference.byStamps, 0) << "seed " << seed;
    }
    for (uint32_t seed = 1; seed <= kComputerMatchesForSnapshots; ++seed) {
        LogCapture quiet;
        HeadlessMatchOptions options = HeadlessMatchOptions::computer(seed);
        options.keepLogs = false;
        SnapshotCheckReference reference;
        // The check needs the match's managers, which are there only once the match has been set
        // up, so it is attached from this callback and not before the run.
        options.onMatchInitialized = [&](GameManager& manager) {
            ASSERT_NE(manager.gameState, nullptr);
            ASSERT_NE(manager.turnManager, nullptr);
            // The inner callback keeps a reference to the counter, which outlives the match, and a
            // copy of the seed. No rebuild is forced here: the computer sides' own looks at the
            // board produce the snapshots.
            test::checkAfterEveryAuraPass(manager, [&reference, seed](GameState& state, int64_t step) {
                reference.check(state, "seed " + std::to_string(seed) + ", step " + std::to_string(step));
            });
        };
        const HeadlessMatchResult result = runHeadlessMatch(test::shippedHeadlessCards(), options);
        ASSERT_TRUE(reference.failure.empty()) << reference.failure;
        // Computer matches have to reach their end, whereas the random ones above are only
        // required to stop without an error.
        EXPECT_TRUE(result.finished) << "seed " << seed << ": " << result.error.value_or("");
        EXPECT_GT(reference.pairs, 0) << "seed " << seed;
    }
}

// The enemies a side makes out are remembered in the order their cells came into sight, and
// each building once per cell of it that is in sight.
TEST(VisionTest, SightingsAreRecordedInTheOrderTheCellsCameIntoSight) {
    // The placing order, late, keep, early, is the reverse of the expected one. A record that
    // followed the order of the units and not that of the cells would therefore show at once.
    auto state = openBoard();
    place(*state, {"near_viewer", Player::player1, {2, 2}, visionOf(2)});
    place(*state, {"far_viewer", Player::player1, {10, 10}, visionOf(2)});
    // Seen by the second viewer only, but placed first.
    place(*state, {"late", Player::player2, {11, 11}});
    // A 2 x 2 keep seen by the first viewer: its cells are remembered row by row.
    place(*state, {"keep",
                   Player::player2,
                   {3, 3},
                   [](CardModel& card) {
                       card.stats->width = 2;
                       card.stats->height = 2;
                   },
                   UnitOptions{}.withCategory(UnitCategory::building)});
    place(*state, {"early", Player::player2, {1, 2}});
    // Within the first viewer's sight, row 1 comes before row 3, so "early" precedes the keep. The
    // second viewer's cells follow after all of the first one's, which puts "late" last.
    state->calculateVision(Player::player1);

    std::vector<std::string> ids;
    for (const auto& [id, snapshot] : state->lastKnownUnits) {
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"early", "keep", "late"}));
    std::vector<Position> keepCells;
    for (const auto& [cell, building] : state->lastKnownBuildings) {
        keepCells.push_back(cell);
        // The pointers are compared: all four cells must share one record, so that they cannot
        // come to show different states of the same building.
        EXPECT_EQ(building, state->getLastKnownUnitState("keep")) << "one snapshot for every cell";
    }
    EXPECT_EQ(keepCells, (std::vector<Position>{{3, 3}, {3, 4}, {4, 3}, {4, 4}}));
}

// Two units on the board under one id (a record left behind under the id of a unit placed anew)
// are remembered once: the first of them the side makes out in the order of its cells gives the
// snapshot, its cell and its turn, and a unit hidden from the side leaves no record for the
// other to share.
TEST(VisionTest, UnitsOfOneIdShareTheSightingOfTheFirstMadeOut) {
    // The viewer at (7,4) with range 4 has both units three cells away, so both cells are in sight
    // and stealth alone decides which unit is made out first.
    struct Case {
        const char* what;
        bool firstHidden;
        Position remembered;
    };
    const Case cases[] = {
        {"both made out", false, {6, 7}},
        {"the first hidden", true, {8, 7}},
    };
    for (const auto& c : cases) {
        auto state = openBoard();
        place(*state, {"viewer", Player::player1, {7, 4}, visionOf(4)});
        // Seen first: its row comes into sight before the twin's.
        auto first = place(
            *state, {"enemy", Player::player2, {6, 7}, [&c](CardModel& card) { card.stats->stealth = c.firstHidden; }});
        // Hit points of 4 here and 2 on the twin show which of the two the snapshot was made from.
        first->currentHp = 4;
        auto twin =
            std::make_shared<UnitOnBoard>(test::plainCard("twin_card"), "enemy", Player::player2, Position(8, 7));
        twin->currentHp = 2;
        // The twin is entered by cell only, without placeUnit, so the table by id still names the
        // first unit while the sight of cell (8,7) leads to the twin.
        state->unitsByCell.insert_or_assign(twin->position, twin);
        state->turnNumber = 3;
        state->calculateVision(Player::player1);
        ASSERT_EQ(state->isUnitConcealed(*first, Player::player1), c.firstHidden) << c.what;

        ASSERT_EQ(state->lastKnownUnits.size(), 1u) << c.what;
        const UnitOnBoardPtr snapshot = state->getLastKnownUnitState("enemy");
        ASSERT_TRUE(snapshot) << c.what;
        EXPECT_EQ(snapshot->position, c.remembered) << c.what;
        // With the first unit in the open its 4 hit points are kept. With it hidden, the twin's 2
        // are, so the hidden unit lends neither its cell nor its values to the record.
        EXPECT_EQ(snapshot->currentHp, c.firstHidden ? 2 : 4) << c.what;
        EXPECT_EQ(state->lastKnownPositions.at("enemy"), c.remembered) << c.what;
        EXPECT_EQ(state->getUnitLastSeenTurn("enemy", Player::player1), 3) << c.what;

        // Seen again unchanged, the record stays; the twin still shares it.
        state->calculateVision(Player::player1);
        // The same pointer, not just equal contents: the second unit with this id must not cause a
        // new snapshot each time the side looks.
        EXPECT_EQ(state->getLastKnownUnitState("enemy"), snapshot) << c.what;
        EXPECT_EQ(state->lastKnownPositions.at("enemy"), c.remembered) << c.what;
    }
}

// --- Snapshots kept or made anew ---

// The snapshot holds what copyForFog makes of the live unit now.
void expectFogCopyOf(const UnitOnBoard& snapshot, const UnitOnBoard& live, const char* what) {
    // A new copy is made from the live unit on the spot, so the expected values follow from
    // copyForFog and need not be listed for each case.
    const UnitOnBoard fresh = live.copyForFog();
    EXPECT_EQ(snapshot.position, fresh.position) << what;
    EXPECT_EQ(snapshot.currentHp, fresh.currentHp) << what;
    EXPECT_EQ(snapshot.statusEffects, fresh.statusEffects) << what;
    EXPECT_EQ(snapshot.unitCounters, fresh.unitCounters) << what;
    EXPECT_EQ(snapshot.hasAttacked, fresh.hasAttacked) << what;
    for (std::size_t index = 0; index < kStatLayerCount; ++index) {
        // Walks all layers by number, which relies on the layer ids being numbered from 0 up to
        // the count without a gap.
        const auto id = static_cast<StatLayerId>(index);
        EXPECT_EQ(snapshot.layer(id), fresh.layer(id)) << what << ": layer " << index;
    }
    // This and the two detached checks are stated outright: comparing with the fresh copy alone
    // would also pass if both of them had kept the value.
    EXPECT_TRUE(snapshot.layer(StatLayerId::goldScaling).manifestAtk.empty()) << what;
    EXPECT_FALSE(snapshot.detachedOwner) << what;
    EXPECT_FALSE(snapshot.detachedTeamId) << what;
    EXPECT_EQ(snapshot.basicAttackManifests, fresh.basicAttackManifests) << what;
    // The sizes are asserted before the lists are indexed. An ASSERT leaves only this helper, so
    // the calling test goes on with its next case.
    ASSERT_EQ(snapshot.buffs.size(), fresh.buffs.size()) << what;
    for (std::size_t i = 0; i < fresh.buffs.size(); ++i) {
        EXPECT_EQ(snapshot.buffs[i].id, fresh.buffs[i].id) << what;
        EXPECT_EQ(snapshot.buffs[i].stacks, fresh.buffs[i].stacks) << what;
        // The flag must be true in the snapshot even when the live buff is hidden from the enemy,
        // so it is checked against true and not against the live unit.
        EXPECT_TRUE(snapshot.buffs[i].visibleToEnemy) << what;
    }
    ASSERT_EQ(snapshot.shields.size(), fresh.shields.size()) << what;
    for (std::size_t i = 0; i < fresh.shields.size(); ++i) {
        EXPECT_EQ(snapshot.shields[i].id, fresh.shields[i].id) << what;
        EXPECT_EQ(snapshot.shields[i].currentValue, fresh.shields[i].currentValue) << what;
    }
}

// The id is the name with "buff_" in front, which is how a test can later remove the buff called
// guard as "buff_guard". The same records also serve as debuffs.
BuffDebuffInstance buffNamed(const std::string& name) {
    return BuffDebuffInstance("buff_" + name, BuffDebuffType::buff, BuffDebuffCategory::physical, name,
                              DurationMode::turnBased, 1, 0);
}

// A snapshot stays the same record while the unit matches it and is made anew, with the new
// values, once the unit changes in anything copyForFog keeps; what copyForFog drops (gold
// scaling, a detached owner, the buffs' enemy visibility) does not count.
TEST(VisionTest, ASnapshotIsMadeAnewOnlyWhenTheUnitChanged) {
    // All cases act on the same enemy, one after the other, and their changes add up. Their order
    // matters: for example, the stacks changed are those of the buff given at the start, which is
    // still at the front.
    struct Case {
        const char* what;
        std::function<void(UnitOnBoard&)> change;
        bool newSnapshot;
    };
    const Case cases[] = {
        {"nothing", [](UnitOnBoard&) {}, false},
        {"hit points", [](UnitOnBoard& unit) { unit.currentHp -= 1; }, true},
        {"a status", [](UnitOnBoard& unit) { unit.addStatusEffect("berserk"); }, true},
        {"a counter", [](UnitOnBoard& unit) { unit.unitCounters.insert_or_assign("stealth_buildup", 1); }, true},
        {"the per-turn flags", [](UnitOnBoard& unit) { unit.hasAttacked = true; }, true},
        {"a socket bonus", [](UnitOnBoard& unit) { unit.layer(StatLayerId::socket).atk = 2; }, true},
        {"an aura's order of keys",
         [](UnitOnBoard& unit) {
             auto& map = unit.layer(StatLayerId::aura).manifestAtk;
             // Puts back the same two keys with the same values, but stab before fire, whereas the
             // setup has fire first. A new snapshot is expected, so the order of keys counts as
             // part of the unit.
             map.clear();
             map.insert_or_assign("stab", 1);
             map.insert_or_assign("fire", 1);
         },
         true},
        {"a buff", [&](UnitOnBoard& unit) { unit.addBuff(buffNamed("rally")); }, true},
        {"a buff's stacks", [](UnitOnBoard& unit) { unit.buffs.edit().front().stacks = 3; }, true},
        {"a shield",
         [](UnitOnBoard& unit) {
             ShieldInstance shield;
             shield.id = "shield_2";
             shield.currentValue = 2;
             unit.addShield(shield);
         },
         true},
        {"a shield's value", [](UnitOnBoard& unit) { unit.shields.front().currentValue -= 1; }, true},
        {"gold scaling", [](UnitOnBoard& unit) { unit.layer(StatLayerId::goldScaling).manifestAtk["slash"] = 4; },
         false},
        {"a detached owner", [](UnitOnBoard& unit) { unit.detachedTeamId = 3; }, false},
        {"a buff hidden from the enemy", [](UnitOnBoard& unit) { unit.buffs.edit().front().visibleToEnemy = false; },
         false},
    };
    auto state = openBoard();
    place(*state, {"viewer", Player::player1, {7, 5}, visionOf(4)});
    auto enemy = place(*state, {"enemy", Player::player2, {7, 7}});
    enemy->addBuff(buffNamed("guard"));
    enemy->layer(StatLayerId::aura).manifestAtk.insert_or_assign("fire", 1);
    enemy->layer(StatLayerId::aura).manifestAtk.insert_or_assign("stab", 1);
    ShieldInstance shield;
    shield.id = "shield_1";
    shield.currentValue = 5;
    enemy->addShield(shield);
    // Makes the snapshot that the first case starts from. After that, each case starts from the
    // record the case before it left.
    state->calculateVision(Player::player1);
    for (const auto& c : cases) {
        // Holding this pointer matters: with a second holder the record may not be refreshed in
        // place, so a change has to show up as a different object. If the pointer were dropped,
        // the comparison of before and after would lose its meaning.
        const UnitOnBoardPtr before = state->getLastKnownUnitState("enemy");
        ASSERT_TRUE(before) << c.what;
        const auto hpBefore = before->currentHp;
        c.change(*enemy);
        state->calculateVision(Player::player1);
        const UnitOnBoardPtr after = state->getLastKnownUnitState("enemy");
        // Compares the objects and not their contents, so a new record with equal values would
        // still count as new.
        EXPECT_EQ(after != before, c.newSnapshot) << c.what;
        EXPECT_EQ(before->currentHp, hpBefore) << c.what << ": a snapshot once made never changes";
        EXPECT_NE(after, enemy) << c.what;
        expectFogCopyOf(*after, *enemy, c.what);
    }
}

// While nothing but the memory holds a snapshot, a change of the unit is written into that same
// record instead of a new one, and the record then holds exactly what a new copyForFog would:
// what copyForFog drops or resets is dropped or reset again, and lists that shrank shrink.
TEST(VisionTest, ASnapshotNobodyElseHoldsIsRefreshedInPlace) {
    // The cases build on each other here as well. The guard buff is removed halfway, so later
    // changes to the front buff fall on the next one, and the shield loses value before the
    // shields are cleared.
    struct Case {
        const char* what;
        std::function<void(UnitOnBoard&)> change;
    };
    const Case cases[] = {
        {"hit points", [](UnitOnBoard& unit) { unit.currentHp -= 1; }},
        {"a status", [](UnitOnBoard& unit) { unit.addStatusEffect("berserk"); }},
        {"a buff more", [](UnitOnBoard& unit) { unit.addBuff(buffNamed("rally")); }},
        {"a buff fewer", [](UnitOnBoard& unit) { unit.removeBuff("buff_guard"); }},
        {"a buff's stacks", [](UnitOnBoard& unit) { unit.buffs.edit().front().stacks = 3; }},
        {"a shield's value", [](UnitOnBoard& unit) { unit.shields.front().currentValue -= 1; }},
        {"no shield", [](UnitOnBoard& unit) { unit.shields.clear(); }},
        {"gold scaling with a socket bonus",
         [](UnitOnBoard& unit) {
             // Gold scaling alone does not count as a change, so a socket bonus goes with it to
             // bring about the refresh. The refresh must then leave the gold scaling out again.
             unit.layer(StatLayerId::goldScaling).manifestAtk["slash"] = 4;
             unit.layer(StatLayerId::socket).atk = 2;
         }},
        {"a detached owner with a hit",
         [](UnitOnBoard& unit) {
             // Dropped fields again, paired with one lost hit point so that the record is
             // rewritten at all.
             unit.detachedOwner = Player::player1;
             unit.detachedTeamId = 3;
             unit.currentHp -= 1;
         }},
        {"a hidden buff with a hit",
         [](UnitOnBoard& unit) {
             unit.buffs.edit().front().visibleToEnemy = false;
             unit.currentHp -= 1;
         }},
    };
    auto state = openBoard();
    place(*state, {"viewer", Player::player1, {7, 5}, visionOf(4)});
    auto enemy = place(*state, {"enemy", Player::player2, {7, 7}, [](CardModel& card) { card.stats->hp = 30; }});
    enemy->addBuff(buffNamed("guard"));
    enemy->addBuff(buffNamed("ward"));
    ShieldInstance shield;
    shield.id = "shield_1";
    shield.currentValue = 5;
    enemy->addShield(shield);
    state->calculateVision(Player::player1);
    // A plain pointer on purpose: a shared one would make this test a second holder, and the
    // memory would then have to make a new record instead of refreshing this one.
    const UnitOnBoard* record = state->getLastKnownUnitState("enemy").get();
    ASSERT_NE(record, nullptr);
    for (const auto& c : cases) {
        c.change(*enemy);
        state->calculateVision(Player::player1);
        // This shared pointer ends with the loop body, so the memory is the sole holder again when
        // the next case is rebuilt.
        const UnitOnBoardPtr snapshot = state->getLastKnownUnitState("enemy");
        ASSERT_TRUE(snapshot) << c.what;
        EXPECT_EQ(snapshot.get(), record) << c.what << ": the same record";
        expectFogCopyOf(*snapshot, *enemy, c.what);
    }
    // A snapshot someone holds keeps what it showed; the memory gets a new record.
    const UnitOnBoardPtr held = state->getLastKnownUnitState("enemy");
    // The pointer taken just above now lives past the next rebuild, so this time the memory has to
    // leave the record alone and put another in its place.
    const int64_t heldHp = held->currentHp;
    enemy->currentHp -= 1;
    state->calculateVision(Player::player1);
    EXPECT_EQ(held->currentHp, heldHp);
    EXPECT_NE(state->getLastKnownUnitState("enemy"), held);
    expectFogCopyOf(*state->getLastKnownUnitState("enemy"), *enemy, "after a held snapshot");
}

// A record refreshed from the live unit holds what a new copyForFog of it holds, whatever the
// record held before: a list or map emptied on either side, a buff list of the live stamp kept
// while one edited on the record is not, a card given anew, and what copyForFog drops or
// derives from the card.
TEST(VisionTest, ARefreshedRecordHoldsWhatANewCopyWould) {
    // Both sides can be changed: changeLive alters the unit after the copy was taken, and
    // changeRecord alters the copy itself, so the refresh also meets records that no longer hold
    // what copyForFog gave them.
    struct Case {
        const char* what;
        std::function<void(UnitOnBoard&)> changeLive;
        std::function<void(UnitOnBoard&)> changeRecord;
    };
    const auto none = [](UnitOnBoard&) {};
    const Case cases[] = {
        {"nothing", none, none},
        {"hit points and cell",
         [](UnitOnBoard& unit) {
             unit.currentHp -= 2;
             unit.position = Position(3, 4);
         },
         none},
        {"statuses, counters and shields emptied",
         [](UnitOnBoard& unit) {
             unit.statusEffects.clear();
             unit.unitCounters = StatMap();
             unit.shields.clear();
         },
         none},
        {"statuses, counters and shields given",
         [](UnitOnBoard& unit) {
             unit.addStatusEffect("berserk");
             unit.unitCounters.insert_or_assign("kills", 2);
             ShieldInstance shield;
             shield.id = "shield_2";
             shield.currentValue = 3;
             unit.addShield(shield);
         },
         [](UnitOnBoard& record) {
             // The record is emptied while the unit gains entries, so the refresh has to fill
             // empty lists; the case before goes the other way.
             record.statusEffects.clear();
             record.unitCounters = StatMap();
             record.shields.clear();
         }},
        {"the buffs emptied", [](UnitOnBoard& unit) { unit.buffs.clear(); }, none},
        {"a debuff more", [](UnitOnBoard& unit) { unit.addDebuff(buffNamed("slow")); }, none},
        {"the record's buffs edited", none, [](UnitOnBoard& record) { record.buffs.edit().front().stacks = 7; }},
        {"the record's debuffs emptied", none, [](UnitOnBoard& record) { record.debuffs.clear(); }},
        {"a buff hidden from the enemy", [](UnitOnBoard& unit) { unit.buffs.edit().back().visibleToEnemy = false; },
         none},
        {"a layer's lists emptied",
         [](UnitOnBoard& unit) {
             unit.layer(StatLayerId::socket).abilities.clear();
             unit.layer(StatLayerId::aura).manifestAtk = StatMap();
         },
         none},
        {"a layer's lists given on the record only", none,
         [](UnitOnBoard& record) {
             // The live unit has none of these entries, so a refresh that merely copied over what
             // the unit has would leave them standing.
             record.layer(StatLayerId::item).removedAbilities.push_back("flying");
             record.layer(StatLayerId::shield).effectiveness.insert_or_assign("fire", 2);
         }},
        {"gold scaling and a detached owner",
         [](UnitOnBoard& unit) {
             unit.layer(StatLayerId::goldScaling).manifestAtk.insert_or_assign("slash", 3);
             unit.detachedOwner = Player::player1;
         },
         none},
        {"another card and id",
         [](UnitOnBoard& unit) {
             // A new card object with another suit. The record has to take over the card and renew
             // what it derived from the old one, along with the id.
             auto card = std::make_shared<CardModel>(*test::plainCard("other_card"));
             card->suit = "cups";
             unit.card = card;
             unit.instanceId = "enemy_again";
         },
         [](UnitOnBoard& record) { record.basicAttackManifests.push_back("stab"); }},
    };
    for (const auto& c : cases) {
        // Unlike the two tests above, each case starts from a new board and unit, so the changes
        // do not add up.
        auto state = openBoard();
        auto enemy = place(*state, {"enemy", Player::player2, {7, 7}, [](CardModel& card) { card.stats->hp = 30; }});
        // Statuses, counters, buffs, debuffs, shields and two layers all start with something in
        // them, so that the cases that empty them have something to take away.
        enemy->addStatusEffect("waterlogged");
        enemy->unitCounters.insert_or_assign("stealth_buildup", 1);
        enemy->addBuff(buffNamed("guard"));
        enemy->addBuff(buffNamed("ward"));
        enemy->addDebuff(buffNamed("weak"));
        enemy->layer(StatLayerId::socket).abilities.push_back("hover");
        enemy->layer(StatLayerId::aura).manifestAtk.insert_or_assign("fire", 1);
        ShieldInstance shield;
        shield.id = "shield_1";
        shield.currentValue = 5;
        enemy->addShield(shield);
        // The record is a local value, and no rebuild is involved: assignFogCopyOf is called
        // directly, between the changes and the checks.
        UnitOnBoard record = enemy->copyForFog();
        c.changeLive(*enemy);
        c.changeRecord(record);
        record.assignFogCopyOf(*enemy);
        // The record is judged in two ways, by the record-by-record comparison and by the field
        // checks below, so a field one of them passes over may still be caught by the other.
        EXPECT_TRUE(matchesFogCopyRecordByRecord(record, *enemy)) << c.what;
        expectFogCopyOf(record, *enemy, c.what);
        const UnitOnBoard fresh = enemy->copyForFog();
        EXPECT_EQ(record.instanceId, fresh.instanceId) << c.what;
        // The card is compared by pointer: a record shares the live unit's card object and has no
        // copy of its own.
        EXPECT_EQ(record.card, fresh.card) << c.what;
        EXPECT_EQ(record.suit, fresh.suit) << c.what;
        EXPECT_EQ(record.zodiacSign, fresh.zodiacSign) << c.what;
        EXPECT_EQ(record.debuffs.size(), fresh.debuffs.size()) << c.what;
        EXPECT_TRUE(record.buffLayerIsCurrent()) << c.what;
    }
}

TEST(VisionTest, ARecordWrittenByOthersIsReplacedByASnapshot) {
    auto state = openBoard();
    place(*state, {"viewer", Player::player1, {7, 5}, visionOf(4)});
    auto enemy = place(*state, {"enemy", Player::player2, {7, 7}});
    // Made by copyForFog, so its contents equal what the vision would record itself. It is
    // replaced because of who made it and not because of what it holds.
    auto outsider = std::make_shared<UnitOnBoard>(enemy->copyForFog());
    state->lastKnownUnits.insert_or_assign("enemy", outsider);
    state->calculateVision(Player::player1);
    EXPECT_NE(state->getLastKnownUnitState("enemy"), outsider) << "only its own snapshots are kept";

    // The live unit itself, as the start of the match records buildings, is never kept either.
    state->lastKnownUnits.insert_or_assign("enemy", enemy);
    // A live unit left in the memory would go on showing its present state after it went out of
    // sight, so the rebuild has to put a copy in its place.
    state->calculateVision(Player::player1);
    EXPECT_NE(state->getLastKnownUnitState("enemy"), enemy);
}

// Only a snapshot this match's vision made of this very unit counts as its own and is kept while
// the unit matches it: an equal record made by another match's vision, or a copy of one of its
// own snapshots, is a record someone else wrote and gives way to a new snapshot.
TEST(VisionTest, OnlyItsOwnSnapshotOfTheUnitIsKept) {
    // The enemy is never changed in this test, so the records compared hold equal values and
    // nothing but their origin can decide whether one is kept.
    auto state = openBoard();
    place(*state, {"viewer", Player::player1, {7, 5}, visionOf(4)});
    auto enemy = place(*state, {"enemy", Player::player2, {7, 7}});
    state->calculateVision(Player::player1);
    // Holding its own snapshot rules out an in-place refresh, so the equal pointer after the next
    // rebuild means the record was left as it was.
    const UnitOnBoardPtr own = state->getLastKnownUnitState("enemy");
    ASSERT_TRUE(own);
    state->calculateVision(Player::player1);
    EXPECT_EQ(state->getLastKnownUnitState("enemy").get(), own.get()) << "its own, kept while the unit matches it";

    // Another match that sees the same unit, card and all.
    auto elsewhere = openBoard();
    place(*elsewhere, {"viewer", Player::player1, {7, 5}, visionOf(4)});
    // The other match gets a copy of the unit under the same id and on the same cell, so its
    // vision makes a snapshot that looks just like this match's own.
    ASSERT_TRUE(elsewhere->placeUnit(std::make_shared<UnitOnBoard>(*enemy), enemy->position));
    elsewhere->calculateVision(Player::player1);

    struct Case {
        const char* what;
        UnitOnBoardPtr record;
    };
    const Case cases[] = {
        {"another match's snapshot of the unit", elsewhere->getLastKnownUnitState("enemy")},
        {"a copy of its own snapshot", std::make_shared<UnitOnBoard>(*own)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.record) << c.what;
        ASSERT_NE(c.record.get(), enemy.get()) << c.what;
        // Takes the place of the snapshot kept so far. The case table holds the record as well, so
        // its address cannot be reused for the new snapshot and the pointer comparison below stays
        // meaningful.
        state->lastKnownUnits.insert_or_assign("enemy", c.record);
        state->calculateVision(Player::player1);
        const UnitOnBoardPtr now = state->getLastKnownUnitState("enemy");
        EXPECT_NE(now.get(), c.record.get()) << c.what;
        expectFogCopyOf(*now, *enemy, c.what);
    }
}

} // namespace
} // namespace zd
