#pragma once

// The sound players over a recording engine: fresh AudioController, MusicController (on a manual
// clock) and SoundManager, an empty effect catalogue over a temporary assets folder, and a
// temporary preferences store.

#include "audio/audio_controller.h"
#include "audio/music_controller.h"
#include "audio/sound_manager.h"
#include "data/database_test_support.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "support/fake_audio_engine.h"
#include "support/manual_clock.h"
#include "support/test_support.h"
#include "vfx/vfx_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zd::test {

class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override { resetPlayers(); }

    // Fresh players and catalogue over the same engine, preferences and assets (for tables of
    // cases within one test).
    void resetPlayers() {
        VfxDatabase::resetForTesting();
        AudioController::resetForTesting(engine);
        MusicController::resetForTesting(clock);
        SoundManager::resetForTesting();
    }

    void TearDown() override {
        settle();
        MusicController::resetForTesting();
        AudioController::resetForTesting(std::make_shared<FakeAudioEngine>());
        SoundManager::resetForTesting();
        VfxDatabase::resetForTesting();
    }

    static AudioController& audio() { return AudioController::instance(); }
    static MusicController& music() { return MusicController::instance(); }
    static SoundManager& sounds() { return SoundManager::instance(); }

    // Lets the tasks that were started and not awaited run to their end (pauses take one step).
    static void settle(int steps = 30) { runTask(yieldSteps(steps)); }
    static QCoro::Task<void> yieldSteps(int count) {
        for (int i = 0; i < count; ++i) {
            co_await yieldNow();
        }
    }

    // Fills the effect catalogue with these sound definitions (a JSON array's text).
    void defineSounds(const std::string& soundsArray) {
        assets.write("assets/vfx/sounds/spells.json", "{\"sounds\": " + soundsArray + "}");
        LogSilence quiet;
        runTask(VfxDatabase::instance().initialize());
    }

    void initAudio() {
        LogSilence quiet;
        runTask(audio().init());
    }

    // The stored value of a key as JSON text ("0.5", "true"), or "absent".
    static std::string stored(const std::string& key) {
        const auto& store = Preferences::instance();
        if (!store.containsKey(key)) {
            return "absent";
        }
        if (const auto flag = store.getBool(key)) {
            return *flag ? "true" : "false";
        }
        if (const auto number = store.getDouble(key)) {
            return formatNumber(*number);
        }
        return store.getString(key).value_or("?");
    }

    static std::vector<std::string> linesWith(const LogCapture& log, const std::string& fragment) {
        std::vector<std::string> found;
        for (const auto& line : log.lines()) {
            if (line.find(fragment) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    TempDataFolder data;
    TempAssetRoot assets;
    ManualClock clock;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>();
};

} // namespace zd::test
