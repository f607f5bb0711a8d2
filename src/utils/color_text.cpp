/*
 * Folds hexadecimal colour text into a 32-bit ARGB value digit by digit, giving up at the first
 * character that is not a hex digit.
 */
#include "utils/color_text.h"

#include <cstdint>
#include <string>

namespace zd {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::optional<QRgb> parseColorText(std::string_view text) {
    // "#2196F3" becomes "FF2196F3", opaque; "#802196F3" becomes "FF802196F3", whose leading FF is
    // shifted out again, leaving alpha 0x80.
    std::string digits = "FF";
    const std::size_t hash = text.find('#');
    if (hash == std::string_view::npos) {
        digits += text;
    } else {
        digits += text.substr(0, hash);
        // A "#" at the very end leaves an empty tail here; a second "#" stays in and fails the
        // digit check.
        digits += text.substr(hash + 1);
    }
    uint32_t value = 0;
    for (const char c : digits) {
        const int digit = hexValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // Shifting drops the high digits: what stays are the last eight.
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return static_cast<QRgb>(value);
}

} // namespace zd
