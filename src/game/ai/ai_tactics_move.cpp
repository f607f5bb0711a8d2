#include "game/ai/ai_card_evaluator.h"
#include "game/ai/ai_decision_logger.h"
#include "game/ai/ai_tactics.h"
#include "game/ai/ai_unit_goals.h"
#include "game/ai/territory_scoring.h"
#include "game/ai/threat_heatmap.h"
#include "game/core/systems/combat_system.h"
#include "game/game_state.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

namespace zd {

namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

int manhattan(const Position& a, const Position& b) { return std::abs(a.row - b.row) + std::abs(a.col - b.col); }
int chebyshev(const Position& a, const Position& b) {
    return std::max(std::abs(a.row - b.row), std::abs(a.col - b.col));
}
double euclidean(double row, double col, const Position& cell) {
    return std::hypot(static_cast<double>(cell.row) - row, static_cast<double>(cell.col) - col);
}

// What one remembered living enemy means for the moving unit, worked out once per call so that
// each candidate costs a pass of arithmetic over a flat list.
struct EnemyRecord {
    // Where the computer believes it stands (now, or when last seen).
    Position position;
    // The game state's last known cell of it, else its own: the stealth distance's reference,
    // worked out only when the moving unit has stealth.
    Position remembered;
    double confidence = 0.0;
    bool visible = false;
    // A unit or champion; buildings do not draw units forward.
    bool mobile = false;
    // Whether it can attack at all: asked only of an enemy a danger term counts (false for the
    // others, which no danger term reads): one in sight that shoots, or any in sight of a moving
    // unit that shoots itself (the kiting terms), or a sure one of a moving champion.
    bool canAttack = false;
    int64_t range = 0;
    // Its range plus its move: how far it threatens within one turn. Worked out for a moving
    // champion only (0 otherwise).
    int64_t reach = 0;
    // Its best basic attack on the moving unit wherever the unit stands: the danger of a cell
    // counts it when the cell is within the enemy's range (or reach) of where it stands. Worked
    // out only where a term reads it: a visible ranged enemy, or a sure one of a moving champion.
    int64_t damage = 0;
};

struct OwnRecord {
    Position position;
    bool building = false;
};

// A list's room kept for the next context once a context is done with it: a context is made for
// every unit the computer moves. A context made while another lives finds no room kept and makes
// its own.
template <typename T> std::vector<T>& keptRoom() {
    thread_local std::vector<T> room;
    return room;
}

template <typename T> std::vector<T> takeKeptRoom() {
    std::vector<T> list;
    list.swap(keptRoom<T>());
    list.clear();
    return list;
}

template <typename T> void keepRoom(std::vector<T>& list) {
    std::vector<T>& room = keptRoom<T>();
    if (list.capacity() > room.capacity()) {
        list.clear();
        room.swap(list);
    }
}

// The values of one call that every candidate shares.
struct MoveContext {
    MoveContext() = default;
    MoveContext(MoveContext&&) = default;
    MoveContext& operator=(MoveContext&&) = delete;
    ~MoveContext() {
        keepRoom(enemies);
        keepRoom(ownOthers);
    }

    Player player = Player::player1;
    const AIPersonality* personality = nullptr;
    const GameState* state = nullptr;
    const UnitOnBoard* unit = nullptr;
    const ThreatHeatmap* heatmap = nullptr;
    Position current;
    int64_t turn = 1;
    bool champion = false;
    AIRole role = AIRole::attacker;
    AIMovementStyle style = AIMovementStyle::aggressive;

    // The enemy champion and castle, seen or remembered.
    bool enemyChampionKnown = false;
    bool enemyChampionAlive = false;
    Position enemyChampionAt;
    double confE = 0.0;
    bool enemyCastleAlive = false;
    Position enemyCastleAt;
    double confK = 0.0;

    bool ownChampionAlive = false;
    Position ownChampionAt;
    bool ownCastleAlive = false;
    Position ownCastleAt;

    std::vector<EnemyRecord> enemies = takeKeptRoom<EnemyRecord>();
    // The other living own units that can stand within two steps of a candidate: no term reads a
    // farther one.
    std::vector<OwnRecord> ownOthers = takeKeptRoom<OwnRecord>();
    bool anyMobileEnemy = false;
    double enemyCentreRow = 7.0;
    double enemyCentreCol = 7.0;

    double v = 1.0;
    double w = 0.5;
    double u = 1.0;
    bool retreating = false;
    bool farFromHome = false;
    StrategicStance stance = StrategicStance::advancing;
    double aggression = 1.0;
    double ab = 1.5;
    double aa = 1.0;

    // Early engagement and its distance measured from the current cell.
    bool earlyEngagement = false;
    double y0 = 0.0;

    // The moving unit's attack range, range plus move, and the statuses the terrain terms read.
    int64_t ownRange = 0;
    int64_t ownReach = 0;
    bool flying = false;
    bool waterlogged = false;

    bool stealth = false;
    bool advancingGoal = false;
    Position goalTarget;

    double leaveBase = 0.0;
    double firstAdvance = 0.0;
};

// The nearest remembered mobile enemy from the cell, each counted farther the less sure the
// computer is of it.
double engagementDistance(const MoveContext& ctx, const Position& cell) {
    double best = 0.0;
    bool found = false;
    for (const EnemyRecord& enemy : ctx.enemies) {
        if (!enemy.mobile) {
            continue;
        }
        const double weighted = manhattan(cell, enemy.position) / std::clamp(enemy.confidence, 0.3, 1.0);
        if (!found || weighted < best) {
            best = weighted;
            found = true;
        }
    }
    return best;
}

bool strikerRole(AIRole role) { return role == AIRole::attacker || role == AIRole::finisher; }

MoveContext deriveContext(Player player, const AIGoalManager& goals, const ThreatHeatmap* heatmap,
                          const AIPersonality& personality, StrategicStance stance, const GameState& state,
                          const UnitOnBoard& unit, const std::vector<Position>& candidates) {
    MoveContext ctx;
    ctx.player = player;
    ctx.personality = &personality;
    ctx.state = &state;
    ctx.unit = &unit;
    ctx.heatmap = heatmap;
    ctx.current = unit.position;
    ctx.turn = state.turnNumber;
    ctx.champion = isChampion(unit);
    if (unit.card) {
        ctx.role = AICardEvaluator::getRole(unit.card);
        ctx.style = AICardEvaluator::getMovementStyle(unit.card);
    }

    const auto rememberedCell = [&state](const UnitOnBoard& seen) {
        const Position* cell = state.lastKnownPositions.get(seen.instanceId);
        return cell ? *cell : seen.position;
    };
    bool seen = false;
    if (UnitPtr enemyChampion = AITactics::knownEnemyChampion(player, state, seen)) {
        ctx.enemyChampionKnown = true;
        ctx.confE = seen ? 1.0 : state.getFoggedUnitConfidence(enemyChampion->instanceId, player);
        ctx.enemyChampionAlive = enemyChampion->currentHp > 0;
        ctx.enemyChampionAt = rememberedCell(*enemyChampion);
    }
    const UnitPtr enemyCastle = AITactics::knownEnemyCastle(player, state, seen);
    if (enemyCastle) {
        ctx.confK = seen ? 1.0 : state.getFoggedUnitConfidence(enemyCastle->instanceId, player);
    }
    if (enemyCastle) {
        ctx.enemyCastleAlive = enemyCastle->currentHp > 0;
        ctx.enemyCastleAt = rememberedCell(*enemyCastle);
    }

    if (const PlayerState* own = state.playerStateOrNull(player)) {
        if (own->championUnit && own->championUnit->currentHp > 0) {
            ctx.ownChampionAlive = true;
            ctx.ownChampionAt = own->championUnit->position;
        }
        if (own->castleUnit && own->castleUnit->currentHp > 0) {
            ctx.ownCastleAlive = true;
            ctx.ownCastleAt = own->castleUnit->position;
        }
    }
    // Room for every unit at once: the lists are built for every unit the computer moves.
    ctx.ownOthers.reserve(state.unitsById.size());
    // The own units count only within two steps of a candidate (the crowding and the champion's
    // escort terms), so those farther than that from every candidate are left out: a unit more
    // than two steps beyond the farthest candidate from the current cell is one of them.
    int farthest = 0;
    for (const Position& cell : candidates) {
        farthest = std::max(farthest, manhattan(unit.position, cell));
    }
    // The units are kept by their ids, one unit an id: when the moving unit is the one kept under
    // its id, no other unit carries that id, and only the unit itself needs leaving out.
    const UnitPtr* kept = state.unitsById.get(unit.instanceId);
    const bool idsDiffer = kept != nullptr && kept->get() == &unit;
    state.forEachPlayerUnit(player, [&](const UnitPtr& other) {
        if (other.get() != &unit && manhattan(unit.position, other->position) <= farthest + 2 &&
            (idsDiffer || other->instanceId != unit.instanceId) && other->currentHp > 0) {
            ctx.ownOthers.push_back({other->position, isBuilding(*other)});
        }
    });

    ctx.stealth = unit.hasStealth();
    double weightSum = 0.0;
    double rowSum = 0.0;
    double colSum = 0.0;
    // Read at once, before anything changes: the list holds no unit, and its room is kept from
    // one decision to the next.
    thread_local std::vector<AIUnitSighting> known;
    state.collectKnownEnemyUnitsForAI(player, known);
    ctx.enemies.reserve(known.size());
    for (const AIUnitSighting& memory : known) {
        if (!memory.unit || memory.unit->currentHp < 1) {
            continue;
        }
        const UnitOnBoard& enemy = *memory.unit;
        EnemyRecord record;
        record.position = memory.position;
        // Only the stealth terms read it, for a moving unit with stealth.
        if (ctx.stealth) {
            record.remembered = rememberedCell(enemy);
        }
        record.confidence = memory.confidence;
        record.visible = memory.isVisible;
        record.mobile = !isBuilding(enemy);
        record.range = enemy.attackRange;
        // The reach and the damage are read only by the danger terms that use them (a shooter in
        // sight, or any sure enemy of a champion), so they are worked out for those alone; every
        // danger term is of an enemy in sight or of a sure one of a champion, so whether it can
        // attack at all is asked of those only.
        const bool threatensChampion = ctx.champion && record.confidence >= 0.5;
        // A melee enemy in sight counts only in the kiting terms, which a moving unit of range 1
        // or less never reads.
        const bool counted = threatensChampion || (record.visible && (record.range > 1 || unit.attackRange > 1));
        record.canAttack = counted && enemy.canDeclareAttacks();
        if (threatensChampion) {
            record.reach = enemy.attackRange + enemy.effectiveMoveWithItems();
        }
        if (record.canAttack && ((record.visible && record.range > 1) || threatensChampion)) {
            record.damage = calculateThreatDamage(enemy, unit);
        }
        if (record.mobile) {
            ctx.anyMobileEnemy = true;
            weightSum += record.confidence;
            rowSum += record.confidence * memory.position.row;
            colSum += record.confidence * memory.position.col;
        }
        ctx.enemies.push_back(record);
    }
    if (weightSum > 0.0) {
        ctx.enemyCentreRow = rowSum / weightSum;
        ctx.enemyCentreCol = colSum / weightSum;
    }

    const StrategyConfig& strategy = personality.strategy;
    // The share of the unit's own maximum, bonuses included: against the printed hit points a
    // champion that started with extra hit points would count as unhurt until it had lost them all.
    const int64_t printed = unit.card && unit.card->stats ? unit.card->stats->hp : 10;
    const int64_t maxHp = unit.card && unit.card->stats ? std::max(unit.maxHp(), printed) : printed;
    ctx.v = static_cast<double>(unit.currentHp) / static_cast<double>(maxHp > 0 ? maxHp : 10);
    ctx.w = strategy.championProtection;
    ctx.u = 1.6 * ctx.w + 0.2;
    double threshold = strategy.retreatHealthThreshold;
    if (ctx.champion) {
        threshold = std::max(strategy.retreatHealthThreshold + 0.05 + 0.2 * ctx.w, 0.3 + 0.2 * ctx.w);
    } else if (ctx.role == AIRole::defender || ctx.role == AIRole::support) {
        threshold += 0.1;
    } else if (ctx.role == AIRole::finisher) {
        threshold -= 0.1;
    }
    ctx.retreating = ctx.v < threshold;
    ctx.stance = ctx.style == AIMovementStyle::aggressive  ? StrategicStance::aggressive
                 : ctx.style == AIMovementStyle::defensive ? StrategicStance::defensive
                                                           : stance;
    if (ctx.retreating) {
        ctx.stance = StrategicStance::defensive;
    }
    if (ctx.champion && !ctx.retreating && ctx.v < 0.8) {
        const int homeRow = player == Player::player1 ? 13 : 1;
        const bool staysClose = ctx.role == AIRole::support || ctx.style == AIMovementStyle::defensive;
        ctx.farFromHome = std::abs(unit.position.row - homeRow) > (staysClose ? 3 : 5);
    }
    ctx.aggression = personality.timing.getAggressionForTurn(ctx.turn);
    ctx.ab = ctx.turn < 5 ? 1.5 : ctx.turn < 10 ? 3.0 : ctx.turn < 15 ? 5.0 : 8.0;
    if (ctx.champion) {
        if (ctx.retreating) {
            ctx.aa = 0.0;
        } else if (ctx.farFromHome) {
            ctx.aa = 0.1;
        } else if (ctx.role == AIRole::support) {
            ctx.aa = 0.15 * ctx.v;
        } else if (ctx.style == AIMovementStyle::defensive) {
            ctx.aa = 0.25 * ctx.v;
        } else {
            ctx.aa = ctx.v;
        }
    }

    ctx.earlyEngagement = ctx.turn < 5 && ctx.anyMobileEnemy;
    if (ctx.earlyEngagement) {
        ctx.y0 = engagementDistance(ctx, ctx.current);
    }

    ctx.ownRange = unit.attackRange;
    ctx.ownReach = unit.attackRange + unit.effectiveMoveWithItems();
    ctx.flying = unit.hasStatus("flying");
    ctx.waterlogged = unit.hasStatus("waterlogged");
    if (const AIUnitGoal* goal = goals.getGoal(unit.instanceId)) {
        ctx.advancingGoal = goal->stealthPhase == StealthApproachPhase::advancing;
        ctx.goalTarget = goal->targetPosition;
    }

    // The push out of the own base: early in the match, and always for big or costly units.
    const TerritoryConfig& territory = personality.territory;
    const int64_t cost = unit.card ? unit.card->cost : 0;
    const bool large = unit.width > 1 || unit.height > 1;
    ctx.leaveBase = ctx.turn <= 4 ? territory.earlyDeploymentUrgency * 25.0 : 0.0;
    if (cost > 4) {
        ctx.leaveBase = std::max(ctx.leaveBase, static_cast<double>((cost - 5) * 5 + 15));
    }
    if (large) {
        ctx.leaveBase += 20.0;
    }
    ctx.firstAdvance = ctx.turn <= 4 ? territory.earlyDeploymentUrgency * 10.0 : 0.0;
    if (large || cost > 4) {
        ctx.firstAdvance = std::max(ctx.firstAdvance, 10.0);
    }
    return ctx;
}

// The terms of pursuit and protection.
template <typename Score> void scorePursuit(const MoveContext& ctx, const Position& p, Score& score) {
    const AIPersonality& personality = *ctx.personality;
    const TargetingConfig& targeting = personality.targeting;
    const PositioningConfig& positioning = personality.positioning;
    const double safety = positioning.safetyWeight;
    const Position& c = ctx.current;

    if (ctx.enemyChampionAlive && ctx.confE > 0.1) {
        const int dC = manhattan(c, ctx.enemyChampionAt);
        const int dP = manhattan(p, ctx.enemyChampionAt);
        const double weight = targeting.championPriority * ctx.ab * ctx.confE * ctx.aa;
        if (dP < dC) {
            score.add("closer_to_champion", (dC - dP) * 30.0 * weight);
        }
        if (dP == 1) {
            score.add("champion_adjacent", 100.0 * weight);
        }
        if (dP <= 2 && dP != 1) {
            score.add("champion_in_range", 50.0 * weight);
        }
        if (dP >= 3 && dP <= 4) {
            score.add("champion_nearby", 20.0 * weight);
        }
    }
    if (ctx.enemyCastleAlive && ctx.confK > 0.1) {
        const int dC = manhattan(c, ctx.enemyCastleAt);
        const int dP = manhattan(p, ctx.enemyCastleAt);
        const double weight = targeting.castlePriority * ctx.ab * ctx.confK * ctx.aa;
        if (dP < dC) {
            score.add("closer_to_castle", (dC - dP) * 15.0 * weight);
        }
        if (dP == 1) {
            score.add("castle_adjacent", 40.0 * weight);
        }
        if (dP <= 2 && dP != 1) {
            score.add("castle_in_range", 25.0 * weight);
        }
    }
    if (ctx.earlyEngagement) {
        const double y = engagementDistance(ctx, p);
        if (strikerRole(ctx.role)) {
            if (y < ctx.y0) {
                score.add("engaging_enemy", (ctx.y0 - y) * 1.5 * targeting.unitPriority);
            }
            if (y <= 2) {
                score.add("enemy_in_attack_range", targeting.unitPriority * 4.0);
            }
        } else if ((ctx.role == AIRole::defender || ctx.role == AIRole::support) && y >= 2) {
            score.add("safe_distance", y * 0.5 * safety);
        }
    }

    const bool guarding = ctx.stance == StrategicStance::defensive || ctx.retreating;
    if (ctx.ownChampionAlive) {
        const int dC = manhattan(c, ctx.ownChampionAt);
        const int dP = manhattan(p, ctx.ownChampionAt);
        if (guarding) {
            if (dP < dC) {
                score.add("protecting_champion", (dC - dP) * 8.0 * safety);
            }
            if (dP <= 2) {
                score.add("champion_guardian", safety * 12.0);
            }
        } else if (ctx.role == AIRole::defender && dP <= 3) {
            score.add("defender_proximity", (4 - dP) * 2.0 * safety);
        }
    }
    const bool fallingBack = ctx.retreating || ctx.farFromHome;
    if (fallingBack) {
        if (ctx.ownCastleAlive) {
            const int dC = manhattan(c, ctx.ownCastleAt);
            const int dP = manhattan(p, ctx.ownCastleAt);
            if (dP < dC) {
                score.add("retreating_to_castle", (dC - dP) * 6.0 * safety * (ctx.champion ? 3.0 : 1.0));
            }
            if (ctx.champion && dP <= 2) {
                score.add("champion_castle_refuge", (3 - dP) * 20.0 * safety);
            }
        }
        if (ctx.champion) {
            const bool towardBase = ctx.player == Player::player1 ? p.row > c.row : p.row < c.row;
            if (towardBase) {
                score.add("champion_retreat_to_base", std::abs(p.row - c.row) * 15.0 * safety);
            }
            int allies = 0;
            for (const OwnRecord& own : ctx.ownOthers) {
                if (!own.building && manhattan(p, own.position) <= 2) {
                    ++allies;
                }
            }
            if (allies > 0) {
                score.add("champion_ally_protection", allies * 8.0 * safety);
            }
        }
    }
    if (ctx.champion && ctx.ownCastleAlive) {
        if (ctx.anyMobileEnemy) {
            // Keep the castle between the champion and where the enemy stands.
            const double shield = (euclidean(ctx.enemyCentreRow, ctx.enemyCentreCol, p) -
                                   euclidean(ctx.enemyCentreRow, ctx.enemyCentreCol, ctx.ownCastleAt)) *
                                  5.0 * safety;
            if (shield > 0) {
                score.add("castle_shield", shield);
            }
            const bool ownSide =
                ctx.player == Player::player1 ? p.row > ctx.ownCastleAt.row : p.row < ctx.ownCastleAt.row;
            if (std::abs(p.col - ctx.ownCastleAt.col) <= 1 && ownSide) {
                score.add("behind_castle", safety * 15.0);
            }
        }
        const int dP = manhattan(p, ctx.ownCastleAt);
        if (dP <= 2) {
            score.add("near_castle", (3 - dP) * 4.0 * safety);
        }
    }

    if (ctx.style == AIMovementStyle::flanking && ctx.enemyChampionKnown && ctx.confE > 0.3 &&
        p.row != ctx.enemyChampionAt.row && p.col != ctx.enemyChampionAt.col &&
        manhattan(p, ctx.enemyChampionAt) < manhattan(c, ctx.enemyChampionAt)) {
        score.add("flanking_approach", positioning.flankingBonus * 8.0 * ctx.confE);
    }
    // Only whether more than one own unit stands next to the cell counts: the count stops there.
    int neighbours = 0;
    for (const OwnRecord& own : ctx.ownOthers) {
        if (manhattan(p, own.position) <= 1 && ++neighbours > 1) {
            break;
        }
    }
    if (neighbours > 1) {
        score.add("crowded_position", positioning.clusterPenalty * -5.0);
    }
    if (ctx.stance == StrategicStance::aggressive || strikerRole(ctx.role)) {
        // A champion presses only as far as its pursuit factor lets it: a striker champion that
        // retreats would otherwise still be drawn at full weight toward the enemy champion.
        const double press = ctx.champion ? ctx.aa : 1.0;
        if (ctx.enemyChampionAlive && ctx.confE > 0.2) {
            const double pull = (10 - manhattan(p, ctx.enemyChampionAt)) * 4.0 * ctx.aggression * ctx.confE * press;
            if (pull > 0) {
                score.add("aggro_champion_proximity", pull);
            }
        }
        const int gained = ctx.player == Player::player1 ? c.row - p.row : p.row - c.row;
        const double advance = gained * 3.0 * positioning.forwardBias * ctx.aggression * press;
        if (advance > 0) {
            score.add("aggressive_advance", advance);
        }
    }
    if (p == c) {
        score.add("stay_still", -1.0);
    }
}

// The terms of stealth, ranged combat, terrain, danger and territory.
template <typename Score> void scoreSafety(const MoveContext& ctx, const Position& p, Score& score) {
    const AIPersonality& personality = *ctx.personality;
    const double safety = personality.positioning.safetyWeight;
    const StrategyConfig& strategy = personality.strategy;
    const TerritoryConfig& territory = personality.territory;
    const UnitOnBoard& unit = *ctx.unit;
    const Position& c = ctx.current;

    // One pass over the remembered enemies for every distance-based figure.
    int stealthDistance = 999;
    int kiting = 0;
    int adjacentMelee = 0;
    int64_t shooterSum = 0;
    bool shooterReachable = false;
    int64_t championThreat = 0;
    int championThreats = 0;
    const int64_t ownRange = ctx.ownRange;
    const int64_t ownReach = ctx.ownReach;
    for (const EnemyRecord& enemy : ctx.enemies) {
        if (ctx.stealth) {
            stealthDistance = std::min(stealthDistance, chebyshev(p, enemy.remembered));
        }
        if (!enemy.canAttack) {
            continue;
        }
        const int distance = manhattan(p, enemy.position);
        if (enemy.visible && enemy.range < 2) {
            if (distance <= 1) {
                ++adjacentMelee;
            } else if (distance <= ownRange) {
                ++kiting;
            }
        }
        if (enemy.visible && enemy.range > 1 && distance <= enemy.range) {
            shooterSum += enemy.damage;
            if (distance <= ownReach) {
                shooterReachable = true;
            }
        }
        if (ctx.champion && enemy.confidence >= 0.5 && enemy.reach >= distance) {
            championThreat += std::lround(static_cast<double>(enemy.damage) * enemy.confidence);
            ++championThreats;
        }
    }

    if (ctx.stealth) {
        const double bonus = personality.positioning.stealthPositionBonus;
        if (stealthDistance <= 1) {
            score.add("stealth_broken", bonus * -8.0);
        }
        if (stealthDistance == 2) {
            score.add("stealth_striking_range", bonus * 6.0);
        }
        if (ctx.advancingGoal) {
            const double approach =
                (chebyshev(c, ctx.goalTarget) - chebyshev(p, ctx.goalTarget)) * 6.0 * strategy.stealthPlanningWeight;
            if (approach != 0.0) {
                score.add("stealth_goal_approach", approach);
            }
            if (chebyshev(p, ctx.goalTarget) == 2 && stealthDistance > 1) {
                score.add("stealth_goal_striking_pos", strategy.stealthPlanningWeight * 10.0);
            }
        }
    }
    if (ownRange > 1) {
        if (kiting > 0) {
            score.add("ranged_kiting_bonus", kiting * 35.0 * safety);
        }
        if (adjacentMelee > 0) {
            score.add("ranged_melee_adjacent_penalty", adjacentMelee * -25.0 * safety);
        }
    }
    const Tile* tile = ctx.state->getTile(p);
    if (!ctx.flying) {
        const bool waterlogged = ctx.waterlogged;
        if (!waterlogged && tile && tile->causesWaterlogged()) {
            score.add("waterlogged_penalty", safety * -25.0);
        }
        if (waterlogged && ctx.retreating && manhattan(p, c) > 1) {
            score.add("waterlogged_unreachable", -100.0);
        }
    }
    if (shooterSum > 0 && !shooterReachable) {
        const double ratio =
            static_cast<double>(shooterSum) / static_cast<double>(std::max<int64_t>(1, unit.currentHp));
        const double stake = ctx.champion ? 2.5 : 1.0;
        if (ratio > 0.5) {
            score.add("fortified_kill_zone", ratio * -40.0 * stake);
        } else if (ratio > 0.2) {
            score.add("ranged_pressure", ratio * -15.0 * stake);
        }
    }
    if (ctx.champion && championThreat > 0) {
        const double hp = static_cast<double>(std::max<int64_t>(1, unit.currentHp));
        const double danger = ctx.ab * ctx.u;
        const double ratio = static_cast<double>(championThreat) / hp;
        if (championThreat < unit.currentHp) {
            if (ratio > 0.6) {
                score.add("champion_high_danger", ratio * -200.0 * danger);
            } else if (ratio > 0.3) {
                score.add("champion_mod_danger", ratio * -50.0 * danger);
            }
        } else {
            score.add("champion_lethal_danger", -500.0 * danger);
        }
        if (championThreats > 1) {
            score.add("champion_swarmed", championThreats * -30.0 * danger);
        }
        if (ctx.v < 0.5) {
            score.add("champion_low_hp_caution", (1.0 - ctx.v) * 2.0 * -100.0 * danger);
        }
    }
    const double exposure = ctx.champion ? ctx.w + 0.5 : 1.0;
    if (ctx.heatmap) {
        const double threat = ctx.heatmap->getThreat(p) + ctx.heatmap->getSuspicion(p);
        if (threat > 0) {
            score.add("threat_heatmap", -threat * strategy.threatMapAwareness * 2.0 * exposure);
        }
    }
    if (tile && std::any_of(tile->traps.begin(), tile->traps.end(),
                            [&ctx](const TileTrap& trap) { return trap.isRevealed && trap.owner != ctx.player; })) {
        score.add("trap_avoidance", strategy.threatMapAwareness * -40.0 * exposure);
    }

    const double bonus =
        TerritoryScoring::movementTerritoryBonus(c, p, ctx.player, ctx.turn, territory.territoryWeight);
    if (std::abs(bonus) > 0.1) {
        score.add("territory_value", bonus);
    }
    const bool inOwnBase = ctx.player == Player::player1 ? p.row >= 12 : p.row <= 2;
    if (inOwnBase) {
        const double stagnation = territory.antiTurtleWeight * -15.0 *
                                  (ctx.turn <= 2   ? 0.5
                                   : ctx.turn <= 4 ? 1.5
                                   : ctx.turn <= 6 ? 2.5
                                                   : 3.5);
        if (stagnation < -0.1) {
            score.add("base_stagnation", stagnation);
        }
    }
    // The bridges and the middle column of the standard board.
    if (p.row == 7 && (p.col == 2 || p.col == 7 || p.col == 12)) {
        score.add("bridge_control", territory.centerControlWeight * 20.0 * (ctx.turn <= 6 ? 1.5 : 1.0));
    }
    if (p.col == 7 && p.row != 7) {
        score.add("center_control", territory.centerControlWeight * 8.0 * (ctx.turn <= 6 ? 1.3 : 1.0));
    }
    const BoardZone from = TerritoryScoring::zoneOf(c.row, ctx.player);
    const BoardZone to = TerritoryScoring::zoneOf(p.row, ctx.player);
    if (from == BoardZone::ownBase && to != BoardZone::ownBase && ctx.leaveBase > 0) {
        score.add("leave_base", ctx.leaveBase);
    }
    if (from == BoardZone::ownBase && to == BoardZone::ownTerritory && ctx.firstAdvance > 0) {
        score.add("first_advance", ctx.firstAdvance);
    }
}

const std::string& unitCardName(const UnitOnBoard& unit) { return unit.card ? unit.card->name : unit.instanceId; }

} // namespace

namespace {

// A stationary unit holds its cell until an enemy in sight comes within two cells.
bool holdsItsCell(const MoveContext& ctx) {
    return ctx.style == AIMovementStyle::stationary &&
           std::none_of(ctx.enemies.begin(), ctx.enemies.end(), [&ctx](const EnemyRecord& enemy) {
               return enemy.visible && manhattan(ctx.current, enemy.position) < 3;
           });
}

// The terms of one candidate cell, added to score.
template <typename Score> void scoreMovePosition(const MoveContext& ctx, const Position& cell, Score& score) {
    scorePursuit(ctx, cell, score);
    scoreSafety(ctx, cell, score);
}

// The earliest of the highest totals among the candidates, with that total; none when the unit
// holds its cell or every total is not a number. The totals are those of scoreMovePositions, added
// up without the terms' names, so no candidate keeps its terms or its text.
std::optional<std::pair<std::size_t, double>> bestMovePosition(const MoveContext& ctx,
                                                               const std::vector<Position>& candidates) {
    if (holdsItsCell(ctx)) {
        return std::nullopt;
    }
    std::optional<std::pair<std::size_t, double>> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        ScoreTotal score;
        scoreMovePosition(ctx, candidates[i], score);
        if (!std::isnan(score.total) && (!best || score.total > best->second)) {
            best.emplace(i, score.total);
        }
    }
    return best;
}

} // namespace

std::vector<ScoredOption> AITactics::scoreMovePositions(Player player, const AIGoalManager& goals,
                                                        const ThreatHeatmap* heatmap, const AIPersonality& personality,
                                                        const std::vector<Position>& candidates, StrategicStance stance,
                                                        const GameState& state, const UnitOnBoard& unit) {
    std::vector<ScoredOption> options;
    if (candidates.empty()) {
        return options;
    }
    const MoveContext ctx = deriveContext(player, goals, heatmap, personality, stance, state, unit, candidates);
    if (holdsItsCell(ctx)) {
        return options;
    }
    options.reserve(candidates.size());
    for (const Position& cell : candidates) {
        ScoreBreakdown score;
        scoreMovePosition(ctx, cell, score);
        options.emplace_back(cell.toString(), std::move(score));
    }
    return options;
}

bool AITactics::championCanStayAlive(Player player, const GameState& state, const UnitOnBoard& champion,
                                     const std::vector<Position>& cells) {
    struct Threat {
        Position at;
        int64_t reach = 0;
        double damage = 0.0;
    };
    std::vector<Threat> threats;
    for (const AIUnitMemory& memory : state.getKnownEnemyUnitsForAI(player)) {
        if (!memory.unit || memory.unit->currentHp < 1 || memory.confidence < 0.5 ||
            !memory.unit->canDeclareAttacks()) {
            continue;
        }
        const UnitOnBoard& enemy = *memory.unit;
        threats.push_back({memory.position, enemy.attackRange + enemy.effectiveMoveWithItems(),
                           static_cast<double>(calculateThreatDamage(enemy, champion)) * memory.confidence});
    }
    return std::any_of(cells.begin(), cells.end(), [&](const Position& cell) {
        double danger = 0.0;
        for (const Threat& threat : threats) {
            if (threat.reach >= manhattan(cell, threat.at)) {
                danger += threat.damage;
            }
        }
        return std::lround(danger) < champion.currentHp;
    });
}

std::optional<Position>
AITactics::chooseBestMovePosition(Player player, const AIGoalManager& goals, const ThreatHeatmap* heatmap,
                                  const AIPersonality* personality, const std::vector<Position>& candidates,
                                  StrategicStance stance, const GameState& state, const UnitOnBoard& unit) {
    if (candidates.empty()) {
        return std::nullopt;
    }
    try {
        const AIPersonality& shaped = personality ? *personality : AIPersonality::sharedDefault();
        std::optional<std::size_t> best;
        double bestScore = 0.0;
        if constexpr (AIDecisionLogger::verboseEnabled) {
            const std::vector<ScoredOption> options =
                scoreMovePositions(player, goals, heatmap, shaped, candidates, stance, state, unit);
            for (std::size_t i = 0; i < options.size(); ++i) {
                const double total = options[i].score;
                if (!std::isnan(total) && (!best || total > options[*best].score)) {
                    best = i;
                }
            }
            if (!best) {
                return std::nullopt;
            }
            std::vector<ScoredOption> ranked = options;
            std::stable_sort(ranked.begin(), ranked.end(),
                             [](const ScoredOption& a, const ScoredOption& b) { return a.score > b.score; });
            AIDecisionLogger::logPositionScores(&options[*best], "MOVE " + unitCardName(unit), ranked);
            bestScore = options[*best].score;
        } else {
            const MoveContext ctx = deriveContext(player, goals, heatmap, shaped, stance, state, unit, candidates);
            const auto scored = bestMovePosition(ctx, candidates);
            if (!scored) {
                return std::nullopt;
            }
            best = scored->first;
            bestScore = scored->second;
            if (AIDecisionLogger::listening()) {
                // The chosen cell's terms, for its log lines: the same additions give the same total.
                ScoreBreakdown terms;
                scoreMovePosition(ctx, candidates[*best], terms);
                const ScoredOption chosen(candidates[*best].toString(), std::move(terms));
                AIDecisionLogger::logPositionScores(&chosen, {}, {});
            }
        }
        if (bestScore < -10.0) {
            // A champion whose every cell is costly still leaves its own cell for a better one:
            // standing still where the danger is worse would hand the match away.
            if (!isChampion(unit) ||
                std::find(candidates.begin(), candidates.end(), unit.position) != candidates.end()) {
                return std::nullopt;
            }
            const std::vector<ScoredOption> staying =
                scoreMovePositions(player, goals, heatmap, shaped, {unit.position}, stance, state, unit);
            if (staying.empty() || !(bestScore > staying.front().score)) {
                return std::nullopt;
            }
        }
        return candidates[*best];
    } catch (const std::exception& error) {
        AIDecisionLogger::logError("Exception choosing move position", error);
    } catch (...) {
        AIDecisionLogger::logError("Exception choosing move position", "unknown error");
    }
    return candidates.front();
}

} // namespace zd
