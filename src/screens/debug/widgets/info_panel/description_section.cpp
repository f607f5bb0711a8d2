/*
 * Hands the shared text section a fixed look: a translucent black fill, no visible border and
 * upright text in 70 % white.
 */
#include "screens/debug/widgets/info_panel/description_section.h"

#include "screens/debug/widgets/info_panel/info_panel_utils.h"

#include <utility>

namespace zd {

DescriptionSection::DescriptionSection(QString text, QWidget* parent)
    : InfoPanelTextSection(std::move(text),
                           Look{withOpacity(Qt::black, 0.26), Qt::transparent, 0.0, false, withOpacity(Qt::white, 0.7)},
                           parent) {}

} // namespace zd
