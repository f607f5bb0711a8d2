#include "screens/world/world_map_zones.h"

#include "models/card_json.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "screens/world/world_day_cycle.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace zd {

namespace {

using cardjson::JsonFields;

const Json* arrayOf(const JsonFields& fields, std::string_view key) {
    const Json* value = fields.find(key);
    if (value && !value->is_array()) {
        cardjson::failType(fields.pathOf(key), "array", *value);
    }
    return value;
}

std::vector<std::string> stringList(const JsonFields& fields, std::string_view key) {
    return fields.optionalStringList(key).value_or(std::vector<std::string>{});
}

// Whether a point lies within the margin around the world: farther out, an element would only
// make line tests and outlines walk without end.
bool nearWorld(QPointF p, QSizeF world) {
    const double m = Zone::kCoordinateMargin;
    return p.x() >= -m && p.x() <= world.width() + m && p.y() >= -m && p.y() <= world.height() + m;
}

void warnFar(const std::string& path, QPointF p) {
    logLine("[WorldZone] Warning: dropped " + path + " at (" + formatNumber(p.x()) + ", " + formatNumber(p.y()) +
            "): too far outside the world");
}

// Reads each object of an array key with the reader, keeping those placed near the world.
template <typename T, typename Read>
std::vector<T> placedList(const JsonFields& fields, std::string_view key, QSizeF world, Read&& read) {
    std::vector<T> out;
    if (const Json* items = arrayOf(fields, key)) {
        for (size_t i = 0; i < items->size(); ++i) {
            const std::string path = cardjson::elementPath(fields.pathOf(key), i);
            T item = read((*items)[i], path);
            if (nearWorld(item.pos, world)) {
                out.push_back(std::move(item));
            } else {
                warnFar(path, item.pos);
            }
        }
    }
    return out;
}

QSizeF readWorldSize(const JsonFields& fields) {
    QSizeF size(2000, 1400);
    if (const Json* value = fields.find("worldSize")) {
        const JsonFields sizeFields(*value, fields.pathOf("worldSize"));
        size.setWidth(sizeFields.optionalDouble("w").value_or(size.width()));
        size.setHeight(sizeFields.optionalDouble("h").value_or(size.height()));
    }
    for (const double side : {size.width(), size.height()}) {
        if (!(side >= Zone::kMinSide && side <= Zone::kMaxSide)) {
            throw ZoneFormatError("worldSize: each side must lie between 50 and 20000 units");
        }
    }
    return size;
}

} // namespace

std::vector<std::vector<QPointF>> Zone::_parseColliders(const Json* value) {
    std::vector<std::vector<QPointF>> polygons;
    if (!value || value->is_null()) {
        return polygons;
    }
    const std::string path = "colliders";
    if (!value->is_array()) {
        cardjson::failType(path, "array", *value);
    }
    for (size_t i = 0; i < value->size(); ++i) {
        const Json& polygon = (*value)[i];
        const std::string polygonPath = cardjson::elementPath(path, i);
        if (!polygon.is_array()) {
            cardjson::failType(polygonPath, "array", polygon);
        }
        std::vector<QPointF> points;
        for (size_t k = 0; k < polygon.size(); ++k) {
            const Json& point = polygon[k];
            const std::string pointPath = cardjson::elementPath(polygonPath, k);
            if (!point.is_array() || point.size() < 2) {
                cardjson::fail(pointPath, "a point is a list of two numbers [x, y]");
            }
            points.emplace_back(cardjson::readDouble(point[0], cardjson::elementPath(pointPath, 0)),
                                cardjson::readDouble(point[1], cardjson::elementPath(pointPath, 1)));
        }
        polygons.push_back(std::move(points));
    }
    return polygons;
}

std::shared_ptr<const CollisionModel> Zone::_buildCollision(const Json& json, QSizeF worldSize,
                                                            const std::vector<Prop>& props,
                                                            const std::vector<Hole>& holes,
                                                            std::vector<std::vector<QPointF>> colliders,
                                                            const std::vector<CollisionCircle>& blockers) {
    const Json* collision = nullptr;
    if (json.is_object()) {
        if (const auto it = json.find("collision"); it != json.end() && it->is_object()) {
            collision = &*it;
        }
    }
    bool authored = false;
    if (collision) {
        const auto grid = collision->find("grid");
        authored = grid != collision->end() && !grid->is_null() && !(grid->is_array() && grid->empty());
    }
    WorldGrid base;
    if (authored) {
        // The dimensions are checked before a cell is made.
        if (const auto cell = collision->find("cellSize"); cell != collision->end() && cell->is_number()) {
            const double cellSize = cell->get<double>();
            if (!(cellSize >= kMinCellSize)) {
                throw ZoneFormatError("collision: \"cellSize\" must be at least 1");
            }
            const double cells = std::ceil(worldSize.width() / cellSize) * std::ceil(worldSize.height() / cellSize);
            if (cells > kMaxCells) {
                throw ZoneFormatError("collision: the grid would have more than 250000 cells");
            }
        }
        base = WorldGrid::fromJson(*collision, worldSize);
    } else {
        base = WorldGrid::empty(worldSize);
    }

    std::vector<CollisionCircle> circles = blockers;
    if (!authored) {
        for (const Prop& prop : props) {
            circles.push_back({prop.pos, 0.45 * prop.w});
        }
    }
    for (const Hole& hole : holes) {
        circles.push_back({hole.pos, 0.9 * hole.r});
    }
    return std::make_shared<const CollisionModel>(std::move(base), std::move(colliders), std::move(circles));
}

Zone Zone::fromJson(const Json& json, const ObjectCatalog& objectDefs) {
    const JsonFields fields(json, "");
    Zone zone;
    (void)fields.optionalDouble("order");
    (void)fields.optionalBool("interior");

    // The size and the start.
    zone.worldSize = readWorldSize(fields);
    const QSizeF world = zone.worldSize;
    if (const Json* value = fields.find("spawn")) {
        const JsonFields spawnFields(*value, "spawn");
        const QPointF spawn(spawnFields.optionalDouble("x").value_or(zone.spawn.x()),
                            spawnFields.optionalDouble("y").value_or(zone.spawn.y()));
        if (nearWorld(spawn, world)) {
            zone.spawn = spawn;
        } else {
            warnFar("spawn", spawn);
        }
    }

    // The file's own props, holes, colliders and usable things.
    zone.props = placedList<Prop>(fields, "props", world,
                                  [](const Json& v, const std::string& p) { return Prop::fromJson(v, p); });
    zone.holes = placedList<Hole>(fields, "holes", world,
                                  [](const Json& v, const std::string& p) { return Hole::fromJson(v, p); });
    std::vector<std::vector<QPointF>> colliders;
    {
        std::vector<std::vector<QPointF>> polygons = _parseColliders(fields.find("colliders"));
        for (size_t i = 0; i < polygons.size(); ++i) {
            const auto far =
                std::find_if(polygons[i].begin(), polygons[i].end(), [&](QPointF p) { return !nearWorld(p, world); });
            if (far == polygons[i].end()) {
                colliders.push_back(std::move(polygons[i]));
            } else {
                warnFar(cardjson::elementPath("colliders", i), *far);
            }
        }
    }
    for (Interactable& thing :
         placedList<Interactable>(fields, "interactables", world,
                                  [](const Json&v, const std::string&p) { return Interactable::fromJson(v, p); })) {
        zone.interactables.push_back(std::make_shared<const Interactable>(std::move(thing)));
    }

    // The object placements, resolved against the catalog.
    std::vector<CollisionCircle> blockers;
    if (const Json* objects = arrayOf(fields, "objects")) {
        const ObjectDef unknown;
        for (size_t i = 0; i < objects->size(); ++i) {
            const std::string path = cardjson::elementPath("objects", i);
            const JsonFields placement((*objects)[i], path);
            const std::optional<std::string> type = placement.optionalString("type");
            const auto found = type ? objectDefs.find(*type) : objectDefs.end();
            const ObjectDef& def = found != objectDefs.end() ? found->second : unknown;

            const std::string kind = placement.optionalString("render").value_or(def.render);
            const double w = placement.optionalDouble("w").value_or(def.w);
            const double h = placement.optionalDouble("h").value_or(def.h);
            const WorldColor color = _hex(placement.optionalString("color"), def.color);
            const QPointF pos(cardjson::readDouble(placement.required("x"), placement.pathOf("x")),
                              cardjson::readDouble(placement.required("y"), placement.pathOf("y")));

            StoryBeatList beats;
            std::optional<std::vector<ShopEntry>> shop;
            std::optional<JsonFields> effect;
            if (const Json* value = placement.find("effect")) {
                effect.emplace(*value, placement.pathOf("effect"));
                beats = _beatsFromEffect(*value, placement.pathOf("effect"));
                if (const Json* entries = arrayOf(*effect, "shop")) {
                    shop.emplace();
                    for (size_t k = 0; k < entries->size(); ++k) {
                        shop->push_back(
                            ShopEntry::fromJson((*entries)[k], cardjson::elementPath(effect->pathOf("shop"), k)));
                    }
                }
            } else {
                beats = _beatsFromJson(placement.find("dialogue"), placement.pathOf("dialogue"));
            }
            const std::vector<std::string> cycles = stringList(placement, "cycles");
            const std::optional<std::string> label = placement.optionalString("label");
            const std::optional<double> r = placement.optionalDouble("r");
            const std::optional<std::string> showIf = placement.optionalString("showIf");
            const std::optional<SpriteAnim> sprite =
                placement.find("sprite") ? SpriteAnim::fromJson(*placement.find("sprite"), placement.pathOf("sprite"))
                                         : std::nullopt;
            const bool blocks = placement.optionalBool("blocks").value_or(def.blocks);

            if (!nearWorld(pos, world)) {
                warnFar(path, pos);
                continue;
            }
            if (!beats.empty() || shop) {
                auto thing = std::make_shared<Interactable>();
                thing->pos = pos;
                thing->r = r.value_or(def.interactR);
                thing->label = label.value_or("");
                thing->kind = kind;
                thing->dialogue = std::move(beats);
                thing->w = w;
                thing->h = h;
                thing->color = color;
                if (effect) {
                    thing->once = effect->optionalString("once");
                    thing->consume = effect->optionalBool("consume").value_or(false);
                    thing->finishedRender = effect->optionalString("finishedRender");
                }
                thing->shop = std::move(shop);
                thing->cycles = cycles;
                thing->showIf = showIf;
                zone.interactables.push_back(std::move(thing));
            } else {
                zone.props.push_back(Prop{pos, w, h, color, kind, sprite ? sprite : def.sprite});
            }
            if (blocks) {
                blockers.push_back({pos, 0.45 * w});
            }
        }
    }

    // Money, names, colours and time.
    if (const Json* value = fields.find("currency")) {
        const JsonFields currency(*value, "currency");
        zone.currencyId = currency.optionalString("id").value_or(zone.currencyId);
        zone.currencySymbol = currency.optionalString("symbol").value_or(zone.currencySymbol);
        zone.currencyName = currency.optionalString("name").value_or(zone.currencyName);
        zone.currencyDecimals = currency.optionalInt("decimals").value_or(0);
    }
    zone.name = fields.optionalString("name").value_or(zone.name);
    zone.planet = fields.optionalString("planet").value_or(zone.planet);
    zone.skyTop = _hex(fields.optionalString("skyTop"), zone.skyTop);
    zone.skyBottom = _hex(fields.optionalString("skyBottom"), zone.skyBottom);
    zone.horizonColor = _hex(fields.optionalString("horizonColor"), zone.horizonColor);
    zone.groundColor = _hex(fields.optionalString("groundColor"), zone.groundColor);
    if (const Json* cycles = arrayOf(fields, "cycles")) {
        for (size_t i = 0; i < cycles->size(); ++i) {
            zone.cycles.push_back(CycleDef::fromJson((*cycles)[i], cardjson::elementPath("cycles", i)));
        }
    }
    if (const Json* calendar = fields.find("calendar"); calendar && calendar->is_object()) {
        zone.calendar = WorldCalendar::fromJson(*calendar);
    }
    zone.cyclePhases = stringList(fields, "cyclePhases");
    zone.leapPhase = fields.optionalString("leapPhase");
    if (const Json* layers = arrayOf(fields, "backgroundLayers")) {
        for (size_t i = 0; i < layers->size(); ++i) {
            zone.backgroundLayers.push_back(
                BgLayer::fromJson((*layers)[i], cardjson::elementPath("backgroundLayers", i)));
        }
    }

    zone.collision = _buildCollision(json, world, zone.props, zone.holes, std::move(colliders), blockers);
    return zone;
}

Zone Zone::fromJsonText(std::string_view text, const std::string& source, const ObjectCatalog& objectDefs) {
    return readWorldFile(source, [&] { return fromJson(parseWorldFileText(text, source), objectDefs); });
}

Zone Zone::fallback() {
    Zone zone;
    zone.name = "Test Grove";
    zone.backgroundLayers = {{0xFF8FB6DD, 0.1}, {0xFF7AA86A, 0.25}, {0xFF5F8A52, 0.45}};
    zone.props = {{{700, 800}, 70, 150, 0xFF3A2A1A, "tree", std::nullopt},
                  {{1300, 760}, 70, 150, 0xFF3A2A1A, "tree", std::nullopt},
                  {{1000, 1100}, 60, 52, 0xFF8A8A86, "stone", std::nullopt}};
    zone.collision = _buildCollision(Json::object(), zone.worldSize, zone.props, zone.holes, {});
    return zone;
}

std::optional<CycleDef> Zone::cycleFor(int64_t cycle) const {
    if (cycles.empty()) {
        return std::nullopt;
    }
    const WorldCalendar::CycleDay day = calendar.dayAt(cycle);
    std::vector<std::string> phases = cyclePhases;
    if (phases.empty()) {
        for (const CycleDef& def : cycles) {
            phases.push_back(def.name);
        }
    }
    const auto baseCycles = static_cast<int64_t>(std::clamp(std::floor(calendar.dayLength), -1e9, 1e9));
    const std::string name = worldCycleName(phases, leapPhase, day.phase, day.cyclesInDay, baseCycles);
    const double t =
        day.cyclesInDay > 1 ? static_cast<double>(day.phase) / static_cast<double>(day.cyclesInDay - 1) : 0.0;
    return _lerpCyclePalette(cycles, name, t);
}

std::string Zone::timeOfDay(int64_t cycle) const {
    if (const std::optional<CycleDef> palette = cycleFor(cycle)) {
        return palette->name;
    }
    return "Cycle " + std::to_string(cycle);
}

} // namespace zd
