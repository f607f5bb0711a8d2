#pragma once

#include <cstdint>
#include <string_view>

namespace zd {

enum class AIMode { skip, passive, random, basic };

std::string_view toString(AIMode mode);

// The runtime settings of one computer player.
struct AIConfig {
    AIMode mode = AIMode::basic;
    int64_t stepDelayMs = 500;
    int64_t shortDelayMs = 300;
    double aggression = 0.5;
    bool holdReactiveSpells = true;
    int64_t maxUnitsPerTurn = 2;
    double retreatHealthThreshold = 0.3;
    double structureHealthThreshold = 0.5;

    // The match engine's setting before a computer player is set up: it does nothing.
    static AIConfig engineDefault() { return AIConfig{AIMode::skip, 0, 0, 0.5, false, 2, 0.3, 0.5}; }
    // The basic computer player the match controller plays with.
    static AIConfig matchBasic() { return AIConfig{AIMode::basic, 600, 300, 0.6, true, 2, 0.35, 0.5}; }
};

} // namespace zd
