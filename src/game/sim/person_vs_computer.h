#pragma once

// The measure of how hard each computer personality is: a "person" of fixed, modest skill plays
// seeded matches against every personality, and the personalities also play one another (the
// field). The person is the computer itself, held to one fixed personality record (see
// fixedPerson and docs/opponent_difficulty.md), so the measure needs no screen and gives the same
// figures on every run. Used by the headless match runner (--person-vs-computer) and a seeded test.

#include "game/ai/ai_personality.h"
#include "game/sim/headless_match.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zd {

// The person's personality: the computer at difficulty 1 with its spell predictions blind to
// defences (statAccuracy 0) and its tactics pared down to the plain ones. Its id is "fixed_person";
// it is no personality of the game and is never offered in a menu.
const AIPersonalityPtr& fixedPerson();

struct PersonVsComputerOptions {
    // The person's matches against each personality take the seeds firstSeed, firstSeed + 1, …,
    // the same seeds for every personality, the person playing first in every other one.
    uint32_t firstSeed = 1;
    int64_t matchesPerPersonality = 10;
    // Matches between two computer personalities, each pair drawn from its seed, on the seeds
    // after the person's; none when 0.
    int64_t fieldMatches = 0;
    // The personalities measured, in this order; empty: every enabled one in the store's order.
    std::vector<std::string> personalities;
    // Told of every match as it ends, with whether the person played in it.
    std::function<void(const HeadlessMatchResult& result, bool personPlayed)> onMatch;
};

// One personality's records: its own wins and losses against the person and against the field.
struct PersonVsComputerRow {
    std::string personality;
    int64_t difficulty = 0;
    PersonalityRecord againstPerson;
    PersonalityRecord againstField;
};

struct PersonVsComputerReport {
    std::vector<PersonVsComputerRow> rows;
    // Matches that did not reach their end (a fault, never a result), as "seed N: A vs B: why".
    std::vector<std::string> unfinished;
    // The field as a whole: finished matches, their draws and their mean length in game turns.
    int64_t fieldMatches = 0;
    int64_t fieldDraws = 0;
    double fieldMeanTurns = 0.0;
    // Whether the personalities win apart beyond chance: the chi-square statistic of wins against
    // losses across the personalities in the field (23 degrees of freedom for 24 of them).
    double fieldChiSquare = 0.0;
    // The rank correlation (Spearman's, ties ranked by their mean) between the stars and the win
    // rate against the person; 0 when either does not vary.
    double rankCorrelation = 0.0;

    // The mean, over the personalities of a star level, of their win rates against the person; 0
    // for a level none has.
    double meanWinRateAgainstPerson(int64_t difficulty) const;
};

// Plays every match of the options, one after the other. Needs a QCoreApplication; the time
// scale should be 0.
PersonVsComputerReport runPersonVsComputer(const HeadlessCardSet& cards, const PersonVsComputerOptions& options);

// The chi-square statistic of a table of wins and losses, one row a personality; rows without a
// decided match count for nothing.
double winLossChiSquare(const std::vector<PersonalityRecord>& records);
// Spearman's rank correlation of two equally long lists, ties ranked by their mean rank.
double rankCorrelation(const std::vector<double>& first, const std::vector<double>& second);

// The report as text: one line a personality (stars, the win rate against the person, against
// the field, the mean game turns of its matches against the person), then the figures of the
// star levels and of the field.
std::string formatPersonVsComputerReport(const PersonVsComputerReport& report);

} // namespace zd
