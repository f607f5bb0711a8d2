#pragma once

#include "game/core/models/buff_debuff_instance.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <vector>

namespace zd {

class InfoPanelLabel;

// The debuffs on a unit (in practice getNonAuraDebuffs) under a down arrow and "DEBUFFS" with
// their count, as red chips. An empty list takes no room.
class DebuffsSection final : public InfoPanelSection {
    Q_OBJECT
public:
    DebuffsSection(std::vector<BuffDebuffInstance> debuffs, QWidget* parent);

    bool showsNothing() const { return m_chips.empty(); }
    // The chips in order.
    const std::vector<QWidget*>& chips() const { return m_chips; }
    InfoPanelLabel* titleLabel() const { return m_title; }
    InfoPanelLabel* countLabel() const { return m_count; }

protected:
    void build() override;

private:
    std::vector<BuffDebuffInstance> m_list;
    std::vector<QWidget*> m_chips;
    InfoPanelLabel* m_title = nullptr;
    InfoPanelLabel* m_count = nullptr;
};

} // namespace zd
