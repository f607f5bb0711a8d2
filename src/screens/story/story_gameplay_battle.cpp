// The battle half of the story player: a battle scene's match under the story's rules, its end and
// what it writes back, and the battle view with the story's action panel.

#include "screens/story/story_gameplay_screen.h"

#include "game/ai/ai_behavior_override.h"
#include "game/ai/ai_personality_manager.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/story/player_vitals.h"
#include "game/story/story_game_bridge.h"
#include "game/story/story_game_event.h"
#include "game/unified/game_mode_config.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/log.h"
#include "screens/debug/scenarios/scenario_definitions.h"
#include "screens/story/story_battle_view.h"
#include "screens/story/widgets/character_sprite.h"
#include "widgets/material_colors.h"
#include "widgets/retired_widget.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace zd {

namespace {

void storyBattleScreenLog(const std::string& text) { logLine("[StoryGameplay] " + text); }

// The seed sits in a function-local static, created on first use. It is returned by reference, so
// the setter below writes the same value that _startBattle reads.
std::optional<uint32_t>& storyBattleTestSeed() {
    static std::optional<uint32_t> seed;
    return seed;
}

} // namespace

// The seed is shared by the whole process, not kept per screen: it applies to each later battle
// until another call replaces it, and std::nullopt clears it. A battle takes it when its
// controller is created, so a call after that point affects the next battle only.
void StoryGameplayScreen::setBattleSeedForTesting(std::optional<uint32_t> seed) { storyBattleTestSeed() = seed; }

// Dresses the opponent as the story's character: the story's name, no title and, if there is a
// picture, its portrait and colour. A null personality or an empty characterId comes back
// unchanged, so the caller need not test for a personality that was not found.
AIPersonalityPtr storyOpponentPersonality(AIPersonalityPtr personality, const std::string& characterId) {
    if (!personality || characterId.empty()) {
        return personality;
    }
    // The changes go into a copy. The personality passed in may be held elsewhere through the same
    // pointer, and must keep its own name and look there.
    auto shown = std::make_shared<AIPersonality>(*personality);
    shown->character.name = stageCharacterName(characterId);
    // The story's name already says who the character is.
    shown->character.title.clear();
    const std::string figure = stageCharacterPicturePath(characterId, "neutral");
    const std::optional<std::string> file = AssetBundle::instance().resolve(figure);
    // The portrait and the colour change together, and only if the neutral picture resolves to a
    // real file. Otherwise the personality's own appearance stays whole.
    if (file && QFileInfo(QString::fromStdString(*file)).isFile()) {
        CharacterAppearance& look = shown->character.appearance;
        look.portraitPath = figure;
        look.isTemp = false;
        // QColor::name() writes "#rrggbb" and drops the alpha, so a colour of 0x80FFE08A is stored
        // as "#ffe08a".
        look.primaryColor = QColor::fromRgba(stageCharacterLook(characterId).color).name().toStdString();
    }
    return shown;
}

// --- Starting ---

QCoro::Task<void> StoryGameplayScreen::_startBattle(StoryScene scene) {
    // Taken before the first co_await: the screen can be destroyed while this coroutine is
    // suspended, and no member may be read after that.
    const LifeGuard alive = m_life.guard();
    if (m_inBattle) {
        // The story reports its battle scene again after each sequence of battle beats: the
        // battle being fought (or handing on its result) is never started a second time.
        const auto& playback = m_storyController->playbackState;
        // Scenes are compared by identity, not by id. With no playback or no current scene this is
        // false, and the call counts as a repeat of the running battle.
        const bool anotherScene = playback && playback->currentScene && playback->currentScene != m_battleSceneRef;
        // Both conditions are needed: a different scene is put off only while the old battle is
        // ending. There is one waiting place, so a later scene replaces one already waiting;
        // _tearDownBattle starts whatever is there.
        if (m_battleCompleting && anotherScene) {
            // The previous battle is still handing its result on: this one starts once the old
            // match is torn down.
            m_pendingBattle = std::move(scene);
            co_return;
        }
        storyBattleScreenLog("Battle already in progress, skipping");
        co_return;
    }
    // Set before the first suspension, so that a second call arriving during the loading below
    // ends in the branch above and does not build another match.
    m_inBattle = true;
    m_scenario.reset();
    m_battleCompleting = false;
    m_battleFadingOut = false;
    m_battleFought = false;
    // Each start takes a new number. Coroutines keep the number they began with and compare it
    // after a wait, which tells them whether the battle they served has been replaced.
    const uint64_t number = ++m_battleNumber;
    m_battleScene = scene;
    m_battleSceneRef = m_storyController->playbackState ? m_storyController->playbackState->currentScene : nullptr;
    m_playerFlowFloor.reset();
    m_opponentFlowFloor.reset();
    m_playerFlowCap.reset();
    m_opponentFlowCap.reset();
    storyBattleScreenLog("Starting battle for scene: " + scene.id);
    rebuild();
    // To be asked after each co_await below. The life guard comes first because the other two
    // tests read members. The number catches a battle that was replaced, m_inBattle one that was
    // torn down with no successor, since a teardown leaves the number as it is.
    const auto current = [this, alive, number] { return alive && m_battleNumber == number && m_inBattle; };

    if (!scene.battleConfig) {
        _failBattle("ERROR: Battle scene has no battleConfig", "Battle scene has no battleConfig");
        co_return;
    }
    const BattleConfig config = *scene.battleConfig;

    try {
        // The personality of the opponent's name.
        AIPersonalityManager& personalities = AIPersonalityManager::instance();
        const std::string personalityId = AIPersonalityManager::mapOpponentToPersonalityId(config.opponent);
        co_await personalities.loadAll();
        if (!current()) {
            co_return;
        }
        // Looked up only after loadAll has finished. A missing personality does not stop the
        // battle: the null pointer is logged and passed on to the mode's configuration.
        AIPersonalityPtr personality = personalities.getPersonality(personalityId);
        if (!personality) {
            storyBattleScreenLog("WARNING: no personality \"" + personalityId + "\" for the opponent \"" +
                                 config.opponent + "\"");
        }

        if (config.battleId) {
            co_await ScenarioLibrary::loadJsonBattles();
            if (!current()) {
                co_return;
            }
            m_scenario = ScenarioLibrary::getById(*config.battleId);
            if (!m_scenario) {
                storyBattleScreenLog("WARNING: battleId \"" + *config.battleId +
                                     "\" not found in ScenarioLibrary — falling back to a standard story battle");
            }
        }

        // Shown as the story's own character: the scenario's, else the battle's opponent.
        const std::string characterId = m_scenario && m_scenario->story && m_scenario->story->opponentCharacterId &&
                                                !m_scenario->story->opponentCharacterId->empty()
                                            ? *m_scenario->story->opponentCharacterId
                                            : config.opponent;

        GameModeConfig modeConfig;
        // m_scenario is empty both when the battle names no battleId and when the id was not
        // found, so both cases end in the standard battle. Only this branch takes singleTileUnits
        // and skipSetup into the mode's configuration.
        if (!m_scenario) {
            const auto& playback = m_storyController->playbackState;
            const std::string title = playback && playback->episode && !playback->episode->title.empty()
                                          ? playback->episode->title
                                          : std::string("Battle");
            modeConfig = GameModeConfig::storyMode(title, storyOpponentPersonality(personality, characterId),
                                                   config.singleTileUnits, config.skipSetup);
        } else {
            const ScenarioDefinition& scenario = *m_scenario;
            storyBattleScreenLog("Loading battle scenario \"" + scenario.id + "\" (" + scenario.name + ")");
            std::optional<std::string> behaviour;
            if (scenario.aiSettings) {
                behaviour = scenario.aiSettings->behaviorOverride;
            }
            // The override goes onto the personality first and the story's name and picture are
            // added afterwards, so the two adjustments do not undo each other. The string_view
            // points into behaviour, which lives until the end of this branch.
            personality = applyAiBehaviorOverride(personality, behaviour ? std::optional<std::string_view>(*behaviour)
                                                                         : std::nullopt);
            if (behaviour) {
                storyBattleScreenLog("AI behaviour override \"" + *behaviour + "\" (" +
                                     std::string(behaviorOverrideLabel(*behaviour)) + ") applied to " + personalityId);
            }
            // Stays empty if the scenario has no story part or its deck id gives no deck;
            // options.aiCards then keeps its default values.
            std::optional<StoryAiDeckCards> deck;
            if (scenario.story) {
                deck = co_await _resolveStoryAiDeck(scenario.story->aiDeckId);
                if (!current()) {
                    co_return;
                }
            }
            ScenarioBattleOptions options;
            options.showPreBattleIntro = true;
            if (deck) {
                options.aiCards.champion = deck->champion;
                options.aiCards.castle = deck->castle;
                options.aiCards.relic = deck->relic;
                options.aiCards.deckCards = deck->cards;
            }
            // The person's saved hp and mana become the champion's starting values.
            // _completeBattle later looks for these values in the controller's config to decide
            // whether the result is written back.
            if (scenario.playerAsChampion) {
                const PlayerVitals vitals = co_await PlayerVitals::load();
                if (!current()) {
                    co_return;
                }
                options.championStartHp = vitals.hp;
                options.championStartMana = vitals.mana;
            }
            // The match gets its own copy of the scenario, so it does not depend on m_scenario,
            // which the teardown clears.
            modeConfig = GameModeConfig::scenarioBattle(storyOpponentPersonality(personality, characterId),
                                                        std::make_shared<const ScenarioDefinition>(scenario),
                                                        std::move(options));
        }

        // The seed and the two callbacks are set before initialize runs, so that they already hold
        // for whatever happens during the start. The callbacks that need a running match follow
        // after it.
        m_battleController = std::make_unique<UnifiedGameController>(std::move(modeConfig));
        UnifiedGameController* controller = m_battleController.get();
        controller->gameSeed = storyBattleTestSeed();
        controller->onEmitEvent = [this](const std::string& name) {
            if (isMounted()) {
                m_storyController->onGameEvent(StoryGameEvent::custom(name));
            }
        };
        controller->onShowMessage = [this](const std::string& text) { _showBattleMessage(text); };

        co_await controller->initialize(m_cardPool);
        // The pointer is compared as well, since a teardown during the wait releases the
        // controller and the local pointer may then be stale. Nothing may be read through it
        // before this test.
        if (!current() || m_battleController.get() != controller) {
            co_return;
        }
        // The controller reports a failed start in its fields, not by raising.
        if (controller->errorMessage) {
            // Thrown into the handler at the end of this method, so a start that fails by report
            // and one that fails by exception take the same way out. m_battleFought is still false
            // here, which keeps rewards and vitals untouched.
            throw std::runtime_error(*controller->errorMessage);
        }
        m_battleFought = true;

        // Built only after initialize, because it needs the match's game manager and turn manager
        // to exist.
        m_bridge = std::make_unique<StoryGameBridge>(*controller->gameManager, *controller->gameManager->turnManager);
        m_bridge->attach(*m_storyController);
        // The bridge's own operations notify no one: a forced result is judged at once.
        m_bridge->onForcedResult = [this](bool) { _checkGameOver(); };

        // The match is read through the member on each call and not captured, so the answer
        // follows the current state. Without a match or a game state input is not blocked; without
        // a setup executor the facts simply carry no sub-phase.
        controller->isInputBlocked = [this] {
            const UnifiedGameController* match = m_battleController.get();
            if (!match || !match->gameManager || !match->gameManager->gameState) {
                return false;
            }
            const SetupExecutor* setup = match->gameManager->setupExecutor();
            const std::optional<SetupSubPhase> subPhase =
                setup ? std::optional<SetupSubPhase>(setup->subPhase) : std::nullopt;
            return isStoryInputBlocked(
                storyInputFacts(match->gameManager->gameState->phase, subPhase, *m_storyController));
        };
        // Only game actions count as something the person did in the story; other kinds of message
        // are passed over.
        controller->onLocalAction = [this](const GameMessage& message) {
            if (const auto* action = message.as<GameActionMessage>()) {
                m_storyController->onPlayerActionPerformed(action->action());
            }
        };

        _applyBattleConfig(config);
        // A briefing is part of the set-up, so a battle that skips the set-up gets none even if
        // its config asks for one.
        if (config.briefing && !config.skipSetup) {
            if (SetupExecutor* setup = controller->gameManager->setupExecutor()) {
                setup->enterBriefing();
            }
        }
        _hookTurnStartForFlowOverride();
        // Connected after the adjustments above, so the end of the battle is first judged on a
        // state that already has the story's flow and starting hand.
        connect(controller, &UnifiedGameController::changed, this, [this] { _checkGameOver(); });
        // The player never sees the mulligan: it ends before the battle view's first paint.
        const bool skipMulligan = std::find(config.disableFeatures.begin(), config.disableFeatures.end(), "mulligan") !=
                                  config.disableFeatures.end();
        if (skipMulligan) {
            controller->gameManager->endMulliganPhase();
        }
        rebuild();

        // Without a set-up the turns start at once and run beside the wait for the intro. With a
        // set-up no turn processing is started here; the other coroutine leads into the champion's
        // placement.
        if (config.skipSetup) {
            detach(_waitForIntroThenMarkReady(), "StoryGameplayScreen intro");
            detach(controller->startTurnProcessing(), "StoryGameplayScreen turns");
        } else {
            detach(_waitForIntroThenEmitSetup(), "StoryGameplayScreen intro");
        }
    } catch (const std::exception& error) {
        // An error from a battle that is no longer current is dropped, since reporting it would
        // end the battle that took its place.
        if (!current()) {
            co_return;
        }
        _failBattle(std::string("Error initializing battle: ") + error.what(),
                    std::string("Error initializing battle: ") + error.what());
    }
}

// The single way out for a battle that cannot start: it logs, shows the message and lets
// _completeBattle move the story on, so the episode does not stay stuck on the battle's scene.
void StoryGameplayScreen::_failBattle(const std::string& consoleLine, const std::string& message) {
    storyBattleScreenLog(consoleLine);
    _showBattleMessage(message);
    // The story goes on as after a victory; nothing was fought, so nothing is rewarded.
    detach(_completeBattle(true), "StoryGameplayScreen battle end");
}

// Serves both failed starts and the controller's own messages. The text shows for 4000 ms; if no
// navigator is found for the screen, it is dropped.
void StoryGameplayScreen::_showBattleMessage(const std::string& text) {
    if (!isMounted()) {
        return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showSnackBar(QString::fromStdString(text), 4000, QColor::fromRgba(MaterialColors::red.primary()));
    }
}

// --- The story's adjustments ---

void StoryGameplayScreen::_applyBattleConfig(const BattleConfig& battleConfig) {
    // The two sources are not mixed. With a scenario, the battle config's playerFlow and
    // opponentFlow are not consulted, not even as a fallback. Caps come from scenarios only, so a
    // standard battle has none.
    if (m_scenario) {
        m_playerFlowFloor = m_scenario->playerFlow;
        m_opponentFlowFloor = m_scenario->aiFlow;
        m_playerFlowCap = m_scenario->playerMaxFlow;
        m_opponentFlowCap = m_scenario->aiMaxFlow;
    } else {
        m_playerFlowFloor = battleConfig.playerFlow;
        m_opponentFlowFloor = battleConfig.opponentFlow;
        m_playerFlowCap.reset();
        m_opponentFlowCap.reset();
    }
    GameState& game = *m_battleController->gameManager->gameState;
    // Applied once now for the state the match starts with; the turn-start hook repeats it later
    // from the same members. player1 is the person and player2 the opponent.
    _applyFlowFloorAndCap(game.player1, m_playerFlowFloor, m_playerFlowCap);
    _applyFlowFloorAndCap(game.player2, m_opponentFlowFloor, m_opponentFlowCap);
    // The forced hand comes from the battle config even when a scenario is played. It concerns
    // player1 only, and an empty list leaves the dealt hand alone.
    if (battleConfig.forceStartingHand && !battleConfig.forceStartingHand->empty()) {
        _applyForcedStartingHand(*battleConfig.forceStartingHand, game.player1, battleConfig.singleTileUnits);
    }
    storyBattleScreenLog("Applied flow: " +
                         storyFlowText(m_playerFlowFloor, m_playerFlowCap, m_opponentFlowFloor, m_opponentFlowCap));
}

void StoryGameplayScreen::_applyFlowFloorAndCap(PlayerState& state, std::optional<int64_t> floor,
                                                std::optional<int64_t> cap) {
    applyFlowFloorAndCap(state, floor, cap);
}

// Wraps the turn-start callback that is already there instead of replacing it. It is meant to run
// once per match: a second call would wrap the first wrapper and apply the limits twice at each
// turn start.
void StoryGameplayScreen::_hookTurnStartForFlowOverride() {
    TurnManager& turns = *m_battleController->gameManager->turnManager;
    std::function<void(Player)> previous = turns.onTurnStartEffects;
    const LifeGuard alive = m_life.guard();
    GameManager* manager = m_battleController->gameManager.get();
    turns.onTurnStartEffects = [this, previous, alive, manager](Player player) {
        // The earlier effects run first, so the floor and the cap act on the Flow those effects
        // leave. They also run when the screen is gone, as only the step after them needs its
        // members.
        if (previous) {
            previous(player);
        }
        if (!alive || !manager->gameState) {
            return;
        }
        GameState& game = *manager->gameState;
        if (player == Player::player1) {
            _applyFlowFloorAndCap(game.player1, m_playerFlowFloor, m_playerFlowCap);
        } else {
            _applyFlowFloorAndCap(game.player2, m_opponentFlowFloor, m_opponentFlowCap);
        }
    };
}

void StoryGameplayScreen::_applyForcedStartingHand(const std::vector<std::string>& cardIds, PlayerState& state,
                                                   bool singleTileUnits) {
    GameState& game = *m_battleController->gameManager->gameState;
    // The game state's own random source is passed on, so anything drawn for the hand comes from
    // the match's sequence and not from a second generator.
    applyForcedStartingHand(cardIds, state, singleTileUnits, m_cardPool, *game.random);
}

QCoro::Task<std::optional<StoryAiDeckCards>>
StoryGameplayScreen::_resolveStoryAiDeck(std::optional<std::string> aiDeckId) {
    // No id means no deck, answered before the catalogue is loaded.
    if (!aiDeckId || aiDeckId->empty()) {
        co_return std::nullopt;
    }
    const InsertionOrderedMap<AiDeck> catalog = co_await loadAiDeckCatalog();
    co_return resolveStoryAiDeck(aiDeckId, catalog, m_cardPool);
}

// --- The pre-battle intro ---

QCoro::Task<void> StoryGameplayScreen::_waitForPreBattleIntroToFinish(UnifiedGameController* controller) {
    const LifeGuard alive = m_life.guard();
    // A QPointer turns null when the controller is destroyed, so a wait that outlasts the match
    // can notice it. The method then returns normally, and its callers must check for themselves
    // that the battle is still theirs.
    const QPointer<UnifiedGameController> match(controller);
    co_await pause(0);
    // The intro's completer may appear a little after the start, so it is looked for up to 10
    // times, 50 ms apart. If it never appears, the wait is about 500 ms here plus 200 ms at the
    // end. With no intro configured, the first round breaks and only the 200 ms remain.
    for (int poll = 0; poll < 10; ++poll) {
        if (!alive || !match || match->preBattleIntroCompleter || !match->config.showPreBattleIntro) {
            break;
        }
        co_await pause(50);
    }
    if (!alive || !match) {
        co_return;
    }
    if (match->showingPreBattleIntro && match->preBattleIntroCompleter &&
        !match->preBattleIntroCompleter->isCompleted()) {
        storyBattleScreenLog("Waiting for pre-battle intro to finish...");
        // A local copy is awaited, so that the wait does not refer into the controller, which may
        // be destroyed before the intro ends.
        const Completer<void> done = *match->preBattleIntroCompleter;
        co_await done;
        storyBattleScreenLog("Pre-battle intro finished");
    }
    co_await pause(200);
}

QCoro::Task<void> StoryGameplayScreen::_waitForIntroThenMarkReady() {
    const LifeGuard alive = m_life.guard();
    if (!m_battleController) {
        co_return;
    }
    // Remembered before the wait: if another battle has begun by the time the intro ends, this one
    // must not mark the new battle's view as ready.
    const uint64_t number = m_battleNumber;
    co_await _waitForPreBattleIntroToFinish(m_battleController.get());
    if (alive && m_battleNumber == number && m_battleController) {
        m_storyController->markBattleUiReady();
    }
}

QCoro::Task<void> StoryGameplayScreen::_waitForIntroThenEmitSetup() {
    const LifeGuard alive = m_life.guard();
    if (!m_battleController) {
        co_return;
    }
    const uint64_t number = m_battleNumber;
    co_await _waitForPreBattleIntroToFinish(m_battleController.get());
    if (!alive || m_battleNumber != number || !m_battleController) {
        co_return;
    }
    m_storyController->markBattleUiReady();
    // The champion's placement is asked for once the mulligan is over and the set-up has begun,
    // never over the mulligan's banner.
    QPointer<UnifiedGameController> match(m_battleController.get());
    // The phase is tested before each wait, so a mulligan that is already over needs no further
    // signal. Each change of the match wakes the loop, whether or not it concerns the mulligan.
    while (match && match->gameManager && match->gameManager->gameState &&
           match->gameManager->gameState->phase == GamePhase::mulligan) {
        co_await qCoro(match.data(), &UnifiedGameController::changed);
        // A match that still exists may no longer be the screen's: the teardown releases the
        // controller first and deletes it on a later step. Hence the comparison with the member.
        if (!alive || m_battleNumber != number || m_battleController.get() != match) {
            co_return;
        }
    }
    // Asked again because the match can leave the mulligan for a phase other than the set-up, and
    // then no placement is requested.
    if (!m_bridge || !match || !match->gameManager || !match->gameManager->gameState ||
        match->gameManager->gameState->phase != GamePhase::setup) {
        co_return;
    }
    m_bridge->emitSetupChampionEvent();
    // A briefing that the story's beats do not end goes on to the placement by itself.
    const SetupExecutor* setup = match->gameManager->setupExecutor();
    if (setup && setup->subPhase == SetupSubPhase::briefing) {
        const bool ended = co_await m_bridge->endBriefingWhenStoryIsQuiet();
        if (!alive || m_battleNumber != number || m_battleController.get() != match) {
            co_return;
        }
        if (ended) {
            // The bridge moves the match on without notifying, so the listeners are told here;
            // otherwise the view would not learn that the briefing is over.
            match->notifyListeners();
        }
    }
}

// --- The end ---

void StoryGameplayScreen::_checkGameOver() {
    // Runs on each change of the match and on a forced result, so it may be called many times.
    // Once the battle is completing it does nothing, and the end is handled once.
    if (!m_battleController || m_battleCompleting || !m_battleController->gameManager ||
        !m_battleController->gameManager->gameState) {
        return;
    }
    if (m_bridge) {
        // Any change of the match may have spent or gained the person's Flow.
        m_bridge->watchPersonFlow();
    }
    // An empty outcome means the battle goes on. The forced result is handed in beside the game
    // state, so one function weighs both.
    const std::optional<bool> outcome = storyBattleOutcome(*m_battleController->gameManager->gameState,
                                                           m_bridge ? m_bridge->forcedResult() : std::nullopt);
    if (outcome) {
        detach(_completeBattle(*outcome), "StoryGameplayScreen battle end");
    }
}

QCoro::Task<void> StoryGameplayScreen::_completeBattle(bool victory) {
    const LifeGuard alive = m_life.guard();
    // Only the first call for a battle passes. The flag is set below before anything is awaited
    // and stays set until the teardown, so a second call during the waits returns here.
    if (m_battleCompleting || !m_inBattle) {
        co_return;
    }
    storyBattleScreenLog(std::string("Battle complete: victory=") + (victory ? "true" : "false"));
    m_battleCompleting = true;
    // From the match's end on, its lessons are over: none fires, and none waits over the result.
    m_storyController->endBattleBeats();
    const uint64_t number = m_battleNumber;
    // The end is judged inside the match's own notification: what follows runs on a later step.
    co_await yieldNow();
    if (!alive || m_battleNumber != number) {
        co_return;
    }

    // The persistent vitals, for a battle that carried them.
    UnifiedGameController* controller = m_battleController.get();
    // Written back only if the battle was fought, began with carried hp or mana, and player1 still
    // has a championUnit. If one of these is missing, the saved vitals are not touched.
    if (controller && m_battleFought && (controller->config.championStartHp || controller->config.championStartMana) &&
        controller->gameManager->gameState && controller->gameManager->gameState->player1.championUnit) {
        const UnitOnBoard& champion = *controller->gameManager->gameState->player1.championUnit;
        // Copied before the wait below: the match may be torn down while the vitals load, and the
        // reference to the champion would then dangle.
        const int64_t hp = champion.currentHp;
        const int64_t mana = champion.currentMana;
        const bool keepHp = controller->config.championStartHp.has_value();
        const bool keepMana = controller->config.championStartMana.has_value();
        // Loaded anew so that values this battle did not carry are preserved. If only
        // championStartHp was set, keepHp is true and keepMana false, and writeBattleVitals is
        // told so.
        PlayerVitals vitals = co_await PlayerVitals::load();
        if (!alive) {
            co_return;
        }
        writeBattleVitals(vitals, hp, mana, keepHp, keepMana, victory);
        co_await vitals.save();
        if (!alive || m_battleNumber != number) {
            co_return;
        }
    }

    // A scenario's rewards, only for a battle that was fought.
    if (m_battleFought && m_scenario && m_scenario->story) {
        // A reference into m_scenario is fine here because nothing is awaited before its last use.
        // The rewards are applied before onBattleComplete, so the story goes on with the new
        // variables and flags.
        const ScenarioStoryMeta& story = *m_scenario->story;
        if (victory) {
            m_storyController->applyBattleRewards(story.onWinVars, story.onWinFlags);
        } else {
            m_storyController->applyBattleRewards(story.onLoseVars, story.onLoseFlags);
        }
    }

    if (m_battleController) {
        // The match can still change while the story takes over the result; those changes no
        // longer need to be judged. The other callbacks stay in place until the teardown.
        disconnect(m_battleController.get(), &UnifiedGameController::changed, this, nullptr);
    }

    // While this is awaited the story may leave the scene, which tears the battle down and can
    // start the waiting one. The number is therefore compared afterwards; without that, the new
    // battle would be torn down in place of the old.
    co_await m_storyController->onBattleComplete(victory);
    if (!alive) {
        co_return;
    }
    // Usually the story left the battle's scene long before this returns, and the match went then.
    if (m_battleNumber == number && m_inBattle) {
        _tearDownBattle();
    }
}

// Ends the battle once its result has been handed on and the story has moved to another scene. The
// end of the episode counts too, since the battle's scene may then still be the current one.
void StoryGameplayScreen::_maybeTearDownBattle() {
    if (!m_inBattle || !m_battleCompleting || !isMounted()) {
        return;
    }
    const auto& playback = m_storyController->playbackState;
    const bool leftScene = !playback || playback->currentScene != m_battleSceneRef;
    if (leftScene || m_episodeEnded) {
        _tearDownBattle();
    }
}

void StoryGameplayScreen::_tearDownBattle() {
    // The bridge is silenced first but destroyed only after the controller's disposal, so no
    // forced result can start the end of the battle again during the teardown.
    if (m_bridge) {
        m_bridge->onForcedResult = nullptr;
        m_bridge->detach();
    }
    // Cleared before the waiting battle is started at the end: _startBattle would otherwise take
    // it for a repeat and skip it.
    m_inBattle = false;
    m_battleCompleting = false;
    m_battleFadingOut = false;
    _setEndTurnHighlight(false);
    // The view refers to the controller: it goes first, and both on a later step, since the
    // teardown may run inside one of their own events.
    if (m_battleView) {
        retireWidget(m_battleView);
        m_battleView = nullptr;
    }
    if (m_battleController) {
        // After release() the member is null, so checks elsewhere see no match at once, while the
        // object itself lives until the event loop deletes it.
        UnifiedGameController* controller = m_battleController.release();
        disconnect(controller, nullptr, this, nullptr);
        // These callbacks capture the screen. They are emptied before dispose, so nothing that
        // runs during the disposal can call back into it.
        controller->onEmitEvent = nullptr;
        controller->onShowMessage = nullptr;
        controller->isInputBlocked = nullptr;
        controller->onLocalAction = nullptr;
        controller->dispose();
        controller->deleteLater();
    }
    if (m_bridge) {
        // After the controller's disposal: nothing of the match reaches it any more.
        m_bridge.reset();
    }
    m_scenario.reset();
    m_battleScene.reset();
    m_battleSceneRef.reset();
    rebuild();
    if (m_pendingBattle) {
        // Moved out and cleared before the start, because _startBattle runs at once up to its
        // first wait and must find the waiting place empty.
        StoryScene next = std::move(*m_pendingBattle);
        m_pendingBattle.reset();
        detach(_startBattle(std::move(next)), "StoryGameplayScreen battle");
    }
}

// --- The battle view ---

void StoryGameplayScreen::_buildBattleView() {
    // Needs a controller and the battle page, as both are dereferenced without a test. The
    // callbacks lead back to the screen, which keeps ending the turn and leaving the battle in its
    // hands.
    StoryBattleView::Callbacks callbacks;
    callbacks.onEndTurn = [this] { _endTurnPressed(); };
    callbacks.onExit = [this] { detach(_showExitConfirmation(), "StoryGameplayScreen exit"); };
    callbacks.onBack = [this] { NavExt::toMainMenu(this); };
    m_battleView =
        new StoryBattleView(*m_battleController, *m_storyController, std::move(callbacks), m_battlePage, m_timers);
    m_battleView->setGeometry(m_battlePage->rect());
    // A child widget added to a parent that is already visible stays hidden until it is shown
    // explicitly.
    m_battleView->show();
}

void StoryGameplayScreen::rebuildBattleView() {
    if (view() != View::battle) {
        return;
    }
    // The view is created on the first rebuild of a battle and then kept. Later rebuilds only hand
    // it new inputs, so it lasts until the teardown.
    if (m_battleView == nullptr) {
        _buildBattleView();
    }
    StoryBattleView::Inputs inputs;
    inputs.background = m_background;
    // Set before the loop, since each character's configuration is worked out against the current
    // speaker.
    inputs.speakerId = speakerId();
    for (const auto& [id, state] : m_characters.entries()) {
        inputs.characters.emplace_back(id, stateToConfig(state, inputs.speakerId));
    }
    inputs.illustration = m_illustration;
    inputs.highlightedPanel = m_highlightedPanel;
    inputs.flowHighlighted = m_flowHighlighted;
    inputs.fadingOut = m_battleFadingOut;
    inputs.fadeDuration = m_fadeDuration;
    inputs.endTurnHighlighted = m_endTurnHighlighted;
    m_battleView->setInputs(inputs);
}

void StoryGameplayScreen::_endTurnPressed() {
    // The pulse ends before the turn does.
    _setEndTurnHighlight(false);
    if (m_battleController) {
        m_battleController->endTurn();
    }
}

// Switching it on while it is already on restarts the full countdown. The timer ends by calling
// this method with false, so a timeout, a pressed button and the teardown all go through the same
// steps.
void StoryGameplayScreen::_setEndTurnHighlight(bool active) {
    if (active) {
        m_endTurnHighlighted = true;
        // One timer for the screen's life: starting it again replaces the running countdown.
        if (!m_endTurnHighlightTimer) {
            m_endTurnHighlightTimer = m_timers.makeTimer(false, [this] {
                if (isMounted()) {
                    _setEndTurnHighlight(false);
                }
            });
        }
        m_endTurnHighlightTimer->start(kEndTurnHighlightMs);
        rebuild();
        return;
    }
    if (m_endTurnHighlightTimer) {
        m_endTurnHighlightTimer->stop();
    }
    m_endTurnHighlighted = false;
    // Checked because switching off can also happen while the screen is not mounted; the flag is
    // then cleared without a rebuild.
    if (isMounted()) {
        rebuild();
    }
}

} // namespace zd
