#pragma once

#include "game/core/models/buff_debuff_instance.h"
#include "game/core/models/stat_map.h"
#include "models/card_effect.h"
#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

// Small readers the rule systems share for the loosely typed values of card effects.

// An integer stays as it is, any other number is truncated toward zero (and held within the
// 64-bit range); anything that is not a number gives nothing.
std::optional<int64_t> truncatedInt(const Json& value);
std::optional<int64_t> truncatedInt(const std::optional<Json>& value);

// Only a JSON integer, or a decimal without a fractional part.
std::optional<int64_t> wholeInt(const Json& value);

// A text holding a decimal integer with an optional sign and nothing else.
std::optional<int64_t> parseIntText(std::string_view text);

// A text as it is, a number in its plain text form, true or false, "null", and the JSON text
// of a list or an object.
std::string textForm(const Json& value);

// The entry of an object under key, nullptr when the value is no object, the key is absent or
// the entry is null (an absent key and a null are the same).
const Json* entryOf(const Json& object, std::string_view key);

// The numeric entries of an object, truncated; nothing for a null pointer or a value that is no
// object. Pair it with entryOf to read a map held under a key.
StatMap numericEntries(const Json* map);

// The entry under key, truncated to an integer; nothing when absent, null or not a number.
std::optional<int64_t> optionalInt(const Json& map, std::string_view key);
// The entry under key when it is true or false; nothing otherwise.
std::optional<bool> optionalBool(const Json& map, std::string_view key);
// The entry under key when it is a text; nothing when absent, null or of another kind.
std::optional<std::string> optionalString(const Json& map, std::string_view key);
// The entry under key in its text form (textForm); nothing when absent or null.
std::optional<std::string> optionalTextForm(const Json& map, std::string_view key);

// The category or duration mode of that value name ("curse", "turnBased"), compared exactly.
std::optional<BuffDebuffCategory> buffCategoryFromName(std::string_view name);
std::optional<DurationMode> durationModeFromName(std::string_view name);

// "turn_based" -> "turnBased", "end_of_turn" -> "endOfTurn": every piece after the first "_"
// starts with a capital; empty pieces are dropped. A name without "_" stays as it is.
std::string identifierForm(const std::string& name);
// The damage type (manifest) of a damage effect: its value's "damage_type" when that is one of
// the nine damage types, else the first of its tags that is one; nothing for plain damage.
std::optional<std::string> damageManifestOf(const CardEffect& effect);

} // namespace zd
