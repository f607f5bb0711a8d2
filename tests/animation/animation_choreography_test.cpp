// The card choreographies on a real effect runner: which effects start, in which order, and how
// long each wait lasts at the animation speed; the callbacks are called once even when the card's
// configuration is broken; the helper's queue entries and its log chain.

#include "animation/animation_config.h"
#include "animation/animation_orchestrator.h"
#include "animation/game_animation_helper.h"
#include "game/core/models/unit_on_board.h"
#include "platform/async.h"
#include "support/test_cards.h"
#include "support/test_support.h"
#include "vfx/vfx_controller.h"
#include "vfx/vfx_database.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zd::test {
namespace {

// Builds the smallest definition the tests need: an id to be found by and a length of 1.0. The
// waits the tests expect come from card configurations or moment defaults, such as 300 or 1152,
// and not from this length.
VfxDefinition choreographyEffect(const std::string& id) {
    VfxDefinition definition;
    definition.id = id;
    definition.total_duration = 1.0;
    return definition;
}

// Writes the row first, then the column, so Position{4, 2} reads "4,2" in the expected events.
std::string cell(const Position& p) { return std::to_string(p.row) + "," + std::to_string(p.col); }

// Changes a copy of the plain card, so the card that plainCard returns keeps its own name and
// configuration. A null vfxConfig leaves vfx_config as it was copied. The text must be valid JSON
// even in the cases with a broken configuration, because Json::parse throws here, before the
// choreography runs; those cases are broken in their types or keys instead.
CardModelPtr cardWith(const std::string& name, const char* vfxConfig, bool projectile = false) {
    auto card = std::make_shared<CardModel>(*plainCard(name));
    card->name = name;
    card->karma = "white";
    card->stats->uses_projectile = projectile;
    if (vfxConfig) {
        card->vfx_config = Json::parse(vfxConfig);
    }
    return card;
}

std::shared_ptr<UnitOnBoard> unitOf(CardModelPtr card, Position position) {
    // The id is copied out first, so nothing has to read through card once it has been moved into
    // the unit.
    const std::string id = card->id;
    return std::make_shared<UnitOnBoard>(std::move(card), id, Player::player1, position);
}

// Both players, the fixture's own orchestrator and the one inside the helper, share one controller
// and write to the same events and log, so a test can compare the whole sequence whichever of them
// it drives.
class AnimationChoreographyTest : public ::testing::Test {
protected:
    // The speed and the effect database are shared by the whole process, so they are set to a
    // known state before anything is played.
    void SetUp() override {
        AnimationConfig::resetForTests();
        // The ids stand for what the choreographies may look up, both from card configurations
        // ("swing", "bolt") and by the helper's own choice ("attack_slash", "damage_received"). A
        // test that names a new effect needs its id added here to see it as a "play" event.
        VfxDatabase::fillForTesting({choreographyEffect("swing"), choreographyEffect("bolt_cast"),
                                     choreographyEffect("bolt"), choreographyEffect("fall"),
                                     choreographyEffect("bones"), choreographyEffect("sock"),
                                     choreographyEffect("chain"), choreographyEffect("aura"),
                                     choreographyEffect("rise"), choreographyEffect("attack_slash"),
                                     choreographyEffect("attack_generic"), choreographyEffect("damage_received"),
                                     choreographyEffect("level_up_white"), choreographyEffect("glint_sun")});
        // An effect with a source gets a " from row,col" ending, one without gets none. The
        // expected texts thereby also check whether a source was passed, as in "play bolt at 4,2
        // from 1,2" against "play swing at 4,2".
        started = vfx.onEffectStarted().listen([this](const VfxInstance& instance) {
            events.push_back("play " + instance.definition->id + " at " + cell(instance.target) +
                             (instance.source ? " from " + cell(*instance.source) : ""));
        });
        // Recorded on the loop, so it lands after the effects started before it.
        orchestrator.onWait = [this](int64_t ms) {
            // ms is captured by value because the posted lambda runs after onWait has returned.
            postToLoop([this, ms] { events.push_back("wait " + std::to_string(ms)); });
        };
        // The helper plays through an orchestrator of its own; without the same recorder there,
        // its waits would be absent from events.
        helper.orchestrator().onWait = orchestrator.onWait;
        helper.onLog = [this](const std::string& line) { log.push_back(line); };
    }
    // Some tests leave the speed at 0.5, which would scale the waits of whichever test runs next
    // in this process.
    void TearDown() override {
        AnimationConfig::resetForTests();
        VfxDatabase::resetForTesting();
    }

    // Gives a callback that appends what directly, not through the loop. A callback called twice
    // would show up as two entries and fail the comparison.
    std::function<void()> record(const std::string& what) {
        return [this, what] { events.push_back(what); };
    }

    // Declared before the orchestrator and the helper, which take its address, and before the
    // subscription to its effects. Members are destroyed in reverse order, so the controller
    // outlives these users; keep it first.
    VfxController vfx;
    AnimationOrchestrator orchestrator{&vfx, [this](const std::string& line) { log.push_back(line); }};
    GameAnimationHelper helper{&vfx};
    BroadcastSubscription<VfxInstance> started;
    std::vector<std::string> events;
    std::vector<std::string> log;
};

// Checks where the hit falls. A melee attack applies it between two halves of its duration, a
// ranged one after the projectile's travel, and an attack with nothing to play applies it at once.
TEST_F(AnimationChoreographyTest, AttacksHitBetweenTheirWaitsOrWhenTheProjectileArrives) {
    struct Case {
        const char* name;
        const char* config;
        double speed;
        Position target;
        std::vector<std::string> expected;
    };
    // Melee: half of 250 ms is 125, and at speed 0.5 that is 62.5, rounded to 63, on each side of
    // the hit. Ranged: three rows take 1152 ms, and 576 at speed 0.5. The same cell still takes
    // 100 ms and the far target stops at 2000. Don't extend the table by multiplying rows: 1152 /
    // 3 * 4 would be 1536, but the case four rows away expects 2000. In the last case 300.0 is a
    // real number, which the strict read refuses although its value is whole.
    const Case cases[] = {
        {"melee at half speed",
         R"({"attack": {"vfx_id": "swing", "duration_ms": 250}})",
         0.5,
         {4, 2},
         {"play swing at 4,2", "wait 63", "apply", "wait 63"}},
        {"ranged across three rows",
         R"({"attack": {"vfx_id": "bolt_cast", "projectile": {"vfx_id": "bolt"}}})",
         1.0,
         {4, 2},
         {"play bolt_cast at 1,2", "play bolt at 4,2 from 1,2", "wait 1152", "apply"}},
        {"ranged at half speed",
         R"({"attack": {"vfx_id": "bolt_cast", "projectile": {"vfx_id": "bolt"}}})",
         0.5,
         {4, 2},
         {"play bolt_cast at 1,2", "play bolt at 4,2 from 1,2", "wait 576", "apply"}},
        {"ranged at distance 0",
         R"({"attack": {"vfx_id": "bolt_cast", "projectile": {"vfx_id": "bolt"}}})",
         1.0,
         {1, 2},
         {"play bolt_cast at 1,2", "play bolt at 1,2 from 1,2", "wait 100", "apply"}},
        {"ranged far is clamped",
         R"({"attack": {"vfx_id": "bolt_cast", "projectile": {"vfx_id": "bolt"}}})",
         1.0,
         {5, 2},
         {"play bolt_cast at 1,2", "play bolt at 5,2 from 1,2", "wait 2000", "apply"}},
        {"no attack animation", R"({"death": {"vfx_id": "fall"}})", 1.0, {4, 2}, {"apply"}},
        {"unreadable config still hits",
         R"({"attack": {"vfx_id": "swing", "duration_ms": 300.0}})",
         1.0,
         {4, 2},
         {"apply"}},
    };
    for (const auto& c : cases) {
        events.clear();
        // Set again for each case, since the speed stays in the shared configuration and a case at
        // 0.5 would otherwise slow or speed the next one.
        AnimationConfig::instance().setSpeedMultiplier(c.speed);
        auto attacker = unitOf(cardWith("Archer", c.config), {1, 2});
        auto target = unitOf(cardWith("Golem", nullptr), c.target);
        runTask(orchestrator.playAttack(attacker, "slash", record("apply"), target));
        // Waits are posted to the loop, so one more turn lets the last of them, such as the second
        // "wait 63", land before the comparison.
        runTask(pause(0));
        EXPECT_EQ(events, c.expected) << c.name;
    }
    // Reads the last line of the whole loop, so the case with the unreadable configuration must
    // stay last in the table.
    EXPECT_EQ(log.back(),
              "[AnimationOrchestrator] playAttack failed: vfx_config: \"duration_ms\" must be a whole number");
}

// The removal waits for the death effect, and the corpse effect comes after the removal with no
// wait of its own.
TEST_F(AnimationChoreographyTest, DeathRemovesAfterItsEffectThenShowsTheCorpse) {
    auto unit = unitOf(
        cardWith("Golem", R"({"death": {"vfx_id": "fall", "duration_ms": 300, "corpse_vfx_id": "bones"}})"), {3, 4});
    runTask(orchestrator.playDeath(record("remove"), unit));
    runTask(pause(0));
    EXPECT_EQ(events, (std::vector<std::string>{"play fall at 3,4", "wait 300", "remove", "play bones at 3,4"}));

    events.clear();
    // A death moment without "vfx_id" can't be read. No effect starts, but the removal is still
    // called once, so the unit doesn't stay on the board because of its card's data.
    auto broken = unitOf(cardWith("Golem", R"({"death": {"sfx_id": "thud"}})"), {3, 4});
    runTask(orchestrator.playDeath(record("remove"), broken));
    EXPECT_EQ(events, std::vector<std::string>{"remove"});
}

// Follows the three stages in order: the socket effect and its wait, the tethers from the source
// to each target, then the passive effect. A stage that is absent from the configuration adds
// neither effect nor wait.
TEST_F(AnimationChoreographyTest, SocketActivationPlaysSocketTethersAndPassive) {
    struct Case {
        const char* name;
        const char* config;
        std::optional<Position> source;
        std::vector<Position> targets;
        std::vector<std::string> expected;
    };
    // With two targets the stagger of 50 ms falls between the tethers, and the default 500 follows
    // the last one. The socket's 300 is its default too.
    const char* all = R"({"socket": {"vfx_id": "sock"}, "tether": {"vfx_id": "chain", "stagger_ms": 50},
                          "passive": {"vfx_id": "aura"}})";
    // The "socket": null in the tether cases has a purpose: a configuration with "tether" alone is
    // read as the flat form, which drops the tether, while a "socket" key, even null, selects the
    // nested one. With a stagger of 0 the three tethers share the single wait of 500. The passive
    // effect plays on the targets, or on the source when the list is empty, and no wait follows
    // it.
    const Case cases[] = {
        {"all three",
         all,
         Position{0, 0},
         {{1, 1}, {2, 2}},
         {"play sock at 0,0", "wait 300", "play chain at 1,1 from 0,0", "wait 50", "play chain at 2,2 from 0,0",
          "wait 500", "play aura at 1,1", "play aura at 2,2"}},
        {"tether without source", R"({"socket": null, "tether": {"vfx_id": "chain"}})", std::nullopt, {{1, 1}}, {}},
        {"tethers together",
         R"({"socket": null, "tether": {"vfx_id": "chain", "stagger_ms": 0}})",
         Position{0, 0},
         {{1, 1}, {1, 2}, {1, 3}},
         {"play chain at 1,1 from 0,0", "play chain at 1,2 from 0,0", "play chain at 1,3 from 0,0", "wait 500"}},
        {"passive without targets", R"({"passive": {"vfx_id": "aura"}})", Position{5, 5}, {}, {"play aura at 5,5"}},
        {"passive on its one target",
         R"({"passive": {"vfx_id": "aura"}})",
         Position{5, 5},
         {{2, 3}},
         {"play aura at 2,3"}},
        {"unreadable", R"({"socket": {"vfx_id": "sock", "duration_ms": "long"}})", Position{0, 0}, {}, {}},
    };
    for (const auto& c : cases) {
        events.clear();
        // In the unreadable case the task must end normally with no events: a socket duration
        // given as text stops the activation before its first effect.
        runTask(orchestrator.playSocketActivation(cardWith("Lantern", c.config), c.source, c.targets));
        runTask(pause(0));
        EXPECT_EQ(events, c.expected) << c.name;
    }
}

// No summon effect exists for the card's karma here: the wait still runs.
TEST_F(AnimationChoreographyTest, HelperSummonAndDeathEffectsWithTheirDefaults) {
    // Half speed shows that defaults are scaled like configured values: a summon's 600 ms becomes
    // 300, the configured 100 becomes 50 and a death's 500 becomes 250.
    AnimationConfig::instance().setSpeedMultiplier(0.5);
    runTask(helper.playSummonVfx(cardWith("Wisp", nullptr), {2, 3}));
    runTask(helper.playSummonVfx(cardWith("Wisp", R"({"summon": {"vfx_id": "rise", "duration_ms": 100}})"), {2, 3}));
    runTask(helper.playDeathVfx(cardWith("Wisp", nullptr), {2, 3}));
    runTask(pause(0));
    EXPECT_EQ(events, (std::vector<std::string>{"wait 300", "play rise at 2,3", "wait 50", "wait 250"}));
    EXPECT_FALSE(helper.queue().hasActiveAnimations());
    // The queue label is built from the moment, the card's name, the row and the column. The
    // prefixes show the path of the line: the queue wrote it and the helper put its own name in
    // front.
    EXPECT_EQ(log[0], "[GameAnimationHelper] [AnimationQueue] Animation registered: summon_vfx_Wisp_2_3 (active: 1)");
}

// Here text under "summon" is an error that names the key, whereas the nested read in
// CardAnimationConfig drops text under "casting" as if it were absent.
TEST_F(AnimationChoreographyTest, HelperFailuresEndTheirEntryWithTheErrorAndReachNoCaller) {
    EXPECT_NO_THROW(runTask(helper.playSummonVfx(cardWith("Wisp", R"({"summon": "rise"})"), {2, 3})));
    // The queue removes a failed entry in a later step. Waiting for that keeps the counts exact:
    // with the second entry already registered, the first error would report one remaining instead
    // of 0.
    spinUntil([this] { return !helper.queue().hasActiveAnimations(); });
    EXPECT_NO_THROW(runTask(helper.playDeathVfx(cardWith("Wisp", R"({"death": {"duration_ms": 1.5}})"), {2, 3})));
    runTask(pause(0));
    runTask(pause(0));
    EXPECT_FALSE(helper.queue().hasActiveAnimations());
    const std::vector<std::string> errors = {
        "[GameAnimationHelper] [AnimationQueue] Animation error: summon_vfx_Wisp_2_3 - vfx_config: \"summon\" must "
        "be a map (remaining: 0)",
        "[GameAnimationHelper] [AnimationQueue] Animation error: death_vfx_Wisp_2_3 - vfx_config: \"duration_ms\" "
        "must be a whole number (remaining: 0)",
    };
    std::vector<std::string> found;
    // Registration and other lines share the log, so the errors are picked out before their number
    // and order are compared.
    for (const auto& line : log) {
        if (line.find("Animation error") != std::string::npos) {
            found.push_back(line);
        }
    }
    EXPECT_EQ(found, errors);
}

// Melee with a sun item: the slash lasts 300 ms, then the item's effect flies from the attacker
// and the damage effect ends with 200 ms. The projectile attacker uses the generic effect with a
// source, and the damage effect starts without a wait between them.
TEST_F(AnimationChoreographyTest, HelperAttackVfxForMeleeProjectileAndEquippedItems) {
    auto melee = unitOf(cardWith("Knight", nullptr), {1, 1});
    auto item = cardWith("Sunblade", R"({"on_equipped_unit_attacks": {"vfx_id_sun": "glint_sun"}})");
    melee->equippedItems.insert_or_assign(0, EquippedItem(item));
    // The last argument is the sun phase, as the log line below prints it; when it is true the
    // item's "vfx_id_sun" is played.
    runTask(helper.playAttackVfx(melee, {2, 1}, true));
    runTask(pause(0));
    EXPECT_EQ(events,
              (std::vector<std::string>{"play attack_slash at 2,1", "wait 300", "play glint_sun at 2,1 from 1,1",
                                        "play damage_received at 2,1", "wait 200"}));

    events.clear();
    auto archer = unitOf(cardWith("Archer", nullptr, true), {1, 1});
    runTask(helper.playAttackVfx(archer, {4, 1}, false));
    runTask(pause(0));
    EXPECT_EQ(events, (std::vector<std::string>{"play attack_generic at 4,1 from 1,1", "play damage_received at 4,1",
                                                "wait 200"}));
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "[GameAnimationHelper] playAttackVfx: Archer -> Position(4, 1) (vfx=attack_generic, "
                        "projectile=true, sunPhase=false)"),
              log.end());
}

TEST_F(AnimationChoreographyTest, HelperAttackAndDeathCallTheirCallbacksOnceAndLogThroughTheHelper) {
    auto attacker = unitOf(cardWith("Knight", R"({"attack": {"vfx_id": "swing", "duration_ms": 100}})"), {1, 1});
    // The target's "death" is text instead of a map, so the removal below is called on the path
    // without a readable death moment, and its queue entry must still complete.
    auto target = unitOf(cardWith("Golem", R"({"death": "fall"})"), {2, 1});
    // Counters rather than recorded events, since the number of calls is what matters: 0 would
    // leave the game waiting, 2 would apply the hit or the removal twice.
    int applied = 0;
    int removed = 0;
    runTask(helper.playAttackAnimation(
        attacker, std::nullopt, [&] { ++applied; }, target));
    runTask(helper.playDeathAnimation([&] { ++removed; }, target));
    runTask(pause(0));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(helper.queue().hasActiveAnimations());
    // Lines are compared whole, so the arrow character here and the "->" in playAttackVfx's line
    // are not interchangeable. An absent manifest prints as "null".
    for (const char* line :
         {"[GameAnimationHelper] playAttackAnimation: Knight → Golem (manifest=null)",
          "[GameAnimationHelper] [AnimationQueue] Animation registered: attack_Knight_to_Golem "
          "(active: 1)",
          "[GameAnimationHelper] [AnimationOrchestrator] playAttack complete",
          "[GameAnimationHelper] playDeathAnimation: Golem at Position(2, 1)",
          "[GameAnimationHelper] [AnimationQueue] Animation completed: death_Golem_2_1 (remaining: 0)"}) {
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    }
}

} // namespace
} // namespace zd::test
