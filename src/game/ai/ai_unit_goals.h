#pragma once

// The computer's goals for its units over several turns, kept by unit instance id. The only
// kind of goal is the stealth approach: go stealthed, close in on a chosen enemy, strike.

#include "game/core/models/game_enums.h"
#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/position.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zd {

class GameState;
class UnitOnBoard;
struct AIPersonality;

enum class AIGoalType { stealthApproach };
std::string_view toString(AIGoalType type);

// The steps of a stealth approach, in order.
enum class StealthApproachPhase { activateStealth, advancing, readyToStrike };
std::string_view toString(StealthApproachPhase phase);

struct AIUnitGoal {
    AIGoalType type = AIGoalType::stealthApproach;
    StealthApproachPhase stealthPhase = StealthApproachPhase::activateStealth;
    // The instance id of the unit approached, and where it stood when the goal was made.
    std::string targetUnitId;
    Position targetPosition;
    // The goal ends when this reaches 0.
    int64_t turnsRemaining = 0;
    // Turns the goal has existed, 0 when made.
    int64_t age = 0;

    // activateStealth to advancing, advancing to readyToStrike; readyToStrike stays.
    void advanceStealthPhase();
};

// At most one goal per unit, in the order the goals were made. Updated once at the start of
// every computer main phase; the battle turns read the goals, advance their phases and clear
// them when an approach is done.
class AIGoalManager {
public:
    // How much a target is worth approaching.
    static constexpr double kChampionValue = 200.0;
    static constexpr double kCastleValue = 120.0;
    static constexpr double kUnitValue = 30.0;
    // A stealthed unit strikes at an enemy this near (Chebyshev distance).
    static constexpr int kStrikeRangeMin = 2;
    static constexpr int kStrikeRangeMax = 3;
    // The turns a goal to strike from stealth lasts.
    static constexpr int64_t kStrikeGoalTurns = 2;

    OrderedHashMap<std::string, AIUnitGoal> goals;

    // Drops the goals that can no longer be followed, ages the rest, then gives goals to the
    // player's units that have none, in that order.
    void updateGoals(Player player, const AIPersonality& personality, const GameState& state);

    // The unit's current goal, or null.
    const AIUnitGoal* getGoal(const std::string& unitInstanceId) const { return goals.get(unitInstanceId); }
    AIUnitGoal* getGoal(const std::string& unitInstanceId) { return goals.get(unitInstanceId); }
    // Replaces the unit's goal, if any.
    void setGoal(const std::string& unitInstanceId, AIUnitGoal goal) { goals.insert_or_assign(unitInstanceId, goal); }
    // Drops the unit's goal; false when it had none.
    bool removeGoal(const std::string& unitInstanceId) { return goals.erase(unitInstanceId) > 0; }

    // 200 for a champion, 120 for a castle, 30 for any other unit.
    static double targetValue(const UnitOnBoard& target);

private:
    // A goal stays while its unit is on the board, the player's and alive, its target is on the
    // board and alive, and it has turns left.
    void _pruneStaleGoals(const GameState& state, Player player);
    // One turn older and one turn shorter; a goal without turns left ends.
    void _tickGoals();
    void _assignNewGoals(const GameState& state, Player player, const AIPersonality& personality);
    // The unit has no stealth yet, a battle ability that gives it, and the Flow to pay for it
    // with one to spare.
    static bool _canStealthApproach(const UnitOnBoard& unit, const GameState& state, Player player);
    // The enemy worth most within the unit's planning reach, nearer ones worth more; null
    // without one.
    static std::shared_ptr<UnitOnBoard> _findBestStealthTarget(const UnitOnBoard& unit, const GameState& state,
                                                               Player opponent, const AIPersonality& personality);
    // The enemy worth most within striking range of a stealthed unit; null without one.
    static std::shared_ptr<UnitOnBoard> _findNearbyStealthTarget(const UnitOnBoard& unit, const GameState& state,
                                                                 Player opponent);
};

} // namespace zd
