#pragma once

#include "models/card_stats.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

namespace zd {

class InfoPanelLabel;

// Notes on where a unit may go: "Water Movement Only" when its card names movement terrain,
// "Must be placed on water (requires builder)" when it names placement terrain, whatever the
// names are. Nothing when it names neither.
class TerrainIndicators final : public InfoPanelSection {
    Q_OBJECT
public:
    TerrainIndicators(const CardStats& stats, QWidget* parent);

    bool showsNothing() const { return !m_movement && !m_placement; }
    // The two notes; null when not shown.
    InfoPanelLabel* movementLabel() const { return m_movementLabel; }
    InfoPanelLabel* placementLabel() const { return m_placementLabel; }

protected:
    void build() override;

private:
    bool m_movement;
    bool m_placement;
    InfoPanelLabel* m_movementLabel = nullptr;
    InfoPanelLabel* m_placementLabel = nullptr;
};

} // namespace zd
