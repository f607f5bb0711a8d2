#include "config/auto_test_config.h"
#include "data/database_test_support.h"
#include "game/engine/game_manager.h"
#include "game/engine/turn_manager.h"
#include "game/story/story_controller.h"
#include "game/story/story_game_bridge.h"
#include "navigation/navigator.h"
#include "screens/debug/debug_gameplay_screen.h"
#include "screens/my_app.h"
#include "screens/placeholder_page.h"
#include "screens/story/widgets/dialogue_overlay.h"
#include "services/auth_service.h"
#include "support/test_support.h"
#include "widgets/fullscreen_handler.h"
#include "widgets/stream_cursor_overlay.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace zd {
namespace {

TEST(MyApp, RouteTableHoldsEveryScreenAndTheGeneratedRoute) {
    const auto routes = MyApp::routeTable();
    EXPECT_EQ(routes.size(), 15u);
    for (const char* name : {"/splash", "/main-menu", "/settings", "/avatar-builder", "/online-bot-test"}) {
        EXPECT_TRUE(routes.count(name)) << name;
    }
    std::unique_ptr<QWidget> generated(MyApp::generateRoute("/debug-gameplay", {}));
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(MyApp::generateRoute("/unknown", {}), nullptr);
}

// Every page of the program answers Escape as its back arrow does: from the main menu to the page
// and back again (the LAN and online pages never reach the network here). The world map keeps
// the key for its own menu, which it opens in place of leaving.
TEST(MyApp, EscapeOnEveryPageGoesBackAsItsBackArrowDoes) {
    AutoTestConfig::reset();
    test::TempDatabase database;
    AuthService::resetForTesting("http://127.0.0.1:9");
    const auto routes = MyApp::routeTable();
    for (const auto& [name, factory] : routes) {
        if (name == "/splash" || name == "/main-menu") {
            continue;
        }
        SCOPED_TRACE(name);
        const bool keepsEscape = name == "/world-map-test";
        Navigator navigator;
        navigator.resize(1280, 800);
        navigator.setRoutes(routes);
        navigator.show();
        ASSERT_TRUE(navigator.pushNamed("/main-menu"));
        navigator.finishTransition();
        ASSERT_TRUE(navigator.pushNamed(name));
        navigator.finishTransition();
        QWidget* page = navigator.currentPage();
        if (keepsEscape) {
            EXPECT_FALSE(Navigator::hasEscapeAction(page));
            continue;
        }
        // A page may first load what it shows; its back arrow comes with it.
        if (!test::spinUntil([page] { return Navigator::hasEscapeAction(page); }, std::chrono::seconds(5))) {
            ADD_FAILURE() << "no Escape on the page";
            continue;
        }
        EXPECT_TRUE(navigator.handleEscape());
        navigator.finishTransition();
        EXPECT_TRUE(test::spinUntil([&navigator] { return navigator.currentRouteName() == "/main-menu"; }))
            << "Escape left the page on " << navigator.currentRouteName();
        navigator.finishTransition();
        test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    AuthService::resetForTesting({});
}

TEST(MyApp, BuildOpensTheLaunchTargetInsideTheFullscreenHandler) {
    AutoTestConfig::reset();
    LogCapture log;
    std::unique_ptr<FullscreenHandler> root(MyApp::build());
    EXPECT_TRUE(log.contains("[GameClient] Building MyApp widget"));
    // The stream cursor overlay wraps the navigator, inside the full-screen handler.
    auto* overlay = qobject_cast<StreamCursorOverlay*>(root->child());
    ASSERT_NE(overlay, nullptr);
    auto* navigator = qobject_cast<Navigator*>(overlay->child());
    ASSERT_NE(navigator, nullptr);
    EXPECT_EQ(navigator->currentRouteName(), "/splash");
    EXPECT_TRUE(navigator->pushNamed("/debug-gameplay"));
    EXPECT_FALSE(navigator->pushNamed("/nowhere"));
}

// A world duel's beats are played by the story engine: its controller and its bridge, and shown
// by its dialogue overlay.
TEST(MyApp, BuildGivesTheDuelHostTheStoryPlayerAndBridge) {
    AutoTestConfig::reset();
    DebugGameplayScreen::setStoryFactory({});
    LogCapture log;
    std::unique_ptr<FullscreenHandler> root(MyApp::build());
    const DuelStoryFactory& factory = DebugGameplayScreen::installedStoryFactory();
    ASSERT_TRUE(factory.makePlayer);
    ASSERT_TRUE(factory.makeBridge);
    const std::unique_ptr<DuelStoryPlayer> player = factory.makePlayer();
    auto* controller = dynamic_cast<StoryController*>(player.get());
    ASSERT_NE(controller, nullptr);
    GameManager match;
    const std::unique_ptr<DuelStoryBridge> bridge = factory.makeBridge(match, *match.turnManager);
    auto* storyBridge = dynamic_cast<StoryGameBridge*>(bridge.get());
    ASSERT_NE(storyBridge, nullptr);
    bridge->attach(*player);
    EXPECT_EQ(storyBridge->controller(), controller);
    bridge->detach();

    // The overlay over the match follows that controller, without the veil.
    ASSERT_TRUE(factory.makeDialogueOverlay);
    EXPECT_TRUE(factory.isComplete());
    QWidget page;
    page.resize(1280, 720);
    QWidget* made = factory.makeDialogueOverlay(*player, &page);
    auto* overlay = qobject_cast<DialogueOverlay*>(made);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), &page);
    EXPECT_FALSE(overlay->dimBackground());
    EXPECT_EQ(overlay->dimLayer(), nullptr);
    EXPECT_EQ(overlay->geometry(), page.rect());
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_FALSE(overlay->isShowingBeat());
    DebugGameplayScreen::setStoryFactory({});
}

TEST(MyApp, CompleteAutoTestLoginOpensOnlineMode) {
    const auto env = [](const std::string& name) -> std::optional<std::string> {
        if (name == "AUTO_TEST_USERNAME") {
            return std::string("bot");
        }
        if (name == "AUTO_TEST_PASSWORD") {
            return std::string("secret");
        }
        return std::nullopt;
    };
    AutoTestConfig::reset();
    AutoTestConfig::initialize(env, "/nonexistent/_auto_test.json");
    EXPECT_EQ(MyApp::initialRoute(), "/online-mode");

    // The user name alone is not a login: the launch target decides.
    const auto nameOnly = [](const std::string& name) -> std::optional<std::string> {
        return name == "AUTO_TEST_USERNAME" ? std::optional<std::string>("bot") : std::nullopt;
    };
    AutoTestConfig::reset();
    AutoTestConfig::initialize(nameOnly, "/nonexistent/_auto_test.json");
    EXPECT_EQ(MyApp::initialRoute(), "/splash");
    AutoTestConfig::reset();
}

} // namespace
} // namespace zd
