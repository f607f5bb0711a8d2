#pragma once

// The headless runner's computer driver: one match between two computer players, hosted by a
// match controller the way the computer-against-computer screen hosts it, with the runner
// standing in for the screen where the match waits for one (the poker gambit dialog, which
// closes by itself between computers). Internal to the runner (headless_match.cpp).

#include "game/sim/headless_match.h"
#include "platform/async.h"
#include "platform/lifetime.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameState;
class LogCapture;
class UnifiedGameController;

// The runner's text digest of a match's state: phase, turn, both sides and every unit.
std::string headlessStateDigest(const GameState& state);

class HeadlessComputerMatch {
public:
    // How long the poker gambit dialog stays before it closes by itself: reveal, names, result
    // and the automatic close.
    static constexpr int64_t kPokerGambitAutoCloseMs = 5900;

    HeadlessComputerMatch(const HeadlessCardSet& cards, HeadlessMatchOptions options);
    ~HeadlessComputerMatch();
    HeadlessComputerMatch(const HeadlessComputerMatch&) = delete;
    HeadlessComputerMatch& operator=(const HeadlessComputerMatch&) = delete;

    bool done() const { return m_done; }
    HeadlessMatchResult& result() { return m_result; }
    // Stops the turn loop (on a later step) and ends the match as unfinished, for the reason.
    void stop(const std::string& why);
    QCoro::Task<void> play();

    // The per-call times of the decision hooks; shared with the wrapped hooks, which may finish
    // after the match has gone.
    struct DecisionTimes {
        std::vector<int64_t> mainPhaseMicros;
        std::vector<int64_t> battleUnitMicros;
    };

private:
    QCoro::Task<void> _play();
    // The personality id of a side: the given one, else one drawn from the seed.
    std::optional<std::string> _choosePersonalities();
    // Skips the mulligan and places what the setup still waits for, as the screen does.
    void _openMatch();
    void _stopFeedingPresentation();
    void _timeDecisions();
    // What the runner does at every change notification, in the screen's place.
    void _onChanged();
    void _answerPokerGambit();
    // Sorts the captured console lines into the decision log and the faults.
    void _drainLog();
    void _readLine(const std::string& line);
    void _finish();

    const HeadlessCardSet& m_cards;
    HeadlessMatchOptions m_options;
    HeadlessMatchResult m_result;
    std::unique_ptr<UnifiedGameController> m_controller;
    std::unique_ptr<LogCapture> m_capture;
    std::shared_ptr<DecisionTimes> m_times;
    Completer<void> m_ended;
    bool m_stopping = false;
    bool m_done = false;
    // Ends with this object: a stop posted late touches nothing of it.
    Lifetime m_life;
    // The last move line of the decision log: a walk started, or refused.
    enum class LastMove { none, started, refused };
    LastMove m_lastMove = LastMove::none;
    std::string m_lastRefusal;
};

} // namespace zd
