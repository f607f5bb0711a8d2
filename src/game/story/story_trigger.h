#pragma once

// What fires a battle beat: a trigger that a story game event must satisfy (TriggerMatcher
// decides), and the battle beat that carries the trigger and the beats it plays.

#include "game/story/shared_record_list.h"
#include "game/story/story_beat.h"
#include "models/json_value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

// The kinds of story game event, in the order of the script format.
enum class TriggerType {
    sceneStart,
    battleStart,
    turnStart,
    turnEnd,
    phaseChange,
    unitSummoned,
    unitDeath,
    unitHpBelow,
    cardPlayed,
    spellCast,
    attackDeclared,
    damageDealt,
    playerFlowBelow,
    setupChampion,
    setupCastle,
    unitKill,
    cycleStart,
    championHpBelow,
    firstBlood,
    unitCount,
    unitMoved,
    itemEquipped,
    socketActivated,
    sunPhaseStart,
    moonPhaseStart,
    custom,
};

// The value name ("unitHpBelow").
std::string_view toString(TriggerType value);
// The value whose name equals the text or its camel-case form ("unit_hp_below"); nothing for
// any other text.
std::optional<TriggerType> triggerTypeFromName(std::string_view name);

struct StoryTrigger {
    TriggerType type = TriggerType::custom;
    std::optional<int64_t> turn;
    // "player", "opponent" or "any".
    std::optional<std::string> player;
    // A game phase's value name ("mainPhase").
    std::optional<std::string> phase;
    // A unit's card id, "any", or a side followed by "_any".
    std::optional<std::string> unitId;
    // A card id; for custom triggers the event's name.
    std::optional<std::string> cardId;
    std::optional<int64_t> threshold;
    // Carried, never compared.
    std::optional<std::string> conditionId;
    std::optional<std::string> killerUnitId;
    std::optional<int64_t> cycle;
    // "lte" (also when absent), "gte" or "eq".
    std::optional<std::string> comparison;
    std::optional<std::string> itemId;

    // An absent or unknown type reads as custom, silently.
    static StoryTrigger fromJson(const Json& json, const std::string& path = {});
    // All twelve keys, absent values as null.
    Json toJson() const;
    bool operator==(const StoryTrigger&) const = default;
};

// Beats that a game event fires during a battle.
struct BattleBeat {
    std::string id;
    StoryTrigger trigger;
    StoryBeatList beats;
    // Once its id is recorded, it does not fire again.
    bool oneShot = true;
    // Its sequence pauses the game and locks story input for a moment.
    bool pausesGameFlow = true;
    bool pausesAI = true;
    bool pausesAnimations = false;
    // Wait before its sequence starts, when it starts a new one.
    std::optional<int64_t> delayMs;
    // Among beats fired by one event, the higher plays first.
    int64_t priority = 0;
    // Plays at once even while another sequence plays.
    bool forceAdvance = false;

    static BattleBeat fromJson(const Json& json, const std::string& path = {});
    // All ten keys.
    Json toJson() const;
    bool operator==(const BattleBeat&) const = default;
};

using BattleBeatPtr = std::shared_ptr<const BattleBeat>;
using BattleBeatList = SharedRecordList<BattleBeat>;

} // namespace zd
