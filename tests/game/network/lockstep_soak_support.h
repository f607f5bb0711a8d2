#pragma once

// Plays the networked match of two or more programs (sessions in this process) to its end and
// compares their journals: every entry both hold must be equal, each must hold the same
// entries, and each must see the same winner. A match that runs past its turn limit, or past a
// limit of real time, is stopped and reported with the last entry all journals agree on.

#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/multiplayer_game_session.h"
#include "game/sim/match_journal.h"
#include "game/unified/unified_game_controller.h"
#include "support/test_support.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zd::test {

struct SoakOutcome {
    bool ended = false;
    // Why not: the seed, what went wrong and the last entry the journals agree on.
    std::string failure;
    int64_t elapsedMs = 0;
    std::size_t entries = 0;
    int64_t turns = 0;
    std::string winner;
};

// One program of the match: its journal and its match.
struct SoakProgram {
    const MatchJournal* journal = nullptr;
    const GameState* state = nullptr;
};

inline SoakProgram soakProgram(const MultiplayerGameSession& session) {
    const UnifiedGameController* controller = session.controller();
    return {session.journal(), controller ? controller->gameManager->gameState.get() : nullptr};
}

inline std::string soakWinner(const GameState& state) {
    const GameOverResult result = state.checkGameOver();
    if (!result.isGameOver) {
        return "none";
    }
    return !result.winner ? "draw" : std::string(toString(*result.winner));
}

// The last entry of the first journal that the second holds alike, as "side #number (kind)".
inline std::string lastEqualEntry(const MatchJournal& one, const MatchJournal& two) {
    std::string last = "none";
    for (const MatchJournalEntry& entry : one.entries()) {
        const MatchJournalEntry* theirs = two.entryWithKeyOf(entry);
        if (theirs && theirs->digest == entry.digest && theirs->kind == entry.kind) {
            last = entry.side + " #" + std::to_string(entry.number) + " (" + entry.kind + ")";
        }
    }
    return last;
}

// The entries of the first journal whose key the second lacks, as "side #number (kind)", at most
// a few: where two journals of different lengths part.
inline std::string entriesOnlyIn(const MatchJournal& one, const MatchJournal& two, std::size_t most = 6) {
    std::string listed;
    std::size_t count = 0;
    for (const MatchJournalEntry& entry : one.entries()) {
        if (!two.entryWithKeyOf(entry) && count++ < most) {
            listed += (listed.empty() ? "" : ", ") + entry.side + " #" + std::to_string(entry.number) + " (" +
                      entry.kind + ")";
        }
    }
    return listed.empty() ? "none" : listed;
}

// Watches one journal against another while the match runs: each of the first's entries is
// compared once, when the second holds its key (an entry whose key has not come yet waits for
// it). The full comparison after the match still reads every entry.
class JournalWatch {
public:
    JournalWatch(const MatchJournal& one, const MatchJournal& two) : m_one(one), m_two(two) {}

    // Whether an entry both hold differs, looking only at what came since the last call.
    bool differs() {
        const std::vector<MatchJournalEntry>& entries = m_one.entries();
        for (; m_next < entries.size(); ++m_next) {
            m_waiting.push_back(m_next);
        }
        bool found = false;
        std::erase_if(m_waiting, [&](std::size_t index) {
            const MatchJournalEntry& entry = entries[index];
            const MatchJournalEntry* theirs = m_two.entryWithKeyOf(entry);
            if (!theirs) {
                return false;
            }
            found = found || !(theirs->digest == entry.digest && theirs->kind == entry.kind);
            return true;
        });
        return found;
    }

private:
    const MatchJournal& m_one;
    const MatchJournal& m_two;
    std::size_t m_next = 0;
    std::vector<std::size_t> m_waiting;
};

inline SoakOutcome playToTheEnd(const std::vector<SoakProgram>& sessions, uint32_t seed,
                                int64_t turnLimit = 150, std::chrono::milliseconds wallLimit = std::chrono::seconds(150)) {
    SoakOutcome outcome;
    const std::string tag = "seed " + std::to_string(seed) + ": ";
    for (const SoakProgram& session : sessions) {
        if (!session.state || !session.journal) {
            outcome.failure = tag + "a program has no match or no journal";
            return outcome;
        }
    }
    const MatchJournal& first = *sessions.front().journal;
    std::vector<JournalWatch> watches;
    for (std::size_t i = 1; i < sessions.size(); ++i) {
        watches.emplace_back(first, *sessions[i].journal);
        watches.emplace_back(*sessions[i].journal, first);
    }
    const auto differs = [&]() {
        bool found = false;
        for (JournalWatch& watch : watches) {
            found = watch.differs() || found;
        }
        return found;
    };
    const auto allOver = [&]() {
        for (const SoakProgram& session : sessions) {
            if (!session.state->isGameOver()) {
                return false;
            }
        }
        return true;
    };
    const auto pastTurns = [&]() {
        for (const SoakProgram& session : sessions) {
            if (session.state->turnNumber > turnLimit) {
                return true;
            }
        }
        return false;
    };
    const auto sameSizes = [&]() {
        for (const SoakProgram& session : sessions) {
            if (session.journal->entries().size() != first.entries().size()) {
                return false;
            }
        }
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    spinUntil([&] { return allOver() || pastTurns() || differs(); }, wallLimit);
    // The last actions may still be on their way to a program that has already ended.
    if (allOver()) {
        spinUntil([&] { return sameSizes() || differs(); }, std::chrono::seconds(5));
    }
    outcome.elapsedMs = clock.elapsed();
    outcome.entries = first.entries().size();
    outcome.turns = sessions.front().state->turnNumber;

    std::string agreed = "none";
    for (std::size_t i = 1; i < sessions.size(); ++i) {
        const MatchJournal& other = *sessions[i].journal;
        agreed = lastEqualEntry(first, other);
        if (const auto difference = first.firstDifference(other)) {
            outcome.failure = tag + "program " + std::to_string(i) + " differs at " + difference->describe();
            return outcome;
        }
        if (const auto difference = other.firstDifference(first)) {
            outcome.failure = tag + "program " + std::to_string(i) + " differs at " + difference->describe();
            return outcome;
        }
    }
    const std::string lastAgreed = "; last equal entry " + agreed;
    if (!allOver()) {
        outcome.failure = tag + (pastTurns() ? "no end within " + std::to_string(turnLimit) + " turns"
                                             : std::string("no end within the time limit")) +
                          lastAgreed;
        return outcome;
    }
    if (!sameSizes()) {
        std::string sizes;
        for (const SoakProgram& session : sessions) {
            sizes += " " + std::to_string(session.journal->entries().size());
        }
        for (std::size_t i = 1; i < sessions.size(); ++i) {
            sizes += "; only in program 0: " + entriesOnlyIn(first, *sessions[i].journal) + "; only in program " +
                     std::to_string(i) + ": " + entriesOnlyIn(*sessions[i].journal, first);
        }
        outcome.failure = tag + "the journals hold different numbers of entries:" + sizes + lastAgreed;
        return outcome;
    }
    outcome.winner = soakWinner(*sessions.front().state);
    for (const SoakProgram& session : sessions) {
        if (soakWinner(*session.state) != outcome.winner) {
            outcome.failure = tag + "the programs name different winners" + lastAgreed;
            return outcome;
        }
    }
    outcome.ended = true;
    return outcome;
}

} // namespace zd::test
