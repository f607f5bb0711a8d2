#pragma once

#include "game/core/models/game_enums.h"
#include "game/network/game_message.h"

#include <optional>
#include <string>

namespace zd {

// The "action_result" that answers one action of the side: "success" echoing the action's
// fields, or "invalid" with the refusal as its "reason". The remote player and the game
// server's relay both answer with it (defined with the remote player).
ActionResultMessage actionResultFor(const GameActionMessage& message, Player side,
                                    const std::optional<std::string>& refusal);

} // namespace zd
