#pragma once

#include <cstdint>
#include <string>

namespace zd {

// Values print in their plain text form, the same in every log and message line:
// integers as digits, decimals in their shortest exact form with at least one decimal
// ("2.0", "0.25"), exponent form only for very large or very small magnitudes.
std::string formatNumber(int64_t value);
std::string formatNumber(int value);
std::string formatNumber(double value);

// Fixed-point notation with exactly `decimals` digits after the point (4 with one decimal is
// "4.0"). A value exactly halfway rounds away from zero (0.25 is "0.3", -0.75 is "-0.8"), and a
// zero of either sign prints without a sign. NaN and the infinities print as formatNumber does.
std::string formatFixed(double value, int decimals);

} // namespace zd
