#pragma once

#include "platform/preferences.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace zd {

// The campaign stores' integer under `key`, the fallback when the key is absent; a key holding
// another kind of value throws, so the whole load of the store falls back to its fresh values.
inline int64_t storedCampaignInteger(const Preferences& prefs, const char* key, int64_t fallback) {
    if (!prefs.containsKey(key)) {
        return fallback;
    }
    const std::optional<int64_t> value = prefs.getInt(key);
    if (!value) {
        throw std::runtime_error(std::string(key) + " is not an integer");
    }
    return *value;
}

} // namespace zd
