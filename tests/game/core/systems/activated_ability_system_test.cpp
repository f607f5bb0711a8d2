/*
 * Exercises activated abilities from parsing a card effect, through the checks that allow or
 * refuse a use, to paying costs and applying the effect. Parsing tests work on an ability alone,
 * while the others build a Match, which joins a real game state, one unit and the system under
 * test. A test usually adjusts flow, HP, mana or phase directly, calls check or use, then compares
 * the result, the changed state and the captured log lines. Usage counts live in the system and
 * outlast a use, so a test that repeats a limited ability has to reset them in between.
 */
#include "game/core/systems/activated_ability_system.h"

#include "rule_test_units.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "platform/log.h"
#include "support/test_cards.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

EffectCost cost(const std::string& type, int64_t amount) { return test::costOf(type, amount); }

// Leaving the frequency empty matters: such an ability gets the default of one use, in the main
// phase only. Tests that run in the battle phase therefore pass a word explicitly.
CardEffect ability(const std::string& effect, std::vector<EffectCost> costs = {},
                   std::optional<std::string> frequency = std::nullopt, std::optional<Json> valueMap = std::nullopt) {
    return test::activatedAbilityOf(effect, std::move(costs), std::move(frequency), std::move(valueMap));
}

// Starting and maximum mana share one value, and the default of 0 gives a unit that is refused a
// mana cost for having no pool at all, not for having too little. The name set here turns up in
// the result messages and log lines.
CardModelPtr unitCard(std::vector<CardEffect> effects, int64_t hp = 10, int64_t mana = 0) {
    auto card = std::make_shared<CardModel>();
    card->id = "adept";
    card->name = "Adept";
    card->type = "unit";
    card->stats = CardStats{};
    card->stats->hp = hp;
    card->stats->startingMana = mana;
    card->stats->maximumMana = mana;
    card->effects = std::move(effects);
    return card;
}

// A match in player1's main phase with a small open board and one unit of player1.
struct Match {
    std::unique_ptr<GameState> state;
    std::shared_ptr<UnitOnBoard> unit;
    ActivatedAbilitySystem system;
    std::vector<std::string> logged;

    // The callback captures this, so a Match has to stay where it was built; moving it would leave
    // the system logging into the old object. The vector is declared after the system and so is
    // constructed later, which means the callback must not run until construction is over.
    explicit Match(std::vector<CardEffect> effects, int64_t hp = 10, int64_t mana = 0)
        : system({}, [this](const std::string& line) { logged.push_back(line); }) {
        Json tiles = Json::array();
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 5; ++col) {
                tiles.push_back({{"row", row}, {"col", col}, {"type", "grass"}});
            }
        }
        // Player1 starts with 5 flow under a cap of 10 and three cards in the deck; the flow and
        // draw tests count from these numbers. The fixed seed keeps runs repeatable.
        state = std::make_unique<GameState>(PlayerState(test::namedCard("champ1"), test::namedCards(3, "deck"),
                                                        Player::player1, "Blue",
                                                        PlayerStateOptions().withCurrentFlow(5).withMaxFlow(10)),
                                            PlayerState(test::namedCard("champ2"), {}, Player::player2, "Red"),
                                            std::make_shared<SeededRandom>(1), 5, 5, Json{{"tiles", tiles}});
        state->phase = GamePhase::mainPhase;
        // Assigning the hand after construction makes it exactly hand0, hand1 and hand2, so later
        // size checks and logged card names are predictable.
        state->player1.hand = test::namedCards(3, "hand");
        // The id "unit_1" is the key under which the usage tracker counts this unit's abilities.
        // The position here and the one given to placeUnit have to agree.
        unit = std::make_shared<UnitOnBoard>(unitCard(std::move(effects), hp, mana), "unit_1", Player::player1,
                                             Position(2, 2));
        state->placeUnit(unit, Position(2, 2));
    }

    PlayerState& side() { return state->player1; }
    // The phase is passed separately from the state, so it is read afresh at each call and a test
    // may change it in between.
    AbilityCheckResult check(int64_t index = 0) const {
        return system.canUseAbility(*unit, index, *state, state->phase);
    }
    AbilityUseResult use(int64_t index = 0, std::vector<CardModelPtr> discard = {}) {
        return system.useAbility(*unit, index, *state, discard);
    }
};

// --- Reading abilities ---

TEST(ActivatedAbilityTest, FrequencyWordsGiveTheirUsesPerTurn) {
    struct Case {
        std::optional<std::string> word;
        AbilityFrequency frequency;
        int64_t uses;
    };
    // Two rows show how bad words degrade. "twice_per_turn" has no leading number and falls back
    // to the default, one use per main phase. The twenty-digit count does not fit in 64 bits, yet
    // its form is recognised, so it keeps the per-turn frequency and only the count falls back to
    // 1.
    const std::vector<Case> cases = {
        {std::nullopt, AbilityFrequency::oncePerMainPhase, 1},
        {"once_per_main_phase", AbilityFrequency::oncePerMainPhase, 1},
        {"once_per_turn", AbilityFrequency::oncePerTurn, 1},
        {"unlimited", AbilityFrequency::unlimited, 999},
        {"3_per_turn", AbilityFrequency::oncePerTurn, 3},
        {"up_to_12_per_turn", AbilityFrequency::oncePerTurn, 12},
        {"twice_per_turn", AbilityFrequency::oncePerMainPhase, 1},
        {"99999999999999999999_per_turn", AbilityFrequency::oncePerTurn, 1},
        {"sometimes", AbilityFrequency::oncePerMainPhase, 1},
    };
    for (const auto& entry : cases) {
        const auto read = ActivatedAbility::fromEffect(ability("draw_cards", {}, entry.word));
        EXPECT_EQ(read.frequency, entry.frequency) << entry.word.value_or("(none)");
        EXPECT_EQ(read.usesPerTurn, entry.uses) << entry.word.value_or("(none)");
    }
}

TEST(ActivatedAbilityTest, UnknownAndNoneCostsAreDroppedWithAConsoleLine) {
    // Parsing has no system callback to report to, so its warnings go to the platform log. The
    // capture must exist before fromEffect runs.
    LogCapture capture;
    const auto read = ActivatedAbility::fromEffect(
        ability("draw_cards",
                {cost("flow", 2), cost("none", 0), cost("pay_flow_variable", 1), cost("tapp", 0), cost("tap", 0)}));
    // Of five components only flow and tap remain, in card order. The main cost type is that of
    // the first one kept, and tap is labelled without an amount.
    ASSERT_EQ(read.costs.size(), 2u);
    EXPECT_EQ(read.costs[0], (AbilityCost{AbilityCostType::payFlow, 2}));
    EXPECT_EQ(read.costs[1], (AbilityCost{AbilityCostType::tap, 0}));
    EXPECT_EQ(read.costLabel(), "2 Flow + Tap");
    EXPECT_EQ(read.costType(), AbilityCostType::payFlow);
    EXPECT_TRUE(capture.contains(
        "[ActivatedAbility] Unknown cost type \"pay_flow_variable\" on draw_cards — ignoring this cost component"));
    EXPECT_TRUE(capture.contains("[ActivatedAbility] Unknown cost type \"tapp\" on draw_cards"));
}

TEST(ActivatedAbilityTest, CostLabelsAndAmounts) {
    const auto read = ActivatedAbility::fromEffect(
        ability("x", {cost("discard", 1), cost("gold", 3), cost("mana", 2), cost("hp", 4), cost("gold", 9)}));
    EXPECT_EQ(read.costLabel(), "Discard 1 + 3 Gold + 2 Mana + 4 HP + 9 Gold");
    // Repeated types are neither merged nor summed: the label shows both gold parts, while the
    // amount is 3, not 12. A type that is absent reads as 0.
    EXPECT_EQ(read.amountFor(AbilityCostType::payGold), 3) << "the first component of the type";
    EXPECT_EQ(read.amountFor(AbilityCostType::payFlow), 0);

    const auto free = ActivatedAbility::fromEffect(ability("x"));
    EXPECT_TRUE(free.costs.empty());
    EXPECT_EQ(free.costLabel(), "Free");
    EXPECT_EQ(free.costType(), AbilityCostType::none);
    EXPECT_EQ(AbilityCost{AbilityCostType::none}.label(), "Free");

    // Matching is case-sensitive. An unknown word gives no value, which has to stay distinct from
    // the known word "none".
    EXPECT_FALSE(abilityCostTypeFromString("Flow"));
    EXPECT_EQ(abilityCostTypeFromString("none"), AbilityCostType::none);
}

TEST(ActivatedAbilityTest, ParametersComeFromTheFirstValueGiven) {
    // The sources are tried in the order int_value, value_map, value, and the first one present is
    // used alone. Once int_value is set to 4 below, the params hold just that number and token_id
    // is gone.
    auto entry = ability("summon_token", {}, std::nullopt, Json{{"token_id", "token_imp"}});
    entry.value = Json(7);
    auto read = ActivatedAbility::fromEffect(entry);
    EXPECT_EQ(read.params, (Json{{"token_id", "token_imp"}})) << "value_map wins over value";
    EXPECT_EQ(read.tokenId(), "token_imp");
    // The map names no placement, so this is the default.
    EXPECT_EQ(read.placementType(), "adjacent");

    entry.int_value = 4;
    EXPECT_EQ(ActivatedAbility::fromEffect(entry).params, (Json{{"value", 4}})) << "int_value comes first";

    CardEffect plain = ability("x");
    plain.value = Json(3);
    EXPECT_EQ(ActivatedAbility::fromEffect(plain).params, (Json{{"value", 3}}));
    // A plain value is wrapped as a parameter when it is a number; a string yields an empty
    // object, and so no token id.
    plain.value = Json("lots");
    EXPECT_EQ(ActivatedAbility::fromEffect(plain).params, Json::object());
    EXPECT_FALSE(ActivatedAbility::fromEffect(plain).tokenId());
}

TEST(ActivatedAbilityTest, AbilitiesAreListedInCardOrder) {
    CardEffect passive;
    passive.trigger = "passive";
    passive.effect = "flying";
    // The passive effect sits between the two activated ones to show that indexes count activated
    // abilities only: heal_self is third on the card but has index 1.
    Match match({ability("draw_cards"), passive, ability("heal_self")});
    const auto abilities = ActivatedAbilitySystem::getActivatedAbilities(*match.unit);
    ASSERT_EQ(abilities.size(), 2u);
    EXPECT_EQ(abilities[0].effect, "draw_cards");
    EXPECT_EQ(abilities[1].effect, "heal_self");
    EXPECT_EQ(abilities[1].description, "does heal_self");
    EXPECT_TRUE(ActivatedAbilitySystem::hasActivatedAbilities(*match.unit));

    Match none({passive});
    EXPECT_FALSE(ActivatedAbilitySystem::hasActivatedAbilities(*none.unit));
    // The card does have an effect at position 0, but it is passive, so index 0 is still invalid.
    EXPECT_EQ(none.check().reason, "Invalid ability index");
}

// --- Checks ---

TEST(ActivatedAbilityTest, ChecksRefuseInOrder) {
    // Each step below breaks one condition and restores it before the next, so every refusal has a
    // single cause. Keep that pairing when adding a step.
    Match match({ability("draw_cards", {cost("pay_flow", 2)})});
    EXPECT_TRUE(match.check().canUse);
    EXPECT_EQ(match.check(1).reason, "Invalid ability index");
    EXPECT_EQ(match.check(-1).reason, "Invalid ability index");

    match.state->phase = GamePhase::battlePhase;
    EXPECT_EQ(match.check().reason, "Can only use during Main Phase") << "no frequency means the main phase only";
    match.state->phase = GamePhase::mainPhase;

    match.side().currentFlow = 1;
    EXPECT_EQ(match.check().reason, "Need 2 flow (have 1)");
    match.side().currentFlow = 2;

    match.state->currentPlayer = Player::player2;
    EXPECT_EQ(match.check().reason, "Not your unit");
    match.state->currentPlayer = Player::player1;

    match.unit->currentHp = 0;
    EXPECT_EQ(match.check().reason, "Unit is dead");
    match.unit->currentHp = 10;

    // A unit without an owner has no side whose pools could pay. The use call must give the same
    // refusal as the check.
    match.unit->owner = std::nullopt;
    EXPECT_EQ(match.check().reason, "Neutral units cannot use abilities");
    EXPECT_EQ(match.use().message, "Neutral units cannot use abilities");
}

TEST(ActivatedAbilityTest, EachCostTypeIsCheckedAgainstItsPool) {
    struct Case {
        EffectCost component;
        std::string reason;
    };
    // Each amount is just out of reach of the fixture: 4 cards against a hand of 3, and 10 HP from
    // a unit with 10, which would leave it at 0. A sacrifice must leave the unit alive.
    const std::vector<Case> cases = {
        {cost("discard_card", 4), "Need 4 card(s) to discard"},
        {cost("pay_gold", 3), "Need 3 gold (have 0)"},
        {cost("pay_mana", 1), "This unit has no mana pool"},
        {cost("sacrifice_hp", 10), "Not enough HP to sacrifice (would kill unit)"},
    };
    for (const auto& entry : cases) {
        // An unlimited ability is not bound to the main phase, so in the battle phase the cost is
        // the only thing left to refuse it.
        Match match({ability("tap_for_buff", {entry.component}, "unlimited")});
        match.state->phase = GamePhase::battlePhase;
        const auto check = match.check();
        EXPECT_FALSE(check.canUse) << entry.reason;
        EXPECT_EQ(check.reason, entry.reason);
    }

    Match tapped({ability("tap_for_buff", {cost("tap", 0)}, "once_per_turn")});
    tapped.unit->isTapped = true;
    EXPECT_EQ(tapped.check().reason, "Unit is already tapped");

    // Here the pool exists with a maximum of 5 but holds 2, so the refusal names the shortfall
    // instead of a missing pool.
    Match mana({ability("tap_for_buff", {cost("pay_mana", 3)})}, 10, 5);
    mana.unit->currentMana = 2;
    EXPECT_EQ(mana.check().reason, "Need 3 mana (have 2)");
}

// --- Uses ---

TEST(ActivatedAbilityTest, ACountedFrequencyAllowsThatManyUsesUntilTheTurnResets) {
    Match match({ability("tap_for_buff", {}, "3_per_turn")});
    // A counted frequency also works outside the main phase, unlike the default one.
    match.state->phase = GamePhase::battlePhase;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(match.use().success) << "use " << i + 1;
    }
    EXPECT_EQ(match.check().reason, "Already used this ability this turn");
    const auto fourth = match.use();
    EXPECT_FALSE(fourth.success);
    EXPECT_EQ(fourth.message, "Already used this ability this turn");
    // The refused fourth attempt is not counted, so the tally stays at 3.
    EXPECT_EQ(match.system.usageTracker.getUsageCount("unit_1", 0), 3);

    match.system.resetTurnUsage();
    EXPECT_EQ(match.system.usageTracker.getUsageCount("unit_1", 0), 0);
    EXPECT_TRUE(match.check().canUse);
    EXPECT_EQ(match.logged.back(), "[ActivatedAbility] Reset all ability usage for new turn");
}

TEST(ActivatedAbilityTest, FlowAndTapArePaidAndTheUseIsCounted) {
    Match match({ability("tap_for_buff", {cost("pay_flow", 2), cost("tap", 0)})});
    match.side().currentFlow = 2;
    const auto result = match.use();
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.message, "Adept: does tap_for_buff");
    EXPECT_EQ(match.side().currentFlow, 0);
    EXPECT_TRUE(match.unit->isTapped);
    // By now the flow is spent and the unit tapped as well, so three refusals would apply; the
    // message shows which comes first.
    EXPECT_EQ(match.use().message, "Already used this ability this turn") << "the count is checked before the tap";

    // The order is fixed: the announcement, then the costs as the card lists them, then the
    // effect. The size assertion guards the iterator range taken below.
    const std::vector<std::string> expected = {"[ActivatedAbility] Adept using ability: tap_for_buff",
                                               "[ActivatedAbility]   Paid 2 flow", "[ActivatedAbility]   Unit tapped",
                                               "[ActivatedAbility]   Would apply buff (needs buff system)"};
    ASSERT_GE(match.logged.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(match.logged.begin(), match.logged.begin() + 4), expected);
}

TEST(ActivatedAbilityTest, TwoAbilitiesOfOneUnitAreCountedApart) {
    // Uses are keyed by unit id and ability index together, so spending index 0 leaves index 1
    // available.
    Match match({ability("tap_for_buff"), ability("sacrifice_for_damage")});
    EXPECT_TRUE(match.use(0).success);
    EXPECT_FALSE(match.check(0).canUse);
    EXPECT_TRUE(match.check(1).canUse);
    EXPECT_TRUE(match.use(1).success);
}

TEST(ActivatedAbilityTest, DiscardForFlowDiscardsTheChosenCardAndGainsUpToTheCap) {
    Match match({ability("discard_for_flow", {cost("discard_card", 1)}, std::nullopt, Json{{"flow_gain", 3}})});
    // Taking the middle card shows that the selection is honoured, not simply the first card in
    // hand. The pointer is copied because the use removes it from the hand.
    const auto chosen = match.side().hand[1];
    match.side().currentFlow = 4;
    auto result = match.use(0, {chosen});
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.flowGained, 3);
    EXPECT_EQ(match.side().currentFlow, 7);
    EXPECT_EQ(match.side().hand.size(), 2u);
    EXPECT_EQ(match.side().discardPile, std::vector<CardModelPtr>{chosen});

    // Near the cap only the room left is gained.
    match.system.resetTurnUsage();
    match.side().currentFlow = 9;
    result = match.use(0, {match.side().hand[0]});
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.flowGained, 1);
    EXPECT_EQ(match.side().currentFlow, 10);

    // Flow already above the cap is neither raised nor cut.
    match.system.resetTurnUsage();
    match.side().currentFlow = 12;
    result = match.use(0, {match.side().hand[0]});
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.flowGained, 0);
    EXPECT_EQ(match.side().currentFlow, 12);
}

TEST(ActivatedAbilityTest, ADiscardCostTakesAsManyCardsAsItNames) {
    // With no frequency limit in the way, the refusals below come from the card selection alone.
    Match match({ability("discard_for_flow", {cost("discard_card", 2)}, "unlimited")});
    auto& hand = match.side().hand;
    const auto first = hand[0];
    const auto second = hand[2];

    EXPECT_EQ(match.use(0, {}).message, "Must select a card to discard");
    EXPECT_EQ(match.use(0, {first}).message, "Must select 2 cards to discard");
    EXPECT_EQ(match.use(0, {first, second, hand[1]}).message, "Too many cards selected to discard");
    EXPECT_EQ(match.use(0, {first, test::namedCard("elsewhere")}).message, "Card not in hand");
    // Each selected entry has to match its own copy in the hand, so naming one card twice fails on
    // the second.
    EXPECT_EQ(match.use(0, {first, first}).message, "Card not in hand") << "one copy cannot pay twice";
    // The whole selection is validated before anything is paid; otherwise a valid first card would
    // be lost when the second proved wrong.
    EXPECT_EQ(hand.size(), 3u) << "refusals change nothing";
    EXPECT_EQ(match.side().currentFlow, 5);
    EXPECT_EQ(match.system.usageTracker.getUsageCount("unit_1", 0), 0);

    // Clearing drops earlier lines so that index 0 is the announcement and the discards follow at
    // 1 and 2, in the order selected.
    match.logged.clear();
    const auto result = match.use(0, {first, second});
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(hand.size(), 1u);
    EXPECT_EQ(match.side().discardPile, (std::vector<CardModelPtr>{first, second}));
    EXPECT_EQ(match.logged[1], "[ActivatedAbility]   Discarded: hand0");
    EXPECT_EQ(match.logged[2], "[ActivatedAbility]   Discarded: hand2");
}

TEST(ActivatedAbilityTest, DrawCardsStopsAtAnEmptyDeck) {
    Match match({ability("draw_cards", {}, std::nullopt, Json{{"card_count", 2}})});
    // The ability asks for 2 cards but the deck holds 1. The use still succeeds, reports the 1
    // card drawn and leaves 3 + 1 = 4 in hand.
    match.side().deck.resize(1);
    const auto result = match.use();
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.cardsDrawn, 1);
    EXPECT_EQ(match.side().hand.size(), 4u);
    EXPECT_EQ(match.logged.back(), "[ActivatedAbility]   Deck empty, cannot draw");
}

TEST(ActivatedAbilityTest, HealSelfHealsUpToMaxHpAndIsRefusedAtFullHp) {
    Match match({ability("heal_self", {}, "unlimited", Json{{"amount", 5}})});
    // Full HP is refused at the check, before any cost or use is spent.
    EXPECT_EQ(match.check().reason, "Already at full HP");
    match.unit->currentHp = 9;
    const auto result = match.use();
    ASSERT_TRUE(result.success);
    // The result reports the HP really gained: 9 + 5 is capped at 10, so 1 and not 5.
    EXPECT_EQ(result.hpHealed, 1);
    EXPECT_EQ(match.unit->currentHp, 10);
    EXPECT_EQ(match.logged.back(), "[ActivatedAbility]   Healed 1 HP (10/10)");
}

TEST(ActivatedAbilityTest, GoldManaAndHpArePaidAndReported) {
    // An effect the system does not know still counts as a successful use: the costs are paid (5 -
    // 2 gold, 5 - 3 mana, 10 - 4 HP) and only a log line tells of it.
    Match match({ability("mystery", {cost("gold", 2), cost("mana", 3), cost("hp", 4)})}, 10, 5);
    match.side().gold = 5;
    match.unit->currentMana = 5;
    const auto result = match.use();
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(match.side().gold, 3);
    EXPECT_EQ(match.unit->currentMana, 2);
    EXPECT_EQ(match.unit->currentHp, 6);
    EXPECT_EQ(result.manaSpent, 3);
    EXPECT_EQ(result.hpSacrificed, 4);
    EXPECT_EQ(result.flowGained, 0);
    EXPECT_EQ(match.logged[2], "[ActivatedAbility]   Paid 3 mana (2/5 left)");
    EXPECT_EQ(match.logged.back(), "[ActivatedAbility]   Unknown effect type: mystery");
}

TEST(ActivatedAbilityTest, WithoutALogCallbackNothingIsLogged) {
    Match match({ability("summon_token")});
    // The callback may be cleared at any time, so the system has to test it before calling. The
    // capture then shows that lines do not go to the platform log instead.
    match.system.log = nullptr;
    LogCapture capture;
    EXPECT_TRUE(match.use().success);
    match.system.resetTurnUsage();
    EXPECT_FALSE(capture.contains("[ActivatedAbility]"));
}

} // namespace
} // namespace zd
