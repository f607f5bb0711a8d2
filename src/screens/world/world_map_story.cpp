// The world map's story events.

#include "screens/world/world_map_test_screen_state.h"

namespace zd {

// No story event file is read yet: the map has none to check.
QCoro::Task<std::vector<StoryEvent>> WorldMapTestScreenState::_loadStoryEvents() {
    co_return std::vector<StoryEvent>{};
}

void WorldMapTestScreenState::_checkStoryEvents() {}

} // namespace zd
