#include "support/scripted_match_person.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/remote_player_controller.h"
#include "game/sim/match_state_digest.h"
#include "game/unified/unified_game_controller.h"
#include "screens/debug/debug_gameplay_screen.h"
#include "screens/debug/widgets/board_grid.h"
#include "screens/debug/widgets/compact_attack_type_button.h"
#include "screens/debug/widgets/dialogs/discard_dialog.h"
#include "screens/debug/widgets/dialogs/poker_gambit_dialog.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "screens/debug/widgets/game_result_banner.h"
#include "screens/debug/widgets/hand_area_widget.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "screens/online/multiplayer_game_screen.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/widget_test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QStyleHints>

#include <algorithm>
#include <utility>

namespace zd::test {

// Calls back for every event of the process until the match's body is found.
class ScriptedMatchPerson::EventHook : public QObject {
public:
    std::function<void(QObject*)> onEvent;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (onEvent && event->type() != QEvent::DeferredDelete) {
            onEvent(watched);
        }
        return false;
    }
};

namespace {

constexpr int kPersonStepMs = 50;
constexpr int kWatchStepMs = 200;
// While the other program of a networked match plays: the step of the clock while this match
// shows something of it, and the longest wait on the wall for its next change once it has
// settled (the person then looks again; the clock stays where it is).
constexpr int kPeerStepMs = 200;
constexpr int kPeerQuietWallMs = 1000;
// How far the clock moves on after the match's last change before it stands still.
constexpr int64_t kPeerSettleTailMs = 1000;
// The longest a match may stay on its loading page, on the clock on the wall.
constexpr int64_t kLoadingWallMs = 180000;
// Clicks on a cast card's highlighted cells before the card is given up for the turn.
constexpr int kTargetClicksPerTurn = 6;
// A look at the match that finds it waiting for the person and the person's clicks after it; a
// match that waits this many of them without a word of change offers nothing the person can do.
constexpr int kActionsPerAwaitGuard = 80;
// The last resort against a match that never waits for the person again, on the wall: it names
// what the match was busy with.
constexpr int64_t kUnsettledWallMs = 300000;
// Steps of the clock between two looks while the person waits for the match's word.
constexpr int kStepsPerWake = 20;

// A cell a cast card waits for: its summoning cell, its target, its tile.
bool isCastTarget(const CellHighlightTests& t) {
    return t.deployment || t.spellTarget || t.spellTile || t.abilityPlacement;
}

// The person's double-click time, as a person may set it on the platform: shorter than one
// settling step of the clock, so the hand (which tells a tap from a double tap on the match's
// time line) has taken each tap as a tap by the person's next look.
constexpr int kPersonDoubleClickMs = 150;

// The battle menu's enabled attack: "ATTACK", "ATTACK (" + type + ")" or "ATTACK...".
QWidget* attackButton() {
    return clickableWhere([](const QString& name) {
        return name == QStringLiteral("ATTACK") || name == QStringLiteral("ATTACK...") ||
               name.startsWith(QStringLiteral("ATTACK ("));
    });
}

} // namespace

ScriptedMatchPerson::ScriptedMatchPerson(QWidget& window, ManualClock& clock, const LogCapture& log,
                                         MatchPlayRecord& record, Hooks hooks)
    : m_window(window), m_clock(clock), m_log(log), m_record(record), m_hooks(std::move(hooks)),
      m_platformDoubleClickMs(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(kPersonDoubleClickMs);
}

ScriptedMatchPerson::~ScriptedMatchPerson() {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_platformDoubleClickMs);
    if (m_introHook != nullptr) {
        qApp->removeEventFilter(m_introHook);
        delete m_introHook;
    }
}

void ScriptedMatchPerson::fail(const std::string& why) {
    m_failed = true;
    if (m_hooks.fail) {
        m_hooks.fail(why);
    }
}

bool ScriptedMatchPerson::stepUntil(const std::function<bool()>& done, int limitMs) {
    for (int waited = 0; waited <= limitMs; waited += kPersonStepMs) {
        if (done()) {
            return true;
        }
        step();
    }
    return done();
}

QRect ScriptedMatchPerson::windowRect(QWidget* widget, QRect local) {
    return QRect(widget->mapTo(widget->window(), local.topLeft()), local.size());
}

GameState& ScriptedMatchPerson::game() const { return *m_controller->gameManager->gameState; }

PlayerState& ScriptedMatchPerson::personState() const {
    return m_person == Player::player1 ? game().player1 : game().player2;
}

bool ScriptedMatchPerson::personsTurn() const { return game().currentPlayer == m_person; }

void ScriptedMatchPerson::hookIntro() {
    if (m_hooks.introShot.empty()) {
        return;
    }
    m_introHook = new EventHook;
    m_introHook->onEvent = [this](QObject* watched) {
        auto* body = qobject_cast<UnifiedGameScreenBody*>(watched);
        if (body == nullptr || m_hooked.contains(body)) {
            return;
        }
        m_hooked.insert(body);
        QObject::connect(body, &UnifiedGameScreenBody::refreshed, body, [this, body] { grabIntro(*body); });
        grabIntro(*body);
    };
    qApp->installEventFilter(m_introHook);
}

// The intro is grabbed 3 s into its animation with the event loop held still: at time scale 0 the
// match's own wait for it ends on the next step of the loop.
void ScriptedMatchPerson::grabIntro(UnifiedGameScreenBody& body) {
    if (!m_record.intro.isNull() || !body.isShowingIntro() || body.introOverlay() == nullptr) {
        return;
    }
    m_clock.advanceWithoutEvents(3000);
    m_record.intro = grabWindow(&m_window);
    saveShot(m_record.intro, m_hooks.introShot);
}

bool ScriptedMatchPerson::chooseOpponentAndStart(int opponentRow) {
    if (!stepUntil([] { return clickableNamed("Choose Opponent") != nullptr; }) || !clickNamed("Choose Opponent")) {
        fail("no \"Choose Opponent\" tile");
        return false;
    }
    // The list opens in a window of its own, which takes the next click. A slow machine may
    // show it so late that the click's release lands on it and closes it: then it is clicked again.
    QAbstractItemView* view = nullptr;
    for (int attempt = 0; attempt < 3 && view == nullptr; ++attempt) {
        if (!stepUntil([] { return clickableNamed("Select opponent...") != nullptr; }) ||
            !clickNamed("Select opponent...")) {
            fail("no opponent list after choosing to pick one");
            return false;
        }
        stepUntil([&] { return (view = openPopupList()) != nullptr; }, 3000);
    }
    if (view == nullptr) {
        fail("the opponent list did not open");
        return false;
    }
    if (!clickPopupListRow(*view, opponentRow)) {
        fail("the opponent list's row " + std::to_string(opponentRow) + " cannot be clicked");
        return false;
    }
    step();
    if (!clickNamed("Sun (1st)")) {
        fail("no \"Sun (1st)\" side to choose");
        return false;
    }
    step();
    if (!stepUntil([] { return clickableNamed("START GAME") != nullptr; }) || !clickNamed("START GAME")) {
        fail("START GAME cannot be clicked");
        return false;
    }
    return true;
}

DebugGameplayScreen* ScriptedMatchPerson::screen() const { return qobject_cast<DebugGameplayScreen*>(m_page.data()); }

QWidget* ScriptedMatchPerson::startedPage(std::string* error) const {
    if (auto* debug = m_window.findChild<DebugGameplayScreen*>()) {
        if (debug->page() == DebugGameplayScreen::Page::loading) {
            return nullptr;
        }
        if (debug->page() != DebugGameplayScreen::Page::match) {
            *error = debug->errorText().toStdString();
        }
        return debug;
    }
    if (auto* networked = m_window.findChild<MultiplayerGameScreen*>()) {
        switch (networked->view()) {
        case MultiplayerGameScreen::View::loading:
            return nullptr;
        case MultiplayerGameScreen::View::match:
            return networked;
        case MultiplayerGameScreen::View::error:
            *error = networked->session().error().value_or("");
            return networked;
        case MultiplayerGameScreen::View::noController:
            *error = "No controller";
            return networked;
        }
    }
    return nullptr;
}

void ScriptedMatchPerson::stopPlaying() {
    m_stopped = true;
    m_page = nullptr;
    m_controller = nullptr;
    m_body = nullptr;
    m_board = nullptr;
    m_hand = nullptr;
}

bool ScriptedMatchPerson::playToResult() {
    hookIntro();
    QWidget* page = nullptr;
    std::string error;
    // A networked client waits here for the host's deal as well, which comes in real time.
    QElapsedTimer loading;
    loading.start();
    while ((page = startedPage(&error)) == nullptr && loading.elapsed() < kLoadingWallMs) {
        step();
        waitForEvents([&] { return startedPage(&error) != nullptr; }, std::chrono::milliseconds(2),
                      std::chrono::milliseconds(2));
    }
    if (page == nullptr) {
        fail("the match did not leave its loading page");
        return false;
    }
    if (!error.empty()) {
        fail("the match failed to start: " + error);
        return false;
    }
    m_page = page;
    if (auto* debug = qobject_cast<DebugGameplayScreen*>(page)) {
        m_controller = debug->controller();
    } else if (auto* networked = qobject_cast<MultiplayerGameScreen*>(page)) {
        m_controller = networked->controller();
    }
    m_body = page->findChild<UnifiedGameScreenBody*>();
    m_board = page->findChild<GameBoardWidget*>();
    m_hand = page->findChild<HandAreaWidget*>();
    if (!m_body || !m_board || !m_hand || !m_controller) {
        fail("the match page lacks its body, board or hand");
        return false;
    }
    m_person = m_controller->state->humanPlayer;
    m_record.personSideName = personState().name;
    return playTurnsUntil([this] {
        if (m_controller->winnerText.has_value() && m_body->layerWidget(BodyLayer::resultBanner) != nullptr) {
            recordResult();
            return true;
        }
        return false;
    });
}

bool ScriptedMatchPerson::playHostedMatch(UnifiedGameController& controller, QWidget& host,
                                          const std::function<bool()>& ended) {
    hookIntro();
    m_controller = &controller;
    m_body = host.findChild<UnifiedGameScreenBody*>();
    m_board = host.findChild<GameBoardWidget*>();
    m_hand = host.findChild<HandAreaWidget*>();
    if (!m_body || !m_board || !m_hand || !m_controller->gameManager || !m_controller->gameManager->gameState) {
        fail("the match's page lacks its body, board, hand or game");
        return false;
    }
    m_person = m_controller->state->humanPlayer;
    m_record.personSideName = personState().name;
    return playTurnsUntil([&] {
        if (!ended()) {
            return false;
        }
        m_record.reachedGameOver = true;
        m_record.winnerText = m_controller->winnerText;
        m_record.finalTurn = game().turnNumber;
        m_record.finalDigest = matchStateDigest(game()).hash;
        return true;
    });
}

bool ScriptedMatchPerson::playTurnsUntil(const std::function<bool()>& done) {
    // The person wakes on the match's word that it waits for them, never on a count of looks.
    QObject::connect(m_controller, &UnifiedGameController::awaitedInputChanged, &m_wake, [this](AwaitedInput input) {
        m_awaited = input;
        ++m_awaitedChanges;
    });
    QObject::connect(m_controller, &UnifiedGameController::changed, &m_wake, [this] { ++m_matchChanges; });
    m_awaited = m_controller->awaitedHumanInput();
    QElapsedTimer unsettled;
    unsettled.start();
    while (!failed() && !m_stopped) {
        if (m_hooks.outOfTime && m_hooks.outOfTime()) {
            fail("the match ran past the time limit at turn " + std::to_string(game().turnNumber) + " (" +
                 describeWait() + ")");
            return false;
        }
        if (game().turnNumber > m_hooks.turnGuard) {
            fail("the match ran past turn " + std::to_string(m_hooks.turnGuard));
            return false;
        }
        if (done()) {
            return true;
        }
        if (m_hooks.eachStep) {
            m_hooks.eachStep();
            if (failed()) {
                break;
            }
        }
        if (m_watchOnly) {
            lookOn();
            // The computer at this side's controls plays on the clock; while the other program
            // plays, this one leaves the processor to it as the person does.
            if (networked() && waitsOnPeer()) {
                restWhileThePeerPlays();
            } else {
                step(kWatchStepMs);
            }
            continue;
        }
        // The story's line over the match waits for its click whatever the match does.
        if (clickStoryLine()) {
            unsettled.restart();
            continue;
        }
        const AwaitedInput awaited = m_controller->awaitedHumanInput();
        if (awaited == AwaitedInput::none || awaited == AwaitedInput::result) {
            // Busy, or the other side plays: the clock moves on until the match says it waits for
            // the person again. Only a match that never does so on the wall is a failure, and it
            // names what it was busy with.
            if (unsettled.elapsed() > kUnsettledWallMs) {
                fail("the match never waited for the person again after turn " + std::to_string(game().turnNumber) +
                     " (" + describeWait() + ")");
                return false;
            }
            waitForTheMatch();
            continue;
        }
        unsettled.restart();
        // The person's own clicks that leave the match where it was are counted: a match that
        // offers the person nothing that moves it on is a fault a person would meet too.
        if (m_awaitedChanges != m_actedAtChange || game().turnNumber != m_actingTurn || game().phase != m_actingPhase) {
            m_actedAtChange = m_awaitedChanges;
            m_actingTurn = game().turnNumber;
            m_actingPhase = game().phase;
            m_actionsWithoutChange = 0;
        } else if (++m_actionsWithoutChange > kActionsPerAwaitGuard) {
            fail("the person found nothing that moves the match on in turn " + std::to_string(game().turnNumber) +
                 " (" + describeWait() + ")");
            return false;
        }
        ++m_loops;
        act(awaited);
        if (m_stopped) {
            break;
        }
    }
    return !failed();
}

std::string ScriptedMatchPerson::describeWait() const {
    std::string text = "phase " + std::string(toString(game().phase)) + ", waiting for " +
                       std::string(toString(m_controller->awaitedHumanInput()));
    const std::string busy = m_controller->busyWith();
    if (!busy.empty()) {
        text += ", busy with " + busy;
    }
    if (waitsOnPeer()) {
        text += ", the peer's turn";
    }
    if (const auto& unit = m_controller->waitingBattleUnit) {
        text += ", acting unit " + unit->card->name;
    }
    return text;
}

// Moves the clock on until the match's next word (any change of what it waits for, or a story
// line): the computer's turn, a walk, an overlay, the peer's frames all run on it.
void ScriptedMatchPerson::waitForTheMatch() {
    const int64_t before = m_awaitedChanges;
    const bool onNetwork = networked();
    for (int steps = 0; steps < kStepsPerWake && m_awaitedChanges == before; ++steps) {
        if (onNetwork && waitsOnPeer()) {
            restWhileThePeerPlays();
        } else {
            step(m_hooks.stepMs);
        }
        if (m_hooks.storyLine && m_hooks.storyLine() != nullptr) {
            return;
        }
    }
}

bool ScriptedMatchPerson::networked() const { return qobject_cast<MultiplayerGameScreen*>(m_page.data()) != nullptr; }

bool ScriptedMatchPerson::waitsOnPeer() const {
    return m_controller != nullptr && m_controller->remoteController &&
           m_controller->remoteController->isWaitingForPeer();
}

// The other program plays (its main phase, a battle turn of its unit): what this one shows
// changes only as that program's actions come in over the network. The clock moves on, by a
// coarse step, only while this match has something of its own to show (an action being
// replayed, a walk, a banner) and for a fixed tail after its last change (the fades and notices
// that left); then it stands still, and the person waits on the wall, the event loop taking the
// frames that arrive, until the match changes. So how far the clock has moved when the turn
// comes back (what still shows, what has gone) follows from the actions alone, never from how
// long the other program took on the wall; and this program paints nothing while the other one
// thinks, and leaves the processor to it.
void ScriptedMatchPerson::restWhileThePeerPlays() {
    if (!m_controller->busyWith().empty() || m_matchChanges != m_changesShown) {
        m_changesShown = m_matchChanges;
        m_quietFrom = m_clock.now() + kPeerSettleTailMs;
        step(kPeerStepMs);
        return;
    }
    if (m_clock.now() < m_quietFrom) {
        step(kPeerStepMs);
        return;
    }
    // The other program's frames come as socket events: the wait sleeps until one comes.
    const int64_t changes = m_matchChanges;
    waitForEvents([&] { return m_controller == nullptr || m_matchChanges != changes || !waitsOnPeer(); },
                  std::chrono::milliseconds(kPeerQuietWallMs), std::chrono::milliseconds(kPeerQuietWallMs));
}

bool ScriptedMatchPerson::watchToResult() {
    m_watchOnly = true;
    return playToResult();
}

void ScriptedMatchPerson::lookOn() {
    // The computer can play its whole main phase, and turns after it, within one step of the
    // clock: the own-main-phase hook runs on the match's own word of the phase (its changed
    // signal, heard at the moment the phase began, the screen already refreshed for it), not at a
    // later look.
    if (m_watchHooked) {
        return;
    }
    m_watchHooked = true;
    QObject::connect(m_controller, &UnifiedGameController::changed, &m_wake, [this] {
        if (m_controller == nullptr || m_stopped || failed()) {
            return;
        }
        const int64_t turn = game().turnNumber;
        if (game().phase != GamePhase::mainPhase || !personsTurn() || turn == m_mainPhaseSeen) {
            return;
        }
        m_mainPhaseSeen = turn;
        if (m_hooks.onOwnMainPhase) {
            m_hooks.onOwnMainPhase(turn);
        }
    });
}

// A line of the story over the match waits for a click: one shows it whole while it types, the
// next one moves the story on.
bool ScriptedMatchPerson::clickStoryLine() {
    QWidget* line = m_hooks.storyLine ? m_hooks.storyLine() : nullptr;
    if (line == nullptr) {
        return false;
    }
    if (click(line)) {
        ++m_record.storyLinesClicked;
    }
    settle();
    return true;
}

std::vector<Position>
ScriptedMatchPerson::highlighted(const std::function<bool(const CellHighlightTests&)>& test) const {
    std::vector<Position> cells;
    BoardGrid* grid = m_board->grid();
    if (grid == nullptr) {
        return cells;
    }
    for (const BoardCellLook& look : grid->looks()) {
        if (look.highlight && test(look.tests)) {
            cells.push_back(look.position);
        }
    }
    return cells;
}

void ScriptedMatchPerson::act(AwaitedInput awaited) {
    switch (awaited) {
    case AwaitedInput::discard:
        if (auto* discard = m_window.findChild<DiscardDialogState*>(); discard && discard->isVisible()) {
            return discardDown(*discard);
        }
        return settle();
    case AwaitedInput::pokerGambit:
        if (auto* gambit = m_window.findChild<PokerGambitDialogState*>(); gambit && gambit->isVisible()) {
            return answerGambit(*gambit);
        }
        return settle();
    case AwaitedInput::mulligan:
        if (clickNamed("KEEP HAND")) {
            ++m_record.handsKept;
        }
        return settle();
    case AwaitedInput::responseWindow:
        // A response window waiting on the person is passed.
        if (clickNamed("PASS")) {
            ++m_record.responsesPassed;
        }
        return settle();
    case AwaitedInput::setupPlacement: {
        const auto cells = highlighted([](const CellHighlightTests& t) { return t.setup; });
        if (!cells.empty() && clickCell(*m_board, cells.front())) {
            ++m_record.setupPlacements;
        }
        return settle();
    }
    case AwaitedInput::mainPhase:
        return playMainPhase();
    case AwaitedInput::battleAction:
        return playBattleTurn();
    case AwaitedInput::none:
    case AwaitedInput::result:
        return;
    }
}

void ScriptedMatchPerson::playMainPhase() {
    const int64_t turn = game().turnNumber;
    if (turn != m_triedTurn) {
        m_triedTurn = turn;
        m_tried.clear();
        m_targetClicks = 0;
        m_castCard = nullptr;
    }
    countCast();
    if (turn != m_mainPhaseSeen) {
        m_mainPhaseSeen = turn;
        if (m_hooks.onOwnMainPhase) {
            m_hooks.onOwnMainPhase(turn);
            if (failed() || m_stopped) {
                return;
            }
        }
    }
    // A card waiting for its cell or its target takes the first highlighted one; a card that a
    // few such clicks do not cast is cancelled, and the turn goes on without it.
    const auto targets = highlighted(isCastTarget);
    if (!targets.empty() && m_targetClicks < kTargetClicksPerTurn) {
        // Only a click that reached the cell counts; a cell under a message waits, as a person
        // would, for the message to go (the clock moves on either way).
        if (clickCell(*m_board, targets.front())) {
            ++m_targetClicks;
        }
        settle();
        return;
    }
    if (!targets.empty() && clickNamed("CANCEL")) {
        settle();
    }
    const auto& hand = personState().hand;
    for (int i = 0; i < static_cast<int>(hand.size()); ++i) {
        const CardModel* card = hand[static_cast<std::size_t>(i)].get();
        if (m_tried.contains(card)) {
            continue;
        }
        m_tried.insert(card);
        // A card the hand draws dimmed cannot be paid for now: the person leaves it.
        if (drawnDimmed(i, card)) {
            continue;
        }
        if (!clickHandCard(*m_hand, i)) {
            continue;
        }
        settle();
        if (clickNamed("CAST")) {
            m_castCard = card;
            // Each cast has its own clicks for its cell or target.
            m_targetClicks = 0;
            settle();
            for (int attempt = 0; attempt < 3; ++attempt) {
                const auto cells = highlighted(isCastTarget);
                if (cells.empty() || !clickCell(*m_board, cells.front())) {
                    break;
                }
                settle();
            }
            if (!countCast() && clickNamed("CANCEL")) {
                m_castCard = nullptr;
                settle();
            }
        }
        return;
    }
    // Every card was tried: the turn ends. A click that went unheard leaves the main phase waiting
    // on the person, who clicks again on the next look.
    if (clickNamed("END TURN")) {
        ++m_endTurnClicks;
    }
    settle();
}

// A card counts as cast once it has left the hand, whether the CAST click, a target clicked
// right after it or one clicked on a later look took it there.
bool ScriptedMatchPerson::countCast() {
    if (m_castCard == nullptr) {
        return false;
    }
    const auto& hand = personState().hand;
    if (std::any_of(hand.begin(), hand.end(), [this](const auto& held) { return held.get() == m_castCard; })) {
        return false;
    }
    m_castCard = nullptr;
    ++m_record.cardsCast;
    return true;
}

bool ScriptedMatchPerson::drawnDimmed(int index, const CardModel* card) const {
    const HandAreaModel& shown = m_hand->model();
    const auto at = static_cast<std::size_t>(index);
    if (at >= shown.hand.size() || at >= shown.flags.size() || shown.hand[at].get() != card) {
        return false;
    }
    const HandCardFlags& flags = shown.flags[at];
    return !flags.affordable || flags.equippedPossessedItem;
}

void ScriptedMatchPerson::playBattleTurn() {
    const UnitOnBoardPtr acting = m_board->inputs().actingUnit;
    if (!acting || acting->owner != m_person) {
        return settle();
    }
    // An attack waiting for its target takes the first highlighted one.
    const auto targets = highlighted([](const CellHighlightTests& t) { return t.attackTarget; });
    if (!targets.empty() && m_attackArmed) {
        m_attackArmed = false;
        if (clickCell(*m_board, targets.front())) {
            ++m_record.attacks;
            settle();
        }
        return;
    }
    m_attackArmed = false;
    if (QWidget* attack = attackButton()) {
        if (click(attack)) {
            ++m_record.battlePopupActions;
            m_attackArmed = true;
            settle();
            chooseAttackType();
        }
        return;
    }
    if (clickNamed("WAIT")) {
        ++m_record.battlePopupActions;
        return settle();
    }
    // The acting unit's cell opens its menu.
    clickCell(*m_board, acting->position);
    settle();
}

// The "Attack" choice after "ATTACK...": its first enabled type.
void ScriptedMatchPerson::chooseAttackType() {
    for (auto* type : m_window.findChildren<CompactAttackTypeButton*>()) {
        if (type->isVisible() && type->isEnabled() && click(type)) {
            settle();
            return;
        }
    }
}

// A won gambit waits for the three cards to keep and its button; any other closes itself.
void ScriptedMatchPerson::answerGambit(PokerGambitDialogState& shown) {
    // While the dialog still turns the hands over, the person watches it until it offers the
    // cards to keep (or closes).
    const QPointer<PokerGambitDialogState> dialog(&shown);
    stepUntil([&dialog] { return !dialog || !dialog->isVisible() || dialog->playerCanSelect(); });
    if (!dialog || !dialog->playerCanSelect()) {
        return settle();
    }
    PokerGambitDialogState& gambit = *dialog;
    for (int i = static_cast<int>(gambit.selectedIndices().size()); i < PokerGambitDialogState::kKeepCount; ++i) {
        if (!clickAt(&gambit, gambit.rowRect(true, i).center().toPoint())) {
            return fail("the gambit's card " + std::to_string(i) + " cannot be clicked");
        }
        step();
    }
    if (gambit.canConfirm() && clickAt(&gambit, gambit.actionButtonRect().center().toPoint())) {
        settle();
    }
}

void ScriptedMatchPerson::discardDown(DiscardDialogState& dialog) {
    const int needed = dialog.requiredCount();
    for (int i = static_cast<int>(dialog.selectedIndices().size()); i < needed; ++i) {
        QWidget* tile = dialog.tileAt(i);
        if (tile == nullptr || !click(tile)) {
            return fail("the hand-limit dialog's card " + std::to_string(i) + " cannot be clicked");
        }
        step();
    }
    if (!clickNamed("Discard & End Phase")) {
        return fail("the hand-limit dialog cannot be confirmed");
    }
    settle();
}

void ScriptedMatchPerson::recordResult() {
    m_record.reachedGameOver = true;
    m_record.winnerText = m_controller->winnerText;
    m_record.winner = m_controller->winnerPlayer;
    m_record.reason = m_controller->gameOverReason;
    m_record.finalTurn = game().turnNumber;
    m_record.finalDigest = matchStateDigest(game()).hash;
    step(1500);
    QWidget* banner = m_body->layerWidget(BodyLayer::resultBanner);
    for (QLabel* label : banner->findChildren<QLabel*>()) {
        if (label->isVisible()) {
            m_record.bannerTexts << label->text();
        }
    }
    m_record.result = grabWindow(&m_window);
    if (!m_hooks.resultShot.empty()) {
        saveShot(m_record.result, m_hooks.resultShot);
    }
    m_record.boardFrame = windowRect(m_body, m_body->frameRect(BodyPanel::gameBoard));
    m_record.handFrame = windowRect(m_body, m_body->frameRect(BodyPanel::handArea));
    if (auto* part = banner->findChild<GameResultBanner*>(); part && part->shownPart()) {
        m_record.resultCard = windowRect(part->shownPart(), part->shownPart()->rect());
    } else if (auto* self = qobject_cast<GameResultBanner*>(banner); self && self->shownPart()) {
        m_record.resultCard = windowRect(self->shownPart(), self->shownPart()->rect());
    }
}

bool ScriptedMatchPerson::leave() {
    QPointer<QWidget> host(m_page);
    QPointer<UnifiedGameController> controller(m_controller);
    m_page = nullptr;
    m_controller = nullptr;
    m_body = nullptr;
    m_board = nullptr;
    m_hand = nullptr;
    const size_t linesBefore = m_log.lines().size();
    if (!clickNamed("BACK")) {
        fail("the result banner's BACK cannot be clicked");
        return false;
    }
    stepUntil([&] { return host.isNull(); }, 3000);
    // Whatever the match left armed would fire in these seconds.
    step(3000);
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    m_record.screenDestroyed = host.isNull();
    m_record.controllerDisposed = controller.isNull();
    const auto& lines = m_log.lines();
    for (size_t i = linesBefore; i < lines.size(); ++i) {
        for (const char* tag : {"[UnifiedGameController]", "[TurnManager]", "[AIController]", "[GameManager]",
                                "[DebugGameplay]", "[RemotePlayer]"}) {
            if (lines[i].find(tag) != std::string::npos) {
                m_record.linesAfterBack.push_back(lines[i]);
            }
        }
    }
    return true;
}

} // namespace zd::test
