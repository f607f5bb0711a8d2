#pragma once

// The JSON type, and JSON values that a record can hold while its header only declares the
// JSON library's types: the full library (nlohmann/json.hpp) is needed only in the sources
// that read or build such a value, not in every source that sees the record.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <type_traits>
#include <utility>

namespace zd {

using Json = nlohmann::ordered_json;

// An optional JSON value kept on the heap. It reads like std::optional<Json> (and converts
// to a const reference of one, without a copy), so code that reads it stays the same. The
// accessors are templates over the JSON type only so that they are compiled where they are
// used, where the full library is included.
class OptionalJson {
public:
    OptionalJson() noexcept = default;
    OptionalJson(std::nullopt_t) noexcept {}
    OptionalJson(const Json& value);
    OptionalJson(Json&& value);
    OptionalJson(const std::optional<Json>& value);
    OptionalJson(std::optional<Json>&& value);
    // Any value a JSON value is built from (a number, a text, an initializer of a document).
    // The JSON type is a parameter too, so that the constructor delegated to is chosen where
    // this one is used, with the full library included: chosen here, clang would look at the
    // std::optional<Json> constructors while the JSON type is incomplete, and fail.
    template <typename T, typename J = Json>
    requires(!std::is_same_v<std::remove_cvref_t<T>, OptionalJson> && !std::is_same_v<std::remove_cvref_t<T>, Json> &&
             !std::is_same_v<std::remove_cvref_t<T>, std::optional<Json>> &&
             !std::is_same_v<std::remove_cvref_t<T>, std::nullopt_t> && std::is_constructible_v<J, T>)
        OptionalJson(T&& value)
        : OptionalJson(J(std::forward<T>(value))) {}

    OptionalJson(const OptionalJson& other);
    OptionalJson(OptionalJson&& other) noexcept : m_value(std::exchange(other.m_value, nullptr)) {}
    OptionalJson& operator=(const OptionalJson& other);
    OptionalJson& operator=(OptionalJson&& other) noexcept {
        std::swap(m_value, other.m_value);
        return *this;
    }
    ~OptionalJson();

    bool has_value() const noexcept { return m_value != nullptr; }
    explicit operator bool() const noexcept { return m_value != nullptr; }
    void reset() noexcept;

    template <typename J = Json> const J& operator*() const& { return **static_cast<const std::optional<J>*>(m_value); }
    template <typename J = Json> J& operator*() & { return **static_cast<std::optional<J>*>(m_value); }
    template <typename J = Json> const J* operator->() const { return &**this; }
    template <typename J = Json> J* operator->() { return &**this; }
    template <typename J = Json> const J& value() const& { return static_cast<const std::optional<J>&>(*this).value(); }
    template <typename U, typename J = Json> J value_or(U&& fallback) const {
        return m_value ? **this : J(std::forward<U>(fallback));
    }

    // The value as a std::optional (a reference into this holder, or to an empty one). Not a
    // template: a conversion to a std::optional by value needs the plain function.
    operator const std::optional<Json>&() const;

    bool operator==(const OptionalJson& other) const;
    template <typename N>
    requires std::is_same_v<N, std::nullopt_t>
    bool operator==(N) const noexcept { return m_value == nullptr; }
    // A template for the same reason as the constructor above: a plain function would make clang
    // complete std::optional<Json> whenever two records holding an OptionalJson are compared.
    template <typename O>
    requires std::is_same_v<O, std::optional<Json>>
    bool operator==(const O& other) const { return static_cast<const O&>(*this) == other; }
    // Compares the value like std::optional does: no value equals nothing else.
    template <typename U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, OptionalJson> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<Json>> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>) bool
    operator==(const U& other) const {
        return m_value && **this == other;
    }

private:
    // Never an empty optional: no value is a null pointer.
    std::optional<Json>* m_value = nullptr;
};

// A JSON value kept on the heap (null when nothing else is set). It converts to a const
// reference of the value without a copy; its accessors are templates for the same reason
// as OptionalJson's.
class JsonValue {
public:
    JsonValue() noexcept = default;
    JsonValue(const Json& value);
    JsonValue(Json&& value);
    template <typename T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, JsonValue> && !std::is_same_v<std::remove_cvref_t<T>, Json> &&
             std::is_constructible_v<Json, T>) JsonValue(T&& value)
        : JsonValue(Json(std::forward<T>(value))) {}
    // An empty JSON object.
    static JsonValue object();

    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept : m_value(std::exchange(other.m_value, nullptr)) {}
    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other) noexcept {
        std::swap(m_value, other.m_value);
        return *this;
    }
    ~JsonValue();

    template <typename J = Json> const J& get() const { return m_value ? *static_cast<const J*>(m_value) : null<J>(); }
    template <typename J = Json> J& get() {
        if (!m_value) {
            m_value = new J();
        }
        return *static_cast<J*>(m_value);
    }
    template <typename J>
    requires std::is_same_v<J, Json>
    operator const J&() const { return get<J>(); }
    template <typename J = Json> const J* operator->() const { return &get<J>(); }
    template <typename J = Json> J* operator->() { return &get<J>(); }

    bool operator==(const JsonValue& other) const;
    template <typename U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, JsonValue>) bool operator==(const U& other) const {
        return get() == other;
    }

private:
    template <typename J> static const J& null() {
        static const J value;
        return value;
    }

    // No value reads as JSON null.
    Json* m_value = nullptr;
};

} // namespace zd
