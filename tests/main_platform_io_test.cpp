/*
 * Checks the loading of card JSON straight from a folder tree on disk, and the marker file that
 * switches it on. Each test builds a throwaway tree, runs the loader or the switch on it and
 * compares the result; the first also captures the log to count the reported files.
 */
#include "main_platform_io.h"
#include "platform/files.h"
#include "platform/preferences.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(DevCardSync, ReadsTheThreeFoldersLaterIdsWinBadFilesAreSkipped) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    writeFileAtomically(root + "/assets/cards/major_arcana/fool.json", R"({"id":"fool","v":1})");
    writeFileAtomically(root + "/assets/cards/tokens/fool.json", R"({"id":"fool","v":2})");
    writeFileAtomically(root + "/assets/cards/minor_arcana/list.json", R"([1,2])");
    writeFileAtomically(root + "/assets/cards/minor_arcana/broken.json", "{nope");
    writeFileAtomically(root + "/assets/cards/minor_arcana/noid.json", R"({"name":"x"})");
    writeFileAtomically(root + "/assets/cards/minor_arcana/numid.json", R"({"id":7})");
    // The text file and the nested one below both hold valid ids, so reading either would raise
    // the card count above one.
    writeFileAtomically(root + "/assets/cards/minor_arcana/readme.txt", R"({"id":"txt"})");
    writeFileAtomically(root + "/assets/cards/minor_arcana/sub/deep.json", R"({"id":"deep"})");

    LogCapture log;
    const auto cards = loadCardJsonsFromDisk(root);
    EXPECT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards.at("fool"), R"({"id":"fool","v":2})") << "the tokens folder comes last";
    int errors = 0;
    for (const auto& line : log.lines()) {
        // A match at position 0 makes rfind a starts-with test.
        errors += line.rfind("[DevSync] ERROR loading ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(errors, 3) << "list, broken and numeric id; a file without id is skipped silently";
    EXPECT_TRUE(log.contains("list.json"));
}

TEST(DevCardSync, TheMarkerFileUnderTheConfiguredRootEnablesIt) {
    test::TempDataFolder data;
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    Preferences::instance().setString("dev_card_sync_root", root);
    EXPECT_EQ(devCardSyncRoot(), root);
    EXPECT_FALSE(devCardSyncEnabled());
    // An empty file is enough: its presence alone flips the switch.
    writeFileAtomically(root + "/.dev_card_sync", "");
    EXPECT_TRUE(devCardSyncEnabled());
    // No card folder was written here, and the result is an empty map, not a failure.
    EXPECT_TRUE(loadCardJsonsFromDisk().empty());
}

} // namespace
} // namespace zd
