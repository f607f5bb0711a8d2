#pragma once

#include <QRgb>

#include <string_view>

namespace zd {

// The colour the deck builder gives a karma (the deck rows, the card preview and the karma bar):
// "white" amber, "black" purple, "neutral" grey and any other word blue, compared exactly. The
// match screen's own karma colours are another palette (utils/card_colors.h).
QRgb deckKarmaColor(std::string_view karma);

} // namespace zd
