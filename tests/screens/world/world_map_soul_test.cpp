// The map's soul attacks: the hand-over to the host, the hit points and graze reward kept, the game
// over, the resumed dialogue, and one attack at a time.

#include "screens/world/world_map_test_screen_state.h"

#include "game/story/player_vitals.h"
#include "screens/world/world_map_hub_fixture.h"
#include "services/soul_attack_library.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::runTask;
using test::WorldHubTest;

// Tests the hub's side of a soul attack against a recording host that supplies the result. A test
// either sets host.soulAnswer, which ends the attack at once, or resets it and ends the attack
// later with finishSoulAttack(). talkUntilAttack() only gets the attack scheduled; it starts when
// _drainAfterFrame() runs, and _soulAttackBusy() stays true until the work after it is done. A
// resumed conversation remains open, so loops close it before their next case.
SoulAttackResult soulResult(SoulOutcome outcome, int64_t hp, int64_t graze = 0) {
    SoulAttackResult result;
    result.outcome = outcome;
    result.hp = hp;
    result.graze = graze;
    return result;
}

// A conversation whose second line asks for the attack, with the two lines it resumes at.
StoryBeatList soulConversation(const std::string& effect, bool withWin = true, bool withLoss = true) {
    StoryBeatList beats;
    // The id doubles as the text, so currentLine() can be compared with a beat's id.
    auto line = [&](std::string id, std::optional<std::string> setVar = std::nullopt,
                    std::optional<std::string> next = std::nullopt) {
        StoryBeat beat;
        beat.id = id;
        beat.text = id;
        beat.setVar = std::move(setVar);
        beat.nextBeat = std::move(next);
        beats.add(std::move(beat));
    };
    line("greet");
    // The jump to "end" stops ordinary reading here, so soul_win and soul_loss can only be shown
    // by the resume after an attack.
    line("challenge", effect, "end");
    if (withWin) {
        line("soul_win", std::nullopt, "end");
    }
    if (withLoss) {
        line("soul_loss", std::nullopt, "end");
    }
    return beats;
}

// A hub with a zone, a talking partner and two attacks on disk: warden names a reward variable for
// grazes, plain names none.
class WorldSoulTest : public WorldHubTest {
protected:
    WorldSoulTest() {
        // The cache is static, so attacks parsed by an earlier test would otherwise still be
        // there.
        SoulAttackLibrary::clearCache();
        writeAsset("assets/soul_attacks/warden.json",
                   R"({"id": "warden", "name": "Warden", "graze": {"rewardVar": "graze_points"},
                       "phases": [{"id": "a", "soulMode": "heart", "durationSec": 3}]})");
        writeAsset("assets/soul_attacks/plain.json",
                   R"({"id": "plain", "name": "Plain", "phases": [{"id": "a", "soulMode": "heart", "durationSec": 3}]})");
        // The zone is put in place directly, without loading. Its spawn is where a death leads,
        // and its currency is the one a death costs.
        hub->_zone = std::make_shared<const Zone>(Zone::fromJson(
            Json{{"spawn", {{"x", 400}, {"y", 300}}}, {"currency", {{"id", "star"}, {"symbol", "✦"}, {"decimals", 1}}}},
            {}));
        // Only the live vitals are set. The stored ones stay at the starting 20 hit points, so a
        // test can tell by 7 against 20 whether anything was saved.
        hub->_vitals = PlayerVitals{7, 20, 2, 10};
        npc = std::make_shared<Npc>();
    }
    ~WorldSoulTest() override { SoulAttackLibrary::clearCache(); }

    // Opens the conversation with the person and dismisses lines up to the one that asks for the
    // attack, then lets the frame end so the attack starts.
    void talkUntilAttack(const std::string& effect = "soul.warden=1", bool withWin = true, bool withLoss = true) {
        hub->_beats = soulConversation(effect, withWin, withLoss);
        hub->_beatIndex = 0;
        hub->_talkingNpc = npc;
        npc->talking = true;
        hub->_settleBeat();
        // The first advance goes from greet to challenge; the second leaves challenge, which
        // schedules the attack and empties the conversation.
        hub->_advanceBeat();
        hub->_advanceBeat();
    }
    // Ends the frame and waits until the attack's work has settled.
    void endFrame() {
        // Draining starts the queued attack. The rest may need several event loop rounds, so the
        // wait is on the busy state, for at most five real seconds.
        hub->_drainAfterFrame();
        test::spinUntil([this] { return !hub->_soulAttackBusy(); }, std::chrono::seconds(5));
    }
    std::string currentLine() const {
        const StoryBeatPtr beat = hub->_currentBeat();
        return beat && beat->text ? *beat->text : "";
    }
    // Reads the stored values afresh, independent of what the hub holds in memory.
    PlayerVitals storedVitals() { return runTask(PlayerVitals::load()); }

    std::shared_ptr<Npc> npc;
};

// The outcome decides the branch, not the hit points: the case that survives with -3 is held at 0
// and still resumes at soul_win without a game over. Likewise 25 is cut to the maximum of 20.
TEST_F(WorldSoulTest, AWonOrAbortedAttackKeepsItsHitPointsAndResumesAtTheWinningLine) {
    struct Case {
        const char* name;
        SoulAttackResult result;
        int64_t hp;
    };
    const std::vector<Case> cases = {
        {"survived", soulResult(SoulOutcome::survived, 7), 7},
        {"aborted counts as won", soulResult(SoulOutcome::aborted, 12), 12},
        {"above the maximum", soulResult(SoulOutcome::survived, 25), 20},
        {"below zero", soulResult(SoulOutcome::survived, -3), 0},
    };
    for (const Case& c : cases) {
        // 15 differs from every expected result, so hit points that were never written back would
        // show.
        hub->_vitals.hp = 15;
        host.soulAttacks.clear();
        host.soulAnswer = c.result;
        talkUntilAttack();
        EXPECT_TRUE(hub->_beats.empty()) << c.name << ": the conversation ended on its own meanwhile";
        EXPECT_TRUE(host.soulAttacks.empty()) << c.name << ": the attack waits for the end of the frame";
        endFrame();
        ASSERT_EQ(host.soulAttacks.size(), 1U) << c.name;
        EXPECT_EQ(host.soulAttacks[0].def.id, "warden") << c.name;
        EXPECT_EQ(host.soulAttacks[0].hp, 15) << c.name;
        EXPECT_EQ(host.soulAttacks[0].maxHp, 20) << c.name;
        EXPECT_EQ(hub->_vitals.hp, c.hp) << c.name;
        EXPECT_EQ(storedVitals().hp, c.hp) << c.name << ": saved";
        EXPECT_EQ(currentLine(), "soul_win") << c.name;
        // Ending the conversation for the attack must not lose the person: the resumed line
        // belongs to the same one.
        EXPECT_EQ(hub->_talkingNpc, npc) << c.name;
        EXPECT_TRUE(npc->talking) << c.name;
        EXPECT_EQ(host.gameOvers, 0) << c.name;
        // The winning line is still open; the next case starts from a closed dialogue.
        hub->_closeDialogue();
    }
}

// Holding the game over splits the test in two: first what a death leaves untouched while the
// notice is up, then what its dismissal changes.
TEST_F(WorldSoulTest, ADeathRunsTheGameOverThenRespawnsTheRestoredPlayerAndResumesAtTheLosingLine) {
    hub->_scene.position = QPointF(900, 800);
    // A walk is under way, so the test can see that the respawn cancels it; a path left over would
    // lead the player away from the spawn.
    hub->_scene.path = {QPointF(950, 800)};
    hub->_scene.pathTarget = QPointF(950, 800);
    hub->_wallet.set("star", 15);
    hub->_wallet.set("gold", 40);
    host.soulAnswer = soulResult(SoulOutcome::died, 0);
    host.holdGameOver = true;
    talkUntilAttack();
    hub->_drainAfterFrame();
    // The hub is still busy while the notice is held, so this waits for the game over itself and
    // not for the end of the work.
    ASSERT_TRUE(test::spinUntil([this] { return host.gameOvers == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(spots.back(), "game_defeat");
    EXPECT_EQ(hub->_vitals.hp, 0) << "the hit points of the death are kept until the notice goes";
    EXPECT_EQ(hub->_scene.position, QPointF(900, 800));

    host.dismissGameOver();
    ASSERT_TRUE(test::spinUntil([this] { return !hub->_soulAttackBusy(); }, std::chrono::seconds(5)));
    EXPECT_EQ(hub->_scene.position, QPointF(400, 300));
    EXPECT_TRUE(hub->_scene.path.empty());
    EXPECT_FALSE(hub->_scene.pathTarget.has_value());
    // 15 stars less a tenth, 1.5, leave 13.5.
    EXPECT_DOUBLE_EQ(*hub->_wallet.find("star"), 13.5) << "a tenth is gone, kept as a fraction";
    EXPECT_DOUBLE_EQ(*hub->_wallet.find("gold"), 40) << "other currencies stay";
    EXPECT_EQ(hub->_vitals, (PlayerVitals{20, 20, 10, 10}));
    EXPECT_EQ(storedVitals(), (PlayerVitals{20, 20, 10, 10}));
    EXPECT_EQ(currentLine(), "soul_loss");
    EXPECT_TRUE(npc->talking);
}

// Calls the game over directly, without an attack. A missing currency entry must not be created by
// the loss, and one at 0 must stay at 0 and not vanish; 100 then shows that the loss applies
// otherwise.
TEST_F(WorldSoulTest, TheGameOverLeavesAnEmptyOrZeroWalletAlone) {
    for (const bool withEntry : {false, true}) {
        hub->_wallet = {};
        if (withEntry) {
            hub->_wallet.set("star", 0);
        }
        runTask(hub->_runGameOver());
        EXPECT_EQ(hub->_wallet.contains("star"), withEntry);
        if (withEntry) {
            EXPECT_DOUBLE_EQ(*hub->_wallet.find("star"), 0);
        }
    }
    hub->_wallet.set("star", 100);
    runTask(hub->_runGameOver());
    EXPECT_DOUBLE_EQ(*hub->_wallet.find("star"), 90);
}

// The reward is added to whatever the variable holds and stored as a whole number: 2.7 with 4
// grazes gives 6. Near the top of the 64-bit range the sum stops at the limit, so kMax - 1 with 5
// grazes gives kMax and does not wrap round.
TEST_F(WorldSoulTest, GrazesAddToTheAttacksRewardVariable) {
    struct Case {
        const char* name;
        std::string effect;
        Json before;
        int64_t graze;
        // Without a value the variable must not exist at all, which is not the same as being 0.
        std::optional<Json> after;
    };
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const std::vector<Case> cases = {
        {"no grazes create nothing", "soul.warden=1", Json::object(), 0, std::nullopt},
        {"four grazes", "soul.warden=1", Json::object(), 4, Json(4)},
        {"added to a fraction, truncated", "soul.warden=1", Json{{"graze_points", 2.7}}, 4, Json(6)},
        {"a text counts as 0", "soul.warden=1", Json{{"graze_points", "many"}}, 3, Json(3)},
        {"held at the 64-bit limit", "soul.warden=1", Json{{"graze_points", kMax - 1}}, 5, Json(kMax)},
        {"no reward var", "soul.plain=1", Json::object(), 9, std::nullopt},
    };
    for (const Case& c : cases) {
        // The variables are replaced as a whole, so no reward from an earlier case is carried
        // along.
        hub->_world.vars = c.before;
        host.soulAnswer = soulResult(SoulOutcome::survived, 7, c.graze);
        talkUntilAttack(c.effect);
        endFrame();
        const Json& vars = hub->_world.vars.get();
        if (c.after) {
            ASSERT_TRUE(vars.contains("graze_points")) << c.name;
            EXPECT_EQ(vars["graze_points"], *c.after) << c.name;
        } else {
            EXPECT_FALSE(vars.contains("graze_points")) << c.name;
        }
        hub->_closeDialogue();
    }
}

// The attack itself runs as usual, but its result has no line to go to. The person has to be let
// go and the kept conversation dropped, or the next attack would find them still set.
TEST_F(WorldSoulTest, AConversationWithoutTheResumeLineClosesAfterTheAttack) {
    host.soulAnswer = soulResult(SoulOutcome::survived, 7);
    talkUntilAttack("soul.warden=1", /*withWin=*/false);
    endFrame();
    EXPECT_TRUE(hub->_beats.empty());
    EXPECT_EQ(hub->_talkingNpc, nullptr);
    EXPECT_FALSE(npc->talking);
    EXPECT_TRUE(hub->_soulResumeBeats.empty());
    EXPECT_EQ(hub->_soulResumeNpc, nullptr);
}

// Here "missing" has no file and "a.b" has a dot in its name. Both take the same way out: one
// message, no call to the host, and no resumed line, since there was neither a win nor a loss.
TEST_F(WorldSoulTest, AnUnknownOrRefusedAttackSaysSoAndChangesNothingElse) {
    for (const std::string id : {"missing", "a.b"}) {
        host.messages.clear();
        host.soulAttacks.clear();
        hub->_vitals.hp = 7;
        talkUntilAttack("soul." + id + "=1");
        endFrame();
        ASSERT_EQ(host.messages.size(), 1U) << id;
        EXPECT_EQ(host.messages[0].first, "Unknown soul attack: " + id);
        EXPECT_TRUE(host.soulAttacks.empty()) << id;
        EXPECT_EQ(host.gameOvers, 0) << id;
        EXPECT_TRUE(hub->_beats.empty()) << id << ": the dialogue is dropped";
        EXPECT_TRUE(hub->_soulResumeBeats.empty()) << id;
        EXPECT_EQ(hub->_soulResumeNpc, nullptr) << id;
        EXPECT_EQ(hub->_vitals.hp, 7) << id;
        EXPECT_EQ(storedVitals().hp, 20) << id << ": nothing was saved";
    }
}

// Without an answer the attack stays open, so the map can go before the result arrives. Even a
// death then leaves the live 7 and the stored 20 alone and shows no game over.
TEST_F(WorldSoulTest, LeavingTheMapWhileTheAttackRunsWritesNoVitals) {
    host.soulAnswer.reset();
    talkUntilAttack();
    hub->_drainAfterFrame();
    ASSERT_TRUE(test::spinUntil([this] { return host.soulAttacks.size() == 1; }, std::chrono::seconds(5)));
    host.shown = false;
    host.finishSoulAttack(soulResult(SoulOutcome::died, 0));
    ASSERT_TRUE(test::spinUntil([this] { return !hub->_soulAttackBusy(); }, std::chrono::seconds(5)));
    EXPECT_EQ(hub->_vitals.hp, 7);
    EXPECT_EQ(storedVitals().hp, 20) << "the stored vitals are the starting ones";
    EXPECT_EQ(host.gameOvers, 0);
}

TEST_F(WorldSoulTest, ASecondSoulEffectWhileOneIsUnderwayIsIgnoredAndTheFirstDialogueKept) {
    host.soulAnswer.reset();
    talkUntilAttack();
    // The hub counts as busy from the moment of scheduling, before the frame ends; this is what
    // turns the second request away.
    ASSERT_TRUE(hub->_soulAttackBusy());
    // A second conversation asks for another attack before the first has started.
    StoryBeat other;
    other.id = "other";
    other.text = "other";
    // A different conversation is now open, so the check for soul_win below proves that the first
    // one was kept and put back.
    hub->_beats.add(other);
    hub->_beatIndex = 0;
    hub->_scheduleSoulAttack("plain");
    hub->_drainAfterFrame();
    ASSERT_TRUE(test::spinUntil([this] { return host.soulAttacks.size() == 1; }, std::chrono::seconds(5)));
    // And a third while the first runs.
    hub->_scheduleSoulAttack("plain");
    hub->_drainAfterFrame();
    // The condition never holds, so this just runs the event loop for 20 ms, long enough for a
    // wrongly started attack to show up.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(host.soulAttacks.size(), 1U);
    EXPECT_EQ(host.soulAttacks[0].def.id, "warden");

    host.finishSoulAttack(soulResult(SoulOutcome::survived, 5));
    ASSERT_TRUE(test::spinUntil([this] { return !hub->_soulAttackBusy(); }, std::chrono::seconds(5)));
    EXPECT_EQ(currentLine(), "soul_win") << "the first conversation resumes";
    EXPECT_EQ(host.soulAttacks.size(), 1U);

    // Once it is over, another attack may run.
    hub->_closeDialogue();
    host.soulAnswer = soulResult(SoulOutcome::survived, 5);
    talkUntilAttack("soul.plain=1");
    endFrame();
    // The host's record was not cleared: one entry is the first attack, the other this one.
    ASSERT_EQ(host.soulAttacks.size(), 2U);
    EXPECT_EQ(host.soulAttacks[1].def.id, "plain");
}

} // namespace
} // namespace zd
