// The equipment files and their catalog: the reader's defaults and refusals, the catalog's
// order and replacements, the display forms, and the default catalog loader reaching a real
// match controller.

#include "screens/world/equipment.h"

#include "data/database_test_support.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/sim/headless_match.h"
#include "game/unified/game_mode_config.h"
#include "game/unified/unified_game_controller.h"
#include "models/shipped_card_set.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

// Turns inline JSON text into a definition through the reader under test. The text has to be
// well-formed: a syntax error would come out of Json::parse before the reader runs, so it would
// say nothing about the reader's own refusals.
EquipmentDef equipmentFrom(const std::string& text) { return EquipmentDef::fromJson(Json::parse(text), "test"); }

TEST(EquipmentDef, AFileGivesItsFieldsWithTheDefaultsForWhatItLeavesOut) {
    struct Case {
        const char* name;
        const char* json;
        std::string id, itemName, icon, slot;
        StatMap mods;
        std::vector<std::string> abilities;
        // Only the presence of a sprite is compared; the sheet path and the frame numbers in the
        // "every key" case are not looked at.
        bool sprite;
    };
    // Each row pairs a file's text with the full set of expected fields, so a row also proves that
    // the keys it leaves out fall back to their defaults. Amounts are cut toward zero: 2.9 becomes
    // 2 and -1.5 becomes -1, where rounding down would give -2. A slot string outside the known
    // kinds falls back to accessory instead of refusing the file.
    const std::vector<Case> cases{
        {"nothing given", "{}", "?", "?", "❔", "accessory", {}, {}, false},
        {"every key",
         R"({"id":"eq_staff","name":"Staff","icon":"🪄","slot":"weapon","statMods":{"magicAtk":2,"speed":-1},
             "grantedAbilities":["first_strike"],"description":"old","rarity":"common",
             "sprite":{"sheet":"assets/equipment/staff.png","frames":4,"cols":4}})",
         "eq_staff",
         "Staff",
         "🪄",
         "weapon",
         StatMap{{"magicAtk", 2}, {"speed", -1}},
         {"first_strike"},
         true},
        {"an unknown slot is an accessory", R"({"slot":"ring"})", "?", "?", "❔", "accessory", {}, {}, false},
        {"armor", R"({"slot":"armor"})", "?", "?", "❔", "armor", {}, {}, false},
        {"amounts are truncated",
         R"({"statMods":{"hp":2.9,"move":-1.5}})",
         "?",
         "?",
         "❔",
         "accessory",
         StatMap{{"hp", 2}, {"move", -1}},
         {},
         false},
        {"null keys count as absent",
         R"({"id":null,"statMods":null,"sprite":null})",
         "?",
         "?",
         "❔",
         "accessory",
         {},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EquipmentDef def = equipmentFrom(c.json);
        EXPECT_EQ(def.id, c.id);
        EXPECT_EQ(def.name, c.itemName);
        EXPECT_EQ(def.icon, c.icon);
        EXPECT_EQ(def.slot, c.slot);
        EXPECT_EQ(def.statMods, c.mods);
        EXPECT_EQ(def.grantedAbilities, c.abilities);
        EXPECT_EQ(def.sprite.has_value(), c.sprite);
    }
    // The modifiers keep the file's order.
    const EquipmentDef ordered = equipmentFrom(R"({"statMods":{"speed":1,"atk":2,"hp":3}})");
    // The keys are collected by walking the map, which makes their order visible. The order speed,
    // atk, hp is neither ascending nor descending by name, so a map that sorts its keys either way
    // would fail here.
    std::vector<std::string> stats;
    for (const auto& [stat, amount] : ordered.statMods) {
        stats.push_back(stat);
    }
    EXPECT_EQ(stats, (std::vector<std::string>{"speed", "atk", "hp"}));
}

TEST(EquipmentDef, AKeyOfTheWrongKindRefusesTheFile) {
    // Each text is well-formed JSON with a value of the wrong kind, or a number outside the signed
    // 64-bit range: 18446744073709551615 is 2^64 - 1, about twice the largest int64_t. The keys
    // description and rarity have no field compared in the test above, yet a wrong kind in them
    // still refuses the file. The last text is a whole file that is an array and not an object.
    for (const char* json : {R"({"id":3})", R"({"name":["x"]})", R"({"icon":true})", R"({"slot":3})",
                             R"({"statMods":[1]})", R"({"statMods":{"hp":"2"}})", R"({"statMods":{"hp":1e30}})",
                             R"({"statMods":{"hp":-1e30}})", R"({"statMods":{"hp":18446744073709551615}})",
                             R"({"grantedAbilities":[1]})", R"({"grantedAbilities":"first_strike"})",
                             R"({"description":4})", R"({"rarity":{}})", R"({"sprite":"staff.png"})", "[]"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(equipmentFrom(json), CardJsonError);
    }
}

TEST(EquipmentText, DisplayFormsOfStatsAbilitiesAndSummaries) {
    // Some names are not a plain split at the capital letter: visionRange is shown as "Vision",
    // attackRange as "Range", and healingEff spells out its second word. "Atk" pins the edge case
    // of a leading capital, which gets a space in front of it as an inner one does. The empty name
    // stays empty.
    const std::vector<std::pair<std::string, std::string>> stats{{"magicAtk", "Magic ATK"},
                                                                 {"fireDef", "Fire DEF"},
                                                                 {"healingEff", "Healing Effectiveness"},
                                                                 {"hp", "HP"},
                                                                 {"move", "Move"},
                                                                 {"speed", "Speed"},
                                                                 {"visionRange", "Vision"},
                                                                 {"attackRange", "Range"},
                                                                 {"mana", "Mana"},
                                                                 {"Atk", " ATK"},
                                                                 {"", ""}};
    for (const auto& [stat, pretty] : stats) {
        EXPECT_EQ(prettyStat(stat), pretty) << stat;
    }
    EXPECT_EQ(prettyAbility("first_strike"), "First Strike");
    EXPECT_EQ(prettyAbility("regen"), "Regen");
    EXPECT_EQ(cap(""), "");
    EXPECT_EQ(cap("weapon"), "Weapon");

    // A summary lists the modifiers first, in the file's order, then one "Ability:" entry for each
    // ability, joined by a comma and a space. Zero takes a plus sign, and a definition with
    // neither modifiers nor abilities reads "No effect".
    const std::vector<std::pair<std::string, std::string>> summaries{
        {R"({"statMods":{"magicAtk":2,"speed":-1},"grantedAbilities":["first_strike"]})",
         "+2 Magic ATK, -1 Speed, Ability: First Strike"},
        {R"({"statMods":{"hp":0}})", "+0 HP"},
        {R"({"grantedAbilities":["ward","life_steal"]})", "Ability: Ward, Ability: Life Steal"},
        {"{}", "No effect"}};
    for (const auto& [json, summary] : summaries) {
        EXPECT_EQ(equipmentFrom(json).modsSummary(), summary) << json;
    }
}

TEST(EquipmentSlots, TheThreeKindsAndTheKindOfEachIndex) {
    for (const char* kind : {"weapon", "armor", "accessory"}) {
        EXPECT_TRUE(EquipmentSlots::isValid(kind)) << kind;
    }
    // The match is exact: another case, another spelling or an empty string is not a kind.
    for (const char* kind : {"", "ring", "Weapon", "armour"}) {
        EXPECT_FALSE(EquipmentSlots::isValid(kind)) << kind;
    }
    // Index 0 is the weapon and 1 the armor; the others tried here are accessories. That includes
    // 4 and -1, so the function does not report an index out of range, and a caller cannot use it
    // as a range check.
    const std::vector<std::pair<int64_t, std::string>> kinds{{0, "weapon"},    {1, "armor"},     {2, "accessory"},
                                                             {3, "accessory"}, {4, "accessory"}, {-1, "accessory"}};
    for (const auto& [index, kind] : kinds) {
        EXPECT_EQ(EquipmentSlots::kindOfIndex(index), kind) << index;
    }
}

TEST(EquipmentCatalog, EveryReadableFileInListingOrderTheFirstOfOneIdStaying) {
    test::TempAssetRoot assets;
    assets.write("assets/equipment/a_staff.json", R"({"id":"eq_staff","name":"Old Staff","slot":"weapon"})");
    assets.write("assets/equipment/b_ring.json", R"({"id":"eq_ring","name":"Ring"})");
    assets.write("assets/equipment/c_staff.json", R"({"id":"eq_staff","name":"New Staff","slot":"weapon"})");
    assets.write("assets/equipment/notes.txt", "not equipment");
    assets.write("assets/equipment/broken.json", "{ not json");
    assets.write("assets/equipment/list.json", "[1, 2]");
    assets.write("assets/items/eq_elsewhere.json", R"({"id":"eq_elsewhere"})");
    // The broken samples: each left out, nothing else lost.
    const QString failures = QString::fromStdString(test::fixturePath("world_equipment/fail"));
    std::vector<std::string> samples;
    // The fixtures are copied in under a "fail_" prefix, so they cannot overwrite the files
    // written above. Their paths are kept because the log is searched for each of them later.
    for (QDirIterator it(failures, {"*.json"}, QDir::Files); it.hasNext();) {
        const QString file = it.next();
        const std::optional<std::string> text = readWholeFile(file.toStdString());
        ASSERT_TRUE(text.has_value());
        samples.push_back("assets/equipment/fail_" + QFileInfo(file).fileName().toStdString());
        assets.write(samples.back(), *text);
    }
    // Guards the loop over the samples further down: with an empty fixture folder it would check
    // nothing and still pass.
    EXPECT_GE(samples.size(), 3u);

    LogCapture log;
    const EquipmentCatalog catalog = test::runTask(loadEquipmentCatalog());
    std::vector<std::string> ids;
    for (const auto& [id, def] : catalog) {
        ids.push_back(id);
    }
    // The exact list shows that the text file, the unreadable files and the file in the items
    // folder gave no entry. The staff keeps the first place it got from a_staff.json, and
    // c_staff.json neither replaces nor moves it.
    EXPECT_EQ(ids, (std::vector<std::string>{"eq_staff", "eq_ring"}));
    ASSERT_NE(catalog.find("eq_staff"), nullptr);
    EXPECT_EQ(catalog.find("eq_staff")->name, "Old Staff");
    // Each file left out is told once, with its reason.
    for (const std::string& path : samples) {
        EXPECT_TRUE(log.contains("[Equipment] Skipped " + path + ": ")) << path;
    }
    EXPECT_TRUE(log.contains("[Equipment] Skipped assets/equipment/broken.json: "));
    EXPECT_TRUE(log.contains("[Equipment] Skipped assets/equipment/c_staff.json: its id eq_staff is already used by "
                             "assets/equipment/a_staff.json; the first is kept"));
    // The faulty files are still in place for the second load, so silence after clearing the log
    // means that what was already told is remembered beyond a single call.
    log.clear();
    test::runTask(loadEquipmentCatalog());
    EXPECT_FALSE(log.contains("[Equipment]")) << "told once";

    // Every call reads the files again.
    assets.write("assets/equipment/b_ring.json", R"({"id":"eq_ring","name":"Polished Ring"})");
    // The temporary catalog lives until the end of the full expression, so the pointer from find
    // is still valid while the name is compared.
    EXPECT_EQ(test::runTask(loadEquipmentCatalog()).find("eq_ring")->name, "Polished Ring");
}

TEST(EquipmentCatalog, NoFolderGivesAnEmptyCatalog) {
    test::TempAssetRoot assets;
    EXPECT_TRUE(test::runTask(loadEquipmentCatalog()).empty());
}

// The program's default loader reaches a match controller that has no loader of its own: a
// world duel's champion wears what the catalog says.
TEST(EquipmentCatalog, TheDefaultLoaderEquipsAWorldDuelsChampion) {
    std::string error;
    const auto cards = HeadlessCardSet::load(test::shippedAssets(), &error);
    ASSERT_TRUE(cards.has_value()) << error;
    test::TempAssetRoot assets;
    assets.write("assets/equipment/staff.json",
                 R"({"id":"eq_apprentice_staff","name":"Apprentice Staff","slot":"weapon",
                     "statMods":{"magicAtk":2,"hp":1},"grantedAbilities":["first_strike"]})");
    UnifiedGameController::setDefaultEquipmentCatalogLoader(loadChampionEquipmentCatalog);
    LogCapture log;
    // One id is in the temporary catalog and the other is not. Initialization has to succeed with
    // the staff's values alone and give a warning for the missing one.
    UnifiedGameController controller(GameModeConfig::debugGameplay(
        nullptr, {}, true, {}, ChampionOverrides{.championEquipmentIds = {"eq_apprentice_staff", "eq_lost"}}));
    test::runTask(controller.initialize(cards->all()));
    // The default loader is shared by all controllers in the process, so it is cleared for the
    // tests that follow. This stands before the next ASSERT because a failed ASSERT leaves the
    // test at once and would skip it.
    UnifiedGameController::setDefaultEquipmentCatalogLoader({});
    ASSERT_FALSE(controller.errorMessage.has_value()) << *controller.errorMessage;
    const GameState& state = *controller.gameManager->gameState;
    EXPECT_EQ(state.championEquipmentStatMods, (StatMap{{"magicAtk", 2}, {"hp", 1}}));
    EXPECT_EQ(state.championEquipmentAbilities, std::vector<std::string>{"first_strike"});
    EXPECT_TRUE(log.contains("[UnifiedGameController] WARNING: equipment \"eq_lost\" not found"));
    EXPECT_TRUE(log.contains("[UnifiedGameController] Champion equipment resolved: mods="));
    // Comes after the last check because the state above is a reference into what the controller's
    // game manager holds.
    controller.dispose();
}

} // namespace
} // namespace zd
