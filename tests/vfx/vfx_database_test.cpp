/*
 * Tests how the effect catalogue is filled and searched. Each test writes the JSON files it needs
 * into a temporary assets folder, runs the load, and then checks both the stored effects and
 * sounds and the log lines the load printed. The effect files are read before the built-in effects
 * are added, so the order of files, built-ins and repeated ids decides which definition stands.
 * Because an initialized catalogue ignores a second load, a test that loads several times has to
 * reset it in between.
 */
#include "vfx/vfx_database.h"

#include "data/database_test_support.h"
#include "platform/files.h"
#include "support/hostile_json.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using Json = nlohmann::ordered_json;
using test::runTask;

// These have to be among the paths the database reads, or a test's text would never be loaded.
// Their reading order matters as well: the auras come after the projectiles, and the ui sounds
// after the spells.
const std::string kProjectiles = "assets/vfx/effects/projectiles.json";
const std::string kImpacts = "assets/vfx/effects/impacts.json";
const std::string kAuras = "assets/vfx/effects/auras.json";
const std::string kAttacks = "assets/vfx/effects/attacks.json";
const std::string kSpells = "assets/vfx/sounds/spells.json";
const std::string kCombat = "assets/vfx/sounds/combat.json";
const std::string kUi = "assets/vfx/sounds/ui.json";

VfxDatabase& database() { return VfxDatabase::instance(); }

// The ids come in the order the catalogue keeps them, which is the order in which each id was
// first stored.
std::vector<std::string> storedIds() {
    std::vector<std::string> ids;
    for (const auto& definition : database().allVfx()) {
        ids.push_back(definition->id);
    }
    return ids;
}

// Searching backwards from position 0 can match only at the start of the line, so this is a plain
// prefix test.
std::vector<std::string> linesStartingWith(const LogCapture& log, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : log.lines()) {
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

// Every test starts from an empty catalogue over an assets folder that holds no effect or
// sound file unless the test writes one.
class VfxDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { VfxDatabase::resetForTesting(); }
    void TearDown() override { VfxDatabase::resetForTesting(); }

    // Runs the load to its end before returning, so tests can look at the catalogue right away.
    void initialize() { runTask(database().initialize()); }

    // Built anew with each test's fixture, so files written by one test are not there for the
    // next.
    test::TempAssetRoot m_assets;
};

TEST_F(VfxDatabaseTest, WithoutFilesItHoldsExactlyTheBuiltInEffects) {
    LogCapture log;
    initialize();
    // The whole log is compared, so an extra line, a missing one or a change of order fails. A
    // file that cannot be read costs one line and does not stop the load.
    std::vector<std::string> expected = {"[VfxDatabase] Initializing VFX database..."};
    for (const char* path : VfxDatabase::kEffectFiles) {
        expected.push_back(std::string("[VfxDatabase] Could not load VFX file ") + path + ": the file cannot be read");
    }
    for (const char* path : VfxDatabase::kSoundFiles) {
        expected.push_back(std::string("[VfxDatabase] Could not load SFX file ") + path + ": the file cannot be read");
    }
    expected.push_back("[VfxDatabase] VFX database initialized: 50 VFX, 0 SFX");
    EXPECT_EQ(log.lines(), expected);
    EXPECT_TRUE(database().isInitialized());
    EXPECT_EQ(database().allVfx().size(), 50u);

    // A second load must leave the catalogue alone; without that guard it would read the files and
    // report them once more.
    log.clear();
    initialize();
    EXPECT_TRUE(log.lines().empty()) << "a second call prints nothing";
    EXPECT_EQ(database().allVfx().size(), 50u);
}

TEST_F(VfxDatabaseTest, TheBuiltInEffectsInRegistrationOrderWithTheirLayersAndRunningTimes) {
    // The seconds are the calculated duration, which comes from the layers: dark_bolt has an
    // impact starting at 0.6 s and lasting 0.4 s, hence 1.0.
    struct Row {
        const char* id;
        std::size_t layers;
        double seconds;
    };
    const std::vector<Row> rows = {
        {"default_damage", 1, 0.3},
        {"default_heal", 1, 0.5},
        {"default_projectile", 1, 0.4},
        {"dark_bolt", 3, 1.0},
        {"holy_light", 3, 1.1},
        {"shadow_nova", 3, 2.3},
        {"attack_slash", 1, 0.25},
        {"attack_stab", 1, 0.2},
        {"attack_crush", 1, 0.3},
        {"attack_fire", 1, 0.4},
        {"attack_ice", 1, 0.35},
        {"attack_arrow", 2, 0.45},
        {"attack_ranged_arrow", 2, 0.55},
        {"attack_magic_bolt", 2, 0.7},
        {"attack_melee_strike", 2, 0.3},
        {"summon_white", 1, 0.8},
        {"summon_black", 1, 0.8},
        {"summon_neutral", 1, 0.6},
        {"socket_trigger_white", 2, 0.65},
        {"socket_trigger_black", 2, 0.65},
        {"socket_trigger_neutral", 2, 0.7},
        {"socket_trigger", 1, 0.3},
        {"zerith_severance", 3, 0.6},
        {"planar_swap", 3, 0.5},
        {"socket_destroy", 2, 0.5},
        {"execute_gleam", 2, 0.3},
        {"target_indicator", 1, 0.5},
        {"attack_windup", 1, 0.4},
        {"damage_received", 1, 0.25},
        {"movement_step", 1, 0.3},
        {"movement_trail", 1, 0.4},
        {"movement_destination", 1, 0.6},
        {"ability_cast_white", 1, 0.5},
        {"ability_cast_black", 1, 0.5},
        {"ability_cast_neutral", 1, 0.5},
        {"ability_heal_small", 1, 0.5},
        {"ability_heal_large", 1, 0.7},
        {"ability_heal_beam", 2, 0.8},
        {"ability_heal_projectile", 2, 0.9},
        {"ability_buff", 2, 0.7},
        {"ability_debuff", 2, 0.7},
        {"freeze_projectile", 5, 1.6},
        {"freeze_apply", 3, 1.1},
        {"ability_damage_small", 1, 0.4},
        {"ability_damage_large", 1, 0.6},
        {"ability_damage_beam", 2, 0.65},
        {"ability_damage_projectile", 2, 0.75},
        {"ability_drain", 3, 0.9},
        {"ability_aoe_damage", 2, 0.6},
        {"ability_aoe_heal", 2, 0.8},
    };
    initialize();
    const auto& effects = database().allVfx();
    // Asserted because the loop below uses one index for both lists and would run past the end of
    // a shorter catalogue.
    ASSERT_EQ(effects.size(), rows.size());
    std::size_t layers = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(effects[i]->id, rows[i].id);
        EXPECT_EQ(effects[i]->layers.size(), rows[i].layers);
        // Compared with a tolerance because sums such as 0.2 + 0.4 are not exact in floating
        // point.
        EXPECT_NEAR(effects[i]->calculatedDuration(), rows[i].seconds, 1e-9);
        layers += effects[i]->layers.size();
    }
    // The sum over the whole table, a second check that has to be adjusted together with the rows
    // when a layer is added or removed.
    EXPECT_EQ(layers, 85u);
}

TEST_F(VfxDatabaseTest, BuiltInEffectsShareTheCommonValuesAndReadBackAsThemselves) {
    initialize();
    for (const auto& effect : database().allVfx()) {
        SCOPED_TRACE(effect->id);
        // The stored total is the same for every built-in effect, so their real running times come
        // from the layers.
        EXPECT_EQ(effect->total_duration, 1);
        EXPECT_TRUE(effect->requires_target);
        EXPECT_FALSE(effect->name.empty());
        for (const auto& layer : effect->layers) {
            SCOPED_TRACE(layer.id);
            EXPECT_EQ(layer.blend, VfxBlend::additive);
            EXPECT_EQ(layer.easing, VfxEasing::easeOut);
            EXPECT_FALSE(layer.loop);
            EXPECT_EQ(layer.loop_count, 0);
            EXPECT_EQ(layer.anchor, "target");
            // The negated chain demands that each of these is unset or false; one that is set
            // fails the check.
            EXPECT_FALSE(layer.projectile_homing || layer.aura_rotation || layer.sprite_sheet || layer.frame_count ||
                         layer.frame_rate);
            EXPECT_FALSE(layer.colors.empty());
            if (layer.particles) {
                EXPECT_EQ(layer.particles->lifetime_variance, 0.2);
                EXPECT_EQ(layer.particles->size_variance, 2);
                EXPECT_EQ(layer.particles->rotation_variance, 0);
                EXPECT_EQ(layer.particles->drag, 0);
                EXPECT_EQ(layer.particles->fade_in, 0.1);
            }
            if (layer.screen) {
                EXPECT_TRUE(layer.screen->flash || layer.screen->shake);
                // A flash colour must be there exactly when the layer flashes, so a layer that
                // only shakes carries none.
                EXPECT_EQ(layer.screen->flash_color.has_value(), layer.screen->flash);
                EXPECT_EQ(layer.screen->shake_frequency, 30);
                EXPECT_FALSE(layer.screen->vignette || layer.screen->chromatic);
            }
        }
        // The effect goes through text and not only through a JSON value, so a number or colour
        // that changed in writing or parsing would show up as a difference.
        EXPECT_EQ(VfxDefinition::fromJson(Json::parse(effect->toJson().dump())), *effect);
    }
}

TEST_F(VfxDatabaseTest, BuiltInEffectsCarryTheirTimedSoundsFlashesAndFades) {
    initialize();
    const auto darkBolt = database().getVfx("dark_bolt");
    ASSERT_TRUE(darkBolt);
    // Pairs of delay and sound id in layer order, so the comparison below checks the timing and
    // the names together.
    std::vector<std::pair<double, std::string>> sounds;
    std::vector<double> flashes;
    for (const auto& layer : darkBolt->layers) {
        if (layer.sfx_id) {
            sounds.emplace_back(layer.delay, *layer.sfx_id);
        }
        if (layer.screen && layer.screen->flash) {
            flashes.push_back(layer.delay);
            EXPECT_EQ(layer.screen->flash_color, 0xFF4B0082u);
        }
    }
    EXPECT_EQ(sounds, (std::vector<std::pair<double, std::string>>{
                          {0, "dark_cast"}, {0.2, "dark_projectile"}, {0.6, "dark_impact"}}));
    // The single flash falls at 0.6 s, together with the impact sound.
    EXPECT_EQ(flashes, (std::vector<double>{0.6}));
    // Each stop pairs a colour with its place along the gradient, from 0 at the start to 1 at the
    // end.
    EXPECT_EQ(darkBolt->layers[0].colors, (std::vector<VfxColor>{{0xFF4B0082, 0}, {0xFF8B008B, 0.5}, {0xFF000000, 1}}));

    const std::vector<std::pair<std::string, VfxArgb>> generic = {
        {"default_damage", 0xFFFF4444}, {"default_heal", 0xFF44FF44}, {"default_projectile", 0xFF8844FF}};
    for (const auto& [id, color] : generic) {
        SCOPED_TRACE(id);
        const auto effect = database().getVfx(id);
        ASSERT_TRUE(effect);
        ASSERT_EQ(effect->layers.size(), 1u);
        // The mask clears only the alpha byte, so 0xFFFF4444 becomes 0x00FF4444 and the effect
        // fades out in its own colour instead of through black.
        EXPECT_EQ(effect->layers[0].gradientColors(), (std::vector<VfxArgb>{color, color & 0x00FFFFFFu}));
    }

    const auto nova = database().getVfx("shadow_nova");
    // Asserted first because the checks below look inside these optional parts.
    ASSERT_TRUE(nova && nova->layers[1].screen && nova->layers[0].particles);
    EXPECT_TRUE(nova->is_area_effect);
    EXPECT_EQ(nova->layers[0].particles->emit_radius, 60);
    EXPECT_EQ(nova->layers[0].particles->emit_angle, 180);
    EXPECT_EQ(nova->layers[1].screen->shake_intensity, 8);
    EXPECT_EQ(nova->layers[1].screen->shake_duration, 0.3);
    EXPECT_EQ(nova->layers[1].screen->flash_intensity, 0.4);

    // The sound ids the built-in layers name, which the sound files must supply.
    const std::set<std::string> expectedSounds = {
        "ice_cast",      "ice_whoosh",      "ice_shatter",   "ice_freeze",       "summon_holy", "summon_dark",
        "summon_arcane", "slash_swing",     "stab_thrust",   "crush_hit",        "fire_burst",  "ice_crack",
        "arrow_whoosh",  "arrow_hit",       "shadow_charge", "shadow_explosion", "holy_beam",   "heal_sparkle",
        "dark_cast",     "dark_projectile", "dark_impact"};
    std::set<std::string> named;
    for (const auto& effect : database().allVfx()) {
        for (const auto& layer : effect->layers) {
            if (layer.sfx_id) {
                named.insert(*layer.sfx_id);
            }
        }
    }
    // Comparing the sets catches both directions: a layer that names a new sound, and a sound that
    // no layer names any more.
    EXPECT_EQ(named, expectedSounds);
}

TEST_F(VfxDatabaseTest, AFilesGenericEffectStandsWhileEveryOtherBuiltInReplacesItsFile) {
    // One generic effect and two others, each under the id of a built-in effect, so both outcomes
    // show up in a single load.
    m_assets.write(kImpacts, R"({"effects": [{"id": "default_heal", "name": "Meadow Heal", "layers": [{}]},
        {"id": "summon_white", "name": "Paper Summon"}, {"id": "attack_fire", "name": "Candle"}]})");
    LogCapture log;
    initialize();
    // The file's version was read and stored first. It is the later registration of the built-ins
    // that replaces it.
    EXPECT_TRUE(log.contains("[VfxDatabase] Loaded VFX: summon_white"));
    EXPECT_EQ(database().getVfx("default_heal")->name, "Meadow Heal");
    EXPECT_EQ(database().getVfx("summon_white")->name, "Holy Summon");
    EXPECT_EQ(database().getVfx("attack_fire")->name, "Fire Attack");
    EXPECT_EQ(database().getVfx("default_damage")->name, "Default Damage");
    // All three ids exist among the built-ins, so the files add none and the count stays at 50.
    EXPECT_EQ(database().allVfx().size(), 50u);
    const auto ids = storedIds();
    // The file's three ids lead because files are read before the built-ins are added. Of the
    // generic effects, the two that the file does not define follow.
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 5),
              (std::vector<std::string>{"default_heal", "summon_white", "attack_fire", "default_damage",
                                        "default_projectile"}))
        << "a replaced effect keeps the place its id got first";
    EXPECT_TRUE(log.contains("[VfxDatabase] VFX database initialized: 50 VFX, 0 SFX"));
}

TEST_F(VfxDatabaseTest, AFailingEffectKeepsWhatCameBeforeItAndTheLaterFilesStillLoad) {
    // The third effect has a count that is no integer. The loader keeps the two before it and
    // gives up on the rest of the file, so the correct fourth one is lost as well.
    m_assets.write(kProjectiles, R"({"effects": [{"id": "first"}, {"id": "second"},
        {"id": "third", "layers": [{"particles": {"count": 1.5}}]}, {"id": "fourth"}]})");
    m_assets.write(kAttacks, R"({"effects": [{"id": "last"}]})");
    LogCapture log;
    initialize();
    // The error gives the path to the value, counting from zero: effects[2] is the third effect.
    EXPECT_TRUE(log.contains("[VfxDatabase] Could not load VFX file assets/vfx/effects/projectiles.json: "
                             "\"effects[2].layers[0].particles.count\": expected an integer, found 1.5"));
    EXPECT_TRUE(database().getVfx("first") && database().getVfx("second") && database().getVfx("last"));
    EXPECT_FALSE(database().getVfx("third") || database().getVfx("fourth"));
    // The 50 built-ins plus "first", "second" and "last".
    EXPECT_EQ(database().allVfx().size(), 53u);
}

TEST_F(VfxDatabaseTest, ALaterFileWinsAndTheIdKeepsItsFirstPlace) {
    m_assets.write(kProjectiles, R"({"effects": [{"id": "spark", "name": "First Spark"}, {"id": "ember"}]})");
    m_assets.write(kAuras, R"({"effects": [{"id": "spark", "name": "Second Spark"}]})");
    // Neither effect has an id, so both are stored as "unknown" and the second replaces the first.
    m_assets.write(kAttacks, R"({"effects": [{}, {"name": "Later Unknown"}]})");
    initialize();
    EXPECT_EQ(database().getVfx("spark")->name, "Second Spark");
    EXPECT_EQ(database().getVfx("unknown")->name, "Later Unknown") << "two effects without an id share \"unknown\"";
    const auto ids = storedIds();
    // "spark" stays in front although the later file supplied its definition, because replacing an
    // entry does not move it.
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 3),
              (std::vector<std::string>{"spark", "ember", "unknown"}));
}

TEST_F(VfxDatabaseTest, FilesWithoutAnEffectListAddNothingAndAreNoError) {
    const std::vector<std::string> texts = {"[]", "\"effects\"", "{}", R"({"effects": {"id": "x"}})",
                                            R"({"effects": null})"};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        // Needed in each round, since the load would otherwise be skipped and the text never read.
        VfxDatabase::resetForTesting();
        m_assets.write(kProjectiles, text);
        LogCapture log;
        initialize();
        // The other files are still missing and do leave error lines, so only lines about the file
        // under test are looked at.
        EXPECT_TRUE(linesStartingWith(log, "[VfxDatabase] Could not load VFX file " + kProjectiles).empty());
        EXPECT_EQ(database().allVfx().size(), 50u);
    }
}

TEST_F(VfxDatabaseTest, LookUpsByKarmaAndSizeFallBackToTheNeutralAndSmallEffects) {
    // A look-up before the load returns nothing rather than failing, and the neutral fallback is
    // not there yet either.
    EXPECT_FALSE(database().getSummonEffect("white")) << "nothing before the fill";
    EXPECT_FALSE(database().getDamageEffect());
    initialize();
    struct Case {
        const char* name;
        std::shared_ptr<const VfxDefinition> found;
        const char* id;
    };
    // The look-ups run while this table is built, so it has to come after the load. "White" with a
    // capital falls back to neutral, which shows that the match is exact.
    const std::vector<Case> cases = {
        {"summon white", database().getSummonEffect("white"), "summon_white"},
        {"summon black", database().getSummonEffect("black"), "summon_black"},
        {"summon neutral", database().getSummonEffect("neutral"), "summon_neutral"},
        {"summon grey", database().getSummonEffect("grey"), "summon_neutral"},
        {"summon empty", database().getSummonEffect(""), "summon_neutral"},
        {"cast white", database().getAbilityCastEffect("white"), "ability_cast_white"},
        {"cast black", database().getAbilityCastEffect("black"), "ability_cast_black"},
        {"cast empty", database().getAbilityCastEffect(""), "ability_cast_neutral"},
        {"cast White", database().getAbilityCastEffect("White"), "ability_cast_neutral"},
        {"heal small", database().getHealEffect("small"), "ability_heal_small"},
        {"heal large", database().getHealEffect("large"), "ability_heal_large"},
        {"heal beam", database().getHealEffect("beam"), "ability_heal_beam"},
        {"heal projectile", database().getHealEffect("projectile"), "ability_heal_projectile"},
        {"heal medium", database().getHealEffect("medium"), "ability_heal_small"},
        {"damage", database().getDamageEffect(), "ability_damage_small"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Asserted so that a look-up that found nothing ends the test here, before the pointer is
        // followed.
        ASSERT_TRUE(c.found);
        EXPECT_EQ(c.found->id, c.id);
    }
    EXPECT_FALSE(database().getVfx("heal_pulse_that_is_not_there"));
}

TEST_F(VfxDatabaseTest, SoundFilesFillTheSoundTableInFileOrder) {
    // Five sounds are written in all, and three ids remain: "chime" is redefined by the ui file
    // and two without an id share "unknown". The additional "version" key does not keep the file
    // from loading.
    m_assets.write(kSpells, R"({"sounds": [{"id": "chime", "name": "Spell Chime"}, {"id": "bolt", "volume": 1},
        {"name": "First Unnamed"}, {"name": "Second Unnamed"}], "version": 2})");
    m_assets.write(kUi, R"({"sounds": [{"id": "chime", "name": "Menu Chime", "category": "ui"}]})");
    LogCapture log;
    initialize();
    // Each sound read gets its line, including those that a later one replaces, so there are five
    // lines for three stored sounds.
    EXPECT_EQ(linesStartingWith(log, "[VfxDatabase] Loaded SFX: "),
              (std::vector<std::string>{"[VfxDatabase] Loaded SFX: chime", "[VfxDatabase] Loaded SFX: bolt",
                                        "[VfxDatabase] Loaded SFX: unknown", "[VfxDatabase] Loaded SFX: unknown",
                                        "[VfxDatabase] Loaded SFX: chime"}));
    EXPECT_EQ(
        linesStartingWith(log, "[VfxDatabase] Could not load SFX file "),
        (std::vector<std::string>{"[VfxDatabase] Could not load SFX file " + kCombat + ": the file cannot be read"}))
        << "a missing file is one line; the others load";
    ASSERT_TRUE(database().getSfx("chime"));
    EXPECT_EQ(database().getSfx("chime")->name, "Menu Chime") << "the ui file is read last";
    EXPECT_EQ(database().getSfx("chime")->category, SfxCategory::ui);
    // The file gives the volume as the integer 1, which is accepted as a number.
    EXPECT_EQ(database().getSfx("bolt")->volume, 1.0);
    EXPECT_EQ(database().getSfx("unknown")->name, "Second Unnamed");
    EXPECT_FALSE(database().getSfx("thunder"));
    EXPECT_EQ(database().sfxCount(), 3u);
    EXPECT_TRUE(log.contains("[VfxDatabase] VFX database initialized: 50 VFX, 3 SFX"));
}

TEST_F(VfxDatabaseTest, ASoundOfTheWrongTypeEndsItsFileButNotTheNext) {
    m_assets.write(kSpells, R"({"sounds": [{"id": "first"}, {"id": "second", "volume": "loud"}, {"id": "third"}]})");
    m_assets.write(kCombat, R"({"sounds": [{"id": "clash"}]})");
    LogCapture log;
    initialize();
    // The strict type check names the second sound, sounds[1], and the file ends there: "first"
    // stays and "third" is never reached.
    EXPECT_EQ(linesStartingWith(log, "[VfxDatabase] Could not load SFX file " + kSpells),
              (std::vector<std::string>{"[VfxDatabase] Could not load SFX file " + kSpells +
                                        ": \"sounds[1].volume\": expected number, found string"}));
    EXPECT_TRUE(database().getSfx("first") && database().getSfx("clash"));
    EXPECT_FALSE(database().getSfx("second") || database().getSfx("third"));
}

// Each broken sample holds a first record that is good, a broken one, and one after it; its
// "refusal" names what the error must say.
TEST_F(VfxDatabaseTest, BrokenSamplesAreRefusedWithAClearErrorKeepingWhatCameBefore) {
    const QDir fails(QString::fromStdString(test::fixturePath("vfx/fail")));
    const auto names = fails.entryList({"*.json"}, QDir::Files, QDir::Name);
    // Without samples the loop would pass while testing nothing.
    ASSERT_FALSE(names.isEmpty());
    for (const auto& name : names) {
        SCOPED_TRACE(name.toStdString());
        const auto text = readWholeFile(fails.filePath(name).toStdString());
        ASSERT_TRUE(text);
        // The sample states its own expected error under an additional top-level key. It must
        // therefore be valid JSON, broken only in the values of its records.
        const auto refusal = Json::parse(*text).value("refusal", std::string());
        ASSERT_FALSE(refusal.empty()) << "the sample names its refusal";
        // The file name decides which loader the sample is written for: "sound_" goes in as the
        // spells file and "effect_" as the projectiles file.
        const bool sound = name.startsWith("sound_");
        ASSERT_TRUE(sound || name.startsWith("effect_"));
        const std::string& path = sound ? kSpells : kProjectiles;

        VfxDatabase::resetForTesting();
        m_assets.write(path, *text);
        LogCapture log;
        initialize();
        // Removed because the next sample may go to the other path, and this one would then fail
        // again beside it.
        m_assets.remove(path);
        const auto failures = linesStartingWith(log, std::string("[VfxDatabase] Could not load ") +
                                                         (sound ? "SFX" : "VFX") + " file " + path);
        ASSERT_EQ(failures.size(), 1u);
        // The whole line is compared, so the refusal in the sample has to be the complete error
        // text.
        EXPECT_EQ(failures[0], std::string("[VfxDatabase] Could not load ") + (sound ? "SFX" : "VFX") + " file " +
                                   path + ": " + refusal);
        if (sound) {
            EXPECT_TRUE(database().getSfx("kept"));
            EXPECT_FALSE(database().getSfx("broken") || database().getSfx("after_the_failure"));
        } else {
            EXPECT_TRUE(database().getVfx("kept"));
            EXPECT_FALSE(database().getVfx("broken") || database().getVfx("after_the_failure"));
        }
        // A broken file does not make the load itself fail: the catalogue counts as initialized
        // and the closing summary is still printed.
        EXPECT_TRUE(database().isInitialized());
        EXPECT_TRUE(log.contains("[VfxDatabase] VFX database initialized: "));
    }
}

// The error of one effect file's text, or nothing when it loads.
std::optional<std::string> effectFileError(const test::TempAssetRoot& assets, const std::string& text) {
    // This runs once for each text, so the catalogue is reset here to make the load happen again.
    VfxDatabase::resetForTesting();
    assets.write(kProjectiles, text);
    LogCapture log;
    runTask(database().initialize());
    const std::string prefix = "[VfxDatabase] Could not load VFX file " + kProjectiles + ": ";
    const auto failures = linesStartingWith(log, prefix);
    if (failures.empty()) {
        return std::nullopt;
    }
    // Without the prefix only the reason is left, in the form in which the hostile cases state
    // theirs.
    return failures[0].substr(prefix.size());
}

TEST_F(VfxDatabaseTest, HostileEffectFileTextsAreRefusedWithTheirError) {
    const std::string valid = R"({"effects": [{"id": "spark", "layers": [{"colors": ["#FF8844FF"]}]}]})";
    // Used as a marker: the shared cases carry this text as their refusal wherever the top level
    // is not an object, and the loop below finds them by it.
    const std::string notObject = "a top level that is not an object adds nothing";
    auto cases = test::commonHostileCases(valid, notObject);
    for (auto& c : cases) {
        // A top level that is not an object contributes nothing and is no error.
        if (c.refusal == notObject) {
            // No refusal means that the text is expected to load without an error line.
            c.refusal = std::nullopt;
        }
    }
    // The document, the effect list and the effect put three levels around the nested arrays, so
    // arrays as deep as the limit of 64 already go beyond it.
    cases.push_back({"a layer list nested past the limit",
                     R"({"effects": [{"layers": )" + test::nestedArrays(kMaxJsonDepth) + "}]}",
                     "JSON nests deeper than 64 levels"});
    test::expectHostileCases(cases, [this](const std::string& text) { return effectFileError(m_assets, text); });
}

} // namespace
} // namespace zd
