// The world map's story events: conversations that start by themselves once the world meets their
// condition, checked at quiet moments (after a zone's people load, after a conversation ends, and
// once the events are stored).

#include "screens/world/world_map_test_screen_state.h"

#include "screens/world/world_conditions.h"
#include "screens/world/world_map_host.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace zd {

QCoro::Task<std::vector<StoryEvent>> WorldMapTestScreenState::_loadStoryEvents() {
    std::vector<StoryEvent> events;
    readWorldFolder("assets/story_events/", "story event", [&](std::string_view text, const std::string& path) {
        StoryEvent event = StoryEvent::fromJsonText(text, path);
        std::string id = event.id;
        if (std::none_of(events.begin(), events.end(), [&](const StoryEvent& e) { return e.id == id; })) {
            events.push_back(std::move(event));
        }
        return id;
    });
    std::stable_sort(events.begin(), events.end(),
                     [](const StoryEvent& a, const StoryEvent& b) { return a.id < b.id; });
    co_return events;
}

void WorldMapTestScreenState::_checkStoryEvents() {
    // The event whose conversation has just ended sits out this one check.
    const std::optional<std::string> justEnded = std::exchange(m_endedEvent, std::nullopt);
    if (!m_host.isShown() || !_beats.empty() || _shop || _storyEvents.empty()) {
        return;
    }
    // Conversations see the vitals as variables; story events see the world's variables alone.
    const ConditionVars worldVars(_world.vars.get());
    const int64_t day = currentDay();
    for (const StoryEvent& event : _storyEvents) {
        const std::string flag = "event." + event.id;
        if (event.once && _world.flags.contains(flag)) {
            continue;
        }
        if (justEnded && *justEnded == event.id) {
            continue;
        }
        if (!evalWorldCondition(event.when, _world.flags, worldVars, day)) {
            continue;
        }
        // The flag first: a once event whose beats all fail is spent all the same.
        if (event.once) {
            _world.flags.insert(flag);
        }
        _beats = event.beats;
        _beatIndex = 0;
        m_runningEvent = event.id;
        _settleBeat();
        _rebuild();
        return;
    }
}

} // namespace zd
