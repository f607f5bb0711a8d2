#pragma once

#include <QCoroTask>

#include "models/json_value.h"

#include <optional>
#include <string>
#include <string_view>

namespace zd {

// The default board map, read once at start-up and kept as decoded. A map that cannot be
// read, or whose tiles cannot be built, is reported and left out, so matches built without
// a map of their own use the built-in board instead of failing to start.
class MapLoader {
public:
    static constexpr const char* kMapName = "default_pvp";
    static constexpr const char* kMapAsset = "assets/maps/default_pvp.json";

    static MapLoader& instance();
    // Forgets the map, as at process start (tests).
    static void resetForTesting();

    // Loads the map once; later calls return at once. Never fails its caller.
    QCoro::Task<void> initialize();
    bool isLoaded() const { return m_loaded; }

    // A map file's text decoded and checked: a JSON object (not nested too deep) whose tiles
    // build a board. Throws std::exception with the reason otherwise.
    static nlohmann::ordered_json readMap(std::string_view text, const std::string& source);

    // The decoded map object; nothing before loading and for good when loading failed.
    const OptionalJson& currentMap() const { return m_currentMap; }

private:
    MapLoader() = default;

    OptionalJson m_currentMap;
    bool m_loaded = false;
};

} // namespace zd
