/*
 * Draws text, icons and glowing boxes straight onto a painter, and splits a banner's drawing in
 * two: renderBannerImage runs a callback into a transparent image with room for the glow, and
 * drawBannerImage places that image at a scale and opacity. The size functions share the
 * renderer's rounding, so a repaint area can be found without rendering. Measuring and painting
 * text both go through bannerFont and so agree on the width.
 */
#include "screens/debug/widgets/banner_painting.h"

#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zd {

QFont bannerFont(double pixelSize, bool bold, bool italic) {
    QFont font(QStringLiteral("DejaVu Sans"));
    // Qt takes whole pixel sizes above zero only: 12.5 becomes 13, and 0.3 rounds to 0 and is
    // raised to 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

double textWidth(const std::string& text, double pixelSize, bool bold, bool italic) {
    return QFontMetricsF(bannerFont(pixelSize, bold, italic)).horizontalAdvance(QString::fromStdString(text));
}

void paintText(QPainter& painter, const QRectF& box, const QString& text, double pixelSize, bool bold,
               const QColor& color, int alignment, std::optional<QColor> glow, bool italic) {
    painter.save();
    const QFont font = bannerFont(pixelSize, bold, italic);
    painter.setFont(font);
    if (glow) {
        // The halo follows the letters' own outline.
        const QFontMetricsF metrics(font);
        const QRectF bounds = metrics.boundingRect(box, alignment, text);
        QPainterPath outline;
        // addText places the baseline, not the top, so the ascent is added to the top of the
        // laid-out text.
        outline.addText(QPointF(bounds.left(), bounds.top() + metrics.ascent()), font, text);
        paintPathShadow(painter, outline, BoxShadow{*glow, {}, pixelSize * 0.5, 0});
    }
    painter.setPen(color);
    painter.drawText(box, alignment, text);
    painter.restore();
}

void paintIcon(QPainter& painter, std::string_view name, const QRectF& box, double pixelSize, const QColor& color) {
    constexpr std::string_view suffix = "_outlined";
    // The name must be longer than the suffix, so that some base name remains. A base without a
    // glyph falls through to the plain drawing under the full name.
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
        const std::string_view base = name.substr(0, name.size() - suffix.size());
        if (const std::optional<char16_t> glyph = MaterialIcons::glyphNamed(base)) {
            const QPainterPath outline =
                MaterialIcons::path(*glyph, pixelSize, box.center() - QPointF(pixelSize, pixelSize) / 2.0);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::NoBrush);
            // The line grows with the icon, 3 pixels at size 42, but never gets thinner than 1.
            painter.setPen(QPen(color, std::max(1.0, pixelSize / 14.0)));
            painter.drawPath(outline);
            painter.restore();
            return;
        }
    }
    MaterialIcons::paintNamed(painter, name, box, pixelSize, color);
}

// Rounded up to whole pixels: a blur of 28 gives 48.8 and so 49.
double glowMargin(double glowBlur) { return std::ceil(glowBlur * 1.6 + 4); }

void paintGlowingBox(QPainter& painter, const QRectF& box, double radius, const QColor& top, const QColor& bottom,
                     const QColor& border, const QColor& glow, double glowBlur) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor halo = glow;
    // The halo's strength is fixed here; the alpha of the glow colour passed in is not used.
    halo.setAlphaF(0.55f);
    paintBoxShadow(painter, box, radius, BoxShadow{halo, {}, glowBlur, 2});
    paintBoxShadow(painter, box, radius, BoxShadow{QColor(0, 0, 0, 150), {0, 6}, 16, 0});
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 2));
    // Moved in by half of the 2-pixel pen, so the border's outer edge lies on the box.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

namespace {

QSize bannerImagePixels(QSizeF size, double margin, double dpr) {
    return {static_cast<int>(std::ceil((size.width() + 2 * margin) * dpr)),
            static_cast<int>(std::ceil((size.height() + 2 * margin) * dpr))};
}

} // namespace

QSizeF bannerImageSize(QSizeF size, double margin, double devicePixelRatio) {
    // The same floor of 1 as in renderBannerImage, or the two sizes would differ. A width of 100.2
    // with margin 49 at ratio 1.5 needs 297.3 pixels, takes 298, and is 198.67 wide again in
    // logical units.
    const double dpr = std::max(1.0, devicePixelRatio);
    return QSizeF(bannerImagePixels(size, margin, dpr)) / dpr;
}

QRect bannerImageBounds(QSizeF imageSize, QPointF centre, double scale) {
    if (scale <= 0 || imageSize.isEmpty()) {
        return {};
    }
    const QSizeF drawn = imageSize * scale;
    const QRectF box(centre - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    // Smooth scaling reaches into the pixel next to a fractional edge.
    return box.toAlignedRect().adjusted(-1, -1, 1, 1);
}

QImage renderBannerImage(QSizeF size, double margin, double devicePixelRatio,
                         const std::function<void(QPainter&)>& paint) {
    const double dpr = std::max(1.0, devicePixelRatio);
    QImage image(bannerImagePixels(size, margin, dpr), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that the callback draws in logical units.
    image.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels, so it must be cleared before blending onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Puts the banner's corner at the callback's origin; a glow reaching into negative coordinates
    // still lands on the image.
    painter.translate(margin, margin);
    paint(painter);
    painter.end();
    return image;
}

void drawBannerImage(QPainter& painter, const QImage& image, QPointF centre, double scale, double opacity) {
    if (image.isNull() || opacity <= 0 || scale <= 0) {
        return;
    }
    const QSizeF logical = QSizeF(image.size()) / image.devicePixelRatio();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.drawImage(QRectF(QPointF(-logical.width() / 2, -logical.height() / 2), logical), image);
    painter.restore();
}

} // namespace zd
