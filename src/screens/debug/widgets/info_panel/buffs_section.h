#pragma once

#include "game/core/models/buff_debuff_instance.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <vector>

namespace zd {

class InfoPanelLabel;

// The buffs on a unit (in practice getDisplayBuffs) under an up arrow and "BUFFS" with their
// count, as green chips. An empty list takes no room.
class BuffsSection final : public InfoPanelSection {
    Q_OBJECT
public:
    BuffsSection(std::vector<BuffDebuffInstance> buffs, QWidget* parent);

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
