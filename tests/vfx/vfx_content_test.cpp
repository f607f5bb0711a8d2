/*
 * Checks the effect files that ship with the game against the built-in effects and against the
 * cards that refer to them. The fixture loads the real catalogue afresh for each test and keeps
 * the log of that load, because a file that fails to load shows up there as a line. The tests read
 * that log, look up the ids wanted by name or by a card, and parse the effect files directly,
 * since the loaded catalogue no longer shows which file definitions a built-in effect replaced.
 */
#include "vfx/vfx_database.h"

#include "platform/asset_bundle.h"
#include "platform/log.h"
#include "support/test_support.h"
#include "vfx/vfx_built_in_effects.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using Json = nlohmann::ordered_json;

// Effects the engine plays by name that no built-in effect provides.
const std::vector<std::string> kPlayedByName = {
    "summon_default",    "death_fade",          "level_up_white",      "level_up_black",   "level_up_neutral",
    "flow_gain_sparkle", "heal_burst",          "explosion_fire",      "explosion_shadow", "equipment_equip",
    "summon_structure",  "summon_portal_black", "divine_intervention", "buff_apply",       "buff_light",
    "buff_hp_glow",      "debuff_apply",        "shield_apply",        "cleanse_light",    "dispel_dark",
    "unit_death",        "meteor_impact",       "lightning_burst",     "fire_nova_impact", "burst_plague_storm",
    "holy_barrier",      "sacrifice_unit",      "heal_pulse"};

// Every effect id a card file names: the text under any key that speaks of an effect
// ("vfx_apply", "impact_vfx_id", "vfx_id", ...), and the attack effect of each attack type.
void collectCardEffectIds(const Json& value, std::set<std::string>& ids) {
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            // The key matches on "vfx" anywhere in it, in lower case only, so new keys of that
            // kind are picked up without a list to maintain.
            if (item.is_string() && key.find("vfx") != std::string::npos) {
                ids.insert(item.get<std::string>());
            } else if (item.is_string() && (key == "projectile_attack_type" || key == "melee_attack_type")) {
                // A "projectile_attack_type" of "fire_bolt" asks for the effect
                // "attack_fire_bolt".
                ids.insert("attack_" + item.get<std::string>());
            }
            // Strings and numbers end the recursion here, being neither object nor array.
            collectCardEffectIds(item, ids);
        }
    } else if (value.is_array()) {
        for (const auto& item : value) {
            collectCardEffectIds(item, ids);
        }
    }
}

class ShippedVfxContent : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset has to come first, because initialize does nothing on a catalogue that is
        // already filled.
        VfxDatabase::resetForTesting();
        LogCapture log;
        test::runTask(VfxDatabase::instance().initialize());
        // Copied out because the capture is local to this function while the tests read the lines
        // later.
        m_lines = log.lines();
    }
    void TearDown() override { VfxDatabase::resetForTesting(); }

    // The effects as the shipped files define them, before the built-ins are added.
    static std::vector<Json> fileEffects() {
        std::vector<Json> effects;
        for (const char* path : VfxDatabase::kEffectFiles) {
            const auto text = AssetBundle::instance().loadString(path);
            // EXPECT is used because ASSERT cannot stand in a function that returns a value; the
            // remaining files are still read.
            EXPECT_TRUE(text) << path;
            if (text) {
                const Json document = Json::parse(*text);
                for (const auto& effect : document.at("effects")) {
                    effects.push_back(effect);
                }
            }
        }
        return effects;
    }

    std::vector<std::string> m_lines;
};

TEST_F(ShippedVfxContent, EveryEffectFileLoadsWhole) {
    for (const auto& line : m_lines) {
        EXPECT_EQ(line.find("Could not load VFX file"), std::string::npos) << line;
    }
    // The built-in effects alone make 50, so only a larger count shows that the files added
    // effects of their own.
    EXPECT_GT(VfxDatabase::instance().allVfx().size(), 50u);
}

TEST_F(ShippedVfxContent, EveryEffectPlayedByNameOrReachedByACardIsThere) {
    std::set<std::string> wanted(kPlayedByName.begin(), kPlayedByName.end());
    // The attack effects of a unit without an attack type of its own.
    wanted.insert({"attack_generic", "attack_slash"});
    // Kept apart from the wanted set so that the check on the walk below sees only ids that came
    // from cards.
    std::set<std::string> fromCards;
    const auto cards = AssetBundle::instance().list("assets/cards/");
    // An empty listing would let the loop below pass without reading a card.
    ASSERT_FALSE(cards.empty());
    for (const auto& path : cards) {
        // The length test keeps size() - 5 from wrapping around on a shorter path.
        if (path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0) {
            collectCardEffectIds(Json::parse(*AssetBundle::instance().loadString(path)), fromCards);
        }
    }
    EXPECT_TRUE(fromCards.count("attack_fire_bolt") && fromCards.count("sunblade_slash") &&
                fromCards.count("curse_apply"))
        << "the walk reaches attack types, item configurations and effect values";
    wanted.insert(fromCards.begin(), fromCards.end());
    for (const auto& id : wanted) {
        EXPECT_TRUE(VfxDatabase::instance().getVfx(id)) << id;
    }
}

TEST_F(ShippedVfxContent, FileEffectsAreWholeOwnEffectsWithSoundsThatExist) {
    // A built-in effect replaces a file's, so a file defining one would never be seen; the
    // generic three are the exception.
    std::vector<VfxDefinition> replacing = {builtin_vfx::darkBoltEffect(), builtin_vfx::holyLightEffect(),
                                            builtin_vfx::shadowNovaEffect()};
    for (auto family : {builtin_vfx::attackEffects, builtin_vfx::summonEffects, builtin_vfx::socketTriggerEffects,
                        builtin_vfx::combatFeedbackEffects, builtin_vfx::battleAbilityEffects}) {
        const auto effects = family();
        replacing.insert(replacing.end(), effects.begin(), effects.end());
    }
    // 47 is the 50 built-in effects less the generic three, so this number has to move when one of
    // the families gains or loses an effect.
    ASSERT_EQ(replacing.size(), 47u);
    std::set<std::string> builtIn;
    std::set<std::string> soundsOfBuiltIns;
    for (const auto& definition : replacing) {
        builtIn.insert(definition.id);
        for (const auto& layer : definition.layers) {
            if (layer.sfx_id) {
                soundsOfBuiltIns.insert(*layer.sfx_id);
            }
        }
    }
    std::set<std::string> seen;
    for (const auto& json : fileEffects()) {
        const auto effect = VfxDefinition::fromJson(json);
        SCOPED_TRACE(effect.id);
        // The second member is false when this id was already given, whether by an earlier file or
        // by the same one.
        EXPECT_TRUE(seen.insert(effect.id).second) << "defined twice";
        EXPECT_FALSE(builtIn.count(effect.id)) << "a built-in effect hides it";
        EXPECT_NE(effect.name, "Unknown Effect");
        EXPECT_TRUE(effect.description);
        EXPECT_FALSE(effect.tags.empty());
        EXPECT_FALSE(effect.layers.empty());
        EXPECT_LE(effect.calculatedDuration(), 2.0) << "effects stay short so play is not held up";
        for (const auto& layer : effect.layers) {
            EXPECT_FALSE(layer.colors.empty()) << layer.id;
            if (layer.sfx_id) {
                // A file effect may use only sounds that a built-in layer names, so a new sound id
                // in a file fails here until a built-in effect uses it too.
                EXPECT_TRUE(soundsOfBuiltIns.count(*layer.sfx_id)) << layer.id << " plays " << *layer.sfx_id;
            }
        }
        // Effects that fly from one cell to another say so.
        bool flies = false;
        for (const auto& layer : effect.layers) {
            flies = flies || layer.category == VfxCategory::projectile || layer.category == VfxCategory::beam;
        }
        // The equality works both ways: a flying effect must require a source, and one that stays
        // in its cell must not.
        EXPECT_EQ(effect.requires_source, flies);
    }
}

} // namespace
} // namespace zd
