#pragma once

// The few asynchronous primitives QCoro lacks. Everything runs on the one event-loop
// thread; "a later step" means a later turn of that loop, in the order things were posted.

#include <QCoroTask>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace zd {

// Runs fn on a later event-loop step. Steps run first in, first out.
void postToLoop(std::function<void()> fn);

// Alias kept for code that thinks in microtasks: same queue, same order.
inline void microtask(std::function<void()> fn) { postToLoop(std::move(fn)); }

// Arms a one-shot timer of real time (no time scale).
void runAfter(int64_t ms, std::function<void()> fn);

// A one-shot timer of real time (no time scale) that can be called off: stopped, or destroyed
// before it fires, it leaves the loop's timers at once. A wait that has a time-out owns one, so
// a wait that ends early leaves no timer behind for the rest of its time-out (the loop's timers
// are kept in one sorted list, so every timer left there makes each later one dearer). With
// ms <= 0 fn runs on a later step, as runAfter does.
class OneShotTimer {
public:
    OneShotTimer(int64_t ms, std::function<void()> fn);
    ~OneShotTimer();
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // Calls the timer off when it has not fired yet.
    void stop();
    // Started, and neither fired nor stopped.
    bool isActive() const;
    // How many such timers of the process are active now.
    static int activeCount();

private:
    class Clock;
    std::unique_ptr<Clock> m_clock;
};

// co_await yieldNow(): the coroutine continues on a later step.
struct LaterStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        postToLoop([handle]() { handle.resume(); });
    }
    void await_resume() const noexcept {}
};
inline LaterStep yieldNow() { return {}; }

// A value (or failure) delivered once. Every awaiter resumes on a later step, never
// inside complete(), so the completing code always runs to its end first.
template <typename T>
class Completer {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Completer() : m_state(std::make_shared<State>()) {}

    bool isCompleted() const { return m_state->done; }

    // Returns false, changing nothing, when already completed.
    template <typename U = T>
        requires(!std::is_void_v<U>)
    bool complete(U value) {
        if (m_state->done) {
            return false;
        }
        m_state->value.emplace(std::move(value));
        return finish();
    }

    template <typename U = T>
        requires std::is_void_v<U>
    bool complete() {
        if (m_state->done) {
            return false;
        }
        m_state->value.emplace();
        return finish();
    }

    bool completeError(std::exception_ptr error) {
        if (m_state->done) {
            return false;
        }
        m_state->error = std::move(error);
        return finish();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const {
            if (state->done) {
                postToLoop([handle]() { handle.resume(); });
            } else {
                state->waiters.push_back(handle);
            }
        }
        T await_resume() const {
            if (state->error) {
                std::rethrow_exception(state->error);
            }
            if constexpr (!std::is_void_v<T>) {
                return *state->value;
            }
        }
    };

    Awaiter operator co_await() const { return Awaiter{m_state}; }

    // The completer's value as a task, for APIs that take tasks.
    QCoro::Task<T> future() const { return awaitState(m_state); }

private:
    static QCoro::Task<T> awaitState(std::shared_ptr<State> state) {
        // A named awaiter: g++ 12 destroys a temporary one inside "co_return co_await" twice.
        Awaiter awaiter{std::move(state)};
        co_return co_await awaiter;
    }

    bool finish() {
        m_state->done = true;
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto handle : waiters) {
            postToLoop([handle]() { handle.resume(); });
        }
        return true;
    }

    std::shared_ptr<State> m_state;
};

// The process-wide factor for every pause of the engine. 0 makes pauses instant while
// each still yields one step, so events keep their order.
void setTimeScale(double scale);
double timeScale();

// What a pause waits on: one event-loop step, a time, or (for a wait of nothing) no wait at all.
// The awaiting coroutine resumes straight from the step that ends the wait, with no task between:
// no coroutine frame, no list of awaiters. A timer starts when the pause is made, as a task's
// would; a single step is posted when it is awaited. Await it at once (co_await pause(...)) and
// it ends where a pause task would. For APIs that take a task it converts to one that awaits it.
class [[nodiscard]] Pause {
public:
    // No wait: the awaiting coroutine goes straight on, without yielding.
    static Pause none() { return Pause(Kind::none); }
    // One event-loop step.
    static Pause step() { return Pause(Kind::step); }
    // Until elapsed completes: its awaiter resumes on a later step.
    static Pause until(Completer<void> elapsed) {
        Pause pause(Kind::timed);
        pause.m_elapsed.emplace(std::move(elapsed));
        return pause;
    }

    Pause(Pause&&) noexcept = default;
    Pause& operator=(Pause&&) noexcept = default;
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

    bool await_ready() const noexcept { return m_kind == Kind::none; }
    void await_suspend(std::coroutine_handle<> handle) const {
        if (m_kind == Kind::timed) {
            m_elapsed->operator co_await().await_suspend(handle);
        } else {
            LaterStep{}.await_suspend(handle);
        }
    }
    void await_resume() const noexcept {}

    // The pause as a task that awaits it.
    operator QCoro::Task<void>() &&;

private:
    enum class Kind { none, step, timed };
    explicit Pause(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::optional<Completer<void>> m_elapsed;
};

// The only way engine code waits for time.
Pause pause(int64_t ms);

// How many tasks given to detach() have started and not yet ended. A program that ends while
// some still wait on later steps leaves them unfinished: its last loop can run them out first.
int detachedTasksRunning();

namespace detail {
void logDetachedFailure(const std::string& tag, const std::string& what);

// Counts a detached task from its start to its end.
class DetachedRun {
public:
    DetachedRun();
    ~DetachedRun();
    DetachedRun(const DetachedRun&) = delete;
    DetachedRun& operator=(const DetachedRun&) = delete;
};

template <typename T>
QCoro::Task<void> runDetached(QCoro::Task<T> task, std::string tag) {
    const DetachedRun running;
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        logDetachedFailure(tag, e.what());
    } catch (...) {
        logDetachedFailure(tag, "unknown exception");
    }
}

template <typename T>
QCoro::Task<void> forwardTo(QCoro::Task<T> task, Completer<std::optional<T>> done) {
    try {
        done.complete(std::optional<T>(co_await std::move(task)));
    } catch (...) {
        done.completeError(std::current_exception());
    }
}

inline QCoro::Task<void> forwardVoid(QCoro::Task<void> task, Completer<bool> done) {
    try {
        co_await std::move(task);
        done.complete(true);
    } catch (...) {
        done.completeError(std::current_exception());
    }
}
} // namespace detail

// Lets a started task run on by itself; an exception that escapes it is logged with tag.
template <typename T>
void detach(QCoro::Task<T> task, std::string tag) {
    detail::runDetached(std::move(task), std::move(tag));
}

// The task's value, or nothing when it has not finished within ms of real time. The task
// itself runs on; its later result is dropped. A failure of the task is raised here.
template <typename T>
    requires(!std::is_void_v<T>)
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, int64_t ms) {
    Completer<std::optional<T>> done;
    detail::forwardTo(std::move(task), done);
    runAfter(ms, [done]() mutable { done.complete(std::nullopt); });
    co_return co_await done;
}

// For tasks without a value: true when it finished in time.
inline QCoro::Task<bool> withTimeout(QCoro::Task<void> task, int64_t ms) {
    Completer<bool> done;
    detail::forwardVoid(std::move(task), done);
    runAfter(ms, [done]() mutable { done.complete(false); });
    co_return co_await done;
}

} // namespace zd
