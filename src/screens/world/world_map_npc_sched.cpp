// Where the people of the world map stand at each time of day.

#include "screens/world/world_map_test_screen_state.h"

namespace zd {

void WorldMapTestScreenState::_applyNpcSchedules() {
    if (!_zone) {
        return;
    }
    const std::optional<CycleDef> palette = _zone->cycleFor(_currentCycle());
    if (!palette || palette->name.empty()) {
        return;
    }
    for (const std::shared_ptr<Npc>& npc : _npcs) {
        const auto entry = npc->schedule.find(palette->name);
        if (entry == npc->schedule.end()) {
            continue;
        }
        npc->pos = entry->second;
        npc->waypoint = 0;
        npc->pauseMs = 0;
    }
}

} // namespace zd
