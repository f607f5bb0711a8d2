/*
 * Works out which popup menu the current selection gets and what each button in it shows, allows
 * or refuses. choosePopupMenu picks the kind of menu from the screen state; handCardMenuRules,
 * unitMenuRules, enemyMenuRules and socketedCardMenuRules then each fill a plain rules struct for
 * one kind. They read the match and the screen state through const references, so a result
 * describes one moment and has to be asked for again after either changes. An empty optional means
 * there is no such menu to show. Targets, forecasts and ability checks come from the game's own
 * systems, and this code turns their answers into labels, flags and refusal texts.
 */
#include "screens/debug/widgets/popup_rules.h"

#include "game/core/models/player_state.h"
#include "game/core/systems/combat_system.h"
#include "game/engine/game_manager.h"
#include "game/engine/item_activation_phase.h"
#include "game/engine/socket_ignition.h"
#include "game/engine/summon_executor.h"
#include "game/game_state.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/board_cell_model.h"
#include "utils/manifest_display.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>

namespace zd {

namespace {

bool isOneOf(const std::string& word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A card without stats counts as no structure. The unit's card itself is dereferenced unchecked,
// so it must be set.
bool isStructure(const UnitOnBoard& unit) { return unit.card->stats && unit.card->stats->is_structure; }

// Null while no match is loaded, which is why the public functions test the result before anything
// else.
const GameState* matchOf(const DebugGameplayState& state) { return state.gameManager.gameState.get(); }

// The units of the player that the card's tribute filter lets through; only the champion and
// structure exclusions count here, the controller applies the full filter when the tribute starts.
int64_t countTributeUnits(const GameState& gameState, const CardModel& card, Player player) {
    // cast_cost is read without a test, so call this only for a card that has one;
    // handCardMenuRules asks requiresTribute first. Without a filter every unit of the player
    // counts.
    const std::optional<CastCostFilter>& filter = card.cast_cost->filter;
    int64_t count = 0;
    gameState.forEachPlayerUnit(player, [&](const UnitOnBoardPtr& unit) {
        if (filter && filter->exclude_champion && unit->category == UnitCategory::champion) {
            return;
        }
        if (filter && filter->exclude_structure && isStructure(*unit)) {
            return;
        }
        ++count;
    });
    return count;
}

// Only a card whose stats name a placement terrain is checked against the board; any other passes
// at once. A card with such a terrain fails when there is no summon executor, since nothing can
// then list its positions.
bool placementPossible(const DebugGameplayState& state, const CardModel& card) {
    if (!card.stats || !card.stats->hasPlacementTerrain()) {
        return true;
    }
    const SummonExecutor* summons = state.gameManager.summonExecutor();
    return summons != nullptr && !summons->getValidPlacementPositions(card).empty();
}

// Tribute is tested before the card's type, so a unit card that needs a tribute is cast as a
// tribute and not as a plain unit.
HandCastKind castKindOf(const CardModel& card) {
    if (card.requiresTribute()) {
        return HandCastKind::tribute;
    }
    if (card.isUnit()) {
        return HandCastKind::unit;
    }
    if (card.isItem()) {
        return HandCastKind::item;
    }
    return HandCastKind::other;
}

// The first shortfall, in the order a player should fix them.
std::string castRefusal(const HandCardMenuRules& rules) {
    // Meant for a cast that is already known to fail. With a count of 2 and one fitting unit it
    // reads "Need 2 units to tribute (have 1)".
    if (rules.tributeShort) {
        return "Need " + std::to_string(rules.tributeCount) + " units to tribute (have " +
               std::to_string(rules.tributeUnits) + ")";
    }
    if (!rules.targetsInSight) {
        return "No visible targets";
    }
    if (!rules.placementPossible) {
        return "No valid placement positions";
    }
    // With the other causes ruled out, only Gold or Flow is left to blame. Gold is named whenever
    // it is short, even if Flow is short too.
    return rules.goldOk ? "Not enough Flow" : "Not enough Gold";
}

// Keeps two rules for the buttons built here: a hidden button is never enabled, and a reason is
// set only on a button that is shown but disabled.
PopupButtonRule button(bool shown, bool enabled, const std::string& reason) {
    PopupButtonRule rule;
    rule.shown = shown;
    rule.enabled = shown && enabled;
    if (shown && !enabled) {
        rule.reason = reason;
    }
    return rule;
}

} // namespace

PopupMenuKind choosePopupMenu(const DebugGameplayState& state) {
    const GameState* gameState = matchOf(state);
    if (state.isSpectatorMode || gameState == nullptr) {
        return PopupMenuKind::none;
    }
    // Menus that act for the local player need their turn. The enemy menu below only informs, so
    // it ignores this flag.
    const bool localTurn = gameState->currentPlayer == state.humanPlayer;
    // The player is picking the ability's target or cells on the board.
    if (state.battleAbilityUnit && !state.showingAbilityCostSelection) {
        // While the ability's cost is still being chosen this exit is skipped, because the cost
        // choice is itself a menu of the selected unit.
        return PopupMenuKind::none;
    }
    // The order matters when several selections are set at once: a unit wins over a hand card, and
    // a hand card over a socket slot. A selected unit on the opponent's turn ends in none without
    // looking at the others.
    if (state.selectedUnit()) {
        if (state.selectedUnitIsEnemy) {
            return PopupMenuKind::enemyUnit;
        }
        return localTurn ? PopupMenuKind::ownUnit : PopupMenuKind::none;
    }
    if (state.selectedCard()) {
        return localTurn ? PopupMenuKind::handCard : PopupMenuKind::none;
    }
    if (state.selectedSocketSlotForCast) {
        return localTurn ? PopupMenuKind::socketSlot : PopupMenuKind::none;
    }
    return PopupMenuKind::none;
}

// The rules exist only in the main phase. Flow, Gold and free slots are read from the current
// player, while targets, tributes and equipped items are read for the local one; choosePopupMenu
// offers the hand card menu only on the local player's turn, when the two are the same side.
std::optional<HandCardMenuRules> handCardMenuRules(const DebugGameplayState& state, const CardModelPtr& card) {
    const GameState* gameState = matchOf(state);
    if (!card || gameState == nullptr || gameState->phase != GamePhase::mainPhase) {
        return std::nullopt;
    }
    const PlayerState& player = gameState->getCurrentPlayerState();
    const Player local = state.humanPlayer;

    HandCardMenuRules rules;
    rules.card = card;
    // Only a possessed item can be refused here, by its card id and the local player. An ordinary
    // item may be cast again while another copy is equipped.
    rules.alreadyEquipped = card->isItem() && card->item_config && card->item_config->possessed &&
                            gameState->isPossessedItemEquipped(card->id, local);
    rules.castableKind = card->isUnit() || card->type == "spell" || card->isItem();
    rules.castShown = rules.castableKind && !rules.alreadyEquipped;
    // A card whose socket config is not one-shot stays continuous, and this alone decides whether
    // the activate button is shown.
    rules.continuousSocket = card->socket_config && !card->socket_config->one_shot;
    rules.freeSlot = player.emptySocketCount() > 0;
    // An item pays its equip cost on top of the card's cost: cost 2 and equip cost 1 need 3 Flow.
    // An item without a config adds nothing.
    rules.flowCost = card->cost;
    if (card->isItem()) {
        rules.flowCost += card->item_config ? card->item_config->equip_cost : 0;
    }
    rules.targetsInSight = hasValidSpellTargets(*gameState, *card, local);
    rules.placementPossible = placementPossible(state, *card);
    rules.tributeNeeded = card->requiresTribute();
    rules.tributeCount = card->cast_cost ? card->cast_cost->count : 0;
    // The units are counted only for a card that needs a tribute, because the count reads the
    // card's cast cost unchecked.
    if (rules.tributeNeeded) {
        rules.tributeUnits = countTributeUnits(*gameState, *card, local);
    }
    rules.tributeShort = rules.tributeNeeded && rules.tributeUnits < rules.tributeCount;
    rules.goldOk = player.canPayEffectCosts(*card);
    // All conditions must hold together. castRefusal names a cause from the same fields, so a
    // condition added here needs a text there, or the button will blame the Flow.
    rules.canCast = rules.placementPossible && player.currentFlow >= rules.flowCost && rules.goldOk &&
                    !rules.alreadyEquipped && rules.targetsInSight && !rules.tributeShort;
    rules.castKind = castKindOf(*card);

    // castShown is false for an equipped item, so the general branch would hide the button. This
    // one keeps it visible, disabled and with its own reason.
    if (rules.alreadyEquipped) {
        rules.cast = button(true, false, "Already equipped to a unit");
    } else {
        rules.cast = button(rules.castShown, rules.canCast, castRefusal(rules));
    }
    rules.activate = button(rules.continuousSocket, rules.freeSlot, "No empty socket slots");
    // Socketing is shown for every card, whatever its type, and depends on a free slot alone; the
    // Flow cost plays no part in it.
    rules.socket = button(true, rules.freeSlot, "No empty socket slots");
    return rules;
}

// Looks only at the target of the card's first effect. A card without effects, or whose first
// effect names no target, needs none and passes.
bool hasValidSpellTargets(const GameState& gameState, const CardModel& card, Player localPlayer) {
    if (card.effects.empty() || !card.effects.front().target) {
        return true;
    }
    const std::string& target = *card.effects.front().target;
    const Player opponent = localPlayer == Player::player1 ? Player::player2 : Player::player1;
    // An opponent's unit counts only if the local player sees it, so a refusal does not depend on
    // hidden units. The flag says whether structures count as well.
    const auto opponentInSight = [&](bool structuresCount) {
        return gameState.anyPlayerUnit(opponent, [&](const UnitOnBoard& unit) {
            return (structuresCount || !isStructure(unit)) && gameState.isUnitSeenBy(unit, localPlayer);
        });
    };
    const auto hasOwnUnit = [&] {
        return gameState.anyPlayerUnit(localPlayer, [](const UnitOnBoard&) { return true; });
    };

    if (isOneOf(target, {"enemy_unit", "target_enemy", "target_enemy_unit"})) {
        return opponentInSight(true);
    }
    if (isOneOf(target, {"ally_unit", "target_ally", "target_ally_unit"})) {
        return hasOwnUnit();
    }
    if (isOneOf(target, {"any_unit", "target_unit"})) {
        return hasOwnUnit() || opponentInSight(true);
    }
    if (target == "all_visible_enemies") {
        // Structures are left out here, unlike for the single enemy targets above, so a lone
        // visible structure does not make this spell castable.
        return opponentInSight(false);
    }
    // A socket spell needs cards in either side's sockets (face up for the one that turns face-up
    // cards, two for the one that takes two).
    if (isOneOf(target, {"target_zerith_socket", "target_face_up_zerith_socket", "target_two_zerith_sockets"})) {
        const bool faceUpOnly = target == "target_face_up_zerith_socket";
        int64_t socketed = 0;
        // Both sides' sockets are counted together. One card on each side is enough for the spell
        // that takes two, while a face-down card adds nothing for the one that needs a face-up
        // card.
        for (const PlayerState* side : {&gameState.player1, &gameState.player2}) {
            for (const auto& slot : side->socketSlots) {
                if (slot && (!faceUpOnly || slot->isFaceUp)) {
                    ++socketed;
                }
            }
        }
        return socketed >= (target == "target_two_zerith_sockets" ? 2 : 1);
    }
    // A swap needs two units that are neither champions nor buildings nor structures: the
    // player's own, or opponents the player makes out.
    if (target == "target_two_non_champion_units") {
        const auto swappable = [](const UnitOnBoard& unit) {
            return unit.category != UnitCategory::champion && unit.category != UnitCategory::building &&
                   !isStructure(unit);
        };
        int64_t candidates = 0;
        // Own units count without a sight test; the opponent's must be seen. One fitting unit on
        // each side gives 2 and allows the swap, while a champion beside a single fitting unit
        // gives 1 and does not.
        for (const Player side : {localPlayer, opponent}) {
            gameState.forEachPlayerUnit(side, [&](const UnitOnBoardPtr& unit) {
                if (swappable(*unit) && (side == localPlayer || gameState.isUnitSeenBy(*unit, localPlayer))) {
                    ++candidates;
                }
            });
        }
        return candidates >= 2;
    }
    // A target word not handled above counts as available, so a new kind of target leaves the card
    // castable until it gets a case of its own.
    return true;
}

// ---- the menus of a selected own unit ----

namespace {

// How many cards the ability asks to discard; a result above zero is what marks an ability as
// needing the discard menu.
int64_t discardAmount(const ActivatedAbility& ability) { return ability.amountFor(AbilityCostType::discardCard); }

std::string upper(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

// Builds one row for each equipped item and each ability. Abilities that cannot be used stay in
// the list with the reason the system gives, so the player can read why.
MainPhaseMenuRules mainPhaseRules(const GameState& gameState, const UnitOnBoard& unit,
                                  const std::vector<ActivatedAbility>& abilities,
                                  const ActivatedAbilitySystem& system) {
    MainPhaseMenuRules rules;
    rules.slotCount = unit.itemSlotCount();
    for (const auto& [slot, item] : unit.equippedItems) {
        MainPhaseItemRow row;
        row.slot = slot;
        row.card = item.card;
        row.possessed = item.card->item_config && item.card->item_config->possessed;
        row.cooldown = item.currentCooldown;
        // The hit points are copied only for a possessed item; for other items the row's field
        // keeps its default.
        if (row.possessed) {
            row.possessedHp = item.possessedHp;
        }
        row.canActivate = item.canActivate();
        row.battlePhaseOnly = isBattlePhaseOnlyItem(*item.card);
        rules.items.push_back(row);
    }
    for (size_t i = 0; i < abilities.size(); ++i) {
        const ActivatedAbility& ability = abilities[i];
        MainPhaseAbilityRow row;
        // The row's index is the ability's position in the list, and canUseAbility gets that same
        // number. Skipping or sorting rows must not change it.
        row.index = static_cast<int64_t>(i);
        // The written description comes first; the effect id turned into words stands in only when
        // the description is empty.
        row.name = ability.description.empty() ? abilityDisplayName(ability.effect) : ability.description;
        row.costType = ability.costType();
        if (!ability.costs.empty()) {
            row.costLabel = ability.costLabel();
        }
        const AbilityCheckResult check = system.canUseAbility(unit, row.index, gameState, gameState.phase);
        row.usable = check.canUse;
        if (!check.canUse) {
            row.reason = check.reason;
        }
        row.needsDiscard = discardAmount(ability) >= 1;
        rules.abilities.push_back(row);
    }
    return rules;
}

// Returns the first ability with a discard cost, together with the current player's hand and the
// card chosen so far. Further abilities with such a cost are not reached, and without any the
// result is empty.
std::optional<AbilityDiscardRules> discardRules(const DebugGameplayState& state, const GameState& gameState,
                                                const std::vector<ActivatedAbility>& abilities) {
    for (size_t i = 0; i < abilities.size(); ++i) {
        if (discardAmount(abilities[i]) > 0) {
            AbilityDiscardRules rules;
            rules.abilityIndex = static_cast<int64_t>(i);
            rules.description = abilities[i].description;
            rules.hand = gameState.getCurrentPlayerState().hand;
            rules.chosen = state.selectedAbilityDiscardCardIndex;
            return rules;
        }
    }
    return std::nullopt;
}

std::vector<ItemsMenuRow> itemsMenuRows(const UnitOnBoard& unit, int64_t flow) {
    std::vector<ItemsMenuRow> rows;
    for (const auto& [slot, item] : unit.equippedItems) {
        const ItemConfig* config = item.card->item_config ? &*item.card->item_config : nullptr;
        // Leaves out items that are cooling down, used up, or without an activation cost. Uses are
        // compared with exactly 0, so a negative count does not hide an item, and a cost that is
        // set to 0 still gives a row.
        if (item.currentCooldown >= 1 || item.remainingUses == 0 || !config || !config->activate_cost) {
            continue;
        }
        const int64_t cost = config->activate_cost.value_or(0);
        // An item that costs too much keeps its row and is only marked: with 2 Flow, a cost of 3
        // gives false.
        rows.push_back({slot, cost, flow >= cost});
    }
    return rows;
}

std::optional<CostChoiceRules> costChoiceRules(const UnitOnBoard& unit, const UnitMenuQueries& queries,
                                               const GameState& gameState) {
    // A lookup passed in with the queries replaces the battle ability system; the Flow lookup
    // below works the same way.
    const std::optional<BattleAbility> ability =
        queries.getUnitBattleAbility ? queries.getUnitBattleAbility(unit) : BattleAbilitySystem::getBattleAbility(unit);
    if (!ability || !ability->isVariableCost) {
        return std::nullopt;
    }
    CostChoiceRules rules;
    // A unit without an owner has no Flow to read, so flowAvailable keeps its default.
    if (unit.owner) {
        if (queries.getPlayerFlow) {
            rules.flowAvailable = queries.getPlayerFlow(*unit.owner);
        } else if (const PlayerState* owner = gameState.playerStateOrNull(unit.owner)) {
            rules.flowAvailable = owner->currentFlow;
        }
    }
    const int64_t factor = ability->scaleEffect.value_or(1);
    // One choice for each whole amount, both ends included, from 1 to 3 where the ability sets no
    // limits. With a scale of 2 the pairs of cost and effect are 1 and 2, 2 and 4, 3 and 6; with 2
    // Flow only the first two are affordable.
    for (int64_t n = ability->minCost.value_or(1); n <= ability->maxCost.value_or(3); ++n) {
        rules.amounts.push_back({n, n * factor, rules.flowAvailable >= n});
    }
    return rules;
}

// The side's socket ignitions that may take this unit, each with its cost and refusal.
std::vector<IgnitionButtonRules> ignitionButtons(const GameState& gameState, Player side, const UnitOnBoard& unit) {
    std::vector<IgnitionButtonRules> buttons;
    for (const SocketIgnition& ignition : SocketIgnitions::ofSide(gameState, side)) {
        const std::vector<UnitOnBoardPtr> takes = SocketIgnitions::targets(gameState, side, ignition);
        const bool aimed = ignition.effect.target && !ignition.effect.target->empty();
        // An ignition that names a target is offered only on a unit among its targets, compared by
        // object identity. One without a target is offered on whichever unit is selected.
        if (aimed && std::none_of(takes.begin(), takes.end(),
                                  [&unit](const UnitOnBoardPtr& target) { return target.get() == &unit; })) {
            continue;
        }
        // A refused ignition still gets its button, disabled and carrying the refusal.
        buttons.push_back({ignition.slot, ignition.name, ignition.cost, !ignition.refusal, ignition.refusal});
    }
    return buttons;
}

// canMove, canAttack and the targets come from unitMenuRules and must agree: canAttack may be true
// only when there are targets, because the label below reads the first one.
BattleMenuRules battleRules(const DebugGameplayState& state, const UnitOnBoard& unit, bool canMove, bool canAttack,
                            const std::vector<UnitOnBoardPtr>& targets, bool multiple, const GameState& gameState,
                            bool offersIgnitions) {
    BattleMenuRules rules;
    rules.canMove = canMove;
    rules.canAttack = canAttack;
    rules.showMoves = state.showMoves;
    rules.showAttacks = state.showAttacks;
    rules.multipleAttackTypes = multiple;
    rules.attackLabel = "ATTACK";
    if (multiple) {
        // With several attack types the label promises a further choice and no reason is set, even
        // when canAttack is false.
        rules.attackLabel = "ATTACK...";
    } else if (canAttack) {
        // The manifest is picked against the first target only, so the label names the attack for
        // that one. When none is picked the plain label stays.
        if (const std::optional<std::string> manifest = getSelectedManifestForAttack(unit, *targets.front())) {
            rules.attackLabel = "ATTACK (" + upper(getManifestDisplayName(*manifest)) + ")";
        }
    } else if (unit.hasAttacked || unit.isTapped) {
        // A tapped unit gets this text too, and it comes before the missing targets. A unit that
        // has targets but may not declare attacks gets no reason.
        rules.attackReason = "Already attacked";
    } else if (targets.empty()) {
        rules.attackReason = "No enemies in range";
    }
    rules.hasItems = unit.hasActivatableItems();
    rules.hasBattleAbility = BattleAbilitySystem::hasBattleAbility(unit);
    if (rules.hasBattleAbility) {
        const BattleAbilityCheckResult check = BattleAbilitySystem::canUseBattleAbility(unit, gameState);
        rules.abilityUsable = check.canUse;
        if (!check.canUse) {
            // The fallback text makes sure that a disabled ability never stands there without an
            // explanation.
            rules.abilityReason = check.reason.value_or("Cannot use ability");
        }
        if (const std::optional<BattleAbility> ability = BattleAbilitySystem::getBattleAbility(unit)) {
            rules.abilityCostType = ability->costType;
            rules.abilityCostAmount = ability->costAmount;
        }
    }
    if (offersIgnitions) {
        rules.ignitions = ignitionButtons(gameState, state.humanPlayer, unit);
    }
    return rules;
}

} // namespace

// Lists the unit's basic attacks that reach at least one target, each with a forecast against one
// example target. hasManifests tells a unit without such attacks from one whose attacks all fall
// short.
AttackTypeRules attackTypeChoice(const UnitOnBoard& unit, const std::vector<UnitOnBoardPtr>& targets) {
    AttackTypeRules rules;
    rules.hasManifests = !unit.basicAttackManifests.empty();
    for (const std::string& manifest : unit.basicAttackManifests) {
        const int64_t range = unit.getAttackRangeForManifest(manifest);
        const auto reaches = [&](const UnitOnBoardPtr& target) {
            // A target at exactly the range is reached: range 2 covers distance 2 but not 3. Null
            // targets are passed over.
            return target && range >= unit.minAttackDistanceToUnit(*target);
        };
        // The forecast is made against a unit before a wall or a castle.
        auto reached = std::find_if(targets.begin(), targets.end(), [&](const UnitOnBoardPtr& target) {
            return reaches(target) && target->category != UnitCategory::building && !target->isCastle();
        });
        // When only buildings or castles are in reach, the first of them serves for the forecast.
        if (reached == targets.end()) {
            reached = std::find_if(targets.begin(), targets.end(), reaches);
        }
        if (reached == targets.end()) {
            // A manifest that reaches nothing is left out, so usable can be shorter than the
            // unit's list or even empty.
            continue;
        }
        const UnitOnBoard& defender = **reached;
        // The attack is planned for this manifest first, so that the forecast shows what this very
        // choice would do.
        const CombatResult result = forecastAttack(unit, defender, planAttack(unit, defender, manifest));
        rules.usable.push_back({manifest, unit.getEffectiveManifestAtk(manifest), range,
                                AttackTypeForecast{defender.card->name, result.toDefender, result.toAttacker,
                                                   result.defenderDied, result.attackerDied}});
    }
    return rules;
}

// A strike of 3 that kills and costs 1 reads "Deals 3 to", the defender's name, then ", takes 1,
// defeats it". Both endings appear when both units die.
std::string forecastText(const AttackTypeForecast& forecast) {
    std::string text = "Deals " + std::to_string(forecast.toDefender) + " to " + forecast.defenderName + ", takes " +
                       std::to_string(forecast.toAttacker);
    if (forecast.defenderDies) {
        text += ", defeats it";
    }
    if (forecast.attackerDies) {
        text += ", falls";
    }
    return text;
}

std::string attackForecastLine(const UnitOnBoard& attacker, const UnitOnBoard& defender,
                               const std::optional<std::string>& manifest) {
    const CombatResult result = forecastAttack(attacker, defender, planAttack(attacker, defender, manifest));
    const AttackTypeForecast forecast{defender.card->name, result.toDefender, result.toAttacker, result.defenderDied,
                                      result.attackerDied};
    std::string text = forecastText(forecast);
    // Lowers the first letter so that the text can follow the colon. forecastText opens with a
    // fixed word, so there is always a character to change, and the cast to unsigned char is what
    // tolower requires.
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return "Attack with " + attacker.card->name + ": " + text;
}

// Three effects have fixed names; any other id just gets spaces for underscores, so "draw_a_card"
// would read "draw a card", with its letters' case unchanged.
std::string abilityDisplayName(const std::string& effect) {
    if (effect == "discard_for_flow") {
        return "Discard for Flow";
    }
    if (effect == "sacrifice_for_damage") {
        return "Sacrifice HP for Damage";
    }
    if (effect == "tap_for_buff") {
        return "Tap for Buff";
    }
    std::string name = effect;
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

bool isBattlePhaseOnlyItem(const CardModel& card) { return isItemActivationInBattleOnly(card); }

// The checks run from the most binding state to the plainest, and the first that fits decides the
// kind. An early return leaves the other parts of the rules at their defaults, so read only the
// part that belongs to the kind.
UnitMenuRules unitMenuRules(const DebugGameplayState& state, const UnitOnBoardPtr& unit,
                            const UnitMenuQueries& queries) {
    UnitMenuRules rules;
    rules.unit = unit;
    const GameState* gameState = matchOf(state);
    if (!unit || !gameState) {
        return rules;
    }
    // The queries may bring their own ability system; otherwise the match's own is used. It has to
    // outlive this call only, since the rules keep no reference to it.
    const ActivatedAbilitySystem& system =
        queries.activatedAbilitySystem ? *queries.activatedAbilitySystem : state.gameManager.activatedAbilitySystem;
    const GamePhase phase = gameState->phase;

    // Tested before the phase, so a berserked unit shows this status menu in every phase and none
    // of the command menus below.
    if (unit->isBerserked()) {
        rules.kind = UnitMenuKind::berserked;
        BerserkedRules berserked;
        berserked.feral = unit->hasStatus("feral");
        berserked.acting = phase == GamePhase::battlePhase && state.activeBattleUnit == unit;
        berserked.hp = unit->currentHp;
        berserked.maxHp = unit->maxHp();
        berserked.speed = unit->effectiveSpeedWithItems();
        rules.berserked = berserked;
        return rules;
    }
    // Must come before the ability and item test, so that a wall gets its own menu whatever slots
    // or abilities it has.
    if (phase == GamePhase::mainPhase && unit->card->id == "token_wall") {
        rules.kind = UnitMenuKind::wall;
        return rules;
    }
    if (phase == GamePhase::mainPhase &&
        (unit->itemSlotCount() > 0 || ActivatedAbilitySystem::hasActivatedAbilities(*unit))) {
        const std::vector<ActivatedAbility> abilities = ActivatedAbilitySystem::getActivatedAbilities(*unit);
        if (state.showingUnitAbilitiesMenu && !abilities.empty()) {
            rules.discard = discardRules(state, *gameState, abilities);
            // The abilities menu being open leads to the discard choice. When no ability asks for
            // a discard there is nothing to choose and the kind is none, with no fall back to the
            // main phase menu.
            rules.kind = rules.discard ? UnitMenuKind::abilityDiscard : UnitMenuKind::none;
            return rules;
        }
        if (unit->equippedItems.empty() && unit->itemSlotCount() == 0 && abilities.empty()) {
            return rules;
        }
        rules.kind = UnitMenuKind::mainPhase;
        rules.mainPhase = mainPhaseRules(*gameState, *unit, abilities, system);
        return rules;
    }
    if (phase != GamePhase::battlePhase) {
        return rules;
    }

    // The battle phase: only the acting unit has a menu. ATTACK offers the targets the board
    // lights for it, and is off when it lights none.
    const std::vector<UnitOnBoardPtr> targets = BoardCellModel::litAttackTargets(state, unit);
    // Both flags are set before the test for the acting unit, so a caller can read them for other
    // units too, although those get no menu.
    rules.canMove = unit->canMove() && unit->category != UnitCategory::building;
    rules.canAttack = !unit->hasAttacked && !unit->isTapped && unit->canDeclareAttacks() && !targets.empty();
    if (state.activeBattleUnit != unit) {
        return rules;
    }
    const bool multiple = hasMultipleAttackOptions(*unit);
    // The open submenus are tried in a fixed order: ability cost, attack type, items. Should
    // several flags be set, the first that applies hides the rest.
    if (state.showingAbilityCostSelection) {
        rules.costChoice = costChoiceRules(*unit, queries, *gameState);
        rules.kind = rules.costChoice ? UnitMenuKind::abilityCost : UnitMenuKind::none;
        return rules;
    }
    // With a single attack option there is nothing to choose, so the flag is ignored and the later
    // cases are tried.
    if (state.showingAttackTypeSelection && multiple) {
        rules.kind = UnitMenuKind::attackType;
        rules.attackTypes = attackTypeChoice(*unit, targets);
        return rules;
    }
    // The flag alone is not enough: once no item can be activated, the unit falls back to its
    // battle menu instead of an empty list.
    if (state.showingItemsMenu && unit->hasActivatableItems()) {
        rules.kind = UnitMenuKind::items;
        rules.items = itemsMenuRows(*unit, gameState->getCurrentPlayerState().currentFlow);
        return rules;
    }
    rules.kind = UnitMenuKind::battle;
    rules.battle = battleRules(state, *unit, rules.canMove, rules.canAttack, targets, multiple, *gameState,
                               queries.offersSocketIgnitions);
    return rules;
}

// ---- the menu of a selected enemy unit ----

namespace {
// The attack the unit strikes with as the engine counts it: the effective ATK of its first
// basic-attack manifest, else its plain effective ATK.
int64_t strikingAtk(const UnitOnBoard& unit) {
    return unit.basicAttackManifests.empty() ? unit.effectiveAtkWithItems()
                                             : unit.getEffectiveManifestAtk(unit.basicAttackManifests.front());
}
// A missing number is written as a question mark, so an enemy without a snapshot reads "ATK ? / HP
// ?".
std::string statsText(std::optional<int64_t> atk, std::optional<int64_t> hp) {
    const auto number = [](std::optional<int64_t> value) { return value ? std::to_string(*value) : std::string("?"); };
    return "ATK " + number(atk) + " / HP " + number(hp);
}
} // namespace

// The visibility word decides how much is told: "visible" gives the live unit's numbers, "fogged"
// gives the snapshot's, and any other word gives no menu at all.
std::optional<EnemyMenuRules> describeEnemy(const std::string& visibility, const UnitOnBoard& live,
                                            const UnitOnBoard* snapshot, const std::optional<std::string>& ownerName) {
    const std::string owner = ownerName.value_or("Enemy");
    EnemyMenuRules rules;
    if (visibility == "visible") {
        rules.title = live.card->name;
        rules.line = owner + " \u2022 " + statsText(strikingAtk(live), live.currentHp);
        return rules;
    }
    if (visibility != "fogged") {
        // Nothing the player may know: no menu, not even the name.
        return std::nullopt;
    }
    // As last seen: the live unit may have changed, or be another unit on the remembered cell.
    rules.lastKnown = true;
    // The live unit's name must not stand in for a missing snapshot, since that would tell the
    // player what is there now.
    rules.title = snapshot ? snapshot->card->name : std::string("Unknown Unit");
    rules.line =
        owner + " (Last Known) \u2022 " +
        (snapshot ? statsText(strikingAtk(*snapshot), snapshot->currentHp) : statsText(std::nullopt, std::nullopt));
    return rules;
}

std::optional<EnemyMenuRules> enemyMenuRules(const DebugGameplayState& state, const UnitOnBoard& unit) {
    const GameState* gameState = matchOf(state);
    if (!gameState) {
        return std::nullopt;
    }
    // The snapshot is looked up by the unit's instance id and may be null; describeEnemy handles
    // that case.
    const UnitOnBoardPtr snapshot = gameState->getLastKnownUnitState(unit.instanceId);
    const PlayerState* owner = gameState->playerStateOrNull(unit.owner);
    std::optional<EnemyMenuRules> rules =
        describeEnemy(gameState->getUnitVisibilityState(unit, state.humanPlayer), unit, snapshot.get(),
                      owner ? std::optional<std::string>(owner->name) : std::nullopt);
    // Before the person attacks it: what the acting unit's attack would do, both ways.
    const UnitOnBoardPtr& acting = state.activeBattleUnit;
    // A unit that is only remembered gets no forecast, because the forecast is worked out from the
    // live unit and would give its present state away.
    if (rules && !rules->lastKnown && acting && acting->owner == state.humanPlayer &&
        gameState->phase == GamePhase::battlePhase) {
        const std::vector<UnitOnBoardPtr> targets = BoardCellModel::litAttackTargets(state, acting);
        // The targets are compared by address, so the unit passed in must be the match's own
        // object; a copy would never get a forecast.
        if (std::any_of(targets.begin(), targets.end(),
                        [&unit](const UnitOnBoardPtr& target) { return target.get() == &unit; })) {
            rules->forecast = attackForecastLine(*acting, unit, state.selectedAttackType);
        }
    }
    return rules;
}

// ---- the menu of a selected socket slot ----

std::optional<SocketedCardMenuRules> socketedCardMenuRules(const DebugGameplayState& state) {
    const GameState* gameState = matchOf(state);
    const PlayerState* local = state.humanPlayerState();
    if (!gameState || !local || !state.selectedSocketSlotForCast) {
        return std::nullopt;
    }
    const int64_t slot = *state.selectedSocketSlotForCast;
    // The range is tested before the slot is read, and the order of the conditions keeps a stale
    // slot number from indexing past the sockets. An empty slot ends here as well.
    if (slot < 0 || slot >= PlayerState::socketSlotCount || !local->socketSlots[size_t(slot)]) {
        return std::nullopt;
    }
    const SocketedCard& socketed = *local->socketSlots[size_t(slot)];
    const CardModel& card = *socketed.card;
    const bool continuous = card.socket_config && !card.socket_config->one_shot;
    // A one-shot socket card qualifies only if it is also a unit, a spell or an item; a continuous
    // one qualifies by itself.
    const bool castable = card.isUnit() || card.type == "spell" || card.isItem() || continuous;
    // A face-up card has no cast menu, and neither does any card outside the main phase.
    if (gameState->phase != GamePhase::mainPhase || socketed.isFaceUp || !castable) {
        return std::nullopt;
    }
    const PlayerState& current = gameState->getCurrentPlayerState();
    SocketedCardMenuRules rules;
    rules.slot = slot;
    rules.card = socketed.card;
    // The price is the match's effective cost for the local player, not the number printed on the
    // card, and the refusal below quotes the same value.
    rules.cost = gameState->getEffectiveCost(card, state.humanPlayer);
    rules.goldOk = current.canPayEffectCosts(card);
    rules.affordable = current.currentFlow >= rules.cost && rules.goldOk;
    // Unit and item are tested before the socket config, so a unit card that also has one is still
    // cast as a unit. Only the remaining cards are split into plain spell, continuous and
    // one-shot.
    if (card.isUnit()) {
        rules.kind = SocketCastKind::unit;
    } else if (card.isItem()) {
        rules.kind = SocketCastKind::item;
    } else if (!card.socket_config) {
        rules.kind = SocketCastKind::spell;
    } else {
        rules.kind = continuous ? SocketCastKind::continuous : SocketCastKind::oneShot;
    }
    // The button is always shown. When both are short, Gold is named; otherwise the text gives the
    // Flow needed, such as "Not enough Flow (need 4)".
    rules.cast = button(true, rules.affordable,
                        rules.goldOk ? "Not enough Flow (need " + std::to_string(rules.cost) + ")" : "Not enough Gold");
    return rules;
}

} // namespace zd
