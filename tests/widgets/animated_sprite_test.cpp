/*
 * Checks how an animated sprite goes from its fallback to a decoded sheet, picks frames by elapsed
 * time and resolves image paths. The fixture writes a real PNG into a temporary folder, points the
 * process-wide asset root there and resets the shared sprite cache before a test builds its
 * sprites. Tests then advance the inherited clock and read the sprite's state, so the times add up
 * from step to step.
 */
#include "widgets/animated_sprite.h"

#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "screens/world/world_sprite_cache.h"
#include "support/posted_steps.h"
#include "widget_test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zd {
namespace {

// Sprites over a folder of assets with a sheet of five 8-pixel frames in a row.
class AnimatedSpriteTest : public test::ManualFrames {
protected:
    AnimatedSpriteTest() {
        // QImage::save does not create folders, so the path must exist before the sheet is
        // written.
        QDir().mkpath(root.path() + "/assets/sprites");
        QImage sheet(40, 8, QImage::Format_ARGB32);
        for (int frame = 0; frame < 5; ++frame) {
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    // Each frame is one flat colour, so a single pixel tells which was drawn:
                    // frame 0 is (0, 255, 128), frame 4 is (200, 55, 128).
                    sheet.setPixel(frame * 8 + x, y, qRgb(50 * frame, 255 - 50 * frame, 128));
                }
            }
        }
        sheet.save(root.path() + "/assets/sprites/walk.png");
        AssetBundle::setInstanceRoot(root.path().toStdString());
        WorldSpriteCache::resetInstance();
    }
    // The body runs before root is destroyed, so the shared asset root has left the temporary
    // folder by the time it is removed.
    ~AnimatedSpriteTest() override {
        WorldSpriteCache::resetInstance();
        AssetBundle::setInstanceRoot(executableFolder());
    }
    static SpriteAnim walk(bool loop = true) {
        SpriteAnim anim;
        anim.sheet = "assets/sprites/walk.png";
        anim.frames = 5;
        anim.cols = 5;
        anim.frameMs = 120;
        anim.loop = loop;
        return anim;
    }

    QTemporaryDir root;
};

TEST_F(AnimatedSpriteTest, ShowsTheFallbackUntilTheSheetIsDecodedThenPlaysItsFrames) {
    AnimatedSprite sprite(walk(), 32, QStringLiteral("?"));
    EXPECT_EQ(sprite.size(), QSize(32, 32));
    EXPECT_FALSE(sprite.painter().has_value());
    clock.advance(10); // the first tick asks, and the decode runs on the next step
    clock.advance(10);
    ASSERT_TRUE(sprite.painter().has_value()) << "the image is found at a tick after its decode";
    EXPECT_EQ(sprite.lastFrame(), 0);
    // Counted from here, so the change from fallback to image is left out.
    const int rebuilt = sprite.rebuildCount();
    clock.advance(90); // still frame 0 at 110 ms
    EXPECT_EQ(sprite.rebuildCount(), rebuilt) << "a still frame costs no rebuild";
    clock.advance(10);
    EXPECT_EQ(sprite.lastFrame(), 1);
    EXPECT_EQ(sprite.rebuildCount(), rebuilt + 1);
    // Looping: frame 4 at 0.5 s, frame 0 again at 0.6 s.
    clock.advance(380);
    EXPECT_EQ(sprite.lastFrame(), 4);
    clock.advance(100);
    EXPECT_EQ(sprite.lastFrame(), 0);

    const QImage image = test::renderWidget(sprite, false);
    EXPECT_EQ(image.pixel(16, 16), qRgb(0, 255, 128));

    // A new animation keeps the time played so far: held frames stay on the last one.
    sprite.setAnim(walk(false));
    // At 610 ms the step is 610 / 120 = 5: looping would wrap it to frame 0, while without looping
    // it is held at 4.
    clock.advance(10);
    EXPECT_EQ(sprite.lastFrame(), 4);
}

TEST_F(AnimatedSpriteTest, FramePathsAndAMissingSheet) {
    SpriteAnim frames;
    frames.framePaths = std::vector<std::string>{"assets/sprites/a.png", "assets/sprites/b.png"};
    // More frames than the two listed paths, so index 7 is within this count but past the list.
    frames.frames = 8;
    AnimatedSprite listed(frames, 16, QStringLiteral("x"));
    EXPECT_EQ(listed.pathFor(0), "assets/sprites/a.png");
    EXPECT_EQ(listed.pathFor(1), "assets/sprites/b.png");
    EXPECT_EQ(listed.pathFor(7), "assets/sprites/b.png") << "clamped to the list";
    EXPECT_EQ(listed.pathFor(-3), "assets/sprites/a.png");

    SpriteAnim none;
    AnimatedSprite nothing(none, 16, QStringLiteral("x"));
    EXPECT_EQ(nothing.pathFor(0), std::nullopt);

    LogCapture log;
    SpriteAnim missing = walk();
    missing.sheet = "assets/sprites/gone.png";
    AnimatedSprite sprite(missing, 24, QStringLiteral("?"));
    // Spans several 120 ms frames, yet the missing sheet must be logged exactly once.
    clock.advance(500);
    EXPECT_FALSE(sprite.painter().has_value()) << "the fallback stays for good";
    EXPECT_FALSE(sprite.imageAvailable());
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const std::string& line) {
                                return line.find("MISSING/undecodable sprite sheet: assets/sprites/gone.png") !=
                                       std::string::npos;
                            }),
              1);
}

} // namespace
} // namespace zd
