#pragma once

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

namespace zd {

// A vertical gap of a base height, drawn as the panel's scaled padding of it. It carries the
// object name "gap", like the fixed gaps of the card inspectors.
class ScaledSpacer final : public InfoPanelSection {
    Q_OBJECT
public:
    ScaledSpacer(double height, QWidget* parent);

    double baseHeight() const { return m_height; }

protected:
    void build() override;

private:
    double m_height;
};

} // namespace zd
