#pragma once

#include "models/card_json.h"

#include <optional>
#include <string>

namespace zd {

// A value chosen by a condition (element of an effect's "conditional_values"). The
// condition and both values may be of any JSON type.
struct ConditionalValue {
    OptionalJson condition;
    OptionalJson value;
    OptionalJson else_value;
    std::optional<std::string> description;

    static ConditionalValue fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const ConditionalValue&) const = default;
};

} // namespace zd
