/*
 * Checks that the image cache reads a picture once, shares it between callers and remembers no
 * failure. readCount counts attempts to read, including failed ones, while loadedCount counts the
 * pictures held.
 */
#include "screens/avatar_builder/widgets/avatar/avatar_image_cache.h"

#include "data/database_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

class AvatarImageCacheTest : public ::testing::Test {
protected:
    AvatarImageCacheTest() {
        AvatarImageCache::resetInstance();
        assets.copyFixture("avatar/assets");
    }
    ~AvatarImageCacheTest() override { AvatarImageCache::resetInstance(); }

    test::TempAssetRoot assets;
};

// Both loads are started before either is awaited, so the second request can meet the first still
// under way. The path is taken by value so that the coroutine owns its copy.
QCoro::Task<std::pair<AvatarPicture, AvatarPicture>> avatarCacheTwoLoads(std::string path) {
    auto first = AvatarImageCache::instance().loadImage(path);
    auto second = AvatarImageCache::instance().loadImage(path);
    AvatarPicture a = co_await std::move(first);
    AvatarPicture b = co_await std::move(second);
    co_return std::make_pair(a, b);
}

TEST_F(AvatarImageCacheTest, TwoLoadsOfOnePathReadItOnceAndShareThePicture) {
    AvatarImageCache& cache = AvatarImageCache::instance();
    const auto [a, b] = test::runTask(avatarCacheTwoLoads("avatar/items/hair_red.png"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->size(), QSize(200, 120));
    EXPECT_EQ(cache.readCount(), 1);
    // A third request after the loading is done gets the same object, and the count stays at 1.
    EXPECT_EQ(test::runTask(cache.loadImage("avatar/items/hair_red.png")), a);
    EXPECT_EQ(cache.readCount(), 1);
}

TEST_F(AvatarImageCacheTest, AFailedLoadIsNotRememberedAndNoPathLeavesTheAssets) {
    AvatarImageCache& cache = AvatarImageCache::instance();
    EXPECT_FALSE(test::runTask(cache.loadImage("avatar/items/missing.png")));
    EXPECT_FALSE(test::runTask(cache.loadImage("avatar/items/missing.png")));
    // Two failures make two reads: a missing file is tried again each time.
    EXPECT_EQ(cache.readCount(), 2);
    assets.write("assets/avatar/items/not_a_picture.png", "text, not a picture");
    EXPECT_FALSE(test::runTask(cache.loadImage("avatar/items/not_a_picture.png")));
    EXPECT_FALSE(test::runTask(cache.loadImage("../../etc/passwd")));
    EXPECT_EQ(cache.loadedCount(), 0u);
}

} // namespace
} // namespace zd
