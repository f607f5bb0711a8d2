/*
 * Checks the toast that announces a gain: its caption and quantity texts, its timeline of fading
 * in, holding and fading out, and the pixels it paints. The texts are tested through static
 * functions without a widget. The timeline tests put the shared ticker on a manual clock, so time
 * moves only when a test advances it and the end callbacks land at predictable moments. The last
 * test stops two toasts halfway and examines a rendered picture of both.
 */
#include "screens/world/world_acquisition.h"

#include "screens/deck_builder/widgets/card_browser/card_browser_test_support.h"
#include "support/manual_clock.h"
#include "support/test_cards.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zd {
namespace {

// Fields not set here keep their defaults, and the tests lean on that: a plain gain shows a
// quantity of 1 and takes its caption from whether it has a card.
Acquisition gain(int64_t id, std::string name, CardModelPtr card = nullptr) {
    Acquisition acquisition;
    acquisition.id = id;
    acquisition.name = std::move(name);
    acquisition.card = std::move(card);
    return acquisition;
}

TEST(AcquisitionToast, CaptionAndQuantityFollowTheGain) {
    struct Case {
        const char* name;
        Acquisition acquisition;
        const char* caption;
        QString quantity;
    };
    Acquisition card = gain(1, "Ember Titan", test::plainCard("u_titan"));
    Acquisition item = gain(2, "Moonleaf");
    item.icon = "\U0001F33F";
    Acquisition money = gain(3, "\u00A425");
    money.amount = 25;
    money.label = "MONEY";
    money.showQty = false;
    Acquisition three = gain(4, "Ember Titan", test::plainCard("u_titan"));
    three.amount = 3;
    three.label = "REWARD";
    // A card without a label reads "CARD OBTAINED" and counts with a multiplication sign, other
    // gains read "OBTAINED" and count with a plus. A label replaces either caption, and showQty
    // set to false empties the quantity even though money's amount is 25.
    const std::vector<Case> cases{
        {"a card without a label", card, "CARD OBTAINED", QStringLiteral("\u00D7") + "1"},
        {"an item without a label", item, "OBTAINED", "+1"},
        {"money without its amount", money, "MONEY", ""},
        {"three cards with a label", three, "REWARD", QStringLiteral("\u00D7") + "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AcquisitionToast::captionFor(c.acquisition).toStdString(), c.caption);
        EXPECT_EQ(AcquisitionToast::quantityFor(c.acquisition), c.quantity);
    }
}

// The ticker is one shared instance, so the destructor must return it to real time. Otherwise
// later tests would call a time source whose captured fixture is gone.
class AcquisitionToastTimeline : public ::testing::Test {
protected:
    AcquisitionToastTimeline() {
        Ticker::instance().useTimeSource(timers, [this] { return timers.now(); });
        Ticker::instance().setFrameIntervalMs(4);
    }
    ~AcquisitionToastTimeline() override { Ticker::instance().useRealTime(); }

    test::ManualClock timers;
};

TEST_F(AcquisitionToastTimeline, OneTimelineFadesInHoldsFadesOutAndEndsOnce) {
    int done = 0;
    AcquisitionToast toast(gain(1, "Moonleaf"), [&] { ++done; });
    struct Step {
        int64_t atMs;
        double opacity;
        double offset;
        int done;
    };
    // Each step's time from the toast's making; a frame is 4 ms here, and the end is awaited a
    // frame or two past 2800 ms.
    const std::vector<Step> steps{
        {0, 0.0, -10.0, 0},   {140, 0.5, -5.0, 0},      {280, 1.0, 0.0, 0},   {1500, 1.0, 0.0, 0},  {2296, 1.0, 0.0, 0},
        {2548, 0.5, -3.0, 0}, {2788, 0.0238, -5.86, 0}, {2808, 0.0, -6.0, 1}, {4000, 0.0, -6.0, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.atMs);
        // The steps hold absolute times, so only the difference is advanced. This needs a clock
        // that reads 0 when the toast is made and steps in rising order.
        timers.advance(step.atMs - timers.now());
        const AcquisitionToast::Frame frame = toast.frame();
        // The tolerances absorb frame lag: one 4 ms frame is 4 / 280 = 0.014 of the fade-in, or
        // 0.14 of its offset of 10.
        EXPECT_NEAR(frame.opacity, step.opacity, 0.03);
        EXPECT_NEAR(frame.offset, step.offset, 0.3);
        EXPECT_EQ(done, step.done);
    }
    // The rule itself, exactly.
    EXPECT_DOUBLE_EQ(AcquisitionToast::frameAt(0.05).opacity, 0.5);
    EXPECT_DOUBLE_EQ(AcquisitionToast::frameAt(0.05).offset, -5.0);
    EXPECT_DOUBLE_EQ(AcquisitionToast::frameAt(0.5).opacity, 1.0);
    EXPECT_DOUBLE_EQ(AcquisitionToast::frameAt(0.91).opacity, 0.5);
    EXPECT_DOUBLE_EQ(AcquisitionToast::frameAt(0.91).offset, -3.0);
}

// The first toast starts at 0 and the second at 500 ms, so they end near 2800 and 3300 ms, give or
// take two frames. An entry named "stale" would mean that setInputs had kept the old callback.
TEST_F(AcquisitionToastTimeline, TwoToastsEndApartAndTheLastOnDoneIsTheOneCalled) {
    std::vector<std::pair<std::string, int64_t>> ended;
    const auto first =
        std::make_unique<AcquisitionToast>(gain(1, "Moonleaf"), [&] { ended.emplace_back("stale", timers.now()); });
    // The host's rebuild hands the toast a new onDone; the timeline goes on.
    timers.advance(100);
    first->setInputs(gain(1, "Moonleaf"), [&] { ended.emplace_back("first", timers.now()); });
    timers.advance(400);
    const auto second =
        std::make_unique<AcquisitionToast>(gain(2, "Sunstone"), [&] { ended.emplace_back("second", timers.now()); });
    // Deleted at the age of 1000 ms, well before its end, so its callback must not run. The
    // QPointer turns null if the toast is destroyed some other way, which keeps the delete below
    // harmless.
    QPointer<AcquisitionToast> gone(new AcquisitionToast(gain(3, "Ash"), [&] { ended.emplace_back("gone", 0); }));
    timers.advance(1000);
    delete gone.data();
    timers.advance(3000);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].first, "first");
    EXPECT_NEAR(static_cast<double>(ended[0].second), 2800, 8);
    EXPECT_EQ(ended[1].first, "second");
    EXPECT_NEAR(static_cast<double>(ended[1].second), 3300, 8);
    EXPECT_TRUE(first->isDone());
    EXPECT_TRUE(second->isDone());
}

TEST_F(AcquisitionToastTimeline, AToastMidwayShowsItsCardFaceOrItsEmoji) {
    // Frames of a display: the pictures are what this test is after.
    Ticker::instance().setFrameIntervalMs(16);
    QWidget host;
    host.resize(420, 220);
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(0x50, 0x78, 0x50));
    host.setPalette(palette);
    Acquisition card = gain(1, "A card whose name is far too long to be shown whole on the toast",
                            test::deckFixtureCard("u_ember_titan"));
    Acquisition item = gain(2, "Moonleaf");
    item.icon = "\U0001F33F";
    // Both toasts belong to the host and are made before it is shown, so showing the host shows
    // them too.
    auto* cardToast = new AcquisitionToast(card, {}, &host);
    auto* itemToast = new AcquisitionToast(item, {}, &host);
    cardToast->setGeometry(QRect(QPoint(0, 0), cardToast->sizeHint()));
    itemToast->setGeometry(QRect(QPoint(0, 120), itemToast->sizeHint()));
    host.show();
    timers.advance(1400);
    // 1400 of 2800 ms is 0.5, in the hold phase, where the toast is fully opaque and its colours
    // can be measured. The tolerance of 0.01 is 28 ms, more than one 16 ms frame.
    EXPECT_NEAR(cardToast->progress(), 0.5, 0.01);
    EXPECT_TRUE(cardToast->shownName().endsWith(QChar(0x2026)));
    EXPECT_LE(cardToast->sizeHint().width(), 44 + 200 + 12 * 4 + 60 + 2 * AcquisitionToast::kMargin);
    const QImage shot = test::renderWidget(host);
    test::saveShot(shot, "world_acquisition_toasts");
    // The card face: karma colours beside the panel's dark.
    const QRect face(AcquisitionToast::kMargin + 12, AcquisitionToast::kMargin + 10, 44, 62);
    EXPECT_GT(test::countPixels(shot, face, [](QColor c) { return c.saturation() > 80 && c.lightness() > 50; }), 60);
    // The emoji is drawn in its own colours (a green leaf), not as a box.
    const QRect emoji(itemToast->x() + AcquisitionToast::kMargin + 12, itemToast->y() + AcquisitionToast::kMargin + 10,
                      40, 40);
    EXPECT_GT(test::countPixels(shot, emoji, [](QColor c) { return c.green() > c.red() + 30 && c.green() > 100; }), 30);
    // The light green caption and border.
    const QRect toast(cardToast->geometry());
    EXPECT_GT(test::countPixels(shot, toast,
                                [](QColor c) {
                                    return c.green() > 180 && c.red() > 120 && c.blue() < 150 &&
                                           c.green() > c.blue() + 50;
                                }),
              20);
}

} // namespace
} // namespace zd
