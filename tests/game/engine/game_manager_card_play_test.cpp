/*
 * Exercises the ways a card leaves the hand: the two-step activation queue, the one-step playCard,
 * placeTrap and discardFromHand. The queue takes a card with startCardActivation and carries it
 * out with resolveCurrentActivation, while the other calls act at once. Each of them returns an
 * empty optional on success or a refusal text, and the refusal tests check that Flow, hand and
 * messages stay as they were. Spell effects are waited for with spinUntil before their results are
 * read. The later tests share a fixture with an empty hand, 5 Flow and the main phase already set.
 */
#include "engine_test_support.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/test_board.h"
#include "support/test_card_json.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace zd::test {
namespace {

TEST(GameManagerCardPlay, PlaysAUnitCardFromTheHandThroughTheActivationQueue) {
    GameManager manager;
    EXPECT_EQ(manager.resolveCurrentActivation(), "Game not initialized");
    initializeEngine(manager);
    GameState& state = *manager.gameState;
    state.phase = GamePhase::mainPhase;
    const CardModelPtr card = state.player1.hand.front();
    // Flow is noted before the activation starts because a unit's cost is taken by
    // startCardActivation, not when the activation resolves. The amount is the effective cost,
    // which can be lower than the printed one.
    const auto flow = state.player1.currentFlow;

    EXPECT_EQ(manager.startCardActivation(card, StartActivationOptions{}.withTargetPosition({12, 5})), std::nullopt);
    EXPECT_EQ(state.player1.currentFlow, flow - state.getEffectiveCost(*card, Player::player1));
    ASSERT_NE(manager.activationManager->currentActivation(), nullptr);
    EXPECT_EQ(manager.resolveCurrentActivation(), std::nullopt);
    // The index lookup returns a pointer to the stored unit pointer, or null for an empty cell,
    // hence the double dereference below.
    const auto* unit = state.unitsByCell.get({12, 5});
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ((*unit)->card, card);
    EXPECT_EQ(manager.activationManager->currentActivation(), nullptr);

    // A unit card resolved without a cell is placed afterwards.
    const CardModelPtr next = state.player1.hand.front();
    // No target cell is given, so resolving succeeds without putting the unit on the board and
    // placeUnitAfterCast has to finish the play.
    EXPECT_EQ(manager.startCardActivation(next), std::nullopt);
    EXPECT_EQ(manager.resolveCurrentActivation(), std::nullopt);
    // Row 11 is outside player1's deployment zone and row 13 is inside it. The refused attempt
    // does not use up the pending placement, so the same card can be tried again on another cell.
    EXPECT_EQ(manager.placeUnitAfterCast(next, {11, 5}), "Can only place units in your deployment zone");
    EXPECT_EQ(manager.placeUnitAfterCast(next, {13, 5}), std::nullopt);
}

TEST(GameManagerCardPlay, AnItemPlayedFromTheHandEquipsAndRunsItsEquipEffects) {
    GameManager manager;
    initializeEngine(manager);
    GameState& state = *manager.gameState;
    state.phase = GamePhase::mainPhase;
    state.player1.maxFlow = 10;
    // The starting Flow makes the payment easy to trace: 10 minus the card's cost of 2 minus the
    // equip cost of 1 leaves the 7 checked below.
    state.player1.currentFlow = 10;
    const auto knight = place(state, {"knight", Player::player1, {12, 5}, [](CardModel& card) {
                                          card.stats->hp = 10;
                                          card.stats->isHeroUnit = true;
                                      }});
    // The knight is wounded so that the heal has room to show: 4 plus 3 gives 7, still under its
    // maximum of 10.
    knight->currentHp = 4;
    auto amulet = engineCard("amulet", "item", 0, [](CardModel& card) {
        card.stats.reset();
        card.cost = 2;
        // The config is optional and has to be created before its equip cost can be set.
        card.item_config = ItemConfig{};
        card.item_config->equip_cost = 1;
        card.effects.push_back(
            CardEffect::fromJson(Json{{"trigger", "on_equip"}, {"effect", "heal_equipped_unit"}, {"value", 3}}));
        card.effects.push_back(CardEffect::fromJson(Json{{"trigger", "on_equip"},
                                                         {"effect", "apply_buff"},
                                                         {"value", {{"name", "Warded"}, {"stats", {{"def", 2}}}}}}));
    });
    state.player1.hand.push_back(amulet);

    EXPECT_EQ(manager.startCardActivation(amulet, StartActivationOptions{}.withTargetUnit(knight)), std::nullopt);
    EXPECT_EQ(manager.resolveCurrentActivation(), std::nullopt);

    ASSERT_NE(knight->getEquippedItem(0), nullptr);
    EXPECT_EQ(knight->getEquippedItem(0)->card, amulet);
    EXPECT_EQ(state.player1.currentFlow, 7) << "cost and equip cost are paid when the equip resolves";
    EXPECT_EQ(knight->currentHp, 7);
    ASSERT_EQ(knight->buffs.size(), 1u);
    EXPECT_EQ(knight->buffs.front().name, "Warded");
    // The buff records the id of the item card that granted it, so its origin can be told from the
    // unit's buff list.
    EXPECT_EQ(knight->buffs.front().sourceCardId, std::optional<std::string>("amulet"));

    // The item leaves with its unit when the unit dies in combat.
    EXPECT_TRUE(state.player1.discardPile.empty());
    // The death handler is called directly, without a fight. It must both empty the unit's item
    // list and put the very same card object in the owner's discard pile.
    manager.combatExecutor->handleEquippedItemsOnDeath(knight);
    EXPECT_TRUE(knight->equippedItems.empty());
    EXPECT_EQ(state.player1.discardPile, std::vector<CardModelPtr>{amulet});
}

TEST(GameManagerCardPlay, ASpellPlayedThroughTheActivationQueueCarriesOutItsEffects) {
    GameManager manager;
    initializeEngine(manager);
    GameState& state = *manager.gameState;
    state.phase = GamePhase::mainPhase;
    const CardModelPtr socket = engineCard("ember_socket", "zerith_socket", 10, [](CardModel& card) {
        card.stats.reset();
        card.name = "Ember Socket";
    });
    state.player2.hand.push_back(socket);
    // The card is put in Bob's hand and then socketed in slot 1, the slot the spell targets. If
    // this step failed, the spell would have nothing to destroy, so the test stops here.
    ASSERT_TRUE(state.player2.socketCard(socket, 1, state.turnNumber));
    const CardModelPtr spell = engineCard("severance", "spell", 10, [](CardModel& card) {
        card.stats.reset();
        card.cost = 1;
        card.effects.push_back(CardEffect::fromJson({{"trigger", "on_play"}, {"effect", "destroy_zerith_socket"}}));
    });
    state.player1.hand.push_back(spell);

    ASSERT_EQ(manager.startCardActivation(spell, StartActivationOptions{}.withTargetSocket(Player::player2, 1)),
              std::nullopt);
    ASSERT_EQ(manager.resolveCurrentActivation(), std::nullopt);
    // The spell's effects may still be running when resolveCurrentActivation returns, so the test
    // waits for the destroyed socket card to arrive in Bob's discard pile before checking anything
    // else.
    spinUntil([&state] { return !state.player2.discardPile.empty(); });
    EXPECT_FALSE(state.player2.socketSlots[1]);
    EXPECT_EQ(cardIds(state.player2.discardPile), (std::vector<std::string>{"ember_socket"}));
    EXPECT_EQ(cardIds(state.player1.discardPile), (std::vector<std::string>{"severance"}));
    EXPECT_NE(
        std::find(state.messages.begin(), state.messages.end(), "  → Destroyed Ember Socket from Bob's Zerith Socket!"),
        state.messages.end());
}

TEST(GameManagerCardPlay, ASpellSummonsAStructureFromTheMatchsTokenCards) {
    GameManager manager;
    initializeEngine(manager);
    GameState& state = *manager.gameState;
    state.phase = GamePhase::mainPhase;
    manager.registerTokenCards({engineCard("stone_wall", "unit", 5, [](CardModel& card) { card.rarity = "token"; })});
    // Casts a spell whose effect value is the token id, then waits until the given condition
    // holds. The condition is passed in because success shows as a unit on the cell, while a
    // fizzle shows only as a message.
    const auto castAt = [&](const std::string& token, Position cell, const std::function<bool()>& done) {
        const CardModelPtr spell = engineCard("raise_" + token, "spell", 10, [&token](CardModel& card) {
            card.stats.reset();
            card.effects.push_back(
                CardEffect::fromJson({{"trigger", "on_play"}, {"effect", "summon_structure"}, {"value", token}}));
        });
        state.player1.hand.push_back(spell);
        ASSERT_EQ(manager.startCardActivation(spell, StartActivationOptions{}.withTargetPosition(cell)), std::nullopt);
        ASSERT_EQ(manager.resolveCurrentActivation(), std::nullopt);
        spinUntil(done);
    };
    castAt("stone_wall", {7, 7}, [&state] { return state.unitsByCell.get({7, 7}) != nullptr; });
    const auto* wall = state.unitsByCell.get({7, 7});
    // An ASSERT that fails inside castAt leaves just that lambda, not the test, so the pointer is
    // checked again before it is used.
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ((*wall)->card->id, "stone_wall");
    EXPECT_EQ((*wall)->owner, Player::player1);

    const std::string fizzled = "  → Structure spell fizzled (token not found)";
    // This id was never registered, so the cast itself is accepted and resolved but the effect
    // finds no token. The cell stays empty and the fizzle line becomes the last message.
    castAt("ghost_wall", {7, 9}, [&state, &fizzled] { return state.messages.back() == fizzled; });
    EXPECT_EQ(state.unitsByCell.get({7, 9}), nullptr);
    EXPECT_EQ(state.messages.back(), fizzled);
}

TEST(GameManagerCardPlay, AnAuraLeavesWithItsSourceWhenASpellOrAnEffectTakesItOff) {
    // Lantern Squire's "+1 DEF" reaches the Chapel Warden beside it. However the squire leaves
    // the board, the warden's next hit counts without it.
    struct Case {
        std::string name;
        std::function<void(GameManager&, const UnitOnBoardPtr&)> takeOff;
    };
    // Builds a one-effect spell from JSON with the effect name spliced in, so "damage" gives a
    // card with the id "spell_damage". The value of 20 is more than the squire's 8 hit points, so
    // the damage case kills it. The wait ends when the target's id is gone from the board's index.
    const auto cast = [](GameManager& manager, const UnitOnBoardPtr& target, const std::string& effect) {
        GameState& state = *manager.gameState;
        const CardModelPtr spell = cardFromJson(R"({"id": "spell_)" + effect + R"(", "effects": [{"trigger":
            "on_play", "effect": ")" + effect + R"(", "target": "target_unit", "value": 20}]})");
        state.player1.hand.push_back(spell);
        ASSERT_EQ(manager.startCardActivation(spell, StartActivationOptions{}.withTargetUnit(target)), std::nullopt);
        ASSERT_EQ(manager.resolveCurrentActivation(), std::nullopt);
        spinUntil([&state, &target] { return !state.unitsById.contains(target->instanceId); });
    };
    const std::vector<Case> cases = {
        {"a damage spell",
         [&cast](GameManager& manager, const UnitOnBoardPtr& squire) { cast(manager, squire, "damage"); }},
        {"a destroy spell",
         [&cast](GameManager& manager, const UnitOnBoardPtr& squire) { cast(manager, squire, "destroy"); }},
        {"a bounce", [](GameManager& manager,
                        const UnitOnBoardPtr& squire) { ASSERT_TRUE(manager.gameState->returnUnitToHand(squire)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameManager manager;
        initializeEngine(manager);
        GameState& state = *manager.gameState;
        state.phase = GamePhase::mainPhase;
        state.player1.currentFlow = 10;
        state.player1.maxFlow = 10;
        const auto squireCard = cardFromJson(R"({"id": "unit_white_001", "name": "Lantern Squire", "type": "unit",
            "stats": {"hp": 8, "slashAtk": 2, "slashDef": 1, "basicAttackManifests": ["slash"]},
            "effects": [{"trigger": "passive", "effect": "aura_def_boost", "target": "adjacent_allies",
                         "radius": 1, "value": 1}]})");
        const auto wardenCard = cardFromJson(R"({"id": "unit_white_003", "name": "Chapel Warden", "type": "unit",
            "stats": {"hp": 7, "crushAtk": 2, "crushDef": 1, "slashDef": 1, "basicAttackManifests": ["crush"]}})");
        // The two units stand in neighbouring columns of row 4, which puts the warden within the
        // aura's radius of 1. Both belong to player2, since the aura reaches allies only.
        const auto squire = std::make_shared<UnitOnBoard>(squireCard, "squire", Player::player2, Position{4, 6});
        const auto warden = std::make_shared<UnitOnBoard>(wardenCard, "warden", Player::player2, Position{4, 7});
        ASSERT_TRUE(state.placeUnit(squire, squire->position));
        ASSERT_TRUE(state.placeUnit(warden, warden->position));
        // The units were placed directly through the state, so the auras are worked out by an
        // explicit call. The warden's own slash defence of 1 plus the aura's 1 gives 2.
        manager.recalculateAuras();
        ASSERT_EQ(warden->getEffectiveManifestDef("slash"), 2) << "the squire's aura counts while it stands";

        c.takeOff(manager, squire);
        // A failed ASSERT inside takeOff returns only from the lambda it stands in. This check
        // stops the test before it goes on with a squire that may still be on the board.
        if (HasFatalFailure()) {
            return;
        }
        // No aura recalculation is requested here: taking the squire off must itself remove the
        // bonus. Both defences are back at the card's own value of 1 and no buff is left behind.
        EXPECT_EQ(warden->getEffectiveManifestDef("slash"), 1);
        EXPECT_EQ(warden->getEffectiveManifestDef("crush"), 1);
        EXPECT_TRUE(warden->buffs.empty());
        // The next hit: 4 slash against DEF 1, not 2.
        const CardModelPtr cut = cardFromJson(R"({"id": "cut", "effects": [{"trigger": "on_play", "effect":
            "damage", "target": "target_unit", "value": 4, "tags": ["slash"]}]})");
        state.player1.hand.push_back(cut);
        ASSERT_EQ(manager.startCardActivation(cut, StartActivationOptions{}.withTargetUnit(warden)), std::nullopt);
        ASSERT_EQ(manager.resolveCurrentActivation(), std::nullopt);
        // The warden starts at 7 hit points and loses 4 minus 1, which leaves 4. Had the aura's
        // defence lingered, the hit would be 2 and the result 5, so the exact value matters and
        // not just that damage was dealt.
        spinUntil([&warden] { return warden->currentHp < 7; });
        EXPECT_EQ(warden->currentHp, 4);
    }
}

// Builds a trap that deals 3 damage to the unit that sets it off. Leaving out the config exercises
// the defaults of placeTrap, and an empty name keeps the one engineCard gave.
CardModelPtr trapCard(const std::string& id, int64_t cost = 2, std::optional<TrapConfig> config = std::nullopt,
                      const std::string& name = "") {
    return engineCard(id, "trap", 10, [&](CardModel& card) {
        card.stats.reset();
        card.cost = cost;
        card.trap_config = config;
        if (!name.empty()) {
            card.name = name;
        }
        card.effects.push_back(CardEffect::fromJson(
            {{"trigger", "on_trigger"}, {"effect", "deal_damage"}, {"target", "triggering_unit"}, {"value", 3}}));
    });
}

// A card without stats, as spells, items and relics are.
CardModelPtr statlessCard(const std::string& id, const std::string& type,
                          const std::function<void(CardModel&)>& change = nullptr) {
    // The change runs after the stats are cleared, so it must not write through card.stats unless
    // it sets them again. A null function is skipped.
    return engineCard(id, type, 10, [&](CardModel& card) {
        card.stats.reset();
        if (change) {
            change(card);
        }
    });
}

// Gives each test a running match in player1's main phase with known Flow and nothing in hand. The
// state pointer is borrowed from the manager, which must be initialised before it is taken.
class ManagerCardPlayTest : public ::testing::Test {
protected:
    GameManager manager;
    GameState* state = nullptr;

    ManagerCardPlayTest() {
        initializeEngine(manager);
        state = manager.gameState.get();
        state->phase = GamePhase::mainPhase;
        state->currentPlayer = Player::player1;
        // The dealt cards and the start messages are cleared so that tests can compare the whole
        // hand and the whole message list, not just their last entries.
        state->player1.hand.clear();
        state->player1.currentFlow = 5;
        state->player1.maxFlow = 10;
        state->messages.clear();
    }

    // Hands back the same pointer it stored. That matters because the hand is searched by card
    // object, not by id, as the discard tests show.
    CardModelPtr inHand(CardModelPtr card) {
        state->player1.hand.push_back(card);
        return card;
    }

    // Puts a unit on the board without hand, Flow or zone checks. The id is used for both the card
    // and the instance, so ids must differ between units of one test.
    UnitOnBoardPtr put(const std::string& id, std::optional<Player> owner, Position cell) {
        auto unit = std::make_shared<UnitOnBoard>(engineCard(id), id, owner, cell);
        EXPECT_TRUE(state->placeUnit(unit, cell));
        return unit;
    }
};

TEST_F(ManagerCardPlayTest, PlaceTrapRefusesBeforeChangingAnything) {
    // Each case prepares its own obstacle and names the text it expects. Changes to the board last
    // for the whole test, so cases that alter a tile use a cell of their own, while those on (5,
    // 5) leave that cell as it is.
    struct Case {
        std::string name;
        std::function<CardModelPtr()> setUp;
        Position cell;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {"not in hand", [] { return trapCard("loose"); }, {5, 5}, "Card not in hand"},
        {"no tile", [this] { return inHand(trapCard("t")); }, {30, 30}, "Invalid tile position"},
        {"blocked tile",
         [this] {
             state->getTile({5, 6})->type = TileType::blocked;
             return inHand(trapCard("t"));
         },
         {5, 6},
         "Cannot place trap on blocked tile"},
        {"enemy unit",
         [this] {
             put("enemy", Player::player2, {5, 7});
             return inHand(trapCard("t"));
         },
         {5, 7},
         "Cannot place trap on tile occupied by enemy unit"},
        {"own trap there",
         [this] {
             TileTrap existing;
             existing.id = "old";
             existing.owner = Player::player1;
             state->getTile({5, 8})->addTrap(existing);
             return inHand(trapCard("t"));
         },
         {5, 8},
         "You already have a trap on this tile"},
        {"wrong phase",
         [this] {
             // The loop sets the main phase again before the next case, so this change does not
             // leak into later ones.
             state->phase = GamePhase::endPhase;
             return inHand(trapCard("t"));
         },
         {5, 5},
         "Can only place traps during main phase"},
        {"tile type not allowed",
         [this] {
             TrapConfig config;
             config.allowed_tiles = std::vector<std::string>{"water"};
             return inHand(trapCard("t", 2, config));
         },
         {5, 5},
         "This trap cannot be placed on this tile type"},
        {"too little Flow", [this] { return inHand(trapCard("t", 6)); }, {5, 5}, "Not enough Flow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->phase = GamePhase::mainPhase;
        state->player1.hand.clear();
        // The set-up has to run before the counts are noted, because it is what adds the card to
        // the hand.
        const CardModelPtr card = c.setUp();
        const auto handBefore = state->player1.hand.size();
        // Trap ids are made from this counter, so a refused placement must not use up a number.
        const auto counterBefore = state->instanceIdCounter;
        EXPECT_EQ(manager.placeTrap(card, c.cell), c.refusal);
        EXPECT_EQ(state->player1.currentFlow, 5);
        EXPECT_EQ(state->player1.hand.size(), handBefore);
        EXPECT_EQ(state->instanceIdCounter, counterBefore);
        EXPECT_TRUE(state->messages.empty());
    }
    // The trap put there by the set-up is still the only one: the refused card was not added next
    // to it.
    EXPECT_EQ(state->getTile({5, 8})->traps.size(), 1u);
}

TEST_F(ManagerCardPlayTest, PlaceTrapWithoutSettingsUsesTheDefaults) {
    auto card = inHand(trapCard("pit_trap", 2, std::nullopt, "Pit Trap"));
    // A neutral unit on the tile does not stop the placement, whereas a unit of the other player
    // does.
    put("wanderer", std::nullopt, {6, 6});
    state->turnNumber = 3;
    EXPECT_EQ(manager.placeTrap(card, {6, 6}), std::nullopt);
    // The played card is in neither hand nor discard pile while its trap lies on the tile. Flow
    // drops from 5 to 3.
    EXPECT_TRUE(state->player1.hand.empty());
    EXPECT_TRUE(state->player1.discardPile.empty());
    EXPECT_EQ(state->player1.currentFlow, 3);
    const auto trap = state->getTile({6, 6})->getTrapForPlayer(Player::player1);
    ASSERT_TRUE(trap);
    // The id carries the counter's value after the placement, so the number is raised before it is
    // used.
    EXPECT_EQ(trap->id, "trap_" + std::to_string(state->instanceIdCounter));
    EXPECT_EQ(trap->cardId, "pit_trap");
    EXPECT_EQ(trap->cardName, "Pit Trap");
    // Without a config the trap is mechanical, reacts to movement, targets opponents, accepts
    // every tile type, starts hidden and is gone after it fires.
    EXPECT_EQ(trap->trapType, TrapType::mechanical);
    EXPECT_EQ(trap->triggerTypes, (std::vector<TrapTriggerType>{TrapTriggerType::onMove}));
    EXPECT_EQ(trap->targetMode, TrapTargetMode::opponent);
    EXPECT_FALSE(trap->allowedTileTypes);
    EXPECT_FALSE(trap->isRevealed);
    EXPECT_FALSE(trap->persistsAfterTrigger);
    EXPECT_EQ(trap->placedTurn, 3);
    EXPECT_EQ(trap->cost, 2);
    ASSERT_EQ(trap->effects.size(), 1u);
    EXPECT_EQ(trap->effects[0].get()["effect"], "deal_damage");
    EXPECT_EQ(state->messages, (std::vector<std::string>{"player1 placed trap \"Pit Trap\" at (6, 6)"}));
}

TEST_F(ManagerCardPlayTest, PlaceTrapReadsItsSettingsInBothSpellings) {
    TrapConfig config;
    config.trap_type = "magical";
    // Snake case and camel case are both read, in the order given. The last word is no known
    // trigger and becomes onMove instead of being dropped, so five names give five entries.
    config.triggers = {"on_attack", "onSummon", "on_spell_cast", "on_death", "whenever"};
    config.target_mode = "any";
    // An unknown tile name is read as grass, so "swamp" yields a second grass entry and the list
    // keeps its length of three.
    config.allowed_tiles = std::vector<std::string>{"grass", "swamp", "bridge"};
    config.persists_after_trigger = true;
    auto card = inHand(trapCard("rune_trap", 1, config));
    EXPECT_EQ(manager.placeTrap(card, {4, 4}), std::nullopt);
    const auto trap = state->getTile({4, 4})->getTrapForPlayer(Player::player1);
    ASSERT_TRUE(trap);
    EXPECT_EQ(trap->trapType, TrapType::magical);
    EXPECT_EQ(trap->triggerTypes, (std::vector<TrapTriggerType>{TrapTriggerType::onAttack, TrapTriggerType::onSummon,
                                                                TrapTriggerType::onSpellCast, TrapTriggerType::onDeath,
                                                                TrapTriggerType::onMove}));
    EXPECT_EQ(trap->targetMode, TrapTargetMode::any);
    EXPECT_EQ(trap->allowedTileTypes, (std::vector<TileType>{TileType::grass, TileType::grass, TileType::bridge}));
    EXPECT_TRUE(trap->persistsAfterTrigger);
}

TEST_F(ManagerCardPlayTest, ASetTrapFiresOnceOnTheNextTurnsSummonInEitherSpelling) {
    int column = 3;
    for (const std::string trigger : {"on_summon", "onSummon"}) {
        SCOPED_TRACE(trigger);
        // Each spelling gets its own cell, first (4, 3) and then (4, 4), so nothing from the first
        // pass can influence the second.
        const Position cell(4, column++);
        // The previous pass ends in player2's turn, so the turn, phase and Flow are put back
        // before the next trap is set.
        state->currentPlayer = Player::player1;
        state->phase = GamePhase::mainPhase;
        state->player1.currentFlow = 5;
        TrapConfig config;
        config.triggers = {trigger};
        auto card = inHand(engineCard("root_" + trigger, "trap", 10, [&config](CardModel& c) {
            c.stats.reset();
            c.cost = 1;
            c.trap_config = config;
            c.effects.push_back(CardEffect::fromJson(
                {{"trigger", "on_trigger"}, {"effect", "immobilize"}, {"target", "triggering_unit"}}));
        }));
        ASSERT_EQ(manager.placeTrap(card, cell), std::nullopt);

        // Set off on the turn it was set: nothing happens.
        const auto early = put("early_" + trigger, Player::player2, cell);
        runTask(manager.chainController().onUnitSummoned(early, early->card));
        EXPECT_FALSE(early->hasStatus("immobilized"));
        // The early unit is removed so that the cell is free for the next one. The trap stays, as
        // the intruder's result proves.
        state->removeUnit(early);

        // The trap becomes active once the turn number is higher than the one it was placed on.
        ++state->turnNumber;
        state->currentPlayer = Player::player2;
        const auto intruder = put("intruder_" + trigger, Player::player2, cell);
        runTask(manager.chainController().onUnitSummoned(intruder, intruder->card));
        EXPECT_TRUE(intruder->hasStatus("immobilized"));
        // The trap does not persist after firing, so it leaves the tile and the third unit below
        // is summoned there unharmed.
        EXPECT_FALSE(state->getTile(cell)->hasTrap());
        state->removeUnit(intruder);

        const auto next = put("next_" + trigger, Player::player2, cell);
        runTask(manager.chainController().onUnitSummoned(next, next->card));
        EXPECT_FALSE(next->hasStatus("immobilized"));
    }
}

TEST_F(ManagerCardPlayTest, PlayCardRefusesWithItsTexts) {
    // Items and relics are refused by playCard whatever the cell. An item is played through the
    // activation queue with a target unit instead.
    auto item = statlessCard("sword", "item");
    auto relic = statlessCard("relic", "relic");
    const auto unitCard = [](const std::string& id, int64_t cost = 1) {
        return engineCard(id, "unit", 10, [cost](CardModel& card) { card.cost = cost; });
    };
    auto dear = unitCard("dear", 9);
    struct Case {
        std::string name;
        CardModelPtr card;
        // False leaves the card out of the hand, which is how the first case reaches its refusal.
        bool held;
        GamePhase phase;
        Position cell;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {"not in hand", unitCard("ghost"), false, GamePhase::mainPhase, {13, 7}, "Card not in hand"},
        {"too little Flow", dear, true, GamePhase::mainPhase, {13, 7}, "Not enough Flow (need 9, have 5)"},
        {"wrong phase", unitCard("u"), true, GamePhase::battlePhase, {13, 7}, "Can only play cards during Main Phase"},
        {"item", item, true, GamePhase::mainPhase, {13, 7}, "Unknown card type"},
        {"relic", relic, true, GamePhase::mainPhase, {13, 7}, "Unknown card type"},
        {"off the board", unitCard("u"), true, GamePhase::mainPhase, {15, 7}, "Invalid position"},
        {"negative column", unitCard("u"), true, GamePhase::mainPhase, {13, -1}, "Invalid position"},
        {"occupied", unitCard("u"), true, GamePhase::mainPhase, {12, 5}, "Position occupied"},
        {"outside the zone",
         unitCard("u"),
         true,
         GamePhase::mainPhase,
         {8, 7},
         "Can only place units in your deployment zone"},
    };
    // This unit makes (12, 5) occupied for its case. It is also the only unit allowed to be on the
    // board when the loop has finished.
    put("blocker", Player::player2, {12, 5});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->phase = c.phase;
        state->player1.hand.clear();
        if (c.held) {
            state->player1.hand.push_back(c.card);
        }
        EXPECT_EQ(manager.playCard(c.card, c.cell), c.refusal);
        EXPECT_EQ(state->player1.currentFlow, 5);
        EXPECT_EQ(state->player1.hand.size(), c.held ? 1u : 0u);
        EXPECT_TRUE(state->messages.empty());
    }
    EXPECT_EQ(state->unitsById.size(), 1u);
}

TEST_F(ManagerCardPlayTest, DiscardFromHandMovesThatVeryCardAndNothingElse) {
    // Both cards have the same id, so discarding the second shows that the match is made on the
    // card object. A search by id would remove the first.
    auto first = inHand(engineCard("twin"));
    auto second = inHand(engineCard("twin"));
    auto other = inHand(engineCard("other"));
    const auto pileBefore = state->player1.discardPile.size();

    EXPECT_EQ(manager.discardFromHand(Player::player1, second), std::nullopt);

    EXPECT_EQ(state->player1.hand, (std::vector<CardModelPtr>{first, other}));
    ASSERT_EQ(state->player1.discardPile.size(), pileBefore + 1);
    EXPECT_EQ(state->player1.discardPile.back(), second);
    EXPECT_EQ(state->player1.currentFlow, 5);
    EXPECT_TRUE(state->messages.empty());
}

TEST_F(ManagerCardPlayTest, DiscardFromHandRefusesWithoutChangingAnything) {
    auto held = inHand(engineCard("held"));
    struct Case {
        std::string name;
        Player player;
        CardModelPtr card;
        std::string refusal;
    };
    // A missing card gives the same text as a side without a state, so the two refusals cannot be
    // told apart by their wording.
    const std::vector<Case> cases{
        {"a copy of the same id that is not held", Player::player1, engineCard("held"), "Card not in hand"},
        {"the card of another side's hand", Player::player2, held, "Card not in hand"},
        {"no card", Player::player1, nullptr, "No such player"},
        {"a side without a state", Player::player3, held, "No such player"},
    };
    const auto pile1 = state->player1.discardPile.size();
    const auto pile2 = state->player2.discardPile.size();
    const auto hand2 = state->player2.hand.size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manager.discardFromHand(c.player, c.card), c.refusal);
        EXPECT_EQ(state->player1.hand, (std::vector<CardModelPtr>{held}));
        EXPECT_EQ(state->player1.discardPile.size(), pile1);
        EXPECT_EQ(state->player2.discardPile.size(), pile2);
        EXPECT_EQ(state->player2.hand.size(), hand2);
    }
}

TEST_F(ManagerCardPlayTest, PlayCardPlacesAUnitForItsBaseCost) {
    GameActionLog actionLog;
    state->structuredLog = &actionLog;
    auto card = inHand(engineCard("squire", "unit", 10, [](CardModel& c) {
        c.cost = 2;
        // The passive effect on the card must turn into a status on the placed unit, which the
        // test reads back as "flying".
        c.effects.push_back(CardEffect::fromJson({{"trigger", "passive"}, {"effect", "flying"}}));
    }));
    EXPECT_EQ(manager.playCard(card, {13, 6}), std::nullopt);
    const auto it = state->unitsByCell.find(Position(13, 6));
    ASSERT_NE(it, state->unitsByCell.end());
    EXPECT_EQ(it->second->owner, Player::player1);
    // Searching from position 0 and expecting 0 is a test that the id starts with this prefix. The
    // rest of the id is left open.
    EXPECT_EQ(it->second->instanceId.rfind("player1_unit_", 0), 0u);
    EXPECT_TRUE(it->second->hasStatus("flying"));
    EXPECT_EQ(state->player1.currentFlow, 3);
    EXPECT_TRUE(state->player1.hand.empty());
    EXPECT_EQ(state->messages, (std::vector<std::string>{"Alice played squire at Position(13, 6)"}));
    ASSERT_EQ(actionLog.actions().size(), 1u);
    EXPECT_EQ(actionLog.actions()[0].category, ActionCategory::summon);
}

TEST_F(ManagerCardPlayTest, AUnitWhosePlacementFailsCostsNothing) {
    // A large unit whose footprint runs into another unit.
    auto card = inHand(engineCard("giant", "unit", 10, [](CardModel& c) {
        c.cost = 2;
        c.stats->width = 3;
        c.stats->height = 3;
    }));
    // The chosen cell (13, 7) is itself free, so the card passes the occupied check and fails only
    // when the 3 by 3 footprint meets this unit one column over. The fee of 2 and the card must
    // both still be there afterwards.
    put("neighbour", Player::player1, {13, 8});
    EXPECT_EQ(manager.playCard(card, {13, 7}), "Failed to place unit");
    EXPECT_EQ(state->player1.currentFlow, 5);
    EXPECT_EQ(state->player1.hand.size(), 1u);
}

TEST_F(ManagerCardPlayTest, PlayCardCastsASpellAndSetsATrapCard) {
    auto spell = statlessCard("spark", "spell", [](CardModel& card) {
        card.cost = 1;
        card.effects.push_back(CardEffect::fromJson({{"trigger", "on_play"}, {"effect", "gain_flow"}, {"value", 2}}));
    });
    auto trap = inHand(trapCard("snare", 2));
    inHand(spell);
    // Cell (0, 0) is ignored for spells and trap cards, so no zone check gets in the way. The Flow
    // goes from 5 to 4 for the cost and then to 6 through the effect.
    EXPECT_EQ(manager.playCard(spell, {0, 0}), std::nullopt);
    spinUntil([this] { return state->player1.currentFlow == 6; });
    EXPECT_EQ(state->player1.currentFlow, 6);
    EXPECT_EQ(cardIds(state->player1.discardPile), (std::vector<std::string>{"spark"}));
    // Here playCard takes the cost of 2 and removes the card from the hand but marks no tile.
    // Adding a trap to a tile is the work of placeTrap.
    EXPECT_EQ(manager.playCard(trap, {0, 0}), std::nullopt);
    EXPECT_EQ(state->player1.currentFlow, 4);
    EXPECT_TRUE(state->player1.hand.empty());
    EXPECT_EQ(cardIds(state->player1.discardPile), (std::vector<std::string>{"spark"}));
    for (const auto& [cell, tile] : state->tiles) {
        EXPECT_FALSE(tile.hasTrap()) << cell;
    }
    EXPECT_EQ(state->messages[0], "Alice cast spark");
    EXPECT_EQ(state->messages.back(), "Alice set snare");
}

TEST(GameManagerCardPlay, TheActivationQueuePaysTheReducedCostAndTheOneStepPlayThePrintedOne) {
    GameManager manager;
    initializeEngine(manager);
    GameState& state = *manager.gameState;
    state.phase = GamePhase::mainPhase;
    state.player1.maxFlow = 10;
    state.player1.currentFlow = 10;
    // The sage lowers its owner's spell costs by 2 for as long as it stands, so both spells cost 3
    // by the effective rule and 5 as printed.
    place(state, {.id = "sage", .owner = Player::player1, .position = {10, 3}, .card = [](CardModel& card) {
                      card.effects.push_back(CardEffect::fromJson(
                          Json{{"trigger", "passive"}, {"effect", "spell_cost_reduction"}, {"value", 2}}));
                  }});
    const auto spell = [](const std::string& id) {
        return engineCard(id, "spell", 0, [](CardModel& card) {
            card.stats.reset();
            card.cost = 5;
        });
    };
    const CardModelPtr queued = spell("queued");
    const CardModelPtr direct = spell("direct");
    state.player1.hand.push_back(queued);
    state.player1.hand.push_back(direct);
    ASSERT_EQ(state.getEffectiveCost(*direct, Player::player1), 3);

    ASSERT_EQ(manager.startCardActivation(queued), std::nullopt);
    // The queue charges the reduced cost: 10 minus 3 leaves 7.
    EXPECT_EQ(state.player1.currentFlow, 7);
    ASSERT_EQ(manager.resolveCurrentActivation(), std::nullopt);

    // An amount between the two costs tells them apart: 4 would cover the reduced 3 but not the
    // printed 5, so playCard must refuse. With exactly 5 it succeeds and leaves nothing.
    state.player1.currentFlow = 4;
    EXPECT_EQ(manager.playCard(direct, {}), "Not enough Flow (need 5, have 4)") << "4 covers only the reduced cost";
    state.player1.currentFlow = 5;
    EXPECT_EQ(manager.playCard(direct, {}), std::nullopt);
    EXPECT_EQ(state.player1.currentFlow, 0);
}

} // namespace
} // namespace zd::test
