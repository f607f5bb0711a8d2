/*
 * Checks how soul attack definitions are listed, loaded, cached and refused, using real JSON files
 * in a temporary folder. The fixture makes that folder the AssetBundle root, so the tests lay out
 * their own assets tree. SoulAttackLibrary keeps its list and definitions in static state that
 * outlives a test, which is why the cache is cleared on both sides of each one and again where a
 * test wants a changed file to be seen. Refusals show up in two places, the null answer and the
 * line caught by LogCapture.
 */
#include "services/soul_attack_library.h"

#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

class SoulAttackLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test writes files without a
        // usable folder.
        ASSERT_TRUE(m_root.isValid());
        AssetBundle::setInstanceRoot(m_root.path().toStdString());
        SoulAttackLibrary::clearCache();
    }
    // Runs while the temporary folder still exists. Putting the root back keeps later tests in the
    // process from reading a folder that is gone.
    void TearDown() override {
        SoulAttackLibrary::clearCache();
        AssetBundle::setInstanceRoot(executableFolder());
    }

    // Creates the parent folders as needed and replaces an existing file. The file is closed when
    // the function returns, so a load right after sees the whole text. A failed ASSERT leaves only
    // this helper; the calling test goes on.
    void write(const std::string& relative, const std::string& text) {
        const QString path = m_root.filePath(QString::fromStdString(relative));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    void remove(const std::string& relative) {
        ASSERT_TRUE(QFile::remove(m_root.filePath(QString::fromStdString(relative))));
    }
    // The id declared inside is the name in small letters unless one is given.
    static std::string attackJson(const std::string& name, std::optional<std::string> id = std::nullopt) {
        if (!id) {
            id = QString::fromStdString(name).toLower().toStdString();
        }
        // The name and id are pasted in unescaped, so they must not hold quotes or backslashes.
        // attackJson("Trial") declares the id "trial".
        return R"({"id": ")" + *id + R"(", "name": ")" + name +
               R"(", "phases": [{"id": "a", "soulMode": "heart", "durationSec": 3}]})";
    }

    QTemporaryDir m_root;
};

// An id is the path below soul_attacks without ".json", so sandbox/rhythm_drill.json becomes
// "sandbox/rhythm_drill". Files with other endings and JSON outside the folder must not appear.
TEST_F(SoulAttackLibraryTest, ListsTheDefinitionFilesOfTheFolderAndItsSubFolders) {
    write("assets/soul_attacks/warden_trial.json", attackJson("Trial"));
    write("assets/soul_attacks/sandbox/rhythm_drill.json", attackJson("Drill"));
    write("assets/soul_attacks/Zeta.json", attackJson("Zeta"));
    write("assets/soul_attacks/a10.json", attackJson("Ten"));
    write("assets/soul_attacks/a9.json", attackJson("Nine"));
    write("assets/soul_attacks/notes.txt", "not an attack");
    write("assets/soul_attacks/sprites/orb.png", "png");
    write("assets/story/other.json", attackJson("Elsewhere"));

    const std::vector<std::string> ids = test::runTask(SoulAttackLibrary::ids());
    // Code unit order: capitals before small letters, "10" before "9".
    EXPECT_EQ(ids, (std::vector<std::string>{"Zeta", "a10", "a9", "sandbox/rhythm_drill", "warden_trial"}));

    const auto drill = test::runTask(SoulAttackLibrary::load("sandbox/rhythm_drill"));
    ASSERT_TRUE(drill);
    EXPECT_EQ(drill->name, "Drill");
    EXPECT_EQ(drill->id, "drill") << "the id inside the file is not compared with the path's";
}

// The clash is over the id written inside the files, as the three paths all differ. The third file
// declares "second" and is still listed by its path, "tutorial/second".
TEST_F(SoulAttackLibraryTest, AFileDeclaringTheIdOfAnEarlierOneIsLeftOutWithALine) {
    write("assets/soul_attacks/tutorial/first_light.json", attackJson("Light", "tutorial/first_light"));
    write("assets/soul_attacks/tutorial/first_light_copy.json", attackJson("Copy", "tutorial/first_light"));
    write("assets/soul_attacks/tutorial/second.json", attackJson("Second"));
    LogCapture log;
    EXPECT_EQ(test::runTask(SoulAttackLibrary::ids()),
              (std::vector<std::string>{"tutorial/first_light", "tutorial/second"}));
    EXPECT_TRUE(log.contains("[SoulAttackLibrary] skipped assets/soul_attacks/tutorial/first_light_copy.json: its id "
                             "\"tutorial/first_light\" is already used by "
                             "assets/soul_attacks/tutorial/first_light.json; the first is kept"));
}

TEST_F(SoulAttackLibraryTest, KeepsTheListUntilTheCacheIsCleared) {
    write("assets/soul_attacks/one.json", attackJson("One"));
    EXPECT_EQ(test::runTask(SoulAttackLibrary::ids()), std::vector<std::string>{"one"});
    write("assets/soul_attacks/two.json", attackJson("Two"));
    // two.json is already on disk here, so the unchanged answer shows that the folder was not
    // scanned again.
    EXPECT_EQ(test::runTask(SoulAttackLibrary::ids()), std::vector<std::string>{"one"});
    SoulAttackLibrary::clearCache();
    EXPECT_EQ(test::runTask(SoulAttackLibrary::ids()), (std::vector<std::string>{"one", "two"}))
        << "a rescan sees the new file";
}

TEST_F(SoulAttackLibraryTest, HandsOutOneKeptDefinitionUntilTheCacheIsCleared) {
    write("assets/soul_attacks/one.json", attackJson("First"));
    const auto first = test::runTask(SoulAttackLibrary::load("one"));
    ASSERT_TRUE(first);
    write("assets/soul_attacks/one.json", attackJson("Second"));
    const auto again = test::runTask(SoulAttackLibrary::load("one"));
    EXPECT_EQ(again.get(), first.get()) << "the same object, and the file is not read again";
    EXPECT_EQ(again->name, "First");

    SoulAttackLibrary::clearCache();
    const auto fresh = test::runTask(SoulAttackLibrary::load("one"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->name, "Second");
    // The first definition is still held by this test, so its memory cannot be reused and a
    // different address means a new object.
    EXPECT_NE(fresh.get(), first.get());
}

TEST_F(SoulAttackLibraryTest, AFailedLoadAnswersNothingPrintsWhyAndIsTriedAgain) {
    struct Row {
        const char* what;
        const char* text; // nullptr: no file
        const char* error;
    };
    const Row rows[] = {
        {"missing", nullptr, ""},
        {"bad JSON", "{\"name\": ", ""},
        {"an array", "[1, 2]", "not a JSON object"},
        {"a reader error", R"({"name": 5})", ""},
    };
    for (const Row& row : rows) {
        SoulAttackLibrary::clearCache();
        // The row's distance from the start of the array is its index, so the "an array" row gets
        // "case_2". This works only because the loop takes rows by reference; a copy would have an
        // unrelated address.
        const std::string id = std::string("case_") + std::to_string(&row - rows);
        if (row.text) {
            write("assets/soul_attacks/" + id + ".json", row.text);
        }
        LogCapture log;
        EXPECT_EQ(test::runTask(SoulAttackLibrary::load(id)), nullptr) << row.what;
        // Stops the test if the count is wrong, because the next checks index the first line.
        ASSERT_EQ(log.lines().size(), 1U) << row.what;
        EXPECT_TRUE(log.lines()[0].starts_with("[SoulAttackLibrary] failed to load \"" + id + "\": "))
            << log.lines()[0];
        EXPECT_TRUE(log.contains(row.error)) << log.lines()[0];

        // Nothing was kept: once the file is good, the next call reads it.
        write("assets/soul_attacks/" + id + ".json", attackJson("Mended"));
        const auto mended = test::runTask(SoulAttackLibrary::load(id));
        ASSERT_TRUE(mended) << row.what;
        EXPECT_EQ(mended->name, "Mended");
    }
}

TEST_F(SoulAttackLibraryTest, AnIdIsPlainSegmentsSeparatedBySingleSlashes) {
    // These two files are real targets for "sandbox/../ok" and "../cards/x". Without them, a
    // refusal could just as well come from a missing file.
    write("assets/soul_attacks/ok.json", attackJson("Ok"));
    write("assets/cards/x.json", attackJson("Card"));
    struct Row {
        // A std::string with an explicit length keeps the zero byte in "ok\0x". A C string would
        // end at "ok", which is a valid id, and the row would test nothing.
        std::string id;
        bool valid;
    };
    const Row rows[] = {
        {"ok", true},
        {"sandbox/rhythm_drill", true},
        {"a/b-c/D_9", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../cards/x", false},
        {"sandbox/../ok", false},
        {"/ok", false},
        {"ok/", false},
        {"a//b", false},
        {"a\\b", false},
        {"o k", false},
        {"ok.json", false},
        {std::string("ok\0x", 4), false},
        {"é", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SoulAttackLibrary::isValidId(row.id), row.valid) << row.id;
        // Valid ids stop here, since of these only ok.json was written and loading the others
        // would fail for want of a file.
        if (row.valid) {
            continue;
        }
        LogCapture log;
        EXPECT_EQ(test::runTask(SoulAttackLibrary::load(row.id)), nullptr) << row.id;
        // The reason is compared as well, so a refusal for the id's form cannot be mistaken for a
        // file that failed to open.
        EXPECT_TRUE(log.contains("[SoulAttackLibrary] failed to load \"" + row.id + "\": invalid soul attack id"))
            << row.id;
    }
}

} // namespace
} // namespace zd
