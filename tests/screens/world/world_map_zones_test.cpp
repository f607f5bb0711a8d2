/*
 * Checks how a zone's JSON becomes a Zone: the defaults for absent fields, the split of placements
 * into props and interactables, the collision data built from them, the palette and name of a
 * cycle, and the errors for malformed data. Valid input goes through zoneOf, which parses the text
 * and calls Zone::fromJson. The refusal test calls Zone::fromJsonText instead, because that takes
 * raw text and a source name to put in its errors. Where warnings matter, LogCapture is created
 * before the zone is built, so that the lines logged during the build can be compared.
 */
#include "screens/world/world_map_zones.h"

#include "models/card_json.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zd {
namespace {

// With the default empty catalogue an object's type matches nothing, so tests about typed
// placements must pass their own.
Zone zoneOf(const std::string& text, const ObjectCatalog& defs = {}) { return Zone::fromJson(Json::parse(text), defs); }

// These values differ from the ones used without a catalogue entry (60 by 70, use radius 48), so a
// result shows which source it came from. blocks is true, so a placed crate adds a collision
// circle of its own unless the placement overrides it.
ObjectCatalog crateCatalog() {
    ObjectDef crate;
    crate.id = "crate";
    crate.render = "crate";
    crate.w = 80;
    crate.h = 64;
    crate.color = 0xFF996633;
    crate.interactR = 30;
    crate.blocks = true;
    crate.sprite = SpriteAnim{"assets/sprites/crate.png", std::nullopt, 4, 2, 100, true};
    return {{"crate", crate}};
}

TEST(ZoneTest, AnEmptyFileGivesTheDefaultZone) {
    const Zone zone = zoneOf("{}");
    EXPECT_EQ(zone.name, "Zone");
    EXPECT_EQ(zone.planet, "Eris");
    EXPECT_EQ(zone.worldSize, QSizeF(2000, 1400));
    EXPECT_EQ(zone.spawn, QPointF(1000, 900));
    EXPECT_EQ(zone.skyTop, 0xFF9FC6E0u);
    EXPECT_EQ(zone.groundColor, 0xFF3F5D3Au);
    EXPECT_EQ(zone.currencyId, "credits");
    EXPECT_EQ(zone.currencySymbol, "✦");
    EXPECT_EQ(zone.currencyName, "Credits");
    EXPECT_EQ(zone.currencyDecimals, 0);
    EXPECT_TRUE(zone.props.empty());
    EXPECT_TRUE(zone.interactables.empty());
    EXPECT_EQ(zone.calendar, WorldCalendar{});
    // ASSERT rather than EXPECT, because the next lines dereference the pointer.
    ASSERT_TRUE(zone.collision);
    EXPECT_EQ(zone.collision->baseGrid(), WorldGrid::empty({2000, 1400}));
    // With no authored grid the cells are 50 units wide: 2000 / 50 = 40 columns and 1400 / 50 = 28
    // rows.
    EXPECT_EQ(zone.collision->navGrid().cols, 40);
    EXPECT_EQ(zone.collision->navGrid().rows, 28);
    EXPECT_FALSE(zone.collision->navGrid().hasAnyBlocked());
    EXPECT_EQ(zone.timeOfDay(5), "Cycle 5");
    // Without a list of cycles there is no palette to return, yet timeOfDay still makes a name
    // from the cycle number.
    EXPECT_FALSE(zone.cycleFor(1));
}

// An object with something to do, such as non-empty dialogue or a shop, becomes an interactable;
// the others become props. Entries of the separate "props" and "interactables" lists come ahead of
// those from "objects", which fixes the indexes used below.
TEST(ZoneTest, PlacementsBecomePropsOrUsableThingsFromTheCatalog) {
    LogCapture log;
    const Zone zone = zoneOf(R"({
        "interactables": [{"x": 10, "y": 20}],
        "props": [{"x": 30, "y": 40, "w": 20}],
        "objects": [
            {"type": "nope", "x": 100, "y": 200},
            {"x": 110, "y": 210, "dialogue": []},
            {"x": 120, "y": 220, "effect": {"shop": [{"kind": "card", "id": "c1", "price": 30}]}},
            {"type": "crate", "x": 130, "y": 230},
            {"type": "crate", "x": 140, "y": 240, "w": 50, "render": "barrel", "blocks": false, "color": "#11223344"},
            {"type": "crate", "x": 150, "y": 250, "label": "Open", "cycles": ["Dusk"], "showIf": "flag:a",
             "effect": {"text": "A herb.", "item": "herb", "once": "herb1", "consume": true,
                        "finishedRender": "crate_open"}},
            {"x": 160, "y": 260, "dialogue": [{"text": "Old sign."}], "r": 70},
            {"x": 99999, "y": 0}
        ],
        "holes": [{"x": 500, "y": 600, "r": 100}]})",
                             crateCatalog());
    // One entry from "props" plus objects 0, 1, 3 and 4. Object 1 counts as a prop because its
    // dialogue list is empty.
    ASSERT_EQ(zone.props.size(), 5u);
    // A bare prop and an object of unknown type have different defaults: height 120 and brown
    // here, 60 by 70 and grey on the next line.
    EXPECT_EQ(zone.props[0], (Prop{{30, 40}, 20, 120, 0xFF3A2A1A, "stone", std::nullopt}));
    EXPECT_EQ(zone.props[1], (Prop{{100, 200}, 60, 70, 0xFF8A8A86, "stone", std::nullopt}));
    EXPECT_EQ(zone.props[2].pos, QPointF(110, 210));
    EXPECT_EQ(zone.props[3], (Prop{{130, 230}, 80, 64, 0xFF996633, "crate", crateCatalog().at("crate").sprite}));
    // Fields of the placement win over the catalogue: w is 50, not 80, and an eight-digit colour
    // keeps its own alpha, 0x11.
    EXPECT_EQ(zone.props[4].kind, "barrel");
    EXPECT_EQ(zone.props[4].w, 50);
    EXPECT_EQ(zone.props[4].color, 0x11223344u);

    // One entry from "interactables" plus objects 2, 5 and 6.
    ASSERT_EQ(zone.interactables.size(), 4u);
    EXPECT_EQ(zone.interactables[0]->kind, "signpost");
    const Interactable& shop = *zone.interactables[1];
    EXPECT_TRUE(shop.dialogue.empty());
    ASSERT_TRUE(shop.shop);
    EXPECT_EQ(*shop.shop, (std::vector<ShopEntry>{{"card", "c1", 30}}));
    EXPECT_EQ(shop.label, "");
    EXPECT_EQ(shop.r, 48);
    EXPECT_EQ(shop.kind, "stone");
    const Interactable& herb = *zone.interactables[2];
    EXPECT_EQ(herb.kind, "crate");
    // The placement has no r, so the crate's interactR is used. The shop above has neither and
    // gets 48, while the sign below sets 70 itself.
    EXPECT_EQ(herb.r, 30);
    EXPECT_EQ(herb.label, "Open");
    EXPECT_EQ(herb.once, "herb1");
    EXPECT_TRUE(herb.consume);
    EXPECT_EQ(herb.finishedRender, "crate_open");
    EXPECT_EQ(herb.cycles, std::vector<std::string>{"Dusk"});
    EXPECT_EQ(herb.showIf, "flag:a");
    // The effect's single text yields two dialogue entries.
    EXPECT_EQ(herb.dialogue.size(), 2u);
    EXPECT_FALSE(herb.shop);
    EXPECT_EQ(zone.interactables[3]->r, 70);

    // Blocking objects first (the two crates that block), then every prop, then the hole.
    const std::vector<CollisionCircle> circles = zone.collision->circles();
    // Two blockers, five props and one hole make eight. The crate at (130, 230) is counted twice,
    // as a blocker and as a prop; the one at (140, 240) sets blocks to false and appears only as a
    // prop.
    ASSERT_EQ(circles.size(), 8u);
    // The radius is 0.45 of the width for objects and props: 80 × 0.45 = 36 and 20 × 0.45 = 9. A
    // hole gets 0.9 of its r: 100 × 0.9 = 90.
    EXPECT_EQ(circles[0], (CollisionCircle{{130, 230}, 36}));
    EXPECT_EQ(circles[1], (CollisionCircle{{150, 250}, 36}));
    EXPECT_EQ(circles[2], (CollisionCircle{{30, 40}, 9}));
    EXPECT_EQ(circles[7], (CollisionCircle{{500, 600}, 90}));
    // Only the object at x = 99999 is dropped, and the warning names it by its index in the list.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("objects[7]"), std::string::npos) << log.lines()[0];
}

// The world is 4 by 2 cells of 50. The authored grid takes the place of the props' circles, so the
// prop at (25, 25) leaves cell (0, 0) open, but blocking objects, holes and colliders still count.
TEST(ZoneTest, AnAuthoredGridStandsForThePropsButNotForBlockersOrHoles) {
    LogCapture log;
    const Zone zone = zoneOf(R"({
        "worldSize": {"w": 200, "h": 100},
        "collision": {"cellSize": 50, "grid": ["0#00", "0000"]},
        "props": [{"x": 25, "y": 25}],
        "objects": [{"type": "crate", "x": 175, "y": 75}],
        "holes": [{"x": 125, "y": 25, "r": 10}],
        "colliders": [[[0, 60], [40, 60], [40, 90]], [[5000, 0], [10, 10], [20, 20]]]})",
                             crateCatalog());
    EXPECT_EQ(zone.collision->baseGrid().cols, 4);
    EXPECT_TRUE(zone.collision->baseGrid().isBlockedCell(1, 0));
    EXPECT_EQ(zone.collision->circles(), (std::vector<CollisionCircle>{{{175, 75}, 36}, {{125, 25}, 9}}));
    ASSERT_EQ(zone.collision->polygons().size(), 1u);
    // One far point, x = 5000 in a world 200 wide, drops the whole polygon. Comparing the full
    // list also shows that nothing else was logged.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "[WorldZone] Warning: dropped colliders[1] at (5000.0, 0.0): too far outside the world"});
    // The column comes first. Cell (0, 1) covers x 0 to 50 and y 50 to 100, where the kept
    // triangle lies; cell (3, 1) holds the crate's centre, (175, 75).
    EXPECT_TRUE(zone.collision->navGrid().isBlockedCell(0, 1));
    EXPECT_TRUE(zone.collision->navGrid().isBlockedCell(3, 1));
    EXPECT_FALSE(zone.collision->navGrid().isBlockedCell(0, 0));

    // An empty grid list is no authored grid: its cell size is ignored and props block.
    const Zone empty = zoneOf(R"({"collision": {"cellSize": 10, "grid": []}, "props": [{"x": 5, "y": 5}]})");
    EXPECT_EQ(empty.collision->baseGrid().cellSize, 50);
    EXPECT_EQ(empty.collision->circles().size(), 1u);
    // A "collision" or "calendar" that is not an object is ignored.
    const Zone ignored = zoneOf(R"({"collision": "x", "calendar": [], "props": [{"x": 5, "y": 5}]})");
    EXPECT_EQ(ignored.collision->circles().size(), 1u);
    EXPECT_EQ(ignored.calendar, WorldCalendar{});
    EXPECT_EQ(zoneOf(R"({"calendar": "x"})").calendar, WorldCalendar{});
    EXPECT_EQ(zoneOf(R"({"calendar": {}})").calendar, WorldCalendar{});
    EXPECT_EQ(zoneOf(R"({"calendar": {"dayLength": 2}})").calendar.dayLength, 2);
}

// Partly given values are completed piece by piece: spawn has only x, so y stays 900. Six hex
// digits get an opaque alpha, "zz" is no colour and leaves the default, and 2.9 decimals are cut
// to 2, not rounded to 3.
TEST(ZoneTest, ReadsNamesMoneyColoursAndTimeAndTellsTheTimeOfDay) {
    const Zone zone = zoneOf(R"({
        "name": "Harbor", "planet": "Nox", "spawn": {"x": 10}, "skyTop": "102030", "groundColor": "zz",
        "currency": {"id": "shells", "symbol": "§", "name": "Shells", "decimals": 2.9},
        "cycles": [{"name": "Dawn", "skyTop": "FF000000"}, {"name": "Noon", "skyTop": "FF808080"},
                   {"name": "Dusk", "skyTop": "FFFFFFFF"}],
        "backgroundLayers": [{"parallax": 0.5}], "order": 3, "interior": true})");
    EXPECT_EQ(zone.name, "Harbor");
    EXPECT_EQ(zone.planet, "Nox");
    EXPECT_EQ(zone.spawn, QPointF(10, 900));
    EXPECT_EQ(zone.skyTop, 0xFF102030u);
    EXPECT_EQ(zone.groundColor, 0xFF3F5D3Au);
    EXPECT_EQ(zone.currencySymbol, "§");
    EXPECT_EQ(zone.currencyDecimals, 2);
    EXPECT_EQ(zone.backgroundLayers, (std::vector<BgLayer>{{0xFF6F9A5A, 0.5}}));
    ASSERT_EQ(zone.cycles.size(), 3u);
    struct Case {
        int64_t cycle;
        std::string name;
        WorldColor skyTop;
    };
    // Cycle 4 wraps round to the first of the three palettes. Cycle 0 gives Dawn as well, where
    // counting backwards from cycle 1 would give Dusk.
    for (const Case& c : std::vector<Case>{{1, "Dawn", 0xFF000000},
                                           {2, "Noon", 0xFF808080},
                                           {3, "Dusk", 0xFFFFFFFF},
                                           {4, "Dawn", 0xFF000000},
                                           {0, "Dawn", 0xFF000000}}) {
        const std::optional<CycleDef> palette = zone.cycleFor(c.cycle);
        ASSERT_TRUE(palette);
        EXPECT_EQ(palette->name, c.name) << c.cycle;
        EXPECT_EQ(palette->skyTop, c.skyTop) << c.cycle;
        EXPECT_EQ(zone.timeOfDay(c.cycle), c.name);
    }
    // A day of one cycle always shows the first palette.
    const Zone oneCycle = zoneOf(R"({"calendar": {"dayLength": 1}, "cyclePhases": ["Always"],
        "cycles": [{"skyTop": "FF000000"}, {"skyTop": "FFFFFFFF"}]})");
    EXPECT_EQ(oneCycle.cycleFor(2)->skyTop, 0xFF000000u);
    // These palettes have no names, so the name comes from cyclePhases.
    EXPECT_EQ(oneCycle.timeOfDay(2), "Always");
    // A long day's extra cycle has the leap phase's name.
    const Zone longDay = zoneOf(R"({"calendar": {"dayLength": 3.5}, "leapPhase": "Witching",
        "cycles": [{"name": "A"}, {"name": "B"}, {"name": "C"}]})");
    // Two days of 3.5 cycles make 7. Cycles 4, 5 and 6 are A, B and C of the second day, and cycle
    // 7 is the one left over.
    EXPECT_EQ(longDay.timeOfDay(7), "Witching");
    EXPECT_EQ(longDay.timeOfDay(6), "C");
}

TEST(ZoneTest, TheFallbackIsTheTestGrove) {
    const Zone zone = Zone::fallback();
    EXPECT_EQ(zone.name, "Test Grove");
    EXPECT_EQ(zone.planet, "Eris");
    EXPECT_EQ(zone.worldSize, QSizeF(2000, 1400));
    EXPECT_EQ(zone.backgroundLayers, (std::vector<BgLayer>{{0xFF8FB6DD, 0.1}, {0xFF7AA86A, 0.25}, {0xFF5F8A52, 0.45}}));
    ASSERT_EQ(zone.props.size(), 3u);
    EXPECT_EQ(zone.props[1], (Prop{{1300, 760}, 70, 150, 0xFF3A2A1A, "tree", std::nullopt}));
    EXPECT_EQ(zone.props[2], (Prop{{1000, 1100}, 60, 52, 0xFF8A8A86, "stone", std::nullopt}));
    // There is no authored grid here, so the three props block.
    EXPECT_EQ(zone.collision->circles().size(), 3u);
    EXPECT_TRUE(zone.interactables.empty());
    EXPECT_EQ(zone.timeOfDay(1), "Cycle 1");
}

// Binary mode keeps line endings as they are. A file that cannot be opened gives an empty string,
// not an error.
std::string zoneFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ZoneTest, BrokenZoneFilesAreRefusedNamingTheFile) {
    const QDir fails(QString::fromStdString(test::fixturePath("world_zone/fail")));
    const QStringList names = fails.entryList({"*.json"}, QDir::Files, QDir::Name);
    // A missing or empty fixture folder would otherwise let the loop pass without testing
    // anything.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        const std::string source = "assets/world_maps/" + name.toStdString();
        try {
            // Getting past this call means the file was accepted, which is the failure. An
            // exception of another type is not caught here and fails the test too.
            Zone::fromJsonText(zoneFileText(fails.filePath(name).toStdString()), source, {});
            ADD_FAILURE() << name.toStdString() << " was read";
        } catch (const WorldDataError& error) {
            // Searching with rfind from position 0 can match only at the very start, so the
            // message must begin with the source name.
            EXPECT_EQ(std::string(error.what()).rfind(source + ": ", 0), 0u) << error.what();
        }
    }
    // Wrong types throw here, unlike a "collision" or "calendar" that is not an object, which is
    // ignored. The height of 20001 is one more than the size accepted below.
    for (const std::string text :
         {R"({"worldSize": {"w": 49, "h": 100}})", R"({"worldSize": {"w": 100, "h": 20001}})",
          R"({"worldSize": {"w": "big"}})", R"({"collision": {"cellSize": 0.5, "grid": ["0"]}})",
          R"({"collision": {"cellSize": "5", "grid": ["0"]}})", R"({"props": {"x": 1}})", R"({"cyclePhases": [1]})",
          R"({"interior": "yes"})", R"({"colliders": [[[1, "2"]]]})", R"({"currency": {"decimals": "2"}})"}) {
        EXPECT_THROW(Zone::fromJsonText(text, "z.json", {}), WorldDataError) << text;
    }
    // The largest zone keeps 400 × 400 default cells.
    EXPECT_EQ(zoneOf(R"({"worldSize": {"w": 20000, "h": 20000}})").collision->navGrid().cols, 400);
}

} // namespace
} // namespace zd
