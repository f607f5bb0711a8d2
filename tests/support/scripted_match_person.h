#pragma once

// A person playing a match with the mouse, against the computer of this program or against the
// program at the other end of a networked match, from the match's loading page to its result
// banner and back out through BACK. Every input is a press and a release at a point of
// the window (tests/support/ui_driver.h); the person reads the screen (what is shown, highlighted
// and enabled) and the match's state to decide, but never calls an operation of the match or a
// slot of a widget. Its cast: the first card of the hand that can go somewhere (a card the hand
// draws dimmed it leaves), the first highlighted cell, the first enabled attack; it passes every
// response and keeps its hand. Its double-click time is set short for the match: it clicks once
// only, and the hand settles a tap once that time has passed.
//
// It acts only when the match says it waits for its person (UnifiedGameController::
// awaitedHumanInput: the turn loop waits on this side, nothing animates, no overlay or timer of the
// match is pending), and between two such moments it moves the clock on until the match's word
// (awaitedInputChanged) comes. It counts no looks as a clock: the only guards are its own clicks
// that leave the match where it was, and, last of all, the wall, each naming what never came.
//
// The end-to-end roads share it, so every road plays a match the same way.

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "platform/log.h"
#include "support/manual_clock.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QWidget;

namespace zd {

enum class AwaitedInput;
class CardModel;
class DebugGameplayScreen;
class GameBoardWidget;
class GameState;
class HandAreaWidget;
class PlayerState;
class UnifiedGameController;
class UnifiedGameScreenBody;
struct CellHighlightTests;
class DiscardDialogState;
class PokerGambitDialogState;

namespace test {

// What the person saw and did in one match.
struct MatchPlayRecord {
    bool reachedGameOver = false;
    QStringList bannerTexts;
    std::optional<std::string> winnerText;
    // The winning side; none with a winner text is a draw.
    std::optional<Player> winner;
    std::optional<std::string> reason;
    std::string personSideName;
    int64_t finalTurn = 0;
    // The digest of the match's state at its end (the same seed gives the same one on every run).
    std::optional<uint64_t> finalDigest;
    int cardsCast = 0;
    int battlePopupActions = 0;
    int attacks = 0;
    int responsesPassed = 0;
    // Clicks on a mulligan's KEEP HAND (a match without one never shows it).
    int handsKept = 0;
    // Clicks on a highlighted set-up cell (the person's champion and castle placed by hand).
    int setupPlacements = 0;
    // Clicks on the story's lines over the match.
    int storyLinesClicked = 0;
    QImage intro, result;
    // Where the probes look, in window coordinates (taken at the result).
    QRect boardFrame, handFrame, resultCard;
    // After BACK.
    bool screenDestroyed = false;
    bool controllerDisposed = false;
    // Lines the match's parts logged after BACK was clicked.
    std::vector<std::string> linesAfterBack;
};

class ScriptedMatchPerson {
public:
    // The road's own hooks: how it stops with a reason (the first reason sticks), whether it has
    // run out of time on the wall, and what it does at the start of each of the person's main
    // phases once the turn waits on the person (a grab; it may stop the match by failing). Looking
    // on, it runs at the match's word that the side's main phase began, inside that notification:
    // it must not move the clock on.
    struct Hooks {
        std::function<void(const std::string& why)> fail;
        std::function<bool()> outOfTime;
        std::function<void(int64_t turn)> onOwnMainPhase;
        // Once per step of the match while it runs, before the person looks at the screen.
        std::function<void()> eachStep;
        // The file name of the intro's grab (without extension); empty: no intro grab.
        std::string introShot;
        std::string resultShot;
        // The story's line over a match (its dialogue box), clicked before anything else while it
        // shows; null when none shows. A match without a story leaves it empty.
        std::function<QWidget*()> storyLine;
        // A match past this turn stops the run.
        int64_t turnGuard = kTurnGuard;
        // How far the clock moves on between two looks at the match: a longer step paints less
        // often while the computer plays.
        int stepMs = 50;
    };

    // A match past this turn stops the run. A computer that guards its champion makes matches of
    // some thirty turns; a side that can no longer draw loses its champion well before this one.
    static constexpr int64_t kTurnGuard = 90;

    ScriptedMatchPerson(QWidget& window, ManualClock& clock, const LogCapture& log, MatchPlayRecord& record,
                        Hooks hooks);
    ~ScriptedMatchPerson();
    ScriptedMatchPerson(const ScriptedMatchPerson&) = delete;
    ScriptedMatchPerson& operator=(const ScriptedMatchPerson&) = delete;

    // In the open game setup dialog: "Choose Opponent", the opponent list's row of that index,
    // "Sun (1st)" and "START GAME"; false when one cannot be clicked (the failure says which).
    bool chooseOpponentAndStart(int opponentRow = 0);
    // Plays the match that START GAME (or a networked match's start) opened to its result
    // banner; false when it stopped first (the hook's failure says why). A hook that has left the
    // match (stopPlaying) ends it with true and no result.
    bool playToResult();
    // Called by a hook that took the person out of the match (the panel's exit): the person
    // touches nothing of the match from then on.
    void stopPlaying();
    // The same road with the computer at this side's controls: the person only looks on (the
    // own-main-phase hook still runs) until the result banner, and may then leave through BACK.
    bool watchToResult();
    bool stopped() const { return m_stopped; }
    // Clicks the banner's BACK and waits for the match to go; false when BACK cannot be clicked.
    bool leave();
    // Plays a match that another page shows (the story's battle view) until ended holds; false
    // when it stopped first (the hook's failure says why). The match shows no result banner of
    // its own there, so the page's owner judges its end.
    bool playHostedMatch(UnifiedGameController& controller, QWidget& host, const std::function<bool()>& ended);

    // While the match runs: its parts, for the road's probes. The page is the debug match screen
    // or the networked match screen.
    QWidget* page() const { return m_page; }
    DebugGameplayScreen* screen() const;
    UnifiedGameController* controller() const { return m_controller; }
    UnifiedGameScreenBody* body() const { return m_body; }
    GameBoardWidget* board() const { return m_board; }
    HandAreaWidget* hand() const { return m_hand; }
    Player person() const { return m_person; }
    GameState& game() const;
    PlayerState& personState() const;
    // The rectangle of a widget's local area in its window's coordinates.
    static QRect windowRect(QWidget* widget, QRect local);

    // Lets a click take effect: what it starts runs at time scale 0, its pictures on the ticker.
    void settle() { step(200); }
    void step(int ms = 50) { m_clock.advance(ms); }

private:
    class EventHook;

    bool failed() const { return m_failed; }
    // The match page once it has left its loading view; the error text when it failed to start.
    QWidget* startedPage(std::string* error) const;
    void fail(const std::string& why);
    bool stepUntil(const std::function<bool()>& done, int limitMs = 10000);
    void hookIntro();
    void grabIntro(UnifiedGameScreenBody& body);
    bool personsTurn() const;
    // The page is a networked match's, played against another program.
    bool networked() const;
    // A networked match's turn loop waits on the other program.
    bool waitsOnPeer() const;
    void restWhileThePeerPlays();
    // The turns of the match until done holds.
    bool playTurnsUntil(const std::function<bool()>& done);
    bool clickStoryLine();
    std::vector<Position> highlighted(const std::function<bool(const CellHighlightTests&)>& test) const;
    // One action for what the match waits for.
    void act(AwaitedInput awaited);
    // Moves the clock on until the match's word that what it waits for changed (or a story line).
    void waitForTheMatch();
    // For a failure: the phase, what the match waits for, what keeps it busy.
    std::string describeWait() const;
    void lookOn();
    void playMainPhase();
    // The hand card at the index is drawn dimmed (its costs cannot be paid now).
    bool drawnDimmed(int index, const CardModel* card) const;
    // Counts the card last given CAST as cast once it has left the hand; true then.
    bool countCast();
    void playBattleTurn();
    void chooseAttackType();
    void answerGambit(PokerGambitDialogState& gambit);
    void discardDown(DiscardDialogState& dialog);
    void recordResult();

    QWidget& m_window;
    ManualClock& m_clock;
    const LogCapture& m_log;
    MatchPlayRecord& m_record;
    Hooks m_hooks;
    // The platform's double-click time before the person set its own, given back at its end.
    int m_platformDoubleClickMs;
    bool m_failed = false;
    bool m_stopped = false;
    bool m_watchOnly = false;
    EventHook* m_introHook = nullptr;
    std::set<const QObject*> m_hooked;

    QPointer<QWidget> m_page;
    UnifiedGameController* m_controller = nullptr;
    UnifiedGameScreenBody* m_body = nullptr;
    GameBoardWidget* m_board = nullptr;
    HandAreaWidget* m_hand = nullptr;
    Player m_person = Player::player1;
    int64_t m_triedTurn = 0;
    int64_t m_mainPhaseSeen = 0;
    std::set<const CardModel*> m_tried;
    const CardModel* m_castCard = nullptr;
    int m_loops = 0;
    int m_targetClicks = 0;
    int m_endTurnClicks = 0;
    bool m_attackArmed = false;
    // The match's word: what it waits for, as last told, and how many times it was told.
    QObject m_wake;
    AwaitedInput m_awaited{};
    int64_t m_awaitedChanges = 0;
    // The match's changes (its changed signal).
    int64_t m_matchChanges = 0;
    // The changes the clock has moved on for, and the time on it from which it stands still.
    int64_t m_changesShown = 0;
    int64_t m_quietFrom = 0;
    // The person's actions since the match's last word, in this turn and phase.
    int64_t m_actedAtChange = -1;
    int64_t m_actingTurn = -1;
    GamePhase m_actingPhase = GamePhase::setup;
    int m_actionsWithoutChange = 0;
    // Looking on: the hook on the match's word of each own main phase is in place.
    bool m_watchHooked = false;
};

} // namespace test
} // namespace zd
