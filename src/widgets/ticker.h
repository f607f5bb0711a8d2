#pragma once

#include "platform/timer_source.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zd {

// The one frame ticker of the process: while anything listens it fires once per display frame
// and tells every listener the time of the frame; while nothing listens it is idle. Animations
// read their time from the frame, so every animation of a frame sees the same moment.
class Ticker : public QObject {
    Q_OBJECT
public:
    static Ticker& instance();

    // Called once per frame with the frame's time in microseconds on the ticker's time line.
    using FrameCallback = std::function<void(int64_t frameTimeUs)>;

    // Keeps a listener subscribed while it lives.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { cancel(); }
        void cancel();
        bool active() const { return m_ticker != nullptr; }

    private:
        friend class Ticker;
        Subscription(Ticker* ticker, uint64_t id) : m_ticker(ticker), m_id(id) {}
        Ticker* m_ticker = nullptr;
        uint64_t m_id = 0;
    };

    [[nodiscard]] Subscription subscribe(FrameCallback callback);

    // The time now on the ticker's time line, in microseconds.
    int64_t nowUs() const;
    bool isTicking() const;
    int listenerCount() const { return static_cast<int>(m_listeners.size()); }

    // The time between frames: the primary display's frame time unless set.
    int frameIntervalMs() const { return m_frameIntervalMs; }
    void setFrameIntervalMs(int ms);

    // Whether the frame going round (or the last one) is a paced frame: the first frame in its
    // stretch of two frame intervals on the ticker's time line, about every other frame. A still
    // picture's own small changes that may show a frame late (a sprite's next picture, a
    // pulsing marker's next step) wait for a paced frame, so that the changes of several
    // pictures land in one repaint instead of each in a frame of its own. Every change waits at
    // most a frame, and what a paced frame shows is the state at its own time.
    bool isPacedFrame() const { return m_pacedFrame; }

    // Takes frames and time from a manual time source (tests): timers from `timers`, the time in
    // milliseconds from `nowMs`. The current listeners stay.
    void useTimeSource(TimerSource& timers, std::function<int64_t()> nowMs);
    // Back to the display's frames and the monotonic clock.
    void useRealTime();
    // The timers of the ticker's time line: the manual source a test handed in, or Qt's. A
    // widget whose gesture waits for time (a press held long enough) takes its timer here, so
    // that a scripted test decides when that time has passed, never the machine's speed.
    TimerSource& timers() const;

private:
    Ticker();
    void frame();
    void updateTimer();
    void rebuildTimer();

    std::map<uint64_t, std::shared_ptr<FrameCallback>> m_listeners;
    uint64_t m_nextId = 1;
    int m_frameIntervalMs;
    TimerSource* m_timers = nullptr; // null: the real, precise frame timer
    std::function<int64_t()> m_nowMs;
    std::unique_ptr<Timer> m_timer;
    // The time of the last frame on the time line (none before the first) and whether it was paced.
    std::optional<int64_t> m_lastFrameUs;
    bool m_pacedFrame = true;
};

} // namespace zd
