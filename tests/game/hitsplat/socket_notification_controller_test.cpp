/*
 * Exercises the pop-ups shown when a socket fires: how many stay up, how long they last, how they
 * are removed and how they look. The fixture writes the controller's two streams into one list, as
 * + or - before the id, so that a test can check the order between additions and removals. Stream
 * events arrive as posted steps and must be drained before that list is read, while the active
 * pop-ups and the timers can be read at once. Time moves only through a manual clock. The last
 * test reaches a match's own controller through the chain's callback.
 */
#include "game/hitsplat/socket_notification_controller.h"

#include "game/chain/chain_controller.h"
#include "game/engine/game_manager.h"

#include "support/manual_clock.h"
#include "support/posted_steps.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace zd {
namespace {

// The name doubles as the id, so two cards made with one name share an id but remain separate
// objects.
CardModelPtr socketCard(const std::string& name, const std::string& karma) {
    auto card = std::make_shared<CardModel>();
    card->id = name;
    card->name = name;
    card->type = "zerith_socket";
    card->karma = karma;
    return card;
}

class SocketNotificationControllerTest : public ::testing::Test {
protected:
    SocketNotificationControllerTest() {
        added = controller->notificationStream().listen(
            [this](const SocketNotificationEvent& event) { stream.push_back("+" + event.id); });
        removed = controller->removalStream().listen([this](const std::string& id) { stream.push_back("-" + id); });
    }
    // Drains the posted steps first, so each call brings the list up to date. The result refers to
    // the live list and not to a copy, so clearing stream or draining again changes what an
    // earlier caller sees.
    const std::vector<std::string>& delivered() {
        test::drainPostedSteps();
        return stream;
    }
    void trigger(const std::string& name, std::optional<std::string> effectText = "Deals 2 damage.") {
        controller->showNotification(socketCard(name, "white"), name, effectText, "white", {3, 4});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> shown;
        for (const auto& [id, event] : controller->activeNotifications()) {
            shown.push_back(event.socketName);
        }
        return shown;
    }

    test::ManualClock clock;
    // The controller is built on the clock, so it is declared after it. Members are destroyed in
    // reverse: first the subscriptions, then the list they write to, then the controller, and the
    // clock last.
    std::unique_ptr<SocketNotificationController> controller = std::make_unique<SocketNotificationController>(clock);
    std::vector<std::string> stream;
    BroadcastSubscription<SocketNotificationEvent> added;
    BroadcastSubscription<std::string> removed;
};

TEST_F(SocketNotificationControllerTest, AFourthTriggerRemovesTheEarliestFirst) {
    trigger("A");
    trigger("B");
    trigger("C");
    // The id is read before the fourth trigger, because its entry is gone from the active list
    // afterwards.
    const std::string earliest = controller->activeNotifications().front().first;
    test::drainPostedSteps();
    // Drops the three additions already delivered, so that the two entries counted below come from
    // D alone.
    stream.clear();

    // Three pop-ups fit. With A, B and C up, D pushes out A, and listeners hear of the removal
    // before the addition.
    trigger("D");
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "D"}));
    ASSERT_EQ(delivered().size(), 2u);
    EXPECT_EQ(delivered()[0], "-" + earliest);
    EXPECT_EQ(delivered()[1], "+" + controller->activeNotifications().back().first);
    // A's timer went with A; one left behind would make this 4.
    EXPECT_EQ(controller->pendingTimers(), 3u);
}

TEST_F(SocketNotificationControllerTest, EachPopUpLeavesAfter1500MsAndTheCopyStaysAsItWas) {
    trigger("A");
    clock.advance(500);
    trigger("B");
    const SocketNotificationController::Notifications copy = controller->activeNotifications();
    // A is due at 1500 ms and B, shown at 500, at 2000. The clock reads 1499 here, so both are up;
    // one more millisecond removes A, and another 500 removes B.
    clock.advance(999);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    clock.advance(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"B"}));
    clock.advance(500);
    EXPECT_TRUE(controller->activeNotifications().empty());
    EXPECT_EQ(controller->pendingTimers(), 0u);
    EXPECT_EQ(copy.size(), 2u) << "a copy does not follow the controller";
    const auto& log = delivered();
    ASSERT_EQ(log.size(), 4u);
    // Entries 0 and 1 are the additions. The ids come from the copy, since the active list is
    // empty by now.
    EXPECT_EQ(log[2], "-" + copy[0].first);
    EXPECT_EQ(log[3], "-" + copy[1].first);
}

TEST_F(SocketNotificationControllerTest, RemovalByIdAndTheEdgesOfItsInput) {
    trigger("A", std::string());
    trigger("A", std::nullopt);
    const auto shown = controller->activeNotifications();
    ASSERT_EQ(shown.size(), 2u) << "one socket firing twice at once is two pop-ups";
    // The clock has not moved and the names are equal, so the id needs a part beyond time and
    // name; otherwise removal by id could not tell the two apart.
    EXPECT_NE(shown[0].first, shown[1].first);
    EXPECT_EQ(shown[0].second.effectText, std::nullopt) << "an empty effect text is none";
    EXPECT_EQ(shown[1].second.effectText, std::nullopt);
    test::drainPostedSteps();
    stream.clear();

    controller->removeNotification("no such id");
    EXPECT_TRUE(delivered().empty());
    controller->removeNotification(shown[0].first);
    // The second removal of the same id does nothing and sends nothing, just as with an unknown
    // id.
    controller->removeNotification(shown[0].first);
    EXPECT_EQ(delivered(), (std::vector<std::string>{"-" + shown[0].first}));
    // Removal by id retires the pop-up's timer too, which leaves the one of the second pop-up.
    EXPECT_EQ(controller->pendingTimers(), 1u);

    // One pop-up is still up and the subscriptions are still held when the controller goes. The
    // clock outlives it and can be asked for leftover timers.
    controller.reset();
    EXPECT_EQ(clock.pendingTimers(), 0) << "a torn-down match leaves no timer";
}

TEST(SocketNotificationEvent, IdTextFormAndTheLookByKarma) {
    const SocketNotificationEvent event(nullptr, "Reflecting Ward", "Strikes back.", "white", {3, 4}, 1700000000123);
    // The middle number is matched as any run of digits, so the test does not rely on its value.
    // The name enters the id unchanged, space included.
    EXPECT_TRUE(std::regex_match(event.id, std::regex(R"(1700000000123_\d+_socket_Reflecting Ward)"))) << event.id;
    EXPECT_EQ(event.toString(), "SocketNotificationEvent(Reflecting Ward at Position(3, 4))");

    struct Case {
        const char* karma;
        SocketNotificationStyle style;
    };
    // Karma is matched exactly: White with a capital and the empty string both get the neutral
    // look.
    const std::vector<Case> cases{
        {"white", {0xE6FFFFFF, 0xFFFFD700, 0xFF2C1810, 0xAAFFD700}},
        {"black", {0xE61A0A2E, 0xFF8B00FF, 0xFFE6E6FA, 0xAA8B00FF}},
        {"neutral", {0xE62C2C3C, 0xFF6B8E9F, 0xFFE0E8F0, 0xAA6B8E9F}},
        {"White", {0xE62C2C3C, 0xFF6B8E9F, 0xFFE0E8F0, 0xAA6B8E9F}},
        {"", {0xE62C2C3C, 0xFF6B8E9F, 0xFFE0E8F0, 0xAA6B8E9F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.karma);
        EXPECT_EQ(SocketNotificationStyle::forKarma(c.karma), c.style);
        EXPECT_EQ(SocketNotificationEvent(nullptr, "S", std::nullopt, c.karma, {0, 0}).style(), c.style);
    }
}

TEST(SocketNotificationController, TheMatchsChainShowsItsSocketTriggersThroughIt) {
    GameManager manager;
    const CardModelPtr card = socketCard("Reflecting Ward", "white");
    // A new manager must already have the callback set; calling an empty std::function would
    // throw.
    ASSERT_TRUE(manager.chainController().onSocketNotification);
    manager.chainController().onSocketNotification("Reflecting Ward", "white", Position(2, 7), "Strikes back.", card);
    // Neither a text nor a card is required: the pop-up is still listed, with both absent.
    manager.chainController().onSocketNotification("Quiet Ward", "black", Position(0, 7), std::nullopt, nullptr);
    const auto shown = manager.socketNotificationController()->activeNotifications();
    ASSERT_EQ(shown.size(), 2u);
    const SocketNotificationEvent& first = shown[0].second;
    EXPECT_EQ(first.socketName, "Reflecting Ward");
    EXPECT_EQ(first.karma, "white");
    EXPECT_EQ(first.position, Position(2, 7));
    EXPECT_EQ(first.effectText, "Strikes back.");
    EXPECT_EQ(first.card, card);
    EXPECT_EQ(shown[1].second.effectText, std::nullopt);
    EXPECT_EQ(shown[1].second.card, nullptr);
}

} // namespace
} // namespace zd
