/*
 * Checks when a card lying in a socket may fire, when it can be switched on or off, and how it
 * describes itself. The helpers build a card with or without a socket config and wrap it in a
 * fresh socket. That socket starts in cooldown, so tests that expect a trigger to fire clear the
 * flag first. After that the trigger must also be enabled, face down and below its limit for the
 * turn.
 */
#include "game/socketed_card.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zd {
namespace {

// Passing nullopt gives a card with no socket config at all, which differs from a config that says
// it is not one-shot.
CardModelPtr socketCard(std::optional<ZerithSocketConfig> config, std::string type = "zerith_socket") {
    auto card = std::make_shared<CardModel>();
    card->id = "mirror_ward";
    card->name = "Mirror Ward";
    card->type = std::move(type);
    card->socket_config = config;
    return card;
}

ZerithSocketConfig oneShot(std::optional<int64_t> triggersPerTurn = std::nullopt) {
    ZerithSocketConfig config;
    config.one_shot = true;
    config.triggers_per_turn = triggersPerTurn;
    return config;
}

ZerithSocketConfig continuous() {
    ZerithSocketConfig config;
    config.one_shot = false;
    return config;
}

// Slot 2, turn 5, player 2 and the instance id reappear in the expected text and JSON below, so
// changing them here breaks those strings.
SocketedCard make(CardModelPtr card, bool enabled = true, bool faceUp = false) {
    return SocketedCard(std::move(card), "Blue_socket_2_5", enabled, faceUp, Player::player2, 2, 5);
}

TEST(SocketedCardTest, StartsInCooldownAndFiresOnceCleared) {
    auto socket = make(socketCard(oneShot()));
    EXPECT_TRUE(socket.isInCooldown);
    EXPECT_EQ(socket.triggersThisTurn, 0);
    EXPECT_FALSE(socket.hasUsedIgnitionThisTurn);
    EXPECT_FALSE(socket.canTriggerOnTurn(5));

    socket.isInCooldown = false;
    EXPECT_TRUE(socket.canTriggerOnTurn(5));
    // The turn number is not consulted.
    EXPECT_TRUE(socket.canTriggerOnTurn(-100));

    // Revealing it uses it up for good.
    socket.flipFaceUp();
    EXPECT_TRUE(socket.isFaceUp);
    EXPECT_EQ(socket.triggersThisTurn, 1);
    EXPECT_FALSE(socket.canTriggerOnTurn(5));
    // Clearing the count shows that the card stays spent because it is face up, not because of its
    // triggers this turn.
    socket.triggersThisTurn = 0;
    EXPECT_FALSE(socket.canTriggerOnTurn(6));
}

TEST(SocketedCardTest, DisabledTriggerWaitsUntilEnabledAgain) {
    auto socket = make(socketCard(oneShot()));
    socket.isInCooldown = false;
    // The result says whether the switch was accepted, not the new setting: it is true here
    // although the card is now off.
    EXPECT_TRUE(socket.toggleEnabled());
    EXPECT_FALSE(socket.isEnabled);
    EXPECT_FALSE(socket.canTriggerOnTurn(1));
    EXPECT_TRUE(socket.toggleEnabled());
    EXPECT_TRUE(socket.isEnabled);
    EXPECT_TRUE(socket.canTriggerOnTurn(1));
}

TEST(SocketedCardTest, TriggersPerTurnLimit) {
    auto socket = make(socketCard(oneShot(1)));
    socket.isInCooldown = false;
    EXPECT_TRUE(socket.canTriggerOnTurn(1));
    // With a limit of 1, a count of 0 still allows firing and a count of 1 blocks it.
    socket.triggersThisTurn = 1;
    EXPECT_FALSE(socket.canTriggerOnTurn(1));

    auto unlimited = make(socketCard(oneShot()));
    unlimited.isInCooldown = false;
    // Without a limit in the config the count is ignored, however high.
    unlimited.triggersThisTurn = 50;
    EXPECT_TRUE(unlimited.canTriggerOnTurn(1));
}

TEST(SocketedCardTest, OnlyFaceDownTriggersCanBeSwitched) {
    auto continuousSocket = make(socketCard(continuous()), true, true);
    EXPECT_FALSE(continuousSocket.toggleEnabled());
    EXPECT_TRUE(continuousSocket.isEnabled);
    EXPECT_FALSE(continuousSocket.canTriggerOnTurn(1));

    auto revealed = make(socketCard(oneShot()), true, true);
    EXPECT_FALSE(revealed.toggleEnabled());
    EXPECT_TRUE(revealed.isEnabled);

    // Starts disabled, so a refused switch must leave it off; the two cards above must stay on.
    auto withoutConfig = make(socketCard(std::nullopt), false);
    EXPECT_FALSE(withoutConfig.toggleEnabled());
    EXPECT_FALSE(withoutConfig.isEnabled);
}

TEST(SocketedCardTest, KindsAndTypeDisplay) {
    struct Case {
        std::string type;
        std::optional<ZerithSocketConfig> config;
        bool oneShot, trigger, isContinuous, isSocket;
        std::string display;
    };
    // A card without a config counts as one-shot but not as a trigger, since a trigger needs a
    // config that says so. The display looks at the card type first: a spell with a continuous
    // config is still a "Non-Socket Card", though isContinuous() holds.
    const Case cases[] = {
        {"zerith_socket", oneShot(), true, true, false, true, "Trigger (One-Shot)"},
        {"socket", continuous(), false, false, true, true, "Continuous"},
        {"zerith_socket", std::nullopt, true, false, false, true, "Unknown"},
        {"spell", std::nullopt, true, false, false, false, "Non-Socket Card"},
        {"spell", continuous(), false, false, true, false, "Non-Socket Card"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        const auto socket = make(socketCard(c.config, c.type));
        EXPECT_EQ(socket.isOneShot(), c.oneShot);
        EXPECT_EQ(socket.isTrigger(), c.trigger);
        EXPECT_EQ(socket.isContinuous(), c.isContinuous);
        EXPECT_EQ(socket.isZerithSocket(), c.isSocket);
        EXPECT_EQ(socket.socketTypeDisplay(), c.display);
    }
}

TEST(SocketedCardTest, TextAndJsonForms) {
    auto socket = make(socketCard(oneShot()), false);
    EXPECT_EQ(socket.toString(),
              "SocketedCard(Mirror Ward, slot:2, type:Trigger (One-Shot), enabled:false, faceUp:false)");

    // Revealing works on a disabled card in cooldown and changes neither flag; it only turns the
    // card up and raises the count to 1.
    socket.flipFaceUp();
    // The comparison is on the dumped text, so the order of the keys is fixed as well as their
    // values.
    EXPECT_EQ(socket.toJson().dump(),
              R"({"instanceId":"Blue_socket_2_5","cardId":"mirror_ward","owner":"player2","slotIndex":2,)"
              R"("socketedOnTurn":5,"isFaceUp":true,"isEnabled":false,"triggersThisTurn":1,)"
              R"("hasUsedIgnitionThisTurn":false,"isInCooldown":true})");
}

} // namespace
} // namespace zd
