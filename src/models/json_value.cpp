/*
 * Implements the two heap-backed JSON holders where the full library is visible. Each holder is
 * the sole owner of its allocation, and a null pointer stands for no value.
 */
#include "models/json_value.h"

#include <nlohmann/json.hpp>

namespace zd {

// A JSON null passed here counts as a value: has_value() is then true.
OptionalJson::OptionalJson(const Json& value) : m_value(new std::optional<Json>(value)) {}

OptionalJson::OptionalJson(Json&& value) : m_value(new std::optional<Json>(std::move(value))) {}

// An empty optional becomes a null pointer, since m_value must never point to an empty one.
OptionalJson::OptionalJson(const std::optional<Json>& value)
    : m_value(value ? new std::optional<Json>(*value) : nullptr) {}

OptionalJson::OptionalJson(std::optional<Json>&& value)
    : m_value(value ? new std::optional<Json>(std::move(*value)) : nullptr) {}

OptionalJson::OptionalJson(const OptionalJson& other)
    : m_value(other.m_value ? new std::optional<Json>(*other.m_value) : nullptr) {}

OptionalJson& OptionalJson::operator=(const OptionalJson& other) {
    if (this != &other) {
        // Copying before the swap leaves this holder unchanged if the copy throws; the old value
        // is freed with the local.
        OptionalJson copy(other);
        std::swap(m_value, copy.m_value);
    }
    return *this;
}

OptionalJson::~OptionalJson() { delete m_value; }

void OptionalJson::reset() noexcept {
    delete m_value;
    m_value = nullptr;
}

OptionalJson::operator const std::optional<Json>&() const {
    // Shared by all empty holders, so the returned reference stays valid.
    static const std::optional<Json> none;
    return m_value ? *m_value : none;
}

bool OptionalJson::operator==(const OptionalJson& other) const {
    if (!m_value || !other.m_value) {
        // With at least one side empty, the pointers are equal only when both are null.
        return m_value == other.m_value;
    }
    return **m_value == **other.m_value;
}

JsonValue::JsonValue(const Json& value) : m_value(new Json(value)) {}

JsonValue::JsonValue(Json&& value) : m_value(new Json(std::move(value))) {}

JsonValue JsonValue::object() { return JsonValue(Json::object()); }

JsonValue::JsonValue(const JsonValue& other) : m_value(other.m_value ? new Json(*other.m_value) : nullptr) {}

JsonValue& JsonValue::operator=(const JsonValue& other) {
    if (this != &other) {
        JsonValue copy(other);
        std::swap(m_value, copy.m_value);
    }
    return *this;
}

JsonValue::~JsonValue() { delete m_value; }

// Compares through get(), so a holder without a value equals one storing JSON null, unlike
// OptionalJson.
bool JsonValue::operator==(const JsonValue& other) const { return get() == other.get(); }

} // namespace zd
