#include "game/core/models/stat_layer.h"

namespace zd {

void StatLayer::clear() {
    hp = 0;
    mana = 0;
    atk = 0;
    def = 0;
    speed = 0;
    move = 0;
    vision = 0;
    stealthVision = 0;
    invisibilityVision = 0;
    healPerTurn = 0;
    damageReduction = 0;
    manifestAtk.clear();
    manifestDef.clear();
    effectiveness.clear();
    abilities.clear();
    removedAbilities.clear();
}

int64_t* StatLayer::statNamed(std::string_view key) {
    if (key == "atk") {
        return &atk;
    }
    if (key == "def") {
        return &def;
    }
    if (key == "speed") {
        return &speed;
    }
    if (key == "move") {
        return &move;
    }
    if (key == "visionRange") {
        return &vision;
    }
    if (key == "stealthVisionRange") {
        return &stealthVision;
    }
    if (key == "invisibilityVisionRange") {
        return &invisibilityVision;
    }
    return nullptr;
}

void StatLayer::addStats(const StatMap& stats) {
    for (const auto& [key, value] : stats) {
        if (int64_t* field = statNamed(key)) {
            *field += value;
        }
    }
}

} // namespace zd
