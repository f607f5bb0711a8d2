/*
 * Tests the story save service against a temporary database and the saves folder beside it,
 * checking returned values as well as the files left on disk. The fixtures plant files directly,
 * run the service's tasks to completion with runTask, then look at the folder or the captured log.
 * Slots are checked for naming, numbering and meta, and the autosave for reseeding, for the split
 * of an older file and for import from SQLite tables. Marker files in the folder steer those last
 * two steps, so a test that repeats them uses a new folder or deletes the markers first. One test
 * forks and kills a writer at each step of a save.
 */
#include "services/story_save_service.h"

#include "data/database_test_support.h"
#include "services/story_save_io.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zd {
namespace {

namespace fs = std::filesystem;
using test::runTask;

// Members are built in declaration order, so m_db is ready before m_service. The order matters
// because storySavesDir() throws while the database factory is not set up.
class StorySaveTest : public ::testing::Test {
protected:
    // Asked afresh at each call instead of being stored, so the helpers follow a database that a
    // test opens for itself.
    fs::path dir() const { return fs::path(storySavesDir()); }
    // Writes straight to disk, past the service, so no backup or temporary file is made. The
    // unnamed stream closes at the end of the statement, which means the text is complete before
    // the next line runs.
    void put(const std::string& name, const std::string& text) const { std::ofstream(dir() / name) << text; }
    // Goes through the service's own reader, so names are checked and a first access to the folder
    // also triggers its cleanup. The kill test depends on that.
    std::optional<std::string> get(const std::string& name) const { return readStorySaveNow(name); }
    // Reads the disk directly, since a name with a slash in it, such as ".backup/x", is refused by
    // the story save functions.
    std::optional<std::string> backup(const std::string& name) const {
        return readWholeFile((dir() / ".backup" / name).string());
    }
    static StoryState inEpisode(const std::string& id) { return StoryState::initial().startEpisode(id); }

    test::TempDatabase m_db;
    StorySaveService m_service;
};

// Without the factory there is no folder to name, so storySavesDir() must throw rather than return
// some default. The factory is set up again at the end for whatever runs after the check.
TEST_F(StorySaveTest, SavesFolderIsBesideTheDatabasesFolderAndNeedsTheFactory) {
    EXPECT_EQ(fs::path(storySavesDir()), fs::path(appDataFolder()) / "story_saves");
    EXPECT_TRUE(fs::is_directory(dir()));
    DatabaseHelper::resetForTesting();
    EXPECT_ANY_THROW(storySavesDir());
    DatabaseHelper::initializeDatabaseFactory();
}

// The first write has nothing to preserve, so not even the .backup folder appears. The second
// moves the earlier text aside: the file holds "second" and its .bak holds "first".
TEST_F(StorySaveTest, SafeWriteKeepsThePreviousTextAsBackup) {
    runTask(writeStorySave("story_autosave.json", "first"));
    EXPECT_FALSE(fs::exists(dir() / ".backup"));
    runTask(writeStorySave("story_autosave.json", "second"));
    EXPECT_EQ(get("story_autosave.json"), "second");
    EXPECT_EQ(backup("story_autosave.json.bak"), "first");
    EXPECT_FALSE(fs::exists(dir() / "story_autosave.json.tmp"));
}

TEST_F(StorySaveTest, NamesFromOutsideNeverLeaveTheFolder) {
    // Covers a parent path, the empty name, both dot names and both kinds of slash. The backslash
    // is refused too, although it is an ordinary file name character on POSIX systems.
    for (const std::string name : {"../escape.json", "", ".", "..", "a/b.json", "a\\b.json"}) {
        EXPECT_THROW(runTask(writeStorySave(name, "x")), std::invalid_argument) << name;
        EXPECT_THROW(runTask(readStorySave(name)), std::invalid_argument) << name;
        EXPECT_THROW(runTask(deleteStorySave(name)), std::invalid_argument) << name;
    }
    // If "../escape.json" had been joined to the folder unchecked, the file would have landed
    // here, one level up.
    EXPECT_FALSE(fs::exists(dir().parent_path() / "escape.json"));
}

TEST_F(StorySaveTest, WriteFailuresReachTheCallerAndKeepTheOldFile) {
    // A slot target that is a folder: the rename fails and the folder stays.
    fs::create_directory(dir() / "slot_1.json");
    // The new text cannot be renamed over a folder, and the error has to come out of the task
    // instead of being swallowed.
    EXPECT_ANY_THROW(runTask(m_service.saveToSlot(1, StoryState::initial())));
    EXPECT_TRUE(fs::is_directory(dir() / "slot_1.json"));

    // A temporary name taken by a folder: the old file keeps its text.
    runTask(writeStorySave("slot_2.json", "old"));
    // The temporary name carries the process id: process 4321 would write slot_2.json.4321.tmp. A
    // folder under that name makes the write fail before slot_2.json is touched, so "old" is still
    // readable afterwards.
    fs::create_directory(dir() / ("slot_2.json." + std::to_string(::getpid()) + ".tmp"));
    EXPECT_ANY_THROW(runTask(writeStorySave("slot_2.json", "new")));
    EXPECT_EQ(get("slot_2.json"), "old");
}

TEST_F(StorySaveTest, SavesFolderTakenByAPlainFileFailsEveryWrite) {
    // The path is kept in a variable so that the later lines need not ask storySavesDir() again
    // while a plain file sits in its place.
    const fs::path folder = dir();
    fs::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    EXPECT_ANY_THROW(runTask(writeStorySave("story_autosave.json", "x")));
    EXPECT_ANY_THROW(runTask(m_service.saveAutosave(StoryState::initial())));
    // The file in the way must be neither deleted nor overwritten to make room for a folder.
    EXPECT_EQ(readWholeFile(folder.string()), "not a folder");
}

// Of everything planted, one entry qualifies. The .tmp and .txt files have the wrong ending,
// folder.json has the right ending but is a directory, and slot_9.json lies one level down, which
// the listing does not enter.
TEST_F(StorySaveTest, ListingHoldsOnlyPlainJsonFiles) {
    put("slot_1.json", "{}");
    put("slot_1.json.tmp", "{}");
    put("notes.txt", "");
    fs::create_directory(dir() / "folder.json");
    fs::create_directory(dir() / ".backup");
    put(".backup/slot_9.json", "{}");
    EXPECT_EQ(runTask(listStorySaveFiles()), std::vector<std::string>{"slot_1.json"});
}

// The part between "slot_" and ".json" must be digits alone. Leading zeros are fine, so 007 gives
// 7. The largest int64 still fits, while the twenty-digit number gives nothing instead of wrapping
// round. Signs are refused and the letter case has to match.
TEST_F(StorySaveTest, SlotIdsComeFromTheWholeName) {
    const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
        {"slot_3.json", 3},
        {"slot_007.json", 7},
        {"slot_9223372036854775807.json", INT64_MAX},
        {"slot_99999999999999999999.json", std::nullopt},
        {"slot_3.json.tmp", std::nullopt},
        {"slot_a.json", std::nullopt},
        {"SLOT_1.JSON", std::nullopt},
        {"slot_1.json.bak", std::nullopt},
        {"save_2.json", std::nullopt},
        {"slot_.json", std::nullopt},
        {"slot_-1.json", std::nullopt},
        {"slot_+1.json", std::nullopt},
    };
    for (const auto& [name, id] : cases) {
        EXPECT_EQ(StorySaveService::slotIdOf(name), id) << name;
    }
}

TEST_F(StorySaveTest, EnvelopeHoldsItsKeysInOrder) {
    // The last startEpisode makes ep_01_awakening current whatever completing ep_00_test did to
    // the position. The meta should then show that episode and one completed.
    StoryState state = inEpisode("ep_01_awakening").completeEpisode("ep_00_test", true).startEpisode("ep_01_awakening");
    const Json envelope = Json::parse(StorySaveService::encode(state, "Mine"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : envelope.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "savedAt", "meta", "state"}));
    EXPECT_EQ(envelope["schemaVersion"], 2);
    // Both sides are compared as dumped text, so the order of the keys counts as well as their
    // values. In an envelope encoded from a state alone, createdAt equals savedAt, while
    // lastPlayedAt comes from the state.
    EXPECT_EQ(envelope["meta"].dump(), Json::parse(R"({"slotName":"Mine","currentEpisodeId":"ep_01_awakening",
        "episodesCompleted":1,"createdAt":)" + envelope["savedAt"].dump() +
                                                   R"(,"lastPlayedAt":")" + formatLocalIsoTime(state.lastPlayedAt) +
                                                   R"("})")
                                           .dump());
    EXPECT_EQ(StorySaveService::decodeState(StorySaveService::encode(state)), state);
    // A line break and two spaces before the key show that the file is written indented.
    EXPECT_NE(StorySaveService::encode(state).find("\n  \"savedAt\""), std::string::npos);
}

// A slot file may hold the state alone, without the envelope around it. Slot 5 has no file, and
// that is reported as an empty result, not as an error.
TEST_F(StorySaveTest, BareStateFileLoadsAsThatState) {
    const StoryState state = inEpisode("ep_demo_tutorial");
    put("slot_4.json", state.toJson().dump());
    EXPECT_EQ(runTask(m_service.loadSlot(4)), state);
    EXPECT_EQ(runTask(m_service.loadSlot(5)), std::nullopt);
}

TEST_F(StorySaveTest, BrokenSavesAreRejectedWithAClearError) {
    const fs::path folder = test::fixturePath("story_save/fail");
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        try {
            StorySaveService::decodeState(text);
            ADD_FAILURE() << entry.path().filename() << " was accepted";
        } catch (const std::exception& error) {
            // More than ten characters is a rough test that the message says something, without
            // tying the samples to exact wording.
            EXPECT_GT(std::string(error.what()).size(), 10u) << entry.path().filename();
        }
        ++seen;
    }
    // Guards against an empty or wrongly placed fixture folder, where the loop would pass without
    // checking a thing.
    EXPECT_GE(seen, 4);
}

// A new number is one above the highest number found in the file names, readable or not. Here the
// names give 1, 2, 5, 7 and 8, so the next is 9; the gaps at 3, 4 and 6 are not filled, and
// slot_x.json has no number to count.
TEST_F(StorySaveTest, SlotsAreNumberedAboveEverySlotFilePresent) {
    for (int64_t n : {1, 2, 5}) {
        runTask(m_service.saveToSlot(n, StoryState::initial()));
    }
    put("slot_x.json", "{}");
    put("slot_7.json", "not json");
    // This is valid JSON, but its slotName is a number, so the slot fails while its meta is read
    // rather than while it is parsed.
    put("slot_8.json", R"({"meta": {"slotName": 3}})");
    LogCapture log;
    // The unreadable 7 and 8 are not listed, but their numbers stay taken: the new slot is 9.
    SaveSlot created = runTask(m_service.createSlot("Camp", inEpisode("ep_01_awakening")));
    EXPECT_EQ(created.id, 9);
    EXPECT_EQ(created.slotName, "Camp");
    EXPECT_EQ(created.currentEpisodeId, "ep_01_awakening");
    std::vector<int64_t> ids;
    for (const SaveSlot& slot : runTask(m_service.listSlots())) {
        ids.push_back(slot.id);
    }
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 5, 9}));
    EXPECT_TRUE(log.contains("[StorySave] Slot slot_7.json not offered: "));
    EXPECT_TRUE(log.contains("[StorySave] Slot slot_8.json not offered: "));
    EXPECT_EQ(get("slot_7.json"), "not json");
    // With 9 deleted, the highest number left is 8, so the next slot gets 9 again. Created without
    // a name, it is shown as "Save 9".
    runTask(m_service.deleteSlot(9));
    EXPECT_EQ(runTask(m_service.createSlot(std::nullopt, StoryState::initial())).id, 9);
    EXPECT_EQ(runTask(m_service.listSlots()).back().slotName, "Save 9");
}

// Every broken save, as a slot beside a good one and as the autosave: the slot is not offered and
// told, keeps its file and its number; the autosave is told, kept aside, and a fresh story starts.
TEST_F(StorySaveTest, EachBrokenSaveIsToldAndKeptAside) {
    // Lies above the application data folder and holds a perfectly good save, so a link to it can
    // only be refused because of where it points. The inner block below closes the stream before
    // the file is used.
    const fs::path outside = fs::path(appDataFolder()).parent_path() / "outside.json";
    { std::ofstream(outside) << StorySaveService::encode(inEpisode("ep_01_awakening"), "Slot From Outside"); }
    struct Case {
        std::string name;
        // Puts the broken save at the path it is given. Each case calls it twice, once for
        // slot_2.json and once for the autosave.
        std::function<void(const fs::path&)> plant;
        std::string reason;              // the start of the reason's text, when it matters
        std::optional<std::string> kept; // the text kept aside, when it is a file's
    };
    std::vector<Case> cases;
    for (const auto& entry : fs::directory_iterator(test::fixturePath("story_save/fail"))) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        cases.push_back({entry.path().filename().string(),
                         [text](const fs::path& at) { std::ofstream(at, std::ios::binary) << text; }, "", text});
    }
    // Stops the test if the samples were not found, since the loop would otherwise cover little
    // more than the two cases added below.
    ASSERT_GE(cases.size(), 10u);
    cases.push_back({"a folder", [](const fs::path& at) { fs::create_directory(at); }, "", std::nullopt});
    cases.push_back({"a link outside", [&](const fs::path& at) { fs::create_symlink(outside, at); },
                     ", outside the saves folder: refused", std::nullopt});
    const std::string good = StorySaveService::encode(inEpisode("ep_01_awakening"), "Good");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with an empty folder. Markers, backups or slots left by the case before
        // would change the numbering and the autosave's path.
        fs::remove_all(dir());
        fs::create_directories(dir());
        put("slot_1.json", good);
        c.plant(dir() / "slot_2.json");
        LogCapture log;
        const auto listed = runTask(m_service.listSlots());
        // An ASSERT, because the next line indexes the list.
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].slotName, "Good");
        EXPECT_TRUE(log.contains("[StorySave] Slot slot_2.json not offered: "));
        EXPECT_TRUE(log.contains(c.reason));
        // Slot 2 is not listed but its file still holds the number, so the new slot is 3 and the
        // broken file is not overwritten.
        EXPECT_EQ(runTask(m_service.createSlot(std::nullopt, StoryState::initial())).id, 3);
        if (c.kept) {
            EXPECT_EQ(get("slot_2.json"), c.kept);
        }

        // The same as the autosave.
        fs::remove_all(dir() / ".backup");
        // Removes a link itself and not its target, so the file outside survives. A plain remove
        // is also enough for the planted folder, because it is empty.
        fs::remove(dir() / "slot_2.json");
        fs::remove(dir() / "story_autosave.json");
        c.plant(dir() / "story_autosave.json");
        // The lines about slot_2.json are dropped, so the check below can only match what loading
        // the autosave logs.
        log.clear();
        const StoryState loaded = runTask(m_service.loadAutosave());
        EXPECT_EQ(loaded.currentPosition, std::nullopt) << "a fresh story";
        // For a sample with no text at all, the test asks for no log line and no kept copy: there
        // is nothing in it to lose.
        const bool blank = c.kept && c.kept->empty();
        if (!blank) {
            EXPECT_TRUE(log.contains("[StorySave] story_autosave.json ")) << "told";
            const fs::path aside = dir() / ".backup" / "story_autosave.json.unreadable";
            // symlink_status looks at the entry itself. The refused link is kept aside as a link,
            // and following it would test the file outside instead.
            EXPECT_TRUE(fs::exists(fs::symlink_status(aside)));
            if (c.kept) {
                EXPECT_EQ(readWholeFile(aside.string()), c.kept);
            }
        }
        // Again without following links: the fresh story must have replaced a planted link or
        // folder, not been written through it.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir() / "story_autosave.json"))) << "saved afresh";
    }
    const std::optional<std::string> outsideText = readWholeFile(outside.string());
    ASSERT_TRUE(outsideText) << "the file outside is left where it is";
    // Had the autosave been written through the link, the slot name would be gone from this text.
    EXPECT_NE(outsideText->find("Slot From Outside"), std::string::npos);
}

TEST_F(StorySaveTest, ALinkInsideTheFolderStillReads) {
    put("slot_1.json", StorySaveService::encode(StoryState::initial(), "Linked"));
    // The relative target is resolved from the folder that holds the link, so it stays inside and
    // is allowed. Both names then count as slots.
    fs::create_symlink("slot_1.json", dir() / "slot_2.json");
    EXPECT_EQ(runTask(m_service.listSlots()).size(), 2u);
}

// A process killed at each step of a save, and the folder as the next start finds it: the old
// text or the new one, no temporary left, no empty backup.
TEST_F(StorySaveTest, AKillAtAnyStepOfASaveLeavesTheOldOrTheNewFile) {
    // The steps of a write over an existing file: its backup's four, then its own four.
    constexpr int kSteps = 9;
    for (const std::string name : {std::string(StorySaveService::kStoryAutosave), StorySaveService::slotFile(1)}) {
        // One round more than there are steps: in round 10 the child is not killed and finishes
        // its save.
        for (int killAt = 1; killAt <= kSteps + 1; ++killAt) {
            SCOPED_TRACE(name + " killed at step " + std::to_string(killAt));
            fs::remove_all(dir());
            // Two writes give the save a text, "old", and a backup, "oldest", so the third write
            // in the child goes through the backup steps as well as its own.
            writeStorySaveNow(name, "oldest");
            writeStorySaveNow(name, "old");
            // The child gets its own copy of the process, so its hook and step counter do not
            // touch the parent.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int reached = 0;
                setStorySaveStepHookForTesting([&](std::string_view) {
                    // SIGKILL cannot be caught, so no destructor or handler tidies up and the
                    // folder stays as a sudden death would leave it. The child otherwise ends with
                    // _exit, which skips the fixture's cleanup and keeps it from running on into
                    // the rest of the tests.
                    if (++reached == killAt) {
                        ::raise(SIGKILL);
                    }
                });
                try {
                    writeStorySaveNow(name, "new");
                } catch (...) {
                }
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // Also pins the number of steps. With a tenth step, round 10 would end in a signal;
            // with only eight, round 9 would end normally.
            EXPECT_EQ(WIFSIGNALED(status), killAt <= kSteps);

            // The parent has already opened this folder during the writes above. Forgetting that
            // makes the following get() act like the first access after a restart, which is when
            // leftovers are removed.
            forgetOpenedStorySaveFoldersForTesting();
            // Must exist before get(), because the cleanup logs during that call.
            LogCapture log;
            const std::optional<std::string> text = get(name);
            ASSERT_TRUE(text);
            EXPECT_TRUE(*text == "old" || *text == "new") << *text;
            for (const fs::path folder : {dir(), dir() / ".backup"}) {
                for (const auto& entry : fs::directory_iterator(folder)) {
                    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
                }
            }
            // The backup must be whole too: still the earlier one, or already the text being
            // replaced, but not missing or empty.
            const std::optional<std::string> kept = backup(name + ".bak");
            ASSERT_TRUE(kept);
            EXPECT_TRUE(*kept == "oldest" || *kept == "old") << *kept;
            // The first range falls in the backup's write and the second in the save's own write,
            // each of which goes through a temporary file. In the other rounds no cleanup line is
            // required.
            const bool temporaryLeft = (killAt >= 1 && killAt <= 3) || (killAt >= 6 && killAt <= 8);
            if (temporaryLeft) {
                EXPECT_TRUE(log.contains("[StorySave] Removed leftover temporary file ")) << "a temporary was left";
            }
        }
    }
}

// One above INT64_MAX cannot be represented, so createSlot has to refuse. The count of one
// afterwards shows that the refused call left no slot behind.
TEST_F(StorySaveTest, TheLargestSlotNumberHasNoSuccessor) {
    runTask(m_service.saveToSlot(INT64_MAX, StoryState::initial()));
    EXPECT_THROW(runTask(m_service.createSlot("x", StoryState::initial())), std::runtime_error);
    EXPECT_EQ(runTask(m_service.listSlots()).size(), 1u);
}

TEST_F(StorySaveTest, SlotMetaTakesItsDefaults) {
    const std::string savedAt = "2026-03-04T05:06:07.000";
    // Only episodesCompleted is given, and 2.7 is cut to 2. The name comes from the slot number
    // and lastPlayedAt falls back to savedAt. The next file shows that a null meta is accepted
    // like an absent one.
    put("slot_4.json", R"({"savedAt": ")" + savedAt + R"(", "meta": {"episodesCompleted": 2.7}})");
    put("slot_5.json", R"({"savedAt": ")" + savedAt + R"(", "meta": null})");
    const auto listed = runTask(m_service.listSlots());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].slotName, "Save 4");
    EXPECT_EQ(listed[0].episodesCompleted, 2);
    EXPECT_EQ(listed[0].currentEpisodeId, std::nullopt);
    EXPECT_EQ(formatLocalIsoTime(listed[0].lastPlayedAt), savedAt);
    EXPECT_EQ(listed[1].slotName, "Save 5");

    // A missing value has a default, but one of the wrong kind is an error, as is a document that
    // is not an object.
    for (const std::string text :
         {R"({"meta": []})", R"({"meta": {"slotName": 1}})", R"({"meta": {"currentEpisodeId": {}}})",
          R"({"meta": {"episodesCompleted": "2"}})", R"({"savedAt": 5})", R"([])"}) {
        EXPECT_ANY_THROW(StorySaveService::slotMetaFrom(1, Json::parse(text))) << text;
    }
}

TEST_F(StorySaveTest, SavingIntoASlotKeepsItsNameAndCreationTime) {
    const SaveSlot created = runTask(m_service.createSlot("Before the gate", StoryState::initial()));
    const Json first = Json::parse(*get(StorySaveService::slotFile(created.id)));
    const StoryState played = inEpisode("ep_01_awakening");
    // Saving passes only a state, so the name and creation time have to be carried over from the
    // file already there. The rename does the reverse and must leave the state as it was played.
    runTask(m_service.saveToSlot(created.id, played));
    runTask(m_service.renameSlot(created.id, "After the gate"));
    const Json last = Json::parse(*get(StorySaveService::slotFile(created.id)));
    EXPECT_EQ(last["meta"]["createdAt"], first["meta"]["createdAt"]);
    EXPECT_EQ(last["meta"]["slotName"], "After the gate");
    EXPECT_EQ(runTask(m_service.loadSlot(created.id)), played);
    // Renaming a slot that does not exist passes quietly and must not create a file for it.
    runTask(m_service.renameSlot(42, "nobody"));
    EXPECT_FALSE(get("slot_42.json"));
}

TEST_F(StorySaveTest, AutosaveReseedsAMissingOrUnreadableFile) {
    LogCapture log;
    const StoryState fresh = runTask(m_service.loadAutosave());
    EXPECT_EQ(fresh.episodeProgress.size(), StoryState::initial().episodeProgress.size());
    // The first load wrote what it returned, so the second reads the same story back instead of
    // starting another.
    EXPECT_EQ(runTask(m_service.loadAutosave()), fresh);
    EXPECT_EQ(get(".demo_split_done"), "done");

    put("story_autosave.json", "{ broken");
    const StoryState reseeded = runTask(m_service.loadAutosave());
    EXPECT_EQ(reseeded.currentPosition, std::nullopt);
    EXPECT_TRUE(log.contains("[StorySave] story_autosave.json unreadable ("));
    EXPECT_TRUE(log.contains(") — reseeding"));
    // The broken text survives the writes that follow.
    runTask(m_service.saveAutosave(reseeded));
    // Two saves are enough to push the ordinary .bak through a full turn. The broken text has a
    // name of its own, ending in .unreadable, so that rotation does not overwrite it.
    runTask(m_service.saveAutosave(reseeded));
    EXPECT_EQ(backup("story_autosave.json.unreadable"), "{ broken");
    // The story profile never imports.
    EXPECT_FALSE(get(".migrated_from_sqlite"));
}

TEST_F(StorySaveTest, DemoSplitMovesTheOldAutosaveOnce) {
    struct Case {
        bool demoPresent;
        bool moves;
    };
    // An older autosave.json moves into the demo profile only if that profile has no file yet.
    // Otherwise both files stay and the demo's own state is loaded.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.demoPresent);
        // A new database for each case brings a new saves folder, without the split marker the
        // first case leaves behind.
        test::TempDatabase db;
        const StoryState old = inEpisode("ep_01_awakening");
        put("autosave.json", old.toJson().dump());
        const StoryState demo = inEpisode("ep_demo_tutorial");
        if (c.demoPresent) {
            put("demo_autosave.json", StorySaveService::encode(demo));
        }
        // Marks the SQLite import as settled, so the state loaded below comes from one of the two
        // files.
        put(".migrated_from_sqlite", "no legacy save");
        StorySaveService service;
        service.setAutosaveFile("demo_autosave.json");
        LogCapture log;
        EXPECT_EQ(runTask(service.loadAutosave()), c.moves ? old : demo);
        EXPECT_EQ(get("autosave.json").has_value(), !c.moves);
        EXPECT_EQ(log.contains("[StorySave] split pre-existing autosave → demo profile"), c.moves);
        // The marker is written whether or not anything was moved.
        EXPECT_EQ(get(".demo_split_done"), "done");
    }
}

// Fills the old SQLite story tables and lets the service turn them into files. It switches to the
// demo autosave because the story profile does not import.
class LegacyImportTest : public StorySaveTest {
protected:
    LegacyImportTest() {
        m_service.setAutosaveFile("demo_autosave.json");
        m_sql = runTask(m_db.db().database());
    }
    void exec(const std::string& sql, const std::vector<std::string>& args = {}) {
        SQLite::Statement statement(*m_sql, sql);
        // SQLite numbers its parameters from 1, hence the i + 1. Each argument is bound as text.
        for (std::size_t i = 0; i < args.size(); ++i) {
            statement.bind(static_cast<int>(i + 1), args[i]);
        }
        statement.exec();
    }
    // Borrowed from m_db and not to be deleted here. As a base class member, m_db outlives this
    // pointer.
    SQLite::Database* m_sql = nullptr;
};

TEST_F(LegacyImportTest, StoryTablesBecomeFiles) {
    const StoryState old = inEpisode("ep_01_awakening").withFlag("met_the_ferryman");
    exec("INSERT INTO story_state (state_id, state_data) VALUES (1, ?)", {old.toJson().dump()});
    // Only rows with is_unlocked set reach the imported state, so 'never' must be absent from the
    // set checked below.
    exec("INSERT INTO story_achievements (achievement_id, is_unlocked) VALUES ('first_win', 1), ('never', 0)");
    exec("INSERT INTO story_gallery (gallery_id, is_unlocked) VALUES ('cg_gate', 1)");
    // The NULL name in slot 4 is replaced by the usual default, "Save 4".
    exec("INSERT INTO story_save_slots (slot_id, slot_name, state_data) VALUES (3, 'Old camp', ?), (4, NULL, ?)",
         {old.toJson().dump(), StoryState::initial().toJson().dump()});
    // An unreadable autosave does not block the import; the old tables are preferred to a fresh
    // story.
    put("demo_autosave.json", "not json");
    LogCapture log;
    const StoryState imported = runTask(m_service.loadAutosave());
    // Flags are compared rather than whole states, because the import adds the achievements and
    // gallery entries from their own tables and the result differs from the stored state.
    EXPECT_EQ(imported.flags, old.flags);
    EXPECT_EQ(imported.unlockedAchievements, InsertionOrderedSet{"first_win"});
    EXPECT_EQ(imported.unlockedGallery, InsertionOrderedSet{"cg_gate"});
    EXPECT_EQ(get(".migrated_from_sqlite"), "imported");
    EXPECT_TRUE(log.contains("[StorySave] imported legacy SQLite save → demo_autosave.json"));
    EXPECT_EQ(StorySaveService::decodeState(*get("demo_autosave.json")), imported);
    const auto listed = runTask(m_service.listSlots());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].slotName, "Old camp");
    EXPECT_EQ(listed[1].slotName, "Save 4");
    EXPECT_EQ(runTask(m_service.loadSlot(3))->flags, old.flags);
}

TEST_F(LegacyImportTest, NothingToImportWritesItsMarker) {
    // An empty object, with or without spaces round it, and blank text all count as having no
    // legacy save.
    for (const std::string data : {"{}", " {} ", "  "}) {
        SCOPED_TRACE(data);
        exec("INSERT OR REPLACE INTO story_state (state_id, state_data) VALUES (1, ?)", {data});
        // The marker and the autosave of the round before must both go, or the load would find
        // them and not reach the import.
        fs::remove(dir() / ".migrated_from_sqlite");
        fs::remove(dir() / "demo_autosave.json");
        const StoryState loaded = runTask(m_service.loadAutosave());
        EXPECT_EQ(loaded.currentPosition, std::nullopt);
        EXPECT_EQ(get(".migrated_from_sqlite"), "no legacy save");
    }
}

TEST_F(LegacyImportTest, BrokenLegacyDataIsTriedAgainLater) {
    // Valid JSON with flags of the wrong kind, so the import fails while the state is read. The
    // failure is logged and leaves no marker, unlike the case of having nothing to import.
    exec("INSERT INTO story_state (state_id, state_data) VALUES (1, ?)", {R"({"flags": 5})"});
    LogCapture log;
    const StoryState loaded = runTask(m_service.loadAutosave());
    EXPECT_EQ(loaded.currentPosition, std::nullopt);
    EXPECT_TRUE(log.contains("[StorySave] legacy import skipped: "));
    EXPECT_FALSE(get(".migrated_from_sqlite"));
    // The fresh autosave is there now, so the import is not reached again.
    EXPECT_TRUE(get("demo_autosave.json"));
}

} // namespace
} // namespace zd
