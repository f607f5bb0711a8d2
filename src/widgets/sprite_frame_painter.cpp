/*
 * Works out which cell of a sheet shows a frame, fits that cell into a box and draws it there.
 * paint takes its target from destinationRect, which derives the proportions from sourceRect, so
 * both rectangles rest on the same frame and grid. An empty cell yields an empty target, and paint
 * then draws nothing.
 */
#include "widgets/sprite_frame_painter.h"

#include <QPainter>

#include <algorithm>

namespace zd {

QRectF SpriteFramePainter::sourceRect() const {
    const double width = m_image.width();
    const double height = m_image.height();
    if (m_animation.isFrameList()) {
        return QRectF(0, 0, width, height);
    }
    const int64_t columns = std::max<int64_t>(m_animation.cols, 1);
    const int64_t rows = std::max<int64_t>(m_animation.rows(), 1);
    // The double modulo keeps the column in range for a negative frame too. With 4 columns, frame
    // 6 lands in column 2 of row 1.
    const int64_t column = ((m_frame % columns) + columns) % columns;
    // Whole-number division towards zero, as the frame index is never negative in use.
    const int64_t row = m_frame / columns;
    const double cellWidth = width / static_cast<double>(columns);
    const double cellHeight = height / static_cast<double>(rows);
    return QRectF(static_cast<double>(column) * cellWidth, static_cast<double>(row) * cellHeight, cellWidth,
                  cellHeight);
}

QRectF SpriteFramePainter::destinationRect(QSizeF box) const {
    const QRectF source = sourceRect();
    if (source.width() <= 0 || source.height() <= 0) {
        return {};
    }
    const double aspect = source.width() / source.height();
    double width = box.width();
    double height = box.width() / aspect;
    // Filling the width would overflow the height, so the height leads: a 2:1 cell in a 100 by 30
    // box becomes 60 by 30, 20 from the left.
    if (box.height() < box.width() / aspect) {
        height = box.height();
        width = aspect * box.height();
    }
    return QRectF((box.width() - width) / 2.0, (box.height() - height) / 2.0, width, height);
}

void SpriteFramePainter::paint(QPainter& painter, QSizeF size) const {
    if (m_image.isNull()) {
        return;
    }
    const QRectF destination = destinationRect(size);
    if (destination.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(destination, m_image, sourceRect());
    painter.restore();
}

bool SpriteFramePainter::shouldRepaint(const SpriteFramePainter& old) const {
    return old.m_frame != m_frame || old.m_image.cacheKey() != m_image.cacheKey();
}

} // namespace zd
