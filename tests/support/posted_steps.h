#pragma once

#include "platform/async.h"
#include "support/test_support.h"

namespace zd::test {

// Runs every step posted so far, stream deliveries among them (steps run first in, first out).
inline void drainPostedSteps() {
    bool reached = false;
    postToLoop([&reached]() { reached = true; });
    spinUntil([&reached]() { return reached; });
}

} // namespace zd::test
