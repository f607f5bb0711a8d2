#pragma once

#include <functional>
#include <string>

namespace zd {

class VfxController;

// Sequences card animations over a match's visual effects. One process-wide current instance:
// each new match engine replaces it, and the match controller's face-up socket activation
// plays through it.
class AnimationOrchestrator {
public:
    AnimationOrchestrator(VfxController* vfxController, std::function<void(const std::string&)> log)
        : vfxController(vfxController), m_log(std::move(log)) {}
    AnimationOrchestrator(const AnimationOrchestrator&) = delete;
    AnimationOrchestrator& operator=(const AnimationOrchestrator&) = delete;

    VfxController* vfxController;

    // Lines are tagged "[AnimationOrchestrator] ".
    void log(const std::string& text) const {
        if (m_log) {
            m_log("[AnimationOrchestrator] " + text);
        }
    }

    // Null until a match engine has been built; the slot is cleared by the engine that set it.
    static AnimationOrchestrator* current() { return s_current; }
    static void setCurrent(AnimationOrchestrator* orchestrator) { s_current = orchestrator; }

private:
    std::function<void(const std::string&)> m_log;
    static inline AnimationOrchestrator* s_current = nullptr;
};

} // namespace zd
