#pragma once

#include "game/core/models/position.h"
#include "game/core/models/tile.h"

#include <QCoroTask>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// The tile images shipped under "assets/tile_art/<folder>/", indexed once at start-up. A cell
// always gets the same image: among several variants the choice follows its position.
class TileArtManager {
public:
    static TileArtManager& instance();
    // Forgets the index, as at process start (tests).
    static void resetForTesting();

    // Indexes the images once; later calls return at once. Never fails its caller.
    QCoro::Task<void> initialize();
    bool isInitialized() const { return m_initialized; }

    // The image of the tile type's folder for the cell, or the named variant when the folder
    // holds it; nothing when the folder has no image.
    std::optional<std::string> getBaseArtPath(TileType type, Position position,
                                              const std::optional<std::string>& variant = std::nullopt) const;
    // The image of the upgrade's folder ("upgrade_" + its type) for the cell.
    std::optional<std::string> getUpgradeArtPath(const TileUpgrade& upgrade, Position position) const;

    // (row * 31 + col * 17) mod count as a non-negative remainder; 0 when count <= 0.
    static int deterministicIndex(int row, int col, int count);
    // The art folder of a tile type ("stone_floor", "river_ocean", ...).
    static std::string folderFor(TileType type);

private:
    TileArtManager() = default;
    std::optional<std::string> pick(const std::string& folder, Position position) const;

    std::map<std::string, std::vector<std::string>> m_index;
    bool m_initialized = false;
};

} // namespace zd
