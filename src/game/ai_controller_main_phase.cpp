// The computer's main-phase steps that put things on the board: freeing units walled into the
// deployment zone, summoning units, equipping items and setting traps. Each goes through the
// match's GameManager as a human's play would, and tells a network peer of every action only
// once it has succeeded.

#include "game/ai/ai_card_evaluator.h"
#include "game/ai/ai_decision_logger.h"
#include "game/ai/ai_tactics.h"
#include "game/ai_controller.h"
#include "game/core/board/board_queries.h"
#include "game/core/board/footprint.h"
#include "game/core/systems/trap_placement.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "platform/number_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zd {

namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

// Walls are recognised by exact equality with this card id, so _tryDemolishWalls passes over a
// unit with another id even if it blocks movement.
constexpr const char* kWallCardId = "token_wall";
// The pause between starting a play and resolving it, after the screen has shown it.
constexpr int64_t kResolvePauseMs = 200;
// The activation's lines of the summons, walls, items and traps.
const std::string kActivationFailed = "  -> Activation failed: ";
const std::string kActivationStarted = "  -> Activation started, waiting for display...";
// Plays of each kind per main phase.
constexpr int kMaxItemsPerTurn = 2;
// Both limits count successes only: a refused play, or an item turned down by the roll, uses up no
// slot, so later cards of the same kind still get their turn.
constexpr int kMaxTrapsPerTurn = 2;
// The columns of the starting wall row in front of a deployment zone.
constexpr int kWallRowFirstCol = 5;
// Both ends are included, so the row scan looks at five columns, 5 to 9.
constexpr int kWallRowLastCol = 9;

// The board is square and counted from zero: with a bound of 15, row 14 is inside and row 15 is
// not. The reachability walk relies on this test before it turns a cell into an unsigned index.
bool insideBoard(const Position& cell, int bound) {
    return cell.row >= 0 && cell.col >= 0 && cell.row < bound && cell.col < bound;
}

// An empty cell is absent from the map and does not block. A unit that is found is dereferenced at
// once, so the map must not hold null units.
bool blocksMovementAt(const GameState& state, const Position& cell) {
    const UnitPtr* standing = state.unitsByCell.get(cell);
    return standing && (*standing)->blocksMovement;
}

// A missing card, missing stats and a missing move value all count as 0, which the demolition step
// reads as a unit that cannot walk and need not be freed.
int64_t moveOf(const CardModel* card) { return card && card->stats ? card->stats->move.value_or(0) : 0; }

bool isMultiCell(const UnitOnBoard& unit) { return unit.width > 1 || unit.height > 1; }

std::string unitName(const UnitOnBoard& unit) { return unit.card ? unit.card->name : unit.instanceId; }

// The first place of this very card in the hand; -1 when it is not there.
int64_t handIndexOf(const PlayerState& own, const CardModelPtr& card) {
    // This compares pointers, not card ids, so two copies of one card in the hand are told apart
    // and a peer is given the place of the copy that was really played.
    const auto found = std::find(own.hand.begin(), own.hand.end(), card);
    return found == own.hand.end() ? -1 : static_cast<int64_t>(found - own.hand.begin());
}

std::string lowered(std::string text) {
    // The unsigned char parameter matters: std::tolower has undefined behaviour for negative
    // values other than EOF, which a plain char outside ASCII may be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// What an item card is, by its slot type and subtype; a card can be several or none.
struct ItemKinds {
    bool weapon = false;
    bool armour = false;
    bool consumable = false;
};

// The slot type must match the whole word, while the subtype need only contain it: a subtype of
// "Heavy Weapon" makes a weapon, a slot type of the same text does not. Case is ignored in both.
// Consumables are known by subtype alone.
ItemKinds itemKindsOf(const CardModel& item) {
    const std::string slot =
        item.item_config && item.item_config->slot_type ? lowered(*item.item_config->slot_type) : std::string();
    const std::string subtype = item.subtype ? lowered(*item.subtype) : std::string();
    ItemKinds kinds;
    kinds.weapon = slot == "weapon" || subtype.find("weapon") != std::string::npos;
    kinds.armour = slot == "armor" || subtype.find("armor") != std::string::npos;
    kinds.consumable = subtype.find("consumable") != std::string::npos;
    return kinds;
}

Player opponentOf(Player player) { return player == Player::player1 ? Player::player2 : Player::player1; }

// A champion that still stands on the board.
UnitPtr championOnBoard(const GameState& state, Player player) {
    const PlayerState* side = state.playerStateOrNull(player);
    if (!side || !side->championUnit || side->championUnit->currentHp <= 0) {
        return nullptr;
    }
    // Having health left is not enough: the champion must also be registered under its id as this
    // very object. A champion taken off the register, or replaced there by another object, yields
    // null, and the trap scoring then leaves its distance terms out.
    const UnitPtr* registered = state.unitsById.get(side->championUnit->instanceId);
    return registered && *registered == side->championUnit ? side->championUnit : nullptr;
}

// A card that states no tile list gives nullopt, which is kept apart from a list that is present
// but empty; getValidTrapPositions receives the two as different arguments.
std::optional<std::vector<TileType>> allowedTrapTiles(const CardModel& trap) {
    if (!trap.trap_config || !trap.trap_config->allowed_tiles) {
        return std::nullopt;
    }
    std::vector<TileType> allowed;
    for (const std::string& name : *trap.trap_config->allowed_tiles) {
        // An unknown tile name becomes grass instead of being dropped, so a misspelt entry in the
        // card data allows grass tiles.
        allowed.push_back(tileTypeFromName(name).value_or(TileType::grass));
    }
    return allowed;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        // The separator goes in only once there is text before it, so {"a", "b"} with ", " gives
        // "a, b", with nothing leading or trailing.
        if (!text.empty()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

} // namespace

// --- Wall demolition ---

bool AIController::_canReachPosition(const Position& from, const Position& goal, const GameState& state, int64_t height,
                                     int64_t width) {
    // The walk is breadth first from the start over the eight neighbours. It answers only whether
    // a route exists, ignoring the unit's move value and the number of steps. A start equal to the
    // goal succeeds before any cell is tested.
    if (from == goal) {
        return true;
    }
    // Sizes of zero or less count as one cell, just as 1 by 1 does; only a width of 2 or more, or
    // a height above 1, brings in the footprint test.
    const bool multiCell = !(width < 2 && height <= 1);
    const int footprintWidth = footprintSide(width);
    const int footprintHeight = footprintSide(height);
    const int bound = state.boardSquareSize();
    // For a larger unit the cell stands for the position handed to computeFootprint, and each
    // covered cell must be on the board and unblocked. The single-cell case needs no bounds test
    // here, because the loop below has already made it.
    const auto passable = [&](const Position& cell) {
        if (!multiCell) {
            return !blocksMovementAt(state, cell);
        }
        const std::vector<Position> footprint = computeFootprint(cell, footprintWidth, footprintHeight);
        return std::all_of(footprint.begin(), footprint.end(), [&](const Position& part) {
            return insideBoard(part, bound) && !blocksMovementAt(state, part);
        });
    };
    // Whether the goal is reached does not depend on the order the cells are tried in, so the
    // walk keeps its visited cells as one flag a cell of the board square and its queue in one
    // list, in the order of Position::allNeighbors.
    static constexpr std::array<std::pair<int, int>, 8> kNeighbours{
        {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}}};
    // This must come before the flags are sized: a negative bound cast to an unsigned size would
    // ask for an enormous array.
    if (bound <= 0) {
        return false;
    }
    // Cells are numbered row by row: with a bound of 15, row 2, column 3 is slot 2 * 15 + 3 = 33.
    // Call it only for cells that passed insideBoard, as a negative coordinate would wrap to a
    // huge index.
    const auto slotOf = [bound](const Position& cell) {
        return static_cast<std::size_t>(cell.row) * static_cast<std::size_t>(bound) +
               static_cast<std::size_t>(cell.col);
    };
    // The flags and the queue are kept from one walk to the next (a walk runs to its end before
    // another starts), so a walk allocates nothing once the first has made room.
    thread_local std::vector<uint8_t> visited;
    thread_local std::vector<Position> queue;
    // assign resets every flag as well as setting the size, so nothing visited in an earlier walk,
    // perhaps on a board of another size, carries over.
    visited.assign(static_cast<std::size_t>(bound) * static_cast<std::size_t>(bound), 0);
    if (insideBoard(from, bound)) {
        visited[slotOf(from)] = 1;
    }
    queue.clear();
    queue.push_back(from);
    // The queue is read by index and its entries are never removed. The current cell is copied out
    // because push_back may move the vector's storage and leave a reference dangling.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const Position current = queue[head];
        // A diagonal step looks only at the cell it lands on, so a unit counts as able to slip
        // between two blockers that touch at their corners.
        for (const auto& [dr, dc] : kNeighbours) {
            const Position next(current.row + dr, current.col + dc);
            if (!insideBoard(next, bound) || visited[slotOf(next)] != 0) {
                continue;
            }
            // An impassable cell stays visited: it is never tried again.
            visited[slotOf(next)] = 1;
            // This test comes before the comparison with the goal, so a goal that is itself
            // blocked, for instance by a wall standing in the gap, is not reachable until the
            // blocker is gone.
            if (!passable(next)) {
                continue;
            }
            if (next == goal) {
                return true;
            }
            queue.push_back(next);
        }
    }
    return false;
}

// Finds the computer's mobile units in the deployment zone that have no route to the exit gap, and
// knocks down its own walls one at a time until each can get out or its list of walls is used up.
// It does nothing outside the main phase. The raw state pointer is used only before the first
// wait; later reads go through gameManager again.
QCoro::Task<void> AIController::_tryDemolishWalls() {
    // Taken before the first suspension and tested after the wait below. The controller may be
    // gone when the coroutine resumes, so no member may be touched until that test has passed.
    const LifeGuard guard = m_life.guard();
    const GameState* state = gameManager.gameState.get();
    if (state == nullptr || state->phase != GamePhase::mainPhase) {
        co_return;
    }
    const auto isOwnWall = [this](const UnitPtr& unit) {
        return unit && unit->owner == aiPlayer && unit->card && unit->card->id == kWallCardId;
    };

    // The units that should be able to walk out of the zone: the larger ones first, as they are
    // the first to be walled in, then the dearer.
    std::vector<UnitPtr> candidates;
    // Only the unit's own position decides whether it is in the zone, not the other cells it
    // covers. A move above 0 also implies a card, since moveOf gives 0 without one; the cost
    // comparison in the sort below depends on that.
    for (const UnitPtr& unit : state->getPlayerUnits(aiPlayer)) {
        if (isInDeploymentZone(unit->position, aiPlayer) && moveOf(unit->card.get()) > 0 &&
            unit->category != UnitCategory::building) {
            candidates.push_back(unit);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const UnitPtr& a, const UnitPtr& b) {
        if (isMultiCell(*a) != isMultiCell(*b)) {
            return isMultiCell(*a);
        }
        return a->card->cost > b->card->cost;
    });

    // This one cell serves twice: as the goal of the reachability test and, through its row, as
    // the place of the wall row scanned below.
    const Position gap = AITactics::deploymentExitGap(aiPlayer);
    for (const UnitPtr& unit : candidates) {
        // The state and the unit's position are read anew at each call, so the answer takes in
        // walls that fell a moment ago. That also lets a unit freed by the demolition for an
        // earlier one be skipped.
        const auto canLeave = [&] {
            return _canReachPosition(unit->position, gap, *gameManager.gameState, unit->height, unit->width);
        };
        if (canLeave()) {
            continue;
        }
        const std::string name = unitName(*unit);
        _log([&] {
            return "[AI] Unit " + name + " at " + unit->position.toString() + " is trapped in deployment zone";
        });

        // The own walls around the unit, then those of the wall row in front of the zone; the
        // nearest to the gap's column fall first.
        std::vector<Position> wallCells;
        // Cells without an own wall are ignored. The duplicate check is needed because a wall can
        // touch several cells of a large unit, and can be both beside the unit and in the wall
        // row.
        const auto addWall = [&](const Position& cell) {
            const UnitPtr* standing = gameManager.gameState->unitsByCell.get(cell);
            if (standing && isOwnWall(*standing) &&
                std::find(wallCells.begin(), wallCells.end(), cell) == wallCells.end()) {
                wallCells.push_back(cell);
            }
        };
        const std::vector<Position> ownCells = unit->getOccupiedPositions();
        for (const Position& occupied : ownCells) {
            for (const Position& next : occupied.allNeighbors()) {
                if (std::find(ownCells.begin(), ownCells.end(), next) == ownCells.end()) {
                    addWall(next);
                }
            }
        }
        for (int col = kWallRowFirstCol; col <= kWallRowLastCol; ++col) {
            addWall(Position(gap.row, col));
        }
        // The sort is stable, so at equal column distance a wall beside the unit stays ahead of
        // one found only in the row scan. With the gap in column 7 and a full wall row alone, the
        // order is 7, 6, 8, 5, 9.
        std::stable_sort(wallCells.begin(), wallCells.end(), [&gap](const Position& a, const Position& b) {
            return std::abs(a.col - gap.col) < std::abs(b.col - gap.col);
        });

        for (const Position& cell : wallCells) {
            // The route is tested again before each wall, so demolition stops as soon as the unit
            // can leave and the remaining walls stay up.
            if (canLeave()) {
                break;
            }
            // The cell is looked up again because the list was made before the earlier demolitions
            // and waits, and it may have emptied since.
            const UnitPtr* standing = gameManager.gameState->unitsByCell.get(cell);
            if (!standing) {
                continue;
            }
            // The pointer is copied because the one found points into the map, whose entry the
            // demolition may remove. The copy also keeps the wall alive for the message that names
            // its instance id.
            const UnitPtr wall = *standing;
            // A result that tests true means the demolition was refused, as with the other
            // GameManager calls here; the next wall is then tried without a message or a delay.
            if (gameManager.demolishWall(wall)) {
                continue;
            }
            _log([&] { return "[AI] Demolished wall at " + cell.toString() + " to free trapped unit " + name; });
            if (onAction) {
                onAction(GameActionMessage({.action = std::string(action_kind::demolishWall),
                                            .position = messagePosition(cell.row, cell.col),
                                            .unitId = wall->instanceId}));
            }
            co_await _delay(config.stepDelayMs);
            if (!_alive(guard, this)) {
                co_return;
            }
        }
    }
}

// --- Summoning ---

QCoro::Task<void> AIController::_trySummonUnits(PlayerState& own) {
    // The steps are filter, order, then for each card check limit, cost and leftover Flow, choose
    // a cell, and play. Since own is a reference read after each wait, the player's state must
    // outlive this coroutine.
    const LifeGuard guard = m_life.guard();
    try {
        // A snapshot: what happens to the hand from here on does not change the list.
        std::vector<CardModelPtr> candidates;
        for (const CardModelPtr& card : own.hand) {
            if (card && card->isUnit()) {
                candidates.push_back(card);
            }
        }
        _log([&] { return "Unit cards in hand: " + std::to_string(candidates.size()); });
        if (candidates.empty()) {
            _log("No unit cards to summon");
            co_return;
        }
        const AIPersonality& shape = personality();
        const EconomyConfig& economy = shape.economy;

        // While Flow is below the holding threshold, the phase goes on only if a dear card can be
        // paid for now. With a threshold of 6 and 4 Flow, a hand of cost-2 units summons nothing,
        // while one payable cost-4 card opens the phase to the cheap cards too.
        if (economy.saveForBigUnits && own.currentFlow < economy.maxFlowToHold) {
            _log([&] {
                return "Saving flow for big units (current: " + std::to_string(own.currentFlow) +
                       ", threshold: " + std::to_string(economy.maxFlowToHold) + ")";
            });
            const GameState& state = *gameManager.gameState;
            const bool bigAffordable = std::any_of(candidates.begin(), candidates.end(), [&](const CardModelPtr& card) {
                // Two different costs are used on purpose: the printed cost decides whether a unit
                // is big, the effective cost whether it can be paid for. A cost-4 unit reduced to
                // 2 still counts as big.
                return card->cost > 3 && state.getEffectiveCost(*card, aiPlayer) <= own.currentFlow;
            });
            if (!bigAffordable) {
                _log("No expensive units affordable, skipping summon phase");
                co_return;
            }
        }

        // In any other mode the candidates keep the order they have in the hand.
        if (config.mode == AIMode::basic) {
            _orderSummonCandidates(candidates);
        } else if (config.mode == AIMode::random) {
            random.shuffle(candidates);
            _log("Shuffled units randomly");
        }

        for (const CardModelPtr& card : candidates) {
            _log([&] { return "Considering " + card->name + " (cost: " + std::to_string(card->cost) + ")..."; });
            // The counter is a member and is not reset here, so summons from an earlier call count
            // toward the limit as well.
            if (unitsSummonedThisTurn >= config.maxUnitsPerTurn) {
                _log(
                    [&] { return "  -> Max units per turn reached (" + std::to_string(config.maxUnitsPerTurn) + ")"; });
                break;
            }
            const GameState& state = *gameManager.gameState;
            // Cost and Flow are read afresh for each card, because a summon earlier in this loop
            // may have changed both.
            const int64_t cost = state.getEffectiveCost(*card, aiPlayer);
            const int64_t flow = own.currentFlow;
            if (flow < cost) {
                _log([&] {
                    return "  -> Cannot afford (need " + std::to_string(cost) + ", have " + std::to_string(flow) + ")";
                });
                continue;
            }
            // Past the first summon of the turn, a cheap unit that would leave much Flow unspent
            // waits for a dearer one.
            if (unitsSummonedThisTurn > 0 && own.maxFlow > 0) {
                // The share is taken of maximum Flow, not of current Flow. With a maximum of 10, 8
                // Flow and a target of 0.8, a cost-2 unit would leave 0.6, more than the 0.2
                // allowed, and is passed over; a cost-7 unit leaves 0.1 and goes ahead.
                const double remaining = static_cast<double>(flow - cost) / static_cast<double>(own.maxFlow);
                if (remaining > 1.0 - economy.flowEfficiencyTarget) {
                    _log([&] {
                        return "  -> Would leave too much flow (efficiency target: " +
                               formatNumber(economy.flowEfficiencyTarget) + ")";
                    });
                    continue;
                }
            }

            std::vector<Position> cells;
            // Units with a placement terrain get their cells from the builder rule, which takes
            // the card's material and terrain list; the others are placed by footprint, with 1 by
            // 1 assumed when the card has no stats.
            if (card->stats && card->stats->hasPlacementTerrain()) {
                const std::vector<std::string>& terrain = *card->stats->placementTerrain;
                const OrderedHashSet<Position> restricted =
                    AITactics::getBuilderPlacementPositions(aiPlayer, state, card->material, terrain);
                // The set is copied into a vector so that the random mode can pick a cell by
                // index.
                cells.assign(restricted.begin(), restricted.end());
                _log([&] {
                    return "  -> Terrain-restricted positions (" + joined(terrain, ",") +
                           "): " + std::to_string(cells.size());
                });
            } else {
                const int64_t height = card->stats ? card->stats->height : 1;
                const int64_t width = card->stats ? card->stats->width : 1;
                cells = AITactics::getValidSummonPositions(state, aiPlayer, height, width);
            }
            _log([&] { return "  -> Valid positions: " + std::to_string(cells.size()); });
            if (cells.empty()) {
                _log("  -> No valid positions available");
                continue;
            }

            std::optional<Position> cell;
            if (config.mode == AIMode::random) {
                cell = cells[static_cast<std::size_t>(random.nextInt(static_cast<int64_t>(cells.size())))];
                _log([&] { return "  -> Random position: " + cell->toString(); });
            } else {
                // The heatmap may be absent, in which case a null pointer is passed. The choice
                // may also come back empty although there are valid cells, and the card is then
                // skipped.
                cell = AITactics::chooseBestSummonPosition(aiPlayer, *card, threatHeatmap ? &*threatHeatmap : nullptr,
                                                           storedPersonality().get(), cells, state);
                _log([&] { return "  -> Best position: " + (cell ? cell->toString() : std::string("null")); });
            }
            if (!cell) {
                continue;
            }

            co_await _delay(config.stepDelayMs);
            if (!_alive(guard, this)) {
                co_return;
            }
            _log([&] { return "  -> SUMMONING " + card->name + " at " + cell->toString(); });
            // Taken after the wait and before the play: the hand may change during either, and the
            // peer's message must carry the place the card held when it was played.
            const int64_t handIndex = handIndexOf(own, card);
            // The inner handler keeps a failure to one card, so the loop goes on with the next;
            // the outer one ends the whole phase. Both check the guard before logging, since an
            // exception can arrive after the controller is gone.
            try {
                const bool resolved = co_await _startAndResolveActivation(
                    card, StartActivationOptions().withTargetPosition(*cell), kActivationFailed, kActivationStarted);
                if (!_alive(guard, this)) {
                    co_return;
                }
                // A refused activation neither raises the turn's count nor reaches the peer; the
                // next candidate is tried.
                if (!resolved) {
                    continue;
                }
                ++unitsSummonedThisTurn;
                _log([&] {
                    return "  -> SUCCESS! Summoned " + std::to_string(unitsSummonedThisTurn) + "/" +
                           std::to_string(config.maxUnitsPerTurn);
                });
                if (onAction) {
                    onAction(GameActionMessage({.action = std::string(action_kind::summon),
                                                .cardIndex = handIndex,
                                                .position = messagePosition(cell->row, cell->col),
                                                .cardId = card->id}));
                }
            } catch (const std::exception& error) {
                if (!guard.isAlive()) {
                    co_return;
                }
                _logError("Exception during summon of " + card->name, error);
            }
        }
        _log([&] {
            return "Summon phase complete. Units summoned this turn: " + std::to_string(unitsSummonedThisTurn);
        });
    } catch (const std::exception& error) {
        if (guard.isAlive()) {
            _logError("Exception during summon phase", error);
        }
    }
}

// Runs one activation in order: start it, wait for the display to finish, pause briefly, resolve.
// It returns true only after a successful resolution. False can mean a refusal or a controller
// that has gone, so callers must test _alive before acting on the result.
QCoro::Task<bool> AIController::_startAndResolveActivation(CardModelPtr card, StartActivationOptions options,
                                                           const std::string& failedLine,
                                                           const std::string& startedLine) {
    const LifeGuard guard = m_life.guard();
    // The call hands back the reason for a refusal, and an empty result means success, so the
    // branch taken here is the failing one. The resolution below follows the same convention.
    if (auto refusal = gameManager.startCardActivation(card, std::move(options))) {
        _log([&] { return failedLine + *refusal; });
        co_return false;
    }
    _log(startedLine);
    co_await gameManager.activationManager->waitForDisplayComplete();
    if (!_alive(guard, this)) {
        co_return false;
    }
    co_await _delay(kResolvePauseMs);
    if (!_alive(guard, this)) {
        co_return false;
    }
    if (auto refusal = gameManager.resolveCurrentActivation()) {
        _log([&] { return "  -> Resolution failed: " + *refusal; });
        co_return false;
    }
    co_return true;
}

// Replaces the list with the same cards, highest score first, near ties settled by cost. A score
// is base priority plus role bonus, synergy and stealth modifier: priority 5, a preferred role and
// a synergy of 1.5 with no stealth change give 8.5.
void AIController::_orderSummonCandidates(std::vector<CardModelPtr>& candidates) const {
    const GameState& state = *gameManager.gameState;
    const AIPersonality& shape = personality();
    const CardPreferencesConfig& preferences = shape.cardPreferences;
    const bool cheapFirst = shape.economy.preferCheapUnits;

    // Cards of one id share one synergy entry; the last computed wins.
    std::map<std::string, double> synergies;
    for (const CardModelPtr& card : candidates) {
        synergies[card->id] = AICardEvaluator::evaluateSynergiesForCard(*card, state, aiPlayer);
    }
    const auto synergyOf = [&synergies](const CardModel& card) {
        const auto found = synergies.find(card.id);
        return found == synergies.end() ? 0.0 : found->second;
    };
    const auto scoreOf = [&](const CardModelPtr& held) {
        const CardModel& card = *held;
        const AIRole role = AICardEvaluator::getRole(held);
        double roleBonus = 0.0;
        // The preferred list is asked first, so a role found in both lists gets the bonus and not
        // the penalty.
        if (preferences.isPreferredRole(role)) {
            roleBonus = 2.0;
        } else if (preferences.isAvoidedRole(role)) {
            roleBonus = -2.0;
        }
        return static_cast<double>(AICardEvaluator::getPriority(card)) + roleBonus + synergyOf(card) +
               AICardEvaluator::getStealthContextModifier(card, state, aiPlayer);
    };

    std::vector<std::pair<CardModelPtr, double>> scored;
    scored.reserve(candidates.size());
    // Scores are worked out once for each card before sorting, so that comparisons cost little and
    // a card's score cannot shift during the sort.
    for (const CardModelPtr& card : candidates) {
        scored.emplace_back(card, scoreOf(card));
    }
    // Scores within 0.1 of each other count as equal and leave the choice to the cost.
    const auto comesBefore = [cheapFirst](const std::pair<CardModelPtr, double>& a,
                                          const std::pair<CardModelPtr, double>& b) {
        // The tolerance does not carry over from pair to pair: 7.00 and 7.08 count as equal, as do
        // 7.08 and 7.16, yet 7.16 beats 7.00. This is why std::sort must not be given this
        // comparison.
        if (std::abs(a.second - b.second) > 0.1) {
            return a.second > b.second;
        }
        return cheapFirst ? a.first->cost < b.first->cost : a.first->cost > b.first->cost;
    };
    // An insertion sort: stable and well defined for the tolerant comparison, which is not a
    // strict ordering the standard sorts could rely on; hands are short.
    for (std::size_t i = 1; i < scored.size(); ++i) {
        // Only neighbours are swapped, and only when the later one clearly comes first, so cards
        // equal in both score and cost keep their earlier order.
        for (std::size_t j = i; j > 0 && comesBefore(scored[j], scored[j - 1]); --j) {
            std::swap(scored[j], scored[j - 1]);
        }
    }

    _log("Sorted units by AI priority + personality preferences + synergies");
    candidates.clear();
    // The order's lines are worked out only while someone reads them.
    const bool logging = _logListening();
    for (const auto& [card, score] : scored) {
        // The refill must stay ahead of the logging test: it is the method's result, while the
        // rest of the loop body only builds log text.
        candidates.push_back(card);
        if (!logging) {
            continue;
        }
        const AIRole role = AICardEvaluator::getRole(*card);
        std::string line = "  " + card->name + ": priority=" + std::to_string(AICardEvaluator::getPriority(*card)) +
                           ", role=" + std::string(AIRoleExtension::name(role));
        if (preferences.isPreferredRole(role)) {
            line += " (PREFERRED)";
        }
        if (preferences.isAvoidedRole(role)) {
            line += " (AVOIDED)";
        }
        const double synergy = synergyOf(*card);
        if (synergy > 0) {
            line += ", synergy=+" + formatFixed(synergy, 1);
        }
        _log(line);
    }
}

// --- Items ---

QCoro::Task<void> AIController::_tryPlayItems(PlayerState& own) {
    // Follows the pattern of the summon step, but a card here needs a unit to go to and must also
    // pass a random roll. It relies on own outliving the waits in the same way.
    const LifeGuard guard = m_life.guard();
    try {
        if (gameManager.gameState->isGameOver()) {
            _log("Game is over - skipping item phase");
            co_return;
        }
        std::vector<CardModelPtr> candidates;
        for (const CardModelPtr& card : own.hand) {
            if (card && card->isItem()) {
                candidates.push_back(card);
            }
        }
        _log([&] { return "Item cards in hand: " + std::to_string(candidates.size()); });
        if (candidates.empty()) {
            _log("No items to play");
            co_return;
        }
        const std::vector<UnitPtr> units = gameManager.gameState->getPlayerUnits(aiPlayer);
        // This count is only an early way out when no unit has room. The targets for a given item
        // are asked for separately in the loop, against the board as it then stands.
        const auto withRoom = std::count_if(units.begin(), units.end(), [](const UnitPtr& unit) {
            return unit->itemSlotCount() >= 1 && unit->emptySlotCount() >= 1;
        });
        if (withRoom == 0) {
            _log("No units with empty item slots");
            co_return;
        }
        _log([&] { return "Units with empty item slots: " + std::to_string(withRoom); });

        // The bolder the personality, the likelier it plays an item it can.
        const double chance = personality().strategy.aggressionLevel * 0.3 + 0.5;
        int played = 0;
        for (const CardModelPtr& card : candidates) {
            if (played >= kMaxItemsPerTurn) {
                _log("  -> Max items per turn reached");
                break;
            }
            const GameState& state = *gameManager.gameState;
            const int64_t effective = state.getEffectiveCost(*card, aiPlayer);
            const int64_t equipCost = card->item_config ? card->item_config->equip_cost : 0;
            // An item must be affordable as a whole: with an effective cost of 3 and an equip cost
            // of 1 it needs 4 Flow. A card without item configuration adds no equip cost.
            const int64_t total = effective + equipCost;
            _log([&] {
                return "Considering " + card->name + " (cost: " + std::to_string(card->cost) +
                       ", effective: " + std::to_string(effective) + " + equip: " + std::to_string(equipCost) + " = " +
                       std::to_string(total) + ")...";
            });
            if (own.currentFlow < total) {
                _log([&] {
                    return "  -> Cannot afford (need " + std::to_string(total) + ", have " +
                           std::to_string(own.currentFlow) + ")";
                });
                continue;
            }
            // Without an executor the target list is empty, so the item is skipped just like one
            // that no unit can take.
            const std::vector<UnitPtr> targets = gameManager.itemSystemExecutor
                                                     ? gameManager.itemSystemExecutor->getValidEquipTargets(card)
                                                     : std::vector<UnitPtr>{};
            if (targets.empty()) {
                _log("  -> No valid equip targets for this item");
                continue;
            }
            const UnitPtr target = _selectItemTarget(*card, targets);
            if (!target) {
                _log("  -> No suitable target selected");
                continue;
            }
            _log([&] { return "  -> Selected target: " + unitName(*target); });
            // The roll comes only after cost and target have been settled, so items that cannot be
            // played draw no random number. A roll equal to the chance still plays the item.
            const double roll = random.nextDouble();
            if (roll > chance) {
                _log([&] {
                    return "  -> Decided not to play (" + formatNumber(roll) + " > " + formatNumber(chance) + ")";
                });
                continue;
            }
            _log([&] { return "  -> EQUIPPING " + card->name + " to " + unitName(*target); });
            try {
                co_await _delay(config.stepDelayMs);
                if (!_alive(guard, this)) {
                    co_return;
                }
                const int64_t handIndex = handIndexOf(own, card);
                const bool resolved = co_await _startAndResolveActivation(
                    card, StartActivationOptions().withTargetUnit(target), kActivationFailed, kActivationStarted);
                if (!_alive(guard, this)) {
                    co_return;
                }
                if (!resolved) {
                    continue;
                }
                _log("  -> SUCCESS! Item equipped");
                if (onAction) {
                    onAction(GameActionMessage({.action = std::string(action_kind::equipItem),
                                                .cardIndex = handIndex,
                                                .unitId = target->instanceId,
                                                .cardId = card->id}));
                }
                ++played;
            } catch (const std::exception& error) {
                if (!guard.isAlive()) {
                    co_return;
                }
                _logError("Exception during item equip of " + card->name, error);
            }
        }
        _log([&] { return "Item phase complete. Items played: " + std::to_string(played); });
    } catch (const std::exception& error) {
        if (guard.isAlive()) {
            _logError("Exception during item phase", error);
        }
    }
}

// Adds up points for each target and returns the highest. A hero attacker with two empty slots and
// the nearest enemy 6 cells away scores 15 + 8 + 2 + 4 = 29 for a weapon. Null comes back only for
// an empty target list.
std::shared_ptr<UnitOnBoard> AIController::_selectItemTarget(const CardModel& item,
                                                             const std::vector<UnitPtr>& targets) const {
    if (targets.empty()) {
        return nullptr;
    }
    const ItemKinds kinds = itemKindsOf(item);
    const std::vector<UnitPtr> enemies = gameManager.gameState->getPlayerUnits(opponentOf(aiPlayer));
    std::vector<std::pair<UnitPtr, double>> scored;
    scored.reserve(targets.size());
    for (const UnitPtr& unit : targets) {
        const CardStats* stats = unit->card && unit->card->stats ? &*unit->card->stats : nullptr;
        double score = stats && stats->isHeroUnit ? 15.0 : 10.0;
        // A unit without a card is treated as an attacker, so it can still earn the weapon bonus.
        const AIRole role = unit->card ? AICardEvaluator::getRole(unit->card) : AIRole::attacker;
        if (kinds.weapon && (role == AIRole::attacker || role == AIRole::finisher)) {
            score += 8;
        }
        if (kinds.armour && role == AIRole::defender) {
            score += 8;
        }
        const int64_t printedHp = stats ? stats->hp : 10;
        // The halving is done in floating point, so with a printed 7 the limit is 3.5: 3 health
        // qualifies and 4 does not. Without stats the printed health is taken as 10.
        if (static_cast<double>(unit->currentHp) < static_cast<double>(printedHp) / 2.0 &&
            (kinds.armour || kinds.consumable)) {
            score += 5;
        }
        score += static_cast<double>(unit->emptySlotCount());
        if (kinds.weapon && !enemies.empty()) {
            // The nearest enemy, the later placed of equals, seen or not.
            int nearest = 0;
            bool found = false;
            for (const UnitPtr& enemy : enemies) {
                const int distance = unit->position.distanceTo(enemy->position);
                if (!found || distance <= nearest) {
                    nearest = distance;
                    found = true;
                }
            }
            // The points shrink with distance inside a cap: an enemy 5 or fewer cells away gives
            // 5, one at 6 gives 4, at 9 gives 1, and from 10 on nothing.
            score += std::clamp(10 - nearest, 0, 5);
        }
        scored.emplace_back(unit, score);
    }
    // Stability decides ties: of equally scored units, the one earlier in the target list is
    // chosen.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> parts;
    for (const auto& [unit, score] : scored) {
        parts.push_back(unitName(*unit) + "=" + formatFixed(score, 1));
    }
    _log([&] { return "  -> Target scores: " + joined(parts, ", "); });
    return scored.front().first;
}

// --- Traps ---

QCoro::Task<void> AIController::_tryPlaceTraps(PlayerState& own) {
    // Unlike summons and items, traps go straight to placeTrap, with no activation to display and
    // resolve. There is no exception handler here either, so anything thrown ends the step and
    // reaches the caller.
    const LifeGuard guard = m_life.guard();
    std::vector<CardModelPtr> candidates;
    for (const CardModelPtr& card : own.hand) {
        if (card && card->isTrap()) {
            candidates.push_back(card);
        }
    }
    if (candidates.empty()) {
        _log("No trap cards in hand");
        co_return;
    }
    _log([&] { return "Trap cards in hand: " + std::to_string(candidates.size()); });

    int placed = 0;
    for (const CardModelPtr& card : candidates) {
        if (placed >= kMaxTrapsPerTurn) {
            break;
        }
        const GameState& state = *gameManager.gameState;
        const int64_t cost = state.getEffectiveCost(*card, aiPlayer);
        if (own.currentFlow < cost) {
            _log([&] {
                return "Cannot afford trap " + card->name + " (cost: " + std::to_string(cost) +
                       ", flow: " + std::to_string(own.currentFlow) + ")";
            });
            continue;
        }
        const int bound = state.boardSquareSize();
        std::vector<Position> positions =
            getValidTrapPositions(allowedTrapTiles(*card), state.unitsByCell, state.phase, aiPlayer, state.tiles);
        // Positions are trimmed to the board square before scoring, so a cell outside it can never
        // be chosen; if nothing remains the card is skipped.
        std::erase_if(positions, [bound](const Position& cell) { return !insideBoard(cell, bound); });
        if (positions.empty()) {
            _log([&] { return "No valid positions for trap " + card->name; });
            continue;
        }
        const std::optional<Position> cell = _chooseBestTrapPosition(positions, *card);
        if (!cell) {
            _log([&] { return "No suitable position found for trap " + card->name; });
            continue;
        }
        co_await _delay(config.stepDelayMs / 2);
        if (!_alive(guard, this)) {
            co_return;
        }
        // As with the other plays, the hand index is taken just before the placement, which may
        // take the card out of the hand.
        const int64_t handIndex = handIndexOf(own, card);
        if (auto refusal = gameManager.placeTrap(card, *cell)) {
            _log([&] { return "Failed to place trap " + card->name + ": " + *refusal; });
            continue;
        }
        _log([&] {
            return "Placed trap " + card->name + " at (" + std::to_string(cell->row) + ", " +
                   std::to_string(cell->col) + ")";
        });
        if (onAction) {
            onAction(GameActionMessage({.action = std::string(action_kind::placeTrap),
                                        .cardIndex = handIndex,
                                        .position = messagePosition(cell->row, cell->col),
                                        .cardId = card->id}));
        }
        ++placed;
    }
}

// Keeps the best-scoring cell, the first of equals because a later one must score strictly higher.
// A best score under 5 gives nullopt, so the trap stays in the hand instead of going to a poor
// place.
std::optional<Position> AIController::_chooseBestTrapPosition(const std::vector<Position>& positions,
                                                              const CardModel& trap) const {
    std::optional<Position> best;
    double bestScore = -100.0;
    for (const Position& cell : positions) {
        const double score = _scoreTrapPosition(cell, trap);
        if (score > bestScore) {
            bestScore = score;
            best = cell;
        }
    }
    if (!best || bestScore < 5) {
        return std::nullopt;
    }
    return best;
}

// Sums independent terms. For player1 and a trap not aimed at its own side, cell (7, 7) with the
// enemy champion at (1, 7), the own one at (13, 7) and a forward bias of 1 scores 10 for the
// middle, 8 for the enemy and 3.5 for forward, 21.5 in all.
double AIController::_scoreTrapPosition(const Position& cell, const CardModel& trap) const {
    const GameState& state = *gameManager.gameState;
    const bool guardsOwnSide = trap.trap_config && trap.trap_config->target_mode == "own";
    // The numbers of the standard board: home rows 12 to 14 for player1 and 0 to 2 for player2,
    // the middle columns 6 to 8, forward toward the other side's home rows.
    const bool playsFromTop = aiPlayer == Player::player2;
    const Tile* tile = state.getTile(cell);
    double score = 0.0;
    if (tile && tile->upgrade && tile->upgrade->type == "wood_bridge") {
        score += 20;
    }
    if (cell.col >= 6 && cell.col <= 8) {
        score += 10;
    }
    const UnitPtr ownChampion = championOnBoard(state, aiPlayer);
    if (!guardsOwnSide) {
        // The enemy champion's real cell, whether the computer sees it or not.
        if (const UnitPtr enemyChampion = championOnBoard(state, opponentOf(aiPlayer))) {
            // Every cell closer is worth 2 points: at distance 4 the term is 12, and from distance
            // 10 on it is 0, never negative.
            score += 2.0 * std::clamp(10 - cell.chebyshevDistanceTo(enemyChampion->position), 0, 10);
        }
        if (ownChampion) {
            const int distance = cell.chebyshevDistanceTo(ownChampion->position);
            // A smaller bonus for shielding the own champion, which fades from 7.5 on its cell to
            // 1.5 at distance 4 and stops there.
            if (distance <= 4) {
                score += 1.5 * (5 - distance);
            }
        }
    } else if (ownChampion) {
        // A trap with target mode "own" is drawn to the own champion alone: distance 3 gives 10
        // and distance 8 or more nothing. The enemy champion and the forward term play no part for
        // it.
        score += 2.0 * std::clamp(8 - cell.chebyshevDistanceTo(ownChampion->position), 0, 8);
    }
    // The penalty outweighs the bonus for the middle columns, so a central home cell starts at -15
    // and needs other terms to reach the minimum of 5.
    if (playsFromTop ? cell.row <= 2 : cell.row >= 12) {
        score -= 25;
    }
    // Another side's trap, seen or not.
    if (tile && tile->hasEnemyTrap(aiPlayer)) {
        // Larger than the bridge and middle bonuses together, which come to 30, so those two alone
        // cannot make such a cell acceptable.
        score -= 40;
    }
    if (!guardsOwnSide) {
        // Counts rows from the player's own edge: row 12 is 2 for player1 and 12 for player2.
        // Halved and scaled by the bias, row 4 for player1 with a bias of 1 adds 5.
        const int forward = playsFromTop ? cell.row : 14 - cell.row;
        score += forward * 0.5 * personality().positioning.forwardBias;
    }
    return score;
}

} // namespace zd
