#pragma once

#include "models/json_value.h"

#include <QColor>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zd {

struct CardModel;

// A card's "vfx_config" that cannot be read: a value of the wrong type, a missing effect id or
// a flash colour that is not hexadecimal.
class CardAnimationConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Keeps the order in which a card file names its entries.
template <typename T> using AnimationMap = std::vector<std::pair<std::string, T>>;

struct CastingAnimation {
    std::string vfx_id;
    std::optional<std::string> sfx_id;
    int64_t duration_ms = 300;

    static CastingAnimation fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const CastingAnimation&) const = default;
};

struct ProjectileAnimation {
    std::string vfx_id;
    std::optional<std::string> sfx_id;
    // Screen units per second, 64 units to a tile.
    double speed = 500.0;
    std::optional<double> arc_height;
    bool homing = false;

    static ProjectileAnimation fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const ProjectileAnimation&) const = default;
};

struct ImpactAnimation {
    static constexpr double kDefaultFlashIntensity = 0.3;

    std::string vfx_id;
    std::optional<std::string> sfx_id;
    bool screen_shake = false;
    std::optional<QColor> screen_flash;
    double screen_flash_intensity = kDefaultFlashIntensity;
    int64_t duration_ms = 400;

    static ImpactAnimation fromJson(const Json& map);
    // "#rrggbb" (opaque) or "#aarrggbb"; any other length gives no colour, and six or eight
    // characters that are not hexadecimal throw.
    static std::optional<QColor> parseFlash(const Json& value);
    Json toJson() const;
    bool operator==(const ImpactAnimation&) const = default;
};

struct SummonAnimation {
    std::string vfx_id;
    std::optional<std::string> sfx_id;
    int64_t duration_ms = 600;
    int64_t spawn_delay_ms = 400;

    static SummonAnimation fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const SummonAnimation&) const = default;
};

struct AttackAnimation {
    std::string vfx_id;
    std::optional<std::string> sfx_id;
    int64_t duration_ms = 250;
    // A ranged attack: the effect plays at the attacker, then this flies to the target.
    std::optional<ProjectileAnimation> projectile;

    static AttackAnimation fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const AttackAnimation&) const = default;
};

struct DeathAnimation {
    std::string vfx_id;
    std::optional<std::string> sfx_id;
    int64_t duration_ms = 500;
    std::optional<std::string> corpse_vfx_id;

    static DeathAnimation fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const DeathAnimation&) const = default;
};

struct LevelUpAnimation {
    std::string vfx_id;
    std::optional<std::string> sfx_id;
    int64_t duration_ms = 600;

    static LevelUpAnimation fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const LevelUpAnimation&) const = default;
};

struct SocketAnimation {
    std::string vfx_id;
    std::optional<std::string> sfx_id;
    int64_t duration_ms = 300;

    static SocketAnimation fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const SocketAnimation&) const = default;
};

struct TriggerAnimation {
    std::string vfx_id;
    std::optional<std::string> sfx_id;
    int64_t duration_ms = 400;

    static TriggerAnimation fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const TriggerAnimation&) const = default;
};

struct PassiveAnimation {
    std::string vfx_id;
    std::optional<std::string> sfx_id;
    bool loop = true;

    static PassiveAnimation fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const PassiveAnimation&) const = default;
};

struct TetherAnimation {
    std::string vfx_id;
    std::optional<std::string> sfx_id;
    int64_t duration_ms = 500;
    // Between the tethers to two successive targets.
    int64_t stagger_ms = 80;

    static TetherAnimation fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const TetherAnimation&) const = default;
};

struct AbilityAnimation {
    std::string vfx_id;
    std::optional<std::string> sfx_id;
    std::string targets = "self";
    std::optional<ProjectileAnimation> projectile;
    std::optional<ImpactAnimation> impact;
    int64_t duration_ms = 400;

    static AbilityAnimation fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const AbilityAnimation&) const = default;
};

// The typed reading of a card's raw "vfx_config": which effects play at each moment of the
// card and how long the choreography waits for them. It is read afresh whenever it is needed.
// Two shapes are accepted: one map per moment, or the older flat pairs ("summon_vfx",
// "summon_sfx", ...). It is always written in the first shape.
struct CardAnimationConfig {
    std::optional<CastingAnimation> casting;
    std::optional<ProjectileAnimation> projectile;
    std::optional<ImpactAnimation> impact;
    std::optional<SummonAnimation> summon;
    std::optional<AttackAnimation> attack;
    std::optional<DeathAnimation> death;
    std::optional<LevelUpAnimation> level_up;
    AnimationMap<AttackAnimation> manifest_attacks;
    std::optional<SocketAnimation> socket;
    std::optional<TriggerAnimation> trigger;
    std::optional<PassiveAnimation> passive;
    std::optional<TetherAnimation> tether;
    std::optional<std::string> status_vfx;
    std::optional<std::string> status_sfx;
    AnimationMap<AbilityAnimation> ability;

    // Nothing configured.
    static const CardAnimationConfig& empty();

    // Null or an empty map gives empty(); a value that is not a map throws.
    static CardAnimationConfig fromJson(const Json& map);
    // The card's "vfx_config" (none reads as empty()).
    static CardAnimationConfig fromCard(const CardModel& card);
    static CardAnimationConfig fromNestedJson(const Json& map);
    static CardAnimationConfig fromFlatJson(const Json& map);

    Json toJson() const;

    // The attack of that damage type when one is configured, else the general attack.
    const AttackAnimation* getAttackForManifest(const std::optional<std::string>& manifest) const;

    bool operator==(const CardAnimationConfig&) const = default;
};

} // namespace zd
