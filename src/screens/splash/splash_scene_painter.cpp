#include "screens/splash/splash_scene_painter.h"

#include "screens/splash/constellation_painter.h"
#include "screens/splash/distant_sun_painter.h"
#include "screens/splash/nebula_painter.h"
#include "screens/splash/orbiting_moons_painter.h"
#include "screens/splash/planet_painter.h"
#include "screens/splash/shooting_star_painter.h"
#include "screens/splash/splash_canvas.h"
#include "screens/splash/star_cluster_painter.h"
#include "screens/splash/star_field_painter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

// The clock values a layer is painted from; a layer with one clock leaves the second at 0.
std::array<double, 2> inputsOf(SplashLayer layer, const SplashSceneTimes& times) {
    switch (layer) {
    case SplashLayer::nebulae:
        return {times.nebula, 0.0};
    case SplashLayer::distantSun:
    case SplashLayer::starClusters:
    case SplashLayer::starField:
        return {times.twinkle, 0.0};
    case SplashLayer::constellations:
        return {times.twinkle, times.planet};
    case SplashLayer::moonsBehind:
    case SplashLayer::moonsInFront:
        return {times.orbit, times.twinkle};
    case SplashLayer::planet:
        // Its light moves so slowly that it stands at one step of it for several frames in a row.
        return {PlanetPainter::steppedLight(times.planet), 0.0};
    case SplashLayer::shootingStars:
        return {times.shootingStar, 0.0};
    }
    return {};
}

void paintLayerOn(SplashLayer layer, SplashCanvas& canvas, QSizeF size, const SpaceScene& scene,
                  const SplashSceneTimes& times) {
    switch (layer) {
    case SplashLayer::nebulae:
        NebulaPainter(scene.nebulae, times.nebula).paint(canvas, size);
        break;
    case SplashLayer::distantSun:
        DistantSunPainter(times.twinkle).paint(canvas, size);
        break;
    case SplashLayer::starClusters:
        StarClusterPainter(scene.starClusters, times.twinkle).paint(canvas, size);
        break;
    case SplashLayer::starField:
        StarFieldPainter(scene.stars, times.twinkle).paint(canvas, size);
        break;
    case SplashLayer::constellations:
        ConstellationPainter(scene.constellations, times.twinkle, times.planet).paint(canvas, size);
        break;
    case SplashLayer::moonsBehind:
        OrbitingMoonsPainter(scene.orbitingMoons, times.orbit, times.twinkle, true).paint(canvas, size);
        break;
    case SplashLayer::planet:
        PlanetPainter::withLight(PlanetPainter::steppedLight(times.planet)).paint(canvas, size);
        break;
    case SplashLayer::moonsInFront:
        OrbitingMoonsPainter(scene.orbitingMoons, times.orbit, times.twinkle, false).paint(canvas, size);
        break;
    case SplashLayer::shootingStars:
        ShootingStarPainter(scene.shootingStars, times.shootingStar).paint(canvas, size);
        break;
    }
}

// Side of the tiles by which a layer keeps track of where it painted.
constexpr int kTile = 32;

// The rectangles, overlapping or not, as disjoint runs of whole tiles within bounds.
void toDisjointTiles(const std::vector<QRect>& touched, QRect bounds, std::vector<QRect>& runs) {
    runs.clear();
    if (touched.empty() || bounds.isEmpty()) {
        return;
    }
    const int columns = (bounds.width() + kTile - 1) / kTile;
    const int rows = (bounds.height() + kTile - 1) / kTile;
    thread_local std::vector<uint8_t> marks;
    marks.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);
    for (const QRect& rect : touched) {
        const QRect r = rect & bounds;
        if (r.isEmpty()) {
            continue;
        }
        for (int row = r.top() / kTile; row <= r.bottom() / kTile; ++row) {
            std::fill_n(marks.begin() + row * columns + r.left() / kTile, r.right() / kTile - r.left() / kTile + 1,
                        uint8_t{1});
        }
    }
    for (int row = 0; row < rows; ++row) {
        int column = 0;
        while (column < columns) {
            if (marks[static_cast<size_t>(row * columns + column)] == 0) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < columns && marks[static_cast<size_t>(row * columns + column)] != 0) {
                ++column;
            }
            runs.push_back(QRect(first * kTile, row * kTile, (column - first) * kTile, kTile) & bounds);
        }
    }
}

// A layer whose clock values come in steps (the planet's light) stands still for several frames
// after each change: it goes into its kept picture at once instead of into the frame.
bool comesInSteps(SplashLayer layer) { return layer == SplashLayer::planet; }

bool hasGlows(SplashLayer layer) {
    return layer != SplashLayer::starClusters && layer != SplashLayer::starField && layer != SplashLayer::shootingStars;
}

// The pixels of a frame of `size` whose centres lie within the disc: those its antialiased fill
// covers by half or more.
QRegion discPixels(QPointF centre, double radius, QSize size) {
    std::vector<QRect> rows;
    const int top = std::max(0, static_cast<int>(std::floor(centre.y() - radius)));
    const int bottom = std::min(size.height() - 1, static_cast<int>(std::ceil(centre.y() + radius)));
    for (int y = top; y <= bottom; ++y) {
        const double dy = y + 0.5 - centre.y();
        if (std::fabs(dy) > radius) {
            continue;
        }
        const double half = std::sqrt(radius * radius - dy * dy);
        const int left = std::max(0, static_cast<int>(std::ceil(centre.x() - half - 0.5)));
        const int right = std::min(size.width() - 1, static_cast<int>(std::floor(centre.x() + half - 0.5)));
        if (left <= right) {
            rows.emplace_back(left, y, right - left + 1, 1);
        }
    }
    QRegion region;
    region.setRects(rows.data(), static_cast<int>(rows.size()));
    return region;
}

// The discs that the layers between the glows beneath and the front moons fill opaque: the sun's,
// the far moons' and the planet's. Nothing painted before them shows through them, so over those
// pixels the front moons' glows may be laid once the planet is drawn, as if they had been laid
// over those layers.
// They come in groups of discs that overlap, each group apart from the others: a pass over one
// group reads the glows only about it.
std::vector<QRegion> opaqueBeneathFrontGlows(const SpaceScene& scene, QSize size, const SplashSceneTimes& times) {
    const QSizeF area(size);
    std::vector<QRegion> discs{
        discPixels(DistantSunPainter::sunCentre(area), DistantSunPainter::discRadius(area), size),
        discPixels(PlanetPainter::centre(area), PlanetPainter::radius(area), size)};
    for (const auto& moon : scene.orbitingMoons) {
        const auto at = OrbitingMoonsPainter::placementOf(moon, times.orbit, times.twinkle, area);
        if (at.behindPlanet && at.onScreen) {
            discs.push_back(discPixels(at.position, at.radius, size));
        }
    }
    std::vector<QRegion> groups;
    for (QRegion& disc : discs) {
        if (disc.isEmpty()) {
            continue;
        }
        // Joins every group it overlaps, which may join groups that were apart.
        for (auto group = groups.begin(); group != groups.end();) {
            if (group->boundingRect().intersects(disc.boundingRect())) {
                disc |= *group;
                group = groups.erase(group);
            } else {
                ++group;
            }
        }
        groups.push_back(std::move(disc));
    }
    return groups;
}

// The pixels of a frame of `size` that no opaque disc painted over the background fills whole. The
// discs are the sun's, every moon's but Dysnomia's (its dark body is a ring of a glow) and the
// planet's; a disc's fill covers every pixel whose centre lies half a pixel inside its rim, and a
// pixel more is left to spare. One row of rectangles per row of the frame.
QRegion uncoveredPixels(const SpaceScene& scene, QSize size, const SplashSceneTimes& times) {
    const QSizeF area(size);
    constexpr double kInset = 1.5;
    struct Disc {
        QPointF centre;
        double radius;
    };
    std::vector<Disc> discs{{DistantSunPainter::sunCentre(area), DistantSunPainter::discRadius(area) - kInset},
                            {PlanetPainter::centre(area), PlanetPainter::radius(area) - kInset}};
    for (const auto& moon : scene.orbitingMoons) {
        const auto at = OrbitingMoonsPainter::placementOf(moon, times.orbit, times.twinkle, area);
        if (at.onScreen && moon.index != kDysnomiaIndex) {
            discs.push_back({at.position, at.radius - kInset});
        }
    }
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> covered; // pixel columns, first .. last
    for (int y = 0; y < size.height(); ++y) {
        covered.clear();
        for (const Disc& disc : discs) {
            const double dy = y + 0.5 - disc.centre.y();
            if (!(disc.radius > 0.0) || std::fabs(dy) > disc.radius) {
                continue;
            }
            const double half = std::sqrt(disc.radius * disc.radius - dy * dy);
            const int left = std::max(0, static_cast<int>(std::ceil(disc.centre.x() - half - 0.5)));
            const int right = std::min(size.width() - 1, static_cast<int>(std::floor(disc.centre.x() + half - 0.5)));
            if (left <= right) {
                covered.emplace_back(left, right);
            }
        }
        std::sort(covered.begin(), covered.end());
        int x = 0;
        for (const auto& [left, right] : covered) {
            if (left > x) {
                rects.emplace_back(x, y, left - x, 1);
            }
            x = std::max(x, right + 1);
        }
        if (x < size.width()) {
            rects.emplace_back(x, y, size.width() - x, 1);
        }
    }
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

} // namespace

SplashSceneRenderer::SplashSceneRenderer() = default;
SplashSceneRenderer::~SplashSceneRenderer() = default;

void SplashSceneRenderer::invalidate() {
    for (auto& layer : m_layers) {
        layer.valid = false;
        layer.direct = false;
    }
}

void SplashSceneRenderer::paintGlow(Layer& layer, SplashLayer which, const SpaceScene& scene,
                                    const SplashSceneTimes& times) {
    if (!hasGlows(which)) {
        return;
    }
    const QSizeF size(m_size);
    // The nebulae are the widest glows of all: a coarser plane holds them as well.
    layer.glow.begin(size,
                     which == SplashLayer::nebulae ? GlowPlane::coarseFactorFor(size) : GlowPlane::factorFor(size));
    SplashCanvas glow(layer.glow);
    paintLayerOn(which, glow, size, scene, times);
    layer.glow.end();
}

void SplashSceneRenderer::paintFine(Layer& layer, SplashLayer which, const SpaceScene& scene,
                                    const SplashSceneTimes& times) {
    const QSizeF size(m_size);
    if (layer.fine.size() != m_size) {
        layer.fine = QImage(m_size, QImage::Format_ARGB32_Premultiplied);
        layer.fine.fill(Qt::transparent);
    } else {
        for (const QRect& rect : layer.painted) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                auto* line = reinterpret_cast<uint32_t*>(layer.fine.scanLine(y));
                std::fill(line + rect.left(), line + rect.right() + 1, 0u);
            }
        }
    }
    QPainter painter(&layer.fine);
    painter.setRenderHint(QPainter::Antialiasing);
    // With no glows of its own the layer's fine pass is the whole layer.
    std::vector<QRect> touched;
    if (hasGlows(which)) {
        SplashCanvas fine(painter, layer.glow);
        paintLayerOn(which, fine, size, scene, times);
        touched = fine.touched();
    } else {
        SplashCanvas direct(painter);
        paintLayerOn(which, direct, size, scene, times);
        touched = direct.touched();
    }
    painter.end();
    toDisjointTiles(touched, layer.fine.rect(), layer.painted);
}

void SplashSceneRenderer::update(const SpaceScene& scene, QSize size, const SplashSceneTimes& times) {
    if (size != m_size || &scene != m_scene) {
        invalidate();
        m_size = size;
        m_scene = &scene;
    }
    m_times = times;
    if (size.isEmpty()) {
        return;
    }
    bool belowChanged = !m_belowValid;
    for (size_t i = 0; i < kSplashLayerCount; ++i) {
        Layer& layer = m_layers[i];
        const auto which = static_cast<SplashLayer>(i);
        const std::array<double, 2> inputs = inputsOf(which, times);
        if (layer.valid && layer.inputs == inputs) {
            if (layer.direct) {
                // It stood still since the last frame: from now on its picture is kept.
                paintFine(layer, which, scene, times);
                layer.direct = false;
                ++layer.paints;
            }
            continue;
        }
        paintGlow(layer, which, scene, times);
        // The nebulae are glows alone; every other layer's finer content goes straight into the
        // frame, or into its kept picture when it comes in steps.
        layer.direct = which != SplashLayer::nebulae && !comesInSteps(which);
        if (comesInSteps(which)) {
            paintFine(layer, which, scene, times);
        }
        layer.inputs = inputs;
        layer.valid = true;
        ++layer.paints;
        belowChanged = belowChanged || hasGlows(which);
    }
    if (belowChanged) {
        // The glows, composed once at reduced resolution and laid over the background in one pass.
        m_below.begin(QSizeF(size), GlowPlane::factorFor(QSizeF(size)));
        for (size_t i = 0; i < kSplashLayerCount; ++i) {
            if (hasGlows(static_cast<SplashLayer>(i))) {
                m_below.add(m_layers[i].glow);
            }
        }
        m_below.end();
        m_belowValid = true;
    }
    m_opaque = opaqueBeneathFrontGlows(scene, size, times);
    m_uncovered = uncoveredPixels(scene, size, times);
}

void SplashSceneRenderer::compositeFine(QPainter& painter, SplashLayer which) const {
    const Layer& layer = m_layers[static_cast<size_t>(which)];
    if (!layer.direct) {
        for (const QRect& rect : layer.painted) {
            painter.drawImage(rect.topLeft(), layer.fine, rect);
        }
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size(m_size);
    if (hasGlows(which)) {
        SplashCanvas fine(painter, layer.glow);
        paintLayerOn(which, fine, size, *m_scene, m_times);
    } else {
        SplashCanvas direct(painter);
        paintLayerOn(which, direct, size, *m_scene, m_times);
    }
    painter.restore();
}

void SplashSceneRenderer::composite(QPainter& painter) const {
    if (m_size.isEmpty()) {
        return;
    }
    // The background is opaque: the glows are laid over it as it is filled. The front moons' glows
    // go with them, beneath the finer content of the layers up to the planet: those are small or
    // faint, and through them a glow this soft looks the same either side; only where those layers
    // fill opaque discs is the front moons' glow laid again, over them.
    // Where opaque discs cover the frame whole, nothing beneath them shows: the background and the
    // glows are laid everywhere else.
    m_below.compositeOverWithin(painter, QRect(QPoint(0, 0), m_size), kSplashBackground, m_uncovered);
    for (size_t i = static_cast<size_t>(SplashLayer::distantSun); i <= static_cast<size_t>(SplashLayer::planet); ++i) {
        compositeFine(painter, static_cast<SplashLayer>(i));
    }
    for (const QRegion& discs : m_opaque) {
        m_layers[static_cast<size_t>(SplashLayer::moonsInFront)].glow.compositeWithin(painter, discs);
    }
    compositeFine(painter, SplashLayer::moonsInFront);
    compositeFine(painter, SplashLayer::shootingStars);
}

void SplashSceneRenderer::paint(QPainter& painter, QSize size, const SpaceScene& scene, const SplashSceneTimes& times) {
    update(scene, size, times);
    composite(painter);
}

void paintSplashScene(QPainter& painter, QSizeF size, const SpaceScene& scene, const SplashSceneTimes& times) {
    SplashSceneRenderer renderer;
    renderer.paint(painter, size.toSize(), scene, times);
}

} // namespace zd
