#include "game/ai_controller.h"

#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <string>

namespace zd {

AIController::AIController(Player player, GameManager& manager, AIConfig config)
    : player(player), manager(manager), config(config) {
    logLine("Created AIController for Player." + std::string(toString(player)) + " with mode: AIMode." +
            std::string(toString(config.mode)));
}

int64_t AIController::calculateKarmaScore(const std::vector<CardModelPtr>& cards) {
    int64_t score = 0;
    for (const auto& card : cards) {
        if (!card) {
            continue;
        }
        if (card->karma == "white") {
            score += card->cost;
        } else if (card->karma == "black") {
            score -= card->cost;
        }
    }
    return score;
}

} // namespace zd
