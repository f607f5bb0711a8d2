/*
 * Turns a shield spell's data into a shield on one unit. execute gathers the amount, kind,
 * duration, filter and grants from the effect's value, adds the effect's stat changes to the
 * grants, and checks the amount and the target. applyToUnit then has buildSpellShield make the
 * shield, gives it an id from the game state, hands it to the unit, and reports it through
 * overlay, visual effect and message. A spell that fails a check leaves the unit untouched.
 */
#include "game/spells/shield_effect_executor.h"

#include "game/core/systems/effect_values.h"
#include "game/game_state.h"
#include "game/spells/spell_text.h"
#include "platform/number_format.h"
#include "utils/text.h"
#include "vfx/unit_overlay_controller.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace zd {

namespace {

// Changes the first byte only. The cast to unsigned char is needed because toupper is undefined
// for negative char values.
std::string capitalised(std::string text) {
    if (!text.empty()) {
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    return text;
}

// The text must be longer than the suffix, so a key that is just "Atk" does not match and cannot
// produce an empty damage type.
bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Creates the map on first use, so a map that stays unset means that nothing was granted. An
// amount already there is added to, not replaced.
void addTo(std::optional<StatMap>& map, const std::string& key, int64_t value) {
    if (!map) {
        map.emplace();
    }
    (*map)[key] += value;
}

// An entry that is missing or is not an object gives no map at all.
std::optional<StatMap> grantMap(const Json& config, std::string_view key) {
    const Json* entry = entryOf(config, key);
    return entry && entry->is_object() ? std::optional<StatMap>(numericEntries(entry)) : std::nullopt;
}

} // namespace

// An empty list gives an empty list, not nothing, so callers can tell it from a missing entry.
std::optional<std::vector<std::string>> textListOf(const Json* value) {
    if (!value || !value->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> list;
    for (const auto& element : *value) {
        list.push_back(textForm(element));
    }
    return list;
}

ShieldEffectExecutor::ShieldEffectExecutor(GameState& state, VfxController* vfx, UnitOverlayController* overlays,
                                           RuleLogCallback onLog)
    : m_state(state), m_vfx(vfx), m_overlays(overlays), m_onLog(std::move(onLog)) {}

ShieldInstance ShieldEffectExecutor::buildSpellShield(int64_t amount, const std::string& shieldType,
                                                      std::optional<int64_t> duration,
                                                      std::optional<std::vector<std::string>> manifestFilter,
                                                      ShieldOptions grants, int64_t turnNumber, const CardModel& card) {
    // These three fields overwrite whatever the caller put into the options; the grants themselves
    // pass through unchanged.
    grants.displayName = card.name;
    grants.sourceCardId = card.id;
    grants.manifestFilter = std::move(manifestFilter);
    if (shieldType == "decaying") {
        return createDecayingShield(amount, turnNumber, std::move(grants));
    }
    if (shieldType == "timed") {
        // The factory takes a plain number, so a missing duration goes in as 0 and the real,
        // possibly empty, one is set afterwards.
        ShieldInstance shield = createTimedShield(amount, turnNumber, duration.value_or(0), std::move(grants));
        // A timed shield without a duration never runs out.
        shield.remainingDuration = duration;
        return shield;
    }
    return createPermanentShield(amount, turnNumber, std::move(grants));
}

void ShieldEffectExecutor::execute(const CardEffect& effect, const std::shared_ptr<UnitOnBoard>& target,
                                   const CardModel& card) {
    _log("[ShieldEffect] executeApplyShieldEffect: effect.target=" + effect.target.value_or("null") +
         ", target=" + (target ? target->card->name : "null"));

    int64_t amount = 0;
    std::string shieldType = "permanent";
    std::optional<int64_t> duration;
    std::optional<std::vector<std::string>> filter;
    std::optional<StatMap> stats;
    std::optional<StatMap> manifestAtk;
    std::optional<StatMap> manifestDef;
    std::optional<std::vector<std::string>> abilities;

    auto value = effect.effectiveValue();
    // The stat_mods block is folded in below; it must not hide the amount given in "value".
    if (value && std::holds_alternative<StatModTemplate>(*value)) {
        value = effect.value ? std::optional<CardEffect::Value>(*effect.value) : std::nullopt;
    }
    // The amount comes as a plain integer, as a JSON integer, or inside a map. Any other form, a
    // JSON fraction included, leaves it at 0, and the spell fizzles below.
    if (value && std::holds_alternative<int64_t>(*value)) {
        amount = std::get<int64_t>(*value);
    } else if (value && std::holds_alternative<Json>(*value)) {
        const Json& config = std::get<Json>(*value);
        if (config.is_number_integer()) {
            amount = truncatedInt(config).value_or(0);
        } else if (config.is_object()) {
            // Each entry is optional: without "shield_type" the shield stays permanent, and
            // without "amount" it fizzles.
            amount = optionalInt(config, "amount").value_or(0);
            if (const Json* type = entryOf(config, "shield_type")) {
                shieldType = textForm(*type);
            }
            duration = optionalInt(config, "duration");
            filter = textListOf(entryOf(config, "manifest_filter"));
            stats = grantMap(config, "granted_stats");
            manifestAtk = grantMap(config, "granted_manifest_atk");
            manifestDef = grantMap(config, "granted_manifest_def");
            abilities = textListOf(entryOf(config, "granted_abilities"));
        }
    }

    if (effect.stat_mods) {
        const auto& changes = effect.stat_mods->stat_changes;
        _log("[ShieldEffect]   -> Found stat_mods with " + formatNumber(static_cast<int64_t>(changes.size())) +
             " stat changes");
        // The end of the key decides where a change goes: "fireAtk" with 2 adds 2 to "fire" in the
        // ATK map, "fireDef" adds to the DEF map, and any other key counts as a plain stat. The
        // changes come on top of the grants from the value map, so a fire ATK of 1 there becomes
        // 3.
        for (const auto& [key, change] : changes) {
            if (change == 0) {
                continue;
            }
            if (endsWith(key, "Atk")) {
                addTo(manifestAtk, key.substr(0, key.size() - 3), change);
            } else if (endsWith(key, "Def")) {
                addTo(manifestDef, key.substr(0, key.size() - 3), change);
            } else {
                addTo(stats, key, change);
            }
        }
    }

    // Tested before the target, so a spell that has neither a usable amount nor a target reports
    // the amount.
    if (amount <= 0) {
        _log("[ShieldEffect]   -> Shield fizzled: amount <= 0");
        m_state.messages.push_back(kSpellArrow + "Shield fizzled: invalid amount");
        return;
    }
    // Other kinds of target end here with no message.
    if (effect.target != "target_ally" && effect.target != "target_unit") {
        return;
    }
    if (!target) {
        m_state.messages.push_back(kSpellArrow + "Shield fizzled: no valid target");
        return;
    }
    applyToUnit(*target, duration, abilities, manifestAtk, manifestDef, stats, filter, amount, shieldType, card);
}

void ShieldEffectExecutor::applyToUnit(UnitOnBoard& unit, std::optional<int64_t> duration,
                                       const std::optional<std::vector<std::string>>& grantedAbilities,
                                       const std::optional<StatMap>& grantedManifestAtk,
                                       const std::optional<StatMap>& grantedManifestDef,
                                       const std::optional<StatMap>& grantedStats,
                                       const std::optional<std::vector<std::string>>& manifestFilter, int64_t amount,
                                       const std::string& shieldType, const CardModel& card) {
    // Missing grants become empty containers. The options are passed on as a copy, so they are
    // still intact for the message text below.
    ShieldOptions grants;
    grants.grantedStats = grantedStats.value_or(StatMap{});
    grants.grantedManifestAtk = grantedManifestAtk.value_or(StatMap{});
    grants.grantedManifestDef = grantedManifestDef.value_or(StatMap{});
    grants.grantedAbilities = grantedAbilities.value_or(std::vector<std::string>{});
    ShieldInstance shield =
        buildSpellShield(amount, shieldType, duration, manifestFilter, grants, m_state.turnNumber, card);
    shield.id = m_state.nextShieldId();
    // The id is copied out first because the shield is moved into the unit, while the overlay
    // still needs the id.
    const std::string shieldId = shield.id;
    unit.addShield(std::move(shield));
    if (m_overlays) {
        m_overlays->updateShieldOverlay(
            {.unitId = unit.instanceId, .shieldId = shieldId, .currentValue = amount, .maxValue = amount});
    }
    if (m_vfx) {
        m_vfx->play(card.impactVfxId().value_or("shield_apply"), unit.position);
    }

    // The sign is written before every grant, a negative one included ("+-1").
    std::vector<std::string> parts;
    // Grants of zero are left out of the text. A shield of 5 with 2 fire ATK reads "Applied 5
    // shield to" and the unit's name, then "(+2 Fire ATK)"; without any grants the brackets are
    // dropped.
    for (const auto& [stat, bonus] : grants.grantedStats) {
        if (bonus != 0) {
            parts.push_back("+" + formatNumber(bonus) + " " + formatStatName(stat));
        }
    }
    for (const auto& [type, bonus] : grants.grantedManifestAtk) {
        if (bonus != 0) {
            parts.push_back("+" + formatNumber(bonus) + " " + capitalised(type) + " ATK");
        }
    }
    for (const auto& [type, bonus] : grants.grantedManifestDef) {
        if (bonus != 0) {
            parts.push_back("+" + formatNumber(bonus) + " " + capitalised(type) + " DEF");
        }
    }
    if (!grants.grantedAbilities.empty()) {
        parts.push_back(joinText(grants.grantedAbilities, ", "));
    }
    m_state.messages.push_back(kSpellArrow + "Applied " + formatNumber(amount) + " shield to " + unit.card->name +
                               (parts.empty() ? "" : " (" + joinText(parts, ", ") + ")"));
    _log("[ShieldEffect]   -> Applied " + formatNumber(amount) + " " + shieldType + " shield to " + unit.card->name);
}

void ShieldEffectExecutor::_log(const std::string& text) const {
    // An empty callback must not be called, since std::function would throw.
    if (m_onLog) {
        m_onLog(text);
    }
}

} // namespace zd
