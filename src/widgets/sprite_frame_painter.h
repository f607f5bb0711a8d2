#pragma once

#include "models/sprite_anim.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <cstdint>

class QPainter;

namespace zd {

// Draws one frame of a sprite animation into a box: a cell of a sheet, or a whole frame image
// when the animation lists its frames, fitted in proportion and centred, without smoothing so
// pixel art stays sharp at any scale.
class SpriteFramePainter {
public:
    SpriteFramePainter(QImage image, SpriteAnim animation, int64_t frame)
        : m_image(std::move(image)), m_animation(std::move(animation)), m_frame(frame) {}

    // The part of the image that holds the frame.
    QRectF sourceRect() const;
    // Where the frame lands in a box of the given size.
    QRectF destinationRect(QSizeF box) const;

    void paint(QPainter& painter, QSizeF size) const;
    // True unless the old painter draws the same frame of the very same image.
    bool shouldRepaint(const SpriteFramePainter& old) const;

    const QImage& image() const { return m_image; }
    int64_t frame() const { return m_frame; }

private:
    QImage m_image;
    SpriteAnim m_animation;
    int64_t m_frame;
};

} // namespace zd
