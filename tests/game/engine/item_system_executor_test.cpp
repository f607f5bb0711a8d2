/*
 * Exercises ItemSystemExecutor on a small board: equipping, unequipping, activating and losing
 * items, with the effects each step triggers. The fixture connects the executor to recorders for
 * visuals, hit numbers, log lines and hooks, so a test can check what the player would see as well
 * as the state. Calls return nullopt on success and a refusal text otherwise, and a refused equip
 * must leave flow, hand and unit as they were. An item moves from the hand to a slot, and from
 * there to the discard pile, or back to the hand if it is possessed and taken off by its owner.
 * Items act through effects keyed by a trigger such as on_equip or on_spirit_released.
 */
#include "game/engine/item_system_executor.h"

#include "game/spells/spell_test_support.h"
#include "support/hitsplat_recorder.h"
#include "support/test_match_context.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zd::test {
namespace {

// Builds an item whose id doubles as its name, so messages can be checked by id. The config
// callback edits a default ItemConfig, and the effects go through CardEffect::fromJson as JSON
// card data would. The default cost of 2 is the base of the flow sums in the tests below.
CardModelPtr item(const std::string& id, const std::vector<Json>& effects = {},
                  const std::function<void(ItemConfig&)>& config = nullptr, int64_t cost = 2) {
    auto card = std::make_shared<CardModel>();
    card->id = id;
    card->name = id;
    card->type = "item";
    card->cost = cost;
    card->item_config = ItemConfig{};
    if (config) {
        config(*card->item_config);
    }
    for (const auto& effect : effects) {
        card->effects.push_back(CardEffect::fromJson(effect));
    }
    return card;
}

// Member order matters here. The recorders and the state come before the match and the executor,
// because withSeams stores their addresses in the context while the executor is being initialised.
// Destruction runs in reverse, so the executor goes before anything it points to.
class ItemSystemExecutorTest : public ::testing::Test {
protected:
    std::unique_ptr<GameState> state = openBoard();
    RecordingVfx vfx;
    HitsplatController hitsplats;
    HitsplatRecorder shown{hitsplats};
    RecordingOverlays overlays;
    std::vector<std::string> log;
    int gameOverChecks = 0;
    std::vector<std::string> clearedOverlays;
    TestMatchContext match{*state};
    ItemSystemExecutor executor{withSeams(match.context())};

    // Fills in the context and returns the same reference, which lets it run inside the executor's
    // initialiser, so that the executor is built from a context that already has its controllers
    // and hooks. The hooks capture this, which is valid because the context belongs to a member of
    // the fixture.
    MatchContext& withSeams(MatchContext& context) {
        context.hitsplatController = &hitsplats;
        context.vfxController = &vfx;
        context.unitOverlayController = &overlays;
        context.hooks.onLog = [this](const std::string& line) { log.push_back(line); };
        context.hooks.onCheckGameOver = [this]() { ++gameOverChecks; };
        context.hooks.onClearBuffDebuffOverlays = [this](const UnitOnBoard& unit) {
            clearedOverlays.push_back(unit.instanceId);
        };
        return context;
    }

    // Starts at the maximum flow, so a test that does not care about cost can equip several items
    // without running out.
    void SetUp() override {
        state->player1.currentFlow = 10;
        state->player1.maxFlow = 10;
    }

    // Places a unit flagged as a hero, which is what lets it take items here; a unit placed
    // without the flag is refused. The edit callback runs last, so it can override the values set
    // before it.
    UnitOnBoardPtr hero(const std::string& id, std::optional<Player> owner, Position cell, int64_t hp = 10,
                        const std::function<void(CardModel&)>& edit = nullptr) {
        return place(*state, {id, owner, cell, [id, hp, edit](CardModel& card) {
                                  card.name = id;
                                  card.stats->hp = hp;
                                  card.stats->isHeroUnit = true;
                                  if (edit) {
                                      edit(card);
                                  }
                              }});
    }
    // The card goes to player1's hand and straight onto the unit.
    std::optional<std::string> equip(const CardModelPtr& card, const UnitOnBoardPtr& unit) {
        // The card must be in the hand first, or the executor refuses it with "Item not in hand".
        state->player1.hand.push_back(card);
        return executor.equipItemToUnit(card, unit);
    }
    bool hasMessage(const std::string& line) const {
        return std::find(state->messages.begin(), state->messages.end(), line) != state->messages.end();
    }
    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

// Each row sets up one refusal and checks its exact text. Afterwards flow, hand and equipped items
// must be as the row set them, so a refusal may not pay first and fail later.
TEST_F(ItemSystemExecutorTest, EquipRefusalsComeInOrderAndChangeNothing) {
    auto own = hero("knight", Player::player1, {5, 5});
    auto enemy = hero("raider", Player::player2, {2, 2});
    // Placed without the hero flag, so it offers no slot for an item.
    auto plain = place(*state, {"peasant", Player::player1, {7, 7}});
    auto sword = item("sword", {}, [](ItemConfig& config) { config.equip_cost = 3; });
    auto spell = spellCard({});

    struct Case {
        std::string name;
        CardModelPtr card;
        UnitOnBoardPtr unit;
        bool inHand;
        GamePhase phase;
        int64_t flow;
        std::string expected;
    };
    // In the last row the price is the card cost plus the equip cost, 2 + 3 = 5, and the unit's
    // owner has 4. Charging the card cost alone would let this row through.
    const std::vector<Case> cases = {
        {"not an item", spell, own, true, GamePhase::mainPhase, 10, "Card is not an item"},
        {"enemy unit", sword, enemy, true, GamePhase::mainPhase, 10, "Can only equip items to your own units"},
        {"battle phase", sword, own, true, GamePhase::battlePhase, 10, "Can only equip items during Main Phase"},
        {"not in hand", sword, own, false, GamePhase::mainPhase, 10, "Item not in hand"},
        {"no slots", sword, plain, true, GamePhase::mainPhase, 10, "Unit cannot equip this item"},
        {"cost plus equip cost", sword, own, true, GamePhase::mainPhase, 4, "Not enough Flow (need 5, have 4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one state, so phase, flow and hand are written anew each time and no row
        // depends on the one before it.
        state->phase = c.phase;
        state->player1.currentFlow = c.flow;
        state->player1.hand.clear();
        if (c.inHand) {
            state->player1.hand.push_back(c.card);
        }
        EXPECT_EQ(executor.equipItemToUnit(c.card, c.unit), c.expected);
        EXPECT_EQ(state->player1.currentFlow, c.flow);
        EXPECT_EQ(state->player1.hand.size(), c.inHand ? 1u : 0u);
        EXPECT_TRUE(c.unit->equippedItems.empty());
    }
    // Refusals are told only through the return value; the match messages stay empty over all
    // rows.
    EXPECT_TRUE(state->messages.empty());
}

// Follows one successful equip from payment to visuals. The amulet has three on_equip effects: a
// heal, a buff with deliberately awkward data, and an effect that leaves only a log line.
TEST_F(ItemSystemExecutorTest, EquipPaysCostAndEquipCostRunsOnEquipEffectsAndPlaysItsVisual) {
    auto knight = hero("knight", Player::player1, {5, 5}, 10);
    // Below full health, so that the heal of 3 shows in full: 4 + 3 = 7.
    knight->currentHp = 4;
    auto amulet = item("amulet",
                       {
                           {{"trigger", "on_equip"}, {"effect", "heal_equipped_unit"}, {"value", 3}},
                           {{"trigger", "on_equip"},
                            {"effect", "apply_buff"},
                            {"value",
                             {{"name", "Warded"},
                              {"category", "no_such_category"},
                              {"stats", {{"def", 2}, {"note", "text is skipped"}}},
                              {"manifestAtk", {{"fire", 1.7}}},
                              {"vfx_apply", "ward_glow"}}}},
                           {{"trigger", "on_equip"}, {"effect", "grant_ability"}},
                       },
                       [](ItemConfig& config) { config.equip_cost = 1; });
    Json vfxConfig = {{"equip_vfx_id", "amulet_shine"}};
    // The pointer is to a const card, but item() created the object as non-const, so writing
    // through the cast is well defined.
    const_cast<CardModel&>(*amulet).vfx_config = vfxConfig;
    state->player1.currentFlow = 12; // above the cap: the spend clamps to it

    EXPECT_EQ(equip(amulet, knight), std::nullopt);
    EXPECT_EQ(state->player1.currentFlow, 9) << "12 - (2 + 1) = 9";
    EXPECT_TRUE(state->player1.hand.empty());
    ASSERT_NE(knight->getEquippedItem(0), nullptr);
    EXPECT_EQ(knight->getEquippedItem(0)->card, amulet);
    // An equipped card lies in the slot alone; it must not be in the discard pile as a spent card
    // would be.
    EXPECT_TRUE(state->player1.discardPile.empty());

    EXPECT_EQ(knight->currentHp, 7);
    ASSERT_EQ(knight->buffs.size(), 1u);
    const auto& buff = knight->buffs.front();
    EXPECT_EQ(buff.name, "Warded");
    // The unknown category name in the data falls back to physical instead of rejecting the buff.
    EXPECT_EQ(buff.category, BuffDebuffCategory::physical);
    EXPECT_EQ(buff.durationMode, DurationMode::permanent);
    // The source id ties the buff to its item, which is how unequipping later finds the buffs to
    // remove.
    EXPECT_EQ(buff.sourceCardId, std::optional<std::string>("amulet"));
    // A result of 0 from rfind with start 0 means that the id begins with "bd_". The rest of the
    // id is left open.
    EXPECT_EQ(buff.id.rfind("bd_", 0), 0u);
    ASSERT_NE(buff.statModifiers.get("def"), nullptr);
    EXPECT_EQ(*buff.statModifiers.get("def"), 2);
    // One entry, because the "note" value is text and is skipped rather than stored as zero.
    EXPECT_EQ(buff.statModifiers.size(), 1u);
    ASSERT_NE(buff.manifestAtkModifiers.get("fire"), nullptr);
    // Modifiers are whole numbers and the fraction is cut off, so 1.7 becomes 1 and not 2.
    EXPECT_EQ(*buff.manifestAtkModifiers.get("fire"), 1);
    EXPECT_EQ(knight->buffDefBonus(), 2);

    // The order counts: the item's own equip visual plays before the one named by the buff it
    // applies.
    EXPECT_EQ(vfx.ids(), (std::vector<std::string>{"amulet_shine", "ward_glow"}));
    EXPECT_EQ(state->messages,
              (std::vector<std::string>{"One equipped amulet to knight", "  → knight healed for 3 HP"}));
    EXPECT_TRUE(logged("[ItemEffect] on_equip: grant_ability on knight"));
    EXPECT_TRUE(logged("[ItemEffect] applied buff \"Warded\" to knight (source: amulet)"));
    // Only the heal shows a number over the unit; applying the buff adds none.
    ASSERT_EQ(shown.events().size(), 1u);
    EXPECT_EQ(shown.events()[0].type, HitsplatType::healing);
}

// Item bonuses are worked out at equip time for the phase then in force. The unit also remembers
// which phase they were built for, so both the bonus and that flag are checked.
TEST_F(ItemSystemExecutorTest, EquipInTheMoonPhaseBuildsTheMoonBonuses) {
    auto knight = hero("knight", Player::player1, {5, 5});
    auto blade = item("moon_blade");
    CardEffect moon = CardEffect::fromJson({{"trigger", "passive"}, {"effect", "bonus"}, {"value", {{"atk", 2}}}});
    // The condition is set on the parsed effect, which makes the bonus of 2 count in the Moon
    // phase.
    moon.phase_condition = "moon";
    const_cast<CardModel&>(*blade).effects = {moon};
    state->turnNumber = 4; // the first Moon turn of the cycle
    // Stops the test if turn 4 is not a Moon turn, since the checks below would then prove
    // nothing.
    ASSERT_FALSE(state->isSunPhase());

    EXPECT_EQ(equip(blade, knight), std::nullopt);
    EXPECT_EQ(knight->itemAtkBonus(), 2);
    EXPECT_FALSE(knight->itemBonusesSunPhase());
}

// The unit is at full health and the value is text, not a number, so the heal comes to 0. The
// message is still written, but no number is shown over the unit.
TEST_F(ItemSystemExecutorTest, HealOnFullHitPointsWritesItsLineWithoutANumber) {
    auto knight = hero("knight", Player::player1, {5, 5});
    auto salve = item("salve", {{{"trigger", "on_equip"}, {"effect", "heal_equipped_unit"}, {"value", "lots"}}});
    EXPECT_EQ(equip(salve, knight), std::nullopt);
    EXPECT_EQ(knight->currentHp, 10);
    EXPECT_TRUE(hasMessage("  → knight healed for 0 HP"));
    EXPECT_TRUE(shown.events().empty());
}

// The cloak sits in slot 0 and the possessed spirit in slot 1. Taking them off shows the two
// destinations: an ordinary item goes to the discard pile, a possessed one returns to the hand.
TEST_F(ItemSystemExecutorTest, UnequipRemovesItemBuffsAndSendsTheCardByKind) {
    auto knight = hero("knight", Player::player1, {5, 5});
    auto cloak = item("cloak", {{{"trigger", "on_equip"}, {"effect", "apply_buff"}, {"value", {{"name", "Hidden"}}}},
                                {{"trigger", "on_unequip"}, {"effect", "fade"}}});
    auto spirit = item("spirit", {}, [](ItemConfig& config) { config.possessed = true; });
    ASSERT_EQ(equip(cloak, knight), std::nullopt);
    ASSERT_EQ(equip(spirit, knight), std::nullopt);
    knight->getEquippedItem(1)->killStacks = 2;
    // Forgets the visuals of the two equips, so the last check sees only those of the unequips.
    vfx.played.clear();

    // Slots count from 0 and two are filled, so index 2 is the first empty one.
    EXPECT_EQ(executor.unequipItemFromUnit(knight, 2), "No item in that slot");
    state->phase = GamePhase::battlePhase;
    EXPECT_EQ(executor.unequipItemFromUnit(knight, 0), "Can only unequip items during Main Phase");
    state->phase = GamePhase::mainPhase;
    state->currentPlayer = Player::player2;
    // Ownership is judged against the current player, so passing the turn is enough to lock a
    // unit's items.
    EXPECT_EQ(executor.unequipItemFromUnit(knight, 0), "Can only unequip from your own units");
    state->currentPlayer = Player::player1;

    EXPECT_EQ(executor.unequipItemFromUnit(knight, 0), std::nullopt);
    EXPECT_TRUE(knight->buffs.empty());
    // The buff was permanent, so it goes only because its source is the cloak; the on_unequip
    // effect runs as well.
    EXPECT_TRUE(logged("[ItemEffect] removed 1 buff(s) from knight sourced by cloak"));
    EXPECT_TRUE(logged("[ItemEffect] on_unequip: fade on knight"));
    EXPECT_EQ(state->player1.discardPile, (std::vector<CardModelPtr>{cloak}));
    EXPECT_TRUE(hasMessage("cloak sent to scrap"));

    // The spirit is still at index 1 after slot 0 was emptied, so removing an item does not shift
    // the others.
    EXPECT_EQ(executor.unequipItemFromUnit(knight, 1), std::nullopt);
    EXPECT_EQ(state->player1.hand, (std::vector<CardModelPtr>{spirit}));
    EXPECT_TRUE(hasMessage("spirit (possessed) returned to hand"));
    EXPECT_TRUE(knight->equippedItems.empty());
    // Neither card names a visual, so each unequip falls back to the default, which is the equip
    // one.
    EXPECT_EQ(vfx.ids(), (std::vector<std::string>{"equipment_equip", "equipment_equip"}));
}

// Three items cover the ways a use can be refused: the charm has a cost and a cooldown, the
// trinket has no ability, and the dressing works only in the battle phase.
TEST_F(ItemSystemExecutorTest, UseChecksPhaseCooldownUsesAndFlow) {
    auto knight = hero("knight", Player::player1, {5, 5});
    auto charm = item("charm", {}, [](ItemConfig& config) {
        config.activate_cost = 2;
        config.cooldown_turns = 3;
    });
    auto trinket = item("trinket");
    // An activation cost of 0 still counts as an ability, unlike the trinket's missing cost. The
    // condition on its effect moves the use from the main phase to the battle phase.
    auto dressing = item("dressing",
                         {{{"trigger", "on_item_activate"},
                           {"effect", "heal_equipped_unit"},
                           {"condition", "battle_phase_only"},
                           {"value", 2}}},
                         [](ItemConfig& config) { config.activate_cost = 0; });
    ASSERT_EQ(equip(charm, knight), std::nullopt);
    ASSERT_EQ(equip(trinket, knight), std::nullopt);
    ASSERT_EQ(equip(dressing, knight), std::nullopt);

    EXPECT_EQ(executor.useItemAbility(knight, 1), "Item has no activated ability");
    EXPECT_EQ(executor.useItemAbility(knight, 2), "Can only use dressing during Battle Phase");
    state->player1.currentFlow = 1;
    EXPECT_EQ(executor.useItemAbility(knight, 0), "Not enough Flow (need 2, have 1)");
    state->player1.currentFlow = 5;

    // The refusal for lack of flow started no cooldown, so the same charm works once the flow is
    // there: 5 - 2 = 3.
    EXPECT_EQ(executor.useItemAbility(knight, 0), std::nullopt);
    EXPECT_EQ(state->player1.currentFlow, 3);
    EXPECT_FALSE(knight->isTapped) << "a main-phase use does not tap";
    EXPECT_TRUE(hasMessage("One activated charm"));
    // The cooldown starts at its full length, so straight after the use all 3 turns remain.
    EXPECT_EQ(executor.useItemAbility(knight, 0), "Item is on cooldown (3 turns remaining)");

    state->phase = GamePhase::battlePhase;
    // The charm is on cooldown and in the wrong phase at once. The phase text comes back, so the
    // phase is checked before the cooldown.
    EXPECT_EQ(executor.useItemAbility(knight, 0), "Can only use items during Main Phase");
    knight->currentHp = 5;
    // The dressing heals 2, from 5 to 7, and the default visual for a heal plays.
    EXPECT_EQ(executor.useItemAbility(knight, 2), std::nullopt);
    EXPECT_TRUE(knight->isTapped) << "a battle-phase use taps the unit";
    EXPECT_EQ(knight->currentHp, 7);
    EXPECT_EQ(vfx.ids().back(), "heal_burst");

    state->currentPlayer = Player::player2;
    EXPECT_EQ(executor.useItemAbility(knight, 2), "Can only use items on your own units");
}

// The single use empties the slot and discards the card in the same call, even though a cooldown
// is set. The on_equip buff stays, because consuming an item skips the unequip step that would
// remove it.
TEST_F(ItemSystemExecutorTest, UsedUpItemIsConsumedAndKeepsItsEquipBuffs) {
    auto knight = hero("knight", Player::player1, {5, 5});
    auto flask = item("flask", {{{"trigger", "on_equip"}, {"effect", "apply_buff"}, {"value", {{"name", "Brave"}}}}},
                      [](ItemConfig& config) {
                          config.activate_cost = 0;
                          config.uses = 1;
                          config.cooldown_turns = 2;
                      });
    ASSERT_EQ(equip(flask, knight), std::nullopt);
    EXPECT_EQ(executor.useItemAbility(knight, 0), std::nullopt);
    EXPECT_TRUE(knight->equippedItems.empty());
    EXPECT_EQ(state->player1.discardPile, (std::vector<CardModelPtr>{flask}));
    EXPECT_TRUE(hasMessage("flask was consumed"));
    EXPECT_EQ(knight->buffs.size(), 1u) << "no unequip step for a consumed item";
}

// The raider is a hero but belongs to the other player, and the peasant is on the right side but
// has no slots, so only the knight remains. A card that is not an item gets an empty list, not an
// error.
TEST_F(ItemSystemExecutorTest, ValidEquipTargetsAreTheCurrentPlayersFittingUnits) {
    auto knight = hero("knight", Player::player1, {5, 5});
    hero("raider", Player::player2, {2, 2});
    place(*state, {"peasant", Player::player1, {7, 7}});
    const auto targets = executor.getValidEquipTargets(item("sword"));
    EXPECT_EQ(targets, (std::vector<UnitOnBoardPtr>{knight}));
    EXPECT_TRUE(executor.getValidEquipTargets(spellCard({})).empty());
}

// The dying knight carries an ordinary ring and a possessed lantern. Both are lost, and the
// lantern's released spirit heals nearby allies and harms nearby enemies by the same amount.
TEST_F(ItemSystemExecutorTest, DyingUnitLosesItsItemsAndAPossessedLightBurstHitsAndHeals) {
    auto knight = hero("knight", Player::player1, {5, 5});
    // Raises the burst, which adds the dying unit's shock effectiveness to a base of 3.
    knight->effectiveness.insert_or_assign("shock", 2);
    auto ally = hero("squire", Player::player1, {5, 6}, 20);
    // Half of 20, so the heal of 5 is not cut short by the maximum.
    ally->currentHp = 10;
    auto foe = hero("raider", Player::player2, {4, 4}, 10);
    // Four cells away on both axes, far outside the burst; it proves that the effect is limited to
    // the surroundings.
    auto farFoe = hero("archer", Player::player2, {1, 1}, 10);
    auto lantern = item("lantern",
                        {{{"trigger", "on_item_destroyed"}, {"effect", "flicker"}},
                         {{"trigger", "on_spirit_released"}, {"effect", "spirit_light_burst"}}},
                        [](ItemConfig& config) { config.possessed = true; });
    auto ring = item("ring");
    ASSERT_EQ(equip(ring, knight), std::nullopt);
    ASSERT_EQ(equip(lantern, knight), std::nullopt);
    // Drops the equip messages, so the full list can be compared below.
    state->messages.clear();
    // player1's neighbours come before player2's.
    const int64_t expected = 3 + knight->getEffectiveEffectiveness("shock");
    ASSERT_EQ(expected, 5);

    executor.handleEquippedItemsOnDeath(knight);

    EXPECT_EQ(foe->currentHp, 10 - expected);
    EXPECT_EQ(ally->currentHp, 10 + expected);
    EXPECT_EQ(farFoe->currentHp, 10);
    // Items are handled in slot order, and a spirit's effects are told before the line that
    // reports its item as lost.
    EXPECT_EQ(state->messages, (std::vector<std::string>{
                                   "ring was lost!",
                                   "  → Light burst healed squire for 5 HP",
                                   "  → Light burst dealt 5 shock damage to raider",
                                   "lantern was lost!",
                               }));
    EXPECT_TRUE(logged("[ItemEffect] on_item_destroyed: flicker"));
    EXPECT_TRUE(logged("[SpiritLightBurst] 5 damage to 1 enemies, healed 1 allies for 5"));
    // The burst can bring down a champion, so it must ask for a game-over check; one request
    // covers the whole burst.
    EXPECT_EQ(gameOverChecks, 1);
    // Cleared once for the unit, not once for each of its two items.
    EXPECT_EQ(clearedOverlays, (std::vector<std::string>{"knight"}));
    EXPECT_TRUE(knight->equippedItems.empty());
    // On death the possessed lantern is discarded like the ring; only unequipping sends such an
    // item back to the hand.
    EXPECT_EQ(state->player1.discardPile, (std::vector<CardModelPtr>{ring, lantern}));
}

// The spirit deals 4 to each adjacent enemy. The weakling with 2 hit points dies and must leave
// the board, while the immune golem is hit in the messages and numbers but loses no health.
TEST_F(ItemSystemExecutorTest, SpiritDamageNearbyRemovesKilledEnemiesAndSparesImmuneOnes) {
    auto knight = hero("knight", Player::player1, {5, 5});
    auto weak = hero("weakling", Player::player2, {4, 5}, 10);
    // Lowered below the damage of 4 while its maximum stays 10, so this hit kills.
    weak->currentHp = 2;
    auto immune = hero("golem", Player::player2, {6, 6}, 10);
    immune->addStatusEffect("damage_immune");
    auto urn =
        item("urn", {{{"trigger", "on_spirit_released"}, {"effect", "deal_damage_to_enemies_nearby"}, {"value", 4}}},
             [](ItemConfig& config) { config.possessed = true; });
    ASSERT_EQ(equip(urn, knight), std::nullopt);

    executor.handleEquippedItemsOnDeath(knight);

    // Looked up by instance id, because the local pointer keeps the unit object alive after it has
    // left the board.
    EXPECT_FALSE(state->unitsById.contains("weakling"));
    EXPECT_TRUE(hasMessage("  → weakling was destroyed!"));
    EXPECT_EQ(immune->currentHp, 10);
    EXPECT_TRUE(hasMessage("  → Spirit dealt 4 damage to golem"));
    const auto& numbers = shown.events();
    // One number for each enemy hit, the killed unit included, so 2 in total.
    EXPECT_EQ(std::count_if(numbers.begin(), numbers.end(),
                            [](const HitsplatEvent& e) { return e.type == HitsplatType::rawDamage; }),
              2)
        << "the immune unit still shows the number";
    EXPECT_EQ(vfx.ids().back(), "explosion_shadow");
}

TEST_F(ItemSystemExecutorTest, RefusedSlotGivesBackExactlyTheFlowAndTheCard) {
    // The last pass of the slot search ignores types, so a typed slot can still refuse the item.
    auto knight = hero("knight", Player::player1, {5, 5}, 10, [](CardModel& card) {
        card.stats->item_slots = 1;
        card.stats->item_slot_types = std::vector<std::string>{"armor"};
    });
    // The item needs a weapon slot and the only slot takes armor, so the final placement fails
    // after the earlier checks have passed.
    auto sword = item("sword", {}, [](ItemConfig& config) { config.slot_type = "weapon"; });
    // Above the maximum of 10 on purpose: adding the cost back and clamping would end at 10, so
    // the refund has to restore the exact earlier value of 13.
    state->player1.currentFlow = 13;
    state->player1.hand = {sword};
    // The general check must accept the item, or the refusal would come before payment and the
    // refund would go untested.
    ASSERT_TRUE(knight->canEquipItem(*sword));
    EXPECT_EQ(executor.equipItemToUnit(sword, knight), "Failed to equip item");
    EXPECT_EQ(state->player1.currentFlow, 13);
    // Exactly one copy is back in the hand; a missing or doubled card would fail here.
    EXPECT_EQ(state->player1.hand, (std::vector<CardModelPtr>{sword}));
}

} // namespace
} // namespace zd::test
