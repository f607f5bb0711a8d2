/*
 * Runs one scenario battle: it picks the opponent's personality, loads the cards, builds a
 * controller and shows a loading, error, match or game-over page. The start is a coroutine that a
 * restart can overtake, so it compares its own number with m_generation after each wait and stops
 * quietly once it is out of date. The controller reports back through callbacks that lead to
 * _rebuild, which lets _chooseView name the page and replaces the current one only when that
 * answer changes. Turn processing comes last, once the match page has been painted. The match
 * page's side panel refers to the controller directly, so the two have to be taken down together.
 */
#include "screens/debug/scenario_gameplay_screen.h"

#include "data/database_helper.h"
#include "game/ai/ai_behavior_override.h"
#include "game/ai/ai_personality_manager.h"
#include "game/core/models/player_state.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/story/ai_deck.h"
#include "game/story/story_battle_rules.h"
#include "game/unified/game_mode_config.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/number_format.h"
#include "screens/debug/widgets/inline_action_log_widget.h"
#include "screens/debug/widgets/match_host.h"
#include "screens/debug/widgets/tribute_selection_panel.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "services/card_loader_service.h"
#include "services/management_log_client.h"
#include "widgets/emoji_font.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace zd {

namespace {

using namespace MaterialColors;

// Runs `then` one step after the first frame that draws `page` (or any widget on it), or as soon
// as it is plain that the page is not on screen: a screen built without a window never paints. A
// screen may finish its start inside its constructor, before its host puts it on screen in the
// same step, so whether it is shown is read once that step is over.
class FirstPaintWatch : public QObject {
public:
    // The page is the watch's parent, so a page replaced before it was drawn takes the watch with
    // it, and `then` does not run.
    FirstPaintWatch(QWidget* page, std::function<void()> then) : QObject(page), m_page(page), m_then(std::move(then)) {
        // A container draws nothing itself and gets no paint event: its widgets do.
        qApp->installEventFilter(this);
        // If the page is visible by now, nothing happens here and the watch goes on waiting for a
        // paint event.
        QTimer::singleShot(0, this, [this] {
            if (!m_page->isVisible()) {
                finish();
            }
        });
    }

protected:
    // Installed on the application, this sees events for other windows too, hence the ancestor
    // test. It returns false so that the events still reach their widgets.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == m_page || m_page->isAncestorOf(static_cast<QWidget*>(watched)))) {
            // A filter runs before the widget receives the event, so nothing has been drawn yet at
            // this moment; finish() therefore queues `then` instead of calling it.
            finish();
        }
        return false;
    }

private:
    void finish() {
        // Both the queued visibility check and a paint can lead here, and m_then is moved out the
        // first time, so a second call must do nothing.
        if (m_done) {
            return;
        }
        m_done = true;
        qApp->removeEventFilter(this);
        // The rest of the frame is drawn before `then` runs.
        QTimer::singleShot(0, m_page, std::move(m_then));
        // The watch may be inside its own eventFilter, so its deletion is deferred. The queued
        // `then` has the page as its context, not the watch, and so survives this deletion.
        deleteLater();
    }

    QWidget* m_page;
    std::function<void()> m_then;
    bool m_done = false;
};

// HexArgb writes the alpha first, the order Qt style sheets read: 0xFFFFFFFF becomes "#ffffffff".
QString scenarioPlayCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

// The label is returned without a parent; the layout it is added to gives it one.
QLabel* scenarioPlayText(const QString& text, int size, QRgb color, bool bold = false) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent; %3")
                             .arg(scenarioPlayCss(color))
                             .arg(size)
                             .arg(bold ? QStringLiteral("font-weight: bold;") : QString()));
    return label;
}

// `background` has two uses: it fills a solid button, whose text is white, but colours the text
// and the icon of a flat one.
QPushButton* scenarioPlayButton(const QString& text, char16_t glyph, QRgb background, const QString& name,
                                bool flat = false) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    // A glyph of 0 means no icon, as the back buttons here pass.
    if (glyph) {
        button->setIcon(MaterialIcons::icon(glyph, 18, flat ? QColor::fromRgba(background) : QColor(Qt::white)));
    }
    button->setStyleSheet(flat ? QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                                "font-size: 14px; padding: 8px 12px; }")
                                     .arg(scenarioPlayCss(background))
                               : QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                                                "border-radius: 8px; font-size: 14px; font-weight: bold; "
                                                "padding: 9px 16px; } QPushButton:disabled { background: #555; }")
                                     .arg(scenarioPlayCss(background)));
    return button;
}

QFrame* scenarioPlayDivider() {
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 40);"));
    return divider;
}

} // namespace

// Phases with a label of their own return from the switch; the other three break out of it and use
// the engine's name. With no default case, a compiler can warn when a new phase is not handled.
QString scenarioPhaseLabel(GamePhase phase) {
    switch (phase) {
    case GamePhase::mulligan:
        return QStringLiteral("Mulligan");
    case GamePhase::setup:
        return QStringLiteral("Setup");
    case GamePhase::drawPhase:
        return QStringLiteral("Draw Phase");
    case GamePhase::mainPhase:
        return QStringLiteral("Main Phase");
    case GamePhase::battlePhase:
        return QStringLiteral("Battle Phase");
    case GamePhase::endPhase:
        return QStringLiteral("End Phase");
    case GamePhase::gameOver:
        return QStringLiteral("Game Over");
    case GamePhase::standbyPhase:
    case GamePhase::preCombatPhase:
    case GamePhase::postCombatPhase:
        break;
    }
    // The length is passed along with the data, so the text need not end in a null character.
    return QString::fromUtf8(toString(phase).data(), static_cast<qsizetype>(toString(phase).size()));
}

// Day and night alternate in blocks of three turns: 1 to 3 are sun, 4 to 6 are moon, and 7 starts
// again with sun.
bool scenarioIsSunTurn(int64_t turnNumber) {
    // In C++ the remainder of a negative number is negative, so 6 is added and the remainder taken
    // again. Turn 4 gives 3, which is moon; turn 0 gives -1, then 5, which is also moon.
    const int64_t step = ((turnNumber - 1) % 6 + 6) % 6;
    return step < 3;
}

QString scenarioDayNightText(int64_t turnNumber) {
    return scenarioIsSunTurn(turnNumber) ? QStringLiteral("☀️ SUN") : QStringLiteral("🌙 MOON");
}

// Answers for player 1 in steps: the engine's verdict if it reports an end, then the champions,
// then player 1's castle.
bool scenarioPlayer1Won(const GameState& state) {
    // The same order the controller decides the end by.
    const GameOverResult result = state.checkGameOver();
    if (result.isGameOver) {
        // A finished game whose winner is anything but player 1 counts as lost.
        return result.winner == Player::player1;
    }
    // A side without a champion unit does not count as fallen; the unit has to exist and have no
    // health left.
    const auto fell = [](const PlayerState& side) { return side.championUnit && side.championUnit->currentHp <= 0; };
    // Player 1 is tested first, so if both champions stand at 0 the scenario counts as failed.
    if (fell(state.player1)) {
        return false;
    }
    if (fell(state.player2)) {
        return true;
    }
    // With no verdict and no fallen champion, player 1 has won unless their own castle exists and
    // is at 0 or below.
    return !(state.player1.castleUnit && state.player1.castleUnit->currentHp <= 0);
}

// The side panel of the match: the scenario, the turn, the day or night, whose phase it is, the
// end of the person's main phase, the action log, Restart and Back; a waiting tribute summon
// takes its place.
class ScenarioGameplayScreen::ActionPanel : public QWidget {
public:
    // Builds the normal column and the tribute panel side by side in one layout; refresh() decides
    // which of them shows. The panel keeps references to the screen and the controller, so it must
    // not be used after either is gone.
    ActionPanel(ScenarioGameplayScreen& screen, UnifiedGameController& controller)
        : m_screen(screen), m_controller(controller) {
        setObjectName("ScenarioActionPanel");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(8);
        m_main = new QWidget;
        auto* main = new QVBoxLayout(m_main);
        main->setContentsMargins(0, 0, 0, 0);
        main->setSpacing(8);
        auto* name = scenarioPlayText(QString::fromStdString(screen.scenario().name), 12, teal.shade(300), true);
        name->setObjectName("scenarioName");
        main->addWidget(name);
        m_turn = scenarioPlayText(QString(), 16, 0xFFFFFFFF, true);
        m_turn->setObjectName("turnText");
        main->addWidget(m_turn);
        m_badge = new QLabel;
        m_badge->setObjectName("dayNightBadge");
        m_badge->setFont(emojiFont(14));
        m_badge->setAlignment(Qt::AlignCenter);
        m_badge->setFixedHeight(28);
        main->addWidget(m_badge);
        m_phase = scenarioPlayText(QString(), 14, 0xFFFFFFFF, true);
        m_phase->setObjectName("phaseText");
        main->addWidget(m_phase);
        m_endTurn = scenarioPlayButton(QStringLiteral("END TURN"), MaterialIcons::skipNext, deepPurple.primary(),
                                       "endTurnButton");
        connect(m_endTurn, &QPushButton::clicked, this, [this] { m_controller.endTurn(); });
        main->addWidget(m_endTurn);
        main->addWidget(scenarioPlayDivider());
        m_log = new InlineActionLogWidget;
        m_log->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        main->addWidget(m_log, 1);
        main->addWidget(scenarioPlayDivider());
        QPushButton* restart =
            scenarioPlayButton(QStringLiteral("Restart"), MaterialIcons::refresh, orange.shade(700), "restartButton");
        connect(restart, &QPushButton::clicked, this, [this] {
            // The controller being replaced may be what delivered the click.
            QPointer<ScenarioGameplayScreen> screen(&m_screen);
            // The queued call holds the screen and not this panel, because the restart replaces
            // the page that the panel sits on.
            QTimer::singleShot(0, &m_screen, [screen] {
                if (screen) {
                    screen->_restartScenario();
                }
            });
        });
        main->addWidget(restart);
        QPushButton* back =
            scenarioPlayButton(QStringLiteral("Back to Scenarios"), 0, teal.shade(200), "backToScenarios", true);
        connect(back, &QPushButton::clicked, this, [this] { NavExt::backOrFallback(&m_screen, "/scenario-test"); });
        main->addWidget(back);
        column->addWidget(m_main, 1);

        m_tribute = new TributeSelectionPanel;
        m_tribute->setObjectName("tributePanel");
        // Both parts have the same stretch, and a hidden widget takes no room in a layout, so
        // whichever is visible fills the panel.
        column->addWidget(m_tribute, 1);
        // This has to come last, as refresh() touches every widget made above.
        refresh();
    }

    // Reads everything anew from the controller and keeps no game values of its own. The match
    // page receives it as the panel's update function in _buildMatchView.
    void refresh() {
        DebugGameplayState* state = m_controller.state.get();
        const GameState* game = m_controller.gameManager ? m_controller.gameManager->gameState.get() : nullptr;
        // A tribute is pending while the debug state holds a tribute card; both parts follow this
        // one value, so they are not shown together.
        const bool tribute = state && state->tributeCard;
        m_main->setVisible(!tribute);
        m_tribute->setVisible(tribute);
        if (tribute) {
            m_tribute->setInputs(
                state, [this] { m_controller.confirmTributeSelection(); },
                [this] { m_controller.cancelTributeSelection(); });
            // The hidden column keeps its old texts; the first refresh after the tribute ends
            // brings them up to date.
            return;
        }
        // Without a game state the last shown texts stay as they are.
        if (!game) {
            return;
        }
        m_turn->setText(QStringLiteral("Turn %1").arg(game->turnNumber));
        const bool sun = scenarioIsSunTurn(game->turnNumber);
        m_badge->setText(scenarioDayNightText(game->turnNumber));
        m_badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 6px; font-weight: bold;")
                                   .arg(scenarioPlayCss(sun ? amber.shade(700) : indigo.shade(600))));
        const bool mine = game->currentPlayer == Player::player1;
        const QString label = scenarioPhaseLabel(game->phase);
        // Reads "Your Main Phase" in the person's turn, and the opponent's name followed by "'s
        // Main Phase" in the other.
        m_phase->setText(mine ? QStringLiteral("Your ") + label
                              : QString::fromStdString(game->getCurrentPlayerState().name) + QStringLiteral("'s ") +
                                    label);
        m_phase->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: bold; background: transparent;")
                                   .arg(scenarioPlayCss(mine ? green.shade(400) : red.shade(400))));
        // The button is hidden outside player 1's main phase, which keeps a click from ending the
        // turn at another time.
        m_endTurn->setVisible(mine && game->phase == GamePhase::mainPhase);
        m_log->setInputs(state ? &state->actionLog() : nullptr, state);
    }

    TributeSelectionPanel* tribute() const { return m_tribute; }

private:
    ScenarioGameplayScreen& m_screen;
    UnifiedGameController& m_controller;
    QWidget* m_main = nullptr;
    QLabel* m_turn = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_phase = nullptr;
    QPushButton* m_endTurn = nullptr;
    InlineActionLogWidget* m_log = nullptr;
    TributeSelectionPanel* m_tribute = nullptr;
};

// The definition is moved into a shared constant object, because each controller's mode
// configuration is built from the same pointer, restarts included.
ScenarioGameplayScreen::ScenarioGameplayScreen(ScenarioDefinition scenario, QWidget* parent)
    : QWidget(parent), m_scenario(std::make_shared<const ScenarioDefinition>(std::move(scenario))) {
    setObjectName("ScenarioGameplayScreen");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#ScenarioGameplayScreen { background: #121016; }"));
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { _rebuild(); });
    // The first page is shown before the start begins, so the screen is not empty in the meantime.
    _rebuild();
    // Nothing awaits the start, so it turns its own exceptions into the error page.
    detach(_initializeScenario(), "scenario start");
}

// The flag goes false before anything is taken down: a suspended start and the controller's
// callbacks hold copies of it and stop when they read it.
ScenarioGameplayScreen::~ScenarioGameplayScreen() {
    *m_alive = false;
    // The page goes before the controller, since the panel on it holds a reference to the
    // controller.
    if (m_content) {
        delete m_content;
    }
    _releaseController();
}

// The page is passed along only when it is the match page; the other three hold no reference to
// the controller.
void ScenarioGameplayScreen::_releaseController() {
    releaseMatchController(m_controller, *this, m_view == View::match ? m_content : QPointer<QWidget>());
}

void ScenarioGameplayScreen::_restartScenario() {
    _releaseController();
    // A leftover error must be cleared before _rebuild, because _chooseView puts it ahead of the
    // controller's state and would keep the error page up.
    m_error.reset();
    _rebuild();
    // The new start raises m_generation, which makes an older one that is still waiting give up at
    // its next check.
    detach(_initializeScenario(), "scenario restart");
}

void ScenarioGameplayScreen::_showError(const std::string& text) { showMatchSnack(this, text); }

// Works in a fixed order: personality, cards, the opponent's story deck, controller, board, turns.
// An exception on the way leads to the error page, unless the start has been overtaken.
QCoro::Task<void> ScenarioGameplayScreen::_initializeScenario() {
    const std::shared_ptr<bool> alive = m_alive;
    // Every start takes a new number. If start 1 is waiting when a restart takes 2, start 1
    // compares 1 with 2 on waking and returns.
    const int generation = ++m_generation;
    m_startFinished = false;
    // m_loading outranks everything else in _chooseView, so the loading page stays up until the
    // start clears it.
    m_loading = true;
    m_error.reset();
    _rebuild();
    // The screen may be gone, or a restart may have begun a newer start, after any wait.
    const auto current = [this, alive, generation] { return *alive && generation == m_generation; };
    // This refers to an object the screen shares in owning, so after a wait it may be read only
    // once current() has passed.
    const ScenarioDefinition& scenario = *m_scenario;
    UnifiedGameController* controller = nullptr;
    try {
        AIPersonalityManager& personalities = AIPersonalityManager::instance();
        co_await personalities.loadAll();
        if (!current()) {
            co_return;
        }
        std::optional<std::string> personalityId;
        // An id in the AI settings wins; otherwise the story's opponent is mapped to one. Empty
        // ids count as missing, and with neither the personality stays null.
        if (scenario.aiSettings && scenario.aiSettings->player2PersonalityId &&
            !scenario.aiSettings->player2PersonalityId->empty()) {
            personalityId = scenario.aiSettings->player2PersonalityId;
        } else if (scenario.story && scenario.story->opponentCharacterId &&
                   !scenario.story->opponentCharacterId->empty()) {
            personalityId = AIPersonalityManager::mapOpponentToPersonalityId(*scenario.story->opponentCharacterId);
        }
        AIPersonalityPtr personality = personalityId ? personalities.getPersonality(*personalityId) : nullptr;
        std::optional<std::string_view> overrideName;
        if (scenario.aiSettings && scenario.aiSettings->behaviorOverride) {
            // This is a view of the scenario's own string, not a copy; its last use is in the log
            // below, before the next wait.
            overrideName = *scenario.aiSettings->behaviorOverride;
        }
        personality = applyAiBehaviorOverride(personality, overrideName);
        if (overrideName) {
            if (ManagementLogClient* log = managementLogClient()) {
                // For a null personality the callers pass 0 just to avoid reading through it; the
                // text written is then "null", not 0.
                const auto number = [&](double value) {
                    return personality ? formatNumber(value) : std::string("null");
                };
                log->log(
                    "info",
                    "[Scenario] AI " + (personality ? "\"" + personality->character.name + "\"" : std::string("null")) +
                        " (" + personalityId.value_or("default") + ") behaviour override \"" +
                        std::string(*overrideName) +
                        "\" applied → aggression=" + number(personality ? personality->strategy.aggressionLevel : 0) +
                        ", forwardBias=" + number(personality ? personality->positioning.forwardBias : 0) +
                        ", championProtection=" + number(personality ? personality->strategy.championProtection : 0));
            }
        }

        // The loader lives in the coroutine's frame and so lasts through both waits that use it.
        CardLoaderService loader(DatabaseHelper::instance());
        co_await loader.loadAllCards(false);
        if (!current()) {
            co_return;
        }
        std::vector<CardModelPtr> cards = co_await loader.getAllCards();
        if (!current()) {
            co_return;
        }
        // A story battle's opponent plays the story's deck for it, as in the story.
        ScenarioBattleOptions options;
        if (scenario.story && scenario.story->aiDeckId && !scenario.story->aiDeckId->empty()) {
            // The catalog is loaded only for a story battle that names a deck, which spares other
            // scenarios this wait.
            const InsertionOrderedMap<AiDeck> catalog = co_await loadAiDeckCatalog();
            if (!current()) {
                co_return;
            }
            // A deck that cannot be resolved is no error: options.aiCards keeps its defaults and
            // the start goes on.
            if (const std::optional<StoryAiDeckCards> deck =
                    resolveStoryAiDeck(scenario.story->aiDeckId, catalog, cards)) {
                options.aiCards.champion = deck->champion;
                options.aiCards.castle = deck->castle;
                options.aiCards.relic = deck->relic;
                options.aiCards.deckCards = deck->cards;
            }
        }

        m_controller =
            std::make_unique<UnifiedGameController>(GameModeConfig::scenarioBattle(personality, m_scenario, options));
        // The plain pointer serves as an identity for stillCurrent, which compares it with
        // whatever m_controller holds later.
        controller = m_controller.get();
        // The flag is tested because the destructor releases the controller after the flag goes
        // false, and a message sent during that release must not reach the screen.
        controller->onShowMessage = [this, alive](const std::string& text) {
            if (*alive) {
                _showError(text);
            }
        };
        controller->onStateChanged = [this, alive] {
            if (*alive) {
                _rebuild();
            }
        };
        // The controller's other notifications (its loading steps, the recorded winner) show
        // at once too.
        connect(controller, &UnifiedGameController::changed, this, [this] {
            // A change of view rebuilds the page, for example from match to game over once
            // winnerText is set. While loading goes on, just the text is replaced, so the spinner
            // is not rebuilt.
            if (_chooseView() != m_view) {
                _rebuild();
            } else if (m_view == View::loading && m_loadingStatus && m_controller) {
                m_loadingStatus->setText(QString::fromStdString(m_controller->statusMessage));
            }
        });
        // Goes further than current(): the controller of this start must also still be the one the
        // screen holds. The cheap flag test comes first, so m_controller is not read on a screen
        // that is gone.
        const auto stillCurrent = [this, current, controller] { return current() && m_controller.get() == controller; };

        // The cards are moved, as this is their last use.
        co_await controller->initialize(std::move(cards));
        if (!stillCurrent()) {
            co_return;
        }
        // The flag must drop before _rebuild, or _chooseView would answer loading again. The page
        // must in turn exist before the paint watch below is attached to it.
        m_loading = false;
        _rebuild();
        if (ManagementLogClient* log = managementLogClient()) {
            log->log("info", "[Scenario] Started: " + scenario.name);
        }
        // A scenario that keeps the match's own start (a story battle on the standard board) stands
        // in its mulligan or set-up: the person's placements start the turns, as in the story.
        const GamePhase phase = controller->gameManager->gameState->phase;
        // In the two waiting phases the code goes on to the last line, which marks the start as
        // finished without starting the turns.
        if (phase != GamePhase::mulligan && phase != GamePhase::setup) {
            // A scenario may open in the opponent's turn, whose first blow can spend a trap at
            // once: the turns start only once the page has shown the position as it was set.
            new FirstPaintWatch(m_content, [this, stillCurrent, controller] {
                // The paint comes later, and by then a restart or a closed screen may have made
                // this start out of date.
                if (stillCurrent()) {
                    detach(controller->startTurnProcessing(), "scenario turn processing");
                    m_startFinished = true;
                }
            });
            // Returns past the last line on purpose: m_startFinished is set in the callback above,
            // after turn processing has been launched.
            co_return;
        }
    } catch (const std::exception& error) {
        // An overtaken start keeps its error to itself, since showing it would cover the page of
        // the newer one.
        if (!current()) {
            co_return;
        }
        if (ManagementLogClient* log = managementLogClient()) {
            log->log("error", std::string("[Scenario] Failed to start: ") + error.what());
        }
        // Both values are needed: m_error shows its page only when m_loading is false.
        m_loading = false;
        m_error = error.what();
        _rebuild();
    }
    // Reached when the match waits in mulligan or set-up, and after a failure that was shown.
    m_startFinished = true;
}

// The order of the tests is the ranking: the screen's own loading and error come before the
// controller's, and a controller error comes before a winner.
ScenarioGameplayScreen::View ScenarioGameplayScreen::_chooseView() const {
    if (m_loading) {
        return View::loading;
    }
    if (m_error) {
        return View::error;
    }
    // A missing controller reads as loading, which covers the gap between releasing one and
    // creating the next.
    if (!m_controller || m_controller->isLoading) {
        return View::loading;
    }
    if (m_controller->errorMessage) {
        return View::error;
    }
    if (m_controller->winnerText) {
        return View::gameOver;
    }
    return View::match;
}

// Cheap to call on every change: while the view stays the same, at most the loading text is
// renewed.
void ScenarioGameplayScreen::_rebuild() {
    const View view = _chooseView();
    // m_content is tested as well, because on the first call m_view may already equal the answer
    // although no page has been built.
    if (view == m_view && m_content) {
        if (view == View::loading && m_loadingStatus) {
            m_loadingStatus->setText(m_controller ? QString::fromStdString(m_controller->statusMessage)
                                                  : QStringLiteral("Loading scenario..."));
        }
        // The match page follows the controller by itself.
        return;
    }
    m_view = view;
    showHostPage(*this, m_content, _buildView(view));
}

QWidget* ScenarioGameplayScreen::_buildView(View view) {
    switch (view) {
    case View::loading:
        return _buildLoadingView();
    case View::error:
        return _buildErrorView();
    case View::gameOver:
        return _buildGameOverView();
    case View::match:
        return _buildMatchView();
    }
    // No case above leads here; it covers a value outside the enumerators.
    return nullptr;
}

// Puts a title bar with the scenario's name above `body`. Adding the body to the layout makes it a
// child of the page, so the two are destroyed together.
QWidget* ScenarioGameplayScreen::_titledPage(QRgb titleColor, QWidget* body) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* appBar = new QWidget;
    appBar->setObjectName("AppBar");
    appBar->setAttribute(Qt::WA_StyledBackground);
    appBar->setFixedHeight(56);
    appBar->setStyleSheet(QStringLiteral("QWidget#AppBar { background: %1; }").arg(scenarioPlayCss(titleColor)));
    auto* bar = new QHBoxLayout(appBar);
    bar->setContentsMargins(16, 0, 16, 0);
    auto* title =
        scenarioPlayText(QStringLiteral("Scenario: ") + QString::fromStdString(m_scenario->name), 20, 0xFFFFFFFF);
    title->setObjectName("title");
    bar->addWidget(title);
    column->addWidget(appBar);
    column->addWidget(body, 1);
    return page;
}

QWidget* ScenarioGameplayScreen::_buildLoadingView() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    auto* spinner = new ProgressSpinner;
    spinner->setColor(QColor::fromRgba(teal.primary()));
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    // The label is kept in a member so that _rebuild and the controller's `changed` handler can
    // replace its text in place.
    m_loadingStatus = scenarioPlayText(m_controller ? QString::fromStdString(m_controller->statusMessage)
                                                    : QStringLiteral("Loading scenario..."),
                                       14, grey.shade(300));
    m_loadingStatus->setObjectName("loadingStatus");
    m_loadingStatus->setAlignment(Qt::AlignCenter);
    column->addWidget(m_loadingStatus);
    column->addStretch(1);
    return _titledPage(teal.shade(700), body);
}

QWidget* ScenarioGameplayScreen::_buildErrorView() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    auto* icon = new QLabel(QString(QChar(MaterialIcons::error)));
    icon->setFont(MaterialIcons::font(64));
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(scenarioPlayCss(red.shade(400))));
    column->addWidget(icon);
    std::string text = "Unknown error";
    // The error of the start itself comes first, then the controller's; the preset text remains if
    // neither is there.
    if (m_error) {
        text = *m_error;
    } else if (m_controller && m_controller->errorMessage) {
        text = *m_controller->errorMessage;
    }
    auto* message = scenarioPlayText(QString::fromStdString(text), 15, red.shade(300));
    message->setObjectName("errorText");
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(message);
    QPushButton* retry =
        scenarioPlayButton(QStringLiteral("Retry"), MaterialIcons::refresh, red.shade(700), "retryButton");
    // A retry takes the same path as the panel's Restart: release the controller, clear the error,
    // start again.
    connect(retry, &QPushButton::clicked, this, [this] { _restartScenario(); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    QPushButton* back = scenarioPlayButton(QStringLiteral("Back"), 0, grey.shade(300), "backButton", true);
    connect(back, &QPushButton::clicked, this, [this] { NavExt::backOrFallback(this, "/scenario-test"); });
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return _titledPage(red.shade(800), body);
}

// One outcome, `won`, drives the whole page: green for a win and red for a loss, from the card to
// the title bar.
QWidget* ScenarioGameplayScreen::_buildGameOverView() {
    const GameState* game =
        m_controller && m_controller->gameManager ? m_controller->gameManager->gameState.get() : nullptr;
    // Without a game state to judge, the scenario is shown as failed.
    const bool won = game && scenarioPlayer1Won(*game);
    auto* body = new QWidget;
    auto* outer = new QVBoxLayout(body);
    outer->addStretch(1);
    auto* card = new QWidget;
    card->setObjectName("gameOverCard");
    card->setAttribute(Qt::WA_StyledBackground);
    card->setFixedWidth(420);
    card->setStyleSheet(QStringLiteral("QWidget#gameOverCard { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                       "stop:0 %1, stop:1 %2); border-radius: 18px; }")
                            .arg(scenarioPlayCss(won ? green.shade(700) : red.shade(700)),
                                 scenarioPlayCss(won ? green.shade(900) : red.shade(900))));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 24);
    column->setSpacing(10);
    auto* mark = new QLabel(won ? QStringLiteral("✅") : QStringLiteral("❌"));
    mark->setObjectName("outcomeMark");
    mark->setFont(emojiFont(64));
    mark->setAlignment(Qt::AlignCenter);
    column->addWidget(mark);
    auto* headline = scenarioPlayText(won ? QStringLiteral("Scenario Complete!") : QStringLiteral("Scenario Failed"),
                                      24, 0xFFFFFFFF, true);
    headline->setObjectName("outcomeText");
    headline->setAlignment(Qt::AlignCenter);
    column->addWidget(headline);
    // This is the controller's aiTurnCount, not the game's turnNumber that the side panel shows,
    // so the two figures need not agree.
    auto* turns = scenarioPlayText(QStringLiteral("Turns: %1").arg(m_controller ? m_controller->aiTurnCount : 0), 15,
                                   won ? green.shade(100) : red.shade(100));
    turns->setObjectName("turnsText");
    turns->setAlignment(Qt::AlignCenter);
    column->addWidget(turns);
    column->addSpacing(8);
    QPushButton* retry = scenarioPlayButton(QStringLiteral("Retry"), MaterialIcons::refresh,
                                            won ? green.shade(600) : red.shade(500), "retryButton");
    connect(retry, &QPushButton::clicked, this, [this] { _restartScenario(); });
    column->addWidget(retry);
    QPushButton* back = scenarioPlayButton(QStringLiteral("Back to Scenarios"), 0, 0xFFFFFFFF, "backToScenarios", true);
    connect(back, &QPushButton::clicked, this, [this] { NavExt::backOrFallback(this, "/scenario-test"); });
    column->addWidget(back);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return _titledPage(won ? green.shade(800) : red.shade(800), body);
}

// Called when _chooseView has answered match, which requires a controller, so m_controller can be
// dereferenced here.
QWidget* ScenarioGameplayScreen::_buildMatchView() {
    MatchPageChoices choices;
    choices.actionPanel = [this](UnifiedGameScreenBody& body) -> MatchActionPanel {
        auto* panel = new ActionPanel(*this, body.controller());
        // The panel is handed over together with its update function, which captures the bare
        // pointer and so must not be called after the panel is gone.
        return {panel, [panel] { panel->refresh(); }};
    };
    return buildMatchPage(*m_controller, std::move(choices), this);
}

void ScenarioGameplayScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page is fitted to the screen by hand on each resize, and a resize can arrive before
    // there is a page.
    if (m_content) {
        m_content->setGeometry(rect());
    }
}

} // namespace zd
