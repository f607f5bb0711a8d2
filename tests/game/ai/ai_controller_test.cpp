/*
 * Drives a computer player's controller through construction, whole turns and its
 * activated-ability step, and checks the result mainly through the log lines it writes, the pauses
 * it takes and the state it leaves. A match fixture starts an engine on an open board and hands
 * out controllers derived from the real one, which note each step before passing it on. Tests set
 * up hand, units and config first, start a log capture next, then run the turn as a coroutine to
 * its end. Captured lines are reduced to the controller's own before they are compared. The engine
 * objects are real, so several tests also read back the hand and the board.
 */
#include "game/ai_controller.h"

#include "../core/systems/rule_test_units.h"
#include "../engine/engine_test_support.h"
#include "../test_board.h"
#include "animation/animation_config.h"
#include "game/network/game_message.h"
#include "platform/log.h"
#include "sleep_recording_controller.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zd::test {
namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;
using Lines = std::vector<std::string>;

// Lines are recognised by this exact prefix, and its length is what gets cut off, so it must match
// the controller's log output including the trailing space.
const std::string kAiControllerTag = "[AIController] ";

// A computer player whose waits and steps are recorded, and whose goal update or one step can be
// made to throw.
class ProbedController : public SleepRecordingController {
public:
    using AIController::_delay;
    using AIController::_selectBestTokenPlacement;
    // The ability step alone.
    QCoro::Task<void> abilityStep(PlayerState& own) { return AIController::_tryActivatedAbilities(own); }
    using SleepRecordingController::SleepRecordingController;

    // Names in the order the steps were entered. A step that throws is listed too, because the
    // name is stored before the throw.
    std::vector<std::string> steps;
    bool throwInGoalUpdate = false;
    // Compared with each step's name as it is entered. The empty default equals none of them, so
    // no step throws unless a test sets it.
    std::string throwingStep;

protected:
    // The throw comes before the real update, so a failing goal update leaves the goals as they
    // were. The failure test relies on this running ahead of the first step: it expects an empty
    // step list.
    void _updateGoals() override {
        if (throwInGoalUpdate) {
            throw std::runtime_error("goals unavailable");
        }
        AIController::_updateGoals();
    }
    // Each step override works alike: note the name, then await the real step so that the turn
    // behaves as usual. As this is a coroutine, an exception from _step is held in the returned
    // task and comes out where the caller awaits it.
    QCoro::Task<void> _tryDemolishWalls() override {
        _step("walls");
        co_await AIController::_tryDemolishWalls();
    }
    QCoro::Task<void> _trySummonUnits(PlayerState& own) override {
        _step("summon");
        co_await AIController::_trySummonUnits(own);
    }
    QCoro::Task<void> _tryCastSpells(PlayerState& own) override {
        _step("spells");
        co_await AIController::_tryCastSpells(own);
    }
    QCoro::Task<void> _tryPlayItems(PlayerState& own) override {
        _step("items");
        co_await AIController::_tryPlayItems(own);
    }
    QCoro::Task<void> _tryPlaceTraps(PlayerState& own) override {
        _step("traps");
        co_await AIController::_tryPlaceTraps(own);
    }
    QCoro::Task<void> _trySocketCards(PlayerState& own) override {
        _step("sockets");
        co_await AIController::_trySocketCards(own);
    }
    // A whole turn arrives here and is noted, while abilityStep calls the base version directly
    // and leaves the step list empty.
    QCoro::Task<void> _tryActivatedAbilities(PlayerState& own) override {
        _step("abilities");
        co_await AIController::_tryActivatedAbilities(own);
    }

private:
    // Records first and throws second. With throwingStep set to "traps" the list therefore ends in
    // "traps", which shows both where the turn broke off and that nothing ran after it.
    void _step(const std::string& name) {
        steps.push_back(name);
        if (name == throwingStep) {
            throw std::runtime_error(name + " failed");
        }
    }
};

// A match on an open 9 x 9 board in player2's main phase, player2 played by the computer.
struct ComputerMatch {
    GameManager manager;
    // Borrowed from manager, which owns the game state. It is null until the constructor has
    // initialised the engine.
    GameState* state = nullptr;

    ComputerMatch() {
        InitializeGameOptions options;
        // Nine strings of nine dots. The height and width set below have to agree with this map.
        options.mapJson = boardMap(std::vector<std::string>(9, std::string(9, '.')));
        options.boardHeight = 9;
        options.boardWidth = 9;
        initializeEngine(manager, options);
        state = manager.gameState.get();
        // Phase and side are written straight into the state, so no turn change runs and the
        // computer can act at once.
        state->phase = GamePhase::mainPhase;
        state->currentPlayer = Player::player2;
        // The dealt cards are units the summon step would play; each test gives its own hand.
        state->player2.hand.clear();
    }
    // The seed is fixed, so two controllers from one match make the same rolls in the same order.
    // Ownership goes to the test, which lets one of them destroy the controller in the middle of a
    // turn.
    std::unique_ptr<ProbedController> controller(AIConfig config = {}, AIPersonalityPtr personality = nullptr) {
        return std::make_unique<ProbedController>(Player::player2, manager, SeededRandom(7), config,
                                                  std::move(personality));
    }
    UnitPtr unit(const std::string& id, std::optional<Player> owner, Position cell,
                 const std::function<void(CardModel&)>& change = nullptr) {
        auto placed = place(*state, UnitSetup{id, owner, cell, change});
        // Vision is worked out again for both sides after every placement, so that a unit added
        // late in the setup counts as much as one added first.
        state->calculateVision(Player::player1);
        state->calculateVision(Player::player2);
        return placed;
    }
    // A computer unit whose card carries the abilities.
    UnitPtr adept(std::vector<CardEffect> abilities, Position cell = {4, 4}) {
        // The callback holds abilities by reference and moves out of it, so it has to run just
        // once and before adept returns.
        return unit("adept", Player::player2, cell, [&](CardModel& card) {
            card.name = "Adept";
            card.effects = std::move(abilities);
        });
    }
    // The computer's hand: count plain cards, the i-th with priority priorities[i] when given.
    void hand(std::size_t count, const std::vector<int64_t>& priorities = {}) {
        // Replaces the hand instead of adding to it, so count is the final size whatever was there
        // before.
        state->player2.hand.clear();
        for (std::size_t i = 0; i < count; ++i) {
            state->player2.hand.push_back(engineCard("card" + std::to_string(i), "unit", 10, [&](CardModel& card) {
                card.name = "Card " + std::to_string(i);
                // Cards past the end of priorities keep the tags engineCard gave them. With {6, 2,
                // 2} and three cards each one gets a priority; with an empty list none does.
                if (i < priorities.size()) {
                    card.ai_tags = AITags{};
                    card.ai_tags->priority = priorities[i];
                }
            }));
        }
    }
};

// The computer player's lines, without the tag.
Lines controllerLines(const LogCapture& capture) {
    Lines lines;
    for (const auto& line : capture.lines()) {
        // Searching backwards from position 0 can match only at the start of the line, so a tag
        // further inside a line does not count. Indentation after the tag is kept, which is why
        // expected lines such as "  -> Not worth using" begin with spaces.
        if (line.rfind(kAiControllerTag, 0) == 0) {
            lines.push_back(line.substr(kAiControllerTag.size()));
        }
    }
    return lines;
}

// Compares the whole line, not a part of it, so the text must be given in full and without the
// tag.
bool hasLine(const LogCapture& capture, const std::string& line) {
    const Lines lines = controllerLines(capture);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Where the first line is, lines.size() when absent.
std::size_t indexOf(const Lines& lines, const std::string& line) {
    // An absent line gives lines.size(), so tests check for presence with "less than size" and for
    // absence with "equal to size". For a repeated line it is the first place that counts.
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// Starts from the default personality and changes only what the log lines and assertions need. The
// callback runs last, so it can override the values set here. The result is shared as const and
// can no longer be altered by a test.
AIPersonalityPtr vesna(const std::function<void(AIPersonality&)>& change = nullptr) {
    AIPersonality personality = AIPersonality::defaultPersonality();
    personality.id = "test_vesna";
    personality.character.name = "Vesna";
    personality.strategy.aggressionLevel = 0.7;
    personality.targeting.championPriority = 1.5;
    if (change) {
        change(personality);
    }
    return std::make_shared<const AIPersonality>(std::move(personality));
}

// The default of 500 ms is the base for the expected pauses: a full one is recorded as 500 and a
// closing half one as 250.
AIConfig configOf(AIMode mode, int64_t stepDelayMs = 500) {
    AIConfig config;
    config.mode = mode;
    config.stepDelayMs = stepDelayMs;
    return config;
}

// --- Construction and personality ---

TEST(AIController, ConstructionTakesThePersonalitysSettingsOverAnyConfig) {
    // Each block has its own capture, opened before the controller is made, because the lines
    // under test are written during construction. Passive mode with 900 ms is chosen to differ
    // from the personality's basic mode with 500 ms, so a config that survived would show.
    ComputerMatch match;
    {
        LogCapture capture;
        auto plain = match.controller();
        EXPECT_EQ(controllerLines(capture), Lines{"Created AIController for Player.player2 with mode: AIMode.basic"});
        EXPECT_EQ(plain->config.stepDelayMs, 500);
        EXPECT_EQ(plain->storedPersonality(), nullptr);
        EXPECT_EQ(plain->personality().id, AIPersonality::defaultPersonality().id) << "the default stands in";
    }
    {
        LogCapture capture;
        auto shaped = match.controller(configOf(AIMode::passive, 900), vesna());
        EXPECT_EQ(controllerLines(capture), (Lines{"Created AIController for Player.player2 with mode: AIMode.basic",
                                                   "  Personality: Vesna (test_vesna)"}));
        EXPECT_EQ(shaped->config.mode, AIMode::basic);
        EXPECT_EQ(shaped->config.stepDelayMs, 500);
        EXPECT_EQ(shaped->personality().id, "test_vesna");
    }
    {
        LogCapture capture;
        // With no personality the given config stands, so skip mode is still skip mode in the
        // creation line.
        auto skipping = match.controller(configOf(AIMode::skip, 0));
        EXPECT_EQ(controllerLines(capture), Lines{"Created AIController for Player.player2 with mode: AIMode.skip"});
    }
}

TEST(AIController, SettingAPersonalityReplacesTheConfigAndNoneKeepsIt) {
    ComputerMatch match;
    // Built before the capture starts, so the creation line stays out of the comparison below.
    auto controller = match.controller(configOf(AIMode::random, 900));
    LogCapture capture;
    controller->setPersonality(vesna([](AIPersonality& p) { p.economy.preferCheapUnits = true; }));
    EXPECT_EQ(controllerLines(capture), Lines{"Personality set to: Vesna (test_vesna)"});
    EXPECT_EQ(controller->config.mode, AIMode::basic);
    EXPECT_EQ(controller->config.stepDelayMs, 500);
    EXPECT_EQ(controller->config.maxUnitsPerTurn, 3) << "a personality of cheap units summons three a turn";

    capture.clear();
    // 40 matches neither the original 900 nor the personality's 500. Finding it again after the
    // null call shows that the config was left alone, even though personality() falls back to the
    // default.
    controller->config.stepDelayMs = 40;
    controller->setPersonality(nullptr);
    EXPECT_TRUE(controllerLines(capture).empty());
    EXPECT_EQ(controller->config.stepDelayMs, 40);
    EXPECT_EQ(controller->personality().id, AIPersonality::defaultPersonality().id);
}

TEST(AIController, TheGeneratorOfASeededMatchRepeatsPerSide) {
    // The derived seed depends on both the match seed and the side: the same pair repeats, and
    // changing either one gives a different seed.
    SeededRandom one = AIController::randomFor(42u, Player::player1);
    SeededRandom again = AIController::randomFor(42u, Player::player1);
    SeededRandom other = AIController::randomFor(42u, Player::player2);
    EXPECT_EQ(one.seed(), again.seed());
    EXPECT_NE(one.seed(), other.seed()) << "the two computer sides roll apart";
    EXPECT_NE(AIController::randomFor(43u, Player::player1).seed(), one.seed());

    // The engine's own computer player gets one of its own, and the match generator is untouched.
    GameManager manager;
    // Given before the engine is initialised, so that the engine's own computer player can derive
    // its generator from it. The check below expects the value for 42 and player2.
    manager.setRandomSeed(42u);
    InitializeGameOptions options;
    options.debugMode = true;
    initializeEngine(manager, options);
    ASSERT_NE(manager.aiController, nullptr);
    EXPECT_EQ(manager.aiController->random.seed(), AIController::randomFor(42u, Player::player2).seed());
    EXPECT_EQ(manager.aiController->config.mode, AIMode::skip);
}

// --- The turn ---

TEST(AIController, EachModePlaysItsPartOfTheTurn) {
    struct Case {
        AIMode mode;
        // Lines that must appear, in this order.
        Lines inOrder;
        // Lines that must not appear.
        Lines absent;
        // Steps and sleeps are compared as whole lists, so an extra step or pause fails as surely
        // as a missing one.
        std::vector<std::string> steps;
        std::vector<int64_t> sleeps;
    };
    // The order is part of the check. Both basic and random mode must go through these seven steps
    // in this sequence.
    const std::vector<std::string> allSteps = {"walls", "summon", "spells", "items", "traps", "sockets", "abilities"};
    const std::vector<Case> cases = {
        {AIMode::skip,
         {"Player: player2, Mode: skip", "Skip mode - doing nothing", "Skip mode complete",
          "Processing flag reset to false"},
         {"--- Main Phase Actions Start ---", "Hand contents:", "TURN COMPLETE"},
         {},
         {500}},
        {AIMode::passive,
         {"Player: player2, Mode: passive", "--- Main Phase Actions Start ---", "Passive mode - doing nothing",
          "TURN COMPLETE", "Processing flag reset to false"},
         {"Hand contents:", "--- Summon Phase Start ---", "--- Main Phase Actions Complete ---"},
         {},
         {500, 250}},
        {AIMode::basic,
         {"Player: player2, Mode: basic", "--- Main Phase Actions Start ---",
          "Hand contents:", "--- Summon Phase Start ---", "--- Spell Phase Start ---", "--- Item Phase Start ---",
          "--- Trap Phase Start ---", "--- Socket Phase Start ---", "--- Activated Ability Phase Start ---",
          "Checking 0 units for activated abilities", "Activated ability phase complete",
          "--- Main Phase Actions Complete ---", "TURN COMPLETE", "Processing flag reset to false"},
         {"Passive mode - doing nothing"},
         allSteps,
         {250}},
        {AIMode::random,
         {"Player: player2, Mode: random", "--- Summon Phase Start ---", "--- Activated Ability Phase Start ---",
          "TURN COMPLETE"},
         {},
         allSteps,
         {250}},
    };
    for (const auto& c : cases) {
        ComputerMatch match;
        auto controller = match.controller(configOf(c.mode));
        // A leftover count from an earlier turn. Every mode has to bring it back to 0, including
        // skip and passive, which summon nothing.
        controller->unitsSummonedThisTurn = 4;
        LogCapture capture;
        runTask(controller->processTurn());
        const Lines lines = controllerLines(capture);
        const std::string mode(toString(c.mode));
        // Holds the index of the last line found, so each following line must lie at or after it.
        // Other lines may come in between, since only the relative order is tested.
        std::size_t previous = 0;
        for (const auto& line : c.inOrder) {
            const std::size_t at = indexOf(lines, line);
            ASSERT_LT(at, lines.size()) << mode << ": missing " << line;
            EXPECT_GE(at, previous) << mode << ": out of order " << line;
            previous = at;
        }
        for (const auto& line : c.absent) {
            EXPECT_EQ(indexOf(lines, line), lines.size()) << mode << ": unexpected " << line;
        }
        EXPECT_EQ(controller->steps, c.steps) << mode;
        // Skip waits one full pause and passive adds the closing half: 500, then 500 / 2 = 250.
        // Basic and random record only the closing 250 here, because with an empty hand and no
        // units their steps have nothing to pause for.
        EXPECT_EQ(controller->sleeps, c.sleeps) << mode;
        EXPECT_EQ(controller->unitsSummonedThisTurn, 0) << mode;
        EXPECT_FALSE(controller->isProcessing()) << mode;
        // Holds for skip mode too, so the heatmap does not depend on any of the recorded steps
        // having run.
        EXPECT_TRUE(controller->threatHeatmap.has_value()) << mode;
        EXPECT_EQ(lines.back(), "Processing flag reset to false") << mode;
    }
}

TEST(AIController, TheTurnHeaderNamesTheTurnAndTheStoredPersonality) {
    ComputerMatch match;
    // These values feed the header: turn 7 is expected to read as cycle 2 and mid game, and the
    // flow as 4/6.
    match.state->turnNumber = 7;
    match.state->player2.currentFlow = 4;
    match.state->player2.maxFlow = 6;
    match.hand(5);
    match.unit("scout", Player::player2, {1, 1});
    auto controller = match.controller({}, vesna());
    LogCapture capture;
    runTask(controller->processTurn());
    const Lines lines = controllerLines(capture);
    const std::size_t start = indexOf(lines, "TURN START - Cycle 2, Turn 7");
    // Guards the slice of eleven lines taken below. It also fails when the header is absent, since
    // start is then already lines.size().
    ASSERT_LT(start + 11, lines.size());
    EXPECT_EQ(Lines(lines.begin() + static_cast<std::ptrdiff_t>(start),
                    lines.begin() + static_cast<std::ptrdiff_t>(start) + 11),
              (Lines{"TURN START - Cycle 2, Turn 7", "Player: player2, Mode: basic",
                     "========================================", "Hand: 5 cards", "Flow: 4/6", "Units on board: 1",
                     "Personality: Vesna", "  Aggression: 0.7", "  Champion Priority: 1.5", "  Timing: mid game",
                     "--- Main Phase Actions Start ---"}));

    ComputerMatch plain;
    auto unshaped = plain.controller();
    LogCapture second;
    runTask(unshaped->processTurn());
    const Lines plainLines = controllerLines(second);
    // Looks for the prefix alone, so any announced name would fail. The header goes by the stored
    // personality, which is null here, although personality() would return the default.
    EXPECT_FALSE(std::any_of(plainLines.begin(), plainLines.end(), [](const std::string& line) {
        return line.rfind("Personality: ", 0) == 0;
    })) << "the default personality is not announced";
}

TEST(AIController, ASecondTurnWhileOneRunsIsRefused) {
    ComputerMatch match;
    auto controller = match.controller(configOf(AIMode::passive));
    LogCapture capture;
    // A QCoro task starts running when it is called, not when it is awaited. On return the first
    // turn has therefore raised its flag, reset its counter and stopped at the 500 ms pause.
    QCoro::Task<void> first = controller->processTurn();
    ASSERT_TRUE(controller->isProcessing()) << "the first turn waits in its pause";
    // Set after the first turn's own reset. If the second call got past its check it would put
    // this back to 0.
    controller->unitsSummonedThisTurn = 2;
    runTask(controller->processTurn());
    EXPECT_TRUE(hasLine(capture, "processTurn called but already processing - skipping"));
    EXPECT_EQ(controller->unitsSummonedThisTurn, 2) << "the refused call resets nothing";
    EXPECT_TRUE(controller->isProcessing());
    // The suspended turn is now run to its end, so the single "TURN COMPLETE" counted below
    // belongs to it and not to the refused call.
    runTask(std::move(first));
    EXPECT_FALSE(controller->isProcessing());
    const Lines lines = controllerLines(capture);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "TURN COMPLETE"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Processing flag reset to false"), 1);
}

TEST(AIController, AControllerDisposedDuringItsTurnEndsQuietly) {
    for (AIMode mode : {AIMode::skip, AIMode::passive, AIMode::basic}) {
        ComputerMatch match;
        auto controller = match.controller(configOf(mode));
        LogCapture capture;
        QCoro::Task<void> turn = controller->processTurn();
        ASSERT_TRUE(controller->isProcessing()) << toString(mode);
        // The controller goes away while its coroutine is suspended in a pause, and the task
        // outlives it. When resumed, the turn must notice this before it reads a member or logs.
        // In basic mode the pause in question is the closing one, as the steps do not wait on an
        // empty board.
        controller.reset();
        runTask(std::move(turn));
        const Lines lines = controllerLines(capture);
        EXPECT_EQ(indexOf(lines, "TURN COMPLETE"), lines.size()) << toString(mode);
        EXPECT_EQ(indexOf(lines, "Skip mode complete"), lines.size()) << toString(mode);
        EXPECT_EQ(indexOf(lines, "Processing flag reset to false"), lines.size())
            << toString(mode) << ": nothing of the gone controller is touched";
    }
}

TEST(AIController, FailuresEndTheirPartOfTheTurnAndTheTurnStillEnds) {
    struct Case {
        const char* name;
        bool throwInGoals;
        std::string throwingStep;
        std::vector<std::string> steps;
        Lines errorLines;
    };
    // The two failures fall at either end: before the first step, so none is listed, and at the
    // fifth, so "sockets" and "abilities" are left out.
    const std::vector<Case> cases = {
        {"the goal update",
         true,
         "",
         {},
         {"ERROR: Exception during main phase actions", "Exception: goals unavailable"}},
        {"the trap step",
         false,
         "traps",
         {"walls", "summon", "spells", "items", "traps"},
         {"ERROR: Exception during main phase actions", "Exception: traps failed"}},
    };
    for (const auto& c : cases) {
        ComputerMatch match;
        auto controller = match.controller();
        controller->throwInGoalUpdate = c.throwInGoals;
        controller->throwingStep = c.throwingStep;
        LogCapture capture;
        runTask(controller->processTurn());
        const Lines lines = controllerLines(capture);
        EXPECT_EQ(controller->steps, c.steps) << c.name;
        const std::size_t error = indexOf(lines, c.errorLines[0]);
        ASSERT_LT(error + 1, lines.size()) << c.name;
        // The exception's own text has to follow the error line directly, with nothing logged in
        // between.
        EXPECT_EQ(lines[error + 1], c.errorLines[1]) << c.name;
        EXPECT_EQ(indexOf(lines, "--- Main Phase Actions Complete ---"), lines.size()) << c.name;
        EXPECT_LT(error, indexOf(lines, "TURN COMPLETE")) << c.name << ": the turn still completes";
        EXPECT_EQ(controller->sleeps, std::vector<int64_t>{250}) << c.name << ": with its closing half pause";
        EXPECT_FALSE(controller->isProcessing()) << c.name;
    }

    // Without a match the turn itself fails, and is still closed.
    GameManager empty;
    // This manager was never initialised, so there is no game state to play on. The failure is
    // then reported for processTurn as a whole, not for the main phase.
    ProbedController lost(Player::player1, empty, SeededRandom(1));
    LogCapture capture;
    // Returns normally, which shows that the exception is handled inside the turn and does not
    // reach whoever awaits it.
    runTask(lost.processTurn());
    const Lines lines = controllerLines(capture);
    EXPECT_LT(indexOf(lines, "ERROR: Exception during processTurn"), lines.size());
    EXPECT_EQ(lines.back(), "Processing flag reset to false");
    EXPECT_FALSE(lost.isProcessing());
}

TEST(AIController, PausesScaleWithTheAnimationSpeed) {
    struct Case {
        double multiplier;
        int64_t ms;
        std::vector<int64_t> waited;
    };
    // The wait is multiplier times ms in whole milliseconds: 0.0625 x 500 = 31.25 is recorded as
    // 31. A length of zero or less records no sleep at all, whatever the multiplier.
    const Case cases[] = {
        {1.0, 500, {500}}, {2.0, 500, {1000}}, {0.5, 500, {250}}, {0.0625, 500, {31}}, {2.0, 0, {}}, {1.0, -20, {}},
    };
    ComputerMatch match;
    for (const auto& c : cases) {
        // The speed is held in one shared instance, so it stays in force after this test unless it
        // is reset, as happens after the loop. A new controller for each case starts with an empty
        // sleep list.
        AnimationConfig::instance().setSpeedMultiplier(c.multiplier);
        auto controller = match.controller();
        runTask(controller->_delay(c.ms));
        EXPECT_EQ(controller->sleeps, c.waited) << c.multiplier << " x " << c.ms;
    }
    AnimationConfig::resetForTests();
}

// --- Activated abilities ---

CardEffect drawAbility(std::vector<EffectCost> costs = {}) {
    // Draws one card each time it is used. That offsets a discard cost of one, so a hand of three
    // is three again afterwards.
    return activatedAbilityOf("draw_cards", std::move(costs), "once_per_turn", Json{{"card_count", 1}});
}

// The token id must equal the id of the card from impCard, and that card must be registered with
// the manager before the ability is used.
CardEffect tokenAbility() {
    return activatedAbilityOf("summon_token", {}, "once_per_turn", Json{{"token_id", "token_imp"}});
}

CardModelPtr impCard() {
    return engineCard("token_imp", "unit", 3, [](CardModel& card) {
        card.name = "Imp";
        card.rarity = "token";
    });
}

TEST(AIController, AbilitiesAreUsedWhenTheyScoreAndTheirCostsAllow) {
    struct Case {
        const char* name;
        std::vector<CardEffect> abilities;
        std::size_t handSize;
        std::vector<int64_t> priorities;
        // Changes the match before the step.
        std::function<void(ComputerMatch&, const UnitPtr&)> prepare;
        Lines expected;
        // Hand cards after the step.
        std::size_t handAfter;
    };
    const std::vector<Case> cases = {
        {"a draw with a full hand is not worth it",
         {drawAbility()},
         6,
         {},
         nullptr,
         {"Checking 1 units for activated abilities", "Adept has 1 activated abilities",
          "  Ability 0 (draw_cards) score: 0.0", "  -> Not worth using", "Activated ability phase complete"},
         6},
        {"a draw with a short hand",
         {drawAbility()},
         2,
         {},
         nullptr,
         {"Checking 1 units for activated abilities", "Adept has 1 activated abilities",
          "  Ability 0 (draw_cards) score: 18.0", "  -> USING activated ability: draw_cards",
          "  -> SUCCESS! Activated ability used", "Activated ability phase complete"},
         3},
        {"the first refused, the second still scored",
         {drawAbility(), drawAbility()},
         2,
         {},
         [](ComputerMatch& m, const UnitPtr& u) {
             // Usage is kept per unit instance and ability index. Marking index 0 as used blocks
             // only the first ability; the second is identical but still available.
             m.manager.activatedAbilitySystem.usageTracker.recordUsage(u->instanceId, 0);
         },
         {"Checking 1 units for activated abilities", "Adept has 2 activated abilities",
          "  Ability 0 (draw_cards) cannot be used: Already used this ability this turn",
          "  Ability 1 (draw_cards) score: 18.0", "  -> USING activated ability: draw_cards",
          "  -> SUCCESS! Activated ability used", "Activated ability phase complete"},
         3},
        {"a discard cost with two cards",
         {drawAbility({costOf("discard_card", 1)})},
         2,
         {},
         nullptr,
         {"Checking 1 units for activated abilities", "Adept has 1 activated abilities",
          "  Ability 0 (draw_cards) score: 18.0", "  -> Would discard, but hand too small (2)",
          "Activated ability phase complete"},
         2},
        {"a discard cost with three cards gives up the least valued",
         {drawAbility({costOf("discard_card", 1)})},
         3,
         {6, 2, 2},
         nullptr,
         {"Checking 1 units for activated abilities", "Adept has 1 activated abilities",
          "  Ability 0 (draw_cards) score: 18.0", "  -> Discarding Card 1 for cost",
          "  -> USING activated ability: draw_cards", "  -> SUCCESS! Activated ability used",
          "Activated ability phase complete"},
         3},
        {"a token without room",
         {tokenAbility()},
         2,
         {},
         [](ComputerMatch& m, const UnitPtr&) {
             // These are the four orthogonal neighbours of the adept at (4, 4), so the token has
             // nowhere to go. They belong to the computer, hence 5 units checked, but they have no
             // abilities and add no lines of their own.
             for (Position cell : {Position(3, 4), Position(5, 4), Position(4, 3), Position(4, 5)}) {
                 m.unit("wall" + cell.toString(), Player::player2, cell);
             }
         },
         {"Checking 5 units for activated abilities", "Adept has 1 activated abilities",
          "  Ability 0 (summon_token) score: 10.0", "  -> USING activated ability: summon_token",
          "  -> No valid placement positions", "Activated ability phase complete"},
         2},
        {"once the game is over",
         {drawAbility()},
         2,
         {},
         [](ComputerMatch& m, const UnitPtr&) {
             auto fallen =
                 std::make_shared<UnitOnBoard>(engineCard("fallen"), "fallen", Player::player1, Position(0, 0));
             // A champion with 0 hit points is enough to end the game. It is attached to the
             // player directly and never placed on the board.
             fallen->currentHp = 0;
             m.state->player1.championUnit = fallen;
         },
         {"Game is over - skipping activated ability phase"},
         2},
    };
    for (const auto& c : cases) {
        ComputerMatch match;
        match.manager.registerTokenCards({impCard()});
        match.hand(c.handSize, c.priorities);
        auto adept = match.adept(c.abilities);
        // Runs once the hand and the adept exist, because some of the changes need the adept's
        // instance id or the cells around it.
        if (c.prepare) {
            c.prepare(match, adept);
        }
        auto controller = match.controller();
        // Copies the pointers, so the counts below compare card objects and not names. The card
        // drawn by the ability cannot be mistaken for the one given up.
        const std::vector<CardModelPtr> handBefore = match.state->player2.hand;
        LogCapture capture;
        runTask(controller->abilityStep(match.state->player2));
        EXPECT_EQ(controllerLines(capture), c.expected) << c.name;
        EXPECT_EQ(match.state->player2.hand.size(), c.handAfter) << c.name;
        // Only the paid discard case lists three priorities. With {6, 2, 2} the cards at index 1
        // and 2 tie for lowest, and the earlier one is discarded.
        if (c.priorities.size() == 3) {
            EXPECT_EQ(std::count(match.state->player2.hand.begin(), match.state->player2.hand.end(), handBefore[1]), 0)
                << c.name << ": the first of the two least valued went";
            EXPECT_EQ(std::count(match.state->player2.hand.begin(), match.state->player2.hand.end(), handBefore[2]), 1)
                << c.name;
        }
    }
}

TEST(AIController, ATokenGoesNextToTheNearestEnemy) {
    ComputerMatch match;
    auto controller = match.controller();
    match.unit("foe", Player::player1, {0, 0});
    match.unit("other", Player::player1, {8, 8});
    // Distances 3, 2 and 2 from the foe: the first of the nearest.
    EXPECT_EQ(controller->_selectBestTokenPlacement({{1, 2}, {2, 0}, {0, 2}}), Position(2, 0));
    // (0, 4) is 4 steps from the foe at (0, 0), while (6, 8) is 2 steps from the unit at (8, 8).
    // The smaller distance wins, whichever enemy it is measured to.
    EXPECT_EQ(controller->_selectBestTokenPlacement({{0, 4}, {6, 8}}), Position(6, 8)) << "near any enemy counts";

    // Against an opponent without units the choice is the controller's own roll, so it repeats
    // with the same generator.
    ComputerMatch lonely;
    const std::vector<Position> cells = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    std::vector<Position> first;
    std::vector<Position> second;
    auto one = lonely.controller();
    // Has the same seed as the first controller, so both lists agree only if the choice draws on
    // the controller's own generator and nothing shared between them.
    auto two = lonely.controller();
    for (int i = 0; i < 8; ++i) {
        first.push_back(one->_selectBestTokenPlacement(cells));
        second.push_back(two->_selectBestTokenPlacement(cells));
    }
    EXPECT_EQ(first, second);
    EXPECT_GT(std::count(first.begin(), first.end(), first.front()), 0);
    EXPECT_LT(std::count(first.begin(), first.end(), first.front()), 8) << "not always the same cell";
}

TEST(AIController, ANetworkedTurnTellsThePeerOfEachAbilityUsed) {
    ComputerMatch match;
    match.manager.registerTokenCards({impCard()});
    // card1 has the lowest priority, so it pays the discard cost and its id is what the first
    // message must carry.
    match.hand(3, {6, 1, 4});
    auto adept = match.adept({drawAbility({costOf("discard_card", 1)}), tokenAbility()});
    // From (4, 7) the free cell (4, 5) is 2 steps away and the adept's other three neighbours are
    // 4 each, so the token's place is decided without a tie.
    match.unit("foe", Player::player1, {4, 7});
    auto controller = match.controller();
    // The hand is the discard cost's fodder, not units to summon.
    controller->config.maxUnitsPerTurn = 0;
    std::vector<GameActionMessage> sent;
    // Set before the turn starts so that no action is missed. Messages are copied into sent and
    // can be examined after the turn has ended.
    controller->onAction = [&](const GameActionMessage& message) { sent.push_back(message); };
    runTask(controller->processTurn());

    // Stops the test here unless exactly two messages came, as the indexing below would otherwise
    // run past the end.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].action(), "activate_ability");
    EXPECT_EQ(sent[0].unitId(), adept->instanceId);
    EXPECT_EQ(sent[0].slotIndex(), 0);
    EXPECT_EQ(sent[0].position(), std::nullopt) << "no cell for an ability that places nothing";
    EXPECT_EQ(sent[0].cardId(), "card1") << "the discarded card";
    EXPECT_EQ(sent[1].action(), "activate_ability");
    EXPECT_EQ(sent[1].slotIndex(), 1);
    EXPECT_EQ(sent[1].position(), messagePosition(4, 5)) << "the free neighbour nearest the foe";
    EXPECT_EQ(sent[1].cardId(), std::nullopt);
    // The message alone would not prove that the token was placed, so the board is read as well.
    // An empty cell gives null, which has to be ruled out before the pointer is followed.
    const UnitPtr* imp = match.state->unitsByCell.get({4, 5});
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ((*imp)->card->id, "token_imp");
}

} // namespace
} // namespace zd::test
