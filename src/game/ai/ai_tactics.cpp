#include "game/ai/ai_tactics.h"

#include "game/core/systems/effect_values.h"
#include "game/game_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

namespace {

// Whether one of the unit's builder passives lists the material.
bool buildsWith(const UnitOnBoard& unit, const std::string& material) {
    for (const auto& effect : unit.card->effects) {
        if (effect.trigger != "passive" || effect.effect != "builder") {
            continue;
        }
        const auto value = effect.effectiveValue();
        if (!value || !std::holds_alternative<Json>(*value)) {
            continue;
        }
        const Json* materials = entryOf(std::get<Json>(*value), "materials");
        if (!materials || !materials->is_array()) {
            continue;
        }
        for (const auto& entry : *materials) {
            if (entry.is_string() && entry.get<std::string>() == material) {
                return true;
            }
        }
    }
    return false;
}

bool tileFits(const Tile& tile, const std::optional<std::vector<std::string>>& placementTerrain) {
    if (!placementTerrain) {
        return tile.type != TileType::river && tile.type != TileType::ocean && tile.type != TileType::riverOcean;
    }
    const std::string typeName(toString(tile.type));
    if (std::find(placementTerrain->begin(), placementTerrain->end(), typeName) == placementTerrain->end()) {
        return false;
    }
    return !(tile.upgrade && tile.upgrade->type == "wood_bridge");
}

} // namespace

OrderedHashSet<Position>
AITactics::getBuilderPlacementPositions(Player player, const GameState& state,
                                        const std::optional<std::string>& material,
                                        const std::optional<std::vector<std::string>>& placementTerrain) {
    OrderedHashSet<Position> cells;
    if (!material) {
        return cells;
    }
    const int bound = state.boardSquareSize();
    for (const auto& unit : state.getPlayerUnits(player)) {
        if (!buildsWith(*unit, *material)) {
            continue;
        }
        for (const Position& cell : unit->position.orthogonalNeighbors()) {
            if (cell.row < 0 || cell.col < 0 || cell.row >= bound || cell.col >= bound) {
                continue;
            }
            if (state.unitsByCell.contains(cell) || !state.isVisibleTo(cell, player)) {
                continue;
            }
            const Tile* tile = state.getTile(cell);
            if (tile && tileFits(*tile, placementTerrain)) {
                cells.insert(cell);
            }
        }
    }
    return cells;
}

} // namespace zd
