// Where the computer opponent summons a unit: the cells it may use and the score of each.

#include "game/ai/ai_card_evaluator.h"
#include "game/ai/ai_decision_logger.h"
#include "game/ai/ai_tactics.h"
#include "game/ai/threat_heatmap.h"
#include "game/core/board/board_queries.h"
#include "game/core/board/footprint.h"
#include "game/game_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <exception>
#include <limits>
#include <string>
#include <vector>

namespace zd {

namespace {

// Lists the deployment cells a unit of a given size can be summoned on, and picks the best of a
// list of candidates by a weighted sum of distances and bonuses. The picker gathers what the
// player knows of enemy and own units once, then runs one scoring lambda over the candidates and
// keeps the highest total. For a card that cannot move, it also floods the board from a fixed gap
// cell to see whether the new unit would wall in units already standing in the zone. The game
// state is only read, and a standard exception is logged and answered with a fallback result.
bool onBoard(const Position& cell, int bound) {
    return cell.row >= 0 && cell.col >= 0 && cell.row < bound && cell.col < bound;
}

// How sure the player is of where a champion or castle stands: certain while it is in sight,
// else fading with the turns since it was last seen; 0 when it was never seen.
double targetConfidence(const UnitOnBoard& target, bool visible, const GameState& state, Player player) {
    if (visible) {
        return 1.0;
    }
    const std::optional<int64_t> seen = state.getUnitLastSeenTurn(target.instanceId, player);
    if (!seen) {
        return 0.0;
    }
    const int64_t age = state.turnNumber - *seen;
    // Seen this very turn counts as certain. Without this test an age of 0 would fall through to
    // the default and give 0.1.
    if (age <= 0) {
        return 1.0;
    }
    switch (age) {
    case 1:
        return 0.9;
    case 2:
        return 0.8;
    case 3:
        return 0.7;
    case 4:
    case 5:
        return 0.5;
    case 6:
    case 7:
        return 0.3;
    case 8:
    case 9:
    case 10:
        return 0.2;
    // From an age of 11 on, the value sits exactly on the threshold in KnownTarget::counts(),
    // which demands more than 0.1. A target last seen on turn 4 gives 0.2 on turn 14 and drops out
    // of the scoring on turn 15.
    default:
        return 0.1;
    }
}

// A champion or castle of the enemy as the player knows it: the one in sight, else the last
// snapshot, with the cell it is believed to stand on and how sure that is.
struct KnownTarget {
    // May be null when nothing is known; cell has no meaning then, and counts() tests this pointer
    // first.
    UnitOnBoardPtr unit;
    Position cell;
    double confidence = 0.0;

    // Worth steering toward: alive as known and known well enough.
    bool counts() const { return unit && unit->currentHp > 0 && confidence > 0.1; }
};

KnownTarget knownTarget(UnitOnBoardPtr known, bool inSight, const GameState& state, Player player) {
    KnownTarget target;
    target.unit = std::move(known);
    if (!target.unit) {
        return target;
    }
    // The recorded position takes precedence over the one stored in the unit, which serves only
    // when there is no record.
    const Position* lastKnown = state.lastKnownPositions.get(target.unit->instanceId);
    target.cell = lastKnown ? *lastKnown : target.unit->position;
    target.confidence = targetConfidence(*target.unit, inSight, state, player);
    return target;
}

// Preference is tested first, so a role that is both preferred and avoided gets 1.3.
double roleFactor(const CardPreferencesConfig& preferences, AIRole role) {
    if (preferences.isPreferredRole(role)) {
        return 1.3;
    }
    if (preferences.isAvoidedRole(role)) {
        return 0.7;
    }
    return 1.0;
}

// Never moves on its own: no move stat, a move of 0, or a structure.
bool isImmobile(const CardModel& card) {
    // The test for missing stats must stay first, since the other two read through it. A move stat
    // without a value counts as 0.
    return !card.stats || card.stats->move.value_or(0) <= 0 || card.stats->is_structure;
}

// Gains Flow at the start of each turn.
bool gainsFlowEachTurn(const CardModel& card) {
    return std::any_of(card.effects.begin(), card.effects.end(), [](const CardEffect& effect) {
        return effect.trigger == "on_turn_start" && effect.effect == "flow_gain";
    });
}

// Decides two things in the scoring: how strongly the own champion attracts the unit, and whether
// distance from enemies is rewarded or closeness to them.
bool guardsOrSupports(AIRole role) { return role == AIRole::defender || role == AIRole::support; }

} // namespace

// --- Summon placement ---

Position AITactics::deploymentExitGap(Player player) {
    // Start of the flood in deployZoneBlockingPenalty. Both cells are constants, not derived from
    // boardSquareSize(), so a change of board size or zone layout has to be matched here. The rows
    // 3 and 11 mirror each other across row 7.
    return player == Player::player2 ? Position(3, 7) : Position(11, 7);
}

// Cells come out row by row, then by column. That order matters if the list is passed to
// chooseBestSummonPosition, which keeps the earlier cell on a tie.
std::vector<Position> AITactics::getValidSummonPositions(const GameState& state, Player player, int64_t height,
                                                         int64_t width) {
    std::vector<Position> cells;
    try {
        const int bound = state.boardSquareSize();
        const bool multiCell = width >= 2 || height > 1;
        const int footprintWidth = footprintSide(width);
        const int footprintHeight = footprintSide(height);
        for (int row = 0; row < bound; ++row) {
            for (int col = 0; col < bound; ++col) {
                const Position cell(row, col);
                // The anchor cell is tested first, so a footprint is built only for cells that are
                // themselves free and in the zone.
                if (!isInDeploymentZone(cell, player) || state.unitsByCell.contains(cell)) {
                    continue;
                }
                if (multiCell) {
                    const std::vector<Position> footprint = computeFootprint(cell, footprintWidth, footprintHeight);
                    // One part off the board, outside the zone or on an occupied cell rules out
                    // the whole anchor.
                    const bool fits = std::all_of(footprint.begin(), footprint.end(), [&](const Position& part) {
                        return onBoard(part, bound) && isInDeploymentZone(part, player) &&
                               !state.unitsByCell.contains(part);
                    });
                    if (!fits) {
                        continue;
                    }
                }
                cells.push_back(cell);
            }
        }
    } catch (const std::exception& error) {
        // The cells found before the exception are still returned, so the list can be incomplete.
        AIDecisionLogger::logError("Exception getting valid summon positions", error);
    }
    return cells;
}

// Returns nothing for an empty list, else the candidate with the highest score. Candidates are
// scored as given: whether they are free or inside the zone is not checked again here.
std::optional<Position> AITactics::chooseBestSummonPosition(Player player, const CardModel& card,
                                                            const ThreatHeatmap* heatmap,
                                                            const AIPersonality* personality,
                                                            const std::vector<Position>& candidates,
                                                            const GameState& state) {
    if (candidates.empty()) {
        return std::nullopt;
    }
    try {
        const AIPersonality& shape = personality ? *personality : AIPersonality::sharedDefault();
        const PositioningConfig& positioning = shape.positioning;
        const int bound = state.boardSquareSize();

        // What the scores look at, fetched once for every candidate.
        bool championSeen = false;
        // Kept as a statement of its own because the call fills championSeen. Nested in the
        // arguments of knownTarget, the flag could be read before it is set, as C++ does not fix
        // the order in which arguments are evaluated.
        UnitOnBoardPtr knownChampion = knownEnemyChampion(player, state, championSeen);
        const KnownTarget champion = knownTarget(std::move(knownChampion), championSeen, state, player);
        bool castleSeen = false;
        UnitOnBoardPtr knownCastle = knownEnemyCastle(player, state, castleSeen);
        const KnownTarget castle = knownTarget(std::move(knownCastle), castleSeen, state, player);
        // Read only within this call, while the state stays as it is: the list holds no unit, and
        // its room is kept from one call to the next.
        thread_local std::vector<AIUnitSighting> enemies;
        state.collectKnownEnemyUnitsForAI(player, enemies);
        const bool enemyUnitsKnown = std::any_of(enemies.begin(), enemies.end(), [](const AIUnitSighting& memory) {
            return memory.unit && memory.unit->category == UnitCategory::unit && memory.unit->currentHp > 0;
        });
        const PlayerState* own = state.playerStateOrNull(player);
        const UnitOnBoardPtr ownChampion =
            own && own->championUnit && own->championUnit->currentHp > 0 ? own->championUnit : nullptr;
        const AIRole role = AICardEvaluator::getRole(card);
        // One factor serves all candidates of a call, so it scales their totals without favouring
        // a particular cell.
        const double factor = roleFactor(shape.cardPreferences, role);
        const double championWeight = role == AIRole::attacker || role == AIRole::finisher ? 2.0 : 1.0;
        const double defenceWeight = guardsOrSupports(role) ? 1.5 : 0.3;
        const bool immobile = isImmobile(card);
        const bool flowGainer = gainsFlowEachTurn(card);

        // The terms of one cell, added to score (a ScoreBreakdown or a ScoreTotal).
        const auto scoreCell = [&](const Position& cell, auto& score) {
            if (champion.counts()) {
                // The term falls by one step per unit of distance and turns negative beyond 10. An
                // attacker 4 away from a champion last seen two turns ago gets (10 - 4) * 2.0 *
                // 0.8 = 9.6 at a proximity weight of 1.
                score.add("champion_proximity", (10 - cell.distanceTo(champion.cell)) * championWeight *
                                                    positioning.championProximityWeight * champion.confidence);
            }
            if (castle.counts()) {
                score.add("castle_proximity", (10 - cell.distanceTo(castle.cell)) * 0.5 *
                                                  shape.targeting.castlePriority * castle.confidence);
            }
            if (ownChampion) {
                // With a safety weight of 1, a cell 2 away from the own champion is worth 8 * 1.5
                // = 12 to a defender or support, but 8 * 0.3 = 2.4 to other roles.
                score.add("our_champion_defense",
                          (10 - cell.distanceTo(ownChampion->position)) * defenceWeight * positioning.safetyWeight);
            }
            // Without a known living enemy unit, nearest would stay at 99 and feed a meaningless
            // term into the total.
            if (enemyUnitsKnown) {
                // The nearest known enemy, farther the less sure its position is.
                double nearest = 99.0;
                for (const AIUnitSighting& memory : enemies) {
                    // Must match the filter behind enemyUnitsKnown; otherwise that flag could be
                    // true while no entry here lowers nearest.
                    if (!memory.unit || memory.unit->category != UnitCategory::unit || memory.unit->currentHp <= 0) {
                        continue;
                    }
                    // A distance of 3 counts as 6 at confidence 0.5. The lower clamp of 0.3
                    // prevents a division by zero and limits the stretch, so 3 never counts as
                    // more than 10.
                    const double distance = cell.distanceTo(memory.position) / std::clamp(memory.confidence, 0.3, 1.0);
                    nearest = std::min(nearest, distance);
                }
                // The sign of the distance flips with the role. At a nearest of 6 and weights of
                // 1, a defender gets 6 * 0.5 = 3, an attacker (10 - 6) * 0.3 = 1.2.
                if (guardsOrSupports(role)) {
                    score.add("enemy_safety", nearest * 0.5 * positioning.safetyWeight);
                } else {
                    score.add("enemy_engagement", (10 - nearest) * 0.3 * shape.strategy.aggressionLevel);
                }
            }
            // The rows nearest the side's own board edge come first.
            const int forwardRows = player == Player::player1 ? cell.row : bound - 1 - cell.row;
            // On a board of 15 rows, row 13 for player1 and row 1 for player2 both give 13 rows,
            // hence 3.9 at a bias of 1.
            score.add("forward_bias", forwardRows * 0.3 * positioning.forwardBias);
            if (flowGainer) {
                const Tile* tile = state.getTile(cell);
                if (tile && tile->type == TileType::river) {
                    // A flat bonus that no personality weight scales.
                    score.add("river_flow_bonus", 15);
                }
            }
            if (heatmap) {
                const double danger = heatmap->getThreat(cell) + heatmap->getSuspicion(cell);
                if (danger > 0) {
                    // Threat 2 plus suspicion 1 at an awareness of 1 costs 3 * 1.5 = 4.5.
                    score.add("threat_heatmap", -danger * shape.strategy.threatMapAwareness * 1.5);
                }
            }
            // A unit that can move may step aside later, so only immobile cards pay for the flood,
            // which runs once per candidate.
            if (immobile && isInDeploymentZone(cell, player)) {
                const double penalty = deployZoneBlockingPenalty(cell, state, player);
                if (penalty < 0) {
                    score.add("exit_blocking", penalty);
                }
            }
        };

        // The options and their texts are made only while the log is read; the totals are the same.
        const bool logging = AIDecisionLogger::listening();
        std::vector<ScoredOption> options;
        if (logging) {
            options.reserve(candidates.size());
        }
        std::optional<Position> best;
        // Starts below any finite score, so a candidate still wins when all totals are negative.
        double bestRanking = -std::numeric_limits<double>::infinity();
        for (const Position& cell : candidates) {
            double total = 0.0;
            if (logging) {
                ScoreBreakdown score;
                scoreCell(cell, score);
                total = score.total;
                options.emplace_back(cell.toString(), score);
            } else {
                ScoreTotal score;
                scoreCell(cell, score);
                total = score.total;
            }
            const double ranking = total * factor;
            // Strictly greater, so the earliest candidate wins a tie.
            if (ranking > bestRanking) {
                bestRanking = ranking;
                best = cell;
            }
        }

        if (logging && best) {
            // Stable, so options with equal scores stay in candidate order in the log.
            std::stable_sort(options.begin(), options.end(),
                             [](const ScoredOption& a, const ScoredOption& b) { return a.score > b.score; });
            const std::string chosen = best->toString();
            // Sorting has moved the entries, so the chosen one is found again by its cell text,
            // the same toString() it was stored under.
            const auto chosenOption = std::find_if(options.begin(), options.end(), [&](const ScoredOption& option) {
                return option.description == chosen;
            });
            if (chosenOption != options.end()) {
                std::string title;
                if constexpr (AIDecisionLogger::verboseEnabled) {
                    title = "Summon positions for " + card.name;
                }
                // The pointer refers into options, which must not be changed between the search
                // and this call.
                AIDecisionLogger::logPositionScores(&*chosenOption, title, options);
            }
        }
        return best;
    } catch (const std::exception& error) {
        AIDecisionLogger::logError("Exception choosing summon position", error);
        // There is a first element, because an empty list has already returned before the try
        // block.
        return candidates.front();
    }
}

// Treats the cell as taken, floods outward from the exit gap and charges 15 for each cell of an
// own mobile unit that the flood did not reach. The result is 0 or negative; two such cells give
// -30.
double AITactics::deployZoneBlockingPenalty(const Position& cell, const GameState& state, Player player) {
    // The cells of the own units that must be able to walk out of the zone.
    OrderedHashSet<Position> mobileCells;
    for (const auto& [occupied, unit] : state.unitsByCell) {
        if (unit->owner != player || !isInDeploymentZone(occupied, player) ||
            unit->category == UnitCategory::building) {
            continue;
        }
        // A unit without card, stats or move value is treated as unable to move, so it has no way
        // out to lose.
        if (!unit->card || !unit->card->stats || unit->card->stats->move.value_or(0) <= 0) {
            continue;
        }
        mobileCells.insert(occupied);
    }
    // With nobody to block, the flood is spared.
    if (mobileCells.empty()) {
        return 0.0;
    }

    // Everything of the zone that can still be reached from the gap with the cell taken.
    const int bound = state.boardSquareSize();
    const Position gap = deploymentExitGap(player);
    // Entering the cell as visited from the start makes it a wall, since the flood skips visited
    // cells. The gap is entered so that it is not queued a second time.
    OrderedHashSet<Position> visited{gap, cell};
    OrderedHashSet<Position> reachable;
    std::deque<Position> queue{gap};
    while (!queue.empty()) {
        const Position current = queue.front();
        queue.pop_front();
        for (const Position& next : current.allNeighbors()) {
            if (visited.contains(next) || !onBoard(next, bound)) {
                continue;
            }
            // Marked before the tests below, so each cell is examined once, however many
            // neighbours lead to it, and the loop must end.
            visited.insert(next);
            const UnitOnBoardPtr* standing = state.unitsByCell.get(next);
            if (standing && (*standing)->blocksMovement) {
                continue;
            }
            // Only cells of the zone are recorded, but those outside are queued as well, so a path
            // may leave the zone and come back into it.
            if (isInDeploymentZone(next, player)) {
                reachable.insert(next);
            }
            queue.push_back(next);
        }
    }
    const auto cutOff = std::count_if(mobileCells.begin(), mobileCells.end(),
                                      [&](const Position& occupied) { return !reachable.contains(occupied); });
    return -15.0 * static_cast<double>(cutOff);
}

// The first summon_structure effect whose value is a JSON string decides. One with a missing or
// different value is passed over and the search goes on; without a match the result is empty.
std::optional<std::string> AITactics::getTokenIdFromStructureSpell(const CardModel& card) {
    for (const CardEffect& effect : card.effects) {
        if (effect.effect != "summon_structure") {
            continue;
        }
        const auto value = effect.effectiveValue();
        // The order matters: the value must exist before it is read, and std::get throws if the
        // variant holds another type.
        if (value && std::holds_alternative<Json>(*value) && std::get<Json>(*value).is_string()) {
            return std::get<Json>(*value).get<std::string>();
        }
    }
    return std::nullopt;
}

} // namespace zd
