#pragma once

#include <chrono>

namespace zd::test {

// Runs the event loop for `passes` passes, however long each takes, and then on for the rest of
// `atLeast` on the wall: every zero-length pause and posted step chained fewer than `passes` deep
// has then run, on a busy machine too, where a wait of a few milliseconds alone leaves a chain
// half done.
void settleLoop(int passes, std::chrono::milliseconds atLeast);

} // namespace zd::test
