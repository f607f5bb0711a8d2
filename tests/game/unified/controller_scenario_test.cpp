// A scenario applied to a freshly built match, and the actions of its battle triggers.

#include "game/ai_controller.h"
#include "game/engine/battle_trigger_controller.h"
#include "game/engine/turn_manager.h"
#include "game/unified/controller_test_support.h"
#include "support/test_card_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::builtMatch;
using test::personAgainstComputer;

// The test pool and the cards a scenario names: an item with a buff, structures that do and do
// not block sight, a unit of auto nova, a socket card, and a second "u1" that replaces the first.
std::vector<CardModelPtr> scenarioPool() {
    // Order matters: cards pushed here come after the test pool's own, and a later card of an id
    // wins.
    std::vector<CardModelPtr> pool = test::controllerTestPool();
    // The buff shows up as "Warded" in the unit texts. The heal leaves no trace there, since the
    // units that carry the helm are expected at the same hp10 as without it.
    pool.push_back(test::cardFromJson(R"({"id": "helm", "name": "Helm", "type": "item", "item_config": {},
        "effects": [{"trigger": "on_equip", "effect": "apply_buff", "value": {"name": "Warded"}},
                    {"trigger": "on_equip", "effect": "heal_equipped_unit", "value": 3}]})"));
    // Says nothing about sight, so it takes a structure's default and blocks it; "glass" below
    // turns that off explicitly.
    pool.push_back(test::cardFromJson(R"({"id": "wall", "type": "unit", "stats": {"hp": 20, "is_structure": true}})"));
    pool.push_back(test::cardFromJson(
        R"({"id": "glass", "type": "unit", "stats": {"hp": 5, "is_structure": true, "blocksVision": false}})"));
    pool.push_back(test::cardFromJson(R"({"id": "nova", "type": "unit", "stats": {"hp": 8, "autoNova": true}})"));
    pool.push_back(test::cardFromJson(R"({"id": "sock", "name": "Sock", "type": "zerith_socket"})"));
    // The 4 hit points tell this card from the pool's first "u1": a unit built from it reads hp4.
    pool.push_back(test::cardFromJson(R"({"id": "u1", "name": "Second u1", "type": "unit", "stats": {"hp": 4}})"));
    return pool;
}

// Joins with commas and no spaces, so {"u2", "u2"} gives "u2,u2" and an empty list gives an empty
// string.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ",") + item;
    }
    return text;
}

// Keeps order and duplicates, so a hand is compared card by card.
std::string idsOf(const std::vector<CardModelPtr>& cards) {
    std::vector<std::string> ids;
    for (const CardModelPtr& card : cards) {
        ids.push_back(card->id);
    }
    return joined(ids);
}

std::string cellOf(const Position& cell) { return std::to_string(cell.row) + "," + std::to_string(cell.col); }

// Text for a champion or castle that a player's state records. " off" at the end marks a piece
// that is recorded there but does not stand on the board.
std::string boardPiece(const GameState& state, const std::shared_ptr<UnitOnBoard>& unit) {
    if (!unit) {
        return "none";
    }
    const auto* onBoard = state.unitsById.get(unit->instanceId);
    // Compares the pointers, not just the ids: a different unit registered under the same id also
    // counts as off the board.
    const bool placed = onBoard && *onBoard == unit;
    return unit->instanceId + " " + unit->card->name + "@" + cellOf(unit->position) + " hp" +
           std::to_string(unit->currentHp) + " mana" + std::to_string(unit->currentMana) + (placed ? "" : " off");
}

// Lists the filled slots as index, card, facing, enabled and instance id, such as "0:sock down on
// player2_socket_0_2". Empty slots are skipped, so a side without socket cards gives an empty
// string.
std::string socketsOf(const PlayerState& side) {
    std::vector<std::string> filled;
    for (const auto& slot : side.socketSlots) {
        if (slot) {
            filled.push_back(std::to_string(slot->slotIndex) + ":" + slot->card->id +
                             (slot->isFaceUp ? " up" : " down") + (slot->isEnabled ? " on " : " off ") +
                             slot->instanceId);
        }
    }
    return joined(filled);
}

// Packs what a scenario can change on a unit into one line, such as "L1 hp10 mana0 items[] buffs[]
// status[] sun unit". The flags for blocking moves and sight are added at the end only when set,
// so a plain unit's text stops after its category.
std::string unitDetail(const UnitOnBoard& unit) {
    std::vector<std::string> items;
    for (const auto& [slot, item] : unit.equippedItems) {
        items.push_back(std::to_string(slot) + ":" + item.card->id);
    }
    std::vector<std::string> buffs;
    for (const auto& buff : unit.buffs) {
        buffs.push_back(buff.name);
    }
    return "L" + std::to_string(unit.level) + " hp" + std::to_string(unit.currentHp) + " mana" +
           std::to_string(unit.currentMana) + " items[" + joined(items) + "] buffs[" + joined(buffs) + "] status[" +
           joined(unit.statusEffects) + "] " + (unit.itemBonusesSunPhase() ? "sun " : "moon ") +
           std::string(toString(unit.category)) + (unit.blocksMovement ? " blocks-moves" : "") +
           (unit.blocksVision ? " blocks-sight" : "");
}

// The state fields a scenario may set, by name.
std::map<std::string, std::string> fieldsOf(const GameState& state) {
    // Everything is turned into text under a name, so that a case can list just the fields it
    // cares about and a whole state can be compared before and after a scenario.
    std::map<std::string, std::string> fields;
    fields["phase"] = std::string(toString(state.phase));
    fields["turn"] = std::to_string(state.turnNumber);
    std::vector<std::string> board;
    for (const auto& [id, unit] : state.unitsById) {
        board.push_back(std::string(unit->owner ? toString(*unit->owner) : "none") + ":" + unit->card->id + "@" +
                        cellOf(unit->position));
        const std::string key = "unit " + unit->card->id;
        // Units are keyed by card id, not instance id, so when several units share a card the
        // first one met is described and the others appear only under "board".
        if (!fields.contains(key)) {
            fields[key] = unitDetail(*unit);
        }
    }
    fields["board"] = joined(board);
    // Both sides get the same keys behind their player's name, as in "player1.flow", whose value
    // is current over maximum: "7/8".
    for (const PlayerState* side : {&state.player1, &state.player2}) {
        const std::string p = std::string(toString(side->player)) + ".";
        fields[p + "flow"] = std::to_string(side->currentFlow) + "/" + std::to_string(side->maxFlow);
        fields[p + "gold"] = std::to_string(side->gold);
        fields[p + "hand"] = idsOf(side->hand);
        fields[p + "discard"] = idsOf(side->discardPile);
        fields[p + "mulligan"] = side->hasUsedMulligan ? "used" : "open";
        fields[p + "champion"] = boardPiece(state, side->championUnit);
        fields[p + "castle"] = boardPiece(state, side->castleUnit);
        fields[p + "sockets"] = socketsOf(*side);
    }
    return fields;
}

// Parses the text as a scenario file would be and hands it out as a shared constant, the form in
// which the controller and the game mode config take it.
ScenarioDefinitionPtr scenarioOf(const std::string& text) {
    return std::make_shared<const ScenarioDefinition>(ScenarioDefinition::fromJsonText(text, "test"));
}

// A person's match against the computer, in player 1's main phase, with nothing on the board.
std::unique_ptr<test::HeldTimeController> freshMatch() {
    auto controller = builtMatch(personAgainstComputer());
    GameState& state = *controller->gameManager->gameState;
    // The built match comes with its own pieces. They are taken off so that cells named in a
    // scenario are free and the "board" field shows the scenario's units alone.
    for (const auto& unit : state.allUnits()) {
        state.removeUnit(unit);
    }
    // Empty piles let the discard fields show exactly what the scenario put there.
    state.player1.discardPile.clear();
    state.player2.discardPile.clear();
    return controller;
}

TEST(ControllerScenarioTest, ScenarioTextsSetTheirFields) {
    // `expected` names just the fields a case is about; the others go unchecked.
    struct Case {
        std::string name;
        std::string text;
        // "{p1}" and "{p2}" stand for the sides ("player1", "player2").
        std::map<std::string, std::string> expected;
    };
    // Some results follow from rules the texts don't spell out. Ids missing from the pool are
    // dropped, so "u2", "nope", "u2" gives a hand of "u2,u2". An override of 5 mana ends as mana0,
    // because it is cut to the unit's maximum. Socket cards without an index take slots 0 and 1 in
    // turn, the second card for slot 4 is refused, and index 5 lies past the last slot. A socket's
    // id ends in its slot and the start turn: slot 0 on turn 2 gives "_socket_0_2".
    const std::vector<Case> cases{
        {"cards, Flow, gold and turn",
         R"({"id": "s", "playerHandCardIds": ["u2", "nope", "u2"], "aiHandCardIds": ["u3"],
             "playerScrapCardIds": ["u4"], "aiScrapCardIds": ["u5", "u6"], "playerFlow": 7, "aiFlow": 3,
             "playerMaxFlow": 8, "playerGold": 5, "aiGold": 2, "startTurnNumber": 3, "startPhase": "endPhase"})",
         {{"player1.hand", "u2,u2"},
          {"player2.hand", "u3"},
          {"player1.discard", "u4"},
          {"player2.discard", "u5,u6"},
          {"player1.flow", "7/8"},
          {"player1.mulligan", "used"},
          {"player2.mulligan", "used"},
          {"player1.gold", "5"},
          {"player2.gold", "2"},
          {"turn", "3"},
          {"phase", "endPhase"}}},
        {"a later card of an id replaces the earlier one",
         R"({"id": "s", "playerHandCardIds": ["u1"], "boardUnits": [{"position": {"row": 5, "col": 5}, "cardId": "u1"}]})",
         {{"player1.hand", "u1"}, {"unit u1", "L1 hp4 mana0 items[] buffs[] status[] sun unit"}}},
        {"no enemy at start places only player 1's pieces",
         R"({"id": "s", "noEnemyAtStart": true, "playerChampionPos": {"row": 13, "col": 7},
             "aiChampionPos": {"row": 1, "col": 7}, "aiCastlePos": {"row": 0, "col": 7}})",
         {{"player2.champion", "none"}, {"player2.castle", "none"}}},
        {"of two units on one cell only the first stands",
         R"({"id": "s", "boardUnits": [{"position": {"row": 5, "col": 5}, "cardId": "u2"},
             {"position": {"row": 5, "col": 5}, "cardId": "u3", "owner": "player2"}]})",
         {{"board", "player1:u2@5,5"}}},
        {"levels: a hero rises to 5 at most, a plain unit not at all",
         R"({"id": "s", "boardUnits": [{"position": {"row": 5, "col": 5}, "cardId": "hero_a", "overrideLevel": 9},
             {"position": {"row": 6, "col": 5}, "cardId": "u2", "overrideLevel": 3}]})",
         {{"unit u2", "L1 hp10 mana0 items[] buffs[] status[] sun unit"}}},
        {"a level of 0 acts as 1",
         R"({"id": "s", "boardUnits": [{"position": {"row": 5, "col": 5}, "cardId": "hero_b", "overrideLevel": 0}]})",
         {{"unit hero_b", "L1 hp10 mana0 items[] buffs[] status[] sun unit"}}},
        {"hit points beyond the maximum stay, mana is kept within it",
         R"({"id": "s", "boardUnits": [{"position": {"row": 5, "col": 5}, "cardId": "u2", "overrideHp": 99,
             "overrideMana": 5}]})",
         {{"unit u2", "L1 hp99 mana0 items[] buffs[] status[] sun unit"}}},
        {"an item no slot takes still brings its buff",
         R"({"id": "s", "boardUnits": [{"position": {"row": 5, "col": 5}, "cardId": "u2", "equippedItemIds": ["helm"]},
             {"position": {"row": 6, "col": 5}, "cardId": "hero_a", "equippedItemIds": ["helm", "nope"]}]})",
         {{"unit u2", "L1 hp10 mana0 items[] buffs[Warded] status[] sun unit"},
          {"unit hero_a", "L1 hp10 mana0 items[0:helm] buffs[Warded] status[] sun unit"}}},
        {"structures block moves and, unless their card says no, sight; auto nova is a status",
         R"({"id": "s", "boardUnits": [{"position": {"row": 5, "col": 5}, "cardId": "wall"},
             {"position": {"row": 6, "col": 5}, "cardId": "glass"}, {"position": {"row": 7, "col": 5}, "cardId": "nova"}]})",
         {{"unit wall", "L1 hp20 mana0 items[] buffs[] status[] sun building blocks-moves blocks-sight"},
          {"unit glass", "L1 hp5 mana0 items[] buffs[] status[] sun building blocks-moves"},
          {"unit nova", "L1 hp8 mana0 items[] buffs[] status[auto_nova] sun unit"}}},
        {"turn 4 is in the Moon half",
         R"({"id": "s", "startTurnNumber": 4, "boardUnits": [{"position": {"row": 5, "col": 5}, "cardId": "u2"}]})",
         {{"unit u2", "L1 hp10 mana0 items[] buffs[] status[] moon unit"}}},
        {"turn 7 is in the Sun half again",
         R"({"id": "s", "startTurnNumber": 7, "boardUnits": [{"position": {"row": 5, "col": 5}, "cardId": "u2"}]})",
         {{"unit u2", "L1 hp10 mana0 items[] buffs[] status[] sun unit"}}},
        {"sockets: the first empty slots, a sixth card dropped, a taken slot skipped",
         R"({"id": "s", "startTurnNumber": 2, "socketedCards": [
             {"cardId": "sock", "owner": "player2"}, {"cardId": "sock", "owner": "player2", "isFaceUp": true},
             {"cardId": "sock", "slotIndex": 4, "isEnabled": false}, {"cardId": "sock", "slotIndex": 4},
             {"cardId": "sock", "slotIndex": 5}, {"cardId": "nope"}]})",
         {{"player2.sockets", "0:sock down on {p2}_socket_0_2,1:sock up on {p2}_socket_1_2"},
          {"player1.sockets", "4:sock down off {p1}_socket_4_2"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new match for each case, so nothing a scenario placed can leak into the next one.
        auto c = freshMatch();
        // The reference is taken before the scenario is applied and read afterwards, so these
        // checks rely on `applyScenario` changing the state in place rather than replacing it.
        GameState& state = *c->gameManager->gameState;
        const ScenarioDefinitionPtr scenario = scenarioOf(test.text);
        test::runTask(c->applyScenario(scenario, scenarioPool()));
        const auto fields = fieldsOf(state);
        // The pair is copied on purpose, because the tokens in `value` are replaced below and the
        // table is constant.
        for (auto [key, value] : test.expected) {
            for (const auto& [token, name] :
                 {std::pair{"{p1}", std::string("player1")}, {"{p2}", std::string("player2")}}) {
                for (auto at = value.find(token); at != std::string::npos; at = value.find(token)) {
                    // The 4 is the length of a token such as "{p1}". The names put in contain no
                    // token, so the search moves on and the loop ends.
                    value.replace(at, 4, name);
                }
            }
            // `at` throws on a missing key, so a unit that was not placed fails the case instead
            // of being compared with an empty text.
            EXPECT_EQ(fields.at(key), value) << key;
        }
        // Holds for the cases without champions or castles too: a side that lacks them after a
        // scenario has not thereby lost.
        EXPECT_FALSE(state.isGameOver());
    }
}

TEST(ControllerScenarioTest, ChampionsAndCastlesAreRecordedWithTheirIds) {
    auto c = freshMatch();
    GameState& state = *c->gameManager->gameState;
    // Far above any hit points the champion is expected to have, to show that the start value is
    // cut to the maximum.
    state.championStartHp = 999;
    // Both of the enemy's pieces are sent to row 1, column 7. The champion is placed first and
    // takes the cell.
    test::runTask(c->applyScenario(scenarioOf(R"({"id": "s", "playerChampionPos": {"row": 13, "col": 7},
        "playerCastlePos": {"row": 14, "col": 7}, "aiChampionPos": {"row": 1, "col": 7},
        "aiCastlePos": {"row": 1, "col": 7}})"),
                                   scenarioPool()));
    const auto& p1 = state.player1;
    const auto& p2 = state.player2;
    // An assertion rather than an expectation, since the lines below read through all four
    // pointers.
    ASSERT_TRUE(p1.championUnit && p1.castleUnit && p2.championUnit && p2.castleUnit);
    EXPECT_EQ(p1.championUnit->instanceId, "player1_champion");
    EXPECT_EQ(p1.championUnit->category, UnitCategory::champion);
    EXPECT_EQ(p1.championUnit->zIndex, 15);
    // Pointer equality: the unit on the board carries the very card object the player's state
    // holds, not a copy of it.
    EXPECT_EQ(p1.championUnit->card, p1.championCard);
    EXPECT_EQ(p1.championUnit->currentHp, p1.championUnit->maxHp()) << "a start above the maximum is the maximum";
    EXPECT_EQ(p2.championUnit->currentHp, p2.championUnit->maxHp()) << "the start values are player 1's";
    EXPECT_EQ(p1.castleUnit->instanceId, "player1_castle");
    EXPECT_EQ(p1.castleUnit->category, UnitCategory::building);
    EXPECT_EQ(p1.castleUnit->card, state.getCastleCardForPlayer(Player::player1));
    EXPECT_EQ(p2.championUnit->instanceId, "player2_champion");
    // The enemy castle was given its champion's cell: it is recorded but not on the board.
    EXPECT_EQ(p2.castleUnit->instanceId, "player2_castle");
    // Being recorded in the player's state and being registered on the board are separate: a piece
    // whose cell is taken keeps the first and misses the second. Code that looks for a castle by
    // id has to expect null.
    EXPECT_EQ(state.unitsById.get("player2_castle"), nullptr);
    EXPECT_NE(state.unitsById.get("player1_castle"), nullptr);
}

TEST(ControllerScenarioTest, StoredChampionSettingsApplyToTheSidesChampionAndArePrinted) {
    LogCapture log;
    auto c = freshMatch();
    GameState& state = *c->gameManager->gameState;
    // Zero is raised to 1, so a champion does not enter the match already fallen.
    state.championStartHp = 0;
    // The expected value is the smaller of 50 and the champion's maximum, so the check holds
    // whatever mana its card allows.
    state.championStartMana = 50;
    state.championEquipmentStatMods = {{"atk", 2}};
    state.championEquipmentAbilities = {"rally"};
    test::runTask(
        c->applyScenario(scenarioOf(R"({"id": "s", "playerChampionPos": {"row": 13, "col": 7}})"), scenarioPool()));
    const auto& champion = state.player1.championUnit;
    ASSERT_TRUE(champion);
    EXPECT_EQ(champion->currentHp, 1);
    EXPECT_EQ(champion->currentMana, std::min<int64_t>(50, champion->maxMana()));
    // Equipment, hit points and mana are reported in lines of their own. The mana line is checked
    // by its beginning alone, while the hit point line must show the corrected 1, not the 0 that
    // was stored.
    EXPECT_TRUE(log.contains("[Scenario] Applied champion equipment to " + champion->card->name +
                             ": mods={atk: 2} abilities=[rally]"));
    EXPECT_TRUE(log.contains("[Scenario] Champion spawn HP override: 1/" + std::to_string(champion->maxHp())));
    EXPECT_TRUE(log.contains("[Scenario] Champion spawn mana override: "));

    // Settings of a side without a champion are skipped with their lines.
    LogCapture quiet;
    auto other = freshMatch();
    GameState& otherState = *other->gameManager->gameState;
    otherState.championStartHp = 3;
    // The settings now aim at player 2, but the scenario places a champion for player 1 alone. The
    // stored 3 hit points must not fall to player 1 instead, whose champion stays at its maximum.
    otherState.championOverridePlayer = Player::player2;
    test::runTask(
        other->applyScenario(scenarioOf(R"({"id": "s", "playerChampionPos": {"row": 13, "col": 7}})"), scenarioPool()));
    EXPECT_FALSE(quiet.contains("[Scenario]"));
    EXPECT_EQ(otherState.player1.championUnit->currentHp, otherState.player1.championUnit->maxHp());
}

TEST(ControllerScenarioTest, TileOverridesChangeOnlyTheTerrainOfCellsOnTheBoard) {
    auto c = freshMatch();
    GameState& state = *c->gameManager->gameState;
    // The count is kept to show that the override for row 40, off the board, does not add a tile
    // there.
    const std::size_t tiles = state.tiles.size();
    test::runTask(c->applyScenario(scenarioOf(R"({"id": "s", "tileOverrides": [
        {"position": {"row": 3, "col": 4}, "tileType": "water"}, {"position": {"row": 40, "col": 4}, "tileType": "water"},
        {"position": {"row": 3, "col": 5}, "tileType": "no_such_type"}]})"),
                                   scenarioPool()));
    EXPECT_EQ(state.getTile({3, 4})->type, TileType::water);
    // An unknown tile type raises no error, and the cell reads as grass afterwards.
    EXPECT_EQ(state.getTile({3, 5})->type, TileType::grass);
    EXPECT_EQ(state.tiles.size(), tiles);
    EXPECT_EQ(state.getTile({40, 4}), nullptr);
}

TEST(ControllerScenarioTest, StandardSetupChangesOnlyFlowAndTheForcedHand) {
    // Nearly every field here would change the match in an ordinary scenario: gold, turn, phase, a
    // unit, a socket card and a champion. With `pvpStandard` set they must have no effect.
    // `playerMaxFlow` is left out, so player 1's maximum stays as it was, while player 2 gets 4/6.
    const std::string text = R"({"id": "pvp", "pvpStandard": true, "playerFlow": 3, "aiFlow": 4, "aiMaxFlow": 6,
        "playerHandCardIds": ["u2"], "aiGold": 9, "startTurnNumber": 5, "startPhase": "battlePhase",
        "boardUnits": [{"position": {"row": 5, "col": 5}, "cardId": "u2"}],
        "socketedCards": [{"cardId": "sock"}], "playerChampionPos": {"row": 13, "col": 7},
        "story": {"forceStartingHand": ["u7", "nope", "u8"]}})";
    for (const bool forced : {true, false}) {
        SCOPED_TRACE(forced ? "with a forced hand" : "without");
        LogCapture log;
        auto c = freshMatch();
        GameState& state = *c->gameManager->gameState;
        // A known card in hand gives the run without a forced hand something to preserve; this has
        // to come before the `before` snapshot.
        state.player1.hand = {scenarioPool().at(4)};
        std::string scenarioText = text;
        if (!forced) {
            const std::string hand = R"("u7", "nope", "u8")";
            // Takes out the ids but leaves the brackets, so this run has an empty forced hand
            // rather than a missing one. The searched text must match the scenario above exactly,
            // or `replace` throws.
            scenarioText.replace(scenarioText.find(hand), hand.size(), "");
        }
        const auto before = fieldsOf(state);
        test::runTask(c->applyScenario(scenarioOf(scenarioText), scenarioPool()));
        auto after = fieldsOf(state);
        EXPECT_EQ(after.at("player1.flow"), "3/" + std::to_string(state.player1.maxFlow));
        EXPECT_EQ(after.at("player2.flow"), "4/6");
        // `playerHandCardIds` asks for "u2", yet neither run deals it: the hand is either the
        // forced one without the unknown "nope" or the one held before.
        EXPECT_EQ(after.at("player1.hand"), forced ? "u7,u8" : before.at("player1.hand"));
        for (const char* changed : {"player1.flow", "player2.flow", "player1.hand"}) {
            after.erase(changed);
        }
        // With the three permitted changes removed, every other field has to read as it did before
        // the scenario.
        for (const auto& [key, value] : after) {
            EXPECT_EQ(value, before.at(key)) << key;
        }
        // The line counts the ids that were asked for, not the cards dealt: "u7", "nope" and "u8"
        // make 3, though the hand ends up with two cards.
        const std::string line = "[applyScenario] pvp-standard: flow=3/" + std::to_string(state.player1.maxFlow) +
                                 " vs 4/6" + (forced ? ", forced hand 3" : "");
        // Counted rather than searched for, so a setup that ran twice would fail.
        EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), line), 1) << line;
        EXPECT_TRUE(c->waits.empty()) << "no battle phase is started";
    }
}

TEST(ControllerScenarioTest, ABattlePhaseStartRunsItsBattleAMomentAfterTheTurnsStartWithoutBeingAwaited) {
    auto c = freshMatch();
    GameState& state = *c->gameManager->gameState;
    // `runTask` returns once the scenario is applied. The battle that `startPhase` asks for is
    // left pending, which is what the checks below rely on.
    test::runTask(c->applyScenario(scenarioOf(R"({"id": "s", "startPhase": "battlePhase", "boardUnits": [
        {"position": {"row": 5, "col": 5}, "cardId": "u2"}, {"position": {"row": 5, "col": 6}, "cardId": "u3",
         "owner": "player2"}]})"),
                                   scenarioPool()));
    TurnManager& turns = *c->gameManager->turnManager;
    EXPECT_EQ(state.phase, GamePhase::battlePhase);
    EXPECT_EQ(turns.battleOrder().size(), 2u) << "the order is built at once";
    // Its host starts the turns once the match is on screen; until then nothing of the battle runs.
    EXPECT_TRUE(c->waits.empty());
    // Gives a battle started too early the chance to show itself before the flag is read.
    test::settleSteps();
    EXPECT_FALSE(turns.isProcessingTurn);
    detach(c->startTurnProcessing(), "scenario turns");
    ASSERT_FALSE(c->waits.empty());
    // Starting the turns first opens a wait of 100 ms, and the battle runs after it.
    // `isProcessingTurn` therefore stays false until entry 0 is ended.
    EXPECT_EQ(c->waitLengths().front(), 100);
    EXPECT_FALSE(turns.isProcessingTurn);
    c->endWait(0);
    test::settleSteps();
    EXPECT_TRUE(turns.isProcessingTurn) << "the battle phase runs";
}

TEST(ControllerScenarioTest, TurnsAskedForBeforeTheScenarioBattleBeginWhenItEnds) {
    auto c = freshMatch();
    TurnManager& turns = *c->gameManager->turnManager;
    std::vector<std::string> turnLog;
    // The turn manager's own log lines are collected here, since one of them is the sign that the
    // scenario's battle really ran.
    turns.onLog = [&](const std::string& line) { turnLog.push_back(line); };
    test::runTask(c->applyScenario(scenarioOf(R"({"id": "s", "startPhase": "battlePhase", "boardUnits": [
        {"position": {"row": 5, "col": 5}, "cardId": "u2", "owner": "player2"}]})"),
                                   scenarioPool()));
    // The call finishes although the battle is still pending: it marks the turns as started and
    // leaves the loop to begin later.
    test::runTask(c->startTurnProcessing());
    EXPECT_TRUE(c->turnProcessingStarted);
    EXPECT_FALSE(turns.isProcessingTurn) << "the turn loop waits for the scenario's battle";
    // The battle and the turns after it open waits of their own, so holding is switched off before
    // the first wait ends. That first wait began while waits were held and still has to be ended
    // by hand.
    c->holdWaits = false;
    c->endWait(0);
    const auto scenarioBattleRan = [&] {
        return std::find(turnLog.begin(), turnLog.end(), "=== BATTLE PHASE (Scenario Mode) ===") != turnLog.end();
    };
    // The flag alone would not do, as it is also true while the scenario's battle runs. With that
    // battle logged and its order emptied, a true flag has to come from the turn loop.
    EXPECT_TRUE(test::spinUntil([&] {
        return scenarioBattleRan() && turns.battleOrder().empty() && turns.isProcessingTurn;
    })) << "the turn loop runs after the battle";
}

// --- Battle triggers ---

BattleTriggerAction triggerAction(const std::string& text) { return *BattleTriggerAction::fromJson(Json::parse(text)); }

TEST(ControllerScenarioTest, AddingAndRemovingSides) {
    // `lines` holds the trigger messages in order and `active` the sides left at the end, so a
    // refused action shows up as no message and an unchanged list.
    struct Case {
        std::string name;
        std::vector<std::string> actions;
        std::vector<std::string> lines;
        std::vector<Player> active;
        // Name, team and Flow of the last side an action named, when it has a state.
        std::string side;
    };
    // A side that leaves keeps its state. When player 4 returns, its name "Rovers" and its Flow of
    // 2 are still there and the new Flow of 9 is ignored, but the new team is taken. For a new
    // side, a given Flow sets the current value and leaves the maximum at 10, hence "6/10". Slot
    // names must match exactly, so "Player2" is unknown. The count in a message already includes
    // the change it reports.
    const std::vector<Case> cases{
        {"a new side with the defaults",
         {R"({"type": "add_player", "slot": "player5"})"},
         {"[BattleTrigger] added player player5 (team 1, 3 active)"},
         {Player::player1, Player::player2, Player::player5},
         "Vantor 5 team 1 flow 10/10"},
        {"a named side with its own Flow and team",
         {R"({"type": "add_player", "slot": "player3", "name": "Warband", "flow": 6, "teamId": 0})"},
         {"[BattleTrigger] added player player3 (team 0, 3 active)"},
         {Player::player1, Player::player2, Player::player3},
         "Warband team 0 flow 6/10"},
        {"player 1, an unknown slot or no slot change nothing",
         {R"({"type": "add_player", "slot": "player1"})", R"({"type": "add_player", "slot": "player9"})",
          R"({"type": "add_player"})", R"({"type": "remove_player", "slot": "player1"})",
          R"({"type": "remove_player", "slot": "Player2"})"},
         {},
         {Player::player1, Player::player2},
         ""},
        {"a side leaves and comes back with a new team",
         {R"({"type": "add_player", "slot": "player4", "name": "Rovers", "flow": 2})",
          R"({"type": "remove_player", "slot": "player4"})",
          R"({"type": "add_player", "slot": "player4", "teamId": 0, "flow": 9})"},
         {"[BattleTrigger] added player player4 (team 1, 3 active)",
          "[BattleTrigger] removed player player4 (2 active)",
          "[BattleTrigger] added player player4 (team 0, 3 active)"},
         {Player::player1, Player::player2, Player::player4},
         "Rovers team 0 flow 2/10"},
        {"player 2 leaves",
         {R"({"type": "remove_player", "slot": "player2"})"},
         {"[BattleTrigger] removed player player2 (1 active)"},
         {Player::player1},
         ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = freshMatch();
        GameState& state = *c->gameManager->gameState;
        LogCapture log;
        std::optional<Player> last;
        for (const std::string& text : test.actions) {
            const BattleTriggerAction action = triggerAction(text);
            if (action.type == "add_player") {
                c->triggerAddPlayer(action);
            } else {
                c->triggerRemovePlayer(action);
            }
            // An unknown or absent slot makes this empty. Such a case leaves `side` blank, so the
            // state is not looked up for it below.
            last = UnifiedGameController::playerFromString(action.str("slot"));
        }
        std::vector<std::string> triggerLines;
        // Adding a side may log other things as well, so just the trigger's own lines are
        // compared.
        std::copy_if(log.lines().begin(), log.lines().end(), std::back_inserter(triggerLines),
                     [](const std::string& line) { return line.starts_with("[BattleTrigger]"); });
        EXPECT_EQ(triggerLines, test.lines);
        EXPECT_EQ(state.activePlayers(), test.active);
        if (!test.side.empty()) {
            const PlayerState& side = *state.playerStateOrNull(last);
            EXPECT_EQ(side.name + " team " + std::to_string(side.teamId) + " flow " + std::to_string(side.currentFlow) +
                          "/" + std::to_string(side.maxFlow),
                      test.side);
            // An added side has no champion card of its own and uses player 2's.
            EXPECT_EQ(side.championCard, state.player2.championCard);
            EXPECT_NE(c->aiFor(last), nullptr) << "the added side has a computer player";
        }
    }
}

TEST(ControllerScenarioTest, AnAddedSidesChampionStandsAtItsSpawnUntilItFalls) {
    auto c = freshMatch();
    GameState& state = *c->gameManager->gameState;
    // The spawn is pasted in as raw JSON, so a case can also pass a value of the wrong type.
    const auto add = [&](const std::string& spawn) {
        c->triggerAddPlayer(triggerAction(R"({"type": "add_player", "slot": "player3", "spawn": )" + spawn + "}"));
    };
    // Fractions are cut off: column 12.8 becomes 12.
    add(R"({"row": 2, "col": 12.8})");
    PlayerState& side = *state.playerStateOrNull(Player::player3);
    ASSERT_TRUE(side.championUnit);
    // This copy of the shared pointer keeps the first champion alive after it is replaced, so the
    // comparison with the second is a sound one.
    const auto first = side.championUnit;
    EXPECT_EQ(first->instanceId, "player3_champion");
    EXPECT_EQ(first->position, (Position{2, 12}));
    EXPECT_EQ(first->owner, Player::player3);
    EXPECT_EQ(first->category, UnitCategory::champion);
    // Adding a side with a champion also turns the view to that side.
    EXPECT_EQ(c->viewedEnemyPlayer.value(), Player::player3);

    add(R"({"row": 4, "col": 4})");
    EXPECT_EQ(state.playerStateOrNull(Player::player3)->championUnit, first) << "a standing champion stays";
    EXPECT_EQ(first->position, (Position{2, 12}));

    // Zero hit points is what counts as fallen here. The unit is not taken off the board by the
    // test, so the next add has to replace it by itself.
    first->currentHp = 0;
    add(R"({"row": 4, "col": 4})");
    const auto second = state.playerStateOrNull(Player::player3)->championUnit;
    EXPECT_NE(second, first) << "a fallen champion is placed again";
    EXPECT_EQ(second->position, (Position{4, 4}));

    add(R"({"row": "4", "col": 4})");
    EXPECT_EQ(state.playerStateOrNull(Player::player3)->championUnit, second) << "no cell, no champion";
}

TEST(ControllerScenarioTest, RemovingPlayer2KeepsItsComputerPlayerAndLeavesItsUnitsWithoutOwner) {
    auto c = freshMatch();
    GameState& state = *c->gameManager->gameState;
    // A plain pointer for comparing identity later; the controller goes on owning the computer
    // player.
    AIController* own = c->player2AI.get();
    ASSERT_NE(own, nullptr);
    auto unit = std::make_shared<UnitOnBoard>(test::movingUnitCard("grunt"), "grunt", Player::player2, Position{4, 4});
    ASSERT_TRUE(state.placeUnit(unit, {4, 4}));
    c->viewedEnemyPlayer.setValue(Player::player2);
    c->triggerAddPlayer(triggerAction(R"({"type": "add_player", "slot": "player6"})"));
    // Set again because adding player 6 may have moved the view. The removal below has to start
    // with the leaving side in view.
    c->viewedEnemyPlayer.setValue(Player::player2);

    c->triggerRemovePlayer(triggerAction(R"({"type": "remove_player", "slot": "player2"})"));
    EXPECT_EQ(c->player2AI.get(), own);
    // The unit stays on the board but belongs to nobody, so code that reads an owner must allow
    // for an empty one.
    EXPECT_EQ(unit->owner, std::nullopt);
    EXPECT_NE(state.unitsById.get("grunt"), nullptr);
    EXPECT_EQ(c->viewedEnemyPlayer.value(), Player::player6) << "the first enemy still in the match";

    c->triggerAddPlayer(triggerAction(R"({"type": "add_player", "slot": "player2"})"));
    // Player 2's computer player is kept apart from those of added sides: it survives the removal,
    // is used again on return and does not enter `addedPlayerAIs`. Its units get their owner back
    // too.
    EXPECT_EQ(c->aiFor(Player::player2), own) << "player 2 comes back with its own computer player";
    EXPECT_EQ(unit->owner, Player::player2);
    EXPECT_FALSE(c->addedPlayerAIs.contains(Player::player2));

    c->triggerRemovePlayer(triggerAction(R"({"type": "remove_player", "slot": "player6"})"));
    // A side that was added in the match loses its computer player when it leaves, unlike player
    // 2.
    EXPECT_FALSE(c->addedPlayerAIs.contains(Player::player6));
}

TEST(ControllerScenarioTest, TriggersFireBattleStartOnceBeforeTheTurnsOwn) {
    // "every" is listed before "start" on purpose. Its line still has to come later, because the
    // battle's start is fired ahead of the turn's own event.
    const ScenarioDefinitionPtr scenario = scenarioOf(R"({"id": "t", "battleTriggers": [
        {"id": "every", "once": false, "when": {"event": "turn_start"}, "do": [{"type": "log", "message": "turn"}]},
        {"id": "start", "when": {"event": "battle_start"}, "do": [{"type": "banner", "text": "begin"},
            {"type": "emit_event", "name": "opened"}, {"type": "set_var", "expr": "x = 1"},
            {"type": "set_flag", "flag": "seen"}]},
        {"id": "two", "when": {"event": "turn_start", "turn": 2}, "do": [
            {"type": "spawn_unit", "cardId": "u2", "position": {"row": 5, "col": 5}}]}]})");
    GameModeConfig config = GameModeConfig::scenarioBattle(nullptr, scenario);
    auto c = builtMatch(config);
    ASSERT_TRUE(c->battleTriggerController);
    std::vector<std::string> events;
    c->onEmitEvent = [&](const std::string& name) { events.push_back(name); };
    int notifications = 0;
    QObject::connect(c.get(), &UnifiedGameController::changed, [&] { ++notifications; });
    GameState& state = *c->gameManager->gameState;
    // Taken before the triggers run, to show that the spawn action leaves the board alone.
    const std::size_t units = state.unitsById.size();
    LogCapture log;
    c->onBattleTriggerTurnStart(1, Player::player1);
    c->onBattleTriggerTurnStart(2, Player::player1);
    // Turn 1 gives the four lines of "start" and then "turn". Turn 2 gives "turn" again, because
    // "every" is not limited to one firing, and then the spawn line of "two". "start" is absent
    // the second time.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[BattleTrigger] begin",
                               "[BattleTrigger] emit_event: opened",
                               "[BattleTrigger] set_var: x = 1",
                               "[BattleTrigger] set_flag: seen",
                               "[BattleTrigger] turn",
                               "[BattleTrigger] turn",
                               "[BattleTrigger] spawn_unit u2 (card-by-id lookup pending)",
                           }));
    EXPECT_EQ(events, std::vector<std::string>{"opened"});
    EXPECT_TRUE(c->battleTriggersStarted);
    EXPECT_EQ(state.unitsById.size(), units) << "spawning places nothing";
    // The player's message list gets the same text without the "[BattleTrigger]" prefix that the
    // log carries.
    EXPECT_EQ(state.messages.back(), "spawn_unit u2 (card-by-id lookup pending)");
    // Seven lines were logged but `changed` came twice, so listeners cannot count on a
    // notification per action.
    EXPECT_EQ(notifications, 2);
}

TEST(ControllerScenarioTest, WithoutTriggersTheTurnStartDoesNothing) {
    auto c = freshMatch();
    ASSERT_FALSE(c->battleTriggerController);
    LogCapture log;
    c->onBattleTriggerTurnStart(1, Player::player1);
    // The started flag stays false as well: without a trigger controller the call leaves before it
    // records a battle start.
    EXPECT_FALSE(c->battleTriggersStarted);
    EXPECT_TRUE(log.lines().empty());
}

TEST(ControllerScenarioTest, PositionsAndPlayersReadFromTriggerParameters) {
    struct Case {
        std::string map;
        std::optional<Position> cell;
    };
    // Numbers are cut toward zero, so -1.5 becomes -1 and not -2. A negative cell is passed on,
    // which leaves the check against the board to the caller. 1e300 has to be refused before
    // conversion, since turning a double that does not fit into an integer is undefined in C++.
    const std::vector<Case> cases{
        {R"({"row": 3, "col": 4})", Position{3, 4}},
        {R"({"row": 3.9, "col": -1.5})", Position{3, -1}},
        {R"({"row": 3})", std::nullopt},
        {R"({"row": "3", "col": 4})", std::nullopt},
        {R"({"row": 1e300, "col": 4})", std::nullopt},
        {"[3, 4]", std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(UnifiedGameController::positionFromMap(Json::parse(test.map)), test.cell) << test.map;
    }
    EXPECT_EQ(UnifiedGameController::positionFromMap(std::nullopt), std::nullopt);
    EXPECT_EQ(UnifiedGameController::playerFromString("player8"), Player::player8);
    // The name must match exactly; a space is enough to make it unknown.
    EXPECT_EQ(UnifiedGameController::playerFromString("player 8"), std::nullopt);
    EXPECT_EQ(UnifiedGameController::playerFromString(std::nullopt), std::nullopt);
}

TEST(ControllerScenarioTest, ScriptedScenariosScriptEveryComputerSide) {
    ScenarioDefinition scenario;
    scenario.id = "scripted";
    // These settings replace the personality-driven play with a script for the sides the computer
    // plays.
    scenario.aiSettings = ScenarioAISettings::attackAdjacent();
    GameModeConfig config =
        GameModeConfig::scenarioBattle(nullptr, std::make_shared<const ScenarioDefinition>(scenario));
    auto c = builtMatch(config);
    EXPECT_EQ(c->player1ScriptedAI, nullptr) << "the person plays player 1";
    EXPECT_NE(c->player2ScriptedAI, nullptr);

    // Changing the local scenario does not reach the first match, which was given its own copy
    // through `make_shared`.
    scenario.aiSettings = ScenarioAISettings::withPersonality();
    auto unscripted =
        builtMatch(GameModeConfig::scenarioBattle(nullptr, std::make_shared<const ScenarioDefinition>(scenario)));
    EXPECT_EQ(unscripted->player2ScriptedAI, nullptr);
}

} // namespace
} // namespace zd
