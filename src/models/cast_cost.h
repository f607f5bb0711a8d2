#pragma once

#include "models/card_json.h"
#include "models/cast_cost_filter.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// An extra cost paid when the whole card is played: tribute, discard or hit points.
struct CastCost {
    std::string type;
    int64_t count = 1;
    std::optional<CastCostFilter> filter;
    std::optional<std::string> description;

    bool isFreeCost() const { return type == "none" || count <= 0; }
    bool requiresUnitSacrifice() const { return type == "sacrifice_units" && count > 0; }
    bool requiresDiscard() const { return type == "discard_cards" && count > 0; }
    bool requiresHpPayment() const { return type == "pay_hp" && count > 0; }
    // "Tribute 2 units", "Discard 1 card", "Pay 3 HP", or the description when one is set.
    std::string displayString() const;

    static CastCost fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const CastCost&) const = default;
};

} // namespace zd
