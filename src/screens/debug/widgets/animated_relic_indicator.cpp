/*
 * Draws a relic badge whose colours, border, glow and scale are worked out anew from two clocks at
 * each paint. A clock's change only requests a repaint; paintEvent then asks look(), which chooses
 * the idle, flashing or pulsing look from the activation flag and from whether the flash clock
 * still runs. The constructor and setInputs set that flag and start or stop the clocks along with
 * it, so flag and clocks must change together.
 */
#include "screens/debug/widgets/animated_relic_indicator.h"

#include "utils/easing.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zd {

namespace {

using MaterialColors::amber;

constexpr double kTopSpace = 1;
constexpr double kInsetX = 3;
constexpr double kInsetY = 1;
constexpr double kRadius = 3;
constexpr double kIconSize = 8;
constexpr double kIconGap = 2;
constexpr double kNamePixels = 7;

// Replaces the colour's own alpha instead of multiplying it. The clamp is there because setAlphaF
// takes only 0 to 1.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Each channel, alpha too, straight from one colour to the other.
QColor lerpColor(QRgb from, QRgb to, double t) {
    // Rounds to the nearest step instead of cutting off: 0 to 255 at t = 0.5 gives 128, not 127.
    const auto channel = [t](int a, int b) { return static_cast<int>(std::lround(lerp(a, b, t))); };
    return QColor(channel(qRed(from), qRed(to)), channel(qGreen(from), qGreen(to)), channel(qBlue(from), qBlue(to)),
                  channel(qAlpha(from), qAlpha(to)));
}

// Two legs over one run: from a to b in the first `split` of it, then on from b to c.
double twoLegs(double t, double split, double a, double b, double c) {
    // Both legs give b at t == split, so the value does not jump there. split must lie strictly
    // between 0 and 1, as it is a divisor here and 1 - split is one below.
    if (t < split) {
        return lerp(a, b, t / split);
    }
    return lerp(b, c, (t - split) / (1.0 - split));
}

QColor twoLegColors(double t, double split, QRgb a, QRgb b, QRgb c) {
    if (t < split) {
        return lerpColor(a, b, t / split);
    }
    return lerpColor(b, c, (t - split) / (1.0 - split));
}

} // namespace

AnimatedRelicIndicator::AnimatedRelicIndicator(CardModelPtr relicCard, bool isActivating, QWidget* parent)
    : QWidget(parent), m_relicCard(std::move(relicCard)), m_isActivating(isActivating),
      m_pulseController(std::chrono::milliseconds(kPulseMs), this),
      m_flashController(std::chrono::milliseconds(kFlashMs), this) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m_pulseController, &AnimationClock::changed, this, qOverload<>(&QWidget::update));
    connect(&m_flashController, &AnimationClock::changed, this, qOverload<>(&QWidget::update));
    // The end of the flash turns the flashing look into the pulsing one.
    connect(&m_flashController, &AnimationClock::completed, this, qOverload<>(&QWidget::update));
    setToolTip(m_relicCard ? tooltipFor(*m_relicCard) : QString());
    // setInputs starts the clocks only when the flag changes, so a badge created already active
    // has to start them here.
    if (m_isActivating) {
        startActivation();
    }
}

void AnimatedRelicIndicator::setInputs(CardModelPtr relicCard, bool isActivating) {
    m_relicCard = std::move(relicCard);
    setToolTip(m_relicCard ? tooltipFor(*m_relicCard) : QString());
    // Compared with the old flag so that a rebuild in the middle of an activation leaves the
    // running flash and pulse alone.
    if (isActivating != m_isActivating) {
        m_isActivating = isActivating;
        if (isActivating) {
            startActivation();
        } else {
            stopActivation();
        }
    }
    // The name's length and, through the bold face of an active badge, the flag both change
    // sizeHint, so the layout has to ask again.
    updateGeometry();
    update();
}

void AnimatedRelicIndicator::startActivation() {
    // Back to the start first, so that a new activation plays the whole flash even if an earlier
    // one was cut short.
    m_flashController.reset();
    m_flashController.forward();
    m_pulseController.repeat(true);
}

void AnimatedRelicIndicator::stopActivation() {
    // setInputs has cleared the flag by now, so look() gives the idle look whatever values the
    // clocks hold.
    m_pulseController.reset();
    m_flashController.reset();
}

QString AnimatedRelicIndicator::tooltipFor(const CardModel& relic) {
    const QString name = QString::fromStdString(relic.name);
    if (relic.description.empty()) {
        return name;
    }
    return name + QStringLiteral(": ") + QString::fromStdString(relic.description);
}

// Runs between 0.3 and 1.0, so an active badge never fades out fully; an eased value of 0.5 gives
// 0.65.
double AnimatedRelicIndicator::glowValue() const {
    return lerp(0.3, 1.0, CubicEasing::easeInOut.transform(m_pulseController.value()));
}

double AnimatedRelicIndicator::scaleValue() const {
    return lerp(1.0, 1.08, CubicEasing::easeInOut.transform(m_pulseController.value()));
}

// Widens from 0.5 to 3 over the first 0.3 of the eased progress, not of the time, then narrows to
// 1.5. An eased 0.15 gives 1.75 and 0.65 gives 2.25. The end value is the pulsing look's width, so
// the border does not jump when the flash ends.
double AnimatedRelicIndicator::flashBorderWidth() const {
    return twoLegs(CubicEasing::easeOut.transform(m_flashController.value()), 0.3, 0.5, 3.0, 1.5);
}

// Ends on shade 800, the pulsing fill; the flash border and text likewise end on their pulsing
// shades.
QColor AnimatedRelicIndicator::flashFill() const {
    return twoLegColors(CubicEasing::easeOut.transform(m_flashController.value()), 0.35, amber.shade(900),
                        amber.shade(50), amber.shade(800));
}

QColor AnimatedRelicIndicator::flashBorder() const {
    return twoLegColors(CubicEasing::easeOut.transform(m_flashController.value()), 0.3, amber.shade(700),
                        MaterialColors::white, amber.shade(600));
}

QColor AnimatedRelicIndicator::flashText() const {
    return twoLegColors(CubicEasing::easeOut.transform(m_flashController.value()), 0.3, amber.shade(300),
                        MaterialColors::white, amber.shade(100));
}

AnimatedRelicIndicator::Look AnimatedRelicIndicator::look() const {
    Look look;
    if (!m_isActivating) {
        look.kind = LookKind::idle;
        look.fill = withOpacity(QColor::fromRgba(amber.shade(900)), 0.3);
        look.border = withOpacity(QColor::fromRgba(amber.shade(700)), 0.5);
        look.borderWidth = 0.5;
        look.text = QColor::fromRgba(amber.shade(300));
        look.icon = QColor::fromRgba(amber.shade(400));
        look.scale = 1.0;
        return look;
    }
    const double g = glowValue();
    look.scale = scaleValue();
    if (m_flashController.isAnimating()) {
        look.kind = LookKind::flashing;
        // The glow value can be as low as 0.3, which would make the flash faint, so the fill keeps
        // at least 0.6. The halo uses the unclamped value: at 0.3 its opacity is 0.12.
        look.fill = withOpacity(flashFill(), std::clamp(g, 0.6, 1.0));
        look.border = flashBorder();
        look.borderWidth = flashBorderWidth();
        look.text = flashText();
        look.icon = flashText();
        look.glow = BoxShadow{withOpacity(Qt::white, 0.4 * g), {}, 10, 2};
        return look;
    }
    look.kind = LookKind::pulsing;
    look.fill = withOpacity(QColor::fromRgba(amber.shade(800)), g);
    look.border = withOpacity(QColor::fromRgba(amber.shade(600)), g);
    look.borderWidth = 1.5;
    look.text = QColor::fromRgba(amber.shade(100));
    look.icon = QColor::fromRgba(amber.shade(200));
    look.glow = BoxShadow{withOpacity(QColor::fromRgba(amber.primary()), 0.4 * g), {}, 6, 1};
    return look;
}

QFont AnimatedRelicIndicator::nameFont() const {
    QFont font;
    font.setPixelSize(static_cast<int>(kNamePixels));
    font.setWeight(m_isActivating ? QFont::Bold : QFont::Medium);
    return font;
}

QSize AnimatedRelicIndicator::sizeHint() const {
    const QFontMetricsF metrics(nameFont());
    const QString name = m_relicCard ? QString::fromStdString(m_relicCard->name) : QString();
    // The fixed part is 2 * 3 + 8 + 2 = 16 pixels, to which the name's width is added. Rounding up
    // keeps a fractional width from eliding the name.
    const double width = 2 * kInsetX + kIconSize + kIconGap + metrics.horizontalAdvance(name);
    const double height = kTopSpace + 2 * kInsetY + std::max(kIconSize, metrics.height());
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

QSize AnimatedRelicIndicator::minimumSizeHint() const {
    // Room for the icon alone, 2 * 3 + 8 = 14 pixels; paintEvent shortens or drops the name when
    // space is short.
    return QSize(static_cast<int>(2 * kInsetX + kIconSize), sizeHint().height());
}

void AnimatedRelicIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Look now = look();
    const QRectF box(0, kTopSpace, width(), height() - kTopSpace);
    // The whole badge grows about its centre.
    painter.translate(box.center());
    painter.scale(now.scale, now.scale);
    painter.translate(-box.center());

    if (now.glow) {
        // Painted before the fill, so that the badge covers the inner part of its halo.
        paintBoxShadow(painter, box, kRadius, *now.glow);
    }
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(shape, now.fill);
    if (now.borderWidth > 0 && now.border.alpha() > 0) {
        // A pen straddles its path, so the path moves in by half the width to keep the stroke
        // inside the box. A width of 3 moves it in by 1.5 and cuts the radius from 3 to 1.5, and
        // the outer edge still follows the fill.
        const double half = now.borderWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(now.border, now.borderWidth));
        painter.drawRoundedRect(box.adjusted(half, half, -half, -half), std::max(0.0, kRadius - half),
                                std::max(0.0, kRadius - half));
    }

    const QRectF content = box.adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    const QRectF icon(content.left(), content.center().y() - kIconSize / 2, kIconSize, kIconSize);
    MaterialIcons::paint(painter, MaterialIcons::autoAwesome, icon, kIconSize, now.icon);
    // What is left after the icon, the gap and the insets; a badge narrower than 16 pixels gets 0
    // here and no name.
    const QRectF text(icon.right() + kIconGap, content.top(), std::max(0.0, content.right() - icon.right() - kIconGap),
                      content.height());
    if (m_relicCard && text.width() > 0) {
        const QFont font = nameFont();
        painter.setFont(font);
        painter.setPen(now.text);
        const QString name =
            QFontMetricsF(font).elidedText(QString::fromStdString(m_relicCard->name), Qt::ElideRight, text.width());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);
    }
}

} // namespace zd
