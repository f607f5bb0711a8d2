/*
 * Turns a card effect whose trigger is "battle_ability" into a BattleAbility record, decides
 * whether a unit may use it now, and carries it out. Both the check and the use read the record
 * afresh from the unit's card, so nothing is cached between calls. A use runs in a fixed order:
 * the general check, the player's own choices (cards, cell, Flow amount), payment, then the
 * effect. The target and cell queries are read-only and also serve the check. GameState supplies
 * units by id and by cell, tiles and the player states; a use changes that state and the unit
 * directly.
 */
#include "game/core/systems/battle_ability_system.h"

#include "game/core/models/buff_debuff_instance.h"
#include "game/core/models/player_state.h"
#include "game/core/models/stat_map.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/effect_values.h"
#include "game/game_state.h"
#include "models/key_words.h"
#include "platform/log.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

namespace {

std::string numText(int64_t value) { return formatNumber(value); }

// A side's unit never targets a unit concealed from its side (stealth, invisibility, a bush):
// the list would tell the side it is there. An ownerless user keeps every unit in range.
bool userSees(const GameState& state, const UnitOnBoard& user, const UnitOnBoard& candidate) {
    return !user.owner || !state.isUnitConcealed(candidate, user.owner);
}

// A missing entry and one that cannot be read as a whole number both come back as nothing, so
// callers apply a single default to the two cases with value_or.
std::optional<int64_t> paramInt(const Json& params, std::string_view key) {
    const Json* entry = entryOf(params, key);
    return entry ? truncatedInt(*entry) : std::nullopt;
}

// Only a JSON boolean true counts. A number 1 or the text "true" reads as false, just like a
// missing key.
bool paramTrue(const Json& params, std::string_view key) {
    const Json* entry = entryOf(params, key);
    return entry && entry->is_boolean() && entry->get<bool>();
}

// The cost words of the short form and their aliases; nothing for any other word.
std::optional<std::string> knownCostWord(std::string_view type) {
    if (type == "discard_card" || type == "discard") {
        return "discard_card";
    }
    if (type == "pay_flow" || type == "flow") {
        return "pay_flow";
    }
    if (type == "sacrifice_hp" || type == "hp") {
        return "sacrifice_hp";
    }
    if (type == "tap") {
        return "tap";
    }
    return std::nullopt;
}

// Fills only the cost fields of the ability. The full record wins: once cost_config is present,
// the short cost is not looked at. If neither form yields a cost, the fields keep the values
// BattleAbility starts with.
void readCost(const CardEffect& effect, BattleAbility& ability) {
    if (effect.cost_config) {
        const EffectCost& cost = *effect.cost_config;
        // A variable cost becomes plain "pay_flow" plus a span. With amount 1, min 2 and max 5 the
        // fields become minCost 2, maxCost 5 and costAmount 2; with neither bound given, both fall
        // back to amount 1.
        if (cost.type == "pay_flow_variable") {
            const Json params = cost.params.value_or(Json::object());
            ability.costType = "pay_flow";
            ability.isVariableCost = true;
            ability.minCost = paramInt(params, "min").value_or(cost.amount);
            ability.maxCost = paramInt(params, "max").value_or(cost.amount);
            ability.scaleEffect = paramInt(params, "scale_effect").value_or(1);
            // The fixed amount is set to the minimum because canUseBattleAbility compares only
            // costAmount with the player's Flow, before a sum has been chosen.
            ability.costAmount = *ability.minCost;
        } else {
            // The record takes the same aliases as the short form, so "flow" is charged as Flow.
            ability.costType = knownCostWord(cost.type).value_or(cost.type);
            // An unknown type in the full record is kept as written. It then matches none of the
            // payment branches, so nothing is charged for it.
            ability.costAmount = cost.amount;
        }
        return;
    }
    if (!effect.cost) {
        return;
    }
    const Json& cost = *effect.cost;
    if (cost.is_object()) {
        int64_t amount = 1;
        // The first of the three keys that holds a readable number wins, in this order. {"type":
        // "hp", "amount": 3} gives sacrifice_hp 3; with no number at all the amount stays 1.
        for (auto key : {"count", "amount", "value"}) {
            if (auto value = paramInt(cost, key)) {
                amount = *value;
                break;
            }
        }
        const Json* type = entryOf(cost, "type");
        // Unlike the full record, the short form drops an unknown or missing type and its amount
        // with it.
        if (auto word = knownCostWord(type ? textForm(*type) : std::string())) {
            ability.costType = *word;
            ability.costAmount = amount;
        }
    }
    // Any other form, a bare word such as "pay_flow" included, costs nothing: a battle
    // ability's short cost names its type inside an object, and a bare word gives no amount
    // to charge.
}

// A unit without owner draws on player1's side; an owner without a state has none.
PlayerState* abilityOwnerState(GameState& state, const std::optional<Player>& owner) {
    return owner ? state.getOwnerState(owner) : &state.player1;
}
// Read-only twin for the check; the overload above gives useBattleAbility a state it can take the
// cost from. Both must pick the same side, or the check would test one player and the payment
// charge another.
const PlayerState* abilityOwnerState(const GameState& state, const std::optional<Player>& owner) {
    return owner ? state.getOwnerState(owner) : &state.player1;
}

int boardBound(const GameState& state) { return std::max(state.boardWidth, state.boardHeight); }

bool onBoard(const GameState& state, const Position& cell) {
    const int bound = boardBound(state);
    return cell.row >= 0 && cell.col >= 0 && cell.row < bound && cell.col < bound;
}

// The cell takes a unit: on the board, a tile that is not blocked, and nobody there.
bool cellTakesUnit(const GameState& state, const Position& cell) {
    if (!onBoard(state, cell) || state.unitsByCell.contains(cell)) {
        return false;
    }
    const Tile* tile = state.tiles.get(cell);
    return tile && tile->type != TileType::blocked;
}

bool isAllyWord(const std::optional<std::string>& target) {
    return target && (*target == "target_ally" || *target == "ally_unit" || *target == "target_ally_unit");
}

// Walks outward from the unit in steps of (dr, dc) and returns the cells in order of distance. It
// starts at step 1, so the user's own cell is not included, and a length of 0 or less gives an
// empty line. Each stop test comes before push_back, so the stopping cell is left out: from (2,2)
// going right with length 3 and a blocked tile at (2,4), the result is just (2,3).
std::vector<Position> walkLine(const UnitOnBoard& unit, const GameState& state, const BattleAbility& ability, int dr,
                               int dc) {
    std::vector<Position> line;
    const int64_t length = paramInt(ability.params, "line_length").value_or(3);
    const bool stopsAtWater = paramTrue(ability.params, "stops_at_water");
    const bool stopsAtStructures = paramTrue(ability.params, "stops_at_structures");
    for (int64_t i = 1; i <= length; ++i) {
        const Position cell(unit.position.row + static_cast<int>(i) * dr, unit.position.col + static_cast<int>(i) * dc);
        if (!onBoard(state, cell)) {
            break;
        }
        const Tile* tile = state.tiles.get(cell);
        if (tile && tile->type == TileType::blocked) {
            break;
        }
        // A water tile carrying a wood_bridge upgrade does not end the line. The test matters only
        // when the ability sets stops_at_water; otherwise water is crossed like other ground.
        if (stopsAtWater && tile && !(tile->upgrade && tile->upgrade->type == "wood_bridge") && tile->isWater()) {
            break;
        }
        // Only units of the building category end the line here. Other units never shorten it, and
        // their cells stay in the result.
        if (stopsAtStructures) {
            if (const auto* standing = state.unitsByCell.get(cell);
                standing && *standing && (*standing)->category == UnitCategory::building) {
                break;
            }
        }
        line.push_back(cell);
    }
    return line;
}

// Builds the buff or debuff from the ability's params without attaching it; useBattleAbility does
// that. The user must have a card, because its id and name are recorded as the source.
// getBattleAbility guarantees this by returning nothing for a unit without one.
BuffDebuffInstance buildModifier(bool isDebuff, const UnitOnBoard& user, const BattleAbility& ability,
                                 int64_t turnNumber) {
    const Json& params = ability.params;
    auto category = BuffDebuffCategory::magical;
    if (auto word = optionalTextForm(params, "category")) {
        category = buffCategoryFromName(*word).value_or(BuffDebuffCategory::magical);
    }
    // The two underscore spellings are matched here first, and other words go to
    // durationModeFromName. An unknown or missing word ends as turnBased.
    auto mode = DurationMode::turnBased;
    if (auto word = optionalTextForm(params, "duration_mode")) {
        if (*word == "turn_based") {
            mode = DurationMode::turnBased;
        } else if (*word == "battle_based") {
            mode = DurationMode::battleBased;
        } else {
            mode = durationModeFromName(*word).value_or(DurationMode::turnBased);
        }
    }
    const std::string prefix = std::string(isDebuff ? "debuff_" : "buff_") + user.instanceId + "_";
    BuffDebuffInstance modifier(generateTimeStampedId(prefix), isDebuff ? BuffDebuffType::debuff : BuffDebuffType::buff,
                                category, optionalTextForm(params, "name").value_or(isDebuff ? "Debuff" : "Buff"), mode,
                                turnNumber, turnNumber);
    modifier.sourceCardId = user.card->id;
    modifier.sourceName = user.card->name;
    modifier.iconId = optionalTextForm(params, "icon_id");
    // A modifier without a duration entry lasts 1. The same number fills the remaining and the
    // maximum duration, so it starts with its full time.
    const int64_t duration = paramInt(params, "duration").value_or(1);
    modifier.remainingDuration = duration;
    modifier.maxDuration = duration;
    modifier.stacks = 1;
    // Left empty when the params name no limit, rather than defaulting to 1. getValidDebuffTargets
    // reads the same key and treats a missing entry as not single-stack.
    modifier.maxStacks = paramInt(params, "max_stacks");
    modifier.canBeDispelled = true;
    if (const Json* stats = entryOf(params, "stats"); stats && stats->is_object()) {
        for (const auto& [stat, value] : stats->items()) {
            // A stat whose value cannot be read as a whole number is skipped by itself; the
            // remaining stats still apply.
            if (auto amount = truncatedInt(value)) {
                modifier.statModifiers.insert_or_assign(stat, *amount);
            }
        }
    }
    return modifier;
}

std::shared_ptr<UnitOnBoard> unitAt(const GameState& state, const Position& cell) {
    const auto* found = state.unitsByCell.get(cell);
    return found ? *found : nullptr;
}

// Checks that the aimed unit is there and within reach; the refusal text, or nothing.
std::optional<std::string> checkUnitAim(const UnitOnBoard& user, const GameState& state, const BattleAbility& ability,
                                        const std::optional<Position>& target) {
    if (!target) {
        return "No target selected";
    }
    if (!unitAt(state, *target)) {
        return "No unit at target position";
    }
    // The limit is inclusive: with range 2, a target at distance 2 is accepted and one at distance
    // 3 is refused.
    if (user.position.distanceTo(*target) > ability.abilityRange()) {
        return "Target out of range";
    }
    return std::nullopt;
}

} // namespace

// The explicit range comes first, then the params entry, then 1. fromEffect already copies the
// params entry into range, so the later steps matter when neither source held a number or the
// record was filled in some other way.
int64_t BattleAbility::abilityRange() const {
    if (range) {
        return *range;
    }
    return paramInt(params, "range").value_or(1);
}

// The effect's own number takes precedence over params, the reverse of lineDamage. With value 4
// and heal_amount 6 this returns 4. A variable-cost heal may replace this amount in
// useBattleAbility.
int64_t BattleAbility::healAmount() const {
    if (value) {
        return *value;
    }
    return paramInt(params, "heal_amount").value_or(0);
}

// Here params come first and the effect's number is only the fallback: damage 5 with value 3 gives
// 5, value 3 alone gives 3, and neither gives 2.
int64_t BattleAbility::lineDamage() const {
    if (auto damage = paramInt(params, "damage")) {
        return *damage;
    }
    return value.value_or(2);
}

std::string BattleAbility::lineDamageType() const { return optionalTextForm(params, "damage_type").value_or("fire"); }

bool BattleAbility::hitsFriendly() const { return paramTrue(params, "hits_friendly"); }

std::optional<std::string> BattleAbility::tokenId() const { return optionalTextForm(params, "token_id"); }

std::string BattleAbility::placementType() const { return optionalTextForm(params, "placement").value_or("adjacent"); }

// The three listed effects need a target whatever the target word says. For other effects the
// target word decides, and an absent one means no targeting.
bool BattleAbility::requiresTargeting() const {
    if (effect == "heal_target" || effect == "damage_target" || effect == "apply_debuff") {
        return true;
    }
    return target && (*target == "target_unit" || *target == "target_ally" || *target == "target_enemy" ||
                      *target == "target_enemy_unit");
}

bool BattleAbility::requiresDirectionSelection() const { return effect == "line_aoe_damage"; }

bool BattleAbility::requiresPlacement() const { return effect == "summon_token"; }

// The Flow that will really be charged. For a span of 2 to 5, a choice of 7 is charged as 5, a
// choice of 1 as 2, and no choice as costAmount. A fixed cost ignores the choice altogether.
int64_t BattleAbility::flowToPay(std::optional<int64_t> chosenCostAmount) const {
    if (!isVariableCost) {
        return costAmount;
    }
    const int64_t low = minCost.value_or(costAmount);
    // std::clamp requires its lower bound not to exceed the upper one, so a maximum below the
    // minimum is raised to it: min 3 with max 1 always charges 3.
    const int64_t high = std::max(low, maxCost.value_or(low));
    return chosenCostAmount ? std::clamp(*chosenCostAmount, low, high) : costAmount;
}

// Gathers the scattered fields of a card effect into one record. Order matters: params must be
// settled before the range condition adds to them and before the range fallback reads them.
BattleAbility BattleAbility::fromEffect(const CardEffect& effect) {
    BattleAbility ability;
    readCost(effect, ability);

    if (effect.value && effect.value->is_object()) {
        ability.params = *effect.value;
    }
    // value_map replaces whatever value supplied; the two are not merged. A value_map that is
    // present but not an object clears the params to an empty object.
    if (effect.value_map) {
        ability.params = effect.value_map->is_object() ? *effect.value_map : Json::object();
    }

    // A target_in_range condition sets the reach and beats a range in params: condition range 3
    // with params range 1 gives 3. Its exclude_structures flag is copied into params because
    // getValidDebuffTargets looks for it there.
    if (effect.effect_condition && effect.effect_condition->type == "target_in_range") {
        const Json& conditionParams = effect.effect_condition->params;
        ability.range = paramInt(conditionParams, "range");
        if (paramTrue(conditionParams, "exclude_structures")) {
            ability.params.get()["exclude_structures"] = true;
        }
    }
    if (!ability.range) {
        ability.range = paramInt(ability.params, "range");
    }

    ability.effect = effect.effect;
    ability.value = effect.int_value;
    ability.target = effect.target;
    return ability;
}

// The first effect in card order with the battle_ability trigger is the unit's ability; later ones
// are ignored. A fresh record is built on each call, so changing the returned one does not alter
// the card.
std::optional<BattleAbility> BattleAbilitySystem::getBattleAbility(const UnitOnBoard& unit) {
    if (!unit.card) {
        return std::nullopt;
    }
    for (const auto& effect : unit.card->effects) {
        if (effect.trigger == "battle_ability") {
            return BattleAbility::fromEffect(effect);
        }
    }
    return std::nullopt;
}

bool BattleAbilitySystem::hasBattleAbility(const UnitOnBoard& unit) {
    // Asked of every unit as its turn is weighed: the ability is looked for, not read.
    return unit.card && std::any_of(unit.card->effects.begin(), unit.card->effects.end(),
                                    [](const CardEffect& effect) { return effect.trigger == "battle_ability"; });
}

// Answers whether the ability could be used at all, before the player picks cards, a cell or a
// Flow amount. It changes nothing. The cost is tested first, so a unit lacking both payment and
// targets reports the payment. useBattleAbility calls this again and then tests the actual
// choices.
BattleAbilityCheckResult BattleAbilitySystem::canUseBattleAbility(const UnitOnBoard& unit, const GameState& state) {
    const auto ability = getBattleAbility(unit);
    if (!ability) {
        return BattleAbilityCheckResult::refused("Unit has no battle ability");
    }
    const PlayerState* player = abilityOwnerState(state, unit.owner);
    if (!player) {
        return BattleAbilityCheckResult::refused("Unit's side is not in the match");
    }

    if (ability->costType == "discard_card") {
        const auto handSize = static_cast<int64_t>(player->hand.size());
        // An empty hand is refused even when costAmount is 0, matching useBattleAbility, which
        // asks for at least one card.
        if (handSize == 0) {
            return BattleAbilityCheckResult::refused("No cards in hand to discard");
        }
        if (handSize < ability->costAmount) {
            return BattleAbilityCheckResult::refused("Need " + numText(ability->costAmount) +
                                                     " cards to discard, only have " + numText(handSize));
        }
    } else if (ability->costType == "pay_flow") {
        if (player->currentFlow < ability->costAmount) {
            return BattleAbilityCheckResult::refused("Need " + numText(ability->costAmount) + " Flow, only have " +
                                                     numText(player->currentFlow));
        }
    } else if (ability->costType == "sacrifice_hp") {
        // The unit must keep at least 1 HP. With 3 HP, a cost of 3 is refused and a cost of 2
        // leaves it at 1.
        if (ability->costAmount >= unit.currentHp) {
            return BattleAbilityCheckResult::refused("Would kill unit (need " + numText(ability->costAmount) +
                                                     " HP, have " + numText(unit.currentHp) + ")");
        }
    }

    // validPositions is filled only for summons and lines. A usable heal or debuff returns it
    // empty, so callers must go by canUse and not by the list. Effects without a branch below,
    // such as apply_buff_self, pass once the cost test is met.
    BattleAbilityCheckResult result{true, std::nullopt, {}};
    if (ability->effect == "summon_token") {
        result.validPositions = getValidTokenPlacements(unit, state);
        if (result.validPositions.empty()) {
            return BattleAbilityCheckResult::refused("No valid placement positions");
        }
    } else if (ability->effect == "heal_target") {
        if (getValidHealTargets(unit, state, *ability).empty()) {
            return BattleAbilityCheckResult::refused("No valid heal targets in range");
        }
    } else if (ability->effect == "apply_debuff") {
        if (getValidDebuffTargets(unit, state, *ability).empty()) {
            return BattleAbilityCheckResult::refused("No valid targets in range");
        }
    } else if (ability->effect == "line_aoe_damage") {
        result.validPositions = getValidLineAoePositions(unit, state, *ability);
        if (result.validPositions.empty()) {
            return BattleAbilityCheckResult::refused("No valid directions for flame wave");
        }
    }
    return result;
}

// Carries out the ability in three stages: test everything, take the cost, apply the effect.
// Refusals in the first stage return before the unit, the hand or the Flow has changed. A new
// effect word needs a branch in both the testing stage and the effect stage, and its checks belong
// in the former.
BattleAbilityResult BattleAbilitySystem::useBattleAbility(UnitOnBoard& unit, GameState& state,
                                                          const std::vector<CardModelPtr>& cardsToDiscard,
                                                          std::optional<Position> targetPosition,
                                                          const TokenLookup& tokenLookup,
                                                          std::optional<int64_t> chosenCostAmount) {
    const auto ability = getBattleAbility(unit);
    if (!ability) {
        return BattleAbilityResult::failure("Unit has no battle ability");
    }
    const auto check = canUseBattleAbility(unit, state);
    if (!check.canUse) {
        return BattleAbilityResult::failure(check.reason.value_or("Cannot use ability"));
    }
    // Dereferenced without a test because canUseBattleAbility has just refused a side that has no
    // state.
    PlayerState& player = *abilityOwnerState(state, unit.owner);
    const std::string& userName = unit.card->name;

    // Everything that can refuse is asked before the cost is taken, so a refusal costs nothing.
    const int64_t discardCount = std::max<int64_t>(1, ability->costAmount);
    // Worked out once so that the test, the payment and the scaled heal all use the same clamped
    // number.
    const int64_t flowAmount = ability->flowToPay(chosenCostAmount);
    if (ability->costType == "discard_card") {
        const auto chosen = static_cast<int64_t>(cardsToDiscard.size());
        if (chosen == 0) {
            return BattleAbilityResult::failure("Must select a card to discard");
        }
        // The selection must match exactly: fewer and more cards are both refused. A cost of 0
        // still counts as 1 through discardCount.
        if (chosen < discardCount) {
            return BattleAbilityResult::failure("Must select " + numText(discardCount) + " cards to discard");
        }
        if (chosen > discardCount) {
            return BattleAbilityResult::failure("Too many cards selected to discard");
        }
        for (const auto& card : cardsToDiscard) {
            // Counting copies stops one card from paying twice. With hand [A, B] and selection [A,
            // A], A is wanted twice but held once, so the use is refused. Two equal entries in the
            // hand would cover it.
            const auto wanted = std::count(cardsToDiscard.begin(), cardsToDiscard.end(), card);
            if (!card || std::count(player.hand.begin(), player.hand.end(), card) < wanted) {
                return BattleAbilityResult::failure("Card not in hand");
            }
        }
    } else if (ability->costType == "pay_flow") {
        // Needed even after the general check, which tested only the minimum. With a span of 1 to
        // 3 and 2 Flow in hand that check passes, but choosing 3 is refused here.
        if (player.currentFlow < flowAmount) {
            return BattleAbilityResult::failure("Not enough Flow");
        }
    } else if (ability->costType == "sacrifice_hp") {
        if (ability->costAmount >= unit.currentHp) {
            return BattleAbilityResult::failure("Would kill unit");
        }
    }

    // These carry what the testing stage found over to the effect stage, so nothing has to be
    // looked up again after the cost is taken.
    std::shared_ptr<UnitOnBoard> token;
    CardModelPtr tokenCard;
    std::shared_ptr<UnitOnBoard> aimedUnit;
    std::vector<Position> line;
    if (ability->effect == "summon_token") {
        if (!targetPosition) {
            return BattleAbilityResult::failure("No target position selected");
        }
        const auto& valid = check.validPositions;
        // The general check already computed the allowed cells, and the chosen one must be among
        // them.
        if (std::find(valid.begin(), valid.end(), *targetPosition) == valid.end()) {
            return BattleAbilityResult::failure("Invalid placement position");
        }
        const auto tokenId = ability->tokenId();
        if (!tokenId) {
            return BattleAbilityResult::failure("No token ID specified in ability");
        }
        // An unset lookup function is treated like a lookup that finds nothing: both leave
        // tokenCard null and lead to the refusal below.
        tokenCard = tokenLookup ? tokenLookup(*tokenId) : nullptr;
        if (!tokenCard) {
            return BattleAbilityResult::failure("Token card not found: " + *tokenId);
        }
        // The id is handed out once the summon is sure, so a refusal uses up no number.
        token = std::make_shared<UnitOnBoard>(tokenCard, std::string(), unit.owner, *targetPosition);
        // The list of placements was tested one cell at a time, while a token may occupy several.
        // Each cell it would cover must be free, or a large token could pass on its anchor cell
        // alone.
        for (const auto& cell : token->getOccupiedPositions()) {
            if (!cellTakesUnit(state, cell)) {
                return BattleAbilityResult::failure("Invalid placement position");
            }
        }
    } else if (ability->effect == "heal_target" || ability->effect == "apply_debuff") {
        if (auto refusal = checkUnitAim(unit, state, *ability, targetPosition)) {
            return BattleAbilityResult::failure(*refusal);
        }
        aimedUnit = unitAt(state, *targetPosition);
    } else if (ability->effect == "line_aoe_damage") {
        if (!targetPosition) {
            return BattleAbilityResult::failure("No direction selected");
        }
        line = getLineFromClickedPosition(unit, state, *ability, *targetPosition);
        if (line.empty()) {
            return BattleAbilityResult::failure("Invalid direction");
        }
    } else if (ability->effect != "apply_buff_self") {
        // apply_buff_self needs no aim and falls through. Every effect word not handled above is
        // refused here, before payment, and the last branch of the effect stage relies on that.
        return BattleAbilityResult::failure("Unknown battle ability effect: " + ability->effect);
    }

    BattleAbilityResult result;
    // The payment stage. The result records what was taken, and only the field of the matching
    // cost type is set.
    if (ability->costType == "discard_card") {
        for (const auto& card : cardsToDiscard) {
            player.discardCard(card);
            result.discardedCards.push_back(card);
        }
    } else if (ability->costType == "pay_flow") {
        player.currentFlow -= flowAmount;
        result.flowPaid = flowAmount;
    } else if (ability->costType == "sacrifice_hp") {
        unit.currentHp -= ability->costAmount;
        result.hpSacrificed = ability->costAmount;
    }

    if (ability->effect == "summon_token") {
        const std::string ownerName = unit.owner ? std::string(toString(*unit.owner)) : std::string("neutral");
        // The token gets its real id and its card passives before placeUnit, so it is complete
        // when it enters the state.
        token->instanceId = state.generateInstanceId(ownerName + "_token");
        token->applyCardPassives();
        if (!state.placeUnit(token, *targetPosition)) {
            // Not expected after the cell check above; the cost is taken by then.
            result.message = "Invalid placement position (cost was still paid)";
            return result;
        }
        result.summonedUnit = token;
        result.message = userName + " summoned " + tokenCard->name + " at " + targetPosition->toString();
    } else if (ability->effect == "heal_target") {
        int64_t amount = ability->healAmount();
        // A chosen sum replaces the fixed heal amount: paying 3 Flow with scale 2 heals 6. It
        // multiplies the clamped sum actually paid, not the raw choice. Without a choice the fixed
        // amount stands, even for a variable cost.
        if (ability->isVariableCost && chosenCostAmount && ability->scaleEffect) {
            amount = flowAmount * *ability->scaleEffect;
        }
        // Read after payment, so a unit that sacrificed HP and heals itself is measured from its
        // lowered HP. The difference reports the HP really gained, which can be less than the
        // amount asked for.
        const int64_t before = aimedUnit->currentHp;
        aimedUnit->heal(amount);
        result.healedAmount = aimedUnit->currentHp - before;
        result.targetPosition = targetPosition;
        result.targetUnitId = aimedUnit->instanceId;
        logLine("[BattleAbility] " + userName + " healed " + aimedUnit->card->name + " for " +
                numText(result.healedAmount) + " HP (cost: " + numText(result.flowPaid) + " Flow)");
        result.message = userName + " healed " + aimedUnit->card->name + " for " + numText(result.healedAmount) + " HP";
    } else if (ability->effect == "apply_debuff") {
        auto debuff = buildModifier(true, unit, *ability, state.turnNumber);
        // Name and duration are copied out first because the debuff is moved into the unit on the
        // way and must not be read afterwards. The buff branch below does the same.
        const std::string name = debuff.name;
        const auto duration = debuff.remainingDuration.value_or(1);
        aimedUnit->addDebuff(std::move(debuff));
        result.targetPosition = targetPosition;
        result.targetUnitId = aimedUnit->instanceId;
        logLine("[BattleAbility] " + userName + " applied " + name + " to " + aimedUnit->card->name + " for " +
                countOf(duration, "turn", "turns"));
        result.message = userName + " applied " + name + " to " + aimedUnit->card->name;
    } else if (ability->effect == "apply_buff_self") {
        auto buff = buildModifier(false, unit, *ability, state.turnNumber);
        const std::string name = buff.name;
        const auto duration = buff.remainingDuration.value_or(1);
        const bool battleBased = buff.durationMode == DurationMode::battleBased;
        unit.addBuff(std::move(buff));
        // A self buff is also entered by name in statusEffects, besides the buff itself. The
        // debuff branch makes no such entry.
        appendUnique(unit.statusEffects, name);
        result.targetPosition = unit.position;
        result.targetUnitId = unit.instanceId;
        logLine(
            "[BattleAbility] " + userName + " applied " + name + " to self for " +
            (battleBased ? countOf(duration, "battle phase", "battle phases") : countOf(duration, "turn", "turns")));
        result.message = userName + " gained " + name;
    } else {
        // Only line_aoe_damage arrives here, as unknown words were refused before payment. No unit
        // on the line is changed at this point; the cells go back to the caller in
        // affectedPositions.
        result.targetPosition = targetPosition;
        result.affectedPositions = line;
        logLine("[BattleAbility] " + userName + " used Flame Wave targeting " +
                numText(static_cast<int64_t>(line.size())) + " tiles");
        result.message = userName + " unleashed Flame Wave!";
    }

    // Both flags are set whatever the effect or cost type, so using an ability takes up the unit's
    // attack and its move. Refusals return earlier and leave them as they were.
    unit.hasAttacked = true;
    unit.hasMoved = true;
    result.success = true;
    return result;
}

// Offers the four side-by-side cells in the order left, right, up, down, without diagonals. Each
// is judged as a single cell; the token's full footprint is tested in useBattleAbility, where its
// card is known.
std::vector<Position> BattleAbilitySystem::getValidTokenPlacements(const UnitOnBoard& unit, const GameState& state) {
    std::vector<Position> placements;
    const Position& at = unit.position;
    for (const Position cell : {Position(at.row, at.col - 1), Position(at.row, at.col + 1),
                                Position(at.row - 1, at.col), Position(at.row + 1, at.col)}) {
        if (cellTakesUnit(state, cell)) {
            placements.push_back(cell);
        }
    }
    return placements;
}

// Lists living, wounded units in reach that the user's side can see. Units at full HP are left
// out, so an ability with nobody to mend is refused before it costs anything. The user itself is
// not skipped, unlike in getValidDebuffTargets, so it can be listed when wounded.
std::vector<std::shared_ptr<UnitOnBoard>> BattleAbilitySystem::getValidHealTargets(const UnitOnBoard& unit,
                                                                                   const GameState& state,
                                                                                   const BattleAbility& ability) {
    const bool alliesOnly = isAllyWord(ability.target);
    const bool enemiesOnly = ability.target && (*ability.target == "target_enemy" || *ability.target == "enemy_unit");
    std::vector<std::shared_ptr<UnitOnBoard>> targets;
    for (const auto& [id, candidate] : state.unitsById) {
        if (!candidate || candidate->currentHp < 1) {
            continue;
        }
        if (unit.position.distanceTo(candidate->position) > ability.abilityRange()) {
            continue;
        }
        // Owners are compared as optionals, so two units without an owner count as the same side.
        const bool sameSide = candidate->owner == unit.owner;
        if ((alliesOnly && !sameSide) || (enemiesOnly && sameSide)) {
            continue;
        }
        if (!userSees(state, unit, *candidate)) {
            continue;
        }
        // A healing ability mends units: never a wall or a castle.
        if (candidate->category == UnitCategory::building || candidate->isCastle()) {
            continue;
        }
        if (candidate->currentHp < candidate->maxHp()) {
            targets.push_back(candidate);
        }
    }
    return targets;
}

// Lists the living units a debuff may go to, leaving out the user itself. When the target word is
// neither an ally nor an enemy word, both sides stay in the list.
std::vector<std::shared_ptr<UnitOnBoard>> BattleAbilitySystem::getValidDebuffTargets(const UnitOnBoard& unit,
                                                                                     const GameState& state,
                                                                                     const BattleAbility& ability) {
    const bool alliesOnly = isAllyWord(ability.target);
    const bool enemiesOnly = ability.target && (*ability.target == "target_enemy" || *ability.target == "enemy_unit" ||
                                                *ability.target == "target_enemy_unit");
    const bool excludeStructures = paramTrue(ability.params, "exclude_structures");
    const auto name = optionalTextForm(ability.params, "name");
    // True only for an explicit limit of 1; a missing max_stacks compares as unequal.
    const bool singleStack = paramInt(ability.params, "max_stacks") == 1;
    std::vector<std::shared_ptr<UnitOnBoard>> targets;
    for (const auto& [id, candidate] : state.unitsById) {
        if (!candidate || candidate->currentHp < 1 || candidate->instanceId == unit.instanceId) {
            continue;
        }
        if (unit.position.distanceTo(candidate->position) > ability.abilityRange()) {
            continue;
        }
        const bool sameSide = candidate->owner == unit.owner;
        if ((alliesOnly && !sameSide) || (enemiesOnly && sameSide)) {
            continue;
        }
        if (excludeStructures && candidate->card) {
            // Either mark is enough to count as a structure: the castle flag in the card's stats
            // or the subtype "structure". A unit without a card cannot be judged this way and
            // stays in.
            const bool castle = candidate->card->stats && candidate->card->stats->is_castle;
            if (castle || candidate->card->subtype == "structure") {
                continue;
            }
        }
        // A named debuff limited to one stack is not offered against a unit that already carries
        // it. With max_stacks 2 or no limit the unit stays a candidate.
        if (name && singleStack && candidate->hasDebuffNamed(*name)) {
            continue;
        }
        if (!userSees(state, unit, *candidate)) {
            continue;
        }
        targets.push_back(candidate);
    }
    return targets;
}

// Joins the lines of all four directions: up, down, left, right. On open ground with length 3 that
// is up to 12 cells, none repeated, because the lines share only the user's cell and walkLine
// omits it. An empty result means each direction is stopped at its first step.
std::vector<Position> BattleAbilitySystem::getValidLineAoePositions(const UnitOnBoard& unit, const GameState& state,
                                                                    const BattleAbility& ability) {
    std::vector<Position> cells;
    for (const auto& [dr, dc] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
        auto line = walkLine(unit, state, ability, dr, dc);
        cells.insert(cells.end(), line.begin(), line.end());
    }
    return cells;
}

// The click only selects a direction; the whole line is returned, not just the part up to the
// click. From (3,3), clicking (3,4) or (3,6) gives the same line to the right. A cell sharing
// neither row nor column, or the unit's own cell, gives an empty line, which useBattleAbility
// reports as an invalid direction.
std::vector<Position> BattleAbilitySystem::getLineFromClickedPosition(const UnitOnBoard& unit, const GameState& state,
                                                                      const BattleAbility& ability,
                                                                      const Position& clicked) {
    const Position& at = unit.position;
    if (clicked.col == at.col && clicked.row < at.row) {
        return walkLine(unit, state, ability, -1, 0);
    }
    if (clicked.col == at.col && clicked.row > at.row) {
        return walkLine(unit, state, ability, 1, 0);
    }
    if (clicked.row == at.row && clicked.col < at.col) {
        return walkLine(unit, state, ability, 0, -1);
    }
    if (clicked.row == at.row && clicked.col > at.col) {
        return walkLine(unit, state, ability, 0, 1);
    }
    return {};
}

} // namespace zd
