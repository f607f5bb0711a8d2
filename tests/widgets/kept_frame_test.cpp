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
    int paints = 0;
    KeptFrame kept;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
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

    ground.top = QColor(200, 20, 20);
    const QImage reground = test::renderWidget(ground);
    EXPECT_EQ(ground.badge.kept.replays(), 0) << "other pixels under the badge";
    EXPECT_EQ(reground, drawnFresh(ground));

    ground.badge.resize(60, 50);
    const QImage resized = test::renderWidget(ground);
    EXPECT_EQ(ground.badge.kept.replays(), 0) << "another size";
    EXPECT_EQ(resized, drawnFresh(ground));
    test::renderWidget(ground);
    EXPECT_EQ(ground.badge.kept.replays(), 1);
}

// A paint of only a part of the badge, or through a scaling painter, neither keeps nor replays.
TEST(KeptFrame, APartialOrScaledPaintIsPaintedInFull) {
    Ground ground;
    test::renderWidget(ground);
    const int paints = ground.badge.paints;

    QImage part(ground.size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    ground.render(&part, QPoint(), QRegion(0, 0, 40, 40));
    EXPECT_EQ(ground.badge.paints, paints + 1);
    EXPECT_EQ(ground.badge.kept.replays(), 0);

    QImage scaled(ground.size() * 2, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    {
        QPainter painter(&scaled);
        painter.scale(2, 2);
        ground.render(&painter);
    }
    EXPECT_EQ(ground.badge.paints, paints + 2);
    EXPECT_EQ(ground.badge.kept.replays(), 0);

    // The whole badge at 1:1 again: the frame kept before the partial paint is gone, so it paints.
    EXPECT_EQ(test::renderWidget(ground), drawnFresh(ground));
}

} // namespace
} // namespace zd
