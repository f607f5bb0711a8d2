#pragma once

#include <QRgb>

#include <optional>
#include <string_view>

namespace zd {

// A colour written in data as hexadecimal text ("#RRGGBB", or "#AARRGGBB" with its own alpha):
// the first "#" is dropped, "FF" is put in front and the number's low 32 bits (its last eight
// hex digits) are the ARGB value, so six digits give an opaque colour and any length reads
// without overflow. An empty text thus reads as 0x000000FF, a blue of alpha 0. Nothing when a
// character is not a hex digit.
std::optional<QRgb> parseColorText(std::string_view text);

} // namespace zd
