/*
 * Works out which units, cells and sockets one side may aim a card at, reading the match state and
 * changing nothing. The listing methods build their answer anew on each call, and check tests a
 * player's chosen targets for membership in those same lists, so what is offered and what is
 * accepted cannot drift apart. Enemy units and placement cells count only when the side can see
 * them, apart from the extra cells granted to structure spells; sockets are listed for both
 * players regardless of sight.
 */
#include "game/engine/legal_targets.h"

#include "game/ai/ai_tactics.h"
#include "game/core/board/board_queries.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/utils/open_ground.h"

#include <algorithm>
#include <initializer_list>

namespace zd {

namespace {

using UnitPtr = LegalTargets::UnitPtr;

// A card without a target text matches none of the words.
bool targetIsOneOf(const std::optional<std::string>& text, std::initializer_list<const char*> words) {
    return text && std::any_of(words.begin(), words.end(), [&](const char* word) { return *text == word; });
}

// Looks through all the card's effects, but only those that fire on play; a target named by
// another trigger does not count.
bool hasOnPlayTarget(const CardModel& card, const char* target) {
    return std::any_of(card.effects.begin(), card.effects.end(),
                       [&](const CardEffect& e) { return e.trigger == "on_play" && e.target == target; });
}

// Goes by the beginning of the name, so "heal_equipped_unit" counts as a heal.
bool isHealEffect(const CardEffect& e) { return e.effect.starts_with("heal"); }

// A unit without a card or without stats counts as no structure.
bool isStructureUnit(const UnitOnBoard& unit) {
    return unit.card && unit.card->stats && unit.card->stats->is_structure;
}

bool isWaterType(TileType type) {
    return type == TileType::river || type == TileType::ocean || type == TileType::riverOcean;
}

Player otherSide(Player player) { return player == Player::player1 ? Player::player2 : Player::player1; }

// A cell of the board square that the side sees and no unit stands on.
bool isFreeSeenCell(const GameState& state, const Position& cell, Player side) {
    const int size = state.boardSquareSize();
    // The bounds come first because callers step off the board's edge: on a square of size 9, rows
    // and columns run from 0 to 8, and a cell at row -1 is refused before the later lookups.
    return cell.row >= 0 && cell.col >= 0 && cell.row < size && cell.col < size && !state.unitsByCell.contains(cell) &&
           state.isVisibleTo(cell, side);
}

// Keeps the order of first discovery. Two units can share a neighbouring cell, which would
// otherwise be listed twice.
void addOnce(std::vector<Position>& cells, const Position& cell) {
    if (std::find(cells.begin(), cells.end(), cell) == cells.end()) {
        cells.push_back(cell);
    }
}

// The board's cells that pass the test, row by row.
template <typename Test> std::vector<Position> cellsWhere(const GameState& state, Test test) {
    std::vector<Position> cells;
    const int size = state.boardSquareSize();
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            const Position cell{row, col};
            if (test(cell)) {
                cells.push_back(cell);
            }
        }
    }
    return cells;
}

std::vector<Position> visibleEmptyGround(const GameState& state, Player side) {
    return cellsWhere(state, [&](const Position& cell) {
        const Tile* tile = state.getTile(cell);
        // A cell without a tile is refused before its type is read.
        return tile && isOpenGround(tile->type) && isFreeSeenCell(state, cell, side);
    });
}

// Takes the four straight neighbours of each of the side's units: a unit at row 3, column 4 offers
// (2,4), (4,4), (3,3) and (3,5). Of these, only river or riverOcean tiles that carry no upgrade
// qualify; open ocean does not.
std::vector<Position> bridgeCellsOf(const GameState& state, Player side) {
    static constexpr int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    std::vector<Position> cells;
    for (const UnitPtr& unit : state.getPlayerUnits(side)) {
        for (const auto& step : kSteps) {
            const Position cell{unit->position.row + step[0], unit->position.col + step[1]};
            const Tile* tile = state.getTile(cell);
            if (tile && (tile->type == TileType::river || tile->type == TileType::riverOcean) && !tile->upgrade &&
                isFreeSeenCell(state, cell, side)) {
                addOnce(cells, cell);
            }
        }
    }
    return cells;
}

// Unlike the river search this also takes the diagonals. A unit in the corner (0,0) has only
// (0,1), (1,0) and (1,1) left on the board, and each must be grass without an upgrade.
std::vector<Position> bushCellsOf(const GameState& state, Player side) {
    static constexpr int kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    std::vector<Position> cells;
    for (const UnitPtr& unit : state.getPlayerUnits(side)) {
        for (const auto& step : kSteps) {
            const Position cell{unit->position.row + step[0], unit->position.col + step[1]};
            const Tile* tile = state.getTile(cell);
            if (tile && tile->type == TileType::grass && !tile->upgrade && isFreeSeenCell(state, cell, side)) {
                addOnce(cells, cell);
            }
        }
    }
    return cells;
}

// For units this compares pointers, so a target must be the same object that stands in the list.
template <typename T> bool holds(const std::vector<T>& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A socket needs both its owner and its slot; half a choice counts as no choice.
std::optional<ZerithSocketTarget> socketOf(const std::optional<Player>& owner, const std::optional<int64_t>& slot) {
    if (!owner || !slot) {
        return std::nullopt;
    }
    return ZerithSocketTarget{*owner, *slot};
}

} // namespace

// The first effect alone decides whom the spell aims at and which filter applies. Candidates are
// gathered by side and then thinned out by that filter.
std::vector<UnitPtr> LegalTargets::spellUnits(const CardModel& card) const {
    // Needed before front(), which must not be called on an empty list.
    if (card.effects.empty()) {
        return {};
    }
    const CardEffect& first = card.effects.front();
    const Player opponent = otherSide(m_side);
    // Asked only of enemy units; a side's own units need no sight test.
    const auto seen = [&](const UnitPtr& unit) { return m_state.isUnitSeenBy(*unit, m_side); };
    const auto notChampion = [](const UnitPtr& unit) { return unit->category != UnitCategory::champion; };

    std::vector<UnitPtr> targets;
    // A spell aimed at a unit never takes a wall or a castle.
    const auto add = [&](Player owner, auto&& keep) {
        for (const UnitPtr& unit : m_state.getPlayerUnits(owner)) {
            if (unit->category != UnitCategory::building && !unit->isCastle() && keep(unit)) {
                targets.push_back(unit);
            }
        }
    };
    if (targetIsOneOf(first.target, {"enemy_unit", "target_enemy", "target_enemy_unit"})) {
        add(opponent, seen);
    } else if (targetIsOneOf(first.target, {"ally_unit", "target_ally", "target_ally_unit"})) {
        // Any healing effect on the card counts, not just the first. An ally at 10 of 10 is then
        // left out, while one at 9 of 10 stays.
        const bool heals = std::any_of(card.effects.begin(), card.effects.end(), isHealEffect);
        add(m_side, [heals](const UnitPtr& unit) { return !heals || unit->currentHp < unit->maxHp(); });
    } else if (targetIsOneOf(first.target, {"any_unit", "target_unit"})) {
        // Full health does not matter here, so even a healing spell of this kind may take an
        // unhurt unit.
        add(m_side, [](const UnitPtr&) { return true; });
        add(opponent, seen);
    } else if (targetIsOneOf(first.target, {"any_non_champion_unit"})) {
        add(m_side, notChampion);
        add(opponent, [&](const UnitPtr& unit) { return notChampion(unit) && seen(unit); });
    } else {
        // A target text outside these groups aims at no single unit, so the list is empty.
        return {};
    }

    if (first.target_filter && first.target_filter->is_object()) {
        const Json& filter = *first.target_filter;
        // The key is tested before it is read, since indexing a constant JSON map with a missing
        // key is undefined, and the type is tested because a mismatched read throws.
        if (filter.contains("exclude_structures") && filter["exclude_structures"].is_boolean() &&
            filter["exclude_structures"].get<bool>()) {
            std::erase_if(targets, [](const UnitPtr& unit) { return isStructureUnit(*unit); });
        }
        if (filter.contains("require_manifest") && filter["require_manifest"].is_array() &&
            !filter["require_manifest"].empty()) {
            std::vector<std::string> wanted;
            // Entries that are not text are skipped. If none is text, nothing is wanted and every
            // target drops out.
            for (const auto& item : filter["require_manifest"]) {
                if (item.is_string()) {
                    wanted.push_back(item.get<std::string>());
                }
            }
            // One shared manifest is enough: a unit is dropped only when none of its own is among
            // the wanted ones.
            std::erase_if(targets, [&wanted](const UnitPtr& unit) {
                return std::none_of(unit->basicAttackManifests.begin(), unit->basicAttackManifests.end(),
                                    [&wanted](const std::string& manifest) {
                                        return std::find(wanted.begin(), wanted.end(), manifest) != wanted.end();
                                    });
            });
        }
    }
    return targets;
}

std::vector<UnitPtr> LegalTargets::itemBearers(const CardModel& card) const {
    std::vector<UnitPtr> bearers;
    for (const UnitPtr& unit : m_state.getPlayerUnits(m_side)) {
        // The same test that equipping itself makes; phase, cost and free slots are left to the
        // equip step.
        if (unit->canEquipItem(card)) {
            bearers.push_back(unit);
        }
    }
    return bearers;
}

// Lists the side's own units first and then the enemy units it sees. Champions and buildings
// cannot be swapped, nor can units whose stats mark them as structures.
std::vector<UnitPtr> LegalTargets::swapUnits() const {
    const auto swappable = [](const UnitPtr& unit) {
        return unit->category != UnitCategory::champion && unit->category != UnitCategory::building &&
               !isStructureUnit(*unit);
    };
    std::vector<UnitPtr> targets;
    for (const UnitPtr& unit : m_state.getPlayerUnits(m_side)) {
        if (swappable(unit)) {
            targets.push_back(unit);
        }
    }
    for (const UnitPtr& unit : m_state.getVisibleEnemyUnits(m_side)) {
        if (swappable(unit)) {
            targets.push_back(unit);
        }
    }
    return targets;
}

std::vector<Position> LegalTargets::visibleCells() const {
    // Sight is the only condition, so occupied cells and water are included.
    return cellsWhere(m_state, [this](const Position& cell) { return m_state.isVisibleTo(cell, m_side); });
}

// The on-play target picks the rule, and the first match wins: grass beside a unit, river beside a
// unit, then any seen empty ground. Other spells use the deployment zone, which structure spells
// can extend.
std::vector<Position> LegalTargets::spellPlacementCells(const CardModel& card, const CardModelPtr& token) const {
    if (hasOnPlayTarget(card, "grass_tile_adjacent")) {
        return bushCellsOf(m_state, m_side);
    }
    if (hasOnPlayTarget(card, "river_tile_unit_adjacent")) {
        return bridgeCellsOf(m_state, m_side);
    }
    if (hasOnPlayTarget(card, "empty_tile_in_vision")) {
        return visibleEmptyGround(m_state, m_side);
    }
    std::vector<Position> cells = cellsWhere(m_state, [this](const Position& cell) {
        const Tile* tile = m_state.getTile(cell);
        // Only a known water tile rules a cell out here; a cell without a tile is not refused on
        // that ground.
        return isInDeploymentZone(cell, m_side) && isFreeSeenCell(m_state, cell, m_side) &&
               !(tile && isWaterType(tile->type));
    });
    if (AITactics::getTokenIdFromStructureSpell(card)) {
        // The token is optional, and without one the builder search gets no material.
        const std::optional<std::string> material = token ? token->material : std::nullopt;
        // Builder cells may overlap the deployment zone, so each is added only if it is not there
        // yet.
        for (const Position& cell : AITactics::getBuilderPlacementPositions(m_side, m_state, material)) {
            addOnce(cells, cell);
        }
    }
    return cells;
}

std::vector<Position> LegalTargets::visibleEmptyGroundCells() const { return visibleEmptyGround(m_state, m_side); }

std::vector<Position> LegalTargets::bridgeCells() const { return bridgeCellsOf(m_state, m_side); }

std::vector<Position> LegalTargets::bushCells() const { return bushCellsOf(m_state, m_side); }

std::vector<ZerithSocketTarget> LegalTargets::sockets() const {
    std::vector<ZerithSocketTarget> targets;
    // Goes slot by slot and takes player1 before player2 within each, so the result runs slot 0 of
    // both sides, then slot 1 of both. Empty slots are left out.
    for (int64_t slot = 0; slot < PlayerState::socketSlotCount; ++slot) {
        for (const PlayerState* side : {&m_state.player1, &m_state.player2}) {
            if (side->socketSlots[static_cast<std::size_t>(slot)]) {
                targets.push_back(ZerithSocketTarget{side->player, slot});
            }
        }
    }
    return targets;
}

std::vector<ZerithSocketTarget> LegalTargets::faceUpSockets() const {
    std::vector<ZerithSocketTarget> targets = sockets();
    std::erase_if(targets, [this](const ZerithSocketTarget& target) {
        const PlayerState& side = target.owner == Player::player1 ? m_state.player1 : m_state.player2;
        // The slot is read without an emptiness test, which holds because sockets() lists only
        // filled ones.
        return !side.socketSlots[static_cast<std::size_t>(target.slotIndex)]->isFaceUp;
    });
    return targets;
}

// Returns nothing for a legal choice and the refusal text otherwise. For spells the requirements
// are asked in a fixed order and the first that applies settles the answer, so targets of other
// kinds named alongside it are not examined.
std::optional<std::string> LegalTargets::check(const CardModel& card, const CardActivationTargets& targets,
                                               const CardModelPtr& token) const {
    // Returns a full optional so that each conditional below can pair it with std::nullopt.
    const auto refused = []() { return std::optional<std::string>(std::string(kInvalidTarget)); };
    if (card.isItem()) {
        if (!targets.targetUnit || !holds(itemBearers(card), targets.targetUnit)) {
            return refused();
        }
        return std::nullopt;
    }
    // Cards that are neither items nor spells pass here whatever targets they name.
    if (card.type != "spell") {
        return std::nullopt;
    }
    const std::optional<ZerithSocketTarget> socket = socketOf(targets.targetSocketOwner, targets.targetSocketSlot);
    if (card.requiresFaceUpZerithSocketTarget()) {
        return socket && holds(faceUpSockets(), *socket) ? std::nullopt : refused();
    }
    if (card.requiresZerithSocketTarget()) {
        return socket && holds(sockets(), *socket) ? std::nullopt : refused();
    }
    if (card.requiresDualZerithSocketTarget()) {
        const std::optional<ZerithSocketTarget> second =
            socketOf(targets.targetSocketOwner2, targets.targetSocketSlot2);
        const std::vector<ZerithSocketTarget> filled = sockets();
        // The two sockets must differ: naming the same filled one twice is refused. The same slot
        // number on opposite sides is a valid pair.
        const bool legal =
            socket && second && !(*socket == *second) && holds(filled, *socket) && holds(filled, *second);
        return legal ? std::nullopt : refused();
    }
    if (card.requiresSwapTarget()) {
        const std::vector<UnitPtr> swappable = swapUnits();
        // Both units must be named, be different and stand in the swappable list; their order does
        // not matter, so two units of one side pass as well.
        const bool legal = targets.targetUnit && targets.swapTargetUnit &&
                           targets.targetUnit != targets.swapTargetUnit && holds(swappable, targets.targetUnit) &&
                           holds(swappable, targets.swapTargetUnit);
        return legal ? std::nullopt : refused();
    }
    if (card.requiresVisibleTileTarget()) {
        return targets.targetPosition && holds(visibleCells(), *targets.targetPosition) ? std::nullopt : refused();
    }
    if (card.requiresTilePlacement()) {
        return targets.targetPosition && holds(spellPlacementCells(card, token), *targets.targetPosition) ? std::nullopt
                                                                                                          : refused();
    }
    // A spell aimed at one unit, and any unit named with a spell that aims at none of the above.
    if (card.requiresUnitTarget() || targets.targetUnit) {
        return targets.targetUnit && holds(spellUnits(card), targets.targetUnit) ? std::nullopt : refused();
    }
    // Reached only by spells with no target requirement. A stray swap unit is refused, while a
    // stray cell or socket is ignored.
    if (targets.swapTargetUnit) {
        return refused();
    }
    return std::nullopt;
}

} // namespace zd
