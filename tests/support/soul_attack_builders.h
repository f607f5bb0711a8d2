#pragma once

// Small soul attack definitions built in code, and a recorder of a run's events, shared by the
// soul simulation's tests and its benchmark.

#include "soul_core/soul_attack_def.h"
#include "soul_core/soul_sim.h"

#include <string>
#include <utility>
#include <vector>

namespace zd::test {

// One phase of the given mode and length in the default 320 × 220 box centred on (0, 0).
inline SoulPhaseDef soulPhase(std::string mode, double durationSec = 8, std::string id = "p") {
    SoulPhaseDef phase;
    phase.id = std::move(id);
    phase.soulMode = std::move(mode);
    phase.durationSec = durationSec;
    return phase;
}

inline SoulAttackDef soulAttack(std::vector<SoulPhaseDef> phases) {
    SoulAttackDef def;
    def.id = "test";
    def.phases = std::move(phases);
    return def;
}

// Every event a run reports, in order.
struct SoulEventLog {
    std::vector<SoulSimEvent> events;

    SoulSim::EventCallback callback() {
        return [this](const SoulSimEvent& event) { events.push_back(event); };
    }
    std::vector<SoulSimEventType> types() const {
        std::vector<SoulSimEventType> out;
        for (const auto& event : events) {
            out.push_back(event.type);
        }
        return out;
    }
    std::size_t count(SoulSimEventType type) const {
        std::size_t n = 0;
        for (const auto& event : events) {
            n += event.type == type ? 1 : 0;
        }
        return n;
    }
};

} // namespace zd::test
