#pragma once

#include <QChar>
#include <QFont>
#include <QPointF>
#include <QString>

class QPainterPath;

namespace zd {

// Glyphs of the Material Icons font (the Debian font package), by their names in the set.
namespace material_icons {
inline constexpr char16_t person = 0xE7FD;
inline constexpr char16_t autoFixHigh = 0xE663;
inline constexpr char16_t shield = 0xE9E0;
inline constexpr char16_t home = 0xE88A;
inline constexpr char16_t helpOutline = 0xE8FD;
inline constexpr char16_t bolt = 0xEA0B;
inline constexpr char16_t style = 0xE41D;
} // namespace material_icons

// The icon font at a pixel size (an icon fills a square of that size).
QFont materialIconFont(double pixelSize);

// The outline of one icon filling the square of the given size whose top-left corner is at.
QPainterPath materialIconPath(char16_t glyph, double size, QPointF topLeft);

} // namespace zd
