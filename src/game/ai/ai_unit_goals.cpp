#include "game/ai/ai_unit_goals.h"

namespace zd {

std::string_view toString(AIGoalType type) {
    switch (type) {
    case AIGoalType::stealthApproach:
        break;
    }
    return "stealthApproach";
}

std::string_view toString(StealthApproachPhase phase) {
    switch (phase) {
    case StealthApproachPhase::activateStealth:
        return "activateStealth";
    case StealthApproachPhase::advancing:
        return "advancing";
    case StealthApproachPhase::readyToStrike:
        break;
    }
    return "readyToStrike";
}

void AIUnitGoal::advanceStealthPhase() {
    if (stealthPhase == StealthApproachPhase::activateStealth) {
        stealthPhase = StealthApproachPhase::advancing;
    } else if (stealthPhase == StealthApproachPhase::advancing) {
        stealthPhase = StealthApproachPhase::readyToStrike;
    }
}

} // namespace zd
