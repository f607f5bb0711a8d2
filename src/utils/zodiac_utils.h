#pragma once

#include <QRgb>

#include <optional>
#include <string>
#include <string_view>

namespace zd {

enum class ZodiacElement { fire, earth, air, water };

// How the screens show one zodiac sign.
struct ZodiacData {
    std::string name;   // the display name, "Leo"
    std::string symbol; // the sign's glyph, one character in UTF-8
    ZodiacElement element;
    QRgb color;
};

// The twelve signs, looked up by name in any letter case.
class ZodiacUtils {
public:
    static constexpr QRgb kUnknownColor = 0xFF9E9E9E;

    static std::optional<ZodiacData> getData(std::string_view sign);
    // The sign's glyph, "?" for a name outside the table.
    static std::string getSymbol(std::string_view sign);
    // The sign's colour, grey for a name outside the table.
    static QRgb getColor(std::string_view sign);
};

} // namespace zd
