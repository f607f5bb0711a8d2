// The shipped sound content: every sound the game names has a definition whose file exists and
// plays on the real engine, and the battle and soul attack music is there.

#include "audio/audio_controller.h"
#include "audio/music_controller.h"
#include "audio/sdl_audio_engine.h"
#include "audio/sound_manager.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"
#include "support/fake_audio_engine.h"
#include "support/test_support.h"
#include "vfx/vfx_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// The moments the game plays by spot name.
const std::vector<std::string> kPlayedSpots = {
    "turn_start_player", "turn_start_opponent", "phase_draw",          "phase_main",   "phase_battle", "phase_end",
    "card_play",         "unit_summon_white",   "unit_summon_neutral", "game_victory", "game_defeat",  "ui_confirm",
    "menu_open",         "selection_confirm",   "item_equip",          "card_draw",    "spell_buff",   "card_discard",
    "soul_hit",          "soul_graze",          "soul_heal",           "soul_shot",    "soul_target_down",
    "soul_note_hit",     "soul_laser"};

// The shared setup loads the shipped effects and sounds with a fake engine behind the audio
// controller. Each test then builds its own SdlAudioEngine to load and measure the files.
class ShippedAudioContent : public ::testing::Test {
protected:
    // The four singletons outlive a single test, so they are reset before anything is loaded. The
    // log capture has to exist before the two loading steps, since the tests look for lines
    // written during them.
    void SetUp() override {
        VfxDatabase::resetForTesting();
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
        MusicController::resetForTesting();
        SoundManager::resetForTesting();
        LogCapture log;
        runTask(VfxDatabase::instance().initialize());
        runTask(SoundManager::instance().init());
        m_lines = log.lines();
    }
    // The singletons are reset again, with a fresh fake engine, so that later tests in the same
    // process do not see the shipped content.
    void TearDown() override {
        SoundManager::resetForTesting();
        MusicController::resetForTesting();
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
        VfxDatabase::resetForTesting();
    }

    // The lines logged while the effects and sounds were loading, kept here because the capture
    // itself ends with SetUp.
    std::vector<std::string> m_lines;
};

TEST_F(ShippedAudioContent, EverySoundNamedByAnEffectOrASpotHasAFileThatPlays) {
    // A sound file that could not be loaded shows up as a log line, so the captured lines are
    // searched for it.
    for (const auto& line : m_lines) {
        EXPECT_EQ(line.find("Could not load SFX file"), std::string::npos) << line;
    }
    // A set, so that a sound shared by several effects or spots is loaded and played once.
    std::set<std::string> named;
    for (const auto& effect : VfxDatabase::instance().allVfx()) {
        for (const auto& layer : effect->layers) {
            if (layer.sfx_id && !layer.sfx_id->empty()) {
                named.insert(*layer.sfx_id);
            }
        }
    }
    EXPECT_GE(named.size(), 21u) << "the built-in effects alone name 21 sounds";
    const auto& spots = SoundManager::instance().spots();
    for (const auto& name : kPlayedSpots) {
        const SoundSpot* spot = spots.find(name);
        // The spot is read right after this, so a missing one has to end the test.
        ASSERT_TRUE(spot) << name;
        EXPECT_FALSE(spot->sfxId.empty()) << name;
        named.insert(spot->sfxId);
    }

    SdlAudioEngine engine;
    runTask(engine.start());
    for (const auto& id : named) {
        SCOPED_TRACE(id);
        const auto sound = VfxDatabase::instance().getSfx(id);
        ASSERT_TRUE(sound);
        EXPECT_FALSE(sound->loop) << "one-shot sounds, so a forgotten handle never plays on";
        const auto source = runTask(engine.load(sound->asset_path));
        const auto length = engine.length(*source);
        // The bounds catch a file that decodes to next to nothing as well as one far too long for
        // an effect.
        EXPECT_GT(length, 50ms);
        EXPECT_LT(length, 4s);
        const VoiceHandle voice = runTask(engine.play(source, sound->volume, false));
        EXPECT_TRUE(engine.isVoiceHandleValid(voice));
        // Each voice is stopped before the next sound starts, so they do not pile up over the
        // whole set.
        runTask(engine.stop(voice));
    }
}

TEST_F(ShippedAudioContent, TheBattleMusicIsTwoLoopingTracksOfAboutHalfAMinute) {
    // The whole line has to match, so adding or removing a music context means changing the number
    // here.
    EXPECT_TRUE(std::find(m_lines.begin(), m_lines.end(), "[MusicController] Loaded 3 music contexts") !=
                m_lines.end());
    const auto& contexts = MusicController::instance().contexts();
    ASSERT_TRUE(contexts.count("gameplay_battle"));
    const auto& battle = contexts.at("gameplay_battle");
    EXPECT_TRUE(battle.loop);
    ASSERT_EQ(battle.tracks.size(), 2u);
    SdlAudioEngine engine;
    runTask(engine.start());
    // The tracks are named in the context and not given as files, so each goes through
    // resolveTrackPath before loading. Both bounds are exclusive.
    for (const auto& track : battle.tracks) {
        SCOPED_TRACE(track);
        const auto source = runTask(engine.load(MusicController::resolveTrackPath(track)));
        EXPECT_GT(engine.length(*source), 25s);
        EXPECT_LT(engine.length(*source), 35s);
    }
}

TEST_F(ShippedAudioContent, EachSoulAttackThemeIsOneLoopingTrackOfUnderAMinute) {
    const auto& contexts = MusicController::instance().contexts();
    SdlAudioEngine engine;
    runTask(engine.start());
    for (const char* name : {"soul_duel", "soul_practice"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(contexts.count(name));
        const auto& context = contexts.at(name);
        EXPECT_TRUE(context.loop);
        // The single track is fetched with front(), which must not be called on an empty list.
        // Unlike the battle music, the bounds below include their ends, so exactly 40 or 60
        // seconds passes.
        ASSERT_EQ(context.tracks.size(), 1u);
        const auto source = runTask(engine.load(MusicController::resolveTrackPath(context.tracks.front())));
        ASSERT_TRUE(source);
        EXPECT_GE(engine.length(*source), 40s);
        EXPECT_LE(engine.length(*source), 60s);
    }
}

} // namespace
} // namespace zd
