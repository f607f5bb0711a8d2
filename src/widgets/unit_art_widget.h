#pragma once

#include "widgets/shadow_paint.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace zd {

class UnitOnBoard;
using UnitOnBoardPtr = std::shared_ptr<UnitOnBoard>;

// How the match currently treats the unit drawn; the board sets them at every build.
struct UnitArtFlags {
    bool canAct = false;            // a unit of the local player that can still act in this phase
    bool isMoving = false;          // drawn in flight by the movement animation
    bool isTargeted = false;        // a valid target of the spell cast (or inside a hovered ability area)
    bool isAttackTarget = false;    // a valid target of the selected unit's attack
    bool isActing = false;          // the local player's unit whose battle-phase turn it is
    bool isTributeTarget = false;   // may be chosen as a tribute for the card cast
    bool isTributeSelected = false; // already chosen as a tribute
};

// What an occupant of the board is drawn as.
enum class UnitArtVariant { unit, castle, building, buildingWithArt };

// The frame of a tile: its border and the glows drawn beneath it, in drawing order.
struct UnitArtFrame {
    QColor color;
    double width = 1;
    std::vector<BoxShadow> glows;
};

// The mana gauge over a unit's tile: nothing when the unit has no mana to hold, else a dark track
// with a light-blue share of current over maximum mana.
class ManaBar {
public:
    ManaBar(const UnitOnBoard& unit, double height = 5, double bottomOffset = 12);

    int64_t mana() const { return m_mana; }
    int64_t maxMana() const { return m_maxMana; }

    // Maximum mana of 1 or more.
    bool visible() const { return m_maxMana >= 1; }
    // The filled share, current mana clamped to 0..maximum over the maximum (0 when hidden).
    double share() const;
    // The track's box inside the tile's content box: 1 in from the sides, bottomOffset above its
    // foot, height high.
    QRectF trackRect(const QRectF& content) const;
    void paint(QPainter& painter, const QRectF& content) const;

private:
    int64_t m_maxMana;
    int64_t m_mana;
    double m_height;
    double m_bottomOffset;
};

// One occupant of the board, a unit, a building or a castle, filling exactly the box it is given:
// its art (or its owner's colour), a border and glow for its interaction state, a faint owner
// tint, the attack and hit-point strip, the mana bar and the owner pip. Buildings and castles have
// looks of their own. It is a paint routine over a box, so the board paints all its tiles in one
// pass; glows reach beyond the box by frame().glows' reach. It reads the unit when painted and
// changes nothing.
class UnitArt {
public:
    // Everything of the unit that paint draws, so that two equal values draw the same tile (with
    // the same flags and box): a painter that keeps its tiles repaints one only when they differ.
    // What paint reads from the unit belongs here too.
    struct DrawnValues {
        UnitArtVariant variant = UnitArtVariant::unit;
        QRgb owner = 0;
        bool leader = false;
        QString stats;
        int64_t hp = 0;
        int64_t mana = 0;
        int64_t maxMana = 0;
        std::string artPath;
        bool operator==(const DrawnValues&) const = default;
    };

    UnitArt(const UnitOnBoard& unit, UnitArtFlags flags = {});

    // "castle_building" is a castle whatever its category; a building is drawn with its art when
    // its card has some, else as the plain block; everything else as a unit.
    static UnitArtVariant variantOf(const UnitOnBoard& unit);
    // The border and glow for the first flag set, by rank: acting, moving, tribute chosen,
    // tribute candidate, attack target, spell target, can act; none gives the owner colour at
    // width 1 without glow.
    static UnitArtFrame stateFrame(const UnitArtFlags& flags, const QColor& ownerColor);

    UnitArtVariant variant() const { return m_variant; }
    // The frame this tile draws: the state's for units and castles, the structure frame (no glow)
    // for buildings.
    UnitArtFrame frame() const;
    QColor ownerColor() const { return m_owner; }
    // A champion, or a unit from a card marked as a starting unit.
    bool isLeader() const;
    // Units only: the leader star in the stats strip and the mana bar.
    bool showsLeaderStar() const;
    bool showsManaBar() const;
    // "A/H" when the first basic-attack type has a base attack of 1 or more, else "H".
    QString statsText() const;
    // How far the glows reach beyond the box.
    double glowReach() const;
    DrawnValues drawnValues() const;

    void paint(QPainter& painter, const QRectF& box) const;

    // The structure palette.
    static constexpr QRgb kStructureFill = 0xFF8B7355;
    static constexpr QRgb kStructureFrame = 0xFF5C4A3D;
    static constexpr QRgb kStructureIcon = 0xFF6B5344;

private:
    void buildUnitWidget(QPainter& painter, const QRectF& box) const;
    void buildCastleWidget(QPainter& painter, const QRectF& box) const;
    void buildBuildingWidget(QPainter& painter, const QRectF& box) const;
    void buildStructureWithArt(QPainter& painter, const QRectF& box) const;
    void buildGlowShadows(QPainter& painter, const QRectF& box, double cornerRadius) const;
    void buildOwnerTintOverlay(QPainter& painter, const QRectF& content, bool subtle = false) const;
    void buildUnitStatsOverlay(QPainter& painter, const QRectF& content) const;
    void buildStructureHpOverlay(QPainter& painter, const QRectF& content) const;
    void buildManaBar(QPainter& painter, const QRectF& content) const;
    void buildOwnerPip(QPainter& painter, const QRectF& content, double diameter) const;
    void buildArtImage(QPainter& painter, const QRectF& box) const;
    void buildFallbackColor(QPainter& painter, const QRectF& box) const;

    const UnitOnBoard& m_unit;
    UnitArtFlags m_flags;
    UnitArtVariant m_variant;
    QColor m_owner;
};

// One tile as a widget. The tile fills the widget less glowMargin on every side, room for the
// glows (0 by default: the tile fills the widget and its glows are cut at the edge).
class UnitArtWidget : public QWidget {
    Q_OBJECT
public:
    UnitArtWidget(UnitOnBoardPtr unit, UnitArtFlags flags = {}, QWidget* parent = nullptr);

    const UnitOnBoardPtr& unit() const { return m_unit; }
    const UnitArtFlags& flags() const { return m_flags; }
    void setGlowMargin(double margin);
    double glowMargin() const { return m_margin; }
    QRectF tileRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UnitOnBoardPtr m_unit;
    UnitArtFlags m_flags;
    double m_margin = 0;
};

} // namespace zd
