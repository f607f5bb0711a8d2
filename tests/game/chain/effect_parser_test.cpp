/*
 * Pins down how card effects written as data, a trigger word and an action word, become the
 * activatable effects that the chain works with. A table of trigger words fixes kind and speed,
 * and further tests check the card type, the copied fields and the built id and name. Later tests
 * go from one effect to a whole card, then to a unit on the board, which supplies owner and
 * source. The last two cover the cache of parsed cards; it is reached without an instance and
 * outlives a test, so they empty it before they count its entries.
 */
#include "game/chain/effect_parser.h"

#include "game/core/models/unit_on_board.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <new>

namespace zd {
namespace {

// Sets just the trigger and action; target, value and description keep their defaults, which the
// field test below relies on when it expects a bare effect to have none of them.
CardEffect parsedCardEffect(std::string trigger, std::string action = "deal_damage") {
    CardEffect e;
    e.trigger = std::move(trigger);
    e.effect = std::move(action);
    return e;
}

// Each card built here has the same id and name, so expected ids start with ember_imp and names
// with "Ember Imp - ". Two cards from this helper are told apart by their record, not by their id,
// which the cache tests make use of.
std::shared_ptr<CardModel> card(std::vector<CardEffect> effects, std::string type = "unit") {
    auto c = std::make_shared<CardModel>();
    c->id = "ember_imp";
    c->name = "Ember Imp";
    c->type = std::move(type);
    c->effects = std::move(effects);
    return c;
}

TEST(EffectParserTest, TriggerDecidesKindAndSpeed) {
    struct Case {
        std::string trigger;
        EffectType type;
        SpellSpeed speed;
    };
    // The rows pair words that compete. "optional" outweighs "when_", so when_attacked_optional is
    // optional while when_destroyed is mandatory; when_opponent_attacks keeps the mandatory kind
    // but rises to speed2. A word that fits no rule, even the empty one, ends as an optional
    // trigger at speed1 and is not rejected.
    const std::vector<Case> cases = {
        {"negate_spell", EffectType::counter, SpellSpeed::speed1},
        {"negate_activation", EffectType::counter, SpellSpeed::speed3},
        {"counter", EffectType::counter, SpellSpeed::speed3},
        // "quick" comes before the counter kind but "counter" still makes it fastest.
        {"counter_quick", EffectType::quick, SpellSpeed::speed3},
        {"quick_play", EffectType::quick, SpellSpeed::speed2},
        {"during_either_turn", EffectType::quick, SpellSpeed::speed2},
        {"in_response", EffectType::quick, SpellSpeed::speed2},
        {"on_summon", EffectType::triggerMandatory, SpellSpeed::speed1},
        {"end_of_battle_phase", EffectType::triggerMandatory, SpellSpeed::speed1},
        {"start_of_turn", EffectType::triggerMandatory, SpellSpeed::speed1},
        {"when_opponent_attacks", EffectType::triggerMandatory, SpellSpeed::speed2},
        {"when_destroyed", EffectType::triggerMandatory, SpellSpeed::speed1},
        {"when_attacked_optional", EffectType::triggerOptional, SpellSpeed::speed1},
        {"optional_reaction", EffectType::triggerOptional, SpellSpeed::speed1},
        {"if_damaged", EffectType::triggerOptional, SpellSpeed::speed1},
        {"on_move", EffectType::triggerOptional, SpellSpeed::speed1},
        {"activated_ability", EffectType::ignition, SpellSpeed::speed1},
        {"main_phase", EffectType::ignition, SpellSpeed::speed1},
        {"once_per_turn", EffectType::ignition, SpellSpeed::speed1},
        {"before_damage", EffectType::triggerOptional, SpellSpeed::speed1},
        {"standby", EffectType::triggerOptional, SpellSpeed::speed1},
        // Words are compared exactly, letter case included.
        {"On_summon", EffectType::triggerOptional, SpellSpeed::speed1},
        {"", EffectType::triggerOptional, SpellSpeed::speed1},
    };
    for (const Case& c : cases) {
        auto parsed = EffectParser::parseCardEffect(parsedCardEffect(c.trigger), Player::player1, card({}));
        ASSERT_NE(parsed, nullptr) << c.trigger;
        EXPECT_EQ(parsed->type, c.type) << c.trigger;
        EXPECT_EQ(parsed->speed, c.speed) << c.trigger;
    }
}

TEST(EffectParserTest, PassiveAndContinuousEffectsNeverReachTheChain) {
    EXPECT_EQ(EffectParser::parseCardEffect(parsedCardEffect("passive"), Player::player1, card({})), nullptr);
    EXPECT_EQ(EffectParser::parseCardEffect(parsedCardEffect("continuous"), Player::player1, card({})), nullptr);
    // The dropped effects sit before and between the kept ones, so the check shows both that four
    // become two and that the kept ones hold their card order.
    auto mixed = card({parsedCardEffect("passive", "flying"), parsedCardEffect("on_death", "damage_killer"),
                       parsedCardEffect("continuous", "aura"), parsedCardEffect("when_attacked", "heal_target")});
    auto effects = EffectParser::getCardEffects(mixed, Player::player2);
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0]->action, "damage_killer");
    EXPECT_EQ(effects[1]->action, "heal_target");
    EXPECT_TRUE(EffectParser::getCardEffects(card({}), Player::player1).empty());
    EXPECT_TRUE(EffectParser::getCardEffects(nullptr, Player::player1).empty());
}

TEST(EffectParserTest, TrapCardEffectsAreFast) {
    // on_play has the same mandatory kind as on_summon, which is speed1 on a unit. The trap type
    // lifts the speed to speed2 and leaves the kind alone.
    auto parsed = EffectParser::parseCardEffect(parsedCardEffect("on_play"), Player::player1, card({}, "trap"));
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->type, EffectType::triggerMandatory);
    EXPECT_EQ(parsed->speed, SpellSpeed::speed2);
}

TEST(EffectParserTest, EffectCarriesTheCardEffectsFields) {
    CardEffect e = parsedCardEffect("on_summon", "heal_adjacent");
    e.description = "Mends its neighbours";
    e.target = "ally_unit";
    e.value = Json{{"amount", 3}, {"radius", 1}};
    e.overheal = true;
    auto c = card({e});
    auto unit = std::make_shared<UnitOnBoard>(c, "unit_7", Player::player2, Position(2, 3));

    auto parsed = EffectParser::parseCardEffect(e, Player::player2, c, unit);
    ASSERT_NE(parsed, nullptr);
    // Card id, trigger and action are joined with underscores: ember_imp, on_summon and
    // heal_adjacent. By this rule, two effects of one card with the same trigger and action get
    // the same id.
    EXPECT_EQ(parsed->id, "ember_imp_on_summon_heal_adjacent");
    EXPECT_EQ(parsed->name, "Ember Imp - Heal Adjacent");
    EXPECT_EQ(parsed->description, "Mends its neighbours");
    EXPECT_EQ(parsed->card, c);
    EXPECT_EQ(parsed->sourceUnit, unit);
    // The unit stands at (2, 3), yet the effect's own position stays empty; the place is reached
    // through sourceUnit.
    EXPECT_FALSE(parsed->position.has_value());
    EXPECT_EQ(parsed->owner, Player::player2);
    EXPECT_EQ(parsed->trigger, "on_summon");
    EXPECT_EQ(parsed->target, "ally_unit");
    EXPECT_EQ(parsed->action, "heal_adjacent");
    EXPECT_EQ(parsed->value, e.value);
    EXPECT_TRUE(parsed->overheal);
    EXPECT_FALSE(parsed->contextData.has_value());

    // Absent parts stay absent; the description is empty text.
    auto bare = EffectParser::parseCardEffect(parsedCardEffect("on_death", "draw"), Player::player1, c);
    EXPECT_EQ(bare->description, "");
    EXPECT_FALSE(bare->target.has_value());
    EXPECT_FALSE(bare->value.has_value());
    EXPECT_EQ(bare->sourceUnit, nullptr);
    EXPECT_EQ(bare->name, "Ember Imp - Draw");
}

TEST(EffectParserTest, ActionNamesAreTitled) {
    // Each underscore becomes one space and the letter after it is raised; nothing is trimmed or
    // merged. So heal__all gives two spaces, trail_ keeps a space at its end, 2x stays as it is
    // because a digit has no capital, and the B of already_Big is left alone.
    const std::vector<std::pair<std::string, std::string>> cases = {{"deal_damage", "Deal Damage"},
                                                                    {"heal", "Heal"},
                                                                    {"heal__all", "Heal  All"},
                                                                    {"_lead", " Lead"},
                                                                    {"trail_", "Trail "},
                                                                    {"gain_2x_gold", "Gain 2x Gold"},
                                                                    {"", ""},
                                                                    {"already_Big", "Already Big"}};
    for (const auto& [action, title] : cases) {
        auto parsed = EffectParser::parseCardEffect(parsedCardEffect("on_kill", action), Player::player1, card({}));
        EXPECT_EQ(parsed->name, "Ember Imp - " + title) << action;
    }
}

TEST(EffectParserTest, UnitEffectsNeedAnOwner) {
    auto c = card({parsedCardEffect("when_opponent_summons"), parsedCardEffect("in_response", "negate_effect")});
    // The unit has effects but no owner. An effect must say which player it belongs to, so the
    // list comes back empty instead of holding effects without a side.
    auto neutral = std::make_shared<UnitOnBoard>(c, "wild_1", std::nullopt, Position(7, 7));
    EXPECT_TRUE(EffectParser::getUnitEffects(neutral).empty());
    EXPECT_TRUE(EffectParser::getUnitEffects(nullptr).empty());

    auto owned = std::make_shared<UnitOnBoard>(c, "imp_1", Player::player2, Position(1, 1));
    auto effects = EffectParser::getUnitEffects(owned);
    ASSERT_EQ(effects.size(), 2u);
    for (const auto& e : effects) {
        EXPECT_EQ(e->owner, Player::player2);
        EXPECT_EQ(e->sourceUnit, owned);
    }
    // in_response is speed2 and passes. when_opponent_summons does not, although
    // when_opponent_attacks in the table above is speed2: the opponent words are not raised as a
    // group.
    auto fast = EffectParser::getFastEffects(effects);
    ASSERT_EQ(fast.size(), 1u);
    EXPECT_EQ(fast[0]->action, "negate_effect");
}

// The filtered form stamps only what it keeps: the same effects, in the same order and with the
// same owner and source, as filtering the whole list afterwards.
TEST(EffectParserTest, UnitEffectsWhereKeepsWhatAFilterOfTheWholeListKeeps) {
    auto c = card({parsedCardEffect("when_opponent_summons"), parsedCardEffect("in_response", "negate_effect"),
                   parsedCardEffect("passive", "boost"), parsedCardEffect("quick_play", "heal"),
                   parsedCardEffect("on_standby")});
    const auto isFastEffect = [](const ActivatableEffect& effect) { return isFast(effect.speed); };
    auto neutral = std::make_shared<UnitOnBoard>(c, "wild_1", std::nullopt, Position(7, 7));
    EXPECT_TRUE(EffectParser::getUnitEffectsWhere(neutral, isFastEffect).empty());
    EXPECT_TRUE(EffectParser::getUnitEffectsWhere(nullptr, isFastEffect).empty());

    auto owned = std::make_shared<UnitOnBoard>(c, "imp_1", Player::player2, Position(1, 1));
    // std::function gives the lambdas, each of its own type, one type to sit in. They cover a
    // filter on speed, one on a single trigger, and the two ends where everything or nothing is
    // kept.
    const std::vector<std::function<bool(const ActivatableEffect&)>> filters = {
        isFastEffect,
        [](const ActivatableEffect& effect) { return effect.trigger == "on_standby"; },
        [](const ActivatableEffect&) { return true; },
        [](const ActivatableEffect&) { return false; },
    };
    for (const auto& keep : filters) {
        // The reference result comes from filtering the full list. Parsing hands out new objects
        // per call, so the loop below compares fields and not effect pointers.
        std::vector<ActivatableEffectPtr> expected;
        for (const auto& effect : EffectParser::getUnitEffects(owned)) {
            if (keep(*effect)) {
                expected.push_back(effect);
            }
        }
        const auto kept = EffectParser::getUnitEffectsWhere(owned, keep);
        ASSERT_EQ(kept.size(), expected.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i]->id, expected[i]->id);
            EXPECT_EQ(kept[i]->action, expected[i]->action);
            EXPECT_EQ(kept[i]->owner, Player::player2);
            EXPECT_EQ(kept[i]->sourceUnit, owned);
            EXPECT_EQ(kept[i]->card, c);
        }
    }
}

TEST(EffectParserTest, KeptParseGivesEqualButDistinctEffectsPerCall) {
    // Entries left by earlier tests would disturb the count of one expected below.
    EffectParser::clearCache();
    auto c = card({parsedCardEffect("on_summon"), parsedCardEffect("when_attacked", "heal_target")});
    auto unitA = std::make_shared<UnitOnBoard>(c, "imp_a", Player::player1, Position(0, 0));
    auto unitB = std::make_shared<UnitOnBoard>(c, "imp_b", Player::player2, Position(0, 1));

    auto first = EffectParser::getCardEffects(c, Player::player1, unitA);
    auto again = EffectParser::getCardEffects(c, Player::player1, unitA);
    EXPECT_EQ(EffectParser::cachedCardCount(), 1u);
    ASSERT_EQ(first.size(), again.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Each call hands out its own objects, so a caller that changes one does not change what
        // another caller holds.
        EXPECT_NE(first[i], again[i]);
        EXPECT_EQ(*first[i], *again[i]);
        // The same as parsing the single effect afresh.
        EXPECT_EQ(*first[i], *EffectParser::parseCardEffect(c->effects[i], Player::player1, c, unitA));
    }

    // The same card for another unit and side is stamped with those.
    auto other = EffectParser::getCardEffects(c, Player::player2, unitB);
    EXPECT_EQ(other[0]->owner, Player::player2);
    EXPECT_EQ(other[0]->sourceUnit, unitB);
    EXPECT_EQ(other[0]->card, c);
    // The first list was stamped for unitA and must not have been changed by the call for unitB,
    // as would happen if both shared the cached objects.
    EXPECT_EQ(first[0]->sourceUnit, unitA);
    EXPECT_EQ(EffectParser::cachedCardCount(), 1u);

    EffectParser::clearCache();
    EXPECT_EQ(EffectParser::cachedCardCount(), 0u);
    EXPECT_EQ(*EffectParser::getCardEffects(c, Player::player1, unitA)[0], *first[0]);
}

TEST(EffectParserTest, KeptParseBelongsToOneCardRecord) {
    EffectParser::clearCache();
    // Another record with the same id but other effects is parsed for itself.
    auto oldCard = card({parsedCardEffect("on_summon", "draw_cards")});
    // Both cards carry the id ember_imp, so a cache keyed by id would return draw_cards for the
    // second one.
    auto newCard = card({parsedCardEffect("on_death", "damage_killer")});
    EXPECT_EQ(EffectParser::getCardEffects(oldCard, Player::player1)[0]->action, "draw_cards");
    EXPECT_EQ(EffectParser::getCardEffects(newCard, Player::player1)[0]->action, "damage_killer");

    // A freed record's parse is never handed to a later record built at the same address, and
    // the parse does not keep its record alive.
    alignas(CardModel) static std::byte spot[sizeof(CardModel)];
    // Builds a card inside the static buffer, so two cards made one after the other share an
    // address. The deleter runs the destructor and frees nothing, because the buffer was not
    // allocated; the earlier card must be gone before the next is built.
    auto inSpot = [](std::vector<CardEffect> effects) {
        auto* built = new (spot) CardModel(*card(std::move(effects)));
        return std::shared_ptr<CardModel>(built, [](CardModel* c) { c->~CardModel(); });
    };
    auto first = inSpot({parsedCardEffect("on_summon", "draw_cards")});
    EXPECT_EQ(EffectParser::getCardEffects(first, Player::player1)[0]->action, "draw_cards");
    // The effects read just above were temporaries and are already gone, so first is the one owner
    // left outside the cache. If the cache held a strong pointer, watch would not expire.
    std::weak_ptr<CardModel> watch = first;
    first.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(EffectParser::cachedCardCount(), 2u); // the two records above

    // Same address as the freed card but other contents: a cache that compared bare addresses
    // would give draw_cards here.
    auto second = inSpot({parsedCardEffect("on_kill", "gain_gold")});
    auto effects = EffectParser::getCardEffects(second, Player::player2);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0]->action, "gain_gold");
    EXPECT_EQ(effects[0]->card, second);
    // The effects hold a pointer to their card, so they must go first; otherwise resetting second
    // would not end the card in the buffer.
    effects.clear();
    second.reset();
    EffectParser::clearCache();
}

} // namespace
} // namespace zd
