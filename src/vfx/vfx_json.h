#pragma once

// Reading helpers shared by the effect and sound records, over the strict value readers of
// card_json.h (whose errors name the key's path).

#include "models/card_json.h"
#include "models/card_json_io.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <string_view>

namespace zd::vfxjson {

// The member whose name equals the value exactly, walking the names in declared order; the
// fallback for a missing or null key, a wrong name or a value that is not a text. Never throws.
template <typename E, std::size_t N>
E readEnum(const cardjson::JsonFields& fields, std::string_view key, const std::array<std::string_view, N>& names,
           E fallback) {
    const Json* value = fields.find(key);
    if (value == nullptr || !value->is_string()) {
        return fallback;
    }
    const auto& text = value->get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == text) {
            return static_cast<E>(i);
        }
    }
    return fallback;
}

template <typename E, std::size_t N> std::string_view enumName(E value, const std::array<std::string_view, N>& names) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : std::string_view("unknown");
}

// A present value read into a field of its type; absent or null leaves the field as it is.
template <typename T> void readField(const cardjson::JsonFields& fields, std::string_view key, T& field) {
    if (const Json* value = fields.find(key)) {
        cardjson::readValue(*value, fields.pathOf(key), field);
    }
}

} // namespace zd::vfxjson
