#include "platform/async.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QTimer>

#include <deque>

namespace zd {

namespace {

// One FIFO queue drained by a zero timer. A zero timer per callback would also work, but
// one queue makes the order of steps explicit rather than a property of the toolkit.
struct StepQueue {
    std::deque<std::function<void()>> pending;
    bool scheduled = false;
};

StepQueue& stepQueue() {
    static StepQueue queue;
    return queue;
}

void drainSteps();

void scheduleDrain() {
    auto& queue = stepQueue();
    if (queue.scheduled) {
        return;
    }
    queue.scheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), &drainSteps);
}

void drainSteps() {
    auto& queue = stepQueue();
    queue.scheduled = false;
    // Only what was posted before this step runs now; anything posted while running
    // waits for the next step.
    auto batch = std::move(queue.pending);
    queue.pending.clear();
    for (auto& fn : batch) {
        fn();
    }
}

double g_timeScale = 1.0;

} // namespace

void postToLoop(std::function<void()> fn) {
    stepQueue().pending.push_back(std::move(fn));
    scheduleDrain();
}

void runAfter(int64_t ms, std::function<void()> fn) {
    if (ms <= 0) {
        postToLoop(std::move(fn));
        return;
    }
    QTimer::singleShot(std::chrono::milliseconds(ms), QCoreApplication::instance(), std::move(fn));
}

void setTimeScale(double scale) { g_timeScale = scale < 0 ? 0 : scale; }

double timeScale() { return g_timeScale; }

QCoro::Task<void> pause(int64_t ms) {
    const auto scaled = static_cast<int64_t>(static_cast<double>(ms) * g_timeScale);
    if (scaled <= 0) {
        co_await yieldNow();
        co_return;
    }
    Completer<void> elapsed;
    runAfter(scaled, [elapsed]() mutable { elapsed.complete(); });
    co_await elapsed;
}

namespace detail {
void logDetachedFailure(const std::string& tag, const std::string& what) {
    logLine("[Async] " + tag + " failed: " + what);
}
} // namespace detail

} // namespace zd
