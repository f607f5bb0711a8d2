/*
 * Drives the card activation hooks with a real CardActivationManager and a fake host that records
 * calls. Starting an activation makes the manager call the started hook, which shows the overlay
 * and begins a display pause. When the pause ends, a local play is resolved through the host, a
 * socket directly on the manager, and another side's play is left for its own driver. Resolving
 * makes the manager call the resolved hook, which takes the overlay down. The manager must
 * therefore be wired to the hooks before an activation starts, and the pauses need a running event
 * loop.
 */
#include "game/unified/controller_card_activation.h"

#include "platform/async.h"
#include "support/test_cards.h"
#include "support/test_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

// A match controller reduced to what the hooks use; it records every call.
class FakeHost : public ControllerCardActivation::Host {
public:
    // A real manager, so queueing, promotion of the next activation and the callbacks behave as in
    // a match.
    CardActivationManager manager;
    // Player 1 is this machine's side unless a test changes it; a play by player 2 then stands for
    // a computer or a remote peer, depending on networked.
    std::set<Player> localPlayers{Player::player1};
    bool networked = false;
    double speed = 1.0;
    // One entry per recorded call, in call order, so tests can compare the exact sequence.
    // Listener notifications are counted apart and do not clutter it.
    std::vector<std::string> calls;
    int notifications = 0;

    CardActivationManager& activationManager() override { return manager; }
    void selectActivatedCard(const CardActivationPtr& activation) override {
        calls.push_back("select " + activation->card->id);
    }
    bool isLocalPlayer(Player player) const override { return localPlayers.count(player) > 0; }
    bool isNetworked() const override { return networked; }
    double animationSpeedMultiplier() const override { return speed; }
    void playSound(const std::string& spot) override { calls.push_back("sound " + spot); }
    void sendActivationToPeer(const CardActivation& activation) override {
        calls.push_back("send " + activation.card->id);
    }
    // The resolve has to reach the manager and not just be recorded: it is the manager's resolved
    // callback that leads back to the hooks and hides the overlay.
    void resolveActivationThroughGameManager() override {
        calls.push_back("resolve via game manager");
        // The game manager carries the card out, then resolves it in the queue.
        manager.resolveCurrentActivation();
    }
    void beginSummonPlacement(const CardActivation& activation) override {
        calls.push_back("placement " + activation.card->id);
    }
    void notifyListeners() override { ++notifications; }
};

// The hooks wired onto the host's manager, as the match controller does once per match.
struct Wired {
    // Declared before the handlers, so the host is built first and destroyed last; the handlers
    // use it for as long as they exist.
    FakeHost host;
    // Held by pointer so that a test can destroy the handlers while the host and its manager live
    // on.
    std::unique_ptr<ControllerCardActivation> handlers = std::make_unique<ControllerCardActivation>(host);

    // The callbacks capture this, so a Wired object must stay where it was built. They also go
    // through the handlers pointer, so they have to be cleared if the handlers are destroyed
    // first.
    Wired() {
        host.manager.onActivationStarted = [this](const CardActivationPtr& a) { handlers->handleActivationStarted(a); };
        host.manager.onActivationResolved = [this](const CardActivationPtr& a) {
            handlers->handleActivationResolved(a);
        };
    }
};

// A few event-loop steps: enough for every zero-length pause to end.
void settle() {
    // The condition can't become true, so the loop is spun for the full 30 ms.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(30));
}

// Follows a local play through its whole life: started hook, pause, resolve through the host,
// resolved hook.
TEST(ControllerCardActivationTest, LocalPlayIsShownWithSoundThenResolvedThroughTheGameManager) {
    Wired wired;
    auto spell = wired.host.manager.startActivation(Player::player1, test::namedCard("bolt", "spell"),
                                                    CardActivationType::spell);

    // Synchronously inside the start.
    EXPECT_TRUE(wired.handlers->showActivationOverlay);
    EXPECT_EQ(wired.handlers->currentActivation, spell);
    EXPECT_EQ(wired.host.calls, (std::vector<std::string>{"select bolt", "sound card_play"}));
    // One notification for showing the overlay; the count reaches 2 once it is taken down again.
    EXPECT_EQ(wired.host.notifications, 1);

    // Nothing in the test resolves the spell, so the overlay can go away only through the end of
    // the display pause.
    EXPECT_TRUE(test::spinUntil([&] { return !wired.handlers->showActivationOverlay; }, std::chrono::seconds(2)));
    EXPECT_EQ(wired.host.calls,
              (std::vector<std::string>{"select bolt", "sound card_play", "resolve via game manager"}));
    EXPECT_EQ(wired.handlers->currentActivation, nullptr);
    EXPECT_EQ(wired.host.manager.currentActivation(), nullptr);
    EXPECT_EQ(wired.host.notifications, 2);
}

// Sound and sending depend on two facts, whether the match is networked and whether the player is
// local. A local match plays the sound for either side. A networked match plays it for the local
// side alone, and that is also the one case with a hand-off to the peer.
TEST(ControllerCardActivationTest, WhoHearsAndWhoSendsAPlay) {
    struct Case {
        std::string name;
        bool networked;
        Player player;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {"computer play in a local match: sound only", false, Player::player2, {"select c", "sound card_play"}},
        {"local play online: sound and hand-off", true, Player::player1, {"select c", "sound card_play", "send c"}},
        {"remote play online: shown only", true, Player::player2, {"select c"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Wired wired;
        wired.host.networked = test.networked;
        wired.host.manager.startActivation(test.player, test::namedCard("c", "trap"), CardActivationType::trap);
        // Read straight after the start, before the event loop gets a turn, so the later resolve
        // of a local play is not in the list yet.
        EXPECT_EQ(wired.host.calls, test.calls);
    }
}

TEST(ControllerCardActivationTest, PlayOfAnotherSideStaysOnDisplayUntilResolvedElsewhere) {
    Wired wired;
    auto play =
        wired.host.manager.startActivation(Player::player2, test::namedCard("hex", "spell"), CardActivationType::spell);
    // Long enough for the display pause to end, which shows that the overlay outlives the pause
    // when the play belongs to another side.
    settle();
    EXPECT_TRUE(wired.handlers->showActivationOverlay);
    EXPECT_EQ(wired.handlers->currentActivation, play);
    EXPECT_EQ(wired.host.manager.currentActivation(), play);
    // Its display time is over: a computer waiting for the screen goes on.
    EXPECT_FALSE(wired.host.manager.isDisplayPending());

    // The computer's own driver resolves it.
    wired.host.manager.resolveCurrentActivation();
    EXPECT_FALSE(wired.handlers->showActivationOverlay);
    EXPECT_EQ(wired.handlers->currentActivation, nullptr);
}

// Sockets skip the host's resolve: the manager is told directly once the pause is over, so the
// call list still holds nothing but the selection at the end.
TEST(ControllerCardActivationTest, SocketActivationIsAnnouncedThenResolvedOnTheManager) {
    Wired wired;
    // Even a socket of this machine's side sends nothing and plays no sound.
    wired.host.manager.startActivation(Player::player1, test::namedCard("ward", "zerith_socket"),
                                       CardActivationType::socket);
    EXPECT_EQ(wired.host.calls, (std::vector<std::string>{"select ward"}));
    EXPECT_TRUE(wired.handlers->showActivationOverlay);

    EXPECT_TRUE(
        test::spinUntil([&] { return wired.host.manager.currentActivation() == nullptr; }, std::chrono::seconds(2)));
    EXPECT_FALSE(wired.handlers->showActivationOverlay);
    EXPECT_EQ(wired.host.calls, (std::vector<std::string>{"select ward"}));
}

TEST(ControllerCardActivationTest, SocketResolutionLeavesThePromotedActivationOnDisplay) {
    Wired wired;
    // The socket becomes current first, so the spell started after it has to queue behind it.
    wired.host.manager.startActivation(Player::player1, test::namedCard("ward", "zerith_socket"),
                                       CardActivationType::socket);
    auto queued =
        wired.host.manager.startActivation(Player::player2, test::namedCard("hex", "spell"), CardActivationType::spell);

    // Waits for the moment the socket is resolved and the queued spell is promoted to current.
    EXPECT_TRUE(
        test::spinUntil([&] { return wired.host.manager.currentActivation() == queued; }, std::chrono::seconds(2)));
    // Gives any late step of the socket's pause a chance to run before the spell's overlay is
    // checked.
    settle();
    // The computer's spell is now shown; taking the socket's display down must not hide it.
    EXPECT_TRUE(wired.handlers->showActivationOverlay);
    EXPECT_EQ(wired.handlers->currentActivation, queued);
}

// Uses the constructor that takes the overlay fields by reference, so the owner sees each change
// in its own variables without asking the handlers.
TEST(ControllerCardActivationTest, TheOverlayStateCanLiveInTheHostsOwnFields) {
    FakeHost host;
    // Both fields are declared before the handlers that write to them and so outlive them.
    CardActivationPtr current;
    bool shown = false;
    ControllerCardActivation handlers(host, current, shown);
    host.manager.onActivationStarted = [&](const CardActivationPtr& a) { handlers.handleActivationStarted(a); };
    auto play =
        host.manager.startActivation(Player::player2, test::namedCard("hex", "spell"), CardActivationType::spell);
    EXPECT_TRUE(shown);
    EXPECT_EQ(current, play);
    // The resolved hook is not wired in this test and is called by hand; it must clear the two
    // outside fields.
    handlers.handleActivationResolved(play);
    EXPECT_FALSE(shown);
    EXPECT_EQ(current, nullptr);
}

// The pause can't be taken back once started, so when it ends the activation it was for may be
// gone or replaced. In both situations the host must not be asked to resolve.
TEST(ControllerCardActivationTest, AnActivationResolvedDuringItsDisplayIsNotResolvedAgain) {
    Wired wired;
    wired.host.manager.startActivation(Player::player1, test::namedCard("bolt", "spell"), CardActivationType::spell);
    // Resolved by another path before the display pause ends.
    wired.host.manager.resolveCurrentActivation();
    settle();
    EXPECT_EQ(std::count(wired.host.calls.begin(), wired.host.calls.end(), "resolve via game manager"), 0);

    // A local play replaced by a queued computer play: the pause of the first leaves the second alone.
    Wired replaced;
    replaced.host.manager.startActivation(Player::player1, test::namedCard("a", "spell"), CardActivationType::spell);
    // Queued behind the local play, then promoted by the resolve below while the pause of the
    // first play is still pending.
    auto other = replaced.host.manager.startActivation(Player::player2, test::namedCard("b", "spell"),
                                                       CardActivationType::spell);
    replaced.host.manager.resolveCurrentActivation();
    settle();
    EXPECT_EQ(replaced.host.manager.currentActivation(), other);
    EXPECT_TRUE(replaced.handlers->showActivationOverlay);
    EXPECT_EQ(std::count(replaced.host.calls.begin(), replaced.host.calls.end(), "resolve via game manager"), 0);
}

// A placement request needs a local player and a card whose type is unit. The activation kind is
// summon in all three cases, so it is the card's own type that rules out the local spell.
TEST(ControllerCardActivationTest, ResolvedLocalUnitCardWaitsForItsCell) {
    struct Case {
        std::string name;
        Player player;
        std::string type;
        bool placement;
    };
    const std::vector<Case> cases{
        {"local unit", Player::player1, "unit", true},
        {"computer unit", Player::player2, "unit", false},
        {"local spell", Player::player1, "spell", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        FakeHost host;
        ControllerCardActivation handlers(host);
        // The overlay state is set by hand, since the resolved hook is called here without a start
        // before it.
        handlers.showActivationOverlay = true;
        auto activation = std::make_shared<const CardActivation>(test.player, test::namedCard("u", test.type),
                                                                 CardActivationType::summon);
        handlers.currentActivation = activation;
        handlers.handleActivationResolved(activation);
        EXPECT_FALSE(handlers.showActivationOverlay);
        EXPECT_EQ(handlers.currentActivation, nullptr);
        EXPECT_EQ(host.calls == std::vector<std::string>{"placement u"}, test.placement);
        EXPECT_EQ(host.notifications, 1);
    }
}

TEST(ControllerCardActivationTest, DisplayLastsTheSpeedTimesThreeSecondsRounded) {
    FakeHost host;
    ControllerCardActivation handlers(host);
    const std::vector<std::pair<double, int64_t>> cases{
        {1.0, 3000}, {0.5, 1500}, {2.0, 6000}, {0.0625, 188}, {0.3333, 1000}};
    for (const auto& [speed, expected] : cases) {
        // The speed is read from the host at each query, so one handlers object can serve all the
        // cases.
        host.speed = speed;
        EXPECT_EQ(handlers.activationDisplayDurationMs(), expected) << speed;
    }
}

TEST(ControllerCardActivationTest, ResolutionWaitsForTheDisplayPause) {
    // The time scale is shared by the whole program, so it is saved here and put back at the end
    // for the tests that follow. The checks in between are EXPECTs, which let the test run on to
    // the restoring line even when they fail.
    const double savedScale = timeScale();
    setTimeScale(0.01);
    {
        Wired wired;
        // Started before the activation, so the measured time covers the entire display pause.
        QElapsedTimer clock;
        clock.start();
        wired.host.manager.startActivation(Player::player1, test::namedCard("bolt", "spell"),
                                           CardActivationType::spell);
        EXPECT_TRUE(test::spinUntil([&] { return !wired.handlers->showActivationOverlay; }, std::chrono::seconds(5)));
        // 3000 ms at a time scale of 0.01.
        EXPECT_GE(clock.elapsed(), 30);
    }
    setTimeScale(savedScale);
}

TEST(ControllerCardActivationTest, HandlersGoneBeforeThePauseEndsDoNothing) {
    Wired wired;
    wired.host.manager.startActivation(Player::player1, test::namedCard("bolt", "spell"), CardActivationType::spell);
    // Destroys the handlers while their pause is still pending; its end must then touch neither
    // the handlers nor the host.
    wired.handlers.reset();
    // The callback would go through the handlers pointer, which is now null, so both callbacks are
    // cleared.
    wired.host.manager.onActivationStarted = nullptr;
    wired.host.manager.onActivationResolved = nullptr;
    settle();
    EXPECT_EQ(std::count(wired.host.calls.begin(), wired.host.calls.end(), "resolve via game manager"), 0);
    // With the handlers gone nobody resolves the spell, so it remains the current activation.
    EXPECT_NE(wired.host.manager.currentActivation(), nullptr);
}

} // namespace
} // namespace zd
