/*
 * Checks single JSON values, converts them to C++ types and turns each mismatch into a
 * CardJsonError that carries the value's path. Failed checks end in fail, directly or through
 * failType, and only fail throws. JsonFields looks keys up through find, so its typed getters see
 * absent and null alike and hand a present value, with its path, to the free read functions.
 * Integers go through tryReadInt, which reports failure as an empty result that readInt turns into
 * an error.
 */
#include "models/card_json.h"
#include "models/json_integer_literal.h"

#include "models/card_json_io.h"

#include <cmath>
#include <limits>

namespace zd::cardjson {

namespace {

// 2^63: the first double outside signed 64 bits on the positive side; -2^63 is inside.
constexpr double kInt64Bound = 9223372036854775808.0;

// Unsigned values must be tested first, because the library's is_number_integer is true for them
// too. Otherwise 9223372036854775808 would reach the signed get and wrap to a negative number
// instead of giving no value.
std::optional<int64_t> integerOf(const Json& value) {
    if (value.is_number_unsigned()) {
        auto raw = value.get<uint64_t>();
        if (raw > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<int64_t>(raw);
    }
    if (value.is_number_integer()) {
        return value.get<int64_t>();
    }
    return std::nullopt;
}

std::optional<int64_t> truncated(double number) {
    double whole = std::trunc(number);
    if (!(whole >= -kInt64Bound && whole < kInt64Bound)) {
        return std::nullopt;
    }
    return static_cast<int64_t>(whole);
}

} // namespace

std::string typeName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::object:
        return "object";
    case Json::value_t::array:
        return "array";
    case Json::value_t::string:
        return "string";
    case Json::value_t::boolean:
        return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "number";
    default:
        return "unsupported value";
    }
}

std::string childPath(const std::string& parent, std::string_view key) {
    if (parent.empty()) {
        return std::string(key);
    }
    return parent + "." + std::string(key);
}

// Combined with childPath this builds nested paths: "effects" and 0 give "effects[0]", then
// "trigger" gives "effects[0].trigger".
std::string elementPath(const std::string& parent, std::size_t index) {
    return parent + "[" + std::to_string(index) + "]";
}

// An empty path means the root value, which is called document without quotes; a real path is
// quoted.
void fail(const std::string& path, const std::string& problem) {
    throw CardJsonError((path.empty() ? std::string("document") : "\"" + path + "\"") + ": " + problem);
}

void failType(const std::string& path, std::string_view expected, const Json& found) {
    fail(path, "expected " + std::string(expected) + ", found " + typeName(found));
}

std::string readString(const Json& value, const std::string& path) {
    if (!value.is_string()) {
        failType(path, "string", value);
    }
    return value.get<std::string>();
}

bool readBool(const Json& value, const std::string& path) {
    if (!value.is_boolean()) {
        failType(path, "true or false", value);
    }
    return value.get<bool>();
}

double readDouble(const Json& value, const std::string& path) {
    if (!value.is_number()) {
        failType(path, "number", value);
    }
    return value.get<double>();
}

int64_t readInt(const Json& value, const std::string& path) {
    if (!value.is_number()) {
        failType(path, "number", value);
    }
    // Non-numbers are already refused above, so an empty result here can only mean that the number
    // does not fit.
    std::optional<int64_t> result = tryReadInt(value);
    if (!result) {
        fail(path, "number is outside the signed 64-bit range");
    }
    return *result;
}

int64_t readWholeInt(const Json& value, const std::string& path) {
    if (value.is_number_float()) {
        double number = value.get<double>();
        // NaN fails this test because it differs from itself. Infinity passes it and is refused by
        // the range check in readInt.
        if (std::trunc(number) != number) {
            fail(path, "expected a whole number, found " + value.dump());
        }
    }
    return readInt(value, path);
}

// Stricter than readWholeInt: 3.0 is refused too, because the test is on how the number is stored,
// not on its value. Floats are handled first so that the message can show the number itself.
int64_t readIntegerLiteral(const Json& value, const std::string& path) {
    if (value.is_number_float()) {
        fail(path, "expected an integer, found " + value.dump());
    }
    if (!value.is_number_integer()) {
        fail(path, "expected an integer, found " + typeName(value));
    }
    return readInt(value, path);
}

// A value that is not a number also ends in integerOf and gives no value, so callers need no type
// check first.
std::optional<int64_t> tryReadInt(const Json& value) {
    if (value.is_number_float()) {
        return truncated(value.get<double>());
    }
    return integerOf(value);
}

std::vector<std::string> readStringList(const Json& value, const std::string& path) {
    std::vector<std::string> out;
    // The list template in card_json_io.h checks the array and each element, so an error names the
    // element, as in "tags[2]".
    readValue(value, path, out);
    return out;
}

const Json& readObject(const Json& value, const std::string& path) {
    if (!value.is_object()) {
        failType(path, "object", value);
    }
    return value;
}

// Keeps a reference to the value, not a copy, so the JSON must outlive this object. readObject is
// called only for its check, and with m_path because path has been moved from.
JsonFields::JsonFields(const Json& value, std::string path) : m_value(value), m_path(std::move(path)) {
    readObject(m_value, m_path);
}

const Json* JsonFields::find(std::string_view key) const {
    auto it = m_value.find(key);
    if (it == m_value.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

const Json& JsonFields::required(std::string_view key) const {
    const Json* value = find(key);
    if (!value) {
        fail(pathOf(key), "required key is missing");
    }
    return *value;
}

std::string JsonFields::requiredString(std::string_view key) const { return readString(required(key), pathOf(key)); }

// No value means absent or null only; a present value of the wrong type still throws. The other
// optional getters that convert keep the same rule.
std::optional<std::string> JsonFields::optionalString(std::string_view key) const {
    const Json* v = find(key);
    return v ? std::optional(readString(*v, pathOf(key))) : std::nullopt;
}

int64_t JsonFields::requiredInt(std::string_view key) const { return readInt(required(key), pathOf(key)); }

std::optional<int64_t> JsonFields::optionalInt(std::string_view key) const {
    const Json* v = find(key);
    return v ? std::optional(readInt(*v, pathOf(key))) : std::nullopt;
}

std::optional<double> JsonFields::optionalDouble(std::string_view key) const {
    const Json* v = find(key);
    return v ? std::optional(readDouble(*v, pathOf(key))) : std::nullopt;
}

std::optional<bool> JsonFields::optionalBool(std::string_view key) const {
    const Json* v = find(key);
    return v ? std::optional(readBool(*v, pathOf(key))) : std::nullopt;
}

// readObject returns a reference into the document; building the optional copies it, so the result
// does not depend on the document's lifetime.
std::optional<Json> JsonFields::optionalObject(std::string_view key) const {
    const Json* v = find(key);
    return v ? std::optional<Json>(readObject(*v, pathOf(key))) : std::nullopt;
}

std::optional<Json> JsonFields::optionalAny(std::string_view key) const {
    const Json* v = find(key);
    return v ? std::optional<Json>(*v) : std::nullopt;
}

std::optional<std::vector<std::string>> JsonFields::optionalStringList(std::string_view key) const {
    const Json* v = find(key);
    return v ? std::optional(readStringList(*v, pathOf(key))) : std::nullopt;
}

} // namespace zd::cardjson
