#pragma once

#include "game/core/models/position.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

struct HitsplatStyle;

// The kinds of floating number, in this order; each name is part of the event ids.
enum class HitsplatType { damage, rawDamage, healing, blocked, goldGain, goldSteal, manaLoss, expGain, levelUp };

// "damage", "rawDamage", ...
std::string_view hitsplatTypeName(HitsplatType type);

// The milliseconds since the epoch, by the wall clock.
int64_t epochMsNow();

// One floating number over a unit: what it shows, where, and who caused it. Immutable once made.
struct HitsplatEvent {
    // The fields a caller may give beside the position, unit and type.
    struct Details {
        std::optional<int64_t> value;
        std::optional<std::string> customText;
        std::optional<std::string> sourceInstanceId;
        // The damage type ("fire", "slash", ...); only damage numbers take its colours.
        std::optional<std::string> manifest;
    };

    // The creation time in milliseconds since the epoch, a per-process counter (two numbers made
    // in the same millisecond for the same unit and type stay two), the unit id and the type's
    // name: "1700000000123_7_u1_damage".
    std::string id;
    HitsplatType type = HitsplatType::damage;
    std::optional<int64_t> value;
    std::optional<std::string> customText;
    Position position;
    std::string unitId;
    // When it was made, in milliseconds since the epoch.
    int64_t timestamp = 0;
    std::optional<std::string> sourceInstanceId;
    std::optional<std::string> manifest;

    HitsplatEvent() = default;
    // Stamps the time (now unless createdAtMs is given) and builds the id.
    HitsplatEvent(const Position& position, std::string unitId, HitsplatType type, Details details = {},
                  std::optional<int64_t> createdAtMs = std::nullopt);

    static HitsplatEvent damage(int64_t amount, const Position& position, std::string unitId,
                                std::optional<std::string> manifest = std::nullopt,
                                std::optional<std::string> sourceInstanceId = std::nullopt);
    static HitsplatEvent rawDamage(int64_t amount, const Position& position, std::string unitId,
                                   std::optional<std::string> sourceInstanceId = std::nullopt);
    static HitsplatEvent healing(int64_t amount, const Position& position, std::string unitId,
                                 std::optional<std::string> sourceInstanceId = std::nullopt);
    // The amount, or the text "BLOCKED" without one.
    static HitsplatEvent blocked(std::optional<int64_t> amount, const Position& position, std::string unitId);
    static HitsplatEvent goldGain(int64_t amount, const Position& position, std::string unitId);
    static HitsplatEvent goldSteal(int64_t amount, const Position& position,
                                   std::optional<std::string> sourceInstanceId, std::string unitId);
    static HitsplatEvent manaLoss(int64_t amount, const Position& position, std::string unitId);
    static HitsplatEvent expGain(int64_t amount, const Position& position, std::optional<std::string> sourceInstanceId,
                                 std::string unitId);
    // The text "LEVEL UP!".
    static HitsplatEvent levelUp(const Position& position, std::optional<std::string> sourceInstanceId,
                                 std::string unitId);

    // The custom text when set; else the style's prefix, the value and the style's suffix.
    std::string displayText() const;
    HitsplatStyle style() const;
    // "HitsplatEvent(HitsplatType.damage, -3 at Position(2, 5))"
    std::string toString() const;
};

} // namespace zd
