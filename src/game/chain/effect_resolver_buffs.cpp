/*
 * Changes the buffs, debuffs, shields and base attack or defence of one target unit, as a chain
 * link's value map describes. Each handler first fetches the unit again from the board: helpful
 * effects go through _aidTarget, which refuses a fallen unit, while debuffs, dispels and cleanses
 * go through getCurrentUnit, which ignores hit points. A null target or an unusable value fizzles
 * before anything is touched. Otherwise the handler builds a record or shield, copies out what the
 * message, overlay and result need, and moves it into the unit, after which the local object must
 * not be read.
 */
#include "game/chain/effect_resolver.h"

#include "game/core/models/unit_on_board.h"
#include "game/core/systems/effect_values.h"
#include "game/game_state.h"
#include "game/spells/buff_debuff_effect_executor.h"
#include "models/key_words.h"
#include "platform/number_format.h"
#include "utils/text.h"
#include "vfx/unit_overlay_controller.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace zd {

// Buffs, debuffs, shields and cleansing on the link's target unit. Buff and debuff records merge
// by name on the unit: a second record of a name already there adds its stacks to that one.

namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

// A missing key and an entry that truncatedInt gives nothing for look the same to callers, which
// either add a default with value_or or leave the field empty.
std::optional<int64_t> numberOf(const Json& map, std::string_view key) {
    const Json* entry = entryOf(map, key);
    return entry ? truncatedInt(*entry) : std::nullopt;
}

// The alias is looked up only when the first key has no entry. With both present the first one
// wins whole; the two are never merged.
const Json* eitherEntry(const Json& map, std::string_view key, std::string_view alias) {
    const Json* entry = entryOf(map, key);
    return entry ? entry : entryOf(map, alias);
}

// Works byte by byte on its own copy. The lambda takes unsigned char because std::toupper is
// undefined for negative char values, which bytes above 127 can be.
std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The text items of a list entry; nothing when the entry is no list or holds no text.
std::optional<std::vector<std::string>> textList(const Json& map, std::string_view key) {
    const Json* entry = entryOf(map, key);
    if (!entry || !entry->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> items;
    // Items that are not text are skipped and the rest keep their order: ["a", 3, "b"] gives "a"
    // and "b".
    for (const Json& item : *entry) {
        if (item.is_string()) {
            items.push_back(item.get<std::string>());
        }
    }
    // An empty list is reported as nothing, so a filter written as [] means the same as no filter
    // at all.
    return items.empty() ? std::nullopt : std::optional(items);
}

// The fallback covers both a missing category and a name that buffCategoryFromName does not know,
// so a record gets a category in either case.
BuffDebuffCategory categoryOf(const Json& map, BuffDebuffCategory fallback) {
    const auto name = optionalTextForm(map, "category");
    return (name ? buffCategoryFromName(*name) : std::nullopt).value_or(fallback);
}

// An absent number becomes an empty context value, so the key is still present in the result data
// and readers must check what it holds.
ContextValue optionalNumber(const std::optional<int64_t>& number) {
    return number ? ContextValue(*number) : ContextValue(std::monostate{});
}

// Begins with a space so that it can be appended straight to a message. Only an absent duration
// gives empty text; a duration of 0 is still written out.
std::string durationPart(const std::optional<int64_t>& duration) {
    return duration ? " for " + countOf(*duration, "turn", "turns") : "";
}

// Stands in for a dispel or cleanse that lists no categories. A category added to the enum must be
// added here too, or such an unrestricted removal will pass over its records.
const std::vector<BuffDebuffCategory> kAllCategories = {
    BuffDebuffCategory::physical, BuffDebuffCategory::spiritual, BuffDebuffCategory::magical,
    BuffDebuffCategory::poison,   BuffDebuffCategory::disease,   BuffDebuffCategory::curse,
};

} // namespace

std::string EffectResolver::_normalizeEnumName(const std::string& text) { return identifierForm(text); }

BuffDebuffInstance EffectResolver::_buffFromValue(const Json& value, const ActivatableEffect& effect, int64_t turn,
                                                  bool withAliases) {
    // A missing mode and an unknown one both end as permanent. The mode does not affect the
    // "duration" entry, which is read further down whatever the mode is.
    const auto modeName = optionalTextForm(value, "duration_mode");
    const DurationMode mode = (modeName ? durationModeFromName(_normalizeEnumName(*modeName)) : std::nullopt)
                                  .value_or(DurationMode::permanent);
    // Since records merge by name, the default matters: two buffs without a "name" are both called
    // "Buff" and so share one record on a unit, even when they come from different cards.
    BuffDebuffInstance buff(generateBuffDebuffId(), BuffDebuffType::buff,
                            categoryOf(value, BuffDebuffCategory::magical),
                            optionalTextForm(value, "name").value_or("Buff"), mode, turn, turn);
    if (effect.card) {
        buff.sourceCardId = effect.card->id;
        buff.sourceName = effect.card->name;
    }
    buff.iconId = optionalTextForm(value, "icon_id");
    // Remaining and maximum duration start out equal. Without a usable "duration" both stay empty,
    // which is different from 0.
    buff.remainingDuration = numberOf(value, "duration");
    buff.maxDuration = buff.remainingDuration;
    buff.statModifiers = numericEntries(entryOf(value, "stats"));
    buff.manifestAtkModifiers = numericEntries(withAliases ? eitherEntry(value, "manifest_atk", "manifestAtk")
                                                           : entryOf(value, "manifest_atk"));
    buff.manifestDefModifiers = numericEntries(withAliases ? eitherEntry(value, "manifest_def", "manifestDef")
                                                           : entryOf(value, "manifest_def"));
    // Callers that pass false get no combat condition even when the map has one, and only the
    // snake_case spellings of the manifest maps are read for them.
    if (withAliases) {
        const Json* condition = eitherEntry(value, "combat_condition", "combatCondition");
        if (condition && condition->is_object()) {
            buff.combatCondition = CombatCondition::fromJson(*condition);
        }
    }
    buff.applyVfxId = optionalTextForm(value, "vfx_apply");
    return buff;
}

EffectResolutionResult EffectResolver::_resolveApplyBuff(const ChainLink& link, GameState& state) {
    UnitPtr target = _aidTarget(link, state);
    if (!target) {
        return EffectResolutionResult::fizzled("Target no longer exists");
    }
    const std::optional<Json>& value = link.effect->value;
    if (!value || !value->is_object()) {
        return EffectResolutionResult::fizzled("Invalid buff effect value");
    }
    BuffDebuffInstance buff = _buffFromValue(*value, *link.effect, state.turnNumber, true);
    // Everything needed later is copied here because the record is moved into the unit by addBuff
    // below.
    const std::string name = buff.name;
    const std::optional<int64_t> duration = buff.remainingDuration;
    std::vector<std::string> stats;
    for (const auto& [key, amount] : buff.statModifiers) {
        stats.push_back("+" + formatNumber(amount) + " " + upperCase(key));
    }
    // The overlay hears of the record built here, also when it merges into one of the same name.
    const std::string newId = buff.id;
    const std::string category(toString(buff.category));
    const int64_t stacks = buff.stacks;
    // _buffFromValue reads no stack limit from the value, so unless the record has one of its own
    // the overlay is given the stack count as its maximum.
    const int64_t maxStacks = buff.maxStacks.value_or(stacks);
    const std::optional<std::string> iconId = buff.iconId;
    const std::optional<std::string> vfxApply = buff.applyVfxId;
    // A record of a name the unit already has adds its stack to that one, whose id is reported.
    const std::string buffId = target->addBuff(std::move(buff)).id;
    if (unitOverlayController) {
        unitOverlayController->updateBuffOverlay({.unitId = target->instanceId,
                                                  .buffId = newId,
                                                  .category = category,
                                                  .stacks = stacks,
                                                  .maxStacks = maxStacks,
                                                  .iconId = iconId});
    }
    // There is no default effect here: a value without "vfx_apply" plays nothing.
    if (vfxApply) {
        _playVfx(*vfxApply, target->position);
    }
    const std::string& unitName = _nameOf(*target);
    _log("Applied buff \"" + name + "\" to " + unitName);
    return EffectResolutionResult::succeeded(
        "Applied " + name + " to " + unitName + (stats.empty() ? "" : " (" + joinText(stats) + ")") +
            durationPart(duration),
        ContextMap{{"buffId", buffId}, {"buffName", name}, {"duration", optionalNumber(duration)}});
}

// Unlike a buff, a debuff can still land on a unit at 0 hit points that has not left the board. It
// is built here and not through _buffFromValue because its defaults differ (curse, "Debuff",
// turn-based) and it also reads stacks, damage per turn and signed stats.
EffectResolutionResult EffectResolver::_resolveApplyDebuff(const ChainLink& link, GameState& state) {
    UnitPtr target = getCurrentUnit(link.targetUnit, state);
    if (!target) {
        return EffectResolutionResult::fizzled("Target no longer exists");
    }
    const std::optional<Json>& value = link.effect->value;
    if (!value || !value->is_object()) {
        return EffectResolutionResult::fizzled("Invalid debuff effect value");
    }
    // There are two separate fallbacks: a missing mode counts as "turn_based", which is normalized
    // to "turnBased" before the lookup, while a mode that is given but not recognized becomes
    // permanent.
    const std::string modeName = optionalTextForm(*value, "duration_mode").value_or("turn_based");
    BuffDebuffInstance debuff(generateBuffDebuffId(), BuffDebuffType::debuff,
                              categoryOf(*value, BuffDebuffCategory::curse),
                              optionalTextForm(*value, "name").value_or("Debuff"),
                              durationModeFromName(_normalizeEnumName(modeName)).value_or(DurationMode::permanent),
                              state.turnNumber, state.turnNumber);
    if (link.effect->card) {
        debuff.sourceCardId = link.effect->card->id;
        debuff.sourceName = link.effect->card->name;
    }
    debuff.iconId = optionalTextForm(*value, "icon_id");
    // Each of these entries is optional and stays empty on the record when the map lacks it; no
    // defaults are filled in.
    debuff.remainingDuration = numberOf(*value, "duration");
    debuff.maxDuration = debuff.remainingDuration;
    debuff.maxStacks = numberOf(*value, "max_stacks");
    debuff.dotDamage = numberOf(*value, "dot_damage");
    debuff.applyVfxId = optionalTextForm(*value, "vfx_apply");
    debuff.tickVfxId = optionalTextForm(*value, "vfx_tick");
    // Per-type entries are written "<type>Atk" and "<type>Def" among the plain stats; the values
    // are the signed amounts to add.
    for (const auto& [key, amount] : numericEntries(eitherEntry(*value, "stats", "stat_modifiers"))) {
        // The size check keeps the type name from being empty. "fireAtk" has 7 characters and is
        // stored as "fire" in the attack map, but a bare "Atk" has just 3 and stays a plain stat.
        // The suffix is case-sensitive, so "atk" is a plain stat as well.
        const bool typed = key.size() > 3;
        if (typed && key.ends_with("Atk")) {
            debuff.manifestAtkModifiers.insert_or_assign(key.substr(0, key.size() - 3), amount);
        } else if (typed && key.ends_with("Def")) {
            debuff.manifestDefModifiers.insert_or_assign(key.substr(0, key.size() - 3), amount);
        } else {
            debuff.statModifiers.insert_or_assign(key, amount);
        }
    }

    std::vector<std::string> parts;
    std::vector<std::string> stats;
    for (const auto& [key, amount] : debuff.statModifiers) {
        // No plus sign is added, as it is for buffs: the amounts are signed, so -2 on "atk"
        // already reads as a loss.
        stats.push_back(formatNumber(amount) + " " + upperCase(key));
    }
    if (!stats.empty()) {
        parts.push_back(joinText(stats));
    }
    // Attack entries come before defence entries, and a map without entries adds no part, so the
    // message has no stray separators.
    for (const StatMap* typed : {&debuff.manifestAtkModifiers, &debuff.manifestDefModifiers}) {
        std::vector<std::string> entries;
        for (const auto& [type, amount] : *typed) {
            entries.push_back(formatNumber(amount) + " " + type);
        }
        if (!entries.empty()) {
            parts.push_back(joinText(entries));
        }
    }
    // Only a positive amount counts as damage over time. A "dot_damage" of 0 or below stays on the
    // record, but the overlay and the result say hasDot is false and the message leaves it out.
    const bool hasDot = debuff.dotDamage.value_or(0) > 0;
    if (hasDot) {
        parts.push_back(formatNumber(*debuff.dotDamage) + " damage/turn");
    }
    const std::string name = debuff.name;
    const std::optional<int64_t> duration = debuff.remainingDuration;
    // This id goes to the overlay, while the result reports the id that addDebuff returns. The two
    // differ when the debuff merges into one of the same name.
    const std::string newId = debuff.id;
    const std::string category(toString(debuff.category));
    const int64_t stacks = debuff.stacks;
    const int64_t maxStacks = numberOf(*value, "max_stacks").value_or(stacks);
    const std::optional<std::string> iconId = debuff.iconId;
    const std::optional<std::string> vfxApply = debuff.applyVfxId;
    const std::string debuffId = target->addDebuff(std::move(debuff)).id;
    if (unitOverlayController) {
        unitOverlayController->updateDebuffOverlay({.unitId = target->instanceId,
                                                    .debuffId = newId,
                                                    .category = category,
                                                    .stacks = stacks,
                                                    .maxStacks = maxStacks,
                                                    .hasDot = hasDot,
                                                    .iconId = iconId});
    }
    if (vfxApply) {
        _playVfx(*vfxApply, target->position);
    }
    const std::string& unitName = _nameOf(*target);
    _log("Applied debuff \"" + name + "\" to " + unitName);
    return EffectResolutionResult::succeeded(
        "Applied " + name + " to " + unitName + (parts.empty() ? "" : " (" + joinText(parts) + ")") +
            durationPart(duration),
        ContextMap{
            {"debuffId", debuffId}, {"debuffName", name}, {"duration", optionalNumber(duration)}, {"hasDot", hasDot}});
}

EffectResolutionResult EffectResolver::_resolveApplyShield(const ChainLink& link, GameState& state) {
    UnitPtr target = _aidTarget(link, state);
    if (!target) {
        return EffectResolutionResult::fizzled("Target no longer exists");
    }
    const std::optional<Json>& value = link.effect->value;
    if (!value || !value->is_object()) {
        return EffectResolutionResult::fizzled("Invalid shield effect value");
    }
    // A missing or unreadable amount counts as 0 and so fizzles at the check below, before a
    // shield is made or a shield id is requested.
    const int64_t amount = numberOf(*value, "amount").value_or(0);
    if (amount < 1) {
        return EffectResolutionResult::fizzled("Shield amount must be positive");
    }
    const std::string kind = optionalTextForm(*value, "shield_type").value_or("permanent");
    const std::optional<int64_t> duration = numberOf(*value, "duration");
    // A missing duration counts as 0 here, so past this point a timed shield has a duration of at
    // least 1 and *duration may be read for it. The other kinds do not use the duration at all.
    if (kind == "timed" && duration.value_or(0) < 1) {
        return EffectResolutionResult::fizzled("Timed shield requires positive duration");
    }

    ShieldOptions options;
    const CardModelPtr& card = link.effect->card;
    // The name is taken from the value first, then from the card, then the plain word "Shield".
    options.displayName = optionalTextForm(*value, "display_name");
    if (!options.displayName) {
        options.displayName = card ? card->name : "Shield";
    }
    if (card) {
        options.sourceCardId = card->id;
    }
    options.manifestFilter = textList(*value, "manifest_filter");
    options.grantedStats = numericEntries(entryOf(*value, "granted_stats"));
    options.grantedManifestAtk = numericEntries(entryOf(*value, "granted_manifest_atk"));
    options.grantedManifestDef = numericEntries(entryOf(*value, "granted_manifest_def"));
    options.grantedAbilities = textList(*value, "granted_abilities").value_or(std::vector<std::string>{});

    const int64_t phase = state.turnNumber;
    // The kind is matched exactly, and any text other than "decaying" or "timed" gives a permanent
    // shield, a misspelled one included. For "timed" the duration was checked above.
    ShieldInstance shield = kind == "decaying" ? createDecayingShield(amount, phase, options)
                            : kind == "timed"  ? createTimedShield(amount, phase, *duration, options)
                                               : createPermanentShield(amount, phase, options);
    // The id comes from the match state, not from the factories, and has to be set before the
    // result data and the overlay read it below.
    shield.id = state.nextShieldId();
    const std::string typeName(toString(shield.type));
    std::string message;
    if (shield.type == ShieldType::timed) {
        message = "Applied timed shield (" + formatNumber(amount) + " for " + formatNumber(*duration) + " phases) to ";
    } else if (shield.type == ShieldType::decaying) {
        message = "Applied decaying shield (" + formatNumber(amount) + ", -1/phase) to ";
    } else {
        message = "Applied permanent shield (" + formatNumber(amount) + ") to ";
    }
    message += _nameOf(*target);
    if (shield.manifestFilter) {
        message += " [blocks: " + joinText(*shield.manifestFilter) + "]";
    }
    // The text lists granted stats and abilities only. When a shield grants nothing but per-type
    // attack or defence, parts stays empty and no parentheses are added, though hasBonuses is
    // still reported as the shield gives it.
    const bool hasBonuses = shield.hasBonuses();
    if (hasBonuses) {
        std::vector<std::string> parts;
        std::vector<std::string> stats;
        for (const auto& [key, bonus] : shield.grantedStats) {
            stats.push_back("+" + formatNumber(bonus) + " " + key);
        }
        if (!stats.empty()) {
            parts.push_back(joinText(stats));
        }
        if (!shield.grantedAbilities.empty()) {
            parts.push_back("grants: " + joinText(shield.grantedAbilities));
        }
        if (!parts.empty()) {
            message += " (" + joinText(parts, "; ") + ")";
        }
    }
    // The result data, the log line and the overlay all read the shield while it is still held
    // here. Keep them above the addShield call, which moves it away.
    ContextMap data{{"shieldId", shield.id},
                    {"shieldValue", shield.currentValue},
                    {"shieldType", typeName},
                    {"manifestFilter",
                     shield.manifestFilter ? ContextValue(*shield.manifestFilter) : ContextValue(std::monostate{})},
                    {"hasBonuses", hasBonuses}};
    _log("Applied " + typeName + " shield (" + formatNumber(shield.currentValue) + ") to " + _nameOf(*target));
    if (unitOverlayController) {
        unitOverlayController->updateShieldOverlay({.unitId = target->instanceId,
                                                    .shieldId = shield.id,
                                                    .currentValue = shield.currentValue,
                                                    .maxValue = shield.maxValue});
    }
    _playVfx(_cardVfxId(link.effect->card, "apply", "shield_apply"), target->position);
    target->addShield(std::move(shield));
    return EffectResolutionResult::succeeded(message, std::move(data));
}

std::vector<std::string> EffectResolver::dispellableIds(const UnitOnBoard& target, const std::optional<Json>& value,
                                                        bool buffs) {
    // This fallback replaces category names that are not recognized; it does not narrow a value
    // without a list, which covers all categories.
    const BuffDebuffCategory fallback = buffs ? BuffDebuffCategory::magical : BuffDebuffCategory::curse;
    std::vector<BuffDebuffCategory> categories;
    int64_t limit = 999;
    if (value && value->is_object()) {
        if (const Json* list = entryOf(*value, "categories"); list && list->is_array()) {
            for (const Json& item : *list) {
                // An unknown name is not skipped but counts as the fallback. A dispel listing only
                // an unknown name therefore removes magical buffs, and does not become one for
                // every category.
                categories.push_back(buffCategoryFromName(textForm(item)).value_or(fallback));
            }
        }
        limit = numberOf(*value, "max_removed").value_or(999);
    }
    if (categories.empty()) {
        categories = kAllCategories;
    }

    std::vector<std::string> chosen;
    for (const BuffDebuffInstance& record : buffs ? target.buffs : target.debuffs) {
        // The limit is tested before each record, so a "max_removed" of 0 or below chooses
        // nothing.
        if (static_cast<int64_t>(chosen.size()) >= limit) {
            break;
        }
        // Records passed over do not use up the limit. With a limit of 2 and records A, B, C, D of
        // fitting categories where B cannot be dispelled, the ids of A and C are returned.
        if (record.canBeDispelled &&
            std::find(categories.begin(), categories.end(), record.category) != categories.end()) {
            chosen.push_back(record.id);
        }
    }
    return chosen;
}

// Uses getCurrentUnit, so a unit at 0 hit points can still be dispelled or cleansed as long as it
// stands at its cell.
EffectResolutionResult EffectResolver::_removeDispellable(const ChainLink& link, GameState& state, bool buffs) {
    UnitPtr target = getCurrentUnit(link.targetUnit, state);
    if (!target) {
        return EffectResolutionResult::fizzled("Target no longer exists");
    }
    // The ids are gathered in full before the first removal, so the list is never changed while it
    // is being walked.
    const std::vector<std::string> chosen = dispellableIds(*target, link.effect->value, buffs);
    for (const std::string& id : chosen) {
        if (buffs) {
            target->removeBuff(id);
        } else {
            target->removeDebuff(id);
        }
    }
    const std::string& name = _nameOf(*target);
    const auto removed = static_cast<int64_t>(chosen.size());
    if (removed > 0) {
        _playVfx(_cardVfxId(link.effect->card, "impact", buffs ? "dispel_dark" : "cleanse_light"), target->position);
    }
    // Finding nothing to remove is a success, not a fizzle. This result carries no data, so a
    // reader of "removed" must expect the key to be absent.
    if (removed == 0) {
        return EffectResolutionResult::succeeded(buffs ? "No buffs to dispel from " + name
                                                       : "No debuffs to cleanse from " + name);
    }
    return EffectResolutionResult::succeeded((buffs ? "Dispelled " + formatNumber(removed) + " buff(s) from "
                                                    : "Cleansed " + formatNumber(removed) + " debuff(s) from ") +
                                                 name,
                                             ContextMap{{"removed", removed}});
}

EffectResolutionResult EffectResolver::_resolveDispelBuffs(const ChainLink& link, GameState& state) {
    return _removeDispellable(link, state, true);
}

EffectResolutionResult EffectResolver::_resolveCleanseDebuffs(const ChainLink& link, GameState& state) {
    return _removeDispellable(link, state, false);
}

// Takes nothing from the link's value: name, category, duration and granted ability are fixed
// here, and the card supplies only the source fields and possibly the visual effect.
EffectResolutionResult EffectResolver::_resolveGrantDamageImmunity(const ChainLink& link, GameState& state) {
    UnitPtr target = _aidTarget(link, state);
    if (!target) {
        return EffectResolutionResult::fizzled("Target no longer exists");
    }
    // It lasts as its texts say, to the end of the cycle: as many battle phases as the cycle has
    // left, the same count the spell path gives, so the buff means one thing on either path.
    BuffDebuffInstance buff(generateBuffDebuffId(), BuffDebuffType::buff, BuffDebuffCategory::spiritual,
                            "Divine Protection", DurationMode::battleBased, state.turnNumber, state.turnNumber);
    buff.description = "Cannot take damage until end of cycle";
    const CardModelPtr& card = link.effect->card;
    if (card) {
        buff.sourceCardId = card->id;
    }
    buff.sourceName = card ? card->name : "Divine Intervention";
    buff.iconId = "divine_protection";
    // Counted once, from the state at the moment the effect resolves; remaining and maximum
    // duration both start from it.
    const int64_t duration = BuffDebuffEffectExecutor::battlePhasesLeftInCycle(state);
    buff.remainingDuration = duration;
    buff.maxDuration = duration;
    // dispellableIds skips records with this flag off, so neither a dispel of spiritual buffs nor
    // one without a category list removes the protection.
    buff.canBeDispelled = false;
    // The record has no stat modifiers; the immunity rests on this granted ability alone, so its
    // text must match what the damage code looks for.
    buff.grantedAbilities = {"damage_immune"};
    buff.applyVfxId = "divine_intervention";
    // The name is the same for every grant, so a second one on a protected unit merges into the
    // record already there, and the id returned is the one to report.
    const std::string buffId = target->addBuff(std::move(buff)).id;
    // The effect played now may be the card's own impact effect, whereas the record's applyVfxId
    // above is fixed.
    _playVfx(_impactVfxId(card, "divine_intervention"), target->position);
    const std::string& name = _nameOf(*target);
    _log("Granted damage immunity to " + name + " until end of cycle");
    return EffectResolutionResult::succeeded("Granted Divine Protection to " + name +
                                                 " (immune to damage until end of cycle)",
                                             ContextMap{{"buffId", buffId}, {"immunity", true}});
}

EffectResolutionResult EffectResolver::_resolveDebuffTarget(const ChainLink& link, GameState& state) {
    UnitPtr target = getCurrentUnit(link.targetUnit, state);
    if (!target) {
        return EffectResolutionResult::fizzled("Target no longer exists");
    }
    int64_t atk = 0;
    int64_t def = 0;
    // A value that is not a map, a plain number included, leaves both amounts at 0. The handler
    // then still succeeds and reports "-0/-0".
    if (const std::optional<Json>& value = link.effect->value; value && value->is_object()) {
        // Amounts are written as positive losses, so 3 lowers the stat by 3 and -3 raises it.
        // Limiting them before the subtraction keeps extreme card values out of the arithmetic.
        atk = std::clamp<int64_t>(numberOf(*value, "atk").value_or(0), -999, 999);
        def = std::clamp<int64_t>(numberOf(*value, "def").value_or(0), -999, 999);
    }
    // A change of the base values, not a record: it lasts and cannot be cleansed.
    target->atk = std::clamp<int64_t>(target->atk - atk, 0, 999);
    target->def = std::clamp<int64_t>(target->def - def, 0, 999);
    // The text gives the amounts asked for, not the change that took place: an attack of 5
    // debuffed by 8 reads as -8 although only 5 were lost.
    return EffectResolutionResult::succeeded("Debuffed " + _nameOf(*target) + " -" + formatNumber(atk) + "/-" +
                                             formatNumber(def));
}

} // namespace zd
