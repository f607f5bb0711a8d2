/*
 * Drives one match after another for the screen that shows them. The constructor loads the
 * personalities in a coroutine, which may then launch a match by itself; otherwise startBattle()
 * does so on request. _startGame() releases the match held, loads the cards and decks, makes a
 * controller and hooks it up, and _runSetupAndStart() sets it going. Each wait may outlast the
 * screen or be overtaken by a newer start, so m_alive and m_generation are checked after it before
 * anything is touched. The resulting state is shown through _rebuild().
 */
#include "screens/debug/ai_vs_ai_unified_screen.h"

// The computer-against-computer screen's matches: loading the personalities, starting, restarting
// and releasing a match, and the choices the set-up form makes. The views are in
// ai_vs_ai_unified_screen.cpp.

#include "animation/animation_config.h"
#include "config/launch_config.h"
#include "data/database_helper.h"
#include "game/ai/ai_character.h"
#include "game/ai/ai_personality_manager.h"
#include "game/ai/personality_deck.h"
#include "game/core/models/player_state.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/story/ai_deck.h"
#include "game/unified/game_mode_config.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/log.h"
#include "platform/log_tap.h"
#include "platform/number_format.h"
#include "screens/debug/widgets/game_status_panel.h"
#include "screens/debug/widgets/inline_action_log_widget.h"
#include "screens/debug/widgets/match_host.h"
#include "screens/debug/widgets/panel_button.h"
#include "screens/debug/widgets/setup_form_look.h"
#include "screens/debug/widgets/spectator_vision_toggle.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "services/card_loader_service.h"
#include "services/management_log_client.h"
#include "widgets/app_bar_button.h"
#include "widgets/emoji_font.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"
#include "widgets/slider_press.h"
#include "widgets/titled_page.h"
#include "widgets/toggle_switch.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace zd {

namespace {

using namespace MaterialColors;

// One flag for the whole process, kept in a function and handed out by reference, so that the
// loader, the query and the reset share it.
bool& aiVsAiAutoLaunched() {
    static bool launched = false;
    return launched;
}

// The launch speed: a number above 0, else none.
std::optional<double> aiVsAiLaunchSpeed(const std::string& text) {
    double value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole text has to be the number: "2.5" gives 2.5, while "2x" stops before the end and is
    // refused. "0" and "-1" fail the comparison, as does "nan", and "inf" fails the last test.
    if (ec != std::errc() || ptr != end || text.empty() || !(value > 0) || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

bool AIvsAIUnifiedScreen::hasAutoLaunched() { return aiVsAiAutoLaunched(); }
void AIvsAIUnifiedScreen::resetAutoLaunchForTesting() { aiVsAiAutoLaunched() = false; }

// --- The screen ---

AIvsAIUnifiedScreen::AIvsAIUnifiedScreen(QWidget* parent) : QWidget(parent) {
    setObjectName("AIvsAIUnifiedScreen");
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { _rebuild(); });
    _rebuild();
    detach(_loadPersonalities(), "ai vs ai personalities");
}

// The order matters. The shared flag goes down first, so that coroutines and hooks still pending
// find the screen gone; then the log tap, which writes into the controller. The controller's hooks
// are emptied before dispose(), which could otherwise call back into a screen half torn down.
AIvsAIUnifiedScreen::~AIvsAIUnifiedScreen() {
    *m_alive = false;
    m_logTap.reset();
    if (m_content) {
        // The match page refers to the controller: it goes first.
        delete m_content;
    }
    if (m_controller) {
        m_controller->onStateChanged = nullptr;
        m_controller->onShowMessage = nullptr;
        m_controller->onAutoRestart = nullptr;
        m_controller->dispose();
        m_controller.reset();
    }
}

QCoro::Task<void> AIvsAIUnifiedScreen::personalitiesLoaded() {
    // Copied into the coroutine's frame, so that the wait does not depend on a member of a screen
    // that may be deleted meanwhile.
    Completer<void> done = m_personalitiesDone;
    co_await done;
}

// Waits for the start that is the latest when this is called; returns at once when none has been
// begun.
QCoro::Task<void> AIvsAIUnifiedScreen::startFinished() {
    if (!m_startDone) {
        co_return;
    }
    Completer<void> done = *m_startDone;
    co_await done;
}

// Fills the list and both default choices, then applies the launch settings on top. Every way out
// completes the completer, whether the load worked, failed or outlived the screen, so
// personalitiesLoaded() is not left waiting.
QCoro::Task<void> AIvsAIUnifiedScreen::_loadPersonalities() {
    const std::shared_ptr<bool> alive = m_alive;
    Completer<void> done = m_personalitiesDone;
    m_isLoadingPersonalities = true;
    _rebuild();
    std::string failure;
    try {
        co_await AIPersonalityManager::instance().loadAll();
        if (!_stillShown(alive)) {
            done.complete();
            co_return;
        }
        m_personalities = AIPersonalityManager::instance().enabled();
        // The list must hold at least one entry from here on: withId below falls back to front().
        if (m_personalities.empty()) {
            m_personalities.push_back(std::make_shared<const AIPersonality>(AIPersonality::defaultPersonality()));
        }
        const auto withId = [this](const char* id) {
            const auto it = std::find_if(m_personalities.begin(), m_personalities.end(),
                                         [id](const AIPersonalityPtr& p) { return p && p->id == id; });
            return it != m_personalities.end() ? *it : m_personalities.front();
        };
        m_player1Choice = withId(kPlayer1DefaultId);
        m_player2Choice = withId(kPlayer2DefaultId);

        // The launch settings.
        m_player1Random = LaunchConfig::aiRandomP1();
        m_player2Random = LaunchConfig::aiRandomP2();
        // A missing or unreadable speed leaves m_speed as it was; an unknown vision word below
        // does the same for m_visionMode.
        if (const auto launchSpeed = aiVsAiLaunchSpeed(LaunchConfig::aiSpeed())) {
            m_speed = *launchSpeed;
        }
        m_autoRestart = LaunchConfig::aiAutoRestart();
        const std::string visionWord = LaunchConfig::aiVision();
        if (!visionWord.empty()) {
            if (const auto mode = _parseVisionMode(visionWord)) {
                m_visionMode = *mode;
            }
        }
        // Cleared before the rebuild, because _chooseView() tests this flag first and would stay
        // on the loading view.
        m_isLoadingPersonalities = false;
        _rebuild();

        // The automatic launch, once per process.
        if (!aiVsAiAutoLaunched() && _anyAutoLaunchFlagSet()) {
            // Set before the start is queued, so that a second screen opened in the same process
            // goes no further than its set-up form.
            aiVsAiAutoLaunched() = true;
            const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
            if (managementLogClient() != nullptr) {
                managementLog("info", "[AIvsAI] Auto-launching: p1=" + m_player1Choice->id +
                                          " p2=" + m_player2Choice->id + " randomP1=" + flag(m_player1Random) +
                                          " randomP2=" + flag(m_player2Random) + " speed=" + formatNumber(m_speed) +
                                          "x autoRestart=" + flag(m_autoRestart) +
                                          " vision=" + visionModeName(m_visionMode));
            }
            // After the set-up view's first frame.
            QTimer::singleShot(0, this, [this, alive] {
                if (_stillShown(alive)) {
                    detach(_startGame(), "ai vs ai auto-launch");
                }
            });
        }
    } catch (const std::exception& error) {
        failure = error.what();
        // The text doubles as the sign that something failed, so an exception with an empty
        // message needs words of its own.
        if (failure.empty()) {
            failure = "unknown error";
        }
    }
    if (!failure.empty() && _stillShown(alive)) {
        if (managementLogClient() != nullptr) {
            managementLog("error", "[AIvsAI] Failed to load personalities: " + failure);
        }
        // A failed load still leaves a usable form: one built-in personality, chosen for both
        // sides.
        const AIPersonalityPtr fallback = std::make_shared<const AIPersonality>(AIPersonality::defaultPersonality());
        m_personalities = {fallback};
        m_player1Choice = fallback;
        m_player2Choice = fallback;
        m_isLoadingPersonalities = false;
        _rebuild();
    }
    done.complete();
}

// Random beats the choice. With five personalities the index runs from 0 to 4, and the sides are
// drawn separately, so both may get the same one. The result is null just when there is neither a
// choice nor a list.
AIPersonalityPtr AIvsAIUnifiedScreen::_resolvePersonality(const AIPersonalityPtr& choice, bool random) const {
    if (random && !m_personalities.empty()) {
        const auto count = static_cast<quint32>(m_personalities.size());
        return m_personalities[QRandomGenerator::global()->bounded(count)];
    }
    if (choice) {
        return choice;
    }
    return m_personalities.empty() ? nullptr : m_personalities.front();
}

void AIvsAIUnifiedScreen::startBattle() {
    if (canStart()) {
        detach(_startGame(), "ai vs ai start");
    }
}

QCoro::Task<void> AIvsAIUnifiedScreen::_startGame() {
    if (!canStart()) {
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    // Each start takes its own number and _newGame() raises it too. If start 3 is waiting for the
    // cards when _newGame() makes the number 4, start 3 wakes, finds 3 is not 4 and gives up.
    const int generation = ++m_generation;
    Completer<void> done;
    // The member now stands for this start. An overtaken one keeps its own copy in its frame and
    // still completes that.
    m_startDone = done;
    // A match still held (a retry after a failure) goes before the new one.
    _releaseController();
    m_showSetup = false;
    _rebuild();

    // Drawn on each start, so an automatic restart picks anew for a random side.
    const AIPersonalityPtr player1 = _resolvePersonality(m_player1Choice, m_player1Random);
    const AIPersonalityPtr player2 = _resolvePersonality(m_player2Choice, m_player2Random);
    // The screen may be gone, or a newer start begun, after any wait.
    const auto stillStarting = [this, alive, generation] { return *alive && generation == m_generation; };
    std::vector<CardModelPtr> cards;
    InsertionOrderedMap<AiDeck> decks;
    std::optional<std::string> loadFailure;
    try {
        // The card table is imported afresh for every match.
        CardLoaderService loader(DatabaseHelper::instance());
        co_await loader.loadAllCards(true);
        if (!stillStarting()) {
            done.complete();
            co_return;
        }
        cards = co_await loader.getAllCards();
        if (!stillStarting()) {
            done.complete();
            co_return;
        }
        // Each computer plays the deck the computer-deck catalogue names its personality for, as
        // in a match against the computer, else a random one.
        decks = co_await loadAiDeckCatalog();
        if (!stillStarting()) {
            done.complete();
            co_return;
        }
    } catch (const std::exception& error) {
        // Kept for later, as the error view reads its text from a controller and there is none
        // yet. It is thrown again below, once one exists.
        loadFailure = error.what();
    }
    GameModeConfig config =
        withPersonalityDecks(GameModeConfig::aiVsAi(m_autoRestart, player1, player2, m_speed), decks, cards);
    // The set-up's speed is the pace the match is shown at: the panel's slider starts there.
    AnimationConfig::instance().setSpeedMultiplier(animationMultiplierForSpeed(m_speed));
    m_controller = std::make_unique<UnifiedGameController>(std::move(config));
    // The plain pointer is kept for comparing: stillCurrent below uses it to tell whether the
    // screen still holds this very controller.
    UnifiedGameController* controller = m_controller.get();
    controller->onShowMessage = [this, alive](const std::string& message) {
        if (_stillShown(alive)) {
            _showError(message);
        }
    };
    controller->onStateChanged = [this, alive] {
        if (_stillShown(alive)) {
            _rebuild();
        }
    };
    controller->onAutoRestart = [this, alive] {
        if (_stillShown(alive)) {
            _autoRestartGame();
        }
    };
    // The loading text follows the controller's steps.
    connect(controller, &UnifiedGameController::changed, this, [this] {
        // Once the match page is up this signal needs no rebuild here, as that page follows the
        // controller itself.
        if (m_view == View::loading) {
            _rebuild();
        }
    });
    controller->capturedLogLines.clear();
    // Every line logged from here on, by this match or by an earlier one still winding down,
    // goes to the battle log of the match held when it is logged.
    m_logTap = std::make_unique<LogTap>([this](std::string_view line) {
        if (m_controller) {
            m_controller->capturedLogLines.push_back(localTimeStampedLine(line));
        }
    });

    const auto stillCurrent = [this, stillStarting, controller] {
        // The screen may be gone: nothing of it is read before its guard says it is alive.
        return stillStarting() && m_controller.get() == controller;
    };
    try {
        if (loadFailure) {
            throw std::runtime_error(*loadFailure);
        }
        co_await controller->initialize(std::move(cards));
        if (!stillCurrent()) {
            done.complete();
            co_return;
        }
        // The chosen vision goes into the match's own state, where the spectator may change it;
        // _releaseController() brings it back.
        if (controller->state) {
            controller->state->setVisionMode(m_visionMode);
        }
        _runSetupAndStart();
    } catch (const std::exception& error) {
        // The controller is touched only after this check, since a start that was overtaken may
        // have had it freed. Its failure is then dropped without a word.
        if (stillCurrent()) {
            // _chooseView() tests isLoading before errorMessage, so the error would stay hidden
            // behind the loading view if this were left set.
            controller->isLoading = false;
            controller->errorMessage = std::string("Failed to initialize: ") + error.what();
            _rebuild();
        }
    }
    done.complete();
}

void AIvsAIUnifiedScreen::_runSetupAndStart() {
    UnifiedGameController* controller = m_controller.get();
    // initialize() can also end without throwing and leave an error message; the rebuild then
    // shows the error view and no turn is started.
    if (!controller || !controller->gameManager || controller->errorMessage) {
        _rebuild();
        return;
    }
    GameManager& game = *controller->gameManager;
    if (GameState* state = game.gameState.get()) {
        // Nobody is there to choose a new hand, so both sides count as having used their mulligan
        // before the phase is ended.
        state->player1.hasUsedMulligan = true;
        state->player2.hasUsedMulligan = true;
    }
    controller->endMulliganPhase();
    // Entering the set-up places the computer sides by themselves; these two only act for a
    // side still waiting to be placed, and what they refuse changes nothing.
    if (game.isInSetup()) {
        game.placeKingDuringSetup();
        game.placeCastleDuringSetup(Position{14, 7});
    }
    // Not awaited: the turns run on by themselves while the rebuild below puts up the match page.
    detach(controller->startTurnProcessing(), "ai vs ai turn processing");
    _rebuild();
}

// Drops the tap first, so no more lines go to a controller on its way out, and saves the vision
// the spectator last used for the next match. The page is handed over only in the match view, the
// one whose page refers to the controller.
void AIvsAIUnifiedScreen::_releaseController() {
    m_logTap.reset();
    if (m_controller && m_controller->state) {
        m_visionMode = m_controller->state->visionMode;
    }
    // The controller's own hook may be running now (the automatic restart): it is freed once that
    // call has returned.
    releaseMatchController(m_controller, *this, m_view == View::match ? m_content : QPointer<QWidget>());
}

// Runs from the controller's onAutoRestart hook. It lets the match go and shows the loading view,
// then leaves the new start to a microtask, so that it begins outside the hook's call.
void AIvsAIUnifiedScreen::_autoRestartGame() {
    _releaseController();
    m_showSetup = false;
    _rebuild();
    std::shared_ptr<bool> alive = m_alive;
    microtask([this, alive] {
        if (_stillShown(alive)) {
            detach(_startGame(), "ai vs ai restart");
        }
    });
}

void AIvsAIUnifiedScreen::_newGame() {
    // Makes a start still waiting for its data give up at its next check, instead of putting a
    // match over the form.
    ++m_generation;
    _releaseController();
    m_showSetup = true;
    _rebuild();
}

void AIvsAIUnifiedScreen::_showError(const std::string& text) { showMatchSnack(this, text); }

// --- Choices ---

void AIvsAIUnifiedScreen::setPlayer1Choice(AIPersonalityPtr personality) {
    // The form's controls and outside callers both come through these setters. The rebuild
    // refreshes an open form in place, so its controls follow in either case.
    m_player1Choice = std::move(personality);
    _rebuild();
}

void AIvsAIUnifiedScreen::setPlayer2Choice(AIPersonalityPtr personality) {
    m_player2Choice = std::move(personality);
    _rebuild();
}

void AIvsAIUnifiedScreen::setPlayer1Random(bool random) {
    m_player1Random = random;
    _rebuild();
}

void AIvsAIUnifiedScreen::setPlayer2Random(bool random) {
    m_player2Random = random;
    _rebuild();
}

void AIvsAIUnifiedScreen::setSpeed(double speed) {
    // Out-of-range speeds are pulled to the nearer end rather than refused.
    m_speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
    _rebuild();
}

void AIvsAIUnifiedScreen::setAutoRestart(bool on) {
    // Read when a start builds its configuration, so a match already running keeps the setting it
    // began with.
    m_autoRestart = on;
    _rebuild();
}

void AIvsAIUnifiedScreen::setVisionMode(SpectatorVisionMode mode) {
    m_visionMode = mode;
    _rebuild();
}

} // namespace zd
