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

} // namespace zd
