/*
 * Pins down what listeners hear when a pulse is asked for: the player, the caption, the colour and
 * the length. A pulse is delivered on a posted step, so each test subscribes first, then pulses,
 * drains the posted steps and only then reads the recordings. The tests share one controller
 * instance, while the recordings belong to listeners made fresh in each test.
 */
#include "vfx/player_portrait_vfx_controller.h"

#include "support/posted_steps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::drainPostedSteps;

// What one listener (one player panel) has heard.
struct HeardPlay {
    // The callback fills this vector through the captured this, so a HeardPlay has to stay where
    // it was created. The vector is declared first so that it exists before listening starts.
    std::vector<PlayerPulseEvent> events;
    BroadcastSubscription<PlayerPulseEvent> subscription = PlayerPortraitVfxController::instance().events().listen(
        [this](const PlayerPulseEvent& event) { events.push_back(event); });
};

TEST(PlayerPortraitVfxController, GoldSpentIsAGoldCaptionForSevenHundredMilliseconds) {
    HeardPlay heard;
    PlayerPortraitVfxController::instance().pulseGoldSpent(Player::player1, 3);
    // Never inside the call.
    EXPECT_TRUE(heard.events.empty());
    drainPostedSteps();
    ASSERT_EQ(heard.events.size(), 1u);
    const PlayerPulseEvent& event = heard.events[0];
    EXPECT_EQ(event.player, Player::player1);
    EXPECT_EQ(event.caption, "-3 Gold");
    EXPECT_EQ(event.color.rgba(), 0xFFFFD700u);
    EXPECT_EQ(event.durationMs, 700);
}

TEST(PlayerPortraitVfxController, APulseWithoutDurationLastsNineHundredMilliseconds) {
    HeardPlay heard;
    PlayerPortraitVfxController::instance().pulse(Player::player2, QColor::fromRgba(0xFF6CC4FF));
    drainPostedSteps();
    ASSERT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(heard.events[0].player, Player::player2);
    EXPECT_EQ(heard.events[0].durationMs, 900);
    EXPECT_EQ(heard.events[0].caption, std::nullopt);
}

TEST(PlayerPortraitVfxController, EveryListenerHearsEveryEventInOrderAndLateListenersNothingEarlier) {
    auto& controller = PlayerPortraitVfxController::instance();
    HeardPlay first;
    HeardPlay second;
    controller.pulse(Player::player1, Qt::yellow, "+2 Gold");
    controller.pulse(Player::player2, Qt::yellow, "+2 Stolen", 450);
    // Subscribes after both pulses but before the drain: who hears a pulse is settled when it is
    // made, not when it is delivered.
    HeardPlay late;
    drainPostedSteps();
    for (const HeardPlay* heard : {&first, &second}) {
        ASSERT_EQ(heard->events.size(), 2u);
        EXPECT_EQ(heard->events[0].caption, "+2 Gold");
        EXPECT_EQ(heard->events[1].caption, "+2 Stolen");
        EXPECT_EQ(heard->events[1].durationMs, 450);
    }
    EXPECT_TRUE(late.events.empty());

    // A listener that has gone before the delivery hears nothing; the others still do.
    controller.pulseGoldSpent(Player::player2, 1);
    second.subscription.cancel();
    drainPostedSteps();
    // The third pulse adds to the two heard before; for late it is the first.
    EXPECT_EQ(first.events.size(), 3u);
    EXPECT_EQ(second.events.size(), 2u);
    EXPECT_EQ(late.events.size(), 1u);
}

} // namespace
} // namespace zd
