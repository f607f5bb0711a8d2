/*
 * Configures the shared chip section for shields: palette, icon, heading and ShieldChip makers
 * built from the moved-in list.
 */
#include "screens/debug/widgets/info_panel/shields_section.h"

#include "screens/debug/widgets/info_panel/shield_chip.h"

#include <utility>

namespace zd {

ShieldsSection::ShieldsSection(std::vector<ShieldInstance> shields, QWidget* parent)
    : EffectChipSection(kShieldPalette, "shield", QStringLiteral("SHIELDS"),
                        effectChipMakers<ShieldChip>(std::move(shields)), parent) {}

} // namespace zd
