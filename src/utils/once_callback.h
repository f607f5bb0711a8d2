#pragma once

#include <functional>
#include <utility>

namespace zd {

// A callback that runs at most once however often it is fired; an error it throws is swallowed,
// so that whoever fires it (an animation's end, a destructor) is never interrupted by it.
class OnceCallback {
public:
    OnceCallback() = default;
    explicit OnceCallback(std::function<void()> callback) : m_callback(std::move(callback)) {}

    // Runs the callback unless it already ran; true when this call was the one.
    bool fire() {
        if (m_fired) {
            return false;
        }
        m_fired = true;
        if (m_callback) {
            try {
                m_callback();
            } catch (...) {
                // Nothing to report to: the owner has completed either way.
            }
        }
        return true;
    }
    bool fired() const { return m_fired; }

private:
    std::function<void()> m_callback;
    bool m_fired = false;
};

} // namespace zd
