/*
 * Casts damage spells on a small match and checks everything each one leaves behind: hit points,
 * units removed, message lines, hitsplats, visual effects and log lines. Each test places its
 * units first, then runs the spell through castOn with a chosen unit or through cast with other
 * targets or none. The first tests cover ordinary damage, where the target word and the effect
 * name decide who is hit, and the later ones cover the meteor, which strikes a cell and splashes
 * its neighbours. Some tests cast more than once on the same state, so they clear the messages in
 * between, because the comparisons expect the complete list.
 */
#include "game/spells/damage_effect_executor.h"

#include "game/spells/spell_test_support.h"

#include <gtest/gtest.h>

namespace zd::test {
namespace {

using Lines = std::vector<std::string>;

// The effect name can be replaced because it can pick the victims by itself: the visible-only test
// passes the target "none" and relies on the name alone.
Json damage(const std::string& target, int64_t value, const std::string& name = "damage") {
    return {{"trigger", "on_play"}, {"effect", name}, {"target", target}, {"value", value}};
}

class DamageEffectExecutorTest : public SpellTest {};

TEST_F(DamageEffectExecutorTest, TheDamageTypeComesFromTheValueMapThenTheTags) {
    // The extra fields are merged over a bare damage effect, so each check below differs only in
    // its value map and tags.
    const auto manifest = [](const Json& extra) {
        Json json = {{"trigger", "on_play"}, {"effect", "damage"}};
        json.update(extra);
        return DamageEffectExecutor::getDamageManifest(effectOf(json));
    };
    // Both sources name a usable type here, and the value map wins over the tag.
    EXPECT_EQ(manifest({{"value_map", {{"damage_type", "fire"}}}, {"tags", {"shock"}}}), "fire");
    // "holy" is not accepted as a damage type, so the search moves on to the tags. There "spell"
    // is passed over and "shock" is taken, because it stands before "void".
    EXPECT_EQ(manifest({{"value_map", {{"damage_type", "holy"}}}, {"tags", {"spell", "shock", "void"}}}), "shock");
    // With no usable type the result is empty, which is the case of plain damage without a type.
    EXPECT_EQ(manifest({{"tags", {"spell"}}}), std::nullopt);
    EXPECT_EQ(manifest(Json::object()), std::nullopt);
}

// 5 fire damage against 7 fire defence would come to -2, but a typed hit is raised to at least 1,
// so the unit goes from 10 to 9.
TEST_F(DamageEffectExecutorTest, TypedDamageLosesTheMatchingDefButDealsAtLeastOne) {
    auto target = unit("Knight", Player::player2, {5, 5});
    target->setManifestDef("fire", 7);
    castOn({{{"trigger", "on_play"},
             {"effect", "damage"},
             {"target", "target_enemy_unit"},
             {"value", 5},
             {"value_map", {{"damage_type", "fire"}}}}},
           target);
    EXPECT_EQ(target->currentHp, 9);
    EXPECT_EQ(state->messages, Lines{"  → Dealt 1 fire damage to Knight (10 → 9)"});
    // The count must hold before the first event is read, so this check stops the test where an
    // expectation would run on into an empty list.
    ASSERT_EQ(shown.events().size(), 1u);
    EXPECT_EQ(shown.events()[0].type, HitsplatType::damage);
    EXPECT_EQ(shown.events()[0].manifest, "fire");
    EXPECT_EQ(vfx.ids(), Lines{"default_damage"});
    EXPECT_TRUE(logged("[SpellDamage]   -> fire damage: 5 - 7 DEF = 1"));
}

// The unit's general def of 5 is higher than the 4 damage, yet the full 4 goes through because the
// effect has no type. Hit points stop at 0, so the line reads 3 → 0 and not 3 → -1.
TEST_F(DamageEffectExecutorTest, PlainDamageIgnoresDefAndKillsOffTheBoard) {
    auto target = unit("Imp", Player::player2, {5, 5}, 3, [](CardModel& card) { card.stats->def = 5; });
    castOn({damage("target_unit", 4)}, target);
    EXPECT_FALSE(state->unitsById.contains("Imp"));
    EXPECT_EQ(state->messages, (Lines{"  → Dealt 4 damage to Imp (3 → 0)", "  → Imp was destroyed!"}));
    // Untyped damage has its own hitsplat type, unlike the typed hit in the test above.
    EXPECT_EQ(shown.events()[0].type, HitsplatType::rawDamage);
    // Losing an ordinary unit must not end the match.
    EXPECT_NE(state->phase, GamePhase::gameOver);
}

// The two kinds of immunity act at different points. A damage_immune unit still goes through the
// damage step and gets its usual line, with 4 damage reported and 2 → 2 hit points, while a unit
// with immunity is turned away before that and gets a line of its own.
TEST_F(DamageEffectExecutorTest, DamageImmuneUnitsAreReportedUnchangedAndSpellImmuneOnesUntouched) {
    auto warded = unit("Warded", Player::player2, {5, 5}, 2);
    warded->addStatusEffect("damage_immune");
    castOn({damage("target_unit", 4)}, warded);
    EXPECT_EQ(warded->currentHp, 2);
    EXPECT_TRUE(state->unitsById.contains("Warded"));
    EXPECT_EQ(state->messages, Lines{"  → Dealt 4 damage to Warded (2 → 2)"});

    state->messages.clear();
    auto immune = unit("Immune", Player::player2, {6, 6});
    immune->addStatusEffect("immunity");
    castOn({damage("target_unit", 4)}, immune);
    EXPECT_EQ(immune->currentHp, 10);
    EXPECT_EQ(state->messages, Lines{"  → Immune is immune to spell effects!"});
}

// Six units cover the ways to be hit or spared: two plain enemies, an enemy structure, a
// spell-immune enemy, a neutral unit without an owner and a unit of the caster's own side. Only
// the two plain enemies lose hit points.
TEST_F(DamageEffectExecutorTest, AreaDamageHitsEveryEnemyButNotNeutralsStructuresOrTheImmune) {
    auto chosen = unit("Chosen", Player::player2, {2, 2});
    auto other = unit("Other", Player::player2, {2, 4}, 2);
    auto tower = unit("Tower", Player::player2, {2, 6}, 10, [](CardModel& card) { card.stats->is_structure = true; });
    auto immune = unit("Immune", Player::player2, {2, 8});
    immune->addStatusEffect("immunity");
    auto wolf = unit("Wolf", std::nullopt, {4, 4});
    auto own = unit("Own", Player::player1, {10, 4});
    // A chosen unit does not make the spell single-target: the target word decides.
    castOn({damage("all_enemies", 3)}, chosen);
    EXPECT_EQ(chosen->currentHp, 7);
    EXPECT_FALSE(state->unitsById.contains("Other"));
    EXPECT_EQ(tower->currentHp, 10);
    EXPECT_EQ(immune->currentHp, 10);
    EXPECT_EQ(wolf->currentHp, 10);
    EXPECT_EQ(own->currentHp, 10);
    EXPECT_EQ(state->messages, (Lines{"  → Dealt 3 damage to Chosen (10 → 7)", "  → Dealt 3 damage to Other (2 → 0)",
                                      "  → Other was destroyed!"}));
    // One explosion plays for each unit that was hit, and none for those that were filtered out.
    EXPECT_EQ(vfx.ids(), (Lines{"explosion_shadow", "explosion_shadow"}));
    EXPECT_TRUE(logged("[SpellDamage]   -> Filtering out 1 structure(s) from AOE"));
    EXPECT_TRUE(logged("[SpellDamage]   -> 1 unit(s) are immune to spells"));

    state->messages.clear();
    // This target word lets structures in, so the tower spared by the first cast now drops from 10
    // to 9. No unit is chosen, which an area spell does not need.
    castOn({damage("all_enemies_and_structures", 1, "damage_all_enemies")}, nullptr);
    EXPECT_EQ(tower->currentHp, 9);
}

// Both enemies would be hit by an ordinary area spell. Here the caster's visible cells narrow the
// two down to one.
TEST_F(DamageEffectExecutorTest, VisibleOnlyDamageSkipsWhatTheCasterCannotSee) {
    auto seen = unit("Seen", Player::player2, {2, 2});
    auto hidden = unit("Hidden", Player::player2, {2, 9});
    // The visible set is written directly, so the test does not depend on sight ranges: player 1
    // sees the cell of Seen and nothing else.
    state->visiblePositions.insert_or_assign(Player::player1, CellSet{Position{2, 2}});
    cast({damage("none", 2, "damage_all_visible_enemies")});
    EXPECT_EQ(seen->currentHp, 8);
    EXPECT_EQ(hidden->currentHp, 10);
    EXPECT_TRUE(logged("[SpellDamage]   -> Vision-based AOE: 1 visible of 2 total enemies"));

    state->messages.clear();
    // An empty set means that the caster sees no cell at all, so no enemy is left to hit.
    state->visiblePositions.insert_or_assign(Player::player1, CellSet{});
    // A champion at 0 hit points would count as a defeat if the spell looked for one, which makes
    // the unchanged phase below a real check.
    state->player1.championUnit = unit("Hero", Player::player1, {12, 7}, 0);
    cast({damage("all_visible_enemies", 2)});
    // No game-over test runs on this path, even with a dead champion on the board.
    EXPECT_EQ(state->messages, Lines{"  → No visible enemies to damage!"});
    EXPECT_NE(state->phase, GamePhase::gameOver);
}

TEST_F(DamageEffectExecutorTest, AnUnknownTargetWordFizzles) {
    auto target = unit("Target", Player::player2, {5, 5});
    castOn({damage("self", 3)}, target);
    EXPECT_EQ(target->currentHp, 10);
    EXPECT_EQ(state->messages, Lines{"  → Damage effect fizzled: unknown target type \"self\""});
    // A single-target word without a unit falls through the same way.
    state->messages.clear();
    cast({damage("target_unit", 3)});
    EXPECT_EQ(state->messages, Lines{"  → Damage effect fizzled: unknown target type \"target_unit\""});
}

// Without settings the meteor deals 3 fire and 1 crush to the struck cell and 1 fire to each cell
// around it. The splash spares no side: the enemy, the neutral wolf and the caster's own unit all
// lose 1. Far stands two columns away and stays at 10.
TEST_F(DamageEffectExecutorTest, TheMeteorHitsTheCentreAndSplashesEveryNeighbour) {
    auto centre = unit("Centre", Player::player2, {5, 5});
    auto enemy = unit("Enemy", Player::player2, {4, 5});
    auto own = unit("Own", Player::player1, {6, 6}, 1);
    auto wolf = unit("Wolf", std::nullopt, {5, 4});
    auto far = unit("Far", Player::player2, {5, 7});
    state->getTile({5, 5})->upgrade = TileUpgrade::bush();
    // This bush lies beside the struck cell and takes only the splash. It ends at 4 where the
    // struck one ends at 2, and a splash that leaves a bush standing adds no message.
    state->getTile({5, 6})->upgrade = TileUpgrade::bush();
    cast(spellCard({{{"trigger", "on_play"}, {"effect", "damage_tile_area"}}}),
         CardActivationTargets{}.withTargetPosition({5, 5}));
    EXPECT_EQ(centre->currentHp, 6);
    EXPECT_EQ(enemy->currentHp, 9);
    EXPECT_EQ(wolf->currentHp, 9);
    EXPECT_EQ(far->currentHp, 10);
    EXPECT_FALSE(state->unitsById.contains("Own"));
    EXPECT_EQ(state->getTile({5, 5})->upgrade->hp, 2);
    EXPECT_EQ(state->getTile({5, 6})->upgrade->hp, 4);
    EXPECT_EQ(state->messages, (Lines{
                                   "  → Meteor struck Centre for 3 fire + 1 crush damage (10 → 6)",
                                   "  → Bush took 3 damage",
                                   "  → Meteor splash dealt 1 fire damage to Enemy (10 → 9)",
                                   "  → Meteor splash dealt 1 fire damage to Wolf (10 → 9)",
                                   "  → Meteor splash dealt 1 fire damage to Own (1 → 0)",
                                   "  → Own was destroyed!",
                               }));
    ASSERT_FALSE(shown.events().empty());
    // Both parts of the centre hit are shown as one hitsplat: 3 fire + 1 crush gives 4, under the
    // fire type.
    EXPECT_EQ(shown.events()[0].value, 4);
    EXPECT_EQ(shown.events()[0].manifest, "fire");
}

// Every amount is set by the spell here, and the strike lands in a corner, so five of the eight
// neighbours lie off the board and have to be skipped.
TEST_F(DamageEffectExecutorTest, TheMeteorSettingsAndTheBoardEdge) {
    auto centre = unit("Centre", Player::player2, {0, 0});
    centre->setManifestDef("crush", 1);
    auto splashed = unit("Splashed", Player::player2, {0, 1});
    splashed->setManifestDef("void", 1);
    state->getTile({1, 1})->upgrade = TileUpgrade::bush();
    // The splash of 3 is more than these 2 hit points, so the bush is removed and, unlike a bush
    // that survives a splash, gets a message.
    state->getTile({1, 1})->upgrade->hp = 2;
    // The crush amount of 3.9 is cut to 3, not rounded to 4, as the log line at the end confirms.
    // Each part then meets the defence of its own type.
    cast(spellCard({{{"trigger", "on_play"},
                     {"effect", "damage_tile_area"},
                     {"value", 2},
                     {"value_map", {{"crush_damage", 3.9}, {"splash_damage", 3}, {"splash_damage_type", "void"}}}}}),
         CardActivationTargets{}.withTargetPosition({0, 0}));
    EXPECT_EQ(centre->currentHp, 6);   // 2 fire + (3 - 1) crush
    EXPECT_EQ(splashed->currentHp, 8); // 3 void - 1
    EXPECT_FALSE(state->getTile({1, 1})->upgrade.has_value());
    EXPECT_EQ(state->messages.back(), "  → Bush destroyed by meteor splash!");
    int fireBursts = 0;
    // Other visual effects may be in the list, so only the fire bursts are counted.
    for (const auto& id : vfx.ids()) {
        fireBursts += id == "explosion_fire" ? 1 : 0;
    }
    EXPECT_EQ(fireBursts, 3);
    EXPECT_TRUE(logged("[TileAreaDamage] Center=Position(0, 0), fire=2, crush=3, splash=3"));
}

// A main-phase spell that fells a champion ends the match there and then, with its result, and
// one that fells both champions ends it as a draw instead of letting play go on.
// A bush the meteor burns down, at its centre or by its splash, stops sight no more: the
// rebuild after the spell sees past the cell, though vision was built with the bush standing.
TEST_F(DamageEffectExecutorTest, ABushTheMeteorBurnsDownNoLongerHidesWhatLiesBehindIt) {
    // Column 4 strikes the bush itself, and column 5 strikes the cell next to it, so the bush gets
    // just the splash. The rows lie nine apart, out of reach of a vision range of 4, so one viewer
    // cannot see the cells of the other run.
    const struct {
        int row;
        int centreCol;
        const char* what;
    } falls[] = {{2, 4, "on the bush"}, {11, 5, "next to the bush"}};
    for (const auto& fall : falls) {
        // From column 2 a range of 4 just reaches column 6, and the bush in column 4 stands in
        // between. Only the bush can therefore be what hides column 6.
        unit(std::string("Viewer ") + fall.what, Player::player1, {fall.row, 2}, 10,
             [](CardModel& card) { card.stats->visionRange = 4; });
        state->getTile({fall.row, 4})->upgrade = TileUpgrade::bush();
        // With 1 hit point the bush falls to the splash of 1 as well as to the direct hit.
        state->getTile({fall.row, 4})->upgrade->hp = 1;
        // The tile was changed by hand, so the change is announced before vision is built. The
        // checks that follow make sure the bush really blocks sight before the cast.
        state->noteTerrainChange();
        state->calculateVisionForBothSides();
        ASSERT_TRUE(state->isVisibleTo({fall.row, 4}, Player::player1)) << fall.what;
        ASSERT_FALSE(state->isVisibleTo({fall.row, 6}, Player::player1)) << "behind the bush, " << fall.what;
        cast(spellCard({{{"trigger", "on_play"}, {"effect", "damage_tile_area"}}}),
             CardActivationTargets{}.withTargetPosition({fall.row, fall.centreCol}));
        EXPECT_FALSE(state->getTile({fall.row, 4})->upgrade.has_value()) << fall.what;
        // The test does not rebuild vision itself after the cast, so this holds only if the spell
        // did.
        EXPECT_TRUE(state->isVisibleTo({fall.row, 6}, Player::player1)) << fall.what;
    }
}

TEST_F(DamageEffectExecutorTest, AMeteorThatFellsAChampionEndsTheMatchWithItsResult) {
    struct Case {
        const char* name;
        int64_t ownChampionHp; // beside the struck cell, so the splash reaches it
        std::optional<Player> winner;
        const char* reason;
        Position struck;
    };
    // The enemy champion has 3 hit points and takes 4 at the centre, so it falls in both cases.
    // The own champion takes the splash of 1: 5 leaves 4 and player 1 wins, while 1 leaves 0 and
    // there is no winner.
    const Case cases[] = {
        {"the enemy champion falls", 5, Player::player1, "Two's Champion was defeated!", {5, 5}},
        {"both champions fall", 1, std::nullopt, "All remaining sides were defeated simultaneously!", {9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case ended the match, so the phase must be put back or the check for game
        // over would pass by itself.
        state->phase = GamePhase::mainPhase;
        state->messages.clear();
        // Units of the first case can still be on the board, so the row goes into the names to
        // keep the ids of the two cases apart.
        const std::string tag = std::to_string(c.struck.row);
        state->player2.championUnit = unit("Enemy Champion " + tag, Player::player2, c.struck, 3);
        state->player1.championUnit =
            unit("Own Champion " + tag, Player::player1, {c.struck.row + 1, c.struck.col}, c.ownChampionHp);
        cast(spellCard({{{"trigger", "on_play"}, {"effect", "damage_tile_area"}}}),
             CardActivationTargets{}.withTargetPosition(c.struck));
        EXPECT_EQ(state->phase, GamePhase::gameOver);
        EXPECT_EQ(state->getWinner(), c.winner);
        EXPECT_EQ(state->messages.back(), c.reason);
        // The result must be announced once, even when two champions fall to the same spell.
        EXPECT_EQ(std::count(state->messages.begin(), state->messages.end(), c.reason), 1);
    }
}

} // namespace
} // namespace zd::test
