// The map's dialogue: the beat machine, the effects of beats, the gain notices, the lists and
// texts the overlays show, and the hand-over to the equipment page and the story deck builder.

#include "screens/world/world_map_test_screen_state.h"

#include "game/story/player_vitals.h"
#include "game/story/story_deck_store.h"
#include "screens/world/world_map_hub_fixture.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::runTask;
using test::WorldHubTest;

// Drives the map hub's dialogue directly: a test sets the hub's fields, calls one step and reads
// back the state. Beat tests turn BeatSpec rows into a StoryBeatList and run it through
// _settleBeat, _advanceBeat and _pickChoice. Effect tests send one expression at a time through
// _applyBeatEffects and look at inventory, collection, wallet, vitals, variables and gain notices.
// Work that the hub puts off until after the frame is run here by calling _drainAfterFrame. Pages
// it opens are coroutines that stay suspended until host.closePage, so the code before and after
// the await can be checked separately.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// The two limits feed the saturation rows: kMax plus 1 and kMin minus 1 must stay where they are
// instead of wrapping around.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// A positional short form of StoryBeat for table rows. The slots run id, condition, flag,
// variable, next beat, options, and {} or std::nullopt leaves a slot unset, so {"a", {}, {}, {},
// "c"} is a line that jumps to c.
struct BeatSpec {
    // Must stay non-explicit: the tables build their vectors from nested braces, and
    // copy-initialization from braces does not accept an explicit constructor.
    BeatSpec(std::optional<std::string> id, std::optional<std::string> condition = std::nullopt,
             std::optional<std::string> setFlag = std::nullopt, std::optional<std::string> setVar = std::nullopt,
             std::optional<std::string> nextBeat = std::nullopt,
             std::optional<std::vector<StoryChoice>> options = std::nullopt)
        : id(std::move(id)), condition(std::move(condition)), setFlag(std::move(setFlag)), setVar(std::move(setVar)),
          nextBeat(std::move(nextBeat)), options(std::move(options)) {}

    std::optional<std::string> id;
    std::optional<std::string> condition;
    std::optional<std::string> setFlag;
    std::optional<std::string> setVar;
    std::optional<std::string> nextBeat;
    // Options make it a choice beat.
    std::optional<std::vector<StoryChoice>> options;
};

// Builds the beats in row order, which matters because the tests compare _beatIndex with a row's
// position in the table.
StoryBeatList beatsOf(const std::vector<BeatSpec>& specs) {
    StoryBeatList beats;
    for (const BeatSpec& spec : specs) {
        StoryBeat beat;
        beat.id = spec.id;
        // The id doubles as the text, so a row needs no separate wording; a beat without an id
        // gets "line".
        beat.text = spec.id.value_or("line");
        beat.condition = spec.condition;
        beat.setFlag = spec.setFlag;
        beat.setVar = spec.setVar;
        beat.nextBeat = spec.nextBeat;
        // Tests whether options were given, not how many: an empty vector would still turn the
        // beat into a choice. Without options the type keeps its default.
        if (spec.options) {
            beat.type = BeatType::choice;
            StoryChoiceList choices;
            for (const StoryChoice& option : *spec.options) {
                choices.add(option);
            }
            beat.choices = std::move(choices);
        }
        beats.add(std::move(beat));
    }
    return beats;
}

// The argument order differs from BeatSpec: the next beat comes straight after the text, before
// the flag and the variable. option("yes", "yes", "said_yes", "trust+=2") shows yes, jumps to the
// beat yes, sets said_yes and adds 2 to trust.
StoryChoice option(std::string text, std::optional<std::string> nextBeat = std::nullopt,
                   std::optional<std::string> setFlag = std::nullopt,
                   std::optional<std::string> setVar = std::nullopt) {
    StoryChoice choice;
    choice.text = std::move(text);
    choice.nextBeat = std::move(nextBeat);
    choice.setFlag = std::move(setFlag);
    choice.setVar = std::move(setVar);
    return choice;
}

// Leaves the remaining ItemDef fields at their defaults; a test that needs a recipe scroll sets
// grantsRecipe on the result.
ItemDef itemOf(std::string id, std::string name, std::string icon, std::string description = "") {
    ItemDef item;
    item.id = std::move(id);
    item.name = std::move(name);
    item.icon = std::move(icon);
    item.description = std::move(description);
    return item;
}

// Goes through the JSON parser, so a test names only the zone keys it cares about. The zone is
// const, and a test changes it by replacing the hub's whole pointer.
ZonePtr zoneOf(const Json& json) { return std::make_shared<const Zone>(Zone::fromJson(json, {})); }

class WorldDialogueTest : public WorldHubTest {
protected:
    // Starts a dialogue at its first beat. _settleBeat has to run last, since it steps over beats
    // whose condition fails: with {"a", "flag:never"} and {"b"} the index is already 1 when this
    // returns, and if no beat passes the dialogue has closed.
    void open(const std::vector<BeatSpec>& specs) {
        hub->_beats = beatsOf(specs);
        hub->_beatIndex = 0;
        hub->_settleBeat();
    }
    std::vector<std::string> flags() const { return hub->_world.flags.entries(); }
    Json var(const std::string& name) const {
        const Json& vars = hub->_world.vars.get();
        return vars.contains(name) ? vars.at(name) : Json();
    }
};

// Each row is a dialogue, a string of inputs and the state expected afterwards.
TEST_F(WorldDialogueTest, TheBeatMachineMovesSkipsJumpsAndCloses) {
    struct Case {
        const char* name;
        std::vector<BeatSpec> beats;
        // "a" advances, a digit picks that option.
        std::string inputs;
        // Closing resets the index, so the rows that expect a closed dialogue expect 0 here,
        // wherever the last beat stood.
        int64_t index;
        bool closed;
        std::vector<std::string> flags;
        // Compared as a whole object, so a variable written by mistake fails the row as surely as
        // a missing one.
        Json vars;
    };
    // Effects come before the next condition: passing a sets gold to 5, so b with "gold >= 5" is
    // shown at index 1. A jump is followed by the same skipping: a jumps to b at index 1, b fails,
    // and c at index 2 is shown. In the choice row, input 1 picks yes, which lands on index 2 and
    // takes trust from missing to 2, while the beat's own beat_flag and beat_var are not applied.
    const std::vector<Case> cases = {
        {"lines in order", {{"a"}, {"b"}, {"c"}}, "aa", 2, false, {}, Json{{"cycle", 1}}},
        {"the last line closes", {{"a"}, {"b"}}, "aa", 0, true, {}, Json{{"cycle", 1}}},
        {"a failing first beat is skipped", {{"a", "flag:never"}, {"b"}}, "", 1, false, {}, Json{{"cycle", 1}}},
        {"every beat failing closes at once",
         {{"a", "flag:x"}, {"b", "gold > 0"}},
         "",
         0,
         true,
         {},
         Json{{"cycle", 1}}},
        {"effects apply when the line is passed",
         {{"a", std::nullopt, "seen", "gold=5"}, {"b", "gold >= 5"}},
         "a",
         1,
         false,
         {"seen"},
         Json{{"cycle", 1}, {"gold", 5}}},
        {"a jump lands on the label", {{"a", {}, {}, {}, "c"}, {"b"}, {"c"}}, "a", 2, false, {}, Json{{"cycle", 1}}},
        {"a jump to a failing label falls through",
         {{"a", {}, {}, {}, "b"}, {"b", "flag:no"}, {"c"}},
         "a",
         2,
         false,
         {},
         Json{{"cycle", 1}}},
        {"\"end\" closes even with a beat of that id",
         {{"a", {}, {}, {}, "end"}, {"end"}},
         "a",
         0,
         true,
         {},
         Json{{"cycle", 1}}},
        {"an unknown label closes", {{"a", {}, {}, {}, "nowhere"}, {"b"}}, "a", 0, true, {}, Json{{"cycle", 1}}},
        {"a choice applies only the option's effects",
         {{"ask",
           {},
           "beat_flag",
           "beat_var=1",
           {},
           std::vector<StoryChoice>{option("no", "no"), option("yes", "yes", "said_yes", "trust+=2")}},
          {"no"},
          {"yes"}},
         "1",
         2,
         false,
         {"said_yes"},
         Json{{"cycle", 1}, {"trust", 2}}},
        {"an option without a next beat moves on by one",
         {{"ask", {}, {}, {}, {}, std::vector<StoryChoice>{option("ok")}}, {"after"}},
         "0",
         1,
         false,
         {},
         Json{{"cycle", 1}}},
        {"a pick on a line does nothing", {{"a"}, {"b"}}, "0", 0, false, {}, Json{{"cycle", 1}}},
        {"a pick past the end does nothing",
         {{"ask", {}, {}, {}, {}, std::vector<StoryChoice>{option("ok")}}, {"after"}},
         "5",
         0,
         false,
         {},
         Json{{"cycle", 1}}},
        {"\"!\" removes a flag",
         {{"a", {}, "seen"}, {"b", {}, "!seen"}, {"c"}},
         "aa",
         2,
         false,
         {},
         Json{{"cycle", 1}}},
    };
    for (const Case& c : cases) {
        // A new hub for each row keeps flags set by one dialogue from satisfying conditions in the
        // next.
        makeHub();
        hub->_world.vars = Json{{"cycle", 1}};
        open(c.beats);
        for (char input : c.inputs) {
            if (input == 'a') {
                hub->_advanceBeat();
            } else {
                // Turns the digit into a zero-based option index. The input 5 on a beat with one
                // option is out of range and must leave index 0 in place.
                hub->_pickChoice(input - '0');
            }
        }
        // An empty beat list is how the hub represents a closed dialogue.
        EXPECT_EQ(hub->_beats.empty(), c.closed) << c.name;
        EXPECT_EQ(hub->_beatIndex, c.index) << c.name;
        EXPECT_EQ(flags(), c.flags) << c.name;
        EXPECT_EQ(hub->_world.vars.get(), c.vars) << c.name;
    }
}

// The only beat needs a flag that is not set, so the dialogue closes inside open without any
// advance. Closing must queue its follow-up work rather than run it at once, and one drain must
// leave the queue empty.
TEST_F(WorldDialogueTest, ADialogueThatClosesChecksTheStoryEventsAfterTheFrame) {
    open({{"a", "flag:x"}});
    EXPECT_TRUE(hub->_beats.empty());
    EXPECT_TRUE(hub->_hasAfterFrame());
    hub->_drainAfterFrame();
    EXPECT_FALSE(hub->_hasAfterFrame());
}

TEST_F(WorldDialogueTest, ClosingReleasesThePersonAndOpensAWaitingShop) {
    // The test keeps its own reference, so it can still read the talking flag after the hub has
    // dropped the person.
    auto npc = std::make_shared<Npc>();
    npc->talking = true;
    hub->_talkingNpc = npc;
    // The stock waits here while lines are shown. Passing the single beat closes the dialogue,
    // which moves the entries to _shop and empties _pendingShop, so the shop cannot open a second
    // time from the same entries.
    hub->_pendingShop = std::vector<ShopEntry>{ShopEntry{"item", "health_potion", 5}};
    open({{"a"}});
    hub->_advanceBeat();
    EXPECT_FALSE(npc->talking);
    EXPECT_EQ(hub->_talkingNpc, nullptr);
    ASSERT_TRUE(hub->_shop.has_value());
    EXPECT_EQ(hub->_shop->front().id, "health_potion");
    EXPECT_FALSE(hub->_pendingShop.has_value());
}

// Conditions prefer live values to stored variables of the same name.
TEST_F(WorldDialogueTest, BeatConditionsReadTheVitalsAndTheCalendarDay) {
    hub->_zone =
        zoneOf(Json{{"cycles", Json::array({{{"name", "morning"}}, {{"name", "noon"}}, {{"name", "night"}}})}});
    // Cycle 7 of three-cycle days is the first cycle of day 2.
    hub->_world.vars = Json{{"cycle", 7}, {"day", 9}, {"mana", 0}, {"hp", 99}};
    // The variables above hold day 9, mana 0 and hp 99, all of which disagree with the live
    // values. The conditions pass with day 2, mana 10 and hp 4, and "hp == 99" fails, so the
    // stored copies are ignored.
    hub->_vitals.mana = 10;
    hub->_vitals.hp = 4;
    // Days count from 0: cycles 1 to 3 are day 0, 4 to 6 are day 1, and 7 opens day 2.
    EXPECT_EQ(hub->currentDay(), 2);
    EXPECT_TRUE(hub->_condOk("day>=2 && day<3"));
    EXPECT_TRUE(hub->_condOk("mana >= 10 && hp == 4"));
    EXPECT_FALSE(hub->_condOk("hp == 99"));
    // Without a zone there is no calendar to divide cycles by, so the day is 0 although the cycle
    // variable is still 7.
    hub->_zone.reset();
    EXPECT_EQ(hub->currentDay(), 0);
}

// Runs one effect expression per row and checks three results: the changed state, the notices
// shown and the cues recorded in spots.
TEST_F(WorldDialogueTest, EffectsFollowTheirTable) {
    // The expected notice. An empty label stands for a notice without one, while a missing icon is
    // compared as missing, as in the Comet row. The card field says whether the notice carries a
    // card object, not whether the effect was about a card.
    struct Gain {
        std::string label;
        std::string name;
        int64_t amount;
        std::optional<std::string> icon;
        bool showQty;
        bool card;
    };
    // The setup runs before the effect and the check after it, both on the hub made for that row.
    struct Case {
        const char* effect;
        std::function<void(WorldMapTestScreenState&)> setup;
        std::function<void(const WorldMapTestScreenState&)> check;
        std::vector<Gain> gains;
        std::vector<std::string> spots;
    };
    auto none = [](WorldMapTestScreenState&) {};
    // Captures the expected list by value, because the returned check runs long after this call
    // has ended. The comparison is exact, so inventoryIs({}) demands that an item at zero is
    // removed, not kept with a count of 0.
    auto inventoryIs = [](std::vector<std::pair<std::string, int64_t>> expected) {
        return [expected](const WorldMapTestScreenState& h) { EXPECT_EQ(h._world.inventory.entries(), expected); };
    };
    // A notice comes from a gain by a positive "+=". Setting x from 3 to 4 shows none, nor does
    // "-=" with a negative number, though it raises the count. Counts stay between 0 and kMax: 3
    // minus 5 removes the item, and 3 plus kMax gives kMax while the notice still shows the amount
    // asked for. A recipe scroll is the exception, since a plain "=3" also teaches and announces
    // it.
    const std::vector<Case> cases = {
        {"item.health_potion+=1",
         none,
         inventoryIs({{"health_potion", 1}}),
         {{"", "Health Potion", 1, "🧪", true, false}},
         {"item_equip"}},
        {"item.mystery += 2",
         none,
         inventoryIs({{"mystery", 2}}),
         {{"", "mystery", 2, "❔", true, false}},
         {"item_equip"}},
        {"item.x=0", [](auto& h) { h._world.inventory.set("x", 3); }, inventoryIs({}), {}, {}},
        {"item.x=4", [](auto& h) { h._world.inventory.set("x", 3); }, inventoryIs({{"x", 4}}), {}, {}},
        {"item.x-=5", [](auto& h) { h._world.inventory.set("x", 3); }, inventoryIs({}), {}, {}},
        {"item.x+=-1", [](auto& h) { h._world.inventory.set("x", 3); }, inventoryIs({{"x", 2}}), {}, {}},
        {"item.x+=9223372036854775807",
         [](auto& h) { h._world.inventory.set("x", 3); },
         inventoryIs({{"x", kMax}}),
         {{"", "x", kMax, "❔", true, false}},
         {"item_equip"}},
        {"item.x-=-9223372036854775808",
         [](auto& h) { h._world.inventory.set("x", 3); },
         inventoryIs({{"x", kMax}}),
         {},
         {}},
        // A recipe scroll teaches its recipe and never enters the inventory.
        {"item.scroll+=1",
         none,
         [](const auto& h) {
             EXPECT_TRUE(h._world.inventory.empty());
             // What is learned is the scroll's grantsRecipe value, fire, and not its item id.
             EXPECT_EQ(h._recipes.entries(), std::vector<std::string>{"fire"});
         },
         {{"RECIPE LEARNED", "Fire Scroll", 1, "📜", false, false}},
         {"item_equip"}},
        {"item.scroll=3",
         none,
         inventoryIs({}),
         {{"RECIPE LEARNED", "Fire Scroll", 1, "📜", false, false}},
         {"item_equip"}},
        {"item.scroll-=1", [](auto& h) { h._world.inventory.set("scroll", 2); }, inventoryIs({{"scroll", 1}}), {}, {}},
        {"card.c+=0",
         [](auto& h) { h._collection.setCount("c", 2); },
         [](const auto& h) { EXPECT_EQ(h._collection.countOf("c"), 2); },
         {},
         {}},
        {"card.c+=-1",
         [](auto& h) { h._collection.setCount("c", 2); },
         [](const auto& h) { EXPECT_EQ(h._collection.countOf("c"), 1); },
         {},
         {}},
        {"card.c=0",
         [](auto& h) { h._collection.setCount("c", 2); },
         [](const auto& h) { EXPECT_FALSE(h._collection.cards.contains("c")); },
         {},
         {}},
        {"card.c+=2",
         none,
         [](const auto& h) { EXPECT_EQ(h._collection.countOf("c"), 2); },
         {{"", "Comet", 2, std::nullopt, true, true}},
         {"card_draw"}},
        {"card.unknown+=1",
         none,
         [](const auto& h) { EXPECT_EQ(h._collection.countOf("unknown"), 1); },
         {{"", "unknown", 1, std::nullopt, true, false}},
         {"item_equip"}},
        {"money+=25",
         none,
         [](const auto& h) { EXPECT_EQ(h._moneyDisplay(), "✦25.00"); },
         {{"EARNED", "25.00", 25, "✦", false, false}},
         {"item_equip"}},
        {"money-=50",
         [](auto& h) { h._wallet.set("credits", 20.0); },
         [](const auto& h) { EXPECT_EQ(*h._wallet.find("credits"), 0.0); },
         {},
         {}},
        {"money=7",
         [](auto& h) { h._wallet.set("credits", 20.5); },
         [](const auto& h) { EXPECT_EQ(*h._wallet.find("credits"), 7.0); },
         {},
         {}},
        {"money+=-3",
         [](auto& h) { h._wallet.set("credits", 20.5); },
         [](const auto& h) { EXPECT_EQ(*h._wallet.find("credits"), 17.5); },
         {},
         {}},
        {"mana+=4",
         [](auto& h) { h._vitals.mana = 3; },
         [](const auto& h) { EXPECT_EQ(h._vitals.mana, 7); },
         {{"RESTORED", "4 Mana", 4, "✦", false, false}},
         {"item_equip"}},
        {"mana+=40",
         [](auto& h) { h._vitals.mana = 3; },
         [](const auto& h) { EXPECT_EQ(h._vitals.mana, 10); },
         {{"RESTORED", "40 Mana", 40, "✦", false, false}},
         {"item_equip"}},
        {"mana-=5", [](auto& h) { h._vitals.mana = 3; }, [](const auto& h) { EXPECT_EQ(h._vitals.mana, 0); }, {}, {}},
        {"mana-=-9223372036854775808",
         [](auto& h) { h._vitals.mana = 3; },
         [](const auto& h) { EXPECT_EQ(h._vitals.mana, 10); },
         {},
         {}},
        {"mana=99", none, [](const auto& h) { EXPECT_EQ(h._vitals.mana, 10); }, {}, {}},
        {"maxMana+=5",
         [](auto& h) { h._vitals.mana = 3; },
         [](const auto& h) {
             // Raising the maximum raises current mana by the same amount: 3 of 10 plus 5 becomes
             // 8 of 15.
             EXPECT_EQ(h._vitals.mana, 8);
             EXPECT_EQ(h._vitals.maxMana, 15);
         },
         {},
         {}},
        {"maxMana-=5",
         none,
         [](const auto& h) {
             // Mana may not exceed the maximum, so 10 of 10 becomes 5 of 5.
             EXPECT_EQ(h._vitals.mana, 5);
             EXPECT_EQ(h._vitals.maxMana, 5);
         },
         {},
         {}},
        {"maxMana=9223372036854775807",
         none,
         [](const auto& h) {
             // The maximum is capped at 9999 even for the largest integer, and current mana rises
             // with it to the same cap.
             EXPECT_EQ(h._vitals.maxMana, 9999);
             EXPECT_EQ(h._vitals.mana, 9999);
         },
         {},
         {}},
        {"gold+=5",
         [](auto& h) {
             // Variables are counted in whole numbers: 2.7 plus 5 gives 7, with the fraction lost.
             h._world.vars = Json{{"gold", 2.7}};
         },
         [](const auto& h) { EXPECT_EQ(h._world.vars.get().at("gold"), Json(7)); },
         {},
         {}},
        {"gold-=1",
         [](auto& h) {
             // A value that is not a number counts as 0, so taking 1 away leaves -1.
             h._world.vars = Json{{"gold", "many"}};
         },
         [](const auto& h) { EXPECT_EQ(h._world.vars.get().at("gold"), Json(-1)); },
         {},
         {}},
        {"gold+=1",
         [](auto& h) {
             // Already at the upper limit, so adding 1 must change nothing.
             h._world.vars = Json{{"gold", kMax}};
         },
         [](const auto& h) { EXPECT_EQ(h._world.vars.get().at("gold"), Json(kMax)); },
         {},
         {}},
        {"gold-=1",
         [](auto& h) {
             // The mirror case at the lower limit.
             h._world.vars = Json{{"gold", kMin}};
         },
         [](const auto& h) { EXPECT_EQ(h._world.vars.get().at("gold"), Json(kMin)); },
         {},
         {}},
        {"hp=3",
         none,
         [](const auto& h) {
             // In an effect hp is an ordinary variable and the vitals keep their 20, although a
             // condition on hp reads the vitals.
             EXPECT_EQ(h._world.vars.get().at("hp"), Json(3));
             EXPECT_EQ(h._vitals.hp, 20);
         },
         {},
         {}},
        {"x + = 1", none, [](const auto& h) { EXPECT_FALSE(h._world.vars.get().contains("x")); }, {}, {}},
        {"duel.bandit=1", none, [](const auto& h) { EXPECT_EQ(h._world.vars.get(), Json::object()); }, {}, {}},
        {"soul.storm+=1", none, [](const auto& h) { EXPECT_EQ(h._world.vars.get(), Json::object()); }, {}, {}},
    };
    for (const Case& c : cases) {
        makeHub();
        // The cue list lives outside the hub, so it is emptied for each row; a cue left from the
        // row before would break the exact comparison below.
        spots.clear();
        // The currency id is the key the wallet uses, the symbol becomes the icon of money
        // notices, and two decimals turn 25 into 25.00.
        hub->_zone = zoneOf(Json{{"currency", {{"id", "credits"}, {"symbol", "✦"}, {"decimals", 2}}}});
        // Starting from an empty object lets the duel.bandit and soul.storm rows show that these
        // names are not stored as variables.
        hub->_world.vars = Json::object();
        // Only this potion and the scroll are in the catalog, so mystery and x fall back to their
        // id as name and to the ❔ icon.
        hub->_itemCatalog["health_potion"] = itemOf("health_potion", "Health Potion", "🧪");
        ItemDef scroll = itemOf("scroll", "Fire Scroll", "📜");
        scroll.grantsRecipe = "fire";
        hub->_itemCatalog["scroll"] = scroll;
        auto comet = test::namedCard("c");
        comet->name = "Comet";
        // The pool knows only card c. An unknown card id is still counted in the collection, but
        // its notice shows the bare id, carries no card and gives the item_equip cue instead of
        // card_draw.
        hub->_cardPool = {comet};
        // Runs after the shared defaults so that a row can replace them, as the gold rows do with
        // the variables.
        c.setup(*hub);
        hub->_applyBeatEffects(std::nullopt, std::string(c.effect));
        c.check(*hub);
        // Must be an ASSERT, since the loop below indexes the hub's list by the expected size and
        // would run past its end if notices were missing.
        ASSERT_EQ(hub->_acquisitions.size(), c.gains.size()) << c.effect;
        for (size_t i = 0; i < c.gains.size(); ++i) {
            const Acquisition& shown = hub->_acquisitions[i];
            EXPECT_EQ(shown.label.value_or(""), c.gains[i].label) << c.effect;
            EXPECT_EQ(shown.name, c.gains[i].name) << c.effect;
            EXPECT_EQ(shown.amount, c.gains[i].amount) << c.effect;
            EXPECT_EQ(shown.icon, c.gains[i].icon) << c.effect;
            EXPECT_EQ(shown.showQty, c.gains[i].showQty) << c.effect;
            EXPECT_EQ(shown.card != nullptr, c.gains[i].card) << c.effect;
        }
        EXPECT_EQ(spots, c.spots) << c.effect;
    }
}

// The hub starts without a zone, so there is no currency to book the 25 under: the wallet stays
// empty and no notice appears.
TEST_F(WorldDialogueTest, MoneyNeedsAZoneAndVitalsAreSavedAtOnce) {
    hub->_applyBeatEffects(std::nullopt, std::string("money+=25"));
    EXPECT_TRUE(hub->_wallet.empty());
    EXPECT_TRUE(hub->_acquisitions.empty());

    hub->_applyBeatEffects(std::nullopt, std::string("maxMana+=5"));
    // Loaded back with no save or drain in between, so the effect itself must have stored the
    // vitals. Both values are 10 plus 5.
    const PlayerVitals stored = runTask(PlayerVitals::load());
    EXPECT_EQ(stored.maxMana, 15);
    EXPECT_EQ(stored.mana, 15);
}

TEST_F(WorldDialogueTest, AWarpWaitsForTheFrameAndACycleMovesThePeopleAtOnce) {
    hub->_zone =
        zoneOf(Json{{"cycles", Json::array({{{"name", "morning"}}, {{"name", "noon"}}, {{"name", "night"}}})}});
    auto npc = std::make_shared<Npc>();
    npc->pos = QPointF(1, 1);
    // Cycle 3 of a three-cycle day is its last one, night, so setting the cycle must put the
    // person at this spot before the effect call returns.
    npc->schedule["night"] = QPointF(300, 400);
    hub->_npcs = {npc};
    hub->_applyBeatEffects(std::nullopt, std::string("cycle=3"));
    EXPECT_EQ(npc->pos, QPointF(300, 400));

    // Keeps the old pointer so the next check can tell that the warp has not replaced the zone
    // yet.
    const ZonePtr before = hub->_zone;
    hub->_applyBeatEffects(std::nullopt, std::string("warp.nowhere=1"));
    EXPECT_EQ(hub->_zone, before);
    EXPECT_TRUE(host.messages.empty());
    hub->_drainAfterFrame();
    // The drain only starts the warp; its failure arrives later through the event loop, so the
    // test waits for the message.
    ASSERT_TRUE(test::spinUntil([&] { return !host.messages.empty(); }));
    EXPECT_EQ(host.messages.front().first, WorldMapTestScreenState::kDoorClosedMessage);
}

// Ids start at 0 and are not reused. After gains 0 to 4 the oldest is gone, and position 0 holds
// id 1 with "gain 1".
TEST_F(WorldDialogueTest, FiveGainsLeaveTheLastFourWithRisingIds) {
    for (int i = 0; i < 5; ++i) {
        hub->_notifyGain(1, "gain " + std::to_string(i));
    }
    ASSERT_EQ(hub->_acquisitions.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(hub->_acquisitions[i].id, static_cast<int64_t>(i + 1));
        EXPECT_EQ(hub->_acquisitions[i].name, "gain " + std::to_string(i + 1));
    }
    // Each gain signals one change, including the fifth, which pushes out an older notice.
    EXPECT_EQ(changes, 5);
}

TEST_F(WorldDialogueTest, TheCardAndItemListsFollowTheCollectionAndCatalog) {
    auto card = [](std::string id, std::string name, int64_t cost) {
        auto made = test::namedCard(id);
        made->name = std::move(name);
        made->cost = cost;
        return made;
    };
    // Two cards share the id b. Their different names and costs reveal which of them a lookup
    // picked.
    auto oldB = card("b", "Old B", 0);
    auto newB = card("b", "Bolt", 2);
    hub->_cardPool = {card("a", "Zap", 2), oldB, card("c", "Aegis", 1), newB, card("d", "Arc", 2)};
    hub->_collection = CardCollection{};
    // The ghost card is owned but not in the pool, so it must be left out of the list.
    for (const char* id : {"a", "ghost", "b", "c", "d"}) {
        hub->_collection.setCount(id, 2);
    }
    std::vector<std::string> order;
    for (const CollectedCard& row : hub->_collectedCards()) {
        order.push_back(row.card->name);
    }
    // Sorted by cost, then by name: Aegis costs 1, and Arc, Bolt and Zap follow at cost 2. For the
    // doubled id the list takes the later pool entry, Bolt.
    EXPECT_EQ(order, (std::vector<std::string>{"Aegis", "Arc", "Bolt", "Zap"}));
    // A single lookup goes the other way and returns the first pool entry with that id.
    EXPECT_EQ(hub->_cardDef("b"), oldB);
    EXPECT_EQ(hub->_cardDef("ghost"), nullptr);

    hub->_itemCatalog["potion"] = itemOf("potion", "Potion", "🧪", "Heals a little.");
    hub->_world.inventory = {};
    hub->_world.inventory.set("mystery", 2);
    hub->_world.inventory.set("potion", 1);
    const std::vector<InvItem> rows = hub->_inventoryItems();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "mystery");
    EXPECT_EQ(rows[0].icon, "❔");
    // An item without a catalog entry can be listed but offers no actions, while the potion, for
    // which itemOf sets none, gets two.
    EXPECT_TRUE(rows[0].actions.empty());
    EXPECT_EQ(rows[1].name, "Potion");
    EXPECT_EQ(rows[1].description, "Heals a little.");
    EXPECT_EQ(rows[1].actions.size(), 2u);
}

// Dropping takes one away, examining takes none and shows the description, or the name if that is
// empty. An action such as drink uses one up and reports its label with the item's name.
TEST_F(WorldDialogueTest, ItemActionsTellWhatHappened) {
    struct Case {
        ItemAction action;
        std::string description;
        int64_t held;
        std::string message;
        int64_t left;
    };
    const std::vector<Case> cases = {
        {{"drop", "Drop"}, "", 1, "Dropped Potion.", 0},
        {{"drop", "Drop"}, "", 3, "Dropped Potion.", 2},
        {{"examine", "Examine"}, "", 1, "Potion", 1},
        {{"examine", "Examine"}, "Heals a little.", 1, "Heals a little.", 1},
        {{"drink", "Drink"}, "", 2, "Drink — Potion.", 1},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        // The hub is shared by all rows here, so messages and inventory are reset by hand.
        hub->_world.inventory = {};
        hub->_world.inventory.set("potion", c.held);
        InvItem item;
        item.id = "potion";
        item.name = "Potion";
        item.description = c.description;
        hub->_onItemAction(item, c.action);
        ASSERT_EQ(host.messages.size(), 1u) << c.message;
        EXPECT_EQ(host.messages[0], std::make_pair(c.message, WorldMapTestScreenState::kToastMs));
        const int64_t* left = hub->_world.inventory.find("potion");
        EXPECT_EQ(left ? *left : 0, c.left) << c.message;
        // The last copy must take its entry with it: after dropping one of one, find returns null
        // rather than a count of 0.
        EXPECT_EQ(left != nullptr, c.left > 0) << c.message;
    }
    // With the page no longer shown a toast is dropped, so the count stays at the one message of
    // the last row.
    host.shown = false;
    hub->_toast("gone");
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(WorldDialogueTest, MoneyDateAndTimeTexts) {
    struct Case {
        int64_t decimals;
        double amount;
        std::string text;
    };
    // Halves round up, so 12.5 without decimals gives 13, where rounding to even would give 12.
    // The number of decimals is kept in range: -3 acts like 0, and 40 is cut to a shorter run of
    // zeros.
    for (const Case& c : std::vector<Case>{{2, 12.5, "12.50"},
                                           {0, 12.4, "12"},
                                           {0, 12.5, "13"},
                                           {-3, 12.5, "13"},
                                           {1, 0, "0.0"},
                                           {40, 1, "1.00000000000000000"}}) {
        const ZonePtr zone = zoneOf(Json{{"currency", {{"decimals", c.decimals}}}});
        EXPECT_EQ(WorldMapTestScreenState::_moneyAmount(*zone, c.amount), c.text) << c.decimals << " " << c.amount;
    }
    // With no zone, money and date have no text at all, while the time of day falls back to the
    // bare cycle number.
    EXPECT_EQ(hub->_moneyDisplay(), std::nullopt);
    EXPECT_EQ(hub->_dateDisplay(), std::nullopt);
    hub->_world.vars = Json{{"cycle", 4}};
    EXPECT_EQ(hub->_timeOfDay(), "Cycle 4");

    hub->_zone = zoneOf(Json{{"currency", {{"id", "gil"}, {"symbol", "G"}, {"decimals", 2}}},
                             {"calendar", {{"weekdays", {"Sun", "Moon"}}}},
                             {"cycles", Json::array({{{"name", "dawn"}}, {{"name", "dusk"}}})}});
    hub->_wallet.set("gil", 12.5);
    EXPECT_EQ(hub->_moneyDisplay(), "G12.50");
    // With two cycles a day, cycle 4 falls on day 1, counted from 0, which is the second weekday,
    // Moon.
    const WorldCalendar::DayLabel label = hub->_zone->calendar.label(hub->_zone->calendar.dayAt(4));
    EXPECT_EQ(label.weekday, "Moon");
    EXPECT_EQ(hub->_dateDisplay(), label.weekday + " · " + label.date);
    EXPECT_EQ(hub->_timeOfDay(), hub->_zone->timeOfDay(4));
}

// The task runs up to its await as soon as it is called, so the closed menu and the pushed page
// can be checked before it is finished.
TEST_F(WorldDialogueTest, TheEquipmentPageIsAwaitedThroughTheHost) {
    auto fool = test::namedCard("token_fool", "unit");
    // The pool holds two champions with the same id; the pointer check below requires the first.
    hub->_cardPool = {test::namedCard("x"), fool, test::namedCard("token_fool", "unit")};
    hub->_showMenu = true;
    QCoro::Task<void> opening = hub->_openEquipment();
    EXPECT_FALSE(hub->_showMenu);
    ASSERT_EQ(host.pages.size(), 1u);
    EXPECT_EQ(host.pages[0].page, "equipment");
    // The page receives the hub's own world, not a copy, so its edits reach the map directly.
    EXPECT_EQ(host.pages[0].world, &hub->_world);
    EXPECT_EQ(host.pages[0].champion, fool);
    // Taken while the page is open, so that only the change signalled after its closing is
    // counted.
    const int before = changes;
    host.closePage();
    runTask(std::move(opening));
    EXPECT_EQ(changes, before + 1);

    // Without a champion in the pool the page opens without one.
    hub->_cardPool.clear();
    QCoro::Task<void> again = hub->_openEquipment();
    EXPECT_EQ(host.pages.back().champion, nullptr);
    host.closePage();
    runTask(std::move(again));
}

TEST_F(WorldDialogueTest, TheDeckBuilderIsAwaitedAndTheActiveDeckReadAgain) {
    hub->_cardPool = {test::namedCard("a"), test::namedCard("b")};
    hub->_collection = CardCollection{};
    hub->_collection.setCount("b", 1);
    // Card z is owned but missing from the pool, and a is in the pool but not owned. The page gets
    // the full pool and every owned id with its count, without one being filtered by the other.
    hub->_collection.setCount("z", 3);
    hub->_showCards = true;
    hub->_showMenu = true;
    QCoro::Task<void> opening = hub->_openDeckBuilder();
    EXPECT_FALSE(hub->_showCards);
    EXPECT_FALSE(hub->_showMenu);
    ASSERT_EQ(host.pages.size(), 1u);
    EXPECT_EQ(host.pages[0].page, "story_deck_builder");
    EXPECT_EQ(host.pages[0].pool.size(), 2u);
    EXPECT_EQ(host.pages[0].ownedIds, (std::set<std::string>{"b", "z"}));
    EXPECT_EQ(host.pages[0].ownedCopies, (std::map<std::string, int64_t>{{"b", 1}, {"z", 3}}));
    // The store changes while the page is open, as the builder would do it. The hub must therefore
    // read the active deck after the await; a value read before it would miss Ice.
    runTask(StoryDeckStore::persist({"Fire", "Ice"}, std::string("Ice")));
    host.closePage();
    runTask(std::move(opening));
    EXPECT_EQ(hub->_activeDeck, "Ice");
}

// Closing the page resumes a coroutine whose hub has been destroyed, so the code after the await
// must find that out before it touches a member. The test passes by reaching its end.
TEST_F(WorldDialogueTest, AHubGoneWhileAPageIsOpenIsLeftAlone) {
    QCoro::Task<void> opening = hub->_openDeckBuilder();
    hub.reset();
    host.closePage();
    runTask(std::move(opening));
    SUCCEED();
}

TEST_F(WorldDialogueTest, PromptLabelsOfPeopleAndObjects) {
    Npc npc;
    npc.name = "Mira";
    EXPECT_EQ(npc.promptLabel(), "Talk to Mira");
    Interactable sign;
    sign.label = "Read";
    EXPECT_EQ(sign.promptLabel(), "Read");
    // An object with an empty label still needs a prompt and falls back to Examine.
    sign.label = "";
    EXPECT_EQ(sign.promptLabel(), "Examine");
}

} // namespace
} // namespace zd
