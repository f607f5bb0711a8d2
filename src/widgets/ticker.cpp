/*
 * Drives frame callbacks from one shared timer and passes each the current time in microseconds.
 * Subscribing and cancelling both end in updateTimer, so the timer runs only while there are
 * listeners. The time source can be swapped, which rebuilds the timer but keeps the listeners. A
 * subscription points back at its ticker, so the ticker must outlive it.
 */
#include "widgets/ticker.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <vector>

namespace zd {

namespace {

int displayFrameIntervalMs() {
    double rate = 60.0;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = app->primaryScreen(); screen != nullptr && screen->refreshRate() >= 1.0) {
            rate = screen->refreshRate();
        }
    }
    // Rounded down, so 60 Hz gives 16 ms and 144 Hz gives 6. The minimum of 1 matters above 1000
    // Hz, as a QTimer at 0 fires whenever the event loop is idle.
    return std::max(1, static_cast<int>(std::floor(1000.0 / rate)));
}

// Frames need an even beat: a precise timer, not a coarse one.
class FrameTimer : public Timer {
public:
    explicit FrameTimer(std::function<void()> onTimeout) {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(onTimeout));
    }
    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

const QElapsedTimer& monotonic() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

} // namespace

Ticker::Subscription::Subscription(Subscription&& other) noexcept : m_ticker(other.m_ticker), m_id(other.m_id) {
    // The emptied source no longer cancels anything, so the listener has a single owner.
    other.m_ticker = nullptr;
}

Ticker::Subscription& Ticker::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // Gives up the listener held so far; overwriting its id would leave it registered with no
        // way to cancel it.
        cancel();
        m_ticker = other.m_ticker;
        m_id = other.m_id;
        other.m_ticker = nullptr;
    }
    return *this;
}

void Ticker::Subscription::cancel() {
    if (m_ticker != nullptr) {
        m_ticker->m_listeners.erase(m_id);
        m_ticker->updateTimer();
        m_ticker = nullptr;
    }
}

Ticker& Ticker::instance() {
    static Ticker ticker;
    return ticker;
}

Ticker::Ticker() : m_frameIntervalMs(displayFrameIntervalMs()) { rebuildTimer(); }

Ticker::Subscription Ticker::subscribe(FrameCallback callback) {
    const uint64_t id = m_nextId++;
    // The shared pointer lets frame keep a callback alive while it runs, even if it cancels its
    // own subscription.
    m_listeners.emplace(id, std::make_shared<FrameCallback>(std::move(callback)));
    updateTimer();
    return Subscription(this, id);
}

int64_t Ticker::nowUs() const {
    if (m_nowMs) {
        return m_nowMs() * 1000;
    }
    return monotonic().nsecsElapsed() / 1000;
}

bool Ticker::isTicking() const { return m_timer && m_timer->isActive(); }

void Ticker::setFrameIntervalMs(int ms) {
    m_frameIntervalMs = std::max(1, ms);
    if (isTicking()) {
        m_timer->start(m_frameIntervalMs);
    }
}

void Ticker::useTimeSource(TimerSource& timers, std::function<int64_t()> nowMs) {
    m_timers = &timers;
    m_nowMs = std::move(nowMs);
    // Times from two sources do not compare, so the next frame is treated as the first.
    m_lastFrameUs.reset();
    rebuildTimer();
}

void Ticker::useRealTime() {
    m_timers = nullptr;
    m_nowMs = nullptr;
    m_frameIntervalMs = displayFrameIntervalMs();
    m_lastFrameUs.reset();
    rebuildTimer();
}

TimerSource& Ticker::timers() const { return m_timers != nullptr ? *m_timers : TimerSource::real(); }

void Ticker::rebuildTimer() {
    auto onFrame = [this] { frame(); };
    m_timer = m_timers != nullptr ? m_timers->makeTimer(true, onFrame) : std::make_unique<FrameTimer>(onFrame);
    // Starts the new timer when listeners are already there, so they go on ticking after a swap.
    updateTimer();
}

void Ticker::updateTimer() {
    if (!m_timer) {
        return;
    }
    if (m_listeners.empty()) {
        m_timer->stop();
    } else if (!m_timer->isActive()) {
        // Only a stopped timer is started: a restart for each new listener would put off the next
        // frame.
        m_timer->start(m_frameIntervalMs);
    }
}

void Ticker::frame() {
    const int64_t now = nowUs();
    // Stretches of two frame intervals from the start of the time line; a frame that finds the
    // time line gone back (a new time source) starts afresh.
    const int64_t stretch = 2 * int64_t{m_frameIntervalMs} * 1000;
    // True for the first frame seen in each stretch. At 16 ms a stretch is 32000 µs, so of frames
    // at 32000, 48000 and 64000 the first and last are paced.
    m_pacedFrame = !m_lastFrameUs || now < *m_lastFrameUs || now / stretch != *m_lastFrameUs / stretch;
    m_lastFrameUs = now;
    // A listener may subscribe or cancel others while the frame goes round: those cancelled
    // before their turn are not called, those added wait for the next frame.
    std::vector<std::pair<uint64_t, std::shared_ptr<FrameCallback>>> listeners(m_listeners.begin(), m_listeners.end());
    for (const auto& [id, callback] : listeners) {
        if (m_listeners.count(id) != 0 && *callback) {
            (*callback)(now);
        }
    }
}

} // namespace zd
