/*
 * Turns JSON values and string lists into one line of console text, calling itself on each nested
 * item and joining the results with commas. Texts go in without quotes or escaping, so the list
 * ["a, b"] prints as [a, b], just like a list of two texts: the output is for reading, not for
 * parsing back.
 */
#include "game/story/story_console_text.h"

#include "platform/number_format.h"

#include <nlohmann/json.hpp>

namespace zd {

std::string storyConsoleText(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::string:
        return value.get<std::string>();
    case Json::value_t::number_integer:
        return formatNumber(value.get<int64_t>());
    // Has its own case because a value above the int64_t maximum would not fit the signed path.
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<uint64_t>());
    case Json::value_t::number_float:
        return formatNumber(value.get<double>());
    case Json::value_t::array: {
        std::string text = "[";
        bool first = true;
        for (const Json& item : value) {
            text += first ? "" : ", ";
            text += storyConsoleText(item);
            first = false;
        }
        return text + "]";
    }
    case Json::value_t::object: {
        std::string text = "{";
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            text += first ? "" : ", ";
            text += key + ": " + storyConsoleText(item);
            first = false;
        }
        return text + "}";
    }
    // Only binary and discarded values are left to reach this branch.
    default:
        return value.dump();
    }
}

std::string storyConsoleText(const OptionalJson& value) { return value ? storyConsoleText(*value) : "null"; }

std::string storyConsoleText(const std::vector<std::string>& list) {
    std::string text = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        text += i > 0 ? ", " : "";
        text += list[i];
    }
    return text + "]";
}

} // namespace zd
