#pragma once

namespace zd {

struct CardModel;

// Some "on_item_activate" effect of the item card has the condition "battle_phase_only": its
// activated ability can be used only in the battle phase.
bool isItemActivationInBattleOnly(const CardModel& card);

} // namespace zd
