// The effect layer over a board: it follows its runner's streams, places effects at cell centres,
// paints them in start order every frame, and fades and drops the flash by frame ticks. The
// screenshot test plays the built-in dark bolt across a plain board on a manual clock and keeps
// its frames as PNGs in the build tree.

#include "audio/audio_controller.h"
#include "support/fake_audio_engine.h"
#include "support/manual_clock.h"
#include "support/manual_vfx_clock.h"
#include "support/test_support.h"
#include "vfx/vfx_built_in_effects.h"
#include "vfx/vfx_controller.h"
#include "vfx/vfx_database.h"
#include "vfx/vfx_painter.h"
#include "widgets/ticker.h"
#include "widgets/vfx_renderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Even, so a cell's centre falls on a whole pixel: 64 / 2 = 32, which puts the centre of column 3
// at x = 3 * 64 + 32 = 224.
constexpr int kCell = 64;
constexpr int kCells = 5;
// Fully opaque, as the grabbed board is, so a pixel of a shot can be compared with this value as a
// whole, alpha included.
constexpr QRgb kBoard = 0xFF37474F;
constexpr QRgb kLine = 0xFF263238;

// A plain board of 5 x 5 cells of 64 pixels, one-pixel lines between them.
class PlainBoard : public QWidget {
public:
    PlainBoard() { resize(kCell * kCells, kCell * kCells); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(kBoard));
        painter.setPen(QColor::fromRgba(kLine));
        // Lines lie at 64, 128, 192 and 256 only. The pixels the tests probe, (5, 5) and the cell
        // centres, are off them and read exactly kBoard when nothing is painted on top.
        for (int i = 1; i < kCells; ++i) {
            painter.drawLine(i * kCell, 0, i * kCell, height());
            painter.drawLine(0, i * kCell, width(), i * kCell);
        }
    }
};

// The column gives x and the row gives y: row 1, column 3 is (192, 64). The renderer gets this
// function along with the cell size, and the tests expect it to add half a cell itself.
QPointF cellCorner(int row, int col) { return QPointF(col * kCell, row * kCell); }
QPoint centreOf(Position cell) { return QPoint(cell.col * kCell + kCell / 2, cell.row * kCell + kCell / 2); }

// The colour list has a single entry, so the pixel at the centre of an opaque disc can be checked
// for that exact colour. The duration is in seconds, while the manual clock moves in milliseconds.
VfxLayer discOf(VfxArgb color, double duration = 1.0) {
    VfxLayer layer;
    layer.category = VfxCategory::trail;
    layer.blend = VfxBlend::normal;
    layer.scale = 2;
    layer.duration = duration;
    layer.colors = {{color, 0}};
    return layer;
}

// The id is the name under which controller.play finds the effect once the definition is in
// VfxDatabase.
VfxDefinition effectOf(const std::string& id, std::vector<VfxLayer> layers) {
    VfxDefinition definition;
    definition.id = id;
    definition.layers = std::move(layers);
    return definition;
}

class VfxRendererTest : public ::testing::Test {
protected:
    // The ticker is put on the manual clock before the renderer exists, so no frame the renderer
    // takes comes from real time. The ticker, the painter's last frame time and the audio
    // controller are shared by the whole process, hence the resets here and in TearDown.
    void SetUp() override {
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        // Tick n of a test comes 16 * n ms after its start; the flash test counts on this spacing.
        Ticker::instance().setFrameIntervalMs(16);
        VfxPainter::resetLastFrameTime();
        renderer = std::make_unique<VfxRenderer>(controller, cellCorner, QSizeF(kCell, kCell), &board);
        renderer->resize(board.size());
        // A fixed seed makes the particles the same on every run.
        renderer->setParticleSeed(42);
        board.show();
    }
    // The renderer goes first, while the ticker is still on the manual clock. The ticker must then
    // leave that clock, since its time source captures this fixture, which is about to be
    // destroyed.
    void TearDown() override {
        renderer.reset();
        Ticker::instance().useRealTime();
        VfxDatabase::resetForTesting();
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
        VfxPainter::resetLastFrameTime();
    }

    // Lets the streams deliver.
    static void deliver() { test::runTask(yieldSteps()); }
    // play() returns before the renderer has heard of the effect, so a test must yield before it
    // looks at the renderer. Several turns leave room for one delivery to set off another.
    static QCoro::Task<void> yieldSteps() {
        for (int i = 0; i < 10; ++i) {
            co_await yieldNow();
        }
    }
    // Grabbing the board also draws its child widgets, so the effect layer is in the picture. The
    // fixed format keeps pixel values and whole images comparable.
    QImage shot() { return board.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
    // The frames as PNGs in the build tree, for a person to look at.
    static QString outputPath(const QString& name) {
        const QString folder = QCoreApplication::applicationDirPath() + "/test_output/vfx_renderer";
        // QImage::save does not create folders; mkpath makes the missing parents too and succeeds
        // when the folder is already there.
        QDir().mkpath(folder);
        return QDir(folder).filePath(name);
    }

    // The order of these members matters. Each is built from those above it and destroyed before
    // them, so the renderer is gone before the controller it follows and before the board, which
    // as its Qt parent would otherwise delete it a second time.
    test::ManualClock clock;
    test::ManualVfxClock vfxClock{clock};
    VfxController controller{vfxClock};
    PlainBoard board;
    std::unique_ptr<VfxRenderer> renderer;
};

// With ticks of 16 ms, the 0.1 s flash is still visible at tick 6 (96 ms) and spent at tick 7 (112
// ms). The config is held for flash and shake together, 0.3 s: tick 18 is at 288 ms, tick 19 at
// 304 ms.
TEST_F(VfxRendererTest, AFlashFadesOverSixFrameTicksAndGoesOnTheNineteenth) {
    VfxScreenConfig defaults;
    defaults.flash = true; // intensity 0.3, flash 0.1 s, shake 0.2 s
    VfxLayer layer = discOf(0xFF000000);
    // The disc itself is invisible, so whatever changes on the board comes from the flash.
    layer.opacity = 0;
    layer.screen = defaults;
    VfxDatabase::fillForTesting({effectOf("flash", {layer})});
    controller.play("flash", {2, 2});
    deliver();
    ASSERT_TRUE(renderer->screenConfig());
    // The fallback of -1 tells "no flash" apart from 0, a flash that has faded out but whose
    // config is still held.
    EXPECT_NEAR(renderer->flashOpacity().value_or(-1), 0.3, 1e-9);
    EXPECT_EQ(qAlpha(shot().pixel(5, 5)), 255);
    // White at 0.3 over a red of 55 gives about 55 + 0.3 * 200 = 115, some 60 above the board, so
    // 40 leaves a margin.
    EXPECT_GT(qRed(shot().pixel(5, 5)), qRed(kBoard) + 40) << "the white fill over the board";

    std::vector<double> opacities;
    for (int tick = 1; tick <= 19; ++tick) {
        clock.advance(16);
        opacities.push_back(renderer->flashOpacity().value_or(-1));
        if (tick == 18) {
            EXPECT_TRUE(renderer->screenConfig()) << "still held on the 18th tick";
        }
    }
    // The list starts at tick 1, so index 5 is tick 6 and index 18 is tick 19.
    EXPECT_GT(opacities[5], 0) << "the 6th tick";
    for (int tick = 7; tick <= 18; ++tick) {
        EXPECT_EQ(opacities[tick - 1], 0) << "tick " << tick;
    }
    EXPECT_FALSE(renderer->screenConfig()) << "dropped on the 19th tick";
    EXPECT_EQ(opacities[18], -1);
    EXPECT_EQ(shot().pixel(5, 5), kBoard);
}

TEST_F(VfxRendererTest, AFlashOfNoLengthShowsNothingAndANewScreenEffectReplacesTheOld) {
    VfxScreenConfig instant;
    instant.flash = true;
    instant.flash_duration = 0;
    VfxScreenConfig strong;
    strong.flash = true;
    strong.flash_intensity = 0.9;
    VfxLayer first = discOf(0xFF000000);
    first.opacity = 0;
    first.screen = instant;
    // Copies the invisible disc; only the screen effect and the delay differ.
    VfxLayer second = first;
    second.screen = strong;
    second.delay = 0.05;
    VfxDatabase::fillForTesting({effectOf("twice", {first, second})});
    controller.play("twice", {0, 0});
    deliver();
    ASSERT_TRUE(renderer->screenConfig());
    // The config is held although its flash has no length: the opacity is empty rather than a
    // division by zero or a full white frame.
    EXPECT_FALSE(renderer->flashOpacity());
    EXPECT_EQ(shot().pixel(5, 5), kBoard);
    // Reaches the second layer's delay of 0.05 s. Full strength here shows that the flash is timed
    // from its own start, not from the start of the effect.
    clock.advance(50);
    deliver();
    EXPECT_NEAR(renderer->flashOpacity().value_or(-1), 0.9, 1e-9) << "the flash age starts again";
}

TEST_F(VfxRendererTest, EffectsArePlacedAtCellCentresAndPaintedInStartOrderUntilTheyEnd) {
    VfxDatabase::fillForTesting({effectOf("red", {discOf(0xFFF44336, 0.2)}), effectOf("green", {discOf(0xFF4CAF50)})});
    controller.initialize();
    const auto earlier = controller.play("red", {1, 3}, Position{4, 4});
    const auto later = controller.play("green", {1, 3});
    deliver();
    EXPECT_EQ(renderer->effectIds(), (std::vector<std::string>{earlier->id, later->id}));
    const EffectState* state = renderer->effect(earlier->id);
    ASSERT_NE(state, nullptr);
    // Row 1, column 3 gives (224, 96); the source at row 4, column 4 gives (288, 288).
    EXPECT_EQ(state->instance.targetOffset, QPointF(3 * kCell + 32, 1 * kCell + 32));
    EXPECT_EQ(state->instance.sourceOffset, QPointF(4 * kCell + 32, 4 * kCell + 32));
    EXPECT_EQ(state->instance.sfxHandles, earlier->sfxHandles) << "one handle list for both";

    const QPoint centre = centreOf({1, 3});
    // Both discs are opaque and share one centre, so paint order alone decides the colour.
    EXPECT_EQ(QColor(shot().pixel(centre)), QColor(0x4CAF50)) << "the later effect over the earlier";
    clock.advance(250);
    deliver();
    EXPECT_EQ(renderer->effectIds(), std::vector<std::string>{later->id});
    // 1050 ms in all, past the green disc's 1.0 s; the red one ended at 0.2 s.
    clock.advance(800);
    deliver();
    EXPECT_TRUE(renderer->effectIds().empty());
    EXPECT_EQ(shot().pixel(centre), kBoard);
}

TEST_F(VfxRendererTest, TheLayerTakesFramesOnlyWhileAnEffectOrAFlashShows) {
    renderer->hide();
    // Counted with the layer hidden, as the ticker is shared and may have other listeners; later
    // counts are compared with this one rather than with zero.
    const int withoutLayer = Ticker::instance().listenerCount();
    renderer->show();
    EXPECT_EQ(Ticker::instance().listenerCount(), withoutLayer) << "an empty layer waits without frames";

    VfxScreenConfig flash;
    flash.flash = true;
    VfxLayer flashing = discOf(0xFF000000, 0.2);
    flashing.opacity = 0;
    flashing.screen = flash;
    VfxDatabase::fillForTesting({effectOf("red", {discOf(0xFFF44336, 0.2)}), effectOf("flash", {flashing})});
    controller.initialize();
    controller.play("red", {1, 1});
    deliver();
    EXPECT_EQ(Ticker::instance().listenerCount(), withoutLayer + 1) << "an effect shows";
    const QPoint centre = centreOf({1, 1});
    EXPECT_EQ(QColor(shot().pixel(centre)), QColor(0xF44336));
    clock.advance(250);
    deliver();
    ASSERT_TRUE(renderer->effectIds().empty());
    EXPECT_EQ(Ticker::instance().listenerCount(), withoutLayer) << "the layer is empty again";
    EXPECT_EQ(shot().pixel(centre), kBoard) << "the ended effect is painted away";

    controller.play("flash", {2, 2});
    deliver();
    // At 250 ms the 0.2 s effect is over, but the flash and shake run to 300 ms, so the layer must
    // go on taking frames without any effect.
    clock.advance(250);
    deliver();
    EXPECT_TRUE(renderer->effectIds().empty());
    EXPECT_TRUE(renderer->screenConfig()) << "the flash and its shake are still held";
    EXPECT_EQ(Ticker::instance().listenerCount(), withoutLayer + 1);
    // No deliver() is needed: the frame ticks run by the clock drop the flash, whereas the end of
    // an effect arrives through a stream.
    clock.advance(100);
    EXPECT_FALSE(renderer->screenConfig());
    EXPECT_EQ(Ticker::instance().listenerCount(), withoutLayer) << "the flash has gone";
    EXPECT_EQ(shot().pixel(5, 5), kBoard);
}

TEST_F(VfxRendererTest, EffectsStartedBeforeItExistedAreNotShownAndItTakesNoPointerInput) {
    VfxDatabase::fillForTesting({effectOf("red", {discOf(0xFFF44336)})});
    // The effect starts while no renderer is listening. The new one must not be handed it
    // afterwards, even though the streams are only run once it exists.
    renderer.reset();
    controller.play("red", {0, 0});
    renderer = std::make_unique<VfxRenderer>(controller, cellCorner, QSizeF(kCell, kCell), &board);
    deliver();
    EXPECT_TRUE(renderer->effectIds().empty());
    // With this attribute Qt sends mouse events to the widgets beneath, so the layer does not
    // block the board.
    EXPECT_TRUE(renderer->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(VfxRendererTest, ADarkBoltCastsFliesAndStrikesAcrossTheBoard) {
    VfxDatabase::fillForTesting({builtin_vfx::darkBoltEffect()});
    controller.initialize();
    const Position from{4, 0};
    const Position to{0, 4};
    controller.play("dark_bolt", to, from);
    deliver();
    // The effect has already started, so the layer is hidden for this grab to get the bare board,
    // then shown again before the clock moves.
    const QImage before = [&] {
        renderer->hide();
        const QImage plain = shot();
        renderer->show();
        return plain;
    }();

    // How far a pixel is from the plain board.
    const auto changed = [](const QImage& image, QPoint at) {
        // The sum of the differences in red, green and blue; 0 means exactly the board's colour.
        const QColor seen(image.pixel(at));
        return std::abs(seen.red() - qRed(kBoard)) + std::abs(seen.green() - qGreen(kBoard)) +
               std::abs(seen.blue() - qBlue(kBoard));
    };
    const QPoint target = centreOf(to);
    const QPoint source = centreOf(from);

    clock.advance(100);
    QImage frame = shot();
    frame.save(outputPath("dark_bolt_0_1s.png"));
    EXPECT_GT(changed(frame, target), 40) << "the cast aura over the target cell";
    EXPECT_GT(QColor(frame.pixel(target)).blue(), QColor(frame.pixel(target)).green() + 30) << "indigo";
    EXPECT_EQ(changed(frame, source), 0) << "the source cell untouched: every layer stands on the target";

    // The steps add up: 100, 400, 800 and 1100 ms from the start, as the names of the first three
    // pictures tell.
    clock.advance(300);
    frame = shot();
    frame.save(outputPath("dark_bolt_0_4s.png"));
    // Half way through its flight on the ease-out curve: three quarters of the way across.
    const QPoint glow = source + (target - source) * 0.75;
    // From (32, 288) to (288, 32), three quarters of the way is (224, 96): the centre of row 1,
    // column 3, clear of the grid lines.
    EXPECT_GT(changed(frame, glow), 60) << "the projectile's glow between the cells";
    EXPECT_EQ(changed(frame, source), 0);

    clock.advance(400);
    frame = shot();
    frame.save(outputPath("dark_bolt_0_8s.png"));
    EXPECT_GT(changed(frame, target), 40) << "the impact lights the target cell";
    EXPECT_EQ(changed(frame, glow), 0) << "the projectile has landed";

    clock.advance(300);
    deliver();
    EXPECT_TRUE(renderer->effectIds().empty());
    frame = shot();
    frame.save(outputPath("dark_bolt_ended.png"));
    // Compares every pixel, so a trace left anywhere on the board fails the test, not just one at
    // the probed points.
    EXPECT_EQ(frame, before) << "blank once the effect has ended";
}

} // namespace
} // namespace zd
