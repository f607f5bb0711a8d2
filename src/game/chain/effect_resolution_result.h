#pragma once

#include "game/chain/context_map.h"

#include <optional>
#include <string>

namespace zd {

// The outcome of carrying out one chain link. The chain acts on three data keys:
// "negatedEffect" (true: the link just below this one is cancelled), "preventDamage" (true)
// and "reduceDamage" (any amount): either of the last two means the damage the event was
// about to deal is withheld. Every other key is only logged.
struct EffectResolutionResult {
    // False only when the effect fizzled.
    bool success = true;
    std::string message;
    std::optional<ContextMap> data;

    static EffectResolutionResult succeeded(std::string message, std::optional<ContextMap> data = std::nullopt);
    // success false, message "Effect fizzled: " + reason, no data.
    static EffectResolutionResult fizzled(const std::string& reason);

    // The data entry of a key; null when there is no data or no such key.
    const ContextValue* dataValue(std::string_view key) const { return data ? data->find(key) : nullptr; }
};

} // namespace zd
