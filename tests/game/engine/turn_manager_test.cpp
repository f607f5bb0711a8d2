#include "engine_test_support.h"

#include "game/engine/turn_manager.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zd {
namespace {

using test::engineCard;
using test::engineDeck;
using test::spinUntil;

std::string phaseName(GamePhase phase) { return std::string(toString(phase)); }

// Opens a window on the response manager's chain, offering the effect to the sides asked
// for, as a collected phase window would.
void openWindow(ResponseManager& responses, Player turnPlayer, bool offerTurnPlayer, bool offerOpponent) {
    auto effect = std::make_shared<ActivatableEffect>();
    effect->id = "quick_test";
    effect->name = "Quick Test";
    effect->type = EffectType::quick;
    effect->speed = SpellSpeed::speed2;
    std::vector<ActivatableEffectPtr> mine;
    std::vector<ActivatableEffectPtr> theirs;
    if (offerTurnPlayer) {
        mine.push_back(effect);
    }
    if (offerOpponent) {
        theirs.push_back(effect);
    }
    responses.chainManager.openResponseWindow(theirs, ResponseTrigger::phaseEnd, std::any(), turnPlayer, mine);
}

// Plays one side by recording what it is handed, and whether its side was the current player.
class RecordingSidePlayer : public SidePlayer {
public:
    RecordingSidePlayer(Player side, const GameState& state, std::vector<std::string>& events)
        : m_side(side), m_state(state), m_events(events) {}

    QCoro::Task<void> playMainPhase() override {
        m_events.push_back("side-main:" + std::string(toString(m_side)) + current());
        co_return;
    }
    QCoro::Task<void> playBattleUnit(std::shared_ptr<UnitOnBoard> unit) override {
        m_events.push_back("side-unit:" + unit->instanceId + current());
        co_return;
    }

private:
    std::string current() const { return m_state.currentPlayer == m_side ? "" : " (not its turn)"; }

    Player m_side;
    const GameState& m_state;
    std::vector<std::string>& m_events;
};

// A match of two sides with champions on an open board, run by a bare turn loop whose hooks
// record what they are called with.
struct TurnFixture : ::testing::Test {
    std::unique_ptr<GameState> state;
    ResponseManager responses;
    TurnManager turns{responses};
    std::vector<std::string> lines;
    std::vector<std::string> events;
    // Sides played by the computer; the others are local humans.
    std::vector<Player> computers{Player::player1, Player::player2};
    // The loop stops (game over) once this turn begins.
    int64_t stopAtTurn = 0;
    bool loopDone = false;

    void SetUp() override {
        PlayerState one(engineCard("champ1"), engineDeck("a", 30), Player::player1, "Alice");
        PlayerState two(engineCard("champ2"), engineDeck("b", 30), Player::player2, "Bob");
        state = std::make_unique<GameState>(std::move(one), std::move(two), std::make_shared<SeededRandom>(1));
        state->phase = GamePhase::drawPhase;
        placeChampion(Player::player1, Position(13, 7));
        placeChampion(Player::player2, Position(1, 7));
        turns.setGameState(state.get());
        turns.onLog = [this](const std::string& line) { lines.push_back(line); };
        turns.onPhaseChanged = [this](GamePhase phase) {
            events.push_back("phase:" + phaseName(phase));
            if (stopAtTurn > 0 && state->turnNumber >= stopAtTurn && phase == GamePhase::drawPhase) {
                state->phase = GamePhase::gameOver;
            }
        };
        turns.onPlayerTurnStart = [this](Player player) {
            events.push_back("turn:" + std::string(toString(player)) + "@" + std::to_string(state->turnNumber));
        };
        turns.onZerithShift = [this](bool sun) -> QCoro::Task<void> {
            events.push_back(std::string("shift:") + (sun ? "sun" : "moon") + "@" + std::to_string(state->turnNumber));
            co_return;
        };
        turns.onBattleTriggerTurnStart = [this](int64_t turn, Player player) {
            events.push_back("trigger:" + std::to_string(turn) + ":" + std::string(toString(player)));
        };
        turns.isCurrentPlayerAI = [this]() -> std::optional<bool> { return isComputer(state->currentPlayer); };
        turns.isPlayerAI = [this](Player player) { return isComputer(player); };
        turns.onAIMainPhase = [this]() -> QCoro::Task<void> {
            events.push_back("ai-main:" + std::string(toString(state->currentPlayer)));
            co_return;
        };
    }

    bool isComputer(Player player) const {
        return std::find(computers.begin(), computers.end(), player) != computers.end();
    }

    UnitOnBoardPtr placeChampion(Player player, const Position& cell) {
        auto unit = std::make_shared<UnitOnBoard>(engineCard(std::string(toString(player)) + "_champ"),
                                                  std::string(toString(player)) + "_champion", player, cell,
                                                  UnitOptions{}.withCategory(UnitCategory::champion));
        EXPECT_TRUE(state->placeUnit(unit, cell));
        state->playerStateOrNull(player)->championUnit = unit;
        return unit;
    }

    UnitOnBoardPtr placeUnit(const std::string& id, std::optional<Player> owner, const Position& cell, int64_t speed,
                             int64_t atk, const std::string& name) {
        auto card = engineCard(name);
        auto unit = std::make_shared<UnitOnBoard>(card, id, owner, cell);
        unit->speed = speed;
        unit->atk = atk;
        EXPECT_TRUE(state->placeUnit(unit, cell));
        return unit;
    }

    static QCoro::Task<void> runLoop(TurnManager* turns, bool* done) {
        co_await turns->processTurn();
        *done = true;
    }

    void startLoop() { runLoop(&turns, &loopDone); }

    bool hasEvent(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    size_t indexOf(const std::string& event) const {
        return static_cast<size_t>(std::find(events.begin(), events.end(), event) - events.begin());
    }
};

TEST_F(TurnFixture, GameTurnsRunInTheirPhaseOrder) {
    stopAtTurn = 7;
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
    EXPECT_FALSE(turns.isProcessingTurn);

    // The first game turn announces the Sun before its triggers; turn 4 the Moon; turn 7 the
    // Sun again; turns 2, 3, 5 and 6 announce nothing.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "=== ZERITH SHIFT: Sun Phase begins! ===");
    EXPECT_LT(indexOf("shift:sun@1"), indexOf("trigger:1:player1"));
    std::vector<std::string> shifts;
    std::copy_if(events.begin(), events.end(), std::back_inserter(shifts),
                 [](const std::string& event) { return event.rfind("shift:", 0) == 0; });
    EXPECT_EQ(shifts, (std::vector<std::string>{"shift:sun@1", "shift:moon@4", "shift:sun@7"}));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "=== ZERITH SHIFT: Moon Phase begins! ==="), 1);

    // One game turn: each side's four phases, then the three shared ones.
    const std::vector<std::string> turnOne(events.begin() + static_cast<long>(indexOf("turn:player1@1")),
                                           events.begin() + static_cast<long>(indexOf("turn:player1@2")));
    const std::vector<std::string> expected{
        "turn:player1@1",       "phase:drawPhase",   "phase:standbyPhase",    "phase:mainPhase",
        "ai-main:player1",      "phase:endPhase",    "turn:player2@1",        "phase:drawPhase",
        "phase:standbyPhase",   "phase:mainPhase",   "ai-main:player2",       "phase:endPhase",
        "phase:preCombatPhase", "phase:battlePhase", "phase:postCombatPhase", "trigger:2:player1"};
    EXPECT_EQ(turnOne, expected);

    // Sun turns go player1 first, Moon turns player2 first.
    EXPECT_LT(indexOf("turn:player1@3"), indexOf("turn:player2@3"));
    EXPECT_LT(indexOf("turn:player2@4"), indexOf("turn:player1@4"));
    EXPECT_LT(indexOf("turn:player2@6"), indexOf("turn:player1@6"));
    EXPECT_TRUE(logged("=== SOLAR TURN: Alice (goes first in Sun Phase) ==="));
    EXPECT_TRUE(logged("=== LUNAR TURN: Bob ==="));
    EXPECT_TRUE(logged("=== LUNAR TURN: Bob (goes first in Moon Phase) ==="));
    EXPECT_TRUE(logged("=== SOLAR TURN: Alice ==="));
    EXPECT_TRUE(logged("=== Zerith Cycle 1 Complete ==="));
    EXPECT_TRUE(logged("=== Zerith Cycle 6 Complete ==="));
    EXPECT_EQ(state->turnNumber, 7);
    EXPECT_EQ(events.back(), "phase:gameOver");
}

TEST_F(TurnFixture, HumanMainPhaseWaitsForEndMainPhase) {
    computers = {Player::player2};
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return turns.isWaitingForPlayerAction; }));
    EXPECT_EQ(state->phase, GamePhase::mainPhase);
    EXPECT_TRUE(turns.hasActionCompleter());
    // A second loop does not start while one runs.
    bool secondDone = false;
    runLoop(&turns, &secondDone);
    EXPECT_TRUE(spinUntil([&] { return secondDone; }));

    turns.endMainPhase();
    // The loop resumes on a later step only: a second call finds the same wait.
    EXPECT_TRUE(turns.isWaitingForPlayerAction);
    EXPECT_EQ(state->phase, GamePhase::mainPhase);
    turns.endMainPhase();
    ASSERT_TRUE(spinUntil([&] { return hasEvent("phase:endPhase"); }));
    EXPECT_FALSE(turns.isWaitingForPlayerAction);

    // The human champion's battle turn waits next; reset interrupts it.
    ASSERT_TRUE(spinUntil([&] { return turns.isWaitingForBattleAction; }));
    LogCapture log;
    turns.reset();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
    EXPECT_TRUE(log.contains("[TurnManager] Turn processing interrupted: Game reset"));
    EXPECT_FALSE(turns.isProcessingTurn);
    EXPECT_NE(events.back(), "phase:gameOver");
}

// A listener told of the wait may end the main phase at once (the roads' scripted person does):
// that end is this wait's, never lost on the signal of the wait before it.
TEST_F(TurnFixture, AnEndOfTheMainPhaseAsItsWaitIsToldEndsIt) {
    computers = {Player::player2};
    int endedAt = 0;
    turns.onWaitStateChanged = [&] {
        if (turns.isWaitingForPlayerAction && endedAt == 0) {
            endedAt = static_cast<int>(state->turnNumber);
            turns.endMainPhase();
        }
    };
    LogCapture log;
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return hasEvent("phase:endPhase"); }));
    EXPECT_NE(endedAt, 0);
    EXPECT_FALSE(log.contains("[TurnManager] WARNING: endMainPhase called but not waiting for player action!"));
    turns.onWaitStateChanged = nullptr;
    turns.reset();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
}

TEST_F(TurnFixture, ASidePlayerDecidesForItsSideInsteadOfTheHooks) {
    // The hooks call player1 a local human and player2 a computer; player1 is given a player.
    computers = {Player::player2};
    placeUnit("u_one", Player::player1, Position(10, 5), 5, 1, "One");
    placeUnit("u_two", Player::player2, Position(4, 5), 4, 1, "Two");
    std::vector<std::string> hookUnits;
    turns.onAIBattleUnit = [&](const TurnManager::UnitPtr& unit) -> QCoro::Task<void> {
        hookUnits.push_back(unit->instanceId);
        co_return;
    };
    // Each draw banner opens a window offering both sides an effect.
    turns.onPhaseAnnouncement = [this](GamePhase phase) -> QCoro::Task<void> {
        if (phase == GamePhase::drawPhase) {
            openWindow(responses, state->currentPlayer, true, true);
        }
        co_return;
    };
    auto player = std::make_shared<RecordingSidePlayer>(Player::player1, *state, events);
    turns.setSidePlayer(Player::player1, player);
    EXPECT_EQ(turns.sidePlayer(Player::player1), player.get());
    EXPECT_EQ(turns.sidePlayer(Player::player2), nullptr);
    stopAtTurn = 2;
    LogCapture log;
    startLoop();

    // Nothing waits for a human: the whole game turn plays by itself.
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
    std::vector<std::string> handed;
    std::copy_if(events.begin(), events.end(), std::back_inserter(handed), [](const std::string& event) {
        return event.rfind("side-", 0) == 0 || event.rfind("ai-main:", 0) == 0;
    });
    EXPECT_EQ(handed, (std::vector<std::string>{"side-main:player1", "ai-main:player2", "side-unit:u_one",
                                                "side-unit:player1_champion"}));
    EXPECT_EQ(hookUnits, (std::vector<std::string>{"u_two", "player2_champion"}));
    EXPECT_TRUE(log.contains("[TurnManager] Auto-passing for player1 (AI player)"));
    EXPECT_FALSE(responses.hasActiveWindow());
}

TEST_F(TurnFixture, WithoutItsPlayerASideIsTheLocalHumansAgain) {
    computers = {Player::player2};
    turns.setSidePlayer(Player::player1, std::make_shared<RecordingSidePlayer>(Player::player1, *state, events));
    turns.setSidePlayer(Player::player1, nullptr);
    EXPECT_EQ(turns.sidePlayer(Player::player1), nullptr);
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return turns.isWaitingForPlayerAction; }));
    EXPECT_EQ(state->currentPlayer, Player::player1);
    EXPECT_FALSE(hasEvent("side-main:player1"));
    turns.reset();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
}

TEST_F(TurnFixture, EndMainPhaseWithoutAWaitOnlyWarns) {
    LogCapture log;
    turns.endMainPhase();
    EXPECT_FALSE(log.contains("WARNING"));
    turns.isProcessingTurn = true;
    turns.endMainPhase();
    EXPECT_TRUE(log.contains("[TurnManager] WARNING: endMainPhase called but not waiting for player action!"));
    turns.isProcessingTurn = false;
}

TEST_F(TurnFixture, NoLoopRunsInGameOver) {
    state->phase = GamePhase::gameOver;
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
    EXPECT_TRUE(events.empty());
}

TEST_F(TurnFixture, AReinitialisedMatchNeverRunsTwoLoops) {
    // The first loop is held inside an awaited hook.
    auto held = std::make_shared<Completer<void>>();
    bool holding = true;
    turns.onPhaseAnnouncement = [&, held](GamePhase) -> QCoro::Task<void> {
        if (holding) {
            holding = false;
            co_await *held;
        }
    };
    stopAtTurn = 2;
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return !holding; }));
    const size_t turnsBefore =
        std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("turn:", 0) == 0; });

    // The match is reset and a new loop starts while the old one is still held.
    turns.reset();
    bool secondDone = false;
    runLoop(&turns, &secondDone);
    EXPECT_TRUE(turns.isProcessingTurn);
    held->complete();
    ASSERT_TRUE(spinUntil([&] { return loopDone && secondDone; }));
    // The old loop stopped where it woke: only the new one played its turns (both turns of
    // game turn 1, then player1's turn 2, which ends the game).
    const size_t turnsAfter =
        std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("turn:", 0) == 0; });
    EXPECT_EQ(turnsAfter - turnsBefore, 3u);
    EXPECT_FALSE(turns.isProcessingTurn);
}

TEST_F(TurnFixture, ComputerWindowsAreAutoPassed) {
    // A window offering both sides an effect opens with every draw banner.
    turns.onPhaseAnnouncement = [this](GamePhase phase) -> QCoro::Task<void> {
        if (phase == GamePhase::drawPhase) {
            openWindow(responses, state->currentPlayer, true, true);
        }
        co_return;
    };
    stopAtTurn = 2;
    LogCapture log;
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
    EXPECT_TRUE(log.contains("[TurnManager] Auto-passing for player1 (AI player)"));
    EXPECT_TRUE(log.contains("[TurnManager] Auto-passing for player2 (AI player)"));
    EXPECT_FALSE(responses.hasActiveWindow());
}

TEST_F(TurnFixture, HumanWithAnEffectCanPassTheWindow) {
    computers = {Player::player2};
    bool opened = false;
    turns.onPhaseAnnouncement = [&](GamePhase phase) -> QCoro::Task<void> {
        if (phase == GamePhase::drawPhase && !opened) {
            opened = true;
            openWindow(responses, state->currentPlayer, true, true);
        }
        co_return;
    };
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return turns.isWaitingForResponse; }));
    EXPECT_EQ(state->phase, GamePhase::drawPhase);
    EXPECT_TRUE(responses.hasActiveWindow());

    // The human passes; the computer opponent is passed for; the window closes.
    LogCapture log;
    turns.passResponseWindow();
    EXPECT_TRUE(log.contains("[TurnManager] Auto-passing for player2 (AI player)"));
    EXPECT_FALSE(responses.hasActiveWindow());
    ASSERT_TRUE(spinUntil([&] { return state->phase == GamePhase::mainPhase; }));
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "Alice passes priority") != lines.end());
    turns.reset();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
}

// No message carries a response: in a networked match the window is passed for the local person
// too, as the other program passes for that person.
TEST_F(TurnFixture, ANetworkedMatchPassesEveryWindowForBothSides) {
    computers = {Player::player2};
    turns.passEveryResponseWindow = true;
    int waits = 0;
    turns.onWaitingForResponse = [&] { ++waits; };
    bool opened = false;
    turns.onPhaseAnnouncement = [&](GamePhase phase) -> QCoro::Task<void> {
        if (phase == GamePhase::drawPhase && !opened) {
            opened = true;
            openWindow(responses, state->currentPlayer, true, true);
        }
        co_return;
    };
    LogCapture log;
    startLoop();
    // The person's window is passed without a wait; the loop goes on to the person's main phase.
    ASSERT_TRUE(spinUntil([&] { return state->phase == GamePhase::mainPhase; }));
    EXPECT_EQ(waits, 0);
    EXPECT_FALSE(turns.isWaitingForResponse);
    EXPECT_TRUE(turns.offeredResponseEffects().empty());
    EXPECT_TRUE(log.contains("[TurnManager] Auto-passing for player1 (networked match)"));
    EXPECT_TRUE(log.contains("[TurnManager] Auto-passing for player2 (AI player)"));
    EXPECT_FALSE(responses.hasActiveWindow());
    turns.reset();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
}

TEST_F(TurnFixture, HumanCanUseAnOfferedEffectInTheWindow) {
    computers = {Player::player2};
    bool opened = false;
    int waits = 0;
    turns.onWaitingForResponse = [&] { ++waits; };
    turns.onPhaseAnnouncement = [&](GamePhase phase) -> QCoro::Task<void> {
        if (phase == GamePhase::drawPhase && !opened) {
            opened = true;
            openWindow(responses, state->currentPlayer, true, false);
        }
        co_return;
    };
    EXPECT_TRUE(turns.offeredResponseEffects().empty()) << "no window waits yet";
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return turns.isWaitingForResponse; }));
    EXPECT_EQ(waits, 1) << "the screen is told once the loop waits";
    const auto offered = turns.offeredResponseEffects();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered.front()->name, "Quick Test");

    // An effect the window does not offer changes nothing.
    auto stranger = std::make_shared<ActivatableEffect>(*offered.front());
    turns.activateResponseEffect(stranger);
    turns.activateResponseEffect(nullptr);
    EXPECT_TRUE(turns.isWaitingForResponse);
    ASSERT_TRUE(responses.hasActiveWindow());
    EXPECT_EQ(responses.chainManager.currentWindow->chain, nullptr);

    // The offered one joins the chain; the computer is passed for, and with nothing left to use the
    // person is too, so the chain resolves and the loop goes on.
    LogCapture log;
    turns.activateResponseEffect(offered.front());
    EXPECT_TRUE(log.contains("[TurnManager] player1 responds with Quick Test"));
    EXPECT_TRUE(log.contains("[TurnManager] Auto-passing for player2 (AI player)"));
    EXPECT_FALSE(turns.isWaitingForResponse);
    EXPECT_TRUE(turns.offeredResponseEffects().empty());
    ASSERT_TRUE(spinUntil([&] { return state->phase == GamePhase::mainPhase; }));
    turns.reset();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
}

// A person's optional standby effects are offered in the window opened at the start of the phase,
// the one the match screen shows as a "USE " button per effect and "PASS": each answer ends the
// phase.
TEST_F(TurnFixture, HumanStandbyEffectsAreOfferedInAWindowAndEveryAnswerEndsThePhase) {
    enum class Answer { endStandby, pass, use };
    for (const Answer answer : {Answer::endStandby, Answer::pass, Answer::use}) {
        SCOPED_TRACE(static_cast<int>(answer));
        SetUp();
        lines.clear();
        loopDone = false;
        LogCapture log;
        computers = {Player::player2};
        state->player1.hand.push_back(engineCard("quick_spell", "spell", 0, [](CardModel& card) {
            CardEffect effect;
            effect.trigger = "quick";
            effect.effect = "draw_cards";
            card.effects.push_back(effect);
        }));
        startLoop();
        // The quick spell is also offered in the draw phase's window: the person passes it.
        ASSERT_TRUE(spinUntil([&] { return turns.isWaitingForResponse; }));
        ASSERT_EQ(state->phase, GamePhase::drawPhase);
        turns.passResponseWindow();
        ASSERT_TRUE(spinUntil([&] { return turns.isWaitingForStandby && turns.isWaitingForResponse; }));
        EXPECT_EQ(state->phase, GamePhase::standbyPhase);
        EXPECT_TRUE(log.contains("[TurnManager] Standby: waiting for player1 to end the standby phase"));
        const auto offered = turns.offeredResponseEffects();
        ASSERT_EQ(offered.size(), 1u);
        switch (answer) {
        case Answer::endStandby:
            turns.endStandbyPhase();
            break;
        case Answer::pass:
            turns.passResponseWindow();
            break;
        case Answer::use:
            turns.activateResponseEffect(offered.front());
            break;
        }
        ASSERT_TRUE(spinUntil([&] { return state->phase == GamePhase::mainPhase; }));
        EXPECT_FALSE(turns.isWaitingForStandby);
        turns.reset();
        ASSERT_TRUE(spinUntil([&] { return loopDone; }));
    }
}

TEST_F(TurnFixture, AStandbyWithNothingUsableNowDoesNotWait) {
    computers = {Player::player2};
    // An optional effect worded for the turn's start that no standby window can offer.
    auto champion = state->player1.championUnit;
    auto card = std::make_shared<CardModel>(*champion->card);
    CardEffect effect;
    effect.trigger = "each_turn_start";
    effect.effect = "draw_cards";
    effect.description = "At the start of each turn you may draw a card.";
    card->effects.push_back(effect);
    champion->card = card;
    LogCapture log;
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return turns.isWaitingForPlayerAction || turns.isWaitingForStandby; }));
    EXPECT_EQ(state->phase, GamePhase::mainPhase);
    EXPECT_FALSE(turns.isWaitingForStandby);
    EXPECT_FALSE(log.contains("[TurnManager] Standby: waiting for player1 to end the standby phase"));
    turns.reset();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
}

// Each missed draw costs one hit point more than the last, so a healer cannot outlast it.
TEST_F(TurnFixture, DeckOutCostsTheChampionMoreWithEveryMissedDraw) {
    state->player1.deck.clear();
    state->player1.championUnit->currentHp = 10;
    const int64_t otherHp = state->player2.championUnit->currentHp;
    // Stopped as turn 2's first draw phase opens: its draw still runs, so Alice misses two.
    stopAtTurn = 2;
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
    EXPECT_TRUE(logged("Alice has no card to draw (deck out)"));
    EXPECT_TRUE(logged("Alice takes 1 damage (deck out)"));
    EXPECT_TRUE(logged("Alice takes 2 damage (deck out)"));
    EXPECT_EQ(turns.missedDraws(Player::player1), 2);
    EXPECT_EQ(turns.missedDraws(Player::player2), 0);
    EXPECT_EQ(state->player1.championUnit->currentHp, 7);
    EXPECT_EQ(state->player2.championUnit->currentHp, otherHp);
    EXPECT_TRUE(logged("Bob drew a card"));
    EXPECT_FALSE(logged("Bob takes 1 damage (deck out)"));
}

// Two sides that can no longer reach each other still finish: the side whose deck ran out
// loses its champion to the missed draws, and no later phase is entered.
TEST_F(TurnFixture, DeckOutThatTakesTheChampionsLastHitPointEndsTheGame) {
    state->player1.deck.clear();
    state->player1.championUnit->currentHp = 1;
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
    EXPECT_TRUE(logged("Alice takes 1 damage (deck out)"));
    EXPECT_EQ(state->player1.championUnit->currentHp, 0);
    EXPECT_EQ(state->phase, GamePhase::gameOver);
    EXPECT_EQ(state->getWinner(), Player::player2);
    EXPECT_EQ(events.back(), "phase:gameOver");
    EXPECT_EQ(std::count(events.begin(), events.end(), "phase:mainPhase"), 0);
}

TEST_F(TurnFixture, ComputerTrimsItsHandLastCardFirst) {
    stopAtTurn = 2;
    // Seven in hand plus the draw: eight after player1's draw phase.
    for (int i = 0; i < 7; ++i) {
        state->player1.hand.push_back(engineCard("h" + std::to_string(i)));
    }
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
    // Trimmed to six after turn 1; turn 2's draw has come since.
    EXPECT_EQ(state->player1.hand.size(), 7u);
    ASSERT_EQ(state->player1.discardPile.size(), 2u);
    EXPECT_EQ(state->player1.discardPile[1]->id, "h6");
    EXPECT_TRUE(logged("Alice discards h6"));
}

TEST_F(TurnFixture, HumanOverTheHandLimitIsAskedToDiscard) {
    computers = {Player::player2};
    for (int i = 0; i < 7; ++i) {
        state->player1.hand.push_back(engineCard("h" + std::to_string(i)));
    }
    int asked = 0;
    turns.onHandLimitDiscard = [&](PlayerState&) -> QCoro::Task<bool> {
        ++asked;
        co_return asked > 1;
    };
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return turns.isWaitingForPlayerAction; }));
    turns.endMainPhase();
    ASSERT_TRUE(spinUntil([&] { return asked == 1 && turns.isWaitingForPlayerAction; }));
    EXPECT_TRUE(logged("Alice must discard to hand limit (8/6)"));
    EXPECT_TRUE(logged("Alice returned to main phase"));
    turns.endMainPhase();
    ASSERT_TRUE(spinUntil([&] { return hasEvent("phase:endPhase"); }));
    EXPECT_EQ(asked, 2);
    turns.reset();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
}

TEST_F(TurnFixture, DamageOverTimeThatKillsAChampionEndsTheGame) {
    auto poison = BuffDebuffInstance("venom", BuffDebuffType::debuff, BuffDebuffCategory::poison, "Venom",
                                     DurationMode::turnBased, 1, 0);
    poison.dotDamage = 50;
    poison.remainingDuration = 3;
    state->player1.championUnit->addDebuff(poison);
    startLoop();
    ASSERT_TRUE(spinUntil([&] { return loopDone; }));
    EXPECT_TRUE(logged("player1_champ was killed by damage over time!"));
    EXPECT_EQ(state->phase, GamePhase::gameOver);
    EXPECT_EQ(std::count(events.begin(), events.end(), "phase:drawPhase"), 0);
    EXPECT_EQ(events.back(), "phase:gameOver");
}

TEST_F(TurnFixture, BattleOrderBySpeedAtkNameWithAStableTieBreak) {
    const auto fast = placeUnit("u_fast", Player::player2, Position(5, 5), 5, 1, "Zed");
    const auto b = placeUnit("u_b2", Player::player1, Position(6, 5), 3, 4, "Beta");
    const auto a = placeUnit("u_a", Player::player2, Position(7, 5), 3, 4, "Alpha");
    const auto twin2 = placeUnit("u_twin2", Player::player1, Position(8, 5), 3, 4, "Beta");
    placeUnit("u_neutral", std::nullopt, Position(9, 5), 9, 9, "Idle");
    // A +2 speed buff does not change the order.
    auto haste = BuffDebuffInstance("haste", BuffDebuffType::buff, BuffDebuffCategory::magical, "Haste",
                                    DurationMode::permanent, 1, 0);
    haste.statModifiers.insert_or_assign("speed", 2);
    a->addBuff(haste);

    auto order = turns.buildSharedBattleOrder();
    std::vector<std::string> ids;
    for (const auto& unit : order) {
        ids.push_back(unit->instanceId);
    }
    // Champions (speed 0) come last in side order; the ownerless unit without feral
    // behaviour never acts; equal Betas by instance id.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"u_fast", "u_a", "u_b2", "u_twin2", "player1_champion", "player2_champion"}));
    (void)b;
    (void)twin2;
    (void)fast;
}

TEST_F(TurnFixture, ABuildingTakesABattleTurnOnlyWithAnAttackOfItsOwn) {
    struct Case {
        const char* name;
        UnitCategory category;
        int64_t ownAtk;
        // What a "+1 ATK to every friendly unit" socket lends it.
        int64_t lentAtk;
        bool acts;
    };
    const std::vector<Case> cases{
        {"a wall under the banner", UnitCategory::building, 0, 1, false},
        {"a wall", UnitCategory::building, 0, 0, false},
        {"a tower", UnitCategory::building, 2, 0, true},
        {"a tower under the banner", UnitCategory::building, 2, 1, true},
        {"a unit without attack power", UnitCategory::unit, 0, 0, true},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "u_case" + std::to_string(row);
        const Position cell(5, 2 + row++);
        auto unit = std::make_shared<UnitOnBoard>(engineCard(id), id, Player::player1, cell,
                                                  UnitOptions{}.withCategory(c.category));
        unit->atk = c.ownAtk;
        unit->layer(StatLayerId::socket).atk = c.lentAtk;
        ASSERT_TRUE(state->placeUnit(unit, cell));
        const auto order = turns.buildSharedBattleOrder();
        EXPECT_EQ(std::find(order.begin(), order.end(), unit) != order.end(), c.acts);
        state->removeUnit(unit);
    }
}

TEST_F(TurnFixture, HumanUnitTurnsAndAChampionKilledMidBattle) {
    computers = {Player::player2};
    auto fighter = placeUnit("u_fighter", Player::player1, Position(10, 5), 5, 3, "Fighter");
    state->phase = GamePhase::preCombatPhase;
    turns.isProcessingTurn = true;
    bool done = false;
    auto run = [](TurnManager* t, bool* d) -> QCoro::Task<void> {
        co_await t->processSharedBattlePhase();
        *d = true;
    };
    bool battleEnded = false;
    turns.onBattlePhaseEnd = [&]() -> QCoro::Task<void> {
        battleEnded = true;
        co_return;
    };
    std::vector<std::string> aiUnits;
    turns.onAIBattleUnit = [&](const TurnManager::UnitPtr& unit) -> QCoro::Task<void> {
        aiUnits.push_back(unit->instanceId);
        co_return;
    };
    run(&turns, &done);
    ASSERT_TRUE(spinUntil([&] { return turns.isWaitingForBattleAction; }));
    EXPECT_EQ(turns.currentBattleUnit, fighter);
    EXPECT_EQ(turns.battleOrder().size(), 3u);
    // The fighter's action kills the enemy champion.
    state->player2.championUnit->currentHp = 0;
    turns.completeBattleAction();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(state->phase, GamePhase::gameOver);
    EXPECT_TRUE(aiUnits.empty());
    EXPECT_TRUE(battleEnded);
    EXPECT_TRUE(turns.battleOrder().empty());
    EXPECT_TRUE(logged("Battle order: Fighter(P1,5), player1_champ(P1,0), player2_champ(P2,0)"));
    turns.isProcessingTurn = false;
}

TEST_F(TurnFixture, PostCombatTicksShieldsAndSelfDestructs) {
    auto unit = placeUnit("u_brittle", Player::player1, Position(10, 5), 1, 1, "Brittle");
    ShieldInstance shield;
    shield.id = "s1";
    shield.type = ShieldType::decaying;
    shield.currentValue = 3;
    shield.maxValue = 3;
    shield.displayName = "Ward";
    unit->addShield(shield);
    auto doom = BuffDebuffInstance("doom", BuffDebuffType::buff, BuffDebuffCategory::magical, "Doom",
                                   DurationMode::battleBased, 1, 0);
    doom.remainingDuration = 1;
    doom.onExpireEffect = "destroy_unit";
    unit->addBuff(doom);
    int ticks = 0;
    turns.onBuffsTicked = [&] { ++ticks; };
    test::runTask(turns.processPostCombatPhase());
    EXPECT_TRUE(logged("Brittle: Ward decayed to 2"));
    EXPECT_TRUE(logged("Brittle crumbles away!"));
    EXPECT_EQ(state->messages.back(), "Brittle self-destructed!");
    EXPECT_FALSE(state->unitsById.contains("u_brittle"));
    EXPECT_EQ(ticks, 1);
}

} // namespace
} // namespace zd
