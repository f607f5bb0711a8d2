/*
 * Turns the "on_death" effects on a dead unit's card into one result for the caller to carry out.
 * The effects are walked in card order: one whose condition fails against the death context is
 * skipped, and the rest add to running totals, set a flag or append to a list, so several effects
 * of one kind combine. The log callback follows each decision and has no influence on the result.
 */
#include "game/core/systems/on_death_system.h"

#include "game/core/systems/effect_values.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

namespace {

const char* yesNo(bool value) { return value ? "true" : "false"; }

// The fallback stands in only when the value yields no integer; an explicit 0 stays 0.
int64_t amountOf(const CardEffect& effect, int64_t fallback) { return truncatedInt(effect.value).value_or(fallback); }

// Sums that must stay within 0 and 100 without overflowing on the way.
int64_t clampedPercent(int64_t current, int64_t added) {
    // With current between 0 and 100, adding more than 100 is bound to reach the top, so the sum
    // is not formed at all. A huge percentage from card data could otherwise overflow int64_t,
    // which is undefined behaviour.
    if (added > 100) {
        return 100;
    }
    if (added < -100) {
        return 0;
    }
    // The sum now lies between -100 and 200: 70 + 50 = 120 becomes 100, and 20 - 30 = -10 becomes
    // 0.
    return std::clamp<int64_t>(current + added, 0, 100);
}

} // namespace

// The totals are tested against zero, so a negative one counts as nothing. The radius is left out
// because it only matters together with explosion damage.
bool OnDeathResult::hasEffects() const {
    return returnToHand || damageAllEnemies > 0 || damageVisibleEnemies > 0 || damageToKiller > 0 || cardsToDraw > 0 ||
           explodeDamage > 0 || goldTransferPercent > 0 || !tokensToSummon.empty();
}

// Compares the whole text, case included. The names are those of the branches in
// processOnDeathEffects; a branch added there needs its name here as well.
bool OnDeathSystem::settlesOnDeath(std::string_view action) {
    static constexpr std::string_view kSettled[] = {"return_to_hand",
                                                    "damage_all_enemies",
                                                    "damage_visible_non_structure_enemies",
                                                    "damage_killer",
                                                    "draw_card",
                                                    "draw_cards",
                                                    "summon_token",
                                                    "explode",
                                                    "transfer_owner_gold_to_killer"};
    return std::find(std::begin(kSettled), std::end(kSettled), action) != std::end(kSettled);
}

OnDeathSystem::OnDeathSystem(RuleLogCallback log) : m_log(std::move(log)) {}

void OnDeathSystem::_log(const std::string& text) const {
    // The constructor's default leaves the callback empty, so it is tested before the call.
    if (m_log) {
        m_log("[OnDeathSystem] " + text);
    }
}

bool OnDeathSystem::_checkCondition(const Json& condition, const DeathContext& context) const {
    std::string type;
    if (condition.is_string()) {
        type = condition.get<std::string>();
    } else if (condition.is_object()) {
        const Json* entry = entryOf(condition, "type");
        // A map without a type sets no restriction, so the effect goes ahead.
        if (entry == nullptr) {
            return true;
        }
        type = textForm(*entry);
    } else {
        // Neither a text nor a map, such as a number or a list: this holds too.
        return true;
    }
    if (type == "by_damage") {
        return context.byDamage;
    }
    if (type == "by_combat") {
        return context.byCombat;
    }
    if (type == "by_spell") {
        return context.bySpell;
    }
    if (type == "by_destroy") {
        return context.byDestroy;
    }
    // The context stores its killer as a reference, so there is one for every death.
    if (type == "has_killer") {
        return true;
    }
    // A misspelt condition lets its effect through; this log entry is the only trace of it.
    _log("Unknown condition: " + type);
    return true;
}

OnDeathResult OnDeathSystem::processOnDeathEffects(const UnitOnBoard& unit, const DeathContext& context) const {
    OnDeathResult result;
    const std::string& name = unit.card->name;
    _log("Processing on-death effects for " + name);
    _log(std::string("  Context: byDamage=") + yesNo(context.byDamage) + ", byCombat=" + yesNo(context.byCombat) +
         ", bySpell=" + yesNo(context.bySpell) + ", byDestroy=" + yesNo(context.byDestroy));

    for (const auto& effect : unit.card->effects) {
        if (effect.trigger != "on_death") {
            continue;
        }
        const std::string& kind = effect.effect;
        _log("  Processing effect: " + kind);
        // A JSON null is treated like a missing condition, so it never reaches the check or its
        // log.
        if (effect.condition && !effect.condition->is_null() && !_checkCondition(*effect.condition, context)) {
            _log("    -> Condition \"" + textForm(*effect.condition) + "\" not met, skipping");
            continue;
        }
        if (kind == "return_to_hand") {
            result.returnToHand = true;
            result.messages.push_back(name + " returns to hand instead of being destroyed");
            _log("    -> Return to hand");
        } else if (kind == "damage_all_enemies") {
            const int64_t n = amountOf(effect, 1);
            result.damageAllEnemies += n;
            result.messages.push_back(name + " deals " + formatNumber(n) + " damage to all enemies on death");
            _log("    -> Damage all enemies: " + formatNumber(n));
        } else if (kind == "damage_visible_non_structure_enemies") {
            const int64_t n = amountOf(effect, 1);
            result.damageVisibleEnemies += n;
            result.messages.push_back(name + " deals " + formatNumber(n) +
                                      " damage to all visible enemy units on death");
            _log("    -> Damage visible non-structure enemies: " + formatNumber(n));
        } else if (kind == "damage_killer") {
            const int64_t n = amountOf(effect, 0);
            // The fallback here is 0, not 1 as for the other damage effects: without a value, or
            // with one below 1, the effect leaves neither damage nor message.
            if (n > 0) {
                result.damageToKiller += n;
                result.messages.push_back(name + " deals " + formatNumber(n) + " damage to " +
                                          context.killer.card->name);
                _log("    -> Damage killer: " + formatNumber(n));
            }
        } else if (kind == "draw_card" || kind == "draw_cards") {
            const int64_t n = amountOf(effect, 1);
            result.cardsToDraw += n;
            result.messages.push_back("Owner draws " + formatNumber(n) + " card(s) from " + name + "'s death");
            _log("    -> Draw " + formatNumber(n) + " card(s)");
        } else if (kind == "summon_token") {
            // Without a value there is no token to name, so nothing is recorded. Ids are not made
            // unique: two effects with the same id give two entries.
            if (effect.value && !effect.value->is_null()) {
                const std::string id = textForm(*effect.value);
                result.tokensToSummon.push_back(id);
                result.messages.push_back(name + " summons a token on death");
                _log("    -> Summon token: " + id);
            }
        } else if (kind == "explode") {
            const int64_t n = amountOf(effect, 1);
            const int64_t radius = truncatedInt(effect.radius).value_or(1);
            // Damage adds up while the radius takes the maximum: 2 damage at radius 1 and 3 damage
            // at radius 2 give 5 damage at radius 2.
            result.explodeDamage += n;
            result.explodeRadius = std::max(result.explodeRadius, radius);
            result.messages.push_back(name + " explodes for " + formatNumber(n) + " damage");
            _log("    -> Explode: " + formatNumber(n) + " damage, radius " + formatNumber(radius));
        } else if (kind == "transfer_owner_gold_to_killer") {
            // Half the gold is the default, used when the map or its "percent" entry is missing or
            // the entry is no number.
            int64_t percent = 50;
            if (effect.value_map) {
                if (const Json* entry = entryOf(*effect.value_map, "percent")) {
                    percent = truncatedInt(*entry).value_or(50);
                }
            }
            // The log below names this effect's own share, not the total: two effects of 60 log
            // 60% twice, while the result holds 100. No message is added for this kind.
            result.goldTransferPercent = clampedPercent(result.goldTransferPercent, percent);
            _log("    -> Transfer owner gold to killer: " + formatNumber(percent) + "%");
        } else {
            _log("    -> Unknown on_death effect: " + kind);
        }
    }
    return result;
}

} // namespace zd
