#pragma once

#include "screens/debug/widgets/info_panel/info_panel_text_section.h"

namespace zd {

// A card's description alone, wrapped, in a dark box.
class DescriptionSection final : public InfoPanelTextSection {
    Q_OBJECT
public:
    DescriptionSection(QString text, QWidget* parent);
};

} // namespace zd
