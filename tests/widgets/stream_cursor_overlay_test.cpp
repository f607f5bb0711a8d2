#include "widgets/stream_cursor_overlay.h"

#include "config/ui_settings.h"
#include "navigation/navigator.h"
#include "support/manual_clock.h"
#include "support/test_support.h"
#include "widgets/ticker.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace zd {
namespace {

constexpr int kFrameMs = 16;

// An overlay around a page with a button that asks for a hand cursor of its own, on a manual
// ticker, shown as a window of its own at a known place.
class StreamCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        UISettings::resetInstance();
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        Ticker::instance().setFrameIntervalMs(kFrameMs);
        auto* page = new QWidget();
        page->setObjectName("page");
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, QColor(40, 40, 60));
        page->setPalette(palette);
        button = new QPushButton("press", page);
        button->setCursor(Qt::PointingHandCursor);
        button->setGeometry(150, 100, 100, 40);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        overlay = std::make_unique<StreamCursorOverlay>(page);
        overlay->setGeometry(100, 100, 400, 300);
        overlay->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.get()));
    }
    void TearDown() override {
        overlay.reset();
        Ticker::instance().useRealTime();
        UISettings::resetInstance();
        // The pointer goes back outside every window.
        QCursor::setPos(-1000, -1000);
        QApplication::processEvents();
    }

    static void setEnabled(bool on) { UISettings::instance().setStreamCursorEnabled(on); }
    // Moves the system pointer to a point of the overlay, as the window system would.
    void moveTo(QPointF at) {
        const QPoint global = overlay->mapToGlobal(at.toPoint());
        // The window system reports no move to where the pointer already is.
        if (QCursor::pos() == global) {
            QCursor::setPos(global + QPoint(1, 0));
            QApplication::processEvents();
        }
        QCursor::setPos(global);
        QApplication::processEvents();
    }
    void leaveWindow() {
        QCursor::setPos(-1000, -1000);
        QApplication::processEvents();
    }
    void frames(int count) { clock.advance(static_cast<int64_t>(count) * kFrameMs); }
    static bool systemCursorHidden() {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor != nullptr && cursor->shape() == Qt::BlankCursor;
    }

    test::ManualClock clock;
    std::unique_ptr<StreamCursorOverlay> overlay;
    QPushButton* button = nullptr;
    int clicks = 0;
};

TEST_F(StreamCursorTest, OffItAddsNothingAndLetsTheFramesRest) {
    EXPECT_FALSE(overlay->isActive());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the system cursor shows";
    EXPECT_EQ(Ticker::instance().listenerCount(), 0);
    moveTo({60, 60});
    frames(3);
    EXPECT_FALSE(overlay->targetPosition().has_value()) << "no pointer tracking";
    EXPECT_FALSE(overlay->paintedPosition().has_value());
    auto* layer = overlay->findChild<QWidget*>("StreamCursorLayer");
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->isVisible());
}

TEST_F(StreamCursorTest, OnItHidesTheSystemCursorEverywhereAndPaintsAtThePointerOnceItMoves) {
    setEnabled(true);
    EXPECT_TRUE(overlay->isActive());
    EXPECT_TRUE(systemCursorHidden()) << "an application-wide override wins over the button's hand";
    frames(5);
    EXPECT_FALSE(overlay->paintedPosition().has_value()) << "nothing until the pointer moves";
    moveTo({200, 120}); // over the button
    frames(1);
    ASSERT_TRUE(overlay->paintedPosition().has_value());
    EXPECT_EQ(*overlay->paintedPosition(), QPointF(200, 120)) << "the first position is exact, with no glide";
    EXPECT_TRUE(systemCursorHidden());
}

TEST_F(StreamCursorTest, TheCursorGlidesAFixedShareOfTheGapPerFrameAndSnapsUnderHalfAPixel) {
    struct Case {
        QPointF jump;
        std::vector<double> gaps; // the distance left after each frame
    };
    const std::vector<Case> cases{
        {{100, 0}, {55, 30.25, 16.6375, 9.1506, 5.0328, 2.7681, 1.5224, 0.8373, 0.4605, 0}},
        {{0, -100}, {55, 30.25, 16.6375, 9.1506, 5.0328, 2.7681, 1.5224, 0.8373, 0.4605, 0}},
        {{60, 80}, {55, 30.25, 16.6375, 9.1506, 5.0328, 2.7681, 1.5224, 0.8373, 0.4605, 0}},
        {{0.6, 0}, {0.33, 0}},
        {{0.4, 0.2}, {0}}, // already under half a pixel: it snaps at once
    };
    setEnabled(true);
    const QPointF start(150, 150);
    for (const auto& c : cases) {
        moveTo(start);
        frames(20); // settled at the start, wherever the last case ended
        ASSERT_EQ(overlay->paintedPosition(), start);
        // A jump of less than a pixel cannot go through the window system's whole pixels.
        const QPointF target = start + c.jump;
        if (c.jump.toPoint() == c.jump) {
            moveTo(target);
        } else {
            QMouseEvent move(QEvent::MouseMove, target, overlay->mapToGlobal(target), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(overlay.get(), &move);
        }
        for (size_t frame = 0; frame < c.gaps.size(); ++frame) {
            frames(1);
            const QPointF gap = target - *overlay->paintedPosition();
            EXPECT_NEAR(std::hypot(gap.x(), gap.y()), c.gaps[frame], 1e-4)
                << "jump " << c.jump.x() << "," << c.jump.y() << " frame " << frame + 1;
        }
        EXPECT_EQ(overlay->paintedPosition(), target) << "reached exactly";
    }
}

TEST_F(StreamCursorTest, LeavingTheWindowClearsTheCursorOnTheNextFrameAndComingBackShowsItAtOnce) {
    setEnabled(true);
    moveTo({80, 80});
    frames(1);
    ASSERT_TRUE(overlay->paintedPosition().has_value());
    // Moving between controls inside the window is no leave.
    moveTo({200, 120});
    moveTo({300, 250});
    EXPECT_TRUE(overlay->targetPosition().has_value());
    leaveWindow();
    EXPECT_FALSE(overlay->targetPosition().has_value());
    EXPECT_TRUE(overlay->paintedPosition().has_value()) << "until the next frame";
    frames(1);
    EXPECT_FALSE(overlay->paintedPosition().has_value());
    moveTo({30, 40});
    frames(1);
    EXPECT_EQ(overlay->paintedPosition(), QPointF(30, 40));
}

TEST_F(StreamCursorTest, SwitchingOffClearsEverythingSoSwitchingOnAgainShowsNoStaleCursor) {
    setEnabled(true);
    moveTo({120, 90});
    frames(1);
    ASSERT_TRUE(overlay->paintedPosition().has_value());
    setEnabled(false);
    EXPECT_FALSE(overlay->paintedPosition().has_value());
    EXPECT_FALSE(overlay->targetPosition().has_value());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    setEnabled(true);
    frames(3);
    EXPECT_FALSE(overlay->paintedPosition().has_value());
    moveTo({10, 10});
    frames(1);
    EXPECT_EQ(overlay->paintedPosition(), QPointF(10, 10));
    // Only the style changes: same place, new shape.
    UISettings::instance().setCursorStyle(CursorStyle::diamond);
    EXPECT_EQ(overlay->style(), CursorStyle::diamond);
    EXPECT_EQ(overlay->paintedPosition(), QPointF(10, 10));
}

TEST_F(StreamCursorTest, AClickStillReachesTheControlBeneath) {
    setEnabled(true);
    const QPoint onButton(200, 120);
    moveTo(onButton);
    frames(1);
    // Through the window, so the widget under the pointer is found as the window system finds it.
    QTest::mouseClick(overlay->windowHandle(), Qt::LeftButton, {}, onButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(overlay->targetPosition(), QPointF(onButton)) << "the press is tracked as well";
}

// Pixels of an image that differ from a flat background colour.
QRect paintedArea(const QImage& image, QRgb background) {
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

bool isWhite(QColor c) { return c.red() >= 240 && c.green() >= 240 && c.blue() >= 240; }
// Dark enough for a rim pixel, which a slanted or rounded edge never covers quite fully.
bool isBlack(QColor c) { return c.red() <= 48 && c.green() <= 48 && c.blue() <= 48; }

TEST(CursorOverlayPainter, EachStyleIsWhiteInsideABlackRimAndStaysInsideItsBounds) {
    struct Case {
        CursorStyle style;
        const char* name;
        QPointF at;
        QPoint white;  // a pixel inside the shape
        QPoint black;  // a pixel of the rim
        QPoint beyond; // a pixel down and to the right, beyond the rim's reach
        bool hasShadow;
    };
    const std::vector<Case> cases{
        // The arrow's tip is one pixel up and left of the pointer: its left edge runs down x = 19.
        {CursorStyle::arrow, "arrow", {20, 20}, {19, 26}, {18, 26}, {20, 41}, true},
        {CursorStyle::crosshair, "crosshair", {30, 30}, {23, 30}, {23, 28}, {36, 36}, false},
        {CursorStyle::dot, "dot", {30, 30}, {30, 30}, {34, 30}, {35, 35}, true},
        {CursorStyle::diamond, "diamond", {30, 30}, {30, 30}, {30, 19}, {35, 36}, true},
    };
    // A colour that no mix of the white and the black makes.
    const QRgb background = qRgb(70, 130, 180);
    // Kept in the build tree, enlarged, for a person to look at.
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/stream_cursor";
    QDir().mkpath(folder);
    for (const auto& c : cases) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(background);
        {
            QPainter painter(&image);
            CursorOverlayPainter::paint(painter, c.at, c.style);
            // Nothing at all without a position.
            CursorOverlayPainter::paint(painter, std::nullopt, c.style);
        }
        image.scaled(256, 256).save(QDir(folder).filePath(QString("cursor_%1.png").arg(c.name)));
        EXPECT_TRUE(isWhite(image.pixelColor(c.white))) << c.name;
        EXPECT_TRUE(isBlack(image.pixelColor(c.black))) << c.name;
        // No white pixel borders on the untouched background: a rim lies between them everywhere.
        for (int y = 1; y < 63; ++y) {
            for (int x = 1; x < 63; ++x) {
                if (!isWhite(image.pixelColor(x, y))) {
                    continue;
                }
                for (const QPoint side : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
                    EXPECT_NE(image.pixel(QPoint(x, y) + side), background)
                        << c.name << " white at " << x << "," << y << " borders on the background";
                }
            }
        }
        // The shadow falls down and to the right, softly, beyond the rim; the crosshair has none.
        const QColor beyond = image.pixelColor(c.beyond);
        if (c.hasShadow) {
            EXPECT_LT(beyond.blue(), 178) << c.name;
            EXPECT_GT(beyond.blue(), 60) << c.name << ": soft, not black";
        } else {
            EXPECT_EQ(beyond.rgb(), background) << c.name;
        }
        // Repainting the bounds is enough: at a fractional place too.
        for (const QPointF at : {c.at, c.at + QPointF(0.37, 0.71)}) {
            QImage again(64, 64, QImage::Format_RGB32);
            again.fill(background);
            {
                QPainter painter(&again);
                CursorOverlayPainter::paint(painter, at, c.style);
            }
            const QRect area = paintedArea(again, background);
            EXPECT_TRUE(CursorOverlayPainter::bounds(at, c.style).contains(area))
                << c.name << " paints beyond its bounds";
        }
    }
}

TEST_F(StreamCursorTest, TheCursorIsPaintedAboveAnOpenDialog) {
    // The overlay of this test wraps a navigator whose page shows a dialog.
    overlay.reset();
    auto* navigator = new Navigator();
    navigator->setRoutes({{"/page", [] { return new QLabel("page"); }}});
    navigator->pushNamed("/page");
    overlay = std::make_unique<StreamCursorOverlay>(navigator);
    overlay->setGeometry(100, 100, 400, 300);
    overlay->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.get()));
    auto* content = new QWidget();
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, QColor(0, 90, 0));
    content->setPalette(palette);
    content->setMinimumSize(300, 200);
    auto dialog = navigator->showDialog(content, false);
    setEnabled(true);
    const QPoint at(200, 150);
    moveTo(at);
    frames(1);
    const QImage shot = overlay->grab().toImage();
    const QColor beside = shot.pixelColor(at + QPoint(40, 40));
    EXPECT_GT(beside.green(), beside.red() + 40) << "the dialog is open there";
    EXPECT_TRUE(isWhite(shot.pixelColor(at + QPoint(1, 7)))) << "the arrow's white body over the dialog";
    navigator->closeDialog();
    test::runTask(std::move(dialog));
}

} // namespace
} // namespace zd
