#pragma once

#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// Trap settings of a card (key "trap_config"). Words are kept as written; trap placement maps unknown ones to its
// fallbacks.
struct TrapConfig {
    std::string trap_type = "mechanical";
    std::vector<std::string> triggers{"on_move"};
    std::string target_mode = "opponent";
    std::optional<std::vector<std::string>> allowed_tiles; // no value: every tile
    bool persists_after_trigger = false;

    static TrapConfig fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const TrapConfig&) const = default;
};

} // namespace zd
