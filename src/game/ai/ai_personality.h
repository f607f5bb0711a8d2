#pragma once

// A computer opponent's personality: the weights, thresholds and multipliers its decisions
// read, its character and its menu metadata. Personalities are immutable values, read from
// the personality files and shared freely; a changed one is a copy (copyWith).
//
// The file format is version 2; files without a version (or below 2) are the older format,
// which the reader still accepts. Every reader throws PersonalityFormatError on a value of
// the wrong type, which rejects the whole personality.

#include "game/ai/ai_character.h"
#include "game/ai/ai_config.h"
#include "game/ai/ai_personality_json.h"
#include "models/ai_enums.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// How a computer side plays the board as a whole.
enum class StrategicStance { defensive, advancing, aggressive };
std::string_view toString(StrategicStance stance);

// The stage of a match as a personality sees it.
enum class AITimingPhase { early, mid, late };
std::string_view toString(AITimingPhase phase);

struct StrategyConfig {
    // Overall aggression, 0 to 1.
    double aggressionLevel = 0.5;
    // Hit-point fraction below which a unit looks for retreat positions.
    double retreatHealthThreshold = 0.3;
    // Hit-point fraction of the own champion or castle below which the stance turns defensive.
    double structureHealthThreshold = 0.5;
    // The fixed stance used when the stance is not adaptive.
    std::string preferredStance = "adaptive";
    bool adaptiveStance = true;
    double championProtection = 0.5;
    double threatMapAwareness = 0.5;
    double stealthPlanningWeight = 0.5;
    double goalPersistence = 0.5;
    // The most turns a unit goal is pursued before it is replaced.
    int64_t goalMaxTurns = 4;

    // "aggressive" and "defensive" in any case name their stance; any other text is advancing.
    StrategicStance preferredStanceEnum() const;

    // The values to change, named with designated initialisers; the rest stay empty. (Each
    // member has an initialiser so that leaving it out is not taken for an oversight.)
    struct Changes {
        std::optional<double> aggressionLevel{};
        std::optional<double> retreatHealthThreshold{};
        std::optional<double> structureHealthThreshold{};
        std::optional<std::string> preferredStance{};
        std::optional<bool> adaptiveStance{};
        std::optional<double> championProtection{};
        std::optional<double> threatMapAwareness{};
        std::optional<double> goalPersistence{};
    };
    // The stealth planning weight and the goal length are always kept.
    StrategyConfig copyWith(const Changes& changes) const;

    static StrategyConfig fromJson(const Json& json, const std::string& path = "strategy");
    Json toJson() const;
    bool operator==(const StrategyConfig&) const = default;
};

struct TargetingConfig {
    double championPriority = 1.0;
    double castlePriority = 1.0;
    double unitPriority = 1.0;
    double lowHpBonus = 1.2;
    double highThreatBonus = 1.2;
    double killSecureBonus = 1.2;

    struct Changes {
        std::optional<double> championPriority{};
        std::optional<double> castlePriority{};
        std::optional<double> unitPriority{};
        std::optional<double> lowHpBonus{};
        std::optional<double> highThreatBonus{};
        std::optional<double> killSecureBonus{};
    };
    TargetingConfig copyWith(const Changes& changes) const;

    // "championPriority" falls back to the older key "kingPriority".
    static TargetingConfig fromJson(const Json& json, const std::string& path = "targeting");
    // Also writes "kingPriority" for readers of the older key.
    Json toJson() const;
    bool operator==(const TargetingConfig&) const = default;
};

struct PositioningConfig {
    double forwardBias = 1.0;
    double flankingBonus = 0.8;
    double clusterPenalty = 0.5;
    double championProximityWeight = 1.2;
    double safetyWeight = 1.0;
    double stealthPositionBonus = 0.5;

    struct Changes {
        std::optional<double> forwardBias{};
        std::optional<double> flankingBonus{};
        std::optional<double> clusterPenalty{};
        std::optional<double> championProximityWeight{};
        std::optional<double> safetyWeight{};
    };
    // The stealth position bonus is always kept.
    PositioningConfig copyWith(const Changes& changes) const;

    // "championProximityWeight" falls back to the older key "kingProximityWeight".
    static PositioningConfig fromJson(const Json& json, const std::string& path = "positioning");
    // Also writes "kingProximityWeight" for readers of the older key.
    Json toJson() const;
    bool operator==(const PositioningConfig&) const = default;
};

struct EconomyConfig {
    // Share of Flow the summoning step aims to spend.
    double flowEfficiencyTarget = 0.85;
    bool saveForBigUnits = false;
    int64_t maxFlowToHold = 3;
    // Also allows three summons a turn instead of two.
    bool preferCheapUnits = false;

    struct Changes {
        std::optional<double> flowEfficiencyTarget{};
        std::optional<bool> saveForBigUnits{};
        std::optional<int64_t> maxFlowToHold{};
        std::optional<bool> preferCheapUnits{};
    };
    EconomyConfig copyWith(const Changes& changes) const;

    static EconomyConfig fromJson(const Json& json, const std::string& path = "economy");
    Json toJson() const;
    bool operator==(const EconomyConfig&) const = default;
};

struct CardPreferencesConfig {
    double unitPriority = 1.0;
    double spellPriority = 1.0;
    double trapPriority = 1.0;
    // Names of card roles (AIRole) that summoning prefers and avoids.
    std::vector<std::string> preferredRoles;
    std::vector<std::string> avoidedRoles;

    bool isPreferredRole(AIRole role) const;
    bool isAvoidedRole(AIRole role) const;

    static CardPreferencesConfig fromJson(const Json& json, const std::string& path = "cardPreferences");
    Json toJson() const;
    bool operator==(const CardPreferencesConfig&) const = default;
};

struct RiskToleranceConfig {
    // The higher, the smaller the penalty of attacks in which the attacker dies.
    double suicideAttackThreshold = 0.35;
    double tradeWillingness = 1.0;
    // The higher, the smaller the penalty of risky counter damage.
    double counterAttackTolerance = 0.5;

    struct Changes {
        std::optional<double> suicideAttackThreshold{};
        std::optional<double> tradeWillingness{};
        std::optional<double> counterAttackTolerance{};
    };
    RiskToleranceConfig copyWith(const Changes& changes) const;

    static RiskToleranceConfig fromJson(const Json& json, const std::string& path = "riskTolerance");
    Json toJson() const;
    bool operator==(const RiskToleranceConfig&) const = default;
};

struct TimingConfig {
    double earlyGameAggression = 0.9;
    double midGameAggression = 1.0;
    double lateGameAggression = 1.1;
    // The last early turn and the last middle turn; entries after the second are ignored.
    std::vector<int64_t> turnThresholds{3, 7};

    // The aggression multiplier of a turn; the middle one when fewer than two thresholds are set.
    double getAggressionForTurn(int64_t turn) const;
    // Early up to the first threshold, late after the second, else (and with fewer than two) mid.
    AITimingPhase getPhaseForTurn(int64_t turn) const;

    struct Changes {
        std::optional<double> earlyGameAggression{};
        std::optional<double> midGameAggression{};
        std::optional<double> lateGameAggression{};
    };
    // The thresholds are always kept.
    TimingConfig copyWith(const Changes& changes) const;

    static TimingConfig fromJson(const Json& json, const std::string& path = "timing");
    Json toJson() const;
    bool operator==(const TimingConfig&) const = default;
};

struct TerritoryConfig {
    double territoryWeight = 1.0;
    double visionWeight = 1.0;
    double antiTurtleWeight = 1.0;
    double centerControlWeight = 1.5;
    double earlyDeploymentUrgency = 1.0;
    double minDeploymentRatio = 0.3;
    // Suspicion given to hidden stealthed and invisible enemies.
    double stealthAwareness = 0.5;
    double invisibilityAwareness = 0.5;

    struct Changes {
        std::optional<double> territoryWeight{};
        std::optional<double> antiTurtleWeight{};
        std::optional<double> earlyDeploymentUrgency{};
        std::optional<double> minDeploymentRatio{};
    };
    // Vision, centre control and the two awareness values are always kept.
    TerritoryConfig copyWith(const Changes& changes) const;

    static TerritoryConfig fromJson(const Json& json, const std::string& path = "territory");
    Json toJson() const;
    bool operator==(const TerritoryConfig&) const = default;
};

struct AIPersonalityMeta {
    // Shown in the match-setup dialog.
    int64_t difficulty = 3;
    std::vector<std::string> recommendedFor;
    std::vector<std::string> counters;
    std::vector<std::string> counteredBy;
    // Shown in the match-setup preview of the opponent.
    std::vector<std::string> tags;
    std::optional<std::string> unlockCondition;
    bool isUnlocked = true;
    std::optional<int64_t> storyChapter;
    // How far spell damage predictions use the target's real defences: 0 the base damage
    // only, 1 the exact damage. Read as difficulty / 5 when the file leaves it out.
    double statAccuracy = 0.6;

    static AIPersonalityMeta fromJson(const Json& json, const std::string& path = "meta");
    Json toJson() const;
    bool operator==(const AIPersonalityMeta&) const = default;
};

struct AIPersonality {
    // The key by which the personality is found.
    std::string id;
    // The format the record was read from: 1 for the older format, else the file's version.
    int64_t version = 2;
    std::string author = "system";
    // Only enabled personalities are offered in menus.
    bool enabled = true;
    // As written by the writer; never parsed.
    std::optional<std::string> createdAt;
    AICharacter character;
    AIPersonalityMeta meta;
    StrategyConfig strategy;
    TargetingConfig targeting;
    PositioningConfig positioning;
    EconomyConfig economy;
    CardPreferencesConfig cardPreferences;
    RiskToleranceConfig riskTolerance;
    TimingConfig timing;
    TerritoryConfig territory;

    // The built-in balanced personality "default", a fresh record on each call.
    static AIPersonality defaultPersonality();
    // The same built-in personality as one shared record, for readers that stand it in for a
    // missing personality and only look at it.
    static const AIPersonality& sharedDefault();

    // Either format, by the file's "version". Throws PersonalityFormatError on a wrong type
    // or a missing section.
    static AIPersonality fromJson(const Json& json);
    // The current format (version 2), written now: "updatedAt" is the current local time,
    // and so is "createdAt" when the record has none.
    Json toJson() const;
    // The same with the writing time given (local time, ISO-8601 without a zone).
    Json toJson(const std::string& writingTime) const;

    // The runtime settings of a computer player that plays this personality.
    AIConfig toAIConfig() const;

    struct Changes {
        std::optional<StrategyConfig> strategy{};
        std::optional<TargetingConfig> targeting{};
        std::optional<PositioningConfig> positioning{};
        std::optional<EconomyConfig> economy{};
        std::optional<RiskToleranceConfig> riskTolerance{};
        std::optional<TimingConfig> timing{};
        std::optional<TerritoryConfig> territory{};
    };
    // The identity, character, meta record and card preferences are always kept.
    AIPersonality copyWith(const Changes& changes) const;

    // "AIPersonality(id: full name)".
    std::string toString() const;

    bool operator==(const AIPersonality&) const = default;
};

using AIPersonalityPtr = std::shared_ptr<const AIPersonality>;

} // namespace zd
