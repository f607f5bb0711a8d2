/*
 * Checks which traps on a cell fire for an event, what effect a fired trap turns into, and what
 * becomes of the trap afterwards. The first tests call the trap system directly and read the
 * triggers or the effect it returns; the last three go through the chain controller and read unit
 * statuses, log lines and the traps left on the tile. Both objects work on the fixture's one game
 * state, which starts at turn 2, while trapOf places its traps on turn 1, so they are armed unless
 * a test changes a turn.
 */
#include "game/chain/trap_trigger_system.h"

#include "game/chain/chain_controller.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/test_board.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace zd::test {
namespace {

// A trap that immobilizes whoever sets it off, armed since turn 1.
TileTrap trapOf(const std::string& id, Player owner,
                std::vector<TrapTriggerType> triggers = {TrapTriggerType::onSummon},
                TrapTargetMode mode = TrapTargetMode::opponent) {
    TileTrap trap;
    trap.id = id;
    trap.cardId = id + "_card";
    trap.cardName = id;
    trap.owner = owner;
    trap.triggerTypes = std::move(triggers);
    trap.targetMode = mode;
    trap.placedTurn = 1;
    // This stays the first effect when a test appends more, and the first is the one a trigger's
    // effect is built from.
    trap.effects.push_back(Json{{"trigger", "on_trigger"},
                                {"effect", "immobilize"},
                                {"target", "triggering_unit"},
                                {"description", "Roots the intruder"}});
    return trap;
}

// Trap immunity can be written in two ways, as the trigger of an effect or as the action of a
// passive one. The flag picks the way, and both have to keep a trap from firing.
CardEffect immunity(bool asTrigger) {
    CardEffect effect;
    effect.trigger = asTrigger ? "trap_immunity" : "passive";
    effect.effect = asTrigger ? "none" : "trap_immunity";
    return effect;
}

// The trap system and the controller are given plain pointers to the state. They are declared
// after it, so they are destroyed before it.
class TrapTriggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = openBoard(15);
        // One turn after the placedTurn that trapOf sets; at turn 1 those traps would still be
        // waiting.
        state->turnNumber = 2;
        traps.gameState = state.get();
        controller.setGameState(state.get());
    }

    // The given effects replace the card's whole effect list, which is how a test makes a unit
    // immune to traps.
    UnitOnBoardPtr unit(const std::string& id, std::optional<Player> owner, Position cell,
                        std::vector<CardEffect> effects = {}) {
        return place(*state, {.id = id, .owner = owner, .position = cell, .card = [&](CardModel& card) {
                                  card.name = id;
                                  card.effects = effects;
                              }});
    }

    // The cell has to be on the board, since the tile is used unchecked. A refused trap fails the
    // test, but the assertion leaves only this helper, so the calling test runs on.
    void setTrap(const Position& cell, const TileTrap& trap) { ASSERT_TRUE(state->getTile(cell)->addTrap(trap)); }

    std::vector<std::string> trapIdsAt(const Position& cell) const {
        std::vector<std::string> ids;
        for (const auto& trap : state->getTile(cell)->traps) {
            ids.push_back(trap.id);
        }
        return ids;
    }

    // Keeps the order of the triggers, so a test can also check which trap comes first.
    static std::vector<std::string> firedIds(const TrapCheckResult& result) {
        std::vector<std::string> ids;
        for (const auto& trigger : result.triggers) {
            ids.push_back(trigger.trap.id);
        }
        return ids;
    }

    // Matches a whole captured line, prefix included.
    bool logged(const std::string& line) const {
        const auto& lines = capture.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Declared first, so it is built before the other members and destroyed after them.
    LogCapture capture;
    std::unique_ptr<GameState> state;
    TrapTriggerSystem traps;
    ChainController controller;
};

TEST_F(TrapTriggerTest, ACheckFiresOnlyArmedMatchingTrapsForAdmittedPlayersWithoutImmunity) {
    // One row of the table: change alters the default trap of player1 before it is set, with
    // nullptr leaving it as it is, and the other fields describe the unit that sets it off and
    // whether the trap should fire.
    struct Case {
        std::string name;
        std::function<void(TileTrap&)> change;
        std::optional<Player> triggeringPlayer;
        std::vector<CardEffect> unitEffects;
        bool fires;
    };
    // The trap must have been placed before the current turn 2, so turns 0 and 1 fire while 2 and
    // 3 do not. An ownerless unit counts as an opponent but never as one's own, and immunity wins
    // even over the mode that admits both sides.
    const std::vector<Case> cases{
        {"armed, opponent's summon", nullptr, Player::player2, {}, true},
        {"placed this turn", [](TileTrap& t) { t.placedTurn = 2; }, Player::player2, {}, false},
        {"placed on a later turn", [](TileTrap& t) { t.placedTurn = 3; }, Player::player2, {}, false},
        {"placed on turn 0", [](TileTrap& t) { t.placedTurn = 0; }, Player::player2, {}, true},
        {"other trigger type",
         [](TileTrap& t) {
             t.triggerTypes = {TrapTriggerType::onDeath, TrapTriggerType::onMove};
         },
         Player::player2,
         {},
         false},
        {"one of several trigger types",
         [](TileTrap& t) {
             t.triggerTypes = {TrapTriggerType::onDeath, TrapTriggerType::onSummon};
         },
         Player::player2,
         {},
         true},
        {"no trigger types", [](TileTrap& t) { t.triggerTypes.clear(); }, Player::player2, {}, false},
        {"opponent mode, own unit", nullptr, Player::player1, {}, false},
        {"opponent mode, ownerless unit", nullptr, std::nullopt, {}, true},
        {"own mode, own unit", [](TileTrap& t) { t.targetMode = TrapTargetMode::own; }, Player::player1, {}, true},
        {"own mode, opponent", [](TileTrap& t) { t.targetMode = TrapTargetMode::own; }, Player::player2, {}, false},
        {"own mode, ownerless unit", [](TileTrap& t) { t.targetMode = TrapTargetMode::own; }, std::nullopt, {}, false},
        {"any mode, own unit", [](TileTrap& t) { t.targetMode = TrapTargetMode::any; }, Player::player1, {}, true},
        {"any mode, opponent", [](TileTrap& t) { t.targetMode = TrapTargetMode::any; }, Player::player2, {}, true},
        {"immune by trigger", nullptr, Player::player2, {immunity(true)}, false},
        {"immune by action", nullptr, Player::player2, {immunity(false)}, false},
        {"immune, any mode",
         [](TileTrap& t) { t.targetMode = TrapTargetMode::any; },
         Player::player2,
         {immunity(false)},
         false},
    };
    const Position cell(4, 4);
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one cell, so the trap of the row before has to go or it could fire too.
        state->getTile(cell)->traps.clear();
        TileTrap trap = trapOf("trap_" + std::to_string(index), Player::player1);
        if (c.change) {
            c.change(trap);
        }
        setTrap(cell, trap);
        // The walker stands on (5, 5) while the trap lies on (4, 4): the check goes by the cell it
        // is given, not by where the unit is. The index is raised only here, so trap and walker of
        // a row share a number.
        const auto walker = unit("walker_" + std::to_string(index++), c.triggeringPlayer, {5, 5}, c.unitEffects);
        const TrapCheckResult result =
            traps.checkTrapsAtPosition(cell, TrapTriggerType::onSummon, c.triggeringPlayer, walker);
        // Has to be a fatal check, because front() below needs at least one trigger.
        ASSERT_EQ(result.triggers.size(), c.fires ? 1u : 0u);
        if (c.fires) {
            const PendingTrapTrigger& fired = result.triggers.front();
            EXPECT_EQ(fired.trap, trap);
            EXPECT_EQ(fired.position, cell);
            EXPECT_EQ(fired.triggerType, TrapTriggerType::onSummon);
            EXPECT_EQ(fired.triggeringPlayer, c.triggeringPlayer);
            EXPECT_EQ(fired.triggeringUnit, walker);
        }
        // Frees (5, 5) for the walker of the next row.
        state->removeUnit(walker);
    }
}

TEST_F(TrapTriggerTest, NothingIsFoundWithoutAStateATileOrATrap) {
    const auto walker = unit("walker", Player::player2, {3, 3});
    // Has no game state set, unlike the fixture's own trap system.
    TrapTriggerSystem idle;
    setTrap({3, 3}, trapOf("armed", Player::player1));
    EXPECT_TRUE(idle.checkTrapsAtPosition({3, 3}, TrapTriggerType::onSummon, Player::player2, walker).empty());
    // (40, 40) lies off the board of 15 by 15, and (3, 4) on the next line is a real cell without
    // a trap.
    EXPECT_TRUE(traps.checkTrapsAtPosition({40, 40}, TrapTriggerType::onSummon, Player::player2, walker).empty());
    EXPECT_TRUE(traps.checkTrapsAtPosition({3, 4}, TrapTriggerType::onSummon, Player::player2, walker).empty());
    // The counterpart to the empty results: the same trap and walker do fire once state, tile and
    // trap are all there.
    EXPECT_EQ(firedIds(traps.checkTrapsAtPosition({3, 3}, TrapTriggerType::onSummon, Player::player2, walker)),
              (std::vector<std::string>{"armed"}));
}

// Both traps have the default opponent mode, so each one spares its own owner and fires only for
// the other side.
TEST_F(TrapTriggerTest, OfTwoOwnersTrapsOnOneCellOnlyTheOtherSidesFires) {
    const Position cell(6, 6);
    setTrap(cell, trapOf("mine", Player::player1));
    setTrap(cell, trapOf("theirs", Player::player2));
    const auto first = unit("first", Player::player1, {7, 7});
    const auto second = unit("second", Player::player2, {7, 8});
    EXPECT_EQ(firedIds(traps.checkTrapsAtPosition(cell, TrapTriggerType::onSummon, Player::player1, first)),
              (std::vector<std::string>{"theirs"}));
    EXPECT_EQ(firedIds(traps.checkTrapsAtPosition(cell, TrapTriggerType::onSummon, Player::player2, second)),
              (std::vector<std::string>{"mine"}));
}

TEST_F(TrapTriggerTest, AnAttackCollectsTheAttackersCellFirstAndSkipsAnImmuneSide) {
    const auto attacker = unit("attacker", Player::player2, {2, 2});
    const auto defender = unit("defender", Player::player1, {2, 3});
    // Each trap belongs to the enemy of the unit standing on it, so both pass the opponent mode:
    // the attacker is checked against the trap on its own cell and the defender against the trap
    // on its own.
    setTrap({2, 2}, trapOf("under_attacker", Player::player1, {TrapTriggerType::onAttack}));
    setTrap({2, 3}, trapOf("under_defender", Player::player2, {TrapTriggerType::onAttack}));
    const TrapCheckResult both = traps.onAttackDeclared(attacker, defender);
    EXPECT_EQ(firedIds(both), (std::vector<std::string>{"under_attacker", "under_defender"}));
    // Fatal, since the two entries are read by index below.
    ASSERT_EQ(both.triggers.size(), 2u);
    EXPECT_EQ(both.triggers[0].triggeringUnit, attacker);
    EXPECT_EQ(both.triggers[1].triggeringUnit, defender);

    const auto warded = unit("warded", Player::player2, {9, 9}, {immunity(false)});
    setTrap({9, 9}, trapOf("under_warded", Player::player1, {TrapTriggerType::onAttack}));
    // The immune unit is tried once as attacker and once as defender. Each time only its own cell
    // is skipped and the other cell still fires. The traps fired in the first call are found
    // again, so declaring an attack does not use them up.
    EXPECT_EQ(firedIds(traps.onAttackDeclared(warded, defender)), (std::vector<std::string>{"under_defender"}));
    EXPECT_EQ(firedIds(traps.onAttackDeclared(attacker, warded)), (std::vector<std::string>{"under_attacker"}));
}

TEST_F(TrapTriggerTest, TheTrapsEffectCarriesItsFirstEffectAndTheFactsOfTheEvent) {
    TileTrap trap = trapOf("snare", Player::player1, {TrapTriggerType::onDeath});
    // Type and persistence are set here so that the context checks below have something to find.
    trap.trapType = TrapType::magical;
    trap.persistsAfterTrigger = true;
    // A second effect that must not show up: the action and description expected below are those
    // of the first.
    trap.effects.push_back(Json{{"effect", "deal_damage"}, {"value", 9}});
    const auto victim = unit("victim", Player::player2, {8, 3});
    const ActivatableEffectPtr effect = traps.createActivatableEffect(
        PendingTrapTrigger{trap, Position(8, 3), TrapTriggerType::onDeath, Player::player2, victim});
    ASSERT_TRUE(effect);
    // The effect id is the trap id behind trap_, while the name comes from the trap's card name,
    // which trapOf sets to the same word as the id.
    EXPECT_EQ(effect->id, "trap_snare");
    EXPECT_EQ(effect->name, "snare");
    EXPECT_EQ(effect->description, "Roots the intruder");
    EXPECT_EQ(effect->speed, SpellSpeed::speed2);
    EXPECT_EQ(effect->type, EffectType::triggerMandatory);
    // The owner is the side that set the trap, while the side that set it off appears only in the
    // context, as triggeringPlayer.
    EXPECT_EQ(effect->owner, Player::player1);
    EXPECT_EQ(effect->trigger, "onDeath");
    EXPECT_EQ(effect->action, "immobilize");
    EXPECT_EQ(effect->position, Position(8, 3));
    // Fatal, because the context is dereferenced on the next line.
    ASSERT_TRUE(effect->contextData);
    const ContextMap& context = *effect->contextData;
    EXPECT_EQ(*contextGet<std::string>(context, "trapId"), "snare");
    EXPECT_EQ(*contextGet<Json>(context, "trapPosition"), (Json{{"row", 8}, {"col", 3}}));
    EXPECT_EQ(*contextGet<int64_t>(context, "triggeringPlayer"), 2);
    EXPECT_EQ(*contextGet<std::string>(context, "triggeringUnitId"), "victim");
    EXPECT_EQ(*contextGet<std::string>(context, "trapType"), "magical");
    EXPECT_TRUE(*contextGet<bool>(context, "persistsAfterTrigger"));

    // The triggering player is 1 for player1 and 2 for every other side.
    for (const auto& [player, expected] : std::vector<std::pair<std::optional<Player>, int64_t>>{
             {Player::player1, 1}, {Player::player2, 2}, {Player::player3, 2}, {Player::player8, 2}}) {
        const auto built = traps.createActivatableEffect(
            PendingTrapTrigger{trap, Position(8, 3), TrapTriggerType::onDeath, player, victim});
        EXPECT_EQ(*contextGet<int64_t>(*built->contextData, "triggeringPlayer"), expected);
    }

    // Without a description the card name describes the effect; without effects there is none.
    trap.effects = {Json{{"effect", "immobilize"}}};
    EXPECT_EQ(
        traps.createActivatableEffect(PendingTrapTrigger{trap, {}, TrapTriggerType::onDeath, {}, victim})->description,
        "snare");
    trap.effects.clear();
    // An empty effect pointer is the answer for a trap without effects, so callers have to check
    // it before use.
    EXPECT_FALSE(traps.createActivatableEffect(PendingTrapTrigger{trap, {}, TrapTriggerType::onDeath, {}, victim}));
}

TEST_F(TrapTriggerTest, ATrapFiresOnceOnItsSummonAndIsConsumed) {
    const Position cell(5, 5);
    setTrap(cell, trapOf("root_trap", Player::player1));
    setTrap(cell, trapOf("empty_trap", Player::player3));
    // The last trap on the tile is the one just added, so this empties empty_trap and leaves
    // root_trap whole.
    state->getTile(cell)->traps.back().effects.clear();
    // Player2 is an opponent to both player1 and player3, so only the missing effects can hold
    // empty_trap back.
    const auto intruder = unit("intruder", Player::player2, cell);
    // The checks below read the state right after runTask, so the whole chain has to be finished
    // when it returns.
    runTask(controller.onUnitSummoned(intruder, intruder->card));
    EXPECT_TRUE(intruder->hasStatus("immobilized"));
    EXPECT_TRUE(logged("[ChainController] Trap trigger: root_trap at (5, 5)"));
    EXPECT_TRUE(logged("[ChainController] Trap \"root_trap\" consumed at (5, 5)"));
    // The trap without effects never fired and stays.
    EXPECT_EQ(trapIdsAt(cell), (std::vector<std::string>{"empty_trap"}));

    // The second summon uses the same cell, so the first unit has to make room.
    state->removeUnit(intruder);
    const auto next = unit("next", Player::player2, cell);
    // Without this the trigger line of the first summon would still be found and the last check
    // would fail.
    capture.clear();
    runTask(controller.onUnitSummoned(next, next->card));
    EXPECT_FALSE(next->hasStatus("immobilized"));
    EXPECT_FALSE(logged("[ChainController] Trap trigger: root_trap at (5, 5)"));
}

TEST_F(TrapTriggerTest, APersistentTrapStaysAndFiresAgain) {
    const Position cell(10, 4);
    TileTrap trap = trapOf("ward_circle", Player::player1, {TrapTriggerType::onDeath});
    // The one difference from the traps that are consumed: after firing it stays on its tile.
    trap.persistsAfterTrigger = true;
    setTrap(cell, trap);
    // The second pass is the real proof, as it can only fire if the trap outlived the first.
    for (const std::string id : {"first", "second"}) {
        SCOPED_TRACE(id);
        // Cleared on each pass, so the lines found belong to this firing and not to the one
        // before.
        capture.clear();
        const auto dying = unit(id, Player::player2, cell);
        runTask(controller.onUnitDied(dying, nullptr));
        EXPECT_TRUE(logged("[ChainController] Trap trigger: ward_circle at (10, 4)"));
        EXPECT_TRUE(logged("[ChainController] Trap at (10, 4) persists after trigger"));
        EXPECT_EQ(trapIdsAt(cell), (std::vector<std::string>{"ward_circle"}));
        // The test takes the unit off itself, so that the next one can stand on the same cell.
        state->removeUnit(dying);
    }
}

TEST_F(TrapTriggerTest, ATrapSetThisTurnWaitsForTheNextTurn) {
    const Position cell(3, 9);
    TileTrap trap = trapOf("fresh", Player::player1);
    // Equal to the current turn, so the trap is not armed yet.
    trap.placedTurn = 2;
    setTrap(cell, trap);
    const auto early = unit("early", Player::player2, cell);
    runTask(controller.onUnitSummoned(early, early->card));
    EXPECT_FALSE(early->hasStatus("immobilized"));
    // A trap that did not fire is not consumed either, which leaves it for the second half of the
    // test.
    EXPECT_EQ(trapIdsAt(cell), (std::vector<std::string>{"fresh"}));

    state->removeUnit(early);
    // Placed on turn 2 and now on turn 3, the same trap is armed, with nothing else about it
    // changed.
    state->turnNumber = 3;
    const auto late = unit("late", Player::player2, cell);
    runTask(controller.onUnitSummoned(late, late->card));
    EXPECT_TRUE(late->hasStatus("immobilized"));
    EXPECT_TRUE(trapIdsAt(cell).empty());
}

} // namespace
} // namespace zd::test
