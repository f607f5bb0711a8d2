/*
 * Turns one action message from the peer into calls on the local GameManager, so that the match
 * here follows the one played there. apply() first runs check(), which reads the match and refuses
 * without changing it; _dispatch() then picks the handler by the action's name. Handlers use
 * cells, slots and the game state without testing them again, so they must not be reached around
 * check(). Card plays that start an activation share a second stage, _showThenResolve(), which
 * waits and then resolves that same activation. Battle actions share awaitedBattleUnitId: check()
 * demands it, and _endBattleTurn() clears it when the turn is over.
 */
#include "game/network/remote_player_actions.h"

#include "animation/animation_config.h"
#include "game/card_activation.h"
#include "game/card_activation_manager.h"
#include "game/chain/continuous_socket_system.h"
#include "game/core/models/player_state.h"
#include "game/core/models/position.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/mulligan_seed.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "platform/log.h"
#include "platform/random.h"

#include <algorithm>
#include <array>
#include <exception>
#include <set>

namespace zd {

namespace {

constexpr std::string_view kRemoteTag = "[RemotePlayer] ";

// The length is part of the type and must grow with the list. More names than the length do not
// compile, while a length too large leaves empty entries at the end, and then an empty kind would
// count as known.
constexpr std::array<std::string_view, 20> kRemoteKinds{
    "summon",         "move",         "attack",         "socket",           "end_phase",  "pass",
    "place_champion", "place_castle", "mulligan_done",  "skip_battle",      "cast_spell", "equip_item",
    "use_item",       "unequip_item", "battle_ability", "activate_ability", "discard",    "cast_from_socket",
    "demolish_wall",  "place_trap"};

// The actions that act for the current player in its main phase.
constexpr std::array<std::string_view, 8> kRemoteMainPhaseKinds{"summon",        "socket",           "cast_spell",
                                                                "equip_item",    "activate_ability", "cast_from_socket",
                                                                "demolish_wall", "place_trap"};

// Compares by content, exactly and case-sensitively. The length is a template parameter, so one
// search serves both lists above.
template <std::size_t N> bool remoteKindIn(const std::array<std::string_view, N>& kinds, std::string_view kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// A string_view does not turn into std::string by itself, so check() needs this step to return a
// refusal constant as its optional string.
std::string remoteText(std::string_view text) { return std::string(text); }

// Text from the peer goes through printableForLog before it reaches a log line or a refusal; an
// absent value reads "null".
std::string remoteOr(const std::optional<std::string>& value) { return value ? printableForLog(*value) : "null"; }

std::string remoteOr(const std::optional<int64_t>& value) { return value ? std::to_string(*value) : "null"; }

void remoteLog(const std::string& line) { logLine(std::string(kRemoteTag) + line); }

// This overload moves an owned string and the next one copies a constant. A bare string literal
// would fit both equally well and not compile, which is why callers wrap literals in std::string.
RemoteActionOutcome remoteRefused(std::string text) { return RemoteActionOutcome{std::move(text)}; }

RemoteActionOutcome remoteRefused(std::string_view text) { return RemoteActionOutcome{std::string(text)}; }

// Compares in 64 bits, before a handler casts the slot to an array index. After such a cast, -1
// would be a huge positive number.
bool remoteSlotInRange(int64_t slot) { return slot >= 0 && slot < PlayerState::socketSlotCount; }

// Accepts exactly two spellings and gives nullopt for the rest. check() refuses a message whose
// owner gives nullopt, which is what lets the cast handlers dereference the result directly.
std::optional<Player> remoteSocketOwner(const std::string& text) {
    if (text == "player1") {
        return Player::player1;
    }
    if (text == "player2") {
        return Player::player2;
    }
    return std::nullopt;
}

// Splits at commas and keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text gives
// one empty piece. The result therefore has at least one entry, and a stray comma shows up as an
// id that has to be looked up instead of vanishing.
std::vector<std::string> remoteSplit(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            return pieces;
        }
        start = comma + 1;
    }
}

} // namespace

// Gives nullopt when there is no position, when row or col is missing, or when a number does not
// fit an int. The range is tested before the narrowing, which could otherwise turn a huge number
// into a valid-looking cell. Board limits are not tested here but in check().
std::optional<Position> remoteCell(const std::optional<MessagePosition>& position) {
    if (!position) {
        return std::nullopt;
    }
    const int64_t* row = position->find("row");
    const int64_t* col = position->find("col");
    if (row == nullptr || col == nullptr || *row < INT32_MIN || *row > INT32_MAX || *col < INT32_MIN ||
        *col > INT32_MAX) {
        return std::nullopt;
    }
    return Position(static_cast<int>(*row), static_cast<int>(*col));
}

// Names both keys the peer gave. With index 3 and no id the text is "Card not found in hand
// (index: 3, id: null)".
std::string cardNotFoundText(const std::optional<int64_t>& cardIndex, const std::optional<std::string>& cardId) {
    return "Card not found in hand (index: " + remoteOr(cardIndex) + ", id: " + remoteOr(cardId) + ")";
}

RemoteActionHandlers::RemoteActionHandlers(GameManager& manager, Player remotePlayer)
    : remotePlayer(remotePlayer), m_manager(manager) {}

// "end_phase" counts as known although _dispatch() has no branch for it, so a known kind is not
// the same as one that a handler here carries out.
bool RemoteActionHandlers::isKnownKind(std::string_view kind) { return remoteKindIn(kRemoteKinds, kind); }

// These are the kinds whose handlers end in _showThenResolve() and so stay suspended for the
// activation's display time. A new handler that waits there belongs in this list too.
bool RemoteActionHandlers::isSlowKind(std::string_view kind) {
    return kind == "summon" || kind == "cast_spell" || kind == "equip_item" || kind == "cast_from_socket";
}

bool RemoteActionHandlers::isMainPhaseKind(std::string_view kind) { return remoteKindIn(kRemoteMainPhaseKinds, kind); }

// A move is left out on purpose of the rule: _handleMove() keeps awaitedBattleUnitId set, so the
// same unit can still attack, use its ability or skip afterwards.
bool RemoteActionHandlers::endsBattleTurn(std::string_view kind) {
    return kind == "attack" || kind == "battle_ability" || kind == "skip_battle";
}

// The kinds for which check() requires awaitedBattleUnitId. This is endsBattleTurn() plus "move".
bool RemoteActionHandlers::isBattleKind(std::string_view kind) {
    return kind == "move" || kind == "attack" || kind == "battle_ability" || kind == "skip_battle";
}

// Null only without a game. check() refuses in that case, so most handlers dereference the result
// at once. The pointer leads into the current GameState and lives no longer than that state.
PlayerState* RemoteActionHandlers::_getPlayerState() const {
    GameState* state = m_manager.gameState.get();
    if (!state) {
        return nullptr;
    }
    return remotePlayer == Player::player1 ? &state->player1 : &state->player2;
}

// Finds the hand position of the card the peer played. An index, when given, decides alone, and a
// failed index does not fall back to the id. With a hand of A, B, A: index 2 with id A gives 2, id
// A alone gives 0, and index 1 with id A gives nothing.
std::optional<std::size_t> RemoteActionHandlers::_findHandIndex(const PlayerState& state,
                                                                const std::optional<std::string>& cardId,
                                                                const std::optional<int64_t>& cardIndex) const {
    // Copies of one card share one model: only the index tells which copy the peer played.
    if (cardIndex) {
        // Compared as a signed 64-bit number before the cast below, so that a negative index is
        // refused instead of wrapping to a large one.
        if (*cardIndex < 0 || *cardIndex >= static_cast<int64_t>(state.hand.size())) {
            return std::nullopt;
        }
        const std::size_t index = static_cast<std::size_t>(*cardIndex);
        const CardModelPtr& card = state.hand[index];
        // When the index and the id disagree, the two programs see different hands. Playing
        // whatever card lies there would drive them further apart, so nothing is found.
        if (!card || (cardId && card->id != *cardId)) {
            remoteLog("Card at index " + std::to_string(index) + " is not " + remoteOr(cardId));
            return std::nullopt;
        }
        return index;
    }
    if (cardId) {
        // Without an index the copies of a card cannot be told apart, so the first one from the
        // front is taken.
        for (std::size_t index = 0; index < state.hand.size(); ++index) {
            if (state.hand[index] && state.hand[index]->id == *cardId) {
                return index;
            }
        }
    }
    return std::nullopt;
}

// Gives the card's model and drops the position it was found at. A caller that must say which of
// several copies leaves the hand uses _findHandIndex() instead, as _handleCastSpell() does.
CardModelPtr RemoteActionHandlers::_findCardInHand(const PlayerState& state, const std::optional<std::string>& cardId,
                                                   const std::optional<int64_t>& cardIndex) const {
    const std::optional<std::size_t> index = _findHandIndex(state, cardId, cardIndex);
    return index ? state.hand[*index] : nullptr;
}

// Searches the units of both sides and gives null for a missing or unknown id. Ownership is not
// looked at here: check() compares it for kinds that act with a unit, since a target may well
// belong to the other side.
RemoteActionHandlers::UnitPtr RemoteActionHandlers::_findUnit(const std::optional<std::string>& unitId) const {
    const GameState* state = m_manager.gameState.get();
    if (!state || !unitId) {
        return nullptr;
    }
    const UnitPtr* unit = state->unitsById.get(*unitId);
    return unit ? *unit : nullptr;
}

// The shared pointer serves as the activation's identity: _showThenResolve() compares it with the
// one it was given. Null when there is no activation manager.
std::shared_ptr<const CardActivation> RemoteActionHandlers::_currentActivation() const {
    return m_manager.activationManager ? m_manager.activationManager->currentActivation() : nullptr;
}

// --- The check before every handler ---

std::optional<std::string> RemoteActionHandlers::check(const GameActionMessage& message) const {
    // Returns the text of the first rule broken, or nullopt when the action may go to its handler.
    // The order is shape, side, then turn. Absent fields and unknown units mostly pass, because
    // the handlers have their own texts for them.
    const GameState* state = m_manager.gameState.get();
    if (!state) {
        return "Game not initialized";
    }
    const std::string& kind = message.action();
    const PlayerState* side = _getPlayerState();

    // Shape: ids of a sane length, cells on the board, indices inside their lists.
    for (const auto* id : {&message.unitId(), &message.attackerId(), &message.defenderId(), &message.cardId(),
                           &message.targetUnitId2()}) {
        // A tribute summon and a discard join several ids with commas.
        const bool joined =
            (id == &message.unitId() && kind == "summon") || (id == &message.cardId() && kind == "discard");
        // The size is counted in bytes, commas included. A summon's unitId or a discard's cardId
        // may be sixteen times as long as a single id; the same field in another kind, such as a
        // move's unitId, gets the single limit.
        const std::size_t limit = joined ? remote_refusal::kMaxIdBytes * 16 : remote_refusal::kMaxIdBytes;
        if (*id && (*id)->size() > limit) {
            return remoteText(remote_refusal::kInvalidId);
        }
    }
    // The attack type is a name and not an id, but it comes from the peer as well, so it shares
    // the limit and the refusal text.
    if (message.attackType() && message.attackType()->size() > remote_refusal::kMaxIdBytes) {
        return remoteText(remote_refusal::kInvalidId);
    }
    for (const auto* position : {&message.position(), &message.to()}) {
        if (!*position) {
            continue;
        }
        // Rows run from 0 to boardHeight - 1 and columns from 0 to boardWidth - 1: on a board 8
        // high, row 7 passes and row 8 is refused. Since a position that fails to convert is
        // refused too, handlers may dereference remoteCell() once they know the field is present.
        const std::optional<Position> cell = remoteCell(*position);
        if (!cell || cell->row < 0 || cell->col < 0 || cell->row >= state->boardHeight ||
            cell->col >= state->boardWidth) {
            return remoteText(remote_refusal::kInvalidPosition);
        }
    }
    const bool socketKind = kind == "socket" || kind == "cast_from_socket";
    // The field means a socket slot for these three kinds only; for items and abilities it is
    // tested further down against other lists. _handleSocket() and _handleCastFromSocket() index
    // socketSlots with it and rely on this test.
    if ((socketKind || kind == "cast_spell") && message.slotIndex() && !remoteSlotInRange(*message.slotIndex())) {
        return remoteText(remote_refusal::kInvalidSlot);
    }
    // No kind is asked for here, because the second slot has one meaning wherever it is read: the
    // socket of a second target.
    if (message.slotIndex2() && !remoteSlotInRange(*message.slotIndex2())) {
        return remoteText(remote_refusal::kInvalidSlot);
    }
    for (const auto* owner : {&message.targetSocketOwner(), &message.targetSocketOwner2()}) {
        if (*owner && !remoteSocketOwner(**owner)) {
            return remoteText(remote_refusal::kInvalidSocketOwner);
        }
    }
    // An attack names its acting unit in attackerId, the other kinds in unitId. Null is no refusal
    // at this point: the tests below let it pass and the handler reports the unknown unit, which
    // for an attack also ends the battle turn.
    const UnitPtr actingUnit = _findUnit(kind == "attack" ? message.attackerId() : message.unitId());
    // Equipped items are looked up by slot key, so the slot must hold an item now; lying within a
    // range would not be enough.
    if ((kind == "use_item" || kind == "unequip_item") && actingUnit && message.slotIndex() &&
        !actingUnit->equippedItems.contains(*message.slotIndex())) {
        return remoteText(remote_refusal::kInvalidSlot);
    }
    // Here the slot is a position in the unit's list of activated abilities: with two abilities, 0
    // and 1 pass and 2 is refused. The list is asked for afresh, so the limit follows the unit's
    // present state.
    if (kind == "activate_ability" && actingUnit && message.slotIndex() &&
        (*message.slotIndex() < 0 ||
         *message.slotIndex() >= static_cast<int64_t>(m_manager.getUnitActivatedAbilities(actingUnit).size()))) {
        return remoteText(remote_refusal::kInvalidSlot);
    }
    if (kind == "cast_spell" && message.discardedCardIndices() && side) {
        const std::vector<int64_t>& indices = *message.discardedCardIndices();
        // The cast copy itself is never among its own discards; another copy of it may be.
        const std::optional<std::size_t> cast = _findHandIndex(*side, message.cardId(), message.cardIndex());
        // insert() reports false for an index already seen, which catches one card paid twice.
        // With four cards in hand and the cast card at 1, the discards 0 and 2 pass, while 0 and
        // 0, or 1, or 4 are refused.
        std::set<int64_t> seen;
        for (const int64_t index : indices) {
            if (index < 0 || index >= static_cast<int64_t>(side->hand.size()) || !seen.insert(index).second ||
                (cast && index == static_cast<int64_t>(*cast))) {
                return remoteText(remote_refusal::kInvalidDiscard);
            }
        }
    }
    // A battle ability carries an amount of flow in cardIndex, not a hand position. Zero up to all
    // the side has is allowed: with a flow of 3, 3 passes and 4 is refused.
    if (kind == "battle_ability" && message.cardIndex() && side &&
        (*message.cardIndex() < 0 || *message.cardIndex() > side->currentFlow)) {
        return remoteText(remote_refusal::kInvalidCostAmount);
    }

    // Side: the acting unit is the peer's own.
    const bool actsWithUnit = kind == "move" || kind == "attack" || kind == "battle_ability" ||
                              kind == "activate_ability" || kind == "use_item" || kind == "unequip_item" ||
                              kind == "demolish_wall" || kind == "skip_battle";
    // A wall without an owner is the engine's to judge; every other acting unit is the peer's.
    const bool ownerless = kind == "demolish_wall" && actingUnit && !actingUnit->owner;
    // A unit that was not found is not judged here; it goes on to the handler, which refuses it by
    // name.
    if (actsWithUnit && actingUnit && !ownerless && actingUnit->owner != remotePlayer) {
        return remoteText(remote_refusal::kNotYourUnit);
    }

    // Turn: the action belongs to the moment it arrives in.
    const bool remoteMainPhase = state->currentPlayer == remotePlayer && state->phase == GamePhase::mainPhase;
    if (remoteKindIn(kRemoteMainPhaseKinds, kind) && state->currentPlayer != remotePlayer) {
        return remoteText(remote_refusal::kNotYourTurn);
    }
    // While no battle unit is awaited, all four battle kinds are refused. As _endBattleTurn()
    // clears the id, this also stops a second attack or skip sent after the turn has already
    // ended.
    if (isBattleKind(kind)) {
        const std::optional<std::string>& named = kind == "attack" ? message.attackerId() : message.unitId();
        // A battle action naming no unit goes on to its handler's own "missing" text.
        if (!awaitedBattleUnitId || (named && *named != *awaitedBattleUnitId)) {
            return remoteText(remote_refusal::kNotThisUnitsTurn);
        }
    }
    if (kind == "use_item" || kind == "unequip_item") {
        // Items may also be used or taken off during the battle turn of the unit that carries
        // them, even when the remote player is not the current one. The unit must be the awaited
        // one, not just another unit of that side.
        const bool ownBattleTurn = awaitedBattleUnitId && message.unitId() && *message.unitId() == *awaitedBattleUnitId;
        if (!remoteMainPhase && !ownBattleTurn) {
            return remoteText(remote_refusal::kNotYourTurn);
        }
    }
    if (kind == "place_champion" || kind == "place_castle") {
        // A piece is pending as long as the side's pointer to it is empty, so a repeated placement
        // message is refused and cannot place the piece twice.
        const bool pending = side && (kind == "place_champion" ? !side->championUnit : !side->castleUnit);
        if (state->phase != GamePhase::setup || !pending) {
            return remoteText(remote_refusal::kNotInSetup);
        }
    }
    // The flag is set by _handleMulliganDone() both for a new hand and for a kept one, so either
    // choice can be made once. A mulligan that was refused leaves it clear and may be sent again.
    if (kind == "mulligan_done" && (state->phase != GamePhase::mulligan || !side || side->hasUsedMulligan)) {
        return remoteText(remote_refusal::kMulliganUsed);
    }
    return std::nullopt;
}

// The message is taken by value because this coroutine can outlive the caller's copy. _dispatch()
// works on a reference to it, which stays valid while this frame awaits.
QCoro::Task<RemoteActionOutcome> RemoteActionHandlers::apply(GameActionMessage message) {
    if (std::optional<std::string> refusal = check(message)) {
        RemoteActionOutcome outcome = remoteRefused(std::move(*refusal));
        // These four kinds get no answer when they succeed, as their handlers or the end of
        // _dispatch() set it, so a refusal of them is marked unanswered as well. Keep the two
        // places in step.
        outcome.answered = !(message.action() == "end_phase" || message.action() == "pass" ||
                             message.action() == "mulligan_done" || message.action() == "skip_battle");
        co_return outcome;
    }
    // Taken before the first suspension, while this object surely exists, so that code running
    // after the wait can ask whether it still does.
    const LifeGuard life = m_life.guard();
    try {
        // The task is held in a named local, so the running handler stays alive in this frame
        // until the await has delivered its outcome.
        QCoro::Task<RemoteActionOutcome> running = _dispatch(message);
        RemoteActionOutcome outcome = co_await std::move(running);
        co_return outcome;
    } catch (const std::exception& error) {
        if (life) {
            remoteLog("Action failed: " + std::string(error.what()));
        }
        // An exception from a handler becomes an ordinary refusal carrying its text, so the
        // awaiting caller handles both in one way. No member is touched here, as the object may be
        // gone by now.
        co_return remoteRefused(std::string(error.what()));
    }
}

// Handlers that can suspend are awaited and receive their own copy of the message; the others run
// to their end at once and can take it by reference. A kind without a branch falls through to the
// last lines.
QCoro::Task<RemoteActionOutcome> RemoteActionHandlers::_dispatch(const GameActionMessage& message) {
    const std::string kind = message.action();
    if (kind == "summon") {
        co_return co_await _handleSummon(message);
    }
    if (kind == "move") {
        co_return co_await _handleMove(message);
    }
    if (kind == "attack") {
        co_return co_await _handleAttack(message);
    }
    if (kind == "socket") {
        co_return _handleSocket(message);
    }
    if (kind == "pass") {
        co_return _handlePass(message);
    }
    if (kind == "place_champion") {
        co_return _handlePlaceChampion(message);
    }
    if (kind == "place_castle") {
        co_return _handlePlaceCastle(message);
    }
    if (kind == "mulligan_done") {
        co_return _handleMulliganDone(message);
    }
    if (kind == "skip_battle") {
        co_return _handleSkipBattle(message);
    }
    if (kind == "cast_spell") {
        co_return co_await _handleCastSpell(message);
    }
    if (kind == "equip_item") {
        co_return co_await _handleEquipItem(message);
    }
    if (kind == "use_item") {
        co_return _handleUseItem(message);
    }
    if (kind == "unequip_item") {
        co_return _handleUnequipItem(message);
    }
    if (kind == "battle_ability") {
        co_return co_await _handleBattleAbility(message);
    }
    if (kind == "activate_ability") {
        co_return _handleActivateAbility(message);
    }
    if (kind == "discard") {
        co_return _handleDiscard(message);
    }
    if (kind == "cast_from_socket") {
        co_return co_await _handleCastFromSocket(message);
    }
    if (kind == "demolish_wall") {
        co_return _handleDemolishWall(message);
    }
    if (kind == "place_trap") {
        co_return _handlePlaceTrap(message);
    }
    // "end_phase" is the controller's; anything else is no action of this protocol.
    RemoteActionOutcome outcome;
    // Neither a refusal nor an answer: the match is left as it is and the outcome tells the caller
    // not to reply.
    outcome.answered = false;
    co_return outcome;
}

// Fills in the targets a spell cast from the hand and one cast from a socket have in common: first
// unit, cell and second unit. On an error the options may be half filled, so the caller has to
// drop them and return the text.
std::optional<std::string> RemoteActionHandlers::_readCastTargets(const GameActionMessage& message,
                                                                  StartActivationOptions& options) const {
    if (message.unitId()) {
        const UnitPtr target = _findUnit(message.unitId());
        // A unit that was named but is unknown refuses the cast. Leaving the target out instead
        // would cast the card with fewer targets than the peer chose.
        if (!target) {
            return std::string(remote_refusal::kUnitNotFound) + printableForLog(*message.unitId());
        }
        options.withTargetUnit(target);
    }
    if (message.position()) {
        options.withTargetPosition(*remoteCell(message.position()));
    }
    if (message.targetUnitId2()) {
        const UnitPtr second = _findUnit(message.targetUnitId2());
        if (!second) {
            return std::string(remote_refusal::kUnitNotFound) + printableForLog(*message.targetUnitId2());
        }
        options.withSwapTargetUnit(second);
    }
    return std::nullopt;
}

// Ends the awaited unit's turn at most once and returns what it really did, which the handlers
// pass on as turnEnd. Without an awaited unit, or when asked for none, it does nothing and returns
// none.
RemoteTurnEnd RemoteActionHandlers::_endBattleTurn(RemoteTurnEnd how) {
    if (!awaitedBattleUnitId || how == RemoteTurnEnd::none) {
        return RemoteTurnEnd::none;
    }
    // Cleared before the manager is called. The manager moves the battle on, and if a next unit
    // were set as awaited during that call, clearing afterwards would wipe it out.
    awaitedBattleUnitId.reset();
    if (how == RemoteTurnEnd::completed) {
        m_manager.completeBattleAction();
    } else {
        m_manager.skipBattleAction();
    }
    return how;
}

// Second stage of the four slow kinds. The parameter holds the activation in this frame for the
// whole wait, so its address cannot be reused by a newer one and the comparison below stays
// reliable. The prefix marks the log lines with the kind of play.
QCoro::Task<RemoteActionOutcome> RemoteActionHandlers::_showThenResolve(std::shared_ptr<const CardActivation> started,
                                                                        std::string prefix) {
    const LifeGuard life = m_life.guard();
    co_await pause(AnimationConfig::instance().activationDisplayDuration(), life);
    // The order of the two tests matters: m_manager may only be read once life says that this
    // object still exists. With the object or the game gone there is nothing left to resolve, so
    // an empty outcome is returned.
    if (!life || !m_manager.gameState) {
        co_return RemoteActionOutcome{};
    }
    // Only the activation this action started is resolved: one the local side began since then
    // is left to its own resolution.
    if (!started || _currentActivation() != started) {
        remoteLog(prefix + "activation no longer on display");
        co_return RemoteActionOutcome{};
    }
    // By now the play has been accepted and shown, so an error in resolving it is logged and not
    // turned into a refusal.
    if (std::optional<std::string> error = m_manager.resolveCurrentActivation()) {
        remoteLog(prefix + *error);
    }
    co_return RemoteActionOutcome{};
}

// --- The handlers ---

QCoro::Task<RemoteActionOutcome> RemoteActionHandlers::_handleSummon(GameActionMessage message) {
    // Everything before startCardActivation() only reads the match and builds the options, so each
    // refusal on the way leaves both hand and board as they were.
    PlayerState* side = _getPlayerState();
    if (!message.position()) {
        co_return remoteRefused(std::string("Missing position for summon"));
    }
    if (!message.cardIndex() && !message.cardId()) {
        co_return remoteRefused(std::string("Missing both cardIndex and cardId for summon"));
    }
    const CardModelPtr card = side ? _findCardInHand(*side, message.cardId(), message.cardIndex()) : nullptr;
    if (!card) {
        co_return remoteRefused(cardNotFoundText(message.cardIndex(), message.cardId()));
    }
    const Position cell = *remoteCell(message.position());
    StartActivationOptions options;
    options.withTargetPosition(cell);
    // For such a card unitId is not one unit but the list of tributes, joined by commas.
    if (card->requiresTribute()) {
        std::vector<UnitPtr> tributes;
        if (message.unitId()) {
            for (const std::string& id : remoteSplit(*message.unitId())) {
                const UnitPtr unit = _findUnit(id);
                // A tribute must be a living unit of the remote side, neither its champion nor its
                // castle, and named once: "u1,u1" is refused at the second piece. One bad id
                // refuses the whole summon, so no unit is given up for a summon that fails.
                const bool own = unit && unit->owner == remotePlayer && unit->currentHp > 0 &&
                                 unit != side->championUnit && unit != side->castleUnit &&
                                 std::find(tributes.begin(), tributes.end(), unit) == tributes.end();
                if (!own) {
                    co_return remoteRefused(remote_refusal::kMissingTributes);
                }
                tributes.push_back(unit);
            }
        }
        // Reached with an empty list when the message has no unitId at all.
        if (tributes.empty()) {
            co_return remoteRefused(remote_refusal::kMissingTributes);
        }
        options.withTributeUnits(std::move(tributes));
    }
    // The cell must be one the remote side may summon this card on, whatever a peer claims.
    if (const SummonExecutor* summons = m_manager.summonExecutor()) {
        const std::vector<Position> cells = summons->getValidPlacementPositions(*card, remotePlayer);
        // A tribute summon is not held to this list. It is computed while the tributes still
        // stand, so a cell that one of them will free may be missing from it.
        if (std::find(cells.begin(), cells.end(), cell) == cells.end() && !card->requiresTribute()) {
            co_return remoteRefused(remote_refusal::kInvalidSummonCell);
        }
    }
    // The options are moved away here and must not be read afterwards.
    if (std::optional<std::string> refusal = m_manager.startCardActivation(card, std::move(options))) {
        co_return remoteRefused(std::move(*refusal));
    }
    // The current activation is read straight after the start, with no suspension in between, so
    // it is the one this summon began.
    co_return co_await _showThenResolve(_currentActivation(), "Summon resolve error: ");
}

// Moves the awaited unit and leaves the battle turn open: turnEnd is not set, and the unit's
// attack, ability or skip is still expected.
QCoro::Task<RemoteActionOutcome> RemoteActionHandlers::_handleMove(GameActionMessage message) {
    if (!message.unitId() || !message.to()) {
        co_return remoteRefused(std::string("Missing unitId or target position"));
    }
    const UnitPtr unit = _findUnit(message.unitId());
    if (!unit) {
        co_return remoteRefused(std::string(remote_refusal::kUnitNotFound) + printableForLog(*message.unitId()));
    }
    const Position target = *remoteCell(message.to());
    remoteLog("_handleMove: " + unit->card->name + " (" + unit->instanceId + ") from " + unit->position.toString() +
              " to " + target.toString() + ", phase=" + std::string(toString(m_manager.gameState->phase)));
    std::optional<std::string> refusal;
    // When the hook is set, it carries out the whole move in place of moveUnit() and may take
    // time; an empty result means that the unit has moved. The guard is needed on this path alone,
    // because the other one does not suspend.
    if (moveUnitHook) {
        const LifeGuard life = m_life.guard();
        QCoro::Task<std::optional<std::string>> walking = moveUnitHook(unit, target);
        refusal = co_await std::move(walking);
        if (!life) {
            co_return RemoteActionOutcome{};
        }
    } else {
        refusal = m_manager.moveUnit(unit, target);
    }
    if (refusal) {
        remoteLog("Move REJECTED: " + *refusal);
        co_return remoteRefused(std::move(*refusal));
    }
    co_return RemoteActionOutcome{};
}

// The defender may be a unit or an upgraded tile, and both travel in defenderId. A unit is looked
// for first; the tiles are tried when that fails.
QCoro::Task<RemoteActionOutcome> RemoteActionHandlers::_handleAttack(GameActionMessage message) {
    if (!message.attackerId() || !message.defenderId()) {
        co_return remoteRefused(std::string("Missing attacker or defender"));
    }
    const LifeGuard life = m_life.guard();
    const UnitPtr attacker = _findUnit(message.attackerId());
    UnitPtr defender = _findUnit(message.defenderId());
    // An attack on a tile upgrade names its cell, "tile_upgrade_R_C".
    std::optional<Position> upgradeCell;
    if (!defender && attacker) {
        // The id is not taken apart. The id of each cell this attacker can hit is built and
        // compared instead, so "tile_upgrade_3_4" matches only if row 3, column 4 is attackable
        // now, and malformed text matches nothing.
        for (const Position& cell : m_manager.getAttackableTileUpgradePositions(attacker)) {
            if (GameActionMessage::tileUpgradeDefenderId(cell.row, cell.col) == *message.defenderId()) {
                upgradeCell = cell;
                break;
            }
        }
    }
    // With no such unit here the attack can never be carried out, so the turn is ended along with
    // the refusal; otherwise the battle would go on waiting for this unit.
    if (!attacker || (!defender && !upgradeCell)) {
        remoteLog("Attack: Unit not found (attacker=" + printableForLog(*message.attackerId()) + ": " +
                  (attacker ? "true" : "false") + ", defender=" + printableForLog(*message.defenderId()) + ": " +
                  (defender ? "true" : "false") + ") — completing battle to prevent stall");
        RemoteActionOutcome outcome = remoteRefused(std::string("Unit not found"));
        outcome.turnEnd = _endBattleTurn(RemoteTurnEnd::completed);
        co_return outcome;
    }
    remoteLog("_handleAttack: " + attacker->card->name + " (" + attacker->instanceId + ") at " +
              attacker->position.toString() + " → " +
              (defender ? defender->card->name + " (" + defender->instanceId + ") at " + defender->position.toString()
                        : "tile upgrade at " + upgradeCell->toString()));
    std::optional<std::string> refusal;
    if (defender) {
        QCoro::Task<std::optional<std::string>> attacking =
            m_manager.attackWithUnitAnimated(attacker, defender, message.attackType());
        refusal = co_await std::move(attacking);
    } else {
        QCoro::Task<std::optional<std::string>> attacking = m_manager.attackTileUpgrade(attacker, *upgradeCell);
        refusal = co_await std::move(attacking);
    }
    // Must come before _endBattleTurn(), which uses members of this object.
    if (!life) {
        co_return RemoteActionOutcome{};
    }
    // An attack the manager rejects does not end the turn: awaitedBattleUnitId stays set and the
    // peer can send another action for the same unit. _handleBattleAbility() differs in this.
    if (refusal) {
        remoteLog("Attack REJECTED: " + *refusal);
        co_return remoteRefused(std::move(*refusal));
    }
    RemoteActionOutcome outcome;
    outcome.turnEnd = _endBattleTurn(RemoteTurnEnd::completed);
    co_return outcome;
}

// Serves two actions: turning a card already in a socket face up, and putting a card from the hand
// into a socket. After either, passive modifiers are applied again if the card can bring some.
RemoteActionOutcome RemoteActionHandlers::_handleSocket(const GameActionMessage& message) {
    if (!message.slotIndex()) {
        return remoteRefused(std::string("Missing slotIndex for socket"));
    }
    if (!message.cardIndex() && !message.cardId()) {
        return remoteRefused(std::string("Missing both cardIndex and cardId for socket"));
    }
    PlayerState& side = *_getPlayerState();
    GameState& state = *m_manager.gameState;
    const int64_t slot = *message.slotIndex();
    // Index -1 with face up: the card already in that slot is turned face up.
    if (message.cardIndex() == -1 && message.faceUp() == true) {
        // This case has to be handled before the hand lookup, where -1 is out of range and would
        // be reported as a missing card. An id, when given, must still match the card in the slot,
        // or the two programs hold different cards there.
        const auto& socketed = side.socketSlots[static_cast<std::size_t>(slot)];
        if (!socketed || (message.cardId() && socketed->card->id != *message.cardId())) {
            return remoteRefused(cardNotFoundText(message.cardIndex(), message.cardId()));
        }
        if (std::optional<std::string> refusal = m_manager.turnSocketFaceUp(remotePlayer, slot)) {
            return remoteRefused(std::move(*refusal));
        }
        if (m_manager.continuousSocketSystem) {
            m_manager.continuousSocketSystem->applyPassiveModifiers();
        }
        return RemoteActionOutcome{};
    }
    const CardModelPtr card = _findCardInHand(side, message.cardId(), message.cardIndex());
    if (!card) {
        return remoteRefused(cardNotFoundText(message.cardIndex(), message.cardId()));
    }
    // A false result means that the card was not socketed, and the handler leaves before anything
    // is logged or modifiers are applied.
    if (!side.socketCard(card, slot, state.turnNumber, message.faceUp())) {
        return remoteRefused(std::string("Failed to socket card"));
    }
    // The structured log is optional. A message that does not say which way the card lies is
    // logged as face down.
    if (state.structuredLog) {
        state.structuredLog->logSocket(card->name, message.faceUp().value_or(false), remotePlayer == Player::player1,
                                       card);
    }
    // The comparison with true also fails when faceUp is absent. A face-down card, a one-shot one
    // or one without a socket configuration does not set off a new pass over the modifiers.
    if (message.faceUp() == true && card->socket_config && !card->socket_config->one_shot &&
        m_manager.continuousSocketSystem) {
        m_manager.continuousSocketSystem->applyPassiveModifiers();
    }
    return RemoteActionOutcome{};
}

// Resolves the peer's activation without waiting for its display time to run out. A
// _showThenResolve() still waiting for it then finds that it is no longer the current one and
// stops, so the activation is not resolved twice.
RemoteActionOutcome RemoteActionHandlers::_handlePass(const GameActionMessage&) {
    RemoteActionOutcome outcome;
    outcome.answered = false;
    // Only the peer's own activation: a pass never resolves one this side started.
    const std::shared_ptr<const CardActivation> current = _currentActivation();
    if (current && current->player == remotePlayer) {
        (void)m_manager.resolveCurrentActivation();
    }
    return outcome;
}

// The cardId must be present but is not passed on: the manager gets the cell and the side. check()
// has made sure that the match is in setup and that this side's champion is not yet placed.
RemoteActionOutcome RemoteActionHandlers::_handlePlaceChampion(const GameActionMessage& message) {
    if (!message.cardId() || !message.position()) {
        return remoteRefused(std::string("Missing cardId or position"));
    }
    if (std::optional<std::string> refusal =
            m_manager.placeChampionDuringSetup(*remoteCell(message.position()), remotePlayer)) {
        return remoteRefused(std::move(*refusal));
    }
    return RemoteActionOutcome{};
}

// Works as _handlePlaceChampion() does, for the castle; the pending test in check() looks at
// castleUnit here.
RemoteActionOutcome RemoteActionHandlers::_handlePlaceCastle(const GameActionMessage& message) {
    if (!message.cardId() || !message.position()) {
        return remoteRefused(std::string("Missing cardId or position"));
    }
    if (std::optional<std::string> refusal =
            m_manager.placeCastleDuringSetup(*remoteCell(message.position()), remotePlayer)) {
        return remoteRefused(std::move(*refusal));
    }
    return RemoteActionOutcome{};
}

// cardIndex is a choice here, not a hand position: 1 asks for a new hand, and another value or
// none keeps the present one.
RemoteActionOutcome RemoteActionHandlers::_handleMulliganDone(const GameActionMessage& message) {
    RemoteActionOutcome outcome;
    outcome.answered = false;
    GameState& state = *m_manager.gameState;
    PlayerState& side = *_getPlayerState();
    if (message.cardIndex() == 1) {
        std::optional<std::string> refusal;
        // Both programs have to deal the same new hand, so it is drawn from a generator made from
        // the match seed and the side's number, 1 or 2. The number belongs to the player and not
        // to local or remote, so both programs compute the same value. Without a seed the match's
        // own generator is used.
        if (const std::optional<uint32_t> seed = m_manager.seed()) {
            SeededRandom random(mulliganSeed(*seed, remotePlayer == Player::player1 ? 1 : 2));
            refusal = side.mulligan(random);
        } else {
            refusal = side.mulligan(*state.random);
        }
        // Refused, it marks nothing: the peer's mulligan stays open on both programs alike.
        if (refusal) {
            outcome.refusal = std::move(refusal);
            return outcome;
        }
        side.hasUsedMulligan = true;
        remoteLog("Remote player mulliganed");
    } else {
        side.hasUsedMulligan = true;
        remoteLog("Remote player kept hand");
    }
    // Whichever side decides last ends the phase, so nothing happens here while the local player
    // is still choosing. The callback runs after endMulliganPhase() and can count on the phase
    // being over.
    if (state.player1.hasUsedMulligan && state.player2.hasUsedMulligan) {
        m_manager.endMulliganPhase();
        if (onMulliganComplete) {
            onMulliganComplete();
        }
    }
    return outcome;
}

// check() has already required an awaited unit, so the turn does end here. A unit named in the
// message was compared there and is not needed again.
RemoteActionOutcome RemoteActionHandlers::_handleSkipBattle(const GameActionMessage&) {
    RemoteActionOutcome outcome;
    outcome.answered = false;
    outcome.turnEnd = _endBattleTurn(RemoteTurnEnd::skipped);
    return outcome;
}

QCoro::Task<RemoteActionOutcome> RemoteActionHandlers::_handleCastSpell(GameActionMessage message) {
    if (!message.cardIndex() && !message.cardId()) {
        co_return remoteRefused(std::string("Missing both cardIndex and cardId for cast_spell"));
    }
    remoteLog("_handleCastSpell: cardIndex=" + remoteOr(message.cardIndex()) +
              ", cardId=" + remoteOr(message.cardId()));
    PlayerState& side = *_getPlayerState();
    // The position is kept and not just the card, since with two copies in hand the card alone
    // would not say which one is cast.
    const std::optional<std::size_t> handIndex = _findHandIndex(side, message.cardId(), message.cardIndex());
    if (!handIndex) {
        co_return remoteRefused(cardNotFoundText(message.cardIndex(), message.cardId()));
    }
    const CardModelPtr card = side.hand[*handIndex];
    remoteLog("_handleCastSpell: found card " + card->name);
    StartActivationOptions options;
    // Hands the exact copy to the activation. The discard indices were checked against this same
    // position, so both have to refer to the hand as it is now.
    options.castHandIndex = static_cast<int64_t>(*handIndex);
    if (std::optional<std::string> refusal = _readCastTargets(message, options)) {
        co_return remoteRefused(std::move(*refusal));
    }
    // A socket target needs an owner and a slot. With only one of them no target is set, and
    // checkCardTargets() below decides whether the card can do without. In this kind slotIndex is
    // the target's slot; in a cast from a socket it is the cast card's own.
    if (message.targetSocketOwner() && message.slotIndex()) {
        options.withTargetSocket(*remoteSocketOwner(*message.targetSocketOwner()), *message.slotIndex());
    }
    if (message.targetSocketOwner2() && message.slotIndex2()) {
        options.withTargetSocket2(*remoteSocketOwner(*message.targetSocketOwner2()), *message.slotIndex2());
    }
    if (message.discardedCardIndices()) {
        options.withDiscardedCardIndices(*message.discardedCardIndices());
    }
    // Only a target the peer's side may aim at, as it sees the board.
    if (std::optional<std::string> refusal = m_manager.checkCardTargets(*card, options, remotePlayer)) {
        co_return remoteRefused(std::move(*refusal));
    }
    // The options are moved into the activation, so the target check above has to come first.
    if (std::optional<std::string> refusal = m_manager.startCardActivation(card, std::move(options))) {
        co_return remoteRefused(std::move(*refusal));
    }
    co_return co_await _showThenResolve(_currentActivation(), "Cast spell resolve error: ");
}

QCoro::Task<RemoteActionOutcome> RemoteActionHandlers::_handleEquipItem(GameActionMessage message) {
    if (!message.unitId()) {
        co_return remoteRefused(std::string("Missing unitId for equip_item"));
    }
    if (!message.cardIndex() && !message.cardId()) {
        co_return remoteRefused(std::string("Missing both cardIndex and cardId for equip_item"));
    }
    PlayerState& side = *_getPlayerState();
    const CardModelPtr card = _findCardInHand(side, message.cardId(), message.cardIndex());
    if (!card) {
        co_return remoteRefused(cardNotFoundText(message.cardIndex(), message.cardId()));
    }
    // check() does not compare the owner of an equip target. Whether the card may go on this unit
    // is decided by checkCardTargets() below, for the remote side.
    const UnitPtr unit = _findUnit(message.unitId());
    if (!unit) {
        co_return remoteRefused(std::string(remote_refusal::kUnitNotFound) + printableForLog(*message.unitId()));
    }
    StartActivationOptions options;
    options.withTargetUnit(unit);
    // Only a target the peer's side may aim at, as it sees the board.
    if (std::optional<std::string> refusal = m_manager.checkCardTargets(*card, options, remotePlayer)) {
        co_return remoteRefused(std::move(*refusal));
    }
    if (std::optional<std::string> refusal = m_manager.startCardActivation(card, std::move(options))) {
        co_return remoteRefused(std::move(*refusal));
    }
    co_return co_await _showThenResolve(_currentActivation(), "Equip item resolve error: ");
}

// For a unit that exists, check() has shown that it belongs to the remote side and that the slot
// holds an item, so what is left to the manager is whether the item can be used now.
RemoteActionOutcome RemoteActionHandlers::_handleUseItem(const GameActionMessage& message) {
    if (!message.unitId() || !message.slotIndex()) {
        return remoteRefused(std::string("Missing unitId or slotIndex for use_item"));
    }
    const UnitPtr unit = _findUnit(message.unitId());
    if (!unit) {
        return remoteRefused(std::string(remote_refusal::kUnitNotFound) + printableForLog(*message.unitId()));
    }
    if (std::optional<std::string> refusal = m_manager.useItemAbility(unit, *message.slotIndex())) {
        return remoteRefused(std::move(*refusal));
    }
    return RemoteActionOutcome{};
}

// Rests on the same checks as _handleUseItem(); here the item is taken off instead of used.
RemoteActionOutcome RemoteActionHandlers::_handleUnequipItem(const GameActionMessage& message) {
    if (!message.unitId() || !message.slotIndex()) {
        return remoteRefused(std::string("Missing unitId or slotIndex for unequip_item"));
    }
    const UnitPtr unit = _findUnit(message.unitId());
    if (!unit) {
        return remoteRefused(std::string(remote_refusal::kUnitNotFound) + printableForLog(*message.unitId()));
    }
    if (std::optional<std::string> refusal = m_manager.unequipItemFromUnit(unit, *message.slotIndex())) {
        return remoteRefused(std::move(*refusal));
    }
    return RemoteActionOutcome{};
}

// The outcomes differ in how they treat the turn. An unknown unit and a success complete it, an
// ability the manager rejects skips it, and a named discard that is not in the hand leaves it
// open, so the peer can try again.
QCoro::Task<RemoteActionOutcome> RemoteActionHandlers::_handleBattleAbility(GameActionMessage message) {
    if (!message.unitId()) {
        co_return remoteRefused(std::string("Missing unitId for battle_ability"));
    }
    const UnitPtr unit = _findUnit(message.unitId());
    if (!unit) {
        remoteLog("Battle ability: Unit not found: " + printableForLog(*message.unitId()) +
                  " — completing battle to prevent stall");
        RemoteActionOutcome outcome =
            remoteRefused(std::string(remote_refusal::kUnitNotFound) + printableForLog(*message.unitId()));
        outcome.turnEnd = _endBattleTurn(RemoteTurnEnd::completed);
        co_return outcome;
    }
    // An ability that costs a discard throws away the card the peer named, else its first card.
    CardModelPtr discard;
    const std::optional<BattleAbility> ability = m_manager.getUnitBattleAbility(*unit);
    PlayerState& side = *_getPlayerState();
    if (ability && ability->costType == "discard_card") {
        if (message.cardId()) {
            // The first card with this id will do: the message carries no position for it, because
            // cardIndex holds the flow amount in this kind.
            for (const auto& card : side.hand) {
                if (card && card->id == *message.cardId()) {
                    discard = card;
                    break;
                }
            }
            if (!discard) {
                co_return remoteRefused(std::string(remote_refusal::kCardNotInHand) +
                                        printableForLog(*message.cardId()));
            }
        } else if (!side.hand.empty()) {
            // With an empty hand the discard stays null, and useBattleAbility() has to judge
            // whether the cost can be paid.
            discard = side.hand.front();
        }
    }
    const LifeGuard life = m_life.guard();
    // The cell may be empty, for an ability that needs none. The last argument is the amount that
    // check() has held between 0 and the side's current flow.
    QCoro::Task<std::optional<std::string>> using_ =
        m_manager.useBattleAbility(unit, discard, remoteCell(message.position()), message.cardIndex());
    std::optional<std::string> refusal = co_await std::move(using_);
    if (!life) {
        co_return RemoteActionOutcome{};
    }
    if (refusal) {
        remoteLog("Battle ability REJECTED: " + *refusal);
        // Has to be asked before _endBattleTurn() below, which clears the id.
        if (awaitedBattleUnitId) {
            remoteLog("Auto-skipping battle unit after rejected ability");
        }
        RemoteActionOutcome outcome = remoteRefused(std::move(*refusal));
        outcome.turnEnd = _endBattleTurn(RemoteTurnEnd::skipped);
        co_return outcome;
    }
    RemoteActionOutcome outcome;
    outcome.turnEnd = _endBattleTurn(RemoteTurnEnd::completed);
    co_return outcome;
}

// slotIndex picks the ability from the unit's list, and check() has held it inside that list.
// Unlike a battle ability, this one has no battle turn to end.
RemoteActionOutcome RemoteActionHandlers::_handleActivateAbility(const GameActionMessage& message) {
    if (!message.unitId() || !message.slotIndex()) {
        return remoteRefused(std::string("Missing unitId or slotIndex for activate_ability"));
    }
    const UnitPtr unit = _findUnit(message.unitId());
    if (!unit) {
        return remoteRefused(std::string(remote_refusal::kUnitNotFound) + printableForLog(*message.unitId()));
    }
    // An id that matches no card is not refused here, in contrast to _handleBattleAbility(): the
    // discard stays null and the manager decides whether it is needed.
    CardModelPtr discard;
    if (message.cardId()) {
        for (const auto& card : _getPlayerState()->hand) {
            if (card && card->id == *message.cardId()) {
                discard = card;
                break;
            }
        }
    }
    std::optional<std::string> refusal;
    // A cell in the message chooses the placement form of the ability. The discard is not passed
    // on that way, so a message with both a cell and a card uses the cell.
    if (const std::optional<Position> cell = remoteCell(message.position())) {
        refusal = m_manager.useActivatedAbilityWithPlacement(unit, *message.slotIndex(), *cell);
    } else {
        refusal = m_manager.useActivatedAbility(unit, *message.slotIndex(), discard);
    }
    if (refusal) {
        return remoteRefused(std::move(*refusal));
    }
    return RemoteActionOutcome{};
}

// Goes through the ids twice, first to pick the cards and then to discard them, because
// discardFromHand() changes the very hand the first pass is searching.
RemoteActionOutcome RemoteActionHandlers::_handleDiscard(const GameActionMessage& message) {
    // Empty text is refused here because remoteSplit() would turn it into one empty piece, which
    // would count as one card in the hand-limit check below.
    if (!message.cardId() || message.cardId()->empty()) {
        return remoteRefused(std::string("Missing cardId for discard"));
    }
    // Only the hand-limit discard of the side's own main phase travels as "discard".
    if (std::optional<std::string> refusal =
            m_manager.checkHandLimitDiscard(remotePlayer, remoteSplit(*message.cardId()).size())) {
        return remoteRefused(std::move(*refusal));
    }
    PlayerState& side = *_getPlayerState();
    // Every piece must name a card still in the hand, else nothing is discarded: the two hands
    // would differ from here on.
    std::vector<CardModelPtr> chosen;
    for (const std::string& id : remoteSplit(*message.cardId())) {
        CardModelPtr found;
        for (const auto& card : side.hand) {
            if (card && card->id == id && std::find(chosen.begin(), chosen.end(), card) == chosen.end()) {
                found = card;
                break;
            }
        }
        if (!found) {
            return remoteRefused(std::string(remote_refusal::kCardNotInHand) + printableForLog(id));
        }
        chosen.push_back(found);
    }
    for (const auto& card : chosen) {
        if (std::optional<std::string> refusal = m_manager.discardFromHand(remotePlayer, card)) {
            return remoteRefused(std::move(*refusal));
        }
    }
    return RemoteActionOutcome{};
}

// slotIndex names the slot the cast card lies in. The card is cast through the same stages as one
// from the hand: targets, target check, start, then display and resolve.
QCoro::Task<RemoteActionOutcome> RemoteActionHandlers::_handleCastFromSocket(GameActionMessage message) {
    if (!message.slotIndex()) {
        co_return remoteRefused(std::string("Missing slotIndex for cast_from_socket"));
    }
    const int64_t slot = *message.slotIndex();
    PlayerState& side = *_getPlayerState();
    const auto& socketed = side.socketSlots[static_cast<std::size_t>(slot)];
    if (!socketed) {
        co_return remoteRefused("No card in socket slot " + std::to_string(slot));
    }
    // Copied out of the slot, since the activation started below empties it and the card must not
    // be reached through the slot after that.
    const CardModelPtr card = socketed->card;
    // The slot stays filled: the activation takes the card out as it does on the acting side,
    // and a refused cast leaves the slot as it was.
    StartActivationOptions options;
    options.withFromSocket();
    if (std::optional<std::string> refusal = _readCastTargets(message, options)) {
        co_return remoteRefused(std::move(*refusal));
    }
    // Sets the owner alone and leaves targetSocketSlot empty, which is the state that
    // socketOwnerOnly tests for below.
    if (message.targetSocketOwner()) {
        options.targetSocketOwner = remoteSocketOwner(*message.targetSocketOwner());
    }
    // The second target has a slot field of its own, so it can be given in full.
    if (message.targetSocketOwner2() && message.slotIndex2()) {
        options.withTargetSocket2(*remoteSocketOwner(*message.targetSocketOwner2()), *message.slotIndex2());
    }
    // Only a target the peer's side may aim at, as it sees the board. A cast from a socket names
    // only the owner of a target socket (its slot field is the cast card's own): that slot goes
    // unchecked here, as the protocol carries none.
    const bool socketOwnerOnly =
        !options.targetSocketSlot && (card->requiresZerithSocketTarget() || card->requiresDualZerithSocketTarget() ||
                                      card->requiresFaceUpZerithSocketTarget());
    if (std::optional<std::string> refusal =
            socketOwnerOnly ? std::nullopt : m_manager.checkCardTargets(*card, options, remotePlayer)) {
        co_return remoteRefused(std::move(*refusal));
    }
    if (std::optional<std::string> refusal = m_manager.startCardActivation(card, std::move(options))) {
        co_return remoteRefused(std::move(*refusal));
    }
    co_return co_await _showThenResolve(_currentActivation(), "Cast-from-socket resolve error: ");
}

// Looks for the wall by its id first and then by its cell, for the case that the id is unknown
// here. An id must be sent either way; the cell alone is not enough.
RemoteActionOutcome RemoteActionHandlers::_handleDemolishWall(const GameActionMessage& message) {
    if (!message.unitId()) {
        return remoteRefused(std::string("Missing unitId for demolish_wall"));
    }
    UnitPtr wall = _findUnit(message.unitId());
    if (!wall) {
        // The wall standing on the named cell, taken down by the same action.
        if (const std::optional<Position> cell = remoteCell(message.position())) {
            // The lookup may give no entry or an entry without a unit, so both are tested. The
            // card id is compared as well, so that a cell can only ever name a wall and not
            // another unit standing there.
            const UnitPtr* standing = m_manager.gameState->unitsByCell.get(*cell);
            if (standing && *standing && (*standing)->card && (*standing)->card->id == "token_wall") {
                wall = *standing;
            }
        }
    }
    if (!wall) {
        return remoteRefused("Wall not found: " + printableForLog(*message.unitId()));
    }
    if (std::optional<std::string> refusal = m_manager.demolishWall(wall)) {
        return remoteRefused(std::move(*refusal));
    }
    return RemoteActionOutcome{};
}

// A trap is placed at once, without an activation or a display time, so this handler does not
// suspend. The cell is known to lie on the board; whether a trap may go there is for placeTrap()
// to say.
RemoteActionOutcome RemoteActionHandlers::_handlePlaceTrap(const GameActionMessage& message) {
    if (!message.position()) {
        return remoteRefused(std::string("Missing position for place_trap"));
    }
    if (!message.cardIndex() && !message.cardId()) {
        return remoteRefused(std::string("Missing both cardIndex and cardId for place_trap"));
    }
    const CardModelPtr card = _findCardInHand(*_getPlayerState(), message.cardId(), message.cardIndex());
    if (!card) {
        return remoteRefused(std::string("Trap card not found in hand"));
    }
    if (std::optional<std::string> refusal = m_manager.placeTrap(card, *remoteCell(message.position()))) {
        return remoteRefused(std::move(*refusal));
    }
    return RemoteActionOutcome{};
}

} // namespace zd
