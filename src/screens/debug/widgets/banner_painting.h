#pragma once

// The drawing shared by the match screen's banners and overlays: text and icons at a pixel size,
// the glowing gradient box they stand on, and a banner drawn once into an image so that a zoom or
// fade only scales and blends that image.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QFont;
class QPainter;

namespace zd {

// The text face of the banners at a pixel size.
QFont bannerFont(double pixelSize, bool bold, bool italic = false);
double textWidth(const std::string& text, double pixelSize, bool bold, bool italic = false);

// Text in the box with the alignment; with a glow colour, a soft halo of it behind the letters.
void paintText(QPainter& painter, const QRectF& box, const QString& text, double pixelSize, bool bold,
               const QColor& color, int alignment, std::optional<QColor> glow = std::nullopt, bool italic = false);
// An icon of the icon font by name, centred in the box; a name ending in "_outlined" draws the
// outline of the named icon.
void paintIcon(QPainter& painter, std::string_view name, const QRectF& box, double pixelSize, const QColor& color);

// A rounded box with a vertical gradient from top to bottom, a 2-px border and a glow around it.
void paintGlowingBox(QPainter& painter, const QRectF& box, double radius, const QColor& top, const QColor& bottom,
                     const QColor& border, const QColor& glow, double glowBlur = 28);

// Room a glow of that blur needs around its box.
double glowMargin(double glowBlur = 28);

// A banner of the given size (without its glow margin) drawn by paint into an image at the
// device pixel ratio; paint draws with its origin at the banner's top-left corner.
QImage renderBannerImage(QSizeF size, double margin, double devicePixelRatio,
                         const std::function<void(QPainter&)>& paint);
// Draws such an image centred on centre, scaled about it and at the opacity.
void drawBannerImage(QPainter& painter, const QImage& image, QPointF centre, double scale, double opacity);
// The logical size of the image renderBannerImage makes for these arguments.
QSizeF bannerImageSize(QSizeF size, double margin, double devicePixelRatio);
// The whole pixels drawBannerImage can touch with an image of that logical size (smoothing
// included): what a banner that moves or fades repaints, instead of its whole overlay.
QRect bannerImageBounds(QSizeF imageSize, QPointF centre, double scale);

} // namespace zd
