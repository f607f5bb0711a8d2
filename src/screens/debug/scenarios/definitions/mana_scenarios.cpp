/*
 * Sets up test scenarios for units that pay with their own mana as well as with their player's
 * Flow. One helper fixes what they share, and each scenario then varies the healer's starting HP
 * and mana, or player 1's Flow, to reach one display, persistence or payment case. The finished
 * list is built once on first request and handed out by reference.
 */
#include "screens/debug/scenarios/definitions/mana_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <string>
#include <utility>

namespace zd {

namespace {

// A healer placed without withMana starts with the full 6 mana; the scenarios below rely on that
// wherever they speak of full mana.
constexpr const char* kHealer = "unit_white_014";
constexpr const char* kWithoutMana = "unit_black_021";

// Every mana scenario starts in player 1's main phase against a player 2 of 5 Flow; all the
// units are player 1's.
ScenarioDefinition manaScenario(std::string id, std::string name, std::string description,
                                std::vector<ScenarioUnit> units) {
    // The computer settings and player 1's Flow stay as standardScenario made them, and the texts
    // below count on that Flow being 10.
    ScenarioDefinition scenario = standardScenario(std::move(id), std::move(name), std::move(description), "Mana",
                                                   GamePhase::mainPhase, std::move(units));
    scenario.aiFlow = 5;
    scenario.autoAdvancePhase = true;
    return scenario;
}

std::vector<ScenarioDefinition> buildManaScenarios() {
    std::vector<ScenarioDefinition> family;

    // The explicit 0 is a real override and differs from leaving withMana out, which would give
    // the third healer a full bar.
    family.push_back(manaScenario(
        "mana_bar_render", "Mana: Bar Rendering",
        "Three Sanctified Healers (Sanctified Healer) stand in a row with full, partial and empty mana (6, 3 and 0 of "
        "6), beside a Grave Footman whose card has no mana.\n"
        "Verify: each healer's mana bar sits above its attack and HP strip and shows 6/6, 3/6 and 0/6; the empty "
        "bar is drawn empty, not full. The Footman shows no mana bar and its cell looks as it always did.",
        {p1Unit(kHealer, 12, 5), withMana(p1Unit(kHealer, 12, 6), 3), withMana(p1Unit(kHealer, 12, 7), 0),
         p1Unit(kWithoutMana, 12, 8)}));

    family.push_back(manaScenario(
        "mana_override_clamp", "Mana: Override Clamping",
        "A healer (Sanctified Healer) is set up with 99 mana and a Grave Footman without mana is set "
        "up with 5.\n"
        "Verify: the set-up clamps the override into 0 to the unit's maximum: the healer shows a full bar at 6/6, "
        "the Footman stays at 0 and shows no bar.",
        {withMana(p1Unit(kHealer, 12, 6), 99), withMana(p1Unit(kWithoutMana, 12, 8), 5)}));

    // A start at 2 of 6 lies strictly between empty and full, so both a gain and a loss over the
    // turns would be visible.
    family.push_back(manaScenario(
        "mana_persists_turns", "Mana: Persists Across Turns (No Regen)",
        "A wounded healer (Sanctified Healer) (3 HP) starts with 2 of 6 mana.\n"
        "Do: end the main phase, let the battle phase pass and reach the next main phase without using the heal.\n"
        "Verify: the healer still has 2/6 mana; mana never regenerates within a match.",
        {withMana(withHp(p1Unit(kHealer, 12, 7), 3), 2)}));

    // At 2 mana a heal, the reservoir runs 6, 4, 2, 0, so the third heal empties it and a fourth
    // is refused.
    family.push_back(manaScenario(
        "mana_spend_basic", "Mana: Reservoir of Grace (Spend)",
        "A wounded healer (Sanctified Healer) (3 HP) starts with full mana and 10 Flow.\n"
        "Do: use its heal on itself, then again on later turns.\n"
        "Verify: the cost reads 1 Flow plus 2 mana; the first heal takes HP from 3 to 6, mana from 6 to 4 and Flow "
        "from 10 to 9. Repeated heals drain the mana to 0, and then the heal is refused for lack of mana while Flow "
        "remains.",
        {withHp(p1Unit(kHealer, 12, 7), 3)}));

    ScenarioDefinition noFlow = manaScenario(
        "mana_insufficient_flow", "Mana: Compound Cost Atomicity",
        "Player 1 starts with 0 Flow (player 2 still has 5); a wounded healer (Sanctified Healer) (3 HP) has full "
        "mana.\n"
        "Do: try to use the heal.\n"
        "Verify: it is unavailable for lack of Flow (need 1, have 0) and the mana stays at 6/6: a compound cost is "
        "paid only once every part of it is affordable.",
        {withHp(p1Unit(kHealer, 12, 7), 3)});
    // Only player 1's Flow is emptied; the healer has no mana override and stays full, which
    // leaves Flow as the single missing part of the cost.
    noFlow.playerFlow = 0;
    family.push_back(std::move(noFlow));

    // Starting at 1 and not at 0 tests the comparison with the cost of 2: a check for mere
    // emptiness would let this heal through.
    family.push_back(manaScenario(
        "mana_insufficient_mana", "Mana: Insufficient Mana Gate",
        "A wounded healer (Sanctified Healer) (3 HP) has only 1 mana; player 1 has 10 Flow.\n"
        "Do: try to use the heal.\n"
        "Verify: it is unavailable for lack of mana (need 2, have 1) and Flow stays at 10: the mana part of the "
        "cost refuses on its own, not through the Flow part.",
        {withMana(withHp(p1Unit(kHealer, 12, 7), 3), 1)}));

    return family;
}

} // namespace

const std::vector<ScenarioDefinition>& manaScenarios() {
    static const std::vector<ScenarioDefinition> family = buildManaScenarios();
    return family;
}

} // namespace zd
