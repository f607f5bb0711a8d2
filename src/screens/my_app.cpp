/*
 * Assembles the program's widget stack and decides which page it opens on. build() installs the
 * story hooks and the LAN settings, fills a Navigator with factories keyed by route name plus a
 * generator for the one route that takes arguments, then pushes the first page. A factory creates
 * its screen only when called, so filling the table builds no page. The order in build() matters:
 * the first push may already create a page that relies on the hooks, settings and routes set
 * before it. MyApp holds no state of its own, only static functions.
 */
#include "screens/my_app.h"

#include "config/app_mode_config.h"
#include "config/auto_test_config.h"
#include "config/launch_config.h"
#include "config/ui_settings.h"
#include "game/network/lan_discovery.h"
#include "game/story/story_controller.h"
#include "game/story/story_game_bridge.h"
#include "platform/async.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "screens/avatar_builder/avatar_builder_screen.h"
#include "screens/debug/ai_vs_ai_unified_screen.h"
#include "screens/debug/debug_gameplay_screen.h"
#include "screens/debug/online_bot_test_screen.h"
#include "screens/debug/scenario_test_screen.h"
#include "screens/debug/soul_attack_test_screen.h"
#include "screens/deck_builder/deck_builder_screen.h"
#include "screens/gameplay_screen.h"
#include "screens/main_menu_screen.h"
#include "screens/online/lan_host_screen.h"
#include "screens/online/lan_join_screen.h"
#include "screens/online/lan_mode_screen.h"
#include "screens/online/online_mode_screen.h"
#include "screens/placeholder_page.h"
#include "screens/settings/settings_screen.h"
#include "screens/splash/splash_screen.h"
#include "screens/story/story_home_screen.h"
#include "screens/story/story_mode_screen.h"
#include "screens/story/widgets/dialogue_overlay.h"
#include "screens/world/world_map_test_screen.h"
#include "services/management_log_client.h"
#include "widgets/fullscreen_handler.h"
#include "widgets/stream_cursor_overlay.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace zd {

namespace {

// The text is only for the log line in build() and plays no part in choosing a route. The switch
// has no default, so a compiler that checks enum switches can report a newly added setting that
// has no case here.
const char* launchSettingName(LaunchSetting setting) {
    switch (setting) {
    case LaunchSetting::defaultFlow:
        return "defaultFlow";
    case LaunchSetting::mainMenu:
        return "mainMenu";
    case LaunchSetting::deckBuilder:
        return "deckBuilder";
    case LaunchSetting::gameplay:
        return "gameplay";
    case LaunchSetting::debugGameplay:
        return "debugGameplay";
    case LaunchSetting::aiVsAi:
        return "aiVsAi";
    case LaunchSetting::scenarioTest:
        return "scenarioTest";
    case LaunchSetting::onlineMode:
        return "onlineMode";
    case LaunchSetting::storyMode:
        return "storyMode";
    case LaunchSetting::settings:
        return "settings";
    case LaunchSetting::worldMapTest:
        return "worldMapTest";
    case LaunchSetting::soulTest:
        return "soulTest";
    }
    // Reached only by a value that matches no case, which is then logged as the default flow.
    return "defaultFlow";
}

// The story engine behind a world duel's beats: its story controller plays them, its story game
// bridge feeds them the match's events, and the dialogue overlay shows them over the match, with
// no veil so the board stays in full view.
DuelStoryFactory duelStoryFactory() {
    // The factory carries three callables, so the duel code can create these parts through the
    // DuelStoryPlayer and DuelStoryBridge interfaces without naming the concrete story classes.
    DuelStoryFactory factory;
    factory.makePlayer = []() -> std::unique_ptr<DuelStoryPlayer> { return std::make_unique<StoryController>(); };
    factory.makeBridge = [](GameManager& game, TurnManager& turns) -> std::unique_ptr<DuelStoryBridge> {
        return std::make_unique<StoryGameBridge>(game, turns);
    };
    factory.makeDialogueOverlay = [](DuelStoryPlayer& story, QWidget* parent) -> QWidget* {
        // The overlay needs the concrete controller, while the factory's signature offers only the
        // interface. Casting the pointer yields null for another kind of player, and the caller
        // then gets no overlay instead of an exception.
        auto* controller = dynamic_cast<StoryController*>(&story);
        if (controller == nullptr) {
            return nullptr;
        }
        auto* overlay = new DialogueOverlay(*controller, false, parent);
        // Qt keeps a child widget hidden when it is added to a parent that is already visible, so
        // the overlay has to be shown explicitly.
        overlay->show();
        return overlay;
    };
    return factory;
}

// The lambda captures the name by value because the factory outlives this call; a captured
// reference would dangle by the time the page is made.
Navigator::PageFactory placeholder(const std::string& name) {
    return [name]() -> QWidget* { return new PlaceholderPage(name); };
}

} // namespace

std::map<std::string, Navigator::PageFactory> MyApp::routeTable() {
    // Every screen of the program is reached by one of these names.
    std::map<std::string, Navigator::PageFactory> routes;
    // Gives each listed name a placeholder first, and the assignments below overwrite it by key.
    // The loop must stay ahead of them, or it would put placeholders back over the real screens.
    for (const char* name : {"/splash", "/main-menu", "/lan-mode", "/online-mode", "/story-mode", "/story-home",
                             "/world-map-test", "/soul-attack-test", "/deck-builder", "/settings", "/gameplay",
                             "/ai-vs-ai", "/scenario-test", "/online-bot-test", "/avatar-builder"}) {
        routes[name] = placeholder(name);
    }
    routes["/splash"] = []() -> QWidget* { return new SplashScreen(); };
    routes["/main-menu"] = []() -> QWidget* { return new MainMenuScreen(); };
    routes["/settings"] = []() -> QWidget* { return new SettingsScreen(); };
    routes["/gameplay"] = []() -> QWidget* { return new GameplayScreen(); };
    routes["/ai-vs-ai"] = []() -> QWidget* { return new AIvsAIUnifiedScreen(); };
    routes["/deck-builder"] = []() -> QWidget* { return new DeckBuilderScreen(); };
    routes["/avatar-builder"] = []() -> QWidget* { return new AvatarBuilderScreen(); };
    routes["/soul-attack-test"] = []() -> QWidget* { return new SoulAttackTestScreen(); };
    routes["/online-bot-test"] = []() -> QWidget* { return new OnlineBotTestScreen(); };
    routes["/story-home"] = []() -> QWidget* { return new StoryHomeScreen(); };
    // By name the episode list is the main menu's "Story Demo": it plays on the demo profile.
    routes["/story-mode"] = []() -> QWidget* { return new StoryModeScreen(StoryModeScreen::Profile::demo); };
    routes["/scenario-test"] = []() -> QWidget* { return new ScenarioTestScreen(); };
    routes["/world-map-test"] = []() -> QWidget* { return new WorldMapTestScreen(); };
    routes["/online-mode"] = []() -> QWidget* { return new OnlineModeScreen(); };
    routes["/lan-mode"] = []() -> QWidget* {
        auto* screen = new LanModeScreen();
        // A table factory takes no arguments, so the host and join pages, which need the launch
        // choice, are pushed as ready widgets instead of by name. Their names are absent from the
        // table and from generateRoute(), so pushNamed("/lan-host") would have no factory to use.
        // Without a navigator around the screen the callback does nothing.
        screen->openHost = [](LanModeScreen& from, const LanLaunchChoice& choice) {
            if (Navigator* navigator = Navigator::of(&from)) {
                navigator->push(new LanHostScreen(choice), "/lan-host");
            }
        };
        screen->openJoin = [](LanModeScreen& from, const LanLaunchChoice& choice) {
            if (Navigator* navigator = Navigator::of(&from)) {
                navigator->push(new LanJoinScreen(choice), "/lan-join");
            }
        };
        return screen;
    };
    return routes;
}

QWidget* MyApp::generateRoute(const std::string& name, const std::any& arguments) {
    if (name != "/debug-gameplay") {
        return nullptr;
    }
    // The argument is the game mode dialog's selection, or nothing.
    DebugGameplayScreen::Options options;
    // The pointer form of any_cast returns null on a type mismatch instead of throwing. A
    // GameModeSelection is copied into the options, an empty argument leaves the default options,
    // and a value of another type, such as a string, is refused with a null page.
    if (const auto* selection = std::any_cast<GameModeSelection>(&arguments)) {
        options.selection = *selection;
    } else if (arguments.has_value()) {
        return nullptr;
    }
    return new DebugGameplayScreen(std::move(options));
}

std::string MyApp::initialRoute() {
    // The automated login wins over the launch setting: with it enabled, a setting of gameplay
    // still opens "/online-mode", although build() logs "LaunchSetting.gameplay".
    if (AutoTestConfig::isAutoLoginEnabled()) {
        return "/online-mode";
    }
    return LaunchConfig::initialRoute();
}

void MyApp::applyTheme(QApplication& app) {
    // The style goes in before the palette because changing the application style can reset the
    // palette. QApplication takes ownership of the style object.
    app.setStyle(QStyleFactory::create("Fusion"));
    // A dark scheme generated from deep purple (0xFF673AB7).
    QPalette palette;
    const QColor surface(0x14, 0x12, 0x18);
    // Slightly lighter than the surface (33, 31, 38 against 20, 18, 24), which sets input fields,
    // buttons and tooltips off from the window.
    const QColor container(0x21, 0x1F, 0x26);
    const QColor onSurface(0xE6, 0xE0, 0xE9);
    const QColor primary(0xD0, 0xBC, 0xFF);
    const QColor primaryContainer(0x4F, 0x37, 0x8B);
    palette.setColor(QPalette::Window, surface);
    palette.setColor(QPalette::WindowText, onSurface);
    palette.setColor(QPalette::Base, container);
    palette.setColor(QPalette::AlternateBase, surface);
    palette.setColor(QPalette::Text, onSurface);
    palette.setColor(QPalette::Button, container);
    palette.setColor(QPalette::ButtonText, primary);
    palette.setColor(QPalette::Highlight, primaryContainer);
    palette.setColor(QPalette::HighlightedText, QColor(0xEA, 0xDD, 0xFF));
    palette.setColor(QPalette::ToolTipBase, container);
    palette.setColor(QPalette::ToolTipText, onSurface);
    palette.setColor(QPalette::Link, primary);
    palette.setColor(QPalette::PlaceholderText, QColor(0x93, 0x8F, 0x99));
    // The two-argument setColor calls above write all colour groups, so these overrides for the
    // disabled group must follow them, or the dimmed grey would be lost.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x93, 0x8F, 0x99));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x93, 0x8F, 0x99));
    app.setPalette(palette);
}

FullscreenHandler* MyApp::build() {
    logLine("[GameClient] Building MyApp widget");
    managementLog("info", "Building app UI with routes");
    managementLog("info", std::string("Launch setting: LaunchSetting.") + launchSettingName(LaunchConfig::current()));
    managementLog("info", "App mode: " + AppModeConfig::displayName());
    DebugGameplayScreen::setStoryFactory(duelStoryFactory());
    // LAN games announce where the person's LAN settings say.
    LanEndpoints::setCurrent(LanEndpoints::withKeptSettings(LanEndpoints::current()));

    auto* navigator = new Navigator();
    navigator->setWindowTitle(QString::fromStdString(zd::tr("app.title")));
    navigator->setRoutes(routeTable());
    navigator->setRouteGenerator(&MyApp::generateRoute);
    // pushNamed() reports whether the name led to a page. When the initial route leads to none,
    // the splash screen is pushed so that the navigator does not start empty.
    if (!navigator->pushNamed(initialRoute())) {
        navigator->pushNamed("/splash");
    }
    // The stream cursor lies above everything the navigator shows: pages, transitions and dialogs.
    auto* cursor = new StreamCursorOverlay(navigator);
    // The result has no parent here, so the caller takes charge of it and, through it, of the
    // wrapped widgets. The key callback is a plain function that cannot await the toggle, so it
    // passes the work to detach() with a label.
    return new FullscreenHandler(cursor,
                                 [] { detach(UISettings::instance().toggleFullscreen(), "toggle fullscreen"); });
}

} // namespace zd
