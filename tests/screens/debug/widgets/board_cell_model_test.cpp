/*
 * Checks what BoardCellModel computes for single board cells: highlight, terrain colour, fog, the
 * unit shown and the flags for acting, targeting and bushes. Each test arranges a GridMatch by
 * placing units and setting engine state, UI state or the model's inputs, then reads the looks
 * computed from them. Most expectations are about precedence, where several states claim one cell
 * and one of them must win. The table tests build a new match for each row, while the others
 * change one match step by step, so there the order of the changes matters.
 */
#include "screens/debug/widgets/board_cell_model.h"

#include "game/core/board/footprint.h"
#include "game/core/systems/rule_test_units.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/board_test_match.h"
#include "screens/debug/widgets/game_colors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {
namespace {

using test::cover;
using test::GridMatch;
using test::openRows;
using test::reach;
using test::slashFighter;
using test::twoManifests;

using Tint = std::optional<CellTint>;
// Stands for a cell without a highlight.
constexpr Tint kNone = std::nullopt;
Tint tint(QRgb color, double opacity) { return CellTint{color, opacity}; }

// Turns a tint into text, so that a failed comparison prints a readable colour and opacity. The
// opacity is written with six decimals, which also hides rounding noise beyond them.
std::string describe(const Tint& value) {
    if (!value) {
        return "none";
    }
    return QString::number(value->color, 16).toUpper().toStdString() + " at " + std::to_string(value->opacity);
}

// One arrangement and the cells to check in it. Only the listed cells are compared, so a row names
// the neighbours that must stay plain with kNone.
struct HighlightCase {
    const char* name;
    std::vector<std::string> board;
    std::function<void(GridMatch&)> arrange;
    std::vector<std::pair<Position, Tint>> expected;
};

TEST(BoardCellModel, HighlightColoursByRankWithTheHoverOnTop) {
    const QRgb yellow = BoardCellModel::kSelection;
    const QRgb orange = BoardCellModel::kAttackTarget;
    const QRgb green = BoardCellModel::kMove;
    const QRgb purple = BoardCellModel::kTargeting;
    const QRgb cyan = BoardCellModel::kPlacement;
    const QRgb white = BoardCellModel::kHoverPreview;
    const std::vector<HighlightCase> cases = {
        {"a hovered move cell of a 1 x 1 unit is white, its neighbour green",
         openRows(7, 7),
         [](GridMatch& m) {
             // The two flags of select() ask for move and for attack highlights: the move cases
             // pass true, false and the attack cases false, true.
             m.select(m.unit("knight", Player::player1, {3, 3}, slashFighter), true, false);
             m.ui->hoveredPosition = Position(3, 4);
         },
         {{{3, 4}, tint(white, 0.4)}, {{3, 5}, tint(green, 0.5)}, {{3, 3}, tint(yellow, 0.5)}, {{0, 0}, kNone}}},
        {"two manifests: partly in reach at 0.25, wholly at 0.5",
         openRows(7, 7),
         [](GridMatch& m) {
             // Both enemies stand in the mage's row, one at distance 2 and one at distance 1. Only
             // part of the two manifests reaches the far one, which halves its opacity to 0.25;
             // the near one is reached by both and gets 0.5.
             m.unit("far", Player::player2, {3, 5});
             m.unit("near", Player::player2, {3, 2});
             m.select(m.unit("mage", Player::player1, {3, 3}, twoManifests), false, true);
         },
         {{{3, 5}, tint(orange, 0.25)}, {{3, 2}, tint(orange, 0.5)}, {{3, 4}, kNone}}},
        {"a single manifest always gives 0.5",
         openRows(7, 7),
         [](GridMatch& m) {
             // The same distance of 2 as in the case before, but with one manifest there is no
             // partial reach, so the target gets the full 0.5.
             m.unit("far", Player::player2, {3, 5});
             m.select(m.unit("archer", Player::player1, {3, 3},
                             [](CardModel& c) {
                                 slashFighter(c);
                                 reach(c, "slash", 2);
                             }),
                      false, true);
         },
         {{{3, 5}, tint(orange, 0.5)}}},
        {"a chosen attack type drops the enemies beyond its reach",
         openRows(7, 7),
         [](GridMatch& m) {
             auto far = m.unit("far", Player::player2, {3, 5});
             m.unit("near", Player::player2, {3, 2});
             auto mage = m.unit("mage", Player::player1, {3, 3}, twoManifests);
             m.select(mage, false, true);
             m.ui->selectedAttackType = "slash";
             // The engine's list ignores the chosen attack type, so the model has to narrow it by
             // itself. Without this check the case would also pass if the engine had dropped the
             // enemy.
             const auto listed = m.manager.getValidAttackTargets(mage);
             ASSERT_NE(std::find(listed.begin(), listed.end(), far), listed.end()) << "the engine still lists it";
         },
         {{{3, 5}, kNone}, {{3, 2}, tint(orange, 0.5)}}},
        {"a multi-cell enemy target is marked on its anchor only",
         openRows(7, 7),
         [](GridMatch& m) {
             // The giant covers (3, 5), (3, 6), (4, 5) and (4, 6), and only the first, its anchor,
             // may be marked.
             m.unit("giant", Player::player2, {3, 5}, [](CardModel& c) { cover(c, 2, 2); });
             m.select(m.unit("archer", Player::player1, {3, 3},
                             [](CardModel& c) {
                                 slashFighter(c);
                                 reach(c, "slash", 2);
                             }),
                      false, true);
         },
         {{{3, 5}, tint(orange, 0.5)}, {{3, 6}, kNone}, {{4, 5}, kNone}, {{4, 6}, kNone}}},
        {"a multi-cell unit's moves cover the footprints of its anchors but not its own cells",
         openRows(7, 7),
         [](GridMatch& m) {
             // The ogre covers rows 3 and 4 of columns 3 and 4. Moving down by one puts its anchor
             // on (4, 3) and its footprint on (5, 4), so that cell is green although it is no
             // anchor next to the ogre's own. The cell (1, 3) would take two steps up.
             m.select(m.unit("ogre", Player::player1, {3, 3},
                             [](CardModel& c) {
                                 slashFighter(c);
                                 c.stats->move = 1;
                                 cover(c, 2, 2);
                             }),
                      true, false);
             // Its own cells are yellow whatever the move test says; the test itself is checked below.
         },
         {{{3, 3}, tint(yellow, 0.5)},
          {{4, 4}, tint(yellow, 0.5)},
          {{2, 3}, tint(green, 0.5)},
          {{5, 4}, tint(green, 0.5)},
          {{3, 2}, tint(green, 0.5)},
          {{1, 3}, kNone}}},
        {"a spell target outranks a move; a multi-cell target is marked on its anchor",
         openRows(7, 7),
         [](GridMatch& m) {
             // The cell (3, 4) is both a move cell of the knight and a valid tile for the second
             // spell, and purple must win. The move cell (2, 3) shows that the moves are still
             // drawn elsewhere.
             auto giant = m.unit("giant", Player::player2, {3, 5}, [](CardModel& c) { cover(c, 2, 2); });
             m.select(m.unit("knight", Player::player1, {3, 3}, slashFighter), true, false);
             m.ui->spellTargetingCard = test::namedCard("bolt");
             m.ui->validSpellTargets = {giant};
             m.ui->spellTileTargetingCard = test::namedCard("rain");
             m.ui->validSpellPlacementPositions = {Position(3, 4)};
         },
         {{{3, 5}, tint(purple, 0.5)}, {{4, 6}, kNone}, {{3, 4}, tint(purple, 0.5)}, {{2, 3}, tint(green, 0.5)}}},
        {"tribute and swap: chosen stronger than candidates",
         openRows(7, 7),
         [](GridMatch& m) {
             // The units a and c are in the list of valid targets and in the list of chosen ones,
             // so the stronger tint must win. Tribute uses one colour at two opacities, swap uses
             // two colours.
             auto a = m.unit("a", Player::player1, {5, 1});
             auto b = m.unit("b", Player::player1, {5, 2});
             auto c = m.unit("c", Player::player1, {5, 4});
             auto d = m.unit("d", Player::player1, {5, 5});
             m.game->phase = GamePhase::mainPhase;
             m.ui->tributeCard = test::namedCard("offering");
             m.ui->validTributeTargets = {a, b};
             m.ui->selectedTributeUnits = {a};
             m.ui->swapTargetingCard = test::namedCard("exchange");
             m.ui->validSwapTargets = {c, d};
             m.ui->selectedSwapUnits = {c};
         },
         {{{5, 1}, tint(BoardCellModel::kTribute, 0.7)},
          {{5, 2}, tint(BoardCellModel::kTribute, 0.4)},
          {{5, 4}, tint(BoardCellModel::kSwapChosen, 0.7)},
          {{5, 5}, tint(BoardCellModel::kSwapCandidate, 0.4)}}},
        {"battle-ability cells show only while its cost popup is closed; ability placements are amber",
         openRows(7, 7),
         [](GridMatch& m) {
             // One caster holds both abilities, so the two groups of cells are drawn at the same
             // time in different colours.
             auto caster = m.unit("caster", Player::player1, {3, 3});
             m.ui->battleAbilityUnit = caster;
             m.ui->validBattleAbilityPositions = {Position(1, 1)};
             m.ui->activatedAbilityPlacementUnit = caster;
             m.ui->validActivatedAbilityPlacementPositions = {Position(3, 4)};
         },
         {{{1, 1}, tint(purple, 0.5)}, {{3, 4}, tint(BoardCellModel::kAbilityPlacement, 0.5)}}},
        {"an open cost popup hides the battle-ability cells",
         openRows(7, 7),
         [](GridMatch& m) {
             m.ui->battleAbilityUnit = m.unit("caster", Player::player1, {3, 3});
             m.ui->validBattleAbilityPositions = {Position(1, 1)};
             // The only difference from a plain battle ability is this flag; the position stays
             // valid in the UI state but is not drawn.
             m.ui->showingAbilityCostSelection = true;
         },
         {{{1, 1}, kNone}}},
        {"a unit-targeting battle ability marks its valid targets",
         openRows(7, 7),
         [](GridMatch& m) {
             auto hurt = m.unit("hurt", Player::player1, {3, 4});
             m.ui->battleAbilityUnit = m.unit("healer", Player::player1, {3, 3});
             m.ui->isBattleAbilityUnitTargeting = true;
             m.ui->validBattleAbilityTargets = {hurt};
             // A position is set as well, to show that unit targeting ignores it.
             m.ui->validBattleAbilityPositions = {Position(1, 1)};
         },
         {{{3, 4}, tint(purple, 0.5)}, {{1, 1}, kNone}}},
        {"a pending summon's anchors are cyan in the main phase",
         openRows(7, 7),
         [](GridMatch& m) {
             m.game->phase = GamePhase::mainPhase;
             m.ui->summonPlacementCard = test::plainCard("recruit");
             m.ui->validSummonPositions = {Position(5, 5), Position(6, 6)};
             // The hover lies on one of the two anchors, so white has to replace cyan there. The
             // cell (5, 6) is next to both but is no anchor.
             m.ui->hoveredPosition = Position(6, 6);
         },
         {{{5, 5}, tint(cyan, 0.8)}, {{6, 6}, tint(white, 0.4)}, {{5, 6}, kNone}}},
        {"the controller's pending summon alone also shows the anchors",
         openRows(7, 7),
         [](GridMatch& m) {
             m.game->phase = GamePhase::mainPhase;
             // No summon card is set in the UI state here; the model's input alone must be enough.
             m.inputs.hasPendingSummon = true;
             m.ui->validSummonPositions = {Position(5, 5)};
         },
         {{{5, 5}, tint(cyan, 0.8)}}},
    };
    for (const HighlightCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new match for each row keeps the UI state of one case out of the next.
        GridMatch match(c.board);
        c.arrange(match);
        // A failed ASSERT inside arrange() leaves only the lambda, so the test has to ask for it
        // here before it reads a half-built match.
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        const auto looks = match.looks();
        // One look for each cell, row by row. The size is asserted first because the lookup below
        // indexes the vector directly: on a board 7 wide, (3, 5) is entry 3 * 7 + 5 = 26.
        ASSERT_EQ(looks.size(), size_t(match.game->boardWidth * match.game->boardHeight));
        for (const auto& [cell, expected] : c.expected) {
            const auto& look = looks[size_t(cell.row * match.game->boardWidth + cell.col)];
            EXPECT_EQ(describe(look.highlight), describe(expected)) << cell;
        }
    }
}

// A 2 x 2 champion in player1's setup: every cell of its anchors' footprints is cyan unless the
// host hides them; the hovered footprint is white either way.
TEST(BoardCellModel, SetupHighlightsAndTheHoveredFootprint) {
    GridMatch match(openRows(15, 15), test::bigChampion("big_champion", 2, 2));
    match.game->phase = GamePhase::setup;
    const auto anchors = match.manager.getValidChampionPositions();
    ASSERT_FALSE(anchors.empty());
    const Position anchor = anchors.front();
    // The four cells that a 2 x 2 champion covers from this anchor.
    const std::vector<Position> footprint = computeFootprint(anchor, 2, 2);
    const Tint cyan = tint(BoardCellModel::kPlacement, 0.8);
    const Tint white = tint(BoardCellModel::kHoverPreview, 0.4);
    for (const Position cell : footprint) {
        EXPECT_EQ(describe(match.look(cell).highlight), describe(cyan)) << cell;
    }
    EXPECT_EQ(describe(match.look({6, 6}).highlight), describe(kNone)) << "the middle is nobody's base";

    match.inputs.hideSetupHighlights = true;
    EXPECT_EQ(describe(match.look(anchor).highlight), describe(kNone));
    // The highlights stay hidden here, so a white cell can only come from the hover.
    match.ui->hoveredPosition = anchor;
    for (const Position cell : footprint) {
        EXPECT_EQ(describe(match.look(cell).highlight), describe(white)) << cell;
    }
    // The first column to the right of the two that the hovered footprint covers.
    const Position beside(anchor.row, anchor.col + 2);
    EXPECT_EQ(describe(match.look(beside).highlight), describe(kNone)) << "only the first anchor's footprint";

    // The hover is still on the anchor, so the missing tint comes from the sub-phase and not from
    // an empty hover.
    match.manager.setupExecutor()->subPhase = SetupSubPhase::briefing;
    EXPECT_EQ(describe(match.look(anchor).highlight), describe(kNone)) << "no placement in the briefing";
}

TEST(BoardCellModel, MoveTestOfALargeUnitLeavesItsOwnCells) {
    GridMatch match;
    auto ogre = match.unit("ogre", Player::player1, {3, 3}, [](CardModel& c) {
        slashFighter(c);
        c.stats->move = 1;
        cover(c, 2, 2);
    });
    match.select(ogre, true, false);
    ASSERT_FALSE(match.manager.getValidMovePositions(ogre).empty());
    // The footprint of the anchor (2, 3) includes (3, 3) and (3, 4), which the ogre already stands
    // on. The move test must leave such cells out. The highlight cannot show this, because the
    // selection colour covers them anyway.
    for (const Position own : ogre->getOccupiedPositions()) {
        EXPECT_FALSE(match.look(own).tests.move) << own;
    }
    // Part of the footprint of the anchor (2, 3), though the ogre itself is not on it.
    EXPECT_TRUE(match.look({2, 4}).tests.move);
}

// The night and day zones of the bases lie in columns 5 to 9 on every board.
TEST(BoardCellModel, TerrainColoursWithTheFixedBaseZones) {
    // A turn number, a cell and the colour it must have on that turn.
    struct Case {
        int64_t turn;
        Position cell;
        CellTint expected;
    };
    // On this 15 x 15 board the night zone is rows 0 to 2 and the day zone rows 12 to 14. The
    // night zone is pale at 0.3 on turns 1 and 3 and strong at 0.5 on turns 4 and 6, the day zone
    // the other way round. Turn 7 looks like turn 1, since the cycle has six turns. The cells (0,
    // 4), (3, 7) and (12, 10) lie one step outside a zone and show plain grass.
    const std::vector<Case> cases = {
        {1, {0, 5}, {0xFF9FA8DA, 0.3}},  {3, {2, 9}, {0xFF9FA8DA, 0.3}},   {4, {1, 7}, {0xFF7986CB, 0.5}},
        {6, {2, 5}, {0xFF7986CB, 0.5}},  {1, {12, 5}, {0xFFFFD54F, 0.5}},  {2, {14, 9}, {0xFFFFD54F, 0.5}},
        {5, {13, 6}, {0xFFFFE082, 0.3}}, {7, {12, 7}, {0xFFFFD54F, 0.5}},  {1, {0, 4}, {0xFF3D7A3D, 1.0}},
        {1, {3, 7}, {0xFF3D7A3D, 1.0}},  {1, {12, 10}, {0xFF3D7A3D, 1.0}},
    };
    GridMatch match(openRows(15, 15));
    for (const Case& c : cases) {
        // Only the turn number changes between the rows, so the colour must be worked out from it
        // on each read.
        match.game->turnNumber = c.turn;
        EXPECT_EQ(match.look(c.cell).terrain, c.expected) << "turn " << c.turn << " " << c.cell;
    }

    // A small board: rows 0 to 2 of columns 5 to 9 are still a base zone, and cells without a
    // tile alternate dark and light grey.
    GridMatch small({".......... ", "..  ..........", "~=bho......."});
    EXPECT_EQ(small.look({0, 6}).terrain, (CellTint{0xFF9FA8DA, 0.3}));
    EXPECT_EQ(small.look({1, 2}).terrain, (CellTint{0xFF424242, 1.0}));
    EXPECT_EQ(small.look({1, 3}).terrain, (CellTint{0xFF616161, 1.0}));
    EXPECT_EQ(small.look({2, 0}).terrain, (CellTint{0xFF4A90C2, 1.0})) << "river";
    EXPECT_EQ(small.look({2, 1}).terrain, (CellTint{0xFF8B4789, 1.0})) << "a wood bridge over the river";
    EXPECT_EQ(small.look({2, 2}).terrain, (CellTint{0xFF2D5016, 1.0})) << "a bush tile";
    EXPECT_EQ(small.look({2, 3}).terrain, (CellTint{0xFF2D5016, 1.0})) << "grass under a bush";
    EXPECT_EQ(small.look({2, 4}).terrain, (CellTint{0xFF1A5F7A, 1.0})) << "ocean";
}

TEST(BoardCellModel, GameColorsApplyTheUpgradeRule) {
    Tile river(Position(0, 0), TileType::river);
    EXPECT_EQ(GameColors::getTileColor(&river), 0xFF4A90C2u);
    EXPECT_EQ(GameColors::getTileIcon(&river), "water");
    // The upgrade now decides both colour and icon, in place of the river below it.
    river.upgrade = TileUpgrade::woodBridge();
    EXPECT_EQ(GameColors::getTileColor(&river), 0xFF8B4789u);
    EXPECT_EQ(GameColors::getTileIcon(&river), "architecture");
    // Changes the existing upgrade in place, so the tile still has one, but of a type without a
    // colour of its own.
    river.upgrade->type = "statue";
    EXPECT_EQ(GameColors::getTileColor(&river), 0xFF4A90C2u) << "an unknown upgrade shows the terrain";
    Tile grass(Position(0, 0), TileType::grass);
    grass.upgrade = TileUpgrade::bush();
    EXPECT_EQ(GameColors::getTileIcon(&grass), "park");
    // Without a tile the lookups return a grey and a question mark instead of failing.
    EXPECT_EQ(GameColors::getTileColor(nullptr), 0xFF9E9E9Eu);
    EXPECT_EQ(GameColors::getTileIcon(nullptr), "help_outline");
    // A tile type without an icon of its own falls back to the same question mark.
    EXPECT_EQ(GameColors::getBaseTypeIcon(TileType::riverOcean), "help_outline");
    EXPECT_EQ(GameColors::getBaseTypeColor(TileType::coast), 0xFFD4B896u);
}

// An arrangement, the cell to look at and the values expected there.
struct SightCase {
    const char* name;
    std::function<void(GridMatch&)> arrange;
    Position cell;
    bool visible;
    // The instance id of the unit the cell shows and hands to a tap; empty for none.
    std::string shown;
    bool remembered;
    double fogTarget;
    // Compared only when the cell shows a unit; in the other rows the value is a filler.
    double unitOpacity;
};

// Player1's scout at (6, 0) sees three cells around it on a 7 x 7 board.
TEST(BoardCellModel, VisibilityAndTheShownUnit) {
    // Shared by most cases, so that player1 has one known source of sight in the corner and (0, 6)
    // lies far outside it.
    const auto scout = [](GridMatch& m) { m.unit("scout", Player::player1, {6, 0}); };
    const std::vector<SightCase> cases = {
        {"an enemy in fog is not shown",
         [&](GridMatch& m) {
             scout(m);
             m.unit("raider", Player::player2, {0, 6});
         },
         {0, 6},
         false,
         "",
         false,
         0.85,
         1.0},
        {"an enemy in sight is shown",
         [&](GridMatch& m) {
             scout(m);
             m.unit("raider", Player::player2, {5, 1});
         },
         {5, 1},
         true,
         "raider",
         false,
         0.0,
         1.0},
        {"a stealthed enemy in sight stays hidden",
         [&](GridMatch& m) {
             scout(m);
             // The cell is two rows and one column from the scout, just within its sight, so the
             // cell counts as visible while the unit on it does not show.
             m.unit("sneak", Player::player2, {4, 1}, [](CardModel& c) { c.stats->stealth = true; });
         },
         {4, 1},
         true,
         "",
         false,
         0.0,
         1.0},
        {"a remembered enemy building in fog is shown as remembered",
         [&](GridMatch& m) {
             scout(m);
             auto tower =
                 m.unit("tower", Player::player2, {0, 6}, nullptr, UnitOptions().withCategory(UnitCategory::building));
             // The memory is a separate copy with its own id, which lets the case tell whether the
             // cell shows the copy or the live tower that still stands there.
             auto snapshot = std::make_shared<UnitOnBoard>(*tower);
             snapshot->instanceId = "tower_as_seen";
             m.game->lastKnownBuildings[Position(0, 6)] = snapshot;
         },
         {0, 6},
         false,
         "tower_as_seen",
         true,
         0.0,
         1.0},
        {"every cell is seen without a view player",
         [&](GridMatch& m) {
             scout(m);
             m.unit("raider", Player::player2, {0, 6});
             m.ui->enableSpectatorMode();
         },
         {0, 6},
         true,
         "raider",
         false,
         0.0,
         1.0},
        {"an own unit shows in the fog of its own cell",
         [&](GridMatch& m) {
             scout(m);
             auto far = m.unit("far", Player::player1, {0, 6}, [](CardModel& c) { c.stats->visionRange = 0; });
             // Overwrites the set of seen cells with the scout's cell alone, so the unit's own
             // cell is certain to be in fog. The unit still shows because it belongs to the
             // viewer, and the fog over it stays at 0.85.
             m.game->visiblePositions[Player::player1] = CellSet{Position(6, 0)};
             ASSERT_EQ(far->owner, Player::player1);
         },
         {0, 6},
         false,
         "far",
         false,
         0.85,
         1.0},
        {"an own stealthed unit nobody has seen through is drawn at 0.55",
         [&](GridMatch& m) {
             m.unit("shade", Player::player1, {3, 3}, [](CardModel& c) { c.stats->stealth = true; });
             // The enemy is far away in the corner, so the stealth still holds. The next case
             // moves it to the neighbouring cell, and the opacity rises from 0.55 to 1.0.
             m.unit("raider", Player::player2, {0, 6});
         },
         {3, 3},
         true,
         "shade",
         false,
         0.0,
         0.55},
        {"once an enemy stands beside it, fully",
         [&](GridMatch& m) {
             m.unit("shade", Player::player1, {3, 3}, [](CardModel& c) { c.stats->stealth = true; });
             m.unit("raider", Player::player2, {3, 4});
         },
         {3, 3},
         true,
         "shade",
         false,
         0.0,
         1.0},
        {"a walking unit is left to the walking layer",
         [&](GridMatch& m) {
             scout(m);
             // The cell stays visible but hands out no unit, otherwise the walker would be drawn
             // twice, here and in the walking layer.
             m.inputs.walkingUnitIds = {"scout"};
         },
         {6, 0},
         true,
         "",
         false,
         0.0,
         1.0},
    };
    for (const SightCase& c : cases) {
        SCOPED_TRACE(c.name);
        GridMatch match;
        c.arrange(match);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        const BoardCellLook look = match.look(c.cell);
        EXPECT_EQ(look.visible, c.visible);
        // No shown unit is compared as an empty string, which keeps the null case free of a
        // dereference.
        EXPECT_EQ(look.shownUnit ? look.shownUnit->instanceId : std::string(), c.shown);
        EXPECT_EQ(look.rememberedBuilding, c.remembered);
        EXPECT_DOUBLE_EQ(look.fogTarget, c.fogTarget);
        // The night tint follows from the two other flags: fogged cells go without it unless they
        // show a remembered building.
        EXPECT_EQ(look.hasNightTint, c.visible || c.remembered);
        if (look.shownUnit) {
            EXPECT_DOUBLE_EQ(look.unitOpacity, c.unitOpacity);
        }
    }
}

TEST(BoardCellModel, NightTintInTheMoonHalfAndTheBushFlag) {
    // The letters b and h are the two ways to have a bush, as a tile type of its own and as an
    // upgrade on grass. Both must set the flag.
    GridMatch match({".......", ".......", "...b...", "...h...", ".......", ".......", "......."});
    match.unit("hidden", Player::player1, {2, 3});
    match.unit("under", Player::player1, {3, 3});
    match.unit("open", Player::player1, {4, 3});
    EXPECT_TRUE(match.look({2, 3}).inBush);
    EXPECT_TRUE(match.look({3, 3}).inBush);
    EXPECT_FALSE(match.look({4, 3}).inBush);
    EXPECT_FALSE(match.look({2, 4}).inBush) << "no unit, no bush overlay";
    EXPECT_DOUBLE_EQ(match.look({4, 3}).nightTarget, 0.0);
    // Turn 4 is the first of the moon half, the same turn on which the night zone of the bases
    // turns strong.
    match.game->turnNumber = 4;
    EXPECT_DOUBLE_EQ(match.look({4, 3}).nightTarget, 0.15);
}

TEST(BoardCellModel, ActingAndCanActFlags) {
    GridMatch match;
    // All four units get the same attack setup, so the flags differ through hasAttacked, the
    // acting input and the owner.
    auto hero = match.unit("hero", Player::player1, {5, 1}, slashFighter);
    auto ready = match.unit("ready", Player::player1, {5, 2}, slashFighter);
    auto spent = match.unit("spent", Player::player1, {5, 3}, slashFighter);
    auto foe = match.unit("foe", Player::player2, {4, 2}, slashFighter);
    spent->hasAttacked = true;
    match.inputs.actingUnit = hero;
    EXPECT_TRUE(match.look({5, 1}).acting);
    EXPECT_FALSE(match.look({5, 1}).canAct) << "the acting unit has its border instead";
    EXPECT_TRUE(match.look({5, 2}).canAct);
    EXPECT_FALSE(match.look({5, 3}).canAct);
    EXPECT_FALSE(match.look({4, 2}).canAct) << "not the human's";
    // The input names the enemy as acting, but the border is reserved for units of the human
    // player.
    match.inputs.actingUnit = foe;
    EXPECT_FALSE(match.look({4, 2}).acting) << "only the human's acting unit gets the border";
}

// The hint asks the match's own ability system, whose record knows the abilities spent this turn.
TEST(BoardCellModel, CanActInTheMainPhaseReadsTheMatchesAbilityUses) {
    GridMatch match;
    auto adept = match.unit("adept", Player::player1, {5, 1}, [](CardModel& c) {
        // A single ability that can be used once per turn, which gives the unit something to do in
        // the main phase.
        c.effects = {test::activatedAbilityOf("draw_cards", {}, "once_per_turn")};
    });
    match.game->phase = GamePhase::mainPhase;
    EXPECT_TRUE(match.look({5, 1}).canAct);
    // Index 0 is the unit's only effect. The use is recorded directly, without running the
    // ability.
    match.manager.activatedAbilitySystem.usageTracker.recordUsage(adept->instanceId, 0);
    EXPECT_FALSE(match.look({5, 1}).canAct) << "its once-a-turn ability is spent";
    match.game->currentPlayer = Player::player2;
    // The reset makes the ability available again, so the result below can only come from whose
    // turn it is.
    match.manager.activatedAbilitySystem.resetTurnUsage();
    EXPECT_FALSE(match.look({5, 1}).canAct) << "not the human's turn";
}

TEST(BoardCellModel, TargetedFlagAndTileArt) {
    GridMatch match;
    auto foe = match.unit("foe", Player::player2, {5, 1});
    // The spell card and the list of targets are both set, as they are while the player is
    // choosing a target.
    match.ui->spellTargetingCard = test::namedCard("bolt");
    match.ui->validSpellTargets = {foe};
    EXPECT_TRUE(match.look({5, 1}).targeted);
    EXPECT_FALSE(match.look({5, 2}).targeted);
    // No art is indexed in this program: no paths, the terrain colour alone.
    EXPECT_FALSE(match.look({5, 2}).baseArtPath.has_value());
    EXPECT_FALSE(match.look({5, 2}).upgradeArtPath.has_value());
}

} // namespace
} // namespace zd
