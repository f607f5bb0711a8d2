/*
 * Works out each star's flight from the cycle value, then draws a gradient line for the trail and
 * a blurred dot at the head. The flight is computed afresh on each paint from the star's data, the
 * cycle value and the size.
 */
#include "screens/splash/shooting_star_painter.h"

#include "screens/splash/splash_canvas.h"
#include "screens/splash/splash_paint.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zd {

std::optional<ShootingStarPainter::Flight> ShootingStarPainter::flightAt(const ShootingStarData& star, double t,
                                                                         QSizeF size) {
    double local = std::fmod(t - star.delay, 1.0);
    // fmod keeps the sign of t - delay, so a negative result is wrapped: t = 0.1 with delay 0.6
    // gives -0.5, then 0.5.
    if (local < 0.0) {
        local += 1.0;
    }
    // Written as a negation so that a NaN duration is rejected along with zero, before the
    // division below.
    if (!(star.duration > 0.0) || local > star.duration) {
        return std::nullopt;
    }
    Flight flight;
    flight.progress = local / star.duration;
    const double p = flight.progress;
    flight.opacity = star.brightness;
    if (p < 0.1) {
        flight.opacity *= p / 0.1;
    }
    if (p > 0.7) {
        flight.opacity *= (1.0 - p) / 0.3;
    }
    // The angle counts quarter turns: 0 flies right, 1 straight down, as y grows downwards.
    const double theta = star.angle * std::numbers::pi / 2.0;
    const QPointF direction(std::cos(theta), std::sin(theta));
    const double length = star.length * size.width();
    flight.head = QPointF(star.startX * size.width(), star.startY * size.height()) + direction * (p * length * 1.5);
    // The trail shortens to 60 % as the star falls.
    flight.tail = flight.head - direction * (length * 0.4 * (1.0 - 0.5 * p));
    return flight;
}

void ShootingStarPainter::paint(QPainter& painter, QSizeF size) const { paintWithGlowPlane(*this, painter, size); }

void ShootingStarPainter::paint(SplashCanvas& canvas, QSizeF size) const {
    for (const auto& star : m_stars) {
        const auto flight = flightAt(star, m_t, size);
        if (!flight) {
            continue;
        }
        const double alpha = flight->opacity;
        QPainterPath trail(flight->head);
        trail.lineTo(flight->tail);
        // The tail can lie left of or above the head, hence normalized(); the margin of 1 is half
        // the stroke width.
        if (QPainter* painter = canvas.fine(QRectF(flight->head, flight->tail).normalized().adjusted(-1, -1, 1, 1))) {
            strokePath(*painter, trail, 2.0,
                       leftToRightGradient(flight->head, flight->tail,
                                           {{0.0, colorAt(kWhite, alpha)},
                                            {0.3, colorAt(kWhite, alpha / 2.0)},
                                            {1.0, QColor(Qt::transparent)}}));
        }
        canvas.circle(flight->head, 2.0, colorAt(kWhite, alpha), 3.0);
    }
}

} // namespace zd
