/*
 * Maps a preset name to a function that builds a changed personality from a base one. Each preset
 * function takes the base's weight groups, sets fixed values in some of their fields and returns a
 * new object. applyAiBehaviorOverride() picks the function, supplies the default base when needed
 * and wraps the result. The input personality is only read, so others who share it see no change.
 */
#include "game/ai/ai_behavior_override.h"

#include <memory>

namespace zd {

namespace {

// The furthest of the four towards attack, with the highest aggressionLevel and forwardBias and
// the lowest safetyWeight and championProtection. It is also the only preset that touches the
// economy group.
AIPersonality recklessRush(const AIPersonality& base) {
    // C++ wants designated initializers in the order the fields are declared, here and in the
    // other presets, so a field added to a preset has to go in at its declared place.
    return base.copyWith({
        .strategy = base.strategy.copyWith({
            .aggressionLevel = 0.95,
            .retreatHealthThreshold = 0.1,
            .structureHealthThreshold = 0.25,
            .preferredStance = "aggressive",
            .adaptiveStance = false,
            .championProtection = 0.15,
            .threatMapAwareness = 0.15,
            .goalPersistence = 0.2,
        }),
        .targeting = base.targeting.copyWith({
            .championPriority = 1.8,
            .castlePriority = 1.4,
            .killSecureBonus = 1.5,
        }),
        .positioning = base.positioning.copyWith({
            .forwardBias = 1.6,
            .flankingBonus = 0.4,
            .championProximityWeight = 2.2,
            .safetyWeight = 0.3,
        }),
        .economy = base.economy.copyWith({
            .flowEfficiencyTarget = 0.95,
            .saveForBigUnits = false,
            .maxFlowToHold = 1,
            .preferCheapUnits = true,
        }),
        .riskTolerance = base.riskTolerance.copyWith({
            .suicideAttackThreshold = 0.7,
            .tradeWillingness = 1.5,
            .counterAttackTolerance = 0.9,
        }),
        .timing = base.timing.copyWith({
            .earlyGameAggression = 1.5,
            .midGameAggression = 1.3,
            .lateGameAggression = 1.2,
        }),
        .territory = base.territory.copyWith({
            .antiTurtleWeight = 1.8,
            .earlyDeploymentUrgency = 1.8,
            .minDeploymentRatio = 0.5,
        }),
    });
}

// Leans the same way as recklessRush() with smaller steps, such as a forwardBias of 1.35 against
// 1.6, and names fewer fields: adaptiveStance, goalPersistence and lateGameAggression are not
// among them. The values are absolute, not factors on the base, so a base with an aggressionLevel
// of 0.9 is brought down to 0.8.
AIPersonality aggressive(const AIPersonality& base) {
    return base.copyWith({
        .strategy = base.strategy.copyWith({
            .aggressionLevel = 0.8,
            .retreatHealthThreshold = 0.2,
            .preferredStance = "aggressive",
            .championProtection = 0.4,
            .threatMapAwareness = 0.4,
        }),
        .targeting = base.targeting.copyWith({
            .championPriority = 1.4,
            .castlePriority = 1.2,
        }),
        .positioning = base.positioning.copyWith({
            .forwardBias = 1.35,
            .championProximityWeight = 1.7,
            .safetyWeight = 0.6,
        }),
        .riskTolerance = base.riskTolerance.copyWith({
            .suicideAttackThreshold = 0.45,
            .tradeWillingness = 1.2,
            .counterAttackTolerance = 0.65,
        }),
        .timing = base.timing.copyWith({
            .earlyGameAggression = 1.25,
            .midGameAggression = 1.15,
        }),
        .territory = base.territory.copyWith({
            .antiTurtleWeight = 1.4,
            .earlyDeploymentUrgency = 1.4,
        }),
    });
}

AIPersonality defensiveTurtle(const AIPersonality& base) {
    return base.copyWith({
        .strategy = base.strategy.copyWith({
            .aggressionLevel = 0.2,
            .retreatHealthThreshold = 0.45,
            .structureHealthThreshold = 0.65,
            .preferredStance = "defensive",
            .adaptiveStance = false,
            .championProtection = 0.85,
            .threatMapAwareness = 0.8,
        }),
        .targeting = base.targeting.copyWith({
            .championPriority = 0.8,
            .castlePriority = 0.7,
            .unitPriority = 1.2,
        }),
        .positioning = base.positioning.copyWith({
            .forwardBias = 0.5,
            .clusterPenalty = 0.3,
            .championProximityWeight = 0.7,
            .safetyWeight = 1.7,
        }),
        .riskTolerance = base.riskTolerance.copyWith({
            .suicideAttackThreshold = 0.15,
            .tradeWillingness = 0.7,
            .counterAttackTolerance = 0.3,
        }),
        .timing = base.timing.copyWith({
            .earlyGameAggression = 0.6,
            .midGameAggression = 0.9,
            .lateGameAggression = 1.1,
        }),
        .territory = base.territory.copyWith({
            .territoryWeight = 1.3,
            .antiTurtleWeight = 0.4,
            .earlyDeploymentUrgency = 0.6,
            .minDeploymentRatio = 0.15,
        }),
    });
}

// Sets neither preferredStance nor adaptiveStance, unlike defensiveTurtle(). Its targeting values
// raise the bonuses for weak, threatening and killable targets to 1.4 and name no priority by kind
// of target.
AIPersonality cautious(const AIPersonality& base) {
    return base.copyWith({
        .strategy = base.strategy.copyWith({
            .aggressionLevel = 0.4,
            .retreatHealthThreshold = 0.4,
            .championProtection = 0.7,
            .threatMapAwareness = 0.75,
            .goalPersistence = 0.7,
        }),
        .targeting = base.targeting.copyWith({
            .lowHpBonus = 1.4,
            .highThreatBonus = 1.4,
            .killSecureBonus = 1.4,
        }),
        .positioning = base.positioning.copyWith({
            .forwardBias = 0.8,
            .championProximityWeight = 1.0,
            .safetyWeight = 1.4,
        }),
        .riskTolerance = base.riskTolerance.copyWith({
            .suicideAttackThreshold = 0.2,
            .tradeWillingness = 0.8,
            .counterAttackTolerance = 0.35,
        }),
        .timing = base.timing.copyWith({
            .earlyGameAggression = 0.8,
        }),
        .territory = base.territory.copyWith({
            .earlyDeploymentUrgency = 0.85,
        }),
    });
}

} // namespace

AIPersonalityPtr applyAiBehaviorOverride(AIPersonalityPtr personality, std::optional<std::string_view> overrideName) {
    using Preset = AIPersonality (*)(const AIPersonality&);
    Preset preset = nullptr;
    // Comparing an empty optional with a text is simply false, so a missing override needs no test
    // of its own and falls through with the unknown names.
    if (overrideName == "reckless_rush") {
        preset = recklessRush;
    } else if (overrideName == "aggressive") {
        preset = aggressive;
    } else if (overrideName == "defensive_turtle") {
        preset = defensiveTurtle;
    } else if (overrideName == "cautious") {
        preset = cautious;
    }
    // The same pointer goes back without a copy, null included; the default personality comes in
    // only once a preset has been chosen.
    if (preset == nullptr) {
        return personality;
    }
    // A null personality must not be dereferenced, so the default stands in for it as the preset's
    // starting point.
    const AIPersonality base = personality ? *personality : AIPersonality::defaultPersonality();
    return std::make_shared<const AIPersonality>(preset(base));
}

} // namespace zd
