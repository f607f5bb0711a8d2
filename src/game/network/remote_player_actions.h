#pragma once

// How one action of the network peer is applied to the local match for the peer's side. Every
// action is checked before it touches the match: its shape (cells on the board, indices inside
// their lists, ids of a sane length), its side (a peer acts only with its own units) and its
// turn (main-phase actions in the peer's main phase, battle actions for the unit whose battle
// turn is awaited, setup and mulligan actions while the peer's are pending). A refused action
// changes nothing; the refusal text says why. The remote player controller orders the actions,
// waits for them and answers the peer.

#include "game/core/models/game_enums.h"
#include "game/network/game_message.h"
#include "models/card_model.h"
#include "platform/lifetime.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

class CardActivation;
class GameManager;
class PlayerState;
class UnitOnBoard;
struct Position;
struct StartActivationOptions;

// The refusal texts of the peer's actions, in one place.
namespace remote_refusal {
inline constexpr std::string_view kInvalidPosition = "Invalid position data";
inline constexpr std::string_view kInvalidSlot = "Invalid slot index";
inline constexpr std::string_view kInvalidDiscard = "Invalid discard indices";
inline constexpr std::string_view kInvalidCostAmount = "Invalid cost amount";
inline constexpr std::string_view kInvalidId = "Invalid id";
inline constexpr std::string_view kInvalidSocketOwner = "Invalid socket owner";
inline constexpr std::string_view kNotYourUnit = "Not your unit";
inline constexpr std::string_view kNotYourTurn = "Not your turn";
inline constexpr std::string_view kNotThisUnitsTurn = "Not this unit's turn in battle phase";
inline constexpr std::string_view kNotInSetup = "Not in setup phase";
inline constexpr std::string_view kMulliganUsed = "Already used mulligan";
inline constexpr std::string_view kMissingTributes = "Missing tribute units";
inline constexpr std::string_view kInvalidSummonCell = "Cannot summon there";
inline constexpr std::string_view kInvalidTarget = "Invalid target";
inline constexpr std::string_view kNotAllowedNow = "Not allowed now";
inline constexpr std::string_view kUnitNotFound = "Unit not found: ";
inline constexpr std::string_view kCardNotInHand = "Card not in hand: ";
// The longest id a peer may send, in bytes.
inline constexpr std::size_t kMaxIdBytes = 128;
} // namespace remote_refusal

// How an applied action leaves the awaited battle turn of a remote unit.
enum class RemoteTurnEnd {
    // The turn goes on (or none was awaited).
    none,
    // The unit acted: GameManager::completeBattleAction ran.
    completed,
    // The unit's turn was passed: GameManager::skipBattleAction ran.
    skipped,
};

struct RemoteActionOutcome {
    // Empty on success.
    std::optional<std::string> refusal;
    RemoteTurnEnd turnEnd = RemoteTurnEnd::none;
    // False for the kinds that are never answered ("end_phase", "pass", "mulligan_done",
    // "skip_battle").
    bool answered = true;
};

class RemoteActionHandlers {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    RemoteActionHandlers(GameManager& manager, Player remotePlayer);
    RemoteActionHandlers(const RemoteActionHandlers&) = delete;
    RemoteActionHandlers& operator=(const RemoteActionHandlers&) = delete;

    const Player remotePlayer;
    // The instance id of the remote unit whose battle turn is awaited now; the controller sets
    // it when the turn begins and it is cleared once an action ends that turn.
    std::optional<std::string> awaitedBattleUnitId;
    // Run after a "mulligan_done" has ended the mulligan phase.
    std::function<void()> onMulliganComplete;
    // Walks the unit to the cell (the networked screen shows the walk); empty: GameManager::moveUnit.
    std::function<QCoro::Task<std::optional<std::string>>(UnitPtr, Position)> moveUnitHook;

    // The kinds handled here, in dispatch order.
    static bool isKnownKind(std::string_view kind);
    // The slow kinds, shown for the activation display time before they resolve.
    static bool isSlowKind(std::string_view kind);
    // The kinds that act for one unit's battle turn.
    static bool isBattleKind(std::string_view kind);
    // The kinds that act for the current player in its main phase.
    static bool isMainPhaseKind(std::string_view kind);
    // The kinds that end the acting unit's battle turn where they are replayed: a computer's
    // unit turn that sent none of them (a second turn that only moved, or did nothing) must
    // still send "skip_battle", or the other programs wait on the unit for ever.
    static bool endsBattleTurn(std::string_view kind);

    // The shape, side and turn check that runs before every handler: the first failure's text.
    std::optional<std::string> check(const GameActionMessage& message) const;
    // Checks the action, then applies it through its handler. Never throws: a failure inside
    // the engine is a refusal. The handlers' own checks and texts follow the check.
    QCoro::Task<RemoteActionOutcome> apply(GameActionMessage message);
    // Ends every wait of an action being applied; nothing of it runs on afterwards.
    void dispose() { m_life.end(); }

private:
    QCoro::Task<RemoteActionOutcome> _dispatch(const GameActionMessage& message);

    QCoro::Task<RemoteActionOutcome> _handleSummon(GameActionMessage message);
    QCoro::Task<RemoteActionOutcome> _handleMove(GameActionMessage message);
    QCoro::Task<RemoteActionOutcome> _handleAttack(GameActionMessage message);
    RemoteActionOutcome _handleSocket(const GameActionMessage& message);
    RemoteActionOutcome _handlePass(const GameActionMessage& message);
    RemoteActionOutcome _handlePlaceChampion(const GameActionMessage& message);
    RemoteActionOutcome _handlePlaceCastle(const GameActionMessage& message);
    RemoteActionOutcome _handleMulliganDone(const GameActionMessage& message);
    RemoteActionOutcome _handleSkipBattle(const GameActionMessage& message);
    QCoro::Task<RemoteActionOutcome> _handleCastSpell(GameActionMessage message);
    QCoro::Task<RemoteActionOutcome> _handleEquipItem(GameActionMessage message);
    RemoteActionOutcome _handleUseItem(const GameActionMessage& message);
    RemoteActionOutcome _handleUnequipItem(const GameActionMessage& message);
    QCoro::Task<RemoteActionOutcome> _handleBattleAbility(GameActionMessage message);
    RemoteActionOutcome _handleActivateAbility(const GameActionMessage& message);
    RemoteActionOutcome _handleDiscard(const GameActionMessage& message);
    QCoro::Task<RemoteActionOutcome> _handleCastFromSocket(GameActionMessage message);
    RemoteActionOutcome _handleDemolishWall(const GameActionMessage& message);
    RemoteActionOutcome _handlePlaceTrap(const GameActionMessage& message);

    // The activation just started is shown for the display time, then resolved, unless another
    // activation has taken its place by then; the resolve error is only logged, behind prefix.
    QCoro::Task<RemoteActionOutcome> _showThenResolve(std::shared_ptr<const CardActivation> started,
                                                      std::string prefix);
    // The activation on display now, or null.
    std::shared_ptr<const CardActivation> _currentActivation() const;

    // The target unit, target cell and swap partner a cast names, into options; the refusal when
    // a named unit is not on the board.
    std::optional<std::string> _readCastTargets(const GameActionMessage& message,
                                                StartActivationOptions& options) const;

    // Ends the awaited battle turn: completed or skipped, once.
    RemoteTurnEnd _endBattleTurn(RemoteTurnEnd how);

    PlayerState* _getPlayerState() const;
    // Where the named card stands in the remote hand: at the index when one is given (refused
    // when the card there has another id), else the first card with the id; none otherwise.
    std::optional<std::size_t> _findHandIndex(const PlayerState& state, const std::optional<std::string>& cardId,
                                              const std::optional<int64_t>& cardIndex) const;
    // The card at that place, or null.
    CardModelPtr _findCardInHand(const PlayerState& state, const std::optional<std::string>& cardId,
                                 const std::optional<int64_t>& cardIndex) const;
    UnitPtr _findUnit(const std::optional<std::string>& unitId) const;

    GameManager& m_manager;
    Lifetime m_life;
};

// The cell of a message position: both "row" and "col" present; nothing otherwise.
std::optional<Position> remoteCell(const std::optional<MessagePosition>& position);

// "Card not found in hand (index: 3, id: unit_x)", an absent value as null.
std::string cardNotFoundText(const std::optional<int64_t>& cardIndex, const std::optional<std::string>& cardId);

} // namespace zd
