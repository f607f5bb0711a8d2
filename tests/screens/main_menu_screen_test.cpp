/*
 * Drives the real menu screen inside a shown Navigator and checks its entries, layout, routes,
 * exit, dialogs, mute toggles and painted pixels. The fixture points process-wide services at test
 * doubles, open() builds a navigator for one build mode and pushes the menu onto it, and each
 * fixture test then moves a manual clock to the moment it wants before it clicks, inspects or
 * grabs. Since those services outlive a test, TearDown puts them back, and tests that open several
 * menus drop the navigator between them. The last two tests need no menu: they compare banded and
 * layered painting with the same painting done directly.
 */
#include "screens/main_menu_screen.h"

#include "audio/audio_controller.h"
#include "audio/sound_manager.h"
#include "config/app_mode_config.h"
#include "navigation/navigator.h"
#include "platform/localization.h"
#include "platform/preferences.h"
#include "screens/debug/widgets/game_mode_dialog.h"
#include "screens/main_menu_buttons.h"
#include "support/fake_audio_engine.h"
#include "support/manual_clock.h"
#include "support/recorded_management_log.h"
#include "support/test_support.h"
#include "widgets/animation_clock.h"
#include "widgets/ticker.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace zd {
namespace {

// Shared by the ticker and by the steps the tests take, so that settle() is exactly one frame and
// the window test moves by whole frames.
constexpr int kFrameMs = 16;

// The menu on the route "/main-menu" of a shown navigator whose other routes are labels, on a
// manual ticker, with a recorded management log and silent sound players.
class MainMenuTest : public ::testing::Test {
protected:
    // The services set here are singletons, so the order matters little between them, but each
    // must be in place before open() builds a menu that uses it. English is chosen because the
    // tests compare labels, titles and tooltips as literal text.
    void SetUp() override {
        Localization::instance().initialize("en");
        // The lambda reads the fixture's own clock through this, so the ticker must let go of it
        // before the fixture dies; TearDown does that with useRealTime().
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        Ticker::instance().setFrameIntervalMs(kFrameMs);
        log = std::make_unique<test::RecordedManagementLog>(clock);
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
        SoundManager::resetForTesting();
    }
    // The navigator goes first, while the clock, the log and the sound players that its pages may
    // use still exist. Only then are the shared services returned to a neutral state for the next
    // test.
    void TearDown() override {
        navigator.reset();
        // Objects released with deleteLater() wait for an event loop, and none runs here, so their
        // deletion is forced while the log and the manual time source are still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        log.reset();
        Ticker::instance().useRealTime();
        // open() changes the build mode for the whole process; this keeps the mode of one test
        // from reaching the next.
        AppModeConfig::initialize("debug");
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
        SoundManager::resetForTesting();
    }

    // Opens the menu of a build mode in a window of the given size.
    void open(const char* mode, QSize size = {1280, 720}) {
        // The mode is set before the menu is built, so the page is constructed under the mode the
        // test asked for.
        AppModeConfig::initialize(mode);
        navigator = std::make_unique<Navigator>();
        std::map<std::string, Navigator::PageFactory> routes;
        for (const char* name :
             {"/splash", "/lan-mode", "/online-mode", "/story-mode", "/story-home", "/deck-builder", "/avatar-builder",
              "/settings", "/ai-vs-ai", "/scenario-test", "/online-bot-test", "/world-map-test", "/soul-attack-test"}) {
            // The lambda copies the pointer, not the text. That is enough because the names are
            // string literals, which live as long as the program.
            routes[name] = [name] { return new QLabel(name); };
        }
        routes["/main-menu"] = [] { return new MainMenuScreen(); };
        navigator->setRoutes(routes);
        // "/debug-gameplay" is left out of the route table so that it is resolved here, where the
        // arguments of the push can be seen. Any other unlisted name gets a null page.
        navigator->setRouteGenerator([this](const std::string& name, const std::any& arguments) -> QWidget* {
            if (name != "/debug-gameplay") {
                return nullptr;
            }
            // The pointer form of any_cast gives null for another type instead of throwing, so
            // launched is filled only when a real selection arrives, and a match opened without
            // one leaves it empty.
            if (const auto* selection = std::any_cast<GameModeSelection>(&arguments)) {
                launched = *selection;
            }
            return new QLabel("match");
        });
        navigator->resize(size);
        navigator->show();
        navigator->pushNamed("/main-menu");
        menu = qobject_cast<MainMenuScreen*>(navigator->currentPage());
        // A fatal assertion returns from the function it stands in, which requires open() to keep
        // its void return type.
        ASSERT_NE(menu, nullptr);
        // Whatever was logged while opening is dropped, so tests can compare the complete list of
        // lines with what their own clicks caused.
        log->clear();
    }
    // Takes a point on the manual clock, not a delay: at 1500, advanceTo(1700) moves on by 200 ms.
    // The target should not lie before the present, so tests that open several menus on one
    // running clock add their offset to a start time instead of using fixed numbers.
    void advanceTo(int64_t ms) { clock.advance(ms - clock.now()); }
    // Lets one ticker frame pass, so that work waiting for the next frame is done before a test
    // looks at routes, dialogs or the log.
    void settle() { clock.advance(kFrameMs); }
    // Finds an entry by its object name, which is its title key and not its translated label. The
    // result is null if the current build mode has no such entry.
    MenuEntryButton* entry(const std::string& key) const {
        return menu->findChild<MenuEntryButton*>(QString::fromStdString(key));
    }
    static std::vector<std::string> keys(const std::vector<MenuEntryButton*>& buttons) {
        std::vector<std::string> names;
        for (auto* button : buttons) {
            names.push_back(button->objectName().toStdString());
        }
        return names;
    }
    // Searches below the navigator and not below the menu, so an open dialog is still found after
    // the menu itself has been destroyed. Null means that no dialog exists.
    GameModeDialog* dialog() const { return navigator->findChild<GameModeDialog*>(); }

    // Declared before the log and the navigator and therefore destroyed after them, since members
    // go in reverse order of declaration.
    test::ManualClock clock;
    test::TempDataFolder data;
    std::unique_ptr<test::RecordedManagementLog> log;
    std::unique_ptr<Navigator> navigator;
    // A QPointer turns null by itself when the page is deleted. The navigator controls the page's
    // lifetime, and tests use the null to see that the menu is really gone.
    QPointer<MainMenuScreen> menu;
    // Stays empty until the route generator receives a selection, which lets a test tell "no match
    // was opened" from "a match was opened with these choices".
    std::optional<GameModeSelection> launched;
};

// The list for both the debug and the release mode. The demo mode has its own: it starts with the
// gameplay demo and has no story mode entry.
const std::vector<std::string> kFullList{"main_menu.lan_play",   "main_menu.online_play",  "main_menu.story_mode",
                                         "main_menu.story_demo", "main_menu.deck_builder", "main_menu.avatar_builder",
                                         "main_menu.settings"};

// Opens the menu once per build mode and checks the static content first, then the entrance
// animation at one moment inside the shared slot, and finally the resting state.
TEST_F(MainMenuTest, EachBuildModeShowsItsEntriesBadgeDevSectionAndFooter) {
    struct Case {
        const char* mode;
        std::vector<std::string> entries;
        bool badge;
        std::vector<QString> dev;
        QString footer;
        // Two entries that share an animation slot, and a moment while that slot runs.
        std::pair<size_t, size_t> sharedSlot;
        // Counted in milliseconds from the opening of the menu. It has to fall strictly inside the
        // shared slot, because the test expects an opacity between 0 and 1 there.
        int64_t duringSlot;
    };
    const std::vector<Case> cases{
        {"demo",
         {"main_menu.gameplay_demo", "main_menu.lan_play", "main_menu.online_play", "main_menu.story_demo",
          "main_menu.deck_builder", "main_menu.avatar_builder", "main_menu.settings"},
         true,
         {},
         "v0.1.59-alpha-demo",
         {5, 6},
         900},
        {"debug",
         kFullList,
         false,
         {"AI vs AI", "Scenarios", "Online Bot Test", "World Map Test", "Soul Attack Test"},
         "v0.1.59-alpha",
         {2, 3},
         600},
        {"release", kFullList, false, {}, "v0.1.59-alpha", {2, 3}, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        clock.advance(1000); // a fresh start for each menu
        // The clock is never set back between cases, so the moments of each case are counted from
        // here. For the second case of a slot at 600 the target is start + 600, whatever the first
        // case used up.
        const int64_t start = clock.now();
        open(c.mode);
        EXPECT_EQ(keys(menu->entryButtons()), c.entries);
        EXPECT_EQ(menu->showsBadge(), c.badge);
        EXPECT_EQ(menu->showsDevSection(), !c.dev.empty());
        std::vector<QString> dev;
        for (auto* button : menu->devButtons()) {
            dev.push_back(button->label());
        }
        EXPECT_EQ(dev, c.dev);
        // The button is null outside the debug mode, where the developer section is missing as
        // well, so one condition stands for both.
        EXPECT_EQ(menu->debugGameplayButton() != nullptr, !c.dev.empty());
        if (menu->debugGameplayButton()) {
            EXPECT_EQ(menu->debugGameplayButton()->title(), "Debug Gameplay");
        }
        EXPECT_EQ(menu->footerText(), c.footer);

        // The entries rise slot by slot; the two of a shared slot together.
        advanceTo(start + c.duringSlot);
        const auto& buttons = menu->entryButtons();
        // For debug the pair is entries 2 and 3, compared with 1 before and 4 after. For demo it
        // is 5 and 6, the last of seven entries, so there is no later one to compare. The first
        // index must be at least 1 for the look at the slot before.
        const auto [first, second] = c.sharedSlot;
        const double shared = buttons[first]->opacity();
        EXPECT_GT(shared, 0.0);
        EXPECT_LT(shared, 1.0);
        // Exact equality is intended: entries of one slot take the same progress, and a small
        // difference would mean that they run apart.
        EXPECT_EQ(buttons[second]->opacity(), shared);
        // Measured in the middle of the rise and compared with the distance at rest further down.
        // If both entries are shifted by the same offset, the distance does not change.
        const int risingApart = buttons[second]->y() - buttons[first]->y();
        EXPECT_GT(buttons[first - 1]->opacity(), shared) << "the slot before is further in";
        if (second + 1 < buttons.size()) {
            EXPECT_LT(buttons[second + 1]->opacity(), shared) << "the slot after is behind";
        }
        advanceTo(start + 1500);
        for (auto* button : buttons) {
            EXPECT_EQ(button->opacity(), 1.0) << button->objectName().toStdString();
        }
        // Whole pixels apart, give or take the rounding of each place.
        EXPECT_NEAR(risingApart, buttons[second]->y() - buttons[first]->y(), 1) << "the pair rose by the same offset";
        // Closes this menu before the next case switches the build mode, so no page of the old
        // mode lives on under the new one.
        navigator.reset();
    }
}

// Resizes one open menu through several heights instead of opening a new one for each, so it also
// covers the layout being redone on a resize. Debug mode is used because it has the developer
// buttons to place in addition to the entries.
TEST_F(MainMenuTest, TheScaleFollowsTheHeightAndTheLayoutFitsTheWindow) {
    struct Case {
        int height;
        double scale;
        bool subtitles;
    };
    // The scale is the height divided by 800, held between 0.5 and 1.0: 1000 would give 1.25 and
    // is cut to 1.0, 720 gives 0.9, and 300 would give 0.375 and is raised to 0.5. The heights 481
    // and 480 sit on both sides of the point where subtitles disappear.
    const std::vector<Case> cases{{1000, 1.0, true}, {800, 1.0, true},  {720, 0.9, true}, {481, 481 / 800.0, true},
                                  {480, 0.6, false}, {400, 0.5, false}, {300, 0.5, false}};
    open("debug");
    // Waits until the entrance has ended; entries that are still rising would be measured away
    // from their final places.
    advanceTo(1600);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        navigator->resize(1280, c.height);
        EXPECT_DOUBLE_EQ(menu->layoutScale(), c.scale);
        std::vector<QRect> placed;
        for (auto* button : menu->entryButtons()) {
            EXPECT_EQ(button->showsSubtitle(), c.subtitles);
            placed.push_back(button->geometry());
        }
        placed.push_back(menu->debugGameplayButton()->geometry());
        for (auto* button : menu->devButtons()) {
            placed.push_back(button->geometry());
        }
        // Nothing overlaps, and everything lies inside the window above the footer.
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_TRUE(menu->rect().contains(placed[i])) << i;
            // QRect::bottom() is the last row inside the rectangle. The extra pixel allows for
            // whole-pixel buttons being compared with a box that may have fractional edges.
            EXPECT_LE(placed[i].bottom(), menu->footerBox().top() + 1) << i;
            // Starting at i + 1 compares each pair once and never a button with itself.
            for (size_t j = i + 1; j < placed.size(); ++j) {
                EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " and " << j;
            }
        }
        EXPECT_TRUE(menu->rect().contains(menu->returnButton()->geometry()));
        EXPECT_TRUE(menu->rect().contains(menu->sfxToggle()->geometry()));
        EXPECT_FALSE(menu->sfxToggle()->geometry().intersects(menu->musicToggle()->geometry()));
        EXPECT_GE(menu->emblemBox().top(), 0.0);
        EXPECT_LE(menu->titleBox().bottom(), menu->entryButtons().front()->geometry().top());
    }
}

// Clicks through the entries and developer buttons of one debug menu, popping back to the menu
// after each, and checks the log line and the route stack together.
TEST_F(MainMenuTest, AnEntryLogsItsTitleAndOpensItsRouteOverTheMenu) {
    struct Case {
        std::string name; // the entry's title key, or the developer button's route
        std::string route;
        std::string label;
    };
    // The two story rows are easy to confuse: the story mode entry leads to "/story-home", while
    // "/story-mode" belongs to the story demo.
    const std::vector<Case> cases{
        {"main_menu.lan_play", "/lan-mode", "LAN Play"},
        {"main_menu.online_play", "/online-mode", "Online Play"},
        {"main_menu.story_mode", "/story-home", "Story Mode"},
        {"main_menu.story_demo", "/story-mode", "Story Demo"},
        {"main_menu.deck_builder", "/deck-builder", "Deck Builder"},
        {"main_menu.avatar_builder", "/avatar-builder", "Avatar Builder"},
        {"main_menu.settings", "/settings", "Settings"},
        {"/ai-vs-ai", "/ai-vs-ai", "AI vs AI"},
        {"/scenario-test", "/scenario-test", "Scenarios"},
        {"/online-bot-test", "/online-bot-test", "Online Bot Test"},
        {"/world-map-test", "/world-map-test", "World Map Test"},
        {"/soul-attack-test", "/soul-attack-test", "Soul Attack Test"},
    };
    open("debug");
    advanceTo(1600);
    for (const auto& c : cases) {
        // One lookup serves both kinds of button, since entries carry their title key as object
        // name and developer buttons their route. QAbstractButton is the base the two have in
        // common.
        auto* button = menu->findChild<QAbstractButton*>(QString::fromStdString(c.name));
        ASSERT_NE(button, nullptr) << c.name;
        log->clear();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_EQ(log->lines(), std::vector<std::string>{"Navigating to: " + c.label}) << c.name;
        EXPECT_EQ(navigator->routeNames(), (std::vector<std::string>{"/main-menu", c.route})) << c.name;
        // Without the pop the next click would go to a covered menu, and the expected stack of two
        // routes would not hold.
        navigator->pop();
    }
    // The keyboard reaches the entries too.
    auto* settings = entry("main_menu.settings");
    settings->setFocus();
    QTest::keyClick(settings, Qt::Key_Return);
    settle();
    EXPECT_EQ(navigator->currentRouteName(), "/settings");
}

// Under another page nothing of the menu shows: its endless pulses stop and the frame ticker has
// no listener of the menu's; back on top the pulses go on.
TEST_F(MainMenuTest, ACoveredMenuTakesNoFramesAndPulsesAgainWhenUncovered) {
    open("debug");
    // The pulses take frames only about the steps they show, and wait on timers in between.
    const auto pulsing = [this] {
        const QList<AnimationClock*> clocks = menu->findChildren<AnimationClock*>();
        return std::any_of(clocks.begin(), clocks.end(), [](const AnimationClock* c) { return c->isAnimating(); });
    };
    advanceTo(1600);
    ASSERT_TRUE(pulsing()) << "the ambient pulses run on the menu";
    navigator->pushNamed("/settings");
    // Leaves time for the page change to finish, so that the menu is fully hidden and no
    // transition keeps the ticker busy.
    advanceTo(3000);
    ASSERT_FALSE(menu->isVisible());
    EXPECT_FALSE(pulsing()) << "a covered menu's pulses wait for nothing";
    EXPECT_FALSE(Ticker::instance().isTicking()) << "a covered menu takes no frames";
    navigator->pop();
    advanceTo(4000);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(pulsing()) << "the pulses go on";
    int tickingMs = 0;
    // Samples the ticker once per millisecond for 2000 ms. A ticker that ran throughout would
    // count 2000 and one that never ran 0; the limits below ask for some frames, but for fewer
    // than half of the samples.
    for (int ms = 0; ms < 2000; ++ms) {
        clock.advance(1);
        tickingMs += Ticker::instance().isTicking() ? 1 : 0;
    }
    EXPECT_GT(tickingMs, 0) << "the pulses' steps land on frames";
    EXPECT_LT(tickingMs, 1000) << "between their steps the pulses take no frames";
}

// The first tap is at 1500, so the hand-over is due at 1900, and the test looks just before at
// 1890 and just after at 1910. The tap at 1700 would move it to 2100 if a later tap restarted the
// exit.
TEST_F(MainMenuTest, ReturnToStarsExitsOnceAndHandsOverToTheSplash400MsAfterTheFirstTap) {
    open("debug");
    advanceTo(1500);
    // Watches the page object itself, to show that it outlives the route change and is deleted
    // only after the splash has faded in.
    QPointer<MainMenuScreen> leaving = menu;
    auto* back = menu->returnButton();
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    EXPECT_TRUE(menu->isExiting());
    advanceTo(1700);
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    EXPECT_EQ(log->count("Returning to splash screen"), 1);
    // Entries pressed on the way out open nothing.
    QTest::mouseClick(entry("main_menu.settings"), Qt::LeftButton);
    advanceTo(1890);
    EXPECT_EQ(navigator->routeNames(), std::vector<std::string>{"/main-menu"});
    EXPECT_EQ(menu->returnButton()->opacity(), 0.0) << "the corners have faded by 200 ms";
    advanceTo(1910);
    EXPECT_EQ(navigator->routeNames(), std::vector<std::string>{"/splash"});
    // The menu has already left the route stack here, but its widgets can still be read because
    // the page stays alive during the fade.
    EXPECT_EQ(entry("main_menu.settings")->opacity(), 0.0) << "the entry list has faded by 400 ms";
    EXPECT_EQ(log->lines(), std::vector<std::string>{"Returning to splash screen"});
    // The splash fades in over the menu, which goes once the fade has ended.
    EXPECT_FALSE(leaving.isNull());
    advanceTo(3000);
    // Runs the pending deletion of the old page, which would otherwise wait for an event loop that
    // this test does not enter.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(leaving.isNull());
}

// Goes through the dialog twice per mode: first cancelled, which must leave neither a route nor a
// selection, then confirmed, which must pass the choice to the match route. Debug starts from its
// own button and demo from the first entry.
TEST_F(MainMenuTest, TheMatchLaunchAsksTheGameModeDialogAndOpensTheMatchWithTheChoice) {
    struct Case {
        const char* mode;
        // A function and not a pointer, because each case opens a new menu and the button does not
        // exist yet when the table is built.
        std::function<MenuEntryButton*(MainMenuScreen&)> button;
        QString title;
        std::string opening;
        std::string starting;
    };
    const std::vector<Case> cases{
        {"debug", [](MainMenuScreen& m) { return m.debugGameplayButton(); }, "DEBUG GAME SETUP",
         "Opening debug game mode dialog", "Starting debug game with: "},
        {"demo", [](MainMenuScreen& m) { return m.entryButtons().front(); }, "DEMO MODE",
         "Opening gameplay demo dialog", "Starting gameplay demo with: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        open(c.mode);
        advanceTo(clock.now() + 1500);
        // Clears a selection left by the previous case, which would otherwise make the check after
        // the cancel fail.
        launched.reset();
        QTest::mouseClick(c.button(*menu), Qt::LeftButton);
        ASSERT_EQ(navigator->dialogCount(), 1);
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(dialog()->title(), c.title);
        // A tap beside the dialog does not close it.
        QTest::mouseClick(dialog()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(navigator->dialogCount(), 1);
        dialog()->findChild<QPushButton*>("GameModeCancel")->click();
        settle();
        EXPECT_EQ(navigator->dialogCount(), 0);
        EXPECT_EQ(log->lines(), std::vector<std::string>{c.opening}) << "closed without a choice";
        EXPECT_EQ(navigator->routeNames(), std::vector<std::string>{"/main-menu"});
        EXPECT_FALSE(launched.has_value());

        log->clear();
        QTest::mouseClick(c.button(*menu), Qt::LeftButton);
        ASSERT_NE(dialog(), nullptr);
        dialog()->findChild<QPushButton*>("GameModeSide_moon")->click();
        // The dialog opens on the gentlest opponent once its lists have loaded; the random one is
        // chosen here.
        dialog()->setUseRandomAI(true);
        dialog()->findChild<QPushButton*>("GameModeStart")->click();
        settle();
        EXPECT_EQ(log->lines(),
                  (std::vector<std::string>{c.opening,
                                            c.starting + "GameModeSelection(deck: random, ai: random, side: moon)"}));
        EXPECT_EQ(navigator->routeNames(), (std::vector<std::string>{"/main-menu", "/debug-gameplay"}));
        ASSERT_TRUE(launched.has_value());
        EXPECT_EQ(launched->side, PlayerSide::moon);
        // A missing id is how a random choice is passed on; it matches the "deck: random, ai:
        // random" of the log line above.
        EXPECT_FALSE(launched->deckId.has_value());
        EXPECT_FALSE(launched->aiPersonalityId.has_value());
        navigator.reset();
    }
}

// The dialog belongs to the navigator, so it can outlive the menu that asked for it. A late answer
// must then be dropped: no match route is pushed and no "Starting" line is logged.
TEST_F(MainMenuTest, AChoiceMadeAfterTheMenuWentOpensNothing) {
    open("debug");
    advanceTo(1500);
    QTest::mouseClick(menu->debugGameplayButton(), Qt::LeftButton);
    ASSERT_NE(dialog(), nullptr);
    // Replaces the menu while its dialog is still open; the flush after it makes sure that the
    // page is really deleted, not just scheduled for deletion.
    navigator->pushReplacementNamed("/settings");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(menu.isNull());
    dialog()->findChild<QPushButton*>("GameModeStart")->click();
    settle();
    EXPECT_EQ(navigator->routeNames(), std::vector<std::string>{"/settings"});
    EXPECT_EQ(log->lines(), std::vector<std::string>{"Opening debug game mode dialog"});
}

// Toggles each kind of sound off and on again. The button changes after the click and not during
// it, so the test waits for the tooltip and only then reads the stored preference and the icon.
TEST_F(MainMenuTest, AMuteToggleFlipsItsIconAndTooltipOnceTheChangeIsSaved) {
    struct Case {
        std::function<MuteToggleButton*(MainMenuScreen&)> toggle;
        std::string key;
        QString before;
        QString after;
    };
    const std::vector<Case> cases{
        {[](MainMenuScreen& m) { return m.sfxToggle(); }, "audio_sfx_muted", "Mute Sound Effects",
         "Unmute Sound Effects"},
        {[](MainMenuScreen& m) { return m.musicToggle(); }, "audio_music_muted", "Mute Music", "Unmute Music"},
    };
    open("debug");
    advanceTo(1500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        MuteToggleButton* toggle = c.toggle(*menu);
        EXPECT_EQ(toggle->toolTip(), c.before);
        // The icon for the audible state is taken from the button itself, so the test depends on
        // the two icons being different and not on particular characters.
        const char16_t loud = toggle->glyph();
        QTest::mouseClick(toggle, Qt::LeftButton);
        // Spins on a condition instead of advancing the manual clock, because the saving does not
        // follow that clock.
        ASSERT_TRUE(test::spinUntil([&] { return toggle->toolTip() == c.after; }));
        EXPECT_EQ(Preferences::instance().getBool(c.key), std::optional<bool>(true));
        EXPECT_TRUE(toggle->isMutedShown());
        EXPECT_NE(toggle->glyph(), loud);
        QTest::mouseClick(toggle, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return toggle->toolTip() == c.before; }));
        EXPECT_EQ(toggle->glyph(), loud);
    }
}

// The average colour of an area.
QColor average(const QImage& image, const QRect& area) {
    double r = 0, g = 0, b = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
        }
    }
    const double n = static_cast<double>(area.width()) * area.height();
    return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

// Stops at the first pixel that passes. An empty area has no pixels to visit and gives false.
bool anyPixel(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test(image.pixelColor(x, y))) {
                return true;
            }
        }
    }
    return false;
}

// The direction in which an entry's tint moves the background colour. The tests compare channels
// with each other rather than with fixed colours, as the background under the entries changes from
// top to bottom.
enum class Lean { blue, purple, orange, green, grey };

// Grabs the menu at rest in each mode and samples it: the background at its two ends, the tint of
// each entry, and whether the drawn parts contain bright enough pixels.
TEST_F(MainMenuTest, RendersTheGradientEmblemTitleTintedEntriesAndCorners) {
    struct Case {
        const char* mode;
        std::vector<Lean> leans; // per entry, top to bottom
    };
    const std::vector<Case> cases{
        {"demo", {Lean::purple, Lean::blue, Lean::purple, Lean::orange, Lean::green, Lean::green, Lean::grey}},
        {"debug", {Lean::blue, Lean::purple, Lean::orange, Lean::orange, Lean::green, Lean::green, Lean::grey}},
        {"release", {Lean::blue, Lean::purple, Lean::orange, Lean::orange, Lean::green, Lean::green, Lean::grey}},
    };
    // The grabs are kept in the build tree, for a person to look at.
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/main_menu";
    QDir().mkpath(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        clock.advance(1000);
        const int64_t start = clock.now();
        open(c.mode);
        advanceTo(start + 1400);
        const QImage shot = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Also makes sure that one widget unit is one image pixel. The checks below use widget
        // geometry directly as image coordinates, which would miss their targets on a scaled grab.
        ASSERT_EQ(shot.size(), QSize(1280, 720));
        shot.save(QDir(folder).filePath(QString("main_menu_%1.png").arg(c.mode)));

        const QColor top = average(shot, QRect(0, 0, 1280, 16));
        EXPECT_GT(top.blue(), top.red());
        EXPECT_GT(top.red(), top.green()) << "deep purple";
        const QColor bottom = average(shot, QRect(500, 712, 280, 8));
        EXPECT_LT(std::max({bottom.red(), bottom.green(), bottom.blue()}), 0x18) << "near black";

        const auto& buttons = menu->entryButtons();
        ASSERT_EQ(buttons.size(), c.leans.size());
        for (size_t i = 0; i < buttons.size(); ++i) {
            const QRect b = buttons[i]->geometry();
            // A patch of the fill clear of text and chevron, and the background beside the column.
            const QColor fill = average(shot, QRect(b.right() - 90, b.center().y() - 3, 20, 6));
            const QColor beside = average(shot, QRect(b.left() - 60, b.center().y() - 3, 20, 6));
            const int r = fill.red() - beside.red();
            const int g = fill.green() - beside.green();
            const int bl = fill.blue() - beside.blue();
            const std::string what = buttons[i]->objectName().toStdString();
            switch (c.leans[i]) {
            case Lean::blue:
                EXPECT_GT(bl, std::max(r, g)) << what;
                break;
            case Lean::purple:
                // Purple needs both blue and red above green; which of those two is stronger is
                // left open. Differences of 30, 10 and 45 for red, green and blue would pass.
                EXPECT_GT(bl, g) << what;
                EXPECT_GT(r, g) << what;
                break;
            case Lean::orange:
                EXPECT_GT(r, std::max(g, bl)) << what;
                EXPECT_GT(g, bl) << what;
                break;
            case Lean::green:
                EXPECT_GT(g, std::max(r, bl)) << what;
                break;
            case Lean::grey:
                // Grey means that the three differences lie close together: 20, 22 and 30 spread
                // by 10 and pass. The sum is checked as well, because an entry that was not drawn
                // would have differences near zero and look just as even.
                EXPECT_LE(std::max({r, g, bl}) - std::min({r, g, bl}), 16) << what;
                EXPECT_GT(r + g + bl, 0) << what << ": lighter than the background";
                break;
            }
        }
        // Accepts light lavender tones: all channels must be high and blue above green, so neither
        // the dark background nor plain white passes.
        auto pale = [](QColor p) {
            return p.red() > 0x90 && p.green() > 0x80 && p.blue() > 0xC0 && p.blue() > p.green();
        };
        EXPECT_TRUE(anyPixel(shot, menu->titleBox().toRect(), pale)) << "the title";
        EXPECT_TRUE(anyPixel(shot, menu->emblemBox().toRect(), pale)) << "the emblem";
        // A sum above 300 is an average of more than 100 per channel, which only asks that
        // something bright is drawn there.
        auto lit = [](QColor p) { return p.red() + p.green() + p.blue() > 300; };
        EXPECT_TRUE(anyPixel(shot, menu->returnButton()->geometry(), lit)) << "the pill";
        EXPECT_TRUE(anyPixel(shot, menu->sfxToggle()->geometry(), lit)) << "the sound toggle";
        EXPECT_TRUE(anyPixel(shot, menu->musicToggle()->geometry(), lit)) << "the music toggle";
        // Works in both directions: pale pixels must be found in the demo mode and must be missing
        // in the others. The mode is a C string, so it is compared through std::string to compare
        // text and not addresses.
        EXPECT_EQ(anyPixel(shot, menu->badgeBox().toRect(), pale), c.mode == std::string("demo")) << "the badge";
        navigator.reset();
    }
}

// Renders selected regions of the menu and compares them with a full grab. The clock stands still
// between the two, so the pulses are at the same point in both and each differing pixel comes from
// the partial painting.
TEST_F(MainMenuTest, ARepaintOfSomePartsDrawsThemAsTheWholeMenuShowsThem) {
    open("demo", {1280, 720});
    advanceTo(clock.now() + 1800);
    const QImage whole = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Parts of what a pulse step repaints, their edges off the bands' rows: the emblem and title,
    // the pill and the two toggles beside each other, and a stretch of the column with its entries.
    const QRect emblem = menu->emblemBox().toAlignedRect().adjusted(-97, -41, 97, 143);
    const QRegion corners =
        QRegion(menu->returnButton()->geometry().adjusted(-29, -31, 29, 31)) +
        QRegion(menu->sfxToggle()->geometry().united(menu->musicToggle()->geometry()).adjusted(-31, -31, 31, 31));
    // Starts 13 pixels left of the second entry and 7 rows below its top, so the region cuts
    // through entries instead of following their edges.
    const QRect column(menu->entryButtons()[1]->geometry().left() - 13, menu->entryButtons()[1]->geometry().top() + 7,
                       200, 151);
    // The regions grow from a single rectangle to several separate ones, which also covers clips
    // that are not rectangular.
    for (const QRegion& region : {QRegion(emblem), corners + emblem, corners + emblem + column}) {
        SCOPED_TRACE(region.rectCount());
        QImage part(whole.size(), QImage::Format_RGB32);
        // Pure green marks what has not been painted. Outside the region it must survive, so
        // painting beyond the requested parts is counted as an error too.
        part.fill(QColor(0, 255, 0));
        // The region's box lands at the offset given.
        menu->render(&part, region.boundingRect().topLeft(), region);
        int wrong = 0;
        for (int y = 0; y < part.height(); ++y) {
            for (int x = 0; x < part.width(); ++x) {
                const QRgb expected = region.contains(QPoint(x, y)) ? whole.pixel(x, y) : qRgb(0, 255, 0);
                wrong += part.pixel(x, y) != expected ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels that differ from the whole menu, or were painted outside the parts";
    }
}

// Compares the window's real content, built up from many partial repaints, with a complete drawing
// at the same clock time. The 24 steps of 48 ms cover 1152 ms of the pulses.
TEST_F(MainMenuTest, TheWindowShowsWhatTheMenuDrawsWholeFrameAfterFrameOfThePulses) {
    open("demo", {1280, 720});
    advanceTo(clock.now() + 1800);
    QCoreApplication::processEvents();
    QScreen* screen = navigator->screen();
    ASSERT_NE(screen, nullptr);
    // The menu's place inside the navigator's window, used to cut the menu out of the grab of the
    // whole window.
    const QRect place(menu->mapTo(navigator.get(), QPoint(0, 0)), menu->size());
    // The pulses' steps repaint parts of the window over what it showed; the window must show
    // what a whole repaint of the menu draws at each step.
    for (int frame = 0; frame < 24; ++frame) {
        SCOPED_TRACE(frame);
        clock.advance(3 * kFrameMs);
        // What the frames marked for repainting is painted now, not on the window's next update
        // request, which the platform times on the real clock.
        navigator->repaint(QRect(0, 0, 1, 1));
        const QImage shown = screen->grabWindow(navigator->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        QImage drawn(menu->size(), shown.format());
        menu->render(&drawn);
        const QImage seen = shown.copy(place);
        int wrong = 0;
        // Starts as a null rectangle, and uniting that with another gives the other. It therefore
        // grows to the smallest box around the differing pixels, for the failure message.
        QRect where;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (seen.pixel(x, y) != drawn.pixel(x, y)) {
                    ++wrong;
                    where |= QRect(x, y, 1, 1);
                }
            }
        }
        // Fatal on purpose: later frames are painted over this one, so a wrong pixel could be
        // reported again and again after its cause.
        ASSERT_EQ(wrong, 0) << "pixels the window shows otherwise, within " << where.x() << ", " << where.y() << " "
                            << where.width() << " x " << where.height();
    }
}

// Paints each shape once whole and once through paintMenuInBands, for several band heights and
// transforms, and asks for identical images without tolerance. Gradients, smoothed edges and
// scaled pictures are used because a seam between bands would show in them first.
TEST(MainMenuBandsTest, PaintingInBandsDrawsThePixelsOfPaintingWhole) {
    QImage picture(23, 37, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // The factors keep the channels in range without wrapping: 22 * 11 is 242 and 36 * 7
            // is 252. The image format stores premultiplied colours and setPixel writes the value
            // as given, so the conversion has to be done here.
            picture.setPixel(x, y, qPremultiply(qRgba(x * 11, y * 7, 200, (x * y * 5) % 256)));
        }
    }
    struct Shape {
        const char* what;
        // Must enclose everything that draw touches, including the pen. The rim's rectangle starts
        // at 11.5 with a pen 2 wide, which reaches 1 further out, so its box starts at 10.5 and is
        // 270 wide instead of 268.
        QRectF box;
        std::function<void(QPainter&)> draw;
    };
    const std::vector<Shape> shapes{
        {"a gradient", QRectF(0, 0, 300, 260),
         [](QPainter& p) {
             QLinearGradient g(0, 0, 0, 260);
             g.setColorAt(0, QColor(0x31, 0x1B, 0x92));
             g.setColorAt(1, Qt::black);
             p.fillRect(QRectF(0, 0, 300, 260), g);
         }},
        {"a smoothed rim", QRectF(10.5, 20.25, 270, 150),
         [](QPainter& p) {
             p.setPen(QPen(QColor(179, 157, 219, 140), 2.0));
             p.setBrush(QColor(103, 58, 183, 60));
             p.drawRoundedRect(QRectF(11.5, 21.25, 268, 148), 20, 20);
         }},
        {"a circle of a slanted gradient", QRectF(40.3, 30.7, 120, 120),
         [](QPainter& p) {
             QLinearGradient g(40, 30, 160, 150);
             g.setColorAt(0, QColor(49, 27, 146, 150));
             g.setColorAt(1, QColor(0, 0, 0, 100));
             p.setPen(QPen(QColor(149, 117, 205, 100), 1.0));
             p.setBrush(g);
             p.drawEllipse(QRectF(40.8, 31.2, 119, 119));
         }},
        {"a stretched picture", QRectF(5, 9, 230, 222),
         [&picture](QPainter& p) {
             p.setRenderHint(QPainter::SmoothPixmapTransform);
             p.drawImage(QRectF(5, 9, 230, 222), picture);
         }},
    };
    // The second transform scales first and then shifts: x = 10.5 lands on 17 + 7.875 = 24.875.
    // Edges thus fall between pixels, where bands that are not cut on whole device rows would
    // blend differently.
    const std::vector<QTransform> transforms{QTransform(), QTransform::fromTranslate(17, 3).scale(0.75, 0.75)};
    for (const Shape& shape : shapes) {
        for (const QTransform& transform : transforms) {
            // The 7 is tried next to the two heights that have names, so the result may not depend
            // on one particular band height.
            for (const int rows : {kMenuShapeBandRows, 7, kMenuBandRows}) {
                SCOPED_TRACE(std::string(shape.what) + ", " + std::to_string(rows) + " rows" +
                             (transform.isIdentity() ? "" : ", scaled"));
                const auto paint = [&](bool banded) {
                    QImage image(320, 280, QImage::Format_RGB32);
                    image.fill(QColor(20, 10, 40));
                    QPainter p(&image);
                    p.setRenderHint(QPainter::Antialiasing);
                    // Set before the transform, so the rectangle counts in image pixels and stays
                    // the same for both transforms. It also cuts off part of the larger shapes,
                    // which shows whether the bands respect a clip that is already there.
                    p.setClipRect(QRect(3, 2, 290, 251));
                    p.setTransform(transform);
                    p.setOpacity(0.8);
                    // Read after the transform is set, because QPainter reports the clip in
                    // logical coordinates. The later comparison is then made under the same
                    // transform.
                    const QRegion clip = p.clipRegion();
                    if (banded) {
                        paintMenuInBands(p, shape.box, rows, [&] { shape.draw(p); });
                    } else {
                        shape.draw(p);
                    }
                    // The painter's state is as it was.
                    EXPECT_EQ(p.transform(), transform);
                    EXPECT_EQ(p.clipRegion(), clip);
                    EXPECT_EQ(p.opacity(), 0.8);
                    return image;
                };
                const QImage whole = paint(false);
                QImage blank(whole.size(), whole.format());
                blank.fill(QColor(20, 10, 40));
                // Without this a shape that drew nothing would make both images equal and let the
                // comparison pass for no reason.
                ASSERT_NE(whole, blank) << "the shape shows";
                EXPECT_EQ(paint(true), whole);
            }
        }
    }
}

// Paints the same glows directly and by way of an intermediate image, then compares the results
// channel by channel. Small differences are allowed here, unlike in the band test.
TEST(MainMenuGlowTest, GlowsPaintedThroughTheLayerMatchTheGlowsPaintedStraight) {
    // The emblem's two glows about a point, under the painter's transforms and opacities of the
    // menu's header; the layer is kept from case to case, as the menu keeps it.
    const std::vector<BlurredRing> rings{{44.0, 16.0, QColor(149, 117, 205, 77)},
                                         {30.0, 7.0, QColor(179, 157, 219, 128)}};
    struct Case {
        QTransform transform;
        double opacity;
    };
    // The middle case moves the centre (60, 60) to (211, 191) and scales the glows. The last one
    // moves it to (360, 100), beyond the clip's right edge at 340, so only the left part of the
    // glows may appear.
    const std::vector<Case> cases{{QTransform(), 1.0},
                                  {QTransform::fromTranslate(130, 110).scale(1.35, 1.35), 0.6},
                                  {QTransform::fromTranslate(300, 40), 1.0}};
    // Lives outside the loop on purpose: a later case finds the layer as the previous one left it,
    // so remains of other glows would show up as differences.
    QImage layer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        QImage base(360, 280, QImage::Format_ARGB32_Premultiplied);
        {
            // The painter has a scope of its own, so it has finished with the ground before the
            // image is copied for the two versions.
            QPainter p(&base);
            QLinearGradient ground(0, 0, 0, base.height());
            ground.setColorAt(0, QColor(0x31, 0x1B, 0x92));
            ground.setColorAt(1, Qt::black);
            p.fillRect(base.rect(), ground);
        }
        // A clip keeps the blur off its own fast path, as a window's painter does.
        const auto paint = [&](bool layered) {
            QImage image = base;
            QPainter p(&image);
            p.setClipRect(QRect(0, 0, 340, 270));
            p.setTransform(c.transform);
            p.setOpacity(c.opacity);
            if (layered) {
                MainMenuScreen::fillGlowRings(p, layer, QPointF(60, 60), rings);
            } else {
                fillBlurredRings(p, QPointF(60, 60), rings);
            }
            return image;
        };
        const QImage straight = paint(false);
        const QImage layered = paint(true);
        // The largest difference found in a single colour channel of any pixel, not a sum, so one
        // strongly wrong pixel is enough to fail.
        int most = 0;
        int64_t lit = 0;
        for (int y = 0; y < base.height(); ++y) {
            for (int x = 0; x < base.width(); ++x) {
                const QRgb a = straight.pixel(x, y);
                const QRgb b = layered.pixel(x, y);
                most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                 std::abs(qBlue(a) - qBlue(b))});
                // Counts the pixels that the direct painting changed. It guards the comparison:
                // two images without any glow would agree perfectly.
                lit += a != base.pixel(x, y) ? 1 : 0;
                if (x >= 340 || y >= 270) {
                    // The layered version must leave everything outside the 340 x 270 clip exactly
                    // as it was; the tolerance below does not apply there.
                    ASSERT_EQ(b, base.pixel(x, y)) << "outside the clip at " << x << ", " << y;
                }
            }
        }
        EXPECT_GT(lit, 3000) << "the glows show";
        EXPECT_LE(most, 2);
    }
}

} // namespace
} // namespace zd
