// The world map's state: its start, the after-frame queue, finding and loading zones, warps, the
// world's load when the map opens and the world's reset.

#include "screens/world/world_map_test_screen_state.h"

#include "data/database_helper.h"
#include "game/story/story_deck_store.h"
#include "screens/world/world_map_hub_fixture.h"
#include "screens/world/world_save_service.h"

#include "platform/asset_bundle.h"
#include "platform/log.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::runTask;
using test::WorldHubTest;

// Checks the hub's state directly: tests set its fields, run its coroutines to the end with
// runTask, and read the fields, the host's record and the stored data. Plain WorldHubTest cases
// cover the start, the queue and the zone files; WorldHubWarpTest begins inside a listed zone, and
// WorldHubLoadTest begins with stored decks and player values. Work that a call leaves running,
// such as loading a zone's people, is awaited with spinUntil. Setting host.shown to false stands
// for a map that has gone, after which results must be dropped.
std::string zoneText(const std::string& name, const std::string& extra = "") {
    return R"({"name": ")" + name + R"(", "spawn": {"x": 300, "y": 400})" + (extra.empty() ? "" : ", " + extra) + "}";
}

// Nothing is read before the load, so these are the values a map shows until then. They also serve
// as the baseline for the load and reset tests, which look for values that differ from them.
TEST_F(WorldHubTest, StartsWithNothingLoaded) {
    EXPECT_FALSE(hub->_zone);
    EXPECT_TRUE(hub->_zoneIds.empty());
    EXPECT_EQ(hub->_zoneIndex, 0);
    EXPECT_EQ(hub->_scene.position, QPointF(0, 0));
    EXPECT_EQ(hub->_scene.facing, QPointF(0, 1));
    EXPECT_FALSE(hub->_scene.pathTarget);
    EXPECT_EQ(hub->_viewSize, QSizeF(1280, 720));
    EXPECT_TRUE(hub->_dust.empty());
    // An empty world state, but the starting card collection.
    EXPECT_EQ(hub->_world, WorldState());
    EXPECT_EQ(hub->_collection, CardCollection::fresh());
    EXPECT_EQ(hub->_progress.cards, CardCollection::fresh());
    EXPECT_EQ(hub->_vitals, (PlayerVitals{20, 20, 10, 10}));
    EXPECT_EQ(hub->_duelProgress, (DuelProgress{1, 0}));
    EXPECT_FALSE(hub->_persist());
    EXPECT_FALSE(hub->_activeDeck);
    EXPECT_FALSE(hub->_objectCatalogStored.isCompleted());
    EXPECT_EQ(hub->_acquisitionSeq, 0);
    // The named fields are the saved progress itself.
    hub->_wallet.set("gold", 2.5);
    hub->_activeDeck = "Main";
    EXPECT_EQ(hub->_collectSave().wallet.entries(), (std::vector<std::pair<std::string, double>>{{"gold", 2.5}}));
    EXPECT_EQ(hub->_collectSave().activeDeck, "Main");
}

// An index from 0 to count - 1 gives a beat; -1 and the count itself give null, as does an empty
// list. The pointers are compared, so it has to be the very beat in the list and not an equal one.
TEST_F(WorldHubTest, CurrentBeatIsTheBeatAtTheIndexWhileOneIsThere) {
    StoryBeatList beats;
    beats.add(StoryBeat{});
    beats.add(StoryBeat{});
    struct Case {
        size_t count;
        int64_t index;
        int expected;
    };
    for (const Case& c : std::vector<Case>{{0, 0, -1}, {2, 0, 0}, {2, 1, 1}, {2, 2, -1}, {2, -1, -1}}) {
        SCOPED_TRACE(std::to_string(c.count) + " beats at " + std::to_string(c.index));
        hub->_beats = StoryBeatList(beats.begin(), beats.begin() + static_cast<std::ptrdiff_t>(c.count));
        hub->_beatIndex = c.index;
        EXPECT_EQ(hub->_currentBeat(), c.expected < 0 ? nullptr : beats[static_cast<size_t>(c.expected)]);
    }
}

// Drawing and saving depend on different things: a hidden map is not redrawn, yet its change still
// has to reach the save. With saving off, the request leaves nothing pending.
TEST_F(WorldHubTest, RebuildRedrawsOnlyWhileShownAndAlwaysAsksForTheSave) {
    hub->_rebuild();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(hub->_saveRuntime.savePending()) << "saving is off";

    hub->_saveRuntime.setPersistFlag(true);
    host.shown = false;
    hub->_rebuild();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(hub->_saveRuntime.savePending());
    // The save is delayed, and moving the clock by exactly that delay is enough to write it.
    clock.advance(WorldSaveRuntime::kSaveDelayMs);
    EXPECT_TRUE(Preferences::instance().containsKey(WorldSaveService::kSaveKey));
}

// Positions follow from the index alone: x is i * 137 modulo 1280 and y is i * 89 modulo 720. Mote
// 10 has 1370 and 890, which leaves (90, 170).
TEST_F(WorldHubTest, DustIsSixtyMotesLaidOutTheSameWayEveryTime) {
    // A mote is already there, so a count of 60 and not 61 shows that seeding replaces the list.
    hub->_dust.push_back({});
    hub->_seedDust();
    ASSERT_EQ(hub->_dust.size(), 60u);
    struct Case {
        size_t i;
        QPointF position;
        QPointF velocity;
        double radius;
    };
    for (const Case& c : std::vector<Case>{{0, {0, 0}, {-12, -6}, 0.8},
                                           {10, {90, 170}, {0, -6}, 1.4},
                                           {59, {(59 * 137) % 1280, (59 * 89) % 720}, {0, -14}, 2.0}}) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(hub->_dust[c.i].position, c.position);
        EXPECT_EQ(hub->_dust[c.i].velocity, c.velocity);
        EXPECT_DOUBLE_EQ(hub->_dust[c.i].radius, c.radius);
    }
}

// Position, path, targets and conversation are reset, while the facing is kept. The beat index
// also stays at 3, which shows nothing because the beat list is empty.
TEST_F(WorldHubTest, ResetPlayerPutsThePlayerAtTheSpawnWithNothingOpen) {
    const Zone zone = Zone::fromJson(Json::parse(zoneText("Here")), {});
    auto npc = std::make_shared<Npc>();
    hub->_npcs.push_back(npc);
    hub->_scene.position = {5, 5};
    hub->_scene.facing = {1, 0};
    hub->_scene.path = {{1, 1}};
    hub->_scene.pathTarget = QPointF(1, 1);
    hub->_pendingTarget = npc;
    hub->_nearby = npc;
    hub->_talkingNpc = npc;
    hub->_beats.add(StoryBeat{});
    hub->_beatIndex = 3;
    hub->_resetPlayer(zone);
    EXPECT_EQ(hub->_scene.position, QPointF(300, 400));
    EXPECT_EQ(hub->_scene.facing, QPointF(1, 0));
    EXPECT_TRUE(hub->_scene.path.empty());
    EXPECT_FALSE(hub->_scene.pathTarget);
    EXPECT_FALSE(hub->_pendingTarget || hub->_nearby || hub->_talkingNpc);
    EXPECT_TRUE(hub->_beats.empty());
    EXPECT_EQ(hub->_beatIndex, 3);
}

// A drain runs only what was queued when it began. The callback added by "first" therefore waits
// for the second drain, even though "second" was still to run, and the third drain finds nothing.
// Work that keeps queueing itself thus cannot hold up a frame for ever.
TEST_F(WorldHubTest, AfterFrameCallbacksRunOnceAndNeverInsideTheStepThatQueuedThem) {
    std::vector<std::string> ran;
    hub->_afterFrame([&]() {
        ran.push_back("first");
        hub->_afterFrame([&]() { ran.push_back("queued by first"); });
    });
    hub->_afterFrame([&]() { ran.push_back("second"); });
    EXPECT_TRUE(ran.empty());
    hub->_drainAfterFrame();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(hub->_hasAfterFrame());
    hub->_drainAfterFrame();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "queued by first"}));
    hub->_drainAfterFrame();
    EXPECT_EQ(ran.size(), 3u);
}

// Zones sort by their whole-number order and then by path: 2.9 and 2.1 both count as 2, so alpha
// comes before mid. A file that cannot be read, or has no numeric order, counts as 999, between
// 998 and 1000. Only a true "interior" leaves a zone out; the text "yes" does not. With no zone
// left, the list holds the default path, whether or not that file exists.
TEST_F(WorldHubTest, ZonesAreFoundInPlayOrder) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::vector<std::string> expected;
    };
    const std::string dir = "assets/world_maps/";
    const std::vector<Case> cases = {
        {"no zone files", {}, {dir + "earth.json"}},
        {"interiors only",
         {{"inn.json", R"({"interior": true})"}, {"cave.json", R"({"interior": true, "order": 1})"}},
         {dir + "earth.json"}},
        {"by order, interiors left out",
         {{"a.json", R"({"order": 3})"},
          {"b.json", R"({"order": 1})"},
          {"c.json", R"({"interior": true})"},
          {"d.json", R"({"order": -2})"}},
         {dir + "d.json", dir + "b.json", dir + "a.json"}},
        {"equal orders by path, fractions cut",
         {{"zeta.json", R"({"order": 2})"}, {"alpha.json", R"({"order": 2.9})"}, {"mid.json", R"({"order": 2.1})"}},
         {dir + "alpha.json", dir + "mid.json", dir + "zeta.json"}},
        {"unreadable, unordered and wrongly ordered files at 999",
         {{"broken.json", "{not json"},
          {"plain.json", "{}"},
          {"text.json", R"({"order": "1"})"},
          {"late.json", R"({"order": 1000})"},
          {"early.json", R"({"order": 998})"},
          {"interior_text.json", R"({"interior": "yes"})"}},
         {dir + "early.json", dir + "broken.json", dir + "interior_text.json", dir + "plain.json", dir + "text.json",
          dir + "late.json"}},
        {"only .json files", {{"notes.txt", "{}"}, {"one.json", "{}"}}, {dir + "one.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the files of one case are not found by the next.
        test::TempAssetRoot root;
        for (const auto& [file, text] : c.files) {
            root.write(dir + file, text);
        }
        EXPECT_EQ(runTask(hub->_discoverZones()), c.expected);
    }
}

// The index wraps round in both directions: with three zones, 5 gives 2 and -1 also gives 2, so
// both load Gamma. A plain C++ remainder would leave -1 negative. Every failure gives a usable
// zone and never null, and the huge file shows that valid JSON can fail too.
TEST_F(WorldHubTest, AZoneIsLoadedByIndexAndAnyFailureGivesTheTestGrove) {
    writeAsset("assets/world_maps/a.json", zoneText("Alpha"));
    writeAsset("assets/world_maps/b.json", zoneText("Beta"));
    writeAsset("assets/world_maps/c.json", zoneText("Gamma"));
    writeAsset("assets/world_maps/broken.json", "{nope");
    writeAsset("assets/world_maps/huge.json", R"({"worldSize": {"w": 1e9, "h": 10}})");
    const std::string dir = "assets/world_maps/";
    const std::vector<std::string> three = {dir + "a.json", dir + "b.json", dir + "c.json"};
    struct Case {
        const char* name;
        std::vector<std::string> zones;
        int64_t index;
        std::string zoneName;
        std::string zoneId;
    };
    const std::vector<Case> cases = {
        {"an empty list", {}, 0, "Test Grove", "test_grove"},
        {"the first", three, 0, "Alpha", "a"},
        {"index 5 of three", three, 5, "Gamma", "c"},
        {"index -1 of three", three, -1, "Gamma", "c"},
        {"broken JSON", {dir + "broken.json"}, 0, "Test Grove", "test_grove"},
        {"a zone beyond the limits", {dir + "huge.json"}, 0, "Test Grove", "test_grove"},
        {"a missing default zone", {dir + "earth.json"}, 0, "Test Grove", "test_grove"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub->_zoneIds = c.zones;
        const ZonePtr zone = runTask(hub->_loadZoneAt(c.index));
        ASSERT_TRUE(zone);
        EXPECT_EQ(zone->name, c.zoneName);
        // The current id is worked out from the zone in place, so the result has to be stored
        // before asking for it.
        hub->_zone = zone;
        EXPECT_EQ(hub->_currentZoneId(), c.zoneId);
    }
}

// A zone that gives no text is named with its reason: a link leading out of the assets folder is
// told as such, a missing file cannot be read; either way the built-in grove stands in, and a
// warp to such a zone is refused with the same reason.
TEST_F(WorldHubTest, AZoneRefusedForItsLinkSaysSo) {
    QTemporaryDir outside;
    const QString target = outside.filePath("far.json");
    {
        // The inner block closes the file, so its text is written out before the link is read.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(zoneText("Far Away").c_str());
    }
    writeAsset("assets/world_maps/near.json", zoneText("Near"));
    const QString link = assets.path() + "/assets/world_maps/far.json";
    ASSERT_TRUE(QFile::link(target, link));
    // The link was made directly on disk, so the bundle has to look at the folder again to know of
    // it.
    AssetBundle::instance().refresh();
    const std::string grove = "[WorldMap] Warning: zone not loaded, the built-in zone stands in: ";
    const struct {
        const char* path;
        std::string line;
    } cases[] = {
        {"assets/world_maps/far.json",
         grove + "assets/world_maps/far.json is a link leading outside the assets folder"},
        {"assets/world_maps/gone.json", grove + "assets/world_maps/gone.json cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        hub->_zoneIds = {c.path};
        LogCapture capture;
        const ZonePtr zone = runTask(hub->_loadZoneAt(0));
        EXPECT_EQ(zone->name, "Test Grove");
        // The whole log is compared, so a second warning for the same zone would fail as well.
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.line});
    }
    // The warp starts from a zone that did load, so that staying in Near shows the refusal left it
    // in place.
    hub->_zoneIds = {"assets/world_maps/near.json"};
    hub->_zone = runTask(hub->_loadZoneAt(0));
    LogCapture capture;
    runTask(hub->_warpTo("far"));
    EXPECT_EQ(hub->_zone->name, "Near");
    EXPECT_TRUE(capture.contains(
        "[WorldMap] Warning: warp refused: assets/world_maps/far.json is a link leading outside the assets folder"));
}

// The zone file gives only the type, place and words of the object; its reach of 30 comes from the
// catalog's interactR. The catalog therefore has to be filled before the zone is loaded.
TEST_F(WorldHubTest, AZoneResolvesItsObjectsAgainstTheStoredCatalog) {
    writeAsset(
        "assets/world_maps/a.json",
        zoneText("Alpha", R"("objects": [{"type": "crate", "x": 10, "y": 20, "dialogue": [{"text": "A crate."}]}])"));
    hub->_zoneIds = {"assets/world_maps/a.json"};
    ObjectDef crate;
    crate.id = "crate";
    crate.render = "crate";
    crate.interactR = 30;
    hub->_objectCatalog = {{"crate", crate}};
    const ZonePtr zone = runTask(hub->_loadZoneAt(0));
    ASSERT_EQ(zone->interactables.size(), 1u);
    EXPECT_EQ(zone->interactables[0]->kind, "crate");
    EXPECT_DOUBLE_EQ(zone->interactables[0]->r, 30);
}

// Two zones are listed, Field at 0 and Town at 1, since without an order they sort by path. The
// inn is an interior and so can be reached only by name. The player stands at (700, 800), away
// from every spawn, so that any move shows.
class WorldHubWarpTest : public WorldHubTest {
protected:
    WorldHubWarpTest() {
        writeAsset("assets/world_maps/town.json", zoneText("Town"));
        writeAsset("assets/world_maps/field.json", zoneText("Field"));
        writeAsset("assets/world_maps/inn.json", R"({"name": "Inn", "interior": true, "spawn": {"x": 50, "y": 60}})");
        writeAsset("assets/npcs/guard.json", R"({"name": "Guard", "zone": "town", "spawn": {"x": 1, "y": 1}})");
        writeAsset("assets/npcs/keeper.json", R"({"name": "Keeper", "zone": "inn", "spawn": {"x": 2, "y": 2}})");
        hub->_zoneIds = runTask(hub->_discoverZones());
        hub->_zone = runTask(hub->_loadZoneAt(0));
        hub->_resetPlayer(*hub->_zone);
        hub->_scene.position = {700, 800};
        // Replaced only after the first zone is loaded, so the list holds just the reads made by
        // the test's own calls. The reads still reach the real bundle.
        hub->readAsset = [this](std::string path) {
            reads.push_back(path);
            return bundleRead(path);
        };
    }
    // The path is taken by value and so lives in the coroutine itself, however long the caller's
    // string lasts.
    static QCoro::Task<std::optional<std::string>> bundleRead(std::string path) {
        co_return AssetBundle::instance().loadString(path);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& npc : hub->_npcs) {
            out.push_back(npc->name);
        }
        return out;
    }
    std::vector<std::string> reads;
};

// Names with separators, dots, blanks or nothing in them are turned away before a read. "cellar"
// and "broken" are plain names: each is read once and fails only then. The player gets the same
// message either way, and zone, index and position stay as they were.
TEST_F(WorldHubWarpTest, AWarpThatCannotOpenChangesNothing) {
    ASSERT_EQ(hub->_zoneIds, (std::vector<std::string>{"assets/world_maps/field.json", "assets/world_maps/town.json"}));
    // A broken zone that is not listed, as an interior would not be.
    writeAsset("assets/world_maps/broken.json", "[1, 2");
    const ZonePtr before = hub->_zone;
    for (const std::string id :
         {"cellar", "broken", "../world_maps/town", "world_maps/town", "..", ".", "", "to wn", "town\\x"}) {
        SCOPED_TRACE(id);
        reads.clear();
        host.messages.clear();
        runTask(hub->_warpTo(id));
        EXPECT_EQ(hub->_zone, before);
        EXPECT_EQ(hub->_zoneIndex, 0);
        EXPECT_EQ(hub->_scene.position, QPointF(700, 800));
        EXPECT_EQ(host.messages, (std::vector<std::pair<std::string, int>>{{"The door won't open.", 1400}}));
        EXPECT_TRUE(spots.empty());
        const bool plain = id == "cellar" || id == "broken";
        EXPECT_EQ(reads.size(), plain ? 1u : 0u) << "only a plain name is looked up";
    }
}

// The beat and the emptied dust are there to be replaced: arriving ends the conversation and seeds
// the 60 motes again.
TEST_F(WorldHubWarpTest, AWarpToAListedZoneMovesTheIndexAndLoadsItsPeople) {
    hub->_dust.clear();
    hub->_beats.add(StoryBeat{});
    runTask(hub->_warpTo("town"));
    EXPECT_EQ(hub->_zone->name, "Town");
    EXPECT_EQ(hub->_zoneIndex, 1);
    EXPECT_EQ(hub->_scene.position, QPointF(300, 400));
    EXPECT_TRUE(hub->_beats.empty());
    EXPECT_EQ(hub->_dust.size(), 60u);
    EXPECT_EQ(spots, (std::vector<std::string>{"menu_open"}));
    // At least one redraw and not exactly one, because the people loading in the background may
    // cause more.
    EXPECT_GE(changes, 1);
    // The warp ends before the people are in, so they are waited for separately.
    ASSERT_TRUE(test::spinUntil([&]() { return !hub->_npcs.empty(); }));
    EXPECT_EQ(names(), (std::vector<std::string>{"Guard"}));
    EXPECT_EQ(hub->_currentZoneId(), "town");
}

// The index is set to Town by hand and must survive the visit, since an interior has no place in
// the list. The id and the people come from the zone itself, not from the index.
TEST_F(WorldHubWarpTest, AWarpIntoAnInteriorKeepsTheIndexAndShowsTheInteriorsOwnPeople) {
    hub->_zoneIndex = 1;
    runTask(hub->_warpTo("inn"));
    EXPECT_EQ(hub->_zone->name, "Inn");
    EXPECT_EQ(hub->_zoneIndex, 1);
    EXPECT_EQ(hub->_scene.position, QPointF(50, 60));
    EXPECT_EQ(hub->_currentZoneId(), "inn");
    ASSERT_TRUE(test::spinUntil([&]() { return !hub->_npcs.empty(); }));
    EXPECT_EQ(names(), (std::vector<std::string>{"Keeper"}));
    // Stepping on through the zones goes on from the listed zone at the index.
    const ZonePtr next = runTask(hub->_loadZoneAt(hub->_zoneIndex + 1));
    // The index is 1, so the next is 2, which wraps round to 0 in a list of two: Field.
    EXPECT_EQ(next->name, "Field");
}

// The zone file is fine, so only the missing map stops the warp. It does so silently, without the
// message that a closed door gives.
TEST_F(WorldHubWarpTest, AWarpFinishingAfterTheMapHasGoneChangesNothing) {
    host.shown = false;
    const ZonePtr before = hub->_zone;
    runTask(hub->_warpTo("town"));
    EXPECT_EQ(hub->_zone, before);
    EXPECT_TRUE(spots.empty());
    EXPECT_TRUE(host.messages.empty());
}

// Storage as an earlier visit could leave it: two story decks, one deck of the player's own, 7 hit
// points and duel level 4. These differ from the starting values of 20 and 1, so a test can tell
// loaded values from defaults.
class WorldHubLoadTest : public WorldHubTest {
protected:
    WorldHubLoadTest() {
        writeAsset("assets/objects/crate.json", R"({"id": "crate", "render": "crate"})");
        writeAsset("assets/items/potion.json", R"({"id": "potion", "name": "Potion"})");
        for (const std::string name : {"Story A", "Story B"}) {
            runTask(database.db().saveDeck({.deckName = name, .kingCardId = "k", .cardCounts = {{"c", 1}}}));
        }
        runTask(database.db().saveDeck({.deckName = "Free play", .kingCardId = "k", .cardCounts = {{"c", 1}}}));
        // "Missing" is listed but has no deck, so removing the story decks has to cope with a name
        // that leads nowhere.
        runTask(StoryDeckStore::persist({"Story A", "Story B", "Missing"}, "Story A"));
        Preferences::instance().setInt(PlayerVitals::kHpKey, 7);
        Preferences::instance().setInt(DuelProgress::kLevelKey, 4);
    }
    bool deckExists(const std::string& name) { return runTask(database.db().loadDeck(name)).has_value(); }
};

// Only decks on the story list are deleted, and the list is emptied with them; the deck named
// "Free play" is not on it and stays. Hit points and duel level have keys of their own and are
// read even with saving off. The stale item shows that the old world is replaced and not added to.
TEST_F(WorldHubLoadTest, WithSavingOffTheStoryDecksGoAndTheWorldIsFresh) {
    hub->_world.addItem("stale", 1);
    runTask(hub->_loadWorldState());
    EXPECT_TRUE(hub->_objectCatalogStored.isCompleted());
    EXPECT_EQ(hub->_objectCatalog.count("crate"), 1u);
    EXPECT_EQ(hub->_itemCatalog.count("potion"), 1u);
    EXPECT_FALSE(hub->_persist());
    EXPECT_FALSE(deckExists("Story A"));
    EXPECT_FALSE(deckExists("Story B"));
    EXPECT_TRUE(deckExists("Free play"));
    const auto stored = runTask(StoryDeckStore::load());
    EXPECT_TRUE(stored.first.empty());
    EXPECT_FALSE(stored.second);
    EXPECT_EQ(hub->_world, WorldState::fresh());
    EXPECT_EQ(hub->_collection, CardCollection::fresh());
    EXPECT_EQ(hub->_vitals.hp, 7);
    EXPECT_EQ(hub->_duelProgress.level, 4);
    EXPECT_TRUE(hub->_cardPool.empty());
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(host.messages.empty());
}

// The collected save equals what was stored, so no field is lost or altered on the way in. With
// saving on, the decks have to stay, since the save names one of them as active.
TEST_F(WorldHubLoadTest, WithSavingOnTheSaveIsReadAndTheDecksStay) {
    WorldSaveData save;
    save.world.addItem("key", 2);
    save.wallet.set("credits", 12.5);
    save.recipes = {"r1"};
    save.activeDeck = "Story B";
    runTask(WorldSaveService::save(save));
    runTask(WorldSaveService::setPersist(true));
    runTask(hub->_loadWorldState());
    EXPECT_TRUE(hub->_persist());
    EXPECT_TRUE(deckExists("Story A"));
    EXPECT_EQ(hub->_collectSave(), save);
    EXPECT_EQ(hub->_vitals.hp, 7);
    EXPECT_TRUE(host.messages.empty());
}

// The unreadable text is copied to a second key, because the next save overwrites the first. The
// world begins afresh as with saving off, but the story decks are spared.
TEST_F(WorldHubLoadTest, AnUnreadableSaveIsToldAndTheWorldStartsFreshWithTheDecksKept) {
    Preferences::instance().setString(WorldSaveService::kSaveKey, "{broken");
    runTask(WorldSaveService::setPersist(true));
    runTask(hub->_loadWorldState());
    EXPECT_TRUE(deckExists("Story A"));
    EXPECT_EQ(hub->_world, WorldState::fresh());
    EXPECT_EQ(Preferences::instance().getString(WorldSaveService::kUnreadableKey), "{broken");
    EXPECT_EQ(host.messages, (std::vector<std::pair<std::string, int>>{
                                 {"The saved world could not be read; a new one begins.", 1400}}));
}

// The object catalog is the exception because other work may be waiting for it; its completion
// must come even when nobody looks at the map. The rest keeps its first values: an empty world
// instead of a fresh one, and 20 hit points instead of the stored 7.
TEST_F(WorldHubLoadTest, AMapThatHasGoneKeepsOnlyTheObjectCatalog) {
    host.shown = false;
    runTask(hub->_loadWorldState());
    EXPECT_TRUE(hub->_objectCatalogStored.isCompleted());
    EXPECT_EQ(hub->_objectCatalog.count("crate"), 1u);
    EXPECT_TRUE(hub->_itemCatalog.empty());
    EXPECT_EQ(hub->_world, WorldState());
    EXPECT_EQ(hub->_vitals.hp, 20);
    EXPECT_EQ(changes, 0);
}

TEST_F(WorldHubLoadTest, TheCatalogWaitEndsWhenTheStateGoesFirst) {
    bool resumed = false;
    // The lambda captures nothing and takes what it needs as parameters, which are copied into the
    // coroutine. Captures would belong to the lambda object and not to the coroutine that outlives
    // the call.
    auto waiter = [](Completer<void> stored, bool* flag) -> QCoro::Task<void> {
        co_await stored;
        *flag = true;
    };
    detach(waiter(hub->_objectCatalogStored, &resumed), "test");
    // The catalog was never loaded, so only the end of the hub can release the waiter. Otherwise a
    // coroutine waiting for it would hang for ever.
    hub.reset();
    EXPECT_TRUE(test::spinUntil([&]() { return resumed; }));
}

// Everything the reset should clear is first given a value that a fresh world does not have, so a
// forgotten field would show. The place and zone are what it has to leave alone.
TEST_F(WorldHubLoadTest, TheResetStartsAFreshWorldWhereThePlayerStands) {
    runTask(WorldSaveService::setPersist(true));
    runTask(hub->_loadWorldState());
    hub->_scene.position = {123, 456};
    hub->_zone = std::make_shared<const Zone>(Zone::fallback());
    const ZonePtr zone = hub->_zone;
    hub->_world = WorldState();
    hub->_world.addItem("gem", 3);
    hub->_collection = CardCollection();
    hub->_materials.set("dust", 4);
    hub->_recipes.insert("r");
    hub->_wallet.set("credits", 9);
    hub->_activeDeck = "Story A";
    hub->_duelProgress = DuelProgress{6, 30};
    hub->_vitals = PlayerVitals{3, 30, 1, 12};
    runTask(hub->_resetDemo());
    EXPECT_EQ(hub->_scene.position, QPointF(123, 456));
    EXPECT_EQ(hub->_zone, zone);
    EXPECT_EQ(hub->_world, WorldState::fresh());
    EXPECT_EQ(hub->_collection, CardCollection::fresh());
    EXPECT_TRUE(hub->_materials.empty() && hub->_recipes.empty() && hub->_wallet.empty());
    EXPECT_FALSE(hub->_activeDeck);
    EXPECT_EQ(hub->_duelProgress, (DuelProgress{1, 0}));
    EXPECT_EQ(hub->_vitals, (PlayerVitals{20, 20, 10, 10}));
    // The duel level and vitals are stored apart from the world save, so resetting them in memory
    // alone would bring the old values back at the next load.
    EXPECT_EQ(runTask(DuelProgress::load()), (DuelProgress{1, 0}));
    EXPECT_EQ(runTask(PlayerVitals::load()), (PlayerVitals{20, 20, 10, 10}));
    // The reset deletes the story decks even with saving on, where a plain load keeps them.
    EXPECT_FALSE(deckExists("Story A"));
    // Saving is on: the fresh world is written at once.
    const std::optional<WorldSaveData> saved = runTask(WorldSaveService::load());
    // Checked before the save is opened below, because load() gives an empty result when there is
    // none.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->world, WorldState::fresh());
}

} // namespace
} // namespace zd
