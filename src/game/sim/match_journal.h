#pragma once

// A journal of one program's networked match, for tests and the end-to-end harness: after every
// action the program applied (its own or the opponent's) and after every phase change, one
// entry with the match's digest. Two programs of one match agree entry by entry; entries are
// matched by their key (the side and that side's action number, or the phase change's number),
// never by when they were written, so the timing of the sockets does not matter.
//
// Nothing of it runs unless a test or the harness makes one. With a file named by the
// process-wide setting, each entry is also written as one JSON line and flushed at once, so that
// a harness can read the file of a program it has killed.

#include "game/core/models/game_enums.h"
#include "game/sim/match_state_digest.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameState;

struct MatchJournalEntry {
    // "player1" or "player2" for an action (whose it is), "phase" for a phase change.
    std::string side;
    // The side's own count of its actions from 1, or the count of phase changes from 1.
    int64_t number = 0;
    // The action's kind ("move", "summon", …) or the phase entered.
    std::string kind;
    MatchStateDigest digest;

    nlohmann::ordered_json toJson() const;
    bool sameKey(const MatchJournalEntry& other) const { return side == other.side && number == other.number; }
};

// Where two journals first part: the key and kind of the entry and the digest lines that differ.
struct MatchJournalDifference {
    std::string side;
    int64_t number = 0;
    std::string kind;
    std::string otherKind;
    // The lines of the first journal's digest missing from the second's, then the other way;
    // when both hold the same lines in another order, the first line where each text parts
    // ("line 12: …").
    std::vector<std::string> onlyInFirst;
    std::vector<std::string> onlyInSecond;

    // "player2 #7 (move / move): - … + …", one line per differing line.
    std::string describe() const;
};

class MatchJournal {
public:
    // The file every journal made from now on writes to; none for none. Process-wide.
    static void setFileForTesting(std::optional<std::string> path);
    static const std::optional<std::string>& fileForTesting();
    // Whether an action of the kind gets an entry. The mulligan and the set-up are played by
    // both sides at once, so each program hears the other's keep and placements at a moment of
    // its own: they get none, and the match's first phase entry holds their outcome.
    static bool journals(const std::string& kind);

    MatchJournal();
    ~MatchJournal();
    MatchJournal(const MatchJournal&) = delete;
    MatchJournal& operator=(const MatchJournal&) = delete;

    // An action the side applied, with the match as it stands after it. The journal ends with
    // the action that ends the match; the end of the match itself (its phase) gets no entry.
    void recordAction(Player side, const std::string& kind, const GameState& state);
    void recordPhase(GamePhase phase, const GameState& state);

    const std::vector<MatchJournalEntry>& entries() const { return m_entries; }
    // How many of the side's actions have an entry.
    int64_t actionsOf(Player side) const { return side == Player::player1 ? m_player1Actions : m_player2Actions; }
    // The entry with the key ("player1", "player2" or "phase" and its number), or null.
    const MatchJournalEntry* entryWith(const std::string& side, int64_t number) const;
    const MatchJournalEntry* entryWithKeyOf(const MatchJournalEntry& key) const {
        return entryWith(key.side, key.number);
    }

    // The first entry, in this journal's order, whose key the other journal also has and whose
    // digest or kind differs there; none when every shared entry is equal.
    std::optional<MatchJournalDifference> firstDifference(const MatchJournal& other) const;
    // The number of this journal's entries whose key the other journal has with an equal digest.
    std::size_t equalEntries(const MatchJournal& other) const;

private:
    void add(MatchJournalEntry entry);

    std::vector<MatchJournalEntry> m_entries;
    // Where each key's entry stands in m_entries: per side (player 1, player 2, phases), the
    // position of number n at n - 1. Numbers count up from 1, so comparing two journals looks
    // each entry up at once instead of searching the other journal for it.
    std::vector<std::size_t> m_positions[3];
    int64_t m_player1Actions = 0;
    int64_t m_player2Actions = 0;
    int64_t m_phases = 0;
    bool m_over = false;
    std::unique_ptr<std::ofstream> m_file;
};

} // namespace zd
