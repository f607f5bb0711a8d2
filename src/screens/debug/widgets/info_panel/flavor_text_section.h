#pragma once

#include "screens/debug/widgets/info_panel/info_panel_text_section.h"

namespace zd {

// A card's flavour text in straight double quotes, italic and dim, in a faintly bordered box.
class FlavorTextSection final : public InfoPanelTextSection {
    Q_OBJECT
public:
    FlavorTextSection(QString text, QWidget* parent);
};

} // namespace zd
