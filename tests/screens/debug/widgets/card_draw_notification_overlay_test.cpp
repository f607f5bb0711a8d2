/*
 * Checks the card-draw banner from its plain functions up to a live board: settings become a
 * timing with percentage weights, the weights drive opacity, and count, id and anchor become text,
 * theme and place. The widget tests run on a hand-driven clock that the process-wide Ticker reads
 * instead of real time, so a banner ages only when a test advances it. The board tests inherit
 * that clock and add a match and a board with the banner installed. Across both groups the
 * completion callback has to fire once, whether the time runs out or the banner is destroyed
 * early.
 */
#include "screens/debug/widgets/card_draw_notification_overlay.h"

#include "audio/audio_controller.h"
#include "screens/debug/widgets/board_test_match.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "services/tile_art_manager.h"
#include "support/fake_audio_engine.h"
#include "support/manual_clock.h"
#include "vfx/unit_overlay_controller.h"
#include "vfx/vfx_database.h"
#include "widgets/ticker.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace zd {
namespace {

NotificationPopupConfig timed(int64_t fadeIn, int64_t hold, int64_t fadeOut) {
    NotificationPopupConfig cfg;
    cfg.fadeInMs = fadeIn;
    cfg.holdMs = hold;
    cfg.fadeOutMs = fadeOut;
    return cfg;
}

DrawVfxInfo drawOf(int64_t cards, std::string vfxId = "draw_cards", std::optional<std::string> description = {}) {
    DrawVfxInfo info;
    info.vfxId = std::move(vfxId);
    info.cardsDrawn = cards;
    info.cardName = "Arcane Study";
    info.description = std::move(description);
    return info;
}

TEST(DrawTiming, SettingsGiveTheTotalAndWeights) {
    struct Case {
        const char* name;
        std::optional<NotificationPopupConfig> settings;
        int64_t fadeIn, hold, fadeOut, total;
        int p, q, r;
    };
    const Case cases[] = {
        {"defaults", std::nullopt, 400, 1200, 300, 1900, 21, 63, 16},
        {"no hold: two halves", timed(100, 0, 100), 100, 0, 100, 200, 50, 0, 50},
        {"a fade-in of 0 is 1 ms", timed(0, 0, 100), 1, 0, 100, 101, 1, 0, 99},
        {"a hold beyond 600000 is cut", timed(400, 700000, 300), 400, 600000, 300, 600700, 0, 100, 1},
        {"fades beyond 60000 are cut", timed(90000, 0, 90000), 60000, 0, 60000, 120000, 50, 0, 50},
        {"negative times take the floors", timed(-5, -5, -5), 1, 0, 1, 2, 50, 0, 50},
        // 12.5 % rounds up to 13 and 62.5 % to 63: the fade-out gets what is left.
        {"halves round up", timed(100, 500, 200), 100, 500, 200, 800, 13, 63, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawNotificationTiming t = drawNotificationTiming(c.settings);
        EXPECT_EQ(t.fadeInMs, c.fadeIn);
        EXPECT_EQ(t.holdMs, c.hold);
        EXPECT_EQ(t.fadeOutMs, c.fadeOut);
        EXPECT_EQ(t.totalMs, c.total);
        EXPECT_EQ(t.fadeInWeight, c.p);
        EXPECT_EQ(t.holdWeight, c.q);
        EXPECT_EQ(t.fadeOutWeight, c.r);
    }
}

TEST(DrawTiming, FadeAndScaleAlongTheirSegments) {
    const DrawNotificationTiming halves = drawNotificationTiming(timed(100, 0, 100));
    struct Case {
        double t, fade;
    };
    for (const Case& c : {Case{0, 0}, Case{0.25, 0.5}, Case{0.5, 1}, Case{0.75, 0.5}, Case{1, 0}}) {
        EXPECT_NEAR(CardDrawNotificationOverlay::fadeAt(halves, c.t), c.fade, 1e-9) << c.t;
    }
    // With the defaults: in over the first 21 %, out over the last 16 %.
    const DrawNotificationTiming defaults = drawNotificationTiming(std::nullopt);
    // These points tell the rounded weights from the raw times: 0.105 is half of 0.21, while half
    // of 400 / 1900 would be about 0.1053 and miss the tolerance. On the way out (1 - 0.92) / 0.16
    // gives 0.5 again.
    EXPECT_NEAR(CardDrawNotificationOverlay::fadeAt(defaults, 0.105), 0.5, 1e-9);
    EXPECT_NEAR(CardDrawNotificationOverlay::fadeAt(defaults, 0.5), 1, 1e-9);
    EXPECT_NEAR(CardDrawNotificationOverlay::fadeAt(defaults, 0.92), 0.5, 1e-9);
    // The field named fade holds the expected scale here. scaleAt takes no timing, so its turning
    // points stay at the same share of the banner's life whatever the settings.
    for (const Case& c :
         {Case{0, 0.85}, Case{0.15, 1.05}, Case{0.25, 1.0}, Case{0.85, 1.0}, Case{0.925, 0.975}, Case{1, 0.95}}) {
        EXPECT_NEAR(CardDrawNotificationOverlay::scaleAt(c.t), c.fade, 1e-9) << c.t;
    }
}

// A description replaces the composed sentence whole, name and count included. Without one, 0
// reads as a plural and 1 as a singular.
TEST(DrawTexts, CountMessageAndTheme) {
    EXPECT_EQ(drawCountText(1), "1 card");
    EXPECT_EQ(drawCountText(2), "2 cards");
    EXPECT_EQ(drawCountText(0), "0 cards");
    EXPECT_EQ(drawMessage(drawOf(2), "Kael"), "Kael drew 2 cards");
    EXPECT_EQ(drawMessage(drawOf(1), "Opponent"), "Opponent drew 1 card");
    EXPECT_EQ(drawMessage(drawOf(4, "x", std::string("Gain 4 gold")), "Kael"), "Gain 4 gold");
    struct Case {
        const char* id;
        const char* theme;
        QRgb main;
    };
    // Gold wins when an id holds both words, in either order, so the first two rows would turn
    // dark if the two checks were swapped. An id with neither word, the empty one included, falls
    // back to blue.
    for (const Case& c : {Case{"draw_gold_and_dark", "gold", 0xFFFFD700}, Case{"dark_gold", "gold", 0xFFFFD700},
                          Case{"dark_insight", "dark", 0xFF9C27B0}, Case{"draw_two", "blue", 0xFF4FC3F7},
                          Case{"", "blue", 0xFF4FC3F7}}) {
        const DrawNotificationTheme theme = drawNotificationTheme(c.id);
        EXPECT_EQ(theme.name, c.theme) << c.id;
        EXPECT_EQ(theme.main, c.main) << c.id;
    }
}

// The anchor is a fraction of the unit's cell or of the whole area, plus an offset, and is then
// held 238 from either side, 8 from the top and 88 from the bottom. Where the area is too small
// for both limits, the left or top one wins: a width of 300 puts the right limit at 62, yet x is
// 238.
TEST(DrawPlacement, AnchorOffsetsAndArea) {
    const auto cellOrigin = [](const Position& p) { return QPointF(8 + p.col * 41.0, 8 + p.row * 41.0); };
    struct Case {
        const char* name;
        NotificationPopupConfig cfg;
        std::optional<Position> cell;
        QSizeF area;
        QPointF at;
    };
    // Without a cell this setting is measured on the 900 x 700 area: x is 450 + 10, and y would be
    // 700 - 20 = 680, which the bottom limit pulls up to 612.
    NotificationPopupConfig onUnit;
    onUnit.anchorOnUnit = true;
    onUnit.anchorX = 0.5;
    onUnit.anchorY = 1.0;
    onUnit.offsetX = 10;
    onUnit.offsetY = -20;
    NotificationPopupConfig farRight;
    farRight.anchorX = 1.0;
    farRight.offsetX = 200;
    NotificationPopupConfig farLeft;
    farLeft.anchorX = 0.0;
    NotificationPopupConfig low;
    low.anchorY = 1.0;
    const Case cases[] = {
        {"defaults: centred, 60 below the top", {}, std::nullopt, {900, 700}, {450, 60}},
        // Cell (6, 7): origin (295, 254); + 0.5 × 40 + 10, + 1.0 × 40 − 20.
        {"on the unit's cell", onUnit, Position{6, 7}, {900, 700}, {325, 274}},
        {"on the unit without a cell: the area", onUnit, std::nullopt, {900, 700}, {460, 612}},
        {"far right of a narrow board keeps W - 238", farRight, std::nullopt, {600, 700}, {362, 60}},
        {"never left of 238", farLeft, std::nullopt, {900, 700}, {238, 60}},
        {"an area narrower than 476 centres at 238", {}, std::nullopt, {300, 700}, {238, 60}},
        {"kept 88 above the bottom", low, std::nullopt, {900, 700}, {450, 612}},
        {"a low area keeps the top at 8", low, std::nullopt, {900, 50}, {450, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF at = drawBannerAnchor(c.cfg, c.cell, cellOrigin, 40, c.area);
        EXPECT_NEAR(at.x(), c.at.x(), 1e-9);
        EXPECT_NEAR(at.y(), c.at.y(), 1e-9);
    }
}

// The Ticker outlives each test, and its time source reads this fixture's clock through a captured
// pointer. TearDown must put real time back before the fixture goes, or the Ticker would keep a
// dangling pointer.
class DrawOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        Ticker::instance().setFrameIntervalMs(10);
    }
    void TearDown() override { Ticker::instance().useRealTime(); }
    std::unique_ptr<CardDrawNotificationOverlay> make(DrawVfxInfo info, std::function<void()> done) {
        auto overlay = std::make_unique<CardDrawNotificationOverlay>(
            std::move(info), "Kael", std::move(done),
            [](const Position& p) { return QPointF(p.col * 50.0, p.row * 50.0); }, 50.0);
        overlay->resize(900, 700);
        return overlay;
    }
    test::ManualClock clock;
};

// The default life is 1900 ms, so 1880 and 1920 lie two 10 ms frames before and after the end. The
// counters are declared before the overlays because a destructor may still call back into them.
TEST_F(DrawOverlayTest, CompletesOnceAtTheEndOnRemovalOrWithAThrowingCallback) {
    int completions = 0;
    auto overlay = make(drawOf(2), [&] { ++completions; });
    EXPECT_EQ(overlay->message(), "Kael drew 2 cards");
    EXPECT_EQ(overlay->badgeText(), "+2 cards");
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advance(1880);
    EXPECT_EQ(completions, 0);
    clock.advance(40);
    EXPECT_EQ(completions, 1);
    overlay.reset();
    EXPECT_EQ(completions, 1);

    int early = 0;
    auto halfway = make(drawOf(1), [&] { ++early; });
    EXPECT_EQ(halfway->badgeText(), "+1 card");
    // 950 ms is half the life, so this one completion can come only from the destructor.
    clock.advance(950);
    halfway.reset();
    EXPECT_EQ(early, 1);

    int throws = 0;
    // The exception must not leave the frame that calls back, nor the destructor, where it would
    // terminate the program. The failed call still counts as made, so destruction does not repeat
    // it.
    auto throwing = make(drawOf(1), [&] {
        ++throws;
        throw std::runtime_error("listener failed");
    });
    clock.advance(2000);
    EXPECT_EQ(throws, 1);
    EXPECT_NO_THROW(throwing.reset());
    EXPECT_EQ(throws, 1);
}

TEST_F(DrawOverlayTest, PlacementFollowsResize) {
    auto overlay = make(drawOf(2), {});
    EXPECT_NEAR(overlay->bannerRect().center().x(), 450, 1e-9);
    EXPECT_NEAR(overlay->bannerRect().top(), 60, 1e-9);
    // Half of 400 is 200, which the left limit of 238 overrides.
    overlay->resize(400, 300);
    EXPECT_NEAR(overlay->bannerRect().center().x(), 238, 1e-9);
}

TEST_F(DrawOverlayTest, RendersTheBlueBannerOverTheBoard) {
    auto overlay = make(drawOf(2), {});
    // 1000 ms falls in the hold, from 400 to 1600, and at about 0.53 of the life the scale is 1.0
    // again, so the banner is opaque and full size when its pixels are read.
    clock.advance(1000);
    QImage image(900, 700, QImage::Format_RGB32);
    image.fill(QColor(0x2E, 0x5E, 0x3A));
    {
        // The block ends the painter before the image is saved. DrawChildren alone leaves out the
        // window background, so the green stays wherever the banner paints nothing.
        QPainter painter(&image);
        overlay->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/match_banners";
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath("draw_blue.png"));
    const QRectF box = overlay->bannerRect();
    // The gradient's dark blue end at the top-left, inside the border.
    const QColor fill = image.pixelColor(QPoint(int(box.left()) + 8, int(box.top()) + 8));
    // Both checks fail on the bare green, whose red, green and blue are 46, 94 and 58: 58 is
    // neither above 46 + 60 nor above 94.
    EXPECT_GT(fill.blue(), fill.red() + 60);
    EXPECT_GT(fill.blue(), fill.green());
    EXPECT_EQ(image.pixelColor(5, 690), QColor(0x2E, 0x5E, 0x3A));
}

// The match board with the draw banner plugged into its notification layer.
class DrawOnBoardTest : public DrawOverlayTest {
protected:
    // The base runs first so that the manual clock is in place before the board exists.
    void SetUp() override {
        DrawOverlayTest::SetUp();
        TileArtManager::resetForTesting();
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
        match = std::make_unique<test::GridMatch>(test::openRows(15, 15));
        board = std::make_unique<GameBoardWidget>();
        board->resize(900, 700);
        installCardDrawNotifications(*board);
    }
    // The board goes before the match because its inputs carry a raw pointer to the match's state.
    // The clock is given back last.
    void TearDown() override {
        board.reset();
        match.reset();
        TileArtManager::resetForTesting();
        VfxDatabase::resetForTesting();
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
        DrawOverlayTest::TearDown();
    }
    GameBoardInputs inputs() {
        GameBoardInputs in;
        in.gameplayState = match->ui.get();
        in.onCellTap = [this](const Position& cell, const UnitOnBoardPtr&) { taps.push_back(cell); };
        in.onCellSecondaryTap = [](const Position&) {};
        in.hitsplatController = match->manager.hitsplatController();
        in.socketNotificationController = match->manager.socketNotificationController();
        in.vfxController = match->manager.vfxController();
        in.unitOverlayController = &overlays;
        return in;
    }
    UnitOverlayController overlays;
    std::unique_ptr<test::GridMatch> match;
    std::unique_ptr<GameBoardWidget> board;
    std::vector<Position> taps;
};

TEST_F(DrawOnBoardTest, TheBoardShowsTheBannerOverItsCellsAndHearsItsEndOnce) {
    int completions = 0;
    GameBoardInputs in = inputs();
    in.activeDrawNotification = drawOf(2);
    in.drawNotificationPlayerName = "Kael";
    in.onDrawNotificationComplete = [&] { ++completions; };
    board->setInputs(in);
    board->show();
    auto* banner = qobject_cast<CardDrawNotificationOverlay*>(board->drawNotification());
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->message(), "Kael drew 2 cards");
    // The banner takes no pointer: a tap on a cell under it reaches the cell.
    const QPoint under = banner->mapTo(board.get(), banner->bannerRect().center().toPoint());
    // childAt skips hidden widgets, hence the show() above, and also those with
    // WA_TransparentForMouseEvents, so it finds what lies beneath the banner.
    QWidget* hit = board->childAt(under);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(qobject_cast<CardDrawNotificationOverlay*>(hit), nullptr);

    clock.advance(1000);
    QImage image = board->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/match_banners";
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath("draw_on_board.png"));
    const QRectF box = banner->bannerRect();
    const QPoint corner = banner->mapTo(board.get(), QPoint(int(box.left()) + 8, int(box.top()) + 8));
    const QColor fill = image.pixelColor(corner);
    EXPECT_GT(fill.blue(), fill.red() + 60) << fill.name().toStdString();

    clock.advance(1000);
    EXPECT_EQ(completions, 1);
    // No event loop runs here, so the deferred deletes are flushed by hand: a removed banner's
    // destructor gets its chance to report again before the count is read. The callback writes to
    // a local, which is gone by the time TearDown deletes the board.
    in.activeDrawNotification.reset();
    board->setInputs(in);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(completions, 1);
}

} // namespace
} // namespace zd
