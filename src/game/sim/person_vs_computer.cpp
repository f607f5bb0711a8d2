/*
 * Measures the computer personalities by playing seeded headless matches and gathering the results
 * in a report. runPersonVsComputer loads the personalities, makes one row for each id, plays the
 * fixed person against each row, then plays the field, and last derives the statistics from the
 * filled rows. Matches of both kinds go through one local helper, which notes those that did not
 * finish; these are left out of the records. The statistics functions depend only on their
 * arguments, and formatPersonVsComputerReport only reads a finished report.
 */
#include "game/sim/person_vs_computer.h"

#include "game/ai/ai_personality_manager.h"
#include "platform/json_text.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>

namespace zd {

namespace {

// The person, in the personality file format. Plain weights (1.0) where a weight shapes a plain
// choice; nothing for the tactics a new player does not yet see: the threat map, stealth plans
// and the suspicion of hidden enemies, flanking, territory and centre play, pressure on a side
// that stays home, and the turn-by-turn shifts of aggression.
constexpr std::string_view kFixedPersonJson = R"({
  "id": "fixed_person",
  "version": 2,
  "author": "Zerith Dromen team",
  "enabled": false,
  "character": { "name": "The Fixed Person", "title": "A New Player" },
  "meta": { "difficulty": 1, "statAccuracy": 0.0, "tags": ["measure"] },
  "strategy": {
    "aggressionLevel": 0.5, "retreatHealthThreshold": 0.3, "structureHealthThreshold": 0.5,
    "preferredStance": "adaptive", "adaptiveStance": true, "championProtection": 0.5,
    "threatMapAwareness": 0.0, "stealthPlanningWeight": 0.0, "goalPersistence": 0.5, "goalMaxTurns": 4
  },
  "targeting": {
    "championPriority": 1.0, "castlePriority": 1.0, "unitPriority": 1.0,
    "lowHpBonus": 1.0, "highThreatBonus": 1.0, "killSecureBonus": 1.0
  },
  "positioning": {
    "forwardBias": 1.0, "flankingBonus": 0.0, "clusterPenalty": 0.5, "championProximityWeight": 1.0,
    "safetyWeight": 1.0, "stealthPositionBonus": 0.0
  },
  "economy": { "flowEfficiencyTarget": 0.85, "saveForBigUnits": false, "maxFlowToHold": 3, "preferCheapUnits": false },
  "cardPreferences": {
    "unitPriority": 1.0, "spellPriority": 1.0, "trapPriority": 1.0, "preferredRoles": [], "avoidedRoles": []
  },
  "riskTolerance": { "suicideAttackThreshold": 0.35, "tradeWillingness": 1.0, "counterAttackTolerance": 0.5 },
  "timing": {
    "earlyGameAggression": 1.0, "midGameAggression": 1.0, "lateGameAggression": 1.0, "turnThresholds": [3, 7]
  },
  "territory": {
    "territoryWeight": 0.0, "visionWeight": 1.0, "antiTurtleWeight": 0.0, "centerControlWeight": 0.0,
    "earlyDeploymentUrgency": 1.0, "minDeploymentRatio": 0.3, "stealthAwareness": 0.0, "invisibilityAwareness": 0.0
  }
})";

// Gives, for example, "seed 7: a vs b: unfinished" when the result carries no error text of its
// own.
std::string unfinishedLine(const HeadlessMatchResult& result) {
    return "seed " + std::to_string(result.seed) + ": " + result.player1Personality + " vs " +
           result.player2Personality + ": " + result.error.value_or("unfinished");
}

// The ranks of the values, 1 for the smallest, ties sharing their mean rank.
std::vector<double> ranks(const std::vector<double>& values) {
    // Positions are sorted instead of the values, so that each rank can be written back to the
    // place its value came from.
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&values](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> ranked(values.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        // Extends j to the last position of a run of equal values; the comparison is exact, so
        // nearly equal values do not tie.
        while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]]) {
            ++j;
        }
        // i and j count from 0 and ranks from 1, hence the 1.0. For {10, 30, 10} the order is 0,
        // 2, 1: the two tens span i = 0 to j = 1 and get 1.5, then 30 gets 3, so the result is
        // {1.5, 3, 1.5}.
        const double mean = (static_cast<double>(i) + static_cast<double>(j)) / 2.0 + 1.0;
        for (std::size_t k = i; k <= j; ++k) {
            ranked[order[k]] = mean;
        }
        i = j + 1;
    }
    return ranked;
}

} // namespace

// The JSON is parsed on the first call, and later calls share that one record. The reference stays
// valid until the program's static objects are destroyed.
const AIPersonalityPtr& fixedPerson() {
    static const AIPersonalityPtr person = std::make_shared<const AIPersonality>(
        AIPersonality::fromJson(parseJsonText(kFixedPersonJson, "the fixed person")));
    return person;
}

double PersonVsComputerReport::meanWinRateAgainstPerson(int64_t difficulty) const {
    double sum = 0.0;
    int count = 0;
    for (const PersonVsComputerRow& row : rows) {
        if (row.difficulty == difficulty) {
            sum += row.againstPerson.winRate();
            ++count;
        }
    }
    return count == 0 ? 0.0 : sum / count;
}

// Compares each row with what it would have if all shared the pooled win rate; draws are left out.
// For 8-2 and 4-6 the share is 12/20 = 0.6, so 6 wins and 4 losses are expected of each; each row
// adds 4/6 + 4/4 = 1.67, and the result is about 3.33.
double winLossChiSquare(const std::vector<PersonalityRecord>& records) {
    int64_t wins = 0;
    int64_t decided = 0;
    for (const PersonalityRecord& record : records) {
        wins += record.wins;
        decided += record.wins + record.losses;
    }
    // With no wins, or nothing but wins, one of the expected counts would be 0 and the division
    // below undefined. Such a table shows no difference between rows anyway, so the answer is 0.
    if (decided == 0 || wins == 0 || wins == decided) {
        return 0.0;
    }
    const double share = static_cast<double>(wins) / static_cast<double>(decided);
    double chiSquare = 0.0;
    for (const PersonalityRecord& record : records) {
        const double n = static_cast<double>(record.wins + record.losses);
        // A row without decided matches expects 0 of both, and 0/0 would turn the whole sum into
        // NaN.
        if (n == 0.0) {
            continue;
        }
        const double expectedWins = n * share;
        const double expectedLosses = n - expectedWins;
        const double w = static_cast<double>(record.wins);
        const double l = static_cast<double>(record.losses);
        chiSquare += (w - expectedWins) * (w - expectedWins) / expectedWins +
                     (l - expectedLosses) * (l - expectedLosses) / expectedLosses;
    }
    return chiSquare;
}

// Takes the ordinary linear correlation of the ranks. For {1, 2, 3} and {0.2, 0.9, 0.5} the ranks
// are 1, 2, 3 and 1, 3, 2: the covariance sum is 1, both variance sums are 2, and the result is
// 0.5.
double rankCorrelation(const std::vector<double>& first, const std::vector<double>& second) {
    // Lists of different lengths cannot be paired, and a single pair has no spread; both give 0
    // instead of an error.
    if (first.size() != second.size() || first.size() < 2) {
        return 0.0;
    }
    const std::vector<double> a = ranks(first);
    const std::vector<double> b = ranks(second);
    const double n = static_cast<double>(a.size());
    const double meanA = std::accumulate(a.begin(), a.end(), 0.0) / n;
    const double meanB = std::accumulate(b.begin(), b.end(), 0.0) / n;
    double covariance = 0.0;
    double varianceA = 0.0;
    double varianceB = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The sums are not divided by n, because that factor cancels in the final quotient.
        covariance += (a[i] - meanA) * (b[i] - meanB);
        varianceA += (a[i] - meanA) * (a[i] - meanA);
        varianceB += (b[i] - meanB) * (b[i] - meanB);
    }
    // When all values of a list are equal they share one rank, which makes its variance exactly 0
    // and the quotient undefined.
    if (varianceA == 0.0 || varianceB == 0.0) {
        return 0.0;
    }
    return covariance / std::sqrt(varianceA * varianceB);
}

PersonVsComputerReport runPersonVsComputer(const HeadlessCardSet& cards, const PersonVsComputerOptions& options) {
    PersonVsComputerReport report;
    AIPersonalityManager& store = AIPersonalityManager::instance();
    {
        // The store reads its files from the assets folder: a few event-loop steps at most.
        LogSilence quiet;
        QCoro::Task<void> loading = store.loadAll();
        QElapsedTimer clock;
        clock.start();
        // This function is no coroutine and cannot await the task, so it runs the event loop
        // itself until the loading ends or 30 seconds have passed.
        while (!loading.isReady() && clock.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        if (!loading.isReady()) {
            // The caller learns of the failure from this entry; the report has no rows then.
            report.unfinished.push_back("the personalities could not be read");
            return report;
        }
    }
    std::vector<std::string> ids = options.personalities;
    if (ids.empty()) {
        for (const AIPersonalityPtr& personality : store.enabled()) {
            ids.push_back(personality->id);
        }
    }
    // Holds indexes, not pointers, because report.rows may reallocate while the loop below adds to
    // it.
    std::map<std::string, std::size_t> rowOf;
    for (const std::string& id : ids) {
        PersonVsComputerRow row;
        row.personality = id;
        row.againstPerson.personality = id;
        row.againstField.personality = id;
        // An id the store does not know keeps its row with difficulty 0, which puts it outside the
        // star levels 1 to 5 of the printed report.
        if (const AIPersonalityPtr personality = store.getPersonality(id)) {
            row.difficulty = personality->meta.difficulty;
        }
        // The size before the push is the index of the new row. If an id is listed twice, emplace
        // keeps the first, so only the first row gathers its field matches, while the person's
        // matches are played for both.
        rowOf.emplace(id, report.rows.size());
        report.rows.push_back(std::move(row));
    }
    // Takes the options by value, because it changes them. The callback hears of unfinished
    // matches too, so it must look at result.finished itself.
    const auto play = [&](HeadlessMatchOptions match, bool personPlayed) {
        match.keepLogs = false;
        HeadlessMatchResult result;
        {
            // The silence covers only the match and ends with this block, before onMatch is
            // called.
            LogSilence quiet;
            result = runHeadlessMatch(cards, match);
        }
        if (!result.finished) {
            report.unfinished.push_back(unfinishedLine(result));
        }
        if (options.onMatch) {
            options.onMatch(result, personPlayed);
        }
        return result;
    };

    for (PersonVsComputerRow& row : report.rows) {
        for (int64_t k = 0; k < options.matchesPerPersonality; ++k) {
            HeadlessMatchOptions match = HeadlessMatchOptions::computer(options.firstSeed + static_cast<uint32_t>(k));
            // k = 0 makes the person player 1, k = 1 player 2, and so on; with an odd number of
            // matches the person plays first once more than second. The person is handed over as a
            // record, the opponent by its id.
            const bool personFirst = k % 2 == 0;
            (personFirst ? match.player1Record : match.player2Record) = fixedPerson();
            (personFirst ? match.player2Personality : match.player1Personality) = row.personality;
            const HeadlessMatchResult result = play(std::move(match), true);
            if (result.finished) {
                // The row belongs to the personality, so the result is counted for the side that
                // the person does not hold.
                countMatchFor(row.againstPerson, result, personFirst ? Player::player2 : Player::player1);
            }
        }
    }

    int64_t fieldTurns = 0;
    // With firstSeed 1 and 10 matches for each personality, the person uses seeds 1 to 10 and the
    // field starts at 11.
    const uint32_t firstFieldSeed = options.firstSeed + static_cast<uint32_t>(options.matchesPerPersonality);
    for (int64_t k = 0; k < options.fieldMatches; ++k) {
        const HeadlessMatchResult result =
            play(HeadlessMatchOptions::computer(firstFieldSeed + static_cast<uint32_t>(k)), false);
        if (!result.finished) {
            continue;
        }
        ++report.fieldMatches;
        fieldTurns += result.turns;
        // A finished match without a winner is a draw.
        report.fieldDraws += result.winner ? 0 : 1;
        // One field match counts for both of its sides, as a win for one and a loss for the other
        // when it is decided.
        for (const auto& [id, side] : {std::pair{result.player1Personality, Player::player1},
                                       std::pair{result.player2Personality, Player::player2}}) {
            // A personality that is not among the measured ones has no row; its match still counts
            // in the field's totals and mean length.
            if (const auto found = rowOf.find(id); found != rowOf.end()) {
                countMatchFor(report.rows[found->second].againstField, result, side);
            }
        }
    }
    if (report.fieldMatches > 0) {
        report.fieldMeanTurns = static_cast<double>(fieldTurns) / static_cast<double>(report.fieldMatches);
    }

    std::vector<PersonalityRecord> field;
    std::vector<double> stars;
    std::vector<double> rates;
    // The three lists are filled together so that the same index means the same personality, which
    // rankCorrelation needs to pair stars with rates.
    for (const PersonVsComputerRow& row : report.rows) {
        field.push_back(row.againstField);
        stars.push_back(static_cast<double>(row.difficulty));
        rates.push_back(row.againstPerson.winRate());
    }
    report.fieldChiSquare = winLossChiSquare(field);
    report.rankCorrelation = rankCorrelation(stars, rates);
    return report;
}

std::string formatPersonVsComputerReport(const PersonVsComputerReport& report) {
    std::ostringstream out;
    // Shared by all the formatted lines. snprintf cuts a line that is too long instead of writing
    // past the end, and the cut would take the line break with it.
    char line[200];
    std::snprintf(line, sizeof line, "%-30s %5s %14s %10s %12s %10s\n", "personality", "stars", "vs person", "win rate",
                  "vs field", "mean turns");
    out << line;
    // Gives wins, losses and draws as in "6-3-1". A dash marks a record without matches, so that
    // it is not read as 0-0-0.
    const auto cell = [](const PersonalityRecord& record) {
        if (record.matches == 0) {
            return std::string("-");
        }
        char text[40];
        std::snprintf(text, sizeof text, "%lld-%lld-%lld", static_cast<long long>(record.wins),
                      static_cast<long long>(record.losses), static_cast<long long>(record.draws));
        return std::string(text);
    };
    // The dash keeps "not played" apart from a real rate of 0.0%.
    const auto rate = [](const PersonalityRecord& record) {
        if (record.matches == 0) {
            return std::string("-");
        }
        char text[16];
        std::snprintf(text, sizeof text, "%.1f%%", 100.0 * record.winRate());
        return std::string(text);
    };
    for (const PersonVsComputerRow& row : report.rows) {
        // The strings returned by cell and rate are temporaries that live until the end of this
        // call, which is as long as their c_str() pointers are needed.
        std::snprintf(line, sizeof line, "%-30s %5lld %14s %10s %12s %10.1f\n", row.personality.c_str(),
                      static_cast<long long>(row.difficulty), cell(row.againstPerson).c_str(),
                      rate(row.againstPerson).c_str(), rate(row.againstField).c_str(), row.againstPerson.meanTurns());
        out << line;
    }
    // Rows with a difficulty outside 1 to 5 appear in the table above but in none of these lines.
    for (int64_t stars = 1; stars <= 5; ++stars) {
        std::vector<double> level;
        for (const PersonVsComputerRow& row : report.rows) {
            if (row.difficulty == stars) {
                level.push_back(row.againstPerson.winRate());
            }
        }
        if (level.empty()) {
            continue;
        }
        // Both iterators are dereferenced below, which is valid only because empty levels were
        // skipped above.
        const auto [low, high] = std::minmax_element(level.begin(), level.end());
        std::snprintf(line, sizeof line,
                      "%lld stars: %zu personalities, mean win rate against the person %.1f%% (%.1f%% to %.1f%%)\n",
                      static_cast<long long>(stars), level.size(), 100.0 * report.meanWinRateAgainstPerson(stars),
                      100.0 * *low, 100.0 * *high);
        out << line;
    }
    std::snprintf(line, sizeof line, "rank correlation of stars and win rate against the person: %.3f\n",
                  report.rankCorrelation);
    out << line;
    // Without finished field matches the line is left out, which also avoids dividing the draws by
    // zero.
    if (report.fieldMatches > 0) {
        std::snprintf(line, sizeof line,
                      "field: %lld matches, %lld draws (%.1f%%), mean %.1f game turns, chi-square %.1f\n",
                      static_cast<long long>(report.fieldMatches), static_cast<long long>(report.fieldDraws),
                      100.0 * static_cast<double>(report.fieldDraws) / static_cast<double>(report.fieldMatches),
                      report.fieldMeanTurns, report.fieldChiSquare);
        out << line;
    }
    std::snprintf(line, sizeof line, "unfinished: %zu\n", report.unfinished.size());
    out << line;
    for (const std::string& unfinished : report.unfinished) {
        // Goes straight to the stream and not through line, so a long error text is not cut.
        out << "  " << unfinished << "\n";
    }
    return out.str();
}

} // namespace zd
