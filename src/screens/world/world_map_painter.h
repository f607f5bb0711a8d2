#pragma once

#include "models/sprite_anim.h"

#include <QColor>
#include <QPointF>
#include <QStaticText>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <utility>

class QPainter;

namespace zd {

class Npc;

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
};

// Draws the world map's scene. The figures are drawn here: sprites from the process-wide sprite
// cache, shapes while their images are not decoded yet, and the emote bubbles over people.
class WorldMapPainter {
public:
    // A person or marker is "near" within this many world units of the player.
    static constexpr double kNearDistance = 110;

    // Draws one figure standing on the screen point p at the perspective scale. The player's
    // world position decides what glows as near; the clock (seconds) picks a sprite's frame.
    void _drawEntity(QPainter& painter, QPointF p, const Entity& e, double scale, QPointF playerPos, double clock);
    // One emote bubble centred on the point; "music" shows a note.
    void _drawEmote(QPainter& painter, QPointF centre, const std::string& text, double scale);

private:
    // Draws the sprite's current frame into the box; false while the image is not decoded.
    static bool drawSpriteFrame(QPainter& painter, const QRectF& box, const SpriteAnim& sprite, double clock);
    const QStaticText& emoteText(const QString& text, int pixelSize);

    // Bubbles are drawn every frame: their text is laid out once per text and pixel size.
    std::map<std::pair<QString, int>, QStaticText> m_emoteTexts;
};

} // namespace zd
