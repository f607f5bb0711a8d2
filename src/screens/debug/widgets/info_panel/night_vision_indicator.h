#pragma once

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

namespace zd {

class InfoPanelLabel;

// "Night Vision" in indigo italics beside a crescent moon.
class NightVisionIndicator final : public InfoPanelSection {
    Q_OBJECT
public:
    explicit NightVisionIndicator(QWidget* parent);

    InfoPanelLabel* label() const { return m_label; }

protected:
    void build() override;

private:
    InfoPanelLabel* m_label = nullptr;
};

} // namespace zd
