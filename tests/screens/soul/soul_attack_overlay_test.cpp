/*
 * Steps an attack overlay through its life on a manual clock: the fade-in, the simulation, a 0.6 s
 * pause and the hand-over of the result. Keys sent to the window are gathered into one input per
 * simulated frame, and events of the simulation are turned into sounds. The fixture's callbacks
 * write music, sounds and the result into one list, so tests can check their order as well as
 * their number. The picture tests render the overlay into an image and sample pixels, using an
 * asset folder of their own.
 */
#include "screens/soul/soul_attack_overlay.h"

#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "support/soul_attack_builders.h"
#include "widgets/art_loader.h"
#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::soul_attack_overlay_test {
namespace {

using test::soulAttack;
using test::soulPhase;

// Opaque, with red 58, green 106 and blue 74. Green is the strongest channel, unlike in the violet
// boss picture, so the two are easy to tell apart by pixel.
constexpr QRgb kOverlayPage = 0xFF3A6A4A;

// The overlay over a page of a known colour in a shown window, on frames of 10 ms.
class SoulAttackOverlayTest : public test::ManualFrames {
protected:
    SoulAttackOverlayTest() {
        host.resize(1280, 720);
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(kOverlayPage));
        host.setPalette(palette);
        host.show();
    }

    // The given hit points also serve as the maximum, and the fixed seed makes runs repeatable.
    // The reference returned is valid until the next call, which replaces the overlay.
    SoulAttackOverlay& open(SoulAttackDef def, bool allowAbort = false, int64_t hp = 20) {
        SoulAttackOverlay::Config config;
        config.def = std::move(def);
        config.hp = hp;
        config.maxHp = hp;
        config.seed = 3;
        config.allowAbort = allowAbort;
        config.onDone = [this](const SoulAttackResult& result) {
            calls.push_back("done");
            results.push_back(result);
        };
        config.sounds.playSpot = [this](const std::string& spot) { calls.push_back("spot " + spot); };
        config.sounds.setMusicContext = [this](const std::string& name) { calls.push_back("music " + name); };
        config.sounds.stopMusic = [this] { calls.push_back("stop music"); };
        // The new overlay is built before the old one is destroyed, so for a moment both exist as
        // children of the host.
        overlay = std::make_unique<SoulAttackOverlay>(std::move(config), &host);
        overlay->show();
        return *overlay;
    }
    // The frames of the fade-in (the first frame has no step, then 0.6 s), up to the last one
    // before the simulation runs; their count.
    int throughFadeIn() {
        int frames = 0;
        // The limit of 100 frames, one second, ends the loop if the fade-in does not finish, so
        // that the test fails instead of hanging.
        while (overlay->fadeInProgress() < 1 && frames < 100) {
            clock.advance(10);
            ++frames;
        }
        return frames;
    }
    void frame() { clock.advance(10); }
    // Keys go to the window beneath, not to the overlay, which has to receive them without being
    // the target of the event.
    void press(int key) { QTest::keyPress(&host, static_cast<Qt::Key>(key)); }
    void release(int key) { QTest::keyRelease(&host, static_cast<Qt::Key>(key)); }
    // Built by hand because the last argument marks the event as an auto-repeat, which
    // QTest::keyPress() offers no way to set.
    void repeat(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&host, &event);
    }

    // Declared before the overlay, which is both a child of this widget and owned by the pointer
    // below. The overlay must be destroyed first, or the host would delete it as well.
    QWidget host;
    std::unique_ptr<SoulAttackOverlay> overlay;
    std::vector<std::string> calls;
    std::vector<SoulAttackResult> results;
};

// One phase of 30 s, far longer than these tests play, so an attack ends only when a key ends it.
SoulAttackDef still(std::string mode = "heart") { return soulAttack({soulPhase(std::move(mode), 30)}); }

TEST_F(SoulAttackOverlayTest, TheSimulationWaitsForTheFadeInAndKeysPressedMeanwhileCount) {
    open(still());
    press(Qt::Key_A);
    release(Qt::Key_A);
    // The first frame only sets the starting time, and 60 frames of 10 ms then make up 0.6 s,
    // hence 61.
    const int frames = throughFadeIn();
    EXPECT_NEAR(frames, 61, 1) << "0.6 s after the first frame";
    EXPECT_EQ(overlay->sim()->elapsed, 0) << "the frame that ends the fade-in does not tick";
    EXPECT_FALSE(overlay->lastInput().has_value());
    frame();
    EXPECT_NEAR(overlay->sim()->elapsed, 0.01, 1e-9);
    ASSERT_TRUE(overlay->lastInput().has_value());
    // A press is remembered until a simulated frame has used it, while movement depends on the
    // keys held at that frame. A quick tap in the fade-in therefore gives a press but no movement.
    EXPECT_TRUE(overlay->lastInput()->leftPressed) << "the press during the fade-in";
    EXPECT_EQ(overlay->lastInput()->move.x, 0) << "the key is up again";
    frame();
    EXPECT_FALSE(overlay->lastInput()->leftPressed) << "one frame only";
}

TEST_F(SoulAttackOverlayTest, KeysBecomeEachFramesInput) {
    // The first input belongs to the frame right after the keys go down, the second to the next
    // frame with the keys still held. Press flags appear only in the first; movement and
    // actionHeld stay.
    struct Row {
        std::string what;
        std::vector<int> held;
        SoulInput first;
        SoulInput second;
    };
    const auto input = [](double x, double y, bool jump, bool action, bool held, bool down = false, bool left = false,
                          bool right = false) {
        SoulInput in;
        in.move = {x, y};
        in.jumpPressed = jump;
        in.actionPressed = action;
        in.actionHeld = held;
        in.downPressed = down;
        in.leftPressed = left;
        in.rightPressed = right;
        return in;
    };
    // Each axis is the sum of its held keys, with y growing downwards. Left and D give -1 + 1 = 0,
    // yet both press flags are set, and W with A gives (-1, -1) without scaling the diagonal.
    // Space counts as both jump and action, while the up keys only jump.
    const Row rows[] = {
        {"left and D",
         {Qt::Key_Left, Qt::Key_D},
         input(0, 0, false, false, false, false, true, true),
         input(0, 0, false, false, false)},
        {"D alone",
         {Qt::Key_D},
         input(1, 0, false, false, false, false, false, true),
         input(1, 0, false, false, false)},
        {"up and S", {Qt::Key_Up, Qt::Key_S}, input(0, 0, true, false, false, true), input(0, 0, false, false, false)},
        {"W and A",
         {Qt::Key_W, Qt::Key_A},
         input(-1, -1, true, false, false, false, true),
         input(-1, -1, false, false, false)},
        {"space", {Qt::Key_Space}, input(0, 0, true, true, true), input(0, 0, false, false, true)},
        {"Z", {Qt::Key_Z}, input(0, 0, false, true, true), input(0, 0, false, false, true)},
        {"J and down",
         {Qt::Key_J, Qt::Key_Down},
         input(0, 1, false, true, true, true),
         input(0, 1, false, false, true)},
        {"Enter", {Qt::Key_Return}, input(0, 0, false, true, true), input(0, 0, false, false, true)},
        {"keypad Enter", {Qt::Key_Enter}, input(0, 0, false, true, true), input(0, 0, false, false, true)},
    };
    for (const Row& row : rows) {
        open(still());
        throughFadeIn();
        for (int key : row.held) {
            press(key);
        }
        frame();
        EXPECT_EQ(*overlay->lastInput(), row.first) << row.what;
        // Auto-repeats and a second press of a held key arrive here. Neither may raise a press
        // flag again, or holding a key would act like tapping it.
        for (int key : row.held) {
            repeat(key);
            press(key);
        }
        frame();
        EXPECT_EQ(*overlay->lastInput(), row.second) << row.what << ": repeats and a second down add nothing";
        for (int key : row.held) {
            release(key);
        }
        frame();
        EXPECT_EQ(*overlay->lastInput(), SoulInput{}) << row.what;
    }
}

TEST_F(SoulAttackOverlayTest, OnlyTheTwelveKeysAndAnAllowedEscapeAreClaimed) {
    using Kind = HardwareKeyEvent::Kind;
    open(still());
    auto& keyboard = HardwareKeyboard::instance();
    // dispatch() tells whether the key was claimed. Repeats and releases of game keys are claimed
    // too, although they add no press, so they do not reach the page beneath.
    EXPECT_TRUE(keyboard.dispatch({Kind::repeat, Qt::Key_Left, {}, {}}));
    EXPECT_TRUE(keyboard.dispatch({Kind::up, Qt::Key_J, {}, {}}));
    EXPECT_FALSE(keyboard.dispatch({Kind::down, Qt::Key_Escape, {}, {}})) << "passes on without allowAbort";
    EXPECT_FALSE(keyboard.dispatch({Kind::down, Qt::Key_X, {}, {}}));
    EXPECT_FALSE(overlay->sim()->result.has_value());

    open(still(), true);
    throughFadeIn();
    frame();
    press(Qt::Key_Escape);
    // Escape ends the simulation at once, without waiting for another frame.
    ASSERT_TRUE(overlay->sim()->result.has_value());
    EXPECT_EQ(overlay->sim()->result->outcome, SoulOutcome::aborted);
}

TEST_F(SoulAttackOverlayTest, AWindowThatLosesTheFocusLetsGoOfItsKeys) {
    open(still());
    throughFadeIn();
    press(Qt::Key_Right);
    frame();
    EXPECT_EQ(overlay->lastInput()->move.x, 1);
    // The key is not released in this test, so movement can fall to 0 only because the overlay
    // drops its held keys when the window is no longer active.
    QEvent deactivate(QEvent::ActivationChange);
    QApplication::sendEvent(overlay.get(), &deactivate);
    // Whether a test window counts as active depends on the platform. Where it still does, the
    // overlay has no reason to let go, and the check is left out.
    if (!overlay->isActiveWindow()) {
        frame();
        EXPECT_EQ(overlay->lastInput()->move.x, 0);
    }
}

TEST_F(SoulAttackOverlayTest, EventsPlayTheirSounds) {
    struct Row {
        SoulSimEventType type;
        std::optional<int64_t> amount;
        std::optional<std::string> key;
    };
    // Several events share a key: a revive sounds like a heal and a missed note like a hit. A heal
    // of 0 stays silent, and so do events that only mark progress.
    const Row rows[] = {
        {SoulSimEventType::hit, {}, "hit"},
        {SoulSimEventType::graze, {}, "graze"},
        {SoulSimEventType::heal, 3, "heal"},
        {SoulSimEventType::heal, 0, std::nullopt},
        {SoulSimEventType::revive, {}, "heal"},
        {SoulSimEventType::playerShot, {}, "shot"},
        {SoulSimEventType::targetDestroyed, {}, "targetDown"},
        {SoulSimEventType::noteHit, {}, "noteHit"},
        {SoulSimEventType::noteMissed, {}, "hit"},
        {SoulSimEventType::laserFire, {}, "laser"},
        {SoulSimEventType::phaseStart, {}, std::nullopt},
        {SoulSimEventType::dialogueLine, {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SoulSimEvent event;
        event.type = row.type;
        event.amount = row.amount;
        EXPECT_EQ(SoulAttackOverlay::soundKeyFor(event), row.key) << static_cast<int>(row.type);
    }

    // A run: the laser's key maps to a spot, the graze's to nothing, the hit's is missing.
    SoulAttackDef def = still();
    // The attack maps event keys to the names of its own sounds, so the laser event has to ask for
    // "zap" and not for "laser".
    def.sfx = {{"laser", "zap"}, {"graze", ""}};
    SoulEventDef laser;
    laser.type = "laser";
    laser.atSec = 0;
    laser.from = {-150, 0};
    laser.to = {150, 0};
    laser.telegraphSec = 0.05;
    laser.activeSec = 0.3;
    def.phases[0].events = {laser};
    open(def);
    throughFadeIn();
    // 200 ms go past the 50 ms telegraph and end within the 300 ms the laser is active, so it
    // fires once.
    clock.advance(200);
    EXPECT_EQ(calls, std::vector<std::string>{"spot zap"});
}

TEST_F(SoulAttackOverlayTest, TheResultIsHandedOnOnce0Point6SecondsLaterAfterTheMusicStops) {
    SoulAttackDef def = still();
    def.music = "boss_theme";
    open(def, true);
    // Music starts when the overlay opens, before the fade-in has run.
    EXPECT_EQ(calls, std::vector<std::string>{"music boss_theme"});
    throughFadeIn();
    clock.advance(100);
    press(Qt::Key_Escape);
    const int64_t frames = overlay->frameCounter();
    // 580 ms stay just inside the 600 ms pause. The second Escape must neither shorten it nor
    // produce another result, and the 30 ms below bring the total to 610 and end it.
    clock.advance(580);
    press(Qt::Key_Escape);
    EXPECT_TRUE(results.empty()) << "still in the pause";
    EXPECT_GT(overlay->frameCounter(), frames) << "the pause is drawn";
    clock.advance(30);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, SoulOutcome::aborted);
    // The music has to stop before the result is handed on, so whoever receives it can start other
    // music without having it cut off.
    EXPECT_EQ(calls, (std::vector<std::string>{"music boss_theme", "stop music", "done"}));
    const int64_t last = overlay->frameCounter();
    clock.advance(500);
    EXPECT_EQ(overlay->frameCounter(), last) << "no frames after the result";
    EXPECT_EQ(results.size(), 1u);
    // Destroying the overlay after its result must add no further call to the list.
    overlay.reset();
    EXPECT_EQ(calls.size(), 3u) << "disposal does not stop the music twice";

    calls.clear();
    open(still(), true);
    throughFadeIn();
    press(Qt::Key_Escape);
    clock.advance(700);
    EXPECT_EQ(calls, std::vector<std::string>{"done"}) << "without music the music is left alone";
}

// A boss picture: a plain block of violet filling its view box.
constexpr const char* kBossSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
<rect x="10" y="0" width="80" height="100" fill="#8040C0"/></svg>)";

class SoulAttackOverlayPictureTest : public SoulAttackOverlayTest {
protected:
    SoulAttackOverlayPictureTest() {
        // Pictures are looked up as assets/story/characters, then the character's folder, then the
        // expression as an SVG file. Only "grim" exists here.
        QDir().mkpath(root.path() + "/assets/story/characters/warden");
        QFile file(root.path() + "/assets/story/characters/warden/grim.svg");
        file.open(QIODevice::WriteOnly);
        file.write(kBossSvg);
        file.close();
        AssetBundle::setInstanceRoot(root.path().toStdString());
        // Cleared after the root has changed, so that art loaded from another folder is not used
        // in place of this test's files.
        clearArtCache();
    }
    ~SoulAttackOverlayPictureTest() override {
        // The asset root and the art cache are shared by the whole process, so both are put back
        // for the tests that follow.
        clearArtCache();
        AssetBundle::setInstanceRoot(executableFolder());
    }
    QImage grab(const std::string& name) {
        QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
        // Red shows up wherever the overlay paints nothing. Only the overlay is rendered, not the
        // host, so a page seen in the image is the overlay's own copy of it.
        image.fill(Qt::red);
        overlay->render(&image);
        const QString folder = QCoreApplication::applicationDirPath() + "/test_output/soul_attack_overlay";
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(QString::fromStdString(name) + ".png"));
        return image;
    }
    QTemporaryDir root;
};

TEST_F(SoulAttackOverlayPictureTest, ThePageIsVeiledAndTheBossStandsOnTheArena) {
    SoulAttackDef def = still();
    def.boss = SoulBossSpec{"warden", "calm", 0.34};
    // The phase's expression takes precedence over the boss's "calm". As only the grim picture
    // exists, seeing violet below proves that the phase's choice was used.
    def.phases[0].bossExpression = "grim";
    open(def);
    // Before the fade-in the grabbed page shows unveiled; once the stage stands it covers it all.
    const QImage first = grab("page_before_fade");
    const QRgb corner = first.pixel(2, 715);
    EXPECT_NEAR(qGreen(corner), qGreen(kOverlayPage), 4) << "the page grabbed beneath";
    EXPECT_NEAR(qRed(corner), qRed(kOverlayPage), 4);
    throughFadeIn();
    frame();
    const QImage image = grab("boss_over_page");
    const QRectF arena = SoulStagePainter::stageRect(*overlay->sim(), QSizeF(1280, 720), 1);
    // Samples 20 pixels above the middle of the arena's top edge, where the boss stands. The
    // picture's violet block spans 10 to 90 of its 100 units, so its centre column is filled.
    const QRgb boss = image.pixel(static_cast<int>(arena.center().x()), static_cast<int>(arena.top()) - 20);
    // The violet #8040C0 is 128, 64, 192: blue leads green by 128 and red leads it by 64. The
    // lower limits of 40 and 20 leave room for blending.
    EXPECT_GT(qBlue(boss), qGreen(boss) + 40) << "the violet boss above the arena's top edge";
    EXPECT_GT(qRed(boss), qGreen(boss) + 20);

    LogCapture log;
    SoulAttackDef odd = still();
    // The name would climb out of the characters folder, so the overlay refuses it and carries on
    // without a picture.
    odd.boss = SoulBossSpec{"../warden", "grim", 0.34};
    open(odd);
    throughFadeIn();
    grab("boss_refused");
    // A second drawing must not log the refusal again, or every frame would add a line.
    grab("boss_refused_again");
    EXPECT_EQ(
        std::count(log.lines().begin(), log.lines().end(), "[SoulAttackOverlay] Ignoring boss picture \"../warden\""),
        1);
}

} // namespace
} // namespace zd::soul_attack_overlay_test
