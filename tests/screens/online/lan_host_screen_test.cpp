/*
 * Drives a LanHostScreen inside a Navigator on loopback endpoints, with the test itself playing
 * the second player over a GameConnection. The fixture opens the screen and waits until its host
 * has started, so a test begins with a listening host whose port it can read. The tests then take
 * three ways out: a guest who stays until the start delay has run, a guest who leaves within it,
 * and a host player who goes back before a join. Network steps are awaited by spinning the Qt
 * event loop, while the start delay passes when the test advances its manual clock.
 */
#include "screens/online/lan_host_screen.h"

#include "data/database_test_support.h"
#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/network/lan_discovery.h"
#include "game/network/lan_game_host.h"
#include "navigation/navigator.h"
#include "screens/online/multiplayer_game_screen.h"
#include "support/manual_clock.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"

#include "game/network/multiplayer_session_pair.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zd::lan_host_test {
namespace {

using test::spinUntil;

// Labels hidden below root are skipped, so a test reads the texts of the state shown now and not
// those of a page that is still in the widget tree but hidden.
QStringList textsNamed(QWidget* root, const char* name) {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>(QString::fromUtf8(name))) {
        if (label->isVisibleTo(root)) {
            texts << label->text();
        }
    }
    return texts;
}

class LanHostScreenTest : public ::testing::Test {
protected:
    // The loopback endpoints must be in place before the screen is made, since the host takes its
    // addresses from them. SetUp ends only after the host has started without an error, which is
    // what lets the tests use host()->port() straight away.
    void SetUp() override {
        setTimeScale(0);
        previousEndpoints = LanEndpoints::current();
        LanEndpoints::setCurrent(test::loopbackSessionEndpoints());
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 800);
        navigator->setRoutes(
            {{"/main-menu", [] { return new QLabel("menu"); }}, {"/lan-mode", [] { return new QLabel("lan mode"); }}});
        navigator->pushNamed("/main-menu");
        navigator->pushNamed("/lan-mode");
        navigator->show();
        screen = new LanHostScreen(LanLaunchChoice{.playerName = "Host", .side = PlayerSide::sun}, nullptr, clock);
        navigator->push(screen, "/lan-host");
        navigator->finishTransition();
        ASSERT_TRUE(spinUntil([this] { return !screen->isStarting(); }));
        ASSERT_EQ(screen->errorText(), std::nullopt);
    }
    // The guest's connection and the pages go first. The condition that is never true simply runs
    // the event loop for 20 ms, and the deletions still queued are then carried out before the
    // process-wide endpoints are put back.
    void TearDown() override {
        connection.reset();
        navigator.reset();
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LanEndpoints::setCurrent(previousEndpoints);
    }

    // Waits for both ends: accepted says that the guest got its answer, joinedPlayerName that the
    // screen has taken the guest in. A failed ASSERT here leaves this helper but not the test that
    // called it.
    void join(const std::string& name) {
        bool accepted = false;
        connection = test::joinedConnection(test::loopbackUrl(screen->host()->port()), &accepted, name);
        ASSERT_TRUE(accepted);
        ASSERT_TRUE(spinUntil([this] { return screen->joinedPlayerName().has_value(); }));
    }

    test::TempDatabase database;
    test::ManualClock clock;
    LanEndpoints previousEndpoints;
    std::unique_ptr<Navigator> navigator;
    LanHostScreen* screen = nullptr;
    std::unique_ptr<GameConnection> connection;
};

TEST_F(LanHostScreenTest, WaitsWithItsConnectionInfoThenHandsTheJoinedPlayerToTheMatch) {
    EXPECT_EQ(textsNamed(screen, "heading"), QStringList{"Waiting for Player 2..."});
    const QString port = QString::number(screen->host()->port());
    QStringList expected;
    for (const std::string& ip : screen->localIps()) {
        expected << QString::fromStdString(ip) + ":" + port;
    }
    EXPECT_EQ(textsNamed(screen, "addressLine"), expected);
    EXPECT_EQ(textsNamed(screen, "roomLine"), QStringList{"Room: " + QString::fromStdString(screen->host()->roomId())});
    EXPECT_EQ(
        textsNamed(screen, "noteLine"),
        QStringList{screen->localIps().empty()
                        ? "No network address found: others on this machine can join at 127.0.0.1"
                        : "Other players can find this game automatically\nor connect manually using the IP above."});
    EXPECT_FALSE(screen->findChild<QPushButton*>("startGameButton")->isEnabled());
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/lan_host_screen";
    QDir().mkpath(folder);
    const QImage image = test::grabWindow(navigator.get());
    image.save(QDir(folder).filePath("waiting.png"));
    EXPECT_EQ(image.pixelColor(640, 20), QColor::fromRgba(MaterialColors::indigo.shade(800)));
    QWidget* box = screen->findChild<QWidget*>("connectionInfo");
    ASSERT_NE(box, nullptr);
    // The point lies 6 pixels below the box's top edge, above its text, so that the fill is
    // sampled and not a letter.
    EXPECT_EQ(image.pixelColor(box->mapTo(navigator.get(), QPoint(box->width() / 2, 6))), QColor(0x1D, 0x1B, 0x20));

    // A name from the network is shown as typed, never as markup.
    join("<b>x</b>");
    EXPECT_EQ(textsNamed(screen, "heading"), QStringList{"Player Connected!"});
    EXPECT_EQ(textsNamed(screen, "joinedName"), QStringList{"<b>x</b>"});
    EXPECT_TRUE(screen->findChild<QPushButton*>("startGameButton")->isEnabled());
    // The start waits on the manual clock, so the whole delay passes in this one call without real
    // waiting.
    clock.advance(LanHostScreen::kStartDelayMs);
    ASSERT_TRUE(spinUntil([this] { return navigator->currentRouteName() == "/multiplayer-game"; }));
    navigator->finishTransition();
    auto* match = qobject_cast<MultiplayerGameScreen*>(navigator->currentPage());
    ASSERT_NE(match, nullptr);
    ASSERT_NE(match->session().lanHost(), nullptr) << "the host went to the match";
    EXPECT_EQ(match->session().config().remotePlayerName, "<b>x</b>");
    // Back from the match never returns to the host screen.
    EXPECT_EQ(navigator->routeNames(), (std::vector<std::string>{"/main-menu", "/lan-mode", "/multiplayer-game"}));
}

TEST_F(LanHostScreenTest, APlayerWhoLeavesWithinTheDelayCancelsTheStart) {
    join("Guest");
    connection->disconnect();
    connection.reset();
    ASSERT_TRUE(spinUntil([this] { return !screen->joinedPlayerName().has_value(); }));
    // Goes 100 ms past the delay: a start still pending would fire now, and the 50 ms of event
    // loop below would let it show.
    clock.advance(LanHostScreen::kStartDelayMs + 100);
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(screen->hasStartedGame());
    EXPECT_EQ(navigator->currentRouteName(), "/lan-host");
    EXPECT_EQ(textsNamed(screen, "heading"), QStringList{"Waiting for Player 2..."});
}

TEST_F(LanHostScreenTest, LeavingBeforeAJoinStopsTheHost) {
    // Read now, because the host is gone once the screen has been left.
    const int port = screen->host()->port();
    screen->findChild<QAbstractButton*>("backButton")->click();
    navigator->finishTransition();
    EXPECT_EQ(navigator->currentRouteName(), "/lan-mode");
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    // Leaving may only queue the page's deletion; it has to be carried out before the probe can
    // find the port closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GameConnection probe;
    EXPECT_FALSE(test::runTask(probe.connect(test::loopbackUrl(port)))) << "nothing listens any more";
}

} // namespace
} // namespace zd::lan_host_test
