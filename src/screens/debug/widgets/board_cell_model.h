#pragma once

// The look of every board cell for one build of the board grid, worked out without a widget:
// what the cell shows (terrain, art, highlight, fog, night, unit, bush, remembered building)
// and what a tap on it hands on. The grid paints these looks and keeps the per-cell state that
// outlives a build (previous visibility, fades, the selected-element report).

#include "game/core/models/position.h"
#include "game/core/models/tile.h"
#include "game/game_state.h"

#include <QColor>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zd {

class DebugGameplayState;

// A colour laid over the cell at an opacity.
struct CellTint {
    QRgb color = 0;
    double opacity = 0;
    bool operator==(const CellTint&) const = default;
};

// The highlight tests of a cell, each on its own; the colour comes from the first that holds.
struct CellHighlightTests {
    bool selection = false;
    bool move = false;
    bool attackTarget = false;
    // Only some of the unit's basic attack manifests reach the cell.
    bool attackPartlyInRange = false;
    bool attackableUpgrade = false;
    bool spellTarget = false;
    bool spellTile = false;
    bool battleAbilityCell = false;
    bool battleAbilityTarget = false;
    bool abilityPlacement = false;
    bool tributeChosen = false;
    bool tributeCandidate = false;
    bool swapChosen = false;
    bool swapCandidate = false;
    bool setup = false;
    bool deployment = false;
    bool hoverPreview = false;
    bool operator==(const CellHighlightTests&) const = default;
};

struct BoardCellLook {
    Position position;
    // Seen by the view player (always, without one).
    bool visible = true;
    // What the cell shows and hands to a tap: the unit, a remembered building, or null.
    UnitOnBoardPtr shownUnit;
    bool rememberedBuilding = false;
    CellHighlightTests tests;
    // The colour of the first test that holds by rank; the hover preview overrides all.
    std::optional<CellTint> highlight;
    CellTint terrain;
    std::optional<std::string> baseArtPath;
    std::optional<std::string> upgradeArtPath;
    // The human's unit whose battle turn it is: a cyan border.
    bool acting = false;
    bool canAct = false;
    bool targeted = false;
    // Where the fog's black alpha and the night tint's alpha are heading; the night tint lies
    // only on cells that are seen or show a remembered building.
    double fogTarget = 0;
    bool hasNightTint = false;
    double nightTarget = 0;
    // The shown unit is 1 × 1, so the cell draws it (larger ones belong to the board view).
    bool drawsUnit = false;
    double unitOpacity = 1;
    // A unit is shown on a bush tile or under a bush upgrade.
    bool inBush = false;
    // The same unit with the same looks; what the unit's tile draws of it is compared apart.
    bool operator==(const BoardCellLook&) const = default;
};

// Everything one build reads; the gameplay state leads to the game manager and the game state.
struct BoardLookInputs {
    const DebugGameplayState* gameplayState = nullptr;
    // The unit whose battle-phase turn it is (the controller's current battle unit).
    UnitOnBoardPtr actingUnit;
    // The controller holds a cast unit card that waits for its cell.
    bool hasPendingSummon = false;
    bool hideSetupHighlights = false;
    // The instance ids of the units that walk now: the walking layer draws them, not the cells.
    std::set<std::string> walkingUnitIds;
};

class BoardCellModel {
public:
    // The standard colours of the looks.
    static constexpr QRgb kSelection = 0xFFFFEB3B;
    static constexpr QRgb kAttackTarget = 0xFFFF9800;
    static constexpr QRgb kAttackableUpgrade = 0xFFFF5722;
    static constexpr QRgb kTargeting = 0xFF9C27B0;
    static constexpr QRgb kAbilityPlacement = 0xFFFFC107;
    static constexpr QRgb kTribute = 0xFFF44336;
    static constexpr QRgb kSwapChosen = 0xFF64FFDA;
    static constexpr QRgb kSwapCandidate = 0xFF009688;
    static constexpr QRgb kMove = 0xFF4CAF50;
    static constexpr QRgb kPlacement = 0xFF00BCD4;
    static constexpr QRgb kHoverPreview = 0xFFFFFFFF;
    static constexpr QRgb kActingBorder = 0xFF00BCD4;
    static constexpr double kFogAlpha = 0.85;
    static constexpr double kNightAlpha = 0.15;
    static constexpr double kStealthOpacity = 0.55;
    static constexpr double kRememberedDim = 0.35;

    // The looks of every cell, row by row (index row × width + column), with the art of the
    // process's tile art index. The sets the tests ask the game manager and the gameplay state
    // for are worked out once here, never per cell. Nothing without a gameplay state or a game
    // state.
    static std::vector<BoardCellLook> build(const BoardLookInputs& inputs);

    // The units the attacker's attack lights on the board: the engine's attack targets, within
    // the reach of the attack type chosen (all of them while none is chosen). The ATTACK button,
    // the cells, the large units' frames and the forecast on hover all read this one set.
    static std::vector<UnitOnBoardPtr> litAttackTargets(const DebugGameplayState& ui, const UnitOnBoardPtr& attacker);

    // How opaque a unit is drawn: its owner sees it faded while its stealth or invisibility is
    // not revealed; everyone else sees it whole (or not at all).
    static double unitOpacityFor(const UnitOnBoard& unit, const GameState& game, std::optional<Player> viewer);
    // The first test that holds by rank gives the colour; the hover preview replaces it.
    static std::optional<CellTint> highlightFor(const CellHighlightTests& tests);
    // The fixed sun and moon base zones in columns 5 to 9, then the tile's colour, or the grey
    // chequer where there is no tile.
    static CellTint terrainFor(const Position& cell, const Tile* tile, bool sunHalf);
};

} // namespace zd
