#include "game/sim/match_journal.h"

#include "game/game_state.h"

#include <algorithm>
#include <sstream>
#include <unordered_set>
#include <utility>

namespace zd {

namespace {

std::optional<std::string>& journalFile() {
    static std::optional<std::string> path;
    return path;
}

std::vector<std::string> journalLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The lines of one that the other lacks, in the first one's order.
std::vector<std::string> journalLinesMissing(const std::vector<std::string>& one, const std::vector<std::string>& two) {
    const std::unordered_set<std::string> present(two.begin(), two.end());
    std::vector<std::string> missing;
    std::copy_if(one.begin(), one.end(), std::back_inserter(missing),
                 [&present](const std::string& line) { return !present.contains(line); });
    return missing;
}

// The slot of a key's side in the journal's positions; -1 for no side a journal writes.
int sideSlot(const std::string& side) {
    if (side == "player1") {
        return 0;
    }
    if (side == "player2") {
        return 1;
    }
    return side == "phase" ? 2 : -1;
}

} // namespace

nlohmann::ordered_json MatchJournalEntry::toJson() const {
    std::ostringstream hash;
    hash << std::hex << digest.hash;
    return {{"side", side}, {"number", number}, {"kind", kind}, {"hash", hash.str()}, {"text", digest.text}};
}

std::string MatchJournalDifference::describe() const {
    std::string text = side + " #" + std::to_string(number) + " (" + kind + " / " + otherKind + ")";
    for (const std::string& line : onlyInFirst) {
        text += "\n- " + line;
    }
    for (const std::string& line : onlyInSecond) {
        text += "\n+ " + line;
    }
    return text;
}

void MatchJournal::setFileForTesting(std::optional<std::string> path) { journalFile() = std::move(path); }

const std::optional<std::string>& MatchJournal::fileForTesting() { return journalFile(); }

bool MatchJournal::journals(const std::string& kind) {
    return kind != "mulligan_done" && kind != "place_champion" && kind != "place_castle";
}

MatchJournal::MatchJournal() {
    if (journalFile()) {
        m_file = std::make_unique<std::ofstream>(*journalFile(), std::ios::out | std::ios::app);
    }
}

MatchJournal::~MatchJournal() = default;

void MatchJournal::recordAction(Player side, const std::string& kind, const GameState& state) {
    // The match ends with the action that decides it. What a program still does afterwards (a
    // computer finishing its step, an end of phase the game server no longer relays) is no part
    // of the match, and the other programs never hear of it.
    if (m_over) {
        return;
    }
    const bool first = side == Player::player1;
    const int64_t number = first ? ++m_player1Actions : ++m_player2Actions;
    add(MatchJournalEntry{first ? "player1" : "player2", number, kind, matchStateDigest(state)});
    m_over = state.isGameOver();
}

void MatchJournal::recordPhase(GamePhase phase, const GameState& state) {
    // Each program enters the end of a match at a moment of its own (the game server's replica
    // closes the room at once, a program waiting on the peer's ended turn never gets there), and
    // the turn loop may tell it twice: the end gets no entry, and nothing after it does.
    if (m_over) {
        return;
    }
    if (phase == GamePhase::gameOver || state.isGameOver()) {
        m_over = true;
        return;
    }
    add(MatchJournalEntry{"phase", ++m_phases, std::string(toString(phase)), matchStateDigest(state)});
}

void MatchJournal::add(MatchJournalEntry entry) {
    if (m_file && *m_file) {
        *m_file << entry.toJson().dump() << '\n';
        m_file->flush();
    }
    const int slot = sideSlot(entry.side);
    if (slot >= 0 && entry.number == static_cast<int64_t>(m_positions[slot].size()) + 1) {
        m_positions[slot].push_back(m_entries.size());
    }
    m_entries.push_back(std::move(entry));
}

const MatchJournalEntry* MatchJournal::entryWith(const std::string& side, int64_t number) const {
    const int slot = sideSlot(side);
    if (slot < 0 || number < 1 || number > static_cast<int64_t>(m_positions[slot].size())) {
        return nullptr;
    }
    return &m_entries[m_positions[slot][static_cast<std::size_t>(number - 1)]];
}

std::optional<MatchJournalDifference> MatchJournal::firstDifference(const MatchJournal& other) const {
    for (const MatchJournalEntry& entry : m_entries) {
        const MatchJournalEntry* theirs = other.entryWithKeyOf(entry);
        if (!theirs || (theirs->digest == entry.digest && theirs->kind == entry.kind)) {
            continue;
        }
        const std::vector<std::string> mine = journalLines(entry.digest.text);
        const std::vector<std::string> their = journalLines(theirs->digest.text);
        MatchJournalDifference difference{entry.side,
                                          entry.number,
                                          entry.kind,
                                          theirs->kind,
                                          journalLinesMissing(mine, their),
                                          journalLinesMissing(their, mine)};
        if (difference.onlyInFirst.empty() && difference.onlyInSecond.empty()) {
            // The same lines in another order (units walked in another order) or count: the
            // first place where the two texts part, from each side.
            std::size_t line = 0;
            while (line < mine.size() && line < their.size() && mine[line] == their[line]) {
                ++line;
            }
            const auto at = [line](const std::vector<std::string>& lines) {
                return "line " + std::to_string(line + 1) + ": " + (line < lines.size() ? lines[line] : "(none)");
            };
            difference.onlyInFirst.push_back(at(mine));
            difference.onlyInSecond.push_back(at(their));
        }
        return difference;
    }
    return std::nullopt;
}

std::size_t MatchJournal::equalEntries(const MatchJournal& other) const {
    return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(), [&other](const auto& entry) {
        const MatchJournalEntry* theirs = other.entryWithKeyOf(entry);
        return theirs && theirs->digest == entry.digest;
    }));
}

} // namespace zd
