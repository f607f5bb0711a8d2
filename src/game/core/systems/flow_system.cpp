#include "game/core/systems/flow_system.h"

#include <algorithm>

namespace zd {

int64_t calculateFlowGain(int64_t cycle) {
    if (cycle <= 0) {
        return 1;
    }
    return std::clamp<int64_t>(cycle, 1, 5);
}

int64_t calculateFlowCap(int64_t cycle) {
    if (cycle <= 0) {
        return 10;
    }
    // cycle + 9 without overflow: any cycle of 6 or more is at the top already.
    return std::clamp<int64_t>(std::min<int64_t>(cycle, 6) + 9, 10, 15);
}

int64_t calculateFlowAfterTurnStart(int64_t flow, int64_t cycle) {
    const int64_t cap = calculateFlowCap(cycle);
    // The gain is at most 5; a flow already far above the cap is simply held at it.
    const int64_t sum = flow > cap ? cap : flow + calculateFlowGain(cycle);
    return std::clamp<int64_t>(sum, 0, cap);
}

FlowTurnResult calculateFlowAtTurnStart(int64_t flow, int64_t cap, int64_t cycle, int64_t deckSize) {
    if (deckSize >= 1) {
        return FlowTurnResult::normal(calculateFlowAfterTurnStart(flow, cycle), calculateFlowCap(cycle));
    }
    return calculateFlowAtTurnStartDeckOut(flow, cap);
}

FlowTurnResult calculateFlowAtTurnStartDeckOut(int64_t flow, int64_t cap) {
    if (cap <= 1) {
        return FlowTurnResult::exhaustedResult();
    }
    const int64_t newCap = cap - 1;
    return FlowTurnResult::normal(std::clamp<int64_t>(flow, 0, newCap), newCap);
}

} // namespace zd
