// The reading of a card's "vfx_config": which shape is chosen, the defaults and the nested form
// written back, the flash colour, the strict types and the attack per damage type.

#include "animation/card_animation_config.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace zd::test {
namespace {

// One input and the nested form it must be written back as. The name also becomes the test's name,
// so it must be unique and hold just letters, digits and underscores.
struct ReadCase {
    const char* name;
    const char* input;
    const char* written;
};

class CardAnimationConfigRead : public ::testing::TestWithParam<ReadCase> {};

// Checks the read through what is written: defaults appear in the output even when the input left
// them out, and dropped keys are missing from it.
TEST_P(CardAnimationConfigRead, WritesTheNestedForm) {
    const ReadCase& c = GetParam();
    const Json input = Json::parse(c.input);
    const CardAnimationConfig config = CardAnimationConfig::fromJson(input);
    // Comparing dumped text keeps the kind of a number visible: a speed given as 250 must come
    // back as 250.0, which an equality of values would let pass. The expected text goes through
    // the parser too, so its line breaks and spaces don't count.
    EXPECT_EQ(config.toJson().dump(), Json::parse(c.written).dump());
    // What is written reads back as the same configuration.
    EXPECT_EQ(CardAnimationConfig::fromJson(config.toJson()), config);
}

// Two shapes are covered. Flat keys such as "summon_vfx" make a moment only when the effect key
// has a value, so a sound alone is dropped. Keys such as "casting" or "summon" select the nested
// shape, but "tether" or "level_up" alone, or a "projectile" given as text, do not: there
// "level_up" is lost and "summon_vfx" is still read. In the nested shape a moment of the wrong
// type is skipped while its neighbours are kept. Missing durations are filled in, for example 250
// for an attack and 500 for a death, and flash colours are written in lower case.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardAnimationConfigRead,
    ::testing::Values(
        ReadCase{"null", "null", "{}"}, ReadCase{"empty", "{}", "{}"},
        ReadCase{"flat_summon", R"({"summon_vfx": "rise", "summon_sfx": "chime"})",
                 R"({"summon": {"vfx_id": "rise", "sfx_id": "chime", "duration_ms": 600, "spawn_delay_ms": 400}})"},
        ReadCase{"flat_every_moment",
                 R"({"death_vfx": "d", "cast_vfx": "c", "projectile_vfx": "p", "impact_vfx": "i", "impact_sfx": "boom",
                     "attack_vfx": "a", "status_vfx": "s", "status_sfx": "ss", "cast_sfx": null})",
                 R"({"casting": {"vfx_id": "c", "duration_ms": 300}, "projectile": {"vfx_id": "p", "speed": 500.0},
                     "impact": {"vfx_id": "i", "sfx_id": "boom", "duration_ms": 400},
                     "attack": {"vfx_id": "a", "duration_ms": 250}, "death": {"vfx_id": "d", "duration_ms": 500},
                     "status_vfx": "s", "status_sfx": "ss"})"},
        ReadCase{"flat_null_effect_key_is_no_moment", R"({"summon_vfx": null, "summon_sfx": "chime"})", "{}"},
        ReadCase{"nested_null_casting", R"({"casting": null})", "{}"},
        ReadCase{"projectile_text_reads_flat", R"({"projectile": "bolt"})", "{}"},
        ReadCase{"only_tether_reads_flat", R"({"tether": {"vfx_id": "chain"}})", "{}"},
        ReadCase{"only_level_up_reads_flat", R"({"level_up": {"vfx_id": "up"}, "summon_vfx": "rise"})",
                 R"({"summon": {"vfx_id": "rise", "duration_ms": 600, "spawn_delay_ms": 400}})"},
        ReadCase{"manifest_skips_non_maps",
                 R"({"attack": {"vfx_id": "hit"}, "manifest_attacks": {"fire": {"vfx_id": "burn", "duration_ms": 300},
                     "slash": 5}})",
                 R"({"attack": {"vfx_id": "hit", "duration_ms": 250},
                     "manifest_attacks": {"fire": {"vfx_id": "burn", "duration_ms": 300}}})"},
        ReadCase{"moment_of_wrong_type_is_absent", R"({"casting": "fire", "summon": {"vfx_id": "rise"}})",
                 R"({"summon": {"vfx_id": "rise", "duration_ms": 600, "spawn_delay_ms": 400}})"},
        ReadCase{"nested_every_record",
                 R"({"ability": {"heal": {"vfx_id": "h", "impact": {"vfx_id": "spark", "screen_shake": true}},
                                 "note": "skip", "bolt": {"vfx_id": "b", "targets": "enemy", "duration_ms": 100,
                                 "projectile": {"vfx_id": "orb", "speed": 250, "arc_height": 12, "homing": true}}},
                     "tether": {"vfx_id": "chain", "stagger_ms": 0}, "passive": {"vfx_id": "aura", "loop": false},
                     "trigger": {"vfx_id": "trip"}, "socket": {"vfx_id": "sock", "sfx_id": "clink"},
                     "level_up": {"vfx_id": "up"}, "death": {"vfx_id": "fall", "corpse_vfx_id": "bones"},
                     "impact": {"vfx_id": "boom", "screen_flash": "#FF8800", "screen_flash_intensity": 0.5},
                     "attack": {"vfx_id": "swing", "projectile": "ignored"}})",
                 R"({"impact": {"vfx_id": "boom", "screen_flash": "#ff8800", "screen_flash_intensity": 0.5,
                                "duration_ms": 400},
                     "attack": {"vfx_id": "swing", "duration_ms": 250},
                     "death": {"vfx_id": "fall", "duration_ms": 500, "corpse_vfx_id": "bones"},
                     "level_up": {"vfx_id": "up", "duration_ms": 600},
                     "socket": {"vfx_id": "sock", "sfx_id": "clink", "duration_ms": 300},
                     "trigger": {"vfx_id": "trip", "duration_ms": 400}, "passive": {"vfx_id": "aura", "loop": false},
                     "tether": {"vfx_id": "chain", "duration_ms": 500, "stagger_ms": 0},
                     "ability": {"heal": {"vfx_id": "h", "targets": "self",
                                          "impact": {"vfx_id": "spark", "screen_shake": true, "duration_ms": 400},
                                          "duration_ms": 400},
                                 "bolt": {"vfx_id": "b", "targets": "enemy",
                                          "projectile": {"vfx_id": "orb", "speed": 250.0, "arc_height": 12.0,
                                                         "homing": true},
                                          "duration_ms": 100}}})"},
        ReadCase{"flash_with_alpha_round_trips", R"({"impact": {"vfx_id": "boom", "screen_flash": "#80ff0000"}})",
                 R"({"impact": {"vfx_id": "boom", "screen_flash": "#80ff0000", "duration_ms": 400}})"},
        ReadCase{"flash_of_three_digits_is_no_colour", R"({"impact": {"vfx_id": "boom", "screen_flash": "#fff"}})",
                 R"({"impact": {"vfx_id": "boom", "duration_ms": 400}})"},
        ReadCase{"flash_not_text_is_no_colour", R"({"impact": {"vfx_id": "boom", "screen_flash": 16777215}})",
                 R"({"impact": {"vfx_id": "boom", "duration_ms": 400}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Six digits are red, green and blue with full opacity. Eight digits put the opacity first, so
// "40AbCdEf" has alpha 0x40 and red 0xab, not red 0x40.
TEST(CardAnimationConfig, FlashChannelsAndOpacity) {
    const auto opaque = ImpactAnimation::parseFlash("#ff8000");
    // Stops the test here, because the lines below read through the optional, which must hold a
    // colour for that.
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->red(), 255);
    EXPECT_EQ(opaque->green(), 128);
    EXPECT_EQ(opaque->blue(), 0);
    EXPECT_EQ(opaque->alpha(), 255);
    // Also shows that the leading "#" may be left out and that the case of the digits doesn't
    // matter.
    const auto translucent = ImpactAnimation::parseFlash("40AbCdEf");
    ASSERT_TRUE(translucent);
    EXPECT_EQ(translucent->alpha(), 0x40);
    EXPECT_EQ(translucent->red(), 0xab);
    EXPECT_EQ(translucent->blue(), 0xef);
}

// A file that can't be opened gives an empty string rather than an error, so callers have to check
// for that.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each sample is valid JSON with one thing wrong in its types or keys, and the read must refuse it
// as a whole instead of dropping the bad part. That is stricter than for a moment that isn't a map
// or a flash colour that isn't text, both of which are ignored in the cases above.
TEST(CardAnimationConfig, BrokenSamplesFailTheRead) {
    const char* files[] = {"duration_as_real",  "missing_vfx_id",   "vfx_id_not_text",   "flash_not_hex",
                           "speed_not_number",  "loop_not_flag",    "flat_vfx_not_text", "sfx_not_text",
                           "stagger_not_whole", "targets_not_text", "status_not_text",   "not_a_map"};
    for (const char* file : files) {
        const std::string text = readFile(fixturePath(std::string("card_animation/fail/") + file + ".json"));
        // A missing or misnamed sample ends the test with its name, before the parser can fail on
        // empty text and hide the cause.
        ASSERT_FALSE(text.empty()) << file;
        // Parsed outside the expectation, so malformed JSON is not mistaken for the refusal under
        // test.
        const Json input = Json::parse(text);
        EXPECT_THROW(CardAnimationConfig::fromJson(input), CardAnimationConfigError) << file;
    }
}

// An attack for the given damage type wins; an unknown type or none gives the general attack. The
// result is null when the configuration holds neither, so callers must check it before use.
TEST(CardAnimationConfig, AttackForManifestFallsBackToTheGeneralAttack) {
    const auto config = CardAnimationConfig::fromJson(Json::parse(
        R"({"attack": {"vfx_id": "hit"}, "manifest_attacks": {"fire": {"vfx_id": "burn", "duration_ms": 300}}})"));
    // The next line reads through the pointer, so a null has to stop the test at this point.
    ASSERT_NE(config.getAttackForManifest("fire"), nullptr);
    EXPECT_EQ(config.getAttackForManifest("fire")->vfx_id, "burn");
    // "ice" has no entry of its own under "manifest_attacks", so the lookup ends at the general
    // attack "hit".
    EXPECT_EQ(config.getAttackForManifest("ice")->vfx_id, "hit");
    EXPECT_EQ(config.getAttackForManifest(std::nullopt)->vfx_id, "hit");
    // With no general attack to fall back on, asking for a type gives null and not an attack
    // filled with defaults.
    EXPECT_EQ(CardAnimationConfig::empty().getAttackForManifest("fire"), nullptr);
}

} // namespace
} // namespace zd::test
