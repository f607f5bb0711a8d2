/*
 * Covers the automatic login settings, which come from environment values and from a one-shot JSON
 * file that can override them. The tests pass initialize() an environment reader backed by a map
 * and a path in a temporary folder, then look at the static getters. The file counts only while it
 * is fresh, and reading it deletes it in any case. Some tests call readAndConsumeConfigFile
 * directly to see that step alone.
 */
#include "config/auto_test_config.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace zd {
namespace {

class AutoTestConfigTest : public ::testing::Test {
protected:
    // The settings are static and initialize() works once, so without this reset a test would see
    // the values of the one before it.
    void SetUp() override { AutoTestConfig::reset(); }
    void TearDown() override { AutoTestConfig::reset(); }

    std::string filePath() const { return m_dir.filePath("_auto_test.json").toStdString(); }

    // Writes the file and sets its modification time back by ageSeconds; a negative age puts it in
    // the future. The time is set in a second opening, after the text is written and closed, so
    // that the write cannot replace it with the current time.
    void writeFile(const std::string& text, qint64 ageSeconds) const {
        QFile file(QString::fromStdString(filePath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        file.close();
    }

    bool fileExists() const { return QFile::exists(QString::fromStdString(filePath())); }

    // Builds a reader over its own copy of the map. A name not in the map gives nullopt, while an
    // empty value is passed on as an empty string, which lets tests tell the two apart.
    static AutoTestConfig::EnvReader env(std::map<std::string, std::string> values) {
        return [values](const std::string& name) -> std::optional<std::string> {
            const auto it = values.find(name);
            return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
    }

    QTemporaryDir m_dir;
};

TEST_F(AutoTestConfigTest, EnvironmentGivesTheLogin) {
    AutoTestConfig::initialize(
        env({{"AUTO_TEST_USERNAME", "bot1"}, {"AUTO_TEST_PASSWORD", "pw"}, {"AUTO_TEST_QUEUE", "TRUE"}}), filePath());
    EXPECT_TRUE(AutoTestConfig::initialized());
    EXPECT_EQ(AutoTestConfig::username(), std::optional<std::string>("bot1"));
    EXPECT_EQ(AutoTestConfig::password(), std::optional<std::string>("pw"));
    EXPECT_TRUE(AutoTestConfig::autoQueue());
    EXPECT_TRUE(AutoTestConfig::isAutoLoginEnabled());
}

// "yes" does not switch the queue on, and a user name without a password does not enable the
// login.
TEST_F(AutoTestConfigTest, QueueOnlyForTrueAndLoginNeedsBothValues) {
    AutoTestConfig::initialize(
        env({{"AUTO_TEST_USERNAME", "bot1"}, {"AUTO_TEST_PASSWORD", ""}, {"AUTO_TEST_QUEUE", "yes"}}), filePath());
    EXPECT_FALSE(AutoTestConfig::autoQueue());
    EXPECT_FALSE(AutoTestConfig::isAutoLoginEnabled());
    EXPECT_EQ(AutoTestConfig::password(), std::nullopt) << "an empty value counts as absent";
}

TEST_F(AutoTestConfigTest, InitializeRunsOnce) {
    // Even a first call that finds no values counts as the one initialisation, so the login
    // offered by the second call is ignored.
    AutoTestConfig::initialize(env({}), filePath());
    AutoTestConfig::initialize(env({{"AUTO_TEST_USERNAME", "late"}, {"AUTO_TEST_PASSWORD", "pw"}}), filePath());
    EXPECT_EQ(AutoTestConfig::username(), std::nullopt);
    EXPECT_FALSE(AutoTestConfig::isAutoLoginEnabled());
}

TEST_F(AutoTestConfigTest, FreshFileOverridesNonEmptyTextValuesAndIsDeleted) {
    // Mixes an empty value, two usable ones and an unrelated number, which must not spoil the
    // rest. The age of 60 seconds is the oldest that is still accepted.
    writeFile(R"({"AUTO_TEST_USERNAME": "", "AUTO_TEST_PASSWORD": "filepw", "AUTO_TEST_QUEUE": "true", "other": 1})",
              60);
    AutoTestConfig::initialize(env({{"AUTO_TEST_USERNAME", "envuser"}, {"AUTO_TEST_PASSWORD", "envpw"}}), filePath());
    EXPECT_FALSE(fileExists());
    EXPECT_EQ(AutoTestConfig::username(), std::optional<std::string>("envuser")) << "empty file value keeps the env";
    EXPECT_EQ(AutoTestConfig::password(), std::optional<std::string>("filepw"));
    EXPECT_TRUE(AutoTestConfig::autoQueue());
}

TEST_F(AutoTestConfigTest, NumberValueInTheFileIsIgnored) {
    // The number is skipped by itself: the password beside it is still taken and completes the
    // login with the user name from the environment.
    writeFile(R"({"AUTO_TEST_USERNAME": 42, "AUTO_TEST_PASSWORD": "pw"})", 0);
    AutoTestConfig::initialize(env({{"AUTO_TEST_USERNAME", "envuser"}}), filePath());
    EXPECT_EQ(AutoTestConfig::username(), std::optional<std::string>("envuser"));
    EXPECT_TRUE(AutoTestConfig::isAutoLoginEnabled());
}

TEST_F(AutoTestConfigTest, FileAgeDecidesWhetherItIsUsed) {
    // The limit lies between 60 and 61 seconds. A time one hour ahead, as a changed clock could
    // leave, counts as fresh.
    const struct {
        qint64 ageSeconds;
        bool used;
    } cases[] = {{60, true}, {61, false}, {600, false}, {-3600, true}};
    for (const auto& c : cases) {
        writeFile(R"({"AUTO_TEST_USERNAME": "u"})", c.ageSeconds);
        const auto read = readAndConsumeConfigFile(filePath());
        EXPECT_EQ(read.has_value(), c.used) << "age " << c.ageSeconds;
        EXPECT_FALSE(fileExists()) << "the file is consumed whether used or not, age " << c.ageSeconds;
    }
}

TEST_F(AutoTestConfigTest, BrokenFilesGiveNothingAndAreDeleted) {
    // The list and the quoted string are valid JSON but not objects; they are treated like text
    // that does not parse.
    for (const char* text : {"[1, 2]", "not json", "", "\"text\""}) {
        writeFile(text, 0);
        EXPECT_EQ(readAndConsumeConfigFile(filePath()), std::nullopt) << text;
        EXPECT_FALSE(fileExists()) << text;
    }
    // The last pass of the loop deleted its file, so the path is now empty.
    EXPECT_EQ(readAndConsumeConfigFile(filePath()), std::nullopt) << "missing file";
}

TEST_F(AutoTestConfigTest, BrokenFileLeavesTheEnvironment) {
    writeFile("{broken", 0);
    AutoTestConfig::initialize(env({{"AUTO_TEST_USERNAME", "u"}, {"AUTO_TEST_PASSWORD", "p"}}), filePath());
    EXPECT_TRUE(AutoTestConfig::isAutoLoginEnabled());
}

TEST_F(AutoTestConfigTest, EnvVarReadsTheProcessEnvironment) {
    qputenv("ZD_TEST_ENV_VALUE", "abc");
    EXPECT_EQ(envVar("ZD_TEST_ENV_VALUE"), std::optional<std::string>("abc"));
    // Removing the variable must give nullopt again, not an empty string.
    qunsetenv("ZD_TEST_ENV_VALUE");
    EXPECT_EQ(envVar("ZD_TEST_ENV_VALUE"), std::nullopt);
}

TEST(AutoTestConfigPath, OneShotFileLivesBesideTheExecutable) {
    const auto path = AutoTestConfig::configFilePath();
    // Being longer than the file name means that a folder stands before it. Only the ending is
    // compared next, since the folder depends on where the test program lies.
    EXPECT_TRUE(path.size() > std::string("/_auto_test.json").size());
    EXPECT_EQ(path.substr(path.size() - std::string("/_auto_test.json").size()), "/_auto_test.json");
}

} // namespace
} // namespace zd
