#pragma once

#include <QColor>
#include <QFont>

#include <optional>
#include <string>
#include <string_view>

namespace zd {

// One badge icon: a glyph of the Material Icons font, drawn as text in that font, and its own
// colour when it has one (badges draw the others white).
struct BuffIconEntry {
    // The glyph's name in the font ("favorite").
    std::string_view glyphName;
    // Its code point in the font.
    char32_t codePoint = 0;
    std::optional<QColor> color;

    // The glyph as text to draw.
    QString text() const;
};

// The glyphs of the buff and status badges: one table by icon id, one by category for the ids
// it lacks.
class BuffIconRegistry {
public:
    // The entry of an icon id in the table; otherwise that of the category (none outside the six
    // categories); otherwise none. Both are compared exactly.
    static std::optional<BuffIconEntry> getIconOrCategoryFallback(const std::optional<std::string>& iconId,
                                                                  const std::optional<std::string>& category);

    // The font family the glyphs are drawn in.
    static QString fontFamily();
    // The icon font at a pixel size; the packaged font is registered with the application on
    // first use when the system does not already list it.
    static QFont font(int pixelSize);
};

} // namespace zd
