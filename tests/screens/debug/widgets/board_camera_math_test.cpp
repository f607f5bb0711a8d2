/*
 * Checks the arithmetic behind a board view that can be scrolled and zoomed, using plain numbers
 * and no widgets. An offset is where the content's top-left corner lies in the window, so
 * scrolling towards the far end makes it more negative. Clamping keeps that offset in range,
 * centring applies the same limits, and the zoom functions stay between the cover zoom and 2.5.
 * The scroll bar functions turn an offset into a thumb and a thumb drag back into an offset
 * change.
 */
#include "screens/debug/widgets/board_camera_math.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using Math = BoardCameraMath;

struct ClampCase {
    std::string name;
    QPointF offset;
    QSizeF viewport;
    QSizeF scaled;
    QPointF expected;
};

// Each axis is settled alone. Content at least as long as the window keeps its offset between
// window minus content and 0: 990 - 1567 = -577 is the furthest left. Shorter content ignores the
// offset and gets half the spare room, (990 - 790) / 2 = 100.
TEST(BoardCameraMathTest, ClampKeepsLongContentCoveringAndCentresShortContent) {
    const std::vector<ClampCase> cases = {
        {"inside the limits", {-100, -50}, {990, 780}, {1567, 780}, {-100, 0}},
        {"past the left and top edges", {40, 12}, {990, 780}, {1567, 1000}, {0, 0}},
        {"past the right and bottom edges", {-900, -400}, {990, 780}, {1567, 1000}, {-577, -220}},
        {"shorter on both axes: centred whatever the offset", {-300, 77}, {990, 780}, {790, 580}, {100, 100}},
        {"exactly the window's length: pinned at 0", {-5, 5}, {990, 780}, {990, 780}, {0, 0}},
    };
    for (const ClampCase& c : cases) {
        EXPECT_EQ(Math::clamp(c.offset, c.viewport, c.scaled), c.expected) << c.name;
    }
}

TEST(BoardCameraMathTest, CenterOnPutsThePointMidWindowUnlessAnEdgeWouldShow) {
    const QSizeF viewport(990, 780);
    const QSizeF content(1969, 1045);
    EXPECT_EQ(Math::centerOn({984.5, 522.5}, viewport, content), QPointF(495 - 984.5, 390 - 522.5));
    // A focus near the top-left corner starts with the content's corner at the window's.
    EXPECT_EQ(Math::centerOn({40, 33}, viewport, content), QPointF(0, 0));
    // Centring alone would give 495 - 1950 = -1455, past the limit of 990 - 1969 = -979, so the
    // point ends up right of the middle.
    EXPECT_EQ(Math::centerOn({1950, 1040}, viewport, content), QPointF(990 - 1969, 780 - 1045));
}

TEST(BoardCameraMathTest, ZoomStaysBetweenCoverAndLargest) {
    // A 16 x 10 board of 64 x 50 tiles in a 990 x 780 area.
    const double cover = Math::coverZoom({990, 780}, {1055, 525});
    // The larger of the two ratios wins, since the content must fill both axes: 990 / 1055 is
    // about 0.94 and 780 / 525 about 1.49.
    EXPECT_DOUBLE_EQ(cover, 780.0 / 525.0);
    EXPECT_DOUBLE_EQ(Math::clampZoom(1.0, cover), cover) << "the start zoom 1 is raised to the cover zoom";
    // The cover zoom would exceed 2.5 for a tiny content: it stops at 2.5.
    EXPECT_DOUBLE_EQ(Math::coverZoom({990, 780}, {300, 100}), 2.5);
    // Empty content gives the largest zoom instead of a division by zero.
    EXPECT_DOUBLE_EQ(Math::coverZoom({990, 780}, {0, 0}), 2.5);

    struct WheelCase {
        double zoom;
        double delta;
        double expected;
    };
    const std::vector<WheelCase> wheel = {
        {1.6, -120, 1.6 * 1.1},                      // wheel up
        {2.0, 120, 2.0 / 1.1},                       // wheel down
        {2.0, 0, 2.0 / 1.1},                         // no vertical movement counts as down
        {2.4, -120, 2.5},                            // stops at the largest
        {2.5, -120, 2.5},       {cover, 120, cover}, // at the cover zoom wheel-down does nothing more
    };
    for (const WheelCase& c : wheel) {
        EXPECT_DOUBLE_EQ(Math::wheelZoom(c.zoom, c.delta, cover), c.expected) << c.zoom << " " << c.delta;
    }
    // The point under the window's centre stays in place.
    const QPointF before(-200, -100);
    // The content point under the centre is (centre - offset) / zoom, here 695 / 1.5 = 463.3
    // across. Keeping it there at 1.65 needs an offset of 495 - 764.5 = -269.5.
    const QPointF after = Math::zoomAboutCentre(before, {990, 780}, 1.5, 1.65);
    const QPointF centre(495, 390);
    EXPECT_NEAR(((centre - before) / 1.5).x(), ((centre - after) / 1.65).x(), 1e-9);
    EXPECT_NEAR(((centre - before) / 1.5).y(), ((centre - after) / 1.65).y(), 1e-9);
}

// Times are in microseconds and steps in seconds, so 16,000 gives 0.016. Directions move the
// content, not the view, and a diagonal isn't shortened: it is a full 1 on both axes.
TEST(BoardCameraMathTest, PanStepAndDirection) {
    EXPECT_DOUBLE_EQ(Math::panStepSeconds(std::nullopt, 5'000'000), 0.0) << "the first frame after a press";
    EXPECT_DOUBLE_EQ(Math::panStepSeconds(1'000'000, 1'016'000), 0.016);
    EXPECT_DOUBLE_EQ(Math::panStepSeconds(1'000'000, 1'200'000), 1.0 / 30.0) << "a stall moves at most 1/30 s";
    EXPECT_DOUBLE_EQ(Math::panStepSeconds(1'000'000, 900'000), 0.0) << "time never runs back";

    EXPECT_EQ(Math::panDirection(true, false, false, false), QPointF(1, 0));
    EXPECT_EQ(Math::panDirection(false, true, false, true), QPointF(-1, -1));
    EXPECT_EQ(Math::panDirection(true, true, false, false), QPointF(0, 0)) << "opposites cancel";
    EXPECT_EQ(Math::panDirection(true, true, true, true), QPointF(0, 0));
}

TEST(BoardCameraMathTest, ThumbLengthPlaceAndDrag) {
    struct ThumbCase {
        std::string name;
        double viewport;
        double content;
        double offset;
        std::optional<Math::Thumb> expected;
    };
    // The length is window squared over content, at least 28, and the thumb appears only when the
    // content is more than 0.5 longer. The start is the scrolled share of the free travel: 495 /
    // 990 of 495 is 247.5. In the last row 100 * 100 / 5000 = 2 is raized to 28, leaving 72 to
    // travel.
    const std::vector<ThumbCase> cases = {
        {"content no longer than the window", 780, 780.5, 0, std::nullopt},
        {"just longer than the slack", 780, 780.6, 0, Math::Thumb{0, 780 * 780 / 780.6}},
        {"at the start", 990, 1980, 0, Math::Thumb{0, 495}},
        {"halfway", 990, 1980, -495, Math::Thumb{247.5, 495}},
        {"past the end counts as the end", 990, 1980, -2000, Math::Thumb{495, 495}},
        {"a very long content: the thumb stays 28 long", 100, 5000, -4900, Math::Thumb{72, 28}},
    };
    for (const ThumbCase& c : cases) {
        const auto thumb = Math::thumb(c.viewport, c.content, c.offset);
        // Stops the test on a mismatch, so the expected value is never read when it is empty.
        ASSERT_EQ(thumb.has_value(), c.expected.has_value()) << c.name;
        if (thumb) {
            EXPECT_NEAR(thumb->start, c.expected->start, 1e-9) << c.name;
            EXPECT_NEAR(thumb->length, c.expected->length, 1e-9) << c.name;
        }
    }
    // Dragging the thumb by its free travel scrolls the whole hidden length, the other way.
    EXPECT_DOUBLE_EQ(Math::thumbDragScroll(495, 990, 1980, 495), -990);
    // 990 hidden over 495 of free travel makes 2 per pixel, with the sign turned round, so -10
    // gives 20.
    EXPECT_DOUBLE_EQ(Math::thumbDragScroll(-10, 990, 1980, 495), 20);
    EXPECT_DOUBLE_EQ(Math::thumbDragScroll(30, 990, 1980, 990), 0) << "a thumb filling its bar scrolls nothing";
}

} // namespace
} // namespace zd
