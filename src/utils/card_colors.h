#pragma once

#include <QRgb>

#include <string>
#include <string_view>

namespace zd {

// Colours and symbols the screens give a card's suit and karma (primary shades of the Material palette
// unless noted).

// "diamonds" cyan, "clubs" green, "spades" deep purple 300, "hearts" red, anything else grey.
QRgb suitColor(std::string_view suit);

// "white" amber, "black" deep purple, anything else grey: the card dialog and the info panel.
QRgb karmaColor(std::string_view karma);

// The suit's symbol, in UTF-8: "♦", "♣", "♠" or "♥"; "?" for any other word.
std::string suitSymbol(std::string_view suit);

} // namespace zd
