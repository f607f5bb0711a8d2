#include "game/game_state.h"

#include "game/test_board.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    int reach = -1;
    for (const auto& cell : state.getVisiblePositions(player)) {
        reach = std::max(reach, origin.chebyshevDistanceTo(cell));
    }
    return reach;
}

std::vector<Position> sorted(const OrderedHashSet<Position>& cells) {
    std::vector<Position> list(cells.begin(), cells.end());
    std::sort(list.begin(), list.end(),
              [](const Position& a, const Position& b) { return std::tie(a.row, a.col) < std::tie(b.row, b.col); });
    return list;
}

auto visionOf(int64_t range) {
    return [range](CardModel& card) { card.stats->visionRange = range; };
}

TileTrap trapOf(const std::string& id, Player owner) {
    TileTrap trap;
    trap.id = id;
    trap.cardId = "snare";
    trap.cardName = "Snare";
    trap.owner = owner;
    return trap;
}

CardEffect trapDetection() {
    CardEffect effect;
    effect.trigger = "passive";
    effect.effect = "trap_detection";
    return effect;
}

// --- Sight ranges ---

TEST(VisionTest, NightShortensSightUnlessTheUnitHasNightVision) {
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
        auto unit = place(*state, {"scout", Player::player1, {7, 7}, [&](CardModel& card) {
                                       card.stats->visionRange = c.vision;
                                       card.stats->nightVision = c.nightVision;
                                   }});
        unit->layer(StatLayerId::buff).vision = c.buffBonus;
        state->turnNumber = c.turn;
        state->calculateVision(Player::player1);
        EXPECT_EQ(reachFrom(*state, Player::player1, {7, 7}), c.expectedReach)
            << "vision " << c.vision << ", night vision " << c.nightVision << ", turn " << c.turn;
    }
}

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
    EXPECT_FALSE(seen.contains({10, 9}));
}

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

    state->phase = GamePhase::mainPhase;
    state->calculateVision(Player::player1);
    EXPECT_FALSE(state->isVisibleTo({12, 5}, Player::player1)) << "the base is not seen for free after setup";
}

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
    std::vector<std::string> rows(15, std::string(15, '.'));
    rows[7][7] = 'b';
    rows[7][8] = 'h';   // a bush upgrade counts like a bush tile
    rows[8][9] = 'b';   // touches the patch only diagonally
    rows[10][12] = 'b'; // another patch
    auto state = makeState(rows);
    place(*state, {"lurker", Player::player1, {7, 7}, visionOf(1)});
    place(*state, {"watcher", Player::player2, {6, 6}, visionOf(3)});
    state->calculateVision(Player::player1);
    state->calculateVision(Player::player2);

    const std::vector<Position> patch{{7, 7}, {7, 8}, {8, 9}};
    EXPECT_EQ(sorted(state->bushVisiblePositions.at(Player::player1)), patch);
    for (const auto& cell : patch) {
        EXPECT_TRUE(state->isVisibleTo(cell, Player::player1)) << cell;
    }
    EXPECT_FALSE(state->isVisibleTo({7, 9}, Player::player1)) << "only the bushes come free, not what is past them";
    EXPECT_FALSE(state->isVisibleTo({10, 12}, Player::player1));
    EXPECT_TRUE(state->bushVisiblePositions.at(Player::player2).empty()) << "seeing a bush is not seeing into it";
}

TEST(VisionTest, AnEnemyInABushIsHiddenUnlessSomeoneIsCloseOrInTheSamePatch) {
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
    EXPECT_FALSE(state->isUnitConcealed(*inLoneBush, Player::player1));

    // A unit standing in the same patch sees into it, however far along the patch.
    EXPECT_TRUE(state->isUnitConcealed(*inPatch, Player::player1));
    place(*state, {"lurker", Player::player1, {5, 3}, visionOf(1)});
    state->calculateVision(Player::player1);
    EXPECT_FALSE(state->isUnitConcealed(*inPatch, Player::player1));

    const auto visible = state->getVisibleEnemyUnits(Player::player1);
    EXPECT_EQ(visible.size(), 3u);
}

// --- Stealth and invisibility ---

TEST(VisionTest, StealthAndInvisibilityGiveWayToTheRightSight) {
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
        if (c.invisible) {
            sneak->addStatusEffect("Invisible");
        }
        place(*state, {"viewer", Player::player1, {7, 7 + c.distance}, [&](CardModel& card) {
                           card.stats->visionRange = 5;
                           card.stats->stealthVisionRange = c.stealthSight;
                           card.stats->invisibilityVisionRange = c.invisibilitySight;
                       }});
        state->calculateVision(Player::player1);
        EXPECT_EQ(state->isUnitConcealed(*sneak, Player::player1), c.concealed) << c.what;
        EXPECT_EQ(state->isStealthOrInvisibilityRevealed(*sneak), c.revealed) << c.what;
        EXPECT_EQ(state->getVisibleEnemyUnits(Player::player1).size(), c.concealed ? 0u : 1u) << c.what;
    }
}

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
    auto state = openBoard();
    auto own = place(*state, {"own", Player::player1, {14, 0}, visionOf(1)});
    place(*state, {"viewer", Player::player1, {2, 2}, visionOf(2)});
    auto enemy = place(*state, {"enemy", Player::player2, {2, 4}});
    auto stranger = place(*state, {"stranger", Player::player2, {10, 10}});
    state->turnNumber = 2;
    state->calculateVision(Player::player1);

    EXPECT_EQ(state->getUnitVisibilityState(*own, Player::player1), "visible");
    EXPECT_EQ(state->getUnitVisibilityState(*enemy, Player::player1), "visible");
    EXPECT_EQ(state->getUnitVisibilityState(*stranger, Player::player1), "unknown");
    EXPECT_EQ(state->getUnitVisibilityState(*own, Player::player2), "unknown") << "player2 never saw it";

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
    auto state = openBoard();
    auto viewer = place(*state, {"viewer", Player::player1, {3, 1}, visionOf(3)});
    auto tower =
        place(*state, {"tower", Player::player2, {3, 3}, nullptr, UnitOptions{}.withCategory(UnitCategory::building)});
    auto soldier = place(*state, {"soldier", Player::player2, {4, 3}});
    state->calculateVision(Player::player1);

    auto rememberedTower = state->getLastKnownBuilding({3, 3});
    ASSERT_TRUE(rememberedTower);
    EXPECT_NE(rememberedTower.get(), tower.get());
    EXPECT_FALSE(state->getLastKnownBuilding({4, 3})) << "only buildings are kept by cell";
    EXPECT_NE(state->getLastKnownUnitState("soldier").get(), soldier.get());

    // Out of sight, the memory keeps what was seen, not what happens now.
    ASSERT_TRUE(state->moveUnit(viewer, {13, 1}));
    state->calculateVision(Player::player1);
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
    state->calculateVision(Player::player1);
    EXPECT_FALSE(state->isBuildingFogged({3, 3}, Player::player1));
    EXPECT_EQ(state->getLastKnownBuilding({3, 3})->currentHp, 2);
    EXPECT_EQ(state->getLastKnownUnitState("soldier")->currentHp, 3);
}

TEST(VisionTest, HiddenEnemiesOnSeenCellsLeaveNoTrace) {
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
        ASSERT_TRUE(state->isVisibleTo(hidden->position, Player::player1)) << hidden->instanceId;
        EXPECT_FALSE(state->hasLastKnownState(hidden->instanceId)) << hidden->instanceId;
        EXPECT_FALSE(state->getUnitLastSeenTurn(hidden->instanceId, Player::player1)) << hidden->instanceId;
        EXPECT_EQ(state->getUnitVisibilityState(*hidden, Player::player1), "unknown") << hidden->instanceId;
    }
    EXPECT_FALSE(state->getLastKnownBuilding({7, 3}));
    EXPECT_TRUE(state->getKnownEnemyUnitsForAI(Player::player1).empty());

    // Once a viewer gets close, it is seen and remembered like anyone else.
    place(*state, {"close", Player::player1, {7, 8}, visionOf(1)});
    state->calculateVision(Player::player1);
    EXPECT_TRUE(state->hasLastKnownState("stealthy"));
}

TEST(VisionTest, ChampionAndCastleQuestions) {
    auto state = openBoard();
    auto champion = place(*state, {"champion", Player::player2, {2, 3}});
    auto castle =
        place(*state, {"castle", Player::player2, {2, 6}, nullptr, UnitOptions{}.withCategory(UnitCategory::building)});
    state->player2.championUnit = champion;
    state->player2.castleUnit = castle;
    auto viewer = place(*state, {"viewer", Player::player1, {2, 1}, visionOf(5)});
    state->calculateVision(Player::player1);

    EXPECT_EQ(state->getVisibleEnemyChampion(Player::player1), champion);
    EXPECT_EQ(state->getVisibleEnemyCastle(Player::player1), castle);
    EXPECT_FALSE(state->getLastKnownEnemyChampion(Player::player1)) << "no memory is asked while it is in sight";
    EXPECT_FALSE(state->getVisibleEnemyChampion(Player::player2)) << "player1 has no champion on the board";

    // A hidden champion is not in sight, but what was seen of it is remembered.
    champion->addStatusEffect("Stealthed");
    EXPECT_FALSE(state->getVisibleEnemyChampion(Player::player1));
    ASSERT_TRUE(state->getLastKnownEnemyChampion(Player::player1));
    EXPECT_NE(state->getLastKnownEnemyChampion(Player::player1), champion);
    champion->statusEffects.clear();
    champion->currentHp = 0;
    EXPECT_FALSE(state->getVisibleEnemyChampion(Player::player1)) << "a dead champion";

    castle->addStatusEffect("Stealthed");
    EXPECT_EQ(state->getVisibleEnemyCastle(Player::player1), castle) << "a castle in sight is never hidden";
    ASSERT_TRUE(state->moveUnit(viewer, {12, 1}));
    state->calculateVision(Player::player1);
    EXPECT_FALSE(state->getVisibleEnemyCastle(Player::player1));
    ASSERT_TRUE(state->getLastKnownEnemyCastle(Player::player1));
    EXPECT_EQ(state->getLastKnownEnemyCastle(Player::player1)->instanceId, "castle");
}

// --- Traps ---

TEST(VisionTest, TrapDetectionRevealsEnemyTrapsInSightAndReach) {
    auto state = openBoard();
    place(*state, {"detector", Player::player1, {7, 7}, [](CardModel& card) {
                       card.stats->visionRange = 3;
                       card.effects.push_back(trapDetection());
                   }});
    place(*state, {"lookout", Player::player1, {7, 12}, visionOf(2)});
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
        ASSERT_TRUE(state->getTile(t.cell)->addTrap(trapOf("trap_" + t.cell.toString(), t.owner)));
    }
    state->calculateVision(Player::player1);
    for (const auto& t : traps) {
        ASSERT_EQ(state->getTile(t.cell)->traps.size(), 1u);
        EXPECT_EQ(state->getTile(t.cell)->traps.front().isRevealed, t.revealed) << t.cell;
    }
}

TEST(VisionTest, WithoutADetectorNoTrapIsRevealed) {
    auto state = openBoard();
    place(*state, {"viewer", Player::player1, {7, 7}, visionOf(3)});
    ASSERT_TRUE(state->getTile({7, 8})->addTrap(trapOf("trap_1", Player::player2)));
    state->calculateVision(Player::player1);
    EXPECT_FALSE(state->getTile({7, 8})->traps.front().isRevealed);
}

// --- Ownerless units ---

TEST(VisionTest, NeutralUnitsSeeFromTheirAnchorAndAreRebuiltEachTime) {
    auto state = openBoard();
    place(*state, {"beast", std::nullopt, {7, 7}, [](CardModel& card) {
                       card.stats->visionRange = 2;
                       card.stats->width = 2;
                       card.stats->height = 2;
                   }});
    auto corpse = place(*state, {"corpse", std::nullopt, {1, 1}, visionOf(2)});
    corpse->currentHp = 0;
    state->neutralVision.insert_or_assign("gone", OrderedHashSet<Position>{{0, 0}});
    state->calculateVision(Player::player1);

    ASSERT_TRUE(state->neutralVision.contains("beast"));
    EXPECT_EQ(state->neutralVision.at("beast").size(), 25u) << "only the anchor looks out";
    EXPECT_FALSE(state->neutralVision.contains("corpse"));
    EXPECT_FALSE(state->neutralVision.contains("gone"));

    state->turnNumber = 4;
    state->calculateNeutralVision();
    EXPECT_EQ(state->neutralVision.at("beast").size(), 9u) << "night shortens it too";
}

// --- The computer opponent's memory ---

TEST(VisionTest, ConfidenceFadesWithTheAgeOfTheSighting) {
    auto state = openBoard();
    EXPECT_EQ(state->getFoggedUnitConfidence("ghost", Player::player1), 0.0) << "never seen";
    const struct {
        int64_t age;
        double confidence;
    } cases[] = {{-1, 1.0}, {0, 1.0}, {1, 0.9}, {2, 0.8}, {3, 0.7},  {4, 0.5},
                 {5, 0.5},  {6, 0.3}, {7, 0.3}, {8, 0.2}, {10, 0.2}, {11, 0.1}};
    for (const auto& c : cases) {
        state->turnNumber = 20;
        state->lastSeenTurns[Player::player1].insert_or_assign("ghost", 20 - c.age);
        EXPECT_DOUBLE_EQ(state->getFoggedUnitConfidence("ghost", Player::player1), c.confidence) << "age " << c.age;
    }
}

TEST(VisionTest, KnownEnemiesForTheComputerListTheSeenThenTheRemembered) {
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
    fallen->currentHp = 0;

    const auto known = state->getKnownEnemyUnitsForAI(Player::player2);
    ASSERT_EQ(known.size(), 3u) << "the dead and the never seen are left out";
    EXPECT_EQ(known[0].unit, guard) << "the seen ones first, live";
    EXPECT_TRUE(known[0].isVisible);
    EXPECT_EQ(known[0].position, Position(1, 1));
    EXPECT_DOUBLE_EQ(known[0].confidence, 1.0);
    EXPECT_EQ(known[1].unit, beast);
    EXPECT_TRUE(known[1].isVisible);
    EXPECT_EQ(known[2].unit->instanceId, "runner");
    EXPECT_NE(known[2].unit, runner) << "the remembered one as it was";
    EXPECT_FALSE(known[2].isVisible);
    EXPECT_EQ(known[2].position, Position(2, 4));
    EXPECT_DOUBLE_EQ(known[2].confidence, 0.7);
}

} // namespace
} // namespace zd
