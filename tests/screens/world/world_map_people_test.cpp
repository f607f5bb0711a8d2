// The people of the world map: which are loaded for a zone, how they walk their paths frame by
// frame, and where their schedules put them.

#include "screens/world/world_map_test_screen_state.h"

#include "platform/log.h"
#include "screens/world/world_collision.h"
#include "screens/world/world_map_hub_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::runTask;
using test::WorldHubTest;

// The tests drive the people code of the hub state directly, with frame times and asset files of
// their own choosing. People made by personAt go straight into hub->_npcs, and the test keeps the
// same shared pointer, so after each _tickNpcs it reads position, facing, emote and waypoint from
// its own handle. The loading tests write zones and people as assets, then run _loadNpcs and
// _applyNpcSchedules over them. Where the order of finishing matters, hub->readAsset is swapped
// for a coroutine that waits on a Completer, so the test decides when a load may go on.
Waypoint waypointAt(double x, double y, int64_t pauseMs = 0, std::optional<std::string> face = std::nullopt,
                    std::optional<std::string> emote = std::nullopt) {
    return Waypoint{QPointF(x, y), pauseMs, std::move(face), std::move(emote)};
}

// Speed is in world units per second, so the default of 100 covers 50 units in a frame of 0.5. The
// facing is left at the default of Npc, which the tables below expect to be (0, 1) until the
// person first walks or a waypoint turns it.
std::shared_ptr<Npc> personAt(QPointF pos, std::string mode, std::vector<Waypoint> path, double speed = 100) {
    auto npc = std::make_shared<Npc>();
    npc->pos = pos;
    npc->pathMode = std::move(mode);
    npc->path = std::move(path);
    npc->speed = speed;
    return npc;
}

// Positions and unit directions come out of repeated floating point steps, such as the diagonal
// with both parts sqrt(0.5), so they are compared within a millionth on each axis.
bool near(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6; }

using WorldPeopleTest = WorldHubTest;

TEST_F(WorldPeopleTest, PeopleWalkTheirPathsFrameByFrame) {
    // The empty object lists no colliders, so every expected position below is plain speed times
    // time.
    const Zone open = Zone::fromJson(Json::object(), {});
    // What must hold right after one tick of dt seconds. The waypoint is the index the person is
    // walking to or still waiting at, so it moves on only when the wait is over.
    struct Frame {
        double dt;
        QPointF pos;
        QPointF facing;
        std::optional<std::string> emote;
        int64_t waypoint;
    };
    // The table is const but the person behind the pointer is not: its state carries over from one
    // frame of a case to the next, so the order of the frames matters.
    struct Case {
        const char* name;
        std::shared_ptr<Npc> npc;
        std::vector<Frame> frames;
    };
    const QPointF up(0, -1), down(0, 1), left(-1, 0), right(1, 0);
    // In the first case 100 units a second gives x 150 after 0.5 s and 200 after another 0.5 s.
    // That arrival starts the 500 ms wait in the same frame, and two frames of 0.25 s use it up.
    // The frame that ends the wait moves nobody, it only clears the emote and sets the index to 1.
    // Time left over at an arrival is not spent: the last frame needs 0.5 s of its 1.0 s to reach
    // 100 and stops there. At speed 1e6 each frame therefore still advances by just one waypoint.
    const std::vector<Case> cases = {
        {"a loop walks, arrives exactly, turns, waits with its emote and goes on",
         personAt({100, 100}, "loop", {waypointAt(200, 100, 500, "up", "!"), waypointAt(100, 100)}),
         {{0.5, {150, 100}, right, std::nullopt, 0},
          {0.5, {200, 100}, up, "!", 0},
          {0.25, {200, 100}, up, "!", 0},
          {0.25, {200, 100}, up, std::nullopt, 1},
          {0.5, {150, 100}, left, std::nullopt, 1},
          {1.0, {100, 100}, left, std::nullopt, 0}}},
        {"the first frame's zero time moves nothing",
         personAt({100, 100}, "loop", {waypointAt(300, 100), waypointAt(100, 100)}),
         {{0, {100, 100}, right, std::nullopt, 0}, {0.1, {110, 100}, right, std::nullopt, 0}}},
        {"a once path ends on its last waypoint and repeats its facing, emote and pause there",
         personAt({200, 100}, "once", {waypointAt(200, 100), waypointAt(300, 100, 100, "down", "z")}),
         {{0.1, {200, 100}, down, std::nullopt, 1},
          {1.0, {300, 100}, down, "z", 1},
          {0.1, {300, 100}, down, std::nullopt, 1},
          {0.1, {300, 100}, down, "z", 1},
          {0.1, {300, 100}, down, std::nullopt, 1}}},
        {"a once path without a pause stands on its end without an emote",
         personAt({200, 100}, "once", {waypointAt(250, 100), waypointAt(300, 100, 0, "left", "z")}),
         {{1.0, {250, 100}, right, std::nullopt, 1},
          {1.0, {300, 100}, left, std::nullopt, 1},
          {1.0, {300, 100}, left, std::nullopt, 1}}},
        {"a two-point pingpong alternates",
         personAt({100, 100}, "pingpong", {waypointAt(100, 100), waypointAt(200, 100)}, 1000),
         {{0.1, {100, 100}, down, std::nullopt, 1},
          {0.1, {200, 100}, right, std::nullopt, 0},
          {0.1, {100, 100}, left, std::nullopt, 1},
          {0.1, {200, 100}, right, std::nullopt, 0}}},
        {"a three-point pingpong turns at both ends",
         personAt({0, 0}, "pingpong", {waypointAt(10, 10), waypointAt(20, 10), waypointAt(30, 10)}, 1e6),
         {{1, {10, 10}, {std::sqrt(0.5), std::sqrt(0.5)}, std::nullopt, 1},
          {1, {20, 10}, right, std::nullopt, 2},
          {1, {30, 10}, right, std::nullopt, 1},
          {1, {20, 10}, left, std::nullopt, 0},
          {1, {10, 10}, left, std::nullopt, 1}}},
        {"a one-point path walks there and stays, its wait repeating",
         personAt({100, 100}, "loop", {waypointAt(150, 100, 200, std::nullopt, "music")}),
         {{0.5, {150, 100}, right, "music", 0},
          {0.1, {150, 100}, right, "music", 0},
          {0.1, {150, 100}, right, std::nullopt, 0},
          {0.1, {150, 100}, right, "music", 0}}},
        {"a static person never walks",
         personAt({100, 100}, "static", {waypointAt(300, 100)}),
         {{1, {100, 100}, down, std::nullopt, 0}}},
        {"a person without a path stands", personAt({100, 100}, "loop", {}), {{1, {100, 100}, down, std::nullopt, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing the whole list drops the person of the previous case, so a tick moves one
        // person.
        hub->_npcs = {c.npc};
        for (size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const Frame& f = c.frames[i];
            hub->_tickNpcs(open, f.dt);
            EXPECT_TRUE(near(c.npc->pos, f.pos)) << c.npc->pos.x() << ", " << c.npc->pos.y();
            EXPECT_TRUE(near(c.npc->facing, f.facing)) << c.npc->facing.x() << ", " << c.npc->facing.y();
            EXPECT_EQ(c.npc->emote, f.emote);
            EXPECT_EQ(c.npc->waypoint, f.waypoint);
        }
    }
}

TEST_F(WorldPeopleTest, APauseHoldsForItsFrameTimeWithTheEmoteShownOnlyThen) {
    const Zone open = Zone::fromJson(Json::object(), {});
    auto npc = personAt({100, 100}, "loop", {waypointAt(100, 100, 1500, std::nullopt, "..."), waypointAt(300, 100)});
    hub->_npcs = {npc};
    // A sixtieth of a second is no whole number of milliseconds, unlike the frame times in the
    // table above, so the wait is measured over many uneven steps.
    const double dt = 1.0 / 60;
    hub->_tickNpcs(open, dt);
    ASSERT_EQ(npc->emote, "...");
    int held = 0;
    // The limit of 1000 ends the loop even if the emote is never cleared; the check on the held
    // time would then report it.
    while (npc->emote && held < 1000) {
        EXPECT_EQ(npc->pos, QPointF(100, 100));
        hub->_tickNpcs(open, dt);
        ++held;
    }
    // 1.5 s is 90 frames of a sixtieth. The tolerance of two frames accepts about 88 to 92, which
    // leaves room for rounding in each step.
    EXPECT_NEAR(held * dt, 1.5, 2 * dt);
    EXPECT_EQ(npc->waypoint, 1);
    hub->_tickNpcs(open, dt);
    EXPECT_GT(npc->pos.x(), 100);
    EXPECT_FALSE(npc->emote);
}

TEST_F(WorldPeopleTest, ATalkingPersonIsFrozenWhereverItWas) {
    const Zone open = Zone::fromJson(Json::object(), {});
    auto npc = personAt({100, 100}, "loop", {waypointAt(100, 100, 1000, std::nullopt, "!"), waypointAt(300, 100)});
    hub->_npcs = {npc};
    // The person already stands on its first waypoint, so this frame counts as the arrival and
    // starts the wait. Its own 0.5 s is not taken off, which is why the full 1000 ms are still
    // there below.
    hub->_tickNpcs(open, 0.5);
    npc->talking = true;
    // Ten seconds would use up the wait of one second many times over if talking did not stop the
    // clock as well as the feet.
    for (int i = 0; i < 10; ++i) {
        hub->_tickNpcs(open, 1);
    }
    EXPECT_EQ(npc->pauseMs, 1000);
    EXPECT_EQ(npc->emote, "!");
    npc->talking = false;
    // One second is exactly the wait that was kept, so this single frame ends it and selects the
    // next waypoint.
    hub->_tickNpcs(open, 1);
    EXPECT_FALSE(npc->emote);
    EXPECT_EQ(npc->waypoint, 1);
}

TEST_F(WorldPeopleTest, AWaypointInsideAnObstacleIsPressedTowardsForEver) {
    const Zone walled =
        Zone::fromJson(Json::parse(R"({"colliders": [[[500, 500], [600, 500], [600, 600], [500, 600]]]})"), {});
    // The target is the middle of the square block, whose left edge is at x 500, so the person
    // walks straight at it from the left and can never arrive.
    auto npc = personAt({300, 550}, "loop", {waypointAt(550, 550, 100, "up", "!"), waypointAt(300, 550)});
    hub->_npcs = {npc};
    // Thirty seconds at speed 100 would cover 3000 units, far more than the 250 to the target, so
    // the person has long been standing against the block.
    for (int i = 0; i < 300; ++i) {
        hub->_tickNpcs(walled, 0.1);
    }
    EXPECT_LT(npc->pos.x(), 500);
    EXPECT_GT(npc->pos.x(), 480);
    // None of the effects of an arrival may show: the index stays, the facing is still that of
    // walking and not the waypoint's "up", and no wait has begun.
    EXPECT_EQ(npc->waypoint, 0);
    EXPECT_EQ(npc->facing, QPointF(1, 0));
    EXPECT_FALSE(npc->emote);
    EXPECT_EQ(npc->pauseMs, 0);
}

TEST_F(WorldPeopleTest, AStalledFrameCannotCarryAPersonThroughAWall) {
    const Zone walled =
        Zone::fromJson(Json::parse(R"({"colliders": [[[400, 0], [420, 0], [420, 1400], [400, 1400]]]})"), {});
    // One test of the end point alone lands beyond the wall.
    EXPECT_GT(slideMove(*walled.collision, walled.worldSize, {390, 700}, {90, 0}).x(), 420);
    // At speed 90 a frame of one second asks for 90 units, from 390 to 480, while the wall covers
    // 400 to 420. That is the very move the line above shows to pass when it is tested only at its
    // end.
    auto npc = personAt({390, 700}, "loop", {waypointAt(600, 700), waypointAt(390, 700)}, 90);
    hub->_npcs = {npc};
    hub->_tickNpcs(walled, 1.0);
    EXPECT_LT(npc->pos.x(), 400);
    // Frames of three seconds ask for 270 units each. Repeating them shows that the person does
    // not creep through bit by bit either.
    for (int i = 0; i < 20; ++i) {
        hub->_tickNpcs(walled, 3.0);
    }
    EXPECT_LT(npc->pos.x(), 400);
    // A normal frame's step is one move, as before.
    auto free = personAt({100, 700}, "loop", {waypointAt(300, 700), waypointAt(100, 700)}, 90);
    hub->_npcs = {free};
    // 90 units a second over a sixtieth of a second is 1.5, hence 101.5.
    hub->_tickNpcs(walled, 1.0 / 60);
    EXPECT_TRUE(near(free->pos, {101.5, 700}));
}

// Plants two zones and a set of person files, good and bad, and leaves the hub showing the grove
// with no people loaded yet. Each test starts its own load, so it can first set the cycle, capture
// the log or replace the reader.
class WorldPeopleLoadTest : public WorldHubTest {
protected:
    WorldPeopleLoadTest() {
        writeAsset(
            "assets/world_maps/grove.json",
            R"({"name": "Grove", "calendar": {"dayLength": 2}, "cycles": [{"name": "Day"}, {"name": "Night"}]})");
        writeAsset("assets/world_maps/shore.json", R"({"name": "Shore"})");
        // The walker has an entry for the night alone and the statue one for the day alone, so
        // each cycle places exactly one of them and the other shows what happens without an entry.
        writeAsset("assets/npcs/a_walker.json", R"({"name": "Walker", "zone": "grove", "spawn": {"x": 10, "y": 10},
            "path": [{"x": 50, "y": 50}], "schedule": {"Night": {"x": 900, "y": 900}}})");
        writeAsset("assets/npcs/b_statue.json", R"({"name": "Statue", "zone": "grove", "pathMode": "static",
            "spawn": {"x": 20, "y": 20}, "schedule": {"Day": {"x": 700, "y": 700}}})");
        writeAsset("assets/npcs/c_nowhere.json", R"({"name": "Nowhere", "spawn": {"x": 1, "y": 1}})");
        writeAsset("assets/npcs/d_other.json", R"({"name": "Sailor", "zone": "shore", "spawn": {"x": 1, "y": 1}})");
        // Three ways to be broken: text that ends too early to parse, a zone of the wrong type,
        // and a speed of the wrong type in an otherwise fitting person.
        writeAsset("assets/npcs/e_broken.json", R"({"name": "Broken", "zone": "grove", "spawn": )");
        writeAsset("assets/npcs/f_number.json", R"({"name": "Number", "zone": 7})");
        writeAsset("assets/npcs/g_badfield.json", R"({"name": "Bad", "zone": "grove", "speed": "fast"})");
        // The content would make a good person of the grove, so only the file's extension can keep
        // it out.
        writeAsset("assets/npcs/h_notes.txt", R"({"name": "Notes", "zone": "grove"})");
        // The ids are stored first because the zones are then asked for by index: 0 is the grove
        // and 1 the shore.
        hub->_zoneIds = runTask(hub->_discoverZones());
        hub->_zone = runTask(hub->_loadZoneAt(0));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& npc : hub->_npcs) {
            out.push_back(npc->name);
        }
        return out;
    }
};

TEST_F(WorldPeopleLoadTest, OnlyTheReadablePeopleOfTheZoneAreLoadedAndPlacedByTheirSchedules) {
    ASSERT_EQ(hub->_zone->name, "Grove");
    // The cycle is set before the load because loading also places people by their schedules.
    hub->_world.vars.get()["cycle"] = 1;
    // This nameless person stands for the people of an earlier zone. The load has to replace the
    // list, not add to it.
    hub->_npcs = {personAt({0, 0}, "loop", {})};
    runTask(hub->_loadNpcs());
    EXPECT_EQ(names(), (std::vector<std::string>{"Walker", "Statue"}));
    // Cycle 1 is the day: the statue stands where the day puts it, at waypoint 0.
    EXPECT_EQ(hub->_npcs[0]->pos, QPointF(10, 10));
    EXPECT_EQ(hub->_npcs[1]->pos, QPointF(700, 700));
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(hub->_hasAfterFrame()) << "the story events are checked after the frame";

    // A state from the middle of a path is planted to show what a placement resets: waypoint and
    // wait go back to 0, while direction and emote are kept.
    hub->_npcs[0]->waypoint = 3;
    hub->_npcs[0]->pauseMs = 250;
    hub->_npcs[0]->dir = -1;
    hub->_npcs[0]->emote = "!";
    hub->_world.vars.get()["cycle"] = 2;
    hub->_applyNpcSchedules();
    EXPECT_EQ(hub->_npcs[0]->pos, QPointF(900, 900));
    EXPECT_EQ(hub->_npcs[0]->waypoint, 0);
    EXPECT_EQ(hub->_npcs[0]->pauseMs, 0);
    EXPECT_EQ(hub->_npcs[0]->dir, -1);
    EXPECT_EQ(hub->_npcs[0]->emote, "!");
    EXPECT_EQ(hub->_npcs[1]->pos, QPointF(700, 700)) << "no entry for the night";
}

// Every broken person file is told once, with its name and reason, and the good people still come.
TEST_F(WorldPeopleLoadTest, EachBrokenPersonFileIsToldOnceAndTheOthersStillCome) {
    const QDir fails(QString::fromStdString(test::fixturePath("world_npc/fail")));
    std::vector<std::string> planted = {"assets/npcs/e_broken.json", "assets/npcs/f_number.json",
                                        "assets/npcs/g_badfield.json"};
    // The shared failure samples are copied in among the people under a prefix, so their names
    // cannot clash with the files planted by the fixture.
    for (const QString& name : fails.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        QFile in(fails.filePath(name));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        planted.push_back("assets/npcs/fail_" + name.toStdString());
        writeAsset(planted.back(), in.readAll().toStdString());
    }
    // Three files are from the fixture, so at least six samples must have been found. An empty or
    // unread folder would otherwise let the test pass without checking them.
    ASSERT_GE(planted.size(), 9u);
    LogCapture log;
    runTask(hub->_loadNpcs());
    EXPECT_EQ(names(), (std::vector<std::string>{"Walker", "Statue"}));
    for (const std::string& path : planted) {
        EXPECT_TRUE(log.contains("[WorldMap] Warning: person not loaded: " + path + ": ")) << path;
    }
    EXPECT_FALSE(log.contains("c_nowhere.json")) << "a person of no zone is no broken file";
    // The second load meets the same broken files, so silence here means that the hub remembers
    // across loads what it has told.
    log.clear();
    runTask(hub->_loadNpcs());
    EXPECT_FALSE(log.contains("person not loaded")) << "told once";
}

TEST_F(WorldPeopleLoadTest, SchedulesNeedAZoneWithPalettes) {
    hub->_zone = runTask(hub->_loadZoneAt(1));
    ASSERT_EQ(hub->_zone->name, "Shore");
    auto npc = personAt({5, 5}, "loop", {});
    // The entry has a name that fits a cycle of the grove, but the shore defines no cycles, so
    // nothing can select it.
    npc->schedule["Day"] = QPointF(100, 100);
    hub->_npcs = {npc};
    hub->_applyNpcSchedules();
    EXPECT_EQ(npc->pos, QPointF(5, 5));
    hub->_zone.reset();
    hub->_applyNpcSchedules();
    EXPECT_EQ(npc->pos, QPointF(5, 5));
}

// Path and gate are taken by value so that the coroutine owns them while it is suspended. With a
// null gate it reads at once.
QCoro::Task<std::optional<std::string>> gatedPeopleRead(std::string path, std::shared_ptr<Completer<void>> gate) {
    if (gate) {
        co_await *gate;
    }
    co_return AssetBundle::instance().loadString(path);
}

TEST_F(WorldPeopleLoadTest, OfTwoOverlappingLoadsOnlyTheNewerZonesPeopleArrive) {
    // The grove's load is held back until the shore's has finished.
    auto gate = std::make_shared<Completer<void>>();
    // The gate is captured by reference, so clearing the variable later lets new reads through,
    // while a read already waiting holds its own copy.
    hub->readAsset = [&gate](std::string path) { return gatedPeopleRead(std::move(path), gate); };
    bool groveDone = false;
    auto track = [](QCoro::Task<void> task, bool* done) -> QCoro::Task<void> {
        co_await std::move(task);
        *done = true;
    };
    detach(track(hub->_loadNpcs(), &groveDone), "test");

    // The copy keeps the means to release the grove's load; the reset then opens the way for the
    // shore's.
    const auto groveGate = gate;
    gate.reset();
    hub->_zoneIndex = 1;
    hub->_zone = runTask(hub->_loadZoneAt(1));
    runTask(hub->_loadNpcs());
    EXPECT_EQ(names(), (std::vector<std::string>{"Sailor"}));
    const int changesAfterShore = changes;

    groveGate->complete();
    // The grove's load must really have finished before the list is looked at, or the checks would
    // pass simply because it was still waiting.
    ASSERT_TRUE(test::spinUntil([&]() { return groveDone; }));
    EXPECT_EQ(names(), (std::vector<std::string>{"Sailor"}));
    EXPECT_EQ(changes, changesAfterShore);
}

TEST_F(WorldPeopleLoadTest, ALoadForAZoneNoLongerShownIsDropped) {
    auto gate = std::make_shared<Completer<void>>();
    hub->readAsset = [gate](std::string path) { return gatedPeopleRead(std::move(path), gate); };
    bool done = false;
    auto track = [](QCoro::Task<void> task, bool* flag) -> QCoro::Task<void> {
        co_await std::move(task);
        *flag = true;
    };
    detach(track(hub->_loadNpcs(), &done), "test");
    // No second load is started here, so the load has to notice by the zone itself that its people
    // are no longer wanted.
    hub->_zone = std::make_shared<const Zone>(Zone::fallback());
    gate->complete();
    ASSERT_TRUE(test::spinUntil([&]() { return done; }));
    EXPECT_TRUE(hub->_npcs.empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(WorldPeopleLoadTest, ALoadFinishingAfterTheStateHasGoneTouchesNothing) {
    auto gate = std::make_shared<Completer<void>>();
    hub->readAsset = [gate](std::string path) { return gatedPeopleRead(std::move(path), gate); };
    detach(hub->_loadNpcs(), "test");
    // The state is destroyed while its load is suspended. The gate outlives it because the test
    // holds a reference, so completing it resumes the load with no state left.
    hub.reset();
    gate->complete();
    // Under the address sanitizer a touch of the gone state would fail here.
    for (int i = 0; i < 20; ++i) {
        // The condition is never true, so each round just lets events run for a millisecond,
        // giving the resumed load time to act.
        test::spinUntil([]() { return false; }, std::chrono::milliseconds(1));
    }
}

} // namespace
} // namespace zd
