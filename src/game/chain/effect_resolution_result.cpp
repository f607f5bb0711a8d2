/*
 * Builds the two outcomes of a chain link: a success that may carry data, and a fizzle whose data
 * stays unset, so that dataValue answers null for every key.
 */
#include "game/chain/effect_resolution_result.h"

#include <utility>

namespace zd {

EffectResolutionResult EffectResolutionResult::succeeded(std::string message, std::optional<ContextMap> data) {
    EffectResolutionResult result;
    result.success = true;
    result.message = std::move(message);
    result.data = std::move(data);
    return result;
}

EffectResolutionResult EffectResolutionResult::fizzled(const std::string& reason) {
    EffectResolutionResult result;
    result.success = false;
    result.message = "Effect fizzled: " + reason;
    return result;
}

} // namespace zd
