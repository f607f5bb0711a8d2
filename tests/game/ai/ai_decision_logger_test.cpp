/*
 * Pins the exact text that score breakdowns, scored options and the AI logger produce. One small
 * breakdown with a positive, a zero and a negative term feeds several tests, which shows where
 * zero terms are kept (the score text and the JSON) and where they are dropped (the line for a
 * chosen option). The logger tests open a LogCapture before calling the static log functions and
 * then compare the whole list of lines, so an extra, missing or reordered line fails too.
 */
#include "game/ai/ai_decision_logger.h"

#include "platform/log.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace zd {
namespace {

using Lines = std::vector<std::string>;

// The separator as it is captured, prefix included. A turn block expects it four times: twice from
// the start of the turn and twice from its end.
const std::string kRule = "[AIController] ========================================";

ScoreBreakdown mixedBreakdown() {
    ScoreBreakdown breakdown;
    breakdown.add("a", 2.0);
    breakdown.add("b", 0.0);
    breakdown.add("c", -1.5);
    return breakdown;
}

TEST(ScoreBreakdown, SumsTermsInOrderAndPrintsEveryTerm) {
    const ScoreBreakdown breakdown = mixedBreakdown();
    EXPECT_DOUBLE_EQ(breakdown.total, 0.5);
    EXPECT_EQ(breakdown.toString(), "Score: 0.5 (a: +2.0, b: +0.0, c: -1.5)");
    EXPECT_EQ(ScoreBreakdown{}.toString(), "Score: 0.0");

    // The total adds 4.5 - 12 + 1.0 = -6.5, while the printed terms keep the last value per name,
    // so they add up to -11.0 and need not match the score.
    ScoreBreakdown twice;
    twice.add("threat_level", 4.5);
    twice.add("distance", -12);
    twice.add("threat_level", 1.0);
    EXPECT_DOUBLE_EQ(twice.total, -6.5) << "both values of a name count in the total";
    EXPECT_EQ(twice.toString(), "Score: -6.5 (threat_level: +1.0, distance: -12.0)")
        << "the second value replaces the first in its place";
}

TEST(ScoredOption, JsonKeepsTheTermsInOrderAndIsNeverChosen) {
    const ScoredOption option("Move to (3, 4)", mixedBreakdown());
    const Json json = option.toJson();
    // Comparing the dumped text makes the key order part of the expectation.
    EXPECT_EQ(
        json.dump(),
        R"j({"description":"Move to (3, 4)","score":0.5,"breakdown":{"a":2.0,"b":0.0,"c":-1.5},"chosen":false})j");
    EXPECT_TRUE(json["score"].is_number_float());
}

TEST(AIDecisionLogger, NormalLinesPrintVerboseOnesDoNot) {
    LogCapture capture;
    AIDecisionLogger::log("Considering Knight");
    AIDecisionLogger::log("hidden", AILogLevel::verbose);
    AIDecisionLogger::logVerbose("hidden too");
    // The flag tells text that was never built from text that was built and then dropped; the
    // captured lines look the same in both cases.
    bool built = false;
    AIDecisionLogger::logVerbose([&built] {
        built = true;
        return std::string("never built");
    });
    EXPECT_EQ(capture.lines(), Lines{"[AIController] Considering Knight"});
    EXPECT_FALSE(built) << "a verbose line's text is not even built at the fixed level";
}

TEST(AIDecisionLogger, ErrorsPrintTheMessageAndTheException) {
    LogCapture capture;
    AIDecisionLogger::logError("Exception evaluating stance", std::runtime_error("bad state"));
    AIDecisionLogger::logError("Exception during main phase actions", "no unit");
    EXPECT_EQ(
        capture.lines(),
        (Lines{"[AIController] ERROR: Exception evaluating stance", "[AIController] Exception: bad state",
               "[AIController] ERROR: Exception during main phase actions", "[AIController] Exception: no unit"}));
}

TEST(AIDecisionLogger, TurnAndPhaseBlocks) {
    LogCapture capture;
    // The numbers all differ, so two swapped arguments would show up in the text: 4 of 6 Flow,
    // cycle 2, 5 cards, turn 7, 3 units.
    AIDecisionLogger::logTurnStart(4, 2, 5, 6, "basic", Player::player2, 7, 3);
    AIDecisionLogger::logPhaseStart("Spell Phase");
    AIDecisionLogger::logPhaseEnd();
    AIDecisionLogger::logTurnEnd();
    EXPECT_EQ(
        capture.lines(),
        (Lines{kRule, "[AIController] TURN START - Cycle 2, Turn 7", "[AIController] Player: player2, Mode: basic",
               kRule, "[AIController] Hand: 5 cards", "[AIController] Flow: 4/6", "[AIController] Units on board: 3",
               "[AIController] --- Spell Phase Start ---", "[AIController] --- Main Phase Actions Complete ---", kRule,
               "[AIController] TURN COMPLETE", kRule}));
}

TEST(AIDecisionLogger, HandContentsListEachCardWithItsIndex) {
    auto knight = test::namedCard("knight", "unit");
    knight->name = "Knight";
    knight->cost = 3;
    auto bolt = test::namedCard("bolt", "spell");
    bolt->name = "Bolt";
    bolt->cost = 0;
    LogCapture capture;
    AIDecisionLogger::logHandContents({knight, bolt});
    // An empty hand still prints its heading, which is the last expected line.
    AIDecisionLogger::logHandContents({});
    EXPECT_EQ(capture.lines(), (Lines{"[AIController] Hand contents:", "[AIController]   [0] Knight (unit, cost: 3)",
                                      "[AIController]   [1] Bolt (spell, cost: 0)", "[AIController] Hand contents:"}));
}

TEST(AIDecisionLogger, ChosenOptionWithItsNonZeroTerms) {
    const ScoredOption chosen("Attack Goblin", mixedBreakdown());
    ScoreBreakdown zeros;
    zeros.add("distance", 0.0);
    // Negative zero equals 0.0, so this term is dropped as well. With no term left, the whole
    // breakdown line is missing for this option.
    zeros.add("threat", -0.0);
    const ScoredOption flat("Stay", zeros);
    const std::vector<ScoredOption> options{chosen, flat};

    LogCapture capture;
    AIDecisionLogger::logPositionScores(&chosen, "ATTACK TARGET for Knight", options);
    AIDecisionLogger::logPositionScores(&flat, "MOVE for Knight", options);
    // With no chosen option nothing is printed, so the expected list has no line for this call.
    AIDecisionLogger::logPositionScores(nullptr, "MOVE for Knight", {});
    const ScoredOption bare("Hold", 184.0);
    AIDecisionLogger::logPositionScores(&bare, "MOVE for Knight", {bare});
    EXPECT_EQ(
        capture.lines(),
        (Lines{"[AIController] CHOSEN: Attack Goblin (score: 0.5)", "[AIController]   Breakdown: a: +2.0, c: -1.5",
               "[AIController] CHOSEN: Stay (score: 0.0)", "[AIController] CHOSEN: Hold (score: 184.0)"}));
}

TEST(AIDecisionLogger, ScoreTermsCarryTheirSign) {
    EXPECT_EQ(formatScoreTerm("threat_level", 4.5), "threat_level: +4.5");
    EXPECT_EQ(formatScoreTerm("threat_level", -12), "threat_level: -12.0");
    EXPECT_EQ(formatScoreTerm("zero", 0.0), "zero: +0.0");
    // 0.75 lies exactly halfway between 0.7 and 0.8 and prints as 0.8.
    EXPECT_EQ(formatScoreTerm("synergy", 0.75), "synergy: +0.8");
}

} // namespace
} // namespace zd
