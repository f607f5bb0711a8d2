#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/core/models/tile.h"

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace zd {

// Where a side may deploy: columns 5 to 9, rows 0 to 2 for player2 and rows 12 and up for
// every other side. The numbers are fixed and do not follow the board size.
bool isInDeploymentZone(const Position& position, Player player);

namespace board_detail {

// Units are held by value or through a pointer, depending on the collection.
template <typename U> const auto& unitRef(const U& unit) {
    if constexpr (std::is_pointer_v<U>) {
        return *unit;
    } else if constexpr (requires {
                             unit.get();
                             *unit;
                         }) {
        return *unit;
    } else {
        return unit;
    }
}

} // namespace board_detail

// The owner of a unit (its `owner` field), or none for a neutral unit.
template <typename U> std::optional<Player> unitOwner(const U& unit) { return board_detail::unitRef(unit).owner; }

// True when a tile exists at position, it lies in player's deployment zone and no unit is
// registered there. unitsByCell maps a cell to the unit covering it.
template <typename UnitsByCell>
bool isValidSetupPosition(const UnitsByCell& unitsByCell, Player player, const Position& position,
                          const TileMap& tiles) {
    return tiles.contains(position) && isInDeploymentZone(position, player) && !unitsByCell.contains(position);
}

// The units of the collection owned by player, in the collection's order; a null player
// selects the neutral units.
template <typename Units> auto getPlayerUnits(std::optional<Player> player, const Units& units) {
    using Element = std::decay_t<decltype(*std::begin(units))>;
    std::vector<Element> result;
    for (const auto& unit : units) {
        if (unitOwner(unit) == player) {
            result.push_back(unit);
        }
    }
    return result;
}

} // namespace zd
