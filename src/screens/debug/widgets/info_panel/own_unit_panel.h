#pragma once

#include "game/core/models/unit_on_board.h"

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"
#include <memory>

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace zd {

using UnitOnBoardPtr = std::shared_ptr<UnitOnBoard>;

class DebugGameplayState;
class GameState;
class InfoPanelScrollable;

// Whose the unit is, seen from the viewer: "Neutral Unit", "Your Unit", or the owner's name
// ("Unknown" without a player state) with " (Ally)" or " (Enemy)".
QString ownerRelationLabel(const GameState& gameState, Player viewer, const UnitOnBoard& unit);

// The inspector of a selected unit that shows everything the game state knows of it: its
// portrait in the team colour, its name over whose it is, its statistics, attacks, statuses,
// shields, auras, buffs and debuffs, level, items and card text. It is rebuilt with the screen
// and keeps nothing.
class OwnUnitPanel final : public InfoPanelSection {
    Q_OBJECT
public:
    OwnUnitPanel(UnitOnBoardPtr unit, DebugGameplayState& state, QWidget* parent);

    InfoPanelScrollable* frame() const { return m_frame; }
    // The object names of the sections that take room, in order, gaps left out.
    std::vector<std::string> sectionNames() const;

protected:
    void build() override;

private:
    UnitOnBoardPtr m_unit;
    DebugGameplayState& m_state;
    InfoPanelScrollable* m_frame = nullptr;
};

} // namespace zd
