#pragma once

// A zone of the world map, read once from its file: the walkable rectangle with its sky and
// ground, background bands, props, holes, usable things, money, calendar and day palettes, and
// the walkability every obstacle is burnt into.

#include "models/json_value.h"
#include "screens/world/world_calendar.h"
#include "screens/world/world_collision.h"
#include "screens/world/world_map_cycles.h"
#include "screens/world/world_map_models.h"

#include <QPointF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

struct Zone {
    // What a zone file may describe: sides of 50 to 20,000 units, cells of at least 1 unit and
    // at most 250,000 of them, and coordinates within 1,000 units of the world.
    static constexpr double kMinSide = 50;
    static constexpr double kMaxSide = 20000;
    static constexpr double kMinCellSize = 1;
    static constexpr double kMaxCells = 250000;
    static constexpr double kCoordinateMargin = 1000;

    std::string name = "Zone";
    std::string planet = "Eris";
    QSizeF worldSize{2000, 1400};
    QPointF spawn{1000, 900};
    WorldColor skyTop = 0xFF9FC6E0;
    WorldColor skyBottom = 0xFFDCEAD0;
    WorldColor horizonColor = 0xFF7FA86A;
    WorldColor groundColor = 0xFF3F5D3A;
    std::string currencyId = "credits";
    std::string currencySymbol = "✦";
    std::string currencyName = "Credits";
    int64_t currencyDecimals = 0;
    std::vector<CycleDef> cycles;
    WorldCalendar calendar;
    std::vector<std::string> cyclePhases;
    std::optional<std::string> leapPhase;
    std::vector<BgLayer> backgroundLayers;
    std::vector<Prop> props;
    std::vector<Hole> holes;
    std::vector<std::shared_ptr<const Interactable>> interactables;
    std::shared_ptr<const CollisionModel> collision;

    // Reads a decoded zone file, resolving its object placements against the catalog. Throws
    // (CardJsonError, ZoneFormatError) on a missing required value, a value of the wrong JSON
    // type (a "calendar" or "collision" that is not an object is ignored instead) or a size
    // beyond what a zone may describe; an element placed farther than kCoordinateMargin outside
    // the world is dropped with a warning line.
    static Zone fromJson(const Json& json, const ObjectCatalog& objectDefs);
    // The zone file's text; throws WorldDataError naming the source.
    static Zone fromJsonText(std::string_view text, const std::string& source, const ObjectCatalog& objectDefs);
    // "Test Grove", the zone used when no zone file can be read.
    static Zone fallback();

    // The walkability: the authored grid when "collision" holds a non-empty "grid" (props then
    // do not block), else the empty grid of 50-unit cells with every prop as a circle of
    // 0.45 × its width; the blockers first, then the props, then the holes (0.9 × their radius).
    static std::shared_ptr<const CollisionModel>
    _buildCollision(const Json& json, QSizeF worldSize, const std::vector<Prop>& props, const std::vector<Hole>& holes,
                    std::vector<std::vector<QPointF>> colliders, const std::vector<CollisionCircle>& blockers = {});
    // The polygons of a "colliders" value (each point [x, y]); absent gives none.
    static std::vector<std::vector<QPointF>> _parseColliders(const Json* value);

    // The palette of the cycle's time of day, or none when the zone has no palettes.
    std::optional<CycleDef> cycleFor(int64_t cycle) const;
    // The time of day's name: the palette's, or "Cycle " and the number without palettes.
    std::string timeOfDay(int64_t cycle) const;
};

using ZonePtr = std::shared_ptr<const Zone>;

} // namespace zd
