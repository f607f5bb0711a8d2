/*
 * Exercises a GameState from the outside: how its board is built, how units enter, move, fight and
 * leave, what spells cost, and how sides join, leave, ally and lose. A test builds a fresh
 * two-sided state, makes units whose ids come from that state, and puts them on the board with
 * placeUnit, which files a unit by id and under each cell it covers. Later steps are judged by
 * reading both of those indexes back, since they must agree. Refusals come back as false or as a
 * text, and the tests then check that nothing changed. The map loader is a singleton shared by the
 * tests, so it is reset around each one.
 */
#include "game/game_state.h"

#include "game/core/board/board_layout.h"
#include "game/core/models/shield_instance.h"
#include "game/log/game_action_log.h"
#include "platform/log.h"
#include "services/map_loader.h"
#include "support/test_cards.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace zd {
namespace {

// Cost and karma are the parameters because the cost tests vary them. The white default lets a
// plain spellCard(6) match a "white_spells" reduction, while passing "black" makes the same spell
// miss it.
CardModelPtr spellCard(int64_t cost, const std::string& karma = "white") {
    auto card = std::make_shared<CardModel>();
    card->id = "spell";
    card->name = "Spell";
    card->type = "spell";
    card->karma = karma;
    card->cost = cost;
    return card;
}

// An omitted value or target stays unset instead of becoming an empty one. The cost table relies
// on this for its case of a reduction that names no target.
CardEffect passiveEffect(const std::string& name, std::optional<Json> value = std::nullopt,
                         std::optional<std::string> target = std::nullopt) {
    CardEffect effect;
    effect.trigger = "passive";
    effect.effect = name;
    effect.value = std::move(value);
    effect.target = std::move(target);
    return effect;
}

PlayerState side(Player player, const std::string& name) {
    return PlayerState(test::movingUnitCard(name + "_champion"), {}, player, name);
}

// A board of grass cells rows x cols, with some cells replaced.
Json gridMap(int rows, int cols, std::initializer_list<Json> overrides = {}) {
    // An override does not replace the grass entry here: it is appended after it, so the list
    // holds two entries for that cell. The tests depend on the later entry winning when the board
    // is built, so overrides must stay behind the grass loop.
    Json tiles = Json::array();
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            tiles.push_back(Json{{"row", row}, {"col", col}, {"type", "grass"}});
        }
    }
    for (const auto& entry : overrides) {
        tiles.push_back(entry);
    }
    return Json{{"tiles", tiles}};
}

// The loader is reset before a test, so that no earlier map is seen, and again after it, so that a
// map loaded inside a test cannot reach tests that run later in the same process.
class GameStateTest : public ::testing::Test {
protected:
    void SetUp() override { MapLoader::resetForTesting(); }
    void TearDown() override { MapLoader::resetForTesting(); }

    // The map comes first here although the constructor takes it last, because most callers that
    // pass anything pass only a map. Each state gets its own generator with seed 1, so random
    // choices repeat from run to run and no state advances another's sequence.
    std::unique_ptr<GameState> makeState(std::optional<Json> map = std::nullopt,
                                         std::optional<int> width = std::nullopt,
                                         std::optional<int> height = std::nullopt) {
        return std::make_unique<GameState>(side(Player::player1, "Blue"), side(Player::player2, "Red"),
                                           std::make_shared<SeededRandom>(1), width, height, std::move(map));
    }

    // Builds a unit but does not put it on the board. Its id is drawn from the given state's
    // counter, so it is distinct within that state, and (0, 0) only fills the position until
    // placeUnit sets the real one. An owner of nullopt makes a neutral unit.
    UnitOnBoardPtr unit(GameState& state, std::optional<Player> owner, CardModelPtr card = nullptr) {
        if (!card) {
            card = test::movingUnitCard("soldier");
        }
        return std::make_shared<UnitOnBoard>(card, state.generateInstanceId("unit"), owner, Position(0, 0));
    }

    LogCapture log;
};

// --- Construction and board ---

TEST_F(GameStateTest, ANewStateStartsOnTheBuiltInBoard) {
    auto state = makeState();
    EXPECT_EQ(state->boardWidth, 15);
    EXPECT_EQ(state->boardHeight, 15);
    EXPECT_EQ(state->tiles.size(), createBoardTiles().size());
    EXPECT_EQ(state->tiles, createBoardTiles());
    EXPECT_EQ(state->phase, GamePhase::mulligan);
    EXPECT_EQ(state->turnNumber, 1);
    EXPECT_EQ(state->currentPlayer, Player::player1);
    EXPECT_EQ(state->activePlayers(), (std::vector<Player>{Player::player1, Player::player2}));
    EXPECT_TRUE(state->unitsById.empty());
    EXPECT_TRUE(state->unitsByCell.empty());
    ASSERT_NE(state->random, nullptr);
    // Every one of the eight sides has its (empty) fog records.
    EXPECT_EQ(state->visiblePositions.size(), 8u);
    EXPECT_EQ(state->bushVisiblePositions.size(), 8u);
    EXPECT_EQ(state->lastSeenTurns.size(), 8u);
    // This has to be an ASSERT, since the next line dereferences the pointer and would crash the
    // whole test program if the record were absent.
    ASSERT_NE(state->visiblePositions.get(Player::player8), nullptr);
    EXPECT_TRUE(state->visiblePositions.get(Player::player8)->empty());
    EXPECT_TRUE(state->lastKnownUnits.empty());
    EXPECT_TRUE(state->neutralVision.empty());
}

TEST_F(GameStateTest, TheBoardComesFromTheGivenMapAndNeverFromTheLoadedOne) {
    // The given map wins, and the board size never comes from it.
    auto small = makeState(gridMap(3, 4), 20, 9);
    EXPECT_EQ(small->tiles.size(), 12u);
    EXPECT_EQ(small->boardWidth, 20);
    EXPECT_EQ(small->boardHeight, 9);

    // The map start-up loaded is no hidden input: it counts only when it is passed in.
    test::runTask(MapLoader::instance().initialize());
    // Without a loaded map the next check would prove nothing: a state built with no map would
    // equal the built-in board whether or not it looked at the loader. The assertion also guards
    // the dereferences of currentMap() below.
    ASSERT_TRUE(MapLoader::instance().currentMap().has_value());
    EXPECT_EQ(makeState()->tiles, createBoardTiles());
    auto loaded = makeState(MapLoader::instance().currentMap());
    EXPECT_EQ(loaded->tiles, createBoardTilesFromMap(*MapLoader::instance().currentMap()));
    EXPECT_EQ(makeState(gridMap(2, 2))->tiles.size(), 4u);
}

TEST_F(GameStateTest, AMapWhoseTilesCannotBeBuiltFallsBackToTheBuiltInBoard) {
    // The three maps break at different depths: "tiles" is not a list, a tile lacks its "col", and
    // the root is an array instead of an object. In each case the constructor has to finish with a
    // usable board and not let the error escape.
    const Json broken[] = {
        Json{{"tiles", "not a list"}},
        Json{{"tiles", Json::array({Json{{"row", 0}, {"type", "grass"}}})}},
        Json::array(),
    };
    for (const auto& map : broken) {
        SCOPED_TRACE(map.dump());
        // The captured log is emptied for each map, otherwise the warning from the first one would
        // satisfy the check for the other two.
        log.clear();
        auto state = makeState(map);
        EXPECT_EQ(state->tiles, createBoardTiles());
        EXPECT_TRUE(log.contains("[GameState] Could not build the board from the map: "));
    }
}

TEST_F(GameStateTest, GoldChangesRefreshGoldScalingOfTheSidesUnits) {
    auto state = makeState();
    auto card = test::movingUnitCard("miser");
    card->effects.push_back(passiveEffect("gold_scaling_atk"));
    card->effects.back().value_map = Json{{"manifest", "slash"}};
    // Both units share one card object, but the bonus belongs to the unit. That is why a gold
    // change for player1 can leave red's bonus empty while blue's is already 2.
    auto blue = unit(*state, Player::player1, card);
    auto red = unit(*state, Player::player2, card);
    ASSERT_TRUE(state->placeUnit(blue, Position(13, 6)));
    ASSERT_TRUE(state->placeUnit(red, Position(1, 6)));

    state->player1.addGold(7);
    EXPECT_EQ(statOf(blue->goldScalingManifestAtkBonus(), "slash"), 2);
    EXPECT_TRUE(red->goldScalingManifestAtkBonus().empty());

    state->player2.addGold(20);
    EXPECT_EQ(statOf(red->goldScalingManifestAtkBonus(), "slash"), 5);

    // A newly placed unit starts from its side's gold.
    auto late = unit(*state, Player::player2, card);
    // No gold is added after this unit is made, so the 5 cannot come from a gold change. Placement
    // itself has to bring the bonus up to date.
    ASSERT_TRUE(state->placeUnit(late, Position(1, 7)));
    EXPECT_EQ(statOf(late->goldScalingManifestAtkBonus(), "slash"), 5);
}

TEST_F(GameStateTest, StartingWallsAreNumberedAcrossBothSides) {
    auto state = makeState();
    state->placeStartingWalls();
    ASSERT_EQ(state->unitsById.size(), 24u);
    const auto player1Walls = getWallPositions(Player::player1);
    const auto player2Walls = getWallPositions(Player::player2);
    for (int i = 0; i < 24; ++i) {
        // The number runs on across the sides while each position list starts again at 0. For i =
        // 12 the id is "player2_wall_12", but its cell is player2Walls[12 - 12], the first of
        // player2's list.
        const bool first = i < 12;
        const std::string id = std::string(first ? "player1" : "player2") + "_wall_" + std::to_string(i);
        SCOPED_TRACE(id);
        const UnitOnBoardPtr* wall = state->unitsById.get(id);
        ASSERT_NE(wall, nullptr);
        EXPECT_EQ((*wall)->owner, first ? Player::player1 : Player::player2);
        EXPECT_EQ((*wall)->position, first ? player1Walls[i] : player2Walls[i - 12]);
        EXPECT_EQ((*wall)->category, UnitCategory::building);
        EXPECT_EQ((*wall)->zIndex, 5);
        EXPECT_TRUE((*wall)->blocksMovement);
        EXPECT_TRUE((*wall)->blocksVision);
        EXPECT_EQ((*wall)->visionRange, 1);
        EXPECT_EQ((*wall)->card->id, "token_wall");
        // Compares addresses, not contents: the cell index and the id index must hold the very
        // same wall object, or damage done through one would not be seen through the other.
        EXPECT_EQ(state->unitsByCell.get((*wall)->position)->get(), wall->get());
    }
    EXPECT_EQ(state->unitsById.get("player1_wall_11") != nullptr, true);
    EXPECT_EQ(state->unitsById.get("player2_wall_12") != nullptr, true);
    EXPECT_EQ(state->unitsById.get("player2_wall_23") != nullptr, true);

    auto other = makeState();
    auto stone = test::movingUnitCard("stone_wall");
    other->placeStartingWalls(stone);
    // Comparing the shared pointers shows that the walls use the card passed in itself, neither a
    // copy nor the fallback card.
    EXPECT_EQ((*other->unitsById.get("player2_wall_23"))->card, stone);
}

TEST_F(GameStateTest, TheFallbackWallCard) {
    const CardModelPtr wall = GameState::createFallbackWallCard();
    EXPECT_EQ(wall->id, "token_wall");
    EXPECT_EQ(wall->name, "Wall");
    EXPECT_EQ(wall->type, "unit");
    EXPECT_EQ(wall->karma, "neutral");
    EXPECT_EQ(wall->cost, 0);
    EXPECT_EQ(wall->rarity, "token");
    // The text is spelled out in full because the card is built in code, with no card file to
    // compare it against.
    EXPECT_EQ(wall->card_number, "T005/---");
    EXPECT_EQ(wall->description, "A defensive wall that blocks movement and vision.");
    EXPECT_TRUE(wall->effects.empty());
    ASSERT_TRUE(wall->stats);
    EXPECT_EQ(wall->stats->atk, 0);
    EXPECT_EQ(wall->stats->def, 3);
    EXPECT_EQ(wall->stats->hp, 10);
    EXPECT_EQ(wall->stats->move, 0);
    EXPECT_TRUE(wall->stats->is_structure);
    EXPECT_FALSE(wall->stats->canMove);
    EXPECT_FALSE(wall->stats->is_castle);
    EXPECT_TRUE(wall->stats->basicAttackManifests.empty());
    EXPECT_TRUE(wall->stats->item_slot_types.empty());
    // A record of the card reader: it writes out and reads back equal.
    EXPECT_EQ(CardModel::fromJson(wall->toJson()), *wall);
}

TEST_F(GameStateTest, DefaultCastlesStandInForMissingCastleCards) {
    auto state = makeState();
    const CardModelPtr merchant = state->getCastleCardForPlayer(Player::player1);
    EXPECT_EQ(merchant->id, "castle_jack_diamonds");
    EXPECT_EQ(merchant->name, "Merchant's Stronghold");
    EXPECT_EQ(merchant->karma, "neutral");
    EXPECT_EQ(merchant->card_number, "C06/006");
    EXPECT_EQ(merchant->subtype, "castle");
    EXPECT_EQ(merchant->cost, 10);
    EXPECT_EQ(merchant->rarity, "legendary");
    ASSERT_TRUE(merchant->art);
    // The built-in castles show the painted art of the shipped castle cards of the same id.
    EXPECT_EQ(merchant->art->imagePath, "assets/card_art/major_arcana/castle_jack_diamonds.jpg");
    EXPECT_FALSE(merchant->art->isTemp);
    ASSERT_TRUE(merchant->stats);
    EXPECT_EQ(merchant->stats->hp, 25);
    EXPECT_EQ(merchant->stats->visionRange, 5);
    EXPECT_EQ(merchant->stats->heroRank, "jack");
    EXPECT_TRUE(merchant->stats->is_castle);
    // These two are unset, which is not the same as zero. The castle's defence is given per damage
    // type instead, in the map checked next.
    EXPECT_FALSE(merchant->stats->atk.has_value());
    EXPECT_FALSE(merchant->stats->def.has_value());
    EXPECT_EQ(merchant->stats->manifestDef(),
              (OrderedStringMap<int64_t>{{"slash", 3}, {"stab", 3}, {"fire", 4}, {"shock", 4}, {"magic", 5}}));
    ASSERT_EQ(merchant->effects.size(), 1u);
    EXPECT_EQ(merchant->effects[0].trigger, "on_game_start");
    EXPECT_EQ(merchant->effects[0].effect, "draw_cards");
    EXPECT_EQ(merchant->effects[0].effectiveIntValue(), 1);

    // Player5 has not joined this match, yet the lookup still returns a card. It therefore must
    // not depend on the side having a state of its own.
    for (Player player : {Player::player2, Player::player5}) {
        const CardModelPtr bastion = state->getCastleCardForPlayer(player);
        EXPECT_EQ(bastion->id, "castle_queen_clubs");
        EXPECT_EQ(bastion->name, "War Bastion");
        EXPECT_EQ(bastion->karma, "black");
        EXPECT_EQ(bastion->card_number, "C03/006");
        EXPECT_EQ(bastion->art->imagePath, "assets/card_art/major_arcana/castle_queen_clubs.jpg");
        EXPECT_EQ(bastion->stats->visionRange, 3);
        EXPECT_EQ(bastion->stats->heroRank, "queen");
        EXPECT_EQ(bastion->stats->suit, "clubs");
        EXPECT_EQ(bastion->stats->manifestDef(),
                  (OrderedStringMap<int64_t>{{"slash", 5}, {"stab", 4}, {"crush", 6}, {"fire", 4}, {"poison", 4}}));
        ASSERT_EQ(bastion->effects.size(), 1u);
        const CardEffect& banner = bastion->effects[0];
        EXPECT_EQ(banner.trigger, "passive");
        EXPECT_EQ(banner.effect, "aura_manifest_atk");
        EXPECT_EQ(banner.target, "nearby_allies_range_2");
        EXPECT_EQ(banner.radius, Json(2));
        EXPECT_EQ(banner.value, (Json{{"slashAtk", 1}, {"stabAtk", 1}, {"crushAtk", 1}}));
        // The round trip matters more here than for the wall card, as this card has an effect with
        // a target, a radius and an object as its value, all of which must survive being written
        // and read.
        EXPECT_EQ(CardModel::fromJson(bastion->toJson()), *bastion);
    }

    // A side's own castle wins; every side but player1 reads player2's.
    auto keep = test::movingUnitCard("keep");
    // Only player2's field is set, yet the answer for player3 changes as well, while player1 keeps
    // its built-in castle. Anyone giving further sides their own castles has to change that
    // lookup.
    state->player2.castleCard = keep;
    EXPECT_EQ(state->getCastleCardForPlayer(Player::player2), keep);
    EXPECT_EQ(state->getCastleCardForPlayer(Player::player3), keep);
    EXPECT_EQ(state->getCastleCardForPlayer(Player::player1)->id, "castle_jack_diamonds");
}

TEST_F(GameStateTest, InstanceIdsShareOneCounterAcrossPrefixes) {
    auto state = makeState();
    // The returned ids are dropped; only the counter matters. The six calls use up 1 to 6, so the
    // next id is "trap_7" even though just one trap came before it. After a call the counter holds
    // the number last given out.
    for (const char* prefix : {"unit", "unit", "trap", "unit", "wall", "unit"}) {
        state->generateInstanceId(prefix);
    }
    EXPECT_EQ(state->generateInstanceId("trap"), "trap_7");
    EXPECT_EQ(state->instanceIdCounter, 7);
}

TEST_F(GameStateTest, CycleNumberAndStartingBase) {
    auto state = makeState();
    struct Turn {
        int64_t turn;
        int64_t cycle;
        bool sun;
    };
    // The turns sit on the edges of a six-turn cycle, three turns of sun followed by three
    // without. The expected numbers fit (turn - 1) / 6 + 1 in whole numbers: turn 6 gives 5 / 6 +
    // 1 = 1, turn 7 gives 6 / 6 + 1 = 2, and turn 13 gives 12 / 6 + 1 = 3.
    for (const Turn& t : {Turn{1, 1, true}, Turn{3, 1, true}, Turn{4, 1, false}, Turn{6, 1, false}, Turn{7, 2, true},
                          Turn{12, 2, false}, Turn{13, 3, true}}) {
        state->turnNumber = t.turn;
        EXPECT_EQ(state->cycleNumber(), t.cycle) << "turn " << t.turn;
        EXPECT_EQ(state->isSunPhase(), t.sun) << "turn " << t.turn;
    }
    EXPECT_TRUE(state->isInStartingBase(12, 5, Player::player1));
    // The value 20 lies beyond the 15 x 15 board of this state, and the answer is still true. The
    // question is about the side's zone only, so a caller that needs a real cell must check the
    // board separately.
    EXPECT_TRUE(state->isInStartingBase(20, 9, Player::player3));
    EXPECT_FALSE(state->isInStartingBase(12, 5, Player::player2));
    EXPECT_TRUE(state->isInStartingBase(2, 9, Player::player2));

    EXPECT_TRUE(state->isValidSetupPosition(Position(13, 7), Player::player1));
    ASSERT_TRUE(state->placeUnit(unit(*state, Player::player1), Position(13, 7)));
    // The same cell was valid two lines earlier, so being occupied is the only thing that can
    // refuse it now. The check after it covers the other condition: (7, 7) is empty but lies
    // outside the base.
    EXPECT_FALSE(state->isValidSetupPosition(Position(13, 7), Player::player1));
    EXPECT_FALSE(state->isValidSetupPosition(Position(7, 7), Player::player1));
}

// --- Placing, moving and removing ---

TEST_F(GameStateTest, PlacingAUnitRegistersItsWholeFootprint) {
    auto state = makeState();
    auto big = unit(*state, Player::player1, test::movingUnitCard("giant", 2, 2));
    ASSERT_TRUE(state->placeUnit(big, Position(0, 0)));
    EXPECT_EQ(big->position, Position(0, 0));
    // A side of length 2 grows from the anchor towards higher rows and columns, so a 2 x 2 unit
    // anchored at (0, 0) fits into the corner exactly.
    for (const Position cell : {Position(0, 0), Position(0, 1), Position(1, 0), Position(1, 1)}) {
        ASSERT_NE(state->unitsByCell.get(cell), nullptr) << cell;
        EXPECT_EQ(state->unitsByCell.get(cell)->get(), big.get());
    }
    EXPECT_EQ(state->unitsByCell.size(), 4u);
    // The unit fills four cells but must be listed once, so the list cannot simply be collected
    // from the cell index.
    EXPECT_EQ(state->allUnits(), std::vector<UnitOnBoardPtr>{big});
    EXPECT_TRUE(log.contains("[GameState] === ATTACK CAPABILITY DEBUG ==="));
    EXPECT_TRUE(log.contains("[GameState] Placed unit: giant"));
    EXPECT_TRUE(log.contains("[GameState] === END DEBUG ==="));
}

TEST_F(GameStateTest, ARefusedPlacementLeavesTheUnitAndTheBoardAsTheyWere) {
    auto state = makeState(gridMap(15, 15, {Json{{"row", 8}, {"col", 8}, {"type", "blocked"}}}));
    // A hole in the board: (5, 5) has no tile once the map leaves it out.
    state->tiles.erase(Position(5, 5));
    auto occupant = unit(*state, Player::player2);
    ASSERT_TRUE(state->placeUnit(occupant, Position(3, 3)));

    struct Case {
        const char* name;
        int width, height;
        Position anchor;
    };
    // Each case fails for one reason only. The 2 x 2 unit at (6, 14) needs columns 14 and 15, and
    // the board ends at 14. A length of 3 is centred on the anchor, so the unit at (0, 2) needs
    // rows -1, 0 and 1. The 2 x 2 unit at (2, 2) finds three free cells and only (3, 3) taken.
    const Case cases[] = {
        {"footprint touches column 15", 2, 2, Position(6, 14)},
        {"footprint above row 0", 1, 3, Position(0, 2)},
        {"no tile", 1, 1, Position(5, 5)},
        {"blocked tile", 1, 1, Position(8, 8)},
        {"a cell of the footprint is taken", 2, 2, Position(2, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mover = unit(*state, Player::player1, test::movingUnitCard("mover", c.width, c.height));
        // A position different from every anchor in the table is set first. If placeUnit wrote the
        // anchor before it finished checking, the unit would no longer be at (10, 10).
        mover->position = Position(10, 10);
        EXPECT_FALSE(state->placeUnit(mover, c.anchor));
        EXPECT_EQ(mover->position, Position(10, 10));
        // Only the occupant's cell may be on record. In the last case three of the four cells are
        // free, so registering cells while still checking them would leave some behind and show up
        // here.
        EXPECT_EQ(state->unitsByCell.size(), 1u);
        EXPECT_EQ(state->unitsById.size(), 1u);
        EXPECT_FALSE(state->unitsById.contains(mover->instanceId));
    }

    // The same unit, or another with its id, cannot be placed twice.
    EXPECT_FALSE(state->placeUnit(occupant, Position(9, 9)));
    auto twin = std::make_shared<UnitOnBoard>(test::movingUnitCard("twin"), occupant->instanceId, Player::player1,
                                              Position(0, 0));
    // The twin is a different object on a free cell, so only its id can refuse it. Letting it in
    // would replace the occupant in the id index while the occupant's cell still pointed to the
    // old unit.
    EXPECT_FALSE(state->placeUnit(twin, Position(9, 9)));
    EXPECT_EQ(occupant->position, Position(3, 3));
    EXPECT_EQ(state->unitsByCell.size(), 1u);
    EXPECT_FALSE(state->placeUnit(nullptr, Position(9, 9)));
}

// A unit whose width or height is below 1, from a card built in code or changed afterwards,
// covers its own cell: it can neither take another unit's cell nor stand off the board.
TEST_F(GameStateTest, AFootprintBelowOneCellCountsAsOneCell) {
    struct Case {
        const char* name;
        int64_t cardWidth, cardHeight;
        std::optional<int64_t> setWidth, setHeight;
    };
    // The size can go wrong in two places: on the card, before the unit exists, and on the unit
    // itself afterwards. The last case starts as 2 x 2 and must end as a single cell, not fall
    // back to the card's size.
    const Case cases[] = {
        {"card width 0", 0, 1, std::nullopt, std::nullopt},
        {"card height -2", 1, -2, std::nullopt, std::nullopt},
        {"width set to 0 after building", 1, 1, 0, std::nullopt},
        {"both set below 1 after building", 2, 2, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = makeState();
        auto occupant = unit(*state, Player::player2);
        ASSERT_TRUE(state->placeUnit(occupant, Position(3, 3)));
        auto flat = unit(*state, Player::player1, test::movingUnitCard("flat", c.cardWidth, c.cardHeight));
        if (c.setWidth) {
            flat->width = *c.setWidth;
        }
        if (c.setHeight) {
            flat->height = *c.setHeight;
        }
        // A footprint with no cells would pass every per-cell check, because there would be
        // nothing to test. This refusal and the two off-board ones below show that the anchor cell
        // is still examined.
        EXPECT_FALSE(state->placeUnit(flat, Position(3, 3)));
        EXPECT_EQ(state->unitsByCell.get(Position(3, 3))->get(), occupant.get()) << "the occupant keeps its cell";
        EXPECT_FALSE(state->placeUnit(flat, Position(-1, 4)));
        EXPECT_FALSE(state->placeUnit(flat, Position(4, 15)));
        EXPECT_EQ(state->unitsByCell.size(), 1u);

        ASSERT_TRUE(state->placeUnit(flat, Position(5, 5)));
        // Placement writes the corrected size back to the unit, so code that later reads width and
        // height agrees with the one cell that was registered.
        EXPECT_EQ(flat->width, 1);
        EXPECT_EQ(flat->height, 1);
        EXPECT_EQ(flat->getOccupiedPositions(), std::vector<Position>{Position(5, 5)});
        EXPECT_EQ(state->unitsByCell.size(), 2u);
    }
}
TEST_F(GameStateTest, MovingAUnit) {
    auto state = makeState();
    auto big = unit(*state, Player::player1, test::movingUnitCard("giant", 2, 2));
    ASSERT_TRUE(state->placeUnit(big, Position(6, 6)));
    // Two of the new cells are its own old cells.
    ASSERT_TRUE(state->moveUnit(big, Position(6, 7)));
    EXPECT_EQ(big->position, Position(6, 7));
    EXPECT_TRUE(big->hasMoved);
    // The unit goes from columns 6 and 7 to columns 7 and 8. Cells (6, 6) and (7, 6) must be
    // released, while (6, 7) and (7, 7) belong to both footprints. Clearing the old cells after
    // writing the new ones would wipe those two, which the loop and the count of 4 would catch.
    EXPECT_EQ(state->unitsByCell.get(Position(6, 6)), nullptr);
    EXPECT_EQ(state->unitsByCell.get(Position(7, 6)), nullptr);
    for (const Position cell : {Position(6, 7), Position(6, 8), Position(7, 7), Position(7, 8)}) {
        ASSERT_NE(state->unitsByCell.get(cell), nullptr) << cell;
        EXPECT_EQ(state->unitsByCell.get(cell)->get(), big.get());
    }
    EXPECT_EQ(state->unitsByCell.size(), 4u);

    auto small = unit(*state, Player::player1);
    auto other = unit(*state, Player::player2);
    ASSERT_TRUE(state->placeUnit(small, Position(9, 9)));
    ASSERT_TRUE(state->placeUnit(other, Position(9, 10)));
    EXPECT_FALSE(state->moveUnit(small, Position(9, 10)));
    // A 1 x 1 unit cannot "move" onto its own cell.
    EXPECT_FALSE(state->moveUnit(small, Position(9, 9)));
    EXPECT_FALSE(state->moveUnit(small, Position(15, 9)));
    EXPECT_FALSE(state->moveUnit(small, Position(-1, 9)));
    // Four refusals in a row must not use up the turn's move. The successful move of the same unit
    // at the end of this test depends on that.
    EXPECT_FALSE(small->hasMoved);
    EXPECT_EQ(small->position, Position(9, 9));
    EXPECT_EQ(state->unitsByCell.get(Position(9, 10))->get(), other.get());

    // A larger unit may not overlap another one.
    big->hasMoved = false;
    // hasMoved was cleared just before, since otherwise the refusal would come from the spent move
    // and not from the overlap. At (5, 7) the unit would need (5, 7), (5, 8), (6, 7) and (6, 8):
    // the last two are its own, and only the first is taken by another.
    ASSERT_TRUE(state->placeUnit(unit(*state, Player::player2), Position(5, 7)));
    EXPECT_FALSE(state->moveUnit(big, Position(5, 7)));
    EXPECT_EQ(big->position, Position(6, 7));

    ASSERT_TRUE(state->moveUnit(small, Position(8, 9)));
    EXPECT_EQ(state->unitsByCell.get(Position(9, 9)), nullptr);
    EXPECT_EQ(state->unitsByCell.get(Position(8, 9))->get(), small.get());
}

TEST_F(GameStateTest, UnitsThatHaveMovedOrCannotMoveStayPut) {
    auto state = makeState();
    auto moved = unit(*state, Player::player1);
    ASSERT_TRUE(state->placeUnit(moved, Position(7, 7)));
    moved->hasMoved = true;
    EXPECT_FALSE(state->moveUnit(moved, Position(7, 8)));

    auto rooted = unit(*state, Player::player1);
    // The unit's own move value is changed, not the card's, so it is the unit's current value that
    // decides.
    rooted->move = 0;
    ASSERT_TRUE(state->placeUnit(rooted, Position(6, 6)));
    EXPECT_FALSE(state->moveUnit(rooted, Position(6, 5)));
    EXPECT_FALSE(rooted->hasMoved);

    // A unit that is not on this board cannot move onto it.
    auto stranger = unit(*state, Player::player1);
    // The stranger has a valid id but was never placed. Moving it would enter it in the cell index
    // without an entry in the id index, and the two would no longer match.
    EXPECT_FALSE(state->moveUnit(stranger, Position(5, 5)));
    EXPECT_EQ(state->unitsByCell.get(Position(5, 5)), nullptr);
    EXPECT_FALSE(state->unitsById.contains(stranger->instanceId));
}

TEST_F(GameStateTest, MovesOntoWaterWaterlogAndDryLandDries) {
    // Both overridden cells are rivers, but the second carries a bridge. That separates being in
    // water from standing on a river tile: the bridged cell has to count as dry.
    auto state = makeState(gridMap(15, 15,
                                   {Json{{"row", 4}, {"col", 5}, {"type", "river"}},
                                    Json{{"row", 4}, {"col", 6}, {"type", "river"}, {"upgrade", "wood_bridge"}}}));
    auto wader = unit(*state, Player::player1);
    ASSERT_TRUE(state->placeUnit(wader, Position(4, 4)));
    ASSERT_TRUE(state->moveUnit(wader, Position(4, 5)));
    EXPECT_EQ(wader->statusEffects, std::vector<std::string>{"waterlogged"});
    // Stands in for the start of a new turn, as a unit gets one move per turn and the second step
    // would otherwise be refused.
    wader->hasMoved = false;
    ASSERT_TRUE(state->moveUnit(wader, Position(4, 6)));
    EXPECT_TRUE(wader->statusEffects.empty());

    auto flier = unit(*state, Player::player1);
    flier->addStatusEffect("flying");
    ASSERT_TRUE(state->placeUnit(flier, Position(5, 5)));
    // The river cell is free again because the wader has moved on to the bridge. Flying keeps the
    // unit from being waterlogged, and the move must leave the flying status in place.
    ASSERT_TRUE(state->moveUnit(flier, Position(4, 5)));
    EXPECT_EQ(flier->statusEffects, std::vector<std::string>{"flying"});
}

TEST_F(GameStateTest, RemovedUnitsGoToTheirDiscardPile) {
    auto state = makeState();
    auto blue = unit(*state, Player::player1, test::movingUnitCard("blue_unit"));
    auto red = unit(*state, Player::player2, test::movingUnitCard("red_unit"));
    auto stray = unit(*state, std::nullopt, test::movingUnitCard("stray"));
    auto amber = unit(*state, Player::player3, test::movingUnitCard("amber_unit"));
    // The tower is built directly because it needs the building category. At 2 x 2 it also makes
    // the check for an empty cell index cover the release of several cells by one unit.
    auto tower = std::make_shared<UnitOnBoard>(test::movingUnitCard("tower", 2, 2), "tower_1", Player::player1,
                                               Position(0, 0), UnitOptions().withCategory(UnitCategory::building));
    ASSERT_TRUE(state->placeUnit(blue, Position(10, 1)));
    ASSERT_TRUE(state->placeUnit(red, Position(10, 2)));
    ASSERT_TRUE(state->placeUnit(stray, Position(10, 3)));
    ASSERT_TRUE(state->placeUnit(amber, Position(10, 4)));
    ASSERT_TRUE(state->placeUnit(tower, Position(7, 7)));

    for (const auto& removed : {blue, red, stray, amber, tower}) {
        state->removeUnit(removed);
    }
    EXPECT_TRUE(state->unitsById.empty());
    EXPECT_TRUE(state->unitsByCell.empty());
    // The tower belonged to player1 too but is missing from the pile: buildings leave the board
    // without their card being discarded.
    EXPECT_EQ(state->player1.discardPile, std::vector<CardModelPtr>{blue->card});
    // The unowned unit and the one of player3, who has no state in this match, both end in
    // player2's pile. The order is the order of removal.
    EXPECT_EQ(state->player2.discardPile, (std::vector<CardModelPtr>{red->card, stray->card, amber->card}));

    // A unit already taken off the board is not discarded a second time, and a holder can
    // still read it.
    state->removeUnit(blue);
    EXPECT_EQ(state->player1.discardPile.size(), 1u);
    EXPECT_EQ(blue->card->id, "blue_unit");
}

TEST_F(GameStateTest, DemolishingWalls) {
    auto state = makeState();
    GameActionLog actionLog;
    state->structuredLog = &actionLog;
    state->placeStartingWalls();
    // Copies the shared pointer out of the index. The wall's entry is erased when it is
    // demolished, and the test still reads the wall's position afterwards.
    const UnitOnBoardPtr ownWall = *state->unitsById.get("player1_wall_0");
    const UnitOnBoardPtr enemyWall = *state->unitsById.get("player2_wall_12");

    // Ownership is asked first, even outside the main phase.
    EXPECT_EQ(state->demolishWall(enemyWall, Player::player1), "Not your wall");
    auto notAWall = unit(*state, Player::player1);
    ASSERT_TRUE(state->placeUnit(notAWall, Position(7, 7)));
    // The unit belongs to player1, so it gets past the ownership question and reaches the next
    // one. The phase is still the mulligan here, which shows that being a wall is asked before the
    // phase.
    EXPECT_EQ(state->demolishWall(notAWall, Player::player1), "Not a wall");
    EXPECT_EQ(state->demolishWall(ownWall, Player::player1), "Can only demolish during Main Phase");
    EXPECT_TRUE(state->unitsById.contains("player1_wall_0"));

    state->phase = GamePhase::mainPhase;
    // The result is the reason for a refusal, so an empty optional means that the wall was
    // demolished. A caller must not read "has a value" as success.
    EXPECT_EQ(state->demolishWall(ownWall, Player::player1), std::nullopt);
    EXPECT_FALSE(state->unitsById.contains("player1_wall_0"));
    EXPECT_EQ(state->unitsByCell.get(ownWall->position), nullptr);
    EXPECT_TRUE(state->player1.discardPile.empty());
    EXPECT_TRUE(state->player2.discardPile.empty());
    const std::string expected = "Wall demolished at " + ownWall->position.toString();
    EXPECT_EQ(expected, "Wall demolished at Position(12, 4)");
    // The message list keeps the position as Position::toString() writes it, and the action log
    // rewrites it for display. The two texts differ on purpose, so a change to one format must not
    // be copied to the other.
    EXPECT_EQ(state->messages, std::vector<std::string>{expected});
    ASSERT_EQ(actionLog.actions().size(), 1u);
    EXPECT_EQ(actionLog.actions()[0].category, ActionCategory::other);
    // The match log writes the cell as the board's coordinates a person reads.
    EXPECT_EQ(actionLog.actions()[0].message, "Wall demolished at (12, 4)");
    EXPECT_TRUE(actionLog.actions()[0].isPlayer1);

    // The current side is still player1, yet player2 may demolish its own wall. Ownership and the
    // phase decide here, not whose turn it is.
    EXPECT_EQ(state->demolishWall(enemyWall, Player::player2), std::nullopt);
    EXPECT_FALSE(actionLog.actions()[1].isPlayer1);
}

TEST_F(GameStateTest, AGoneActionLogIsNotWrittenTo) {
    auto state = makeState();
    state->placeStartingWalls();
    state->phase = GamePhase::mainPhase;
    {
        // The log ends with this block while structuredLog is still set to it. The state has to
        // notice that by itself, since nothing here clears the field, and the demolition must
        // still succeed and reach the plain message list.
        GameActionLog shortLived;
        state->structuredLog = &shortLived;
    }
    EXPECT_EQ(state->demolishWall(*state->unitsById.get("player1_wall_3"), Player::player1), std::nullopt);
    EXPECT_EQ(state->messages.size(), 1u);
}

TEST_F(GameStateTest, EffectiveCostAfterPassiveReductions) {
    auto state = makeState();
    int column = 0;
    // Each call takes the next column of row 8, so the reducers never compete for a cell and their
    // effects add up.
    auto reducer = [&](std::vector<CardEffect> effects) {
        auto card = test::movingUnitCard("reducer");
        card->effects = std::move(effects);
        EXPECT_TRUE(state->placeUnit(unit(*state, Player::player1, card), Position(8, column++)));
    };
    reducer({passiveEffect("cost_reduction", Json(-1), "spells")});
    reducer({passiveEffect("cost_reduction", Json(2), "spells")});
    // For cost_reduction the sign is ignored, so -1 and 2 take off 1 + 2 = 3 and the spell costs 5
    // - 3 = 2. Adding them with their signs would take off 1 and give 4.
    EXPECT_EQ(state->getEffectiveCost(*spellCard(5), Player::player1), 2);
    // A free spell stays free. The minimum of 1 that shows up below applies to spells that cost
    // something, and must not raise this one.
    EXPECT_EQ(state->getEffectiveCost(*spellCard(0), Player::player1), 0);
    // The other side has no reductions.
    EXPECT_EQ(state->getEffectiveCost(*spellCard(5), Player::player2), 5);
    // Only spells are reduced.
    EXPECT_EQ(state->getEffectiveCost(*test::movingUnitCard("soldier"), Player::player1), 0);

    reducer({passiveEffect("spell_cost_reduction", Json("6"))});
    // The text "6" is read as a number and brings the total to 3 + 6 = 9. A spell of cost 5 would
    // fall to -4 and is held at 1, while one of cost 12 pays 12 - 9 = 3.
    EXPECT_EQ(state->getEffectiveCost(*spellCard(5), Player::player1), 1);
    EXPECT_EQ(state->getEffectiveCost(*spellCard(12), Player::player1), 3);
}

TEST_F(GameStateTest, EffectiveCostReadsTargetsAndValues) {
    struct Case {
        const char* name;
        CardEffect effect;
        int64_t hp;
        CardModelPtr card;
        int64_t cost;
    };
    // Has the same effect name and target as a working reduction and differs only in its trigger,
    // so the trigger alone explains why its case leaves the cost at 6.
    CardEffect onPlay = passiveEffect("cost_reduction", Json(2), "spells");
    onPlay.trigger = "on_play";
    // The two effects follow different rules. A cost_reduction needs a target that fits the spell,
    // and a missing or unknown one takes off nothing. A spell_cost_reduction works without a
    // target, but a negative value is ignored, so -2 leaves 6 at 6. Fractions are cut, not
    // rounded: 2.9 counts as 2, giving 6 - 2 = 4. Values that cannot be read as a number count as
    // 0.
    const Case cases[] = {
        {"white spells, white card", passiveEffect("cost_reduction", Json(2), "white_spells"), 5, spellCard(6), 4},
        {"white spells, black card", passiveEffect("cost_reduction", Json(2), "white_spells"), 5, spellCard(6, "black"),
         6},
        {"black spells", passiveEffect("cost_reduction", Json(2), "black_spells"), 5, spellCard(6, "black"), 4},
        {"all spells", passiveEffect("cost_reduction", Json(3), "all_spells"), 5, spellCard(6), 3},
        {"unknown target", passiveEffect("cost_reduction", Json(3), "units"), 5, spellCard(6), 6},
        {"no target", passiveEffect("cost_reduction", Json(3)), 5, spellCard(6), 6},
        {"real value truncated", passiveEffect("spell_cost_reduction", Json(2.9)), 5, spellCard(6), 4},
        {"text value that is no number", passiveEffect("spell_cost_reduction", Json("two")), 5, spellCard(6), 6},
        {"object value", passiveEffect("spell_cost_reduction", Json{{"a", 1}}), 5, spellCard(6), 6},
        {"negative spell reduction", passiveEffect("spell_cost_reduction", Json(-2)), 5, spellCard(6), 6},
        {"dead unit", passiveEffect("spell_cost_reduction", Json(2)), 0, spellCard(6), 6},
        {"not a passive", onPlay, 5, spellCard(6), 6},
    };
    // A new state per case keeps the reducer of one case from lowering the cost in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = makeState();
        auto card = test::movingUnitCard("reducer");
        card->effects = {c.effect};
        auto placed = unit(*state, Player::player1, card);
        // With 0 HP the unit is still on the board in the dead-unit case, so the cost calculation
        // has to skip it by its HP and cannot rely on it having been removed.
        placed->currentHp = c.hp;
        ASSERT_TRUE(state->placeUnit(placed, Position(7, 7)));
        EXPECT_EQ(state->getEffectiveCost(*c.card, Player::player1), c.cost);
    }
}

// --- Attacks ---

class GameStateAttackTest : public GameStateTest {
protected:
    // A plain fighter: ATK - DEF per hit, range 1.
    UnitOnBoardPtr fighter(Player owner, int64_t atk, int64_t def, int64_t hp, Position at) {
        auto card = test::movingUnitCard(owner == Player::player1 ? "attacker" : "defender");
        // The values go onto the card before the unit is made, because the unit takes its starting
        // HP from the card. Changing the card afterwards would be too late for that.
        card->stats->atk = atk;
        card->stats->def = def;
        card->stats->hp = hp;
        auto placed = unit(*state, owner, card);
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_TRUE(state->placeUnit(placed, at));
        return placed;
    }

    // As a member initializer this runs before SetUp, and so before the loader is reset there.
    // That does no harm, because a state built without a map does not consult the loader.
    std::unique_ptr<GameState> state = makeState();
};

TEST_F(GameStateAttackTest, AHitAndItsCounter) {
    auto attacker = fighter(Player::player1, 6, 1, 10, Position(7, 7));
    auto defender = fighter(Player::player2, 3, 2, 10, Position(6, 7));
    ASSERT_TRUE(state->attack(attacker, defender));
    // The hit does 6 - 2 = 4, leaving 10 - 4 = 6. The counter does 3 - 1 = 2, leaving the attacker
    // at 8.
    EXPECT_EQ(defender->currentHp, 6);
    EXPECT_EQ(attacker->currentHp, 8);
    EXPECT_TRUE(attacker->hasAttacked);
    // Striking back is not an attack of its own: the defender keeps its attack for its own turn.
    EXPECT_FALSE(defender->hasAttacked);

    // Once per turn: a refused attack changes nothing.
    EXPECT_FALSE(state->attack(attacker, defender));
    EXPECT_EQ(defender->currentHp, 6);
    EXPECT_EQ(attacker->currentHp, 8);

    // Out of range.
    auto far = fighter(Player::player2, 3, 2, 10, Position(2, 2));
    defender->hasAttacked = false;
    EXPECT_FALSE(state->attack(defender, far));
    EXPECT_EQ(far->currentHp, 10);
    EXPECT_FALSE(defender->hasAttacked);
    EXPECT_FALSE(state->attack(nullptr, defender));
}

TEST_F(GameStateAttackTest, DoubleStrikeSendsTwiceTheDamageToTheShieldsFirst) {
    auto attacker = fighter(Player::player1, 6, 0, 10, Position(7, 7));
    auto defender = fighter(Player::player2, 0, 2, 10, Position(7, 8));
    attacker->addStatusEffect("double_strike");
    defender->addShield(createPermanentShield(10, 0));
    ASSERT_TRUE(state->attack(attacker, defender));
    ASSERT_EQ(defender->shields.size(), 1u);
    // One strike does 6 - 2 = 4, so two do 8. The shield of 10 takes all of it and keeps 2, which
    // leaves the HP untouched.
    EXPECT_EQ(defender->shields[0].currentValue, 2);
    EXPECT_EQ(defender->currentHp, 10);
}

TEST_F(GameStateAttackTest, FirstStrikeCancelsTheCounterOfAKilledDefenderAfterTheShieldsTookIt) {
    for (const bool firstStrike : {true, false}) {
        SCOPED_TRACE(firstStrike ? "first strike" : "no first strike");
        // The attacker of the first pass survives on (7, 7), so the second pass needs a new board
        // to place its own fighter there.
        state = makeState();
        auto attacker = fighter(Player::player1, 6, 0, 10, Position(7, 7));
        auto defender = fighter(Player::player2, 3, 0, 4, Position(7, 8));
        if (firstStrike) {
            attacker->addStatusEffect("first_strike");
        }
        attacker->addShield(createPermanentShield(1, 0));
        ASSERT_TRUE(state->attack(attacker, defender));
        // The shield absorbed 1 of the counter of 3 either way.
        EXPECT_TRUE(attacker->shields.empty());
        // The counter is 3 and the shield takes 1, so 2 are left for the HP. Without first strike
        // that gives 10 - 2 = 8. With it those 2 are dropped, but the shield is already spent.
        // Cancelling the whole counter before the shields would change that result.
        EXPECT_EQ(attacker->currentHp, firstStrike ? 10 : 8);
        // The hit of 6 exceeds the 4 HP, and the value stops at 0 instead of going to -2. The unit
        // can still be read after its removal because the test holds a shared pointer to it.
        EXPECT_EQ(defender->currentHp, 0);
        EXPECT_FALSE(state->unitsById.contains(defender->instanceId));
        EXPECT_EQ(state->player2.discardPile, std::vector<CardModelPtr>{defender->card});
    }
}

TEST_F(GameStateAttackTest, AChosenManifestSetsTheDamageAndItsType) {
    auto card = test::movingUnitCard("pyromancer");
    card->stats->fireAtk = 5;
    // Slash is stronger than fire and comes first in the list below. If the chosen manifest were
    // ignored, the shield that blocks only slash would lose value, and the last check would show
    // it.
    card->stats->slashAtk = 9;
    card->stats->basicAttackManifests = {"slash", "fire"};
    auto attacker = unit(*state, Player::player1, card);
    ASSERT_TRUE(state->placeUnit(attacker, Position(7, 7)));
    auto defenderCard = test::movingUnitCard("target");
    defenderCard->stats->fireDef = 2;
    auto defender = unit(*state, Player::player2, defenderCard);
    ASSERT_TRUE(state->placeUnit(defender, Position(8, 7)));
    ShieldOptions slashOnly;
    slashOnly.manifestFilter = std::vector<std::string>{"slash"};
    defender->addShield(createPermanentShield(20, 0, slashOnly));

    ASSERT_TRUE(state->attack(attacker, defender, std::string("fire")));
    // A slash-only shield lets the fire through: 5 - 2.
    EXPECT_EQ(defender->currentHp, 7);
    EXPECT_EQ(defender->shields[0].currentValue, 20);
}

TEST_F(GameStateAttackTest, BothFallAndLeaveTheBoard) {
    auto attacker = fighter(Player::player1, 5, 0, 2, Position(7, 7));
    auto defender = fighter(Player::player2, 4, 0, 3, Position(7, 8));
    // The defender dies from 5 against 3 HP but still strikes back with 4 against 2 HP. Without
    // first strike both deaths are settled after both blows, and the attack still counts as
    // carried out.
    ASSERT_TRUE(state->attack(attacker, defender));
    EXPECT_TRUE(state->unitsById.empty());
    EXPECT_TRUE(state->unitsByCell.empty());
    EXPECT_EQ(state->player1.discardPile, std::vector<CardModelPtr>{attacker->card});
    EXPECT_EQ(state->player2.discardPile, std::vector<CardModelPtr>{defender->card});
}

// --- Items ---

TEST_F(GameStateTest, PossessedItemsAndThePhaseOfTheItemLayer) {
    auto state = makeState();
    auto bearerCard = test::movingUnitCard("bearer");
    // Must be set before the unit is built and equipped, as the test fills slots 0 and 1.
    bearerCard->stats->item_slots = 2;
    auto bearer = unit(*state, Player::player1, bearerCard);
    ASSERT_TRUE(state->placeUnit(bearer, Position(7, 7)));

    auto relic = std::make_shared<CardModel>();
    relic->id = "haunted_blade";
    relic->name = "Haunted Blade";
    relic->type = "item";
    relic->item_config = ItemConfig{};
    relic->item_config->possessed = true;
    CardEffect nightEdge;
    nightEdge.trigger = "passive";
    nightEdge.effect = "stat_bonus";
    nightEdge.value = Json{{"atk", 2}};
    nightEdge.phase_condition = "moon";
    relic->effects.push_back(nightEdge);
    // A copy made after the effect was added, so both blades give the same bonus. Only the copy's
    // possessed flag is then cleared, and the original must keep its own.
    auto plain = std::make_shared<CardModel>(*relic);
    plain->id = "plain_blade";
    plain->item_config->possessed = false;

    ASSERT_TRUE(bearer->equipItem(relic, 0, true));
    ASSERT_TRUE(bearer->equipItem(plain, 1, true));
    EXPECT_TRUE(state->isPossessedItemEquipped("haunted_blade", Player::player1));
    EXPECT_FALSE(state->isPossessedItemEquipped("plain_blade", Player::player1));
    EXPECT_FALSE(state->isPossessedItemEquipped("haunted_blade", Player::player2));
    EXPECT_FALSE(state->isPossessedItemEquipped("other", Player::player1));

    // Turn 1 belongs to the sun phase, so the moon condition keeps both blades silent although
    // they are equipped.
    EXPECT_EQ(bearer->itemAtkBonus(), 0);
    state->turnNumber = 4;
    state->recalculateAllUnitBonuses();
    // Turn 4 is the first turn of the moon phase, and each blade gives 2, so the bonus is 2 + 2 =
    // 4. The turn is set by hand here, so the recalculation has to be called for the items to
    // follow the new phase.
    EXPECT_EQ(bearer->itemAtkBonus(), 4);
    state->turnNumber = 7;
    state->recalculateAllUnitBonuses();
    EXPECT_EQ(bearer->itemAtkBonus(), 0);
    state->turnNumber = 12;
    state->recalculateAllUnitBonuses();
    EXPECT_EQ(bearer->itemAtkBonus(), 4);
}

// --- Sides ---

TEST_F(GameStateTest, SideLookups) {
    auto state = makeState();
    // Comparing addresses shows that the lookup returns the state's own member. Changes made
    // through the pointer therefore reach the game and not a copy.
    EXPECT_EQ(state->playerStateOrNull(Player::player1), &state->player1);
    EXPECT_EQ(state->playerStateOrNull(Player::player2), &state->player2);
    EXPECT_EQ(state->playerStateOrNull(Player::player3), nullptr);
    EXPECT_EQ(state->playerStateOrNull(std::nullopt), nullptr);

    state->currentPlayer = Player::player2;
    EXPECT_EQ(&state->getCurrentPlayerState(), &state->player2);
    // A current side without a state falls back to player2.
    state->currentPlayer = Player::player4;
    EXPECT_EQ(&state->getCurrentPlayerState(), &state->player2);

    // Player5 joins before player3 on purpose. Both lists below must still follow the order of the
    // sides, not the order of joining.
    state->addPlayer(Player::player5, side(Player::player5, "Amber"));
    state->addPlayer(Player::player3, side(Player::player3, "Teal"));
    EXPECT_EQ(state->activePlayers(),
              (std::vector<Player>{Player::player1, Player::player2, Player::player3, Player::player5}));
    const auto states = state->activePlayerStates();
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states[2]->name, "Teal");
    EXPECT_EQ(states[3]->name, "Amber");
    ASSERT_NE(state->visiblePositions.get(Player::player5), nullptr);

    // A side in the set without a state is skipped.
    state->activePlayerSet.insert(Player::player8);
    // The set now names five sides but only four have a state. Callers can use the returned
    // pointers without expecting a null entry for the fifth.
    EXPECT_EQ(state->activePlayerStates().size(), 4u);
}

TEST_F(GameStateTest, RemovingAndReturningASide) {
    auto state = makeState();
    auto red1 = unit(*state, Player::player2);
    auto red2 = unit(*state, Player::player2);
    auto blue = unit(*state, Player::player1);
    ASSERT_TRUE(state->placeUnit(red1, Position(1, 1)));
    ASSERT_TRUE(state->placeUnit(red2, Position(1, 2)));
    ASSERT_TRUE(state->placeUnit(blue, Position(13, 1)));

    // Without the second argument the units stay on the board and become neutral, but they
    // remember their former owner and team. The side's state also stays readable.
    state->removePlayer(Player::player2);
    EXPECT_EQ(state->activePlayers(), std::vector<Player>{Player::player1});
    EXPECT_EQ(state->unitsById.size(), 3u);
    EXPECT_EQ(red1->owner, std::nullopt);
    EXPECT_EQ(red1->detachedOwner, Player::player2);
    EXPECT_EQ(red1->detachedTeamId, 1);
    EXPECT_EQ(state->getNeutralUnits().size(), 2u);
    // The unit has no owner any more, so the team comes from the remembered one. It goes on
    // counting as a friend of its old team while being listed as neutral.
    EXPECT_EQ(state->effectiveTeamId(*red1), 1);
    EXPECT_EQ(state->playerStateOrNull(Player::player2)->name, "Red");

    // Joining again replaces the side's state and hands back the units that remember it as their
    // former owner. The remembered values are then cleared, so a unit never has both an owner and
    // a former owner.
    state->addPlayer(Player::player2, side(Player::player2, "Red Again"));
    EXPECT_EQ(state->activePlayers(), (std::vector<Player>{Player::player1, Player::player2}));
    EXPECT_EQ(red1->owner, Player::player2);
    EXPECT_EQ(red2->owner, Player::player2);
    EXPECT_EQ(red1->detachedOwner, std::nullopt);
    EXPECT_EQ(red1->detachedTeamId, std::nullopt);
    // The new state comes from side(), which knows nothing of this game. Joining therefore has to
    // attach the gold callback again, or gold scaling would stop for this side without any error.
    EXPECT_EQ(state->player2.name, "Red Again");
    // The returned state still refreshes gold scaling.
    EXPECT_TRUE(static_cast<bool>(state->player2.onGoldChanged));

    // With true the units are taken off the board instead of becoming neutral, and their cards do
    // not go to the discard pile as they would through removeUnit.
    state->removePlayer(Player::player2, true);
    EXPECT_EQ(state->unitsById.size(), 1u);
    EXPECT_EQ(state->unitsByCell.size(), 1u);
    EXPECT_EQ(state->allUnits(), std::vector<UnitOnBoardPtr>{blue});
    EXPECT_TRUE(state->player2.discardPile.empty());
}

TEST_F(GameStateTest, Alliances) {
    auto state = makeState();
    EXPECT_TRUE(state->areAllied(std::nullopt, std::nullopt));
    EXPECT_TRUE(state->areAllied(Player::player3, Player::player3));
    EXPECT_FALSE(state->areAllied(Player::player1, Player::player2));
    // Neither side has a state yet, so neither has a team. Two missing teams must not count as the
    // same team.
    EXPECT_FALSE(state->areAllied(Player::player3, Player::player4));
    EXPECT_FALSE(state->areAllied(Player::player1, std::nullopt));

    state->addPlayer(Player::player3, PlayerState(test::movingUnitCard("c"), {}, Player::player3, "Teal",
                                                  PlayerStateOptions().withTeamId(4)));
    state->addPlayer(Player::player4, PlayerState(test::movingUnitCard("c"), {}, Player::player4, "Amber",
                                                  PlayerStateOptions().withTeamId(4)));
    EXPECT_TRUE(state->areAllied(Player::player3, Player::player4));

    // These units are never placed. Alliance depends on their owners and remembered teams, not on
    // the board.
    auto teal = unit(*state, Player::player3);
    auto amber = unit(*state, Player::player4);
    auto neutral1 = unit(*state, std::nullopt);
    auto neutral2 = unit(*state, std::nullopt);
    EXPECT_TRUE(state->unitsAllied(*teal, *amber));
    // This differs from the question about sides above, where no owner and no owner count as
    // allied. Two neutral units without a team are not friends of each other.
    EXPECT_FALSE(state->unitsAllied(*neutral1, *neutral2));
    EXPECT_EQ(state->effectiveTeamId(*neutral1), std::nullopt);
    // An owner without a state has no team.
    auto lost = unit(*state, Player::player7);
    EXPECT_EQ(state->effectiveTeamId(*lost), std::nullopt);
    // A remembered team is enough: the unit has no owner, but its team 4 matches that of player3.
    neutral1->detachedTeamId = 4;
    EXPECT_TRUE(state->unitsAllied(*neutral1, *teal));
}

// --- Game over, mulligan and the action log seen from a side ---

TEST_F(GameStateTest, GameOverQuestionsAskTheActiveSides) {
    auto state = makeState();
    // The quick question and the full answer never disagree.
    const auto agree = [&state] { EXPECT_EQ(state->isGameOver(), state->checkGameOver().isGameOver); };
    // No side has a castle or champion unit yet. A missing one must not count as a destroyed one,
    // or every match would be over before setup.
    EXPECT_FALSE(state->isGameOver());
    EXPECT_EQ(state->getWinner(), std::nullopt);
    EXPECT_EQ(state->getGameOverReason(), std::nullopt);

    // The castle and champion are set on the side directly and never placed, because the check
    // reads them from the player's state and not from the board.
    state->player1.castleUnit = unit(*state, Player::player1);
    state->player1.castleUnit->currentHp = 0;
    state->player2.championUnit = unit(*state, Player::player2);
    state->player2.championUnit->currentHp = 0;
    EXPECT_TRUE(state->isGameOver());
    agree();
    // Both sides fell, so no team is left to name. A caller has to expect a finished game without
    // a winner.
    EXPECT_EQ(state->getWinner(), std::nullopt);
    EXPECT_EQ(state->getGameOverReason(), "All remaining sides were defeated simultaneously!");

    // A third side on its own team still stands and wins.
    state->addPlayer(Player::player3, PlayerState(test::movingUnitCard("c"), {}, Player::player3, "Teal",
                                                  PlayerStateOptions().withTeamId(2)));
    // Two sides have fallen, but the reason names only the first of them in side order, Blue.
    EXPECT_EQ(state->checkGameOver(), GameOverResult::victory(Player::player3, "Blue's Castle was destroyed!"));
    agree();
    // A side that left the match no longer counts.
    state->removePlayer(Player::player1);
    EXPECT_EQ(state->getGameOverReason(), "Red's Champion was defeated!");
    agree();
    // A fallen side's team goes on while a member stands; one team alone never ends.
    state->addPlayer(Player::player4, PlayerState(test::movingUnitCard("c"), {}, Player::player4, "Amber",
                                                  PlayerStateOptions().withTeamId(state->player2.teamId)));
    // Red has fallen, but player4 now stands on Red's team, so two teams are still in play: that
    // one and player3's.
    EXPECT_FALSE(state->isGameOver());
    agree();
    state->removePlayer(Player::player3);
    // Only Red's team is left, and the game still goes on. Victory needs a defeated side outside
    // the winner's team, so a match among allies does not end at once.
    EXPECT_FALSE(state->isGameOver());
    agree();
    // From here on no outcome is fixed. The step only checks that the short and the full answer
    // treat a champion that is alive but off the board alike.
    state->player2.championUnit->currentHp = 5;
    state->player2.championUnit->hasLeftBoard = true;
    agree();
}

TEST_F(GameStateTest, MulliganWithoutFlowIsRefused) {
    auto state = makeState();
    state->player1.deck = {test::movingUnitCard("a"), test::movingUnitCard("b"), test::movingUnitCard("c"),
                           test::movingUnitCard("d"), test::movingUnitCard("e")};
    state->player1.drawCard();
    // Copied before the call, so that the comparison also notices cards that were swapped or
    // reordered by a mulligan that was then refused.
    const auto hand = state->player1.hand;
    EXPECT_EQ(state->player1.mulligan(*state->random), "Not enough Flow (need 1)");
    EXPECT_EQ(state->player1.hand, hand);
    // A refusal must not use up the mulligan, so a side that lacks Flow now has not lost its
    // chance.
    EXPECT_FALSE(state->player1.hasUsedMulligan);
}

TEST_F(GameStateTest, TheActionLogSpeaksToTheViewingSide) {
    auto state = makeState();
    GameActionLog actionLog;
    // The viewer is chosen before anything is logged, since it decides the wording of the entries
    // that follow.
    actionLog.setViewingPlayer(Player::player2);
    state->structuredLog = &actionLog;
    auto card = test::movingUnitCard("Wolf");
    // The false marks this as not player1's action. The viewer is player2, so it reads as "You",
    // and the entry with true below reads as "Enemy". The wording follows from comparing the two,
    // not from the flag alone.
    state->structuredLog->logSummon(card->name, Position(1, 7).toString(), false, card);
    state->structuredLog->logSummon(card->name, Position(13, 7).toString(), true, card);
    ASSERT_EQ(actionLog.actions().size(), 2u);
    EXPECT_EQ(actionLog.actions()[0].message, "You summoned Wolf");
    EXPECT_EQ(actionLog.actions()[1].message, "Enemy summoned Wolf");
}

} // namespace
} // namespace zd
