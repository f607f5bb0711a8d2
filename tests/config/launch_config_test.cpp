/*
 * Checks the parsing of launch settings from plain text: the start target with its route, the
 * named numbers, the flag list and the truthy words. The functions under test are static and take
 * their text as an argument, so the tests need no set-up and share no state. Entries that cannot
 * be read are dropped without an error.
 */
#include "config/launch_config.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(LaunchConfig, LaunchTargetTextChoosesTheSettingAndRoute) {
    // Case is ignored and the underscore may be left out, but a hyphen or a leading blank makes
    // the text unknown, which falls back to the default flow. The route is not always the target's
    // own spelling: soul_test leads to "/soul-attack-test".
    const struct {
        const char* text;
        LaunchSetting setting;
        const char* route;
    } cases[] = {
        {"default", LaunchSetting::defaultFlow, "/splash"},
        {"MainMenu", LaunchSetting::mainMenu, "/main-menu"},
        {"main_menu", LaunchSetting::mainMenu, "/main-menu"},
        {"main-menu", LaunchSetting::defaultFlow, "/splash"},
        {" main_menu", LaunchSetting::defaultFlow, "/splash"},
        {"deckbuilder", LaunchSetting::deckBuilder, "/deck-builder"},
        {"gameplay", LaunchSetting::gameplay, "/gameplay"},
        {"DEBUG_GAMEPLAY", LaunchSetting::debugGameplay, "/debug-gameplay"},
        {"ai_vs_ai", LaunchSetting::aiVsAi, "/ai-vs-ai"},
        {"scenariotest", LaunchSetting::scenarioTest, "/scenario-test"},
        {"online_mode", LaunchSetting::onlineMode, "/online-mode"},
        {"storymode", LaunchSetting::storyMode, "/story-mode"},
        {"settings", LaunchSetting::settings, "/settings"},
        {"world_map_test", LaunchSetting::worldMapTest, "/world-map-test"},
        {"soul_test", LaunchSetting::soulTest, "/soul-attack-test"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LaunchConfig::current(c.text), c.setting) << c.text;
        EXPECT_EQ(LaunchConfig::routeFor(LaunchConfig::current(c.text)), c.route) << c.text;
    }
}

TEST(LaunchConfig, ThisBuildStartsAtTheSplashWithNoLaunchValues) {
    // Called without text, the functions use values of their own, which this test expects to be
    // unset.
    EXPECT_EQ(LaunchConfig::current(), LaunchSetting::defaultFlow);
    EXPECT_EQ(LaunchConfig::initialRoute(), "/splash");
    EXPECT_TRUE(LaunchConfig::parseVars().empty());
    EXPECT_TRUE(LaunchConfig::parseFlags().empty());
    EXPECT_FALSE(LaunchConfig::aiRandomP1());
    EXPECT_FALSE(LaunchConfig::aiRandomP2());
    EXPECT_FALSE(LaunchConfig::aiAutoRestart());
    EXPECT_EQ(LaunchConfig::scenarioId(), "");
}

TEST(LaunchConfig, ParseVarsKeepsOnlyNamedNumbers) {
    // Two of five entries survive: "x" is no number, "=3" has no name and "d" has no equals sign.
    const auto vars = LaunchConfig::parseVars("a=1, b=2.5, c=x, =3, d");
    ASSERT_EQ(vars.size(), 2u);
    // Whole numbers are expected as int64_t and those with a point as double, so the type is
    // checked with the value.
    EXPECT_EQ(vars.at("a"), LaunchNumber(int64_t{1}));
    EXPECT_EQ(vars.at("b"), LaunchNumber(2.5));

    // The last entry of a repeated name wins.
    const auto repeated = LaunchConfig::parseVars("a=1,a=2");
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_EQ(repeated.at("a"), LaunchNumber(int64_t{2}));

    const auto exponent = LaunchConfig::parseVars("x=1e3");
    ASSERT_EQ(exponent.size(), 1u);
    EXPECT_EQ(exponent.at("x"), LaunchNumber(1000.0)) << "an exponent reads as a decimal";

    // Blanks around names and values are trimmed, a sign or a missing leading zero is accepted,
    // and empty entries are skipped.
    const auto padded = LaunchConfig::parseVars("  speed = -4 ,slot=+2,ratio=.5,,");
    EXPECT_EQ(padded.at("speed"), LaunchNumber(int64_t{-4}));
    EXPECT_EQ(padded.at("slot"), LaunchNumber(int64_t{2}));
    EXPECT_DOUBLE_EQ(launchNumberValue(padded.at("ratio")), 0.5);

    EXPECT_TRUE(LaunchConfig::parseVars("").empty());
    // The whole text of a value must be a number: "1x" does not count as 1, nor "2=3" as 2.
    EXPECT_TRUE(LaunchConfig::parseVars("a=, b=1x, c=2=3").empty());
}

TEST(LaunchConfig, ParseFlagsTrimsAndKeepsOrderAndDuplicates) {
    // Unlike the variables, repeated flags are all kept.
    EXPECT_EQ(LaunchConfig::parseFlags("fast,, skip ,fast"), (std::vector<std::string>{"fast", "skip", "fast"}));
    EXPECT_TRUE(LaunchConfig::parseFlags("").empty());
    EXPECT_TRUE(LaunchConfig::parseFlags(" , ,").empty());
}

TEST(LaunchConfig, TruthyWords) {
    for (const char* yes : {"1", "true", "TRUE", "yes", "on", "ON"}) {
        EXPECT_TRUE(LaunchConfig::isTruthy(yes)) << yes;
    }
    // Blanks are not trimmed here, and numbers other than 1 do not count as true.
    for (const char* no : {"", "y", "0", "false", "off", " on", "2"}) {
        EXPECT_FALSE(LaunchConfig::isTruthy(no)) << no;
    }
}

} // namespace
} // namespace zd
