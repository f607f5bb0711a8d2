/*
 * Formats money amounts as fixed-point text, with or without the currency symbol in front.
 */
#include "screens/world/world_shop.h"

#include "platform/number_format.h"

#include <algorithm>

namespace zd {

std::string worldMoneyAmount(int64_t decimals, double amount) {
    // Clamped while still 64 bits wide, so the cast cannot change the value.
    return formatFixed(amount, static_cast<int>(std::clamp<int64_t>(decimals, 0, 17)));
}

std::string worldMoneyText(const std::string& symbol, int64_t decimals, double amount) {
    return symbol + worldMoneyAmount(decimals, amount);
}

} // namespace zd
