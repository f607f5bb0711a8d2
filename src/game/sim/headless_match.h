#pragma once

// Whole matches played without a screen: both sides are driven by a seeded generator that
// picks among the legal actions of the match engine, from the mulligan to the game's end.
// Used by the engine's soak and determinism tests, the match benchmark and the command-line
// match runner; nothing here is part of a player's match.

#include "game/core/models/game_enums.h"
#include "models/card_model.h"

#include <QCoroTask>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class AssetBundle;
class GameManager;

// The shipped cards sorted into what a random deck is built from.
struct HeadlessCardSet {
    std::vector<CardModelPtr> champions; // hero units
    std::vector<CardModelPtr> castles;
    std::vector<CardModelPtr> deckCards; // every card of the minor arcana
    std::vector<CardModelPtr> tokens;    // what abilities and spells summon

    // Reads every card file of the card folders; a file that does not read is an error (the
    // path and the reason in error) and gives no set.
    static std::optional<HeadlessCardSet> load(const AssetBundle& assets, std::string* error = nullptr);
};

struct HeadlessMatchOptions {
    uint32_t seed = 1;
    int64_t deckSize = 30;
    // A guard against a match that never ends: past this game turn the match is stopped and
    // reported unfinished (it is a fault of the engine or the driver, not a result).
    int64_t maxTurns = 150;
    // Card plays tried per main phase, and moves or attacks per battle turn.
    int64_t maxPlaysPerPhase = 6;
};

struct HeadlessMatchResult {
    bool finished = false; // reached the game-over phase
    std::optional<Player> winner;
    std::string reason;
    int64_t turns = 0;
    int64_t actionsTaken = 0;   // accepted actions of both sides
    int64_t actionsRefused = 0; // tried and refused with a reason
    // How often each refusal text was met, for a look at what the sides tried.
    std::map<std::string, int64_t> refusals;
    // The match's own messages, in order.
    std::vector<std::string> messages;
    // A text digest of the final state: phase, turn, both sides and every unit on the board.
    std::string finalState;
    // What stopped the match when it did not finish (an exception, the turn guard).
    std::optional<std::string> error;
};

// Plays one match to its end. Needs a running Qt event loop; the pauses of the engine follow
// the process time scale (set it to 0 for speed).
QCoro::Task<HeadlessMatchResult> playHeadlessMatch(const HeadlessCardSet& cards, HeadlessMatchOptions options);

// The same, spinning the event loop of the current QCoreApplication until the match ends.
HeadlessMatchResult runHeadlessMatch(const HeadlessCardSet& cards, const HeadlessMatchOptions& options);

// The same on an engine of the caller's, which builds the match (a match it held before is
// replaced) and keeps it after the end; its side players are cleared at the end.
HeadlessMatchResult runHeadlessMatch(GameManager& manager, const HeadlessCardSet& cards,
                                     const HeadlessMatchOptions& options);

} // namespace zd
