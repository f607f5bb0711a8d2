#pragma once

#include "models/card_json.h"

#include <optional>
#include <string>

namespace zd {

// A typed condition of an effect (key "effect_condition").
struct EffectCondition {
    std::string type;
    JsonValue params = JsonValue::object();
    std::optional<std::string> description;

    static EffectCondition fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const EffectCondition&) const = default;
};

} // namespace zd
