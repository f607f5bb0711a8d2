#pragma once

#include "game/ai/ai_config.h"
#include "game/core/models/game_enums.h"
#include "models/card_model.h"

#include <cstdint>
#include <vector>

namespace zd {

class GameManager;

// The computer opponent of one side. The match engine builds one in debug matches; its
// decision pipeline plays the side's turns through the engine's game actions.
class AIController {
public:
    AIController(Player player, GameManager& manager, AIConfig config = {});
    virtual ~AIController() = default;
    AIController(const AIController&) = delete;
    AIController& operator=(const AIController&) = delete;

    Player player;
    GameManager& manager;
    AIConfig config;

    // The karma of a pile of cards: the costs of its "white" cards less those of its "black"
    // cards; any other card counts nothing.
    static int64_t calculateKarmaScore(const std::vector<CardModelPtr>& cards);
};

} // namespace zd
