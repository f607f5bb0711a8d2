/*
 * Checks how the board map asset is read and when the loader gives it up for the built-in layout.
 * Most tests put their own text in place of the shipped asset, run initialize() to its end and
 * then compare the loader's state with the log lines captured meanwhile; one test calls readMap()
 * directly to get the bare error text. The loader is one shared instance that loads once, so it
 * has to be reset, and the replacement asset written, before each load.
 */
#include "services/map_loader.h"

#include "data/database_test_support.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "support/hostile_json.h"

#include <QDir>

#include <gtest/gtest.h>

namespace zd {
namespace {

using test::runTask;

class MapLoaderTest : public ::testing::Test {
protected:
    // Resetting on both sides keeps an earlier test's map out of this one and leaves nothing
    // loaded for tests outside this fixture.
    void SetUp() override { MapLoader::resetForTesting(); }
    void TearDown() override { MapLoader::resetForTesting(); }
};

TEST_F(MapLoaderTest, LoadsTheShippedMapOnce) {
    const auto text = AssetBundle::instance().loadString(MapLoader::kMapAsset);
    ASSERT_TRUE(text);
    // Counted from the asset itself, so the expected log line stays right when the shipped map
    // gains or loses tiles.
    const auto tiles = nlohmann::ordered_json::parse(*text)["tiles"].size();
    LogCapture log;
    runTask(MapLoader::instance().initialize());
    ASSERT_TRUE(MapLoader::instance().currentMap());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[MapLoader] Loaded map: default_pvp (" + std::to_string(tiles) + " tiles)"}));
    runTask(MapLoader::instance().initialize());
    EXPECT_EQ(log.lines().size(), 1u) << "a second call does nothing";
}

// A missing tile list is no load failure: the map is kept with its other keys, here width 15, and
// the log counts 0 tiles.
TEST_F(MapLoaderTest, MapWithoutTilesListUsesTheBuiltInCells) {
    test::TempAssetRoot assets;
    assets.write(MapLoader::kMapAsset, R"({"name": "default_pvp", "width": 15})");
    LogCapture log;
    runTask(MapLoader::instance().initialize());
    ASSERT_TRUE(MapLoader::instance().currentMap());
    EXPECT_EQ((*MapLoader::instance().currentMap())["width"], 15);
    EXPECT_TRUE(log.contains("[MapLoader] Loaded map: default_pvp (0 tiles)"));
}

TEST_F(MapLoaderTest, BrokenMapsFallBackToTheBuiltInBoard) {
    const QDir fails(QString::fromStdString(test::fixturePath("map_loader/fail")));
    const auto names = fails.entryList({"*.json"}, QDir::Files, QDir::Name);
    // Without this check an empty or misplaced fixture folder would let the loop pass with nothing
    // tested.
    ASSERT_FALSE(names.isEmpty());
    for (const auto& name : names) {
        SCOPED_TRACE(name.toStdString());
        // The loader counts as loaded even after falling back, so each file needs a reset to be
        // read at all.
        MapLoader::resetForTesting();
        test::TempAssetRoot assets;
        const auto text = readWholeFile(fails.filePath(name).toStdString());
        ASSERT_TRUE(text);
        assets.write(MapLoader::kMapAsset, *text);
        LogCapture log;
        runTask(MapLoader::instance().initialize());
        EXPECT_TRUE(MapLoader::instance().isLoaded());
        // Loaded but without a map is how the loader shows that the built-in layout is in use.
        EXPECT_FALSE(MapLoader::instance().currentMap());
        ASSERT_EQ(log.lines().size(), 2u);
        // rfind with position 0 tests for a prefix; the reason after it differs from file to file.
        EXPECT_EQ(log.lines()[0].rfind("[MapLoader] Warning: Failed to load map \"default_pvp\": ", 0), 0u)
            << log.lines()[0];
        EXPECT_EQ(log.lines()[1], "[MapLoader] Falling back to hardcoded board layout");
    }
}

// The largest map a designer could ship: 60 x 60 cells, each with its art variant.
std::string largestRealisticMap() {
    std::string tiles;
    for (int row = 0; row < 60; ++row) {
        for (int col = 0; col < 60; ++col) {
            // The separator is left out only before the first tile. The variants cycle from
            // grass_0 to grass_3, and the loops give 3600 tiles.
            tiles += std::string(tiles.empty() ? "" : ", ") + R"({"row": )" + std::to_string(row) + R"(, "col": )" +
                     std::to_string(col) + R"(, "type": "grass", "artVariant": "grass_)" + std::to_string(col % 4) +
                     R"("})";
        }
    }
    return R"({"name": "default_pvp", "width": 60, "height": 60, "tiles": [)" + tiles + "]}";
}

TEST_F(MapLoaderTest, HostileMapTextsAreRefusedWithTheirError) {
    const std::string valid = R"({"name": "default_pvp", "tiles": [{"row": 0, "col": 0, "type": "grass"}]})";
    auto cases = test::commonHostileCases(valid, "the map is not a JSON object");
    // nullopt means the text must be accepted.
    cases.push_back({"the largest realistic map", largestRealisticMap(), std::nullopt});
    // The object around the arrays adds one more level, which takes the text just past
    // kMaxJsonDepth.
    cases.push_back({"a tile list nested past the limit", R"({"tiles": )" + test::nestedArrays(kMaxJsonDepth) + "}",
                     "JSON nests deeper than 64 levels"});
    cases.push_back({"a wrong type deep in a tile", R"({"tiles": [{"row": 0, "col": 0, "type": [["grass"]]}]})",
                     "\"type\" is missing or not a string"});
    const QDir fails(QString::fromStdString(test::fixturePath("map_loader/fail")));
    for (const auto& name : fails.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        cases.push_back({name.toStdString(), *readWholeFile(fails.filePath(name).toStdString()), ""});
    }
    // Turns the outcome of readMap() into a value to compare: no exception gives nullopt,
    // otherwise the exception's text.
    test::expectHostileCases(cases, [](const std::string& text) -> std::optional<std::string> {
        try {
            (void)MapLoader::readMap(text, MapLoader::kMapAsset);
            return std::nullopt;
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
}

TEST_F(MapLoaderTest, TooDeepMapFallsBackNamingTheFile) {
    test::TempAssetRoot assets;
    // The tile list itself is well formed, so the refusal can only come from the nesting under
    // "meta".
    assets.write(MapLoader::kMapAsset, R"({"tiles": [], "meta": )" + test::nestedArrays(5000) + "}");
    LogCapture log;
    runTask(MapLoader::instance().initialize());
    EXPECT_FALSE(MapLoader::instance().currentMap());
    EXPECT_TRUE(log.contains("[MapLoader] Warning: Failed to load map \"default_pvp\": assets/maps/default_pvp.json: "
                             "JSON nests deeper than 64 levels"));
    EXPECT_TRUE(log.contains("[MapLoader] Falling back to hardcoded board layout"));
}

TEST_F(MapLoaderTest, MissingMapAssetFallsBack) {
    // Nothing is written into this root, so the map asset does not exist.
    test::TempAssetRoot assets;
    LogCapture log;
    runTask(MapLoader::instance().initialize());
    EXPECT_FALSE(MapLoader::instance().currentMap());
    EXPECT_TRUE(log.contains("[MapLoader] Falling back to hardcoded board layout"));
}

} // namespace
} // namespace zd
