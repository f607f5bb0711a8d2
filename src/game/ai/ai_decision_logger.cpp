/*
 * Formats the computer player's trace and sends it to the log. Each line ends in printAlways,
 * which adds the prefix; trace lines first pass printLine, which drops them unless listening()
 * holds, while logError goes around that gate. Scorers collect named terms in a ScoreBreakdown,
 * whose terms and total become a ScoredOption, and logPositionScores prints the chosen one.
 * Methods that build several strings test the log before they start, so that no text is put
 * together when nobody listens.
 */
#include "game/ai/ai_decision_logger.h"

#include "config/app_mode_config.h"
#include "platform/log.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

namespace {

constexpr std::string_view kRule = "========================================";

void printAlways(std::string_view text) {
    std::string line;
    // Reserving the exact final length lets both appends share one allocation.
    line.reserve(AIDecisionLogger::kPrefix.size() + text.size());
    line.append(AIDecisionLogger::kPrefix).append(text);
    logLine(line);
}

// The computer's trace names the cards of its hand and what it weighs: debug builds only. Its
// faults are printed in every build.
void printLine(std::string_view text) {
    if (AIDecisionLogger::listening()) {
        printAlways(text);
    }
}

void appendTerm(std::string& out, std::string_view name, double value) {
    out.append(name).append(": ");
    // Only the plus sign is added by hand, zero included, since a negative number already brings
    // its minus from the formatting: 2 becomes "+2.0" and -1.5 stays "-1.5".
    if (value >= 0) {
        out.push_back('+');
    }
    out.append(formatFixed(value, 1));
}

} // namespace

void ScoreBreakdown::add(std::string_view name, double value) {
    // A linear search is enough for so few terms, and a vector keeps the order of adding, which a
    // sorted map would lose. Adding "a" with 2 and then with 3 leaves one term of 3 and a total of
    // 5.
    auto existing = std::find_if(terms.begin(), terms.end(), [name](const auto& term) { return term.first == name; });
    if (existing != terms.end()) {
        existing->second = value;
    } else {
        if (terms.empty()) {
            // A candidate is weighed by some ten terms: one allocation holds them.
            terms.reserve(kTypicalTerms);
        }
        terms.emplace_back(std::string(name), value);
    }
    total += value;
}

std::string ScoreBreakdown::toString() const {
    std::string text = "Score: " + formatFixed(total, 1);
    if (terms.empty()) {
        return text;
    }
    text += " (";
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        appendTerm(text, terms[i].first, terms[i].second);
    }
    text += ")";
    return text;
}

Json ScoredOption::toJson() const {
    Json terms = Json::object();
    for (const auto& [name, value] : breakdown) {
        // Names are unique when the terms come from ScoreBreakdown::add; in a list built by hand,
        // a repeated name would keep only its last value here.
        terms[name] = value;
    }
    Json json = Json::object();
    json["description"] = description;
    json["score"] = score;
    json["breakdown"] = std::move(terms);
    json["chosen"] = chosen;
    return json;
}

std::string formatScoreTerm(std::string_view name, double value) {
    std::string text;
    appendTerm(text, name, value);
    return text;
}

bool AIDecisionLogger::listening() { return AppModeConfig::tracesHiddenInformation() && logListening(); }

void AIDecisionLogger::log(std::string_view message, AILogLevel level) {
    // The level is tested after the caller has already built the message, so a costly verbose text
    // belongs in the logVerbose overload that takes a callable.
    if (prints(level)) {
        printLine(message);
    }
}

void AIDecisionLogger::logVerbose(std::string_view message) { log(message, AILogLevel::verbose); }

void AIDecisionLogger::logError(std::string_view message, std::string_view error) {
    printAlways("ERROR: " + std::string(message));
    printAlways("Exception: " + std::string(error));
}

void AIDecisionLogger::logError(std::string_view message, const std::exception& error) {
    logError(message, std::string_view(error.what()));
}

void AIDecisionLogger::logTurnStart(int64_t flow, int64_t cycle, int64_t handSize, int64_t maxFlow,
                                    std::string_view modeName, Player player, int64_t turn, int64_t unitCount) {
    // This return only saves building the strings below. Whether the trace may be shown is still
    // decided by printLine for each line.
    if (!logListening()) {
        return;
    }
    printLine(kRule);
    printLine("TURN START - Cycle " + std::to_string(cycle) + ", Turn " + std::to_string(turn));
    printLine("Player: " + std::string(toString(player)) + ", Mode: " + std::string(modeName));
    printLine(kRule);
    printLine("Hand: " + std::to_string(handSize) + " cards");
    printLine("Flow: " + std::to_string(flow) + "/" + std::to_string(maxFlow));
    printLine("Units on board: " + std::to_string(unitCount));
}

void AIDecisionLogger::logTurnEnd() {
    printLine(kRule);
    printLine("TURN COMPLETE");
    printLine(kRule);
}

void AIDecisionLogger::logPhaseStart(std::string_view name) {
    // printLine makes the same test again; asking first avoids joining the strings for nothing.
    if (listening()) {
        printLine("--- " + std::string(name) + " Start ---");
    }
}

void AIDecisionLogger::logPhaseEnd() { printLine("--- Main Phase Actions Complete ---"); }

void AIDecisionLogger::logHandContents(const std::vector<CardModelPtr>& hand) {
    if (!logListening()) {
        return;
    }
    printLine("Hand contents:");
    for (std::size_t i = 0; i < hand.size(); ++i) {
        // An empty slot is skipped but still uses up its index, so the printed number remains the
        // card's position in the hand.
        if (!hand[i]) {
            continue;
        }
        const CardModel& card = *hand[i];
        printLine("  [" + std::to_string(i) + "] " + card.name + " (" + card.type +
                  ", cost: " + std::to_string(card.cost) + ")");
    }
}

void AIDecisionLogger::logPositionScores(const ScoredOption* chosen, std::string_view title,
                                         const std::vector<ScoredOption>& options) {
    if (chosen == nullptr || !logListening()) {
        return;
    }
    // Settled at compile time by the fixed level: with verbose lines off, the loop over the
    // options is not compiled in and a long list costs nothing.
    if constexpr (verboseEnabled) {
        logVerbose(std::string(title) + ": " + std::to_string(options.size()) + " options");
        for (const ScoredOption& option : options) {
            logVerbose("  " + option.description + " -> " + formatFixed(option.score, 1));
        }
    } else {
        (void)title;
        (void)options;
    }
    printLine("CHOSEN: " + chosen->description + " (score: " + formatFixed(chosen->score, 1) + ")");
    std::string terms;
    for (const auto& [name, value] : chosen->breakdown) {
        // Unlike ScoreBreakdown::toString, this leaves out terms that are exactly zero: a = 2, b =
        // 0, c = -1.5 prints "a: +2.0, c: -1.5". A small term such as 0.04 is kept and reads
        // "+0.0".
        if (value == 0.0) {
            continue;
        }
        if (!terms.empty()) {
            terms += ", ";
        }
        appendTerm(terms, name, value);
    }
    // With no terms, or only zero ones, the breakdown line is left out altogether.
    if (!terms.empty()) {
        printLine("  Breakdown: " + terms);
    }
}

} // namespace zd
