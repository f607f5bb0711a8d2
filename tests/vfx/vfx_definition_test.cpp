/*
 * Pins down how effect and sound records are read from JSON, what is computed from them, and how
 * they are written back. The reader tests feed small JSON texts to the static fromJson functions
 * and compare the result with defaults or with a hand-built record. The writer tests go the other
 * way: the full builders make populated records, and expectReadBack takes each through toJson,
 * text and fromJson again. Most rules sit in tables of cases looped over under SCOPED_TRACE, so a
 * failure names the input that caused it. The tests share no mutable state and depend on no order.
 */
#include "vfx/sfx_definition.h"
#include "vfx/vfx_definition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zd {
namespace {

using Json = nlohmann::ordered_json;

// Works as an order check only because Json is ordered_json, which keeps insertion order; with the
// plain nlohmann::json type the keys would come back sorted and the order in which a writer adds
// them would be lost.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(VfxDefinitionReader, EmptyObjectsReadAsTheDefaults) {
    const auto effect = VfxDefinition::fromJson(Json::object());
    EXPECT_EQ(effect.id, "unknown");
    EXPECT_EQ(effect.name, "Unknown Effect");
    EXPECT_EQ(effect.description, std::nullopt);
    EXPECT_TRUE(effect.tags.empty());
    EXPECT_TRUE(effect.layers.empty());
    EXPECT_EQ(effect.total_duration, 1);
    EXPECT_FALSE(effect.requires_source);
    EXPECT_TRUE(effect.requires_target);
    EXPECT_FALSE(effect.is_area_effect);
    // With no layers there is no layer end to take, so the running time falls back to
    // total_duration, which is 1 here.
    EXPECT_EQ(effect.calculatedDuration(), 1);

    const auto layer = VfxLayer::fromJson(Json::object());
    EXPECT_EQ(layer.id, "layer");
    EXPECT_EQ(layer.category, VfxCategory::impact);
    EXPECT_EQ(layer.style, VfxStyle::custom);
    EXPECT_EQ(layer.motion, VfxMotion::none);
    EXPECT_EQ(layer.blend, VfxBlend::additive);
    EXPECT_EQ(layer.easing, VfxEasing::easeOut);
    EXPECT_EQ(layer.delay, 0);
    EXPECT_EQ(layer.duration, 1);
    EXPECT_EQ(layer.opacity, 1);
    EXPECT_EQ(layer.scale, 1);
    EXPECT_EQ(layer.anchor, "target");
    // Comparing with a default-built layer covers the fields not listed above and ties the
    // reader's fallbacks to the struct's own initial values: changing one without the other fails
    // here.
    EXPECT_EQ(layer, VfxLayer{}) << "no optional field is set";

    const auto particles = VfxParticleConfig::fromJson(Json::object());
    EXPECT_EQ(particles.count, 10);
    EXPECT_EQ(particles.lifetime_variance, 0.2);
    EXPECT_EQ(particles.size_over_life, 0.5);
    EXPECT_EQ(particles.fade_in, 0.1);
    EXPECT_EQ(particles.fade_out, 0.3);
    EXPECT_EQ(particles.emit_shape, VfxShape::point);
    EXPECT_EQ(particles.emit_spread, 360);

    const auto screen = VfxScreenConfig::fromJson(Json::object());
    // The flash colour has no default value. Staying empty keeps "not given" apart from a colour
    // that was given as fully transparent.
    EXPECT_EQ(screen.flash_color, std::nullopt);
    EXPECT_EQ(screen.flash_intensity, 0.3);
    EXPECT_EQ(screen.shake_duration, 0.2);
    EXPECT_EQ(screen.vignette_intensity, 0.5);
    EXPECT_EQ(screen.chromatic_intensity, 0.02);
}

// A null must act exactly like a missing key, for plain values, lists, nested records and optional
// fields alike. The last two keys are unknown to a layer: "count" is a particle key, so its
// fractional value here is never looked at.
TEST(VfxDefinitionReader, NullMeansTheDefaultAndUnknownKeysAreIgnored) {
    const auto layer = VfxLayer::fromJson(Json::parse(R"({"id": null, "delay": null, "particles": null,
        "screen": null, "colors": null, "impact_radius": null, "glow_strength": "huge", "count": 1.5})"));
    EXPECT_EQ(layer, VfxLayer{});
    // A text in place of the layer list costs only the layers; the id beside it is still read.
    const auto effect = VfxDefinition::fromJson(Json::parse(R"({"id": "x", "layers": "none", "author": 3})"));
    EXPECT_EQ(effect.id, "x");
    EXPECT_TRUE(effect.layers.empty()) << "layers that are not a list are no error";
}

TEST(VfxDefinitionReader, NumbersIntegersAndLayersReadByTheirRules) {
    // Whole numbers such as 1 and -40 must be accepted for floating-point fields. The four
    // elements between the two objects are a number, a text, a null and a list, so skipping them
    // moves the object with id "second" from position 5 to index 1.
    const auto effect = VfxDefinition::fromJson(Json::parse(R"({"layers": [
        {"delay": 1, "loop_count": 3, "frame_count": 12, "particles": {"count": 12, "gravity": -40}},
        7, "glow", null, [],
        {"id": "second"}]})"));
    // An ASSERT rather than an EXPECT, because the lines below index layers 0 and 1 and must not
    // run on a shorter list.
    ASSERT_EQ(effect.layers.size(), 2u) << "elements that are not objects are skipped";
    const VfxLayer& first = effect.layers[0];
    EXPECT_EQ(first.delay, 1.0);
    EXPECT_EQ(first.loop_count, 3);
    EXPECT_EQ(first.frame_count, 12);
    // Stops the test before the optional is dereferenced while empty.
    ASSERT_TRUE(first.particles);
    EXPECT_EQ(first.particles->count, 12);
    EXPECT_EQ(first.particles->gravity, -40);
    EXPECT_EQ(effect.layers[1].id, "second");
}

// Each row compares the whole layer, so a refused name must leave its own field at the default and
// must not disturb any other field.
TEST(VfxDefinitionReader, EnumerationsMatchMemberNamesExactly) {
    struct Case {
        const char* json;
        VfxLayer expected;
    };
    // Starts from a default layer and applies one change, so a row states only how its result
    // differs from the defaults. An empty change means the JSON value is expected to have no
    // effect.
    const auto with = [](auto change) {
        VfxLayer layer;
        change(layer);
        return layer;
    };
    // Matching is case-sensitive: "Fire" leaves the style at custom. A value of another type, such
    // as the number 0 for a category or a list for a motion, also gives the default instead of an
    // exception.
    const std::vector<Case> cases = {
        {R"({"style": "Fire"})", with([](VfxLayer&) {})},
        {R"({"style": "void_energy"})", with([](VfxLayer& l) { l.style = VfxStyle::void_energy; })},
        {R"({"style": "beacon"})", with([](VfxLayer& l) { l.style = VfxStyle::beacon; })},
        {R"({"blend": "Additive"})", with([](VfxLayer&) {})},
        {R"({"blend": "overlay"})", with([](VfxLayer& l) { l.blend = VfxBlend::overlay; })},
        {R"({"easing": "easeout"})", with([](VfxLayer&) {})},
        {R"({"easing": "easeInOut"})", with([](VfxLayer& l) { l.easing = VfxEasing::easeInOut; })},
        {R"({"easing": "back"})", with([](VfxLayer& l) { l.easing = VfxEasing::back; })},
        {R"({"category": 0})", with([](VfxLayer&) {})},
        {R"({"category": "beam"})", with([](VfxLayer& l) { l.category = VfxCategory::beam; })},
        {R"({"category": "projectile"})", with([](VfxLayer& l) { l.category = VfxCategory::projectile; })},
        {R"({"motion": ["arc"]})", with([](VfxLayer&) {})},
        {R"({"motion": "wave"})", with([](VfxLayer& l) { l.motion = VfxMotion::wave; })},
        {R"({"particles": {"emit_shape": "spiral"}})", with([](VfxLayer& l) {
             // The optional must be filled before its shape can be set. The "Ring" row below shows
             // that a particles object engages the optional even when its only value is not
             // recognised.
             l.particles = VfxParticleConfig{};
             l.particles->emit_shape = VfxShape::spiral;
         })},
        {R"({"particles": {"emit_shape": "Ring"}})", with([](VfxLayer& l) { l.particles = VfxParticleConfig{}; })},
        // The anchor is a text: only "source" stands at the source.
        {R"({"anchor": "Source"})", with([](VfxLayer& l) { l.anchor = "Source"; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(VfxLayer::fromJson(Json::parse(c.json)), c.expected);
    }
}

TEST(VfxColor, ColourTextsGiveTheNumberTheySpell) {
    struct Case {
        const char* text;
        std::optional<VfxArgb> expected; // nothing: refused
    };
    // Exactly six digits, counted after the sign is dropped, get an opaque alpha: "FF0000" becomes
    // 0xFFFF0000. Any other length is taken as the plain number, so "#FFF" is 0x00000FFF, with
    // zero alpha and no digit doubling. The number must fit a signed 64-bit integer: sixteen
    // digits starting with 7 pass and keep their low half, while 8000000000000000 is one too large
    // and is refused. Spaces, a plus sign and a 0x prefix are refused too.
    const std::vector<Case> cases = {
        {"#FF0000", 0xFFFF0000},
        {"FF0000", 0xFFFF0000},
        {"#ff8800", 0xFFFF8800},
        {"#80FF0000", 0x80FF0000},
        {"#00000000", 0x00000000},
        {"#FFF", 0x00000FFF},
        {"#0", 0x00000000},
        // The first sign is dropped wherever it stands.
        {"FF#0000", 0xFFFF0000},
        {"##FF0000", std::nullopt},
        // A longer number keeps its low 32 bits.
        {"#1FF00FF00", 0xFF00FF00},
        {"#00000000FF00FF00", 0xFF00FF00},
        {"#7FFFFFFFFFFFFFFF", 0xFFFFFFFF},
        {"#8000000000000000", std::nullopt},
        {"#GG0000", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {" #FF0000", std::nullopt},
        {"#FF0000 ", std::nullopt},
        {"+FF0000", std::nullopt},
        {"0xFF0000", std::nullopt},
    };
    for (const auto& c : cases) {
        // The added quotes make the empty text and the leading or trailing space visible in a
        // failure message.
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // Tests whether a value is present, not whether it is nonzero, so the rows expecting
        // 0x00000000 still count as accepted colours.
        if (c.expected) {
            EXPECT_EQ(VfxColor::parseHexColor(c.text), *c.expected);
        } else {
            // The cast marks the result as deliberately dropped; only the exception matters here.
            EXPECT_THROW((void)VfxColor::parseHexColor(c.text), std::invalid_argument);
        }
    }
}

TEST(VfxColor, StopsTakeColourTextsOrIntegersAndAnythingElseIsWhite) {
    struct Case {
        const char* json;
        VfxArgb color;
        double position;
    };
    // Integers keep their low 32 bits: 8589934591 is 0x1FFFFFFFF and gives 0xFFFFFFFF, and
    // -16777216 in two's complement ends in 0xFF000000. The type of the JSON number counts, not
    // only its value: 4278255360 is a colour, but 4278255360.0 is a float and falls back to white.
    // A position is read whether or not the colour was usable.
    const std::vector<Case> cases = {
        {R"({"color": 4278255360})", 0xFF00FF00, 0},
        {R"({"color": "#80FF0000", "position": 0.5})", 0x80FF0000, 0.5},
        {R"({"color": 8589934591})", 0xFFFFFFFF, 0},
        {R"({"color": -16777216})", 0xFF000000, 0},
        {R"({"color": true})", kVfxOpaqueWhite, 0},
        {R"({"color": 4278255360.0})", kVfxOpaqueWhite, 0},
        {R"({"color": [255]})", kVfxOpaqueWhite, 0},
        {R"({"color": null, "position": 1})", kVfxOpaqueWhite, 1},
        {R"({})", kVfxOpaqueWhite, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto stop = VfxColor::fromJson(Json::parse(c.json));
        EXPECT_EQ(stop.color, c.color);
        EXPECT_EQ(stop.position, c.position);
    }

    // Inside a list a bare text becomes a stop at position 0. The bare 5 is passed over, although
    // an integer is accepted as the "color" of a stop object, so the two places follow different
    // rules.
    const auto layer = VfxLayer::fromJson(Json::parse(R"({"colors": ["#FF0000", 5, null, true, [],
        {"color": "#8000FF00", "position": 1}]})"));
    EXPECT_EQ(layer.colors, (std::vector<VfxColor>{{0xFFFF0000, 0}, {0x8000FF00, 1}}))
        << "texts and objects are stops, anything else is passed over";
    // A single text is not treated as a list of one; the layer simply has no stops.
    EXPECT_TRUE(VfxLayer::fromJson(Json::parse(R"({"colors": "#FF0000"})")).colors.empty());
}

// The primary colour is the first stop, or opaque white when there is none. A gradient needs at
// least two colours, so a single one is followed by itself with alpha zero: 0x444B0082 fades to
// 0x004B0082, keeping its red, green and blue. With three stops the colours come out in order, and
// their positions are not part of the result.
TEST(VfxLayer, PrimaryAndGradientColours) {
    struct Case {
        const char* name;
        std::vector<VfxColor> stops;
        VfxArgb primary;
        std::vector<VfxArgb> gradient;
    };
    const std::vector<Case> cases = {
        {"no stop", {}, 0xFFFFFFFF, {0xFFFFFFFF, 0x00FFFFFF}},
        {"one stop", {{0xFFFF4444, 0}}, 0xFFFF4444, {0xFFFF4444, 0x00FF4444}},
        {"one translucent stop", {{0x444B0082, 0.7}}, 0x444B0082, {0x444B0082, 0x004B0082}},
        {"three stops",
         {{0xFF4B0082, 0}, {0xFF8B008B, 0.5}, {0xFF000000, 1}},
         0xFF4B0082,
         {0xFF4B0082, 0xFF8B008B, 0xFF000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VfxLayer layer;
        layer.colors = c.stops;
        EXPECT_EQ(layer.primaryColor(), c.primary);
        EXPECT_EQ(layer.gradientColors(), c.gradient);
    }
}

TEST(VfxDefinition, RunningTimeIsTheLatestLayerEndElseTheTotal) {
    struct Case {
        const char* json;
        double seconds;
    };
    // The latest delay plus duration wins, even against a larger total: 0.2 + 0.6 gives 0.8
    // although the total says 3. The total is used when no layer ends after zero, as with two
    // empty layers or with -1 + 0.5 = -0.5. Looping does not lengthen the result: five loops of
    // 0.3 after a delay of 0.1 still count as 0.4. The last row puts the longest layer first, so
    // taking the final layer's end would fail.
    const std::vector<Case> cases = {
        {R"({"total_duration": 0.8})", 0.8},
        {R"({"total_duration": 3, "layers": [{"delay": 0.2, "duration": 0.6}]})", 0.8},
        {R"({"total_duration": 0.1, "layers": [{"delay": 0.2, "duration": 0.4}, {"delay": 0.6, "duration": 0.4}]})",
         1.0},
        {R"({"total_duration": 0.5, "layers": [{"duration": 0}, {"delay": 0, "duration": 0}]})", 0.5},
        {R"({"total_duration": 0.5, "layers": [{"delay": -1, "duration": 0.5}]})", 0.5},
        {R"({"layers": [{"delay": 0.1, "duration": 0.3, "loop": true, "loop_count": 5}]})", 0.4},
        {R"({"layers": [{"delay": 0.5, "duration": 2}, {"delay": 0, "duration": 0.3}]})", 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The expected values are sums of decimal fractions that binary doubles cannot hold
        // exactly, so the comparison allows a few units of rounding.
        EXPECT_DOUBLE_EQ(VfxDefinition::fromJson(Json::parse(c.json)).calculatedDuration(), c.seconds);
    }
    // Built by hand because JSON has no way to write a NaN. The bad layer comes first on purpose:
    // comparisons with NaN are false, so a maximum seeded from the first layer would stay NaN and
    // never reach 0.4.
    VfxDefinition broken;
    broken.total_duration = 0.7;
    broken.layers = {VfxLayer{}, VfxLayer{}};
    broken.layers[0].duration = std::numeric_limits<double>::quiet_NaN();
    broken.layers[1].duration = 0.4;
    EXPECT_DOUBLE_EQ(broken.calculatedDuration(), 0.4) << "a sum that is not a number is passed over";
}

// Every field set away from its default, so each key is written and read back.
VfxParticleConfig fullParticles() {
    // Designated initialisers must follow the order of declaration, and a field left out silently
    // takes its default. A new field therefore belongs here and in the expected key list;
    // otherwise a reader that forgets it could still pass the read-back test.
    return {.count = 25,
            .lifetime = 0.7,
            .lifetime_variance = 0.1,
            .speed = 150,
            .speed_variance = 50,
            .size = 6,
            .size_variance = 1,
            .size_over_life = 0,
            .rotation = 90,
            .rotation_variance = 15,
            .gravity = -30,
            .drag = 0.5,
            .fade_in = 0.2,
            .fade_out = 0.4,
            .emit_shape = VfxShape::ring,
            .emit_radius = 18,
            .emit_angle = 270,
            .emit_spread = 45};
}

VfxScreenConfig fullScreen() {
    // A fully transparent red and a colour with a leading zero digit must both come back as
    // themselves.
    return {.flash = true,
            .flash_color = 0x00100000,
            .flash_intensity = 0.4,
            .flash_duration = 0.15,
            .shake = true,
            .shake_intensity = 8,
            .shake_duration = 0.3,
            .shake_frequency = 20,
            .vignette = true,
            .vignette_color = 0x05FF0000,
            .vignette_intensity = 0.6,
            .chromatic = true,
            .chromatic_intensity = 0.05};
}

// Fills every optional field so that the writer has to emit all of its keys. The anchor has to
// differ from "target", because that value is left out of the written form.
VfxLayer fullLayer() {
    return {.id = "impact",
            .category = VfxCategory::aura,
            .style = VfxStyle::void_energy,
            .motion = VfxMotion::spiral,
            .blend = VfxBlend::screen,
            .easing = VfxEasing::easeInOut,
            .delay = 0.6,
            .duration = 0.4,
            .loop = true,
            .loop_count = 3,
            .colors = {{0xFF4B0082, 0}, {0x05000000, 0.5}, {0x00000000, 1}},
            .opacity = 0.8,
            .scale = 0.5,
            .rotation = -45,
            .sprite_sheet = "assets/vfx/sheets/impact.png",
            .frame_count = 12,
            .frame_rate = 24,
            .particles = fullParticles(),
            .screen = fullScreen(),
            .projectile_speed = 500,
            .projectile_arc = 20,
            .projectile_homing = true,
            .projectile_rotation = 720,
            .impact_radius = 35,
            .impact_grow = true,
            .aura_radius = 25,
            .aura_rotation = 90,
            .aura_pulse = 4,
            .sfx_id = "dark_impact",
            .anchor = "source"};
}

// The second layer keeps all defaults but its id, so the round trip also covers a layer whose
// optional keys are absent, and the order of layers within the list. The flags are the reverse of
// their defaults.
VfxDefinition fullDefinition() {
    VfxLayer plain;
    plain.id = "plain";
    return {.id = "dark_bolt",
            .name = "Dark Bolt",
            .description = "Shadow energy projectile",
            .tags = {"spell", "black"},
            .layers = {fullLayer(), plain},
            .total_duration = 0.5,
            .requires_source = true,
            .requires_target = false,
            .is_area_effect = true};
}

// The category is deliberately not impact, the value the reader falls back to, so a lost or
// misspelt category shows up as a difference.
SfxDefinition fullSound() {
    return {.id = "ice_cast",
            .name = "Ice Cast",
            .category = SfxCategory::ui,
            .asset_path = "assets/audio/sfx/ice_cast.wav",
            .volume = 0.8,
            .pitch = 1.1,
            .pitch_variance = 0.05,
            .loop = true,
            .fade_in = 0.1,
            .fade_out = 0.2,
            .positional = true,
            .max_distance = 300,
            .rolloff = 2};
}

// Writes, encodes as text, decodes and reads again: the record must come back equal, with
// the keys in the written order.
template <typename Record> void expectReadBack(const Record& record, const std::vector<std::string>& keys) {
    const Json written = record.toJson();
    // Checked separately because equality cannot see it: the reader ignores unknown keys and does
    // not depend on their order, so a stray or misplaced key would still read back equal.
    EXPECT_EQ(keysOf(written), keys);
    // Going through text shows that values survive encoding, not just the in-memory tree. Exact
    // equality is fair for the doubles, since the library writes enough digits to recover the same
    // value.
    const Json decoded = Json::parse(written.dump());
    EXPECT_EQ(Record::fromJson(decoded), record) << written.dump(2);
}

TEST(VfxWriters, EveryRecordReadsBackAsItselfWithItsKeysInOrder) {
    // The order the writer must follow: fourteen keys that are always present, then the optional
    // ones, with the anchor last.
    const std::vector<std::string> layerKeys = {"id",
                                                "category",
                                                "style",
                                                "motion",
                                                "blend",
                                                "easing",
                                                "delay",
                                                "duration",
                                                "loop",
                                                "loop_count",
                                                "colors",
                                                "opacity",
                                                "scale",
                                                "rotation",
                                                "sprite_sheet",
                                                "frame_count",
                                                "frame_rate",
                                                "particles",
                                                "screen",
                                                "projectile_speed",
                                                "projectile_arc",
                                                "projectile_homing",
                                                "projectile_rotation",
                                                "impact_radius",
                                                "impact_grow",
                                                "aura_radius",
                                                "aura_rotation",
                                                "aura_pulse",
                                                "sfx_id",
                                                "anchor"};
    {
        // Each trace lasts until the end of its block, so the braces keep one record's label from
        // appearing in the failures of the next.
        SCOPED_TRACE("effect");
        // The key list covers only the top level. Layers, particles, screens and stops are
        // compared here by value, and their own key order is checked in the blocks below.
        expectReadBack(fullDefinition(), {"id", "name", "description", "tags", "layers", "total_duration",
                                          "requires_source", "requires_target", "is_area_effect"});
    }
    {
        SCOPED_TRACE("layer");
        expectReadBack(fullLayer(), layerKeys);
    }
    {
        SCOPED_TRACE("colour stop");
        expectReadBack(VfxColor{0x05ABCDEF, 0.25}, {"color", "position"});
    }
    {
        SCOPED_TRACE("particles");
        expectReadBack(fullParticles(),
                       {"count", "lifetime", "lifetime_variance", "speed", "speed_variance", "size", "size_variance",
                        "size_over_life", "rotation", "rotation_variance", "gravity", "drag", "fade_in", "fade_out",
                        "emit_shape", "emit_radius", "emit_angle", "emit_spread"});
    }
    {
        SCOPED_TRACE("screen");
        expectReadBack(fullScreen(), {"flash", "flash_color", "flash_intensity", "flash_duration", "shake",
                                      "shake_intensity", "shake_duration", "shake_frequency", "vignette",
                                      "vignette_color", "vignette_intensity", "chromatic", "chromatic_intensity"});
    }
    {
        SCOPED_TRACE("sound");
        expectReadBack(fullSound(), {"id", "name", "category", "asset_path", "volume", "pitch", "pitch_variance",
                                     "loop", "fade_in", "fade_out", "positional", "max_distance", "rolloff"});
    }
}

// Covers what a round trip cannot reveal. The stop reader accepts a colour as integer or text and
// in either letter case, so a change of written form could still read back equal.
TEST(VfxWriters, ValuesAreWrittenInTheirFileForm) {
    // Indexing a const Json does not create a missing key and requires it to exist, so these
    // checks rely on fullLayer filling the optional records.
    const Json layer = fullLayer().toJson();
    EXPECT_EQ(layer["category"], "aura");
    EXPECT_EQ(layer["style"], "void_energy");
    EXPECT_EQ(layer["easing"], "easeInOut");
    EXPECT_EQ(layer["particles"]["emit_shape"], "ring");
    // Counts must stay JSON integers and times JSON floats; the number type is part of the written
    // form.
    EXPECT_TRUE(layer["loop_count"].is_number_integer());
    EXPECT_TRUE(layer["particles"]["count"].is_number_integer());
    EXPECT_TRUE(layer["delay"].is_number_float());
    EXPECT_EQ(layer["colors"][0]["color"], "#ff4b0082");
    EXPECT_EQ(layer["colors"][1]["color"], "#05000000") << "stops keep their leading zeros";
    EXPECT_EQ(layer["screen"]["flash_color"], "#00100000") << "a transparent flash colour stays transparent";
    EXPECT_EQ(layer["screen"]["vignette_color"], "#05ff0000");
    EXPECT_EQ(layer["anchor"], "source");
    EXPECT_EQ(fullSound().toJson()["category"], "ui");

    // The keys left out lose nothing: the reader fills a missing anchor with "target" again and
    // leaves the other optional fields empty.
    const Json plain = VfxLayer{}.toJson();
    EXPECT_EQ(keysOf(plain),
              (std::vector<std::string>{"id", "category", "style", "motion", "blend", "easing", "delay", "duration",
                                        "loop", "loop_count", "colors", "opacity", "scale", "rotation"}))
        << "no optional key, and no anchor when it is the target";
    // An empty colour list is still written, as an empty list rather than a null or a missing key.
    EXPECT_EQ(plain["colors"], Json::array());
    // An empty optional leaves its key out altogether instead of writing null.
    EXPECT_FALSE(VfxDefinition{}.toJson().contains("description"));
    EXPECT_FALSE(VfxScreenConfig{}.toJson().contains("flash_color"));
}

TEST(SfxDefinitionReader, ASoundWithOnlyAnIdTakesTheDefaults) {
    const auto sound = SfxDefinition::fromJson(Json::parse(R"({"id": "thud"})"));
    EXPECT_EQ(sound.id, "thud");
    EXPECT_EQ(sound.name, "Unknown Sound");
    EXPECT_EQ(sound.category, SfxCategory::impact);
    EXPECT_EQ(sound.asset_path, "");
    EXPECT_EQ(sound.volume, 1.0);
    EXPECT_EQ(sound.pitch, 1.0);
    EXPECT_EQ(sound.pitch_variance, 0.0);
    EXPECT_FALSE(sound.loop);
    EXPECT_EQ(sound.fade_in, 0.0);
    EXPECT_EQ(sound.fade_out, 0.0);
    EXPECT_FALSE(sound.positional);
    EXPECT_EQ(sound.max_distance, 500.0);
    EXPECT_EQ(sound.rolloff, 1.0);
    // Even the id has a fallback, so an empty object is a readable sound and not an error.
    EXPECT_EQ(SfxDefinition::fromJson(Json::object()).id, "unknown");
}

TEST(SfxDefinitionReader, CategoriesByExactNameAndNumbersOfEitherForm) {
    struct Case {
        const char* json;
        SfxCategory category;
    };
    // As with effect enumerations, case matters: "ui" is found, while "UI" falls back to impact,
    // as do a number and a null.
    const std::vector<Case> cases = {
        {R"({"category": "ui"})", SfxCategory::ui},     {R"({"category": "UI"})", SfxCategory::impact},
        {R"({"category": "cast"})", SfxCategory::cast}, {R"({"category": "voice"})", SfxCategory::voice},
        {R"({"category": 5})", SfxCategory::impact},    {R"({"category": null})", SfxCategory::impact},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(SfxDefinition::fromJson(Json::parse(c.json)).category, c.category);
    }
    // Volume and distance are given as JSON integers and pitch as a float; all three must land in
    // floating-point fields unchanged.
    const auto sound = SfxDefinition::fromJson(Json::parse(R"({"volume": 1, "pitch": 0.9, "max_distance": 250})"));
    EXPECT_EQ(sound.volume, 1.0);
    EXPECT_EQ(sound.pitch, 0.9);
    EXPECT_EQ(sound.max_distance, 250.0);
}

} // namespace
} // namespace zd
