#pragma once

// The field readers and writers by which each record lists its fields once (see
// card_json.h for the rules). Only the sources that define records include this, with the
// full JSON library.

#include "models/card_json.h"
#include "models/ordered_string_map.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {
namespace cardjson {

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
// The same for a raw object held in an OptionalJson.
inline void readValue(const Json& v, const std::string& p, OptionalJson& out) { out = readObject(v, p); }
inline void readValue(const Json& v, const std::string& p, JsonValue& out) { out = readObject(v, p); }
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
inline Json writeValue(const OptionalJson& value) { return value ? *value : Json(nullptr); }
inline Json writeValue(const JsonValue& value) { return value.get(); }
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
    void any(std::string_view key, OptionalJson& field) { field = m_fields.optionalAny(key); }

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
    void any(std::string_view key, const OptionalJson& field) { (*this)(key, field); }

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
