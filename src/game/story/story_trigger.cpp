/*
 * Turns triggers and battle beats from script JSON into records and back. BattleBeat::fromJson
 * reads its own keys and hands the trigger object, with its path, to StoryTrigger::fromJson, so an
 * error deep inside still names its place. Some trigger keys and the type names are accepted in
 * snake case too, but they are written in camel case.
 */
#include "game/story/story_trigger.h"

#include "game/story/story_json.h"

#include <nlohmann/json.hpp>

#include <array>

namespace zd {

namespace {

// Position is the link to TriggerType: toString indexes by the enum value and triggerTypeFromName
// casts the index back, so "unitHpBelow" at index 7 must stay the eighth enumerator. A new kind
// goes in at the same place in both, and the array size grows with it.
constexpr std::array<std::string_view, 26> kTriggerTypeNames = {
    "sceneStart",      "battleStart",   "turnStart",   "turnEnd",      "phaseChange",     "unitSummoned",
    "unitDeath",       "unitHpBelow",   "cardPlayed",  "spellCast",    "attackDeclared",  "damageDealt",
    "playerFlowBelow", "setupChampion", "setupCastle", "unitKill",     "cycleStart",      "championHpBelow",
    "firstBlood",      "unitCount",     "unitMoved",   "itemEquipped", "socketActivated", "sunPhaseStart",
    "moonPhaseStart",  "custom",
};

} // namespace

// at throws for a value outside the table.
std::string_view toString(TriggerType value) { return kTriggerTypeNames.at(static_cast<std::size_t>(value)); }

std::optional<TriggerType> triggerTypeFromName(std::string_view name) {
    const std::string camel = snakeToCamel(name);
    for (std::size_t i = 0; i < kTriggerTypeNames.size(); ++i) {
        if (kTriggerTypeNames[i] == name || kTriggerTypeNames[i] == camel) {
            return static_cast<TriggerType>(i);
        }
    }
    return std::nullopt;
}

StoryTrigger StoryTrigger::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields f(json, path);
    StoryTrigger trigger;
    if (const std::optional<std::string> type = f.text("type")) {
        // An unknown name becomes custom and its text is not kept, so toJson writes "custom" for
        // it.
        trigger.type = triggerTypeFromName(*type).value_or(TriggerType::custom);
    }
    trigger.turn = f.integer("turn");
    trigger.player = f.text("player");
    trigger.phase = f.text("phase");
    trigger.unitId = f.text("unitId", "unit_id");
    trigger.cardId = f.text("cardId", "card_id");
    trigger.threshold = f.integer("threshold");
    trigger.conditionId = f.text("conditionId", "condition_id");
    trigger.killerUnitId = f.text("killerUnitId", "killer_unit_id");
    trigger.cycle = f.integer("cycle");
    trigger.comparison = f.text("comparison");
    trigger.itemId = f.text("itemId", "item_id");
    return trigger;
}

Json StoryTrigger::toJson() const {
    using storyjson::orNull;
    Json json = Json::object();
    json["type"] = std::string(zd::toString(type));
    json["turn"] = orNull(turn);
    json["player"] = orNull(player);
    json["phase"] = orNull(phase);
    json["unitId"] = orNull(unitId);
    json["cardId"] = orNull(cardId);
    json["threshold"] = orNull(threshold);
    json["conditionId"] = orNull(conditionId);
    json["killerUnitId"] = orNull(killerUnitId);
    json["cycle"] = orNull(cycle);
    json["comparison"] = orNull(comparison);
    json["itemId"] = orNull(itemId);
    return json;
}

BattleBeat BattleBeat::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields f(json, path);
    BattleBeat beat;
    beat.id = f.requiredText("id");
    // A beat must have a trigger object; inside it, a missing type is still accepted and reads as
    // custom.
    const storyjson::StoryFields::Found trigger = f.requiredObject("trigger");
    beat.trigger = StoryTrigger::fromJson(*trigger.value, trigger.path);
    beat.beats = storyjson::readBeats(f, "beats");
    // These fallbacks repeat the member defaults in the header and must change together with them.
    // delayMs has none, so an absent delay stays distinct from 0.
    beat.oneShot = f.flag("oneShot").value_or(true);
    beat.pausesGameFlow = f.flag("pausesGameFlow").value_or(true);
    beat.pausesAI = f.flag("pausesAI").value_or(true);
    beat.pausesAnimations = f.flag("pausesAnimations").value_or(false);
    beat.delayMs = f.integer("delayMs");
    beat.priority = f.integer("priority").value_or(0);
    beat.forceAdvance = f.flag("forceAdvance").value_or(false);
    return beat;
}

Json BattleBeat::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["trigger"] = trigger.toJson();
    json["beats"] = storyjson::writeBeats(beats);
    json["oneShot"] = oneShot;
    json["pausesGameFlow"] = pausesGameFlow;
    json["pausesAI"] = pausesAI;
    json["pausesAnimations"] = pausesAnimations;
    json["delayMs"] = storyjson::orNull(delayMs);
    json["priority"] = priority;
    json["forceAdvance"] = forceAdvance;
    return json;
}

} // namespace zd
