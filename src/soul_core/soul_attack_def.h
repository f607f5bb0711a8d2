#pragma once

// One soul attack as data: its phases, emitters, events, targets, notes, dialogue, soul and
// sounds, read from and written to JSON. Numbers are read leniently (a wrong kind takes the
// default, then the clamps apply); texts, booleans, lists and objects strictly (a wrong kind
// rejects the whole definition with a SoulAttackDefError naming the key).

#include "soul_core/soul_geometry.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zd {

// A value of the wrong JSON kind. what() is "\"<key path>\": <problem>".
class SoulAttackDefError : public std::runtime_error {
public:
    SoulAttackDefError(std::string path, std::string problem);

    // The key, as "phases[1].emitters[0].pattern"; empty for the document itself.
    const std::string& path() const { return m_path; }
    const std::string& problem() const { return m_problem; }

private:
    std::string m_path;
    std::string m_problem;
};

// ARGB colour from its text: one leading "#" dropped, six digits made opaque, the low 32 bits of
// the hexadecimal value; the fallback for a value that is not a non-empty hexadecimal text.
uint32_t soulHexColor(const nlohmann::ordered_json& value, uint32_t fallback);
// "#RRGGBB" for an opaque colour, else "#AARRGGBB"; upper case.
std::string soulColorToHex(uint32_t color);

namespace SoulSuit {
// The runnable mode a phase's "soulMode" names ("heart", "spade", "diamond" or "club"); none
// (with a log line) for any other text. Missing or null is "free", which plays as "heart".
// Throws SoulAttackDefError (at `path`) for a value that is not a text.
std::optional<std::string> resolveMode(const nlohmann::ordered_json* value, const std::string& path = "soulMode");
} // namespace SoulSuit

struct SoulSpec {
    double speed = 160;
    double radius = 5;
    uint32_t color = 0xFFFFD966;
    double invulnSec = 1;
    double gravity = 1400;
    double jumpVelocity = -430;
    // The suit drawn for the soul; none draws the phase's mode.
    std::optional<std::string> shape;

    nlohmann::ordered_json toJson() const;
    bool operator==(const SoulSpec&) const = default;
};

struct GrazeSpec {
    double radius = 14;
    std::optional<std::string> rewardVar;

    nlohmann::ordered_json toJson() const;
    bool operator==(const GrazeSpec&) const = default;
};

struct SoulBossSpec {
    std::string characterId;
    std::string expression = "neutral";
    double scale = 0.34;

    nlohmann::ordered_json toJson() const;
    bool operator==(const SoulBossSpec&) const = default;
};

struct SoulDialogueLine {
    std::string text;
    double atSec = 0;
    double durationSec = 2.5;

    nlohmann::ordered_json toJson() const;
    bool operator==(const SoulDialogueLine&) const = default;
};

// A bullet spec merged with the attack's defaults: every value the simulation needs.
struct ResolvedBullet {
    double speed = 130;
    double radius = 6;
    int64_t damage = 2;
    uint32_t color = 0xFFFFFFFF;
    std::optional<std::string> sprite;
    std::string behavior = "none";
    int64_t maxBounces = 3;
    double homingTurnRateDeg = 100;
    double homingDurationSec = 2;
    double lifetimeSec = 10;
    int64_t heal = 0;

    bool operator==(const ResolvedBullet&) const = default;
};

struct SoulBulletSpec {
    std::optional<double> speed;
    std::optional<double> radius;
    std::optional<int64_t> damage;
    std::optional<uint32_t> color;
    std::optional<std::string> sprite;
    // "homing" and "bounce" steer the bullet; any other text flies straight.
    std::string behavior = "none";
    int64_t maxBounces = 3;
    double homingTurnRateDeg = 100;
    double homingDurationSec = 2;
    std::optional<double> lifetimeSec;
    int64_t heal = 0;

    // This spec's own look and damage, else the defaults', else the built-in values; the
    // behaviour and its numbers and the heal are always this spec's.
    ResolvedBullet resolve(const SoulBulletSpec& defaults) const;

    nlohmann::ordered_json toJson() const;
    bool operator==(const SoulBulletSpec&) const = default;
};

struct SoulEmitterDef {
    // "linear", "aimed", "radialBurst", "spiral" or "wall".
    std::string pattern;
    std::string id = "emitter";
    SoulVec pos;
    double startSec = 0;
    std::optional<double> endSec;
    double intervalSec = 1;
    int64_t count = 1;
    double angleDeg = 90;
    double spreadDeg = 0;
    double angularVelocityDeg = 0;
    double aimJitterDeg = 0;
    double spanPx = 300;
    double gapAt = 0.5;
    int64_t gapCount = 1;
    double gapDriftPerVolley = 0;
    SoulBulletSpec bullet;

    nlohmann::ordered_json toJson() const;
    bool operator==(const SoulEmitterDef&) const = default;
};

struct SoulEventDef {
    // "laser" or "bezierBullet".
    std::string type;
    double atSec = 0;
    SoulVec from;
    SoulVec to;
    double width = 16;
    int64_t damage = 4;
    uint32_t color = 0xFF00A6FF;
    double telegraphSec = 0.8;
    double activeSec = 0.35;
    std::vector<SoulVec> points;
    double travelSec = 2;
    SoulBulletSpec bullet;

    nlohmann::ordered_json toJson() const;
    bool operator==(const SoulEventDef&) const = default;
};

struct SoulWaveDef {
    double atSec = 0;
    int64_t count = 4;
    double spacingSec = 0.35;
    SoulVec from{520, 0};
    double laneSpread = 0;
    SoulVec velocity{-190, 0};
    int64_t hp = 1;
    double radius = 14;
    int64_t contactDamage = 2;
    uint32_t color = 0xFFB39DDB;
    double bobAmp = 0;
    double bobHz = 0.6;

    nlohmann::ordered_json toJson() const;
    bool operator==(const SoulWaveDef&) const = default;
};

struct SoulWeaponSpec {
    double cooldownSec = 0.18;
    double speed = 620;
    double radius = 4;
    int64_t damage = 1;
    uint32_t color = 0xFFFFE9A8;

    nlohmann::ordered_json toJson() const;
    bool operator==(const SoulWeaponSpec&) const = default;
};

struct SoulRhythmSpec {
    double windowSec = 0.16;
    double leadSec = 1.8;
    int64_t missDamage = 2;
    double bpm = 120;

    nlohmann::ordered_json toJson() const;
    bool operator==(const SoulRhythmSpec&) const = default;
};

struct SoulNoteDef {
    // "left", "right", "jump" or "crouch".
    std::string lane;
    double atSec = 0;

    nlohmann::ordered_json toJson() const;
    bool operator==(const SoulNoteDef&) const = default;
};

struct SoulPhaseDef {
    std::string id;
    double durationSec = 8;
    // The resolved mode; the placeholder phase keeps the unresolved "free".
    std::string soulMode = "heart";
    SoulRect box = SoulRect::fromCenter({0, 0}, 320, 220);
    double resizeSec = 0;
    std::vector<SoulDialogueLine> dialogue;
    std::vector<SoulEmitterDef> emitters;
    std::vector<SoulEventDef> events;
    std::optional<std::string> bossExpression;
    SoulWeaponSpec weapon;
    std::vector<SoulWaveDef> waves;
    SoulRhythmSpec rhythm;
    // Sorted by atSec; equal times keep file order.
    std::vector<SoulNoteDef> notes;
    bool carryOverBullets = false;

    // The phase an attack without phases plays: one second of free movement.
    static SoulPhaseDef placeholder();

    nlohmann::ordered_json toJson() const;
    bool operator==(const SoulPhaseDef&) const = default;
};

struct SoulAttackDef {
    std::string id = "unknown";
    std::string name = "Unnamed Attack";
    int64_t version = 1;
    std::optional<std::string> music;
    // Event sound keys to sound names.
    std::map<std::string, std::string> sfx;
    SoulSpec soul;
    GrazeSpec graze;
    SoulBulletSpec defaults;
    // Never empty once read.
    std::vector<SoulPhaseDef> phases{SoulPhaseDef::placeholder()};
    std::optional<SoulBossSpec> boss;

    // Reads a decoded JSON object; throws SoulAttackDefError for a value of the wrong kind.
    static SoulAttackDef fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    double totalDurationSec() const;

    bool operator==(const SoulAttackDef&) const = default;
};

} // namespace zd
