/*
 * Checks how the build mode text picks the application mode and what the getters then report. The
 * mode is static state shared by the whole test process, so both tests hold a RestoreMode guard
 * while they switch it with initialize().
 */
#include "config/app_mode_config.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

// Puts back the mode the test found, which the tests after it expect.
struct RestoreMode {
    ~RestoreMode() { AppModeConfig::restore(found); }
    // Read when the guard is constructed, so the guard has to be declared before the first
    // initialize() of a test.
    AppMode found = AppModeConfig::current();
};

TEST(AppModeConfig, BuildModeTextChoosesTheMode) {
    RestoreMode restore;
    // Case is ignored but blanks are not trimmed, so " demo" is an unknown word, and unknown or
    // empty text gives debug.
    const struct {
        const char* text;
        AppMode mode;
    } cases[] = {
        {"demo", AppMode::demo},       {"DEMO", AppMode::demo},   {"release", AppMode::release},
        {"Regular", AppMode::release}, {"debug", AppMode::debug}, {"prod", AppMode::debug},
        {"", AppMode::debug},          {" demo", AppMode::debug},
    };
    for (const auto& c : cases) {
        AppModeConfig::initialize(c.text);
        EXPECT_EQ(AppModeConfig::current(), c.mode) << c.text;
    }
}

TEST(AppModeConfig, GettersFollowTheMode) {
    RestoreMode restore;
    AppModeConfig::initialize("debug");
    EXPECT_TRUE(AppModeConfig::showDebugSection());
    EXPECT_FALSE(AppModeConfig::isDemo());
    EXPECT_FALSE(AppModeConfig::isRelease());
    EXPECT_EQ(AppModeConfig::displayName(), "Debug");
    EXPECT_EQ(AppModeConfig::versionSuffix(), "-debug");

    // A later initialize() replaces the mode, so one test can walk through all three.
    AppModeConfig::initialize("demo");
    EXPECT_TRUE(AppModeConfig::isDemo());
    EXPECT_FALSE(AppModeConfig::showDebugSection());
    EXPECT_EQ(AppModeConfig::displayName(), "Demo");
    EXPECT_EQ(AppModeConfig::versionSuffix(), "-demo");

    AppModeConfig::initialize("release");
    EXPECT_TRUE(AppModeConfig::isRelease());
    EXPECT_FALSE(AppModeConfig::showDebugSection());
    EXPECT_EQ(AppModeConfig::displayName(), "Release");
    EXPECT_EQ(AppModeConfig::versionSuffix(), "");
}

} // namespace
} // namespace zd
