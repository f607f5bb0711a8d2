/*
 * Lays a tilted "TEMP" ribbon over a child widget. The overlay keeps the child and the ribbon
 * widget at its own size, and the ribbon paints through paintTempRibbon, which derives its
 * measures from the font size that tempRibbonFontSize gives for the art. Switching the state only
 * shows or hides the ribbon; the child is not touched.
 */
#include "widgets/temp_art_overlay.h"

#include "widgets/shadow_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

QColor overlayOpacity(QColor color, double opacity) {
    // Replaces the colour's own alpha and does not multiply it: 0.8 gives 204. The opacity is
    // expected between 0 and 1.
    color.setAlpha(static_cast<int>(std::lround(255.0 * opacity)));
    return color;
}

} // namespace

double tempRibbonFontSize(QSizeF art, const TempRibbonStyle& style) {
    return style.ribbonSize * std::min(art.width(), art.height());
}

void paintTempRibbon(QPainter& painter, QSizeF art, const TempRibbonStyle& style) {
    // In the default style, art of 200 by 300 gives 30: letters spaced by 3, padding of 24 at the
    // sides and 9 above and below, corners of radius 6.
    const double f = tempRibbonFontSize(art, style);
    // Written as a negation so that NaN is turned away along with zero and negative sizes.
    if (!(f > 0.0)) {
        return;
    }
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f))));
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.1 * f);
    const QFontMetricsF metrics(font);
    const QString text = QStringLiteral("TEMP");
    const double textWidth = metrics.horizontalAdvance(text);
    const QSizeF box(textWidth + 2 * 0.8 * f, metrics.height() + 2 * 0.3 * f);
    const QRectF ribbon(-box.width() / 2.0, -box.height() / 2.0, box.width(), box.height());
    const double radius = 0.2 * f;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(art.width() / 2.0, art.height() / 2.0);
    // 0.3 radians, about 17.2 degrees, in the degrees Qt expects. The negative sign lifts the
    // right end, and the translation before it makes the art's centre the pivot.
    painter.rotate(-0.3 * 180.0 / 3.14159265358979323846);
    paintBoxShadow(painter, ribbon, radius, BoxShadow{QColor(0, 0, 0, 77), QPointF(2, 2), 8, 0});
    painter.setPen(QPen(overlayOpacity(Qt::white, 0.8), 2));
    painter.setBrush(overlayOpacity(style.tint, style.opacity));
    // The border lies inside the box's edge.
    painter.drawRoundedRect(ribbon.adjusted(1, 1, -1, -1), std::max(radius - 1, 0.0), std::max(radius - 1, 0.0));

    QPainterPath glyphs;
    // addText places the baseline, so the start is half the line height above the centre and then
    // down by the ascent.
    glyphs.addText(QPointF(-textWidth / 2.0, -metrics.height() / 2.0 + metrics.ascent()), font, text);
    paintPathShadow(painter, glyphs, BoxShadow{QColor(0, 0, 0, 128), QPointF(1, 1), 4, 0});
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.textColor);
    painter.drawPath(glyphs);
    painter.restore();
}

class TempArtOverlay::Ribbon : public QWidget {
public:
    Ribbon(const TempRibbonStyle& style, QWidget* parent) : QWidget(parent), m_style(style) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintTempRibbon(painter, QSizeF(size()), m_style);
    }

private:
    TempRibbonStyle m_style;
};

TempArtOverlay::TempArtOverlay(QWidget* child, bool isTemp, TempRibbonStyle style, QWidget* parent)
    : QWidget(parent), m_child(child), m_isTemp(isTemp), m_style(std::move(style)) {
    if (m_child) {
        m_child->setParent(this);
        m_child->move(0, 0);
        resize(m_child->size());
        m_child->show();
    }
    m_ribbon = new Ribbon(m_style, this);
    // Qt holds back the resize event of a widget not yet shown, so the ribbon takes its first size
    // here.
    m_ribbon->setGeometry(rect());
    m_ribbon->setVisible(m_isTemp);
    m_ribbon->raise();
}

void TempArtOverlay::setTemp(bool isTemp) {
    m_isTemp = isTemp;
    m_ribbon->setVisible(isTemp);
    m_ribbon->raise();
}

QSize TempArtOverlay::sizeHint() const { return m_child ? m_child->sizeHint() : QWidget::sizeHint(); }

void TempArtOverlay::resizeEvent(QResizeEvent*) {
    if (m_child) {
        m_child->setGeometry(rect());
    }
    m_ribbon->setGeometry(rect());
}

} // namespace zd
