/*
 * Runs the sound facade against the fixture's asset store and its engine, which records calls, and
 * compares spots, log lines and engine calls with fixed expectations. A test writes its JSON files
 * first and then drives init() to its end through runTask, because init() is what reads them. A
 * spot ties a name to a sound id and a category, and playing one hands its id on to the sound
 * player. Volumes and mute flags set through the facade end up in that same player.
 */
#include "audio/audio_test_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::runTask;

class SoundManagerTest : public test::AudioFixture {
protected:
    // Gives the spots that init() makes of one file text, in their stored order. The players are
    // reset first because a second init() on the same ones reads nothing, so the loops over cases
    // would keep seeing the first result.
    std::vector<std::pair<std::string, SoundSpot>> readSpots(const std::optional<std::string>& file) {
        resetPlayers();
        if (file) {
            assets.write(SoundManager::kSpotsPath, *file);
        } else {
            // A file left by an earlier case has to go, or the case without a file would read that
            // one.
            assets.remove(SoundManager::kSpotsPath);
        }
        LogSilence quiet;
        runTask(sounds().init());
        return sounds().spots().entries();
    }
};

TEST_F(SoundManagerTest, InitStartsTheSoundPlayerThenTheMusicThenReadsTheSpotsOnce) {
    assets.write(MusicController::kConfigPath, R"({"contexts": {"menu": {}}})");
    assets.write(SoundManager::kSpotsPath, R"({"spots": {"card_play": {"sfx_id": "whoosh"}}})");
    LogCapture log;
    runTask(sounds().init());
    // The order of the lines shows the order of the start: sound player first, then music. The
    // spots leave no line, so they are checked through allSpots() below.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[AudioController] Audio engine initialized",
                               "[AudioController] Volume settings: master=1.0, sfx=1.0, music=0.6, muted=false",
                               "[MusicController] Loaded 1 music contexts"}))
        << "the facade itself writes nothing";
    EXPECT_TRUE(sounds().isInitialized());
    // The file gives no category, so "ui" is filled in.
    EXPECT_EQ(sounds().allSpots(), (std::vector<SoundSpot>{{"whoosh", "ui"}}));

    // After clearing the log, a repeated init() must add no line and no second engine start.
    log.clear();
    runTask(sounds().init());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"start"}));
}

TEST_F(SoundManagerTest, SpotsKeepFileOrderAndABrokenEntryEndsTheReadingQuietly) {
    using Spots = std::vector<std::pair<std::string, SoundSpot>>;
    struct Case {
        const char* name;
        std::optional<std::string> file;
        Spots spots;
    };
    // In the first case "b" is read as "one", then "a", then "b" again as "three": the list stays
    // b, a, with "three" in the first place. In the faulty cases the spots before the fault are
    // kept and those after it are not read, so "third" is missing although it is well formed.
    const std::vector<Case> cases = {
        {"in file order, a later spot of a name replacing the earlier in its place",
         R"({"spots": {"b": {"sfx_id": "one"}, "a": {"sfx_id": "two", "category": "combat"}, "b": {"sfx_id": "three"}}})",
         {{"b", {"three", "ui"}}, {"a", {"two", "combat"}}}},
        {"defaults and nulls",
         R"({"spots": {"quiet": {}, "nulls": {"sfx_id": null, "category": null}}})",
         {{"quiet", {"", "ui"}}, {"nulls", {"", "ui"}}}},
        {"a category that is a number stops at that spot",
         R"({"spots": {"first": {"sfx_id": "x"}, "second": {"sfx_id": "y", "category": 3}, "third": {"sfx_id": "z"}}})",
         {{"first", {"x", "ui"}}}},
        {"a spot that is not an object",
         R"({"spots": {"first": {"sfx_id": "x"}, "second": "y"}})",
         {{"first", {"x", "ui"}}}},
        {"no spots key", R"({"sounds": {}})", {}},
        {"spots that are a list", R"({"spots": []})", {}},
        {"not JSON", "{\"spots\": {", {}},
        {"no file", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(readSpots(c.file), c.spots);
        EXPECT_TRUE(linesWith(log, "[SoundManager]").empty());
        // Initialisation completes in every case, even with broken JSON or no file at all.
        EXPECT_TRUE(sounds().isInitialized());
    }
}

TEST_F(SoundManagerTest, APlayedSpotNamesItsSoundAndASpotWithoutOneIsSkipped) {
    // Two ways of having no sound: "phase_end" has an empty id, and "x", used below, is not in the
    // file. Both must give the same log line.
    assets.write(SoundManager::kSpotsPath,
                 R"({"spots": {"card_play": {"sfx_id": "whoosh"}, "phase_end": {"sfx_id": ""}}})");
    defineSounds(R"([{"id": "whoosh", "asset_path": "assets/audio/sfx/whoosh.wav"}])");
    runTask(sounds().init());

    struct Case {
        const char* spot;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"x", {"[SoundManager] Spot \"x\" has no SFX assigned"}},
        {"phase_end", {"[SoundManager] Spot \"phase_end\" has no SFX assigned"}},
        {"card_play",
         {"[SoundManager] playSpot: card_play -> sfxId=whoosh",
          "[AudioController] Playing SFX: whoosh -> assets/audio/sfx/whoosh.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spot);
        LogCapture log;
        runTask(sounds().playSpot(c.spot));
        // Keeps begin() + size in the next line within the captured lines. Only the leading lines
        // are compared, so further lines after them do not fail the test.
        ASSERT_GE(log.lines().size(), c.lines.size());
        EXPECT_EQ(std::vector<std::string>(log.lines().begin(), log.lines().begin() + c.lines.size()), c.lines);
    }
    // Of the three cases only card_play reaches the engine.
    EXPECT_EQ(engine->callsStartingWith("play").size(), 1u);
    // playSfx takes the sound id, not a spot name, and its result is optional, so it is asserted
    // before it is dereferenced.
    const auto handle = runTask(sounds().playSfx("whoosh"));
    ASSERT_TRUE(handle);
    EXPECT_TRUE(engine->isVoiceHandleValid(*handle));
}

TEST_F(SoundManagerTest, GettersAndSettersAreThoseOfTheSoundPlayer) {
    runTask(sounds().init());
    runTask(sounds().setMasterVolume(0.5));
    runTask(sounds().setSfxVolume(0.25));
    // Above the range on purpose: 2.0 is cut to 1.0, and the cut value is also what gets stored.
    runTask(sounds().setMusicVolume(2.0));
    runTask(sounds().toggleMute());
    runTask(sounds().toggleSfxMute());
    runTask(sounds().toggleMusicMute());
    EXPECT_EQ(sounds().masterVolume(), 0.5);
    EXPECT_EQ(sounds().sfxVolume(), 0.25);
    EXPECT_EQ(sounds().musicVolume(), 1.0);
    EXPECT_TRUE(sounds().isMuted() && sounds().isSfxMuted() && sounds().isMusicMuted());
    // Asking the player directly shows that the facade passed the value on and did not just keep a
    // copy.
    EXPECT_EQ(audio().masterVolume(), 0.5);
    EXPECT_EQ(stored(AudioController::kMusicVolumeKey), "1.0");
    EXPECT_EQ(stored(AudioController::kMusicMutedKey), "true");
}

} // namespace
} // namespace zd
