/*
 * Draws a turning arc whose position and length both derive from one elapsed time. Showing the
 * widget subscribes to the ticker, each tick updates the elapsed time and asks for a repaint, and
 * hiding it cancels the subscription. The elapsed time survives hiding, so the arc resumes where
 * it stopped.
 */
#include "widgets/progress_spinner.h"

#include <QPainter>

#include <cmath>

namespace zd {

ProgressSpinner::ProgressSpinner(int diameter, double stroke, QColor color, QWidget* parent, Ticker& ticker)
    : QWidget(parent), m_diameter(diameter), m_stroke(stroke), m_color(color), m_ticker(ticker) {
    setObjectName(QStringLiteral("ProgressSpinner"));
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ProgressSpinner::setColor(const QColor& color) {
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_subscription.active()) {
        m_startUs = -1;
        m_subscription = m_ticker.subscribe([this](int64_t frameTimeUs) { onFrame(frameTimeUs); });
    }
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    m_subscription.cancel();
    QWidget::hideEvent(event);
}

void ProgressSpinner::onFrame(int64_t frameTimeUs) {
    if (m_startUs < 0) {
        // Backdates the start by the time already run: 500000 elapsed and a first tick at 9000000
        // give 8500000.
        m_startUs = frameTimeUs - m_elapsedUs;
    }
    m_elapsedUs = frameTimeUs - m_startUs;
    update();
}

double ProgressSpinner::startAngle() const {
    const double turn = static_cast<double>(m_elapsedUs % (kTurnMs * 1000)) / (kTurnMs * 1000.0);
    // Qt counts angles anticlockwise from three o'clock, so this starts at the top and runs
    // clockwise.
    return -360.0 * turn + 90.0;
}

double ProgressSpinner::sweepAngle() const {
    // The arc grows from 30 to 270 degrees and shrinks again, once per turn.
    const double phase = static_cast<double>(m_elapsedUs % (kTurnMs * 1000)) / (kTurnMs * 1000.0);
    // A quarter turn gives wave 0.5 and a sweep of -150 degrees.
    const double wave = 0.5 - 0.5 * std::cos(phase * 2.0 * M_PI);
    return -(30.0 + 240.0 * wave);
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the stroke keeps the ring inside the widget, with half a pixel spare for smoothing.
    const double inset = m_stroke / 2.0 + 0.5;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QColor track = m_color;
    track.setAlphaF(m_color.alphaF() * 0.18);
    painter.setPen(QPen(track, m_stroke));
    painter.drawEllipse(ring);
    painter.setPen(QPen(m_color, m_stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, static_cast<int>(startAngle() * 16), static_cast<int>(sweepAngle() * 16));
}

} // namespace zd
