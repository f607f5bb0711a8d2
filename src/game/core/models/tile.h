#pragma once

#include "game/core/models/cell_map.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/position.h"
#include "models/json_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// Terrain of a cell. The water kinds are river, water, ocean, riverOcean and coast; bridge and
// hazard are dry land.
enum class TileType { grass, stoneFloor, blocked, hazard, water, river, bridge, coast, ocean, riverOcean, bush };

// The value name ("stoneFloor", "riverOcean"), as card data and written JSON spell it. Board map
// files use their own snake_case names, read by the board layout.
std::string_view toString(TileType value);
// The tile type of a value name, compared exactly; nothing for any other text.
std::optional<TileType> tileTypeFromName(std::string_view name);

// A destructible structure standing on a cell: a bush or a wood bridge (other types are shown
// generically).
struct TileUpgrade {
    std::string type;
    std::optional<Player> owner;
    int64_t hp = 0;
    int64_t maxHp = 0;

    // The type of a bush upgrade.
    static constexpr std::string_view kBushType = "bush";

    static TileUpgrade bush(std::optional<Player> owner = std::nullopt);
    static TileUpgrade woodBridge(std::optional<Player> owner = std::nullopt);

    // "Wood Bridge", "Bush", or the type with its underscores turned into spaces.
    std::string displayName() const;
    // Lowers hp by amount, kept within 0..maxHp (a negative amount heals). True when the
    // upgrade is destroyed; the caller then removes it from its tile.
    bool takeDamage(int64_t amount);

    friend bool operator==(const TileUpgrade&, const TileUpgrade&) = default;
};

// A face-down trap set on a cell.
struct TileTrap {
    std::string id;
    std::string cardId;
    std::string cardName;
    Player owner = Player::player1;
    TrapType trapType = TrapType::mechanical;
    std::vector<TrapTriggerType> triggerTypes;
    TrapTargetMode targetMode = TrapTargetMode::opponent;
    // Tile kinds it may be set on; none means any.
    std::optional<std::vector<TileType>> allowedTileTypes;
    bool isRevealed = false;
    int64_t placedTurn = 0;
    bool persistsAfterTrigger = false;
    // The trap card's effects, each in its card-JSON form.
    std::vector<JsonValue> effects;
    int64_t cost = 0;

    // Written form; "owner" is 1 for player1 and 2 for every other side, and
    // "allowedTileTypes" is left out when the trap has no restriction.
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const TileTrap&, const TileTrap&) = default;
};

// One board cell.
struct Tile {
    Position position;
    TileType type = TileType::grass;
    // Names of effects lying on the cell.
    std::vector<std::string> effects;
    std::optional<TileUpgrade> upgrade;
    // At most one per owner, in the order they were set.
    std::vector<TileTrap> traps;
    // Art variant chosen by the board map file.
    std::optional<std::string> artVariant;

    Tile() = default;
    explicit Tile(Position position, TileType type = TileType::grass) : position(position), type(type) {}

    bool isWater() const;
    // A wood bridge makes a water cell dry for movement and waterlogging.
    bool isWaterForMovement() const;
    bool causesWaterlogged() const;
    bool canBeEntered() const { return type != TileType::blocked; }
    // A bush tile, or a bush upgrade on the tile. Asked for every cell of the board on each
    // rebuild of vision, so it is answered here.
    bool isBush() const { return type == TileType::bush || (upgrade && upgrade->type == TileUpgrade::kBushType); }
    // A bush hides what stands behind it.
    bool blocksVision() const { return isBush(); }
    bool providesConcealment() const { return blocksVision(); }

    bool hasTrap() const { return !traps.empty(); }
    // False, changing nothing, when the owner already has a trap here.
    bool addTrap(const TileTrap& trap);
    std::optional<TileTrap> getTrapForPlayer(Player player) const;
    // Some trap here belongs to a side other than player.
    bool hasEnemyTrap(Player player) const;
    std::optional<TileTrap> removeTrap(Player player);
    std::optional<TileTrap> removeTrapById(const std::string& id);

    friend bool operator==(const Tile&, const Tile&) = default;
};

// The cells of a board, in the order they were created.
using TileMap = CellMap<Tile>;

} // namespace zd
