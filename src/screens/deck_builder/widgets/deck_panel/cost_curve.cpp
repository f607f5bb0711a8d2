/*
 * Draws six bars and moves their heights smoothly from one curve to the next. setCurve turns
 * counts into target heights and restarts the clock; the clock's changes ask for repaints, and
 * paintEvent takes the current heights from shownHeight. m_from and m_to hold the two ends of the
 * move. The printed counts come straight from m_curve, so they change at once while the bars are
 * still moving.
 */
#include "screens/deck_builder/widgets/deck_panel/cost_curve.h"

#include "screens/deck_builder/models/deck_panel_rules.h"
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"
#include "widgets/material_colors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zd {

CostCurve::CostCurve(QWidget* parent, Ticker& ticker)
    : QWidget(parent), m_clock(std::chrono::milliseconds(300), this, ticker) {
    setObjectName(QStringLiteral("CostCurve"));
    setFixedHeight(kTitleHeight + kChartHeight);
    connect(&m_clock, &AnimationClock::changed, this, qOverload<>(&QWidget::update));
}

QRgb CostCurve::getCostColor(int bucket) { return deckCostColor(bucket); }

void CostCurve::setCurve(const DeckCostCurve& curve) {
    // m_curve starts as all zeros, so without m_hasCurve a first curve of zeros would pass for one
    // already set.
    if (m_hasCurve && curve == m_curve) {
        return;
    }
    // Heights are relative to the tallest bucket, so a bar can move though its own count did not.
    // A count of 2 is 27.5 px high beside a maximum of 4, and 22 px beside a maximum of 5.
    const int64_t max = *std::max_element(curve.begin(), curve.end());
    std::array<double, 6> next{};
    for (size_t i = 0; i < next.size(); ++i) {
        next[i] = costBarHeight(curve[i], max);
    }
    if (!m_hasCurve) {
        // The first curve is shown as it is: there is no earlier height to grow from.
        m_from = next;
    } else {
        for (size_t i = 0; i < next.size(); ++i) {
            // A change during a move starts from where the bars stand now, so they do not jump.
            // This must come before m_to is replaced and the clock is reset, since shownHeight
            // reads both.
            m_from[i] = shownHeight(static_cast<int>(i));
        }
    }
    m_to = next;
    m_curve = curve;
    m_hasCurve = true;
    m_clock.reset();
    if (m_from != m_to) {
        m_clock.forward();
    } else {
        m_from = m_to;
    }
    update();
}

// The bucket is used as an index and must be 0 to 5.
double CostCurve::shownHeight(int bucket) const {
    const auto i = static_cast<size_t>(bucket);
    if (!m_clock.isAnimating()) {
        return m_to[i];
    }
    // Ease out: quick at first, settling at the end.
    const double t = m_clock.value();
    // Halfway through the time, t = 0.5 gives 0.75, so a bar going from 10 to 50 px already stands
    // at 40.
    const double eased = 1.0 - (1.0 - t) * (1.0 - t);
    return m_from[i] + (m_to[i] - m_from[i]) * eased;
}

void CostCurve::paintEvent(QPaintEvent*) {
    using namespace MaterialColors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(panelFont(12, true));
    painter.setPen(QColor::fromRgba(grey.shade(300)));
    painter.drawText(QRectF(0, 0, width(), kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Cost Curve"));

    const double columnWidth = width() / 6.0;
    const QFont countFont = panelFont(10, true);
    const QFont labelFont = panelFont(11);
    const double labelHeight = 14;
    const double countHeight = 13;
    // From the bottom at 110 the labels start at 96 and the bars stand on 94. A full bar of 55 px
    // reaches up to 39 and its count to 24, just below the 20 px title.
    const double bottom = kTitleHeight + kChartHeight;
    for (int bucket = 0; bucket < 6; ++bucket) {
        const double left = bucket * columnWidth + 2;
        const double inner = columnWidth - 4;
        const double labelTop = bottom - labelHeight;
        painter.setFont(labelFont);
        painter.setPen(QColor::fromRgba(grey.primary()));
        painter.drawText(QRectF(left, labelTop, inner, labelHeight), Qt::AlignCenter,
                         QString::fromStdString(costBucketLabel(bucket)));
        const double barHeight = shownHeight(bucket);
        const double barBottom = labelTop - 2;
        const double barTop = barBottom - barHeight;
        if (barHeight > 0) {
            QPainterPath bar;
            // Only the top corners are rounded. For a bar under 4 px the radius shrinks to half
            // its height, for example 1.5 for 3 px, so the curves stay above the base.
            const double radius = std::min(2.0, barHeight / 2.0);
            bar.moveTo(left, barBottom);
            bar.lineTo(left, barTop + radius);
            bar.quadTo(left, barTop, left + radius, barTop);
            bar.lineTo(left + inner - radius, barTop);
            bar.quadTo(left + inner, barTop, left + inner, barTop + radius);
            bar.lineTo(left + inner, barBottom);
            bar.closeSubpath();
            painter.fillPath(bar, QColor::fromRgba(getCostColor(bucket)));
        }
        const int64_t count = m_curve[static_cast<size_t>(bucket)];
        if (count > 0) {
            painter.setFont(countFont);
            painter.setPen(QColor::fromRgba(grey.shade(300)));
            painter.drawText(QRectF(left, barTop - 2 - countHeight, inner, countHeight), Qt::AlignCenter,
                             QString::number(count));
        }
    }
}

} // namespace zd
