#pragma once

#include "game/ai/ai_personality.h"

#include <optional>
#include <string_view>

namespace zd {

// A battle's behaviour preset laid over a personality: "reckless_rush", "aggressive",
// "defensive_turtle" or "cautious" (exactly so written) rewrite its strategy, targeting,
// positioning, risk, timing and territory weights ("reckless_rush" its economy too), starting
// from the default personality when none is given. Its character, meta record, card
// preferences and identity are never changed. No override, an empty one, "none" or any other
// text gives back the personality as it was, none included.
AIPersonalityPtr applyAiBehaviorOverride(AIPersonalityPtr personality, std::optional<std::string_view> overrideName);

} // namespace zd
