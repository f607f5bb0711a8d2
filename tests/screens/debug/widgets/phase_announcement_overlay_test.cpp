/*
 * Checks a phase banner at three levels: the lookup that turns a game phase into title, subtitle,
 * icon and colours, the fade and scale curves as plain functions, and the overlay widget that
 * plays them over time. The widget tests put the shared Ticker on a hand-driven clock with 10 ms
 * frames, so an animation moves when a test advances the clock. They build an overlay through
 * make, step the clock, then look at its scale and opacity, its completion calls or what it
 * painted.
 */
#include "screens/debug/widgets/phase_announcement_overlay.h"

#include "animation/animation_config.h"
#include "support/manual_clock.h"
#include "support/paint_regions.h"
#include "widgets/ticker.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace zd {
namespace {

class PhaseOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The speed setting is shared by the whole process. A multiplier left over from another
        // test would change the 1200 ms that the tests below count on.
        AnimationConfig::resetForTests();
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        Ticker::instance().setFrameIntervalMs(10);
    }
    void TearDown() override {
        // The installed time source holds this and reads the clock member, while the Ticker
        // outlives the fixture. It has to let go of both before the fixture is destroyed.
        Ticker::instance().useRealTime();
        AnimationConfig::resetForTests();
    }
    // The callback comes second here but last in the constructor. Removing an unfinished overlay
    // runs the callback, so a counter it captures by reference must be declared before the
    // overlay.
    std::unique_ptr<PhaseAnnouncementOverlay> make(GamePhase phase, std::function<void()> done = {},
                                                   std::optional<std::string> name = std::nullopt,
                                                   std::optional<Player> player = std::nullopt,
                                                   std::optional<bool> sun = std::nullopt) {
        auto overlay = std::make_unique<PhaseAnnouncementOverlay>(phase, name, player, sun, std::move(done));
        overlay->resize(1280, 800);
        return overlay;
    }
    test::ManualClock clock;
};

TEST(PhaseTable, EveryPhaseHasItsRow) {
    struct Row {
        GamePhase phase;
        const char* title;
        std::optional<std::string> subtitle;
        std::string_view icon;
        QRgb main, deep, accent;
    };
    const Row rows[] = {
        {GamePhase::mulligan, "MULLIGAN PHASE", "Review hand before placement (1⚡ to redraw)", "refresh", 0xFF7B1FA2,
         0xFF311B92, 0xFFBA68C8},
        {GamePhase::setup, "SETUP", "Place your King and Castle", "build", 0xFF0097A7, 0xFF006064, 0xFF4DD0E1},
        {GamePhase::standbyPhase, "STANDBY PHASE", "Prepare for battle", "hourglass_empty", 0xFF7B1FA2, 0xFF4A148C,
         0xFFBA68C8},
        {GamePhase::drawPhase, "DRAW PHASE", "Draw a card", "style", 0xFF1976D2, 0xFF0D47A1, 0xFF64B5F6},
        {GamePhase::mainPhase, "MAIN PHASE", "Play cards from hand", "sports_martial_arts", 0xFF388E3C, 0xFF1B5E20,
         0xFF81C784},
        {GamePhase::preCombatPhase, "PRE-COMBAT", "Quick spells & traps", "shield", 0xFFF57C00, 0xFFE65100, 0xFFFFB74D},
        {GamePhase::battlePhase, "BATTLE PHASE", "Units act in speed order", "gps_fixed", 0xFFD32F2F, 0xFFB71C1C,
         0xFFE57373},
        {GamePhase::postCombatPhase, "POST-COMBAT", "Triggered effects resolve", "healing", 0xFF00796B, 0xFF004D40,
         0xFF4DB6AC},
        {GamePhase::endPhase, "END PHASE", "Turn concludes", "nightlight_round", 0xFFF57C00, 0xFFE65100, 0xFFFFB74D},
        {GamePhase::gameOver, "GAME OVER", std::nullopt, "emoji_events", 0xFFFFA000, 0xFFFF6F00, 0xFFFFD54F},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        const PhaseDisplayInfo info = getPhaseInfo(row.phase);
        EXPECT_EQ(info.title, row.title);
        EXPECT_EQ(info.subtitle, row.subtitle);
        EXPECT_EQ(info.icon, row.icon);
        EXPECT_EQ(info.main, row.main);
        EXPECT_EQ(info.deep, row.deep);
        EXPECT_EQ(info.accent, row.accent);
        // Without a name even mainPhase leaves the side row empty; the next test covers the case
        // that fills it.
        EXPECT_FALSE(info.sideTag.has_value());
        EXPECT_FALSE(info.sideIcon.has_value());
    }
}

TEST(PhaseTable, ANamedMainPhaseCarriesTheSideRow) {
    struct Case {
        Player player;
        std::optional<bool> sun;
        const char* tag;
        std::string_view icon;
    };
    for (const Case& c :
         {Case{Player::player2, false, "P2", "nightlight_round"}, Case{Player::player2, true, "P2", "wb_sunny"},
          Case{Player::player1, true, "P1", "wb_sunny"}, Case{Player::player1, std::nullopt, "P1", "wb_sunny"}}) {
        // An unknown sun value falls back to the sunny icon, but isSunPhase still comes back
        // empty, so the default touches the icon alone.
        const PhaseDisplayInfo info = getPhaseInfo(GamePhase::mainPhase, std::string("Mira"), c.player, c.sun);
        EXPECT_EQ(info.title, "MAIN PHASE");
        EXPECT_EQ(info.subtitle, "Mira's Turn");
        EXPECT_EQ(info.sideTag, c.tag);
        EXPECT_EQ(info.sideIcon, c.icon);
        EXPECT_EQ(info.isSunPhase, c.sun);
    }
    // A name given with another phase changes nothing.
    EXPECT_EQ(getPhaseInfo(GamePhase::battlePhase, std::string("Mira")).subtitle, "Units act in speed order");
}

// Both curves take progress from 0 to 1, hence the division by 1200. Opacity climbs over the first
// fifth and falls over the last: 120 / 240 gives 0.5, and so does (1200 - 1080) / 240. Scale goes
// from 0.8 to 1.1 at 180 ms, settles at 1.0 by 300 ms and shrinks to 0.9 only from 1080 ms on,
// later than the fade out begins.
TEST(PhaseTimeline, FadeAndScaleAtTheExampleTimes) {
    struct Case {
        double ms;
        double opacity;
        double scale;
    };
    // Over 1200 ms.
    for (const Case& c :
         {Case{0, 0, 0.8}, Case{120, 0.5, 1.0}, Case{180, 0.75, 1.1}, Case{240, 1, 1.05}, Case{300, 1, 1.0},
          Case{960, 1, 1.0}, Case{1080, 0.5, 1.0}, Case{1140, 0.25, 0.95}, Case{1200, 0, 0.9}}) {
        EXPECT_NEAR(PhaseAnnouncementOverlay::fadeAt(c.ms / 1200), c.opacity, 1e-9) << c.ms;
        EXPECT_NEAR(PhaseAnnouncementOverlay::scaleAt(c.ms / 1200), c.scale, 1e-9) << c.ms;
    }
}

TEST_F(PhaseOverlayTest, RunsOnTheClockAndCompletesOnceAtTheEnd) {
    int completions = 0;
    auto overlay = make(GamePhase::battlePhase, [&] { ++completions; });
    EXPECT_EQ(overlay->durationMs(), 1200);
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advance(180);
    EXPECT_NEAR(overlay->scale(), 1.1, 1e-9);
    clock.advance(120);
    EXPECT_NEAR(overlay->scale(), 1.0, 1e-9);
    EXPECT_NEAR(overlay->opacity(), 1.0, 1e-9);
    clock.advance(660);
    EXPECT_NEAR(overlay->opacity(), 1.0, 1e-9);
    EXPECT_EQ(completions, 0);
    // The steps add up to 180 + 120 + 660 + 240 = 1200 ms, so this one lands exactly on the end.
    clock.advance(240);
    EXPECT_NEAR(overlay->scale(), 0.9, 1e-9);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(overlay->isCompleted());
    // Removal also reports completion, so an overlay that has already finished must remember it
    // and stay silent here.
    overlay.reset();
    EXPECT_EQ(completions, 1);
}

TEST_F(PhaseOverlayTest, LengthFollowsTheSpeedSettingReadAtCreation) {
    struct Case {
        double multiplier;
        int64_t ms;
    };
    for (const Case& c : {Case{0.0625, 75}, Case{0.5, 600}, Case{1.0, 1200}, Case{2.0, 2400}}) {
        SCOPED_TRACE(c.multiplier);
        AnimationConfig::instance().setSpeedMultiplier(c.multiplier);
        int completions = 0;
        auto overlay = make(GamePhase::mainPhase, [&] { ++completions; });
        EXPECT_EQ(overlay->durationMs(), c.ms);
        // A later change of the setting leaves a running announcement alone.
        AnimationConfig::instance().setSpeedMultiplier(1.0);
        // Stops 15 ms short of the end and then goes 15 ms past it. The margin leaves room for the
        // 10 ms frames, since a length such as 75 ms need not fall on a frame.
        clock.advance(c.ms - 15);
        EXPECT_EQ(completions, 0);
        clock.advance(30);
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(PhaseOverlayTest, EarlyRemovalAndAThrowingCallbackCompleteOnce) {
    int completions = 0;
    auto early = make(GamePhase::battlePhase, [&] { ++completions; });
    clock.advance(600);
    early.reset();
    EXPECT_EQ(completions, 1);

    int throws = 0;
    auto throwing = make(GamePhase::endPhase, [&] {
        ++throws;
        throw std::runtime_error("listener failed");
    });
    // The callback throws out of a clock step. The overlay has to contain that, or the exception
    // would leave advance and fail the test, and it must still count the announcement as
    // completed.
    clock.advance(1300);
    EXPECT_EQ(throws, 1);
    throwing.reset();
    EXPECT_EQ(throws, 1);

    // Removed early with a throwing callback: still once, and nothing escapes the removal.
    int earlyThrows = 0;
    auto both = make(GamePhase::battlePhase, [&] {
        ++earlyThrows;
        throw 7;
    });
    // The callback throws an int, so catching std::exception alone would not be enough.
    // Destructors are noexcept unless declared otherwise, and an exception leaving one ends the
    // process.
    EXPECT_NO_THROW(both.reset());
    EXPECT_EQ(earlyThrows, 1);
}

TEST_F(PhaseOverlayTest, RendersTheGreenMainPhaseBanner) {
    auto overlay = make(GamePhase::mainPhase, {}, std::string("Mira"), Player::player2, false);
    // Halfway through the 1200 ms the banner is at full opacity and scale 1.0, so its colours are
    // not mixed with the backdrop.
    clock.advance(600);
    QImage image(1280, 800, QImage::Format_RGB32);
    image.fill(QColor(0x21, 0x21, 0x21));
    {
        // DrawChildren without DrawWindowBackground keeps the overlay from filling its own
        // background, which would hide the grey. The inner block ends the painter before the image
        // is saved and read.
        QPainter painter(&image);
        overlay->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/match_banners";
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath("phase_main_mira.png"));
    const QRectF box = overlay->bannerRect();
    EXPECT_GT(box.width(), 300);
    // Inside the box, off the text: the green of the banner.
    const QColor fill = image.pixelColor(QPoint(int(box.left()) + 12, int(box.center().y())));
    // Both greens in the table pass this margin: 0x388E3C leads by 86 and 82, and 0x1B5E20 by 67
    // and 62.
    EXPECT_GT(fill.green(), fill.red() + 40);
    EXPECT_GT(fill.green(), fill.blue() + 40);
    // Outside it the board stays as it was.
    EXPECT_EQ(image.pixelColor(20, 20), QColor(0x21, 0x21, 0x21));
}

TEST_F(PhaseOverlayTest, AStepOfTheClockRepaintsTheBannerNotTheWholeOverlay) {
    auto overlay = make(GamePhase::battlePhase);
    test::PaintRegions paints;
    overlay->installEventFilter(&paints);
    overlay->show();
    // Lets the first paint after show happen now. It may cover the whole overlay, and the clear at
    // the start of the loop drops it from the measurement.
    QCoreApplication::processEvents();
    const QRect whole = overlay->rect();
    // Growing (the zoom in), still, shrinking and fading out: each step repaints where the
    // banner is now and where it was at the last paint, and nothing far from it.
    QRectF lastBanner;
    // The steps total 1200 ms and stop at 60, 120, 180, 300, 900, 1020, 1110 and 1200. Between 300
    // and 900 the banner looks the same, yet a repaint is still expected.
    for (const int step : {60, 60, 60, 120, 600, 120, 90, 90}) {
        SCOPED_TRACE(step);
        paints.regions.clear();
        clock.advance(step);
        QCoreApplication::processEvents();
        const QRectF banner = overlay->bannerRect();
        const QRegion painted = paints.painted();
        if (overlay->opacity() > 0) {
            ASSERT_FALSE(painted.isEmpty());
            EXPECT_TRUE(painted.contains(banner.toAlignedRect()));
        }
        // The old place must be repainted too, or a shrinking banner would leave its edge behind.
        // On the last step opacity is 0, and this is the check that the banner gets erased.
        if (!lastBanner.isEmpty()) {
            EXPECT_TRUE(painted.contains(lastBanner.toAlignedRect()));
        }
        EXPECT_LT(painted.boundingRect().width(), whole.width() / 2);
        EXPECT_LT(painted.boundingRect().height(), whole.height() / 2);
        lastBanner = overlay->opacity() > 0 ? banner : QRectF();
    }
    EXPECT_TRUE(overlay->isCompleted());
}

} // namespace
} // namespace zd
