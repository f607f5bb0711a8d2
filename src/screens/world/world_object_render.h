#pragma once

#include <QColor>
#include <QPointF>

#include <string>

class QPainter;

namespace zd {

// True exactly for the kind "transparent": such a thing is drawn not at all, no shadow either.
bool isTransparentObject(const std::string& kind);

// Draws the small vector picture of a render kind standing on the screen point p, w wide and h
// high (already scaled by the perspective), in the object's own colour c. Kinds are exact,
// case-sensitive texts; an unknown kind is a box rounded by a quarter of its width.
void paintObject(QPainter& painter, const std::string& kind, QPointF p, const QColor& c, double w, double h);

} // namespace zd
