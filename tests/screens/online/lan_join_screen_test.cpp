/*
 * Checks how a guest reaches a host, from a typed address or from the list of discovered games,
 * and what the join screen shows when that fails. Real LanHostScreen and LanJoinScreen objects run
 * side by side in one process, each in a Navigator of its own, and share one set of loopback
 * endpoints. Where the other end has to stay silent, a ScriptedPeer takes the host's place: it
 * accepts the connection and sends nothing. The event loop is spun until a state is reached, and a
 * manual clock moves the wait for the host's answer.
 */
#include "screens/online/lan_join_screen.h"

#include "data/database_test_support.h"
#include "game/network/game_connection.h"
#include "game/network/lan_discovery.h"
#include "game/network/lan_game_host.h"
#include "navigation/navigator.h"
#include "screens/online/lan_host_screen.h"
#include "screens/online/multiplayer_game_screen.h"
#include "support/loopback_port.h"
#include "support/manual_clock.h"
#include "support/scripted_peer.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::lan_join_test {
namespace {

using test::spinUntil;

TEST(LanJoinManualEntry, TypedAddressesAsTheyConnect) {
    struct Row {
        // Each row sets either url or error and leaves the other empty; both are compared, so a
        // target carrying the two at once would fail.
        std::string typed;
        std::optional<std::string> url;
        std::optional<std::string> error;
    };
    const std::vector<Row> rows{
        {"10.0.0.5", "ws://10.0.0.5:41235", std::nullopt},
        {"10.0.0.5:abc", "ws://10.0.0.5:41235", std::nullopt},
        {"10.0.0.5:5000", "ws://10.0.0.5:5000", std::nullopt},
        {"  10.0.0.5:5000  ", "ws://10.0.0.5:5000", std::nullopt},
        {"10.0.0.5:5000:9", "ws://10.0.0.5:5000", std::nullopt},
        {"", std::nullopt, "Enter an IP address"},
        {"   ", std::nullopt, "Enter an IP address"},
    };
    for (const Row& row : rows) {
        const LanJoinScreen::ManualTarget target = LanJoinScreen::manualTarget(row.typed);
        EXPECT_EQ(target.url, row.url) << row.typed;
        EXPECT_EQ(target.error, row.error) << row.typed;
    }
}

class LanJoinScreenTest : public ::testing::Test {
protected:
    // A free port is picked anew for each test and set for the whole process before a screen
    // opens, so that the host and join screens of one test work with the same endpoints.
    void SetUp() override {
        setTimeScale(0);
        previousEndpoints = LanEndpoints::current();
        LanEndpoints::setCurrent(LanEndpoints{"127.0.0.1", 0, test::freeLoopbackPort(), "127.0.0.1"});
    }
    // All windows go before the endpoints are restored; the short spin and the deferred deletions
    // let their pages finish while the loopback values still hold.
    void TearDown() override {
        navigators.clear();
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LanEndpoints::setCurrent(previousEndpoints);
    }

    // The reference stays good when further navigators are added: growing the vector moves the
    // unique_ptrs, not the Navigator objects they own. The tests rely on this, since they keep the
    // host's window while opening the guest's.
    Navigator& newNavigator() {
        auto made = std::make_unique<Navigator>();
        made->resize(1280, 800);
        made->setRoutes(
            {{"/main-menu", [] { return new QLabel("menu"); }}, {"/lan-mode", [] { return new QLabel("lan mode"); }}});
        made->pushNamed("/main-menu");
        made->pushNamed("/lan-mode");
        made->show();
        navigators.push_back(std::move(made));
        return *navigators.back();
    }
    // With the default timers the screen runs in real time; a test that has to step through the
    // answer wait passes a ManualClock instead.
    LanJoinScreen* openJoin(Navigator& on, const std::string& name, TimerSource& timers = TimerSource::real()) {
        auto* screen = new LanJoinScreen(LanLaunchChoice{.playerName = name}, nullptr, timers);
        on.push(screen, "/lan-join");
        on.finishTransition();
        return screen;
    }
    // The field and button of the page shown now (a page just replaced may still await deletion).
    template <typename T> static T* shown(LanJoinScreen* screen, const char* name) {
        for (T* widget : screen->findChildren<T*>(QString::fromUtf8(name))) {
            if (widget->isVisibleTo(screen)) {
                return widget;
            }
        }
        // Reached when the widget is missing as well as when it exists but is hidden.
        return nullptr;
    }
    // Uses the visible field and button, so an address passes through the same steps as a player's
    // own entry. They are looked up again on each call, because the page may have been replaced
    // since the last attempt.
    static void typeAndConnect(LanJoinScreen* screen, const QString& address) {
        auto* field = shown<QLineEdit>(screen, "addressField");
        ASSERT_NE(field, nullptr);
        field->setText(address);
        shown<QPushButton>(screen, "connectButton")->click();
    }
    // An empty string means that no error label is visible, so a label that is hidden but still
    // holds old text does not count.
    static QString errorShown(LanJoinScreen* screen) {
        auto* label = shown<QLabel>(screen, "errorText");
        return label ? label->text() : QString();
    }

    test::TempDatabase database;
    LanEndpoints previousEndpoints;
    std::vector<std::unique_ptr<Navigator>> navigators;
};

TEST_F(LanJoinScreenTest, AGameFromTheListIsJoinedAndBothMatchesOpenASecondJoinerIsTurnedAway) {
    Navigator& hostSide = newNavigator();
    // No clock is passed, so the start that follows the join comes by itself without the test
    // moving time.
    auto* host = new LanHostScreen(LanLaunchChoice{.playerName = "Hostess", .side = PlayerSide::sun});
    hostSide.push(host, "/lan-host");
    hostSide.finishTransition();
    ASSERT_TRUE(spinUntil([host] { return !host->isStarting(); }));
    ASSERT_EQ(host->errorText(), std::nullopt);
    const int port = host->host()->port();

    Navigator& guestSide = newNavigator();
    LanJoinScreen* join = openJoin(guestSide, "Guest");
    EXPECT_NE(join->findChild<QLabel*>("searching"), nullptr);
    // The host has to be heard through discovery in real time, hence the longer limit of ten
    // seconds.
    ASSERT_TRUE(spinUntil([join] { return !join->games().empty(); }, std::chrono::seconds(10)));
    // Lets the page rebuild itself from the new list before its row is looked up.
    QCoreApplication::processEvents();
    auto* row = join->findChild<QPushButton*>("gameRow");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(join->findChild<QLabel*>("gameName")->text(), "Hostess's Game");
    EXPECT_EQ(join->findChild<QLabel*>("gameAddress")->text(), "127.0.0.1:" + QString::number(port));
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/lan_join_screen";
    QDir().mkpath(folder);
    const QImage image = test::grabWindow(&guestSide);
    image.save(QDir(folder).filePath("one_game.png"));
    // Sampled 8 pixels in from the right edge at half height, where the row shows its plain fill.
    EXPECT_EQ(image.pixelColor(row->mapTo(&guestSide, QPoint(row->width() - 8, row->height() / 2))),
              QColor(0x2B, 0x29, 0x30));
    EXPECT_EQ(image.pixelColor(640, 20), QColor::fromRgba(MaterialColors::indigo.shade(800)));

    row->click();
    // Both sides are awaited together, because the guest and the host open their matches
    // independently after the join.
    ASSERT_TRUE(spinUntil([&] {
        return guestSide.currentRouteName() == "/multiplayer-game" &&
               hostSide.currentRouteName() == "/multiplayer-game";
    }));
    guestSide.finishTransition();
    hostSide.finishTransition();
    auto* guestMatch = qobject_cast<MultiplayerGameScreen*>(guestSide.currentPage());
    auto* hostMatch = qobject_cast<MultiplayerGameScreen*>(hostSide.currentPage());
    ASSERT_NE(guestMatch, nullptr);
    ASSERT_NE(hostMatch, nullptr);
    EXPECT_EQ(guestMatch->session().config().remotePlayerName, "Hostess");
    EXPECT_EQ(hostMatch->session().config().remotePlayerName, "Guest");
    // Each match loads on its own; the view is checked only when both have finished, and a
    // generous minute is allowed for that.
    ASSERT_TRUE(spinUntil([&] { return !guestMatch->session().isLoading() && !hostMatch->session().isLoading(); },
                          std::chrono::seconds(60)));
    EXPECT_EQ(guestMatch->view(), MultiplayerGameScreen::View::match);
    EXPECT_EQ(hostMatch->view(), MultiplayerGameScreen::View::match);

    // A second player types the host's address: the host is taken.
    Navigator& thirdSide = newNavigator();
    LanJoinScreen* late = openJoin(thirdSide, "Late");
    typeAndConnect(late, "127.0.0.1:" + QString::number(port));
    // An attempt that has not begun yet is also "not connecting", so the error must be present too
    // before the wait may end.
    ASSERT_TRUE(spinUntil([late] { return !late->isConnecting() && late->errorText().has_value(); }));
    QCoreApplication::processEvents();
    // errorText is the screen's state and errorShown the label on the page; checking both catches
    // a page that was not rebuilt after the failure.
    EXPECT_EQ(late->errorText(), "Game is full");
    EXPECT_EQ(errorShown(late), "Game is full");
    EXPECT_EQ(late->connection(), nullptr) << "the failed connection is forgotten";
    EXPECT_EQ(thirdSide.currentRouteName(), "/lan-join");
}

TEST_F(LanJoinScreenTest, AHostThatNeverAnswersAndAPortThatRefuses) {
    test::ManualClock clock;
    test::ScriptedPeer silent;
    Navigator& side = newNavigator();
    LanJoinScreen* join = openJoin(side, "Guest", clock);
    typeAndConnect(join, QString::fromStdString("127.0.0.1:" + std::to_string(silent.port())));
    // Once the request has arrived the connection is open, and what remains is the wait for an
    // answer that the peer never sends.
    ASSERT_TRUE(silent.waitForReceived(1));
    EXPECT_NE(silent.received().front().find("\"join_request\""), std::string::npos);
    EXPECT_TRUE(join->isConnecting());
    // A second tap while connecting does nothing.
    test::runTask(join->_connectToGame("ws://127.0.0.1:1", "other"));
    EXPECT_EQ(silent.connectionCount(), 1);
    // The two advances stop 100 ms before the limit and 100 ms after it, so the wait has to end
    // between those points.
    clock.advance(LanJoinScreen::kAnswerWaitMs - 100);
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(join->isConnecting());
    clock.advance(200);
    ASSERT_TRUE(spinUntil([join] { return !join->isConnecting(); }));
    EXPECT_EQ(join->errorText(), "Connection rejected by host");
    // Giving up must also close the socket, or the peer would go on holding a guest who has left.
    EXPECT_TRUE(spinUntil([&silent] { return silent.openConnections() == 0; }));

    // The port was found free a moment ago and nothing here listens on it, so this attempt fails
    // at connecting and not at waiting for an answer.
    const int refusing = test::freeLoopbackPort();
    typeAndConnect(join, QString::fromStdString("127.0.0.1:" + std::to_string(refusing)));
    ASSERT_TRUE(spinUntil([join] { return !join->isConnecting(); }));
    EXPECT_EQ(join->errorText(), "Failed to connect to ws://127.0.0.1:" + std::to_string(refusing));

    // Blank input is turned down before a connection is tried, and its message replaces the one
    // from the refused port.
    typeAndConnect(join, "   ");
    EXPECT_EQ(join->errorText(), "Enter an IP address");
}

// The peer stays silent so that the join is still pending when the page is popped; the open socket
// must then go away with the screen and not linger until the answer wait runs out.
TEST_F(LanJoinScreenTest, ClosingTheScreenWhileWaitingDisconnects) {
    test::ScriptedPeer silent;
    Navigator& side = newNavigator();
    LanJoinScreen* join = openJoin(side, "Guest");
    typeAndConnect(join, QString::fromStdString("127.0.0.1:" + std::to_string(silent.port())));
    ASSERT_TRUE(silent.waitForReceived(1));
    side.pop();
    side.finishTransition();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(spinUntil([&silent] { return silent.openConnections() == 0; }));
}

} // namespace
} // namespace zd::lan_join_test
