/*
 * Builds a tile panel for one board cell and compares its text lines, the unit it previews and the
 * result of tapping that preview with what a player at that seat may know. The first test is a
 * table: each row gets a fresh match with a scout, then its own changes, and the panel is built
 * last, so it reads the finished board. The tap is checked through the match's UI state, which the
 * panel shares with the test. The second test keeps one match and builds a new panel after each
 * change to the scout's values.
 */
#include "../board_test_match.h"
#include "info_panel_test_support.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/mini_stat.h"
#include "screens/debug/widgets/info_panel/tile_panel.h"
#include "screens/debug/widgets/info_panel/tile_unit_preview.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::GridMatch;

// Player1's scout at (6, 0) sees three cells around it on a 7 x 7 board.
TEST(TilePanel, TextsAndTheUnitShownFollowTheCellAndWhatThePlayerSees) {
    struct Row {
        const char* what;
        Position cell;
        // Changes the board after the scout is placed and before the panel is built. Null leaves
        // the board as it is.
        std::function<void(GridMatch&)> arrange;
        QStringList texts;
        // The instance id of the unit previewed; empty for none.
        std::string preview;
        // Whether the tap selects the unit as an enemy, which also picks the expected preview
        // colour. It is compared only when a preview exists, so in rows with an empty preview the
        // value has no effect.
        bool enemyTap;
    };
    // Each trap has the same id and card name, so a "Trap:" line tells them apart by the owner in
    // brackets alone.
    const auto trap = [](Player owner, bool revealed) {
        TileTrap made;
        made.id = "t";
        made.cardId = "snare";
        made.cardName = "Snare";
        made.owner = owner;
        made.isRevealed = revealed;
        return made;
    };
    const std::vector<Row> rows = {
        {"a plain grass cell", {2, 3}, nullptr, {"(2, 3)", "GRASS", "Position: (2, 3)", "Effects: None"}, "", false},
        {"a full wood bridge on a river owned by player 3",
         {5, 0},
         [](GridMatch& m) {
             Tile* t = m.game->getTile({5, 0});
             // The tile stays a river under the bridge: the expected title joins both as "WOOD
             // BRIDGE (RIVER)". The row sets no hit points, so 8/8 is what a new wood bridge
             // starts with.
             t->type = TileType::river;
             t->upgrade = TileUpgrade::woodBridge(Player::player3);
         },
         {"(5, 0)", "WOOD BRIDGE (RIVER)", "HP: 8/8", "Owner: Player 2", "Position: (5, 0)", "Effects: None"},
         "",
         false},
        {"a stone floor with effects",
         {0, 0},
         [](GridMatch& m) {
             Tile* t = m.game->getTile({0, 0});
             t->type = TileType::stoneFloor;
             // The effects are expected in this order, joined by a comma and a space. An empty
             // list reads "None", as in the other rows.
             t->effects = {"burning", "slick"};
         },
         {"(0, 0)", "STONEFLOOR", "Position: (0, 0)", "Effects: burning, slick"},
         "",
         false},
        {"an unrevealed enemy trap is not listed, a revealed one and the own one are",
         {6, 1},
         [&](GridMatch& m) {
             Tile* t = m.game->getTile({6, 1});
             // Neither trap is revealed, so the one line expected, "Snare (player1)", has to come
             // from ownership.
             t->traps = {trap(Player::player2, false), trap(Player::player1, false)};
             Tile* u = m.game->getTile({6, 2});
             // This revealed trap lies on the neighbouring cell. It must not turn up in the panel
             // for (6, 1), which lists the traps of its own cell.
             u->traps = {trap(Player::player2, true)};
         },
         {"(6, 1)", "GRASS", "Position: (6, 1)", "Effects: None", "Trap: Snare (player1)"},
         "",
         false},
        {"a revealed enemy trap",
         {6, 2},
         [&](GridMatch& m) {
             m.game->getTile({6, 2})->traps = {trap(Player::player2, true)};
         },
         {"(6, 2)", "GRASS", "Position: (6, 2)", "Effects: None", "Trap: Snare (player2)"},
         "",
         false},
        {"an ally's trap",
         {6, 2},
         [&](GridMatch& m) {
             // Sharing a team is what makes player2's unrevealed trap show here. With the teams
             // apart, the same kind of trap is left out in the row for (6, 1).
             m.game->player2.teamId = m.game->player1.teamId;
             m.game->getTile({6, 2})->traps = {trap(Player::player2, false)};
         },
         {"(6, 2)", "GRASS", "Position: (6, 2)", "Effects: None", "Trap: Snare (player2)"},
         "",
         false},
        {"the own unit",
         {6, 0},
         nullptr,
         {"(6, 0)", "GRASS", "Position: (6, 0)", "Effects: None", "Unit on Tile:"},
         "scout",
         false},
        {"an enemy in sight; its tap selects it as an enemy",
         {5, 1},
         [](GridMatch& m) {
             m.unit("raider", Player::player2, {5, 1});
         },
         {"(5, 1)", "GRASS", "Position: (5, 1)", "Effects: None", "Unit on Tile:"},
         "raider",
         true},
        {"a neutral unit in sight",
         {5, 1},
         [](GridMatch& m) {
             // A unit without an owner is treated like an enemy by the preview: same colour, same
             // kind of selection.
             m.unit("beast", std::nullopt, {5, 1});
         },
         {"(5, 1)", "GRASS", "Position: (5, 1)", "Effects: None", "Unit on Tile:"},
         "beast",
         true},
        {"a stealthed enemy on a visible cell stays hidden",
         {4, 1},
         [](GridMatch& m) {
             // The cell is two columns and one row from the scout, within its sight, so stealth is
             // the reason that nothing is previewed.
             m.unit("sneak", Player::player2, {4, 1}, [](CardModel& c) { c.stats->stealth = true; });
         },
         {"(4, 1)", "GRASS", "Position: (4, 1)", "Effects: None"},
         "",
         false},
        {"an enemy on an unseen cell is not shown",
         {0, 6},
         [](GridMatch& m) {
             m.unit("raider", Player::player2, {0, 6});
         },
         {"(0, 6)", "GRASS", "Position: (0, 6)", "Effects: None"},
         "",
         false},
        {"an enemy building there shows from its snapshot",
         {0, 6},
         [](GridMatch& m) {
             auto tower =
                 m.unit("tower", Player::player2, {0, 6}, nullptr, UnitOptions().withCategory(UnitCategory::building));
             auto seen = std::make_shared<UnitOnBoard>(*tower);
             // The copy gets an id of its own, so the expected preview "tower_as_seen" proves that
             // the panel took the snapshot and not the live tower. The tap then selects that id
             // too.
             seen->instanceId = "tower_as_seen";
             tower->currentHp = 1;
             m.game->lastKnownBuildings[Position(0, 6)] = seen;
         },
         {"(0, 6)", "GRASS", "Position: (0, 6)", "Effects: None", "Unit on Tile: ", "(Last Known)"},
         "tower_as_seen",
         true},
        {"the own unit on an unseen cell",
         {0, 6},
         [](GridMatch& m) {
             m.unit("far", Player::player1, {0, 6}, [](CardModel& c) { c.stats->visionRange = 0; });
             // Player1's visible cells are cut down to the scout's, which puts (0, 6) out of sight
             // although a unit of player1 stands there. The unit is still expected, without the
             // "(Last Known)" mark: owning it is enough.
             m.game->visiblePositions[Player::player1] = CellSet{Position(6, 0)};
         },
         {"(0, 6)", "GRASS", "Position: (0, 6)", "Effects: None", "Unit on Tile:"},
         "far",
         false},
        {"in spectator mode the human player's sight still decides",
         {0, 6},
         [](GridMatch& m) {
             m.unit("raider", Player::player2, {0, 6});
             // Spectator mode does not lift the fog for the panel: the raider at (0, 6) stays
             // hidden from player1 as in the row without it.
             m.ui->enableSpectatorMode();
         },
         {"(0, 6)", "GRASS", "Position: (0, 6)", "Effects: None"},
         "",
         false},
        {"a cell outside the board",
         {9, 9},
         nullptr,
         {"(9, 9)", "UNKNOWN", "Position: (9, 9)", "Effects: None"},
         "",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        GridMatch m;
        m.unit("scout", Player::player1, {6, 0});
        // A row's nullptr becomes an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (row.arrange) {
            row.arrange(m);
        }
        test::PanelStage stage(1.0, 250, [&](QWidget* p) { return new TilePanel(row.cell, *m.ui, p); });
        // The stage hands back the widget that the lambda above made, so the cast must name the
        // same class; a static_cast does not check it at run time.
        auto* panel = static_cast<TilePanel*>(stage.section);
        EXPECT_EQ(panel->texts(), row.texts);
        TileUnitPreview* preview = panel->unitPreview();
        // A missing preview counts as an empty id, so one comparison covers both whether a unit is
        // shown and which one.
        EXPECT_EQ(preview ? preview->unit()->instanceId : std::string(), row.preview);
        if (preview) {
            EXPECT_EQ(preview->selectsAsEnemy(), row.enemyTap);
            EXPECT_EQ(preview->color(),
                      QColor::fromRgba(row.enemyTap ? TileUnitPreview::kOtherColor : TileUnitPreview::kOwnColor));
            preview->tap();
            // The tap reports through the UI state given to the panel, so the selection is read
            // there and not from the widget.
            EXPECT_EQ(m.ui->selectedUnitId, preview->unit()->instanceId);
            EXPECT_EQ(m.ui->selectedUnitIsEnemy, row.enemyTap);
        }
    }
}

// ATK and DEF come from the per-type maps, not from the unit's plain atk and def. The first entry
// counts: void 3 before fire 5 gives "3", not the largest value 5 or the sum 8. An empty map gives
// "0".
TEST(TilePanel, ThePreviewShowsHitPointsAndTheFirstDamageTypeValues) {
    GridMatch m;
    auto scout = m.unit("scout", Player::player1, {6, 0});
    struct Row {
        StatMap atk;
        StatMap def;
        QString atkText;
        QString defText;
    };
    for (const Row& row :
         std::vector<Row>{{{}, {}, "0", "0"}, {{{"void", 3}, {"fire", 5}}, {{"crush", 2}}, "3", "2"}}) {
        scout->manifestAtk = row.atk;
        scout->manifestDef = row.def;
        // These totals differ from each expected text, so a preview that fell back to them would
        // show 6 and 4 and fail.
        scout->atk = 6;
        scout->def = 4;
        scout->currentHp = 7;
        // The panel is built anew for each row, after the scout has its values, so the test does
        // not depend on a panel refreshing itself.
        test::PanelStage stage(1.0, 250, [&](QWidget* p) { return new TilePanel({6, 0}, *m.ui, p); });
        TileUnitPreview* preview = static_cast<TilePanel*>(stage.section)->unitPreview();
        // Stops the test here, since the lines below use the pointer.
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->hpStat()->valueText()->text(), "7");
        EXPECT_EQ(preview->atkStat()->valueText()->text(), row.atkText);
        EXPECT_EQ(preview->defStat()->valueText()->text(), row.defText);
        EXPECT_EQ(preview->atkStat()->labelText()->text(), "ATK: ");
        EXPECT_EQ(preview->categoryIcon()->name(), "person");
    }
}

} // namespace
} // namespace zd
