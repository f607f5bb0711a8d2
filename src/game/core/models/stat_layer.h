#pragma once

#include "game/core/models/stat_map.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The sources of a unit's bonus stats, one layer each; also the index of the layer in the unit.
enum class StatLayerId : uint8_t { socket, item, equipment, shield, buff, permanent, aura, goldScaling };

inline constexpr std::size_t kStatLayerCount = 8;

// One source's bonuses to a unit's stats. Every layer has the same fields, and each fills only
// what its source gives (the aura layer its two integers, gold scaling its per-type ATK); the
// rest stay 0 or empty. Values may be negative and are never clamped here.
struct StatLayer {
    int64_t hp = 0;
    int64_t mana = 0;
    int64_t atk = 0;
    int64_t def = 0;
    int64_t speed = 0;
    int64_t move = 0;
    int64_t vision = 0;
    int64_t stealthVision = 0;
    int64_t invisibilityVision = 0;
    int64_t healPerTurn = 0;
    int64_t damageReduction = 0;
    // Per damage type, in the order the keys were first added.
    StatMap manifestAtk;
    StatMap manifestDef;
    StatMap effectiveness;
    // Granted abilities, each once.
    std::vector<std::string> abilities;
    // Abilities taken away; a name here beats every grant of every layer.
    std::vector<std::string> removedAbilities;

    // Every integer back to 0, every map and list empty.
    void clear();
    // The integer one of the seven stat keys names ("atk", "def", "speed", "move", "visionRange",
    // "stealthVisionRange", "invisibilityVisionRange"); null for any other key, "hp" and "mana"
    // included.
    int64_t* statNamed(std::string_view key);
    // Adds each entry whose key is one of the seven stat keys; other keys are ignored.
    void addStats(const StatMap& stats);

    bool operator==(const StatLayer&) const = default;
};

// Some layers in a fixed order, written as a constant.
class StatLayerList {
public:
    constexpr StatLayerList(std::initializer_list<StatLayerId> ids) {
        for (StatLayerId id : ids) {
            m_ids[m_size++] = id;
        }
    }
    constexpr const StatLayerId* begin() const { return m_ids.data(); }
    constexpr const StatLayerId* end() const { return m_ids.data() + m_size; }
    constexpr std::size_t size() const { return m_size; }

private:
    std::array<StatLayerId, kStatLayerCount> m_ids{};
    std::size_t m_size = 0;
};

// The layers each effective value of a unit adds to its base value, in the order they are added:
// a per-type map total takes its new keys in this order. The aura layer is part of no total.
struct LayerTotals {
    using enum StatLayerId;

    // maxHp, maxMana.
    static constexpr StatLayerList hp{permanent, equipment};
    static constexpr StatLayerList mana{equipment};
    // effectiveAtkWithItems, effectiveDefWithItems, effectiveSpeedWithItems.
    static constexpr StatLayerList atk{socket, item, equipment, shield, buff, permanent};
    static constexpr StatLayerList def{socket, item, equipment, shield, buff, permanent};
    static constexpr StatLayerList speed{socket, item, equipment, shield, buff, permanent};
    // effectiveVisionWithItems: no permanent term.
    static constexpr StatLayerList vision{socket, item, equipment, shield, buff};
    // effectiveStealthVisionRange, effectiveInvisibilityVisionRange, on the card's ranges.
    static constexpr StatLayerList stealthVision{item, shield, buff};
    static constexpr StatLayerList invisibilityVision{item, shield, buff};
    // effectiveMove, then effectiveMoveWithItems on top of it; the water rule caps each sum.
    static constexpr StatLayerList move{socket};
    static constexpr StatLayerList moveWithItems{item, equipment, shield, buff, permanent};
    // getEffectiveManifestAtk counts gold scaling; the map effectiveManifestAtk leaves it out.
    static constexpr StatLayerList manifestAtk{socket, item, equipment, shield, buff, permanent, goldScaling};
    static constexpr StatLayerList manifestAtkMap{socket, item, equipment, shield, buff, permanent};
    // getEffectiveManifestDef and effectiveManifestDef.
    static constexpr StatLayerList manifestDef{socket, item, equipment, shield, buff, permanent};
    // getEffectiveEffectiveness and effectiveEffectiveness.
    static constexpr StatLayerList effectiveness{item, equipment};
    // hasAnyAbility, besides the unit's status names; a name removed by these beats them all.
    static constexpr StatLayerList abilities{socket, item, equipment, shield, buff};
    static constexpr StatLayerList removedAbilities{buff};
};

} // namespace zd
