#pragma once

#include "game/core/models/buff_debuff_instance.h"
#include "screens/debug/widgets/info_panel/effect_section_frame.h"

#include <vector>

namespace zd {

// The debuffs on a unit (in practice getNonAuraDebuffs) under a down arrow and "DEBUFFS" with
// their count, as red chips. An empty list takes no room.
class DebuffsSection final : public EffectChipSection {
    Q_OBJECT
public:
    DebuffsSection(std::vector<BuffDebuffInstance> debuffs, QWidget* parent);
};

} // namespace zd
