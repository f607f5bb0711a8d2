/*
 * Covers the scene with a dimming layer and one framed picture with an optional caption, and fades
 * between pictures as the inputs change. New inputs become an optional content, which goes to the
 * switcher keyed by its path; the switcher's changes come back as a repaint and a fresh
 * click-through state. Painting then asks the switcher for what is on show, and each content
 * computes its layout and draws itself at the given opacity and offset. Layout and painting share
 * one kept image, so both must be given the same area and pixel ratio.
 */
#include "screens/story/widgets/illustration_overlay.h"

#include "utils/easing.h"
#include "widgets/art_loader.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zd {

namespace {

constexpr double kFrameRadius = 12.0;
constexpr double kCaptionGap = 12.0;
constexpr double kAreaPadding = 32.0;
constexpr double kCaptionPaddingX = 16.0;
constexpr double kCaptionPaddingY = 8.0;
constexpr double kSlideFraction = 0.1;

QFont illustrationCaptionFont() {
    QFont font;
    font.setPixelSize(14);
    font.setItalic(true);
    return font;
}

QFont illustrationMissingFont() {
    QFont font;
    font.setPixelSize(12);
    return font;
}

// Shrinks a size into the limit with its proportions kept, but never enlarges it: 300 x 200 stays
// as it is in 700 x 300 and becomes 210 x 140 in 210 x 150.
QSizeF illustrationCapped(QSizeF size, QSizeF limit) {
    if (size.width() <= limit.width() && size.height() <= limit.height()) {
        return size;
    }
    return size.scaled(limit, Qt::KeepAspectRatio);
}

QSize illustrationPixels(QSizeF size, qreal ratio) {
    return {std::max(1, static_cast<int>(std::floor(size.width() * ratio))),
            std::max(1, static_cast<int>(std::floor(size.height() * ratio)))};
}

} // namespace

IllustrationAlignment illustrationAlignment(std::string_view position) {
    if (position == "top") {
        return IllustrationAlignment::topCenter;
    }
    if (position == "bottom") {
        return IllustrationAlignment::bottomCenter;
    }
    if (position == "left") {
        return IllustrationAlignment::centerLeft;
    }
    if (position == "right") {
        return IllustrationAlignment::centerRight;
    }
    return IllustrationAlignment::center;
}

bool isSvgIllustration(std::string_view path) {
    constexpr std::string_view suffix = ".svg";
    // Must come before the subtraction below, which would wrap round for a path shorter than the
    // suffix.
    if (path.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = path.substr(path.size() - suffix.size());
    // Only the path's side is lower-cased, so the suffix must stay in lower case. The cast is
    // needed because tolower is undefined for negative char values, which bytes outside ASCII can
    // be.
    return std::equal(tail.begin(), tail.end(), suffix.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

IllustrationContent::IllustrationContent(std::string path, std::optional<std::string> caption,
                                         IllustrationAlignment alignment, double scale, bool isSvg)
    : m_path(std::move(path)), m_caption(std::move(caption)), m_alignment(alignment), m_scale(scale), m_isSvg(isSvg) {}

std::string IllustrationContent::assetPath(const std::string& path) { return "assets/story/illustrations/" + path; }

QSizeF IllustrationContent::maxFrameSize(QSizeF area) const {
    // A negative scale counts as 0, so no frame gets a negative size. At a scale of 1 an area of
    // 1000 x 600 gives 700 x 300.
    const double scale = std::max(m_scale, 0.0);
    return {area.width() * 0.7 * scale, area.height() * 0.5 * scale};
}

const QImage& IllustrationContent::picture(QSizeF area, qreal ratio) const {
    const QSize pixels = illustrationPixels(maxFrameSize(area), ratio);
    // The kept image is good for one pixel size. A default QSize is -1 x -1 and a wanted size is
    // at least 1 x 1, so the first call always reads the picture.
    if (pixels != m_pictureFor) {
        // Noted before the result is known, so a picture that cannot be read is not tried again on
        // every paint, only when the size changes.
        m_pictureFor = pixels;
        // Both readers resolve the path inside the assets folder only; a path that leaves it, or
        // names no readable picture, gives nothing.
        m_picture = m_isSvg ? scaledSvgArt(assetPath(m_path), pixels, ArtFit::contain)
                            : scaledArt(assetPath(m_path), pixels, ArtFit::contain);
        if (!m_picture.isNull()) {
            // Lets the layout take the frame from the image in logical units: 1400 pixels at a
            // ratio of 2 make a frame 700 wide.
            m_picture.setDevicePixelRatio(ratio);
        }
    }
    return m_picture;
}

// Needs a caption to be set; layout() checks that before it calls. The text may wrap at 200 less
// the padding, 168, even when the frame is narrower than that.
QSizeF IllustrationContent::captionSize(QSizeF area) const {
    const double maxWidth = std::max(200.0, maxFrameSize(area).width());
    const QFontMetricsF metrics(illustrationCaptionFont());
    // The height of 10000 is only ample room for the wrapped lines; the result holds the space
    // they really take.
    const QRectF text = metrics.boundingRect(QRectF(0, 0, maxWidth - 2 * kCaptionPaddingX, 10000),
                                             Qt::AlignHCenter | Qt::TextWordWrap, QString::fromStdString(*m_caption));
    return {std::ceil(text.width()) + 2 * kCaptionPaddingX, std::ceil(text.height()) + 2 * kCaptionPaddingY};
}

// Frame and caption are placed as one column. In an area of 1000 x 600, a missing box of 300 x 200
// with a caption of 240 x 36 makes a column of 300 x 248; centred, its top is 300 - 124 = 176, the
// frame ends at 376 and the caption starts at 388.
IllustrationContent::Layout IllustrationContent::layout(QSizeF area, qreal ratio) const {
    Layout layout;
    const QSizeF limit = maxFrameSize(area);
    const QImage& image = picture(area, ratio);
    QSizeF frame;
    if (!image.isNull()) {
        layout.pictureShown = true;
        frame = image.deviceIndependentSize();
    } else {
        // Only a raster picture gets the message box, but an unreadable vector one still takes the
        // same frame size.
        layout.missingBox = !m_isSvg;
        frame = illustrationCapped(kMissingBoxSize, limit);
    }
    QSizeF column = frame;
    QSizeF caption;
    if (m_caption && !m_caption->empty()) {
        caption = captionSize(area);
        column = {std::max(frame.width(), caption.width()), frame.height() + kCaptionGap + caption.height()};
    }
    const QRectF room = QRectF(QPointF(0, 0), area).adjusted(kAreaPadding, kAreaPadding, -kAreaPadding, -kAreaPadding);
    double left = room.center().x() - column.width() / 2;
    double top = room.center().y() - column.height() / 2;
    // Each case moves one axis to the edge of the padded room; the other stays centred.
    switch (m_alignment) {
    case IllustrationAlignment::topCenter:
        top = room.top();
        break;
    case IllustrationAlignment::bottomCenter:
        top = room.bottom() - column.height();
        break;
    case IllustrationAlignment::centerLeft:
        left = room.left();
        break;
    case IllustrationAlignment::centerRight:
        left = room.right() - column.width();
        break;
    case IllustrationAlignment::center:
        break;
    }
    // Frame and caption share this line, so the narrower is centred on the wider even at a side.
    // With a frame of 300 and a caption of 400 on the left, the column starts at 32, the middle is
    // 232 and the frame starts at 82.
    const double middle = left + column.width() / 2;
    layout.frame = QRectF(middle - frame.width() / 2, top, frame.width(), frame.height());
    // Without a caption the size is still the default one, which counts as empty, so the layout
    // carries no caption rectangle.
    if (!caption.isEmpty()) {
        layout.caption = QRectF(middle - caption.width() / 2, layout.frame.bottom() + kCaptionGap, caption.width(),
                                caption.height());
    }
    return layout;
}

void IllustrationContent::paint(QPainter& painter, QSizeF area, qreal ratio) const {
    // The cover is part of each content, so it fades in and out together with its picture.
    painter.fillRect(QRectF(QPointF(0, 0), area), QColor::fromRgbF(0, 0, 0, 0.5));
    const Layout shape = layout(area, ratio);
    const QRectF frame = shape.frame;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor glow = QColor::fromRgba(kGlowColor);
    glow.setAlphaF(0.4);
    paintBoxShadow(painter, frame, kFrameRadius, BoxShadow{glow, {}, 20, 4});

    QPainterPath rounded;
    rounded.addRoundedRect(frame, kFrameRadius, kFrameRadius);
    if (shape.pictureShown) {
        // A save of its own, so the rounded clip ends before the border is drawn.
        painter.save();
        painter.setClipPath(rounded, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The same area and ratio as in layout() return the kept image, whose logical size is the
        // frame's, so the corner alone places it.
        painter.drawImage(frame.topLeft(), picture(area, ratio));
        painter.restore();
    } else if (shape.missingBox) {
        painter.fillPath(rounded, QColor::fromRgba(kMissingBoxColor));
        const QColor grey = QColor::fromRgba(kMissingTextColor);
        const QFont font = illustrationMissingFont();
        const QString text = QStringLiteral("Image not found:\n") + QString::fromStdString(m_path);
        const QRectF textBox = QFontMetricsF(font).boundingRect(frame.adjusted(12, 0, -12, 0).toRect(),
                                                                Qt::AlignHCenter | Qt::TextWordWrap, text);
        // Icon, gap and text are centred as one block. Text 30 high makes 86, so in a frame 200
        // high the icon starts at 57 and the text, 56 further down, at 113.
        const double block = 48 + 8 + textBox.height();
        const double top = frame.center().y() - block / 2;
        MaterialIcons::paintNamed(painter, "image_not_supported", QRectF(frame.left(), top, frame.width(), 48), 48,
                                  grey);
        painter.setFont(font);
        painter.setPen(grey);
        painter.drawText(QRectF(frame.left() + 12, top + 56, frame.width() - 24, textBox.height() + 2),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.3), 2));
    // A pen is centred on its path, so the 2 px border is drawn 1 px further in, with a radius 1
    // smaller, to end at the frame's edge.
    painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), kFrameRadius - 1, kFrameRadius - 1);

    if (shape.caption) {
        const QRectF box = *shape.caption;
        QColor border = QColor::fromRgba(kGlowColor);
        border.setAlphaF(0.5);
        painter.setPen(QPen(border, 1));
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.7));
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.setFont(illustrationCaptionFont());
        painter.setPen(QColor::fromRgbF(1, 1, 1, 0.7));
        // Takes off the padding that captionSize() added, so the text wraps as it was measured.
        painter.drawText(box.adjusted(kCaptionPaddingX, kCaptionPaddingY, -kCaptionPaddingX, -kCaptionPaddingY),
                         Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(*m_caption));
    }
    painter.restore();
}

// The switcher is built from m_inputs, not from the moved-from parameter, so m_inputs must stay
// declared before m_switcher.
IllustrationOverlay::IllustrationOverlay(IllustrationInputs inputs, QWidget* parent, Ticker& ticker)
    : QWidget(parent), m_inputs(std::move(inputs)),
      m_switcher(
          contentFor(m_inputs) ? StageSwitcher<Content>::Key(*m_inputs.path) : std::nullopt, contentFor(m_inputs),
          kDuration, [this] { onSwitcherChanged(); }, ticker) {
    setAttribute(Qt::WA_TransparentForMouseEvents, !showsContent());
}

// A content exists only for visible inputs with a path, which is why callers may read the path
// once they have one.
IllustrationOverlay::Content IllustrationOverlay::contentFor(const IllustrationInputs& inputs) {
    if (!inputs.isVisible || !inputs.path) {
        return std::nullopt;
    }
    return IllustrationContent(*inputs.path, inputs.caption, illustrationAlignment(inputs.position), inputs.scale,
                               isSvgIllustration(*inputs.path));
}

void IllustrationOverlay::setInputs(IllustrationInputs inputs) {
    m_inputs = std::move(inputs);
    // Set before show(), so the change that starts there already runs at this speed.
    m_switcher.setDuration(m_inputs.transition == "none" ? std::chrono::milliseconds(0) : kDuration);
    Content content = contentFor(m_inputs);
    // The key has to be taken before the content is moved away on the next step.
    StageSwitcher<Content>::Key key = content ? StageSwitcher<Content>::Key(content->path()) : std::nullopt;
    m_switcher.show(std::move(key), std::move(content));
    onSwitcherChanged();
}

// The entries point at contents the switcher holds and do not own them, so use them before the
// switcher changes again.
std::vector<IllustrationOverlay::Shown> IllustrationOverlay::shownContents() const {
    std::vector<Shown> shown;
    const bool slide = m_inputs.transition == "slide";
    for (const auto& picture : m_switcher.shown()) {
        const Content& content = *picture.payload;
        if (!content) {
            continue;
        }
        Shown entry{&*content, picture.value, 0.0, picture.outgoing};
        if (slide) {
            // The value that sets the opacity also sets the offset: in a widget 600 high a picture
            // starts 60 below its place and reaches it as the value nears 1. Pictures on their way
            // out are shifted too.
            entry.offsetY = (1.0 - CubicEasing::easeOutCubic.transform(picture.value)) * kSlideFraction * height();
        }
        shown.push_back(entry);
    }
    return shown;
}

// Pictures on their way out count as well, so clicks stay blocked until the last one has left the
// switcher.
bool IllustrationOverlay::showsContent() const {
    const auto pictures = m_switcher.shown();
    return std::any_of(pictures.begin(), pictures.end(),
                       [](const auto& picture) { return picture.payload->has_value(); });
}

void IllustrationOverlay::onSwitcherChanged() {
    setAttribute(Qt::WA_TransparentForMouseEvents, !showsContent());
    update();
}

void IllustrationOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSizeF area = size();
    for (const Shown& shown : shownContents()) {
        if (shown.opacity <= 0.0) {
            continue;
        }
        painter.save();
        painter.setOpacity(std::clamp(shown.opacity, 0.0, 1.0));
        painter.translate(0, shown.offsetY);
        shown.content->paint(painter, area, devicePixelRatioF());
        painter.restore();
    }
}

// The cover takes every click while a picture shows (the widget lets clicks through otherwise).
void IllustrationOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void IllustrationOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void IllustrationOverlay::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
// Accepted because QWidget's own handler ignores the wheel, and Qt would then offer it to the
// parent.
void IllustrationOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace zd
