/*
 * Finds how a zodiac sign is shown in one constant table of twelve rows, which the three public
 * lookups search through findSign; an unknown name gives an empty optional, a question mark or a
 * grey, depending on the lookup.
 */
#include "utils/zodiac_utils.h"

#include "utils/text.h"

#include <array>
#include <utility>

namespace zd {

namespace {

struct SignRow {
    std::string_view key;
    std::string_view name;
    std::string_view symbol;
    ZodiacElement element;
    QRgb color;
};

// Keys are in lower case because findSign lowers the query but not the key: a key with a capital
// could not be matched.
constexpr std::array<SignRow, 12> kSigns{{
    {"aries", "Aries", "\u2648", ZodiacElement::fire, 0xFFFF6B6B},
    {"taurus", "Taurus", "\u2649", ZodiacElement::earth, 0xFF4ECDC4},
    {"gemini", "Gemini", "\u264A", ZodiacElement::air, 0xFFFFE66D},
    {"cancer", "Cancer", "\u264B", ZodiacElement::water, 0xFFC0C0C0},
    {"leo", "Leo", "\u264C", ZodiacElement::fire, 0xFFFFD700},
    {"virgo", "Virgo", "\u264D", ZodiacElement::earth, 0xFF8B7355},
    {"libra", "Libra", "\u264E", ZodiacElement::air, 0xFFFFB6C1},
    {"scorpio", "Scorpio", "\u264F", ZodiacElement::water, 0xFF8B0000},
    {"sagittarius", "Sagittarius", "\u2650", ZodiacElement::fire, 0xFF9370DB},
    {"capricorn", "Capricorn", "\u2651", ZodiacElement::earth, 0xFF2F4F4F},
    {"aquarius", "Aquarius", "\u2652", ZodiacElement::air, 0xFF00CED1},
    {"pisces", "Pisces", "\u2653", ZodiacElement::water, 0xFF7B68EE},
}};

// Returns a pointer into the constant table, so it stays valid and nobody frees it; null means no
// row matched. "LEO" is lowered to "leo" and finds the fifth row.
const SignRow* findSign(std::string_view sign) {
    const std::string key = lowerCase(sign);
    for (const SignRow& row : kSigns) {
        if (row.key == key) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

std::optional<ZodiacData> ZodiacUtils::getData(std::string_view sign) {
    const SignRow* row = findSign(sign);
    if (!row) {
        return std::nullopt;
    }
    // The views are copied into strings, so the caller's data does not refer to the table.
    return ZodiacData{std::string(row->name), std::string(row->symbol), row->element, row->color};
}

std::string ZodiacUtils::getSymbol(std::string_view sign) {
    const SignRow* row = findSign(sign);
    return row ? std::string(row->symbol) : std::string("?");
}

QRgb ZodiacUtils::getColor(std::string_view sign) {
    const SignRow* row = findSign(sign);
    return row ? row->color : kUnknownColor;
}

} // namespace zd
