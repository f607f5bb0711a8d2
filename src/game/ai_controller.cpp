#include "game/ai_controller.h"

#include "platform/log.h"

#include <string>

namespace zd {

AIController::AIController(Player player, GameManager& manager, AIConfig config)
    : player(player), manager(manager), config(config) {
    logLine("Created AIController for Player." + std::string(toString(player)) + " with mode: AIMode." +
            std::string(toString(config.mode)));
}

} // namespace zd
