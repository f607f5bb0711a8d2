#pragma once

#include "game/core/models/shield_instance.h"
#include "screens/debug/widgets/info_panel/effect_section_frame.h"

#include <vector>

namespace zd {

// A unit's shields in list order under a shield and "SHIELDS" with their count, as cyan chips.
// An empty list takes no room.
class ShieldsSection final : public EffectChipSection {
    Q_OBJECT
public:
    ShieldsSection(std::vector<ShieldInstance> shields, QWidget* parent);
};

} // namespace zd
