/*
 * Checks the effects that strengthen units, through the result message, the log and the units
 * themselves. Two mechanisms must be told apart: rally and the record form of buff_adjacent attach
 * buff records, while buff_target, buff_stats and the plain forms of buff_adjacent change the
 * unit's own numbers and leave no record. Tests place units with the shared fixture and call run()
 * with an action. Table tests call SetUp() again for each case, because these changes would
 * otherwise pile up on one board.
 */
#include "game/chain/resolver_fixture.h"

namespace zd::test {
namespace {

using UnitPtr = UnitOnBoardPtr;
using ResolverStatBuffsTest = ResolverFixture;

// Returns a card change for unit() to apply, which marks the card as a structure so that rally
// passes over it.
std::function<void(CardModel&)> structure() {
    return [](CardModel& card) { card.stats->is_structure = true; };
}

TEST_F(ResolverStatBuffsTest, RallyBuffsEveryOtherLivingNonStructureAllyUntilTheTurnEnds) {
    UnitPtr captain = unit("captain", Position(7, 7));
    UnitPtr soldier = unit("soldier", Position(7, 9));
    UnitPtr archer = unit("archer", Position(3, 3));
    UnitPtr fallen = unit("fallen", Position(4, 4));
    // Still standing on the board, but without hit points it no longer counts as a living ally.
    fallen->currentHp = 0;
    UnitPtr wall = unit("wall", Position(1, 1), Player::player1, 10, structure());
    UnitPtr foe = unit("foe", Position(12, 12), Player::player2);

    EffectResolutionResult result = run({.action = "rally", .value = Json(3), .source = captain});
    EXPECT_EQ(result.message, "Rally: 2 allies gained +3 ATK until end of turn");
    EXPECT_TRUE(logged("[EffectResolver] Rally: soldier gained +3 ATK until end of turn"));
    ASSERT_EQ(soldier->buffs.size(), 1u);
    const BuffDebuffInstance& rally = soldier->buffs.front();
    // The id is built from the effect, the source and the ally.
    EXPECT_EQ(rally.id, "rally_captain_soldier");
    EXPECT_EQ(rally.durationMode, DurationMode::endOfTurn);
    EXPECT_EQ(rally.sourceName, "captain");
    // The units of this fixture start with 0 attack, so the effective value is the rally bonus
    // itself.
    EXPECT_EQ(soldier->effectiveAtkWithItems(), 3);
    // The source, the dead ally, the structure and the enemy each fail a different condition for
    // being rallied.
    for (const UnitPtr& left : {captain, fallen, wall, foe}) {
        EXPECT_TRUE(left->buffs.empty()) << left->instanceId;
    }

    // A second rally in the same turn stacks on the record the ally still holds.
    run({.action = "rally", .value = Json(3), .source = captain});
    ASSERT_EQ(soldier->buffs.size(), 1u);
    // One record with two stacks of +3 gives the 6 below. Expiring the end-of-turn buffs takes the
    // whole record away, not one stack, and the attack is back at 0.
    EXPECT_EQ(soldier->buffs.front().stacks, 2);
    EXPECT_EQ(soldier->effectiveAtkWithItems(), 6);
    soldier->expireEndOfTurnBuffs();
    EXPECT_EQ(soldier->effectiveAtkWithItems(), 0);

    // Without a source the link's player rallies, nobody is left out as the source.
    result = run({.action = "rally", .player = Player::player2});
    // No value is given either, so the bonus falls back to +2. With no source the id says
    // "unknown" in its place.
    EXPECT_EQ(result.message, "Rally: 1 allies gained +2 ATK until end of turn");
    EXPECT_EQ(foe->buffs.front().id, "rally_unknown_foe");
    // No unit on the board belongs to player3. An empty rally counts as resolved, not as fizzled.
    EXPECT_EQ(run({.action = "rally", .player = Player::player3}).message, "Rally resolved but no allies to buff");
}

TEST_F(ResolverStatBuffsTest, BuffStartingChampionHpRaisesCurrentAndMaximum) {
    UnitPtr hero =
        unit("hero", Position(1, 1), Player::player1, 20, nullptr, UnitOptions{}.withCategory(UnitCategory::champion));
    // The unit is also entered as the player's champion, besides being placed on the board with
    // the champion category.
    state->player1.championUnit = hero;
    // The herald's card holds an effect with the same name as the action run below. Its
    // description and popup are what the message and the notification are expected to carry.
    UnitPtr herald = unit("herald", Position(2, 2), Player::player1, 5, [](CardModel& card) {
        CardEffect effect;
        effect.trigger = "on_summon";
        effect.effect = "buff_starting_champion_hp";
        effect.description = "The herald blesses the champion";
        effect.notification_popup = Json{{"anchor", "top"}};
        card.effects.push_back(effect);
    });
    std::vector<std::string> notified;
    // Flattens every argument into one string, so a single comparison covers card, cell, text,
    // popup and player.
    resolver.onSpecialNotification = [&](const CardModelPtr& card, std::optional<Position> cell,
                                         const std::string& text, const Json& popup, Player player) {
        notified.push_back(card->id + "|" + (cell ? cell->toString() : "") + "|" + text + "|" + popup.dump() + "|" +
                           (player == Player::player1 ? "1" : "2"));
    };

    // Without a value the bonus is 3: the champion goes from 20/20 to 23/23.
    EffectResolutionResult result =
        run({.action = "buff_starting_champion_hp", .source = herald, .name = "Herald's Blessing"});
    EXPECT_EQ(result.message, "hero gained +3 HP (now 23/23)");
    EXPECT_EQ(hero->maxHp(), 23);
    EXPECT_TRUE(logged("[EffectResolver] hero gained +3 HP from Herald's Blessing"));
    EXPECT_EQ(state->messages, std::vector<std::string>{"herald: The herald blesses the champion"});
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified.front(),
              "herald_card|" + Position(2, 2).toString() + "|The herald blesses the champion|{\"anchor\":\"top\"}|1");

    // Once the champion has left the board the effect fizzles.
    state->removeUnit(hero);
    EXPECT_EQ(run({.action = "buff_starting_champion_hp"}).message, "Effect fizzled: Starting champion not on field");
    EXPECT_EQ(run({.action = "buff_starting_champion_hp", .player = Player::player2}).message,
              "Effect fizzled: Starting champion not on field");
}

TEST_F(ResolverStatBuffsTest, BuffTargetAppliesTheStatKeyVocabulary) {
    struct Case {
        Json value;
        std::string summary;
    };
    // Entries that are zero, unknown, fractional or text are dropped, and when none is left the
    // summary reads "no stats". The plus sign is put before the number whatever its sign, hence
    // "+-1 Move" for a loss.
    const std::vector<Case> cases = {
        {Json{{"atk", 2}, {"fireAtk", 1}, {"def", 0}, {"luck", 5}}, "+2 ATK, +1 fireAtk"},
        {Json{{"hp", 5}}, "+5 HP"},
        {Json{{"speed", 1}, {"move", -1}, {"shockDef", 2}}, "+1 Speed, +-1 Move, +2 shockDef"},
        {Json{{"atk", 1.5}, {"def", "2"}}, "no stats"},
        {Json::object(), "no stats"},
    };
    for (const Case& c : cases) {
        // Starts each case on a fresh fixture, so the squire never carries stats over from the
        // case before.
        SetUp();
        UnitPtr target = unit("squire", Position(5, 5));
        target->atk = 1;
        target->move = 2;
        EffectResolutionResult result = run({.action = "buff_target", .value = c.value, .target = target});
        EXPECT_EQ(result.message, "Buffed squire: " + c.summary) << c.value.dump();
    }
    SetUp();
    UnitPtr target = unit("squire", Position(5, 5));
    target->atk = 1;
    run({.action = "buff_target",
         .value = Json{{"atk", 2}, {"fireAtk", 1}, {"hp", 5}, {"shockDef", 2}},
         .target = target});
    EXPECT_EQ(target->atk, 3);
    EXPECT_EQ(target->getManifestAtk("fire"), 1);
    EXPECT_EQ(target->getManifestDef("shock"), 2);
    EXPECT_EQ(target->currentHp, 15); // above the maximum, which stays
    EXPECT_EQ(target->maxHp(), 10);
    // The stats were written straight to the unit, so there is nothing to expire or dispel later.
    EXPECT_TRUE(target->buffs.empty());
    // Brings the fire attack from 1 back to 0. The entry is then erased, not kept as a zero.
    run({.action = "buff_target", .value = Json{{"fireAtk", -1}}, .target = target});
    EXPECT_FALSE(target->manifestAtk.contains("fire"));
    // A bare number is refused here, although buff_stats and buff_adjacent accept one.
    EXPECT_EQ(run({.action = "buff_target", .value = Json(2), .target = target}).message,
              "Effect fizzled: Invalid buff value format");
}

TEST_F(ResolverStatBuffsTest, BuffStatsRaisesBaseAttackAndDefence) {
    struct Case {
        std::optional<Json> value;
        int64_t atk, def;
    };
    // A number raises both stats, so 2 gives 2/2. An object raises the stats it names and the
    // other stays at 0. Text or no value counts as 0/0 and the effect still resolves with its
    // message.
    const std::vector<Case> cases = {
        {Json(2), 2, 2},   {Json{{"atk", 1}}, 1, 0}, {Json{{"atk", -1}, {"def", 3}}, -1, 3},
        {Json("2"), 0, 0}, {std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        UnitPtr target = unit("squire", Position(5, 5));
        EffectResolutionResult result = run({.action = "buff_stats", .value = c.value, .target = target});
        // Follows the message format for negative values too: -1 and 3 read "+-1/+3".
        EXPECT_EQ(result.message, "Buffed squire +" + std::to_string(c.atk) + "/+" + std::to_string(c.def));
        EXPECT_EQ(target->atk, c.atk);
        EXPECT_EQ(target->def, c.def);
    }
}

TEST_F(ResolverStatBuffsTest, BuffAdjacentStrengthensTheSourcesNeighboursOnce) {
    UnitPtr source = unit("bard", Position(5, 5));
    UnitPtr left = unit("left", Position(5, 4));
    UnitPtr big = unit("big", Position(6, 5), Player::player1, 10, [](CardModel& card) {
        card.stats->width = 2;
        card.stats->height = 2;
    });
    UnitPtr foe = unit("foe", Position(4, 5), Player::player2);

    // The object names attack alone, so defence stays as it was and is left out of the summary.
    EffectResolutionResult result = run({.action = "buff_adjacent", .value = Json{{"atk", 1}}, .source = source});
    EXPECT_EQ(result.message, "Buffed 2 adjacent allies: +1 ATK");
    EXPECT_EQ(left->atk, 1);
    EXPECT_EQ(big->atk, 1); // covers two neighbour cells, buffed once
    EXPECT_EQ(foe->atk, 0);
    EXPECT_TRUE(logged("[EffectResolver] === _resolveBuffAdjacent CALLED ==="));
    EXPECT_TRUE(logged("[EffectResolver]   isNewFormat: false"));

    // A bare number goes to attack and defence alike and is summed up as a pair.
    result = run({.action = "buff_adjacent", .value = Json(2), .source = source});
    EXPECT_EQ(result.message, "Buffed 2 adjacent allies: +2/+2");
    EXPECT_EQ(left->def, 2);

    // The record form gives every ally its own record; plain stats stay out of the summary.
    result = run({.action = "buff_adjacent",
                  .value = Json{{"name", "Anthem"},
                                {"stats", {{"atk", 1}}},
                                {"manifest_atk", {{"fire", 2}}},
                                {"duration", 2},
                                {"duration_mode", "turn_based"}},
                  .source = source});
    // The record's duration is added to the summary; the attack from "stats" is missing from it
    // although it was given.
    EXPECT_EQ(result.message, "Buffed 2 adjacent allies: +2 fireAtk, for 2 turns");
    ASSERT_EQ(left->buffs.size(), 1u);
    ASSERT_EQ(big->buffs.size(), 1u);
    // Different ids keep the two records apart, so one ally's record cannot be taken for the
    // other's.
    EXPECT_NE(left->buffs.front().id, big->buffs.front().id);
    EXPECT_EQ(left->buffs.front().durationMode, DurationMode::turnBased);
    EXPECT_EQ(
        run({.action = "buff_adjacent", .value = Json{{"name", "Hymn"}, {"stats", {{"atk", 1}}}}, .source = source})
            .message,
        "Buffed 2 adjacent allies: no stats");

    // The neighbours are found from the source, so without one the effect fizzles even though its
    // value is valid.
    EXPECT_EQ(run({.action = "buff_adjacent", .value = Json(1)}).message,
              "Effect fizzled: Source unit no longer exists");
}

} // namespace
} // namespace zd::test
