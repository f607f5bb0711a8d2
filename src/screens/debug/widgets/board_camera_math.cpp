/*
 * Computes camera offsets, zooms, pan steps and scroll bar thumbs as plain functions without
 * state. centerOn and wheelZoom return values already within the limits, while the result of
 * zoomAboutCentre still has to go through clamp with the new scaled size. thumb turns an offset
 * into a bar position, and thumbDragScroll turns bar movement back into an offset change.
 */
#include "screens/debug/widgets/board_camera_math.h"

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

double clampAxis(double offset, double viewport, double content) {
    if (content > viewport) {
        // A window of 800 over 1000 of content allows -200 to 0; over 600 the offset is 100,
        // whatever was asked.
        return std::clamp(offset, viewport - content, 0.0);
    }
    return (viewport - content) / 2.0;
}

} // namespace

QPointF BoardCameraMath::clamp(QPointF offset, QSizeF viewport, QSizeF scaledContent) {
    return {clampAxis(offset.x(), viewport.width(), scaledContent.width()),
            clampAxis(offset.y(), viewport.height(), scaledContent.height())};
}

QPointF BoardCameraMath::centerOn(QPointF point, QSizeF viewport, QSizeF scaledContent) {
    return clamp(QPointF(viewport.width() / 2.0 - point.x(), viewport.height() / 2.0 - point.y()), viewport,
                 scaledContent);
}

double BoardCameraMath::coverZoom(QSizeF viewport, QSizeF content) {
    // An empty content can never cover the window: the largest zoom then.
    if (content.width() <= 0 || content.height() <= 0) {
        return kMaxZoom;
    }
    return std::min(std::max(viewport.width() / content.width(), viewport.height() / content.height()), kMaxZoom);
}

double BoardCameraMath::clampZoom(double zoom, double cover) {
    // std::clamp needs its lower bound not above the upper one, hence the min.
    return std::clamp(zoom, std::min(cover, kMaxZoom), kMaxZoom);
}

double BoardCameraMath::wheelZoom(double zoom, double verticalDelta, double cover) {
    const double factor = verticalDelta < 0 ? kWheelFactor : 1.0 / kWheelFactor;
    return clampZoom(zoom * factor, cover);
}

QPointF BoardCameraMath::zoomAboutCentre(QPointF offset, QSizeF viewport, double oldZoom, double newZoom) {
    const QPointF centre(viewport.width() / 2.0, viewport.height() / 2.0);
    // With the centre at 400, offset 0 and the zoom doubled, the new offset is -400.
    return centre - (centre - offset) * (newZoom / oldZoom);
}

double BoardCameraMath::panStepSeconds(std::optional<int64_t> lastFrameUs, int64_t frameUs) {
    if (!lastFrameUs) {
        return 0.0;
    }
    return std::clamp(static_cast<double>(frameUs - *lastFrameUs) / 1e6, 0.0, kMaxTickSeconds);
}

QPointF BoardCameraMath::panDirection(bool left, bool right, bool up, bool down) {
    return {(left ? 1.0 : 0.0) - (right ? 1.0 : 0.0), (up ? 1.0 : 0.0) - (down ? 1.0 : 0.0)};
}

std::optional<BoardCameraMath::Thumb> BoardCameraMath::thumb(double viewport, double scaledContent, double offset) {
    if (scaledContent <= viewport + kBarSlack) {
        return std::nullopt;
    }
    // The thumb's share of the bar is the window's share of the content: 800 over 1600 gives 400.
    // The inner min keeps the bounds in order for a window shorter than the smallest thumb.
    const double length =
        std::clamp(viewport * viewport / scaledContent, std::min(kMinThumbLength, viewport), viewport);
    const double travel = scaledContent - viewport;
    const double fraction = travel > 0 ? std::clamp(-offset / travel, 0.0, 1.0) : 0.0;
    return Thumb{fraction * (viewport - length), length};
}

double BoardCameraMath::thumbDragScroll(double drag, double viewport, double scaledContent, double thumbLength) {
    const double room = viewport - thumbLength;
    if (room <= 0) {
        return 0.0;
    }
    // With that thumb of 400, dragging by 10 moves the content by -10 * 800 / 400 = -20.
    return -drag * (scaledContent - viewport) / room;
}

} // namespace zd
