/*
 * Runs the actions of a battle turn against a real game state: abilities with their costs, fire
 * nova, berserk and feral turns, and the effects at the end of the battle phase. Each test places
 * units, runs one of the executor's coroutines through runTask, and compares the board with what
 * was recorded on the way, namely effects, hitsplats, summons, messages, log lines and hook calls.
 * The recorders are attached to a match context, and the executor is then built over it. An
 * ability answers with an empty optional on success and with the refusal text otherwise.
 */
#include "game/engine/battle_action_executor.h"

#include "animation/game_animation_helper.h"
#include "game/engine/turn_manager.h"
#include "game/log/game_action_log.h"
#include "game/spells/spell_test_support.h"
#include "support/hitsplat_recorder.h"
#include "support/test_match_context.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>

namespace zd::test {
namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

// Records the ability sequences by kind, and, for every effect played, whether a watched cell
// still held a unit at that moment.
class SequenceVfx : public RecordingVfx {
public:
    // One line of text per sequence, in playing order: kind, effect or size, caster>target, karma.
    // These overrides don't touch the list of plain effects, so a test can tell which of the two
    // ways was taken.
    std::vector<std::string> sequences;
    // Finishes at once with 0, so awaiting a sequence costs the tests no time.
    QCoro::Task<int> playAbilitySequence(Position caster, std::string karma, std::string effectId,
                                         Position target) override {
        sequences.push_back("ability " + effectId + " " + caster.toString() + ">" + target.toString() + " " + karma);
        co_return 0;
    }
    // The configuration is appended as dumped JSON, so an expected line must match its keys and
    // values to the letter.
    QCoro::Task<int> playCustomAbilitySequence(Position caster, std::string effectId, std::string karma,
                                               Position target, Json configuration) override {
        sequences.push_back("custom " + effectId + " " + caster.toString() + ">" + target.toString() + " " + karma +
                            " " + configuration.dump());
        co_return 0;
    }
    QCoro::Task<int> playHealAbilitySequence(Position caster, std::string size, std::string karma,
                                             Position target) override {
        sequences.push_back("heal " + size + " " + caster.toString() + ">" + target.toString() + " " + karma);
        co_return 0;
    }
};

class RecordingAnimations : public GameAnimationHelper {
public:
    // The base gets a null pointer, and the one animation these tests look at is overridden below
    // to record and return.
    RecordingAnimations() : GameAnimationHelper(nullptr) {}
    std::vector<std::string> summons;
    QCoro::Task<void> playSummonVfx(CardModelPtr card, Position position) override {
        summons.push_back(card->id + "@" + position.toString());
        co_return;
    }
};

// Leaving out the cost makes the ability free, as in the debuff and line damage tests.
CardEffect ability(const std::string& effect, Json params = Json::object(), std::optional<Json> cost = std::nullopt) {
    CardEffect entry;
    entry.trigger = "battle_ability";
    entry.effect = effect;
    entry.value_map = std::move(params);
    entry.cost = std::move(cost);
    return entry;
}

// Works on a copy of the plain card. The rarity is what matters to the registry: a card without
// "token" there is passed over when tokens are registered.
CardModelPtr tokenCard(const std::string& id, const std::string& name) {
    auto card = std::make_shared<CardModel>(*plainCard(id));
    card->name = name;
    card->rarity = "token";
    return card;
}

// Member order carries meaning here. The recorder needs the hitsplat controller built before it,
// and the executor is declared after the state, the context and the recorders, so it is destroyed
// before them.
class BattleActionExecutorTest : public ::testing::Test {
protected:
    std::unique_ptr<GameState> state = openBoard(9);
    TestMatchContext match;
    // An alias for the manager inside the match context, so setting its current unit is seen by
    // the executor.
    TurnManager& turns = match.turns;
    HitsplatController hitsplats;
    test::HitsplatRecorder shown{hitsplats};
    SequenceVfx vfx;
    RecordingAnimations animations;
    // The match generator of every board the test builds.
    std::shared_ptr<SeededRandom> random = std::make_shared<SeededRandom>(7);
    std::unique_ptr<BattleActionExecutor> executor;
    std::vector<std::string> log;
    int gameOverChecks = 0;
    int auraRecalculations = 0;

    void SetUp() override { rebuild(); }
    // A fresh board in the battle phase with a fresh executor over it; the recordings are cleared.
    void rebuild() {
        // The old executor goes first, while the board it was built over still exists.
        executor.reset();
        state = openBoard(9);
        state->phase = GamePhase::battlePhase;
        // Every rebuilt board shares this one generator, so its sequence continues from case to
        // case and does not start again at the seed.
        state->random = random;
        // The controllers and hooks are set on the bound context before the executor is created
        // from it.
        MatchContext& context = match.bind(*state);
        context.hitsplatController = &hitsplats;
        context.vfxController = &vfx;
        context.animationHelper = &animations;
        context.hooks.onLog = [this](const std::string& line) { log.push_back(line); };
        context.hooks.onCheckGameOver = [this]() { ++gameOverChecks; };
        context.hooks.onRecalculateAuras = [this]() { ++auraRecalculations; };
        executor = std::make_unique<BattleActionExecutor>(context);
        // Five Flow covers the cost of 2 used in these tests and leaves a visible remainder of 3.
        state->player1.currentFlow = 5;
        state->player1.maxFlow = 10;
        vfx.played.clear();
        vfx.sequences.clear();
        shown.clear();
        // The log, the recorded summons and the aura count are not reset here. A line logged in an
        // earlier row of a table can therefore still be found after the loop.
        gameOverChecks = 0;
    }
    // Takes the state away from the turn manager while the board is still alive; the members are
    // destroyed only afterwards.
    void TearDown() override { turns.setGameState(nullptr); }

    // The hit points are written to the card, so the unit starts at that value as its full health.
    // The edit runs last and can override any of the defaults, and the karma "light" is what shows
    // up at the end of the recorded sequences.
    UnitPtr unit(const std::string& name, std::optional<Player> owner, Position cell, int64_t hp = 10,
                 const std::function<void(CardModel&)>& edit = nullptr) {
        return place(*state, {name, owner, cell, [name, hp, edit](CardModel& card) {
                                  card.name = name;
                                  card.karma = "light";
                                  card.stats->hp = hp;
                                  if (edit) {
                                      edit(card);
                                  }
                              }});
    }
    // player1's acting unit with the ability.
    UnitPtr user(const CardEffect& entry, Position cell = {5, 4}, int64_t hp = 10) {
        // Replaces the card's effects with the single ability and also makes the unit the current
        // one of the battle phase. Without that second step every use would be refused, so calling
        // this twice hands the turn to the later unit.
        auto made = unit("Adept", Player::player1, cell, hp, [entry](CardModel& card) { card.effects = {entry}; });
        turns.currentBattleUnit = made;
        return made;
    }
    // The target comes before the discarded card here, the reverse of the executor's own order,
    // because most calls need only a target.
    std::optional<std::string> use(const UnitPtr& who, std::optional<Position> target = std::nullopt,
                                   CardModelPtr discard = nullptr, std::optional<int64_t> chosen = std::nullopt) {
        return runTask(executor->useBattleAbility(who, std::move(discard), target, chosen));
    }
    bool hasMessage(const std::string& line) const {
        return std::find(state->messages.begin(), state->messages.end(), line) != state->messages.end();
    }
    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    // Writes each hitsplat as "type:value@cell", with the manifest behind it if there is one. The
    // type is the enum's number and a missing value reads as 0.
    std::vector<std::string> numbers() const {
        std::vector<std::string> lines;
        for (const auto& event : shown.events()) {
            lines.push_back(std::to_string(static_cast<int>(event.type)) + ":" +
                            std::to_string(event.value.value_or(0)) + "@" + event.position.toString() +
                            (event.manifest ? " " + *event.manifest : ""));
        }
        return lines;
    }
    // Builds the same text as numbers() for an expected hitsplat; the two formats must be changed
    // together.
    static std::string hit(HitsplatType type, int64_t amount, Position cell,
                           const std::optional<std::string>& manifest = std::nullopt) {
        return std::to_string(static_cast<int>(type)) + ":" + std::to_string(amount) + "@" + cell.toString() +
               (manifest ? " " + *manifest : "");
    }
};

TEST_F(BattleActionExecutorTest, RefusalsOutsideTheUnitsBattleTurnChangeNothing) {
    // The cost is there to be left unpaid: Flow staying at 5 shows that the refusal comes before
    // any payment.
    auto adept = user(ability("heal_target", {{"heal_amount", 3}}, Json{{"type", "pay_flow"}, {"amount", 2}}));
    auto other = unit("Other", Player::player1, {5, 5});
    // Half health leaves room for the heal, so one that slipped through would show as 8.
    adept->currentHp = 5;
    struct Case {
        std::string name;
        GamePhase phase;
        UnitPtr acting;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"main phase", GamePhase::mainPhase, adept, "Can only use battle abilities during Battle Phase"},
        {"another unit's turn", GamePhase::battlePhase, other, "Not this unit's turn in battle phase"},
        {"nobody's turn", GamePhase::battlePhase, nullptr, "Not this unit's turn in battle phase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->phase = c.phase;
        // The same unit asks each time; only the phase or the unit whose turn it is makes the call
        // fail.
        turns.currentBattleUnit = c.acting;
        EXPECT_EQ(use(adept, adept->position), c.expected);
        EXPECT_EQ(state->player1.currentFlow, 5);
        EXPECT_EQ(adept->currentHp, 5);
        EXPECT_FALSE(adept->hasAttacked);
    }
    // Refusals for a wrong phase or turn are only returned. Refusals by the ability's own rules,
    // tested next, are also put in the messages.
    EXPECT_TRUE(state->messages.empty());
}

TEST_F(BattleActionExecutorTest, ARuleRefusalIsAddedToTheMessagesAndShowsNoCost) {
    auto adept = user(ability("summon_token", {{"token_id", "sprout"}}, Json{{"type", "pay_flow"}, {"amount", 2}}));
    // The ability could be paid for, but a summon needs a cell, and the call gives none.
    EXPECT_EQ(use(adept), "No target position selected");
    EXPECT_EQ(state->messages, std::vector<std::string>{"No target position selected"});
    EXPECT_TRUE(shown.events().empty());
    EXPECT_FALSE(adept->hasAttacked);

    // A token the registry lacks is logged with the known ones.
    executor->registerTokenCards({tokenCard("acorn", "Acorn"), tokenCard("pebble", "Pebble")});
    // The cell is given this time, so the call gets as far as looking up the token and fails
    // there.
    EXPECT_EQ(use(adept, Position(4, 4)), "Token card not found: sprout");
    EXPECT_TRUE(logged("[BattleAbility] Token card not found: sprout"));
    EXPECT_TRUE(logged("[BattleAbility] Available tokens: acorn, pebble"));
}

TEST_F(BattleActionExecutorTest, ASummonedTokenPaysItsFlowShowsTheSummonAndEndsTheTurn) {
    auto first = tokenCard("sprout", "Old Sprout");
    auto later = tokenCard("sprout", "Sprout");
    auto notToken = plainCard("sprout_card");
    // Two tokens share an id and a plain card stands between them. Both tokens are logged as
    // registered, which gives the count of 2, but the second takes the first one's place in the
    // registry.
    executor->registerTokenCards({first, notToken, later});
    EXPECT_EQ(executor->getTokenCardById("sprout"), later) << "the later card of an id is kept";
    EXPECT_EQ(executor->getTokenCardById("sprout_card"), nullptr);
    EXPECT_EQ(std::count(log.begin(), log.end(), "[BattleActionExecutor] Registered token: sprout"), 2);

    auto adept = user(ability("summon_token", {{"token_id", "sprout"}}, Json{{"type", "pay_flow"}, {"amount", 2}}));
    EXPECT_EQ(use(adept, Position(4, 4)), std::nullopt);
    // The lookup gives a pointer to the stored unit pointer, or null for an empty cell, so it has
    // to be asserted before it is followed.
    const UnitPtr* token = state->unitsByCell.get({4, 4});
    ASSERT_NE(token, nullptr);
    // Compares card pointers: the summoned unit carries the registered card itself.
    EXPECT_EQ((*token)->card, later);
    EXPECT_EQ(state->player1.currentFlow, 3);
    EXPECT_TRUE(hasMessage("  → Paid 2 Flow"));
    EXPECT_EQ(animations.summons, std::vector<std::string>{"sprout@Position(4, 4)"});
    // A new unit on the board can change auras, so the summon asks for one recalculation.
    EXPECT_EQ(auraRecalculations, 1);
    // Using an ability spends the whole turn, the move as well as the attack.
    EXPECT_TRUE(adept->hasMoved);
    EXPECT_TRUE(adept->hasAttacked);
    EXPECT_TRUE(vfx.sequences.empty()) << "a summon is neither a heal nor a debuff";
}

TEST_F(BattleActionExecutorTest, AHealPlaysTheSmallOrBeamSequenceOrTheCardsOwn) {
    // Only the cast effect is set. The projectile flag in the expected JSON comes from the
    // configuration's default.
    AbilityVFXConfig own;
    own.castEffectId = "glow_cast";
    struct Case {
        std::string name;
        bool onSelf;
        std::optional<AbilityVFXConfig> config;
        std::string sequence;
    };
    // Healing the own cell gives the small sequence and healing another cell the beam. A
    // configuration that is present but empty must behave as if there were none; only one with
    // content switches to the custom sequence.
    const std::vector<Case> cases = {
        {"own cell", true, std::nullopt, "heal small Position(5, 4)>Position(5, 4) light"},
        {"ally", false, std::nullopt, "heal beam Position(5, 4)>Position(5, 6) light"},
        {"empty configuration", false, AbilityVFXConfig{}, "heal beam Position(5, 4)>Position(5, 6) light"},
        {"own configuration", false, own,
         "custom ability_heal_beam Position(5, 4)>Position(5, 6) light "
         "{\"castEffectId\":\"glow_cast\",\"useProjectile\":false}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        auto entry =
            ability("heal_target", {{"heal_amount", 3}, {"range", 2}}, Json{{"type", "sacrifice_hp"}, {"amount", 2}});
        entry.abilityVfxConfig = c.config;
        auto adept = user(entry);
        // The cost is taken before the heal. On its own cell the unit goes 8 - 2 + 3 = 9, while
        // the ally goes 4 + 3 = 7 and the caster alone bears the cost.
        adept->currentHp = 8;
        auto ally = unit("Ally", Player::player1, {5, 6});
        // The ally is at full health when the caster heals itself, so only the intended target is
        // hurt apart from the caster.
        ally->currentHp = c.onSelf ? 10 : 4;
        const UnitPtr& healed = c.onSelf ? adept : ally;

        EXPECT_EQ(runTask(executor->useBattleAbility(adept, nullptr, healed->position, std::nullopt)), std::nullopt);
        EXPECT_EQ(vfx.sequences, std::vector<std::string>{c.sequence});
        // The price is shown as raw damage on the caster even when somebody else is healed.
        EXPECT_EQ(numbers(), (std::vector<std::string>{hit(HitsplatType::rawDamage, 2, {5, 4}),
                                                       hit(HitsplatType::healing, 3, healed->position)}))
            << "the sacrificed hit points, then the healing";
        EXPECT_TRUE(hasMessage("  → Sacrificed 2 HP"));
        // A price in hit points must not also be reported as a Flow payment of zero.
        EXPECT_FALSE(hasMessage("  → Paid 0 Flow"));
        EXPECT_EQ(healed->currentHp, c.onSelf ? 9 : 7);
    }
}

TEST_F(BattleActionExecutorTest, ADebuffPlaysItsOwnVisualOrTheStandardOne) {
    struct Case {
        std::string name;
        Json params;
        std::vector<std::string> sequences;
        std::vector<std::string> played;
    };
    // A debuff that names its own visual plays as a sequence from caster to target and adds no
    // plain effect. Without a name it is the other way round, so exactly one of the two lists is
    // filled in each row.
    const std::vector<Case> cases = {
        {"own visual",
         {{"name", "Hex"}, {"range", 3}, {"vfx_apply", "hex_swirl"}},
         {"ability hex_swirl Position(5, 4)>Position(3, 4) light"},
         {}},
        {"standard visual", {{"name", "Hex"}, {"range", 3}}, {}, {"ability_debuff"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        auto adept = user(ability("apply_debuff", c.params));
        // Two cells from the caster, within the ability's range of 3.
        auto enemy = unit("Foe", Player::player2, {3, 4});
        EXPECT_EQ(runTask(executor->useBattleAbility(adept, nullptr, enemy->position, std::nullopt)), std::nullopt);
        EXPECT_EQ(enemy->debuffs.size(), 1u);
        EXPECT_EQ(vfx.sequences, c.sequences);
        EXPECT_EQ(vfx.ids(), c.played);
    }
    // This line comes from the first row. It can be checked after the loop because rebuilding the
    // board keeps the log.
    EXPECT_TRUE(logged("[BattleAbility] Playing debuff VFX: hex_swirl from Position(5, 4) to Position(3, 4)"));
}

TEST_F(BattleActionExecutorTest, FlameWaveWalksTheWholeLineBeforeTheDeadLeave) {
    for (const bool hitsFriendly : {false, true}) {
        SCOPED_TRACE(hitsFriendly ? "hits friendly" : "spares friendly");
        rebuild();
        // The caster stands on (5, 4), so the line runs through (4, 4), (3, 4) and (2, 4). The
        // chosen cell (3, 4) gives the direction and does not end the line.
        auto adept = user(ability("line_aoe_damage", {{"damage", 2}, {"hits_friendly", hitsFriendly}}));
        // Dies on the first cell of the line, which makes it possible to see whether its removal
        // waits for the cells behind it.
        auto weak = unit("Weak", Player::player2, {4, 4}, 2);
        auto ally = unit("Ally", Player::player1, {3, 4}, 10);
        auto armored = unit("Armored", Player::player2, {2, 4}, 10, [](CardModel& card) { card.stats->fireDef = 5; });

        EXPECT_EQ(runTask(executor->useBattleAbility(adept, nullptr, Position(3, 4), std::nullopt)), std::nullopt);
        // The flame is shown on all three cells, also on the ally's when the ally is spared.
        EXPECT_EQ(vfx.ids(), (std::vector<std::string>{"explosion_fire", "explosion_fire", "explosion_fire"}));
        EXPECT_EQ(weak->currentHp, 0);
        EXPECT_EQ(armored->currentHp, 9) << "DEF 5 against 2 still takes 1";
        EXPECT_EQ(ally->currentHp, hitsFriendly ? 8 : 10);
        EXPECT_EQ(state->unitsByCell.get({4, 4}), nullptr);
        // Hitsplats are expected from the caster outwards. The ally's cell lies in the middle, so
        // its entry is inserted between the two enemies and not appended.
        std::vector<std::string> expected = {hit(HitsplatType::damage, 2, {4, 4}, "fire")};
        if (hitsFriendly) {
            expected.push_back(hit(HitsplatType::damage, 2, {3, 4}, "fire"));
        }
        expected.push_back(hit(HitsplatType::damage, 1, {2, 4}, "fire"));
        EXPECT_EQ(numbers(), expected);
        // Gives the position of a message in the list, or the list's size if it is absent.
        const auto at = [this](const std::string& line) {
            return std::find(state->messages.begin(), state->messages.end(), line) - state->messages.begin();
        };
        EXPECT_LT(at("  Flame Wave dealt 1 fire damage to Armored (10 → 9)"),
                  at("  → Weak was destroyed by Flame Wave!"))
            << "the dead leave after the last cell";
        EXPECT_TRUE(hasMessage("  Flame Wave dealt 2 fire damage to Weak (2 → 0)"));
        // One check for the whole line, after the dead are gone, and not one per hit.
        EXPECT_EQ(gameOverChecks, 1);
    }
}

TEST_F(BattleActionExecutorTest, FlameWaveWaitsBetweenItsCellsAndAfterTheLine) {
    auto adept = user(ability("line_aoe_damage", {{"damage", 2}}));
    // The time scale lives outside the fixture, so it is saved here and put back before the
    // expectation.
    const double savedScale = timeScale();
    // The waits add up to 2 * 500 + 300 = 1300 ms, and 1300 * 0.05 gives the 65 ms below. Only a
    // lower bound is checked, since a busy machine may take longer. The line is empty, so the
    // waits do not depend on a hit.
    setTimeScale(0.05);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(use(adept, Position(3, 4)), std::nullopt);
    const qint64 elapsed = clock.elapsed();
    setTimeScale(savedScale);
    // Two waits of 500 ms between the three cells and 300 ms after them, scaled.
    EXPECT_GE(elapsed, 65);
}

TEST_F(BattleActionExecutorTest, FireNovaBurnsOtherOwnersNeighboursAndTheirTileUpgrades) {
    // On the top row, three of the eight neighbours lie off the board, which leaves five
    // explosions after the impact.
    auto nova = unit("Pyre", Player::player1, {0, 4});
    nova->statusEffects.push_back("auto_nova");
    auto soaked = unit("Soaked", Player::player2, {1, 4});
    // A negative defence raises the damage: 1 - (-2) = 3, so 10 hit points become 7.
    soaked->manifestDef.insert_or_assign("fire", -2);
    // A unit without an owner also counts as belonging to somebody else. With one hit point it
    // dies, which the last message depends on.
    auto stray = unit("Stray", std::nullopt, {0, 3}, 1);
    auto friendOfPyre = unit("Friend", Player::player1, {0, 5});
    // Fire defence 4 is more than the nova's damage of 1, yet the unit still loses 1.
    auto ally = unit("Ally", Player::player3, {1, 3}, 10, [](CardModel& card) { card.stats->fireDef = 4; });
    auto warded = unit("Warded", Player::player2, {2, 4}); // not a neighbour
    // The bush has one hit point and shares its cell with the immune unit. The tile must burn
    // although the unit on it takes nothing.
    state->tiles.at(Position(1, 5)).upgrade = TileUpgrade::bush();
    state->tiles.at(Position(1, 5)).upgrade->hp = 1;
    auto immune = unit("Immune", Player::player2, {1, 5}, 10, [](CardModel& card) {
        card.effects.push_back(effectOf({{"trigger", "passive"}, {"effect", "immunity"}}));
    });

    runTask(executor->executeAutoNovaAction(nova));
    EXPECT_EQ(vfx.ids(), (std::vector<std::string>{"fire_nova_impact", "explosion_fire", "explosion_fire",
                                                   "explosion_fire", "explosion_fire", "explosion_fire"}))
        << "the three neighbours above the top row are skipped";
    EXPECT_EQ(soaked->currentHp, 7);
    EXPECT_EQ(ally->currentHp, 9) << "another owner burns, whatever its team";
    EXPECT_EQ(friendOfPyre->currentHp, 10);
    EXPECT_EQ(immune->currentHp, 10);
    EXPECT_EQ(warded->currentHp, 10);
    EXPECT_EQ(state->unitsByCell.get({0, 3}), nullptr);
    EXPECT_FALSE(state->tiles.at(Position(1, 5)).upgrade.has_value());
    // The straight neighbours (1, 4) and (0, 3) come before the diagonal (1, 3). The friend and
    // the immune unit get no hitsplat at all, not one with a zero.
    EXPECT_EQ(numbers(), (std::vector<std::string>{hit(HitsplatType::damage, 3, {1, 4}, "fire"),
                                                   hit(HitsplatType::damage, 1, {0, 3}, "fire"),
                                                   hit(HitsplatType::damage, 1, {1, 3}, "fire")}));
    EXPECT_TRUE(hasMessage("Pyre erupts with flame!"));
    // The message carries an arrow that the log line lacks; the rest of the text is the same.
    EXPECT_TRUE(hasMessage("  → Fire nova dealt 3 fire damage to Soaked (10 → 7)"));
    EXPECT_TRUE(logged("  Fire nova dealt 3 fire damage to Soaked (10 → 7)"));
    EXPECT_TRUE(hasMessage("  → Bush destroyed by fire nova!"));
    // The death is announced at the very end, after the burnt bush, because the dead are removed
    // once all neighbours have been handled.
    EXPECT_EQ(state->messages.back(), "  → Stray was destroyed by fire nova!");
    EXPECT_TRUE(nova->hasMoved);
    EXPECT_TRUE(nova->hasAttacked);
    EXPECT_EQ(gameOverChecks, 1);

    // Without the status nothing happens.
    auto calm = unit("Calm", Player::player1, {6, 6});
    const auto before = state->messages.size();
    // Returns before anything is spent: no message is added and the unit keeps its move.
    runTask(executor->executeAutoNovaAction(calm));
    EXPECT_EQ(state->messages.size(), before);
    EXPECT_FALSE(calm->hasMoved);
}

TEST_F(BattleActionExecutorTest, BerserkTurnsGoThroughTheMoveAndAttackHooks) {
    std::vector<std::string> calls;
    // Captured by reference in the move hook, so each row of the table can choose its victim, or
    // none, without setting a new hook.
    UnitPtr killOnMove;
    executor->onBerserkMove = [&](UnitPtr mover, Position cell) -> QCoro::Task<std::optional<std::string>> {
        calls.push_back("move " + mover->card->name + " " + cell.toString());
        // The hook has to move the unit itself, as the executor leaves the actual move to it. The
        // attack that follows is judged from the new cell.
        state->moveUnit(mover, cell);
        if (killOnMove) {
            // Only the hit points drop; the dead unit stays on the board. The executor must look
            // at the target again after the move instead of relying on its earlier choice.
            killOnMove->currentHp = 0;
        }
        // Returns a refusal text on purpose: in the second row the attack still follows the move,
        // so the text is ignored.
        co_return "refusals are not used";
    };
    executor->onBerserkAttack = [&](UnitPtr attacker, UnitPtr target) -> QCoro::Task<std::optional<std::string>> {
        calls.push_back("attack " + attacker->card->name + " " + target->card->name);
        co_return std::nullopt;
    };
    // Move 2 is what makes the distances in the table work, and the "berserk" status is what the
    // executor looks for.
    const auto berserker = [this](const std::string& name, Position cell) {
        auto made = unit(name, Player::player1, cell, 10, [](CardModel& card) {
            card.stats->atk = 2;
            card.stats->move = 2;
        });
        made->statusEffects.push_back("berserk");
        return made;
    };

    struct Case {
        std::string name;
        Position enemyCell;
        bool enemyDiesOnTheMove;
        bool alreadyActed;
        std::vector<std::string> calls;
        std::string lastMessage;
    };
    // The unit starts on (3, 4). A foe on (3, 5) is attacked without a move. A foe on (3, 7) is
    // three cells off, so two steps to (3, 6) bring it next to the target. If the foe dies
    // meanwhile, the attack is dropped. A unit that has already moved and attacked only seethes.
    const std::vector<Case> cases = {
        {"adjacent target", {3, 5}, false, false, {"attack Rager Foe"}, "Rager goes BERSERK!"},
        {"target in reach after a move",
         {3, 7},
         false,
         false,
         {"move Rager Position(3, 6)", "attack Rager Foe"},
         "Rager goes BERSERK!"},
        {"target died during the move", {3, 7}, true, false, {"move Rager Position(3, 6)"}, "Rager goes BERSERK!"},
        {"nothing left to do", {3, 7}, false, true, {}, "Rager seethes with rage!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The board is emptied by hand because rebuild() would create a new executor without the
        // two hooks set above.
        state->unitsById.clear();
        state->unitsByCell.clear();
        state->messages.clear();
        calls.clear();
        auto rager = berserker("Rager", {3, 4});
        auto foe = unit("Foe", Player::player2, c.enemyCell, 5);
        killOnMove = c.enemyDiesOnTheMove ? foe : nullptr;
        rager->hasMoved = c.alreadyActed;
        rager->hasAttacked = c.alreadyActed;
        // Vision is worked out for both sides after this row's units are placed, so nothing from
        // the row before is left in it.
        state->calculateVision(Player::player1);
        state->calculateVision(Player::player2);

        runTask(executor->executeBerserkAction(rager));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(state->messages.back(), c.lastMessage);
        // The turn counts as used up in every row, also when the target was gone and no attack
        // took place.
        EXPECT_TRUE(rager->hasMoved);
        EXPECT_TRUE(rager->hasAttacked);
    }

    // A feral unit says so; a unit that is neither does nothing.
    state->messages.clear();
    // Ownerless and with its move and attack already spent, so neither hook is needed for the
    // announcement. Only the first message is compared.
    auto wild = unit("Wild", std::nullopt, {7, 7});
    wild->statusEffects.push_back("feral");
    wild->feralBehavior = FeralBehavior::hostile;
    wild->hasMoved = true;
    wild->hasAttacked = true;
    runTask(executor->executeBerserkAction(wild));
    ASSERT_FALSE(state->messages.empty());
    EXPECT_EQ(state->messages.front(), "Wild goes FERAL!");
    // Neither berserk nor feral, so the call must leave both the messages and the move untouched.
    auto calm = unit("Calm", Player::player1, {8, 0});
    state->messages.clear();
    runTask(executor->executeBerserkAction(calm));
    EXPECT_TRUE(state->messages.empty());
    EXPECT_FALSE(calm->hasMoved);
}

TEST_F(BattleActionExecutorTest, EndOfBattlePhaseEffectsShowHealsAndDamageAndRemoveTheDead) {
    // The heal is listed before the damage, and the hitsplats below appear in that order. The unit
    // itself is at full health, so the lowest ally is Hurt with 5.
    auto mender = unit("Mender", Player::player1, {4, 4}, 10, [](CardModel& card) {
        card.effects.push_back(
            effectOf({{"trigger", "end_of_battle_phase"}, {"effect", "heal_lowest_hp_ally"}, {"value", 2}}));
        card.effects.push_back(
            effectOf({{"trigger", "end_of_battle_phase"}, {"effect", "damage_all_enemies"}, {"value", 1}}));
    });
    auto hurt = unit("Hurt", Player::player1, {4, 5});
    hurt->currentHp = 5;
    auto frail = unit("Frail", Player::player2, {0, 0}, 1);
    auto sturdy = unit("Sturdy", Player::player2, {0, 8}, 5);
    // The state keeps only a pointer to this local log. It is set back to null further down,
    // before the log goes out of scope, since the state outlives the test body.
    GameActionLog actions;
    state->structuredLog = &actions;

    runTask(executor->processEndOfBattlePhaseEffects());
    EXPECT_EQ(hurt->currentHp, 7);
    EXPECT_EQ(sturdy->currentHp, 4);
    EXPECT_EQ(state->unitsByCell.get({0, 0}), nullptr);
    EXPECT_TRUE(hasMessage("Frail was destroyed!"));
    ASSERT_FALSE(actions.actions().empty());
    // The structured entry has no exclamation mark, unlike the message for the players.
    EXPECT_EQ(actions.actions().back().message, "Frail was destroyed");
    // The phase damage is raw and carries no manifest, in contrast to the fire hits of nova and
    // wave. Frail is shown its damage before it is removed.
    EXPECT_EQ(numbers(),
              (std::vector<std::string>{hit(HitsplatType::healing, 2, {4, 5}), hit(HitsplatType::rawDamage, 1, {0, 0}),
                                        hit(HitsplatType::rawDamage, 1, {0, 8})}));
    // Only the heal has a visual here; the damage is shown by numbers alone.
    EXPECT_EQ(vfx.ids(), std::vector<std::string>{"heal_pulse"});
    EXPECT_EQ(gameOverChecks, 1);
    state->structuredLog = nullptr;

    // Nothing to do: nothing shown and no game-over check.
    state->unitsById.clear();
    state->unitsByCell.clear();
    // The count stays at the 1 from the first run, so an idle phase does not ask for a game-over
    // check.
    runTask(executor->processEndOfBattlePhaseEffects());
    EXPECT_EQ(gameOverChecks, 1);
}

TEST_F(BattleActionExecutorTest, EndOfBattlePhaseTiesDrawFromTheGeneratorTheStateHoldsWhenTheyRun) {
    unit("Mender", Player::player1, {4, 4}, 10, [](CardModel& card) {
        // The value is an object here and a plain number in the test before; both forms heal by 2.
        card.effects.push_back(effectOf(
            {{"trigger", "end_of_battle_phase"}, {"effect", "heal_lowest_hp_ally"}, {"value", {{"heal_amount", 2}}}}));
    });
    // Left and Right are both at 4 hit points and Mender is at 10, so two units tie for the lowest
    // and a draw is needed.
    for (const auto& [name, cell] : {std::pair{"Left", Position(4, 3)}, std::pair{"Right", Position(4, 5)}}) {
        unit(name, Player::player1, cell)->currentHp = 4;
    }
    // A new seed after the executor was built: the tie is broken by the new generator alone.
    const auto replaced = std::make_shared<SeededRandom>(3);
    state->random = replaced;
    runTask(executor->processEndOfBattlePhaseEffects());
    // A twin with the same seed repeats the draw: nextInt(2) gives 0 for Left and 1 for Right, in
    // the order in which they were placed.
    SeededRandom pick(3);
    const std::string healed = pick.nextInt(2) == 0 ? "Left" : "Right";
    EXPECT_TRUE(hasMessage("Mender healed " + healed + " for 2 HP"));
    // Equal next numbers mean that both generators have advanced equally far, so the tie cost one
    // draw and no more.
    EXPECT_EQ(replaced->nextUint32(), pick.nextUint32());
    // A fresh generator with the fixture's seed still agrees with the old one, so nothing was
    // taken from it.
    SeededRandom untouched(7);
    EXPECT_EQ(random->nextUint32(), untouched.nextUint32()) << "the generator held before is not drawn from";

    // A state without a generator is a fault: the effects are skipped and the fault is told.
    state->random.reset();
    state->messages.clear();
    runTask(executor->processEndOfBattlePhaseEffects());
    EXPECT_TRUE(state->messages.empty());
    EXPECT_TRUE(logged("[BattleActionExecutor] The game state has no match generator; end-of-battle-phase effects "
                       "skipped"));
}

TEST_F(BattleActionExecutorTest, TheAimingQueriesAreEmptyWithoutAnAbility) {
    auto plain = unit("Plain", Player::player1, {4, 4});
    EXPECT_TRUE(executor->getBattleAbilityTargets(*plain).empty());
    EXPECT_TRUE(executor->getBattleAbilityHealTargets(*plain).empty());
    EXPECT_TRUE(executor->getBattleAbilityPlacements(*plain).empty());
    EXPECT_TRUE(executor->getBattleAbilityLinePositions(*plain).empty());
    // Here the query gives a reason, while the four aiming queries answer the same lack of an
    // ability with empty lists.
    EXPECT_EQ(executor->canUseBattleAbility(*plain).reason, "Unit has no battle ability");

    // A healer's targets are its heal targets; a hurt enemy in range is one only by its target form.
    auto healer = user(ability("heal_target", {{"heal_amount", 2}, {"range", 2}}), {2, 2});
    healer->currentHp = 9;
    auto hurtFoe = unit("HurtFoe", Player::player2, {2, 3});
    hurtFoe->currentHp = 3;
    // For a heal ability the general query has to agree with the special one. The next line makes
    // sure they don't agree merely by both being empty.
    EXPECT_EQ(executor->getBattleAbilityTargets(*healer), executor->getBattleAbilityHealTargets(*healer));
    EXPECT_FALSE(executor->getBattleAbilityTargets(*healer).empty());
    // Compared with the ability system's own answer, so this holds the executor to passing the
    // question on and says nothing about which cells are valid.
    EXPECT_EQ(executor->getBattleAbilityPlacements(*healer),
              BattleAbilitySystem::getValidTokenPlacements(*healer, *state));
}

} // namespace
} // namespace zd::test
