/*
 * Plays online matches between two client sessions in this process and checks that both agree with
 * the replica the development game server keeps. A lobby request seats each player and yields a
 * token, the token opens a game connection, and a session takes that connection over, so the steps
 * must run in that order. The first fixture compares state digests right after the start. The
 * derived one lets the computer play both sides from a chosen seed and compares journals, and its
 * last test sends an impossible move to see the room end for both clients.
 */
#include "dev_online_service.h"
#include "game_server.h"
#include "match_replica.h"

#include "animation/animation_config.h"
#include "data/database_helper.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/network/multiplayer_game_session.h"
#include "game/network/remote_player_controller.h"
#include "game/sim/match_journal.h"
#include "game/sim/match_state_digest.h"
#include "game/unified/unified_game_controller.h"
#include "platform/log.h"
#include "support/dev_online_fixture.h"
#include "support/online_player.h"
#include "support/test_support.h"

#include "lockstep_soak_support.h"
#include "multiplayer_session_pair.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using Json = nlohmann::ordered_json;
using test::runTask;
using test::spinUntil;

// Two online players' sessions through the development service in this process: a lobby seats
// both, each joins the game server with its token and hands the open connection to its session.
class OnlineSessionTest : public test::DevOnlineFixture {
protected:
    // The base fixture goes first because the database opened below lies in the data folder it
    // provides.
    void SetUp() override {
        DevOnlineFixture::SetUp();
        // The sessions' card table and saved decks live in the fixture's data folder.
        DatabaseHelper::resetForTesting();
        DatabaseHelper::initializeDatabaseFactory();
    }
    // Runs SetUp backwards: the database is let go before the base fixture ends. The predicate
    // below never holds, so the wait lasts its whole 20 ms and serves only to turn the event loop.
    void TearDown() override {
        // What the sessions left to a later loop step is freed while the service still runs.
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
        DatabaseHelper::resetForTesting();
        DevOnlineFixture::TearDown();
    }

    // One player's place in a room. The token comes from the lobby's answer, and number stays 0
    // until joinedSeat hears the server accept the join.
    struct Seat {
        test::OnlinePlayer player;
        std::string token;
        int number = 0;
    };
    // Both seats share the roomId from the host's lobby answer; the guest's answer is read for its
    // token only.
    struct Room {
        std::string roomId;
        Seat host;
        Seat guest;
    };

    // The host opens a lobby and the guest joins it by the lobbyId in the host's answer, each
    // request carrying that player's own deck. The checks are EXPECT because a function that
    // returns a value can't use the ASSERT macros.
    Room seatRoom() {
        Room room;
        // Keeps usernames apart when one test seats several rooms: the first room has hostess1 and
        // guest1, the second hostess2 and guest2.
        ++m_rooms;
        room.host.player = test::onlinePlayer(baseUrl(), cards(), "hostess" + std::to_string(m_rooms));
        room.guest.player = test::onlinePlayer(baseUrl(), cards(), "guest" + std::to_string(m_rooms));
        const HttpResponse lobby = runTask(room.host.player.auth->authenticatedPost(
            "/api/lobbies", Json{{"deckId", room.host.player.deckId}, {"lobbyName", "R"}}));
        EXPECT_EQ(lobby.statusCode, 200) << lobby.body;
        const Json created = Json::parse(lobby.body);
        room.roomId = created.value("roomId", "");
        room.host.token = created.value("gameToken", "");
        const HttpResponse joined = runTask(room.guest.player.auth->authenticatedPost(
            "/api/lobbies/" + created.value("lobbyId", "") + "/join", Json{{"deckId", room.guest.player.deckId}}));
        EXPECT_EQ(joined.statusCode, 200) << joined.body;
        room.guest.token = Json::parse(joined.body).value("gameToken", "");
        return room;
    }

    // The seat's connection once the game server accepted its join, and its player number.
    std::unique_ptr<GameConnection> joinedSeat(const Room& room, Seat& seat) {
        auto connection = std::make_unique<GameConnection>();
        EXPECT_TRUE(runTask(connection->connect(service->gameServerUrl())));
        int number = 0;
        // The handler writes to a local of this function, so it must be removed before the return;
        // a later message would otherwise write to a variable that is gone.
        connection->onMessage = [&number](const GameMessage& message) {
            if (const auto* accepted = message.as<JoinAccepted>()) {
                number = static_cast<int>(accepted->playerNumber());
            }
        };
        connection->send(JoinRequest(seat.player.username, "1.0.0", seat.token, room.roomId));
        // Zero stands for "not accepted yet", which works because the two players are numbered 1
        // and 2.
        EXPECT_TRUE(spinUntil([&number] { return number != 0; }));
        connection->onMessage = nullptr;
        seat.number = number;
        return connection;
    }

    // computerPlays: the computer plays the seat's side and the session keeps a journal.
    std::unique_ptr<MultiplayerGameSession> sessionOf(const Room& room, Seat& seat, std::optional<int64_t> deckId,
                                                      std::optional<std::string> castle = std::nullopt,
                                                      bool computerPlays = false) {
        // The join has to finish before the session's arguments are built, since it fills
        // seat.number, which the config takes as the local player's number.
        std::unique_ptr<GameConnection> connection = joinedSeat(room, seat);
        return std::make_unique<MultiplayerGameSession>(MultiplayerGameSession::Arguments{
            .config = GameModeConfig::online(seat.player.username, seat.number, service->gameServerUrl()),
            .connection = std::move(connection),
            .deckId = deckId,
            .castleCardId = std::move(castle),
            .computerPlaysForTesting = computerPlays,
            .keepJournal = computerPlays});
    }

    // Rooms seated so far in this test, used only to number the usernames.
    int m_rooms = 0;

    // Keeps the pool's order, so front() and back() of a result name the first and last matching
    // cards of the pool.
    static std::vector<CardModelPtr> poolWhere(const std::vector<CardModelPtr>& pool,
                                               const std::function<bool(const CardModel&)>& keep) {
        std::vector<CardModelPtr> found;
        for (const CardModelPtr& card : pool) {
            if (keep(*card)) {
                found.push_back(card);
            }
        }
        return found;
    }
};

// Runs two starts, one without deck ids and one with a saved deck on the host's side, and expects
// each client's digest to equal the replica's. The deck is saved once, before both cases.
TEST_F(OnlineSessionTest, BothClientsAndTheReplicaHoldOneMatch) {
    const std::vector<CardModelPtr> pool = test::sessionCardPool();
    // The stats are tested before they are read, as a card may have none.
    const auto heroes = poolWhere(
        pool, [](const CardModel& c) { return c.isUnit() && c.stats && c.stats->isHeroUnit && !c.isToken(); });
    const auto castles =
        poolWhere(pool, [](const CardModel& c) { return c.isUnit() && c.stats && c.stats->is_castle; });
    const auto relics = poolWhere(pool, [](const CardModel& c) { return c.isRelic(); });
    const auto units = poolWhere(pool, [](const CardModel& c) {
        return c.isUnit() && !c.isToken() && c.stats && !c.stats->isHeroUnit && !c.stats->is_castle;
    });
    ASSERT_FALSE(heroes.empty());
    // Two castles are needed because the saved deck holds the first and the override names the
    // last; with a single castle the override could not be told from the saved choice.
    ASSERT_GE(castles.size(), 2u);
    ASSERT_FALSE(relics.empty());
    CardCounts counts;
    // Twenty units at three copies make the 60 cards that the host's expected log line names. A
    // pool with fewer units would give a smaller count and fail that line.
    for (std::size_t i = 0; i < 20 && i < units.size(); ++i) {
        counts.emplace_back(units[i]->id, 3);
    }
    const auto deck = runTask(DatabaseHelper::instance().saveDeck({.deckName = "mine",
                                                                   .kingCardId = heroes.back()->id,
                                                                   .castleCardId = castles.front()->id,
                                                                   .relicCardIds = relics.front()->id,
                                                                   .cardCounts = counts}));
    ASSERT_TRUE(deck);

    struct Case {
        std::string name;
        // Besides picking the deck, a value here turns on the check of the host's cards at the end
        // of the loop.
        std::optional<int64_t> hostDeck;
        std::optional<std::string> hostCastle;
        std::optional<int64_t> guestDeck;
        // A line each side's start leaves.
        std::string hostLine;
        std::string guestLine;
    };
    // The second case expects castles.back(), the override, in the log although the saved row
    // holds castles.front(). Its guest asks for row 4242, which this test does not save, and falls
    // back to an empty PlayerReady.
    const std::vector<Case> cases = {
        {"no deck ids: the server decks", std::nullopt, std::nullopt, std::nullopt,
         "[Online] No deck ID, sending empty PlayerReady", "[Online] No deck ID, sending empty PlayerReady"},
        {"a saved deck with its relic and the castle overridden, and a missing row", *deck, castles.back()->id, 4242,
         "[Online] Sending PlayerReady (champion: " + heroes.back()->id + ", castle: " + castles.back()->id +
             ", deck: 60 cards, relic: " + relics.front()->id + ")",
         "[Online] Could not load deck, sending empty PlayerReady"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the sessions, so that the lines their starts write are caught, and made anew
        // for each case so that one case can't pass on another's lines.
        LogCapture log;
        Room room = seatRoom();
        auto host = sessionOf(room, room.host, c.hostDeck, c.hostCastle);
        auto guest = sessionOf(room, room.guest, c.guestDeck);
        // Loading also ends when a start fails, so the errors are checked before anything is read
        // from the controllers.
        ASSERT_TRUE(spinUntil([&] { return !host->isLoading() && !guest->isLoading(); }, std::chrono::seconds(60)));
        ASSERT_EQ(host->error(), std::nullopt);
        ASSERT_EQ(guest->error(), std::nullopt);
        EXPECT_TRUE(log.contains(c.hostLine));
        EXPECT_TRUE(log.contains(c.guestLine));
        EXPECT_EQ(host->effectiveConfig()->localPlayerNumber, room.host.number);
        EXPECT_EQ(guest->effectiveConfig()->localPlayerNumber, room.guest.number);

        const dev_online::MatchReplica* replica = service->gameServer()->replicaOf(room.roomId);
        ASSERT_NE(replica, nullptr);
        // One digest of the replica serves for both comparisons; two clients that each equal it
        // also equal each other.
        const MatchStateDigest served = matchStateDigest(*replica->manager().gameState);
        EXPECT_EQ(test::sessionDigest(*host).text, served.text);
        EXPECT_EQ(test::sessionDigest(*guest).text, served.text);
        if (c.hostDeck) {
            const GameState& state = *host->controller()->gameManager->gameState;
            // The seat number decides which side is the host's, so the check does not rely on the
            // host being player 1.
            const PlayerState& own = room.host.number == 1 ? state.player1 : state.player2;
            EXPECT_EQ(own.championCard->id, heroes.back()->id);
            // A missing card is compared as "none", so a lost castle or relic fails with readable
            // text instead of a null dereference.
            EXPECT_EQ(own.castleCard ? own.castleCard->id : "none", castles.back()->id);
            EXPECT_EQ(own.relicCard ? own.relicCard->id : "none", relics.front()->id);
        }
    }
}

// Whole online matches through the service, each side played by the computer: both clients and
// the game server's replica keep one match, entry by entry of their three journals.
class OnlineLockstepMatches : public OnlineSessionTest {
protected:
    // The seed option is a callback that reads m_matchSeed when it is called, so a test can change
    // the seed between matches on one running service. The replica's journal must be kept for
    // playOneMatch to compare it.
    void adjustOptions(dev_online::DevOnlineService::Options& options) override {
        options.keepJournals = true;
        // Each match is dealt from the seed the test names, so a parting reproduces by its seed.
        options.matchSeed = [this] { return m_matchSeed; };
    }
    // The animation setting is shared by the whole process, which is why TearDown resets it;
    // otherwise later tests would run at this test's speed.
    void SetUp() override {
        OnlineSessionTest::SetUp();
        AnimationConfig::instance().setSpeedMultiplier(AnimationConfig::kMinMultiplier);
    }
    void TearDown() override {
        AnimationConfig::resetForTests();
        OnlineSessionTest::TearDown();
    }

    // One whole match dealt from the seed, to its end: both clients' and the replica's journals
    // equal at every entry.
    void playOneMatch(uint32_t seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Set before the room is seated, because the service asks for the seed when it deals the
        // match.
        m_matchSeed = seed;
        Room room = seatRoom();
        auto host = sessionOf(room, room.host, std::nullopt, std::nullopt, true);
        auto guest = sessionOf(room, room.guest, std::nullopt, std::nullopt, true);
        ASSERT_TRUE(spinUntil([&] { return !host->isLoading() && !guest->isLoading(); }, std::chrono::seconds(60)));
        ASSERT_EQ(host->error(), std::nullopt);
        ASSERT_EQ(guest->error(), std::nullopt);
        // Shows that the seed really reached the client; without this, a failure reported under a
        // seed might not reproduce with it.
        ASSERT_EQ(host->controller()->gameSeed, std::optional<uint32_t>(seed));
        const test::SoakOutcome outcome =
            test::playToTheEnd({test::soakProgram(*host), test::soakProgram(*guest)}, seed);
        EXPECT_TRUE(outcome.ended) << outcome.failure;

        // The replica's journal, kept once the room is over.
        const dev_online::GameServer& server = *service->gameServer();
        // The room may end on the server a little after the clients finish, and the journal
        // pointer is null until then.
        ASSERT_TRUE(spinUntil([&] { return server.endedJournalOf(room.roomId) != nullptr; }, std::chrono::seconds(10)))
            << "seed " << seed << ": the room did not end";
        const MatchJournal& served = *server.endedJournalOf(room.roomId);
        const MatchJournal& own = *host->journal();
        // The journals are compared in both directions and by entry count, so an entry that only
        // one of them holds also fails. The messages read the difference only when a check fails,
        // which is when it has a value.
        const auto difference = own.firstDifference(served);
        EXPECT_FALSE(difference) << "seed " << seed << ": the replica differs at " << difference->describe();
        const auto reverse = served.firstDifference(own);
        EXPECT_FALSE(reverse) << "seed " << seed << ": the replica differs at " << reverse->describe();
        EXPECT_EQ(served.entries().size(), own.entries().size())
            << "seed " << seed << "; last equal entry " << test::lastEqualEntry(own, served)
            << "; only the client's: " << test::entriesOnlyIn(own, served)
            << "; only the replica's: " << test::entriesOnlyIn(served, own);
        if (outcome.ended) {
            // Printed only for a match that reached its end.
            std::printf("[soak] online match (seed %u): %lld ms, %zu entries, turn %lld, winner %s\n", seed,
                        static_cast<long long>(outcome.elapsedMs), outcome.entries,
                        static_cast<long long>(outcome.turns), outcome.winner.c_str());
        }
    }

    uint32_t m_matchSeed = 1;
};

TEST_F(OnlineLockstepMatches, FiveMatchesEndWithThreeEqualJournals) {
    // An ASSERT inside playOneMatch leaves only that call, so the remaining seeds are still played
    // after one fails.
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        playOneMatch(seed);
    }
}

// More seeds, for time only (run with --gtest_also_run_disabled_tests).
TEST_F(OnlineLockstepMatches, DISABLED_SeedsSixToTwentyEndWithThreeEqualJournals) {
    // Fifteen further matches. The DISABLED_ prefix keeps them out of a normal run.
    for (uint32_t seed = 6; seed <= 20; ++seed) {
        playOneMatch(seed);
    }
}

// A client that sends a frame of its own beside its program's: a move of its champion forty
// cells away. It waits in the battle queue and is refused inside that side's next awaited
// battle turn: the replica's match would part from the client's there, so the room ends, won
// by the other side, and both clients hear why.
TEST_F(OnlineLockstepMatches, AForgedFrameInTheAwaitedTurnEndsTheRoomForBothClients) {
    m_matchSeed = 1;
    Room room = seatRoom();
    auto host = sessionOf(room, room.host, std::nullopt, std::nullopt, true);
    auto guest = sessionOf(room, room.guest, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(spinUntil([&] { return !host->isLoading() && !guest->isLoading(); }, std::chrono::seconds(60)));
    ASSERT_EQ(host->error(), std::nullopt);
    ASSERT_EQ(guest->error(), std::nullopt);
    std::optional<GameOverMessage> hostHeard;
    std::optional<GameOverMessage> guestHeard;
    host->onGameOver = [&hostHeard](const GameOverMessage& over) { hostHeard = over; };
    guest->onGameOver = [&guestHeard](const GameOverMessage& over) { guestHeard = over; };
    const GameState& state = *host->controller()->gameManager->gameState;
    const Player forger = host->controller()->localPlayer();
    // The wait also stops at a game over, so a match that ends too soon fails on the next
    // assertion instead of using up the full minute.
    ASSERT_TRUE(
        spinUntil([&] { return state.isGameOver() || (state.turnNumber >= 2 && state.phase == GamePhase::mainPhase); },
                  std::chrono::seconds(60)));
    ASSERT_FALSE(state.isGameOver());
    const auto& champion = (forger == Player::player1 ? state.player1 : state.player2).championUnit;
    ASSERT_TRUE(champion);
    // Sent straight through the connection, so the host's own match does not make the move. A
    // champion in row 13 would be sent to row 53, and the board's last row is 14.
    host->connection()->send(
        GameActionMessage::move(champion->instanceId, champion->position.row + 40, champion->position.col));

    ASSERT_TRUE(spinUntil([&] { return hostHeard && guestHeard; }, std::chrono::seconds(120)));
    const std::string text(RemotePlayerController::kUnappliableAction);
    // The winner is the side that did not send the frame: 2 when player 1 sent it, else 1. Both
    // clients must hear the same number and the same reason.
    const int64_t other = forger == Player::player1 ? 2 : 1;
    for (const std::optional<GameOverMessage>* heard : {&hostHeard, &guestHeard}) {
        EXPECT_EQ((*heard)->reason(), text);
        EXPECT_EQ((*heard)->winner(), other);
    }
}

} // namespace
} // namespace zd
