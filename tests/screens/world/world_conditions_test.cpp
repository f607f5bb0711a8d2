// The world map's condition language and effect texts.

#include "screens/world/world_conditions.h"

#include "platform/log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

TEST(WorldConditionsTest, ClausesReadAsTheLanguageSays) {
    const InsertionOrderedSet flags{"a", "met.elder", "b c"};
    const Json vars = {{"gold", 10},     {"neg", -3},    {"frac", 2.9},   {"negfrac", -2.9}, {"day", 9},
                       {"word", "lots"}, {"flag", true}, {"huge", 1e300}, {"a.b_c", 4},      {"Gold", 1}};
    const int64_t day = 2;
    struct Case {
        std::optional<std::string> condition;
        bool holds;
    };
    const std::vector<Case> cases = {
        {std::nullopt, true},
        {"", true},
        {"  \t ", true},
        {"flag:a && gold >= 10", true},
        {"flag:zzz && gold >= 10", false},
        {"flag:a && gold >= 11", false},
        {"gold >=10", true},
        {" gold>= 10 ", true},
        {"gold>=10", true},
        {"gold", true},        // a bare name is unreadable: it holds
        {"gold >= ten", true}, // so is a word for a number
        {"gold => 10", true},  // and an operator the language does not have
        {"gold == 10", true},
        {"gold = 10", true},
        {"gold != 10", false},
        {"gold > 9", true},
        {"gold > 10", false},
        {"gold < 11", true},
        {"gold <= 9", false},
        {"Gold == 10", false}, // names are case-sensitive
        {"neg == -3", true},
        {"neg > -4", true},
        {"frac == 2", true}, // truncated towards zero
        {"negfrac == -2", true},
        {"missing == 0", true},
        {"word == 0", true}, // not a number reads 0
        {"flag == 0", true},
        {"huge == 9223372036854775807", true},
        {"a.b_c == 4", true},
        {"day >= 2", true}, // the calendar day, never the var of that name
        {"day == 2", true},
        {"day >= 3", false},
        {"flag: met.elder ", true},
        {"!flag:a", false},
        {"!flag:zzz", true},
        {"!flag: zzz && flag:a", true},
        {"flag:b c", true},
        {"&& gold >= 10 &&", true},             // empty clauses hold
        {"gold >= 99999999999999999999", true}, // a literal beyond 64 bits makes its clause unreadable
        {"gold >= 99999999999999999999 && flag:zzz", false},
        {"gold >= 11 && unreadable clause", false}, // the first failing clause ends it
        {"gold >= -9223372036854775808", true},
        {"gold \xc2\xa0>= 10", true}, // a non-ASCII blank is no blank: unreadable
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evalWorldCondition(c.condition, flags, vars, day), c.holds) << (c.condition ? *c.condition : "none");
    }
}

TEST(WorldConditionsTest, LaidOverNamesAreReadBeforeTheWorldVars) {
    const Json vars = {{"mana", 1}, {"gold", 5}};
    const ConditionVars laid(vars, {{{"mana", 7}, {"maxMana", 10}, {"hp", 20}, {"maxHp", 20}}});
    EXPECT_TRUE(evalWorldCondition("mana == 7 && gold == 5 && maxHp == 20", {}, laid, 0));
    EXPECT_TRUE(evalWorldCondition("mana == 1", {}, vars, 0));
    // Vars that are no object read as nothing.
    EXPECT_TRUE(evalWorldCondition("gold == 0", {}, Json::array(), 0));
}

TEST(WorldConditionsTest, AnUnreadableClauseIsLoggedOncePerText) {
    LogCapture capture;
    const std::string clause = "once only gold ~ 3";
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(evalWorldCondition(clause, {}, Json::object(), 0));
    }
    EXPECT_TRUE(evalWorldCondition("gold >= 1 &&   another typo  ", {}, Json{{"gold", 1}}, 0));
    const std::vector<std::string> expected = {
        "[WorldConditions] unreadable clause treated as true: once only gold ~ 3",
        "[WorldConditions] unreadable clause treated as true: another typo"};
    EXPECT_EQ(capture.lines(), expected);
}

TEST(WorldConditionsTest, AVeryLongConditionIsReadWithoutRecursion) {
    std::string condition;
    for (int i = 0; i < 20000; ++i) {
        condition += "flag:a && ";
    }
    const std::string longName(200000, 'x');
    const InsertionOrderedSet flags{"a"};
    // The long comparison is read, not passed over as unreadable: it fails against a missing var.
    EXPECT_TRUE(evalWorldCondition(condition + longName + " >= 0", flags, Json::object(), 0));
    EXPECT_FALSE(evalWorldCondition(condition + longName + " >= 1", flags, Json::object(), 0));
}

TEST(WorldConditionsTest, EffectTextsReadAsOneNameOperatorAndNumber) {
    using Op = WorldEffect::Op;
    struct Case {
        const char* text;
        std::optional<WorldEffect> effect;
    };
    const std::vector<Case> cases = {
        {"item.health_potion+=1", WorldEffect{"item.health_potion", Op::add, 1}},
        {"  money -= 50  ", WorldEffect{"money", Op::subtract, 50}},
        {"x=-4", WorldEffect{"x", Op::set, -4}},
        {"x = 9223372036854775807", WorldEffect{"x", Op::set, 9223372036854775807}},
        {"x + = 1", std::nullopt},
        {"x += 1.5", std::nullopt},
        {"x += ", std::nullopt},
        {"x *= 2", std::nullopt},
        {"x == 2", std::nullopt},
        {"= 2", std::nullopt},
        {"x += 99999999999999999999", std::nullopt},
        {"x += 1 && y += 2", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<WorldEffect> read = parseWorldEffect(c.text);
        ASSERT_EQ(read.has_value(), c.effect.has_value()) << c.text;
        if (read) {
            EXPECT_EQ(read->name, c.effect->name) << c.text;
            EXPECT_EQ(read->op, c.effect->op) << c.text;
            EXPECT_EQ(read->value, c.effect->value) << c.text;
        }
    }
}

} // namespace
} // namespace zd
