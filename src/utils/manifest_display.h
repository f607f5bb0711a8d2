#pragma once

#include <QRgb>

#include <string>
#include <string_view>

namespace zd {

// How the screens label the damage types ("manifests"). The names are matched exactly: "Fire"
// is not "fire" and gets the fallback of a name outside the table.

// "Slash" for "slash"; any other name with its first letter upper-cased; "" for "".
std::string getManifestDisplayName(std::string_view name);
// The Material Icons glyph name of the type's icon; "help_outline" outside the table.
std::string getManifestIcon(std::string_view name);
// The type's colour; grey 400 outside the table.
QRgb getManifestColor(std::string_view name);

} // namespace zd
