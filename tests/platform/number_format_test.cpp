#include "platform/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zd {
namespace {

TEST(FormatNumber, PlainTextForms) {
    EXPECT_EQ(formatNumber(int64_t{0}), "0");
    EXPECT_EQ(formatNumber(int64_t{-42}), "-42");
    EXPECT_EQ(formatNumber(7), "7");
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {2.0, "2.0"},          {0.25, "0.25"},      {-1.5, "-1.5"},     {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},          {100.0, "100.0"},   {1e21, "1e+21"},
        {1.5e-7, "1.5e-7"},    {0.0, "0.0"},        {123456789.0, "123456789.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatNumber(c.value), c.text) << c.text;
    }
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity()), "Infinity");
    EXPECT_EQ(formatNumber(std::nan("")), "NaN");
}

} // namespace
} // namespace zd
