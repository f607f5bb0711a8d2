/*
 * Turns story JSON into typed values or throws a StoryScriptError that names the place. Text
 * enters through parseObjectText, and the resulting object is wrapped in a StoryFields. Its
 * getters look a key up with find, then hand the value and the path it was found at to one of the
 * free read functions, which check the kind. Those functions report through failKind or fail, so a
 * getter that returns has either a valid value or, for an optional key, none.
 */
#include "game/story/story_json.h"

#include "platform/json_text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace zd {

// The base class is built first and copies both strings into the message; only then are they moved
// into the members. Moving them earlier would leave what() empty or incomplete.
StoryScriptError::StoryScriptError(std::string path, std::string problem)
    : std::runtime_error(path.empty() ? problem : path + ": " + problem), m_path(std::move(path)),
      m_problem(std::move(problem)) {}

namespace storyjson {

void fail(const std::string& path, const std::string& problem) { throw StoryScriptError(path, problem); }

std::string describe(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return value.dump();
    // Reached by the library's remaining kinds, such as binary values.
    default:
        return "an unsupported value";
    }
}

namespace {

[[noreturn]] void failKind(const std::string& path, std::string_view expected, const Json& found) {
    fail(path, "expected " + std::string(expected) + ", found " + describe(found));
}

} // namespace

Json parseObjectText(std::string_view text, const std::string& source) {
    Json json;
    try {
        json = parseJsonText(text, source);
    } catch (const JsonTextError& error) {
        // Rethrown as the story error, so callers have one type to catch. fail doesn't return, so
        // json is always assigned past this point.
        fail(source, error.problem());
    }
    if (!json.is_object()) {
        failKind(source, "an object", json);
    }
    return json;
}

std::string readText(const Json& value, const std::string& path) {
    if (!value.is_string()) {
        failKind(path, "a string", value);
    }
    return value.get<std::string>();
}

int64_t readInteger(const Json& value, const std::string& path) {
    // Unsigned values must be tested first, because is_number_integer is also true for them and
    // the plain read at the end would wrap a large one. 9223372036854775808, one past the signed
    // maximum, is refused here.
    if (value.is_number_unsigned()) {
        const auto raw = value.get<uint64_t>();
        if (raw > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            fail(path, "integer " + value.dump() + " is outside the signed 64-bit range");
        }
        return static_cast<int64_t>(raw);
    }
    if (!value.is_number_integer()) {
        // A fraction or an exponent makes a decimal, 2.0 included: the format wants integers
        // written as such.
        failKind(path, "an integer", value);
    }
    return value.get<int64_t>();
}

double readNumber(const Json& value, const std::string& path) {
    if (!value.is_number()) {
        failKind(path, "a number", value);
    }
    return value.get<double>();
}

int64_t readTruncatedInteger(const Json& value, const std::string& path) {
    // Integers skip the route through double, which can't hold each one above 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    if (value.is_number_integer() || value.is_number_unsigned()) {
        return readInteger(value, path);
    }
    const double number = std::trunc(readNumber(value, path));
    // 2^63 is the first value past the range; every double below it converts exactly.
    if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) {
        // The test is written as a negation so that NaN, which fails both comparisons, ends up
        // here too. It has to come before the cast, which is undefined for a value out of range.
        fail(path, "number " + value.dump() + " is outside the signed 64-bit range");
    }
    return static_cast<int64_t>(number);
}

bool readFlag(const Json& value, const std::string& path) {
    if (!value.is_boolean()) {
        failKind(path, "a boolean", value);
    }
    return value.get<bool>();
}

// Returns the same reference it was given, so some callers use it purely as a check and drop the
// result.
const Json& readObject(const Json& value, const std::string& path) {
    if (!value.is_object()) {
        failKind(path, "an object", value);
    }
    return value;
}

const Json& readList(const Json& value, const std::string& path) {
    if (!value.is_array()) {
        failKind(path, "a list", value);
    }
    return value;
}

// Keeps a reference to the value, not a copy, so the JSON must outlive this reader. "document"
// stands in for an empty path in this one message; m_path stays empty, so top-level keys are
// reported without a prefix.
StoryFields::StoryFields(const Json& value, std::string path) : m_value(value), m_path(std::move(path)) {
    readObject(m_value, m_path.empty() ? "document" : m_path);
}

// A present value of the wrong kind still counts as found: the getter then throws and the alias is
// not tried. The returned pointer leads into the document being read.
StoryFields::Found StoryFields::find(std::string_view key, std::string_view alias) const {
    for (const std::string_view name : {key, alias}) {
        if (name.empty()) {
            continue;
        }
        const auto it = m_value.find(name);
        if (it != m_value.end() && !it->is_null()) {
            // The path uses the name that matched, so an error in an aliased value names the
            // alias.
            return {&*it, pathOf(name)};
        }
    }
    return {};
}

// A null value is reported as missing, not as a wrong kind, because find skips it.
std::string StoryFields::requiredText(std::string_view key) const {
    const Found found = find(key);
    if (!found) {
        fail(pathOf(key), "required key is missing");
    }
    return readText(*found.value, found.path);
}

std::optional<std::string> StoryFields::text(std::string_view key, std::string_view alias) const {
    const Found found = find(key, alias);
    return found ? std::optional(readText(*found.value, found.path)) : std::nullopt;
}

std::optional<int64_t> StoryFields::integer(std::string_view key, std::string_view alias) const {
    const Found found = find(key, alias);
    return found ? std::optional(readInteger(*found.value, found.path)) : std::nullopt;
}

std::optional<double> StoryFields::number(std::string_view key, std::string_view alias) const {
    const Found found = find(key, alias);
    return found ? std::optional(readNumber(*found.value, found.path)) : std::nullopt;
}

std::optional<int64_t> StoryFields::truncatedInteger(std::string_view key, std::string_view alias) const {
    const Found found = find(key, alias);
    return found ? std::optional(readTruncatedInteger(*found.value, found.path)) : std::nullopt;
}

std::optional<bool> StoryFields::flag(std::string_view key, std::string_view alias) const {
    const Found found = find(key, alias);
    return found ? std::optional(readFlag(*found.value, found.path)) : std::nullopt;
}

OptionalJson StoryFields::object(std::string_view key, std::string_view alias) const {
    const Found found = find(key, alias);
    if (!found) {
        return std::nullopt;
    }
    return OptionalJson(readObject(*found.value, found.path));
}

StoryFields::Found StoryFields::requiredObject(std::string_view key) const {
    const Found found = find(key);
    if (!found) {
        fail(pathOf(key), "required key is missing");
    }
    // Called for its check alone; the caller gets the whole Found, whose path can serve a nested
    // StoryFields.
    readObject(*found.value, found.path);
    return found;
}

// An empty list gives an empty vector, which differs from no value. A null inside the list is not
// skipped: it fails as "expected a string, found null" at its own index.
std::optional<std::vector<std::string>> StoryFields::texts(std::string_view key, std::string_view alias) const {
    const Found found = find(key, alias);
    if (!found) {
        return std::nullopt;
    }
    const Json& list = readList(*found.value, found.path);
    std::vector<std::string> out;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.push_back(readText(list[i], elementPath(found.path, i)));
    }
    return out;
}

std::optional<std::vector<StoryFields::Element>> StoryFields::objects(std::string_view key,
                                                                      std::string_view alias) const {
    const Found found = find(key, alias);
    if (!found) {
        return std::nullopt;
    }
    const Json& list = readList(*found.value, found.path);
    std::vector<Element> out;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The path is made before the check because a failure must name the element, as in
        // "scenes[1]"; it is moved out only afterwards.
        std::string path = elementPath(found.path, i);
        readObject(list[i], path);
        // Stores a pointer into the document, so elements are valid only while that JSON lives
        // unchanged.
        out.push_back({&list[i], std::move(path)});
    }
    return out;
}

} // namespace storyjson
} // namespace zd
