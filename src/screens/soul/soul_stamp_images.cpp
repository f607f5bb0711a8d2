/*
 * Paints the stamps and laser beams of a soul attack, copying prepared images where that pays and
 * drawing the shapes directly otherwise. A draw call converts painter units to device pixels,
 * tests whether an image is possible and worthwhile, and looks it up by kind, colour, size,
 * position and pixel ratio. On a miss, the routine that paints directly also fills the new image,
 * so both routes share one description of the look. Stamps and beams have separate maps and byte
 * counts: a full stamp store refuses new kinds, while a full beam store is emptied and refilled.
 */
#include "screens/soul/soul_stamp_images.h"

#include <QColor>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

// Larger stamps are few and cost their area either way; they are drawn directly.
constexpr double kStampMaxRadius = 32;
// Positions are kept to a quarter of a device pixel on each axis, sizes to a sixteenth.
constexpr double kStampSteps = 4;
constexpr double kStampRadiusSteps = 16;
// The images of one painter stay under this many bytes; past it new kinds are drawn directly.
constexpr std::size_t kStampBudget = std::size_t{16} << 20;
// A single beam may take about a quarter of this, 12 MiB or some 3.1 million pixels; a larger one
// is drawn directly.
constexpr std::size_t kBeamBudget = std::size_t{48} << 20;
// A beam's image costs its whole box on every copy: past this many times the beam's own area, as
// for a steep diagonal, drawing the beam directly is cheaper.
constexpr double kBeamBoxShare = 6;

void beamStroke(QPainter& painter, QPointF from, QPointF to, const QColor& color, double width) {
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
}

// The opacity replaces the alpha in argb instead of multiplying it: 0x80FF0000 at 0.25 ends up at
// 0.25.
QColor stampTint(uint32_t argb, double opacity) {
    QColor color = QColor::fromRgba(argb);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

void stampDisc(QPainter& painter, QPointF centre, double radius, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
}

// The whole device pixel a coordinate falls in and its quarter within it, 0..3.
struct StampCell {
    int64_t pixel;
    int64_t offset;
};

// Rounds to the nearest quarter pixel, then splits the result. The second modulo keeps the offset
// in 0..3 for negative positions, where % gives negative remainders: -0.3 becomes -1 quarter, so
// offset 3 in pixel -1, which is -0.25. The caller must rule out NaN and huge values first, as
// casting them to int64_t is undefined.
StampCell stampCell(double deviceCoordinate) {
    const auto steps = static_cast<int64_t>(std::floor(deviceCoordinate * kStampSteps + 0.5));
    const auto perPixel = static_cast<int64_t>(kStampSteps);
    const int64_t offset = ((steps % perPixel) + perPixel) % perPixel;
    return {(steps - offset) / perPixel, offset};
}

} // namespace

// Must follow the shapes in paintDirect(): images are sized from it, so paint reaching past it and
// the small margin would be cut off.
QRectF SoulStampImages::reach(SoulStamp stamp, double r, double pixelRatio) {
    switch (stamp) {
    case SoulStamp::bullet:
        return {-1.9 * r, -1.9 * r, 3.8 * r, 3.8 * r};
    case SoulStamp::target: {
        // The ring's outer half reaches 0.75 pixels beyond r and can pass the glow: with r = 1 and
        // pixelRatio 1 it ends at 1.75, the glow at 1.5.
        const double e = std::max(1.5 * r, r + 0.75 * pixelRatio);
        return {-e, -e, 2 * e, 2 * e};
    }
    case SoulStamp::dot:
        return {-r, -r, 2 * r, 2 * r};
    case SoulStamp::shot:
        return {-5.3 * r, -0.8 * r, 6.1 * r, 1.6 * r};
    }
    return {};
}

void SoulStampImages::paintDirect(QPainter& painter, SoulStamp stamp, QPointF centre, double r, uint32_t color,
                                  double pixelRatio) {
    switch (stamp) {
    case SoulStamp::bullet:
        stampDisc(painter, centre, 1.9 * r, stampTint(color, 0.25));
        stampDisc(painter, centre, r, QColor::fromRgba(color));
        stampDisc(painter, centre, 0.45 * r, stampTint(0xFFFFFFFF, 0.85));
        break;
    case SoulStamp::target:
        stampDisc(painter, centre, 1.5 * r, stampTint(color, 0.18));
        stampDisc(painter, centre, r, QColor::fromRgba(color));
        painter.setPen(QPen(stampTint(0xFFFFFFFF, 0.6), 1.5 * pixelRatio));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, r, r);
        break;
    case SoulStamp::dot:
        stampDisc(painter, centre, r, QColor::fromRgba(color));
        break;
    case SoulStamp::shot: {
        const QPointF tail = centre - QPointF(4.5 * r, 0);
        // The gradient pads beyond its stops, so the round cap behind the tail stays transparent
        // and the one at the head has the full colour.
        QLinearGradient shade(tail, centre);
        shade.setColorAt(0, stampTint(color, 0));
        shade.setColorAt(1, QColor::fromRgba(color));
        painter.setPen(QPen(QBrush(shade), 1.6 * r, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(tail, centre);
        break;
    }
    }
}

void SoulStampImages::draw(QPainter& painter, SoulStamp stamp, QPointF centre, double r, uint32_t color) {
    const QTransform& world = painter.worldTransform();
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    // Snapping lets nearly equal sizes share an image: r = 3.3 at ratio 1.5 is 4.95 device pixels
    // and becomes 4.9375. Sizes that round to 0 are drawn directly.
    const double deviceRadius = std::round(r * ratio * kStampRadiusSteps) / kStampRadiusSteps;
    const QPointF device = (centre + QPointF(world.dx(), world.dy())) * ratio;
    // Far outside any window (or not a number) a position is left to the painter, which clips it.
    const bool placeable = std::abs(device.x()) < 1e7 && std::abs(device.y()) < 1e7;
    // The !(x > 0) form also sends NaN the direct way. The upper limits keep radius and ratio
    // inside their bit fields in the key.
    if (world.type() > QTransform::TxTranslate || !(deviceRadius > 0) || deviceRadius > kStampMaxRadius || !placeable ||
        !(ratio > 0) || ratio > 8) {
        paintDirect(painter, stamp, centre, r, color);
        return;
    }
    const StampCell x = stampCell(device.x());
    const StampCell y = stampCell(device.y());
    const auto radiusKey = static_cast<uint64_t>(deviceRadius * kStampRadiusSteps);
    const auto ratioKey = static_cast<uint64_t>(std::lround(ratio * 16));
    // Colour in bits 0..31, radius in 32..41 (at most 32 × 16 = 512), the quarter offsets in
    // 42..43 and 44..45, ratio in 46..53 (at most 128), stamp from 54 up. A higher limit or finer
    // steps may need wider fields, or different stamps would share a key.
    const uint64_t key = uint64_t{color} | radiusKey << 32 | static_cast<uint64_t>(x.offset) << 42 |
                         static_cast<uint64_t>(y.offset) << 44 | ratioKey << 46 | static_cast<uint64_t>(stamp) << 54;
    const QPointF offset(static_cast<double>(x.offset) / kStampSteps, static_cast<double>(y.offset) / kStampSteps);
    const Image* image = imageFor(key, stamp, deviceRadius, offset, ratio, color);
    if (!image) {
        paintDirect(painter, stamp, centre, r, color);
        return;
    }
    // The image's corner on a whole device pixel, so it is copied, never resampled.
    const QPointF corner(static_cast<double>(x.pixel + image->corner.x()) / ratio - world.dx(),
                         static_cast<double>(y.pixel + image->corner.y()) / ratio - world.dy());
    painter.drawImage(corner, image->image);
}

const SoulStampImages::Image* SoulStampImages::imageFor(uint64_t key, SoulStamp stamp, double deviceRadius,
                                                        QPointF offset, double ratio, uint32_t color) {
    if (const auto found = m_images.find(key); found != m_images.end()) {
        return &found->second;
    }
    // A pixel of margin beyond the reach on every side, for the antialiased edge.
    const QRectF around = reach(stamp, deviceRadius, ratio);
    const QPoint corner(static_cast<int>(std::floor(around.left())) - 1,
                        static_cast<int>(std::floor(around.top())) - 1);
    // The additional pixel at the right and bottom takes up the offset of at most 0.75. A dot of
    // radius 3 has corner -4 and size 3 + 2 + 4 = 9; at offset 0.75 its right edge lies at 7.75.
    const QSize size(static_cast<int>(std::ceil(around.right())) + 2 - corner.x(),
                     static_cast<int>(std::ceil(around.bottom())) + 2 - corner.y());
    const auto bytes = static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4;
    if (m_bytes + bytes > kStampBudget) {
        return nullptr;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The image's own ratio is still 1, so units here are device pixels; passing ratio makes
        // the target's ring as wide as on the direct route. Setting the image's ratio before this
        // would scale the drawing twice.
        paintDirect(painter, stamp, offset - QPointF(corner), deviceRadius, color, ratio);
    }
    image.setDevicePixelRatio(ratio);
    m_bytes += bytes;
    return &m_images.emplace(key, Image{std::move(image), corner}).first->second;
}

void SoulStampImages::paintBeamDirect(QPainter& painter, SoulBeam beam, QPointF from, QPointF to, double w,
                                      uint32_t color, double pixelRatio) {
    switch (beam) {
    case SoulBeam::warning:
        // At full strength: the opacity it is drawn at replaces the colour's own.
        beamStroke(painter, from, to, stampTint(color, 1), w);
        break;
    case SoulBeam::warningCore:
        beamStroke(painter, from, to, stampTint(0xFFFFFFFF, 0.5), 1.5 * pixelRatio);
        break;
    case SoulBeam::firing:
        beamStroke(painter, from, to, stampTint(color, 0.35), 2.2 * w);
        beamStroke(painter, from, to, QColor::fromRgba(color), w);
        beamStroke(painter, from, to, QColor::fromRgba(0xFFFFFFFF), 0.35 * w);
        break;
    }
}

void SoulStampImages::drawBeam(QPainter& painter, SoulBeam beam, QPointF from, QPointF to, double w, uint32_t color,
                               double opacity) {
    const QTransform& world = painter.worldTransform();
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QPointF shift(world.dx(), world.dy());
    const QPointF a = (from + shift) * ratio;
    const QPointF b = (to + shift) * ratio;
    // Half the widest line and a pixel for the antialiased edge.
    const double widest = beam == SoulBeam::firing ? 2.2 * w : (beam == SoulBeam::warning ? w : 1.5);
    const double half = widest * ratio / 2 + 1;
    const QRectF box = QRectF(a, b).normalized().adjusted(-half, -half, half, half);
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    // The box of a slanted beam is mostly empty. With 2 * half = 24, a level beam 500 pixels long
    // has a box of 524 × 24 = 12,576, well under the limit of 6 × 524 × 24 = 75,456; at 45 degrees
    // the box is about 142,500 and the beam is drawn directly.
    const double area = box.width() * box.height();
    // A thin line's own area is counted as at least 16 pixels thick: even its copy is cheap.
    const bool worthKeeping = std::isfinite(area) &&
                              area <= kBeamBoxShare * (length + 2 * half) * std::max(2 * half, 16.0) &&
                              area * 4 <= static_cast<double>(kBeamBudget) / 4 && box.left() > -1e7 &&
                              box.right() < 1e7 && box.top() > -1e7 && box.bottom() < 1e7;
    const auto direct = [&] {
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        paintBeamDirect(painter, beam, from, to, w, color);
        painter.restore();
    };
    // w needs its own test: the warning core's box does not depend on it, and a NaN in the key
    // would break the map's ordering.
    if (world.type() > QTransform::TxTranslate || !(ratio > 0) || !worthKeeping || !(w >= 0)) {
        direct();
        return;
    }
    // The warning core is painted white whatever the colour, so 0 lets warnings of different
    // colours share it.
    const BeamKey key{beam, beam == SoulBeam::warningCore ? 0u : color, a.x(), a.y(), b.x(), b.y(), w * ratio, ratio};
    auto found = m_beams.find(key);
    if (found == m_beams.end()) {
        const QPoint corner(static_cast<int>(std::floor(box.left())), static_cast<int>(std::floor(box.top())));
        const QSize size(static_cast<int>(std::ceil(box.right())) - corner.x() + 1,
                         static_cast<int>(std::ceil(box.bottom())) - corner.y() + 1);
        const auto bytes = static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4;
        // Clearing has to come before the insertion below, which sets the iterator used for
        // drawing.
        if (m_beamBytes + bytes > kBeamBudget) {
            m_beams.clear();
            m_beamBytes = 0;
        }
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter imagePainter(&image);
            imagePainter.setRenderHint(QPainter::Antialiasing, true);
            paintBeamDirect(imagePainter, beam, a - QPointF(corner), b - QPointF(corner), w * ratio, color, ratio);
        }
        image.setDevicePixelRatio(ratio);
        m_beamBytes += bytes;
        found = m_beams.emplace(key, Image{std::move(image), corner}).first;
    }
    const Image& kept = found->second;
    const double before = painter.opacity();
    painter.setOpacity(before * opacity);
    // A beam's corner is an absolute device position, not relative to a pixel as for stamps, so
    // undoing the ratio and the shift is enough.
    painter.drawImage(QPointF(kept.corner) / ratio - shift, kept.image);
    painter.setOpacity(before);
}

} // namespace zd
