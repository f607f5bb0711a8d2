#include "platform/lifetime.h"

#include "platform/async.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace zd {

namespace detail {

struct LifeState {
    bool alive = true;
    // The context of the life's timers: a timer whose context is gone never fires its callback.
    std::unique_ptr<QObject> timers;
    // The pauses bound to the life that are still waiting, by a number of their own.
    std::map<uint64_t, Completer<void>> pauses;
    uint64_t nextPause = 0;
    // The lives that are part of this one.
    std::vector<std::weak_ptr<LifeState>> parts;

    QObject* timerContext() {
        if (!timers) {
            timers = std::make_unique<QObject>();
        }
        return timers.get();
    }

    void end() {
        if (!alive) {
            return;
        }
        alive = false;
        timers.reset();
        // Taken out first: the completers resume their waiters on a later step anyway.
        auto waiting = std::move(pauses);
        pauses.clear();
        for (auto& [number, elapsed] : waiting) {
            elapsed.complete();
        }
        auto ending = std::move(parts);
        parts.clear();
        for (const auto& part : ending) {
            if (const auto life = part.lock()) {
                life->end();
            }
        }
    }

    void addPart(const std::shared_ptr<LifeState>& part) {
        std::erase_if(parts, [](const std::weak_ptr<LifeState>& known) { return known.expired(); });
        parts.push_back(part);
    }
};

} // namespace detail

Lifetime::Lifetime() { _begin(); }

Lifetime::Lifetime(const LifeGuard& parent) : m_parent(parent.m_state) {
    if (!m_parent) {
        // A guard of no life stands for a life that is over.
        m_parent = std::make_shared<detail::LifeState>();
        m_parent->alive = false;
    }
    _begin();
}

Lifetime::~Lifetime() { m_state->end(); }

void Lifetime::_begin() {
    m_state = std::make_shared<detail::LifeState>();
    if (!m_parent) {
        return;
    }
    if (m_parent->alive) {
        m_parent->addPart(m_state);
    } else {
        m_state->alive = false;
    }
}

LifeGuard Lifetime::guard() const { return LifeGuard(m_state); }

bool Lifetime::isAlive() const { return m_state->alive; }

void Lifetime::end() { m_state->end(); }

void Lifetime::renew() {
    m_state->end();
    _begin();
}

bool LifeGuard::isAlive() const { return m_state && m_state->alive; }

Pause pause(int64_t ms, const LifeGuard& guard) {
    const auto scaled = static_cast<int64_t>(static_cast<double>(ms) * timeScale());
    if (scaled <= 0 || !guard.isAlive()) {
        return Pause::step();
    }
    detail::LifeState& state = *guard.m_state;
    Completer<void> elapsed;
    const uint64_t number = state.nextPause++;
    state.pauses.emplace(number, elapsed);
    std::weak_ptr<detail::LifeState> weak = guard.m_state;
    QTimer::singleShot(std::chrono::milliseconds(scaled), state.timerContext(), [weak, number]() {
        const auto life = weak.lock();
        if (!life) {
            return;
        }
        const auto found = life->pauses.find(number);
        if (found == life->pauses.end()) {
            return;
        }
        Completer<void> done = found->second;
        life->pauses.erase(found);
        done.complete();
    });
    return Pause::until(std::move(elapsed));
}

void runAfter(int64_t ms, std::function<void()> fn, const LifeGuard& guard) {
    if (!guard.isAlive()) {
        return;
    }
    auto checked = [guard, fn = std::move(fn)]() {
        if (guard.isAlive()) {
            fn();
        }
    };
    if (ms <= 0) {
        postToLoop(std::move(checked));
        return;
    }
    QTimer::singleShot(std::chrono::milliseconds(ms), guard.m_state->timerContext(), std::move(checked));
}

} // namespace zd
