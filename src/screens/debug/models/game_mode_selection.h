#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

// The side the player wants in a match against the computer: Sun is player 1 and moves first,
// Moon is player 2, random is decided by a fair coin when the match starts.
enum class PlayerSide { sun, moon, random };
std::string_view toString(PlayerSide side);

// The choice made in the game mode dialog: the deck (a saved one, or none for a random deck),
// the computer opponent (a personality, or none for a random one) and the side. It is the
// argument of the route "/debug-gameplay", passed on unchanged.
struct GameModeSelection {
    std::optional<int64_t> deckId;
    std::optional<std::string> deckName;
    std::optional<std::string> castleCardId;
    std::optional<std::string> aiPersonalityId;
    std::optional<std::string> aiName;
    PlayerSide side = PlayerSide::random;

    // "GameModeSelection(deck: <deck name or random>, ai: <opponent or random>, side: <side>)".
    std::string toString() const;

    bool operator==(const GameModeSelection&) const = default;
};

} // namespace zd
