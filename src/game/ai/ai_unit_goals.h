#pragma once

// The computer's goals for its units over several turns, kept by unit instance id. The only
// kind of goal is the stealth approach: go stealthed, close in on a chosen enemy, strike.

#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/position.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zd {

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

// At most one goal per unit, in the order the goals were made.
class AIGoalManager {
public:
    OrderedHashMap<std::string, AIUnitGoal> goals;

    // The unit's current goal, or null.
    const AIUnitGoal* getGoal(const std::string& unitInstanceId) const { return goals.get(unitInstanceId); }
    AIUnitGoal* getGoal(const std::string& unitInstanceId) { return goals.get(unitInstanceId); }
    // Replaces the unit's goal, if any.
    void setGoal(const std::string& unitInstanceId, AIUnitGoal goal) { goals.insert_or_assign(unitInstanceId, goal); }
    // Drops the unit's goal; false when it had none.
    bool removeGoal(const std::string& unitInstanceId) { return goals.erase(unitInstanceId) > 0; }
};

} // namespace zd
