#pragma once

#include "game/core/models/buff_debuff_instance.h"
#include "screens/debug/widgets/info_panel/effect_section_frame.h"

#include <vector>

namespace zd {

// The buffs on a unit (in practice getDisplayBuffs) under an up arrow and "BUFFS" with their
// count, as green chips. An empty list takes no room.
class BuffsSection final : public EffectChipSection {
    Q_OBJECT
public:
    BuffsSection(std::vector<BuffDebuffInstance> buffs, QWidget* parent);
};

} // namespace zd
