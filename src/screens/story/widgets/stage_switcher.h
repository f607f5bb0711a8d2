#pragma once

#include "widgets/animation_clock.h"
#include "widgets/ticker.h"

#include <QObject>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// Switches between pictures of the stage by identity: a picture of a new identity comes in while
// the one before goes out, both at once. The first picture is there at once; every later one
// runs from 0 to 1 over the duration, and the one it replaces runs back from wherever it was to 0
// at the same speed, so a change in the middle of another one turns it round smoothly. A picture
// of the same identity only takes its new payload. Identities are texts, or none for the empty
// picture.
template <typename Payload> class StageSwitcher {
public:
    using Key = std::optional<std::string>;

    // One picture on show. value: the switcher's progress of it, 1 when fully in.
    struct Shown {
        Key key;
        const Payload* payload = nullptr;
        double value = 1.0;
        bool outgoing = false;
    };

    StageSwitcher(Key key, Payload payload, std::chrono::milliseconds duration, std::function<void()> onChanged,
                  Ticker& ticker = Ticker::instance())
        : m_duration(duration), m_onChanged(std::move(onChanged)), m_ticker(ticker) {
        m_entries.push_back(std::make_unique<Entry>(std::move(key), std::move(payload)));
    }
    // The clocks' handlers point back at the switcher.
    StageSwitcher(const StageSwitcher&) = delete;
    StageSwitcher& operator=(const StageSwitcher&) = delete;

    void setDuration(std::chrono::milliseconds duration) {
        m_duration = std::max(duration, std::chrono::milliseconds(0));
    }
    std::chrono::milliseconds duration() const { return m_duration; }

    // Shows the picture; true when its identity differs from the current one's and a change began.
    bool show(Key key, Payload payload) {
        prune();
        Entry& current = *m_entries.back();
        if (current.key == key) {
            current.payload = std::move(payload);
            return false;
        }
        startLeaving(current);
        auto entry = std::make_unique<Entry>(std::move(key), std::move(payload));
        if (m_duration.count() > 0) {
            entry->clock = makeClock(*entry, m_duration);
            entry->clock->forward();
        }
        m_entries.push_back(std::move(entry));
        return true;
    }

    // What is on show, bottom to top: the pictures going out in the order they began to leave, then
    // the current one.
    std::vector<Shown> shown() const {
        std::vector<Shown> pictures;
        for (const auto& entry : m_entries) {
            if (!entry->gone) {
                pictures.push_back({entry->key, &entry->payload, entry->value(), entry->outgoing});
            }
        }
        return pictures;
    }

    const Key& currentKey() const { return m_entries.back()->key; }
    const Payload& currentPayload() const { return m_entries.back()->payload; }

    bool isAnimating() const {
        return std::any_of(m_entries.begin(), m_entries.end(), [](const auto& entry) {
            return !entry->gone && entry->clock && entry->clock->isAnimating();
        });
    }

private:
    struct Entry {
        Entry(Key shownKey, Payload shownPayload) : key(std::move(shownKey)), payload(std::move(shownPayload)) {}

        Key key;
        Payload payload;
        bool outgoing = false;
        bool gone = false;
        // Where a leaving picture began to leave.
        double leftAt = 1.0;
        // None: at rest (fully in, or for a leaving one, gone).
        std::unique_ptr<AnimationClock> clock;

        double value() const {
            if (!outgoing) {
                return clock ? clock->value() : 1.0;
            }
            return clock ? leftAt * (1.0 - clock->value()) : 0.0;
        }
    };

    std::unique_ptr<AnimationClock> makeClock(Entry& entry, std::chrono::milliseconds duration) {
        auto clock = std::make_unique<AnimationClock>(duration, nullptr, m_ticker);
        Entry* target = &entry;
        QObject::connect(clock.get(), &AnimationClock::changed, [this] { notify(); });
        // A clock is never destroyed from inside its own signal: a finished one is only marked,
        // and dropped on the next change.
        QObject::connect(clock.get(), &AnimationClock::completed, [this, target] {
            if (target->outgoing) {
                target->gone = true;
                notify();
            }
        });
        return clock;
    }

    void startLeaving(Entry& entry) {
        const double at = entry.value();
        entry.outgoing = true;
        entry.leftAt = at;
        const auto duration =
            std::chrono::milliseconds(static_cast<int64_t>(std::llround(at * static_cast<double>(m_duration.count()))));
        if (duration.count() <= 0) {
            entry.clock.reset();
            entry.gone = true;
            return;
        }
        entry.clock = makeClock(entry, duration);
        entry.clock->forward();
    }

    void prune() {
        std::erase_if(m_entries, [](const auto& entry) { return entry->gone; });
    }

    void notify() {
        if (m_onChanged) {
            m_onChanged();
        }
    }

    std::vector<std::unique_ptr<Entry>> m_entries;
    std::chrono::milliseconds m_duration;
    std::function<void()> m_onChanged;
    Ticker& m_ticker;
};

} // namespace zd
