/*
 * Checks how the stage around the soul's arena is measured, painted and kept between frames.
 * Geometry and colour choices are tested through static functions with exact numbers; painting is
 * tested by drawing on an image of one flat colour and looking for pixels that changed. A
 * SoulStageChrome holds state between calls: paintBehind keeps its still layers, and the build
 * counters tell whether a call drew them again. Tests of the counters therefore reuse one object,
 * and the order of their calls matters.
 */
#include "screens/soul/soul_stage_chrome.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zd::soul_chrome_test {
namespace {

constexpr QSizeF kWindow(1280, 720);
const QRectF kArena(480, 250, 320, 220);
constexpr QRgb kGround = 0xFF204060;

QImage canvas(QSizeF size = kWindow) {
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(kGround);
    return image;
}

void expectNear(const QRectF& actual, const QRectF& expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual.left(), expected.left(), tolerance) << what;
    EXPECT_NEAR(actual.top(), expected.top(), tolerance) << what;
    EXPECT_NEAR(actual.right(), expected.right(), tolerance) << what;
    EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance) << what;
}

TEST(SoulStageChromeTest, SuitOutlinesSpanTheirShapes) {
    const QPointF c(100, 50);
    const double s = 10;
    struct Row {
        std::string suit;
        QRectF box;
        double tolerance;
    };
    // With s = 10 the diamond reaches 8.5 to each side of (100, 50) and 13 up and down. The empty
    // name and "star" expect the heart's box, since a suit that is not known falls back to the
    // heart.
    const Row rows[] = {
        {"diamond", QRectF(QPointF(91.5, 37), QPointF(108.5, 63)), 1e-9},
        {"club", QRectF(QPointF(88.6, 38.8), QPointF(111.4, 62)), 1e-6},
        // The curves' extremes, found numerically.
        {"spade", QRectF(QPointF(91.135, 38.5), QPointF(108.865, 62)), 0.01},
        {"heart", QRectF(QPointF(91.34, 42.902), QPointF(108.66, 60)), 0.01},
        {"", QRectF(QPointF(91.34, 42.902), QPointF(108.66, 60)), 0.01},
        {"star", QRectF(QPointF(91.34, 42.902), QPointF(108.66, 60)), 0.01},
    };
    for (const Row& row : rows) {
        const QPainterPath path = SoulStageChrome::suitPath(row.suit, c, s);
        expectNear(path.boundingRect(), row.box, row.tolerance, row.suit);
        EXPECT_TRUE(path.contains(c + QPointF(0, 0.05 * s))) << row.suit << ": the middle is filled";
    }
    // The club is one outline of three leaves and a stem, filled once.
    EXPECT_EQ(SoulStageChrome::suitPath("club", c, s).toFillPolygons().size(), 1);
}

TEST(SoulStageChromeTest, DeckSpansTheMiddleOfTheWindowUnderTheArena) {
    struct Row {
        QSizeF size;
        QRectF arena;
        QRectF deck;
    };
    // The rows fit one rule: the sides stand at 17% and 83% of the window's width, the top is the
    // arena's top, and the bottom lies 5% of the arena's height below the arena. For kArena that
    // is 1280 × 0.17 = 217.6 and 470 + 220 × 0.05 = 481. The last row gives 756 in a window 720
    // high, so the deck is not cut off at the window's edge.
    const Row rows[] = {
        {kWindow, kArena, QRectF(QPointF(217.6, 250), QPointF(1062.4, 481))},
        {QSizeF(2560, 720), QRectF(1120, 100, 320, 400), QRectF(QPointF(435.2, 100), QPointF(2124.8, 520))},
        {kWindow, QRectF(0, 0, 1280, 720), QRectF(QPointF(217.6, 0), QPointF(1062.4, 756))},
    };
    for (const Row& row : rows) {
        expectNear(SoulStageChrome::deckRect(row.size, row.arena), row.deck, 1e-9, "deck");
    }
}

TEST(SoulStageChromeTest, ShadowShrinksAndFadesAsTheSoulRises) {
    struct Row {
        double above;
        double share;
        double opacity;
    };
    // The share fits 1 - above / 320, held between 0.45 and 1, and the opacity is 0.42 times the
    // share. At 160 above the floor that gives 0.5 and 0.21; 176 is exactly where the lower bound
    // of 0.45 is reached, so 500 looks the same. A soul below the floor line, at -40, gets the
    // full shadow rather than a larger one.
    const Row rows[] = {{-40, 1, 0.42}, {0, 1, 0.42}, {160, 0.5, 0.21}, {176, 0.45, 0.189}, {500, 0.45, 0.189}};
    for (const Row& row : rows) {
        const SoulShadowShape shape = SoulStageChrome::soulShadowShape({300, 400 - row.above}, 400, 10);
        EXPECT_NEAR(shape.ellipse.width(), 26 * row.share, 1e-9) << row.above;
        EXPECT_NEAR(shape.ellipse.height(), 9.5 * row.share, 1e-9) << row.above;
        EXPECT_NEAR(shape.ellipse.center().x(), 300, 1e-9);
        EXPECT_NEAR(shape.ellipse.center().y(), 402, 1e-9) << "on the floor line";
        EXPECT_NEAR(shape.opacity, row.opacity, 1e-9) << row.above;
    }
}

TEST(SoulStageChromeTest, BuildsTheValanceOncePerWindowSize) {
    SoulStageChrome chrome;
    QImage image = canvas(QSizeF(1600, 900));
    QPainter painter(&image);
    chrome.paintBehind(painter, kWindow, kArena, "heart", 1, 0, 0);
    EXPECT_EQ(chrome.layerBuilds(), 1);
    chrome.paintBehind(painter, kWindow, kArena, "heart", 1, 0.7, 5);
    EXPECT_EQ(chrome.layerBuilds(), 1) << "the pulse and the clock leave the still layers alone";
    chrome.paintBehind(painter, kWindow, kArena, "spade", 0.5, 0.3, 2);
    EXPECT_EQ(chrome.valanceBuilds(), 1);
    EXPECT_EQ(chrome.layerBuilds(), 2) << "a new mode and fade draw them again";
    chrome.paintBehind(painter, QSizeF(1600, 900), kArena, "heart", 1, 0, 0);
    chrome.paintBehind(painter, QSizeF(1600, 900), kArena, "heart", 1, 0, 0);
    EXPECT_EQ(chrome.valanceBuilds(), 2);
    // The size differs from the call before, so this would need a new valance if the fade did not
    // stop it first.
    chrome.paintBehind(painter, kWindow, kArena, "heart", 0.01, 0, 0);
    EXPECT_EQ(chrome.valanceBuilds(), 2) << "a faded-out stage draws and builds nothing";
}

TEST(SoulStageChromeTest, DrawsNothingWhenFadedOutOrTheArenaHasNoSize) {
    struct Row {
        const char* what;
        QRectF arena;
        double fade;
        bool behind;
        bool front;
    };
    // The two passes give up under different conditions. paintFront takes no fade, so it still
    // paints in the 0.01 row, and it paints with an arena 2 high, where paintBehind does not; an
    // arena 2 wide stops both.
    const Row rows[] = {
        {"shown", kArena, 1, true, true},
        {"fade 0.01", kArena, 0.01, false, true},
        {"2 wide", QRectF(639, 250, 2, 220), 1, false, false},
        {"2 high", QRectF(480, 359, 320, 2), 1, false, true},
    };
    for (const Row& row : rows) {
        SoulStageChrome chrome;
        QImage behind = canvas();
        QImage front = canvas();
        {
            QPainter painter(&behind);
            chrome.paintBehind(painter, kWindow, row.arena, "club", row.fade, 0.5, 1);
        }
        {
            QPainter painter(&front);
            chrome.paintFront(painter, kWindow, row.arena, "club", 0.5);
        }
        EXPECT_EQ(behind != canvas(), row.behind) << row.what;
        EXPECT_EQ(front != canvas(), row.front) << row.what;
    }
}

TEST(SoulStageChromeTest, AnArenaAtTheTopHasNoSkyButTheRestOfTheStage) {
    SoulStageChrome chrome;
    QImage image = canvas();
    QPainter painter(&image);
    // With its top at 0 there is no room above the arena. The deck then spans x 217.6 to 1062.4
    // and y 0 to 315, so (400, 200) is on it, (50, 200) is beside it and (640, 700) is below it.
    const QRectF arena(480, 0, 320, 300);
    chrome.paintBehind(painter, kWindow, arena, "diamond", 1, 0, 3);
    painter.end();
    // Between the valance and the arena's side, where a sky would be, the deck's floor lies.
    EXPECT_NE(image.pixel(400, 200), kGround) << "floor";
    EXPECT_NE(image.pixel(50, 200), kGround) << "wing";
    EXPECT_NE(image.pixel(640, 700), kGround) << "house";
}

TEST(SoulStageChromeTest, UnknownModesDressAsTheHeart) {
    for (const char* mode : {"", "heart", "moon"}) {
        const SoulSuitDressing& dressing = SoulSuitDressing::forMode(mode);
        EXPECT_EQ(dressing.accent, 0xFFFFC46B) << mode;
        EXPECT_EQ(dressing.emblem, 0xFFFF7591) << mode;
        EXPECT_EQ(dressing.starStyle, SoulStarStyle::drift) << mode;
    }
    EXPECT_EQ(SoulSuitDressing::forMode("diamond").starStyle, SoulStarStyle::streak);
    EXPECT_EQ(SoulSuitDressing::forMode("club").starStyle, SoulStarStyle::pulse);
    EXPECT_EQ(SoulSuitDressing::forMode("spade").starStyle, SoulStarStyle::still);
}

TEST(SoulStageChromeTest, FootlightsSitCentredOnTheLipAndANarrowDeckHasNone) {
    // The deck is 844.8 wide: 14 lights 60.34 apart, the first at 217.6 + 60.34 / 2.
    QImage image = canvas();
    {
        QPainter painter(&image);
        SoulStageChrome().paintFront(painter, kWindow, kArena, "", 0);
    }
    const double spacing = 844.8 / 14;
    // x is 247.77 cut down to 247 and y is the deck's bottom, 481. The colour expected is the
    // heart's accent, FFC46B, because the empty mode dresses as the heart.
    const QRgb bulb = image.pixel(static_cast<int>(217.6 + spacing / 2), 481);
    EXPECT_NEAR(qRed(bulb), 0xFF, 6);
    EXPECT_NEAR(qGreen(bulb), 0xC4, 6);
    EXPECT_NEAR(qBlue(bulb), 0x6B, 6);
    EXPECT_GT(qRed(image.pixel(640, 486)), 0xA0) << "the gold lip";

    // At 40 wide the deck runs from 6.8 to 33.2, less than half the spacing of the lights above. x
    // = 20 is its middle, where a single centred light would show. Its bottom is still 481, so the
    // two probes lie below and above that edge.
    QImage narrow = canvas(QSizeF(40, 720));
    {
        QPainter painter(&narrow);
        SoulStageChrome().paintFront(painter, QSizeF(40, 720), QRectF(10, 250, 20, 220), "", 0);
    }
    EXPECT_NE(narrow.pixel(20, 485), kGround) << "the lip";
    EXPECT_EQ(narrow.pixel(20, 470), kGround) << "no footlight glow above it";
}

TEST(SoulStageChromeTest, StreakStarsTravelWithTheClockAndOtherStarsNever) {
    // Each call uses a new chrome, so nothing kept by an earlier one can hide a change. The pulse
    // is held at 0 and the copy takes the 250 rows above kArena, which leaves the clock as the
    // only thing that can make two skies of one mode differ.
    const auto sky = [](const char* mode, double time) {
        QImage image = canvas();
        QPainter painter(&image);
        SoulStageChrome().paintBehind(painter, kWindow, kArena, mode, 1, 0, time);
        painter.end();
        return image.copy(0, 0, 1280, 250);
    };
    EXPECT_EQ(sky("diamond", 4), sky("diamond", 4)) << "they stand still when the clock stops";
    EXPECT_NE(sky("diamond", 4), sky("diamond", 4.1));
    EXPECT_NE(sky("diamond", -4), sky("diamond", 4)) << "a negative travel wraps too";
    EXPECT_EQ(sky("spade", 4), sky("spade", 9));
    EXPECT_EQ(sky("heart", 4), sky("heart", 9));
}

// The largest difference of one channel between two images of one size.
int chromeLargestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Reading rows as QRgb is right only for 32-bit formats such as the one canvas() makes.
        // The values are compared as stored, premultiplied, and b is read with a's width and
        // height, so b must not be smaller.
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest =
                std::max({largest, std::abs(qRed(rowA[x]) - qRed(rowB[x])), std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                          std::abs(qBlue(rowA[x]) - qBlue(rowB[x])), std::abs(qAlpha(rowA[x]) - qAlpha(rowB[x]))});
        }
    }
    return largest;
}

TEST(SoulStageChromeTest, TheKeptLayersLookLikeTheStageDrawnDirectly) {
    struct Row {
        const char* what;
        QSizeF size;
        QRectF arena;
        const char* mode;
        double fade;
        double pulse;
    };
    const Row rows[] = {
        {"heart", kWindow, kArena, "heart", 1, 0},
        {"club on a beat", kWindow, kArena, "club", 1, 0.8},
        {"diamond half faded", kWindow, kArena, "diamond", 0.5, 0},
        {"spade, wide window", QSizeF(1920, 1080), QRectF(510, 240, 900, 600), "spade", 1, 0},
        {"an arena at the top", kWindow, QRectF(480, 0, 320, 300), "heart", 0.8, 0.3},
        {"an arena wider than the deck", kWindow, QRectF(100, 200, 1080, 300), "club", 1, 1},
    };
    for (const Row& row : rows) {
        const auto draw = [&](bool kept, double time) {
            SoulStageChrome chrome;
            chrome.setLayerCache(kept);
            QImage image = canvas(row.size);
            QPainter painter(&image);
            // Twice: the second frame is drawn from the layers kept by the first.
            chrome.paintBehind(painter, row.size, row.arena, row.mode, row.fade, row.pulse, time);
            // Wipes the first frame; a half-faded stage painted over itself would come out
            // stronger than one painted once.
            image.fill(kGround);
            chrome.paintBehind(painter, row.size, row.arena, row.mode, row.fade, row.pulse, time);
            chrome.paintFront(painter, row.size, row.arena, row.mode, row.pulse);
            return image;
        };
        const QImage kept = draw(true, 2.5);
        const QImage direct = draw(false, 2.5);
        // Up to 2 levels per channel may differ. A failed EXPECT does not stop the test, so both
        // pictures are still saved to be looked at.
        EXPECT_LE(chromeLargestDifference(kept, direct), 2) << row.what;
        const QString folder = QCoreApplication::applicationDirPath() + "/test_output/soul_chrome";
        QDir().mkpath(folder);
        kept.save(QDir(folder).filePath(QString("kept_%1.png").arg(&row - rows)));
        direct.save(QDir(folder).filePath(QString("direct_%1.png").arg(&row - rows)));
    }
}

TEST(SoulStageChromeTest, TheKeptLayersAreDrawnAgainForANewSizeArenaModeOrFade) {
    SoulStageChrome chrome;
    QImage image = canvas(QSizeF(1600, 900));
    QPainter painter(&image);
    // Pulse and clock stay fixed, and the calls below change one argument at a time, so each step
    // in the count has one possible cause. The count carries over from call to call.
    const auto paint = [&](QSizeF size, const QRectF& arena, const char* mode, double fade) {
        chrome.paintBehind(painter, size, arena, mode, fade, 0.4, 1);
        return chrome.layerBuilds();
    };
    EXPECT_EQ(paint(kWindow, kArena, "heart", 1), 1);
    EXPECT_EQ(paint(kWindow, kArena, "heart", 1), 1);
    EXPECT_EQ(paint(QSizeF(1600, 900), kArena, "heart", 1), 2) << "size";
    EXPECT_EQ(paint(QSizeF(1600, 900), kArena.adjusted(0, 0, 1, 0), "heart", 1), 3) << "arena";
    EXPECT_EQ(paint(QSizeF(1600, 900), kArena.adjusted(0, 0, 1, 0), "club", 1), 4) << "mode";
    EXPECT_EQ(paint(QSizeF(1600, 900), kArena.adjusted(0, 0, 1, 0), "club", 0.9), 5) << "fade";
    EXPECT_EQ(paint(QSizeF(1600, 900), kArena.adjusted(0, 0, 1, 0), "club", 0.9), 5);

    // A layer drawn again shows the new values: a kept stage of one mode never shows in another.
    const auto drawn = [](const char* mode, bool kept) {
        SoulStageChrome fresh;
        fresh.setLayerCache(kept);
        QImage out = canvas();
        QPainter onto(&out);
        // The heart goes first so that its layers are there to be wrongly reused; if they were,
        // the kept spade would still look like a heart and differ from the direct one.
        fresh.paintBehind(onto, kWindow, kArena, "heart", 1, 0, 0);
        fresh.paintBehind(onto, kWindow, kArena, mode, 1, 0, 0);
        return out;
    };
    EXPECT_LE(chromeLargestDifference(drawn("spade", true), drawn("spade", false)), 2);
}

} // namespace
} // namespace zd::soul_chrome_test
