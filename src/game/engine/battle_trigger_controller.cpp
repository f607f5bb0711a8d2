/*
 * Reads scripted battle triggers from JSON, writes them back, and fires them when a battle or a
 * turn starts. The read functions throw on bad input, and the public fromJson functions wrap them
 * so that callers get an empty optional and a message. The resulting list goes to the controller,
 * where an event passes through _fire, matches and _run and ends in a callback. Between events the
 * controller keeps the ids already fired, which is what stops a once-only trigger from running
 * again.
 */
#include "game/engine/battle_trigger_controller.h"

#include "platform/json_text.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace zd {

namespace {

// Runs one reader of the shared JSON rules and turns its error into a message, so a broken
// scenario is refused with a reason and never throws into the loader.
template <typename T, typename Read> std::optional<T> readOrReport(Read&& read, std::string* error) {
    // The three error types caught below share no handler, so each copies its own text. An
    // exception of another type still passes through to the caller.
    try {
        return read();
    } catch (const CardJsonError& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
    } catch (const nlohmann::json::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
    } catch (const JsonTextError& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
    }
    // Reached only after a caught error. With a null error pointer the reason is dropped, and the
    // empty result is the only sign of failure.
    return std::nullopt;
}

BattleTriggerCondition readCondition(const Json& json, const std::string& path) {
    cardjson::JsonFields fields(json, path);
    BattleTriggerCondition condition;
    if (auto event = fields.optionalString("event")) {
        condition.event = *event;
    }
    condition.turn = fields.optionalInt("turn");
    if (auto side = fields.optionalString("side")) {
        condition.side = *side;
    }
    return condition;
}

// The type text is not checked against the known actions here. An unknown one loads normally and
// is reported by _run when its trigger fires.
BattleTriggerAction readAction(const Json& json, const std::string& path) {
    cardjson::JsonFields fields(json, path);
    BattleTriggerAction action;
    action.type = fields.requiredString("type");
    for (const auto& [key, value] : json.items()) {
        // The type has its own field, so it is kept out of the parameters. toJson relies on this:
        // a "type" parameter would overwrite the type it has just written.
        if (key != "type") {
            action.params.get()[key] = value;
        }
    }
    return action;
}

BattleTrigger readTrigger(const Json& json, const std::string& path) {
    cardjson::JsonFields fields(json, path);
    BattleTrigger trigger;
    if (auto id = fields.optionalString("id")) {
        trigger.id = *id;
    }
    if (auto once = fields.optionalBool("once")) {
        trigger.once = *once;
    }
    // Without "when" the condition keeps its defaults, so the trigger matches a turn's start on
    // whatever turn and side. Without "do" it has no actions, but firing still marks its id.
    if (const Json* when = fields.find("when")) {
        trigger.when = readCondition(*when, fields.pathOf("when"));
    }
    if (const Json* actions = fields.find("do")) {
        const std::string actionsPath = fields.pathOf("do");
        if (!actions->is_array()) {
            // Throws, so the loop below indexes only real arrays.
            cardjson::failType(actionsPath, "array", *actions);
        }
        for (std::size_t i = 0; i < actions->size(); ++i) {
            // The element path carries the index, so a message about a broken action points at its
            // place in the list.
            trigger.actions.push_back(readAction((*actions)[i], cardjson::elementPath(actionsPath, i)));
        }
    }
    return trigger;
}

} // namespace

std::optional<BattleTriggerCondition> BattleTriggerCondition::fromJson(const Json& json, std::string* error) {
    return readOrReport<BattleTriggerCondition>([&] { return readCondition(json, "when"); }, error);
}

Json BattleTriggerCondition::toJson() const {
    Json json = Json::object();
    // Written even when it equals the default, unlike the turn and side below.
    json["event"] = event;
    if (turn) {
        json["turn"] = *turn;
    }
    if (side != "any") {
        json["side"] = side;
    }
    return json;
}

std::optional<std::string> BattleTriggerAction::str(const std::string& key) const {
    auto found = params->find(key);
    // The end check must come first, because the iterator can't be dereferenced when the key is
    // absent.
    if (found == params->end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::optional<int64_t> BattleTriggerAction::integer(const std::string& key) const {
    auto found = params->find(key);
    if (found == params->end()) {
        return std::nullopt;
    }
    return cardjson::tryReadInt(*found);
}

std::optional<Json> BattleTriggerAction::map(const std::string& key) const {
    auto found = params->find(key);
    if (found == params->end() || !found->is_object()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<BattleTriggerAction> BattleTriggerAction::fromJson(const Json& json, std::string* error) {
    return readOrReport<BattleTriggerAction>([&] { return readAction(json, "action"); }, error);
}

Json BattleTriggerAction::toJson() const {
    Json json = Json::object();
    json["type"] = type;
    for (const auto& [key, value] : params->items()) {
        json[key] = value;
    }
    return json;
}

std::optional<BattleTrigger> BattleTrigger::fromJson(const Json& json, std::string* error) {
    return readOrReport<BattleTrigger>([&] { return readTrigger(json, "trigger"); }, error);
}

Json BattleTrigger::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    if (!once) {
        json["once"] = false;
    }
    json["when"] = when.toJson();
    Json list = Json::array();
    for (const auto& action : actions) {
        list.push_back(action.toJson());
    }
    json["do"] = std::move(list);
    return json;
}

std::optional<std::vector<BattleTrigger>> battleTriggersFromJson(const Json& json, std::string* error) {
    // One malformed trigger throws out of the whole lambda, so the triggers already read are
    // discarded with it and no partial list is returned.
    return readOrReport<std::vector<BattleTrigger>>(
        [&] {
            const std::string path = "battleTriggers";
            if (!json.is_array()) {
                cardjson::failType(path, "array", json);
            }
            std::vector<BattleTrigger> triggers;
            for (std::size_t i = 0; i < json.size(); ++i) {
                triggers.push_back(readTrigger(json[i], cardjson::elementPath(path, i)));
            }
            return triggers;
        },
        error);
}

std::optional<std::vector<BattleTrigger>>
battleTriggersFromScenarioText(std::string_view text, const std::string& source, std::string* error) {
    std::optional<Json> scenario = readOrReport<Json>(
        [&] {
            Json document = parseJsonText(text, source);
            if (!document.is_object()) {
                // Thrown inside the lambda so that readOrReport turns it into the message like a
                // parse error.
                throw CardJsonError(source + ": a scenario must be a JSON object, not " + cardjson::typeName(document));
            }
            return document;
        },
        error);
    if (!scenario) {
        return std::nullopt;
    }
    const auto list = scenario->find("battleTriggers");
    if (list == scenario->end() || list->is_null()) {
        return std::vector<BattleTrigger>{};
    }
    auto triggers = battleTriggersFromJson(*list, error);
    // battleTriggersFromJson knows only paths inside the document, so the source is put in front
    // of its message here.
    if (!triggers && error != nullptr) {
        *error = source + ": " + *error;
    }
    return triggers;
}

Json battleTriggersToJson(const std::vector<BattleTrigger>& triggers) {
    Json list = Json::array();
    for (const auto& trigger : triggers) {
        list.push_back(trigger.toJson());
    }
    return list;
}

BattleTriggerController::BattleTriggerController(BattleTriggerCallbacks callbacks, std::vector<BattleTrigger> triggers)
    : m_callbacks(std::move(callbacks)), m_battleTriggers(std::move(triggers)) {}

void BattleTriggerController::onBattleStart() { _fire("battle_start"); }

void BattleTriggerController::onTurnStart(int64_t turnNumber, int64_t actingTeamId) {
    _fire("turn_start", turnNumber, actingTeamId);
}

void BattleTriggerController::_fire(const std::string& event, std::optional<int64_t> turn,
                                    std::optional<int64_t> actingTeamId) {
    // These pointers stay valid while the actions run because the trigger list is not changed
    // after construction. Ids are marked in this first pass, so if a callback raises another
    // event, a once-only trigger chosen here is not chosen again. Two once-only triggers with the
    // same id can't both fire, even for one event: the first in the list wins.
    std::vector<const BattleTrigger*> firing;
    for (const auto& trigger : m_battleTriggers) {
        if (trigger.once && m_fired.contains(trigger.id)) {
            continue;
        }
        if (matches(trigger.when, event, turn, actingTeamId)) {
            // A repeating trigger marks its id too, so a once-only trigger sharing that id is spent.
            m_fired.insert(trigger.id);
            firing.push_back(&trigger);
        }
    }
    for (const BattleTrigger* trigger : firing) {
        for (const auto& action : trigger->actions) {
            _run(action);
        }
    }
}

bool BattleTriggerController::matches(const BattleTriggerCondition& condition, const std::string& event,
                                      std::optional<int64_t> turn, std::optional<int64_t> actingTeamId) {
    if (condition.event != event) {
        return false;
    }
    // Compares two optionals, so a missing turn counts as different. A condition for turn 3 fails
    // on turn 2, and it also fails on "battle_start", which passes no turn.
    if (condition.turn && condition.turn != turn) {
        return false;
    }
    // The side is tested only for turn events. A "battle_start" condition with side "enemy"
    // therefore still matches.
    if (event != "turn_start" && event != "turn_end") {
        return true;
    }
    // A missing team compares unequal to 0 and so counts as the enemy side, as team 2 would.
    const bool playerActs = actingTeamId == int64_t{0};
    if (condition.side == "player") {
        return playerActs;
    }
    if (condition.side == "enemy") {
        return !playerActs;
    }
    return true;
}

void BattleTriggerController::_run(const BattleTriggerAction& action) {
    // Calling an empty std::function throws, so a callback that was not set makes its action do
    // nothing.
    auto call = [](const auto& callback, const auto& value) {
        if (callback) {
            callback(value);
        }
    };
    // Passes on the first key that holds a text, and later keys are ignored. For {"message",
    // "text"}, a numeric "message" is skipped and "text" is used; if neither is a text, the
    // callback is not called.
    auto callWithText = [&](const auto& callback, std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            if (auto text = action.str(key)) {
                call(callback, *text);
                return;
            }
        }
    };
    // Adding, removing and spawning receive the whole action, since their callbacks read its
    // parameters themselves. The other types receive a single text.
    const std::string& type = action.type;
    if (type == "add_player") {
        call(m_callbacks.addPlayer, action);
    } else if (type == "remove_player") {
        call(m_callbacks.removePlayer, action);
    } else if (type == "spawn_unit" || type == "spawn_units") {
        call(m_callbacks.spawnUnit, action);
    } else if (type == "emit_event") {
        callWithText(m_callbacks.emitEvent, {"name"});
    } else if (type == "set_var") {
        callWithText(m_callbacks.setVariable, {"expr", "var"});
    } else if (type == "set_flag") {
        callWithText(m_callbacks.setFlag, {"flag"});
    } else if (type == "log" || type == "banner") {
        callWithText(m_callbacks.log, {"message", "text"});
    } else {
        call(m_callbacks.log, "[BattleTrigger] unknown action type: " + type);
    }
}

} // namespace zd
