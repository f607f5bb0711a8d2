#pragma once

// Scripted triggers of a battle scenario: each names an event (the battle's start, a turn's
// start) and the actions to run when it comes, such as adding a side in the middle of a battle
// or writing a line to the battle log. The controller decides which triggers fire and runs
// their actions through callbacks of the match controller; it never reads the game state.

#include "models/card_json.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// When a trigger fires. Only "battle_start" and "turn_start" are ever fired; "turn_end" is
// kept so a scenario reads and writes back unchanged.
struct BattleTriggerCondition {
    std::string event = "turn_start";
    std::optional<int64_t> turn; // only on this turn number
    std::string side = "any";    // "any", "player" (acting team 0) or "enemy" (any other team)

    // Absent keys keep the defaults; a value of the wrong type (or a document that is not an
    // object) gives nothing and the reason in error.
    static std::optional<BattleTriggerCondition> fromJson(const Json& json, std::string* error = nullptr);
    // Defaults are left out: "turn" only when set, "side" only when it is not "any".
    Json toJson() const;

    bool operator==(const BattleTriggerCondition&) const = default;
};

// One action of a trigger: its type and every other key of its object, in document order.
struct BattleTriggerAction {
    std::string type;
    JsonValue params = JsonValue::object();

    // The parameter when it is a text.
    std::optional<std::string> str(const std::string& key) const;
    // The parameter when it is a number, any fraction dropped.
    std::optional<int64_t> integer(const std::string& key) const;
    // The parameter when it is an object.
    std::optional<Json> map(const std::string& key) const;

    // "type" is required and must be a text.
    static std::optional<BattleTriggerAction> fromJson(const Json& json, std::string* error = nullptr);
    // "type" first, then the parameters in their order.
    Json toJson() const;

    bool operator==(const BattleTriggerAction&) const = default;
};

struct BattleTrigger {
    std::string id; // the key of the once-only bookkeeping
    bool once = true;
    BattleTriggerCondition when;
    std::vector<BattleTriggerAction> actions; // "do" in the document

    static std::optional<BattleTrigger> fromJson(const Json& json, std::string* error = nullptr);
    // "id", "once" only when false, "when", "do".
    Json toJson() const;

    bool operator==(const BattleTrigger&) const = default;
};

// A scenario's "battleTriggers" list. A list that is not an array, or any malformed trigger,
// gives nothing and the reason (with the trigger's index) in error, so the scenario can be
// refused whole rather than run with triggers missing.
std::optional<std::vector<BattleTrigger>> battleTriggersFromJson(const Json& json, std::string* error = nullptr);
// The "battleTriggers" list of a scenario file's text, source naming it in errors. The text
// is refused before anything is built when it nests too deep or is not JSON; the document
// must be an object; an absent (or null) list is empty.
std::optional<std::vector<BattleTrigger>>
battleTriggersFromScenarioText(std::string_view text, const std::string& source, std::string* error = nullptr);
Json battleTriggersToJson(const std::vector<BattleTrigger>& triggers);

struct BattleTriggerCallbacks {
    std::function<void(const BattleTriggerAction&)> addPlayer;
    std::function<void(const BattleTriggerAction&)> removePlayer;
    std::function<void(const BattleTriggerAction&)> spawnUnit;
    std::function<void(const std::string&)> emitEvent;
    std::function<void(const std::string&)> setVariable;
    std::function<void(const std::string&)> setFlag;
    std::function<void(const std::string&)> log;
};

class BattleTriggerController {
public:
    BattleTriggerController(BattleTriggerCallbacks callbacks, std::vector<BattleTrigger> triggers);

    // Fires "battle_start", which carries neither a turn nor a team.
    void onBattleStart();
    // Fires "turn_start" for the turn number and the acting side's team id.
    void onTurnStart(int64_t turnNumber, int64_t actingTeamId);

    const std::vector<BattleTrigger>& battleTriggers() const { return m_battleTriggers; }
    const std::set<std::string>& firedIds() const { return m_fired; }

    static bool matches(const BattleTriggerCondition& condition, const std::string& event, std::optional<int64_t> turn,
                        std::optional<int64_t> actingTeamId);

private:
    // Every matching trigger is chosen before any action runs, so an action cannot change which
    // triggers fire for the same event.
    void _fire(const std::string& event, std::optional<int64_t> turn = std::nullopt,
               std::optional<int64_t> actingTeamId = std::nullopt);
    void _run(const BattleTriggerAction& action);

    BattleTriggerCallbacks m_callbacks;
    std::vector<BattleTrigger> m_battleTriggers;
    std::set<std::string> m_fired;
};

} // namespace zd
