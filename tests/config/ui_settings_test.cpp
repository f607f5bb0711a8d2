/*
 * Checks the layout, cursor and full-screen settings: how setters rebalance the panel shares, what
 * presets set, and what is saved to and loaded from the preferences. The settings are a single
 * shared instance, which the fixture recreates around each test and whose changed signal it
 * counts. Info panel, board and player panel share the width and are normalised to a total of 85,
 * while game area and hand area add up to 100. Manual layout edits turn the preset into custom.
 * Asynchronous calls are run to their end with runTask, and a replaceable window function takes
 * the place of real full-screen switching.
 */
#include "config/app_mode_config.h"
#include "config/ui_settings.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace zd {
namespace {

class UISettingsTest : public ::testing::Test {
protected:
    // Debug mode is set before anything is loaded, because demo mode overrides the cursor
    // settings. The signal is connected after the reset, since a connection belongs to one
    // instance and would be lost with the old one.
    void SetUp() override {
        m_mode = AppModeConfig::current();
        AppModeConfig::initialize("debug");
        UISettings::resetInstance();
        QObject::connect(&settings(), &UISettings::changed, [this] { ++notifications; });
    }
    void TearDown() override {
        // Drops the instance whose connection captures this fixture, so that no later change can
        // reach a destroyed counter.
        UISettings::resetInstance();
        AppModeConfig::restore(m_mode);
    }

    // Looks the instance up on every call, so it stays right after a reset; a reference kept by a
    // test does not.
    static UISettings& settings() { return UISettings::instance(); }

    test::TempDataFolder data;
    int notifications = 0;
    AppMode m_mode = AppMode::debug;
};

TEST_F(UISettingsTest, ConstructorValuesBeforeLoad) {
    auto& s = settings();
    EXPECT_DOUBLE_EQ(s.infoPanelPercent(), 17.5);
    EXPECT_DOUBLE_EQ(s.boardPercent(), 50);
    EXPECT_DOUBLE_EQ(s.playerPanelPercent(), 17.5);
    EXPECT_DOUBLE_EQ(s.actionPanelWidth(), 200);
    EXPECT_DOUBLE_EQ(s.gameAreaPercent(), 84);
    EXPECT_DOUBLE_EQ(s.handAreaPercent(), 16);
    EXPECT_TRUE(s.lockAspectRatio());
    // A new instance starts with a board size of 62, while load() without stored values and the
    // balanced preset both give 50.
    EXPECT_DOUBLE_EQ(s.boardWidthPercent(), 62);
    EXPECT_DOUBLE_EQ(s.boardHeightPercent(), 62);
    EXPECT_EQ(s.preset(), UIPreset::balanced);
    EXPECT_FALSE(s.fullscreen());
    EXPECT_FALSE(s.streamCursorEnabled());
    EXPECT_EQ(s.cursorStyle(), CursorStyle::arrow);
    // Flex values are the percentages times ten, as whole numbers.
    EXPECT_EQ(s.infoPanelFlex(), 175);
    EXPECT_EQ(s.boardFlex(), 500);
    EXPECT_EQ(s.gameAreaFlex(), 840);
    EXPECT_EQ(s.handAreaFlex(), 160);
}

TEST_F(UISettingsTest, InfoPanelTakesItsShareFromTheOthers) {
    auto& s = settings();
    // 25 of 85 leaves 60 for the other two, split in their old ratio of 50 to 17.5: 60 * 50 / 67.5
    // = 44.44 and 60 * 17.5 / 67.5 = 15.56.
    s.setInfoPanelPercent(25);
    EXPECT_DOUBLE_EQ(s.infoPanelPercent(), 25);
    EXPECT_NEAR(s.boardPercent(), 44.4444444, 1e-6);
    EXPECT_NEAR(s.playerPanelPercent(), 15.5555556, 1e-6);
    EXPECT_EQ(s.preset(), UIPreset::custom);
    // Rounded to the nearest, not cut: 444.4 gives 444 and 155.6 gives 156.
    EXPECT_EQ(s.boardFlex(), 444);
    EXPECT_EQ(s.playerPanelFlex(), 156);
    EXPECT_EQ(notifications, 1);
}

TEST_F(UISettingsTest, BoardPercentWithLockClampsThenNormalises) {
    auto& s = settings();
    // 80 would leave 2.5 for each side panel, which is raised to the minimum of 8. The sum of 96
    // is scaled by 85 / 96, giving the board 70.83; the sides would fall to 7.08 and are held at
    // 8.
    s.setBoardPercent(80);
    EXPECT_DOUBLE_EQ(s.infoPanelPercent(), 8);
    EXPECT_DOUBLE_EQ(s.playerPanelPercent(), 8);
    EXPECT_NEAR(s.boardPercent(), 70.8333333, 1e-6);
    EXPECT_DOUBLE_EQ(s.boardWidthPercent(), 80) << "board size follows the value before normalising";
    EXPECT_DOUBLE_EQ(s.boardHeightPercent(), 80);
    EXPECT_EQ(s.preset(), UIPreset::custom);
}

TEST_F(UISettingsTest, PlayerPanelAfterBoardFocusNormalisesOnce) {
    auto& s = settings();
    // This preset adds up to 90, not 85. Setting 12 leaves 78, split 10 to 70 into 9.75 and 68.25,
    // and then all three shares are scaled by 85 / 90. The player panel therefore ends at 11.33,
    // not at the 12 asked for.
    s.applyPreset(UIPreset::boardFocus);
    s.setPlayerPanelPercent(12);
    EXPECT_NEAR(s.infoPanelPercent(), 9.75 * 85 / 90, 1e-9);
    EXPECT_NEAR(s.boardPercent(), 68.25 * 85 / 90, 1e-9);
    EXPECT_NEAR(s.playerPanelPercent(), 12.0 * 85 / 90, 1e-9);
    EXPECT_NEAR(s.infoPanelPercent(), 9.2083, 1e-3);
    EXPECT_NEAR(s.boardPercent(), 64.4583, 1e-3);
    EXPECT_NEAR(s.playerPanelPercent(), 11.3333, 1e-3);
}

TEST_F(UISettingsTest, SmallChangesAreIgnoredAndRangesClamp) {
    auto& s = settings();
    // Differences of 0.05 in a percentage and 0.5 in the width are too small to count: they
    // neither notify nor turn the preset into custom.
    s.setInfoPanelPercent(17.55);
    s.setActionPanelWidth(200.5);
    s.setGameAreaPercent(84.05);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(s.preset(), UIPreset::balanced);

    s.setActionPanelWidth(500);
    EXPECT_DOUBLE_EQ(s.actionPanelWidth(), 300);
    s.setActionPanelWidth(10);
    EXPECT_DOUBLE_EQ(s.actionPanelWidth(), 120);

    // The cut applies to the value set and the other area takes the rest: 90 becomes 85 with 15
    // left, and a hand area of 50 becomes 40 with 60 left.
    s.setGameAreaPercent(90);
    EXPECT_DOUBLE_EQ(s.gameAreaPercent(), 85);
    EXPECT_DOUBLE_EQ(s.handAreaPercent(), 15);
    s.setHandAreaPercent(50);
    EXPECT_DOUBLE_EQ(s.handAreaPercent(), 40);
    EXPECT_DOUBLE_EQ(s.gameAreaPercent(), 60);
    EXPECT_EQ(s.preset(), UIPreset::custom);
    // Two width changes and two area changes; the three ignored calls add nothing.
    EXPECT_EQ(notifications, 4);
}

TEST_F(UISettingsTest, BoardSizeEditsOnlyWithTheLockOff) {
    auto& s = settings();
    // While the lock is on, the board size follows the board share, and direct edits are ignored
    // without a notification.
    s.setBoardWidthPercent(70);
    s.setBoardHeightPercent(70);
    EXPECT_DOUBLE_EQ(s.boardWidthPercent(), 62);
    EXPECT_DOUBLE_EQ(s.boardHeightPercent(), 62);
    EXPECT_EQ(notifications, 0);

    s.setLockAspectRatio(false);
    EXPECT_EQ(notifications, 1);
    s.setBoardHeightPercent(45);
    EXPECT_DOUBLE_EQ(s.boardHeightPercent(), 45);
    EXPECT_DOUBLE_EQ(s.boardPercent(), 50) << "height leaves the horizontal shares alone";

    // Unlike the height, the width also goes into the horizontal shares. The width itself keeps
    // the 70 asked for, while the share is scaled down.
    s.setBoardWidthPercent(70);
    EXPECT_DOUBLE_EQ(s.boardWidthPercent(), 70);
    // 17.5 + 70 + 17.5 = 105 is normalised to 85.
    EXPECT_NEAR(s.boardPercent(), 70 * 85.0 / 105, 1e-9);
    EXPECT_NEAR(s.infoPanelPercent(), 17.5 * 85.0 / 105, 1e-9);

    // Turning the lock on again sets both sizes to the board share of about 56.67, so the separate
    // 70 and 45 are lost.
    s.setLockAspectRatio(true);
    EXPECT_DOUBLE_EQ(s.boardWidthPercent(), s.boardPercent());
    EXPECT_DOUBLE_EQ(s.boardHeightPercent(), s.boardPercent());
    EXPECT_EQ(s.preset(), UIPreset::custom);
}

TEST_F(UISettingsTest, PresetsSetTheirRowsAndCustomChangesNothing) {
    auto& s = settings();
    // The three shares of a row need not add up to 85 (card focus has 80, board focus 90), so a
    // preset must be applied as it stands, without normalising.
    const struct {
        UIPreset preset;
        double info, board, player, action, game, hand, size;
    } rows[] = {
        {UIPreset::boardFocus, 10, 70, 10, 160, 80, 20, 70},   {UIPreset::cardFocus, 18, 50, 12, 200, 65, 35, 50},
        {UIPreset::streamerMode, 12, 50, 23, 200, 75, 25, 50}, {UIPreset::competitive, 8, 72, 8, 140, 78, 22, 72},
        {UIPreset::balanced, 17.5, 50, 17.5, 200, 84, 16, 50},
    };
    for (const auto& r : rows) {
        // Switched off before each preset, so the check at the end of the loop shows that the
        // preset turns the lock on.
        s.setLockAspectRatio(false);
        s.applyPreset(r.preset);
        EXPECT_EQ(s.preset(), r.preset);
        EXPECT_DOUBLE_EQ(s.infoPanelPercent(), r.info);
        EXPECT_DOUBLE_EQ(s.boardPercent(), r.board);
        EXPECT_DOUBLE_EQ(s.playerPanelPercent(), r.player);
        EXPECT_DOUBLE_EQ(s.actionPanelWidth(), r.action);
        EXPECT_DOUBLE_EQ(s.gameAreaPercent(), r.game);
        EXPECT_DOUBLE_EQ(s.handAreaPercent(), r.hand);
        EXPECT_DOUBLE_EQ(s.boardWidthPercent(), r.size);
        EXPECT_DOUBLE_EQ(s.boardHeightPercent(), r.size);
        EXPECT_TRUE(s.lockAspectRatio());
    }
    // An edit away from the presets gives the custom preset something to overwrite; applying it
    // must leave both value and counter alone.
    s.setInfoPanelPercent(20);
    const int before = notifications;
    const double info = s.infoPanelPercent();
    s.applyPreset(UIPreset::custom);
    EXPECT_EQ(notifications, before);
    EXPECT_DOUBLE_EQ(s.infoPanelPercent(), info);
    s.reset();
    EXPECT_EQ(s.preset(), UIPreset::balanced);
    EXPECT_DOUBLE_EQ(s.infoPanelPercent(), 17.5);
}

TEST_F(UISettingsTest, CursorSettersNotifyOnChangeOnlyAndKeepThePreset) {
    auto& s = settings();
    // Both calls set the value already held.
    s.setCursorStyle(CursorStyle::arrow);
    s.setStreamCursorEnabled(false);
    EXPECT_EQ(notifications, 0);
    s.setCursorStyle(CursorStyle::diamond);
    s.setStreamCursorEnabled(true);
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(s.preset(), UIPreset::balanced);
}

TEST_F(UISettingsTest, SaveThenLoadRoundTripsEveryValue) {
    auto& s = settings();
    s.applyPreset(UIPreset::streamerMode);
    // These edits after the preset make it custom, which is why index 5 is stored below and not
    // that of the streamer preset.
    s.setLockAspectRatio(false);
    s.setBoardHeightPercent(44);
    s.setStreamCursorEnabled(true);
    s.setCursorStyle(CursorStyle::dot);
    EXPECT_TRUE(test::runTask(s.save()));
    // Preset and cursor style are stored as their enum positions, so reordering the enums would
    // change the meaning of saved settings.
    EXPECT_EQ(Preferences::instance().getInt("ui_preset"), std::optional<int64_t>(5));
    EXPECT_EQ(Preferences::instance().getInt("ui_cursor_style"), std::optional<int64_t>(2));

    // A new instance holds only constructor values, so what it shows after load() comes from the
    // preferences. It needs a connection of its own, as the fixture's belonged to the old
    // instance.
    UISettings::resetInstance();
    auto& loaded = UISettings::instance();
    int loadNotifications = 0;
    QObject::connect(&loaded, &UISettings::changed, [&] { ++loadNotifications; });
    test::runTask(loaded.load());
    // One notification for the whole load, not one per value.
    EXPECT_EQ(loadNotifications, 1);
    EXPECT_DOUBLE_EQ(loaded.infoPanelPercent(), 12);
    EXPECT_DOUBLE_EQ(loaded.playerPanelPercent(), 23);
    EXPECT_DOUBLE_EQ(loaded.gameAreaPercent(), 75);
    EXPECT_FALSE(loaded.lockAspectRatio());
    EXPECT_DOUBLE_EQ(loaded.boardHeightPercent(), 44);
    EXPECT_EQ(loaded.preset(), UIPreset::custom);
    EXPECT_TRUE(loaded.streamCursorEnabled());
    EXPECT_EQ(loaded.cursorStyle(), CursorStyle::dot);
}

TEST_F(UISettingsTest, LoadWithoutStoredValuesUsesTheDefaultsRecord) {
    auto& s = settings();
    test::runTask(s.load());
    EXPECT_DOUBLE_EQ(s.boardWidthPercent(), 50);
    EXPECT_DOUBLE_EQ(s.boardHeightPercent(), 50);
    EXPECT_EQ(s.preset(), UIPreset::balanced);
    EXPECT_EQ(notifications, 1);
}

TEST_F(UISettingsTest, StoredIndexesAreClampedAndValuesTakenUnclamped) {
    auto& prefs = Preferences::instance();
    // 9 lies past the last preset and -2 before the first cursor style, so each is moved to the
    // nearest end. The percentage of 99 is taken as stored, without the limits and rebalancing of
    // the setter.
    prefs.setInt("ui_preset", 9);
    prefs.setInt("ui_cursor_style", -2);
    prefs.setDouble("ui_info_panel_percent", 99);
    test::runTask(settings().load());
    EXPECT_EQ(settings().preset(), UIPreset::custom);
    EXPECT_EQ(settings().cursorStyle(), CursorStyle::arrow);
    EXPECT_DOUBLE_EQ(settings().infoPanelPercent(), 99);

    // The same check at the opposite ends, loaded into the same instance.
    prefs.setInt("ui_preset", -3);
    prefs.setInt("ui_cursor_style", 7);
    test::runTask(settings().load());
    EXPECT_EQ(settings().preset(), UIPreset::balanced);
    EXPECT_EQ(settings().cursorStyle(), CursorStyle::diamond);
}

TEST_F(UISettingsTest, ValueOfAnotherTypeStopsTheLoadWithoutNotifying) {
    auto& prefs = Preferences::instance();
    prefs.setDouble("ui_info_panel_percent", 20);
    // Text under a number key makes load() fail at the second of the three shares. The failure is
    // logged and does not reach the caller.
    prefs.setString("ui_board_percent", "wide");
    prefs.setDouble("ui_player_panel_percent", 11);
    LogCapture capture;
    test::runTask(settings().load());
    EXPECT_TRUE(capture.contains("[UISettings] Failed to load: "));
    EXPECT_DOUBLE_EQ(settings().infoPanelPercent(), 20) << "values read before the fault stay";
    EXPECT_DOUBLE_EQ(settings().boardPercent(), 50);
    EXPECT_DOUBLE_EQ(settings().playerPanelPercent(), 17.5) << "values after the fault are not read";
    // The fault ends the load before its notification, even though the info panel has already
    // changed.
    EXPECT_EQ(notifications, 0);
}

TEST_F(UISettingsTest, DemoBuildForcesThePlainCursorWithoutSaving) {
    // Replaces the debug mode of the fixture before load(), which is where the override takes
    // effect.
    AppModeConfig::initialize("demo");
    auto& prefs = Preferences::instance();
    prefs.setBool("ui_stream_cursor_enabled", true);
    prefs.setInt("ui_cursor_style", 3);
    test::runTask(settings().load());
    EXPECT_FALSE(settings().streamCursorEnabled());
    EXPECT_EQ(settings().cursorStyle(), CursorStyle::arrow);
    // The stored choice must survive, so that another build mode using the same preferences finds
    // it again.
    EXPECT_EQ(prefs.getBool("ui_stream_cursor_enabled"), std::optional<bool>(true));
    EXPECT_EQ(prefs.getInt("ui_cursor_style"), std::optional<int64_t>(3));
}

TEST_F(UISettingsTest, LoadAppliesStoredFullScreen) {
    Preferences::instance().setBool("ui_fullscreen", true);
    std::vector<bool> windowCalls;
    // Records the requested states; the co_return makes the lambda a coroutine, as its Task result
    // requires.
    settings().setWindowFullScreen = [&](bool on) -> QCoro::Task<void> {
        windowCalls.push_back(on);
        co_return;
    };
    test::runTask(settings().load());
    EXPECT_EQ(windowCalls, std::vector<bool>{true});
    EXPECT_TRUE(settings().fullscreen());
}

TEST_F(UISettingsTest, SetFullscreenSwitchesSavesThenNotifies) {
    std::vector<bool> windowCalls;
    settings().setWindowFullScreen = [&](bool on) -> QCoro::Task<void> {
        windowCalls.push_back(on);
        co_return;
    };
    // Full screen is already off, so the call must end before it reaches the window.
    test::runTask(settings().setFullscreen(false));
    EXPECT_TRUE(windowCalls.empty()) << "no change, no window call";

    test::runTask(settings().setFullscreen(true));
    EXPECT_EQ(windowCalls, std::vector<bool>{true});
    EXPECT_TRUE(settings().fullscreen());
    EXPECT_EQ(Preferences::instance().getBool("ui_fullscreen"), std::optional<bool>(true));
    EXPECT_EQ(notifications, 1);

    // The toggle takes the same path with the opposite value, so the stored flag follows as well.
    test::runTask(settings().toggleFullscreen());
    EXPECT_EQ(windowCalls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(settings().fullscreen());
    EXPECT_EQ(Preferences::instance().getBool("ui_fullscreen"), std::optional<bool>(false));
}

TEST_F(UISettingsTest, FailedWindowSwitchKeepsTheFlagAndDoesNotNotify) {
    settings().setWindowFullScreen = [](bool) -> QCoro::Task<void> {
        throw std::runtime_error("no window");
        // Not reached, but it makes the lambda a coroutine: the exception is then carried by the
        // task and appears when that is awaited, not at the call itself.
        co_return;
    };
    LogCapture capture;
    test::runTask(settings().setFullscreen(true));
    EXPECT_FALSE(settings().fullscreen());
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(capture.contains("[UISettings] Failed to toggle fullscreen: no window"));
    EXPECT_TRUE(capture.contains("[UISettings] Stack trace: "));
    // The key being absent shows that a failed switch stores nothing, so the next load() will not
    // try full screen because of it.
    EXPECT_FALSE(Preferences::instance().containsKey("ui_fullscreen"));
}

} // namespace
} // namespace zd
