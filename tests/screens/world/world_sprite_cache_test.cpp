/*
 * Checks that sprite sheets are decoded outside the request for them. The first request for a path
 * answers nothing and marks it pending; draining the posted steps finishes the decode, and later
 * requests get the picture, or nothing if it failed. The cache and the asset root are shared by
 * the whole process, so each test points them at its own temporary folder and puts them back
 * afterwards. Captured log lines serve to count how often a file was really read.
 */
#include "screens/world/world_sprite_cache.h"

#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "support/posted_steps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace zd {
namespace {

// A folder of assets with one small sheet, and a fresh cache over it.
class WorldSpriteCacheTest : public ::testing::Test {
protected:
    // The root is set before the cache is reset, so the new cache starts on this folder. A failed
    // ASSERT here keeps the test body from running on missing files.
    void SetUp() override {
        QDir().mkpath(root.path() + "/assets/sprites");
        QImage sheet(24, 8, QImage::Format_ARGB32);
        sheet.fill(Qt::magenta);
        ASSERT_TRUE(sheet.save(root.path() + "/assets/sprites/walk.png"));
        QFile broken(root.path() + "/assets/sprites/broken.png");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("no picture here");
        // Closing writes the buffered text out before anything reads the file.
        broken.close();
        AssetBundle::setInstanceRoot(root.path().toStdString());
        WorldSpriteCache::resetInstance();
    }
    void TearDown() override {
        WorldSpriteCache::resetInstance();
        AssetBundle::setInstanceRoot(executableFolder());
    }
    static long linesWith(const LogCapture& log, const std::string& fragment) {
        return std::count_if(log.lines().begin(), log.lines().end(),
                             [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
    }

    QTemporaryDir root;
};

// The second request comes while the first is still pending and must join it, so only one "loaded"
// line appears. Pictures are kept by the path as written, so "./walk.png" is decoded separately.
TEST_F(WorldSpriteCacheTest, AnswersNothingUntilTheDecodeHasFinished) {
    LogCapture log;
    WorldSpriteCache& cache = worldSpriteCache();
    EXPECT_EQ(cache.imageFor("assets/sprites/walk.png"), std::nullopt);
    EXPECT_TRUE(cache.isPending("assets/sprites/walk.png"));
    EXPECT_EQ(cache.imageFor("assets/sprites/walk.png"), std::nullopt) << "not inside the request";
    test::drainPostedSteps();
    const auto image = cache.imageFor("assets/sprites/walk.png");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(24, 8));
    EXPECT_FALSE(cache.isPending("assets/sprites/walk.png"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[WorldSpriteCache] loaded assets/sprites/walk.png (24x8)"}))
        << "decoded once for both requests";

    // Another path naming the same file is a picture of its own.
    EXPECT_EQ(cache.imageFor("assets/sprites/./walk.png"), std::nullopt);
    test::drainPostedSteps();
    EXPECT_TRUE(cache.imageFor("assets/sprites/./walk.png").has_value());
    EXPECT_EQ(linesWith(log, "loaded"), 2);
}

// A path leading out of the asset folder fails like a missing or broken file. Three rounds per
// path give one log line, so a failure is remembered.
TEST_F(WorldSpriteCacheTest, AMissingOrBrokenFileIsReportedOnceAndNeverReadAgain) {
    LogCapture log;
    WorldSpriteCache& cache = worldSpriteCache();
    for (const std::string path : {"assets/sprites/missing.png", "assets/sprites/broken.png", "../outside.png"}) {
        SCOPED_TRACE(path);
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(cache.imageFor(path), std::nullopt);
            test::drainPostedSteps();
        }
        EXPECT_TRUE(cache.hasFailed(path));
        EXPECT_EQ(linesWith(log, "[WorldSpriteCache] MISSING/undecodable sprite sheet: " + path + " ("), 1);
    }
    // Once the file is there after all, the failure still stands: no second read.
    QImage late(4, 4, QImage::Format_ARGB32);
    late.fill(Qt::cyan);
    ASSERT_TRUE(late.save(root.path() + "/assets/sprites/missing.png"));
    EXPECT_EQ(cache.imageFor("assets/sprites/missing.png"), std::nullopt);
    test::drainPostedSteps();
    EXPECT_EQ(cache.imageFor("assets/sprites/missing.png"), std::nullopt);
}

// The new cache knows nothing of the old request, and the late step must not log or store
// anything.
TEST_F(WorldSpriteCacheTest, ADecodeOnItsWayWhenTheCacheGoesIsDropped) {
    LogCapture log;
    EXPECT_EQ(worldSpriteCache().imageFor("assets/sprites/walk.png"), std::nullopt);
    WorldSpriteCache::resetInstance();
    test::drainPostedSteps();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(worldSpriteCache().isPending("assets/sprites/walk.png"));
}

} // namespace
} // namespace zd
