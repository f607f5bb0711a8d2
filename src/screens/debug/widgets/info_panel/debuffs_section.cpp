/*
 * Sets up the shared effect section for debuffs with the red palette and one maker per entry, each
 * passing false to its chip.
 */
#include "screens/debug/widgets/info_panel/debuffs_section.h"

#include "screens/debug/widgets/info_panel/buff_debuff_chip.h"

#include <utility>

namespace zd {

DebuffsSection::DebuffsSection(std::vector<BuffDebuffInstance> debuffs, QWidget* parent)
    : EffectChipSection(kDebuffPalette, "arrow_downward", QStringLiteral("DEBUFFS"),
                        effectChipMakers<BuffDebuffChip>(std::move(debuffs), false), parent) {}

} // namespace zd
