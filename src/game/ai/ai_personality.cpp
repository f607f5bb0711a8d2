/*
 * Reads AI personalities from JSON, writes them back, and derives changed copies and runtime
 * settings from them. AIPersonality::fromJson looks at the version first and takes either the
 * legacy path or the current one; both hand the gameplay sections to readSections, which calls
 * each section's own fromJson. A section reader starts from a default-constructed config and
 * passes each scalar's default as its fallback, so the defaults live in the struct definitions
 * alone. Writing mirrors this section by section but produces the current format whatever the
 * record was read from. The copyWith methods work on a full copy and overwrite just the values
 * that were supplied.
 */
#include "game/ai/ai_personality.h"

#include "data/database_helper.h"
#include "utils/text.h"

#include <algorithm>
#include <array>

namespace zd {

using personality_json::Fields;

// The returned view points at a string literal, so callers may keep it for as long as they like.
// The switch has no default case, which lets a compiler warn when a new stance is added without a
// name.
std::string_view toString(StrategicStance stance) {
    switch (stance) {
    case StrategicStance::defensive:
        return "defensive";
    case StrategicStance::advancing:
        return "advancing";
    case StrategicStance::aggressive:
        return "aggressive";
    }
    // Reached only by a value outside the listed enumerators, such as a cast integer. Advancing is
    // also the fallback of preferredStanceEnum.
    return "advancing";
}

std::string_view toString(AITimingPhase phase) {
    switch (phase) {
    case AITimingPhase::early:
        return "early";
    case AITimingPhase::mid:
        return "mid";
    case AITimingPhase::late:
        return "late";
    }
    // For a value outside the enumerators; mid is likewise what getPhaseForTurn answers when it
    // has too few thresholds to decide.
    return "mid";
}

namespace {

// Tests whether a change is present, not what it holds, so false, 0.0 and an empty string all
// overwrite the field. An empty optional means "keep", so this cannot reset a field to its
// default. T is deduced from both arguments, and a field and change of different types do not
// compile.
template <typename T> void apply(T& field, const std::optional<T>& change) {
    if (change) {
        field = *change;
    }
}

} // namespace

// --- Strategy ---

StrategicStance StrategyConfig::preferredStanceEnum() const {
    // Lower-casing makes "Aggressive" and "AGGRESSIVE" equal to "aggressive". The struct's default
    // text, "adaptive", matches neither test below and so ends up as advancing.
    const std::string stance = lowerCase(preferredStance);
    if (stance == "aggressive") {
        return StrategicStance::aggressive;
    }
    if (stance == "defensive") {
        return StrategicStance::defensive;
    }
    return StrategicStance::advancing;
}

// Starts from a full copy, so a field without an entry in Changes is carried over untouched. A new
// entry in Changes also needs an apply line here, otherwise callers can set it and nothing
// happens.
StrategyConfig StrategyConfig::copyWith(const Changes& changes) const {
    StrategyConfig copy = *this;
    apply(copy.aggressionLevel, changes.aggressionLevel);
    apply(copy.retreatHealthThreshold, changes.retreatHealthThreshold);
    apply(copy.structureHealthThreshold, changes.structureHealthThreshold);
    apply(copy.preferredStance, changes.preferredStance);
    apply(copy.adaptiveStance, changes.adaptiveStance);
    apply(copy.championProtection, changes.championProtection);
    apply(copy.threatMapAwareness, changes.threatMapAwareness);
    apply(copy.goalPersistence, changes.goalPersistence);
    return copy;
}

// Each key is read with the field's current value as the fallback, and at that point the value is
// still the struct's default. A new field needs a line both here and in toJson: if it is written
// but not read, a reloaded personality silently returns to the default.
StrategyConfig StrategyConfig::fromJson(const Json& json, const std::string& path) {
    const Fields fields(json, path);
    StrategyConfig config;
    config.aggressionLevel = fields.number("aggressionLevel", config.aggressionLevel);
    config.retreatHealthThreshold = fields.number("retreatHealthThreshold", config.retreatHealthThreshold);
    config.structureHealthThreshold = fields.number("structureHealthThreshold", config.structureHealthThreshold);
    config.preferredStance = fields.text("preferredStance", config.preferredStance);
    config.adaptiveStance = fields.boolean("adaptiveStance", config.adaptiveStance);
    config.championProtection = fields.number("championProtection", config.championProtection);
    config.threatMapAwareness = fields.number("threatMapAwareness", config.threatMapAwareness);
    config.stealthPlanningWeight = fields.number("stealthPlanningWeight", config.stealthPlanningWeight);
    config.goalPersistence = fields.number("goalPersistence", config.goalPersistence);
    config.goalMaxTurns = fields.count("goalMaxTurns", config.goalMaxTurns);
    return config;
}

// The key names must match those in fromJson exactly for a saved personality to load unchanged.
Json StrategyConfig::toJson() const {
    Json out = Json::object();
    out["aggressionLevel"] = aggressionLevel;
    out["retreatHealthThreshold"] = retreatHealthThreshold;
    out["structureHealthThreshold"] = structureHealthThreshold;
    // Writes the stored text rather than the stance it resolves to, so wording that
    // preferredStanceEnum does not know, including "adaptive", is kept through a save.
    out["preferredStance"] = preferredStance;
    out["adaptiveStance"] = adaptiveStance;
    out["championProtection"] = championProtection;
    out["threatMapAwareness"] = threatMapAwareness;
    out["stealthPlanningWeight"] = stealthPlanningWeight;
    out["goalPersistence"] = goalPersistence;
    out["goalMaxTurns"] = goalMaxTurns;
    return out;
}

// --- Targeting ---

TargetingConfig TargetingConfig::copyWith(const Changes& changes) const {
    TargetingConfig copy = *this;
    apply(copy.championPriority, changes.championPriority);
    apply(copy.castlePriority, changes.castlePriority);
    apply(copy.unitPriority, changes.unitPriority);
    apply(copy.lowHpBonus, changes.lowHpBonus);
    apply(copy.highThreatBonus, changes.highThreatBonus);
    apply(copy.killSecureBonus, changes.killSecureBonus);
    return copy;
}

TargetingConfig TargetingConfig::fromJson(const Json& json, const std::string& path) {
    const Fields fields(json, path);
    TargetingConfig config;
    // The newer key wins: 2.0 under "championPriority" beats 1.5 under "kingPriority", 1.5 alone
    // is used, and with neither the default 1.0 remains. The argument of value_or is evaluated in
    // any case, so the older key is read even when the newer one is present, and a wrong type
    // there still rejects the personality.
    config.championPriority =
        fields.optionalNumber("championPriority").value_or(fields.number("kingPriority", config.championPriority));
    config.castlePriority = fields.number("castlePriority", config.castlePriority);
    config.unitPriority = fields.number("unitPriority", config.unitPriority);
    config.lowHpBonus = fields.number("lowHpBonus", config.lowHpBonus);
    config.highThreatBonus = fields.number("highThreatBonus", config.highThreatBonus);
    config.killSecureBonus = fields.number("killSecureBonus", config.killSecureBonus);
    return config;
}

Json TargetingConfig::toJson() const {
    Json out = Json::object();
    out["championPriority"] = championPriority;
    // The same value goes out under both names, so the two keys cannot disagree in a file written
    // here, whichever one a reader looks at.
    out["kingPriority"] = championPriority;
    out["castlePriority"] = castlePriority;
    out["unitPriority"] = unitPriority;
    out["lowHpBonus"] = lowHpBonus;
    out["highThreatBonus"] = highThreatBonus;
    out["killSecureBonus"] = killSecureBonus;
    return out;
}

// --- Positioning ---

PositioningConfig PositioningConfig::copyWith(const Changes& changes) const {
    // The copy brings the stealth position bonus along, since Changes has no entry that could
    // alter it.
    PositioningConfig copy = *this;
    apply(copy.forwardBias, changes.forwardBias);
    apply(copy.flankingBonus, changes.flankingBonus);
    apply(copy.clusterPenalty, changes.clusterPenalty);
    apply(copy.championProximityWeight, changes.championProximityWeight);
    apply(copy.safetyWeight, changes.safetyWeight);
    return copy;
}

PositioningConfig PositioningConfig::fromJson(const Json& json, const std::string& path) {
    const Fields fields(json, path);
    PositioningConfig config;
    config.forwardBias = fields.number("forwardBias", config.forwardBias);
    config.flankingBonus = fields.number("flankingBonus", config.flankingBonus);
    config.clusterPenalty = fields.number("clusterPenalty", config.clusterPenalty);
    // Same precedence as the champion priority in targeting: the newer key, then the older one,
    // then the default of 1.2. Here too the older key is read, and its type checked, even when the
    // newer one supplies the value.
    config.championProximityWeight =
        fields.optionalNumber("championProximityWeight")
            .value_or(fields.number("kingProximityWeight", config.championProximityWeight));
    config.safetyWeight = fields.number("safetyWeight", config.safetyWeight);
    config.stealthPositionBonus = fields.number("stealthPositionBonus", config.stealthPositionBonus);
    return config;
}

Json PositioningConfig::toJson() const {
    Json out = Json::object();
    out["forwardBias"] = forwardBias;
    out["flankingBonus"] = flankingBonus;
    out["clusterPenalty"] = clusterPenalty;
    out["championProximityWeight"] = championProximityWeight;
    // Mirrors the fallback in fromJson; both keys must be written from the one field so that old
    // and new readers get the same weight.
    out["kingProximityWeight"] = championProximityWeight;
    out["safetyWeight"] = safetyWeight;
    out["stealthPositionBonus"] = stealthPositionBonus;
    return out;
}

// --- Economy ---

EconomyConfig EconomyConfig::copyWith(const Changes& changes) const {
    // Every economy field has an entry in Changes, so unlike strategy or positioning nothing in
    // this section is fixed for copies.
    EconomyConfig copy = *this;
    apply(copy.flowEfficiencyTarget, changes.flowEfficiencyTarget);
    apply(copy.saveForBigUnits, changes.saveForBigUnits);
    apply(copy.maxFlowToHold, changes.maxFlowToHold);
    apply(copy.preferCheapUnits, changes.preferCheapUnits);
    return copy;
}

EconomyConfig EconomyConfig::fromJson(const Json& json, const std::string& path) {
    const Fields fields(json, path);
    EconomyConfig config;
    config.flowEfficiencyTarget = fields.number("flowEfficiencyTarget", config.flowEfficiencyTarget);
    config.saveForBigUnits = fields.boolean("saveForBigUnits", config.saveForBigUnits);
    config.maxFlowToHold = fields.integer("maxFlowToHold", config.maxFlowToHold);
    config.preferCheapUnits = fields.boolean("preferCheapUnits", config.preferCheapUnits);
    return config;
}

Json EconomyConfig::toJson() const {
    Json out = Json::object();
    out["flowEfficiencyTarget"] = flowEfficiencyTarget;
    out["saveForBigUnits"] = saveForBigUnits;
    out["maxFlowToHold"] = maxFlowToHold;
    out["preferCheapUnits"] = preferCheapUnits;
    return out;
}

// --- Card preferences ---

bool CardPreferencesConfig::isPreferredRole(AIRole role) const {
    // Compares whole names exactly, so case and spelling in the personality file matter here,
    // unlike in preferredStance. An empty list prefers no role.
    return std::ranges::find(preferredRoles, AIRoleExtension::name(role)) != preferredRoles.end();
}

bool CardPreferencesConfig::isAvoidedRole(AIRole role) const {
    // Checked independently of the preferred list. A role named in both lists answers true to both
    // questions, and the caller has to decide which one counts.
    return std::ranges::find(avoidedRoles, AIRoleExtension::name(role)) != avoidedRoles.end();
}

CardPreferencesConfig CardPreferencesConfig::fromJson(const Json& json, const std::string& path) {
    const Fields fields(json, path);
    CardPreferencesConfig config;
    config.unitPriority = fields.number("unitPriority", config.unitPriority);
    config.spellPriority = fields.number("spellPriority", config.spellPriority);
    config.trapPriority = fields.number("trapPriority", config.trapPriority);
    // The role lists are read without a fallback value, unlike the priorities above; their
    // defaults in the struct are empty.
    config.preferredRoles = fields.textList("preferredRoles");
    config.avoidedRoles = fields.textList("avoidedRoles");
    return config;
}

Json CardPreferencesConfig::toJson() const {
    Json out = Json::object();
    out["unitPriority"] = unitPriority;
    out["spellPriority"] = spellPriority;
    out["trapPriority"] = trapPriority;
    out["preferredRoles"] = Json(preferredRoles);
    out["avoidedRoles"] = Json(avoidedRoles);
    return out;
}

// --- Risk tolerance ---

RiskToleranceConfig RiskToleranceConfig::copyWith(const Changes& changes) const {
    RiskToleranceConfig copy = *this;
    apply(copy.suicideAttackThreshold, changes.suicideAttackThreshold);
    apply(copy.tradeWillingness, changes.tradeWillingness);
    apply(copy.counterAttackTolerance, changes.counterAttackTolerance);
    return copy;
}

RiskToleranceConfig RiskToleranceConfig::fromJson(const Json& json, const std::string& path) {
    const Fields fields(json, path);
    RiskToleranceConfig config;
    config.suicideAttackThreshold = fields.number("suicideAttackThreshold", config.suicideAttackThreshold);
    config.tradeWillingness = fields.number("tradeWillingness", config.tradeWillingness);
    config.counterAttackTolerance = fields.number("counterAttackTolerance", config.counterAttackTolerance);
    return config;
}

Json RiskToleranceConfig::toJson() const {
    Json out = Json::object();
    out["suicideAttackThreshold"] = suicideAttackThreshold;
    out["tradeWillingness"] = tradeWillingness;
    out["counterAttackTolerance"] = counterAttackTolerance;
    return out;
}

// --- Timing ---

AITimingPhase TimingConfig::getPhaseForTurn(int64_t turn) const {
    // Guards the two indexed reads below. A list such as {5} therefore makes every turn a middle
    // turn instead of using its single entry.
    if (turnThresholds.size() < 2) {
        return AITimingPhase::mid;
    }
    // Both thresholds belong to the phase they close: with the default {3, 7}, turns up to 3 are
    // early, 4 to 7 are mid and 8 onwards are late.
    if (turn <= turnThresholds[0]) {
        return AITimingPhase::early;
    }
    // Tested after the early case, so the order matters if the thresholds are not ascending: with
    // {7, 3}, turn 5 passes both tests and counts as early, turn 8 is late, and no turn is mid.
    if (turn > turnThresholds[1]) {
        return AITimingPhase::late;
    }
    return AITimingPhase::mid;
}

// Looks the multiplier up by phase, so it changes in steps rather than gradually. With the
// defaults, turn 3 gives 0.9, turn 4 gives 1.0 and turn 8 gives 1.1.
double TimingConfig::getAggressionForTurn(int64_t turn) const {
    switch (getPhaseForTurn(turn)) {
    case AITimingPhase::early:
        return earlyGameAggression;
    case AITimingPhase::late:
        return lateGameAggression;
    // Leaves the switch for the shared return below, which also gives the function a result for a
    // value outside the enumerators.
    case AITimingPhase::mid:
        break;
    }
    return midGameAggression;
}

TimingConfig TimingConfig::copyWith(const Changes& changes) const {
    TimingConfig copy = *this;
    apply(copy.earlyGameAggression, changes.earlyGameAggression);
    apply(copy.midGameAggression, changes.midGameAggression);
    apply(copy.lateGameAggression, changes.lateGameAggression);
    return copy;
}

TimingConfig TimingConfig::fromJson(const Json& json, const std::string& path) {
    const Fields fields(json, path);
    TimingConfig config;
    config.earlyGameAggression = fields.number("earlyGameAggression", config.earlyGameAggression);
    config.midGameAggression = fields.number("midGameAggression", config.midGameAggression);
    config.lateGameAggression = fields.number("lateGameAggression", config.lateGameAggression);
    // This list is read with a fallback because its default, {3, 7}, is not empty; without it, a
    // file that leaves the key out could not keep the usual phases.
    config.turnThresholds = fields.integerList("turnThresholds", config.turnThresholds);
    return config;
}

Json TimingConfig::toJson() const {
    Json out = Json::object();
    out["earlyGameAggression"] = earlyGameAggression;
    out["midGameAggression"] = midGameAggression;
    out["lateGameAggression"] = lateGameAggression;
    out["turnThresholds"] = Json(turnThresholds);
    return out;
}

// --- Territory ---

TerritoryConfig TerritoryConfig::copyWith(const Changes& changes) const {
    // Half of the territory fields have no entry in Changes and come through with this copy; to
    // vary them, a caller has to set them on a TerritoryConfig directly.
    TerritoryConfig copy = *this;
    apply(copy.territoryWeight, changes.territoryWeight);
    apply(copy.antiTurtleWeight, changes.antiTurtleWeight);
    apply(copy.earlyDeploymentUrgency, changes.earlyDeploymentUrgency);
    apply(copy.minDeploymentRatio, changes.minDeploymentRatio);
    return copy;
}

TerritoryConfig TerritoryConfig::fromJson(const Json& json, const std::string& path) {
    const Fields fields(json, path);
    TerritoryConfig config;
    config.territoryWeight = fields.number("territoryWeight", config.territoryWeight);
    config.visionWeight = fields.number("visionWeight", config.visionWeight);
    config.antiTurtleWeight = fields.number("antiTurtleWeight", config.antiTurtleWeight);
    config.centerControlWeight = fields.number("centerControlWeight", config.centerControlWeight);
    config.earlyDeploymentUrgency = fields.number("earlyDeploymentUrgency", config.earlyDeploymentUrgency);
    config.minDeploymentRatio = fields.number("minDeploymentRatio", config.minDeploymentRatio);
    config.stealthAwareness = fields.number("stealthAwareness", config.stealthAwareness);
    config.invisibilityAwareness = fields.number("invisibilityAwareness", config.invisibilityAwareness);
    return config;
}

Json TerritoryConfig::toJson() const {
    Json out = Json::object();
    out["territoryWeight"] = territoryWeight;
    out["visionWeight"] = visionWeight;
    out["antiTurtleWeight"] = antiTurtleWeight;
    out["centerControlWeight"] = centerControlWeight;
    out["earlyDeploymentUrgency"] = earlyDeploymentUrgency;
    out["minDeploymentRatio"] = minDeploymentRatio;
    out["stealthAwareness"] = stealthAwareness;
    out["invisibilityAwareness"] = invisibilityAwareness;
    return out;
}

// --- Meta ---

AIPersonalityMeta AIPersonalityMeta::fromJson(const Json& json, const std::string& path) {
    const Fields fields(json, path);
    AIPersonalityMeta meta;
    meta.difficulty = fields.integer("difficulty", meta.difficulty);
    meta.recommendedFor = fields.textList("recommendedFor");
    meta.counters = fields.textList("counters");
    meta.counteredBy = fields.textList("counteredBy");
    meta.tags = fields.textList("tags");
    meta.unlockCondition = fields.optionalText("unlockCondition");
    meta.isUnlocked = fields.boolean("isUnlocked", meta.isUnlocked);
    meta.storyChapter = fields.optionalInteger("storyChapter");
    // Must come after difficulty has been read, because the fallback is computed from it:
    // difficulty 4 gives 0.8, and the default 3 gives 0.6, the same as the member's own default. A
    // value in the file takes precedence.
    meta.statAccuracy = fields.number("statAccuracy", static_cast<double>(meta.difficulty) / 5.0);
    return meta;
}

Json AIPersonalityMeta::toJson() const {
    Json out = Json::object();
    out["difficulty"] = difficulty;
    out["recommendedFor"] = Json(recommendedFor);
    out["counters"] = Json(counters);
    out["counteredBy"] = Json(counteredBy);
    out["tags"] = Json(tags);
    // The key is written even when there is no condition, with null as its value. Both branches
    // are wrapped in Json because the conditional operator needs a common type; the story chapter
    // below follows the same pattern.
    out["unlockCondition"] = unlockCondition ? Json(*unlockCondition) : Json(nullptr);
    out["isUnlocked"] = isUnlocked;
    out["storyChapter"] = storyChapter ? Json(*storyChapter) : Json(nullptr);
    out["statAccuracy"] = statAccuracy;
    return out;
}

// --- The personality ---

namespace {

// The seven sections every file holds, and the optional territory, read the same way by
// both formats.
void readSections(const Fields& fields, AIPersonality& personality) {
    // The sections up to timing are required, so a missing one throws and the half-filled record
    // never reaches the caller. Each reader's path is left at its default, which equals the key
    // used here; renaming a section means changing both.
    personality.strategy = StrategyConfig::fromJson(fields.requiredMap("strategy"));
    personality.targeting = TargetingConfig::fromJson(fields.requiredMap("targeting"));
    personality.positioning = PositioningConfig::fromJson(fields.requiredMap("positioning"));
    personality.economy = EconomyConfig::fromJson(fields.requiredMap("economy"));
    personality.cardPreferences = CardPreferencesConfig::fromJson(fields.requiredMap("cardPreferences"));
    personality.riskTolerance = RiskToleranceConfig::fromJson(fields.requiredMap("riskTolerance"));
    personality.timing = TimingConfig::fromJson(fields.requiredMap("timing"));
    // Territory alone may be absent, in which case the struct's defaults apply. A territory that
    // is present is read as strictly as the other sections.
    const Json* territory = fields.optionalMap("territory");
    personality.territory = territory == nullptr ? TerritoryConfig{} : TerritoryConfig::fromJson(*territory);
}

// What the older format's well-known ids stand for; it carried no character or meta record.
struct LegacyProfile {
    // Matched exactly against the file's id; a personality with another id gets the general
    // defaults set in readLegacy.
    std::string_view id;
    int64_t difficulty;
    // Sized for exactly three tags. An entry with fewer would still compile, but the missing ones
    // would be empty views that readLegacy copies as blank tags.
    std::array<std::string_view, 3> tags;
    CharacterArchetype archetype;
};

constexpr std::array<LegacyProfile, 5> kLegacyProfiles{{
    {"aggressive_rush", 2, {"rush", "early_game", "high_risk"}, CharacterArchetype::hotBloodedAttacker},
    {"balanced_standard", 3, {"balanced", "adaptive", "beginner_friendly"}, CharacterArchetype::coolStrategist},
    {"castle_siege", 4, {"siege", "late_game", "patient"}, CharacterArchetype::patientSiegeMaster},
    {"defensive_turtle", 3, {"defensive", "safe", "counter"}, CharacterArchetype::stoicGuardian},
    {"king_hunter", 4, {"assassin", "focused", "finisher"}, CharacterArchetype::coldAssassin},
}};

// Builds a current-style record from the flat older layout: name and description move into the
// character, and the meta record is filled from kLegacyProfiles instead of the file.
AIPersonality readLegacy(const Fields& fields) {
    AIPersonality personality;
    personality.id = fields.requiredText("id");
    // Read after the id because the id stands in for a missing name, so the character still has
    // something to show.
    const std::string name = fields.text("name", personality.id);
    const std::string description = fields.text("description", "");
    personality.author = fields.text("author", personality.author);
    personality.enabled = fields.boolean("enabled", personality.enabled);
    readSections(fields, personality);

    AICharacter character;
    character.name = name;
    // The older format has no title, so whatever a new AICharacter starts with is dropped here
    // instead of appearing beside the name.
    character.title.clear();
    character.archetype = CharacterArchetype::coolStrategist;
    character.lore.shortBio = description;
    AIPersonalityMeta meta;
    // "castle_siege" gets difficulty 4, its three tags and patientSiegeMaster, while an unknown id
    // keeps difficulty 3, no tags and coolStrategist. The ids in the table are distinct, so at
    // most one entry matches and the loop needs no early exit. Difficulty does not feed the
    // accuracy here: "castle_siege" gets 0.6, not the 4 / 5 = 0.8 that the current format would
    // derive.
    for (const auto& profile : kLegacyProfiles) {
        if (profile.id == personality.id) {
            character.archetype = profile.archetype;
            meta.difficulty = profile.difficulty;
            // Builds owned strings from the table's views, as the meta record stores std::string.
            meta.tags.assign(profile.tags.begin(), profile.tags.end());
        }
    }
    // The older format predicts spell damage the same way whatever its difficulty.
    meta.statAccuracy = 0.6;
    personality.character = std::move(character);
    personality.meta = std::move(meta);
    // Set explicitly because a new record starts at 2. A file that states version 0 is also
    // recorded as 1.
    personality.version = 1;
    // A creation time in an older file is not read, so the first save stamps the writing time
    // instead.
    personality.createdAt.reset();
    return personality;
}

} // namespace

AIPersonality AIPersonality::fromJson(const Json& json) {
    const Fields fields(json, "");
    // An absent version counts as 1, which sends unversioned files down the legacy path.
    const int64_t version = fields.optionalInteger("version").value_or(1);
    if (version < 2) {
        return readLegacy(fields);
    }
    AIPersonality personality;
    personality.id = fields.requiredText("id");
    // Keeps the number from the file, so a file marked 3 is read by this same path and remembered
    // as 3, although toJson would write it as 2.
    personality.version = version;
    personality.author = fields.text("author", personality.author);
    personality.enabled = fields.boolean("enabled", personality.enabled);
    personality.createdAt = fields.optionalText("createdAt");
    // Checked for its type only: the writer stamps a new one every time.
    (void)fields.optionalText("updatedAt");
    // Character and meta are optional in this format, unlike the gameplay sections. A missing meta
    // and an empty one give the same record, since difficulty 3 leads to an accuracy of 0.6 either
    // way.
    const Json* character = fields.optionalMap("character");
    personality.character = character == nullptr ? AICharacter{} : AICharacter::fromJson(*character);
    const Json* meta = fields.optionalMap("meta");
    personality.meta = meta == nullptr ? AIPersonalityMeta{} : AIPersonalityMeta::fromJson(*meta);
    readSections(fields, personality);
    return personality;
}

// Takes the clock reading once and passes it on, so both time stamps of a new record are
// identical.
Json AIPersonality::toJson() const { return toJson(currentLocalIsoTime()); }

// Given the same record and time, this writes the same time stamps, which the overload that reads
// the clock cannot promise.
Json AIPersonality::toJson(const std::string& writingTime) const {
    Json out = Json::object();
    out["id"] = id;
    // Fixed rather than taken from the record, because the layout written below is the current
    // one. Saving a personality read from the older format thus converts it, and loading the
    // result gives version 2 instead of 1.
    out["version"] = 2;
    out["author"] = author;
    out["enabled"] = enabled;
    // The substituted time goes into the output only; the record is const and stays without one.
    // Writing the same record again later stamps a later creation time, unless it was reloaded
    // from the first output.
    out["createdAt"] = createdAt.value_or(writingTime);
    out["updatedAt"] = writingTime;
    out["character"] = character.toJson();
    out["meta"] = meta.toJson();
    out["strategy"] = strategy.toJson();
    out["targeting"] = targeting.toJson();
    out["positioning"] = positioning.toJson();
    out["economy"] = economy.toJson();
    out["cardPreferences"] = cardPreferences.toJson();
    out["riskTolerance"] = riskTolerance.toJson();
    out["timing"] = timing.toJson();
    out["territory"] = territory.toJson();
    return out;
}

// Sets just the identity and character; the gameplay sections keep their member initialisers.
// Changing a default in a config struct therefore changes this personality as well as the fallback
// for keys missing from files.
AIPersonality AIPersonality::defaultPersonality() {
    AIPersonality personality;
    personality.id = "default";
    personality.version = 2;
    personality.author = "system";
    personality.enabled = true;
    personality.character.name = "Default";
    personality.character.title = "The Balanced";
    personality.character.archetype = CharacterArchetype::coolStrategist;
    personality.character.lore.shortBio = "Fallback balanced personality";
    return personality;
}

const AIPersonality& AIPersonality::sharedDefault() {
    // Initialised on the first call, and the language guarantees that this happens once even if
    // several threads arrive together. The reference stays valid until static objects are
    // destroyed at program exit.
    static const AIPersonality shared = defaultPersonality();
    return shared;
}

// Combines fixed settings with values taken from the strategy and economy sections. The rest of
// the personality is not carried over, so code that needs targeting or timing, for example, must
// still hold the personality itself.
AIConfig AIPersonality::toAIConfig() const {
    AIConfig config;
    config.mode = AIMode::basic;
    config.stepDelayMs = 500;
    config.shortDelayMs = 300;
    // This is the base level; the per-turn multiplier from TimingConfig is not worked into it.
    config.aggression = strategy.aggressionLevel;
    config.holdReactiveSpells = true;
    // Cheap units leave room for a third summon; every other personality is limited to two.
    config.maxUnitsPerTurn = economy.preferCheapUnits ? 3 : 2;
    config.retreatHealthThreshold = strategy.retreatHealthThreshold;
    config.structureHealthThreshold = strategy.structureHealthThreshold;
    return config;
}

// Replaces whole sections, not single values. To alter one weight, pass the result of that
// section's own copyWith; a freshly built StrategyConfig with one field set would put all its
// other fields back to their defaults.
AIPersonality AIPersonality::copyWith(const Changes& changes) const {
    AIPersonality copy = *this;
    apply(copy.strategy, changes.strategy);
    apply(copy.targeting, changes.targeting);
    apply(copy.positioning, changes.positioning);
    apply(copy.economy, changes.economy);
    apply(copy.riskTolerance, changes.riskTolerance);
    apply(copy.timing, changes.timing);
    apply(copy.territory, changes.territory);
    return copy;
}

std::string AIPersonality::toString() const { return "AIPersonality(" + id + ": " + character.fullName() + ")"; }

} // namespace zd
