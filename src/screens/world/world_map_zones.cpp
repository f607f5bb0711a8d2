/*
 * Turns zone JSON into Zone objects and runs the zone side of the world map's state: listing,
 * loading, warping, opening and resetting. Zone::fromJson reads the fields and resolves object
 * placements against the catalog into props, usable things and blocking circles, which
 * _buildCollision joins with the grid and the polygons into one collision model. The state's
 * coroutines read a zone's text through readAsset and parse it; on failure the built-in zone
 * stands in, or a warp is refused. The state may go while a coroutine waits, so those using it
 * keep a copy of m_alive and test it before touching a member again. The object catalog has to be
 * stored before a zone is parsed, because placements are resolved during parsing and not
 * afterwards.
 */
#include "screens/world/world_map_zones.h"

#include "data/database_helper.h"
#include "game/story/story_deck_store.h"
#include "models/card_json.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "platform/preferences.h"
#include "screens/world/world_day_cycle.h"
#include "screens/world/world_map_host.h"
#include "screens/world/world_map_test_screen_state.h"
#include "screens/world/world_save_service.h"
#include "services/card_loader_service.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace zd {

namespace {

using cardjson::JsonFields;

// Why a zone file gave no text, for its line: a path or a link the bundle refuses says so, any
// other failure (a missing file, a folder, no permission) is one that cannot be read.
std::string zoneUnreadable(const std::string& path) {
    std::string refused;
    if (!AssetBundle::instance().resolve(path, &refused)) {
        // The two refusals differ in their wording alone, so this test depends on resolve keeping
        // "real path" in its text for links that lead outside.
        if (refused.find("real path") != std::string::npos) {
            return path + " is a link leading outside the assets folder";
        }
        return path + " is not an asset path";
    }
    return path + " cannot be read";
}

// Callers take a null result as "no list" and skip their loop. A value of another type is reported
// with its full key path instead of being treated as empty.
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
    // The edges count as inside: with a margin m, x may run from -m to the width + m inclusive. A
    // NaN coordinate fails these comparisons and so counts as far away.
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
    // The reader runs before the distance test, so whatever it throws ends the whole list, while
    // an item that is merely too far costs itself alone and a log line. The index in the path is
    // the one in the file, dropped items included.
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

// Each side falls back separately: {"w": 3000} gives 3000 x 1400. The range test runs on the
// result, and it comes before anything is placed or a grid is sized by it.
QSizeF readWorldSize(const JsonFields& fields) {
    QSizeF size(2000, 1400);
    if (const Json* value = fields.find("worldSize")) {
        const JsonFields sizeFields(*value, fields.pathOf("worldSize"));
        size.setWidth(sizeFields.optionalDouble("w").value_or(size.width()));
        size.setHeight(sizeFields.optionalDouble("h").value_or(size.height()));
    }
    for (const double side : {size.width(), size.height()}) {
        // Written as a negated range so that a NaN side is refused too; "side < min || side > max"
        // would let it through.
        if (!(side >= Zone::kMinSide && side <= Zone::kMaxSide)) {
            throw ZoneFormatError("worldSize: each side must lie between 50 and 20000 units");
        }
    }
    return size;
}

} // namespace

std::vector<std::vector<QPointF>> Zone::_parseColliders(const Json* value) {
    std::vector<std::vector<QPointF>> polygons;
    // An absent key and an explicit null both mean no colliders; any other value that is not an
    // array is an error.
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
            // Numbers after the first two are ignored, so [10, 20, 5] reads as the point (10, 20).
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

// Joins three sources into one model: a base grid, the polygons, and circles. The circles come
// from blocking placements and holes in every case, and from props just when no grid was authored,
// since an authored grid is taken to cover the props already.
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
        // A grid that is absent, null or an empty array counts as not authored. Any other value,
        // even one of the wrong type, goes on to WorldGrid::fromJson.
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
            // Computed in doubles, so a tiny cell cannot overflow an integer. In a 2000 x 1400
            // world a cell size of 4 gives 500 x 350 = 175000 cells and passes; a size of 3 gives
            // 667 x 467 = 311489 and is refused. A "cellSize" that is absent or not a number skips
            // this check and is left to fromJson.
            const double cells = std::ceil(worldSize.width() / cellSize) * std::ceil(worldSize.height() / cellSize);
            if (cells > kMaxCells) {
                throw ZoneFormatError("collision: the grid would have more than 250000 cells");
            }
        }
        base = WorldGrid::fromJson(*collision, worldSize);
    } else {
        base = WorldGrid::empty(worldSize);
    }

    // Blocking placements come as a list of their own because the prop circles below are left out
    // with an authored grid, and a blocking object must stop the player there too.
    std::vector<CollisionCircle> circles = blockers;
    if (!authored) {
        for (const Prop& prop : props) {
            // The radius is a little under half the drawn width: a prop 70 wide gets a circle of
            // 31.5, so the player can brush its edges.
            circles.push_back({prop.pos, 0.45 * prop.w});
        }
    }
    for (const Hole& hole : holes) {
        // Nine tenths of the hole's radius block: a hole of radius 40 stops the player at 36,
        // slightly inside its rim.
        circles.push_back({hole.pos, 0.9 * hole.r});
    }
    return std::make_shared<const CollisionModel>(std::move(base), std::move(colliders), std::move(circles));
}

// Builds the zone in dependency order: the world size first, since placing is judged against it,
// and the collision model last, since it needs the final props and holes. An exception on the way
// abandons the whole zone, so no half-read one is returned. The values of "order" and "interior"
// are dropped here; _discoverZones reads them for itself.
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
        // A missing coordinate keeps the default one, each axis separately. A spawn too far
        // outside is dropped as a whole and the default point stays.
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
            // One far point drops the whole polygon. Leaving out just that point would join its
            // neighbours directly and give a wall of a different shape.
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
        // Stands in for the definition when a placement has no type or one the catalog lacks, so
        // such a placement is still made, from its own fields and the defaults of ObjectDef. It is
        // declared outside the loop because def may refer to it.
        const ObjectDef unknown;
        for (size_t i = 0; i < objects->size(); ++i) {
            const std::string path = cardjson::elementPath("objects", i);
            const JsonFields placement((*objects)[i], path);
            const std::optional<std::string> type = placement.optionalString("type");
            const auto found = type ? objectDefs.find(*type) : objectDefs.end();
            const ObjectDef& def = found != objectDefs.end() ? found->second : unknown;

            // From here on a value of the placement wins over the one in its catalog definition,
            // field by field: a placement that gives just "w" keeps the definition's height.
            const std::string kind = placement.optionalString("render").value_or(def.render);
            const double w = placement.optionalDouble("w").value_or(def.w);
            const double h = placement.optionalDouble("h").value_or(def.h);
            const WorldColor color = _hex(placement.optionalString("color"), def.color);
            // The position has no fallback: a catalog definition says what a thing is, not where
            // it stands, so both coordinates go through required.
            const QPointF pos(cardjson::readDouble(placement.required("x"), placement.pathOf("x")),
                              cardjson::readDouble(placement.required("y"), placement.pathOf("y")));

            StoryBeatList beats;
            std::optional<std::vector<ShopEntry>> shop;
            std::optional<JsonFields> effect;
            // With an "effect" the beats come from it and a "dialogue" beside it is not read. A
            // shop can come from an effect only.
            if (const Json* value = placement.find("effect")) {
                effect.emplace(*value, placement.pathOf("effect"));
                beats = _beatsFromEffect(*value, placement.pathOf("effect"));
                if (const Json* entries = arrayOf(*effect, "shop")) {
                    // The list is created before its entries are read, so an empty "shop" array
                    // still yields a set shop and makes the object a usable thing.
                    shop.emplace();
                    for (size_t k = 0; k < entries->size(); ++k) {
                        shop->push_back(
                            ShopEntry::fromJson((*entries)[k], cardjson::elementPath(effect->pathOf("shop"), k)));
                    }
                }
            } else {
                beats = _beatsFromJson(placement.find("dialogue"), placement.pathOf("dialogue"));
            }
            // The remaining fields are read before the distance test and before the choice between
            // usable thing and prop, so a malformed one is reported wherever the object stands and
            // whatever it becomes.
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
                // Leaves before the blocker is added as well, so a dropped object does not go on
                // blocking an empty spot.
                continue;
            }
            // Something to say or to sell makes the object usable; otherwise it is scenery. The
            // test has to come before the moves below, which empty beats and shop.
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
                // These three belong to the effect, so an object with a plain dialogue leaves
                // "once" and "finishedRender" at the defaults of Interactable.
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
            // Usable things and props block alike. The factor matches the one for props in
            // _buildCollision: an object 100 wide gets a radius of 45. A blocking prop in a zone
            // without a grid thus has the same circle twice, which changes nothing about where one
            // can walk.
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
        // A currency block without "decimals" means whole amounts.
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
    // A calendar that is not an object is passed over and the default calendar stays, unlike
    // "cycles", where a wrong type is an error.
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

    // Runs after the placements because they have added to zone.props. The filtered colliders are
    // handed over, not the list as read, and they are moved, so they must not be used after this.
    zone.collision = _buildCollision(json, world, zone.props, zone.holes, std::move(colliders), blockers);
    return zone;
}

Zone Zone::fromJsonText(std::string_view text, const std::string& source, const ObjectCatalog& objectDefs) {
    // Parsing the text and building the zone both happen inside the callback, so readWorldFile
    // sees the failures of either step together with the source's name.
    return readWorldFile(source, [&] { return fromJson(parseWorldFileText(text, source), objectDefs); });
}

// Stands in when no zone can be read, so it needs no asset and no catalog. World size, spawn and
// currency are the defaults of Zone.
Zone Zone::fallback() {
    Zone zone;
    zone.name = "Test Grove";
    zone.backgroundLayers = {{0xFF8FB6DD, 0.1}, {0xFF7AA86A, 0.25}, {0xFF5F8A52, 0.45}};
    zone.props = {{{700, 800}, 70, 150, 0xFF3A2A1A, "tree", std::nullopt},
                  {{1300, 760}, 70, 150, 0xFF3A2A1A, "tree", std::nullopt},
                  {{1000, 1100}, 60, 52, 0xFF8A8A86, "stone", std::nullopt}};
    // The empty object has no "collision", so the grid is empty and the props get circles: 0.45 x
    // 70 = 31.5 for each tree and 27 for the stone.
    zone.collision = _buildCollision(Json::object(), zone.worldSize, zone.props, zone.holes, {});
    return zone;
}

// Finds the day the cycle falls in, names the phase within that day and blends the palettes for
// it. Without palettes there is nothing to blend and the result is none.
std::optional<CycleDef> Zone::cycleFor(int64_t cycle) const {
    if (cycles.empty()) {
        return std::nullopt;
    }
    const WorldCalendar::CycleDay day = calendar.dayAt(cycle);
    // Without phases of its own, a zone uses the names of its palettes in file order.
    std::vector<std::string> phases = cyclePhases;
    if (phases.empty()) {
        for (const CycleDef& def : cycles) {
            phases.push_back(def.name);
        }
    }
    // Clamped before the cast, because converting a double outside the integer range is undefined.
    // A day length of 4.25 gives 4.
    const auto baseCycles = static_cast<int64_t>(std::clamp(std::floor(calendar.dayLength), -1e9, 1e9));
    const std::string name = worldCycleName(phases, leapPhase, day.phase, day.cyclesInDay, baseCycles);
    // Runs from 0 at the first phase of the day to 1 at the last: in a day of 5 cycles, phase 1
    // gives 0.25. A day of a single cycle would divide by zero, so it stays at 0.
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

// ---- The zone runtime of the world map's state.

namespace {

bool zoneRuntimeEndsWith(const std::string& text, std::string_view suffix) {
    // The length is compared first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A warp's zone id becomes part of an asset path: only a plain file name is looked up.
bool zoneRuntimePlainId(const std::string& id) {
    // Both dot names consist of permitted characters, so they need a test of their own.
    if (id.empty() || id == "." || id == "..") {
        return false;
    }
    // Neither slash is permitted, so the id cannot name another folder; a dot inside, as in
    // "cave.2", is fine. The explicit ranges keep the test to ASCII whatever the locale.
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

// The file name of a zone path without ".json".
std::string zoneRuntimeIdOfPath(const std::string& path) {
    // For a path without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole
    // text is the name. "assets/world_maps/earth.json" becomes "earth".
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (zoneRuntimeEndsWith(name, ".json")) {
        name.resize(name.size() - 5);
    }
    return name;
}

size_t zoneRuntimeWrap(int64_t index, size_t count) {
    const auto n = static_cast<int64_t>(count);
    // The % of a negative number is negative or zero in C++, hence the second step: index -1 of 3
    // gives -1, then 2. The count must not be zero; the caller tests for an empty list first.
    return static_cast<size_t>(((index % n) + n) % n);
}

// A task's value, or the fallback when it fails: the loaders keep their failures to themselves,
// and the map opens whatever one of them does.
template <typename T> QCoro::Task<T> zoneRuntimeOr(QCoro::Task<T> task, T fallback) {
    try {
        // Task and fallback are taken by value, so they live in the coroutine's frame for as long
        // as the wait lasts.
        co_return co_await std::move(task);
    } catch (const std::exception& error) {
        logLine(std::string("[WorldMap] Warning: ") + error.what());
    }
    co_return fallback;
}

} // namespace

// Lists the folder, reads each file for its "order" and "interior", and sorts. A file that is
// unreadable or does not parse stays listed at the end, so a broken zone shows up as the built-in
// one when visited instead of vanishing silently.
QCoro::Task<std::vector<std::string>> WorldMapTestScreenState::_discoverZones() {
    const std::shared_ptr<bool> alive = m_alive;
    // A copy of the hook, since the member goes with the state while a read may still be under
    // way.
    const auto reader = readAsset;
    std::vector<std::string> paths;
    try {
        for (const std::string& path : AssetBundle::instance().list(kZoneFolder)) {
            if (zoneRuntimeEndsWith(path, ".json")) {
                paths.push_back(path);
            }
        }
    } catch (const std::exception&) {
        paths.clear();
    }
    std::vector<std::pair<double, std::string>> ordered;
    for (const std::string& path : paths) {
        const std::optional<std::string> text = co_await reader(path);
        if (!*alive) {
            co_return std::vector<std::string>{};
        }
        double order = kUnorderedZone;
        if (text) {
            try {
                const Json json = parseWorldFileText(*text, path);
                // Just the JSON value true leaves a zone out; 1 or "true" does not.
                if (const auto interior = json.find("interior"); interior != json.end() && *interior == true) {
                    continue;
                }
                if (const auto value = json.find("order"); value != json.end() && value->is_number()) {
                    // Fractions are cut off, so 2.7 and 2 tie and the path decides between them.
                    order = std::trunc(value->get<double>());
                }
            } catch (const std::exception&) {
                order = kUnorderedZone;
            }
        }
        ordered.emplace_back(order, path);
    }
    // Equal orders keep the paths in text order.
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::string> zones;
    for (auto& entry : ordered) {
        zones.push_back(std::move(entry.second));
    }
    // Reached when the folder gave no file and also when each one is an interior, so the result
    // holds at least one path unless the state has gone.
    if (zones.empty()) {
        zones.emplace_back(kDefaultZonePath);
    }
    co_return zones;
}

QCoro::Task<ZonePtr> WorldMapTestScreenState::_loadZoneAt(int64_t index) {
    const std::shared_ptr<bool> alive = m_alive;
    if (_zoneIds.empty()) {
        auto zone = std::make_shared<const Zone>(Zone::fallback());
        rememberZoneId(zone, kFallbackZoneId);
        co_return zone;
    }
    // Copied out of the list, because _zoneIds may be replaced while the text is being read.
    const std::string path = _zoneIds[zoneRuntimeWrap(index, _zoneIds.size())];
    std::optional<std::string> text;
    try {
        text = co_await readAsset(path);
    } catch (const std::exception&) {
        text.reset();
    }
    if (!*alive) {
        // The caller still needs a zone object, but rememberZoneId would touch the state that has
        // gone, so it is left out here.
        co_return std::make_shared<const Zone>(Zone::fallback());
    }
    if (text) {
        try {
            auto zone = std::make_shared<const Zone>(Zone::fromJsonText(*text, path, _objectCatalog));
            // The id is recorded on success only; a file that fails to parse goes by the built-in
            // zone's id below, so the people looked up match the zone really shown.
            rememberZoneId(zone, zoneRuntimeIdOfPath(path));
            co_return zone;
        } catch (const std::exception& error) {
            logLine(std::string("[WorldMap] Warning: zone not loaded, the built-in zone stands in: ") + error.what());
        }
    } else {
        logLine("[WorldMap] Warning: zone not loaded, the built-in zone stands in: " + zoneUnreadable(path));
    }
    auto zone = std::make_shared<const Zone>(Zone::fallback());
    rememberZoneId(zone, kFallbackZoneId);
    co_return zone;
}

// Everything up to the shown test works on locals, so a refused or overtaken warp leaves the
// player where they are. The id is taken by value because it has to outlive the wait.
QCoro::Task<void> WorldMapTestScreenState::_warpTo(std::string zoneId) {
    const std::shared_ptr<bool> alive = m_alive;
    ZonePtr zone;
    const std::string path = kZoneFolder + zoneId + ".json";
    // An id that is not a plain name skips the read altogether and ends at the same closed-door
    // message.
    if (zoneRuntimePlainId(zoneId)) {
        std::optional<std::string> text;
        try {
            text = co_await readAsset(path);
        } catch (const std::exception&) {
            text.reset();
        }
        if (!*alive) {
            co_return;
        }
        if (text) {
            try {
                zone = std::make_shared<const Zone>(Zone::fromJsonText(*text, path, _objectCatalog));
            } catch (const std::exception& error) {
                logLine(std::string("[WorldMap] Warning: warp refused: ") + error.what());
            }
        } else {
            logLine("[WorldMap] Warning: warp refused: " + zoneUnreadable(path));
        }
    }
    if (!zone) {
        _toast(kDoorClosedMessage);
        co_return;
    }
    // Asked after the read, since the screen may have closed in the meantime.
    if (!m_host.isShown()) {
        co_return;
    }
    // Interiors are not listed: the index, and with it zone cycling, stays with the listed zone.
    if (const auto listed = std::find(_zoneIds.begin(), _zoneIds.end(), path); listed != _zoneIds.end()) {
        _zoneIndex = listed - _zoneIds.begin();
    }
    // The id and _zone are set before _loadNpcs starts, because the people are chosen for the zone
    // then current. That load is not awaited, so the new zone appears at once and its people
    // follow.
    rememberZoneId(zone, zoneId);
    _zone = zone;
    _resetPlayer(*zone);
    _seedDust();
    detach(_loadNpcs(), "[WorldMap] people");
    playSpot("menu_open");
    _rebuild();
}

// Gathers its results in locals and stores them together at the end, so the map never shows half
// of a loaded world. Two things are stored earlier: the object catalog, which the first zone waits
// for, and the save switch. A loader that fails gives an empty result and the rest goes on.
QCoro::Task<void> WorldMapTestScreenState::_loadWorldState() {
    const std::shared_ptr<bool> alive = m_alive;
    ItemCatalog items = co_await zoneRuntimeOr(loadItemCatalog(), ItemCatalog{});
    if (!*alive) {
        co_return;
    }
    auto recipes = co_await zoneRuntimeOr(loadRecipeCatalog(), InsertionOrderedMap<AlchemyRecipe>{});
    if (!*alive) {
        co_return;
    }
    auto aiDecks = co_await zoneRuntimeOr(loadAiDeckCatalog(), InsertionOrderedMap<AiDeck>{});
    if (!*alive) {
        co_return;
    }
    ObjectCatalog objects = co_await zoneRuntimeOr(loadObjectCatalog(), ObjectCatalog{});
    if (!*alive) {
        co_return;
    }
    // Stored at once, shown or not: the first zone waits for it.
    _objectCatalog = std::move(objects);
    // Must follow the assignment, as a waiting zone load parses against the catalog once resumed.
    // It is reached even when the catalog failed to load, because the fallback is an empty one;
    // otherwise the first zone would wait for ever.
    _objectCatalogStored.complete();
    std::vector<StoryEvent> events = co_await zoneRuntimeOr(_loadStoryEvents(), std::vector<StoryEvent>{});
    if (!*alive) {
        co_return;
    }
    std::vector<Confidant> confidants = co_await zoneRuntimeOr(loadConfidants(), std::vector<Confidant>{});
    if (!*alive) {
        co_return;
    }
    std::vector<CardModelPtr> cards;
    try {
        CardLoaderService loader(DatabaseHelper::instance());
        cards = co_await loader.getAllCards();
    } catch (const std::exception& error) {
        logLine(std::string("[WorldMap] Warning: no card pool: ") + error.what());
        cards.clear();
    }
    if (!*alive) {
        co_return;
    }
    const bool persist = co_await WorldSaveService::persistEnabled();
    if (!*alive) {
        co_return;
    }
    _saveRuntime.setPersistFlag(persist);
    std::optional<WorldSaveData> save;
    bool keptAside = false;
    if (persist) {
        bool stored = false;
        try {
            // Asked before load, which sets an unreadable save aside: afterwards the key could no
            // longer tell "no save yet" from "a save that did not read".
            stored = Preferences::instance().containsKey(WorldSaveService::kSaveKey);
        } catch (const std::exception&) {
            stored = false;
        }
        save = co_await WorldSaveService::load();
        if (!*alive) {
            co_return;
        }
        // A save that is there but does not read was kept aside by the save service.
        keptAside = stored && !save;
    } else {
        // Without saving every visit starts without story decks.
        co_await _wipeStoryDecks();
        if (!*alive) {
            co_return;
        }
    }
    const DuelProgress duelProgress = co_await DuelProgress::load();
    if (!*alive) {
        co_return;
    }
    const PlayerVitals vitals = co_await PlayerVitals::load();
    // The last wait is over here. What follows runs without suspending, so no frame sees some of
    // the fields new and others old.
    if (!*alive || !m_host.isShown()) {
        co_return;
    }
    _itemCatalog = std::move(items);
    _recipeCatalog = std::move(recipes);
    _aiDecks = std::move(aiDecks);
    _storyEvents = std::move(events);
    // An event due on entry plays on entry, even when the zone's people are already in.
    _afterFrame([this]() { _checkStoryEvents(); });
    _confidants = std::move(confidants);
    _cardPool = std::move(cards);
    _duelProgress = duelProgress;
    _vitals = vitals;
    if (save) {
        _hydrate(*save);
    } else {
        // These names are references into _progress, so each assignment writes the very object the
        // save runtime works on. All six parts are reset together; leaving one out would carry it
        // over from the state before.
        _world = WorldState::fresh();
        _collection = CardCollection::fresh();
        _activeDeck.reset();
        _materials = InsertionOrderedMap<int64_t>();
        _recipes = InsertionOrderedSet();
        _wallet = InsertionOrderedMap<double>();
    }
    _rebuild();
    // Comes last so that the notice is shown over the new world.
    if (keptAside) {
        _toast(kUnreadableSaveMessage);
    }
}

// Clears what is stored first and the world in memory last. The zone, the position and the people
// are left alone, which is why the player stays in place.
QCoro::Task<void> WorldMapTestScreenState::_resetDemo() {
    const std::shared_ptr<bool> alive = m_alive;
    co_await _wipeStoryDecks();
    if (!*alive) {
        co_return;
    }
    co_await WorldSaveService::clear();
    if (!*alive) {
        co_return;
    }
    _duelProgress = DuelProgress{};
    // The save runs on a local copy, which lives in this coroutine's frame; the member could go
    // with the state while the write is under way.
    const DuelProgress duelProgress = _duelProgress;
    co_await duelProgress.save();
    if (!*alive) {
        co_return;
    }
    _vitals = PlayerVitals{};
    const PlayerVitals vitals = _vitals;
    co_await vitals.save();
    if (!*alive || !m_host.isShown()) {
        co_return;
    }
    _world = WorldState::fresh();
    _collection = CardCollection::fresh();
    _materials = InsertionOrderedMap<int64_t>();
    _recipes = InsertionOrderedSet();
    _wallet = InsertionOrderedMap<double>();
    _activeDeck.reset();
    // The previewed card may be one the fresh collection does not hold.
    _previewCard.reset();
    // Saves at once, without the delay of the debounced save that _rebuild asks for.
    _saveNow();
    _rebuild();
}

QCoro::Task<void> WorldMapTestScreenState::_wipeStoryDecks() {
    // Touches nothing of the state, so it may finish after the state has gone.
    try {
        const auto stored = co_await StoryDeckStore::load();
        for (const std::string& name : stored.first) {
            // A handler for each deck, so that one failure is logged and the loop goes on; the
            // outer one ends the whole wipe.
            try {
                co_await DatabaseHelper::instance().deleteDeck(name);
            } catch (const std::exception& error) {
                logLine("[WorldMap] Warning: story deck " + name + " not deleted: " + error.what());
            }
        }
        // The stored list is emptied after the loop because it supplies the names to delete. The
        // active deck is cleared with it.
        co_await StoryDeckStore::persist({}, std::nullopt);
    } catch (const std::exception&) {
        // Anything else ends the wipe where it stands.
    }
}

} // namespace zd
