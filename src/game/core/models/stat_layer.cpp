#include "game/core/models/stat_layer.h"

#include <algorithm>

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
    // Told apart by length first, then by their characters in line: every buff layer rebuild
    // (each unit of every aura pass) asks this for each stat of each record.
    const auto is = [key](std::string_view name) { return std::equal(name.begin(), name.end(), key.begin()); };
    switch (key.size()) {
    case 3:
        if (is("atk")) {
            return &atk;
        }
        if (is("def")) {
            return &def;
        }
        break;
    case 4:
        if (is("move")) {
            return &move;
        }
        break;
    case 5:
        if (is("speed")) {
            return &speed;
        }
        break;
    case 11:
        if (is("visionRange")) {
            return &vision;
        }
        break;
    case 18:
        if (is("stealthVisionRange")) {
            return &stealthVision;
        }
        break;
    case 23:
        if (is("invisibilityVisionRange")) {
            return &invisibilityVision;
        }
        break;
    default:
        break;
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
