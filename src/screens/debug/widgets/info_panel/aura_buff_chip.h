#pragma once

#include "game/core/models/buff_debuff_instance.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"

#include <QString>

namespace zd {

class InfoPanelIcon;
class InfoPanelLabel;

// A buff or debuff an aura put on the unit: an up or down arrow and a short label of what it
// does, on one line, as wide as its text; only a row narrower than that shortens it with "…".
// The tooltip names it and its source.
class AuraBuffChip final : public InfoPanelBox {
    Q_OBJECT
public:
    AuraBuffChip(const BuffDebuffInstance& effect, bool isBuff, QWidget* parent);

    // Its modifiers ("+2 Fire ATK, +1 Slash DEF, +1 Speed"); without any, the amount its
    // description names ("+2 HP/turn", "-1 DMG taken"); else its name.
    static QString labelFor(const BuffDebuffInstance& effect);
    // The name, a line break, then "From: " and the source's name when it has one.
    static QString tooltipFor(const BuffDebuffInstance& effect);

    bool isBuff() const { return m_isBuff; }
    InfoPanelIcon* arrow() const { return m_arrow; }
    InfoPanelLabel* label() const { return m_label; }

private:
    bool m_isBuff;
    InfoPanelIcon* m_arrow = nullptr;
    InfoPanelLabel* m_label = nullptr;
};

} // namespace zd
