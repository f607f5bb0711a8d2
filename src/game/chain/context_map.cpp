/*
 * Writes event facts as plain text for log lines, one value through a visitor or a whole map entry
 * by entry.
 */
#include "game/chain/context_map.h"

#include "game/core/models/unit_on_board.h"
#include "platform/number_format.h"
#include "utils/text.h"

#include <nlohmann/json.hpp>

namespace zd {

std::string toString(const ContextValue& value) {
    // One overload per alternative of ContextValue. A new alternative needs its own here, or
    // std::visit fails to compile or picks an overload the type happens to convert to.
    struct Printer {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool flag) const { return flag ? "true" : "false"; }
        std::string operator()(int64_t number) const { return formatNumber(number); }
        std::string operator()(double number) const { return formatNumber(number); }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(const std::vector<std::string>& items) const { return "[" + joinText(items) + "]"; }
        std::string operator()(Player player) const { return "Player." + std::string(zd::toString(player)); }
        std::string operator()(const Position& position) const { return position.toString(); }
        std::string operator()(const std::shared_ptr<UnitOnBoard>& unit) const {
            return unit ? "UnitOnBoard(" + unit->instanceId + ")" : "null";
        }
        std::string operator()(const CardModelPtr& card) const { return card ? "CardModel(" + card->id + ")" : "null"; }
        std::string operator()(const Json& json) const {
            // Replacement keeps a card file's broken UTF-8 from throwing out of a log line.
            return json.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
    };
    return std::visit(Printer{}, value);
}

std::string toString(const ContextMap& map) {
    // Entries come out in the map's own order, for example {amount: 2, preventDamage: true}; an
    // empty map gives {}.
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += key;
        out += ": ";
        out += toString(value);
    }
    out += "}";
    return out;
}

} // namespace zd
