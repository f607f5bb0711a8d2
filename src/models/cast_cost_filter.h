#pragma once

#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// Which of the player's own units may be tributed for a cast cost.
struct CastCostFilter {
    bool exclude_champion = false;
    bool exclude_structure = false;
    std::string owner = "self";
    std::optional<std::vector<std::string>> required_subtypes;
    std::optional<std::vector<std::string>> excluded_subtypes;
    std::optional<int64_t> min_hp;
    std::optional<int64_t> max_hp;

    static CastCostFilter fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const CastCostFilter&) const = default;
};

} // namespace zd
