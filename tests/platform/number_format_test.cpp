/*
 * Checks how numbers become text: formatNumber chooses the digits itself, while formatFixed is
 * told how many decimals to give. Both tests walk a table of values with their expected texts,
 * then check infinity and NaN, which come out as words.
 */
#include "platform/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zd {
namespace {

TEST(FormatNumber, PlainTextForms) {
    EXPECT_EQ(formatNumber(int64_t{0}), "0");
    EXPECT_EQ(formatNumber(int64_t{-42}), "-42");
    // A plain int takes the integer form, so 7 gets no ".0", while the double 2.0 below keeps one.
    EXPECT_EQ(formatNumber(7), "7");
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {2.0, "2.0"},     {0.25, "0.25"},  {-1.5, "-1.5"},     {0.1, "0.1"}, {1.0 / 3.0, "0.3333333333333333"},
        {100.0, "100.0"}, {1e21, "1e+21"}, {1.5e-7, "1.5e-7"}, {0.0, "0.0"}, {123456789.0, "123456789.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatNumber(c.value), c.text) << c.text;
    }
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity()), "Infinity");
    EXPECT_EQ(formatNumber(std::nan("")), "NaN");
}

TEST(FormatFixed, ExactDigitsWithTiesAwayFromZero) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Rounding goes by the exact value the double holds: 0.25 is a true tie and moves away from
    // zero to 0.3, but 0.35 is stored just below its tie and also gives 0.3. A small negative
    // keeps its sign (-0.04 gives "-0.0"), negative zero does not.
    const Case cases[] = {
        {4.0, 1, "4.0"},
        {-12.0, 1, "-12.0"},
        {4.5, 1, "4.5"},
        {0.5, 1, "0.5"},
        {0.04, 1, "0.0"},
        {0.25, 1, "0.3"},
        {0.75, 1, "0.8"},
        {-0.25, 1, "-0.3"},
        {2.25, 1, "2.3"},
        {0.35, 1, "0.3"},
        {0.125, 2, "0.13"},
        {0.5, 2, "0.50"},
        {1.005, 2, "1.00"},
        {2.5, 0, "3"},
        {184.0, 1, "184.0"},
        {-0.04, 1, "-0.0"},
        {-0.0, 1, "0.0"},
        {0.0, 2, "0.00"},
        {1e21, 1, "1000000000000000000000.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatFixed(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
    }
    EXPECT_EQ(formatFixed(std::numeric_limits<double>::infinity(), 1), "Infinity");
    EXPECT_EQ(formatFixed(std::nan(""), 1), "NaN");
}

} // namespace
} // namespace zd
