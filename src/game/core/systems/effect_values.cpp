/*
 * Converts the loosely typed JSON of card effects into plain values, giving an empty optional or a
 * null pointer where the value does not fit. The readers that take a key go through entryOf, which
 * treats absent and null alike, and then test the kind of the entry before converting it. JSON
 * numbers pass through integerOf or clampedTruncation, so one outside the 64-bit range ends at the
 * nearest limit instead of overflowing. No state is kept, so calls may come in any order.
 */
#include "game/core/systems/effect_values.h"

#include "models/manifest_types.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include <charconv>
#include <cmath>
#include <limits>

namespace zd {

namespace {

// Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. Infinities end at the limits and
// NaN becomes 0.
int64_t clampedTruncation(double value) {
    // A cast of a value outside the 64-bit range is undefined, so the ends are held first.
    constexpr double kLow = -9223372036854775808.0;
    // A double cannot hold this value exactly; it rounds up to 2^63, one more than an int64_t can
    // store. That is why the test below uses >= and not >.
    constexpr double kHigh = 9223372036854775807.0;
    const double truncated = std::trunc(value);
    // NaN must be caught first: it fails both comparisons below and would reach the cast.
    if (std::isnan(truncated)) {
        return 0;
    }
    if (truncated <= kLow) {
        return std::numeric_limits<int64_t>::min();
    }
    if (truncated >= kHigh) {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(truncated);
}

// Expects a JSON integer. The library keeps large positive integers as unsigned, and reading those
// directly as signed would wrap to a negative number, so 9223372036854775808 is held at
// 9223372036854775807.
int64_t integerOf(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto raw = value.get<uint64_t>();
        return raw > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                                : static_cast<int64_t>(raw);
    }
    return value.get<int64_t>();
}

} // namespace

// The integer test is true for signed and unsigned numbers alike. Booleans and texts such as "3"
// are not converted.
std::optional<int64_t> truncatedInt(const Json& value) {
    if (value.is_number_integer()) {
        return integerOf(value);
    }
    if (value.is_number_float()) {
        return clampedTruncation(value.get<double>());
    }
    return std::nullopt;
}

std::optional<int64_t> truncatedInt(const std::optional<Json>& value) {
    return value ? truncatedInt(*value) : std::nullopt;
}

// Stricter than truncatedInt with fractions: 3.0 gives 3, but 3.5 gives nothing instead of 3.
std::optional<int64_t> wholeInt(const Json& value) {
    if (value.is_number_integer()) {
        return integerOf(value);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Infinity equals its own truncation, so it has to be excluded separately.
        if (std::isfinite(number) && std::trunc(number) == number) {
            return clampedTruncation(number);
        }
    }
    return std::nullopt;
}

// std::from_chars accepts a leading minus but no plus, so the plus is removed by hand. The check
// after that keeps "+-5" from being read as -5.
std::optional<int64_t> parseIntText(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    int64_t result = 0;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, result);
    // Stopping before the end means other characters follow, as in "12a" or "3.5". A number too
    // large for 64 bits is refused too, not held at the limit.
    if (error != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return result;
}

// Texts are handled first because dump would put them in quotes.
std::string textForm(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number_integer()) {
        return formatNumber(integerOf(value));
    }
    if (value.is_number_float()) {
        return formatNumber(value.get<double>());
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "true" : "false";
    }
    if (value.is_null()) {
        return "null";
    }
    // Replacement keeps a card text that is not valid UTF-8 from throwing here.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The pointer leads into the object passed in, so it is good only while that object lives
// unchanged; do not pass a temporary and keep the result.
const Json* entryOf(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(std::string(key));
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

// The candidates are listed by hand, so a category added to the enum is not found by name until it
// is added here; the same holds for the modes in durationModeFromName.
std::optional<BuffDebuffCategory> buffCategoryFromName(std::string_view name) {
    for (auto value : {BuffDebuffCategory::physical, BuffDebuffCategory::spiritual, BuffDebuffCategory::magical,
                       BuffDebuffCategory::poison, BuffDebuffCategory::disease, BuffDebuffCategory::curse}) {
        if (toString(value) == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<DurationMode> durationModeFromName(std::string_view name) {
    for (auto value : {DurationMode::permanent, DurationMode::turnBased, DurationMode::battleBased,
                       DurationMode::endOfTurn, DurationMode::untilAction, DurationMode::stacking}) {
        if (toString(value) == name) {
            return value;
        }
    }
    return std::nullopt;
}

// Entries that are not numbers are left out, not stored as 0: {"slash": 2.7, "fire": "x"} gives
// only slash with 2.
StatMap numericEntries(const Json* map) {
    StatMap result;
    if (map == nullptr || !map->is_object()) {
        return result;
    }
    for (const auto& [key, amount] : map->items()) {
        if (auto number = truncatedInt(amount)) {
            result.insert_or_assign(key, *number);
        }
    }
    return result;
}

std::optional<int64_t> optionalInt(const Json& map, std::string_view key) {
    const Json* entry = entryOf(map, key);
    return entry ? truncatedInt(*entry) : std::nullopt;
}

// Numbers are not taken as truth values, so a 0 or 1 gives nothing and the caller's default
// applies.
std::optional<bool> optionalBool(const Json& map, std::string_view key) {
    const Json* entry = entryOf(map, key);
    return entry != nullptr && entry->is_boolean() ? std::optional<bool>(entry->get<bool>()) : std::nullopt;
}

std::optional<std::string> optionalString(const Json& map, std::string_view key) {
    const Json* entry = entryOf(map, key);
    return entry != nullptr && entry->is_string() ? std::optional<std::string>(entry->get<std::string>())
                                                  : std::nullopt;
}

// Unlike optionalString this also accepts other kinds: the number 5 comes back as "5".
std::optional<std::string> optionalTextForm(const Json& map, std::string_view key) {
    const Json* entry = entryOf(map, key);
    return entry != nullptr ? std::optional<std::string>(textForm(*entry)) : std::nullopt;
}

// The first piece keeps its case even when it is empty, so "_foo" becomes "Foo": the empty piece
// before the underscore counts as the first.
std::string identifierForm(const std::string& name) {
    if (name.find('_') == std::string::npos) {
        return name;
    }
    std::string result;
    std::size_t start = 0;
    bool first = true;
    // Equality is allowed so that a trailing "_" yields one last empty piece, which is dropped.
    // After the final piece, start is size + 1 and the loop ends.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('_', start), name.size());
        std::string part = name.substr(start, end - start);
        if (first) {
            result += part;
            first = false;
        } else if (!part.empty()) {
            // std::toupper is undefined for negative values, which a plain char may hold, hence
            // the cast to unsigned char.
            part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
            result += part;
        }
        start = end + 1;
    }
    return result;
}

// A "damage_type" that is not in kManifests does not end the search; the tags are then tried in
// their order.
std::optional<std::string> damageManifestOf(const CardEffect& effect) {
    const auto isManifest = [](const std::string& name) {
        return std::find(kManifests.begin(), kManifests.end(), name) != kManifests.end();
    };
    if (effect.value && effect.value->is_object()) {
        const Json* type = entryOf(*effect.value, "damage_type");
        if (type && type->is_string() && isManifest(type->get<std::string>())) {
            return type->get<std::string>();
        }
    }
    if (effect.tags) {
        for (const std::string& tag : *effect.tags) {
            if (isManifest(tag)) {
                return tag;
            }
        }
    }
    return std::nullopt;
}

} // namespace zd
