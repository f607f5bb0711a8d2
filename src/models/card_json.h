#pragma once

// The one set of rules by which every card record is read from and written to JSON:
// - an absent key and a JSON null are the same: the field keeps its default (or no value);
// - a required key that is absent or null, or any value of the wrong JSON type anywhere,
//   throws CardJsonError naming the key, so a broken card builds nothing;
// - integer fields take any JSON number and truncate a fraction toward zero;
// - strings, booleans, objects, lists of strings and lists of records take exactly their
//   JSON type (a list element of the wrong type, null included, is an error);
// - raw objects and maps keep the key order of the document.
// Writers emit every key of a record in declaration order, no value as null, so a written
// record reads back equal.
// The readers and writers of fields (card_json_io.h) are for the sources that define records;
// this header only declares the JSON type, so a source that merely sees a record needs no
// JSON library.

#include "models/json_value.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// Thrown by the record readers when a document does not have the shape its record needs.
// The message names the key ("effects[0].trigger: required key is missing").
class CardJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace cardjson {

// Names a JSON value's type for error messages ("string", "number", "object", ...).
std::string typeName(const Json& value);

// "parent.key", or "key" at the top.
std::string childPath(const std::string& parent, std::string_view key);
// "parent[index]".
std::string elementPath(const std::string& parent, std::size_t index);

[[noreturn]] void fail(const std::string& path, const std::string& problem);
[[noreturn]] void failType(const std::string& path, std::string_view expected, const Json& found);

// A JSON object being read, with its path for messages. Throws when the value is not an object.
class JsonFields {
public:
    JsonFields(const Json& value, std::string path);

    // The value of a key, or null when the key is absent or holds null.
    const Json* find(std::string_view key) const;
    std::string pathOf(std::string_view key) const { return childPath(m_path, key); }
    const std::string& path() const { return m_path; }

    std::string requiredString(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    int64_t requiredInt(std::string_view key) const;
    std::optional<int64_t> optionalInt(std::string_view key) const;
    std::optional<double> optionalDouble(std::string_view key) const;
    std::optional<bool> optionalBool(std::string_view key) const;
    // A JSON object kept as it stands.
    std::optional<Json> optionalObject(std::string_view key) const;
    // Any JSON value except null, kept as it stands.
    std::optional<Json> optionalAny(std::string_view key) const;
    std::optional<std::vector<std::string>> optionalStringList(std::string_view key) const;

    // The present value of a required key; throws when it is absent or null.
    const Json& required(std::string_view key) const;

private:
    const Json& m_value;
    std::string m_path;
};

// Conversions of one present (non-null) value; each throws on a wrong type.
std::string readString(const Json& value, const std::string& path);
bool readBool(const Json& value, const std::string& path);
double readDouble(const Json& value, const std::string& path);
// Any number, a fraction truncated toward zero; outside signed 64 bits is an error.
int64_t readInt(const Json& value, const std::string& path);
// A number without a fraction (1 and 1.0 pass, 1.5 fails).
int64_t readWholeInt(const Json& value, const std::string& path);
// The same as readInt, but gives no value instead of throwing.
std::optional<int64_t> tryReadInt(const Json& value);
std::vector<std::string> readStringList(const Json& value, const std::string& path);
const Json& readObject(const Json& value, const std::string& path);

} // namespace cardjson
} // namespace zd
