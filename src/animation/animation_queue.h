#pragma once

#include "platform/async.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The animations that are running, each under a label, so the turn flow can wait until all of
// them are over. A wait never fails and never hangs: after kWaitLimitMs it completes whatever is
// still open itself.
class AnimationQueue {
public:
    static constexpr int64_t kWaitLimitMs = 10000;

    using Handle = Completer<void>;

    AnimationQueue();
    AnimationQueue(const AnimationQueue&) = delete;
    AnimationQueue& operator=(const AnimationQueue&) = delete;

    // Lines are tagged "[AnimationQueue] "; without a callback they are dropped.
    std::function<void(const std::string&)> onLog;
    // Whether the lines given to onLog go anywhere; when set and it says no, no line is built.
    // Whoever points onLog at a sink that may drop lines (the console) sets it to match.
    std::function<bool()> listening;

    // A new open entry; the caller completes the handle (or fails it) when its animation ends,
    // and the entry is dropped on a later event-loop step. Equal labels are separate entries.
    Handle registerAnimation(const std::string& label);
    // The labels of the open entries, in registration order.
    std::vector<std::string> activeLabels() const;
    bool hasActiveAnimations() const;

    // Completes once every entry open at the call has ended, or after the limit (polled pauses,
    // so scaled by the time scale, and at time scale 0 still later than any animation of a few
    // steps), when the leftovers are completed here.
    QCoro::Task<void> waitForAllAnimations();

private:
    struct Entry {
        int64_t id;
        Handle handle;
        std::string label;
    };
    struct State {
        std::vector<Entry> entries;
        int64_t nextId = 0;
        std::function<void(const std::string&)>* log = nullptr;
        std::function<bool()>* listening = nullptr;
        bool alive = true;
    };

    static QCoro::Task<void> watch(std::shared_ptr<State> state, int64_t id, Handle handle, std::string label);
    // Whether a line logged now would reach anyone: callers test it before building one.
    static bool listens(const State& state);
    static void log(const State& state, std::string_view text);

    std::shared_ptr<State> m_state;

public:
    ~AnimationQueue();
};

} // namespace zd
