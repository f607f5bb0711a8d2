#pragma once

// What the selection popup offers, worked out without a widget: which menu the selection leads
// to, and for each menu every value, enable rule and reason its buttons show. The popup's
// builders lay these out; the controller checks each action again when it is carried out, so a
// rule here only decides what a player is offered.
//
// Everything reads the match through the selection state and answers for the local player.

#include "game/core/models/game_enums.h"
#include "game/core/systems/activated_ability_system.h"
#include "game/core/systems/battle_ability_system.h"
#include "models/card_model.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class DebugGameplayState;
class GameState;
class UnitOnBoard;
using UnitOnBoardPtr = std::shared_ptr<UnitOnBoard>;

// The menu the selection leads to.
enum class PopupMenuKind { none, enemyUnit, ownUnit, handCard, socketSlot };

// Spectators see no menu; while a battle ability waits for its target on the board nothing
// shows; a selected unit wins over a hand card, which wins over a socket slot. An enemy unit
// shows whoever's turn it is; everything else only on the local player's turn.
PopupMenuKind choosePopupMenu(const DebugGameplayState& state);

// One button of a menu: whether it is offered, whether it can be pressed, and why not.
struct PopupButtonRule {
    bool shown = false;
    bool enabled = false;
    // Set only on a disabled button.
    std::optional<std::string> reason;
    bool operator==(const PopupButtonRule&) const = default;
};

// What the cast button of a hand card does, which picks its icon and colour.
enum class HandCastKind { tribute, unit, item, other };

// The hand card menu of one card, as worked out once per build.
struct HandCardMenuRules {
    CardModelPtr card;

    // An item whose possessed copy already sits on one of the player's units.
    bool alreadyEquipped = false;
    // A unit, a spell or an item.
    bool castableKind = false;
    bool castShown = false;
    // A socket card that works face up while it sits in its slot.
    bool continuousSocket = false;
    bool freeSlot = false;
    // The printed cost, plus the equip cost of an item; cost reductions are not applied here.
    int64_t flowCost = 0;
    bool targetsInSight = true;
    bool placementPossible = true;
    bool tributeNeeded = false;
    // The player's units the tribute could take, and how many it takes.
    int64_t tributeUnits = 0;
    int64_t tributeCount = 0;
    bool tributeShort = false;
    bool goldOk = true;
    bool canCast = false;

    HandCastKind castKind = HandCastKind::other;
    // Either the normal cast button or, for an equipped possessed item, a cast that never works.
    PopupButtonRule cast;
    // Socketing face up (continuous socket cards only) and face down (every card).
    PopupButtonRule activate;
    PopupButtonRule socket;

    bool operator==(const HandCardMenuRules&) const = default;
};

// The menu of the selected hand card; none outside the main phase or before the match exists.
std::optional<HandCardMenuRules> handCardMenuRules(const DebugGameplayState& state, const CardModelPtr& card);

// Whether the target of the card's first effect has a candidate the local player may pick: an
// opposing unit the player makes out (GameState::isUnitSeenBy: a stealthed, invisible or
// bush-hidden enemy on a seen cell counts as not there), or a unit of the player's own, as the
// target asks. The hand strip asks the same.
bool hasValidSpellTargets(const GameState& gameState, const CardModel& card, Player localPlayer);

// ---- the menus of a selected own unit ----

// Which menu a selected own unit shows: the berserked unit's in any phase; in the main phase the
// wall's, or the items and activated abilities (or the discard choice of one); in the battle phase
// only the acting unit's: the variable-cost choice, the attack type choice, the items menu or the
// battle menu, as their flags are open.
enum class UnitMenuKind { none, berserked, wall, mainPhase, abilityDiscard, abilityCost, attackType, items, battle };

// The battle menu: MOVE, ATTACK, the battle ability, ITEMS and WAIT.
// One face-up socket's ignition offered in the acting unit's menu, aimed at that unit.
struct IgnitionButtonRules {
    int64_t slot = 0;
    // "Rallying Cry"
    std::string name;
    int64_t cost = 0;
    bool usable = false;
    std::optional<std::string> reason;
    bool operator==(const IgnitionButtonRules&) const = default;
};

struct BattleMenuRules {
    bool canMove = false;
    bool canAttack = false;
    bool showMoves = false;
    bool showAttacks = false;
    bool multipleAttackTypes = false;
    // "ATTACK...", "ATTACK (SLASH)" or "ATTACK".
    std::string attackLabel;
    std::optional<std::string> attackReason;
    bool hasItems = false;
    bool hasBattleAbility = false;
    bool abilityUsable = false;
    // The check's reason, or "Cannot use ability", when the ability cannot be used.
    std::optional<std::string> abilityReason;
    // The ability's cost type and amount ("none" without a cost chip).
    std::string abilityCostType = "none";
    int64_t abilityCostAmount = 0;
    // The side's socket ignitions that may take the acting unit.
    std::vector<IgnitionButtonRules> ignitions;
    bool operator==(const BattleMenuRules&) const = default;
};

// One equipped item of the main-phase menu, in the unit's slot order.
struct MainPhaseItemRow {
    int64_t slot = 0;
    CardModelPtr card;
    bool possessed = false;
    int64_t cooldown = 0;
    // Shown for a possessed item that has hit points.
    std::optional<int64_t> possessedHp;
    bool canActivate = false;
    // Usable only in the battle phase: a chip stands in for USE.
    bool battlePhaseOnly = false;
    bool operator==(const MainPhaseItemRow&) const = default;
};

// One activated ability, at its index in the unit's list.
struct MainPhaseAbilityRow {
    int64_t index = 0;
    // The description, else the readable effect name.
    std::string name;
    AbilityCostType costType = AbilityCostType::none;
    // The cost components joined by " + "; none without costs.
    std::optional<std::string> costLabel;
    bool usable = false;
    std::optional<std::string> reason;
    // Its discard cost asks for a hand card first.
    bool needsDiscard = false;
    bool operator==(const MainPhaseAbilityRow&) const = default;
};

struct MainPhaseMenuRules {
    int64_t slotCount = 0;
    std::vector<MainPhaseItemRow> items;
    std::vector<MainPhaseAbilityRow> abilities;
    bool operator==(const MainPhaseMenuRules&) const = default;
};

// The choice of the hand card that pays an activated ability's discard cost.
struct AbilityDiscardRules {
    // The first of the unit's abilities with a discard cost.
    int64_t abilityIndex = 0;
    std::string description;
    // The current player's hand, in order.
    std::vector<CardModelPtr> hand;
    std::optional<int64_t> chosen;
    bool operator==(const AbilityDiscardRules&) const = default;
};

// What one attack type would do to the defender it is aimed at, from the engine's attack plan.
struct AttackTypeForecast {
    std::string defenderName;
    // After the defender's reduction and shields, and the counter after the attacker's.
    int64_t toDefender = 0;
    int64_t toAttacker = 0;
    bool defenderDies = false;
    bool attackerDies = false;
    bool operator==(const AttackTypeForecast&) const = default;
};

struct AttackTypeOption {
    std::string manifest;
    int64_t attack = 0;
    int64_t range = 0;
    // Against the first of the targets this type reaches.
    std::optional<AttackTypeForecast> forecast;
    bool operator==(const AttackTypeOption&) const = default;
};

// "Deals 1 to Temple Guard, takes 2", with ", defeats it" and ", falls" for who would die.
std::string forecastText(const AttackTypeForecast& forecast);
// The attack with the manifest (the unit's default attack for none) from the engine's attack plan:
// "Attack with King of Clubs: deals 2 to Temple Guard, takes 1".
std::string attackForecastLine(const UnitOnBoard& attacker, const UnitOnBoard& defender,
                               const std::optional<std::string>& manifest);

// The attack types that reach at least one of the unit's targets, in the unit's order.
struct AttackTypeRules {
    bool hasManifests = false;
    std::vector<AttackTypeOption> usable;
    bool operator==(const AttackTypeRules&) const = default;
};

// The attack types of the unit that reach at least one of the targets.
AttackTypeRules attackTypeChoice(const UnitOnBoard& unit, const std::vector<UnitOnBoardPtr>& targets);

struct ItemsMenuRow {
    int64_t slot = 0;
    int64_t cost = 0;
    bool affordable = false;
    bool operator==(const ItemsMenuRow&) const = default;
};

struct CostChoiceRow {
    int64_t flow = 0;
    int64_t heal = 0;
    bool affordable = false;
    bool operator==(const CostChoiceRow&) const = default;
};

struct CostChoiceRules {
    int64_t flowAvailable = 0;
    std::vector<CostChoiceRow> amounts;
    bool operator==(const CostChoiceRules&) const = default;
};

struct BerserkedRules {
    bool feral = false;
    // Its own battle turn is running.
    bool acting = false;
    int64_t hp = 0;
    int64_t maxHp = 0;
    int64_t speed = 0;
    bool operator==(const BerserkedRules&) const = default;
};

// What the menus ask of the popup's inputs; empty functions fall back to the match itself.
struct UnitMenuQueries {
    std::function<std::optional<BattleAbility>(const UnitOnBoard&)> getUnitBattleAbility;
    std::function<int64_t(Player)> getPlayerFlow;
    const ActivatedAbilitySystem* activatedAbilitySystem = nullptr;
    // Off in a networked match, whose messages carry no ignition.
    bool offersSocketIgnitions = true;
};

// The menu of a selected own unit with the values of the one that shows.
struct UnitMenuRules {
    UnitMenuKind kind = UnitMenuKind::none;
    UnitOnBoardPtr unit;
    std::optional<BattleMenuRules> battle;
    std::optional<MainPhaseMenuRules> mainPhase;
    std::optional<AbilityDiscardRules> discard;
    std::optional<AttackTypeRules> attackTypes;
    std::vector<ItemsMenuRow> items;
    std::optional<CostChoiceRules> costChoice;
    std::optional<BerserkedRules> berserked;
    // The battle values the console line reports, for the acting unit.
    bool canMove = false;
    bool canAttack = false;
    bool operator==(const UnitMenuRules&) const = default;
};

UnitMenuRules unitMenuRules(const DebugGameplayState& state, const UnitOnBoardPtr& unit,
                            const UnitMenuQueries& queries = {});

// "Discard for Flow", "Sacrifice HP for Damage", "Tap for Buff", else the name with its
// underscores turned into spaces.
std::string abilityDisplayName(const std::string& effect);
// Some effect of the card fires on activation and only in the battle phase.
bool isBattlePhaseOnlyItem(const CardModel& card);

// ---- the menu of a selected enemy unit ----

// What the local player may know of an enemy: a unit in sight as it is, a fogged one as last
// seen; an unknown one gets no menu.
struct EnemyMenuRules {
    std::string title;
    // The owner's name (or "Enemy"), " • " and the stats text.
    std::string line;
    // Drawn as remembered rather than seen.
    bool lastKnown = false;
    // The person's acting unit's basic attack on it, from the engine's attack plan, when that unit
    // may attack it now: "Attack with King of Clubs: deals 2 to Temple Guard, takes 1".
    std::optional<std::string> forecast;
    bool operator==(const EnemyMenuRules&) const = default;
};

// visibility is the game state's word for the unit ("visible", "fogged", anything else unknown);
// snapshot the unit as last seen, or null.
std::optional<EnemyMenuRules> describeEnemy(const std::string& visibility, const UnitOnBoard& live,
                                            const UnitOnBoard* snapshot, const std::optional<std::string>& ownerName);
std::optional<EnemyMenuRules> enemyMenuRules(const DebugGameplayState& state, const UnitOnBoard& unit);

// ---- the menu of a selected socket slot ----

// What the cast button of a socketed card does, which picks its icon and colour.
enum class SocketCastKind { unit, item, spell, continuous, oneShot };

struct SocketedCardMenuRules {
    int64_t slot = 0;
    CardModelPtr card;
    // After the reductions of the player's units.
    int64_t cost = 0;
    bool goldOk = true;
    bool affordable = false;
    SocketCastKind kind = SocketCastKind::spell;
    PopupButtonRule cast;
    bool operator==(const SocketedCardMenuRules&) const = default;
};

// The menu of the selected socket slot: none for an empty slot, a face-up card, a trigger that
// waits for its event, or outside the main phase.
std::optional<SocketedCardMenuRules> socketedCardMenuRules(const DebugGameplayState& state);

} // namespace zd
