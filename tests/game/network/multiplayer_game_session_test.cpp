/*
 * Checks how a networked match starts, from the first loading step to two matches with equal
 * digests. Some tests run a real host and client over loopback, others put a scripted peer in the
 * host's place to send odd, repeated or badly timed messages. Fixing the seed and the coin before
 * a session is built makes its deal repeatable, and the fixture's cleanup releases that static
 * setting again. Sessions work in event loop steps, so the tests spin the loop until a status, a
 * log line or a message shows, and only then read the result. The last test destroys sessions
 * during their start, and needs the loop to run on afterwards so that leftover work can meet the
 * missing session.
 */
#include "game/network/multiplayer_game_session.h"

#include "data/database_helper.h"
#include "data/database_test_support.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/network/lan_game_host.h"
#include "game/network/network_game_state_bridge.h"
#include "game/network/remote_player_controller.h"
#include "game/sim/match_state_digest.h"
#include "game/simulation/match_from_game_start.h"
#include "game/unified/unified_game_controller.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "support/scripted_peer.h"
#include "support/test_support.h"

#include "multiplayer_session_pair.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using Json = nlohmann::ordered_json;
using test::runTask;
using test::spinUntil;

// One database for the suite: the card table is filled once and every session reads it.
class MultiplayerSessionTest : public ::testing::Test {
protected:
    // GoogleTest runs this once for each suite, so the scripted host suite derived from this
    // fixture fills the same static pointers again after the first suite's teardown has emptied
    // them.
    static void SetUpTestSuite() {
        database = new test::TempDatabase();
        pool = new std::vector<CardModelPtr>(test::sessionCardPool());
    }
    // Frees in the reverse order of the setup and sets both pointers to null, so nothing stale is
    // left for the next suite that shares them.
    static void TearDownTestSuite() {
        delete pool;
        pool = nullptr;
        delete database;
        database = nullptr;
    }
    void SetUp() override { AvatarService::resetInstance(); }
    // The fixed start is static and would otherwise carry over: a test that sets none would deal
    // with the seed and coin of the one before it.
    void TearDown() override {
        MultiplayerGameSession::fixStartForTesting(std::nullopt);
        AvatarService::resetInstance();
        // What the sessions left to a later loop step is freed before the next test.
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
    }

    static const std::vector<CardModelPtr>& cards() { return *pool; }
    // Keeps the pool's order, so the front and back of a filtered list are the same cards on each
    // call within a suite. The result may be empty; callers that take front() or back() rely on
    // the pool holding at least one match.
    static std::vector<CardModelPtr> cardsWhere(const std::function<bool(const CardModel&)>& keep) {
        std::vector<CardModelPtr> found;
        for (const CardModelPtr& card : cards()) {
            if (keep(*card)) {
                found.push_back(card);
            }
        }
        return found;
    }
    // The stats are tested before they are read, since a card may have none. Tokens are left out,
    // so a king picked from here is an ordinary card.
    static std::vector<CardModelPtr> heroes() {
        return cardsWhere(
            [](const CardModel& c) { return c.isUnit() && c.stats && c.stats->isHeroUnit && !c.isToken(); });
    }
    static std::vector<CardModelPtr> castles() {
        return cardsWhere([](const CardModel& c) { return c.isUnit() && c.stats && c.stats->is_castle; });
    }
    static std::vector<CardModelPtr> relics() {
        return cardsWhere([](const CardModel& c) { return c.isRelic(); });
    }
    // Heroes and castles are units too, by the filters above; both are excluded here so that deck
    // lists built from this do not contain a king or a castle.
    static std::vector<CardModelPtr> plainUnits() {
        return cardsWhere([](const CardModel& c) {
            return c.isUnit() && !c.isToken() && c.stats && !c.stats->isHeroUnit && !c.stats->is_castle;
        });
    }
    // A saved deck of twenty units three times each, with the given king, castle and relic.
    static int64_t savedDeck(const std::string& name, const std::string& king, std::optional<std::string> castle,
                             std::optional<std::string> relic) {
        // Twenty units at three copies make the 60 cards that later checks count on. The loop also
        // stops at the end of a smaller pool, which would give a smaller deck: 15 units would make
        // 45 cards.
        CardCounts counts;
        const auto units = plainUnits();
        for (std::size_t i = 0; i < 20 && i < units.size(); ++i) {
            counts.emplace_back(units[i]->id, 3);
        }
        const auto id = runTask(DatabaseHelper::instance().saveDeck({.deckName = name,
                                                                     .kingCardId = king,
                                                                     .castleCardId = castle,
                                                                     .relicCardIds = relic,
                                                                     .cardCounts = counts}));
        // A failed save marks the test as failed but lets it go on with deck id 0; ASSERT cannot
        // be used here, because it returns without a value and this function has to return one.
        EXPECT_TRUE(id);
        return id.value_or(0);
    }

    static test::TempDatabase* database;
    static std::vector<CardModelPtr>* pool;
};

test::TempDatabase* MultiplayerSessionTest::database = nullptr;
std::vector<CardModelPtr>* MultiplayerSessionTest::pool = nullptr;

// Needs a session whose match is built, since the controller is read without a check. The
// reference points into the session's own state and must not be kept beyond it. Every number but 1
// gives player 2.
const PlayerState& sideOf(const MultiplayerGameSession& session, int number) {
    const GameState& state = *session.controller()->gameManager->gameState;
    return number == 1 ? state.player1 : state.player2;
}

// Turns a missing card into the text "none", so that an absent relic can be compared with
// value_or("none") in the same expectation as a present one.
std::string idOf(const CardModelPtr& card) { return card ? card->id : "none"; }

// --- The LAN start: two sessions over loopback ---

TEST_F(MultiplayerSessionTest, TheLanHostDealsAndTheClientBuildsTheSameMatch) {
    // The host's king and castle are taken from the front of their lists and the client's from the
    // back, so a match that picked up the client's saved deck would show the wrong ids, as long as
    // the lists hold more than one card.
    const std::string hostKing = heroes().front()->id;
    const std::string clientKing = heroes().back()->id;
    const std::string deckCastle = castles().front()->id;
    const std::string otherCastle = castles().back()->id;
    const std::optional<std::string> deckRelic =
        relics().empty() ? std::nullopt : std::optional<std::string>(relics().front()->id);
    // An override proves something only if it differs from the deck's relic, which takes two
    // relics. With fewer it stays empty, and the case that uses it then expects the deck's own
    // relic.
    const std::optional<std::string> otherRelic =
        relics().size() < 2 ? std::nullopt : std::optional<std::string>(relics().back()->id);
    const int64_t hostDeck = savedDeck("host deck", hostKing, deckCastle, deckRelic);
    // The client's own saved deck is never used on a LAN.
    const int64_t clientDeck = savedDeck("client deck", clientKing, otherCastle, std::nullopt);

    // One way to start a host: the side asked for, the fixed coin and seed, what comes from a
    // saved deck and what overrides it. The last field is the player number the host must end up
    // with.
    struct Case {
        std::string name;
        std::optional<PlayerSide> side;
        bool coin;
        bool withDeck;
        std::optional<std::string> castleOverride;
        std::optional<std::string> relicOverride;
        uint32_t seed;
        int hostNumber;
    };
    // The coin counts only where no side is fixed. Sun with the coin false is still player 1 and
    // moon with the coin true still player 2, while a random side with true gives 1 and no side
    // with false gives 2. The seeds include 0 and 4294967295, the two ends of the 32-bit range.
    const std::vector<Case> cases = {
        {"sun, no saved deck", PlayerSide::sun, false, false, {}, {}, 0, 1},
        {"moon, no saved deck", PlayerSide::moon, true, false, {}, {}, 1, 2},
        {"random side, the coin true", PlayerSide::random, true, false, {}, {}, 77, 1},
        {"no side, the coin false", std::nullopt, false, false, {}, {}, 4294967295u, 2},
        {"a saved deck", PlayerSide::sun, true, true, {}, {}, 5, 1},
        {"a saved deck on moon with the castle overridden", PlayerSide::moon, true, true, otherCastle, {}, 6, 2},
        {"a saved deck with the relic overridden", PlayerSide::sun, true, true, {}, otherRelic, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the pair is made, because the sessions begin their start on their own
        // and would otherwise choose a seed and a side that the expectations below do not know.
        MultiplayerGameSession::fixStartForTesting(MultiplayerGameSession::FixedStart{c.seed, c.coin});
        LogCapture log;
        test::LanSessionPair pair =
            test::lanSessionPair({.side = c.side,
                                  .hostDeckId = c.withDeck ? std::optional(hostDeck) : std::nullopt,
                                  .clientDeckId = clientDeck,
                                  .castleCardId = c.castleOverride,
                                  .relicCardId = c.relicOverride});
        ASSERT_TRUE(pair.waitForStarts());
        ASSERT_EQ(pair.host->error(), std::nullopt);
        ASSERT_EQ(pair.client->error(), std::nullopt);
        const int clientNumber = c.hostNumber == 1 ? 2 : 1;
        EXPECT_EQ(pair.host->effectiveConfig()->localPlayerNumber, c.hostNumber);
        EXPECT_EQ(pair.client->effectiveConfig()->localPlayerNumber, clientNumber);
        EXPECT_TRUE(log.contains("[LanHost] Host is Player " + std::to_string(c.hostNumber) + " (" +
                                 (c.hostNumber == 1 ? "Sun" : "Moon") + ")"));
        EXPECT_TRUE(log.contains("[LanHost] Generated shared game seed: " + std::to_string(c.seed)));
        EXPECT_TRUE(log.contains("[LanClient] Received shared game seed: " + std::to_string(c.seed)));
        // The log lines show what was sent and received; this shows that the client's match really
        // runs on that seed.
        EXPECT_EQ(pair.client->controller()->gameManager->seed(), c.seed);
        // Comparing the digests' text rather than the digests makes a failure print the state of
        // both matches, so the differing part can be found.
        EXPECT_EQ(test::sessionDigest(*pair.client).text, test::sessionDigest(*pair.host).text);

        const PlayerState& own = sideOf(*pair.host, c.hostNumber);
        // Only a saved deck has known contents. Without one the cards dealt are not checked one by
        // one, just that both programs hold the same.
        if (c.withDeck) {
            EXPECT_EQ(idOf(own.championCard), hostKing);
            EXPECT_EQ(idOf(own.castleCard), c.castleOverride.value_or(deckCastle));
            // The override wins, then the deck's relic, then "none" for a pool without relics.
            EXPECT_EQ(idOf(own.relicCard), c.relicOverride ? *c.relicOverride : deckRelic.value_or("none"));
            // The 60 cards of the saved deck are split between hand and deck; king, castle and
            // relic lie outside that count.
            EXPECT_EQ(own.hand.size() + own.deck.size(), 60u);
        }
        EXPECT_NE(sideOf(*pair.client, clientNumber).championCard, nullptr);
        EXPECT_TRUE(pair.client->stateBridge() != nullptr);
        EXPECT_TRUE(pair.client->controller()->remoteController != nullptr);
        EXPECT_TRUE(pair.host->controller()->remoteController != nullptr);
        // The remote controller must stand for the opponent: a host that is player 1 replays
        // player 2, and the other way round.
        EXPECT_EQ(pair.host->controller()->remoteController->remotePlayer,
                  c.hostNumber == 1 ? Player::player2 : Player::player1);
    }
}

TEST_F(MultiplayerSessionTest, EverySeedGivesBothProgramsOneMatch) {
    // The fixed seeds are the edges of the range; the random ones vary from run to run. The trace
    // in the loop names the seed, so a failure on a random one can be repeated by adding it here.
    // The coin follows the seed's parity, so 0 makes it true, 1 and 4294967295 false.
    std::vector<uint32_t> seeds = {0, 1, 4294967295u};
    for (int i = 0; i < 10; ++i) {
        seeds.push_back(QRandomGenerator::global()->generate());
    }
    // How long a start takes from the client's "join_accepted" to both matches built, printed for
    // the maintainer (the build's sanitizers make it slower than a player's program).
    std::vector<int64_t> startMs;
    for (const uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        MultiplayerGameSession::fixStartForTesting(MultiplayerGameSession::FixedStart{seed, seed % 2 == 0});
        LogSilence quiet;
        QElapsedTimer sinceJoined;
        test::LanSessionPair pair = test::lanSessionPair({}, &sinceJoined);
        ASSERT_TRUE(pair.waitForStarts());
        startMs.push_back(sinceJoined.elapsed());
        ASSERT_EQ(pair.host->error(), std::nullopt);
        ASSERT_EQ(pair.client->error(), std::nullopt);
        EXPECT_EQ(test::sessionDigest(*pair.client), test::sessionDigest(*pair.host));
    }
    // A failed start leaves the test through an ASSERT, so all 13 times are present here and the
    // list is not empty. Index 13 / 2 = 6 is the seventh of them in order, the median.
    std::sort(startMs.begin(), startMs.end());
    std::printf("join_accepted to equal digests: median %lld ms, slowest %lld ms over %zu starts\n",
                static_cast<long long>(startMs[startMs.size() / 2]), static_cast<long long>(startMs.back()),
                startMs.size());
}

// The host's "game_start" as a bare client hears it.
TEST_F(MultiplayerSessionTest, TheHostsGameStartDescribesItsMatch) {
    // Stored before the avatar service is initialized, so that the service comes up with a loadout
    // the host can put into its message. The assertion after it keeps the avatar checks below from
    // comparing nothing.
    Preferences::instance().setString("avatar_loadout", R"({"equipped": {"hair": "hair_red"}})");
    runTask(AvatarService::instance().initialize());
    ASSERT_TRUE(AvatarService::instance().hasActiveAvatar());
    MultiplayerGameSession::fixStartForTesting(MultiplayerGameSession::FixedStart{99, true});

    std::unique_ptr<LanGameHost> host = test::startedLoopbackHost();
    bool accepted = false;
    std::unique_ptr<GameConnection> raw = test::joinedConnection(test::loopbackUrl(host->port()), &accepted);
    ASSERT_TRUE(accepted);
    std::vector<Json> heard;
    // Set before the session exists: the message goes out during the session's start, and a
    // handler added later could miss it.
    raw->onMessage = [&heard](const GameMessage& message) { heard.push_back(message.toJson()); };
    LogCapture log;
    MultiplayerGameSession session({.config = GameModeConfig::lanHost(std::string("Host"), std::string("Guest")),
                                    .lanHost = std::move(host),
                                    .side = PlayerSide::moon});
    // Waits for both ends. The host may finish loading before its message has reached the bare
    // connection, and heard.front() needs an entry.
    ASSERT_TRUE(spinUntil([&] { return !session.isLoading() && !heard.empty(); }, std::chrono::seconds(30)));
    ASSERT_EQ(session.error(), std::nullopt);
    const Json& start = heard.front();
    ASSERT_EQ(start.value("type", ""), "game_start");
    // The host asked for moon, so it is player 2 and the listening client player 1. For the same
    // reason the host's avatar stands under "p2_avatar" and there is none for player 1. The fixed
    // coin is true and has no say here.
    EXPECT_EQ(start.value("your_player", 0), 1);
    // The default of -1 cannot be a seed, so a missing field fails instead of passing as a value.
    // The hand size uses -1 in the same way, and the castle uses "?", since an empty castle id
    // means that the side has none.
    EXPECT_EQ(start.value("seed", int64_t(-1)), 99);
    EXPECT_FALSE(start.contains("p1_avatar"));
    ASSERT_TRUE(start.contains("p2_avatar"));
    EXPECT_EQ(start["p2_avatar"], AvatarService::instance().loadout()->toJson());
    EXPECT_FALSE(start.contains("your_hand"));

    const GameState& state = *session.controller()->gameManager->gameState;
    for (const auto& [key, side] : {std::pair{"p1", &state.player1}, std::pair{"p2", &state.player2}}) {
        // Each list holds the hand first and then the rest of the deck in order: with four cards
        // in hand, ids[3] is the last of the hand and ids[4] is deck[0].
        const std::vector<std::string> ids = start[std::string(key) + "_deck"].get<std::vector<std::string>>();
        // An ASSERT, because the loop below indexes hand and deck by the length of this list and
        // would run past their end if the list were longer.
        ASSERT_EQ(ids.size(), side->hand.size() + side->deck.size());
        EXPECT_EQ(start.value(std::string(key) + "_hand_size", int64_t(-1)), static_cast<int64_t>(side->hand.size()));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const CardModelPtr& card = i < side->hand.size() ? side->hand[i] : side->deck[i - side->hand.size()];
            EXPECT_EQ(ids[i], card->id) << key << " at " << i;
        }
        EXPECT_EQ(start.value(std::string(key) + "_champion", ""), side->championCard->id);
        EXPECT_EQ(start.value(std::string(key) + "_castle", "?"), side->castleCard ? side->castleCard->id : "");
    }
    EXPECT_EQ(state.player1.hand.size(), 4u);
    EXPECT_TRUE(log.contains(
        "[LanHost] Sending GameStartMessage to client (P1 deck: " + std::to_string(start["p1_deck"].size()) +
        ", P2 deck: " + std::to_string(start["p2_deck"].size()) + ")..."));
    EXPECT_TRUE(log.contains("[LanHost] GameStartMessage sent"));
}

// --- A client told an odd "game_start" by a scripted host ---

class ScriptedHostTest : public MultiplayerSessionTest {
protected:
    // A well-formed message for the cases to spoil one field at a time. The two deck lists step
    // through the units by 7 and by 5 from an offset of 3, so they start at units 0, 7, 14 and at
    // 3, 8, 13, and the remainder wraps them round a pool of fewer units. No relic is set, which
    // the relic cases depend on.
    GameStartFields validStart() const {
        const auto units = plainUnits();
        std::vector<std::string> one;
        std::vector<std::string> two;
        for (std::size_t i = 0; i < 60; ++i) {
            one.push_back(units[(i * 7) % units.size()]->id);
            two.push_back(units[(i * 5 + 3) % units.size()]->id);
        }
        return GameStartFields{.yourPlayer = 2,
                               .p1Champion = heroes().front()->id,
                               .p2Champion = heroes().back()->id,
                               .p1Castle = castles().front()->id,
                               .p2Castle = castles().back()->id,
                               .p1HandSize = 4,
                               .p2HandSize = 4,
                               .seed = 1234,
                               .p1Deck = one,
                               .p2Deck = two};
    }

    // Connects first and waits until the peer has seen the connection, so that the peer has
    // someone to send to by the time the session exists. The session takes over the connection;
    // the peer stays with the caller and has to outlive the exchange.
    std::unique_ptr<MultiplayerGameSession> clientOf(test::ScriptedPeer& peer, bool online = false,
                                                     std::optional<int64_t> deckId = std::nullopt) {
        auto connection = std::make_unique<GameConnection>();
        EXPECT_TRUE(runTask(connection->connect(peer.ownUrl())));
        EXPECT_TRUE(peer.waitForConnections(1));
        GameModeConfig config = online ? GameModeConfig::online(std::string("Me"), 2, peer.ownUrl())
                                       : GameModeConfig::lanClient(std::string("Guest"), std::string("Host"));
        return std::make_unique<MultiplayerGameSession>(
            MultiplayerGameSession::Arguments{.config = config, .connection = std::move(connection), .deckId = deckId});
    }

    // The LAN client and the online client show different texts at the same point, so either one
    // counts. False means that neither came within the helper's time limit.
    static bool waitingForStart(const MultiplayerGameSession& session) {
        return spinUntil([&session] {
            return session.loadingStatus() == "Waiting for host to start game..." ||
                   session.loadingStatus() == "Waiting for opponent...";
        });
    }
};

TEST_F(ScriptedHostTest, AnOddGameStartIsFollowedExactlyOrRefused) {
    // 127 one-byte letters, then a two-byte letter, then more. The expected error names just the
    // 127: a cut by bytes alone could leave half of the two-byte letter and so broken UTF-8.
    const std::string longId = std::string(127, 'x') + "\xC3\xA9" + "tail";
    // A case changes the valid message and then either names the exact error or leaves it empty,
    // in which case the match must be built and may be looked at further.
    struct Case {
        std::string name;
        std::function<void(GameStartFields&)> change;
        // The error, or none for a match equal to the shared builder's.
        std::optional<std::string> error;
        std::function<void(const MultiplayerGameSession&)> check = nullptr;
    };
    const std::vector<Case> cases = {
        {"no seed", [](GameStartFields& f) { f.seed.reset(); },
         "Exception: Host did not provide a game seed — cannot sync"},
        {"a seed past 32 bits", [](GameStartFields& f) { f.seed = 4294967296LL; },
         "Exception: Host sent an invalid game seed — cannot sync"},
        {"a negative seed", [](GameStartFields& f) { f.seed = -1; },
         "Exception: Host sent an invalid game seed — cannot sync"},
        {"an unknown champion", [](GameStartFields& f) { f.p2Champion = "hero_nobody"; },
         "Exception: Card hero_nobody is not in this program's card set — cannot sync"},
        {"an unknown castle", [](GameStartFields& f) { f.p1Castle = "castle_nowhere"; },
         "Exception: Card castle_nowhere is not in this program's card set — cannot sync"},
        {"an unknown relic", [](GameStartFields& f) { f.p2Relic = "relic_lost"; },
         "Exception: Card relic_lost is not in this program's card set — cannot sync"},
        {"a long unknown deck id is cut at a character", [&longId](GameStartFields& f) { (*f.p1Deck)[30] = longId; },
         "Exception: Card " + std::string(127, 'x') + " is not in this program's card set — cannot sync"},
        {"the top of the seed range", [](GameStartFields& f) { f.seed = 4294967295LL; }, std::nullopt,
         [](const MultiplayerGameSession& s) { EXPECT_EQ(s.controller()->gameManager->seed(), 4294967295u); }},
        {"player 2's relic alone", [this](GameStartFields& f) { f.p2Relic = relics().front()->id; }, std::nullopt,
         [this](const MultiplayerGameSession& s) {
             EXPECT_EQ(sideOf(s, 1).relicCard, nullptr);
             EXPECT_EQ(idOf(sideOf(s, 2).relicCard), relics().front()->id);
         }},
        {"no castle for player 1", [](GameStartFields& f) { f.p1Castle = ""; }, std::nullopt,
         [this](const MultiplayerGameSession& s) {
             EXPECT_EQ(sideOf(s, 1).castleCard, nullptr);
             EXPECT_EQ(idOf(sideOf(s, 2).castleCard), castles().back()->id);
         }},
        {"a hand of six and a hand of none",
         [](GameStartFields& f) {
             // Lists of 60 with six in hand leave 54 in the deck. A size of 0 is a real size and
             // gives an empty hand; it does not fall back to four.
             f.p1HandSize = 6;
             f.p2HandSize = 0;
         },
         std::nullopt,
         [](const MultiplayerGameSession& s) {
             EXPECT_EQ(sideOf(s, 1).hand.size(), 6u);
             EXPECT_EQ(sideOf(s, 1).deck.size(), 54u);
             EXPECT_EQ(sideOf(s, 2).hand.size(), 0u);
         }},
        {"hand sizes outside the lists give four",
         [](GameStartFields& f) {
             // One more than the list's 60 cards, and a negative number: neither size can be
             // dealt, and both give a hand of four.
             f.p1HandSize = 61;
             f.p2HandSize = -2;
         },
         std::nullopt,
         [](const MultiplayerGameSession& s) {
             EXPECT_EQ(sideOf(s, 1).hand.size(), 4u);
             EXPECT_EQ(sideOf(s, 2).hand.size(), 4u);
         }},
        {"the client is player 1", [](GameStartFields& f) { f.yourPlayer = 1; }, std::nullopt,
         [](const MultiplayerGameSession& s) {
             EXPECT_EQ(s.effectiveConfig()->localPlayerNumber, 1);
             EXPECT_EQ(s.controller()->remoteController->remotePlayer, Player::player2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogSilence quiet;
        test::ScriptedPeer peer;
        auto session = clientOf(peer);
        // The message is sent only once the session waits for it, so the cases test what it says
        // and not when it arrives.
        ASSERT_TRUE(waitingForStart(*session));
        GameStartFields fields = validStart();
        c.change(fields);
        const GameStartMessage start(fields);
        ASSERT_TRUE(peer.sendText(start.encode()));
        // Loading ends for a refused start as well as for a built match; the error compared next
        // tells the two apart.
        ASSERT_TRUE(spinUntil([&] { return !session->isLoading(); }, std::chrono::seconds(30)));
        EXPECT_EQ(session->error(), c.error);
        // The digest and the extra checks read the match through the controller, so only cases
        // that expect one go on to them.
        if (c.error) {
            continue;
        }
        // The shared builder, as the game server's replica uses it, deals the same match.
        GameManager expected;
        // Uses the same card pool and the player number from the changed message, so that the
        // match expected differs from the client's in nothing but who built it. The cast is needed
        // because braces do not allow a 64-bit value to narrow to an int.
        ASSERT_EQ(buildMatchFromGameStart(expected, start, cards(),
                                          {.localPlayerNumber = static_cast<int>(fields.yourPlayer)}),
                  std::nullopt);
        EXPECT_EQ(test::sessionDigest(*session).text, matchStateDigest(*expected.gameState).text);
        if (c.check) {
            c.check(*session);
        }
    }
}

TEST_F(ScriptedHostTest, ASecondGameStartIsIgnored) {
    test::ScriptedPeer peer;
    auto session = clientOf(peer);
    ASSERT_TRUE(waitingForStart(*session));
    GameStartFields first = validStart();
    GameStartFields second = validStart();
    // Both values differ from the first message's 1234 and player 2, so following the second
    // message in either field would show in the checks below.
    second.seed = 999;
    second.yourPlayer = 1;
    ASSERT_TRUE(peer.sendText(GameStartMessage(first).encode()));
    ASSERT_TRUE(peer.sendText(GameStartMessage(second).encode()));
    ASSERT_TRUE(spinUntil([&] { return !session->isLoading(); }, std::chrono::seconds(30)));
    ASSERT_EQ(session->error(), std::nullopt);
    EXPECT_EQ(session->controller()->gameManager->seed(), 1234u);
    EXPECT_EQ(session->effectiveConfig()->localPlayerNumber, 2);
    // A third, after the match is built, changes nothing either.
    const MatchStateDigest before = test::sessionDigest(*session);
    // The digest was taken after the match was built, so any effect of this message changes the
    // comparison. Nothing announces an ignored message, hence the fixed 50 ms of loop time.
    ASSERT_TRUE(peer.sendText(GameStartMessage(second).encode()));
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(test::sessionDigest(*session), before);
}

// --- "player_ready" ---

TEST_F(ScriptedHostTest, PlayerReadyCarriesTheSavedDeck) {
    const std::string king = heroes().front()->id;
    const std::string castle = castles().front()->id;
    const std::string override = castles().back()->id;
    const std::optional<std::string> relic =
        relics().empty() ? std::nullopt : std::optional<std::string>(relics().front()->id);
    const int64_t deck = savedDeck("online deck", king, castle, relic);
    // The ids expected on the wire are grouped like the saved counts: entries 0 to 2 are the first
    // unit, 3 to 5 the second, and so on to 60. The comparison depends on that order, so this loop
    // has to match the one in savedDeck.
    std::vector<std::string> deckIds;
    const auto units = plainUnits();
    for (std::size_t i = 0; i < 20; ++i) {
        for (int copy = 0; copy < 3; ++copy) {
            deckIds.push_back(units[i]->id);
        }
    }
    // The message and the log line expected for one choice of deck and castle.
    struct Case {
        std::string name;
        std::optional<int64_t> deckId;
        std::optional<std::string> castleOverride;
        Json expected;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"no deck id", std::nullopt, std::nullopt,
         Json::parse(R"({"type":"player_ready","champion_id":"","castle_id":"","deck_card_ids":[]})"),
         "[Online] No deck ID, sending empty PlayerReady"},
        {"a deck id without a row", 987654, std::nullopt,
         Json::parse(R"({"type":"player_ready","champion_id":"","castle_id":"","deck_card_ids":[]})"),
         "[Online] Could not load deck, sending empty PlayerReady"},
        {"the saved deck with its relic", deck, std::nullopt,
         [&] {
             Json ready = {
                 {"type", "player_ready"}, {"champion_id", king}, {"castle_id", castle}, {"deck_card_ids", deckIds}};
             if (relic) {
                 // Appended last on purpose: ordered_json keeps its keys in order and compares
                 // them in that order too. With no relic the key is missing altogether rather than
                 // empty.
                 ready["relic_id"] = *relic;
             }
             return ready;
         }(),
         "[Online] Sending PlayerReady (champion: " + king + ", castle: " + castle +
             ", deck: 60 cards, relic: " + relic.value_or("null") + ")"},
        {"the castle overridden", deck, override,
         [&] {
             Json ready = {
                 {"type", "player_ready"}, {"champion_id", king}, {"castle_id", override}, {"deck_card_ids", deckIds}};
             if (relic) {
                 ready["relic_id"] = *relic;
             }
             return ready;
         }(),
         "[Online] Sending PlayerReady (champion: " + king + ", castle: " + override +
             ", deck: 60 cards, relic: " + relic.value_or("null") + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        test::ScriptedPeer peer;
        auto connection = std::make_unique<GameConnection>();
        ASSERT_TRUE(runTask(connection->connect(peer.ownUrl())));
        MultiplayerGameSession session({.config = GameModeConfig::online(std::string("Me"), 1, peer.ownUrl()),
                                        .connection = std::move(connection),
                                        .deckId = c.deckId,
                                        .castleCardId = c.castleOverride});
        ASSERT_TRUE(peer.waitForReceived(1, 20000));
        // Takes the first frame the peer received, so "player_ready" must also be the first thing
        // an online client sends.
        EXPECT_EQ(Json::parse(peer.received().front()), c.expected);
        EXPECT_TRUE(log.contains(c.line));
        // The local choice read below is filled in during loading; waiting for the status makes
        // sure that this step is over.
        ASSERT_TRUE(waitingForStart(session));
        // An empty deck id and 987654 both compare unequal to the saved one, so the two cases
        // without a deck skip this.
        if (c.deckId == deck) {
            // The castle chosen on the screen is also the local choice.
            EXPECT_EQ(idOf(session.effectiveConfig()->selectedCastle), c.castleOverride.value_or(castle));
            EXPECT_EQ(idOf(session.effectiveConfig()->selectedChampion), king);
        }
    }
}

// --- The routers ---

TEST_F(ScriptedHostTest, TheRoutersTable) {
    // One message sent to a client whose match is running, and the traces it must leave: a log
    // line, a replay by the remote player, a call of the game over hook.
    struct Case {
        std::string name;
        bool online;
        Json message;
        // A line the message leaves in the log, or "" for none of the router's own.
        std::string line;
        // The remote player replays it.
        bool replayed = false;
        bool gameOver = false;
    };
    const Json move = {
        {"type", "game_action"}, {"action", "move"}, {"unit_id", "u9"}, {"to", {{"row", 3}, {"col", 4}}}};
    // The client is player 2, as validStart says, so a result for player 2 is about its own action
    // and one for player 1 about the opponent's. A reason is given only with a refusal.
    const auto result = [](int player, const std::string& verdict) {
        Json json = {{"type", "action_result"}, {"player", player}, {"action", "move"},
                     {"result", verdict},       {"unit_id", "u9"},  {"to", {{"row", 3}, {"col", 4}}}};
        if (verdict == "invalid") {
            json["reason"] = "blocked";
        }
        return json;
    };
    const Json unitTurn = {{"type", "unit_turn"}, {"unit_id", "u7"}};
    const Json phase = {{"type", "phase_change"}, {"phase", "mulligan"}, {"current_player", 1}};
    const Json over = {{"type", "game_over"}, {"winner", 1}, {"reason", "Castle destroyed"}};
    const Json hash = {{"type", "state_hash"}, {"turn", 3}, {"hash", "abc"}};
    // The two kinds of client learn of the opponent's actions differently. On a LAN a
    // "game_action" from the host is replayed; online the same message is only logged, and the
    // opponent's "action_result" is replayed instead, even with the verdict "invalid". Results of
    // the client's own actions are not replayed on either.
    const std::vector<Case> cases = {
        {"LAN: an action of the host", false, move, "", true},
        {"LAN: a refused own action", false, result(2, "invalid"),
         "[LanClient] Action rejected by host: move — blocked"},
        {"LAN: a confirmed own action", false, result(2, "success"), ""},
        {"LAN: a unit's turn", false, unitTurn,
         "[LanClient] Unit turn notification: u7, config.localPlayerNumber=2, networkMode=lanClient"},
        {"LAN: a phase change", false, phase, "[StateBridge] Phase change from host: mulligan (player 1)"},
        {"LAN: the end", false, over, "", false, true},
        {"LAN: a state hash", false, hash, ""},
        {"online: every message is logged", true, hash,
         "[Online] onMessage: state_hash (runtimeType=StateHashMessage)"},
        {"online: a game action is ignored", true, move,
         "[Online] onMessage: game_action (runtimeType=GameActionMessage)"},
        {"online: a refused own action", true, result(2, "invalid"),
         "[Online] Action rejected by server: move — blocked"},
        {"online: a confirmed own action", true, result(2, "success"), "[Online] Own action confirmed: move"},
        {"online: the opponent's action", true, result(1, "success"),
         "[Online] Routing opponent action: move, controller=true, rc=true", true},
        {"online: the opponent's refused action is still replayed", true, result(1, "invalid"),
         "[Online] Opponent action refused by server: move — blocked", true},
        {"online: a unit's turn", true, unitTurn, "[Online] Unit turn notification: u7"},
        {"online: a phase change", true, phase, "[StateBridge] Phase change from host: mulligan (player 1)"},
        {"online: the end", true, over, "[Online] onMessage: game_over (runtimeType=GameOverMessage)", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedPeer peer;
        auto session = clientOf(peer, c.online);
        std::optional<int64_t> winner;
        session->onGameOver = [&winner](const GameOverMessage& message) { winner = message.winner(); };
        ASSERT_TRUE(waitingForStart(*session));
        ASSERT_TRUE(peer.sendText(GameStartMessage(validStart()).encode()));
        ASSERT_TRUE(spinUntil([&] { return !session->isLoading(); }, std::chrono::seconds(30)));
        ASSERT_EQ(session->error(), std::nullopt);
        RemotePlayerController& remote = *session->controller()->remoteController;
        // suppressResults serves below as the sign of a replay, so it has to be false before the
        // message is sent.
        ASSERT_FALSE(remote.suppressResults);
        // Drops what the client sent during its start. With the log capture begun after the start
        // too, the checks below see only the effects of the one message.
        peer.clearReceived();
        LogCapture log;
        ASSERT_TRUE(peer.sendText(c.message.dump()));
        // The outcome is not checked: a row that logs nothing just runs to the helper's limit. For
        // a replayed message a log line alone is not enough, because it may come before the flag
        // is set.
        spinUntil([&] { return !log.lines().empty() && (!c.replayed || remote.suppressResults); });
        // Several checks below are for something that must not happen, so a late answer or replay
        // gets a little more time to show itself.
        spinUntil([] { return false; }, std::chrono::milliseconds(30));
        if (!c.line.empty()) {
            EXPECT_TRUE(log.contains(c.line));
        }
        // A client answers nothing: the host or the server does.
        EXPECT_TRUE(std::none_of(peer.received().begin(), peer.received().end(), [](const std::string& text) {
            return text.find("action_result") != std::string::npos;
        }));
        // Compared in both directions: a message that should be replayed must set the flag, and
        // any other must leave it alone.
        EXPECT_EQ(remote.suppressResults, c.replayed);
        EXPECT_EQ(winner.has_value(), c.gameOver);
    }
}

// No "game_start" is sent, so the session has neither a match nor a remote controller when the
// action arrives. It must log that and drop the action.
TEST_F(ScriptedHostTest, AnOpponentActionBeforeTheMatchIsDropped) {
    LogCapture log;
    test::ScriptedPeer peer;
    auto session = clientOf(peer, true);
    ASSERT_TRUE(waitingForStart(*session));
    const Json result = {{"type", "action_result"}, {"player", 1}, {"action", "end_phase"}, {"result", "success"}};
    ASSERT_TRUE(peer.sendText(result.dump()));
    ASSERT_TRUE(spinUntil([&] { return log.contains("Cannot route opponent action"); }));
    EXPECT_TRUE(log.contains("[Online] Routing opponent action: end_phase, controller=false, rc=false"));
    EXPECT_TRUE(
        log.contains("[Online] WARNING: RemotePlayerController is null! Cannot route opponent action: end_phase"));
}

// --- The session goes while the start waits ---

// Destroys the session from its own change hook once it shows the status: the hook runs inside
// the start (and inside the match controller's own notifications).
void destroyAtStatus(std::unique_ptr<MultiplayerGameSession>& session, const std::string& status, bool& gone) {
    // The hook refers to the caller's session pointer and flag, so both have to live as long as
    // the session does. The status is copied, since the hook runs after this function has
    // returned.
    session->onChanged = [&session, &gone, status] {
        if (session && session->loadingStatus() == status) {
            // The captures are destroyed together with the hook, so the flag's address is first
            // copied to the stack.
            bool* flag = &gone;
            // Moved out before it is destroyed, so the caller's pointer is already null while the
            // destructor runs. If the hook is called again in that time, it finds no session and
            // does not destroy it twice.
            std::unique_ptr<MultiplayerGameSession> victim = std::move(session);
            *flag = true;
            // The hook itself goes with the session: nothing of it is touched after this.
            victim.reset();
        }
    };
}

TEST_F(ScriptedHostTest, ASessionDestroyedDuringAnyWaitEndsQuietly) {
    const int64_t deck = savedDeck("gone deck", heroes().front()->id, castles().front()->id, std::nullopt);
    struct Case {
        bool online;
        std::string status;
        // From the session's own change hook as the status shows, or from outside while it shows.
        bool fromHook;
    };
    // Seven cases for each kind of client: five loading steps left from the hook, and the wait for
    // the start left once from the hook and once from outside.
    std::vector<Case> cases;
    for (const bool online : {false, true}) {
        for (const std::string status : {"Setting up game...", "Loading cards...", "Loading AI data...",
                                         "Loading deck...", "Initializing game..."}) {
            cases.push_back({online, status, true});
        }
        const std::string waiting = online ? "Waiting for opponent..." : "Waiting for host to start game...";
        cases.push_back({online, waiting, true});
        cases.push_back({online, waiting, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE((c.online ? "online, at " : "LAN client, at ") + c.status + (c.fromHook ? "" : ", from outside"));
        LogSilence quiet;
        test::ScriptedPeer peer;
        std::unique_ptr<MultiplayerGameSession> session = clientOf(peer, c.online, deck);
        bool gone = false;
        if (c.fromHook) {
            destroyAtStatus(session, c.status, gone);
        }
        // Not checked, because a status that has not shown by now may need the start message sent
        // below.
        spinUntil([&] { return gone || (session && session->loadingStatus() == c.status); });
        // Here the session is destroyed from the test's own code, with none of its functions on
        // the stack, after a few more loop turns spent in the waiting state.
        if (!gone && !c.fromHook) {
            spinUntil([] { return false; }, std::chrono::milliseconds(20));
            session.reset();
            gone = true;
        }
        if (!gone) {
            ASSERT_TRUE(peer.sendText(GameStartMessage(validStart()).encode()));
        }
        // If loading ends with the session still there, the hook did not fire at the status, and
        // the expectation below reports it.
        spinUntil([&] { return gone || (session && !session->isLoading()); }, std::chrono::seconds(30));
        EXPECT_TRUE(gone);
        // Whatever was pending runs on without the session.
        peer.sendText(GameStartMessage(validStart()).encode());
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
        // Matters when the expectation above failed and the session is still alive: its hook
        // refers to the flag, which is declared after the session and would be destroyed before it
        // at the end of the loop body.
        session.reset();
    }
    // At once, and during the wait for the first step, on both kinds of client.
    for (const bool online : {false, true}) {
        // With 0 the session goes before the event loop has run at all since it was built; 1 and 3
        // let its first steps begin. There is no expectation here: the case passes if the loop
        // runs on without the session.
        for (const int steps : {0, 1, 3}) {
            LogSilence quiet;
            test::ScriptedPeer peer;
            std::unique_ptr<MultiplayerGameSession> session = clientOf(peer, online, deck);
            for (int step = 0; step < steps; ++step) {
                QCoreApplication::processEvents();
            }
            session.reset();
            spinUntil([] { return false; }, std::chrono::milliseconds(30));
        }
    }
    // The host, gone at each of its steps.
    for (const std::string& status : {std::string("Loading cards..."), std::string("Loading AI data..."),
                                      std::string("Loading deck..."), std::string("Initializing game...")}) {
        SCOPED_TRACE("host, at " + status);
        LogSilence quiet;
        // The test joins no client to this host, so each status listed has to be reached without
        // one.
        std::unique_ptr<MultiplayerGameSession> session = std::make_unique<MultiplayerGameSession>(
            MultiplayerGameSession::Arguments{.config = GameModeConfig::lanHost(std::string("H"), std::string("G")),
                                              .lanHost = test::startedLoopbackHost(),
                                              .deckId = deck});
        bool gone = false;
        destroyAtStatus(session, status, gone);
        // Ends early if the host finishes loading without passing the status, so a renamed step
        // fails the expectation below instead of using up the 30 seconds.
        spinUntil([&] { return gone || (session && !session->isLoading()); }, std::chrono::seconds(30));
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_TRUE(gone);
    }
}

} // namespace
} // namespace zd
