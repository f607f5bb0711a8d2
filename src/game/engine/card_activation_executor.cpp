/*
 * Carries a card play from request to outcome in two steps. startActivation tests the play against
 * the game state, takes payment, queues the activation with the manager and keeps a Payment record
 * in m_payments; resolve later takes that record out and hands both to the branch for the
 * activation's kind. In between, the record blocks the card and its chosen discards from another
 * play. The board can change while a play waits, so tributes and item targets are tested again on
 * resolving. A unit cast without a cell moves on to m_awaitingCell until settleCastAwaitingCell
 * ends the wait.
 */
#include "game/engine/card_activation_executor.h"

#include "animation/game_animation_helper.h"
#include "game/card_activation_manager.h"
#include "game/chain/chain_controller.h"
#include "game/core/systems/flow_payment.h"
#include "game/core/systems/on_tribute_system.h"
#include "game/engine/match_context.h"
#include "game/engine/summon_executor.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/spells/spell_effect_executor.h"
#include "platform/async.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace zd {

namespace {

// A card without stats counts as no structure, so the null test has to come first.
bool isStructure(const UnitOnBoard& unit) { return unit.card->stats && unit.card->stats->is_structure; }

// True when at least one wanted name is listed. An empty wanted list gives false, which is why the
// tribute filter tests for emptiness before it calls this.
bool listsAny(const std::vector<std::string>& subtypes, const std::vector<std::string>& wanted) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& name) {
        return std::find(subtypes.begin(), subtypes.end(), name) != subtypes.end();
    });
}

// Position of the first match, or -1 when there is none. If the same pointer stands in the list
// twice, the later position cannot be found this way; castHandIndex exists beside it to name that
// one.
template <typename Cards> int64_t indexOf(const Cards& cards, const CardModelPtr& card) {
    const auto it = std::find(cards.begin(), cards.end(), card);
    return it == cards.end() ? -1 : static_cast<int64_t>(it - cards.begin());
}

// Takes the card's first occurrence out of the list; false when it is not there.
bool takeOut(std::vector<CardModelPtr>& cards, const CardModelPtr& card) {
    const auto it = std::find(cards.begin(), cards.end(), card);
    if (it == cards.end()) {
        return false;
    }
    cards.erase(it);
    return true;
}

// Takes the first champion in the order getPlayerUnits returns, or null without one. The hit-point
// check, the payment and the refund look the champion up through this same function, so they share
// one rule of choice.
UnitOnBoardPtr firstChampion(const GameState& state, Player player) {
    for (const auto& unit : state.getPlayerUnits(player)) {
        if (unit->category == UnitCategory::champion) {
            return unit;
        }
    }
    return nullptr;
}

// The same unit listed twice pays once.
std::vector<UnitOnBoardPtr> distinctUnits(const std::vector<UnitOnBoardPtr>& units) {
    // Null entries are dropped and the first mention of an instanceId is kept in its place: {a, a,
    // null, b} becomes {a, b}.
    std::vector<UnitOnBoardPtr> distinct;
    std::set<std::string> seen;
    for (const auto& unit : units) {
        if (unit && seen.insert(unit->instanceId).second) {
            distinct.push_back(unit);
        }
    }
    return distinct;
}

} // namespace

// State, managers and helpers are held as references and pointers into the context, so the context
// must outlive this object.
CardActivationExecutor::CardActivationExecutor(MatchContext& context)
    : m_context(context), m_state(context.gameState), m_activationManager(context.activationManager),
      m_chainController(&context.chainController), m_vfxController(context.vfxController),
      m_animationHelper(context.animationHelper) {}

void CardActivationExecutor::_log(const std::string& line) const { m_context.hooks.log(line); }

std::string CardActivationExecutor::_playerName(Player player) const {
    return player == Player::player1 ? m_state.player1.name : m_state.player2.name;
}

bool CardActivationExecutor::_isOnBoard(const UnitOnBoard& unit) const {
    // Having the id on record is not enough: the addresses must match too. A pointer to a unit
    // that was removed, or replaced by another object under the same id, therefore fails.
    const auto* registered = m_state.unitsById.get(unit.instanceId);
    return registered && registered->get() == &unit;
}

// --- Starting a play ---

std::optional<std::string> CardActivationExecutor::startActivation(const CardModelPtr& card,
                                                                   StartActivationOptions options) {
    // Nothing is changed until the last check has passed, so a refusal at any point below leaves
    // hand, sockets, Flow and hit points as they were.
    if (!card) {
        return "Card not in hand";
    }
    const Player player = m_state.currentPlayer;
    PlayerState& playerState = m_state.getCurrentPlayerState();
    // The checks, in the order their refusals are reported. First, the card must be where the
    // play says it comes from.
    int64_t socketSlot = -1;
    // The slot number is kept because the card must be taken out of that slot once the play is
    // accepted; it stays -1 for a play from the hand.
    if (options.fromSocket) {
        for (size_t slot = 0; slot < playerState.socketSlots.size(); ++slot) {
            if (playerState.socketSlots[slot] && playerState.socketSlots[slot]->card == card) {
                socketSlot = static_cast<int64_t>(slot);
                break;
            }
        }
        if (socketSlot < 0) {
            return "Card not in socket";
        }
    } else if (indexOf(playerState.hand, card) < 0) {
        // When the caller names a hand index, the next branch also demands that this very index
        // holds the card, with the range tested before the hand is read.
        return "Card not in hand";
    } else if (options.castHandIndex &&
               (*options.castHandIndex < 0 || *options.castHandIndex >= static_cast<int64_t>(playerState.hand.size()) ||
                playerState.hand[static_cast<size_t>(*options.castHandIndex)] != card)) {
        return "Card not in hand";
    }
    // A card stays in the hand until its activation resolves: it cannot be played twice meanwhile.
    if (_isBeingPlayed(card)) {
        return "Card is already being played";
    }
    // The quote is made once and used twice: here to test for a shortfall, and after all checks to
    // pay. The price tested is thus the price charged. Items are tested here as well, though they
    // are charged on resolving.
    const FlowPayment flow = FlowPayment::quote(m_state, *card, player, CardCost::effective);
    if (auto shortfall = flow.shortfall(playerState)) {
        return shortfall;
    }
    // A Gold price is paid only when the effect resolves, so refuse it here: otherwise the Flow
    // and the card would be spent on a spell that fizzles.
    if (!playerState.canPayEffectCosts(*card)) {
        return "Not enough Gold";
    }
    // Tested after the costs, so a player short of Flow outside the main phase is told about the
    // Flow first.
    if (m_state.phase != GamePhase::mainPhase) {
        return "Can only play cards during Main Phase";
    }
    // One hero of a kind on the board.
    if (card->isUnit() && card->stats && card->stats->isHeroUnit) {
        // Compares card ids rather than pointers, so another copy of the hero already on the board
        // blocks the play too.
        for (const auto& unit : m_state.getPlayerUnits(player)) {
            if (unit->card->id == card->id) {
                return "You already control a " + card->name;
            }
        }
    }
    // Tribute, cast and discard costs.
    if (auto error = _checkTributeUnits(*card, options)) {
        return error;
    }
    // A tribute cost is left out because _checkTributeUnits has just tested the units actually
    // given; validateCastCost would only count the units available.
    if (card->hasCastCost() && !card->requiresTribute()) {
        if (auto error = validateCastCost(*card, player)) {
            return error;
        }
    }
    // Filled with card pointers, not indices: the hand may shrink or shift before the activation
    // resolves, and an index kept until then could name a different card.
    std::vector<CardModelPtr> discards;
    if (auto error = _checkDiscardSelection(card, options, discards)) {
        return error;
    }
    // The summoning cell.
    if (card->isUnit() && options.targetPosition) {
        // A unit card without a cell passes here and is placed after its cast instead.
        if (auto error = validateUnitPosition(*options.targetPosition, *card)) {
            return error;
        }
    }
    // What the play activates.
    CardActivationType type;
    if (card->isUnit()) {
        type = CardActivationType::summon;
    } else if (card->type == "spell") {
        type = CardActivationType::spell;
    } else if (card->isItem()) {
        type = CardActivationType::equipment;
    } else if (card->type == "trap") {
        type = CardActivationType::trap;
    } else {
        return "Unknown card type";
    }
    // The item's target.
    if (type == CardActivationType::equipment && options.targetUnit && !options.targetUnit->canEquipItem(*card)) {
        // An item without a target is let through at this point; it fizzles on resolving, when
        // _resolveItemEquip finds no unit.
        return "Target unit cannot equip this item";
    }
    // The spell's targets.
    if (type == CardActivationType::spell) {
        if (auto error = validateSpellTargets(*card)) {
            return error;
        }
    }
    // Every check has passed: pay.
    Payment payment;
    payment.discards = std::move(discards);
    // An item leaves flowPaid at 0, since _resolveItemEquip chooses between two prices by whether
    // the target still holds.
    if (type != CardActivationType::equipment) {
        payment.flowPaid = flow.pay(playerState);
    }
    // hpPaid is recorded only where hit points are really taken, so a player without a champion
    // pays nothing and a refund later returns nothing.
    if (card->cast_cost && card->cast_cost->requiresHpPayment()) {
        if (const auto champion = firstChampion(m_state, player)) {
            // The check above leaves the champion at 1 hit point at least.
            champion->currentHp -= card->cast_cost->count;
            payment.hpPaid = card->cast_cost->count;
            _log("[CardActivationExecutor] Paid " + std::to_string(payment.hpPaid) + " HP from " +
                 champion->card->name + " for " + card->name);
            m_state.messages.push_back("  → " + _playerName(player) + " paid " + std::to_string(payment.hpPaid) +
                                       " HP");
        }
    }
    // Unlike a hand card, a socket card leaves its place at once. The whole slot entry is kept in
    // the payment so that _refund can put it back as it was.
    if (socketSlot >= 0) {
        payment.socket = playerState.socketSlots[static_cast<size_t>(socketSlot)];
        playerState.socketSlots[static_cast<size_t>(socketSlot)].reset();
    }
    // Into the activation queue.
    CardActivationTargets targets = options;
    // Only the targets part of the options travels with the activation; fromSocket stays behind,
    // and the kept socket entry carries that knowledge instead.
    const CardActivationPtr activation = m_activationManager.startActivation(player, card, type, std::move(targets));
    // The record holds the activation weakly, so it does not keep a dropped activation alive. Once
    // the pointer has expired, _isBeingPlayed passes over the record and the next _takePayment
    // erases it.
    payment.activation = activation;
    m_payments.push_back(std::move(payment));
    return std::nullopt;
}

std::optional<std::string> CardActivationExecutor::_checkTributeUnits(const CardModel& card,
                                                                      const StartActivationOptions& options) const {
    // Duplicates are removed before counting, otherwise one unit could fill two places: with 2
    // needed, {a, a} counts as 1 and is refused. A missing list is treated as an empty one.
    const std::vector<UnitPtr> given =
        options.tributeUnits ? distinctUnits(*options.tributeUnits) : std::vector<UnitPtr>{};
    if (card.requiresTribute()) {
        const int64_t needed = card.cast_cost->count;
        if (given.empty()) {
            return "Card requires tribute - select " + std::to_string(needed) + " units to sacrifice";
        }
        if (static_cast<int64_t>(given.size()) < needed) {
            return "Need " + std::to_string(needed) + " tribute units (selected " + std::to_string(given.size()) + ")";
        }
        // Membership in this list covers ownership as well as the filter, since it is built from
        // the current player's own units.
        const auto valid = getValidTributeTargets(card, m_state.currentPlayer);
        for (const auto& unit : given) {
            if (std::find(valid.begin(), valid.end(), unit) == valid.end()) {
                return unit->card->name + " cannot be tributed for this summon";
            }
        }
        return std::nullopt;
    }
    // Units given with a card that asks for no tribute are still sacrificed: they must at least
    // be the player's own units on the board.
    for (const auto& unit : given) {
        if (unit->owner != m_state.currentPlayer || !_isOnBoard(*unit)) {
            return unit->card->name + " cannot be tributed for this summon";
        }
    }
    return std::nullopt;
}

std::optional<std::string> CardActivationExecutor::_checkDiscardSelection(const CardModelPtr& card,
                                                                          const StartActivationOptions& options,
                                                                          std::vector<CardModelPtr>& discards) const {
    const PlayerState& playerState = m_state.getCurrentPlayerState();
    // No list means no discards, which is refused further down if the card demands some.
    std::vector<int64_t> indices = options.discardedCardIndices.value_or(std::vector<int64_t>{});
    // Only the cast copy itself is excluded: another copy of the same card may pay the cost.
    const int64_t castIndex = options.fromSocket ? -1 : options.castHandIndex.value_or(indexOf(playerState.hand, card));
    // A set serves two ends: insert reports a repeated index, and its sorted order allows the walk
    // from the highest index down. With the hand {A, B, A} and castHandIndex 2, index 2 is refused
    // and index 0 accepted, although both hold the same card.
    std::set<int64_t> distinct;
    for (const int64_t index : indices) {
        // The order matters: the range tests come first so that the hand is not read outside its
        // bounds in the last one. A card that another queued play uses, as its own card or as a
        // discard, is refused too.
        if (index < 0 || index >= static_cast<int64_t>(playerState.hand.size()) || index == castIndex ||
            !distinct.insert(index).second || _isBeingPlayed(playerState.hand[static_cast<size_t>(index)])) {
            return std::string("Invalid discard selection");
        }
    }
    // The count must match exactly, neither fewer nor more. For a card without a discard cost this
    // test is skipped, and any valid indices given are still passed on as discards.
    if (card->requiresDiscard()) {
        const int64_t needed = card->cast_cost->count;
        if (static_cast<int64_t>(distinct.size()) != needed) {
            return "Select " + std::to_string(needed) + " cards to discard (selected " +
                   std::to_string(distinct.size()) + ")";
        }
    }
    // Taken highest index first, as the cards would be from a list that shrinks.
    for (auto it = distinct.rbegin(); it != distinct.rend(); ++it) {
        // For the hand {A, B, C, D} and indices {0, 2} the result is {C, A}, and _payDiscardCost
        // puts them on the pile in that order.
        discards.push_back(playerState.hand[static_cast<size_t>(*it)]);
    }
    return std::nullopt;
}

// Reads the records of m_payments rather than the manager's queue, so activations queued elsewhere
// do not count here.
bool CardActivationExecutor::_isBeingPlayed(const CardModelPtr& card) const {
    for (const auto& payment : m_payments) {
        const auto activation = payment.activation.lock();
        if (!activation) {
            continue;
        }
        if (activation->card == card ||
            std::find(payment.discards.begin(), payment.discards.end(), card) != payment.discards.end()) {
            return true;
        }
    }
    return false;
}

// --- Checks ---

std::optional<std::string> CardActivationExecutor::validateUnitPosition(const Position& position,
                                                                        const CardModel& card) const {
    // Without a summon executor no cell can be tested, so each one is refused.
    if (!summonExecutor) {
        return "Invalid position";
    }
    return summonExecutor->validateUnitPosition(position, card);
}

std::optional<std::string> CardActivationExecutor::validateSpellTargets(const CardModel& card) const {
    if (card.type != "spell") {
        return std::nullopt;
    }
    const Player player = m_state.currentPlayer;
    // One effect without anything to act on refuses the whole card, even if its other effects
    // could run. Effects not named below put no condition on the cast.
    for (const auto& effect : card.effects) {
        if (effect.effect == "damage_all_visible_enemies" ||
            (effect.effect == "damage" && effect.target == std::optional<std::string>("all_visible_enemies"))) {
            const auto enemies = m_state.getVisibleEnemyUnits(player);
            // Structures do not count as targets: a board showing nothing but enemy structures
            // refuses the cast.
            if (std::none_of(enemies.begin(), enemies.end(), [](const auto& unit) { return !isStructure(*unit); })) {
                return "No visible enemy units to target";
            }
        } else if (effect.effect == "heal_all_allies" || effect.effect == "heal_lowest_ally") {
            const auto allies = m_state.getPlayerUnits(player);
            if (std::none_of(allies.begin(), allies.end(),
                             [](const auto& unit) { return unit->currentHp < unit->maxHp(); })) {
                return "No damaged allies to heal";
            }
        } else if (effect.effect == "poker_gambit") {
            // The test covers both decks, so the opponent's deck can block the cast as well: 5
            // cards each passes, 5 against 4 does not.
            if (m_state.player1.deck.size() < 5 || m_state.player2.deck.size() < 5) {
                return "Both players need at least 5 cards in their deck";
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> CardActivationExecutor::validateCastCost(const CardModel& card, Player player) const {
    if (!card.hasCastCost()) {
        return std::nullopt;
    }
    // The three kinds of cost are tested one after the other, and the first that cannot be met
    // gives the refusal. This only asks whether enough is at hand; which units or cards are used
    // is tested elsewhere.
    const CastCost& cost = *card.cast_cost;
    const std::string count = std::to_string(cost.count);
    if (cost.requiresUnitSacrifice()) {
        // Counts units after the card's filter: with three units, one of them a champion, and
        // champions excluded, 2 remain and a cost of 2 passes.
        const auto have = getValidTributeTargets(card, player).size();
        if (static_cast<int64_t>(have) < cost.count) {
            std::string kind = "units";
            if (cost.filter) {
                if (cost.filter->exclude_champion && cost.filter->exclude_structure) {
                    kind = "non-champion, non-structure units";
                } else if (cost.filter->exclude_champion) {
                    kind = "non-champion units";
                } else if (cost.filter->exclude_structure) {
                    kind = "non-structure units";
                }
            }
            return "Need " + count + " " + kind + " to tribute (have " + std::to_string(have) + ")";
        }
    }
    if (cost.requiresDiscard()) {
        const PlayerState* state = m_state.playerStateOrNull(player);
        // One card is taken off for the one being cast, so a hand of 3 offers 2 discards. An
        // unknown player yields -1, which falls below a cost of 0 or more.
        const int64_t have = state ? static_cast<int64_t>(state->hand.size()) - 1 : -1;
        if (have < cost.count) {
            return "Need " + count + " cards to discard (have " + std::to_string(have) + ")";
        }
    }
    if (cost.requiresHpPayment()) {
        // The comparison includes equality so that the payment cannot kill: a cost of 3 is refused
        // at 3 hit points, and at 4 it leaves 1.
        if (const auto champion = firstChampion(m_state, player); champion && champion->currentHp <= cost.count) {
            return "Not enough HP to pay (need " + count + ", champion has " + std::to_string(champion->currentHp) +
                   ")";
        }
    }
    return std::nullopt;
}

std::vector<CardActivationExecutor::UnitPtr> CardActivationExecutor::getValidTributeTargets(const CardModel& card,
                                                                                            Player player) const {
    // Comes before the reads of cast_cost below, which need a cost to be present.
    if (!card.requiresTribute()) {
        return {};
    }
    std::vector<UnitPtr> units = m_state.getPlayerUnits(player);
    if (!card.cast_cost->filter) {
        return units;
    }
    const CastCostFilter& filter = *card.cast_cost->filter;
    // The predicate names the units to drop, so a unit stays only if it passes each condition the
    // filter sets; conditions left unset drop nobody.
    std::erase_if(units, [&](const UnitPtr& unit) {
        const auto subtypes = unit->card->effectiveUnitSubtypes();
        if (filter.exclude_champion && unit->category == UnitCategory::champion) {
            return true;
        }
        if (filter.exclude_structure && isStructure(*unit)) {
            return true;
        }
        // An empty list means no restriction. Without the emptiness test listsAny would answer
        // false for each unit and the whole list would be dropped.
        if (filter.required_subtypes && !filter.required_subtypes->empty() &&
            !listsAny(subtypes, *filter.required_subtypes)) {
            return true;
        }
        if (filter.excluded_subtypes && !filter.excluded_subtypes->empty() &&
            listsAny(subtypes, *filter.excluded_subtypes)) {
            return true;
        }
        if (filter.min_hp && unit->currentHp < *filter.min_hp) {
            return true;
        }
        // Both bounds are inclusive and look at current hit points, not the maximum: a range of 2
        // to 5 keeps units at 2 and at 5.
        return filter.max_hp && unit->currentHp > *filter.max_hp;
    });
    return units;
}

bool CardActivationExecutor::hasCastAwaitingCell(const CardModelPtr& card, Player player) const {
    // The side is part of the key, so a player cannot place a card that waits for the opponent.
    return std::find(m_awaitingCell.begin(), m_awaitingCell.end(), std::make_pair(player, card)) !=
           m_awaitingCell.end();
}

void CardActivationExecutor::settleCastAwaitingCell(const CardModelPtr& card, Player player) {
    // Ends one wait at a time: if the same card waits twice for this side, the other entry stays.
    // Without an entry nothing happens.
    const auto found = std::find(m_awaitingCell.begin(), m_awaitingCell.end(), std::make_pair(player, card));
    if (found != m_awaitingCell.end()) {
        m_awaitingCell.erase(found);
    }
}

// --- Resolving ---

CardActivationExecutor::Payment CardActivationExecutor::_takePayment(const CardActivation& activation) {
    // Stays empty when no record matches, which the resolve branches read as nothing paid and no
    // discards chosen.
    Payment taken;
    // Moving the record out means it can be refunded or spent once at most. The same pass clears
    // records whose activation is gone.
    std::erase_if(m_payments, [&](Payment& payment) {
        const auto held = payment.activation.lock();
        if (!held) {
            return true;
        }
        if (held.get() == &activation) {
            taken = std::move(payment);
            return true;
        }
        return false;
    });
    return taken;
}

std::optional<std::string> CardActivationExecutor::resolve() {
    // This copy of the pointer keeps the activation alive while its branch runs and until the
    // queue has moved on.
    const CardActivationPtr activation = m_activationManager.currentActivation();
    if (!activation) {
        return "No active activation";
    }
    _log("[CardActivationExecutor] resolve: " + activation->card->name +
         ", type: " + std::string(toString(activation->type)));
    // An activation queued by someone else (a face-up socket card on display) has paid nothing here.
    Payment payment = _takePayment(*activation);
    // Only a summon can report a failure here; a spell, trap or item that comes to nothing shows
    // it through the game messages or not at all.
    std::optional<std::string> result;
    switch (activation->type) {
    case CardActivationType::summon:
        result = _resolveUnitSummon(*activation, payment);
        break;
    case CardActivationType::spell:
        _log("[CardActivationExecutor]   -> Resolving as spell");
        _resolveSpell(*activation, payment);
        break;
    case CardActivationType::trap:
        _resolveTrap(*activation, payment);
        break;
    case CardActivationType::equipment:
        _resolveItemEquip(*activation, payment);
        break;
    case CardActivationType::socket:
        break;
    }
    // Reached by each kind, a failed summon included, so one bad placement does not hold up the
    // plays queued behind it.
    m_activationManager.resolveCurrentActivation();
    return result;
}

void CardActivationExecutor::_refund(const CardActivation& activation, PlayerState& playerState, Payment& payment) {
    // Returns the amounts recorded at payment and makes no new quote, so a price that changed
    // while the play waited has no effect on the refund.
    playerState.currentFlow += payment.flowPaid;
    if (payment.hpPaid > 0) {
        if (const auto champion = firstChampion(m_state, activation.player)) {
            champion->currentHp += payment.hpPaid;
        }
    }
    // Set only for a card that came from a socket; a hand card needs no return because it has not
    // left the hand yet. If another card has filled the slot meanwhile, this one goes to the hand
    // instead of overwriting it.
    if (payment.socket) {
        auto& slot = playerState.socketSlots[static_cast<size_t>(payment.socket->slotIndex)];
        if (!slot) {
            slot = std::move(payment.socket);
        } else {
            playerState.hand.push_back(activation.card);
        }
    }
    _log("[CardActivationExecutor] Refunded " + std::to_string(payment.flowPaid) + " Flow for " +
         activation.card->name);
}

void CardActivationExecutor::_payDiscardCost(const CardActivation& activation, PlayerState& playerState,
                                             const Payment& payment) {
    (void)activation;
    for (const auto& card : payment.discards) {
        // A chosen card that has left the hand since the play was queued is passed over, so it
        // cannot reach the discard pile a second time from here.
        if (!takeOut(playerState.hand, card)) {
            continue;
        }
        playerState.discardPile.push_back(card);
        _log("[SpellResolve] Discarded " + card->name + " as cast cost");
        m_state.messages.push_back("  → Discarded " + card->name);
    }
}

std::optional<std::string> CardActivationExecutor::_resolveUnitSummon(const CardActivation& activation,
                                                                      Payment& payment) {
    const Player player = activation.player;
    PlayerState* playerState = m_state.playerStateOrNull(player);
    if (!playerState) {
        return "Failed to place unit";
    }
    const CardModelPtr& card = activation.card;
    const std::string name = _playerName(player);
    // Tribute: only units still the player's own on the board are sacrificed.
    if (activation.requiresTribute()) {
        // The list holds its own pointers, so a unit's name and card can still be read below after
        // removeUnit has taken it off the board.
        const auto tributes = distinctUnits(*activation.tributeUnits);
        _log("[CardActivationExecutor] Paying tribute cost: " + std::to_string(tributes.size()) + " units");
        for (const auto& unit : tributes) {
            // The units were tested when the play was queued, but they may have died or changed
            // sides since. Such a unit is skipped and the summon goes on.
            if (unit->owner != player || !_isOnBoard(*unit)) {
                _log("[CardActivationExecutor]   -> Skipping " + unit->card->name + ": no longer on the board");
                continue;
            }
            _log("[CardActivationExecutor]   -> Sacrificing " + unit->card->name + " at " + unit->position.toString());
            if (m_vfxController) {
                m_vfxController->play("sacrifice_unit", unit->position);
            }
            // Worked out while the unit still stands on the board, before removeUnit.
            const OnTributeResult gained =
                OnTributeSystem([this](const std::string& line) { _log(line); }).processOnTributeEffects(*unit);
            if (gained.flowGained > 0) {
                // The gain is capped at the player's maximum: 8 Flow plus 3 with a maximum of 10
                // gives 10.
                playerState->currentFlow =
                    std::clamp<int64_t>(playerState->currentFlow + gained.flowGained, 0, playerState->maxFlow);
                for (const auto& line : gained.messages) {
                    m_state.messages.push_back(line);
                    if (m_state.structuredLog) {
                        m_state.structuredLog->logEffect(line, player == Player::player1, unit->card);
                    }
                }
            }
            m_state.removeUnit(unit);
            m_state.messages.push_back(name + " tributed " + unit->card->name);
            if (m_state.structuredLog) {
                m_state.structuredLog->logEffect("Tributed " + unit->card->name, player == Player::player1, unit->card);
            }
        }
    }
    // Without a cell the unit waits for its placement after the cast.
    if (!activation.targetPosition) {
        // The cast counts as done here: the card leaves the hand and the discards are paid now,
        // not at the later placement.
        takeOut(playerState->hand, card);
        _payDiscardCost(activation, *playerState, payment);
        m_awaitingCell.emplace_back(player, card);
        m_state.messages.push_back(name + " casts " + card->name);
        return std::nullopt;
    }
    // Placed on its cell, as a unit placed after its cast is; a refused cell returns the payment.
    const Position position = *activation.targetPosition;
    const SummonExecutor::StandingUnit standing =
        summonExecutor ? summonExecutor->standSummonedUnit(card, position, player) : SummonExecutor::StandingUnit{};
    // Tested before the discards are paid, so a refused cell leaves the chosen cards in the hand
    // and _refund has none to return.
    if (!standing.unit) {
        // The card never left the hand (or goes back to its socket) and the payment is returned.
        _refund(activation, *playerState, payment);
        return "Failed to place unit";
    }
    takeOut(playerState->hand, card);
    _payDiscardCost(activation, *playerState, payment);
    m_state.messages.push_back(name + " summoned " + card->name + " at " + position.toString());
    // Runs last, once hand, discards and messages are settled, so that whatever follows from the
    // summon finds the play complete. A standing unit also proves that summonExecutor is set.
    summonExecutor->afterSummonedUnitStands(standing, card, player);
    return std::nullopt;
}

void CardActivationExecutor::_resolveSpell(const CardActivation& activation, Payment& payment) {
    const CardModelPtr& card = activation.card;
    // The order below is cost, discard pile, effects, chain. Neither of the last two is awaited,
    // so this returns while they may still be running.
    _log("[SpellResolve] _resolveSpell called for " + card->name);
    _log("[SpellResolve]   activation.targetUnit: " +
         (activation.targetUnit ? activation.targetUnit->card->name : std::string("null")));
    PlayerState* playerState = m_state.playerStateOrNull(activation.player);
    if (!playerState) {
        return;
    }
    // Discard cost.
    _payDiscardCost(activation, *playerState, payment);
    // The card to the discard pile and the log.
    takeOut(playerState->hand, card);
    // Done whether or not the card was found in the hand, since a spell played from a socket has
    // already left its slot. The effects thus start with the card on the pile.
    playerState->discardPile.push_back(card);
    m_state.messages.push_back(_playerName(activation.player) + " cast " + card->name);
    if (m_state.structuredLog) {
        const std::optional<std::string> target =
            activation.targetUnit ? std::optional<std::string>(activation.targetUnit->card->name) : std::nullopt;
        m_state.structuredLog->logSpell(card->name, target, activation.player == Player::player1, card);
    }
    // The effects run up to their first wait before the chain hears of the cast.
    if (spellEffectExecutor) {
        // The effects may outlast this call and the queued activation, so they are given a copy of
        // their own instead of a reference.
        CardActivation copy = activation;
        detach(spellEffectExecutor->executeSpellEffects(std::move(copy)), "executeSpellEffects");
    }
    // The response chain.
    if (m_chainController) {
        detach(m_chainController->onSpellCast(card, activation.player), "onSpellCast");
    }
}

void CardActivationExecutor::_resolveTrap(const CardActivation& activation, Payment& payment) {
    PlayerState* playerState = m_state.playerStateOrNull(activation.player);
    if (!playerState) {
        return;
    }
    const CardModelPtr& card = activation.card;
    // Finds nothing to remove when the trap came from a socket; the result is ignored for that
    // reason.
    takeOut(playerState->hand, card);
    _payDiscardCost(activation, *playerState, payment);
    m_state.messages.push_back(_playerName(activation.player) + " set " + card->name);
    if (m_state.structuredLog) {
        m_state.structuredLog->logSocket(card->name, false, activation.player == Player::player1, card);
    }
}

void CardActivationExecutor::_resolveItemEquip(const CardActivation& activation, Payment& payment) {
    const CardModelPtr& card = activation.card;
    _log("[ItemResolve] _resolveItemEquip called for " + card->name);
    PlayerState* playerState = m_state.playerStateOrNull(activation.player);
    if (!playerState) {
        return;
    }
    const std::string caster = _playerName(activation.player) + " cast " + card->name;
    // An item without a configuration equips at no extra cost.
    const int64_t equipCost = card->item_config ? card->item_config->equip_cost : 0;
    const UnitPtr& unit = activation.targetUnit;
    // Paid before the target is looked at, so a fizzled item costs its discards too.
    _payDiscardCost(activation, *playerState, payment);
    // The target is taken as it stands on the board now.
    const bool onBoard = unit && _isOnBoard(*unit);
    // canEquipItem is asked again because the unit's equipment may have changed while the item
    // waited. The onBoard test stands first and also covers a missing unit.
    if (!onBoard || !unit->canEquipItem(*card)) {
        // A fizzle still costs the card, but not its equip cost.
        FlowPayment::quote(m_state, *card, activation.player, CardCost::effective).pay(*playerState);
        takeOut(playerState->hand, card);
        playerState->discardPile.push_back(card);
        m_state.messages.push_back(caster + (unit ? " - fizzled (invalid target)" : " - fizzled (no target)"));
        return;
    }
    // Equip cost and slot.
    FlowPayment::quote(m_state, *card, activation.player, CardCost::effective, equipCost).pay(*playerState);
    // From here on the card is in neither hand nor pile, so each failure below must put it on the
    // discard pile itself, or it would be lost. The equip cost is already paid by then and is not
    // returned.
    takeOut(playerState->hand, card);
    const int64_t slot = unit->findSlotForItem(*card);
    if (slot < 0) {
        playerState->discardPile.push_back(card);
        m_state.messages.push_back(caster + " - fizzled (no slot)");
        return;
    }
    // A slot was found, yet the unit can still refuse the item; that is handled like a fizzle,
    // with its own message.
    if (!unit->equipItem(card, slot, m_state.isSunPhase())) {
        playerState->discardPile.push_back(card);
        m_state.messages.push_back(caster + " - failed to equip");
        return;
    }
    // Equipped: the card enters the discard pile only when it leaves the unit.
    if (m_vfxController) {
        // Cards that name no effect of their own fall back to the general equip effect.
        m_vfxController->play(card->equipVfxId().value_or("equipment_equip"), unit->position);
    }
    m_state.messages.push_back(_playerName(activation.player) + " equipped " + card->name + " to " + unit->card->name);
    if (m_state.structuredLog) {
        m_state.structuredLog->logEffect("Equipped " + card->name + " to " + unit->card->name,
                                         activation.player == Player::player1, card);
    }
    // Comes last so that the callback finds the item already on the unit and the messages written;
    // with no callback set the step is skipped.
    if (onExecuteItemEquipEffects) {
        onExecuteItemEquipEffects(card, unit);
    }
}

} // namespace zd
