/*
 * Supplies the fonts, painted boxes, labels, icons and gaps that the sections put together. Sizes
 * come in already scaled, so nothing here looks up the panel's scale; fractional values are
 * rounded only where Qt needs whole pixels. paintInfoPanelBox draws for InfoPanelBox and also for
 * widgets that paint their own frame, while the label and the icon keep their colour and draw with
 * it.
 */
#include "screens/debug/widgets/info_panel/info_panel_parts.h"

#include "widgets/material_icons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zd {

QFont infoPanelFont(double pixelSize, bool bold, bool italic, double letterSpacing) {
    QFont font;
    // Qt rejects a pixel size of 0 or less, hence the floor of 1. A base size of 10 at scale 0.85
    // arrives as 9.775 and still gives a 10 pixel font.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    if (letterSpacing != 0.0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return font;
}

InfoPanelBox::InfoPanelBox(const InfoPanelBoxStyle& style, QBoxLayout::Direction direction, const QMarginsF& insets,
                           QWidget* parent)
    : QWidget(parent), m_style(style), m_content(new QBoxLayout(direction, this)) {
    const double b = std::max(0.0, style.borderWidth);
    // Inset and border are added before rounding, so their fractions count together: an inset of
    // 7.16 with a border of 0.85 gives 8.01, a margin of 8. A negative sum becomes 0.
    const auto px = [](double v) { return std::max(0, static_cast<int>(std::lround(v))); };
    m_content->setContentsMargins(px(insets.left() + b), px(insets.top() + b), px(insets.right() + b),
                                  px(insets.bottom() + b));
    m_content->setSpacing(0);
}

void paintInfoPanelBox(QPainter& painter, const QRectF& box, const InfoPanelBoxStyle& style) {
    // The save and restore hand the painter back unchanged, since a caller may go on drawing with
    // it, as InfoPanelPortrait does for its icon.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double b = std::max(0.0, style.borderWidth);
    const double radius = std::max(0.0, style.radius);
    if (style.fill.alpha() > 0) {
        // The fill covers the whole box; the border is drawn over its edge.
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        painter.fillPath(shape, style.fill);
    }
    if (b > 0.0 && style.border.alpha() > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(style.border, b));
        const QRectF edge = box.adjusted(b / 2, b / 2, -b / 2, -b / 2);
        painter.drawRoundedRect(edge, std::max(0.0, radius - b / 2), std::max(0.0, radius - b / 2));
    }
    painter.restore();
}

void InfoPanelBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintInfoPanelBox(painter, QRectF(rect()), m_style);
}

InfoPanelLabel::InfoPanelLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool elide)
    : QLabel(text, parent), m_color(color), m_elide(elide) {
    setFont(font);
    // Markup in the text is shown literally instead of being interpreted.
    setTextFormat(Qt::PlainText);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

QSize InfoPanelLabel::minimumSizeHint() const {
    if (!m_elide) {
        return QLabel::minimumSizeHint();
    }
    // QLabel's own minimum would keep a layout from squeezing an unwrapped line below its full
    // width, so the eliding label reports one ellipsis instead.
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(QStringLiteral("\u2026")), metrics.height());
}

void InfoPanelLabel::paintEvent(QPaintEvent* event) {
    if (!m_elide) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color);
    const QFontMetrics metrics(font());
    const QRect area = contentsRect();
    painter.drawText(area, static_cast<int>(alignment()), metrics.elidedText(text(), Qt::ElideRight, area.width()));
}

InfoPanelIcon::InfoPanelIcon(std::string_view name, double pixelSize, const QColor& color, QWidget* parent)
    : QWidget(parent), m_name(name), m_pixelSize(pixelSize), m_color(color) {
    setFixedSize(sizeHint());
}

QSize InfoPanelIcon::sizeHint() const {
    // The tiny subtraction absorbs floating-point noise: a size of 48.0000000001 stays 48 instead
    // of growing to 49, while 45.84 still rounds up to 46 so the glyph fits.
    const int side = std::max(1, static_cast<int>(std::ceil(m_pixelSize - 1e-9)));
    return QSize(side, side);
}

void InfoPanelIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    MaterialIcons::paintNamed(painter, m_name, QRectF(rect()), m_pixelSize, m_color);
}

void addGap(QBoxLayout* layout, int pixels) {
    // Zero or negative gaps add no item to the layout.
    if (pixels > 0) {
        layout->addSpacing(pixels);
    }
}

} // namespace zd
