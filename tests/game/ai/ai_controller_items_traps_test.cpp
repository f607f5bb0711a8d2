/*
 * Checks how the computer spends its flow on items and traps in the main phase: which cards it
 * considers, which bearer or tile scores best, what it pays and what it tells the peer. Hand,
 * flow, units and champions are set up in a MainPhaseMatch first, then a controller is made and
 * one step is run to its end. The scoring functions are also called on their own with exact
 * numbers, which explain the choices seen in the full steps. Most tests walk through a table of
 * cases, each with a new match, so no flow, trap or item carries over.
 */
#include "game/ai_controller.h"

#include "main_phase_match.h"
#include "platform/number_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zd::test {
namespace {

// An item card of the cost and equip cost; slot type and subtype when given.
CardModelPtr itemCard(const std::string& id, int64_t cost, int64_t equipCost = 0,
                      std::optional<std::string> slotType = std::nullopt,
                      std::optional<std::string> subtype = std::nullopt) {
    // The id also serves as the name in the log, as in "Considering ring".
    auto card = namedCard(id, "item");
    card->cost = cost;
    // The item settings must be created before the lines below write into them.
    card->item_config = ItemConfig{};
    card->item_config->equip_cost = equipCost;
    card->item_config->slot_type = std::move(slotType);
    card->subtype = std::move(subtype);
    return card;
}

// A personality sure to play (or sure never to play) every item it can.
AIPersonalityPtr itemPlayer(bool plays) {
    // The level lies far beyond both ends, so the roll cannot change the outcome. At -2.0 the log
    // shows a limit just above -0.1, which no roll from 0 upwards can get under.
    return personalityWith([plays](AIPersonality& p) { p.strategy.aggressionLevel = plays ? 2.0 : -2.0; });
}

// A unit of the computer with item slots, its card changed further when asked.
UnitOnBoardPtr bearer(MainPhaseMatch& match, const std::string& id, Position cell, int64_t slotCount,
                      const std::function<void(CardModel&)>& change = nullptr) {
    // The name is set to the id because the expected log lines speak of units by name. The
    // caller's change runs last and can override the slots and the move set here.
    return match.unit(id, match.side, cell, [&](CardModel& card) {
        card.name = id;
        card.stats->item_slots = slotCount;
        card.stats->move = 2;
        if (change) {
            change(card);
        }
    });
}

TEST(AIControllerItems, TheStepEquipsWhatItCanAffordUpToTwo) {
    struct Case {
        const char* name;
        std::vector<CardModelPtr> hand;
        int64_t slotCount;
        int64_t flow;
        bool plays;
        // These lines must appear in this order, but others may stand between them: the part about
        // the cloak leaves out steps that the part about the ring spells out.
        Lines expected;
        // Items on the bearer after the step.
        std::size_t equipped;
    };
    // A plain bearer scores 10 plus its free slots: 13 with three free, 12 once the ring fills
    // one. The charm is never reached, as two items are the limit. The blade needs 3 + 2 = 5 flow
    // and fails with 4, though its card cost alone would fit.
    const std::vector<Case> cases = {
        {"three affordable items",
         {itemCard("ring", 1), itemCard("cloak", 1), itemCard("charm", 1)},
         3,
         10,
         true,
         {"Item cards in hand: 3", "Units with empty item slots: 1",
          "Considering ring (cost: 1, effective: 1 + equip: 0 = 1)...", "  -> Target scores: bearer=13.0",
          "  -> Selected target: bearer", "  -> EQUIPPING ring to bearer",
          "  -> Activation started, waiting for display...", "  -> SUCCESS! Item equipped",
          "Considering cloak (cost: 1, effective: 1 + equip: 0 = 1)...", "  -> Target scores: bearer=12.0",
          "  -> SUCCESS! Item equipped", "  -> Max items per turn reached", "Item phase complete. Items played: 2"},
         2},
        {"the equip cost counts",
         {itemCard("blade", 3, 2)},
         3,
         4,
         true,
         {"Considering blade (cost: 3, effective: 3 + equip: 2 = 5)...", "  -> Cannot afford (need 5, have 4)",
          "Item phase complete. Items played: 0"},
         0},
        {"a failed roll skips only that card",
         {itemCard("ring", 1), itemCard("cloak", 1)},
         3,
         10,
         false,
         {"Considering ring (cost: 1, effective: 1 + equip: 0 = 1)...", "  -> Selected target: bearer",
          "Considering cloak (cost: 1, effective: 1 + equip: 0 = 1)...", "  -> Selected target: bearer",
          "Item phase complete. Items played: 0"},
         0},
        {"no items", {namedCard("bolt")}, 3, 10, true, {"Item cards in hand: 0", "No items to play"}, 0},
        {"no slotCount",
         {itemCard("ring", 1)},
         0,
         10,
         true,
         {"Item cards in hand: 1", "No units with empty item slots"},
         0},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        for (const auto& card : c.hand) {
            match.inHand(card);
        }
        // The flow replaces whatever the match starts with, so the affordable and the too dear
        // case differ by this number alone.
        match.own().currentFlow = c.flow;
        const UnitOnBoardPtr unit = bearer(match, "bearer", {5, 5}, c.slotCount);
        auto controller = match.controller(itemPlayer(c.plays));
        // Started after the setup, so the captured lines come from the item step.
        LogCapture capture;
        runTask(controller->_tryPlayItems(match.own()));
        const Lines lines = decisionLines(capture);
        EXPECT_TRUE(inOrder(lines, c.expected)) << c.name;
        EXPECT_EQ(unit->equippedItems.size(), c.equipped) << c.name;
        if (!c.plays) {
            // The rolled number varies, so these lines are matched by their beginning and their
            // limit. A count of 2 shows that the second card was rolled for after the first had
            // failed.
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) {
                                        return line.rfind("  -> Decided not to play (", 0) == 0 &&
                                               line.find(" > -0.0999") != std::string::npos;
                                    }),
                      2)
                << c.name;
        }
    }

    // Once the game is over nothing is looked at.
    MainPhaseMatch over;
    over.inHand(itemCard("ring", 1));
    bearer(over, "bearer", {5, 5}, 3);
    // The champion never has to stand on the board: with 0 hit points and an entry as player1's
    // championUnit, it is enough to make the game count as over.
    auto fallen = std::make_shared<UnitOnBoard>(engineCard("fallen"), "fallen", Player::player1, Position(0, 0));
    fallen->currentHp = 0;
    over.state->player1.championUnit = fallen;
    // With a personality that plays whatever it can, a ring in hand and a free slot, the finished
    // game is the one thing left that can stop the step.
    auto controller = over.controller(itemPlayer(true));
    LogCapture capture;
    runTask(controller->_tryPlayItems(over.own()));
    // The whole list is compared: not even the count of item cards is logged before the step ends.
    EXPECT_EQ(decisionLines(capture), Lines{"Game is over - skipping item phase"});
}

TEST(AIControllerItems, TheTargetIsScoredByKindRoleWoundsSlotsAndEnemies) {
    struct Case {
        const char* name;
        CardModelPtr item;
        std::function<void(CardModel&)> card;
        int64_t slotCount;
        int64_t hp;
        std::vector<Position> enemies;
        double expected;
    };
    // Builds the card change for one case: the tags start afresh, so the role given here is the
    // one that is scored, and the hero mark is set either way.
    const auto tagged = [](const std::string& role, bool hero) {
        return [role, hero](CardModel& card) {
            card.ai_tags = AITags{};
            card.ai_tags->role = role;
            card.stats->isHeroUnit = hero;
        };
    };
    // The sums start from 10, with 1 for each free slot and 5 for a hero. The finisher's axe gives
    // 10 + 8 + 1 and 10 - 8 = 2 for an enemy eight columns off, 21 in total. Without an enemy that
    // last part is missing, and the trinket gains nothing from one next door. For the tonic, 4 of
    // 10 hit points adds 5, while 5 of 10 adds nothing.
    const std::vector<Case> cases = {
        // 15 + 8 + 2 + (10 - 3 clamped to 5)
        {"a weapon for an attacking hero",
         itemCard("sword", 1, 0, "weapon"),
         tagged("attacker", true),
         2,
         10,
         {{5, 8}, {12, 12}},
         30.0},
        {"a weapon by subtype for a finisher",
         itemCard("axe", 1, 0, std::nullopt, "Heavy Weapon"),
         tagged("finisher", false),
         1,
         10,
         {{5, 13}},
         21.0},
        {"a weapon with no enemy about", itemCard("sword", 1, 0, "weapon"), tagged("attacker", false), 1, 10, {}, 19.0},
        {"an item of no kind", itemCard("trinket", 1), tagged("attacker", false), 1, 10, {{5, 6}}, 11.0},
        // 10 + 8 + 5 + 1
        {"armour for a wounded defender", itemCard("plate", 1, 0, "Armor"), tagged("defender", false), 1, 4, {}, 24.0},
        {"a consumable for the wounded",
         itemCard("tonic", 1, 0, std::nullopt, "consumable"),
         tagged("support", false),
         1,
         4,
         {},
         16.0},
        {"half the hit points is not below half",
         itemCard("tonic", 1, 0, std::nullopt, "consumable"),
         tagged("support", false),
         1,
         5,
         {},
         11.0},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        const UnitOnBoardPtr unit = bearer(match, "bearer", {5, 5}, c.slotCount, c.card);
        // Written after the unit is made, so the wounds are set without touching its maximum of
        // 10.
        unit->currentHp = c.hp;
        // In the first case the enemy three columns away sets the bonus, and the one at (12, 12)
        // does not change it. The cell becomes part of the id, which keeps the enemies apart.
        for (const Position& cell : c.enemies) {
            match.unit("enemy" + cell.toString(), Player::player1, cell);
        }
        auto controller = match.controller();
        LogCapture capture;
        // With a single candidate the choice is settled beforehand; the logged score is what the
        // case is about.
        EXPECT_EQ(controller->_selectItemTarget(*c.item, {unit}), unit) << c.name;
        EXPECT_EQ(decisionLines(capture), Lines{"  -> Target scores: bearer=" + formatFixed(c.expected, 1)}) << c.name;
    }

    // The best first, the earlier of equals; nothing from nothing.
    MainPhaseMatch match;
    const UnitOnBoardPtr plain = bearer(match, "plain", {5, 5}, 1);
    const UnitOnBoardPtr twin = bearer(match, "twin", {6, 6}, 1);
    const UnitOnBoardPtr hero =
        bearer(match, "hero", {7, 7}, 1, [](CardModel& card) { card.stats->isHeroUnit = true; });
    auto controller = match.controller();
    LogCapture capture;
    EXPECT_EQ(controller->_selectItemTarget(*itemCard("trinket", 1), {plain, twin, hero}), hero);
    // The log ranks the candidates from best to worst: the hero's extra 5 lifts it from 11 to 16.
    // This must be read before the next calls add lines to the same capture.
    EXPECT_EQ(decisionLines(capture), Lines{"  -> Target scores: hero=16.0, plain=11.0, twin=11.0"});
    // With the order turned round the twin wins, so a tie is broken by place in the list and not
    // by name or by when the unit was made.
    EXPECT_EQ(controller->_selectItemTarget(*itemCard("trinket", 1), {twin, plain}), twin);
    EXPECT_EQ(controller->_selectItemTarget(*itemCard("trinket", 1), {}), nullptr);
}

TEST(AIControllerItems, EachEquipIsToldToThePeerOnceTheItemIsOn) {
    MainPhaseMatch match;
    // The bolt takes place 0 of the hand, so the ring's index of 1 differs from the default a
    // forgotten index would show.
    match.inHand(namedCard("bolt"));
    const CardModelPtr ring = match.inHand(itemCard("ring", 1));
    const UnitOnBoardPtr unit = bearer(match, "bearer", {5, 5}, 2);
    auto controller = match.controller(itemPlayer(true));
    std::vector<GameActionMessage> sent;
    // The check sits inside the hook because after the step it would pass even if the message had
    // gone out too early.
    controller->onAction = [&](const GameActionMessage& message) {
        EXPECT_EQ(unit->equippedItems.size(), 1u) << "told once it is on";
        sent.push_back(message);
    };
    runTask(controller->_tryPlayItems(match.own()));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].action(), "equip_item");
    EXPECT_EQ(sent[0].cardId(), "ring");
    // This is the ring's place before it left the hand, so the index has to be noted before the
    // card is removed.
    EXPECT_EQ(sent[0].cardIndex(), 1);
    EXPECT_EQ(sent[0].unitId(), unit->instanceId);
    // The ring's cost of 1 is paid once; it has no equip cost to add.
    EXPECT_EQ(match.own().currentFlow, 9);
}

// --- Traps ---

CardModelPtr trapCard(const std::string& id, int64_t cost, const std::string& targetMode = "opponent",
                      std::optional<std::vector<std::string>> allowedTiles = std::nullopt) {
    auto card = namedCard(id, "trap");
    card->cost = cost;
    // As with items, the settings must exist before the mode and the tiles are written into them.
    card->trap_config = TrapConfig{};
    card->trap_config->target_mode = targetMode;
    // Without a list the trap names no tile kinds of its own; a list limits where it may lie.
    card->trap_config->allowed_tiles = std::move(allowedTiles);
    return card;
}

// Puts a side's champion on the board.
UnitOnBoardPtr championAt(MainPhaseMatch& match, Player owner, Position cell) {
    // Placing the unit is not enough: it must also be entered as the side's champion for the
    // distance to it to count in the scores.
    auto champion = match.unit(std::string(toString(owner)) + "_champion", owner, cell, nullptr,
                               UnitOptions().withCategory(UnitCategory::champion));
    match.state->playerStateOrNull(owner)->championUnit = champion;
    return champion;
}

TEST(AIControllerTraps, TrapTilesAreScoredOnTheStandardBoard) {
    std::vector<std::string> rows(15, std::string(15, '.'));
    // One bridge in the middle column of a board that is otherwise plain.
    rows[6][7] = '=';
    struct Case {
        const char* name;
        Player side;
        std::string targetMode;
        std::function<void(MainPhaseMatch&)> prepare;
        Position cell;
        double expected;
    };
    // The half points count rows away from the side's home edge: row 0 for player2, row 14 for
    // player1. At (6, 7) that is 6 x 0.5 for player2, at (7, 7) it is 7 x 0.5 for player1. The
    // home tile at (13, 2) gets 0.5 for its single row, and the rest of its score is a penalty of
    // 25. A trap of mode "own" has no such term, so (5, 0) without a champion comes to exactly 0.
    const std::vector<Case> cases = {
        // 20 for the bridge, 10 for the middle column, 2 x (10 - 3) for the enemy champion, 6 x 0.5
        {"a bridge in front of the enemy champion",
         Player::player2,
         "opponent",
         [](MainPhaseMatch& m) {
             championAt(m, Player::player1, {9, 7});
             championAt(m, Player::player2, {0, 0});
         },
         {6, 7},
         47.0},
        {"a plain home tile far from both champions",
         Player::player1,
         "opponent",
         [](MainPhaseMatch& m) {
             championAt(m, Player::player1, {0, 14});
             championAt(m, Player::player2, {0, 13});
         },
         {13, 2},
         -24.5},
        // 10, then 1.5 x (5 - 2) for the own champion nearby, then 7 x 0.5
        {"near the own champion",
         Player::player1,
         "opponent",
         [](MainPhaseMatch& m) {
             championAt(m, Player::player1, {9, 8});
         },
         {7, 7},
         18.0},
        // 10 for the column, 2 x (8 - 2), no forward term
        {"a guarding trap beside its champion",
         Player::player2,
         "own",
         [](MainPhaseMatch& m) {
             championAt(m, Player::player2, {1, 7});
         },
         {3, 7},
         22.0},
        {"a guarding trap with its champion gone", Player::player2, "own", nullptr, {5, 0}, 0.0},
        {"another side's hidden trap",
         Player::player2,
         "opponent",
         [](MainPhaseMatch& m) {
             TileTrap hidden;
             hidden.id = "hidden";
             hidden.owner = Player::player1;
             m.state->getTile({8, 2})->addTrap(hidden);
         },
         {8, 2},
         4.0 - 40.0},
    };
    for (const auto& c : cases) {
        // The side must be given to the match from the start, since the forward direction and the
        // meaning of own and enemy champion depend on it.
        MainPhaseMatch match(c.side, rows);
        // A case without preparation leaves the function empty, and calling an empty std::function
        // would throw.
        if (c.prepare) {
            c.prepare(match);
        }
        auto controller = match.controller();
        EXPECT_DOUBLE_EQ(controller->_scoreTrapPosition(c.cell, *trapCard("snare", 1, c.targetMode)), c.expected)
            << c.name;
    }

    // The first best tile wins, and only from 5 on.
    MainPhaseMatch match(Player::player2, rows);
    auto controller = match.controller();
    const CardModelPtr snare = trapCard("snare", 1);
    // The bridge at (6, 7) reaches 20 + 10 + 3 = 33 and wins from the last place in the list; (10,
    // 0) has just its 5 for the rows.
    EXPECT_EQ(controller->_chooseBestTrapPosition({{10, 0}, {10, 7}, {10, 8}, {6, 7}}, *snare), Position(6, 7));
    // Neither tile beats the other, so the first one listed is taken.
    EXPECT_EQ(controller->_chooseBestTrapPosition({{10, 6}, {10, 7}}, *snare), Position(10, 6));
    // 4 x 0.5 on row 4 is below 5.
    EXPECT_EQ(controller->_chooseBestTrapPosition({{4, 0}, {4, 14}}, *snare), std::nullopt);
    EXPECT_EQ(controller->_chooseBestTrapPosition({}, *snare), std::nullopt);
}

TEST(AIControllerTraps, TheStepSetsUpToTwoTrapsOnTheirBestTiles) {
    std::vector<std::string> rows(15, std::string(15, '.'));
    // The river at (6, 0) is the one tile of its kind, which lets a case offer exactly one allowed
    // cell that scores badly.
    rows[6][0] = '~';
    struct Case {
        const char* name;
        std::vector<CardModelPtr> hand;
        int64_t flow;
        Lines expected;
        // Cells that carry a trap of the computer afterwards.
        std::vector<Position> trapped;
        // A placed trap costs its flow and a refused one nothing: 10 becomes 8 after two traps of
        // cost 1.
        int64_t flowAfter;
    };
    // Row 14 is farthest forward for player2, worth 7, and the middle columns add 10, so (14, 6)
    // is taken first and (14, 7) next once that tile is occupied. No ocean exists, so that trap
    // has no cell at all. The river cell is allowed, but a guarding trap without a champion scores
    // 0 there, under the 5 that is needed.
    const std::vector<Case> cases = {
        {"three affordable traps",
         {trapCard("t0", 1), trapCard("t1", 1), trapCard("t2", 1)},
         10,
         {"Trap cards in hand: 3", "Placed trap t0 at (14, 6)", "Placed trap t1 at (14, 7)"},
         {{14, 6}, {14, 7}},
         8},
        {"too dear",
         {trapCard("t0", 3)},
         2,
         {"Trap cards in hand: 1", "Cannot afford trap t0 (cost: 3, flow: 2)"},
         {},
         2},
        {"no tile of its kind",
         {trapCard("t0", 1, "opponent", std::vector<std::string>{"ocean"})},
         10,
         {"No valid positions for trap t0"},
         {},
         10},
        {"no tile good enough",
         {trapCard("t0", 1, "own", std::vector<std::string>{"river"})},
         10,
         {"No suitable position found for trap t0"},
         {},
         10},
        {"an unknown tile name stands for grass",
         {trapCard("t0", 1, "opponent", std::vector<std::string>{"lava"})},
         10,
         {"Placed trap t0 at (14, 6)"},
         {{14, 6}},
         9},
        {"no traps", {namedCard("bolt")}, 10, {"No trap cards in hand"}, {}, 10},
    };
    for (const auto& c : cases) {
        // The side is player2, so the forward rows count up towards row 14.
        MainPhaseMatch match(Player::player2, rows);
        for (const auto& card : c.hand) {
            match.inHand(card);
        }
        match.own().currentFlow = c.flow;
        auto controller = match.controller();
        LogCapture capture;
        runTask(controller->_tryPlaceTraps(match.own()));
        const Lines lines = decisionLines(capture);
        EXPECT_TRUE(inOrder(lines, c.expected)) << c.name;
        EXPECT_FALSE(hasLineStarting(lines, "Cannot afford trap t2")) << c.name << ": a third is not considered";
        std::vector<Position> trapped;
        // The cells are gathered in the order in which the board's tiles are iterated, and the
        // comparison below respects order, so a case must list them that way: (14, 6) before (14,
        // 7).
        for (const auto& [cell, tile] : match.state->tiles) {
            if (tile.getTrapForPlayer(Player::player2)) {
                trapped.push_back(cell);
            }
        }
        EXPECT_EQ(trapped, c.trapped) << c.name;
        EXPECT_EQ(match.own().currentFlow, c.flowAfter) << c.name;
    }
}

TEST(AIControllerTraps, EachTrapIsToldToThePeerOnceItIsSet) {
    MainPhaseMatch match(Player::player2);
    // The bolt stays at place 0 throughout, which keeps the trap indices away from 0.
    match.inHand(namedCard("bolt"));
    match.inHand(trapCard("t0", 1));
    match.inHand(trapCard("t1", 1));
    auto controller = match.controller();
    std::vector<GameActionMessage> sent;
    // The board is searched while the message is being delivered. Looking after the step could not
    // tell a trap set before its message from one set after it.
    controller->onAction = [&](const GameActionMessage& message) {
        // Told only once the trap lies on the tile the message names.
        bool set = false;
        for (const auto& [cell, tile] : match.state->tiles) {
            const auto trap = tile.getTrapForPlayer(Player::player2);
            // The flag is kept once raised, so tiles visited later cannot clear it. Card and
            // position must match on the same tile; a right card on another cell is not enough.
            set = set || (trap && trap->cardId == message.cardId() &&
                          message.position() == messagePosition(cell.row, cell.col));
        }
        EXPECT_TRUE(set);
        sent.push_back(message);
    };
    runTask(controller->_tryPlaceTraps(match.own()));
    // The size is asserted first because the checks below read both entries.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].action(), "place_trap");
    EXPECT_EQ(sent[0].cardId(), "t0");
    EXPECT_EQ(sent[0].cardIndex(), 1);
    EXPECT_EQ(sent[1].cardId(), "t1");
    // Again 1 and not 2: when t0 has left the hand, t1 moves up into its place, so the index fits
    // the hand as it is when this trap is played.
    EXPECT_EQ(sent[1].cardIndex(), 1);
    EXPECT_EQ(controller->sleeps, (std::vector<int64_t>{250, 250})) << "half a step's pause before each";
}

} // namespace
} // namespace zd::test
