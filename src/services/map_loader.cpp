/*
 * Reads the bundled default map once, checks it and keeps the decoded object for the whole
 * process. initialize passes the asset's text through readMap, which decodes it and test-builds
 * the board, and stores the result only when all of that succeeded. Success and failure both mark
 * the loader as loaded, so an empty currentMap after loading is what points to the built-in board.
 */
#include "services/map_loader.h"

#include "game/core/board/board_layout.h"
#include "platform/asset_bundle.h"
#include "platform/json_text.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace zd {

MapLoader& MapLoader::instance() {
    static MapLoader loader;
    return loader;
}

void MapLoader::resetForTesting() {
    auto& loader = instance();
    loader.m_currentMap.reset();
    loader.m_loaded = false;
}

nlohmann::ordered_json MapLoader::readMap(std::string_view text, const std::string& source) {
    auto map = parseJsonText(text, source);
    if (!map.is_object()) {
        throw std::runtime_error("the map is not a JSON object");
    }
    // Build the board once here: a map whose tiles cannot be built would otherwise only
    // fail later, in every match that starts from it.
    const TileMap tiles = createBoardTilesFromMap(map);
    if (tiles.size() == 0) {
        throw std::runtime_error("the map has no tiles");
    }
    return map;
}

QCoro::Task<void> MapLoader::initialize() {
    if (m_loaded) {
        co_return;
    }
    try {
        std::string unreadable;
        const auto text = AssetBundle::instance().loadString(kMapAsset, &unreadable);
        if (!text) {
            throw std::runtime_error(std::string(kMapAsset) + ": " + unreadable);
        }
        auto map = readMap(*text, kMapAsset);
        const auto found = map.find("tiles");
        // Only an array is counted; tiles held in another shape are logged as 0.
        const size_t count = found != map.end() && found->is_array() ? found->size() : 0;
        m_currentMap = std::move(map);
        logLine(std::string("[MapLoader] Loaded map: ") + kMapName + " (" + std::to_string(count) + " tiles)");
    } catch (const std::exception& error) {
        m_currentMap.reset();
        logLine(std::string("[MapLoader] Warning: Failed to load map \"") + kMapName + "\": " + error.what());
        logLine("[MapLoader] Falling back to hardcoded board layout");
    }
    // Set after a failure too, so an unreadable asset is tried and reported once, not at each
    // call.
    m_loaded = true;
}

} // namespace zd
