#pragma once

#include "game/core/models/shield_instance.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"

#include <QString>
#include <QStringList>

#include <string_view>

namespace zd {

class InfoPanelIcon;
class InfoPanelLabel;

// One shield as a chip: its type's icon, what it still absorbs out of its full value, the
// battle phases a timed one has left ("(2T)"), and a funnel when it blocks only some damage
// types. The tooltip gives the details.
class ShieldChip final : public InfoPanelBox {
    Q_OBJECT
public:
    ShieldChip(const ShieldInstance& shield, QWidget* parent);

    // "Permanent", "Timed", "Decaying".
    static QString typeWord(ShieldType type);
    // all_inclusive, timer, trending_down.
    static std::string_view typeIcon(ShieldType type);
    // "2T" for a shield that is not permanent and has a remaining duration; else empty.
    static QString durationLabel(const ShieldInstance& shield);
    static QStringList tooltipLines(const ShieldInstance& shield);

    InfoPanelIcon* typeMark() const { return m_type; }
    InfoPanelLabel* valueLabel() const { return m_value; }
    // "(2T)"; null without a duration label.
    InfoPanelLabel* durationText() const { return m_duration; }
    // The funnel of a filtered shield; null for one that blocks every type.
    InfoPanelIcon* filterMark() const { return m_filter; }

private:
    InfoPanelIcon* m_type = nullptr;
    InfoPanelLabel* m_value = nullptr;
    InfoPanelLabel* m_duration = nullptr;
    InfoPanelIcon* m_filter = nullptr;
};

} // namespace zd
