// Whole story episodes played headless through the story controller: battles fought by two
// computer players with the story bridge attached, soul attacks in the soul simulation, the real
// progress service over a throwaway local data folder, and the shipped assets. Only the person is
// scripted (support/story_script_host).

#include "data/database_helper.h"
#include "data/database_test_support.h"
#include "game/sim/headless_match.h"
#include "game/story/player_vitals.h"
#include "game/story/story_controller.h"
#include "game/story/story_variables.h"
#include "models/shipped_card_set.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "screens/debug/scenarios/scenario_definitions.h"
#include "services/soul_attack_library.h"
#include "services/story_loader_service.h"
#include "services/story_progress_service.h"
#include "support/story_script_host.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

namespace fs = std::filesystem;

// Loads the shipped cards on the first call and keeps them for the life of the process; later
// calls get a copy of the same list, in the order champions, castles, deck cards. A failed load is
// reported in whichever test called first. After that the pool stays empty and no further error is
// raised here, so look at the earliest failure.
std::vector<CardModelPtr> storyRunCardPool() {
    static const std::vector<CardModelPtr> pool = [] {
        std::string error;
        const std::optional<HeadlessCardSet> set = HeadlessCardSet::load(test::shippedAssets(), &error);
        EXPECT_TRUE(set.has_value()) << error;
        std::vector<CardModelPtr> cards;
        // EXPECT_TRUE records a failure and carries on, so the optional has to be tested again
        // before it is read.
        if (set) {
            cards = set->champions;
            cards.insert(cards.end(), set->castles.begin(), set->castles.end());
            cards.insert(cards.end(), set->deckCards.begin(), set->deckCards.end());
        }
        return cards;
    }();
    return pool;
}

// Fixture for every episode test. The parameter is an episode id and reaches only the TEST_P
// cases; the TEST_F cases share the set-up but name their episode themselves and must not call
// GetParam. Each test starts as a new player, and what carries over between two runs inside one
// test depends on whether it calls resetStores, freshData or neither.
class StoryEpisodesHeadless : public ::testing::TestWithParam<std::string> {
protected:
    StoryEpisodesHeadless() { freshData(); }
    ~StoryEpisodesHeadless() override {
        // The stores go before the database beneath them, the same order as in freshData, and the
        // next test finds nothing of this one in memory.
        resetStores();
        m_database.reset();
    }
    // Drops the process-wide stores, so that only the files remain.
    static void resetStores() {
        // These stores are shared by the whole process, so a new one that the runs fill belongs in
        // this list too; left out, it would carry its content from one test into the next and make
        // results depend on test order.
        StoryProgressService::resetInstance();
        StoryLoaderService::resetForTesting();
        StoryVariablesCatalog::resetForTesting();
        SoulAttackLibrary::clearCache();
        ScenarioLibrary::resetForTesting();
        Preferences::resetInstance();
    }
    // A new player: empty data folder, no store holding anything.
    void freshData() {
        resetStores();
        // The old database object is destroyed before the new one is built, so the two never exist
        // side by side.
        m_database.reset();
        m_database.emplace();
    }

    // What one playthrough left behind, copied out of the host because host and controller are
    // both gone when play returns. An empty victory means the host reported no result, and then
    // the episode is not recorded as completed. The failure text is filled only for a loaded
    // episode that did not finish; a failed load leaves it empty with finished false.
    struct Run {
        bool finished = false;
        std::vector<std::string> transcript;
        std::string failure;
        int64_t turns = 0;
        int64_t soulHits = 0;
        qint64 wallMs = 0;
        std::optional<bool> victory;
        bool stoppedAfterBattle = false;
        std::set<BeatType> beatKinds;
    };

    // Plays one episode from the state the progress service holds and writes the result back to
    // it. Loading, playing, handing back the state and recording the completion happen in that
    // order. Because the state comes from the service, a second call without a reset continues as
    // a returning player.
    Run play(const std::string& episodeId, test::StoryScriptHost::Script script = {}) {
        Run run;
        QElapsedTimer clock;
        clock.start();
        StoryProgressService& progress = StoryProgressService::instance();
        const StoryLoaderService::EpisodePtr episode =
            test::runTask(StoryLoaderService::instance().loadEpisode(episodeId));
        // ASSERT_NE would need a function returning void, so the failure is recorded and an
        // unfinished Run is returned by hand.
        EXPECT_NE(episode, nullptr) << episodeId;
        if (!episode) {
            return run;
        }
        StoryController story;
        story.storyState = test::runTask(progress.getState());
        {
            // The host holds on to the controller, so it lives in an inner block: everything is
            // copied out and playback stopped while it exists, and it is destroyed before the
            // controller is disposed of.
            test::StoryScriptHost host(story, storyRunCardPool(), script);
            run.finished = host.play(episode, std::chrono::minutes(5));
            run.transcript = host.transcript();
            run.turns = host.turnsPlayed();
            run.soulHits = host.soulHits();
            run.victory = host.episodeVictory();
            run.stoppedAfterBattle = host.stoppedAfterBattle();
            run.beatKinds = host.beatKindsSeen();
            // The text names both seeds so that the same run can be repeated, and ends with the
            // last 40 transcript lines. When the host gives no reason of its own, the stop is
            // reported as a stall.
            if (!run.finished) {
                run.failure = "episode " + episodeId + " stopped: " + host.failure().value_or("a stall") +
                              " (match seed " + std::to_string(script.matchSeed) + ", soul seed " +
                              std::to_string(script.soulSeed) + ")\n" + host.lastLines(40);
            }
            story.stopPlayback();
        }
        // The played state is handed over first and the completion recorded after it, so that
        // completeEpisode builds on the flags and variables of this run.
        progress.updateState(story.storyState);
        // A run stopped after the battle may already know who won, yet the episode has not reached
        // its end, so it must not count as completed.
        if (run.victory && !run.stoppedAfterBattle) {
            test::runTask(progress.completeEpisode(episodeId, *run.victory));
        }
        story.dispose();
        run.wallMs = clock.elapsed();
        return run;
    }

    // Optional, so that freshData can swap the data folder in the middle of a test.
    std::optional<test::TempDatabase> m_database;
};

// The state as JSON without the dates it was played at.
Json storyRunStateWithoutDates(const StoryState& state) {
    // Works on a JSON copy, so the state itself keeps its dates. The dates come from the clock and
    // would make two otherwise equal runs differ.
    Json json = state.toJson();
    json.erase("lastPlayedAt");
    // Indexing a missing key of a mutable JSON object would insert a null entry, so the key is
    // looked up first.
    if (json.contains("episodeProgress")) {
        for (auto& [id, progress] : json["episodeProgress"].items()) {
            progress.erase("startedAt");
            progress.erase("completedAt");
        }
    }
    return json;
}

// Puts a newline after each line, the last one included; an empty transcript gives an empty
// string. Serves both as the text compared between runs and as the message of a failed check.
std::string storyRunTranscriptText(const std::vector<std::string>& transcript) {
    std::string text;
    for (const std::string& line : transcript) {
        text += line + "\n";
    }
    return text;
}

// The transcript beside the test output, for a look at what the story said and did.
void storyRunWriteTranscript(const std::string& name, const std::vector<std::string>& transcript) {
    // The name becomes part of the file name, as in story_run_ep_00_test.txt, and a later run
    // replaces the file. If it cannot be opened nothing is written and the test goes on, since no
    // check reads it.
    QFile file(QString::fromStdString(executableFolder() + "/story_run_" + name + ".txt"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QByteArray::fromStdString(storyRunTranscriptText(transcript)));
    }
}

// The match seed the proving ground is played with: its scenario battle sees a unit fall, a spell
// cast and a champion brought under 10 hit points before the scenario's signal ends it.
constexpr uint32_t kProvingGroundSeed = 24;

// Plays each listed episode to its end with no forced result, checks the saved progress and the
// log, and then makes the checks that belong to single episodes.
TEST_P(StoryEpisodesHeadless, TheEpisodePlaysWholeToItsEnd) {
    // Capturing starts before the run, so warnings logged while the episode is loaded are seen
    // too.
    LogCapture log;
    test::StoryScriptHost::Script script;
    // Only this episode needs a chosen seed; the others keep the script's default.
    if (GetParam() == "ep_00_test") {
        script.matchSeed = kProvingGroundSeed;
    }
    const Run run = play(GetParam(), script);
    ASSERT_TRUE(run.finished) << run.failure;
    storyRunWriteTranscript(GetParam(), run.transcript);
    // Read from the service and not from the run, so the check covers what play handed back. The
    // play count is 1 because the fixture began with an empty data folder.
    const StoryState state = test::runTask(StoryProgressService::instance().getState());
    EXPECT_EQ(state.getEpisodeProgress(GetParam()).status, EpisodeStatus::completed);
    EXPECT_EQ(state.getEpisodeProgress(GetParam()).playCount, 1);
    EXPECT_FALSE(log.contains("[StoryController] Ignoring malformed setVar"));
    EXPECT_FALSE(log.contains("[StoryBeat] WARNING"));
    // Compares whole lines, so an id that merely begins with the one sought does not count.
    const auto saw = [&run](const std::string& line) {
        return std::find(run.transcript.begin(), run.transcript.end(), line) != run.transcript.end();
    };
    // The Flow lessons fire from the match's own spending, and a briefing is entered as on the
    // screen and ended by the story's own beat.
    if (GetParam() == "ep_demo_tutorial") {
        EXPECT_TRUE(saw("triggered tutorial_low_flow")) << storyRunTranscriptText(run.transcript);
    }
    if (GetParam() == "ep_01_awakening") {
        // The campaign's first battle is a short lesson on a small bank, not a full duel, and the
        // person plays it with the story's champion and hand, the warden with his own dead.
        EXPECT_LE(run.turns, 10) << "the gate trial ran " << run.turns << " turns";
        // The battle line goes on after the result, hence the prefix test.
        EXPECT_TRUE(std::any_of(run.transcript.begin(), run.transcript.end(), [](const std::string& line) {
            return line.starts_with("battle victory");
        })) << storyRunTranscriptText(run.transcript);
        EXPECT_TRUE(log.contains("[UnifiedGameController] P1 Champion: Irinya, King of Hearts (hero_king_hearts)"));
        EXPECT_TRUE(log.contains("[UnifiedGameController] P2 Champion: Jack of Spades (hero_jack_spades)"));
    }
    if (GetParam() == "ep_03_ciphers_lesson") {
        EXPECT_TRUE(saw("set-up begins with the briefing"));
        EXPECT_TRUE(saw("triggered lesson_briefing"));
        EXPECT_FALSE(saw("briefing ended by itself")) << "the lesson ends its briefing with its own beat";
        EXPECT_TRUE(saw("triggered lesson_flow_low")) << storyRunTranscriptText(run.transcript);
        // The chapter's whole road, in order: the briefing and its own end, the placement, the
        // battle to its result, the soul attack, and the last scene to its last line.
        const std::vector<std::function<bool(const std::string&)>> road{
            [](const std::string& line) { return line == "set-up begins with the briefing"; },
            [](const std::string& line) { return line == "triggered lesson_briefing"; },
            [](const std::string& line) { return line == "action beginChampionPlacement"; },
            [](const std::string& line) { return line == "set-up champion"; },
            [](const std::string& line) {
                return line.starts_with("battle victory") || line.starts_with("battle defeat");
            },
            [](const std::string& line) { return line.starts_with("soul "); },
            [](const std::string& line) {
                return line == "line narrator: Somewhere out there, the world is waiting to be walked.";
            },
            [](const std::string& line) { return line.starts_with("episode ep_03_ciphers_lesson complete"); },
        };
        // The search position only moves forward, which is what enforces the order. Other lines
        // may lie between two steps: if one step matches at index 4, the next is sought from index
        // 5 on.
        auto at = run.transcript.begin();
        for (std::size_t step = 0; step < road.size(); ++step) {
            at = std::find_if(at, run.transcript.end(), road[step]);
            ASSERT_NE(at, run.transcript.end()) << "step " << step << " of the chapter's road never came\n"
                                                << storyRunTranscriptText(run.transcript);
            // Steps past the match so that one line cannot satisfy two steps.
            ++at;
        }
    }
    if (GetParam() == "ep_00_test") {
        // The test episode names every beat kind, and its battles every trigger its battle beats
        // listen for; with its match seed each of them comes to pass (its story provokes what a
        // match does not report by itself, the Flow falling under 2).
        std::string missing;
        // Walks the enum by number, which relies on its values running without gaps from 0 and on
        // soulAttack being the last. A kind added after soulAttack would go unchecked until this
        // bound is moved. All missing names are gathered first, so one failure lists them all.
        for (int kind = 0; kind <= static_cast<int>(BeatType::soulAttack); ++kind) {
            if (!run.beatKinds.contains(static_cast<BeatType>(kind))) {
                missing += std::string(toString(static_cast<BeatType>(kind))) + " ";
            }
        }
        EXPECT_EQ(missing, "") << "beat kinds never played";
        // Loaded again for its definitions only: the ids of its battle beats are matched against
        // the transcript.
        const StoryLoaderService::EpisodePtr episode =
            test::runTask(StoryLoaderService::instance().loadEpisode("ep_00_test"));
        ASSERT_NE(episode, nullptr);
        std::string unfired;
        for (const auto& scene : episode->scenes) {
            for (const BattleBeatPtr& battleBeat : scene.battleBeats) {
                // A beat counts as fired when the line "triggered " plus its id appears. Two beats
                // sharing an id could not be told apart here.
                if (!std::any_of(run.transcript.begin(), run.transcript.end(),
                                 [&](const std::string& line) { return line == "triggered " + battleBeat->id; })) {
                    unfired += battleBeat->id + " (" + std::string(toString(battleBeat->trigger.type)) + ") ";
                }
            }
        }
        EXPECT_EQ(unfired, "") << "battle beats that never fired";
    }
    std::cout << "[episode] " << GetParam() << ": " << run.wallMs << " ms, " << run.turns << " turns, " << run.soulHits
              << " soul hits\n";
}

// Plays each episode once with the battle forced to a win and once to a loss. Both must reach the
// end, and the spoken lines after the battle must differ.
TEST_P(StoryEpisodesHeadless, AForcedWinAndAForcedLossBothEndTheEpisode) {
    std::vector<std::string> endings;
    for (const char* force : {"win", "lose"}) {
        // Only memory is cleared and the data folder stays, so the losing run starts from whatever
        // the winning run left on disk.
        resetStores();
        test::StoryScriptHost::Script script;
        script.forceBattle = force;
        const Run run = play(GetParam(), script);
        ASSERT_TRUE(run.finished) << force << ": " << run.failure;
        const auto battle = std::find_if(run.transcript.begin(), run.transcript.end(),
                                         [](const std::string& line) { return line.starts_with("battle "); });
        ASSERT_NE(battle, run.transcript.end()) << force;
        // One side is wrapped in std::string so that the characters are compared and not two
        // pointers.
        EXPECT_TRUE(battle->starts_with(std::string("battle ") + (force == std::string("win") ? "victory" : "defeat")))
            << *battle;
        // What the story says after the battle.
        std::string after;
        // Gathers spoken lines until the text has reached 400 characters. The size is checked
        // before a line is added, so the last one may run past that. The two endings therefore
        // have to part ways soon after the battle.
        for (auto it = battle; it != run.transcript.end() && after.size() < 400; ++it) {
            if (it->starts_with("line ")) {
                after += *it + "\n";
            }
        }
        endings.push_back(after);
    }
    EXPECT_NE(endings[0], endings[1]) << "victory and defeat play different beats";
}

// Plays an episode twice with the default seeds and compares the whole transcript and the saved
// state. Anything random or clock-driven that leaks into the story shows up as a difference here.
TEST_P(StoryEpisodesHeadless, TheSameSeedsGiveTheSameRun) {
    const Run first = play(GetParam());
    ASSERT_TRUE(first.finished) << first.failure;
    const Json firstState = storyRunStateWithoutDates(test::runTask(StoryProgressService::instance().getState()));
    // Without a new data folder the second run would begin as a returning player, with the flags
    // and play count of the first.
    freshData();
    const Run second = play(GetParam());
    ASSERT_TRUE(second.finished) << second.failure;
    const Json secondState = storyRunStateWithoutDates(test::runTask(StoryProgressService::instance().getState()));
    EXPECT_EQ(storyRunTranscriptText(first.transcript), storyRunTranscriptText(second.transcript));
    EXPECT_EQ(firstState.dump(), secondState.dump());
}

// Stops an episode after its battle, saves it to a slot, drops everything in memory and loads the
// slot again. Then the episode is played once more on the loaded state, to show that the story
// still knows the player.
TEST_F(StoryEpisodesHeadless, ASlotSavedAfterTheBattleReloadsIntoANewProcessState) {
    const std::string episodeId = "ep_01_awakening";
    test::StoryScriptHost::Script script;
    script.stopAfterBattle = true;
    const Run first = play(episodeId, script);
    ASSERT_TRUE(first.finished) << first.failure;
    ASSERT_TRUE(first.stoppedAfterBattle);
    const auto battleLine = std::find_if(first.transcript.begin(), first.transcript.end(),
                                         [](const std::string& line) { return line.starts_with("battle "); });
    ASSERT_NE(battleLine, first.transcript.end());
    // The winner is left to the match, so the expected flags are picked from the battle line;
    // exactly one of the two must be set.
    const bool won = battleLine->starts_with("battle victory");
    StoryProgressService& progress = StoryProgressService::instance();
    test::runTask(progress.saveToSlot(1));
    const StoryState saved = test::runTask(progress.getState());
    // The hit points are loaded through PlayerVitals and not from the story state, so they are
    // noted here and compared separately after the reload.
    const int64_t battleHp = test::runTask(PlayerVitals::load()).hp;

    // Only the files remain.
    resetStores();
    const StoryState loaded = test::runTask(StoryProgressService::instance().loadSaveSlot(1));
    EXPECT_EQ(storyRunStateWithoutDates(loaded).dump(), storyRunStateWithoutDates(saved).dump());
    // Loading a slot must also make it the current state. Both values come from the same load, so
    // they are compared whole, dates included.
    EXPECT_EQ(test::runTask(StoryProgressService::instance().getState()), loaded);
    const Json& variables = loaded.variables.get();
    // The null default turns a missing variable into a failed comparison instead of an exception.
    EXPECT_EQ(variables.value("player_name", Json()), Json("Ann"));
    EXPECT_TRUE(loaded.flags.contains("named"));
    EXPECT_TRUE(loaded.flags.contains(won ? "greywater_crossed" : "greywater_lost"));
    EXPECT_FALSE(loaded.flags.contains(won ? "greywater_lost" : "greywater_crossed"));
    if (won) {
        EXPECT_EQ(loaded.getVar("greywater_wins"), StoryNumber(int64_t{1}));
    }
    // The soul attack comes after the battle.
    EXPECT_EQ(loaded.getVar("soul_shards"), StoryNumber(int64_t{0}));
    EXPECT_EQ(test::runTask(PlayerVitals::load()).hp, battleHp);

    const Run again = play(episodeId);
    ASSERT_TRUE(again.finished) << again.failure;
    const auto firstLine = std::find_if(again.transcript.begin(), again.transcript.end(),
                                        [](const std::string& line) { return line.starts_with("line "); });
    ASSERT_NE(firstLine, again.transcript.end());
    EXPECT_EQ(*firstLine, "line fool: Welcome back, Ann.");
    // The run stopped after its battle counts as a play although it was never completed, so this
    // one is the second.
    EXPECT_EQ(test::runTask(StoryProgressService::instance().getState()).getEpisodeProgress(episodeId).playCount, 2);
    // The save folder lies beside the database folder, under the same parent. The loop looks at
    // that one level only.
    const fs::path saves = fs::path(DatabaseHelper::databaseDirectory()).parent_path() / "story_saves";
    ASSERT_TRUE(fs::exists(saves));
    for (const auto& entry : fs::directory_iterator(saves)) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    }
}

TEST_F(StoryEpisodesHeadless, AnotherSoulSeedMovesTheAimedAttackDifferently) {
    // Eris's apple of discord aims with jitter: the soul seed changes what the soul goes through.
    const auto soulLines = [](const Run& run) {
        std::string lines;
        for (const std::string& line : run.transcript) {
            if (line.starts_with("soul ")) {
                lines += line + "\n";
            }
        }
        return lines;
    };
    const Run first = play("ep_01_awakening");
    ASSERT_TRUE(first.finished) << first.failure;
    freshData();
    test::StoryScriptHost::Script other;
    // The default soul seed is 11. The match seed is left alone, so the seed of the soul attack is
    // the only thing the script changes.
    other.soulSeed = 29;
    const Run second = play("ep_01_awakening", other);
    ASSERT_TRUE(second.finished) << second.failure;
    // If the first run had no soul lines at all, the inequality below could hold without saying
    // anything about the seed.
    ASSERT_NE(soulLines(first), "");
    EXPECT_NE(soulLines(first), soulLines(second));
}

// An id added here is played by all three TEST_P cases. It also becomes part of the test's name,
// so it has to be unique and made of letters, digits and underscores.
std::vector<std::string> storyRunEpisodes() {
    return {"ep_demo_tutorial", "ep_01_awakening", "ep_02_fools_gambit", "ep_03_ciphers_lesson", "ep_00_test"};
}

// With the empty prefix a test is named by its episode, as in
// StoryEpisodesHeadless.TheEpisodePlaysWholeToItsEnd/ep_00_test, which makes it easy to filter
// for.
INSTANTIATE_TEST_SUITE_P(, StoryEpisodesHeadless, ::testing::ValuesIn(storyRunEpisodes()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// One turn is too few for this battle, so the host gives up and play adds the seeds to its
// message. The script sets no seeds, so this also pins the defaults, 7 for the match and 11 for
// the soul; changing them means changing this text.
TEST_F(StoryEpisodesHeadless, TheTurnGuardStopsALongBattleWithItsSeedsNamed) {
    test::StoryScriptHost::Script script;
    script.maxTurns = 1;
    const Run run = play("ep_02_fools_gambit", script);
    EXPECT_FALSE(run.finished);
    EXPECT_NE(run.failure.find("the battle of scene"), std::string::npos) << run.failure;
    EXPECT_NE(run.failure.find("passed 1 turns"), std::string::npos) << run.failure;
    EXPECT_NE(run.failure.find("match seed 7, soul seed 11"), std::string::npos) << run.failure;
}

// Reads a file of the host's own fixture folder.
std::string storyRunFixtureText(const std::string& name) {
    QFile file(QString::fromStdString(test::fixturePath("story/script_host/" + name)));
    // If the file cannot be opened the failure is recorded and an empty text is returned.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

TEST_F(StoryEpisodesHeadless, TheHostTakesTheOfferedDoorAndRetriesADeathOnlySoOften) {
    // One choice whose first option is hidden, then a soul attack that nobody survives and that
    // may not fail.
    test::TempAssetRoot assets;
    assets.write("assets/story/episodes/script_host_episode.json", storyRunFixtureText("script_host_episode.json"));
    assets.write("assets/soul_attacks/script_host_crush.json", storyRunFixtureText("script_host_crush.json"));
    // The loaders and the soul attack cache are emptied once the fixture files are in place, so
    // that the run reads them from there.
    resetStores();
    const Run run = play("script_host_episode");
    ASSERT_TRUE(run.finished) << run.failure;

    // Choices are numbered from 0 in the full list. Option 0 is hidden, so the first one on offer
    // is 1.
    EXPECT_NE(std::find(run.transcript.begin(), run.transcript.end(), "choice doors 1"), run.transcript.end());
    const StoryState state = test::runTask(StoryProgressService::instance().getState());
    EXPECT_TRUE(state.flags.contains("took_plain"));
    EXPECT_FALSE(state.flags.contains("took_hidden"));

    std::vector<std::string> soul;
    for (const std::string& line : run.transcript) {
        if (line.starts_with("soul ")) {
            soul.push_back(line);
        }
    }
    // One line for each death that is retried, and one for the last attempt, which the script lets
    // pass.
    ASSERT_EQ(soul.size(), static_cast<std::size_t>(test::StoryScriptHost::kSoulRetries + 1))
        << storyRunTranscriptText(run.transcript);
    // Written as i + 1 < size because size() - 1 would wrap around on an empty vector.
    for (std::size_t i = 0; i + 1 < soul.size(); ++i) {
        EXPECT_TRUE(soul[i].starts_with("soul died ") && soul[i].ends_with(", retry")) << soul[i];
    }
    EXPECT_TRUE(soul.back().ends_with(", survived by the script")) << soul.back();
    // The last line comes after the attack, the hit points are refilled, and no death's grazes
    // were credited.
    const auto lastLine = std::find_if(run.transcript.rbegin(), run.transcript.rend(),
                                       [](const std::string& line) { return line.starts_with("line "); });
    ASSERT_NE(lastLine, run.transcript.rend());
    EXPECT_EQ(*lastLine, "line narrator: Still standing.");
    const PlayerVitals vitals = test::runTask(PlayerVitals::load());
    EXPECT_EQ(vitals.hp, vitals.maxHp);
    EXPECT_FALSE(state.variables.get().contains("script_grazes"));
}

// Builds four options: 0 needs the flag met, 1 needs it absent, 2 has no condition and 3 needs a
// flag that is never set. Without met, 1 and 2 are offered; with it, 0 and 2. The result holds
// positions in the full list and is not renumbered.
TEST(StoryScriptHostTest, OnlyOfferedChoicesArePicked) {
    StoryBeat beat;
    beat.choices.emplace();
    for (const char* condition : {"flag:met", "!flag:met", "", "flag:other"}) {
        StoryChoice choice;
        choice.text = condition;
        // The empty string stands for an option with no condition, so the field is left unset.
        if (*condition) {
            choice.condition = condition;
        }
        beat.choices->add(choice);
    }
    const StoryState without = StoryState::initial();
    // withFlag returns a new state, so the one without the flag can still be used below.
    const StoryState with = without.withFlag("met");
    EXPECT_EQ(test::StoryScriptHost::offeredChoices(beat, without), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(test::StoryScriptHost::offeredChoices(beat, with), (std::vector<int64_t>{0, 2}));
}

} // namespace
} // namespace zd
