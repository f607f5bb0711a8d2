#pragma once

#include "game/core/models/ordered_hash_map.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

using Json = nlohmann::ordered_json;

// Stat and per-damage-type values keyed by name ("atk", "fire", ...), in insertion order.
using StatMap = OrderedHashMap<std::string, int64_t>;

// The entry of a key, 0 when absent.
int64_t statOf(const StatMap& map, const std::string& key);

// Adds every entry of layer into result in the layer's order; a key new to the result goes to
// the end.
void addStatsInto(StatMap& result, const StatMap& layer);

// The map with every value multiplied by factor, keys in the same order.
StatMap scaledStats(const StatMap& map, int64_t factor);

// A JSON object of the entries in order.
Json statMapToJson(const StatMap& map);

// Appends name unless the list already holds it.
void appendUnique(std::vector<std::string>& list, const std::string& name);

bool listContains(const std::vector<std::string>& list, std::string_view name);

// An id for a record made at run time: prefix, the milliseconds since the epoch, "_", the
// microsecond within that millisecond, and a per-process counter so that two ids made in the
// same microsecond still differ ("bd_1700000000123_456_7").
std::string generateTimeStampedId(std::string_view prefix);

} // namespace zd
