#pragma once

// Plays one story episode from start to end. The screen owns the episode's story controller and is
// its host: the controller's callbacks describe the stage (background, characters, illustration,
// question, tutorial highlights, battle fade-out) and the screen draws it with the visual-novel
// layers. Soul attack beats run the minigame above the page; a battle scene hands over to the
// battle view. Leaving the page in any way writes the story state at once.

#include "game/ai/ai_personality.h"
#include "game/story/battle_config.h"
#include "game/story/insertion_ordered.h"
#include "game/story/story_battle_rules.h"
#include "game/story/story_beat.h"
#include "game/story/story_controller.h"
#include "game/story/story_episode.h"
#include "game/story/story_playback_state.h"
#include "models/card_model.h"
#include "platform/lifetime.h"
#include "platform/timer_source.h"
#include "screens/debug/scenarios/definitions/scenario_base.h"
#include "screens/story/widgets/character_sprite.h"
#include "screens/story/widgets/illustration_overlay.h"
#include "soul_core/soul_attack_def.h"
#include "soul_core/soul_result.h"
#include "widgets/fullscreen_aware_mixin.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QPushButton;

namespace zd {

class BackgroundLayer;
class CharacterLayer;
class DialogueOverlay;
class QuestionOverlay;
class PlayerState;
class StoryBattleView;
class StoryGameBridge;
class StoryProgressService;
class UnifiedGameController;

// The stage place a position text names: lower-cased, "left", "right", "farleft" or "far_left",
// "farright" or "far_right"; anything else is the centre.
CharacterPosition parsePosition(std::string_view text);
// How a character on stage is drawn: its expression at its place, speaking when it is the speaker.
CharacterDisplayConfig stateToConfig(const CharacterState& state, const std::optional<std::string>& speakerId);

// The hit points kept after a soul attack: what it left, within 1 and the maximum; a soul that fell
// goes on at the maximum.
int64_t storedSoulHp(int64_t resultHp, int64_t maxHp);
// The opponent of a story battle as the match shows it: the personality that plays, under the
// story character's own name and, where the story has a figure of the character, its portrait.
// No personality or no character id: the personality as it is.
AIPersonalityPtr storyOpponentPersonality(AIPersonalityPtr personality, const std::string& characterId);
// The story variable expression that credits an attack's grazes ("name+=3"), or none when the
// attack names no variable or nothing was grazed.
std::optional<std::string> grazeReward(const SoulAttackDef& def, const SoulAttackResult& result);

class StoryGameplayScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kRouteName = "/story-gameplay";
    static constexpr std::chrono::milliseconds kDefaultFadeDuration{1200};

    // Which of the long-lived pages shows.
    enum class View { loading, error, stage, battle };

    // The END TURN tutorial pulse switches itself off after this long.
    static constexpr int kEndTurnHighlightMs = 4000;

    // skipDialogue starts the episode at its first battle scene. The END TURN pulse's timer and
    // the battle's action log take their timers from timers.
    explicit StoryGameplayScreen(std::string episodeId, bool skipDialogue = false, QWidget* parent = nullptr,
                                 TimerSource& timers = TimerSource::real());
    ~StoryGameplayScreen() override;

    // Every story battle's match deals and decides from this seed while it is set (none: a fresh
    // one each time), so an end-to-end run can replay a failure.
    static void setBattleSeedForTesting(std::optional<uint32_t> seed);

    const std::string& episodeId() const { return m_episodeId; }
    bool skipDialogue() const { return m_skipDialogue; }

    View view() const;
    StoryController& storyController() { return *m_storyController; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<std::string>& error() const { return m_error; }
    const std::optional<std::string>& background() const { return m_background; }
    const InsertionOrderedMap<CharacterState>& characters() const { return m_characters; }
    const std::vector<CardModelPtr>& cardPool() const { return m_cardPool; }
    const std::optional<std::string>& highlightedPanel() const { return m_highlightedPanel; }
    bool flowHighlighted() const { return m_flowHighlighted; }
    const IllustrationInputs& illustration() const { return m_illustration; }
    const std::optional<StoryBeat>& pendingQuestion() const { return m_pendingQuestion; }
    bool battleFadingOut() const { return m_battleFadingOut; }
    std::chrono::milliseconds fadeDuration() const { return m_fadeDuration; }
    bool episodeEnded() const { return m_episodeEnded; }
    bool inBattle() const { return m_inBattle; }
    bool endTurnHighlighted() const { return m_endTurnHighlighted; }
    bool battleCompleting() const { return m_battleCompleting; }
    // The running battle's match, bridge, scenario and view (none between battles).
    UnifiedGameController* battleController() const { return m_battleController.get(); }
    StoryGameBridge* bridge() const { return m_bridge.get(); }
    const std::optional<ScenarioDefinition>& scenario() const { return m_scenario; }
    StoryBattleView* battleView() const { return m_battleView; }
    // Each side's Flow floor and cap of the running battle.
    std::optional<int64_t> playerFlowFloor() const { return m_playerFlowFloor; }
    std::optional<int64_t> opponentFlowFloor() const { return m_opponentFlowFloor; }
    std::optional<int64_t> playerFlowCap() const { return m_playerFlowCap; }
    std::optional<int64_t> opponentFlowCap() const { return m_opponentFlowCap; }

    // The pages and the stage's layers (for tests and the rendered check).
    QWidget* loadingPage() const { return m_loadingPage; }
    QWidget* errorPage() const { return m_errorPage; }
    QWidget* stagePage() const { return m_stagePage; }
    QWidget* battlePage() const { return m_battlePage; }
    BackgroundLayer* backgroundLayer() const { return m_backgroundLayer; }
    CharacterLayer* characterLayer() const { return m_characterLayer; }
    IllustrationOverlay* illustrationOverlay() const { return m_illustrationOverlay; }
    DialogueOverlay* dialogueOverlay() const { return m_dialogueOverlay; }
    QuestionOverlay* questionOverlay() const { return m_questionOverlay; }
    QWidget* debugPanel() const { return m_debugPanel; }
    QPushButton* backButton() const { return m_backButton; }
    // The debug panel's lines as shown, top to bottom.
    std::vector<QString> debugLines() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _setupCallbacks();
    QCoro::Task<void> _loadEpisode();
    QCoro::Task<void> _runSoulAttackBeat(StoryBeat beat);
    void _awardGraze(const SoulAttackDef& def, const SoulAttackResult& result);
    // Clears the panel and Flow highlights once no battle beat plays any more.
    void _endBattleHighlightsWithTheirBeats();
    void _routeHighlight(const std::string& target, bool active);
    QCoro::Task<void> _showExitConfirmation();
    QCoro::Task<void> _handleEpisodeComplete(StoryEpisode episode, bool victory);
    QCoro::Task<void> _showCompletionDialog(StoryEpisode episode, bool victory);
    void _onStateChanged();
    void _submitQuestion(const std::string& answer);

    // The battle of a battle scene (story_gameplay_battle.cpp).
    QCoro::Task<void> _startBattle(StoryScene scene);
    QCoro::Task<void> _completeBattle(bool victory);
    void _checkGameOver();
    // A battle that could not be fought: its console line and a red snack bar, then it ends as a
    // victory.
    void _failBattle(const std::string& consoleLine, const std::string& message);
    // Tears the finished match down once the story has left its scene or the episode has ended.
    void _maybeTearDownBattle();
    void _tearDownBattle();
    void _applyBattleConfig(const BattleConfig& battleConfig);
    void _applyFlowFloorAndCap(PlayerState& state, std::optional<int64_t> floor, std::optional<int64_t> cap);
    void _hookTurnStartForFlowOverride();
    void _applyForcedStartingHand(const std::vector<std::string>& cardIds, PlayerState& state, bool singleTileUnits);
    QCoro::Task<std::optional<StoryAiDeckCards>> _resolveStoryAiDeck(std::optional<std::string> aiDeckId);
    QCoro::Task<void> _waitForPreBattleIntroToFinish(UnifiedGameController* controller);
    QCoro::Task<void> _waitForIntroThenMarkReady();
    QCoro::Task<void> _waitForIntroThenEmitSetup();
    void _buildBattleView();
    void _setEndTurnHighlight(bool active);
    void _endTurnPressed();
    void _showBattleMessage(const std::string& text);
    void rebuildBattleView();
    // The battle view shows once the battle's controller has loaded.
    bool battleViewReady() const;

    void buildPages();
    QWidget* buildLoadingPage();
    QWidget* buildErrorPage();
    QWidget* buildStagePage();
    // Brings every page and layer up to the state.
    void rebuild();
    void rebuildStage();
    void rebuildDebugPanel();
    // The page the question and the debug panel lie on: the battle's while it shows.
    QWidget* overlayHost() const;
    void layoutStage();
    // The current beat's speaker, or none.
    std::optional<std::string> speakerId() const;
    // Whether the callbacks may still change what is shown.
    bool isMounted() const { return m_life.isAlive(); }

    std::string m_episodeId;
    bool m_skipDialogue;

    std::unique_ptr<StoryController> m_storyController;
    StoryProgressService& m_progress;
    // Set once loading gave the controller the service's state: only then does leaving hand the
    // controller's state back, so a failed load never overwrites the saved progress.
    bool m_controllerHoldsProgress = false;

    bool m_isLoading = true;
    std::optional<std::string> m_error;
    std::optional<std::string> m_background;
    InsertionOrderedMap<CharacterState> m_characters;
    std::vector<CardModelPtr> m_cardPool;
    bool m_episodeEnded = false;
    std::optional<std::string> m_highlightedPanel;
    bool m_flowHighlighted = false;
    IllustrationInputs m_illustration;
    std::optional<StoryBeat> m_pendingQuestion;
    bool m_battleFadingOut = false;
    std::chrono::milliseconds m_fadeDuration = kDefaultFadeDuration;

    // The running battle.
    bool m_inBattle = false;
    bool m_battleCompleting = false;
    std::unique_ptr<UnifiedGameController> m_battleController;
    std::unique_ptr<StoryGameBridge> m_bridge;
    std::optional<ScenarioDefinition> m_scenario;
    // The scene whose battle runs, its config, and whether its match was ever built.
    std::optional<StoryScene> m_battleScene;
    std::shared_ptr<const StoryScene> m_battleSceneRef;
    bool m_battleFought = false;
    // Counts the battles, so a completion finds out whether its battle still runs.
    uint64_t m_battleNumber = 0;
    // A battle request that came while the previous battle completed.
    std::optional<StoryScene> m_pendingBattle;
    StoryBattleView* m_battleView = nullptr;
    bool m_endTurnHighlighted = false;
    std::unique_ptr<Timer> m_endTurnHighlightTimer;
    TimerSource& m_timers;
    std::optional<int64_t> m_playerFlowFloor;
    std::optional<int64_t> m_opponentFlowFloor;
    std::optional<int64_t> m_playerFlowCap;
    std::optional<int64_t> m_opponentFlowCap;

    QWidget* m_loadingPage = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_stagePage = nullptr;
    QWidget* m_battlePage = nullptr;
    BackgroundLayer* m_backgroundLayer = nullptr;
    CharacterLayer* m_characterLayer = nullptr;
    IllustrationOverlay* m_illustrationOverlay = nullptr;
    DialogueOverlay* m_dialogueOverlay = nullptr;
    QuestionOverlay* m_questionOverlay = nullptr;
    QWidget* m_debugPanel = nullptr;
    QPushButton* m_backButton = nullptr;

    FullscreenAwareMixin m_fullscreen;
    // Declared last: it ends first, before any member a coroutine might reach.
    Lifetime m_life;
};

} // namespace zd
