#pragma once

#include "game/story/insertion_ordered.h"
#include "models/sprite_anim.h"
#include "screens/world/world_conditions.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPolygon>
#include <QRectF>
#include <QRegion>
#include <QStaticText>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class QPainter;
class QPolygonF;
class QSizeF;

namespace zd {

class GroundCam;
class Npc;
struct Hole;
struct Dust;
struct Scene;
struct Zone;

// One drawable figure of the world map, built afresh for every frame.
struct Entity {
    // The world point where the figure touches the ground.
    QPointF pos;
    // Size in world units at scale 1.
    double w = 0;
    double h = 0;
    QColor color;
    // What to draw: "player", a person, a marker, a ghost or an object shape.
    std::string kind;
    // The person the figure stands for, if any: its facing and its emote are drawn.
    const Npc* npc = nullptr;
    // Drawn from its images once they are decoded; a shape until then.
    std::optional<SpriteAnim> sprite;
    // The name its screen box is kept under: "player", a person's id, a usable thing's label;
    // empty for a prop.
    std::string boxId;
};

// Draws the world map's scene. The figures are drawn here: sprites from the process-wide sprite
// cache, shapes while their images are not decoded yet, and the emote bubbles over people.
class WorldMapPainter {
public:
    // What one frame shows, in the order the screen passes it. The pointers must outlive paint.
    struct Inputs {
        std::shared_ptr<const Zone> zone;
        const Scene* scene = nullptr;
        const std::vector<Dust>* dust = nullptr;
        const std::vector<std::shared_ptr<Npc>>* npcs = nullptr;
        bool showCollision = false;
        QColor skyTop;
        QColor skyBottom;
        QColor horizonColor;
        QColor groundColor;
        // Where the sun or moon stands over the day, 0 … 1.
        double dayFraction = 0.5;
        std::optional<std::string> cycleName;
        const InsertionOrderedSet* flags = nullptr;
        // The variables the show conditions read (the hub's conditionVars).
        std::optional<ConditionVars> vars;
        int64_t currentDay = 0;
    };

    // The water's colours under a palette: far (at the horizon) and near, the sky's colours sunk
    // into a deep harbour blue, so the water dims with the day.
    static QColor waterFarColor(const QColor& skyBottom, const QColor& horizon);
    static QColor waterNearColor(const QColor& skyTop, const QColor& ground);

    // The W3C relative luminance of an sRGB colour.
    static double relativeLuminance(const QColor& color);
    // The ground details' cell hash, 0 … 1, in wrapping 64-bit arithmetic.
    static double cellHash(int64_t a, int64_t b);

    // A figure of the frame with where and how large it is drawn.
    struct PlacedFigure {
        Entity figure;
        QPointF at;
        double scale = 1;
    };
    // The figures the frame draws, far to near: the props, the usable things present, the people
    // shown and the player, without those too near the eye or far off to the side.
    std::vector<PlacedFigure> frameFigures(const GroundCam& cam, double viewWidth) const;
    // The ellipse a hole is drawn in, or none when it lies too near the eye.
    static std::optional<QRectF> holeBox(const GroundCam& cam, const Hole& hole);

    // Where the last frame drew each named figure (see Entity::boxId), in the view's pixels: the
    // figure's body from its ground point up, as wide and tall as it was drawn. A name drawn
    // twice keeps the nearer figure's box.
    const std::map<std::string, QRectF>& lastBoxes() const { return m_boxes; }

    void setInputs(Inputs inputs) { m_inputs = std::move(inputs); }
    const Inputs& inputs() const { return m_inputs; }
    // One whole frame from the inputs: the scene, then the ambient layers over it; nothing drawn
    // depends on an earlier frame.
    void paint(QPainter& painter, QSizeF size);
    // The scene under the dust: from the sky to the figures. Under a clip set on the painter
    // every layer keeps to that clip, so a part of a kept picture of the scene can be drawn anew.
    void paintScene(QPainter& painter, QSizeF size);
    // The scene in its two passes, which paintScene runs one after the other: the ground (the sky,
    // the bands, the ground and its details, the water, the holes, the overlay and the world's
    // edge), then the figures over it. A part of a kept scene where only figures changed is the
    // kept ground copied back with the figures drawn over it under a clip to that part.
    void paintSceneGround(QPainter& painter, QSizeF size);
    void paintSceneFigures(QPainter& painter, QSizeF size);
    // The dust and the screen-wide shades over the scene; with a region, only that part of them
    // is asked for (the painter keeps to it) and motes wholly outside it are left out.
    void paintAmbient(QPainter& painter, QSizeF size, const QRegion* within = nullptr);
    // What of the scene, as it was last drawn, the clock alone changes from one frame time to
    // the next (seconds): a sprite that turns to another frame or still waits for its image, and
    // the water's ripples. Empty when the same scene drawn at both times is the same picture.
    QRegion clockChanges(double before, double after) const;
    // The part of clockChanges that lies in the ground under the figures: the water's ripples.
    QRegion groundClockChanges(double before, double after) const;
    // Pictures that change only with the view size, the palette or the day fraction (the sky,
    // each band's strip, the ground inside and outside the world, the screen shades), the small
    // ground details, the overlay's points, and objects and holes per step of scale are drawn
    // once and copied; off, every step is drawn directly, the picture the cached frame is held to.
    void setCaching(bool on) { m_caching = on; }

    // A person or marker is "near" within this many world units of the player.
    static constexpr double kNearDistance = 110;

    // Draws one figure standing on the screen point p at the perspective scale. The player's
    // world position decides what glows as near; the clock (seconds) picks a sprite's frame.
    void _drawEntity(QPainter& painter, QPointF p, const Entity& e, double scale, QPointF playerPos, double clock);
    // One emote bubble centred on the point; "music" shows a note.
    void _drawEmote(QPainter& painter, QPointF centre, const std::string& text, double scale);

private:
    void paintSky(QPainter& painter, double w, double hz) const;
    void paintBands(QPainter& painter, double w, double hz) const;
    void paintGround(QPainter& painter, const GroundCam& cam, double w, double h, const QPolygonF& outline);
    // The water an authored grid marks: a body tinted by the sky, a light edge where it meets the
    // land and ripples that shimmer with the clock.
    void paintWater(QPainter& painter, const GroundCam& cam, double w, double h);
    void paintHoles(QPainter& painter, const GroundCam& cam);
    // One hole in its ellipse: the dark fill, the outline and the rim on its near side.
    static void paintHole(QPainter& painter, const QRectF& box);
    void paintNav(QPainter& painter, const GroundCam& cam, double w, double h, const QPolygonF& outline);
    void paintFigures(QPainter& painter, const GroundCam& cam, double w);
    void paintShades(QPainter& painter, double w, double h, double hz) const;
    // The ground's gradient and the haze over it, under the horizon.
    void paintGroundLayer(QPainter& painter, double w, double h, double hz) const;
    // Whether the world's outline, stroked, can reach into the clip the scene keeps to (always,
    // for a whole frame).
    bool outlineReaches(const QPolygonF& outline) const;
    // Sets the clip to the region, within the clip the scene was asked to keep to, if any.
    void clipScene(QPainter& painter, const QRegion& region) const;

    // A picture kept while its key (what it was drawn from) stays the same.
    struct CachedPicture {
        std::string key;
        QImage image;
    };
    // Copies a layer's picture onto the painter at the point, through the region if one is given
    // (the region is then the painter's clip), within the clip the scene keeps to.
    void copyLayer(QPainter& painter, QPoint at, const QImage& image, const QRegion* through = nullptr);
    void blitSky(QPainter& painter, double w, double hz);
    void blitBands(QPainter& painter, double w, double hz);
    // The screen shades over the view, or only over the parts of the region.
    void blitShades(QPainter& painter, double w, double h, double hz, const QRegion* within = nullptr);
    const QImage& shadesPicture(double w, double h, double hz);
    // The ground inside the world (through its region) and outside it (around that region).
    void blitGroundLayers(QPainter& painter, double w, double h, double hz, const QRegion& inside);
    // A ground detail drawn once per kind and quantised size, with the point it stands on.
    const std::pair<QImage, QPointF>& detailPicture(int kind, int step);

    Inputs m_inputs;
    std::map<std::string, QRectF> m_boxes;
    // The world's outline on the view in whole pixels, and its region.
    QPolygon m_insideCorners;
    QRegion m_inside;
    // The ground's rows under the horizon less that region, for the region and rows it was made of.
    QRect m_outsideBelow;
    QRegion m_outsideOf;
    QRegion m_outsideRegion;
    // The clip the scene being drawn keeps to; none for a whole frame.
    std::optional<QRegion> m_sceneClip;
    // How a sprite's frame is drawn: from its image, or by the stand-in shape while the image
    // is decoded or for good (no image to show, or one that cannot be decoded).
    enum class SpriteLook { Image, StandInWhileDecoding, StandIn };
    // How a sprite's frame is drawn, with the decoded picture it is drawn from (the sprite
    // cache's own, good for the frame being painted) when it is drawn from one.
    struct SpriteFrameLook {
        SpriteLook look = SpriteLook::StandIn;
        const QImage* image = nullptr;
    };
    static SpriteFrameLook spriteLook(const SpriteAnim& sprite, int64_t frame);
    // The asset path of a sprite's frame, if it has one.
    static const std::string* spritePath(const SpriteAnim& sprite, int64_t frame);
    // Which of a sprite's pictures a frame is drawn from: the entry of its frame list, or its
    // sheet (0).
    static int64_t spritePicture(const SpriteAnim& sprite, int64_t frame);
    // The sprites of the last scene: where each can draw (any look, and from its image: the
    // shadow and the picture), how its frame was drawn and from which of its pictures.
    struct DrawnSprite {
        QRectF bounds;
        QRectF imageBounds;
        // The box its picture is stretched onto.
        QRectF body;
        SpriteAnim sprite;
        SpriteLook look = SpriteLook::StandIn;
        int64_t picture = 0;
    };
    std::vector<DrawnSprite> m_drawnSprites;
    // Where two frames of a sprite differ, in the frames' own pixels from their top left: an
    // empty box for two frames that are the same picture, none while either frame is not decoded
    // or when their sizes differ. A lamp's flame flickers in a corner of its picture, and only
    // that corner is drawn anew when it turns. Kept by the two frames' pictures and places in them.
    std::optional<QRect> spriteFrameDifference(const SpriteAnim& sprite, int64_t from, int64_t to) const;
    mutable std::map<std::string, QRect> m_frameDifferences;
    // What the last scene's water ripples covered, in the view's pixels.
    QRectF m_ripples;
    bool m_caching = true;
    CachedPicture m_sky;
    CachedPicture m_shades;
    // The ground inside and outside the world; one key for both.
    CachedPicture m_ground;
    CachedPicture m_outside;
    std::vector<CachedPicture> m_bands;
    std::map<std::pair<int, int>, std::pair<QImage, QPointF>> m_details;
    // One point of the collision overlay, drawn once for each step within a pixel it starts in.
    // The picture and where in it the point's pixel lies.
    const std::pair<QImage, QPointF>& overlayDot(int stepX, int stepY);
    std::vector<std::pair<QImage, QPointF>> m_dots;
    // A figure or a hole drawn once at a scale step, with the point it stands on (or its centre),
    // and a number no other picture of the painter's has.
    struct ScaledPicture {
        QImage image;
        QPointF anchor;
        uint64_t id = 0;
    };
    static const ScaledPicture& scaledPicture(std::map<std::string, ScaledPicture>& pictures, const std::string& key,
                                              const std::function<void(QPainter&, QPointF)>& draw,
                                              const QRectF& bounds);
    // The picture shrunk by the factors about its anchor, which lands on the point.
    void drawScaledPicture(QPainter& painter, const ScaledPicture& picture, QPointF at, double fx, double fy);
    // The stretched drawings of the pictures, kept by the picture and the box it was stretched
    // onto, placed within its first pixel (its place within that pixel and its size, compared
    // exactly): a box met again is copied from its drawing, which is the very picture the stretch
    // draws. A box is drawn directly the first time it is met and kept from the second on, so a
    // walk, which meets new boxes every frame, draws no picture it never copies. A null drawing:
    // the box was met once.
    std::map<std::tuple<uint64_t, double, double, double, double>, QImage> m_stretched;
    int64_t m_stretchedPixels = 0;
    std::map<std::string, ScaledPicture> m_figures;
    std::map<std::string, ScaledPicture> m_holes;
    // The collision overlay's world points, sampled once per zone.
    std::shared_ptr<const Zone> m_overlayZone;
    std::vector<QPointF> m_overlayPoints;
    // One figure as _drawEntity draws it, the sprite's frame (if it has a sprite) drawn from the
    // decoded picture given, or as its shape when none is given.
    void drawFigure(QPainter& painter, QPointF p, const Entity& e, double scale, QPointF playerPos, int64_t spriteFrame,
                    const QImage* spriteImage);
    // Draws a frame of the sprite into the box from its decoded picture.
    static void drawSpriteFrame(QPainter& painter, const QRectF& box, const SpriteAnim& sprite, int64_t frame,
                                const QImage& image);
    const QStaticText& emoteText(const QString& text, int pixelSize);
    // The shadow under a figure w pixels wide standing on p. Kept as pictures per quarter pixel of
    // width and of p's place within its pixel, so a copy stands for the smoothed ellipse.
    void paintShadow(QPainter& painter, QPointF p, double w);
    // A smoothed ellipse of the colour round p, copied from a picture kept per size, colour and
    // p's place within its pixel in quarter pixels; false (nothing drawn) when pictures are off or
    // p lies far out.
    bool paintKeptEllipse(QPainter& painter, QPointF p, double rx, double ry, QRgb colour);
    std::map<std::tuple<double, double, QRgb, int, int>, std::pair<QImage, QPoint>> m_ellipses;

    // Bubbles are drawn every frame: their text is laid out once per text and pixel size.
    std::map<std::pair<QString, int>, QStaticText> m_emoteTexts;
};

} // namespace zd
