#pragma once

#include "game/card_activation.h"
#include "game/core/models/game_enums.h"
#include "game/socketed_card.h"
#include "models/card_model.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {

class CardActivationManager;
class ChainController;
class GameAnimationHelper;
class GameState;
class MatchContext;
class PlayerState;
class SpellEffectExecutor;
class SummonExecutor;
class UnitOnBoard;
class VfxController;

// The named arguments of a card play: its targets, and whether the card comes from one of the
// player's socket slots rather than the hand.
struct StartActivationOptions : CardActivationTargets {
    bool fromSocket = false;

    StartActivationOptions() = default;
    StartActivationOptions(CardActivationTargets targets) : CardActivationTargets(std::move(targets)) {}
    StartActivationOptions& withFromSocket(bool value = true) {
        fromSocket = value;
        return *this;
    }
    // The target setters again, so that a chain of them keeps fromSocket.
    StartActivationOptions& withTargetPosition(Position value) {
        CardActivationTargets::withTargetPosition(std::move(value));
        return *this;
    }
    StartActivationOptions& withTargetUnit(std::shared_ptr<UnitOnBoard> value) {
        CardActivationTargets::withTargetUnit(std::move(value));
        return *this;
    }
    StartActivationOptions& withSwapTargetUnit(std::shared_ptr<UnitOnBoard> value) {
        CardActivationTargets::withSwapTargetUnit(std::move(value));
        return *this;
    }
    StartActivationOptions& withTributeUnits(std::vector<std::shared_ptr<UnitOnBoard>> value) {
        CardActivationTargets::withTributeUnits(std::move(value));
        return *this;
    }
    StartActivationOptions& withTargetSocket(Player owner, int64_t slot) {
        CardActivationTargets::withTargetSocket(owner, slot);
        return *this;
    }
    StartActivationOptions& withTargetSocket2(Player owner, int64_t slot) {
        CardActivationTargets::withTargetSocket2(owner, slot);
        return *this;
    }
    StartActivationOptions& withDiscardedCardIndices(std::vector<int64_t> value) {
        CardActivationTargets::withDiscardedCardIndices(std::move(value));
        return *this;
    }
};

// Plays cards in two steps. startActivation tests everything that can be tested before the card
// is shown, charges its Flow (an item pays when it resolves) and its hit-point cost, and queues
// the activation; resolve carries out the current activation by its kind: a unit is summoned
// with its tribute paid, a spell is cast, a trap is set, an item is equipped.
//
// Plays may come from a network peer, so every chosen unit, card and index is checked against
// the game state. What was paid for a queued activation is remembered until it resolves, so a
// summon that cannot be placed gives its Flow, hit points and card back.
class CardActivationExecutor {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    // Logs and recalculates auras through the context's hooks.
    explicit CardActivationExecutor(MatchContext& context);

    // The match's other executors, set once they are built; without them a unit card has no
    // placement check and a spell no effects.
    SummonExecutor* summonExecutor = nullptr;
    SpellEffectExecutor* spellEffectExecutor = nullptr;
    // The item's on-equip step, run once an item card has been equipped.
    std::function<void(const CardModelPtr&, const UnitPtr&)> onExecuteItemEquipEffects;

    // For the current player; the refusal text, or nothing once the activation is queued.
    std::optional<std::string> startActivation(const CardModelPtr& card, StartActivationOptions options = {});
    // Resolves the manager's current activation, whoever started it, and moves the queue on.
    std::optional<std::string> resolve();

    std::optional<std::string> validateSpellTargets(const CardModel& card) const;
    std::optional<std::string> validateUnitPosition(const Position& position, const CardModel& card) const;
    std::optional<std::string> validateCastCost(const CardModel& card, Player player) const;
    // The player's units that may pay the card's tribute; empty without a tribute cost.
    std::vector<UnitPtr> getValidTributeTargets(const CardModel& card, Player player) const;
    // A unit card whose cast resolved without a cell waits for its placement: only such a card
    // may be placed after its cast, once, by the side that cast it.
    bool hasCastAwaitingCell(const CardModelPtr& card, Player player) const;
    // The wait is over: the unit was placed, or the cast was taken back.
    void settleCastAwaitingCell(const CardModelPtr& card, Player player);

private:
    // What a queued activation has paid and set aside.
    struct Payment {
        std::weak_ptr<const CardActivation> activation;
        int64_t flowPaid = 0;
        int64_t hpPaid = 0;
        // The socket slot the card was taken from, to put it back into.
        std::optional<SocketedCard> socket;
        // The cards chosen to be discarded, in the order they are taken.
        std::vector<CardModelPtr> discards;
    };

    std::optional<std::string> _checkTributeUnits(const CardModel& card, const StartActivationOptions& options) const;
    std::optional<std::string> _checkDiscardSelection(const CardModelPtr& card, const StartActivationOptions& options,
                                                      std::vector<CardModelPtr>& discards) const;
    bool _isBeingPlayed(const CardModelPtr& card) const;
    Payment _takePayment(const CardActivation& activation);
    void _refund(const CardActivation& activation, PlayerState& playerState, Payment& payment);

    void _payDiscardCost(const CardActivation& activation, PlayerState& playerState, const Payment& payment);
    std::optional<std::string> _resolveUnitSummon(const CardActivation& activation, Payment& payment);
    void _resolveSpell(const CardActivation& activation, Payment& payment);
    void _resolveTrap(const CardActivation& activation, Payment& payment);
    void _resolveItemEquip(const CardActivation& activation, Payment& payment);
    void _log(const std::string& line) const;
    std::string _playerName(Player player) const;
    // The unit registered under the unit's id is this very unit.
    bool _isOnBoard(const UnitOnBoard& unit) const;

    MatchContext& m_context;
    GameState& m_state;
    CardActivationManager& m_activationManager;
    ChainController* m_chainController;
    VfxController* m_vfxController;
    GameAnimationHelper* m_animationHelper;
    std::vector<Payment> m_payments;
    // The unit cards cast without a cell, with their side, waiting for their placement.
    std::vector<std::pair<Player, CardModelPtr>> m_awaitingCell;
};

} // namespace zd
