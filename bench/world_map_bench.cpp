// One frame's figures of the world map drawn into a 1920 × 1080 image: 40 object shapes of mixed
// kinds, 10 people with emote bubbles and 5 sprites over a decoded sheet, with the player near
// some of them. And one frame of the people's walk: 50 people on their paths among 200 collider
// shapes. And the map's condition language: one three-clause condition, and the show conditions
// of 100 objects as one frame tests them. And one whole frame of the world painter over a dense
// generated zone, at two view sizes, with the collision overlay off and on, and while walking.
// And the shipped zones read from the assets beside the program: one frame of the densest (the
// Commons) and of the woods at 1920 × 1080 with their people, the map's world load
// (_loadWorldState) over the shipped catalogues and cards, and each zone's people load
// (_loadNpcs).

#include "bench_data_folder.h"
#include "navigation/navigator.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "screens/world/world_conditions.h"
#include "screens/world/world_map_host.h"
#include "screens/world/world_map_models.h"
#include "screens/world/world_map_painter.h"
#include "screens/world/world_map_test_screen.h"
#include "screens/world/world_map_test_screen_state.h"
#include "screens/world/world_sprite_cache.h"
#include "services/card_loader_service.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using zd::Entity;
using zd::Npc;
using zd::WorldMapPainter;

const char* const kWorldBenchKinds[] = {"tree",   "bush", "house",  "chest", "chest_open", "sign",     "fountain",
                                        "barrel", "lamp", "statue", "door",  "stone",      "signpost", "crystal"};

struct WorldBenchFrame {
    std::vector<Entity> figures;
    std::vector<QPointF> screen;
    std::vector<double> scales;
    std::vector<Npc> people;
};

WorldBenchFrame makeWorldBenchFrame() {
    WorldBenchFrame frame;
    frame.people.resize(10);
    const char* const emotes[] = {"music", "!", "?", "...", "zz"};
    for (size_t i = 0; i < frame.people.size(); ++i) {
        frame.people[i].facing = QPointF(i % 2 == 0 ? 0 : 1, i % 2 == 0 ? 1 : 0);
        frame.people[i].emote = emotes[i % 5];
    }
    zd::SpriteAnim sprite;
    sprite.sheet = "assets/sprites/bench_sheet.png";
    sprite.frames = 8;
    sprite.cols = 4;
    for (int i = 0; i < 55; ++i) {
        Entity e;
        e.pos = QPointF(100.0 * (i % 11), 80.0 * (i / 11));
        e.w = 40;
        e.h = 80;
        e.color = QColor(0x8A, 0x6D, 0xB0);
        if (i < 40) {
            e.kind = kWorldBenchKinds[static_cast<size_t>(i) % std::size(kWorldBenchKinds)];
        } else if (i < 50) {
            e.kind = "npc";
            e.npc = &frame.people[static_cast<size_t>(i - 40)];
        } else {
            e.kind = "barrel";
            e.sprite = sprite;
        }
        frame.figures.push_back(e);
        frame.screen.emplace_back(80 + 160.0 * (i % 11), 160 + 180.0 * (i / 11));
        frame.scales.push_back(0.8 + 0.3 * (i / 11));
    }
    return frame;
}

void BM_WorldFigures(benchmark::State& state) {
    QTemporaryDir root;
    QDir().mkpath(root.path() + "/assets/sprites");
    QImage sheet(128, 64, QImage::Format_ARGB32);
    sheet.fill(QColor(0x6B, 0x4A, 0x2A));
    sheet.save(root.path() + "/assets/sprites/bench_sheet.png");
    zd::AssetBundle::setInstanceRoot(root.path().toStdString());
    zd::WorldSpriteCache::resetInstance();
    // The sheet is decoded before the frames are timed, as in a running scene.
    for (int tries = 0; tries < 1000 && !zd::worldSpriteCache().imageFor("assets/sprites/bench_sheet.png"); ++tries) {
        QCoreApplication::processEvents();
    }
    if (!zd::worldSpriteCache().imageFor("assets/sprites/bench_sheet.png")) {
        state.SkipWithError("the sheet was not decoded");
        return;
    }
    const WorldBenchFrame frame = makeWorldBenchFrame();
    WorldMapPainter mapPainter;
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const QPointF player(300, 100);
    double clock = 0;
    for (auto _ : state) {
        image.fill(QColor(0x5C, 0x7A, 0x48));
        QPainter painter(&image);
        for (size_t i = 0; i < frame.figures.size(); ++i) {
            mapPainter._drawEntity(painter, frame.screen[i], frame.figures[i], frame.scales[i], player, clock);
        }
        painter.end();
        clock += 1.0 / 60.0;
        benchmark::DoNotOptimize(image.bits());
    }
    zd::WorldSpriteCache::resetInstance();
}
BENCHMARK(BM_WorldFigures)->Unit(benchmark::kMillisecond);

class WorldBenchHost : public zd::WorldMapHost {
public:
    bool isShown() const override { return true; }
    void showMessage(const std::string&, int) override {}
    QCoro::Task<void> showEquipment(zd::WorldState&, zd::CardModelPtr) override { co_return; }
    QCoro::Task<void> showStoryDeckBuilder(std::vector<zd::CardModelPtr>, std::set<std::string>,
                                           std::map<std::string, int64_t>) override {
        co_return;
    }
};

// A 4000 × 3000 zone with 150 small square colliders and 50 round props, 200 shapes in all.
zd::Json worldBenchShapesJson() {
    zd::Json json = {{"worldSize", {{"w", 4000}, {"h", 3000}}}};
    zd::Json colliders = zd::Json::array();
    for (int i = 0; i < 150; ++i) {
        const double x = 100 + 250.0 * (i % 15);
        const double y = 100 + 280.0 * (i / 15);
        colliders.push_back({{x, y}, {x + 40, y}, {x + 40, y + 40}, {x, y + 40}});
    }
    json["colliders"] = colliders;
    zd::Json props = zd::Json::array();
    for (int i = 0; i < 50; ++i) {
        props.push_back({{"x", 220 + 370.0 * (i % 10)}, {"y", 240 + 560.0 * (i / 10)}, {"w", 60}, {"kind", "tree"}});
    }
    json["props"] = props;
    return json;
}

zd::Zone makeWorldBenchZone() { return zd::Zone::fromJson(worldBenchShapesJson(), {}); }

void BM_WorldPeopleTick(benchmark::State& state) {
    const zd::Zone zone = makeWorldBenchZone();
    WorldBenchHost host;
    zd::WorldMapTestScreenState hub(host);
    // Every one keeps walking: loops and pingpongs, no pauses.
    const char* const modes[] = {"loop", "pingpong"};
    for (int i = 0; i < 50; ++i) {
        auto npc = std::make_shared<zd::Npc>();
        const QPointF start(180 + 75.0 * i, 160 + 50.0 * (i % 40));
        npc->pos = start;
        npc->pathMode = modes[i % 2];
        for (const QPointF& corner : {QPointF(0, 0), QPointF(600, 0), QPointF(600, 450), QPointF(0, 450)}) {
            npc->path.push_back(zd::Waypoint{start + corner, 0, std::nullopt, std::nullopt});
        }
        hub._npcs.push_back(npc);
    }
    for (auto _ : state) {
        hub._tickNpcs(zone, 1.0 / 60.0);
        benchmark::DoNotOptimize(hub._npcs.front()->pos);
    }
}
BENCHMARK(BM_WorldPeopleTick)->Unit(benchmark::kMicrosecond);

// A world well into a campaign: 40 flags and 40 variables besides the cycle.
void fillWorldBenchProgress(zd::WorldState& world) {
    for (int i = 0; i < 40; ++i) {
        world.flags.insert("event.chapter_" + std::to_string(i));
        world.vars.get()["quest_" + std::to_string(i)] = i * 3;
    }
    world.vars.get()["cycle"] = 14;
    world.flags.insert("met_elder");
}

void BM_WorldConditionThreeClauses(benchmark::State& state) {
    zd::WorldState world;
    fillWorldBenchProgress(world);
    const std::optional<std::string> condition = "flag:met_elder && quest_30 >= 10 && !flag:event.finale";
    for (auto _ : state) {
        benchmark::DoNotOptimize(zd::evalWorldCondition(condition, world.flags, world.vars.get(), 4));
    }
}
BENCHMARK(BM_WorldConditionThreeClauses)->Unit(benchmark::kNanosecond);

void BM_WorldConditionsOfAFrame(benchmark::State& state) {
    WorldBenchHost host;
    zd::WorldMapTestScreenState hub(host);
    hub._zone = std::make_shared<const zd::Zone>(zd::Zone::fromJson(zd::Json::object(), {}));
    fillWorldBenchProgress(hub._world);
    // A third without a condition, the rest of one to three clauses over flags, vars, vitals and
    // the day, as people and objects carry them.
    const char* const shapes[] = {"",
                                  "flag:met_elder",
                                  "!flag:event.chapter_39 && quest_12 >= 30",
                                  "",
                                  "day >= 2 && mana >= 3 && flag:event.chapter_7",
                                  "quest_20 < 100 && !flag:gone"};
    std::vector<std::optional<std::string>> conditions;
    for (int i = 0; i < 100; ++i) {
        const std::string shape = shapes[i % 6];
        conditions.push_back(shape.empty() ? std::optional<std::string>() : std::optional<std::string>(shape));
    }
    for (auto _ : state) {
        int shown = 0;
        for (const std::optional<std::string>& condition : conditions) {
            shown += hub._condOk(condition) ? 1 : 0;
        }
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_WorldConditionsOfAFrame)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// A dense zone: 3 bands, 60 props, 20 usable things, 6 holes and 12 people, colliders for the
// overlay, with the player in its middle.
struct WorldFrameBench {
    std::shared_ptr<const zd::Zone> zone;
    zd::Scene scene;
    std::vector<zd::Dust> dust;
    std::vector<std::shared_ptr<zd::Npc>> npcs;
    zd::InsertionOrderedSet flags;
};

WorldFrameBench makeWorldFrameBench() {
    zd::Json json = {{"worldSize", {{"w", 3000}, {"h", 2400}}}, {"spawn", {{"x", 1500}, {"y", 1600}}}};
    json["backgroundLayers"] = zd::Json::array({{{"color", "#FF50607A"}, {"parallax", 0.2}},
                                                {{"color", "#FF3E5A4A"}, {"parallax", 0.4}},
                                                {{"color", "#FF2E4A3A"}, {"parallax", 0.6}}});
    zd::Json props = zd::Json::array();
    for (int i = 0; i < 60; ++i) {
        props.push_back(
            {{"x", 200 + 260.0 * (i % 10)}, {"y", 300 + 330.0 * (i / 10)}, {"kind", i % 2 ? "tree" : "bush"}});
    }
    json["props"] = props;
    zd::Json things = zd::Json::array();
    for (int i = 0; i < 20; ++i) {
        things.push_back({{"x", 330 + 120.0 * i}, {"y", 1200 + 40.0 * (i % 5)}, {"kind", kWorldBenchKinds[i % 14]}});
    }
    json["interactables"] = things;
    zd::Json holes = zd::Json::array();
    for (int i = 0; i < 6; ++i) {
        holes.push_back({{"x", 600 + 350.0 * i}, {"y", 900 + 100.0 * (i % 3)}, {"r", 90}});
    }
    json["holes"] = holes;
    WorldFrameBench bench;
    bench.zone = std::make_shared<const zd::Zone>(zd::Zone::fromJson(json, {}));
    bench.scene.position = QPointF(1500, 1600);
    bench.scene.path = {QPointF(1300, 1400), QPointF(1200, 1200)};
    bench.scene.pathTarget = QPointF(1200, 1200);
    for (int i = 0; i < 60; ++i) {
        bench.dust.push_back(
            {QPointF(std::fmod(i * 137.0, 1280.0), std::fmod(i * 89.0, 720.0)), {}, (i % 3) * 0.6 + 0.8});
    }
    for (int i = 0; i < 12; ++i) {
        auto npc = std::make_shared<zd::Npc>();
        npc->pos = QPointF(900 + 110.0 * i, 1350 + 60.0 * (i % 4));
        bench.npcs.push_back(npc);
    }
    return bench;
}

zd::WorldMapPainter::Inputs worldFrameBenchInputs(const WorldFrameBench& bench, bool showCollision) {
    zd::WorldMapPainter::Inputs inputs;
    inputs.zone = bench.zone;
    inputs.scene = &bench.scene;
    inputs.dust = &bench.dust;
    inputs.npcs = &bench.npcs;
    inputs.showCollision = showCollision;
    inputs.skyTop = QColor::fromRgba(bench.zone->skyTop);
    inputs.skyBottom = QColor::fromRgba(bench.zone->skyBottom);
    inputs.horizonColor = QColor::fromRgba(bench.zone->horizonColor);
    inputs.groundColor = QColor::fromRgba(bench.zone->groundColor);
    inputs.flags = &bench.flags;
    return inputs;
}

void BM_WorldFrame(benchmark::State& state) {
    const QSize size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const WorldFrameBench bench = makeWorldFrameBench();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    zd::WorldMapPainter painter;
    painter.setInputs(worldFrameBenchInputs(bench, state.range(2) != 0));
    // The first frame after a resize or a change of palette draws the kept pictures; the loop
    // times the frames after it.
    {
        QPainter canvas(&image);
        painter.paint(canvas, QSizeF(size));
    }
    for (auto _ : state) {
        QPainter canvas(&image);
        painter.paint(canvas, QSizeF(size));
        canvas.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_WorldFrame)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Unit(benchmark::kMillisecond);

// The same frame while the player walks up the map, 3 units a frame over 400 frames and back:
// figures and holes change size every few frames, so their pictures are drawn anew now and then.
void BM_WorldFrameWalking(benchmark::State& state) {
    const QSize size(1920, 1080);
    WorldFrameBench bench = makeWorldFrameBench();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    zd::WorldMapPainter painter;
    painter.setInputs(worldFrameBenchInputs(bench, false));
    int frame = 0;
    for (auto _ : state) {
        bench.scene.position = QPointF(1500 + 0.5 * (frame % 400), 1600 - 3.0 * (frame % 400));
        ++frame;
        QPainter canvas(&image);
        painter.paint(canvas, QSizeF(size));
        canvas.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_WorldFrameWalking)->Unit(benchmark::kMillisecond);

} // namespace

// ---- The map page's own step and its whole picture.

namespace {

// A 4000 × 3000 zone with 150 square colliders and 50 round props (200 shapes) and 100 usable
// things, a third of them with a show condition.
zd::Json worldTickBenchZoneJson() {
    zd::Json json = worldBenchShapesJson();
    json["spawn"] = {{"x", 2000}, {"y", 1500}};
    zd::Json things = zd::Json::array();
    for (int i = 0; i < 100; ++i) {
        zd::Json thing = {{"x", 180 + 36.0 * i}, {"y", 1380 + 60.0 * (i % 5)}, {"kind", "signpost"}};
        if (i % 3 == 0) {
            thing["showIf"] = "flag:met_elder && quest_12 >= 30";
        }
        things.push_back(thing);
    }
    json["interactables"] = things;
    return json;
}

// One frame step of the map: the player walking by a held key (left and right in turn), 50 people
// on their paths among 200 shapes, the faced thing among 100 usable things and the dust.
void BM_WorldMapTick(benchmark::State& state) {
    WorldBenchHost host;
    zd::WorldMapTestScreenState hub(host);
    hub._zone = std::make_shared<const zd::Zone>(zd::Zone::fromJson(worldTickBenchZoneJson(), {}));
    fillWorldBenchProgress(hub._world);
    hub._resetPlayer(*hub._zone);
    hub._seedDust();
    const char* const modes[] = {"loop", "pingpong"};
    for (int i = 0; i < 50; ++i) {
        auto npc = std::make_shared<zd::Npc>();
        const QPointF start(180 + 75.0 * i, 160 + 50.0 * (i % 40));
        npc->pos = start;
        npc->pathMode = modes[i % 2];
        for (const QPointF& corner : {QPointF(0, 0), QPointF(600, 0), QPointF(600, 450), QPointF(0, 450)}) {
            npc->path.push_back(zd::Waypoint{start + corner, 0, std::nullopt, std::nullopt});
        }
        hub._npcs.push_back(npc);
    }
    std::chrono::microseconds elapsed{16'667};
    hub._onTick(std::chrono::microseconds(0));
    int64_t frame = 0;
    for (auto _ : state) {
        // Half a second each way.
        hub._heldKeys = {(frame / 30) % 2 == 0 ? Qt::Key_Right : Qt::Key_Left};
        hub._onTick(elapsed);
        elapsed += std::chrono::microseconds(16'667);
        ++frame;
        benchmark::DoNotOptimize(hub._scene.position);
    }
}
BENCHMARK(BM_WorldMapTick)->Unit(benchmark::kMicrosecond);

// The whole map page at 1920 × 1080: the world painter and the overlay layer over it (status bar
// and buttons), the corner buttons and the hint, on the first shipped zone (the Commons, also the
// densest) of a fresh world, with the camera at its spawn at dawn, after the caches are warm.
void BM_WorldMapPage(benchmark::State& state) {
    zd::bench::BenchDataFolder data;
    zd::Navigator navigator;
    navigator.resize(1920, 1080);
    auto* screen = new zd::WorldMapTestScreen();
    navigator.push(screen, zd::WorldMapTestScreen::kRouteName);
    navigator.show();
    QElapsedTimer waited;
    waited.start();
    while (!screen->isTicking() && waited.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!screen->isTicking()) {
        state.SkipWithError("the map did not load");
        return;
    }
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (int warm = 0; warm < 3; ++warm) {
        screen->render(&image);
    }
    for (auto _ : state) {
        screen->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_WorldMapPage)->Unit(benchmark::kMillisecond);

} // namespace

// ---- The shipped zones.

namespace {

const char* const kShippedWorldZones[] = {"earth", "whisperwood", "glasswater_docks", "hearthmoor_inn",
                                          "lighthouse_gallery"};

void useShippedWorld() {
    zd::AssetBundle::setInstanceRoot(zd::executableFolder());
    zd::WorldSpriteCache::resetInstance();
}

std::optional<zd::Zone> shippedWorldZone(const std::string& id, const zd::ObjectCatalog& objects) {
    const std::string path = "assets/world_maps/" + id + ".json";
    const std::optional<std::string> text = zd::AssetBundle::instance().loadString(path);
    if (!text) {
        return std::nullopt;
    }
    return zd::Zone::fromJsonText(*text, path, objects);
}

// The people of a zone, each at its post for the palette when it has one.
std::vector<std::shared_ptr<zd::Npc>> shippedWorldPeople(const std::string& zoneId, const std::string& palette) {
    std::vector<std::shared_ptr<zd::Npc>> people;
    for (const std::string& path : zd::AssetBundle::instance().list("assets/npcs/")) {
        const std::optional<std::string> text = zd::AssetBundle::instance().loadString(path);
        if (!text) {
            continue;
        }
        auto npc = std::make_shared<zd::Npc>(zd::Npc::fromJsonText(*text, path));
        if (npc->zone != zoneId) {
            continue;
        }
        if (const auto post = npc->schedule.find(palette); post != npc->schedule.end()) {
            npc->pos = post->second;
        }
        people.push_back(npc);
    }
    return people;
}

// One frame of a shipped zone at 1920 × 1080 by day, the camera at its spawn (or the given
// point), with its people at their day posts, after its pictures are decoded and the kept
// pictures drawn.
void BM_WorldFrameShippedZone(benchmark::State& state, const std::string& id, std::optional<QPointF> at) {
    useShippedWorld();
    const zd::LogSilence quiet;
    const zd::ObjectCatalog objects = QCoro::waitFor(zd::loadObjectCatalog());
    const std::optional<zd::Zone> read = shippedWorldZone(id, objects);
    if (!read || read->cycles.empty()) {
        state.SkipWithError("the zone is not shipped beside the program");
        return;
    }
    const auto zone = std::make_shared<const zd::Zone>(*read);
    std::vector<std::string> pictures;
    for (const zd::Prop& prop : zone->props) {
        if (prop.sprite && prop.sprite->sheet) {
            pictures.push_back(*prop.sprite->sheet);
        }
        if (prop.sprite && prop.sprite->isFrameList()) {
            pictures.insert(pictures.end(), prop.sprite->framePaths->begin(), prop.sprite->framePaths->end());
        }
    }
    const auto decoded = [&]() {
        return std::all_of(pictures.begin(), pictures.end(),
                           [](const std::string& path) { return zd::worldSpriteCache().imageFor(path).has_value(); });
    };
    QElapsedTimer waited;
    waited.start();
    while (!decoded() && waited.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!decoded()) {
        state.SkipWithError("the zone's pictures were not decoded");
        return;
    }
    const auto day = std::find_if(zone->cycles.begin(), zone->cycles.end(),
                                  [](const zd::CycleDef& cycle) { return cycle.name == "Day"; });
    const zd::CycleDef colours = day != zone->cycles.end() ? *day : zone->cycles.front();
    zd::Scene scene;
    scene.position = at.value_or(zone->spawn);
    std::vector<zd::Dust> dust;
    for (int i = 0; i < 60; ++i) {
        dust.push_back({QPointF(std::fmod(i * 137.0, 1920.0), std::fmod(i * 89.0, 1080.0)), {}, (i % 3) * 0.6 + 0.8});
    }
    const std::vector<std::shared_ptr<zd::Npc>> people = shippedWorldPeople(id, colours.name);
    const zd::InsertionOrderedSet flags;
    zd::WorldMapPainter::Inputs inputs;
    inputs.zone = zone;
    inputs.scene = &scene;
    inputs.dust = &dust;
    inputs.npcs = &people;
    inputs.skyTop = QColor::fromRgba(colours.skyTop);
    inputs.skyBottom = QColor::fromRgba(colours.skyBottom);
    inputs.horizonColor = QColor::fromRgba(colours.horizon);
    inputs.groundColor = QColor::fromRgba(colours.ground);
    inputs.flags = &flags;
    const QSize size(1920, 1080);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    zd::WorldMapPainter painter;
    painter.setInputs(inputs);
    {
        QPainter canvas(&image);
        painter.paint(canvas, QSizeF(size));
    }
    for (auto _ : state) {
        scene.clock += 1.0 / 60.0;
        QPainter canvas(&image);
        painter.paint(canvas, QSizeF(size));
        canvas.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["figures"] = static_cast<double>(zone->props.size() + zone->interactables.size() + people.size());
    zd::WorldSpriteCache::resetInstance();
}
BENCHMARK_CAPTURE(BM_WorldFrameShippedZone, earth, std::string("earth"), std::nullopt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorldFrameShippedZone, whisperwood, std::string("whisperwood"), std::nullopt)
    ->Unit(benchmark::kMillisecond);
// The docks from the pier's end, the harbour's water on either side and behind.
BENCHMARK_CAPTURE(BM_WorldFrameShippedZone, glasswater_docks_pier, std::string("glasswater_docks"),
                  std::optional<QPointF>(QPointF(2000, 2300)))
    ->Unit(benchmark::kMillisecond);

// What the map loads when it opens, over the shipped catalogues, story events, confidants and the
// imported cards, in a fresh data folder (no save): each run a new map state.
void BM_WorldLoadWorldState(benchmark::State& state) {
    useShippedWorld();
    const zd::LogSilence quiet;
    zd::bench::BenchDataFolder data;
    const int64_t cards = QCoro::waitFor(zd::CardLoaderService().loadAllCards());
    WorldBenchHost host;
    size_t pool = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto hub = std::make_unique<zd::WorldMapTestScreenState>(host);
        state.ResumeTiming();
        QCoro::waitFor(hub->_loadWorldState());
        pool = hub->_cardPool.size();
        state.PauseTiming();
        hub.reset();
        state.ResumeTiming();
    }
    state.counters["cards"] = static_cast<double>(cards);
    state.counters["pool"] = static_cast<double>(pool);
}
BENCHMARK(BM_WorldLoadWorldState)->Unit(benchmark::kMillisecond);

// One zone's people load: every person file read and parsed, this zone's kept and placed by
// their schedules.
void BM_WorldLoadNpcs(benchmark::State& state) {
    useShippedWorld();
    const zd::LogSilence quiet;
    const std::string id = kShippedWorldZones[state.range(0)];
    state.SetLabel(id);
    WorldBenchHost host;
    zd::WorldMapTestScreenState hub(host);
    hub._objectCatalog = QCoro::waitFor(zd::loadObjectCatalog());
    const std::optional<zd::Zone> zone = shippedWorldZone(id, hub._objectCatalog);
    if (!zone) {
        state.SkipWithError("the zone is not shipped beside the program");
        return;
    }
    hub._zoneIds = {"assets/world_maps/" + id + ".json"};
    hub._zone = std::make_shared<const zd::Zone>(*zone);
    for (auto _ : state) {
        QCoro::waitFor(hub._loadNpcs());
        benchmark::DoNotOptimize(hub._npcs.data());
    }
    state.counters["people"] = static_cast<double>(hub._npcs.size());
}
BENCHMARK(BM_WorldLoadNpcs)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

} // namespace
