#pragma once

#include "platform/timer_source.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zd {

// One one-shot removal timer per shown item, by the item's id, as both transient-item
// controllers keep them. Destroying it stops every timer it holds.
class RemovalTimers {
public:
    explicit RemovalTimers(TimerSource& source) : m_source(source) {}
    ~RemovalTimers();
    RemovalTimers(const RemovalTimers&) = delete;
    RemovalTimers& operator=(const RemovalTimers&) = delete;

    // Calls onFire(id) ms from now, once. The timer is forgotten before onFire runs. An id that
    // already has a timer gets the new one in its place.
    void start(const std::string& id, int ms, std::function<void(const std::string&)> onFire);
    // Stops and forgets the id's timer, if any.
    void cancel(const std::string& id);

    std::size_t size() const { return m_timers.size(); }

private:
    TimerSource& m_source;
    std::map<std::string, std::unique_ptr<Timer>> m_timers;
};

} // namespace zd
