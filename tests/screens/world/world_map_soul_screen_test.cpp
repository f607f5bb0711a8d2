// A soul attack played over the world map page with the real launcher: the map stands still under
// the attack, the game over follows a death, and the conversation resumes after the respawn.

#include "screens/world/world_map_test_screen.h"

#include "data/database_test_support.h"
#include "navigation/navigator.h"
#include "platform/preferences.h"
#include "screens/soul/soul_attack_launcher.h"
#include "screens/soul/soul_attack_overlay.h"
#include "screens/soul/soul_game_over_overlay.h"
#include "screens/story/widgets/dialogue_box.h"
#include "screens/world/world_map_overlays.h"
#include "screens/world/world_map_test_screen_state.h"
#include "services/soul_attack_library.h"
#include "support/test_support.h"
#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zd {
namespace {

// Runs the map page in a real Navigator window on a hand-driven clock, so game time passes only
// when a test moves it. Asset files are written first, then open() builds the window and waits for
// the map to tick; navigator and screen are null before that, so hub() and grabWindow() depend on
// it. The test then sets the hub's fields directly, steps frames, and compares state and window
// images before, during and after the attack. Preferences and the attack cache are reached through
// static calls and outlive a fixture, so both ends clear them.
class WorldSoulScreenTest : public test::ManualFrames {
protected:
    WorldSoulScreenTest() {
        Preferences::resetInstance();
        SoulAttackLibrary::clearCache();
    }
    ~WorldSoulScreenTest() override {
        // The window goes while the clock, database and asset folder it may use still exist, and
        // the event round lets its closing work finish before the shared state is reset.
        navigator.reset();
        QCoreApplication::processEvents();
        SoulAttackLibrary::clearCache();
        Preferences::resetInstance();
    }

    // A void function rather than part of the constructor, because the ASSERT macros return from
    // the function they stand in.
    void open() {
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 720);
        navigator->push(new QWidget, "/main-menu");
        WorldMapTestScreen::Options options;
        options.timers = &clock;
        screen = new WorldMapTestScreen(options);
        navigator->push(screen, WorldMapTestScreen::kRouteName);
        navigator->show();
        navigator->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
        // Loading needs both posted events and clock time, so each round gives it one of each. It
        // gives up after 400 steps of 1 ms.
        for (int i = 0; i < 400 && !screen->isTicking(); ++i) {
            QCoreApplication::processEvents();
            clock.advance(1);
        }
        ASSERT_TRUE(screen->isTicking());
        // These rounds leave the clock alone: work already queued settles without game time
        // passing.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
    }
    WorldMapTestScreenState& hub() { return screen->hub(); }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            // One step is 10 ms of clock, so frames(30) is 0.3 seconds and frames(150) is 1.5.
            clock.advance(10);
            QCoreApplication::processEvents();
        }
    }
    // Frames until the test holds, at most count of them.
    bool framesUntil(const std::function<bool()>& done, int count) {
        for (int i = 0; i < count && !done(); ++i) {
            frames(1);
        }
        // Asked once more, so a condition that comes true in the very last frame still counts.
        return done();
    }
    QImage grabWindow() { return navigator->grab().toImage(); }

    test::TempDatabase database;
    test::TempAssetRoot assets;
    std::unique_ptr<Navigator> navigator;
    WorldMapTestScreen* screen = nullptr;
};

TEST_F(WorldSoulScreenTest, AnAttackCoversTheStillMapAndADeathLeadsThroughTheGameOverBackToTheConversation) {
    assets.write("assets/world_maps/meadow.json",
                 Json{{"name", "Meadow"},
                      {"worldSize", {{"w", 2000}, {"h", 1400}}},
                      {"spawn", {{"x", 1000}, {"y", 900}}},
                      {"currency", {{"id", "star"}, {"symbol", "✦"}}}}
                     .dump());
    // Wide, hard shots aimed at the soul, one every tenth of a second: the soul cannot live.
    assets.write("assets/soul_attacks/trap.json",
                 Json{{"id", "trap"},
                      {"name", "Trap"},
                      {"defaults", {{"speed", 400}, {"radius", 30}, {"damage", 99}}},
                      {"phases",
                       Json::array({{{"id", "a"},
                                     {"soulMode", "heart"},
                                     {"durationSec", 6},
                                     {"emitters", Json::array({{{"id", "e"},
                                                                {"pattern", "aimed"},
                                                                {"pos", {{"x", 0}, {"y", -100}}},
                                                                {"startSec", 0},
                                                                {"intervalSec", 0.1},
                                                                {"count", 1}}})}}})}}
                     .dump());
    open();
    frames(3);
    const QPointF spawn(1000, 900);
    // Set 100 to the right of the spawn, so standing still and respawning give different
    // positions.
    hub()._scene.position = QPointF(1100, 900);
    hub()._wallet.set("star", 100);
    hub()._vitals.hp = 5;

    StoryBeatList beats;
    // Only soul_loss has its own text, which lets the check at the end tell the losing line from
    // the other two.
    auto line = [&](std::string id, std::optional<std::string> setVar, std::optional<std::string> next) {
        StoryBeat beat;
        beat.id = id;
        beat.text = id == "soul_loss" ? "Up you get, traveller." : "Here it comes!";
        beat.setVar = std::move(setVar);
        beat.nextBeat = std::move(next);
        beats.add(std::move(beat));
    };
    line("challenge", "soul.trap=1", "end");
    line("soul_win", std::nullopt, "end");
    line("soul_loss", std::nullopt, "end");
    hub()._beats = beats;
    hub()._beatIndex = 0;
    hub()._settleBeat();
    hub()._rebuild();
    frames(2);
    // Taken with the line still open, as the picture of the bare map to compare the attack with.
    const QImage before = grabWindow();
    hub()._advanceBeat();

    ASSERT_TRUE(framesUntil([] { return SoulAttackLauncher::overlayActive(); }, 50));
    ASSERT_NE(navigator->findChild<SoulAttackOverlay*>(), nullptr);
    // Pressed without a release, so the key stays down for the 30 frames that follow.
    QTest::keyPress(navigator.get(), Qt::Key_Left);
    frames(30);
    EXPECT_EQ(hub()._scene.position, QPointF(1100, 900)) << "the held key steers the soul, not the player";
    EXPECT_TRUE(hub()._heldKeys.empty());
    const QImage during = grabWindow();
    test::saveShot(during, "world_map_soul_attack");
    // Where the ground was drawn, the attack's stage is.
    const QPoint ground(100, 600);
    EXPECT_NE(during.pixelColor(ground), before.pixelColor(ground));
    QTest::keyRelease(navigator.get(), Qt::Key_Left);

    // 1000 frames are 10 seconds, more than the 6 second phase: a soul that lived through it would
    // fail here.
    ASSERT_TRUE(framesUntil([this] { return navigator->findChild<SoulGameOverOverlay*>() != nullptr; }, 1000));
    EXPECT_TRUE(SoulAttackLauncher::overlayActive());
    EXPECT_EQ(hub()._vitals.hp, 0);
    frames(150);
    test::saveShot(grabWindow(), "world_map_soul_game_over");
    QTest::keyClick(navigator.get(), Qt::Key_X);
    // The hub stays busy through the game over and the respawn, so everything checked below is
    // settled once this holds.
    ASSERT_TRUE(framesUntil([this] { return !hub()._soulAttackBusy(); }, 300));
    EXPECT_FALSE(SoulAttackLauncher::overlayActive());
    EXPECT_EQ(hub()._scene.position, spawn);
    EXPECT_EQ(hub()._vitals.hp, hub()._vitals.maxHp);
    // A tenth of the 100 stars is lost: 100 - 10 = 90.
    EXPECT_DOUBLE_EQ(*hub()._wallet.find("star"), 90);
    ASSERT_TRUE(hub()._currentBeat());
    EXPECT_EQ(hub()._currentBeat()->text, "Up you get, traveller.");
    frames(120);
    const QImage after = grabWindow();
    test::saveShot(after, "world_map_soul_resumed");
    EXPECT_TRUE(screen->overlays()->dialogueBox() && screen->overlays()->dialogueBox()->isVisible());
}

} // namespace
} // namespace zd
