#pragma once

#include "game/core/models/unit_on_board.h"

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"
#include <memory>

#include <QColor>
#include <QString>

#include <string>
#include <vector>

namespace zd {

using UnitOnBoardPtr = std::shared_ptr<UnitOnBoard>;

class DebugGameplayState;
class GameState;
class InfoPanelScrollable;

// What the local player may know of a unit, by its visibility state.
struct EnemyUnitView {
    // "visible", "fogged" or "unknown".
    std::string state;
    // Whose values the panel shows: the live unit, or its last-known snapshot when fogged.
    UnitOnBoardPtr displayed;
    // The owner's name ("Enemy" without an owner or a player state) and the state's word.
    QString subtitle;
    QColor subtitleColor;
    bool italic = false;
    // Black at 30 % (fogged) or 50 % (unknown); transparent when visible.
    QColor shade;
    // visibility_off or help_outline; empty when visible.
    std::string shadeIcon;

    static EnemyUnitView of(const GameState& gameState, Player viewer, const UnitOnBoardPtr& unit);
};

// The inspector of a unit selected as another side's: the live unit when the local player sees
// it, its last-known snapshot under a dark shade with a crossed-out eye when it is fogged, and
// only its card's values under a darker shade with a question mark when nothing is known. The
// portrait always keeps the live unit's team colour; statuses, shields, auras, buffs and
// debuffs show only while it is visible, its level and items never.
class EnemyUnitPanel final : public InfoPanelSection {
    Q_OBJECT
public:
    EnemyUnitPanel(UnitOnBoardPtr unit, DebugGameplayState& state, QWidget* parent);

    InfoPanelScrollable* frame() const { return m_frame; }
    const EnemyUnitView& view() const { return m_view; }
    // The shade over the panel; null when visible.
    QWidget* shade() const { return m_shade; }
    std::vector<std::string> sectionNames() const;

protected:
    void build() override;

private:
    UnitOnBoardPtr m_unit;
    DebugGameplayState& m_state;
    EnemyUnitView m_view;
    InfoPanelScrollable* m_frame = nullptr;
    QWidget* m_shade = nullptr;
};

} // namespace zd
