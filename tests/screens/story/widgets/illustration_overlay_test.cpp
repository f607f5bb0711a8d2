/*
 * Checks how a story picture fades, slides, gets laid out, blocks clicks and is painted. The
 * behaviour tests hand a set of inputs to an overlay with setInputs, move a hand-driven clock that
 * the shared ticker reads, then look at shownContents for opacity, offset and which picture is on
 * its way out. The layout tests skip the overlay and ask an IllustrationContent directly where its
 * frame and caption fall in a 1280 × 720 area. The last test paints into an image and compares
 * pixels. The picture files are written by the fixture before each test, so a test can count on
 * their sizes and colours.
 */
#include "screens/story/widgets/illustration_overlay.h"

#include "screens/story/widgets/stage_test_assets.h"
#include "support/manual_clock.h"
#include "widgets/ticker.h"

#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zd {
namespace {

class IllustrationOverlayTest : public ::testing::Test {
protected:
    // The ticker is one shared instance and its time source captures this fixture, so TearDown
    // must hand back real time before the clock is destroyed with the fixture.
    void SetUp() override {
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        // The clock steps in the tests are multiples of this 10 ms frame, so the last frame of a
        // step falls on the time being checked.
        Ticker::instance().setFrameIntervalMs(10);
        // The shapes matter to the layout test: a 2:1 raster and a square vector. The upper-case
        // extension of the second also makes the overlay tests go through the case-insensitive
        // vector check.
        assets.writePng("assets/story/illustrations/map.png", 0xFF2E7D32, 400, 200);
        assets.writeSvg("assets/story/illustrations/seal.SVG", 0xFF1565C0, 300, 300);
    }
    void TearDown() override { Ticker::instance().useRealTime(); }

    static IllustrationInputs shown(std::string path, std::string transition = "fade", double scale = 1.0,
                                    std::optional<std::string> caption = std::nullopt) {
        IllustrationInputs inputs;
        inputs.path = std::move(path);
        inputs.caption = std::move(caption);
        inputs.scale = scale;
        inputs.transition = std::move(transition);
        inputs.isVisible = true;
        return inputs;
    }
    // The controller's hide report: the same values, not visible, always a fade.
    static IllustrationInputs hidden(IllustrationInputs inputs) {
        // The inputs were taken by value, so the caller's copy stays visible and can be shown
        // again.
        inputs.isVisible = false;
        inputs.transition = "fade";
        return inputs;
    }

    test::ManualClock clock;
    test::StageAssets assets;
};

TEST(IllustrationRules, AlignmentByExactPositionAndVectorsByTheirExtensionInAnyCase) {
    const std::pair<const char*, IllustrationAlignment> alignments[] = {
        {"top", IllustrationAlignment::topCenter},   {"bottom", IllustrationAlignment::bottomCenter},
        {"left", IllustrationAlignment::centerLeft}, {"right", IllustrationAlignment::centerRight},
        {"center", IllustrationAlignment::center},   {"Top", IllustrationAlignment::center},
        {"left ", IllustrationAlignment::center},    {"", IllustrationAlignment::center},
        {"middle", IllustrationAlignment::center},
    };
    // Near misses such as "Top" and "left " with its trailing blank fall back to the centre, as
    // unknown and empty positions do; nothing is trimmed or case-folded.
    for (const auto& [position, alignment] : alignments) {
        EXPECT_EQ(illustrationAlignment(position), alignment) << position;
    }
    const std::pair<const char*, bool> vectors[] = {
        {"seal.svg", true}, {"seal.SVG", true},      {"a/b/seal.Svg", true}, {".svg", true}, {"seal.png", false},
        {"svg", false},     {"seal.svg.png", false}, {"seal.svgz", false},   {"", false},    {"seal_svg", false},
    };
    // Only the ending counts, dot included: ".svg" alone is a vector, while "svg", "seal.svgz" and
    // "seal.svg.png" are not.
    for (const auto& [path, isSvg] : vectors) {
        EXPECT_EQ(isSvgIllustration(path), isSvg) << path;
    }
}

TEST_F(IllustrationOverlayTest, APictureFadesInAndAlwaysFadesOutOverHalfASecond) {
    IllustrationOverlay overlay;
    overlay.resize(1280, 720);
    EXPECT_TRUE(overlay.shownContents().empty());
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));

    const IllustrationInputs map = shown("map.png");
    overlay.setInputs(map);
    // The cover takes the pointer as soon as the inputs are set, before the first frame of the
    // fade has run.
    EXPECT_FALSE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advance(250);
    ASSERT_EQ(overlay.shownContents().size(), 1u);
    // Half of a 500 ms linear fade; the 0.05 of tolerance is worth 25 ms, a little over two
    // frames.
    EXPECT_NEAR(overlay.shownContents()[0].opacity, 0.5, 0.05);
    // 250 + 260 = 510 ms, one frame past the end of the fade, so the exact final value can be
    // expected.
    clock.advance(260);
    EXPECT_DOUBLE_EQ(overlay.shownContents()[0].opacity, 1.0);
    EXPECT_FALSE(overlay.isAnimating());

    overlay.setInputs(hidden(map));
    clock.advance(250);
    // The picture stays in the list while it fades, marked as outgoing, and leaves it only when
    // the fade is over.
    ASSERT_EQ(overlay.shownContents().size(), 1u);
    EXPECT_TRUE(overlay.shownContents()[0].outgoing);
    EXPECT_NEAR(overlay.shownContents()[0].opacity, 0.5, 0.05);
    // Still fading: the cover still takes the clicks.
    EXPECT_FALSE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advance(260);
    EXPECT_TRUE(overlay.shownContents().empty());
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(IllustrationOverlayTest, NoneShowsAtOnceButTheHideStillFades) {
    IllustrationOverlay overlay;
    overlay.resize(1280, 720);
    const IllustrationInputs map = shown("map.png", "none");
    overlay.setInputs(map);
    // The clock has not moved: "none" must take effect inside setInputs, without waiting for a
    // tick.
    ASSERT_EQ(overlay.shownContents().size(), 1u);
    EXPECT_DOUBLE_EQ(overlay.shownContents()[0].opacity, 1.0);
    EXPECT_FALSE(overlay.isAnimating());

    // hidden() swaps "none" for "fade", so the picture is still whole right after this call and
    // goes only as the clock runs.
    overlay.setInputs(hidden(map));
    ASSERT_EQ(overlay.shownContents().size(), 1u);
    EXPECT_DOUBLE_EQ(overlay.shownContents()[0].opacity, 1.0);
    clock.advance(250);
    EXPECT_NEAR(overlay.shownContents()[0].opacity, 0.5, 0.05);
    clock.advance(260);
    EXPECT_TRUE(overlay.shownContents().empty());
}

TEST_F(IllustrationOverlayTest, SlideRisesFromATenthOfItsHeightBelowEasingOut) {
    IllustrationOverlay overlay;
    overlay.resize(1280, 720);
    overlay.setInputs(shown("map.png", "slide"));
    clock.advance(10);
    const double early = overlay.shownContents()[0].offsetY;
    // The slide starts a tenth of 720 px down, at 72 px. One 10 ms frame later it has moved a
    // little, but is still more than 60 px down.
    EXPECT_GT(early, 60.0);
    EXPECT_LE(early, 72.0);
    clock.advance(240);
    const auto half = overlay.shownContents()[0];
    // Eased out: most of the way up by half time, while the fade is only halfway.
    EXPECT_LT(half.offsetY, 72.0 * 0.25);
    EXPECT_GT(half.offsetY, 0.0);
    EXPECT_NEAR(half.opacity, 0.5, 0.05);
    clock.advance(260);
    EXPECT_DOUBLE_EQ(overlay.shownContents()[0].offsetY, 0.0);
}

TEST_F(IllustrationOverlayTest, ANewPathReplacesTheOldOneAndTheSamePathOnlyUpdates) {
    IllustrationOverlay overlay;
    overlay.resize(1280, 720);
    overlay.setInputs(shown("map.png"));
    // The first fade has to be over here, or isAnimating below could not tell a new fade from the
    // old one.
    clock.advance(510);
    // Same path, new caption: the same picture, no new fade.
    overlay.setInputs(shown("map.png", "fade", 1.0, std::string("The old road")));
    ASSERT_EQ(overlay.shownContents().size(), 1u);
    EXPECT_FALSE(overlay.isAnimating());
    EXPECT_EQ(overlay.shownContents()[0].content->caption(), "The old road");

    overlay.setInputs(shown("seal.SVG"));
    clock.advance(250);
    const auto both = overlay.shownContents();
    // Halfway through the change both pictures are present, the outgoing one first in the list and
    // the new one after it.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].content->path(), "map.png");
    EXPECT_TRUE(both[0].outgoing);
    EXPECT_EQ(both[1].content->path(), "seal.SVG");
    EXPECT_TRUE(both[1].content->isSvg());
}

TEST_F(IllustrationOverlayTest, VisibleWithoutAPathShowsNothingAndTakesNoClicks) {
    IllustrationOverlay overlay;
    overlay.resize(1280, 720);
    IllustrationInputs inputs;
    // The path keeps its default here. Showing needs both a path and isVisible, and the two halves
    // of this test each leave one out.
    inputs.isVisible = true;
    overlay.setInputs(inputs);
    EXPECT_TRUE(overlay.shownContents().empty());
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    // A path without isVisible shows nothing either.
    IllustrationInputs notShown = shown("map.png");
    notShown.isVisible = false;
    overlay.setInputs(notShown);
    EXPECT_TRUE(overlay.shownContents().empty());
}

TEST_F(IllustrationOverlayTest, TheFrameIsAtMostSeventyByFiftyPercentTimesTheScaleAndKeepsProportions) {
    const QSizeF area(1280, 720);
    const IllustrationContent full("map.png", std::nullopt, IllustrationAlignment::center, 1.0, false);
    // 1280 × 0.7 = 896 and 720 × 0.5 = 360. The scale multiplies this limit, not the picture's own
    // size.
    EXPECT_EQ(full.maxFrameSize(area), QSizeF(896, 360));
    const auto layout = full.layout(area);
    EXPECT_TRUE(layout.pictureShown);
    // 400 × 200 fitted whole into 896 × 360.
    EXPECT_NEAR(layout.frame.width(), 720, 1);
    EXPECT_NEAR(layout.frame.height(), 360, 1);
    EXPECT_NEAR(layout.frame.center().x(), 640, 1);
    EXPECT_NEAR(layout.frame.center().y(), 360, 1);

    const IllustrationContent half("map.png", std::nullopt, IllustrationAlignment::topCenter, 0.5, false);
    EXPECT_EQ(half.maxFrameSize(area), QSizeF(448, 180));
    const auto small = half.layout(area);
    // The limit of 448 × 180 allows 180 / 200 = 0.9, which gives 360 × 180.
    EXPECT_NEAR(small.frame.width(), 360, 1);
    EXPECT_NEAR(small.frame.height(), 180, 1);
    // 32 px from the top.
    EXPECT_NEAR(small.frame.top(), 32, 0.5);

    const IllustrationContent right("seal.SVG", std::string("A seal"), IllustrationAlignment::centerRight, 1.0, true);
    const auto seal = right.layout(area);
    EXPECT_TRUE(seal.pictureShown);
    // The square vector is held by the height: 360 / 300 = 1.2, so 360 × 360.
    EXPECT_NEAR(seal.frame.width(), 360, 1);
    EXPECT_NEAR(seal.frame.height(), 360, 1);
    ASSERT_TRUE(seal.caption.has_value());
    EXPECT_NEAR(seal.caption->top(), seal.frame.bottom() + 12, 0.5);
    // Picture and caption may differ in width; the wider of the two must still keep the 32 px
    // margin on the right, ending by x = 1248.
    EXPECT_LE(std::max(seal.frame.right(), seal.caption->right()), 1280 - 32 + 0.5);
}

TEST_F(IllustrationOverlayTest, PathsThatLeaveTheAssetsFolderOrNameNothingShowAsMissing) {
    // These files really exist, three folders above the illustrations. The paths and links that
    // lead to them must therefore show as missing because they leave the folder, not because
    // nothing is there; only the "gone" rows name no file.
    assets.writePng("x.png", 0xFFFF0000);
    assets.writeSvg("outside.svg", 0xFFFF0000);
    assets.link("x.png", "assets/story/illustrations/linked.png");
    assets.link("outside.svg", "assets/story/illustrations/linked.svg");
    const QSizeF area(1280, 720);
    struct Row {
        const char* path;
        bool isSvg;
    };
    for (const Row& row : {Row{"../../../x.png", false}, Row{"linked.png", false}, Row{"gone.png", false},
                           Row{"../../../outside.svg", true}, Row{"linked.svg", true}, Row{"gone.svg", true}}) {
        SCOPED_TRACE(row.path);
        const IllustrationContent content(row.path, std::nullopt, IllustrationAlignment::center, 1.0, row.isSvg);
        const auto layout = content.layout(area);
        EXPECT_FALSE(layout.pictureShown);
        // A raster shows the "Image not found:" box; a vector an empty frame.
        EXPECT_EQ(layout.missingBox, !row.isSvg);
        EXPECT_EQ(layout.frame.size(), QSizeF(300, 200));
    }
}

TEST_F(IllustrationOverlayTest, TheCoverTakesEveryClickWhileAPictureShows) {
    QWidget scene;
    scene.resize(800, 600);
    auto* beneath = new QPushButton("beneath", &scene);
    beneath->setGeometry(0, 0, 800, 600);
    // Created after the button, the overlay lies above it among the scene's children. With empty
    // inputs it shows nothing, so the first click below must reach the button and proves that the
    // route works.
    auto* overlay = new IllustrationOverlay({}, &scene);
    overlay->setGeometry(0, 0, 800, 600);
    scene.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene));
    QSignalSpy clicks(beneath, &QPushButton::clicked);

    test::clickStageAt(scene, QPoint(20, 20));
    EXPECT_EQ(clicks.count(), 1);

    overlay->setInputs(shown("map.png", "none"));
    // In 800 × 600 the picture fits as 560 × 280 around the centre, so this click lands on the
    // cover beside it and the next one on the picture itself.
    test::clickStageAt(scene, QPoint(20, 20));
    test::clickStageAt(scene, QPoint(400, 300));
    EXPECT_EQ(clicks.count(), 1);

    overlay->setInputs(hidden(overlay->inputs()));
    clock.advance(520);
    test::clickStageAt(scene, QPoint(20, 20));
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(IllustrationOverlayTest, RendersThePictureWithItsCaptionOverTheSceneAndTheMissingBox) {
    const auto render = [](IllustrationOverlay& overlay) {
        QImage image(overlay.size(), QImage::Format_RGB32);
        // The scene beneath: a light wall.
        image.fill(QColor(0xC0, 0xC0, 0xC0));
        QPainter painter(&image);
        // DrawChildren without DrawWindowBackground keeps the widget's own background out, so the
        // wall shows through wherever the overlay does not paint.
        overlay.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // Inputs given to the constructor show at full opacity at once, even with "fade": the clock is
    // not moved before the pixels are compared.
    IllustrationOverlay overlay(shown("map.png", "fade", 1.0, std::string("The road north, as the scouts drew it")));
    overlay.resize(1280, 720);
    const QImage image = render(overlay);
    test::saveStagePng(image, "illustration_caption.png");
    const auto layout = overlay.shownContents()[0].content->layout(QSizeF(1280, 720));
    // The picture inside the frame, the scene dimmed to half around it.
    EXPECT_TRUE(test::stageNear(image.pixelColor(layout.frame.center().toPoint()), 0xFF2E7D32, 6));
    // Half of 0xC0 is 0x60; the point lies far outside both frame and caption.
    EXPECT_TRUE(test::stageNear(image.pixelColor(5, 5), 0xFF606060, 3));
    ASSERT_TRUE(layout.caption.has_value());
    // The caption's dark box, off its text.
    const QPoint captionEdge(int(layout.caption->left()) + 4, int(layout.caption->center().y()));
    EXPECT_LT(test::stageBrightness(image.pixelColor(captionEdge)), 3 * 0x40);
    // Some light text in it.
    int light = 0;
    // Walks one row of pixels through the caption's middle and counts the bright ones; more than a
    // handful means that text was drawn there.
    for (int x = int(layout.caption->left()); x < int(layout.caption->right()); ++x) {
        light += test::stageBrightness(image.pixelColor(x, int(layout.caption->center().y()))) > 3 * 0x80;
    }
    EXPECT_GT(light, 5);

    // No file of this name is written, so the raster falls back to the box.
    IllustrationOverlay missing(shown("lost_page.png"));
    missing.resize(1280, 720);
    const QImage box = render(missing);
    test::saveStagePng(box, "illustration_missing.png");
    const auto missingLayout = missing.shownContents()[0].content->layout(QSizeF(1280, 720));
    ASSERT_TRUE(missingLayout.missingBox);
    const QRectF frame = missingLayout.frame;
    // Both samples keep near the box's sides, clear of the icon and text in the middle, so they
    // read the plain fill.
    EXPECT_TRUE(test::stageNear(box.pixelColor(int(frame.left()) + 8, int(frame.bottom()) - 8), 0xFF212121, 2));
    EXPECT_TRUE(test::stageNear(box.pixelColor(int(frame.right()) - 8, int(frame.top()) + 30), 0xFF212121, 2));
    // The grey icon above the text.
    int grey = 0;
    // Goes down the box's centre column from its top to its middle. The fill, 0x21 against the
    // icon's 0x75, is far outside the tolerance of 12 and is not counted.
    for (int y = int(frame.top()); y < int(frame.center().y()); ++y) {
        grey += test::stageNear(box.pixelColor(int(frame.center().x()), y), 0xFF757575, 12);
    }
    EXPECT_GT(grey, 3);
}

} // namespace
} // namespace zd
