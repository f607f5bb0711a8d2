/*
 * Plays a story episode without its screens: it answers what the StoryController asks from a
 * script and writes what happens into a transcript. play starts the playback; the story's changed
 * signal queues onChanged, which picks choices, performs awaited actions and advances lines. A
 * battle scene starts fightBattle, which sets up a real match for the computer to play, and
 * endMatch hands the result back to the story. Soul attacks run in a simulation with fixed time
 * steps. The work is spread over posted steps and coroutines that can outlive the host, so they
 * check the shared m_alive flag before they touch it again.
 */
#include "support/story_script_host.h"

#include "game/ai/ai_behavior_override.h"
#include "game/ai/ai_personality_manager.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/story/ai_deck.h"
#include "game/story/player_vitals.h"
#include "game/story/story_battle_rules.h"
#include "game/story/story_game_bridge.h"
#include "game/story/story_game_event.h"
#include "game/story/story_variables.h"
#include "game/unified/game_mode_config.h"
#include "game/unified/unified_game_controller.h"
#include "platform/async.h"
#include "platform/number_format.h"
#include "platform/random.h"
#include "screens/debug/scenarios/scenario_definitions.h"
#include "services/soul_attack_library.h"
#include "soul_core/soul_sim.h"
#include "support/test_support.h"

#include <algorithm>
#include <cmath>

namespace zd::test {

namespace {

std::string scriptHostFlag(bool value) { return value ? "true" : "false"; }

} // namespace

StoryScriptHost::StoryScriptHost(StoryController& story, std::vector<CardModelPtr> cardPool, Script script)
    : m_story(story), m_cardPool(std::move(cardPool)), m_script(std::move(script)) {
    StoryController& c = m_story;
    c.onCharacterChanged = [this](const std::string& id, const std::string& expression, const std::string& position,
                                  bool visible) {
        seeBeatOf({BeatType::characterEnter, BeatType::characterExit});
        note("character " + id + " " + expression + " " + position + (visible ? " shown" : " hidden"));
    };
    c.onBackgroundChanged = [this](const std::string& background) {
        seeBeatOf({BeatType::sceneTransition, BeatType::battleFadeOut});
        note("background " + background);
    };
    c.onHighlight = [this](const std::string& target, const std::optional<std::string>& filter, bool show) {
        seeBeatOf({BeatType::tutorialHighlight});
        note("highlight " + target + " " + filter.value_or("-") + " " + scriptHostFlag(show));
    };
    c.onIllustration = [this](const std::string& path, const std::optional<std::string>&, const std::string& position,
                              double, const std::string&, bool show) {
        note("illustration " + path + " " + position + " " + scriptHostFlag(show));
    };
    c.onAction = [this](const std::string& action, const OptionalJson&) -> QCoro::Task<void> {
        // An action or an effect beat is the current one while it calls back.
        seeBeat(m_story.currentBeat());
        note("action " + action);
        co_return;
    };
    c.onGamePause = [this](bool paused) { note("pause " + scriptHostFlag(paused)); };
    c.onSceneComplete = [this](const StoryScene& scene) {
        note("scene " + scene.id + " complete");
        if (scene.type != SceneType::battle) {
            return;
        }
        if (m_inBattle) {
            // Another battle scene, reported while this battle still hands its result on, starts
            // once the story has left the old scene; this battle's own scene starts nothing.
            const auto& playback = m_story.playbackState;
            if (m_battleCompleting && playback && playback->currentScene != m_battleSceneRef) {
                m_pendingBattle = scene;
            }
            return;
        }
        m_inBattle = true;
        m_battleCompleting = false;
        // A coroutine that resumes late compares this number with the one it noted earlier, so the
        // end of one battle cannot close the next.
        ++m_battleNumber;
        // onChanged compares this pointer with the story's current scene to learn that the story
        // has moved on from the battle.
        m_battleSceneRef = m_story.playbackState ? m_story.playbackState->currentScene : nullptr;
        detach(fightBattle(scene), "script host battle");
    };
    c.onEpisodeComplete = [this](const StoryEpisode& episode, bool victory) {
        note("episode " + episode.id + " complete victory=" + scriptHostFlag(victory));
        // Only the first completion counts. The optional holds a value after a defeat too, so play
        // ends its wait in both cases.
        if (!m_completed) {
            m_completed = victory;
        }
    };
    c.onStateChanged = [this] {
        // Noted as the story records them, so the line keeps its place in every run.
        for (const std::string& id : m_story.storyState.triggeredBattleBeats) {
            // insert reports true only for an id not seen before, so further state changes do not
            // repeat the line.
            if (m_triggered.insert(id).second) {
                note("triggered " + id);
            }
        }
    };
    c.onQuestion = [this](const StoryBeat& beat) {
        const std::string variable = beat.questionVariable.value_or("");
        std::string answer;
        // The scripted answer for the variable wins; without one the first option is taken.
        if (const auto it = m_script.answers.find(variable); it != m_script.answers.end()) {
            answer = it->second;
        } else if (beat.questionOptions && !beat.questionOptions->empty()) {
            answer = beat.questionOptions->front().value;
        }
        note("question " + variable + " = " + answer);
        // Submitted from a posted step, so the story's callback has returned before the answer
        // reaches it.
        later([this, answer] { m_story.submitQuestion(answer); });
    };
    c.onBattleFadeOut = [this](const std::optional<std::string>& background, int64_t ms) {
        seeBeatOf({BeatType::battleFadeOut});
        note("fade out " + background.value_or("-") + " " + formatNumber(ms));
    };
    c.onSoulAttack = [this](const StoryBeat& beat) { detach(runSoulAttack(beat), "script host soul"); };
    // The story notifies before it begins to wait: the answer is looked for on the next step, queued
    // behind the notification, so it comes at the same point of every run.
    connect(&m_story, &StoryController::changed, this, [this] { later([this] { onChanged(); }); });
}

StoryScriptHost::~StoryScriptHost() {
    *m_alive = false;
    // With m_alive already false, endMatch takes down even an undecided match and returns before
    // it would report a result to the story.
    endMatch();
    StoryController& c = m_story;
    // The story is only referenced here and can live on after the host, while these callbacks
    // capture this; none may stay behind.
    c.onCharacterChanged = nullptr;
    c.onBackgroundChanged = nullptr;
    c.onHighlight = nullptr;
    c.onIllustration = nullptr;
    c.onAction = nullptr;
    c.onGamePause = nullptr;
    c.onSceneComplete = nullptr;
    c.onEpisodeComplete = nullptr;
    c.onStateChanged = nullptr;
    c.onQuestion = nullptr;
    c.onBattleFadeOut = nullptr;
    c.onSoulAttack = nullptr;
}

void StoryScriptHost::note(std::string line) { m_transcript.push_back(std::move(line)); }

// Runs fn on a later pass of the event loop, unless the host has gone by then. The posted step
// holds its own share of the flag, so the check works after the host is destroyed.
void StoryScriptHost::later(std::function<void()> fn) {
    postToLoop([alive = m_alive, fn = std::move(fn)] {
        if (*alive) {
            fn();
        }
    });
}

// Records a beat once while it stays current, however many callbacks, signals and redraws meet it.
// Only the last beat is remembered, by pointer, so a beat that comes back after another one is
// noted again.
void StoryScriptHost::seeBeat(const StoryBeatPtr& beat) {
    if (!beat || beat == m_lastBeat) {
        return;
    }
    m_lastBeat = beat;
    m_beatKinds.insert(beat->type);
    // What a screen shows of a beat that only holds.
    if (beat->type == BeatType::cameraFocus && beat->focusTarget) {
        note("focus " + *beat->focusTarget);
    } else if (beat->type == BeatType::battleCommentary && beat->text) {
        note("commentary " + substituteVars(*beat->text, m_story.storyState.variables));
    } else if (beat->type == BeatType::emoteBubble && beat->emoteType) {
        note("emote " + *beat->emoteType);
    }
}

void StoryScriptHost::seeBeatOf(std::initializer_list<BeatType> kinds) {
    // A callback of a beat that does not wait: its beat is the current one only while it calls.
    const StoryBeatPtr beat = m_story.currentBeat();
    // A callback raised while a beat of some other kind is current records no beat.
    if (beat && std::find(kinds.begin(), kinds.end(), beat->type) != kinds.end()) {
        seeBeat(beat);
    }
}

// Looks at the current beat and posts itself again until finished() holds. This polling catches
// beats that only hold and raise no callback the host listens to.
void StoryScriptHost::redraw() {
    if (finished()) {
        return;
    }
    seeBeat(m_story.currentBeat());
    later([this] { redraw(); });
}

// Makes the placement that the open set-up step asks for and returns true when it was made. An
// empty action accepts whichever step is open; a named one must match it. Returns false outside
// the set-up, and while player1IsAI says that the computer places for this side.
bool StoryScriptHost::placeForPerson(std::string_view action) {
    if (!m_match || !m_match->gameManager || !m_match->gameManager->isInSetup()) {
        return false;
    }
    GameManager& manager = *m_match->gameManager;
    SetupExecutor* setup = manager.setupExecutor();
    if (!setup || setup->player1IsAI) {
        return false;
    }
    const auto nearest = [](std::vector<Position> cells, const Position& home) {
        // The computer's rule: the preferred cell, else the valid one nearest to it.
        std::stable_sort(cells.begin(), cells.end(), [&home](const Position& a, const Position& b) {
            const int da = a.distanceTo(home);
            const int db = b.distanceTo(home);
            if (da != db) {
                // Equal distances are settled by row, then column, so the result does not hang on
                // the order in which the valid cells were listed. Cells (2, 5), (2, 3) and (1, 6)
                // at one distance come out as (1, 6), (2, 3), (2, 5).
                return da < db;
            }
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
        return cells;
    };
    if (setup->subPhase == SetupSubPhase::placeChampion && (action.empty() || action == "placeChampion")) {
        note("set-up champion");
        // The king is placed first. A false return from the manager's placement calls is taken as
        // success throughout this method.
        if (!manager.placeKingDuringSetup()) {
            return true;
        }
        // Goes down the sorted cells until the manager accepts one; when it refuses them all, the
        // method returns false.
        for (const Position& cell :
             nearest(setup->getValidChampionPositions(), SetupExecutor::preferredChampionCell(Player::player1))) {
            if (!manager.placeChampionDuringSetup(cell)) {
                return true;
            }
        }
        return false;
    }
    if (setup->subPhase == SetupSubPhase::placeCastle && (action.empty() || action == "placeCastle")) {
        note("set-up castle");
        for (const Position& cell :
             nearest(setup->getValidCastlePositions(), SetupExecutor::preferredCastleCell(Player::player1))) {
            if (!manager.placeCastleDuringSetup(cell)) {
                return true;
            }
        }
    }
    return false;
}

std::string StoryScriptHost::lastLines(std::size_t count) const {
    std::string text;
    // The comparison comes before the subtraction because the sizes are unsigned: 10 lines and a
    // count of 3 start at 7, while 2 lines and a count of 3 start at 0 instead of wrapping round.
    const std::size_t from = m_transcript.size() > count ? m_transcript.size() - count : 0;
    for (std::size_t i = from; i < m_transcript.size(); ++i) {
        text += m_transcript[i] + "\n";
    }
    return text;
}

// Returns the positions of the shown choices in the beat's full list, not in the filtered one: of
// three choices with the second hidden it gives 0 and 2. "flag:x" shows a choice while x is set,
// "!flag:x" while it is not; a choice with no condition, or one of another form, is shown.
std::vector<int64_t> StoryScriptHost::offeredChoices(const StoryBeat& beat, const StoryState& state) {
    std::vector<int64_t> offered;
    if (!beat.choices) {
        return offered;
    }
    for (std::size_t i = 0; i < beat.choices->size(); ++i) {
        const std::optional<std::string>& condition = (*beat.choices)[i]->condition;
        bool shown = true;
        if (condition && condition->starts_with("!flag:")) {
            shown = !state.flags.contains(condition->substr(6));
        } else if (condition && condition->starts_with("flag:")) {
            shown = state.flags.contains(condition->substr(5));
        }
        if (shown) {
            offered.push_back(static_cast<int64_t>(i));
        }
    }
    return offered;
}

// Closes the current battle once the story is done with it. It is reached from onChanged, or from
// the coroutine that reported the result if the story has not moved on by then.
void StoryScriptHost::leaveBattle() {
    // A script that stops after its battle ends here, before a waiting battle could start.
    if (m_script.stopAfterBattle && !m_stoppedAfterBattle) {
        m_stoppedAfterBattle = true;
        m_inBattle = false;
        m_battleCompleting = false;
        note("stopped after the battle");
        m_story.stopPlayback();
        return;
    }
    m_inBattle = false;
    m_battleCompleting = false;
    m_battleSceneRef.reset();
    // Starts the battle scene that onSceneComplete put aside while the last result was being
    // handed on, with a number and scene pointer of its own. After a failure it is not started.
    if (m_pendingBattle && !m_failure) {
        StoryScene next = std::move(*m_pendingBattle);
        m_pendingBattle.reset();
        m_inBattle = true;
        ++m_battleNumber;
        m_battleSceneRef = m_story.playbackState ? m_story.playbackState->currentScene : nullptr;
        detach(fightBattle(std::move(next)), "script host battle");
    }
}

// Answers the one thing the story now waits for, and does nothing when it waits for nothing the
// host handles. A battle that the story has left is closed first, so that a waiting one can begin.
void StoryScriptHost::onChanged() {
    if (m_inBattle && m_battleCompleting) {
        // The story has left the battle's scene: the next battle scene starts a new match.
        const auto& playback = m_story.playbackState;
        if (!playback || playback->currentScene != m_battleSceneRef) {
            leaveBattle();
        }
    }
    if (m_stoppedAfterBattle) {
        return;
    }
    const StoryBeatPtr beat = m_story.currentBeat();
    seeBeat(beat);
    // One answer at a time: a second notification that arrives before the posted answer has run
    // would otherwise answer the same wait twice.
    if (m_answering || !beat) {
        return;
    }
    if (m_story.isChoicePending()) {
        const std::vector<int64_t> offered = offeredChoices(*beat, m_story.storyState);
        // The first offered choice is the default, and a scripted one replaces it only if it is
        // offered too. With 0 and 2 offered, a scripted 2 is taken, but a scripted 1 falls back to
        // 0.
        int64_t index = offered.empty() ? 0 : offered.front();
        if (const auto it = m_script.choices.find(beat->id.value_or(""));
            it != m_script.choices.end() && std::find(offered.begin(), offered.end(), it->second) != offered.end()) {
            index = it->second;
        }
        note("choice " + beat->id.value_or("-") + " " + formatNumber(index));
        m_answering = true;
        later([this, index] {
            // Cleared before the story is called, so that what this answer leads to can be
            // answered in its turn.
            m_answering = false;
            m_story.selectChoice(index);
        });
        return;
    }
    if (m_story.isActionPending() && m_story.playbackState && m_story.playbackState->waitingForActionType) {
        // The person does what the story waits for.
        const std::string action = *m_story.playbackState->waitingForActionType;
        note("act " + action);
        m_answering = true;
        later([this, action] {
            m_answering = false;
            // A placement the story waits for during the set-up is made on the board; the set-up
            // reports it to the story as the screen's would.
            const bool placement = action == "placeChampion" || action == "placeCastle";
            // If no piece could be placed, the action is reported to the story directly, as any
            // other action is.
            if (!placement || !placeForPerson(action)) {
                m_story.onActionPerformed(action);
            }
        });
        return;
    }
    // A line with an autoAdvanceMs of its own is not advanced from here.
    if (m_story.isAdvancePending() && !beat->autoAdvanceMs) {
        note("line " + beat->speaker.value_or("narrator") + ": " +
             substituteVars(beat->text.value_or(""), m_story.storyState.variables));
        m_answering = true;
        later([this] {
            m_answering = false;
            m_story.advanceDialogue();
        });
    }
}

// Builds the match of a battle scene, sees it through the set-up and starts its turns; the result
// comes later through endMatch. The scene is taken by value because the coroutine goes on after
// its caller's copy may be gone.
QCoro::Task<void> StoryScriptHost::fightBattle(StoryScene scene) {
    const std::shared_ptr<bool> alive = m_alive;
    // Leaves the story callback that started the battle before anything is built.
    co_await yieldNow();
    if (!*alive) {
        co_return;
    }
    if (!scene.battleConfig) {
        note("battle " + scene.id + " without a config");
        // A battle without a config counts as won. The flag is set before the story is told, so
        // that onChanged can close the battle as soon as the story leaves the scene.
        m_battleCompleting = true;
        const uint64_t number = m_battleNumber;
        co_await m_story.onBattleComplete(true);
        // onChanged may have closed this battle during the wait, and even have started another;
        // the number tells them apart.
        if (*alive && m_inBattle && m_battleCompleting && m_battleNumber == number) {
            leaveBattle();
        }
        co_return;
    }
    const BattleConfig config = *scene.battleConfig;
    AIPersonalityManager& personalities = AIPersonalityManager::instance();
    const std::string personalityId = AIPersonalityManager::mapOpponentToPersonalityId(config.opponent);
    co_await personalities.loadAll();
    AIPersonalityPtr personality = personalities.getPersonality(personalityId);
    std::optional<ScenarioDefinition> scenario;
    if (config.battleId) {
        co_await ScenarioLibrary::loadJsonBattles();
        scenario = ScenarioLibrary::getById(*config.battleId);
    }
    if (!*alive) {
        co_return;
    }
    GameModeConfig mode;
    if (scenario) {
        std::optional<std::string> behaviour =
            scenario->aiSettings ? scenario->aiSettings->behaviorOverride : std::nullopt;
        personality = applyAiBehaviorOverride(personality,
                                              behaviour ? std::optional<std::string_view>(*behaviour) : std::nullopt);
        ScenarioBattleOptions options;
        options.showPreBattleIntro = true;
        if (scenario->story && scenario->story->aiDeckId) {
            const InsertionOrderedMap<AiDeck> catalog = co_await loadAiDeckCatalog();
            // A deck that cannot be resolved leaves the opponent's card options as they were.
            if (const std::optional<StoryAiDeckCards> deck =
                    resolveStoryAiDeck(scenario->story->aiDeckId, catalog, m_cardPool)) {
                options.aiCards.champion = deck->champion;
                options.aiCards.castle = deck->castle;
                options.aiCards.relic = deck->relic;
                options.aiCards.deckCards = deck->cards;
            }
        }
        // A player who fights as the champion starts with the stored hit points and mana. Setting
        // these options also makes endMatch write the values back after the battle.
        if (scenario->playerAsChampion) {
            const PlayerVitals vitals = co_await PlayerVitals::load();
            options.championStartHp = vitals.hp;
            options.championStartMana = vitals.mana;
        }
        mode = GameModeConfig::scenarioBattle(personality, std::make_shared<const ScenarioDefinition>(*scenario),
                                              std::move(options));
    } else {
        mode = GameModeConfig::storyMode("Battle", personality, config.singleTileUnits, config.skipSetup);
    }
    if (!*alive) {
        co_return;
    }
    // The person's side is dealt as on the screen (the story's champion, its hand and vitals on
    // player 1, the opponent's deck on player 2); the computer then plays it too.
    m_match = std::make_unique<UnifiedGameController>(std::move(mode));
    UnifiedGameController* match = m_match.get();
    // The seed and the event callback are set before initialize, so they are in place for whatever
    // it draws or emits.
    match->gameSeed = m_script.matchSeed;
    match->onEmitEvent = [this](const std::string& name) { m_story.onGameEvent(StoryGameEvent::custom(name)); };
    co_await match->initialize(m_cardPool);
    if (!*alive || m_match.get() != match) {
        co_return;
    }
    // Recording the failure ends the wait in play, which then returns false.
    if (match->errorMessage) {
        m_failure = "the battle of " + scene.id + " did not start: " + *match->errorMessage;
        m_story.stopPlayback();
        co_return;
    }
    match->letComputerPlayLocalSide();
    GameManager& manager = *match->gameManager;
    m_bridge = std::make_unique<StoryGameBridge>(manager, *manager.turnManager);
    m_bridge->attach(m_story);
    m_bridge->onForcedResult = [this](bool) { endMatch(); };

    // A scenario's floors take the place of the scene's own, and caps come from a scenario only.
    const std::optional<int64_t> playerFloor = scenario ? std::optional(scenario->playerFlow) : config.playerFlow;
    const std::optional<int64_t> opponentFloor = scenario ? std::optional(scenario->aiFlow) : config.opponentFlow;
    const std::optional<int64_t> playerCap = scenario ? scenario->playerMaxFlow : std::nullopt;
    const std::optional<int64_t> opponentCap = scenario ? scenario->aiMaxFlow : std::nullopt;
    GameState& game = *manager.gameState;
    // Both sides get their floor and cap now; after this the turn-start callback applies them to
    // the side whose turn begins.
    applyFlowFloorAndCap(game.player1, playerFloor, playerCap);
    applyFlowFloorAndCap(game.player2, opponentFloor, opponentCap);
    if (config.forceStartingHand && !config.forceStartingHand->empty()) {
        applyForcedStartingHand(*config.forceStartingHand, game.player1, config.singleTileUnits, m_cardPool,
                                *game.random);
    }
    // The callback already installed is kept and called first, so its effects still happen and the
    // floor and cap apply to their outcome.
    std::function<void(Player)> previous = manager.turnManager->onTurnStartEffects;
    manager.turnManager->onTurnStartEffects = [this, previous, alive, &manager, playerFloor, playerCap, opponentFloor,
                                               opponentCap, sceneId = scene.id](Player player) {
        if (previous) {
            previous(player);
        }
        if (!*alive || !manager.gameState) {
            return;
        }
        GameState& state = *manager.gameState;
        applyFlowFloorAndCap(player == Player::player1 ? state.player1 : state.player2,
                             player == Player::player1 ? playerFloor : opponentFloor,
                             player == Player::player1 ? playerCap : opponentCap);
        // Keeps the highest turn number reached over all battles of the run.
        m_turns = std::max<int64_t>(m_turns, state.turnNumber);
        if (m_script.forceBattle && m_bridge && !m_bridge->forcedResult()) {
            const bool win = *m_script.forceBattle == "win";
            // Posted so that the battle does not end inside its own turn start. The bridge is
            // looked at again because it may have gone or got a result by the time the step runs.
            later([this, win] {
                if (m_bridge && !m_bridge->forcedResult()) {
                    win ? m_bridge->winBattle() : m_bridge->loseBattle();
                }
            });
        }
        // With maxTurns at 30, turn 30 is still played and the start of turn 31 stops the run. The
        // first failure keeps its text.
        if (state.turnNumber > m_script.maxTurns && !m_failure) {
            m_failure = "the battle of scene " + sceneId + " passed " +
                        formatNumber(static_cast<int64_t>(m_script.maxTurns)) + " turns";
            // With m_failure set, endMatch goes on without an outcome, notes the state of both
            // sides and reports no result to the story.
            later([this] {
                endMatch();
                m_story.stopPlayback();
            });
        }
    };
    // The set-up opens in its briefing as on the screen; the story's beats end it, or it ends
    // by itself once they have played.
    SetupExecutor* setup = manager.setupExecutor();
    const bool briefing = config.briefing && !config.skipSetup && setup;
    if (briefing) {
        setup->enterBriefing();
    }
    if (std::find(config.disableFeatures.begin(), config.disableFeatures.end(), "mulligan") !=
        config.disableFeatures.end()) {
        manager.endMulliganPhase();
    }
    // Each change of the match asks endMatch whether it is decided; until then that call returns
    // without doing anything.
    connect(match, &UnifiedGameController::changed, this, [this] {
        if (m_bridge) {
            m_bridge->watchPersonFlow();
        }
        endMatch();
    });
    m_story.markBattleUiReady();
    // The computer plays the person's turns, but the set-up placements are the person's, as on
    // the screen: the set-up waits for them, and the story hears of each (setupCastle comes only
    // between the person's champion and castle).
    const bool personSetsUp = !config.skipSetup && setup;
    // placeForPerson acts only while player1IsAI is false. After the set-up loop it is set back to
    // true.
    if (setup) {
        setup->player1IsAI = !personSetsUp;
    }
    // Both sides keep their hands; ending the mulligan opens the set-up, which places the
    // opponent by itself.
    game.player1.hasUsedMulligan = true;
    game.player2.hasUsedMulligan = true;
    match->endMulliganPhase();
    if (!config.skipSetup && manager.isInSetup()) {
        note("set-up begins" + std::string(briefing ? " with the briefing" : ""));
        m_bridge->emitSetupChampionEvent();
    }
    if (briefing) {
        // The lambda captures nothing and takes its values as parameters: a coroutine copies its
        // parameters into its own frame, whereas captures would go with the temporary lambda at
        // the first suspension.
        detach(
            [](StoryGameBridge* bridge, std::shared_ptr<bool> alive, StoryScriptHost* host) -> QCoro::Task<void> {
                const bool ended = co_await bridge->endBriefingWhenStoryIsQuiet();
                if (*alive && ended) {
                    host->note("briefing ended by itself");
                }
            }(m_bridge.get(), alive, this),
            "script host briefing");
    }
    // A beat waiting for a placement is answered by making it (onChanged); else the person
    // places once the story has been quiet for a few steps. Bounded in steps, not in time.
    constexpr int kSetupSteps = 20000;
    constexpr int kQuietSteps = 8;
    int quiet = 0;
    for (int step = 0; personSetsUp && manager.isInSetup() && step < kSetupSteps; ++step) {
        co_await yieldNow();
        // endMatch lets go of m_match when the battle is over, so a different pointer means that
        // manager and setup may no longer be used.
        if (!*alive || m_match.get() != match) {
            co_return;
        }
        // The person places nothing while the briefing lasts.
        const bool busy = m_answering || m_story.sequenceCompleter.has_value() || m_story.isAdvancePending() ||
                          m_story.isActionPending() || m_story.isChoicePending() || m_story.isQuestionPending() ||
                          setup->subPhase == SetupSubPhase::briefing;
        // Only an unbroken run counts: seven quiet steps and a busy one place nothing, and the
        // count begins again. After a placement the next also needs eight quiet steps of its own.
        quiet = busy ? 0 : quiet + 1;
        if (quiet >= kQuietSteps) {
            quiet = 0;
            // When nothing can be placed the loop ends early, and the check below records the
            // unfinished set-up as a failure.
            if (!placeForPerson()) {
                break;
            }
        }
    }
    if (personSetsUp) {
        setup->player1IsAI = true;
    }
    // This can lead into endMatch through the changed connection, so the match is checked again
    // before it is used.
    match->notifyListeners();
    if (!*alive || m_match.get() != match) {
        co_return;
    }
    if (manager.isInSetup()) {
        m_failure = "the set-up of the battle of scene " + scene.id + " did not complete";
        m_story.stopPlayback();
        co_return;
    }
    // Not awaited: the end of the match arrives through the changed signal or the bridge's forced
    // result, both of which call endMatch.
    detach(match->startTurnProcessing(), "script host turns");
}

// Ends the match if it is decided, if a failure stopped the run or if the host is being destroyed;
// otherwise it returns at once, so it can be called on every change.
void StoryScriptHost::endMatch() {
    if (!m_match || !m_match->gameManager || !m_match->gameManager->gameState) {
        return;
    }
    const GameState& game = *m_match->gameManager->gameState;
    std::optional<bool> outcome = storyBattleOutcome(game, m_bridge ? m_bridge->forcedResult() : std::nullopt);
    if (!outcome && !m_failure && *m_alive) {
        return;
    }
    const bool victory = outcome.value_or(false);
    // Letting go of the pointer first makes any nested call return at the top, so a match is ended
    // only once.
    UnifiedGameController* match = m_match.release();
    m_battleCompleting = true;
    disconnect(match, nullptr, this, nullptr);
    note("battle " + std::string(victory ? "victory" : "defeat") + " turn " + formatNumber(game.turnNumber));
    if (m_failure) {
        // What the board looked like when the guard stopped the match.
        for (const PlayerState* side : {&game.player1, &game.player2}) {
            note("side " + side->name + ": champion " +
                 (side->championUnit ? formatNumber(side->championUnit->currentHp) : std::string("none")) +
                 ", castle " + (side->castleUnit ? formatNumber(side->castleUnit->currentHp) : std::string("none")) +
                 ", hand " + formatNumber(static_cast<int64_t>(side->hand.size())) + ", deck " +
                 formatNumber(static_cast<int64_t>(side->deck.size())));
        }
    }
    // The config, hit points and mana are copied now because the match is disposed of before
    // finish uses them. A champion that is no longer on the board leaves both values empty.
    const GameModeConfig config = match->config;
    std::optional<int64_t> hp;
    std::optional<int64_t> mana;
    if (game.player1.championUnit) {
        hp = game.player1.championUnit->currentHp;
        mana = game.player1.championUnit->currentMana;
    }
    if (m_bridge) {
        m_bridge->onForcedResult = nullptr;
        m_bridge->detach();
    }
    match->dispose();
    // Deleted later, since this method can be running inside a signal of the match itself.
    match->deleteLater();
    // A failed run or a host on its way out tells the story no result.
    if (!*m_alive || m_failure) {
        m_bridge.reset();
        return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    auto finish = [](StoryScriptHost* host, std::shared_ptr<bool> alive, bool victory, GameModeConfig config,
                     std::optional<int64_t> hp, std::optional<int64_t> mana) -> QCoro::Task<void> {
        co_await yieldNow();
        if (!*alive) {
            co_return;
        }
        // Stored vitals are written only if the battle started from them and the champion was
        // still on the board at its end.
        if ((config.championStartHp || config.championStartMana) && hp) {
            PlayerVitals vitals = co_await PlayerVitals::load();
            writeBattleVitals(vitals, *hp, mana.value_or(0), config.championStartHp.has_value(),
                              config.championStartMana.has_value(), victory);
            co_await vitals.save();
        }
        if (!*alive) {
            co_return;
        }
        // Rewards go in before the story hears that the battle is complete, so the scenes that
        // follow already see the new variables and flags.
        if (config.scenario && config.scenario->story) {
            const ScenarioStoryMeta& story = *config.scenario->story;
            host->m_story.applyBattleRewards(victory ? story.onWinVars : story.onLoseVars,
                                             victory ? story.onWinFlags : story.onLoseFlags);
        }
        host->m_bridge.reset();
        const uint64_t number = host->m_battleNumber;
        co_await host->m_story.onBattleComplete(victory);
        // Usually the story left the battle's scene long before this returns.
        if (*alive && host->m_inBattle && host->m_battleCompleting && host->m_battleNumber == number) {
            host->leaveBattle();
        }
    };
    detach(finish(this, alive, victory, config, hp, mana), "script host battle end");
}

// Runs the beat's attack in the simulation until it is survived, a death is allowed or the retries
// are used up, and then submits the outcome. Hit points carry over from run to run through the
// stored vitals.
QCoro::Task<void> StoryScriptHost::runSoulAttack(StoryBeat beat) {
    const std::shared_ptr<bool> alive = m_alive;
    co_await yieldNow();
    const std::string id = beat.soulAttackId.value_or("");
    const std::shared_ptr<const SoulAttackDef> def = co_await SoulAttackLibrary::load(id);
    if (!*alive) {
        co_return;
    }
    // An attack that cannot be loaded counts as survived, so the story can go on.
    if (!def) {
        note("soul " + id + " unknown survived");
        m_story.submitSoulAttack("survived");
        co_return;
    }
    PlayerVitals vitals = co_await PlayerVitals::load();
    for (int attempt = 0;; ++attempt) {
        // Each run gets a seed of its own, retries included, and the same script repeats them all.
        // With soulSeed 100 and m_soulRuns at 2, this run uses 102 and the next 103.
        const int64_t seed = m_script.soulSeed + m_soulRuns++;
        SoulSim sim(*def, vitals.maxHp, nullptr, false, seed, vitals.hp);
        SeededRandom mover(static_cast<uint32_t>(seed));
        SoulInput input;
        double t = 0;
        double nextTurn = 0;
        while (!sim.result) {
            // Every 0.4 simulated seconds, about 24 ticks, the mover draws a new direction, with
            // -1, 0 or 1 on each axis.
            if (t >= nextTurn) {
                input.move =
                    SoulVec{static_cast<double>(mover.nextInt(3) - 1), static_cast<double>(mover.nextInt(3) - 1)};
                nextTurn += 0.4;
            }
            // The step is fixed at a sixtieth of a second and takes nothing from the wall clock,
            // so a slow machine does not change the outcome.
            sim.tick(input, 1.0 / 60);
            t += 1.0 / 60;
            if (t > m_script.maxSoulSeconds) {
                m_failure = "the soul attack " + id + " of scene " +
                            (m_story.playbackState && m_story.playbackState->currentScene
                                 ? m_story.playbackState->currentScene->id
                                 : std::string("-")) +
                            " passed its time";
                m_story.stopPlayback();
                co_return;
            }
        }
        const SoulAttackResult result = *sim.result;
        m_soulHits += result.hits;
        // As the story player keeps them: a death carries no 0 forward.
        vitals.hp = result.hp > 0 ? std::clamp<int64_t>(result.hp, 1, vitals.maxHp) : vitals.maxHp;
        co_await vitals.save();
        if (!*alive) {
            co_return;
        }
        const bool died = result.outcome == SoulOutcome::died;
        // Adding 1/60 over and over leaves a small rounding error; lround brings the whole tick
        // count back, so a t near 1.5 gives 90.
        const std::string ticks = formatNumber(static_cast<int64_t>(std::lround(t * 60)));
        // A death is passed on to the story only where the beat allows one.
        if (!died || beat.soulAllowFail) {
            const std::string outcome = died ? "died" : "survived";
            note("soul " + outcome + " hits " + formatNumber(result.hits) + " graze " + formatNumber(result.graze) +
                 " after " + ticks + " ticks");
            // The reward is written as an assignment text for the story: a graze count of 5 gives
            // the variable's name followed by "+=5".
            if (def->graze.rewardVar && result.graze > 0) {
                m_story.applyBattleRewards({*def->graze.rewardVar + "+=" + formatNumber(result.graze)}, {});
            }
            m_story.submitSoulAttack(outcome);
            co_return;
        }
        // A death of a beat that may not fail refills the hit points, as the game-over screen
        // does, and the attack runs again; after the last retry the script survives. The grazes
        // of a run that ended in a death are never credited.
        vitals.restore();
        co_await vitals.save();
        if (!*alive) {
            co_return;
        }
        // attempt starts at 0, so the retries come on top of the first run: if kSoulRetries were
        // 2, the attack would run three times at most.
        if (attempt >= kSoulRetries) {
            note("soul died hits " + formatNumber(result.hits) + " after " + ticks + " ticks, survived by the script");
            m_story.submitSoulAttack("survived");
            co_return;
        }
        note("soul died hits " + formatNumber(result.hits) + " after " + ticks + " ticks, retry");
    }
}

// Loads and starts the episode, then spins the event loop until it completes, fails, stops after
// its battle or reaches the limit. Running out of time returns false without setting m_failure; a
// failure returns false even if the episode also completed.
bool StoryScriptHost::play(std::shared_ptr<const StoryEpisode> episode, std::chrono::milliseconds limit) {
    m_story.loadEpisode(std::move(episode));
    detach(m_story.startPlayback(), "script host playback");
    redraw();
    spinUntil([this] { return m_completed.has_value() || m_failure.has_value() || m_stoppedAfterBattle; }, limit);
    return (m_completed.has_value() || m_stoppedAfterBattle) && !m_failure;
}

} // namespace zd::test
