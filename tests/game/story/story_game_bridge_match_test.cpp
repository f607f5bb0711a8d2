// A whole seeded match between two computer players with a story game bridge attached to a story
// controller, as a story battle's host attaches it: the bridge changes nothing of the match (the
// same seed plays the same match as without it), the story takes in the same events on every
// run, and the fixture episode's battle beats fire on every kind of event the bridge raises.

#include "game/engine/game_manager.h"
#include "game/engine/turn_manager.h"
#include "game/sim/headless_match.h"
#include "game/story/story_controller.h"
#include "game/story/story_episode.h"
#include "game/story/story_game_bridge.h"
#include "game/story/story_variables.h"
#include "models/shipped_card_set.h"
#include "platform/files.h"
#include "platform/log.h"
#include "support/story_test_host.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

std::shared_ptr<const StoryEpisode> bridgeMatchEpisode() {
    const std::optional<std::string> text = readWholeFile(test::fixturePath("story/bridge_match_episode.json"));
    EXPECT_TRUE(text.has_value());
    return std::make_shared<const StoryEpisode>(StoryEpisode::fromJsonText(text.value_or("{}"), "fixture"));
}

// A seed whose short match summons, casts, attacks and kills, and lasts into the Moon.
HeadlessMatchOptions bridgeMatchOptions() { return HeadlessMatchOptions::computer(27); }

struct StoryRun {
    HeadlessMatchResult match;
    // The events the controller took in, by type, in order.
    std::vector<std::string> events;
    // The battle beats played, by the kind their trigger names, in order.
    std::vector<std::string> beatsPlayed;
};

StoryRun playWithStory() {
    StoryRun run;
    LogCapture log;
    StoryController story;
    story.onBackgroundChanged = [&run](const std::string& kind) { run.beatsPlayed.push_back(kind); };
    story.loadEpisode(bridgeMatchEpisode());
    story.markBattleUiReady();
    std::unique_ptr<StoryGameBridge> bridge;
    HeadlessMatchOptions options = bridgeMatchOptions();
    options.onMatchInitialized = [&](GameManager& manager) {
        bridge = std::make_unique<StoryGameBridge>(manager, *manager.turnManager);
        bridge->attach(story);
        // What a story host does once its pre-battle intro is over.
        bridge->emitSetupChampionEvent();
    };
    run.match = runHeadlessMatch(test::shippedHeadlessCards(), options);
    // The beats the match's last events released play out.
    EXPECT_TRUE(test::spinUntil([&story] { return story.pendingBattleBeats().empty() && !story.sequenceCompleter; }));
    const std::string lead = "[StoryController] Game event: ";
    for (const std::string& line : log.lines()) {
        if (line.rfind(lead, 0) == 0) {
            run.events.push_back(line.substr(lead.size()));
        }
    }
    EXPECT_NE(bridge, nullptr) << "the match never handed over its engine";
    bridge.reset();
    story.dispose();
    return run;
}

class StoryBridgeMatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        StoryVariablesCatalog::resetForTesting();
        StoryVariablesCatalog::instance().loadFromMap(Json{{"variables", Json::array()}});
    }
    void TearDown() override { StoryVariablesCatalog::resetForTesting(); }
};

TEST_F(StoryBridgeMatchTest, ABridgedMatchPlaysAsWithoutItAndItsStoryHearsTheSameEveryRun) {
    HeadlessMatchResult bare;
    {
        LogCapture quiet;
        bare = runHeadlessMatch(test::shippedHeadlessCards(), bridgeMatchOptions());
    }
    ASSERT_TRUE(bare.finished) << bare.error.value_or("");
    const StoryRun first = playWithStory();
    const StoryRun second = playWithStory();

    // The bridge only watches: the same seed plays the same match.
    for (const StoryRun* run : {&first, &second}) {
        EXPECT_TRUE(run->match.finished) << run->match.error.value_or("");
        EXPECT_TRUE(run->match.faults.empty()) << run->match.faults.front();
        EXPECT_EQ(run->match.finalState, bare.finalState);
        EXPECT_EQ(run->match.actionLog, bare.actionLog);
        EXPECT_EQ(run->match.decisionLog, bare.decisionLog);
        EXPECT_EQ(run->match.winnerText, bare.winnerText);
    }

    // And the story hears the same events, and plays the same beats, every time.
    ASSERT_FALSE(first.events.empty());
    EXPECT_EQ(first.events, second.events);
    EXPECT_EQ(first.beatsPlayed, second.beatsPlayed);

    // Every kind the bridge raises during a match reached the story and fired its beat (and the
    // controller's own first blood). The set-up's champion event is raised once, first of all.
    // Between two computers the set-up places both sides at once and never enters castle
    // placement, so no setupCastle comes (the champion-placed sequence has its own test).
    const std::set<std::string> raised(first.events.begin(), first.events.end());
    const std::set<std::string> played(first.beatsPlayed.begin(), first.beatsPlayed.end());
    for (const char* kind :
         {"turnStart", "phaseChange", "sunPhaseStart", "moonPhaseStart", "unitSummoned", "spellCast", "attackDeclared",
          "unitDeath", "unitKill", "unitCount", "championHpBelow", "unitHpBelow", "setupChampion", "playerFlowBelow"}) {
        EXPECT_TRUE(raised.contains(kind)) << kind << " was never raised";
        EXPECT_TRUE(played.contains(kind)) << kind << " fired no beat";
    }
    // The controller's first blood is matched inside the first death, not taken in as an event.
    EXPECT_EQ(std::count(first.beatsPlayed.begin(), first.beatsPlayed.end(), "firstBlood"), 1);
    EXPECT_EQ(first.events.front(), "setupChampion");
    EXPECT_EQ(std::count(first.events.begin(), first.events.end(), "setupChampion"), 1);
    // Each event fires exactly one beat of the fixture (and the first death one more), and every
    // fired beat is played.
    EXPECT_EQ(first.beatsPlayed.size(), first.events.size() + 1);
}

} // namespace
} // namespace zd
