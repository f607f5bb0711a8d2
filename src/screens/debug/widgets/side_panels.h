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
// by the body on every notification of its controller. The avatar builder, when given, draws the
// local player's avatar in its player card.
SidePanels installSidePanels(UnifiedGameScreenBody& body, PlayerPanelColumn::AvatarBuilder buildLocalAvatar = {});

} // namespace zd
