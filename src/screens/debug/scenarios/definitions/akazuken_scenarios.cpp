/*
 * Builds a fixed family of four test battles around one hero card and hands it out as a shared
 * read-only list. A common helper turns texts and unit placements into a battle-phase scenario, a
 * builder collects the results in order, and the accessor keeps the finished list for the rest of
 * the program. The expected outcomes exist only as text for the tester; no code here checks them.
 */
#include "screens/debug/scenarios/definitions/akazuken_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <string>
#include <utility>

namespace zd {

namespace {

// Every scenario below places this card id first in its unit list, so the whole family changes
// hero here.
const char* const kAkazuken = "hero_jack_spades_akazuken";

// Player 1's Akazuken among weak enemies in the battle phase; player 2 passes with 5 Flow.
ScenarioDefinition akazukenScenario(std::string id, std::string name, std::string description,
                                    std::vector<ScenarioUnit> units) {
    // The arguments are moved from here on, so read id, name, description and units before this
    // call, not after.
    ScenarioDefinition scenario = standardScenario(std::move(id), std::move(name), std::move(description),
                                                   "Battle Abilities", GamePhase::battlePhase, std::move(units));
    // Set after standardScenario returns, so these values win over whatever it filled in.
    scenario.aiFlow = 5;
    scenario.autoAdvancePhase = true;
    return scenario;
}

std::vector<ScenarioDefinition> buildAkazukenScenarios() {
    std::vector<ScenarioDefinition> family;
    // A refresh needs two kills: the first applies the buff, the second finds it running and sets
    // it back to 4 turns.
    family.push_back(
        akazukenScenario("akazuken_on_kill_buff_refresh", "Akazuken: On-Kill Buff Refresh",
                         "Akazuken the Flame — Flame Ignition on a kill: +2 slash, stab and fire "
                         "attack for 4 turns. Two 1-HP enemies and a 5-HP one stand around her.\n"
                         "Do: kill the weak enemies one after another.\n"
                         "Verify: each kill refreshes the buff's 4 turns.",
                         {p1Unit(kAkazuken, 7, 7), withHp(p2Unit("unit_white_001", 8, 6), 1),
                          withHp(p2Unit("unit_white_002", 8, 8), 1), withHp(p2Unit("unit_white_003", 9, 7), 5)}));

    // Held in a local, unlike its siblings, because one field still has to change before it joins
    // the list.
    ScenarioDefinition chain = akazukenScenario(
        "akazuken_kill_chain", "Akazuken: Kill Chain Buff Sustain",
        "Akazuken the Flame surrounded by five 1-HP enemies, with 15 Flow.\n"
        "Do: kill them in a row.\n"
        "Verify: Flame Ignition lasts through the chain; each kill refreshes its 4 turns and never adds a second "
        "bonus (+2 after the fifth kill as after the first).",
        {p1Unit(kAkazuken, 8, 7), withHp(p2Unit("unit_white_001", 8, 6), 1), withHp(p2Unit("unit_white_002", 9, 7), 1),
         withHp(p2Unit("unit_white_003", 8, 8), 1), withHp(p2Unit("unit_white_004", 7, 7), 1),
         withHp(p2Unit("unit_white_005", 7, 6), 1)});
    // Must come before the push_back below, which moves chain away; a later change would not reach
    // the stored scenario.
    chain.playerFlow = 15;
    family.push_back(std::move(chain));

    // The enemy stands at row 11 and the hero at row 7, which gives the four rows the text
    // promises; change both together.
    family.push_back(akazukenScenario("akazuken_buff_expiry", "Akazuken: Buff Expiry Without Kills",
                                      "Akazuken the Flame with a single 1-HP enemy four rows away.\n"
                                      "Do: kill it, then play on without kills.\n"
                                      "Verify: the buff wears off after 4 turns; a later kill applies it again.",
                                      {p1Unit(kAkazuken, 7, 7), withHp(p2Unit("unit_white_001", 11, 7), 1)}));

    family.push_back(
        akazukenScenario("akazuken_structure_vs_unit_kill", "Akazuken: Structure Kill vs Unit Kill",
                         "Akazuken the Flame next to a 1-HP enemy.\n"
                         "Do: kill the unit, then destroy a structure such as a castle.\n"
                         "Verify: only the kill of a unit that is not a structure refreshes Flame Ignition.",
                         {p1Unit(kAkazuken, 8, 7), withHp(p2Unit("unit_white_001", 9, 6), 1)}));
    return family;
}

} // namespace

// The list is built on the first call, and later calls return the same object, so references and
// pointers into it stay valid until program exit.
const std::vector<ScenarioDefinition>& akazukenScenarios() {
    static const std::vector<ScenarioDefinition> family = buildAkazukenScenarios();
    return family;
}

} // namespace zd
