/*
 * Reads typed values out of one JSON object and turns a wrong type into a PersonalityFormatError
 * that names the full path of the key. A Fields object pairs the JSON object with its path; its
 * readers look a key up, check the JSON type and only then convert. The failure helpers throw, so
 * nothing after a failed check runs. Fields keeps a reference to the JSON and hands out pointers
 * and references into it, so the JSON value must outlive them all.
 */
#include "game/ai/ai_personality_json.h"

#include <cmath>
#include <limits>

namespace zd::personality_json {

std::string describe(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "a boolean";
    // The library stores a parsed non-negative integer as unsigned and a negative one as signed, a
    // difference that means nothing to the author of a file.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "an integer";
    case Json::value_t::number_float:
        return "a real number";
    case Json::value_t::string:
        return "text";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::object:
        return "a map";
    default:
        return "an unknown value";
    }
}

namespace {

// With an empty parent, as at the top level, no dot is put in front: "strategy" stays "strategy",
// and "aggressionLevel" below it becomes "strategy.aggressionLevel".
std::string joinPath(const std::string& parent, std::string_view key) {
    return parent.empty() ? std::string(key) : parent + "." + std::string(key);
}

[[noreturn]] void fail(const std::string& path, const std::string& problem) {
    throw PersonalityFormatError(path + ": " + problem);
}

// A JSON integer within 64 bits; nothing for any other value.
std::optional<int64_t> wholeInteger(const Json& value, const std::string& path) {
    // The unsigned test has to come first, because is_number_integer is true for unsigned values
    // as well. 9223372036854775807 still fits; one more would turn negative in the cast, so it is
    // refused.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<uint64_t>();
        if (unsignedValue > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            fail(path, "integer out of range");
        }
        return static_cast<int64_t>(unsignedValue);
    }
    if (value.is_number_integer()) {
        return value.get<int64_t>();
    }
    // A real number or another type is not an error here: count goes on to truncate a real number,
    // while optionalInteger and integerList each report the type in their own words.
    return std::nullopt;
}

} // namespace

Fields::Fields(const Json& value, std::string path) : m_value(value), m_path(std::move(path)) {
    if (!m_value.is_object()) {
        // An empty path means the top-level object, which has no key to name, so the message says
        // "personality" instead.
        fail(m_path.empty() ? std::string("personality") : m_path, "expected a map, found " + describe(m_value));
    }
}

const Json* Fields::find(std::string_view key) const {
    const auto found = m_value.find(key);
    if (found == m_value.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

std::string Fields::pathOf(std::string_view key) const { return joinPath(m_path, key); }

void Fields::failType(std::string_view key, std::string_view expected, const Json& found) const {
    fail(pathOf(key), "expected " + std::string(expected) + ", found " + describe(found));
}

std::optional<double> Fields::optionalNumber(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        failType(key, "a number", *value);
    }
    // Integers are accepted too; one beyond 2^53 in size may be rounded to the nearest double.
    return value->get<double>();
}

std::optional<int64_t> Fields::optionalInteger(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // An integer too large for 64 signed bits throws inside wholeInteger as out of range; an empty
    // result therefore means a wrong type.
    const auto whole = wholeInteger(*value, pathOf(key));
    if (!whole) {
        failType(key, "an integer", *value);
    }
    return whole;
}

int64_t Fields::count(std::string_view key, int64_t fallback) const {
    const Json* value = find(key);
    if (value == nullptr) {
        return fallback;
    }
    // Integers never pass through a double, so a large one such as 9007199254740993 keeps its last
    // digit.
    if (const auto whole = wholeInteger(*value, pathOf(key))) {
        return *whole;
    }
    if (!value->is_number_float()) {
        failType(key, "a number", *value);
    }
    // 2.9 gives 2 and -2.9 gives -2. The range test that follows asks for "not inside" rather than
    // "outside", so that a NaN, for which both comparisons are false, is refused before the cast.
    const double truncated = std::trunc(value->get<double>());
    // 2^63 is exact as a double; anything at or past it would not fit.
    if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)) {
        fail(pathOf(key), "number out of range");
    }
    return static_cast<int64_t>(truncated);
}

bool Fields::boolean(std::string_view key, bool fallback) const {
    const Json* value = find(key);
    if (value == nullptr) {
        return fallback;
    }
    // There is no conversion from other types: 0, 1 and the text "true" are all refused.
    if (!value->is_boolean()) {
        failType(key, "a boolean", *value);
    }
    return value->get<bool>();
}

std::optional<std::string> Fields::optionalText(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        failType(key, "text", *value);
    }
    return value->get<std::string>();
}

std::string Fields::requiredText(std::string_view key) const {
    auto value = optionalText(key);
    // Only an absent or null key counts as missing; an empty text is returned like any other.
    if (!value) {
        fail(pathOf(key), "required text is missing");
    }
    return std::move(*value);
}

std::vector<std::string> Fields::textList(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) {
        return {};
    }
    if (!value->is_array()) {
        failType(key, "a list of text", *value);
    }
    std::vector<std::string> items;
    items.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
        const Json& item = (*value)[i];
        // A null element is not skipped the way a null key is: it fails, with its zero-based index
        // in the path, such as "tags[1]".
        if (!item.is_string()) {
            fail(pathOf(key) + "[" + std::to_string(i) + "]", "expected text, found " + describe(item));
        }
        items.push_back(item.get<std::string>());
    }
    return items;
}

std::vector<int64_t> Fields::integerList(std::string_view key, std::vector<int64_t> fallback) const {
    const Json* value = find(key);
    // The fallback stands in for an absent or null key only; an empty list in the file gives an
    // empty result.
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_array()) {
        failType(key, "a list of integers", *value);
    }
    std::vector<int64_t> items;
    items.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
        const std::string itemPath = pathOf(key) + "[" + std::to_string(i) + "]";
        const auto whole = wholeInteger((*value)[i], itemPath);
        if (!whole) {
            fail(itemPath, "expected an integer, found " + describe((*value)[i]));
        }
        items.push_back(*whole);
    }
    return items;
}

const Json* Fields::optionalMap(std::string_view key) const {
    const Json* value = find(key);
    if (value != nullptr && !value->is_object()) {
        failType(key, "a map", *value);
    }
    return value;
}

const Json& Fields::requiredMap(std::string_view key) const {
    // The lookup bypasses find so that a null section is told apart from an absent one: it reaches
    // the type check and is reported as "expected a map, found null".
    const auto found = m_value.find(key);
    if (found == m_value.end()) {
        fail(pathOf(key), "required section is missing");
    }
    if (!found->is_object()) {
        failType(key, "a map", *found);
    }
    return *found;
}

} // namespace zd::personality_json
