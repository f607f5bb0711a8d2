/*
 * Checks that a file is written whole or not at all, and where the local data folder is looked
 * for. The write tests use a temporary folder and read the files back after both successes and
 * failures. The folder test changes the process environment and the override, which other tests
 * share, so it puts the variables back at its end.
 */
#include "platform/files.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(AtomicWrite, CreatesAndReplacesWithNoTemporaryLeft) {
    QTemporaryDir dir;
    // The nested folder does not exist yet, so the first write has to create it.
    const std::string path = dir.filePath("nested/save.json").toStdString();
    EXPECT_EQ(writeFileAtomically(path, "first"), std::nullopt);
    EXPECT_EQ(readWholeFile(path), std::optional<std::string>("first"));
    EXPECT_EQ(writeFileAtomically(path, "second"), std::nullopt);
    EXPECT_EQ(readWholeFile(path), std::optional<std::string>("second"));
    // The listing is of the whole folder, so a leftover temporary file would appear beside
    // save.json.
    EXPECT_EQ(QDir(dir.filePath("nested")).entryList(QDir::Files), QStringList{"save.json"});
}

TEST(AtomicWrite, FailureIsReportedAndKeepsTheOldFile) {
    QTemporaryDir dir;
    // A folder standing where the file should go cannot be replaced by a file.
    const std::string blocked = dir.filePath("slot").toStdString();
    QDir().mkpath(QString::fromStdString(blocked));
    QFile keep(QString::fromStdString(blocked + "/inside.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("old");
    keep.close();
    auto error = writeFileAtomically(blocked, "new");
    ASSERT_TRUE(error.has_value());
    // The message has to name the path that could not be written.
    EXPECT_NE(error->find(blocked), std::string::npos);
    EXPECT_EQ(readWholeFile(blocked + "/inside.txt"), std::optional<std::string>("old"));

    // A parent that is a file cannot hold the new file.
    const std::string underFile = blocked + "/inside.txt/child.json";
    EXPECT_TRUE(writeFileAtomically(underFile, "x").has_value());
    EXPECT_EQ(readWholeFile(blocked + "/inside.txt"), std::optional<std::string>("old"));
}

TEST(LocalDataFolder, OverrideThenEnvironmentThenPlatform) {
    // The override wins over the environment, so it is cleared first or the variables below would
    // have no effect.
    setLocalDataFolderOverride(std::nullopt);
    const QByteArray savedLocal = qgetenv("LOCALAPPDATA");
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");

    qputenv("LOCALAPPDATA", "/tmp/zd-local");
    EXPECT_EQ(localDataFolder(), "/tmp/zd-local");
    EXPECT_EQ(appDataFolder(), "/tmp/zd-local/ZerithDromen");

    // LOCALAPPDATA is asked before XDG_DATA_HOME, so it must be unset for the second one to count.
    qunsetenv("LOCALAPPDATA");
    qputenv("XDG_DATA_HOME", "/tmp/zd-xdg");
    EXPECT_EQ(localDataFolder(), "/tmp/zd-xdg");

    setLocalDataFolderOverride("/tmp/zd-override");
    EXPECT_EQ(localDataFolder(), "/tmp/zd-override");

    auto restoreEnv = [](const char* name, const QByteArray& value) {
        // A null array means the variable was not set at all, which differs from set but empty, so
        // it is removed again.
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    };
    restoreEnv("LOCALAPPDATA", savedLocal);
    restoreEnv("XDG_DATA_HOME", savedXdg);
    test::TempDataFolder restore; // leaves the override on a temporary folder again
}

} // namespace
} // namespace zd
