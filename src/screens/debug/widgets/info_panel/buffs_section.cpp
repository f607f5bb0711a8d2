/*
 * Moves the list into makers of BuffDebuffChip, each with isBuff set to true, and leaves the rest
 * to EffectChipSection.
 */
#include "screens/debug/widgets/info_panel/buffs_section.h"

#include "screens/debug/widgets/info_panel/buff_debuff_chip.h"

#include <utility>

namespace zd {

BuffsSection::BuffsSection(std::vector<BuffDebuffInstance> buffs, QWidget* parent)
    : EffectChipSection(kBuffPalette, "arrow_upward", QStringLiteral("BUFFS"),
                        effectChipMakers<BuffDebuffChip>(std::move(buffs), true), parent) {}

} // namespace zd
