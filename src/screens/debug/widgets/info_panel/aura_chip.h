#pragma once

#include "screens/debug/widgets/info_panel/info_panel_parts.h"

#include <QString>

namespace zd {

class InfoPanelLabel;

// An aura bonus that no aura buff shows ("+2 HP/turn", "-1 DMG taken"): its text in bold on a
// purple chip, with no icon and no tooltip.
class AuraChip final : public InfoPanelBox {
    Q_OBJECT
public:
    AuraChip(const QString& label, QWidget* parent);

    InfoPanelLabel* label() const { return m_label; }

private:
    InfoPanelLabel* m_label = nullptr;
};

// The style of the aura chips: purple at 20 % with a purple border at 40 %.
InfoPanelBoxStyle auraChipStyle();

} // namespace zd
