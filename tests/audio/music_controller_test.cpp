/*
 * Checks how music contexts are read from their configuration, switched, cross-faded, retried
 * after failures and stopped. Tests usually write a configuration, start the sound-effect player,
 * then load the music controller and switch contexts through it. The fake engine records each call
 * as text and can be told to refuse a load or a start, while the manual clock decides when track
 * timers fire. Since unawaited tasks need turns of the event loop, the helpers settle after each
 * switch and clock step, and only then are the log, the engine calls and the controller's state
 * compared.
 */
#include "audio/audio_test_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// Full asset paths, as the fake engine keys its lengths and errors; the contexts below name the
// same tracks by file name only.
const std::string kA = "assets/audio/music/a.wav";
const std::string kB = "assets/audio/music/b.wav";

// Contexts for the playback tests: one looping track, two looping tracks, two played once, a
// context with a track that cannot load, and one without tracks.
const char* kContexts = R"({"contexts": {
    "solo": {"tracks": ["solo.wav"]},
    "pair": {"tracks": ["a.wav", "b.wav"]},
    "once": {"tracks": ["a.wav", "b.wav"], "loop": false},
    "broken": {"tracks": ["bad.wav"]},
    "empty": {}
}})";

// Adds one playable effect, one undecodable track and shortcuts for driving the controller. Tests
// that check a switch or a timer go through switchTo and advance, so that background work has
// finished before they look.
class MusicControllerTest : public test::AudioFixture {
protected:
    // The base class resets the effect catalogue, so it must run before the effect is defined.
    void SetUp() override {
        AudioFixture::SetUp();
        defineSounds(R"([{"id": "ping", "asset_path": "assets/ping.wav"}])");
        engine->loadErrors["assets/audio/music/bad.wav"] = "cannot decode";
    }

    // The configuration has to be on disk before init reads it. The effect player is started too,
    // because without its engine setContext does nothing. Log lines from loading are silenced so
    // that a later LogCapture starts with the switch itself.
    void initMusic(const std::string& config = kContexts) {
        assets.write(MusicController::kConfigPath, config);
        initAudio();
        LogSilence quiet;
        runTask(music().init());
    }

    // The awaited switch may leave tasks running that nobody awaits; settling lets them finish, so
    // calls and log lines are complete on return.
    void switchTo(const std::string& name) {
        runTask(music().setContext(name));
        settle();
    }

    // Moves the manual clock on and lets what the timers started run.
    void advance(int64_t ms) {
        // Moving the clock only makes timers due; the tasks they start still need event loop
        // turns, which settle gives.
        clock.advance(ms);
        settle();
    }

    std::vector<std::string> playingPaths() const {
        std::vector<std::string> paths;
        for (const auto& voice : engine->playingVoices()) {
            paths.push_back(voice.path);
        }
        return paths;
    }

    // Keeps the controller's own lines, for tests where other components may log during the same
    // switch.
    std::vector<std::string> musicLines(const LogCapture& log) const { return linesWith(log, "[MusicController] "); }
};

// Tests the counters alone, without players or an engine, hence a plain TEST and not the fixture.
TEST(MusicRetryBudget, CountsLoadFailuresAndContextRetriesToTheirLimits) {
    MusicRetryBudget budget;
    // A path is dropped by its third failure in a row; a success in between starts it over.
    EXPECT_FALSE(budget.recordLoadFailure("p"));
    EXPECT_FALSE(budget.recordLoadFailure("p"));
    budget.recordLoadSuccess("p");
    EXPECT_EQ(budget.loadAttempts("p"), 0);
    // Elements of a braced list are evaluated left to right, so the four failures are recorded in
    // the order written. Counting restarts from 0 after the success: failures 1 and 2 return
    // false, 3 returns true, 4 returns false again.
    const std::vector<bool> drops = {budget.recordLoadFailure("p"), budget.recordLoadFailure("p"),
                                     budget.recordLoadFailure("p"), budget.recordLoadFailure("p")};
    EXPECT_EQ(drops, (std::vector<bool>{false, false, true, false})) << "only the dropping call says so";
    EXPECT_TRUE(budget.isPathAbandoned("p"));
    // The fourth failure does not raise the count past the limit of three.
    EXPECT_EQ(budget.loadAttempts("p"), 3);
    EXPECT_FALSE(budget.isPathAbandoned("q"));

    // A context has five retries; the sixth ask gives it up.
    std::vector<std::optional<int>> retries;
    // Seven asks go one beyond the refusal, to show that the answer stays empty after the sixth.
    for (int i = 0; i < 7; ++i) {
        retries.push_back(budget.consumeContextRetry("c"));
    }
    EXPECT_EQ(retries, (std::vector<std::optional<int>>{1, 2, 3, 4, 5, std::nullopt, std::nullopt}));
    EXPECT_TRUE(budget.isContextAbandoned("c"));
    budget.recordContextSuccess("c");
    EXPECT_FALSE(budget.isContextAbandoned("c"));
    // A success clears the used retries along with the abandoned mark, so numbering begins again
    // at 1.
    EXPECT_EQ(budget.consumeContextRetry("c"), 1);
}

// Values left out and values written as null must give the same context. The audio player is not
// started here, which shows that reading the configuration does not depend on it.
TEST_F(MusicControllerTest, ReadsContextsWithTheirDefaults) {
    assets.write(MusicController::kConfigPath, R"({"contexts": {
        "empty": {},
        "cut": {"tracks": ["x.wav"], "loop": false, "volume": 0.8, "crossfade_ms": 1500.9,
                "layers": {"drums": {"tracks": ["d.wav"], "fade_in_ms": 300, "volume": 0.7}, "pad": {}}},
        "nulls": {"tracks": null, "loop": null, "volume": null, "crossfade_ms": null, "layers": null}
    }})");
    LogCapture log;
    runTask(music().init());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[MusicController] Loaded 3 music contexts"}));
    EXPECT_TRUE(music().isInitialized());
    const auto& contexts = music().contexts();
    ASSERT_EQ(contexts.size(), 3u);
    // A default-built context with only its name set is the expected result, so this follows the
    // defaults of MusicContext if they change.
    MusicContext defaults;
    defaults.name = "empty";
    EXPECT_EQ(contexts.at("empty"), defaults);
    defaults.name = "nulls";
    EXPECT_EQ(contexts.at("nulls"), defaults);
    const auto& cut = contexts.at("cut");
    EXPECT_EQ(cut.tracks, (std::vector<std::string>{"x.wav"}));
    EXPECT_FALSE(cut.loop);
    EXPECT_EQ(cut.volume, 0.8);
    // The fraction is cut off, not rounded: 1500.9 gives 1500, where rounding would give 1501.
    EXPECT_EQ(cut.crossfadeMs, 1500);
    // The "drums" layer keeps its 0.7, while "pad", given as an empty object, falls back to 0.4.
    EXPECT_EQ(cut.layers, (OrderedStringMap<MusicLayer>{{"drums", {0.7}}, {"pad", {0.4}}}));
}

// Reading stops at the first bad entry, so a valid context after it is lost too: "first" is kept,
// "second" fails and "third" is never reached. Contexts are taken in document order; sorted by
// name, "bad" would come before "ok" and nothing would be kept in that case.
TEST_F(MusicControllerTest, ABrokenConfigurationKeepsTheContextsReadBeforeIt) {
    struct Case {
        const char* name;
        // Without a value the configuration file is removed for the case.
        std::optional<std::string> config;
        std::vector<std::string> kept;
        const char* fragment;
    };
    const std::vector<Case> cases = {
        {"a number among the tracks",
         R"({"contexts": {"first": {"tracks": ["a.wav"]}, "second": {"tracks": ["b.wav", 7]}, "third": {}}})",
         {"first"},
         "contexts.second.tracks[1]"},
        {"a layer fade that is a text",
         R"({"contexts": {"x": {"layers": {"l": {"fade_in_ms": "slow"}}}}})",
         {},
         "fade_in_ms"},
        {"a context that is a list", R"({"contexts": {"ok": {}, "bad": []}})", {"ok"}, "contexts.bad"},
        {"no file", std::nullopt, {}, ""},
        {"not JSON", "{\"contexts\": ", {}, "music_config.json"},
        {"a list at the top", "[]", {}, "not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with a fresh controller, so contexts kept by the previous case cannot
        // count for this one.
        resetPlayers();
        if (c.config) {
            assets.write(MusicController::kConfigPath, *c.config);
        } else {
            // Earlier cases left their file in the shared assets folder, so it has to be deleted
            // here.
            assets.remove(MusicController::kConfigPath);
        }
        LogCapture log;
        runTask(music().init());
        ASSERT_EQ(log.lines().size(), 1u);
        // A match searched from position 0 and found at 0 means that the line starts with this
        // text.
        EXPECT_EQ(log.lines()[0].rfind("[MusicController] Failed to load music config: ", 0), 0u) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(c.fragment), std::string::npos) << log.lines()[0];
        // A failed load still counts as initialised; the controller carries on with the contexts
        // it has.
        EXPECT_TRUE(music().isInitialized());
        std::vector<std::string> kept;
        for (const auto& [name, context] : music().contexts()) {
            kept.push_back(name);
        }
        EXPECT_EQ(kept, c.kept);
    }

    // A valid object without a "contexts" key is no error: it loads zero contexts and logs the
    // normal line.
    resetPlayers();
    assets.write(MusicController::kConfigPath, R"({"other": 1})");
    LogCapture log;
    runTask(music().init());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[MusicController] Loaded 0 music contexts"}));
}

// Only the prefix with its slash marks an asset path. "assetsy.wav" merely starts with the same
// letters and so goes under the music folder.
TEST_F(MusicControllerTest, TrackEntriesResolveUnderTheMusicFolderUnlessTheyAreAssetPaths) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"battle.wav", "assets/audio/music/battle.wav"},
        {"assets/story/theme.wav", "assets/story/theme.wav"},
        {"story/theme.wav", "assets/audio/music/story/theme.wav"},
        {"assetsy.wav", "assets/audio/music/assetsy.wav"},
    };
    for (const auto& [track, path] : cases) {
        EXPECT_EQ(MusicController::resolveTrackPath(track), path) << track;
    }
}

TEST_F(MusicControllerTest, NothingSwitchesWhileTheSoundEffectPlayerHasNoEngine) {
    assets.write(MusicController::kConfigPath, kContexts);
    // The error must be set before initAudio, which is what tries to start the engine.
    engine->startError = "no device";
    initAudio();
    runTask(music().init());
    // Drops what initialisation recorded, so any call left in the list comes from the switch.
    engine->calls.clear();
    LogCapture log;
    switchTo("solo");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_FALSE(music().currentContext());
}

TEST_F(MusicControllerTest, AnUnknownContextLeavesTheMusicAsItIs) {
    initMusic();
    switchTo("solo");
    LogCapture log;
    switchTo("nowhere");
    // The request is logged before the name is looked up, and the lookup comes before any fade or
    // stop, so the running track is untouched.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[MusicController] setContext: nowhere (current: solo)",
                                                     "[MusicController] Music context not found: nowhere"}));
    EXPECT_EQ(music().currentContext(), "solo");
    EXPECT_EQ(playingPaths(), (std::vector<std::string>{"assets/audio/music/solo.wav"}));
}

TEST_F(MusicControllerTest, AOneTrackLoopingContextLoopsInTheEngineAndSchedulesNothing) {
    initMusic();
    engine->calls.clear();
    LogCapture log;
    switchTo("solo");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[MusicController] setContext: solo (current: null)",
                               "[MusicController] Playing track: solo.wav for context solo",
                               "[MusicController] Loading music source: assets/audio/music/solo.wav",
                               "[MusicController] Successfully loaded music source: assets/audio/music/solo.wav",
                               "[MusicController] Playing music: targetVol=0.3, fadeMs=2000, loop=true, tracks=1",
                               "[MusicController] Music playing successfully, handle=1, fading to 0.3 over 2000ms"}));
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"load assets/audio/music/solo.wav",
                                                       "play assets/audio/music/solo.wav volume=0.0 loop=true -> 1",
                                                       "fade 1 0.3 2000ms"}));
    EXPECT_FALSE(music().hasTrackEndTimer());
    EXPECT_EQ(music().currentTrack(), "solo.wav");

    // The same context again changes nothing.
    log.clear();
    // Asking for the current context returns before the request is even logged.
    switchTo("solo");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(MusicControllerTest, ASwitchFadesTheOldTrackOutBeforeTheNewOneFadesIn) {
    initMusic();
    switchTo("solo");
    // Both tracks get a length because the test does not rely on which one is picked first.
    engine->lengths[kA] = 10s;
    engine->lengths[kB] = 10s;
    engine->calls.clear();
    switchTo("pair");
    // The five calls are load, fade out, stop, play and fade in. Loading comes first, so a track
    // that cannot be loaded leaves the old music running; the old voice is stopped before the new
    // one starts, unlike a track change inside one context, where the fades overlap.
    ASSERT_EQ(engine->calls.size(), 5u);
    EXPECT_EQ(engine->calls[1], "fade 1 0.0 2000ms");
    EXPECT_EQ(engine->calls[2], "stop 1");
    EXPECT_EQ(engine->calls[3].rfind("play ", 0), 0u);
    EXPECT_EQ(engine->calls[4], "fade 2 0.3 2000ms");
}

TEST_F(MusicControllerTest, TwoLoopingTracksTakeTurnsTwoSecondsBeforeEachEnds) {
    initMusic();
    engine->lengths[kA] = 10s;
    engine->lengths[kB] = 10s;
    LogCapture log;
    switchTo("pair");
    // The context loops, but with two tracks a looping voice would never give way to the other, so
    // the engine is told not to loop and the controller schedules the change.
    EXPECT_TRUE(log.contains("[MusicController] Playing music: targetVol=0.3, fadeMs=2000, loop=false, tracks=2"));
    // The timer is the track length less the crossfade: 10000 - 2000 = 8000 ms.
    EXPECT_TRUE(log.contains("[MusicController] Track length: 10000ms, scheduling next track in 8000ms"));
    ASSERT_TRUE(music().currentVoice());
    std::vector<std::string> order = {engine->voice(*music().currentVoice()).path};

    // Four changes: each track comes back from the cache more than once.
    for (int change = 0; change < 4; ++change) {
        const VoiceHandle old = *music().currentVoice();
        // One millisecond short of the 8000 ms timer; the advance by 1 further down reaches it
        // exactly.
        advance(7999);
        EXPECT_EQ(music().currentVoice(), old) << "not yet";
        log.clear();
        engine->calls.clear();
        advance(1);
        ASSERT_TRUE(music().currentVoice());
        const VoiceHandle next = *music().currentVoice();
        ASSERT_NE(next, old);
        const auto& path = engine->voice(next).path;
        // The log names the track as the configuration does, so the 19 characters of
        // "assets/audio/music/" are cut from the path.
        EXPECT_TRUE(
            log.contains("[MusicController] Transitioning to next track: " + path.substr(19) + " (crossfade 2000ms)"));
        // The old track fades out over the two seconds in which the new one fades in.
        EXPECT_EQ(engine->callsStartingWith("fade " + formatNumber(old)),
                  (std::vector<std::string>{"fade " + formatNumber(old) + " 0.0 2000ms"}));
        EXPECT_EQ(engine->callsStartingWith("fade " + formatNumber(next)),
                  (std::vector<std::string>{"fade " + formatNumber(next) + " 0.3 2000ms"}));
        EXPECT_FALSE(engine->isVoiceHandleValid(old)) << "stopped once faded";
        order.push_back(path);
    }
    // The first track is not fixed, so the order is checked by comparing positions and not by
    // naming paths.
    EXPECT_NE(order[0], order[1]);
    EXPECT_EQ(order[0], order[2]) << "with two tracks the next is always the other one";
    EXPECT_EQ(order[1], order[3]);
    EXPECT_EQ(order[0], order[4]);
}

// A track of 1500 ms is shorter than the 2000 ms crossfade, so taking the crossfade off would give
// a negative delay. The controller waits for the full length instead: nothing changes at 1499 ms,
// and the next track starts at 1500 ms.
TEST_F(MusicControllerTest, AShortTrackIsFollowedAtItsEnd) {
    initMusic();
    engine->lengths[kA] = 1500ms;
    engine->lengths[kB] = 1500ms;
    LogCapture log;
    switchTo("pair");
    EXPECT_TRUE(linesWith(log, "Track length").empty());
    const VoiceHandle first = *music().currentVoice();
    advance(1499);
    EXPECT_EQ(music().currentVoice(), first);
    advance(1);
    EXPECT_NE(music().currentVoice(), first);
}

// When the engine cannot tell a length, the controller checks repeatedly whether the voice is
// still valid. Three seconds of checks change nothing while it plays; once it has finished, one
// more second is enough to notice and start the other track.
TEST_F(MusicControllerTest, WithoutALengthTheNextTrackWaitsForTheVoiceToEnd) {
    initMusic();
    engine->unknownLengths = {kA, kB};
    LogCapture log;
    switchTo("pair");
    EXPECT_EQ(linesWith(log, "falling back to poll").size(), 1u);
    EXPECT_TRUE(
        log.contains("[MusicController] Could not get track length, falling back to poll: length unknown for "));
    const VoiceHandle first = *music().currentVoice();
    advance(3000);
    EXPECT_EQ(music().currentVoice(), first) << "it still plays";
    engine->finish(first);
    advance(1000);
    ASSERT_TRUE(music().currentVoice());
    EXPECT_NE(*music().currentVoice(), first);
    EXPECT_NE(engine->voice(*music().currentVoice()).path, engine->voice(first).path);
}

TEST_F(MusicControllerTest, AContextThatDoesNotLoopPlaysOneTrackOnce) {
    initMusic();
    engine->lengths[kA] = 3s;
    engine->lengths[kB] = 3s;
    switchTo("once");
    ASSERT_TRUE(music().currentVoice());
    EXPECT_FALSE(engine->voice(*music().currentVoice()).looping);
    EXPECT_FALSE(music().hasTrackEndTimer());
    // Well past the 3 s length, so a follow-up track would have started by now if one were
    // planned.
    advance(5000);
    EXPECT_EQ(engine->callsStartingWith("play").size(), 1u);
}

// The steps build on each other. From 0.5 x 0.6 x 1.0 = 0.3, music volume 1 gives 0.5 and master
// volume 0.5 then gives 0.25, which is also the level that returns after the music mute.
TEST_F(MusicControllerTest, TheMusicFollowsTheVolumesAndItsMutesButNotTheSoundEffectMute) {
    initMusic();
    switchTo("solo");
    const VoiceHandle voice = *music().currentVoice();
    struct Step {
        const char* name;
        // Held as a function because a task begins running when it is created; each change must
        // wait for its own step.
        std::function<QCoro::Task<void>()> change;
        double volume;
    };
    const std::vector<Step> steps = {
        {"master mute", [] { return sounds().toggleMute(); }, 0.0},
        {"unmuted", [] { return sounds().toggleMute(); }, 0.3},
        {"music volume 1", [] { return sounds().setMusicVolume(1.0); }, 0.5},
        {"master volume 0.5", [] { return sounds().setMasterVolume(0.5); }, 0.25},
        {"sound-effect volume", [] { return sounds().setSfxVolume(0.1); }, 0.25},
        {"sound-effect mute", [] { return sounds().toggleSfxMute(); }, 0.25},
        {"music mute", [] { return sounds().toggleMusicMute(); }, 0.0},
        {"music unmuted", [] { return sounds().toggleMusicMute(); }, 0.25},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        engine->calls.clear();
        LogCapture log;
        runTask(step.change());
        EXPECT_EQ(engine->voice(voice).volume, step.volume);
        // The two effect-only steps must not touch the music voice at all. Wrapping in std::string
        // makes this a comparison of text and not of pointers.
        const bool heard =
            step.name != std::string("sound-effect volume") && step.name != std::string("sound-effect mute");
        EXPECT_EQ(engine->callsStartingWith("volume").empty(), !heard);
        if (heard) {
            EXPECT_EQ(linesWith(log, "Volume refreshed"),
                      (std::vector<std::string>{"[MusicController] Volume refreshed to " + formatNumber(step.volume) +
                                                " for context solo"}));
        }
    }
}

TEST_F(MusicControllerTest, SilentMusicIsWarnedAboutOnlyWhenNothingIsMuted) {
    initMusic();
    // Muted music also has a target of 0, but that silence is wanted, so no warning follows.
    runTask(sounds().toggleMusicMute());
    LogCapture log;
    switchTo("solo");
    EXPECT_TRUE(log.contains("[MusicController] Playing music: targetVol=0.0, fadeMs=2000, loop=true, tracks=1"));
    EXPECT_TRUE(linesWith(log, "WARNING").empty());

    // Without this stop the second switch to "solo" would be ignored as the current context.
    runTask(music().stop(0));
    runTask(sounds().toggleMusicMute());
    runTask(sounds().setMusicVolume(0.0));
    log.clear();
    switchTo("solo");
    EXPECT_EQ(linesWith(log, "WARNING"),
              (std::vector<std::string>{
                  "[MusicController] WARNING: \"solo\" will be SILENT — targetVol is 0 but audio is not muted. "
                  "context.volume=0.5 x musicVolume=0.0 x masterVolume=1.0. Check the music slider in Settings."}));
}

// The first failure comes from the switch and the next two from retries. Failures below the limit
// add no failure line from the controller; only the third is reported, and it also ends the
// retries.
TEST_F(MusicControllerTest, ATrackThatFailsToLoadIsDroppedAtItsThirdFailure) {
    initMusic();
    switchTo("solo");
    const VoiceHandle solo = *music().currentVoice();
    LogCapture log;
    switchTo("broken");
    EXPECT_EQ(musicLines(log),
              (std::vector<std::string>{"[MusicController] setContext: broken (current: solo)",
                                        "[MusicController] Playing track: bad.wav for context broken",
                                        "[MusicController] Loading music source: assets/audio/music/bad.wav"}));
    // The music that played goes on, and the new context waits for a retry.
    EXPECT_EQ(music().currentContext(), "broken");
    EXPECT_TRUE(engine->isVoiceHandleValid(solo));
    EXPECT_EQ(engine->voice(solo).volume, 0.3);
    EXPECT_EQ(music().pendingContext(), "broken");

    // No retry while a voice is current.
    runTask(music().retryPendingContext());
    EXPECT_EQ(engine->loadCount("assets/audio/music/bad.wav"), 1);

    // Frees the current voice but keeps the pending context, so the retries below really load.
    runTask(music().stop(0));
    log.clear();
    runTask(music().retryPendingContext());
    runTask(music().retryPendingContext());
    EXPECT_EQ(engine->loadCount("assets/audio/music/bad.wav"), 3);
    EXPECT_EQ(linesWith(log, "Failed to load music source"),
              (std::vector<std::string>{"[MusicController] Failed to load music source after 3 attempts: "
                                        "assets/audio/music/bad.wav (cannot decode) — disabled for this session"}));
    EXPECT_EQ(linesWith(log, "Retrying pending music context: broken").size(), 2u);
    EXPECT_FALSE(music().pendingContext()) << "a track that can never load is not retried";

    // The context now has no playable track.
    runTask(music().stop(0));
    log.clear();
    switchTo("broken");
    EXPECT_TRUE(log.contains("[MusicController] No tracks for context broken, stopping music"));
    // The dropped path is filtered out before loading, so the engine is not asked a fourth time.
    EXPECT_EQ(engine->loadCount("assets/audio/music/bad.wav"), 3);
    EXPECT_EQ(music().currentContext(), "broken");
}

TEST_F(MusicControllerTest, AContextThatFailsToStartIsGivenUpAfterFiveRetries) {
    initMusic();
    // The load succeeds and only the start is refused, so the path is never dropped and the
    // context's own limit of five retries decides.
    engine->playErrors["assets/audio/music/solo.wav"] = "refused";
    LogCapture log;
    switchTo("solo");
    EXPECT_TRUE(log.contains("[MusicController] Failed to play music track: refused"));
    EXPECT_EQ(music().pendingContext(), "solo");
    // Six asks for five retries: the sixth starts nothing, logs that the context is given up and
    // clears the pending mark.
    for (int attempt = 1; attempt <= 6; ++attempt) {
        runTask(music().retryPendingContext());
    }
    std::vector<std::string> expected;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        expected.push_back("[MusicController] Retrying pending music context: solo (attempt " +
                           std::to_string(attempt) + "/5)");
    }
    EXPECT_EQ(linesWith(log, "Retrying pending"), expected);
    EXPECT_EQ(linesWith(log, "Giving up"),
              (std::vector<std::string>{
                  "[MusicController] Giving up on music context \"solo\" after 5 retries — staying silent"}));
    EXPECT_FALSE(music().pendingContext());
    EXPECT_TRUE(music().retryBudget().isContextAbandoned("solo"));

    // Later failures of a given-up context arm nothing.
    runTask(music().stop(0));
    // The start fails again, yet the context stays abandoned, so nothing is left pending.
    switchTo("solo");
    EXPECT_FALSE(music().pendingContext());
}

TEST_F(MusicControllerTest, ASoundThatStartsRetriesThePendingMusic) {
    initMusic();
    engine->loadErrors["assets/audio/music/solo.wav"] = "busy";
    switchTo("solo");
    EXPECT_EQ(music().pendingContext(), "solo");
    engine->loadErrors.erase("assets/audio/music/solo.wav");

    // A refused sound does not retry; one that starts does.
    runTask(sounds().toggleSfxMute());
    runTask(sounds().playSfx("ping"));
    settle();
    EXPECT_FALSE(music().currentVoice());
    runTask(sounds().toggleSfxMute());
    LogCapture log;
    runTask(sounds().playSfx("ping"));
    settle();
    // Attempt 1 shows that the refused sound did not use up a retry.
    EXPECT_TRUE(log.contains("[MusicController] Retrying pending music context: solo (attempt 1/5)"));
    ASSERT_TRUE(music().currentVoice());
    EXPECT_EQ(engine->voice(*music().currentVoice()).path, "assets/audio/music/solo.wav");
    EXPECT_FALSE(music().pendingContext());
}

TEST_F(MusicControllerTest, StopFadesOutAndForgetsTheContextButNotThePendingRetry) {
    initMusic();
    LogCapture log;
    runTask(music().stop());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[MusicController] Stopping music (context=null, fadeOut=1500ms)"}));

    switchTo("solo");
    const VoiceHandle voice = *music().currentVoice();
    log.clear();
    engine->calls.clear();
    // Goes through the effect player to show that it ends in the same stop, with the same default
    // fade of 1500 ms.
    runTask(sounds().stopMusic());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[MusicController] Stopping music (context=solo, fadeOut=1500ms)"}));
    EXPECT_EQ(engine->calls,
              (std::vector<std::string>{"fade " + formatNumber(voice) + " 0.0 1500ms", "stop " + formatNumber(voice)}));
    EXPECT_FALSE(music().currentContext() || music().currentVoice() || music().currentTrack());

    switchTo("broken");
    runTask(music().stop(0));
    EXPECT_EQ(music().pendingContext(), "broken");
    EXPECT_FALSE(music().currentContext());

    // Stopping without a fade and a voice that cannot be stopped are both quiet.
    switchTo("solo");
    const VoiceHandle again = *music().currentVoice();
    // The voice ends before the stop, so its handle is no longer valid. The controller still asks
    // for the fade and the stop, and the refusal adds no log line beyond the usual one.
    engine->finish(again);
    engine->calls.clear();
    log.clear();
    runTask(music().stop(0));
    EXPECT_EQ(engine->calls,
              (std::vector<std::string>{"fade " + formatNumber(again) + " 0.0 0ms", "stop " + formatNumber(again)}));
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(music().currentVoice());
}

TEST_F(MusicControllerTest, OverlappingSwitchesTakeTurns) {
    initMusic();
    engine->lengths[kA] = 10s;
    engine->lengths[kB] = 10s;
    // Holds the first switch in the middle of its load, so the second one is asked for while the
    // first is unfinished.
    engine->loadGate.emplace();
    LogCapture log;
    bool firstDone = false;
    bool secondDone = false;
    // The flag is passed as a parameter and not captured: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement.
    auto first = [](bool* done) -> QCoro::Task<void> {
        co_await music().setContext("solo");
        *done = true;
    }(&firstDone);
    auto second = [](bool* done) -> QCoro::Task<void> {
        co_await music().setContext("pair");
        *done = true;
    }(&secondDone);
    settle();
    // The three lines are the request, the chosen track and the start of loading, all for "solo".
    // The second switch does not even log its request until its turn comes.
    EXPECT_EQ(musicLines(log).size(), 3u) << "the second switch waits for the first";
    EXPECT_TRUE(linesWith(log, "pair").empty());

    engine->loadGate->complete();
    // Removes the gate after opening it, so the load for the second switch finds none in its way.
    engine->loadGate.reset();
    ASSERT_TRUE(test::spinUntil([&] { return firstDone && secondDone; }));
    settle();
    EXPECT_EQ(music().currentContext(), "pair");
    const auto playing = playingPaths();
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_NE(playing[0], "assets/audio/music/solo.wav");
    // The second switch sees "solo" as current, so it read the state only after the first had
    // finished.
    EXPECT_EQ(linesWith(log, "setContext: pair (current: solo)").size(), 1u);
}

} // namespace
} // namespace zd
