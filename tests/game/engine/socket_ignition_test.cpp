/*
 * Checks the ignition that a face-up socket card offers its side: an effect paid with Flow, once a
 * turn, on a friendly unit. SetUp() puts a banner in player1's slot 2 and an ally, a foe and a
 * wall on the board. The tests then ask inSlot() for the ignition and its refusal, targets() for
 * the units it may choose, and use() to pay for it and apply it through the resolver. A refusal of
 * nullopt means that it can be used, and use() returns nullopt on success.
 */
#include "game/engine/socket_ignition.h"

#include "game/chain/effect_resolver.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/test_board.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// The Battle Banner's two effects: the passive and the once-a-turn Rallying Cry for 1 Flow.
CardModelPtr banner() {
    // The passive entry stands first, so a lookup has to pass over it to reach the once-a-turn
    // effect. The cost of 1 that the tests expect agrees with both cost_config and socket_config.
    const Json json = Json::parse(R"({
        "id": "socket_banner_test", "name": "Battle Banner", "type": "zerith_socket", "karma": "white", "cost": 2, "rarity": "uncommon",
        "effects": [
            {"trigger": "passive", "effect": "modify_stat", "stat": "atk", "value": 1,
             "target": "all_friendly_units", "description": "+1 ATK to every friendly unit."},
            {"trigger": "once_per_turn", "effect": "apply_buff", "target": "target_ally",
             "description": "Rallying Cry", "cost_config": {"type": "pay_flow", "amount": 1},
             "value": {"name": "Rallying Cry", "duration": 1, "duration_mode": "end_of_turn",
                       "category": "physical", "stats": {"atk": 2}}}
        ],
        "description": "Banner", "card_number": "T1",
        "socket_config": {"one_shot": false, "speed": 1, "triggers_per_turn": 1, "ignition_cost": 1}
    })");
    return std::make_shared<CardModel>(CardModel::fromJson(json));
}

class SocketIgnitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = test::openBoard(15);
        state->phase = GamePhase::battlePhase;
        state->currentPlayer = Player::player1;
        state->player1.maxFlow = 10;
        // Enough for three uses at 1 Flow each, so a second use in the same turn is refused for
        // the turn limit and not for lack of Flow.
        state->player1.currentFlow = 3;
        state->player1.socketSlots[2].emplace(banner(), "player1_socket_2_1", true, true, Player::player1, 2, 1);
        ally = test::place(*state, {.id = "ally", .position = {5, 5}});
        foe = test::place(*state, {.id = "foe", .owner = Player::player2, .position = {6, 5}});
        // Like the ally, the wall names no owner, so it is on the same side: what rules it out as
        // a target is being a structure.
        wall = test::place(*state, {.id = "wall",
                                    .position = {7, 7},
                                    .card = [](CardModel& card) { card.stats->is_structure = true; },
                                    .options = UnitOptions{}.withCategory(UnitCategory::building)});
    }

    // SetUp() replaces the state and the three units together, as the units belong to the board of
    // that state. The resolver stays the same across repeated calls.
    std::unique_ptr<GameState> state;
    EffectResolver resolver;
    UnitOnBoardPtr ally;
    UnitOnBoardPtr foe;
    UnitOnBoardPtr wall;
};

TEST_F(SocketIgnitionTest, AFaceUpBannersRallyingCryCostsOneFlowOnceATurnOnAFriendlyUnit) {
    const std::optional<SocketIgnition> ignition = SocketIgnitions::inSlot(*state, Player::player1, 2);
    ASSERT_TRUE(ignition.has_value());
    EXPECT_EQ(ignition->name, "Rallying Cry");
    EXPECT_EQ(ignition->cost, 1);
    EXPECT_FALSE(ignition->refusal.has_value());
    // A friendly unit; never the enemy, a wall or the castle.
    const auto targets = SocketIgnitions::targets(*state, Player::player1, *ignition);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets.front(), ally);

    EXPECT_EQ(SocketIgnitions::use(*state, resolver, Player::player1, 2, foe),
              std::optional<std::string>("Invalid target"));
    EXPECT_EQ(SocketIgnitions::use(*state, resolver, Player::player1, 2, wall),
              std::optional<std::string>("Invalid target"));
    EXPECT_EQ(state->player1.currentFlow, 3) << "a refusal costs nothing";

    // Read before the use and compared as a difference, so the ally's base value and the banner's
    // passive bonus do not matter.
    const int64_t atk = ally->effectiveAtkWithItems();
    EXPECT_EQ(SocketIgnitions::use(*state, resolver, Player::player1, 2, ally), std::nullopt);
    // 3 - 1 = 2: only the successful use is paid for.
    EXPECT_EQ(state->player1.currentFlow, 2);
    EXPECT_EQ(ally->effectiveAtkWithItems(), atk + 2);
    // A used ignition is still found in its slot; it now carries a refusal instead of vanishing.
    EXPECT_EQ(SocketIgnitions::inSlot(*state, Player::player1, 2)->refusal,
              std::optional<std::string>("Already used this turn"));
    EXPECT_EQ(SocketIgnitions::use(*state, resolver, Player::player1, 2, ally),
              std::optional<std::string>("Already used this turn"));
    EXPECT_EQ(state->player1.currentFlow, 2);

    // The turn reset gives it back.
    state->player1.resetSocketsTurnState();
    // The reset lifts the turn limit, and the 2 Flow left still cover the cost of 1.
    EXPECT_FALSE(SocketIgnitions::inSlot(*state, Player::player1, 2)->refusal.has_value());
}

TEST_F(SocketIgnitionTest, TheIgnitionIsRefusedOffItsOwnersTurnPhaseOrFlowAndAbsentFaceDown) {
    struct Row {
        const char* name;
        std::function<void(GameState&)> change;
        // The text expected from both inSlot() and use(), or nullopt where the ignition stays
        // usable.
        std::optional<std::string> refusal;
    };
    const std::vector<Row> rows{
        {"the other side's turn", [](GameState& s) { s.currentPlayer = Player::player2; }, "Not your turn"},
        {"the end phase", [](GameState& s) { s.phase = GamePhase::endPhase; }, "Ignite in the Main or Battle Phase"},
        {"short of Flow", [](GameState& s) { s.player1.currentFlow = 0; }, "Not enough Flow (need 1, have 0)"},
        {"the main phase", [](GameState& s) { s.phase = GamePhase::mainPhase; }, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Builds a fresh match for each row, so one row's change, such as the phase or the Flow,
        // cannot cause the next row's refusal.
        SetUp();
        row.change(*state);
        const std::optional<SocketIgnition> ignition = SocketIgnitions::inSlot(*state, Player::player1, 2);
        // Being refused differs from being absent: in these rows the ignition is still there to be
        // shown with its reason.
        ASSERT_TRUE(ignition.has_value());
        EXPECT_EQ(ignition->refusal, row.refusal);
        if (row.refusal) {
            // use() makes the same checks itself, even with a valid target, and a refused attempt
            // must not spend the turn's one use.
            EXPECT_EQ(SocketIgnitions::use(*state, resolver, Player::player1, 2, ally), row.refusal);
            EXPECT_FALSE(state->player1.socketSlots[2]->hasUsedIgnitionThisTurn);
        }
    }
    // The last row left the board in the main phase; a new one makes the face-down card the only
    // difference.
    SetUp();
    state->player1.socketSlots[2]->isFaceUp = false;
    EXPECT_FALSE(SocketIgnitions::inSlot(*state, Player::player1, 2).has_value()) << "a face-down card has none";
    // SetUp() fills a slot of player1 only, so the other side has no ignition to list.
    EXPECT_TRUE(SocketIgnitions::ofSide(*state, Player::player2).empty());
}

} // namespace
} // namespace zd
