#pragma once

// The records of one visual effect: an effect with its ordered layers, each layer with its
// colour stops, an optional particle burst and an optional screen-wide effect. They are
// read from the effect files and built in code for the built-in effects; once made they
// never change.
//
// Reading is strict: an absent key and a null both give the default, a value of another
// JSON type throws (an integer must be written as one, so 12.0 is refused), a bad colour
// text throws, and keys a record does not know are ignored. Enumerations are read by exact
// member name, anything else giving the default. The writers produce the same keys, so a
// written record reads back equal.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

enum class VfxCategory { projectile, impact, aura, trail, screen, beam };

enum class VfxStyle {
    fire,
    ice,
    lightning,
    holy,
    shadow,
    arcane,
    nature,
    blood,
    void_energy,
    slash,
    stab,
    crush,
    arrow,
    explosion,
    sparkle,
    smoke,
    mist,
    ripple,
    shatter,
    heal,
    buff,
    debuff,
    targeting,
    power,
    dust,
    trail,
    beacon,
    custom
};

enum class VfxMotion { none, linear, arc, homing, spiral, bounce, scatter, orbit, pulse, wave };

enum class VfxBlend { normal, additive, multiply, screen, overlay };

enum class VfxEasing { linear, easeIn, easeOut, easeInOut, bounce, elastic, back };

enum class VfxShape { point, circle, ring, cone, line, rectangle, cross, star, spiral };

// Member names as written in the files.
std::string_view vfxName(VfxCategory value);
std::string_view vfxName(VfxStyle value);
std::string_view vfxName(VfxMotion value);
std::string_view vfxName(VfxBlend value);
std::string_view vfxName(VfxEasing value);
std::string_view vfxName(VfxShape value);

// A colour is 32-bit ARGB, alpha in the top byte.
using VfxArgb = uint32_t;

inline constexpr VfxArgb kVfxOpaqueWhite = 0xFFFFFFFF;

// One colour stop of a layer's gradient.
struct VfxColor {
    VfxArgb color = kVfxOpaqueWhite;
    // The stop's place along the gradient, 0 to 1 (the playback spaces stops evenly).
    double position = 0;

    // The colour of a colour text: the first "#" is dropped wherever it stands; six digits
    // left are opaque (#RRGGBB), any other count is the number they spell (#AARRGGBB keeps
    // its alpha, #FFF is 0x00000FFF). Throws std::invalid_argument when the rest is not a
    // base-16 number (no blanks, no sign) or does not fit in 64 bits; a longer number keeps
    // its low 32 bits.
    static VfxArgb parseHexColor(std::string_view text);

    // "color": a colour text, or an integer whose low 32 bits are the colour; any other
    // value, or none, is opaque white. "position": a number.
    static VfxColor fromJson(const nlohmann::ordered_json& json, const std::string& path = "");
    nlohmann::ordered_json toJson() const;

    bool operator==(const VfxColor&) const = default;
};

// A burst of particles emitted once when its layer starts.
struct VfxParticleConfig {
    int64_t count = 10;
    double lifetime = 1;
    double lifetime_variance = 0.2;
    double speed = 100;
    double speed_variance = 20;
    double size = 8;
    double size_variance = 2;
    // The size factor reached at the end of a particle's life.
    double size_over_life = 0.5;
    // Degrees per second.
    double rotation = 0;
    double rotation_variance = 0;
    // Added to the downward speed every second; negative makes particles rise.
    double gravity = 0;
    double drag = 0;
    // Fractions of the life over which the alpha rises and falls.
    double fade_in = 0.1;
    double fade_out = 0.3;
    VfxShape emit_shape = VfxShape::point;
    double emit_radius = 0;
    // Degrees: the centre direction and the width of the fan around it.
    double emit_angle = 0;
    double emit_spread = 360;

    static VfxParticleConfig fromJson(const nlohmann::ordered_json& json, const std::string& path = "");
    nlohmann::ordered_json toJson() const;

    bool operator==(const VfxParticleConfig&) const = default;
};

// A screen-wide effect of one layer, started at the layer's delay.
struct VfxScreenConfig {
    bool flash = false;
    // White when none.
    std::optional<VfxArgb> flash_color;
    double flash_intensity = 0.3;
    double flash_duration = 0.1;
    bool shake = false;
    double shake_intensity = 5;
    double shake_duration = 0.2;
    double shake_frequency = 30;
    bool vignette = false;
    std::optional<VfxArgb> vignette_color;
    double vignette_intensity = 0.5;
    bool chromatic = false;
    double chromatic_intensity = 0.02;

    // "flash_color" and "vignette_color" take colour texts only.
    static VfxScreenConfig fromJson(const nlohmann::ordered_json& json, const std::string& path = "");
    nlohmann::ordered_json toJson() const;

    bool operator==(const VfxScreenConfig&) const = default;
};

// One drawn element of an effect.
struct VfxLayer {
    std::string id = "layer";
    VfxCategory category = VfxCategory::impact;
    VfxStyle style = VfxStyle::custom;
    VfxMotion motion = VfxMotion::none;
    VfxBlend blend = VfxBlend::additive;
    VfxEasing easing = VfxEasing::easeOut;
    // Seconds from the effect's start, and how long the layer shows.
    double delay = 0;
    double duration = 1;
    bool loop = false;
    int64_t loop_count = 0;
    std::vector<VfxColor> colors;
    double opacity = 1;
    double scale = 1;
    // Degrees.
    double rotation = 0;
    std::optional<std::string> sprite_sheet;
    std::optional<int64_t> frame_count;
    std::optional<double> frame_rate;
    std::optional<VfxParticleConfig> particles;
    std::optional<VfxScreenConfig> screen;
    std::optional<double> projectile_speed;
    // Pixels the flight is lifted at its middle.
    std::optional<double> projectile_arc;
    std::optional<bool> projectile_homing;
    // Degrees per second.
    std::optional<double> projectile_rotation;
    std::optional<double> impact_radius;
    std::optional<bool> impact_grow;
    std::optional<double> aura_radius;
    std::optional<double> aura_rotation;
    // Pulses per second.
    std::optional<double> aura_pulse;
    // The sound played when the layer starts; an empty id plays nothing.
    std::optional<std::string> sfx_id;
    // "source" stands impact and aura layers at the effect's source; any other text at the target.
    std::string anchor = "target";

    // The first stop's colour; opaque white without stops.
    VfxArgb primaryColor() const;
    // The stops' colours in order; with fewer than two stops, the primary colour followed by
    // the same colour fully transparent.
    std::vector<VfxArgb> gradientColors() const;

    static VfxLayer fromJson(const nlohmann::ordered_json& json, const std::string& path = "");
    nlohmann::ordered_json toJson() const;

    bool operator==(const VfxLayer&) const = default;
};

// One effect, played by its id.
struct VfxDefinition {
    std::string id = "unknown";
    std::string name = "Unknown Effect";
    std::optional<std::string> description;
    std::vector<std::string> tags;
    std::vector<VfxLayer> layers;
    // Seconds; the running time only when no layer ends after 0 s.
    double total_duration = 1;
    // The ability sequences fly the effect from the caster's cell to the target's.
    bool requires_source = false;
    bool requires_target = true;
    bool is_area_effect = false;

    // The running time in seconds: the latest end (delay + duration) of a layer when it is
    // after 0 s, a looping layer counting once, otherwise total_duration.
    double calculatedDuration() const;

    // Layers that are not objects are skipped; a "layers" value that is not an array gives none.
    static VfxDefinition fromJson(const nlohmann::ordered_json& json, const std::string& path = "");
    nlohmann::ordered_json toJson() const;

    bool operator==(const VfxDefinition&) const = default;
};

} // namespace zd
