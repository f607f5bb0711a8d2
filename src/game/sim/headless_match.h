#pragma once

// Whole matches played without a screen, from the mulligan to the game's end, by one of two
// drivers: a seeded generator that picks among the legal actions of the match engine, or the
// computer opponent on both sides, played through the match controller exactly as in a watched
// match between two computers. Used by the engine's soak and determinism tests, the match
// benchmark and the command-line match runner; nothing here is part of a player's match.

#include "game/ai/ai_config.h"
#include "game/core/models/game_enums.h"
#include "models/card_model.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class AssetBundle;
class GameManager;
struct AIPersonality;

// The shipped cards sorted into what a random deck is built from.
struct HeadlessCardSet {
    std::vector<CardModelPtr> champions; // hero units
    std::vector<CardModelPtr> castles;
    std::vector<CardModelPtr> deckCards; // every card of the minor arcana
    std::vector<CardModelPtr> tokens;    // what abilities and spells summon
    std::vector<CardModelPtr> relics;    // the other cards of the major arcana

    // Every card read, as the card pool of a match controller.
    std::vector<CardModelPtr> all() const;

    // Reads every card file of the card folders; a file that does not read is an error (the
    // path and the reason in error) and gives no set.
    static std::optional<HeadlessCardSet> load(const AssetBundle& assets, std::string* error = nullptr);
};

// Who plays both sides of a headless match.
enum class HeadlessDriver {
    // A seeded generator over the legal actions, on the bare engine.
    random,
    // The computer opponent on both sides, through the match controller of a match between two
    // computers, with its card activation display, animated moves and overlays at time scale 0.
    computer,
};

struct HeadlessMatchOptions {
    // The game turn guard of a computer match: its decks hold 60 to 100 cards, so a match that
    // is played out lasts far longer than a random one.
    static constexpr int64_t kComputerTurnGuard = 400;

    uint32_t seed = 1;
    // The random driver's deck size; the controller of a computer match chooses its own decks.
    int64_t deckSize = 30;
    // A guard against a match that never ends: past this game turn the match is stopped and
    // reported unfinished (it is a fault of the engine or the driver, not a result).
    int64_t maxTurns = 150;
    // Card plays tried per main phase, and moves or attacks per battle turn (random driver).
    int64_t maxPlaysPerPhase = 6;
    HeadlessDriver driver = HeadlessDriver::random;
    // The computer driver's personality ids per side; an empty one is drawn from the seed among
    // the enabled personalities.
    std::string player1Personality;
    std::string player2Personality;
    // A personality record a side plays instead of its id, one that need not be in the store
    // (the fixed person of the difficulty measure); the result names it by its own id.
    std::shared_ptr<const AIPersonality> player1Record;
    std::shared_ptr<const AIPersonality> player2Record;
    // Both computer sides play in this mode instead of their personalities' own.
    std::optional<AIMode> computerMode;
    // The computer driver keeps the action log, the decision log and the fault lines; without,
    // no line of the match is built (the benchmark).
    bool keepLogs = true;
    // The computer driver times every computer main phase and unit battle turn.
    bool timeDecisions = false;
    // The computer driver hands the match's engine here once its match controller is
    // initialised, before the set-up opens: what a story battle's host attaches to a match (a
    // story game bridge) is attached here, over the controller's own hooks.
    std::function<void(GameManager& manager)> onMatchInitialized;
    // The random driver calls this after every action it tries, taken or refused, with the match's
    // engine (the tests that hold the engine's kept results against its rules each time).
    std::function<void(GameManager& manager)> afterEachAction;

    // A computer match of the seed, with the room its turn guard needs.
    static HeadlessMatchOptions computer(uint32_t seed);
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

    // --- The computer driver's ---
    uint32_t seed = 0;
    // The personality ids of both sides.
    std::string player1Personality;
    std::string player2Personality;
    // The controller's result: the winner's name (or "Draw") and why the match ended.
    std::optional<std::string> winnerText;
    std::optional<std::string> gameOverReason;
    // The player-facing log, one entry a line: category, message, details, side and card id,
    // separated by " | ".
    std::vector<std::string> actionLog;
    // Every "[AIController]" line of both computer players, in order.
    std::vector<std::string> decisionLog;
    // Console lines that tell of a fault: a wait that timed out, an escaped exception, a move
    // reported made after it was refused.
    std::vector<std::string> faults;
    // How long each computer main phase and each unit's battle turn took, in microseconds of a
    // monotonic clock, when asked for.
    std::vector<int64_t> mainPhaseMicros;
    std::vector<int64_t> battleUnitMicros;
};

// One personality's record over a run of finished computer matches; a personality counts once
// for every side it played (a mirror match gives it a win and a loss, or two draws).
struct PersonalityRecord {
    std::string personality;
    int64_t matches = 0;
    int64_t wins = 0;
    int64_t losses = 0;
    int64_t draws = 0;
    int64_t turns = 0; // the game turns of its matches, summed

    double winRate() const { return matches == 0 ? 0.0 : static_cast<double>(wins) / static_cast<double>(matches); }
    double meanTurns() const { return matches == 0 ? 0.0 : static_cast<double>(turns) / static_cast<double>(matches); }
};

// The records of every personality in the finished matches, the best win rate first (then the
// most matches, then the id); unfinished matches count for nobody.
std::vector<PersonalityRecord> personalityWinTable(const std::vector<HeadlessMatchResult>& results);
// Counts one finished match into a personality's record, from the side it played.
void countMatchFor(PersonalityRecord& record, const HeadlessMatchResult& result, Player side);
// The table as text: a heading and one line per personality (matches, wins, losses, draws, win
// rate in per cent and mean game turns).
std::string formatWinTable(const std::vector<PersonalityRecord>& table);

// Plays one match to its end. Needs a running Qt event loop; the pauses of the engine follow
// the process time scale (set it to 0 for speed).
QCoro::Task<HeadlessMatchResult> playHeadlessMatch(const HeadlessCardSet& cards, HeadlessMatchOptions options);

// The same, spinning the event loop of the current QCoreApplication until the match ends.
HeadlessMatchResult runHeadlessMatch(const HeadlessCardSet& cards, const HeadlessMatchOptions& options);

// The same on an engine of the caller's, which builds the match (a match it held before is
// replaced) and keeps it after the end; its side players are cleared at the end. Random driver
// only: a computer match is built by its own match controller.
HeadlessMatchResult runHeadlessMatch(GameManager& manager, const HeadlessCardSet& cards,
                                     const HeadlessMatchOptions& options);

} // namespace zd
