// Whole matches between two computer players through the match controller: each reaches its
// end with a result, nothing times out or fails on the way, every kind of play the computer
// makes takes effect, a match that no side can end is stopped at the turn guard, many matches
// over several pairs all end, a seed repeats its match, and the win table counts them.

#include "game/sim/headless_match.h"

#include "models/shipped_card_set.h"
#include "platform/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zd {
namespace {

struct HandfulCase {
    uint32_t seed;
    const char* player1;
    const char* player2;
};

// Seeds and pairs chosen so that, between them, every kind of play of the computer takes
// effect at least once: summons, spells, items, sockets, activated and battle abilities, moves
// and attacks. Random decks hold no trap cards, so no trap is ever set.
constexpr HandfulCase kHandful[] = {
    {2, "arcana_05_the_hierophant", "arcana_18_the_moon"}, {6, "arcana_19_the_sun", "arcana_19_the_sun"},
    {27, "arcana_11_justice", "arcana_19_the_sun"},        {30, "arcana_02_the_high_priestess", "arcana_06_the_lovers"},
    {32, "arcana_08_strength", "arcana_13_death"},
};

HeadlessMatchOptions computerMatch(const HandfulCase& match) {
    HeadlessMatchOptions options = HeadlessMatchOptions::computer(match.seed);
    options.player1Personality = match.player1;
    options.player2Personality = match.player2;
    return options;
}

// Played once for the whole program; every test below reads these results.
const std::vector<HeadlessMatchResult>& handful() {
    static const std::vector<HeadlessMatchResult> results = [] {
        std::vector<HeadlessMatchResult> played;
        for (const HandfulCase& match : kHandful) {
            LogCapture quiet;
            played.push_back(runHeadlessMatch(test::shippedHeadlessCards(), computerMatch(match)));
        }
        return played;
    }();
    return results;
}

bool anyLineHas(const std::vector<std::string>& lines, std::string_view fragment) {
    return std::any_of(lines.begin(), lines.end(),
                       [fragment](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

TEST(ComputerMatches, EachReachesGameOverWithItsResult) {
    const auto& results = handful();
    ASSERT_EQ(results.size(), std::size(kHandful));
    for (std::size_t i = 0; i < results.size(); ++i) {
        const HeadlessMatchResult& result = results[i];
        const std::string seed = "seed " + std::to_string(kHandful[i].seed);
        EXPECT_TRUE(result.finished) << seed << ": " << result.error.value_or("") << "\n" << result.finalState;
        EXPECT_EQ(result.error, std::nullopt) << seed;
        EXPECT_EQ(result.seed, kHandful[i].seed);
        EXPECT_EQ(result.player1Personality, kHandful[i].player1) << seed;
        EXPECT_EQ(result.player2Personality, kHandful[i].player2) << seed;
        ASSERT_TRUE(result.winnerText.has_value()) << seed;
        EXPECT_FALSE(result.winnerText->empty()) << seed;
        // A draw has no winning side, and only a draw is shown as one.
        EXPECT_EQ(*result.winnerText == "Draw", !result.winner.has_value()) << seed << ": " << *result.winnerText;
        ASSERT_TRUE(result.gameOverReason.has_value()) << seed;
        EXPECT_FALSE(result.gameOverReason->empty()) << seed;
        EXPECT_GT(result.turns, 0) << seed;
        // Both computer players decided, and the match kept its player-facing log.
        EXPECT_TRUE(anyLineHas(result.decisionLog, "Player: player1, Mode: basic")) << seed;
        EXPECT_TRUE(anyLineHas(result.decisionLog, "Player: player2, Mode: basic")) << seed;
        EXPECT_FALSE(result.actionLog.empty()) << seed;
    }
}

TEST(ComputerMatches, NoWaitTimesOutAndNoFailureEscapes) {
    for (std::size_t i = 0; i < handful().size(); ++i) {
        const HeadlessMatchResult& result = handful()[i];
        EXPECT_TRUE(result.faults.empty()) << "seed " << kHandful[i].seed << ": " << result.faults.front();
        // The lines the runner watches for, checked on its decision log directly too.
        for (const char* line : {"waitForDisplayComplete timed out", "Animation wait timed out", "ERROR: "}) {
            EXPECT_FALSE(anyLineHas(result.decisionLog, line)) << "seed " << kHandful[i].seed << ": " << line;
        }
    }
}

TEST(ComputerMatches, EveryKindOfPlayTakesEffect) {
    struct Kind {
        const char* name;
        // The computer's line once the match has carried the play out...
        const char* decisionLine;
        // ...and the kind of entry it leaves in the player-facing log, when it leaves one.
        const char* actionEntry;
    };
    const Kind kinds[] = {
        {"summon", "-> SUCCESS! Summoned ", "summon | "},
        {"spell", "-> SUCCESS! Spell cast", "spell | "},
        {"item", "-> SUCCESS! Item equipped", nullptr},
        {"socket", "-> SOCKETED ", "socket | "},
        {"activated ability", "-> SUCCESS! Activated ability used", "effect | "},
        {"battle ability", "Battle ability used successfully!", "effect | "},
        {"move", "Move successful!", "movement | "},
        {"attack", "Attack successful!", "attack | "},
    };
    for (const Kind& kind : kinds) {
        bool happened = false;
        for (const HeadlessMatchResult& result : handful()) {
            happened = happened || (anyLineHas(result.decisionLog, kind.decisionLine) &&
                                    (kind.actionEntry == nullptr || anyLineHas(result.actionLog, kind.actionEntry)));
        }
        EXPECT_TRUE(happened) << kind.name;
    }
}

TEST(ComputerMatches, AMatchNoSideCanEndIsStoppedAtTheTurnGuard) {
    LogCapture quiet;
    HeadlessMatchOptions options = computerMatch(kHandful[0]);
    options.computerMode = AIMode::passive;
    options.maxTurns = 4;
    const HeadlessMatchResult result = runHeadlessMatch(test::shippedHeadlessCards(), options);
    EXPECT_FALSE(result.finished);
    EXPECT_EQ(result.winnerText, std::nullopt);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_NE(result.error->find("no winner after 4 turns"), std::string::npos) << *result.error;
    EXPECT_NE(result.error->find("seed 2"), std::string::npos) << *result.error;
    EXPECT_EQ(result.turns, 5);
    EXPECT_TRUE(anyLineHas(result.decisionLog, "Passive mode - doing nothing"));
    EXPECT_TRUE(result.faults.empty()) << result.faults.front();
    EXPECT_TRUE(quiet.contains("[TurnManager] Turn processing interrupted"));
}

// A fault is any line holding one of its texts, wherever in the line; the near misses are none.
TEST(ComputerMatches, FaultsAreTheLinesThatHoldAFaultText) {
    const std::vector<std::string> faults = {
        "[Async] detached step failed: boom",
        "[Board] seen [AIController] ERROR: in the middle",
        "[[AIController] Exception: after a second bracket",
        "[AIController] Exception: bad value",
        "[Chain] waitForDisplayComplete timed out after 5000 ms",
        "Animation wait timed out",
    };
    const std::vector<std::string> others = {
        "[Async]no space",
        "[AIController] Error: not the fault's case",
        "[Queue] a wait timed out",
        "waitForDisplayComplete timed ou",
        "Animation wait timed",
        "no bracket and no wait at all",
    };
    LogCapture quiet;
    HeadlessMatchOptions options = computerMatch(kHandful[0]);
    options.computerMode = AIMode::passive;
    options.maxTurns = 2;
    options.onMatchInitialized = [&](GameManager&) {
        for (std::size_t i = 0; i < faults.size(); ++i) {
            logLine(others[i]);
            logLine(faults[i]);
        }
    };
    const HeadlessMatchResult result = runHeadlessMatch(test::shippedHeadlessCards(), options);
    EXPECT_EQ(result.faults, faults);
}

TEST(ComputerMatches, AnUnknownPersonalityIsRefusedBeforeTheMatch) {
    LogCapture quiet;
    HeadlessMatchOptions options = computerMatch(kHandful[0]);
    options.player2Personality = "arcana_99_nobody";
    const HeadlessMatchResult result = runHeadlessMatch(test::shippedHeadlessCards(), options);
    EXPECT_FALSE(result.finished);
    EXPECT_EQ(result.error, "unknown personality: arcana_99_nobody");
    EXPECT_EQ(result.turns, 0);
}

// --- Many matches ---

// Five pairs, each seed taking the next: every pair plays every group.
constexpr std::pair<const char*, const char*> kPairs[] = {
    {"arcana_11_justice", "arcana_07_the_chariot"},
    {"arcana_13_death", "arcana_00_the_fool"},
    {"arcana_04_the_emperor", "arcana_03_the_empress"},
    {"balanced_standard", "arcana_16_the_tower"},
    {"arcana_eris", "arcana_21_the_world"},
};

HeadlessMatchOptions pairedMatch(uint32_t seed) {
    const auto& [player1, player2] = kPairs[seed % std::size(kPairs)];
    return computerMatch(HandfulCase{seed, player1, player2});
}

// 100 seeded matches in ten groups, each its own suite, so the groups run side by side as ten
// test processes. Each group is also held to the figures a computer that guards its champion
// reaches: at least 8 game turns on average, at most 1 draw and at most 1 match over by game turn
// 4 in its 10. A computer that trades its champion away again shows here first. (The figures are
// held per group: one process replaying all hundred long matches would outlast a test suite's
// time limit in a sanitizer build.)
class ComputerMatchGroups : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ComputerMatchGroups, EveryMatchEndsWithAResultAndNoFaultAndTheGroupLasts) {
    const uint32_t first = GetParam();
    constexpr uint32_t kMatches = 10;
    int64_t turns = 0;
    int64_t draws = 0;
    int64_t byTurnFour = 0;
    for (uint32_t seed = first; seed < first + kMatches; ++seed) {
        LogCapture quiet;
        const HeadlessMatchResult result = runHeadlessMatch(test::shippedHeadlessCards(), pairedMatch(seed));
        EXPECT_TRUE(result.finished) << "seed " << seed << ": " << result.error.value_or("") << "\n"
                                     << result.finalState;
        EXPECT_EQ(result.error, std::nullopt) << "seed " << seed;
        EXPECT_TRUE(result.winnerText && !result.winnerText->empty()) << "seed " << seed;
        EXPECT_TRUE(result.gameOverReason && !result.gameOverReason->empty()) << "seed " << seed;
        EXPECT_TRUE(result.faults.empty()) << "seed " << seed << ": " << result.faults.front();
        turns += result.turns;
        draws += result.finished && !result.winner ? 1 : 0;
        byTurnFour += result.turns <= 4 ? 1 : 0;
    }
    EXPECT_GE(static_cast<double>(turns) / kMatches, 8.0) << "mean game turns";
    EXPECT_LE(draws, 1) << "draws of " << kMatches;
    EXPECT_LE(byTurnFour, 1) << "matches over by game turn 4 of " << kMatches;
}

INSTANTIATE_TEST_SUITE_P(SeedsFrom1, ComputerMatchGroups, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(SeedsFrom11, ComputerMatchGroups, ::testing::Values(11u));
INSTANTIATE_TEST_SUITE_P(SeedsFrom21, ComputerMatchGroups, ::testing::Values(21u));
INSTANTIATE_TEST_SUITE_P(SeedsFrom31, ComputerMatchGroups, ::testing::Values(31u));
INSTANTIATE_TEST_SUITE_P(SeedsFrom41, ComputerMatchGroups, ::testing::Values(41u));
INSTANTIATE_TEST_SUITE_P(SeedsFrom51, ComputerMatchGroups, ::testing::Values(51u));
INSTANTIATE_TEST_SUITE_P(SeedsFrom61, ComputerMatchGroups, ::testing::Values(61u));
INSTANTIATE_TEST_SUITE_P(SeedsFrom71, ComputerMatchGroups, ::testing::Values(71u));
INSTANTIATE_TEST_SUITE_P(SeedsFrom81, ComputerMatchGroups, ::testing::Values(81u));
INSTANTIATE_TEST_SUITE_P(SeedsFrom91, ComputerMatchGroups, ::testing::Values(91u));

TEST(ComputerMatchRepeats, TheSameSeedAndPairPlayTheSameMatch) {
    const auto play = [](uint32_t seed) {
        LogCapture quiet;
        return runHeadlessMatch(test::shippedHeadlessCards(), pairedMatch(seed));
    };
    for (uint32_t seed : {3u, 17u, 32u}) {
        const HeadlessMatchResult first = play(seed);
        const HeadlessMatchResult second = play(seed);
        ASSERT_FALSE(first.actionLog.empty()) << "seed " << seed;
        EXPECT_EQ(first.actionLog, second.actionLog) << "seed " << seed;
        EXPECT_EQ(first.decisionLog, second.decisionLog) << "seed " << seed;
        EXPECT_EQ(first.finalState, second.finalState) << "seed " << seed;
        EXPECT_EQ(first.winnerText, second.winnerText) << "seed " << seed;
        EXPECT_EQ(first.turns, second.turns) << "seed " << seed;
    }
    // The pair of seed 3 on another seed: other cards, another match.
    HeadlessMatchOptions other = pairedMatch(3);
    other.seed = 4;
    LogCapture quiet;
    const HeadlessMatchResult moved = runHeadlessMatch(test::shippedHeadlessCards(), other);
    EXPECT_NE(moved.finalState, play(3).finalState);
}

// The computer builds its log lines only while someone reads the log: a match that nothing
// listens to must still make every choice (and so end in the same state) as one whose log is kept.
TEST(ComputerMatchRepeats, AMatchNobodyReadsPlaysAsOneWhoseLogIsKept) {
    for (uint32_t seed : {2u, 6u, 17u, 27u, 30u, 32u}) {
        HeadlessMatchOptions read = HeadlessMatchOptions::computer(seed);
        HeadlessMatchResult logged;
        {
            LogCapture capture;
            logged = runHeadlessMatch(test::shippedHeadlessCards(), read);
        }
        HeadlessMatchOptions unread = HeadlessMatchOptions::computer(seed);
        unread.keepLogs = false;
        HeadlessMatchResult silent;
        {
            LogSilence quiet;
            ASSERT_FALSE(logListening());
            silent = runHeadlessMatch(test::shippedHeadlessCards(), unread);
        }
        ASSERT_FALSE(logged.decisionLog.empty()) << "seed " << seed;
        EXPECT_TRUE(silent.decisionLog.empty()) << "seed " << seed;
        EXPECT_EQ(logged.finalState, silent.finalState) << "seed " << seed;
        EXPECT_EQ(logged.winnerText, silent.winnerText) << "seed " << seed;
        EXPECT_EQ(logged.turns, silent.turns) << "seed " << seed;
        EXPECT_EQ(logged.actionsTaken, silent.actionsTaken) << "seed " << seed;
    }
}

// The seed draws the pair when none is given, the same pair every time.
TEST(ComputerMatchRepeats, AnUnnamedPairIsDrawnFromTheSeed) {
    std::set<std::pair<std::string, std::string>> pairs;
    for (uint32_t seed : {5u, 6u, 7u, 8u}) {
        LogCapture quiet;
        HeadlessMatchOptions options = HeadlessMatchOptions::computer(seed);
        options.maxTurns = 1;
        const HeadlessMatchResult first = runHeadlessMatch(test::shippedHeadlessCards(), options);
        const HeadlessMatchResult again = runHeadlessMatch(test::shippedHeadlessCards(), options);
        EXPECT_FALSE(first.player1Personality.empty());
        EXPECT_EQ(first.player1Personality, again.player1Personality);
        EXPECT_EQ(first.player2Personality, again.player2Personality);
        pairs.emplace(first.player1Personality, first.player2Personality);
    }
    EXPECT_GT(pairs.size(), 1u);
}

// --- The win table ---

HeadlessMatchResult outcome(const char* player1, const char* player2, std::optional<Player> winner, int64_t turns,
                            bool finished = true) {
    HeadlessMatchResult result;
    result.player1Personality = player1;
    result.player2Personality = player2;
    result.winner = winner;
    result.turns = turns;
    result.finished = finished;
    return result;
}

TEST(PersonalityWinTable, CountsEverySidePlayedAndSortsByWinRate) {
    const std::vector<HeadlessMatchResult> results = {
        outcome("tower", "fool", Player::player1, 4),
        outcome("fool", "tower", Player::player2, 6),
        outcome("fool", "star", std::nullopt, 10),
        outcome("star", "star", Player::player1, 3),          // a mirror: a win and a loss
        outcome("tower", "star", Player::player2, 99, false), // unfinished: counts for nobody
    };
    const std::vector<PersonalityRecord> table = personalityWinTable(results);
    ASSERT_EQ(table.size(), 3u);
    struct Row {
        const char* personality;
        int64_t matches, wins, losses, draws;
        double meanTurns;
    };
    const Row expected[] = {
        {"tower", 2, 2, 0, 0, 5.0}, {"star", 3, 1, 1, 1, 16.0 / 3.0}, {"fool", 3, 0, 2, 1, 20.0 / 3.0}};
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].personality, expected[i].personality) << i;
        EXPECT_EQ(table[i].matches, expected[i].matches) << expected[i].personality;
        EXPECT_EQ(table[i].wins, expected[i].wins) << expected[i].personality;
        EXPECT_EQ(table[i].losses, expected[i].losses) << expected[i].personality;
        EXPECT_EQ(table[i].draws, expected[i].draws) << expected[i].personality;
        EXPECT_DOUBLE_EQ(table[i].meanTurns(), expected[i].meanTurns) << expected[i].personality;
    }
    const std::string text = formatWinTable(table);
    EXPECT_NE(text.find("win rate"), std::string::npos) << text;
    EXPECT_NE(text.find("100.0%"), std::string::npos) << text;
    EXPECT_NE(text.find("33.3%"), std::string::npos) << text;
    EXPECT_LT(text.find("tower"), text.find("star")) << text;
    EXPECT_TRUE(personalityWinTable({}).empty());
}

} // namespace
} // namespace zd
