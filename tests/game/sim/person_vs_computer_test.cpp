// The difficulty measure: the fixed person against the personalities, and its statistics.

#include "game/sim/person_vs_computer.h"

#include "game/ai/ai_personality_manager.h"
#include "models/shipped_card_set.h"
#include "platform/async.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zd {
namespace {

TEST(FixedPerson, IsTheComputerAtOneStarBlindToDefencesAndNoPersonalityOfTheGame) {
    const AIPersonality& person = *fixedPerson();
    EXPECT_EQ(person.id, "fixed_person");
    EXPECT_EQ(person.meta.difficulty, 1);
    EXPECT_EQ(person.meta.statAccuracy, 0.0);
    EXPECT_EQ(person.strategy.threatMapAwareness, 0.0);
    EXPECT_EQ(person.strategy.stealthPlanningWeight, 0.0);
    EXPECT_FALSE(person.enabled);
    const auto& ids = AIPersonalityManager::personalityIds();
    EXPECT_EQ(std::find(ids.begin(), ids.end(), person.id), ids.end());
}

TEST(PersonVsComputerFigures, ChiSquareAndRankCorrelationFollowTheirFormulas) {
    const auto record = [](int64_t wins, int64_t losses, int64_t draws = 0) {
        PersonalityRecord r;
        r.wins = wins;
        r.losses = losses;
        r.draws = draws;
        r.matches = wins + losses + draws;
        return r;
    };
    struct ChiCase {
        std::vector<PersonalityRecord> records;
        double expected;
    };
    const ChiCase chiCases[] = {
        {{record(30, 10), record(10, 30)}, 20.0},   // expected 20 each way: 4 x 100 / 20
        {{record(20, 20, 5), record(10, 10)}, 0.0}, // alike; draws count for nothing
        {{record(5, 0), record(5, 0)}, 0.0},        // no losses anywhere: nothing to compare
        {{record(12, 4), record(4, 12), {}}, 8.0},  // an empty row adds nothing
    };
    for (const ChiCase& c : chiCases) {
        EXPECT_NEAR(winLossChiSquare(c.records), c.expected, 1e-9);
    }
    struct RankCase {
        std::vector<double> first, second;
        double expected;
    };
    const RankCase rankCases[] = {
        {{1, 2, 3, 4}, {0.1, 0.5, 0.7, 0.9}, 1.0},
        {{1, 2, 3, 4}, {0.9, 0.7, 0.5, 0.1}, -1.0},
        // Ties share their mean rank: ranks 1.5, 1.5, 3.5, 3.5 against 1, 2, 3, 4.
        {{1, 1, 2, 2}, {0.1, 0.2, 0.3, 0.4}, 4.0 / std::sqrt(20.0)},
        {{3, 3, 3}, {0.1, 0.2, 0.3}, 0.0}, // stars that do not vary
        {{1}, {0.5}, 0.0},
    };
    for (const RankCase& c : rankCases) {
        EXPECT_NEAR(rankCorrelation(c.first, c.second), c.expected, 1e-9);
    }
}

// Ten seeded matches of the fixed person against each one-star and each five-star personality:
// the one-star opponents win less than 60 % of theirs, the five-star ones at least 60 %. Only the two ends are
// played: all 24 personalities (240 matches) take minutes under the sanitizers, far more than a
// test may, and the bounds held here concern only these. (The whole table, over many more
// matches, is in docs/opponent_difficulty.md; this holds its ends loosely.)
TEST(PersonVsComputer, OneStarOpponentsLoseToThePersonAndFiveStarOnesBeatIt) {
    setTimeScale(0.0);
    {
        LogSilence quiet;
        test::runTask(AIPersonalityManager::instance().loadAll());
    }
    PersonVsComputerOptions options;
    options.matchesPerPersonality = 10;
    for (const AIPersonalityPtr& personality : AIPersonalityManager::instance().enabled()) {
        if (personality->meta.difficulty == 1 || personality->meta.difficulty == 5) {
            options.personalities.push_back(personality->id);
        }
    }
    const PersonVsComputerReport report = runPersonVsComputer(test::shippedHeadlessCards(), options);
    setTimeScale(1.0);
    EXPECT_TRUE(report.unfinished.empty()) << report.unfinished.front();
    bool oneStar = false;
    bool fiveStar = false;
    for (const PersonVsComputerRow& row : report.rows) {
        EXPECT_EQ(row.againstPerson.matches, 10) << row.personality;
        oneStar = oneStar || row.difficulty == 1;
        fiveStar = fiveStar || row.difficulty == 5;
    }
    ASSERT_TRUE(oneStar && fiveStar);
    const std::string table = formatPersonVsComputerReport(report);
    EXPECT_LT(report.meanWinRateAgainstPerson(1), 0.6) << table;
    EXPECT_GE(report.meanWinRateAgainstPerson(5), 0.6) << table;
}

} // namespace
} // namespace zd
