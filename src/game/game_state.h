#pragma once

#include "game/core/models/ai_unit_memory.h"
#include "game/core/models/cell_set.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/player_state.h"
#include "game/core/models/position.h"
#include "game/core/models/stat_map.h"
#include "game/core/models/tile.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/win_condition.h"
#include "models/card_model.h"
#include "models/json_value.h"
#include "platform/random.h"

#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

class GameActionLog;
class ReachabilityCache;
// What vision keeps between two rebuilds (game_state_vision.cpp).
class VisionCache;

// Units are shared: a unit taken off the board stays readable by whoever still holds it (a
// side's champion, a last-known building, a result record).
using UnitOnBoardPtr = std::shared_ptr<UnitOnBoard>;

// The whole state of one match: the sides, the board, the units with their two indexes, the
// phase and turn, the plain message list, the match's random generator, the id counter, the
// optional action log and the fog-of-war records. Plain data whose mutators test their inputs;
// no I/O, no timers, never saved. Refusals are results (false or a message), never errors.
//
// The sides' gold callbacks point back at this object, so it can be neither copied nor moved.
// Operations that change the indexes take their unit by value: a caller may hand in an entry of
// the indexes themselves, which the operation erases.
class GameState {
public:
    static constexpr int kDefaultBoardSize = 15;

    // random is the match generator, which every random rule of the match draws from; it must not
    // be null. The board comes from the map when one is given, else it is the built-in board: a
    // map whose tiles cannot be built is logged and the built-in board used instead. The board
    // size is never taken from the map. Nothing else goes in, so two programs that build a state
    // from the same arguments hold the same match.
    GameState(PlayerState player1, PlayerState player2, std::shared_ptr<SeededRandom> random,
              std::optional<int> boardWidth = std::nullopt, std::optional<int> boardHeight = std::nullopt,
              OptionalJson mapJson = {});
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    PlayerState player1;
    PlayerState player2;
    // Whose turn it is (set by the turn flow).
    Player currentPlayer = Player::player1;
    // The states of players 3 to 8.
    OrderedHashMap<Player, PlayerState> additionalPlayers;
    // The sides still in the match.
    OrderedHashSet<Player> activePlayerSet;
    int boardWidth = kDefaultBoardSize;
    int boardHeight = kDefaultBoardSize;
    // Story battles without castles.
    bool noCastle = false;
    // Champion equipment, applied to the champion of championOverridePlayer when it is placed.
    StatMap championEquipmentStatMods;
    std::vector<std::string> championEquipmentAbilities;
    Player championOverridePlayer = Player::player1;
    std::optional<int64_t> championStartHp;
    std::optional<int64_t> championStartMana;
    TileMap tiles;
    // Every cell a unit covers, to that unit (a larger unit once per cell).
    CellMap<UnitOnBoardPtr> unitsByCell;
    // Every unit on the board by instance id, in the order they were placed.
    OrderedHashMap<std::string, UnitOnBoardPtr> unitsById;
    GamePhase phase = GamePhase::mulligan;
    int64_t turnNumber = 1;
    // Plain message lines ("Wall demolished at ...").
    std::vector<std::string> messages;
    // The match generator, given when the state is built; the match engine replaces it when the
    // match is given a new seed.
    std::shared_ptr<SeededRandom> random;
    // The last number generateInstanceId handed out.
    int64_t instanceIdCounter = 0;
    // The last number nextShieldId handed out.
    int64_t shieldIdCounter = 0;
    // The player-facing action log, owned by the match controller; null when none is installed.
    QPointer<GameActionLog> structuredLog;
    // Counts the changes of the board that a move search reads: units placed, moved or taken off,
    // owners lost or regained, tile upgrades built or destroyed. Code that changes any of these
    // without the operations below calls noteBoardChange() (noteTerrainChange() for a tile). The
    // searches made since the last change are kept in reachabilityCache (see Pathfinder::reachable).
    uint64_t boardRevision = 0;
    void noteBoardChange() { ++boardRevision; }
    // Counts the changes of the tiles themselves: a tile's type changed, a tile upgrade built or
    // destroyed, a tile added or taken away. Code that changes a tile calls noteTerrainChange(),
    // which counts it as a change of the board as well. Vision reads the tiles again only after
    // this count moved (see prepareVisionTerrain).
    uint64_t terrainRevision = 0;
    void noteTerrainChange() {
        ++terrainRevision;
        noteBoardChange();
    }
    // Run at once after a unit has left the board (removed, returned to its owner's hand, a wall
    // demolished, a side's units despawned), so what the units on the board give each other,
    // auras above all, never counts a unit that is gone. The match engine installs it; empty
    // on a bare state.
    std::function<void()> onUnitLeftBoard;
    mutable std::shared_ptr<ReachabilityCache> reachabilityCache;

    // Fog of war.
    // Cells each side sees now, in the order they came into sight.
    OrderedHashMap<Player, CellSet> visiblePositions;
    // Bush cells each side sees into now.
    OrderedHashMap<Player, CellSet> bushVisiblePositions;
    // Every cell where a building was seen, to a snapshot of that building as it was seen.
    CellMap<UnitOnBoardPtr> lastKnownBuildings;
    // By instance id, a snapshot of the unit as an opposing side last saw it.
    OrderedHashMap<std::string, UnitOnBoardPtr> lastKnownUnits;
    // By instance id, the cells each living ownerless unit sees.
    OrderedHashMap<std::string, OrderedHashSet<Position>> neutralVision;
    // Per side, the turn in which it last saw each unit (by instance id).
    OrderedHashMap<Player, OrderedHashMap<std::string, int64_t>> lastSeenTurns;
    // The last known cell of each unit, by instance id.
    OrderedHashMap<std::string, Position> lastKnownPositions;

    // --- Built-in cards ---

    // The castle a side gets when it brings none: "Merchant's Stronghold" for player1, "War
    // Bastion" for every other side. A new record on every call.
    static CardModelPtr createDefaultCastleCard(Player player);
    // The plain wall used when placeStartingWalls is given no card.
    static CardModelPtr createFallbackWallCard();

    // --- Board ---

    const Tile* getTile(const Position& position) const { return tiles.get(position); }
    Tile* getTile(const Position& position) { return tiles.get(position); }
    // The bounds of movement, vision and placement: a square of this side.
    int boardSquareSize() const { return std::max(boardWidth, boardHeight); }

    // Twelve walls a side, numbered across both sides (player1_wall_0 ... player2_wall_23),
    // registered directly without the tests of placeUnit.
    void placeStartingWalls(CardModelPtr wallCard = nullptr);
    std::vector<Position> getWallPositions(Player player) const;
    // The side's castle card, or the built-in default for the side when it has none. player1
    // reads player1's card; every other side reads player2's.
    CardModelPtr getCastleCardForPlayer(Player player) const;
    // prefix + "_" + the next number of one counter shared by all prefixes.
    std::string generateInstanceId(std::string_view prefix);
    // A shield's id from the match's own count: "shield_" + the turn + "_" + the count. Two
    // programs of one networked match make the same ids; a clock-made id would differ.
    std::string nextShieldId();
    // Six turns a cycle: (turnNumber - 1) div 6 + 1.
    int64_t cycleNumber() const;
    // Turns 1 to 3 of each six-turn cycle are the Sun phase, the rest the Moon phase.
    bool isSunPhase() const;
    bool isInStartingBase(int row, int col, Player player) const;
    bool isValidSetupPosition(const Position& position, Player player) const;

    // --- Sides ---

    // player1 and player2 from their fields, players 3 to 8 from additionalPlayers; null for no
    // player or a player without a state.
    PlayerState* playerStateOrNull(std::optional<Player> player);
    const PlayerState* playerStateOrNull(std::optional<Player> player) const;
    PlayerState* getOwnerState(std::optional<Player> owner) { return playerStateOrNull(owner); }
    const PlayerState* getOwnerState(std::optional<Player> owner) const { return playerStateOrNull(owner); }
    // The state of currentPlayer, player2's when it has none.
    PlayerState& getCurrentPlayerState();
    const PlayerState& getCurrentPlayerState() const;
    // The sides still in the match, player1 to player8.
    std::vector<Player> activePlayers() const;
    // Their states in the same order; sides without a state are skipped.
    std::vector<PlayerState*> activePlayerStates();
    std::vector<const PlayerState*> activePlayerStates() const;
    // Stores the side's state, brings it back into the match and hands back the units it left
    // behind when it was removed.
    void addPlayer(Player player, PlayerState state);
    // Takes the side out of the match. Its units are removed from the board (despawnUnits) or
    // stay as ownerless units that remember it. Its state stays.
    void removePlayer(Player player, bool despawnUnits = false);
    // The same side (both none included), or two sides with states and equal team ids.
    bool areAllied(std::optional<Player> a, std::optional<Player> b) const;
    // The owner's team id; for an ownerless unit the team id it kept when its side left.
    std::optional<int64_t> effectiveTeamId(const UnitOnBoard& unit) const;
    // Both team ids known and equal; two true neutrals are not allied.
    bool unitsAllied(const UnitOnBoard& a, const UnitOnBoard& b) const;

    // --- Units ---

    // Every unit on the board, in the order placed.
    std::vector<UnitOnBoardPtr> allUnits() const;
    // The units owned by the side; a null side selects the ownerless ones.
    std::vector<UnitOnBoardPtr> getPlayerUnits(std::optional<Player> player) const;
    std::vector<UnitOnBoardPtr> getNeutralUnits() const;
    // The same units without a new list: fn(const UnitOnBoardPtr&) is called for each, in the
    // order placed. fn must not place or remove units (walk a list from allUnits for that).
    template <typename Fn> void forEachUnit(Fn&& fn) const {
        for (const auto& entry : unitsById) {
            fn(entry.second);
        }
    }
    template <typename Fn> void forEachPlayerUnit(std::optional<Player> player, Fn&& fn) const {
        for (const auto& entry : unitsById) {
            if (entry.second->owner == player) {
                fn(entry.second);
            }
        }
    }
    // Whether test(const UnitOnBoard&) holds for some unit of the side; stops at the first.
    template <typename Test> bool anyPlayerUnit(std::optional<Player> player, Test&& test) const {
        for (const auto& entry : unitsById) {
            if (entry.second->owner == player && test(*entry.second)) {
                return true;
            }
        }
        return false;
    }
    // Registers the unit with its footprint anchored at position. Refused (false), changing
    // nothing, when a cell lies off the board square, has no tile or a blocked one, or is
    // taken, or when a unit of the same instance id is already on the board.
    bool placeUnit(UnitOnBoardPtr unit, const Position& position);
    // Moves a unit of the board that has not moved and has a base move above 0. A larger unit
    // may reuse its own cells; a 1 x 1 unit needs an empty cell. Applies the move's statuses.
    // Vision is not recomputed here.
    bool moveUnit(UnitOnBoardPtr unit, const Position& destination);
    // Takes the unit off the board; a unit that is not a building goes to the discard pile of
    // player1 when player1 owned it, else to player2's. A unit that is not on the board changes
    // nothing.
    void removeUnit(UnitOnBoardPtr unit);
    // Moves a unit of the board to a new anchor cell, every cell of its footprint with it; the
    // caller has tested the cells. False, changing nothing, for a unit that is not on the board.
    bool relocateUnit(UnitOnBoardPtr unit, const Position& anchor);
    // Takes the unit off the board and puts its card into its owner's hand, never onto a discard
    // pile. A unit that removeUnit already took off gets its card back from that discard pile.
    // False, changing nothing, without an owner's state, or when the card is in neither place.
    bool returnUnitToHand(UnitOnBoardPtr unit);
    // The owner takes down one of its own "token_wall" walls in the main phase; the refusal
    // text otherwise. No card is discarded.
    std::optional<std::string> demolishWall(UnitOnBoardPtr unit, Player player);
    // A direct attack: the hit and the defender's counter, as the attack plan works them out
    // (double strike, aura damage reductions), both pass the shields first; first strike cancels
    // the counter of a defender it kills.
    // The dead are removed, defender first. False, changing nothing, when the attack is not
    // allowed. Without a manifest the unit's best basic attack is used.
    bool attack(UnitOnBoardPtr attacker, UnitOnBoardPtr defender,
                const std::optional<std::string>& manifest = std::nullopt);
    // Some unit of the side carries a possessed item of that card.
    bool isPossessedItemEquipped(const std::string& cardId, Player player) const;
    // Rebuilds the item layer of every unit with equipped items for the current Sun or Moon
    // phase.
    void recalculateAllUnitBonuses();
    // The card's cost after the passive cost reductions of the side's living units: never below
    // 1 once reduced and never above the printed cost; a card costing less than 1 keeps it.
    int64_t getEffectiveCost(const CardModel& card, Player player) const;
    // Rebuilds the gold-scaling bonuses of the side's units from its gold (player2's gold for
    // every side but player1).
    void refreshGoldScalingForPlayer(Player player);

    // --- Vision and fog of war (game_state_vision.cpp) ---

    // Recomputes what the side sees now and the bushes it sees into, remembers the enemies it
    // makes out (as snapshots, with the turn and cell of the sighting), reveals the enemy traps
    // its trap detectors reach, then rebuilds the ownerless units' sight. The cells are worked
    // out again only when something they depend on changed (the side's units, their sight, the
    // terrain and sight blockers, the phase), and then only from the first unit whose sight
    // changed; the tiles are read again only after noteTerrainChange(). A remembered unit is
    // copied again only when it differs from its snapshot, into that record when nothing else
    // holds it (a held snapshot never changes).
    void calculateVision(Player player);
    // calculateVision for player1 and then player2, with the ownerless units' sight rebuilt
    // once at the end: the same records as the two calls, for less work.
    void calculateVisionForBothSides();
    // What each living ownerless unit sees from its anchor, by instance id, rebuilt from scratch.
    void calculateNeutralVision();
    // Reveals every enemy trap on a cell the side sees within the vision range of one of its
    // trap detectors.
    void calculateTrapVisibility(Player player);

    // In the questions below the enemies of player1 are player2's units and those of every
    // other side player1's; ownerless units count as enemies too.
    OrderedHashSet<Position> getVisiblePositions(Player player) const;
    bool isVisibleTo(const Position& position, Player player) const;
    // Hidden from the viewer by stealth, invisibility or a bush it cannot see into; never from
    // its owner.
    bool isUnitConcealed(const UnitOnBoard& unit, std::optional<Player> viewer) const;
    // The one rule of hidden information: whether the viewer makes the unit out now. Its own
    // units always; any other unit when its anchor cell is in the viewer's sight and it is not
    // concealed from the viewer. Without a viewer (a spectator's "All" view) every unit. Target
    // lists, popups, log lines and the board's layers all ask this.
    bool isUnitSeenBy(const UnitOnBoard& unit, std::optional<Player> viewer) const;
    // Whether something shown at the cell (an effect, a number, a notice), about the unit with
    // that id when one is given, may be shown to the viewer: never about a unit the viewer cannot
    // make out, else when the cell is in the viewer's sight or the unit is the viewer's own.
    // Everything without a viewer.
    bool isCellEventSeenBy(const Position& cell, const std::string* unitId, std::optional<Player> viewer) const;
    // The enemies on cells the side sees that are not concealed from it.
    std::vector<UnitOnBoardPtr> getVisibleEnemyUnits(Player player) const;
    UnitOnBoardPtr getVisibleEnemyChampion(Player player) const;
    // A castle in sight is never concealed.
    UnitOnBoardPtr getVisibleEnemyCastle(Player player) const;
    // The snapshot of the unit as last seen by an opposing side; null when never seen.
    UnitOnBoardPtr getLastKnownUnitState(const std::string& instanceId) const;
    bool hasLastKnownState(const std::string& instanceId) const;
    // The snapshot of the enemy champion (castle) while it is out of sight.
    UnitOnBoardPtr getLastKnownEnemyChampion(Player player) const;
    UnitOnBoardPtr getLastKnownEnemyCastle(Player player) const;
    // The snapshot of the building last seen on the cell; null when none.
    UnitOnBoardPtr getLastKnownBuilding(const Position& position) const;
    // Another side's building is remembered on the cell and the side does not see it now.
    bool isBuildingFogged(const Position& position, Player player) const;
    // "visible", "fogged" (out of sight but remembered) or "unknown".
    std::string getUnitVisibilityState(const UnitOnBoard& unit, Player player) const;
    // A stealthy or invisible unit that its opponent sees through anyway.
    bool isStealthOrInvisibilityRevealed(const UnitOnBoard& unit) const;
    std::optional<int64_t> getUnitLastSeenTurn(const std::string& instanceId, Player player) const;
    // 1.0 for a sighting this turn, fading with its age; 0.0 when never seen.
    double getFoggedUnitConfidence(const std::string& instanceId, Player player) const;
    // The enemies in sight (live), then the living ones seen before (their snapshots).
    std::vector<AIUnitMemory> getKnownEnemyUnitsForAI(Player player) const;
    // The same list into a caller's buffer (cleared first), holding no unit: for callers that
    // read it at once, before the state changes, and ask for it often.
    void collectKnownEnemyUnitsForAI(Player player, std::vector<AIUnitSighting>& into) const;

    // --- Game over ---

    GameOverResult checkGameOver() const;
    bool isGameOver() const;
    std::optional<std::string> getGameOverReason() const;
    std::optional<Player> getWinner() const;

private:
    struct VisionCacheDeleter {
        void operator()(VisionCache* cache) const;
    };
    // Made on the first rebuild of vision.
    VisionCache& visionCache();
    // Brings the sight grid up to date with the tiles and the sight-blocking units.
    void prepareVisionTerrain();
    // The cells, bushes and sightings of one side, on the prepared grid.
    void calculateSideVision(Player player);
    // calculateNeutralVision on the prepared grid.
    void refreshNeutralVision();

    std::unique_ptr<VisionCache, VisionCacheDeleter> m_visionCache;

    void _initializeTiles(const std::optional<nlohmann::ordered_json>& mapJson);
    void installGoldCallbacks();
    // Gold that scales the bonuses of a unit owned by owner.
    int64_t scalingGoldFor(std::optional<Player> owner) const;
    // The unit registered under the unit's id is this very unit.
    bool isOnBoard(const UnitOnBoard& unit) const;
    // Erases the unit's cells and id from both indexes (only entries that point at it).
    void unregister(const UnitOnBoard& unit);
    // Runs onUnitLeftBoard when it is installed.
    void unitLeftBoard() const;
    void registerCells(const UnitOnBoardPtr& unit);
    void logPlacement(const UnitOnBoard& unit) const;
};

} // namespace zd
