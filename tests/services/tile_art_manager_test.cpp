/*
 * Checks how tile images are indexed by folder and how a tile's position picks one of them. The
 * fixture writes a small asset tree and resets the shared manager around each test, because its
 * index is built once and then kept. Lookups return nothing until initialize() has run.
 */
#include "services/tile_art_manager.h"

#include "data/database_test_support.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

using test::runTask;

class TileArtManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TileArtManager::resetForTesting();
        // Six of the eight files are indexed, in three folders. notes.txt is not an image and
        // loose.png lies directly in the root, outside any tile folder.
        for (const char* path :
             {"assets/tile_art/grass/grass_c.png", "assets/tile_art/grass/grass_a.png",
              "assets/tile_art/grass/more/grass_b.PNG", "assets/tile_art/grass/notes.txt", "assets/tile_art/loose.png",
              "assets/tile_art/stone_floor/floor.webp", "assets/tile_art/upgrade_wood_bridge/bridge_1.jpg",
              "assets/tile_art/upgrade_wood_bridge/bridge_2.jpeg"}) {
            m_assets.write(path, "image");
        }
    }
    void TearDown() override { TileArtManager::resetForTesting(); }

    test::TempAssetRoot m_assets;
};

TEST_F(TileArtManagerTest, IndexesImagesByFolderAndPicksByPosition) {
    auto& art = TileArtManager::instance();
    EXPECT_EQ(art.getBaseArtPath(TileType::grass, {2, 3}), std::nullopt) << "nothing before initialize";
    LogCapture log;
    runTask(art.initialize());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[TileArtManager] Initialized: 3 tile types, 6 total variants"}));

    // Sorted grass list: grass_a.png, grass_c.png, more/grass_b.PNG; (2*31 + 3*17) mod 3 = 2.
    EXPECT_EQ(art.getBaseArtPath(TileType::grass, {2, 3}), "assets/tile_art/grass/more/grass_b.PNG");
    EXPECT_EQ(art.getBaseArtPath(TileType::grass, {2, 3}), "assets/tile_art/grass/more/grass_b.PNG");
    EXPECT_EQ(art.getBaseArtPath(TileType::grass, {0, 0}), "assets/tile_art/grass/grass_a.png");
    // A preferred file name wins over the position; a name not in the folder falls back to the
    // position's choice.
    EXPECT_EQ(art.getBaseArtPath(TileType::grass, {2, 3}, "grass_c.png"), "assets/tile_art/grass/grass_c.png");
    EXPECT_EQ(art.getBaseArtPath(TileType::grass, {2, 3}, "missing.png"), "assets/tile_art/grass/more/grass_b.PNG");
    // With a single variant the remainder is 0 at any position.
    EXPECT_EQ(art.getBaseArtPath(TileType::stoneFloor, {5, 9}), "assets/tile_art/stone_floor/floor.webp");
    EXPECT_EQ(art.getBaseArtPath(TileType::ocean, {1, 1}), std::nullopt);

    // (1*31 + 0*17) mod 2 = 1.
    EXPECT_EQ(art.getUpgradeArtPath(TileUpgrade::woodBridge(), {1, 0}),
              "assets/tile_art/upgrade_wood_bridge/bridge_2.jpeg");
    EXPECT_EQ(art.getUpgradeArtPath(TileUpgrade::bush(), {1, 0}), std::nullopt);

    runTask(art.initialize());
    EXPECT_EQ(log.lines().size(), 1u) << "indexing runs once";
}

TEST(TileArtIndex, DeterministicIndexStaysInRange) {
    EXPECT_EQ(TileArtManager::deterministicIndex(2, 3, 3), 2);
    // A count of zero or less gives 0, which avoids dividing by zero.
    EXPECT_EQ(TileArtManager::deterministicIndex(5, 5, 0), 0);
    EXPECT_EQ(TileArtManager::deterministicIndex(5, 5, -2), 0);
    // C++ gives -31 % 4 as -3, which is no valid index; adding 4 makes it 1.
    EXPECT_EQ(TileArtManager::deterministicIndex(-1, 0, 4), 1) << "(-31) mod 4 taken non-negative";
    EXPECT_EQ(TileArtManager::folderFor(TileType::riverOcean), "river_ocean");
}

} // namespace
} // namespace zd
