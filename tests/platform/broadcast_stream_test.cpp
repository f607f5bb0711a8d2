/*
 * Checks that a value added to a broadcast stream reaches its listeners on a later step of the
 * event loop, and only those listening both when it was added and when it is delivered. Each test
 * subscribes callbacks that append to a local vector, adds values, then runs the loop with
 * drainLoop before looking at the vector. A subscription lasts as long as its handle, so the tests
 * keep, move, reset or cancel handles between adding and draining.
 */
#include "platform/broadcast_stream.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Runs every step posted so far (steps run first in, first out).
void drainLoop() {
    // The marker is posted last, so once it has run, every step queued before it has run too.
    // Steps that those steps post in turn land behind the marker and are not waited for.
    bool reached = false;
    postToLoop([&reached]() { reached = true; });
    ASSERT_TRUE(test::spinUntil([&reached]() { return reached; }));
}

TEST(BroadcastStream, DeliversOnALaterStepInEmissionOrderToEveryListener) {
    BroadcastStream<std::string> stream;
    std::vector<std::string> events;
    auto first = stream.listen([&events](const std::string& value) { events.push_back("first " + value); });
    auto second = stream.view().listen([&events](const std::string& value) { events.push_back("second " + value); });

    // Both values are queued before either is delivered, so the expected list shows the order:
    // value by value, and within one value by order of subscribing.
    stream.add("a");
    stream.add("b");
    EXPECT_TRUE(events.empty()) << "nothing is delivered inside add";
    drainLoop();
    EXPECT_EQ(events, (std::vector<std::string>{"first a", "second a", "first b", "second b"}));
}

TEST(BroadcastStream, ReachesOnlyListenersSubscribedAtEmissionAndStillSubscribedAtDelivery) {
    using Subscription = std::optional<BroadcastSubscription<int>>;
    struct Case {
        const char* name;
        // What happens between the emission and its delivery: to the first listener's handle,
        // or a second listener joining (its handle kept in late).
        std::function<void(BroadcastStream<int>&, Subscription& first, Subscription& late, std::vector<int>&)> between;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"stays subscribed", [](auto&, auto&, auto&, auto&) {}, {1}},
        {"cancels", [](auto&, auto& first, auto&, auto&) { first->cancel(); }, {}},
        {"drops its handle", [](auto&, auto& first, auto&, auto&) { first.reset(); }, {}},
        {"hands its handle on",
         [](auto&, auto& first, auto&, auto&) {
             // The round trip leaves an emptied handle behind twice: in the optional, which
             // emplace destroys, and in the local, which goes at the end of the scope. Neither may
             // end the subscription, so the value 1 still arrives.
             BroadcastSubscription<int> moved = std::move(*first);
             first.emplace(std::move(moved));
         },
         {1}},
        {"a later listener joins",
         [](auto& stream, auto&, auto& late, auto& lateEvents) {
             // The handle is kept in late so that this listener is still subscribed at delivery.
             // Its silence can then come only from having joined after the emission.
             late.emplace(stream.listen([&lateEvents](int value) { lateEvents.push_back(value); }));
         },
         {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BroadcastStream<int> stream;
        // The vectors are declared before the handles, so the handles are destroyed first and no
        // callback outlives the vector it writes to.
        std::vector<int> received;
        std::vector<int> lateEvents;
        Subscription late;
        Subscription first;
        first.emplace(stream.listen([&received](int value) { received.push_back(value); }));
        stream.add(1);
        c.between(stream, first, late, lateEvents);
        drainLoop();
        EXPECT_EQ(received, c.expected);
        EXPECT_TRUE(lateEvents.empty()) << "an emission goes only to those subscribed when it was made";
    }
}

TEST(BroadcastStream, NothingIsKeptForListenersThatComeLater) {
    BroadcastStream<int> stream;
    stream.add(1);
    drainLoop();
    std::vector<int> received;
    auto subscription = stream.listen([&received](int value) { received.push_back(value); });
    // Draining again after subscribing gives a replayed value the chance to show up. The later 2
    // proves that the listener does work, so the empty result before it means something.
    drainLoop();
    EXPECT_TRUE(received.empty());
    stream.add(2);
    drainLoop();
    EXPECT_EQ(received, (std::vector<int>{2}));
}

TEST(BroadcastStream, ListenersMayCancelThemselvesOrOthersWhileBeingDelivered) {
    BroadcastStream<int> stream;
    std::vector<std::string> events;
    // The handles are declared ahead of the callbacks because the first callback refers to both of
    // them.
    std::optional<BroadcastSubscription<int>> self;
    std::optional<BroadcastSubscription<int>> other;
    self.emplace(stream.listen([&](int value) {
        events.push_back("self " + std::to_string(value));
        // Destroys the running listener's own handle and the next listener's.
        self.reset();
        // This still reads the callback's captures after its own handle has gone, so the running
        // callback has to stay intact until it returns. With 1 and 2 both queued, only "self 1" is
        // recorded: the other listener loses even the 1 being delivered.
        other.reset();
    }));
    other.emplace(stream.listen([&](int value) { events.push_back("other " + std::to_string(value)); }));
    stream.add(1);
    stream.add(2);
    drainLoop();
    EXPECT_EQ(events, (std::vector<std::string>{"self 1"}));
    EXPECT_EQ(stream.listenerCount(), 0u);
}

TEST(BroadcastStream, EndingTheStreamEndsItsSubscriptionsAndDropsPendingDeliveries) {
    std::vector<int> received;
    auto stream = std::make_unique<BroadcastStream<int>>();
    // The view is taken while the stream exists and outlives it, to be tried again after the end.
    const BroadcastView<int> view = stream->view();
    auto subscription = stream->listen([&received](int value) { received.push_back(value); });
    stream->add(1);
    EXPECT_TRUE(subscription.isActive());
    stream.reset();
    drainLoop();
    EXPECT_TRUE(received.empty());
    EXPECT_FALSE(subscription.isActive());
    EXPECT_FALSE(view.listen([](int) {}).isActive()) << "a view of an ended stream listens to nothing";
    // Cancelling after the stream has gone must be accepted, as an owner may do so without knowing
    // that the stream ended first.
    subscription.cancel();
}

TEST(BroadcastStream, ADestroyedHandleLeavesTheStream) {
    BroadcastStream<int> stream;
    // This emission comes before the listener and the next one after it has left, so neither may
    // reach it.
    stream.add(1);
    std::vector<int> received;
    {
        auto gone = stream.listen([&received](int value) { received.push_back(value); });
    }
    EXPECT_EQ(stream.listenerCount(), 0u) << "a destroyed handle leaves the stream";
    stream.add(2);
    drainLoop();
    EXPECT_TRUE(received.empty());
}

} // namespace
} // namespace zd
