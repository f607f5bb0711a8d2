/*
 * Paints a strip for the sun or moon half of a cycle and lays a fading wash of the accent colour
 * over it when the half flips. setInputs stores the state and starts the flash clock, whose
 * signals ask for repaints. paintEvent condenses the state into a key for the kept frame, and
 * paintStrip does the drawing. The reported height and the drawing take their sizes from the same
 * metrics, so text and padding fit the strip at each scale.
 */
#include "screens/debug/widgets/zerith_phase_indicator.h"

#include "utils/easing.h"
#include "widgets/material_colors.h"
#include "widgets/shadow_paint.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

double sized(double base, double scale, double low, double high) { return std::clamp(base * scale, low, high); }

// Replaces the colour's alpha instead of multiplying it; the clamp keeps the value in the 0 to 1
// range that setAlphaF accepts.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QFont symbolFont(double pixels) {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji")});
    // QFont takes only pixel sizes above 0, so a size that rounds to 0 becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    return font;
}

QFont labelFont(const ZerithPhaseIndicator::Metrics& m) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(m.labelSize))));
    font.setLetterSpacing(QFont::AbsoluteSpacing, m.letterSpacing);
    return font;
}

} // namespace

ZerithPhaseIndicator::Look ZerithPhaseIndicator::lookFor(bool isSunPhase) {
    // The variation selector U+FE0F after the sun sign asks for its colour emoji form rather than
    // the plain text glyph.
    if (isSunPhase) {
        return {QColor(0xFFFFC107), QColor(0xFFFF6F00), QString::fromUtf8("\u2600\uFE0F"), QStringLiteral("SUN")};
    }
    return {QColor(0xFF64B5F6), QColor(0xFF1A237E), QString::fromUtf8("\U0001F319"), QStringLiteral("MOON")};
}

ZerithPhaseIndicator::Metrics ZerithPhaseIndicator::metricsFor(double s) {
    // The values follow the field order of Metrics. Each upper bound equals its base, so scales
    // above 1 enlarge nothing. At scale 0.5 the symbol is 24 x 0.5 = 12, while the label's 12 x
    // 0.5 = 6 is raised to its floor of 8.
    return {sized(8, s, 4, 8),   sized(8, s, 2, 8),       sized(24, s, 12, 24), sized(8, s, 4, 8),
            sized(12, s, 8, 12), sized(1.5, s, 0.5, 1.5), sized(12, s, 4, 12),  sized(6, s, 2, 6)};
}

ZerithPhaseIndicator::ZerithPhaseIndicator(QWidget* parent)
    : QWidget(parent), m_flashController(std::chrono::milliseconds(kFlashMs), this) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clicks and hovers pass through the strip to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_flashController, &AnimationClock::changed, this, qOverload<>(&QWidget::update));
    // The repaint on completion draws the strip without the wash, since flashOpacity is 0 once the
    // clock has stopped.
    connect(&m_flashController, &AnimationClock::completed, this, qOverload<>(&QWidget::update));
}

void ZerithPhaseIndicator::setInputs(bool isSunPhase, double scale) {
    // m_lastSeen is empty until the first call, so a first input of moon starts no flash even
    // though m_isSunPhase begins as true.
    if (m_lastSeen && *m_lastSeen != isSunPhase) {
        // Rewinding first lets a flip during a running flash start again at full strength.
        m_flashController.reset();
        m_flashController.forward();
    }
    m_lastSeen = isSunPhase;
    // The flash repaints through its clock; the strip itself only when its phase or size moves.
    const bool changed = isSunPhase != m_isSunPhase || scale != m_scale;
    m_isSunPhase = isSunPhase;
    if (scale != m_scale) {
        m_scale = scale;
        // The height hint depends on the scale and the vertical policy is Fixed, so the layout has
        // to ask for the hint again.
        updateGeometry();
    }
    if (changed) {
        update();
    }
}

double ZerithPhaseIndicator::flashValue() const { return CubicEasing::easeOut.transform(m_flashController.value()); }

double ZerithPhaseIndicator::flashOpacity() const {
    const double v = flashValue();
    // The animating test matters for a clock resting at 0, which would otherwise give the full
    // 0.7. Halfway through the eased value the result is (1 - 0.5) x 0.7 = 0.35.
    if (!m_flashController.isAnimating() || v >= 1.0) {
        return 0.0;
    }
    return (1.0 - v) * 0.7;
}

int ZerithPhaseIndicator::heightFor(double scale) {
    const Metrics m = metricsFor(scale);
    const double symbolLine = QFontMetricsF(symbolFont(m.symbolSize)).height();
    const double labelLine = QFontMetricsF(labelFont(m)).height();
    // The taller of the two text lines decides, and rounding up keeps a fractional line height
    // from being cut.
    return static_cast<int>(std::ceil(2 * m.paddingY + std::max(symbolLine, labelLine)));
}

QSize ZerithPhaseIndicator::sizeHint() const { return QSize(120, heightFor(m_scale)); }

void ZerithPhaseIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The key holds the phase, scale and flash strength that paintStrip reads. Further state read
    // there belongs in the key too, or a kept picture could outlive a change.
    const std::uint64_t key = KeptFrame::Key()
                                  .add(*this)
                                  .add(static_cast<std::uint64_t>(m_isSunPhase))
                                  .add(m_scale)
                                  .add(flashOpacity())
                                  .value();
    m_kept.paint(painter, rect(), key, [&] { paintStrip(painter); });
}

void ZerithPhaseIndicator::paintStrip(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Look look = lookFor(m_isSunPhase);
    const Metrics m = metricsFor(m_scale);
    const QRectF strip = rect();

    QLinearGradient gradient(strip.topLeft(), strip.topRight());
    gradient.setColorAt(0, withAlpha(look.base, 0.8));
    gradient.setColorAt(1, withAlpha(look.base, 0.5));
    painter.fillRect(strip, gradient);
    painter.fillRect(QRectF(strip.left(), strip.top(), strip.width(), 1), withAlpha(look.accent, 0.6));
    // QRectF's bottom is top plus height, so subtracting 1 lands on the last pixel row.
    painter.fillRect(QRectF(strip.left(), strip.bottom() - 1, strip.width(), 1), withAlpha(look.accent, 0.6));
    // The wash covers the gradient and both border lines but stays under the symbol and label
    // drawn later.
    if (const double flash = flashOpacity(); flash > 0) {
        painter.fillRect(strip, withAlpha(look.accent, flash));
    }

    const QFont symbol = symbolFont(m.symbolSize);
    const QFont label = labelFont(m);
    const double symbolWidth = QFontMetricsF(symbol).horizontalAdvance(look.symbol);
    const double labelWidth = QFontMetricsF(label).horizontalAdvance(look.label);
    const double rowWidth = symbolWidth + m.gap + labelWidth;
    // Centres symbol, gap and label as one row: in a strip 200 wide, widths of 24, 8 and 48 make
    // 80, so the row starts at 100 - 40 = 60.
    double x = strip.center().x() - rowWidth / 2;
    const QRectF inner = strip.adjusted(m.paddingX, m.paddingY, -m.paddingX, -m.paddingY);

    // The symbol's glow: a soft disc of the accent colour behind it.
    const QPointF symbolCentre(x + symbolWidth / 2, inner.center().y());
    const double glowRadius = m.symbolSize / 2 + m.symbolBlur;
    QRadialGradient glow(symbolCentre, glowRadius);
    // The glow fades from 0.44 at the centre through 0.2 to nothing at the rim, so the disc shows
    // no hard edge.
    glow.setColorAt(0, withAlpha(look.accent, 0.8 * 0.55));
    glow.setColorAt(0.55, withAlpha(look.accent, 0.8 * 0.25));
    glow.setColorAt(1, withAlpha(look.accent, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(symbolCentre, glowRadius, glowRadius);

    painter.setFont(symbol);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x, inner.top(), symbolWidth + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     look.symbol);
    x += symbolWidth + m.gap;

    const QFontMetricsF labelMetrics(label);
    // Puts the middle of the text on the strip's middle: with ascent 11 and descent 3 the baseline
    // sits 4 below it, and the text reaches 7 either way.
    const double baseline = inner.center().y() + (labelMetrics.ascent() - labelMetrics.descent()) / 2;
    // The label becomes a path so that its shadow and its fill share exactly the same outline.
    QPainterPath labelPath;
    labelPath.addText(QPointF(x, baseline), label, look.label);
    paintPathShadow(painter, labelPath, BoxShadow{withAlpha(look.accent, 0.6), QPointF(), m.labelBlur, 0});
    painter.fillPath(labelPath, look.accent);
}

} // namespace zd
