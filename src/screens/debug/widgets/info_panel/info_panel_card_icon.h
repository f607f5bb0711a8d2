#pragma once

#include "models/card_model.h"

#include <string_view>

namespace zd {

// The icon a card's portrait in the info panel falls back to: star for a hero unit, person for
// any other unit, auto_fix_high for a spell, offline_bolt for a socket card, inventory_2 for an
// item, help_outline for anything else.
std::string_view infoPanelCardIcon(const CardModel& card);

} // namespace zd
