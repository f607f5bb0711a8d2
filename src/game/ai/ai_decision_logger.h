#pragma once

// The computer opponent's console log: every consideration, refusal, roll and action becomes
// one line "[AIController] " + text, and the scorers keep the named terms of each candidate so
// that the chosen one can be printed with its reasons. Nothing here changes the game.

#include "game/core/models/game_enums.h"
#include "models/card_json.h"
#include "models/card_model.h"

#include <concepts>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zd {

// Ordered: a line is printed when its level is not above the level in force.
enum class AILogLevel { normal, verbose };

// The named terms of one candidate's score, in the order they were added.
using ScoreTerms = std::vector<std::pair<std::string, double>>;

// One candidate's score as the sum of named terms.
struct ScoreBreakdown {
    ScoreTerms terms;
    double total = 0.0;

    // Sets the term's value (a name added again keeps its first place and takes the new value)
    // and adds the value to the total, so a name added twice counts twice in the total.
    void add(std::string_view name, double value);
    static constexpr std::size_t kTypicalTerms = 16;
    // "Score: 0.5 (a: +2.0, b: +0.0, c: -1.5)", zero terms included; "Score: 0.0" without terms.
    std::string toString() const;
};

// A candidate's total without the names of its terms: the same additions in the same order as a
// ScoreBreakdown, so the same total, for a scorer written for either (a template over the two)
// when the candidate's terms will not be printed.
struct ScoreTotal {
    double total = 0.0;
    void add(std::string_view, double value) { total += value; }
};

// One scored candidate of a decision.
struct ScoredOption {
    std::string description;
    double score = 0.0;
    ScoreTerms breakdown;
    // Never set: the log prints the chosen option it is handed.
    bool chosen = false;

    ScoredOption() = default;
    ScoredOption(std::string description, double score, ScoreTerms breakdown = {})
        : description(std::move(description)), score(score), breakdown(std::move(breakdown)) {}
    // The candidate with the total and terms of its breakdown.
    ScoredOption(std::string description, const ScoreBreakdown& scored)
        : description(std::move(description)), score(scored.total), breakdown(scored.terms) {}
    // The same, taking the terms over.
    ScoredOption(std::string description, ScoreBreakdown&& scored)
        : description(std::move(description)), score(scored.total), breakdown(std::move(scored.terms)) {}

    // {"description", "score", "breakdown": the terms as a map in their order, "chosen"}.
    Json toJson() const;
};

// "name: +4.5" for a value of 0 or more, "name: -12.0" below; one decimal.
std::string formatScoreTerm(std::string_view name, double value);

class AIDecisionLogger {
public:
    // Fixed for the life of the process: verbose lines are never printed.
    static constexpr AILogLevel logLevel = AILogLevel::normal;
    static constexpr bool prints(AILogLevel level) { return level <= logLevel; }
    static constexpr bool verboseEnabled = AILogLevel::verbose <= logLevel;

    // "[AIController] " + message, when the level prints.
    static void log(std::string_view message, AILogLevel level = AILogLevel::normal);
    // Whether a line of the normal level would be printed or captured now: false in a build that
    // hides the computer's trace and while nothing listens to the log.
    static bool listening();
    static void logVerbose(std::string_view message);
    // The line is built only when verbose lines print, so the reasons the scorers give cost
    // nothing at the fixed level.
    template <std::invocable Build> static void logVerbose(Build&& build) {
        if constexpr (verboseEnabled) {
            logVerbose(std::string_view(std::forward<Build>(build)()));
        }
    }
    // "ERROR: " + message, then "Exception: " + the error's text.
    static void logError(std::string_view message, std::string_view error);
    static void logError(std::string_view message, const std::exception& error);

    // The block that opens a computer main phase: a rule of 40 "=", the cycle and turn, the
    // player and mode, the rule again, then the hand size, the Flow and the unit count.
    static void logTurnStart(int64_t flow, int64_t cycle, int64_t handSize, int64_t maxFlow, std::string_view modeName,
                             Player player, int64_t turn, int64_t unitCount);
    static void logTurnEnd();
    // "--- " + name + " Start ---"
    static void logPhaseStart(std::string_view name);
    // "--- Main Phase Actions Complete ---"
    static void logPhaseEnd();
    // "Hand contents:", then "  [i] name (type, cost: n)" per card in hand order.
    static void logHandContents(const std::vector<CardModelPtr>& hand);
    // The chosen candidate with its score and its non-zero terms; nothing without one. The
    // title and the full list are for the verbose level only: build a costly title under
    // verboseEnabled.
    static void logPositionScores(const ScoredOption* chosen, std::string_view title,
                                  const std::vector<ScoredOption>& options);

    // The prefix of every line.
    static constexpr std::string_view kPrefix = "[AIController] ";
};

} // namespace zd
