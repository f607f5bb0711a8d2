/*
 * Works out how each cell of the board should look at one moment: tint, terrain, tile art, unit
 * shown, fog and night shade. BoardCellModel::build makes a LookBuilder, which first asks the game
 * manager and the gameplay state its board-wide questions and keeps the answers as per-cell flags
 * and anchor lists. It then walks the cells row by row, settling which unit may be shown before
 * running the highlight tests that depend on it. The static functions at the end turn those tests,
 * the tile and the unit into a colour or an opacity. Nothing is kept between builds, so a changed
 * game state shows only after another build.
 */
#include "screens/debug/widgets/board_cell_model.h"

#include "game/core/board/footprint.h"
#include "game/core/systems/battle_ability_system.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/game_colors.h"
#include "services/tile_art_manager.h"

#include <algorithm>
#include <climits>

namespace zd {

namespace {

// These are fully opaque 0xAARRGGBB values; how strongly a zone colour shows comes from the
// opacity that terrainFor pairs with it.
constexpr QRgb kSunZoneSun = 0xFFFFD54F;
constexpr QRgb kSunZoneMoon = 0xFFFFE082;
constexpr QRgb kMoonZoneSun = 0xFF9FA8DA;
constexpr QRgb kMoonZoneMoon = 0xFF7986CB;
constexpr QRgb kNoTileEven = 0xFF616161;
constexpr QRgb kNoTileOdd = 0xFF424242;

// A yes or no for every cell of the board, row by row.
class CellFlags {
public:
    // All flags start at no. The width is widened to size_t before the multiplication, so the
    // product is not computed in int.
    CellFlags(int width, int height) : m_width(width), m_height(height), m_flags(size_t(width) * height, 0) {}

    // A cell off the board reads as no and is ignored when written. A footprint that hangs over an
    // edge can therefore be inserted whole, and only its cells on the board are marked.
    bool contains(const Position& cell) const { return inside(cell) && m_flags[index(cell)] != 0; }
    void insert(const Position& cell) {
        if (inside(cell)) {
            m_flags[index(cell)] = 1;
        }
    }
    void erase(const Position& cell) {
        if (inside(cell)) {
            m_flags[index(cell)] = 0;
        }
    }
    template <typename Cells> void insertAll(const Cells& cells) {
        for (const Position& cell : cells) {
            insert(cell);
        }
    }

private:
    bool inside(const Position& cell) const {
        return cell.row >= 0 && cell.col >= 0 && cell.row < m_height && cell.col < m_width;
    }
    // Rows lie end to end: on a board 15 wide, row 2, column 3 is at 2 * 15 + 3 = 33. The cell
    // must have passed inside() first, since a negative row or column would wrap to a huge index.
    size_t index(const Position& cell) const { return size_t(cell.row) * m_width + cell.col; }

    int m_width;
    int m_height;
    std::vector<char> m_flags;
};

// The width and height of a card's footprint: 1 × 1 without a card or stats.
struct Size {
    int width = 1;
    int height = 1;
    bool single() const { return width == 1 && height == 1; }
};

Size cardSize(const CardModelPtr& card) {
    if (!card || !card->stats) {
        return {};
    }
    return {footprintSide(card->stats->width), footprintSide(card->stats->height)};
}

Size unitSize(const UnitOnBoard& unit) { return {footprintSide(unit.width), footprintSide(unit.height)}; }

// Every cell a card of that size may cover from one of the anchors: the anchors themselves
// for a 1 × 1 card, else the union of their footprints.
void insertFootprints(CellFlags& cells, const std::vector<Position>& anchors, Size size) {
    // Footprints of neighbouring anchors may overlap; marking a cell twice changes nothing, so no
    // check for duplicates is needed.
    for (const Position& anchor : anchors) {
        if (size.single()) {
            cells.insert(anchor);
        } else {
            cells.insertAll(computeFootprint(anchor, size.width, size.height));
        }
    }
}

// The hovered cell's preview for one anchor list: the hovered cell when it is an anchor of a
// 1 × 1 card, else the footprint of the first anchor whose footprint holds it. False when no
// anchor decides.
bool insertHoverFootprint(CellFlags& cells, const std::vector<Position>& anchors, Size size, const Position& hovered) {
    if (size.single()) {
        if (std::find(anchors.begin(), anchors.end(), hovered) != anchors.end()) {
            cells.insert(hovered);
            return true;
        }
        return false;
    }
    // The order of the anchors decides: when two footprints both hold the hovered cell, only the
    // one listed first is previewed, so the preview stays the size of a single card.
    for (const Position& anchor : anchors) {
        if (isInFootprint(hovered, anchor, size.width, size.height)) {
            cells.insertAll(computeFootprint(anchor, size.width, size.height));
            return true;
        }
    }
    return false;
}

// What one build asks the game manager and the gameplay state, once.
struct BuildSets {
    // Every flag set gets the board's own size, so one Position addresses the same cell in all of
    // them.
    BuildSets(int width, int height)
        : visible(width, height), moves(width, height), attackableUpgrades(width, height), spellTiles(width, height),
          battleAbilityCells(width, height), abilityPlacements(width, height), setup(width, height),
          deployment(width, height), hoverPreview(width, height) {}

    // Filled only when there is a viewing player. Without one it stays empty, and showUnit counts
    // each cell as visible without asking it.
    CellFlags visible;
    CellFlags moves;
    // By anchor cell.
    std::vector<UnitOnBoardPtr> attackTargets;
    CellFlags attackableUpgrades;
    CellFlags spellTiles;
    CellFlags battleAbilityCells;
    CellFlags abilityPlacements;
    CellFlags setup;
    CellFlags deployment;
    CellFlags hoverPreview;
};

// Serves a single build. It holds references to the inputs and the game, which must outlive it,
// and its prepared members are filled once and then only read by the per-cell functions.
class LookBuilder {
public:
    LookBuilder(const BoardLookInputs& inputs, const DebugGameplayState& ui, const GameManager& manager,
                const GameState& game)
        : m_inputs(inputs), m_ui(ui), m_manager(manager), m_game(game), m_width(game.boardWidth),
          m_height(game.boardHeight), m_sets(m_width, m_height), m_tileArt(TileArtManager::instance()) {}

    std::vector<BoardCellLook> build() {
        // Must come before the first cell: until it has run, the flag sets are empty and no unit
        // is selected.
        prepare();
        std::vector<BoardCellLook> looks;
        looks.reserve(size_t(m_width) * m_height);
        for (int row = 0; row < m_height; ++row) {
            for (int col = 0; col < m_width; ++col) {
                // The position of a look in the result follows from its cell: row * width + col.
                // Changing the order of the loops would break that.
                looks.push_back(cell(Position(row, col)));
            }
        }
        return looks;
    }

private:
    // --- Once per build ---

    void prepare() {
        m_viewPlayer = m_ui.visionPlayer();
        m_selected = m_ui.selectedUnit();
        m_sunHalf = m_game.isSunPhase();
        if (m_viewPlayer) {
            m_sets.visible.insertAll(m_game.getVisiblePositions(*m_viewPlayer));
        }
        if (m_selected) {
            m_selectedSize = unitSize(*m_selected);
            m_selectedCells = m_selected->getOccupiedPositions();
            if (m_ui.showMoves) {
                // The viewer's own unit moves over the board as the viewer sees it: a cell
                // holding a unit it cannot make out is as green as an empty one.
                const bool ownUnit = m_viewPlayer && m_selected->owner == m_viewPlayer;
                // The anchors are kept as well as the flags, because the hover preview needs to
                // know which single destination the pointed-at cell belongs to, and the merged
                // flags cannot tell that.
                m_moveAnchors = m_manager.getValidMovePositions(m_selected, ownUnit ? m_viewPlayer : std::nullopt);
                insertFootprints(m_sets.moves, m_moveAnchors, m_selectedSize);
                // A large unit's destinations overlap the place it stands on: a 2 × 2 unit
                // stepping one column sideways still covers one of its two present columns. Those
                // cells are taken out again so they do not count as moves. The hover preview works
                // from the anchors and may still include them.
                if (!m_selectedSize.single()) {
                    for (const Position& own : m_selectedCells) {
                        m_sets.moves.erase(own);
                    }
                }
            }
            if (m_ui.showAttacks) {
                m_sets.attackTargets = BoardCellModel::litAttackTargets(m_ui, m_selected);
                m_sets.attackableUpgrades.insertAll(m_manager.getAttackableTileUpgradePositions(m_selected));
                if (m_ui.selectedAttackType) {
                    // Left empty when no attack type is chosen, which inChosenTypeRange reads as
                    // no limit.
                    m_attackTypeRange = m_selected->getAttackRangeForManifest(*m_ui.selectedAttackType);
                }
            }
        }
        if (m_ui.spellTileTargetingCard) {
            m_sets.spellTiles.insertAll(m_ui.validSpellPlacementPositions);
        }
        // Cells are lit only for an ability aimed at places. While its cost is being chosen
        // nothing is lit, and an ability aimed at units goes through battleAbilityTarget in
        // runTests instead.
        if (m_ui.battleAbilityUnit && !m_ui.showingAbilityCostSelection && !m_ui.isBattleAbilityUnitTargeting) {
            m_sets.battleAbilityCells.insertAll(m_ui.validBattleAbilityPositions);
        }
        if (m_ui.activatedAbilityPlacementUnit) {
            m_sets.abilityPlacements.insertAll(m_ui.validActivatedAbilityPlacementPositions);
        }
        // The hover preview comes last because it reads the anchors and sizes that the setup and
        // deployment steps store.
        prepareSetup();
        prepareDeployment();
        prepareHoverPreview();
    }

    void prepareSetup() {
        if (m_game.phase != GamePhase::setup) {
            return;
        }
        const SetupSubPhase sub = m_manager.setupSubPhase();
        const PlayerState& current = m_game.getCurrentPlayerState();
        // The champion and the castle are the two setup steps with places to choose. In any other
        // step m_hasSetupAnchors stays false, so there is neither a placement tint nor a preview.
        if (sub == SetupSubPhase::placeChampion) {
            m_setupAnchors = m_manager.getValidChampionPositions();
            m_setupSize = cardSize(current.championCard);
            m_hasSetupAnchors = true;
        } else if (sub == SetupSubPhase::placeCastle) {
            m_setupAnchors = m_manager.getValidCastlePositions();
            m_setupSize = cardSize(m_game.getCastleCardForPlayer(m_game.currentPlayer));
            m_hasSetupAnchors = true;
        }
        // Hiding the highlights leaves out only the placement tint; the anchors remain, so the
        // hovered footprint is still previewed.
        if (m_hasSetupAnchors && !m_inputs.hideSetupHighlights) {
            insertFootprints(m_sets.setup, m_setupAnchors, m_setupSize);
        }
    }

    void prepareDeployment() {
        // Set before the phase is tested, since the hover preview uses this size in phases other
        // than the main one too. With a pending summon but no placement card the size is 1 × 1, so
        // just the anchors are lit.
        m_deploymentSize = cardSize(m_ui.summonPlacementCard);
        if (m_game.phase == GamePhase::mainPhase && (m_ui.summonPlacementCard || m_inputs.hasPendingSummon)) {
            insertFootprints(m_sets.deployment, m_ui.validSummonPositions, m_deploymentSize);
        }
    }

    // The cells of the hovered preview, in the order of the rules: setup placement, a pending
    // placement card, a battle ability's line, the selected unit's move.
    void prepareHoverPreview() {
        if (!m_ui.hoveredPosition) {
            return;
        }
        const Position hovered = *m_ui.hoveredPosition;
        CellFlags& preview = m_sets.hoverPreview;
        // Setup ends here whether or not an anchor matched, so the card, ability and move previews
        // below never mix with it.
        if (m_game.phase == GamePhase::setup) {
            if (m_hasSetupAnchors) {
                insertHoverFootprint(preview, m_setupAnchors, m_setupSize, hovered);
            }
            return;
        }
        if (m_ui.summonPlacementCard) {
            // A 1 × 1 card ends the search even when the hovered cell is not a valid place. A
            // larger card with no footprint over that cell lets the ability and move rules below
            // have their turn.
            if (insertHoverFootprint(preview, m_ui.validSummonPositions, m_deploymentSize, hovered) ||
                m_deploymentSize.single()) {
                return;
            }
        }
        if (m_ui.battleAbilityUnit && !m_ui.isBattleAbilityUnitTargeting &&
            m_ui.isValidBattleAbilityPosition(hovered)) {
            const auto ability = BattleAbilitySystem::getBattleAbility(*m_ui.battleAbilityUnit);
            // Only a line effect gets a preview of its own. There is no return after it, so with
            // moves shown the selected unit's footprint can be added to the same preview.
            if (ability && ability->effect == "line_aoe_damage") {
                preview.insertAll(BattleAbilitySystem::getLineFromClickedPosition(*m_ui.battleAbilityUnit, m_game,
                                                                                  *ability, hovered));
            }
        }
        if (m_selected && m_ui.showMoves) {
            insertHoverFootprint(preview, m_moveAnchors, m_selectedSize, hovered);
        }
    }

    // --- Per cell ---

    BoardCellLook cell(const Position& at) {
        BoardCellLook look;
        look.position = at;
        const Tile* tile = m_game.getTile(at);
        // The order matters: the tests read the unit that showUnit settled on, and the highlight
        // is chosen from the finished tests.
        showUnit(look, at);
        runTests(look, at);
        look.highlight = BoardCellModel::highlightFor(look.tests);
        look.terrain = BoardCellModel::terrainFor(at, tile, m_sunHalf);
        if (tile) {
            // The tile's art variant is passed on only for a tile without an upgrade; an upgraded
            // tile asks for its base art with no variant and gets a second path for the upgrade.
            look.baseArtPath =
                m_tileArt.getBaseArtPath(tile->type, at, tile->upgrade ? std::nullopt : tile->artVariant);
            if (tile->upgrade) {
                look.upgradeArtPath = m_tileArt.getUpgradeArtPath(*tile->upgrade, at);
            }
        }
        const UnitOnBoardPtr& shown = look.shownUnit;
        // Acting and able-to-act marks go by the human player, who need not be the player whose
        // vision the board is drawn with.
        const bool humans = shown && shown->owner == m_ui.humanPlayer;
        // Units are matched by instance id, so two different objects standing for the same unit
        // still match.
        look.acting = humans && m_inputs.actingUnit && shown->instanceId == m_inputs.actingUnit->instanceId;
        look.canAct = humans && canAct(*shown, look.acting);
        // A unit covers its cell's tint, so a unit the person may aim at carries the targeting frame.
        look.targeted = look.tests.spellTarget || look.tests.battleAbilityTarget ||
                        (look.tests.hoverPreview && m_ui.battleAbilityUnit && !m_ui.isBattleAbilityUnitTargeting);
        // A remembered building lifts the fog from its cell just as sight does. The night tint
        // stays present on such a cell during the sun half but with a target of 0; a cell not seen
        // gets fog and no night tint.
        const bool seen = look.visible || look.rememberedBuilding;
        look.fogTarget = seen ? 0.0 : BoardCellModel::kFogAlpha;
        look.hasNightTint = seen;
        look.nightTarget = seen && !m_sunHalf ? BoardCellModel::kNightAlpha : 0.0;
        if (shown) {
            // A unit larger than 1 × 1 is still reported as shown on its cells, but the cell is
            // told not to draw it.
            look.drawsUnit = shown->width == 1 && shown->height == 1;
            look.unitOpacity = BoardCellModel::unitOpacityFor(*shown, m_game, m_viewPlayer);
            look.inBush = tile && tile->isBush();
        }
        return look;
    }

    void showUnit(BoardCellLook& look, const Position& at) {
        // With no viewing player the whole board is visible.
        look.visible = !m_viewPlayer || m_sets.visible.contains(at);
        const UnitOnBoardPtr* registered = m_game.unitsByCell.get(at);
        // A walking unit is left out of its registered cell, and so also fails the tests below
        // that need a shown unit.
        if (!registered || !*registered || m_inputs.walkingUnitIds.count((*registered)->instanceId) != 0) {
            return;
        }
        const UnitOnBoardPtr& unit = *registered;
        const bool own = m_viewPlayer && unit->owner == m_viewPlayer;
        // The viewer's own unit is shown even on a cell outside the visible set. A unit concealed
        // from the viewer leaves its cell visible but empty, so the look gives no hint of it.
        if (look.visible || own) {
            if (m_viewPlayer && !own && m_game.isUnitConcealed(*unit, m_viewPlayer)) {
                return;
            }
            look.shownUnit = unit;
        } else if (m_game.isBuildingFogged(at, *m_viewPlayer)) {
            // Reaching this branch means the cell is not visible, which implies a viewing player,
            // so m_viewPlayer holds a value. The last known building is preferred to the
            // registered one, which is used only when none is recorded.
            const UnitOnBoardPtr remembered = m_game.getLastKnownBuilding(at);
            look.shownUnit = remembered ? remembered : unit;
            look.rememberedBuilding = true;
        }
    }

    void runTests(BoardCellLook& look, const Position& at) {
        CellHighlightTests& t = look.tests;
        const UnitOnBoard* shown = look.shownUnit.get();
        if (m_selected) {
            // A 1 × 1 unit is matched by its anchor alone; a larger one lights the whole area it
            // occupies.
            t.selection = m_selectedSize.single() ? m_selected->position == at : m_selected->occupiesPosition(at);
            t.move = m_ui.showMoves && m_sets.moves.contains(at);
            if (m_ui.showAttacks) {
                // A cell is either an attack target or an attackable upgrade, never both: the
                // upgrade is looked at only where no target is anchored.
                t.attackTarget = isAttackTarget(at);
                if (t.attackTarget) {
                    t.attackPartlyInRange = partlyInRange(at);
                } else {
                    t.attackableUpgrade = m_sets.attackableUpgrades.contains(at) && inChosenTypeRange(at);
                }
            }
        }
        // Spell targets are matched by anchor, so a large unit is lit on its anchor cell only, and
        // the test does not depend on the unit being shown. The battle ability, tribute and swap
        // tests do require a shown unit, and cover each cell where that unit is shown.
        t.spellTarget = m_ui.spellTargetingCard &&
                        std::any_of(m_ui.validSpellTargets.begin(), m_ui.validSpellTargets.end(),
                                    [&at](const UnitOnBoardPtr& unit) { return unit && unit->position == at; });
        t.spellTile = m_sets.spellTiles.contains(at);
        t.battleAbilityCell = m_sets.battleAbilityCells.contains(at);
        t.battleAbilityTarget = m_ui.battleAbilityUnit && !m_ui.showingAbilityCostSelection &&
                                m_ui.isBattleAbilityUnitTargeting && shown && m_ui.isValidBattleAbilityTarget(*shown);
        t.abilityPlacement = m_sets.abilityPlacements.contains(at);
        if (m_ui.tributeCard && shown) {
            t.tributeChosen = m_ui.isTributeSelected(*shown);
            t.tributeCandidate = m_ui.isValidTributeTarget(*shown);
        }
        if (m_ui.swapTargetingCard && shown) {
            t.swapChosen = m_ui.isSwapSelected(*shown);
            t.swapCandidate = m_ui.isValidSwapTarget(*shown);
        }
        t.setup = m_sets.setup.contains(at);
        t.deployment = m_sets.deployment.contains(at);
        t.hoverPreview = m_sets.hoverPreview.contains(at);
    }

    // A target's anchor is on the cell and, with an attack type chosen, within that type's reach
    // from the nearest cell of the attacker.
    bool isAttackTarget(const Position& at) const {
        return std::any_of(m_sets.attackTargets.begin(), m_sets.attackTargets.end(),
                           [&at](const UnitOnBoardPtr& target) { return target && target->position == at; });
    }

    bool inChosenTypeRange(const Position& at) const {
        if (!m_attackTypeRange) {
            return true;
        }
        // The nearest of the attacker's cells counts. With cells at distances 3 and 2 and a range
        // of 2, the smallest is 2 and the cell is in reach, although one of the attacker's cells
        // is too far away.
        int distance = INT_MAX;
        for (const Position& own : m_selectedCells) {
            distance = std::min(distance, own.attackDistanceTo(at));
        }
        return distance <= *m_attackTypeRange;
    }

    // Two or more basic attack manifests of which some, but not all, reach the cell.
    bool partlyInRange(const Position& at) const {
        // With three manifests, one or two in range make the target partly reachable, while none
        // or all three do not. A single manifest cannot be partial, so the range query is skipped.
        const size_t manifests = m_selected->basicAttackManifests.size();
        if (manifests < 2) {
            return false;
        }
        const size_t reaching = m_selected->getManifestsInRange(at).size();
        return reaching > 0 && reaching != manifests;
    }

    bool canAct(const UnitOnBoard& unit, bool acting) const {
        // In the battle phase the unit must be able to attack, not have done so, be untapped and
        // not be the one acting now. In the main phase, on the human player's own turn, one usable
        // ability is enough. In other phases no unit can act.
        if (m_game.phase == GamePhase::battlePhase) {
            return !acting && unit.canDeclareAttacks() && !unit.hasAttacked && !unit.isTapped;
        }
        if (m_game.phase == GamePhase::mainPhase && m_game.currentPlayer == m_ui.humanPlayer) {
            // The match's own ability system: its usage record knows which once-a-turn abilities
            // are spent.
            const auto abilities = ActivatedAbilitySystem::getActivatedAbilities(unit);
            for (size_t index = 0; index < abilities.size(); ++index) {
                // The ability is named by its place in the list, so the index has to come from
                // this same unfiltered list.
                if (m_manager.activatedAbilitySystem.canUseAbility(unit, int64_t(index), m_game, m_game.phase).canUse) {
                    return true;
                }
            }
        }
        return false;
    }

    const BoardLookInputs& m_inputs;
    const DebugGameplayState& m_ui;
    const GameManager& m_manager;
    const GameState& m_game;
    // Width and height must stay declared before m_sets: members are initialised in the order of
    // declaration, and m_sets is sized from these two.
    int m_width;
    int m_height;
    BuildSets m_sets;
    const TileArtManager& m_tileArt;

    // Empty means the board is seen without limits: no fog and no concealed units.
    std::optional<Player> m_viewPlayer;
    UnitOnBoardPtr m_selected;
    Size m_selectedSize;
    std::vector<Position> m_selectedCells;
    std::vector<Position> m_moveAnchors;
    std::optional<int64_t> m_attackTypeRange;
    bool m_sunHalf = true;
    bool m_hasSetupAnchors = false;
    std::vector<Position> m_setupAnchors;
    Size m_setupSize;
    Size m_deploymentSize;
};

} // namespace

std::vector<BoardCellLook> BoardCellModel::build(const BoardLookInputs& inputs) {
    // Without a gameplay state or a running game there is no board size to work from, so the
    // result is empty rather than a list of blank looks.
    if (!inputs.gameplayState || !inputs.gameplayState->gameManager.gameState) {
        return {};
    }
    const GameManager& manager = inputs.gameplayState->gameManager;
    return LookBuilder(inputs, *inputs.gameplayState, manager, *manager.gameState).build();
}

std::vector<UnitOnBoardPtr> BoardCellModel::litAttackTargets(const DebugGameplayState& ui,
                                                             const UnitOnBoardPtr& attacker) {
    if (!attacker || !ui.gameManager.gameState) {
        return {};
    }
    std::vector<UnitOnBoardPtr> targets = ui.gameManager.getValidAttackTargets(attacker);
    if (ui.selectedAttackType) {
        const int64_t range = attacker->getAttackRangeForManifest(*ui.selectedAttackType);
        // A target exactly at the range stays; only those further away go. With a range of 2,
        // distance 2 is kept and 3 is removed. The distance is to the whole unit, so a large
        // target counts from its closest part.
        std::erase_if(targets,
                      [&](const UnitOnBoardPtr& target) { return attacker->minAttackDistanceToUnit(*target) > range; });
    }
    return targets;
}

double BoardCellModel::unitOpacityFor(const UnitOnBoard& unit, const GameState& game, std::optional<Player> viewer) {
    const bool stealthy = unit.hasStealth() || unit.hasStatus("Invisible");
    // Only the owner sees the faded look, and only while the unit is still hidden; once revealed
    // it is drawn at full strength again. With no viewer the opacity is 1.
    if (viewer && unit.owner == viewer && stealthy && !game.isStealthOrInvisibilityRevealed(unit)) {
        return kStealthOpacity;
    }
    return 1.0;
}

std::optional<CellTint> BoardCellModel::highlightFor(const CellHighlightTests& t) {
    // The first test that holds decides the tint, so the order of these checks is the order of
    // importance. A cell that is both a move and an attack target gets the attack colour, and the
    // hover preview covers everything else.
    if (t.hoverPreview) {
        return CellTint{kHoverPreview, 0.4};
    }
    if (t.selection) {
        return CellTint{kSelection, 0.5};
    }
    if (t.attackTarget) {
        // A target that only some of the attacker's manifests reach is tinted at half the usual
        // strength.
        return CellTint{kAttackTarget, t.attackPartlyInRange ? 0.25 : 0.5};
    }
    if (t.attackableUpgrade) {
        return CellTint{kAttackableUpgrade, 0.4};
    }
    if (t.spellTarget || t.spellTile || t.battleAbilityCell || t.battleAbilityTarget) {
        return CellTint{kTargeting, 0.5};
    }
    if (t.abilityPlacement) {
        return CellTint{kAbilityPlacement, 0.5};
    }
    // The chosen test comes before the candidate test, because a unit that passes both should get
    // the stronger 0.7 rather than 0.4.
    if (t.tributeChosen) {
        return CellTint{kTribute, 0.7};
    }
    if (t.tributeCandidate) {
        return CellTint{kTribute, 0.4};
    }
    if (t.swapChosen) {
        return CellTint{kSwapChosen, 0.7};
    }
    if (t.swapCandidate) {
        return CellTint{kSwapCandidate, 0.4};
    }
    if (t.move) {
        return CellTint{kMove, 0.5};
    }
    if (t.setup || t.deployment) {
        return CellTint{kPlacement, 0.8};
    }
    return std::nullopt;
}

CellTint BoardCellModel::terrainFor(const Position& cell, const Tile* tile, bool sunHalf) {
    // The two zones span columns 5 to 9, in rows 12 and up and rows 0 to 2, and win over the
    // tile's own colour. Each is stronger in its own half: row 13, column 5 gets 0.5 in the sun
    // half and 0.3 otherwise, while row 1, column 5 gets 0.3 and 0.5.
    if (cell.col >= 5 && cell.col <= 9) {
        if (cell.row >= 12) {
            return sunHalf ? CellTint{kSunZoneSun, 0.5} : CellTint{kSunZoneMoon, 0.3};
        }
        if (cell.row <= 2) {
            return sunHalf ? CellTint{kMoonZoneSun, 0.3} : CellTint{kMoonZoneMoon, 0.5};
        }
    }
    if (!tile) {
        // Cells without a tile form a checkerboard: row 0, column 0 has an even sum and row 0,
        // column 1 an odd one, so direct neighbours always differ.
        return CellTint{(cell.row + cell.col) % 2 == 0 ? kNoTileEven : kNoTileOdd, 1.0};
    }
    return CellTint{GameColors::getTileColor(tile), 1.0};
}

} // namespace zd
