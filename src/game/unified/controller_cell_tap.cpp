// Pointer input on the board: primary and secondary taps, the selected element's rectangle and
// the item equip that the targeting flow ends in.

#include "game/core/board/footprint.h"
#include "game/core/models/player_state.h"
#include "game/core/models/tile.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/activated_ability_system.h"
#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/unified/unified_game_controller.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/unit_movement_animator.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zd {

namespace {

// A card's size on the board: its stats' width and height, 1 each without stats.
std::pair<int, int> cardSize(const CardModelPtr& card) {
    if (!card || !card->stats) {
        return {1, 1};
    }
    return {footprintSide(card->stats->width), footprintSide(card->stats->height)};
}

// The first anchor whose footprint of the size covers the cell.
std::optional<Position> anchorCovering(const Position& cell, const std::vector<Position>& anchors, int width,
                                       int height) {
    // The list's order decides between several anchors that cover the cell: the first match wins,
    // so a caller passing candidates in another order may get another anchor.
    for (const Position& anchor : anchors) {
        if (isInFootprint(cell, anchor, width, height)) {
            return anchor;
        }
    }
    return std::nullopt;
}

bool contains(const std::vector<Position>& cells, const Position& cell) {
    return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

} // namespace

// A side may always inspect its own units, so that test comes first and needs no game state. For
// another owner's unit the state must say "visible" or "fogged"; with no state, or any other
// answer, inspection is refused.
bool UnifiedGameController::_mayInspect(const UnitOnBoard& unit) const {
    const Player local = localPlayer();
    if (unit.owner == local) {
        return true;
    }
    const GameState* gameState = gameManager->gameState.get();
    if (!gameState) {
        return false;
    }
    const std::string visibility = gameState->getUnitVisibilityState(unit, local);
    return visibility == "visible" || visibility == "fogged";
}

// Used while the board is otherwise held, such as during the other side's action or a phase
// announcement: it selects a unit for viewing without starting a move or attack. A null or
// uninspectable unit leaves the present selection as it is.
void UnifiedGameController::_inspectUnit(const UnitPtr& unit) {
    if (!unit || !_mayInspect(*unit)) {
        return;
    }
    state->selectUnit(unit, unit->owner != localPlayer());
    selectionPopupRect.reset();
    notifyListeners();
}

void UnifiedGameController::_clearSelectionAndNotify() {
    state->clearSelection();
    selectionPopupRect.reset();
    notifyListeners();
}

// Returns true when it has used up the tap, so the caller must stop there. In the battle phase
// only waitingBattleUnit may act, compared by pointer and not by id; in other phases, or without a
// game state, the unit is let through.
bool UnifiedGameController::_refuseOffTurn(const UnitPtr& unit) {
    const GameState* gameState = gameManager->gameState.get();
    if (!gameState || gameState->phase != GamePhase::battlePhase || unit == waitingBattleUnit) {
        return false;
    }
    _showMessage("Not this unit's turn");
    _clearSelectionAndNotify();
    return true;
}

namespace {

// Why the unit cannot move to the cell, in what its side may know: a unit it cannot make out on
// the cell is not named.
std::string moveRefusal(const GameState& state, const UnitOnBoard& unit, const Position& cell) {
    const std::string refused = "Cannot move there: ";
    // The first reason that holds is the one reported, so an immobilized unit that has also moved
    // is called immobilized.
    if (unit.hasStatus("immobilized")) {
        return refused + "the unit is immobilized";
    }
    if (unit.hasMoved) {
        return refused + "the unit has already moved";
    }
    if (unit.isTapped) {
        return refused + "the unit is tapped";
    }
    if (!state.getTile(cell)) {
        return refused + "off the board";
    }
    // The map gives a pointer to the stored unit pointer, so both are tested before use. The id
    // test keeps a unit of several cells from being blocked by its own footprint, and an unseen
    // blocker falls through to the "out of reach" text.
    if (const UnitOnBoardPtr* other = state.unitsByCell.get(cell);
        other && *other && (*other)->instanceId != unit.instanceId && state.isUnitSeenBy(**other, unit.owner)) {
        return refused + "the cell is taken";
    }
    return refused + "out of reach (moves " + std::to_string(unit.effectiveMoveWithItems()) + ")";
}

} // namespace

// Works as a chain of modes: the first active one takes the tap and returns, so the order of the
// blocks is their priority. Blocking states come first, then targeting, setup and summon
// placement, and last the plain move, attack and selection. The unit is null for a cell with none
// to tap, and several modes read that as a wish to cancel.
QCoro::Task<void> UnifiedGameController::onCellTap(Position position, UnitPtr unit) {
    if (!state || !gameManager->gameState) {
        co_return;
    }
    if (isInputBlocked && isInputBlocked()) {
        co_return;
    }
    if (remoteActingBanner) {
        _inspectUnit(unit);
        co_return;
    }
    if (showActivationOverlay) {
        co_return;
    }
    if (announcingPhase || showingZerithShift) {
        _inspectUnit(unit);
        co_return;
    }
    // The local copy keeps the card usable after targeting is cancelled, which happens before the
    // equip or cast. A valid unit takes the spell or item, an invalid one leaves targeting on for
    // another try, and an empty cell cancels it.
    if (CardModelPtr card = state->spellTargetingCard) {
        if (unit && state->isValidSpellTarget(unit)) {
            state->cancelSpellTargeting();
            if (card->isItem()) {
                onEquipItem(card, unit);
            } else {
                castSpellWithTarget(card, unit);
            }
        } else if (unit) {
            _showMessage("Invalid target");
        } else {
            state->cancelSpellTargeting();
            _showMessage("Targeting cancelled");
        }
        co_return;
    }
    if (state->activatedAbilityPlacementUnit) {
        if (state->isValidActivatedAbilityPlacementPosition(position)) {
            executeActivatedAbilityPlacement(position);
        } else {
            state->cancelActivatedAbilityPlacementTargeting();
            _showMessage("Ability placement cancelled");
            notifyListeners();
        }
        co_return;
    }
    // Skipped while the cost is being chosen, so such a tap goes on to the later modes. Unit
    // targeting needs a valid unit, otherwise the cell alone is judged. Unlike spell targeting, a
    // wrong unit here cancels the ability.
    if (state->battleAbilityUnit && !state->showingAbilityCostSelection) {
        const bool chosen = state->isBattleAbilityUnitTargeting ? (unit && state->isValidBattleAbilityTarget(*unit))
                                                                : state->isValidBattleAbilityPosition(position);
        if (chosen) {
            co_await executeBattleAbility(position);
        } else {
            state->cancelBattleAbilityTargeting();
            _showMessage("Battle ability cancelled");
            notifyListeners();
        }
        co_return;
    }
    if (state->tributeCard) {
        // A unit that is no valid tribute is ignored without a message, so a slip does not lose
        // the units already picked; only a tap without a unit cancels.
        if (unit && state->isValidTributeTarget(*unit)) {
            state->toggleTributeSelection(unit);
            notifyListeners();
        } else if (!unit) {
            cancelTributeSelection();
            _showMessage("Tribute selection cancelled");
        }
        co_return;
    }
    if (state->swapTargetingCard) {
        if (unit && state->isValidSwapTarget(*unit)) {
            state->toggleSwapSelection(unit);
            // The swap needs two units: after the first pick the size is 1 and the board is just
            // redrawn, and when it reaches 2 the swap is confirmed at once.
            if (state->selectedSwapUnits.size() < 2) {
                notifyListeners();
            } else {
                confirmSwapSelection();
            }
        } else if (!unit) {
            state->cancelSwapTargeting();
            _showMessage("Swap targeting cancelled");
            notifyListeners();
        }
        co_return;
    }
    if (state->spellTileTargetingCard) {
        if (state->isValidSpellPlacementPosition(position)) {
            confirmSpellTilePlacement(position);
        } else {
            state->cancelSpellTileTargeting();
            _showMessage("Tile targeting cancelled");
            notifyListeners();
        }
        co_return;
    }
    if (gameManager->gameState->phase == GamePhase::setup) {
        co_await handleSetupTap(position);
        co_return;
    }
    if (pendingSummonCard) {
        _placePendingSummon(position);
        co_return;
    }
    // Placed below the targeting, setup and summon branches, so those still answer while a unit
    // walks; ordinary moves, attacks and selection wait for the walk to end.
    if (movementAnimator && movementAnimator->isAnimating()) {
        co_return;
    }
    // Taken before the await below, since the controller may be destroyed while the attack runs.
    // After resuming, this guard must be tested before any member is touched.
    const LifeGuard life = m_life.guard();
    UnitPtr selected = state->selectedUnit();
    if (state->showMoves && selected) {
        if (_refuseOffTurn(selected)) {
            co_return;
        }
        if (_tryTapMove(selected, position)) {
            co_return;
        }
        _showMessage(moveRefusal(*gameManager->gameState, *selected, position));
        // A refused move to an empty cell keeps the unit and its popup, so the person can choose again.
        if (!unit) {
            notifyListeners();
            co_return;
        }
    }
    // Read again, so that the attack step works on the selection as it stands after the move step.
    // A refused move onto a cell with a unit comes here too, letting the same tap attack or select
    // that unit.
    selected = state->selectedUnit();
    if (state->showAttacks && selected) {
        if (_refuseOffTurn(selected)) {
            co_return;
        }
        // True means the tap is finished; false lets it go on below, to select the tapped unit or
        // clear the selection.
        const bool ended = co_await _tryTapAttack(selected, position, unit);
        if (!life || ended) {
            co_return;
        }
    }
    if (unit) {
        handleUnitSelection(unit);
    } else {
        _clearSelectionAndNotify();
    }
}

// Returns true when the tap is used up, whether the walk starts or is refused over a hidden unit.
// False means no destination matched, or there is no animator, and onCellTap then tells the
// reason.
bool UnifiedGameController::_tryTapMove(const UnitPtr& unit, const Position& tapped) {
    // The person chooses among the cells its side believes it may reach, the ones the board
    // shows green: a unit the side cannot make out is not in the way there.
    const std::vector<Position> destinations = gameManager->getValidMovePositions(unit, unit->owner);
    std::optional<Position> target;
    // An exact destination wins. Otherwise a unit larger than one cell may be sent by tapping any
    // cell its footprint would cover, and the target becomes that footprint's anchor, not the
    // tapped cell.
    if (contains(destinations, tapped)) {
        target = tapped;
    } else if (unit->width > 1 || unit->height > 1) {
        target = anchorCovering(tapped, destinations, footprintSide(unit->width), footprintSide(unit->height));
    }
    if (!target || !movementAnimator) {
        return false;
    }
    // A hidden unit in the way: the engine's own route must be as short as the one the side
    // sees, or the walk would run into the hidden unit (or show it by a detour). No rule lets a
    // walk bump into a unit and stop short, so such a move is refused as the engine refuses a
    // cell out of reach: the unit stays, keeps its move, and the hidden unit stays hidden.
    if (unit->owner) {
        const std::optional<PathResult> believed = gameManager->getPathTo(unit, *target, unit->owner);
        const std::optional<PathResult> real = gameManager->getPathTo(unit, *target);
        // With a believed cost of 3 and a real cost of 5 the move is refused; with 3 and 3 it goes
        // on, provided the engine's own destinations also hold the target.
        if (!believed || !real || real->cost != believed->cost ||
            !contains(gameManager->getValidMovePositions(unit), *target)) {
            _showMessage("Cannot move unit there");
            return true;
        }
    }
    // The move goes to the peer once the walk and the engine's move have succeeded.
    m_tappedMoveUnitId = unit->instanceId;
    movementAnimator->startMovement(unit, *target);
    return true;
}

// Returns true when the tap ends here and false when onCellTap should go on to selection. The
// units are passed by value, so they stay alive across the awaits. A failed attack shows its error
// and returns false.
QCoro::Task<bool> UnifiedGameController::_tryTapAttack(UnitPtr attacker, Position tapped, UnitPtr defender) {
    const LifeGuard life = m_life.guard();
    std::optional<std::string> error;
    // Only a placeholder: both branches replace it before the broadcast, and the paths that do not
    // return earlier.
    GameActionMessage sent = GameActionMessage({});
    if (!defender) {
        const Tile* tile = gameManager->gameState->getTile(tapped);
        if (!tile || !tile->upgrade || !contains(gameManager->getAttackableTileUpgradePositions(attacker), tapped)) {
            co_return false;
        }
        error = co_await gameManager->attackTileUpgrade(attacker, tapped);
        if (!life) {
            co_return true;
        }
        if (error) {
            _showMessage(*error);
            co_return false;
        }
        // A tile upgrade has no unit id, so its cell is written into the target id: row 3, column
        // 5 gives "tile_upgrade_3_5". The peer has to read the same form.
        sent = GameActionMessage::attack(attacker->instanceId, "tile_upgrade_" + std::to_string(tapped.row) + "_" +
                                                                   std::to_string(tapped.col));
    } else {
        const std::optional<std::string> manifest = state->selectedAttackType;
        // Checked only when an attack type is chosen. Range 1 against distance 2 is refused, while
        // range 2 against distance 2 passes. Returning true keeps the attacker selected, so
        // another target or type can be tried.
        if (manifest && attacker->getAttackRangeForManifest(*manifest) < attacker->minAttackDistanceToUnit(*defender)) {
            _showMessage("Target out of " + *manifest + " range");
            co_return true;
        }
        // Only a unit the attack offers (seen, in reach, an enemy) is struck: a tap on anything else,
        // such as a wall remembered in the fog, selects it instead of attacking it unasked.
        const std::vector<UnitPtr> targets = gameManager->getValidAttackTargets(attacker);
        if (std::find(targets.begin(), targets.end(), defender) == targets.end()) {
            co_return false;
        }
        error = co_await gameManager->attackWithUnitAnimated(attacker, defender, manifest);
        if (!life) {
            co_return true;
        }
        if (error) {
            _showMessage(*error);
            co_return false;
        }
        sent = GameActionMessage::attack(attacker->instanceId, defender->instanceId, manifest);
    }
    // Reached only after the attack succeeded here, so a refused one is never sent to the peer.
    // The waiting and active unit are dropped once the battle action is completed.
    broadcastLocalAction(sent);
    gameManager->completeBattleAction();
    state->clearSelection(true);
    waitingBattleUnit.reset();
    state->activeBattleUnit.reset();
    selectionPopupRect.reset();
    notifyListeners();
    co_return true;
}

// On either refusal the pending card and the valid cells are left alone, so the next tap can try
// again; they are cleared only once the engine has accepted the placement.
void UnifiedGameController::_placePendingSummon(const Position& tapped) {
    const CardModelPtr card = pendingSummonCard;
    const auto [width, height] = cardSize(card);
    Position target = tapped;
    // A card of one cell skips the anchor search, and its tapped cell goes to the engine as it is,
    // which returns an error if it refuses it.
    if ((width > 1 || height > 1) && !contains(state->validSummonPositions, tapped)) {
        const std::optional<Position> anchor = anchorCovering(tapped, state->validSummonPositions, width, height);
        if (!anchor) {
            _showMessage("Not enough room for this unit here");
            return;
        }
        target = *anchor;
    }
    if (auto error = gameManager->placeUnitAfterCast(card, target)) {
        _showMessage(*error);
        return;
    }
    broadcastLocalAction(GameActionMessage::summon(card->id, std::nullopt, target.row, target.col));
    pendingSummonCard.reset();
    state->isPlacingSummon = false;
    state->summonPlacementCard.reset();
    state->validSummonPositions.clear();
    // The info panel goes on with the unit just placed, as it stands now (no popup on it).
    if (const UnitPtr* placed = gameManager->gameState->unitsByCell.get(target);
        placed && *placed && (*placed)->card == card) {
        state->selectUnit(*placed, false);
        selectionPopupRect.reset();
    }
    notifyListeners();
}

// Selecting does not itself remove selectionPopupRect; each branch resets it where no action menu
// should show. Own units keep it only in the main phase with something to offer, or as the waiting
// unit in battle.
void UnifiedGameController::handleUnitSelection(UnitPtr unit) {
    if (!unit || !state) {
        return;
    }
    const GameState* gameState = gameManager->gameState.get();
    if (unit->owner == localPlayer()) {
        state->selectUnit(unit, false);
        const GamePhase phase = gameState ? gameState->phase : GamePhase::setup;
        if (phase == GamePhase::mainPhase) {
            // No action popup for a unit that offers no action.
            if (unit->itemSlotCount() < 1 && !ActivatedAbilitySystem::hasActivatedAbilities(*unit) &&
                unit->card->id != "token_wall") {
                selectionPopupRect.reset();
            }
        } else if (phase == GamePhase::battlePhase) {
            // The acting unit's menu opens only when it has something to do: one that has not
            // is about to pass by itself.
            if (unit != waitingBattleUnit || !_hasPossibleBattleAction(unit)) {
                selectionPopupRect.reset();
            }
        } else {
            selectionPopupRect.reset();
        }
    } else {
        if (_mayInspect(*unit)) {
            state->selectUnit(unit, true);
        } else {
            // An enemy that may not be inspected clears the selection, where _inspectUnit would
            // leave it unchanged.
            state->clearSelection();
        }
        selectionPopupRect.reset();
    }
    notifyListeners();
}

Position UnifiedGameController::_resolveSetupAnchor(Position tapped, const std::vector<Position>& anchors,
                                                    Player player, bool champion) const {
    if (contains(anchors, tapped)) {
        return tapped;
    }
    const GameState* gameState = gameManager->gameState.get();
    CardModelPtr card;
    if (gameState) {
        if (champion) {
            if (const PlayerState* side = gameState->playerStateOrNull(player)) {
                card = side->championCard;
            }
        } else {
            card = gameState->getCastleCardForPlayer(player);
        }
    }
    const auto [width, height] = cardSize(card);
    if (width == 1 && height == 1) {
        return tapped;
    }
    // When no anchor covers the cell, the tapped cell itself is returned, so the engine's
    // placement call refuses it and supplies the message.
    return anchorCovering(tapped, anchors, width, height).value_or(tapped);
}

QCoro::Task<void> UnifiedGameController::handleSetupTap(Position position) {
    SetupExecutor* setup = gameManager->setupExecutor();
    GameState* gameState = gameManager->gameState.get();
    if (!setup || !gameState) {
        co_return;
    }
    const Player player = gameState->currentPlayer;
    if (setup->subPhase == SetupSubPhase::placeChampion) {
        const Position anchor = _resolveSetupAnchor(position, gameManager->getValidChampionPositions(), player, true);
        if (auto error = gameManager->placeChampionDuringSetup(anchor)) {
            _showMessage(*error);
            co_return;
        }
        playSoundSpot("unit_summon_white");
        broadcastLocalAction(GameActionMessage::placeChampion(anchor.row, anchor.col));
        notifyListeners();
    } else if (setup->subPhase == SetupSubPhase::placeCastle) {
        const Position anchor = _resolveSetupAnchor(position, gameManager->getValidCastlePositions(), player, false);
        if (auto error = gameManager->placeCastleDuringSetup(anchor)) {
            _showMessage(*error);
            co_return;
        }
        playSoundSpot("unit_summon_neutral");
        broadcastLocalAction(GameActionMessage::placeCastle(anchor.row, anchor.col));
        notifyListeners();
        // The sub-phase is read again because placing the castle may have completed setup. The
        // flag keeps turn processing from being started a second time.
        if (!turnProcessingStarted && setup->subPhase == SetupSubPhase::complete) {
            co_await startTurnProcessing();
        }
    }
}

void UnifiedGameController::onCellSecondaryTap(Position position) {
    if (!state) {
        return;
    }
    state->selectTile(position);
    selectionPopupRect.reset();
    notifyListeners();
}

void UnifiedGameController::onSelectedElementPositionChanged(QRectF rect) {
    if (selectionPopupRect) {
        const QRectF& old = *selectionPopupRect;
        // Shifts of up to 1.0 on each edge are ignored, sparing a notification. The stored
        // rectangle is not updated then, so slow drift still counts: two steps of 0.6 add up to
        // 1.2, and the second is accepted.
        const bool moved = std::abs(old.left() - rect.left()) > 1.0 || std::abs(old.top() - rect.top()) > 1.0 ||
                           std::abs(old.right() - rect.right()) > 1.0 || std::abs(old.bottom() - rect.bottom()) > 1.0;
        if (!moved) {
            return;
        }
    }
    selectionPopupRect = rect;
    notifyListeners();
}

void UnifiedGameController::onEquipItem(CardModelPtr card, UnitPtr unit) {
    if (!card || !unit || !gameManager->gameState) {
        return;
    }
    const std::vector<CardModelPtr>& hand = gameManager->gameState->getCurrentPlayerState().hand;
    const auto found = std::find(hand.begin(), hand.end(), card);
    // Worked out before equipping, which may change the hand. The third card gives 2, and a card
    // not in the hand gives -1 without stopping the equip.
    const int64_t index = found == hand.end() ? -1 : static_cast<int64_t>(found - hand.begin());
    if (auto error = gameManager->equipItemToUnit(card, unit)) {
        _showMessage(*error);
        return;
    }
    broadcastLocalAction(GameActionMessage(
        {.action = "equip_item", .cardIndex = index, .unitId = unit->instanceId, .cardId = card->id}));
    state->clearSelection(true);
    selectionPopupRect.reset();
    notifyListeners();
}

} // namespace zd
