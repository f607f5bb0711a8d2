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

#include "models/ordered_string_map.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

using Json = nlohmann::ordered_json;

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

template <typename T>
concept JsonRecord = requires(const Json& json, const std::string& path, const T& record) {
    { T::fromJson(json, path) } -> std::same_as<T>;
    { record.toJson() } -> std::same_as<Json>;
};

// readValue: fills a field from a present (non-null) value, by the field's type.
inline void readValue(const Json& v, const std::string& p, std::string& out) { out = readString(v, p); }
inline void readValue(const Json& v, const std::string& p, bool& out) { out = readBool(v, p); }
inline void readValue(const Json& v, const std::string& p, double& out) { out = readDouble(v, p); }
inline void readValue(const Json& v, const std::string& p, int64_t& out) { out = readInt(v, p); }
// A raw object (the optional form holds a raw object too; fields of any JSON type use
// FieldReader::any instead).
inline void readValue(const Json& v, const std::string& p, Json& out) { out = readObject(v, p); }
template <JsonRecord R> void readValue(const Json& v, const std::string& p, R& out) { out = R::fromJson(v, p); }
template <typename T> void readValue(const Json& v, const std::string& p, std::optional<T>& out);
template <typename T> void readValue(const Json& v, const std::string& p, std::vector<T>& out) {
    if (!v.is_array()) {
        failType(p, "array", v);
    }
    std::vector<T> items;
    items.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        T item{};
        readValue(v[i], elementPath(p, i), item);
        items.push_back(std::move(item));
    }
    out = std::move(items);
}
// Maps of integers are the stat-change maps: whole numbers only.
inline void readValue(const Json& v, const std::string& p, OrderedStringMap<int64_t>& out) {
    OrderedStringMap<int64_t> map;
    for (const auto& [key, item] : readObject(v, p).items()) {
        map.set(key, readWholeInt(item, childPath(p, key)));
    }
    out = std::move(map);
}
template <typename T> void readValue(const Json& v, const std::string& p, OrderedStringMap<T>& out) {
    OrderedStringMap<T> map;
    for (const auto& [key, item] : readObject(v, p).items()) {
        T value{};
        readValue(item, childPath(p, key), value);
        map.set(key, std::move(value));
    }
    out = std::move(map);
}
template <typename T> void readValue(const Json& v, const std::string& p, std::optional<T>& out) {
    T value{};
    readValue(v, p, value);
    out = std::move(value);
}

// writeValue: the JSON form of a field.
inline Json writeValue(const std::string& value) { return value; }
inline Json writeValue(bool value) { return value; }
inline Json writeValue(double value) { return value; }
inline Json writeValue(int64_t value) { return value; }
inline Json writeValue(const Json& value) { return value; }
template <JsonRecord R> Json writeValue(const R& record) { return record.toJson(); }
template <typename T> Json writeValue(const std::optional<T>& value);
template <typename T> Json writeValue(const std::vector<T>& values) {
    Json out = Json::array();
    for (const auto& value : values) {
        out.push_back(writeValue(value));
    }
    return out;
}
template <typename T> Json writeValue(const OrderedStringMap<T>& map) {
    Json out = Json::object();
    for (const auto& [key, value] : map) {
        out[key] = writeValue(value);
    }
    return out;
}
template <typename T> Json writeValue(const std::optional<T>& value) {
    return value ? writeValue(*value) : Json(nullptr);
}

// Visits the fields of a record in declaration order to read them. Each record lists its
// fields once, in a template both visitors share, so reader and writer cannot drift apart.
class FieldReader {
public:
    FieldReader(const Json& value, std::string path) : m_fields(value, std::move(path)) {}

    // An optional or defaulted field: absent or null keeps the field's initial value.
    template <typename T> void operator()(std::string_view key, T& field) {
        if (const Json* v = m_fields.find(key)) {
            readValue(*v, m_fields.pathOf(key), field);
        }
    }
    template <typename T> void required(std::string_view key, T& field) {
        readValue(m_fields.required(key), m_fields.pathOf(key), field);
    }
    // A field of any JSON type, kept as it stands.
    void any(std::string_view key, std::optional<Json>& field) { field = m_fields.optionalAny(key); }

    const JsonFields& fields() const { return m_fields; }

private:
    JsonFields m_fields;
};

class FieldWriter {
public:
    template <typename T> void operator()(std::string_view key, const T& field) {
        m_out[std::string(key)] = writeValue(field);
    }
    template <typename T> void required(std::string_view key, const T& field) { (*this)(key, field); }
    void any(std::string_view key, const std::optional<Json>& field) { (*this)(key, field); }

    Json take() { return std::move(m_out); }

private:
    Json m_out = Json::object();
};

// Reads a record through its field list: visit(visitor, record).
template <typename R, typename Visit> R readRecord(const Json& json, const std::string& path, Visit visit) {
    FieldReader reader(json, path);
    R record{};
    visit(reader, record);
    return record;
}

template <typename R, typename Visit> Json writeRecord(const R& record, Visit visit) {
    FieldWriter writer;
    visit(writer, record);
    return writer.take();
}

} // namespace cardjson
} // namespace zd
