/*
 * Helpers over StatMap and name lists, plus the maker of run-time ids. The map helpers walk the
 * entries in insertion order, so merged, scaled and JSON results keep it.
 */
#include "game/core/models/stat_map.h"

#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace zd {

int64_t statOf(const StatMap& map, const std::string& key) {
    const int64_t* value = map.get(key);
    return value == nullptr ? 0 : *value;
}

void addStatsInto(StatMap& result, const StatMap& layer) {
    for (const auto& [key, value] : layer) {
        // A missing key starts at 0; a key whose sum comes to 0 stays in the map, as with atk 2
        // plus atk -2.
        result[key] += value;
    }
}

StatMap scaledStats(const StatMap& map, int64_t factor) {
    StatMap result;
    for (const auto& [key, value] : map) {
        result.insert_or_assign(key, value * factor);
    }
    return result;
}

Json statMapToJson(const StatMap& map) {
    Json json = Json::object();
    for (const auto& [key, value] : map) {
        json[key] = value;
    }
    return json;
}

void appendUnique(std::vector<std::string>& list, const std::string& name) {
    if (!listContains(list, name)) {
        list.push_back(name);
    }
}

std::string generateTimeStampedId(std::string_view prefix) {
    // One counter serves every prefix, and the atomic step gives each caller its own number even
    // when threads ask at once; the first is 0.
    static std::atomic<uint64_t> counter{0};
    using namespace std::chrono;
    const auto millis = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() % 1000;
    std::string id(prefix);
    id += formatNumber(static_cast<int64_t>(millis));
    id += '_';
    id += formatNumber(static_cast<int64_t>(micros));
    id += '_';
    id += formatNumber(static_cast<int64_t>(counter.fetch_add(1)));
    return id;
}

} // namespace zd
