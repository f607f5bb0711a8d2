#pragma once

// Records every floating number a controller announces, for the tests of the engine code that
// reports them: the controller itself keeps only what is showing (five per unit at most, for a
// while), its stream tells every addition.

#include "game/hitsplat/hitsplat_controller.h"
#include "support/posted_steps.h"

#include <vector>

namespace zd::test {

class HitsplatRecorder {
public:
    explicit HitsplatRecorder(const HitsplatController& controller)
        : m_subscription(
              controller.hitsplatStream().listen([this](const HitsplatEvent& event) { m_events.push_back(event); })) {}
    // Its listener points at it: it stays where it was made.
    HitsplatRecorder(const HitsplatRecorder&) = delete;
    HitsplatRecorder& operator=(const HitsplatRecorder&) = delete;

    // Every number announced so far, in order (deliveries still on their way included).
    const std::vector<HitsplatEvent>& events() const {
        drainPostedSteps();
        return m_events;
    }
    // Forgets what was recorded, deliveries still on their way included.
    void clear() {
        drainPostedSteps();
        m_events.clear();
    }

private:
    std::vector<HitsplatEvent> m_events;
    BroadcastSubscription<HitsplatEvent> m_subscription;
};

} // namespace zd::test
