#pragma once

#include "game/core/models/unit_on_board.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include <memory>

#include <QColor>

namespace zd {

using UnitOnBoardPtr = std::shared_ptr<UnitOnBoard>;

class DebugGameplayState;
class InfoPanelIcon;
class InfoPanelLabel;
class MiniStat;

// The unit standing on the tile panel's cell as a small card: blue for the local player's
// own unit and red for any other (allies, neutral units, remembered buildings), its category
// icon, name and karma, its hit points and first damage-type ATK and DEF. A tap selects it as
// a tap on its board cell does: as an enemy when the local player does not own it, so that
// its fog-of-war rules apply.
class TileUnitPreview final : public InfoPanelBox {
    Q_OBJECT
public:
    TileUnitPreview(UnitOnBoardPtr unit, DebugGameplayState& state, QWidget* parent);

    static constexpr QRgb kOwnColor = 0xFF2196F3;
    static constexpr QRgb kOtherColor = 0xFFF44336;

    const UnitOnBoardPtr& unit() const { return m_unit; }
    QColor color() const { return m_color; }
    // Whether a tap selects the unit as an enemy's.
    bool selectsAsEnemy() const;
    // Selects the unit, as a tap does.
    void tap();

    InfoPanelIcon* categoryIcon() const { return m_icon; }
    InfoPanelLabel* nameLabel() const { return m_name; }
    MiniStat* hpStat() const { return m_hp; }
    MiniStat* atkStat() const { return m_atk; }
    MiniStat* defStat() const { return m_def; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    UnitOnBoardPtr m_unit;
    DebugGameplayState& m_state;
    QColor m_color;
    InfoPanelIcon* m_icon = nullptr;
    InfoPanelLabel* m_name = nullptr;
    MiniStat* m_hp = nullptr;
    MiniStat* m_atk = nullptr;
    MiniStat* m_def = nullptr;
};

} // namespace zd
