/*
 * Builds the two side panels of a match body and hands each to the body with a callback that
 * refreshes it. The callbacks hold the panels through QPointer, so one that runs after its panel
 * was deleted does nothing; the controller and the body are captured by reference and must outlive
 * the callbacks.
 */
#include "screens/debug/widgets/side_panels.h"

#include "game/unified/unified_game_controller.h"
#include "screens/avatar_builder/widgets/avatar/avatar_renderer.h"
#include "screens/debug/widgets/info_panel/info_panel_widget.h"
#include "screens/debug/widgets/unified_game_screen_body.h"

#include <QPointer>

namespace zd {

SidePanels installSidePanels(UnifiedGameScreenBody& body) {
    SidePanels panels;
    UnifiedGameController& controller = body.controller();

    panels.infoPanel = new InfoPanelWidget(controller.state.get());
    QPointer<InfoPanelWidget> info = panels.infoPanel;
    // The controller replaces its selection state when the match is built: read it each time.
    body.setPanel(BodyPanel::infoPanel, panels.infoPanel, [info, &controller] {
        if (info) {
            info->refresh(controller.state.get());
        }
    });

    panels.playerPanel = new PlayerPanelColumn(controller);
    panels.playerPanel->buildLocalAvatar = [] { return makeLocalAvatarRenderer(); };
    QPointer<PlayerPanelColumn> column = panels.playerPanel;
    body.setPanel(BodyPanel::playerPanel, panels.playerPanel, [column, &body] {
        if (column) {
            // The highlight setting is read at the refresh itself, not kept from installation.
            column->refresh(body.options().highlightFlow);
        }
    });
    return panels;
}

} // namespace zd
