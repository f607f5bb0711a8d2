/*
 * Builds and runs a debug match between a person and a computer opponent: it reads the cards,
 * personalities and decks, creates a game controller, and shows a loading, error or match page.
 * Starts, retries and new games go through the coroutine _startGame, and _rebuild then picks the
 * page from m_isLoading, m_error and the controller. A generation number and a shared alive flag
 * let a suspended start notice that it has been replaced or that the screen is gone. The same
 * screen also serves world duels, which can play story beats during the match and close the page
 * with an outcome. Teardown has a fixed order, kept in _disposeMatch: story, then controller
 * hooks, then page, then controller.
 */
#include "screens/debug/debug_gameplay_screen.h"

#include "config/launch_config.h"
#include "data/database_helper.h"
#include "game/ai/ai_personality_manager.h"
#include "game/ai/personality_deck.h"
#include "game/core/models/player_state.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/random.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/debug_gameplay_action_panel.h"
#include "screens/debug/widgets/match_host.h"
#include "screens/debug/widgets/popup_buttons.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "services/card_loader_service.h"
#include "services/management_log_client.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"
#include "widgets/titled_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zd {

namespace {

// One factory shared by all screens, built on first use. The reference is mutable so that
// setStoryFactory can replace it in place.
DuelStoryFactory& storyFactory() {
    static DuelStoryFactory factory;
    return factory;
}

// While a seed is set, every start draws from the same sequence: freshRandom begins again from it,
// and the controller's gameSeed is set to it as well.
std::optional<uint32_t>& testSeed() {
    static std::optional<uint32_t> seed;
    return seed;
}

// A borrowed pointer, not deleted here. Whoever sets it must keep the database alive until it is
// cleared or the starts that use it have ended; null means the shared instance.
DatabaseHelper*& testDatabase() {
    static DatabaseHelper* database = nullptr;
    return database;
}

DatabaseHelper& database() { return testDatabase() ? *testDatabase() : DatabaseHelper::instance(); }

// The start draws a random personality and the fair coin of a random side from a fresh generator.
SeededRandom freshRandom() { return testSeed() ? SeededRandom(*testSeed()) : SeededRandom::unseeded(); }

// Finds a card by scanning the pool in order, skipping null entries. A missing id, an empty id and
// an id the pool lacks all give null, so callers that want to warn must tell these cases apart
// themselves.
CardModelPtr poolCard(const std::vector<CardModelPtr>& pool, const std::optional<std::string>& id) {
    if (!id || id->empty()) {
        return nullptr;
    }
    const auto it =
        std::find_if(pool.begin(), pool.end(), [&](const CardModelPtr& card) { return card && card->id == *id; });
    return it == pool.end() ? nullptr : *it;
}

// Keeps the alpha channel, as #AARRGGBB: opaque white becomes #ffffffff.
QString css(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

// A plain C string, so an expression that joins it to a literal has to wrap one of them in
// std::string first; two pointers cannot be added.
const char* kTag = "[DebugGameplay] ";

} // namespace

// --- Deck resolution ---

LoadedDeck resolveDeckData(const std::vector<CardModelPtr>& pool, const SavedDeck& record, const std::string& label,
                           const std::optional<std::string>& castleOverrideId, const StartLog& log) {
    // The log is optional, and an empty std::function throws when called, so messages go through
    // this check.
    auto say = [&](const std::string& level, const std::string& text) {
        if (log) {
            log(level, kTag + text);
        }
    };
    LoadedDeck deck;
    // A record with no champion id is a normal case and passes quietly; the warning is kept for an
    // id that is named but absent from the pool.
    if (!record.kingCardId.empty()) {
        deck.champion = poolCard(pool, record.kingCardId);
        if (deck.champion) {
            say("info", label + " champion: " + deck.champion->name + " (" + deck.champion->id + ")");
        } else {
            say("warning", label + " champion " + record.kingCardId + " not in card pool");
        }
    }
    // An override replaces the saved castle outright. If its card is not in the pool the castle
    // stays null; the record's own castle is not tried instead.
    deck.castle = poolCard(pool, castleOverrideId ? castleOverrideId : record.castleCardId);
    if (deck.castle) {
        say("info", label + " castle: " + deck.castle->name + " (" + deck.castle->id + ")");
    }
    if (record.relicCardIds && !record.relicCardIds->empty()) {
        deck.relic = poolCard(pool, record.relicCardIds);
        if (deck.relic) {
            say("info", label + " relic: " + deck.relic->name + " (" + deck.relic->id + ")");
        } else {
            say("warning", label + " relic " + *record.relicCardIds + " not in card pool");
        }
    }
    if (!record.cardCounts.empty()) {
        std::vector<CardModelPtr> cards;
        // Expands counts into single entries that repeat the same pointer. Counts of 3 for a known
        // card and 2 for an unknown one give 3 entries: the unknown id is skipped without a
        // message, and a count of zero or less adds nothing.
        for (const auto& [id, count] : record.cardCounts) {
            if (CardModelPtr card = poolCard(pool, id)) {
                for (int64_t copy = 0; copy < count; ++copy) {
                    cards.push_back(card);
                }
            }
        }
        say("info", label + " deck loaded: " + std::to_string(cards.size()) + " cards (" +
                        (record.deckName.empty() ? std::string("?") : record.deckName) + ")");
        // Assigned only when the record lists cards, so a record without counts leaves the field
        // as LoadedDeck starts it.
        deck.cards = std::move(cards);
    }
    return deck;
}

// The pool, override and log are taken by value because the coroutine suspends on the database,
// and references to a caller's temporaries could be gone when it resumes. The database itself is a
// reference and must outlive the call. A missing record and a thrown std::exception both end in an
// empty deck, so a bad deck id does not stop the match from starting.
QCoro::Task<LoadedDeck> loadDeckById(DatabaseHelper& db, std::vector<CardModelPtr> pool, int64_t deckId,
                                     std::optional<std::string> castleOverrideId, StartLog log) {
    const std::string label = "Player";
    std::string failure;
    try {
        std::optional<SavedDeck> record = co_await db.loadDeckById(deckId);
        if (record) {
            co_return resolveDeckData(pool, *record, label, castleOverrideId, log);
        }
        if (log) {
            log("warning", kTag + label + " deck id=" + std::to_string(deckId) + " not found in DB — using random");
        }
        co_return LoadedDeck{};
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (log) {
        log("warning",
            kTag + label + " deck (id=" + std::to_string(deckId) + ") load failed: " + failure + " — using random");
    }
    co_return LoadedDeck{};
}

// Words are compared exactly, case included. "p1" gives sun and "p2" gives moon, while "Sun", an
// empty text or any other word gives random.
PlayerSide playerSideFromLaunchText(std::string_view text) {
    if (text == "sun" || text == "p1" || text == "player1") {
        return PlayerSide::sun;
    }
    if (text == "moon" || text == "p2" || text == "player2") {
        return PlayerSide::moon;
    }
    return PlayerSide::random;
}

// --- The screen ---

void DebugGameplayScreen::setStoryFactory(DuelStoryFactory factory) { storyFactory() = std::move(factory); }
const DuelStoryFactory& DebugGameplayScreen::installedStoryFactory() { return storyFactory(); }
// Read when a start runs, so a match that is already set up is not affected.
void DebugGameplayScreen::setSeedForTesting(std::optional<uint32_t> seed) { testSeed() = seed; }
void DebugGameplayScreen::setDatabaseForTesting(DatabaseHelper* db) { testDatabase() = db; }

// The page is built before the start is launched. With no controller and no error yet, _rebuild
// settles on the loading page, so the widget has content from the beginning.
DebugGameplayScreen::DebugGameplayScreen(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName("DebugGameplayScreen");
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { _rebuild(); });
    Navigator::setEscapeAction(this, [this] { closeOpenPopupOrOverlay(); });
    _rebuild();
    detach(_startGame(), "debug gameplay start");
}

// The flag is cleared before the teardown, so a controller hook or a suspended coroutine that
// holds a copy of it sees the screen as gone before any member is destroyed.
DebugGameplayScreen::~DebugGameplayScreen() {
    *m_alive = false;
    _disposeMatch();
}

// Waits for the start that is newest at the time of the call. The completer is copied because a
// later start replaces m_startDone during the wait; this relies on copies sharing one completion.
// Without any start it returns at once.
QCoro::Task<void> DebugGameplayScreen::startFinished() {
    if (!m_startDone) {
        co_return;
    }
    Completer<void> done = *m_startDone;
    co_await done;
}

void DebugGameplayScreen::_log(const std::string& level, const std::string& text) const { managementLog(level, text); }

// Can be called repeatedly, since each part is checked and reset. Both _disposeMatch and a fresh
// _attachDuelBeats depend on that.
void DebugGameplayScreen::_releaseStory() {
    // The bridge goes first, so no story event reaches a disposed story player.
    if (m_bridge) {
        m_bridge->detach();
        m_bridge.reset();
    }
    if (m_storyPlayer) {
        m_storyPlayer->dispose();
        m_storyPlayer.reset();
    }
}

// The story is released first because its bridge was made from the controller's game manager and
// turn manager, which must still exist while it detaches.
void DebugGameplayScreen::_disposeMatch() {
    _releaseStory();
    if (m_storyOverlay) {
        delete m_storyOverlay;
    }
    // Without a controller, as after a failure while loading cards, the current page is left in
    // place and the next _rebuild replaces it.
    if (m_controller) {
        // The hooks are cleared before dispose, so a state change or message raised during
        // disposal cannot come back through them and rebuild a page in the middle of the teardown.
        m_controller->onStateChanged = nullptr;
        m_controller->onShowMessage = nullptr;
        m_controller->dispose();
        // The page built around it goes with it.
        if (m_content) {
            // The page is deleted while the controller object still exists, because its action
            // panel holds a raw pointer to that controller.
            delete m_content;
        }
        m_controller.reset();
    }
}

// Deletes the current page when a controller exists, so a button on that page must reach this
// through _later and not call it directly.
void DebugGameplayScreen::retry() {
    // A failed controller still owns timers, music and waiting tasks: it goes before a new one.
    _disposeMatch();
    detach(_startGame(), "debug gameplay retry");
}

// Works like retry. Without a fixed config in the options, each new game draws its random choices
// again, so the opponent and the side may differ from the last match.
void DebugGameplayScreen::newGame() {
    _disposeMatch();
    detach(_startGame(), "debug gameplay restart");
}

// Runs one start from loading page to match. Any co_await may resume after the screen has been
// destroyed or a newer start has begun, so each one is followed by a check before members are used
// again. A start that has been overtaken completes its own completer and leaves the rest to the
// newer one.
QCoro::Task<void> DebugGameplayScreen::_startGame() {
    // The copy lives in the coroutine frame, so the flag can still be read after the screen itself
    // is destroyed.
    std::shared_ptr<bool> alive = m_alive;
    const int generation = ++m_generation;
    Completer<void> done;
    m_startDone = done;
    m_isLoading = true;
    m_error.reset();
    // Cleared for each start so that the new match can close the page again at its end.
    m_popped = false;
    _rebuild();
    // The alive flag is tested first because m_generation belongs to the screen and must not be
    // read once that is gone. If start 1 is waiting for cards when a new game begins start 2,
    // start 1 resumes, finds 1 against 2 and stops.
    auto stillCurrent = [&] { return *alive && generation == m_generation; };
    // The loading page is up before the work begins.
    co_await yieldNow();
    if (!stillCurrent()) {
        done.complete();
        co_return;
    }

    std::string failure;
    try {
        // The card table is brought up to date with the card files, then read whole.
        CardLoaderService loader(database());
        co_await loader.loadAllCards();
        if (!stillCurrent()) {
            done.complete();
            co_return;
        }
        std::vector<CardModelPtr> pool = co_await loader.getAllCards();
        if (!stillCurrent()) {
            done.complete();
            co_return;
        }
        co_await AIPersonalityManager::instance().loadAll();
        if (!stillCurrent()) {
            done.complete();
            co_return;
        }
        const std::vector<AIPersonalityPtr> enabled = AIPersonalityManager::instance().enabled();

        // A config given in the options is used as it is: the choice of personality, side and
        // decks below is skipped altogether.
        std::optional<GameModeConfig> config = m_options.config;
        if (!config) {
            // One generator serves both the personality and the side, in that order. With a fixed
            // seed, naming a personality that is found uses no draw, so the coin for the side then
            // takes the first value instead of the second.
            SeededRandom random = freshRandom();
            // The computer's personality: the one asked for, else one at random, else the built-in one.
            AIPersonalityPtr personality;
            const auto& selection = m_options.selection;
            if (selection && selection->aiPersonalityId) {
                const auto it = std::find_if(enabled.begin(), enabled.end(), [&](const AIPersonalityPtr& p) {
                    return p && p->id == *selection->aiPersonalityId;
                });
                if (it != enabled.end()) {
                    personality = *it;
                } else {
                    _log("warning", kTag + std::string("AI personality \"") + *selection->aiPersonalityId +
                                        "\" not found (checked " + std::to_string(enabled.size()) +
                                        " loaded) — using random");
                }
            }
            if (!personality) {
                // The empty list is handled first, so the random index is drawn only when there is
                // at least one personality to choose.
                personality = enabled.empty()
                                  ? std::make_shared<const AIPersonality>(AIPersonality::defaultPersonality())
                                  : enabled[static_cast<size_t>(random.nextInt(static_cast<int64_t>(enabled.size())))];
            }
            // The person's side: the selection's, else the launch setting's.
            const PlayerSide side = selection ? selection->side : playerSideFromLaunchText(LaunchConfig::playerSide());
            // The coin is tossed only for a random side: sun gives true and moon gives false
            // without a draw.
            const bool humanIsPlayer1 = side == PlayerSide::sun || (side == PlayerSide::random && random.nextBool());
            LoadedDeck deck;
            if (selection && selection->deckId) {
                deck = co_await loadDeckById(
                    database(), pool, *selection->deckId, selection->castleCardId,
                    [this](const std::string& level, const std::string& text) { _log(level, text); });
                if (!stillCurrent()) {
                    done.complete();
                    co_return;
                }
            }
            // Without a chosen deck, or when loading it failed, these fields carry the empty
            // values of a default LoadedDeck.
            SideCardSelection humanCards;
            humanCards.champion = deck.champion;
            humanCards.castle = deck.castle;
            humanCards.relic = deck.relic;
            humanCards.deckCards = deck.cards;
            // The computer plays the deck the computer-deck catalogue names its personality for,
            // else a random one.
            const InsertionOrderedMap<AiDeck> decks = co_await loadAiDeckCatalog();
            if (!stillCurrent()) {
                done.complete();
                co_return;
            }
            config = withPersonalityDecks(
                GameModeConfig::debugGameplay(personality, SideCardSelection{}, humanIsPlayer1, humanCards), decks,
                pool);
        }

        m_controller = std::make_unique<UnifiedGameController>(*config);
        // Kept to recognise this controller after initialize: m_controller may by then hold
        // another one or none.
        UnifiedGameController* controller = m_controller.get();
        // Set before initialize, so that the set-up already runs with the fixed seed.
        if (testSeed()) {
            controller->gameSeed = *testSeed();
        }
        controller->onShowMessage = [this, alive](const std::string& message) {
            if (*alive) {
                _showError(message);
            }
        };
        controller->onStateChanged = [this, alive] {
            if (*alive) {
                _rebuild();
                _maybePopOnGameOver();
            }
        };
        // The loading text follows the controller's steps. A world duel closes on the match's
        // end however it comes: the engine's own game over (a champion lost to an empty deck at
        // the draw) changes no selection, so the state callback above never sees it.
        connect(controller, &UnifiedGameController::changed, this, [this] {
            // During a start m_isLoading is still true, so this _rebuild only refreshes the status
            // text and does not change the page.
            if (m_page == Page::loading) {
                _rebuild();
            }
            _maybePopOnGameOver();
        });
        co_await controller->initialize(pool);
        // The order matters: stillCurrent rules out a destroyed screen before m_controller is
        // read.
        if (!stillCurrent() || m_controller.get() != controller) {
            done.complete();
            co_return;
        }
        // Must come before the _rebuild below, because _buildMatchPage creates the dialogue
        // overlay only if the story player already exists.
        _attachDuelBeats();
        // Once this is false, _rebuild goes by the controller's own state, so a controller that
        // reports an errorMessage leads to the error page even though nothing was thrown.
        m_isLoading = false;
        _rebuild();
        const bool humanIsPlayer1 = controller->config.player1IsHuman;
        const AIPersonalityPtr& computer =
            humanIsPlayer1 ? controller->config.player2Personality : controller->config.player1Personality;
        _log("info",
             kTag + std::string("Game started - Human: Player.") + (humanIsPlayer1 ? "player1" : "player2") +
                 ", AI: " + (computer ? computer->character.name : AIPersonality::sharedDefault().character.name));
    } catch (const std::exception& error) {
        failure = error.what();
        // An empty failure text means success further down, so an exception with an empty message
        // needs a substitute to be noticed.
        if (failure.empty()) {
            failure = "unknown error";
        }
    }
    // The failure of an overtaken start is dropped, so it cannot cover the page of the newer one.
    // m_isLoading has to be cleared as well, since _rebuild tests it before m_error.
    if (!failure.empty() && stillCurrent()) {
        _log("error", kTag + std::string("Failed to start: ") + failure);
        m_isLoading = false;
        m_error = failure;
        _rebuild();
    }
    // Reached after failure as well as success, so startFinished tells a waiter that the start has
    // ended, not that a match is running.
    done.complete();
}

// Needs an initialized controller, because it dereferences the game manager and turn manager. With
// neither kind of beats it does nothing; with beats but an incomplete factory it logs a warning
// and the match goes on without a story.
void DebugGameplayScreen::_attachDuelBeats() {
    if (m_options.battleBeats.empty() && !m_options.postBattleBeats) {
        return;
    }
    const DuelStoryFactory& factory = storyFactory();
    if (!factory.isComplete() || !m_controller) {
        _log("warning", kTag + std::string("Duel beats given but no story engine to play them"));
        return;
    }
    // Each start plays the beats afresh; whatever an earlier start attached goes first.
    _releaseStory();
    m_storyPlayer = factory.makePlayer();
    m_storyPlayer->loadEpisode(makeDuelEpisode(m_options.battleBeats, m_options.postBattleBeats));
    // The match screen exists now, so game events reach the beats from here on.
    m_storyPlayer->markBattleUiReady();
    GameManager& game = *m_controller->gameManager;
    m_bridge = factory.makeBridge(game, *game.turnManager);
    m_bridge->attach(*m_storyPlayer);
}

// Called from both the state hook and the changed signal, so it may run many times after the match
// has ended. m_popped is set before the closing coroutine starts, which keeps it to one close per
// start.
void DebugGameplayScreen::_maybePopOnGameOver() {
    if (!m_options.popOnGameOver || m_popped || !m_controller || !m_controller->gameManager ||
        !m_controller->gameManager->gameState) {
        return;
    }
    GameState& state = *m_controller->gameManager->gameState;
    if (state.phase != GamePhase::gameOver) {
        return;
    }
    m_popped = true;
    // The outcome is seen from the person's side: if the person is player 2, state.player2 becomes
    // the player and state.player1 the opponent. It is computed here and passed by value, so the
    // closing wait does not depend on the game state.
    const bool playerIsSide1 = m_controller->state->humanPlayer == Player::player1;
    const PlayerState& player = playerIsSide1 ? state.player1 : state.player2;
    const PlayerState& opponent = playerIsSide1 ? state.player2 : state.player1;
    detach(_closeWithOutcome(DuelOutcome::of(player, opponent)), "duel close");
}

QCoro::Task<void> DebugGameplayScreen::_closeWithOutcome(DuelOutcome outcome) {
    std::shared_ptr<bool> alive = m_alive;
    if (m_storyPlayer) {
        // The player reads the victory or defeat beats before the screen closes.
        co_await m_storyPlayer->onBattleComplete(outcome.victory);
    } else {
        // Long enough to see the result banner.
        co_await pause(1400);
    }
    // The screen may have been destroyed while the beats or the pause ran, so no member may be
    // used before this check.
    if (!*alive) {
        co_return;
    }
    // pop acts on the navigator's current page, so this makes sure that page is still this screen.
    // The result travels as a std::any holding a DuelOutcome, and the receiver must cast to that
    // exact type.
    if (Navigator* navigator = Navigator::of(this); navigator && navigator->currentPage() == this) {
        navigator->pop(std::any(outcome));
    }
}

// Closes one thing per call, the layout settings before a selection popup, and returns whether it
// closed anything. On the loading and error pages the cast gives null and the answer is false.
bool DebugGameplayScreen::closeOpenPopupOrOverlay() {
    auto* body = qobject_cast<UnifiedGameScreenBody*>(m_content.data());
    if (body == nullptr) {
        return false;
    }
    if (body->isLayoutSettingsOpen()) {
        body->closeLayoutSettings();
        return true;
    }
    QWidget* layer = body->layerWidget(BodyLayer::selectionPopup);
    if (layer == nullptr) {
        return false;
    }
    // The popup's own way out: the cancel of a choice in progress, else its close.
    for (const char* name : {"CancelButton", "CloseButton"}) {
        for (QWidget* widget : layer->findChildren<QWidget*>(QString::fromLatin1(name))) {
            auto* control = dynamic_cast<PressableControl*>(widget);
            // isVisibleTo asks about visibility within the layer, so hidden buttons are passed
            // over. A control whose trigger returns false does not end the search; the next match
            // is tried.
            if (control != nullptr && widget->isVisibleTo(layer) && control->trigger()) {
                return true;
            }
        }
    }
    return false;
}

void DebugGameplayScreen::_showError(const std::string& message) { showMatchSnack(this, message); }

QString DebugGameplayScreen::loadingText() const {
    if (m_controller && !m_controller->statusMessage.empty()) {
        return QString::fromStdString(m_controller->statusMessage);
    }
    return QStringLiteral("Loading...");
}

// The start's own failure comes before the controller's message, the same order in which _rebuild
// chooses the error page.
QString DebugGameplayScreen::errorText() const {
    if (m_error) {
        return QString::fromStdString(*m_error);
    }
    if (m_controller && m_controller->errorMessage) {
        return QString::fromStdString(*m_controller->errorMessage);
    }
    return QStringLiteral("Unknown error");
}

// Derives the page from the current state, with the first matching condition winning, so it can be
// called after any change. While m_isLoading is set the loading page wins, even if a controller
// already exists.
void DebugGameplayScreen::_rebuild() {
    Page page = Page::match;
    if (m_isLoading) {
        page = Page::loading;
    } else if (m_error) {
        page = Page::error;
    } else if (!m_controller || m_controller->isLoading) {
        page = Page::loading;
    } else if (m_controller->errorMessage) {
        page = Page::error;
    }
    // Keeping the existing page preserves the widgets and whatever the person has open in them; on
    // the loading page only the status label changes.
    if (page == m_page && m_content) {
        if (page == Page::loading) {
            if (auto* status = m_content->findChild<QLabel*>("DebugGameplayStatus")) {
                status->setText(loadingText());
            }
        }
        return;
    }
    // The match page follows the controller itself; only a change of page builds anew.
    m_page = page;
    QWidget* next = nullptr;
    switch (page) {
    case Page::loading:
        next = _buildLoadingPage();
        break;
    case Page::error:
        next = _buildErrorPage();
        break;
    case Page::match:
        next = _buildMatchPage();
        break;
    }
    showHostPage(*this, m_content, next);
    // A newly created child widget is stacked above its older siblings, so the overlay has to be
    // raised again or the new page would cover it.
    if (m_storyOverlay) {
        m_storyOverlay->raise();
    }
}

QWidget* DebugGameplayScreen::_buildLoadingPage() {
    QVBoxLayout* body = nullptr;
    QWidget* page = pageWithTitle(this, QStringLiteral("Debug Gameplay"), MaterialColors::deepPurple.shade(900), body,
                                  Qt::AlignCenter);
    auto* spinner = new ProgressSpinner(48, 4.0, QColor::fromRgba(MaterialColors::deepPurple.shade(300)), page);
    body->addWidget(spinner, 0, Qt::AlignHCenter);
    body->addSpacing(16);
    auto* status = new QLabel(loadingText(), page);
    // _rebuild finds the label by this name to update the text, so the two must stay the same.
    status->setObjectName("DebugGameplayStatus");
    status->setAlignment(Qt::AlignCenter);
    status->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(css(MaterialColors::grey.shade(300))));
    body->addWidget(status, 0, Qt::AlignHCenter);
    return page;
}

QWidget* DebugGameplayScreen::_buildErrorPage() {
    QVBoxLayout* body = nullptr;
    QWidget* page = pageWithTitle(this, QStringLiteral("Debug Gameplay - Error"), MaterialColors::red.shade(900), body,
                                  Qt::AlignCenter);
    auto* icon = new QLabel(QString(QChar(MaterialIcons::error)), page);
    icon->setFont(MaterialIcons::font(64));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(css(MaterialColors::red.primary())));
    body->addWidget(icon, 0, Qt::AlignHCenter);
    body->addSpacing(16);
    auto* message = new QLabel(errorText(), page);
    message->setObjectName("DebugGameplayError");
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setMaximumWidth(640);
    message->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(css(MaterialColors::red.shade(300))));
    body->addWidget(message, 0, Qt::AlignHCenter);
    body->addSpacing(24);
    auto* retryButton = new QPushButton(page);
    retryButton->setAccessibleName(QStringLiteral("Retry"));
    retryButton->setCursor(Qt::PointingHandCursor);
    auto* retryRow = new QHBoxLayout(retryButton);
    retryRow->setContentsMargins(18, 0, 22, 0);
    retryRow->setSpacing(8);
    auto* retryIcon = new QLabel(QString(QChar(MaterialIcons::refresh)), retryButton);
    retryIcon->setFont(MaterialIcons::font(20));
    auto* retryLabel = new QLabel(QStringLiteral("Retry"), retryButton);
    for (QLabel* part : {retryIcon, retryLabel}) {
        // The labels lie on top of the button and would otherwise take the mouse events; this way
        // presses and hovering reach the button.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        part->setStyleSheet(
            QStringLiteral("color: white; background: transparent; font-size: 15px; font-weight: 500;"));
        retryRow->addWidget(part);
    }
    retryButton->setFixedHeight(40);
    // The button has no text of its own, so its size hint knows nothing of the icon and label; the
    // width is taken from the row instead.
    retryButton->setMinimumWidth(retryRow->sizeHint().width());
    retryButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: none; border-radius: 20px; }"
                       "QPushButton:hover { background: %2; }")
            .arg(css(MaterialColors::deepPurple.shade(500)), css(MaterialColors::deepPurple.shade(400))));
    connect(retryButton, &QPushButton::clicked, this, [this] { _later([this] { retry(); }); });
    body->addWidget(retryButton, 0, Qt::AlignHCenter);
    body->addSpacing(8);
    // A world duel that cannot start leads back to the map it was offered on.
    const bool worldDuel = m_options.popOnGameOver;
    const QString backText = worldDuel ? QStringLiteral("Back to Map") : QStringLiteral("Back to Menu");
    auto* back = new QPushButton(backText, page);
    back->setAccessibleName(backText);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                       " padding: 8px 16px; font-size: 14px; }")
                            .arg(css(MaterialColors::deepPurple.shade(200))));
    connect(back, &QPushButton::clicked, this, [this, worldDuel] {
        if (worldDuel) {
            _later([this] { _leaveWorldDuel(); });
        } else {
            NavExt::toMainMenu(this);
        }
    });
    body->addWidget(back, 0, Qt::AlignHCenter);
    return page;
}

// Dereferences m_controller, which _rebuild guarantees by choosing the match page only when there
// is one.
QWidget* DebugGameplayScreen::_buildMatchPage() {
    MatchPageChoices choices;
    // A world duel's result feeds the campaign: no developer commands there, no new game, and
    // leaving goes back to the map the duel was offered on.
    const bool worldDuel = m_options.popOnGameOver;
    choices.actionPanel = [this, worldDuel](UnifiedGameScreenBody& body) -> MatchActionPanel {
        // Both drop the running match, so mid-match they ask first.
        std::function<void()> onNewGame;
        std::function<void()> onBack;
        if (worldDuel) {
            // The question comes first and the page change is then put off by _later, because the
            // answer still arrives while a widget of this screen is handling it.
            onBack = [this] { _leaveMatchThen([this] { _later([this] { _leaveWorldDuel(); }); }); };
        } else {
            onNewGame = [this] { _leaveMatchThen([this] { _later([this] { newGame(); }); }); };
            onBack = [this] { _leaveMatchThen([this] { NavExt::toMainMenu(this); }); };
        }
        ActionPanelCallbacks callbacks =
            ActionPanelCallbacks::forController(body.controller(), std::move(onNewGame), std::move(onBack), !worldDuel);
        if (worldDuel) {
            callbacks.backLabel = QStringLiteral("Back to Map");
        }
        auto* panel = new DebugGameplayActionPanel(std::move(callbacks));
        UnifiedGameController* controller = &body.controller();
        panel->setController(controller);
        // The second part hands the panel its controller again on each refresh. Both captured
        // pointers are raw, so it must not be called once the page or the controller has been
        // deleted.
        return {panel, [panel, controller] { panel->setController(controller); }};
    };
    // A world duel's result banner offers neither: the page closes with the outcome by itself.
    if (!worldDuel) {
        choices.onRestart = [this] { _later([this] { newGame(); }); };
        choices.onBack = [this] { NavExt::toMainMenu(this); };
    }
    QWidget* body = buildMatchPage(*m_controller, std::move(choices), this);
    // The overlay's parent is the screen and not the match page, so it outlives a change of page.
    // The last check prevents a second one if the match page is built again; _disposeMatch removes
    // it.
    if (m_storyPlayer && storyFactory().makeDialogueOverlay && !m_storyOverlay) {
        m_storyOverlay = storyFactory().makeDialogueOverlay(*m_storyPlayer, this);
    }
    return body;
}

// Both the phase and isGameOver are consulted, so either sign of an ended match is enough to leave
// without a question.
bool DebugGameplayScreen::isMatchInProgress() const {
    const GameState* state =
        m_controller && m_controller->gameManager ? m_controller->gameManager->gameState.get() : nullptr;
    return m_page == Page::match && state != nullptr && state->phase != GamePhase::gameOver && !state->isGameOver();
}

void DebugGameplayScreen::_leaveMatchThen(std::function<void()> action) {
    m_leaveQuestion.leaveThen(this, isMatchInProgress(), std::move(action));
}

// Pops without a value, unlike _closeWithOutcome, and the receiver tells the two apart by that.
void DebugGameplayScreen::_leaveWorldDuel() {
    // Given up: the map takes a page closed without an outcome as the duel lost.
    if (Navigator* navigator = Navigator::of(this); navigator && navigator->currentPage() == this) {
        navigator->pop();
    }
}

// The screen is the timer's context object, so an action still waiting when the screen is
// destroyed is dropped and does not run on a dead pointer.
void DebugGameplayScreen::_later(std::function<void()> action) {
    // Restarts and retries come from buttons on the page they replace: they run once the press
    // has been handled, so the page is never deleted under its own button.
    QTimer::singleShot(0, this, std::move(action));
}

// The page and the overlay are placed by hand and not by a layout, so both must be given the new
// size here.
void DebugGameplayScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_content) {
        m_content->setGeometry(rect());
    }
    if (m_storyOverlay) {
        m_storyOverlay->setGeometry(rect());
    }
}

// Wraps the beats in an episode with a single battle scene, the form the story player's
// loadEpisode takes. Either part may be absent: an empty beat list with post-battle beats still
// gives a complete episode.
StoryEpisode makeDuelEpisode(BattleBeatList battleBeats, std::optional<PostBattleBeats> postBattleBeats) {
    StoryScene scene;
    scene.id = "duel_battle";
    scene.type = SceneType::battle;
    scene.battleBeats = std::move(battleBeats);
    scene.postBattleBeats = std::move(postBattleBeats);
    StoryEpisode episode;
    episode.id = "duel";
    episode.title = "Duel";
    episode.description = "";
    episode.order = 0;
    episode.isDemoContent = false;
    episode.scenes.push_back(std::move(scene));
    return episode;
}

} // namespace zd
