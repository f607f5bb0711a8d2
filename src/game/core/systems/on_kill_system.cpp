/*
 * Works out what a unit gains by killing another: base gold from the victim's card first, then the
 * "on_kill" effects on the killer's card in order. Permanent stats and buffs are applied to the
 * killer at once, while cards, gold, flow, healing and extra attacks are only totalled in the
 * result for the caller. Stat names of permanent buffs pass through one table that picks the
 * field, so the read that checks a cap and the write that follows agree. Processing the same kill
 * twice would grant the immediate gains twice.
 */
#include "game/core/systems/on_kill_system.h"

#include "game/core/systems/effect_values.h"
#include "models/key_words.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace zd {

namespace {

// Where a stat key of a permanent gain lands on the unit, and how the gains text names it.
struct StatSlot {
    // The two manifest kinds need the manifest text below as well, to pick the entry in their map;
    // none marks a name the table does not know.
    enum class Kind { atk, def, hp, speed, move, manifestAtk, manifestDef, none };
    Kind kind = Kind::none;
    // Damage type used as the key into the manifest maps; empty for the plain stats.
    std::string manifest;
    std::string label;
};

// Finds a stat by its exact, case-sensitive key. Two keys may share a slot: a bonus to "strikeAtk"
// and one to "crushAtk" land in the same entry and are read back as one sum.
StatSlot slotOf(const std::string& stat) {
    using Kind = StatSlot::Kind;
    static const struct {
        const char* key;
        Kind kind;
        const char* manifest;
        const char* label;
    } kSlots[] = {
        {"atk", Kind::atk, "", "ATK"},
        {"def", Kind::def, "", "DEF"},
        {"hp", Kind::hp, "", "HP"},
        {"speed", Kind::speed, "", "Speed"},
        {"move", Kind::move, "", "Move"},
        {"slashAtk", Kind::manifestAtk, "slash", "Slash ATK"},
        {"stabAtk", Kind::manifestAtk, "stab", "Stab ATK"},
        {"crushAtk", Kind::manifestAtk, "crush", "Crush ATK"},
        {"fireAtk", Kind::manifestAtk, "fire", "Fire ATK"},
        {"shockAtk", Kind::manifestAtk, "shock", "Shock ATK"},
        {"magicAtk", Kind::manifestAtk, "magic", "Magic ATK"},
        // The older name of crush.
        {"strikeAtk", Kind::manifestAtk, "crush", "Crush ATK"},
        {"poisonAtk", Kind::manifestAtk, "poison", "poisonAtk"},
        {"psychicAtk", Kind::manifestAtk, "psychic", "psychicAtk"},
        {"voidAtk", Kind::manifestAtk, "void", "voidAtk"},
        {"slashDef", Kind::manifestDef, "slash", "Slash DEF"},
        {"stabDef", Kind::manifestDef, "stab", "Stab DEF"},
        {"crushDef", Kind::manifestDef, "crush", "Crush DEF"},
        {"fireDef", Kind::manifestDef, "fire", "Fire DEF"},
        {"shockDef", Kind::manifestDef, "shock", "Shock DEF"},
        {"magicDef", Kind::manifestDef, "magic", "Magic DEF"},
        {"strikeDef", Kind::manifestDef, "crush", "Crush DEF"},
        {"poisonDef", Kind::manifestDef, "poison", "poisonDef"},
        {"psychicDef", Kind::manifestDef, "psychic", "psychicDef"},
        {"voidDef", Kind::manifestDef, "void", "voidDef"},
    };
    for (const auto& slot : kSlots) {
        if (stat == slot.key) {
            return StatSlot{slot.kind, slot.manifest, slot.label};
        }
    }
    // An unknown stat keeps its own name as the label, so text built from it still says something,
    // while the kind none makes reads give 0 and writes do nothing.
    return StatSlot{Kind::none, "", stat};
}

const std::string& cardName(const UnitOnBoard& unit) { return unit.card->name; }

// The effect's value as an integer (a fraction truncated), else the fallback.
int64_t killAmountOf(const CardEffect& effect, int64_t fallback) {
    return truncatedInt(effect.value).value_or(fallback);
}

std::string upperCase(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is required: std::toupper is undefined for a negative value
        // other than EOF, which a char outside ASCII can be.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// The first present of two spellings of a key.
const Json* eitherEntry(const Json& map, const char* key, const char* alias) {
    const Json* entry = entryOf(map, key);
    return entry ? entry : entryOf(map, alias);
}

} // namespace

// Messages and the kill stack figures do not count, so a kill whose only effect is a permanent
// buff already at its cap reports no effects, provided it paid no gold.
bool OnKillResult::hasEffects() const {
    return returnToHand || moveToTargetTile || extraAttacks > 0 || cardsToDraw > 0 || healAmount > 0 ||
           flowGained > 0 || goldGained > 0 || !statGains.empty() || buffApplied;
}

OnKillSystem::OnKillSystem(RuleLogCallback log) : m_log(std::move(log)) {}

void OnKillSystem::_log(const std::string& text) const {
    if (m_log) {
        m_log("[OnKillSystem] " + text);
    }
}

// Reads the permanent layer alone, so the printed stats of the card and bonuses held in other
// layers use up none of a cap. An unknown stat reads as 0.
int64_t OnKillSystem::_getCurrentStatBonus(const UnitOnBoard& unit, const std::string& stat) {
    const StatSlot slot = slotOf(stat);
    const StatLayer& permanent = unit.layer(StatLayerId::permanent);
    switch (slot.kind) {
    case StatSlot::Kind::atk:
        return permanent.atk;
    case StatSlot::Kind::def:
        return permanent.def;
    case StatSlot::Kind::hp:
        return permanent.hp;
    case StatSlot::Kind::speed:
        return permanent.speed;
    case StatSlot::Kind::move:
        return permanent.move;
    case StatSlot::Kind::manifestAtk:
        return statOf(permanent.manifestAtk, slot.manifest);
    case StatSlot::Kind::manifestDef:
        // Read like the ATK keys, so that a cap holds for defence per damage type as well.
        return statOf(permanent.manifestDef, slot.manifest);
    case StatSlot::Kind::none:
        return 0;
    }
    return 0;
}

// Adds to the same field that _getCurrentStatBonus reads. The two switches must stay in step, or a
// cap would be checked against one field while another one grows.
void OnKillSystem::_applyStatBonus(UnitOnBoard& unit, const std::string& stat, int64_t amount) {
    const StatSlot slot = slotOf(stat);
    StatLayer& permanent = unit.layer(StatLayerId::permanent);
    switch (slot.kind) {
    case StatSlot::Kind::atk:
        permanent.atk += amount;
        break;
    case StatSlot::Kind::def:
        permanent.def += amount;
        break;
    case StatSlot::Kind::hp:
        permanent.hp += amount;
        // Current HP rises with the permanent bonus, so the gain is usable at once: a unit at 5 HP
        // that gains 2 stands at 7.
        unit.currentHp += amount;
        break;
    case StatSlot::Kind::speed:
        permanent.speed += amount;
        break;
    case StatSlot::Kind::move:
        permanent.move += amount;
        break;
    case StatSlot::Kind::manifestAtk:
        permanent.manifestAtk[slot.manifest] += amount;
        break;
    case StatSlot::Kind::manifestDef:
        permanent.manifestDef[slot.manifest] += amount;
        break;
    case StatSlot::Kind::none:
        break;
    }
}

std::string OnKillSystem::formatBuffs(const StatMap& gains) {
    std::string text;
    for (const auto& [stat, amount] : gains) {
        if (!text.empty()) {
            text += ", ";
        }
        // The plus is added by hand because only a negative number brings its own sign: atk 2 and
        // def 1 read "+2 ATK, +1 DEF".
        text += (amount >= 0 ? "+" : "") + formatNumber(amount) + " " + slotOf(stat).label;
    }
    return text;
}

// Changes the killer as it goes, so a later effect sees the permanent stats and buffs that earlier
// ones gave. The victim is only read, and must still have its card and owner when this runs.
OnKillResult OnKillSystem::processOnKillEffects(UnitOnBoard& killer, const UnitOnBoard& victim, int64_t turnNumber) {
    OnKillResult result;
    const std::string& killerName = cardName(killer);
    _log("Processing on-kill effects for " + killerName + " killing " + cardName(victim));

    const bool victimIsChampion = victim.category == UnitCategory::champion;
    const bool victimIsCastle = victim.card->stats && victim.card->stats->is_castle;
    // The has_value test matters: two empty optionals compare equal, so without it an unowned
    // victim would count as the ally of an unowned killer.
    const bool victimIsAllied = victim.owner.has_value() && victim.owner == killer.owner;
    // Base gold is paid only for an ordinary unit that is not the killer's own side's. A card
    // without stats pays nothing, and neither does an amount below 1.
    if (!victimIsChampion && !victimIsCastle && !victimIsAllied) {
        const int64_t gold = victim.card->stats ? victim.card->stats->gold_on_kill : 0;
        if (gold >= 1) {
            result.goldGained = gold;
            result.messages.push_back("Earned " + formatNumber(gold) + " gold for defeating " + cardName(victim));
            _log("  Base gold from victim: +" + formatNumber(gold));
        }
    }

    for (const auto& effect : killer.card->effects) {
        if (effect.trigger != "on_kill") {
            continue;
        }
        const std::string& name = effect.effect;
        _log("  Processing effect: " + name);
        if (name == "rampage") {
            const int64_t n = killAmountOf(effect, 1);
            // Repeated effects add up: rampage 1 and rampage 2 on one card give 3 extra attacks.
            result.extraAttacks += n;
            result.messages.push_back(killerName + " goes on a rampage! +" + formatNumber(n) + " attack(s)");
            _log("    -> Rampage: +" + formatNumber(n) + " extra attacks");
        } else if (name == "permanent_buff") {
            _applyPermanentBuff(killer, effect, result);
        } else if (name == "permanent_buff_atk") {
            const int64_t n = killAmountOf(effect, 1);
            // This kind and the DEF and HP ones below write to the layer directly and ignore
            // max_stacks; only "permanent_buff" goes through the cap.
            killer.layer(StatLayerId::permanent).atk += n;
            result.statGains["atk"] += n;
            result.messages.push_back(killerName + " gained +" + formatNumber(n) + " permanent ATK");
            _log("    -> Permanent ATK buff: +" + formatNumber(n));
        } else if (name == "permanent_buff_def") {
            const int64_t n = killAmountOf(effect, 1);
            killer.layer(StatLayerId::permanent).def += n;
            result.statGains["def"] += n;
            result.messages.push_back(killerName + " gained +" + formatNumber(n) + " permanent DEF");
            _log("    -> Permanent DEF buff: +" + formatNumber(n));
        } else if (name == "return_to_hand") {
            result.returnToHand = true;
            result.messages.push_back(killerName + " returns to hand");
            _log("    -> Return to hand");
        } else if (name == "draw_card" || name == "draw_cards") {
            const int64_t n = killAmountOf(effect, 1);
            result.cardsToDraw += n;
            result.messages.push_back(killerName + " draws " + formatNumber(n) + " card(s)");
            _log("    -> Draw " + formatNumber(n) + " card(s)");
        } else if (name == "heal_on_kill") {
            // Healing is only recorded, for the caller to apply, and falls back to 0, so an effect
            // without a value does nothing. "gain_hp_on_kill" differs on both points: it falls
            // back to 1 and raises the killer's HP right here.
            const int64_t n = killAmountOf(effect, 0);
            if (n > 0) {
                result.healAmount += n;
                result.messages.push_back(killerName + " heals for " + formatNumber(n) + " HP");
                _log("    -> Heal " + formatNumber(n) + " HP");
            }
        } else if (name == "gain_hp_on_kill") {
            const int64_t n = killAmountOf(effect, 1);
            killer.layer(StatLayerId::permanent).hp += n;
            killer.currentHp += n;
            result.statGains["hp"] += n;
            result.messages.push_back(killerName + " gained +" + formatNumber(n) + " max HP");
            _log("    -> Permanent HP gain: +" + formatNumber(n));
        } else if (name == "gain_flow") {
            const int64_t n = killAmountOf(effect, 1);
            result.flowGained += n;
            result.messages.push_back(killerName + " absorbs " + formatNumber(n) + " flow");
            _log("    -> Gain flow: +" + formatNumber(n));
        } else if (name == "gain_gold") {
            // An allied victim still pays the bonus; champions and castles never do.
            if (!victimIsChampion && !victimIsCastle) {
                const int64_t n = killAmountOf(effect, 1);
                // Comes on top of the base gold: a victim worth 3 with a bonus of 2 gives 5, while
                // an allied one gives only the 2.
                result.goldGained += n;
                result.messages.push_back(killerName + " loots " + formatNumber(n) + " bonus gold");
                _log("    -> Gain gold: +" + formatNumber(n));
            }
        } else if (name == "apply_buff") {
            const ApplyBuffInfo info = _applyBuffFromEffect(killer, effect, result.messages, turnNumber);
            result.buffApplied = true;
            // There is one set of buff fields, so with several "apply_buff" effects the result
            // describes the last of them, though the messages keep an entry for each one applied.
            result.buffVfxId = info.vfxId;
            result.buffId = info.buffId;
            result.buffName = info.name;
            result.buffIconId = info.iconId;
        } else if (name == "move_to_target_tile") {
            result.moveToTargetTile = true;
            result.messages.push_back(killerName + " tramples into position");
            _log("    -> Move to target tile (trample)");
        } else {
            _log("    -> Unknown on_kill effect: " + name);
        }
    }
    return result;
}

// Applies the requested gains under the effect's cap, then records both what was gained and how
// far the stack has grown. The stack figures are filled in even when the cap left nothing to gain.
void OnKillSystem::_applyPermanentBuff(UnitOnBoard& killer, const CardEffect& effect, OnKillResult& result) const {
    const StatMap requested = numericEntries(effect.value ? &*effect.value : nullptr);
    // A missing max_stacks becomes 0, which _applyPermanentBuffsWithCap takes as no cap.
    const int64_t cap = effect.max_stacks.value_or(0);
    const StatMap gained = _applyPermanentBuffsWithCap(killer, requested, cap);
    if (gained.empty()) {
        _log("    -> Permanent buff: At max stacks, no buff applied");
    } else {
        for (const auto& [stat, amount] : gained) {
            // A later capped gain of the same stat replaces the earlier one in the record.
            result.statGains.insert_or_assign(stat, amount);
        }
        const std::string text = formatBuffs(gained);
        result.messages.push_back(cardName(killer) + " absorbed power: " + text);
        _log("    -> Permanent buff: " + text);
    }
    // Read after the gains are applied, so the new amount is included: atk at 4 with a request of
    // 2 under a cap of 5 shows 5 of 5. With several stats the highest one stands for the stack,
    // and a negative bonus shows as 0.
    int64_t highest = 0;
    for (const auto& [stat, amount] : requested) {
        highest = std::max(highest, _getCurrentStatBonus(killer, stat));
    }
    result.killStackCurrent = highest;
    result.killStackMax = cap;
    result.killStackCardId = killer.card->id;
}

// The cap limits each stat's total bonus in the permanent layer, not the number of kills. Returns
// the amounts granted, which under a cap may be smaller than those asked for or leave a stat out.
StatMap OnKillSystem::_applyPermanentBuffsWithCap(UnitOnBoard& killer, const StatMap& gains, int64_t cap) const {
    // Without a cap every amount is applied as it stands, negative ones included.
    if (cap <= 0) {
        for (const auto& [stat, amount] : gains) {
            _applyStatBonus(killer, stat, amount);
        }
        return gains;
    }
    StatMap applied;
    for (const auto& [stat, amount] : gains) {
        // Read anew for each stat, so two names of one slot share the cap: "crushAtk" 3 and
        // "strikeAtk" 3 under a cap of 5 give 3 and then 2.
        const int64_t current = _getCurrentStatBonus(killer, stat);
        // Past this test there is room of at least 1. With a bonus of 4, a cap of 5 and an amount
        // of 2, the room is 1 and so is the gain.
        if (current >= cap) {
            _log("      Stat " + stat + " at max stacks (" + formatNumber(current) + " >= " + formatNumber(cap) + ")");
            continue;
        }
        // Only growth toward the cap is applied; a negative amount under a cap changes nothing.
        const int64_t gain = std::min(cap - current, amount);
        if (gain > 0) {
            _applyStatBonus(killer, stat, gain);
            applied.insert_or_assign(stat, gain);
        }
    }
    return applied;
}

// Reads the settings of the buff from the effect's map, then either refreshes a buff of the same
// name or builds a new one and hands it to the unit. The info returned carries the id of the buff
// the unit really holds, for the caller's visuals.
OnKillSystem::ApplyBuffInfo OnKillSystem::_applyBuffFromEffect(UnitOnBoard& killer, const CardEffect& effect,
                                                               std::vector<std::string>& messages,
                                                               int64_t turnNumber) const {
    // Without a map there is nothing to build from: no buff, no message, and an empty info goes
    // back.
    if (!effect.value || !effect.value->is_object()) {
        _log("    -> apply_buff: Invalid value (not a Map)");
        return ApplyBuffInfo{};
    }
    const Json& value = *effect.value;
    // The name is also the identity of the buff: it decides which existing one is refreshed or
    // merged. Effects that leave it out all share "Buff" and so meet in a single one.
    const std::string name = optionalTextForm(value, "name").value_or("Buff");
    const auto categoryName = optionalTextForm(value, "category");
    // A missing category and an unrecognised one both end as magical; the mode below falls back to
    // permanent in the same way.
    const BuffDebuffCategory category =
        (categoryName ? buffCategoryFromName(*categoryName) : std::nullopt).value_or(BuffDebuffCategory::magical);
    const auto modeName = optionalTextForm(value, "duration_mode");
    const DurationMode mode =
        (modeName ? durationModeFromName(identifierForm(*modeName)) : std::nullopt).value_or(DurationMode::permanent);
    // A duration that is no number counts as none.
    const Json* durationEntry = entryOf(value, "duration");
    const std::optional<int64_t> duration = durationEntry ? truncatedInt(*durationEntry) : std::nullopt;
    // Comparing optionals covers the missing key as well: an empty one is unequal to the text, so
    // the buff does not refresh.
    const bool refreshes = optionalTextForm(value, "stacking") == std::optional<std::string>("refresh_duration");
    const auto iconId = optionalTextForm(value, "icon_id");
    const auto vfxId = optionalTextForm(value, "vfx_apply");
    // Card data may spell these keys in snake case or camel case; the first spelling wins when
    // both are present.
    const StatMap manifestAtk = numericEntries(eitherEntry(value, "manifest_atk", "manifestAtk"));
    const StatMap manifestDef = numericEntries(eitherEntry(value, "manifest_def", "manifestDef"));
    const StatMap stats = numericEntries(entryOf(value, "stats"));
    std::optional<CombatCondition> condition;
    if (const Json* conditionEntry = eitherEntry(value, "combat_condition", "combatCondition")) {
        condition = CombatCondition::fromJson(*conditionEntry);
    }

    const std::string& killerName = cardName(killer);
    // Only with "refresh_duration" does an existing buff take precedence, and then its modifiers
    // stay as they are. If no buff of that name is found, the code goes on to add one, as on the
    // first kill.
    if (refreshes) {
        for (std::size_t i = 0; i < killer.buffs.size(); ++i) {
            if (killer.buffs[i].name != name) {
                continue;
            }
            // The scan reads the list as it is; edit() is called only once a match is certain and
            // a change is due.
            BuffDebuffInstance& existing = killer.buffs.edit()[i];
            existing.refreshDuration();
            // Copied while the reference into the list is fresh, so the id returned does not
            // depend on what the recalculation does to the buffs.
            const std::string existingId = existing.id;
            killer.recalculateBuffDebuffBonuses();
            messages.push_back(killerName + "'s " + name + " refreshed (" +
                               (duration ? countOf(*duration, "turn", "turns") : "? turns") + ")");
            _log("    -> apply_buff: Refreshed existing \"" + name + "\" duration to " +
                 (duration ? countOf(*duration, "turn", "turns") : "null turns"));
            return ApplyBuffInfo{vfxId, existingId, name, iconId};
        }
    }

    BuffDebuffInstance buff(generateBuffDebuffId(), BuffDebuffType::buff, category, name, mode, turnNumber, turnNumber);
    buff.sourceCardId = killer.card->id;
    buff.sourceName = killerName;
    buff.iconId = iconId;
    // Remaining and maximum start out equal; both stay empty when the effect gives no numeric
    // duration.
    buff.remainingDuration = duration;
    buff.maxDuration = duration;
    buff.stacks = 1;
    buff.canBeDispelled = true;
    buff.visibleToEnemy = true;
    buff.combatCondition = condition;
    buff.applyVfxId = vfxId;
    buff.statModifiers = stats;
    buff.manifestAtkModifiers = manifestAtk;
    buff.manifestDefModifiers = manifestDef;
    // A buff of a name the killer already has is merged into that one, whose id is what the
    // caller must point its overlay at.
    const std::string appliedId = killer.addBuff(std::move(buff)).id;

    // The text lists attack by damage type, then defence by damage type, then plain stats. A buff
    // "Blaze" with fire attack 2, atk 1 and a duration of 3 reads "gained Blaze (+2 fire ATK, +1
    // ATK) for 3 turns".
    std::vector<std::string> parts;
    for (const auto& [manifest, amount] : manifestAtk) {
        parts.push_back("+" + formatNumber(amount) + " " + manifest + " ATK");
    }
    for (const auto& [manifest, amount] : manifestDef) {
        parts.push_back("+" + formatNumber(amount) + " " + manifest + " DEF");
    }
    for (const auto& [stat, amount] : stats) {
        parts.push_back("+" + formatNumber(amount) + " " + upperCase(stat));
    }
    std::string details;
    // With no modifiers the brackets are left out altogether rather than shown empty.
    if (!parts.empty()) {
        details = " (";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            details += (i > 0 ? ", " : "") + parts[i];
        }
        details += ")";
    }
    const std::string durationText = duration ? " for " + countOf(*duration, "turn", "turns") : "";
    messages.push_back(killerName + " gained " + name + details + durationText);
    _log("    -> apply_buff: Applied \"" + name + "\" to " + killerName + details + durationText);
    // Returns appliedId, not the id generated above: after a merge the generated one belongs to no
    // buff on the unit.
    return ApplyBuffInfo{vfxId, appliedId, name, iconId};
}

} // namespace zd
