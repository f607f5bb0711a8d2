#pragma once

// The arithmetic of the board's follow camera, with no widget: where the content may lie so that
// it keeps covering the window, the zoom steps, the keyboard pan step and the scroll bars' thumbs.
// Offsets are where the content's top-left corner lies in the window, in window pixels; "scaled
// content" is the content's size times the zoom.

#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <optional>

namespace zd {

class BoardCameraMath {
public:
    static constexpr double kMaxZoom = 2.5;
    // One wheel notch zooms in by this factor, or out by its inverse.
    static constexpr double kWheelFactor = 1.1;
    // Keyboard panning, in window pixels per second, and the longest step one frame may take.
    static constexpr double kPanSpeed = 520;
    static constexpr double kMaxTickSeconds = 1.0 / 30.0;
    static constexpr double kBarThickness = 9;
    static constexpr double kMinThumbLength = 28;
    // A bar shows only when the content is longer than the window by more than this.
    static constexpr double kBarSlack = 0.5;

    // On each axis: a content longer than the window stays between (viewport - content) and 0,
    // so no gap opens at either edge; a shorter one is centred.
    static QPointF clamp(QPointF offset, QSizeF viewport, QSizeF scaledContent);
    // The offset that puts the point (in scaled content coordinates) in the middle of the
    // window, clamped.
    static QPointF centerOn(QPointF point, QSizeF viewport, QSizeF scaledContent);
    // The smallest zoom at which the content covers the window on both axes, at most kMaxZoom.
    static double coverZoom(QSizeF viewport, QSizeF content);
    // The zoom kept between the cover zoom and kMaxZoom.
    static double clampZoom(double zoom, double cover);
    // The zoom after one wheel event: in for a negative vertical delta (wheel up), out for zero
    // or positive, kept between the cover zoom and kMaxZoom.
    static double wheelZoom(double zoom, double verticalDelta, double cover);
    // The offset that keeps the point under the window's centre in place when the zoom changes
    // (not clamped).
    static QPointF zoomAboutCentre(QPointF offset, QSizeF viewport, double oldZoom, double newZoom);

    // The step of one pan frame: the seconds since the last frame, at most kMaxTickSeconds, or 0
    // for the first frame after a pan key went down (no last frame).
    static double panStepSeconds(std::optional<int64_t> lastFrameUs, int64_t frameUs);
    // The direction the held keys move the content: +1 on x for left, -1 for right, +1 on y for
    // up, -1 for down; opposite keys cancel out.
    static QPointF panDirection(bool left, bool right, bool up, bool down);

    // A scroll bar's thumb along an axis with the window length and the scaled content length:
    // none when the content is not longer than the window by more than kBarSlack.
    struct Thumb {
        double start = 0;
        double length = 0;
        bool operator==(const Thumb&) const = default;
    };
    static std::optional<Thumb> thumb(double viewport, double scaledContent, double offset);
    // The offset change for dragging a thumb of that length by `drag` pixels: the content moves
    // against the thumb, so the thumb follows the pointer; 0 when the thumb fills the bar.
    static double thumbDragScroll(double drag, double viewport, double scaledContent, double thumbLength);
};

} // namespace zd
