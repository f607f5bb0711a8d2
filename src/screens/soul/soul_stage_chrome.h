#pragma once

// The theatre stage around the soul arena: sky, suit emblem and stars above it, the floor in
// perspective, the audience, the wings, two light beams, the valance with its tassels, and in
// front the lip with its footlights. It holds no game state; every frame it is handed the canvas,
// the arena rectangle, the mode name and the animation values.

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QPainter;

namespace zd {

enum class SoulStarStyle { still, streak, pulse, drift };

// The colours and the star behaviour of one suit mode.
struct SoulSuitDressing {
    uint32_t accent;
    uint32_t skyTop;
    uint32_t skyBottom;
    uint32_t emblem;
    SoulStarStyle starStyle;

    // "spade", "diamond", "club"; any other name (heart included) dresses as the heart.
    static const SoulSuitDressing& forMode(std::string_view mode);
};

// The soul's shadow as it is drawn: an ellipse in black at an opacity.
struct SoulShadowShape {
    QRectF ellipse;
    double opacity = 0;
};

class SoulStageChrome {
public:
    // Everything behind the attack. fade is the eased fade-in (0..1), pulse the beat pulse and
    // time the simulation's elapsed seconds.
    void paintBehind(QPainter& painter, QSizeF size, const QRectF& arena, std::string_view mode, double fade,
                     double pulse, double time);
    // The stage lip and the footlights, drawn over the attack.
    void paintFront(QPainter& painter, QSizeF size, const QRectF& arena, std::string_view mode, double pulse) const;

    // The stage floor beneath and beside the arena.
    static QRectF deckRect(QSizeF size, const QRectF& arena);
    // The closed outline of "spade", "club" or "diamond", else the heart.
    static QPainterPath suitPath(std::string_view suit, QPointF centre, double scale);
    static SoulShadowShape soulShadowShape(QPointF soul, double floorY, double scale);
    static void soulShadow(QPainter& painter, QPointF soul, double floorY, double scale);

    // Whether the still layers are kept in images (the default) or every layer is drawn directly
    // on each frame; the two look the same (tests compare them).
    void setLayerCache(bool on) { m_useLayers = on; }

    // How often the valance outline was built, and the still layers drawn (tests).
    int valanceBuilds() const { return m_valanceBuilds; }
    int layerBuilds() const { return m_layerBuilds; }

private:
    void _ensureHouse(QSizeF size);
    // The sky and the emblem's outline, the floor's boards, the house and wings, and the valance,
    // depend only on the size, the arena, the mode and the fade: they are drawn into images when one of those changes
    // and copied on every other frame.
    void _ensureLayers(const QPainter& painter, QSizeF size, const QRectF& deck, const QRectF& arena,
                       std::string_view mode, const SoulSuitDressing& dressing, double fade);
    // The resting stage (a pulse of 0) kept as two images: the sky and emblem beneath the stars,
    // and every other layer above them.
    void _ensureStill(QSizeF size, const QRectF& deck, const QRectF& arena, const SoulSuitDressing& dressing);
    void _buildValance(QSizeF size);
    // The sky's shading above the arena.
    static void _paintSky(QPainter& painter, QSizeF size, const QRectF& arena, const SoulSuitDressing& dressing);
    void _paintBackdrop(QPainter& painter, QSizeF size, const QRectF& arena, const SoulSuitDressing& dressing,
                        std::string_view mode, double pulse, double time) const;
    void _paintSkyAndEmblem(QPainter& painter, QSizeF size, const QRectF& arena, const SoulSuitDressing& dressing,
                            std::string_view mode, double pulse) const;
    static void _paintStars(QPainter& painter, QSizeF size, const QRectF& arena, const SoulSuitDressing& dressing,
                            double pulse, double time);
    // The glow on the sky above the arena.
    static void _paintGlow(QPainter& painter, QSizeF size, const QRectF& arena, const SoulSuitDressing& dressing,
                           double pulse);
    // The floor's boards: its shading from back to front, the seams toward the vanishing point and
    // the cross lines. They depend only on the deck and the arena.
    static void _paintFloorBase(QPainter& painter, const QRectF& deck, const QRectF& arena);
    static void _paintFloor(QPainter& painter, const QRectF& deck, const QRectF& arena,
                            const SoulSuitDressing& dressing, double pulse);
    static void _paintHouse(QPainter& painter, QSizeF size, const QRectF& deck, double fade);
    void _paintWings(QPainter& painter, QSizeF size, const QRectF& deck, const QRectF& arena,
                     const SoulSuitDressing& dressing, double fade) const;
    void _paintBeams(QPainter& painter, const QRectF& arena, const SoulSuitDressing& dressing, double pulse) const;
    void _paintValance(QPainter& painter, QSizeF size, double fade) const;
    static void _paintTassel(QPainter& painter, QPointF at, double fade);
    static QPointF _vanishing(const QRectF& arena);

    static QPainterPath _heartPath(QPointF c, double s);
    static QPainterPath _diamondPath(QPointF c, double s);
    static QPainterPath _clubPath(QPointF c, double s);
    static QPainterPath _spadePath(QPointF c, double s);

    std::optional<QSizeF> _size;
    double _valanceDepth = 0;
    QPainterPath _valancePath;
    int m_valanceBuilds = 0;

    struct LayerKey {
        QSizeF size;
        qreal pixelRatio = 1;
        QRectF arena;
        std::string mode;
        double fade = 0;

        bool operator==(const LayerKey&) const = default;
    };
    std::optional<LayerKey> m_layerKey;
    QImage m_skyLayer;
    QImage m_emblemLayer;
    QPointF m_emblemCorner;
    QImage m_floorBase;
    QPointF m_floorCorner;
    QImage m_houseAndWings;
    QImage m_valanceLayer;
    int m_layerBuilds = 0;
    bool m_useLayers = true;
    bool m_stillBuilt = false;
    // Whether this frame's layers are the last frame's.
    bool m_layersReused = false;
    QImage m_stillSky;
    QImage m_stillFront;
};

} // namespace zd
