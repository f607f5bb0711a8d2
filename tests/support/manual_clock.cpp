/*
 * Keeps test time as a plain counter and fires callbacks from one list of deadlines measured
 * against it. Timers and single shots arm a deadline in the shared state; advance fires the
 * earliest one that is due, and when none is due moves the counter one bounded step and lets the
 * animation driver follow. Timers hold that state weakly, so one that outlives its clock can no
 * longer be armed.
 */
#include "support/manual_clock.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <limits>
#include <vector>

namespace zd::test {

namespace {

constexpr int64_t kFrameMs = 16;

// One armed deadline; shared by the clock and the timer that owns it.
struct Deadline {
    bool active = false;
    bool repeating = false;
    int64_t interval = 0;
    int64_t due = 0;
    // Breaks ties between equal due times. Each arming takes a new number, so a restarted timer
    // goes behind those already waiting for the same moment.
    uint64_t order = 0;
    // Only for single shots: they are dropped when their context is gone.
    bool hasContext = false;
    // Turns null by itself when the object is destroyed, which is how advance notices that the
    // context is gone.
    QPointer<QObject> context;
    std::function<void()> fn;
};

} // namespace

// Qt's animations take their time from here while the clock lives.
class ManualAnimationDriver : public QAnimationDriver {
public:
    explicit ManualAnimationDriver(const int64_t* now) : m_now(now) {}
    // Qt expects the time since the driver started, not since the clock was made.
    qint64 elapsed() const override { return *m_now - m_startedAt; }

protected:
    void start() override {
        m_startedAt = *m_now;
        QAnimationDriver::start();
    }

private:
    const int64_t* m_now;
    int64_t m_startedAt = 0;
};

struct ManualClock::State {
    int64_t now = 0;
    int64_t longestStep = kFrameMs;
    uint64_t nextOrder = 0;
    std::vector<std::shared_ptr<Deadline>> deadlines;
    std::unique_ptr<ManualAnimationDriver> driver;

    void arm(const std::shared_ptr<Deadline>& deadline, int64_t ms) {
        deadline->active = true;
        deadline->interval = std::max<int64_t>(ms, 0);
        deadline->due = now + deadline->interval;
        deadline->order = nextOrder++;
        // A stopped deadline stays listed until forgetInactive runs, so a restart before then must
        // not list it twice.
        if (std::find(deadlines.begin(), deadlines.end(), deadline) == deadlines.end()) {
            deadlines.push_back(deadline);
        }
    }

    // The armed deadline that comes first, or null.
    std::shared_ptr<Deadline> earliest() const {
        std::shared_ptr<Deadline> first;
        for (const auto& deadline : deadlines) {
            if (deadline->active && (!first || deadline->due < first->due ||
                                     (deadline->due == first->due && deadline->order < first->order))) {
                first = deadline;
            }
        }
        return first;
    }

    void forgetInactive() {
        deadlines.erase(std::remove_if(deadlines.begin(), deadlines.end(), [](const auto& d) { return !d->active; }),
                        deadlines.end());
    }
};

namespace {

class ManualTimer : public Timer {
public:
    ManualTimer(std::weak_ptr<ManualClock::State> clock, bool repeating, std::function<void()> onTimeout)
        : m_clock(std::move(clock)), m_deadline(std::make_shared<Deadline>()) {
        m_deadline->repeating = repeating;
        m_deadline->fn = std::move(onTimeout);
    }
    // The clock's list may still hold the deadline; clearing the flag keeps its callback from
    // firing after the timer is gone.
    ~ManualTimer() override { stop(); }

    void start(int ms) override {
        if (auto clock = m_clock.lock()) {
            clock->arm(m_deadline, ms);
        }
    }
    void stop() override { m_deadline->active = false; }
    bool isActive() const override { return m_deadline->active; }

private:
    std::weak_ptr<ManualClock::State> m_clock;
    std::shared_ptr<Deadline> m_deadline;
};

} // namespace

ManualClock::ManualClock() : m_state(std::make_shared<State>()) {
    // The driver reads the time through this pointer, and the state that holds the counter also
    // owns the driver.
    m_state->driver = std::make_unique<ManualAnimationDriver>(&m_state->now);
    m_state->driver->install();
}

ManualClock::~ManualClock() {
    m_state->driver->uninstall();
    // Timers can outlive the clock with their deadlines; from here on they report themselves
    // inactive.
    for (const auto& deadline : m_state->deadlines) {
        deadline->active = false;
    }
}

std::unique_ptr<Timer> ManualClock::makeTimer(bool repeating, std::function<void()> onTimeout) {
    return std::make_unique<ManualTimer>(m_state, repeating, std::move(onTimeout));
}

void ManualClock::singleShot(int ms, QObject* context, std::function<void()> fn) {
    auto deadline = std::make_shared<Deadline>();
    // Tells a call without a context from one whose context was destroyed, since the pointer is
    // null in both.
    deadline->hasContext = context != nullptr;
    deadline->context = context;
    deadline->fn = std::move(fn);
    m_state->arm(deadline, ms);
}

namespace {

// What the event loop does between two events: deliver what was posted, and delete what a
// timeout or an animation step handed to deleteLater (a plain processEvents() outside any event
// would keep those, since they were not posted from inside one).
void settleEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

void ManualClock::advance(int64_t ms) { advance(ms, true); }

void ManualClock::advanceWithoutEvents(int64_t ms) { advance(ms, false); }

void ManualClock::advance(int64_t ms, bool withEvents) {
    State& s = *m_state;
    const int64_t target = s.now + std::max<int64_t>(ms, 0);
    while (true) {
        if (withEvents) {
            settleEvents();
        }
        const auto next = s.earliest();
        if (next && next->due <= s.now) {
            // Fired one at a time: a timeout may stop, start or destroy any other timer.
            if (next->repeating) {
                // Re-armed before the callback runs, so a stop() inside the callback holds.
                s.arm(next, next->interval);
            } else {
                // Cleared before the callback, so that a start() inside it leaves the timer armed.
                next->active = false;
            }
            const bool gone = next->hasContext && !next->context;
            if (!gone && next->fn) {
                auto fn = next->fn;
                fn();
            }
            s.forgetInactive();
            // Time stands still until nothing more is due, including zero-time timers that a
            // callback has just armed.
            continue;
        }
        // Tested only after the due deadlines, so one that falls exactly on the target still
        // fires.
        if (s.now >= target) {
            break;
        }
        int64_t step = std::min(target, s.now + s.longestStep);
        // Stops exactly on the next deadline: advance(40) from 0 with a single shot due at 20
        // visits 16, 20, 36 and 40.
        if (next) {
            step = std::min(step, next->due);
        }
        s.now = step;
        if (s.driver->isRunning()) {
            s.driver->advance();
        }
    }
    if (withEvents) {
        settleEvents();
    }
}

int64_t ManualClock::now() const { return m_state->now; }

// At least 1, because a step of 0 would never bring advance to its target.
void ManualClock::setLongestStepMs(int64_t ms) { m_state->longestStep = std::max<int64_t>(ms, 1); }

int ManualClock::pendingTimers() const {
    return static_cast<int>(
        std::count_if(m_state->deadlines.begin(), m_state->deadlines.end(), [](const auto& d) { return d->active; }));
}

} // namespace zd::test
