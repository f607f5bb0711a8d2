#pragma once

// The interaction state of one match screen: what the local player has selected (a hand card, a
// board unit, a cell, a socketed card), what the pointer hovers, which card the info panel shows,
// which menus of the selected unit are open, and which targeting mode is under way with its
// pending card or ability, its valid targets and the targets chosen so far. It also holds the
// spectator's vision choice and owns the match's player-facing action log.
//
// It holds no game rules: the controller computes the valid targets and hands them in when a mode
// starts, and the board-tap dispatch decides which mode a tap serves. Every operation that
// changes the state ends with exactly one call of onChanged, on which the screen rebuilds; the
// plain fields may also be written directly, which notifies nobody.
//
// No widget lives here: the match controller owns one state for the whole match.

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/engine/legal_targets.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "models/card_model.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameManager;
class PlayerState;

// Whose fog of war a spectator sees.
enum class SpectatorVisionMode { showAll, player1Vision, player2Vision };

// The side whose sight a spectator of the mode shares; none when it sees everything.
inline std::optional<Player> spectatorViewer(SpectatorVisionMode mode) {
    switch (mode) {
    case SpectatorVisionMode::player1Vision:
        return Player::player1;
    case SpectatorVisionMode::player2Vision:
        return Player::player2;
    case SpectatorVisionMode::showAll:
        break;
    }
    return std::nullopt;
}

class DebugGameplayState {
public:
    // The state starts with every list empty and nothing selected; it creates the action log.
    DebugGameplayState(GameManager& gameManager, std::function<void()> onChanged, bool isStoryMode,
                       Player humanPlayer = Player::player1);
    ~DebugGameplayState();
    DebugGameplayState(const DebugGameplayState&) = delete;
    DebugGameplayState& operator=(const DebugGameplayState&) = delete;

    // --- Wiring ---
    // Read for the game state; it has none before the match is built.
    GameManager& gameManager;
    // Called at the end of every changing operation.
    std::function<void()> onChanged;
    // The local player whose hand, sockets and sight the screen shows.
    Player humanPlayer;
    // The match's player-facing log, owned here for the whole match.
    GameActionLog& actionLog() const { return *_actionLog; }
    // A story battle: the hand strip marks the first playable card.
    bool isStoryMode;
    bool showDebugOverlay = true;

    // --- Selection, hover and card view ---
    // The selected unit's instance id; the unit is looked up on the board whenever it is read, so
    // the selection follows the unit as it moves and ends with it (a token that rises on its cell
    // is another unit).
    std::optional<std::string> selectedUnitId;
    bool selectedUnitIsEnemy = false;
    // Counts selectUnit's calls: a unit selected anew, even the one selected already (the acting
    // unit of a battle turn that was the last one placed), has its popup anchored afresh.
    int64_t unitSelections = 0;
    // An index into the local player's hand.
    std::optional<int64_t> selectedCardIndex;
    // The hand card selectCard chose at that index: when the hand changes under it (a card cast,
    // discarded or drawn before it), letGoOfWhatLeftPlay moves the index after the card or ends
    // the selection, and selectedCard never names another card meanwhile.
    CardModelPtr selectedHandCard;
    // The cell chosen for the info panel by a secondary tap.
    std::optional<Position> selectedTilePosition;
    // The own socket slot whose card's action popup is open.
    std::optional<int64_t> selectedSocketSlotForCast;
    CardModelPtr viewingCard;
    // The owner's name, or "Neutral".
    std::optional<std::string> viewingCardSource;
    // The viewed card was in play when it was chosen (a unit's card, a socketed card, a card being
    // cast): letGoOfWhatLeftPlay clears it once it is in play no more. A card inspected from
    // elsewhere (the log, a gambit's hand) stays until something else is chosen.
    bool viewingCardInPlay = false;
    std::optional<Position> hoveredPosition;
    std::optional<int64_t> hoveredCardIndex;
    // The unit whose battle turn it is, as the screen marks it.
    UnitOnBoardPtr activeBattleUnit;

    // --- Unit actions and menus ---
    bool showMoves = false;
    bool showAttacks = false;
    // The manifest of the next attack; none uses the unit's default attack.
    std::optional<std::string> selectedAttackType;
    bool showingAttackTypeSelection = false;
    bool showingItemsMenu = false;
    bool showingUnitAbilitiesMenu = false;
    // The hand index chosen to pay an activated ability's discard cost.
    std::optional<int64_t> selectedAbilityDiscardCardIndex;
    // The variable Flow cost chooser of a battle ability, and the amount chosen.
    bool showingAbilityCostSelection = false;
    std::optional<int64_t> selectedAbilityCost;

    // --- Targeting modes; each is under way while its first field is set ---
    // A card waits for one unit.
    CardModelPtr spellTargetingCard;
    std::vector<UnitOnBoardPtr> validSpellTargets;
    // A card waits for one cell.
    CardModelPtr spellTileTargetingCard;
    std::vector<Position> validSpellPlacementPositions;
    // A card waits for two units to exchange.
    CardModelPtr swapTargetingCard;
    std::vector<UnitOnBoardPtr> validSwapTargets;
    std::vector<UnitOnBoardPtr> selectedSwapUnits;
    // A card waits for one socket slot.
    CardModelPtr zerithSocketTargetingCard;
    std::vector<ZerithSocketTarget> validZerithSocketTargets;
    // A card waits for two socket slots.
    CardModelPtr dualZerithSocketTargetingCard;
    std::vector<ZerithSocketTarget> validDualSocketTargets;
    std::vector<ZerithSocketTarget> selectedDualSockets;
    // A card waits for the hand cards that pay its discard cost; its own index is never chosen.
    CardModelPtr discardCostCard;
    std::optional<int64_t> discardCostCardIndex;
    int64_t requiredDiscardCount = 0;
    std::vector<int64_t> selectedDiscardIndices;
    // A card waits for the units that pay its tribute.
    CardModelPtr tributeCard;
    std::vector<UnitOnBoardPtr> validTributeTargets;
    std::vector<UnitOnBoardPtr> selectedTributeUnits;
    int64_t requiredTributeCount = 0;
    // A unit's battle ability waits for a unit (the flag set) or a cell.
    UnitOnBoardPtr battleAbilityUnit;
    std::vector<Position> validBattleAbilityPositions;
    std::vector<UnitOnBoardPtr> validBattleAbilityTargets;
    bool isBattleAbilityUnitTargeting = false;
    // A unit's activated ability waits for a cell.
    UnitOnBoardPtr activatedAbilityPlacementUnit;
    std::optional<int64_t> activatedAbilityIndex;
    std::vector<Position> validActivatedAbilityPlacementPositions;
    // A resolved unit card waits for its anchor cell; the controller sets and clears these.
    CardModelPtr summonPlacementCard;
    std::vector<Position> validSummonPositions;
    bool isPlacingSummon = false;

    // --- Spectator vision ---
    bool isSpectatorMode = false;
    SpectatorVisionMode visionMode = SpectatorVisionMode::showAll;

    // --- Derived values ---
    // The unit on the board with selectedUnitId, or null; null too for a unit the viewer
    // (visionPlayer) cannot make out, so a kept selection never names a hidden unit.
    UnitOnBoardPtr selectedUnit() const;
    // Stores the unit's instance id (none for null); notifies nobody.
    void setSelectedUnit(const UnitOnBoardPtr& unit);
    // Player 1's state for player 1, player 2's for any other player; null before the match is
    // built.
    PlayerState* humanPlayerState() const;
    // The hand of humanPlayerState; empty before the match is built.
    const std::vector<CardModelPtr>& currentHand() const;
    // The hand card at the index, or null when the hand has no such index (any more), or when the
    // card selectCard chose is no longer there.
    CardModelPtr selectedCard() const;
    CardModelPtr hoveredCard() const;
    // Whose sight the board shows: the human player's, or in spectator mode the chosen side's
    // (none, no fog, for showAll).
    std::optional<Player> visionPlayer() const;

    // --- Selection ---
    void selectCard(std::optional<int64_t> index);
    void selectUnit(const UnitOnBoardPtr& unit, bool isEnemy = false);
    void selectTile(std::optional<Position> position);
    void setViewingCard(CardModelPtr card, std::optional<std::string> source);
    // Whether the card is in play now: a board unit's card, a card in either side's sockets, the
    // card on its way to its cell, or castingCard (the card whose activation is on display;
    // setViewingCard counts the activation under way).
    bool isCardInPlay(const CardModelPtr& card, const CardModelPtr& castingCard = nullptr) const;
    // Lets go of what left play since the last look: the viewed card, once it is in play no more,
    // and the hand selection, whose index follows its card or ends when the card left the hand.
    // True when something changed; notifies nobody (the caller is about to).
    bool letGoOfWhatLeftPlay(const CardModelPtr& castingCard = nullptr);
    // Opens the action popup of an own socket slot and shows its card, ending the unit, card and
    // cell selection and the spell, socket, dual socket and swap modes.
    void selectSocketedCardForCast(std::optional<int64_t> slot);
    void setHoveredPosition(std::optional<Position> position);
    void setHoveredCardIndex(std::optional<int64_t> index);
    // Ends every mode and menu; unless keepViewingCard, also the unit, card and cell selection
    // and the viewed card. Hover, the active battle unit, spectator vision and the debug overlay
    // stay.
    void clearSelection(bool keepViewingCard = false);

    // --- Unit action toggles ---
    void toggleMoves();
    void toggleAttacks();
    void showAttackTypeSelection();
    void selectAttackType(const std::string& manifest);
    void cancelAttackTypeSelection();
    void showItemsMenu();
    void hideItemsMenu();
    void showUnitAbilitiesMenu();
    void hideUnitAbilitiesMenu();
    void selectAbilityDiscardCard(std::optional<int64_t> index);

    // --- Mode starts ---
    void startSpellTargeting(CardModelPtr card, std::vector<UnitOnBoardPtr> targets);
    void startSpellTileTargeting(CardModelPtr card, std::vector<Position> positions);
    void startSwapTargeting(CardModelPtr card, std::vector<UnitOnBoardPtr> targets);
    void startZerithSocketTargeting(CardModelPtr card, std::vector<ZerithSocketTarget> targets);
    void startDualZerithSocketTargeting(CardModelPtr card, std::vector<ZerithSocketTarget> targets);
    void startDiscardCostSelection(CardModelPtr card, int64_t cardIndex, int64_t count);
    void startTributeSelection(CardModelPtr card, std::vector<UnitOnBoardPtr> targets, int64_t count);
    void startBattleAbilityUnitTargeting(UnitOnBoardPtr unit, std::vector<UnitOnBoardPtr> targets);
    void startBattleAbilityTargeting(UnitOnBoardPtr unit, std::vector<Position> positions);
    void startActivatedAbilityPlacementTargeting(UnitOnBoardPtr unit, int64_t abilityIndex,
                                                 std::vector<Position> positions);

    // --- Mode tests and toggles ---
    // The unit object itself is a valid target.
    bool isValidSpellTarget(const UnitOnBoardPtr& unit) const;
    bool isValidSpellPlacementPosition(const Position& position) const;
    // Swap units match by instance id.
    bool isValidSwapTarget(const UnitOnBoard& unit) const;
    bool isSwapSelected(const UnitOnBoard& unit) const;
    // A chosen unit is removed; another is added while fewer than two are chosen.
    void toggleSwapSelection(const UnitOnBoardPtr& unit);
    bool isValidDualSocketTarget(Player owner, int64_t slot) const;
    // A chosen slot is removed; another is added while fewer than two are chosen.
    void toggleDualSocketSelection(Player owner, int64_t slot);
    bool isDiscardSelected(int64_t index) const;
    // The index of the card being cast is ignored, without a notification; a chosen index is
    // removed; another is added while fewer than the required count are chosen.
    void toggleDiscardSelection(int64_t index);
    // Tribute and battle-ability units match by cell.
    bool isValidTributeTarget(const UnitOnBoard& unit) const;
    bool isTributeSelected(const UnitOnBoard& unit) const;
    // Nothing, without a notification, for a unit that is not a valid tribute; a chosen unit is
    // removed; another is added while fewer than the required count are chosen.
    void toggleTributeSelection(const UnitOnBoardPtr& unit);
    bool isValidBattleAbilityTarget(const UnitOnBoard& unit) const;
    bool isValidBattleAbilityPosition(const Position& position) const;
    bool isValidActivatedAbilityPlacementPosition(const Position& position) const;

    // --- Mode ends ---
    void cancelSpellTargeting();
    void cancelSpellTileTargeting();
    void cancelSwapTargeting();
    void cancelDualZerithSocketTargeting();
    // Ends the socket, dual socket and swap modes together.
    void cancelZerithSocketTargeting();
    void cancelDiscardCostSelection();
    void cancelTributeSelection();
    void cancelBattleAbilityTargeting();
    void cancelActivatedAbilityPlacementTargeting();

    // --- Spectator vision ---
    void enableSpectatorMode();
    // Also points the action log's viewing side at the chosen player (nobody for showAll), so
    // the log words its entries from that side.
    void setVisionMode(SpectatorVisionMode mode);

private:
    void notifyChanged();
    // The cleared parts of the selection, shared by the operations.
    void clearUnitCardAndCell();
    void clearUnitAndCell();
    void clearViewingCard();
    void closeUnitMenus();
    // The mode's fields back to their defaults.
    void endSpellMode();
    void endTileMode();
    void endSwapMode();
    void endSocketMode();
    void endDualSocketMode();
    void endDiscardCostMode();
    void endTributeMode();
    void endBattleAbilityMode();
    void endActivatedAbilityMode();
    void endSummonPlacementMode();
    // What a card-targeting mode start clears: the unit and cell selection, the unit actions and
    // the viewed card, keeping the card being cast selected in the hand.
    void resetSelectionForCast();
    // What a unit-ability mode start clears.
    void resetSelectionForAbility();
    const GameState* gameState() const;

    std::unique_ptr<GameActionLog> _actionLog;
};

} // namespace zd
