#include "platform/async.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <vector>

namespace zd {

namespace {

// One FIFO queue drained by a zero timer. A zero timer per callback would also work, but
// one queue makes the order of steps explicit rather than a property of the toolkit.
struct StepQueue {
    std::vector<std::function<void()>> pending;
    // The emptied list of the last batch, whose storage the next batch reuses.
    std::vector<std::function<void()>> spare;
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

double g_timeScale = 1.0;

// At time scale 0 nothing waits for real time, so the queue drains itself: batch after
// batch in the same order, without a timer, a posted event and its system calls per step.
// The bounds give the toolkit's own events a turn now and then, so a loop that keeps
// yielding cannot starve the window or a watchdog.
constexpr int kMaxBatchesPerDrain = 4096;
constexpr int64_t kMaxDrainMs = 20;

void runBatch(StepQueue& queue) {
    // Only what was posted before this batch runs in it; anything posted while it runs
    // waits for the next batch, exactly as it would wait for the next loop step.
    // The batch is a local list, so a step that runs the loop again cannot reach it; its storage
    // comes from the last batch run and goes back for the next one.
    std::vector<std::function<void()>> batch;
    batch.swap(queue.spare);
    batch.swap(queue.pending);
    for (auto& fn : batch) {
        fn();
    }
    batch.clear();
    if (queue.spare.capacity() < batch.capacity()) {
        queue.spare.swap(batch);
    }
}

void drainSteps() {
    auto& queue = stepQueue();
    if (g_timeScale > 0) {
        queue.scheduled = false;
        runBatch(queue);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // Still marked scheduled: steps posted meanwhile join the next batch of this drain.
    for (int batches = 0; !queue.pending.empty(); ++batches) {
        if (batches >= kMaxBatchesPerDrain || clock.elapsed() >= kMaxDrainMs) {
            QTimer::singleShot(0, QCoreApplication::instance(), &drainSteps);
            return;
        }
        runBatch(queue);
    }
    queue.scheduled = false;
}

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

namespace {
int g_activeOneShots = 0;
} // namespace

// The timer and its callback; it counts itself while it is armed.
class OneShotTimer::Clock {
public:
    Clock(int64_t ms, std::function<void()> fn) : m_fn(std::move(fn)) {
        m_timer.setSingleShot(true);
        // The kind QTimer::singleShot picks: precise below two seconds, coarse (up to 5 % early
        // or late) from there on.
        m_timer.setTimerType(ms >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this]() {
            disarm();
            // Taken out first: the callback may destroy the timer that runs it.
            std::function<void()> fn = std::move(m_fn);
            fn();
        });
        m_timer.start(std::chrono::milliseconds(ms));
        m_armed = true;
        ++g_activeOneShots;
    }
    ~Clock() { disarm(); }

    void disarm() {
        m_timer.stop();
        if (m_armed) {
            m_armed = false;
            --g_activeOneShots;
        }
    }
    bool armed() const { return m_armed; }

private:
    QTimer m_timer;
    std::function<void()> m_fn;
    bool m_armed = false;
};

OneShotTimer::OneShotTimer(int64_t ms, std::function<void()> fn) {
    if (ms <= 0) {
        postToLoop(std::move(fn));
        return;
    }
    m_clock = std::make_unique<Clock>(ms, std::move(fn));
}

OneShotTimer::~OneShotTimer() = default;

void OneShotTimer::stop() {
    if (m_clock) {
        m_clock->disarm();
    }
}

bool OneShotTimer::isActive() const { return m_clock && m_clock->armed(); }

int OneShotTimer::activeCount() { return g_activeOneShots; }

void setTimeScale(double scale) { g_timeScale = scale < 0 ? 0 : scale; }

double timeScale() { return g_timeScale; }

namespace {
QCoro::Task<void> awaitPause(Pause pause) { co_await std::move(pause); }
} // namespace

Pause::operator QCoro::Task<void>() && { return awaitPause(std::move(*this)); }

Pause pause(int64_t ms) {
    const auto scaled = static_cast<int64_t>(static_cast<double>(ms) * g_timeScale);
    if (scaled <= 0) {
        return Pause::step();
    }
    Completer<void> elapsed;
    runAfter(scaled, [elapsed]() mutable { elapsed.complete(); });
    return Pause::until(std::move(elapsed));
}

namespace {
std::atomic<int> g_detachedRunning{0};
} // namespace

int detachedTasksRunning() { return g_detachedRunning.load(); }

namespace detail {
DetachedRun::DetachedRun() { ++g_detachedRunning; }

DetachedRun::~DetachedRun() { --g_detachedRunning; }

void logDetachedFailure(const std::string& tag, const std::string& what) {
    logLine("[Async] " + tag + " failed: " + what);
}
} // namespace detail

} // namespace zd
