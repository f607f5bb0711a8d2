/*
 * Keeps two lists of unit tiles and paints them over the board, asking for repaints by region
 * rather than for the whole widget. reachOf is the measure both ends share: regionOf builds the
 * dirty region from it and paintEvent picks the images to paint with it, so the two agree on how
 * far a glow spreads. A repeating clock feeds the glow and repaints the selected multi-cell images
 * alone.
 */
#include "screens/debug/widgets/board_unit_layer.h"

#include "game/core/models/unit_on_board.h"
#include "widgets/selected_glow.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace zd {

BoardUnitLayer::BoardUnitLayer(QWidget* parent, Ticker& ticker)
    : QWidget(parent), m_pulse(std::chrono::milliseconds(SelectedGlow::kPulseMs), this, ticker) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    connect(&m_pulse, &AnimationClock::changed, this, [this] {
        const QRegion pulsing = regionOf(m_multiCell, true);
        if (!pulsing.isEmpty()) {
            update(pulsing);
        }
    });
}

QRectF BoardUnitLayer::reachOf(const BoardUnitImage& image) {
    double reach = image.unit ? UnitArt(*image.unit, image.flags).glowReach() : 0.0;
    if (image.selected) {
        // Both glows spread from the same box, so the larger reach covers both and they are not
        // added up.
        reach = std::max(reach, static_cast<double>(SelectedGlow::glowMargin()));
    }
    // One more pixel for the antialiased edge.
    reach = std::ceil(reach) + 1;
    return image.box.adjusted(-reach, -reach, reach, reach);
}

QRegion BoardUnitLayer::regionOf(const std::vector<BoardUnitImage>& images, bool selectedOnly) const {
    QRegion region;
    for (const BoardUnitImage& image : images) {
        if (!selectedOnly || image.selected) {
            region += reachOf(image).toAlignedRect();
        }
    }
    return region;
}

void BoardUnitLayer::setImages(std::vector<BoardUnitImage> walking, std::vector<BoardUnitImage> multiCell) {
    // The tiles read their units when painted, so every box is painted again, before and after.
    QRegion dirty = regionOf(m_walking) + regionOf(m_multiCell);
    m_walking = std::move(walking);
    m_multiCell = std::move(multiCell);
    dirty += regionOf(m_walking) + regionOf(m_multiCell);

    const bool glowing =
        std::any_of(m_multiCell.begin(), m_multiCell.end(), [](const BoardUnitImage& image) { return image.selected; });
    // A pulse already running is left alone, so a walking unit's steps do not disturb its phase.
    if (glowing && !m_pulse.isAnimating()) {
        m_pulse.repeat(true);
    } else if (!glowing && m_pulse.isAnimating()) {
        m_pulse.reset();
    }
    if (!dirty.isEmpty()) {
        update(dirty);
    }
}

void BoardUnitLayer::paintImage(QPainter& painter, const BoardUnitImage& image) const {
    if (!image.unit || image.box.isEmpty()) {
        return;
    }
    // The opacity covers glow and tile alike; restoring keeps it from carrying over to the next
    // image.
    painter.save();
    painter.setOpacity(image.opacity);
    if (image.selected) {
        SelectedGlow::paintGlow(painter, image.box, SelectedGlow::pulseAt(m_pulse.value()));
    }
    UnitArt(*image.unit, image.flags).paint(painter, image.box);
    painter.restore();
}

void BoardUnitLayer::paintEvent(QPaintEvent* event) {
    if (m_walking.empty() && m_multiCell.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect exposed = event->rect();
    for (const auto* images : {&m_walking, &m_multiCell}) {
        for (const BoardUnitImage& image : *images) {
            if (reachOf(image).intersects(exposed)) {
                paintImage(painter, image);
            }
        }
    }
}

} // namespace zd
