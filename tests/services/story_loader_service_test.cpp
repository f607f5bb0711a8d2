/*
 * Checks how story episodes are found through the manifest, loaded, cached and sorted, and what is
 * left when the manifest or an episode file is bad. The AssetBundle root decides where the loader
 * reads: tests that only read use a fixture folder in place, and tests that change files work on a
 * temporary copy. StoryLoaderService is one shared instance that keeps what it has loaded, so it
 * is reset around each test and once more for each broken manifest. The log is compared next to
 * the returned lists because it carries the reason an episode is absent.
 */
#include "services/story_loader_service.h"

#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zd {
namespace {

class StoryLoaderServiceTest : public ::testing::Test {
protected:
    void SetUp() override { StoryLoaderService::resetForTesting(); }
    // The root is put back here, before the temporary copy is deleted along with the fixture
    // object.
    void TearDown() override {
        StoryLoaderService::resetForTesting();
        AssetBundle::setInstanceRoot(executableFolder());
    }

    // The loader reads the fixture folder itself, so a test that writes files must call
    // useCopyOf() instead.
    static void useFixture(const std::string& name) {
        AssetBundle::setInstanceRoot(test::fixturePath("story_loader/" + name));
    }

    // A writable copy of a fixture root, used as the bundle's root.
    void useCopyOf(const std::string& name) {
        const QString from = QString::fromStdString(test::fixturePath("story_loader/" + name));
        // Walks all levels and includes hidden files, so the copy has the same content as the
        // fixture.
        QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            // The path relative to the fixture root is kept, so assets/story/a.json lands at the
            // same place below the copy. QFile::copy creates no folders, which is why mkpath has
            // to come first.
            const QString target = m_copy.filePath(QDir(from).relativeFilePath(file));
            QDir().mkpath(QFileInfo(target).path());
            ASSERT_TRUE(QFile::copy(file, target));
        }
        // Switched only after the last file is in place. If a copy fails, the ASSERT returns from
        // this helper early and the root stays as it was.
        AssetBundle::setInstanceRoot(m_copy.path().toStdString());
    }

    // Points into the temporary copy, so the loader sees what is written there only in tests that
    // called useCopyOf().
    std::string episodeFile(const std::string& id) const {
        return m_copy.filePath(QString::fromStdString("assets/story/episodes/" + id + ".json")).toStdString();
    }

    // Reduces a list to its titles in list order, so one comparison covers both which episodes
    // were read and how they were sorted.
    static std::vector<std::string> titles(const StoryLoaderService::EpisodeList& episodes) {
        std::vector<std::string> out;
        for (const auto& episode : episodes) {
            out.push_back(episode->title);
        }
        return out;
    }

    QTemporaryDir m_copy;
};

// One call meets good, missing, broken and wrongly named entries together. The log follows the
// manifest, where The Prologue is the last good entry, while the answer has it first because
// sorting comes after loading. The log is compared whole, so each bad entry costs exactly one line
// and does not stop those behind it.
TEST_F(StoryLoaderServiceTest, ListsTheManifestsEpisodesThatReadSortedByOrder) {
    useFixture("listed");
    auto& loader = StoryLoaderService::instance();
    LogCapture log;
    const auto all = test::runTask(loader.getAllEpisodes());
    // Ties keep manifest order; an episode without an order sorts as 1.
    EXPECT_EQ(titles(*all), (std::vector<std::string>{"The Prologue", "The First", "The Second", "The Plain"}));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[StoryLoaderService] Loaded episode: The First",
                  "[StoryLoaderService] Error loading episode ep_missing: assets/story/episodes/ep_missing.json: the "
                  "file cannot be read",
                  "[StoryLoaderService] Loaded episode: The Second",
                  "[StoryLoaderService] Error loading episode ep_broken: order: expected an integer, found 1.5",
                  "[StoryLoaderService] Loaded episode: The Plain",
                  "[StoryLoaderService] Loaded episode: The Prologue",
                  "[StoryLoaderService] Error loading episode ../decks/x: not a valid episode id",
              }));

    log.clear();
    // This compares pointers, so an equal list built a second time would fail. The same holds for
    // the single episode below, which has to be the very object in the list.
    EXPECT_EQ(test::runTask(loader.getAllEpisodes()), all) << "built once, the same list after";
    const auto one = test::runTask(loader.loadEpisode("ep_one"));
    EXPECT_EQ(one, (*all)[1]) << "the cached object";
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(StoryLoaderServiceTest, RefusesIdsThatAreNotPlainNames) {
    useFixture("listed");
    LogCapture log;
    for (const std::string id : {"../decks/x", "a/b", "", "ep one", "ep_one.json", "..", "ep\\one"}) {
        SCOPED_TRACE(id);
        log.clear();
        EXPECT_EQ(test::runTask(StoryLoaderService::instance().loadEpisode(id)), nullptr);
        // The log is emptied for each id and compared whole, so the refusal is the one and only
        // line: no attempt to read a file is reported. The fixture does have an ep_one, so
        // "ep_one.json" is turned down for its form.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"[StoryLoaderService] Error loading episode " + id +
                                                         ": not a valid episode id"}));
    }
    EXPECT_TRUE(StoryLoaderService::isValidEpisodeId("ep_01-Awakening"));
}

// Covers both sides of the cache: a loaded episode hides later changes to its file, while a
// failure leaves nothing behind that would block the next try.
TEST_F(StoryLoaderServiceTest, ACachedEpisodeIsNotReadAgainAndAFailedOneIs) {
    useCopyOf("listed");
    auto& loader = StoryLoaderService::instance();
    LogSilence quiet;
    const auto first = test::runTask(loader.loadEpisode("ep_one"));
    ASSERT_TRUE(first);
    // The writer's answer is true on failure, so ASSERT_FALSE here means that the file was
    // written.
    ASSERT_FALSE(writeFileAtomically(episodeFile("ep_one"), R"({"id": "ep_one", "title": "Rewritten"})"));
    const auto again = test::runTask(loader.loadEpisode("ep_one"));
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->title, "The First");

    EXPECT_EQ(test::runTask(loader.loadEpisode("ep_missing")), nullptr);
    // The file appears only after the failed load, and no reset comes between, so the next call
    // has to go back to disk.
    ASSERT_FALSE(writeFileAtomically(episodeFile("ep_missing"), R"({"id": "ep_missing", "title": "Found"})"));
    const auto found = test::runTask(loader.loadEpisode("ep_missing"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, "Found");
}

TEST_F(StoryLoaderServiceTest, AManifestWithoutEpisodesFallsBackToTheTestEpisode) {
    useFixture("no_episodes");
    LogCapture log;
    const auto all = test::runTask(StoryLoaderService::instance().getAllEpisodes());
    EXPECT_EQ(titles(*all), (std::vector<std::string>{"The Test Episode"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[StoryLoaderService] Error loading episode manifest: episodes: required key is missing",
                               "[StoryLoaderService] Loaded episode: The Test Episode",
                           }));
    // Again a pointer comparison: a list built from the fallback is cached just like one built
    // from a good manifest.
    EXPECT_EQ(test::runTask(StoryLoaderService::instance().getAllEpisodes()), all) << "the fallback list is kept";
}

// Here the fallback fails as well, since ep_00_test cannot be loaded, and the answer is an empty
// list. That list must not be kept: after the manifest is repaired the same instance has to
// deliver The First without a reset.
TEST_F(StoryLoaderServiceTest, AnUnusableManifestWithoutTheTestEpisodeAnswersNothingAndTriesAgain) {
    useCopyOf("number_id");
    const std::string manifest = m_copy.filePath("assets/story/episodes/manifest.json").toStdString();
    ASSERT_FALSE(writeFileAtomically(manifest, R"({"episodes": "ep_one"})"));
    auto& loader = StoryLoaderService::instance();
    LogCapture log;
    EXPECT_TRUE(test::runTask(loader.getAllEpisodes())->empty());
    // Guards the index below, and expects at least one line for the manifest and one for the
    // fallback episode.
    ASSERT_GE(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0],
              "[StoryLoaderService] Error loading episode manifest: episodes: expected a list, found a string");
    EXPECT_TRUE(log.contains("[StoryLoaderService] Error loading episode ep_00_test: "));

    ASSERT_FALSE(writeFileAtomically(manifest, R"({"episodes": ["ep_one"]})"));
    EXPECT_EQ(titles(*test::runTask(loader.getAllEpisodes())), (std::vector<std::string>{"The First"}));
}

// Each broken manifest: a bad entry costs only itself, with its own line; a manifest that cannot
// serve at all gives the proving ground and the demo episodes present; an episode file claiming an
// id another file gave first is told with both files and left out.
TEST_F(StoryLoaderServiceTest, EachBrokenManifestKeepsTheGoodEpisodes) {
    const std::string prefix = "[StoryLoaderService] ";
    // Ends just before the JSON path of the entry, whose index counts from zero: "episodes[1]" is
    // the second entry.
    const std::string entry = prefix + "Skipped manifest entry assets/story/episodes/manifest.json ";
    const std::string wholeManifest = prefix + "Error loading episode manifest: ";
    const std::string secondDemo = prefix +
                                   "Skipped episode file assets/story/episodes/ep_demo_copy.json: its id ep_demo_a "
                                   "is already used by assets/story/episodes/ep_demo_a.json; the first is kept";
    const std::vector<std::string> listed = {"The Demo", "The Full Game"};
    // Replaces the listed episodes when the manifest cannot be used: The Full Game drops out and
    // The Proving Ground comes in.
    const std::vector<std::string> fallback = {"The Proving Ground", "The Demo"};
    struct Case {
        const char* file;
        // These lines must be present, but others may be too. Some fallback cases name only the
        // manifest error for that reason.
        std::vector<std::string> lines; // each found among the log's lines
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {"entry_a_number.json", {entry + "episodes[1]: expected an episode id, found 7"}, listed},
        {"entries_of_other_kinds.json",
         {entry + "episodes[1]: expected an episode id, found null",
          entry + "episodes[2]: expected an episode id, found an object"},
         listed},
        {"id_listed_twice.json",
         {entry + "episodes[2]: episode ep_demo_a is listed already; the first entry is kept"},
         listed},
        {"two_files_one_id.json", {secondDemo}, listed},
        {"truncated.json", {wholeManifest, secondDemo}, fallback},
        {"empty.json", {wholeManifest, secondDemo}, fallback},
        {"nul.json", {wholeManifest, secondDemo}, fallback},
        {"bad_utf8.json", {wholeManifest, secondDemo}, fallback},
        {"episodes_a_text.json", {wholeManifest + "episodes: expected a list, found a string"}, fallback},
        {"root_a_list.json", {wholeManifest}, fallback},
        {"ten_thousand_deep.json", {wholeManifest}, fallback},
    };
    const QStringList fixtures =
        QDir(QString::fromStdString(test::fixturePath("story_manifest/fail"))).entryList(QDir::Files, QDir::Name);
    // Only the counts are compared. A new fixture without a case fails here, and a case whose file
    // was renamed fails later, when it is copied.
    ASSERT_EQ(static_cast<size_t>(fixtures.size()), cases.size()) << "every fail fixture has its case";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Without this reset the list cached for the previous manifest would be returned and the
        // new root never read.
        StoryLoaderService::resetForTesting();
        QTemporaryDir root;
        const QString from = QString::fromStdString(test::fixturePath("story_manifest/assets"));
        QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString target = root.filePath("assets/" + QDir(from).relativeFilePath(file));
            QDir().mkpath(QFileInfo(target).path());
            ASSERT_TRUE(QFile::copy(file, target));
        }
        const QString manifest = root.filePath("assets/story/episodes/manifest.json");
        // QFile::copy refuses to overwrite, so a manifest that came with the shared assets has to
        // go first. The result is not checked, because there may be nothing to remove.
        QFile::remove(manifest);
        ASSERT_TRUE(QFile::copy(QString::fromStdString(test::fixturePath(std::string("story_manifest/fail/") + c.file)),
                                manifest));
        AssetBundle::setInstanceRoot(root.path().toStdString());
        LogCapture log;
        const auto all = test::runTask(StoryLoaderService::instance().getAllEpisodes());
        EXPECT_EQ(titles(*all), c.titles);
        for (const std::string& line : c.lines) {
            // Matches the start of a logged line. A case that gives only the general manifest
            // prefix therefore leaves the wording of the parser's reason open.
            const bool found = std::any_of(log.lines().begin(), log.lines().end(),
                                           [&](const std::string& logged) { return logged.rfind(line, 0) == 0; });
            EXPECT_TRUE(found) << line;
        }
        // Done while this round's folder still exists, as it is deleted at the end of the loop
        // body.
        AssetBundle::setInstanceRoot(executableFolder());
    }
}

TEST_F(StoryLoaderServiceTest, AnOversizedEpisodeFileIsRefusedUnparsed) {
    useCopyOf("listed");
    // Valid JSON, so only its size can be the reason for refusal. The title alone fills 4 * 1024 *
    // 1024 = 4194304 bytes, and the 29 characters around it bring the file to 4194333, just over
    // the limit.
    const std::string text = R"({"id": "ep_one", "title": ")" + std::string(4 * 1024 * 1024, 'x') + R"("})";
    ASSERT_FALSE(writeFileAtomically(episodeFile("ep_one"), text));
    LogCapture log;
    EXPECT_EQ(test::runTask(StoryLoaderService::instance().loadEpisode("ep_one")), nullptr);
    EXPECT_TRUE(log.contains("[StoryLoaderService] Error loading episode ep_one: assets/story/episodes/ep_one.json: "
                             "the file holds " +
                             std::to_string(text.size()) + " bytes, more than the 4194304 a story file may hold"));
}

TEST_F(StoryLoaderServiceTest, AMissingManifestFallsBackToo) {
    useFixture("no_manifest");
    LogCapture log;
    // The answer is dereferenced without a check: even with no manifest and no fallback episode it
    // has to be an empty list, not null.
    EXPECT_TRUE(test::runTask(StoryLoaderService::instance().getAllEpisodes())->empty());
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0], "[StoryLoaderService] Error loading episode manifest: "
                              "assets/story/episodes/manifest.json: the file cannot be read");
}

} // namespace
} // namespace zd
