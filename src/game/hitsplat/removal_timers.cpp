#include "game/hitsplat/removal_timers.h"

#include "platform/async.h"

#include <utility>

namespace zd {

RemovalTimers::~RemovalTimers() {
    for (auto& [id, timer] : m_timers) {
        timer->stop();
    }
}

void RemovalTimers::start(const std::string& id, int ms, std::function<void(const std::string&)> onFire) {
    cancel(id);
    auto timer = m_source.makeTimer(false, [this, id, onFire = std::move(onFire)] {
        auto found = m_timers.find(id);
        if (found != m_timers.end()) {
            // This callback belongs to the timer that runs it: the timer is let go on a later
            // step, not destroyed under its own feet.
            std::shared_ptr<Timer> spent = std::move(found->second);
            m_timers.erase(found);
            postToLoop([spent] {});
        }
        onFire(id);
    });
    timer->start(ms);
    m_timers[id] = std::move(timer);
}

void RemovalTimers::cancel(const std::string& id) {
    auto found = m_timers.find(id);
    if (found == m_timers.end()) {
        return;
    }
    found->second->stop();
    m_timers.erase(found);
}

} // namespace zd
