/*
 * Checks how a card effect turns loosely written JSON into definite costs, values and filters. The
 * tests splice extra keys into a minimal effect, read it and call the getters that choose between
 * overlapping fields. The order of precedence matters most: several keys can describe the same
 * cost or value, and the expectations fix which one wins. Malformed values are either passed over
 * by a getter or rejected with CardJsonError while reading.
 */
#include "models/card_effect.h"

#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zd {
namespace {

// The extra text is pasted in before the closing brace, so it must be empty or begin with a comma.
CardEffect effect(const char* extra) {
    Json json = Json::parse(std::string(R"({"trigger": "activated", "effect": "x")") + extra + "}");
    return CardEffect::fromJson(json);
}

struct CostCase {
    // Keys to splice into the effect, with their leading comma.
    const char* extra;
    std::vector<EffectCost> expected;
};

TEST(CardEffectCosts, MergesTheThreeForms) {
    // A filled "costs" list wins and is kept as written, even an entry of type "none". Next comes
    // "cost_config", which hides "cost" even when its own type "none" yields nothing. "cost" is
    // used last, as text or as an object. Within an object "count" beats "amount", so 3 and 5 give
    // 3, and 4.8 is cut to 4. The text "tap" has amount 0, while "discard" has 1.
    const std::vector<CostCase> cases{
        {R"(, "costs": [], "cost": "tap")", {{"tap", 0, true, std::nullopt}}},
        {R"(, "costs": [])", {}},
        {R"(, "cost": {"type": "pay_flow", "amount": 2})", {{"pay_flow", 2, true, std::nullopt}}},
        {R"(, "cost": {"type": "pay_flow"})", {{"pay_flow", 1, true, std::nullopt}}},
        {R"(, "cost": {"type": "pay_flow", "count": 3, "amount": 5})", {{"pay_flow", 3, true, std::nullopt}}},
        {R"(, "cost": {"type": "pay_flow", "value": 4.8})", {{"pay_flow", 4, true, std::nullopt}}},
        {R"(, "cost": {"count": 2})", {}},
        {R"(, "cost": {"type": "none", "count": 2})", {}},
        {R"(, "cost": {"type": 5})", {{"5", 1, true, std::nullopt}}},
        {R"(, "cost": "none")", {}},
        {R"(, "cost": "discard")", {{"discard", 1, true, std::nullopt}}},
        {R"(, "cost": 3)", {}},
        {R"(, "cost": ["tap"])", {}},
        {R"(, "cost_config": {"type": "none"}, "cost": "tap")", {}},
        {R"(, "cost_config": {"type": "pay_gold", "amount": 3}, "cost": "tap")", {{"pay_gold", 3, true, std::nullopt}}},
        {R"(, "costs": [{"type": "none"}], "cost": "tap")", {{"none", 1, true, std::nullopt}}},
        {R"(, "costs": [{"type": "mana", "amount": 2, "is_cost": false, "params": {"min": 1}}])",
         {{"mana", 2, false, Json::parse(R"({"min": 1})")}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        EXPECT_EQ(effect(c.extra).effectiveCosts(), c.expected);
    }
}

TEST(CardEffectCosts, NonNumberAmountIsReportedAndSkipped) {
    LogCapture log;
    // The count is text, so it is logged and passed over, and the amount of 2 is used in its
    // place.
    EXPECT_EQ(effect(R"(, "cost": {"type": "pay_flow", "count": "3", "amount": 2})").effectiveCosts(),
              (std::vector<EffectCost>{{"pay_flow", 2, true, std::nullopt}}));
    EXPECT_TRUE(log.contains("[CardEffect] Ignoring cost \"count\""));
    // With no usable number left, the amount falls back to 1. That holds for a boolean and, below,
    // for 1e300, which is too large for an integer.
    EXPECT_EQ(effect(R"(, "cost": {"type": "pay_flow", "amount": true})").effectiveCosts(),
              (std::vector<EffectCost>{{"pay_flow", 1, true, std::nullopt}}));
    EXPECT_EQ(effect(R"(, "cost": {"type": "pay_flow", "amount": 1e300})").effectiveCosts(),
              (std::vector<EffectCost>{{"pay_flow", 1, true, std::nullopt}}));
}

TEST(CardEffectValues, IntValueAndEffectiveValue) {
    EXPECT_EQ(effect(R"(, "value": "3")").effectiveIntValue(), 3);
    EXPECT_EQ(effect(R"(, "value": "-12")").effectiveIntValue(), -12);
    // Text counts as a number only if all of it is one and it fits the integer: trailing letters,
    // a leading space, empty text and twenty nines all give no value.
    EXPECT_FALSE(effect(R"(, "value": "3abc")").effectiveIntValue());
    EXPECT_FALSE(effect(R"(, "value": "")").effectiveIntValue());
    EXPECT_FALSE(effect(R"(, "value": " 3")").effectiveIntValue());
    EXPECT_FALSE(effect(R"(, "value": "99999999999999999999")").effectiveIntValue());
    // A fraction is refused here and not cut, unlike the amount of a cost.
    EXPECT_FALSE(effect(R"(, "value": 2.5)").effectiveIntValue());
    EXPECT_FALSE(effect(R"(, "value": {"a": 1})").effectiveIntValue());
    EXPECT_EQ(effect(R"(, "value": 7)").effectiveIntValue(), 7);
    // An explicit int_value takes precedence over value.
    EXPECT_EQ(effect(R"(, "value": 7, "int_value": 2)").effectiveIntValue(), 2);
    EXPECT_FALSE(effect("").effectiveIntValue());

    // A filled value_map is chosen ahead of the plain value, and so are the stat_mods in the next
    // case.
    const auto mapFirst = effect(R"(, "value": 7, "value_map": {"atk": 1})").effectiveValue();
    ASSERT_TRUE(mapFirst);
    EXPECT_EQ(std::get<Json>(*mapFirst), Json::parse(R"({"atk": 1})"));
    const auto mods = effect(R"(, "value": 7, "stat_mods": {"stat_changes": {"atk": 1}})").effectiveValue();
    ASSERT_TRUE(mods);
    EXPECT_EQ(std::get<StatModTemplate>(*mods).stat_changes, (OrderedStringMap<int64_t>{{"atk", 1}}));
    // An empty value_map does not count as a value, so the choice moves on to int_value.
    EXPECT_EQ(std::get<int64_t>(*effect(R"(, "int_value": 4, "value_map": {})").effectiveValue()), 4);
    // Text stays raw JSON here, even though effectiveIntValue may parse it as a number.
    EXPECT_EQ(std::get<Json>(*effect(R"(, "value": "x")").effectiveValue()), "x");
    EXPECT_FALSE(effect("").effectiveValue());
}

TEST(CardEffectValues, TargetFilter) {
    EXPECT_EQ(effect(R"(, "target_filter": {"require_manifest": ["fire", "void"]})").filterRequiredManifests(),
              (std::vector<std::string>{"fire", "void"}));
    // A single text is not treated as a list of one; the requirement is simply empty.
    EXPECT_TRUE(effect(R"(, "target_filter": {"require_manifest": "fire"})").filterRequiredManifests().empty());
    EXPECT_TRUE(effect(R"(, "target_filter": {"exclude_structures": true})").filterExcludesStructures());
    // Only the boolean true switches this on, not the word "true".
    EXPECT_FALSE(effect(R"(, "target_filter": {"exclude_structures": "true"})").filterExcludesStructures());
    EXPECT_FALSE(effect("").filterExcludesStructures());
}

TEST(CardEffectJson, DefaultsOfNestedRecords) {
    const CardEffect e = effect(R"(, "stat_mods": {"stat_changes": {"atk": 1}},
                                  "effect_condition": {"type": "night"}, "cost_config": {"type": "tap"})");
    EXPECT_EQ(e.description, "");
    EXPECT_EQ(e.stat_mods->duration_type, "turn_based");
    EXPECT_EQ(e.stat_mods->stack_type, "replace");
    EXPECT_FALSE(e.stat_mods->stackable);
    EXPECT_EQ(e.effect_condition->params, Json::object());
    EXPECT_EQ(e.cost_config->amount, 1);
    EXPECT_TRUE(e.cost_config->is_cost);
    // Absent params become an empty object on reading and are written as one, not as null.
    EXPECT_EQ(e.toJson()["effect_condition"]["params"], Json::object());
    // From here on the shape itself is wrong: a required key is missing, or a list or text stands
    // where an object belongs. Reading throws, so no half-filled effect is returned.
    EXPECT_THROW(effect(R"(, "stat_mods": {})"), CardJsonError);
    EXPECT_THROW(effect(R"(, "stat_mods": {"stat_changes": [1]})"), CardJsonError);
    EXPECT_THROW(effect(R"(, "costs": [{"amount": 1}])"), CardJsonError);
    EXPECT_THROW(effect(R"(, "target_filter": "fire")"), CardJsonError);
}

} // namespace
} // namespace zd
