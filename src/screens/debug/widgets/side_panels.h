#pragma once

#include "screens/debug/widgets/player_panel_column.h"

namespace zd {

class InfoPanelWidget;
class UnifiedGameScreenBody;

// The two side panels the body's frames hold, once put in.
struct SidePanels {
    InfoPanelWidget* infoPanel = nullptr;
    PlayerPanelColumn* playerPanel = nullptr;
};

// Puts the info panel and the player panel column into the body's two side frames, each refreshed
// by the body on every notification of its controller. Every match host puts its panels in through
// here, so every match shows the person's saved avatar on the local side's player card (none when
// no avatar is saved); a networked match's host also gives the column the peer's avatar, when its
// start carried one, for the other side's card.
SidePanels installSidePanels(UnifiedGameScreenBody& body);

} // namespace zd
