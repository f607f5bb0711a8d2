/*
 * Builds the setups that check how gold is earned, moved, kept and spent: kill bounties, the
 * goblin's transfer of half its owner's gold, the castle's paid card draw and the dagger's drain.
 * goldScenario and daggerScenario create the rows, and each row then adjusts starting gold,
 * champion or castle cells, or player 2's script before it is moved into the list. The expected
 * amounts in the descriptions depend on those starting values, so the two must be changed
 * together. goldScenarios builds the list once and returns the same one afterwards.
 */
#include "screens/debug/scenarios/definitions/gold_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <string>
#include <utility>

namespace zd {

namespace {

// The dagger rows have a category of their own, although they are built into the same list as the
// other gold rows.
constexpr const char* kGoldCategory = "Gold System";
constexpr const char* kDaggerCategory = "Counterfeiter's Dagger (Gold)";

// The battle phase is the default because most gold here comes from kills; rows that start with a
// spell or the castle's ability pass the main phase.
ScenarioDefinition goldScenario(std::string id, std::string name, std::string description,
                                std::vector<ScenarioUnit> units, GamePhase phase = GamePhase::battlePhase) {
    return standardScenario(std::move(id), std::move(name), std::move(description), kGoldCategory, phase,
                            std::move(units));
}

// A row whose kills player 1's champion makes: a champion that loots nothing of its own, so the
// counter shows the bounties alone (a drawn one could be the Jack of Spades, whose kills pay a
// gold more).
ScenarioDefinition championKillsForGold(ScenarioDefinition scenario) {
    // Takes and returns the scenario by value, so it can wrap a fresh row directly or one that was
    // already adjusted and is moved in.
    scenario.playerChampionCardId = "hero_queen_hearts";
    return scenario;
}

// Player 2 kills once with its Hollow Brute, then stops.
ScenarioAISettings goldRaiderKillsOnce(std::string label) {
    // The steps are in playing order: one attack on an adjacent enemy, then a pass. The label is
    // the only part that differs between callers; the attacker is always unit_black_025, so a row
    // using this script must place that unit for player 2 next to its victim.
    return ScenarioAISettings::scriptedP2(
        {ScenarioAction::attackDynamic(std::move(label), ScenarioTargetType::adjacentEnemy, "slash", "unit_black_025"),
         ScenarioAction::pass("Done")},
        false);
}

// The dagger rows: player 1 has no champion of its own; the Queen of Hearts with the dagger stands
// on the champion's cell instead.
ScenarioDefinition daggerScenario(std::string id, std::string name, std::string description,
                                  std::vector<ScenarioUnit> others) {
    // The Queen goes in as an ordinary unit because items are attached to units through withItems.
    // She comes first, and the row's own units follow.
    std::vector<ScenarioUnit> units{withItems(p1Unit("hero_queen_hearts", 13, 7), {"item_counterfeiters_dagger"})};
    units.insert(units.end(), others.begin(), others.end());
    ScenarioDefinition scenario = standardScenario(std::move(id), std::move(name), std::move(description),
                                                   kDaggerCategory, GamePhase::battlePhase, std::move(units));
    // Must come after standardScenario, which sets the champion's cell. Without the reset, a
    // champion would be placed on (13,7), where the Queen already stands.
    scenario.playerChampionPos.reset();
    return scenario;
}

std::vector<ScenarioDefinition> buildGoldScenarios() {
    std::vector<ScenarioDefinition> family;

    // The enemy at (12,7) is directly ahead of the champion's cell (13,7), so the champion can
    // strike without moving first.
    family.push_back(championKillsForGold(
        goldScenario("gold_basic_kill", "Gold: Basic Kill Reward",
                     "A 1-HP enemy unit (Pilgrim Blade) stands next to player 1's champion.\n"
                     "Do: kill it with the champion.\n"
                     "Verify: a gold splat appears and player 1's gold counter rises by the unit's 1-gold bounty.",
                     {withHp(p2Unit("unit_white_007", 12, 7), 1)})));

    family.push_back(
        championKillsForGold(goldScenario("gold_expensive_kill", "Gold: High-Value Kill",
                                          "A 1-HP Void Wyrm, a costly 2x2 enemy, stands next to player 1's champion.\n"
                                          "Do: kill it.\n"
                                          "Verify: the kill pays 6 gold, shown as +6.",
                                          // The wyrm covers 2 x 2 cells from its anchor: at (12,8) it stands beside the
                                          // champion without overlapping it or player 1's walls.
                                          {withHp(p2Unit("unit_black_038", 12, 8), 1)})));

    // The enemies stand at (8,7), (7,6) and (7,8), each sharing an edge with the champion at
    // (7,7). The differing bounties add up as 1 + 2 + 3 = 6, so a missed or doubled payment would
    // show in the total.
    ScenarioDefinition accumulation =
        goldScenario("gold_accumulation", "Gold: Accumulation Across Kills",
                     "Player 1's champion stands at the centre, surrounded by three 1-HP enemies (Gloom Bat, Hollow "
                     "Brute, Rotting Knight).\n"
                     "Do: kill all three over the following battle turns.\n"
                     "Verify: bounties of 1, 2 and 3 gold add up to 6.",
                     {withHp(p2Unit("unit_black_027", 8, 7), 1), withHp(p2Unit("unit_black_025", 7, 6), 1),
                      withHp(p2Unit("unit_black_028", 7, 8), 1)});
    // The champion is moved to the centre before the wrapper fixes its card; the two changes touch
    // different fields, so their order does not matter.
    accumulation.playerChampionPos = Position(7, 7);
    family.push_back(championKillsForGold(std::move(accumulation)));

    // Both victims belong to player 1 and have 1 HP. No starting gold is set for the row, so a
    // bounty wrongly paid for them would show at once as a counter above 0.
    ScenarioDefinition selfKill = goldScenario(
        "gold_no_self_kill", "Gold: No Gold From Self-Kill",
        "Main phase with 15 Flow and a spell (Plague Storm) in hand that kills units; two of player 1's own "
        "units (Pilgrim Blade, Chapel Warden) stand at 1 HP.\n"
        "Do: cast the spell so that it kills player 1's own units.\n"
        "Verify: no gold is awarded for killing one's own units: player 1 stays at 0.",
        {withHp(p1Unit("unit_white_007", 10, 7), 1), withHp(p1Unit("unit_white_003", 11, 7), 1)}, GamePhase::mainPhase);
    // The spell has to be in the hand and affordable, so this row sets both; goldScenario has no
    // parameter for either.
    selfKill.playerFlow = 15;
    selfKill.playerHandCardIds = {"spell_black_048"};
    family.push_back(std::move(selfKill));

    // The Sentry Ward's bounty is 0, so its kill is expected to leave the counter unchanged; the
    // other two tokens should bring it to 3.
    ScenarioDefinition tokens =
        goldScenario("gold_token_bounties", "Gold: Token Bounties",
                     "Player 1's champion at the centre is surrounded by three 1-HP enemy tokens (Sentry Ward, Zombie, "
                     "Fire Totem).\n"
                     "Do: kill each of them.\n"
                     "Verify: tokens carry their own bounties: 0, 1 and 2 gold.",
                     {withHp(p2Unit("token_sentry_ward", 8, 7), 1), withHp(p2Unit("token_zombie", 7, 6), 1),
                      withHp(p2Unit("token_fire_totem", 7, 8), 1)});
    tokens.playerChampionPos = Position(7, 7);
    family.push_back(std::move(tokens));

    // The enemy has no HP override, so it meets the champion at full strength and can outlast the
    // exchange. The kill happens during player 1's own attack, yet the bounty must go to player 2.
    ScenarioDefinition counterKill =
        goldScenario("gold_counter_kill", "Gold: Counter-Kill Gold",
                     "Player 1's champion stands at the centre next to a strong enemy unit (Dread Colossus).\n"
                     "Do: attack it with the champion until a counter-attack kills the champion.\n"
                     "Verify: a kill by the counter-attack earns player 2 the champion's hero bounty of 10 gold.",
                     {p2Unit("unit_black_033", 8, 7)});
    counterKill.playerChampionPos = Position(7, 7);
    family.push_back(std::move(counterKill));

    ScenarioDefinition persistence = goldScenario(
        "gold_persistence", "Gold: Persists Across Turns",
        "Player 1 starts with 5 gold and player 2 with 3; a 1-HP enemy (Hollow Brute) stands next to player 1's "
        "champion.\n"
        "Do: kill it, then let the turn end.\n"
        "Verify: the bounty adds to the 5 gold already held, and the gold is still there next turn: gold never "
        "decays.",
        {withHp(p2Unit("unit_black_025", 12, 7), 1)});
    // Both sides start above 0 with different amounts, so a reset at the end of the turn or a
    // mix-up of the two counters would be visible.
    persistence.playerGold = 5;
    persistence.aiGold = 3;
    family.push_back(std::move(persistence));

    ScenarioDefinition championBounty =
        goldScenario("gold_champion_bounty", "Gold: Champion Bounty (10g)",
                     "The two champions stand face to face in the middle of the board; there are no other units.\n"
                     "Do: kill the enemy champion.\n"
                     "Verify: it pays 10 gold, the highest bounty.",
                     {});
    // Both champions are moved, to (7,7) and (8,7), which puts them on neighbouring cells; the
    // empty unit list keeps other bounties out of the result.
    championBounty.playerChampionPos = Position(7, 7);
    championBounty.aiChampionPos = Position(8, 7);
    family.push_back(std::move(championBounty));

    // The Hollow Brute at (7,7) is the attacker that the script names, and the 1-HP victim at
    // (8,7) is next to it. Moving either one away would leave the scripted attack without its
    // adjacent target.
    ScenarioDefinition aiEarns =
        goldScenario("gold_ai_earns", "Gold: AI Earns Gold From Kills",
                     "Player 2's Hollow Brute stands next to a 1-HP unit of player 1 (Pilgrim Blade); player "
                     "2 is scripted to kill it once and then do nothing.\n"
                     "Verify: the kill earns gold for player 2, not for the human.",
                     {p2Unit("unit_black_025", 7, 7), withHp(p1Unit("unit_white_007", 8, 7), 1)});
    aiEarns.aiSettings = goldRaiderKillsOnce("Kill adjacent player unit for gold");
    family.push_back(std::move(aiEarns));

    // With 1 HP on both sides, the attack kills the defender and the counter-attack kills the
    // attacker. Each death must be paid for, so neither bounty may be dropped because its earner
    // is dead too.
    family.push_back(
        goldScenario("gold_double_ko", "Gold: Double KO - Both Earn Gold",
                     "A 1-HP unit of player 1 (Silver Acolyte) stands next to a 1-HP enemy (Rotting Knight).\n"
                     "Do: attack so that both die in one exchange, the defender through its counter-attack.\n"
                     "Verify: the attacker's side gets the defender's bounty and the defender's side the attacker's.",
                     {withHp(p1Unit("unit_white_008", 7, 7), 1), withHp(p2Unit("unit_black_028", 8, 7), 1)}));

    ScenarioDefinition blackMarket = goldScenario(
        "gold_black_market_ability", "Gold: Black Market (Merchant's Stronghold)",
        "Main phase with 5 gold; player 1's castle card (Merchant's Stronghold) stands as a board unit beside the "
        "champion, and the usual castle cell stays empty.\n"
        "Do: use the castle's ability (pay 5 gold, draw 1 card), then try it again.\n"
        "Verify: the gold is spent and a card drawn; the ability works once per main phase and is refused without "
        "the gold.",
        {p1Unit("castle_jack_diamonds", 13, 5)}, GamePhase::mainPhase);
    // Exactly the price of one draw: 5 - 5 leaves 0, so a second try finds nothing to pay with.
    blackMarket.playerGold = 5;
    // The castle is already on the board as a unit at (13,5). Clearing the usual cell keeps player
    // 1 from having a second one.
    blackMarket.playerCastlePos.reset();
    family.push_back(std::move(blackMarket));

    // Half of 10 is 5, and the bounty adds 2, so the killer ends with 7. The bounty is not taken
    // from the owner, who keeps the other 5.
    ScenarioDefinition goblin = goldScenario(
        "gold_greedy_goblin_basic", "Greedy Goblin: Basic Gold Transfer",
        "Player 2 holds 10 gold; its 1-HP Greedy Goblin stands next to player 1's "
        "champion.\n"
        "Do: kill the goblin.\n"
        "Verify: half of its owner's gold (5) moves to the killer on top of its 2-gold bounty: player 1 ends with "
        "7, player 2 with 5. A gold splat over the killer, both portraits pulse, and the action log gets a "
        "hoard-transfer line.",
        {withHp(p2Unit("unit_neutral_greedy_goblin", 12, 7), 1)});
    goblin.aiGold = 10;
    family.push_back(std::move(goblin));

    // The same board as the row before, but without gold for player 2. Half of nothing is nothing,
    // so the 2-gold bounty must be the whole gain, and an empty transfer must not be logged.
    family.push_back(goldScenario("gold_greedy_goblin_no_hoard", "Greedy Goblin: No Hoard, No Transfer",
                                  "Player 2 has no gold; its 1-HP Greedy Goblin stands next to player 1's "
                                  "champion.\n"
                                  "Do: kill the goblin.\n"
                                  "Verify: only the 2-gold bounty is paid; no transfer and no hoard line.",
                                  {withHp(p2Unit("unit_neutral_greedy_goblin", 12, 7), 1)}));

    // The roles are swapped: the goblin belongs to player 1 and the script makes the kill. Half of
    // 20 is 10, and with the bounty of 2 player 2 gains 12 while player 1 loses only the 10.
    ScenarioDefinition reverse =
        goldScenario("gold_greedy_goblin_reverse", "Greedy Goblin: Reverse Direction (AI kills your goblin)",
                     "Player 1 holds 20 gold and owns a 1-HP Greedy Goblin; player 2's "
                     "Hollow Brute beside it is scripted to kill it once.\n"
                     "Verify: the transfer runs the other way: player 1 loses 10 and player 2 gains 12.",
                     {withHp(p1Unit("unit_neutral_greedy_goblin", 7, 7), 1), p2Unit("unit_black_025", 8, 7)});
    reverse.playerGold = 20;
    reverse.aiSettings = goldRaiderKillsOnce("Kill the player's Greedy Goblin");
    family.push_back(std::move(reverse));

    // The second transfer must use what is left after the first. Taking half of the original 20
    // twice would empty the owner and pay 12 + 12 = 24 instead of 12 + 7 = 19.
    ScenarioDefinition doubleGoblin = goldScenario(
        "gold_greedy_goblin_double", "Greedy Goblin: Two Goblins, Two Transfers",
        "Player 2 holds 20 gold; two of its 1-HP Greedy Goblins (Greedy Goblin) stand next to player "
        "1's champion at the centre.\n"
        "Do: kill one, then the other.\n"
        "Verify: each half is taken from the owner's gold at the moment of the kill: 20 to 10 (player +12), then 10 "
        "to 5 (player +7, 19 in all); two hoard lines.",
        {withHp(p2Unit("unit_neutral_greedy_goblin", 8, 7), 1), withHp(p2Unit("unit_neutral_greedy_goblin", 7, 6), 1)});
    doubleGoblin.aiGold = 20;
    doubleGoblin.playerChampionPos = Position(7, 7);
    family.push_back(std::move(doubleGoblin));

    // No starting gold is set here, so the castle's price of 5 has to come from the two kills. The
    // enemies at (8,7) and (7,6) both touch the champion at (7,7).
    ScenarioDefinition earnAndSpend = goldScenario(
        "gold_earn_and_spend", "Gold: Earn Then Spend (Full Loop)",
        "Player 1's champion stands at the centre beside two 1-HP enemies (Demon Overlord, Rotting Knight); the "
        "castle card (Merchant's Stronghold) stands as a board unit and the usual castle cell stays empty.\n"
        "Do: kill both in the battle phase, then use the castle's ability in the next main phase.\n"
        "Verify: the gold earned by the kills pays for the ability.",
        {p1Unit("castle_jack_diamonds", 13, 5), withHp(p2Unit("unit_black_036", 8, 7), 1),
         withHp(p2Unit("unit_black_028", 7, 6), 1)});
    earnAndSpend.playerChampionPos = Position(7, 7);
    // As in the Black Market row, the castle stands at (13,5) as a unit, so the usual cell is
    // cleared.
    earnAndSpend.playerCastlePos.reset();
    family.push_back(std::move(earnAndSpend));

    ScenarioDefinition championHit = daggerScenario(
        "dagger_drain_champion_hit", "Counterfeiter's Dagger: Champion Hit",
        "The Queen of Hearts carries the Counterfeiter's Dagger "
        "next to player 2's champion; player 2 holds 5 gold, player 1 none (and has no champion of its own).\n"
        "Do: hit the enemy champion with the Queen.\n"
        "Verify: the hit moves 2 gold: player 2 from 5 to 3, player 1 from 0 to 2; a gold splat on the attacker "
        "and a log line.",
        {});
    // The drain is 2 a hit, so 5 gold is enough to show a full drain and leave 3 behind.
    championHit.aiGold = 5;
    // Brings player 2's champion directly ahead of the Queen at (13,7), so she can hit it on the
    // first battle turn.
    championHit.aiChampionPos = Position(12, 7);
    family.push_back(std::move(championHit));

    ScenarioDefinition castleHit = daggerScenario("dagger_drain_castle_hit", "Counterfeiter's Dagger: Castle Hit",
                                                  "The Queen of Hearts with the Counterfeiter's Dagger "
                                                  "stands next to player 2's castle; player 2 holds 5 gold.\n"
                                                  "Do: hit the castle.\n"
                                                  "Verify: the drain works on castles too: 5 to 3 and 0 to 2.",
                                                  {});
    castleHit.aiGold = 5;
    // Here the castle is moved in front of the Queen, where the previous row has the champion; the
    // starting gold is the same, so the two results can be compared directly.
    castleHit.aiCastlePos = Position(12, 7);
    family.push_back(std::move(castleHit));

    // The 5 gold is there to be taken, so an unchanged counter shows that the kind of target, not
    // an empty purse, prevented the drain.
    ScenarioDefinition normalUnit =
        daggerScenario("dagger_no_drain_normal_unit", "Counterfeiter's Dagger: No Drain on Normal Unit",
                       "The Queen of Hearts with the Counterfeiter's Dagger "
                       "stands next to an ordinary 5-HP enemy unit (Pilgrim Blade); player 2 holds 5 gold.\n"
                       "Do: hit the unit.\n"
                       "Verify: nothing is drained: gold stays 0 and 5, and no drain line is logged.",
                       {withHp(p2Unit("unit_white_007", 12, 7), 5)});
    normalUnit.aiGold = 5;
    family.push_back(std::move(normalUnit));

    // aiGold is left unset on purpose of the case: with nothing to take, a drain that always
    // subtracted 2 would end at -2.
    ScenarioDefinition zeroGold =
        daggerScenario("dagger_drain_zero_gold", "Counterfeiter's Dagger: Drain at 0 Opponent Gold",
                       "The Queen of Hearts with the Counterfeiter's Dagger "
                       "stands next to player 2's champion; player 2 has no gold.\n"
                       "Do: hit the enemy champion.\n"
                       "Verify: the drain takes nothing: no negative gold and no drain line.",
                       {});
    zeroGold.aiChampionPos = Position(12, 7);
    family.push_back(std::move(zeroGold));

    return family;
}

} // namespace

const std::vector<ScenarioDefinition>& goldScenarios() {
    // Built on first use rather than at program start, and kept until exit, so the reference
    // returned below stays valid for callers that hold on to it.
    static const std::vector<ScenarioDefinition> family = buildGoldScenarios();
    return family;
}

} // namespace zd
