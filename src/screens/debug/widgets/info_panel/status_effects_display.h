#pragma once

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <string>
#include <vector>

namespace zd {

class InfoPanelLabel;

// A unit's statuses under "Status:", one purple pill each with the name as stored, wrapping.
class StatusEffectsDisplay final : public InfoPanelSection {
    Q_OBJECT
public:
    StatusEffectsDisplay(std::vector<std::string> statuses, QWidget* parent);

    const std::vector<InfoPanelLabel*>& pillLabels() const { return m_labels; }

protected:
    void build() override;

private:
    std::vector<std::string> m_statuses;
    std::vector<InfoPanelLabel*> m_labels;
};

} // namespace zd
