/*
 * Checks the audio controller against a fake engine that records its calls and can be told to
 * fail. The tests store preferences or define sounds, start the controller, play or change
 * settings, and then compare the engine's calls and voices, the stored preferences and the exact
 * log lines. The order matters: preferences have to be in place before the start, because that is
 * when they are read. Failures are scripted by setting the engine's error fields, and tests that
 * run several cases reset the players or clear those fields between them.
 */
#include "audio/audio_test_fixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::runTask;

// One sound, "hit", of a given volume, pitch and variance.
std::string hitSound(double volume = 1.0, double pitch = 1.0, double variance = 0.0) {
    // The numbers are spliced between raw string pieces to form a JSON list with one entry, the
    // form defineSounds takes.
    return R"([{"id": "hit", "asset_path": "assets/audio/sfx/hit.wav", "volume": )" + formatNumber(volume) +
           R"(, "pitch": )" + formatNumber(pitch) + R"(, "pitch_variance": )" + formatNumber(variance) + "}]";
}

// Playing is a coroutine, so the helper runs it to its end and hands back the voice, or nothing
// when the sound was refused or failed.
class AudioControllerTest : public test::AudioFixture {
protected:
    std::optional<VoiceHandle> play(const std::string& id) { return runTask(audio().playSfx(id)); }
};

TEST_F(AudioControllerTest, FirstRunStartsTheEngineWithTheDefaultSettings) {
    LogCapture log;
    runTask(audio().init());
    // The whole log is compared, so any further line written during the start fails the test.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[AudioController] Audio engine initialized",
                               "[AudioController] Volume settings: master=1.0, sfx=1.0, music=0.6, muted=false"}));
    EXPECT_TRUE(audio().isInitialized());
    EXPECT_FALSE(audio().isHeadless());
    EXPECT_FALSE(audio().isSfxMuted() || audio().isMusicMuted());

    // A second init does nothing.
    runTask(audio().init());
    // Two calls to init leave a single start in the engine's record.
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"start"}));
}

// Each case writes a set of preferences, starts a fresh controller and compares all six settings,
// including the ones expected to stay at their defaults.
TEST_F(AudioControllerTest, StoredSettingsAreTakenAsStoredUntilAValueOfAnotherType) {
    struct Case {
        const char* stored;
        double master, sfx, music;
        bool muted, sfxMuted, musicMuted;
    };
    // The cases show that reading stops at the first value of the wrong type. In the third, 0.25
    // is taken, "loud" stops the reading, and so the music stays at 0.6 although 0.1 is stored. In
    // the last, the music volume 0.2 comes before the bad mute and is kept, while the sound mute
    // after it is not read.
    const std::vector<Case> cases = {
        {R"({})", 1.0, 1.0, 0.6, false, false, false},
        // Values are not clamped on reading; an integer counts as a number.
        {R"({"audio_master_volume": 1, "audio_sfx_volume": 0.7, "audio_music_volume": 1.5, "audio_muted": true,
             "audio_sfx_muted": true, "audio_music_muted": true})",
         1.0, 0.7, 1.5, true, true, true},
        // A text where a volume belongs ends the reading: what comes after is never read.
        {R"({"audio_master_volume": 0.25, "audio_sfx_volume": "loud", "audio_music_volume": 0.1, "audio_muted": true})",
         0.25, 1.0, 0.6, false, false, false},
        {R"({"audio_music_volume": 0.2, "audio_muted": 1, "audio_sfx_muted": true})", 1.0, 1.0, 0.2, false, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        resetPlayers();
        const auto document = nlohmann::ordered_json::parse(c.stored);
        Preferences::instance().clear();
        for (const auto& [key, value] : document.items()) {
            // Each value is stored with the setter of its own JSON type. Whole numbers are told
            // apart before the last branch, or the volume 1 would be stored as a double and the
            // integer case would test nothing.
            if (value.is_boolean()) {
                Preferences::instance().setBool(key, value.get<bool>());
            } else if (value.is_string()) {
                Preferences::instance().setString(key, value.get<std::string>());
            } else if (value.is_number_integer()) {
                Preferences::instance().setInt(key, value.get<int64_t>());
            } else {
                Preferences::instance().setDouble(key, value.get<double>());
            }
        }
        initAudio();
        EXPECT_EQ(audio().masterVolume(), c.master);
        EXPECT_EQ(audio().sfxVolume(), c.sfx);
        EXPECT_EQ(audio().musicVolume(), c.music);
        EXPECT_EQ(audio().isMuted(), c.muted);
        EXPECT_EQ(audio().isSfxMuted(), c.sfxMuted);
        EXPECT_EQ(audio().isMusicMuted(), c.musicMuted);
    }
}

TEST_F(AudioControllerTest, AFailedStartReadsNothingAndRefusesEverySound) {
    // The sound is defined, so the refusal below comes from the failed start and not from a
    // missing definition.
    defineSounds(hitSound());
    Preferences::instance().setDouble(AudioController::kMasterVolumeKey, 0.3);
    engine->startError = "no audio device";
    LogCapture log;
    runTask(audio().init());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[AudioController] Failed to initialize audio engine: no audio device"}));
    EXPECT_FALSE(audio().isInitialized());
    EXPECT_EQ(audio().masterVolume(), 1.0) << "the preferences are not read";

    log.clear();
    EXPECT_FALSE(play("hit"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[AudioController] Cannot play \"hit\": init=false, headless=false, muted=false"}));
    // Stopping a voice must not reach an engine that did not start: the record still holds the one
    // start and nothing more.
    runTask(audio().stopHandle(1));
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"start"}));
}

TEST_F(AudioControllerTest, AfterAFailedStartAChangeWritesOnlyItsOwnKey) {
    // Both stored values differ from the defaults, 1.0 and false, so a save of all settings after
    // the failed start would overwrite them and be noticed.
    Preferences::instance().setDouble(AudioController::kSfxVolumeKey, 0.3);
    Preferences::instance().setBool(AudioController::kMutedKey, true);
    engine->startError = "no audio device";
    initAudio();

    runTask(audio().setMasterVolume(0.4));
    runTask(audio().toggleSfxMute());
    EXPECT_EQ(stored(AudioController::kMasterVolumeKey), "0.4");
    EXPECT_EQ(stored(AudioController::kSfxMutedKey), "true");
    // What this run never read survives it, and nothing else is written.
    EXPECT_EQ(stored(AudioController::kSfxVolumeKey), "0.3");
    EXPECT_EQ(stored(AudioController::kMutedKey), "true");
    // The helper gives "absent" for a key that was not written.
    EXPECT_EQ(stored(AudioController::kMusicVolumeKey), "absent");
    EXPECT_EQ(stored(AudioController::kMusicMutedKey), "absent");
}

// The counterpart of the test before: once the settings have been read, a single toggle writes out
// all six, defaults included.
TEST_F(AudioControllerTest, AfterAStartEveryChangeSavesAllSixSettings) {
    initAudio();
    runTask(audio().toggleMusicMute());
    EXPECT_EQ(stored(AudioController::kMasterVolumeKey), "1.0");
    EXPECT_EQ(stored(AudioController::kSfxVolumeKey), "1.0");
    EXPECT_EQ(stored(AudioController::kMusicVolumeKey), "0.6");
    EXPECT_EQ(stored(AudioController::kMutedKey), "false");
    EXPECT_EQ(stored(AudioController::kSfxMutedKey), "false");
    EXPECT_EQ(stored(AudioController::kMusicMutedKey), "true");
}

TEST_F(AudioControllerTest, VolumesAreClampedAndChangeBeforeTheSave) {
    struct Case {
        const char* name;
        // The setter hands back its task, so the test can look at the value before waiting for the
        // save.
        std::function<QCoro::Task<void>(double)> set;
        std::function<double()> get;
        const char* key;
        double given;
        double kept;
    };
    // The cases share one controller and their order matters: the last passes a value that is not
    // a number and expects the 0.35 set by the case before it to stay. The first two are cut to
    // the range, 1.7 to 1.0 and -0.2 to 0.0.
    const std::vector<Case> cases = {
        {"music above 1", [](double v) { return audio().setMusicVolume(v); }, [] { return audio().musicVolume(); },
         AudioController::kMusicVolumeKey, 1.7, 1.0},
        {"master below 0", [](double v) { return audio().setMasterVolume(v); }, [] { return audio().masterVolume(); },
         AudioController::kMasterVolumeKey, -0.2, 0.0},
        {"sfx within", [](double v) { return audio().setSfxVolume(v); }, [] { return audio().sfxVolume(); },
         AudioController::kSfxVolumeKey, 0.35, 0.35},
        {"not a number", [](double v) { return audio().setSfxVolume(v); }, [] { return audio().sfxVolume(); },
         AudioController::kSfxVolumeKey, std::nan(""), 0.35},
    };
    initAudio();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A QCoro task starts running as soon as it is called, so the part before its first wait
        // is already done here. The new volume has to be set in that part.
        auto task = c.set(c.given);
        EXPECT_EQ(c.get(), c.kept) << "in memory before the save is awaited";
        runTask(std::move(task));
        EXPECT_EQ(stored(c.key), formatNumber(c.kept));
    }
}

TEST_F(AudioControllerTest, MutesRefuseSoundEffectsAndTheLineShowsOnlyTheMasterMute) {
    struct Case {
        bool master;
        bool sfx;
        const char* line;
    };
    const std::vector<Case> cases = {
        {false, true, "[AudioController] Cannot play \"hit\": init=true, headless=false, muted=false"},
        {true, false, "[AudioController] Cannot play \"hit\": init=true, headless=false, muted=true"},
        {true, true, "[AudioController] Cannot play \"hit\": init=true, headless=false, muted=true"},
    };
    defineSounds(hitSound());
    initAudio();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The controller offers toggles here, and the mutes carry over from case to case, so each
        // is flipped only when it differs from what the case wants.
        if (audio().isMuted() != c.master) {
            runTask(audio().toggleMute());
        }
        if (audio().isSfxMuted() != c.sfx) {
            runTask(audio().toggleSfxMute());
        }
        // The capture starts after the toggles, which keeps anything they log out of the
        // comparison.
        LogCapture log;
        EXPECT_FALSE(play("hit"));
        EXPECT_EQ(log.lines(), (std::vector<std::string>{c.line}));
    }
    // A refused sound is turned away before its file is touched: after all three cases nothing was
    // loaded or played.
    EXPECT_TRUE(engine->callsStartingWith("load").empty());
    EXPECT_TRUE(engine->callsStartingWith("play").empty());
}

TEST_F(AudioControllerTest, ASoundPlaysAtItsVolumeTimesTheSoundAndMasterVolumes) {
    struct Case {
        double own, sfx, master, played;
        const char* line;
    };
    // The played volume is the product of the three, as in 0.5 x 0.8 x 0.5 = 0.2. Halving is exact
    // in binary, so the result can be compared without a tolerance.
    const std::vector<Case> cases = {
        {0.5, 0.8, 0.5, 0.2, "[AudioController] Playing hit: vol=0.2, pitch=1.0"},
        {1.0, 1.0, 1.0, 1.0, "[AudioController] Playing hit: vol=1.0, pitch=1.0"},
        {0.5, 0.0, 1.0, 0.0, "[AudioController] Playing hit: vol=0.0, pitch=1.0"},
        // No clamping of the product: a loud definition stays loud.
        {1.5, 1.0, 1.0, 1.5, "[AudioController] Playing hit: vol=1.5, pitch=1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        resetPlayers();
        engine->calls.clear();
        defineSounds(hitSound(c.own));
        initAudio();
        runTask(audio().setSfxVolume(c.sfx));
        runTask(audio().setMasterVolume(c.master));
        LogCapture log;
        const auto handle = play("hit");
        ASSERT_TRUE(handle);
        EXPECT_EQ(engine->voice(*handle).volume, c.played);
        // The speed is an optional value that stays empty unless the controller sets one.
        EXPECT_FALSE(engine->voice(*handle).speed) << "pitch 1 with no variance leaves the speed alone";
        EXPECT_EQ(linesWith(log, "Playing hit:"), (std::vector<std::string>{c.line}));
    }
}

TEST_F(AudioControllerTest, PitchSetsThePlaySpeedAndVarianceSpreadsIt) {
    initAudio();
    defineSounds(R"([{"id": "steady", "asset_path": "assets/a.wav", "pitch": 1.5},
                     {"id": "varied", "asset_path": "assets/b.wav", "pitch": 1.0, "pitch_variance": 0.1}])");
    const auto steady = play("steady");
    ASSERT_TRUE(steady);
    EXPECT_EQ(engine->voice(*steady).speed, 1.5);

    // With pitch 1.0 and variance 0.1 the speed is drawn from 0.9 up to but not including 1.1.
    // Asking for more than 30 different values in 40 plays leaves room for a few repeats but fails
    // if the pitch is drawn once and reused.
    std::set<double> speeds;
    for (int i = 0; i < 40; ++i) {
        const auto handle = play("varied");
        ASSERT_TRUE(handle);
        const auto speed = engine->voice(*handle).speed;
        ASSERT_TRUE(speed);
        EXPECT_GE(*speed, 0.9);
        EXPECT_LT(*speed, 1.1);
        speeds.insert(*speed);
    }
    EXPECT_GT(speeds.size(), 30u) << "each play draws its own pitch";
}

TEST_F(AudioControllerTest, EachFileLoadsOnceAndAFailedLoadIsTriedAgain) {
    defineSounds(hitSound());
    initAudio();
    // The error is tied to this one path, so the engine itself still starts and only this load
    // fails.
    engine->loadErrors["assets/audio/sfx/hit.wav"] = "cannot decode";
    LogCapture log;
    EXPECT_FALSE(play("hit"));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[AudioController] Playing SFX: hit -> assets/audio/sfx/hit.wav",
                  "[AudioController] Loading new audio source: assets/audio/sfx/hit.wav",
                  "[AudioController] FAILED to load audio source: assets/audio/sfx/hit.wav — cannot decode",
                  "[AudioController] Source load returned null for hit, cannot play"}));

    // With the error gone the same sound is asked for again. The log must show a new load, which
    // proves that the failure was not remembered.
    engine->loadErrors.clear();
    log.clear();
    const auto first = play("hit");
    ASSERT_TRUE(first);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[AudioController] Playing SFX: hit -> assets/audio/sfx/hit.wav",
                  "[AudioController] Loading new audio source: assets/audio/sfx/hit.wav",
                  "[AudioController] Successfully loaded: assets/audio/sfx/hit.wav",
                  "[AudioController] Playing hit: vol=1.0, pitch=1.0",
                  "[AudioController] SFX hit playing successfully (handle=" + formatNumber(*first) + ")"}));

    log.clear();
    const auto second = play("hit");
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_TRUE(log.contains("[AudioController] Using cached source: assets/audio/sfx/hit.wav"));
    // The count includes the failed attempt: one failure, one success, and no load for the third
    // play.
    EXPECT_EQ(engine->loadCount("assets/audio/sfx/hit.wav"), 2) << "one failed load, then one for good";
}

TEST_F(AudioControllerTest, DefinitionsThatCannotPlayGiveNothing) {
    struct Case {
        const char* id;
        // A step that runs after the start, so the engine comes up normally and the scripted error
        // strikes only when the sound is played.
        std::function<void()> arrange;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"nope", [] {}, "[AudioController] SFX definition not found: nope"},
        {"silent", [] {}, "[AudioController] SFX silent has no asset path"},
        {"hit", [this] { engine->playError = "device lost"; }, "[AudioController] FAILED to play SFX hit: device lost"},
        {"high", [this] { engine->speedError = "speed refused"; },
         "[AudioController] FAILED to play SFX high: speed refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        resetPlayers();
        defineSounds(R"([{"id": "silent"}, {"id": "hit", "asset_path": "assets/hit.wav"},
                         {"id": "high", "asset_path": "assets/high.wav", "pitch": 2.0}])");
        initAudio();
        c.arrange();
        LogCapture log;
        EXPECT_FALSE(play(c.id));
        // Reading the last line of an empty log is not allowed, so this ends the test first. Only
        // the last line is compared, because how many lines come before it depends on how far the
        // sound got.
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back(), c.line);
        EXPECT_TRUE(engine->playingVoices().empty()) << "a voice whose speed failed is not left playing";
        // The errors live in the fake engine, so they are cleared by hand; otherwise "device lost"
        // could carry over into the case that expects "speed refused".
        engine->playError.reset();
        engine->speedError.reset();
    }
}

TEST_F(AudioControllerTest, StoppingAVoiceThatHasEndedChangesNothing) {
    defineSounds(hitSound());
    initAudio();
    const auto handle = play("hit");
    ASSERT_TRUE(handle);
    runTask(audio().stopHandle(*handle));
    EXPECT_FALSE(engine->isVoiceHandleValid(*handle));
    // The capture starts after the first, real stop. The voice that has already ended and the
    // handle 999 that was never given out must both pass without a log line.
    LogCapture log;
    runTask(audio().stopHandle(*handle));
    runTask(audio().stopHandle(999));
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
} // namespace zd
