#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "models/card_model.h"
#include "models/ordered_string_map.h"

// The values hold JSON itself (a variant needs its alternatives whole), so this header needs
// the full library.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace zd {

class UnitOnBoard;

// One value of an event's facts or of an effect outcome: the unit that attacked, the spell
// that was cast, the caster, an amount, a trap id, a cell, a list of card names. Units and
// cards are held by reference, so a reader sees the very object the event named and must
// look it up on the board again before acting on it. Raw JSON covers anything card data
// hands through unchanged.
//
// Build text values from std::string: a bare string literal could be either a string or a
// JSON value and does not compile.
using ContextValue = std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<std::string>, Player,
                                  Position, std::shared_ptr<UnitOnBoard>, CardModelPtr, Json>;

// Facts keyed by lowerCamelCase names ("attacker", "deadUnit", "preventDamage", ...), kept in
// the order they were written so that log lines read the same on every run.
using ContextMap = OrderedStringMap<ContextValue>;

// The entry of a key when it holds a T; null when the key is absent or holds another kind.
template <typename T> const T* contextGet(const ContextMap& map, std::string_view key) {
    const ContextValue* value = map.find(key);
    return value ? std::get_if<T>(value) : nullptr;
}

// The plain text form used in log lines: null, true/false, numbers in their plain form, text
// as it stands, [a, b], Player.player1, Position(r, c), UnitOnBoard(<instance id>),
// CardModel(<card id>), JSON in its compact form.
std::string toString(const ContextValue& value);
// {key: value, key: value}
std::string toString(const ContextMap& map);

} // namespace zd
