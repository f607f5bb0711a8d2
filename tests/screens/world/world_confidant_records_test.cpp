// The world's confidants: the file reader with its defaults and refusals, the folder's list sorted
// by name, and the rank each confidant shows from the world vars.

#include "screens/world/world_confidant_records.h"

#include "data/database_test_support.h"
#include "platform/log.h"
#include "screens/world/world_map_models.h"
#include "support/test_support.h"

#include <QDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::runTask;

// Ranks and records are tested along separate paths. JSON reaches the reader either as text passed
// to Confidant::fromJsonText, with confidantFixtureText supplying whole fixture files, or through
// a temporary asset root that loadConfidants reads inside runTask. For ranks, wholeNumberVars
// first turns the world vars into integers, and rankIn then looks up "link." plus the confidant's
// id in that map. The folder tests fill their root before loading, because the list is built from
// what is on disk at that moment.
std::string confidantFixtureText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WorldConfidantTest, FilesAreReadWithDefaultsOrRefusedNamingTheFile) {
    const Confidant full = Confidant::fromJsonText(
        R"({"id": "mira", "name": "Mira", "arcana": "The Star", "romance": true, "extra": 1})", "c.json");
    EXPECT_EQ(full, (Confidant{"mira", "Mira", "The Star", true}));
    // A missing name reads as a question mark, while an empty object equals a default Confidant
    // and is not refused.
    const Confidant onlyId = Confidant::fromJsonText(R"({"id": "x"})", "c.json");
    EXPECT_EQ(onlyId, (Confidant{"x", "?", "", false}));
    EXPECT_EQ(Confidant::fromJsonText("{}", "c.json"), Confidant{});

    const QDir fails(QString::fromStdString(test::fixturePath("world_confidant/fail")));
    const QStringList names = fails.entryList({"*.json"}, QDir::Files, QDir::Name);
    // With no fixtures the loop below would pass without checking anything.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        const std::string source = "assets/confidants/" + name.toStdString();
        try {
            (void)Confidant::fromJsonText(confidantFixtureText(fails.filePath(name).toStdString()), source);
            ADD_FAILURE() << name.toStdString() << " was read";
        } catch (const WorldDataError& error) {
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means the message begins with the source path.
            EXPECT_EQ(std::string(error.what()).rfind(source + ": ", 0), 0u) << error.what();
        }
    }
}

TEST(WorldConfidantTest, TheFolderIsListedByNameInCharacterCodeOrderSkippingBrokenFiles) {
    test::TempAssetRoot root;
    root.write("assets/confidants/a.json", R"({"id": "anna", "name": "anna"})");
    root.write("assets/confidants/b.json", R"({"id": "zed", "name": "Zed", "romance": true})");
    // A wrongly typed romance and, in the next file, cut-off JSON each cost only their own entry;
    // the load goes on.
    root.write("assets/confidants/c.json", R"({"id": "broken", "romance": "often"})");
    root.write("assets/confidants/d.json", "{");
    root.write("assets/confidants/e.json", R"({"id": "bo", "name": "Bo"})");
    root.write("assets/confidants/f.json", R"({"id": "bo", "name": "Another Bo"})");
    root.write("assets/confidants/notes.txt", R"({"id": "notes"})");
    // This folder differs from the real one in its last letter only, so a loose path match would
    // let "elsewhere" in.
    root.write("assets/confidantz/f.json", R"({"id": "elsewhere"})");
    LogCapture log;
    const std::vector<Confidant> confidants = runTask(loadConfidants());
    std::vector<std::string> ids;
    for (const Confidant& c : confidants) {
        ids.push_back(c.id);
    }
    // Capitals have lower codes than small letters: B is 66, Z is 90 and a is 97, which puts anna
    // last.
    EXPECT_EQ(ids, (std::vector<std::string>{"bo", "zed", "anna"}));
    // The ids alone cannot tell which of the two files with id bo survived; the name can.
    EXPECT_EQ(confidants.front().name, "Bo");
    EXPECT_TRUE(log.contains("[WorldData] Warning: skipped confidant assets/confidants/f.json: its id bo is already "
                             "used by assets/confidants/e.json; the first is kept"));
}

TEST(WorldConfidantTest, WithoutAnyFileTheListIsEmpty) {
    test::TempAssetRoot root;
    root.write("assets/items/herb.json", R"({"id": "herb"})");
    EXPECT_TRUE(runTask(loadConfidants()).empty());
}

TEST(WorldConfidantTest, RanksComeFromWholeNumberVarsHeldInZeroToTen) {
    const Json vars = {
        {"link.a", 3},      {"link.b", 12},   {"link.c", -3}, {"link.d", 3.7},   {"link.e", -0.5},
        {"link.f", "nine"}, {"link.g", true}, {"cycle", 4},   {"link.h", 1e300}, {"link.i", 18446744073709551615ULL}};
    const auto whole = wholeNumberVars(vars);
    // Text and booleans get no entry at all, rather than an entry of 0.
    EXPECT_FALSE(whole.contains("link.f"));
    EXPECT_FALSE(whole.contains("link.g"));
    EXPECT_EQ(whole.at("cycle"), 4);
    // Fractions are cut towards zero, so 3.7 gives 3 and -0.5 gives 0; values beyond int64_t stop
    // at its maximum.
    EXPECT_EQ(whole.at("link.d"), 3);
    EXPECT_EQ(whole.at("link.e"), 0);
    EXPECT_EQ(whole.at("link.h"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(whole.at("link.i"), std::numeric_limits<int64_t>::max());
    const struct {
        const char* id;
        int64_t rank;
    } cases[] = {{"a", 3}, {"b", 10}, {"c", 0}, {"d", 3}, {"e", 0}, {"f", 0}, {"g", 0}, {"h", 10}, {"none", 0}};
    // Clamping turns 12 into 10 and -3 into 0, and an id without an entry, such as f or none,
    // ranks 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Confidant confidant;
        confidant.id = c.id;
        EXPECT_EQ(confidant.rankIn(whole), c.rank);
    }
    EXPECT_TRUE(wholeNumberVars(Json::array()).empty());
}

} // namespace
} // namespace zd
