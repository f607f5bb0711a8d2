#pragma once

#include "game/ai/ai_config.h"
#include "game/ai/ai_personality.h"
#include "game/ai/ai_unit_goals.h"
#include "game/ai/threat_heatmap.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "models/card_model.h"
#include "platform/lifetime.h"
#include "platform/random.h"

#include <QCoroTask>

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zd {

class AnimationQueue;
class GameActionMessage;
class GameManager;
class GameState;
class PlayerState;
class SocketedCard;
struct StartActivationOptions;
class UnitOnBoard;
struct ActivatedAbility;
struct AttackChoice;
struct BattleAbility;

// The computer player of one side of a match. It holds no game state of its own: every action
// goes through the match's GameManager, as a human's would. processTurn plays the side's main
// phase through a fixed order of steps, each awaited to its end before the next starts, so a
// later step sees what an earlier one spent, played or summoned. Nothing it does raises an error
// to its caller: failed actions are logged and skipped, and exceptions are caught around each
// step group, around the main phase and around the turn.
class AIController {
public:
    // random is the controller's own source for its chance rolls, never the match generator
    // (whose draws both programs of a networked match share). A personality, when given, sets
    // the configuration whatever config says.
    AIController(Player player, GameManager& manager, SeededRandom random, AIConfig config = {},
                 AIPersonalityPtr personality = nullptr);
    virtual ~AIController();
    AIController(const AIController&) = delete;
    AIController& operator=(const AIController&) = delete;

    // The source a computer side rolls with: derived from the match seed and the side, so a
    // seeded match between computers repeats; from the operating system without a seed.
    static SeededRandom randomFor(std::optional<uint32_t> matchSeed, Player side);

    const Player aiPlayer;
    GameManager& gameManager;
    SeededRandom random;
    AIConfig config;
    // Reset by processTurn, counted by the summon step against config.maxUnitsPerTurn.
    int64_t unitsSummonedThisTurn = 0;
    // Recomputed at the start of every main phase that is played.
    std::optional<ThreatHeatmap> threatHeatmap;
    // Kept for the whole match.
    AIGoalManager goalManager;

    // Every action the controller carries out, handed on as a message; set only while a turn
    // of a networked match runs.
    std::function<void(const GameActionMessage&)> onAction;
    // The match is networked: the computer changes nothing that no message carries (its trigger
    // sockets' switches stay as they are), or the peer's program would keep another match.
    bool networked = false;
    // Plays the face-up activation of a continuous socket card.
    std::function<QCoro::Task<void>(CardModelPtr, Player)> onPlayFaceUpSocket;
    // The animated move of a unit; a refusal as text.
    std::function<QCoro::Task<std::optional<std::string>>(std::shared_ptr<UnitOnBoard>, Position)> onMoveUnitAnimated;
    // The queue of the match's presentation, for the battle turns; null without one.
    AnimationQueue* animationQueue = nullptr;

    // The personality the decisions follow: the stored one, else the built-in default.
    const AIPersonality& personality() const;
    // The stored one; null when none was given.
    const AIPersonalityPtr& storedPersonality() const { return m_personality; }
    // A personality also replaces the configuration with its own; none keeps the configuration.
    void setPersonality(AIPersonalityPtr personality);

    bool isProcessing() const { return m_isProcessing; }

    // Plays the side's main phase; completes when it has been played, never fails. A call while
    // one is still running is refused with a log line.
    QCoro::Task<void> processTurn();

    // Plays one of the side's units' battle turns; the caller ends the unit's battle action
    // afterwards. Never fails.
    virtual QCoro::Task<void> processBattleUnit(std::shared_ptr<UnitOnBoard> unit);

    // The karma of a pile of cards: the costs of its "white" cards less those of its "black"
    // cards; any other card counts nothing.
    static int64_t calculateKarmaScore(const std::vector<CardModelPtr>& cards);

    // A pause's real length: the base time scaled by the animation speed, 0 for none.
    static int64_t scaledDelayMs(int64_t ms);

protected:
    // One line of the decision log; an error with its context.
    void _log(std::string_view line) const;
    // A line that takes work to build, built only while someone listens to the log.
    template <std::invocable Build> void _log(Build&& build) const {
        if (_logListening()) {
            _log(std::string_view(std::forward<Build>(build)()));
        }
    }
    static bool _logListening();
    void _logError(std::string_view context, const std::exception& error) const;
    void _logError(std::string_view context, std::string_view error) const;

    // Waits the scaled time (nothing at all for ms <= 0). The caller checks _alive() after it.
    Pause _delay(int64_t ms);
    // The wait itself, for the scaled time; ends early when the controller goes.
    virtual Pause _sleep(int64_t scaledMs);
    // The controller and its match are still there. Static, so that asking touches nothing of a
    // controller that has gone: the guard is read first.
    static bool _alive(const LifeGuard& guard, const AIController* self);

    // The goal update, the hand listing and the steps, in their fixed order.
    virtual QCoro::Task<void> _processMainPhaseActions();
    virtual void _updateGoals();

    // --- The main-phase steps, in the order they run ---
    virtual QCoro::Task<void> _tryDemolishWalls();
    virtual QCoro::Task<void> _trySummonUnits(PlayerState& own);
    virtual QCoro::Task<void> _tryCastSpells(PlayerState& own);
    virtual QCoro::Task<void> _tryPlayItems(PlayerState& own);
    virtual QCoro::Task<void> _tryPlaceTraps(PlayerState& own);
    virtual QCoro::Task<void> _trySocketCards(PlayerState& own);
    // Uses every activated ability of the side's units that scores above 0.
    virtual QCoro::Task<void> _tryActivatedAbilities(PlayerState& own);

    // --- What the wall, item and trap steps decide with (ai_controller_main_phase.cpp) ---
    // Whether a unit of width x height anchored at from can walk to goal in steps to any of the
    // eight neighbours, within the board square, over cells whose units do not block movement
    // (for a larger unit, the whole footprint at each step).
    static bool _canReachPosition(const Position& from, const Position& goal, const GameState& state, int64_t height,
                                  int64_t width);
    // Of the units that may take the item, the best scored (a hero, a role that fits the item's
    // kind, a wounded unit for armour or a consumable, free slots, an enemy near a weapon), the
    // earliest of equals; null for none. The scores are logged.
    std::shared_ptr<UnitOnBoard> _selectItemTarget(const CardModel& item,
                                                   const std::vector<std::shared_ptr<UnitOnBoard>>& targets) const;
    // Of the tiles, the first with the highest trap score (bridges, the middle columns, near the
    // enemy champion, or near the own champion for a trap that guards, far from the own home
    // rows, away from other sides' traps), when it scores at least 5; else nothing.
    std::optional<Position> _chooseBestTrapPosition(const std::vector<Position>& positions,
                                                    const CardModel& trap) const;
    // The trap score of one tile.
    double _scoreTrapPosition(const Position& cell, const CardModel& trap) const;
    // Starts the card's activation, waits for the screen to show it and, after a short pause,
    // resolves it; each refusal is logged. True when it resolved; the caller checks _alive() after it.
    // failedLine leads the refusal's line; startedLine is logged once the activation has started.
    // Both are the caller's and outlive the call.
    QCoro::Task<bool> _startAndResolveActivation(CardModelPtr card, StartActivationOptions options,
                                                 const std::string& failedLine, const std::string& startedLine);
    // Sorts the summon step's unit cards for the basic mode, best first, and logs the order.
    void _orderSummonCandidates(std::vector<CardModelPtr>& candidates) const;

    // Of a non-empty list, the cell nearest (Manhattan) to any enemy unit, the earliest of equals;
    // a random one when the enemy has no units.
    Position _selectBestTokenPlacement(const std::vector<Position>& placements);

    // --- Spells (ai_controller_spells.cpp) ---
    // One socket slot of a side.
    struct SocketTarget {
        Player owner;
        int64_t slot;
    };
    // Casts the spell the way its targets ask for (discards, a swap, sockets, a cell, a unit),
    // logging each refusal; true once it resolved and was handed on. The caller checks _alive().
    QCoro::Task<bool> _castSpellByKind(CardModelPtr card, PlayerState& own, int64_t handIndex);
    // Whether an "on_play" effect aims at a unit, a socket or a pair of units.
    static bool _spellNeedsTarget(const CardModel& card);
    // The unit the spell is aimed at: visible enemies or own units by the first targeted
    // "on_play" effect, filtered by the card's target filter; an offensive spell picks by damage
    // (or debuff), any other the most hurt. Null when nothing fits.
    std::shared_ptr<UnitOnBoard> _selectSpellTarget(const CardModel& spell);
    // By the karma of the two scrap piles: the enemy to strike or the ally to heal; null when the
    // balance is too small or nothing fits.
    std::shared_ptr<UnitOnBoard> _selectKarmicBalanceTarget() const;
    // The champion first, then the castle for a personality that cares for it, then the most
    // threatening kill, then the best damage for the threat; null for no candidates.
    std::shared_ptr<UnitOnBoard> _chooseSpellDamageTarget(const std::vector<std::shared_ptr<UnitOnBoard>>& candidates,
                                                          const CardModel& spell) const;

    // --- Cells, sockets and pairs that spells aim at (ai_controller_spell_targets.cpp) ---
    // Where a structure, bridge, bush or totem goes; nothing when no cell fits.
    std::optional<Position> _selectStructurePlacement(const CardModel& card) const;
    // The free visible dry cell most crowded by units of other sides.
    std::optional<Position> _selectFireTotemPlacement(const GameState& state) const;
    // The visible cell where an area strike hurts others most and the computer least, when it
    // is worth at least 5; else nothing.
    std::optional<Position> _selectMeteorTarget(const CardModel& card) const;
    // Two occupied slots, the opponent's before the computer's own, the most useful first.
    std::optional<std::pair<SocketTarget, SocketTarget>> _selectDualZerithSocketTargets() const;
    // The opponent's most useful occupied slot (face-up ones only when asked).
    std::optional<SocketTarget> _selectZerithSocketTarget(bool faceUpOnly = false) const;
    // How useful a socketed card is to aim at: a working continuous socket most, then a trigger
    // that is ready, a face-down card and a face-up one.
    static int64_t _scoreSocket(const SocketedCard& socketed, int64_t turn);
    // An own unit and a visible enemy to change places, when the swap is worth at least 10.
    std::optional<std::pair<std::shared_ptr<UnitOnBoard>, std::shared_ptr<UnitOnBoard>>> _selectSwapTargets() const;

    // --- Sockets (ai_controller_sockets.cpp) ---
    // The worth of socketing the card, for the order of the socket step.
    double _evaluateSocketCardValue(const CardModel& card) const;
    // The trigger of the card's first effect whose trigger starts with "when_"; none without.
    static std::optional<std::string> _getCardTriggerCondition(const CardModel& card);
    // 0 to 0.3: how likely the trigger is to come up soon.
    double _evaluateTriggerRelevance(const std::string& condition) const;
    // Switches each face-down trigger socket on or off by whether its trigger is wanted now.
    QCoro::Task<void> _manageSocketTriggers(PlayerState& own);
    bool _shouldEnableTrigger(const SocketedCard& socketed, const std::string& condition) const;

    // --- The battle turn (ai_controller_battle.cpp) ---
    // The turn of processBattleUnit inside its guard.
    QCoro::Task<void> _playBattleUnit(std::shared_ptr<UnitOnBoard> unit);
    // The unit's role, movement, preferences and cell, as the turn starts.
    void _logBattleUnitStart(const UnitOnBoard& unit) const;
    // The battle ability when the unit may use it now: its card effect, else null.
    const CardEffect* _usableBattleAbility(const UnitOnBoard& acting) const;
    double _scoreBattleAbility(const UnitOnBoard& acting, const CardEffect& effect, const AIPersonality* shaped) const;
    // The most an attack on a target in reach is worth, to weigh the battle ability against; 0 without one.
    int64_t _bestAttackEstimate(const std::shared_ptr<UnitOnBoard>& unit) const;
    // Whether a champion is cornered: neither staying nor any cell it may still move to keeps it
    // out of lethal reach. Never for another unit.
    bool _championCornered(const std::shared_ptr<UnitOnBoard>& acting) const;
    // The attack from where the unit stands (before its move: none when it may no longer
    // attack; after it: the caller checked), with its log lines; no target without one worth it.
    AttackChoice _chooseBattleAttack(const std::shared_ptr<UnitOnBoard>& unit, const AIPersonality* shaped,
                                     bool afterMove) const;
    // The cell the unit moves to, none when it stays; anyCell tells whether it had a cell to go to.
    std::optional<Position> _chooseBattleMove(const std::shared_ptr<UnitOnBoard>& unit, const AIPersonality* shaped,
                                              const ThreatHeatmap* heatmap, bool& anyCell);
    // The careful move of a unit that only looks after allies; none when it stays.
    std::optional<Position> _chooseSupportMove(const std::shared_ptr<UnitOnBoard>& unit, const AIPersonality* shaped,
                                               const ThreatHeatmap* heatmap) const;
    // Chooses the battle ability's target, cell, discard and Flow and uses it; true only when
    // the match carried it out. Never fails.
    virtual QCoro::Task<bool> _useBattleAbilityAI(std::shared_ptr<UnitOnBoard> unit);
    // A flanking unit that has struck steps back out of reach of the enemies beside it when they
    // would hurt it badly or it is already hurt.
    bool _shouldDisengageAfterAttack(const UnitOnBoard& unit) const;
    QCoro::Task<void> _tryDisengageMove(std::shared_ptr<UnitOnBoard> unit);
    // The cell beside the unit that aims its line ability where it hurts enemies most and allies
    // least; none when no line is worth it.
    std::optional<Position> _selectBestLineAoeDirection(const UnitOnBoard& unit, const BattleAbility& ability) const;
    // The first champion of the list, else the most threatening; null for an empty list.
    std::shared_ptr<UnitOnBoard>
    _selectBestDebuffTarget(const std::vector<std::shared_ptr<UnitOnBoard>>& targets) const;
    // Of the owner's targets (all of them for none), the most hurt below 80 % of its card's hit
    // points, a champion counting half again as hurt; null when none is.
    std::shared_ptr<UnitOnBoard> _selectBestHealTarget(const std::vector<std::shared_ptr<UnitOnBoard>>& targets,
                                                       std::optional<Player> owner) const;
    // The hand card worth least to the computer, the earlier of equals; null for an empty hand.
    // It pays the discard cost of battle and activated abilities alike (ai_controller.cpp).
    CardModelPtr _selectDiscardForAbility(const std::vector<CardModelPtr>& hand) const;
    // The unit walks (animated when the screen gives a walk) or moves; the refusal as text.
    QCoro::Task<std::optional<std::string>> _moveBattleUnit(std::shared_ptr<UnitOnBoard> unit, Position cell);
    // The attack and what follows a hit: the goal it completes, the message, the animations.
    QCoro::Task<std::optional<std::string>> _attackWithBattleUnit(std::shared_ptr<UnitOnBoard> unit,
                                                                  std::shared_ptr<UnitOnBoard> target,
                                                                  std::optional<std::string> manifest);
    // After half a step's pause, logs "<moving> from <cell> to <cell>", moves the unit and, when
    // the move was taken, logs the success line (if any) and hands the move on; a refusal is
    // logged after the failed prefix. True when the unit moved; the caller checks _alive() after it.
    // The three texts are literals of the callers, so they outlive the step.
    QCoro::Task<bool> _stepBattleUnit(std::shared_ptr<UnitOnBoard> unit, Position cell, std::string_view moving,
                                      std::string_view failed, std::optional<std::string_view> succeeded);
    // The move handed on as a message, when messages are wanted.
    void _sendMove(const UnitOnBoard& unit, const Position& cell);
    QCoro::Task<void> _waitForAnimations();

    // The side's own state in the current match; null without a match.
    PlayerState* _ownState() const;
    // Its life ends with the controller, which ends its pauses.
    Lifetime m_life;

private:
    // The turn after the re-entrancy check: heatmap, header, steps, closing pause.
    QCoro::Task<void> _playTurn();
    // The abilities of one unit, by index: those the engine lists for it, not none.
    QCoro::Task<void> _useAbilitiesOf(std::shared_ptr<UnitOnBoard> unit, std::vector<ActivatedAbility> abilities,
                                      LifeGuard guard);

    AIPersonalityPtr m_personality;
    bool m_isProcessing = false;
};

} // namespace zd
