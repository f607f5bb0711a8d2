#include "platform/number_format.h"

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

} // namespace zd
