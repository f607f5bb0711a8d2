/*
 * Checks the lookup of translated texts by dotted key and the refusal of unreadable translation
 * files. One test writes its own files under a temporary asset root, the other reads the file
 * beside the executable. The asset root and the Localization object are shared by the process, so
 * each test sets the root it needs before initializing.
 */
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/localization.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(Localization, ResolvesNestedKeysAndFallsBack) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    writeFileAtomically(root + "/assets/i18n/en.json", R"({"app": {"title": "Zerith Dromen"}, "flat": "x"})");
    AssetBundle::setInstanceRoot(root);
    auto& l10n = Localization::instance();

    EXPECT_TRUE(l10n.initialize("fr", "en")) << "a missing locale falls back";
    EXPECT_EQ(l10n.locale(), "en");
    EXPECT_EQ(tr("app.title"), "Zerith Dromen");
    EXPECT_EQ(tr("flat"), "x");
    EXPECT_EQ(tr("app.missing"), "app.missing");

    // The same file is overwritten and read anew by initialize; with no other locale to turn to,
    // it reports failure.
    writeFileAtomically(root + "/assets/i18n/en.json", "[broken");
    EXPECT_FALSE(l10n.initialize("en"));
    // Texts nest by objects; a flood of them is refused before the recursive reader sees it.
    std::string deep;
    for (int i = 0; i < 50000; ++i) {
        deep += "{\"k\": ";
    }
    deep += "\"x\"" + std::string(50000, '}');
    writeFileAtomically(root + "/assets/i18n/en.json", deep);
    LogCapture log;
    EXPECT_FALSE(l10n.initialize("en"));
    EXPECT_TRUE(
        log.contains("[Localization] Unreadable translation file for locale en (assets/i18n/en.json: JSON nests "
                     "deeper than 64 levels"));
    // The temporary folder is deleted when the test ends, so the shared root must not go on
    // pointing there.
    AssetBundle::setInstanceRoot(executableFolder());
}

TEST(Localization, TheShippedEnglishFileHasTheTitle) {
    AssetBundle::setInstanceRoot(executableFolder());
    ASSERT_TRUE(Localization::instance().initialize());
    EXPECT_TRUE(Localization::instance().hasKey("app.title"));
}

} // namespace
} // namespace zd
