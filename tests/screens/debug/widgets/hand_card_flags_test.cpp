/*
 * Builds small matches in memory, puts cards in the players' hands and checks the model that the
 * hand area and the card view would draw from. Each test is a table: a fresh match is made for
 * every row, the row's change is applied, and computeHandAreaModel, hasValidSpellTargets or
 * handCardDetail is compared with the expected value. FlagsMatch supplies the common starting
 * state, and the card builders at the top make cards that differ only in what a rule looks at.
 * State has to be set before the model is computed, since the model is read from the match at that
 * moment.
 */
#include "screens/debug/widgets/hand_card_flags.h"

#include "game/core/models/player_state.h"
#include "game/engine/engine_test_support.h"
#include "screens/debug/widgets/board_test_match.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::engineCard;
using test::GridMatch;
using test::namedCard;

// The flags that hold, by name, so that a table row reads as what a player would see.
std::string describe(const HandCardFlags& f) {
    std::string out;
    // Adds a word for a flag that holds, with a space before every word but the first. The order
    // of the calls below fixes the order of the words, so "affordable playable" matches an
    // expected row and "playable affordable" does not; a new flag has to keep to this order in the
    // tables too.
    const auto add = [&out](bool on, const char* name) {
        if (on) {
            out += out.empty() ? name : std::string(" ") + name;
        }
    };
    add(f.selected, "selected");
    add(f.affordable, "affordable");
    add(f.equippedPossessedItem, "equipped");
    add(f.possessedItem, "possessed");
    // The two availability flags are added when false, so an ordinary card stays short and only
    // the obstacle is spelled out.
    add(!f.spellTargetsAvailable, "no-targets");
    add(!f.placementAvailable, "no-placement");
    add(f.playable, "playable");
    add(f.discardCandidate, "candidate");
    add(f.discardSelected, "chosen");
    add(f.castingCard, "casting");
    add(f.touchHint, "hint");
    return out;
}

CardModelPtr unitCosting(const std::string& id, int64_t cost) {
    return engineCard(id, "unit", 10, [cost](CardModel& card) { card.cost = cost; });
}

// Returns a card that can still be changed, so a row can add to its one effect before it goes into
// a hand, as the gold cost row does.
std::shared_ptr<CardModel> spellTargeting(const std::string& id, const std::string& target, int64_t cost = 1) {
    auto card = namedCard(id, "spell");
    card->cost = cost;
    CardEffect effect;
    effect.trigger = "on_play";
    effect.effect = "deal_damage";
    effect.target = target;
    card->effects.push_back(effect);
    return card;
}

std::shared_ptr<CardModel> possessedItem(const std::string& id) {
    auto card = namedCard(id, "item");
    card->cost = 1;
    // The config has to exist before its possessed flag can be set through it.
    card->item_config = ItemConfig{};
    card->item_config->possessed = true;
    return card;
}

// A match in player 1's main phase with 3 Flow; player 1 is the human.
struct FlagsMatch : GridMatch {
    // Both hands are emptied so that a row's cards are the only ones, and gold starts at 0 so that
    // a row needing gold must grant it. With 3 Flow, a card costing 1 is affordable and one
    // costing 5 is not.
    FlagsMatch() {
        game->phase = GamePhase::mainPhase;
        game->currentPlayer = Player::player1;
        game->player1.currentFlow = 3;
        game->player1.gold = 0;
        game->player1.hand.clear();
        game->player2.hand.clear();
    }
    void hand(std::vector<CardModelPtr> cards) { game->player1.hand = std::move(cards); }
    // One string per card, in hand order. A card for which no word applies gives an empty string,
    // not a missing entry, so positions in the expected list match positions in the hand.
    std::vector<std::string> described(bool hintDismissed = false) const {
        std::vector<std::string> out;
        for (const HandCardFlags& f : computeHandAreaModel(*ui, hintDismissed).flags) {
            out.push_back(describe(f));
        }
        return out;
    }
};

TEST(HandCardFlags, EachCardShowsWhetherItCanBePlayedNow) {
    struct Case {
        std::string name;
        std::function<void(FlagsMatch&)> setUp;
        std::vector<std::string> expected;
        // Last and defaulted, so that only the row about a dismissed hint has to give it.
        bool hintDismissed = false;
    };
    // Against 3 Flow, the costs 1, 5 and 0 give affordable, not affordable, affordable. Rows that
    // reuse this hand change one thing afterwards, so a difference from the first row comes from
    // that change alone.
    const auto cheapDearFree = [](FlagsMatch& m) {
        m.hand({unitCosting("cheap", 1), unitCosting("dear", 5), spellTargeting("free", "self", 0)});
    };
    const std::vector<Case> cases{
        {"own main phase: what the Flow pays for is playable",
         cheapDearFree,
         {"affordable playable", "", "affordable playable"}},
        {"the opponent's turn: nothing is playable",
         [&](FlagsMatch& m) {
             // Here and in the next two rows "affordable" stays while "playable" goes: paying for
             // a card and being allowed to play it now are separate flags.
             cheapDearFree(m);
             m.game->currentPlayer = Player::player2;
         },
         {"affordable", "", "affordable"}},
        {"the battle phase: nothing is playable",
         [&](FlagsMatch& m) {
             cheapDearFree(m);
             m.game->phase = GamePhase::battlePhase;
         },
         {"affordable", "", "affordable"}},
        {"a summoned unit waits for its cell: nothing is playable",
         [&](FlagsMatch& m) {
             cheapDearFree(m);
             m.ui->isPlacingSummon = true;
         },
         {"affordable", "", "affordable"}},
        {"an effect's gold cost the side cannot pay",
         [](FlagsMatch& m) {
             // The card's own cost of 1 is covered by 3 Flow, but its effect asks for 2 gold and
             // the player has 1, so even "affordable" is lost. The cheap unit beside it shows that
             // the shortage belongs to that card and not to the hand.
             auto pricey = spellTargeting("pricey", "self", 1);
             pricey->effects[0].cost_config = EffectCost{"pay_gold", 2};
             m.game->player1.gold = 1;
             m.hand({pricey, unitCosting("cheap", 1)});
         },
         {"", "affordable playable"}},
        {"the selected card",
         [&](FlagsMatch& m) {
             cheapDearFree(m);
             // Index 1 is the card costing 5, which shows that a card can be selected without
             // being affordable.
             m.ui->selectedCardIndex = 1;
         },
         {"affordable playable", "selected", "affordable playable"}},
        {"a unit card whose terrain has no free cell beside a builder",
         [](FlagsMatch& m) {
             auto bridge = engineCard("bridge", "unit", 10, [](CardModel& card) {
                 card.stats->placementTerrain = {"river"};
                 card.cost = 1;
             });
             m.hand({bridge});
         },
         {"affordable no-placement"}},
        {"a spell against enemies while none is in sight",
         [](FlagsMatch& m) { m.hand({spellTargeting("bolt", "target_enemy")}); },
         {"affordable no-targets"}},
        {"a possessed item already carried, and a free one",
         [](FlagsMatch& m) {
             // The same card object is put in the bearer's slot and in the hand, so it reads
             // "equipped" and is not playable, while the separate free item reads "possessed" and
             // is. An assertion that fails here leaves only this lambda; the row's comparison
             // still runs.
             auto carried = possessedItem("carried");
             auto bearer =
                 m.unit("bearer", Player::player1, {5, 1}, [](CardModel& card) { card.stats->item_slots = 1; });
             ASSERT_TRUE(bearer->equipItem(carried, 0));
             m.hand({carried, possessedItem("free")});
         },
         {"affordable equipped", "affordable possessed playable"}},
        {"a discard cost being chosen for the middle card",
         [&](FlagsMatch& m) {
             cheapDearFree(m);
             // The cost is being chosen for index 1, so that card reads "casting" and is no
             // candidate to pay for itself. Toggling index 2 marks it chosen as well as a
             // candidate; index 0 remains a candidate only.
             m.ui->startDiscardCostSelection(m.game->player1.hand[1], 1, 1);
             m.ui->toggleDiscardSelection(2);
         },
         {"affordable playable candidate", "casting", "affordable playable candidate chosen"}},
        {"a story match points at the first card the Flow pays for",
         [](FlagsMatch& m) {
             m.ui->isStoryMode = true;
             // Two cards are affordable, but only the earlier one gets the hint, and the dear card
             // in front is passed over.
             m.hand({unitCosting("dear", 5), unitCosting("cheap", 1), unitCosting("cheap2", 1)});
         },
         {"", "affordable playable hint", "affordable playable"}},
        {"a story match after the first ordinary tap",
         [](FlagsMatch& m) {
             m.ui->isStoryMode = true;
             m.hand({unitCosting("cheap", 1)});
         },
         {"affordable playable"},
         true},
        {"a story match whose first affordable card cannot be played points at none",
         [](FlagsMatch& m) {
             m.ui->isStoryMode = true;
             // The hint is tied to the first affordable card. The bolt is that card but has no
             // target, so no hint is shown, and it does not move on to the playable unit behind
             // it.
             m.hand({spellTargeting("bolt", "target_enemy"), unitCosting("cheap", 1)});
         },
         {"affordable no-targets", "affordable playable"}},
        {"a story match outside the main phase points at none",
         [](FlagsMatch& m) {
             m.ui->isStoryMode = true;
             m.game->phase = GamePhase::battlePhase;
             m.hand({unitCosting("cheap", 1)});
         },
         {"affordable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlagsMatch m;
        c.setUp(m);
        EXPECT_EQ(m.described(c.hintDismissed), c.expected);
    }
}

// Checks whose hand is shown and whether it is that player's turn. In these rows myTurn is true
// exactly when the shown player is the current one.
TEST(HandCardFlags, TheShownHandFollowsTheSpectatorsVision) {
    struct Case {
        std::string name;
        bool spectator;
        SpectatorVisionMode mode;
        Player current;
        Player shown;
        bool myTurn;
    };
    // The first row sets player 2's vision without spectating and still expects player 1's hand,
    // so the vision mode counts only for a spectator.
    const std::vector<Case> cases{
        {"the human player's own hand", false, SpectatorVisionMode::player2Vision, Player::player2, Player::player1,
         false},
        {"a spectator following player 2", true, SpectatorVisionMode::player2Vision, Player::player1, Player::player2,
         false},
        {"a spectator following player 1", true, SpectatorVisionMode::player1Vision, Player::player1, Player::player1,
         true},
        {"a spectator seeing everything follows the current player", true, SpectatorVisionMode::showAll,
         Player::player2, Player::player2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlagsMatch m;
        // The hands differ in size, one card against two, so showing the wrong one cannot pass
        // unnoticed.
        m.game->player1.hand = {unitCosting("one", 1)};
        m.game->player2.hand = {unitCosting("two_a", 1), unitCosting("two_b", 1)};
        m.game->currentPlayer = c.current;
        m.ui->isSpectatorMode = c.spectator;
        m.ui->visionMode = c.mode;
        const HandAreaModel model = computeHandAreaModel(*m.ui, false);
        EXPECT_EQ(model.shownPlayer, c.shown);
        EXPECT_EQ(model.hand, m.game->playerStateOrNull(c.shown)->hand);
        EXPECT_EQ(model.myTurn, c.myTurn);
        EXPECT_EQ(model.flags.size(), model.hand.size());
    }
}

TEST(HandCardFlags, SpellTargetsCountOnlyWhatTheHumanPlayerMakesOut) {
    enum class Board { empty, ownUnit, enemyInSight, enemyInFog, stealthedEnemyInSight, enemyStructureInSight };
    // Places the units for a board, then computes vision and checks that the board is what its
    // name says. The watcher is left out of the empty and own-unit boards, where an extra friendly
    // unit would change the answer for ally targets.
    const auto build = [](FlagsMatch& m, Board board) {
        // Player 1 watches from the bottom row; what stands next to it is in sight, the far
        // corner is not.
        if (board != Board::empty && board != Board::ownUnit) {
            m.unit("watcher", Player::player1, {6, 0});
        }
        if (board == Board::ownUnit) {
            m.unit("mine", Player::player1, {6, 0});
        }
        const Position near{5, 2};
        const Position far{0, 6};
        switch (board) {
        case Board::enemyInSight:
            m.unit("foe", Player::player2, near);
            break;
        case Board::enemyInFog:
            m.unit("foe", Player::player2, far);
            break;
        case Board::stealthedEnemyInSight:
            m.unit("foe", Player::player2, near, [](CardModel& card) { card.stats->stealth = true; });
            break;
        case Board::enemyStructureInSight:
            m.unit("foe", Player::player2, near, [](CardModel& card) { card.stats->is_structure = true; });
            break;
        default:
            break;
        }
        // Vision is computed after the units are placed, as the two checks below and the target
        // test depend on what player 1 sees from the final positions. The near cell need not be
        // visible on the boards that put no enemy there.
        m.game->calculateVisionForBothSides();
        ASSERT_TRUE(m.game->isVisibleTo(near, Player::player1) || board == Board::empty || board == Board::ownUnit);
        ASSERT_FALSE(m.game->isVisibleTo(far, Player::player1));
    };
    struct Case {
        std::string target;
        Board board;
        bool passes;
    };
    // The stealthed enemy stands on a cell that build has checked to be visible, yet it is no
    // target, so seeing the cell is not enough. A structure counts for "target_enemy" but not for
    // "all_visible_enemies", and "self" passes even with no unit on the board.
    const std::vector<Case> cases{
        {"enemy_unit", Board::enemyInSight, true},
        {"target_enemy", Board::enemyInSight, true},
        {"target_enemy_unit", Board::enemyInSight, true},
        {"target_enemy", Board::enemyInFog, false},
        {"target_enemy", Board::stealthedEnemyInSight, false},
        {"target_enemy", Board::enemyStructureInSight, true},
        {"target_enemy", Board::ownUnit, false},
        {"ally_unit", Board::ownUnit, true},
        {"target_ally", Board::empty, false},
        {"target_ally_unit", Board::ownUnit, true},
        {"any_unit", Board::ownUnit, true},
        {"target_unit", Board::empty, false},
        {"all_visible_enemies", Board::enemyInSight, true},
        {"all_visible_enemies", Board::enemyStructureInSight, false},
        {"all_visible_enemies", Board::enemyInFog, false},
        {"self", Board::empty, true},
        {"", Board::empty, true},
    };
    for (const Case& c : cases) {
        // The board is printed as its position in the enum, counted from 0, so "target_enemy on
        // board 3" is the row with the enemy in the fog.
        SCOPED_TRACE(c.target + " on board " + std::to_string(static_cast<int>(c.board)));
        FlagsMatch m;
        build(m, c.board);
        EXPECT_EQ(hasValidSpellTargets(*spellTargeting("spell", c.target), *m.ui), c.passes);
    }
    // Only an enemy of player 2's sight counts for "any_unit" when player 1 has no unit of its own.
    {
        FlagsMatch m;
        m.unit("foe", Player::player2, {0, 6});
        m.game->calculateVisionForBothSides();
        EXPECT_FALSE(hasValidSpellTargets(*spellTargeting("spell", "any_unit"), *m.ui));
    }
    // A card without effects needs no target.
    FlagsMatch m;
    EXPECT_TRUE(hasValidSpellTargets(*unitCosting("plain", 1), *m.ui));
}

TEST(HandCardFlags, TheCardViewOffersDiscardOnlyForTheHumansOwnHandOnItsTurn) {
    struct Case {
        std::string name;
        CardModelPtr card;
        Player current;
        bool spectator;
        bool canDiscard;
        HandCardDetail expected;
    };
    const auto unit = unitCosting("unit", 2);
    const auto dear = unitCosting("dear", 9);
    const auto spell = spellTargeting("spell", "self", 1);
    // The expected values read in order: affordable, equipped, discard offered, play offered. The
    // unit costing 9 against 3 Flow still has play offered, so that value does not depend on the
    // cost; the first one reports it.
    const std::vector<Case> cases{
        {"a unit on the player's turn", unit, Player::player1, false, true, {true, false, true, true}},
        {"a unit it cannot afford", dear, Player::player1, false, true, {false, false, true, true}},
        {"a spell is never played from the view", spell, Player::player1, false, true, {true, false, true, false}},
        {"off turn: neither button", unit, Player::player2, false, true, {true, false, false, false}},
        {"no discard action handed in", unit, Player::player1, false, false, {true, false, false, true}},
        {"a spectator looking at a hand", unit, Player::player1, true, true, {true, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlagsMatch m;
        m.hand({c.card});
        m.game->currentPlayer = c.current;
        if (c.spectator) {
            m.ui->isSpectatorMode = true;
            // Player 1's hand is shown on player 1's own turn, so spectating is the only thing
            // that withdraws the discard here.
            m.ui->visionMode = SpectatorVisionMode::player1Vision;
        }
        EXPECT_EQ(handCardDetail(*m.ui, 0, c.canDiscard), c.expected);
    }
    // An equipped possessed item is marked and never offered for play.
    FlagsMatch m;
    auto carried = possessedItem("carried");
    ASSERT_TRUE(m.unit("bearer", Player::player1, {5, 1}, [](CardModel& card) {
                     card.stats->item_slots = 1;
                 })->equipItem(carried, 0));
    m.hand({carried});
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(handCardDetail(*m.ui, 0, true), (HandCardDetail{true, true, true, false}));
    // The hand holds one card, so index 3 is past its end and gives a default detail.
    EXPECT_EQ(handCardDetail(*m.ui, 3, true), HandCardDetail{});
}

// Covers two ways of having nothing to show: a match in setup whose hands the fixture has emptied,
// and a manager for which no match has been set up. The second has no shown player at all, and
// asking for a card's detail there gives the default value.
TEST(HandCardFlags, AnEmptyHandAndAMatchNotYetBuiltShowNoCards) {
    FlagsMatch m;
    m.game->phase = GamePhase::setup;
    const HandAreaModel model = computeHandAreaModel(*m.ui, false);
    EXPECT_TRUE(model.hand.empty());
    EXPECT_TRUE(model.flags.empty());
    EXPECT_TRUE(model.setupPhase);

    GameManager unbuilt;
    DebugGameplayState early(unbuilt, nullptr, false);
    EXPECT_EQ(computeHandAreaModel(early, false).shownPlayer, std::nullopt);
    EXPECT_EQ(handCardDetail(early, 0, true), HandCardDetail{});
}

} // namespace
} // namespace zd
