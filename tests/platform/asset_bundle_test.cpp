/*
 * Checks which paths an asset reader accepts, lists and refuses, against a small tree of real
 * files built for each test. The tree has an assets folder with a file beside it that must stay
 * out of reach. Tests add links, odd spellings or later changes, then compare content, listing and
 * exact error message. Reads are expected to follow the disk at once, while a listing stays as it
 * was until a refresh.
 */
#include "platform/asset_bundle.h"
#include "platform/files.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace zd {
namespace {

class AssetBundleTest : public ::testing::Test {
protected:
    // Nothing creates the folders first, so the tests depend on writeFileAtomically making missing
    // parents. secret.txt sits beside assets, where one step too far up lands on it.
    void SetUp() override {
        root = dir.path().toStdString();
        writeFileAtomically(root + "/assets/cards/tokens/wisp.json", "{\"id\":\"wisp\"}");
        writeFileAtomically(root + "/assets/cards/major_arcana/fool.json", "{}");
        writeFileAtomically(root + "/assets/cards/.card_version", "3");
        writeFileAtomically(root + "/assets/maps/default_pvp.json", "{}");
        writeFileAtomically(root + "/secret.txt", "outside");
    }
    QTemporaryDir dir;
    std::string root;
};

TEST_F(AssetBundleTest, ReadsAndListsByPrefix) {
    AssetBundle bundle(root);
    EXPECT_EQ(bundle.loadString("assets/cards/tokens/wisp.json"), std::optional<std::string>("{\"id\":\"wisp\"}"));
    EXPECT_EQ(bundle.loadString("assets/cards/none.json"), std::nullopt);
    // The comparison is exact, so order matters: '.' sorts before letters, which puts
    // .card_version first. Dot files are listed, folders themselves are not.
    EXPECT_EQ(bundle.list("assets/cards/"),
              (std::vector<std::string>{"assets/cards/.card_version", "assets/cards/major_arcana/fool.json",
                                        "assets/cards/tokens/wisp.json"}));
    EXPECT_EQ(bundle.list("assets/maps"), std::vector<std::string>{"assets/maps/default_pvp.json"});
    EXPECT_TRUE(bundle.list("assets/story/").empty());
    EXPECT_TRUE(bundle.exists("assets/maps/default_pvp.json"));
    // A folder is not an asset, even though its path lies inside assets.
    EXPECT_FALSE(bundle.exists("assets/maps"));
}

TEST_F(AssetBundleTest, PathsCannotLeaveTheAssetsFolder) {
    AssetBundle bundle(root);
    // These paths are wrong in their spelling, with no link involved. In
    // assets/cards/../../secret.txt the first .. cancels cards and the second cancels assets,
    // which leaves secret.txt in the root.
    const char* escapes[] = {"../secret.txt", "assets/../secret.txt", "assets/cards/../../secret.txt", "/etc/passwd",
                             "secret.txt",    "C:/Windows/win.ini",   "assets\\..\\secret.txt",        ""};
    for (const char* path : escapes) {
        EXPECT_EQ(bundle.resolve(path), std::nullopt) << path;
        EXPECT_EQ(bundle.loadString(path), std::nullopt) << path;
    }
    // Harmless dots that stay inside still resolve.
    EXPECT_EQ(bundle.loadString("assets/cards/../maps/default_pvp.json"), std::optional<std::string>("{}"));
}

TEST_F(AssetBundleTest, LinksAreJudgedByWhereTheyLead) {
    const QString assets = QString::fromStdString(root + "/assets");
    // QFile::link takes the target first and the new link second. The last of the four links can
    // be made although its target does not exist, because a symbolic link's target is not checked.
    ASSERT_TRUE(QFile::link(QString::fromStdString(root + "/secret.txt"), assets + "/cards/tokens/out.json"));
    ASSERT_TRUE(QFile::link(QString::fromStdString(root), assets + "/linked_root"));
    ASSERT_TRUE(QFile::link(assets + "/cards/tokens/wisp.json", assets + "/cards/tokens/alias.json"));
    ASSERT_TRUE(QFile::link(assets + "/cards/tokens/gone.json", assets + "/cards/tokens/dangling.json"));
    AssetBundle bundle(root);
    for (const char* path :
         {"assets/cards/tokens/out.json", "assets/linked_root/secret.txt", "assets/cards/tokens/dangling.json"}) {
        // A dangling link cannot be resolved to a place inside the folder, so it gets the same
        // refusal as one that leads outside. The string is new in each round so that no message
        // carries over.
        std::string error;
        EXPECT_EQ(bundle.resolve(path), std::nullopt) << path;
        EXPECT_EQ(bundle.loadString(path, &error), std::nullopt) << path;
        EXPECT_EQ(error, "the file's real path lies outside the assets folder") << path;
        EXPECT_FALSE(bundle.exists(path)) << path;
    }
    EXPECT_EQ(bundle.loadString("assets/cards/tokens/alias.json"), std::optional<std::string>("{\"id\":\"wisp\"}"))
        << "a link that stays inside is followed";
    // The listing shows links to files (so a loader can report them) but does not descend
    // into linked folders.
    const auto listed = bundle.list("assets/");
    EXPECT_NE(std::find(listed.begin(), listed.end(), "assets/cards/tokens/out.json"), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "assets/linked_root/secret.txt"), listed.end());

    // A whole assets folder that is itself a link (a developer's checkout) still works.
    QTemporaryDir other;
    // Here the files' real paths lie outside the second directory, so the boundary has to be the
    // real location of the assets folder, not the path spelled from the root.
    ASSERT_TRUE(QFile::link(assets, other.filePath("assets")));
    AssetBundle linked(other.path().toStdString());
    EXPECT_EQ(linked.loadString("assets/cards/tokens/wisp.json"), std::optional<std::string>("{\"id\":\"wisp\"}"));

    std::string error;
    // The message tells the cases apart: a path refused for its spelling is not an asset path,
    // while a well-spelled path with no file behind it cannot be read.
    EXPECT_EQ(bundle.loadString("../secret.txt", &error), std::nullopt);
    EXPECT_EQ(error, "not an asset path");
    EXPECT_EQ(bundle.loadString("assets/cards/none.json", &error), std::nullopt);
    EXPECT_EQ(error, "the file cannot be read");
}

// A plain asset path is read through one open of the file; what that open reaches decides, as the
// path's spelling and every link on the way do for any other path.
TEST_F(AssetBundleTest, PlainPathsReadTheFileTheyReach) {
    // An empty file must come back as an empty string, which differs from nullopt, the sign of a
    // failed read.
    writeFileAtomically(root + "/assets/maps/empty.json", "");
    const std::string big(300000, 'x');
    writeFileAtomically(root + "/assets/maps/big.json", big);
    const QString assets = QString::fromStdString(root + "/assets");
    ASSERT_TRUE(QFile::link(assets + "/cards", assets + "/linked_cards"));
    // path is a std::string so that it can carry a null character. The last row has 28 characters,
    // the null and 20 more, 49 in all. A reader that passed it on as a C string would open
    // default_pvp.json, so the whole path must be refused.
    const struct {
        std::string path;
        std::optional<std::string> text;
        const char* error;
    } rows[] = {
        {"assets/maps/default_pvp.json", "{}", ""},
        {"assets/maps/empty.json", "", ""},
        {"assets/maps/big.json", big, ""},
        {"assets/linked_cards/tokens/wisp.json", "{\"id\":\"wisp\"}", ""},
        {"assets/maps", std::nullopt, "the file cannot be read"},
        {"assets/maps/", std::nullopt, "the file cannot be read"},
        {"assets/maps/none.json", std::nullopt, "the file cannot be read"},
        {std::string("assets/maps/default_pvp.json\0/../../../secret.txt", 49), std::nullopt, "not an asset path"},
    };
    AssetBundle bundle(root);
    // Joining this root to an asset path can double the slash, which must change neither content
    // nor message.
    AssetBundle slashed(root + "/");
    for (const auto& row : rows) {
        for (const AssetBundle* reader : {&bundle, &slashed}) {
            std::string error;
            EXPECT_EQ(reader->loadString(row.path, &error), row.text) << row.path << " from " << reader->root();
            EXPECT_EQ(error, row.error) << row.path << " from " << reader->root();
        }
    }
}

// Links written relative to where they stand, the way a checkout keeps them: one that stays in the
// assets folder is followed even where it steps out of the folder on the way, one that ends outside
// is refused, and a
// file changed or removed after a read is read as it is now.
TEST_F(AssetBundleTest, RelativeLinksAreJudgedByWhereTheyLead) {
    const std::string tokens = root + "/assets/cards/tokens";
    // A relative target starts from the folder that holds the link, not from the working
    // directory. From tokens, ../../../secret.txt climbs through cards and assets to the root.
    ASSERT_EQ(::symlink("../major_arcana/fool.json", (tokens + "/up_and_in.json").c_str()), 0);
    ASSERT_EQ(::symlink("../../../secret.txt", (tokens + "/up_and_out.json").c_str()), 0);
    ASSERT_EQ(::symlink("../maps", (root + "/assets/cards/maps_near").c_str()), 0);
    // From cards, this climbs to the root and comes back into assets. Only the end point counts,
    // so a check that refused any step outside would break this link.
    ASSERT_EQ(::symlink("../../assets/maps", (root + "/assets/cards/maps_round").c_str()), 0);
    const struct {
        const char* path;
        std::optional<std::string> text;
        const char* error;
    } rows[] = {
        {"assets/cards/tokens/up_and_in.json", "{}", ""},
        {"assets/cards/maps_near/default_pvp.json", "{}", ""},
        {"assets/cards/maps_round/default_pvp.json", "{}", ""},
        {"assets/cards/tokens/up_and_out.json", std::nullopt, "the file's real path lies outside the assets folder"},
    };
    AssetBundle bundle(root);
    for (const auto& row : rows) {
        std::string error;
        EXPECT_EQ(bundle.loadString(row.path, &error), row.text) << row.path;
        EXPECT_EQ(error, row.error) << row.path;
    }

    // The loop above already read the old content through this link, so the new text shows that
    // file content is not kept between reads.
    writeFileAtomically(root + "/assets/cards/major_arcana/fool.json", "{\"id\":\"fool\"}");
    EXPECT_EQ(bundle.loadString("assets/cards/tokens/up_and_in.json"), std::optional<std::string>("{\"id\":\"fool\"}"));
    ASSERT_EQ(::unlink((root + "/assets/cards/tokens/wisp.json").c_str()), 0);
    std::string error;
    EXPECT_EQ(bundle.loadString("assets/cards/tokens/wisp.json", &error), std::nullopt);
    EXPECT_EQ(error, "the file cannot be read");

    // An assets folder put back in place of the one the bundle first read is the one read.
    ASSERT_TRUE(QDir(QString::fromStdString(root + "/assets")).removeRecursively());
    // The new folder shares only its path with the deleted one, so a bundle that kept the old
    // folder open would not find this file.
    writeFileAtomically(root + "/assets/maps/default_pvp.json", "{\"new\":true}");
    EXPECT_EQ(bundle.loadString("assets/maps/default_pvp.json"), std::optional<std::string>("{\"new\":true}"));
}

// The listing names every file under assets/ as an asset path, whatever the root's spelling and
// however the folders are reached.
TEST_F(AssetBundleTest, ListingHoldsEveryFileReachedWithoutEnteringLinkedFolders) {
    writeFileAtomically(root + "/assets/.hidden/deep/er/note.txt", "x");
    writeFileAtomically(root + "/assets/cards/tokens/.wisp.json.bak", "x");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/assets/empty/inside")));
    const QString assets = QString::fromStdString(root + "/assets");
    ASSERT_TRUE(QFile::link(assets + "/maps/default_pvp.json", assets + "/maps/alias.json"));
    ASSERT_TRUE(QFile::link(assets + "/maps/gone.json", assets + "/maps/dangling.json"));
    // Walking into this link would list the files of cards a second time under
    // assets/maps/linked_cards.
    ASSERT_TRUE(QFile::link(assets + "/cards", assets + "/maps/linked_cards"));
    const std::vector<std::string> everything = {
        "assets/.hidden/deep/er/note.txt",    "assets/cards/.card_version",    "assets/cards/major_arcana/fool.json",
        "assets/cards/tokens/.wisp.json.bak", "assets/cards/tokens/wisp.json", "assets/maps/alias.json",
        "assets/maps/default_pvp.json",
    };
    // The third spelling leaves the root and re-enters it by name, as in /tmp/x/../x. Listed paths
    // start at assets/, so they must not change with the spelling.
    for (const std::string& spelling : {root, root + "/", root + "/../" + QDir(dir.path()).dirName().toStdString()}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(AssetBundle(spelling).list("assets/"), everything)
            << "a link to a file is listed; a dangling link and a linked folder's contents are not";
        EXPECT_EQ(AssetBundle(spelling).list("assets/maps/"),
                  (std::vector<std::string>{"assets/maps/alias.json", "assets/maps/default_pvp.json"}));
    }

    QTemporaryDir other;
    ASSERT_TRUE(QFile::link(assets, other.filePath("assets")));
    EXPECT_EQ(AssetBundle(other.path().toStdString()).list("assets/"), everything)
        << "an assets folder that is itself a link is walked";
    QTemporaryDir bare;
    EXPECT_TRUE(AssetBundle(bare.path().toStdString()).list("assets/").empty()) << "no assets folder, no files";
}

TEST_F(AssetBundleTest, ManifestIsKeptUntilRefresh) {
    AssetBundle bundle(root);
    EXPECT_EQ(bundle.list("assets/maps/").size(), 1u);
    writeFileAtomically(root + "/assets/maps/second.json", "{}");
    // The new file is on disk, but the kept listing answers. Code that adds assets at run time has
    // to call refresh() before it lists them.
    EXPECT_EQ(bundle.list("assets/maps/").size(), 1u);
    bundle.refresh();
    EXPECT_EQ(bundle.list("assets/maps/").size(), 2u);
}

} // namespace
} // namespace zd
