/*
 * Plays one story episode on screen: it loads the episode, the cards and the player's saved story
 * state, hands the episode and the state to a story controller, and shows what that controller
 * reports. The controller's callbacks store their input in member fields and then call rebuild(),
 * which works out from those fields which of the loading, error, stage and battle pages shows and
 * brings the widgets into line. The field changes must therefore come before the rebuild() call.
 * The longer jobs (loading, soul attacks, dialogs) are coroutines holding a life guard, and they
 * test it after a wait before touching the screen again. Story state flows back to the progress
 * service on state changes and once more when the screen is destroyed.
 */
#include "screens/story/story_gameplay_screen.h"

#include "config/app_mode_config.h"

#include "data/database_helper.h"
#include "game/story/player_vitals.h"
#include "game/story/story_console_text.h"
#include "game/story/story_game_bridge.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "screens/soul/soul_attack_launcher.h"
#include "screens/story/story_battle_view.h"
#include "screens/story/story_home_screen.h"
#include "screens/story/story_mode_screen.h"
#include "screens/story/widgets/background_layer.h"
#include "screens/story/widgets/dialogue_overlay.h"
#include "screens/story/widgets/question_overlay.h"
#include "services/card_loader_service.h"
#include "services/soul_attack_library.h"
#include "services/story_loader_service.h"
#include "services/story_progress_service.h"
#include "widgets/confirm_dialog.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"
#include "widgets/retired_widget.h"
#include "widgets/titled_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace zd {

namespace {

const char* kStoryPlayerTag = "[StoryGameplay] ";

void storyPlayerLog(const std::string& text) { logLine(kStoryPlayerTag + text); }

// Writes the colour as #AARRGGBB, a form Qt style sheets accept, so alpha survives: 0xFFFF0000
// becomes "#ffff0000".
QString storyPlayerCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

constexpr QRgb kStoryAmber = MaterialColors::amber.shade(500);

// The small panel at the top right of the stage: right-aligned lines on a rounded translucent
// black box, sized to its lines.
class StoryDebugPanel : public QWidget {
public:
    // A line given nothing but its text is drawn in opaque white at normal weight.
    struct Line {
        QString text;
        QRgb color = 0xFFFFFFFF;
        bool bold = false;
    };

    explicit StoryDebugPanel(QWidget* parent) : QWidget(parent) {
        // The panel is raised over the stage and the question, so clicks have to pass through it
        // to the widgets underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    // Called on each rebuild(), mostly with unchanged text, so equal lines return early without a
    // resize or repaint. The sizes are compared first because std::equal takes the length from the
    // first range alone and would otherwise read past the end of a shorter m_lines.
    void setLines(std::vector<Line> lines) {
        if (lines.size() == m_lines.size() &&
            std::equal(lines.begin(), lines.end(), m_lines.begin(), [](const Line& a, const Line& b) {
                return a.text == b.text && a.color == b.color && a.bold == b.bold;
            })) {
            return;
        }
        m_lines = std::move(lines);
        resize(sizeHint());
        update();
    }
    const std::vector<Line>& lines() const { return m_lines; }

    QSize sizeHint() const override {
        int width = 0;
        int height = 0;
        for (const Line& line : m_lines) {
            const QFontMetrics metrics(fontOf(line));
            width = std::max(width, metrics.horizontalAdvance(line.text));
            height += metrics.height();
        }
        return {width + 2 * kPadding, height + 2 * kPadding};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(box, QColor(0, 0, 0, 140));
        // Walks down by the same font metrics that sizeHint() added up, so the last line ends just
        // above the bottom padding.
        int y = kPadding;
        for (const Line& line : m_lines) {
            const QFont font = fontOf(line);
            const QFontMetrics metrics(font);
            painter.setFont(font);
            painter.setPen(QColor::fromRgba(line.color));
            painter.drawText(QRect(kPadding, y, width() - 2 * kPadding, metrics.height()),
                             Qt::AlignRight | Qt::AlignVCenter, line.text);
            y += metrics.height();
        }
    }

private:
    static constexpr int kPadding = 8;

    // Shared by measuring and painting. If the two used different fonts, bold lines could be cut
    // off or the box could be too tall.
    QFont fontOf(const Line& line) const {
        QFont font = this->font();
        font.setPixelSize(11);
        font.setBold(line.bold);
        return font;
    }

    std::vector<Line> m_lines;
};

// A page that fills the screen with one colour.
QWidget* storyPlainPage(QWidget* parent, QRgb color) {
    auto* page = new QWidget(parent);
    // Without this flag a plain child widget does not paint its palette's window colour, and the
    // page would show what lies behind it.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(color));
    page->setPalette(palette);
    return page;
}

} // namespace

// Ignores case and accepts both spellings of the far positions: "Far_Left" is lowered to
// "far_left" and gives farLeft. Text that matches nothing, empty text included, falls back to the
// centre instead of failing.
CharacterPosition parsePosition(std::string_view text) {
    std::string lower(text);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "left") {
        return CharacterPosition::left;
    }
    if (lower == "right") {
        return CharacterPosition::right;
    }
    if (lower == "farleft" || lower == "far_left") {
        return CharacterPosition::farLeft;
    }
    if (lower == "farright" || lower == "far_right") {
        return CharacterPosition::farRight;
    }
    return CharacterPosition::center;
}

// A character counts as speaking only when there is a speaker and the ids match, so a beat without
// a speaker marks nobody. Scale and offset are fixed here; the story state has no say in them.
CharacterDisplayConfig stateToConfig(const CharacterState& state, const std::optional<std::string>& speakerId) {
    CharacterDisplayConfig config;
    config.characterId = state.characterId;
    config.expression = state.expression;
    config.position = parsePosition(state.position);
    config.isSpeaking = speakerId && state.characterId == *speakerId;
    config.scale = 1.0;
    config.offset = QPointF(0, 0);
    return config;
}

// Gives the health to keep after an attack. With a maximum of 20, a result of 7 stays 7, 25 is cut
// to 20, and 0 or less becomes 20.
int64_t storedSoulHp(int64_t resultHp, int64_t maxHp) {
    // Raised to at least 1 so that the clamp below has a valid range: std::clamp is undefined when
    // its low bound exceeds its high bound. A maximum of 0 therefore stores 1.
    const int64_t most = std::max<int64_t>(maxHp, 1);
    // A soul that fell is carried forward at full strength, as after the game-over screen.
    return resultHp <= 0 ? most : std::clamp<int64_t>(resultHp, 1, most);
}

// Builds a variable expression of the form name+=amount, which _awardGraze() passes to the
// controller as a battle reward. An attack that names no reward variable, or a run without graze,
// gives nothing, so no "+=0" is ever applied.
std::optional<std::string> grazeReward(const SoulAttackDef& def, const SoulAttackResult& result) {
    if (!def.graze.rewardVar || result.graze <= 0) {
        return std::nullopt;
    }
    return *def.graze.rewardVar + "+=" + formatNumber(result.graze);
}

StoryGameplayScreen::StoryGameplayScreen(std::string episodeId, bool skipDialogue, QWidget* parent, TimerSource& timers)
    : QWidget(parent), m_episodeId(std::move(episodeId)), m_skipDialogue(skipDialogue),
      m_storyController(std::make_unique<StoryController>()), m_progress(StoryProgressService::instance()),
      m_timers(timers), m_fullscreen(this, [this] { rebuild(); }) {
    setObjectName(QStringLiteral("StoryGameplayScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    // The stage's controls take no focus, so Space and Return reach the dialogue box.
    setFocusPolicy(Qt::NoFocus);

    // The order matters: rebuild() uses the page widgets without null checks, so they are built
    // first, and the callbacks must be in place before the controller is given an episode. The
    // load comes last because a QCoro task starts running at once and may reach this screen's
    // members before the constructor returns.
    buildPages();
    _setupCallbacks();
    rebuild();
    // Escape does what the shown page's back control does.
    Navigator::setEscapeAction(this, [this] {
        // The loading and battle views have no action here. Clicking the real button keeps one
        // path for both inputs: the stage asks before leaving, while the error page goes straight
        // to the main menu.
        if (view() == View::error || view() == View::stage) {
            if (QPushButton* back = view() == View::error
                                        ? m_errorPage->findChild<QPushButton*>(QStringLiteral("StoryErrorBack"))
                                        : m_backButton) {
                back->click();
            }
        }
    });
    detach(_loadEpisode(), "StoryGameplayScreen load");
}

StoryGameplayScreen::~StoryGameplayScreen() {
    // Nothing that runs on for this screen changes it from here on.
    m_life.end();
    m_endTurnHighlightTimer.reset();
    // Leaving writes the story state at once. The controller's state is handed back only when it
    // is the service's own, taken at load: a load that failed earlier leaves the initial state in
    // the controller, and handing that back would wipe the player's progress.
    if (m_controllerHoldsProgress) {
        m_progress.updateState(m_storyController->storyState);
    }
    // Started after updateState() so that it writes the latest state, and detached because a
    // destructor cannot wait for it.
    detach(m_progress.forceSave(), "StoryGameplayScreen save");
    // Cleared before dispose(), so that a state change reported from there cannot call back into a
    // screen that is being destroyed.
    m_storyController->onStateChanged = nullptr;
    m_storyController->dispose();
    // The battle view refers to the match: it goes first.
    delete m_battleView;
    m_battleView = nullptr;
    if (m_bridge) {
        // The bridge lets go of the match while the match still exists; the bridge object itself
        // is freed last, after the match controller.
        m_bridge->onForcedResult = nullptr;
        m_bridge->detach();
    }
    if (m_battleController) {
        // Disconnected before dispose(), so signals sent while the match shuts down no longer
        // reach this screen.
        disconnect(m_battleController.get(), nullptr, this, nullptr);
        m_battleController->dispose();
        m_battleController.reset();
    }
    m_bridge.reset();
}

// The order of the tests is the priority: loading hides an error, and an error hides a battle.
// While a match is still being set up, m_inBattle may be true but the stage stays visible until
// the match reports that it has loaded. Nothing here is cached, so a change to one of these fields
// shows only after rebuild().
StoryGameplayScreen::View StoryGameplayScreen::view() const {
    if (m_isLoading) {
        return View::loading;
    }
    if (m_error) {
        return View::error;
    }
    if (m_inBattle && battleViewReady()) {
        return View::battle;
    }
    return View::stage;
}

bool StoryGameplayScreen::battleViewReady() const { return m_battleController && !m_battleController->isLoading; }

// --- Callbacks of the story controller ---

void StoryGameplayScreen::_setupCallbacks() {
    // The lambdas capture this without a guard, so they rely on the destructor disposing of the
    // controller before the screen goes. Those that start longer work detach a coroutine, which
    // takes its own guard.
    StoryController& controller = *m_storyController;
    controller.onBackgroundChanged = [this](const std::string& background) {
        m_background = background;
        // A new scene's background: a finished battle's match goes before the scene shows.
        _maybeTearDownBattle();
        rebuild();
    };
    controller.onCharacterChanged = [this](const std::string& characterId, const std::string& expression,
                                           const std::string& position, bool visible) {
        if (visible) {
            m_characters.set(characterId, CharacterState{characterId, expression, position, true});
        } else {
            // Hidden characters are removed, not kept with a false flag, so the map holds just
            // those to be drawn and the debug panel can use its size as the count.
            m_characters.erase(characterId);
        }
        rebuild();
    };
    controller.onHighlight = [this](const std::string& target, const std::optional<std::string>&, bool active) {
        _routeHighlight(target, active);
    };
    controller.onIllustration = [this](const std::string& path, const std::optional<std::string>& caption,
                                       const std::string& position, double scale, const std::string& transition,
                                       bool visible) {
        // A request to hide is stored as well, with visible false, so the overlay receives it as
        // an input like any other.
        m_illustration = IllustrationInputs{path, caption, position, scale, transition, visible};
        rebuild();
    };
    controller.onAction = [this](const std::string& action, const OptionalJson& params) -> QCoro::Task<void> {
        storyPlayerLog("Action: " + action + ", params: " + storyConsoleText(params));
        // The one action the screen itself responds to. Notifying the match's listeners makes them
        // look again although no match data was changed here; other actions are just logged.
        if (action == "begin_champion_placement") {
            if (m_battleController) {
                m_battleController->notifyListeners();
            }
            if (isMounted()) {
                rebuild();
            }
        }
        co_return;
    };
    controller.onGamePause = [](bool paused) {
        storyPlayerLog(std::string("Game pause: ") + (paused ? "true" : "false"));
    };
    controller.onSceneComplete = [this](const StoryScene& scene) {
        storyPlayerLog("Scene complete: " + scene.id);
        // A finished battle scene record is the cue to start its match. While a battle is running
        // and not yet completing, the request is ignored, so one scene cannot start two matches.
        if (scene.type == SceneType::battle && (!m_inBattle || m_battleCompleting)) {
            // A request while the previous battle completes is kept and started after it.
            detach(_startBattle(scene), "StoryGameplayScreen battle");
        }
    };
    controller.onEpisodeComplete = [this](const StoryEpisode& episode, bool victory) {
        // Lets the first report through and drops later ones, which would otherwise record the
        // completion again and open a second dialog.
        if (m_episodeEnded) {
            return;
        }
        m_episodeEnded = true;
        _maybeTearDownBattle();
        detach(_handleEpisodeComplete(episode, victory), "StoryGameplayScreen episode end");
    };
    controller.onStateChanged = [this] { _onStateChanged(); };
    // The story moving on to its next scene ends a finished battle's match before that scene's
    // first beat shows.
    connect(&controller, &StoryController::changed, this, [this] {
        // Highlights are settled before the teardown because that step does nothing once
        // m_inBattle is false.
        _endBattleHighlightsWithTheirBeats();
        _maybeTearDownBattle();
    });
    controller.onQuestion = [this](const StoryBeat& beat) {
        if (!isMounted()) {
            return;
        }
        m_pendingQuestion = beat;
        // rebuildStage() creates an overlay only when the pointer is null. Without retiring the
        // old one here, a second question arriving early would leave the first one's text on
        // screen.
        retireWidget(m_questionOverlay);
        m_questionOverlay = nullptr;
        rebuild();
    };
    controller.onBattleFadeOut = [this](const std::optional<std::string>&, int64_t durationMs) {
        if (!isMounted()) {
            return;
        }
        m_fadeDuration = std::chrono::milliseconds(durationMs);
        m_battleFadingOut = true;
        rebuild();
    };
    controller.onSoulAttack = [this](const StoryBeat& beat) {
        detach(_runSoulAttackBeat(beat), "StoryGameplayScreen soul attack");
    };
}

void StoryGameplayScreen::_onStateChanged() {
    // Every change reaches the service, which writes it two seconds after the last one.
    m_progress.updateState(m_storyController->storyState);
    if (!isMounted()) {
        return;
    }
    // Replaces the whole map, including what onCharacterChanged stored, with the controller's own
    // list. Without a playback state the stage is emptied.
    m_characters = m_storyController->playbackState ? m_storyController->playbackState->visibleCharacters
                                                    : InsertionOrderedMap<CharacterState>();
    rebuild();
}

// Panels share a single slot, so lighting "handArea" while "gameBoard" is lit moves the highlight,
// and switching a panel off empties the slot whichever panel holds it. The player flow has its own
// flag and can be lit alongside a panel. "clearPanels" resets both whatever the active flag says,
// but leaves the end-turn button alone.
void StoryGameplayScreen::_routeHighlight(const std::string& target, bool active) {
    static const std::vector<std::string> panels = {"infoPanel", "gameBoard", "playerPanel", "handArea", "actionPanel"};
    if (target == "endTurnButton") {
        _setEndTurnHighlight(active);
    } else if (target == "playerFlow") {
        m_flowHighlighted = active;
        rebuild();
    } else if (std::find(panels.begin(), panels.end(), target) != panels.end()) {
        m_highlightedPanel = active ? std::optional<std::string>(target) : std::nullopt;
        rebuild();
    } else if (target == "clearPanels") {
        m_highlightedPanel.reset();
        m_flowHighlighted = false;
        rebuild();
    }
    // Tiles, cards and units are highlighted inside the match by the story bridge.
}

void StoryGameplayScreen::_endBattleHighlightsWithTheirBeats() {
    // A panel lit by a battle beat stays lit while that beat's lines play and no longer: once the
    // story plays nothing over the match, the board is the player's again.
    if (!m_inBattle || !isMounted() || (!m_highlightedPanel && !m_flowHighlighted)) {
        return;
    }
    const StoryController& story = *m_storyController;
    // A sequence whose completer is still open counts as playing even if isPlaying is already
    // false, so a highlight does not vanish between two lines of the same sequence.
    if (story.isPlaying || (story.sequenceCompleter && !story.sequenceCompleter->isCompleted())) {
        return;
    }
    m_highlightedPanel.reset();
    m_flowHighlighted = false;
    rebuild();
}

void StoryGameplayScreen::_submitQuestion(const std::string& answer) {
    m_storyController->submitQuestion(answer);
    if (!isMounted()) {
        return;
    }
    // Emptying this is what closes the question: the rebuild that follows finds an overlay without
    // a pending question and retires it.
    m_pendingQuestion.reset();
    rebuild();
}

// --- Loading ---

QCoro::Task<void> StoryGameplayScreen::_loadEpisode() {
    // The guard lives in the coroutine's own frame, so it can still be read after the screen has
    // been destroyed during a wait. Each early co_return below leaves without touching a member.
    const LifeGuard alive = m_life.guard();
    try {
        const StoryLoaderService::EpisodePtr episode = co_await StoryLoaderService::instance().loadEpisode(m_episodeId);
        if (!alive) {
            co_return;
        }
        if (!episode) {
            m_isLoading = false;
            // A missing episode arrives as a null pointer, not an exception, so it needs its own
            // way to the error page.
            m_error = "Episode not found: " + m_episodeId;
            rebuild();
            co_return;
        }

        CardLoaderService loader(DatabaseHelper::instance());
        std::vector<CardModelPtr> cards = co_await loader.getAllCards();
        if (!alive) {
            co_return;
        }
        m_cardPool = std::move(cards);

        StoryState state = co_await m_progress.getState();
        if (!alive) {
            co_return;
        }
        m_storyController->storyState = std::move(state);
        // Set only after the saved state has arrived and been moved in. If an earlier step throws,
        // the flag stays false and the destructor leaves the service's state untouched.
        m_controllerHoldsProgress = true;

        // Skipping to the battle plays the episode from its first battle scene on, so that the
        // battle's result leads on through the scenes after it to the episode's end.
        std::optional<std::size_t> battleIndex;
        if (m_skipDialogue) {
            for (std::size_t i = 0; i < episode->scenes.size(); ++i) {
                if (episode->scenes[i].type == SceneType::battle) {
                    battleIndex = i;
                    break;
                }
            }
        }
        // With scenes dialogue, dialogue, battle, dialogue the index is 2: the first two are
        // dropped and the controller gets battle, dialogue. A battle at index 0 needs no trimming.
        // The cut is made on a copy, leaving the loader's episode as it was.
        if (battleIndex && *battleIndex > 0) {
            auto fromBattle = std::make_shared<StoryEpisode>(*episode);
            fromBattle->scenes.erase(fromBattle->scenes.begin(),
                                     fromBattle->scenes.begin() + static_cast<std::ptrdiff_t>(*battleIndex));
            m_storyController->loadEpisode(std::shared_ptr<const StoryEpisode>(std::move(fromBattle)));
        } else {
            m_storyController->loadEpisode(episode);
        }
        if (!alive) {
            co_return;
        }

        // Must be false before rebuild(), since view() tests it first and would keep the spinner
        // up. The empty check on the next line is needed because front() is undefined on an empty
        // vector.
        m_isLoading = false;
        m_background = episode->scenes.empty() ? std::nullopt : episode->scenes.front().background;
        rebuild();

        if (m_skipDialogue) {
            if (battleIndex) {
                storyPlayerLog("Skipping to first battle scene at index " +
                               formatNumber(static_cast<int64_t>(*battleIndex)));
                // The index counts in the full episode, so the scene is taken from there; in the
                // trimmed copy the same scene sits at 0. The match is started directly and
                // startPlayback() is not called on this path.
                detach(_startBattle(episode->scenes[*battleIndex]), "StoryGameplayScreen battle");
                co_return;
            }
            storyPlayerLog("No battle scene found, starting normal playback");
        }
        // Awaited inside the try block, so an exception that escapes from playback also ends on
        // the error page, not just one from loading.
        co_await m_storyController->startPlayback();
    } catch (const std::exception& error) {
        if (!alive) {
            co_return;
        }
        m_isLoading = false;
        m_error = std::string("Error loading episode: ") + error.what();
        rebuild();
    }
}

// --- Soul attack beats ---

QCoro::Task<void> StoryGameplayScreen::_runSoulAttackBeat(StoryBeat beat) {
    // The beat is taken by value, so it lives in the coroutine's frame and outlasts the callback
    // that passed it by reference. Every path that still has a living screen ends by submitting
    // "survived" or "died", as the story waits for that answer.
    const LifeGuard alive = m_life.guard();
    // The controller begins to wait for the outcome only once this callback has returned: an
    // answer found at once must come on a later step.
    co_await yieldNow();
    if (!alive) {
        co_return;
    }
    const std::string id = beat.soulAttackId.value_or("");
    const std::shared_ptr<const SoulAttackDef> def = co_await SoulAttackLibrary::load(id);
    if (!alive) {
        co_return;
    }
    if (!def) {
        storyPlayerLog("Unknown soul attack \"" + id + "\" — treating as survived");
        m_storyController->submitSoulAttack("survived");
        co_return;
    }
    PlayerVitals vitals = co_await PlayerVitals::load();
    if (!alive) {
        co_return;
    }
    // Each pass is one attempt. It ends on survival, on a death the beat allows, or on a
    // withdrawal; other deaths restore full health and go round again.
    while (true) {
        const SoulAttackResult result = co_await SoulAttackLauncher::run(this, *def, vitals.hp, vitals.maxHp);
        if (!alive) {
            co_return;
        }
        // With a maximum of 20, surviving at 6 stores 6, while dying stores 20. Saving before the
        // game-over screen means that leaving during it does not keep a soul at zero.
        vitals.hp = storedSoulHp(result.hp, vitals.maxHp);
        co_await vitals.save();
        if (!alive) {
            co_return;
        }
        const bool died = result.outcome == SoulOutcome::died;
        if (!died || beat.soulAllowFail) {
            // Awarded before the outcome is submitted, so the variable is already raised when the
            // story moves on. Attempts that are retried award nothing; only the last one counts.
            _awardGraze(*def, result);
            m_storyController->submitSoulAttack(died ? "died" : "survived");
            co_return;
        }
        // A death that may not fail: the game-over screen, then full strength for another try
        // (or, from the retry menu, a withdrawal at full strength).
        bool withdrawn = false;
        if (beat.soulRetryMenu) {
            withdrawn = co_await SoulAttackLauncher::showGameOverMenu(this) == SoulGameOverChoice::withdraw;
        } else {
            co_await SoulAttackLauncher::showGameOver(this);
        }
        if (!alive) {
            co_return;
        }
        vitals.restore();
        co_await vitals.save();
        if (!alive) {
            co_return;
        }
        // A withdrawal is reported as a death even though the beat does not allow failing, and it
        // still earns that attempt's graze.
        if (withdrawn) {
            _awardGraze(*def, result);
            m_storyController->submitSoulAttack("died");
            co_return;
        }
    }
}

void StoryGameplayScreen::_awardGraze(const SoulAttackDef& def, const SoulAttackResult& result) {
    if (const std::optional<std::string> reward = grazeReward(def, result)) {
        m_storyController->applyBattleRewards({*reward}, {});
    }
}

// --- Leaving ---

QCoro::Task<void> StoryGameplayScreen::_showExitConfirmation() {
    const LifeGuard alive = m_life.guard();
    ConfirmDialog::Spec spec;
    spec.title = QStringLiteral("Exit Story?");
    spec.text = QStringLiteral("Your progress in this episode will be lost.");
    spec.buttons = {
        {QStringLiteral("Cancel"), "cancel"},
        {QStringLiteral("Exit"), "exit", ConfirmDialog::Button::Style::text, MaterialColors::red.shade(400)}};
    const std::string answer = co_await ConfirmDialog::ask(this, std::move(spec));
    // The guard is tested first because the screen may have gone while the dialog was open. An
    // answer other than "exit" leaves the story as it is.
    if (alive && answer == "exit") {
        NavExt::toMainMenu(this);
    }
}

QCoro::Task<void> StoryGameplayScreen::_handleEpisodeComplete(StoryEpisode episode, bool victory) {
    const LifeGuard alive = m_life.guard();
    // Recorded before the dialog opens, so the completion does not depend on the player pressing
    // Continue.
    co_await m_progress.completeEpisode(episode.id, victory);
    if (!alive) {
        co_return;
    }
    co_await _showCompletionDialog(std::move(episode), victory);
}

QCoro::Task<void> StoryGameplayScreen::_showCompletionDialog(StoryEpisode episode, bool victory) {
    const LifeGuard alive = m_life.guard();
    ConfirmDialog::Spec spec;
    spec.title = victory ? QStringLiteral("Episode Complete!") : QStringLiteral("Episode Ended");
    spec.titleColor = victory ? kStoryAmber : 0;
    spec.text = QStringLiteral("You have completed \"%1\".").arg(QString::fromStdString(episode.title));
    spec.buttons = {{QStringLiteral("Continue"), "continue", ConfirmDialog::Button::Style::text, kStoryAmber}};
    spec.barrierDismissible = false;
    co_await ConfirmDialog::ask(this, std::move(spec));
    if (!alive) {
        co_return;
    }
    // Back to the list the episode was opened from; the main menu when it came from none.
    Navigator* navigator = Navigator::of(this);
    // Each popUntil() is tried only if the one before it returned false. A successful one may
    // remove this screen, so nothing after it uses this; the main menu call is reached only when
    // neither route was found.
    if (navigator == nullptr ||
        (!navigator->popUntil(StoryModeScreen::kRouteName) && !navigator->popUntil(StoryHomeScreen::kRouteName))) {
        NavExt::toMainMenu(this);
    }
}

// --- Pages ---

void StoryGameplayScreen::buildPages() {
    // The pages are plain children without a layout: resizeEvent() gives them all the full area
    // and rebuild() decides which one is visible.
    m_loadingPage = buildLoadingPage();
    m_errorPage = buildErrorPage();
    m_stagePage = buildStagePage();
    // The battle view fills this page while a battle shows (story_gameplay_battle.cpp).
    m_battlePage = storyPlainPage(this, 0xFF000000);
    m_battlePage->setObjectName(QStringLiteral("StoryBattlePage"));
}

QWidget* StoryGameplayScreen::buildLoadingPage() {
    QWidget* page = storyPlainPage(this, 0xFF000000);
    page->setObjectName(QStringLiteral("StoryLoadingPage"));
    auto* column = new QVBoxLayout(page);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(16);
    auto* spinner = new ProgressSpinner(40, 4.0, QColor::fromRgba(kStoryAmber), page);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("Loading episode..."), page);
    text->setObjectName(QStringLiteral("StoryLoadingText"));
    text->setStyleSheet(QStringLiteral("color: white; font-size: 16px;"));
    column->addWidget(text, 0, Qt::AlignHCenter);
    return page;
}

QWidget* StoryGameplayScreen::buildErrorPage() {
    using namespace MaterialColors;
    QVBoxLayout* body = nullptr;
    QWidget* page = pageWithTitle(this, QStringLiteral("Story Mode"), kStoryDarkOrange, body, Qt::AlignCenter);
    page->setObjectName(QStringLiteral("StoryErrorPage"));
    auto* icon = new QLabel(QString(QChar(MaterialIcons::error)), page);
    icon->setFont(MaterialIcons::font(64));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(storyPlayerCss(red.shade(400))));
    body->addWidget(icon, 0, Qt::AlignHCenter);
    body->addSpacing(16);
    m_errorText = new QLabel(page);
    m_errorText->setObjectName(QStringLiteral("StoryErrorText"));
    // The error may carry text read from a file: never markup.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_errorText->setFixedWidth(640);
    m_errorText->setStyleSheet(QStringLiteral("color: white; font-size: 16px;"));
    body->addWidget(m_errorText, 0, Qt::AlignHCenter);
    body->addSpacing(24);
    auto* back = new QPushButton(QStringLiteral("Back"), page);
    back->setObjectName(QStringLiteral("StoryErrorBack"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedHeight(40);
    back->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 20px;"
                                       " padding: 0 28px; font-size: 15px; font-weight: 600; }"
                                       "QPushButton:hover, QPushButton:focus { background: %2; }")
                            .arg(storyPlayerCss(kStoryDarkOrange), storyPlayerCss(orange.shade(700))));
    // Leaves without asking, as no episode is running when this page shows.
    connect(back, &QPushButton::clicked, this, [this] { NavExt::toMainMenu(this); });
    body->addWidget(back, 0, Qt::AlignHCenter);
    return page;
}

QWidget* StoryGameplayScreen::buildStagePage() {
    QWidget* page = storyPlainPage(this, 0xFF000000);
    page->setObjectName(QStringLiteral("StoryStagePage"));
    page->setFocusPolicy(Qt::NoFocus);
    // Back to front.
    m_backgroundLayer =
        new BackgroundLayer(std::nullopt, BackgroundTransition::fade, std::chrono::milliseconds(500), true, page);
    m_characterLayer = new CharacterLayer(page);
    m_illustrationOverlay = new IllustrationOverlay({}, page);
    m_dialogueOverlay = new DialogueOverlay(*m_storyController, true, page);
    // Lets the dialogue box ask whether a character has a sprite on stage. The QPointer turns null
    // if the character layer is deleted first, and the answer is then no.
    m_dialogueOverlay->setShownOnStage([layer = QPointer<CharacterLayer>(m_characterLayer)](const std::string& id) {
        return layer && layer->sprite(id) != nullptr;
    });
    auto* panel = new StoryDebugPanel(page);
    panel->setObjectName(QStringLiteral("StoryDebugPanel"));
    // Held as a plain QWidget pointer because the panel's class is local here. The static_casts
    // further down depend on this member always pointing to a StoryDebugPanel.
    m_debugPanel = panel;

    m_backButton = new QPushButton(QString(QChar(MaterialIcons::arrowBack)), page);
    m_backButton->setObjectName(QStringLiteral("StoryBackButton"));
    m_backButton->setAccessibleName(QStringLiteral("Back"));
    m_backButton->setFocusPolicy(Qt::NoFocus);
    m_backButton->setCursor(Qt::PointingHandCursor);
    m_backButton->setFont(MaterialIcons::font(24));
    m_backButton->setFixedSize(44, 44);
    m_backButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgba(0, 0, 0, 110); border: none; border-radius: 22px; }"
        "QPushButton:hover { background: rgba(0, 0, 0, 170); }"));
    connect(m_backButton, &QPushButton::clicked, this,
            [this] { detach(_showExitConfirmation(), "StoryGameplayScreen exit"); });
    for (QWidget* layer : std::initializer_list<QWidget*>{m_backgroundLayer, m_characterLayer, m_illustrationOverlay,
                                                          m_dialogueOverlay}) {
        layer->setFocusPolicy(Qt::NoFocus);
    }
    return page;
}

void StoryGameplayScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QWidget* page : {m_loadingPage, m_errorPage, m_stagePage, m_battlePage}) {
        page->setGeometry(rect());
    }
    if (m_battleView) {
        // Follows the loop above because it copies the battle page's new size.
        m_battleView->setGeometry(m_battlePage->rect());
    }
    layoutStage();
}

void StoryGameplayScreen::layoutStage() {
    const QRect area = m_stagePage->rect();
    for (QWidget* layer : std::initializer_list<QWidget*>{m_backgroundLayer, m_characterLayer, m_illustrationOverlay,
                                                          m_dialogueOverlay}) {
        layer->setGeometry(area);
    }
    if (m_questionOverlay) {
        m_questionOverlay->setGeometry(area);
    }
    // The size is set before the move because the panel is placed by its right edge. In an area
    // 1280 wide, a panel 200 wide goes to 1280 - 8 - 200 = 1072 on the stage and to 1280 - 208 -
    // 200 = 872 over the battle.
    m_debugPanel->resize(m_debugPanel->sizeHint());
    // Over the battle it keeps clear of the match's action column.
    const int right = m_debugPanel->parentWidget() == m_battlePage ? 208 : 8;
    m_debugPanel->move(area.width() - right - m_debugPanel->width(), 8);
    m_backButton->move(8, 8);
}

std::optional<std::string> StoryGameplayScreen::speakerId() const {
    const StoryBeatPtr beat = m_storyController->currentBeat();
    return beat ? beat->speaker : std::nullopt;
}

// Can be called at any time once the pages exist, and repeating it without a change does little.
// The stage is refreshed even while hidden, which keeps it current for its return and updates the
// overlays that lie over a battle.
void StoryGameplayScreen::rebuild() {
    const View shown = view();
    m_loadingPage->setVisible(shown == View::loading);
    m_errorPage->setVisible(shown == View::error);
    m_stagePage->setVisible(shown == View::stage);
    m_battlePage->setVisible(shown == View::battle);
    if (m_error) {
        m_errorText->setText(QString::fromStdString(*m_error));
    }
    rebuildBattleView();
    rebuildStage();
}

// Loading and error views also yield the stage page, so the overlays have a parent before anything
// is playable.
QWidget* StoryGameplayScreen::overlayHost() const { return view() == View::battle ? m_battlePage : m_stagePage; }

void StoryGameplayScreen::rebuildStage() {
    m_backgroundLayer->setBackgroundId(m_background);

    const std::optional<std::string> speaker = speakerId();
    std::vector<std::pair<std::string, CharacterDisplayConfig>> configs;
    for (const auto& [id, state] : m_characters.entries()) {
        configs.emplace_back(id, stateToConfig(state, speaker));
    }
    m_characterLayer->setCharacters(configs, speaker);
    m_illustrationOverlay->setInputs(m_illustration);

    // Built once per question. Later rebuilds find the pointer set and leave the overlay alone, so
    // a state change does not replace the question the player is answering.
    if (m_pendingQuestion && m_questionOverlay == nullptr) {
        m_questionOverlay = new QuestionOverlay(
            *m_pendingQuestion, m_storyController->storyState.variables,
            [this](const std::string& answer) { _submitQuestion(answer); }, overlayHost());
        m_questionOverlay->setGeometry(overlayHost()->rect());
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_questionOverlay->show();
        // The debug panel and the back arrow stay in front of it.
        m_debugPanel->raise();
        m_backButton->raise();
    } else if (!m_pendingQuestion && m_questionOverlay != nullptr) {
        // Retired instead of deleted because this can run inside the overlay's own answer
        // callback, by way of _submitQuestion().
        retireWidget(m_questionOverlay);
        m_questionOverlay = nullptr;
    }
    // The question and the debug panel lie over whichever of the stage and the battle shows.
    QWidget* host = overlayHost();
    for (QWidget* overlay : std::initializer_list<QWidget*>{m_questionOverlay, m_debugPanel}) {
        // Applies when a battle opens or closes under the overlays. Setting a new parent hides a
        // widget, hence the show(), which can also reveal the debug panel; its visibility is
        // therefore decided after this loop.
        if (overlay != nullptr && overlay->parentWidget() != host) {
            overlay->setParent(host);
            overlay->show();
            overlay->raise();
        }
    }
    // The loop may just have raised an overlay above the back arrow. The arrow belongs to the
    // stage page and does not move to the battle with them.
    if (m_debugPanel->parentWidget() == m_stagePage) {
        m_backButton->raise();
    }
    // The story's inner state is the developer's: players never see it.
    m_debugPanel->setVisible(AppModeConfig::showDebugSection());
    rebuildDebugPanel();
    // Comes after the panel's lines are set, because its position depends on their width.
    layoutStage();
}

void StoryGameplayScreen::rebuildDebugPanel() {
    std::vector<StoryDebugPanel::Line> lines;
    const auto& playback = m_storyController->playbackState;
    if (playback && playback->episode) {
        lines.push_back({QString::fromStdString(playback->episode->title), kStoryAmber, true});
    } else {
        lines.push_back({QStringLiteral("No episode"), kStoryAmber, true});
    }
    if (playback && playback->currentScene) {
        lines.push_back({QStringLiteral("Scene: %1 (%2)")
                             .arg(QString::fromStdString(playback->currentScene->id),
                                  QString::fromStdString(std::string(toString(playback->currentScene->type))))});
    }
    if (playback) {
        // The index starts at 0 and is shown from 1: index 2 in a queue of 10 reads "Beat: 3/10".
        lines.push_back({QStringLiteral("Beat: %1/%2").arg(playback->beatIndex + 1).arg(playback->beatQueue.size())});
    }
    if (m_inBattle) {
        lines.push_back({QStringLiteral("IN BATTLE"), MaterialColors::red.shade(500), true});
    }
    if (m_background && !m_inBattle) {
        lines.push_back({QStringLiteral("BG: %1").arg(QString::fromStdString(*m_background))});
    }
    lines.push_back({QStringLiteral("Characters: %1").arg(m_characters.entries().size())});
    static_cast<StoryDebugPanel*>(m_debugPanel)->setLines(std::move(lines));
}

// Reads back the lines last set, without colour or weight. They are kept up to date even while the
// panel is hidden.
std::vector<QString> StoryGameplayScreen::debugLines() const {
    std::vector<QString> texts;
    for (const auto& line : static_cast<StoryDebugPanel*>(m_debugPanel)->lines()) {
        texts.push_back(line.text);
    }
    return texts;
}

} // namespace zd
