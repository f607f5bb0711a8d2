#pragma once

// Points, vectors and boxes of the soul arena: doubles, x to the right and y downward.

#include <algorithm>
#include <cmath>

namespace zd {

struct SoulVec {
    double x = 0.0;
    double y = 0.0;

    constexpr SoulVec operator+(SoulVec o) const { return {x + o.x, y + o.y}; }
    constexpr SoulVec operator-(SoulVec o) const { return {x - o.x, y - o.y}; }
    constexpr SoulVec operator*(double k) const { return {x * k, y * k}; }
    constexpr SoulVec& operator+=(SoulVec o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr double dot(SoulVec o) const { return x * o.x + y * o.y; }
    constexpr double lengthSquared() const { return x * x + y * y; }
    double length() const { return std::sqrt(lengthSquared()); }

    bool operator==(const SoulVec&) const = default;
};

// A box given by its edges.
struct SoulRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    static constexpr SoulRect fromCenter(SoulVec center, double width, double height) {
        return {center.x - width / 2, center.y - height / 2, center.x + width / 2, center.y + height / 2};
    }

    constexpr double width() const { return right - left; }
    constexpr double height() const { return bottom - top; }
    constexpr SoulVec center() const { return {(left + right) / 2, (top + bottom) / 2}; }
    constexpr double shortestSide() const { return std::min(width(), height()); }
    // Every edge moved outward by d.
    constexpr SoulRect inflate(double d) const { return {left - d, top - d, right + d, bottom + d}; }
    // Every edge moved inward by d.
    constexpr SoulRect deflate(double d) const { return inflate(-d); }
    // Left and top inclusive, right and bottom exclusive.
    constexpr bool contains(SoulVec p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    // Edge by edge from a (t = 0) to b (t = 1).
    static constexpr SoulRect lerp(const SoulRect& a, const SoulRect& b, double t) {
        return {a.left + (b.left - a.left) * t, a.top + (b.top - a.top) * t, a.right + (b.right - a.right) * t,
                a.bottom + (b.bottom - a.bottom) * t};
    }

    bool operator==(const SoulRect&) const = default;
};

} // namespace zd
