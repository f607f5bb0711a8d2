/*
 * Casts buff, debuff, cleanse, dispel and damage immunity effects and checks what they leave on
 * the unit, the lines they write and the visuals they ask for. Each effect is a JSON object, cast
 * on a unit or with no target, after which the tests read the unit, the match messages, the effect
 * ids and the overlay calls. Messages pile up from cast to cast, so tests clear them between
 * steps; the effect ids are compared as one list for the whole test. Units of player 1 are the
 * caster's allies here.
 */
#include "game/spells/buff_debuff_effect_executor.h"

#include "game/spells/spell_test_support.h"

#include <gtest/gtest.h>

namespace zd::test {
namespace {

using Lines = std::vector<std::string>;

// A null value leaves the key out altogether, so the effect meets an absent value rather than a
// JSON null.
Json effect(const std::string& name, Json value = nullptr) {
    Json json = {{"trigger", "on_play"}, {"effect", name}, {"target", "target_unit"}};
    if (!value.is_null()) {
        json["value"] = std::move(value);
    }
    return json;
}

// Permanent debuffs do not run out, so in these tests only a cleanse can take them away, and only
// if they may be dispelled.
BuffDebuffInstance debuffOf(const std::string& name, BuffDebuffCategory category, bool dispellable = true) {
    BuffDebuffInstance debuff(generateBuffDebuffId(), BuffDebuffType::debuff, category, name, DurationMode::permanent,
                              1, 1);
    debuff.canBeDispelled = dispellable;
    return debuff;
}

class BuffDebuffTest : public SpellTest {};

TEST_F(BuffDebuffTest, ABuffWithoutAMapIsTheLegacyLineAndChangesNothing) {
    auto target = unit("Target", Player::player1, {5, 5});
    // A number or a string is not a map, so both effects only write the legacy line and add
    // nothing to the unit.
    castOn({effect("apply_buff", 2), effect("debuff_stats", "weak")}, target);
    EXPECT_TRUE(target->buffs.empty());
    EXPECT_TRUE(target->debuffs.empty());
    EXPECT_EQ(state->messages, (Lines{"  → Buff applied (legacy - effect not fully configured)",
                                      "  → Debuff applied (legacy - effect not fully configured)"}));
    state->messages.clear();
    // An empty map already counts as configured, so with no target these fizzle instead of writing
    // the legacy line.
    cast({effect("buff_stats", Json::object()), effect("apply_debuff", Json::object())});
    EXPECT_EQ(state->messages, (Lines{"  → Buff fizzled: no valid target", "  → Debuff fizzled: no valid target"}));
}

TEST_F(BuffDebuffTest, ABuffMapBuildsTheBuffAndItsLine) {
    auto target = unit("Target", Player::player2, {5, 5}, 10, [](CardModel& card) { card.stats->atk = 3; });
    // The stat of 0 is left out of the message, and so is the manifest attack, although the latter
    // does take effect.
    castOn(
        {effect("buff_stats",
                {{"stats", {{"atk", 2}, {"def", -1}, {"move", 0}}}, {"manifest_atk", {{"fire", 1}}}, {"duration", 2}})},
        target);
    ASSERT_EQ(target->buffs.size(), 1u);
    const auto& buff = target->buffs[0];
    // The map gives no name, category, mode or visual, so these are the defaults: "Buff",
    // spiritual, turn based and the buff_apply effect.
    EXPECT_EQ(buff.name, "Buff");
    EXPECT_EQ(buff.category, BuffDebuffCategory::spiritual);
    EXPECT_EQ(buff.durationMode, DurationMode::turnBased);
    EXPECT_EQ(buff.remainingDuration, 2);
    EXPECT_EQ(buff.maxDuration, 2);
    EXPECT_EQ(buff.sourceName, "Test Spell");
    EXPECT_EQ(buff.applyVfxId, std::nullopt);
    // Base attack 3 plus the buff's 2.
    EXPECT_EQ(target->effectiveAtkWithItems(), 5);
    EXPECT_EQ(target->getEffectiveManifestAtk("fire"), 1);
    EXPECT_EQ(state->messages, Lines{"  → Applied Buff to Target (+2 atk, -1 def) for 2 turn based"});
    EXPECT_EQ(vfx.ids(), Lines{"buff_apply"});
    EXPECT_EQ(overlays.calls, Lines{"buff spiritual 1/1"});
}

TEST_F(BuffDebuffTest, ModesCategoriesAbilitiesAndStacking) {
    auto target = unit("Target", Player::player1, {5, 5});
    const Json config = {{"name", "Valor"},
                         {"duration", 3},
                         {"duration_mode", "battle_based"},
                         {"category", "physical"},
                         {"vfx_apply", "glow"},
                         {"icon_id", "icon_valor"},
                         {"abilities", {"hover"}},
                         {"stats", {{"slashAtk", 1}}}};
    castOn({effect("apply_buff", config)}, target);
    EXPECT_EQ(state->messages, Lines{"  → Applied Valor to Target (+1 Slash ATK) [hover] for 3 battle based"});
    // Lowered to 1 so that the second cast has something to refresh. Casting the same buff again
    // adds no second entry: it raises the stacks to 2 and puts the duration back to 3.
    target->buffs.edit()[0].remainingDuration = 1;
    castOn({effect("apply_buff", config)}, target);
    ASSERT_EQ(target->buffs.size(), 1u);
    EXPECT_EQ(target->buffs[0].stacks, 2);
    EXPECT_EQ(target->buffs[0].remainingDuration, 3);
    EXPECT_EQ(target->buffs[0].category, BuffDebuffCategory::physical);
    EXPECT_EQ(target->buffs[0].durationMode, DurationMode::battleBased);
    EXPECT_EQ(target->buffs[0].applyVfxId, "glow");
    EXPECT_TRUE(target->hasAnyAbility("hover"));
    // The effect plays on both casts, the stacking one included, and vfx_apply replaces the
    // default buff_apply.
    EXPECT_EQ(vfx.ids(), (Lines{"glow", "glow"}));
}

TEST_F(BuffDebuffTest, ABuffMayCarryAShield) {
    auto target = unit("Target", Player::player1, {5, 5});
    // The duration of 2 belongs to the shield. The buff has none of its own, so its line ends
    // without a "for" part.
    castOn({effect("apply_buff",
                   {{"name", "Aegis"}, {"shield", {{"amount", 4}, {"shield_type", "timed"}, {"duration", 2}}}})},
           target);
    ASSERT_EQ(target->shields.size(), 1u);
    EXPECT_EQ(target->shields[0].type, ShieldType::timed);
    EXPECT_EQ(target->shields[0].remainingDuration, 2);
    EXPECT_EQ(target->shields[0].currentValue, 4);
    EXPECT_EQ(state->messages, (Lines{"  → Applied Aegis to Target", "  → Also applied 4 shield"}));
    // No overlay for that shield here; the next full overlay sync shows it.
    EXPECT_EQ(overlays.calls, Lines{"buff spiritual 1/1"});
}

TEST_F(BuffDebuffTest, ADebuffLineSummarisesStatsDamageOverTimeAndBlockedAbilities) {
    auto target = unit("Target", Player::player2, {5, 5});
    // Gives the unit flying, so that the debuff has something to block. The message lists hover
    // too, which the unit was not given here.
    target->addStatusEffect("flying");
    castOn({effect("apply_debuff", {{"name", "Rot"},
                                    {"category", "disease"},
                                    {"stats", {{"speed", -1}}},
                                    {"dot_damage", 3},
                                    {"removed_abilities", {"flying", "hover"}},
                                    {"vfx_tick", "rot_tick"},
                                    {"duration", 2},
                                    {"duration_mode", "end_of_turn"}})},
           target);
    ASSERT_EQ(target->debuffs.size(), 1u);
    const auto& debuff = target->debuffs[0];
    EXPECT_EQ(debuff.category, BuffDebuffCategory::disease);
    EXPECT_EQ(debuff.dotDamage, 3);
    // No manifest is named for the damage over time, and the message therefore calls it true
    // damage.
    EXPECT_EQ(debuff.dotManifest, std::nullopt);
    EXPECT_EQ(debuff.tickVfxId, "rot_tick");
    EXPECT_FALSE(target->hasAnyAbility("flying"));
    EXPECT_EQ(
        state->messages,
        Lines{"  → Applied Rot to Target (-1 speed, 3 true damage/tick, blocks: flying, hover) for 2 end of turn"});
    // The tick effect is only stored on the debuff; applying it plays just the default apply
    // effect.
    EXPECT_EQ(vfx.ids(), Lines{"debuff_apply"});
    EXPECT_EQ(overlays.calls, Lines{"debuff disease 1/1"});

    state->messages.clear();
    // An unknown category falls back to curse. With no stats, damage, blocked abilities or
    // duration the message is the bare name and target.
    castOn({effect("debuff_stats", {{"category", "nonsense"}})}, target);
    EXPECT_EQ(target->debuffs.back().category, BuffDebuffCategory::curse);
    EXPECT_EQ(target->debuffs.back().name, "Debuff");
    EXPECT_EQ(state->messages, Lines{"  → Applied Debuff to Target"});
}

TEST_F(BuffDebuffTest, CleansingTakesWholeCategoriesUpToTheMaximum) {
    auto ally = unit("Ally", Player::player1, {5, 5});
    ally->addDebuff(debuffOf("Venom", BuffDebuffCategory::poison));
    ally->addDebuff(debuffOf("Sting", BuffDebuffCategory::poison));
    ally->addDebuff(debuffOf("Hex", BuffDebuffCategory::curse));
    ally->addDebuff(debuffOf("Brand", BuffDebuffCategory::poison, false));
    // The maximum limits categories, not single debuffs. Poison is taken whole, so Venom and Sting
    // both go although the maximum is 1, and that uses it up before curse, so Hex stays. Brand is
    // poison too but cannot be dispelled.
    castOn({effect("cleanse_debuffs", {{"categories", {"poison", "curse"}}, {"max_removed", 1}})}, ally);
    ASSERT_EQ(ally->debuffs.size(), 2u);
    EXPECT_EQ(ally->debuffs[0].name, "Hex");
    EXPECT_EQ(ally->debuffs[1].name, "Brand");
    EXPECT_EQ(state->messages, Lines{"  → Cleansed 2 debuff(s) from Ally"});

    state->messages.clear();
    // A single category may be given as a plain string, and "all" lifts the maximum. Hex goes this
    // time and only Brand is left.
    castOn({effect("cleanse_debuffs", {{"categories", "curse"}, {"max_removed", "all"}})}, ally);
    EXPECT_EQ(ally->debuffs.size(), 1u);
    EXPECT_EQ(state->messages, Lines{"  → Cleansed 1 debuff(s) from Ally"});

    state->messages.clear();
    // With no map every category is open, yet Brand still cannot be removed, so the line reports
    // no debuffs although the unit carries one.
    castOn({effect("cleanse_debuffs")}, ally);
    EXPECT_EQ(state->messages, Lines{"  → Ally had no debuffs to cleanse"});
    // The third cast removed nothing and still played its effect.
    EXPECT_EQ(vfx.ids(), (Lines{"cleanse_light", "cleanse_light", "cleanse_light"}));
}

TEST_F(BuffDebuffTest, CleanseAndDispelCheckWhoseUnitItIs) {
    auto ally = unit("Ally", Player::player1, {5, 5});
    auto enemy = unit("Enemy", Player::player2, {2, 2});
    // A unit without an owner is no ally, so it cannot be cleansed, but it does count as a valid
    // target for a dispel further down.
    auto wolf = unit("Wolf", std::nullopt, {3, 3});
    castOn({effect("cleanse_debuffs")}, enemy);
    castOn({effect("cleanse_debuffs")}, wolf);
    castOn({effect("dispel_buffs")}, ally);
    // With no target the two effects report that, rather than the wrong side.
    cast({effect("dispel_buffs"), effect("cleanse_debuffs")});
    EXPECT_EQ(state->messages,
              (Lines{"  → Cleanse fizzled: can only cleanse allies", "  → Cleanse fizzled: can only cleanse allies",
                     "  → Dispel fizzled: can only dispel enemies", "  → Dispel fizzled: no valid target",
                     "  → Cleanse fizzled: no valid target"}));

    state->messages.clear();
    BuffDebuffInstance buff(generateBuffDebuffId(), BuffDebuffType::buff, BuffDebuffCategory::magical, "Arcane",
                            DurationMode::permanent, 1, 1);
    wolf->addBuff(buff);
    castOn({effect("dispel_buffs", {{"categories", {"magical"}}})}, wolf);
    EXPECT_TRUE(wolf->buffs.empty());
    EXPECT_EQ(state->messages, Lines{"  → Dispelled 1 buff(s) from Wolf"});
    // The enemy passes the side check and simply has nothing to lose. The messages were not
    // cleared since the wolf's dispel, so only the last one is read.
    castOn({effect("dispel_buffs")}, enemy);
    EXPECT_EQ(state->messages.back(), "  → Enemy had no buffs to dispel");
}

TEST_F(BuffDebuffTest, DivineProtectionLastsAsItsDurationSays) {
    struct Case {
        std::optional<std::string> duration;
        DurationMode mode;
        std::optional<int64_t> remaining;
        std::string suffix;
    };
    state->turnNumber = 8; // cycle 2: turns 7 to 12, so five battles are left, this one included
    // A numeric string is a count of turns, and one that is neither a number nor a known word
    // becomes a single turn, written without the plural. No duration at all means until the end of
    // the cycle: on turn 8 that is 12 - 8 + 1 = 5 battles. Permanent keeps no remaining count and
    // adds nothing to the message.
    const std::vector<Case> cases{
        {"3", DurationMode::turnBased, 3, " for 3 turns"},
        {"x", DurationMode::turnBased, 1, " for 1 turn"},
        {std::nullopt, DurationMode::battleBased, 5, " until end of cycle"},
        {"end_of_cycle", DurationMode::battleBased, 5, " until end of cycle"},
        {"permanent", DurationMode::permanent, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto ally = unit("Ally", Player::player1, {5, 5});
        state->messages.clear();
        Json json = {{"trigger", "on_play"}, {"effect", "grant_damage_immunity"}, {"target", "target_ally"}};
        // The key is left out rather than set to null, so that this case reaches the default
        // duration.
        if (c.duration) {
            json["duration"] = *c.duration;
        }
        castOn({json}, ally);
        ASSERT_EQ(ally->buffs.size(), 1u);
        const auto& buff = ally->buffs[0];
        EXPECT_EQ(buff.name, "Divine Protection");
        EXPECT_EQ(buff.durationMode, c.mode) << c.suffix;
        EXPECT_EQ(buff.remainingDuration, c.remaining) << c.suffix;
        EXPECT_EQ(buff.iconId, "buff_divine_protection");
        EXPECT_TRUE(ally->isDamageImmune());
        EXPECT_EQ(state->messages, Lines{"  → Ally gained Divine Protection (damage immunity" + c.suffix + ")"});
        EXPECT_TRUE(logged("[DivineIntervention] Applied damage immunity to Ally" + c.suffix));
        // Each case places a new unit on the same tile, so the previous one has to leave the board
        // first.
        state->removeUnit(ally);
    }
    auto enemy = unit("Enemy", Player::player2, {2, 2});
    state->messages.clear();
    // The side is checked even though this effect names no target kind of its own.
    castOn({{{"trigger", "on_play"}, {"effect", "grant_damage_immunity"}}}, enemy);
    EXPECT_EQ(state->messages, Lines{"  → Divine Intervention fizzled: can only target allies"});
}

TEST_F(BuffDebuffTest, UntilTheEndOfTheCycleCountsTheBattlesLeft) {
    // Sets turn and phase on the shared state, so both stay changed after the call; the second
    // half of the test sets them again.
    const auto left = [this](int64_t turn, GamePhase phase) {
        state->turnNumber = turn;
        state->phase = phase;
        return BuffDebuffEffectExecutor::battlePhasesLeftInCycle(*state);
    };
    // The first cycle is turns 1 to 6, and before combat the current turn's battle still counts: 6
    // are left on turn 1 and 1 on turn 6.
    EXPECT_EQ(left(1, GamePhase::mainPhase), 6);
    EXPECT_EQ(left(6, GamePhase::mainPhase), 1);
    // After combat this turn's battle is over, which leaves only turn 6.
    EXPECT_EQ(left(5, GamePhase::postCombatPhase), 1);
    // Nothing is left in the cycle here, but the count does not drop below 1.
    EXPECT_EQ(left(6, GamePhase::postCombatPhase), 1);
    // Turn 7 opens the next cycle, and a battle phase under way counts as one of the six.
    EXPECT_EQ(left(7, GamePhase::battlePhase), 6);

    // The buff ends with the last battle of the cycle.
    auto ally = unit("Ally", Player::player1, {5, 5});
    // Turn 5 before combat leaves two battles, those of turns 5 and 6. The first tick brings the
    // count to 1 and keeps the immunity, the second ends it.
    state->turnNumber = 5;
    state->phase = GamePhase::mainPhase;
    castOn({{{"trigger", "on_play"}, {"effect", "grant_damage_immunity"}, {"duration", "end_of_cycle"}}}, ally);
    ally->tickBuffsDebuffsBattlePhase();
    EXPECT_TRUE(ally->isDamageImmune());
    ally->tickBuffsDebuffsBattlePhase();
    EXPECT_FALSE(ally->isDamageImmune());
}

TEST_F(BuffDebuffTest, OverlaySyncWithoutAControllerOnlyLogs) {
    // A second context over the same match state, this one without an overlay controller. Its log
    // lines go to the fixture's log, where logged() looks for them.
    TestMatchContext bareMatch(*state);
    bareMatch.context().hooks.onLog = [this](const std::string& line) { log.push_back(line); };
    SpellEffectExecutor bare(bareMatch.context());
    auto target = unit("Target", Player::player1, {5, 5});
    // Runs the activation through the bare executor, since the point is how that context behaves
    // without a controller.
    runTask(bare.executeSpellEffects(CardActivation(Player::player1, spellCard({effect("apply_buff", {{"name", "B"}})}),
                                                    CardActivationType::spell,
                                                    CardActivationTargets{}.withTargetUnit(target))));
    // The buff still lands on the unit; only the overlay update is skipped.
    EXPECT_EQ(target->buffs.size(), 1u);
    EXPECT_TRUE(logged("[BuffDebuff] _syncBuffDebuffOverlays: unit=Target, controller=NULL"));
    EXPECT_TRUE(logged("[BuffDebuff]   -> Skipped: unitOverlayController is NULL"));
}

} // namespace
} // namespace zd::test
