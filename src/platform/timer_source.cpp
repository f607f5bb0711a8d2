/*
 * Puts Qt's timers behind the Timer and TimerSource interfaces, with one shared source for the
 * whole process.
 */
#include "platform/timer_source.h"

#include <QObject>
#include <QTimer>

namespace zd {

namespace {

class QtTimer : public Timer {
public:
    QtTimer(bool repeating, std::function<void()> onTimeout) {
        m_timer.setSingleShot(!repeating);
        // The timer is also the context of its own connection, so the callback is dropped together
        // with it.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(onTimeout));
    }
    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class QtTimerSource : public TimerSource {
public:
    std::unique_ptr<Timer> makeTimer(bool repeating, std::function<void()> onTimeout) override {
        return std::make_unique<QtTimer>(repeating, std::move(onTimeout));
    }
    void singleShot(int ms, QObject* context, std::function<void()> fn) override {
        // Qt ties the call to context: fn runs in that object's thread, and not at all once it is
        // destroyed.
        QTimer::singleShot(ms, context, std::move(fn));
    }
};

} // namespace

TimerSource& TimerSource::real() {
    static QtTimerSource source;
    return source;
}

} // namespace zd
