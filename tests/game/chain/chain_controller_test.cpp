/*
 * Drives ChainController through game events such as summons, spells, attacks, deaths and turn
 * ends, and checks which card effects it links into a chain and how that chain resolves. A test
 * places units on a board, sends an event, then reads what was recorded: opened windows, resolved
 * links and log lines. The fixture swaps the controller's link resolver for a recorder that
 * answers from a map, so chain order, negation and damage prevention are tested apart from what
 * the effects do. Answers have to be in that map before the event is sent, because the chain
 * resolves while the event runs. Tests that need the real resolver remove the recorder or build a
 * controller of their own.
 */
#include "game/chain/chain_controller.h"

#include "game/chain/effect_parser.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/test_board.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zd {

// Stands in zd and not in the unnamed namespace below, since a type of the same name in there
// would be a different type and a friend declaration in zd would not match it.
struct ChainControllerTestPeer {
    static void setLinkResolver(ChainController& controller,
                                std::function<EffectResolutionResult(const ChainLink&, GameState&)> resolver) {
        // Passing nullptr stores an empty function, which puts the controller back on its own
        // resolver; the unknown-action test relies on this.
        controller._linkResolverOverride = std::move(resolver);
    }
};

namespace {

// Leaves target unset unless one is given, so a test that omits it gets links without a target
// unit. The action key later shows up in the effect name in title form: "gain_gold" on card
// "plain" reads "plain - Gain Gold".
CardEffect cardEffect(const std::string& trigger, const std::string& action,
                      std::optional<std::string> target = std::nullopt) {
    CardEffect effect;
    effect.trigger = trigger;
    effect.effect = action;
    effect.target = std::move(target);
    return effect;
}

// The member order matters. The controller holds a raw pointer into state, so state is declared
// first and destroyed after it, and chain is a reference into controller, so it has to follow
// controller.
class ChainControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = test::openBoard(15);
        // Only a raw pointer is handed over; the fixture keeps ownership of the board for the
        // whole test.
        controller.setGameState(state.get());
        // Keeping the window pointers lets a test inspect a window after the event has ended and
        // currentWindow is already empty.
        chain.onWindowOpened = [this](const ResponseWindowPtr& window) { windows.push_back(window); };
        // Every link the chain carries out, by effect name, with what the test wants it to answer.
        ChainControllerTestPeer::setLinkResolver(controller, [this](const ChainLink& link, GameState&) {
            // Recorded on entry, so a link that the controller skips as negated leaves no entry
            // here. The order of this list is the order of resolution.
            resolved.push_back(link.effect->name);
            // Stores a copy, so link number, player, target and context can still be read once the
            // chain is gone.
            resolvedLinks.push_back(link);
            // Uses find because operator[] would insert an empty answer, and a link without an
            // answer must succeed with no data at all.
            auto answer = answers.find(link.effect->name);
            if (answer == answers.end()) {
                return EffectResolutionResult::succeeded("done");
            }
            // The second argument is the result data in which the controller looks for
            // negatedEffect, preventDamage and reduceDamage.
            return EffectResolutionResult::succeeded("done", answer->second);
        });
    }

    // A unit whose card carries the given effects; the effect names read "<id> - <Action>".
    UnitOnBoardPtr unit(const std::string& id, std::optional<Player> owner, Position cell,
                        std::vector<CardEffect> effects = {}, UnitCategory category = UnitCategory::unit) {
        // The card lambda captures id and effects by reference, which holds as long as place runs
        // it before this function returns.
        return test::place(*state, {.id = id,
                                    .owner = owner,
                                    .position = cell,
                                    .card =
                                        [&](CardModel& card) {
                                            // The id doubles as the card name, which is why effect
                                            // names, answer keys and log lines in the tests all
                                            // begin with the unit id.
                                            card.name = id;
                                            card.effects = effects;
                                        },
                                    .options = UnitOptions{}.withCategory(category)});
    }

    // Compares whole lines, so the indentation inside a message counts. It searches everything
    // captured since the last clear and says nothing about the order in which lines were written.
    bool logged(const std::string& line) const {
        const auto& lines = capture.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    LogCapture capture;
    std::unique_ptr<GameState> state;
    ChainController controller;
    ChainManager& chain = controller.chainManager;
    std::vector<ResponseWindowPtr> windows;
    std::vector<std::string> resolved;
    std::vector<ChainLink> resolvedLinks;
    // Keyed by effect name, so two units with the same id and action would share one answer.
    std::map<std::string, ContextMap> answers;
};

// The units live on the fixture's board, but idle was given no state, so even the guard-like
// "when_attacked" effect of foe must stay silent.
TEST_F(ChainControllerTest, WithoutAGameStateEveryEventIsANoOp) {
    ChainController idle;
    auto champion = unit("champion", Player::player1, Position(1, 1), {}, UnitCategory::champion);
    auto foe = unit("foe", Player::player2, Position(1, 2), {cardEffect("when_attacked", "reduce_damage")});
    // Drops whatever placing the units may have logged, so that the empty check below covers the
    // idle controller's calls alone.
    capture.clear();
    test::runTask(idle.onSpellCast(champion->card, Player::player1));
    test::runTask(idle.onUnitSummoned(foe, foe->card));
    test::runTask(idle.onUnitDied(foe, champion));
    test::runTask(idle.onEndOfTurn(Player::player1));
    // The two events with a result answer false, which means that no damage was prevented.
    EXPECT_FALSE(test::runTask(idle.onAttackDeclared(champion, foe)));
    EXPECT_FALSE(test::runTask(idle.onChampionDamage(champion, 5, foe)));
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_FALSE(idle.chainManager.currentWindow);
}

// Each event still logs that it happened and that it found no trigger, so a silent return would
// fail here just as an opened window would.
TEST_F(ChainControllerTest, AnEventWithNothingToTriggerOpensNoWindow) {
    auto plain = unit("plain", Player::player1, Position(2, 2));
    test::runTask(controller.onUnitSummoned(plain, plain->card));
    test::runTask(controller.onSpellCast(plain->card, Player::player1));
    test::runTask(controller.onEndOfTurn(Player::player1));
    // The second argument is the owner of the socket, logged in the short form P2, while the spell
    // line above it spells out "Player 1".
    test::runTask(controller.onZerithSocketDestroyed(plain->card, Player::player2, Player::player1));
    EXPECT_TRUE(windows.empty());
    EXPECT_FALSE(chain.currentWindow);
    EXPECT_TRUE(chain.chainHistory.empty());
    EXPECT_TRUE(logged("[ChainController] Unit summoned: plain at " + Position(2, 2).toString()));
    EXPECT_TRUE(logged("[ChainController] No triggers for summon"));
    EXPECT_TRUE(logged("[ChainController] Spell cast: plain by Player 1"));
    EXPECT_TRUE(logged("[ChainController] No triggers for spell"));
    EXPECT_TRUE(logged("[ChainController] No end of turn triggers"));
    EXPECT_TRUE(logged("[ChainController] Zerith socket destroyed: plain (owner: P2)"));
    EXPECT_TRUE(logged("[ChainController] No triggers for zerith socket destruction"));
}

// The summoned unit's own trigger becomes link 1 and the watchers follow as links 2 and 3 in the
// order they were placed. Resolution runs 3, 2, 1, so the herald's rally comes last.
TEST_F(ChainControllerTest, AChainOfThreeLinksResolvesNewestFirstAndClosesItsWindow) {
    unit("watcher_a", Player::player1, Position(5, 5), {cardEffect("when_opponent_summons", "gain_gold")});
    unit("watcher_b", Player::player1, Position(5, 6), {cardEffect("when_opponent_summons", "draw_cards")});
    auto summoned = unit("herald", Player::player1, Position(6, 6), {cardEffect("on_summon", "rally")});

    test::runTask(controller.onUnitSummoned(summoned, summoned->card));

    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->trigger, ResponseTrigger::summon);
    ASSERT_TRUE(windows[0]->chain);
    // The window keeps its chain after closing, so the link count can still be checked here.
    EXPECT_EQ(windows[0]->chain->links.size(), 3u);
    EXPECT_EQ(resolved,
              (std::vector<std::string>{"watcher_b - Draw Cards", "watcher_a - Gain Gold", "herald - Rally"}));
    EXPECT_EQ(resolvedLinks[0].linkNumber, 3);
    EXPECT_EQ(resolvedLinks[2].linkNumber, 1);
    EXPECT_FALSE(chain.currentWindow);
    // The controller resolves its chains itself and keeps no history of them.
    EXPECT_TRUE(chain.chainHistory.empty());
    EXPECT_FALSE(controller.pendingSummon);
    EXPECT_TRUE(logged("[ChainController] Found on_summon trigger for summoned unit: herald - Rally"));
    EXPECT_TRUE(logged("[ChainController] Found when_opponent_summons reaction from: watcher_a"));
    EXPECT_TRUE(logged("[ChainController] Auto-resolving chain with 3 mandatory trigger(s):"));
    EXPECT_TRUE(logged("[ChainController] === _resolveChain: Resolving chain with 3 links ==="));
    EXPECT_TRUE(logged("[ChainController]   Resolving link: watcher_b - Draw Cards (action: draw_cards)"));
    EXPECT_TRUE(logged("[ChainController]   Chain resolution complete. _lastChainPreventedDamage = false"));
}

TEST_F(ChainControllerTest, TheTurnPlayersTriggersAreLinkedFirstAndResolveLast) {
    // Has to be set before the event, because triggers are split into turn player and opponent
    // when they are added to the chain. Other tests rely on player1 being the turn player.
    state->currentPlayer = Player::player2;
    // The two sides are placed alternately, so the expected order shows the grouping by player
    // and, within a group, the kept placement order.
    unit("blue_a", Player::player1, Position(1, 1), {cardEffect("when_opponent_summons", "gain_gold")});
    unit("red_a", Player::player2, Position(9, 1), {cardEffect("when_opponent_summons", "gain_gold")});
    unit("blue_b", Player::player1, Position(1, 2), {cardEffect("when_opponent_summons", "gain_gold")});
    unit("red_b", Player::player2, Position(9, 2), {cardEffect("when_opponent_summons", "gain_gold")});
    auto summoned = unit("arrival", Player::player1, Position(4, 4));

    test::runTask(controller.onUnitSummoned(summoned, summoned->card));

    // Links: red_a 1, red_b 2 (turn player), blue_a 3, blue_b 4; newest first.
    EXPECT_EQ(resolved, (std::vector<std::string>{"blue_b - Gain Gold", "blue_a - Gain Gold", "red_b - Gain Gold",
                                                  "red_a - Gain Gold"}));
    ASSERT_EQ(resolvedLinks.size(), 4u);
    EXPECT_EQ(resolvedLinks[0].linkNumber, 4);
    EXPECT_EQ(resolvedLinks[0].player, Player::player1);
    EXPECT_EQ(resolvedLinks[3].player, Player::player2);
    EXPECT_TRUE(logged("[ChainController] _addMandatoryTriggersToChain: 4 triggers, turnPlayer=P2"));
    EXPECT_TRUE(logged("[ChainController]   Turn player triggers: 2"));
    EXPECT_TRUE(logged("[ChainController]   Adding opponent trigger: blue_a - Gain Gold"));
}

// first, second and third become links 1, 2 and 3. Link 3 resolves first and its answer marks link
// 2, which is skipped; link 1 is not touched and still resolves.
TEST_F(ChainControllerTest, ANegatingLinkCancelsOnlyTheLinkJustBelowIt) {
    unit("first", Player::player1, Position(5, 5), {cardEffect("when_opponent_summons", "gain_gold")});
    unit("second", Player::player1, Position(5, 6), {cardEffect("when_opponent_summons", "gain_gold")});
    unit("third", Player::player1, Position(5, 7), {cardEffect("when_opponent_summons", "negate_effect")});
    auto summoned = unit("arrival", Player::player2, Position(8, 8));
    // The negation comes from this answer and not from the "negate_effect" key, since the recorder
    // stands in for the code that would carry out the action.
    answers["third - Negate Effect"] = ContextMap{{"negatedEffect", true}};

    test::runTask(controller.onUnitSummoned(summoned, summoned->card));

    // Two entries for three links: the skipped link does not reach the resolver.
    EXPECT_EQ(resolved, (std::vector<std::string>{"third - Negate Effect", "first - Gain Gold"}));
    EXPECT_TRUE(logged("[ChainController] second - Gain Gold was negated by third - Negate Effect"));
    EXPECT_TRUE(logged("[ChainController]     Chain link 2 was negated - skipping"));
}

// Link 2 answers with a text in place of a boolean, so link 1 still runs. Link 1 then answers with
// a real true, but no link lies below it.
TEST_F(ChainControllerTest, NegationByTheFirstLinkOrAFalseFlagCancelsNothing) {
    unit("first", Player::player1, Position(5, 5), {cardEffect("when_opponent_summons", "negate_effect")});
    unit("second", Player::player1, Position(5, 6), {cardEffect("when_opponent_summons", "negate_spell")});
    auto summoned = unit("arrival", Player::player2, Position(8, 8));
    answers["first - Negate Effect"] = ContextMap{{"negatedEffect", true}};
    // Only the value true negates: not a text, not false.
    answers["second - Negate Spell"] = ContextMap{{"negatedEffect", std::string("true")}};

    test::runTask(controller.onUnitSummoned(summoned, summoned->card));

    EXPECT_EQ(resolved, (std::vector<std::string>{"second - Negate Spell", "first - Negate Effect"}));
}

// Here odd is link 1 and plain is link 2, so plain resolves before the unknown action comes up.
// The recorder is off and resolved stays empty, which is why everything is checked through the
// log.
TEST_F(ChainControllerTest, AnUnknownActionKeyIsLoggedAndSkippedWhileTheRestOfTheChainResolves) {
    // The real resolver this time.
    ChainControllerTestPeer::setLinkResolver(controller, nullptr);
    unit("odd", Player::player1, Position(5, 5), {cardEffect("when_opponent_summons", "summon_dragon")});
    unit("plain", Player::player1, Position(5, 6), {cardEffect("when_opponent_summons", "gain_gold")});
    auto summoned = unit("arrival", Player::player2, Position(8, 8));

    test::runTask(controller.onUnitSummoned(summoned, summoned->card));

    EXPECT_TRUE(logged("[ChainController] [EffectResolver] WARNING: No handler for effect action: summon_dragon"));
    // An action without a handler gives a failed result with a message; the chain carries on to
    // its end and the window closes as usual.
    EXPECT_TRUE(logged("[ChainController]     Result: success=false, message=\"Effect fizzled: Unknown effect "
                       "action: summon_dragon\""));
    EXPECT_TRUE(logged("[ChainController] [EffectResolver] Resolving: odd - Summon Dragon (action: summon_dragon)"));
    // The older link came up after the unknown one.
    EXPECT_TRUE(logged("[ChainController] [EffectResolver] Resolving: plain - Gain Gold (action: gain_gold)"));
    EXPECT_FALSE(chain.currentWindow);
}

// A prevention needs preventDamage to be true, but a reduction counts as soon as reduceDamage
// holds a number, whatever its size.
TEST_F(ChainControllerTest, AnAttackIsPreventedByAnyPreventionOrReductionOfItsChain) {
    auto attacker = unit("raider", Player::player2, Position(7, 8));
    auto defender =
        unit("guard", Player::player1, Position(7, 7), {cardEffect("when_attacked", "prevent_damage", "self")});
    // Sight must be worked out after the units are placed. An attack from a cell the defender's
    // player can't see opens no window, and every case would then return false.
    state->calculateVision(Player::player1);
    ASSERT_TRUE(state->isVisibleTo(attacker->position, Player::player1));

    // An empty data field means that the resolver answers without any result data, which differs
    // from data that holds a false or empty value.
    struct Case {
        const char* label;
        std::optional<ContextMap> data;
        bool prevented;
    };
    // The first three cases set the flag and the last three must not, so the fourth also shows
    // that a prevention does not carry over from the attack before it. The reduction by 0 still
    // counts as prevented.
    const std::vector<Case> cases = {
        {"prevent", ContextMap{{"preventDamage", true}}, true},
        {"reduce by 2", ContextMap{{"reduceDamage", int64_t{2}}}, true},
        {"reduce by 0", ContextMap{{"reduceDamage", int64_t{0}}}, true},
        {"reduce nothing", ContextMap{{"reduceDamage", std::monostate{}}}, false},
        {"prevent false", ContextMap{{"preventDamage", false}}, false},
        {"no data", std::nullopt, false},
    };
    for (const Case& c : cases) {
        if (c.data) {
            answers["guard - Prevent Damage"] = *c.data;
        } else {
            // Removes the answer left by the previous case, which would otherwise be given again.
            answers.clear();
        }
        // The link list grows from round to round, and the size check below expects the single
        // link of this attack.
        resolvedLinks.clear();
        EXPECT_EQ(test::runTask(controller.onAttackDeclared(attacker, defender)), c.prevented) << c.label;
        // The returned value and the stored flag must agree, since callers can read either of them
        // after the attack.
        EXPECT_EQ(controller.lastChainPreventedDamage(), c.prevented) << c.label;
        ASSERT_EQ(resolvedLinks.size(), 1u) << c.label;
        // A "self" target gives the link its source unit.
        EXPECT_EQ(resolvedLinks[0].targetUnit, defender) << c.label;
        ASSERT_TRUE(resolvedLinks[0].contextData) << c.label;
        EXPECT_EQ(*contextGet<std::shared_ptr<UnitOnBoard>>(*resolvedLinks[0].contextData, "attacker"), attacker);
    }
    // The capture spans all six rounds, so the lines checked from here on may come from any of
    // them; the ones reporting a prevention stem from the first three.
    EXPECT_TRUE(logged("[ChainController] === onAttackDeclared: raider \u2192 guard ==="));
    EXPECT_TRUE(logged("[ChainController]   Collected 1 attack triggers"));
    EXPECT_TRUE(logged("[ChainController]     >>> Setting _lastChainPreventedDamage = TRUE (effect prevented/reduced "
                       "damage)"));
    EXPECT_TRUE(logged("[ChainController]   onAttackDeclared complete. Returning _lastChainPreventedDamage = true"));
}

// Five effects are on offer and two are linked: "thorns" and "counter_damage" are left out by
// their action, and "on_summon" does not match an attack.
TEST_F(ChainControllerTest, AttackTriggersComeFromTheDefenderThenTheAttackerWithoutThornsOrCounters) {
    auto attacker = unit("raider", Player::player2, Position(7, 8),
                         {cardEffect("on_attack", "gain_gold"), cardEffect("on_attack", "thorns")});
    auto defender = unit("guard", Player::player1, Position(7, 7),
                         {cardEffect("when_attacked", "apply_shield", "ally_unit"),
                          cardEffect("when_attacked", "counter_damage"), cardEffect("on_summon", "rally")});
    state->calculateVision(Player::player1);

    // The shield link resolves, but its default answer carries no prevention data, so the attack
    // is not counted as prevented.
    EXPECT_FALSE(test::runTask(controller.onAttackDeclared(attacker, defender)));

    // Links: guard 1, raider 2 (turn player player1 owns guard); newest first.
    EXPECT_EQ(resolved, (std::vector<std::string>{"raider - Gain Gold", "guard - Apply Shield"}));
    // Any target other than "self" leaves the link without one.
    EXPECT_EQ(resolvedLinks[1].targetUnit, nullptr);
}

// Two separate reasons stop the chain: the first target has no owner, and the second attack starts
// at a cell the defender's player can't see. The observer is called in both cases, so it must run
// before either early return.
TEST_F(ChainControllerTest, AnAttackOnANeutralOrFromAHiddenCellSetsNothingOffButTheObserverHearsOfIt) {
    int observed = 0;
    controller.onAttackObserver = [&](const auto&, const auto&) { ++observed; };
    auto attacker = unit("raider", Player::player2, Position(14, 14), {cardEffect("on_attack", "gain_gold")});
    auto neutral = unit("beast", std::nullopt, Position(13, 14), {cardEffect("when_attacked", "reduce_damage")});
    auto defender = unit("guard", Player::player1, Position(0, 0), {cardEffect("when_attacked", "reduce_damage")});
    // Would turn the result true if the guard's link ever resolved, so the false result below
    // means something.
    answers["guard - Reduce Damage"] = ContextMap{{"reduceDamage", int64_t{1}}};
    state->calculateVision(Player::player1);
    ASSERT_FALSE(state->isVisibleTo(attacker->position, Player::player1));

    EXPECT_FALSE(test::runTask(controller.onAttackDeclared(attacker, neutral)));
    EXPECT_FALSE(test::runTask(controller.onAttackDeclared(attacker, defender)));

    EXPECT_EQ(observed, 2);
    EXPECT_TRUE(windows.empty());
    EXPECT_TRUE(resolved.empty());
    EXPECT_TRUE(logged("[ChainController]   Attack from hidden unit - no response window, returning false"));
}

// The second target has no triggers, so no chain runs that could lower the flag. It therefore has
// to be reset when the attack is declared and not when a chain resolves.
TEST_F(ChainControllerTest, ADeclaredAttackClearsAnEarlierPrevention) {
    auto attacker = unit("raider", Player::player2, Position(7, 8));
    auto defender = unit("guard", Player::player1, Position(7, 7), {cardEffect("when_attacked", "prevent_damage")});
    auto plain = unit("plain", Player::player1, Position(7, 6));
    state->calculateVision(Player::player1);
    answers["guard - Prevent Damage"] = ContextMap{{"preventDamage", true}};
    ASSERT_TRUE(test::runTask(controller.onAttackDeclared(attacker, defender)));

    EXPECT_FALSE(test::runTask(controller.onAttackDeclared(attacker, plain)));
    EXPECT_FALSE(controller.lastChainPreventedDamage());
    // Confirms that the second attack ended for lack of triggers and not because the attacker was
    // hidden.
    EXPECT_TRUE(logged("[ChainController]   No triggers for attack, returning false"));
}

// The unit category decides, not the name: soldier has the default category and returns false
// before anything is logged, while the champion is logged and then found to have no triggers.
TEST_F(ChainControllerTest, ChampionDamageIsAskedOnlyForChampions) {
    auto champion = unit("champion", Player::player1, Position(1, 1), {}, UnitCategory::champion);
    auto soldier = unit("soldier", Player::player1, Position(1, 2));
    auto source = unit("raider", Player::player2, Position(2, 2));

    EXPECT_FALSE(test::runTask(controller.onChampionDamage(soldier, 4, source)));
    EXPECT_FALSE(logged("[ChainController] Champion damage: soldier would take 4 damage"));

    EXPECT_FALSE(test::runTask(controller.onChampionDamage(champion, 4, source)));
    EXPECT_TRUE(logged("[ChainController] Champion damage: champion would take 4 damage"));
    EXPECT_TRUE(logged("[ChainController] No triggers for champion damage"));
}

TEST_F(ChainControllerTest, SpellTriggersComeFromTheCastersLivingUnitsAndHonourTheCostCondition) {
    CardEffect costly = cardEffect("on_cast", "gain_gold");
    // The condition is a JSON string on the effect; the controller compares the spell's cost with
    // 3 when it collects triggers, so a failed condition keeps the link out of the chain.
    costly.condition = Json("spell_cost_3_or_more");
    unit("adept", Player::player1, Position(3, 3), {cardEffect("on_cast", "draw_cards")});
    unit("sage", Player::player1, Position(3, 4), {costly});
    unit("rival", Player::player2, Position(9, 9), {cardEffect("on_cast", "draw_cards")});
    auto fallen = unit("fallen", Player::player1, Position(3, 5), {cardEffect("on_cast", "draw_cards")});
    // The unit stays on the board with no health, so this checks the controller's own test for
    // living units and not the removal of dead ones.
    fallen->currentHp = 0;

    auto cheap = std::make_shared<CardModel>();
    cheap->id = "spark";
    cheap->name = "Spark";
    cheap->type = "spell";
    // Cost 2 fails the condition and leaves adept alone; the copy further down costs exactly 3 and
    // passes, which pins the limit as inclusive.
    cheap->cost = 2;
    test::runTask(controller.onSpellCast(cheap, Player::player1));

    EXPECT_EQ(resolved, std::vector<std::string>{"adept - Draw Cards"});
    EXPECT_TRUE(logged("[ChainController] on_cast condition not met: Spark costs 2 (need 3+)"));
    EXPECT_TRUE(logged("[ChainController] Found on_cast trigger from adept: draw_cards"));
    ASSERT_EQ(resolvedLinks.size(), 1u);
    ASSERT_TRUE(resolvedLinks[0].contextData);
    // Compares pointers, so the context must hold the very card object that was cast and not a
    // copy of it.
    EXPECT_EQ(*contextGet<CardModelPtr>(*resolvedLinks[0].contextData, "spell"), cheap);
    EXPECT_EQ(*contextGet<Player>(*resolvedLinks[0].contextData, "caster"), Player::player1);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->trigger, ResponseTrigger::spell);

    // A copy keeps the first card unchanged, as the link recorded earlier still points to it.
    auto dear = std::make_shared<CardModel>(*cheap);
    dear->cost = 3;
    // Clears the names alone; windows and resolvedLinks still hold the first cast and are not read
    // again.
    resolved.clear();
    test::runTask(controller.onSpellCast(dear, Player::player1));
    // sage is placed after adept, so it becomes link 2 and resolves first.
    EXPECT_EQ(resolved, (std::vector<std::string>{"sage - Gain Gold", "adept - Draw Cards"}));
}

// Both "on_death" and "when_destroyed" count as death triggers. The heal becomes link 1 and the
// gold link 2, following the card's own order, so the gold resolves first.
TEST_F(ChainControllerTest, DeathTriggersCarryTheDeadUnitAndItsKiller) {
    // The death handling of combat settles "damage_killer" itself: the chain leaves it alone.
    auto dead = unit("martyr", Player::player1, Position(4, 4),
                     {cardEffect("on_death", "damage_killer"), cardEffect("on_death", "heal_all_allies"),
                      cardEffect("when_destroyed", "gain_gold"), cardEffect("on_summon", "rally")});
    // Set before the event because the context carries the attack value as a number of its own,
    // next to the pointer to the dead unit.
    dead->atk = 6;
    auto killer = unit("slayer", Player::player2, Position(4, 5));

    test::runTask(controller.onUnitDied(dead, killer));

    EXPECT_EQ(resolved, (std::vector<std::string>{"martyr - Gain Gold", "martyr - Heal All Allies"}));
    ASSERT_EQ(resolvedLinks.size(), 2u);
    ASSERT_TRUE(resolvedLinks[1].contextData);
    // Refers into resolvedLinks, so it holds only while that list is not changed. Index 1 is the
    // heal, the link that resolved last.
    const ContextMap& context = *resolvedLinks[1].contextData;
    EXPECT_EQ(*contextGet<std::shared_ptr<UnitOnBoard>>(context, "killerUnit"), killer);
    EXPECT_EQ(*contextGet<std::shared_ptr<UnitOnBoard>>(context, "deadUnit"), dead);
    EXPECT_EQ(*contextGet<int64_t>(context, "deadUnitAtk"), 6);
    EXPECT_TRUE(logged("[ChainController] Unit died: martyr (killed by slayer)"));
    // at() throws if no window was opened, where [] on an empty vector would be undefined
    // behaviour.
    EXPECT_EQ(windows.at(0)->trigger, ResponseTrigger::death);
}

// All three units carry the same effect, so what separates them is the owner for rival and the
// missing health for fallen.
TEST_F(ChainControllerTest, EndOfTurnTriggersComeOnlyFromThatPlayersLivingUnits) {
    unit("keeper", Player::player1, Position(2, 2), {cardEffect("end_of_turn", "heal_all_allies")});
    unit("rival", Player::player2, Position(9, 9), {cardEffect("end_of_turn", "heal_all_allies")});
    auto fallen = unit("fallen", Player::player1, Position(2, 3), {cardEffect("end_of_turn", "heal_all_allies")});
    fallen->currentHp = 0;

    test::runTask(controller.onEndOfTurn(Player::player1));

    EXPECT_EQ(resolved, std::vector<std::string>{"keeper - Heal All Allies"});
    EXPECT_TRUE(logged("[ChainController] End of turn for Player 1"));
    EXPECT_TRUE(logged("[ChainController] Found end_of_turn trigger: keeper - Heal All Allies"));
    EXPECT_EQ(windows.at(0)->trigger, ResponseTrigger::phaseEnd);
}

TEST_F(ChainControllerTest, FastEffectsAreOfferedInTheWindowButNeverActivated) {
    unit("watcher", Player::player1, Position(5, 5), {cardEffect("when_opponent_summons", "gain_gold")});
    unit("sentinel", Player::player2, Position(9, 9), {cardEffect("quick_response", "apply_shield")});
    auto summoned = unit("arrival", Player::player2, Position(8, 8));
    std::any triggerData;
    // Replaces the fixture's handler, so it has to fill windows itself. It reads pendingSummon
    // here because the marker exists while the window is open and is cleared by the end of the
    // event.
    chain.onWindowOpened = [&](const ResponseWindowPtr& window) {
        windows.push_back(window);
        // Copying the std::any also copies the shared pointer inside, which keeps the marker alive
        // after the controller has dropped its own.
        triggerData = window->triggerData;
        EXPECT_TRUE(controller.pendingSummon);
    };

    test::runTask(controller.onUnitSummoned(summoned, summoned->card));

    ASSERT_EQ(windows.size(), 1u);
    // sentinel belongs to player2 while player1 is the turn player, so its quick response is
    // listed on the opponent's side.
    ASSERT_EQ(windows[0]->opponentEffects.size(), 1u);
    EXPECT_EQ(windows[0]->opponentEffects[0]->name, "sentinel - Apply Shield");
    EXPECT_EQ(resolved, std::vector<std::string>{"watcher - Gain Gold"});
    // The summon window's trigger data is the pending-summon marker, gone once the event ended.
    ASSERT_TRUE(std::any_cast<std::shared_ptr<PendingSummon>>(&triggerData));
    EXPECT_FALSE(controller.pendingSummon);
    EXPECT_FALSE(chain.currentWindow);
}

// An optional trigger is enough to open a window, yet it is not linked by itself. With no
// mandatory trigger there is nothing to resolve, and the window must still close, exactly once.
TEST_F(ChainControllerTest, AWindowWithOnlyOptionalTriggersClosesWithoutAChain) {
    int closed = 0;
    chain.onWindowClosed = [&] { ++closed; };
    auto attacker = unit("raider", Player::player2, Position(7, 8));
    // "before_damage" is an optional trigger: listed in the window, never activated.
    auto defender = unit("guard", Player::player1, Position(7, 7), {cardEffect("before_damage", "reduce_damage")});
    state->calculateVision(Player::player1);

    EXPECT_FALSE(test::runTask(controller.onAttackDeclared(attacker, defender)));

    ASSERT_EQ(windows.size(), 1u);
    ASSERT_EQ(windows[0]->turnPlayerEffects.size(), 1u);
    EXPECT_EQ(windows[0]->turnPlayerEffects[0]->type, EffectType::triggerOptional);
    EXPECT_TRUE(windows[0]->mandatoryTriggers.empty());
    EXPECT_TRUE(resolved.empty());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(chain.currentWindow);
    EXPECT_TRUE(logged("[ChainController] Auto-resolve: No chain or empty chain - closing window"));
}

// Covers the lifetime of a suspended event: the controller is destroyed between the resolved chain
// and the end of the coroutine, so the remaining steps must not depend on the controller still
// existing.
TEST_F(ChainControllerTest, TheControllerMayGoAwayWhileAnEventFinishes) {
    // Held by pointer so that the test can destroy it midway, which the fixture's member does not
    // allow. No recorder is set on it, so the real resolver handles the gold effect.
    auto owned = std::make_unique<ChainController>();
    owned->setGameState(state.get());
    auto summoned = unit("herald", Player::player1, Position(6, 6), {cardEffect("on_summon", "gain_gold")});
    bool finished = false;
    // The lambda captures nothing and takes parameters instead: a coroutine copies its parameters
    // into its frame, whereas captures would die with the temporary lambda. The unit is passed by
    // value so that the frame shares ownership of it.
    auto task = [](ChainController* c, UnitOnBoardPtr u, bool* done) -> QCoro::Task<void> {
        co_await c->onUnitSummoned(u, u->card);
        *done = true;
    }(owned.get(), summoned, &finished);
    // The chain resolved inside the call; only the closing step is left.
    EXPECT_FALSE(owned->chainManager.currentWindow);
    // From here on the pointer c in the coroutine dangles, which is why its body does not use c
    // after the co_await.
    owned.reset();
    // Keeps events running until the coroutine gets past its co_await; if it never resumed,
    // finished would stay false and the test would fail.
    EXPECT_TRUE(test::spinUntil([&] { return finished; }));
}

} // namespace
} // namespace zd
