// Whole networked matches between two programs in this process, over real sockets on loopback,
// each side played by the computer: both programs must keep one match, entry by entry of their
// journals, to the very end.

#include "animation/animation_config.h"
#include "data/database_test_support.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/network/lan_game_host.h"
#include "game/network/multiplayer_game_session.h"
#include "game/network/remote_player_controller.h"
#include "game/sim/match_journal.h"
#include "game/unified/unified_game_controller.h"
#include "platform/log.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "support/test_support.h"

#include "lockstep_soak_support.h"
#include "multiplayer_session_pair.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::spinUntil;

class LockstepSoakTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { database = new test::TempDatabase(); }
    static void TearDownTestSuite() {
        delete database;
        database = nullptr;
    }
    void SetUp() override {
        AvatarService::resetInstance();
        AnimationConfig::instance().setSpeedMultiplier(AnimationConfig::kMinMultiplier);
    }
    void TearDown() override {
        MultiplayerGameSession::fixStartForTesting(std::nullopt);
        AnimationConfig::resetForTests();
        AvatarService::resetInstance();
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
    }

    // The LAN match of the seed, started between two sessions the computer plays (a failure
    // when either start failed); the host takes player 1 on odd seeds.
    static test::LanSessionPair startedComputerPair(uint32_t seed, const std::string& hostNameOnClient = "127.0.0.1") {
        MultiplayerGameSession::fixStartForTesting(MultiplayerGameSession::FixedStart{seed, seed % 2 == 1});
        test::LanSessionPair pair = test::lanSessionPair({.computerPlays = true, .hostNameOnClient = hostNameOnClient});
        EXPECT_TRUE(pair.waitForStarts()) << "seed " << seed;
        EXPECT_FALSE(pair.host->error()) << "seed " << seed << ": " << pair.host->error().value_or("");
        EXPECT_FALSE(pair.client->error()) << "seed " << seed << ": " << pair.client->error().value_or("");
        return pair;
    }

    // One LAN match of the seed to its end.
    test::SoakOutcome playLanMatch(uint32_t seed, const std::string& hostNameOnClient = "127.0.0.1") {
        test::LanSessionPair pair = startedComputerPair(seed, hostNameOnClient);
        // The turn limit catches a match that goes nowhere; the time limit only a stall, and a
        // long match (some seeds play a hundred turns) under the sanitizers on a loaded machine
        // needs more than the helper's default.
        return test::playToTheEnd({test::soakProgram(*pair.host), test::soakProgram(*pair.client)}, seed, 150,
                                  std::chrono::seconds(300));
    }

    // The seeds in order; each match must end with equal journals and one winner.
    void soak(uint32_t first, uint32_t last) {
        for (uint32_t seed = first; seed <= last; ++seed) {
            const test::SoakOutcome outcome = playLanMatch(seed);
            EXPECT_TRUE(outcome.ended) << outcome.failure;
            if (outcome.ended) {
                std::printf("[soak] LAN seed %u: %lld ms, %zu entries, turn %lld, winner %s\n", seed,
                            static_cast<long long>(outcome.elapsedMs), outcome.entries,
                            static_cast<long long>(outcome.turns), outcome.winner.c_str());
            }
        }
    }

    static test::TempDatabase* database;
};

test::TempDatabase* LockstepSoakTest::database = nullptr;

// One whole match, with display names that differ between the two programs.
TEST_F(LockstepSoakTest, LanSeedSeventeenEndsAlike) { soak(17, 17); }

// The winner's pick of the poker gambit travels in no message: in a networked match the contest
// closes by itself and the spell keeps its cards by its own rule, on both programs alike. In the
// match of seed 18 the host's computer casts Joker's Gambit.
TEST_F(LockstepSoakTest, APokerGambitResolvesAlikeOnBothPrograms) {
    LogCapture log;
    const test::SoakOutcome outcome = playLanMatch(18);
    EXPECT_TRUE(outcome.ended) << outcome.failure;
    const auto resolved = std::count_if(log.lines().begin(), log.lines().end(), [](const std::string& line) {
        return line.find("effect=poker_gambit") != std::string::npos;
    });
    // Once on the caster's program, once on the peer's.
    EXPECT_GE(resolved, 2) << "the match of seed 18 no longer casts the poker gambit: pick another seed";
}

// Twenty seeds, each a whole match, in a suite of their own so that it runs beside the others.
// All twenty end alike; the first four run on every build, the rest (together some eight
// minutes under the sanitizers, seeds 12, 14 and 20 play fifty turns and more) would make the
// suite too long for one run's limit: they run with --gtest_also_run_disabled_tests.
class LanLockstepMatches : public LockstepSoakTest {};

TEST_F(LanLockstepMatches, SeedsOneToFourEndAlike) { soak(1, 4); }
TEST_F(LanLockstepMatches, DISABLED_SeedsFiveToTenEndAlike) { soak(5, 10); }
TEST_F(LanLockstepMatches, DISABLED_SeedsElevenToFifteenEndAlike) { soak(11, 15); }
TEST_F(LanLockstepMatches, DISABLED_SeedsSixteenToTwentyEndAlike) { soak(16, 20); }

// A client that sends frames of its own beside its program's: an attack by the host's unit, a
// move forty cells away and a summon in the host's turn. The host refuses the first one it
// judges inside the client's awaited turn (the attack, in the client's next battle turn or the
// one open on its arrival): the two matches would part from there, so the host ends the match
// (its win) and tells the client, and both show why. A refusal out of that turn (the summon in
// the host's own main phase) ends nothing.
TEST_F(LockstepSoakTest, AForgedFrameInTheAwaitedTurnEndsTheMatchOnBothPrograms) {
    test::LanSessionPair pair = startedComputerPair(17);
    ASSERT_FALSE(HasFailure());
    const GameState& hostState = *pair.host->controller()->gameManager->gameState;
    // The host (player 1) in its own main phase of a later turn, the client's units on the board.
    const auto clientUnit = [&hostState]() -> std::shared_ptr<UnitOnBoard> {
        for (const auto& unit : hostState.allUnits()) {
            if (unit->owner == Player::player2 && unit->currentHp > 0) {
                return unit;
            }
        }
        return nullptr;
    };
    // The frames are forged on the host's word that its main phase has begun, whatever the
    // computer then plays in it before the test program looks again.
    LogCapture log;
    std::optional<std::string> clientHeard;
    pair.client->onGameOver = [&clientHeard](const GameOverMessage& over) { clientHeard = over.reason(); };
    bool forged = false;
    bool noClientUnit = false;
    GameConnection& forger = *pair.client->connection();
    const auto forgeAtTheHostsMainPhase = [&] {
        if (forged || hostState.turnNumber < 3 || hostState.phase != GamePhase::mainPhase ||
            hostState.currentPlayer != Player::player1) {
            return;
        }
        const std::shared_ptr<UnitOnBoard> own = clientUnit();
        const std::shared_ptr<UnitOnBoard> hostChampion = hostState.player1.championUnit;
        if (!own || !hostChampion) {
            noClientUnit = true;
            return;
        }
        forged = true;
        forger.send(GameActionMessage::attack(hostChampion->instanceId, own->instanceId));
        forger.send(GameActionMessage::move(own->instanceId, own->position.row + 40, own->position.col));
        const std::vector<CardModelPtr>& hand = hostState.player2.hand;
        forger.send(GameActionMessage::summon(hand.empty() ? "unit_neutral_stone_mason" : hand.front()->id, 0,
                                              own->position.row, own->position.col));
    };
    const QMetaObject::Connection atPhase =
        QObject::connect(pair.host->controller(), &UnifiedGameController::changed, forgeAtTheHostsMainPhase);
    forgeAtTheHostsMainPhase();
    // A last-resort guard on the wall: the match's own end comes long before it.
    spinUntil([&] { return forged || hostState.isGameOver(); }, std::chrono::seconds(300));
    QObject::disconnect(atPhase);
    ASSERT_TRUE(forged) << (hostState.isGameOver()
                                ? "the match ended before a main phase of the host from its third turn on"
                                : "no main phase of the host from its third turn on came")
                        << (noClientUnit ? " with a unit of the client on the board" : "");

    const UnifiedGameController& host = *pair.host->controller();
    ASSERT_TRUE(spinUntil([&] { return host.winnerText && clientHeard; }, std::chrono::seconds(120)));
    const std::string text(RemotePlayerController::kUnappliableAction);
    EXPECT_EQ(host.gameOverReason, text);
    EXPECT_EQ(host.winnerPlayer, Player::player1);
    EXPECT_EQ(clientHeard, text);
    // Up to the end both programs kept one match.
    const MatchJournal* hostJournal = pair.host->journal();
    const MatchJournal* clientJournal = pair.client->journal();
    ASSERT_TRUE(hostJournal && clientJournal);
    EXPECT_EQ(hostJournal->firstDifference(*clientJournal), std::nullopt);
    EXPECT_EQ(clientJournal->firstDifference(*hostJournal), std::nullopt);
}

// A client that goes by a frame over the host's limit right after an action of its own: every
// action it sent before that frame arrived whole, so the host applies each of them before it acts
// on the departure, and its match holds the client's up to that frame.
TEST_F(LockstepSoakTest, AClientsActionsBeforeItsOversizedFrameAreAppliedBeforeTheDeparture) {
    test::LanSessionPair pair = startedComputerPair(17);
    ASSERT_FALSE(HasFailure());
    UnifiedGameController& client = *pair.client->controller();
    GameConnection& connection = *pair.client->connection();
    const MatchJournal* hostJournal = pair.host->journal();
    const MatchJournal* clientJournal = pair.client->journal();
    ASSERT_TRUE(hostJournal && clientJournal);
    // The frame goes out on the heels of an action of the client, once its journal holds four of
    // its own, in one write after that action: the host reads the two together. Every action the
    // client's journal held then had been sent before it.
    bool forged = false;
    int64_t sentBeforeFrame = -1;
    std::function<void(const GameMessage&)> send = client.onLocalAction;
    client.onLocalAction = [&](const GameMessage& message) {
        send(message);
        if (!forged && message.as<GameActionMessage>() && clientJournal->actionsOf(Player::player2) >= 4) {
            forged = true;
            sentBeforeFrame = clientJournal->actionsOf(Player::player2);
            connection.send(GameActionMessage::attack(std::string(70 * 1024, 'x'), "oversize"));
        }
    };
    int departures = 0;
    int64_t appliedAtDeparture = -1;
    pair.host->onOpponentDisconnected = [&] {
        ++departures;
        appliedAtDeparture = hostJournal->actionsOf(Player::player2);
    };
    // A last-resort guard on the wall: the departure comes within the first turns.
    ASSERT_TRUE(spinUntil([&] { return departures > 0; }, std::chrono::seconds(120)))
        << (forged ? "the host never heard the departure" : "the client never took four actions");
    EXPECT_GE(appliedAtDeparture, sentBeforeFrame)
        << "the host acted on the departure with actions the client sent before its frame unapplied";
    // What both hold is one match.
    EXPECT_EQ(hostJournal->firstDifference(*clientJournal), std::nullopt);
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(departures, 1);
}

// A match decided outside its rules (here the client goes) ends with that decision, while its
// state could play on: what the host's computer still does after it, it plays alone, and the
// journal keeps none of it. The host's computer stops at its main phase of its third turn, the
// client goes, and once the host has heard of it the computer goes on.
TEST_F(LockstepSoakTest, AMatchDecidedByADepartureJournalsNothingAfterIt) {
    test::LanSessionPair pair = startedComputerPair(17);
    ASSERT_FALSE(HasFailure());
    UnifiedGameController& host = *pair.host->controller();
    const GameState& state = *host.gameManager->gameState;
    const MatchJournal* journal = pair.host->journal();
    ASSERT_TRUE(journal);
    bool held = false;
    bool departed = false;
    std::size_t entriesAtDeparture = 0;
    int actionsAfterDeparture = 0;
    const std::function<void(const GameActionMessage&)> journalIt = host.onLocalActionApplied;
    host.onLocalActionApplied = [&](const GameActionMessage& action) {
        journalIt(action);
        actionsAfterDeparture += departed ? 1 : 0;
    };
    pair.host->onOpponentDisconnected = [&] {
        departed = true;
        entriesAtDeparture = journal->entries().size();
        host.presentResult(state.player1.name, Player::player1, "Opponent disconnected");
    };
    const auto holdAtTheHostsMainPhase = [&] {
        if (!held && state.turnNumber >= 3 && state.phase == GamePhase::mainPhase &&
            state.currentPlayer == Player::player1) {
            held = true;
            host.isPaused = true;
        }
    };
    const QMetaObject::Connection atPhase =
        QObject::connect(&host, &UnifiedGameController::changed, holdAtTheHostsMainPhase);
    // Last-resort guards on the wall: each step comes within a few seconds.
    const bool reached = spinUntil([&] { return held || state.isGameOver(); }, std::chrono::seconds(120));
    QObject::disconnect(atPhase);
    ASSERT_TRUE(reached && held) << "the match never reached the host's main phase of its third turn";
    pair.client->connection()->disconnect();
    ASSERT_TRUE(spinUntil([&] { return departed; }, std::chrono::seconds(60))) << "the host never heard the departure";
    host.isPaused = false;
    ASSERT_TRUE(spinUntil([&] { return actionsAfterDeparture > 0; }, std::chrono::seconds(60)))
        << "the host's computer took no action after the departure";
    EXPECT_EQ(journal->entries().size(), entriesAtDeparture) << "the journal went on after the departure";
}

} // namespace
} // namespace zd
