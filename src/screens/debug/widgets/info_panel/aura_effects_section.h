#pragma once

#include "screens/debug/widgets/info_panel/effect_section_frame.h"

namespace zd {

class UnitOnBoard;

// What auras do to a unit, under "AURA EFFECTS" with the count: first a plain chip for an
// aura heal or damage-reduction bonus that no aura buff of that name shows ("+2 HP/turn",
// "-1 DMG taken"), then a chip for each aura buff and each aura debuff. Nothing takes no room.
class AuraEffectsSection final : public EffectChipSection {
    Q_OBJECT
public:
    AuraEffectsSection(const UnitOnBoard& unit, QWidget* parent);
};

} // namespace zd
