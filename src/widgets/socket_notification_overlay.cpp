/*
 * Draws short pop-ups over board cells when sockets fire, and keeps the set on screen in step with
 * a controller. The overlay listens to an add stream and a removal stream, stores the events in
 * m_shown, and has rebuild() create, re-place, delete and restack one child popup per stored
 * event. Each popup composes its banner, card miniature and optional text bar into one image when
 * it is constructed. After that the entrance clock only triggers repaints, which move, scale and
 * fade that image. Heights are measured before anything is painted, so the measuring and painting
 * methods must use the same fonts and paddings.
 */
#include "widgets/socket_notification_overlay.h"

#include "config/app_mode_config.h"
#include "main_platform_io.h"
#include "platform/asset_bundle.h"
#include "utils/easing.h"
#include "widgets/art_loader.h"
#include "widgets/elided_text.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace zd {

namespace {

// Shared by the banner's top corners, the bar's bottom corners and the frame's shadows, so the
// three outlines agree.
constexpr double kFrameRadius = 10;
constexpr double kBorder = 2;
// The picture is drawn this many times finer than a logical pixel, for the entrance's scale.
constexpr double kPictureResolution = 2;

// Reads the value as 0xAARRGGBB and keeps its alpha; the QColor constructor that takes a QRgb
// would ignore the alpha and give an opaque colour.
QColor argb(uint32_t value) { return QColor::fromRgba(value); }

// Replaces the colour's alpha rather than multiplying it, so an accent that is already translucent
// does not get fainter: 0.6 gives alpha 153 whatever it was before.
QColor withOpacity(QColor color, double opacity) {
    color.setAlpha(static_cast<int>(std::lround(255.0 * opacity)));
    return color;
}

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed paddings and to
// the popup's fixed width whatever the screen's DPI.
QFont textFont(int pixelSize, QFont::Weight weight, bool italic = false) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

// Both TriggeredBanner::height() and paint() take their font from here; a different font in one of
// them would leave the text off the space measured for it.
QFont bannerFont() {
    QFont font = textFont(12, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    return font;
}

QFont nameFont() { return textFont(12, QFont::Bold); }
QFont barFont() { return textFont(10, QFont::Normal, true); }

// A rectangle with only the top or only the bottom corners rounded.
QPainterPath roundedOnOneSide(const QRectF& box, double radius, bool top) {
    QPainterPath path;
    // The width is halved because two corners share it, but the height is not, since only one end
    // is rounded. With radius 10, a box 140 wide and 6 high gets r = 6.
    const double r = std::min({radius, box.width() / 2.0, box.height()});
    if (top) {
        path.moveTo(box.bottomLeft());
        path.lineTo(box.left(), box.top() + r);
        // Qt measures arc angles anticlockwise from three o'clock, so starting at 180 with a sweep
        // of -90 runs clockwise from the left edge to the top edge. The other arcs turn the same
        // way, which keeps the outline from crossing itself.
        path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
        path.lineTo(box.right() - r, box.top());
        path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(box.bottomRight());
    } else {
        path.moveTo(box.topLeft());
        path.lineTo(box.topRight());
        path.lineTo(box.right(), box.bottom() - r);
        path.arcTo(QRectF(box.right() - 2 * r, box.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        path.lineTo(box.left() + r, box.bottom());
        path.arcTo(QRectF(box.left(), box.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
    }
    path.closeSubpath();
    return path;
}

// Fills the band between the shape and the shape shrunk by the border width.
void paintBorder(QPainter& painter, const QRectF& box, double radius, bool topRounded, QColor color) {
    const QPainterPath outer = roundedOnOneSide(box, radius, topRounded);
    // The inner radius is smaller by the border width, 10 - 2 = 8, so both arcs share a centre and
    // the band stays equally thick around the corner. The max stops a radius below the border from
    // going negative.
    const QPainterPath inner = roundedOnOneSide(box.adjusted(kBorder, kBorder, -kBorder, -kBorder),
                                                std::max(radius - kBorder, 0.0), topRounded);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(outer.subtracted(inner));
}

} // namespace

// ---- TriggeredBanner ----

double TriggeredBanner::height() const { return kBorder + 4 + QFontMetricsF(bannerFont()).height() + 4 + kBorder; }

// Expects a box as high as height() returns: the line height plus 12, for 2 of border and 4 of
// padding at the top and at the bottom. The text box below takes off the same amounts.
void TriggeredBanner::paint(QPainter& painter, const QRectF& box) const {
    painter.save();
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, withOpacity(m_accent, 0.9));
    gradient.setColorAt(1, withOpacity(m_accent, 0.6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPath(roundedOnOneSide(box, kFrameRadius, true));
    paintBorder(painter, box, kFrameRadius, true, m_accent);

    const QFont font = bannerFont();
    const QRectF textBox = box.adjusted(kBorder, kBorder + 4, -kBorder, -kBorder - 4);
    const QPainterPath glyphs = centredTextPath({QStringLiteral("TRIGGERED!")}, font, textBox);
    paintPathShadow(painter, glyphs, BoxShadow{QColor(0, 0, 0, 138), QPointF(1, 1), 2, 0});
    // paintBorder left the accent colour as the brush, so white has to be set before the glyphs
    // are filled.
    painter.setBrush(Qt::white);
    painter.drawPath(glyphs);
    painter.restore();
}

// ---- CardArtBackground ----

CardArtBackground::CardArtBackground(const CardModelPtr& card) {
    // A missing card and a card without art both end up as an empty path, so neither pointer is
    // followed when null.
    const std::string path = card && card->art ? card->art->imagePath : std::string();
    const auto resolved = resolveArtFile(path);
    if (!resolved) {
        return;
    }
    m_image = loadArtImage(path);
    // The source changes only once an image has really loaded. A file that is found but cannot be
    // decoded therefore leaves the state at fallback, the value m_source starts with.
    if (!m_image.isNull()) {
        m_source = resolved->developerFile ? Source::developerFile : Source::asset;
    }
}

void CardArtBackground::paintFallback(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(0xFF424242));
    painter.drawRect(box);
    constexpr double kIcon = 40;
    painter.setBrush(argb(0xFF757575));
    painter.drawPath(
        MaterialIcons::path(MaterialIcons::style, kIcon, box.center() - QPointF(kIcon / 2.0, kIcon / 2.0)));
    painter.restore();
}

void CardArtBackground::paint(QPainter& painter, const QRectF& box) const {
    if (m_source == Source::fallback || m_image.isNull()) {
        paintFallback(painter, box);
        return;
    }
    painter.save();
    // Intersecting keeps the clip the caller has already set; replacing it would let the art spill
    // outside the area the miniature allows.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF natural = m_image.size();
    // A developer file keeps this natural size, one image pixel to one logical pixel, centred and
    // cropped by the clip, or with the background showing round it if it is smaller than the box.
    QSizeF drawn = natural;
    if (m_source == Source::asset) {
        // Covers the whole box.
        const double scale = std::max(box.width() / natural.width(), box.height() / natural.height());
        drawn = natural * scale;
    }
    const QRectF target(box.center() - QPointF(drawn.width() / 2.0, drawn.height() / 2.0), drawn);
    painter.drawImage(target, m_image);
    painter.restore();
}

// ---- MiniCardPreview ----

MiniCardPreview::MiniCardPreview(const SocketNotificationEvent& event, QColor accent)
    : m_card(event.card), m_name(QString::fromStdString(event.socketName)), m_accent(accent) {
    // The art object exists whenever there is a card, even one without a picture. Such a card
    // shows the grey fallback, while the accent gradient in paint() is for an event with no card
    // at all.
    if (m_card) {
        m_art.emplace(m_card);
    }
}

// The match is exact and case-sensitive, so a type in another spelling falls through to the
// question mark.
char16_t MiniCardPreview::typeIconFor(const CardModelPtr& card) {
    const std::string type = card ? card->type : std::string("spell");
    if (type == "unit") {
        return MaterialIcons::person;
    }
    if (type == "spell") {
        return MaterialIcons::autoFixHigh;
    }
    if (type == "item") {
        return MaterialIcons::shield;
    }
    if (type == "building") {
        return MaterialIcons::home;
    }
    return MaterialIcons::helpOutline;
}

QStringList MiniCardPreview::nameLines(double width) const { return elidedLines(m_name, nameFont(), width, 2); }

// Paints from back to front: base and side strips, art or gradient, shade, badges, then the name.
// The order matters because the shade would otherwise darken the badges and the text.
void MiniCardPreview::paint(QPainter& painter, const QRectF& box) const {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(0xFF212121));
    painter.drawRect(box);
    painter.setBrush(m_accent);
    painter.drawRect(QRectF(box.left(), box.top(), kBorder, box.height()));
    painter.drawRect(QRectF(box.right() - kBorder, box.top(), kBorder, box.height()));

    const QRectF inner = box.adjusted(kBorder, 0, -kBorder, 0);
    // Keeps everything that follows off the accent strips on the left and right; the clip lasts
    // until the final restore.
    painter.setClipRect(inner, Qt::IntersectClip);
    if (m_art) {
        m_art->paint(painter, inner);
    } else {
        QLinearGradient gradient(inner.topLeft(), inner.bottomLeft());
        gradient.setColorAt(0, withOpacity(m_accent, 0.3));
        gradient.setColorAt(1, QColor(0, 0, 0, 204));
        painter.setBrush(gradient);
        painter.drawRect(inner);
    }
    QLinearGradient shade(inner.topLeft(), inner.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    // The second transparent stop keeps the upper part of the art clear. In a box 100 high nothing
    // is darkened down to 40, and from there the black rises to alpha 179 at the bottom, behind
    // the name.
    shade.setColorAt(0.4, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 179));
    painter.setBrush(shade);
    painter.drawRect(inner);

    // The type badge, top left.
    constexpr double kInset = 4;
    constexpr double kBadgePadding = 3;
    constexpr double kTypeIcon = 14;
    const QRectF typeBadge(inner.left() + kInset, inner.top() + kInset, kTypeIcon + 2 * kBadgePadding,
                           kTypeIcon + 2 * kBadgePadding);
    painter.setBrush(QColor(0, 0, 0, 138));
    painter.drawRoundedRect(typeBadge, 4, 4);
    painter.setBrush(m_accent);
    painter.drawPath(
        MaterialIcons::path(typeIcon(), kTypeIcon, typeBadge.topLeft() + QPointF(kBadgePadding, kBadgePadding)));

    // The cost badge, top right, only for a card.
    if (m_card) {
        const QFont costFont = textFont(11, QFont::Bold);
        const QFontMetricsF metrics(costFont);
        const QString cost = QString::number(m_card->cost);
        constexpr double kBolt = 12;
        // Padding 4, bolt 12, gap 2, the digits, padding 4: 22 plus the width of the number. The
        // badge is placed from its right edge, so a longer cost grows to the left.
        const double width = 4 + kBolt + 2 + metrics.horizontalAdvance(cost) + 4;
        const double height = std::max(kBolt, metrics.height()) + 4;
        const QRectF costBadge(inner.right() - kInset - width, inner.top() + kInset, width, height);
        painter.setBrush(QColor(0, 0, 0, 138));
        painter.drawRoundedRect(costBadge, 4, 4);
        painter.setBrush(argb(0xFFFFD54F));
        painter.drawPath(MaterialIcons::path(MaterialIcons::bolt, kBolt,
                                             QPointF(costBadge.left() + 4, costBadge.center().y() - kBolt / 2.0)));
        QPainterPath digits;
        // addText takes the baseline, not the top of the text. Going up half the line height from
        // the centre finds the top of the line, and adding the ascent gives the baseline.
        digits.addText(QPointF(costBadge.left() + 4 + kBolt + 2,
                               costBadge.center().y() - metrics.height() / 2.0 + metrics.ascent()),
                       costFont, cost);
        painter.setBrush(Qt::white);
        painter.drawPath(digits);
    }

    // The socket name along the bottom.
    constexpr double kNameInset = 6;
    const QFont font = nameFont();
    const double nameWidth = inner.width() - 2 * kNameInset;
    const QStringList lines = nameLines(nameWidth);
    const double nameHeight = QFontMetricsF(font).height() * static_cast<double>(lines.size());
    // The box is anchored to the bottom and as high as the lines need, so a second line pushes the
    // name upwards instead of out of the miniature.
    const QRectF nameBox(inner.left() + kNameInset, inner.bottom() - kNameInset - nameHeight, nameWidth, nameHeight);
    const QPainterPath glyphs = centredTextPath(lines, font, nameBox);
    paintPathShadow(painter, glyphs, BoxShadow{Qt::black, QPointF(0, 0), 4, 0});
    painter.setBrush(Qt::white);
    painter.drawPath(glyphs);
    painter.restore();
}

// ---- EffectDescriptionBar ----

namespace {
constexpr double kBarPaddingX = 8;
constexpr double kBarPaddingY = 6;
} // namespace

EffectDescriptionBar::EffectDescriptionBar(QString text, const SocketNotificationStyle& style)
    : m_text(std::move(text)), m_style(style) {}

// The width is that of the whole bar; border and padding come off both sides here, so 140 leaves
// 120 for the text. heightFor() and paint() both wrap through this method, and must be given the
// same width or the text will not fit the measured height.
QStringList EffectDescriptionBar::lines(double width) const {
    // The whole text, wrapped: what an effect does is never cut short.
    return elidedLines(m_text, barFont(), width - 2 * (kBorder + kBarPaddingX), std::numeric_limits<int>::max());
}

// Adds 16 to the height of the wrapped lines: 2 of border and 6 of padding, above and below.
double EffectDescriptionBar::heightFor(double width) const {
    return 2 * (kBorder + kBarPaddingY) + QFontMetricsF(barFont()).height() * static_cast<double>(lines(width).size());
}

void EffectDescriptionBar::paint(QPainter& painter, const QRectF& box) const {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(m_style.backgroundColor));
    painter.drawPath(roundedOnOneSide(box, kFrameRadius, false));
    paintBorder(painter, box, kFrameRadius, false, argb(m_style.accentColor));
    const QRectF textBox =
        box.adjusted(kBorder + kBarPaddingX, kBorder + kBarPaddingY, -kBorder - kBarPaddingX, -kBorder - kBarPaddingY);
    painter.setBrush(argb(m_style.textColor));
    painter.drawPath(centredTextPath(lines(box.width()), barFont(), textBox));
    painter.restore();
}

// ---- SocketNotificationPopup ----

namespace {
const BoxShadow& dropShadow() {
    static const BoxShadow shadow{QColor(0, 0, 0, 128), QPointF(0, 6), 12, 0};
    return shadow;
}
// By shadowReach's formula this glow extends 4 + 3 * 10 = 34 beyond the frame and the drop shadow
// 3 * 6 + 6 = 24, so the glow decides the picture's margin.
BoxShadow frameGlow(const SocketNotificationStyle& style) {
    return BoxShadow{argb(style.glowColor), QPointF(0, 0), 20, 4};
}
} // namespace

// The members are initialised in the order the class declares them. The style, banner and preview
// all read m_event, not the parameter, which has been moved from by then, so m_event must stay
// declared before them.
SocketNotificationPopup::SocketNotificationPopup(SocketNotificationEvent event, CornerFunction cornerFor,
                                                 double cellSize, QWidget* parent)
    : QWidget(parent), m_event(std::move(event)), m_cornerFor(std::move(cornerFor)), m_cellSize(cellSize),
      m_style(m_event.style()), m_banner(argb(m_style.accentColor)), m_preview(m_event, argb(m_style.accentColor)),
      m_entrance(std::chrono::milliseconds(kEntranceMs), this) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (m_event.effectText && !m_event.effectText->empty()) {
        m_bar.emplace(QString::fromStdString(*m_event.effectText), m_style);
    }
    // Needs m_bar to be decided already, because the bar adds to the height, and must come before
    // relayout(), which uses the content size and margin set here.
    buildPicture();
    connect(&m_entrance, &AnimationClock::changed, this, [this] { update(); });
    m_entrance.forward();
    relayout();
}

// With the default reserve of 180, a cell of 60 at (100, 200) gives left 100 + 30 - 70 = 60 and
// top 20. At y = 100 the top would be -80, so the popup goes below instead, at 100 + 60 + 8 = 168.
QRectF SocketNotificationPopup::placement(QPointF anchor, double cellSize, QSizeF screen, double height) {
    // A pop-up taller than the reserved height keeps the same 8 clear of its cell as below it.
    const double reserved = std::max(height + 8, kPlacementHeight);
    double left = anchor.x() + cellSize / 2.0 - kWidth / 2.0;
    // The left limit is applied last and so wins on a screen too narrow for both margins: the
    // popup then starts at 4 and runs over on the right. The vertical clamp favours the top edge
    // in the same way.
    left = std::max(std::min(left, screen.width() - (kWidth + 4)), 4.0);
    double top = anchor.y() - reserved;
    if (top < 0) {
        top = anchor.y() + cellSize + 8;
    }
    top = std::max(std::min(top, screen.height() - reserved), 0.0);
    return QRectF(left, top, kWidth, reserved);
}

void SocketNotificationPopup::setCellGeometry(CornerFunction cornerFor, double cellSize) {
    m_cornerFor = std::move(cornerFor);
    m_cellSize = cellSize;
    relayout();
}

void SocketNotificationPopup::relayout() {
    // The screen is the window that shows the board, in the parent's coordinates.
    QRectF screen(QPointF(0, 0), QSizeF(size()));
    if (QWidget* host = parentWidget()) {
        QWidget* shown = host->window();
        // Without a parent the popup's own size stands in for the screen. With one, the window's
        // origin is mapped into the parent's coordinates: a parent lying 50 below the window's top
        // gives (0, -50).
        screen = QRectF(host->mapFrom(shown, QPoint(0, 0)), QSizeF(shown->size()));
    }
    // placement() works from a screen origin of (0, 0), so the origin is subtracted from the
    // anchor here and added back to the result. An empty corner function counts as a cell at (0,
    // 0) instead of being called, which would throw.
    const QPointF anchor = (m_cornerFor ? m_cornerFor(m_event.position) : QPointF(0, 0)) - screen.topLeft();
    m_restingTopLeft =
        placement(anchor, m_cellSize, screen.size(), m_contentSize.height()).topLeft() + screen.topLeft();

    // Room for the frame's shadows and for every pose of the entrance: half its height below, the
    // overshoot above and the scale past 1.
    const double margin = m_pictureMargin + 0.1 * kWidth;
    const double h = m_contentSize.height();
    // The widget must cover every pose, since painting outside its geometry is cut off. With a
    // margin of 34 + 14 = 48, it reaches 48 + 0.15 h above the resting place and 48 + 0.6 h below
    // the content's end, enough for the start half a height down.
    const QRectF reach(m_restingTopLeft.x() - margin, m_restingTopLeft.y() - margin - 0.15 * h, kWidth + 2 * margin,
                       h + 2 * margin + 0.75 * h);
    // Rounds outwards to whole pixels, so a fractional resting position loses nothing at the
    // edges.
    setGeometry(reach.toAlignedRect());
    update();
}

QRectF SocketNotificationPopup::restingRect() const { return QRectF(m_restingTopLeft, m_contentSize); }

double SocketNotificationPopup::entranceOpacity() const { return CubicEasing::easeOut.transform(entranceProgress()); }

// For a height of 160, a curve value of 0 gives 80, 0.5 gives 40 and 1 gives 0; an overshoot to
// 1.1 gives -8.
double SocketNotificationPopup::entranceSlide() const {
    return m_contentSize.height() / 2.0 * (1.0 - CubicEasing::easeOutBack.transform(entranceProgress()));
}

// Uses the same curve as the slide, so both overshoot together: 0.6 at the start, 1 at rest, and
// 1.04 if the curve reaches 1.1.
double SocketNotificationPopup::entranceScale() const {
    return 0.6 + 0.4 * CubicEasing::easeOutBack.transform(entranceProgress());
}

void SocketNotificationPopup::buildPicture() {
    const double bannerHeight = m_banner.height();
    const double barHeight = m_bar ? m_bar->heightFor(kWidth) : 0.0;
    m_contentSize = QSizeF(kWidth, bannerHeight + MiniCardPreview::kHeight + barHeight);
    const BoxShadow glow = frameGlow(m_style);
    m_pictureMargin = std::ceil(std::max(shadowReach(glow), shadowReach(dropShadow())));

    const QSizeF full(m_contentSize.width() + 2 * m_pictureMargin, m_contentSize.height() + 2 * m_pictureMargin);
    // With a margin of 34 the image is (140 + 68) * 2 = 416 pixels wide.
    m_picture = QImage((full * kPictureResolution).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has uninitialised pixels, and the corners and margins are not
    // fully painted over, so it has to be cleared first.
    m_picture.fill(Qt::transparent);
    QPainter painter(&m_picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kPictureResolution, kPictureResolution);
    // Puts the frame's top-left at (0, 0), in logical units because the scale is already set. The
    // shadows then fall at negative coordinates, inside the margin.
    painter.translate(m_pictureMargin, m_pictureMargin);

    const QRectF frame(QPointF(0, 0), m_contentSize);
    // Both shadows go under the content, which covers their middle and leaves only the part
    // outside the frame showing.
    paintBoxShadow(painter, frame, kFrameRadius, glow);
    paintBoxShadow(painter, frame, kFrameRadius, dropShadow());
    m_banner.paint(painter, QRectF(0, 0, kWidth, bannerHeight));
    m_preview.paint(painter, QRectF(0, bannerHeight, kWidth, MiniCardPreview::kHeight));
    if (m_bar) {
        m_bar->paint(painter, QRectF(0, bannerHeight + MiniCardPreview::kHeight, kWidth, barHeight));
    }
}

void SocketNotificationPopup::paintEvent(QPaintEvent*) {
    // Painter opacity is defined from 0 to 1, and the clamp holds the curve's result there. At 0
    // nothing would be visible, so the drawing is skipped.
    const double opacity = std::clamp(entranceOpacity(), 0.0, 1.0);
    if (opacity <= 0.0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    // The widget sits at whole pixels while the resting place may be fractional; this difference
    // carries the fraction into the drawing.
    const QPointF local = m_restingTopLeft - QPointF(pos());
    const double scale = entranceScale();
    painter.translate(local + QPointF(0, entranceSlide()));
    // Moves the origin to the content's centre, scales, and moves back, so the popup grows from
    // its middle. The slide is applied before the scale and therefore stays in unscaled pixels.
    painter.translate(m_contentSize.width() / 2.0, m_contentSize.height() / 2.0);
    painter.scale(scale, scale);
    painter.translate(-m_contentSize.width() / 2.0, -m_contentSize.height() / 2.0);
    // The target is in logical units and includes the margin, so the finer picture is shrunk to
    // size and the frame lands exactly at the origin.
    painter.drawImage(QRectF(-m_pictureMargin, -m_pictureMargin, m_contentSize.width() + 2 * m_pictureMargin,
                             m_contentSize.height() + 2 * m_pictureMargin),
                      m_picture);
}

// ---- SocketNotificationOverlay ----

SocketNotificationOverlay::SocketNotificationOverlay(const SocketNotificationController& controller,
                                                     CornerFunction cornerFor, double cellSize, QWidget* parent)
    : QWidget(parent), m_cornerFor(std::move(cornerFor)), m_cellSize(cellSize) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_addedSubscription =
        controller.notificationStream().listen([this](const SocketNotificationEvent& event) { onAdded(event); });
    m_removedSubscription = controller.removalStream().listen([this](const std::string& id) { onRemoved(id); });
    // What already runs shows at once.
    m_shown.setEntries(controller.activeNotifications());
    // setEntries() only stores the events; the popups for them are made here.
    rebuild();
}

// The mapping is stored as well as passed on, because rebuild() gives it to popups created later.
void SocketNotificationOverlay::setCellGeometry(CornerFunction cornerFor, double cellSize) {
    m_cornerFor = std::move(cornerFor);
    m_cellSize = cellSize;
    for (const auto& [id, popup] : m_shown.widgets()) {
        popup->setCellGeometry(m_cornerFor, m_cellSize);
    }
}

// A popup's place depends on the window's size, so each one is placed again even though its cell
// may not have moved.
void SocketNotificationOverlay::resizeEvent(QResizeEvent*) {
    for (const auto& [id, popup] : m_shown.widgets()) {
        popup->relayout();
    }
}

// Events that fail the test are dropped, not set aside, so a later test that can see their cells
// does not bring them back. Entries are only ever removed here, which is why comparing the sizes
// is enough to tell whether a rebuild is needed.
void SocketNotificationOverlay::setSightTest(ViewSightTest sees) {
    m_sees = std::move(sees);
    SocketNotificationController::Notifications kept = m_shown.entries();
    std::erase_if(kept, [this](const auto& entry) { return !viewSees(m_sees, entry.second.position); });
    if (kept.size() != m_shown.entries().size()) {
        m_shown.setEntries(std::move(kept));
        rebuild();
    }
}

void SocketNotificationOverlay::onAdded(const SocketNotificationEvent& event) {
    if (!viewSees(m_sees, event.position)) {
        return;
    }
    m_shown.put(event.id, event);
    rebuild();
}

// An event that was turned away by the sight test was never stored, so its removal finds nothing
// and causes no rebuild.
void SocketNotificationOverlay::onRemoved(const std::string& id) {
    if (m_shown.remove(id)) {
        rebuild();
    }
}

// Brings the popups in line with the stored entries; call it after each change to them. Popups
// that are still wanted are kept and only placed again, so their entrance does not restart.
void SocketNotificationOverlay::rebuild() {
    m_shown.dropUnshown();
    for (const auto& [id, event] : m_shown.entries()) {
        SocketNotificationPopup* popup = popupFor(id);
        if (popup == nullptr) {
            // The overlay becomes the Qt parent and so owns the popup, while m_shown holds a plain
            // pointer to it.
            popup = new SocketNotificationPopup(event, m_cornerFor, m_cellSize, this);
            m_shown.setWidget(id, popup);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            popup->show();
        } else {
            popup->relayout();
        }
    }
    // The widget map is sorted by id, not by arrival, so the stacking has to be taken from the
    // entries once every popup exists.
    m_shown.raiseInOrder();
}

} // namespace zd
