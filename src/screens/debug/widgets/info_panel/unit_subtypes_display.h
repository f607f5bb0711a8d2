#pragma once

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <string>
#include <vector>

namespace zd {

class InfoPanelLabel;

// A card's unit subtypes as centred blue-grey pills, upper-cased, wrapping onto more lines.
// An empty list shows nothing.
class UnitSubtypesDisplay final : public InfoPanelSection {
    Q_OBJECT
public:
    UnitSubtypesDisplay(std::vector<std::string> subtypes, QWidget* parent);

    bool showsNothing() const { return m_subtypes.empty(); }
    const std::vector<InfoPanelLabel*>& pillLabels() const { return m_labels; }

protected:
    void build() override;

private:
    std::vector<std::string> m_subtypes;
    std::vector<InfoPanelLabel*> m_labels;
};

} // namespace zd
