/*
 * Exercises the preferences store against real files in a temporary data folder: typed values
 * written and read back, damaged or oversized JSON, and the clearing up of leftover temporary
 * files. Tests that check persistence drop the process-wide instance and ask for it again, so what
 * they then read has come from disk. Where a test checks the log, its capture is made before the
 * store opens, because loading and clearing up happen at that point.
 */
#include "platform/files.h"
#include "platform/preferences.h"
#include "support/hostile_json.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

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

    // Without this reset the reads below could be answered from memory and would prove nothing
    // about the file.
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
    // Conversion goes one way: 1.5 is not cut down to an integer, but the integer 3 set below
    // reads back as 3.0.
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
    // Removing a key that was never set counts as success, so callers need not check for it first.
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
    // The damaged text is kept byte for byte beside the original path, so starting empty does not
    // lose it.
    EXPECT_EQ(readWholeFile(file + ".unreadable"), std::optional<std::string>("{not json"));
}

TEST(Preferences, HostileFilesAreRefusedWithTheirError) {
    const std::string valid = R"({"card_version": "v3", "ui_fullscreen": true, "story_deck_names_v1": ["a", "b"]})";
    auto cases = test::commonHostileCases(valid, "the preferences are not a JSON object");
    // Many keys and long lists, far beyond what the program writes.
    std::string large = "{";
    for (int i = 0; i < 5000; ++i) {
        large += (i == 0 ? "\"key_" : ", \"key_") + std::to_string(i) + R"(": ["deck one", "deck two", 0.5, true])";
    }
    // No expected error means that this text must be accepted: size alone is no ground for
    // refusal.
    cases.push_back({"the largest realistic file", large + "}", std::nullopt});
    const QDir fails(QString::fromStdString(test::fixturePath("preferences/fail")));
    for (const auto& name : fails.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        // Each fixture in the folder becomes a case of its own, sorted by name, and its expected
        // error carries the file name that is handed to decode below.
        cases.push_back({name.toStdString(), *readWholeFile(fails.filePath(name).toStdString()), "preferences.json: "});
    }
    // Turns decode's result into what the case runner takes: nothing when the text was accepted,
    // otherwise the error text.
    test::expectHostileCases(cases, [](const std::string& text) -> std::optional<std::string> {
        std::string error;
        if (Preferences::decode(text, "preferences.json", &error)) {
            return std::nullopt;
        }
        return error;
    });
}

TEST(Preferences, TooDeepFileIsKeptAndTheStoreStartsEmpty) {
    test::TempDataFolder data;
    const std::string file = appDataFolder() + "/preferences.json";
    // The object is level 1 and its six opening bytes put the first array, level 2, at byte 6.
    // Level 65, the first beyond the limit of 64, is therefore at byte 69, which is the position
    // the log must name.
    const std::string deep = R"({"a": )" + test::nestedArrays(100000) + "}";
    ASSERT_EQ(writeFileAtomically(file, deep), std::nullopt);
    LogCapture log;
    Preferences prefs(file);
    EXPECT_TRUE(prefs.keys().empty());
    EXPECT_TRUE(log.contains("[Preferences] Unreadable preferences file " + file +
                             ": JSON nests deeper than 64 levels (at byte 69); kept as " + file +
                             ".unreadable, starting empty"));
    EXPECT_EQ(readWholeFile(file + ".unreadable"), std::optional<std::string>(deep));
    EXPECT_TRUE(prefs.setInt("k", 1)) << "the store works on";
}

// Sets a file's last-written time.
void setModified(const QString& path, const QDateTime& when) {
    // ReadWrite opens the file without emptying it, so the content stays as written while its time
    // changes.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime)) << path.toStdString();
}

TEST(Preferences, LeftoverTemporariesOfKilledWritesAreRemovedAndNothingElse) {
    test::TempDataFolder data;
    const QString folder = QString::fromStdString(appDataFolder());
    // A folder whose name fits the pattern of a temporary file; it must still be there at the end.
    QDir().mkpath(folder + "/preferences.json.QwErTy");
    // The time is set after the write, since writing would renew it. A day back is older than this
    // process, and a minute ahead is later than its start however slowly the test runs.
    const auto make = [&](const QString& name, bool old) {
        ASSERT_EQ(writeFileAtomically((folder + "/" + name).toStdString(), "{\"half"), std::nullopt);
        setModified(folder + "/" + name,
                    old ? QDateTime::currentDateTime().addDays(-1) : QDateTime::currentDateTime().addSecs(60));
    };
    ASSERT_EQ(writeFileAtomically((folder + "/preferences.json").toStdString(), R"({"kept": 1})"), std::nullopt);
    // These four must go: each has a dot and exactly six letters after the name of the preferences
    // file or of its kept unreadable copy.
    for (const char* name : {"preferences.json.aBcDeF", "preferences.json.ZZZZZZ", "preferences.json.qwerty",
                             "preferences.json.unreadable.AbCdEf"}) {
        make(name, true);
    }
    // These must stay. Apart from the fresh file, the near misses have five or seven letters, a
    // digit among them, no dot, or another file's name in front.
    const QStringList others = {
        "preferences.json.newOne", // written after this process started: perhaps another copy's write
        "preferences.json.unreadable", "preferences.json.aBcDe", "preferences.json.aBcDeFg", "preferences.json.aBc1eF",
        "preferences.jsonaBcDeF",      "settings.json.aBcDeF",   "preferences.json",
    };
    // Leaves out the first name, which needs a fresh time, and the last, whose JSON would be
    // overwritten with half a text and no longer give the value 1 for "kept".
    for (const auto& name : others.mid(1, others.size() - 2)) {
        make(name, true);
    }
    make("preferences.json.newOne", false);
    // A link with a fitting name and an old target: neither the link nor the file it points to may
    // be removed.
    ASSERT_TRUE(QFile::link(folder + "/settings.json.aBcDeF", folder + "/preferences.json.LiNkEd"));
    setModified(folder + "/preferences.json", QDateTime::currentDateTime().addDays(-1));

    LogCapture log;
    Preferences::resetInstance();
    EXPECT_EQ(Preferences::instance().getInt("kept"), 1);
    EXPECT_TRUE(log.contains("[Preferences] Removed leftover temporary file preferences.json.aBcDeF"));
    EXPECT_TRUE(log.contains("[Preferences] Removed leftover temporary file preferences.json.unreadable.AbCdEf"));
    // One line for each of the four removed files, so nothing else was logged while opening.
    EXPECT_EQ(log.lines().size(), 4u);
    QStringList left =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    QStringList expected = others;
    expected << "preferences.json.LiNkEd"
             << "preferences.json.QwErTy";
    // Both lists are sorted by the same string comparison, because the folder listing may order
    // upper and lower case differently.
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}

} // namespace
} // namespace zd
