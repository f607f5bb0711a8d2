#pragma once

#include "screens/splash/space_scene.h"
#include "utils/glow_plane.h"

#include <QImage>
#include <QRegion>
#include <QRgb>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace zd {

// The values of the scene's animation clocks at one moment.
struct SplashSceneTimes {
    double nebula = 0;       // 0 → 1 → 0 over 6 + 6 s
    double twinkle = 0;      // 1 more every 3 s: 0 → 1, then on past 1 (never back)
    double shootingStar = 0; // 0 → 1 every 8 s
    double planet = 0;       // 0 → 1 every 30 s
    double orbit = 0;        // 0 → 1 every 120 s
};

inline constexpr QRgb kSplashBackground = 0xFF030308;

// The nine layers of the scene, back to front.
enum class SplashLayer {
    nebulae,
    distantSun,
    starClusters,
    starField,
    constellations,
    moonsBehind,
    planet,
    moonsInFront,
    shootingStars,
};
inline constexpr size_t kSplashLayerCount = 9;

// Paints the space scene frame after frame. Each layer's wide glows are held in a glow plane of
// reduced resolution, painted again only when the size or one of the layer's own clock values
// changed. Its finer content is painted straight into the frame while its clocks move (on screen
// they move on every frame, and a picture of its own would only add a clear and a blend of every
// pixel it covers); a layer that stands still from one frame to the next is painted once into an
// image of its own, which later frames composite until it moves again; the planet, whose light is
// shown in steps too fine to see, goes into its image at once on each step. The glows of every
// layer are laid over the background in one pass, beneath everything finer, except beneath the
// insides of the opaque discs (the sun, the moons, the planet), which hide them; the front moons'
// glows are laid once more over the opaque discs of the layers behind them (the sun, the far
// moons, the planet), so that those discs do not hide them. Within a layer everything keeps its
// order.
class SplashSceneRenderer {
public:
    SplashSceneRenderer();
    ~SplashSceneRenderer();
    SplashSceneRenderer(const SplashSceneRenderer&) = delete;
    SplashSceneRenderer& operator=(const SplashSceneRenderer&) = delete;

    // Brings the layers up to date with scene, size (logical pixels) and times.
    void update(const SpaceScene& scene, QSize size, const SplashSceneTimes& times);
    // Draws the background and the layers as they stand, in painter coordinates.
    void composite(QPainter& painter) const;
    // Both.
    void paint(QPainter& painter, QSize size, const SpaceScene& scene, const SplashSceneTimes& times);

    // How often each layer has been painted since the renderer was made (into the frame or into
    // its own image).
    int64_t paintCount(SplashLayer layer) const { return m_layers[static_cast<size_t>(layer)].paints; }
    // Paints everything again on the next update (the scene's records changed in place).
    void invalidate();

private:
    struct Layer {
        GlowPlane glow;
        QImage fine;
        std::vector<QRect> painted; // disjoint rectangles of `fine` that hold paint
        std::array<double, 2> inputs{};
        bool valid = false;  // the glow plane (and, unless direct, `fine`) shows `inputs`
        bool direct = false; // the fine content is painted straight into the frame
        int64_t paints = 0;
    };
    void paintGlow(Layer& layer, SplashLayer which, const SpaceScene& scene, const SplashSceneTimes& times);
    void paintFine(Layer& layer, SplashLayer which, const SpaceScene& scene, const SplashSceneTimes& times);
    // The layer's finer content: straight into the frame, or its kept image.
    void compositeFine(QPainter& painter, SplashLayer which) const;

    std::array<Layer, kSplashLayerCount> m_layers;
    GlowPlane m_below; // the glows of every layer, composed at reduced resolution
    bool m_belowValid = false;
    std::vector<QRegion> m_opaque; // the opaque discs beneath the front moons' glows (see composite)
    QRegion m_uncovered;           // the pixels of the frame that no opaque disc fills whole
    QSize m_size;
    const SpaceScene* m_scene = nullptr;
    SplashSceneTimes m_times;
};

// Paints the whole space scene once over the splash background.
void paintSplashScene(QPainter& painter, QSizeF size, const SpaceScene& scene, const SplashSceneTimes& times);

} // namespace zd
