#pragma once

// The one builder of a card effect by trigger and name that the unit, combat and rule tests
// share (two copies would meet in one compile batch).

#include "models/card_effect.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

namespace zd::test {

inline CardEffect effectOf(std::string trigger, std::string name, std::optional<Json> value = std::nullopt) {
    CardEffect effect;
    effect.trigger = std::move(trigger);
    effect.effect = std::move(name);
    effect.value = std::move(value);
    return effect;
}

} // namespace zd::test
