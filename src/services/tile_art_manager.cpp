/*
 * Sorts the bundled tile images by folder and picks one for a map cell by arithmetic on the cell's
 * position, with no randomness. The index must be filled by initialize before the lookups: until
 * then they find no folder and return nothing. Both lookups end in pick, which takes the sorted
 * list of a folder and the index computed from row and column. The index is shared through the
 * single instance and is not changed by lookups.
 */
#include "services/tile_art_manager.h"

#include "platform/asset_bundle.h"
#include "platform/log.h"
#include "utils/text.h"

#include <algorithm>
#include <cctype>

namespace zd {

namespace {

constexpr const char* kPrefix = "assets/tile_art/";

bool isImage(const std::string& path) {
    const std::string lower = lowerCase(path);
    for (const char* ending : {".png", ".jpg", ".jpeg", ".webp"}) {
        const std::string e(ending);
        // The length is compared first, since the subtraction would wrap around for a path shorter
        // than the ending.
        if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

TileArtManager& TileArtManager::instance() {
    static TileArtManager manager;
    return manager;
}

void TileArtManager::resetForTesting() {
    auto& manager = instance();
    manager.m_index.clear();
    manager.m_initialized = false;
}

QCoro::Task<void> TileArtManager::initialize() {
    if (m_initialized) {
        co_return;
    }
    try {
        for (const auto& path : AssetBundle::instance().list(kPrefix)) {
            if (!isImage(path)) {
                continue;
            }
            // "assets", "tile_art", folder, file...: an image straight under tile_art has no folder.
            std::vector<std::string> parts;
            size_t start = 0;
            while (true) {
                const size_t slash = path.find('/', start);
                // Cuts the path at each slash: "assets/tile_art/grass/a.png" gives four parts, and
                // the third, "grass", becomes the key. An image in a deeper folder still counts
                // for that third part.
                parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
                if (slash == std::string::npos) {
                    break;
                }
                start = slash + 1;
            }
            if (parts.size() < 4) {
                continue;
            }
            m_index[parts[2]].push_back(path);
        }
        size_t total = 0;
        for (auto& [folder, paths] : m_index) {
            // The choice is a place in this list, so sorting makes it independent of the order in
            // which the bundle lists its files. Adding or removing an image can change the picture
            // of many cells.
            std::sort(paths.begin(), paths.end());
            total += paths.size();
        }
        m_initialized = true;
        logLine("[TileArtManager] Initialized: " + std::to_string(m_index.size()) + " tile types, " +
                std::to_string(total) + " total variants");
    } catch (const std::exception& error) {
        logLine(std::string("[TileArtManager] Warning: Failed to initialize tile art: ") + error.what());
        // Set after a failure as well, so it is not tried again; folders indexed before the error
        // remain usable.
        m_initialized = true;
    }
}

int TileArtManager::deterministicIndex(int row, int col, int count) {
    if (count <= 0) {
        return 0;
    }
    // Widened to 64 bits so that large coordinates do not overflow. Row 2, column 3 and four
    // images give 62 + 51 = 113, so index 1. A negative sum leaves a negative remainder in C++:
    // row -1, column 0 gives -31 and remainder -3, which the added count turns into 1.
    const int64_t value = static_cast<int64_t>(row) * 31 + static_cast<int64_t>(col) * 17;
    return static_cast<int>(((value % count) + count) % count);
}

std::string TileArtManager::folderFor(TileType type) {
    switch (type) {
    case TileType::grass:
        return "grass";
    case TileType::stoneFloor:
        return "stone_floor";
    case TileType::blocked:
        return "blocked";
    case TileType::hazard:
        return "hazard";
    case TileType::water:
        return "water";
    case TileType::river:
        return "river";
    case TileType::bridge:
        return "bridge";
    case TileType::coast:
        return "coast";
    case TileType::ocean:
        return "ocean";
    case TileType::riverOcean:
        return "river_ocean";
    case TileType::bush:
        return "bush";
    }
    // Reached only by a value outside the cases above.
    return "grass";
}

std::optional<std::string> TileArtManager::pick(const std::string& folder, Position position) const {
    const auto found = m_index.find(folder);
    if (found == m_index.end() || found->second.empty()) {
        return std::nullopt;
    }
    const auto& paths = found->second;
    return paths[static_cast<size_t>(deterministicIndex(position.row, position.col, static_cast<int>(paths.size())))];
}

std::optional<std::string> TileArtManager::getBaseArtPath(TileType type, Position position,
                                                          const std::optional<std::string>& variant) const {
    const std::string folder = folderFor(type);
    const auto found = m_index.find(folder);
    if (found == m_index.end() || found->second.empty()) {
        return std::nullopt;
    }
    // The variant is a full file name with its ending. One that the folder does not hold falls
    // through to the choice by position.
    if (variant) {
        const std::string wanted = kPrefix + folder + "/" + *variant;
        if (std::find(found->second.begin(), found->second.end(), wanted) != found->second.end()) {
            return wanted;
        }
    }
    return pick(folder, position);
}

std::optional<std::string> TileArtManager::getUpgradeArtPath(const TileUpgrade& upgrade, Position position) const {
    return pick("upgrade_" + upgrade.type, position);
}

} // namespace zd
