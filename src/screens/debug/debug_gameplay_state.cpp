/*
 * Tracks what a person has picked on the match screen by storing ids, hand indices and card
 * pointers, and checks them against the live match again when they are read. Private clear and end
 * helpers reset groups of fields silently; the public operations combine them and then notify
 * once, so a listener sees the finished change. A targeting mode runs from a start call that
 * stores the pending card or unit and its targets, through the validity tests and toggles, to a
 * cancel or clearSelection. Since the hand and board change independently, letGoOfWhatLeftPlay has
 * to run after such changes to realign the selection and the viewed card.
 */
#include "screens/debug/debug_gameplay_state.h"

#include "game/card_activation_manager.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"

#include <algorithm>
#include <utility>

namespace zd {
namespace {

// Compares positions alone, so two different unit objects standing on the same position count as
// the same choice.
bool sameCell(const UnitOnBoard& a, const UnitOnBoard& b) { return a.position == b.position; }

bool holdsUnitAtCell(const std::vector<UnitOnBoardPtr>& units, const UnitOnBoard& unit) {
    return std::any_of(units.begin(), units.end(),
                       [&unit](const UnitOnBoardPtr& entry) { return entry && sameCell(*entry, unit); });
}

// Matching by instance id still finds a unit after it has moved, which a comparison by cell would
// not.
bool holdsUnitWithId(const std::vector<UnitOnBoardPtr>& units, const UnitOnBoard& unit) {
    return std::any_of(units.begin(), units.end(),
                       [&unit](const UnitOnBoardPtr& entry) { return entry && entry->instanceId == unit.instanceId; });
}

// Uses the element's own ==, so a list of positions matches by value while a list of pointers
// matches by object.
template <typename T> bool holds(const std::vector<T>& values, const T& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Turns an optional index into a card without trusting it to be current. In a hand of three, 0 to
// 2 give a card, while 3, -1 and no index give null.
CardModelPtr cardAt(const std::vector<CardModelPtr>& hand, const std::optional<int64_t>& index) {
    if (!index || *index < 0 || *index >= static_cast<int64_t>(hand.size())) {
        return nullptr;
    }
    // The cast to an unsigned type is sound only after the negative check above; -1 would
    // otherwise become a huge index.
    return hand[static_cast<size_t>(*index)];
}

} // namespace

// The game manager is kept by reference and must outlive this state. In the initialisers the name
// inside the parentheses is the parameter, so the callback is moved from the argument into the
// member.
DebugGameplayState::DebugGameplayState(GameManager& gameManager, std::function<void()> onChanged, bool isStoryMode,
                                       Player humanPlayer)
    : gameManager(gameManager), onChanged(std::move(onChanged)), humanPlayer(humanPlayer), isStoryMode(isStoryMode),
      _actionLog(std::make_unique<GameActionLog>()) {}

DebugGameplayState::~DebugGameplayState() = default;

// Calling an empty std::function throws, so the test lets the state work without a listener.
void DebugGameplayState::notifyChanged() {
    if (onChanged) {
        onChanged();
    }
}

// Fetched from the manager on each call rather than cached, so a state built later is picked up.
const GameState* DebugGameplayState::gameState() const { return gameManager.gameState.get(); }

// --- Derived values ---

UnitOnBoardPtr DebugGameplayState::selectedUnit() const {
    const GameState* state = gameState();
    if (!state || !selectedUnitId) {
        return nullptr;
    }
    // The id may outlast its unit. A missing or null entry reads as no selection, and the stored
    // id is left alone because this method is const.
    const auto found = state->unitsById.find(*selectedUnitId);
    if (found == state->unitsById.end() || !found->second) {
        return nullptr;
    }
    const UnitOnBoardPtr& unit = found->second;
    // A unit that the viewer cannot make out (one that stepped into the fog, or a concealed one)
    // is no selection: its cell and the info panel stay as if empty. A building the viewer
    // remembers there stays selectable: the panel shows it as last seen.
    const std::optional<Player> viewer = visionPlayer();
    if (state->isUnitSeenBy(*unit, viewer)) {
        return unit;
    }
    // The building remembered on the cell must carry the same instance id. Without that check, the
    // memory of an earlier building there would make a different, hidden unit selectable.
    const UnitOnBoardPtr remembered = state->getLastKnownBuilding(unit->position);
    if (remembered && remembered->instanceId == unit->instanceId && state->isBuildingFogged(unit->position, *viewer)) {
        return unit;
    }
    return nullptr;
}

void DebugGameplayState::setSelectedUnit(const UnitOnBoardPtr& unit) {
    // Only the id is kept, so a selection neither keeps the unit object alive nor goes stale when
    // the object is replaced under the same id.
    selectedUnitId = unit ? std::optional<std::string>(unit->instanceId) : std::nullopt;
}

PlayerState* DebugGameplayState::humanPlayerState() const {
    // Reads the manager directly instead of through gameState(), because callers receive a mutable
    // player and gameState() gives a const view.
    GameState* state = gameManager.gameState.get();
    if (!state) {
        return nullptr;
    }
    return humanPlayer == Player::player1 ? &state->player1 : &state->player2;
}

const std::vector<CardModelPtr>& DebugGameplayState::currentHand() const {
    // The function returns a reference, so the empty case needs a vector that outlives the call.
    // Otherwise the reference is to the live hand, and iterators into it end when the hand
    // changes.
    static const std::vector<CardModelPtr> noHand;
    const PlayerState* player = humanPlayerState();
    return player ? player->hand : noHand;
}

CardModelPtr DebugGameplayState::selectedCard() const {
    // With hand [A, B, C] and B chosen at index 1, losing A puts C at index 1. C differs from the
    // remembered B, so the result is null until letGoOfWhatLeftPlay moves the index to 0. With no
    // remembered card the index alone decides.
    CardModelPtr card = cardAt(currentHand(), selectedCardIndex);
    return selectedHandCard && card != selectedHandCard ? nullptr : card;
}

// Hover remembers no card, so after the hand changes this names whichever card now lies at the
// index.
CardModelPtr DebugGameplayState::hoveredCard() const { return cardAt(currentHand(), hoveredCardIndex); }

std::optional<Player> DebugGameplayState::visionPlayer() const {
    // Outside spectator mode visionMode is ignored, whatever it was last set to.
    if (!isSpectatorMode) {
        return humanPlayer;
    }
    return spectatorViewer(visionMode);
}

// --- Shared clears ---

void DebugGameplayState::clearUnitAndCell() {
    // Like the other clear and end helpers, this notifies nobody, so an operation can chain
    // several of them and still notify once. The move and attack displays go too, since they
    // belong to the selected unit.
    selectedUnitId.reset();
    selectedUnitIsEnemy = false;
    selectedTilePosition.reset();
    showMoves = false;
    showAttacks = false;
}

void DebugGameplayState::clearUnitCardAndCell() {
    clearUnitAndCell();
    // The index and the remembered card are cleared as a pair: selectedCard compares the two, and
    // a leftover card would make it reject a different card at a newly written index.
    selectedCardIndex.reset();
    selectedHandCard = nullptr;
}

void DebugGameplayState::clearViewingCard() {
    viewingCard = nullptr;
    viewingCardSource.reset();
    viewingCardInPlay = false;
}

void DebugGameplayState::closeUnitMenus() {
    // Closes the menus only. The chosen attack type and the ability's discard index survive, which
    // is why clearSelection resets those itself.
    showingAttackTypeSelection = false;
    showingItemsMenu = false;
    showingUnitAbilitiesMenu = false;
}

void DebugGameplayState::endSpellMode() {
    spellTargetingCard = nullptr;
    // The validity tests look only at the target lists and not at the pending card, so a list left
    // filled would go on accepting targets after the mode ended.
    validSpellTargets.clear();
}

void DebugGameplayState::endTileMode() {
    spellTileTargetingCard = nullptr;
    validSpellPlacementPositions.clear();
}

void DebugGameplayState::endSwapMode() {
    swapTargetingCard = nullptr;
    validSwapTargets.clear();
    // Leftover units would count towards the limit of two in toggleSwapSelection and block new
    // choices.
    selectedSwapUnits.clear();
}

void DebugGameplayState::endSocketMode() {
    zerithSocketTargetingCard = nullptr;
    validZerithSocketTargets.clear();
}

void DebugGameplayState::endDualSocketMode() {
    dualZerithSocketTargetingCard = nullptr;
    validDualSocketTargets.clear();
    selectedDualSockets.clear();
}

void DebugGameplayState::endDiscardCostMode() {
    discardCostCard = nullptr;
    discardCostCardIndex.reset();
    // With a required count of zero, toggleDiscardSelection cannot add an index while no discard
    // cost is pending.
    requiredDiscardCount = 0;
    selectedDiscardIndices.clear();
}

void DebugGameplayState::endTributeMode() {
    tributeCard = nullptr;
    validTributeTargets.clear();
    // The choices go with the valid list: toggleTributeSelection refuses units outside that list,
    // so a leftover choice could no longer be toggled off.
    selectedTributeUnits.clear();
    requiredTributeCount = 0;
}

void DebugGameplayState::endBattleAbilityMode() {
    // The unit and cell variants share the pending unit, so both target lists and the flag are
    // reset whichever variant was running.
    battleAbilityUnit = nullptr;
    validBattleAbilityPositions.clear();
    validBattleAbilityTargets.clear();
    isBattleAbilityUnitTargeting = false;
}

void DebugGameplayState::endActivatedAbilityMode() {
    activatedAbilityPlacementUnit = nullptr;
    activatedAbilityIndex.reset();
    validActivatedAbilityPlacementPositions.clear();
}

void DebugGameplayState::endSummonPlacementMode() {
    summonPlacementCard = nullptr;
    validSummonPositions.clear();
    isPlacingSummon = false;
}

void DebugGameplayState::resetSelectionForCast() {
    // The hand selection is deliberately left out, so a cancel has to clear it separately.
    clearUnitAndCell();
    clearViewingCard();
}

void DebugGameplayState::resetSelectionForAbility() {
    // Here the hand selection goes as well, because a unit is acting and not a card. The acting
    // unit is not lost: the mode start has already stored its own pointer to it.
    clearUnitCardAndCell();
    closeUnitMenus();
    clearViewingCard();
}

// --- Selection ---

void DebugGameplayState::selectCard(std::optional<int64_t> index) {
    selectedCardIndex = index;
    // An index outside the hand stores a null card, and selectedCard then returns null as well.
    // Remembering the card here is what lets the selection follow it when the hand shifts.
    selectedHandCard = cardAt(currentHand(), index);
    clearUnitAndCell();
    notifyChanged();
}

void DebugGameplayState::selectUnit(const UnitOnBoardPtr& unit, bool isEnemy) {
    // A null unit empties the selection but still counts as a selection and notifies. The enemy
    // flag is taken from the caller and not checked against the unit's owner.
    setSelectedUnit(unit);
    ++unitSelections;
    selectedUnitIsEnemy = isEnemy;
    selectedCardIndex.reset();
    selectedHandCard = nullptr;
    selectedTilePosition.reset();
    showMoves = false;
    showAttacks = false;
    notifyChanged();
}

void DebugGameplayState::selectTile(std::optional<Position> position) {
    // The clear must come first, because it also resets the cell that the next line sets. Passing
    // no position therefore just clears the selection.
    clearUnitCardAndCell();
    selectedTilePosition = position;
    notifyChanged();
}

void DebugGameplayState::setViewingCard(CardModelPtr card, std::optional<std::string> source) {
    clearUnitCardAndCell();
    // A card whose activation is under way counts as in play: the person's own cast shows here.
    const CardActivationManager* activations = gameManager.activationManager.get();
    const CardActivationPtr casting = activations ? activations->currentActivation() : nullptr;
    // Must be worked out before card is moved into viewingCard below; afterwards the parameter
    // would be empty and nothing would count as in play.
    viewingCardInPlay = isCardInPlay(card, casting ? casting->card : nullptr);
    viewingCard = std::move(card);
    viewingCardSource = std::move(source);
    notifyChanged();
}

bool DebugGameplayState::isCardInPlay(const CardModelPtr& card, const CardModelPtr& castingCard) const {
    const GameState* state = gameState();
    if (!card || !state) {
        return false;
    }
    // The null check above matters here: without it, a null card would equal an absent casting or
    // placement card and count as in play.
    if (card == castingCard || card == summonPlacementCard) {
        return true;
    }
    // Cards are compared by pointer, and copies of one card share a model, so another copy on the
    // board also makes the card count as in play.
    for (const auto& [id, unit] : state->unitsById) {
        if (unit && unit->card == card) {
            return true;
        }
    }
    // Both sides are searched, since a viewed card may belong to the opponent.
    for (const PlayerState* side : {&state->player1, &state->player2}) {
        for (const auto& socketed : side->socketSlots) {
            if (socketed && socketed->card == card) {
                return true;
            }
        }
    }
    return false;
}

bool DebugGameplayState::letGoOfWhatLeftPlay(const CardModelPtr& castingCard) {
    bool changed = false;
    // The viewed card is examined before the hand selection, so that a card the second part puts
    // on view is not judged again in this call.
    if (viewingCard && viewingCardInPlay && !isCardInPlay(viewingCard, castingCard)) {
        clearViewingCard();
        changed = true;
    }
    if (selectedHandCard && selectedCardIndex) {
        const std::vector<CardModelPtr>& hand = currentHand();
        // Copies of one card share one model: while the selected place still holds it, the
        // selection stays there rather than moving to the first copy.
        const bool stillThere = *selectedCardIndex >= 0 && *selectedCardIndex < static_cast<int64_t>(hand.size()) &&
                                hand[static_cast<std::size_t>(*selectedCardIndex)] == selectedHandCard;
        // For hand [A, B, A] with index 2 chosen, the selection stays at 2, where a search would
        // have jumped to 0. The iterator is built from the index only once the bounds check has
        // passed.
        const auto found =
            stillThere ? hand.begin() + *selectedCardIndex : std::find(hand.begin(), hand.end(), selectedHandCard);
        if (found == hand.end()) {
            // A card that left the hand for play (cast, summoned, socketed) stays in view as the
            // card the person cast; one discarded or gone otherwise is let go.
            if (isCardInPlay(selectedHandCard, castingCard)) {
                // Copies the card into the view before the selection is cleared below. Marking it
                // as in play lets a later call drop it once it leaves play.
                viewingCard = selectedHandCard;
                const PlayerState* side = humanPlayerState();
                viewingCardSource = side ? std::optional<std::string>(side->name) : std::nullopt;
                viewingCardInPlay = true;
            }
            selectedCardIndex.reset();
            selectedHandCard = nullptr;
            changed = true;
        } else if (const auto index = static_cast<int64_t>(found - hand.begin()); index != *selectedCardIndex) {
            // The card is still in the hand but has shifted: with [A, B, C] and C chosen at 2,
            // losing A moves the index to 1.
            selectedCardIndex = index;
            changed = true;
        }
    }
    return changed;
}

void DebugGameplayState::selectSocketedCardForCast(std::optional<int64_t> slot) {
    // The view is not cleared here, so an empty or out-of-range slot leaves the previously viewed
    // card showing.
    clearUnitCardAndCell();
    endSpellMode();
    endSocketMode();
    endDualSocketMode();
    endSwapMode();
    // Stored without a range check, and passing no slot closes the popup. The range is tested only
    // before the socket array is read.
    selectedSocketSlotForCast = slot;
    const PlayerState* player = humanPlayerState();
    if (player && slot && *slot >= 0 && *slot < PlayerState::socketSlotCount) {
        const auto& socketed = player->socketSlots[static_cast<size_t>(*slot)];
        if (socketed && socketed->card) {
            viewingCard = socketed->card;
            viewingCardSource = player->name;
            viewingCardInPlay = true;
        }
    }
    notifyChanged();
}

void DebugGameplayState::setHoveredPosition(std::optional<Position> position) {
    // Notifies even when the position is the same as before, so a caller that wants fewer rebuilds
    // has to filter repeats.
    hoveredPosition = position;
    notifyChanged();
}

void DebugGameplayState::setHoveredCardIndex(std::optional<int64_t> index) {
    hoveredCardIndex = index;
    notifyChanged();
}

void DebugGameplayState::clearSelection(bool keepViewingCard) {
    // Cleared here and not only through clearUnitCardAndCell, because that helper is skipped when
    // the viewed card is kept.
    showMoves = false;
    showAttacks = false;
    endSpellMode();
    endSocketMode();
    endDualSocketMode();
    endSwapMode();
    endTileMode();
    endBattleAbilityMode();
    endActivatedAbilityMode();
    endSummonPlacementMode();
    endTributeMode();
    endDiscardCostMode();
    selectedSocketSlotForCast.reset();
    selectedAttackType.reset();
    showingAttackTypeSelection = false;
    showingAbilityCostSelection = false;
    selectedAbilityCost.reset();
    showingItemsMenu = false;
    showingUnitAbilitiesMenu = false;
    selectedAbilityDiscardCardIndex.reset();
    // Despite the flag's name, keeping the viewed card also keeps the unit, hand card and cell
    // selection.
    if (!keepViewingCard) {
        clearUnitCardAndCell();
        clearViewingCard();
    }
    notifyChanged();
}

// --- Unit action toggles ---

void DebugGameplayState::toggleMoves() {
    // Moves and attacks are never shown together by these operations: whichever is switched on
    // switches the other off.
    showMoves = !showMoves;
    showAttacks = false;
    notifyChanged();
}

void DebugGameplayState::toggleAttacks() {
    showAttacks = !showAttacks;
    showMoves = false;
    // Forgetting the chosen type in both directions means that attacks switched on this way use
    // the unit's default attack.
    selectedAttackType.reset();
    showingAttackTypeSelection = false;
    notifyChanged();
}

void DebugGameplayState::showAttackTypeSelection() {
    // First half of choosing an attack: the attack display stays off until selectAttackType stores
    // a type and turns it on.
    showingAttackTypeSelection = true;
    showMoves = false;
    showAttacks = false;
    showingItemsMenu = false;
    selectedAttackType.reset();
    notifyChanged();
}

void DebugGameplayState::selectAttackType(const std::string& manifest) {
    // The text is stored as given; nothing here checks that the selected unit has such an attack.
    selectedAttackType = manifest;
    showingAttackTypeSelection = false;
    showAttacks = true;
    showMoves = false;
    notifyChanged();
}

void DebugGameplayState::cancelAttackTypeSelection() {
    // Opening the chooser had already switched off moves and attacks, so cancelling leaves neither
    // shown.
    showingAttackTypeSelection = false;
    selectedAttackType.reset();
    notifyChanged();
}

void DebugGameplayState::showItemsMenu() {
    showingItemsMenu = true;
    showMoves = false;
    showAttacks = false;
    showingAttackTypeSelection = false;
    selectedAttackType.reset();
    notifyChanged();
}

void DebugGameplayState::hideItemsMenu() {
    showingItemsMenu = false;
    notifyChanged();
}

void DebugGameplayState::showUnitAbilitiesMenu() {
    showingUnitAbilitiesMenu = true;
    showMoves = false;
    showAttacks = false;
    showingAttackTypeSelection = false;
    showingItemsMenu = false;
    selectedAttackType.reset();
    // A discard index picked during an earlier opening may point at another card by now, so each
    // opening starts without one.
    selectedAbilityDiscardCardIndex.reset();
    notifyChanged();
}

void DebugGameplayState::hideUnitAbilitiesMenu() {
    showingUnitAbilitiesMenu = false;
    selectedAbilityDiscardCardIndex.reset();
    notifyChanged();
}

void DebugGameplayState::selectAbilityDiscardCard(std::optional<int64_t> index) {
    // The index is not checked against the hand, so whoever pays the cost must check it at that
    // time.
    selectedAbilityDiscardCardIndex = index;
    notifyChanged();
}

// --- Mode starts ---

void DebugGameplayState::startSpellTargeting(CardModelPtr card, std::vector<UnitOnBoardPtr> targets) {
    // Like the other mode starts, this sets only its own mode's fields and does not end another
    // mode that is under way. The lists are taken as given, so an empty one starts a mode that
    // accepts no target.
    spellTargetingCard = std::move(card);
    validSpellTargets = std::move(targets);
    resetSelectionForCast();
    notifyChanged();
}

void DebugGameplayState::startSpellTileTargeting(CardModelPtr card, std::vector<Position> positions) {
    spellTileTargetingCard = std::move(card);
    validSpellPlacementPositions = std::move(positions);
    resetSelectionForCast();
    notifyChanged();
}

void DebugGameplayState::startSwapTargeting(CardModelPtr card, std::vector<UnitOnBoardPtr> targets) {
    swapTargetingCard = std::move(card);
    validSwapTargets = std::move(targets);
    // Choices from an earlier swap that was restarted without a cancel would otherwise fill the
    // two places.
    selectedSwapUnits.clear();
    resetSelectionForCast();
    notifyChanged();
}

void DebugGameplayState::startZerithSocketTargeting(CardModelPtr card, std::vector<ZerithSocketTarget> targets) {
    zerithSocketTargetingCard = std::move(card);
    validZerithSocketTargets = std::move(targets);
    resetSelectionForCast();
    notifyChanged();
}

void DebugGameplayState::startDualZerithSocketTargeting(CardModelPtr card, std::vector<ZerithSocketTarget> targets) {
    dualZerithSocketTargetingCard = std::move(card);
    validDualSocketTargets = std::move(targets);
    selectedDualSockets.clear();
    resetSelectionForCast();
    notifyChanged();
}

void DebugGameplayState::startDiscardCostSelection(CardModelPtr card, int64_t cardIndex, int64_t count) {
    discardCostCard = std::move(card);
    // The card's place is recorded separately because the hand selection is dropped below, and
    // toggleDiscardSelection needs it to refuse the card as its own payment.
    discardCostCardIndex = cardIndex;
    requiredDiscardCount = count;
    selectedDiscardIndices.clear();
    selectedCardIndex.reset();
    selectedHandCard = nullptr;
    notifyChanged();
}

void DebugGameplayState::startTributeSelection(CardModelPtr card, std::vector<UnitOnBoardPtr> targets, int64_t count) {
    tributeCard = std::move(card);
    validTributeTargets = std::move(targets);
    requiredTributeCount = count;
    selectedTributeUnits.clear();
    // The viewed card stays: it is the card being paid for.
    clearUnitCardAndCell();
    closeUnitMenus();
    notifyChanged();
}

void DebugGameplayState::startBattleAbilityUnitTargeting(UnitOnBoardPtr unit, std::vector<UnitOnBoardPtr> targets) {
    battleAbilityUnit = std::move(unit);
    validBattleAbilityTargets = std::move(targets);
    // Clearing the other variant's list keeps only one kind of target valid, so cells from an
    // earlier ability cannot be accepted beside units.
    validBattleAbilityPositions.clear();
    isBattleAbilityUnitTargeting = true;
    resetSelectionForAbility();
    notifyChanged();
}

void DebugGameplayState::startBattleAbilityTargeting(UnitOnBoardPtr unit, std::vector<Position> positions) {
    battleAbilityUnit = std::move(unit);
    validBattleAbilityPositions = std::move(positions);
    validBattleAbilityTargets.clear();
    isBattleAbilityUnitTargeting = false;
    resetSelectionForAbility();
    notifyChanged();
}

void DebugGameplayState::startActivatedAbilityPlacementTargeting(UnitOnBoardPtr unit, int64_t abilityIndex,
                                                                 std::vector<Position> positions) {
    activatedAbilityPlacementUnit = std::move(unit);
    // The index is kept beside the unit so that, once a cell is chosen, the pending ability can
    // still be told from the unit's others.
    activatedAbilityIndex = abilityIndex;
    validActivatedAbilityPlacementPositions = std::move(positions);
    resetSelectionForAbility();
    notifyChanged();
}

// --- Mode tests and toggles ---

bool DebugGameplayState::isValidSpellTarget(const UnitOnBoardPtr& unit) const {
    // The null test comes first so that a null entry in the list could not match a null argument.
    return unit && holds(validSpellTargets, unit);
}

bool DebugGameplayState::isValidSpellPlacementPosition(const Position& position) const {
    return holds(validSpellPlacementPositions, position);
}

bool DebugGameplayState::isValidSwapTarget(const UnitOnBoard& unit) const {
    return holdsUnitWithId(validSwapTargets, unit);
}

bool DebugGameplayState::isSwapSelected(const UnitOnBoard& unit) const {
    return holdsUnitWithId(selectedSwapUnits, unit);
}

void DebugGameplayState::toggleSwapSelection(const UnitOnBoardPtr& unit) {
    if (unit) {
        // Validity is not tested here, so callers should ask isValidSwapTarget first. With two
        // units chosen, a third is ignored, though the listener is still notified.
        if (isSwapSelected(*unit)) {
            std::erase_if(selectedSwapUnits, [&unit](const UnitOnBoardPtr& entry) {
                return entry && entry->instanceId == unit->instanceId;
            });
        } else if (selectedSwapUnits.size() < 2) {
            selectedSwapUnits.push_back(unit);
        }
    }
    notifyChanged();
}

bool DebugGameplayState::isValidDualSocketTarget(Player owner, int64_t slot) const {
    return holds(validDualSocketTargets, ZerithSocketTarget{owner, slot});
}

void DebugGameplayState::toggleDualSocketSelection(Player owner, int64_t slot) {
    const ZerithSocketTarget target{owner, slot};
    if (holds(selectedDualSockets, target)) {
        // Erasing keeps the order of the rest, so the list stays in the order in which the slots
        // were chosen.
        std::erase(selectedDualSockets, target);
    } else if (selectedDualSockets.size() < 2) {
        selectedDualSockets.push_back(target);
    }
    notifyChanged();
}

bool DebugGameplayState::isDiscardSelected(int64_t index) const { return holds(selectedDiscardIndices, index); }

void DebugGameplayState::toggleDiscardSelection(int64_t index) {
    // An unset card index never equals a number, so with no discard pending this check lets each
    // index through.
    if (discardCostCardIndex == index) {
        return;
    }
    if (isDiscardSelected(index)) {
        std::erase(selectedDiscardIndices, index);
    } else if (static_cast<int64_t>(selectedDiscardIndices.size()) < requiredDiscardCount) {
        // With two required and [0, 3] chosen, index 4 is ignored; toggling 0 off leaves [3], and
        // 4 can then be added to give [3, 4].
        selectedDiscardIndices.push_back(index);
    }
    notifyChanged();
}

bool DebugGameplayState::isValidTributeTarget(const UnitOnBoard& unit) const {
    return holdsUnitAtCell(validTributeTargets, unit);
}

bool DebugGameplayState::isTributeSelected(const UnitOnBoard& unit) const {
    return holdsUnitAtCell(selectedTributeUnits, unit);
}

void DebugGameplayState::toggleTributeSelection(const UnitOnBoardPtr& unit) {
    if (!unit || !isValidTributeTarget(*unit)) {
        return;
    }
    if (isTributeSelected(*unit)) {
        // The removal uses the same cell comparison as isTributeSelected, so whatever that test
        // found is what gets erased.
        std::erase_if(selectedTributeUnits,
                      [&unit](const UnitOnBoardPtr& entry) { return entry && sameCell(*entry, *unit); });
    } else if (static_cast<int64_t>(selectedTributeUnits.size()) < requiredTributeCount) {
        selectedTributeUnits.push_back(unit);
    }
    notifyChanged();
}

bool DebugGameplayState::isValidBattleAbilityTarget(const UnitOnBoard& unit) const {
    return holdsUnitAtCell(validBattleAbilityTargets, unit);
}

bool DebugGameplayState::isValidBattleAbilityPosition(const Position& position) const {
    return holds(validBattleAbilityPositions, position);
}

bool DebugGameplayState::isValidActivatedAbilityPlacementPosition(const Position& position) const {
    return holds(validActivatedAbilityPlacementPositions, position);
}

// --- Mode ends ---

void DebugGameplayState::cancelSpellTargeting() {
    endSpellMode();
    selectedCardIndex.reset();
    selectedHandCard = nullptr;
    // Of the card-targeting cancels, this is the one that also closes a socket's action popup. The
    // hand selection, which the mode start kept, is dropped here too.
    selectedSocketSlotForCast.reset();
    clearViewingCard();
    notifyChanged();
}

void DebugGameplayState::cancelSpellTileTargeting() {
    endTileMode();
    selectedCardIndex.reset();
    selectedHandCard = nullptr;
    clearViewingCard();
    notifyChanged();
}

void DebugGameplayState::cancelSwapTargeting() {
    endSwapMode();
    selectedCardIndex.reset();
    selectedHandCard = nullptr;
    clearViewingCard();
    notifyChanged();
}

void DebugGameplayState::cancelDualZerithSocketTargeting() {
    endDualSocketMode();
    selectedCardIndex.reset();
    selectedHandCard = nullptr;
    clearViewingCard();
    notifyChanged();
}

void DebugGameplayState::cancelZerithSocketTargeting() {
    endSocketMode();
    endDualSocketMode();
    endSwapMode();
    selectedCardIndex.reset();
    selectedHandCard = nullptr;
    clearViewingCard();
    notifyChanged();
}

void DebugGameplayState::cancelDiscardCostSelection() {
    // The viewed card and any unit selection stay; only the payment is abandoned.
    endDiscardCostMode();
    notifyChanged();
}

void DebugGameplayState::cancelTributeSelection() {
    endTributeMode();
    notifyChanged();
}

void DebugGameplayState::cancelBattleAbilityTargeting() {
    // The unit selection cleared when the mode started is not restored, so the unit must be
    // selected again.
    endBattleAbilityMode();
    notifyChanged();
}

void DebugGameplayState::cancelActivatedAbilityPlacementTargeting() {
    endActivatedAbilityMode();
    notifyChanged();
}

// --- Spectator vision ---

void DebugGameplayState::enableSpectatorMode() {
    isSpectatorMode = true;
    // Resets an earlier choice of side, so spectating starts with visionPlayer returning none.
    visionMode = SpectatorVisionMode::showAll;
    notifyChanged();
}

void DebugGameplayState::setVisionMode(SpectatorVisionMode mode) {
    visionMode = mode;
    // The log is switched before the notification, so a rebuild that reads it already gets the new
    // side's view.
    _actionLog->setViewingPlayer(spectatorViewer(mode));
    notifyChanged();
}

} // namespace zd
