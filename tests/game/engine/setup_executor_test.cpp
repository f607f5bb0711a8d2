/*
 * Plays the setup phase on an empty board through the SetupExecutor: champion first, then castle,
 * then the completion callback. A test calls start(), then places pieces by hand, for a remote
 * peer by naming its side, or through aiAutoPlaceSetup(), and reads back the board, the sub-phases
 * and the messages. A placement returns nullopt on success and the refusal text otherwise, so
 * tests compare that value directly. start() comes first in each test, because it installs the
 * completion counter and the setup phase that the assertions rely on.
 */
#include "engine_test_support.h"

#include "platform/log.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zd {
namespace {

using test::bigChampion;
using test::engineCard;
using test::initializeEngine;

// One text covers three reasons for refusing a cell; the tests meet it for the free centre exit
// (12, 7) and for (13, 7) under the champion.
const std::string kBadCastle =
    "Invalid position for Castle (must be in starting base, not occupied, and not blocking center exit)";

// A match in the setup phase on an empty board; no side is placed yet.
struct SetupFixture : ::testing::Test {
    GameManager manager;
    // A count rather than a flag, so that a setup completing twice would show.
    int completions = 0;

    // The hook and the phase are set after initializeEngine(), so nothing it sets can overwrite
    // them. The assigned hook takes the place of any earlier one, which makes completion here a
    // mere count. A champion left out is passed as null.
    void start(InitializeGameOptions options = {}, CardModelPtr champion1 = nullptr, CardModelPtr champion2 = nullptr) {
        initializeEngine(manager, options, std::move(champion1), std::move(champion2));
        manager.setupExecutor()->onSetupComplete = [this] { ++completions; };
        manager.gameState->phase = GamePhase::setup;
    }
    SetupExecutor& setup() { return *manager.setupExecutor(); }
    GameState& state() { return *manager.gameState; }
};

TEST_F(SetupFixture, ValidCellsOfAnEmptyBase) {
    start();
    const auto champions = setup().getValidChampionPositions();
    // Player1's base is rows 12 to 14 by columns 5 to 9, so 3 x 5 = 15 cells. The first and last
    // entries are its opposite corners, as a row by row listing gives.
    ASSERT_EQ(champions.size(), 15u);
    EXPECT_EQ(champions.front(), Position(12, 5));
    EXPECT_EQ(champions.back(), Position(14, 9));
    for (const auto& cell : champions) {
        EXPECT_TRUE(cell.row >= 12 && cell.row <= 14 && cell.col >= 5 && cell.col <= 9) << cell;
    }

    ASSERT_EQ(setup().placeChampionDuringSetup(Position(13, 7)), std::nullopt);
    const auto castles = setup().getValidCastlePositions();
    // 15 cells less the champion's (13, 7) and the centre exit (12, 7) leaves 13.
    EXPECT_EQ(castles.size(), 13u);
    EXPECT_EQ(std::count(castles.begin(), castles.end(), Position(12, 7)), 0);
    EXPECT_EQ(std::count(castles.begin(), castles.end(), Position(13, 7)), 0);
}

TEST_F(SetupFixture, LocalPlacementFlowAndRefusals) {
    start();
    std::vector<SetupSubPhase> changes;
    setup().onSetupSubPhaseChanged = [&](SetupSubPhase phase) { changes.push_back(phase); };

    // The cell itself is fine, as the same call succeeds further down; only the order is refused.
    EXPECT_EQ(setup().placeCastleDuringSetup(Position(14, 7)), "Must place Champion first");
    // This call takes no cell: it puts the champion on the side's preferred one, (13, 7).
    EXPECT_EQ(setup().placeKingDuringSetup(), std::nullopt);
    EXPECT_EQ(state().player1.championUnit->position, Position(13, 7));
    EXPECT_EQ(state().player1.championUnit->instanceId, "player1_champion");
    EXPECT_EQ(state().player1.championUnit->category, UnitCategory::champion);
    EXPECT_EQ(state().messages.back(), "Now place your Castle");
    // (12, 5) is a valid champion cell on an empty base, so this refusal comes from the sub-phase
    // and not from the cell.
    EXPECT_EQ(setup().placeChampionDuringSetup(Position(12, 5)), "Already placed Champion");

    // The centre exit never holds a castle, even when free.
    EXPECT_EQ(setup().placeCastleDuringSetup(Position(12, 7)), kBadCastle);
    EXPECT_EQ(setup().placeCastleDuringSetup(Position(13, 7)), kBadCastle);
    // Neither refused castle may count as the end of setup.
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(setup().placeCastleDuringSetup(Position(14, 7)), std::nullopt);
    EXPECT_EQ(state().player1.castleUnit->instanceId, "player1_castle");
    EXPECT_EQ(state().player1.castleUnit->category, UnitCategory::building);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(setup().subPhase, SetupSubPhase::complete);
    // On this path the hook reports only the step to the castle; the end shows in subPhase and the
    // completion callback. With two computer sides the hook does receive complete.
    EXPECT_EQ(changes, (std::vector<SetupSubPhase>{SetupSubPhase::placeCastle}));
    EXPECT_NE(std::find(state().messages.begin(), state().messages.end(), "Alice placed Castle at Position(14, 7)"),
              state().messages.end());
}

TEST_F(SetupFixture, RefusalsChangeNothing) {
    start();
    state().phase = GamePhase::mulligan;
    EXPECT_EQ(setup().placeKingDuringSetup(), "Not in setup phase");
    state().phase = GamePhase::setup;
    // player1's preferred cell is not in player2's base.
    state().currentPlayer = Player::player2;
    EXPECT_EQ(setup().placeKingDuringSetup(), "Invalid position for Champion");
    // Both refusals leave the board empty and the sub-phase at the champion, so a later valid
    // placement can still start the flow.
    EXPECT_TRUE(state().unitsById.empty());
    EXPECT_EQ(setup().subPhase, SetupSubPhase::placeChampion);
}

TEST_F(SetupFixture, NoCastleCompletesOnTheChampion) {
    start();
    // Set after start() and still effective: the flag is read when the champion is placed, not
    // fixed during initialization.
    state().noCastle = true;
    EXPECT_EQ(setup().placeKingDuringSetup(), std::nullopt);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(setup().subPhase, SetupSubPhase::complete);
    EXPECT_EQ(std::count(state().messages.begin(), state().messages.end(), "Now place your Castle"), 0);
}

TEST_F(SetupFixture, NetworkedSetupWaitsForTheRemoteSide) {
    InitializeGameOptions options;
    // In a multiplayer match the side marked as computer stands for the remote peer: its pieces
    // arrive through calls that name player2.
    options.isMultiplayer = true;
    options.player1IsAI = false;
    options.player2IsAI = true;
    start(options);
    // Must exist before the castle is placed, since that placement writes the line looked for
    // below.
    LogCapture log;

    EXPECT_EQ(setup().placeKingDuringSetup(), std::nullopt);
    EXPECT_EQ(setup().placeCastleDuringSetup(Position(14, 7)), std::nullopt);
    EXPECT_TRUE(log.contains("[SetupExecutor] Local player setup done, waiting for opponent..."));
    EXPECT_EQ(state().messages.back(), "Waiting for opponent to place units...");
    EXPECT_TRUE(setup().isWaitingForRemoteSetup());
    EXPECT_EQ(completions, 0);

    // The peer's placements name their side and leave the local flow alone.
    EXPECT_EQ(setup().placeCastleDuringSetup(Position(0, 7), Player::player2), "Must place Champion first");
    EXPECT_EQ(setup().placeChampionDuringSetup(Position(1, 7), Player::player2), std::nullopt);
    // The remote side's progress has its own sub-phase, so it can still be at its castle while the
    // local side has finished.
    EXPECT_EQ(setup().player2SubPhase, SetupSubPhase::placeCastle);
    EXPECT_EQ(state().currentPlayer, Player::player1);
    EXPECT_EQ(setup().placeCastleDuringSetup(Position(0, 7), Player::player2), std::nullopt);
    // Completion waits for the later of the two sides and comes once, here with the peer's castle.
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(setup().isWaitingForRemoteSetup());
    EXPECT_EQ(state().currentPlayer, Player::player1);
}

TEST_F(SetupFixture, RemoteChampionMustFitWithItsWholeFootprint) {
    InitializeGameOptions options;
    options.isMultiplayer = true;
    options.player1IsAI = false;
    options.player2IsAI = true;
    start(options, nullptr, bigChampion("giant", 2, 2));
    // Anchor (2, 9) is in player2's base; the 2 x 2 footprint reaches row 3 and column 10.
    EXPECT_EQ(setup().placeChampionDuringSetup(Position(2, 9), Player::player2), "Invalid position for Champion");
    // The refused anchor leaves no champion behind and the sub-phase unchanged, which lets the
    // next attempt through.
    EXPECT_EQ(state().player2.championUnit, nullptr);
    EXPECT_EQ(setup().player2SubPhase, SetupSubPhase::placeChampion);
    // From (0, 8) the footprint covers rows 0 to 1 and columns 8 to 9, all inside the base.
    EXPECT_EQ(setup().placeChampionDuringSetup(Position(0, 8), Player::player2), std::nullopt);
    EXPECT_EQ(state().player2.championUnit->getOccupiedPositions().size(), 4u);
}

TEST_F(SetupFixture, ComputerPlacesLargeChampionNearestItsHomeCell) {
    InitializeGameOptions options;
    options.aiPlayer = Player::player1;
    start(options, bigChampion("giant", 2, 2));
    // The champion covers (13, 7) to (14, 8). That takes the preferred castle cell and also its
    // right neighbour, so no tie arises here.
    setup().aiAutoPlaceSetup();
    // 2 x 2 anchors are their upper-left cell: (13, 7) is valid and nearest.
    EXPECT_EQ(state().player1.championUnit->position, Position(13, 7));
    // (14, 7) is under the champion now; (14, 6) is the only cell at distance 1.
    EXPECT_EQ(state().player1.castleUnit->position, Position(14, 6));
    // The turn passes to player2, who has placed nothing yet, hence no completion.
    EXPECT_EQ(state().currentPlayer, Player::player2);
    EXPECT_EQ(completions, 0);
}

TEST_F(SetupFixture, EqualDistancesBreakTiesByRowThenColumn) {
    InitializeGameOptions options;
    options.aiPlayer = Player::player1;
    start(options);
    // Block the preferred castle cell: (14, 6) and (14, 8) are equally near.
    auto rock = std::make_shared<UnitOnBoard>(engineCard("rock"), "rock", std::nullopt, Position(14, 7));
    // The rock has to stand before the automatic placement runs, or the castle would take (14, 7).
    ASSERT_TRUE(state().placeUnit(rock, Position(14, 7)));
    setup().aiAutoPlaceSetup();
    EXPECT_EQ(state().player1.championUnit->position, Position(13, 7));
    // Both candidates are in row 14, so the column decides: 6 before 8. The third near cell, (13,
    // 7), is under the champion.
    EXPECT_EQ(state().player1.castleUnit->position, Position(14, 6));
}

TEST_F(SetupFixture, BothComputerSidesCompleteOnce) {
    InitializeGameOptions options;
    options.player1IsAI = true;
    options.player2IsAI = true;
    start(options);
    std::vector<SetupSubPhase> changes;
    setup().onSetupSubPhaseChanged = [&](SetupSubPhase phase) { changes.push_back(phase); };
    setup().aiAutoPlaceSetup();
    // One call places both sides: two champions and two castles.
    EXPECT_EQ(state().unitsById.size(), 4u);
    EXPECT_EQ(state().player2.castleUnit->position, Position(0, 7));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(changes, (std::vector<SetupSubPhase>{SetupSubPhase::complete}));
}

TEST_F(SetupFixture, ChampionOverridesClampSafely) {
    start({}, engineCard("frail", "unit", 0));
    // The overrides are read as the champion is placed, so they must be set before that call.
    state().championStartHp = 50;
    state().championStartMana = 9;
    EXPECT_EQ(setup().placeKingDuringSetup(), std::nullopt);
    const auto& champion = *state().player1.championUnit;
    // A maximum below the lower bound: the lower bound holds.
    EXPECT_EQ(champion.currentHp, std::max<int64_t>(1, std::min<int64_t>(50, champion.maxHp())));
    // Holds whatever the formula above yields: with a maximum of 0, min(50, 0) = 0 is raised to 1.
    EXPECT_GE(champion.currentHp, 1);
    // Mana is clamped the same way but with 0 as its floor, so a maximum of 0 gives 0 and not 9.
    EXPECT_EQ(champion.currentMana, std::max<int64_t>(0, std::min<int64_t>(9, champion.maxMana())));
}

TEST_F(SetupFixture, ChampionStartHpIsKeptWithinTheMaximum) {
    start();
    state().championStartHp = 50;
    EXPECT_EQ(setup().placeKingDuringSetup(), std::nullopt);
    // The default champion's maximum is 10, so min(50, 10) = 10.
    EXPECT_EQ(state().player1.championUnit->currentHp, 10);
}

TEST_F(SetupFixture, PlacedPiecesReachTheUnitPlacedHook) {
    start();
    std::vector<std::string> placed;
    setup().onUnitPlaced = [&](const auto& unit, const CardModelPtr& card) {
        placed.push_back(unit->instanceId + ":" + card->name);
    };
    setup().placeKingDuringSetup();
    setup().placeCastleDuringSetup(Position(14, 6));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0], "player1_champion:champion_one");
    // Only the prefix is compared, which keeps the test independent of the castle card's name.
    EXPECT_EQ(placed[1].rfind("player1_castle:", 0), 0u);
}

} // namespace
} // namespace zd
