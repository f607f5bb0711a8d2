/*
 * Builds three families of hand-played test set-ups around equipment: general item handling, a
 * weapon whose bonuses follow the Sun phase, and armour whose bonuses follow the Moon phase. Each
 * scenario starts from standardScenario, gets its hand, Flow and computer settings from a small
 * helper or by direct assignment, and is then moved into its family's vector. Assignments made
 * after a helper returns win over the helper's values, so that order matters. The accessors at the
 * end build a family on first request and keep it for the rest of the run.
 */
#include "screens/debug/scenarios/definitions/item_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <string>
#include <tuple>
#include <utility>

namespace zd {

namespace {

// An item scenario on turn 1 against the ordinary computer opponent with 5 Flow; it completes
// like a match.
ScenarioDefinition itemScenario(std::string id, std::string name, std::string description, GamePhase phase,
                                std::vector<std::string> hand, std::vector<ScenarioUnit> units) {
    // The strings and units are taken by value and moved on, so they must not be read after this
    // call. The hand is still intact here and is moved separately below.
    ScenarioDefinition scenario = standardScenario(std::move(id), std::move(name), std::move(description),
                                                   "Item System", phase, std::move(units));
    scenario.playerHandCardIds = std::move(hand);
    scenario.aiFlow = 5;
    // This line and the next replace what standardScenario set: the scenario may end like a match,
    // and the ordinary opponent plays. A scenario that must not end sets neverComplete back to
    // true after this helper returns.
    scenario.neverComplete = false;
    scenario.aiSettings.reset();
    return scenario;
}

// Puts both sides' champion and castle on rows 14 and 0, in columns 0 and 1, which leaves the
// middle of the board to units placed around columns 6 to 8. Only these four positions change, so
// it may be called at any point before the scenario is moved into its family.
void itemCornerBases(ScenarioDefinition& scenario) {
    scenario.playerChampionPos = Position(14, 0);
    scenario.playerCastlePos = Position(14, 1);
    scenario.aiChampionPos = Position(0, 0);
    scenario.aiCastlePos = Position(0, 1);
}

// Scenarios that need nothing beyond the helper's arguments are pushed directly. Those that need
// other Flow, bases or completion go through a named local, because their fields have to be
// changed before the move.
std::vector<ScenarioDefinition> buildItemScenarios() {
    std::vector<ScenarioDefinition> family;
    family.push_back(itemScenario(
        "item_equip_basic", "Item: Basic Equip",
        "Three items (Sword of Dawn, Hungering Shadow Blade, Health Potion) in the hand, the Queen of Hearts "
        "(Queen of Hearts) on the board.\n"
        "Do: equip them through the equip action and its target dialog.\n"
        "Verify: each item lands in one of the Queen's slots.",
        GamePhase::mainPhase, {"item_sword_of_dawn", "item_shadow_blade", "item_health_potion"},
        {p1Unit("hero_queen_hearts", 12, 6)}));
    // The unit helpers nest from the inside out: p1Unit places the Queen, withHp lowers her to 5
    // and withItems hands her the potion. The potion in the hand is a second one, so the tester
    // has to use the one she carries.
    family.push_back(itemScenario("item_use_consumable", "Item: Use Consumable",
                                  "The Queen of Hearts stands at 5 HP carrying a Health Potion; another is in the "
                                  "hand.\n"
                                  "Do: use the equipped potion.\n"
                                  "Verify: she is healed and the potion is used up.",
                                  GamePhase::mainPhase, {"item_health_potion"},
                                  {withItems(withHp(p1Unit("hero_queen_hearts", 12, 7), 5), {"item_health_potion"})}));
    family.push_back(itemScenario("item_unequip", "Item: Unequip/Drop",
                                  "A Spirit Blade in the hand; no board units.\n"
                                  "Do: equip it, then take it off through the drop action.\n"
                                  "Verify: an ordinary item goes to the scrap pile, a possessed one back to the hand.",
                                  GamePhase::mainPhase, {"item_spirit_blade"}, {}));
    // Starts in the battle phase with the enemy one row ahead, at (9,7) against (10,7), so the
    // attack needs no move and no equipping first.
    family.push_back(itemScenario(
        "item_combat_bonus", "Item: Combat Stat Bonus",
        "The Queen of Hearts carries the Shadow Blade, an enemy unit (Lantern Squire) in "
        "front of her.\n"
        "Do: attack it.\n"
        "Verify: the blade's +3 slash attack counts in the damage.",
        GamePhase::battlePhase, {},
        {withItems(p1Unit("hero_queen_hearts", 10, 7), {"item_shadow_blade"}), p2Unit("unit_white_001", 9, 7)}));

    ScenarioDefinition slotTypes =
        itemScenario("item_slot_types", "Item: Slot Type Matching",
                     "Four items of different slot types in the hand; no board units.\n"
                     "Do: equip them one by one.\n"
                     "Verify: each goes only into a slot of its own type (weapon, armour, accessory, consumable).",
                     GamePhase::mainPhase,
                     {"item_sword_of_dawn", "item_shadow_blade", "item_health_potion", "item_spirit_blade"}, {});
    slotTypes.playerFlow = 15;
    // The local is left moved-from here, so further changes to this scenario belong above this
    // line.
    family.push_back(std::move(slotTypes));

    // The regular unit at (11,7) is the negative case: a dialog that simply listed player 1's
    // units would offer it along with the heroes.
    ScenarioDefinition targets = itemScenario(
        "item_multiple_targets", "Item: Multiple Equip Targets",
        "Two heroes (Jack of Diamonds) and a regular unit without item slots stand on the board.\n"
        "Do: equip an item from the hand.\n"
        "Verify: the dialog offers both heroes and never the regular unit.",
        GamePhase::mainPhase, {"item_sword_of_dawn", "item_health_potion"},
        {p1Unit("hero_queen_hearts", 12, 6), p1Unit("hero_jack_diamonds", 12, 8), p1Unit("unit_white_001", 11, 7)});
    targets.playerFlow = 15;
    family.push_back(std::move(targets));

    ScenarioDefinition onDeath = itemScenario(
        "item_on_death", "Item: Items Lost on Death",
        "The weakened Jack of Diamonds (3 HP) carries two items next to the computer's King of Clubs "
        "(King of Clubs).\n"
        "Do: let the King kill him.\n"
        "Verify: both items go to the scrap pile, and their on_item_destroyed and on_spirit_released effects run.",
        GamePhase::battlePhase, {},
        {withItems(withHp(p1Unit("hero_jack_diamonds", 5, 7), 3), {"item_sword_of_dawn", "item_health_potion"}),
         p2Unit("hero_king_clubs", 4, 7)});
    // The Flow is turned round, 5 for player 1 and 10 for player 2, replacing the 5 the helper
    // gave the computer. Player 2 must act by itself for the King to make the kill, hence
    // aiEnabled.
    onDeath.playerFlow = 5;
    onDeath.aiFlow = 10;
    onDeath.aiEnabled = true;
    family.push_back(std::move(onDeath));

    // Holds the King at (7,7) first; the loop below adds the enemies before the whole vector is
    // moved into the scenario.
    std::vector<ScenarioUnit> stacking{withItems(p1Unit("hero_king_clubs", 7, 7), {"item_shadow_blade"})};
    // Each entry is a card, a row and a column. Rows 6 to 4 in columns 6 to 8 give nine enemies
    // and (3,7) the tenth, exactly as many kills as the blade's maximum of 10 stacks needs, so
    // removing an entry would put the cap out of reach. The temporary vector lives until the loop
    // ends because the range-for binds to it directly.
    for (const auto& [card, row, col] : std::vector<std::tuple<const char*, int, int>>{{"unit_black_021", 6, 6},
                                                                                       {"unit_black_022", 6, 7},
                                                                                       {"unit_black_023", 6, 8},
                                                                                       {"unit_black_024", 5, 6},
                                                                                       {"unit_black_025", 5, 7},
                                                                                       {"unit_black_026", 5, 8},
                                                                                       {"unit_black_027", 4, 6},
                                                                                       {"unit_black_028", 4, 7},
                                                                                       {"unit_black_029", 4, 8},
                                                                                       {"unit_black_030", 3, 7}}) {
        // With 1 HP left, a single point of damage is a kill, so ten stacks need no more than ten
        // damaging hits.
        stacking.push_back(withHp(p2Unit(card, row, col), 1));
    }
    ScenarioDefinition blade = itemScenario(
        "shadow_blade_stacking", "Item: Shadow Blade Kill Stacking",
        "The King of Clubs carries the Shadow Blade among ten 1-HP enemies; the bases stand in the corners.\n"
        "Do: kill the ten one after another.\n"
        "Verify: each kill adds a stack (+1 slash, +1 stab attack) up to the maximum of 10.",
        GamePhase::battlePhase, {"item_shadow_blade"}, std::move(stacking));
    // Undoes the helper's false, so that the run is not ended like a match while the kills are
    // being made.
    blade.neverComplete = true;
    itemCornerBases(blade);
    family.push_back(std::move(blade));

    // The Jack carries nothing, so the copy in the hand has a second hero it could go to. A
    // refusal therefore comes from the blade being equipped already and not from a lack of
    // carriers.
    ScenarioDefinition possessed = itemScenario(
        "possessed_item_blocking", "Item: Possessed Blocking",
        "The Queen of Hearts carries the Shadow Blade, a possessed item; another copy is in the hand.\n"
        "Verify: the copy in the hand is marked as already equipped and cannot be equipped a second time.",
        GamePhase::mainPhase, {"item_shadow_blade", "item_sword_of_dawn", "item_health_potion"},
        {withItems(p1Unit("hero_queen_hearts", 10, 7), {"item_shadow_blade"}), p1Unit("hero_jack_diamonds", 10, 8)});
    possessed.playerFlow = 15;
    possessed.neverComplete = true;
    family.push_back(std::move(possessed));

    // Starts in the main phase although the potion is used in the battle phase, so the run also
    // covers the phase change. The Queen, at 3 HP and without a potion, would show a heal that
    // landed on the wrong hero.
    family.push_back(
        itemScenario("health_potion_test", "Item: Health Potion Healing",
                     "Irinya, King of Hearts stands at 5 HP carrying a Health Potion; the Queen of Hearts at 3.\n"
                     "Do: move on to the battle phase and use the potion through the King's items action.\n"
                     "Verify: the King heals and the potion is used up.",
                     GamePhase::mainPhase, {"item_health_potion"},
                     {withItems(withHp(p1Unit("hero_king_hearts", 10, 7), 5), {"item_health_potion"}),
                      withHp(p1Unit("hero_queen_hearts", 10, 8), 3)}));
    return family;
}

// Unlike itemScenario, this leaves neverComplete as standardScenario set it and drops the computer
// settings only when passive is false. The equip and attack scenarios pass false, the two phase
// checks pass true.
ScenarioDefinition sunBladeScenario(std::string id, std::string name, std::string description, GamePhase phase,
                                    std::vector<std::string> hand, std::vector<ScenarioUnit> units, bool passive) {
    ScenarioDefinition scenario = standardScenario(std::move(id), std::move(name), std::move(description),
                                                   "Sun Knight's Blade", phase, std::move(units));
    scenario.playerHandCardIds = std::move(hand);
    scenario.aiFlow = 5;
    if (!passive) {
        scenario.aiSettings.reset();
    }
    return scenario;
}

std::vector<ScenarioDefinition> buildSunBladeScenarios() {
    std::vector<ScenarioDefinition> family;
    family.push_back(sunBladeScenario("sunblade_equip_stats", "Sun Knight's Blade: Equip Stats",
                                      "The Sun Knight's Blade is in the hand.\n"
                                      "Do: equip it on the Queen of Hearts.\n"
                                      "Verify: the stat bonuses it gives show on her.",
                                      GamePhase::mainPhase, {"item_sun_knights_blade"},
                                      {p1Unit("hero_queen_hearts", 10, 7)}, false));
    family.push_back(sunBladeScenario("sunblade_attack_vfx", "Sun Knight's Blade: Attack VFX",
                                      "The Queen of Hearts carries the Sun Knight's Blade before two enemies.\n"
                                      "Do: attack.\n"
                                      "Verify: the attack plays the sunblade_slash effect.",
                                      GamePhase::battlePhase, {},
                                      {withItems(p1Unit("hero_queen_hearts", 10, 7), {"item_sun_knights_blade"}),
                                       p2Unit("unit_black_021", 9, 7), p2Unit("unit_black_022", 9, 6)},
                                      false));
    // Leaves startTurnNumber alone, since the standard first turn already belongs to the Sun. The
    // hand is empty because the blade is equipped from the start.
    family.push_back(sunBladeScenario(
        "sunblade_sun_phase_test", "Sun Knight's Blade: Sun Phase Bonus",
        "The Queen of Hearts carries the blade on turn 1, a Sun turn; no enemy unit.\n"
        "Verify: the blade's Sun-conditional bonuses apply.",
        GamePhase::mainPhase, {}, {withItems(p1Unit("hero_queen_hearts", 10, 7), {"item_sun_knights_blade"})}, true));
    // Keeps the Queen, her cell and her blade the same as in the Sun check, so the two can be
    // compared and a difference in her bonuses put down to the phase.
    ScenarioDefinition moon =
        sunBladeScenario("sunblade_moon_phase_test", "Sun Knight's Blade: Moon Phase (No Sun Bonus)",
                         "The Queen of Hearts carries the blade on turn 4, the first Moon turn, before a 20-HP enemy.\n"
                         "Verify: the blade's Sun-conditional bonuses do not apply.",
                         GamePhase::mainPhase, {},
                         {withItems(p1Unit("hero_queen_hearts", 10, 7), {"item_sun_knights_blade"}),
                          withHp(p2Unit("unit_black_021", 9, 7), 20)},
                         true);
    // Turns 1 to 3 belong to the Sun and turn 4 opens the Moon part, so 4 is the lowest number
    // that shows the blade without its Sun bonuses.
    moon.startTurnNumber = 4;
    family.push_back(std::move(moon));
    return family;
}

// These scenarios call standardScenario directly, so its completion and computer settings stay in
// force, and so does a Flow value that is not assigned below.
std::vector<ScenarioDefinition> buildMoonPlateScenarios() {
    std::vector<ScenarioDefinition> family;
    ScenarioDefinition transition =
        standardScenario("moonplate_phase_transition", "Moonlit Ward Plate: Phase Transition",
                         "The Queen of Hearts wears the Moonlit Ward Plate on turn 3, the last Sun turn; "
                         "two 30-HP enemies face her.\n"
                         "Do: play on into turn 4.\n"
                         "Verify: the plate's phase-conditional effects change with the Moon phase.",
                         "Moonlit Ward Plate", GamePhase::mainPhase,
                         {withItems(p1Unit("hero_queen_hearts", 10, 7), {"item_moonlit_ward_plate"}),
                          withHp(p2Unit("unit_black_022", 9, 7), 30), withHp(p2Unit("unit_black_030", 9, 6), 30)});
    // One turn change from here brings the Moon phase, so a single run shows the plate in both
    // states; starting at 4 would miss the Sun side. The enemies' 30 HP helps them last across
    // that change.
    transition.startTurnNumber = 3;
    transition.playerFlow = 15;
    transition.aiFlow = 5;
    transition.playerHandCardIds = {"spell_black_046", "spell_black_047"};
    family.push_back(std::move(transition));

    ScenarioDefinition moon = standardScenario(
        "moonplate_moon_phase", "Moonlit Ward Plate: Moon Phase (Full Bonus)",
        "The Queen of Hearts wears the plate in the battle phase of turn 4, a Moon turn; two 20-HP enemies.\n"
        "Verify: all of the plate's bonuses apply.",
        "Moonlit Ward Plate", GamePhase::battlePhase,
        {withItems(p1Unit("hero_queen_hearts", 10, 7), {"item_moonlit_ward_plate"}),
         withHp(p2Unit("unit_black_030", 8, 7), 20), withHp(p2Unit("unit_black_022", 9, 7), 20)});
    moon.startTurnNumber = 4;
    moon.playerFlow = 15;
    // The plate in this hand is a second copy, as the Queen already wears one.
    moon.playerHandCardIds = {"spell_black_046", "item_moonlit_ward_plate"};
    family.push_back(std::move(moon));

    // The two pairs stand in separate columns, 6 and 8, each hero with an enemy one row ahead, so
    // the blade's and the plate's figures can be read side by side. On turn 3 the blade has its
    // Sun bonuses; at turn 4 they fall away as the plate's Moon bonuses come in.
    ScenarioDefinition versus = standardScenario(
        "sunblade_vs_moonplate", "Sun vs Moon: Blade vs Plate",
        "The Queen of Hearts with the Sun Knight's Blade and the King of Clubs with the Moonlit Ward Plate, each "
        "facing a 20-HP enemy, from turn 3, a Sun turn; the bases stand in the corners.\n"
        "Do: play on into the Moon phase.\n"
        "Verify: the Sun weapon's and the Moon armour's bonuses change places as the phase turns.",
        "Moonlit Ward Plate", GamePhase::mainPhase,
        {withItems(p1Unit("hero_queen_hearts", 10, 6), {"item_sun_knights_blade"}),
         withItems(p1Unit("hero_king_clubs", 10, 8), {"item_moonlit_ward_plate"}),
         withHp(p2Unit("unit_black_021", 9, 6), 20), withHp(p2Unit("unit_black_022", 9, 8), 20)});
    versus.startTurnNumber = 3;
    versus.aiFlow = 5;
    itemCornerBases(versus);
    family.push_back(std::move(versus));
    return family;
}

} // namespace

// The static is initialised once, and C++ makes concurrent first calls wait until it is ready. The
// reference stays valid until the program shuts down. The other two accessors work the same way,
// each with its own vector.
const std::vector<ScenarioDefinition>& itemScenarios() {
    static const std::vector<ScenarioDefinition> family = buildItemScenarios();
    return family;
}

const std::vector<ScenarioDefinition>& sunBladeScenarios() {
    static const std::vector<ScenarioDefinition> family = buildSunBladeScenarios();
    return family;
}

const std::vector<ScenarioDefinition>& moonPlateScenarios() {
    static const std::vector<ScenarioDefinition> family = buildMoonPlateScenarios();
    return family;
}

} // namespace zd
