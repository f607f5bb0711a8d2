/*
 * Reads and writes a card effect as JSON and settles the fields that can be given in several
 * forms. A cost may come as a list, a record, or a short form in free JSON, and a value as a
 * number, a map, stat changes or free JSON. The effective getters pick one form by a fixed
 * precedence and compute it anew on each call. Free JSON is checked only at that point, so odd
 * content there leads to a default or an empty result.
 */
#include "models/card_effect.h"

#include "models/card_json_io.h"

#include "platform/log.h"
#include "platform/number_format.h"

#include <charconv>

namespace zd {

namespace {

// The fields passed through v.any are the free-form ones; the getters below test their JSON type
// before use.
template <typename V, typename S> void visitCardEffectFields(V& v, S& s) {
    v.required("trigger", s.trigger);
    v.required("effect", s.effect);
    v("description", s.description);
    v("target", s.target);
    v("target_filter", s.target_filter);
    v.any("radius", s.radius);
    v.any("value", s.value);
    v("int_value", s.int_value);
    v("value_map", s.value_map);
    v("stat_mods", s.stat_mods);
    v("conditional_values", s.conditional_values);
    v.any("condition", s.condition);
    v("effect_condition", s.effect_condition);
    v("phase_condition", s.phase_condition);
    v("duration", s.duration);
    v("frequency", s.frequency);
    v("max_stacks", s.max_stacks);
    v.any("cost", s.cost);
    v("cost_config", s.cost_config);
    v("costs", s.costs);
    v("vfx", s.vfx);
    v("sfx", s.sfx);
    v("projectile", s.projectile);
    v("abilityVfxConfig", s.abilityVfxConfig);
    v("notification_popup", s.notification_popup);
    v("player_vfx", s.player_vfx);
    v("chained_effects", s.chained_effects);
    v("chain_condition", s.chain_condition);
    v("action_log", s.action_log);
    v("tags", s.tags);
    v("icon_id", s.icon_id);
    v("dev_notes", s.dev_notes);
    v("ai_hint", s.ai_hint);
    v("overheal", s.overheal);
    v("abilities", s.abilities);
    v("stat", s.stat);
}

// Compact JSON text that never throws (a string built in code may hold invalid UTF-8).
std::string safeDump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The text form of any JSON value, as a cost's "type" entry is read.
std::string textOf(const Json& value) {
    // Text is returned without quotes, whereas dumping it would add them and "none" would no
    // longer compare equal.
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number_float()) {
        return formatNumber(value.get<double>());
    }
    return safeDump(value);
}

// The whole text must be a number that fits: "-3" gives -3, while "+3", " 3", "3a" and an
// overflowing number give nothing.
std::optional<int64_t> parseDecimalInteger(const std::string& text) {
    int64_t result = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(begin, end, result);
    if (text.empty() || error != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return result;
}

} // namespace

// The first form present wins: costs, then cost_config, then cost. An empty costs list does not
// mean free; it falls through to the next form. A filled list is returned as it stands, without
// filtering out "none".
std::vector<EffectCost> CardEffect::effectiveCosts() const {
    if (costs && !costs->empty()) {
        return *costs;
    }
    if (cost_config) {
        // "none" ends the search here, so a cost given beside it is not consulted.
        if (cost_config->type == "none") {
            return {};
        }
        return {*cost_config};
    }
    if (!cost) {
        return {};
    }
    if (cost->is_object()) {
        auto typeEntry = cost->find("type");
        if (typeEntry == cost->end() || typeEntry->is_null()) {
            return {};
        }
        std::string type = textOf(*typeEntry);
        if (type == "none") {
            return {};
        }
        // The first usable number among the three keys wins, and without one the amount stays 1.
        // For a count of "x" and an amount of 3, count is logged and skipped and the result is 3.
        int64_t amount = 1;
        for (const char* key : {"count", "amount", "value"}) {
            auto entry = cost->find(key);
            if (entry == cost->end() || entry->is_null()) {
                continue;
            }
            // The short form is free JSON, so the card reader let it through; a bad amount
            // must not stop a card at play time.
            if (std::optional<int64_t> number = entry->is_number() ? cardjson::tryReadInt(*entry) : std::nullopt) {
                amount = *number;
                break;
            }
            logTagged("CardEffect", "Ignoring cost \"" + std::string(key) + "\" of effect \"" + effect +
                                        "\" that is not a usable number: " + safeDump(*entry));
        }
        return {EffectCost{type, amount, true, std::nullopt}};
    }
    if (cost->is_string()) {
        const auto& word = cost->get_ref<const std::string&>();
        if (word == "none") {
            return {};
        }
        // A bare word stands for one unit of that cost, except "tap", which carries the amount 0.
        return {EffectCost{word, word == "tap" ? 0 : 1, true, std::nullopt}};
    }
    // A cost of another JSON type, such as a bare number or an array, counts as no cost.
    return {};
}

// int_value goes first, then value if it is a whole number or text holding one: "12" gives 12. A
// float such as 2.0 gives nothing, and value_map and stat_mods are not considered.
std::optional<int64_t> CardEffect::effectiveIntValue() const {
    if (int_value) {
        return int_value;
    }
    if (!value) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        return cardjson::tryReadInt(*value);
    }
    if (value->is_string()) {
        return parseDecimalInteger(value->get_ref<const std::string&>());
    }
    return std::nullopt;
}

// The order decides when several fields are set: an effect with both int_value and stat_mods
// yields only the integer. Free JSON comes last and is not parsed, so the text "12" stays text
// here although effectiveIntValue() reads it as 12.
std::optional<CardEffect::Value> CardEffect::effectiveValue() const {
    if (int_value) {
        return Value(*int_value);
    }
    if (value_map) {
        return Value(*value_map);
    }
    if (stat_mods) {
        return Value(*stat_mods);
    }
    if (value) {
        return Value(*value);
    }
    return std::nullopt;
}

// A missing filter, a missing key and an entry that is not a list all give an empty result, so
// callers cannot tell them apart. Items that are not text are dropped; order and duplicates are
// kept.
std::vector<std::string> CardEffect::filterRequiredManifests() const {
    std::vector<std::string> out;
    if (!target_filter) {
        return out;
    }
    auto entry = target_filter->find("require_manifest");
    if (entry == target_filter->end() || !entry->is_array()) {
        return out;
    }
    for (const auto& item : *entry) {
        if (item.is_string()) {
            out.push_back(item.get<std::string>());
        }
    }
    return out;
}

bool CardEffect::filterExcludesStructures() const {
    if (!target_filter) {
        return false;
    }
    auto entry = target_filter->find("exclude_structures");
    // Only a JSON true counts; 1 or "true" is read as false. The type test must come before get,
    // which throws on a value that is not a boolean.
    return entry != target_filter->end() && entry->is_boolean() && entry->get<bool>();
}

CardEffect CardEffect::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<CardEffect>(json, path, [](auto& v, auto& s) { visitCardEffectFields(v, s); });
}

Json CardEffect::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitCardEffectFields(v, s); });
}

} // namespace zd
