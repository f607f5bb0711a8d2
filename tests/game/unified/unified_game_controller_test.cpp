/*
 * Drives the match controller through initialization, game over, computer and scripted turns,
 * animated moves, network play and disposal, checking what it leaves in its public fields, its log
 * and its outgoing messages. Most tests take a fully initialized controller from readyMatch, then
 * set the game state by hand to the one situation they need, so no full match is played. Sounds
 * land in a list on the controller subclass, and messages in an Outbox hooked to onLocalAction.
 * Coroutines that should finish by themselves go through runTask; those that must be seen waiting
 * are started by hand while spinUntil runs the event loop. The order matters: players, scripts and
 * hooks are put in place before the call under test.
 */
#include "game/unified/unified_game_controller.h"

#include "game/ai/ai_personality_manager.h"
#include "game/ai_controller.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/network/game_message.h"
#include "game/network/remote_player_controller.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/unit_movement_animator.h"
#include "support/test_cards.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::castleUnitCard;
using test::heroUnitCard;
using test::movingUnitCard;

// The controller with its sound and music recorded instead of played.
class RecordingController : public UnifiedGameController {
public:
    using UnifiedGameController::UnifiedGameController;
    // Effects, music changes and music stops share this one list, so it also shows their order.
    // Initialization already adds an entry, which is why tests about later sounds clear it first.
    std::vector<std::string> sounds;

protected:
    void playSoundSpot(const std::string& name) override { sounds.push_back(name); }
    // The prefix keeps a music change apart from an effect of the same name in the shared list.
    void setMusicContext(const std::string& name) override { sounds.push_back("music " + name); }
    void stopMusic() override { sounds.push_back("stop music"); }
};

// Two heroes, a castle and ten plain units.
std::vector<CardModelPtr> smallPool() {
    // At least one hero must be in the pool: initialization fails with an error when it finds
    // none, as the empty pool case below shows.
    std::vector<CardModelPtr> pool{heroUnitCard("hero_a"), heroUnitCard("hero_b"), castleUnitCard("keep")};
    for (int i = 0; i < 10; ++i) {
        // The ids run from u0 to u9. The LAN client case lists them by name, so changing the count
        // or the prefix changes what its decks resolve to.
        pool.push_back(movingUnitCard("u" + std::to_string(i)));
    }
    return pool;
}

// Builds a controller and runs its initialization to the end, so callers may use gameManager at
// once. A failed initialization is reported here but does not stop the calling test, as EXPECT
// only records it. A test that needs a failing pool or its own equipment catalog has to build the
// controller itself.
std::unique_ptr<RecordingController> readyMatch(GameModeConfig config, std::vector<CardModelPtr> pool = smallPool()) {
    auto controller = std::make_unique<RecordingController>(std::move(config));
    test::runTask(controller->initialize(std::move(pool)));
    EXPECT_EQ(controller->errorMessage, std::nullopt);
    return controller;
}

// The third argument picks the person's side: true is player 1, and the cases below pass false for
// player 2.
GameModeConfig personOnPlayer1() { return GameModeConfig::debugGameplay(nullptr, {}, true, {}); }

// The name the fallback personality gives a computer side without one of its own.
std::string fallbackName(const std::string& withoutAny) {
    // The manager is one shared instance, so the expected name depends on which personalities it
    // holds at the time of the call. Looking it up in steps, the standard one, then the first
    // enabled one, then the given text, lets the tests pass whether or not any are loaded.
    AIPersonalityManager& manager = AIPersonalityManager::instance();
    if (AIPersonalityPtr standard = manager.getPersonality("balanced_standard")) {
        return standard->character.name;
    }
    const auto enabled = manager.enabled();
    return enabled.empty() ? withoutAny : enabled.front()->character.name;
}

// Keeps the order of the cards, so a comparison also checks how a hand or deck is arranged.
std::vector<std::string> ids(const std::vector<CardModelPtr>& cards) {
    std::vector<std::string> out;
    for (const auto& card : cards) {
        out.push_back(card->id);
    }
    return out;
}

// Every message handed to onLocalAction, as its type or, for a game action, its action.
struct Outbox {
    // Both lists grow together, one entry per message, so bodies[i] is the full content of the
    // message named by kinds[i].
    std::vector<std::string> kinds;
    std::vector<Json> bodies;

    // Replaces the controller's hook with one that holds a pointer to this Outbox, so the Outbox
    // must stay where it is for as long as the controller may still send.
    void attach(UnifiedGameController& controller) {
        controller.onLocalAction = [this](const GameMessage& message) {
            const auto* action = message.as<GameActionMessage>();
            // The cast gives null for a message that is not a game action, and the message's own
            // type is recorded then.
            kinds.push_back(action ? action->action() : std::string(message.type()));
            bodies.push_back(message.toJson());
        };
    }
};

// The unit is only created, not placed on the board. Its card id is the unit id with "_card"
// added, so a unit "golem" shows up in the turn log as "golem_card".
std::shared_ptr<UnitOnBoard> unitOf(Player owner, const std::string& id, Position position = {7, 7}) {
    return std::make_shared<UnitOnBoard>(movingUnitCard(id + "_card"), id, owner, position);
}

// The champion of a side, on the side's state only (the win check reads it there).
void giveChampion(PlayerState& side, int64_t hp) {
    side.championUnit = unitOf(side.player, side.name + "_champion");
    // Set after construction, so a test can start with a champion at 0 hit points, which counts as
    // fallen.
    side.championUnit->currentHp = hp;
}

// Matches a whole line exactly. Tests that know only a part of the line use the capture's contains
// instead.
bool hasLine(const LogCapture& log, const std::string& line) {
    return std::find(log.lines().begin(), log.lines().end(), line) != log.lines().end();
}

// --- initialize ---

TEST(UnifiedGameControllerTest, InitializeOutcomesForPoolsAndConfigurations) {
    // One match setup with its expectations. The configuration is a function, so it is built
    // afresh inside the loop, and the check gets the controller after initialization together with
    // all that was logged since before the controller existed.
    struct Case {
        std::string name;
        std::vector<CardModelPtr> pool;
        std::function<GameModeConfig()> config;
        std::function<void(RecordingController&, const LogCapture&)> check;
        ChampionEquipmentCatalog catalog{};
    };

    // The card is changed while it can still be written to, and only then turned into the shared
    // pointer type that the pool holds.
    CardModelPtr token = [] {
        auto card = movingUnitCard("token_imp");
        card->rarity = "token";
        return CardModelPtr(card);
    }();
    std::vector<CardModelPtr> poolWithToken = smallPool();
    poolWithToken.push_back(token);

    ChampionEquipmentCatalog catalog;
    // The two pieces overlap on purpose: both change atk and both grant regen, so the case using
    // them shows that numbers are added up while a repeated ability is kept once.
    catalog["ring"] = ChampionEquipment{StatMap{{"atk", 2}}, {"regen"}};
    catalog["amulet"] = ChampionEquipment{StatMap{{"atk", 1}, {"hp", 3}}, {"regen", "ward"}};

    const std::vector<Case> cases{
        {"an empty pool fails",
         {},
         personOnPlayer1,
         [](RecordingController& c, const LogCapture&) {
             // A failure still ends the loading state. The cause follows a fixed prefix in
             // errorMessage, and the status text does not reach the ready message.
             EXPECT_FALSE(c.isLoading);
             ASSERT_TRUE(c.errorMessage);
             EXPECT_TRUE(c.errorMessage->starts_with("Failed to initialize: ")) << *c.errorMessage;
             EXPECT_NE(c.errorMessage->find("No Hero cards found in card pool"), std::string::npos);
             EXPECT_NE(c.statusMessage, "Game ready!");
         }},
        {"a person against the computer", smallPool(), personOnPlayer1,
         [](RecordingController& c, const LogCapture& log) {
             EXPECT_TRUE(hasLine(log, "[UnifiedGameController] initialize() called"));
             EXPECT_FALSE(c.isLoading);
             EXPECT_EQ(c.errorMessage, std::nullopt);
             EXPECT_EQ(c.statusMessage, "Game ready!");
             GameState& state = *c.gameManager->gameState;
             EXPECT_EQ(state.player1.name, "Player");
             EXPECT_EQ(state.player2.name, fallbackName("AI Opponent"));
             // Only the computer's side gets an AI; the person's side stays null, and aiFor
             // returns the same object that player2AI owns.
             EXPECT_EQ(c.player1AI, nullptr);
             ASSERT_NE(c.player2AI, nullptr);
             EXPECT_EQ(c.aiFor(Player::player2), c.player2AI.get());
             EXPECT_EQ(c.state->humanPlayer, Player::player1);
             // The game state points at the very log the controller's state owns, so entries
             // written through either one end up in the same place. Comparing addresses proves it
             // is no copy.
             EXPECT_EQ(state.structuredLog.data(), &c.state->actionLog());
             EXPECT_EQ(c.state->actionLog().viewingPlayer(), Player::player1);
             ASSERT_NE(c.movementAnimator, nullptr);
             EXPECT_EQ(c.gameManager->combatExecutor->getViewingPlayer(), Player::player1);
             // The list must hold just this entry: initialization starts the battle music once and
             // plays no effect.
             EXPECT_EQ(c.sounds, std::vector<std::string>{"music gameplay_battle"});
         }},
        {"the person on player 2", smallPool(),
         [] {
             return GameModeConfig::debugGameplay(nullptr, {}, false, {},
                                                  ChampionOverrides{.championStartHp = 30, .championStartMana = 4});
         },
         [](RecordingController& c, const LogCapture&) {
             GameState& state = *c.gameManager->gameState;
             EXPECT_EQ(state.player1.name, "AI Alpha");
             EXPECT_EQ(state.player2.name, "Player 2");
             EXPECT_NE(c.player1AI, nullptr);
             EXPECT_EQ(c.player2AI, nullptr);
             // The human side follows the configuration, and the champion start values below are
             // bound to that side rather than to player 1.
             EXPECT_EQ(c.state->humanPlayer, Player::player2);
             // The start values go to the person's own champion.
             EXPECT_EQ(state.championStartHp, 30);
             EXPECT_EQ(state.championStartMana, 4);
             EXPECT_EQ(state.championOverridePlayer, Player::player2);
         }},
        {"computer against computer", smallPool(), [] { return GameModeConfig::aiVsAi(false, nullptr, nullptr, 1.0); },
         [](RecordingController& c, const LogCapture&) {
             GameState& state = *c.gameManager->gameState;
             EXPECT_EQ(state.player1.name, "AI Alpha");
             EXPECT_EQ(state.player2.name, fallbackName("AI Opponent"));
             EXPECT_NE(c.player1AI, nullptr);
             EXPECT_NE(c.player2AI, nullptr);
             EXPECT_TRUE(c.state->isSpectatorMode);
             // With no person in the match there is no side to view it from, so the viewer is
             // empty instead of falling back to player 1.
             EXPECT_EQ(c.gameManager->combatExecutor->getViewingPlayer(), std::nullopt);
         }},
        {"a networked match without names", smallPool(),
         [] { return GameModeConfig::lanHost(std::nullopt, std::nullopt); },
         [](RecordingController& c, const LogCapture&) {
             // Both default to "Player": the host's side is told apart.
             GameState& state = *c.gameManager->gameState;
             EXPECT_EQ(state.player1.name, "Player (host)");
             EXPECT_EQ(state.player2.name, "Player");
             EXPECT_EQ(c.player1AI, nullptr);
             EXPECT_EQ(c.player2AI, nullptr);
             // The action log must carry the same told-apart names as the player states, or its
             // lines could not be matched to a side.
             EXPECT_EQ(c.state->actionLog().player1Name(), "Player (host)");
             EXPECT_EQ(c.state->actionLog().player2Name(), "Player");
         }},
        {"a LAN client takes the host's hands", smallPool(),
         [] {
             // Ids that are not in the pool are dropped before the cards are dealt. Player 1 lists
             // six ids, "missing" goes, and the five left split into a hand of three (u0, u1, u2)
             // and a deck of two (u3, u4). Player 2 gets a hand of four from its five ids and a
             // deck of one.
             return GameModeConfig::lanClient(std::string("me"), std::string("host"))
                 .copyWith({.p1DeckCardIds = std::vector<std::string>{"u0", "missing", "u1", "u2", "u3", "u4"},
                            .p2DeckCardIds = std::vector<std::string>{"u5", "u6", "u7", "u8", "u9"}});
         },
         [](RecordingController& c, const LogCapture& log) {
             GameState& state = *c.gameManager->gameState;
             EXPECT_EQ(ids(state.player1.hand), (std::vector<std::string>{"u0", "u1", "u2"}));
             EXPECT_EQ(ids(state.player1.deck), (std::vector<std::string>{"u3", "u4"}));
             EXPECT_EQ(ids(state.player2.hand), (std::vector<std::string>{"u5", "u6", "u7", "u8"}));
             EXPECT_EQ(ids(state.player2.deck), (std::vector<std::string>{"u9"}));
             EXPECT_TRUE(hasLine(log, "[UnifiedGameController] Rebuilt hands/decks from host-authoritative IDs"));
             EXPECT_TRUE(hasLine(log, "[UnifiedGameController] P1 hand: 3, deck: 2"));
             EXPECT_TRUE(hasLine(log, "[UnifiedGameController] P2 hand: 4, deck: 1"));
             // The client sits on player 2, so its own name, given first in the configuration,
             // ends up on the second side and the host's name on the first.
             EXPECT_EQ(state.player1.name, "host");
             EXPECT_EQ(state.player2.name, "me");
         }},
        {"champion equipment, known and unknown", smallPool(),
         [] {
             // The unknown id comes first, to show that it is skipped with a warning and does not
             // stop the others from being resolved.
             return GameModeConfig::debugGameplay(nullptr, {}, false, {},
                                                  ChampionOverrides{.championEquipmentIds = {"x", "ring", "amulet"}});
         },
         [](RecordingController& c, const LogCapture& log) {
             GameState& state = *c.gameManager->gameState;
             EXPECT_TRUE(hasLine(log, "[UnifiedGameController] WARNING: equipment \"x\" not found"));
             // Sums over the known pieces: atk is 2 from the ring plus 1 from the amulet, so 3,
             // and hp is 3 from the amulet alone. The abilities regen, then regen and ward, come
             // out as regen and ward, in the order first met.
             EXPECT_EQ(state.championEquipmentStatMods, (StatMap{{"atk", 3}, {"hp", 3}}));
             EXPECT_EQ(state.championEquipmentAbilities, (std::vector<std::string>{"regen", "ward"}));
             EXPECT_EQ(state.championOverridePlayer, Player::player2);
             EXPECT_TRUE(hasLine(
                 log,
                 "[UnifiedGameController] Champion equipment resolved: mods={atk: 3, hp: 3} abilities=[regen, ward]"));
         },
         catalog},
        {"a blank board of a custom size", smallPool(),
         [] {
             // The size is set together with customMap, and the checks expect a square of 9 by 9
             // without any unit on it.
             GameModeConfig config = personOnPlayer1();
             config.customMap = true;
             config.customBoardSize = 9;
             return config;
         },
         [](RecordingController& c, const LogCapture&) {
             GameState& state = *c.gameManager->gameState;
             EXPECT_EQ(state.boardWidth, 9);
             EXPECT_EQ(state.boardHeight, 9);
             // No starting walls on a blank board.
             EXPECT_TRUE(state.unitsById.empty());
             // With indexes from 0, {8, 8} is the far corner of a board of size 9, so its presence
             // shows that the tiles reach the edge.
             ASSERT_NE(state.getTile({8, 8}), nullptr);
             EXPECT_EQ(state.getTile({8, 8})->type, TileType::grass);
         }},
        {"token cards are registered", poolWithToken, personOnPlayer1,
         [](RecordingController& c, const LogCapture& log) {
             // Ten plain units, two heroes and a castle share the pool with the token, yet one
             // card is registered: it is picked by its rarity, not by being in the pool.
             EXPECT_TRUE(hasLine(log, "[UnifiedGameController] Registered 1 token cards: token_imp"));
             EXPECT_NE(c.gameManager->getTokenCardById("token_imp"), nullptr);
         }},
    };

    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LogCapture log;
        // Built directly instead of through readyMatch, since one case expects an error and the
        // catalog loader has to be replaced before initialization asks for it.
        RecordingController controller(test.config());
        const ChampionEquipmentCatalog given = test.catalog;
        // The catalog is captured by value, so the loader does not depend on the loop's variables.
        // As the lambda is itself a coroutine, its captures live in the function object and not in
        // the coroutine, so that object must outlive the load; the controller keeps it.
        controller.loadEquipmentCatalog = [given]() -> QCoro::Task<ChampionEquipmentCatalog> { co_return given; };
        test::runTask(controller.initialize(test.pool));
        // An ASSERT failing inside the check returns from that function only, so the cases after
        // it still run.
        test.check(controller, log);
    }
}

TEST(UnifiedGameControllerTest, BlankRectangularMapBlocksTheRestOfTheSquare) {
    // Three wide and two high gives a square of the longer side, 3 by 3, so nine tiles listed row
    // by row with index row * 3 + col. Index 5 is row 1, column 2, the last cell inside the
    // rectangle; index 6 is row 2, column 0, the first cell below it, and is blocked.
    const Json map = UnifiedGameController::blankRectMap(3, 2);
    const Json& tiles = map.at("tiles");
    ASSERT_EQ(tiles.size(), 9u);
    EXPECT_EQ(tiles[0], (Json{{"row", 0}, {"col", 0}, {"type", "grass"}}));
    EXPECT_EQ(tiles[5], (Json{{"row", 1}, {"col", 2}, {"type", "grass"}}));
    EXPECT_EQ(tiles[6], (Json{{"row", 2}, {"col", 0}, {"type", "blocked"}}));
}

// --- Game over and the automatic restart ---

TEST(UnifiedGameControllerTest, NothingDeadPresentsAtOnceAndOnlyOnce) {
    auto c = readyMatch(personOnPlayer1());
    // Drops the music entry that initialization left, so only the result sound remains to be
    // compared.
    c->sounds.clear();
    c->handleGameOver();
    // With nobody fallen the result is there as soon as the call returns, and player 1 is named
    // the winner.
    EXPECT_EQ(c->winnerText, "Player");
    EXPECT_EQ(c->gameOverReason, "Game over");
    EXPECT_EQ(c->sounds, std::vector<std::string>{"game_victory"});
    c->handleGameOver();
    // The condition is always false, so this simply runs the event loop for the whole time. A
    // second result or sound waiting in the loop would get its chance to appear before the check.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(c->sounds, std::vector<std::string>{"game_victory"});
}

TEST(UnifiedGameControllerTest, ResultsOfAFallenSideAfterTheDelay) {
    struct Case {
        std::string name;
        int64_t player1Hp;
        int64_t player2Hp;
        std::string winner;
        std::string reason;
        std::string sound;
        // Empty for a draw, where no side can be named.
        std::optional<Player> side;
    };
    const std::vector<Case> cases{
        {"player 1's champion falls", 0, 10, "Player 2side", "Player's Champion was defeated!", "game_defeat",
         Player::player2},
        {"player 2's champion falls", 10, 0, "Player", "Player 2side's Champion was defeated!", "game_victory",
         Player::player1},
        // A draw's sound is chosen as for player 2.
        {"both fall", 0, 0, "Draw", "All remaining sides were defeated simultaneously!", "game_defeat", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = readyMatch(personOnPlayer1());
        GameState& state = *c->gameManager->gameState;
        // Initialization names this side after a personality that may differ between setups, so a
        // fixed name is given for the winner and reason texts to be compared exactly.
        state.player2.name = "Player 2side";
        giveChampion(state.player1, test.player1Hp);
        giveChampion(state.player2, test.player2Hp);
        c->sounds.clear();
        c->handleGameOver();
        // A fallen champion takes the delayed path: the call returns with the timer running and no
        // result yet, and the result appears only once the event loop has run the timer out.
        EXPECT_EQ(c->winnerText, std::nullopt) << "a death waits for its animation";
        EXPECT_TRUE(c->isGameOverTimerRunning());
        ASSERT_TRUE(test::spinUntil([&] { return c->winnerText.has_value(); }));
        EXPECT_EQ(c->winnerText, test.winner);
        EXPECT_EQ(c->gameOverReason.value_or(""), test.reason);
        EXPECT_EQ(c->sounds, std::vector<std::string>{test.sound});
        EXPECT_EQ(c->winnerPlayer, test.side);
        // The timer must be seen as stopped once it has fired, or the match would still look as if
        // a result were pending.
        EXPECT_FALSE(c->isGameOverTimerRunning());
    }
}

// The peer's result arrives while this program's own waits for the death animation: the peer's
// stays, with its side, and the own is never shown over it.
TEST(UnifiedGameControllerTest, APresentedResultWinsOverThePendingOwnOne) {
    auto c = readyMatch(personOnPlayer1());
    GameState& state = *c->gameManager->gameState;
    giveChampion(state.player1, 10);
    giveChampion(state.player2, 0);
    c->sounds.clear();
    c->handleGameOver();
    ASSERT_TRUE(c->isGameOverTimerRunning());
    // Presenting a result from outside stops the running timer. It also plays no sound for a draw,
    // unlike the controller's own draw in the table above, which plays the defeat sound.
    c->presentResult("Draw", std::nullopt, "Both fell");
    EXPECT_FALSE(c->isGameOverTimerRunning());
    // Gives the stopped timer time to fire if it were still alive; it would then overwrite the
    // draw with a win for player 1, whose champion is the one standing.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(c->winnerText, "Draw");
    EXPECT_EQ(c->winnerPlayer, std::nullopt);
    EXPECT_EQ(c->gameOverReason, "Both fell");
    // Player 2's champion is still at 0, so this call would start a new delay if the shown result
    // did not block it.
    c->handleGameOver();
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(c->winnerText, "Draw");
    // A second result replaces the first without a second sound.
    c->presentResult("Player", Player::player1, "Opponent disconnected");
    EXPECT_EQ(c->winnerPlayer, Player::player1);
    EXPECT_TRUE(c->sounds.empty()) << "a draw plays no result sound";
}

TEST(UnifiedGameControllerTest, DisposeDuringTheDelayShowsNothing) {
    auto c = readyMatch(personOnPlayer1());
    giveChampion(c->gameManager->gameState->player1, 0);
    // The champion at 0 forces the delayed path, so disposal happens while the timer is pending.
    // The result must not be written afterwards into a controller that is already shut down.
    c->handleGameOver();
    c->dispose();
    test::spinUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(c->winnerText, std::nullopt);
    EXPECT_TRUE(c->isDisposed);
}

TEST(UnifiedGameControllerTest, LanHostTellsThePeerTheResult) {
    struct Case {
        std::string name;
        int64_t player1Hp;
        int64_t player2Hp;
        // The side as sent to the peer: 1 or 2 for a player, and 0 for a draw, since the message
        // carries a number instead of an empty value.
        int64_t winner;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"nothing died", 10, 10, 1, "Game over"},
        {"player 1's champion fell", 0, 10, 2, "Player's Champion was defeated!"},
        {"a draw", 0, 0, 0, "All remaining sides were defeated simultaneously!"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = readyMatch(GameModeConfig::lanHost(std::string("Player"), std::string("Guest")));
        Outbox outbox;
        outbox.attach(*c);
        GameState& state = *c->gameManager->gameState;
        giveChampion(state.player1, test.player1Hp);
        giveChampion(state.player2, test.player2Hp);
        c->handleGameOver();
        // Needed for the cases with a fallen champion, where the message goes out only when the
        // delayed result is presented.
        ASSERT_TRUE(test::spinUntil([&] { return !outbox.kinds.empty(); }));
        // The full list is compared, so a result sent twice or any other message alongside it
        // fails the case.
        EXPECT_EQ(outbox.kinds, std::vector<std::string>{"game_over"});
        EXPECT_EQ(outbox.bodies[0].at("winner"), test.winner);
        EXPECT_EQ(outbox.bodies[0].at("reason"), test.reason);
    }
}

TEST(UnifiedGameControllerTest, AutoRestartCountsDownFromTenAndRestartsOnce) {
    auto c = readyMatch(GameModeConfig::aiVsAi(true, nullptr, nullptr, 1.0));
    std::vector<int> shown;
    QObject::connect(c.get(), &UnifiedGameController::changed, [&] {
        // The signal fires for other changes too, so a value is kept only when it differs from the
        // last one kept. The countdown is empty while none is running and is skipped then.
        if (c->autoRestartCountdown && (shown.empty() || shown.back() != *c->autoRestartCountdown)) {
            shown.push_back(*c->autoRestartCountdown);
        }
    });
    int restarts = 0;
    c->onAutoRestart = [&] { ++restarts; };
    c->handleGameOver();
    // Nobody has fallen, so the result is presented within handleGameOver and the countdown is
    // already running when it returns.
    EXPECT_TRUE(c->isAutoRestartTimerRunning());
    ASSERT_TRUE(test::spinUntil([&] { return restarts > 0; }));
    // Keeps the loop going after the first restart, so that a second one would be counted.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(30));
    // Eleven values: both the starting 10 and the final 0 are announced, and each step in between
    // is seen once.
    EXPECT_EQ(shown, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(restarts, 1);
    EXPECT_FALSE(c->isAutoRestartTimerRunning());
}

TEST(UnifiedGameControllerTest, CancelledCountdownNeverRestarts) {
    auto c = readyMatch(GameModeConfig::aiVsAi(true, nullptr, nullptr, 1.0));
    int restarts = 0;
    c->onAutoRestart = [&] { ++restarts; };
    // Starts the countdown without a game over, so that only the cancelling is tested. Cancelling
    // has to clear the shown number as well as stop the restart.
    c->startAutoRestartCountdown();
    c->cancelAutoRestartCountdown();
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(c->autoRestartCountdown, std::nullopt);
}

// --- Computer turns ---

// A computer player whose turns take fixed actions, each handed to its action callback.
class ActingAI : public AIController {
public:
    // Takes the side first and the manager second for the base class, the reverse of its own
    // parameters. The fixed seed leaves nothing to chance between runs.
    ActingAI(GameManager& manager, Player side)
        : AIController(side, manager, SeededRandom(3), AIConfig::matchBasic()) {}
    // Must be set before the object is moved into the controller, whose pointer is of the base
    // type and does not show this field.
    bool attacks = false;
    int battleTurns = 0;

    // Reports a move each time and an attack only when asked to. Nothing is changed on the board;
    // the controller sees just the callbacks and the unit's hasAttacked flag, which is what it
    // needs to decide how to end the turn.
    QCoro::Task<void> processBattleUnit(std::shared_ptr<UnitOnBoard> unit) override {
        ++battleTurns;
        // The callback is empty in a local match, and calling an empty function would throw.
        if (onAction) {
            onAction(GameActionMessage::move(unit->instanceId, 1, 1));
        }
        if (attacks) {
            unit->hasAttacked = true;
            if (onAction) {
                onAction(GameActionMessage::attack(unit->instanceId, "target"));
            }
        }
        co_return;
    }

protected:
    QCoro::Task<void> _processMainPhaseActions() override {
        if (onAction) {
            onAction(GameActionMessage::summon("u1", 0, 12, 7));
        }
        // Suspends the turn between its two actions, so the test shows that the callback stays set
        // across a suspension and that the end of the phase is not sent before the second action.
        co_await pause(10);
        if (onAction) {
            onAction(GameActionMessage::attack("a", "b"));
        }
    }
};

TEST(UnifiedGameControllerTest, NetworkedLocalComputerMainPhaseEndsWithOneEndPhaseAfterItsActions) {
    auto c = readyMatch(GameModeConfig::onlineBotTest(nullptr, 1, std::string("ws://127.0.0.1:1")));
    ASSERT_NE(c->player1AI, nullptr);
    EXPECT_EQ(c->player2AI, nullptr) << "the peer plays player 2";
    // Replaces the AI that initialization made, which would choose its own actions, with one whose
    // messages are known in advance.
    c->player1AI = std::make_unique<ActingAI>(*c->gameManager, Player::player1);
    Outbox outbox;
    outbox.attach(*c);
    // The main phase is played for whichever side the game state names as current, so this selects
    // the AI that runs.
    c->gameManager->gameState->currentPlayer = Player::player1;
    test::runTask(c->processAIMainPhase());
    // The end of the phase comes last and once. Sent any earlier, it would tell the peer that the
    // phase was over with an attack still to come.
    EXPECT_EQ(outbox.kinds, (std::vector<std::string>{"summon", "attack", "end_phase"}));
    EXPECT_FALSE(c->player1AI->onAction) << "the callback is set only during the turn";
    EXPECT_EQ(c->aiTurnCount, 0) << "only player 2's phases are counted";
}

TEST(UnifiedGameControllerTest, LocalComputerMainPhaseSendsNothingAndIsCounted) {
    LogCapture log;
    auto c = readyMatch(personOnPlayer1());
    c->player2AI = std::make_unique<ActingAI>(*c->gameManager, Player::player2);
    // Player 2 is the side whose phases are counted, so the same call that leaves the counter at 0
    // in the networked test raises it to 1 here.
    c->gameManager->gameState->currentPlayer = Player::player2;
    test::runTask(c->processAIMainPhase());
    EXPECT_EQ(c->aiTurnCount, 1);
    EXPECT_FALSE(log.contains("[Network] WARNING")) << "no action callback in a local match";
}

// The peer ends a unit's turn on an attack, a battle ability or a skip, so one of them must go
// out: a unit on a second turn of the phase, which attacked in its first, may only move.
TEST(UnifiedGameControllerTest, NetworkedComputerUnitTellsThePeerItsTurnIsOverUnlessItAttacked) {
    // The table separates having attacked earlier from attacking in this turn. Deciding by the
    // unit's flag alone would go wrong in the third case: the flag is already true, yet no attack
    // was sent this turn, so the skip is still required.
    struct Case {
        std::string name;
        bool attackedBefore;
        bool attacks;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"only moved", false, false, {"move", "skip_battle"}},
        {"attacked", false, true, {"move", "attack"}},
        {"moved on a second turn after an attack", true, false, {"move", "skip_battle"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto c = readyMatch(GameModeConfig::onlineBotTest(nullptr, 1, std::string("ws://127.0.0.1:1")));
        auto ai = std::make_unique<ActingAI>(*c->gameManager, Player::player1);
        ai->attacks = testCase.attacks;
        c->player1AI = std::move(ai);
        Outbox outbox;
        outbox.attach(*c);
        auto unit = unitOf(Player::player1, "scout");
        unit->hasAttacked = testCase.attackedBefore;
        test::runTask(c->processAIBattleUnit(unit));
        // Stops the test on a mismatch, which also keeps the use of the last element below from
        // reading an empty list.
        ASSERT_EQ(outbox.kinds, testCase.sent);
        if (outbox.kinds.back() == "skip_battle") {
            // The skip names the unit by its instance id, "scout", not by its card id.
            EXPECT_EQ(outbox.bodies.back().at("unit_id"), "scout");
        }
    }
}

// A scripted side whose battle turn gives a fixed answer, or fails.
class FixedScript : public ScriptedPlayer {
public:
    // True means the script acted, false that it leaves the turn as it is, and empty makes the
    // battle turn throw.
    std::optional<bool> answer;
    int mainPhases = 0;
    QCoro::Task<void> processMainPhase() override {
        ++mainPhases;
        co_return;
    }
    QCoro::Task<bool> processBattleUnit(std::shared_ptr<UnitOnBoard>) override {
        // Suspends before answering, so a failure is thrown after the coroutine was resumed and
        // must reach the controller through the awaited task.
        co_await yieldNow();
        if (!answer) {
            throw std::runtime_error("script broke");
        }
        co_return *answer;
    }
};

// The controller skips the unit when the script acted or failed, unless the unit has attacked. For
// "acted", true with no attack gives a skip; for "acted and attacked", the attack has ended the
// turn, so none follows. A failure is logged and treated like a turn to be ended, since the match
// would otherwise wait on that unit.
TEST(UnifiedGameControllerTest, ScriptedUnitTurnIsEndedWhenTheScriptActedOrFailed) {
    struct Case {
        std::string name;
        std::optional<bool> answer;
        bool alreadyAttacked;
        bool skipped;
    };
    const std::vector<Case> cases{
        {"acted", true, false, true},
        {"left the turn as it is", false, false, false},
        {"failed", std::nullopt, false, true},
        {"acted and attacked", true, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LogCapture log;
        auto c = readyMatch(personOnPlayer1());
        auto script = std::make_unique<FixedScript>();
        script->answer = test.answer;
        // Initialization also gave player 2 an ordinary AI. The script is the one asked when both
        // are present, so that AI does not have to be removed.
        c->player2ScriptedAI = std::move(script);
        auto unit = unitOf(Player::player2, "golem");
        unit->hasAttacked = test.alreadyAttacked;
        std::vector<std::string> turnLog;
        c->gameManager->turnManager->onLog = [&](const std::string& line) { turnLog.push_back(line); };
        // The unit was not placed on the board or reached by the turn order, so it is made the
        // current one by hand.
        c->gameManager->turnManager->currentBattleUnit = unit;
        test::runTask(c->processAIBattleUnit(unit));
        // Exactly one line has to match, so a turn ended twice does not pass as skipped.
        const bool skipped = std::count(turnLog.begin(), turnLog.end(), "golem_card waits") == 1;
        EXPECT_EQ(skipped, test.skipped);
        // The message is expected only in the failing case, and the exception must stay inside the
        // controller: if it got out, it would do so through the awaited task above.
        EXPECT_EQ(log.contains("[ScenarioAI] processBattleUnit failed: script broke"), !test.answer.has_value());
    }
}

TEST(UnifiedGameControllerTest, UnitOfASideNobodyPlaysIsSkipped) {
    auto c = readyMatch(personOnPlayer1());
    // Leaves player 2 with neither an AI nor a script. The unit's turn must still be ended, or the
    // battle phase would stay on it.
    c->player2AI.reset();
    auto unit = unitOf(Player::player2, "drifter");
    std::vector<std::string> turnLog;
    c->gameManager->turnManager->onLog = [&](const std::string& line) { turnLog.push_back(line); };
    c->gameManager->turnManager->currentBattleUnit = unit;
    test::runTask(c->processAIBattleUnit(unit));
    EXPECT_EQ(turnLog, std::vector<std::string>{"drifter_card waits"});
}

TEST(UnifiedGameControllerTest, PausedComputerTurnWaitsUntilResumed) {
    auto c = readyMatch(personOnPlayer1());
    auto script = std::make_unique<FixedScript>();
    // Kept because ownership moves into the controller, which holds the script by its base type.
    // It stays valid as long as the controller keeps that script.
    FixedScript* seen = script.get();
    c->player2ScriptedAI = std::move(script);
    c->gameManager->gameState->currentPlayer = Player::player2;
    c->isPaused = true;
    bool done = false;
    // The pointers are passed as parameters, which a coroutine copies into its own frame. Captures
    // would stay in the lambda object instead and would have to outlive the suspended coroutine.
    auto run = [](UnifiedGameController* controller, bool* finished) -> QCoro::Task<void> {
        co_await controller->processAIMainPhase();
        *finished = true;
    };
    // The task begins at the call and runs up to the point where the pause holds it. The flag, not
    // the task, tells the test when it is finished.
    auto task = run(c.get(), &done);
    test::spinUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_FALSE(done);
    // Shows that the pause is checked before the script is called, not merely before the phase
    // returns.
    EXPECT_EQ(seen->mainPhases, 0);
    c->isPaused = false;
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_EQ(seen->mainPhases, 1);
}

// --- Waiting for animations ---

TEST(UnifiedGameControllerTest, StuckOverlayEndsTheWaitWithAWarning) {
    LogCapture log;
    auto c = readyMatch(personOnPlayer1());
    // Nothing in this test clears the announcement again, so the wait can end only through its
    // time limit.
    c->announcingPhase = GamePhase::mainPhase;
    EXPECT_TRUE(c->isAnyAnimationActive());
    test::runTask(c->waitForAllAnimationsAndOverlays());
    // The warning lists each thing that can hold up the wait with its current value, so the one
    // that is stuck can be read from the log: here only announcingPhase is set, and the others are
    // false, null or empty.
    EXPECT_TRUE(hasLine(log, "[UnifiedGameController] WARNING: Animation wait timed out after 15s, proceeding with "
                             "phase transition anyway. Active: announcingPhase=mainPhase, "
                             "showActivationOverlay=false, showingZerithShift=null, showingPreBattleIntro=false, "
                             "relicActivationActive=false, activeDrawNotification=false, animationQueue=[], "
                             "movementAnimating=false"));
}

TEST(UnifiedGameControllerTest, WaitEndsQuietlyWhenTheOverlayGoes) {
    LogCapture log;
    auto c = readyMatch(personOnPlayer1());
    c->showingPreBattleIntro = true;
    // Clears the flag after five turns of the event loop. It is started before the wait, and the
    // two then take turns on the loop, so the wait sees the overlay first active and then gone.
    auto end = [](UnifiedGameController* controller) -> QCoro::Task<void> {
        for (int i = 0; i < 5; ++i) {
            co_await yieldNow();
        }
        controller->showingPreBattleIntro = false;
    };
    auto ending = end(c.get());
    test::runTask(c->waitForAllAnimationsAndOverlays());
    EXPECT_FALSE(c->isAnyAnimationActive());
    // The end of the overlay, not the time limit, must have released the wait.
    EXPECT_FALSE(log.contains("Animation wait timed out"));
}

// --- Animated moves ---

class AnimatedMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameModeConfig config = personOnPlayer1();
        // A custom map starts without walls, so nothing stands in the way of the walker's cells.
        config.customMap = true;
        controller = readyMatch(config);
        GameState& state = *controller->gameManager->gameState;
        walker =
            std::make_shared<UnitOnBoard>(movingUnitCard("walker_card"), "walker", Player::player2, Position(2, 3));
        // Stops the setup if the cell is taken, since the moves below start from it.
        ASSERT_TRUE(state.placeUnit(walker, {2, 3}));
        // The engine accepts a move only in the battle phase, so the phase, the side to play and
        // the current unit are all set to match the walker.
        state.phase = GamePhase::battlePhase;
        state.currentPlayer = Player::player2;
        controller->gameManager->turnManager->currentBattleUnit = walker;
    }

    std::unique_ptr<RecordingController> controller;
    std::shared_ptr<UnitOnBoard> walker;
};

TEST_F(AnimatedMoveTest, MovesWaitForEachOtherAndReturnTheirRefusal) {
    std::vector<std::pair<std::string, UnifiedGameController::MoveOutcome>> results;
    // Takes all it needs as parameters, so two calls can be suspended at the same time without
    // sharing anything but the result list.
    auto move = [](UnifiedGameController* c, std::shared_ptr<UnitOnBoard> unit, Position to, std::string name,
                   std::vector<std::pair<std::string, UnifiedGameController::MoveOutcome>>* out) -> QCoro::Task<void> {
        auto outcome = co_await c->moveUnitAnimated(std::move(unit), to);
        out->emplace_back(std::move(name), std::move(outcome));
    };
    std::vector<VisualPosition> drawn;
    // The walker has an entry in visualPositions only while it is drawn on its way, so the list
    // fills with the positions shown during a walk and stays empty if the unit just jumps.
    QObject::connect(controller.get(), &UnifiedGameController::changed, [&] {
        if (auto it = controller->visualPositions.find("walker"); it != controller->visualPositions.end()) {
            drawn.push_back(it->second);
        }
    });
    // Both calls are made before the event loop runs, so the second arrives while the first walk
    // is under way and has to queue behind it.
    auto first = move(controller.get(), walker, {2, 4}, "first", &results);
    auto second = move(controller.get(), walker, {2, 5}, "second", &results);
    ASSERT_TRUE(test::spinUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[0], (std::pair<std::string, UnifiedGameController::MoveOutcome>{"first", std::nullopt}));
    // The second walk starts after the first: the unit has moved by then.
    EXPECT_EQ(results[1].first, "second");
    // The refusal is returned as text, whereas the empty outcome of the first move means success.
    // The walker therefore stays at {2, 4}, where the first walk left it.
    EXPECT_EQ(results[1].second, "No valid path to target");
    EXPECT_EQ(walker->position, Position(2, 4));
    EXPECT_TRUE(controller->visualPositions.empty());
    ASSERT_FALSE(drawn.empty());
    // The first position drawn is the starting cell, so the walk begins where the unit stood and
    // not one step ahead.
    EXPECT_EQ(drawn.front(), (VisualPosition{2, 3}));
    // Reset after the last walk; if it stayed set, a later move would still find one in progress
    // to wait for.
    EXPECT_EQ(controller->moveCompleter, std::nullopt);
}

TEST_F(AnimatedMoveTest, MoveRefusedAtTheEndOfTheWalkReturnsTheEnginesText) {
    UnifiedGameController::MoveOutcome outcome;
    bool done = false;
    auto move = [](UnifiedGameController* c, std::shared_ptr<UnitOnBoard> unit, UnifiedGameController::MoveOutcome* out,
                   bool* finished) -> QCoro::Task<void> {
        *out = co_await c->moveUnitAnimated(std::move(unit), {2, 4});
        *finished = true;
    };
    auto task = move(controller.get(), walker, &outcome, &done);
    // The move was started in the battle phase and passed its first checks; changing the phase
    // while the unit is walking makes the engine refuse it when the walk is over. The unit's
    // position changes only after that, so it remains at {2, 3}.
    controller->gameManager->gameState->phase = GamePhase::postCombatPhase;
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_EQ(outcome, "Can only move units during Battle Phase");
    EXPECT_EQ(walker->position, Position(2, 3));
}

TEST(UnifiedGameControllerTest, AnimatedMoveBeforeTheMatchIsBuiltIsRefused) {
    // Initialization is left out on purpose, so there is no animator yet. The caller gets a
    // refusal text as for any other move and not an exception.
    RecordingController c(personOnPlayer1());
    EXPECT_EQ(test::runTask(c.moveUnitAnimated(unitOf(Player::player1, "early"), {1, 1})),
              "Movement animator not initialized");
}

// --- The network peer ---

TEST(UnifiedGameControllerTest, DiscardIsSentAsOneActionWithTheIdsJoined) {
    auto c = readyMatch(GameModeConfig::lanHost(std::string("Me"), std::string("Guest")));
    Outbox outbox;
    outbox.attach(*c);
    // An empty list sends nothing, so the peer does not receive a discard without a card.
    c->broadcastDiscard({});
    EXPECT_TRUE(outbox.kinds.empty());
    c->broadcastDiscard({"c1", "c2"});
    ASSERT_EQ(outbox.kinds, std::vector<std::string>{"discard"});
    // The ids share one field, separated by a comma and in the order given, so two cards still
    // count as a single action.
    EXPECT_EQ(outbox.bodies[0].at("card_id"), "c1,c2");
}

TEST(UnifiedGameControllerTest, AHandCardDiscardedByThePlayerReachesThePeerOnlyInANetworkedMatch) {
    struct Case {
        std::string name;
        std::function<GameModeConfig()> config;
        bool sent;
    };
    const std::vector<Case> cases{
        {"a match against the computer", personOnPlayer1, false},
        {"a match on the local network",
         [] { return GameModeConfig::lanHost(std::string("Me"), std::string("Guest")); }, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LogCapture log;
        auto c = readyMatch(test.config());
        Outbox outbox;
        if (test.sent) {
            outbox.attach(*c);
        }
        PlayerState& mine = *c->gameManager->gameState->playerStateOrNull(c->localPlayer());
        ASSERT_FALSE(mine.hand.empty());
        if (test.sent) {
            // A networked side throws cards away only down to the hand limit in its own main phase.
            EXPECT_EQ(c->discardFromHand(mine.hand.front()), "Not allowed now");
            EXPECT_TRUE(outbox.kinds.empty());
            GameState& game = *c->gameManager->gameState;
            game.phase = GamePhase::mainPhase;
            game.currentPlayer = c->localPlayer();
            // Fills the hand to one card above the limit, which is the least that allows a
            // discard. Throwing one away brings it back to the limit, and that is why the last
            // attempt in this test is refused again.
            while (static_cast<int64_t>(mine.hand.size()) <= PlayerState::handLimit) {
                // Adding an element of the same vector is allowed even when the vector has to
                // grow, as the standard library requires push_back to handle it.
                mine.hand.push_back(mine.hand.front());
            }
        }
        // A copy of the pointer, since the hand's own entry is gone after the discard while the
        // card is still compared below.
        const CardModelPtr card = mine.hand.front();
        const auto handBefore = mine.hand.size();
        const auto pileBefore = mine.discardPile.size();

        EXPECT_EQ(c->discardFromHand(card), std::nullopt);

        // The filled hand may hold the same card several times, so a drop of exactly one shows
        // that a single copy is taken and not every match.
        EXPECT_EQ(mine.hand.size(), handBefore - 1);
        ASSERT_EQ(mine.discardPile.size(), pileBefore + 1);
        EXPECT_EQ(mine.discardPile.back(), card);
        if (test.sent) {
            ASSERT_EQ(outbox.kinds, std::vector<std::string>{"discard"});
            EXPECT_EQ(outbox.bodies[0].at("card_id"), card->id);
        } else {
            EXPECT_TRUE(outbox.kinds.empty());
            EXPECT_FALSE(hasLine(log, "[Network] WARNING: broadcastLocalAction called but onLocalAction is NULL! "
                                      "Message: game_action"));
        }
        // A card the hand does not hold is refused (networked, at the limit, any card is), and
        // nothing more is sent.
        EXPECT_EQ(c->discardFromHand(movingUnitCard("stranger")), test.sent ? "Not allowed now" : "Card not in hand");
        EXPECT_EQ(outbox.kinds.size(), test.sent ? 1u : 0u);
    }
}

TEST(UnifiedGameControllerTest, OnlyANetworkedMatchThatLostItsHookWarnsAboutABroadcast) {
    const std::string warning =
        "[Network] WARNING: broadcastLocalAction called but onLocalAction is NULL! Message: game_action";
    {
        SCOPED_TRACE("an offline match tries no broadcast, even with a hook set");
        LogCapture log;
        auto c = readyMatch(personOnPlayer1());
        Outbox outbox;
        // The hook is set first and removed afterwards, so both ways are covered: an offline match
        // neither uses a hook that is there nor complains about one that is not.
        outbox.attach(*c);
        c->broadcastLocalAction(GameActionMessage::endPhase());
        c->onLocalAction = nullptr;
        c->broadcastLocalAction(GameActionMessage::endPhase());
        EXPECT_TRUE(outbox.kinds.empty());
        EXPECT_FALSE(hasLine(log, warning));
    }
    {
        SCOPED_TRACE("a networked match without its hook");
        LogCapture log;
        auto c = readyMatch(GameModeConfig::lanHost(std::string("Me"), std::string("Guest")));
        c->onLocalAction = nullptr;
        c->broadcastLocalAction(GameActionMessage::endPhase());
        EXPECT_TRUE(hasLine(log, warning));
    }
}

// The peer's side of the match: its turn parts wait for the peer's actions; what it sends to
// the peer is kept.
std::shared_ptr<RemotePlayerController> remoteSide(UnifiedGameController& controller, Player side,
                                                   std::vector<Json>* sent) {
    // The controller and the test share ownership, as the test goes on feeding the peer's actions
    // into it. The list behind the pointer has to outlive the remote player, which writes to it
    // with each message.
    return std::make_shared<RemotePlayerController>(
        *controller.gameManager, side, [sent](const GameMessage& message) { sent->push_back(message.toJson()); });
}

TEST(UnifiedGameControllerTest, RemoteBattleTurnShowsWhoActsWhileThePeerPlays) {
    struct Case {
        std::string name;
        std::function<GameModeConfig()> config;
        // Whether the unit's cell is put among the cells player 1 can see. This decides between a
        // banner with the card's name and position and one that gives neither away.
        bool visible;
        std::optional<RemoteActingBanner> banner;
    };
    const std::vector<Case> cases{
        {"a unit in fog", [] { return GameModeConfig::lanHost(std::string("Me"), std::string("Guest")); }, false,
         RemoteActingBanner{"Enemy unit is acting...", "Guest's Unit"}},
        {"a unit in sight", [] { return GameModeConfig::lanHost(std::string("Me"), std::string("Guest")); }, true,
         RemoteActingBanner{"raider_card is acting...", "Guest's Unit", Position(7, 7)}},
        {"nobody marked human",
         [] { return GameModeConfig::onlineBotTest(nullptr, 1, std::string("ws://127.0.0.1:1")); }, true, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = readyMatch(test.config());
        std::vector<Json> sent;
        auto remote = remoteSide(*c, Player::player2, &sent);
        c->remoteController = remote;
        GameState& state = *c->gameManager->gameState;
        auto unit = unitOf(Player::player2, "raider", {7, 7});
        // Initialization may have filled in visible cells already; they are emptied so that only
        // the table decides whether {7, 7} is in sight.
        state.visiblePositions[Player::player1].clear();
        if (test.visible) {
            state.visiblePositions[Player::player1].insert({7, 7});
        }
        bool done = false;
        auto run = [](UnifiedGameController* controller, std::shared_ptr<UnitOnBoard> u,
                      bool* finished) -> QCoro::Task<void> {
            co_await controller->processRemoteBattleUnit(std::move(u));
            *finished = true;
        };
        auto task = run(c.get(), unit, &done);
        test::spinUntil([] { return false; }, std::chrono::milliseconds(10));
        EXPECT_FALSE(done) << "held until the peer's action is applied";
        // In the bot match the banner stays empty although the unit is visible, since no side
        // there is marked as human and nobody needs to be told.
        EXPECT_EQ(c->remoteActingBanner, test.banner);
        // The peer's skip releases the waiting turn, and the banner has to go with it.
        remote->handleGameAction(GameActionMessage({.action = "skip_battle"}));
        ASSERT_TRUE(test::spinUntil([&] { return done; }));
        EXPECT_EQ(c->remoteActingBanner, std::nullopt);
        // One message goes to the peer for the whole turn: the one that names the unit whose turn
        // it is. The peer's skip is not answered.
        ASSERT_EQ(sent.size(), 1U);
        EXPECT_EQ(sent.front(), UnitTurnMessage("raider").toJson());
    }
}

TEST(UnifiedGameControllerTest, RemoteHandOffForTheWrongSideNeverWaits) {
    LogCapture log;
    auto c = readyMatch(GameModeConfig::lanHost(std::string("Me"), std::string("Guest")));
    std::vector<Json> sent;
    auto remote = remoteSide(*c, Player::player2, &sent);
    c->remoteController = remote;
    std::vector<std::string> turnLog;
    c->gameManager->turnManager->onLog = [&](const std::string& line) { turnLog.push_back(line); };

    // A local unit is skipped rather than waited for.
    auto own = unitOf(Player::player1, "guard");
    c->gameManager->turnManager->currentBattleUnit = own;
    // Completing at all is part of the check, because no peer action is ever supplied here and a
    // wait for one would not end.
    test::runTask(c->processRemoteBattleUnit(own));
    EXPECT_TRUE(hasLine(log, "[NetworkProcessing] WARNING: processRemoteBattleUnit called for LOCAL player's unit "
                             "guard_card (guard). localPlayerNumber=1, unitOwner=1, networkMode=lanHost. "
                             "Auto-skipping to prevent deadlock."));
    // The unit's turn is ended through the turn manager, so the battle can go on to the next unit.
    EXPECT_EQ(turnLog, std::vector<std::string>{"guard_card waits"});

    // The local side's main phase returns at once.
    c->gameManager->gameState->currentPlayer = Player::player1;
    test::runTask(c->processRemoteMainPhase());
    EXPECT_TRUE(log.contains("processRemoteMainPhase called for LOCAL player's turn. localPlayerNumber=1, "
                             "currentPlayer=1, networkMode=lanHost. Skipping to prevent deadlock."));

    // A remote player of another side than the turn's does not wait either.
    c->remoteController = remoteSide(*c, Player::player1, &sent);
    c->gameManager->gameState->currentPlayer = Player::player2;
    // The turn belongs to player 2 while the remote player stands for player 1, so no action it
    // takes in could end this phase. The mismatch is logged and the call returns.
    test::runTask(c->processRemoteMainPhase());
    EXPECT_TRUE(log.contains("processRemoteMainPhase current player player2 does NOT match "
                             "remoteController.remotePlayer player1"));
    // Covers all three hand-offs, as they write to the same list: a refused one tells the peer
    // nothing.
    EXPECT_TRUE(sent.empty());
}

TEST(UnifiedGameControllerTest, RemoteMainPhaseHoldsTheLoopUntilThePeerEndsIt) {
    auto c = readyMatch(GameModeConfig::lanHost(std::string("Me"), std::string("Guest")));
    std::vector<Json> sent;
    auto remote = remoteSide(*c, Player::player2, &sent);
    c->remoteController = remote;
    c->gameManager->gameState->currentPlayer = Player::player2;
    bool done = false;
    auto run = [](UnifiedGameController* controller, bool* finished) -> QCoro::Task<void> {
        co_await controller->processRemoteMainPhase();
        *finished = true;
    };
    auto task = run(c.get(), &done);
    test::spinUntil([] { return false; }, std::chrono::milliseconds(10));
    // The time spent in the loop without an action from the peer must not end the phase.
    EXPECT_FALSE(done);
    // Feeds in the end of phase as if it had come from the peer, which completes the wait inside
    // the coroutine.
    remote->handleGameAction(GameActionMessage::endPhase());
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_TRUE(sent.empty()) << "an end of phase is never answered";
}

// --- Disposal ---

TEST(UnifiedGameControllerTest, DisposedControllerNeitherNotifiesNorPlays) {
    auto c = readyMatch(personOnPlayer1());
    auto script = std::make_unique<FixedScript>();
    FixedScript* seen = script.get();
    c->player2ScriptedAI = std::move(script);
    int notifications = 0;
    QObject::connect(c.get(), &UnifiedGameController::changed, [&] { ++notifications; });
    c->dispose();
    // Disposal stops the music, and nothing may be played after that, so it is the last entry.
    EXPECT_EQ(c->sounds.back(), "stop music");
    // Called directly after disposal, when the signal must stay silent; the counter was connected
    // before, so a notification sent by dispose itself would be counted too.
    c->notifyListeners();
    c->gameManager->gameState->currentPlayer = Player::player2;
    // The phase returns at once without asking the script, so a turn loop that is still running
    // when the match is closed takes no further action.
    test::runTask(c->processAIMainPhase());
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(seen->mainPhases, 0);
}

TEST(UnifiedGameControllerTest, FollowingAPlayerPointsTheShownPanel) {
    auto c = readyMatch(personOnPlayer1());
    int enemyChanges = 0;
    QObject::connect(&c->viewedEnemyPlayer, &PlayerNotifier::changed, [&] { ++enemyChanges; });
    c->followActivePlayer(Player::player2);
    // The enemy panel already points at player 2 after initialization, and setting the same value
    // again must not raise its signal.
    EXPECT_EQ(enemyChanges, 0) << "already shown";
    c->followActivePlayer(Player::player1);
    // Following player 1 sets the ally panel and leaves the enemy panel on player 2, so each side
    // keeps its own panel.
    EXPECT_EQ(c->viewedAllyPlayer.value(), Player::player1);
    EXPECT_EQ(c->viewedEnemyPlayer.value(), Player::player2);
    // Neither an absent side nor one beyond the two in this match has an AI; both give null, which
    // callers have to check for.
    EXPECT_EQ(c->aiFor(std::nullopt), nullptr);
    EXPECT_EQ(c->aiFor(Player::player5), nullptr);
}

} // namespace
} // namespace zd
