/*
 * Renders a game mode choice as text, with "random" in place of a missing deck or opponent name.
 */
#include "screens/debug/models/game_mode_selection.h"

namespace zd {

std::string_view toString(PlayerSide side) {
    switch (side) {
    case PlayerSide::sun:
        return "sun";
    case PlayerSide::moon:
        return "moon";
    case PlayerSide::random:
        return "random";
    }
    // Reached only by a value outside the three enumerators, such as a cast integer.
    return "random";
}

std::string GameModeSelection::toString() const {
    return "GameModeSelection(deck: " + deckName.value_or("random") + ", ai: " + aiName.value_or("random") +
           ", side: " + std::string(zd::toString(side)) + ")";
}

} // namespace zd
