/*
 * Puts the computer player through single battle turns on an open board and judges them by what it
 * logs, whom it hurts, how long it waits and what it tells the peer. BattleMatch holds the game
 * and the list of sent messages; units are added first, then a probe controller is made against
 * the same manager, then play runs one unit's turn and hands back the controller's log lines.
 * Tests that call the ability step directly capture the log themselves and set the turn manager's
 * current unit beforehand. A match must outlive its controller, whose message hook writes back
 * into it.
 */
#include "game/ai_controller.h"

#include "../core/systems/rule_test_units.h"
#include "../engine/engine_test_support.h"
#include "battle_test_units.h"
#include "game/core/systems/battle_ability_system.h"
#include "game/network/game_message.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "sleep_recording_controller.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd::test {
namespace {

using Lines = std::vector<std::string>;

// play cuts this prefix off, so the lines it returns are compared bare, while a test that reads a
// LogCapture itself must put the tag in front of the text it looks for.
const std::string kTag = "[AIController] ";

// A computer player whose waits are recorded and whose choosers are reachable.
class BattleProbe : public SleepRecordingController {
public:
    using AIController::_selectBestDebuffTarget;
    using AIController::_selectBestHealTarget;
    using AIController::_selectBestLineAoeDirection;
    using AIController::_selectDiscardForAbility;
    using AIController::_useBattleAbilityAI;
    using SleepRecordingController::SleepRecordingController;
};

// A match on the open standard board in the battle phase, player2 played by the computer.
struct BattleMatch {
    GameManager manager;
    // Points into the state the manager owns. It is set once in the constructor and would dangle
    // if the manager were given another state.
    GameState* state = nullptr;
    // Messages in the order the controller's hook received them; an empty list shows that nothing
    // was announced.
    std::vector<GameActionMessage> sent;

    // The state pointer is taken after initializeEngine has set the game up. Phase, player and
    // turn number are then written straight into the state, which puts the match in the middle of
    // a game without playing up to it.
    BattleMatch() {
        InitializeGameOptions options;
        options.mapJson = boardMap(std::vector<std::string>(15, std::string(15, '.')));
        initializeEngine(manager, options);
        state = manager.gameState.get();
        state->phase = GamePhase::battlePhase;
        state->currentPlayer = Player::player2;
        state->turnNumber = 5;
    }
    // The seed is fixed at 7, so a turn with random choices can be repeated. The step delay of 500
    // ms is the base of the waits expected below: 250 is half a step.
    std::unique_ptr<BattleProbe> controller(AIMode mode = AIMode::basic, AIPersonalityPtr personality = nullptr) {
        AIConfig config;
        config.mode = mode;
        config.stepDelayMs = 500;
        auto probe = std::make_unique<BattleProbe>(Player::player2, manager, SeededRandom(7), config, personality);
        // With a personality the mode is written once more after construction, so the mode asked
        // for is the one in force whatever the constructor made of the two.
        if (personality) {
            probe->config.mode = mode;
        }
        // The hook captures this match by address, so the match may not be moved or destroyed
        // while the controller can still act.
        probe->onAction = [this](const GameActionMessage& message) { sent.push_back(message); };
        return probe;
    }
    // The unit strikes with a plain "slash", so that the match offers it targets.
    UnitOnBoardPtr add(FighterSpec spec) {
        // The caller's hook is copied out before spec.card is overwritten, and the new hook runs
        // it after setting the attack. A test can therefore still change the whole card, the
        // attack included.
        const auto change = spec.card;
        spec.card = [change](CardModel& card) {
            card.stats->basicAttackManifests = {"slash"};
            if (change) {
                change(card);
            }
        };
        auto unit = fighter(*state, spec);
        // A champion must be known to its side's player state as well as stand on the board. The
        // looked-up state is used without a null check, so the owner has to be a side that has
        // one.
        if (spec.category == UnitCategory::champion && spec.owner) {
            state->playerStateOrNull(*spec.owner)->championUnit = unit;
        }
        // Vision is worked out again after each unit, so the last one added already counts for
        // both sides when the turn starts.
        state->calculateVisionForBothSides();
        return unit;
    }
    // The unit acts now; the computer's lines of its turn, without the tag.
    Lines play(AIController& controller, const UnitOnBoardPtr& unit) {
        // The turn manager must name this unit before the turn runs, since the test bypasses the
        // normal turn order that would have picked it.
        manager.turnManager->currentBattleUnit = unit;
        // The capture starts after the setup and ends with this call, so the result holds one turn
        // and nothing from adding units.
        LogCapture capture;
        runTask(controller.processBattleUnit(unit));
        Lines lines;
        for (const auto& line : capture.lines()) {
            // rfind with position 0 matches only at the start of the line. Lines of other parts of
            // the engine are dropped, and "[AIController] Attack successful!" becomes "Attack
            // successful!".
            if (line.rfind(kTag, 0) == 0) {
                lines.push_back(line.substr(kTag.size()));
            }
        }
        return lines;
    }
};

// Compares whole lines, so a text that is merely part of a logged line does not count.
bool has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// An ability whose worth is the given number: the evaluator reads a utility hint's priority.
CardEffect scoredAbility(double worth) {
    CardEffect ability;
    ability.trigger = "battle_ability";
    ability.effect = "apply_buff_self";
    ability.value_map = Json{{"name", "Focus"}, {"stats", {{"atk", 1}}}};
    // The priority turns up unchanged as the score in the log: 181 here gives "Battle ability
    // score: 181".
    ability.ai_hint = Json{{"intent", "utility"}, {"priority", worth}};
    return ability;
}

// Takes the place of a card hook already in the spec, and the given effects replace those of the
// card instead of joining them. The list is captured by value because the hook runs after this
// function has returned.
FighterSpec withEffects(FighterSpec spec, std::vector<CardEffect> effects) {
    spec.card = [effects](CardModel& card) { card.effects = effects; };
    return spec;
}

TEST(AIControllerBattle, SkipAndPassiveModesOnlyWait) {
    for (const AIMode mode : {AIMode::skip, AIMode::passive}) {
        SCOPED_TRACE(toString(mode));
        BattleMatch match;
        auto unit = match.add({"sentry", Player::player2, {7, 4}, 3});
        // The foe stands on the next cell, so the unit has someone to strike and its restraint
        // comes from the mode, not from a lack of targets.
        match.add({"foe", Player::player1, {7, 5}});
        auto controller = match.controller(mode);
        const Lines lines = match.play(*controller, unit);
        const std::string rule = "========================================";
        // The full list is compared, so a line about moving, abilities or attacks after the mode's
        // own line would fail the test.
        EXPECT_EQ(lines, (Lines{rule, "BATTLE PHASE - sentry's turn", rule,
                                mode == AIMode::skip ? "Skip mode - passing" : "Passive mode - waiting"}));
        // Skip waits half the 500 ms step, passive the whole of it.
        EXPECT_EQ(controller->sleeps, (std::vector<int64_t>{mode == AIMode::skip ? 250 : 500}));
        EXPECT_FALSE(unit->hasAttacked);
    }
}

TEST(AIControllerBattle, AnAllyFocusedSupportUnitNeverAttacks) {
    BattleMatch match;
    FighterSpec medic{"medic", Player::player2, {7, 4}, 3};
    medic.role = "support";
    // The preference for allies is what sets this unit apart; the expected log names both the
    // support role and the ally focus.
    medic.card = [](CardModel& card) { card.ai_tags->target_preference = std::vector<std::string>{"ally_unit"}; };
    auto unit = match.add(medic);
    auto foe = match.add({"foe", Player::player1, {7, 5}});
    // The move is marked as spent, so the turn comes down to ability or attack, with a foe in
    // reach on the next cell.
    unit->hasMoved = true;
    auto controller = match.controller();
    const Lines lines = match.play(*controller, unit);
    EXPECT_TRUE(has(lines, "Unit role: support, movement: aggressive"));
    EXPECT_TRUE(has(lines, "Ally-focused support unit - checking for battle ability first"));
    EXPECT_EQ(lines.back(), "medic's turn complete (ally-focused support)");
    EXPECT_FALSE(unit->hasAttacked);
    // The foe still has its full 10 hit points although the medic could have struck it for 3.
    EXPECT_EQ(foe->currentHp, 10);
}

TEST(AIControllerBattle, TheAbilityIsUsedOnlyWhenWorthMoreThanTheBestAttack) {
    struct Case {
        double worth;
        bool champion;
        bool used;
    };
    // A killable unit of threat 1 is worth 45 + 3; an enemy champion 180.
    for (const Case c : {Case{40, false, false}, Case{181, true, true}, Case{179, true, false}}) {
        // 40 loses to the killable unit's 48. The champion cases sit one point either side of 180,
        // so 181 uses the ability and 179 strikes, which pins the comparison to the exact score.
        SCOPED_TRACE(c.worth);
        BattleMatch match;
        auto unit = match.add(withEffects({"adept", Player::player2, {7, 4}, 3}, {scoredAbility(c.worth)}));
        // The last two numbers are 10 hit points at most and 2 at present, so the adept's attack
        // of 3 kills this foe.
        FighterSpec foe{"foe", Player::player1, {7, 5}, 0, 0, 10, 2};
        if (c.champion) {
            foe.category = UnitCategory::champion;
            // The champion is back at 10 hit points, which an attack of 3 does not take away, so
            // the game goes on after the strike.
            foe.currentHp = 10;
        }
        match.add(foe);
        auto controller = match.controller();
        const Lines lines = match.play(*controller, unit);
        const std::string best = c.champion ? "180" : "48";
        EXPECT_TRUE(has(lines, "Battle ability score: " + formatNumber(c.worth) + " vs best attack: " + best));
        EXPECT_EQ(has(lines, "adept used battle ability - turn complete"), c.used);
        // Together with the check above, this demands exactly one of the two: the ability or the
        // strike, never both in one turn.
        EXPECT_EQ(has(lines, "ATTACKING foe"), !c.used);
        EXPECT_TRUE(unit->hasAttacked) << "an ability use also ends the unit's strike";
    }
}

TEST(AIControllerBattle, AnAttackThatEndsTheGameEndsTheTurn) {
    BattleMatch match;
    auto unit = match.add({"assassin", Player::player2, {7, 4}, 20});
    // The king has 3 of 10 hit points against an attack of 20, and as a registered champion its
    // fall decides the game.
    match.add({"king", Player::player1, {7, 5}, 0, 0, 10, 3, UnitCategory::champion});
    auto controller = match.controller();
    const Lines lines = match.play(*controller, unit);
    // Guards the index below: with fewer than two lines, size() - 2 would wrap round to a huge
    // unsigned number.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Attack successful!");
    // The usual "turn complete" line must not follow, so this has to be the last one.
    EXPECT_EQ(lines.back(), "Attack ended the game!");
    EXPECT_TRUE(match.state->isGameOver());
    // One message only: the attack is still announced, and nothing is done or sent after the game
    // has ended.
    ASSERT_EQ(match.sent.size(), 1u);
    EXPECT_EQ(match.sent[0].toJson().value("action", ""), "attack");
}

TEST(AIControllerBattle, AFlankerStepsAwayAfterItsStrikeWhenTheEnemiesBesideItHitHard) {
    struct Case {
        int64_t neighbourAtk;
        int64_t hp;
        bool disengages;
    };
    // The first case leaves because of the guard's attack. The other two share a guard of 2 and
    // differ only in hit points, so the drop from 60 % to 40 % alone turns staying into leaving.
    for (const Case c : {Case{3, 10, true}, Case{2, 6, false}, Case{2, 4, true}}) {
        SCOPED_TRACE(std::to_string(c.neighbourAtk) + " at " + std::to_string(c.hp));
        BattleMatch match;
        FighterSpec raider{"raider", Player::player2, {7, 4}, 5, 0, 10, c.hp};
        raider.movement = "flanking";
        // A reach of 3 gives the raider cells to retreat to.
        raider.move = 3;
        auto unit = match.add(raider);
        // The victim has 1 hit point and dies from the strike. It no longer counts as a neighbour,
        // which leaves the guard as the one adjacent enemy the log speaks of.
        match.add({"victim", Player::player1, {7, 5}, 0, 0, 10, 1});
        match.add({"guard", Player::player1, {6, 4}, c.neighbourAtk, 0, 10});
        auto controller = match.controller();
        const Lines lines = match.play(*controller, unit);
        EXPECT_TRUE(has(lines, "ATTACKING victim"));
        EXPECT_EQ(has(lines, "raider attempting hit-and-run disengage..."), c.disengages);
        // The move is checked on the board too, so the log cannot claim a retreat that did not
        // happen, or hide one that did.
        EXPECT_EQ(unit->position != Position(7, 4), c.disengages);
        // The closing line is the same with and without a retreat, so it cannot be used to tell
        // them apart.
        EXPECT_EQ(lines.back(), "raider's turn complete (attacked)");
        if (c.neighbourAtk == 3) {
            EXPECT_TRUE(has(lines, "Disengage check: adjacent threat 3 / 10 HP = 30% — retreating"));
            EXPECT_TRUE(has(lines, "Disengage successful!"));
            // The size must hold before sent[1] is read, and the order matters: the strike is
            // announced first, the step away second.
            ASSERT_EQ(match.sent.size(), 2u) << "the attack and the move";
            EXPECT_EQ(match.sent[1].toJson().value("action", ""), "move");
        }
        if (c.hp == 4) {
            EXPECT_TRUE(has(lines, "Disengage check: low HP (40%) with 1 adjacent enemies — retreating"));
        }
    }
}

TEST(AIControllerBattle, AUnitOutOfReachMovesAndThenAttacks) {
    BattleMatch match;
    match.state->turnNumber = 3;
    auto unit = match.add({"charger", Player::player2, {7, 4}, 3});
    // Two columns away, the foe is out of reach from (7, 4) but adjacent after one step to (7, 5).
    // The empty braces leave the present hit points unset, so the foe starts with its full 10.
    auto foe = match.add({"foe", Player::player1, {7, 6}, 0, 0, 10, {}, UnitCategory::champion});
    auto controller = match.controller();
    const Lines lines = match.play(*controller, unit);
    EXPECT_TRUE(has(lines, "Attack targets in range: 0"));
    EXPECT_TRUE(has(lines, "MOVING from Position(7, 4) to Position(7, 5)"));
    EXPECT_TRUE(has(lines, "Move successful!"));
    EXPECT_TRUE(has(lines, "Attack targets after move: 1"));
    EXPECT_TRUE(has(lines, "ATTACKING foe after move"));
    EXPECT_EQ(lines.back(), "charger's turn complete");
    // 10 less the charger's attack of 3.
    EXPECT_EQ(foe->currentHp, 7);
    EXPECT_EQ(controller->sleeps, (std::vector<int64_t>{250, 250})) << "half before the move and before the attack";
    // The move must be the first of the two messages, since the peer could not follow a strike
    // made from a cell the unit has not reached.
    ASSERT_EQ(match.sent.size(), 2u);
    EXPECT_EQ(match.sent[0].toJson().value("action", ""), "move");
}

TEST(AIControllerBattle, AWalkThatIsRefusedEndsTheTurnWithoutAnAttack) {
    BattleMatch match;
    auto unit = match.add({"charger", Player::player2, {7, 4}, 3});
    match.add({"foe", Player::player1, {7, 6}, 0, 0, 10, {}, UnitCategory::champion});
    auto controller = match.controller();
    std::vector<Position> walked;
    // This hook stands in for the walk on the board. The coroutine reaches walked through the
    // lambda's capture, so both the stored lambda and the vector must live until the turn has
    // finished.
    controller->onMoveUnitAnimated = [&walked](std::shared_ptr<UnitOnBoard>,
                                               Position cell) -> QCoro::Task<std::optional<std::string>> {
        walked.push_back(cell);
        // A text in the optional means the walk was refused; the controller logs it after "Move
        // failed: ".
        co_return std::string("Another movement is in progress");
    };
    const Lines lines = match.play(*controller, unit);
    // One entry means the controller tried a single cell and did not look for another after the
    // refusal.
    EXPECT_EQ(walked, (std::vector<Position>{{7, 5}}));
    EXPECT_TRUE(has(lines, "Move failed: Another movement is in progress"));
    EXPECT_FALSE(has(lines, "Move successful!"));
    EXPECT_EQ(lines.back(), "charger's turn complete");
    // A refused walk is not announced, and no attack follows it although the planned cell was
    // beside the foe.
    EXPECT_TRUE(match.sent.empty());
}

TEST(AIControllerBattle, TheRandomModeMovesToAValidCellOrStays) {
    BattleMatch match;
    auto unit = match.add({"drifter", Player::player2, {7, 4}, 3});
    auto controller = match.controller(AIMode::random);
    match.manager.turnManager->currentBattleUnit = unit;
    // Asked for before the turn, because afterwards the cells would be counted from the unit's new
    // place. That is also why the current unit is set above, ahead of play doing the same.
    const std::vector<Position> valid = match.manager.getValidMovePositions(unit);
    const Lines lines = match.play(*controller, unit);
    const auto random = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& line) { return line.rfind("Random move: ", 0) == 0; });
    // Staying and moving are both right, and the test accepts either, so it does not depend on
    // what the seed happens to yield.
    if (random == lines.end()) {
        EXPECT_TRUE(has(lines, "Decided not to move"));
        EXPECT_EQ(unit->position, Position(7, 4));
    } else {
        EXPECT_NE(std::find(valid.begin(), valid.end(), unit->position), valid.end());
        // The logged cell must be the one the unit really stands on.
        EXPECT_EQ(*random, "Random move: " + unit->position.toString());
    }
}

TEST(AIControllerBattle, AVariableHealPaysForWhatIsMissingWithinTheFlowAtHand) {
    for (const int64_t flow : {10, 1}) {
        SCOPED_TRACE(flow);
        BattleMatch match;
        CardEffect heal;
        heal.trigger = "battle_ability";
        heal.effect = "heal_target";
        heal.target = "ally";
        EffectCost cost = costOf("pay_flow_variable", 1);
        // Each flow heals 2. With 5 hit points missing, 2 flow would heal just 4, so 3 are paid
        // for 6; that is also the upper limit. With 1 flow at hand the payment stops at 1 and
        // heals 2.
        cost.params = Json{{"min", 1}, {"max", 3}, {"scale_effect", 2}};
        heal.cost_config = cost;
        auto healer = match.add(withEffects({"priest", Player::player2, {7, 4}}, {heal}));
        match.add({"wounded", Player::player2, {7, 5}, 0, 0, 10, 5});
        match.state->player2.currentFlow = flow;
        auto controller = match.controller();
        match.manager.turnManager->currentBattleUnit = healer;
        LogCapture capture;
        // Calling the ability step directly leaves out the weighing against attacks, so the result
        // depends on cost and target alone.
        EXPECT_TRUE(runTask(controller->_useBattleAbilityAI(healer)));
        const int64_t paid = flow == 10 ? 3 : 1;
        const auto lines = capture.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), kTag + "  Heal target: wounded (5/10 HP)"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            kTag + "  Variable cost: " + std::to_string(paid) + " Flow -> Heal " +
                                std::to_string(paid * 2) + " HP (missing 5 HP)"),
                  lines.end());
        ASSERT_EQ(match.sent.size(), 1u);
        const Json message = match.sent[0].toJson();
        EXPECT_EQ(message.value("action", ""), "battle_ability");
        // For this action card_index carries the flow paid, not a place in the hand. The default
        // of 0 makes a missing field fail, since 3 or 1 is expected.
        EXPECT_EQ(message.value("card_index", int64_t{0}), paid);
    }
}

TEST(AIControllerBattle, AbilitiesWithoutAnAffordableCostOrATargetAreNotUsed) {
    BattleMatch match;
    CardEffect discarding = scoredAbility(50);
    discarding.cost = Json{{"type", "discard_card"}, {"count", 1}};
    auto seer = match.add(withEffects({"seer", Player::player2, {7, 4}}, {discarding}));
    // A single card does not cover a discard of 1 here: the hand counts as too small, and the
    // ability is given up.
    match.state->player2.hand = {engineCard("spare")};
    auto controller = match.controller();
    match.manager.turnManager->currentBattleUnit = seer;
    {
        // Each use gets its own block and capture, so a line logged by one unit cannot satisfy the
        // check for the next.
        LogCapture capture;
        EXPECT_FALSE(runTask(controller->_useBattleAbilityAI(seer)));
        EXPECT_TRUE(capture.contains(kTag + "  Cannot afford discard cost (hand too small)"));
    }

    // A line that reaches only friends is aimed nowhere.
    CardEffect wave;
    wave.trigger = "battle_ability";
    wave.effect = "line_aoe_damage";
    wave.target = "direction";
    // A length of 2 means that from (3, 3) the line upward covers (2, 3), where the friend is put,
    // and (1, 3).
    wave.value_map = Json{{"damage", 3}, {"line_length", 2}};
    auto pyro = match.add(withEffects({"pyro", Player::player2, {3, 3}}, {wave}));
    match.add({"friend", Player::player2, {2, 3}});
    match.manager.turnManager->currentBattleUnit = pyro;
    const BattleAbility ability = *BattleAbilitySystem::getBattleAbility(*pyro);
    // Hitting a friend is not worth a direction, and with no enemy on the board yet the answer is
    // empty.
    EXPECT_EQ(controller->_selectBestLineAoeDirection(*pyro, ability), std::nullopt);
    {
        LogCapture capture;
        EXPECT_FALSE(runTask(controller->_useBattleAbilityAI(pyro)));
        EXPECT_TRUE(capture.contains(kTag + "  No valid target for battle ability"));
    }
    // Written without a target kind, a line still needs a direction worth taking.
    CardEffect bare = wave;
    bare.target.reset();
    // The torch at (3, 1) has the pyro two cells along its row, again a friend, so this line too
    // finds nothing worth hitting.
    auto torch = match.add(withEffects({"torch", Player::player2, {3, 1}}, {bare}));
    match.manager.turnManager->currentBattleUnit = torch;
    {
        LogCapture capture;
        EXPECT_FALSE(runTask(controller->_useBattleAbilityAI(torch)));
        EXPECT_TRUE(capture.contains(kTag + "  No valid target for battle ability"));
        // The refusal must come before the use is logged; a line without a direction may not be
        // started and then dropped.
        EXPECT_FALSE(capture.contains(kTag + "  USING BATTLE ABILITY: line_aoe_damage"));
    }
    // An enemy in a line draws the aim there, past a friend elsewhere.
    match.add({"target", Player::player1, {3, 5}, 0, 0, 10, 2});
    // The target is two cells to the right, within the length of 2. The answer is the neighbouring
    // cell in that direction, (3, 4), not the cell of the target at (3, 5).
    EXPECT_EQ(controller->_selectBestLineAoeDirection(*pyro, ability), Position(3, 4));
}

TEST(AIControllerBattle, TheChoosersPickTheNeediestTheMostDangerousAndTheLeastValued) {
    BattleMatch match;
    auto controller = match.controller();
    auto scratched = match.add({"scratched", Player::player2, {1, 1}, 0, 0, 10, 7});
    auto bleeding = match.add({"bleeding", Player::player2, {1, 2}, 0, 0, 10, 3});
    auto whole = match.add({"whole", Player::player2, {1, 3}, 0, 0, 10, 9});
    auto regent = match.add({"regent", Player::player2, {1, 4}, 0, 0, 10, 7, UnitCategory::champion});
    auto stranger = match.add({"stranger", Player::player1, {9, 9}, 0, 0, 10, 1});
    EXPECT_EQ(controller->_selectBestHealTarget({}, Player::player2), nullptr);
    EXPECT_EQ(controller->_selectBestHealTarget({whole}, Player::player2), nullptr) << "90 % is healthy enough";
    // Need is measured as a share of hit points: 30 % comes before 70 %.
    EXPECT_EQ(controller->_selectBestHealTarget({scratched, bleeding}, Player::player2), bleeding);
    EXPECT_EQ(controller->_selectBestHealTarget({bleeding, regent}, Player::player2), regent)
        << "a champion at 70 % counts as 20 %";
    // The stranger is worse off at 10 % but belongs to player1, so the side filter passes it over.
    // Without a side, as in the next check, it wins.
    EXPECT_EQ(controller->_selectBestHealTarget({stranger, scratched}, Player::player2), scratched);
    EXPECT_EQ(controller->_selectBestHealTarget({stranger, scratched}, std::nullopt), stranger);

    // The 6 at the end is the threat. Brute and menace share it, which makes the list order decide
    // between them.
    auto brute =
        match.add({"brute", Player::player1, {9, 1}, 0, 0, 10, {}, UnitCategory::unit, "attacker", "aggressive", 6});
    auto menace =
        match.add({"menace", Player::player1, {9, 2}, 0, 0, 10, {}, UnitCategory::unit, "attacker", "aggressive", 6});
    auto king = match.add({"king", Player::player1, {9, 3}, 0, 0, 10, {}, UnitCategory::champion});
    EXPECT_EQ(controller->_selectBestDebuffTarget({}), nullptr);
    EXPECT_EQ(controller->_selectBestDebuffTarget({brute, menace}), brute) << "the earlier of equal threats";
    // A champion comes before a threat of 6, even when it stands last in the list.
    EXPECT_EQ(controller->_selectBestDebuffTarget({stranger, brute, king}), king);

    const auto card = [](const std::string& id, int64_t priority) {
        return engineCard(id, "unit", 10, [priority](CardModel& c) {
            c.ai_tags = AITags{};
            c.ai_tags->priority = priority;
        });
    };
    EXPECT_EQ(controller->_selectDiscardForAbility({}), nullptr);
    const auto cheap = card("cheap", 2);
    // Two cards share the lowest priority of 2 and the earlier is given up. The comparison is by
    // pointer, so the very card passed in must come back.
    EXPECT_EQ(controller->_selectDiscardForAbility({card("dear", 8), cheap, card("also_cheap", 2)}), cheap);
}

} // namespace
} // namespace zd::test
