#pragma once

#include <cstdint>

namespace zd {

// A player's Flow and Flow cap after the start of a turn.
struct FlowTurnResult {
    int64_t flow = 0;
    int64_t cap = 0;
    // True only once an empty deck has worn the cap down to nothing.
    bool exhausted = false;

    static constexpr FlowTurnResult normal(int64_t flow, int64_t cap) { return FlowTurnResult{flow, cap, false}; }
    static constexpr FlowTurnResult exhaustedResult() { return FlowTurnResult{0, 0, true}; }

    friend constexpr bool operator==(const FlowTurnResult&, const FlowTurnResult&) = default;
};

// Flow gained per turn in a cycle (six turns): the cycle number, 1 to 5; 1 for a cycle of 0 or less.
int64_t calculateFlowGain(int64_t cycle);
// Flow cap of a cycle: cycle + 9, 10 to 15; 10 for a cycle of 0 or less.
int64_t calculateFlowCap(int64_t cycle);
// Flow plus the cycle's gain, kept within 0 and the cycle's cap.
int64_t calculateFlowAfterTurnStart(int64_t flow, int64_t cycle);
// The turn start of a player with deckSize cards left: the usual gain and the cycle's cap, or,
// with an empty deck, the deck-out rule.
FlowTurnResult calculateFlowAtTurnStart(int64_t flow, int64_t cap, int64_t cycle, int64_t deckSize);
// An empty deck gives no gain and wears the cap down by one each turn; at 0 the player is exhausted.
FlowTurnResult calculateFlowAtTurnStartDeckOut(int64_t flow, int64_t cap);

} // namespace zd
