/*
 * Checks the whole card record: reading it, writing it back, rejecting broken input and answering
 * questions about the card. The larger tests use fixture files, and the smaller ones add a key or
 * two to a minimal valid card. Reading comes first in each test, because the predicates and
 * getters work on the parsed record and combine several of its fields, such as type, marks, stats
 * and effects.
 */
#include "models/card_model.h"

#include "platform/files.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace zd {
namespace {

Json loadFixture(const std::string& relative) {
    QFile file(QString::fromStdString(test::fixturePath(relative)));
    // A file that cannot be opened is reported by name; the parse of its empty text then throws
    // and ends the test.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
    return Json::parse(file.readAll().toStdString());
}

// The smallest readable card, to which each test adds its own keys.
Json minimalCard() {
    return Json::parse(R"({"id": "c1", "name": "Card", "type": "spell", "karma": "neutral", "cost": 1,
                           "rarity": "common", "effects": [], "description": "d", "card_number": "C01/001"})");
}

// Sets one key on a fresh minimal card, either replacing a value it has, like the cost, or adding
// a new one, like the suit.
CardModel readWith(const std::string& key, const Json& value) {
    Json json = minimalCard();
    json[key] = value;
    return CardModel::fromJson(json);
}

TEST(CardModelJson, ReadWriteReadGivesEqualCardWithoutUnknownKeys) {
    const Json input = loadFixture("card_json/full_card.json");
    const CardModel card = CardModel::fromJson(input);
    const Json written = card.toJson();
    // A second pass through the reader shows that nothing the record holds is lost in writing.
    // Comparing only the input with the output would not work, since unknown keys are dropped and
    // absent ones are added.
    const CardModel again = CardModel::fromJson(written);
    EXPECT_EQ(card, again);
    EXPECT_EQ(written, again.toJson());

    // Unknown keys are dropped at each level checked: the card, its stats and its effects.
    EXPECT_FALSE(written.contains("unknown_top_level"));
    EXPECT_FALSE(written["stats"].contains("some_unknown_stat"));
    EXPECT_FALSE(written["effects"][0].contains("unknown_effect_key"));

    // Every key of each record is written, in declaration order, empty fields as null.
    ASSERT_EQ(written.size(), 30u);
    EXPECT_EQ(written.begin().key(), "id");
    // The first key, the last key and the count pin down the layout. Adding a field to the card,
    // its stats or an effect changes the matching count in this test.
    EXPECT_EQ((--written.end()).key(), "trap_config");
    EXPECT_TRUE(written["lore"].is_null());
    EXPECT_EQ(written["stats"].size(), 68u);
    EXPECT_EQ(written["stats"].begin().key(), "atk");
    EXPECT_EQ((--written["stats"].end()).key(), "maximumMana");
    EXPECT_EQ(written["effects"][0].size(), 36u);
    EXPECT_EQ(written["effects"][0]["description"], "");
    EXPECT_EQ(written["stats"]["manifestAttackConfigs"]["slash"].size(), 4u);
    EXPECT_EQ(written["socket_config"], Json::parse(R"({"one_shot": true, "speed": 2,
                                                        "triggers_per_turn": null, "ignition_cost": null})"));
}

TEST(CardModelJson, KeepsDocumentOrderOfRawObjectsAndMaps) {
    const CardModel card = CardModel::fromJson(loadFixture("card_json/full_card.json"));
    ASSERT_TRUE(card.special_condition);
    // Sorted keys would put "alpha" first; finding "zeta" there shows that the order of the
    // document survives.
    EXPECT_EQ(card.special_condition->dump(), R"({"zeta":1,"alpha":[1,2]})");
    EXPECT_EQ(card.effects[0].value_map->begin().key(), "z");
    const auto& position = *card.effects[0].vfx->custom_position;
    ASSERT_EQ(position.size(), 2u);
    // The same holds for typed maps: "y" comes before "x" because the fixture lists it first.
    EXPECT_EQ(position.entries()[0].first, "y");
    EXPECT_EQ(card.stats->manifestAttackConfigs->entries()[0].first, "slash");
    EXPECT_EQ(card.toJson()["stats"]["manifestAttackConfigs"].begin().key(), "slash");
}

TEST(CardModelJson, ReadsValuesByTheConventions) {
    const CardModel card = CardModel::fromJson(loadFixture("card_json/full_card.json"));
    EXPECT_EQ(card.cost, 3);
    EXPECT_EQ(card.stats->hp, 9);
    EXPECT_EQ(card.effects[0].stat_mods->stat_changes.find("fireAtk") != nullptr, true);
    EXPECT_EQ(*card.effects[0].stat_mods->stat_changes.find("fireAtk"), 2);
    // Effects nest, and the reader follows them down: this value sits two chained levels below the
    // first effect.
    EXPECT_EQ(card.effects[0].chained_effects->at(0).chained_effects->at(0).int_value, 1);
    EXPECT_EQ(*card.effects[0].vfx->custom_position->find("x"), 1.0);

    // Fractions are cut toward zero, not rounded down: 2.9 gives 2, and -2.9 gives -2 where
    // rounding down would give -3.
    EXPECT_EQ(readWith("cost", 2.9).cost, 2);
    EXPECT_EQ(readWith("cost", -2.9).cost, -2);
    EXPECT_EQ(readWith("cost", -4).cost, -4); // values are not range-checked by the reader
    EXPECT_EQ(readWith("effects", Json::array()).effects.size(), 0u);
    // null is the same as absent.
    EXPECT_FALSE(readWith("subtype", nullptr).subtype);
    EXPECT_FALSE(readWith("stats", nullptr).stats);
}

// Only hp is required in the stats. The other fields either stay empty, like atk and speed, or
// take a fixed default, like a width and height of 1.
TEST(CardModelJson, StatsWithOnlyHpTakeDefaults) {
    const CardStats stats = CardStats::fromJson(Json::parse(R"({"hp": 4})"));
    EXPECT_EQ(stats.hp, 4);
    EXPECT_FALSE(stats.atk);
    EXPECT_FALSE(stats.speed);
    EXPECT_FALSE(stats.blocksVision);
    // One check for four flags: it fails if any of them defaults to true.
    EXPECT_FALSE(stats.is_structure || stats.isHeroUnit || stats.stealth || stats.canMove);
    EXPECT_EQ(stats.width, 1);
    EXPECT_EQ(stats.height, 1);
    EXPECT_EQ(stats.item_slots, 0);
    EXPECT_TRUE(stats.basicAttackManifests.empty());
    EXPECT_TRUE(stats.item_slot_types.empty());
    EXPECT_EQ(stats.highVision, 0);
}

TEST(CardModelJson, EveryBrokenSampleIsRejectedWithTheKeyNamed) {
    struct Expectation {
        const char* file;
        // The quotes belong to the searched text, so "cost" in quotes cannot match inside a longer
        // path such as "cast_cost.type". Paths carry list positions, which lets a message point at
        // one entry, as in "effects[0].trigger".
        const char* inMessage;
    };
    // The key each sample breaks must appear in the message.
    const std::vector<Expectation> cases{
        {"cost_as_string", "\"cost\""},
        {"missing_card_number", "\"card_number\""},
        {"null_description", "\"description\""},
        {"effects_not_array", "\"effects\""},
        {"effect_missing_trigger", "\"effects[0].trigger\""},
        {"effect_not_object", "\"effects[0]\""},
        {"stats_without_hp", "\"stats.hp\""},
        {"stats_bool_as_string", "\"stats.stealth\""},
        {"number_in_string_list", "\"unit_subtypes[1]\""},
        {"stat_changes_fraction", "\"effects[0].stat_mods.stat_changes.atk\""},
        {"chained_effect_bad_type", "\"effects[0].chained_effects[0].overheal\""},
        {"vfx_missing_duration", "\"effects[0].vfx.duration_ms\""},
        {"custom_position_text", "\"effects[0].vfx.custom_position.x\""},
        {"art_without_image_path", "\"art.imagePath\""},
        {"socket_one_shot_text", "\"socket_config.one_shot\""},
        {"trap_triggers_number", "\"trap_config.triggers[1]\""},
        {"cast_cost_missing_type", "\"cast_cost.type\""},
        {"special_condition_list", "\"special_condition\""},
        {"manifest_config_not_object", "\"stats.manifestAttackConfigs.fire\""},
        {"cost_out_of_range", "\"cost\""},
        {"stats_width_zero", "\"stats.width\": must be at least 1, not 0"},
        {"stats_height_negative", "\"stats.height\": must be at least 1, not -1"},
        {"document_is_array", "document"},
    };
    QDir folder(QString::fromStdString(test::fixturePath("card_json/fail")));
    const auto files = folder.entryList({"*.json"}, QDir::Files);
    // The names in the list are distinct and each one is loaded below, so equal counts mean that
    // no sample in the folder goes unchecked.
    ASSERT_EQ(static_cast<std::size_t>(files.size()), cases.size()) << "every sample needs an expectation";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Loaded outside the try block, so only the card reader can produce the error that the
        // test waits for.
        const Json json = loadFixture(std::string("card_json/fail/") + c.file + ".json");
        try {
            (void)CardModel::fromJson(json);
            // Reached only when the reader accepts the sample. An exception of another type is not
            // caught here and fails the test too.
            ADD_FAILURE() << "read a broken card";
        } catch (const CardJsonError& error) {
            EXPECT_NE(std::string(error.what()).find(c.inMessage), std::string::npos) << error.what();
            if (json.is_object()) {
                // The message has to begin with the id of the card, so that a broken one can be
                // found among many. A document that is an array has no id to quote and is exempt.
                EXPECT_EQ(std::string(error.what()).rfind("card \"x\": ", 0), 0u) << error.what();
            }
        }
    }
}

TEST(CardModelKinds, PredicatesFollowTypeWordAndMarks) {
    Json arcana = minimalCard();
    arcana["is_major_arcana"] = true;
    // The major arcana mark is not enough to make a unit. The card needs stats as well, and with
    // both it counts as a unit even though its type is still "spell".
    EXPECT_FALSE(CardModel::fromJson(arcana).isUnit());
    arcana["stats"] = Json::parse(R"({"hp": 5})");
    EXPECT_TRUE(CardModel::fromJson(arcana).isUnit());

    Json item = minimalCard();
    item["type"] = "item";
    EXPECT_TRUE(CardModel::fromJson(item).isItem());
    EXPECT_FALSE(CardModel::fromJson(item).isEquipment());
    // The mere presence of an item_config turns an item into equipment, even when it is empty and
    // all its fields take their defaults.
    item["item_config"] = Json::object();
    const CardModel equipment = CardModel::fromJson(item);
    EXPECT_TRUE(equipment.isEquipment());
    EXPECT_EQ(equipment.item_config->destructible, true);
    EXPECT_FALSE(equipment.item_config->sacrificeable);
    // A possessed item keeps its config but no longer counts as equipment.
    item["item_config"]["possessed"] = true;
    EXPECT_FALSE(CardModel::fromJson(item).isEquipment());

    EXPECT_TRUE(readWith("type", "zerith_socket").isSocket());
    EXPECT_TRUE(readWith("rarity", "token").isToken());
    // Type words are compared with their case, so "Unit" is not "unit".
    EXPECT_FALSE(readWith("type", "Unit").isUnit());
}

TEST(CardModelGetters, SuitAndManifestFallbacks) {
    // A suit is matched in lower case only; an unknown word gives "?", the same as having no suit.
    EXPECT_EQ(readWith("suit", "Hearts").suitSymbol(), "?");
    EXPECT_EQ(readWith("suit", "spades").suitSymbol(), "♠");
    // With no suit on the card itself, the one in the stats is used.
    const CardModel fromStats = readWith("stats", Json::parse(R"({"hp": 1, "suit": "clubs"})"));
    EXPECT_TRUE(fromStats.hasSuit());
    EXPECT_EQ(fromStats.suitSymbol(), "♣");
    EXPECT_FALSE(CardModel::fromJson(minimalCard()).hasSuit());
    EXPECT_EQ(CardModel::fromJson(minimalCard()).suitSymbol(), "?");

    Json json = minimalCard();
    json["basicAttackManifests"] = {"crush"};
    json["stats"] = Json::parse(R"({"hp": 1})");
    // The stats are present but name no manifests, so the list on the card applies. Once the stats
    // have their own list, it replaces the card's list and is not merged with it.
    EXPECT_EQ(CardModel::fromJson(json).effectiveBasicAttackManifests(), std::vector<std::string>{"crush"});
    json["stats"]["basicAttackManifests"] = {"fire"};
    EXPECT_EQ(CardModel::fromJson(json).effectiveBasicAttackManifests(), std::vector<std::string>{"fire"});
    // With neither source present the getter returns an empty list, so callers need no check for
    // stats first.
    EXPECT_TRUE(CardModel::fromJson(minimalCard()).effectiveBasicAttackManifests().empty());
    EXPECT_TRUE(CardModel::fromJson(minimalCard()).effectiveUnitSubtypes().empty());
}

TEST(CardModelGetters, TargetingComesFromTriggerAndTarget) {
    // Builds a card whose only effect has the given trigger and target, so each answer below
    // depends on those two words alone.
    auto withEffect = [](const char* trigger, const char* target) {
        Json effect{{"trigger", trigger}, {"effect", "x"}, {"target", target}};
        return readWith("effects", Json::array({effect}));
    };
    // "equipped_unit" asks for a target even on a passive effect, whereas "enemy_unit" does not
    // when passive.
    EXPECT_TRUE(withEffect("passive", "equipped_unit").requiresUnitTarget());
    EXPECT_FALSE(withEffect("passive", "enemy_unit").requiresUnitTarget());
    EXPECT_TRUE(withEffect("on_play", "any_non_champion_unit").requiresUnitTarget());
    EXPECT_TRUE(withEffect("on_play", "grass_tile_adjacent").requiresTilePlacement());
    // The same target word asks for a tile when the card is played, as checked above, but not for
    // a passive effect.
    EXPECT_FALSE(withEffect("passive", "grass_tile_adjacent").requiresTilePlacement());
    EXPECT_TRUE(withEffect("on_play", "target_visible_tile").requiresVisibleTileTarget());
    EXPECT_TRUE(withEffect("on_play", "target_two_zerith_sockets").requiresDualZerithSocketTarget());
    EXPECT_TRUE(withEffect("on_play", "target_zerith_socket").requiresZerithSocketTarget());
    EXPECT_TRUE(withEffect("on_play", "target_face_up_zerith_socket").requiresFaceUpZerithSocketTarget());
    EXPECT_TRUE(withEffect("on_play", "target_two_non_champion_units").requiresSwapTarget());
    // This getter reports the target word itself, even for the passive effect that requires no
    // unit target above.
    EXPECT_EQ(withEffect("passive", "enemy_unit").targetingRequirement(), "enemy_unit");
    EXPECT_FALSE(CardModel::fromJson(minimalCard()).targetingRequirement());
}

TEST(CardModelGetters, CastCostGetters) {
    EXPECT_TRUE(readWith("cast_cost", {{"type", "sacrifice_units"}}).requiresTribute());
    EXPECT_TRUE(readWith("cast_cost", {{"type", "discard_cards"}}).requiresDiscard());
    // A cost of zero units is free, so the card counts as having no cast cost although the record
    // is present.
    EXPECT_FALSE(readWith("cast_cost", {{"type", "sacrifice_units"}, {"count", 0}}).hasCastCost());
    EXPECT_TRUE(readWith("cast_cost", {{"type", "pay_hp"}, {"count", 2}}).hasCastCost());
    EXPECT_FALSE(CardModel::fromJson(minimalCard()).hasCastCost());
    EXPECT_FALSE(CardModel::fromJson(minimalCard()).requiresTribute());
}

TEST(CardModelGetters, VfxConfigIds) {
    const CardModel card = readWith("vfx_config", Json::parse(R"({"impact_vfx_id": "boom", "equip_vfx_id": 3,
                                                                 "ability": {"activated": {"vfx_id": "spark"}}})"));
    EXPECT_EQ(card.impactVfxId(), "boom");
    EXPECT_FALSE(card.equipVfxId()); // not text
    EXPECT_FALSE(card.unequipVfxId());
    // This id is found three levels down, under ability, activated and vfx_id, and not at the top
    // like the others.
    EXPECT_EQ(card.activatedAbilityVfxId(), "spark");
    EXPECT_FALSE(card.activatedAbilityCastVfxId());
    // Here "ability" is text where an object is expected; the lookup ends without an id and does
    // not throw.
    const CardModel flat = readWith("vfx_config", Json::parse(R"({"ability": "spark"})"));
    EXPECT_FALSE(flat.activatedAbilityVfxId());
    EXPECT_FALSE(flat.activatedAbilityCastVfxId());
    EXPECT_FALSE(CardModel::fromJson(minimalCard()).impactVfxId());
}

} // namespace
} // namespace zd
