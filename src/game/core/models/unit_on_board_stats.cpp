/*
 * Works out a unit's effective stats by adding its stat layers to the base values on each read,
 * and rebuilds the buff and gold layers and clears the aura one. The getters store nothing: they
 * sum the layers that a LayerTotals list names, so a change shows in them only once its layer has
 * been rebuilt. The buff layer keeps the stamps of the buff and debuff lists it was built from,
 * and a rebuild is skipped while it is current. Clearing auras also drops their records from both
 * lists before that rebuild.
 */
#include "game/core/models/unit_on_board.h"

#include "game/core/board/footprint.h"
#include "game/core/models/unit_on_board_parts.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

// A unit's stats and their layers: the effective values over its base, and the rebuilds of the layers from its buffs,
// auras and gold.

namespace zd {

using namespace unit_on_board_detail;

// --- Effective values ---

int64_t UnitOnBoard::layerSum(const StatLayerList& layers, int64_t StatLayer::*field) const {
    // The member pointer picks the stat, so one loop serves them all; a layer that is not in the
    // list adds nothing.
    int64_t total = 0;
    for (StatLayerId id : layers) {
        total += layer(id).*field;
    }
    return total;
}

int64_t UnitOnBoard::layerEntrySum(const StatLayerList& layers, StatMap StatLayer::*map,
                                   const std::string& type) const {
    int64_t total = 0;
    for (StatLayerId id : layers) {
        total += statOf(layer(id).*map, type);
    }
    return total;
}

StatMap UnitOnBoard::withLayers(StatMap base, const StatLayerList& layers, StatMap StatLayer::*map) const {
    for (StatLayerId id : layers) {
        addStatsInto(base, layer(id).*map);
    }
    return base;
}

int64_t UnitOnBoard::effectiveAtkWithItems() const { return atk + layerSum(LayerTotals::atk, &StatLayer::atk); }

int64_t UnitOnBoard::effectiveDefWithItems() const { return def + layerSum(LayerTotals::def, &StatLayer::def); }

int64_t UnitOnBoard::effectiveSpeedWithItems() const { return speed + layerSum(LayerTotals::speed, &StatLayer::speed); }

int64_t UnitOnBoard::effectiveVisionWithItems() const {
    return visionRange + layerSum(LayerTotals::vision, &StatLayer::vision);
}

int64_t UnitOnBoard::effectiveStealthVisionRange() const {
    // With no stats() record the base counts as 0, and the layers are still added.
    return (stats() ? stats()->stealthVisionRange : 0) +
           layerSum(LayerTotals::stealthVision, &StatLayer::stealthVision);
}

int64_t UnitOnBoard::effectiveInvisibilityVisionRange() const {
    return (stats() ? stats()->invisibilityVisionRange : 0) +
           layerSum(LayerTotals::invisibilityVision, &StatLayer::invisibilityVision);
}

// A waterlogged unit that cannot fly, hover or move in water gets at most 1: a value of 4 becomes
// 1, while 0 or a negative value passes unchanged.
int64_t UnitOnBoard::applyWaterRule(int64_t value) const {
    if (isWaterlogged() && !hasFlying() && !hasHover() && !hasWaterMovement()) {
        return std::min<int64_t>(value, 1);
    }
    return value;
}

int64_t UnitOnBoard::effectiveMove() const {
    return applyWaterRule(move + layerSum(LayerTotals::move, &StatLayer::move));
}

// Capping twice matters when the second sum is negative: a waterlogged unit with a base sum of 5
// and a further -1 gets 1, then 0, where a single cap at the end would give 1.
int64_t UnitOnBoard::effectiveMoveWithItems() const {
    // The water rule caps the base sum first, then the whole.
    return applyWaterRule(effectiveMove() + layerSum(LayerTotals::moveWithItems, &StatLayer::move));
}

// --- Layer rebuilds ---

void UnitOnBoard::recalculateBuffDebuffBonuses() {
    if (buffLayerIsCurrent()) {
        return;
    }
    StatLayer& bonus = _layers[static_cast<std::size_t>(StatLayerId::buff)];
    bonus.clear();

    // The modifiers times the stacks, as the instance's effective maps give them, added straight
    // from the instance's own maps: no map is built per instance.
    auto apply = [&bonus](const BuffDebuffInstance& instance) {
        const int64_t stacks = instance.stacks;
        // Each modifier counts once per stack: +2 at 3 stacks adds 6. A key for which statNamed
        // gives null is skipped.
        for (const auto& [key, value] : instance.statModifiers) {
            if (int64_t* field = bonus.statNamed(key)) {
                *field += value * stacks;
            }
        }
        // A conditional attack bonus counts only against defenders that meet the condition.
        if (!instance.combatCondition) {
            for (const auto& [key, value] : instance.manifestAtkModifiers) {
                bonus.manifestAtk[key] += value * stacks;
            }
        }
        for (const auto& [key, value] : instance.manifestDefModifiers) {
            bonus.manifestDef[key] += value * stacks;
        }
        for (const auto& ability : instance.grantedAbilities) {
            appendUnique(bonus.abilities, ability);
        }
        for (const auto& ability : instance.removedAbilities) {
            appendUnique(bonus.removedAbilities, ability);
        }
    };
    for (const auto& buff : buffs) {
        apply(buff);
    }
    for (const auto& debuff : debuffs) {
        apply(debuff);
    }
    // Stored last, so the stamps describe the lists this layer was just built from.
    _buffLayerFrom = {buffs.stamp(), debuffs.stamp()};
}

void UnitOnBoard::clearAuraBonuses() {
    layer(StatLayerId::aura).clear();
    auto fromAura = [](const BuffDebuffInstance& instance) {
        // rfind from position 0 can match only at the start, so this is a prefix test; a record
        // with no source card is kept.
        return instance.sourceCardId && instance.sourceCardId->rfind("aura:", 0) == 0;
    };
    buffs.eraseIf(fromAura);
    debuffs.eraseIf(fromAura);
    recalculateBuffDebuffBonuses();
}

// The bonus is gold / gold_per_atk, rounded down and held between 0 and the cap: at 3 gold per
// point and a cap of 5, 10 gold gives 3 and 20 gold gives 5. Effects naming the same manifest add
// up, each under its own cap. The unit's card must be set.
void UnitOnBoard::refreshGoldScalingBonuses(int64_t gold) {
    StatMap& bonus = layer(StatLayerId::goldScaling).manifestAtk;
    bonus.clear();
    for (const auto& effect : card->effects) {
        if (effect.trigger != "passive" || effect.effect != "gold_scaling_atk") {
            continue;
        }
        const Json* values = valueMapOf(effect);
        const int64_t goldPerAtk = intOf(values, "gold_per_atk", 3);
        const int64_t maxAtkBonus = intOf(values, "max_atk_bonus", 5);
        const auto manifest = stringOf(values, "manifest");
        // A negative cap gives no bonus rather than an inverted clamp.
        if (!manifest || goldPerAtk <= 0 || maxAtkBonus <= 0) {
            continue;
        }
        const int64_t amount = std::clamp<int64_t>(gold / goldPerAtk, 0, maxAtkBonus);
        if (amount > 0) {
            bonus[*manifest] += amount;
        }
    }
}

} // namespace zd
