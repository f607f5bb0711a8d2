/*
 * These tests drive a match controller through its turn actions: taking or refusing the mulligan,
 * ending a turn or phase, using a summoning ability, the developer commands, and the query for
 * what the match awaits. Each match comes from builtMatch, and the tests write its phase, players
 * and cards straight into the game state instead of playing up to that point. SentActions and
 * ShownMessages are attached before the call under test, so a refusal shows as an unchanged list
 * of sent bodies, sometimes with a message beside it. A set announcingPhase stands for a banner on
 * display, which holds back or queues the person's actions until it is reset.
 */
#include "config/app_mode_config.h"
#include "game/core/systems/activated_ability_system.h"
#include "game/engine/turn_manager.h"
#include "game/test_board.h"
#include "game/unified/controller_test_support.h"
#include "platform/log.h"
#include "platform/random.h"
#include "screens/debug/debug_gameplay_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::builtMatch;
using test::personAgainstComputer;
using test::SentActions;
using test::ShownMessages;

// Keeps the order of the cards, so comparing two results also tells a different shuffle from an
// equal one. The pointers must not be null.
std::vector<std::string> cardIds(const std::vector<CardModelPtr>& cards) {
    std::vector<std::string> ids;
    for (const auto& card : cards) {
        ids.push_back(card->id);
    }
    return ids;
}

// Player 2's side of a networked match in its mulligan, with a deck to draw from.
std::unique_ptr<test::HeldTimeController> mulliganAsPlayerTwo() {
    GameModeConfig config = GameModeConfig::online(std::string("Me"), 2, std::nullopt);
    config.customMap = true;
    auto c = builtMatch(config);
    GameState& s = *c->gameManager->gameState;
    s.phase = GamePhase::mulligan;
    for (int i = 0; i < 4; ++i) {
        s.player2.hand.push_back(test::plainCard("hand" + std::to_string(i)));
    }
    // The deck is replaced outright while the hand above is only added to. Distinct ids make each
    // position in the deck recognisable after a shuffle.
    s.player2.deck.clear();
    for (int i = 0; i < 12; ++i) {
        s.player2.deck.push_back(test::plainCard("deck" + std::to_string(i)));
    }
    s.player2.hasUsedMulligan = false;
    return c;
}

TEST(ControllerTurnControlTest, MulliganUsesTheSharedSeedFormulaAndTellsThePeer) {
    auto c = mulliganAsPlayerTwo();
    c->gameSeed = 7;
    SentActions sent;
    sent.attach(*c);
    // The copy must be taken before doMulligan runs. It goes through the same mulligan on its own
    // hand and deck and then serves as the reference.
    PlayerState expected = c->gameManager->gameState->player2;
    // With gameSeed 7 and the local side as player 2, the controller has to arrive at 219. Another
    // seed would generally leave the cards in a different order from the reference.
    SeededRandom random(219);
    ASSERT_EQ(expected.mulligan(random), std::nullopt);

    c->doMulligan();

    EXPECT_EQ(cardIds(c->gameManager->gameState->player2.hand), cardIds(expected.hand));
    EXPECT_EQ(cardIds(c->gameManager->gameState->player2.deck), cardIds(expected.deck));
    ASSERT_EQ(sent.actions(), (std::vector<std::string>{"mulligan_done"}));
    // A body without card_index would yield -1 and fail. The value 1 reports a mulligan taken;
    // keeping the hand sends 0 under the same action name.
    EXPECT_EQ(sent.bodies[0].value("card_index", int64_t{-1}), 1);

    // Only once per match.
    ShownMessages shown;
    shown.attach(*c);
    c->doMulligan();
    EXPECT_EQ(shown.texts, (std::vector<std::string>{"Already used mulligan"}));
    EXPECT_EQ(sent.bodies.size(), 1u);
}

TEST(ControllerTurnControlTest, KeepingTheHandSendsIndexZeroAndNothingDuringABanner) {
    auto c = mulliganAsPlayerTwo();
    SentActions sent;
    sent.attach(*c);
    // While the banner is up, both ways of finishing the mulligan must be ignored without using it
    // up, or the call after the reset could not succeed.
    c->announcingPhase = GamePhase::mulligan;
    c->endMulliganPhase();
    c->doMulligan();
    EXPECT_TRUE(sent.bodies.empty());

    c->announcingPhase.reset();
    c->endMulliganPhase();
    ASSERT_EQ(sent.actions(), (std::vector<std::string>{"mulligan_done"}));
    EXPECT_EQ(sent.bodies[0].value("card_index", int64_t{-1}), 0);
    EXPECT_TRUE(c->gameManager->gameState->player2.hasUsedMulligan);
}

TEST(ControllerTurnControlTest, EndTurnDuringABannerIsQueuedOnceAndDroppedForAPendingSummon) {
    auto c = builtMatch(personAgainstComputer());
    SentActions sent;
    sent.attach(*c);
    LogCapture log;
    // An end of turn asked for during a banner is remembered in endTurnQueued instead of being
    // carried out. The second request only finds the flag set and leaves a log line.
    c->announcingPhase = GamePhase::mainPhase;
    c->endTurn();
    EXPECT_TRUE(c->endTurnQueued);
    c->endTurn();
    EXPECT_TRUE(log.contains("[TurnControl] endTurn: already queued, ignoring"));

    // The waiting card has to be in place before the banner goes, because the queued request looks
    // for pending interactions once the banner is gone.
    c->pendingSummonCard = test::plainCard("waiting");
    c->announcingPhase.reset();
    // The queue is not emptied by the reset itself, so the test waits up to two seconds. The check
    // that follows turns a timeout into a failure.
    test::spinUntil([&] { return !c->endTurnQueued; }, std::chrono::seconds(2));
    EXPECT_FALSE(c->endTurnQueued);
    EXPECT_TRUE(
        log.contains("[TurnControl] Queued end-turn cancelled: pending interaction still active (placement=waiting"));
    // A cleared flag alone could also mean that the turn was ended. The missing execution line and
    // the empty send list show that the request was dropped.
    EXPECT_FALSE(log.contains("[TurnControl] _executeEndTurn"));
    EXPECT_TRUE(sent.bodies.empty());
}

TEST(ControllerTurnControlTest, EndPhaseGoesToThePeerOnlyWhenItEndsTheLocalMainPhase) {
    // Outside a waiting main phase of the local side, GameManager.endTurn ends nothing.
    GameModeConfig config = GameModeConfig::lanHost(std::string("Host"), std::string("Guest"));
    config.customMap = true;
    struct Case {
        std::string name;
        GamePhase phase;
        Player current;
    };
    // The first two cases have the right player but the wrong phase, the third the right phase but
    // the wrong player. Each one builds a fresh match, so nothing carries over.
    for (const Case& test : std::vector<Case>{{"setup", GamePhase::setup, Player::player1},
                                              {"game over", GamePhase::gameOver, Player::player1},
                                              {"the peer's main phase", GamePhase::mainPhase, Player::player2}}) {
        SCOPED_TRACE(test.name);
        auto c = builtMatch(config);
        SentActions sent;
        sent.attach(*c);
        c->gameManager->gameState->phase = test.phase;
        c->gameManager->gameState->currentPlayer = test.current;
        c->endTurn();
        EXPECT_TRUE(sent.bodies.empty());
    }
}

TEST(ControllerTurnControlTest, ASummonTokenAbilityWithoutCellsSaysSoAndSendsNothing) {
    auto c = builtMatch(personAgainstComputer());
    SentActions sent;
    sent.attach(*c);
    ShownMessages shown;
    shown.attach(*c);
    GameState& s = *c->gameManager->gameState;
    auto unit = test::place(s, {"summoner", Player::player1, {7, 7}, [](CardModel& card) {
                                    CardEffect effect;
                                    effect.trigger = "activated_ability";
                                    effect.effect = "summon_token";
                                    effect.value_map = Json{{"token_id", "no_such_token"}};
                                    card.effects = {effect};
                                }});
    // Every cell the token could take is occupied.
    int n = 0;
    // These are the four orthogonal neighbours of the summoner at (7, 7).
    for (Position cell : {Position(7, 6), Position(7, 8), Position(6, 7), Position(8, 7)}) {
        test::place(s, {"blocker" + std::to_string(n++), Player::player1, cell});
    }
    // The ability must be on offer, otherwise the message below could have a cause other than the
    // lack of free cells.
    ASSERT_EQ(c->gameManager->getUnitActivatedAbilities(unit).size(), 1u);
    c->onUseUnitAbility(unit, 0, nullptr);
    EXPECT_EQ(shown.texts, (std::vector<std::string>{"No valid placement positions"}));
    EXPECT_TRUE(sent.bodies.empty());
    EXPECT_EQ(c->state->activatedAbilityPlacementUnit, nullptr);
}

TEST(ControllerTurnControlTest, DeveloperCommandsDoNothingInANetworkedMatch) {
    // The commands exist in debug builds only; other tests may leave the program in another mode.
    struct DebugMode {
        // Member initialisers run before the constructor body, so this holds the earlier mode
        // before "debug" replaces it. The destructor puts it back even when an assertion leaves
        // the test early.
        AppMode before = AppModeConfig::current();
        DebugMode() { AppModeConfig::initialize("debug"); }
        ~DebugMode() { AppModeConfig::restore(before); }
    } debugMode;
    GameModeConfig config = GameModeConfig::lanHost(std::string("Host"), std::string("Guest"));
    config.customMap = true;
    auto c = builtMatch(config);
    SentActions sent;
    sent.attach(*c);
    PlayerState& human = c->gameManager->gameState->player1;
    human.deck = {test::plainCard("top")};
    const int64_t flow = human.currentFlow;
    c->debugAddFlow();
    c->debugDrawCard();
    EXPECT_EQ(human.currentFlow, flow);
    EXPECT_TRUE(human.hand.empty());
    EXPECT_TRUE(sent.bodies.empty());

    // The same commands in a match against the computer do take effect, which shows that the
    // networked match refused them and that they were not simply switched off.
    auto local = builtMatch(personAgainstComputer());
    PlayerState& person = local->gameManager->gameState->player1;
    person.deck = {test::plainCard("top")};
    local->debugAddFlow();
    local->debugDrawCard();
    EXPECT_EQ(person.currentFlow, 11);
    EXPECT_EQ(cardIds(person.hand), (std::vector<std::string>{"top"}));
}

// The one notion of a settled match: what it waits for the person to do, and none while anything
// of its own is still on the way; the word of a change comes once per change.
TEST(ControllerAwaitedInputTest, TheMatchWaitsForThePersonOnlyOnceNothingOfItsOwnIsPending) {
    auto c = builtMatch(personAgainstComputer());
    GameState& s = *c->gameManager->gameState;
    TurnManager& turns = *c->gameManager->turnManager;
    std::vector<AwaitedInput> told;
    QObject::connect(c.get(), &UnifiedGameController::awaitedInputChanged,
                     [&told](AwaitedInput input) { told.push_back(input); });
    c->isLoading = false;
    turns.isWaitingForPlayerAction = true;
    EXPECT_EQ(c->awaitedHumanInput(), AwaitedInput::mainPhase);
    // The signal follows changes of the answer, not notifications: two notifications with the same
    // answer leave one entry in told.
    c->notifyListeners();
    c->notifyListeners();
    EXPECT_EQ(told, std::vector<AwaitedInput>{AwaitedInput::mainPhase}) << "told once per change";

    struct Busy {
        std::string name;
        std::function<void()> set;
        std::function<void()> clear;
        std::string busyWith;
    };
    // Each row is undone by its own clear before the next begins, so every cause is tested alone.
    // The computer's turn also gives none, although it is not reported as something the controller
    // is busy with.
    for (const Busy& busy : std::vector<Busy>{
             {"a phase banner", [&] { c->announcingPhase = GamePhase::mainPhase; }, [&] { c->announcingPhase.reset(); },
              "phase banner (mainPhase)"},
             {"a card on display", [&] { c->showActivationOverlay = true; }, [&] { c->showActivationOverlay = false; },
              "card activation on display"},
             {"a queued end of turn", [&] { c->endTurnQueued = true; }, [&] { c->endTurnQueued = false; },
              "queued end of turn"},
             {"the computer's main phase", [&] { s.currentPlayer = Player::player2; },
              [&] { s.currentPlayer = Player::player1; }, ""},
         }) {
        SCOPED_TRACE(busy.name);
        busy.set();
        EXPECT_EQ(c->awaitedHumanInput(), AwaitedInput::none);
        EXPECT_EQ(c->busyWith(), busy.busyWith);
        busy.clear();
        EXPECT_EQ(c->awaitedHumanInput(), AwaitedInput::mainPhase);
    }

    // The turn manager's own end of the wait is told at once, without a notification.
    told.clear();
    // This calls the turn manager's own reset and does not release the object. The list was
    // emptied first, so its one entry must come from this call.
    turns.reset();
    EXPECT_EQ(told, std::vector<AwaitedInput>{AwaitedInput::none});
    EXPECT_EQ(c->awaitedHumanInput(), AwaitedInput::none);

    // The opening hand, and the result once it is shown.
    s.phase = GamePhase::mulligan;
    s.player1.hasUsedMulligan = false;
    EXPECT_EQ(c->awaitedHumanInput(), AwaitedInput::mulligan);
    s.player1.hasUsedMulligan = true;
    EXPECT_EQ(c->awaitedHumanInput(), AwaitedInput::none);
    // The phase is still mulligan here, so a shown result is answered even though no later phase
    // has been set.
    c->winnerText = "Player 1";
    EXPECT_EQ(c->awaitedHumanInput(), AwaitedInput::result);
}

} // namespace
} // namespace zd
