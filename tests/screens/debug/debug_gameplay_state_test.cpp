/*
 * Checks the selection, hover, targeting and spectator state that the debug screen reads. A single
 * field list generates a snapshot struct together with the functions that read, write back and
 * compare it. Each table row builds a fresh match, writes a prepared snapshot into its state, runs
 * one operation, and compares the outcome with the same snapshot after the expected edits, along
 * with the number of notifications. The plain tests further down cover what depends on the match
 * itself: lookups by id and index, vision, membership rules, and letting go of cards and units
 * that have left play.
 */
#include "screens/debug/debug_gameplay_state.h"

#include "game/engine/game_manager.h"
#include "game/socketed_card.h"
#include "game/test_board.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

// Every field a screen reads, listed once: the snapshot below copies, writes back and compares
// them by name, so a test states only what an operation changes and sees anything else it
// touches.
#define ZD_STATE_FIELDS(X)                                                                                             \
    X(humanPlayer)                                                                                                     \
    X(isStoryMode)                                                                                                     \
    X(showDebugOverlay)                                                                                                \
    X(selectedUnitId)                                                                                                  \
    X(selectedUnitIsEnemy)                                                                                             \
    X(selectedCardIndex)                                                                                               \
    X(selectedTilePosition)                                                                                            \
    X(selectedSocketSlotForCast)                                                                                       \
    X(viewingCard)                                                                                                     \
    X(viewingCardSource)                                                                                               \
    X(hoveredPosition)                                                                                                 \
    X(hoveredCardIndex)                                                                                                \
    X(activeBattleUnit)                                                                                                \
    X(showMoves)                                                                                                       \
    X(showAttacks)                                                                                                     \
    X(selectedAttackType)                                                                                              \
    X(showingAttackTypeSelection)                                                                                      \
    X(showingItemsMenu)                                                                                                \
    X(showingUnitAbilitiesMenu)                                                                                        \
    X(selectedAbilityDiscardCardIndex)                                                                                 \
    X(showingAbilityCostSelection)                                                                                     \
    X(selectedAbilityCost)                                                                                             \
    X(spellTargetingCard)                                                                                              \
    X(validSpellTargets)                                                                                               \
    X(spellTileTargetingCard)                                                                                          \
    X(validSpellPlacementPositions)                                                                                    \
    X(swapTargetingCard)                                                                                               \
    X(validSwapTargets)                                                                                                \
    X(selectedSwapUnits)                                                                                               \
    X(zerithSocketTargetingCard)                                                                                       \
    X(validZerithSocketTargets)                                                                                        \
    X(dualZerithSocketTargetingCard)                                                                                   \
    X(validDualSocketTargets)                                                                                          \
    X(selectedDualSockets)                                                                                             \
    X(discardCostCard)                                                                                                 \
    X(discardCostCardIndex)                                                                                            \
    X(requiredDiscardCount)                                                                                            \
    X(selectedDiscardIndices)                                                                                          \
    X(tributeCard)                                                                                                     \
    X(validTributeTargets)                                                                                             \
    X(selectedTributeUnits)                                                                                            \
    X(requiredTributeCount)                                                                                            \
    X(battleAbilityUnit)                                                                                               \
    X(validBattleAbilityPositions)                                                                                     \
    X(validBattleAbilityTargets)                                                                                       \
    X(isBattleAbilityUnitTargeting)                                                                                    \
    X(activatedAbilityPlacementUnit)                                                                                   \
    X(activatedAbilityIndex)                                                                                           \
    X(validActivatedAbilityPlacementPositions)                                                                         \
    X(summonPlacementCard)                                                                                             \
    X(validSummonPositions)                                                                                            \
    X(isPlacingSummon)                                                                                                 \
    X(isSpectatorMode)                                                                                                 \
    X(visionMode)

// A plain copy of the listed members, detached from the state, so a test can edit the expected
// values without running any operation.
struct Fields {
// decltype takes the declared type of the member, so a type change in the state needs no edit
// here. A member absent from the list goes unseen by the table rows; viewingCardInPlay is one, and
// the last test checks it by hand.
#define ZD_DECLARE(name) decltype(DebugGameplayState::name) name{};
    ZD_STATE_FIELDS(ZD_DECLARE)
#undef ZD_DECLARE
};

// Copies pointers, not the cards and units behind them, so a snapshot refers to the same objects
// as the state and can be compared with it by identity.
Fields read(const DebugGameplayState& state) {
    Fields fields;
#define ZD_READ(name) fields.name = state.name;
    ZD_STATE_FIELDS(ZD_READ)
#undef ZD_READ
    return fields;
}

// Assigns the members directly instead of calling operations. Nothing is notified, and a test can
// set up combinations that no single operation would produce, such as several targeting modes at
// once.
void write(DebugGameplayState& state, const Fields& fields) {
#define ZD_WRITE(name) state.name = fields.name;
    ZD_STATE_FIELDS(ZD_WRITE)
#undef ZD_WRITE
}

// The names of the fields in which the two differ.
std::vector<std::string> differences(const Fields& actual, const Fields& expected) {
    // Filled in the order of the field list and empty when the snapshots agree. Returning names
    // instead of a bool makes a failed expectation print which fields were touched.
    std::vector<std::string> names;
// Needs nothing but == from the field types. Unit pointers compare by object here, so a copy of a
// unit with the same id and cell still counts as a difference. #name turns the field's identifier
// into the text that is reported.
#define ZD_COMPARE(name)                                                                                               \
    if (!(actual.name == expected.name)) {                                                                             \
        names.push_back(#name);                                                                                        \
    }
    ZD_STATE_FIELDS(ZD_COMPARE)
#undef ZD_COMPARE
    return names;
}

// A 9 × 9 board with an own unit, two enemies, four cards in player 1's hand, two in player 2's
// and a card in player 1's socket slot 2; the state counts its notifications.
struct Match {
    // Declared before the state that is built on it: members are destroyed in reverse order, so
    // the state goes first and the manager outlives it.
    GameManager manager;
    // Raised by the callback handed to the state. The count starts at 0, and neither building the
    // state nor writing a snapshot into it raises it, so after one operation it is that
    // operation's own number.
    int notifications = 0;
    // Stands at (5, 5). The busy snapshot selects it and puts it in the swap and tribute
    // selections, so many rows start from it.
    UnitOnBoardPtr ally;
    UnitOnBoardPtr enemy;
    // The second enemy, at (3, 6), appears nowhere in the busy snapshot. Rows that start a mode or
    // add a unit use it so that the new value differs from the old one.
    UnitOnBoardPtr other;
    // The card that each mode in the busy snapshot holds. It lies in no hand, cell or socket slot
    // of the match, which the last test relies on when it views a card that is not in play.
    CardModelPtr spell = test::namedCard("bolt");
    // A separate object from spell. Rows that start a mode pass this card, so a start that failed
    // to replace the old card would show up as a difference.
    CardModelPtr viewed = test::namedCard("viewed");
    CardModelPtr socketed = test::namedCard("socketed", "zerith_socket");
    // Held by pointer because it can be built only after the board, hands and socket below are
    // filled in the constructor body.
    std::unique_ptr<DebugGameplayState> state;

    // The defaults are those of an ordinary match seen by player 1. Tests about another human
    // player or story mode pass their own values.
    explicit Match(Player human = Player::player1, bool storyMode = false) {
        manager.gameState = test::openBoard(9);
        GameState& game = *manager.gameState;
        ally = test::place(game, {"ally", Player::player1, {5, 5}});
        enemy = test::place(game, {"enemy", Player::player2, {2, 2}});
        other = test::place(game, {"other", Player::player2, {3, 6}});
        // The two hands differ in size, 4 against 2, so a test can tell from the size alone whose
        // hand was read.
        game.player1.hand = test::namedCards(4, "p1_card_");
        game.player2.hand = test::namedCards(2, "p2_card_");
        // Slot 2 is the one filled slot set up here. Rows use it for a filled slot and slot 0 for
        // an empty one.
        game.player1.socketSlots[2].emplace(socketed, "One_socket_2_1", true, false, Player::player1, 2, 1);
        // The callback captures this, so a Match has to stay where it was built; moving one would
        // leave the callback counting in the old object.
        state = std::make_unique<DebugGameplayState>(
            manager, [this] { ++notifications; }, storyMode, human);
    }

    // Another object for the same unit: same instance id, same cell.
    UnitOnBoardPtr copyOf(const UnitOnBoardPtr& unit) const { return std::make_shared<UnitOnBoard>(*unit); }
};

// Every field away from its default, so a row shows what an operation leaves alone.
void busy(const Match& m, Fields& f) {
    // Stays player 1, the same as the match's own human player, so the hand and socket lookups in
    // the rows read player 1's side.
    f.humanPlayer = Player::player1;
    // False is the opposite of what a new state starts with, so an operation that restored the
    // starting value would be caught.
    f.showDebugOverlay = false;
    f.selectedUnitId = m.ally->instanceId;
    // Marks the own unit as an enemy although it is not. SelectOwnUnit picks this same unit again,
    // so the flag is the part of the unit selection that shows whether the operation wrote it.
    f.selectedUnitIsEnemy = true;
    f.selectedCardIndex = 1;
    f.selectedTilePosition = Position(1, 1);
    // Slot 3 is neither the filled slot 2 nor the empty slot 0 that the rows select, so both
    // selections are visible changes.
    f.selectedSocketSlotForCast = 3;
    f.viewingCard = m.viewed;
    f.viewingCardSource = "Neutral";
    f.hoveredPosition = Position(4, 4);
    // Index 0 is a real value, distinct from no index. HoverNothing depends on this to show that
    // the optional itself is emptied.
    f.hoveredCardIndex = 0;
    f.activeBattleUnit = m.ally;
    // Moves and attacks are both on, a state the toggles never leave behind in their rows. It lets
    // one snapshot show that an operation clears both.
    f.showMoves = true;
    f.showAttacks = true;
    f.selectedAttackType = "fire";
    f.showingAttackTypeSelection = true;
    f.showingItemsMenu = true;
    f.showingUnitAbilitiesMenu = true;
    f.selectedAbilityDiscardCardIndex = 2;
    f.showingAbilityCostSelection = true;
    f.selectedAbilityCost = 3;
    // From here on all targeting modes are active together. An operation that ends or starts one
    // of them is thereby also tested for leaving the others alone.
    f.spellTargetingCard = m.spell;
    f.validSpellTargets = {m.enemy};
    f.spellTileTargetingCard = m.spell;
    f.validSpellPlacementPositions = {Position(0, 0)};
    f.swapTargetingCard = m.spell;
    f.validSwapTargets = {m.ally, m.enemy};
    // One of the two possible swap units is chosen, which leaves room for a second. A row can add
    // one or remove this one from the same start.
    f.selectedSwapUnits = {m.ally};
    f.zerithSocketTargetingCard = m.spell;
    f.validZerithSocketTargets = {{Player::player2, 1}};
    f.dualZerithSocketTargetingCard = m.spell;
    f.validDualSocketTargets = {{Player::player1, 0}, {Player::player2, 4}};
    f.selectedDualSockets = {{Player::player1, 0}};
    f.discardCostCard = m.spell;
    // Index 0 is the card being paid for. Toggling it as a discard must be ignored, as
    // DiscardOfTheCastCardIsIgnoredSilently expects.
    f.discardCostCardIndex = 0;
    // Two discards are required and one, index 3, is chosen. Adding index 2 fills the selection to
    // {3, 2}, after which another index is turned down.
    f.requiredDiscardCount = 2;
    f.selectedDiscardIndices = {3};
    f.tributeCard = m.spell;
    f.validTributeTargets = {m.ally};
    f.selectedTributeUnits = {m.ally};
    // The one required tribute is already chosen, so the selection starts full. The row that adds
    // a tribute has to empty it first.
    f.requiredTributeCount = 1;
    f.battleAbilityUnit = m.ally;
    f.validBattleAbilityPositions = {Position(6, 6)};
    f.validBattleAbilityTargets = {m.enemy};
    // True together with a filled position list, so starting the cell variant has to switch the
    // flag off and starting the unit variant has to empty the positions.
    f.isBattleAbilityUnitTargeting = true;
    f.activatedAbilityPlacementUnit = m.ally;
    f.activatedAbilityIndex = 0;
    f.validActivatedAbilityPlacementPositions = {Position(5, 6)};
    f.summonPlacementCard = m.spell;
    f.validSummonPositions = {Position(8, 8)};
    f.isPlacingSummon = true;
    f.isSpectatorMode = true;
    f.visionMode = SpectatorVisionMode::player2Vision;
}

// The expected clears, named as the operations name them.
void noUnitOrCell(Fields& f) {
    f.selectedUnitId.reset();
    f.selectedUnitIsEnemy = false;
    f.selectedTilePosition.reset();
    f.showMoves = false;
    f.showAttacks = false;
}
// For operations after which a hand card can no longer be the selection. Rows call it before they
// set the new id or cell, since it would otherwise erase what they just expected.
void noUnitCardOrCell(Fields& f) {
    noUnitOrCell(f);
    f.selectedCardIndex.reset();
}
// The card and its source belong together: a source left behind would describe a card that is no
// longer shown.
void noViewedCard(Fields& f) {
    f.viewingCard = nullptr;
    f.viewingCardSource.reset();
}
// Closes the three menus but keeps what was picked in them. The chosen attack type, the ability's
// discard card and the cost selection stay as they were.
void noUnitMenus(Fields& f) {
    f.showingAttackTypeSelection = false;
    f.showingItemsMenu = false;
    f.showingUnitAbilitiesMenu = false;
}
void noSpellMode(Fields& f) {
    f.spellTargetingCard = nullptr;
    f.validSpellTargets.clear();
}
void noTileMode(Fields& f) {
    f.spellTileTargetingCard = nullptr;
    f.validSpellPlacementPositions.clear();
}
// The chosen units go with the candidates, so a later swap cannot begin with units picked for an
// earlier card.
void noSwapMode(Fields& f) {
    f.swapTargetingCard = nullptr;
    f.validSwapTargets.clear();
    f.selectedSwapUnits.clear();
}
void noSocketMode(Fields& f) {
    f.zerithSocketTargetingCard = nullptr;
    f.validZerithSocketTargets.clear();
}
void noDualSocketMode(Fields& f) {
    f.dualZerithSocketTargetingCard = nullptr;
    f.validDualSocketTargets.clear();
    f.selectedDualSockets.clear();
}
// The required count drops to 0 with the card, which puts the whole group back to the values of a
// fresh state.
void noDiscardMode(Fields& f) {
    f.discardCostCard = nullptr;
    f.discardCostCardIndex.reset();
    f.requiredDiscardCount = 0;
    f.selectedDiscardIndices.clear();
}
void noTributeMode(Fields& f) {
    f.tributeCard = nullptr;
    f.validTributeTargets.clear();
    f.selectedTributeUnits.clear();
    f.requiredTributeCount = 0;
}
// Covers both variants of the mode, cells and units, because they share the acting unit and are
// told apart by the flag.
void noBattleAbilityMode(Fields& f) {
    f.battleAbilityUnit = nullptr;
    f.validBattleAbilityPositions.clear();
    f.validBattleAbilityTargets.clear();
    f.isBattleAbilityUnitTargeting = false;
}
void noActivatedAbilityMode(Fields& f) {
    f.activatedAbilityPlacementUnit = nullptr;
    f.activatedAbilityIndex.reset();
    f.validActivatedAbilityPlacementPositions.clear();
}
void noSummonPlacement(Fields& f) {
    f.summonPlacementCard = nullptr;
    f.validSummonPositions.clear();
    f.isPlacingSummon = false;
}
// The modes and menus that clearSelection ends in either form. Hovering, the active battle unit,
// the spectator settings, and the selected unit, card and cell are not part of it.
void noModesOrMenus(Fields& f) {
    f.showMoves = false;
    f.showAttacks = false;
    noSpellMode(f);
    noTileMode(f);
    noSwapMode(f);
    noSocketMode(f);
    noDualSocketMode(f);
    noDiscardMode(f);
    noTributeMode(f);
    noBattleAbilityMode(f);
    noActivatedAbilityMode(f);
    noSummonPlacement(f);
    // The socket slot is treated as a casting mode here, not as a selection, so it is cleared even
    // when clearSelection keeps the viewed card.
    f.selectedSocketSlotForCast.reset();
    f.selectedAttackType.reset();
    f.showingAttackTypeSelection = false;
    f.showingAbilityCostSelection = false;
    f.selectedAbilityCost.reset();
    f.showingItemsMenu = false;
    f.showingUnitAbilitiesMenu = false;
    f.selectedAbilityDiscardCardIndex.reset();
}

using Setup = std::function<void(const Match&, Fields&)>;

struct OperationCase {
    // Becomes the last part of the test name. GoogleTest requires it to be unique within its suite
    // and made of letters and digits.
    std::string name;
    // The fields before the operation.
    Setup before;
    // Takes the match as non-const because it runs the operation; the setups get it const and can
    // edit nothing but the snapshot.
    std::function<void(Match&)> operation;
    // What the operation changes in them.
    Setup after;
    // Rows leave this out unless the operation returns without notifying. Those rows give 0, as
    // for a discard of the card being cast or a tribute of an invalid unit.
    int notifications = 1;
};

// The fixture holds nothing. The match is built inside the test body, so no row sees what another
// one did.
class DebugGameplayStateOperationTest : public testing::TestWithParam<OperationCase> {};

TEST_P(DebugGameplayStateOperationTest, ChangesOnlyItsFieldsAndNotifiesOnce) {
    const auto& row = GetParam();
    Match match;
    Fields fields{};
    // A value-initialised snapshot has the overlay off, while a new state has it on. These two
    // lines bring the starting fields in line with a real state before the row adds its own.
    fields.humanPlayer = Player::player1;
    fields.showDebugOverlay = true;
    // The row needs the match first because its fields point at the match's own units and cards.
    row.before(match, fields);
    write(*match.state, fields);

    row.operation(match);

    // Starts from the fields written before the operation, not from an empty snapshot. A field the
    // row does not mention is therefore expected to be unchanged.
    Fields expected = fields;
    row.after(match, expected);
    // Comparing the list of names with an empty list makes a failure print the offending fields.
    EXPECT_EQ(differences(read(*match.state), expected), std::vector<std::string>{});
    EXPECT_EQ(match.notifications, row.notifications);
}

// As the expected change, it states that the fields stay exactly as they were. The row's
// notification count still tells a refused toggle that notifies from one that is ignored.
const Setup nothing = [](const Match&, Fields&) {};

// These rows show what each way of selecting replaces. Selecting a card, a unit or a cell drops
// the other two, while the targeting modes, menus and viewed card survive. A socket slot goes
// further and ends four of the modes.
INSTANTIATE_TEST_SUITE_P(
    Selection, DebugGameplayStateOperationTest,
    testing::Values(OperationCase{"SelectCard", busy, [](Match& m) { m.state->selectCard(2); },
                                  [](const Match&, Fields& f) {
                                      // The viewed card and the selected socket slot 3 are left in
                                      // place; selecting a hand card does not reset them.
                                      noUnitOrCell(f);
                                      f.selectedCardIndex = 2;
                                  }},
                    OperationCase{"SelectEnemyUnit", busy, [](Match& m) { m.state->selectUnit(m.enemy, true); },
                                  [](const Match& m, Fields& f) {
                                      // The clear comes first, since it resets the very id and
                                      // flag that the next two lines set.
                                      noUnitCardOrCell(f);
                                      f.selectedUnitId = m.enemy->instanceId;
                                      f.selectedUnitIsEnemy = true;
                                  }},
                    OperationCase{"SelectOwnUnit", busy, [](Match& m) { m.state->selectUnit(m.ally); },
                                  [](const Match& m, Fields& f) {
                                      noUnitCardOrCell(f);
                                      // The flag is not set again after the clear, so the row also
                                      // pins the default of the second argument: a unit selected
                                      // without it is not an enemy.
                                      f.selectedUnitId = m.ally->instanceId;
                                  }},
                    OperationCase{"SelectTile", busy, [](Match& m) { m.state->selectTile(Position(7, 1)); },
                                  [](const Match&, Fields& f) {
                                      noUnitCardOrCell(f);
                                      f.selectedTilePosition = Position(7, 1);
                                  }},
                    OperationCase{"SetViewingCard", busy, [](Match& m) { m.state->setViewingCard(m.spell, "Two"); },
                                  [](const Match& m, Fields& f) {
                                      // Looking at a card counts as a selection of its own and
                                      // ends the one on the board and in the hand.
                                      noUnitCardOrCell(f);
                                      f.viewingCard = m.spell;
                                      f.viewingCardSource = "Two";
                                  }},
                    OperationCase{"SelectFilledSocketSlotShowsItsCard", busy,
                                  [](Match& m) { m.state->selectSocketedCardForCast(2); },
                                  [](const Match& m, Fields& f) {
                                      noUnitCardOrCell(f);
                                      // Spell, socket, dual socket and swap targeting end here.
                                      // Tile targeting, discard, tribute and the ability modes are
                                      // not in the list and must survive.
                                      noSpellMode(f);
                                      noSocketMode(f);
                                      noDualSocketMode(f);
                                      noSwapMode(f);
                                      f.selectedSocketSlotForCast = 2;
                                      // Slot 2 holds a card, so the card goes on view and the
                                      // source changes from \"Neutral\" to \"One\".
                                      f.viewingCard = m.socketed;
                                      f.viewingCardSource = "One";
                                  }},
                    OperationCase{"SelectEmptySocketSlotKeepsTheViewedCard", busy,
                                  [](Match& m) { m.state->selectSocketedCardForCast(0); },
                                  [](const Match&, Fields& f) {
                                      noUnitCardOrCell(f);
                                      noSpellMode(f);
                                      noSocketMode(f);
                                      noDualSocketMode(f);
                                      noSwapMode(f);
                                      // Slot 0 is empty, yet the index is still recorded and the
                                      // same modes end. With no card to show, the card viewed
                                      // before and its source stay.
                                      f.selectedSocketSlotForCast = 0;
                                  }},
                    OperationCase{"HoverCell", busy, [](Match& m) { m.state->setHoveredPosition(Position(0, 8)); },
                                  [](const Match&, Fields& f) { f.hoveredPosition = Position(0, 8); }},
                    OperationCase{"HoverNothing", busy, [](Match& m) { m.state->setHoveredCardIndex(std::nullopt); },
                                  [](const Match&, Fields& f) { f.hoveredCardIndex.reset(); }},
                    OperationCase{"ClearSelection", busy, [](Match& m) { m.state->clearSelection(); },
                                  [](const Match&, Fields& f) {
                                      // The two groups together make up the full clear. Hovered
                                      // cell, hovered card, active battle unit and spectator
                                      // settings still keep their values.
                                      noModesOrMenus(f);
                                      noUnitCardOrCell(f);
                                      noViewedCard(f);
                                  }},
                    OperationCase{"ClearSelectionKeepingTheViewedCard", busy,
                                  [](Match& m) { m.state->clearSelection(true); },
                                  [](const Match&, Fields& f) { noModesOrMenus(f); }}),
    [](const testing::TestParamInfo<OperationCase>& info) { return info.param.name; });

// Covers the displays and menus of a selected unit. The pattern is that opening one closes its
// rivals, whereas cancelling or hiding touches nothing beyond its own fields.
INSTANTIATE_TEST_SUITE_P(
    UnitActions, DebugGameplayStateOperationTest,
    testing::Values(
        OperationCase{"ToggleMovesOn", [](const Match&, Fields& f) { f.showAttacks = true; },
                      [](Match& m) { m.state->toggleMoves(); },
                      [](const Match&, Fields& f) {
                          // The toggle rows do not start from busy, where both displays are on and
                          // the toggle would switch off. Here attacks are on and moves off, so
                          // turning moves on must also turn attacks off.
                          f.showMoves = true;
                          f.showAttacks = false;
                      }},
        OperationCase{"ToggleMovesOff", [](const Match&, Fields& f) { f.showMoves = true; },
                      [](Match& m) { m.state->toggleMoves(); }, [](const Match&, Fields& f) { f.showMoves = false; }},
        OperationCase{"ToggleAttacksOn",
                      [](const Match&, Fields& f) {
                          f.showMoves = true;
                          f.selectedAttackType = "fire";
                          f.showingAttackTypeSelection = true;
                      },
                      [](Match& m) { m.state->toggleAttacks(); },
                      [](const Match&, Fields& f) {
                          // Turning attacks on by the toggle forgets \"fire\" and closes the
                          // chooser, so the display does not stay tied to a type picked earlier.
                          f.showAttacks = true;
                          f.showMoves = false;
                          f.selectedAttackType.reset();
                          f.showingAttackTypeSelection = false;
                      }},
        // Opening the chooser leaves an open abilities menu open.
        OperationCase{"ShowAttackTypeSelection",
                      [](const Match& m, Fields& f) {
                          // Starts from busy with the one flag taken back, because a flag that was
                          // already true could not show that the operation sets it. The other rows
                          // that open a menu do the same.
                          busy(m, f);
                          f.showingAttackTypeSelection = false;
                      },
                      [](Match& m) { m.state->showAttackTypeSelection(); },
                      [](const Match&, Fields& f) {
                          f.showingAttackTypeSelection = true;
                          f.showMoves = false;
                          f.showAttacks = false;
                          f.showingItemsMenu = false;
                          f.selectedAttackType.reset();
                      }},
        OperationCase{"SelectAttackType", busy, [](Match& m) { m.state->selectAttackType("shock"); },
                      [](const Match&, Fields& f) {
                          // Picking a type replaces \"fire\", closes the chooser and moves on to
                          // the attack display. Unlike toggleAttacks, it keeps the type, and open
                          // items and abilities menus stay open.
                          f.selectedAttackType = "shock";
                          f.showingAttackTypeSelection = false;
                          f.showAttacks = true;
                          f.showMoves = false;
                      }},
        OperationCase{"CancelAttackTypeSelection", busy, [](Match& m) { m.state->cancelAttackTypeSelection(); },
                      [](const Match&, Fields& f) {
                          // Drops the type along with the chooser, but leaves the move and attack
                          // displays as they were.
                          f.showingAttackTypeSelection = false;
                          f.selectedAttackType.reset();
                      }},
        OperationCase{"ShowItemsMenu",
                      [](const Match& m, Fields& f) {
                          busy(m, f);
                          f.showingItemsMenu = false;
                      },
                      [](Match& m) { m.state->showItemsMenu(); },
                      [](const Match&, Fields& f) {
                          // Closes the attack type chooser and forgets the type, but an open
                          // abilities menu stays open.
                          f.showingItemsMenu = true;
                          f.showMoves = false;
                          f.showAttacks = false;
                          f.showingAttackTypeSelection = false;
                          f.selectedAttackType.reset();
                      }},
        OperationCase{"HideItemsMenu", busy, [](Match& m) { m.state->hideItemsMenu(); },
                      [](const Match&, Fields& f) { f.showingItemsMenu = false; }},
        OperationCase{"ShowUnitAbilitiesMenu",
                      [](const Match& m, Fields& f) {
                          busy(m, f);
                          f.showingUnitAbilitiesMenu = false;
                      },
                      [](Match& m) { m.state->showUnitAbilitiesMenu(); },
                      [](const Match&, Fields& f) {
                          // Closes both of the other menus, unlike the two openers above. The
                          // discard card chosen earlier is forgotten too, so the menu opens
                          // without a leftover choice; the ability cost selection is kept.
                          f.showingUnitAbilitiesMenu = true;
                          f.showMoves = false;
                          f.showAttacks = false;
                          f.showingAttackTypeSelection = false;
                          f.showingItemsMenu = false;
                          f.selectedAttackType.reset();
                          f.selectedAbilityDiscardCardIndex.reset();
                      }},
        OperationCase{"HideUnitAbilitiesMenu", busy, [](Match& m) { m.state->hideUnitAbilitiesMenu(); },
                      [](const Match&, Fields& f) {
                          f.showingUnitAbilitiesMenu = false;
                          // Index 2 was chosen for the menu being closed, so it goes with it.
                          f.selectedAbilityDiscardCardIndex.reset();
                      }},
        OperationCase{"SelectAbilityDiscardCard", busy, [](Match& m) { m.state->selectAbilityDiscardCard(3); },
                      [](const Match&, Fields& f) { f.selectedAbilityDiscardCardIndex = 3; }}),
    [](const testing::TestParamInfo<OperationCase>& info) { return info.param.name; });

// Each start fills its own group of fields and clears the selection that would compete with it. It
// does not end modes that are already active: the busy snapshot has all of them on, and the rows
// expect the others to remain.
INSTANTIATE_TEST_SUITE_P(
    ModeStarts, DebugGameplayStateOperationTest,
    testing::Values(
        // A card-targeting start keeps the card being cast selected in the hand.
        OperationCase{"StartSpellTargeting", busy,
                      [](Match& m) {
                          m.state->startSpellTargeting(m.viewed, {m.ally, m.other});
                      },
                      [](const Match& m, Fields& f) {
                          // The shorter clear is used on purpose: selectedCardIndex stays 1. The
                          // viewed card is taken off display, even though the card passed in is
                          // that very card.
                          noUnitOrCell(f);
                          noViewedCard(f);
                          f.spellTargetingCard = m.viewed;
                          f.validSpellTargets = {m.ally, m.other};
                      }},
        OperationCase{"StartSpellTileTargeting", busy,
                      [](Match& m) { m.state->startSpellTileTargeting(m.viewed, {Position(2, 3)}); },
                      [](const Match& m, Fields& f) {
                          noUnitOrCell(f);
                          noViewedCard(f);
                          f.spellTileTargetingCard = m.viewed;
                          f.validSpellPlacementPositions = {Position(2, 3)};
                      }},
        OperationCase{"StartSwapTargeting", busy,
                      [](Match& m) {
                          m.state->startSwapTargeting(m.viewed, {m.enemy, m.other});
                      },
                      [](const Match& m, Fields& f) {
                          noUnitOrCell(f);
                          noViewedCard(f);
                          f.swapTargetingCard = m.viewed;
                          f.validSwapTargets = {m.enemy, m.other};
                          // A new swap begins with no units chosen. The ally picked in the busy
                          // snapshot is dropped, not carried over.
                          f.selectedSwapUnits.clear();
                      }},
        OperationCase{"StartZerithSocketTargeting", busy,
                      [](Match& m) {
                          m.state->startZerithSocketTargeting(m.viewed, {{Player::player1, 4}});
                      },
                      [](const Match& m, Fields& f) {
                          noUnitOrCell(f);
                          noViewedCard(f);
                          f.zerithSocketTargetingCard = m.viewed;
                          f.validZerithSocketTargets = {{Player::player1, 4}};
                      }},
        OperationCase{"StartDualZerithSocketTargeting", busy,
                      [](Match& m) {
                          m.state->startDualZerithSocketTargeting(m.viewed, {{Player::player2, 3}});
                      },
                      [](const Match& m, Fields& f) {
                          noUnitOrCell(f);
                          noViewedCard(f);
                          f.dualZerithSocketTargetingCard = m.viewed;
                          f.validDualSocketTargets = {{Player::player2, 3}};
                          // As with the swap, slots chosen earlier are dropped when the valid
                          // targets are replaced.
                          f.selectedDualSockets.clear();
                      }},
        OperationCase{"StartDiscardCostSelection", busy,
                      [](Match& m) { m.state->startDiscardCostSelection(m.viewed, 1, 2); },
                      [](const Match& m, Fields& f) {
                          // The lightest start: the selected unit, cell and viewed card all stay,
                          // and of the selection just the hand index is cleared. The card being
                          // paid for is remembered by its own index, 1, which replaces 0.
                          f.discardCostCard = m.viewed;
                          f.discardCostCardIndex = 1;
                          f.requiredDiscardCount = 2;
                          f.selectedDiscardIndices.clear();
                          f.selectedCardIndex.reset();
                      }},
        OperationCase{"StartTributeSelectionKeepsTheViewedCard", busy,
                      [](Match& m) { m.state->startTributeSelection(m.viewed, {m.ally}, 1); },
                      [](const Match& m, Fields& f) {
                          // Choosing tributes happens on the board, so the unit selection and its
                          // menus are cleared and the hand index goes as well. The viewed card is
                          // the difference from the ability modes below.
                          noUnitCardOrCell(f);
                          noUnitMenus(f);
                          f.tributeCard = m.viewed;
                          f.validTributeTargets = {m.ally};
                          f.selectedTributeUnits.clear();
                          f.requiredTributeCount = 1;
                      }},
        OperationCase{"StartBattleAbilityUnitTargeting", busy,
                      [](Match& m) { m.state->startBattleAbilityUnitTargeting(m.other, {m.enemy}); },
                      [](const Match& m, Fields& f) {
                          noUnitCardOrCell(f);
                          noUnitMenus(f);
                          noViewedCard(f);
                          f.battleAbilityUnit = m.other;
                          f.validBattleAbilityTargets = {m.enemy};
                          // The list of the other variant is emptied, so the cells from an earlier
                          // targeting cannot be mistaken for valid ones while units are being
                          // chosen.
                          f.validBattleAbilityPositions.clear();
                          f.isBattleAbilityUnitTargeting = true;
                      }},
        OperationCase{"StartBattleAbilityTargeting", busy,
                      [](Match& m) { m.state->startBattleAbilityTargeting(m.other, {Position(3, 7)}); },
                      [](const Match& m, Fields& f) {
                          noUnitCardOrCell(f);
                          noUnitMenus(f);
                          noViewedCard(f);
                          f.battleAbilityUnit = m.other;
                          f.validBattleAbilityPositions = {Position(3, 7)};
                          // The reverse of the row above: cells are filled, units are emptied, and
                          // the flag, true in the busy snapshot, goes to false.
                          f.validBattleAbilityTargets.clear();
                          f.isBattleAbilityUnitTargeting = false;
                      }},
        OperationCase{"StartActivatedAbilityPlacementTargeting", busy,
                      [](Match& m) { m.state->startActivatedAbilityPlacementTargeting(m.other, 2, {Position(4, 6)}); },
                      [](const Match& m, Fields& f) {
                          noUnitCardOrCell(f);
                          noUnitMenus(f);
                          noViewedCard(f);
                          f.activatedAbilityPlacementUnit = m.other;
                          // The ability's index is stored with the unit, as a unit and a set of
                          // cells alone would not say which ability is being placed.
                          f.activatedAbilityIndex = 2;
                          f.validActivatedAbilityPlacementPositions = {Position(4, 6)};
                      }}),
    [](const testing::TestParamInfo<OperationCase>& info) { return info.param.name; });

// Toggles add what is not chosen and remove what is. The rows pin the limits, how an entry is
// recognised, and which refusals still notify: a full selection does, while an ineligible card or
// unit is ignored in silence.
INSTANTIATE_TEST_SUITE_P(
    ModeToggles, DebugGameplayStateOperationTest,
    testing::Values(
        OperationCase{"SwapAddsASecondUnit", busy, [](Match& m) { m.state->toggleSwapSelection(m.enemy); },
                      [](const Match& m, Fields& f) {
                          // The new unit is appended, so the order in which the units were chosen
                          // is kept.
                          f.selectedSwapUnits = {m.ally, m.enemy};
                      }},
        OperationCase{"SwapRemovesByInstanceId", busy, [](Match& m) { m.state->toggleSwapSelection(m.copyOf(m.ally)); },
                      [](const Match&, Fields& f) { f.selectedSwapUnits.clear(); }},
        OperationCase{"SwapAddsNoThirdUnit",
                      [](const Match& m, Fields& f) {
                          busy(m, f);
                          // Two units fill a swap. A third neither joins nor pushes out an earlier
                          // one, though the screen is still notified.
                          f.selectedSwapUnits = {m.ally, m.enemy};
                      },
                      [](Match& m) { m.state->toggleSwapSelection(m.other); }, nothing},
        OperationCase{"DualSocketAddsASecondSlot", busy,
                      [](Match& m) { m.state->toggleDualSocketSelection(Player::player2, 4); },
                      [](const Match&, Fields& f) {
                          // Slots are compared as pairs of owner and index, and the second one
                          // goes behind the first.
                          f.selectedDualSockets = {{Player::player1, 0}, {Player::player2, 4}};
                      }},
        OperationCase{"DualSocketRemovesAChosenSlot", busy,
                      [](Match& m) { m.state->toggleDualSocketSelection(Player::player1, 0); },
                      [](const Match&, Fields& f) { f.selectedDualSockets.clear(); }},
        OperationCase{"DualSocketAddsNoThirdSlot",
                      [](const Match& m, Fields& f) {
                          busy(m, f);
                          f.selectedDualSockets = {{Player::player1, 0}, {Player::player1, 1}};
                      },
                      [](Match& m) { m.state->toggleDualSocketSelection(Player::player2, 2); }, nothing},
        OperationCase{"DiscardAddsBelowTheCount", busy, [](Match& m) { m.state->toggleDiscardSelection(2); },
                      [](const Match&, Fields& f) {
                          // One of two required discards is chosen, so index 2 still fits. Order
                          // matters to the comparison: {3, 2}, not sorted.
                          f.selectedDiscardIndices = {3, 2};
                      }},
        OperationCase{"DiscardRemovesAChosenIndex", busy, [](Match& m) { m.state->toggleDiscardSelection(3); },
                      [](const Match&, Fields& f) { f.selectedDiscardIndices.clear(); }},
        OperationCase{"DiscardBeyondTheCountChangesNothingButNotifies",
                      [](const Match& m, Fields& f) {
                          busy(m, f);
                          // Both required discards are chosen, so index 1 finds no room.
                          f.selectedDiscardIndices = {3, 2};
                      },
                      [](Match& m) { m.state->toggleDiscardSelection(1); }, nothing},
        OperationCase{"DiscardOfTheCastCardIsIgnoredSilently", busy,
                      [](Match& m) { m.state->toggleDiscardSelection(0); }, nothing, 0},
        OperationCase{"TributeRemovesEveryEntryAtTheCell",
                      [](const Match& m, Fields& f) {
                          busy(m, f);
                          // Two entries stand on the same cell (5, 5), and the toggle gets a third
                          // object for it. One toggle removes both, since entries are matched by
                          // cell and not just the first match is erased.
                          f.selectedTributeUnits = {m.ally, m.copyOf(m.ally)};
                      },
                      [](Match& m) { m.state->toggleTributeSelection(m.copyOf(m.ally)); },
                      [](const Match&, Fields& f) { f.selectedTributeUnits.clear(); }},
        OperationCase{"TributeAddsBelowTheCount",
                      [](const Match& m, Fields& f) {
                          busy(m, f);
                          // The busy snapshot already has its single tribute, so the selection is
                          // emptied and the second unit is made valid before it can be added.
                          f.selectedTributeUnits.clear();
                          f.validTributeTargets = {m.ally, m.other};
                      },
                      [](Match& m) { m.state->toggleTributeSelection(m.other); },
                      [](const Match& m, Fields& f) { f.selectedTributeUnits = {m.other}; }},
        OperationCase{"TributeBeyondTheCountChangesNothingButNotifies",
                      [](const Match& m, Fields& f) {
                          busy(m, f);
                          // The unit is made valid here so that the full count, 1 of 1, is the
                          // reason for the refusal and not an invalid target.
                          f.validTributeTargets = {m.ally, m.other};
                      },
                      [](Match& m) { m.state->toggleTributeSelection(m.other); }, nothing},
        OperationCase{"TributeOfAnInvalidUnitIsIgnoredSilently", busy,
                      [](Match& m) { m.state->toggleTributeSelection(m.enemy); }, nothing, 0}),
    [](const testing::TestParamInfo<OperationCase>& info) { return info.param.name; });

// Each end resets its own mode. Cancelling a card cast also drops the viewed card and the hand
// index; cancelling a cost or an ability mode leaves both alone.
INSTANTIATE_TEST_SUITE_P(
    ModeEnds, DebugGameplayStateOperationTest,
    testing::Values(
        OperationCase{"CancelSpellTargeting", busy, [](Match& m) { m.state->cancelSpellTargeting(); },
                      [](const Match&, Fields& f) {
                          noSpellMode(f);
                          noViewedCard(f);
                          f.selectedCardIndex.reset();
                          // The cast may have come from a socket slot, and this cancel forgets it.
                          // The other cancels in this suite keep slot 3.
                          f.selectedSocketSlotForCast.reset();
                      }},
        OperationCase{"CancelSpellTileTargeting", busy, [](Match& m) { m.state->cancelSpellTileTargeting(); },
                      [](const Match&, Fields& f) {
                          noTileMode(f);
                          noViewedCard(f);
                          f.selectedCardIndex.reset();
                      }},
        OperationCase{"CancelSwapTargeting", busy, [](Match& m) { m.state->cancelSwapTargeting(); },
                      [](const Match&, Fields& f) {
                          noSwapMode(f);
                          noViewedCard(f);
                          f.selectedCardIndex.reset();
                      }},
        OperationCase{"CancelDualZerithSocketTargeting", busy,
                      [](Match& m) { m.state->cancelDualZerithSocketTargeting(); },
                      [](const Match&, Fields& f) {
                          // Ends the dual mode alone. The single socket and swap modes stay
                          // active, in contrast to the next row.
                          noDualSocketMode(f);
                          noViewedCard(f);
                          f.selectedCardIndex.reset();
                      }},
        OperationCase{"CancelZerithSocketTargetingEndsSwapToo", busy,
                      [](Match& m) { m.state->cancelZerithSocketTargeting(); },
                      [](const Match&, Fields& f) {
                          // One cancel for three modes: single socket, dual socket and swap all
                          // end. Spell and tile targeting remain.
                          noSocketMode(f);
                          noDualSocketMode(f);
                          noSwapMode(f);
                          noViewedCard(f);
                          f.selectedCardIndex.reset();
                      }},
        OperationCase{"CancelDiscardCostSelection", busy, [](Match& m) { m.state->cancelDiscardCostSelection(); },
                      [](const Match&, Fields& f) { noDiscardMode(f); }},
        OperationCase{"CancelTributeSelection", busy, [](Match& m) { m.state->cancelTributeSelection(); },
                      [](const Match&, Fields& f) { noTributeMode(f); }},
        OperationCase{"CancelBattleAbilityTargeting", busy, [](Match& m) { m.state->cancelBattleAbilityTargeting(); },
                      [](const Match&, Fields& f) { noBattleAbilityMode(f); }},
        OperationCase{"CancelActivatedAbilityPlacementTargeting", busy,
                      [](Match& m) { m.state->cancelActivatedAbilityPlacementTargeting(); },
                      [](const Match&, Fields& f) { noActivatedAbilityMode(f); }},
        OperationCase{"EnableSpectatorMode", busy, [](Match& m) { m.state->enableSpectatorMode(); },
                      [](const Match&, Fields& f) {
                          // Already true in the busy snapshot, so the visible change is the
                          // vision, which goes from player 2's view to showing all.
                          f.isSpectatorMode = true;
                          f.visionMode = SpectatorVisionMode::showAll;
                      }},
        OperationCase{"SetVisionMode", busy,
                      [](Match& m) { m.state->setVisionMode(SpectatorVisionMode::player1Vision); },
                      [](const Match&, Fields& f) { f.visionMode = SpectatorVisionMode::player1Vision; }}),
    [](const testing::TestParamInfo<OperationCase>& info) { return info.param.name; });

// Pins the starting values that the other tests build on: the human player and story flag come
// from the constructor, the overlay is on, and the remaining listed fields are empty. The log has
// no viewing player yet even though a human player is given, and building the state notifies
// nobody.
TEST(DebugGameplayStateTest, StartsEmptyWithItsOwnLog) {
    Match match(Player::player2, true);
    Fields expected{};
    expected.humanPlayer = Player::player2;
    expected.isStoryMode = true;
    expected.showDebugOverlay = true;
    EXPECT_EQ(differences(read(*match.state), expected), std::vector<std::string>{});
    EXPECT_TRUE(match.state->actionLog().actions().empty());
    EXPECT_FALSE(match.state->actionLog().viewingPlayer());
    EXPECT_EQ(match.notifications, 0);
}

// The state stores ids and indices and resolves them against the match at each call, so changes to
// the match show at once without another selection.
TEST(DebugGameplayStateTest, ReadsTheHandAndUnitsOfTheMatch) {
    Match match;
    auto& state = *match.state;
    state.selectUnit(match.enemy, true);
    // An enemy the player does not see is no selection; once its cell is in sight, it is.
    EXPECT_EQ(state.selectedUnit(), nullptr);
    // Puts the enemy's cell in player 1's sight. The selection was made before this and is not
    // repeated; the same id now resolves.
    match.manager.gameState->visiblePositions[Player::player1] = CellSet{match.enemy->position};
    EXPECT_EQ(state.selectedUnit(), match.enemy);
    // The unit is looked up where it stands, not kept.
    match.manager.gameState->removeUnit(match.enemy);
    EXPECT_EQ(state.selectedUnit(), nullptr);
    state.setSelectedUnit(match.ally);
    EXPECT_EQ(state.selectedUnitId, match.ally->instanceId);
    // Null is a valid argument here and clears the id.
    state.setSelectedUnit(nullptr);
    EXPECT_FALSE(state.selectedUnitId);

    // A reference to the match's own hand, so shrinking it below is what the state sees.
    auto& hand = match.manager.gameState->player1.hand;
    state.selectCard(3);
    state.setHoveredCardIndex(2);
    EXPECT_EQ(state.selectedCard(), hand[3]);
    EXPECT_EQ(state.hoveredCard(), hand[2]);
    // Leaves indices 0 and 1. The stored 3 and 2 are now past the end, and the lookups must return
    // null instead of reading there.
    hand.resize(2);
    EXPECT_EQ(state.selectedCard(), nullptr);
    EXPECT_EQ(state.hoveredCard(), nullptr);
    // A negative index is accepted by the selection and must be caught by the lookup.
    state.selectCard(-1);
    EXPECT_EQ(state.selectedCard(), nullptr);
}

TEST(DebugGameplayStateTest, AnyHumanPlayerButPlayer1ReadsPlayer2) {
    // Hand sizes tell the sides apart: 4 cards for player 1, 2 for player 2. Players 3 and 8 stand
    // for the values outside the two seats, and they read player 2's side as well.
    for (const auto& [human, expectedHand] : std::vector<std::pair<Player, size_t>>{
             {Player::player1, 4}, {Player::player2, 2}, {Player::player3, 2}, {Player::player8, 2}}) {
        Match match(human);
        const auto* expected =
            human == Player::player1 ? &match.manager.gameState->player1 : &match.manager.gameState->player2;
        EXPECT_EQ(match.state->humanPlayerState(), expected);
        EXPECT_EQ(match.state->currentHand().size(), expectedHand);
    }
}

// A screen may exist before its match does. Selecting must cope with a missing board, and the
// lookups answer with null or an empty hand.
TEST(DebugGameplayStateTest, BeforeTheMatchIsBuiltNothingIsFound) {
    GameManager manager;
    // Passes no callback, so the operations below also have to work when there is nobody to
    // notify.
    DebugGameplayState state(manager, nullptr, false);
    state.selectCard(0);
    state.selectUnit(std::make_shared<UnitOnBoard>(test::plainCard("u"), "u", Player::player1, Position(1, 1)));
    // There are no socket slots to look in, so no card goes on view.
    state.selectSocketedCardForCast(2);
    EXPECT_EQ(state.humanPlayerState(), nullptr);
    EXPECT_TRUE(state.currentHand().empty());
    EXPECT_EQ(state.selectedCard(), nullptr);
    EXPECT_EQ(state.selectedUnit(), nullptr);
    EXPECT_EQ(state.viewingCard, nullptr);
}

// Vision and the log's viewing player are separate values. Without spectating, vision is the human
// player; with it, the chosen mode decides, and no value means that all sides are shown.
TEST(DebugGameplayStateTest, VisionFollowsTheSpectatorsChoiceAndRewordsTheLog) {
    Match match(Player::player2);
    auto& state = *match.state;
    EXPECT_EQ(state.visionPlayer(), Player::player2);
    // Set by hand so that the next step can show whether entering spectator mode overwrites it.
    state.actionLog().setViewingPlayer(Player::player2);

    state.enableSpectatorMode();
    // Spectating starts with all shown, so there is no single player whose view applies.
    EXPECT_EQ(state.visionPlayer(), std::nullopt);
    EXPECT_EQ(state.actionLog().viewingPlayer(), Player::player2) << "entering spectator mode leaves the log";

    struct Case {
        SpectatorVisionMode mode;
        std::optional<Player> vision;
    };
    for (const auto& c : std::vector<Case>{{SpectatorVisionMode::player1Vision, Player::player1},
                                           {SpectatorVisionMode::player2Vision, Player::player2},
                                           {SpectatorVisionMode::showAll, std::nullopt}}) {
        // Unlike entering the mode, choosing a vision passes the player on to the log. The last
        // case checks that an empty choice is passed on too and does not leave player 2 behind.
        state.setVisionMode(c.mode);
        EXPECT_EQ(state.visionPlayer(), c.vision);
        EXPECT_EQ(state.actionLog().viewingPlayer(), c.vision);
    }
    // The log words entries from the chosen side.
    state.setVisionMode(SpectatorVisionMode::player1Vision);
    // The same call gives different words depending on the viewer: \"You\" when player 1 is
    // watching, \"P1\" when no side is chosen.
    EXPECT_EQ(state.actionLog().actorText(true), "You");
    state.setVisionMode(SpectatorVisionMode::showAll);
    EXPECT_EQ(state.actionLog().actorText(true), "P1");
}

// Each list is searched by its own rule: spell targets by object, swap by instance id, tribute
// and battle-ability units by cell, sockets by owner and slot, cells by value.
TEST(DebugGameplayStateTest, MembershipTestsCompareByTheirOwnRule) {
    Match match;
    auto& state = *match.state;
    const auto sameUnitObject = match.ally;
    // Each of the two copies changes one property of the ally: this one keeps the id and moves to
    // (0, 0), the next keeps the cell (5, 5) and takes another id. Whichever one a test accepts
    // reveals the property it compares.
    const auto sameIdElsewhere = match.copyOf(match.ally);
    sameIdElsewhere->position = Position(0, 0);
    const auto otherIdSameCell = match.copyOf(match.ally);
    otherIdSameCell->instanceId = "impostor";

    // The lists are assigned directly, so no operation runs and the notification count at the end
    // belongs to the queries alone.
    state.validSpellTargets = {match.ally};
    state.validSwapTargets = {match.ally};
    state.selectedSwapUnits = {match.ally};
    state.validTributeTargets = {match.ally};
    state.selectedTributeUnits = {match.ally};
    state.validBattleAbilityTargets = {match.ally};

    EXPECT_TRUE(state.isValidSpellTarget(sameUnitObject));
    // This copy has the same id and cell as the listed unit and is still refused, which leaves
    // object identity as the rule.
    EXPECT_FALSE(state.isValidSpellTarget(match.copyOf(match.ally)));
    EXPECT_FALSE(state.isValidSpellTarget(nullptr));

    // Found by id although the unit now stands elsewhere, so a swap candidate stays valid when it
    // moves.
    EXPECT_TRUE(state.isValidSwapTarget(*sameIdElsewhere));
    EXPECT_TRUE(state.isSwapSelected(*sameIdElsewhere));
    EXPECT_FALSE(state.isValidSwapTarget(*otherIdSameCell));
    EXPECT_FALSE(state.isSwapSelected(*otherIdSameCell));

    // The opposite result to the swap: the cell decides, so a different id on (5, 5) is accepted
    // and the same id on (0, 0) is not.
    EXPECT_TRUE(state.isValidTributeTarget(*otherIdSameCell));
    EXPECT_TRUE(state.isTributeSelected(*otherIdSameCell));
    EXPECT_TRUE(state.isValidBattleAbilityTarget(*otherIdSameCell));
    EXPECT_FALSE(state.isValidTributeTarget(*sameIdElsewhere));
    EXPECT_FALSE(state.isTributeSelected(*sameIdElsewhere));
    EXPECT_FALSE(state.isValidBattleAbilityTarget(*sameIdElsewhere));

    state.validDualSocketTargets = {{Player::player2, 3}};
    EXPECT_TRUE(state.isValidDualSocketTarget(Player::player2, 3));
    // Same slot, other owner; the next line has the same owner and another slot. Both parts must
    // match.
    EXPECT_FALSE(state.isValidDualSocketTarget(Player::player1, 3));
    EXPECT_FALSE(state.isValidDualSocketTarget(Player::player2, 2));

    state.selectedDiscardIndices = {4};
    EXPECT_TRUE(state.isDiscardSelected(4));
    EXPECT_FALSE(state.isDiscardSelected(3));

    state.validSpellPlacementPositions = {Position(1, 2)};
    state.validBattleAbilityPositions = {Position(3, 4)};
    state.validActivatedAbilityPlacementPositions = {Position(5, 6)};
    EXPECT_TRUE(state.isValidSpellPlacementPosition(Position(1, 2)));
    // The coordinates are exchanged, so the test would notice a comparison that ignores their
    // order.
    EXPECT_FALSE(state.isValidSpellPlacementPosition(Position(2, 1)));
    EXPECT_TRUE(state.isValidBattleAbilityPosition(Position(3, 4)));
    // This cell is valid for spell placement, not for battle abilities. It shows that the lists
    // are kept apart, as does the last check of the group.
    EXPECT_FALSE(state.isValidBattleAbilityPosition(Position(1, 2)));
    EXPECT_TRUE(state.isValidActivatedAbilityPlacementPosition(Position(5, 6)));
    EXPECT_FALSE(state.isValidActivatedAbilityPlacementPosition(Position(3, 4)));
    EXPECT_EQ(match.notifications, 0) << "tests change nothing";
}

// The info panel's choices follow what they name: a unit by its id (a token rising on its cell is
// another unit), a hand card by the card (its index moves when the hand changes under it), and a
// card viewed in play only while it is in play.
TEST(DebugGameplayStateTest, ASelectionFollowsWhatItNamesAndEndsWhenThatLeavesPlay) {
    Match match;
    auto& state = *match.state;
    GameState& game = *match.manager.gameState;

    // The selected unit moves and stays selected; it dies and a token rises on its cell: no selection.
    state.selectUnit(match.ally);
    // An assertion, not an expectation: the steps that follow mean nothing if the unit did not
    // move.
    ASSERT_TRUE(game.relocateUnit(match.ally, Position(5, 6)));
    EXPECT_EQ(state.selectedUnit(), match.ally);
    // Copied before the unit is removed, so the token is placed on exactly the cell where it
    // stood.
    const Position fell = match.ally->position;
    game.removeUnit(match.ally);
    auto token = test::place(game, {"token", Player::player1, fell});
    EXPECT_EQ(state.selectedUnit(), nullptr) << "the token on its cell is another unit";

    // A hand card: a card before it leaves the hand, the index follows; the card itself is
    // discarded, the selection ends.
    auto& hand = game.player1.hand;
    // Keeps the card itself, since its index is about to change.
    const CardModelPtr third = hand[2];
    state.selectCard(2);
    // The hand goes from four cards to three and the selected card from index 2 to 1. Index 2
    // still exists but holds the next card, so a range check alone would return the wrong one.
    hand.erase(hand.begin());
    EXPECT_EQ(state.selectedCard(), nullptr) << "the index names another card now";
    EXPECT_TRUE(state.letGoOfWhatLeftPlay());
    // The index is corrected by finding the remembered card again: 2 becomes 1.
    EXPECT_EQ(state.selectedCardIndex, 1);
    EXPECT_EQ(state.selectedCard(), third);
    EXPECT_FALSE(state.letGoOfWhatLeftPlay()) << "nothing moved since";
    // Now the card is no longer in the hand at all, so there is no index to follow to and the
    // selection is dropped.
    game.player1.discardCard(third);
    EXPECT_TRUE(state.letGoOfWhatLeftPlay());
    EXPECT_FALSE(state.selectedCardIndex);
    EXPECT_EQ(state.viewingCard, nullptr) << "a discarded card is not kept in view";

    // A hand card cast onto the board stays in view as the card the person cast, until its unit falls.
    const CardModelPtr summoned = hand[0];
    state.selectCard(0);
    hand.erase(hand.begin());
    // The unit is built from the same card object that left the hand. This is how the card can be
    // recognised on the board.
    auto unit = std::make_shared<UnitOnBoard>(summoned, "summoned_1", Player::player1, Position(7, 7));
    ASSERT_TRUE(game.placeUnit(unit, unit->position));
    EXPECT_TRUE(state.letGoOfWhatLeftPlay());
    EXPECT_EQ(state.viewingCard, summoned);
    // The source becomes the name of the player whose hand it came from.
    EXPECT_EQ(state.viewingCardSource, game.player1.name);
    // With its unit gone the card is neither in the hand nor on the board, so the view ends.
    game.removeUnit(unit);
    EXPECT_TRUE(state.letGoOfWhatLeftPlay());
    EXPECT_EQ(state.viewingCard, nullptr);

    // A card on display while it is cast is in play until its activation ends.
    state.setViewingCard(match.spell, "One");
    EXPECT_FALSE(state.viewingCardInPlay) << "no activation shows it: it was only looked at";
    // Although the card is in no hand, cell or slot, it is not let go. The rule applies to cards
    // that were in play when viewed, and this one was not.
    EXPECT_FALSE(state.letGoOfWhatLeftPlay());
    EXPECT_EQ(state.viewingCard, match.spell) << "a card looked at from the log stays";
    // The same card given as the second argument counts as in play, even though it lies nowhere in
    // the match.
    EXPECT_TRUE(state.isCardInPlay(match.spell, match.spell));

    // A socketed card in view goes when its socket is destroyed.
    state.selectSocketedCardForCast(2);
    EXPECT_EQ(state.viewingCard, match.socketed);
    // The slot still holds the card, so there is nothing to let go of yet.
    EXPECT_FALSE(state.letGoOfWhatLeftPlay());
    // Empties the slot without any operation of the state. The view is stale until the next call,
    // which notices it and clears the card.
    game.player1.socketSlots[2].reset();
    EXPECT_TRUE(state.letGoOfWhatLeftPlay());
    EXPECT_EQ(state.viewingCard, nullptr);
    (void)token;
}

} // namespace
} // namespace zd
