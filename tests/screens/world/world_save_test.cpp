// The world's progress record, its item types and the world save with the map's save runtime.

#include "screens/world/world_map_save.h"
#include "screens/world/world_save_service.h"
#include "screens/world/world_state.h"

#include "data/database_test_support.h"
#include "game/story/story_json.h"
#include "models/card_json.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "screens/world/world_map_models.h"
#include "support/manual_clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::runTask;

using Counts = std::vector<std::pair<std::string, int64_t>>;

// Binary mode keeps the bytes as they are on disk, so a line ending is not translated before the
// text is compared with what the store holds. A file that cannot be opened gives an empty string,
// not an error.
std::string worldSaveFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the raw text under the save key without going through WorldSaveService, so a test sees
// what is really stored. It is nullopt while the key is missing.
std::optional<std::string> storedSave() { return Preferences::instance().getString("world_save_v1"); }

// Each row starts from a world with up to three items, calls addItem once and looks at the entry
// and its neighbours. The rule under test is that addItem leaves no count of zero or less behind:
// such an entry is removed, and a count too large stops at the 64-bit limit.
TEST(WorldStateTest, ItemsCountUpAndVanishAtZero) {
    struct Case {
        const char* name;
        int64_t held;
        int64_t amount;
        // nullopt means the item has no entry afterwards, which is not the same as an entry
        // holding 0.
        std::optional<int64_t> after;
    };
    // The last case holds kMax - 1 and adds 10. Plain signed addition would overflow there, so the
    // expected count is kMax itself.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const std::vector<Case> cases = {
        {"adding to a held item", 2, 3, 5},
        {"taking all of it", 2, -2, std::nullopt},
        {"taking more than held", 2, -5, std::nullopt},
        {"taking from an item not held", 0, -5, std::nullopt},
        {"adding nothing to an item not held", 0, 0, std::nullopt},
        {"adding a new item", 0, 4, 4},
        {"adding past the 64-bit limit", kMax - 1, 10, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldState state;
        state.inventory.set("before", 1);
        // A held count of 0 stands for an item not in the inventory. Storing a 0 instead would
        // test another state, one with three entries before the call.
        if (c.held > 0) {
            state.inventory.set("item", c.held);
        }
        // With an entry on each side of the item, a removal that took the wrong entry would show
        // in the lookups and the size.
        state.inventory.set("after", 1);
        state.addItem("item", c.amount);
        const int64_t* count = state.inventory.find("item");
        EXPECT_EQ(count ? std::optional(*count) : std::nullopt, c.after);
        EXPECT_EQ(state.inventory.find("before") != nullptr, true);
        // Three entries while the item is held, two once it is gone. The size would also give away
        // an entry kept with a count of 0.
        EXPECT_EQ(state.inventory.size(), c.after ? 3u : 2u);
    }
    WorldState state;
    // The lowest 64-bit number has no positive counterpart, so code that negated the amount would
    // overflow. Taking it from an item not held has to leave the inventory empty.
    state.addItem("low", std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(state.inventory.empty());
}

// The loadout is listed by when a slot was first filled, not by slot number. Slot 2 is filled
// before slot 0 here, so its gear comes first in the list, also after it has been replaced.
TEST(WorldStateTest, GearGoesIntoSlotsInTheOrderTheyWereFilled) {
    WorldState state;
    // equipGear hands back the id that the slot holds after the call.
    EXPECT_EQ(state.equipGear(2, "eq_seers_lens"), "eq_seers_lens");
    state.equipGear(0, "eq_apprentice_staff");
    // Replacing what a slot holds keeps the slot's place; ownership is not asked.
    state.equipGear(2, "eq_not_owned");
    EXPECT_EQ(state.loadoutEquipmentIds(), (std::vector<std::string>{"eq_not_owned", "eq_apprentice_staff"}));
    EXPECT_EQ(state.unequipGear(2), "eq_not_owned");
    // Slot 2 has just been emptied and slot 3 was never filled. Both answer nullopt, so a caller
    // may unequip without asking first.
    EXPECT_EQ(state.unequipGear(2), std::nullopt);
    EXPECT_EQ(state.unequipGear(3), std::nullopt);
    EXPECT_EQ(state.loadoutEquipmentIds(), (std::vector<std::string>{"eq_apprentice_staff"}));
}

// Fixes the starting world and the exact text it is written as, then sends a changed world through
// JSON and back. Order counts throughout, since the lists and objects have to come back in the
// order they were filled.
TEST(WorldStateTest, FreshWorldAndItsJsonInOrder) {
    const WorldState fresh = WorldState::fresh();
    EXPECT_EQ(fresh.inventory.entries(), (Counts{{"health_potion", 2}, {"coin_pouch", 1}, {"map_fragment", 1}}));
    EXPECT_EQ(fresh.vars.get(), (Json{{"cycle", 1}}));
    EXPECT_TRUE(fresh.flags.empty());
    EXPECT_EQ(fresh.ownedEquipment.entries(),
              (std::vector<std::string>{"eq_apprentice_staff", "eq_voidpiercer_wand", "eq_star_mantle",
                                        "eq_wanderers_boots", "eq_seers_lens", "eq_augurs_pendant"}));
    EXPECT_EQ(fresh.loadoutEquipmentIds(), (std::vector<std::string>{"eq_apprentice_staff"}));
    // Comparing the dumped text pins the order of the keys as well as their values. A JSON type
    // that sorted its keys would put championLoadout first and fail here.
    EXPECT_EQ(
        fresh.toJson().dump(),
        R"({"inventory":{"health_potion":2,"coin_pouch":1,"map_fragment":1},"flags":[],"vars":{"cycle":1},)"
        R"("ownedEquipment":["eq_apprentice_staff","eq_voidpiercer_wand","eq_star_mantle",)"
        R"("eq_wanderers_boots","eq_seers_lens","eq_augurs_pendant"],"championLoadout":{"0":"eq_apprentice_staff"}})");

    // A world built from Fields takes empty values for what is not given, not the fresh world's
    // items. The vars are then an empty object, not null, so keys can be looked up in them
    // straight away.
    WorldState::Fields fields;
    fields.flags = InsertionOrderedSet{"zeta", "alpha", "mid"};
    const WorldState onlyFlags(fields);
    EXPECT_TRUE(onlyFlags.inventory.empty());
    EXPECT_EQ(onlyFlags.vars.get(), Json::object());

    WorldState changed = fresh;
    changed.flags = InsertionOrderedSet{"zeta", "alpha", "event.first_snow"};
    // get() gives access to the stored JSON itself, so this assignment changes the world. The
    // fraction shows that vars are not cut down to whole numbers as item counts are.
    changed.vars.get()["link.mira"] = 2.5;
    // Slot 3 is filled before slot 1 on purpose. Had reading sorted the slots by number, the
    // mantle would come before the pendant in the last check.
    changed.equipGear(3, "eq_augurs_pendant");
    changed.equipGear(1, "eq_star_mantle");
    const WorldState read = WorldState::fromJson(changed.toJson());
    EXPECT_EQ(read, changed);
    EXPECT_EQ(read.flags.entries(), (std::vector<std::string>{"zeta", "alpha", "event.first_snow"}));
    EXPECT_EQ(read.loadoutEquipmentIds(),
              (std::vector<std::string>{"eq_apprentice_staff", "eq_augurs_pendant", "eq_star_mantle"}));
}

// Shows which odd worlds are read leniently and which are refused. Missing or null fields become
// empty ones, while a field or entry of the wrong kind throws.
TEST(WorldStateTest, ReadsWorldsAsTheyAreOrRefusesThem) {
    struct Case {
        const char* json;
        // The record's JSON as written again; empty when the text is refused.
        const char* written;
    };
    // Counts lose their fraction, so 2.9 becomes 2, yet -1 and 0 stay although addItem would drop
    // them. Repeated flags keep their first place. A slot key that is no usable number becomes
    // slot 0, and a later entry for a slot replaces the gear but keeps the place: with "-1", "+3",
    // " 4" and a twenty-digit key, slot 0 first takes "c" and then "d". A count of 1e30 does not
    // fit 64 bits and is refused.
    const std::vector<Case> cases = {
        {R"({})", R"({"inventory":{},"flags":[],"vars":{},"ownedEquipment":[],"championLoadout":{}})"},
        {R"({"inventory": null, "flags": null, "vars": null})",
         R"({"inventory":{},"flags":[],"vars":{},"ownedEquipment":[],"championLoadout":{}})"},
        {R"({"inventory": {"a": 2.9, "b": -1, "c": 0}})",
         R"({"inventory":{"a":2,"b":-1,"c":0},"flags":[],"vars":{},"ownedEquipment":[],"championLoadout":{}})"},
        {R"({"flags": ["b", "a", "b"], "vars": {"cycle": 3, "name": "x", "list": [1]}})",
         R"({"inventory":{},"flags":["b","a"],"vars":{"cycle":3,"name":"x","list":[1]},"ownedEquipment":[],"championLoadout":{}})"},
        {R"({"championLoadout": {"0": "staff", "2": "lens"}})",
         R"({"inventory":{},"flags":[],"vars":{},"ownedEquipment":[],"championLoadout":{"0":"staff","2":"lens"}})"},
        {R"({"championLoadout": {"2": "lens", "x": "staff"}})",
         R"({"inventory":{},"flags":[],"vars":{},"ownedEquipment":[],"championLoadout":{"2":"lens","0":"staff"}})"},
        {R"({"championLoadout": {"0": "first", "1": "robe", "weapon": "second"}})",
         R"({"inventory":{},"flags":[],"vars":{},"ownedEquipment":[],"championLoadout":{"0":"second","1":"robe"}})"},
        {R"({"championLoadout": {"-1": "a", "+3": "b", " 4": "c", "99999999999999999999": "d"}})",
         R"({"inventory":{},"flags":[],"vars":{},"ownedEquipment":[],"championLoadout":{"-1":"a","3":"b","0":"d"}})"},
        {R"({"inventory": []})", ""},
        {R"({"inventory": {"a": "2"}})", ""},
        {R"({"inventory": {"a": 1e30}})", ""},
        {R"({"flags": "a"})", ""},
        {R"({"flags": [7]})", ""},
        {R"({"vars": []})", ""},
        {R"({"ownedEquipment": {"a": 1}})", ""},
        {R"({"championLoadout": {"0": 3}})", ""},
        {R"({"championLoadout": ["staff"]})", ""},
        {R"([])", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Json json = Json::parse(c.json);
        // An empty expected text marks a refusal, which has to be a CardJsonError and not some
        // other exception.
        if (std::string(c.written).empty()) {
            EXPECT_THROW(WorldState::fromJson(json), CardJsonError);
        } else {
            EXPECT_EQ(WorldState::fromJson(json).toJson().dump(), c.written);
        }
    }
}

// An absent field takes its default, but a field of the wrong type throws. An absent action list
// gives Examine and Drop, whereas an action object without fields becomes Examine alone, as the
// second action of the full item shows.
TEST(WorldItemTest, ItemFilesTakeTheirDefaults) {
    const ItemDef plain = ItemDef::fromJson(Json::object());
    EXPECT_EQ(plain.id, "?");
    EXPECT_EQ(plain.name, "?");
    EXPECT_EQ(plain.icon, "❔");
    EXPECT_EQ(plain.description, "");
    EXPECT_EQ(plain.actions, (std::vector<ItemAction>{{"examine", "Examine"}, {"drop", "Drop"}}));
    EXPECT_EQ(plain.grantsRecipe, std::nullopt);
    EXPECT_EQ(plain.sprite, std::nullopt);

    // A list that is present but empty is respected: such an item offers no actions, so the
    // defaults must not be filled in for it.
    EXPECT_TRUE(ItemDef::fromJson(Json::parse(R"({"actions": []})")).actions.empty());
    const ItemDef full = ItemDef::fromJson(Json::parse(
        R"({"id": "ember_scroll", "name": "Ember Scroll", "icon": "📜", "description": "Warm.",
            "actions": [{"id": "read", "label": "Read"}, {}], "grantsRecipe": "ember_draught",
            "sprite": {"sheet": "assets/art/items/scroll.png", "frames": 4, "cols": 2}})"));
    EXPECT_EQ(full.id, "ember_scroll");
    EXPECT_EQ(full.icon, "📜");
    EXPECT_EQ(full.actions, (std::vector<ItemAction>{{"read", "Read"}, {"examine", "Examine"}}));
    EXPECT_EQ(full.grantsRecipe, "ember_draught");
    ASSERT_TRUE(full.sprite);
    EXPECT_EQ(full.sprite->frames, 4);

    for (const char* text : {R"({"actions": {}})", R"({"actions": ["read"]})", R"({"name": 3})",
                             R"({"grantsRecipe": true})", R"({"sprite": {"frames": "four", "sheet": "a.png"}})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ItemDef::fromJson(Json::parse(text)), CardJsonError);
    }
    // Reading from text reports a bad file as WorldDataError, unlike fromJson above, which throws
    // CardJsonError. The second argument is the path of the file the text came from.
    EXPECT_THROW(ItemDef::fromJsonText("[1]", "assets/items/x.json"), WorldDataError);
}

// One bad file must not cost the player the rest of the catalog: it is skipped with a warning and
// reading goes on. The letters in front of the file names settle which of the two potions comes
// first.
TEST(WorldItemTest, CatalogReadsEveryItemFileTheFirstOfAnIdStaying) {
    test::TempAssetRoot root;
    root.write("assets/items/a_potion.json", R"({"id": "health_potion", "name": "Potion"})");
    root.write("assets/items/b_broken.json", R"({"id": "broken", "name": 3})");
    // Broken at the JSON level, while b_broken.json parses and fails only on the type of its name.
    // Both have to end in a warning.
    root.write("assets/items/c_not_json.json", "{");
    root.write("assets/items/d_potion_again.json", R"({"id": "health_potion", "name": "Better Potion"})");
    root.write("assets/items/e_pouch.json", R"({"id": "coin_pouch", "actions": []})");
    root.write("assets/items/notes.txt", R"({"id": "notes"})");
    // This folder's name begins with the same letters as assets/items, so a search by bare prefix
    // would wrongly pick the file up. The text file above checks the ending in the same way.
    root.write("assets/itemsets/elsewhere.json", R"({"id": "elsewhere"})");
    LogCapture log;
    const ItemCatalog catalog = runTask(loadItemCatalog());
    // Of five JSON files in the folder, two are unusable and one repeats an id, which leaves two
    // items.
    ASSERT_EQ(catalog.size(), 2u);
    EXPECT_EQ(catalog.at("health_potion").name, "Potion");
    EXPECT_TRUE(log.contains("[WorldData] Warning: skipped item assets/items/d_potion_again.json: its id health_potion "
                             "is already used by assets/items/a_potion.json; the first is kept"));
    EXPECT_TRUE(catalog.at("coin_pouch").actions.empty());
    // Only the start of the line is compared, because the reason that follows it depends on the
    // parser's own wording.
    EXPECT_TRUE(log.contains("[WorldData] Warning: skipped item assets/items/b_broken.json: "));
    EXPECT_TRUE(log.contains("[WorldData] Warning: skipped item assets/items/c_not_json.json: "));
}

// Checks the defaults of a save, the reading of a filled one and the way through encode and
// decode. A save without a world gives an empty world and not the fresh one, so the cycle variable
// is missing too.
TEST(WorldSaveDataTest, SavesReadTheirFieldsWithTheirDefaults) {
    const WorldSaveData empty = WorldSaveData::fromJson(Json::object());
    EXPECT_EQ(empty.world, WorldState());
    EXPECT_FALSE(empty.world.vars.get().contains("cycle"));
    EXPECT_TRUE(empty.cards.cards.empty());
    EXPECT_TRUE(empty.materials.empty());
    EXPECT_TRUE(empty.recipes.empty());
    EXPECT_TRUE(empty.wallet.empty());
    EXPECT_EQ(empty.activeDeck, std::nullopt);
    EXPECT_EQ(empty.toJson().dump(),
              R"({"world":{"inventory":{},"flags":[],"vars":{},"ownedEquipment":[],"championLoadout":{}},)"
              R"("cards":{"cards":{}},"materials":{},"recipes":[],"wallet":{},"activeDeck":null})");

    // Card and material counts are cut to whole numbers, 3.7 to 3 and 2.9 to 2, and a negative
    // material count is kept. Wallet amounts keep their fraction.
    const WorldSaveData read = WorldSaveData::fromJson(Json::parse(
        R"({"world": {"flags": ["met_elder"]}, "cards": {"cards": {"unit_black_021": 3.7}},
            "materials": {"ember": 2.9, "moss": -1}, "recipes": ["ember_draught", "moss_salve"],
            "wallet": {"gold": 12.5, "silver": 3}, "activeDeck": "Tide Deck"})"));
    EXPECT_TRUE(read.world.flags.contains("met_elder"));
    EXPECT_EQ(read.cards.countOf("unit_black_021"), 3);
    EXPECT_EQ(read.materials.entries(), (Counts{{"ember", 2}, {"moss", -1}}));
    EXPECT_EQ(read.recipes, (std::vector<std::string>{"ember_draught", "moss_salve"}));
    EXPECT_EQ(*read.wallet.find("gold"), 12.5);
    EXPECT_EQ(read.activeDeck, "Tide Deck");
    // In the written text 12.5 keeps its fraction, while the whole amount 3 appears without a
    // trailing ".0".
    const std::string text = WorldSaveService::encode(read);
    EXPECT_NE(text.find(R"("wallet":{"gold":12.5,"silver":3})"), std::string::npos) << text;
    EXPECT_EQ(WorldSaveService::decode(text), read);
    EXPECT_EQ(WorldSaveData::fromJson(Json::parse(R"({"activeDeck": null})")).activeDeck, std::nullopt);
}

// GoogleTest builds a new fixture for each test, so m_data is made before the test body runs and
// destroyed after it. The tests count on starting with no save in the store.
class WorldSaveTest : public ::testing::Test {
protected:
    test::TempDataFolder m_data;
};

// Follows one save through its whole life: nothing stored, switched on, written, read, read again
// after the store is reopened, and removed.
TEST_F(WorldSaveTest, StoreKeysAreWrittenReadAndRemoved) {
    EXPECT_EQ(runTask(WorldSaveService::load()), std::nullopt);
    EXPECT_FALSE(runTask(WorldSaveService::persistEnabled()));
    // A text under the switch's key is not a yes, whatever it says. Saving counts as on only after
    // setPersist has stored a real true.
    Preferences::instance().setString("world_persist_v1", "yes");
    EXPECT_FALSE(runTask(WorldSaveService::persistEnabled()));
    runTask(WorldSaveService::setPersist(true));
    EXPECT_TRUE(runTask(WorldSaveService::persistEnabled()));

    WorldSaveData data;
    data.world = WorldState::fresh();
    data.cards = CardCollection::fresh();
    data.wallet.set("gold", 12.5);
    runTask(WorldSaveService::save(data));
    // The stored text is exactly what encode gives, so tests may decode the key directly to see
    // what was saved.
    EXPECT_EQ(storedSave(), WorldSaveService::encode(data));
    // A readable save is never copied aside.
    EXPECT_EQ(runTask(WorldSaveService::load()), data);
    EXPECT_FALSE(Preferences::instance().containsKey("world_save_v1_unreadable"));
    // The store itself reopens the file it wrote.
    Preferences::resetInstance();
    EXPECT_EQ(runTask(WorldSaveService::load()), data);

    runTask(WorldSaveService::clear());
    EXPECT_FALSE(Preferences::instance().containsKey("world_save_v1"));
    EXPECT_EQ(runTask(WorldSaveService::load()), std::nullopt);
}

// A save that cannot be read must not be lost. load catches the error that decode throws, copies
// the text to a second key, logs one line and answers as if there were no save.
TEST_F(WorldSaveTest, BrokenSavesAreKeptAsideAndReadAsNoSave) {
    const QDir fails(QString::fromStdString(test::fixturePath("world_save/fail")));
    const QStringList names = fails.entryList({"*.json"}, QDir::Files, QDir::Name);
    // Without a lower bound, a wrong or empty fixture folder would let the loop run zero times and
    // the test pass.
    ASSERT_GE(names.size(), 6);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const std::string text = worldSaveFileText(fails.filePath(name).toStdString());
        EXPECT_ANY_THROW(WorldSaveService::decode(text));
        // An older copy already lies under the second key. It has to give way, so that key holds
        // the most recent broken save.
        Preferences::instance().setString("world_save_v1_unreadable", "an older broken save");
        Preferences::instance().setString("world_save_v1", text);
        LogCapture log;
        EXPECT_EQ(runTask(WorldSaveService::load()), std::nullopt);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.lines()[0].starts_with("[WorldSave] unreadable save kept as world_save_v1_unreadable: "))
            << log.lines()[0];
        EXPECT_EQ(Preferences::instance().getString("world_save_v1_unreadable"), text);
        // The save key itself is left for the player's world to be written over only by choice.
        EXPECT_EQ(storedSave(), text);
    }
}

TEST_F(WorldSaveTest, AnOversizedSaveIsRefusedUnparsedAndKeptAside) {
    // Valid JSON of one byte more than a save may hold: refused by its size alone.
    const std::string text =
        "{\"world\": {}, \"pad\": \"" + std::string(WorldSaveService::kMaxSaveBytes - 23, 'x') + "\"}";
    ASSERT_EQ(text.size(), WorldSaveService::kMaxSaveBytes + 1);
    Preferences::instance().setString("world_save_v1", text);
    LogCapture log;
    EXPECT_EQ(runTask(WorldSaveService::load()), std::nullopt);
    EXPECT_TRUE(log.contains("[WorldSave] unreadable save kept as world_save_v1_unreadable: world_save_v1: the save "
                             "holds 4194305 bytes, more than the 4194304 a world save may hold"));
    EXPECT_EQ(Preferences::instance().getString("world_save_v1_unreadable"), text);
    // The same key now holds a small text, which shows that the refusal was tied to the size of
    // that one text and does not last.
    Preferences::instance().setString("world_save_v1", R"({"world": {}})");
    EXPECT_NE(runTask(WorldSaveService::load()), std::nullopt) << "a small save still reads";
}

// A number under the save key is reported and read as no save. There is no text to set aside, so
// the log line names no kept copy.
TEST_F(WorldSaveTest, SaveKeyOfAnotherKindReadsAsNoSave) {
    Preferences::instance().setInt("world_save_v1", 4);
    LogCapture log;
    EXPECT_EQ(runTask(WorldSaveService::load()), std::nullopt);
    EXPECT_TRUE(log.contains("[WorldSave] unreadable save: world_save_v1 is not a text"));
}

// Runs the save runtime on a clock that moves only when a test advances it, so delays can be
// checked to the millisecond without waiting.
class WorldSaveRuntimeTest : public WorldSaveTest {
protected:
    WorldSaveRuntimeTest() {
        m_progress.world = WorldState::fresh();
        m_progress.cards = CardCollection::fresh();
        // Asking for a save on each rebuild makes the test stricter: when saving is switched off,
        // the rebuild that follows must not bring a pending save back.
        m_runtime.onRebuild = [this]() {
            ++m_rebuilds;
            m_runtime.scheduleSave();
        };
    }
    // Decodes what is stored now. A missing save gives nullopt, but a broken one throws and fails
    // the test.
    std::optional<WorldSaveData> saved() const {
        const std::optional<std::string> text = storedSave();
        return text ? std::optional(WorldSaveService::decode(*text)) : std::nullopt;
    }
    void change(const std::string& item) {
        m_progress.world.addItem(item, 1);
        m_runtime.scheduleSave();
    }

    // The order of these members matters. The runtime is built from the clock and the progress, so
    // both stand before it; members are destroyed in reverse, so both also outlive it.
    test::ManualClock m_clock;
    WorldProgress m_progress;
    WorldSaveRuntime m_runtime{m_progress, m_clock};
    int m_rebuilds = 0;
};

TEST_F(WorldSaveRuntimeTest, NothingIsScheduledOrWrittenWhileSavingIsOff) {
    // The marker is not a valid save, so a write of any kind would replace it and be noticed.
    Preferences::instance().setString("world_save_v1", "kept");
    change("feather");
    EXPECT_EQ(m_clock.pendingTimers(), 0);
    EXPECT_FALSE(m_runtime.savePending());
    // Even a direct request to save writes nothing while the switch is off, so callers need not
    // check it themselves.
    m_runtime.saveNow();
    m_clock.advance(5000);
    EXPECT_EQ(storedSave(), "kept");
}

// Each change starts the two-second wait again. The changes fall at 0, 500 and 1000 ms, so the
// write is due at 3000: nothing is stored at 2999, and one millisecond later it is. A wait counted
// from the first change would have ended at 2000.
TEST_F(WorldSaveRuntimeTest, ChangesHalfASecondApartWriteOnceTwoSecondsAfterTheLast) {
    // This sets the switch in the runtime without writing a save, unlike setPersist, which would
    // store one at once and spoil the check for an empty store below.
    m_runtime.setPersistFlag(true);
    change("feather");
    m_clock.advance(500);
    change("stone");
    m_clock.advance(500);
    change("shell");
    m_clock.advance(1999);
    EXPECT_EQ(storedSave(), std::nullopt);
    m_clock.advance(1);
    const std::optional<WorldSaveData> written = saved();
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->world.inventory.contains("shell"));
    EXPECT_FALSE(m_runtime.savePending());

    // Nothing more is written without another change.
    Preferences::instance().remove("world_save_v1");
    m_clock.advance(10000);
    EXPECT_EQ(storedSave(), std::nullopt);
}

TEST_F(WorldSaveRuntimeTest, SwitchingOnWritesAtOnceAndOffRemovesTheSave) {
    // No clock time passes before the checks, so the save is written as part of switching on and
    // not after the usual wait.
    runTask(m_runtime.setPersist(true));
    EXPECT_TRUE(m_runtime.persist());
    EXPECT_EQ(Preferences::instance().getBool("world_persist_v1"), true);
    ASSERT_TRUE(saved());
    EXPECT_EQ(saved()->world, m_progress.world);
    EXPECT_EQ(m_rebuilds, 1);

    change("feather");
    EXPECT_TRUE(m_runtime.savePending());
    // Switching off has to drop the save that is pending as well as delete the stored one.
    // Otherwise the timer would write the save again within the 5000 ms that follow.
    runTask(m_runtime.setPersist(false));
    EXPECT_FALSE(m_runtime.persist());
    EXPECT_EQ(Preferences::instance().getBool("world_persist_v1"), false);
    EXPECT_FALSE(Preferences::instance().containsKey("world_save_v1"));
    EXPECT_EQ(m_rebuilds, 2);
    m_clock.advance(5000);
    EXPECT_FALSE(Preferences::instance().containsKey("world_save_v1"));
    // The running world stays as it is.
    EXPECT_TRUE(m_progress.world.inventory.contains("feather"));
}

TEST_F(WorldSaveRuntimeTest, ASaveIsOneMomentsWorld) {
    m_progress.materials.set("ember", 2);
    m_progress.recipes.insert("ember_draught");
    m_progress.wallet.set("gold", 30);
    m_progress.activeDeck = "Tide Deck";
    // The snapshot is a copy that shares nothing with the running progress. Were it a view, the
    // craft below could leave a save in which the card is made and the materials are not yet
    // spent, or the reverse.
    const WorldSaveData snapshot = m_runtime.collectSave();

    // A craft after the snapshot: the materials are spent and the card is made.
    m_progress.materials.set("ember", 0);
    m_progress.cards.add("unit_black_099", 1);
    m_progress.world.addItem("ash", 1);
    EXPECT_EQ(snapshot.materials.entries(), (Counts{{"ember", 2}}));
    EXPECT_EQ(snapshot.cards.countOf("unit_black_099"), 0);
    EXPECT_FALSE(snapshot.world.inventory.contains("ash"));
    EXPECT_EQ(snapshot.recipes, (std::vector<std::string>{"ember_draught"}));
    EXPECT_EQ(snapshot.activeDeck, "Tide Deck");

    // The text of a started save is built before the world can change again.
    m_runtime.setPersistFlag(true);
    m_runtime.saveNow();
    m_progress.cards.add("unit_black_098", 1);
    // Advancing by 0 lets work that is already due finish without passing time. The card added
    // after saveNow must be missing from the save, and the one made before it must be there.
    m_clock.advance(0);
    EXPECT_EQ(saved()->cards.countOf("unit_black_098"), 0);
    EXPECT_EQ(saved()->cards.countOf("unit_black_099"), 1);
}

// Loading a save replaces the running progress and does not merge with it: the moss, the silver
// and the old recipe have to be gone afterwards.
TEST_F(WorldSaveRuntimeTest, HydratingReplacesTheWholeProgress) {
    m_progress.materials.set("moss", 5);
    m_progress.recipes.insert("moss_salve");
    m_progress.wallet.set("silver", 4);
    m_progress.activeDeck = "Old Deck";

    WorldSaveData data;
    data.world.addItem("lantern", 1);
    data.cards.setCount("unit_black_030", 2);
    data.materials.set("ember", 1);
    // The save holds recipes as a plain list, while the progress keeps each one once. The repeated
    // draught therefore collapses into its first place.
    data.recipes = {"ember_draught", "ember_draught", "ash_tonic"};
    data.wallet.set("gold", 12.5);
    m_runtime.hydrate(data);

    EXPECT_EQ(m_progress.world, data.world);
    EXPECT_EQ(m_progress.cards, data.cards);
    EXPECT_EQ(m_progress.materials.entries(), (Counts{{"ember", 1}}));
    EXPECT_EQ(m_progress.recipes.entries(), (std::vector<std::string>{"ember_draught", "ash_tonic"}));
    EXPECT_EQ(m_progress.wallet.size(), 1u);
    EXPECT_EQ(*m_progress.wallet.find("gold"), 12.5);
    // The save names no deck, and that clears the old choice instead of leaving it.
    EXPECT_EQ(m_progress.activeDeck, std::nullopt);
}

TEST_F(WorldSaveRuntimeTest, CancelDropsThePendingSave) {
    m_runtime.setPersistFlag(true);
    change("feather");
    m_runtime.cancel();
    // 5000 ms is well past the two-second wait, so a timer that survived cancel would have written
    // by now.
    m_clock.advance(5000);
    EXPECT_EQ(storedSave(), std::nullopt);
}

} // namespace
} // namespace zd
