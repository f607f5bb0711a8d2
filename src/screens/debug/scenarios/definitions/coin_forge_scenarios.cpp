/*
 * Builds the setups that check a heal paid for with gold: a normal use, the refusals for too
 * little gold, for a second use and for full HP, and a new use on a later turn. The rows share one
 * board and differ only in their text, the gold and the golem's hit points. coinForgeScenarios
 * builds the list once and returns the same one each time.
 */
#include "screens/debug/scenarios/definitions/coin_forge_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <optional>
#include <string>
#include <utility>

namespace zd {

namespace {

// Player 1's main phase with the golem in front of the champion, at the given hit points (full
// without), and the given gold; player 2 has 5 Flow.
ScenarioDefinition coinForgeScenario(std::string id, std::string name, std::string description, int64_t gold,
                                     std::optional<int64_t> golemHp) {
    ScenarioUnit golem = p1Unit("unit_neutral_coin_forge_golem", 11, 7);
    // An empty optional means no override, so the full-HP row need not know the card's maximum.
    golem.overrideHp = golemHp;
    ScenarioDefinition scenario = standardScenario(std::move(id), std::move(name), std::move(description),
                                                   "Coin Forge (Gold)", GamePhase::mainPhase, {std::move(golem)});
    scenario.aiFlow = 5;
    scenario.autoAdvancePhase = true;
    scenario.playerGold = gold;
    return scenario;
}

std::vector<ScenarioDefinition> buildCoinForgeScenarios() {
    std::vector<ScenarioDefinition> family;

    // The last two arguments are gold, then HP. Both are plain numbers, so swapping them would
    // still compile.
    family.push_back(
        coinForgeScenario("coin_forge_basic", "Coin-Forge Golem: Basic Heal",
                          "The Coin-Forge Golem stands wounded at 4 HP; player 1 holds 5 gold.\n"
                          "Do: use its ability once (pay 3 gold, heal itself by 2).\n"
                          "Verify: gold 5 to 2, HP 4 to 6, and an action-log line naming the HP forged from the gold.",
                          5, 4));

    // At 3 HP the golem is wounded, so the full-HP check cannot be what refuses the heal; 2 gold
    // against a price of 3 is.
    family.push_back(
        coinForgeScenario("coin_forge_insufficient_gold", "Coin-Forge Golem: Insufficient Gold",
                          "The Coin-Forge Golem stands at 3 HP; player 1 holds only 2 gold.\n"
                          "Do: try its ability.\n"
                          "Verify: it is refused for lack of gold (need 3, have 2); gold and HP stay as they were.",
                          2, 3));

    // After the first use 7 gold and 4 HP are left. That would pay for another heal, and the golem
    // is still wounded, so the refusal must come from the once-a-turn limit.
    family.push_back(coinForgeScenario(
        "coin_forge_once_per_main", "Coin-Forge Golem: Once Per Main Phase",
        "The Coin-Forge Golem stands at 2 HP; player 1 holds 10 gold.\n"
        "Do: use its ability, then try it again in the same main phase.\n"
        "Verify: the first use heals 2 for 3 gold; the second is refused with \"Already used this ability this "
        "turn\", so only 3 gold are spent.",
        10, 2));

    family.push_back(coinForgeScenario(
        "coin_forge_full_hp_gate", "Coin-Forge Golem: Full HP Gate",
        "The Coin-Forge Golem is at full HP; player 1 holds 10 gold.\n"
        "Do: try its ability.\n"
        "Verify: it is refused with \"Already at full HP\" and no gold is spent on a heal that would do nothing.",
        10, std::nullopt));

    // Two heals cost 6 of the 12 gold, so the second one cannot fail for lack of gold.
    family.push_back(coinForgeScenario(
        "coin_forge_cross_turn", "Coin-Forge Golem: Cross-Turn Re-arm",
        "The Coin-Forge Golem stands at 1 HP; player 1 holds 12 gold.\n"
        "Do: use its ability (1 to 3 HP), play through the battle phase, and use it again in the next main phase.\n"
        "Verify: the second use works (3 to 5 HP): the once-a-turn limit resets at the next turn.",
        12, 1));

    return family;
}

} // namespace

const std::vector<ScenarioDefinition>& coinForgeScenarios() {
    static const std::vector<ScenarioDefinition> family = buildCoinForgeScenarios();
    return family;
}

} // namespace zd
