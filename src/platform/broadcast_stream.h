#pragma once

// A stream of events for any number of listeners, delivered asynchronously: each emission
// reaches its listeners on a later event-loop step, never inside add(), and emissions
// arrive in the order they were made. An emission goes to the listeners subscribed when it
// was made that are still subscribed when it is delivered; nothing is kept for listeners that
// subscribe later. A subscription is an owned handle: it ends when the handle is destroyed
// or cancelled, and destroying the stream ends every subscription (pending deliveries are
// dropped).

#include "platform/async.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zd {

template <typename T> class BroadcastStream;
template <typename T> class BroadcastView;

namespace detail {

template <typename T> struct BroadcastListener {
    std::function<void(const T&)> callback;
    bool subscribed = true;
};

template <typename T> struct BroadcastState {
    std::vector<std::shared_ptr<BroadcastListener<T>>> listeners;

    void remove(const BroadcastListener<T>* listener) {
        std::erase_if(listeners, [listener](const auto& entry) { return entry.get() == listener; });
    }
};

} // namespace detail

// Owns one listener's place on a stream. Movable, not copyable.
template <typename T> class BroadcastSubscription {
public:
    BroadcastSubscription() = default;
    ~BroadcastSubscription() { cancel(); }
    BroadcastSubscription(BroadcastSubscription&& other) noexcept
        : m_state(std::move(other.m_state)), m_listener(std::move(other.m_listener)) {}
    BroadcastSubscription& operator=(BroadcastSubscription&& other) noexcept {
        if (this != &other) {
            cancel();
            m_state = std::move(other.m_state);
            m_listener = std::move(other.m_listener);
        }
        return *this;
    }
    BroadcastSubscription(const BroadcastSubscription&) = delete;
    BroadcastSubscription& operator=(const BroadcastSubscription&) = delete;

    // Ends the subscription: deliveries still on their way are not made to it.
    void cancel() {
        if (!m_listener) {
            return;
        }
        m_listener->subscribed = false;
        if (auto state = m_state.lock()) {
            state->remove(m_listener.get());
        }
        m_listener.reset();
        m_state.reset();
    }

    // Whether it still receives events (false once cancelled or once its stream is gone).
    bool isActive() const { return m_listener && !m_state.expired(); }

private:
    friend class BroadcastView<T>;
    BroadcastSubscription(std::weak_ptr<detail::BroadcastState<T>> state,
                          std::shared_ptr<detail::BroadcastListener<T>> listener)
        : m_state(std::move(state)), m_listener(std::move(listener)) {}

    std::weak_ptr<detail::BroadcastState<T>> m_state;
    std::shared_ptr<detail::BroadcastListener<T>> m_listener;
};

// The listen-only side of a stream, handed out by its owner's getters. A view outliving
// its stream gives subscriptions that receive nothing.
template <typename T> class BroadcastView {
public:
    [[nodiscard]] BroadcastSubscription<T> listen(std::function<void(const T&)> callback) const;

private:
    friend class BroadcastStream<T>;
    explicit BroadcastView(std::weak_ptr<detail::BroadcastState<T>> state) : m_state(std::move(state)) {}

    std::weak_ptr<detail::BroadcastState<T>> m_state;
};

template <typename T> class BroadcastStream {
public:
    BroadcastStream() : m_state(std::make_shared<detail::BroadcastState<T>>()) {}
    BroadcastStream(const BroadcastStream&) = delete;
    BroadcastStream& operator=(const BroadcastStream&) = delete;

    // Delivers the value on a later step to the listeners subscribed now. With none, the value
    // is dropped.
    void add(T value) {
        if (m_state->listeners.empty()) {
            return;
        }
        std::vector<std::weak_ptr<detail::BroadcastListener<T>>> recipients(m_state->listeners.begin(),
                                                                            m_state->listeners.end());
        postToLoop([state = std::weak_ptr(m_state), recipients = std::move(recipients),
                    event = std::make_shared<const T>(std::move(value))]() {
            for (const auto& recipient : recipients) {
                // The stream is gone: its subscriptions have ended.
                if (state.expired()) {
                    return;
                }
                // Held while it runs, so a listener may cancel itself from inside.
                const auto listener = recipient.lock();
                if (listener && listener->subscribed && listener->callback) {
                    listener->callback(*event);
                }
            }
        });
    }

    [[nodiscard]] BroadcastSubscription<T> listen(std::function<void(const T&)> callback) {
        return view().listen(std::move(callback));
    }

    BroadcastView<T> view() const { return BroadcastView<T>(m_state); }

    std::size_t listenerCount() const { return m_state->listeners.size(); }

private:
    std::shared_ptr<detail::BroadcastState<T>> m_state;
};

template <typename T> BroadcastSubscription<T> BroadcastView<T>::listen(std::function<void(const T&)> callback) const {
    auto state = m_state.lock();
    if (!state) {
        return {};
    }
    auto listener = std::make_shared<detail::BroadcastListener<T>>();
    listener->callback = std::move(callback);
    state->listeners.push_back(listener);
    return BroadcastSubscription<T>(m_state, std::move(listener));
}

} // namespace zd
