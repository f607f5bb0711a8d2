/*
 * Tests that a kept frame replays its pixels only where a fresh paint would give the same ones. A
 * translucent badge paints through its KeptFrame onto a gradient ground, so the result depends on
 * the badge's inputs and on the pixels beneath. Each test renders the ground, changes something or
 * nothing, renders again and reads two counters: paints for real painting and kept.replays() for
 * replays. drawnFresh goes round the kept frame and supplies the image to compare with.
 */
#include "widgets/kept_frame.h"

#include "widgets/widget_test_support.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <gtest/gtest.h>

namespace zd {
namespace {

// A translucent shape over whatever lies under it, drawn through a kept frame while `keep` is on.
class TranslucentBadge : public QWidget {
public:
    using QWidget::QWidget;
    bool keep = true;
    int shade = 120;
    // Counts every real paint, including the direct ones made while keep is off, so drawnFresh
    // raises it as well.
    int paints = 0;
    KeptFrame kept;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // All the drawing sits in one lambda, so the kept and the direct way run the same code and
        // their pixels can be compared.
        const auto paint = [&] {
            ++paints;
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 7, 7);
            painter.fillPath(shape, QColor(shade, 40, 200, 97));
            painter.setPen(QPen(QColor(255, 255, 255, 61), 1.5));
            painter.drawEllipse(QRectF(rect()).adjusted(10, 10, -10, -10));
        };
        if (keep) {
            // The key covers the widget and the shade. Anything else that changes the drawing must
            // be added to it, or old pixels would be replayed; the ground beneath is not part of
            // the key and is noticed by the kept frame itself.
            kept.paint(painter, rect(), KeptFrame::Key().add(*this).add(static_cast<std::uint64_t>(shade)).value(),
                       paint);
        } else {
            paint();
        }
    }
};

// A ground with a gradient, the colour of whose top end can change.
class Ground : public QWidget {
public:
    Ground() {
        resize(120, 90);
        badge.setGeometry(17, 11, 70, 60);
    }
    QColor top{30, 90, 20};
    // A member that is also a child: it is destroyed before the QWidget base and leaves its parent
    // then, so it is not deleted twice.
    TranslucentBadge badge{this};

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient wash(0, 0, 0, height());
        wash.setColorAt(0, top);
        wash.setColorAt(1, QColor(10, 10, 40, 200));
        painter.fillRect(rect(), wash);
    }
};

// Renders with a direct paint and then turns keep on again. The kept frame is not touched, so a
// later render can still replay it.
QImage drawnFresh(Ground& ground) {
    ground.badge.keep = false;
    QImage image = test::renderWidget(ground);
    ground.badge.keep = true;
    return image;
}

TEST(KeptFrame, AReplayGivesTheFreshPaintsPixelsOverTheSameGround) {
    Ground ground;
    const QImage first = test::renderWidget(ground);
    const QImage again = test::renderWidget(ground);
    EXPECT_EQ(ground.badge.kept.replays(), 1);
    // Read before drawnFresh runs, which would add a paint of its own.
    EXPECT_EQ(ground.badge.paints, 1);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again, drawnFresh(ground)) << "the kept pixels are the ones a fresh paint makes";
    test::saveShot(again, "kept_frame_replay");
}

TEST(KeptFrame, NewInputsOrANewGroundPaintAgain) {
    Ground ground;
    test::renderWidget(ground);

    ground.badge.shade = 200;
    const QImage reshaded = test::renderWidget(ground);
    EXPECT_EQ(ground.badge.kept.replays(), 0) << "another key";
    EXPECT_EQ(reshaded, drawnFresh(ground));

    // The shade stays at 200, so the key is the same as before and only the ground differs.
    ground.top = QColor(200, 20, 20);
    const QImage reground = test::renderWidget(ground);
    EXPECT_EQ(ground.badge.kept.replays(), 0) << "other pixels under the badge";
    EXPECT_EQ(reground, drawnFresh(ground));

    ground.badge.resize(60, 50);
    const QImage resized = test::renderWidget(ground);
    EXPECT_EQ(ground.badge.kept.replays(), 0) << "another size";
    EXPECT_EQ(resized, drawnFresh(ground));
    // Nothing has changed since the resized badge was painted and kept, so this render is the
    // first to replay.
    test::renderWidget(ground);
    EXPECT_EQ(ground.badge.kept.replays(), 1);
}

// Paints only the given part; the rest of the image stays transparent.
QImage drawnPart(Ground& ground, const QRegion& part) {
    QImage image(ground.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    ground.render(&image, QPoint(), part);
    return image;
}

// A paint of a part of the badge is kept with its clip and replayed only under the same one; a
// scaling painter paints, and keeps nothing.
TEST(KeptFrame, APartialPaintReplaysOnlyUnderItsOwnClipAndAScaledOneNever) {
    Ground ground;
    test::renderWidget(ground);
    const int paints = ground.badge.paints;

    // The badge starts at (17, 11), so this square cuts off its top left 23 × 29 pixels.
    const QRegion part(0, 0, 40, 40);
    const QImage first = drawnPart(ground, part);
    EXPECT_EQ(ground.badge.paints, paints + 1) << "another clip";
    EXPECT_EQ(drawnPart(ground, part), first);
    EXPECT_EQ(ground.badge.kept.replays(), 1);
    EXPECT_EQ(ground.badge.paints, paints + 1);
    // A direct paint under the same clip, which brings the count to two above the start.
    ground.badge.keep = false;
    EXPECT_EQ(drawnPart(ground, part), first);
    ground.badge.keep = true;

    QImage scaled(ground.size() * 2, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    {
        QPainter painter(&scaled);
        painter.scale(2, 2);
        ground.render(&painter);
    }
    // One paint for the new clip, one direct and one scaled make three.
    EXPECT_EQ(ground.badge.paints, paints + 3);

    // The whole badge at 1:1 again: nothing kept stands for it, so it paints.
    EXPECT_EQ(test::renderWidget(ground), drawnFresh(ground));
    // Still the one replay from the clipped paint: neither the scaled render nor the full one
    // after it has added any.
    EXPECT_EQ(ground.badge.kept.replays(), 1);
}

// A badge that reaches past the image keeps and replays the part inside it.
TEST(KeptFrame, ABadgePartlyOutsideTheImageKeepsThePartInside) {
    Ground ground;
    // The badge is 70 × 60, so on the 120 × 90 ground only its lower left 40 × 40 pixels remain
    // visible.
    ground.badge.move(80, -20);
    const QImage first = test::renderWidget(ground);
    EXPECT_EQ(test::renderWidget(ground), first);
    EXPECT_EQ(ground.badge.kept.replays(), 1);
    EXPECT_EQ(first, drawnFresh(ground));
}

} // namespace
} // namespace zd
