// A person's whole road through the program with the mouse: the splash, the main menu, the game
// setup dialog, a match against the computer to its result banner, and back to the menu.
//
// The program starts as its entry starts it (the start-up steps, the application root, the first
// route), offscreen at 1280 × 800 and at time scale 0, with the frame ticker on a manual clock the
// script moves between its inputs. Every input is a mouse press and release at a point of the
// window; the script reads the screen (what is shown, highlighted and enabled) and the match's
// state to decide, but never calls an operation of the match or a slot of a widget. Each build
// mode is run once per test program process; the tests below read what that run recorded.

#include "config/app_mode_config.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_screen.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/board_grid.h"
#include "screens/debug/widgets/compact_attack_type_button.h"
#include "screens/debug/widgets/dialogs/discard_dialog.h"
#include "screens/debug/widgets/dialogs/poker_gambit_dialog.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "screens/debug/widgets/game_mode_dialog.h"
#include "screens/debug/widgets/game_result_banner.h"
#include "screens/debug/widgets/hand_area_widget.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "screens/my_app.h"
#include "screens/start_up.h"
#include "support/loopback_port.h"
#include "support/manual_clock.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::freeLoopbackPort;
using test::clickableNamed;
using test::clickNamed;

// The match's seed: the computer's personality is the list's first, the person plays Sun.
constexpr uint32_t kSeed = 5;
// A match past this turn stops the run with its seed and its last picture. A computer that guards
// its champion makes matches of some thirty turns; a side that can no longer draw loses its
// champion well before this one.
constexpr int64_t kTurnGuard = 90;
// The longest the whole road may take on the clock on the wall: a guard against a stalled match,
// not a speed check, so it leaves room for a loaded machine under the sanitizers. CTest's own
// limit for the roads is longer still, so this one is the one that reports.
constexpr auto kWallLimit = std::chrono::seconds(1380);
constexpr int kStepMs = 50;

const char* const kTimeOutLines[] = {"[CardActivationManager] waitForDisplayComplete timed out after 5s",
                                     "[UnifiedGameController] WARNING: Animation wait timed out after 15s"};

// What one run of the road found; the tests read it.
struct RoadRecord {
    bool ran = false;
    // Why the road stopped before its end, with the seed; empty when it went all the way.
    std::string failure;
    std::vector<std::string> routesAtMenu;
    QString dialogTitle;
    bool reachedGameOver = false;
    QStringList bannerTexts;
    std::optional<std::string> winnerText;
    std::string personSideName;
    int64_t finalTurn = 0;
    int cardsCast = 0;
    int battlePopupActions = 0;
    int attacks = 0;
    int responsesPassed = 0;
    std::vector<std::string> routesAfterBack;
    bool screenDestroyed = false;
    bool controllerDisposed = false;
    // Lines the match's parts logged after BACK was clicked.
    std::vector<std::string> linesAfterBack;
    std::vector<std::string> console;
    QImage intro, firstTurn, moonTurn, result;
    // Where the probes look, in window coordinates.
    QRect boardFrame, handFrame, endTurn, resultCard;
};

// The whole program in this process, driven by a scripted person.
class ScriptedProgramRun {
public:
    ScriptedProgramRun(const char* appMode, bool playsMatch, RoadRecord& record)
        : m_mode(appMode), m_playsMatch(playsMatch), m_record(record), m_log(false) {}

    // Plays at this size and stops once the first turn is over, grabbing the screen itself into
    // the file (a real display's picture of the real window).
    void grabScreenAfterFirstTurn(QSize size, QString file) {
        m_size = size;
        m_screenShot = std::move(file);
    }

    void run() {
        m_wall.start();
        m_record.ran = true;
        setTimeScale(0);
        MyApp::applyTheme(*qApp);
        Ticker::instance().useTimeSource(m_clock, [this] { return m_clock.now(); });
        // Coarse frames: every frame repaints the animated pages, and the script needs only their ends.
        Ticker::instance().setFrameIntervalMs(100);
        m_clock.setLongestStepMs(100);
        DebugGameplayScreen::setSeedForTesting(kSeed);
        StartUpOptions options;
        options.appMode = m_mode;
        // Not the management service's port: the test that runs the program as its own process
        // serves that one, and this program's frames must not reach it.
        options.managementPort = freeLoopbackPort();
        test::runTask(startUp(&m_window, options), std::chrono::seconds(120));
        m_window.resize(m_size);
        m_window.show();
        road();
        m_record.console = m_log.lines();
        DebugGameplayScreen::setSeedForTesting(std::nullopt);
    }

    ~ScriptedProgramRun() {
        Ticker::instance().useRealTime();
        qApp->removeEventFilter(&m_introHook);
    }

private:
    // --- Time ---
    void step(int ms = kStepMs) { m_clock.advance(ms); }
    bool outOfTime() const { return m_wall.elapsed() > std::chrono::milliseconds(kWallLimit).count(); }
    // Steps until the condition holds, at most limitMs of the manual clock.
    bool stepUntil(const std::function<bool()>& done, int limitMs = 10000) {
        for (int waited = 0; waited <= limitMs; waited += kStepMs) {
            if (done()) {
                return true;
            }
            step();
        }
        return done();
    }
    void fail(const std::string& why) {
        if (m_record.failure.empty()) {
            m_record.failure = why + " (seed " + std::to_string(kSeed) + ")";
            // The match's last lines say where it stood (the music and the management link go
            // on whatever happens).
            std::vector<std::string> lines;
            for (const std::string& line : m_log.lines()) {
                if (line.rfind("[ManagementLogClient]", 0) != 0 && line.rfind("[MusicController]", 0) != 0) {
                    lines.push_back(line);
                }
            }
            for (size_t i = lines.size() > 60 ? lines.size() - 60 : 0; i < lines.size(); ++i) {
                std::fprintf(stderr, "   | %s\n", lines[i].c_str());
            }
            const QImage last = test::grabWindow(&m_window);
            test::saveShot(last, "match_from_menu_last_grab");
        }
    }

    Navigator* navigator() const { return m_window.findChild<Navigator*>(); }
    std::vector<std::string> routes() const {
        Navigator* nav = navigator();
        return nav ? nav->routeNames() : std::vector<std::string>{};
    }

    // --- The road ---
    void road() {
        if (!stepUntil([&] { return routes() == std::vector<std::string>{"/splash"}; })) {
            return fail("the program did not open on the splash");
        }
        // The splash takes a click once it is ready.
        step(1600);
        test::clickWindowAt(&m_window, m_window.rect().center());
        if (!stepUntil([&] { return routes() == std::vector<std::string>{"/main-menu"}; })) {
            return fail("the splash did not give way to the main menu");
        }
        m_record.routesAtMenu = routes();

        const QString entry =
            QString::fromStdString(tr(AppModeConfig::isDemo() ? "main_menu.gameplay_demo" : "debug.gameplay"));
        if (!stepUntil([&] { return clickableNamed(entry) != nullptr; }) || !clickNamed(entry)) {
            return fail("no menu entry \"" + entry.toStdString() + "\" to click");
        }
        GameModeDialog* dialog = nullptr;
        if (!stepUntil([&] { return (dialog = m_window.findChild<GameModeDialog*>()) && dialog->isVisible(); })) {
            return fail("the game setup dialog did not open");
        }
        m_record.dialogTitle = dialog->accessibleName();
        if (!m_playsMatch) {
            return;
        }
        if (!chooseOpponentAndStart()) {
            return;
        }
        if (!stepUntil([&] { return routes() == std::vector<std::string>{"/main-menu", "/debug-gameplay"}; })) {
            return fail("START GAME did not open the match");
        }
        playMatch();
        if (!m_record.failure.empty()) {
            return;
        }
        leaveMatch();
    }

    bool chooseOpponentAndStart() {
        if (!stepUntil([] { return clickableNamed("Choose Opponent") != nullptr; }) || !clickNamed("Choose Opponent")) {
            fail("no \"Choose Opponent\" tile");
            return false;
        }
        if (!stepUntil([] { return clickableNamed("Select opponent...") != nullptr; }) ||
            !clickNamed("Select opponent...")) {
            fail("no opponent list after choosing to pick one");
            return false;
        }
        // The list opens in a window of its own, which takes the next click.
        QAbstractItemView* view = nullptr;
        if (!stepUntil([&] {
                QWidget* popup = QApplication::activePopupWidget();
                view = popup ? popup->findChild<QAbstractItemView*>() : nullptr;
                return view != nullptr && view->isVisible() && view->model()->rowCount() > 0;
            })) {
            fail("the opponent list did not open");
            return false;
        }
        // An opened list ignores a release within a double-click time of its opening.
        test::spinUntil([] { return false; }, std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
        const QRect item = view->visualRect(view->model()->index(0, 0));
        if (!test::clickAt(view->viewport(), item.center())) {
            fail("the opponent list's first row cannot be clicked");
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

    // --- The match ---
    DebugGameplayScreen* screen() const { return m_window.findChild<DebugGameplayScreen*>(); }

    void hookIntro() {
        m_introHook.onEvent = [this](QObject* watched) {
            auto* body = qobject_cast<UnifiedGameScreenBody*>(watched);
            if (body == nullptr || m_hooked.contains(body)) {
                return;
            }
            m_hooked.insert(body);
            QObject::connect(body, &UnifiedGameScreenBody::refreshed, body, [this, body] { grabIntro(*body); });
            grabIntro(*body);
        };
        qApp->installEventFilter(&m_introHook);
    }

    // The intro is grabbed 3 s into its animation with the event loop held still: at time scale 0
    // the match's own wait for it ends on the next step of the loop.
    void grabIntro(UnifiedGameScreenBody& body) {
        if (!m_record.intro.isNull() || !body.isShowingIntro() || body.introOverlay() == nullptr) {
            return;
        }
        m_clock.advanceWithoutEvents(3000);
        m_record.intro = test::grabWindow(&m_window);
        test::saveShot(m_record.intro, "match_from_menu_intro");
    }

    void playMatch() {
        hookIntro();
        DebugGameplayScreen* host = nullptr;
        if (!stepUntil([&] { return (host = screen()) && host->page() != DebugGameplayScreen::Page::loading; },
                       60000)) {
            return fail("the match did not leave its loading page");
        }
        if (host->page() != DebugGameplayScreen::Page::match) {
            return fail("the match failed to start: " + host->errorText().toStdString());
        }
        m_screen = host;
        m_controller = host->controller();
        m_body = host->findChild<UnifiedGameScreenBody*>();
        m_board = host->findChild<GameBoardWidget*>();
        m_hand = host->findChild<HandAreaWidget*>();
        if (!m_body || !m_board || !m_hand || !m_controller) {
            return fail("the match page lacks its body, board or hand");
        }
        m_person = m_controller->state->humanPlayer;
        m_record.personSideName = personState().name;

        while (m_record.failure.empty()) {
            if (outOfTime()) {
                return fail("the match ran past the time limit at turn " + std::to_string(game().turnNumber));
            }
            if (game().turnNumber > kTurnGuard) {
                return fail("the match ran past turn " + std::to_string(kTurnGuard));
            }
            if (m_controller->winnerText.has_value() && m_body->layerWidget(BodyLayer::resultBanner) != nullptr) {
                recordResult();
                return;
            }
            ++m_loops;
            act();
            step();
        }
    }

    GameState& game() const { return *m_controller->gameManager->gameState; }
    PlayerState& personState() const { return m_person == Player::player1 ? game().player1 : game().player2; }
    bool personsTurn() const { return game().currentPlayer == m_person; }

    // The board's cells whose highlight comes from one of the given tests.
    std::vector<Position> highlighted(const std::function<bool(const CellHighlightTests&)>& test) const {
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

    static void waitOutDoubleClick() {
        test::spinUntil([] { return false; }, std::chrono::milliseconds(QApplication::doubleClickInterval() + 30));
    }

    // A cell a cast card waits for: its summoning cell, its target, its tile.
    static bool isCastTarget(const CellHighlightTests& t) {
        return t.deployment || t.spellTarget || t.spellTile || t.abilityPlacement;
    }

    // Lets a click take effect: what it starts runs at time scale 0, its pictures on the ticker.
    void settle() { step(200); }

    void act() {
        if (auto* discard = m_window.findChild<DiscardDialogState*>(); discard && discard->isVisible()) {
            return discardDown(*discard);
        }
        if (auto* gambit = m_window.findChild<PokerGambitDialogState*>(); gambit && gambit->isVisible()) {
            return answerGambit(*gambit);
        }
        if (m_body->isShowingIntro()) {
            return;
        }
        if (clickNamed("KEEP HAND")) {
            return settle();
        }
        // A response window waiting on the person is passed.
        if (clickNamed("PASS")) {
            ++m_record.responsesPassed;
            return settle();
        }
        const GamePhase phase = game().phase;
        if (phase == GamePhase::setup && personsTurn()) {
            const auto cells = highlighted([](const CellHighlightTests& t) { return t.setup; });
            if (!cells.empty() && test::clickCell(*m_board, cells.front())) {
                settle();
            }
            return;
        }
        // The person's main phase, once the turn waits on the person (its opening window and
        // announcement are over).
        if (phase == GamePhase::mainPhase && personsTurn() &&
            m_controller->gameManager->turnManager->isWaitingForPlayerAction) {
            return playMainPhase();
        }
        if (phase == GamePhase::battlePhase) {
            return playBattleTurn();
        }
    }

    void playMainPhase() {
        const int64_t turn = game().turnNumber;
        if (turn != m_triedTurn) {
            m_triedTurn = turn;
            m_tried.clear();
        }
        grabMainPhase(turn);
        // A card waiting for its cell or its target takes the first highlighted one.
        const auto targets = highlighted(isCastTarget);
        if (!targets.empty()) {
            if (test::clickCell(*m_board, targets.front())) {
                settle();
            }
            return;
        }
        const auto& hand = personState().hand;
        for (int i = 0; i < static_cast<int>(hand.size()); ++i) {
            const CardModel* card = hand[static_cast<std::size_t>(i)].get();
            if (m_tried.contains(card)) {
                continue;
            }
            m_tried.insert(card);
            if (!test::clickHandCard(*m_hand, i)) {
                continue;
            }
            // The hand tells a tap from a double click (the card's detail view) by the clock on the
            // wall; a person's next click comes later than that.
            waitOutDoubleClick();
            settle();
            if (clickNamed("CAST")) {
                const size_t before = hand.size();
                settle();
                for (int attempt = 0; attempt < 3; ++attempt) {
                    const auto cells = highlighted(isCastTarget);
                    if (cells.empty() || !test::clickCell(*m_board, cells.front())) {
                        break;
                    }
                    settle();
                }
                if (personState().hand.size() < before) {
                    ++m_record.cardsCast;
                } else if (clickNamed("CANCEL")) {
                    settle();
                }
            }
            return;
        }
        // Every card was tried: the turn ends (once more if a click went unheard).
        if (m_loops - m_endTurnLoop > 20 && clickNamed("END TURN")) {
            m_endTurnLoop = m_loops;
            settle();
        }
    }

    void grabMainPhase(int64_t turn) {
        if (turn == 1 && m_record.firstTurn.isNull()) {
            // Wait for the hand and the fade-in before the picture.
            step(1200);
            m_record.firstTurn = test::grabWindow(&m_window);
            test::saveShot(m_record.firstTurn, "match_from_menu_first_turn");
            m_record.boardFrame = windowRect(m_body, m_body->frameRect(BodyPanel::gameBoard));
            m_record.handFrame = windowRect(m_body, m_body->frameRect(BodyPanel::handArea));
            if (QWidget* endTurn = clickableNamed("END TURN", false)) {
                m_record.endTurn = windowRect(endTurn, endTurn->rect());
            }
        }
        if (turn == 2 && !m_screenShot.isEmpty()) {
            step(1200);
            QApplication::primaryScreen()->grabWindow(0).save(m_screenShot);
            m_record.failure = "stopped after the first turn for the screen grab";
            return;
        }
        if (turn == 4 && m_record.moonTurn.isNull()) {
            step(600);
            m_record.moonTurn = test::grabWindow(&m_window);
            test::saveShot(m_record.moonTurn, "match_from_menu_moon_turn");
        }
    }

    static QRect windowRect(QWidget* widget, QRect local) {
        return QRect(widget->mapTo(widget->window(), local.topLeft()), local.size());
    }

    void playBattleTurn() {
        const UnitOnBoardPtr acting = m_board->inputs().actingUnit;
        if (!acting || acting->owner != m_person) {
            return;
        }
        // An attack waiting for its target takes the first highlighted one.
        const auto targets = highlighted([](const CellHighlightTests& t) { return t.attackTarget; });
        if (!targets.empty() && m_attackArmed) {
            m_attackArmed = false;
            if (test::clickCell(*m_board, targets.front())) {
                ++m_record.attacks;
                settle();
            }
            return;
        }
        m_attackArmed = false;
        if (QWidget* attack = attackButton()) {
            if (test::click(attack)) {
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
        if (test::clickCell(*m_board, acting->position)) {
            settle();
        }
    }

    // The battle menu's enabled attack: "ATTACK", "ATTACK (" + type + ")" or "ATTACK...".
    static QWidget* attackButton() {
        return test::clickableWhere([](const QString& name) {
            return name == QStringLiteral("ATTACK") || name == QStringLiteral("ATTACK...") ||
                   name.startsWith(QStringLiteral("ATTACK ("));
        });
    }

    // The "Attack" choice after "ATTACK...": its first enabled type.
    void chooseAttackType() {
        for (auto* type : m_window.findChildren<CompactAttackTypeButton*>()) {
            if (type->isVisible() && type->isEnabled() && test::click(type)) {
                settle();
                return;
            }
        }
    }

    // A won gambit waits for the three cards to keep and its button; any other closes itself.
    void answerGambit(PokerGambitDialogState& gambit) {
        if (!gambit.playerCanSelect()) {
            return;
        }
        for (int i = static_cast<int>(gambit.selectedIndices().size()); i < PokerGambitDialogState::kKeepCount; ++i) {
            if (!test::clickAt(&gambit, gambit.rowRect(true, i).center().toPoint())) {
                return fail("the gambit's card " + std::to_string(i) + " cannot be clicked");
            }
            step();
        }
        if (gambit.canConfirm() && test::clickAt(&gambit, gambit.actionButtonRect().center().toPoint())) {
            settle();
        }
    }

    void discardDown(DiscardDialogState& dialog) {
        const int needed = dialog.requiredCount();
        for (int i = static_cast<int>(dialog.selectedIndices().size()); i < needed; ++i) {
            QWidget* tile = dialog.tileAt(i);
            if (tile == nullptr || !test::click(tile)) {
                return fail("the hand-limit dialog's card " + std::to_string(i) + " cannot be clicked");
            }
            step();
        }
        if (!clickNamed("Discard & End Phase")) {
            return fail("the hand-limit dialog cannot be confirmed");
        }
        settle();
    }

    void recordResult() {
        m_record.reachedGameOver = true;
        m_record.winnerText = m_controller->winnerText;
        m_record.finalTurn = game().turnNumber;
        step(1500);
        QWidget* banner = m_body->layerWidget(BodyLayer::resultBanner);
        for (QLabel* label : banner->findChildren<QLabel*>()) {
            if (label->isVisible()) {
                m_record.bannerTexts << label->text();
            }
        }
        m_record.result = test::grabWindow(&m_window);
        test::saveShot(m_record.result, "match_from_menu_result");
        if (auto* part = banner->findChild<GameResultBanner*>(); part && part->shownPart()) {
            m_record.resultCard = windowRect(part->shownPart(), part->shownPart()->rect());
        } else if (auto* self = qobject_cast<GameResultBanner*>(banner); self && self->shownPart()) {
            m_record.resultCard = windowRect(self->shownPart(), self->shownPart()->rect());
        }
    }

    void leaveMatch() {
        QPointer<DebugGameplayScreen> host(m_screen);
        QPointer<UnifiedGameController> controller(m_controller);
        m_screen = nullptr;
        m_controller = nullptr;
        m_body = nullptr;
        m_board = nullptr;
        m_hand = nullptr;
        const size_t linesBefore = m_log.lines().size();
        if (!clickNamed("BACK")) {
            return fail("the result banner's BACK cannot be clicked");
        }
        stepUntil([&] { return host.isNull(); }, 3000);
        // Whatever the match left armed would fire in these seconds.
        step(3000);
        test::spinUntil([] { return false; }, std::chrono::milliseconds(300));
        m_record.routesAfterBack = routes();
        m_record.screenDestroyed = host.isNull();
        m_record.controllerDisposed = controller.isNull();
        const auto& lines = m_log.lines();
        for (size_t i = linesBefore; i < lines.size(); ++i) {
            for (const char* tag :
                 {"[UnifiedGameController]", "[TurnManager]", "[AIController]", "[GameManager]", "[DebugGameplay]"}) {
                if (lines[i].find(tag) != std::string::npos) {
                    m_record.linesAfterBack.push_back(lines[i]);
                }
            }
        }
    }

    // Calls back for every event of the process until the match's body is found.
    class EventHook : public QObject {
    public:
        std::function<void(QObject*)> onEvent;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (onEvent && event->type() != QEvent::DeferredDelete) {
                onEvent(watched);
            }
            return false;
        }
    };

    const char* m_mode;
    bool m_playsMatch;
    QSize m_size{1280, 800};
    QString m_screenShot;
    RoadRecord& m_record;
    LogCapture m_log;
    test::ManualClock m_clock;
    QMainWindow m_window;
    QElapsedTimer m_wall;
    EventHook m_introHook;
    std::set<const QObject*> m_hooked;

    DebugGameplayScreen* m_screen = nullptr;
    UnifiedGameController* m_controller = nullptr;
    UnifiedGameScreenBody* m_body = nullptr;
    GameBoardWidget* m_board = nullptr;
    HandAreaWidget* m_hand = nullptr;
    Player m_person = Player::player1;
    int64_t m_triedTurn = 0;
    std::set<const CardModel*> m_tried;
    int m_loops = 0;
    int m_endTurnLoop = -1000;
    bool m_attackArmed = false;
};

// The road in each build mode: a demo build plays a whole match; a debug build stops once its
// DEV entry has opened the setup dialog.
struct Road {
    const char* appMode;
    bool playsMatch;
};

// One run per build mode and process, kept for the tests that read it.
const RoadRecord& roadOf(const Road& road) {
    static std::map<std::string, RoadRecord> runs;
    auto [it, fresh] = runs.try_emplace(road.appMode);
    if (fresh) {
        ScriptedProgramRun run(road.appMode, road.playsMatch, it->second);
        run.run();
    }
    return it->second;
}

const Road kDemo{"demo", true};
const Road kDebug{"debug", false};

QColor shade(const MaterialSwatch& color, int level) { return QColor::fromRgba(color.shade(level)); }

// A pixel on the left border of a frame, half way down.
QPoint borderPixel(const QRect& frame) { return QPoint(frame.left() + 1, frame.center().y()); }

double meanLightness(const QImage& image, const QRect& area, const QRect& except) {
    double sum = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4) {
        for (int x = area.left(); x <= area.right(); x += 4) {
            if (!except.contains(x, y)) {
                sum += image.pixelColor(x, y).lightnessF();
                ++count;
            }
        }
    }
    return count ? sum / count : 0;
}

// --- A demo build: the whole match ---

class DemoBuildRoad : public ::testing::Test {
protected:
    const RoadRecord& record() { return roadOf(kDemo); }
    void SetUp() override { ASSERT_TRUE(record().failure.empty()) << record().failure; }
};

TEST_F(DemoBuildRoad, TheSplashGivesWayToTheMenuAndItsDemoEntryOpensTheDemoSetup) {
    EXPECT_EQ(record().routesAtMenu, std::vector<std::string>{"/main-menu"});
    EXPECT_EQ(record().dialogTitle, "DEMO MODE");
}

TEST_F(DemoBuildRoad, TheMatchReachesGameOverWithTheRightBanner) {
    ASSERT_TRUE(record().reachedGameOver);
    ASSERT_TRUE(record().winnerText.has_value());
    const QString title = *record().winnerText == record().personSideName
                              ? QString::fromStdString(record().personSideName) + " WINS!"
                              : QStringLiteral("DEFEAT");
    EXPECT_TRUE(record().bannerTexts.contains(title)) << record().bannerTexts.join(" | ").toStdString();
    EXPECT_TRUE(record().bannerTexts.contains(QStringLiteral("Completed in %1 turns").arg(record().finalTurn)))
        << record().bannerTexts.join(" | ").toStdString();
}

TEST_F(DemoBuildRoad, ACardWasCastThroughTheHandAndABattleActionTakenThroughThePopup) {
    EXPECT_GE(record().cardsCast, 1);
    EXPECT_GE(record().battlePopupActions, 1);
}

TEST_F(DemoBuildRoad, BackReturnsToTheMenuBeneathAndLeavesNothingRunning) {
    EXPECT_EQ(record().routesAfterBack, std::vector<std::string>{"/main-menu"});
    EXPECT_TRUE(record().screenDestroyed);
    EXPECT_TRUE(record().controllerDisposed);
    EXPECT_TRUE(record().linesAfterBack.empty()) << record().linesAfterBack.front();
}

TEST_F(DemoBuildRoad, NoWaitOfTheMatchTimedOut) {
    for (const char* line : kTimeOutLines) {
        for (const std::string& logged : record().console) {
            EXPECT_EQ(logged.find(line), std::string::npos) << logged;
        }
    }
}

TEST_F(DemoBuildRoad, TheIntroShowsTheVersusBadgeOnBlack) {
    const QImage& shot = record().intro;
    ASSERT_FALSE(shot.isNull());
    for (const QPoint corner : {QPoint(2, 2), QPoint(shot.width() - 3, 2), QPoint(2, shot.height() - 3),
                                QPoint(shot.width() - 3, shot.height() - 3)}) {
        EXPECT_LT(shot.pixelColor(corner).lightness(), 20) << test::describePixel(shot, corner);
    }
    const QPoint centre = shot.rect().center();
    const QColor c = shot.pixelColor(centre);
    EXPECT_TRUE(c.red() > 150 && c.red() > 2 * c.green() && c.red() > 2 * c.blue())
        << test::describePixel(shot, centre);
}

TEST_F(DemoBuildRoad, TheFirstTurnShowsTheSunFrameTheEndTurnButtonAndTheHand) {
    const QImage& shot = record().firstTurn;
    ASSERT_FALSE(shot.isNull());
    const QPoint border = borderPixel(record().boardFrame);
    EXPECT_LE(test::colorDistance(shot.pixelColor(border), shade(MaterialColors::amber, 600)), 12)
        << test::describePixel(shot, border);
    ASSERT_FALSE(record().endTurn.isEmpty());
    const QColor green = shade(MaterialColors::green, 700);
    EXPECT_GT(test::countPixels(shot, record().endTurn, [&](QColor c) { return test::colorDistance(c, green) <= 12; }),
              record().endTurn.width() * record().endTurn.height() / 4);
    EXPECT_GT(test::countPixels(shot, record().handFrame.adjusted(8, 8, -8, -8),
                                [](QColor c) { return c.saturation() > 60 && c.lightness() > 50; }),
              2000)
        << "no card faces in the hand band";
}

TEST_F(DemoBuildRoad, TheFirstMoonTurnShowsTheMoonFrame) {
    const QImage& shot = record().moonTurn;
    ASSERT_FALSE(shot.isNull()) << "the match ended before turn 4";
    const QPoint border = borderPixel(record().boardFrame);
    EXPECT_LE(test::colorDistance(shot.pixelColor(border), shade(MaterialColors::blue, 400)), 12)
        << test::describePixel(shot, border);
}

TEST_F(DemoBuildRoad, TheResultCardSitsOverADarkenedBoard) {
    const QImage& shot = record().result;
    ASSERT_FALSE(shot.isNull());
    ASSERT_FALSE(record().resultCard.isEmpty());
    const QPoint centre = record().resultCard.center();
    const QColor c = shot.pixelColor(centre);
    const bool green = c.green() > c.red() + 30 && c.green() > c.blue();
    const bool red = c.red() > c.green() + 30 && c.red() > c.blue();
    EXPECT_TRUE(green || red) << test::describePixel(shot, centre);
    const QImage& before = record().moonTurn.isNull() ? record().firstTurn : record().moonTurn;
    EXPECT_LT(meanLightness(shot, record().boardFrame, record().resultCard),
              meanLightness(before, record().boardFrame, QRect()) * 0.8);
}

// --- A debug build: its DEV entry ---

TEST(DebugBuildRoad, TheDevEntryOpensTheDebugSetup) {
    const RoadRecord& record = roadOf(kDebug);
    ASSERT_TRUE(record.failure.empty()) << record.failure;
    EXPECT_EQ(record.routesAtMenu, std::vector<std::string>{"/main-menu"});
    EXPECT_EQ(record.dialogTitle, "DEBUG GAME SETUP");
}

// --- The real window under a virtual display (scripts/match-shot.sh) ---

// Runs only when a file is named for the picture: the script starts this test on Xvfb at
// 1920 × 1080 with the real display platform, for a person to look at the result.
TEST(RealWindowRoad, GrabsTheScreenAfterTheFirstTurn) {
    const QString file = qEnvironmentVariable("ZD_REAL_WINDOW_SHOT");
    if (file.isEmpty()) {
        GTEST_SKIP() << "set ZD_REAL_WINDOW_SHOT (scripts/match-shot.sh does)";
    }
    RoadRecord record;
    {
        ScriptedProgramRun run("demo", true, record);
        run.grabScreenAfterFirstTurn(QSize(1920, 1080), file);
        run.run();
    }
    EXPECT_EQ(record.failure.rfind("stopped after the first turn", 0), 0u) << record.failure;
    const QImage shot(file);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(1920, 1080));
}

} // namespace
} // namespace zd
