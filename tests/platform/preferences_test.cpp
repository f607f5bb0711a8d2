#include "platform/files.h"
#include "platform/preferences.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(Preferences, TypedValuesSurviveReopening) {
    test::TempDataFolder data;
    auto& prefs = Preferences::instance();
    EXPECT_TRUE(prefs.setBool("ui_fullscreen", true));
    EXPECT_TRUE(prefs.setInt("card_version", 12));
    EXPECT_TRUE(prefs.setDouble("audio_music_volume", 0.5));
    EXPECT_TRUE(prefs.setString("auth_username", "ria"));
    EXPECT_TRUE(prefs.setStringList("story_deck_names_v1", {"a", "b"}));

    Preferences::resetInstance();
    auto& reopened = Preferences::instance();
    EXPECT_EQ(reopened.getBool("ui_fullscreen"), std::optional<bool>(true));
    EXPECT_EQ(reopened.getInt("card_version"), std::optional<int64_t>(12));
    EXPECT_EQ(reopened.getDouble("audio_music_volume"), std::optional<double>(0.5));
    EXPECT_EQ(reopened.getString("auth_username"), std::optional<std::string>("ria"));
    EXPECT_EQ(reopened.getStringList("story_deck_names_v1"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reopened.keys().size(), 5u);
}

TEST(Preferences, WrongTypeOrMissingKeyGivesNothing) {
    test::TempDataFolder data;
    auto& prefs = Preferences::instance();
    prefs.setString("k", "text");
    prefs.setDouble("d", 1.5);
    EXPECT_EQ(prefs.getInt("k"), std::nullopt);
    EXPECT_EQ(prefs.getBool("k"), std::nullopt);
    EXPECT_EQ(prefs.getStringList("k"), std::nullopt);
    EXPECT_EQ(prefs.getInt("d"), std::nullopt);
    EXPECT_EQ(prefs.getString("missing"), std::nullopt);
    prefs.setInt("i", 3);
    EXPECT_EQ(prefs.getDouble("i"), std::optional<double>(3.0)) << "an integer reads as a decimal";
}

TEST(Preferences, RemoveAndClearPersist) {
    test::TempDataFolder data;
    auto& prefs = Preferences::instance();
    prefs.setInt("a", 1);
    prefs.setInt("b", 2);
    EXPECT_TRUE(prefs.remove("a"));
    EXPECT_TRUE(prefs.remove("never-set"));
    Preferences::resetInstance();
    EXPECT_FALSE(Preferences::instance().containsKey("a"));
    EXPECT_TRUE(Preferences::instance().containsKey("b"));
    EXPECT_TRUE(Preferences::instance().clear());
    Preferences::resetInstance();
    EXPECT_TRUE(Preferences::instance().keys().empty());
}

TEST(Preferences, UnreadableFileIsKeptAndTheStoreStartsEmpty) {
    test::TempDataFolder data;
    const std::string file = appDataFolder() + "/preferences.json";
    ASSERT_EQ(writeFileAtomically(file, "{not json"), std::nullopt);
    LogCapture log;
    Preferences prefs(file);
    EXPECT_TRUE(prefs.keys().empty());
    EXPECT_TRUE(log.contains("[Preferences] Unreadable preferences file"));
    EXPECT_EQ(readWholeFile(file + ".unreadable"), std::optional<std::string>("{not json"));
}

} // namespace
} // namespace zd
