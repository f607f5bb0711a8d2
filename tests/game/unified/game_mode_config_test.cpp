/*
 * Checks GameModeConfig, the plain value that describes how a match is set up, entirely through
 * its factories, queries and copyWith. Factory and copy tests build the expected configuration
 * field by field and compare it as a whole, so a field that is wrongly set fails just like one
 * that is missing. The sides table then asks each kind of match who plays player 1 and player 2
 * and which of them is local. The remaining tests cover LAN names, mode names, the chosen deck,
 * board size fallbacks and what a copy keeps or resets. Cards, personalities and scenarios are
 * shared constants, so both sides of a comparison hold the same objects.
 */
#include "game/unified/game_mode_config.h"

#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zd {

// Enough of a configuration to tell two apart in a failure message.
void PrintTo(const GameModeConfig& c, std::ostream* out) {
    // GoogleTest finds PrintTo by argument-dependent lookup, which is why it stands in zd beside
    // the type and not in the unnamed namespace below. Quotes keep an empty text apart from an
    // absent one. Decks are printed only as present or absent and equipment only as a count, so
    // two unequal configurations can still print alike.
    const auto text = [](const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "null"; };
    // Generic because the optional fields printed with it need not share one number type.
    const auto number = [](const auto& value) { return value ? std::to_string(*value) : std::string("null"); };
    *out << "{humans " << c.player1IsHuman << "/" << c.player2IsHuman << ", personalities "
         << (c.player1Personality ? c.player1Personality->id : "null") << "/"
         << (c.player2Personality ? c.player2Personality->id : "null") << ", skipSetup " << c.skipSetup
         << ", spectator " << c.spectatorMode << ", speed " << c.speed << ", scenario " << (c.scenario != nullptr)
         << ", mode \"" << c.modeName << "\", intro " << c.showPreBattleIntro << ", singleTile " << c.singleTileUnits
         << ", autoRestart " << c.autoRestart << ", noCastle " << c.noCastle << ", board " << number(c.customBoardSize)
         << "/" << number(c.customBoardWidth) << "/" << number(c.customBoardHeight) << " map " << c.customMap
         << ", champion " << text(c.championCardId) << " equipment " << c.championEquipmentIds.size() << " hp "
         << number(c.championStartHp) << " mana " << number(c.championStartMana) << ", selected "
         << (c.selectedChampion ? c.selectedChampion->id : "null") << "/"
         << (c.selectedCastle ? c.selectedCastle->id : "null") << "/" << (c.selectedDeckCards.has_value()) << "/"
         << (c.selectedRelic ? c.selectedRelic->id : "null") << ", aiSelected "
         << (c.aiSelectedChampion ? c.aiSelectedChampion->id : "null") << "/"
         << (c.aiSelectedCastle ? c.aiSelectedCastle->id : "null") << "/" << (c.aiSelectedDeckCards.has_value()) << "/"
         << (c.aiSelectedRelic ? c.aiSelectedRelic->id : "null") << ", network " << toString(c.networkMode) << " port "
         << number(c.lanPort) << " server " << text(c.gameServerUrl) << " remote " << text(c.remotePlayerName)
         << " user " << text(c.username) << " local " << c.localPlayerNumber << ", host ids " << text(c.p1ChampionId)
         << "/" << text(c.p2ChampionId) << " " << text(c.p1CastleId) << "/" << text(c.p2CastleId) << " "
         << text(c.p1RelicId) << "/" << text(c.p2RelicId) << " decks " << c.p1DeckCardIds.has_value() << "/"
         << c.p2DeckCardIds.has_value() << "}";
}

namespace {

// Starts from the default personality and changes only the id, which is also what PrintTo shows,
// so a swap of the two sides can be read from the failure message.
AIPersonalityPtr personality(const std::string& id) {
    auto record = AIPersonality::defaultPersonality();
    record.id = id;
    return std::make_shared<const AIPersonality>(std::move(record));
}

const AIPersonalityPtr kAlpha = personality("alpha");
const AIPersonalityPtr kBeta = personality("beta");
// In the cases below, kHero and kKeep are the person's cards and kRival and kFort the opposing
// ones, so a factory that mixed up the two sides would fail. The relic and the deck serve either
// side.
const CardModelPtr kHero = test::heroUnitCard("hero");
const CardModelPtr kKeep = test::castleUnitCard("keep");
const CardModelPtr kRelic = test::namedCard("relic", "relic");
const CardModelPtr kRival = test::heroUnitCard("rival");
const CardModelPtr kFort = test::castleUnitCard("fort");
const std::vector<CardModelPtr> kDeck = test::namedCards(3, "deck_");

ScenarioDefinitionPtr scenarioWithBoard(bool pvpStandard) {
    ScenarioDefinition scenario;
    scenario.id = "siege";
    scenario.name = "Siege";
    scenario.skipSetup = true;
    scenario.singleTileUnits = true;
    scenario.noCastle = true;
    scenario.playerChampionCardId = "hero";
    scenario.championEquipmentIds = {"boots"};
    // Size, width and height are all different, so a factory that copied one into the place of
    // another would be noticed.
    scenario.customBoardSize = 9;
    scenario.customBoardWidth = 11;
    scenario.customBoardHeight = 7;
    scenario.customMap = true;
    scenario.pvpStandard = pvpStandard;
    return std::make_shared<const ScenarioDefinition>(std::move(scenario));
}

// The two scenarios differ in pvpStandard alone. Whatever differs between the configurations built
// from them therefore comes from that flag.
const ScenarioDefinitionPtr kCustomBoardScenario = scenarioWithBoard(false);
const ScenarioDefinitionPtr kStandardBoardScenario = scenarioWithBoard(true);

struct FactoryCase {
    // The name becomes part of the test's name, so it must be unique within the table and hold
    // only letters, digits and underscores.
    std::string name;
    // A function rather than a finished configuration, so the factory runs inside the test that
    // checks it.
    std::function<GameModeConfig()> build;
    // Applied to a default configuration: the fields the factory sets.
    std::function<void(GameModeConfig&)> expected;
};

class GameModeConfigFactoryTest : public testing::TestWithParam<FactoryCase> {};

TEST_P(GameModeConfigFactoryTest, SetsExactlyItsFields) {
    // Starting from a default object is what makes the comparison exact: a field the case does not
    // mention must still have its default after the factory has run.
    GameModeConfig expected;
    GetParam().expected(expected);
    EXPECT_EQ(GetParam().build(), expected);
}

// To add a factory, add a row whose second function names every field that differs from the
// default. A new field set by an existing factory has to be added to its row as well, or the
// comparison fails.
INSTANTIATE_TEST_SUITE_P(
    Factories, GameModeConfigFactoryTest,
    testing::Values(FactoryCase{"AiVsAi", [] { return GameModeConfig::aiVsAi(true, kAlpha, kBeta, 2.5); },
                                [](GameModeConfig& c) {
                                    // The personalities go to the sides in argument order, and
                                    // neither human flag is set.
                                    c.player1Personality = kAlpha;
                                    c.player2Personality = kBeta;
                                    c.spectatorMode = true;
                                    c.speed = 2.5;
                                    c.modeName = "AI vs AI";
                                    c.showPreBattleIntro = true;
                                    c.autoRestart = true;
                                }},
                    FactoryCase{"DebugGameplayPersonOnPlayer1",
                                [] {
                                    return GameModeConfig::debugGameplay(kAlpha, {kRival, kFort, kDeck, nullptr}, true,
                                                                         {kHero, kKeep, std::nullopt, kRelic},
                                                                         {.championCardId = "forced",
                                                                          .championEquipmentIds = {"boots", "helm"},
                                                                          .championStartHp = 12,
                                                                          .championStartMana = 3});
                                },
                                [](GameModeConfig& c) {
                                    // The true argument puts the person on player 1, which sends
                                    // the one personality to player 2.
                                    c.player1IsHuman = true;
                                    c.player2Personality = kAlpha;
                                    c.modeName = "Debug Gameplay";
                                    c.showPreBattleIntro = true;
                                    // The selected fields follow the person and the aiSelected
                                    // fields the computer. The person's deck was passed as nullopt
                                    // and the computer's relic as nullptr, so neither appears
                                    // here.
                                    c.selectedChampion = kHero;
                                    c.selectedCastle = kKeep;
                                    c.selectedRelic = kRelic;
                                    c.aiSelectedChampion = kRival;
                                    c.aiSelectedCastle = kFort;
                                    c.aiSelectedDeckCards = kDeck;
                                    // The forced champion id is stored beside the selected hero
                                    // and does not replace it; the configuration carries both.
                                    c.championCardId = "forced";
                                    c.championEquipmentIds = {"boots", "helm"};
                                    c.championStartHp = 12;
                                    c.championStartMana = 3;
                                }},
                    FactoryCase{"DebugGameplayPersonOnPlayer2",
                                [] { return GameModeConfig::debugGameplay(kAlpha, {kRival}, false, {kHero}); },
                                [](GameModeConfig& c) {
                                    // With false the sides change places: the person is player 2
                                    // and the personality moves to player 1.
                                    c.player2IsHuman = true;
                                    c.player1Personality = kAlpha;
                                    c.modeName = "Debug Gameplay";
                                    c.showPreBattleIntro = true;
                                    // The hero still lands in selectedChampion, because these
                                    // fields are tied to the person and not to a player number.
                                    // The omitted options leave the champion overrides at their
                                    // defaults.
                                    c.selectedChampion = kHero;
                                    c.aiSelectedChampion = kRival;
                                }},
                    FactoryCase{"ScenarioWithItsOwnBoard",
                                [] {
                                    return GameModeConfig::scenarioBattle(kBeta, kCustomBoardScenario,
                                                                          {.aiCards = {kRival, kFort, kDeck, kRelic},
                                                                           .championStartHp = 20,
                                                                           .championStartMana = 4,
                                                                           .showPreBattleIntro = true});
                                },
                                [](GameModeConfig& c) {
                                    c.player1IsHuman = true;
                                    c.player2Personality = kBeta;
                                    c.scenario = kCustomBoardScenario;
                                    // Built from the scenario's display name "Siege", not from its
                                    // id "siege".
                                    c.modeName = "Scenario: Siege";
                                    c.showPreBattleIntro = true;
                                    c.skipSetup = true;
                                    c.singleTileUnits = true;
                                    c.noCastle = true;
                                    // The scenario's playerChampionCardId arrives under this name,
                                    // and its equipment ids go with it.
                                    c.championCardId = "hero";
                                    c.championEquipmentIds = {"boots"};
                                    // With pvpStandard false, the board values 9, 11 and 7 and the
                                    // custom map flag are taken over from the scenario.
                                    c.customBoardSize = 9;
                                    c.customBoardWidth = 11;
                                    c.customBoardHeight = 7;
                                    c.customMap = true;
                                    c.aiSelectedChampion = kRival;
                                    c.aiSelectedCastle = kFort;
                                    c.aiSelectedDeckCards = kDeck;
                                    c.aiSelectedRelic = kRelic;
                                    // Starting hp and mana come from the options of the call, as
                                    // the scenario built above sets neither.
                                    c.championStartHp = 20;
                                    c.championStartMana = 4;
                                }},
                    // The standard board wins over whatever board the scenario names.
                    FactoryCase{"ScenarioOnTheStandardBoard",
                                [] { return GameModeConfig::scenarioBattle(kBeta, kStandardBoardScenario); },
                                [](GameModeConfig& c) {
                                    c.player1IsHuman = true;
                                    c.player2Personality = kBeta;
                                    c.scenario = kStandardBoardScenario;
                                    c.modeName = "Scenario: Siege";
                                    // Only the board values and the custom map flag are held back
                                    // by pvpStandard. The other rules, the champion and the
                                    // equipment still come from the scenario.
                                    c.skipSetup = true;
                                    c.singleTileUnits = true;
                                    c.noCastle = true;
                                    c.championCardId = "hero";
                                    c.championEquipmentIds = {"boots"};
                                }},
                    FactoryCase{"StoryMode", [] { return GameModeConfig::storyMode("The Gate", kBeta, true, true); },
                                [](GameModeConfig& c) {
                                    c.player1IsHuman = true;
                                    c.player2Personality = kBeta;
                                    // The "Story: " at the front matters beyond display, since
                                    // isStoryMode decides by how the mode name begins.
                                    c.modeName = "Story: The Gate";
                                    c.showPreBattleIntro = true;
                                    c.singleTileUnits = true;
                                    c.skipSetup = true;
                                }},
                    FactoryCase{"LanHost", [] { return GameModeConfig::lanHost("Ann", "Bo"); },
                                [](GameModeConfig& c) {
                                    c.player1IsHuman = true;
                                    c.player2IsHuman = true;
                                    c.networkMode = NetworkMode::lanHost;
                                    // The call passes no port, so the factory supplies this one
                                    // itself.
                                    c.lanPort = 41235;
                                    // Each LAN factory takes the local name first and the peer's
                                    // second, so host and client are called with the names in
                                    // opposite order.
                                    c.username = "Ann";
                                    c.remotePlayerName = "Bo";
                                    c.modeName = "LAN Host";
                                    c.showPreBattleIntro = true;
                                }},
                    FactoryCase{"LanClient", [] { return GameModeConfig::lanClient("Bo", "Ann"); },
                                [](GameModeConfig& c) {
                                    c.player1IsHuman = true;
                                    c.player2IsHuman = true;
                                    c.networkMode = NetworkMode::lanClient;
                                    // A fixed word and not an address, so gameServerUrl must not
                                    // be opened as one in this mode.
                                    c.gameServerUrl = "connected";
                                    c.username = "Bo";
                                    c.remotePlayerName = "Ann";
                                    // The client plays as player 2. The host's case lists no
                                    // number because 1 is the default.
                                    c.localPlayerNumber = 2;
                                    c.modeName = "LAN Client";
                                    c.showPreBattleIntro = true;
                                }},
                    FactoryCase{"Online", [] { return GameModeConfig::online("Ann", 2, "ws://127.0.0.1:7000", "Bo"); },
                                [](GameModeConfig& c) {
                                    c.player1IsHuman = true;
                                    c.player2IsHuman = true;
                                    c.networkMode = NetworkMode::online;
                                    c.username = "Ann";
                                    // Online, the caller decides the local number, while the LAN
                                    // factories fix it by role.
                                    c.localPlayerNumber = 2;
                                    c.gameServerUrl = "ws://127.0.0.1:7000";
                                    c.remotePlayerName = "Bo";
                                    c.modeName = "Online";
                                    c.showPreBattleIntro = true;
                                }},
                    FactoryCase{"OnlineBotTestAsPlayer2",
                                [] { return GameModeConfig::onlineBotTest(kAlpha, 2, "ws://127.0.0.1:7000"); },
                                [](GameModeConfig& c) {
                                    // The personality goes to the side named by the local number,
                                    // here 2. The other side is played across the network and gets
                                    // none.
                                    c.player2Personality = kAlpha;
                                    c.networkMode = NetworkMode::online;
                                    c.gameServerUrl = "ws://127.0.0.1:7000";
                                    // Both names are fixed: they are the same in the next case,
                                    // where the local number is 1. Unlike a match between two
                                    // people online, this one leaves the intro at its default.
                                    c.remotePlayerName = "Bot 2 (Headless)";
                                    c.username = "Bot 1 (Viewer)";
                                    c.localPlayerNumber = 2;
                                    c.modeName = "Online Bot Test";
                                }},
                    FactoryCase{"OnlineBotTestAsPlayer1",
                                [] { return GameModeConfig::onlineBotTest(kAlpha, 1, "ws://127.0.0.1:7000"); },
                                [](GameModeConfig& c) {
                                    // With local number 1 the personality moves to player 1, and
                                    // localPlayerNumber needs no line because 1 is already the
                                    // default.
                                    c.player1Personality = kAlpha;
                                    c.networkMode = NetworkMode::online;
                                    c.gameServerUrl = "ws://127.0.0.1:7000";
                                    c.remotePlayerName = "Bot 2 (Headless)";
                                    c.username = "Bot 1 (Viewer)";
                                    c.modeName = "Online Bot Test";
                                }}),
    [](const testing::TestParamInfo<FactoryCase>& info) { return info.param.name; });

// Who plays where, for each kind of match.
struct SidesCase {
    std::string name;
    GameModeConfig config;
    bool networked;
    // Remote means played across the network, so both flags are false in any match that is not
    // networked.
    bool remote1;
    bool remote2;
    // Non-local is the wider notion: no person at this program plays the side, whether it belongs
    // to the computer or to a peer. A remote side is therefore non-local too, but a side played by
    // the computer is non-local without being remote.
    bool nonLocal1;
    bool nonLocal2;
    // There is an answer even when no person plays: AI against AI gives player 2.
    Player local;
};

class GameModeConfigSidesTest : public testing::TestWithParam<SidesCase> {};

TEST_P(GameModeConfigSidesTest, AnswersWhoPlaysEachSide) {
    const auto& c = GetParam();
    EXPECT_EQ(c.config.isNetworked(), c.networked);
    EXPECT_EQ(c.config.isPlayerRemote(1), c.remote1);
    EXPECT_EQ(c.config.isPlayerRemote(2), c.remote2);
    EXPECT_EQ(c.config.isNonLocalTurn(1), c.nonLocal1);
    EXPECT_EQ(c.config.isNonLocalTurn(2), c.nonLocal2);
    EXPECT_EQ(c.config.localPlayer(), c.local);
    // Every player but player 1 counts as player 2.
    EXPECT_EQ(c.config.isPlayerRemote(Player::player3), c.remote2);
    // The overloads taking a Player must agree with those taking a number.
    EXPECT_EQ(c.config.isNonLocalTurn(Player::player1), c.nonLocal1);
    EXPECT_EQ(c.config.isNonLocalTurn(Player::player4), c.nonLocal2);
}

// Each row reads: networked, remote 1 and 2, non-local 1 and 2, local player. For a LAN client
// that is true, true, false, true, false, player 2: the host's side is both remote and non-local,
// its own side neither.
INSTANTIATE_TEST_SUITE_P(
    Modes, GameModeConfigSidesTest,
    testing::Values(
        SidesCase{"AiVsAi", GameModeConfig::aiVsAi(false, nullptr, nullptr, 1.0), false, false, false, true, true,
                  Player::player2},
        SidesCase{"DebugPersonOnPlayer1", GameModeConfig::debugGameplay(kAlpha, {}, true, {}), false, false, false,
                  false, true, Player::player1},
        SidesCase{"DebugPersonOnPlayer2", GameModeConfig::debugGameplay(kAlpha, {}, false, {}), false, false, false,
                  true, false, Player::player2},
        SidesCase{"Story", GameModeConfig::storyMode("x", nullptr, false, false), false, false, false, false, true,
                  Player::player1},
        // Both sides are people: the peer's side is the only one not played here.
        SidesCase{"LanHost", GameModeConfig::lanHost("a", "b"), true, false, true, false, true, Player::player1},
        SidesCase{"LanClient", GameModeConfig::lanClient("b", "a"), true, true, false, true, false, Player::player2},
        SidesCase{"OnlineAsPlayer1", GameModeConfig::online("a", 1, "ws://127.0.0.1:1"), true, false, true, false, true,
                  Player::player1},
        // The local side is played by the computer, the other across the network: neither is a
        // person's here.
        SidesCase{"OnlineBotTest", GameModeConfig::onlineBotTest(kAlpha, 2, "ws://127.0.0.1:1"), true, true, false,
                  true, true, Player::player2}),
    [](const testing::TestParamInfo<SidesCase>& info) { return info.param.name; });

// Two LAN players of one name are told apart alike on both programs: the host's is "(host)".
TEST(GameModeConfigTest, TwoLanPlayersOfOneNameAreToldApartByTheHost) {
    // Both programs start from the same two names, Ann and Ann. The host marks its own name and
    // the client marks the peer's, so both show "Ann (host)" for the host and "Ann" for the client
    // without exchanging anything further.
    const GameModeConfig host = GameModeConfig::lanHost(std::string("Ann"), std::string("Ann"));
    const GameModeConfig client = GameModeConfig::lanClient(std::string("Ann"), std::string("Ann"));
    EXPECT_EQ(host.username, std::optional<std::string>("Ann (host)"));
    EXPECT_EQ(host.remotePlayerName, std::optional<std::string>("Ann"));
    EXPECT_EQ(client.username, std::optional<std::string>("Ann"));
    EXPECT_EQ(client.remotePlayerName, std::optional<std::string>("Ann (host)"));
    // No name is "Player"; different names stay as typed.
    EXPECT_EQ(GameModeConfig::lanHost(std::nullopt, std::string("Player")).username,
              std::optional<std::string>("Player (host)"));
    // Bo and Ann already differ, so the client leaves the host's name unmarked.
    EXPECT_EQ(GameModeConfig::lanClient(std::string("Bo"), std::string("Ann")).remotePlayerName,
              std::optional<std::string>("Ann"));
}

TEST(GameModeConfigTest, StoryModeIsTheModeNamesBeginning) {
    // The names compared are "Story: Gate", "Debug Gameplay" and "Scenario: Siege". Code that
    // changes modeName can therefore change this answer as well.
    EXPECT_TRUE(GameModeConfig::storyMode("Gate", nullptr, false, false).isStoryMode());
    EXPECT_FALSE(GameModeConfig::debugGameplay(nullptr, {}, true, {}).isStoryMode());
    EXPECT_FALSE(GameModeConfig::scenarioBattle(nullptr, kCustomBoardScenario).isStoryMode());
}

TEST(GameModeConfigTest, HasSelectedDeckMeansAChosenChampion) {
    // A castle and a deck are chosen here and the computer even has a champion, yet the answer is
    // false: only the person's own champion counts.
    EXPECT_FALSE(GameModeConfig::debugGameplay(nullptr, {kRival}, true, {nullptr, kKeep, kDeck}).hasSelectedDeck());
    EXPECT_TRUE(GameModeConfig::debugGameplay(nullptr, {}, true, {kHero}).hasSelectedDeck());
}

TEST(GameModeConfigTest, BoardSizeFallsBackToTheSquareSizeThenFifteen) {
    struct Case {
        std::optional<int64_t> size, width, height;
        int64_t expectedWidth, expectedHeight;
    };
    // Width and height are resolved separately, each trying its own value, then the square size,
    // then 15. A width of 12 alone gives 12 by 15, because the height never borrows from the
    // width; adding a size of 9 gives 12 by 9.
    for (const auto& c : std::vector<Case>{{std::nullopt, std::nullopt, std::nullopt, 15, 15},
                                           {9, std::nullopt, std::nullopt, 9, 9},
                                           {std::nullopt, 12, std::nullopt, 12, 15},
                                           {9, 12, std::nullopt, 12, 9},
                                           {9, 12, 6, 12, 6}}) {
        GameModeConfig config;
        config.customBoardSize = c.size;
        config.customBoardWidth = c.width;
        config.customBoardHeight = c.height;
        EXPECT_EQ(config.boardWidth(), c.expectedWidth);
        EXPECT_EQ(config.boardHeight(), c.expectedHeight);
    }
}

TEST(GameModeConfigTest, CopyWithKeepsThePlayersButResetsBoardOverridesAndOpposingCards) {
    // A scenario with its own board, opposing cards and starting values fills the fields that
    // copyWith resets. From a plainer configuration the resets would not show.
    const auto original = GameModeConfig::scenarioBattle(
        kBeta, kCustomBoardScenario,
        {.aiCards = {kRival, kFort, kDeck, kRelic}, .championStartHp = 20, .championStartMana = 4});
    auto withHost = original;
    // These two fields are not named in the copyWith call below, so they show that an omitted
    // field of this kind is carried over.
    withHost.p2ChampionId = "kept";
    withHost.selectedCastle = kKeep;

    // Designated initialisers name just the replacements. Leaving out a field here does not always
    // mean keeping it, as the reset group further down shows.
    const auto copy = withHost.copyWith({.localPlayerNumber = 2,
                                         .p1ChampionId = "hero",
                                         .p1DeckCardIds = std::vector<std::string>{"a", "b"},
                                         .selectedChampion = kHero});

    // Starts from the source and not from a default, so everything not listed below must come
    // through unchanged, among it the scenario, the mode name, skipSetup and singleTileUnits.
    GameModeConfig expected = withHost;
    // Replaced.
    expected.localPlayerNumber = 2;
    expected.p1ChampionId = "hero";
    expected.p1DeckCardIds = std::vector<std::string>{"a", "b"};
    expected.selectedChampion = kHero;
    // Back to their defaults.
    expected.noCastle = false;
    expected.customBoardSize.reset();
    expected.customBoardWidth.reset();
    expected.customBoardHeight.reset();
    expected.customMap = false;
    expected.championCardId.reset();
    expected.championEquipmentIds.clear();
    expected.championStartHp.reset();
    expected.championStartMana.reset();
    expected.aiSelectedChampion = nullptr;
    expected.aiSelectedCastle = nullptr;
    expected.aiSelectedDeckCards.reset();
    expected.aiSelectedRelic = nullptr;
    EXPECT_EQ(copy, expected);
    // The source was 11 wide with a square size of 9. Both are gone from the copy, so the width
    // falls through to 15.
    EXPECT_EQ(copy.boardWidth(), 15);
}

TEST(GameModeConfigTest, CopyWithKeepsTheNetworkFields) {
    // A LAN client has its network mode, server text, both names and local number 2 away from
    // their defaults, so losing any of them in the copy would show.
    const auto original = GameModeConfig::lanClient("Bo", "Ann");
    const auto copy = original.copyWith({.p1CastleId = "c1", .p2CastleId = "c2", .p1RelicId = "r1", .p2RelicId = "r2"});
    GameModeConfig expected = original;
    expected.p1CastleId = "c1";
    expected.p2CastleId = "c2";
    expected.p1RelicId = "r1";
    expected.p2RelicId = "r2";
    EXPECT_EQ(copy, expected);
    // An empty set of changes gives an equal copy here only because this configuration uses none
    // of the fields that copyWith resets. The scenario configuration of the previous test would
    // not come back equal.
    EXPECT_EQ(original.copyWith({}), original);
}

} // namespace
} // namespace zd
