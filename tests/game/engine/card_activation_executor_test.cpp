/*
 * Plays cards through the two steps of an activation and checks what each step changes.
 * startActivation tests the play, answers with a refusal text or no value, takes most costs and
 * puts the card on a queue; resolve later takes the oldest entry and places the unit, finishes the
 * spell, records the trap or equips the item. Between the two the board may change, so several
 * tests alter it there and look for a refund or a fizzle. Small builders make the cards, and the
 * fixture supplies the board, the queue and the records of summons and casts.
 */
#include "card_play_fixture.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace zd::test {
namespace {

using CardActivationExecutorTest = CardPlayTest;

// By default the filter bars structures along with the champion. With excludeChampion false the
// cost carries no filter at all, which is not the same as a filter whose flags are off.
CardModelPtr tributeCard(int64_t count, bool excludeChampion = true) {
    return cardOf("devourer", "unit", 2, [&](CardModel& card) {
        CastCost cost;
        cost.type = "sacrifice_units";
        cost.count = count;
        if (excludeChampion) {
            cost.filter = CastCostFilter{};
            cost.filter->exclude_champion = true;
            cost.filter->exclude_structure = true;
        }
        card.cast_cost = cost;
    });
}

// The meaning of count follows the type: cards for discard_cards, hit points for pay_hp. The Flow
// cost of 1 comes on top.
CardModelPtr costedSpell(const std::string& type, int64_t count) {
    return cardOf("costed", "spell", 1, [&](CardModel& card) {
        CastCost cost;
        cost.type = type;
        cost.count = count;
        card.cast_cost = cost;
    });
}

CardModelPtr spellWith(const std::string& effectName) {
    return cardOf("spell_" + effectName, "spell", 1,
                  [&](CardModel& card) { card.effects.push_back(playEffectOf("on_play", effectName)); });
}

// An item has two prices: cost is for casting the card, equipCost is due when it reaches a unit.
CardModelPtr itemCard(int64_t cost, int64_t equipCost) {
    return cardOf("sword", "item", cost, [&](CardModel& card) {
        card.item_config = ItemConfig{};
        card.item_config->equip_cost = equipCost;
    });
}

// The one item slot makes the unit a valid target for items; a unit placed without this setup is
// refused as a target.
UnitSetup soldierAt(const std::string& id, Position cell, Player owner = Player::player1) {
    return {id, owner, cell, [](CardModel& card) { card.stats->item_slots = 1; }};
}

// Each case starts from a fresh board, arranges an obstacle and expects the exact refusal.
// Refusals must come before a cost is taken, since a card turned down after paying would leave the
// player with a loss.
TEST_F(CardActivationExecutorTest, EveryRefusalLeavesHandFlowAndQueueAsTheyWere) {
    struct Case {
        std::string name;
        // Sets the match up and returns the card and the options of the play.
        std::function<std::pair<CardModelPtr, StartActivationOptions>()> arrange;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"not in hand",
         [&] {
             return std::pair{cardOf("loose", "unit"), StartActivationOptions{}};
         },
         "Card not in hand"},
        {"not in a socket",
         [&] {
             return std::pair{inHand(spellWith("draw")), StartActivationOptions{}.withFromSocket()};
         },
         "Card not in socket"},
        {"short of Flow",
         [&] {
             return std::pair{inHand(cardOf("dear", "unit", 6)), StartActivationOptions{}};
         },
         "Not enough Flow (need 6, have 5)"},
        {"outside the main phase",
         [&] {
             state->phase = GamePhase::battlePhase;
             return std::pair{inHand(cardOf("soldier", "unit")), StartActivationOptions{}};
         },
         "Can only play cards during Main Phase"},
        {"hero already controlled",
         [&] {
             const auto hero = inHand(cardOf("hero", "unit", 1, [](CardModel& c) { c.stats->isHeroUnit = true; }));
             state->placeUnit(std::make_shared<UnitOnBoard>(hero, "hero_1", Player::player1, Position(14, 9)), {14, 9});
             return std::pair{hero, StartActivationOptions{}};
         },
         "You already control a hero"},
        {"tribute missing",
         [&] {
             return std::pair{inHand(tributeCard(2)), StartActivationOptions{}};
         },
         "Card requires tribute - select 2 units to sacrifice"},
        {"too few tributes",
         [&] {
             const auto one = place(*state, soldierAt("one", {12, 5}));
             // The same unit named twice counts once, hence "selected 1".
             return std::pair{inHand(tributeCard(2)), StartActivationOptions{}.withTributeUnits({one, one})};
         },
         "Need 2 tribute units (selected 1)"},
        {"champion as tribute",
         [&] {
             const auto one = place(*state, soldierAt("one", {12, 5}));
             // Two different units satisfy the count, so the refusal comes from the filter that
             // bars the champion.
             return std::pair{inHand(tributeCard(2)), StartActivationOptions{}.withTributeUnits({one, champion})};
         },
         "champ_card cannot be tributed for this summon"},
        {"enemy unit as tribute without a tribute cost",
         [&] {
             const auto enemy = place(*state, soldierAt("enemy", {2, 5}, Player::player2));
             // The card asks for no tribute, yet a unit offered with it is still checked for its
             // owner.
             return std::pair{inHand(cardOf("soldier", "unit")), StartActivationOptions{}.withTributeUnits({enemy})};
         },
         "enemy_card cannot be tributed for this summon"},
        {"tribute no longer on the board",
         [&] {
             const auto gone = place(*state, soldierAt("gone", {12, 5}));
             state->removeUnit(gone);
             return std::pair{inHand(cardOf("soldier", "unit")), StartActivationOptions{}.withTributeUnits({gone})};
         },
         "gone_card cannot be tributed for this summon"},
        {"hand too small to discard",
         [&] {
             inHand(cardOf("other", "trap"));
             // The hand holds two cards, but the spell being cast cannot pay for itself, so one is
             // left.
             return std::pair{inHand(costedSpell("discard_cards", 2)), StartActivationOptions{}};
         },
         "Need 2 cards to discard (have 1)"},
        {"discard selection too short",
         [&] {
             inHand(cardOf("other", "trap"));
             inHand(cardOf("third", "trap"));
             return std::pair{inHand(costedSpell("discard_cards", 2)),
                              StartActivationOptions{}.withDiscardedCardIndices({0})};
         },
         "Select 2 cards to discard (selected 1)"},
        {"discard selection too long",
         [&] {
             inHand(cardOf("other", "trap"));
             inHand(cardOf("third", "trap"));
             return std::pair{inHand(costedSpell("discard_cards", 1)),
                              StartActivationOptions{}.withDiscardedCardIndices({0, 1})};
         },
         "Select 1 cards to discard (selected 2)"},
        {"discarding the cast card itself",
         [&] {
             inHand(cardOf("other", "trap"));
             // The other card sits at index 0 and the spell at index 1, so the choice points at
             // the spell.
             return std::pair{inHand(costedSpell("discard_cards", 1)),
                              StartActivationOptions{}.withDiscardedCardIndices({1})};
         },
         "Invalid discard selection"},
        {"discard index off the hand",
         [&] {
             inHand(cardOf("other", "trap"));
             return std::pair{inHand(costedSpell("discard_cards", 1)),
                              StartActivationOptions{}.withDiscardedCardIndices({7})};
         },
         "Invalid discard selection"},
        {"hit points equal to the cost",
         [&] {
             // The champion must keep at least one hit point: paying 10 of 10 is refused, while 9
             // of 10 is accepted in a later test.
             return std::pair{inHand(costedSpell("pay_hp", 10)), StartActivationOptions{}};
         },
         "Not enough HP to pay (need 10, champion has 10)"},
        {"cell outside the zone",
         [&] {
             return std::pair{inHand(cardOf("soldier", "unit")), StartActivationOptions{}.withTargetPosition({7, 7})};
         },
         "Can only place units in your deployment zone"},
        {"unknown kind",
         [&] {
             return std::pair{inHand(cardOf("socket", "zerith_socket")), StartActivationOptions{}};
         },
         "Unknown card type"},
        {"item on a unit without slots",
         [&] {
             const auto bare = place(*state, {"bare", Player::player1, {12, 5}});
             return std::pair{inHand(itemCard(1, 0)), StartActivationOptions{}.withTargetUnit(bare)};
         },
         "Target unit cannot equip this item"},
        {"no visible enemy",
         [&] {
             return std::pair{inHand(spellWith("damage_all_visible_enemies")), StartActivationOptions{}};
         },
         "No visible enemy units to target"},
        {"no damaged ally",
         [&] {
             return std::pair{inHand(spellWith("heal_lowest_ally")), StartActivationOptions{}};
         },
         "No damaged allies to heal"},
        {"Gold price above the side's gold",
         [&] {
             // The price sits in the effect, not in the card's cast cost, so effect costs are also
             // checked before the play starts: 3 gold against 4.
             alice().gold = 3;
             return std::pair{inHand(cardOf("tithe", "spell", 1,
                                            [](CardModel& card) {
                                                CardEffect effect = playEffectOf("on_play", "gain_flow");
                                                effect.cost_config = EffectCost{};
                                                effect.cost_config->type = "pay_gold";
                                                effect.cost_config->amount = 4;
                                                card.effects.push_back(effect);
                                            })),
                              StartActivationOptions{}};
         },
         "Not enough Gold"},
        {"small deck for the gambit",
         [&] {
             for (int i = 0; i < 5; ++i) {
                 alice().deck.push_back(cardOf("d" + std::to_string(i), "trap"));
             }
             // The opponent is one card short while this side has its five, so the case shows that
             // both decks are looked at.
             for (int i = 0; i < 4; ++i) {
                 state->player2.deck.push_back(cardOf("e" + std::to_string(i), "trap"));
             }
             return std::pair{inHand(spellWith("poker_gambit")), StartActivationOptions{}};
         },
         "Both players need at least 5 cards in their deck"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build(openBoard());
        // arrange has to run after build and before the snapshots: its cards and units belong to
        // the new board, and it may change hand and gold itself. The snapshots are copies, so they
        // keep the state from before the attempt.
        const auto [card, options] = c.arrange();
        const auto hand = alice().hand;
        const auto flow = alice().currentFlow;
        const auto gold = alice().gold;
        EXPECT_EQ(activation->startActivation(card, options), c.refusal);
        EXPECT_EQ(alice().hand, hand);
        EXPECT_EQ(alice().currentFlow, flow);
        EXPECT_EQ(alice().gold, gold);
        EXPECT_EQ(champion->currentHp, 10);
        // No entry may stay on the queue, or a later resolve would carry out the refused play.
        EXPECT_EQ(manager.currentActivation(), nullptr);
    }
}

TEST_F(CardActivationExecutorTest, CastCostChecksNameWhatIsMissing) {
    struct Case {
        bool excludeChampion;
        bool excludeStructure;
        bool withFilter;
        std::string kind;
    };
    for (const auto& c : std::vector<Case>{{true, true, true, "non-champion, non-structure units"},
                                           {true, false, true, "non-champion units"},
                                           {false, true, true, "non-structure units"},
                                           {false, false, true, "units"},
                                           {false, false, false, "units"}}) {
        // The card is copied so that each case can switch on its own filter. Starting without one
        // also covers the last case, where the filter stays unset.
        auto card = std::make_shared<CardModel>(*tributeCard(3, false));
        if (c.withFilter) {
            card->cast_cost->filter = CastCostFilter{};
            card->cast_cost->filter->exclude_champion = c.excludeChampion;
            card->cast_cost->filter->exclude_structure = c.excludeStructure;
        }
        // The number of eligible units depends on the filter, so it is taken from the query
        // instead of being written out. It has to be below 3, or there would be no error to
        // compare.
        const auto have = std::to_string(activation->getValidTributeTargets(*card, Player::player1).size());
        EXPECT_EQ(activation->validateCastCost(*card, Player::player1),
                  "Need 3 " + c.kind + " to tribute (have " + have + ")");
    }
    EXPECT_EQ(activation->validateCastCost(*costedSpell("pay_hp", 9), Player::player1), std::nullopt);
}

TEST_F(CardActivationExecutorTest, TributeFiltersNarrowThePlayersOwnUnits) {
    place(*state, {"knight", Player::player1, {12, 5}, [](CardModel& c) { c.unit_subtypes = {"knight"}; }});
    place(*state, {"wall", Player::player1, {12, 6}, [](CardModel& c) { c.stats->is_structure = true; }});
    const auto weak = place(*state, {"weak", Player::player1, {12, 7}});
    // Current hit points of 2 lie under both limits used below: max_hp 3 lets the unit in, min_hp
    // 3 keeps it out.
    weak->currentHp = 2;
    place(*state, {"enemy", Player::player2, {2, 5}});
    auto card = std::make_shared<CardModel>(*tributeCard(1));
    auto ids = [&]() {
        std::vector<std::string> names;
        for (const auto& unit : activation->getValidTributeTargets(*card, Player::player1)) {
            names.push_back(unit->instanceId);
        }
        return names;
    };
    // The default filter drops the champion and the wall, and the enemy unit is out because it
    // belongs to the other player.
    EXPECT_EQ(ids(), (std::vector<std::string>{"knight", "weak"}));
    card->cast_cost->filter->required_subtypes = {"knight"};
    EXPECT_EQ(ids(), (std::vector<std::string>{"knight"}));
    // Requiring and excluding knights at once would leave no unit, so the first condition is
    // lifted before the second is set.
    card->cast_cost->filter->required_subtypes.reset();
    card->cast_cost->filter->excluded_subtypes = {"knight"};
    card->cast_cost->filter->max_hp = 3;
    EXPECT_EQ(ids(), (std::vector<std::string>{"weak"}));
    card->cast_cost->filter->max_hp.reset();
    card->cast_cost->filter->min_hp = 3;
    // The knight is still excluded and weak has 2 hit points, below the minimum, so nothing is
    // left.
    EXPECT_TRUE(ids().empty());
}

TEST_F(CardActivationExecutorTest, AUnitPaysItsFlowWhenPlayedAndAppearsWhenResolved) {
    const auto card = inHand(cardOf("soldier", "unit", 5));
    EXPECT_EQ(activation->startActivation(card, StartActivationOptions{}.withTargetPosition({12, 5})), std::nullopt);
    EXPECT_EQ(alice().currentFlow, 0);
    // The card stays in the hand while it is on display and leaves it at resolve, although its
    // price is already gone.
    EXPECT_EQ(alice().hand, std::vector<CardModelPtr>{card});
    ASSERT_NE(manager.currentActivation(), nullptr);
    EXPECT_EQ(manager.currentActivation()->type, CardActivationType::summon);
    // The same card cannot be played again while it is on display.
    alice().currentFlow = 5;
    // Flow was topped up to the card's price, so the refusal cannot be for want of Flow.
    EXPECT_EQ(activation->startActivation(card), "Card is already being played");

    EXPECT_EQ(activation->resolve(), std::nullopt);
    const auto unit = unitAt({12, 5});
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->card, card);
    EXPECT_TRUE(alice().hand.empty());
    EXPECT_EQ(state->messages.back(), "Alice summoned soldier at Position(12, 5)");
    EXPECT_EQ(summoned, std::vector<UnitOnBoardPtr>{unit});
    EXPECT_EQ(auraPasses, 1);
    EXPECT_EQ(manager.currentActivation(), nullptr);
    EXPECT_EQ(activation->resolve(), "No active activation");
}

TEST_F(CardActivationExecutorTest, AUnitWithoutACellWaitsForItsPlacement) {
    const auto card = inHand(cardOf("soldier", "unit", 2));
    EXPECT_EQ(activation->startActivation(card), std::nullopt);
    // Without a target cell, resolving takes the card out of the hand but summons nothing. The
    // cell arrives later through placeUnitAfterCast, and the summon is recorded then.
    EXPECT_EQ(activation->resolve(), std::nullopt);
    EXPECT_TRUE(alice().hand.empty());
    EXPECT_EQ(state->messages.back(), "Alice casts soldier");
    EXPECT_TRUE(summoned.empty());
    EXPECT_EQ(summon->placeUnitAfterCast(card, {14, 7}), std::nullopt);
    EXPECT_EQ(summoned.size(), 1u);
}

TEST_F(CardActivationExecutorTest, ASummonThatCannotBePlacedGivesItsFlowAndCardBack) {
    const auto first = inHand(cardOf("first", "unit", 2));
    const auto second = inHand(cardOf("second", "unit", 2));
    // Both cells are free when the plays start; the second finds its cell taken.
    EXPECT_EQ(activation->startActivation(first, StartActivationOptions{}.withTargetPosition({12, 5})), std::nullopt);
    EXPECT_EQ(activation->startActivation(second, StartActivationOptions{}.withTargetPosition({12, 5})), std::nullopt);
    // 5 minus twice 2 leaves 1: both plays are paid for at the start.
    EXPECT_EQ(alice().currentFlow, 1);
    EXPECT_EQ(activation->resolve(), std::nullopt);
    // Entries resolve in the order they were started, so first takes the cell. The failed play
    // returns its 2 Flow, giving 3, keeps its card in the hand and still leaves the queue.
    EXPECT_EQ(activation->resolve(), "Failed to place unit");
    EXPECT_EQ(alice().currentFlow, 3);
    EXPECT_EQ(alice().hand, std::vector<CardModelPtr>{second});
    EXPECT_EQ(manager.currentActivation(), nullptr);
    EXPECT_EQ(unitAt({12, 5})->card, first);
}

TEST_F(CardActivationExecutorTest, TributesAreSacrificedWithTheirFlowCappedAtTheMaximum) {
    // This unit yields 2 Flow when tributed, which is what presses against the maximum below.
    const auto giver = [](CardModel& card) { card.effects.push_back(playEffectOf("on_tribute", "gain_flow", 2)); };
    const auto a = place(*state, {"a", Player::player1, {12, 5}, giver});
    const auto b = place(*state, {"b", Player::player1, {12, 6}});
    const auto c = place(*state, {"c", Player::player1, {12, 7}});
    const auto card = inHand(tributeCard(2));
    alice().currentFlow = 10;
    // Three tributes are offered where two are needed; a surplus is accepted and the extra unit is
    // sacrificed as well.
    EXPECT_EQ(activation->startActivation(
                  card, StartActivationOptions{}.withTributeUnits({a, b, c}).withTargetPosition({14, 5})),
              std::nullopt);
    EXPECT_EQ(alice().currentFlow, 8);
    // Flow is set back to 10 after paying 2. The tribute's gain would make 12, so the 10 after
    // resolving shows the cap; from 8 the gain would just reach 10 and prove nothing.
    alice().currentFlow = 10;
    EXPECT_EQ(activation->resolve(), std::nullopt);
    EXPECT_EQ(alice().currentFlow, 10);
    for (const auto& unit : {a, b, c}) {
        EXPECT_FALSE(state->unitsById.contains(unit->instanceId)) << unit->instanceId;
        EXPECT_NE(std::find(state->messages.begin(), state->messages.end(), "Alice tributed " + unit->card->name),
                  state->messages.end());
    }
    EXPECT_EQ(alice().discardPile.size(), 3u);
    EXPECT_NE(std::find(vfx.played.begin(), vfx.played.end(), "sacrifice_unit@Position(12, 5)"), vfx.played.end());
    EXPECT_NE(unitAt({14, 5}), nullptr);
}

TEST_F(CardActivationExecutorTest, ATributeThatLeftTheBoardMeanwhileIsNotSacrificedAgain) {
    const auto a = place(*state, {"a", Player::player1, {12, 5}});
    const auto card = inHand(cardOf("soldier", "unit"));
    EXPECT_EQ(activation->startActivation(card, StartActivationOptions{}.withTributeUnits({a})), std::nullopt);
    // The unit leaves after the play was accepted, so resolving has to look at the board again.
    // Otherwise the unit would be tributed although it is gone. The activation itself still
    // succeeds.
    state->removeUnit(a);
    const auto pile = alice().discardPile.size();
    EXPECT_EQ(activation->resolve(), std::nullopt);
    EXPECT_EQ(alice().discardPile.size(), pile);
    EXPECT_EQ(std::count(state->messages.begin(), state->messages.end(), "Alice tributed a_card"), 0);
}

TEST_F(CardActivationExecutorTest, ASpellTakesExactlyTheChosenCardsAndGoesToTheDiscardPile) {
    const auto keep = inHand(cardOf("keep", "trap"));
    const auto lose1 = inHand(cardOf("lose1", "trap"));
    const auto spell = inHand(costedSpell("discard_cards", 2));
    const auto lose2 = inHand(cardOf("lose2", "trap"));
    // Indices count the whole hand at the time of the play: keep 0, lose1 1, the spell 2, lose2 3.
    // The spell's own index is skipped. Removing 3 before 1 matters, since taking lose1 out first
    // would shift lose2 to 2.
    EXPECT_EQ(activation->startActivation(spell, StartActivationOptions{}.withDiscardedCardIndices({1, 3})),
              std::nullopt);
    // A card chosen for discarding cannot be played meanwhile.
    EXPECT_EQ(activation->startActivation(lose2), "Card is already being played");
    EXPECT_EQ(alice().currentFlow, 4);
    EXPECT_EQ(activation->resolve(), std::nullopt);
    EXPECT_EQ(alice().hand, std::vector<CardModelPtr>{keep});
    // The higher index first, then the cast card itself.
    EXPECT_EQ(alice().discardPile, (std::vector<CardModelPtr>{lose2, lose1, spell}));
    EXPECT_NE(std::find(state->messages.begin(), state->messages.end(), "  → Discarded lose2"), state->messages.end());
    EXPECT_NE(std::find(state->messages.begin(), state->messages.end(), "Alice cast costed"), state->messages.end());
    EXPECT_EQ(casts, std::vector<CardModelPtr>{spell});
}

TEST_F(CardActivationExecutorTest, AHitPointCostIsTakenFromTheChampion) {
    const auto spell = inHand(costedSpell("pay_hp", 9));
    EXPECT_EQ(activation->startActivation(spell), std::nullopt);
    // The hit points go at the start, 10 minus 9, and resolving must not take them a second time.
    EXPECT_EQ(champion->currentHp, 1);
    EXPECT_EQ(activation->resolve(), std::nullopt);
    EXPECT_EQ(champion->currentHp, 1);
}

TEST_F(CardActivationExecutorTest, ATrapIsOnlyRecordedAsSet) {
    const auto trap = inHand(cardOf("snare", "trap", 2));
    EXPECT_EQ(activation->startActivation(trap), std::nullopt);
    EXPECT_EQ(alice().currentFlow, 3);
    EXPECT_EQ(manager.currentActivation()->type, CardActivationType::trap);
    EXPECT_EQ(activation->resolve(), std::nullopt);
    // A set trap leaves the hand but does not go to the discard pile, unlike a spell.
    EXPECT_TRUE(alice().hand.empty());
    EXPECT_TRUE(alice().discardPile.empty());
    EXPECT_EQ(state->messages.back(), "Alice set snare");
}

TEST_F(CardActivationExecutorTest, AnItemPaysItsCostAndEquipCostWhenItResolves) {
    const auto soldier = place(*state, soldierAt("soldier", {12, 5}));
    const auto item = inHand(itemCard(5, 3));
    std::vector<std::string> equipped;
    // The hook holds a reference to equipped, so resolve has to run while that local is alive.
    activation->onExecuteItemEquipEffects = [&](const CardModelPtr& card, const auto& unit) {
        equipped.push_back(card->id + ">" + unit->instanceId);
    };
    // Only the effective cost is checked, and nothing is paid yet.
    EXPECT_EQ(activation->startActivation(item, StartActivationOptions{}.withTargetUnit(soldier)), std::nullopt);
    EXPECT_EQ(manager.currentActivation()->type, CardActivationType::equipment);
    EXPECT_EQ(alice().currentFlow, 5);
    EXPECT_EQ(activation->resolve(), std::nullopt);
    // Both prices fall due at resolve. Together they come to 8 against 5 Flow, and the balance
    // ends at 0 instead of going below.
    EXPECT_EQ(alice().currentFlow, 0);
    EXPECT_TRUE(alice().hand.empty());
    // The item stays with the unit, so it must not appear in the discard pile as well.
    EXPECT_TRUE(alice().discardPile.empty());
    ASSERT_EQ(soldier->equippedItems.size(), 1u);
    EXPECT_EQ(state->messages.back(), "Alice equipped sword to soldier_card");
    EXPECT_EQ(equipped, std::vector<std::string>{"sword>soldier"});
    EXPECT_NE(std::find(vfx.played.begin(), vfx.played.end(), "equipment_equip@Position(12, 5)"), vfx.played.end());
}

TEST_F(CardActivationExecutorTest, AnItemWithoutAUsableTargetFizzlesIntoTheDiscardPile) {
    struct Case {
        std::string name;
        bool withTarget;
        std::string suffix;
    };
    for (const auto& c : std::vector<Case>{{"no target", false, " - fizzled (no target)"},
                                           {"target gone", true, " - fizzled (invalid target)"}}) {
        SCOPED_TRACE(c.name);
        build(openBoard());
        const auto soldier = place(*state, soldierAt("soldier", {12, 5}));
        const auto item = inHand(itemCard(2, 3));
        StartActivationOptions options;
        if (c.withTarget) {
            options.withTargetUnit(soldier);
        }
        EXPECT_EQ(activation->startActivation(item, options), std::nullopt);
        // The unit goes in both cases; where no target was given, this changes nothing for the
        // play.
        state->removeUnit(soldier);
        EXPECT_EQ(activation->resolve(), std::nullopt);
        // The card's cost of 2 is paid even when the item fizzles, the equip cost of 3 is not: 5
        // becomes 3.
        EXPECT_EQ(alice().currentFlow, 3);
        EXPECT_EQ(alice().discardPile.back(), item);
        EXPECT_EQ(state->messages.back(), "Alice cast sword" + c.suffix);
    }
}

TEST_F(CardActivationExecutorTest, ACardFromASocketMustBeThereAndLeavesItsSlot) {
    const auto spell = spellWith("draw");
    // The sixth argument repeats the index of the slot the card is put in, here 2.
    alice().socketSlots[2] = SocketedCard(spell, "sock_1", true, false, Player::player1, 2, 1);
    EXPECT_EQ(activation->startActivation(spell, StartActivationOptions{}.withFromSocket()), std::nullopt);
    EXPECT_EQ(alice().currentFlow, 4);
    // A socket gives up its card at the start of the play, unlike the hand, which keeps it until
    // resolve.
    EXPECT_FALSE(alice().socketSlots[2].has_value());
    EXPECT_EQ(activation->resolve(), std::nullopt);
    EXPECT_EQ(alice().discardPile, std::vector<CardModelPtr>{spell});
}

TEST_F(CardActivationExecutorTest, ASocketUnitThatCannotBePlacedGoesBackToItsSlot) {
    const auto card = cardOf("soldier", "unit", 2);
    alice().socketSlots[0] = SocketedCard(card, "sock_1", true, false, Player::player1, 0, 1);
    EXPECT_EQ(activation->startActivation(
                  card, StartActivationOptions{}.withFromSocket().withTargetPosition(Position(12, 5))),
              std::nullopt);
    // The blocker arrives after the play was accepted, so the failure happens on resolving.
    place(*state, {"blocker", Player::player1, {12, 5}});
    EXPECT_EQ(activation->resolve(), "Failed to place unit");
    // As a slot is emptied at the start, the failed play has to put the card back there. The 2
    // Flow are returned too, so the balance goes from 5 to 3 and back to 5.
    ASSERT_TRUE(alice().socketSlots[0].has_value());
    EXPECT_EQ(alice().socketSlots[0]->card, card);
    EXPECT_EQ(alice().currentFlow, 5);
}

TEST_F(CardActivationExecutorTest, ASocketActivationOnDisplayOnlyLeavesTheQueue) {
    const auto socket = cardOf("socket", "zerith_socket");
    // The entry is queued straight through the manager, because startActivation refuses a
    // zerith_socket card as an unknown type.
    manager.startActivation(Player::player1, socket, CardActivationType::socket);
    const auto messages = state->messages;
    EXPECT_EQ(activation->resolve(), std::nullopt);
    EXPECT_EQ(manager.currentActivation(), nullptr);
    EXPECT_EQ(state->messages, messages);
    EXPECT_EQ(alice().currentFlow, 5);
}

} // namespace
} // namespace zd::test
