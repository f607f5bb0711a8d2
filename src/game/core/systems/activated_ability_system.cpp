/*
 * Reads a card's activated abilities, decides whether a unit may use one, then takes the payment
 * and carries it out. Abilities are built anew from the card's effects on each call and known by
 * their position in that list, which is also the key of the use count. useAbility runs
 * canUseAbility, checks the chosen cards, pays, records the use and applies the effect, in that
 * order, so a refusal leaves unit and player as they were. The use counts grow until
 * resetTurnUsage clears them, so it has to run between turns.
 */
#include "game/core/systems/activated_ability_system.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/effect_values.h"
#include "game/game_state.h"
#include "platform/log.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>

namespace zd {

namespace {

// Lets an unlimited ability go through the same count check as the others, with no case of its
// own.
constexpr int64_t kUnlimitedUses = 999;

std::string num(int64_t value) { return formatNumber(value); }

// The first of the keys that holds a number, truncated; else the fallback.
int64_t paramAmount(const Json& params, std::initializer_list<std::string_view> keys, int64_t fallback) {
    // The order of the keys is their priority. A key that is present but gives no number does not
    // end the search; the next one is tried.
    for (auto key : keys) {
        if (const Json* entry = entryOf(params, key)) {
            if (auto amount = truncatedInt(*entry)) {
                return *amount;
            }
        }
    }
    return fallback;
}

// Side of the owner as the abilities see it: player1's own state, every other side player2's.
PlayerState& ownerState(GameState& state, Player owner) {
    return owner == Player::player1 ? state.player1 : state.player2;
}
const PlayerState& ownerState(const GameState& state, Player owner) {
    return owner == Player::player1 ? state.player1 : state.player2;
}

// Adds up all the discard parts: costs of 2 and 1 need 3 cards. Amounts of 0 or below are left
// out, so they cannot lower the total.
int64_t totalDiscardCount(const ActivatedAbility& ability) {
    int64_t total = 0;
    for (const auto& cost : ability.costs) {
        if (cost.type == AbilityCostType::discardCard && cost.amount > 0) {
            total += cost.amount;
        }
    }
    return total;
}

// True when every chosen card is in the hand, a card chosen twice needing two copies there.
bool allInHand(const std::vector<CardModelPtr>& chosen, const std::vector<CardModelPtr>& hand) {
    for (size_t i = 0; i < chosen.size(); ++i) {
        const auto& card = chosen[i];
        // A null entry is refused here, which lets useAbility read the name of each chosen card
        // without a check.
        if (!card) {
            return false;
        }
        const auto wanted = std::count(chosen.begin(), chosen.end(), card);
        if (std::count(hand.begin(), hand.end(), card) < wanted) {
            return false;
        }
    }
    return true;
}

} // namespace

// An unknown text gives nullopt, not none, so that the caller can tell a misspelt cost from a free
// one.
std::optional<AbilityCostType> abilityCostTypeFromString(std::string_view text) {
    if (text == "discard_card" || text == "discard") {
        return AbilityCostType::discardCard;
    }
    if (text == "pay_flow" || text == "flow") {
        return AbilityCostType::payFlow;
    }
    if (text == "pay_gold" || text == "gold") {
        return AbilityCostType::payGold;
    }
    if (text == "pay_mana" || text == "mana") {
        return AbilityCostType::payMana;
    }
    if (text == "sacrifice_hp" || text == "hp") {
        return AbilityCostType::sacrificeHp;
    }
    if (text == "tap") {
        return AbilityCostType::tap;
    }
    if (text == "none") {
        return AbilityCostType::none;
    }
    return std::nullopt;
}

std::string AbilityCost::label() const {
    switch (type) {
    case AbilityCostType::discardCard:
        return "Discard " + num(amount);
    case AbilityCostType::payFlow:
        return num(amount) + " Flow";
    case AbilityCostType::payGold:
        return num(amount) + " Gold";
    case AbilityCostType::payMana:
        return num(amount) + " Mana";
    case AbilityCostType::sacrificeHp:
        return num(amount) + " HP";
    case AbilityCostType::tap:
        return "Tap";
    case AbilityCostType::none:
        break;
    }
    return "Free";
}

// Names the first cost only; an ability with several costs has to be read through its costs list.
AbilityCostType ActivatedAbility::costType() const {
    return costs.empty() ? AbilityCostType::none : costs.front().type;
}

// Joins the parts in card order, as in "Discard 1 + 2 Flow".
std::string ActivatedAbility::costLabel() const {
    if (costs.empty()) {
        return "Free";
    }
    std::string label;
    for (const auto& cost : costs) {
        if (!label.empty()) {
            label += " + ";
        }
        label += cost.label();
    }
    return label;
}

// Gives the amount of the first cost of that type, or 0 when there is none.
int64_t ActivatedAbility::amountFor(AbilityCostType type) const {
    for (const auto& cost : costs) {
        if (cost.type == type) {
            return cost.amount;
        }
    }
    return 0;
}

std::optional<std::string> ActivatedAbility::tokenId() const {
    if (const Json* entry = entryOf(params, "token_id")) {
        return textForm(*entry);
    }
    return std::nullopt;
}

std::string ActivatedAbility::placementType() const {
    if (const Json* entry = entryOf(params, "placement")) {
        return textForm(*entry);
    }
    return "adjacent";
}

// Turns a card effect into an ability in three steps: the costs, how often it may be used, and the
// parameters. Unknown input never fails the whole ability; the part concerned is dropped or keeps
// its default.
ActivatedAbility ActivatedAbility::fromEffect(const CardEffect& effect) {
    ActivatedAbility ability;
    ability.effect = effect.effect;
    ability.description = effect.description;

    for (const auto& cost : effect.effectiveCosts()) {
        auto type = abilityCostTypeFromString(cost.type);
        if (!type) {
            logLine("[ActivatedAbility] Unknown cost type \"" + cost.type + "\" on " + effect.effect +
                    " — ignoring this cost component");
            continue;
        }
        // "none" entries are not stored, so an empty list is what marks a free ability.
        if (*type != AbilityCostType::none) {
            ability.costs.push_back(AbilityCost{*type, cost.amount});
        }
    }

    // No branch below handles "once_per_main_phase", so that value, a missing frequency and any
    // unknown text all keep the defaults that ActivatedAbility starts with.
    const std::string frequency = effect.frequency.value_or("once_per_main_phase");
    if (frequency == "once_per_turn") {
        ability.frequency = AbilityFrequency::oncePerTurn;
        ability.usesPerTurn = 1;
    } else if (frequency == "unlimited") {
        ability.frequency = AbilityFrequency::unlimited;
        ability.usesPerTurn = kUnlimitedUses;
    } else if (frequency != "once_per_main_phase" && frequency.find("_per_turn") != std::string::npos) {
        static const std::regex pattern(R"((\d+)_per_turn)");
        std::smatch match;
        // "3_per_turn" gives 3 uses. The frequency is still oncePerTurn, which here means only
        // that the ability is not tied to the main phase; usesPerTurn holds the real limit. Digits
        // that cannot be read as a number give 1.
        if (std::regex_search(frequency, match, pattern)) {
            ability.frequency = AbilityFrequency::oncePerTurn;
            ability.usesPerTurn = parseIntText(match[1].str()).value_or(1);
        }
    }

    if (auto value = effect.effectiveValue()) {
        if (const auto* number = std::get_if<int64_t>(&*value)) {
            // A bare number is stored under "value", the key that the effects in useAbility fall
            // back on. An object is taken whole, and other kinds of JSON, such as text or lists,
            // leave the parameters as they were.
            ability.params = Json::object({{"value", *number}});
        } else if (const auto* json = std::get_if<Json>(&*value)) {
            if (json->is_object()) {
                ability.params = *json;
            } else if (json->is_number_integer()) {
                ability.params = Json::object({{"value", *json}});
            }
        }
    }
    return ability;
}

void AbilityUsageTracker::recordUsage(const std::string& unitId, int64_t abilityIndex) {
    // Both lookups create a missing entry, and a new count starts at 0, so the first use gives 1.
    ++m_usage[unitId][abilityIndex];
}

// Uses find instead of the index operator, so that asking about a unit adds no entry for it.
int64_t AbilityUsageTracker::getUsageCount(const std::string& unitId, int64_t abilityIndex) const {
    auto unit = m_usage.find(unitId);
    if (unit == m_usage.end()) {
        return 0;
    }
    auto count = unit->second.find(abilityIndex);
    return count == unit->second.end() ? 0 : count->second;
}

void AbilityUsageTracker::resetAll() { m_usage.clear(); }

ActivatedAbilitySystem::ActivatedAbilitySystem(AbilityUsageTracker usageTracker, RuleLogCallback log)
    : usageTracker(std::move(usageTracker)), log(std::move(log)) {}

void ActivatedAbilitySystem::_log(const std::string& text) const {
    if (log) {
        log("[ActivatedAbility] " + text);
    }
}

// A position in this list is the abilityIndex used everywhere else. It counts activated abilities
// only: if a card has a passive effect first and an activated one second, the activated one has
// index 0. A unit without a card has none.
std::vector<ActivatedAbility> ActivatedAbilitySystem::getActivatedAbilities(const UnitOnBoard& unit) {
    std::vector<ActivatedAbility> abilities;
    if (!unit.card) {
        return abilities;
    }
    for (const auto& effect : unit.card->effects) {
        if (effect.trigger == "activated_ability") {
            abilities.push_back(ActivatedAbility::fromEffect(effect));
        }
    }
    return abilities;
}

// Looks at the triggers alone, so no ability is built and no unknown cost is logged.
bool ActivatedAbilitySystem::hasActivatedAbilities(const UnitOnBoard& unit) {
    return unit.card && std::any_of(unit.card->effects.begin(), unit.card->effects.end(),
                                    [](const CardEffect& effect) { return effect.trigger == "activated_ability"; });
}

// Changes nothing, so it can be asked at any time, for instance to show why an ability is greyed
// out. The first failed check gives the reason, so the order of the checks decides which message
// is seen when several apply.
AbilityCheckResult ActivatedAbilitySystem::canUseAbility(const UnitOnBoard& unit, int64_t abilityIndex,
                                                         const GameState& state, GamePhase phase) const {
    const auto abilities = getActivatedAbilities(unit);
    if (abilityIndex < 0 || abilityIndex >= static_cast<int64_t>(abilities.size())) {
        return AbilityCheckResult::refused("Invalid ability index");
    }
    if (!unit.owner) {
        return AbilityCheckResult::refused("Neutral units cannot use abilities");
    }
    const auto& player = ownerState(state, *unit.owner);
    const auto& ability = abilities[static_cast<size_t>(abilityIndex)];

    // Only this frequency is bound to the phase; the others may be used in any phase as far as
    // this check goes.
    if (ability.frequency == AbilityFrequency::oncePerMainPhase && phase != GamePhase::mainPhase) {
        return AbilityCheckResult::refused("Can only use during Main Phase");
    }
    if (usageTracker.getUsageCount(unit.instanceId, abilityIndex) >= ability.usesPerTurn) {
        return AbilityCheckResult::refused("Already used this ability this turn");
    }

    const int64_t discardTotal = totalDiscardCount(ability);
    for (const auto& cost : ability.costs) {
        switch (cost.type) {
        case AbilityCostType::discardCard:
            // Several discard components draw on the same hand, so the hand must hold them all.
            if (static_cast<int64_t>(player.hand.size()) < discardTotal) {
                return AbilityCheckResult::refused("Need " + num(discardTotal) + " card(s) to discard");
            }
            break;
        case AbilityCostType::payFlow:
            if (player.currentFlow < cost.amount) {
                return AbilityCheckResult::refused("Need " + num(cost.amount) + " flow (have " +
                                                   num(player.currentFlow) + ")");
            }
            break;
        case AbilityCostType::payGold:
            if (player.gold < cost.amount) {
                return AbilityCheckResult::refused("Need " + num(cost.amount) + " gold (have " + num(player.gold) +
                                                   ")");
            }
            break;
        case AbilityCostType::payMana:
            // Asked before the amount, so a unit without a pool gets its own message and is
            // refused even when the cost is 0.
            if (unit.maxMana() < 1) {
                return AbilityCheckResult::refused("This unit has no mana pool");
            }
            if (unit.currentMana < cost.amount) {
                return AbilityCheckResult::refused("Need " + num(cost.amount) + " mana (have " + num(unit.currentMana) +
                                                   ")");
            }
            break;
        case AbilityCostType::sacrificeHp:
            // The unit must survive the payment: with 3 HP a cost of 2 is allowed and leaves 1,
            // while a cost of 3 is refused.
            if (cost.amount >= unit.currentHp) {
                return AbilityCheckResult::refused("Not enough HP to sacrifice (would kill unit)");
            }
            break;
        case AbilityCostType::tap:
            if (unit.isTapped) {
                return AbilityCheckResult::refused("Unit is already tapped");
            }
            break;
        case AbilityCostType::none:
            break;
        }
    }

    // Comes after the costs, so a dead unit whose ability sacrifices HP is refused by the cost
    // check first.
    if (unit.currentHp < 1) {
        return AbilityCheckResult::refused("Unit is dead");
    }
    if (state.currentPlayer != *unit.owner) {
        return AbilityCheckResult::refused("Not your unit");
    }
    // Compares the HP before any cost is paid.
    if (ability.effect == "heal_self" && unit.currentHp >= unit.maxHp()) {
        return AbilityCheckResult::refused("Already at full HP");
    }
    return AbilityCheckResult::allowed();
}

// Expects cardsToDiscard to hold exactly as many cards as the discard costs add up to; without
// such a cost the list is ignored. On failure nothing has been paid and no use is recorded.
AbilityUseResult ActivatedAbilitySystem::useAbility(UnitOnBoard& unit, int64_t abilityIndex, GameState& state,
                                                    const std::vector<CardModelPtr>& cardsToDiscard) {
    const auto abilities = getActivatedAbilities(unit);
    if (abilityIndex < 0 || abilityIndex >= static_cast<int64_t>(abilities.size())) {
        return AbilityUseResult::failure("Invalid ability index");
    }
    if (!unit.owner) {
        return AbilityUseResult::failure("Neutral units cannot use abilities");
    }
    auto& player = ownerState(state, *unit.owner);
    const auto& ability = abilities[static_cast<size_t>(abilityIndex)];
    // The card is known to be set here: a unit without one has no abilities, so its index was
    // refused above.
    const std::string& cardName = unit.card->name;

    _log(cardName + " using ability: " + ability.effect);

    // The check is run again here with the state's own phase, so the result does not depend on the
    // caller having asked first.
    auto check = canUseAbility(unit, abilityIndex, state, state.phase);
    if (!check.canUse) {
        return AbilityUseResult::failure(check.reason.value_or("Cannot use ability"));
    }

    const int64_t discardTotal = totalDiscardCount(ability);
    if (discardTotal > 0) {
        const auto chosen = static_cast<int64_t>(cardsToDiscard.size());
        if (chosen == 0) {
            return AbilityUseResult::failure("Must select a card to discard");
        }
        if (chosen < discardTotal) {
            return AbilityUseResult::failure("Must select " + num(discardTotal) + " cards to discard");
        }
        if (chosen > discardTotal) {
            return AbilityUseResult::failure("Too many cards selected to discard");
        }
        // Checked for all cards before the first is discarded, since a failure halfway would leave
        // the payment half made.
        if (!allInHand(cardsToDiscard, player.hand)) {
            return AbilityUseResult::failure("Card not in hand");
        }
    }

    // From here on nothing can refuse: every cost was checked above.
    size_t nextDiscard = 0;
    for (const auto& cost : ability.costs) {
        switch (cost.type) {
        case AbilityCostType::discardCard:
            // nextDiscard runs on across the cost parts: with parts of 2 and 1, the first takes
            // cards 0 and 1 and the second takes card 2, so no card pays twice.
            for (int64_t i = 0; i < cost.amount && nextDiscard < cardsToDiscard.size(); ++i) {
                const auto& card = cardsToDiscard[nextDiscard++];
                player.discardCard(card);
                _log("  Discarded: " + card->name);
            }
            break;
        case AbilityCostType::payFlow:
            player.currentFlow =
                std::clamp<int64_t>(player.currentFlow - cost.amount, 0, std::max<int64_t>(0, player.maxFlow));
            _log("  Paid " + num(cost.amount) + " flow");
            break;
        case AbilityCostType::payGold:
            player.spendGold(cost.amount);
            _log("  Paid " + num(cost.amount) + " gold");
            break;
        case AbilityCostType::payMana:
            if (cost.amount > 0) {
                // The upper bound is held at 0 or more so that std::clamp never gets reversed
                // bounds.
                unit.currentMana =
                    std::clamp<int64_t>(unit.currentMana - cost.amount, 0, std::max<int64_t>(0, unit.maxMana()));
            }
            _log("  Paid " + num(cost.amount) + " mana (" + num(unit.currentMana) + "/" + num(unit.maxMana()) +
                 " left)");
            break;
        case AbilityCostType::sacrificeHp:
            // Taken straight from the HP, not through the damage methods, so immunity does not
            // spare the cost, shields do not absorb it and stealth is kept.
            unit.currentHp -= cost.amount;
            _log("  Sacrificed " + num(cost.amount) + " HP");
            break;
        case AbilityCostType::tap:
            unit.isTapped = true;
            _log("  Unit tapped");
            break;
        case AbilityCostType::none:
            break;
        }
    }

    // Recorded once the costs are paid and whatever the effect then does, so an effect that turns
    // out to give nothing still uses up the ability.
    usageTracker.recordUsage(unit.instanceId, abilityIndex);

    AbilityUseResult result;
    if (ability.effect == "discard_for_flow") {
        // The effect's own key comes first and the plain "value" second, with 1 when neither is
        // given; the other amounts below are read the same way.
        const int64_t gain = paramAmount(ability.params, {"flow_gain", "value"}, 1);
        // Flow already above the cap (from elsewhere) is kept, but this gain never passes it.
        const int64_t before = player.currentFlow;
        // With 9 flow, a cap of 10 and a gain of 3, the result is 10 and the reported gain 1. With
        // 12 flow and the same cap it stays 12 and the gain is 0.
        const int64_t ceiling = std::max(before, player.maxFlow);
        player.currentFlow = std::max<int64_t>(0, std::min(before + gain, ceiling));
        result.flowGained = player.currentFlow - before;
        _log("  Gained " + num(result.flowGained) + " flow");
    } else if (ability.effect == "draw_cards") {
        const int64_t count = paramAmount(ability.params, {"card_count", "value"}, 1);
        // A failed draw is logged and the loop goes on, so cardsDrawn can end below the count
        // asked for.
        for (int64_t i = 0; i < count; ++i) {
            if (auto card = player.drawCard()) {
                ++result.cardsDrawn;
                _log("  Drew: " + card->name);
            } else {
                _log("  Deck empty, cannot draw");
            }
        }
    } else if (ability.effect == "heal_self") {
        const int64_t amount = paramAmount(ability.params, {"amount", "value"}, 1);
        // Read after the costs, so HP sacrificed for this ability does not lower the reported
        // healing.
        const int64_t before = unit.currentHp;
        unit.heal(amount);
        // Measured as a difference because heal stops at the maximum: 5 healed at 8 of 10 HP is
        // reported as 2.
        result.hpHealed = unit.currentHp - before;
        _log("  Healed " + num(result.hpHealed) + " HP (" + num(unit.currentHp) + "/" + num(unit.maxHp()) + ")");
    } else if (ability.effect == "sacrifice_for_damage") {
        const int64_t damage = paramAmount(ability.params, {"damage", "value"}, 0);
        _log("  Would deal " + num(damage) + " damage (needs target selection)");
    } else if (ability.effect == "tap_for_buff") {
        _log("  Would apply buff (needs buff system)");
    } else if (ability.effect == "summon_token") {
        _log("  summon_token: cost paid, spawning handled by game manager");
    } else {
        _log("  Unknown effect type: " + ability.effect);
    }

    result.success = true;
    result.message = cardName + ": " + ability.description;
    result.hpSacrificed = ability.amountFor(AbilityCostType::sacrificeHp);
    result.manaSpent = ability.amountFor(AbilityCostType::payMana);
    return result;
}

// Clears the counts of every unit on both sides, not just those of the player whose turn begins.
void ActivatedAbilitySystem::resetTurnUsage() {
    usageTracker.resetAll();
    _log("Reset all ability usage for new turn");
}

} // namespace zd
