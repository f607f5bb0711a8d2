// Plays seeded matches without a screen, both sides choosing legal actions at random, or with
// --computer both played by the computer opponent through the match controller, and prints how
// each ended. Exits with 1 when a match did not reach its end.
//
//   zd_headless_match [--computer [--personalities A,B]] [--seed N] [--matches M] [--max-turns T]
//                     [--verbose] [--digest]
//
// --computer prints, per match, the seed, both personalities, the winner, the reason and the
// game turns, and after several matches a win table per personality. --personalities fixes the
// pair (personality ids); without it each seed draws its own. With --verbose a computer match
// prints its whole decision log, so "--computer --seed N --verbose" replays seed N.
// --max-turns replaces the turn guard: a match still running past it is reported unfinished.
//
// --digest prints, for each match, a hash of its outcome and of every message the match
// showed, and one hash of all of them at the end: two builds that play the same matches
// print the same lines, which is how a change to the engine is shown to keep behaviour.
//
//   zd_headless_match --person-vs-computer [--seed N] [--matches M] [--field F]
//                     [--personalities A,B,...]
//
// --person-vs-computer measures how hard each personality is: the fixed person (a computer of
// fixed, modest skill, docs/opponent_difficulty.md) plays M matches against every personality
// (default 10; seeds N to N+M-1, the person playing first in every other one), then F matches
// between two personalities drawn from their seeds make the field (default none). It prints a
// line per match, then a row per personality (stars, record and win rate against the person,
// win rate against the field, mean game turns against the person), the figures of each star
// level, the rank correlation of stars and win rate, and the field's draws, length and
// chi-square. --personalities limits the measure to the listed ones.

#include "game/sim/headless_match.h"
#include "game/sim/person_vs_computer.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

std::optional<long long> numberArgument(int argc, char** argv, int& index) {
    if (index + 1 >= argc) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long long value = std::strtoll(argv[++index], &end, 10);
    if (end == argv[index] || *end != '\0' || value < 0) {
        return std::nullopt;
    }
    return value;
}

int usage() {
    std::fprintf(stderr, "usage: zd_headless_match [--computer [--personalities A,B]] [--seed N] [--matches M] "
                         "[--max-turns T] [--verbose] [--digest]\n"
                         "       zd_headless_match --person-vs-computer [--seed N] [--matches M] [--field F] "
                         "[--personalities A,B,...]\n");
    return 2;
}

std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

std::string outcomeText(const zd::HeadlessMatchResult& result) {
    if (!result.finished) {
        return "unfinished: " + result.error.value_or("?");
    }
    return result.winner ? std::string(zd::toString(*result.winner)) + " won" : std::string("draw");
}

// The difficulty measure: a line per match as it ends, then the report.
int personVsComputer(const zd::HeadlessCardSet& cards, zd::PersonVsComputerOptions options) {
    QElapsedTimer clock;
    clock.start();
    options.onMatch = [](const zd::HeadlessMatchResult& result, bool personPlayed) {
        std::printf("seed %u: %s vs %s: %s - %s, %lld turns%s\n", result.seed, result.player1Personality.c_str(),
                    result.player2Personality.c_str(), outcomeText(result).c_str(),
                    result.gameOverReason.value_or(result.reason).c_str(), static_cast<long long>(result.turns),
                    personPlayed ? "" : " (field)");
        std::fflush(stdout);
    };
    const zd::PersonVsComputerReport report = zd::runPersonVsComputer(cards, options);
    std::printf("%s", zd::formatPersonVsComputerReport(report).c_str());
    std::printf("%.2f s\n", static_cast<double>(clock.elapsed()) / 1000.0);
    return report.unfinished.empty() ? 0 : 1;
}

// FNV-1a: stable across builds and platforms, which is all a digest needs.
uint64_t hashText(uint64_t hash, const std::string& text) {
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    return (hash ^ 0xffU) * 1099511628211ULL; // a separator, so "ab","c" differs from "a","bc"
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    long long firstSeed = 1;
    long long matches = 1;
    bool matchesGiven = false;
    std::optional<long long> maxTurns;
    bool verbose = false;
    bool digest = false;
    bool computer = false;
    bool personMeasure = false;
    long long fieldMatches = 0;
    std::optional<std::pair<std::string, std::string>> personalities;
    std::string personalityList;
    uint64_t allMatches = 14695981039346656037ULL;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--digest") {
            digest = true;
        } else if (arg == "--computer") {
            computer = true;
        } else if (arg == "--person-vs-computer") {
            personMeasure = true;
        } else if (arg == "--field") {
            const auto value = numberArgument(argc, argv, i);
            if (!value || *value > 0xffffffffLL) {
                return usage();
            }
            fieldMatches = *value;
        } else if (arg == "--personalities") {
            personalityList = i + 1 < argc ? argv[++i] : "";
            const std::string& pair = personalityList;
            const auto comma = pair.find(',');
            if (comma != std::string::npos && comma != 0 && comma + 1 != pair.size() &&
                pair.find(',', comma + 1) == std::string::npos) {
                personalities.emplace(pair.substr(0, comma), pair.substr(comma + 1));
            }
        } else if (arg == "--max-turns") {
            maxTurns = numberArgument(argc, argv, i);
            if (!maxTurns) {
                return usage();
            }
        } else if (arg == "--seed" || arg == "--matches") {
            const auto value = numberArgument(argc, argv, i);
            if (!value || *value > 0xffffffffLL) {
                return usage();
            }
            (arg == "--seed" ? firstSeed : matches) = *value;
            matchesGiven = matchesGiven || arg == "--matches";
        } else {
            return usage();
        }
    }
    if (personMeasure) {
        const std::vector<std::string> listed =
            personalityList.empty() ? std::vector<std::string>{} : commaList(personalityList);
        if (computer || digest || verbose || maxTurns ||
            std::any_of(listed.begin(), listed.end(), [](const std::string& id) { return id.empty(); })) {
            return usage();
        }
    } else if ((!personalityList.empty() && !personalities) || (personalities && !computer) || fieldMatches != 0) {
        return usage();
    }

    zd::setTimeScale(0.0);
    std::string error;
    const auto cards = zd::HeadlessCardSet::load(zd::AssetBundle::instance(), &error);
    if (!cards) {
        std::fprintf(stderr, "cannot read the card set: %s\n", error.c_str());
        return 1;
    }

    if (personMeasure) {
        zd::PersonVsComputerOptions options;
        options.firstSeed = static_cast<uint32_t>(firstSeed);
        options.matchesPerPersonality = matchesGiven ? matches : options.matchesPerPersonality;
        options.fieldMatches = fieldMatches;
        if (!personalityList.empty()) {
            options.personalities = commaList(personalityList);
        }
        return personVsComputer(*cards, std::move(options));
    }

    int unfinished = 0;
    // The computer matches' outcomes, without their logs, for the win table.
    std::vector<zd::HeadlessMatchResult> outcomes;
    QElapsedTimer clock;
    clock.start();
    for (long long n = 0; n < matches; ++n) {
        const auto seed = static_cast<uint32_t>(firstSeed + n);
        zd::HeadlessMatchOptions options;
        options.seed = seed;
        if (computer) {
            options = zd::HeadlessMatchOptions::computer(seed);
            if (personalities) {
                options.player1Personality = personalities->first;
                options.player2Personality = personalities->second;
            }
        }
        if (maxTurns) {
            options.maxTurns = *maxTurns;
        }
        zd::HeadlessMatchResult result;
        {
            // Without --verbose no one reads the engine's lines, so none is built.
            std::optional<zd::LogSilence> quiet;
            if (!verbose) {
                quiet.emplace();
            }
            result = zd::runHeadlessMatch(*cards, options);
        }
        if (!result.finished) {
            ++unfinished;
        }
        const std::string outcome = !result.finished ? "unfinished: " + result.error.value_or("?")
                                    : result.winner  ? std::string(zd::toString(*result.winner)) + " won"
                                                     : std::string("draw");
        if (digest) {
            uint64_t hash = hashText(14695981039346656037ULL, outcome + " " + std::to_string(result.turns));
            for (const auto& message : result.messages) {
                hash = hashText(hash, message);
            }
            allMatches = hashText(allMatches, std::to_string(hash));
            std::printf("seed %u: %s after %lld turns, %zu messages, digest %016llx\n", options.seed, outcome.c_str(),
                        static_cast<long long>(result.turns), result.messages.size(),
                        static_cast<unsigned long long>(hash));
            continue;
        }
        if (computer) {
            if (verbose) {
                for (const auto& line : result.decisionLog) {
                    std::printf("%s\n", line.c_str());
                }
            }
            if (!result.finished) {
                std::printf("seed %u: %s vs %s: %s, %lld turns\n", options.seed, result.player1Personality.c_str(),
                            result.player2Personality.c_str(), outcome.c_str(), static_cast<long long>(result.turns));
            } else {
                const std::string winner = result.winner ? result.winnerText.value_or("?") + " (" +
                                                               std::string(zd::toString(*result.winner)) + ") won"
                                                         : std::string("draw");
                std::printf("seed %u: %s vs %s: %s - %s, %lld turns\n", options.seed, result.player1Personality.c_str(),
                            result.player2Personality.c_str(), winner.c_str(),
                            result.gameOverReason.value_or(result.reason).c_str(),
                            static_cast<long long>(result.turns));
            }
            for (const auto& fault : result.faults) {
                std::printf("  fault: %s\n", fault.c_str());
            }
            result.decisionLog.clear();
            result.actionLog.clear();
            result.messages.clear();
            outcomes.push_back(std::move(result));
            continue;
        }
        std::printf("seed %u: %s after %lld turns, %lld actions (%lld refused) - %s\n", options.seed, outcome.c_str(),
                    static_cast<long long>(result.turns), static_cast<long long>(result.actionsTaken),
                    static_cast<long long>(result.actionsRefused), result.reason.c_str());
        if (verbose) {
            std::printf("%s", result.finalState.c_str());
            for (const auto& [text, count] : result.refusals) {
                std::printf("  refused %lldx: %s\n", static_cast<long long>(count), text.c_str());
            }
        }
    }
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    if (digest) {
        std::printf("%lld matches, %d unfinished, digest %016llx\n", matches, unfinished,
                    static_cast<unsigned long long>(allMatches));
    } else {
        if (computer && matches > 1) {
            std::printf("%s", zd::formatWinTable(zd::personalityWinTable(outcomes)).c_str());
        }
        std::printf("%lld matches in %.2f s, %d unfinished\n", matches, seconds, unfinished);
    }
    return unfinished == 0 ? 0 : 1;
}
