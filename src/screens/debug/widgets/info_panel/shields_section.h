#pragma once

#include "game/core/models/shield_instance.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <vector>

namespace zd {

class InfoPanelLabel;

// A unit's shields in list order under a shield and "SHIELDS" with their count, as cyan chips.
// An empty list takes no room.
class ShieldsSection final : public InfoPanelSection {
    Q_OBJECT
public:
    ShieldsSection(std::vector<ShieldInstance> shields, QWidget* parent);

    bool showsNothing() const { return m_chips.empty(); }
    // The chips in order.
    const std::vector<QWidget*>& chips() const { return m_chips; }
    InfoPanelLabel* titleLabel() const { return m_title; }
    InfoPanelLabel* countLabel() const { return m_count; }

protected:
    void build() override;

private:
    std::vector<ShieldInstance> m_list;
    std::vector<QWidget*> m_chips;
    InfoPanelLabel* m_title = nullptr;
    InfoPanelLabel* m_count = nullptr;
};

} // namespace zd
