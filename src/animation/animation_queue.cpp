#include "animation/animation_queue.h"

#include "utils/error_text.h"

#include <algorithm>
#include <exception>

namespace zd {

namespace {

std::string joined(const std::vector<std::string>& labels) {
    std::string out;
    for (const auto& label : labels) {
        out += out.empty() ? label : ", " + label;
    }
    return out;
}

// Settles once every handle has, with the first failure among them.
QCoro::Task<void> settleAll(std::vector<Completer<void>> handles, Completer<std::exception_ptr> settled) {
    std::exception_ptr first;
    for (const auto& handle : handles) {
        try {
            co_await handle;
        } catch (...) {
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    settled.complete(first);
}

// The limit runs in polls, not as one pause: at time scale 0 every pause takes one step, and a
// single one would end the wait before an animation of a few steps could, cutting short every
// animation of a headless match. Polled, the limit keeps its place after the animations at every
// scale, and it stops polling once they have settled.
constexpr int64_t kLimitPollMs = 100;

QCoro::Task<void> timeLimit(int64_t ms, Completer<std::exception_ptr> settled, Completer<bool> timedOut) {
    for (int64_t waited = 0; waited < ms && !settled.isCompleted(); waited += kLimitPollMs) {
        co_await pause(std::min(kLimitPollMs, ms - waited));
    }
    timedOut.complete(true);
}

QCoro::Task<void> firstOf(Completer<std::exception_ptr> settled, Completer<bool> timedOut, Completer<bool> anyDone) {
    (void)co_await settled;
    (void)timedOut;
    anyDone.complete(false);
}

QCoro::Task<void> relayTimeout(Completer<bool> timedOut, Completer<bool> anyDone) {
    co_await timedOut;
    anyDone.complete(true);
}

} // namespace

AnimationQueue::AnimationQueue() : m_state(std::make_shared<State>()) {
    m_state->log = &onLog;
    m_state->listening = &listening;
}

AnimationQueue::~AnimationQueue() {
    // Entries may still end later; their lines then have nowhere to go.
    m_state->alive = false;
    m_state->log = nullptr;
    m_state->listening = nullptr;
}

bool AnimationQueue::listens(const State& state) {
    return state.alive && state.log && *state.log && (!state.listening || !*state.listening || (*state.listening)());
}

void AnimationQueue::log(const State& state, std::string_view text) {
    if (listens(state)) {
        std::string line = "[AnimationQueue] ";
        line += text;
        (*state.log)(line);
    }
}

AnimationQueue::Handle AnimationQueue::registerAnimation(const std::string& label) {
    Handle handle;
    const int64_t id = m_state->nextId++;
    m_state->entries.push_back({id, handle, label});
    if (listens(*m_state)) {
        log(*m_state, "Animation registered: " + label + " (active: " + std::to_string(m_state->entries.size()) + ")");
    }
    detach(watch(m_state, id, handle, label), "AnimationQueue");
    return handle;
}

QCoro::Task<void> AnimationQueue::watch(std::shared_ptr<State> state, int64_t id, Handle handle, std::string label) {
    std::exception_ptr error;
    try {
        co_await handle;
    } catch (...) {
        error = std::current_exception();
    }
    auto& entries = state->entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; }),
                  entries.end());
    if (!listens(*state)) {
        co_return;
    }
    const std::string remaining = " (remaining: " + std::to_string(entries.size()) + ")";
    if (error) {
        log(*state, "Animation error: " + label + " - " + describeError(error) + remaining);
    } else {
        log(*state, "Animation completed: " + label + remaining);
    }
}

std::vector<std::string> AnimationQueue::activeLabels() const {
    std::vector<std::string> labels;
    for (const auto& entry : m_state->entries) {
        labels.push_back(entry.label);
    }
    return labels;
}

bool AnimationQueue::hasActiveAnimations() const { return !m_state->entries.empty(); }

QCoro::Task<void> AnimationQueue::waitForAllAnimations() {
    // The state outlives the queue, so a wait still running when the match goes ends by its limit.
    const std::shared_ptr<State> state = m_state;
    if (state->entries.empty()) {
        log(*state, "waitForAllAnimations: No active animations");
        co_return;
    }
    std::vector<Handle> handles;
    for (const auto& entry : state->entries) {
        handles.push_back(entry.handle);
    }
    if (listens(*state)) {
        log(*state, "waitForAllAnimations: Waiting for " + std::to_string(handles.size()) + " animations...");
        std::vector<std::string> labels;
        for (const auto& entry : state->entries) {
            labels.push_back(entry.label);
        }
        log(*state, "  Active: " + joined(labels));
    }

    Completer<std::exception_ptr> settled;
    Completer<bool> timedOut;
    Completer<bool> anyDone;
    detach(settleAll(handles, settled), "AnimationQueue");
    detach(timeLimit(kWaitLimitMs, settled, timedOut), "AnimationQueue");
    detach(firstOf(settled, timedOut, anyDone), "AnimationQueue");
    detach(relayTimeout(timedOut, anyDone), "AnimationQueue");

    if (co_await anyDone) {
        if (listens(*state)) {
            std::vector<std::string> remaining;
            for (const auto& entry : state->entries) {
                remaining.push_back(entry.label);
            }
            log(*state, "WARNING: Animation wait timed out! Remaining: " + joined(remaining));
        }
        // A copy: each completion drops its entry from the list.
        const auto open = state->entries;
        for (const auto& entry : open) {
            if (!entry.handle.isCompleted()) {
                Handle handle = entry.handle;
                handle.complete();
            }
        }
    } else if (const std::exception_ptr error = co_await settled) {
        if (listens(*state)) {
            log(*state, "Animation wait error: " + describeError(error));
        }
    }
    log(*state, "waitForAllAnimations: Complete");
}

} // namespace zd
