/*
 * Converts effect definitions between JSON and their structs, and works out colours and running
 * time from them. Reading goes down from the definition to its layers, and from each layer to its
 * colour stops, particles and screen effect; a path is extended at each level so that an error can
 * name the exact element. Writing follows the same tree and leaves out optional values that are
 * not set. The enum name tables serve both directions, and colour texts go through parseHexColor
 * on the way in and colorText on the way out.
 */
#include "vfx/vfx_definition.h"

#include "models/json_integer_literal.h"
#include "vfx/vfx_json.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace zd {

namespace {

using cardjson::JsonFields;
using vfxjson::readEnum;
using vfxjson::readField;

// These spellings are the file format: readEnum and vfxName work from the same tables, so changing
// a name here changes what is accepted as well as what is written. An enumerator and its name have
// to be changed together.
constexpr std::array<std::string_view, 6> kVfxCategoryNames = {"projectile", "impact", "aura",
                                                               "trail",      "screen", "beam"};
constexpr std::array<std::string_view, 28> kStyleNames = {
    "fire", "ice",    "lightning", "holy",      "shadow",  "arcane", "nature", "blood",  "void_energy", "slash",
    "stab", "crush",  "arrow",     "explosion", "sparkle", "smoke",  "mist",   "ripple", "shatter",     "heal",
    "buff", "debuff", "targeting", "power",     "dust",    "trail",  "beacon", "custom"};
constexpr std::array<std::string_view, 10> kMotionNames = {"none",   "linear",  "arc",   "homing", "spiral",
                                                           "bounce", "scatter", "orbit", "pulse",  "wave"};
constexpr std::array<std::string_view, 5> kBlendNames = {"normal", "additive", "multiply", "screen", "overlay"};
constexpr std::array<std::string_view, 7> kEasingNames = {"linear", "easeIn",  "easeOut", "easeInOut",
                                                          "bounce", "elastic", "back"};
constexpr std::array<std::string_view, 9> kShapeNames = {"point",     "circle", "ring", "cone",  "line",
                                                         "rectangle", "cross",  "star", "spiral"};

// An integer field: a JSON integer only, so 12.0 and 1.5 are both refused.
void readInteger(const JsonFields& fields, std::string_view key, int64_t& field) {
    if (const Json* value = fields.find(key)) {
        field = cardjson::readIntegerLiteral(*value, fields.pathOf(key));
    }
}

// Picked by the field's type. An absent key leaves the optional untouched, so "not given" stays
// distinct from 0.
void readInteger(const JsonFields& fields, std::string_view key, std::optional<int64_t>& field) {
    if (const Json* value = fields.find(key)) {
        field = cardjson::readIntegerLiteral(*value, fields.pathOf(key));
    }
}

// parseHexColor knows just the text, so its error is caught here and raised again with the path of
// the field or list element.
VfxArgb colorAt(std::string_view text, const std::string& path) {
    try {
        return VfxColor::parseHexColor(text);
    } catch (const std::invalid_argument& error) {
        cardjson::fail(path, error.what());
    }
}

// A colour text field; only colour stops take integers.
void readColorText(const JsonFields& fields, std::string_view key, std::optional<VfxArgb>& field) {
    if (const Json* value = fields.find(key)) {
        const std::string path = fields.pathOf(key);
        field = colorAt(cardjson::readString(*value, path), path);
    }
}

// "#" and the colour as eight lower-case digits, so every colour reads back as itself.
std::string colorText(VfxArgb color) {
    // Ten characters hold "#", eight digits and the terminating zero.
    char text[10];
    // The zero padding matters: a fully transparent red, 0x00ff0000, must be written as
    // "#00ff0000". Without the leading zeros it would be "#ff0000", which parseHexColor reads as
    // opaque.
    std::snprintf(text, sizeof text, "#%08x", static_cast<unsigned>(color));
    return text;
}

// An unset value leaves no key at all, rather than a null.
template <typename T> void writeWhenSet(Json& out, const char* key, const std::optional<T>& value) {
    if (value) {
        out[key] = *value;
    }
}

} // namespace

std::string_view vfxName(VfxCategory value) { return vfxjson::enumName(value, kVfxCategoryNames); }
std::string_view vfxName(VfxStyle value) { return vfxjson::enumName(value, kStyleNames); }
std::string_view vfxName(VfxMotion value) { return vfxjson::enumName(value, kMotionNames); }
std::string_view vfxName(VfxBlend value) { return vfxjson::enumName(value, kBlendNames); }
std::string_view vfxName(VfxEasing value) { return vfxjson::enumName(value, kEasingNames); }
std::string_view vfxName(VfxShape value) { return vfxjson::enumName(value, kShapeNames); }

// --- VfxColor ---

VfxArgb VfxColor::parseHexColor(std::string_view text) {
    std::string digits(text);
    if (const auto hash = digits.find('#'); hash != std::string::npos) {
        digits.erase(hash, 1);
    }
    if (digits.size() == 6) {
        digits.insert(0, "FF");
    }
    // Quotes the text as it was given, not the digits after the "#" was dropped and the alpha
    // added.
    const auto refuse = [&text](const char* why) -> std::invalid_argument {
        return std::invalid_argument("colour \"" + std::string(text) + "\" " + why);
    };
    // Reached for an empty text and for a lone "#". Without this check the loop would not run and
    // the result would be 0, a transparent black.
    if (digits.empty()) {
        throw refuse("has no digits");
    }
    uint64_t value = 0;
    for (const char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            throw refuse("is not a base-16 number");
        }
        // Tested before the shift, so that the number never goes past the largest signed 64-bit
        // value. "7FFFFFFFFFFFFFFF" still passes; for "8000000000000000" the value before the last
        // digit is 0x0800000000000000, above the limit of 0x07FFFFFFFFFFFFFF, and it is refused.
        // Leading zeros don't count towards the limit.
        if (value > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) >> 4)) {
            throw refuse("is too large a number");
        }
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    // Longer numbers keep their low 32 bits: "123456789" gives 0x23456789.
    return static_cast<VfxArgb>(value & 0xFFFFFFFFu);
}

// A stop's colour may be a text or an integer. A value of another type, such as 1.5 or true, is
// passed over and the stop keeps its initial colour.
VfxColor VfxColor::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    VfxColor stop;
    if (const Json* value = fields.find("color")) {
        if (value->is_string()) {
            stop.color = colorAt(value->get_ref<const std::string&>(), fields.pathOf("color"));
        } else if (value->is_number_unsigned()) {
            stop.color = static_cast<VfxArgb>(value->get<uint64_t>() & 0xFFFFFFFFu);
        } else if (value->is_number_integer()) {
            // Negative numbers are taken by their two's complement bits, so a colour stored as a
            // signed 32-bit integer reads correctly: -65536 becomes 0xFFFF0000, opaque red.
            stop.color = static_cast<VfxArgb>(static_cast<uint64_t>(value->get<int64_t>()) & 0xFFFFFFFFu);
        }
    }
    readField(fields, "position", stop.position);
    return stop;
}

Json VfxColor::toJson() const {
    Json out = Json::object();
    // Written as text even when it was read from an integer.
    out["color"] = colorText(color);
    out["position"] = position;
    return out;
}

// --- VfxParticleConfig ---

VfxParticleConfig VfxParticleConfig::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    VfxParticleConfig config;
    readInteger(fields, "count", config.count);
    readField(fields, "lifetime", config.lifetime);
    readField(fields, "lifetime_variance", config.lifetime_variance);
    readField(fields, "speed", config.speed);
    readField(fields, "speed_variance", config.speed_variance);
    readField(fields, "size", config.size);
    readField(fields, "size_variance", config.size_variance);
    readField(fields, "size_over_life", config.size_over_life);
    readField(fields, "rotation", config.rotation);
    readField(fields, "rotation_variance", config.rotation_variance);
    readField(fields, "gravity", config.gravity);
    readField(fields, "drag", config.drag);
    readField(fields, "fade_in", config.fade_in);
    readField(fields, "fade_out", config.fade_out);
    config.emit_shape = readEnum(fields, "emit_shape", kShapeNames, VfxShape::point);
    readField(fields, "emit_radius", config.emit_radius);
    readField(fields, "emit_angle", config.emit_angle);
    readField(fields, "emit_spread", config.emit_spread);
    return config;
}

Json VfxParticleConfig::toJson() const {
    Json out = Json::object();
    out["count"] = count;
    out["lifetime"] = lifetime;
    out["lifetime_variance"] = lifetime_variance;
    out["speed"] = speed;
    out["speed_variance"] = speed_variance;
    out["size"] = size;
    out["size_variance"] = size_variance;
    out["size_over_life"] = size_over_life;
    out["rotation"] = rotation;
    out["rotation_variance"] = rotation_variance;
    out["gravity"] = gravity;
    out["drag"] = drag;
    out["fade_in"] = fade_in;
    out["fade_out"] = fade_out;
    out["emit_shape"] = vfxName(emit_shape);
    out["emit_radius"] = emit_radius;
    out["emit_angle"] = emit_angle;
    out["emit_spread"] = emit_spread;
    return out;
}

// --- VfxScreenConfig ---

VfxScreenConfig VfxScreenConfig::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    VfxScreenConfig config;
    readField(fields, "flash", config.flash);
    readColorText(fields, "flash_color", config.flash_color);
    readField(fields, "flash_intensity", config.flash_intensity);
    readField(fields, "flash_duration", config.flash_duration);
    readField(fields, "shake", config.shake);
    readField(fields, "shake_intensity", config.shake_intensity);
    readField(fields, "shake_duration", config.shake_duration);
    readField(fields, "shake_frequency", config.shake_frequency);
    readField(fields, "vignette", config.vignette);
    readColorText(fields, "vignette_color", config.vignette_color);
    readField(fields, "vignette_intensity", config.vignette_intensity);
    readField(fields, "chromatic", config.chromatic);
    readField(fields, "chromatic_intensity", config.chromatic_intensity);
    return config;
}

Json VfxScreenConfig::toJson() const {
    Json out = Json::object();
    out["flash"] = flash;
    // The colours are written by hand because writeWhenSet would put a bare number here, while
    // readColorText reads the field as a string.
    if (flash_color) {
        out["flash_color"] = colorText(*flash_color);
    }
    out["flash_intensity"] = flash_intensity;
    out["flash_duration"] = flash_duration;
    out["shake"] = shake;
    out["shake_intensity"] = shake_intensity;
    out["shake_duration"] = shake_duration;
    out["shake_frequency"] = shake_frequency;
    out["vignette"] = vignette;
    if (vignette_color) {
        out["vignette_color"] = colorText(*vignette_color);
    }
    out["vignette_intensity"] = vignette_intensity;
    out["chromatic"] = chromatic;
    out["chromatic_intensity"] = chromatic_intensity;
    return out;
}

// --- VfxLayer ---

VfxArgb VfxLayer::primaryColor() const { return colors.empty() ? kVfxOpaqueWhite : colors.front().color; }

// Gives at least two colours, so a gradient can be built from any layer. With fewer than two stops
// it fades the primary colour out by clearing its alpha: a single 0xFFFF0000 gives 0xFFFF0000 and
// 0x00FF0000. With two or more it returns the colours in list order, without their positions.
std::vector<VfxArgb> VfxLayer::gradientColors() const {
    if (colors.size() < 2) {
        const VfxArgb primary = primaryColor();
        return {primary, primary & 0x00FFFFFFu};
    }
    std::vector<VfxArgb> out;
    out.reserve(colors.size());
    for (const auto& stop : colors) {
        out.push_back(stop.color);
    }
    return out;
}

VfxLayer VfxLayer::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    VfxLayer layer;
    // The colour stops first: objects are stops, texts are colours at position 0, anything
    // else is passed over.
    if (const Json* stops = fields.find("colors"); stops != nullptr && stops->is_array()) {
        const std::string stopsPath = fields.pathOf("colors");
        for (std::size_t i = 0; i < stops->size(); ++i) {
            const Json& element = (*stops)[i];
            // The index is the one in the JSON list, so errors point at the right element even
            // when earlier ones were passed over.
            const std::string elementPath = cardjson::elementPath(stopsPath, i);
            if (element.is_object()) {
                layer.colors.push_back(VfxColor::fromJson(element, elementPath));
            } else if (element.is_string()) {
                layer.colors.push_back({colorAt(element.get_ref<const std::string&>(), elementPath), 0});
            }
        }
    }
    readField(fields, "id", layer.id);
    layer.category = readEnum(fields, "category", kVfxCategoryNames, VfxCategory::impact);
    layer.style = readEnum(fields, "style", kStyleNames, VfxStyle::custom);
    layer.motion = readEnum(fields, "motion", kMotionNames, VfxMotion::none);
    layer.blend = readEnum(fields, "blend", kBlendNames, VfxBlend::additive);
    layer.easing = readEnum(fields, "easing", kEasingNames, VfxEasing::easeOut);
    readField(fields, "delay", layer.delay);
    readField(fields, "duration", layer.duration);
    readField(fields, "loop", layer.loop);
    readInteger(fields, "loop_count", layer.loop_count);
    readField(fields, "opacity", layer.opacity);
    readField(fields, "scale", layer.scale);
    readField(fields, "rotation", layer.rotation);
    readField(fields, "sprite_sheet", layer.sprite_sheet);
    readInteger(fields, "frame_count", layer.frame_count);
    readField(fields, "frame_rate", layer.frame_rate);
    // The particle and screen configurations are created just when their key is found, so an
    // absent key leaves the optional empty, and toJson then writes no key for it.
    if (const Json* particles = fields.find("particles")) {
        layer.particles = VfxParticleConfig::fromJson(*particles, fields.pathOf("particles"));
    }
    if (const Json* screen = fields.find("screen")) {
        layer.screen = VfxScreenConfig::fromJson(*screen, fields.pathOf("screen"));
    }
    readField(fields, "projectile_speed", layer.projectile_speed);
    readField(fields, "projectile_arc", layer.projectile_arc);
    readField(fields, "projectile_homing", layer.projectile_homing);
    readField(fields, "projectile_rotation", layer.projectile_rotation);
    readField(fields, "impact_radius", layer.impact_radius);
    readField(fields, "impact_grow", layer.impact_grow);
    readField(fields, "aura_radius", layer.aura_radius);
    readField(fields, "aura_rotation", layer.aura_rotation);
    readField(fields, "aura_pulse", layer.aura_pulse);
    readField(fields, "sfx_id", layer.sfx_id);
    readField(fields, "anchor", layer.anchor);
    return layer;
}

Json VfxLayer::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["category"] = vfxName(category);
    out["style"] = vfxName(style);
    out["motion"] = vfxName(motion);
    out["blend"] = vfxName(blend);
    out["easing"] = vfxName(easing);
    out["delay"] = delay;
    out["duration"] = duration;
    out["loop"] = loop;
    out["loop_count"] = loop_count;
    // Every stop is written as an object, so a colour that was given as a plain text comes back
    // out as a stop with position 0. The list is written even when it is empty.
    Json stops = Json::array();
    for (const auto& stop : colors) {
        stops.push_back(stop.toJson());
    }
    out["colors"] = std::move(stops);
    out["opacity"] = opacity;
    out["scale"] = scale;
    out["rotation"] = rotation;
    writeWhenSet(out, "sprite_sheet", sprite_sheet);
    writeWhenSet(out, "frame_count", frame_count);
    writeWhenSet(out, "frame_rate", frame_rate);
    if (particles) {
        out["particles"] = particles->toJson();
    }
    if (screen) {
        out["screen"] = screen->toJson();
    }
    writeWhenSet(out, "projectile_speed", projectile_speed);
    writeWhenSet(out, "projectile_arc", projectile_arc);
    writeWhenSet(out, "projectile_homing", projectile_homing);
    writeWhenSet(out, "projectile_rotation", projectile_rotation);
    writeWhenSet(out, "impact_radius", impact_radius);
    writeWhenSet(out, "impact_grow", impact_grow);
    writeWhenSet(out, "aura_radius", aura_radius);
    writeWhenSet(out, "aura_rotation", aura_rotation);
    writeWhenSet(out, "aura_pulse", aura_pulse);
    writeWhenSet(out, "sfx_id", sfx_id);
    // "target" is the one anchor left unwritten; any other text, an empty one included, gets its
    // key.
    if (anchor != "target") {
        out["anchor"] = anchor;
    }
    return out;
}

// --- VfxDefinition ---

double VfxDefinition::calculatedDuration() const {
    double latestEnd = 0;
    for (const auto& layer : layers) {
        const double end = layer.delay + layer.duration;
        // A sum that is not a number never wins.
        if (end > latestEnd) {
            latestEnd = end;
        }
    }
    // The stated total_duration counts just when no layer ends after 0, as in an effect without
    // layers. Otherwise the layers decide, even if the stated value is longer.
    return latestEnd > 0 ? latestEnd : total_duration;
}

VfxDefinition VfxDefinition::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    VfxDefinition definition;
    if (const Json* layers = fields.find("layers"); layers != nullptr && layers->is_array()) {
        const std::string layersPath = fields.pathOf("layers");
        for (std::size_t i = 0; i < layers->size(); ++i) {
            const Json& element = (*layers)[i];
            // Elements that are not objects are passed over without an error, so an index into
            // layers can be lower than the index in the file. A bad value inside an object still
            // throws and refuses the whole definition.
            if (element.is_object()) {
                definition.layers.push_back(VfxLayer::fromJson(element, cardjson::elementPath(layersPath, i)));
            }
        }
    }
    readField(fields, "id", definition.id);
    readField(fields, "name", definition.name);
    readField(fields, "description", definition.description);
    readField(fields, "tags", definition.tags);
    readField(fields, "total_duration", definition.total_duration);
    readField(fields, "requires_source", definition.requires_source);
    readField(fields, "requires_target", definition.requires_target);
    readField(fields, "is_area_effect", definition.is_area_effect);
    return definition;
}

Json VfxDefinition::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name;
    writeWhenSet(out, "description", description);
    out["tags"] = tags;
    Json written = Json::array();
    for (const auto& layer : layers) {
        written.push_back(layer.toJson());
    }
    out["layers"] = std::move(written);
    // The stated value is written, not the result of calculatedDuration(), so that reading and
    // writing a definition doesn't alter it.
    out["total_duration"] = total_duration;
    out["requires_source"] = requires_source;
    out["requires_target"] = requires_target;
    out["is_area_effect"] = is_area_effect;
    return out;
}

} // namespace zd
