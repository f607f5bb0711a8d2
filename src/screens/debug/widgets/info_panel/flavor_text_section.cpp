/*
 * Puts the quotes round the text, even an empty one, and hands the shared text section a fixed
 * look.
 */
#include "screens/debug/widgets/info_panel/flavor_text_section.h"

#include "screens/debug/widgets/info_panel/info_panel_utils.h"

namespace zd {

FlavorTextSection::FlavorTextSection(QString text, QWidget* parent)
    : InfoPanelTextSection(
          QLatin1Char('"') + text + QLatin1Char('"'),
          Look{withOpacity(Qt::black, 0.12), withOpacity(Qt::white, 0.1), 1.0, true, withOpacity(Qt::white, 0.6)},
          parent) {}

} // namespace zd
