/*
 * Drives the settings page with synthetic clicks, key presses and slider moves, then compares what
 * its labels show with what the settings objects, the preferences and the log hold. Widgets are
 * found by object name through the fixture's helpers, so a tile's title is also its lookup key.
 * The settings objects are process-wide singletons: the fixture resets them around each test, and
 * a page has to be opened after the state it should show is set. Several changes reach their store
 * only after the event loop has turned, which is why many checks follow a wait.
 */
#include "screens/settings/settings_screen.h"

#include "audio/audio_controller.h"
#include "audio/sound_manager.h"
#include "config/app_mode_config.h"
#include "config/ui_settings.h"
#include "game/network/lan_discovery.h"
#include "navigation/navigator.h"
#include "platform/localization.h"
#include "platform/preferences.h"
#include "screens/placeholder_page.h"
#include "screens/settings/ui_settings_screen.h"
#include "support/fake_audio_engine.h"
#include "support/manual_clock.h"
#include "support/recorded_management_log.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"
#include "widgets/toggle_switch.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace zd {
namespace {

// The settings page on the route "/settings" of a shown 1280 x 720 navigator, over a fresh data
// folder, silent sound players and a recorded management log.
class SettingsScreenTest : public ::testing::Test {
protected:
    // The members, the data folder among them, are already constructed when this runs, so the
    // singletons are reset with the temporary folder in place.
    void SetUp() override {
        Localization::instance().initialize("en");
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
        SoundManager::resetForTesting();
        UISettings::resetInstance();
        log = std::make_unique<test::RecordedManagementLog>(clock);
    }
    void TearDown() override {
        // The navigator goes first, because its pages use the singletons and the log that are
        // taken down after it.
        navigator.reset();
        // Objects released with deleteLater wait for a DeferredDelete event, which processEvents
        // does not deliver outside a running event loop. Sending it here ends them before the log
        // is destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        log.reset();
        UISettings::resetInstance();
        // The mode is global and one test sets it to "demo", so it is put back for whatever runs
        // next.
        AppModeConfig::initialize("debug");
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
        SoundManager::resetForTesting();
    }

    // Sets the mode before the page is built, then pushes the menu and the settings over it, so
    // there is a page to return to. The result is null if the current page is of another type,
    // hence the ASSERT_NE in the callers. A second call replaces the navigator.
    SettingsScreen* open(const char* mode = "debug") {
        AppModeConfig::initialize(mode);
        navigator = std::make_unique<Navigator>();
        navigator->setRoutes(
            {{"/main-menu", [] { return new QLabel("menu"); }}, {"/settings", [] { return new SettingsScreen(); }}});
        // The rendering test reads pixels at fixed coordinates, so they depend on this size.
        navigator->resize(1280, 720);
        navigator->pushNamed("/main-menu");
        navigator->pushNamed("/settings");
        navigator->show();
        QCoreApplication::processEvents();
        return qobject_cast<SettingsScreen*>(navigator->currentPage());
    }

    // Searches all descendants of the navigator, hidden ones included. A null result therefore
    // means the tile was not built, which is a different outcome from a tile that exists and is
    // hidden.
    QWidget* tile(const QString& title) const { return navigator->findChild<QWidget*>("tile:" + title); }
    // Gives a marker text instead of dereferencing null, so a failed comparison tells whether the
    // tile or the label inside it was not found.
    QString childText(const QString& tileTitle, const char* name) const {
        QWidget* t = tile(tileTitle);
        if (t == nullptr) {
            return "<no tile>";
        }
        auto* label = t->findChild<QLabel*>(name);
        return label ? label->text() : "<no label>";
    }
    int visibleTiles(const QString& section) const {
        auto* s = navigator->findChild<QWidget*>("section:" + section);
        int count = 0;
        for (QWidget* child : s->findChildren<QWidget*>()) {
            // isHidden reports a widget that was itself hidden, not one whose parent is out of
            // view, so the count does not depend on the window being on screen.
            count += child->objectName().startsWith("tile:") && !child->isHidden() ? 1 : 0;
        }
        return count;
    }
    // Presses 10 pixels from the left edge at half height, which suits tiles and switches alike,
    // then runs the events the click has posted.
    void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, widget->height() / 2));
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the clock outlives the log built on it and the
    // navigator would be the first to go.
    test::ManualClock clock;
    test::TempDataFolder data;
    std::unique_ptr<test::RecordedManagementLog> log;
    std::unique_ptr<Navigator> navigator;
};

TEST_F(SettingsScreenTest, DemoBuildHasNoStreamCursorTiles) {
    ASSERT_NE(open("demo"), nullptr);
    // Null, not hidden: in demo mode the two tiles are not created. That leaves 3 visible graphics
    // tiles against the 4 expected in debug mode.
    EXPECT_EQ(tile("Stream Cursor"), nullptr);
    EXPECT_EQ(tile("Cursor Style"), nullptr);
    EXPECT_EQ(visibleTiles("Graphics"), 3);
    EXPECT_GE(log->count("Settings screen displayed"), 1);
}

TEST_F(SettingsScreenTest, StreamCursorSwitchAddsTheStyleTileAndSavesAtOnce) {
    SettingsScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(tile("Stream Cursor"), nullptr);
    // In debug mode the style tile exists from the start and is hidden while the stream cursor is
    // off.
    EXPECT_TRUE(tile("Cursor Style")->isHidden());
    EXPECT_EQ(visibleTiles("Graphics"), 4);
    EXPECT_EQ(childText("Stream Cursor", "subtitle"), "Using system cursor");

    click(tile("Stream Cursor")->findChild<ToggleSwitch*>("switch"));
    // The wait ends as soon as the key exists, whatever its value; the value itself is compared
    // further down.
    test::spinUntil([&] { return Preferences::instance().getBool("ui_stream_cursor_enabled").has_value(); });
    EXPECT_TRUE(screen->streamCursorCopy());
    EXPECT_FALSE(tile("Cursor Style")->isHidden());
    EXPECT_EQ(childText("Stream Cursor", "subtitle"), "Custom cursor visible in OBS/Discord");
    EXPECT_EQ(childText("Cursor Style", "subtitle"), "Arrow");
    EXPECT_EQ(Preferences::instance().getBool("ui_stream_cursor_enabled"), std::optional<bool>(true));

    // Choosing a style stores it at once as well.
    auto* box = tile("Cursor Style")->findChild<QComboBox*>("styleBox");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->itemText(3), "Diamond");
    box->setCurrentIndex(3);
    // setCurrentIndex does not emit activated, which QComboBox reserves for a user's choice, so
    // the signal is sent by hand.
    emit box->activated(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->cursorStyleCopy(), CursorStyle::diamond);
    EXPECT_EQ(childText("Cursor Style", "subtitle"), "Diamond");
    // The stored number is the index in the box: entry 3 reads "Diamond" and is kept as 3.
    EXPECT_EQ(Preferences::instance().getInt("ui_cursor_style"), std::optional<int64_t>(3));

    // The tile itself switches to the negation of the copy.
    click(tile("Stream Cursor"));
    EXPECT_FALSE(screen->streamCursorCopy());
    EXPECT_TRUE(tile("Cursor Style")->isHidden());
}

TEST_F(SettingsScreenTest, VolumeSlidersMoveInTwentiethsAndShowWholePercents) {
    ASSERT_NE(open(), nullptr);
    struct Case {
        const char* tile;
        int step;
        const char* shown;
        // A pointer to the getter lets one loop read whichever of the three volumes the row is
        // about.
        double (SoundManager::*read)() const;
    };
    // A step is a twentieth, so step 7 is 7 * 0.05 = 0.35 and shows as 35%. QSlider signals a
    // change only when the value differs; the master rows go 7, 20, 0, so each of the later two is
    // a real move. The master then stands at 0, yet the music row still expects its own 0.65.
    const Case cases[] = {
        {"Master Volume", 7, "35%", &SoundManager::masterVolume},
        {"Master Volume", 20, "100%", &SoundManager::masterVolume},
        {"Master Volume", 0, "0%", &SoundManager::masterVolume},
        {"Music Volume", 13, "65%", &SoundManager::musicVolume},
        {"Sound Effects Volume", 1, "5%", &SoundManager::sfxVolume},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tile) + " step " + std::to_string(c.step));
        auto* slider = tile(c.tile)->findChild<QSlider*>("slider");
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->maximum(), 20);
        slider->setValue(c.step);
        // Multiples of 0.05 are not exact in binary, so the volume is compared within 1e-9 instead
        // of by equality.
        test::spinUntil([&] { return std::abs((SoundManager::instance().*c.read)() - c.step * 0.05) < 1e-9; });
        EXPECT_NEAR((SoundManager::instance().*c.read)(), c.step * 0.05, 1e-9);
        EXPECT_EQ(childText(c.tile, "trailing"), c.shown);
    }
    EXPECT_EQ(SettingsScreen::percentText(0.35), "35%");
    // 0.004 is 0.4 percent, which loses its fraction in the text.
    EXPECT_EQ(SettingsScreen::percentText(0.004), "0%");
}

TEST_F(SettingsScreenTest, MuteTileFollowsTheMasterMuteOnly) {
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(childText("Mute All Audio", "subtitle"), "Tap to mute");
    // The music and sound-effect mutes leave the tile as it is.
    test::runTask(SoundManager::instance().toggleMusicMute());
    test::runTask(SoundManager::instance().toggleSfxMute());
    // A slider's change refreshes the page.
    tile("Master Volume")->findChild<QSlider*>("slider")->setValue(10);
    // Without the refresh this text could be left over from before the two toggles and would prove
    // nothing.
    EXPECT_EQ(childText("Mute All Audio", "subtitle"), "Tap to mute");

    click(tile("Mute All Audio"));
    test::spinUntil([] { return SoundManager::instance().isMuted(); });
    EXPECT_TRUE(SoundManager::instance().isMuted());
    EXPECT_EQ(childText("Mute All Audio", "subtitle"), "Audio is muted");
    EXPECT_TRUE(tile("Mute All Audio")->findChild<ToggleSwitch*>("switch")->isChecked());

    // The first toggle went through the tile and this one goes through the switch inside it, so
    // both ways in are covered.
    click(tile("Mute All Audio")->findChild<ToggleSwitch*>("switch"));
    test::spinUntil([] { return !SoundManager::instance().isMuted(); });
    EXPECT_EQ(childText("Mute All Audio", "subtitle"), "Tap to mute");
}

TEST_F(SettingsScreenTest, FullscreenSwitchShowsAndLogsWhatTheStoreHolds) {
    struct Case {
        const char* name;
        bool windowFails;
        bool shownOn;
        const char* logLine;
    };
    // Both rows ask for fullscreen on. When the window refuses, the page, the setting and the log
    // line are all expected to report the state that resulted, off, not the one requested.
    const Case cases[] = {
        {"switch succeeds", false, true, "Fullscreen mode: enabled"},
        {"switch fails", true, false, "Fullscreen mode: disabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves fullscreen on, so the second needs a new instance to start from
        // off.
        UISettings::resetInstance();
        const bool fails = c.windowFails;
        // The lambda stays in the settings object beyond this pass of the loop, so it captures a
        // copy of the flag. Its co_return makes it a coroutine: the exception is held in the task
        // and reaches whoever awaits it, instead of leaving the call directly.
        UISettings::instance().setWindowFullScreen = [fails](bool) -> QCoro::Task<void> {
            if (fails) {
                throw std::runtime_error("no window");
            }
            co_return;
        };
        SettingsScreen* screen = open();
        ASSERT_NE(screen, nullptr);
        // Drops what opening the page has logged, so the count of exactly 1 below concerns the
        // toggle alone.
        log->clear();
        EXPECT_EQ(childText("Fullscreen Mode", "subtitle"), "Enable for immersive gameplay");
        // Calls the page's own task and runs it to its end, so the checks need no wait for a
        // condition.
        test::runTask(screen->toggleFullscreen(true));
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->fullscreenCopy(), c.shownOn);
        EXPECT_EQ(UISettings::instance().fullscreen(), c.shownOn);
        EXPECT_EQ(tile("Fullscreen Mode")->findChild<ToggleSwitch*>("switch")->isChecked(), c.shownOn);
        EXPECT_EQ(childText("Fullscreen Mode", "subtitle"),
                  c.shownOn ? "Press F11 or toggle to exit" : "Enable for immersive gameplay");
        EXPECT_EQ(log->count(c.logLine), 1);
        // The page has to be gone before the next pass resets the settings it was using, in the
        // same order as in TearDown.
        navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SettingsScreenTest, PlaceholderTilesAndTexts) {
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(childText("Version", "subtitle"), "v0.1.59-alpha");
    for (const char* title : {"Graphics Quality", "Resolution", "Key Bindings", "Profile", "Sign Out", "Credits"}) {
        EXPECT_EQ(childText(title, "subtitle"), "Coming soon") << title;
    }
    EXPECT_EQ(childText("Graphics Quality", "trailing"), "High");
    EXPECT_EQ(childText("Resolution", "trailing"), "Auto");
    // A tile without an action does nothing when tapped.
    click(tile("Profile"));
    // The two names are the menu and the settings page pushed by open.
    EXPECT_EQ(navigator->routeNames().size(), 2u);
}

TEST_F(SettingsScreenTest, PanelSizesPushesTheLayoutEditorWithoutARouteName) {
    ASSERT_NE(open(), nullptr);
    click(tile("Panel Sizes"));
    // Ends the page change at once, so the checks look at a settled stack and not at one in
    // mid-animation.
    navigator->finishTransition();
    EXPECT_NE(qobject_cast<UISettingsScreen*>(navigator->currentPage()), nullptr);
    EXPECT_EQ(navigator->currentRouteName(), "");
    EXPECT_EQ(log->count("UI Settings screen opened"), 1);
    navigator->pop();
    EXPECT_NE(qobject_cast<SettingsScreen*>(navigator->currentPage()), nullptr);
}

TEST_F(SettingsScreenTest, RendersGreyAppBarOverADarkeningPage) {
    ASSERT_NE(open(), nullptr);
    // RGB32 keeps every pixel opaque, so the comparison with rgb() below turns on the colour
    // alone. The coordinates are image pixels and match the window size at a device pixel ratio of
    // 1.
    const QImage image = navigator->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/settings";
    QDir().mkpath(folder);
    // Saved before the checks, so the picture is there to look at when one of them fails.
    image.save(QDir(folder).filePath("settings_screen.png"));
    EXPECT_EQ(image.pixelColor(640, 4).rgb(), QColor::fromRgba(MaterialColors::grey.shade(800)).rgb());
    // The page runs from grey 900 at the top to black at the bottom; its left margin is bare.
    const QColor top = image.pixelColor(4, 70);
    const QColor bottom = image.pixelColor(4, 715);
    // Lightness runs from 0 to 255; the margin of 10 asks for a visible gradient, not a rounding
    // difference.
    EXPECT_GT(top.lightness(), bottom.lightness() + 10);
    EXPECT_LT(bottom.lightness(), 8);
}

// The LAN settings start at the announcement's defaults; a value that passes its check is kept
// and used from then on, one that does not is named in red and changes nothing.
TEST_F(SettingsScreenTest, TheLanSettingsKeepTheAnnounceAddressAndPort) {
    // The current endpoints are process-wide and TearDown does not touch them, so the test keeps
    // the old ones and puts them back at its end.
    const LanEndpoints before = LanEndpoints::current();
    // Has to come before open, because the fields are expected to show the values that are current
    // when the page is built.
    LanEndpoints::setCurrent(LanEndpoints{});
    open();
    auto* address = navigator->findChild<QLineEdit*>("lanAnnounceAddress");
    auto* port = navigator->findChild<QLineEdit*>("lanDiscoveryPort");
    ASSERT_NE(address, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(address->text(), "255.255.255.255");
    EXPECT_EQ(port->text(), "41234");
    // setText does not emit editingFinished, the signal QLineEdit sends on Enter or loss of focus,
    // so it is emitted here to have the text checked.
    const auto enter = [](QLineEdit* field, const QString& text) {
        field->setText(text);
        emit field->editingFinished();
    };
    struct Row {
        QLineEdit* field;
        QString typed;
        QString shown;
    };
    // Read before any bad value replaces it with an error; the good rows expect this same hint to
    // return. The port's hint is likewise read while the table is built, ahead of the first entry.
    const QString addressHint = childText("Announce address", "subtitle");
    const std::vector<Row> rows{{address, "localhost", "Not an IPv4 address"},
                                {address, "::1", "Not an IPv4 address"},
                                {port, "0", "A port from 1 to 65535"},
                                {port, "70000", "A port from 1 to 65535"},
                                {port, "udp", "A port from 1 to 65535"},
                                {address, " 127.0.0.1 ", addressHint},
                                {port, "45002", childText("Discovery port", "subtitle")}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        enter(row.field, row.typed);
        EXPECT_EQ(childText(row.field == address ? "Announce address" : "Discovery port", "subtitle"), row.shown);
    }
    EXPECT_EQ(LanEndpoints::current().announceAddress, "127.0.0.1");
    EXPECT_EQ(LanEndpoints::current().discoveryPort, 45002);
    EXPECT_EQ(Preferences::instance().getString(std::string(LanEndpoints::kAnnounceAddressKey)),
              std::optional<std::string>("127.0.0.1"));
    EXPECT_EQ(Preferences::instance().getInt(std::string(LanEndpoints::kDiscoveryPortKey)),
              std::optional<int64_t>(45002));
    // The next program starts from them.
    EXPECT_EQ(LanEndpoints::withKeptSettings(LanEndpoints{}).announceAddress, "127.0.0.1");
    EXPECT_EQ(LanEndpoints::withKeptSettings(LanEndpoints{}).discoveryPort, 45002);
    LanEndpoints::setCurrent(before);
}

TEST_F(SettingsScreenTest, EveryPageWithABackControlLeavesByItsArrowAndByEscape) {
    enum class Way { arrow, escape };
    struct Case {
        const char* name;
        std::vector<const char*> routes; // pushed in turn; "layout" is the layout editor from its tile
        const char* control;             // the object name of the page's back control
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"settings over the menu", {"/main-menu", "/settings"}, "backButton", {"/main-menu"}},
        {"settings as the only route falls back to the menu", {"/settings"}, "backButton", {"/main-menu"}},
        {"the layout editor returns to settings",
         {"/main-menu", "/settings", "layout"},
         "backButton",
         {"/main-menu", "/settings"}},
        {"a placeholder page over the menu", {"/main-menu", "/lan-mode"}, "back", {"/main-menu"}},
    };
    for (const Case& c : cases) {
        // Four cases by two ways make eight runs, each on a new navigator, so no run starts from
        // the stack another has left.
        for (const Way way : {Way::arrow, Way::escape}) {
            SCOPED_TRACE(std::string(c.name) + (way == Way::arrow ? ", by the arrow" : ", by Escape"));
            navigator = std::make_unique<Navigator>();
            navigator->setRoutes({{"/main-menu", [] { return new QLabel("menu"); }},
                                  {"/settings", [] { return new SettingsScreen(); }},
                                  {"/lan-mode", [] { return new PlaceholderPage("/lan-mode"); }}});
            navigator->resize(1280, 720);
            navigator->show();
            for (const char* route : c.routes) {
                // The layout editor has no route name to push, so it is reached by clicking its
                // tile; the settings page must already be open at that point. This is also why its
                // name does not appear in the expected stack.
                if (std::string(route) == "layout") {
                    click(tile("Panel Sizes"));
                } else {
                    navigator->pushNamed(route);
                }
            }
            navigator->finishTransition();
            QWidget* page = navigator->currentPage();
            ASSERT_NE(page, nullptr);
            auto* control = page->findChild<QAbstractButton*>(c.control);
            ASSERT_NE(control, nullptr);
            // Asks whether the control would show within the navigator, so a back control that
            // exists but is hidden fails.
            EXPECT_TRUE(control->isVisibleTo(navigator.get()));
            if (qobject_cast<QToolButton*>(control) != nullptr) {
                EXPECT_EQ(control->toolTip(), "Back");
            }
            if (way == Way::arrow) {
                QTest::mouseClick(control, Qt::LeftButton);
            } else {
                // The key goes to the page, not to its back control, so leaving by Escape does not
                // rest on the button having focus.
                QTest::keyClick(page, Qt::Key_Escape);
            }
            navigator->finishTransition();
            QCoreApplication::processEvents();
            // Compares the whole stack, so a page that pops too much or pushes a second menu fails
            // as well. Settings as the only route is expected to end with the menu in its place.
            EXPECT_EQ(navigator->routeNames(), c.after);
        }
    }
}

TEST_F(SettingsScreenTest, APressOnAVolumeTrackSetsTheValueUnderThePointerAndTheKeysKeepTheirSteps) {
    ASSERT_NE(open(), nullptr);
    struct Case {
        const char* tile;
        double fraction;
        double stored;
        const char* shown;
        double (SoundManager::*read)() const;
    };
    // From 100 %: a page step would land on 50 % whatever the point.
    const Case cases[] = {
        {"Master Volume", 0.8, 0.8, "80%", &SoundManager::masterVolume},
        {"Master Volume", 0.26, 0.25, "25%", &SoundManager::masterVolume},
        {"Music Volume", 0.0, 0.0, "0%", &SoundManager::musicVolume},
        {"Sound Effects Volume", 0.62, 0.6, "60%", &SoundManager::sfxVolume},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tile) + " at " + std::to_string(c.fraction));
        auto* slider = tile(c.tile)->findChild<QSlider*>("slider");
        ASSERT_NE(slider, nullptr);
        // The point lies at the given fraction of the track and the value snaps to the nearest
        // twentieth: 0.26 * 20 = 5.2 gives step 5, or 0.25, and 0.62 * 20 = 12.4 gives step 12, or
        // 0.6.
        QTest::mouseClick(slider, Qt::LeftButton, {}, test::sliderTrackPoint(*slider, c.fraction));
        test::spinUntil([&] { return std::abs((SoundManager::instance().*c.read)() - c.stored) < 1e-9; });
        EXPECT_NEAR((SoundManager::instance().*c.read)(), c.stored, 1e-9);
        EXPECT_EQ(childText(c.tile, "trailing"), c.shown);
    }
    // The keys still move by one step of 0.05 (the master stands at 0.25 now).
    auto* master = tile("Master Volume")->findChild<QSlider*>("slider");
    master->setFocus();
    QTest::keyClick(master, Qt::Key_Right);
    test::spinUntil([] { return std::abs(SoundManager::instance().masterVolume() - 0.3) < 1e-9; });
    EXPECT_NEAR(SoundManager::instance().masterVolume(), 0.3, 1e-9);
    QTest::keyClick(master, Qt::Key_Left);
    QTest::keyClick(master, Qt::Key_Left);
    // Two presses go from 0.3 to 0.2. The wait is for the final value, since 0.25 may be seen on
    // the way.
    test::spinUntil([] { return std::abs(SoundManager::instance().masterVolume() - 0.2) < 1e-9; });
    EXPECT_NEAR(SoundManager::instance().masterVolume(), 0.2, 1e-9);
}

} // namespace
} // namespace zd
