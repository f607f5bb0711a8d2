#pragma once

// What the parts of UnitOnBoard share: the names of its two hiding statuses and the readers of an
// effect's value map and of card data's numbers. Only UnitOnBoard's own files include this.

#include "game/core/models/unit_on_board.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace zd::unit_on_board_detail {

inline const std::string kStatusStealthed = "Stealthed";
inline const std::string kStatusInvisible = "Invisible";
// Pins a unit in place; it ends with the debuff record of the same name that came with it.
inline const std::string kStatusImmobilized = "immobilized";

// An integer read from an effect's value map: a number truncated toward zero, else the fallback.
inline int64_t intOf(const Json* valueMap, const char* key, int64_t fallback) {
    if (valueMap == nullptr || !valueMap->is_object()) {
        return fallback;
    }
    auto it = valueMap->find(key);
    if (it == valueMap->end() || !it->is_number()) {
        return fallback;
    }
    if (it->is_number_float()) {
        return static_cast<int64_t>(std::trunc(it->get<double>()));
    }
    return it->is_number_unsigned() ? static_cast<int64_t>(it->get<uint64_t>()) : it->get<int64_t>();
}

inline std::optional<std::string> stringOf(const Json* valueMap, const char* key) {
    if (valueMap == nullptr || !valueMap->is_object()) {
        return std::nullopt;
    }
    auto it = valueMap->find(key);
    if (it == valueMap->end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

inline const Json* valueMapOf(const CardEffect& effect) { return effect.value_map ? &*effect.value_map : nullptr; }

inline bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

inline std::string withoutSuffix(const std::string& text, std::size_t length) {
    return text.substr(0, text.size() - length);
}

inline int64_t integerOf(const Json& value) {
    return value.is_number_unsigned() ? static_cast<int64_t>(value.get<uint64_t>()) : value.get<int64_t>();
}

} // namespace zd::unit_on_board_detail
