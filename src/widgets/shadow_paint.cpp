/*
 * Paints blurred shadows for boxes, circles and free paths, and keeps the costly results. A box
 * shadow is rendered once as an image per size, style and scale, then drawn wherever it is needed;
 * under rotation or uneven scaling it falls back to blurring its path each time. Path shadows are
 * kept in a short list per thread, tied to the painter's transform and device size. Circles go
 * straight to the blur helper. shadowReach() tells widgets how much room to leave.
 */
#include "widgets/shadow_paint.h"

#include "utils/gaussian_blur.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

// Blurs afresh on each call. The bounds come from the moved path, so the offset is already part of
// them.
void paintBlurredShape(QPainter& painter, const QPainterPath& shape, const BoxShadow& shadow) {
    if (shadow.color.alpha() == 0 || shape.isEmpty()) {
        return;
    }
    const QPainterPath moved = shape.translated(shadow.offset);
    const double sigma = sigmaForBlurRadius(shadow.blurRadius);
    paintBlurred(painter, sigma, moved.boundingRect(), [&](QPainter& layer) {
        layer.setPen(Qt::NoPen);
        layer.setBrush(shadow.color);
        layer.drawPath(moved);
    });
}

// Two paths with the same elements, compared exactly.
bool sameElements(const QPainterPath& a, const QPainterPath& b) {
    if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule()) {
        return false;
    }
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element& x = a.elementAt(i);
        const QPainterPath::Element& y = b.elementAt(i);
        if (x.type != y.type || x.x != y.x || x.y != y.y) {
            return false;
        }
    }
    return true;
}

// The blurred shadows of the shapes painted lately: a label's glyphs or an icon's outline carry
// the same shadow frame after frame, and the blur costs more than the shape itself. At most
// kKeptShadows shadows and kKeptShadowBytes of pictures; the one used longest ago goes first.
struct KeptShadow {
    // All fields before the picture form the key. The transform and the device size belong to it
    // because the picture is made for one particular painter setup; a moved or rescaled label is
    // therefore a miss.
    QPainterPath shape;
    QRgb color = 0;
    QPointF offset;
    double blurRadius = 0;
    QTransform transform;
    QSize device;
    BlurredPicture picture;
};
constexpr size_t kKeptShadows = 32;
constexpr qsizetype kKeptShadowBytes = 4 * 1024 * 1024;

std::vector<KeptShadow>& keptShadows() {
    // One list per thread, so painting in several threads needs no lock here.
    thread_local std::vector<KeptShadow> kept;
    return kept;
}

void paintKeptShapeShadow(QPainter& painter, const QPainterPath& shape, const BoxShadow& shadow) {
    if (shadow.color.alpha() == 0 || shape.isEmpty()) {
        return;
    }
    const double sigma = sigmaForBlurRadius(shadow.blurRadius);
    const QPaintDevice* device = painter.device();
    // Written as a negation so that a NaN sigma also takes this way. Without blur there is nothing
    // costly to keep.
    if (!(sigma > 0.0) || device == nullptr) {
        paintBlurredShape(painter, shape, shadow);
        return;
    }
    const QTransform transform = painter.combinedTransform();
    const QSize deviceSize(device->width(), device->height());
    std::vector<KeptShadow>& kept = keptShadows();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        // The cheap comparisons come first, and the paths are walked element by element only when
        // the rest agrees.
        if (it->color == shadow.color.rgba() && it->offset == shadow.offset && it->blurRadius == shadow.blurRadius &&
            it->transform == transform && it->device == deviceSize && sameElements(it->shape, shape)) {
            // The latest used moves to the front.
            std::rotate(kept.begin(), it, it + 1);
            // A hit on C in A B C has just made the list C A B, so the picture is read from the
            // front; the iterator now refers to B.
            drawBlurredPicture(painter, kept.front().picture);
            return;
        }
    }
    const QPainterPath moved = shape.translated(shadow.offset);
    KeptShadow fresh{shape, shadow.color.rgba(), shadow.offset, shadow.blurRadius, transform, deviceSize, {}};
    fresh.picture = blurredPicture(painter, sigma, moved.boundingRect(), [&](QPainter& layer) {
        layer.setPen(Qt::NoPen);
        layer.setBrush(shadow.color);
        layer.drawPath(moved);
    });
    drawBlurredPicture(painter, fresh.picture);
    // Inserted only after drawing, because the move empties the local entry.
    kept.insert(kept.begin(), std::move(fresh));
    qsizetype bytes = 0;
    size_t count = 0;
    // Counts from the newest entry until a limit would be passed. Pictures of 1, 2 and 2 MiB keep
    // the first two: the third would make 5, so it and all older ones go.
    while (count < kept.size() && count < kKeptShadows &&
           bytes + kept[count].picture.layer.sizeInBytes() <= kKeptShadowBytes) {
        bytes += kept[count].picture.layer.sizeInBytes();
        ++count;
    }
    // The newest picture stays even when it alone exceeds the byte limit, so a very large shadow
    // is still reused on the next frame.
    kept.resize(std::max<size_t>(count, 1));
}

// Counts the box images actually blurred; a cache hit leaves it unchanged.
int blurCount = 0;

QCache<QString, QImage>& shadowCache() {
    static QCache<QString, QImage> cache(32 * 1024); // cost in KiB
    return cache;
}

// Rounds a measure for the cache key: shadows that differ by less than 1/64 pixel look the same.
qint64 keyed(double value) { return std::llround(value * 64.0); }

} // namespace

int shadowImageMargin(const BoxShadow& shadow, double scale) {
    // Three sigmas hold nearly all of a Gaussian's weight; the extra pixel leaves room for
    // smoothed edges. The result is in image pixels, hence the scale.
    return static_cast<int>(std::ceil(3.0 * sigmaForBlurRadius(shadow.blurRadius) * scale)) + 1;
}

// Returns the shadow as an image in device pixels, or a null image when there is nothing to draw.
// The offset is not part of the key, since it only moves the finished image and paintBoxShadow()
// applies it.
QImage boxShadowImage(QSizeF size, double cornerRadius, const BoxShadow& shadow, double scale) {
    const QSizeF grown(size.width() + 2 * shadow.spread, size.height() + 2 * shadow.spread);
    if (grown.width() <= 0 || grown.height() <= 0 || shadow.color.alpha() == 0 || scale <= 0) {
        return {};
    }
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6|%7")
                            .arg(keyed(size.width()))
                            .arg(keyed(size.height()))
                            .arg(keyed(cornerRadius))
                            .arg(keyed(shadow.spread))
                            .arg(keyed(shadow.blurRadius))
                            .arg(shadow.color.rgba())
                            .arg(keyed(scale));
    if (const QImage* kept = shadowCache().object(key)) {
        return *kept;
    }
    const int margin = shadowImageMargin(shadow, scale);
    QImage image(static_cast<int>(std::ceil(grown.width() * scale)) + 2 * margin,
                 static_cast<int>(std::ceil(grown.height() * scale)) + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends this painter before the blur changes the image's pixels.
        QPainter layer(&image);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        layer.setBrush(shadow.color);
        layer.translate(margin, margin);
        layer.scale(scale, scale);
        // The corners grow with the spread, so the outline stays parallel to the box; a negative
        // spread can shrink them no further than square.
        const double radius = std::max(cornerRadius + shadow.spread, 0.0);
        layer.drawRoundedRect(QRectF(QPointF(0, 0), grown), radius, radius);
    }
    gaussianBlur(image, sigmaForBlurRadius(shadow.blurRadius) * scale);
    ++blurCount;
    // The cache owns its copy and may drop it at once if it costs too much, so the local image is
    // returned and not the cached one. The copy shares its pixels, and the minimum cost of 1 stops
    // tiny images from counting as free.
    shadowCache().insert(key, new QImage(image), std::max<int>(1, static_cast<int>(image.sizeInBytes() / 1024)));
    return image;
}

int boxShadowBlurCount() { return blurCount; }

void paintBoxShadow(QPainter& painter, const QRectF& box, double cornerRadius, const BoxShadow& shadow) {
    const QRectF grown = box.adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
    if (grown.width() <= 0 || grown.height() <= 0) {
        return;
    }
    // Under a plain scale and move, the blurred image is kept and reused.
    const QTransform transform = painter.deviceTransform();
    // One image fits only equal, positive scales on both axes; rotation, shear, mirroring and
    // uneven scaling go on to the path below.
    if (transform.type() <= QTransform::TxScale && std::abs(transform.m11() - transform.m22()) < 1e-9 &&
        transform.m11() > 0) {
        const double scale = transform.m11();
        const QImage image = boxShadowImage(box.size(), cornerRadius, shadow, scale);
        if (image.isNull()) {
            return;
        }
        // Turns the margin from image pixels back into painter units: 19 pixels at scale 2 are
        // 9.5. Dividing the image size by the scale likewise maps one image pixel to one device
        // pixel.
        const double margin = shadowImageMargin(shadow, scale) / scale;
        const QPointF topLeft = grown.topLeft() + shadow.offset - QPointF(margin, margin);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(topLeft, QSizeF(image.size()) / scale), image);
        painter.restore();
        return;
    }
    const double radius = std::max(cornerRadius + shadow.spread, 0.0);
    QPainterPath shape;
    if (radius > 0) {
        shape.addRoundedRect(grown, radius, radius);
    } else {
        shape.addRect(grown);
    }
    paintBlurredShape(painter, shape, shadow);
}

void paintCircleShadow(QPainter& painter, QPointF centre, double radius, const BoxShadow& shadow) {
    // The spread simply lengthens the radius; a negative one that uses it up leaves nothing to
    // paint.
    const double grown = radius + shadow.spread;
    if (grown <= 0 || shadow.color.alpha() == 0) {
        return;
    }
    painter.save();
    fillBlurredCircle(painter, centre + shadow.offset, grown, sigmaForBlurRadius(shadow.blurRadius), shadow.color);
    painter.restore();
}

void paintPathShadow(QPainter& painter, const QPainterPath& shape, const BoxShadow& shadow) {
    paintKeptShapeShadow(painter, shape, shadow);
}

double shadowReach(const BoxShadow& shadow) {
    // An upper bound for every direction: the offset counts with its full length, so 3, 4 adds 5
    // on each side. A negative spread counts as zero instead of reducing the room.
    return std::max(shadow.spread, 0.0) + 3.0 * sigmaForBlurRadius(shadow.blurRadius) +
           std::hypot(shadow.offset.x(), shadow.offset.y());
}

} // namespace zd
