/*
 * Holds one match's board and sides together and carries out the changes made to them. A unit on
 * the board is in two indexes, by cell and by id. registerCells and unregister change both, while
 * moveUnit rewrites only the cells, and all three call noteBoardChange as they do so. The cells of
 * a unit are worked out from its position, so its old cells must be cleared before the position
 * changes. Once a unit has gone, unitLeftBoard tells the listener after the indexes are in order.
 * Questions about sides go through playerStateOrNull, which hides that two sides are members and
 * the others sit in a map.
 */
#include "game/game_state.h"

#include "game/core/board/board_layout.h"
#include "game/core/board/board_queries.h"
#include "game/core/board/footprint.h"
#include "game/core/systems/combat_system.h"
#include "game/core/systems/movement_rules.h"
#include "game/day_night_cycle.h"
#include "game/log/game_action_log.h"
#include "platform/log.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <utility>

namespace zd {

namespace {

// The order here is the order in which activePlayers lists the sides, whatever order the active
// set keeps. Its length also sizes the team arrays in isGameOver, so a side left out of this list
// would be passed over by both.
constexpr Player kAllPlayers[] = {Player::player1, Player::player2, Player::player3, Player::player4,
                                  Player::player5, Player::player6, Player::player7, Player::player8};

// plainWall gives this id to the built-in wall and demolishWall tests for it, so a wall placed
// from a card with another id cannot be demolished there.
const char* const kWallTokenCardId = "token_wall";

// Every call parses and allocates a new card, so two calls give two objects even when their
// content is the same. That matters where cards are compared by pointer, as returnUnitToHand does.
CardModelPtr cardFromJson(const Json& json) { return std::make_shared<const CardModel>(CardModel::fromJson(json)); }

// The stats both built-in castles share.
Json castleStats(int64_t visionRange, const char* heroRank, const char* suit) {
    // The object is built anew for each call, so a castle may add its defences or replace a value
    // without touching the other castle.
    return Json{{"hp", 25},
                {"speed", 0},
                {"move", 0},
                {"visionRange", visionRange},
                {"is_structure", true},
                {"skipBattlePhaseTurn", false},
                {"autoNova", false},
                {"canMove", false},
                {"is_castle", true},
                {"isHeroUnit", false},
                {"heroRank", heroRank},
                {"suit", suit},
                {"item_slots", 0},
                {"uses_projectile", false},
                {"highVision", 0},
                {"stealth", false},
                {"stealthVisionRange", 0},
                {"invisibilityVisionRange", 0},
                {"nightVision", false},
                {"width", 1},
                {"height", 1},
                {"canRotate", false},
                {"gold_on_kill", 0},
                {"startingMana", 0},
                {"maximumMana", 0}};
}

// The extra card is stated twice, in the effect's description for the reader and in its value, and
// the two must be changed together.
Json merchantsStronghold() {
    Json stats = castleStats(5, "jack", "diamonds");
    stats["slashDef"] = 3;
    stats["stabDef"] = 3;
    stats["fireDef"] = 4;
    stats["shockDef"] = 4;
    stats["magicDef"] = 5;
    return Json{
        {"id", "castle_jack_diamonds"},
        {"name", "Merchant's Stronghold"},
        {"type", "unit"},
        {"subtype", "castle"},
        {"karma", "neutral"},
        {"cost", 10},
        {"rarity", "legendary"},
        {"suit", "diamonds"},
        {"stats", stats},
        {"effects", Json::array({Json{{"trigger", "on_game_start"},
                                      {"effect", "draw_cards"},
                                      {"description", "Trade Routes: Draw 1 extra card at the start of the game."},
                                      {"value", 1}}})},
        {"description", "A fortified trading post where information flows like gold. The merchants within ensure you "
                        "start each battle well-prepared."},
        {"card_number", "C06/006"},
        {"art", Json{{"imagePath", "assets/card_art/major_arcana/castle_jack_diamonds.jpg"}, {"isTemp", false}}}};
}

// The aura's reach of 2 stands in three places: the description, the target name and the radius.
// The bonus of 1 stands in the description and in the value. A change to one has to be made in the
// others, as nothing here derives them from each other.
Json warBastion() {
    Json stats = castleStats(3, "queen", "clubs");
    stats["slashDef"] = 5;
    stats["stabDef"] = 4;
    stats["crushDef"] = 6;
    stats["fireDef"] = 4;
    stats["poisonDef"] = 4;
    return Json{
        {"id", "castle_queen_clubs"},
        {"name", "War Bastion"},
        {"type", "unit"},
        {"subtype", "castle"},
        {"karma", "black"},
        {"cost", 10},
        {"rarity", "legendary"},
        {"suit", "clubs"},
        {"stats", stats},
        {"effects",
         Json::array({Json{{"trigger", "passive"},
                           {"effect", "aura_manifest_atk"},
                           {"description", "War Banner: Allies within 2 tiles gain +1 Slash/Stab/Crush ATK."},
                           {"target", "nearby_allies_range_2"},
                           {"radius", 2},
                           {"value", Json{{"slashAtk", 1}, {"stabAtk", 1}, {"crushAtk", 1}}}}})},
        {"description",
         "A fortress built for conquest, not defense. Warriors who fight near its walls strike with enhanced fury."},
        {"card_number", "C03/006"},
        {"art", Json{{"imagePath", "assets/card_art/major_arcana/castle_queen_clubs.jpg"}, {"isTemp", false}}}};
}

Json plainWall() {
    // Cost and level are 0 and there are no effects. The vision range of 0 belongs to the card
    // alone: placeStartingWalls passes a range of 1 with each wall it puts up.
    return Json{{"id", kWallTokenCardId},
                {"name", "Wall"},
                {"type", "unit"},
                {"karma", "neutral"},
                {"cost", 0},
                {"rarity", "token"},
                {"stats", Json{{"atk", 0},
                               {"def", 3},
                               {"hp", 10},
                               {"speed", 0},
                               {"move", 0},
                               {"visionRange", 0},
                               {"attackRange", 0},
                               {"level", 0},
                               {"is_structure", true},
                               {"skipBattlePhaseTurn", false},
                               {"autoNova", false},
                               {"canMove", false},
                               {"is_castle", false},
                               {"isHeroUnit", false},
                               {"item_slots", 0},
                               {"uses_projectile", false},
                               {"highVision", 0},
                               {"stealth", false},
                               {"stealthVisionRange", 0},
                               {"invisibilityVisionRange", 0},
                               {"nightVision", false},
                               {"width", 1},
                               {"height", 1},
                               {"canRotate", false},
                               {"gold_on_kill", 0},
                               {"startingMana", 0},
                               {"maximumMana", 0}}},
                {"effects", Json::array()},
                {"description", "A defensive wall that blocks movement and vision."},
                {"card_number", "T005/---"}};
}

// An effect value as a whole number: integers as they are, reals truncated, text parsed (0 when
// it is not a number), anything else 0.
int64_t effectValueAsInt(const std::optional<Json>& value) {
    if (!value) {
        return 0;
    }
    if (value->is_number_integer()) {
        // The JSON library keeps signed and unsigned integers apart, and is_number_integer is true
        // for both, so each is read in its own type before it becomes a signed number.
        return value->is_number_unsigned() ? static_cast<int64_t>(value->get<uint64_t>()) : value->get<int64_t>();
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Truncation goes towards zero: 2.9 gives 2 and -2.9 gives -2. Infinity and NaN are caught
        // first because converting them to an integer is undefined.
        return std::isfinite(number) ? static_cast<int64_t>(std::trunc(number)) : 0;
    }
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        const char* begin = text.data();
        const char* end = begin + text.size();
        // from_chars takes a minus sign but not a plus, so a leading plus is stepped over by hand
        // and "+2" reads as 2.
        if (begin != end && *begin == '+') {
            ++begin;
        }
        int64_t number = 0;
        const auto [last, error] = std::from_chars(begin, end, number);
        // The whole text has to be the number. "12" gives 12, while "1.5" and "3 mana" stop early
        // and give 0. Empty text and a number too large for 64 bits set the error and give 0 as
        // well.
        return error == std::errc() && last == end ? number : 0;
    }
    return 0;
}

// Cards that are not spells never match, whatever the target says. A colour target asks for the
// spell's karma, so a black spell fails "white_spells" but passes "all_spells". An unknown target
// matches nothing, and its effect then lowers no cost.
bool matchesCostReductionTarget(const CardModel& card, const std::string& target) {
    if (card.type != "spell") {
        return false;
    }
    if (target == "white_spells") {
        return card.karma == "white";
    }
    if (target == "black_spells") {
        return card.karma == "black";
    }
    return target == "all_spells" || target == "spells";
}

std::string stateBoolText(bool value) { return value ? "true" : "false"; }

std::string listText(const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : ", ") + items[i];
    }
    return text + "]";
}

std::string mapText(const StatMap& map) {
    std::string text = "{";
    bool first = true;
    for (const auto& [key, value] : map) {
        text += (first ? "" : ", ") + key + ": " + formatNumber(value);
        first = false;
    }
    return text + "}";
}

} // namespace

// Only the first two sides are active from the start; others come in through addPlayer. The tiles
// are built last, from the map when there is one.
GameState::GameState(PlayerState player1, PlayerState player2, std::shared_ptr<SeededRandom> random,
                     std::optional<int> boardWidth, std::optional<int> boardHeight, OptionalJson mapJson)
    : player1(std::move(player1)), player2(std::move(player2)), boardWidth(boardWidth.value_or(kDefaultBoardSize)),
      boardHeight(boardHeight.value_or(kDefaultBoardSize)), random(std::move(random)) {
    // The member has to be asked here, not the parameter of the same name: that one was moved from
    // in the initialiser list and is null by now.
    if (!this->random) {
        logLine("[GameState] Built without a match generator: its random rules will draw nothing");
    }
    activePlayerSet.insert(Player::player1);
    activePlayerSet.insert(Player::player2);
    // Each side gets its entries, those not in play included, so the three maps have a key for
    // every side from the beginning.
    for (Player player : kAllPlayers) {
        visiblePositions.insert_or_assign(player, CellSet{});
        bushVisiblePositions.insert_or_assign(player, CellSet{});
        lastSeenTurns.insert_or_assign(player, OrderedHashMap<std::string, int64_t>{});
    }
    _initializeTiles(mapJson);
    installGoldCallbacks();
}

// The first side gets the Merchant's Stronghold and any other side the War Bastion.
CardModelPtr GameState::createDefaultCastleCard(Player player) {
    return cardFromJson(player == Player::player1 ? merchantsStronghold() : warBastion());
}

CardModelPtr GameState::createFallbackWallCard() { return cardFromJson(plainWall()); }

// The tiles are assigned only once the map has been built completely. If building throws, nothing
// half made is left behind and the built-in layout takes its place.
void GameState::_initializeTiles(const std::optional<nlohmann::ordered_json>& mapJson) {
    if (!mapJson) {
        tiles = createBoardTiles();
        return;
    }
    try {
        tiles = createBoardTilesFromMap(*mapJson);
    } catch (const std::exception& error) {
        // A broken map must not keep the match from starting.
        logLine(std::string("[GameState] Could not build the board from the map: ") + error.what());
        logLine("[GameState] Using the built-in board layout instead");
        tiles = createBoardTiles();
    }
}

// The callbacks capture this object's address and are stored inside the two side states. Assigning
// a new state to a side replaces its callback, so addPlayer calls this again afterwards. Sides
// held in additionalPlayers get no callback here.
void GameState::installGoldCallbacks() {
    player1.onGoldChanged = [this] { refreshGoldScalingForPlayer(Player::player1); };
    player2.onGoldChanged = [this] { refreshGoldScalingForPlayer(Player::player2); };
}

// --- Board ---

void GameState::placeStartingWalls(CardModelPtr wallCard) {
    // One card object serves all the walls of both sides.
    CardModelPtr card = wallCard ? std::move(wallCard) : createFallbackWallCard();
    // The count runs on from the first side to the second instead of starting again. With three
    // wall cells a side, the first side's ids end in 0 to 2 and the second's in 3 to 5.
    int64_t number = 0;
    for (Player player : {Player::player1, Player::player2}) {
        for (const Position& cell : getWallPositions(player)) {
            auto wall = std::make_shared<UnitOnBoard>(
                card, std::string(toString(player)) + "_wall_" + std::to_string(number++), player, cell,
                UnitOptions()
                    .withCategory(UnitCategory::building)
                    .withZIndex(5)
                    .withBlocksMovement(true)
                    .withBlocksVision(true)
                    .withVisionRange(1));
            // This skips the tests of placeUnit: the wall takes its cell whatever tile is there,
            // and would replace the cell entry of a unit already standing on it. The wall cells
            // must therefore be free when this is called.
            registerCells(wall);
        }
    }
}

std::vector<Position> GameState::getWallPositions(Player player) const { return zd::getWallPositions(player); }

CardModelPtr GameState::getCastleCardForPlayer(Player player) const {
    // A side without a castle card of its own gets a built-in one, made afresh on every call and
    // not stored in the side.
    const CardModelPtr& card = player == Player::player1 ? player1.castleCard : player2.castleCard;
    return card ? card : createDefaultCastleCard(player);
}

std::string GameState::generateInstanceId(std::string_view prefix) {
    // One counter serves every prefix, so no number is handed out twice while it runs on. With the
    // counter at 4, the prefix "ghost" gives "ghost_5" and the next call ends in 6 whatever its
    // prefix.
    ++instanceIdCounter;
    return std::string(prefix) + "_" + std::to_string(instanceIdCounter);
}

std::string GameState::nextShieldId() {
    // The counter alone tells the ids apart, as it is not restarted when the turn changes; the
    // turn number is only added to the text. In turn 3 with the counter at 7 the id is
    // "shield_3_8".
    ++shieldIdCounter;
    return "shield_" + std::to_string(turnNumber) + "_" + std::to_string(shieldIdCounter);
}

int64_t GameState::cycleNumber() const { return zd::cycleNumber(turnNumber); }

bool GameState::isInStartingBase(int row, int col, Player player) const {
    return isInDeploymentZone(Position(row, col), player);
}

bool GameState::isValidSetupPosition(const Position& position, Player player) const {
    return zd::isValidSetupPosition(unitsByCell, player, position, tiles);
}

// --- Sides ---

PlayerState* GameState::playerStateOrNull(std::optional<Player> player) {
    // The lookup is written once, in the const version. Casting the const away is allowed because
    // this overload is only called on an object that is not const.
    return const_cast<PlayerState*>(std::as_const(*this).playerStateOrNull(player));
}

const PlayerState* GameState::playerStateOrNull(std::optional<Player> player) const {
    // No player means a neutral owner, which has no state. A side beyond the second that was never
    // added gives null too, so callers have to test the result.
    if (!player) {
        return nullptr;
    }
    switch (*player) {
    case Player::player1:
        return &player1;
    case Player::player2:
        return &player2;
    default:
        return additionalPlayers.get(*player);
    }
}

PlayerState& GameState::getCurrentPlayerState() {
    PlayerState* state = playerStateOrNull(currentPlayer);
    // A reference must lead somewhere, so the second side stands in when the current player has no
    // state. Code that needs to tell the two cases apart should ask playerStateOrNull.
    return state != nullptr ? *state : player2;
}

const PlayerState& GameState::getCurrentPlayerState() const {
    const PlayerState* state = playerStateOrNull(currentPlayer);
    return state != nullptr ? *state : player2;
}

std::vector<Player> GameState::activePlayers() const {
    std::vector<Player> result;
    result.reserve(activePlayerSet.size());
    // Walking the fixed list and not the set gives the same order for the same sides, however they
    // were added.
    for (Player player : kAllPlayers) {
        if (activePlayerSet.contains(player)) {
            result.push_back(player);
        }
    }
    return result;
}

std::vector<PlayerState*> GameState::activePlayerStates() {
    std::vector<PlayerState*> result;
    for (Player player : activePlayers()) {
        // A side that is marked active but has no state is left out, so this list can be shorter
        // than activePlayers. The pointers lead into this object and own nothing.
        if (PlayerState* state = playerStateOrNull(player)) {
            result.push_back(state);
        }
    }
    return result;
}

std::vector<const PlayerState*> GameState::activePlayerStates() const {
    std::vector<const PlayerState*> result;
    for (Player player : activePlayers()) {
        if (const PlayerState* state = playerStateOrNull(player)) {
            result.push_back(state);
        }
    }
    return result;
}

void GameState::addPlayer(Player player, PlayerState state) {
    if (player == Player::player1) {
        player1 = std::move(state);
    } else if (player == Player::player2) {
        player2 = std::move(state);
    } else {
        additionalPlayers.insert_or_assign(player, std::move(state));
    }
    if (player == Player::player1 || player == Player::player2) {
        // A new state of a standard side still refreshes gold scaling when its gold changes.
        installGoldCallbacks();
    }
    activePlayerSet.insert(player);
    visiblePositions.insert(player, CellSet{});
    bushVisiblePositions.insert(player, CellSet{});
    // Takes back the units that removePlayer left on the board for this side. Their owner is set
    // again and the remembered owner and team are cleared, so from here on their team comes from
    // the side's new state.
    forEachUnit([this, player](const UnitOnBoardPtr& unit) {
        if (unit->detachedOwner == player) {
            noteBoardChange();
            unit->owner = player;
            unit->detachedOwner.reset();
            unit->detachedTeamId.reset();
        }
    });
}

// The side leaves play in one of two ways: its units are taken off the board, or they stay without
// an owner and remember whose they were. The side's state is not erased, only its place in the
// active set, so playerStateOrNull still finds it.
void GameState::removePlayer(Player player, bool despawnUnits) {
    const PlayerState* state = playerStateOrNull(player);
    const std::optional<int64_t> teamId = state ? std::optional<int64_t>(state->teamId) : std::nullopt;
    // The list is taken before the loop because both branches change what it was made from: one
    // erases from the indexes, the other clears the owner that the search goes by.
    const auto units = getPlayerUnits(player);
    for (const auto& unit : units) {
        if (despawnUnits) {
            unregister(*unit);
        } else {
            // The owner and team are noted before the owner is cleared. The team lets
            // effectiveTeamId still answer for the unit, and the owner lets addPlayer find it
            // again.
            unit->detachedOwner = player;
            unit->detachedTeamId = teamId;
            unit->owner.reset();
            noteBoardChange();
        }
    }
    activePlayerSet.erase(player);
    // The listener hears once for the whole group, after the last unit and the side itself are
    // out. Units that stay behind detached do not count as having left.
    if (despawnUnits && !units.empty()) {
        unitLeftBoard();
    }
}

bool GameState::areAllied(std::optional<Player> a, std::optional<Player> b) const {
    // Equal arguments are allied without a look at any state, and that includes two missing
    // owners. A missing owner against a real side is never allied, because it has no state.
    // unitsAllied is stricter about units nobody owns.
    if (a == b) {
        return true;
    }
    const PlayerState* stateA = playerStateOrNull(a);
    const PlayerState* stateB = playerStateOrNull(b);
    return stateA != nullptr && stateB != nullptr && stateA->teamId == stateB->teamId;
}

// An owned unit follows its side's present team, so a change of the side's team reaches its units
// at once. An unowned unit has the team it was detached with, or none if it never belonged to a
// side.
std::optional<int64_t> GameState::effectiveTeamId(const UnitOnBoard& unit) const {
    if (unit.owner) {
        const PlayerState* state = playerStateOrNull(unit.owner);
        return state ? std::optional<int64_t>(state->teamId) : std::nullopt;
    }
    return unit.detachedTeamId;
}

bool GameState::unitsAllied(const UnitOnBoard& a, const UnitOnBoard& b) const {
    if (a.owner && a.owner == b.owner) {
        // One side: both team ids are its own, known when it has a state.
        return playerStateOrNull(a.owner) != nullptr;
    }
    // Here the teams decide, so a detached unit still counts as allied with the sides of its old
    // team. Two neutral units that never had a team are not allied: no team is known for either,
    // and both must be.
    const auto teamA = effectiveTeamId(a);
    const auto teamB = effectiveTeamId(b);
    return teamA && teamB && *teamA == *teamB;
}

// --- Units ---

std::vector<UnitOnBoardPtr> GameState::allUnits() const {
    // The result is a list of its own that shares ownership of the units, so a caller may change
    // the board while walking it.
    std::vector<UnitOnBoardPtr> result;
    result.reserve(unitsById.size());
    for (const auto& [id, unit] : unitsById) {
        result.push_back(unit);
    }
    return result;
}

std::vector<UnitOnBoardPtr> GameState::getPlayerUnits(std::optional<Player> player) const {
    // Asked many times a move: room for every unit is made at once rather than grown a unit at a
    // time (the units of one side are about half of them).
    std::vector<UnitOnBoardPtr> result;
    result.reserve(unitsById.size());
    forEachPlayerUnit(player, [&result](const UnitOnBoardPtr& unit) { result.push_back(unit); });
    return result;
}

std::vector<UnitOnBoardPtr> GameState::getNeutralUnits() const { return getPlayerUnits(std::nullopt); }

bool GameState::isOnBoard(const UnitOnBoard& unit) const {
    const UnitOnBoardPtr* registered = unitsById.get(unit.instanceId);
    // The object itself is compared, not just its id. A copy that carries the same id is not on
    // the board.
    return registered != nullptr && registered->get() == &unit;
}

// The caller has to hold a shared pointer to the unit: the indexes may own the last other ones,
// and the unit would be gone while it is still read here.
void GameState::unregister(const UnitOnBoard& unit) {
    noteBoardChange();
    // The cells come from the unit's present position and size, so neither may change before this
    // runs. An entry that names another unit is left alone.
    for (const Position& cell : unit.getOccupiedPositions()) {
        const UnitOnBoardPtr* registered = unitsByCell.get(cell);
        if (registered != nullptr && registered->get() == &unit) {
            unitsByCell.erase(cell);
        }
    }
    if (isOnBoard(unit)) {
        unitsById.erase(unit.instanceId);
    }
}

// Makes no test of its own: entries already on these cells or under this id are replaced. Callers
// check first or accept that.
void GameState::registerCells(const UnitOnBoardPtr& unit) {
    noteBoardChange();
    for (const Position& cell : unit->getOccupiedPositions()) {
        unitsByCell.insert_or_assign(cell, unit);
    }
    unitsById.insert_or_assign(unit->instanceId, unit);
}

int64_t GameState::scalingGoldFor(std::optional<Player> owner) const {
    return owner == Player::player1 ? player1.gold : player2.gold;
}

bool GameState::placeUnit(UnitOnBoardPtr unit, const Position& position) {
    // An id that is already registered is refused, so a unit on the board cannot be placed a
    // second time. moveUnit and relocateUnit are the ways to shift it.
    if (!unit || unitsById.contains(unit->instanceId)) {
        return false;
    }
    // Every cell is tested before anything changes, so a refused placement leaves the unit
    // where it was. A side below 1 counts as 1: a unit changed in code to cover no cell would
    // otherwise skip every test here and still be registered on its anchor.
    const int width = footprintSide(unit->width);
    const int height = footprintSide(unit->height);
    const int size = boardSquareSize();
    for (const Position& cell : computeFootprint(position, width, height)) {
        if (cell.row < 0 || cell.row >= size || cell.col < 0 || cell.col >= size) {
            return false;
        }
        const Tile* tile = tiles.get(cell);
        if (tile == nullptr || !tile->canBeEntered() || unitsByCell.contains(cell)) {
            return false;
        }
    }
    unit->position = position;
    unit->hasLeftBoard = false;
    // The stored size is raised to match what was tested above, and this must come before
    // registerCells, which reads the unit's own size to find its cells.
    unit->width = std::max<int64_t>(unit->width, 1);
    unit->height = std::max<int64_t>(unit->height, 1);
    registerCells(unit);
    // Gold changes refresh only the units on the board at that moment, so a unit that arrives
    // later has to catch up with its side's gold here.
    if (unit->owner) {
        unit->refreshGoldScalingBonuses(scalingGoldFor(unit->owner));
    }
    logPlacement(*unit);
    return true;
}

void GameState::logPlacement(const UnitOnBoard& unit) const {
    // Building these lines formats lists and numbers, which is wasted work on every placement when
    // nobody listens to the log.
    if (!logListening()) {
        return;
    }
    logLine("[GameState] === ATTACK CAPABILITY DEBUG ===");
    logLine("[GameState] Placed unit: " + unit.card->name);
    logLine("[GameState]   attackRange: " + formatNumber(unit.attackRange));
    logLine("[GameState]   basicAttackManifests: " + listText(unit.basicAttackManifests));
    logLine("[GameState]   hasManifestStats: " + stateBoolText(unit.hasManifestStats()));
    logLine("[GameState]   currentManifestAtk: " + mapText(unit.manifestAtk));
    if (!unit.basicAttackManifests.empty()) {
        logLine("[GameState]   Manifest ATK values:");
        for (const auto& manifest : unit.basicAttackManifests) {
            logLine("[GameState]     - " + manifest + ": " + formatNumber(unit.getEffectiveManifestAtk(manifest)));
        }
    }
    logLine("[GameState]   ✓ canDeclareAttacks: " + stateBoolText(unit.canDeclareAttacks()));
    logLine("[GameState] === END DEBUG ===");
}

bool GameState::moveUnit(UnitOnBoardPtr unit, const Position& destination) {
    // Only a unit of this board can move: moving any other would enter cells of a unit the id
    // index does not know.
    if (!unit || !isOnBoard(*unit) || unit->hasMoved || unit->move <= 0) {
        return false;
    }
    const Tile* destinationTile = tiles.get(destination);
    if (destinationTile == nullptr) {
        return false;
    }
    const int size = boardSquareSize();
    if (unit->width > 1 || unit->height > 1) {
        // A larger unit needs every cell of its new footprint inside the board, enterable and
        // free. Until the last cell has passed nothing is changed, so a refusal leaves the unit as
        // it was.
        for (const Position& cell :
             computeFootprint(destination, static_cast<int>(unit->width), static_cast<int>(unit->height))) {
            if (cell.row < 0 || cell.row >= size || cell.col < 0 || cell.col >= size) {
                return false;
            }
            const Tile* tile = tiles.get(cell);
            if (tile == nullptr || !tile->canBeEntered()) {
                return false;
            }
            const UnitOnBoardPtr* occupant = unitsByCell.get(cell);
            // The unit's own cells do not block it. A unit two cells wide that shifts by one
            // overlaps its old place and would otherwise never get through.
            if (occupant != nullptr && (*occupant)->instanceId != unit->instanceId) {
                return false;
            }
        }
    } else {
        const UnitOnBoardPtr* occupant = unitsByCell.get(destination);
        if (!validateMoveToTile(size, *destinationTile, occupant ? occupant->get() : nullptr, *unit).isValid) {
            return false;
        }
    }

    noteBoardChange();
    // The old cells are cleared while the position is still the old one, then the position
    // changes, and the same call below gives the new cells. In another order the old entries would
    // stay behind and block cells where nobody stands.
    for (const Position& cell : unit->getOccupiedPositions()) {
        const UnitOnBoardPtr* registered = unitsByCell.get(cell);
        if (registered != nullptr && registered->get() == unit.get()) {
            unitsByCell.erase(cell);
        }
    }
    unit->position = destination;
    for (const Position& cell : unit->getOccupiedPositions()) {
        unitsByCell.insert_or_assign(cell, unit);
    }
    unit->hasMoved = true;

    // The statuses follow from the tile under the anchor, also for a unit that covers several.
    // They are added first and removed afterwards, so one named in both lists ends up absent;
    // removal takes out every copy of it.
    const StatusUpdate update = getStatusUpdateAfterMove(*unit, *destinationTile, tiles);
    for (const auto& status : update.statusesToAdd) {
        unit->addStatusEffect(status);
    }
    for (const auto& status : update.statusesToRemove) {
        auto& statuses = unit->statusEffects;
        statuses.erase(std::remove(statuses.begin(), statuses.end(), status), statuses.end());
    }
    return true;
}

void GameState::removeUnit(UnitOnBoardPtr unit) {
    // Removing a unit twice must not put its card on the discard pile twice.
    if (!unit || !isOnBoard(*unit)) {
        return;
    }
    unregister(*unit);
    unit->hasLeftBoard = true;
    // Buildings such as walls leave no card behind; any other unit's card goes to a discard pile.
    if (unit->category != UnitCategory::building) {
        // returnUnitToHand chooses the pile by this same test to find the card again, so the two
        // have to be changed together.
        PlayerState& side = unit->owner == Player::player1 ? player1 : player2;
        side.discardPile.push_back(unit->card);
    }
    // The listener comes last and sees the finished state: both indexes cleared, the flag set and
    // the card on its pile.
    unitLeftBoard();
}

void GameState::unitLeftBoard() const {
    if (onUnitLeftBoard) {
        onUnitLeftBoard();
    }
}

bool GameState::relocateUnit(UnitOnBoardPtr unit, const Position& anchor) {
    if (!unit || !isOnBoard(*unit)) {
        return false;
    }
    // A forced shift that tests neither the board edge, the tile nor other units, and leaves
    // hasMoved alone; the caller answers for the anchor. The unit is taken out under its old
    // position and entered under the new one, as the cells depend on it.
    unregister(*unit);
    unit->position = anchor;
    registerCells(unit);
    return true;
}

// Works in two cases. A unit still on the board leaves it and its card goes straight to the hand,
// past the discard pile. For a unit already gone, the card is fetched from the pile, and the call
// fails when it is not there, as after a building's removal.
bool GameState::returnUnitToHand(UnitOnBoardPtr unit) {
    if (!unit || !unit->owner) {
        return false;
    }
    PlayerState* owner = playerStateOrNull(unit->owner);
    if (owner == nullptr) {
        return false;
    }
    const bool wasOnBoard = isOnBoard(*unit);
    if (wasOnBoard) {
        unregister(*unit);
        unit->hasLeftBoard = true;
    } else {
        // The pile removeUnit used; the card comes back from it so it is never in two places.
        PlayerState& side = unit->owner == Player::player1 ? player1 : player2;
        auto& pile = side.discardPile;
        // The search starts at the back, so the latest discard is taken when the same card lies
        // there more than once. Card pointers are compared, not ids, so a separately built card of
        // the same kind does not match.
        const auto found = std::find(pile.rbegin(), pile.rend(), unit->card);
        if (found == pile.rend()) {
            return false;
        }
        // The base of a reverse iterator is one place past the element it names, hence the extra
        // step. In a pile A, B, C with B found, found.base() is C and next(found).base() is B.
        pile.erase(std::next(found).base());
    }
    owner->hand.push_back(unit->card);
    if (wasOnBoard) {
        unitLeftBoard();
    }
    return true;
}

// The return value is the reason for a refusal; an empty one means the wall is gone. A null unit
// is answered like a wall of another side, and nothing changes until all three tests have passed.
std::optional<std::string> GameState::demolishWall(UnitOnBoardPtr unit, Player player) {
    if (!unit || unit->owner != player) {
        return "Not your wall";
    }
    if (unit->card->id != kWallTokenCardId) {
        return "Not a wall";
    }
    if (phase != GamePhase::mainPhase) {
        return "Can only demolish during Main Phase";
    }
    unregister(*unit);
    unitLeftBoard();
    // Leaving the indexes does not alter the unit's position, so it can still be read for the
    // message.
    const std::string message = "Wall demolished at " + unit->position.toString();
    messages.push_back(message);
    if (structuredLog) {
        structuredLog->log(ActionCategory::other, message,
                           GameActionOptions().withIsPlayer1(player == Player::player1));
    }
    return std::nullopt;
}

// Adds up the reductions from the passive effects of the side's living units, then applies the sum
// once. Several units with the same effect therefore stack.
int64_t GameState::getEffectiveCost(const CardModel& card, Player player) const {
    int64_t reduction = 0;
    forEachPlayerUnit(player, [&](const UnitOnBoardPtr& unit) {
        if (unit->currentHp <= 0) {
            return;
        }
        // Asked for every card in hand on each look at it: the names are compared as views,
        // which test the length before the letters.
        using namespace std::string_view_literals;
        for (const auto& effect : unit->card->effects) {
            if (std::string_view(effect.trigger) != "passive"sv) {
                continue;
            }
            const std::string_view name = effect.effect;
            // This effect needs no target and applies to every spell with its value as signed. The
            // other kind below requires a target and takes the size of its value without the sign,
            // so -2 and 2 both lower the cost by 2.
            if (name == "spell_cost_reduction"sv && std::string_view(card.type) == "spell"sv) {
                reduction += effectValueAsInt(effect.value);
            } else if (name == "cost_reduction"sv && effect.target &&
                       matchesCostReductionTarget(card, *effect.target)) {
                reduction += std::llabs(effectValueAsInt(effect.value));
            }
        }
    });
    // Effects can only lower a cost: a sum of 0 or less leaves it as it is. A free card returns
    // here too, since the lower bound of 1 below would make it cost something and would lie above
    // the upper bound.
    if (reduction < 1 || card.cost < 1) {
        return card.cost;
    }
    // A reduced card still costs at least 1. Cost 5 with a reduction of 2 gives 3; cost 3 with a
    // reduction of 5 gives -2, which is raised to 1.
    return std::clamp<int64_t>(card.cost - reduction, 1, card.cost);
}

bool GameState::attack(UnitOnBoardPtr attacker, UnitOnBoardPtr defender, const std::optional<std::string>& manifest) {
    // A refused attack changes nothing. The true at the end says that the attack took place, not
    // that anyone fell.
    if (!attacker || !defender || !canAttack(*attacker, *defender)) {
        return false;
    }
    // The same damage steps as the forecast and the animated attack.
    strikeAsPlanned(*attacker, *defender, planAttack(*attacker, *defender, manifest));

    // Both units are looked at, the defender first, because either may be down to no hit points.
    // removeUnit then sees to the board, the discard pile and the listener.
    if (defender->currentHp < 1) {
        removeUnit(defender);
    }
    if (attacker->currentHp < 1) {
        removeUnit(attacker);
    }
    return true;
}

bool GameState::isPossessedItemEquipped(const std::string& cardId, Player player) const {
    // Only items worn by this side's units are searched, and one match is enough. An item with the
    // right id but no item settings, or without the possessed mark, does not count.
    return anyPlayerUnit(player, [&cardId](const UnitOnBoard& unit) {
        return std::any_of(unit.equippedItems.begin(), unit.equippedItems.end(), [&cardId](const auto& slot) {
            const CardModelPtr& item = slot.second.card;
            return item->id == cardId && item->item_config && item->item_config->possessed;
        });
    });
}

bool GameState::isSunPhase() const { return zd::isSunPhase(turnNumber); }

void GameState::recalculateAllUnitBonuses() {
    // The phase is the same for all units, so it is worked out once. Units without slots or
    // without any item are skipped and keep the bonuses they have.
    const bool sun = isSunPhase();
    forEachUnit([sun](const UnitOnBoardPtr& unit) {
        if (unit->hasItemSlots() && !unit->equippedItems.empty()) {
            unit->recalculateItemBonuses(sun);
        }
    });
}

// Runs whenever the gold of one of the two standard sides changes, through the callbacks set in
// installGoldCallbacks. The gold is read once and passed to each unit of the side.
void GameState::refreshGoldScalingForPlayer(Player player) {
    const int64_t gold = scalingGoldFor(player);
    forEachPlayerUnit(player, [gold](const UnitOnBoardPtr& unit) { unit->refreshGoldScalingBonuses(gold); });
}

// --- Game over ---

GameOverResult GameState::checkGameOver() const { return checkGameOverForPlayers(activePlayerStates()); }

// The rule of checkGameOver without its sentence or any allocation: the match loop and the
// computer ask this after nearly every step.
bool GameState::isGameOver() const {
    // Each side adds at most one team, so arrays as long as the list of sides cannot overflow.
    // Only the first entries up to the counts are filled; the zeros after them are not teams.
    std::array<int64_t, std::size(kAllPlayers)> inPlay{};
    std::array<int64_t, std::size(kAllPlayers)> standing{};
    std::size_t inPlayCount = 0;
    std::size_t standingCount = 0;
    // Counts a team once, however many sides it has, by searching only the filled part of the
    // array.
    const auto addTeam = [](auto& teams, std::size_t& count, int64_t team) {
        if (std::find(teams.begin(), teams.begin() + count, team) == teams.begin() + count) {
            teams[count++] = team;
        }
    };
    for (Player player : kAllPlayers) {
        if (!activePlayerSet.contains(player)) {
            continue;
        }
        const PlayerState* side = playerStateOrNull(player);
        if (side == nullptr) {
            continue;
        }
        addTeam(inPlay, inPlayCount, side->teamId);
        if (!sideDefeated(*side)) {
            addTeam(standing, standingCount, side->teamId);
        }
    }
    // The match ends when at most one team still stands, which includes none. With teams 1, 1 and
    // 2 in play, the loss of one side of team 1 leaves two teams standing and play goes on; the
    // loss of team 2's side leaves one and ends it. With a single team in play it never ends, as
    // there is nobody to beat.
    return inPlayCount > 1 && standingCount <= 1;
}

// This and getWinner each work out the full result again, so a caller that wants both should call
// checkGameOver once, and one that needs only a yes or no should ask isGameOver.
std::optional<std::string> GameState::getGameOverReason() const { return checkGameOver().reason; }

std::optional<Player> GameState::getWinner() const { return checkGameOver().winner; }

} // namespace zd
