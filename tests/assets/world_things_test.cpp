// What the world hands out, as it ships: every item and piece of equipment reads with its own
// reader, what a recipe names exists and some item teaches it, equipment uses only what the match
// applies, and every picture is a glyph of the installed emoji font.

#include "game/story/alchemy_recipe.h"
#include "models/manifest_types.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "screens/world/equipment.h"
#include "screens/world/world_alchemy.h"
#include "screens/world/world_state.h"
#include "support/test_support.h"
#include "widgets/emoji_font.h"

#include <QRawFont>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

// Effects name things in word characters only.
bool isPlainId(const std::string& id) { return std::regex_match(id, std::regex("[A-Za-z0-9_]+")); }

// Sentences: runs of text ending in ".", "!" or "?".
int sentenceCount(const std::string& text) {
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((text[i] == '.' || text[i] == '!' || text[i] == '?') && (i + 1 == text.size() || text[i + 1] == ' ')) {
            ++count;
        }
    }
    return count;
}

class ShippedWorldThingsTest : public ::testing::Test {
protected:
    void SetUp() override { AssetBundle::setInstanceRoot(executableFolder()); }
};

TEST_F(ShippedWorldThingsTest, EveryItemFileReadsAndIsDescribedInOneOrTwoSentences) {
    const std::vector<std::string> paths = AssetBundle::instance().list("assets/items/");
    ASSERT_FALSE(paths.empty());
    const ItemCatalog catalog = test::runTask(loadItemCatalog());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::optional<std::string> text = AssetBundle::instance().loadString(path);
        ASSERT_TRUE(text.has_value());
        ItemDef item;
        ASSERT_NO_THROW(item = ItemDef::fromJsonText(*text, path));
        EXPECT_TRUE(isPlainId(item.id)) << item.id;
        EXPECT_EQ(path, "assets/items/" + item.id + ".json") << "one file per item, named by its id";
        EXPECT_NE(item.name, "?");
        const int sentences = sentenceCount(item.description);
        EXPECT_TRUE(sentences == 1 || sentences == 2) << item.description;
        for (const ItemAction& action : item.actions) {
            EXPECT_TRUE(action.id == "examine" || action.id == "drop" || item.id == "honey_cake")
                << "an action that uses the item up: " << action.id;
        }
        EXPECT_TRUE(catalog.contains(item.id));
    }
    for (const char* id : {"health_potion", "coin_pouch", "map_fragment", "soul_tonic", "flow_draught", "warding_charm",
                           "lantern_oil", "moonpetal", "brass_key", "tide_pearl", "honey_cake"}) {
        EXPECT_TRUE(catalog.contains(id)) << id;
    }
    EXPECT_EQ(catalog.at("moonpetal").name, "Pressed Moonpetal");
    EXPECT_EQ(catalog.at("brass_key").name, "Old Brass Key");
}

TEST_F(ShippedWorldThingsTest, EveryRecipeCostsTableMaterialsMakesSomethingKnownAndIsTaughtByAnItem) {
    const auto recipes = test::runTask(loadRecipeCatalog());
    const ItemCatalog items = test::runTask(loadItemCatalog());
    EXPECT_EQ(recipes.size(), 8U);
    for (const auto& [id, recipe] : recipes) {
        SCOPED_TRACE(id);
        for (const auto& [material, amount] : recipe.cost) {
            EXPECT_NE(findAlchemyMaterial(material), nullptr) << material;
            EXPECT_GT(amount, 0);
        }
        const std::string& kind = recipe.output.kind;
        EXPECT_TRUE(kind == "card" || kind == "item" || kind == "material") << kind;
        if (kind == "item") {
            EXPECT_TRUE(items.contains(recipe.output.id)) << recipe.output.id;
        }
        if (kind == "material") {
            EXPECT_NE(findAlchemyMaterial(recipe.output.id), nullptr) << recipe.output.id;
        }
        const auto teacher = items.find("recipe_" + id);
        ASSERT_NE(teacher, items.end());
        EXPECT_EQ(teacher->second.grantsRecipe, std::optional<std::string>(id));
        EXPECT_EQ(teacher->second.name, "Recipe: " + recipe.name);
        EXPECT_EQ(teacher->second.icon, "📜");
    }
    for (const auto& [id, item] : items) {
        if (item.grantsRecipe) {
            EXPECT_TRUE(recipes.contains(*item.grantsRecipe)) << id << " teaches " << *item.grantsRecipe;
        }
    }
}

TEST_F(ShippedWorldThingsTest, EquipmentUsesOnlyStatsAndPassivesTheMatchApplies) {
    const std::set<std::string> plainStats = {"hp", "mana", "atk", "def", "speed", "move", "visionRange"};
    const std::set<std::string> passives = {"first_strike", "double_strike", "lifesteal",
                                            "hover",        "flying",        "immunity"};
    auto applied = [&plainStats](const std::string& stat) {
        if (plainStats.contains(stat)) {
            return true;
        }
        for (const char* suffix : {"Atk", "Def"}) {
            const std::string tail(suffix);
            if (stat.size() > tail.size() && stat.ends_with(tail)) {
                const std::string manifest = stat.substr(0, stat.size() - tail.size());
                return std::find(kManifests.begin(), kManifests.end(), manifest) != kManifests.end();
            }
        }
        return false;
    };
    const EquipmentCatalog catalog = readEquipmentCatalog(AssetBundle::instance());
    EXPECT_EQ(catalog.size(), AssetBundle::instance().list("assets/equipment/").size()) << "every file reads";
    const WorldState fresh = WorldState::fresh();
    for (const std::string& owned : fresh.ownedEquipment) {
        EXPECT_TRUE(catalog.contains(owned)) << owned;
    }
    EXPECT_EQ(catalog.size(), fresh.ownedEquipment.size()) << "no effect grants equipment";
    for (const auto& [id, piece] : catalog) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(isPlainId(id));
        for (const auto& [stat, amount] : piece.statMods) {
            EXPECT_TRUE(applied(stat)) << stat;
        }
        for (const std::string& ability : piece.grantedAbilities) {
            EXPECT_TRUE(passives.contains(ability)) << ability;
        }
    }
}

TEST_F(ShippedWorldThingsTest, EveryPictureIsAGlyphOfTheEmojiFont) {
    const QRawFont emoji = QRawFont::fromFont(emojiFont(32));
    ASSERT_TRUE(emoji.isValid());
    ASSERT_TRUE(emoji.familyName().contains("Emoji")) << emoji.familyName().toStdString();
    auto check = [&emoji](const std::string& owner, const std::string& icon) {
        const QString text = QString::fromStdString(icon);
        EXPECT_FALSE(text.isEmpty()) << owner;
        for (const char32_t code : text.toUcs4()) {
            // The emoji presentation selector and the joiner are no glyphs of their own.
            if (code == 0xFE0F || code == 0x200D) {
                continue;
            }
            EXPECT_TRUE(emoji.supportsCharacter(static_cast<uint>(code)))
                << owner << ": U+" << std::hex << static_cast<uint32_t>(code);
        }
    };
    for (const auto& [id, item] : test::runTask(loadItemCatalog())) {
        check(id, item.icon);
    }
    for (const auto& [id, piece] : readEquipmentCatalog(AssetBundle::instance())) {
        check(id, piece.icon);
    }
    for (const MaterialDef& material : alchemyMaterials()) {
        check(material.id, material.icon);
    }
}

} // namespace
} // namespace zd
