#pragma once

// The one typed reader of the story files (episodes, story saves and the variable catalogue):
// - text keys take a string, integer keys an integer written as such (2.0 and 2e0 fail as 2.5
//   does), number keys any number, flag keys a boolean, object and list keys their own kind;
// - null counts as absent everywhere;
// - an alias is looked at only when the first-named key is absent or null;
// - a broken rule throws StoryScriptError naming the key's path
//   ("scenes[1].beats[4].autoAdvanceMs: expected an integer, found 1.5"); nothing is repaired.
// Texts come in through parseJsonText, so their nesting is bounded before anything is read.

#include "models/card_json.h"
#include "models/json_value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// A story file that breaks a reading rule. what() is "<path>: <problem>"; the path is the key's
// place in the document, or the file's name when the text itself is refused (not JSON, too deep,
// not an object at the top).
class StoryScriptError : public std::runtime_error {
public:
    StoryScriptError(std::string path, std::string problem);

    const std::string& path() const { return m_path; }
    const std::string& problem() const { return m_problem; }

private:
    std::string m_path;
    std::string m_problem;
};

namespace storyjson {

// Paths are written as the card reader writes them: "parent.key" ("key" at the top) and
// "parent[index]".
using cardjson::childPath;
using cardjson::elementPath;

[[noreturn]] void fail(const std::string& path, const std::string& problem);

// What a value is, for messages: a number as written ("1.5"), a flag as true or false, else its
// kind ("a string", "an object", "a list").
std::string describe(const Json& value);

// The top-level object of a story file's text. Refusals of the text name the source.
Json parseObjectText(std::string_view text, const std::string& source);

// Conversions of one present (non-null) value at a path; each throws on the wrong kind.
std::string readText(const Json& value, const std::string& path);
int64_t readInteger(const Json& value, const std::string& path);
double readNumber(const Json& value, const std::string& path);
// Any number cut to its integer part (2.9 gives 2, -2.9 gives -2); one beyond the signed 64-bit
// range fails like a value of the wrong kind.
int64_t readTruncatedInteger(const Json& value, const std::string& path);
bool readFlag(const Json& value, const std::string& path);
const Json& readObject(const Json& value, const std::string& path);
const Json& readList(const Json& value, const std::string& path);

// One JSON object being read, with its path for messages. Throws when the value is not an
// object. Every getter takes an optional alias, read only when the key gives nothing.
class StoryFields {
public:
    StoryFields(const Json& value, std::string path);

    const std::string& path() const { return m_path; }
    std::string pathOf(std::string_view key) const { return childPath(m_path, key); }

    // The value under the key (or else the alias) and the path it was found at; no value when
    // both are absent or null.
    struct Found {
        const Json* value = nullptr;
        std::string path;
        explicit operator bool() const { return value != nullptr; }
    };
    Found find(std::string_view key, std::string_view alias = {}) const;

    std::string requiredText(std::string_view key) const;
    std::optional<std::string> text(std::string_view key, std::string_view alias = {}) const;
    std::optional<int64_t> integer(std::string_view key, std::string_view alias = {}) const;
    std::optional<double> number(std::string_view key, std::string_view alias = {}) const;
    std::optional<int64_t> truncatedInteger(std::string_view key, std::string_view alias = {}) const;
    std::optional<bool> flag(std::string_view key, std::string_view alias = {}) const;
    // An object kept as it stands.
    OptionalJson object(std::string_view key, std::string_view alias = {}) const;
    // The present object of a required key.
    Found requiredObject(std::string_view key) const;
    std::optional<std::vector<std::string>> texts(std::string_view key, std::string_view alias = {}) const;

    // The elements of a list key, each required to be an object, with their paths; no value
    // when the key is absent or null.
    struct Element {
        const Json* value = nullptr;
        std::string path;
    };
    std::optional<std::vector<Element>> objects(std::string_view key, std::string_view alias = {}) const;

private:
    const Json& m_value;
    std::string m_path;
};

// A writer's value: the optional's value, or JSON null. A template over the JSON type only so
// that it compiles where the JSON library is included.
template <typename T, typename J = Json> J orNull(const std::optional<T>& value) {
    return value ? J(*value) : J(nullptr);
}

} // namespace storyjson
} // namespace zd
