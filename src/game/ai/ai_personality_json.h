#pragma once

// The reading rules of personality files, shared by the personality and character readers:
// - an absent key and a JSON null are the same: the field takes its default;
// - a number is any JSON number, kept as a double;
// - an integer is a JSON integer only (2.0 is a type error);
// - a count is any JSON number, truncated toward zero;
// - text, booleans and maps take exactly their JSON type; lists take a JSON array whose
//   elements all have the list's element type;
// - any other type is an error that names the key, and the whole personality is refused.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

using Json = nlohmann::ordered_json;

// Thrown by the personality readers on a value of the wrong type; the message names the
// key ("strategy.aggressionLevel: expected a number, found text").
class PersonalityFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace personality_json {

// One JSON object being read, with its path for messages. Throws when the value is not an object.
class Fields {
public:
    Fields(const Json& value, std::string path);

    // The value of a key, or nothing when the key is absent or holds null.
    const Json* find(std::string_view key) const;
    std::string pathOf(std::string_view key) const;

    std::optional<double> optionalNumber(std::string_view key) const;
    double number(std::string_view key, double fallback) const { return optionalNumber(key).value_or(fallback); }
    std::optional<int64_t> optionalInteger(std::string_view key) const;
    int64_t integer(std::string_view key, int64_t fallback) const { return optionalInteger(key).value_or(fallback); }
    int64_t count(std::string_view key, int64_t fallback) const;
    bool boolean(std::string_view key, bool fallback) const;
    std::optional<std::string> optionalText(std::string_view key) const;
    std::string text(std::string_view key, std::string fallback) const {
        return optionalText(key).value_or(std::move(fallback));
    }
    std::string requiredText(std::string_view key) const;
    std::vector<std::string> textList(std::string_view key) const;
    std::vector<int64_t> integerList(std::string_view key, std::vector<int64_t> fallback) const;
    // A map that may be absent (or null): nothing then.
    const Json* optionalMap(std::string_view key) const;
    // A map that must be present.
    const Json& requiredMap(std::string_view key) const;

private:
    [[noreturn]] void failType(std::string_view key, std::string_view expected, const Json& found) const;

    const Json& m_value;
    std::string m_path;
};

// The type of a JSON value in words, for messages ("text", "a real number", ...).
std::string describe(const Json& value);

} // namespace personality_json
} // namespace zd
