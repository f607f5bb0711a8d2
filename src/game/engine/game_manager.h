#pragma once

#include "game/ai/ai_config.h"
#include "game/card_activation_manager.h"
#include "game/chain/chain_controller.h"
#include "game/chain/continuous_socket_system.h"
#include "game/core/systems/activated_ability_system.h"
#include "game/core/systems/aura_system.h"
#include "game/core/systems/battle_turn_trigger_system.h"
#include "game/core/systems/draw_vfx_info.h"
#include "game/engine/battle_action_executor.h"
#include "game/engine/card_activation_executor.h"
#include "game/engine/combat_executor.h"
#include "game/engine/game_start_executor.h"
#include "game/engine/item_system_executor.h"
#include "game/engine/legal_targets.h"
#include "game/engine/match_context.h"
#include "game/engine/setup_executor.h"
#include "game/engine/side_player.h"
#include "game/engine/summon_executor.h"
#include "game/engine/turn_manager.h"
#include "game/pathfinding/pathfinder.h"
#include "game/response_manager.h"
#include "game/spells/special_spell_effects.h"
#include "game/spells/spell_effect_executor.h"
#include "models/card_model.h"
#include "platform/random.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class AIController;
class AnimationOrchestrator;
class GameAnimationHelper;
class GameState;
class HitsplatController;
class SocketNotificationController;
class UnitOnBoard;
class UnitOverlayController;
class VfxController;

// The named arguments of GameManager::initializeGame.
struct InitializeGameOptions {
    // The side that setup and the debug computer player treat as the computer.
    Player aiPlayer = Player::player2;
    std::optional<int> boardHeight;
    std::optional<int> boardWidth;
    // No starting walls.
    bool customMap = false;
    // Places the computer sides at once when setup begins, and builds the computer player.
    bool debugMode = false;
    // A networked match: the mulligan and setup are handed over per side.
    bool isMultiplayer = false;
    // The board's map (start-up reads the default one and the match controller passes it on);
    // without one the built-in board.
    OptionalJson mapJson;
    CardModelPtr player1Castle;
    std::optional<bool> player1IsAI;
    CardModelPtr player2Castle;
    std::optional<bool> player2IsAI;
    CardModelPtr wallCard;
};

// The composition root of one match and the only way to change it. The constructor builds
// what does not depend on the players and the board (the turn loop, the response windows,
// the card activation queue, the rule systems, the per-match presentation controllers);
// initializeGame builds the game state, the match context and the executors of one match and
// leaves it in the mulligan phase. The match then passes the mulligan and the setup placements,
// after which startTurnProcessing runs the turn loop until the game is over.
//
// Everything the two programs of a networked match must agree on draws from the one match
// generator, which the game state holds: seeded by setRandomSeed (or from a seed that
// initializeGame chooses and records when none was set), it shuffles the decks, and every
// random rule reads it from the match when it runs.
//
// The fields below are what the match controller, the screens and the computer player reach;
// the rest of the engine is behind accessors and the actions.
class GameManager {
    // Declared first, so they outlive everything of a match that is built on them.
    std::optional<uint32_t> m_seed;
    // Null until a seed is set or chosen; the game state holds the same generator.
    std::shared_ptr<SeededRandom> m_random;
    AIConfig m_aiConfig = AIConfig::engineDefault();
    std::unique_ptr<ResponseManager> m_responseManager;
    std::unique_ptr<ChainController> m_chainController;
    std::unique_ptr<AuraSystem> m_auraSystem;
    std::unique_ptr<BattleTurnTriggerSystem> m_battleTurnTriggerSystem;
    std::unique_ptr<HitsplatController> m_hitsplatController;
    std::unique_ptr<SocketNotificationController> m_socketNotificationController;
    std::unique_ptr<VfxController> m_vfxController;
    std::unique_ptr<AnimationOrchestrator> m_animationOrchestrator;

public:
    // How long the battle-turn triggers stay on show.
    static constexpr int64_t kTriggerDisplayPauseMs = 400;

    GameManager();
    ~GameManager();
    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    // Set by initializeGame (a new one for every call); null before.
    std::unique_ptr<GameState> gameState;
    std::unique_ptr<TurnManager> turnManager;
    // The engine's own computer player of a debug match; null otherwise.
    std::unique_ptr<AIController> aiController;
    std::unique_ptr<CardActivationManager> activationManager;
    // The passive and start-of-turn effects of face-up continuous sockets.
    std::unique_ptr<ContinuousSocketSystem> continuousSocketSystem;
    std::unique_ptr<GameAnimationHelper> animationHelper;
    // Owned by the match controller; null without one. Read by initializeGame, so it is
    // attached before the match is built.
    UnitOverlayController* unitOverlayController = nullptr;
    // Attacks and what they kill (the screen sets its viewer query); rebuilt by initializeGame.
    std::unique_ptr<CombatExecutor> combatExecutor;
    // Card plays from the hand or a socket, and the placement of summoned units.
    std::unique_ptr<CardActivationExecutor> cardActivationExecutor;
    // Items on units.
    std::unique_ptr<ItemSystemExecutor> itemSystemExecutor;
    // Battle abilities, the automatic battle turns (the screen sets their walk) and the
    // match's token cards.
    std::unique_ptr<BattleActionExecutor> battleActionExecutor;
    // Its use counts are emptied at the start of every player turn.
    ActivatedAbilitySystem activatedAbilitySystem{AbilityUsageTracker{}, consoleRuleLog()};
    // Called, not awaited, once setup is complete and the match has entered the draw phase.
    std::function<void()> onGameStarted;
    // A castle or unit turn-start draw with a notification to show.
    std::function<void(const DrawVfxInfo&, Player)> onDrawNotification;

    // --- The engine's parts, for the match controller and the screens ---
    // The match's seed: the one set, or the one initializeGame chose; nothing before either.
    std::optional<uint32_t> seed() const { return m_seed; }
    // The match generator, read-only: only the match draws from it.
    std::shared_ptr<const SeededRandom> random() const { return m_random; }
    const AIConfig& aiConfig() const { return m_aiConfig; }
    ResponseManager& responseManager() const { return *m_responseManager; }
    // Owns the effect resolver.
    ChainController& chainController() const { return *m_chainController; }
    HitsplatController* hitsplatController() const { return m_hitsplatController.get(); }
    SocketNotificationController* socketNotificationController() const { return m_socketNotificationController.get(); }
    VfxController* vfxController() const { return m_vfxController.get(); }
    AnimationOrchestrator* animationOrchestrator() const { return m_animationOrchestrator.get(); }
    // The executors of the current match; null before initializeGame.
    SetupExecutor* setupExecutor() const { return m_setupExecutor.get(); }
    GameStartExecutor* gameStartExecutor() const { return m_gameStartExecutor.get(); }
    const SummonExecutor* summonExecutor() const { return m_summonExecutor.get(); }
    // A spell's on-play effects; the special ones run through the special spell effects.
    SpellEffectExecutor* spellEffectExecutor() const { return m_spellEffectExecutor.get(); }

    // Who decides for a side that the local human does not play (the computer opponent, the
    // remote player, a headless driver); null gives the side back to the local human and the
    // turn loop's computer-player hooks. Kept across matches until replaced.
    void setSidePlayer(Player side, std::shared_ptr<SidePlayer> player);
    SidePlayer* sidePlayer(Player side) const;

    // A new generator seeded with the value; a match already built draws from it from now on.
    void setRandomSeed(uint32_t value);
    void setAIConfig() { m_aiConfig = AIConfig::matchBasic(); }

    // Builds the match: shuffles both decks in place with the match generator, builds both
    // sides and the game state, places the starting walls (unless customMap), deals four
    // cards each and Flow 3 of 10, builds and wires the executors. Calling it again replaces
    // the game state and every executor and resets the turn loop and the activation queue.
    void initializeGame(CardModelPtr player1Champion, std::vector<CardModelPtr>& player1Deck,
                        const std::string& player1Name, CardModelPtr player2Champion,
                        std::vector<CardModelPtr>& player2Deck, const std::string& player2Name,
                        InitializeGameOptions options = {});

    // Marks the mulligan done (in a networked match for the local side only) and enters setup
    // once both sides are done. Nothing outside the mulligan phase.
    void endMulliganPhase();
    QCoro::Task<void> startTurnProcessing();
    // The turn loop's rules of a played match, over the lighter ones a match is built with: the
    // start of a side's turn (ability uses renewed, start-of-turn socket effects and passive
    // modifiers, castle and unit turn-start effects, aura heals), the end-of-turn chain, the
    // battle-turn-start effects and the battle phase's end. Every program of a networked match
    // (the match controller, the headless bot, the server's replica) installs these after each
    // initializeGame, so all of them run one rule set; a caller may wrap a hook it needs to see.
    void installPlayedMatchTurnRules();
    // Ends the match when the win condition names a winner.
    void checkGameOver();
    void recalculateAuras();
    AuraHealResult processAuraHeals(Player player);
    // A unit's battle-turn-start triggers; a short pause shows them when any ran.
    QCoro::Task<void> processBattleTurnStartEffects(std::shared_ptr<UnitOnBoard> unit);
    // The battle-phase-end triggers of every unit, likewise.
    QCoro::Task<void> processBattlePhaseEndEffects();
    // player1's name for player1, player2's for any other side.
    std::string getPlayerName(Player player) const;

    // Setup actions, forwarded to the setup executor; refusals as its texts.
    std::optional<std::string> placeChampionDuringSetup(const Position& position,
                                                        std::optional<Player> forPlayer = std::nullopt);
    std::optional<std::string> placeCastleDuringSetup(const Position& position,
                                                      std::optional<Player> forPlayer = std::nullopt);
    std::optional<std::string> placeKingDuringSetup();
    std::vector<Position> getValidChampionPositions() const;
    std::vector<Position> getValidCastlePositions() const;
    SetupSubPhase setupSubPhase() const;

    // Attacks, forwarded to the combat executor; refusals as its texts.
    std::optional<std::string> attackWithUnit(std::shared_ptr<UnitOnBoard> attacker,
                                              std::shared_ptr<UnitOnBoard> target,
                                              const std::optional<std::string>& manifest = std::nullopt);
    QCoro::Task<std::optional<std::string>> attackWithUnitAnimated(std::shared_ptr<UnitOnBoard> attacker,
                                                                   std::shared_ptr<UnitOnBoard> target,
                                                                   std::optional<std::string> manifest = std::nullopt);
    // Item actions, forwarded to the item executor; refusals as its texts.
    std::optional<std::string> equipItemToUnit(const CardModelPtr& card, const std::shared_ptr<UnitOnBoard>& unit);
    std::optional<std::string> unequipItemFromUnit(const std::shared_ptr<UnitOnBoard>& unit, int64_t slot);
    std::optional<std::string> useItemAbility(const std::shared_ptr<UnitOnBoard>& unit, int64_t slot);

    // Card plays for the current player, forwarded to the card activation executor; the unit of
    // a resolved unit card played without a cell is placed through placeUnitAfterCast.
    std::optional<std::string> startCardActivation(const CardModelPtr& card, StartActivationOptions options = {});
    std::optional<std::string> resolveCurrentActivation();
    std::optional<std::string> placeUnitAfterCast(const CardModelPtr& card, const Position& position);
    // One-step plays of the current player's hand, outside the card activation queue.
    // Sets a trap card face down on a tile for its effective cost.
    std::optional<std::string> placeTrap(const CardModelPtr& card, const Position& position);
    // A unit (placed at position), spell or trap card in the main phase, for its base cost.
    std::optional<std::string> playCard(const CardModelPtr& card, const Position& position);
    // The side throws the card away: it leaves the side's hand for its discard pile and nothing
    // else changes (no Flow, no effect, no log entry). Refused when the side has no state or the
    // card is not in its hand.
    std::optional<std::string> discardFromHand(Player player, const CardModelPtr& card);
    // A networked side throws cards away only when the rules ask it to: at the end of its own
    // main phase, down to the hand limit (count cards at most). "Not allowed now" otherwise.
    // Discards that pay a cost travel with the play they pay for.
    std::optional<std::string> checkHandLimitDiscard(Player player, std::size_t count) const;
    // The current player turns the continuous card face down in its socket slot face up, paying
    // the card's effective cost; what the face-up card then does is the socket system's.
    std::optional<std::string> turnSocketFaceUp(Player player, int64_t slot);

    // --- Moves, attack queries, tile upgrades, activated abilities and turn control
    // (game_manager_actions.cpp) ---
    // Every action may arrive from a network peer, so each first checks that its unit is on the
    // board and alive, and that a unit bound to an owner belongs to the side that acts.

    bool isInSetup() const;
    bool isInMulliganPhase() const;
    std::optional<CardActivationDisplayInfo> getActivationDisplayInfo(Player viewer) const;
    // The current player takes down one of its own walls in the main phase.
    std::optional<std::string> demolishWall(std::shared_ptr<UnitOnBoard> wall);
    void skipBattleAction();
    void completeBattleAction();
    std::vector<std::shared_ptr<UnitOnBoard>> battleOrder() const;
    int64_t currentBattleIndex() const;
    // Ends the local human's main phase; nothing in the setup or once the game is over.
    void endTurn();

    // The acting unit walks to a cell it can reach this battle turn; vision and auras follow.
    std::optional<std::string> moveUnit(std::shared_ptr<UnitOnBoard> unit, const Position& target);
    // The route to a cell for a unit that can move now, whatever the phase; nothing without one.
    // With asSeenBy, the route that side believes in: units it cannot make out count as absent
    // (the route may then run into one, and the move would be refused).
    std::optional<PathResult> getPathTo(const std::shared_ptr<UnitOnBoard>& unit, const Position& target,
                                        std::optional<Player> asSeenBy = std::nullopt) const;
    // The cells the acting unit may move to. With asSeenBy, the cells that side believes it may
    // move to: units it cannot make out count as absent, so the person's highlights show no hole
    // where a hidden enemy stands. The computer asks without it and keeps its own memory rules.
    std::vector<Position> getValidMovePositions(const std::shared_ptr<UnitOnBoard>& unit,
                                                std::optional<Player> asSeenBy = std::nullopt) const;
    std::vector<std::shared_ptr<UnitOnBoard>> getValidAttackTargets(const std::shared_ptr<UnitOnBoard>& attacker) const;
    // The empty cells with a tile upgrade that the acting unit reaches and its owner sees.
    std::vector<Position> getAttackableTileUpgradePositions(const std::shared_ptr<UnitOnBoard>& unit) const;
    // The acting unit hits the upgrade on a cell with its best manifest for it.
    QCoro::Task<std::optional<std::string>> attackTileUpgrade(std::shared_ptr<UnitOnBoard> unit, Position position);

    std::vector<ActivatedAbility> getUnitActivatedAbilities(const std::shared_ptr<UnitOnBoard>& unit) const;
    // Pays for and carries out one of the unit's activated abilities, with its messages, numbers
    // and effects; an ability that paid mana shows its payoff a moment after its cast effect.
    std::optional<std::string> useActivatedAbility(std::shared_ptr<UnitOnBoard> unit, int64_t abilityIndex,
                                                   CardModelPtr cardToDiscard = nullptr);
    // The cells a "summon_token" ability may put its token on; empty for any other ability.
    std::vector<Position> getValidActivatedAbilityPlacements(const std::shared_ptr<UnitOnBoard>& unit,
                                                             int64_t abilityIndex) const;
    // A "summon_token" ability: the cell, the token id and the token card, and that the token
    // fits there, are checked before anything is paid.
    std::optional<std::string> useActivatedAbilityWithPlacement(std::shared_ptr<UnitOnBoard> unit, int64_t abilityIndex,
                                                                const Position& position,
                                                                CardModelPtr cardToDiscard = nullptr);

    // Battle abilities, forwarded to the battle action executor; refusals as its texts.
    QCoro::Task<std::optional<std::string>> useBattleAbility(std::shared_ptr<UnitOnBoard> unit,
                                                             CardModelPtr discardCard = nullptr,
                                                             std::optional<Position> target = std::nullopt,
                                                             std::optional<int64_t> chosenCostAmount = std::nullopt);
    std::optional<BattleAbility> getUnitBattleAbility(const UnitOnBoard& unit) const;
    BattleAbilityCheckResult canUseBattleAbility(const UnitOnBoard& unit) const;
    std::vector<std::shared_ptr<UnitOnBoard>> getBattleAbilityTargets(const UnitOnBoard& unit) const;
    std::vector<std::shared_ptr<UnitOnBoard>> getBattleAbilityHealTargets(const UnitOnBoard& unit) const;
    std::vector<Position> getBattleAbilityPlacements(const UnitOnBoard& unit) const;
    std::vector<Position> getBattleAbilityLinePositions(const UnitOnBoard& unit) const;
    QCoro::Task<void> processEndOfBattlePhaseEffects();
    // The match's token cards, which battle abilities and spells summon from; only after
    // initializeGame (before it, registering does nothing and every lookup finds nothing).
    void registerTokenCards(const std::vector<CardModelPtr>& cards);
    CardModelPtr getTokenCardById(const std::string& id) const;
    const TokenCardRegistry* tokenCardRegistry() const;
    // What the side may aim a card at as it sees the board now (legal_targets.h): the screen,
    // the computer and the check of a peer's play all ask here.
    LegalTargets legalTargets(Player side) const;
    std::vector<Position> legalSpellPlacementCells(const CardModel& card, Player side) const;
    // The play's targets against those sets: "Invalid target" for one outside them.
    std::optional<std::string> checkCardTargets(const CardModel& card, const CardActivationTargets& targets,
                                                Player side) const;

private:
    // --- The steps of initializeGame ---
    // The turn loop and the activation queue start afresh, and the previous match's executors,
    // context and computer player go, before anything of the new match is built.
    void _discardPreviousMatch();
    // The generator the match draws from; when no seed was set, one is chosen here and recorded.
    SeededRandom& _matchGenerator();
    // Starting walls (unless customMap), four cards each, Flow 3 of 10, player1 to act.
    void _dealOpening(const InitializeGameOptions& options);
    // The context every executor of the match is built on, with the match's hooks.
    void _buildContext();
    void _buildExecutors(const InitializeGameOptions& options);
    // The turn loop's hooks into this match's executors and rule systems.
    void _wireTurnLoop();

    // --- Mulligan, setup and the game's start ---
    void _transitionToSetupPhase();
    void _aiAutoPlaceSetup();
    // The setup-complete hook: game-start effects, the starting Flow bonus, the draw phase.
    void _startGame();
    void _clearBuffDebuffOverlays(const UnitOnBoard& unit);

    // --- One-step plays (game_manager_card_play.cpp) ---
    std::optional<std::string> _playUnit(const CardModelPtr& card, const Position& position);
    void _playSpell(const CardModelPtr& card);
    void _playTrap(const CardModelPtr& card);

    // The messages, log entries, visual effects and floating numbers of an activated ability
    // that was used.
    void _showActivatedAbility(const UnitOnBoard& unit, const AbilityUseResult& result);
    // Game not initialized, or the unit is absent from the board or dead: the refusal.
    std::optional<std::string> _checkUnitOnBoard(const std::shared_ptr<UnitOnBoard>& unit) const;
    // That, a unit of the side that does not act, or an ability the unit may not use now.
    std::optional<std::string> _checkAbilityUse(const std::shared_ptr<UnitOnBoard>& unit, int64_t abilityIndex) const;
    // The local side of a networked match: the only side not flagged as remote, or none.
    std::optional<Player> localSide() const;

    // Built on the game state; the executors below are built on it.
    std::unique_ptr<MatchContext> m_context;
    std::unique_ptr<SetupExecutor> m_setupExecutor;
    // The winner has been told (message and log line) for this match.
    bool m_gameOverReported = false;
    std::unique_ptr<GameStartExecutor> m_gameStartExecutor;
    std::unique_ptr<SummonExecutor> m_summonExecutor;
    std::unique_ptr<SpellEffectExecutor> m_spellEffectExecutor;
    std::unique_ptr<SpecialSpellEffects> m_specialSpellEffects;
};

} // namespace zd
