#pragma once

#include <functional>
#include <string>

namespace zd {

class VfxController;

// Plays the card animations of a match (summons, attacks, deaths, level-ups) over the
// match's visual effects. The engine builds one per match; the animations themselves come
// with the presentation.
class GameAnimationHelper {
public:
    explicit GameAnimationHelper(VfxController* vfxController) : vfxController(vfxController) {}
    virtual ~GameAnimationHelper() = default;
    GameAnimationHelper(const GameAnimationHelper&) = delete;
    GameAnimationHelper& operator=(const GameAnimationHelper&) = delete;

    VfxController* vfxController;
    std::function<void(const std::string&)> onLog;
};

} // namespace zd
