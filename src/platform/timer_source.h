#pragma once

#include <functional>
#include <memory>

class QObject;

namespace zd {

// A timer of real time: fires its callback ms after start(), once, or every ms when it repeats.
class Timer {
public:
    virtual ~Timer() = default;
    // Starts the timer, or starts it again from now when it runs.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Where the code that waits for real time (reconnect delays, repaints after a window change)
// takes its timers from. The program uses Qt's; a test hands in a manual clock and moves time
// on itself instead of waiting for it.
class TimerSource {
public:
    virtual ~TimerSource() = default;

    // A stopped timer calling onTimeout at each timeout; it never fires once destroyed.
    virtual std::unique_ptr<Timer> makeTimer(bool repeating, std::function<void()> onTimeout) = 0;
    // Runs fn once, ms from now, unless context is destroyed first.
    virtual void singleShot(int ms, QObject* context, std::function<void()> fn) = 0;

    // Qt's timers (QTimer), the default everywhere.
    static TimerSource& real();
};

} // namespace zd
