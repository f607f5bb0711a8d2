#pragma once

// The match screen's popup, intro, card activation and result layers, wired to the controller:
// a host calls installMatchOverlays once on its body, before the match shows.

#include "game/core/models/game_enums.h"
#include "screens/debug/widgets/game_result_banner.h"
#include "screens/debug/widgets/selection_popup_builders.h"

#include <QPointF>
#include <QRectF>

#include <optional>
#include <string>

namespace zd {

class UnifiedGameController;
class UnifiedGameScreenBody;

// Gives the body its intro overlay and the fills of the selection popup, activation and result
// layers.
void installMatchOverlays(UnifiedGameScreenBody& body);

// The outcome as the viewer sees it. With a person on either side: victory when the winner is
// that person's side (or "You", a peer that left), else defeat, a draw included. Between two
// computer sides: a draw when the winner text is "Draw", else victory (titled with the winner).
GameResultType resultTypeFor(bool player1Human, bool player2Human, Player humanPlayer, const std::string& player1Name,
                             const std::string& player2Name, const std::optional<std::string>& winner);
// The outcome of a networked match as this program's player sees it, read from the winning side
// (the two players may share a name): victory for the local side, defeat for the other, the draw
// form for a match over without a winning side.
GameResultType networkedResultType(Player localPlayer, bool over, std::optional<Player> winner);

// The selection popup's inputs, each wired to the controller operation it stands for.
SelectionPopupInputs selectionPopupInputs(UnifiedGameScreenBody& body);

// Where the popup's box opens in the body for the selected element's rectangle on screen
// (global coordinates, as the board and the hand report it), with the popup's real height.
QPointF popupPosition(UnifiedGameScreenBody& body, const QRectF& globalAnchor, double popupHeight);

// The result banner's inputs from the controller's game-over fields and the host's callbacks.
GameResultBannerInputs resultBannerInputs(UnifiedGameScreenBody& body);

} // namespace zd
