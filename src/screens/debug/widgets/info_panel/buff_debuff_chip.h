#pragma once

#include "game/core/models/buff_debuff_instance.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace zd {

class InfoPanelIcon;
class InfoPanelLabel;

// One buff or debuff as a small chip: its category icon, its name, a stack badge ("x3") when it
// has more than one stack, its remaining duration in parentheses, and a flame when it deals
// damage over time. The tooltip gives the details line by line.
class BuffDebuffChip final : public InfoPanelBox {
    Q_OBJECT
public:
    BuffDebuffChip(const BuffDebuffInstance& effect, bool isBuff, QWidget* parent);

    // The icon of a category: fitness_center, auto_awesome, auto_fix_high, science,
    // coronavirus, local_fire_department.
    static std::string_view categoryIcon(BuffDebuffCategory category);
    // The short duration label without its parentheses ("2T", "EOC", "2B", "EOT", "ACT"); none
    // for a permanent effect or one without a remaining duration.
    static std::optional<QString> durationLabel(const BuffDebuffInstance& effect);
    // "Duration: Permanent", "Duration: End of Cycle", "Duration: 2 (turns)", ...; "?" stands
    // for a missing count.
    static QString durationLine(const BuffDebuffInstance& effect);
    // The tooltip's lines in order.
    static QStringList tooltipLines(const BuffDebuffInstance& effect);

    bool isBuff() const { return m_isBuff; }
    InfoPanelIcon* categoryMark() const { return m_category; }
    InfoPanelLabel* nameLabel() const { return m_name; }
    // The stack badge's text; null with one stack.
    InfoPanelLabel* badgeLabel() const { return m_badge; }
    // "(2T)"; null when the duration gives no label.
    InfoPanelLabel* durationText() const { return m_duration; }
    // The flame of damage over time; null without it.
    InfoPanelIcon* dotMark() const { return m_dot; }

private:
    bool m_isBuff;
    InfoPanelIcon* m_category = nullptr;
    InfoPanelLabel* m_name = nullptr;
    InfoPanelLabel* m_badge = nullptr;
    InfoPanelLabel* m_duration = nullptr;
    InfoPanelIcon* m_dot = nullptr;
};

// "+2 Speed, -1 Move" (capitalised) or "+1 fire" (as stored): the entries that are not 0, each
// with a "+" when positive, joined by ", "; empty when every entry is 0.
QString modifierListText(const StatMap& modifiers, bool capitalise);

} // namespace zd
