/*
 * Turns tile types into names and back, builds and wears down tile upgrades, answers what counts
 * as water, and keeps the traps laid on a tile. addTrap holds a tile to one trap per owner, which
 * is why the lookups by player can stop at the first match. Movement asks the water question of
 * the upgrade as well as the tile type, and causesWaterlogged follows that answer.
 */
#include "game/core/models/tile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>

namespace zd {
namespace {

// The order has to follow TileType: toString uses the enum value as an index here and
// tileTypeFromName casts the index back, so a name moved or inserted shifts both directions.
constexpr std::array<std::string_view, 11> kTileTypeNames = {
    "grass", "stoneFloor", "blocked", "hazard", "water", "river", "bridge", "coast", "ocean", "riverOcean", "bush"};

constexpr std::string_view kWoodBridge = "wood_bridge";

} // namespace

std::string_view toString(TileType value) {
    const auto index = static_cast<std::size_t>(value);
    return index < kTileTypeNames.size() ? kTileTypeNames[index] : std::string_view{};
}

std::optional<TileType> tileTypeFromName(std::string_view name) {
    for (std::size_t i = 0; i < kTileTypeNames.size(); ++i) {
        if (kTileTypeNames[i] == name) {
            return static_cast<TileType>(i);
        }
    }
    return std::nullopt;
}

TileUpgrade TileUpgrade::bush(std::optional<Player> owner) { return TileUpgrade{std::string(kBushType), owner, 5, 5}; }

TileUpgrade TileUpgrade::woodBridge(std::optional<Player> owner) {
    return TileUpgrade{std::string(kWoodBridge), owner, 8, 8};
}

std::string TileUpgrade::displayName() const {
    if (type == kWoodBridge) {
        return "Wood Bridge";
    }
    if (type == kBushType) {
        return "Bush";
    }
    // Any other type shows its own name with spaces, so stone_wall reads stone wall, with no
    // capitals added.
    std::string name = type;
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// True means hp has reached 0. With maxHp 5, damage of 7 on hp 5 stops at 0, and a negative amount
// heals: -4 on hp 3 stops at 5.
bool TileUpgrade::takeDamage(int64_t amount) {
    // Kept within 0..maxHp; a maxHp below 0 cannot make the bounds cross.
    hp = std::max<int64_t>(0, std::min(hp - amount, maxHp));
    return hp < 1;
}

nlohmann::ordered_json TileTrap::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["cardId"] = cardId;
    json["cardName"] = cardName;
    json["owner"] = owner == Player::player1 ? 1 : 2;
    json["trapType"] = toString(trapType);
    auto triggers = nlohmann::ordered_json::array();
    for (TrapTriggerType trigger : triggerTypes) {
        triggers.push_back(toString(trigger));
    }
    json["triggerTypes"] = std::move(triggers);
    json["targetMode"] = toString(targetMode);
    // The key is left out when the tile types are unset, while a list that is set but empty is
    // written as an empty array.
    if (allowedTileTypes) {
        auto types = nlohmann::ordered_json::array();
        for (TileType type : *allowedTileTypes) {
            types.push_back(toString(type));
        }
        json["allowedTileTypes"] = std::move(types);
    }
    json["isRevealed"] = isRevealed;
    json["placedTurn"] = placedTurn;
    json["persistsAfterTrigger"] = persistsAfterTrigger;
    auto effectList = nlohmann::ordered_json::array();
    for (const auto& effect : effects) {
        effectList.push_back(effect.get());
    }
    json["effects"] = std::move(effectList);
    json["cost"] = cost;
    return json;
}

bool Tile::isWater() const {
    switch (type) {
    case TileType::river:
    case TileType::water:
    case TileType::ocean:
    case TileType::riverOcean:
    case TileType::coast:
        return true;
    default:
        return false;
    }
}

bool Tile::isWaterForMovement() const {
    // A wood bridge takes the tile out of water for movement, though isWater still answers by the
    // tile type.
    if (upgrade && upgrade->type == kWoodBridge) {
        return false;
    }
    return isWater();
}

bool Tile::causesWaterlogged() const { return isWaterForMovement(); }

bool Tile::addTrap(const TileTrap& trap) {
    if (getTrapForPlayer(trap.owner)) {
        return false;
    }
    traps.push_back(trap);
    return true;
}

// Hands back a copy: changes to it do not reach the trap on the tile.
std::optional<TileTrap> Tile::getTrapForPlayer(Player player) const {
    for (const auto& trap : traps) {
        if (trap.owner == player) {
            return trap;
        }
    }
    return std::nullopt;
}

bool Tile::hasEnemyTrap(Player player) const {
    // Unrevealed traps count too, as isRevealed is not looked at.
    return std::any_of(traps.begin(), traps.end(), [player](const TileTrap& trap) { return trap.owner != player; });
}

std::optional<TileTrap> Tile::removeTrap(Player player) {
    auto it = std::find_if(traps.begin(), traps.end(), [player](const TileTrap& trap) { return trap.owner == player; });
    if (it == traps.end()) {
        return std::nullopt;
    }
    // The trap is moved out first, because the iterator is no longer valid after the erase.
    TileTrap removed = std::move(*it);
    traps.erase(it);
    return removed;
}

std::optional<TileTrap> Tile::removeTrapById(const std::string& id) {
    auto it = std::find_if(traps.begin(), traps.end(), [&id](const TileTrap& trap) { return trap.id == id; });
    if (it == traps.end()) {
        return std::nullopt;
    }
    TileTrap removed = std::move(*it);
    traps.erase(it);
    return removed;
}

} // namespace zd
