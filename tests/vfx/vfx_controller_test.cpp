// The effect runner on a recording audio engine and a manual clock: the running table and its
// ids, the layers' screen effects and sounds at their delays, the cleanup that ends effects and
// stops their sounds, the composed plays and the ability sequences.

#include "../audio/audio_test_fixture.h"
#include "support/manual_vfx_clock.h"
#include "vfx/vfx_built_in_effects.h"
#include "vfx/vfx_controller.h"
#include "vfx/vfx_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::test {
namespace {

// An effect whose layers are given; a definition of no layers runs its total duration.
VfxDefinition effectOf(const std::string& id, std::vector<VfxLayer> layers = {}, double total = 1.0) {
    // Times are in seconds here, while the manual clock advances in milliseconds. The total
    // matters for layers of no length as well: two layers of 0 s with a total of 0.5 are expected
    // to run for 500 ms.
    VfxDefinition definition;
    definition.id = id;
    definition.layers = std::move(layers);
    definition.total_duration = total;
    return definition;
}

VfxLayer layerOf(double delay, double duration, std::optional<std::string> sfx = std::nullopt,
                 std::optional<VfxScreenConfig> screen = std::nullopt) {
    VfxLayer layer;
    layer.delay = delay;
    layer.duration = duration;
    layer.sfx_id = std::move(sfx);
    layer.screen = std::move(screen);
    return layer;
}

// The intensity doubles as a label: the recorded screen events print nothing else, so tests give
// each flash a different one.
VfxScreenConfig flashOf(double intensity) {
    VfxScreenConfig config;
    config.flash = true;
    config.flash_intensity = intensity;
    return config;
}

// The asset path follows from the id, so "hum" is played as "assets/audio/sfx/hum.wav" and a
// recorded call can be traced back to its sound.
SfxDefinition soundOf(const std::string& id, bool loop = false) {
    SfxDefinition sound;
    sound.id = id;
    sound.asset_path = "assets/audio/sfx/" + id + ".wav";
    sound.loop = loop;
    return sound;
}

// Lets a test start a task and go on moving the clock while it waits. The optional stays empty
// until the task completes, which is how tests tell a waiting sequence from a finished one. The
// result is written through the pointer after a suspension, so the optional has to outlive the
// task.
template <typename T> QCoro::Task<void> keepResult(QCoro::Task<T> task, std::optional<T>* out) {
    out->emplace(co_await std::move(task));
}

// Joins a real controller to the recording audio engine of the base fixture. The cleanup is left
// off here, so a test that wants effects to end must call initialize on the controller itself; in
// the others, effects stay in the running table.
class VfxControllerTest : public AudioFixture {
protected:
    void SetUp() override {
        // The base fixture goes first because the controller's plays need the engine and the audio
        // set up by it.
        AudioFixture::SetUp();
        initAudio();
        controller = std::make_unique<VfxController>(vfxClock);
        controller->onLog = [this](const std::string& line) { log.push_back(line); };
        subscriptions();
    }
    void TearDown() override {
        // The controller goes before the audio fixture is torn down, so that its timer and pending
        // sounds do not outlast the engine they use.
        controller.reset();
        AudioFixture::TearDown();
    }

    // Every event of the three streams, in the order delivered.
    void subscriptions() {
        // All three listeners append to one list, which lets a test compare the order between
        // streams, such as a start coming before its first flash.
        started = controller->onEffectStarted().listen(
            [this](const VfxInstance& instance) { events.push_back("started " + instance.id); });
        ended = controller->onEffectEnded().listen([this](const std::string& id) { events.push_back("ended " + id); });
        screen = controller->onScreenEffect().listen([this](const VfxScreenConfig& config) {
            events.push_back("screen " + formatNumber(config.flash_intensity));
        });
    }

    // The effect clock wraps this same fixture clock, so one call moves the effect timers and
    // whatever else runs on it.
    void advance(int64_t ms) { clock.advance(ms); }
    // These filter the engine's recorded calls, so they show what reached the engine and not
    // merely what the controller was asked to do.
    std::vector<std::string> plays() const { return engine->callsStartingWith("play "); }
    std::vector<std::string> stops() const { return engine->callsStartingWith("stop "); }
    std::vector<std::string> logWith(const std::string& fragment) const {
        std::vector<std::string> found;
        std::copy_if(log.begin(), log.end(), std::back_inserter(found),
                     [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
        return found;
    }

    // Declared before the controller, which is built on it, so that the clock is destroyed after
    // the controller.
    ManualVfxClock vfxClock{clock};
    std::unique_ptr<VfxController> controller;
    std::vector<std::string> log;
    std::vector<std::string> events;
    BroadcastSubscription<VfxInstance> started;
    BroadcastSubscription<std::string> ended;
    BroadcastSubscription<VfxScreenConfig> screen;
};

TEST_F(VfxControllerTest, InstancesCountFromZeroAndAMissDoesNotUseANumber) {
    VfxDatabase::fillForTesting({effectOf("a"), effectOf("b"), effectOf("c")});
    // Three requests but two ids: the number is taken only once the effect has been found, so "c"
    // gets vfx_1 although it is the third call.
    const auto first = controller->play("a", {1, 2});
    const auto missing = controller->play("x", {1, 2});
    const auto second = controller->play("c", {3, 4}, Position{0, 0}, std::string("unit_7"));
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(missing);
    EXPECT_EQ(first->id, "vfx_0");
    EXPECT_EQ(second->id, "vfx_1");
    EXPECT_EQ(second->source, (Position{0, 0}));
    EXPECT_EQ(second->target, (Position{3, 4}));
    EXPECT_EQ(second->targetUnitId, "unit_7");
    // The clock has not been moved yet, so the start time is the clock's epoch.
    EXPECT_EQ(second->startTimeUs, ManualVfxClock::kEpochUs);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "[VfxController] playEffect: request.effectId=a, dbInitialized=true",
                       "[VfxController] Playing VFX: a (vfx_0)",
                       "[VfxController] playEffect: request.effectId=x, dbInitialized=true",
                       "[VfxController] VFX not found: x",
                       "[VfxController] Available VFX: a, b, c...",
                       "[VfxController] playEffect: request.effectId=c, dbInitialized=true",
                       "[VfxController] Playing VFX: c (vfx_1)",
                   }));
    // The running table keeps the order in which effects were started.
    ASSERT_EQ(controller->runningEffects().size(), 2u);
    EXPECT_EQ(controller->runningEffects()[1].id, "vfx_1");
}

TEST_F(VfxControllerTest, AMissListsTheFirstTenEffectsAndAnEmptyCatalogueNone) {
    std::vector<VfxDefinition> many;
    // Twelve effects are two more than the message lists, so e10 and e11 must be missing from it.
    for (int i = 0; i < 12; ++i) {
        many.push_back(effectOf("e" + std::to_string(i)));
    }
    VfxDatabase::fillForTesting(many);
    controller->play("zzz", {0, 0});
    EXPECT_EQ(logWith("Available VFX"),
              std::vector<std::string>{"[VfxController] Available VFX: e0, e1, e2, e3, e4, e5, e6, e7, e8, e9..."});

    log.clear();
    // Resetting also clears the initialized flag, which the first log line reports; the list after
    // it is then empty but keeps its dots.
    VfxDatabase::resetForTesting();
    controller->play("zzz", {0, 0});
    EXPECT_EQ(log,
              (std::vector<std::string>{"[VfxController] playEffect: request.effectId=zzz, dbInitialized=false",
                                        "[VfxController] VFX not found: zzz", "[VfxController] Available VFX: ..."}));
}

TEST_F(VfxControllerTest, AnEffectEndsAtTheFirstCleanupTickAtOrAfterItsDurationAndStopsItsSounds) {
    // Both layers have no length, so the effect's 0.5 s total decides when it ends.
    VfxDatabase::fillForTesting({effectOf("half", {layerOf(0, 0, "hum"), layerOf(0, 0, "buzz")}, 0.5)},
                                {soundOf("hum"), soundOf("buzz")});
    controller->initialize();
    const auto instance = controller->play("half", {2, 2});
    ASSERT_TRUE(instance);
    // Sounds are loaded by a task, so their voices exist only after the pending work has been
    // settled.
    settle();
    ASSERT_EQ(plays().size(), 2u);
    // The returned instance is a copy, but its handle list is shared with the running one, so
    // handles that arrive later appear in both.
    EXPECT_EQ(*instance->sfxHandles, (std::vector<VoiceHandle>{1, 2})) << "the caller's copy sees the handles";

    // At 450 ms the effect has 50 ms left and must survive the cleanup ticks so far; the next step
    // reaches 500 ms exactly, where a tick is expected to end it.
    advance(450);
    EXPECT_NE(controller->runningEffect("vfx_0"), nullptr);
    EXPECT_TRUE(stops().empty());
    advance(50);
    settle();
    EXPECT_EQ(controller->runningEffect("vfx_0"), nullptr);
    EXPECT_EQ(stops(), (std::vector<std::string>{"stop 1", "stop 2"}));
    // Ending an effect also empties the shared list, so copies held by callers do not keep handles
    // of stopped voices.
    EXPECT_TRUE(instance->sfxHandles->empty());
    EXPECT_EQ(events, (std::vector<std::string>{"started vfx_0", "ended vfx_0"}));
}

TEST_F(VfxControllerTest, EffectsStartedInTheSameMillisecondEndIndependently) {
    VfxDatabase::fillForTesting({effectOf("short", {}, 0.1), effectOf("long", {}, 0.3)});
    controller->initialize();
    // The long effect starts first, so the order of the ends must come from the durations: vfx_1
    // goes at 100 ms and vfx_0 at 300 ms. An entry found by start time instead of by id would
    // confuse the two.
    controller->play("long", {0, 0});
    controller->play("short", {0, 0});
    advance(100);
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"started vfx_0", "started vfx_1", "ended vfx_1"}));
    advance(200);
    settle();
    EXPECT_EQ(events.back(), "ended vfx_0");
    EXPECT_TRUE(controller->runningEffects().empty());
}

// The delayed layer is listed first on purpose. The flash of 0.3 must still go out before that of
// 0.7, as the delays decide the order and not the position in the list.
TEST_F(VfxControllerTest, ScreenEffectsGoOutAtTheirLayersDelays) {
    VfxDatabase::fillForTesting({effectOf(
        "flashes", {layerOf(0.25, 0.1, std::nullopt, flashOf(0.7)), layerOf(0, 0.4, std::nullopt, flashOf(0.3))})});
    controller->initialize();
    controller->play("flashes", {0, 0});
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"started vfx_0", "screen 0.3"}))
        << "the undelayed layer's goes out at once, after the start";
    // One millisecond short of the 0.25 s delay nothing more may have gone out, neither the second
    // flash nor an end.
    advance(249);
    EXPECT_EQ(events.size(), 2u);
    advance(1);
    settle();
    EXPECT_EQ(events.back(), "screen 0.7");
    // The later end of the two layers is 0.4 s, since 0.25 + 0.1 is only 0.35; another second
    // carries the clock well past it.
    advance(1000);
    settle();
    EXPECT_EQ(events.back(), "ended vfx_0");
}

TEST_F(VfxControllerTest, DarkBoltAsksForItsThreeSoundsAtTheirDelaysAndCutsThemAtItsEnd) {
    VfxDatabase::fillForTesting({builtin_vfx::darkBoltEffect()},
                                {soundOf("dark_cast"), soundOf("dark_projectile"), soundOf("dark_impact")});
    controller->initialize();
    const auto instance = controller->play("dark_bolt", {0, 4}, Position{4, 0});
    ASSERT_TRUE(instance);
    // Cuts the sound's name out of a recorded call by dropping the folder in front and everything
    // from ".wav" on, so "play assets/audio/sfx/dark_cast.wav" gives "dark_cast".
    const auto playedSounds = [this]() {
        std::vector<std::string> sounds;
        for (const auto& call : plays()) {
            sounds.push_back(call.substr(std::string("play assets/audio/sfx/").size(),
                                         call.find(".wav") - std::string("play assets/audio/sfx/").size()));
        }
        return sounds;
    };
    settle();
    EXPECT_EQ(playedSounds(), std::vector<std::string>{"dark_cast"});
    // Each delay is checked from both sides: one sound at 199 ms and two at 200, then two at 599
    // and three at 600.
    advance(199);
    EXPECT_EQ(playedSounds().size(), 1u);
    advance(1);
    settle();
    EXPECT_EQ(playedSounds(), (std::vector<std::string>{"dark_cast", "dark_projectile"}));
    advance(399);
    EXPECT_EQ(playedSounds().size(), 2u);
    advance(1);
    settle();
    EXPECT_EQ(playedSounds(), (std::vector<std::string>{"dark_cast", "dark_projectile", "dark_impact"}));
    EXPECT_EQ(*instance->sfxHandles, (std::vector<VoiceHandle>{1, 2, 3}));

    // 0.6 + 0.4 s of layers: gone at the tick after 1 s, every voice stopped.
    advance(450);
    settle();
    EXPECT_EQ(stops(), (std::vector<std::string>{"stop 1", "stop 2", "stop 3"}));
    EXPECT_TRUE(engine->playingVoices().empty());
}

TEST_F(VfxControllerTest, ALayerWithAnEmptySoundIdPlaysNothing) {
    // One layer has no delay and the other waits 50 ms, so the immediate and the delayed way to a
    // sound are both covered.
    VfxDatabase::fillForTesting({effectOf("quiet", {layerOf(0, 0.1, ""), layerOf(0.05, 0.1, "")})});
    LogCapture console;
    controller->play("quiet", {0, 0});
    advance(100);
    settle();
    EXPECT_TRUE(plays().empty());
    EXPECT_FALSE(console.contains("[AudioController]")) << "the sound player is not even asked";
}

// A looping voice would sound on with no effect left to stop it, so it is stopped on arrival. A
// one-shot runs out by itself and may finish.
TEST_F(VfxControllerTest, ASoundArrivingAfterItsEffectEndedIsStoppedOnlyWhenItLoops) {
    struct Case {
        const char* name;
        bool loop;
        bool stopped;
    };
    for (const Case& c : {Case{"looping", true, true}, Case{"one-shot", false, false}}) {
        SCOPED_TRACE(c.name);
        // A sound of its own per case, so each is loaded afresh.
        const std::string sound = std::string("slow_") + (c.loop ? "loop" : "once");
        VfxDatabase::fillForTesting({effectOf("brief", {layerOf(0, 0.05, sound)}, 0.05)}, {soundOf(sound, c.loop)});
        // The gate holds the load back, so it has to be in place before the play asks for the
        // sound.
        engine->loadGate.emplace();
        controller->initialize();
        const auto instance = controller->play("brief", {0, 0});
        ASSERT_TRUE(instance);
        // The effect lasts 50 ms, so it is ended while the gate still holds its sound.
        advance(100);
        settle();
        ASSERT_EQ(controller->runningEffect(instance->id), nullptr) << "ended while its sound was loading";
        engine->loadGate->complete();
        engine->loadGate.reset();
        settle();
        ASSERT_FALSE(engine->voices.empty());
        // The voice from this round is the last one in the table; the path check below confirms
        // that it belongs to this case.
        const auto& [handle, voice] = *engine->voices.rbegin();
        EXPECT_EQ(voice.path, "assets/audio/sfx/" + sound + ".wav");
        EXPECT_EQ(engine->isVoiceHandleValid(handle), !c.stopped);
        // The late voice is not entered in the list in either case, because the effect that would
        // have stopped it is gone.
        EXPECT_TRUE(instance->sfxHandles->empty());
        // The next round calls initialize on the same controller, so the timer is stopped here
        // first.
        controller->stopCleanup();
    }
}

TEST_F(VfxControllerTest, TheCleanupStopsAndCountsItsTimers) {
    // The count is shared by all controllers, so the test compares against its value on entry
    // instead of against zero.
    const int before = VfxController::runningCleanupCount();
    controller->initialize();
    EXPECT_TRUE(controller->isCleanupRunning());
    EXPECT_EQ(VfxController::runningCleanupCount(), before + 1);
    VfxDatabase::fillForTesting({effectOf("a", {}, 0.01)});
    controller->stopCleanup();
    EXPECT_FALSE(controller->isCleanupRunning());
    EXPECT_EQ(VfxController::runningCleanupCount(), before);
    controller->play("a", {0, 0});
    // Half a second is fifty times the effect's 10 ms, which leaves a running cleanup ample ticks
    // to remove it.
    advance(500);
    EXPECT_EQ(controller->runningEffects().size(), 1u) << "nothing ends an effect once the cleanup is stopped";

    auto other = std::make_unique<VfxController>(vfxClock);
    other->initialize();
    EXPECT_EQ(VfxController::runningCleanupCount(), before + 1);
    other.reset();
    EXPECT_EQ(VfxController::runningCleanupCount(), before) << "a destroyed controller's timer is stopped";
}

TEST_F(VfxControllerTest, TheComposedPlaysPickTheirEffectsAndCells) {
    // The catalogue lacks "summon_fire" and "ability_heal_projectile" on purpose, so that the
    // requests for them have to fall back.
    VfxDatabase::fillForTesting({effectOf("summon_neutral"), effectOf("summon_dark"), effectOf("ability_cast_neutral"),
                                 effectOf("ability_cast_light"), effectOf("ability_heal_small"),
                                 effectOf("ability_heal_beam"), effectOf("ability_damage_small"),
                                 effectOf("damage_received"), effectOf("bolt")});
    const Position caster{5, 5};
    const Position target{2, 3};
    // Source and suit default to none, so a row that leaves them out asserts that the played
    // instance carries neither.
    struct Case {
        const char* name;
        std::function<std::optional<VfxInstance>()> play;
        std::string effect;
        std::optional<Position> source = std::nullopt;
        std::optional<std::string> suit = std::nullopt;
    };
    // Whether a heal flies is decided by the size asked for and not by the effect found.
    // "projectile" falls back to the small heal yet keeps the caster as source, while "small"
    // plays the same effect without one.
    const std::vector<Case> cases = {
        {"summon by karma", [&] { return controller->playSummon(target, "dark", "spades"); }, "summon_dark",
         std::nullopt, "spades"},
        {"summon falls back", [&] { return controller->playSummon(target, "fire", std::nullopt); }, "summon_neutral",
         std::nullopt, std::nullopt},
        {"cast by karma", [&] { return controller->playAbilityCast(target, "light"); }, "ability_cast_light"},
        {"cast of no karma", [&] { return controller->playAbilityCast(target, ""); }, "ability_cast_neutral"},
        {"beam heal flies", [&] { return controller->playAbilityHeal(target, caster, "beam"); }, "ability_heal_beam",
         caster},
        {"projectile heal falls back and flies",
         [&] { return controller->playAbilityHeal(target, caster, "projectile"); }, "ability_heal_small", caster},
        {"small heal stays", [&] { return controller->playAbilityHeal(target, caster, "small"); },
         "ability_heal_small"},
        {"damage ignores the caster", [&] { return controller->playAbilityDamage(target, caster); },
         "ability_damage_small"},
        {"damage received", [&] { return controller->playDamageReceived(target); }, "damage_received"},
        {"projectile", [&] { return controller->playProjectile("bolt", caster, target); }, "bolt", caster},
        {"damage from a source", [&] { return controller->playDamage("bolt", target, caster); }, "bolt", caster},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto instance = c.play();
        ASSERT_TRUE(instance);
        EXPECT_EQ(instance->definition->id, c.effect);
        EXPECT_EQ(instance->target, target);
        EXPECT_EQ(instance->source, c.source);
        EXPECT_EQ(instance->suit, c.suit);
    }

    // Cleared so that the first and last lines belong to playDamage, which logs before and after
    // the lines of the play inside it.
    log.clear();
    EXPECT_FALSE(controller->playDamage("nothing", target));
    EXPECT_EQ(log.front(), "[VfxController] playDamage called: effectId=nothing, position=Position(2, 3)");
    EXPECT_EQ(log.back(), "[VfxController] playDamage failed - no instance created");
    // With an empty catalogue the fallback effects are missing too, so the composed plays return
    // nothing.
    VfxDatabase::resetForTesting();
    EXPECT_FALSE(controller->playSummon(target, "dark", std::nullopt));
    EXPECT_FALSE(controller->playAbilityHeal(target, caster, "beam"));
}

// The catalogue of the ability sequences: casts, a heal beam of 0.8 s, a bolt that needs a source
// (0.6 s) and a burst that does not (0.3 s).
class VfxSequenceTest : public VfxControllerTest {
protected:
    // Extends the controller fixture without starting the cleanup. Played effects therefore stay
    // in the running table, which played() relies on to look them up.
    void SetUp() override {
        VfxControllerTest::SetUp();
        VfxDefinition bolt = effectOf("bolt", {layerOf(0.2, 0.4)});
        // The sequences pass the caster as source for such an effect, unless the caster stands on
        // the target cell.
        bolt.requires_source = true;
        VfxDatabase::fillForTesting(
            {effectOf("ability_cast_neutral"), effectOf("ability_cast_dark"), effectOf("glow_cast"),
             effectOf("ability_heal_small", {layerOf(0, 0.9)}), effectOf("ability_heal_beam", {layerOf(0.3, 0.5)}),
             effectOf("ability_damage_small", {layerOf(0, 0.4)}), bolt, effectOf("burst", {layerOf(0, 0.3)})});
    }

    // The effects played so far: "id@target<source".
    std::vector<std::string> played() const {
        // Rebuilds the plays from the log, which has their order, and from the running table,
        // which has their cells. Each logged id must still be running, so this cannot be used once
        // a cleanup has ended effects.
        std::vector<std::string> out;
        for (const std::string& line : log) {
            const std::string marker = "[VfxController] Playing VFX: ";
            if (line.rfind(marker, 0) == 0) {
                // The id stands between the last pair of brackets. The start skips the opening one
                // and the 2 leaves both out of the length, so "bolt (vfx_1)" gives "vfx_1".
                const std::string id = line.substr(line.rfind('(') + 1, line.size() - line.rfind('(') - 2);
                const VfxInstance* instance = controller->runningEffect(id);
                out.push_back(instance->definition->id + "@" + instance->target.toString() +
                              (instance->source ? "<" + instance->source->toString() : ""));
            }
        }
        return out;
    }

    // Runs the sequence on the manual clock: nothing of the target before 500 ms, then its total.
    int runSequence(QCoro::Task<int> sequence) {
        // The total is the length the sequence reports, not the time it waits: a result of 1100 is
        // already there at 500 ms, and the caller is left to wait for the rest.
        std::optional<int> total;
        keepResult(std::move(sequence), &total);
        advance(499);
        EXPECT_FALSE(total) << "the sequence waits its 500 ms";
        advance(1);
        settle();
        EXPECT_TRUE(total);
        // The -1 matches no expected total, so a sequence that never completed fails the caller's
        // comparison too.
        return total.value_or(-1);
    }

    const Position caster{6, 1};
    const Position target{1, 6};
};

TEST_F(VfxSequenceTest, TheAbilitySequenceCastsWaitsThenPlaysTheTarget) {
    struct Case {
        const char* name;
        std::string effect;
        Position to;
        int total;
        std::vector<std::string> played;
    };
    // Each total is the 500 ms wait plus the target effect's length: 500 + 600 for the bolt, 500 +
    // 300 for the burst, and the bare 500 when the effect is unknown.
    const std::vector<Case> cases = {
        {"needs a source",
         "bolt",
         target,
         1100,
         {"ability_cast_dark@Position(6, 1)", "bolt@Position(1, 6)<Position(6, 1)"}},
        {"same cell plays without source",
         "bolt",
         caster,
         1100,
         {"ability_cast_dark@Position(6, 1)", "bolt@Position(6, 1)"}},
        {"no source needed", "burst", target, 800, {"ability_cast_dark@Position(6, 1)", "burst@Position(1, 6)"}},
        {"unknown effect", "nope", target, 500, {"ability_cast_dark@Position(6, 1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, since played() reads the whole log and would list the earlier
        // cases again.
        log.clear();
        EXPECT_EQ(runSequence(controller->playAbilitySequence(caster, "dark", c.effect, c.to)), c.total);
        EXPECT_EQ(played(), c.played);
        EXPECT_EQ(log.front(), "[VfxController] playAbilitySequence: caster=Position(6, 1), target=" + c.to.toString() +
                                   ", karma=dark, effect=" + c.effect);
    }
    // Only the last case's lines are left after the clearing, and that is the case with the
    // unknown effect.
    EXPECT_EQ(logWith("Warning"), std::vector<std::string>{"[VfxController] Warning: Target effect not found: nope"});
}

TEST_F(VfxSequenceTest, TheHealSequenceBySize) {
    // The small heal counts as a fixed 500 ms after the wait although its layer lasts 0.9 s. There
    // is no cast effect for "fire", so the neutral one is played.
    EXPECT_EQ(runSequence(controller->playHealAbilitySequence(caster, "small", "fire", target)), 1000)
        << "whatever the heal's own length";
    EXPECT_EQ(played(),
              (std::vector<std::string>{"ability_cast_neutral@Position(6, 1)", "ability_heal_small@Position(1, 6)"}));
    EXPECT_EQ(log.front(), "[VfxController] playHealAbilitySequence: caster=Position(6, 1), target=Position(1, 6), "
                           "karma=fire, size=small");

    log.clear();
    // The beam counts with its own length, 0.3 + 0.5 s after the wait, which makes 1300.
    EXPECT_EQ(runSequence(controller->playHealAbilitySequence(caster, "beam", "dark", target)), 1300);
    EXPECT_EQ(played(),
              (std::vector<std::string>{"ability_cast_dark@Position(6, 1)", "ability_heal_beam@Position(1, 6)"}))
        << "the beam needs no source by its definition";

    log.clear();
    // Unlike playAbilityHeal, the sequence does not fall back to the small heal. It warns and
    // reports only the wait.
    EXPECT_EQ(runSequence(controller->playHealAbilitySequence(caster, "projectile", "dark", target)), 500)
        << "there is no projectile heal";
    EXPECT_EQ(logWith("Warning"),
              std::vector<std::string>{"[VfxController] Warning: Target effect not found: ability_heal_projectile"});
}

TEST_F(VfxSequenceTest, TheCustomSequenceReadsItsConfiguration) {
    struct Case {
        const char* name;
        Json config;
        int total;
        std::vector<std::string> played;
    };
    // "burst" is the effect passed as default, and it stands wherever the configuration names no
    // target. The bolt gets the caster as source even with useProjectile false, because its
    // definition requires one; an unknown target gives 500 + 400 for the small damage.
    const std::vector<Case> cases = {
        {"empty: karma cast and the default",
         Json::object(),
         800,
         {"ability_cast_dark@Position(6, 1)", "burst@Position(1, 6)"}},
        {"own cast", Json{{"castEffectId", "glow_cast"}}, 800, {"glow_cast@Position(6, 1)", "burst@Position(1, 6)"}},
        {"unknown cast falls back to the karma",
         Json{{"castEffectId", "missing"}},
         800,
         {"ability_cast_dark@Position(6, 1)", "burst@Position(1, 6)"}},
        {"projectile flies from the caster",
         Json{{"useProjectile", true}},
         800,
         {"ability_cast_dark@Position(6, 1)", "burst@Position(1, 6)<Position(6, 1)"}},
        {"own target",
         Json{{"targetEffectId", "bolt"}, {"useProjectile", false}},
         1100,
         {"ability_cast_dark@Position(6, 1)", "bolt@Position(1, 6)<Position(6, 1)"}},
        {"unknown target: the small damage",
         Json{{"targetEffectId", "gone"}},
         900,
         {"ability_cast_dark@Position(6, 1)", "ability_damage_small@Position(1, 6)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(runSequence(controller->playCustomAbilitySequence(caster, "burst", "dark", target, c.config)),
                  c.total);
        EXPECT_EQ(played(), c.played);
        EXPECT_EQ(log.front(), "[VfxController] playCustomAbilitySequence: caster=Position(6, 1), "
                               "target=Position(1, 6), config=" +
                                   c.config.dump());
    }
    // The last case is the one that names an unknown target, and the log holds only its lines by
    // now.
    EXPECT_EQ(logWith("Warning"),
              std::vector<std::string>{"[VfxController] Warning: Custom effect not found: gone, using default"});
}

TEST_F(VfxSequenceTest, ACustomConfigurationOfTheWrongTypesPlaysNothing) {
    for (const Json& config : {Json{{"castEffectId", 3}}, Json{{"targetEffectId", Json::array()}},
                               Json{{"useProjectile", "yes"}}, Json::array()}) {
        SCOPED_TRACE(config.dump());
        log.clear();
        std::optional<int> total;
        // The clock is not moved in this test: the total must be there as soon as the call
        // returns. The configuration is thus read before the cast is played, and a bad value
        // leaves nothing half done.
        keepResult(controller->playCustomAbilitySequence(caster, "burst", "dark", target, config), &total);
        EXPECT_EQ(total, 0) << "ends at once";
        EXPECT_TRUE(played().empty());
        EXPECT_EQ(logWith("bad config").size(), 1u);
    }
}

TEST_F(VfxSequenceTest, ADestroyedControllerEndsItsWaitsQuietly) {
    std::optional<int> total;
    // The sequence has played its cast and now waits on the clock with its target still to come.
    keepResult(controller->playAbilitySequence(caster, "dark", "bolt", target), &total);
    VfxDatabase::fillForTesting({effectOf("late", {layerOf(0.2, 0.1, "ping", flashOf(0.5))})}, {soundOf("ping")});
    controller->play("late", {0, 0});
    // Drops the start of "late", so that anything found at the end was sent after the controller
    // had gone.
    events.clear();
    controller.reset();
    // 600 ms passes both the sequence's 500 ms wait and the 200 ms delay of the sound and the
    // flash, so each of those waits comes due without its controller.
    advance(600);
    settle();
    EXPECT_EQ(total, 500) << "completes without playing its target";
    EXPECT_TRUE(plays().empty()) << "the delayed sound stays unplayed";
    EXPECT_TRUE(events.empty());
}

// An offset that is not given keeps the instance's own value, so the copy still has the target
// offset of 5, 6. For the elapsed time, 1,234,999 microseconds are cut to 1234 ms and then given
// as 1.234 s.
TEST(VfxInstanceTest, ScreenPositionsShareTheHandlesAndKeepWhatIsNotGiven) {
    VfxInstance instance;
    instance.id = "vfx_3";
    instance.startTimeUs = 1'000'000;
    instance.targetOffset = QPointF(5, 6);
    const VfxInstance copy = instance.withScreenPositions(QPointF(1, 2), std::nullopt);
    EXPECT_EQ(copy.sourceOffset, QPointF(1, 2));
    EXPECT_EQ(copy.targetOffset, QPointF(5, 6));
    // Added after the copy was made, so finding it there proves that the list is shared and not
    // duplicated.
    instance.sfxHandles->push_back(9);
    EXPECT_EQ(*copy.sfxHandles, std::vector<VoiceHandle>{9});
    // Whole milliseconds only.
    EXPECT_DOUBLE_EQ(copy.elapsedAt(1'000'000 + 1'234'999), 1.234);
}

} // namespace
} // namespace zd::test
