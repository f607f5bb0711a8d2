#pragma once

#include "game/core/models/stat_map.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

class UnitOnBoard;

// The forecast of one basic attack and its counter.
struct CombatResult {
    // After attack count, damage reduction and the defender's shields.
    int64_t toDefender = 0;
    // After the attacker's damage reduction and shields; 0 without a counter.
    int64_t toAttacker = 0;
    bool defenderDied = false;
    // Counting the lifesteal heal.
    bool attackerDied = false;
    // The damage type used and its damage; the first key is the type to show the damage in.
    StatMap manifestDamage;
    int64_t defenderShielded = 0;
    int64_t attackerShielded = 0;
    bool firstStrike = false;
    bool doubleStrike = false;
    // HP the attacker would regain (not limited by its missing HP).
    int64_t lifesteal = 0;
    // 2 with double strike, else 1.
    int64_t attackCount = 1;

    // "CombatResult(toDefender: 5, toAttacker: 0, defenderDied: true, ...)"
    std::string toString() const;
};

// The damage type reported for an attack that uses none.
inline constexpr const char* kPhysicalDamage = "physical";

// The damage steps of one basic attack and its counter, worked out from the two units as they
// stand, before anything changes. The forecast, the computer opponent and both forms of the
// attack read their numbers from it, so they cannot disagree about what a hit deals; each then
// applies shields its own way (a forecast previews them, an attack uses them up) and the animated
// attack also lets the response chain prevent damage.
//
// A damage reduction only lowers damage: a total above 0 is cut by the reduction but never below
// 1, and a total of 0 (no manifest reaches) stays 0.
struct AttackPlan {
    // The manifest the attack deals its damage in; "physical" for a plain fighter or when no
    // manifest reaches.
    std::string damageType = kPhysicalDamage;
    // Made for a manifest the attacker chose rather than for its basic attack's best choice.
    bool manifestChosen = false;
    // The basic attack's choice as {type: one hit}; empty when no manifest reaches, and empty for
    // an attack with a chosen manifest.
    StatMap breakdown;
    // One hit, before the attack count and the reduction.
    int64_t hitDamage = 0;
    // 2 with double strike, else 1.
    int64_t attackCount = 1;
    // Every hit together, less the defender's aura damage reduction; before shields.
    int64_t damage = 0;
    // What the defender strikes back with, less the attacker's aura damage reduction; before
    // shields; 0 without a counter. Never multiplied by the defender's own double strike.
    int64_t counter = 0;
    // The defender's first basic-attack manifest when it fights with manifests, else none.
    std::optional<std::string> counterManifest;
    bool firstStrike = false;
    bool doubleStrike = false;
    bool lifesteal = false;

    // The damage type the counter is shielded and reported in.
    std::string counterType() const { return counterManifest.value_or(kPhysicalDamage); }
    // Whether the counter lands: there is one, and first strike has not killed the defender.
    bool counterLands(bool defenderSurvives) const { return counter > 0 && (!firstStrike || defenderSurvives); }
};

// Stateless answers about one basic attack of a unit on another. Nothing here changes a unit;
// canAttack prints its refusals ("[CombatSystem] canAttack FAILED: ...").
//
// A unit fights with manifests when its base per-type ATK map and its basic-attack list are
// both not empty, else with plain ATK and DEF. Every hit that lands deals at least 1.

// One hit of the attacker's basic attack: plain ATK - DEF, or the best in-range manifest
// (conditional buff ATK included, first listed on a tie); 0 when no manifest reaches.
int64_t calculateBasicAttackDamage(const UnitOnBoard& attacker, const UnitOnBoard& defender);
// One hit of the attacker's basic attack as though the defender stood in its reach: plain
// ATK - DEF, or the best of all its basic-attack manifests. What a threat deals a unit that moves
// next to it; the reach itself is the caller's test.
int64_t calculateThreatDamage(const UnitOnBoard& attacker, const UnitOnBoard& defender);
// What the defender strikes back with; 0 for a building, out of range or without attack power.
int64_t calculateCounterDamage(const UnitOnBoard& defender, const UnitOnBoard& attacker);
// The choice of calculateBasicAttackDamage as {type: damage}: {"physical": n} for a plain
// fighter, empty when no manifest reaches.
StatMap getBasicAttackDamageBreakdown(const UnitOnBoard& attacker, const UnitOnBoard& defender);
// One hit with that manifest: no range check and no conditional ATK.
int64_t calculateSingleManifestDamage(const UnitOnBoard& attacker, const UnitOnBoard& defender,
                                      const std::string& manifest);
// The damage of each manifest the attacker may choose (those in range, else all it lists).
StatMap getAttackDamageOptions(const UnitOnBoard& attacker, const UnitOnBoard& defender);
// Two or more basic-attack manifests on a manifest fighter; range plays no part.
bool hasMultipleAttackOptions(const UnitOnBoard& unit);
// The manifest an attack uses by default: the best in range; none for a plain fighter.
std::optional<std::string> getSelectedManifestForAttack(const UnitOnBoard& attacker, const UnitOnBoard& target);
// Not attacked yet, the target within range (never on the same cell), and some attack power.
bool canAttack(const UnitOnBoard& attacker, const UnitOnBoard& target);
// The damage steps of an attack: with a chosen manifest that manifest's single-hit damage,
// else the basic attack's best in-range choice.
AttackPlan planAttack(const UnitOnBoard& attacker, const UnitOnBoard& defender,
                      const std::optional<std::string>& manifest = std::nullopt);
// The blow of a direct attack as planned: the hit and the counter both pass the shields first,
// and first strike cancels the counter of a defender it kills; the attacker has attacked. The dead
// stay on the board for the caller. Returns the damage that got past the defender's shields.
int64_t strikeAsPlanned(UnitOnBoard& attacker, UnitOnBoard& defender, const AttackPlan& plan);
// The forecast of a plan made for these two units: their shields previewed, nothing changed.
// manifestDamage is the breakdown for a basic attack, and {manifest: damage before shields} for
// a chosen manifest.
CombatResult forecastAttack(const UnitOnBoard& attacker, const UnitOnBoard& defender, const AttackPlan& plan);
// The forecast of a basic attack without a chosen manifest.
CombatResult predictCombat(const UnitOnBoard& attacker, const UnitOnBoard& defender);
// The forecast of an attack with a chosen manifest.
CombatResult predictCombatWithManifest(const UnitOnBoard& attacker, const UnitOnBoard& defender,
                                       const std::string& manifest);

} // namespace zd
