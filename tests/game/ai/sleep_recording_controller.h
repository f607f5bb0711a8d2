#pragma once

// A computer player whose waits are recorded instead of left to chance, for tests that look at
// its pacing; the waits still run through the controller's own pause.

#include "game/ai_controller.h"

#include <QCoroTask>

#include <cstdint>
#include <vector>

namespace zd::test {

class SleepRecordingController : public AIController {
public:
    using AIController::AIController;

    // Each scaled wait, in the order asked for.
    std::vector<int64_t> sleeps;

protected:
    Pause _sleep(int64_t scaledMs) override {
        sleeps.push_back(scaledMs);
        return AIController::_sleep(scaledMs);
    }
};

} // namespace zd::test
