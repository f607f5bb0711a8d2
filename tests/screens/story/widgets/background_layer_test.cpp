#include "screens/story/widgets/background_layer.h"

#include "screens/story/widgets/stage_test_assets.h"
#include "support/manual_clock.h"
#include "widgets/ticker.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace zd {
namespace {

class BackgroundLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        Ticker::instance().setFrameIntervalMs(10);
    }
    void TearDown() override { Ticker::instance().useRealTime(); }

    std::unique_ptr<BackgroundLayer> make(std::optional<std::string> id,
                                          BackgroundTransition transition = BackgroundTransition::fade,
                                          bool vignette = true) {
        auto layer =
            std::make_unique<BackgroundLayer>(std::move(id), transition, std::chrono::milliseconds(500), vignette);
        layer->resize(640, 360);
        return layer;
    }

    static QImage grab(BackgroundLayer& layer) {
        QImage image(layer.size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        layer.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    test::ManualClock clock;
    test::StageAssets assets;
};

TEST(BackgroundGradients, EachPlaceHasItsColoursAndEveryOtherIdGreyToBlack) {
    struct Row {
        const char* id;
        QRgb top, bottom;
    };
    const Row rows[] = {
        {"academy_entrance", 0xFF1A237E, 0xFF000000},
        {"training_grounds", 0xFF3E2723, 0xFF212121},
        {"headmistress_chamber", 0xFF4A148C, 0xFF000000},
        {"battle_arena", 0xFFB71C1C, 0xFF000000},
        {"library", 0xFF4E342E, 0xFF212121},
        {"courtyard", 0xFF1B5E20, 0xFF212121},
        {"starfield", 0xFF000000, 0xFF1A237E},
        {"void", 0xFF000000, 0xFF000000},
        {"throne_room", 0xFFFF6F00, 0xFF000000},
        {"crystal_chamber", 0xFF006064, 0xFF4A148C},
        // Exact comparison: another case, a blank or a prefix is another place.
        {"Library", 0xFF212121, 0xFF000000},
        {"library ", 0xFF212121, 0xFF000000},
        {"court", 0xFF212121, 0xFF000000},
        {"", 0xFF212121, 0xFF000000},
        {"harbour", 0xFF212121, 0xFF000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(BackgroundLayer::gradientColors(row.id), (BackgroundGradient{row.top, row.bottom}));
    }
    EXPECT_EQ(BackgroundLayer::picturePath("library"), "assets/story/backgrounds/library.svg");
}

TEST_F(BackgroundLayerTest, ANewPlaceCrossFadesInOverTheOldOneAndTheSameIdStartsNothing) {
    auto layer = make(std::string("library"));
    // The first background is there at once.
    ASSERT_EQ(layer->shownBackgrounds().size(), 1u);
    EXPECT_DOUBLE_EQ(layer->shownBackgrounds()[0].opacity, 1.0);
    EXPECT_FALSE(layer->isChanging());

    layer->setBackgroundId(std::string("courtyard"));
    EXPECT_TRUE(layer->isChanging());
    clock.advance(250);
    auto shown = layer->shownBackgrounds();
    ASSERT_EQ(shown.size(), 2u);
    // The old one beneath, going out; the new one above, coming in, both at once.
    EXPECT_EQ(shown[0].backgroundId, "library");
    EXPECT_TRUE(shown[0].outgoing);
    EXPECT_EQ(shown[1].backgroundId, "courtyard");
    EXPECT_FALSE(shown[1].outgoing);
    EXPECT_GT(shown[0].opacity, 0.05);
    EXPECT_LT(shown[0].opacity, 0.95);
    EXPECT_GT(shown[1].opacity, 0.05);
    EXPECT_LT(shown[1].opacity, 0.95);
    // Incoming eases in (slow start), outgoing eases out: halfway, both are below a straight line.
    EXPECT_LT(shown[1].opacity, 0.5);
    EXPECT_LT(shown[0].opacity, 0.5 + 0.3);

    // The same id again in the middle of the change neither restarts nor adds anything.
    layer->setBackgroundId(std::string("courtyard"));
    EXPECT_EQ(layer->shownBackgrounds().size(), 2u);
    clock.advance(260);
    shown = layer->shownBackgrounds();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].backgroundId, "courtyard");
    EXPECT_DOUBLE_EQ(shown[0].opacity, 1.0);
    EXPECT_FALSE(layer->isChanging());

    layer->setBackgroundId(std::string("courtyard"));
    EXPECT_FALSE(layer->isChanging());
    EXPECT_EQ(layer->shownBackgrounds().size(), 1u);

    // An id that differs only in case is another place.
    layer->setBackgroundId(std::string("Courtyard"));
    EXPECT_TRUE(layer->isChanging());
    EXPECT_EQ(layer->backgroundId(), "Courtyard");
}

TEST_F(BackgroundLayerTest, AChangeInTheMiddleOfAnotherTurnsItRound) {
    auto layer = make(std::nullopt);
    layer->setBackgroundId(std::string("library"));
    clock.advance(200);
    layer->setBackgroundId(std::string("courtyard"));
    auto shown = layer->shownBackgrounds();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_FALSE(shown[0].backgroundId.has_value());
    EXPECT_EQ(shown[1].backgroundId, "library");
    EXPECT_TRUE(shown[1].outgoing);
    // The library leaves from where it had come, at the same speed: gone after the 200 ms it had.
    clock.advance(100);
    EXPECT_EQ(layer->shownBackgrounds().size(), 3u);
    clock.advance(120);
    shown = layer->shownBackgrounds();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown[0].backgroundId.has_value());
    EXPECT_EQ(shown[1].backgroundId, "courtyard");
    EXPECT_LT(shown[1].opacity, 1.0);
    clock.advance(300);
    ASSERT_EQ(layer->shownBackgrounds().size(), 1u);
    EXPECT_DOUBLE_EQ(layer->shownBackgrounds()[0].opacity, 1.0);
    EXPECT_FALSE(layer->isChanging());
}

TEST_F(BackgroundLayerTest, EachTransitionMovesOrFadesItsBackgrounds) {
    struct Row {
        BackgroundTransition transition;
        double incomingOpacity; // at 250 ms; negative: between 0 and 1
        int offsetSign;         // of the incoming background
    };
    const Row rows[] = {
        {BackgroundTransition::none, 1.0, 0},           {BackgroundTransition::fade, -1, 0},
        {BackgroundTransition::slideFromRight, 1.0, 1}, {BackgroundTransition::slideFromLeft, 1.0, -1},
        {BackgroundTransition::easedFade, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.transition));
        auto layer = make(std::string("library"), row.transition);
        layer->setBackgroundId(std::string("void"));
        clock.advance(250);
        const auto shown = layer->shownBackgrounds();
        ASSERT_EQ(shown.size(), 2u);
        if (row.incomingOpacity < 0) {
            EXPECT_GT(shown[1].opacity, 0.0);
            EXPECT_LT(shown[1].opacity, 1.0);
        } else {
            EXPECT_DOUBLE_EQ(shown[1].opacity, row.incomingOpacity);
        }
        if (row.offsetSign == 0) {
            EXPECT_DOUBLE_EQ(shown[1].offsetX, 0.0);
        } else {
            EXPECT_GT(shown[1].offsetX * row.offsetSign, 0.0);
            EXPECT_LT(std::abs(shown[1].offsetX), 640.0);
            // The old one goes back the way the new one comes.
            EXPECT_GT(shown[0].offsetX * row.offsetSign, 0.0);
        }
        clock.advance(300);
        ASSERT_EQ(layer->shownBackgrounds().size(), 1u);
        EXPECT_DOUBLE_EQ(layer->shownBackgrounds()[0].offsetX, 0.0);
    }
    // The eased fade is slower at the start than the plain one.
    auto plain = make(std::string("library"), BackgroundTransition::fade);
    auto eased = make(std::string("library"), BackgroundTransition::easedFade);
    plain->setBackgroundId(std::string("void"));
    eased->setBackgroundId(std::string("void"));
    clock.advance(100);
    EXPECT_LT(eased->shownBackgrounds()[1].opacity, plain->shownBackgrounds()[1].opacity);
}

TEST_F(BackgroundLayerTest, RendersThePictureOverItsGradientUnderTheVignette) {
    assets.writeSvg("assets/story/backgrounds/library.svg", 0xFF3F7FBF, 800, 300);
    auto layer = make(std::string("library"));
    const QImage image = grab(*layer);
    test::saveStagePng(image, "background_library.png");
    // The picture covers the whole area (a wider picture is cropped, not letterboxed).
    EXPECT_TRUE(test::stageNear(image.pixelColor(320, 180), 0xFF3F7FBF))
        << image.pixelColor(320, 180).name().toStdString();
    EXPECT_TRUE(test::stageNear(image.pixelColor(320, 2), 0xFF3F7FBF, 30));
    // The vignette darkens the corners.
    EXPECT_LT(test::stageBrightness(image.pixelColor(2, 2)), test::stageBrightness(image.pixelColor(320, 180)) - 60);
    EXPECT_LT(test::stageBrightness(image.pixelColor(637, 357)),
              test::stageBrightness(image.pixelColor(320, 180)) - 60);
}

TEST_F(BackgroundLayerTest, APlaceWithoutAPictureShowsItsGradientAlone) {
    auto bare = make(std::string("courtyard"), BackgroundTransition::fade, false);
    const QImage plain = grab(*bare);
    test::saveStagePng(plain, "background_courtyard_no_vignette.png");
    EXPECT_TRUE(test::stageNear(plain.pixelColor(320, 0), 0xFF1B5E20, 4));
    EXPECT_TRUE(test::stageNear(plain.pixelColor(320, 359), 0xFF212121, 4));

    auto layer = make(std::string("courtyard"));
    const QImage image = grab(*layer);
    test::saveStagePng(image, "background_courtyard.png");
    // Top and bottom in the middle: the gradient's colours, only a little darkened there.
    EXPECT_TRUE(test::stageNear(image.pixelColor(320, 0), 0xFF1B5E20, 14));
    EXPECT_TRUE(test::stageNear(image.pixelColor(320, 359), 0xFF212121, 6));
    EXPECT_LT(test::stageBrightness(image.pixelColor(1, 1)), test::stageBrightness(image.pixelColor(320, 1)));

    // No background at all: black, the vignette over it changes nothing.
    auto empty = make(std::nullopt);
    const QImage black = grab(*empty);
    EXPECT_EQ(black.pixelColor(320, 180), QColor(Qt::black));
    EXPECT_EQ(black.pixelColor(1, 1), QColor(Qt::black));
}

TEST_F(BackgroundLayerTest, AnIdThatLeadsOutOfTheAssetsFolderShowsAsMissing) {
    // Pictures outside the assets folder, reached by climbing out or through a link.
    assets.writeSvg("x.svg", 0xFFFF0000);
    assets.writeSvg("story_outside.svg", 0xFFFF0000);
    assets.link("story_outside.svg", "assets/story/backgrounds/linked.svg");
    for (const char* id : {"../../../x", "linked"}) {
        SCOPED_TRACE(id);
        auto layer = make(std::string(id), BackgroundTransition::fade, false);
        const QImage image = grab(*layer);
        // The dark grey to black gradient of an unknown place, no red.
        EXPECT_LT(image.pixelColor(320, 180).red(), 0x30);
        EXPECT_TRUE(test::stageNear(image.pixelColor(320, 0), 0xFF212121, 4));
    }
}

TEST_F(BackgroundLayerTest, ScaledVectorArtCoversOrFitsItsBox) {
    assets.writeSvg("assets/story/backgrounds/wide.svg", 0xFF00FF00, 400, 100);
    const QImage cover = scaledSvgArt("assets/story/backgrounds/wide.svg", QSize(200, 200), ArtFit::cover);
    EXPECT_EQ(cover.size(), QSize(200, 200));
    EXPECT_TRUE(test::stageNear(cover.pixelColor(0, 0), 0xFF00FF00));
    EXPECT_TRUE(test::stageNear(cover.pixelColor(199, 199), 0xFF00FF00));
    const QImage contain = scaledSvgArt("assets/story/backgrounds/wide.svg", QSize(200, 200), ArtFit::contain);
    EXPECT_EQ(contain.size(), QSize(200, 50));
    // The default stays the contained form its first callers use.
    EXPECT_EQ(scaledSvgArt("assets/story/backgrounds/wide.svg", QSize(200, 200)).size(), QSize(200, 50));
    EXPECT_TRUE(scaledSvgArt("assets/story/backgrounds/none.svg", QSize(200, 200), ArtFit::cover).isNull());
}

} // namespace
} // namespace zd
