#pragma once

// The set-up of a story scene's battle, as its script gives it; the story player reads it when
// it starts the match.

#include "models/json_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

struct BattleConfig {
    // The opponent's name, which the story player maps to a computer personality.
    std::string opponent;
    std::optional<std::string> opponentDeck;
    std::optional<std::string> playerDeck;
    // Features switched off; "mulligan" ends the mulligan phase at once.
    std::vector<std::string> disableFeatures;
    // Card ids dealt as the player's starting hand.
    std::optional<std::vector<std::string>> forceStartingHand;
    bool skipSetup = false;
    // The sides' Flow floors at each turn start.
    std::optional<int64_t> playerFlow;
    std::optional<int64_t> opponentFlow;
    bool briefing = false;
    bool singleTileUnits = false;
    // A battle scenario fought instead of a standard story battle.
    std::optional<std::string> battleId;

    static BattleConfig fromJson(const Json& json, const std::string& path = {});
    // The first ten keys always, absent values as null; battleId only when set.
    Json toJson() const;
    bool operator==(const BattleConfig&) const = default;
};

} // namespace zd
