/*
 * Checks the text that the debug view writes for whatever the pointer rests on, and the one-line
 * hand and deck counts. Each case sets hover fields and board contents on a fresh match and
 * compares the text from buildDebugInfo with the expected string, whole in nearly all cases, so a
 * stray line or a leaked secret fails as surely as a missing one. A hovered hand card comes before
 * a hovered cell, and a cell's text lists its tile, the traps the viewer may know of and then a
 * visible unit.
 */
#include "screens/debug/widgets/debug_info_text.h"

#include "screens/debug/widgets/board_test_match.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zd {
namespace {

using test::GridMatch;

// The name doubles as the card id, and it is the name that the expected texts list, followed by
// the owner.
TileTrap trapOf(const std::string& name, Player owner, bool revealed) {
    TileTrap trap;
    trap.id = name + "_trap";
    trap.cardId = name;
    trap.cardName = name;
    trap.owner = owner;
    trap.isRevealed = revealed;
    return trap;
}

// Fixed stored values, so the unit's lines read the same whatever the card gives it.
void fixStats(UnitOnBoard& unit) {
    unit.currentHp = 7;
    unit.atk = 3;
    unit.def = 1;
    unit.speed = 4;
    unit.move = 2;
    unit.visionRange = 3;
    unit.zIndex = 10;
    unit.hasMoved = true;
    unit.statusEffects = {"berserk", "feral"};
}

// Starts with two line breaks because the tile block before it ends without one. HP 7/10 pairs the
// 7 from fixStats with a maximum that fixStats leaves alone, as it does HasAttacked and Tapped.
const std::string kKnightText = "\n\n=== UNIT ===\n"
                                "Name: knight_card\n"
                                "ID: knight\n"
                                "Owner: player1\n"
                                "Category: unit\n"
                                "Z-Index: 10\n"
                                "HP: 7/10\n"
                                "ATK: 3 | DEF: 1\n"
                                "Speed: 4 | Move: 2\n"
                                "Vision: 3\n"
                                "HasMoved: true | HasAttacked: false\n"
                                "Tapped: false\n"
                                "BlocksMove: false | BlocksVision: false\n"
                                "Status: berserk, feral";

// Suits plain cells on the board. A cell off the board has the type null, so that case spells out
// its whole text.
std::string tileHeader(int row, int col) {
    return "=== TILE ===\nPosition: (" + std::to_string(row) + ", " + std::to_string(col) +
           ")\nType: grass\nHighlighted: false\n";
}

// The viewer is player1 unless a case turns on spectator mode. Hidden things leave no trace: an
// unseen enemy's cell reads exactly like an empty one, and an unrevealed enemy trap is simply
// absent from the list.
TEST(DebugInfoText, DescribesWhatThePointerRestsOnAndOnlyWhatTheViewerMayKnow) {
    struct Case {
        const char* name;
        std::function<void(GridMatch&)> arrange;
        std::string expected;
        // Only the head of the text is given: that a block is written at all.
        bool headOnly = false;
    };
    const Case cases[] = {
        {"nothing hovered", [](GridMatch&) {}, "Hover over a tile or card"},
        {"an empty cell", [](GridMatch& m) { m.ui->hoveredPosition = Position(2, 3); },
         tileHeader(2, 3) + "Effects: none\nTraps: none"},
        {"a cell off the board", [](GridMatch& m) { m.ui->hoveredPosition = Position(40, 40); },
         "=== TILE ===\nPosition: (40, 40)\nType: null\nHighlighted: false\nEffects: null\nTraps: none"},
        {"own, hidden enemy and revealed enemy traps",
         [](GridMatch& m) {
             // Ownership or being revealed is enough to list a trap, so Snare passes on the first,
             // Spikes on the second, and Pit on neither.
             Tile* tile = m.game->getTile(Position(1, 1));
             tile->effects = {"burning", "mud"};
             tile->traps = {trapOf("Snare", Player::player1, false), trapOf("Pit", Player::player2, false),
                            trapOf("Spikes", Player::player2, true)};
             m.ui->hoveredPosition = Position(1, 1);
         },
         tileHeader(1, 1) + "Effects: burning, mud\nTraps: Snare (player1), Spikes (player2)"},
        {"a spectator who sees both sides sees every trap",
         [](GridMatch& m) {
             // The same kind of trap that the case above leaves out, an unrevealed one of
             // player2's, is listed once the viewer watches both sides.
             m.game->getTile(Position(1, 1))->traps = {trapOf("Pit", Player::player2, false)};
             m.ui->enableSpectatorMode();
             m.ui->hoveredPosition = Position(1, 1);
         },
         tileHeader(1, 1) + "Effects: none\nTraps: Pit (player2)"},
        {"an own unit",
         [](GridMatch& m) {
             fixStats(*m.unit("knight", Player::player1, Position(0, 0)));
             m.ui->hoveredPosition = Position(0, 0);
         },
         tileHeader(0, 0) + "Effects: none\nTraps: none" + kKnightText},
        {"an enemy unit out of sight stays hidden",
         [](GridMatch& m) {
             // The knight gives player1 a pair of eyes on the board, so the spy is hidden by its
             // distance and not by the lack of a viewer. The scout case below has the same knight
             // and puts the enemy on the next cell.
             m.unit("knight", Player::player1, Position(0, 0));
             m.unit("spy", Player::player2, Position(6, 6));
             m.ui->hoveredPosition = Position(6, 6);
         },
         tileHeader(6, 6) + "Effects: none\nTraps: none"},
        {"an enemy unit in sight",
         [](GridMatch& m) {
             m.unit("knight", Player::player1, Position(0, 0));
             auto scout = m.unit("scout", Player::player2, Position(0, 1));
             scout->statusEffects.clear();
             m.ui->hoveredPosition = Position(0, 1);
         },
         tileHeader(0, 1) + "Effects: none\nTraps: none" + "\n\n=== UNIT ===\nName: scout_card\nID: scout\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridMatch match;
        c.arrange(match);
        const std::string text = buildDebugInfo(*match.ui);
        if (c.headOnly) {
            // If the text is shorter than the expected head, substr returns what there is and the
            // comparison fails without reading past the end.
            EXPECT_EQ(text.substr(0, c.expected.size()), c.expected);
        } else {
            EXPECT_EQ(text, c.expected);
        }
    }
}

// A 2 x 2 unit placed at (2, 2) covers rows 2 to 3 and columns 2 to 3, and the lookup must find it
// from all four cells, not just from the one it was placed on. The tile header differs from cell
// to cell, so the test searches for the unit's head.
TEST(DebugInfoText, ALargeUnitIsDescribedFromEachOfItsCells) {
    GridMatch match;
    auto giant = match.unit("giant", Player::player1, Position(2, 2), [](CardModel& card) { test::cover(card, 2, 2); });
    fixStats(*giant);
    for (const Position cell : {Position(2, 2), Position(2, 3), Position(3, 2), Position(3, 3)}) {
        SCOPED_TRACE(cell.row * 10 + cell.col);
        match.ui->hoveredPosition = cell;
        const std::string text = buildDebugInfo(*match.ui);
        EXPECT_NE(text.find("=== UNIT ===\nName: giant_card\nID: giant\n"), std::string::npos) << text;
    }
}

TEST(DebugInfoText, AHoveredHandCardWinsOverTheCellAndPrintsItsSections) {
    auto bare = test::namedCard("spark", "spell");
    bare->karma = "white";
    bare->rarity = "common";
    bare->cost = 2;

    // Copying keeps the cost, karma and rarity of the bare card, so the two texts differ by what
    // is set below. DEF and move stay unset to show that a gap inside the stats prints null, while
    // the bare card, with no stats at all, loses the whole section.
    auto full = std::make_shared<CardModel>(*bare);
    full->name = "Sun Knight";
    full->id = "sun_knight";
    full->type = "unit";
    full->subtype = "warrior";
    full->stats = CardStats{};
    full->stats->hp = 12;
    full->stats->atk = 4;
    full->stats->speed = 3;
    full->description = "Guards the gate.";
    CardEffect guard;
    guard.description = "Gains 1 DEF";
    guard.trigger = "on_turn_start";
    CardEffect strike;
    strike.description = "Strikes first";
    strike.trigger = "on_attack";
    // The other effect has no condition, and its entry must then have no condition line.
    strike.condition = Json("is_sun_phase");
    full->effects = {guard, strike};
    full->flavor_text = "Never sleeps.";

    struct Case {
        CardModelPtr card;
        std::string expected;
    };
    const std::string head =
        "=== CARD ===\nName: spark\nID: spark\nCost: 2\nKarma: white\nType: spell\nRarity: common\n";
    const Case cases[] = {
        {bare, head},
        {full, "=== CARD ===\nName: Sun Knight\nID: sun_knight\nCost: 2\nKarma: white\nType: unit (warrior)\n"
               "Rarity: common\n"
               "\n=== STATS ===\nHP: 12\nATK: 4\nDEF: null\nSpeed: 3\nMove: null\n"
               "\n=== DESCRIPTION ===\nGuards the gate."
               "\n\n=== EFFECTS ===\n1. Gains 1 DEF\n   Trigger: on_turn_start\n"
               "2. Strikes first\n   Trigger: on_attack\n   Condition: is_sun_phase\n"
               "\n=== FLAVOR ===\nNever sleeps."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card->name);
        GridMatch match;
        match.ui->humanPlayerState()->hand = {test::namedCard("filler"), c.card};
        // The index counts from 0, so 1 picks the card after the filler. A cell is hovered as
        // well, and nothing of it may appear.
        match.ui->hoveredCardIndex = 1;
        match.ui->hoveredPosition = Position(0, 0);
        EXPECT_EQ(buildDebugInfo(*match.ui), c.expected);
    }
}

// Player1's counts stay on the left throughout and just the labels move. Spectator mode overrides
// humanPlayer, which is still player2 at the last check, so neither side is called You.
TEST(DebugInfoText, PlayerStatsNameThePersonsSideYouAndAWatchedMatchAIOnBothSides) {
    GridMatch match;
    match.game->player1.hand = test::namedCards(5, "h");
    match.game->player1.deck = test::namedCards(34, "d");
    match.game->player2.hand = test::namedCards(6, "h");
    match.game->player2.deck = test::namedCards(33, "d");
    EXPECT_EQ(buildPlayerStatsText(*match.ui), "You: 5h 34d | AI: 6h 33d");
    match.ui->humanPlayer = Player::player2;
    EXPECT_EQ(buildPlayerStatsText(*match.ui), "AI: 5h 34d | You: 6h 33d");
    match.ui->enableSpectatorMode();
    EXPECT_EQ(buildPlayerStatsText(*match.ui), "AI: 5h 34d | AI: 6h 33d");
}

} // namespace
} // namespace zd
