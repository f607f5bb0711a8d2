#pragma once

// The world map's state over a throwaway asset root, database and preferences file, a manual
// clock for its save timer and a recording host, with the sound spots it plays written down.

#include "screens/world/world_map_test_screen_state.h"

#include "data/database_test_support.h"
#include "platform/preferences.h"
#include "support/manual_clock.h"
#include "support/recording_world_map_host.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zd::test {

class WorldHubTest : public ::testing::Test {
protected:
    WorldHubTest() {
        Preferences::resetInstance();
        makeHub();
    }
    ~WorldHubTest() override {
        hub.reset();
        Preferences::resetInstance();
    }

    void makeHub() {
        hub = std::make_unique<WorldMapTestScreenState>(host, clock);
        hub->playSpot = [this](const std::string& spot) { spots.push_back(spot); };
        QObject::connect(hub.get(), &WorldMapTestScreenState::changed, [this]() { ++changes; });
    }

    void writeAsset(const std::string& path, const std::string& text) { assets.write(path, text); }

    // Declared in this order: the database's data folder first, the asset root after it, so the
    // asset root goes first and the database's end puts the real assets back.
    TempDatabase database;
    TempAssetRoot assets;
    ManualClock clock;
    RecordingWorldMapHost host;
    std::unique_ptr<WorldMapTestScreenState> hub;
    std::vector<std::string> spots;
    int changes = 0;
};

} // namespace zd::test
