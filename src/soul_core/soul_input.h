#pragma once

#include "soul_core/soul_geometry.h"

namespace zd {

// One displayed frame of the player's input, as the host reads it from the keyboard.
struct SoulInput {
    // Wanted direction, -1, 0 or 1 per axis; free movement scales a longer vector to length 1.
    SoulVec move;
    // Edges: the key went down since the last frame.
    bool jumpPressed = false;
    bool actionPressed = false;
    // An action key is held down.
    bool actionHeld = false;
    bool downPressed = false;
    bool leftPressed = false;
    bool rightPressed = false;

    bool operator==(const SoulInput&) const = default;
};

} // namespace zd
