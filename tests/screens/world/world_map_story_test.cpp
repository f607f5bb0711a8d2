// The world map's story events: the files they are read from, and which event a check starts,
// over a hub with a recording host.

#include "screens/world/world_map_hub_fixture.h"

#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zd {
namespace {

class WorldStoryTest : public test::WorldHubTest {
protected:
    WorldStoryTest() { hub->_zone = std::make_shared<const Zone>(Zone::fallback()); }

    static StoryEvent event(std::string id, std::optional<std::string> when, std::vector<std::string> lines,
                            bool once = true) {
        Json beats = Json::array();
        for (const std::string& line : lines) {
            beats.push_back({{"text", line}});
        }
        Json json = {{"id", id}, {"beats", beats}, {"once", once}};
        if (when) {
            json["when"] = *when;
        }
        return StoryEvent::fromJson(json, "assets/story_events/" + id + ".json");
    }
    // The text of the beat now shown, or "" without a conversation.
    std::string shown() const {
        const StoryBeatPtr beat = hub->_currentBeat();
        return beat && beat->text ? *beat->text : std::string();
    }
    // The player reads the last line: the conversation ends, and the check after the frame runs.
    void finishConversation() {
        while (!hub->_beats.empty()) {
            hub->_advanceBeat();
        }
        hub->_drainAfterFrame();
    }
};

TEST_F(WorldStoryTest, TheFilesAreReadWithTheirDefaultsAndSortedById) {
    writeAsset("assets/story_events/b.json", R"({"id": "zz_last", "beats": [{"text": "Z"}]})");
    writeAsset("assets/story_events/a.json", R"({"when": "flag:met", "beats": [{"text": "A"}], "once": false})");
    writeAsset("assets/story_events/c.json", R"({"id": "aa_first"})");
    writeAsset("assets/story_events/broken.json", R"({"id": "bad", "once": "yes"})");
    writeAsset("assets/story_events/not_json.json", "{");
    writeAsset("assets/story_events/readme.txt", R"({"id": "ignored"})");
    LogCapture log;
    const std::vector<StoryEvent> events = test::runTask(hub->_loadStoryEvents());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].id, "aa_first");
    EXPECT_TRUE(events[0].once);
    EXPECT_TRUE(events[0].beats.empty());
    EXPECT_FALSE(events[0].when);
    // Without "id" the file is known by its path.
    EXPECT_EQ(events[1].id, "assets/story_events/a.json");
    EXPECT_EQ(events[1].when, "flag:met");
    EXPECT_FALSE(events[1].once);
    ASSERT_EQ(events[1].beats.size(), 1u);
    EXPECT_EQ(events[2].id, "zz_last");
}

TEST_F(WorldStoryTest, AnEventWithoutAnIdMarksItsPath) {
    writeAsset("assets/story_events/greeting.json", R"({"beats": [{"text": "Welcome."}]})");
    hub->_storyEvents = test::runTask(hub->_loadStoryEvents());
    hub->_checkStoryEvents();
    EXPECT_EQ(shown(), "Welcome.");
    EXPECT_TRUE(hub->_world.flags.contains("event.assets/story_events/greeting.json"));
}

TEST_F(WorldStoryTest, WhichEventACheckStarts) {
    struct Case {
        const char* name;
        std::vector<StoryEvent> events;
        std::function<void()> setup;
        // The line shown after one check, "" for none.
        std::string started;
    };
    const std::vector<Case> cases = {
        {"the first of two due, in the loaded order",
         {event("b", std::nullopt, {"B"}), event("a", std::nullopt, {"A"})},
         [] {},
         "B"},
        {"a fired once event is passed by",
         {event("a", std::nullopt, {"A"}), event("b", std::nullopt, {"B"})},
         [this] { hub->_world.flags.insert("event.a"); },
         "B"},
        {"a condition that fails", {event("a", "flag:met", {"A"})}, [] {}, ""},
        {"a condition that holds", {event("a", "flag:met", {"A"})}, [this] { hub->_world.flags.insert("met"); }, "A"},
        {"the world vars alone: the vitals are not seen", {event("a", "hp >= 5", {"A"})}, [] {}, ""},
        {"a world var", {event("a", "hp >= 5", {"A"})}, [this] { hub->_world.vars.get()["hp"] = 6; }, "A"},
        {"the calendar day", {event("a", "day >= 0", {"A"})}, [] {}, "A"},
        {"not while a conversation runs",
         {event("a", std::nullopt, {"A"})},
         [this] { hub->_beats = event("x", std::nullopt, {"X"}).beats; },
         "X"},
        {"not while a shop is open",
         {event("a", std::nullopt, {"A"})},
         [this] { hub->_shop = std::vector<ShopEntry>{}; },
         ""},
        {"not once the map is gone", {event("a", std::nullopt, {"A"})}, [this] { host.shown = false; }, ""},
    };
    for (const Case& c : cases) {
        hub->_world = WorldState();
        hub->_beats.clear();
        hub->_beatIndex = 0;
        hub->_shop.reset();
        host.shown = true;
        hub->_storyEvents = c.events;
        c.setup();
        hub->_checkStoryEvents();
        EXPECT_EQ(shown(), c.started) << c.name;
    }
}

TEST_F(WorldStoryTest, TheSecondDueEventStartsAfterTheFirstConversation) {
    hub->_storyEvents = {event("a", std::nullopt, {"A1", "A2"}), event("b", std::nullopt, {"B"})};
    hub->_checkStoryEvents();
    EXPECT_EQ(shown(), "A1");
    EXPECT_TRUE(hub->_world.flags.contains("event.a"));
    // Only one event per check.
    hub->_checkStoryEvents();
    EXPECT_EQ(shown(), "A1");
    finishConversation();
    EXPECT_EQ(shown(), "B");
    finishConversation();
    EXPECT_EQ(shown(), "");
}

TEST_F(WorldStoryTest, AOnceEventWhoseBeatsAllFailIsSpentWithoutPlaying) {
    StoryEvent silent = StoryEvent::fromJson(
        Json{{"id", "silent"}, {"beats", Json::array({{{"text", "Never."}, {"condition", "flag:nope"}}})}},
        "assets/story_events/silent.json");
    hub->_storyEvents = {silent};
    hub->_checkStoryEvents();
    EXPECT_TRUE(hub->_beats.empty());
    EXPECT_TRUE(hub->_world.flags.contains("event.silent"));
    hub->_world.flags.insert("nope");
    hub->_drainAfterFrame();
    hub->_checkStoryEvents();
    EXPECT_TRUE(hub->_beats.empty());
}

// An event that repeats and whose beats leave its condition true used to start again in the check
// that follows its own conversation, for ever.
TEST_F(WorldStoryTest, ARepeatingEventSitsOutTheCheckAfterItsOwnConversation) {
    hub->_storyEvents = {event("rain", "flag:raining", {"It rains."}, false)};
    hub->_world.flags.insert("raining");
    hub->_checkStoryEvents();
    EXPECT_EQ(shown(), "It rains.");
    EXPECT_FALSE(hub->_world.flags.contains("event.rain"));
    finishConversation();
    EXPECT_EQ(shown(), "");
    // A later check (after a zone's people load, or another talk) sees it again.
    hub->_checkStoryEvents();
    EXPECT_EQ(shown(), "It rains.");
    // An event that ends its own condition simply stops.
    hub->_storyEvents = {
        StoryEvent::fromJson(Json{{"id", "dry"},
                                  {"when", "flag:raining"},
                                  {"once", false},
                                  {"beats", Json::array({{{"text", "It clears."}, {"setFlag", "!raining"}}})}},
                             "assets/story_events/dry.json")};
    finishConversation();
    hub->_checkStoryEvents();
    EXPECT_EQ(shown(), "It clears.");
    finishConversation();
    hub->_checkStoryEvents();
    EXPECT_EQ(shown(), "");
}

// The people of a zone can be in before the events are stored: the check after their load finds
// no event, so the greeting used to wait for some other conversation to end.
TEST_F(WorldStoryTest, StoringTheEventsChecksThemSoAnArrivalGreetingPlays) {
    writeAsset("assets/story_events/arrival.json", R"({"id": "arrival", "beats": [{"text": "You made it."}]})");
    test::runTask(hub->_loadWorldState());
    ASSERT_EQ(hub->_storyEvents.size(), 1u);
    EXPECT_TRUE(hub->_beats.empty());
    hub->_drainAfterFrame();
    EXPECT_EQ(shown(), "You made it.");
}

} // namespace
} // namespace zd
