#pragma once

#include "platform/async.h"

#include <memory>
#include <utility>

namespace zd {

// Stops an object (a timer, a match replica) now and destroys it on a later event-loop step: the
// caller may be running inside one of the object's own callbacks, which must not outlive it.
template <typename T> void retireLater(std::unique_ptr<T> object) {
    if (!object) {
        return;
    }
    object->stop();
    std::shared_ptr<T> held(std::move(object));
    postToLoop([held]() {});
}

} // namespace zd
