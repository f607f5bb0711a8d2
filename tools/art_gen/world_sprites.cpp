// The animated icons of the world's items. The star chart is a parchment sheet with a small
// constellation; each frame brightens a different star, so the icon twinkles when the inventory
// plays it. Fixed positions: every run paints the same pixels.

#include "world_sprites.h"

#include <QColor>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <iostream>

namespace zd::art {

namespace {

constexpr int kWorldFrameSide = 64;
constexpr int kStarChartFrames = 4;

// The constellation's stars, in frame coordinates; star i shines brightest in frame i % 4.
constexpr std::array<QPointF, 6> kChartStars = {QPointF(20, 24), QPointF(31, 18), QPointF(43, 25),
                                                QPointF(38, 37), QPointF(25, 40), QPointF(46, 44)};

void paintChartStar(QPainter& painter, QPointF at, double arm, int alpha) {
    QRadialGradient glow(at, arm * 2.2);
    glow.setColorAt(0.0, QColor(255, 244, 200, alpha / 2));
    glow.setColorAt(1.0, QColor(255, 244, 200, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(at, arm * 2.2, arm * 2.2);
    QPainterPath star;
    star.moveTo(at + QPointF(0, -arm));
    star.quadTo(at, at + QPointF(arm, 0));
    star.quadTo(at, at + QPointF(0, arm));
    star.quadTo(at, at + QPointF(-arm, 0));
    star.quadTo(at, at + QPointF(0, -arm));
    painter.setBrush(QColor(255, 236, 160, alpha));
    painter.drawPath(star);
}

void paintStarChartFrame(QPainter& painter, int frame) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The sheet, its rolled ends darker.
    const QRectF sheet(10, 12, 44, 40);
    QLinearGradient paper(sheet.topLeft(), sheet.bottomRight());
    paper.setColorAt(0.0, QColor(0xFF2B3A67));
    paper.setColorAt(1.0, QColor(0xFF1A2344));
    painter.setPen(QPen(QColor(0xFF0E1430), 2));
    painter.setBrush(paper);
    painter.drawRoundedRect(sheet, 4, 4);
    for (const double x : {sheet.left(), sheet.right()}) {
        QLinearGradient roll(QPointF(x - 4, 0), QPointF(x + 4, 0));
        roll.setColorAt(0.0, QColor(0xFFB08D57));
        roll.setColorAt(0.5, QColor(0xFFE6C98F));
        roll.setColorAt(1.0, QColor(0xFF8A6A3A));
        painter.setPen(QPen(QColor(0xFF4A3418), 1.5));
        painter.setBrush(roll);
        painter.drawRoundedRect(QRectF(x - 4, sheet.top() - 3, 8, sheet.height() + 6), 3, 3);
    }
    // The constellation's lines.
    painter.setPen(QPen(QColor(200, 210, 255, 120), 1.2));
    for (std::size_t i = 0; i + 1 < kChartStars.size(); ++i) {
        painter.drawLine(kChartStars[i], kChartStars[i + 1]);
    }
    for (std::size_t i = 0; i < kChartStars.size(); ++i) {
        const bool bright = static_cast<int>(i % kStarChartFrames) == frame;
        paintChartStar(painter, kChartStars[i], bright ? 4.6 : 2.6, bright ? 255 : 190);
    }
}

} // namespace

QImage paintStarChartSheet() {
    QImage sheet(kWorldFrameSide * kStarChartFrames, kWorldFrameSide, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    for (int frame = 0; frame < kStarChartFrames; ++frame) {
        painter.save();
        painter.translate(frame * kWorldFrameSide, 0);
        paintStarChartFrame(painter, frame);
        painter.restore();
    }
    return sheet;
}

bool writeWorldSprites(const QDir& assets) {
    const QString path = assets.filePath(QStringLiteral("world/sprites/star_chart.png"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!paintStarChartSheet().save(path)) {
        std::cerr << "[art_gen] cannot write " << path.toStdString() << "\n";
        return false;
    }
    return true;
}

} // namespace zd::art
