/*
 * Draws the main menu's buttons with QPainter and turns key presses into clicks. A common base
 * keeps an opacity and a design size, and its subclasses add their own colours, icon and text.
 * Setters compare the new value with the stored one and request a repaint only when it differs;
 * the next paint event reads the stored state. Each paint event lays down a rounded or round
 * panel, then a translucent glaze while the button is highlighted or down, then the icon and any
 * text. The shapes go through a helper that paints them in horizontal bands, while icons and text
 * are drawn directly.
 */
#include "screens/main_menu_buttons.h"

#include "screens/splash/splash_paint.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

// Builds a font sized in whole pixels, since setPixelSize takes an int and needs a value above
// zero: 10.8 becomes 11, and 0.3 is raised to 1. The measuring and painting code must ask for the
// same size, weight and spacing, or the measured text will not match the drawn text.
QFont menuFont(double pixelSize, QFont::Weight weight, double letterSpacing = 0.0) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(weight);
    if (letterSpacing != 0.0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return font;
}

// A rounded panel: fill, and a border of width w drawn inside the rectangle.
void paintPanel(QPainter& painter, const QRectF& rect, double radius, const QBrush& fill, const QColor& border,
                double w) {
    // A pen is centred on the path it strokes, so the path moves in by half the border width. With
    // a border of 2 the path lies 1 inside the rectangle and the stroke's outer edge meets its
    // edge.
    const QRectF inner = rect.adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0);
    // The radius is capped at half the shorter side, so an oversized radius gives a pill shape.
    const double r = std::min(radius, std::min(inner.width(), inner.height()) / 2.0);
    painter.setPen(w > 0 ? QPen(border, w) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    paintMenuInBands(painter, rect, kMenuShapeBandRows, [&] { painter.drawRoundedRect(inner, r, r); });
}

// The hover and focus glaze over a panel: the accent once more at a low opacity.
QColor glaze(const QColor& accent, bool pressed) { return colorAt(accent.rgb(), pressed ? 0.16 : 0.08); }

} // namespace

// Runs draw once for each band, clipped to that band, or just once without banding. The callback
// must therefore paint the same thing on every call and change nothing outside the painter. It
// inherits the pen, brush and opacity the caller set, and box must enclose everything it paints,
// because anything over a pixel outside is clipped away.
void paintMenuInBands(QPainter& painter, const QRectF& box, int rows, const std::function<void()>& draw) {
    // Bands are cut in untransformed coordinates while draw expects the caller's, so the transform
    // is kept here, used to map the box, and put back for each call.
    const QTransform transform = painter.worldTransform();
    painter.save();
    painter.resetTransform();
    // With no world transform, what lies between the painter's coordinates and the device's.
    const QTransform toDevice = painter.deviceTransform();
    const QPaintEngine* engine = painter.paintEngine();
    // Bands are whole-pixel rows, which holds only if the device mapping is at most a translation.
    // Any scaling there, a missing engine, or a row count below 1, with which the loop would not
    // advance, leads to one plain draw with the caller's state restored first.
    if (toDevice.type() > QTransform::TxTranslate || engine == nullptr || rows < 1) {
        painter.restore();
        draw();
        return;
    }
    // The box a pixel wider for the smoothed rims, and what of it is being repainted.
    QRegion parts(transform.mapRect(box).toAlignedRect().adjusted(-1, -1, 1, 1));
    // The system clip is in device coordinates, so the translation is subtracted to match the box.
    // An empty region means that no clip is set, and then the whole box is painted.
    if (const QRegion repainted = engine->systemClip(); !repainted.isEmpty()) {
        parts &= repainted.translated(-qRound(toDevice.dx()), -qRound(toDevice.dy()));
    }
    // The rectangles of a QRegion do not overlap, and neither do the bands cut from them, so a
    // translucent fill is blended only once on each pixel.
    for (const QRect& part : parts) {
        for (int top = part.top(); top <= part.bottom(); top += rows) {
            // QRect::bottom() is the last row inside the rectangle, hence the + 1. A part with
            // rows 0 to 49 and bands of 20 gives heights of 20, 20 and 10.
            const QRect band(part.left(), top, part.width(), std::min(rows, part.bottom() + 1 - top));
            painter.save();
            // The clip must be set before the world transform returns, as the band is in
            // untransformed coordinates. Intersecting keeps a clip that the caller had already
            // set.
            painter.setClipRect(band, Qt::IntersectClip);
            painter.setWorldTransform(transform);
            draw();
            painter.restore();
        }
    }
    painter.restore();
}

// The colours are given by position, so their order here has to follow the member order of the
// struct.
MenuButtonColors MenuButtonColors::forAccent(QRgb accent) {
    return {colorAt(accent, 0.2),     colorAt(accent, 0.5), QColor::fromRgba(accent),
            QColor::fromRgba(accent), colorAt(accent, 0.7), colorAt(accent, 0.5)};
}

MenuButtonBase::MenuButtonBase(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // With this attribute Qt repaints the widget when the pointer enters or leaves, which the
    // highlighted look relies on.
    setAttribute(Qt::WA_Hover);
}

void MenuButtonBase::setOpacity(double opacity) {
    // Clamping comes before the comparison, so repeated values beyond the range, such as 1.2 and
    // then 1.5, cause no further repaint.
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity != m_opacity) {
        m_opacity = opacity;
        update();
    }
}

// Places the button and records the size its drawing is laid out in; zoom() relates the two.
// QRect's second corner is inclusive, hence the - 1: edges at 10.4 and 50.6 give pixels 10 to 50,
// and a neighbour starting at 50.6 begins at 51.
void MenuButtonBase::setDesignGeometry(const QRectF& widgetRect, QSizeF designSize) {
    // Edges rounded one by one, so that places which meet stay side by side without overlapping.
    const QRect rect(QPoint(qRound(widgetRect.left()), qRound(widgetRect.top())),
                     QPoint(qRound(widgetRect.right()) - 1, qRound(widgetRect.bottom()) - 1));
    // A new design size changes the zoom even when the rounded rectangle stays the same, and then
    // setGeometry is not called, so the repaint is requested here.
    if (designSize != m_designSize) {
        m_designSize = designSize;
        update();
    }
    if (rect != geometry()) {
        setGeometry(rect);
    }
}

// The factor comes from the width alone: a widget 150 wide with a design width of 300 is drawn at
// 0.5. Without a design size it is 1.
double MenuButtonBase::zoom() const { return m_designSize.width() > 0 ? width() / m_designSize.width() : 1.0; }

void MenuButtonBase::keyPressEvent(QKeyEvent* event) {
    // Adds Return and Enter as click keys. Auto-repeat is excluded so that holding the key does
    // not click again and again; everything else goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
        !event->isAutoRepeat()) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

MenuEntryButton::MenuEntryButton(char16_t icon, QString title, QString subtitle, MenuButtonColors colors,
                                 QWidget* parent)
    : MenuButtonBase(parent), m_icon(icon), m_title(std::move(title)), m_subtitle(std::move(subtitle)),
      m_colors(colors) {
    // The parameter has been moved from by now, so the member is read instead.
    setText(m_title);
    setAccessibleName(m_title);
    setAccessibleDescription(m_subtitle);
}

void MenuEntryButton::setScale(double s, bool showSubtitle) {
    if (s != m_scale || showSubtitle != m_showSubtitle) {
        m_scale = s;
        m_showSubtitle = showSubtitle;
        update();
    }
}

// Gives the height for the current scale and subtitle setting, so setScale has to come first. The
// sizes repeat those in paintEvent and must change together with them. At scale 1 the icon's 36
// plus 16 of padding gives at least 52; at 0.5 the icon is held at 20, and 20 + 8 falls below the
// minimum of 34.
double MenuEntryButton::naturalHeight() const {
    const double s = m_scale;
    const double icon = std::clamp(36.0 * s, 20.0, 36.0);
    double text = QFontMetricsF(menuFont(std::clamp(18.0 * s, 12.0, 18.0), QFont::Bold)).height();
    if (m_showSubtitle) {
        text += 2.0 * s + QFontMetricsF(menuFont(std::clamp(12.0 * s, 9.0, 12.0), QFont::Normal)).height();
    }
    const double minimum = std::clamp(48.0 * s, 34.0, 48.0);
    return std::max(minimum, std::max(icon, text) + 16.0 * s);
}

void MenuEntryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(opacity());
    const double z = zoom();
    // From here on coordinates are design units. With no design size set, the zoom is 1 and the
    // box is the widget's own size.
    painter.scale(z, z);
    const QRectF box(QPointF(0, 0), designSize().isEmpty() ? QSizeF(size()) : designSize());
    const double s = m_scale;
    const double radius = 12.0 * s;
    const double border = std::clamp(2.0 * s, 1.0, 2.0);
    paintPanel(painter, box, radius, m_colors.fill, highlighted() ? m_colors.title : m_colors.border, border);
    if (highlighted() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(glaze(m_colors.icon, isDown()));
        // The glaze stays inside the border, and its radius shrinks by the border width so both
        // curves share a centre: 12 - 2 = 10 at scale 1.
        const QRectF inner = box.adjusted(border, border, -border, -border);
        const double r = std::max(0.0, radius - border);
        paintMenuInBands(painter, inner, kMenuShapeBandRows, [&] { painter.drawRoundedRect(inner, r, r); });
    }

    const double padding = 20.0 * s;
    const double iconSize = std::clamp(36.0 * s, 20.0, 36.0);
    const double chevronSize = std::clamp(18.0 * s, 12.0, 18.0);
    const QRectF iconBox(padding, box.center().y() - iconSize / 2.0, iconSize, iconSize);
    MaterialIcons::paint(painter, m_icon, iconBox, iconSize, m_colors.icon);
    const QRectF chevronBox(box.right() - padding - chevronSize, box.center().y() - chevronSize / 2.0, chevronSize,
                            chevronSize);
    MaterialIcons::paint(painter, MaterialIcons::arrowForwardIos, chevronBox, chevronSize, m_colors.chevron);

    const double textLeft = iconBox.right() + 16.0 * s;
    // The text gets what is left between icon and chevron, and never a negative width. In a box
    // 300 wide at scale 1 the text starts at 20 + 36 + 16 = 72, the chevron at 262, and 182
    // remains.
    const double textWidth = std::max(0.0, chevronBox.left() - 8.0 * s - textLeft);
    const QFont titleFont = menuFont(std::clamp(18.0 * s, 12.0, 18.0), QFont::Bold);
    const QFont subtitleFont = menuFont(std::clamp(12.0 * s, 9.0, 12.0), QFont::Normal);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const double gap = 2.0 * s;
    const double textHeight = titleMetrics.height() + (m_showSubtitle ? gap + subtitleMetrics.height() : 0.0);
    // Title and subtitle are centred as one block, so a hidden subtitle moves the title to the
    // middle.
    double y = box.center().y() - textHeight / 2.0;
    painter.setFont(titleFont);
    painter.setPen(m_colors.title);
    painter.drawText(QRectF(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    if (m_showSubtitle) {
        y += titleMetrics.height() + gap;
        painter.setFont(subtitleFont);
        painter.setPen(m_colors.subtitle);
        painter.drawText(QRectF(textLeft, y, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, textWidth));
    }
}

CompactMenuButton::CompactMenuButton(char16_t icon, QString label, QRgb accent, QWidget* parent)
    : MenuButtonBase(parent), m_icon(icon), m_label(std::move(label)), m_accent(accent) {
    setText(m_label);
    setAccessibleName(m_label);
}

void CompactMenuButton::setScale(double s) {
    if (s != m_scale) {
        m_scale = s;
        update();
    }
}

// Mirrors the stacked layout in paintEvent, with 12 of padding at scale 1. There the icon, gap and
// padding take 40, so a label taller than 8 lifts the result above the minimum of 48.
double CompactMenuButton::naturalHeight() const {
    const double s = m_scale;
    const double icon = std::clamp(24.0 * s, 16.0, 24.0);
    const double label = QFontMetricsF(menuFont(std::clamp(12.0 * s, 9.0, 12.0), QFont::Bold)).height();
    return std::max(std::clamp(48.0 * s, 32.0, 48.0), icon + 4.0 * s + label + 12.0 * s);
}

void CompactMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const double z = zoom();
    painter.scale(z, z);
    const QRectF box(QPointF(0, 0), designSize().isEmpty() ? QSizeF(size()) : designSize());
    const double s = m_scale;
    const QColor accent = QColor::fromRgba(m_accent);
    const double radius = 10.0 * s;
    paintPanel(painter, box, radius, colorAt(m_accent, 0.2), highlighted() ? accent : colorAt(m_accent, 0.5), 1.0);
    if (highlighted() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(glaze(accent, isDown()));
        paintMenuInBands(painter, box, kMenuShapeBandRows,
                         [&] { painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1); });
    }
    const double iconSize = std::clamp(24.0 * s, 16.0, 24.0);
    const QFont labelFont = menuFont(std::clamp(12.0 * s, 9.0, 12.0), QFont::Bold);
    const QFontMetricsF metrics(labelFont);
    const double total = iconSize + 4.0 * s + metrics.height();
    const double top = box.center().y() - total / 2.0;
    MaterialIcons::paint(painter, m_icon, QRectF(box.center().x() - iconSize / 2.0, top, iconSize, iconSize), iconSize,
                         accent);
    painter.setFont(labelFont);
    painter.setPen(accent);
    // Leaves 4 design units free on either side, whatever the scale.
    const double width = box.width() - 8.0;
    painter.drawText(QRectF(4.0, top + iconSize + 4.0 * s, width, metrics.height()), Qt::AlignCenter,
                     metrics.elidedText(m_label, Qt::ElideRight, width));
}

ReturnToStarsButton::ReturnToStarsButton(QWidget* parent) : MenuButtonBase(parent) {
    setObjectName("ReturnToStars");
    setText(text());
    setAccessibleName(text());
}

void ReturnToStarsButton::setAmbient(double a) {
    if (a != m_ambient) {
        m_ambient = a;
        update();
    }
}

// Adds up the same paddings, glyph, gap and letter-spaced font that paintEvent uses. toSize()
// rounds to nearest and may lose part of a pixel, so one is added to the width: 134.4 becomes 134,
// then 135, and the label is not elided or cut short.
QSize ReturnToStarsButton::sizeHint() const {
    const QFontMetricsF metrics(menuFont(12, QFont::Medium, 1.0));
    const double width = 14.0 + 18.0 + 8.0 + metrics.horizontalAdvance(text()) + 14.0;
    const double height = 10.0 + std::max(18.0, metrics.height()) + 10.0;
    return QSizeF(width, height).toSize() + QSize(1, 0);
}

// Works directly in widget pixels, without zoom() or the design size. The ambient value only
// whitens the glyph, by up to 0.3 of it, and the label, by up to 0.2.
void ReturnToStarsButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const QRectF box(rect());
    const double a = m_ambient;
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0.0, colorAt(MaterialColors::deepPurple.shade(900), 0.6));
    fill.setColorAt(1.0, colorAt(MaterialColors::black, 0.4));
    paintPanel(painter, box, kRadius, fill,
               highlighted() ? QColor::fromRgba(MaterialColors::deepPurple.shade(300))
                             : colorAt(MaterialColors::deepPurple.shade(300), 0.4),
               1.0);
    if (highlighted() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(glaze(QColor::fromRgba(MaterialColors::deepPurple.shade(300)), isDown()));
        paintMenuInBands(painter, box, kMenuShapeBandRows, [&] {
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
        });
    }
    const QRectF glyphBox(14.0, box.center().y() - 9.0, 18.0, 18.0);
    MaterialIcons::paint(painter, MaterialIcons::nightlightRound, glyphBox, 18.0,
                         mixColors(MaterialColors::deepPurple.shade(200), MaterialColors::white, 0.3 * a));
    painter.setFont(menuFont(12, QFont::Medium, 1.0));
    painter.setPen(mixColors(MaterialColors::deepPurple.shade(200), MaterialColors::white, 0.2 * a));
    painter.drawText(QRectF(glyphBox.right() + 8.0, 0, box.width() - glyphBox.right() - 8.0 - 14.0, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

MuteToggleButton::MuteToggleButton(Kind kind, QWidget* parent) : MenuButtonBase(parent), m_kind(kind) {
    setObjectName(kind == Kind::soundEffects ? "SfxMuteToggle" : "MusicMuteToggle");
    setFixedSize(kDiameter, kDiameter);
    // Gives the button its tooltip and accessible name before the first outside call.
    setState(false, 0.0);
}

char16_t MuteToggleButton::glyph() const {
    if (m_kind == Kind::soundEffects) {
        return m_muted ? MaterialIcons::volumeOff : MaterialIcons::volumeUp;
    }
    return m_muted ? MaterialIcons::musicOff : MaterialIcons::musicNote;
}

// The tooltip names what a click will do, not the present state, so a muted button says "Unmute".
void MuteToggleButton::setState(bool muted, double ambient) {
    const QString tip = m_kind == Kind::soundEffects
                            ? (muted ? QStringLiteral("Unmute Sound Effects") : QStringLiteral("Mute Sound Effects"))
                            : (muted ? QStringLiteral("Unmute Music") : QStringLiteral("Mute Music"));
    if (tip != toolTip()) {
        setToolTip(tip);
        setAccessibleName(tip);
    }
    // The muted look does not use the ambient value, so changes to it are ignored while muted.
    // Unmuting changes the first condition, which stores the value passed at that moment.
    if (muted != m_muted || (!muted && ambient != m_ambient)) {
        m_muted = muted;
        m_ambient = ambient;
        update();
    }
}

void MuteToggleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const QRectF box(rect());
    const auto& hue = m_muted ? MaterialColors::grey : MaterialColors::deepPurple;
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0.0, colorAt(hue.shade(900), 0.6));
    fill.setColorAt(1.0, colorAt(MaterialColors::black, 0.4));
    const QColor border =
        m_muted ? colorAt(MaterialColors::grey.shade(600), 0.4) : colorAt(MaterialColors::deepPurple.shade(300), 0.4);
    // Half of the 1 pixel pen falls outside the ellipse's path, so the inset keeps the rim within
    // the widget.
    const QRectF circle = box.adjusted(0.5, 0.5, -0.5, -0.5);
    // rgb() drops the 0.4 opacity, so the highlighted rim is the same hue, fully opaque.
    painter.setPen(QPen(highlighted() ? QColor(border.rgb()) : border, 1.0));
    painter.setBrush(fill);
    paintMenuInBands(painter, box, kMenuShapeBandRows, [&] { painter.drawEllipse(circle); });
    if (highlighted() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(glaze(QColor(border.rgb()), isDown()));
        paintMenuInBands(painter, box, kMenuShapeBandRows, [&] { painter.drawEllipse(circle.adjusted(1, 1, -1, -1)); });
    }
    const QColor icon = m_muted
                            ? QColor::fromRgba(MaterialColors::grey.shade(500))
                            : mixColors(MaterialColors::deepPurple.shade(200), MaterialColors::white, 0.3 * m_ambient);
    MaterialIcons::paint(painter, glyph(), box, 18.0, icon);
}

} // namespace zd
