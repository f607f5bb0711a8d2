// Plays seeded matches without a screen, both sides choosing legal actions at random, and
// prints how each ended. Exits with 1 when a match did not reach its end.
//
//   zd_headless_match [--seed N] [--matches M] [--verbose] [--digest]
//
// --digest prints, for each match, a hash of its outcome and of every message the match
// showed, and one hash of all of them at the end: two builds that play the same matches
// print the same lines, which is how a change to the engine is shown to keep behaviour.

#include "game/sim/headless_match.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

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
    std::fprintf(stderr, "usage: zd_headless_match [--seed N] [--matches M] [--verbose] [--digest]\n");
    return 2;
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
    bool verbose = false;
    bool digest = false;
    uint64_t allMatches = 14695981039346656037ULL;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--digest") {
            digest = true;
        } else if (arg == "--seed" || arg == "--matches") {
            const auto value = numberArgument(argc, argv, i);
            if (!value || *value > 0xffffffffLL) {
                return usage();
            }
            (arg == "--seed" ? firstSeed : matches) = *value;
        } else {
            return usage();
        }
    }

    zd::setTimeScale(0.0);
    std::string error;
    const auto cards = zd::HeadlessCardSet::load(zd::AssetBundle::instance(), &error);
    if (!cards) {
        std::fprintf(stderr, "cannot read the card set: %s\n", error.c_str());
        return 1;
    }

    int unfinished = 0;
    QElapsedTimer clock;
    clock.start();
    for (long long n = 0; n < matches; ++n) {
        zd::HeadlessMatchOptions options;
        options.seed = static_cast<uint32_t>(firstSeed + n);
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
        std::printf("%lld matches in %.2f s, %d unfinished\n", matches, seconds, unfinished);
    }
    return unfinished == 0 ? 0 : 1;
}
