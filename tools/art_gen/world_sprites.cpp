// The animated pictures of the world: the items' icons and the placed objects' sprites. The star
// chart is a parchment sheet with a small constellation; each frame brightens a different star,
// so the icon twinkles when the inventory plays it. Fixed positions: every run paints the same
// pixels.

#include "world_sprites.h"

#include "image_file.h"

#include <QColor>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <iostream>
#include <string>

namespace zd::art {

namespace {

// These sizes belong to the star chart alone; the placed objects pass their own frame sizes to
// placedSheet.
constexpr int kWorldFrameSide = 64;
constexpr int kStarChartFrames = 4;

// The constellation's stars, in frame coordinates; star i shines brightest in frame i % 4.
constexpr std::array<QPointF, 6> kChartStars = {QPointF(20, 24), QPointF(31, 18), QPointF(43, 25),
                                                QPointF(38, 37), QPointF(25, 40), QPointF(46, 44)};

void paintChartStar(QPainter& painter, QPointF at, double arm, int alpha) {
    // The halo reaches 2.2 times the arm, about 10 pixels for a bright star with an arm of 4.6,
    // and starts at half the star's alpha. It is painted first so that the star stays crisp on
    // top.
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
    // The hint is set for each frame because the caller's restore puts the painter back to its
    // state before the frame.
    painter.setRenderHint(QPainter::Antialiasing);
    // The sheet, its rolled ends darker.
    const QRectF sheet(10, 12, 44, 40);
    QLinearGradient paper(sheet.topLeft(), sheet.bottomRight());
    paper.setColorAt(0.0, QColor(0xFF2B3A67));
    paper.setColorAt(1.0, QColor(0xFF1A2344));
    painter.setPen(QPen(QColor(0xFF0E1430), 2));
    painter.setBrush(paper);
    painter.drawRoundedRect(sheet, 4, 4);
    // The rolls are centred on the sheet's side edges and cover them: the left one spans 6 to 14,
    // the right one 50 to 58. The light middle stop makes a flat strip look round.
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
    // Neighbouring stars are joined in array order, so reordering them changes the drawn figure as
    // well as the twinkling. The lines come before the stars, which then cover the joints.
    for (std::size_t i = 0; i + 1 < kChartStars.size(); ++i) {
        painter.drawLine(kChartStars[i], kChartStars[i + 1]);
    }
    for (std::size_t i = 0; i < kChartStars.size(); ++i) {
        // Six stars share four frames, so frame 0 brightens stars 0 and 4, frame 1 brightens 1 and
        // 5, and frames 2 and 3 brighten one each.
        const bool bright = static_cast<int>(i % kStarChartFrames) == frame;
        paintChartStar(painter, kChartStars[i], bright ? 4.6 : 2.6, bright ? 255 : 190);
    }
}

// ---- The placed world's sprites: each frame is the whole object, so the painter can draw the
// frame in place of the object's vector shape.

// Lays `frames` frames of w × h into `cols` columns, each painted by `paint(painter, frame)`.
template <typename Paint> QImage placedSheet(int w, int h, int frames, int cols, Paint&& paint) {
    // Rounds up so that a partly filled last row still gets space: 6 frames in 3 columns give (6 +
    // 2) / 3 = 2 rows. The column count must be above zero.
    const int rows = (frames + cols - 1) / cols;
    QImage sheet(w * cols, h * rows, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int frame = 0; frame < frames; ++frame) {
        // Saving and restoring keeps the offsets from adding up and stops a frame's pen, brush or
        // clip from leaking into the next.
        painter.save();
        // Frames run left to right, then down: frame 4 of 3 columns lands in column 1, row 1. The
        // paint function works from (0, 0) of its own cell, but nothing clips it there, so drawing
        // past w or h would spill into a neighbour.
        painter.translate((frame % cols) * w, (frame / cols) * h);
        paint(painter, frame);
        painter.restore();
    }
    return sheet;
}

// A stone basin with a central spout; the water's rings ripple outwards frame by frame.
void paintFountainFrame(QPainter& painter, int frame) {
    // The divisor matches the four frames requested in writeWorldSprites; with another count the
    // loop would no longer close smoothly.
    const double phase = frame / 4.0;
    QLinearGradient stone(QPointF(0, 40), QPointF(0, 72));
    stone.setColorAt(0.0, QColor(0xFFC9C3B6));
    stone.setColorAt(1.0, QColor(0xFF8E887C));
    painter.setPen(QPen(QColor(0xFF5E5A52), 2));
    painter.setBrush(stone);
    painter.drawRoundedRect(QRectF(6, 40, 116, 28), 10, 10);
    QLinearGradient water(QPointF(0, 40), QPointF(0, 56));
    water.setColorAt(0.0, QColor(0xFF7CC4E8));
    water.setColorAt(1.0, QColor(0xFF3A86B8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(water);
    painter.drawEllipse(QRectF(14, 40, 100, 16));
    painter.setBrush(Qt::NoBrush);
    for (int ring = 0; ring < 2; ++ring) {
        // The rings are half a cycle apart and wrap at 1. In frame 0 they have t = 0 and 0.5,
        // giving half widths of 8 and 28 and alphas of 200 and 100, so a ring fades as it widens.
        // Frame 2 swaps the two rings, which makes this motion repeat after two frames.
        const double t = std::fmod(phase + ring * 0.5, 1.0);
        painter.setPen(QPen(QColor(235, 250, 255, static_cast<int>(200 * (1.0 - t))), 1.5));
        painter.drawEllipse(QPointF(64, 48), 8 + 40 * t, 2 + 6 * t);
    }
    // The spout's column and its falling arcs, which sway with the frame.
    painter.setPen(QPen(QColor(0xFF6E6A60), 2));
    painter.setBrush(QColor(0xFFB4AEA2));
    painter.drawRect(QRectF(58, 22, 12, 24));
    // The values are about 0, 3, 0 and -3 over the four frames. Since they are multiplied by the
    // side below, both arcs spread and narrow together instead of leaning one way.
    const double sway = std::sin(phase * 2 * M_PI) * 3;
    painter.setPen(QPen(QColor(210, 240, 255, 220), 2.5));
    for (const double side : {-1.0, 1.0}) {
        QPainterPath arc;
        arc.moveTo(64, 18);
        arc.quadTo(64 + side * (18 + sway), 2, 64 + side * (30 + sway), 44);
        painter.drawPath(arc);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(240, 252, 255, 230));
    // The bead at the top hops up by one pixel in odd frames and hides the point where the arcs
    // begin.
    painter.drawEllipse(QPointF(64, 16 - frame % 2), 4, 4);
}

// A post lamp: dark iron, a glass cage and a flame whose tongue leans a little each frame.
QImage paintLampFrame(int frame) {
    // Unlike the fountain, the lamp gets a separate image per frame, so it makes its own painter
    // and must clear the pixels and set the smoothing itself.
    QImage image(32, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF2E2E36));
    painter.drawRect(QRectF(14, 34, 4, 90));
    painter.drawRoundedRect(QRectF(8, 120, 16, 6), 2, 2);
    painter.drawRect(QRectF(7, 8, 18, 4));
    painter.drawRect(QRectF(9, 32, 14, 4));
    QRadialGradient glow(QPointF(16, 22), 18);
    glow.setColorAt(0.0, QColor(255, 220, 140, 150));
    glow.setColorAt(1.0, QColor(255, 220, 140, 0));
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(16, 22), 16, 16);
    painter.setPen(QPen(QColor(0xFF2E2E36), 1.5));
    painter.setBrush(QColor(255, 240, 200, 60));
    painter.drawRect(QRectF(9, 12, 14, 20));
    // Frames 0, 1 and 2 lean by -1.6, 0 and 1.6, and the middle one is 2 taller, so the tip stands
    // at 19, 17 and 19. The formula is centred on frame 1 and so assumes three frames.
    const double lean = (frame - 1) * 1.6;
    const double height = 11 + (frame == 1 ? 2 : 0);
    QPainterPath flame;
    flame.moveTo(16, 30);
    // The lean shifts the tip and the control points next to it, while the foot at (16, 30) stays
    // put, so the flame bends instead of sliding.
    flame.cubicTo(11, 27, 12 + lean, 22, 16 + lean, 30 - height);
    flame.cubicTo(20 + lean, 22, 21, 27, 16, 30);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFFFFB040));
    painter.drawPath(flame);
    painter.setBrush(QColor(0xFFFFF1B0));
    painter.drawEllipse(QPointF(16 + lean / 2, 26), 2, 3);
    return image;
}

// A cluster of crystal shards; a band of light climbs through them over six frames.
void paintCrystalFrame(QPainter& painter, int frame) {
    // The base is the middle of the shard's foot, and the tilt is in radians, negative to the
    // left.
    struct Shard {
        QPointF base;
        double w, h, tilt;
    };
    const std::array<Shard, 3> shards = {Shard{QPointF(24, 76), 14, 60, 0.0}, Shard{QPointF(14, 76), 10, 38, -0.35},
                                         Shard{QPointF(34, 76), 10, 44, 0.3}};
    // The band climbs from 76 in frame 0 to 6 in frame 5; dividing by 5, one less than the frame
    // count, makes the last frame reach the end. By then it has passed the tallest shard, which is
    // 60 high, so the cluster rests without a shine before the loop restarts.
    const double shine = 76 - (frame / 5.0) * 70;
    for (const Shard& shard : shards) {
        painter.save();
        // Moving to the foot before turning makes the shard pivot there. QPainter turns in
        // degrees, hence the factor: -0.35 becomes about -20. Upwards is negative y from here on.
        painter.translate(shard.base);
        painter.rotate(shard.tilt * 57.2958);
        QPainterPath body;
        body.moveTo(-shard.w / 2, 0);
        body.lineTo(-shard.w / 2, -shard.h * 0.8);
        body.lineTo(0, -shard.h);
        body.lineTo(shard.w / 2, -shard.h * 0.8);
        body.lineTo(shard.w / 2, 0);
        body.closeSubpath();
        QLinearGradient fill(QPointF(0, 0), QPointF(0, -shard.h));
        fill.setColorAt(0.0, QColor(0xFF3C7FB8));
        fill.setColorAt(1.0, QColor(0xFFA8ECFF));
        painter.setPen(QPen(QColor(0xFF1E4A78), 1.2));
        painter.setBrush(fill);
        painter.drawPath(body);
        // The band is a plain rectangle wider than the shard, and the clip trims it to the
        // crystal. The restore at the end of the loop lifts the clip; otherwise the next shard
        // would be cut to this one's outline.
        painter.setClipPath(body);
        // The shine is measured from the common foot at 76, so subtracting that gives the height
        // along the shard's own axis, and a tilted shard carries a tilted band.
        const double local = shine - 76;
        QLinearGradient band(QPointF(0, local - 8), QPointF(0, local + 8));
        band.setColorAt(0.0, QColor(255, 255, 255, 0));
        band.setColorAt(0.5, QColor(255, 255, 255, 200));
        band.setColorAt(1.0, QColor(255, 255, 255, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(band);
        painter.drawRect(QRectF(-shard.w, local - 8, shard.w * 2, 16));
        painter.restore();
    }
}

// The outpost's banner on its pole: a red field with a gold star, rippling in the wind.
void paintBannerFrame(QPainter& painter, int frame) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF5A4632));
    painter.drawRect(QRectF(10, 6, 5, 120));
    painter.setBrush(QColor(0xFFE0C060));
    painter.drawEllipse(QPointF(12.5, 6), 4, 4);
    const double phase = frame / 4.0 * 2 * M_PI;
    QPainterPath cloth;
    cloth.moveTo(15, 12);
    for (int i = 0; i <= 8; ++i) {
        const double x = 15 + i * 5.5;
        // The factor i / 8 lets the wave grow from nothing at the pole to 3 pixels at the free
        // edge, so the cloth stays attached at x = 15.
        cloth.lineTo(x, 12 + std::sin(phase + i * 0.8) * 3 * i / 8.0);
    }
    for (int i = 8; i >= 0; --i) {
        const double x = 15 + i * 5.5;
        // The lower edge is walked back towards the pole to close the outline. It uses the same
        // wave 50 pixels further down, so the cloth keeps its height, apart from the middle point,
        // which hangs 8 lower as a tip.
        cloth.lineTo(x, 62 + std::sin(phase + i * 0.8) * 3 * i / 8.0 + (i == 4 ? 8 : 0));
    }
    cloth.closeSubpath();
    QLinearGradient red(QPointF(15, 0), QPointF(60, 0));
    red.setColorAt(0.0, QColor(0xFF9E2A2A));
    red.setColorAt(1.0, QColor(0xFFC84040));
    painter.setPen(QPen(QColor(0xFF5E1616), 1.2));
    painter.setBrush(red);
    painter.drawPath(cloth);
    // The added 3.2 is 4 × 0.8, the wave's offset at the middle of the cloth, so the star rises
    // and falls in step with the fabric around it.
    const QPointF centre(36, 36 + std::sin(phase + 3.2) * 2);
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        // Ten points 36 degrees apart alternate between radius 10 and 4.2, which gives five tips
        // with the first pointing up.
        const double radius = i % 2 == 0 ? 10 : 4.2;
        const QPointF point = centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
        i == 0 ? star.moveTo(point) : star.lineTo(point);
    }
    star.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFFF0CC58));
    painter.drawPath(star);
}

bool saveWorldSprite(const QImage& image, const QString& path) {
    if (!zd::art::writeImageFile(image, path)) {
        std::cerr << "[art_gen] cannot write " << path.toStdString() << "\n";
        return false;
    }
    return true;
}

} // namespace

// Four frames side by side make a strip of 256 × 64. The chart's frame painter draws in its own
// cell's coordinates, so the shift has to be undone between frames.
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
    const auto at = [&](const char* name) { return assets.filePath(QStringLiteral("world/sprites/") + name); };
    bool ok = saveWorldSprite(paintStarChartSheet(), at("star_chart.png"));
    // The save stands before the && ok on purpose: the other way round, one earlier failure would
    // skip the remaining files. This way each is attempted, and the result is false if any of them
    // failed.
    ok = saveWorldSprite(placedSheet(128, 72, 4, 4, paintFountainFrame), at("fountain_water.png")) && ok;
    for (int frame = 0; frame < 3; ++frame) {
        // The pointer from c_str stays valid because the temporary string lives until the whole
        // statement ends, and at has built its path by then.
        ok = saveWorldSprite(paintLampFrame(frame), at(("lamp_flame_" + std::to_string(frame) + ".png").c_str())) && ok;
    }
    // The sheet is 144 × 160, two rows of three. The frame counts and cell sizes given here must
    // agree with the numbers inside the frame painters, such as the crystal's division by 5 and
    // its foot at 76 of 80.
    ok = saveWorldSprite(placedSheet(48, 80, 6, 3, paintCrystalFrame), at("crystal_shimmer.png")) && ok;
    ok = saveWorldSprite(placedSheet(64, 128, 4, 4, paintBannerFrame), at("banner.png")) && ok;
    return ok;
}

} // namespace zd::art
