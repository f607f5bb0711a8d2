// What the world hands out, as it ships: every item and piece of equipment reads with its own
// reader, what a recipe names exists and some item teaches it, equipment uses only what the match
// applies, and every picture is a glyph of the installed emoji font.

#include "game/sim/headless_match.h"
#include "game/story/ai_deck.h"
#include "game/story/alchemy_recipe.h"
#include "game/story/card_collection.h"
#include "models/manifest_types.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "screens/story/widgets/dialogue_overlay.h"
#include "screens/world/equipment.h"
#include "screens/world/world_alchemy.h"
#include "screens/world/world_map_test_screen_state.h"
#include "screens/world/world_state.h"
#include "services/soul_attack_library.h"
#include "soul_core/soul_sim.h"
#include "support/test_support.h"
#include "widgets/emoji_font.h"

#include <QColor>
#include <QImage>
#include <QRawFont>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
    // Only a mark at the end of the text or before a space counts, so the point in "1.5" is
    // skipped and "Wait... what?" gives 2: the last dot of the run and the question mark. Text
    // with no end mark gives 0.
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((text[i] == '.' || text[i] == '!' || text[i] == '?') && (i + 1 == text.size() || text[i + 1] == ' ')) {
            ++count;
        }
    }
    return count;
}

// Each test gets the asset bundle rooted at the folder of the test executable, so that paths such
// as "assets/items/" are looked up beside it. A test that reads assets without this fixture would
// depend on whatever root was set before.
class ShippedWorldThingsTest : public ::testing::Test {
protected:
    void SetUp() override { AssetBundle::setInstanceRoot(executableFolder()); }
};

// Each file is parsed here on its own as well as through loadItemCatalog, so a failure carries the
// path and the parse error of the file at fault, and the catalog is then checked to hold that same
// id.
TEST_F(ShippedWorldThingsTest, EveryItemFileReadsAndIsDescribedInOneOrTwoSentences) {
    const std::vector<std::string> paths = AssetBundle::instance().list("assets/items/");
    // An empty listing would let the loop below pass without checking anything.
    ASSERT_FALSE(paths.empty());
    const ItemCatalog catalog = test::runTask(loadItemCatalog());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::optional<std::string> text = AssetBundle::instance().loadString(path);
        // The text is dereferenced below, so this has to stop the test and not merely record a
        // failure.
        ASSERT_TRUE(text.has_value());
        ItemDef item;
        // The item is declared beforehand because the macro runs its statement in a block of its
        // own, and the checks below still need the result.
        ASSERT_NO_THROW(item = ItemDef::fromJsonText(*text, path));
        EXPECT_TRUE(isPlainId(item.id)) << item.id;
        // An item with the id "brass_key" has to live in assets/items/brass_key.json. Two files
        // with the same id therefore cannot both pass.
        EXPECT_EQ(path, "assets/items/" + item.id + ".json") << "one file per item, named by its id";
        EXPECT_NE(item.name, "?");
        // A description with no closing mark counts as 0 sentences and fails, just as one with
        // three does.
        const int sentences = sentenceCount(item.description);
        EXPECT_TRUE(sentences == 1 || sentences == 2) << item.description;
        for (const ItemAction& action : item.actions) {
            // Items may offer examining and dropping and no other action; honey_cake is the one
            // exception, and any action passes for it. Another item with a further action has to
            // be added here.
            EXPECT_TRUE(action.id == "examine" || action.id == "drop" || item.id == "honey_cake")
                << "an action that uses the item up: " << action.id;
        }
        EXPECT_TRUE(catalog.contains(item.id));
    }
    // The loop above accepts whatever files it finds, so these ids are pinned by name: deleting or
    // renaming one fails here even when the remaining files all read well.
    for (const char* id : {"health_potion", "coin_pouch", "map_fragment", "soul_tonic", "flow_draught", "warding_charm",
                           "lantern_oil", "moonpetal", "brass_key", "tide_pearl", "honey_cake"}) {
        EXPECT_TRUE(catalog.contains(id)) << id;
    }
    EXPECT_EQ(catalog.at("moonpetal").name, "Pressed Moonpetal");
    // The shipped item with an animated icon: its painted sheet of four frames in one row.
    ASSERT_TRUE(catalog.contains("star_chart"));
    const std::optional<SpriteAnim>& sprite = catalog.at("star_chart").sprite;
    // Both the sprite and its sheet path are optional values that are dereferenced below. The
    // sprite is asserted here, and the sheet is compared with its full path on the next line.
    ASSERT_TRUE(sprite.has_value());
    EXPECT_EQ(sprite->sheet, std::optional<std::string>("assets/world/sprites/star_chart.png"));
    EXPECT_EQ(sprite->frames, 4);
    EXPECT_EQ(sprite->cols, 4);
    EXPECT_EQ(sprite->frameMs, 180);
    // QImage opens a file by its path on disk, so the bundle path is first resolved to a real one.
    const std::optional<std::string> sheetFile = AssetBundle::instance().resolve(*sprite->sheet);
    ASSERT_TRUE(sheetFile.has_value());
    const QImage sheet(QString::fromStdString(*sheetFile));
    // Four frames of 64 by 64 pixels side by side make 256 by 64. An image that could not be read
    // has the size 0 by 0, so a broken picture fails here too.
    EXPECT_EQ(sheet.size(), QSize(4 * 64, 64));
    EXPECT_EQ(catalog.at("brass_key").name, "Old Brass Key");
}

// Recipes and the items that teach them are checked in both directions: the first loop goes from
// each recipe to its teacher, the second from each teaching item back to a recipe.
TEST_F(ShippedWorldThingsTest, EveryRecipeCostsTableMaterialsMakesSomethingKnownAndIsTaughtByAnItem) {
    const auto recipes = test::runTask(loadRecipeCatalog());
    const ItemCatalog items = test::runTask(loadItemCatalog());
    // The number is pinned, so adding or removing a recipe means changing it here as well.
    EXPECT_EQ(recipes.size(), 8U);
    for (const auto& [id, recipe] : recipes) {
        SCOPED_TRACE(id);
        // Each material a recipe asks for must be in the alchemy table, and in a positive amount,
        // since a cost of 0 would name a material without using it.
        for (const auto& [material, amount] : recipe.cost) {
            EXPECT_NE(findAlchemyMaterial(material), nullptr) << material;
            EXPECT_GT(amount, 0);
        }
        const std::string& kind = recipe.output.kind;
        EXPECT_TRUE(kind == "card" || kind == "item" || kind == "material") << kind;
        // The kind decides which table the output id is looked up in: items in the item catalog,
        // materials in the alchemy table.
        if (kind == "item") {
            EXPECT_TRUE(items.contains(recipe.output.id)) << recipe.output.id;
        }
        if (kind == "material") {
            EXPECT_NE(findAlchemyMaterial(recipe.output.id), nullptr) << recipe.output.id;
        }
        // The teacher's id is the recipe's id with "recipe_" in front. A recipe whose own id
        // already starts that way, say "recipe_x", is taught by "recipe_recipe_x". The last recipe
        // test in this suite relies on the same doubling.
        const auto teacher = items.find("recipe_" + id);
        ASSERT_NE(teacher, items.end());
        EXPECT_EQ(teacher->second.grantsRecipe, std::optional<std::string>(id));
        EXPECT_EQ(teacher->second.name, "Recipe: " + recipe.name);
        EXPECT_EQ(teacher->second.icon, "📜");
    }
    // An item that teaches a recipe under some other id escapes the loop above, so here the recipe
    // each teaching item names is looked up.
    for (const auto& [id, item] : items) {
        if (item.grantsRecipe) {
            EXPECT_TRUE(recipes.contains(*item.grantsRecipe)) << id << " teaches " << *item.grantsRecipe;
        }
    }
}

TEST_F(ShippedWorldThingsTest, EquipmentUsesOnlyStatsAndPassivesTheMatchApplies) {
    // These two sets are the test's own list of what equipment may use. A new stat or passive has
    // to be added here before a shipped piece can carry it.
    const std::set<std::string> plainStats = {"hp", "mana", "atk", "def", "speed", "move", "visionRange"};
    const std::set<std::string> passives = {"first_strike", "double_strike", "lifesteal",
                                            "hover",        "flying",        "immunity"};
    // A stat passes if it is in the plain list, or if it is the name of a manifest followed by
    // "Atk" or "Def". For "fireAtk" the part "fire" is looked up in kManifests. The case of the
    // letters matters, and "Atk" alone fails because nothing would be left for the manifest.
    auto applied = [&plainStats](const std::string& stat) {
        if (plainStats.contains(stat)) {
            return true;
        }
        for (const char* suffix : {"Atk", "Def"}) {
            const std::string tail(suffix);
            if (stat.size() > tail.size() && stat.ends_with(tail)) {
                const std::string manifest = stat.substr(0, stat.size() - tail.size());
                // The answer is final here, without trying the other suffix, because no text can
                // end in both.
                return std::find(kManifests.begin(), kManifests.end(), manifest) != kManifests.end();
            }
        }
        return false;
    };
    const EquipmentCatalog catalog = readEquipmentCatalog(AssetBundle::instance());
    // Comparing the counts catches a file that did not make it into the catalog, and also two
    // files that share one id and so fill one entry.
    EXPECT_EQ(catalog.size(), AssetBundle::instance().list("assets/equipment/").size()) << "every file reads";
    const WorldState fresh = WorldState::fresh();
    for (const std::string& owned : fresh.ownedEquipment) {
        EXPECT_TRUE(catalog.contains(owned)) << owned;
    }
    // Together with the loop above, equal sizes mean that a fresh world owns exactly the pieces
    // that ship, as long as its list repeats no id. A new equipment file therefore also needs an
    // entry in the fresh state.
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
    // The raw font answers for one font file alone, with no fallback to other fonts, so a picture
    // that some other installed font could draw still fails.
    const QRawFont emoji = QRawFont::fromFont(emojiFont(32));
    ASSERT_TRUE(emoji.isValid());
    // If the emoji font is not installed, Qt may hand back another family. Asserting the name
    // keeps the glyph checks below from running against the wrong font.
    ASSERT_TRUE(emoji.familyName().contains("Emoji")) << emoji.familyName().toStdString();
    // The text is split into whole code points, because emoji above U+FFFF take two UTF-16 units
    // and half of such a pair is no character to look up. The scroll 📜, for one, is the single
    // code point U+1F4DC.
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
    // Pictures come from three places, the items, the equipment and the alchemy materials, and all
    // go through the same check. The id is passed along so that a failure names its owner.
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

TEST_F(ShippedWorldThingsTest, TheWorldsDuelOpponentsTalkAndPayInThingsThatExist) {
    std::string error;
    const auto cards = HeadlessCardSet::load(AssetBundle::instance(), &error);
    ASSERT_TRUE(cards) << error;
    // The ids are gathered into a set once, so each card drop below is a plain lookup.
    std::set<std::string> cardIds;
    for (const auto& card : cards->all()) {
        cardIds.insert(card->id);
    }
    const auto decks = test::runTask(loadAiDeckCatalog());
    const ItemCatalog items = test::runTask(loadItemCatalog());
    struct Expected {
        const char* id;
        int64_t level;
        double modifier;
        int64_t exp;
    };
    // The expected experience fits 50 per level times the modifier: 3 x 50 x 1.0 = 150, and 5 x 50
    // x 1.25 = 312.5, which is expected as 313. Changing a deck's level or modifier means working
    // out its figure anew.
    for (const Expected& e : std::vector<Expected>{
             {"hearth_scout", 1, 1.0, 50}, {"whisperwood_warden", 3, 1.0, 150}, {"dockside_sharper", 5, 1.25, 313}}) {
        SCOPED_TRACE(e.id);
        const AiDeck* deck = decks.find(e.id);
        ASSERT_NE(deck, nullptr) << "the file reads";
        EXPECT_TRUE(isPlainId(deck->id));
        EXPECT_EQ(deck->duelLevel, e.level);
        EXPECT_DOUBLE_EQ(deck->bonusExpModifier, e.modifier);
        EXPECT_EQ(WorldMapTestScreenState::_duelExp(*deck), e.exp);
        // The personality is optional in a deck but required of these three, and it has to name an
        // existing file in the personalities folder.
        ASSERT_TRUE(deck->personality);
        EXPECT_TRUE(AssetBundle::instance().exists("assets/ai_personalities/" + *deck->personality + ".json"));
        EXPECT_FALSE(deck->battleBeats.empty());
        ASSERT_TRUE(deck->postBattleBeats);
        EXPECT_FALSE(deck->postBattleBeats->victory.empty());
        EXPECT_FALSE(deck->postBattleBeats->defeat.empty());
        ASSERT_TRUE(deck->rewards);
        EXPECT_GT(deck->rewards->money, 0);
        // An empty drop list passes here and in the loop for cards; what must hold is that each id
        // that is listed exists.
        for (const DuelDrop& drop : deck->rewards->items) {
            EXPECT_TRUE(items.contains(drop.id)) << drop.id;
        }
        for (const DuelDrop& drop : deck->rewards->cards) {
            EXPECT_TRUE(cardIds.contains(drop.id)) << drop.id;
        }
    }
    const AiDeck* first = decks.find("hearth_scout");
    ASSERT_TRUE(first && first->rewards);
    // Comparing a list of pairs pins the order and the chances as well as the ids. Both 1.0 and
    // 0.5 are exact in binary, so plain equality works on them.
    std::vector<std::pair<std::string, double>> drops;
    for (const DuelDrop& drop : first->rewards->items) {
        drops.emplace_back(drop.id, drop.chance);
    }
    EXPECT_EQ(drops, (std::vector<std::pair<std::string, double>>{{"coin_pouch", 1.0}, {"moonpetal", 0.5}}));
    EXPECT_EQ(first->rewards->money, 20);
    // Each person speaks over their duel as themselves, stepping in at the left first, so their
    // card of their own colour stands beside the board's banners and not over them.
    for (const auto& [deckId, person] : std::vector<std::pair<std::string, std::string>>{
             {"hearth_scout", "brannoc"}, {"whisperwood_warden", "warden"}, {"dockside_sharper", "sharper"}}) {
        SCOPED_TRACE(deckId);
        const AiDeck* deck = decks.find(deckId);
        ASSERT_NE(deck, nullptr);
        // The colour stands in for the portrait: a person who comes out in this grey has none of
        // their own.
        EXPECT_NE(CharacterPortrait::characterColor(QString::fromStdString(person)), QColor(0xFF9E9E9E))
            << "the grey of a portrait nobody drew";
        // The beats of the fight and of both endings are gathered into one list, so that the same
        // opening and speaker rules apply to all of them. The pointers stay good because the deck
        // catalog lives until the end of the test.
        std::vector<const StoryBeatList*> lists;
        for (const auto& beat : deck->battleBeats) {
            lists.push_back(&beat->beats);
        }
        ASSERT_TRUE(deck->postBattleBeats);
        lists.push_back(&deck->postBattleBeats->victory);
        lists.push_back(&deck->postBattleBeats->defeat);
        for (const StoryBeatList* list : lists) {
            // The first beat is read right after this, so an empty list must end the test here.
            ASSERT_FALSE(list->empty());
            const StoryBeatPtr& enter = *list->begin();
            EXPECT_EQ(enter->type, BeatType::characterEnter);
            EXPECT_EQ(enter->character, std::optional<std::string>(person));
            EXPECT_EQ(enter->position, std::optional<std::string>("left"));
            // Only dialogue beats are held to the speaker; beats of other types may appear
            // anywhere after the entrance.
            for (const StoryBeatPtr& beat : *list) {
                if (beat->type == BeatType::dialogue) {
                    EXPECT_EQ(beat->speaker, std::optional<std::string>(person)) << beat->text.value_or("");
                }
            }
        }
    }
}

// The test adds up what three copies of one card break down into, then looks for at least one
// shipped recipe that this sum covers.
TEST_F(ShippedWorldThingsTest, ThreeStarterFootmenPayForARecipe) {
    std::string error;
    const auto cards = HeadlessCardSet::load(AssetBundle::instance(), &error);
    ASSERT_TRUE(cards) << error;
    CardModelPtr footman;
    // The card is found by its display name, so renaming it in the card data fails the check below
    // the loop.
    for (const auto& card : cards->all()) {
        if (card->name == "Grave Footman") {
            footman = card;
        }
    }
    ASSERT_NE(footman, nullptr);
    std::map<std::string, int64_t> held;
    for (int copy = 0; copy < 3; ++copy) {
        for (const auto& [material, amount] : disenchantYield(*footman)) {
            held[material] += amount;
        }
    }
    // The whole map is compared, so an additional material fails as surely as a wrong amount. This
    // has to come before the recipe loop, because reading held[material] there adds a zero entry
    // for each material not yet in the map.
    EXPECT_EQ(held, (std::map<std::string, int64_t>{{"arcane_dust", 3}, {"void_essence", 3}}));
    bool affordable = false;
    for (const auto& [id, recipe] : test::runTask(loadRecipeCatalog())) {
        // A recipe counts as covered until one material falls short. A material that was never
        // held reads as 0 and so fails any positive amount.
        bool covered = true;
        for (const auto& [material, amount] : recipe.cost) {
            covered = covered && held[material] >= amount;
        }
        affordable = affordable || covered;
    }
    EXPECT_TRUE(affordable);
}

// What the first zone teaches can be brewed from the starter collection: every material of such
// a recipe comes from breaking down a starter card that is not the champion, the castle or the
// relic, or from another recipe the zone teaches that can be brewed so.
TEST_F(ShippedWorldThingsTest, TheFirstZonesRecipesArePaidFromTheStarterCards) {
    std::string error;
    const auto cards = HeadlessCardSet::load(AssetBundle::instance(), &error);
    ASSERT_TRUE(cards) << error;
    // This holds names and no amounts: the test shows that each material can be had at all, not
    // how many cards it takes.
    std::set<std::string> yielded;
    for (const auto& [id, count] : CardCollection::fresh().cards) {
        // Cards the collection lists with no copies are passed over, as are the champion, castle
        // and relic, which are told apart by the start of their ids.
        if (count <= 0 || id.starts_with("hero_") || id.starts_with("castle_") || id.starts_with("relic_")) {
            continue;
        }
        for (const auto& card : cards->all()) {
            if (card->id == id) {
                for (const auto& [material, amount] : disenchantYield(*card)) {
                    yielded.insert(material);
                }
            }
        }
    }
    ASSERT_FALSE(yielded.empty());
    const std::optional<std::string> zone = AssetBundle::instance().loadString("assets/world_maps/earth.json");
    ASSERT_TRUE(zone.has_value());
    std::vector<std::string> taught;
    // A missing key falls back to an empty list, object or text, so an object with no effect, or
    // with an effect that gives no item, ends up as "" and is skipped by the prefix check.
    for (const Json& object : Json::parse(*zone).value("objects", Json::array())) {
        const std::string item = object.value("effect", Json::object()).value("item", "");
        if (item.starts_with("recipe_recipe_")) {
            // Cutting the first "recipe_" off the item's id leaves the recipe's id:
            // "recipe_recipe_x" becomes "recipe_x".
            taught.push_back(item.substr(std::string("recipe_").size()));
        }
    }
    ASSERT_FALSE(taught.empty()) << "the first zone teaches no recipe";
    const auto recipes = test::runTask(loadRecipeCatalog());
    // Recipes the zone teaches may pay for one another: brewed ones add their output.
    std::set<std::string> open(taught.begin(), taught.end());
    // Passes repeat until one of them brews nothing new. If recipe A needs what B makes and A
    // comes first in the set, the first pass leaves A and brews B, and the second pass finds A
    // paid. The loop ends because each further pass requires that the one before removed a recipe.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = open.begin(); it != open.end();) {
            const AlchemyRecipe* recipe = recipes.find(*it);
            ASSERT_NE(recipe, nullptr) << *it;
            const bool paid = std::all_of(recipe->cost.begin(), recipe->cost.end(),
                                          [&](const auto& entry) { return yielded.contains(entry.first); });
            if (!paid) {
                ++it;
                continue;
            }
            // The output joins the names at once, so recipes later in the same pass can already
            // use it.
            yielded.insert(recipe->output.id);
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns;
            // that is why the step is not in the loop header.
            it = open.erase(it);
            grew = true;
        }
    }
    // The message is built only on failure, when the set still holds a recipe, so begin() is not
    // dereferenced on an empty set.
    EXPECT_TRUE(open.empty()) << *open.begin() << " needs a material the starter cards never give";
}

TEST_F(ShippedWorldThingsTest, AWorldAttackLeftUnsteeredEndsWithinItsLength) {
    // Clearing the cache first keeps definitions loaded by an earlier test in the same process out
    // of this one, and clearing it at the end does the same for later tests.
    SoulAttackLibrary::clearCache();
    const std::vector<std::string> ids = test::runTask(SoulAttackLibrary::ids());
    struct Expected {
        const char* id;
        double lengthSec;
        const char* rewardVar;
    };
    for (const Expected& e :
         std::vector<Expected>{{"world_wisp_vigil", 8, "wisp_grazes"}, {"world_thornlight", 15, "thorn_grazes"}}) {
        SCOPED_TRACE(e.id);
        EXPECT_NE(std::find(ids.begin(), ids.end(), e.id), ids.end()) << "listed at the folder's top";
        const auto def = test::runTask(SoulAttackLibrary::load(e.id));
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->graze.rewardVar, std::optional<std::string>(e.rewardVar));
        EXPECT_EQ(def->music, "soul_duel");
        double length = 0;
        // The length of an attack is the sum of its phases, and it may differ from the table by up
        // to one second.
        for (const auto& phase : def->phases) {
            length += phase.durationSec;
        }
        EXPECT_NEAR(length, e.lengthSec, 1.0);
        // The event callback does nothing, because the test reads only the simulation's result.
        SoulSim sim(
            *def, 20, [](const SoulSimEvent&) {}, false, 0, 20);
        const double frame = 1.0 / 60.0;
        double elapsed = 0;
        // Time moves in fixed steps of a sixtieth of a second, and the loop gives up one second
        // past the expected length. For the 8 second attack that is about 540 ticks, so an attack
        // that never ends fails the test without hanging it.
        while (!sim.result && elapsed < e.lengthSec + 1.0) {
            // An empty input on every tick is what leaves the soul unsteered.
            sim.tick(SoulInput{}, frame);
            elapsed += frame;
        }
        ASSERT_TRUE(sim.result.has_value()) << "still running after " << elapsed << " s";
        // Surviving to the end and dying on the way are both fine, since the test is about the
        // attack ending. Any other outcome fails and is printed.
        EXPECT_TRUE(sim.result->outcome == SoulOutcome::survived || sim.result->outcome == SoulOutcome::died)
            << sim.result->toString();
    }
    SoulAttackLibrary::clearCache();
}

} // namespace
} // namespace zd
