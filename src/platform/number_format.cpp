#include "platform/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zd {

std::string formatNumber(int64_t value) { return std::to_string(value); }

std::string formatNumber(int value) { return std::to_string(value); }

std::string formatNumber(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    char buffer[64];
    const double magnitude = std::fabs(value);
    const bool exponential = magnitude >= 1e21 || (magnitude != 0.0 && magnitude < 1e-6);
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                exponential ? std::chars_format::scientific : std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (exponential) {
        // "1.5e-07" -> "1.5e-7"
        auto e = text.find('e');
        std::string mantissa = text.substr(0, e);
        char sign = text[e + 1];
        std::string digits = text.substr(e + 2);
        while (digits.size() > 1 && digits[0] == '0') {
            digits.erase(0, 1);
        }
        return mantissa + "e" + sign + digits;
    }
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string formatFixed(double value, int decimals) {
    if (std::isnan(value) || std::isinf(value)) {
        return formatNumber(value);
    }
    decimals = std::clamp(decimals, 0, 17);
    if (value == 0.0) {
        value = 0.0; // drops the sign of a negative zero
    }
    // to_chars rounds an exact tie to even; a tie is a value whose scaling by 2^(decimals + 1)
    // is an odd integer. One step away from zero turns it into a plain round-up.
    const double scaled = std::ldexp(value, decimals + 1);
    if (std::fabs(scaled) < 9007199254740992.0 && std::trunc(scaled) == scaled && std::fmod(scaled, 2.0) != 0.0) {
        value = std::nextafter(value, value > 0 ? HUGE_VAL : -HUGE_VAL);
    }
    char buffer[512];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

} // namespace zd
