// The campaign records kept between story battles, soul attacks and the world map: the player's
// vitals, the duel progress, the card collection and the story deck names.

#include "game/story/card_collection.h"
#include "game/story/duel_progress.h"
#include "game/story/player_vitals.h"
#include "game/story/story_deck_store.h"
#include "game/story/story_json.h"
#include "models/shipped_card_set.h"
#include "platform/preferences.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace zd {
namespace {

using test::runTask;

// A stored preference: an integer, or a text standing for a value of another kind.
struct StoredValue {
    std::string key;
    // The kind of the JSON value picks the setter in store, so a row can put a text, a decimal or
    // a flag under a key that the loaders read as a whole number.
    nlohmann::ordered_json value;
};

void store(const std::vector<StoredValue>& values) {
    Preferences& prefs = Preferences::instance();
    for (const StoredValue& stored : values) {
        // Whole numbers are tested first because is_number is true for them too; in the other
        // order 30 would go through setDouble, just like 2.5.
        if (stored.value.is_number_integer()) {
            prefs.setInt(stored.key, stored.value.get<int64_t>());
        } else if (stored.value.is_number()) {
            prefs.setDouble(stored.key, stored.value.get<double>());
        } else if (stored.value.is_boolean()) {
            prefs.setBool(stored.key, stored.value.get<bool>());
        } else {
            // What is left must be a text: get<std::string> throws on a null, a list or an object,
            // so a badly written row fails the test instead of storing something odd.
            prefs.setString(stored.key, stored.value.get<std::string>());
        }
    }
}

class CampaignStoresTest : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so this folder lasts for one test
    // only. Table rows within a test share the store and have to clear it themselves.
    test::TempDataFolder m_data;
};

TEST_F(CampaignStoresTest, VitalsLoadWithinTheirRangesOrFallBackWhole) {
    struct Case {
        const char* name;
        std::vector<StoredValue> stored;
        PlayerVitals expected;
    };
    // Expected values run hp, maximum hp, mana, maximum mana. The maximum is limited first and the
    // current value then held to it: a stored maximum of 100000 becomes 9999, and the absent hp
    // follows it to 9999. Maximum hp cannot go below 1, while maximum mana may be 0. In the three
    // error rows one value of the wrong kind discards the whole record, so even a valid maximum of
    // 40 comes back as the default 20.
    const std::vector<Case> cases = {
        {"empty store", {}, {20, 20, 10, 10}},
        {"max hp 0 is 1", {{"player_max_hp_v1", 0}}, {1, 1, 10, 10}},
        {"max hp above the cap", {{"player_max_hp_v1", 100000}}, {9999, 9999, 10, 10}},
        {"hp above its maximum", {{"player_max_hp_v1", 30}, {"player_hp_v1", 50}}, {30, 30, 10, 10}},
        {"hp below 0", {{"player_hp_v1", -4}}, {0, 20, 10, 10}},
        {"mana defaults to its maximum", {{"player_max_mana_v1", 0}}, {20, 20, 0, 0}},
        {"mana within range", {{"player_mana_v1", 7}, {"player_max_mana_v1", 12}}, {20, 20, 7, 12}},
        {"mana above maximum", {{"player_mana_v1", 70}}, {20, 20, 10, 10}},
        {"all four",
         {{"player_hp_v1", 5}, {"player_max_hp_v1", 25}, {"player_mana_v1", 3}, {"player_max_mana_v1", 4}},
         {5, 25, 3, 4}},
        {"a text is an error", {{"player_max_hp_v1", 40}, {"player_hp_v1", "ten"}}, {20, 20, 10, 10}},
        {"a decimal is an error", {{"player_mana_v1", 2.5}, {"player_max_hp_v1", 40}}, {20, 20, 10, 10}},
        {"a flag is an error", {{"player_max_mana_v1", true}}, {20, 20, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, keys from an earlier row would still be there, and a row that stores only
        // player_hp_v1 would be read against the previous row's maximum.
        Preferences::instance().clear();
        store(c.stored);
        EXPECT_EQ(runTask(PlayerVitals::load()), c.expected);
    }
}

TEST_F(CampaignStoresTest, VitalsSaveLimitedValuesAndKeepTheRecord) {
    // Both current values are out of range on purpose: -3 is written as 0, and 50 is written as
    // 12, the maximum mana.
    PlayerVitals vitals{-3, 30, 50, 12};
    runTask(vitals.save());
    // Saving limits what is written, not the object, so the caller still holds -3 and 50
    // afterwards.
    EXPECT_EQ(vitals, (PlayerVitals{-3, 30, 50, 12}));
    const Preferences& prefs = Preferences::instance();
    EXPECT_EQ(prefs.getInt("player_hp_v1"), 0);
    EXPECT_EQ(prefs.getInt("player_max_hp_v1"), 30);
    EXPECT_EQ(prefs.getInt("player_mana_v1"), 12);
    EXPECT_EQ(prefs.getInt("player_max_mana_v1"), 12);
    // The keys are compared as a sequence, so the order in which save writes them is part of what
    // is checked.
    EXPECT_EQ(prefs.keys(),
              (std::vector<std::string>{"player_hp_v1", "player_max_hp_v1", "player_mana_v1", "player_max_mana_v1"}));
    // Loading gives the limited values, which is why the result differs from the record that was
    // saved.
    EXPECT_EQ(runTask(PlayerVitals::load()), (PlayerVitals{0, 30, 12, 12}));
}

TEST_F(CampaignStoresTest, VitalsRestoreInMemoryOnly) {
    PlayerVitals vitals{3, 20, 8, 10};
    // 8 + 5 would be 13, so the maximum of 10 stops it.
    vitals.restoreMana(5);
    EXPECT_EQ(vitals.mana, 10);
    // Mana goes back below its maximum, since at 10 a wrongly accepted change could be hidden by
    // the limit. The -2 and the 0 must then do nothing: restoring never drains.
    vitals.mana = 8;
    vitals.restoreMana(-2);
    vitals.restoreMana(0);
    EXPECT_EQ(vitals.mana, 8);
    vitals.restoreMana(1);
    EXPECT_EQ(vitals.mana, 9);
    vitals.restore();
    EXPECT_EQ(vitals, (PlayerVitals{20, 20, 10, 10}));
    // Restoring changes the object alone; nothing reaches the preferences until save is called.
    EXPECT_FALSE(Preferences::instance().containsKey("player_hp_v1"));
}

TEST_F(CampaignStoresTest, DuelProgressLoadsWithinItsRangesOrFallsBack) {
    struct Case {
        const char* name;
        std::vector<StoredValue> stored;
        DuelProgress expected;
    };
    // Level is held to 1..1000 and experience to 0..1073741824, each on its own, so a bad
    // experience of -1 leaves level 4 intact. A value of the wrong kind is different: the text in
    // the last row also costs the valid level 7.
    const std::vector<Case> cases = {
        {"empty store", {}, {1, 0}},
        {"level 5000 is 1000", {{"duel_level_v1", 5000}}, {1000, 0}},
        {"level 0 is 1", {{"duel_level_v1", 0}, {"duel_exp_v1", 40}}, {1, 40}},
        {"experience below 0", {{"duel_level_v1", 4}, {"duel_exp_v1", -1}}, {4, 0}},
        {"experience above the cap", {{"duel_exp_v1", int64_t{1} << 40}}, {1, 1073741824}},
        {"a text is an error", {{"duel_level_v1", 7}, {"duel_exp_v1", "lots"}}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences::instance().clear();
        store(c.stored);
        EXPECT_EQ(runTask(DuelProgress::load()), c.expected);
    }

    // The last table row left a text under duel_exp_v1, so the store is emptied before the round
    // trip; the two keys must then appear in the order level, experience.
    Preferences::instance().clear();
    DuelProgress progress{12, 34};
    runTask(progress.save());
    EXPECT_EQ(Preferences::instance().keys(), (std::vector<std::string>{"duel_level_v1", "duel_exp_v1"}));
    EXPECT_EQ(runTask(DuelProgress::load()), progress);
}

TEST_F(CampaignStoresTest, ExperienceCurveRisesByATenthAndFlattensAtLevelOneHundred) {
    // The need is 100 × 1.1^(level - 1), rounded to the nearest whole number, and levels below 1
    // count as level 1. Rounding starts from the exact power each time, not from the previous
    // rounded need: level 9 is 214.36 and gives 214, whereas 195 × 1.1 = 214.5 would give 215.
    const std::vector<std::pair<int64_t, int64_t>> cases = {
        {-5, 100}, {0, 100}, {1, 100}, {2, 110}, {3, 121},  {4, 133},  {5, 146},
        {6, 161},  {7, 177}, {8, 195}, {9, 214}, {10, 236}, {20, 612},
    };
    for (const auto& [level, need] : cases) {
        EXPECT_EQ(DuelProgress::expForLevel(level), need) << level;
    }
    const int64_t flat = DuelProgress::expForLevel(100);
    // Level 100 must still cost more than 99, which shows that the curve does not flatten a level
    // too early.
    EXPECT_GT(flat, DuelProgress::expForLevel(99));
    EXPECT_EQ(DuelProgress::expForLevel(101), flat);
    EXPECT_EQ(DuelProgress::expForLevel(1000000), flat);
    EXPECT_EQ((DuelProgress{7, 0}.expToNext()), 177);
}

TEST_F(CampaignStoresTest, GainingExperienceRaisesLevelsAndAnswersHowMany) {
    struct Case {
        DuelProgress before;
        int64_t amount;
        DuelProgress after;
        int64_t gained;
    };
    const int64_t flat = DuelProgress::expForLevel(100);
    // Experience left over after a level carries on to the next. From level 1 with 90, adding 130
    // makes 220: 100 pays for level 2, 110 for level 3, and 10 remain. Amounts of 0 or below
    // change nothing. The last row starts at level 5000, which shows that the limit of 1000
    // belongs to loading and not to addExp.
    const std::vector<Case> cases = {
        {{1, 90}, 0, {1, 90}, 0},
        {{1, 90}, -5, {1, 90}, 0},
        {{1, 90}, 9, {1, 99}, 0},
        {{1, 90}, 10, {2, 0}, 1},
        {{1, 90}, 130, {3, 10}, 2},
        {{99, 0}, DuelProgress::expForLevel(99) + 2 * flat + 1, {102, 1}, 3},
        {{5000, 3}, 3 * flat, {5003, 3}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before.level) + " + " + std::to_string(c.amount));
        DuelProgress progress = c.before;
        EXPECT_EQ(progress.addExp(c.amount), c.gained);
        EXPECT_EQ(progress, c.after);
    }
}

TEST_F(CampaignStoresTest, HugeExperienceMatchesOneLevelAtATimeAndReturnsAtOnce) {
    // A reward of a thousand flat levels and a bit, added the slow way for comparison.
    const int64_t flat = DuelProgress::expForLevel(100);
    DuelProgress slow{1, 0};
    DuelProgress fast{1, 0};
    const int64_t amount = 1000 * flat + 12345;
    int64_t slowGained = 0;
    // The whole amount is put in as experience and paid off level by level, which gives a plain
    // reference for addExp. The amount passes through the rising levels 1 to 99 and then many flat
    // ones, so both parts of the curve and the join between them are compared.
    slow.exp = amount;
    while (slow.exp >= DuelProgress::expForLevel(slow.level)) {
        slow.exp -= DuelProgress::expForLevel(slow.level);
        ++slow.level;
        ++slowGained;
    }
    EXPECT_EQ(fast.addExp(amount), slowGained);
    EXPECT_EQ(fast, slow);

    // A computer deck's duel level of 10^15 gives 50 times that in experience.
    DuelProgress huge{1, 0};
    // A flat level costs about 1.25 million, so this amount is worth roughly 40 billion levels; a
    // loop taking one level per round would not finish in a usable time.
    const int64_t gained = huge.addExp(50'000'000'000'000'000);
    EXPECT_GT(gained, 10'000'000'000);
    EXPECT_EQ(huge.level, 1 + gained);
    // Far beyond level 100 the remainder must be less than one flat level, otherwise another level
    // was still due.
    EXPECT_GE(huge.exp, 0);
    EXPECT_LT(huge.exp, flat);
    EXPECT_FALSE(Preferences::instance().containsKey("duel_level_v1"));
}

TEST_F(CampaignStoresTest, FreshCollectionHoldsTheStarterTableInOrder) {
    const CardCollection fresh = CardCollection::fresh();
    const std::vector<std::pair<std::string, int64_t>> expected = {
        {"hero_king_hearts", 1}, {"castle_king_hearts", 1}, {"relic_zerith_wellspring", 1}, {"spell_black_046", 4},
        {"spell_black_049", 4},  {"spell_black_050", 4},    {"unit_black_021", 8},          {"unit_black_022", 6},
        {"unit_black_023", 4},   {"unit_black_024", 4},     {"unit_black_025", 4},          {"unit_black_026", 4},
        {"unit_black_027", 4},   {"unit_black_028", 4},     {"unit_black_030", 4},          {"unit_black_031", 4},
        {"unit_black_032", 4},   {"unit_black_033", 4},
    };
    // entries is compared as a list, so the order of the starter cards counts as well as their
    // numbers; a new starter card must be added here at its place and in the total below.
    EXPECT_EQ(fresh.cards.entries(), expected);
    int64_t total = 0;
    for (const auto& [id, count] : fresh.cards) {
        total += count;
    }
    EXPECT_EQ(total, 69);
    const auto& shipped = test::shippedCardsById();
    // A starter id that no shipped card carries would give the player a card that cannot be found.
    for (const std::string& id : fresh.ids()) {
        EXPECT_TRUE(shipped.contains(id)) << id;
    }
}

TEST_F(CampaignStoresTest, CopiesChangeWithoutLeavingEmptyEntries) {
    CardCollection collection = CardCollection::fresh();
    // This is a view of the collection and not a copy. It is taken before the changes so that the
    // checks below can see it follow them.
    const auto ids = collection.ids();
    // 8 - 8 leaves 0, and an entry that reaches 0 is removed, so 18 entries become 17.
    collection.add("unit_black_021", -8);
    EXPECT_EQ(collection.countOf("unit_black_021"), 0);
    EXPECT_EQ(collection.cards.size(), 17u);
    collection.add("unit_black_099", 2);
    // The view follows the change: the new id is last.
    const std::vector<std::string> seen(ids.begin(), ids.end());
    ASSERT_EQ(seen.size(), 18u);
    EXPECT_EQ(seen.back(), "unit_black_099");
    EXPECT_EQ(ids.size(), 18u);
    EXPECT_EQ(collection.countOf("unit_black_099"), 2);
    // 6 - 10 would be -4; the entry goes away instead of holding a negative count. Taking from an
    // id that is not held, as below, must not create an entry either.
    collection.add("unit_black_022", -10);
    EXPECT_FALSE(collection.cards.contains("unit_black_022"));
    collection.add("unit_black_077", -1);
    EXPECT_FALSE(collection.cards.contains("unit_black_077"));
    collection.setCount("spell_black_046", 0);
    collection.setCount("spell_black_049", -3);
    EXPECT_FALSE(collection.cards.contains("spell_black_046"));
    EXPECT_FALSE(collection.cards.contains("spell_black_049"));
    // Setting a count on an id already held keeps its place, so it is still the first in the view.
    collection.setCount("hero_king_hearts", 3);
    EXPECT_EQ(collection.countOf("hero_king_hearts"), 3);
    EXPECT_EQ(*ids.begin(), "hero_king_hearts");
    EXPECT_EQ(collection.countOf("missing"), 0);

    collection.setCount("big", std::numeric_limits<int64_t>::max() - 1);
    // The sum would pass the largest int64_t, and signed overflow is undefined in C++, so add has
    // to stop at the limit.
    collection.add("big", 5);
    EXPECT_EQ(collection.countOf("big"), std::numeric_limits<int64_t>::max());
}

TEST_F(CampaignStoresTest, CollectionJsonReadsCountsAsTheyAre) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, int64_t>> cards;
    };
    // Reading is more lenient than add and setCount: zero and negative counts stay as entries.
    // Decimals are cut toward zero, so -2.9 gives -2 and not -3. A cards value that is absent or
    // null gives an empty collection.
    const std::vector<Case> cases = {
        {R"({})", {}},
        {R"({"cards": null})", {}},
        {R"({"other": 1})", {}},
        {R"({"cards": {"a": 2.9, "b": -2.9}})", {{"a", 2}, {"b", -2}}},
        {R"({"cards": {"z": 0, "y": -4, "x": 3}})", {{"z", 0}, {"y", -4}, {"x", 3}}},
        {R"({"cards": {"a": 9223372036854775807}})", {{"a", 9223372036854775807}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CardCollection read = CardCollection::fromJson(Json::parse(c.text));
        EXPECT_EQ(read.cards.entries(), c.cards);
        EXPECT_EQ(CardCollection::fromJson(read.toJson()), read);
    }
    // The first 31 characters reach just past the first entry, enough to show that the text is
    // compact and begins with the first starter card.
    EXPECT_EQ(CardCollection::fresh().toJson().dump().substr(0, 31), R"({"cards":{"hero_king_hearts":1,)");
}

TEST_F(CampaignStoresTest, CollectionJsonOfTheWrongKindIsTheCallersError) {
    // A null count is an error although a null cards object is not. The last three numbers lie
    // outside int64_t, the middle one by exactly 1, and must be refused rather than wrapped or cut
    // to fit.
    for (const char* text : {R"([])", R"({"cards": []})", R"({"cards": {"a": "2"}})", R"({"cards": {"a": true}})",
                             R"({"cards": {"a": null}})", R"({"cards": {"a": 1e30}})",
                             R"({"cards": {"a": 9223372036854775808}})", R"({"cards": {"a": -1e19}})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(CardCollection::fromJson(Json::parse(text)), StoryScriptError);
    }
}

TEST_F(CampaignStoresTest, StoryDecksKeepTheirOrderAndTheActiveName) {
    EXPECT_EQ(runTask(StoryDeckStore::load()), (std::pair<std::vector<std::string>, std::optional<std::string>>{}));
    EXPECT_EQ(runTask(StoryDeckStore::activeDeck()), std::nullopt);

    // The names are deliberately not in alphabetical order, so a store that sorted them would
    // fail.
    runTask(StoryDeckStore::persist({"Zeal", "Ash", "Mire"}, std::string("Ash")));
    auto [names, active] = runTask(StoryDeckStore::load());
    EXPECT_EQ(names, (std::vector<std::string>{"Zeal", "Ash", "Mire"}));
    EXPECT_EQ(active, "Ash");
    EXPECT_EQ(runTask(StoryDeckStore::activeDeck()), "Ash");

    // An empty text and no value both mean that no deck is active. Ash is stored first in each
    // round, so the second persist has to remove the key and not merely skip writing it.
    for (const std::optional<std::string>& none : {std::optional<std::string>(""), std::optional<std::string>()}) {
        runTask(StoryDeckStore::persist({"Zeal"}, std::string("Ash")));
        runTask(StoryDeckStore::persist({"Zeal", "Mire"}, none));
        EXPECT_FALSE(Preferences::instance().containsKey("story_active_deck_v1"));
        std::tie(names, active) = runTask(StoryDeckStore::load());
        EXPECT_EQ(names, (std::vector<std::string>{"Zeal", "Mire"}));
        EXPECT_EQ(active, std::nullopt);
    }

    // A stored value of another kind reads as nothing stored.
    Preferences::instance().setInt("story_active_deck_v1", 3);
    EXPECT_EQ(runTask(StoryDeckStore::activeDeck()), std::nullopt);
    // The names Zeal and Mire are still stored correctly here, yet load gives nothing at all: one
    // value of the wrong kind empties both halves of its answer.
    EXPECT_EQ(runTask(StoryDeckStore::load()), (std::pair<std::vector<std::string>, std::optional<std::string>>{}));
    Preferences::instance().setString("story_active_deck_v1", "Mire");
    Preferences::instance().setString("story_deck_names_v1", "Mire");
    EXPECT_EQ(runTask(StoryDeckStore::load()), (std::pair<std::vector<std::string>, std::optional<std::string>>{}));
    // activeDeck reads only its own key, so the unusable names that empty load do not affect it.
    EXPECT_EQ(runTask(StoryDeckStore::activeDeck()), "Mire");
}

} // namespace
} // namespace zd
