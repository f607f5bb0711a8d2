/*
 * Checks the actions that hurt, destroy, negate or prevent, each run alone through the shared
 * fixture. A run finds its units through a target, through a source with an area around it,
 * through the sides and sight of the players, or through a context map that holds the units of the
 * event, such as the attacker or the killer. The tests then compare the message, the hit points
 * and whether a unit is still on the board. Negation and prevention are judged by the flags in the
 * result data instead.
 */
#include "game/chain/resolver_fixture.h"

namespace zd::test {
namespace {

using UnitPtr = UnitOnBoardPtr;

using ResolverDamageTest = ResolverFixture;

TEST_F(ResolverDamageTest, DealDamageHitsTheTargetWithOrWithoutADamageType) {
    struct Case {
        std::string label;
        Json value;
        CardModelPtr card;
        int64_t fireDef;
        int64_t hpAfter;
        std::string message;
    };
    // The damage type comes from the card, not from the value. Typed damage is lowered by the
    // matching defence but stays at one or more: 5 against 2 deals 3, and 2 against 9 still deals
    // 1. Plain damage has no such floor, so 0 deals 0. A type the game does not know, here lava,
    // counts as plain and ignores the fire defence.
    const std::vector<Case> cases = {
        {"plain", Json(3), nullptr, 0, 7, "Dealt 3 damage to imp"},
        {"plain zero", Json(0), nullptr, 0, 10, "Dealt 0 damage to imp"},
        {"amount map", Json{{"amount", 4}}, nullptr, 0, 6, "Dealt 4 damage to imp"},
        {"typed after defence", Json(5), typedCard("fire"), 2, 7, "Dealt 3 fire damage to imp"},
        {"typed at least one", Json(0), typedCard("fire"), 0, 9, "Dealt 1 fire damage to imp"},
        {"typed through high defence", Json(2), typedCard("fire"), 9, 9, "Dealt 1 fire damage to imp"},
        {"unknown type is plain", Json(2), typedCard("lava"), 5, 8, "Dealt 2 damage to imp"},
    };
    for (const Case& c : cases) {
        SetUp();
        UnitPtr target = unit("imp", Position(5, 5), Player::player2);
        target->setManifestDef("fire", c.fireDef);
        EffectResolutionResult result =
            run({.action = "deal_damage", .value = c.value, .target = target, .card = c.card});
        EXPECT_TRUE(result.success) << c.label;
        EXPECT_EQ(result.message, c.message) << c.label;
        EXPECT_EQ(target->currentHp, c.hpAfter) << c.label;
        ASSERT_NE(data<bool>(result, "killed"), nullptr);
        EXPECT_FALSE(*data<bool>(result, "killed"));
    }
}

TEST_F(ResolverDamageTest, DealDamageRemovesWhatItKillsAndSparesTheImmune) {
    UnitPtr frail = unit("imp", Position(5, 5), Player::player2, 2);
    EffectResolutionResult result = run({.action = "damage", .value = Json(5), .target = frail});
    EXPECT_EQ(result.message, "Dealt 5 damage to imp (destroyed)");
    EXPECT_TRUE(*data<bool>(result, "killed"));
    EXPECT_FALSE(onBoard(frail));
    EXPECT_EQ(state->player2.discardPile.size(), 1u);

    UnitPtr warded = unit("warden", Position(6, 6), Player::player2, 4, immune());
    // The card's immunity has to be applied to the unit before the hit, done here by hand; the
    // unit then keeps its 4 points against 9 damage.
    warded->applyCardPassives();
    result = run({.action = "deal_damage", .value = Json(9), .target = warded});
    EXPECT_EQ(warded->currentHp, 4);
    EXPECT_TRUE(onBoard(warded));

    // The target has left: nothing happens.
    result = run({.action = "deal_damage", .value = Json(5), .target = frail});
    // frail was removed by the first hit but the pointer still holds it, so the action must look
    // for the unit on the board and not just test for null.
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "Effect fizzled: Target no longer exists");
}

TEST_F(ResolverDamageTest, DamageToAllEnemiesSkipsBuildingsAndRemovesTheDeadAfterThePass) {
    UnitPtr own = unit("own", Position(1, 1), Player::player1);
    UnitPtr boss = unit("boss", Position(9, 9), Player::player2, 10, nullptr, champion());
    UnitPtr frail = unit("frail", Position(9, 5), Player::player2, 2);
    UnitPtr warded = unit("warded", Position(9, 3), Player::player2, 10, immune());
    warded->applyCardPassives();
    UnitPtr tower = unit("tower", Position(12, 12), Player::player2, 10, nullptr, building());

    // Both action words run the same attack. The first pass hits boss, frail and warded, three
    // units, and frail with its 2 points dies; the second finds two left. Boss loses 3 twice and
    // ends at 4, while the building is not counted in either pass.
    for (const std::string key : {"deal_damage_all_enemies", "damage_all_enemies"}) {
        EffectResolutionResult result = run({.action = key, .value = Json(3)});
        EXPECT_TRUE(result.success);
        if (key == "deal_damage_all_enemies") {
            EXPECT_EQ(result.message, "Dealt 3 damage to 3 enemy units (1 destroyed)");
            EXPECT_EQ(*data<int64_t>(result, "killed"), 1);
        } else {
            EXPECT_EQ(result.message, "Dealt 3 damage to 2 enemy units (0 destroyed)");
        }
    }
    EXPECT_EQ(own->currentHp, 10);
    EXPECT_EQ(boss->currentHp, 4); // the champion is an enemy like any other
    EXPECT_FALSE(onBoard(frail));
    EXPECT_EQ(warded->currentHp, 10); // counted as hit, but unharmed
    EXPECT_EQ(tower->currentHp, 10);
}

TEST_F(ResolverDamageTest, DamageToVisibleEnemiesOnlyReachesWhatThePlayerSees) {
    UnitPtr seen = unit("seen", Position(4, 4), Player::player2);
    UnitPtr hidden = unit("hidden", Position(12, 12), Player::player2);
    // Belongs to no player, yet counts as an enemy once it is seen.
    UnitPtr wild = unit("wild", Position(4, 6), std::nullopt);
    // Cells, not units, are marked as seen. hidden stands on a cell that is not in the set and is
    // passed over.
    state->visiblePositions.at(Player::player1).insert(Position(4, 4));
    state->visiblePositions.at(Player::player1).insert(Position(4, 6));

    EffectResolutionResult result = run({.action = "damage_all_visible_enemies", .value = Json(2)});
    EXPECT_EQ(result.message, "Dealt 2 damage to 2 visible enemy units (0 destroyed)");
    EXPECT_TRUE(logged("[EffectResolver] Plague Storm: Dealt 2 damage to 2 visible enemies"));
    EXPECT_EQ(seen->currentHp, 8);
    EXPECT_EQ(wild->currentHp, 8);
    EXPECT_EQ(hidden->currentHp, 10);
}

TEST_F(ResolverDamageTest, AreaDamageHitsFriendAndFoeButNeverChampionsOrItsSource) {
    UnitPtr source = unit("caster", Position(7, 7), Player::player1);
    UnitPtr ally = unit("ally", Position(7, 8), Player::player1);
    UnitPtr foe = unit("foe", Position(5, 7), Player::player2);
    UnitPtr far = unit("far", Position(0, 0), Player::player2);
    UnitPtr boss = unit("boss", Position(8, 7), Player::player2, 10, nullptr, champion());
    UnitPtr tower = unit("tower", Position(9, 9), Player::player2, 10, nullptr, building());

    // With range 2, ally at distance 1 and foe at distance 2 are hit, so the range includes its
    // outer edge. boss stands next to the caster and is left out for being a champion, not for
    // being far away.
    EffectResolutionResult result =
        run({.action = "deal_damage_area", .value = Json{{"damage", 3}, {"range", 2}}, .source = source});
    EXPECT_EQ(result.message, "Dealt 3 damage to 2 units within range 2 (0 destroyed)");
    EXPECT_EQ(ally->currentHp, 7);
    EXPECT_EQ(foe->currentHp, 7);
    EXPECT_EQ(far->currentHp, 10);
    EXPECT_EQ(boss->currentHp, 10);
    EXPECT_EQ(tower->currentHp, 10);
    EXPECT_EQ(source->currentHp, 10);

    // Without a range everything but the champion, the building and the source is hit; with
    // hits_structures the building too.
    result =
        run({.action = "deal_damage_area", .value = Json{{"damage", 1}, {"hits_structures", true}}, .source = source});
    // ally, foe, far and tower make four. Hits add up over the runs: after this one ally and foe
    // are at 6 and far is at 9.
    EXPECT_EQ(result.message, "Dealt 1 damage to 4 units (0 destroyed)");
    EXPECT_EQ(tower->currentHp, 9);
    // A plain number is the amount with every option off.
    result = run({.action = "deal_damage_area", .value = Json(7), .source = source});
    // 7 damage kills ally and foe, which had 6 left, and brings far from 9 to 2. The tower is
    // spared again, because a plain number cannot ask for structures.
    EXPECT_EQ(result.message, "Dealt 7 damage to 3 units (2 destroyed)");
    EXPECT_FALSE(onBoard(ally));
    EXPECT_FALSE(onBoard(foe));
    EXPECT_EQ(far->currentHp, 2);
    EXPECT_TRUE(onBoard(boss));
}

TEST_F(ResolverDamageTest, AreaDamageOfATypeMeetsBaseDefenceAndCanBeBlockedByBuildings) {
    UnitPtr source = unit("caster", Position(7, 2), Player::player1);
    UnitPtr shielded = unit("shielded", Position(7, 4), Player::player2);
    shielded->setManifestDef("fire", 4);
    UnitPtr behindWall = unit("behind", Position(7, 7), Player::player2);
    // The wall at (7, 6) stands in line between the caster at (7, 2) and behindWall at (7, 7), but
    // beyond shielded at (7, 4), so it can cover one of them and not the other.
    unit("wall", Position(7, 6), Player::player2, 10, nullptr, building());

    EffectResolutionResult result =
        run({.action = "deal_damage_area",
             .value = Json{{"damage", 4}, {"damage_type", "fire"}, {"blocked_by_walls", true}},
             .source = source});
    // The shielded unit is counted although its fire defence took the whole hit.
    EXPECT_EQ(result.message, "Dealt 4 fire damage to 1 units (0 destroyed)");
    // Typed area damage may fall to nothing, 4 minus 4 here, while deal_damage would still take
    // one point.
    EXPECT_EQ(shielded->currentHp, 10);
    EXPECT_EQ(behindWall->currentHp, 10);
    EXPECT_EQ(*data<std::string>(result, "damage_type"), "fire");

    // Without blocked_by_walls the wall covers nobody, so behindWall is hit too and drops from 10
    // to 6. The wall itself is a building and stays out of the count of two.
    result =
        run({.action = "deal_damage_area", .value = Json{{"damage", 4}, {"damage_type", "fire"}}, .source = source});
    EXPECT_EQ(result.message, "Dealt 4 fire damage to 2 units (0 destroyed)");
    EXPECT_EQ(behindWall->currentHp, 6);
}

TEST_F(ResolverDamageTest, SpiritEffectsAroundACellMeetEachUnitOnce) {
    // A unit two cells wide and high, so it covers several of the cells around (5, 5). An action
    // that walks over cells has to remember whom it has met; otherwise big would lose its 2 points
    // more than once and the 8 below would fail.
    UnitPtr big = unit("big", Position(4, 5), Player::player2, 10, [](CardModel& card) {
        card.stats->width = 2;
        card.stats->height = 2;
    });
    ASSERT_TRUE(big->occupiesPosition(Position(4, 6)) && big->occupiesPosition(Position(5, 6)));
    UnitPtr ally = unit("ally", Position(6, 6), Player::player1, 10);
    // Hurt beforehand, so there is room to heal; fullAlly has none and is therefore not counted
    // among the healed.
    ally->currentHp = 4;
    UnitPtr fullAlly = unit("full", Position(6, 4), Player::player1, 10);
    const ContextMap context{{"effectPosition", Position(5, 5)}};

    EffectResolutionResult result = run({.action = "deal_damage_to_enemies_nearby", .context = context});
    EXPECT_EQ(result.message, "Spirit released, dealt 2 damage to 1 adjacent enemies (0 destroyed)");
    EXPECT_EQ(big->currentHp, 8);
    EXPECT_EQ(*data<int64_t>(result, "damage"), 2);

    ContextMap burstContext = context;
    // Damage and healing both come to 5 with this bonus, taking big from 8 to 3 and ally from 4 to
    // 9.
    burstContext.set("effectivenessBonus", int64_t{2});
    result = run({.action = "spirit_light_burst", .value = Json(1), .context = burstContext});
    EXPECT_EQ(result.message, "Spirit light burst: 5 shock damage to 1 enemies (0 killed), healed 1 allies for 5");
    EXPECT_EQ(big->currentHp, 3);
    EXPECT_EQ(ally->currentHp, 9);
    EXPECT_EQ(fullAlly->currentHp, 10);
    EXPECT_EQ(*data<int64_t>(result, "allies_healed"), 1);

    for (const std::string key : {"deal_damage_to_enemies_nearby", "spirit_light_burst"}) {
        result = run({.action = key, .context = ContextMap{{"effectPosition", std::string("5,5")}}});
        EXPECT_FALSE(result.success) << key;
    }
    EXPECT_EQ(run({.action = "spirit_light_burst"}).message, "Effect fizzled: No position for spirit light burst");
    EXPECT_EQ(run({.action = "deal_damage_to_enemies_nearby"}).message,
              "Effect fizzled: No position for spirit release effect");
    // No enemy stands next to this cell. The position itself is usable, so the outcome is worded
    // as a release without victims and not as a fizzle.
    EXPECT_EQ(
        run({.action = "deal_damage_to_enemies_nearby", .context = ContextMap{{"effectPosition", Position(0, 14)}}})
            .message,
        "Spirit released but no adjacent enemies to damage");
}

TEST_F(ResolverDamageTest, DamageKillerTakesTheKillerOrTheTargetAndReadsTheDeadUnitsAttack) {
    UnitPtr killer = unit("killer", Position(3, 3), Player::player2);
    UnitPtr dead = unit("dead", Position(3, 4), Player::player1);
    dead->atk = 6;
    struct Case {
        std::string label;
        Json value;
        std::optional<ContextMap> context;
        int64_t damage;
    };
    // equal_to_unit_atk needs the dead unit's attack, taken from deadUnitAtk or from the unit
    // itself. With neither, or with a word that is no amount, the damage is 3. The first row has
    // no killerUnit either, and the target is used in its place.
    const std::vector<Case> cases = {
        {"no context", Json("equal_to_unit_atk"), std::nullopt, 3},
        {"dead unit atk in context", Json("equal_to_unit_atk"),
         ContextMap{{"killerUnit", killer}, {"deadUnitAtk", int64_t{4}}}, 4},
        {"dead unit itself", Json("equal_to_unit_atk"), ContextMap{{"killerUnit", killer}, {"deadUnit", dead}}, 6},
        {"plain amount", Json(2), ContextMap{{"killerUnit", killer}}, 2},
        {"no amount", Json("lots"), ContextMap{{"killerUnit", killer}}, 3},
    };
    for (const Case& c : cases) {
        // The contexts in the table hold pointers to this very unit, so its hit points are put
        // back by hand; a fresh fixture would leave them pointing at a unit of the old board.
        killer->currentHp = 10;
        EffectResolutionResult result =
            run({.action = "damage_killer", .value = c.value, .target = killer, .context = c.context});
        EXPECT_EQ(result.message, "Dealt " + std::to_string(c.damage) + " vengeful damage to killer") << c.label;
        EXPECT_EQ(killer->currentHp, 10 - c.damage) << c.label;
        EXPECT_EQ(*data<int64_t>(result, "damage"), c.damage) << c.label;
    }
    // Both the target and the context now point to a removed unit, so neither way of finding the
    // killer may succeed.
    state->removeUnit(killer);
    EXPECT_EQ(run({.action = "damage_killer", .target = killer, .context = ContextMap{{"killerUnit", killer}}}).message,
              "Effect fizzled: Killer unit no longer exists or not found");
}

TEST_F(ResolverDamageTest, DestroyIfConditionComparesTheUnitsOwnStat) {
    struct Case {
        Json value;
        bool destroyed;
    };
    // The rows are read against hit points 3, attack 5, defence 2, speed 1 and move 2. HP works as
    // well as hp, but comparison words must match in letter case, so LTE fails. At the edge, 3 <=
    // 3 holds and 3 < 3 does not. A value that is missing or given as text leaves the condition
    // unmet.
    const std::vector<Case> cases = {
        {Json{{"stat", "HP"}, {"comparison", "lte"}, {"value", 3}}, true},
        {Json{{"stat", "hp"}, {"comparison", "<="}, {"value", 3}}, true},
        {Json{{"stat", "health"}, {"comparison", "<"}, {"value", 3}}, false},
        {Json{{"stat", "atk"}, {"comparison", "=="}, {"value", 5}}, true},
        {Json{{"stat", "attack"}, {"comparison", "ne"}, {"value", 5}}, false},
        {Json{{"stat", "def"}, {"comparison", ">="}, {"value", 2}}, true},
        {Json{{"stat", "spd"}, {"comparison", "gt"}, {"value", 0}}, true},
        {Json{{"stat", "move"}, {"comparison", "eq"}, {"value", 2}}, true},
        {Json{{"stat", "luck"}, {"comparison", "eq"}, {"value", 0}}, true}, // unknown stats read 0
        {Json{{"stat", "hp"}, {"comparison", "=<"}, {"value", 3}}, false},  // signs swapped
        {Json{{"stat", "hp"}, {"comparison", "LTE"}, {"value", 3}}, false},
        {Json{{"stat", "hp"}, {"comparison", "lte"}, {"value", "3"}}, false},
        {Json{{"stat", "hp"}, {"comparison", "lte"}}, false},
        {Json(3), false},
    };
    for (const Case& c : cases) {
        SetUp();
        UnitPtr target = unit("golem", Position(5, 5), Player::player2, 3);
        target->atk = 5;
        target->def = 2;
        target->speed = 1;
        target->move = 2;
        EffectResolutionResult result = run({.action = "destroy_if_condition", .value = c.value, .target = target});
        // An unmet condition is still a success and not a fizzle; the message tells the two
        // outcomes apart.
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.message,
                  c.destroyed ? "Destroyed golem (condition met)" : "Condition not met for golem - not destroyed")
            << c.value.dump();
        EXPECT_EQ(onBoard(target), !c.destroyed) << c.value.dump();
    }
}

TEST_F(ResolverDamageTest, DestructionRemovesWhateverTheHitPointsOrImmunity) {
    UnitPtr warded = unit("warded", Position(2, 2), Player::player2, 10, immune());
    warded->applyCardPassives();
    EXPECT_EQ(run({.action = "destroy_target", .target = warded}).message, "Destroyed warded");
    EXPECT_FALSE(onBoard(warded));
    EXPECT_EQ(run({.action = "destroy_target", .target = warded}).message, "Effect fizzled: Target no longer exists");

    UnitPtr summoned = unit("summoned", Position(3, 3), Player::player2);
    UnitPtr bystander = unit("bystander", Position(4, 4), Player::player2);
    // The context names one unit and the target another; the one from the context is taken, and
    // the target is left standing.
    EffectResolutionResult result = run(
        {.action = "destroy_summoned_unit", .target = bystander, .context = ContextMap{{"summonedUnit", summoned}}});
    EXPECT_EQ(result.message, "Destroyed summoned (Shadow Ambush)");
    EXPECT_TRUE(onBoard(bystander));
    result = run({.action = "destroy_summoned_unit", .context = ContextMap{{"summonedUnit", summoned}}});
    EXPECT_EQ(result.message, "Effect fizzled: Summoned unit no longer exists or not found");

    EXPECT_EQ(run({.action = "destroy_zerith_socket"}).message, "Effect fizzled: No socket target specified");
    EXPECT_EQ(run({.action = "revive_corpse"}).message, "Effect fizzled: Corpse system not yet implemented");
}

TEST_F(ResolverDamageTest, DestroyAllAttackingUnitsDestroysTheAttackerOrSaysItDidNothing) {
    UnitPtr attacker = unit("raider", Position(6, 6), Player::player2);
    UnitPtr defender = unit("guard", Position(6, 7), Player::player1);
    const ContextMap attack{{"attacker", attacker}, {"defender", defender}};

    EffectResolutionResult result = run({.action = "destroy_all_attacking_units", .context = attack});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, "Mirror Force activated - all attackers destroyed (raider)");
    EXPECT_FALSE(onBoard(attacker));
    EXPECT_TRUE(onBoard(defender));
    EXPECT_TRUE(*data<bool>(result, "destroyAllAttackers"));
    // With the attacker gone, its hit on the defender must not follow either, hence this second
    // flag.
    EXPECT_TRUE(*data<bool>(result, "preventDamage"));

    // The attacker is already gone, or no attack is named: nothing is reported as destroyed.
    for (const std::optional<ContextMap>& context : {std::optional<ContextMap>(attack), std::optional<ContextMap>()}) {
        result = run({.action = "destroy_all_attacking_units", .context = context});
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, "Effect fizzled: No attacking unit to destroy");
        // A fizzle carries no flags, so an attack that was not stopped is not reported as
        // prevented.
        EXPECT_FALSE(result.data.has_value());
    }
    EXPECT_TRUE(onBoard(defender));
}

TEST_F(ResolverDamageTest, NegationsAndReductionCarryTheFlagsTheChainActsOn) {
    struct Case {
        std::string key;
        std::optional<Json> value;
        std::string message;
        std::vector<std::string> trueFlags;
    };
    // The flags build on each other: a negated spell is also a negated effect, and a negated
    // attack also prevents its damage. A reader can thus test the wider flag without knowing each
    // action.
    const std::vector<Case> cases = {
        {"negate_effect", std::nullopt, "Effect negated", {"negatedEffect"}},
        {"negate_spell", std::nullopt, "Spell negated", {"negatedSpell", "negatedEffect"}},
        {"negate_attack", std::nullopt, "Attack negated", {"negatedAttack", "negatedEffect", "preventDamage"}},
        {"reduce_damage", std::nullopt, "Damage reduced to 0", {"preventDamage"}},
    };
    for (const Case& c : cases) {
        EffectResolutionResult result = run({.action = c.key, .value = c.value});
        EXPECT_TRUE(result.success) << c.key;
        EXPECT_EQ(result.message, c.message);
        for (const std::string& flag : c.trueFlags) {
            ASSERT_NE(data<bool>(result, flag), nullptr) << c.key << " " << flag;
            EXPECT_TRUE(*data<bool>(result, flag));
        }
    }
    // With no value the reduction is 999; an amount given in a map replaces it, as the 2 below
    // shows.
    EXPECT_EQ(*data<int64_t>(run({.action = "reduce_damage"}), "reduceDamage"), 999);
    EXPECT_EQ(*data<int64_t>(run({.action = "reduce_damage", .value = Json{{"amount", 2}}}), "reduceDamage"), 2);
}

TEST_F(ResolverDamageTest, PreventDamageProtectsTheDefenderTheChampionOrTheTarget) {
    UnitPtr attacker = unit("raider", Position(6, 6), Player::player2);
    UnitPtr defender = unit("guard", Position(6, 7), Player::player1);
    UnitPtr hero = unit("hero", Position(1, 1), Player::player1, 20, nullptr, champion());
    UnitPtr fallback = unit("fallback", Position(2, 2), Player::player1);

    struct Case {
        std::string key;
        std::optional<ContextMap> context;
        std::string protectedId;
        std::string foundLine;
    };
    // There are three ways to find whom to protect: the defender in the context, the champion in
    // the context, or the target when there is no context. The first two rows pass the fallback
    // target as well, so they show that the context goes first.
    const std::vector<Case> cases = {
        {"prevent_damage_to_defender", ContextMap{{"attacker", attacker}, {"defender", defender}}, "guard",
         "[EffectResolver]   Found defender in context: guard"},
        {"prevent_damage", ContextMap{{"champion", hero}, {"damage", int64_t{5}}, {"source", attacker}}, "hero",
         "[EffectResolver]   Found champion in context: hero"},
        {"prevent_damage", std::nullopt, "fallback", "[EffectResolver]   No defender in context data"},
    };
    for (const Case& c : cases) {
        // Log lines pile up over the runs; without this a line from an earlier row could satisfy
        // the check of a later one.
        lines.clear();
        EffectResolutionResult result =
            run({.action = c.key, .target = fallback, .context = c.context, .name = "Holy Barrier"});
        EXPECT_EQ(result.message, "Holy Barrier protected " + c.protectedId + " from damage");
        EXPECT_TRUE(*data<bool>(result, "preventDamage"));
        EXPECT_EQ(*data<std::string>(result, "protectedUnitId"), c.protectedId);
        EXPECT_TRUE(logged(c.foundLine)) << c.key;
        EXPECT_TRUE(logged("[EffectResolver]   Returning with preventDamage=true"));
    }
    // The lines are still those of the last row, which had no context and so no damage entry; the
    // amount is printed as a question mark.
    EXPECT_TRUE(logged("[EffectResolver]   SUCCESS: Damage prevented for fallback (blocked ? damage)"));

    state->removeUnit(fallback);
    EffectResolutionResult result = run({.action = "prevent_damage", .target = fallback});
    EXPECT_EQ(result.message, "Effect fizzled: Defender no longer exists");
    EXPECT_TRUE(logged("[EffectResolver]   ERROR: No defender found - effect fizzles"));
}

} // namespace
} // namespace zd::test
