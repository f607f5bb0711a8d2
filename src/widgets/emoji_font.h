#pragma once

// Header only: the screens library is compiled in batches of its sources, and a source of its own
// would move every later source into another batch.

#include <QFont>
#include <QString>

#include <cmath>

namespace zd {

// The colour emoji face (Noto Color Emoji) at a pixel size, for the pictures that data files
// give as an emoji: items, gains, banners.
inline QFont emojiFont(double pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return font;
}

} // namespace zd
