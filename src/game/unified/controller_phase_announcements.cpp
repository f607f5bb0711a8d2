// The timed overlays of a match: the phase banner, the Sun/Moon shift, the relic activation and
// the pre-battle intro.

#include "game/unified/unified_game_controller.h"

namespace zd {

QCoro::Task<void> UnifiedGameController::showPreBattleIntro() {
    // The intro overlay is shown by the overlays' own handling; until then the match starts at once.
    co_return;
}

} // namespace zd
