/*
 * Runs BattleAbilitySystem against real GameState boards and checks both what it returns and what
 * it changes. Card effects are built by small helpers and either parsed straight into a
 * BattleAbility or put on the unit of an AbilityMatch, whose board, hand and flow the system then
 * reads and alters. The tests go from parsing, through the check made before a use and the lists
 * of legal targets, to whole uses with their cost, effect, message and log line. Refused uses must
 * leave the match as it was, which is why several can follow one another on one match.
 */
#include "game/core/systems/battle_ability_system.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "platform/log.h"
#include "support/test_cards.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

// The name doubles as the card id, so a source id and a source name read the same in later
// expectations. Stats are filled in here, which lets tests set width or is_castle through the
// pointer without creating them first.
std::shared_ptr<CardModel> unitCard(const std::string& name, int64_t hp = 10) {
    auto card = std::make_shared<CardModel>();
    card->id = name;
    card->name = name;
    card->type = "unit";
    card->stats = CardStats{};
    card->stats->hp = hp;
    return card;
}

// The trigger word is what makes the effect count as an ability. With no map given, value_map
// stays absent and the reader has to fall back on its defaults.
CardEffect battleAbility(const std::string& effect, std::optional<Json> valueMap = std::nullopt) {
    CardEffect entry;
    entry.trigger = "battle_ability";
    entry.effect = effect;
    entry.value_map = std::move(valueMap);
    return entry;
}

// Takes the effect by value, so one base effect can be reused for many cases without a cost
// leaking from one to the next. The cost goes in as raw JSON, separate from the typed record that
// withCostConfig fills.
CardEffect withCost(CardEffect entry, Json cost) {
    entry.cost = std::move(cost);
    return entry;
}

// Leaves any raw cost in place, so nesting it around withCost gives an effect that carries both
// forms and shows which one is read.
CardEffect withCostConfig(CardEffect entry, const std::string& type, int64_t amount,
                          std::optional<Json> params = std::nullopt) {
    EffectCost record;
    record.type = type;
    record.amount = amount;
    record.params = std::move(params);
    entry.cost_config = record;
    return entry;
}

BattleAbility read(const CardEffect& entry) { return BattleAbility::fromEffect(entry); }

// A 7 x 7 board of grass with player1's ability user at (3, 3) in the battle phase.
struct AbilityMatch {
    // The user pointer refers to the same object that is registered on the board, so a test can
    // change its HP or owner directly and the system sees the change.
    std::unique_ptr<GameState> state;
    std::shared_ptr<UnitOnBoard> user;
    std::map<std::string, CardModelPtr> tokens;

    // Flow starts at 5 of 10 and the hand at three cards. Tests count on these figures: a price of
    // 6 Flow or of four cards is just out of reach.
    explicit AbilityMatch(const CardEffect& ability, int64_t hp = 10, Position at = Position(3, 3)) {
        Json tiles = Json::array();
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 7; ++col) {
                tiles.push_back({{"row", row}, {"col", col}, {"type", "grass"}});
            }
        }
        state = std::make_unique<GameState>(PlayerState(test::namedCard("champ1"), {}, Player::player1, "Blue",
                                                        PlayerStateOptions().withCurrentFlow(5).withMaxFlow(10)),
                                            PlayerState(test::namedCard("champ2"), {}, Player::player2, "Red"),
                                            std::make_shared<SeededRandom>(1), 7, 7, Json{{"tiles", tiles}});
        state->phase = GamePhase::battlePhase;
        state->player1.hand = test::namedCards(3, "hand");
        auto card = unitCard("Mystic", hp);
        // The effect is copied onto the card, so a test that later edits its own entry does not
        // change the ability the user carries.
        card->effects = {ability};
        // The user is the first unit to draw an instance id. The number a summoned token gets
        // depends on this, so adding another unit before it would shift the expected ids.
        user = add(card, Player::player1, at);
    }

    // Uses a non-fatal expectation because GoogleTest's fatal assertions need a function that
    // returns void. If the placement fails the unit is still returned, and the printed position
    // tells which add went wrong.
    std::shared_ptr<UnitOnBoard> add(CardModelPtr card, std::optional<Player> owner, Position at) {
        auto unit = std::make_shared<UnitOnBoard>(std::move(card), state->generateInstanceId("unit"), owner, at);
        EXPECT_TRUE(state->placeUnit(unit, at)) << at;
        return unit;
    }
    // The hp given here is the card's full value. To get a hurt unit, tests lower currentHp
    // afterwards, so 20 followed by a currentHp of 5 leaves room for 15 points of healing.
    std::shared_ptr<UnitOnBoard> add(const std::string& name, std::optional<Player> owner, Position at,
                                     int64_t hp = 10) {
        return add(unitCard(name, hp), owner, at);
    }

    void setTile(Position at, TileType type) { state->tiles.at(at).type = type; }

    PlayerState& side() { return state->player1; }

    TokenLookup lookup() {
        // Captures this, so the function must not outlive the match. It searches the map at call
        // time, and an id that is not there gives a null card, which a summon reports as a token
        // card not found.
        return [this](const std::string& id) -> CardModelPtr {
            auto found = tokens.find(id);
            return found == tokens.end() ? nullptr : found->second;
        };
    }

    // Puts the target before the discards, the reverse of the system's own order, because most
    // calls here need just a target. A fresh lookup is made for each call, so tokens added between
    // two uses are found.
    BattleAbilityResult use(std::optional<Position> target = std::nullopt, std::vector<CardModelPtr> discard = {},
                            std::optional<int64_t> chosen = std::nullopt) {
        return BattleAbilitySystem::useBattleAbility(*user, *state, discard, target, lookup(), chosen);
    }

    BattleAbility ability() const { return *BattleAbilitySystem::getBattleAbility(*user); }
};

// Returns card names rather than instance ids, in the order of the list, so comparing with a
// vector checks the order as well as the members.
std::vector<std::string> idsOf(const std::vector<std::shared_ptr<UnitOnBoard>>& units) {
    std::vector<std::string> ids;
    for (const auto& unit : units) {
        ids.push_back(unit->card->name);
    }
    return ids;
}

// The cost is untouched and the user can still act.
void expectNothingPaid(AbilityMatch& match, size_t handSize = 3, int64_t flow = 5, int64_t hp = 10) {
    // The defaults are the figures a new AbilityMatch starts with. A test that starts elsewhere
    // must pass its own, as the one that lowers flow to 2 does.
    EXPECT_EQ(match.side().hand.size(), handSize);
    EXPECT_TRUE(match.side().discardPile.empty());
    EXPECT_EQ(match.side().currentFlow, flow);
    EXPECT_EQ(match.user->currentHp, hp);
    EXPECT_FALSE(match.user->hasMoved);
    EXPECT_FALSE(match.user->hasAttacked);
}

// --- Reading an ability ---

TEST(BattleAbilityTest, CostFormsAreReadIntoOneTypeAndAmount) {
    // The label is printed with a failed expectation, since otherwise nothing would show which row
    // of the table broke.
    struct Case {
        std::string label;
        CardEffect entry;
        std::string type;
        int64_t amount;
    };
    const auto base = battleAbility("apply_buff_self");
    // The short words flow, discard and hp become the long type names. The amount comes from count
    // before amount, so 3 beats 5, then from value, where 2.7 is cut to 2; a discard without a
    // number costs 1. A bare word or number means no cost, even when the word is a known type. An
    // unknown type becomes none in the raw form but is kept as it stands, with its amount, in the
    // typed record, which also wins when both are present.
    const std::vector<Case> cases = {
        {"no cost", base, "none", 0},
        {"short flow", withCost(base, Json{{"type", "flow"}, {"amount", 2}}), "pay_flow", 2},
        {"short discard", withCost(base, Json{{"type", "discard"}}), "discard_card", 1},
        {"count first", withCost(base, Json{{"type", "hp"}, {"count", 3}, {"amount", 5}}), "sacrifice_hp", 3},
        {"value last", withCost(base, Json{{"type", "tap"}, {"value", 2.7}}), "tap", 2},
        {"unknown short", withCost(base, Json{{"type", "gold"}, {"amount", 2}}), "none", 0},
        {"no type", withCost(base, Json{{"amount", 2}}), "none", 0},
        {"bare word", withCost(base, Json("pay_flow")), "none", 0},
        {"bare tap", withCost(base, Json("tap")), "none", 0},
        {"bare unknown", withCost(base, Json("sing")), "none", 0},
        {"number", withCost(base, Json(3)), "none", 0},
        {"record alias", withCostConfig(base, "flow", 2), "pay_flow", 2},
        {"record hp", withCostConfig(base, "sacrifice_hp", 4), "sacrifice_hp", 4},
        {"record unknown", withCostConfig(base, "gold", 2), "gold", 2},
        {"record wins", withCostConfig(withCost(base, Json{{"type", "hp"}}), "discard_card", 2), "discard_card", 2},
    };
    for (const auto& entry : cases) {
        const auto ability = read(entry.entry);
        EXPECT_EQ(ability.costType, entry.type) << entry.label;
        EXPECT_EQ(ability.costAmount, entry.amount) << entry.label;
        EXPECT_FALSE(ability.isVariableCost) << entry.label;
    }
}

// The variable type is folded into plain pay_flow with a flag beside it, so code that switches on
// the type must look at the flag to know there is a choice.
TEST(BattleAbilityTest, AVariableFlowCostReadsItsRange) {
    // The record's amount of 2 disagrees with the minimum of 1 on purpose: costAmount comes out as
    // 1, so the minimum is what counts as the base price.
    const auto ability = read(withCostConfig(battleAbility("heal_target"), "pay_flow_variable", 2,
                                             Json{{"min", 1}, {"max", 4}, {"scale_effect", 3}}));
    EXPECT_EQ(ability.costType, "pay_flow");
    EXPECT_TRUE(ability.isVariableCost);
    EXPECT_EQ(ability.minCost, 1);
    EXPECT_EQ(ability.maxCost, 4);
    EXPECT_EQ(ability.scaleEffect, 3);
    EXPECT_EQ(ability.costAmount, 1);

    // Without params both bounds fall back to the record's amount, leaving 2 as the one possible
    // payment, and the scale falls back to 1.
    const auto defaults = read(withCostConfig(battleAbility("heal_target"), "pay_flow_variable", 2));
    EXPECT_EQ(defaults.minCost, 2);
    EXPECT_EQ(defaults.maxCost, 2);
    EXPECT_EQ(defaults.scaleEffect, 1);

    // The chosen amount is held within the range; a fixed cost ignores it.
    EXPECT_EQ(ability.flowToPay(3), 3);
    EXPECT_EQ(ability.flowToPay(40), 4);
    EXPECT_EQ(ability.flowToPay(-7), 1);
    EXPECT_EQ(ability.flowToPay(std::nullopt), 1);
    const auto fixed = read(withCost(battleAbility("heal_target"), Json{{"type", "flow"}, {"amount", 2}}));
    EXPECT_EQ(fixed.flowToPay(0), 2);
    EXPECT_EQ(fixed.flowToPay(9), 2);
}

TEST(BattleAbilityTest, ParametersRangeAndGetters) {
    // Both this map and the object value below hold a range, so the result of 5 shows which is
    // read. The damage of 1 exists just in the object that gets replaced and must not survive.
    auto entry = battleAbility("apply_debuff", Json{{"range", 5}, {"name", "Hex"}});
    entry.value = Json{{"range", 9}, {"damage", 1}};
    entry.int_value = 6;
    entry.target = "target_enemy";
    auto ability = read(entry);
    EXPECT_EQ(ability.params, (Json{{"range", 5}, {"name", "Hex"}})) << "value_map replaces an object value";
    EXPECT_EQ(ability.range, 5);
    // The map has no heal_amount or damage key, so the integer 6 stands in for both getters.
    EXPECT_EQ(ability.value, 6);
    EXPECT_EQ(ability.healAmount(), 6);
    EXPECT_EQ(ability.lineDamage(), 6);
    EXPECT_TRUE(ability.requiresTargeting());

    // The condition's params are merged into the ability's own. Its range of 2.9 is cut to 2 and
    // overrides the 5, and the other key becomes readable next to the existing ones.
    EffectCondition condition;
    condition.type = "target_in_range";
    condition.params = Json{{"range", 2.9}, {"exclude_structures", true}};
    entry.effect_condition = condition;
    ability = read(entry);
    EXPECT_EQ(ability.range, 2) << "the condition's range comes first";
    EXPECT_EQ(ability.params.get()["exclude_structures"], true);

    // Pins the defaults for an effect with no parameters at all. A line needs a direction rather
    // than a target, so exactly one of the three selection questions is answered with yes.
    const auto bare = read(battleAbility("line_aoe_damage"));
    EXPECT_EQ(bare.abilityRange(), 1);
    EXPECT_EQ(bare.healAmount(), 0);
    EXPECT_EQ(bare.lineDamage(), 2);
    EXPECT_EQ(bare.lineDamageType(), "fire");
    EXPECT_FALSE(bare.hitsFriendly());
    EXPECT_FALSE(bare.tokenId());
    EXPECT_EQ(bare.placementType(), "adjacent");
    EXPECT_FALSE(bare.requiresTargeting());
    EXPECT_TRUE(bare.requiresDirectionSelection());
    EXPECT_FALSE(bare.requiresPlacement());

    auto buff = battleAbility("apply_buff_self");
    buff.target = "target_ally";
    EXPECT_TRUE(read(buff).requiresTargeting()) << "a target word asks for a target too";
    EXPECT_TRUE(read(battleAbility("summon_token")).requiresPlacement());
}

// Card order decides: the passive is passed over because of its trigger, the line attack is taken,
// and the heal behind it is ignored.
TEST(BattleAbilityTest, TheFirstBattleAbilityOfTheCardIsTheUnitsAbility) {
    AbilityMatch match(battleAbility("apply_buff_self"));
    auto card = unitCard("Twin");
    CardEffect passive;
    passive.trigger = "passive";
    passive.effect = "flying";
    card->effects = {passive, battleAbility("line_aoe_damage"), battleAbility("heal_target")};
    auto twin = match.add(card, Player::player1, Position(0, 0));
    EXPECT_EQ(BattleAbilitySystem::getBattleAbility(*twin)->effect, "line_aoe_damage");
    EXPECT_TRUE(BattleAbilitySystem::hasBattleAbility(*twin));

    auto none = match.add("Plain", Player::player1, Position(6, 6));
    EXPECT_FALSE(BattleAbilitySystem::hasBattleAbility(*none));
    // Only the trigger makes an ability: an effect merely named like one does not.
    auto namedOnly = unitCard("Pretender");
    CardEffect named;
    named.trigger = "passive";
    named.effect = "battle_ability";
    namedOnly->effects = {named};
    EXPECT_FALSE(BattleAbilitySystem::hasBattleAbility(*match.add(namedOnly, Player::player1, Position(5, 6))));
    EXPECT_EQ(BattleAbilitySystem::canUseBattleAbility(*none, *match.state).reason, "Unit has no battle ability");
    // An empty lookup is enough here, because the refusal comes before a token would be looked up.
    EXPECT_EQ(BattleAbilitySystem::useBattleAbility(*none, *match.state, {}, std::nullopt, {}).message,
              "Unit has no battle ability");
}

// --- Checks ---

TEST(BattleAbilityTest, TheCheckRefusesCostsThatCannotBePaid) {
    {
        // A sacrifice has to leave the unit alive: 3 HP minus 3 would be 0, so having exactly the
        // price is not enough. The use gives the same text as the check.
        AbilityMatch match(withCost(battleAbility("apply_buff_self"), Json{{"type", "sacrifice_hp"}, {"amount", 3}}),
                           3);
        const auto check = BattleAbilitySystem::canUseBattleAbility(*match.user, *match.state);
        EXPECT_FALSE(check.canUse);
        EXPECT_EQ(check.reason, "Would kill unit (need 3 HP, have 3)");
        EXPECT_EQ(match.use().message, "Would kill unit (need 3 HP, have 3)");
    }
    {
        AbilityMatch match(withCost(battleAbility("apply_buff_self"), Json{{"type", "flow"}, {"amount", 6}}));
        EXPECT_EQ(BattleAbilitySystem::canUseBattleAbility(*match.user, *match.state).reason,
                  "Need 6 Flow, only have 5");
    }
    {
        // Being short of cards and having none are reported differently. With three cards the
        // reply counts them; once the hand is cleared the empty-hand text comes first, although
        // four are still asked for.
        AbilityMatch match(withCost(battleAbility("apply_buff_self"), Json{{"type", "discard"}, {"count", 4}}));
        EXPECT_EQ(BattleAbilitySystem::canUseBattleAbility(*match.user, *match.state).reason,
                  "Need 4 cards to discard, only have 3");
        match.side().hand.clear();
        EXPECT_EQ(BattleAbilitySystem::canUseBattleAbility(*match.user, *match.state).reason,
                  "No cards in hand to discard");
    }
    {
        AbilityMatch match(battleAbility("apply_buff_self"));
        match.user->owner = std::nullopt;
        EXPECT_TRUE(BattleAbilitySystem::canUseBattleAbility(*match.user, *match.state).canUse)
            << "a unit without owner draws on player1's side";
    }
}

// Apart from the user the board is empty. The user is at full HP, so it is no heal target, and it
// does not count as a debuff target for itself.
TEST(BattleAbilityTest, TheCheckRefusesAbilitiesWithNothingToAimAt) {
    struct Case {
        std::string effect;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"heal_target", "No valid heal targets in range"},
        {"apply_debuff", "No valid targets in range"},
    };
    for (const auto& entry : cases) {
        AbilityMatch match(battleAbility(entry.effect));
        EXPECT_EQ(BattleAbilitySystem::canUseBattleAbility(*match.user, *match.state).reason, entry.reason);
    }

    // In the corner two of the four neighbours are off the board. A unit takes the third and a
    // blocked tile the fourth, so no cell is left.
    AbilityMatch boxed(battleAbility("summon_token"), 10, Position(0, 0));
    boxed.add("Right", Player::player2, Position(0, 1));
    boxed.setTile(Position(1, 0), TileType::blocked);
    EXPECT_EQ(BattleAbilitySystem::canUseBattleAbility(*boxed.user, *boxed.state).reason,
              "No valid placement positions");

    // Blocking the first cell of the two lines that stay on the board leaves no direction with
    // even one cell in it.
    AbilityMatch walled(battleAbility("line_aoe_damage"), 10, Position(0, 0));
    walled.setTile(Position(0, 1), TileType::blocked);
    walled.setTile(Position(1, 0), TileType::blocked);
    EXPECT_EQ(BattleAbilitySystem::canUseBattleAbility(*walled.user, *walled.state).reason,
              "No valid directions for flame wave");

    // The check lets an effect it does not know pass, since there is no target rule to apply. The
    // refusal comes later, from the use itself.
    AbilityMatch unknown(battleAbility("damage_target"));
    EXPECT_TRUE(BattleAbilitySystem::canUseBattleAbility(*unknown.user, *unknown.state).canUse);
}

// --- Targets, placements and lines ---

TEST(BattleAbilityTest, TokenPlacementsAreTheFreeStandableNeighbours) {
    // The order of the neighbours is part of the expectation, so changing the order of the search
    // breaks these comparisons even if the same cells are found.
    AbilityMatch match(battleAbility("summon_token"));
    EXPECT_EQ(BattleAbilitySystem::getValidTokenPlacements(*match.user, *match.state),
              (std::vector<Position>{{3, 2}, {3, 4}, {2, 3}, {4, 3}}))
        << "left, right, up, down";

    match.add("Left", Player::player1, Position(3, 2));
    match.setTile(Position(2, 3), TileType::blocked);
    // A cell without a tile is ruled out just like an occupied or a blocked one. Together the
    // three changes leave the right-hand neighbour.
    match.state->tiles.erase(Position(4, 3));
    EXPECT_EQ(BattleAbilitySystem::getValidTokenPlacements(*match.user, *match.state), (std::vector<Position>{{3, 4}}));

    AbilityMatch corner(battleAbility("summon_token"), 10, Position(6, 6));
    EXPECT_EQ(BattleAbilitySystem::getValidTokenPlacements(*corner.user, *corner.state),
              (std::vector<Position>{{6, 5}, {5, 6}}));
    // The check hands out the same list in validPositions, so a caller can show the choices
    // without asking for them again.
    const auto check = BattleAbilitySystem::canUseBattleAbility(*corner.user, *corner.state);
    EXPECT_TRUE(check.canUse);
    EXPECT_EQ(check.validPositions, (std::vector<Position>{{6, 5}, {5, 6}}));
}

// With range 2 from (3, 3), Ally at (3, 5) is exactly on the limit and Far at (0, 3) is one step
// beyond it. Far has 1 HP, so distance alone keeps it out.
TEST(BattleAbilityTest, HealTargetsAreHurtUnitsInRangeOfTheAllowedSide) {
    auto entry = battleAbility("heal_target", Json{{"range", 2}});
    AbilityMatch match(entry);
    match.user->currentHp = 8;
    auto ally = match.add("Ally", Player::player1, Position(3, 5), 10);
    auto enemy = match.add("Enemy", Player::player2, Position(2, 3), 10);
    match.add("Far", Player::player1, Position(0, 3), 10)->currentHp = 1;
    match.add("Whole", Player::player1, Position(4, 3), 10);
    ally->currentHp = 4;
    enemy->currentHp = 4;
    // A hurt wall and a hurt castle in range are never healed.
    auto wall = match.add("Wall", Player::player1, Position(3, 2), 10);
    // Category and the castle flag are two separate grounds for exclusion, so the wall and the
    // castle below each test one of them.
    wall->category = UnitCategory::building;
    wall->currentHp = 3;
    auto castleCard = std::make_shared<CardModel>(*unitCard("Castle", 10));
    castleCard->stats->is_castle = true;
    match.add(castleCard, Player::player1, Position(2, 2))->currentHp = 3;

    const auto& state = *match.state;
    EXPECT_EQ(idsOf(BattleAbilitySystem::getValidHealTargets(*match.user, state, read(entry))),
              (std::vector<std::string>{"Mystic", "Ally", "Enemy"}))
        << "the hurt user itself, in registration order; never full or far units";

    struct Case {
        std::string target;
        std::vector<std::string> names;
    };
    // Four of these words narrow the list to one side. target_enemy_unit does not narrow a heal,
    // though it does narrow a debuff in the next test.
    const std::vector<Case> cases = {
        {"target_ally", {"Mystic", "Ally"}},
        {"ally_unit", {"Mystic", "Ally"}},
        {"target_enemy", {"Enemy"}},
        {"enemy_unit", {"Enemy"}},
        {"target_enemy_unit", {"Mystic", "Ally", "Enemy"}},
    };
    for (const auto& side : cases) {
        // The side rule is taken from the ability passed in, not from the user's card, which keeps
        // the effect it was built with. That is why one match can serve all rows.
        entry.target = side.target;
        EXPECT_EQ(idsOf(BattleAbilitySystem::getValidHealTargets(*match.user, state, read(entry))), side.names)
            << side.target;
    }
}

// Unlike a heal, a debuff may be aimed at castles and structures unless the parameters exclude
// them. Units at 0 HP are left out.
TEST(BattleAbilityTest, DebuffTargetsLeaveOutTheUserStructuresAndFullStacks) {
    auto entry = battleAbility("apply_debuff", Json{{"range", 3}, {"name", "Hex"}, {"max_stacks", 1}});
    AbilityMatch match(entry);
    auto ally = match.add("Ally", Player::player1, Position(3, 4));
    auto hexed = match.add("Hexed", Player::player2, Position(3, 2));
    auto castleCard = unitCard("Keep", 20);
    castleCard->stats->is_castle = true;
    match.add(castleCard, Player::player2, Position(1, 3));
    auto towerCard = unitCard("Tower", 20);
    towerCard->subtype = "structure";
    match.add(towerCard, Player::player2, Position(5, 3));
    match.add("Dying", Player::player2, Position(4, 4))->currentHp = 0;
    // Three rows and three columns away is out of range 3, so the distance is not simply the
    // larger of the two differences.
    match.add("Distant", Player::player2, Position(6, 6));

    // The name has to equal the one in the parameters, because stacks are counted by it. With one
    // Hex on the unit and max_stacks 1 there is no room for another.
    BuffDebuffInstance hex("d1", BuffDebuffType::debuff, BuffDebuffCategory::curse, "Hex", DurationMode::permanent, 1,
                           1);
    hexed->addDebuff(hex);

    const auto& state = *match.state;
    EXPECT_EQ(idsOf(BattleAbilitySystem::getValidDebuffTargets(*match.user, state, read(entry))),
              (std::vector<std::string>{"Ally", "Keep", "Tower"}));

    // Raising max_stacks to 2 makes room for a second Hex, so Hexed comes back in. The structure
    // flag drops Keep and Tower, and the target word drops Ally.
    entry.value_map = Json{{"range", 3}, {"name", "Hex"}, {"max_stacks", 2}, {"exclude_structures", true}};
    entry.target = "target_enemy_unit";
    EXPECT_EQ(idsOf(BattleAbilitySystem::getValidDebuffTargets(*match.user, state, read(entry))),
              (std::vector<std::string>{"Hexed"}));

    // The user is on its own side too, yet it is still left out of the ally list.
    entry.value_map = Json{{"range", 3}, {"max_stacks", 1}};
    entry.target = "target_ally_unit";
    EXPECT_EQ(idsOf(BattleAbilitySystem::getValidDebuffTargets(*match.user, state, read(entry))),
              (std::vector<std::string>{"Ally"}));
}

// Cells are listed direction by direction, up, down, left, right, and outwards from the user
// within each. The expected vectors depend on both orders.
TEST(BattleAbilityTest, LinesStopAtTheEdgeBlockedTilesWaterAndStructures) {
    auto entry = battleAbility("line_aoe_damage");
    AbilityMatch match(entry);
    const auto& state = *match.state;
    match.setTile(Position(1, 3), TileType::blocked);
    match.add("Bystander", Player::player2, Position(3, 5));
    EXPECT_EQ(BattleAbilitySystem::getValidLineAoePositions(*match.user, state, read(entry)),
              (std::vector<Position>{{2, 3}, {4, 3}, {5, 3}, {6, 3}, {3, 2}, {3, 1}, {3, 0}, {3, 4}, {3, 5}, {3, 6}}))
        << "up stops before the blocked tile; ordinary units do not stop a line";

    // The water tile lies two cells to the left, within the line length of 2, so it is the water
    // rule and not the length that cuts this line to (3, 2).
    match.setTile(Position(3, 1), TileType::water);
    match.setTile(Position(5, 3), TileType::river);
    // A bridge lifts the water rule for its tile: (5, 3) stays in the line although it is a river.
    match.state->tiles.at(Position(5, 3)).upgrade = TileUpgrade::woodBridge();
    // At three cells away the wall is out of reach of the length 2 line below. It matters for the
    // length 6 one, which ends at (3, 5) in front of it.
    auto wall = match.add("Wall", Player::player2, Position(3, 6));
    wall->category = UnitCategory::building;
    entry.value_map = Json{{"line_length", 2}, {"stops_at_water", true}, {"stops_at_structures", true}};
    EXPECT_EQ(BattleAbilitySystem::getValidLineAoePositions(*match.user, state, read(entry)),
              (std::vector<Position>{{2, 3}, {4, 3}, {5, 3}, {3, 2}, {3, 4}, {3, 5}}));

    entry.value_map = Json{{"line_length", 6}, {"stops_at_structures", true}};
    const auto ability = read(entry);
    // The click chooses a direction and not a length.
    EXPECT_EQ(BattleAbilitySystem::getLineFromClickedPosition(*match.user, state, ability, Position(3, 4)),
              (std::vector<Position>{{3, 4}, {3, 5}}))
        << "the whole line however near the click";
    EXPECT_EQ(BattleAbilitySystem::getLineFromClickedPosition(*match.user, state, ability, Position(6, 3)),
              (std::vector<Position>{{4, 3}, {5, 3}, {6, 3}}));
    // A diagonal cell and the user's own cell both give no direction, so the line is empty. A use
    // with such a click answers that the direction is invalid.
    EXPECT_TRUE(BattleAbilitySystem::getLineFromClickedPosition(*match.user, state, ability, Position(4, 4)).empty());
    EXPECT_TRUE(BattleAbilitySystem::getLineFromClickedPosition(*match.user, state, ability, Position(3, 3)).empty());
}

// --- Uses ---

TEST(BattleAbilityTest, AVariableFlowHealTakesTheChosenFlowAndScalesTheHeal) {
    // A chosen amount is first held within 1 to 4 and then multiplied by the scale: 40 becomes 4
    // and heals 12, -3 becomes 1 and heals 3. With no choice the minimum is still paid, but the
    // heal is the plain heal_amount of 2 and not 1 times 3.
    const auto entry = withCostConfig(battleAbility("heal_target", Json{{"heal_amount", 2}, {"range", 2}}),
                                      "pay_flow_variable", 1, Json{{"min", 1}, {"max", 4}, {"scale_effect", 3}});
    struct Case {
        std::optional<int64_t> chosen;
        int64_t paid;
        int64_t healed;
    };
    const std::vector<Case> cases = {
        {3, 3, 9},
        {std::nullopt, 1, 2},
        {40, 4, 12},
        {-3, 1, 3},
    };
    for (const auto& c : cases) {
        // A new match for each row, because a successful use marks the user as moved and attacked
        // and changes flow and HP. The target has 15 HP missing, so even the heal of 12 is not cut
        // short.
        AbilityMatch match(entry);
        auto hurt = match.add("Hurt", Player::player1, Position(3, 4), 20);
        hurt->currentHp = 5;
        LogCapture capture;
        const auto result = match.use(Position(3, 4), {}, c.chosen);
        const std::string label = c.chosen ? std::to_string(*c.chosen) : "none";
        ASSERT_TRUE(result.success) << label << ": " << result.message;
        EXPECT_EQ(result.flowPaid, c.paid) << label;
        EXPECT_EQ(match.side().currentFlow, 5 - c.paid) << label;
        EXPECT_EQ(result.healedAmount, c.healed) << label;
        EXPECT_EQ(hurt->currentHp, 5 + c.healed) << label;
        EXPECT_EQ(result.targetUnitId, hurt->instanceId);
        EXPECT_EQ(result.targetPosition, Position(3, 4));
        EXPECT_EQ(result.message, "Mystic healed Hurt for " + std::to_string(c.healed) + " HP");
        EXPECT_TRUE(capture.contains("[BattleAbility] Mystic healed Hurt for " + std::to_string(c.healed) +
                                     " HP (cost: " + std::to_string(c.paid) + " Flow)"));
        EXPECT_TRUE(match.user->hasMoved);
        EXPECT_TRUE(match.user->hasAttacked);
    }

    // The minimum of 1 is affordable with 2 Flow, so the general check passes and the refusal
    // comes from the payment step. The chosen 3 is not lowered to what the side has.
    AbilityMatch poor(entry);
    poor.add("Hurt", Player::player1, Position(3, 4), 20)->currentHp = 5;
    poor.side().currentFlow = 2;
    EXPECT_EQ(poor.use(Position(3, 4), {}, 3).message, "Not enough Flow");
    expectNothingPaid(poor, 3, 2);
}

// From 8 HP a heal of 5 would reach 13, so it stops at 10 and reports the 2 points really gained.
// The target belongs to the other player, which is allowed when the effect has no target word.
TEST(BattleAbilityTest, AHealIsCappedAtMaxHp) {
    AbilityMatch match(
        withCost(battleAbility("heal_target", Json{{"heal_amount", 5}}), Json{{"type", "flow"}, {"amount", 2}}));
    auto hurt = match.add("Hurt", Player::player2, Position(2, 3), 10);
    hurt->currentHp = 8;
    const auto result = match.use(Position(2, 3), {}, 0);
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.flowPaid, 2) << "a fixed cost ignores the chosen amount";
    EXPECT_EQ(result.healedAmount, 2);
    EXPECT_EQ(hurt->currentHp, 10);
}

// The aim has to be settled before payment, since nothing here gives a cost back afterwards.
TEST(BattleAbilityTest, AWrongAimIsRefusedBeforeAnyCostIsTaken) {
    const auto flow = Json{{"type", "flow"}, {"amount", 2}};
    {
        AbilityMatch match(withCost(battleAbility("heal_target", Json{{"range", 1}}), flow));
        // This unit keeps a legal target on the board. Without it the general check would refuse
        // first and the messages about the aim would not be reached.
        match.add("Hurt", Player::player1, Position(3, 4))->currentHp = 3;
        match.add("Far", Player::player1, Position(1, 3))->currentHp = 3;
        EXPECT_EQ(match.use().message, "No target selected");
        EXPECT_EQ(match.use(Position(4, 4)).message, "No unit at target position");
        EXPECT_EQ(match.use(Position(1, 3)).message, "Target out of range");
        expectNothingPaid(match);
    }
    {
        AbilityMatch match(withCost(battleAbility("apply_debuff", Json{{"range", 1}}), flow));
        match.add("Foe", Player::player2, Position(3, 4));
        EXPECT_EQ(match.use(Position(2, 2)).message, "No unit at target position");
        expectNothingPaid(match);
    }
    {
        // The price is in HP here, so the check that nothing was paid also covers the user's own
        // health.
        AbilityMatch match(withCost(battleAbility("line_aoe_damage"), Json{{"type", "hp"}, {"amount", 2}}));
        EXPECT_EQ(match.use().message, "No direction selected");
        EXPECT_EQ(match.use(Position(2, 2)).message, "Invalid direction");
        expectNothingPaid(match);
    }
    {
        AbilityMatch match(withCost(battleAbility("damage_target"), flow));
        match.add("Foe", Player::player2, Position(3, 4));
        EXPECT_EQ(match.use(Position(3, 4)).message, "Unknown battle ability effect: damage_target");
        expectNothingPaid(match);
    }
}

// Three things are settled in turn: a position is given, the position is legal, and the token card
// exists. A valid card is offered for the discard each time, so the refusal cannot come from the
// cost.
TEST(BattleAbilityTest, ASummonChecksTheTokenBeforeTakingTheCost) {
    const auto discard = Json{{"type", "discard"}, {"count", 1}};
    AbilityMatch match(withCost(battleAbility("summon_token", Json{{"token_id", "token_imp"}}), discard));
    const auto card = match.side().hand[0];
    EXPECT_EQ(match.use(std::nullopt, {card}).message, "No target position selected");
    EXPECT_EQ(match.use(Position(1, 1), {card}).message, "Invalid placement position");
    EXPECT_EQ(match.use(Position(3, 4), {card}).message, "Token card not found: token_imp");
    expectNothingPaid(match);

    // Here the cell is legal but the ability has no token_id, which gets its own message rather
    // than a failed lookup with nothing in it.
    AbilityMatch unnamed(withCost(battleAbility("summon_token"), discard));
    EXPECT_EQ(unnamed.use(Position(3, 4), {unnamed.side().hand[0]}).message, "No token ID specified in ability");
    expectNothingPaid(unnamed);

    // A token too big for the chosen cell is refused as well.
    auto big = unitCard("Giant");
    big->rarity = "token";
    big->stats->width = 2;
    match.tokens["token_imp"] = big;
    // The cell (3, 4) is free, but a token two cells wide also needs (3, 5), which this unit
    // holds. The neighbour rule alone would have allowed the placement.
    match.add("Blocker", Player::player2, Position(3, 5));
    EXPECT_EQ(match.use(Position(3, 4), {card}).message, "Invalid placement position");
    expectNothingPaid(match);
}

TEST(BattleAbilityTest, ASummonPlacesTheTokenForTheUsersSide) {
    AbilityMatch match(
        withCost(battleAbility("summon_token", Json{{"token_id", "token_imp"}}), Json{{"type", "discard"}}));
    auto imp = unitCard("Imp", 3);
    imp->rarity = "token";
    CardEffect flying;
    flying.trigger = "passive";
    flying.effect = "flying";
    imp->effects = {flying};
    match.tokens["token_imp"] = imp;
    // Takes the middle card, so the expectations below fail if the system discards whichever card
    // comes first.
    const auto card = match.side().hand[1];

    const auto result = match.use(Position(2, 3), {card});
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.message, "Mystic summoned Imp at Position(2, 3)");
    ASSERT_TRUE(result.summonedUnit);
    EXPECT_EQ(result.summonedUnit->instanceId, "player1_token_2") << "the counter is shared with the unit ids";
    EXPECT_EQ(result.summonedUnit->owner, Player::player1);
    // The token's passive effect must already show as a status when the summon returns, without
    // any later step.
    EXPECT_TRUE(result.summonedUnit->hasStatus("flying"));
    // The board must hold the very object that is returned, so changes made through the result
    // reach the game.
    EXPECT_EQ(match.state->unitsByCell.at(Position(2, 3)), result.summonedUnit);
    EXPECT_EQ(result.discardedCards, std::vector<CardModelPtr>{card});
    EXPECT_EQ(match.side().discardPile, std::vector<CardModelPtr>{card});
    EXPECT_EQ(match.side().hand.size(), 2u);
    EXPECT_TRUE(match.user->hasMoved);
}

TEST(BattleAbilityTest, ADiscardCostOfTwoDiscardsTwoCards) {
    AbilityMatch match(withCost(battleAbility("apply_buff_self"), Json{{"type", "discard_card"}, {"count", 2}}));
    // The hand is a reference and shows its new size after the use, while first and third are
    // copied pointers that stay valid once their cards have left it.
    auto& hand = match.side().hand;
    const auto first = hand[0];
    const auto third = hand[2];
    // The number of cards is settled before whether they are in the hand. Naming one card twice
    // meets the count of two but fails the second part, because a single card cannot pay for both.
    EXPECT_EQ(match.use().message, "Must select a card to discard");
    EXPECT_EQ(match.use(std::nullopt, {first}).message, "Must select 2 cards to discard");
    EXPECT_EQ(match.use(std::nullopt, {first, third, hand[1]}).message, "Too many cards selected to discard");
    EXPECT_EQ(match.use(std::nullopt, {first, test::namedCard("stranger")}).message, "Card not in hand");
    EXPECT_EQ(match.use(std::nullopt, {third, third}).message, "Card not in hand");
    expectNothingPaid(match);

    const auto result = match.use(std::nullopt, {first, third});
    ASSERT_TRUE(result.success) << result.message;
    // The discards are reported and piled in the order they were chosen.
    EXPECT_EQ(result.discardedCards, (std::vector<CardModelPtr>{first, third}));
    EXPECT_EQ(match.side().discardPile, (std::vector<CardModelPtr>{first, third}));
    EXPECT_EQ(hand.size(), 1u);
}

TEST(BattleAbilityTest, ADebuffIsBuiltFromTheParameters) {
    AbilityMatch match(battleAbility("apply_debuff", Json{{"range", 2},
                                                          {"name", "Frostbite"},
                                                          {"category", "curse"},
                                                          {"duration_mode", "battle_based"},
                                                          {"duration", 2},
                                                          {"stats", {{"atk", -2.8}, {"speed", -1}}},
                                                          {"icon_id", "debuff_frost"},
                                                          {"max_stacks", 3}}));
    // This one number is written into both the turn and the battle phase fields of the debuff, so
    // it is set to a value that a default would not match.
    match.state->turnNumber = 4;
    auto foe = match.add("Foe", Player::player2, Position(3, 5));
    LogCapture capture;
    const auto result = match.use(Position(3, 5));
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.message, "Mystic applied Frostbite to Foe");
    EXPECT_EQ(result.targetUnitId, foe->instanceId);
    EXPECT_TRUE(capture.contains("[BattleAbility] Mystic applied Frostbite to Foe for 2 turns"));
    ASSERT_EQ(foe->debuffs.size(), 1u);
    const auto& debuff = foe->debuffs.front();
    // rfind with position 0 finds the text just at the very start, so this tests a prefix. The
    // rest of the id is left open.
    EXPECT_EQ(debuff.id.rfind("debuff_" + match.user->instanceId + "_", 0), 0u) << debuff.id;
    EXPECT_EQ(debuff.type, BuffDebuffType::debuff);
    EXPECT_EQ(debuff.category, BuffDebuffCategory::curse);
    EXPECT_EQ(debuff.durationMode, DurationMode::battleBased);
    EXPECT_EQ(debuff.remainingDuration, 2);
    EXPECT_EQ(debuff.maxDuration, 2);
    EXPECT_EQ(debuff.maxStacks, 3);
    EXPECT_EQ(debuff.sourceCardId, "Mystic");
    EXPECT_EQ(debuff.sourceName, "Mystic");
    EXPECT_EQ(debuff.iconId, "debuff_frost");
    EXPECT_EQ(debuff.appliedTurn, 4);
    EXPECT_EQ(debuff.appliedBattlePhase, 4);
    // Fractions are cut towards zero: -2.8 becomes -2, where rounding down would give -3.
    EXPECT_EQ(debuff.statModifiers, (StatMap{{"atk", -2}, {"speed", -1}}));
    EXPECT_EQ(foe->buffAtkBonus(), -2) << "the unit's buff layer was rebuilt";
}

TEST(BattleAbilityTest, ASelfBuffFallsBackToDefaultsAndAddsItsStatus) {
    // Neither word is a known value, and neither causes a refusal: the category falls back to
    // magical and the duration mode to turn based. The missing name becomes Buff, the duration 1,
    // and the stack limit stays unset.
    AbilityMatch match(battleAbility("apply_buff_self", Json{{"category", "holy"}, {"duration_mode", "forever"}}));
    LogCapture capture;
    auto result = match.use();
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.message, "Mystic gained Buff");
    EXPECT_EQ(result.targetPosition, Position(3, 3));
    EXPECT_EQ(result.targetUnitId, match.user->instanceId);
    ASSERT_EQ(match.user->buffs.size(), 1u);
    EXPECT_EQ(match.user->buffs[0].category, BuffDebuffCategory::magical);
    EXPECT_EQ(match.user->buffs[0].durationMode, DurationMode::turnBased);
    EXPECT_EQ(match.user->buffs[0].remainingDuration, 1);
    EXPECT_FALSE(match.user->buffs[0].maxStacks);
    EXPECT_TRUE(capture.contains("[BattleAbility] Mystic applied Buff to self for 1 turn"));
    // The buff's name is also added as a status effect, so code that looks for a status can find
    // the buff by name.
    EXPECT_EQ(std::count(match.user->statusEffects.begin(), match.user->statusEffects.end(), "Buff"), 1);

    // The camel case spelling of the mode is accepted as well as the one with an underscore used
    // for the debuff. The log counts battle phases for this mode and turns for the other.
    AbilityMatch phases(
        battleAbility("apply_buff_self", Json{{"name", "Fury"}, {"duration_mode", "battleBased"}, {"duration", 3}}));
    // The user already has the status, so applying the buff must not list it a second time.
    phases.user->addStatusEffect("Fury");
    result = phases.use();
    ASSERT_TRUE(result.success);
    EXPECT_TRUE(capture.contains("[BattleAbility] Mystic applied Fury to self for 3 battle phases"));
    EXPECT_EQ(std::count(phases.user->statusEffects.begin(), phases.user->statusEffects.end(), "Fury"), 1);
}

TEST(BattleAbilityTest, AFlameWaveMarksItsLineAndDealsNoDamage) {
    // The cost record uses the short word "flow", which is charged like "pay_flow".
    AbilityMatch match(withCostConfig(battleAbility("line_aoe_damage", Json{{"damage", 4}}), "flow", 1));
    match.setTile(Position(1, 3), TileType::blocked);
    auto foe = match.add("Foe", Player::player2, Position(2, 3));
    LogCapture capture;
    // The click lies beyond the blocked tile and still picks the upward direction. It is kept as
    // the target position although the line ends at (2, 3), so the two results differ.
    const auto result = match.use(Position(0, 3));
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.message, "Mystic unleashed Flame Wave!");
    EXPECT_EQ(result.affectedPositions, std::vector<Position>{Position(2, 3)}) << "the blocked tile ends the line";
    EXPECT_EQ(result.targetPosition, Position(0, 3));
    EXPECT_EQ(result.flowPaid, 1);
    EXPECT_EQ(match.side().currentFlow, 4);
    // Foe stands on the one affected cell and keeps its 10 HP in spite of the damage of 4. The use
    // just reports the cells, so a caller must not take the damage as done.
    EXPECT_EQ(foe->currentHp, 10);
    EXPECT_TRUE(capture.contains("[BattleAbility] Mystic used Flame Wave targeting 1 tiles"));
}

} // namespace
} // namespace zd
