#pragma once

// A stand-in for the screen that shows the world map: shown until the test says otherwise, and
// writes down every request the map's state makes of it.

#include "screens/world/world_map_host.h"

#include <string>
#include <utility>
#include <vector>

namespace zd::test {

class RecordingWorldMapHost : public WorldMapHost {
public:
    bool shown = true;
    // Each floating message with its duration, in the order asked.
    std::vector<std::pair<std::string, int>> messages;

    bool isShown() const override { return shown; }
    void showMessage(const std::string& text, int ms) override { messages.emplace_back(text, ms); }
};

} // namespace zd::test
