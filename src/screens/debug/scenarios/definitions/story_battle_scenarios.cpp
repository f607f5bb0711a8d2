/*
 * Builds the battles fought without castles, one on the ordinary board and three on custom ones.
 * Each starts from storyScenario, which turns the standard battle-phase scenario into a contest
 * between two champions. The custom ones then get a size and a terrain list, and the two largest
 * also the Fool's equipment, before they are moved into the family. Terrain, champions and units
 * are plain row and column numbers written for one board size, so they have to change together.
 */
#include "screens/debug/scenarios/definitions/story_battle_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <string>
#include <utility>

namespace zd {

namespace {

// Appends without looking for duplicates, so a cell named twice would get two overrides. The
// terrain lists below name each cell once, and none lies under a champion or unit of its scenario.
void addStoryTiles(std::vector<ScenarioTileOverride>& tiles, TileType type, std::initializer_list<Position> cells) {
    for (const Position& cell : cells) {
        tiles.push_back(ScenarioTileOverride{cell, type});
    }
}

// A river across row `row` of a board `width` wide, with a bridge of two tiles.
void addStoryRiver(std::vector<ScenarioTileOverride>& tiles, int row, int width, int firstBridgeCol) {
    // One override per column, 0 to width - 1. With width 32 and firstBridgeCol 15, columns 15 and
    // 16 become bridge and the other 30 river.
    for (int col = 0; col < width; ++col) {
        const bool bridge = col == firstBridgeCol || col == firstBridgeCol + 1;
        tiles.push_back(ScenarioTileOverride{Position(row, col), bridge ? TileType::bridge : TileType::river});
    }
}

// The 32 x 12 battlefield: a river on row 6 crossed in the middle, rocks and bushes.
std::vector<ScenarioTileOverride> rectBattlefieldTerrain() {
    std::vector<ScenarioTileOverride> tiles;
    addStoryRiver(tiles, 6, 32, 15);
    // The rocks pair up by a half turn, (r, c) with (12 - r, 31 - c), which gives both banks
    // three: (4, 6) answers (8, 25) and (3, 26) answers (9, 5).
    addStoryTiles(tiles, TileType::blocked, {{4, 6}, {4, 7}, {8, 24}, {8, 25}, {3, 26}, {9, 5}});
    addStoryTiles(tiles, TileType::bush, {{2, 9}, {2, 23}, {10, 9}, {10, 23}});
    return tiles;
}

// The 26 x 26 battlefield: a river on row 12 crossed in the middle, rocks, bushes and hazard
// cracks around the bridge.
std::vector<ScenarioTileOverride> grandBattlefieldTerrain() {
    std::vector<ScenarioTileOverride> tiles;
    addStoryRiver(tiles, 12, 26, 12);
    addStoryTiles(tiles, TileType::blocked,
                  {{10, 6}, {10, 7}, {14, 18}, {14, 19}, {8, 20}, {16, 5}, {9, 13}, {15, 13}});
    addStoryTiles(tiles, TileType::bush, {{6, 9}, {6, 17}, {19, 9}, {19, 17}});
    // The bridge takes columns 12 and 13, so these cracks lie one row off the river and one column
    // outside it, which keeps the straight way on and off the bridge free of them.
    addStoryTiles(tiles, TileType::hazard, {{11, 11}, {11, 14}, {13, 11}, {13, 14}});
    return tiles;
}

// The 11 x 11 glade: a plus-shaped pond around the centre, rocks, bushes and two cracks.
std::vector<ScenarioTileOverride> gladeTerrain() {
    std::vector<ScenarioTileOverride> tiles;
    // Each list maps onto itself under a half turn about (5, 5): (r, c) goes to (10 - r, 10 - c),
    // as (2, 3) to (8, 7). Moving a single tile would give the two sides different ground.
    addStoryTiles(tiles, TileType::water, {{5, 4}, {5, 5}, {5, 6}, {4, 5}, {6, 5}});
    addStoryTiles(tiles, TileType::blocked, {{2, 2}, {2, 3}, {8, 7}, {8, 8}});
    addStoryTiles(tiles, TileType::bush, {{3, 8}, {4, 8}, {7, 2}, {6, 2}});
    addStoryTiles(tiles, TileType::hazard, {{5, 1}, {5, 9}});
    return tiles;
}

// A story battle: no castles, the person's champion stands for the player, and the battle is won
// by defeating the enemy champion, so it completes.
ScenarioDefinition storyScenario(std::string id, std::string name, std::string description, Position playerChampion,
                                 Position aiChampion, std::vector<ScenarioUnit> units) {
    ScenarioDefinition scenario = standardScenario(std::move(id), std::move(name), std::move(description),
                                                   "Story Battles", GamePhase::battlePhase, std::move(units));
    // These settings come after standardScenario so that they replace whatever it chose. The two
    // champion cells have the same type, so swapping them at a call compiles and exchanges the
    // sides.
    scenario.noCastle = true;
    scenario.playerAsChampion = true;
    scenario.neverComplete = false;
    scenario.playerCastlePos.reset();
    scenario.aiCastlePos.reset();
    scenario.playerChampionPos = playerChampion;
    scenario.aiChampionPos = aiChampion;
    return scenario;
}

// The large boards' champion: the Fool, wearing the campaign's four pieces.
void wearStoryEquipment(ScenarioDefinition& scenario) {
    scenario.playerChampionCardId = "token_fool";
    scenario.championEquipmentIds = {"eq_voidpiercer_wand", "eq_star_mantle", "eq_wanderers_boots",
                                     "eq_augurs_pendant"};
}

std::vector<ScenarioDefinition> buildStoryBattleScenarios() {
    std::vector<ScenarioDefinition> family;

    family.push_back(storyScenario(
        "story_nocastle_duel", "Story Battle: No-Castle Champion Duel",
        "The ordinary 15x15 board without castles: both champions stand forward, each with one unit "
        "(Grave Footman, Bone Pikeman).\n"
        "Verify: no castle is placed anywhere; the battle is won only by defeating the enemy champion, and the "
        "match then ends.",
        Position(11, 7), Position(3, 7), {p1Unit("unit_black_021", 10, 6), p2Unit("unit_black_022", 4, 8)}));

    ScenarioDefinition glade = storyScenario(
        "story_custom_glade", "Story Battle: Custom Glade (11x11, No Castle)",
        "A custom 11x11 board without the ordinary map's river and walls, shaped by a plus-shaped pond around the "
        "centre, rocks, bushes and two hazard cracks; no castles.\n"
        "Verify: the board is 11x11, every override shows its terrain, and the champions and units can fight "
        "around the pond.",
        Position(9, 5), Position(1, 5), {p1Unit("unit_black_021", 9, 3), p2Unit("unit_black_022", 1, 7)});
    // One number makes the board square. Rows and columns then run from 0 to 10, the range that
    // gladeTerrain is written for.
    glade.customBoardSize = 11;
    glade.customMap = true;
    glade.tileOverrides = gladeTerrain();
    family.push_back(std::move(glade));

    ScenarioDefinition grand = storyScenario(
        "story_grand_battlefield", "Story Battle: Grand Battlefield (26x26, Follow-Cam)",
        "Every story-battle option at once on a 26x26 board far larger than the battle view: the Fool "
        "(The Fool) as player 1's champion wearing four pieces of equipment, no castles, and a river with a "
        "two-tile bridge splitting the field.\n"
        "Verify: the camera follows the acting unit and can be dragged; the champion's stats include its "
        "equipment; units cross the river only by the bridge.",
        Position(21, 13), Position(4, 13),
        {p1Unit("unit_black_021", 21, 11), p1Unit("unit_black_022", 21, 15), p2Unit("unit_black_021", 4, 11),
         p2Unit("unit_black_022", 4, 15)});
    grand.customBoardSize = 26;
    grand.customMap = true;
    wearStoryEquipment(grand);
    grand.tileOverrides = grandBattlefieldTerrain();
    family.push_back(std::move(grand));

    ScenarioDefinition rect =
        storyScenario("story_rect_battlefield", "Story Battle: Rectangular Battlefield (32x12)",
                      "A wide 32x12 board with a river across the middle and a two-tile bridge; the Fool with its "
                      "equipment as player 1's champion, no castles.\n"
                      "Verify: the board renders edge to edge with pan and zoom, and every tile can be reached.",
                      Position(9, 16), Position(2, 16),
                      {p1Unit("unit_black_021", 9, 13), p1Unit("unit_black_022", 9, 19),
                       p2Unit("unit_black_021", 2, 13), p2Unit("unit_black_022", 2, 19)});
    // Width counts columns and height counts rows, while Position takes the row first: the cells
    // run from (0, 0) to (11, 31).
    rect.customBoardWidth = 32;
    rect.customBoardHeight = 12;
    rect.customMap = true;
    wearStoryEquipment(rect);
    rect.tileOverrides = rectBattlefieldTerrain();
    family.push_back(std::move(rect));

    return family;
}

} // namespace

const std::vector<ScenarioDefinition>& storyBattleScenarios() {
    // The list is built once, even if several threads make the first call together, and the
    // returned reference stays valid until the program ends.
    static const std::vector<ScenarioDefinition> family = buildStoryBattleScenarios();
    return family;
}

} // namespace zd
