#include "platform/asset_bundle.h"
#include "services/tile_art_manager.h"
#include "support/test_support.h"
#include "widgets/art_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

const std::vector<TileType> kTileTypes = {TileType::grass, TileType::stoneFloor, TileType::blocked, TileType::hazard,
                                          TileType::water, TileType::river,      TileType::bridge,  TileType::coast,
                                          TileType::ocean, TileType::riverOcean, TileType::bush};

// Every folder the board asks for holds pictures that load, and the index finds them.
TEST(TileArtContent, EveryFolderHoldsImagesThatLoad) {
    clearArtCache();
    std::vector<std::string> folders;
    for (const TileType type : kTileTypes) {
        folders.push_back(TileArtManager::folderFor(type));
    }
    folders.push_back("upgrade_bush");
    folders.push_back("upgrade_wood_bridge");
    for (const std::string& folder : folders) {
        const auto files = AssetBundle::instance().list("assets/tile_art/" + folder + "/");
        EXPECT_GE(files.size(), 3u) << folder << ": three variants";
        int loading = 0;
        for (const std::string& file : files) {
            loading += loadArtImage(file).isNull() ? 0 : 1;
        }
        EXPECT_EQ(loading, static_cast<int>(files.size())) << folder;
    }

    TileArtManager::resetForTesting();
    auto& art = TileArtManager::instance();
    test::runTask(art.initialize());
    for (const TileType type : kTileTypes) {
        EXPECT_TRUE(art.getBaseArtPath(type, {3, 4}).has_value()) << TileArtManager::folderFor(type);
    }
    EXPECT_TRUE(art.getUpgradeArtPath(TileUpgrade::bush(), {3, 4}).has_value());
    EXPECT_TRUE(art.getUpgradeArtPath(TileUpgrade::woodBridge(), {3, 4}).has_value());
    TileArtManager::resetForTesting();
}

// The bush drawn over a hidden unit lets the unit show through its gaps.
TEST(TileArtContent, TheBushOverlayHasGaps) {
    const QImage bush = loadArtImage("assets/tile_art/upgrade_bush/bush.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(bush.isNull());
    int clear = 0;
    int solid = 0;
    for (int y = 0; y < bush.height(); ++y) {
        for (int x = 0; x < bush.width(); ++x) {
            const int alpha = qAlpha(bush.pixel(x, y));
            clear += alpha == 0 ? 1 : 0;
            solid += alpha > 200 ? 1 : 0;
        }
    }
    const int all = bush.width() * bush.height();
    EXPECT_GT(clear, all / 10) << "transparent gaps";
    EXPECT_GT(solid, all / 10) << "leaves";
}

} // namespace
} // namespace zd
