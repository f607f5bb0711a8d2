// The map's duels: the match set up from the active story deck, what its outcome books (vitals,
// experience, loot, the result card or the game over), the resumed dialogue, the refusals before
// the match, and one duel at a time.

#include "screens/world/world_map_test_screen_state.h"

#include "game/ai/ai_personality_manager.h"
#include "game/story/duel_progress.h"
#include "game/story/player_vitals.h"
#include "game/story/story_deck_store.h"
#include "platform/files.h"
#include "platform/log.h"
#include "screens/world/world_map_hub_fixture.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::runTask;
using test::WorldHubTest;

// The champion's points may be absent, as in a match that reports none; the vitals from before the
// duel then have to stay as they were.
DuelOutcome duelOutcome(bool victory, std::optional<int64_t> hp, std::optional<int64_t> mana) {
    DuelOutcome outcome;
    outcome.victory = victory;
    outcome.championHp = hp;
    outcome.championMana = mana;
    return outcome;
}

// A conversation whose second line asks for the duel, with the two lines it resumes at.
StoryBeatList duelConversation(const std::string& effect) {
    // The id doubles as the text, so currentLine() tells which beat is open. No beat is called
    // "end": the jump leaves the conversation and keeps duel_win from running on into duel_loss.
    StoryBeatList beats;
    auto line = [&](std::string id, std::optional<std::string> setVar = std::nullopt,
                    std::optional<std::string> next = std::nullopt) {
        StoryBeat beat;
        beat.id = id;
        beat.text = id;
        beat.setVar = std::move(setVar);
        beat.nextBeat = std::move(next);
        beats.add(std::move(beat));
    };
    line("greet");
    line("challenge", effect, "end");
    line("duel_win", std::nullopt, "end");
    line("duel_loss", std::nullopt, "end");
    return beats;
}

// The card pool of the fixture holds foe_unit but not no_such_card, so of these five copies three
// reach the match.
AiDeck opponentDeck(const std::string& id, int64_t level, double modifier, bool withRewards) {
    AiDeck deck;
    deck.id = id;
    deck.duelLevel = level;
    deck.bonusExpModifier = modifier;
    deck.champion = "foe_champ";
    deck.castle = "foe_castle";
    deck.cards.set("foe_unit", 3);
    deck.cards.set("no_such_card", 2);
    BattleBeat taunt;
    taunt.id = "taunt";
    deck.battleBeats.add(std::move(taunt));
    if (withRewards) {
        DuelRewards rewards;
        rewards.money = 25;
        // With 1.0 in each entry the whole list is granted whatever the seed. The two pouch
        // entries have to merge into one loot row of 2; mystery_box is missing from the item
        // catalog and unknown_card from the card pool, so both show what the loot does with an id
        // it cannot look up.
        rewards.items = {{"coin_pouch", 1, 1.0}, {"coin_pouch", 1, 1.0}, {"mystery_box", 3, 1.0}};
        rewards.cards = {{"c_knight", 1, 1.0}, {"unknown_card", 2, 1.0}};
        deck.rewards = rewards;
    }
    return deck;
}

// The hub is set up by writing its members directly, so a test can start from a known wallet,
// pool, catalog and deck without playing up to that point. The tests change these values freely,
// since the next test gets a fixture of its own.
class WorldDuelTest : public WorldHubTest {
protected:
    WorldDuelTest() {
        // The personality manager keeps state outside the fixture. It is reset here and again in
        // the destructor, so that no test sees what another one loaded.
        AIPersonalityManager::resetForTesting();
        // The spawn is where a game over puts the player. The currency's two decimals and its
        // symbol show up in the loot: 25 is listed as "25.00" with ✦.
        hub->_zone = std::make_shared<const Zone>(Zone::fromJson(
            Json{{"spawn", {{"x", 400}, {"y", 300}}}, {"currency", {{"id", "star"}, {"symbol", "✦"}, {"decimals", 2}}}},
            {}));
        hub->_wallet.set("star", 100);
        // Health 15 of 20 and mana 5 of 10: below the maximum, so that a change, a cap and a full
        // recovery give different numbers.
        hub->_vitals = PlayerVitals{15, 20, 5, 10};
        for (const char* id :
             {"token_fool", "c_knight", "c_mage", "c_castle", "c_relic", "foe_champ", "foe_castle", "foe_unit"}) {
            hub->_cardPool.push_back(test::plainCard(id));
        }
        ItemDef pouch;
        pouch.id = "coin_pouch";
        pouch.name = "Coin Pouch";
        pouch.icon = "👛";
        hub->_itemCatalog["coin_pouch"] = pouch;
        // The two opponents differ in what a victory pays: 3 x 50 x 1.0 = 150 experience and loot
        // from sparring, 1 x 50 x 1.25 = 62.5, rounded to 63, and no loot from quiet.
        hub->_aiDecks.set("sparring", opponentDeck("sparring", 3, 1.0, true));
        hub->_aiDecks.set("quiet", opponentDeck("quiet", 1, 1.25, false));
        hub->_random = SeededRandom(7);
        saveActiveDeck("Trail", {{"c_knight", 2}, {"c_mage", 1}});
        npc = std::make_shared<Npc>();
    }
    ~WorldDuelTest() override { AIPersonalityManager::resetForTesting(); }

    // Makes a deck playable in both places the duel looks: its cards go to the database, its name
    // to the story's store as the active deck. c_knight is the king here as well as a possible
    // card of the counts.
    void saveActiveDeck(const std::string& name, CardCounts counts) {
        SaveDeckRequest request;
        request.deckName = name;
        request.kingCardId = "c_knight";
        request.castleCardId = "c_castle";
        request.relicCardIds = "c_relic";
        request.cardCounts = std::move(counts);
        // A failed save returns from this method before the name is stored, but the caller carries
        // on.
        ASSERT_TRUE(runTask(database.db().saveDeck(request)).has_value());
        runTask(StoryDeckStore::persist({name}, name));
    }

    // Opens the conversation with the person and dismisses lines up to the one that asks for the
    // duel; the conversation closes on its own meanwhile.
    void talkUntilDuel(const std::string& effect = "duel.sparring=1") {
        hub->_beats = duelConversation(effect);
        hub->_beatIndex = 0;
        hub->_talkingNpc = npc;
        npc->talking = true;
        hub->_settleBeat();
        // The first advance goes from greet to challenge, the second leaves challenge for "end".
        // After that the beats are empty and the duel is scheduled, yet no match has started: that
        // takes endFrame().
        hub->_advanceBeat();
        hub->_advanceBeat();
    }
    // Ends the frame and waits until the duel has been booked (or has given up).
    void endFrame() {
        hub->_drainAfterFrame();
        // The duel stays busy while its result card is up, so waiting for the end of busy alone
        // would run into the timeout after an ordinary match. Refusals and game overs show no card
        // and end the wait by no longer being busy. A timeout is not reported here; the checks of
        // the caller have to catch it.
        test::spinUntil([this] { return !hub->_duelBusy() || hub->_duelResult.has_value(); }, std::chrono::seconds(10));
    }
    // Empty when no beat is open, which is also what a duel without a dialogue expects after its
    // result.
    std::string currentLine() const {
        const StoryBeatPtr beat = hub->_currentBeat();
        return beat && beat->text ? *beat->text : "";
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& [text, ms] : host.messages) {
            texts.push_back(text);
        }
        return texts;
    }

    // An item that was never gained has no entry, which counts as 0.
    int64_t inventoryCount(const std::string& id) const {
        const int64_t* count = hub->_world.inventory.find(id);
        return count ? *count : 0;
    }

    std::shared_ptr<Npc> npc;
};

// The cases share one hub and run in order, so the loop first puts back whatever a duel can
// change. Each case then goes through the same stages: schedule, end of frame, booked result,
// Continue.
TEST_F(WorldDuelTest, TheOutcomeBooksVitalsExperienceAndLootAndTheDialogueResumes) {
    struct Case {
        const char* name;
        std::string deck;
        bool withDialogue;
        int64_t startExp;
        // No outcome at all differs from an outcome without champion points: the first stands for
        // a page that was left and counts as a defeat, the second can still be a victory.
        std::optional<DuelOutcome> outcome;
        std::vector<std::string> spots;
        int64_t hp;
        int64_t mana;
        // Holds the victory flag, the experience gained, the new level if one was reached, and the
        // loot.
        DuelResult result;
        std::string resumedAt;
    };
    // Money comes first, then items, then cards. An item without a catalog entry is listed by its
    // id with ❔, and cards are listed by id without an icon, known or not.
    const std::vector<DuelLoot> sparringLoot = {{"25.00", 1, "✦"},
                                                {"Coin Pouch", 2, "👛"},
                                                {"mystery_box", 3, "❔"},
                                                {"c_knight", 1, std::nullopt},
                                                {"unknown_card", 2, std::nullopt}};
    // The numbers sit on both sides of a limit. From 0 experience, 150 reaches level 2 and 63 does
    // not, while 50 + 63 = 113 does. Reported points of 30 and 40 are capped at the maxima 20 and
    // 10; unreported ones leave 15 and 5.
    const std::vector<Case> cases = {
        {"the page left without an outcome is a defeat",
         "sparring",
         true,
         0,
         std::nullopt,
         {"game_defeat"},
         15,
         5,
         DuelResult{false, 0, std::nullopt, {}},
         "duel_loss"},
        {"the castle fell while the champion lives",
         "sparring",
         true,
         0,
         duelOutcome(false, 9, 4),
         {"game_defeat"},
         9,
         4,
         DuelResult{false, 0, std::nullopt, {}},
         "duel_loss"},
        {"a victory crossing a level",
         "sparring",
         true,
         0,
         duelOutcome(true, 12, 3),
         {"game_victory"},
         12,
         3,
         DuelResult{true, 150, 2, sparringLoot},
         "duel_win"},
        {"a victory short of a level, from a deck without rewards",
         "quiet",
         true,
         0,
         duelOutcome(true, 30, 40),
         {"game_victory"},
         20,
         10,
         DuelResult{true, 63, std::nullopt, {}},
         "duel_win"},
        {"a duel with no dialogue open",
         "quiet",
         false,
         50,
         duelOutcome(true, std::nullopt, std::nullopt),
         {"game_victory"},
         15,
         5,
         DuelResult{true, 63, 2, {}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub->_vitals = PlayerVitals{15, 20, 5, 10};
        hub->_duelProgress = DuelProgress{1, c.startExp};
        hub->_world = WorldState();
        hub->_collection = CardCollection();
        hub->_wallet.set("star", 100);
        hub->_random = SeededRandom(7);
        // The hub's vitals were set in memory only. Saving them gives the database the same start,
        // so the values loaded below cannot be left over from the case before.
        runTask(hub->_vitals.save());
        host.duels.clear();
        host.duelAnswers = {c.outcome};
        spots.clear();
        if (c.withDialogue) {
            talkUntilDuel("duel." + c.deck + "=1");
            EXPECT_TRUE(hub->_beats.empty()) << "the conversation closes while the duel waits for the frame";
        } else {
            // Scheduled directly, the duel has no conversation to hold, so there is nothing to
            // resume afterwards.
            hub->_scheduleDuel(c.deck);
        }
        EXPECT_TRUE(host.duels.empty()) << "the duel starts after the frame";
        endFrame();
        // These two checks stop the test, because the result is dereferenced right after them.
        ASSERT_EQ(host.duels.size(), 1U);
        ASSERT_TRUE(hub->_duelResult.has_value());
        EXPECT_EQ(*hub->_duelResult, c.result);
        EXPECT_EQ(spots, c.spots);
        EXPECT_EQ(hub->_vitals.hp, c.hp);
        EXPECT_EQ(hub->_vitals.mana, c.mana);
        // Loaded afresh from the database, so a booking that changed just the hub's copy would
        // fail here.
        const PlayerVitals stored = runTask(PlayerVitals::load());
        EXPECT_EQ(stored.hp, c.hp);
        EXPECT_EQ(stored.mana, c.mana);
        const DuelProgress progress = runTask(DuelProgress::load());
        EXPECT_EQ(progress, hub->_duelProgress) << "the duel progress is saved";
        EXPECT_FALSE(hub->_mapFree()) << "the result card covers the map";
        // This matches just the victory over sparring: 100 + 25 = 125 stars, and the two single
        // pouches add up to 2.
        if (c.result.loot == sparringLoot) {
            EXPECT_EQ(inventoryCount("coin_pouch"), 2);
            EXPECT_EQ(inventoryCount("mystery_box"), 3);
            EXPECT_EQ(hub->_collection.countOf("c_knight"), 1);
            EXPECT_EQ(*hub->_wallet.find("star"), 125);
            EXPECT_TRUE(hub->_acquisitions.empty()) << "no gain notices: the card lists the loot";
        } else {
            // Covers the defeats against sparring too: its rewards are there, but a lost duel pays
            // none of them.
            EXPECT_EQ(*hub->_wallet.find("star"), 100);
        }
        EXPECT_TRUE(hub->_beats.empty()) << "the dialogue waits for Continue";

        // Stands for pressing Continue. It takes the card away, frees the map for another duel and
        // reopens the held dialogue at the line for a win or a loss.
        hub->_afterDuelResult();
        EXPECT_FALSE(hub->_duelResult.has_value());
        EXPECT_FALSE(hub->_duelBusy());
        EXPECT_EQ(currentLine(), c.resumedAt);
        if (c.withDialogue) {
            EXPECT_EQ(hub->_talkingNpc, npc);
            EXPECT_TRUE(npc->talking);
        } else {
            EXPECT_TRUE(hub->_beats.empty());
        }
        // The resumed dialogue is still open; closing it lets the next case start without one,
        // which the last case relies on.
        hub->_closeDialogue();
    }
}

// Health 0 is what sets this defeat apart from the one with 9 left above. The game over decides
// the vitals: they end full at 20 and 10, not at the reported 0 and 2, and the wallet drops from
// 100 to 90.
TEST_F(WorldDuelTest, AFallenChampionRunsTheGameOverAndGoesStraightToTheLoss) {
    host.duelAnswers = {duelOutcome(false, 0, 2)};
    // Away from the spawn, so that the move to (400, 300) can be seen.
    hub->_scene.position = QPointF(10, 20);
    talkUntilDuel();
    endFrame();
    ASSERT_TRUE(test::spinUntil([this] { return !hub->_duelBusy(); }));
    EXPECT_EQ(host.gameOvers, 1);
    EXPECT_FALSE(hub->_duelResult.has_value()) << "no result card";
    EXPECT_EQ(spots, std::vector<std::string>{"game_defeat"}) << "only the game over's own sound";
    EXPECT_EQ(hub->_scene.position, QPointF(400, 300));
    EXPECT_DOUBLE_EQ(*hub->_wallet.find("star"), 90);
    EXPECT_EQ(hub->_vitals.hp, 20);
    EXPECT_EQ(hub->_vitals.mana, 10);
    EXPECT_EQ(hub->_duelProgress, DuelProgress{});
    EXPECT_EQ(inventoryCount("coin_pouch"), 0) << "no loot";
    EXPECT_EQ(currentLine(), "duel_loss");
    EXPECT_TRUE(npc->talking);
}

// The opponent is looked up in the hub, the active deck's name in the story store and its cards in
// the database; each case breaks one of these steps and expects the message that belongs to it.
TEST_F(WorldDuelTest, ADuelThatCannotBeSetUpSaysWhyAndLeavesTheDialogueClosed) {
    struct Case {
        const char* name;
        // Runs before the conversation. What it stores stays for the cases after it, so each later
        // case sets the active deck anew; the first one uses the fixture's.
        std::function<void()> arrange;
        std::string deck;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"unknown opponent", [] {}, "nobody", "Unknown opponent: nobody"},
        {"no active deck", [] { runTask(StoryDeckStore::persist({}, std::nullopt)); }, "sparring",
         "You need a deck: build one in Cards & Decks"},
        {"the active deck is not in the database", [] { runTask(StoryDeckStore::persist({"Gone"}, "Gone")); },
         "sparring", "Active deck \"Gone\" not found."},
        {"a deck of one card",
         [this] {
             // The four copies of the unknown id do not count, which leaves a single card, and
             // that is refused with the same message as an empty deck.
             saveActiveDeck("Lonely", {{"c_knight", 1}, {"no_such_card", 4}});
         },
         "sparring", "Your active deck has no cards."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.messages.clear();
        c.arrange();
        talkUntilDuel("duel." + c.deck + "=1");
        endFrame();
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(host.duels.empty());
        EXPECT_FALSE(hub->_duelBusy());
        EXPECT_FALSE(hub->_duelResult.has_value());
        EXPECT_TRUE(hub->_beats.empty()) << "the held dialogue is not resumed";
        // The beats held for after the duel have to be dropped as well, or a later duel could
        // bring this conversation back.
        EXPECT_TRUE(hub->_duelResumeBeats.empty());
        // Without a playable deck the way to make one is shown.
        EXPECT_EQ(hub->_showCards, c.deck != "nobody");
        // The flag is not cleared by the next attempt, so it is put back by hand.
        hub->_showCards = false;
    }
}

// A second request is made at three stages: before the first match has started, during it, and
// while its result card is up. The duel counts as running through all of them.
TEST_F(WorldDuelTest, ASecondDuelWhileOneRunsIsIgnored) {
    LogCapture log;
    // The host keeps the match open until finishDuel() hands over the outcome, which gives the
    // test time to act in the middle of it.
    host.holdDuel = true;
    talkUntilDuel();
    hub->_scheduleDuel("quiet");
    hub->_drainAfterFrame();
    // The match is set up asynchronously after the frame, so its start has to be waited for.
    ASSERT_TRUE(test::spinUntil([this] { return host.duels.size() == 1; }));
    // On the match page, and again while the result shows.
    hub->_scheduleDuel("quiet");
    host.finishDuel(duelOutcome(true, 10, 5));
    ASSERT_TRUE(test::spinUntil([this] { return hub->_duelResult.has_value(); }));
    hub->_scheduleDuel("quiet");
    // Had the last request been queued after all, this would start it and the count below would be
    // 2.
    hub->_drainAfterFrame();
    EXPECT_EQ(host.duels.size(), 1U);
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "[WorldMap] duel already running, ignored: quiet"), 3);
    hub->_afterDuelResult();
    EXPECT_EQ(currentLine(), "duel_win") << "the first duel's dialogue resumes";
    hub->_closeDialogue();

    // Once continued, the next duel runs.
    host.holdDuel = false;
    hub->_scheduleDuel("quiet");
    endFrame();
    EXPECT_EQ(host.duels.size(), 2U);
}

// The config is built without opening a match page, so its fields can be read directly.
TEST_F(WorldDuelTest, TheMatchPlaysTheActiveDeckAgainstTheOpponentWithTheWorldsChampion) {
    // Slot 2 is filled before slot 0, and the config lists the boots first: the order of equipping
    // counts, not the slot number.
    hub->_world.equipGear(2, "eq_boots");
    hub->_world.equipGear(0, "eq_staff");
    // Different from the fixture's 15 and 5, so the start values must come from the vitals at the
    // time the config is built.
    hub->_vitals = PlayerVitals{13, 20, 4, 10};
    const std::optional<GameModeConfig> config = runTask(hub->_buildDuelConfig(*hub->_aiDecks.find("sparring")));
    ASSERT_TRUE(config.has_value());
    EXPECT_TRUE(config->player1IsHuman);
    EXPECT_FALSE(config->player2IsHuman);
    // The world's champion is separate from the deck's king, which is checked below as
    // selectedChampion.
    EXPECT_EQ(config->championCardId, std::optional<std::string>("token_fool"));
    EXPECT_EQ(config->championEquipmentIds, (std::vector<std::string>{"eq_boots", "eq_staff"}));
    EXPECT_EQ(config->championStartHp, std::optional<int64_t>(13));
    EXPECT_EQ(config->championStartMana, std::optional<int64_t>(4));
    auto ids = [](const std::optional<std::vector<CardModelPtr>>& cards) {
        std::vector<std::string> out;
        for (const CardModelPtr& card : cards.value_or(std::vector<CardModelPtr>{})) {
            out.push_back(card->id);
        }
        return out;
    };
    ASSERT_NE(config->selectedChampion, nullptr);
    EXPECT_EQ(config->selectedChampion->id, "c_knight");
    EXPECT_EQ(config->selectedCastle->id, "c_castle");
    EXPECT_EQ(config->selectedRelic->id, "c_relic");
    EXPECT_EQ(ids(config->selectedDeckCards), (std::vector<std::string>{"c_knight", "c_knight", "c_mage"}));
    ASSERT_NE(config->aiSelectedChampion, nullptr);
    EXPECT_EQ(config->aiSelectedChampion->id, "foe_champ");
    EXPECT_EQ(config->aiSelectedCastle->id, "foe_castle");
    // The opponent's deck names no relic, which gives a null card and does not stop the setup.
    EXPECT_EQ(config->aiSelectedRelic, nullptr);
    EXPECT_EQ(ids(config->aiSelectedDeckCards), (std::vector<std::string>{"foe_unit", "foe_unit", "foe_unit"}));
}

// The choice goes down a ladder: the personality the deck names if it is enabled, then the
// chariot, then the first enabled one, and the built-in default when there is no file.
TEST_F(WorldDuelTest, TheOpponentsPersonalityIsItsOwnOrTheChariotsOrTheFirstEnabledOne) {
    // A real personality file serves as the template, so each copy is complete and differs just in
    // its id and its enabled flag.
    const std::string chariot =
        readWholeFile(executableFolder() + "/assets/ai_personalities/arcana_07_the_chariot.json").value_or("");
    ASSERT_FALSE(chariot.empty());
    // The same personality under other ids, enabled or not.
    auto personalityFile = [&chariot](const std::string& id, bool enabled) {
        Json json = Json::parse(chariot);
        json["id"] = id;
        json["enabled"] = enabled;
        return json.dump();
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, bool>> files;
        std::optional<std::string> wanted;
        std::string chosen;
    };
    // In the second case there is no chariot file, so the choice falls through to the magician. In
    // the third the magician comes first in the list, yet the chariot wins.
    const std::vector<Case> cases = {
        {"its own",
         {{"arcana_01_the_magician", true}, {"arcana_13_death", true}},
         "arcana_13_death",
         "arcana_13_death"},
        {"its own is disabled",
         {{"arcana_01_the_magician", true}, {"arcana_13_death", false}},
         "arcana_13_death",
         "arcana_01_the_magician"},
        {"none named: the chariot",
         {{"arcana_01_the_magician", true}, {"arcana_07_the_chariot", true}},
         std::nullopt,
         "arcana_07_the_chariot"},
        {"no personality at all", {}, "arcana_13_death", AIPersonality::defaultPersonality().id},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset makes the manager read the assets again; the files of the case before are then
        // removed, so that just those listed for this case can be found.
        AIPersonalityManager::resetForTesting();
        for (const std::string& id : AIPersonalityManager::personalityIds()) {
            assets.remove(AIPersonalityManager::assetPathFor(id));
        }
        for (const auto& [id, enabled] : c.files) {
            writeAsset(AIPersonalityManager::assetPathFor(id), personalityFile(id, enabled));
        }
        // A copy, so the hub's own sparring deck keeps its personality setting.
        AiDeck deck = *hub->_aiDecks.find("sparring");
        deck.personality = c.wanted;
        const std::optional<GameModeConfig> config = runTask(hub->_buildDuelConfig(deck));
        ASSERT_TRUE(config.has_value());
        ASSERT_NE(config->player2Personality, nullptr);
        EXPECT_EQ(config->player2Personality->id, c.chosen);
    }
}

TEST_F(WorldDuelTest, ADecksIdsResolveAgainstThePool) {
    // A later definition of an id replaces the earlier one.
    auto replacement = std::make_shared<CardModel>(*test::plainCard("c_mage"));
    // The id stays c_mage and the name changes, so the name tells which of the two definitions was
    // picked.
    replacement->name = "Second Mage";
    hub->_cardPool.push_back(replacement);
    struct Case {
        const char* name;
        std::optional<std::string> castle;
        std::optional<std::string> champion;
        // A list of pairs keeps its order, which the resolved cards have to follow.
        std::vector<std::pair<std::string, int64_t>> counts;
        std::optional<std::string> relic;
        std::vector<std::string> cards;
        bool hasChampion;
        bool hasCastle;
        bool hasRelic;
    };
    const std::vector<Case> cases = {
        {"counted copies in order",
         "c_castle",
         "c_knight",
         {{"c_mage", 2}, {"c_knight", 1}},
         "c_relic",
         {"c_mage", "c_mage", "c_knight"},
         true,
         true,
         true},
        {"unknown ids left out",
         "nowhere",
         "nobody",
         {{"ghost", 3}, {"c_knight", 2}},
         "lost_relic",
         {"c_knight", "c_knight"},
         false,
         false,
         false},
        {"nothing named", std::nullopt, std::nullopt, {}, std::nullopt, {}, false, false, false},
        {"an empty relic text", "c_castle", "c_knight", {{"c_knight", 0}}, "", {}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The castle comes before the champion, and both are optional texts, so swapped arguments
        // would still compile.
        const ResolvedDeck deck = hub->_resolveDeck(c.castle, c.champion, c.counts, c.relic);
        std::vector<std::string> ids;
        for (const CardModelPtr& card : deck.cards) {
            ids.push_back(card->id);
        }
        EXPECT_EQ(ids, c.cards);
        EXPECT_EQ(deck.champion != nullptr, c.hasChampion);
        EXPECT_EQ(deck.castle != nullptr, c.hasCastle);
        EXPECT_EQ(deck.relic != nullptr, c.hasRelic);
        for (const CardModelPtr& card : deck.cards) {
            if (card->id == "c_mage") {
                EXPECT_EQ(card->name, "Second Mage");
            }
        }
    }
}

// The halves show the rounding: 62.5 gives 63, 312.5 gives 313, 0.5 gives 1 and -0.5 gives -1. At
// the ends of the 64-bit range the product no longer fits, and the result stays at that end
// instead of wrapping.
TEST(WorldDuelExp, LevelTimesFiftyTimesTheModifierRoundedHalfAwayFromZero) {
    struct Case {
        int64_t level;
        double modifier;
        int64_t exp;
    };
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    for (const Case& c :
         std::vector<Case>{{3, 1.0, 150},
                           {1, 1.25, 63},
                           {5, 1.25, 313},
                           {1, 0.01, 1},
                           {1, -0.01, -1},
                           {0, 2.0, 0},
                           {kMax, 1.0, kMax},
                           {std::numeric_limits<int64_t>::min(), 1.0, std::numeric_limits<int64_t>::min()}}) {
        AiDeck deck;
        deck.duelLevel = c.level;
        deck.bonusExpModifier = c.modifier;
        EXPECT_EQ(WorldMapTestScreenState::_duelExp(deck), c.exp) << c.level << " x " << c.modifier;
    }
}

TEST_F(WorldDuelTest, LootIsRolledFromTheHubsSourceAndHandedOutMoneyFirst) {
    AiDeck deck = *hub->_aiDecks.find("sparring");
    DuelRewards rewards;
    rewards.money = 7;
    // Three separate entries of one item are rolled one by one, yet they come out as a single row
    // with their sum.
    rewards.items = {{"coin_pouch", 1, 0.5}, {"coin_pouch", 1, 0.5}, {"coin_pouch", 1, 0.5}};
    rewards.cards = {{"c_mage", 2, 0.5}};
    deck.rewards = rewards;
    // The same seed rolls the same loot.
    hub->_random = SeededRandom(42);
    const std::vector<DuelLoot> first = hub->_grantLoot(deck);
    hub->_random = SeededRandom(42);
    EXPECT_EQ(hub->_grantLoot(deck), first);
    // A second source with the same seed predicts the loot. This holds as long as the hub draws
    // its numbers exactly as roll() does, with no extra draw before or between.
    SeededRandom reference(42);
    const DuelRewardRoll roll = rewards.roll([&reference] { return reference.nextDouble(); });
    std::vector<DuelLoot> expected = {{"7.00", 1, "✦"}};
    // With chances of one half an entry can fail entirely; it then has no row, rather than one
    // with 0.
    if (const int64_t* pouches = roll.items.find("coin_pouch")) {
        expected.push_back({"Coin Pouch", *pouches, "👛"});
    }
    if (const int64_t* mages = roll.cards.find("c_mage")) {
        expected.push_back({"c_mage", *mages, std::nullopt});
    }
    EXPECT_EQ(first, expected);
    // The loot was granted twice, so the money was paid twice: 100 + 7 + 7.
    EXPECT_DOUBLE_EQ(*hub->_wallet.find("star"), 114);

    // No zone: the money is neither paid nor listed; no rewards: nothing at all.
    hub->_zone.reset();
    // Without items and cards the money is all that is left, so an empty list shows that it was
    // dropped.
    rewards.items.clear();
    rewards.cards.clear();
    deck.rewards = rewards;
    EXPECT_TRUE(hub->_grantLoot(deck).empty());
    EXPECT_DOUBLE_EQ(*hub->_wallet.find("star"), 114);
    deck.rewards.reset();
    EXPECT_TRUE(hub->_grantLoot(deck).empty());
}

} // namespace
} // namespace zd
