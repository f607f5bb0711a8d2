/*
 * Applies a spell's buffs and debuffs to one unit, removes them by category and grants damage
 * immunity. Each execute method first checks its target, posting a message and leaving the unit
 * alone when the check fails. Otherwise it changes the unit, refreshes the overlays if something
 * changed, plays an effect and posts a result line to the game state's messages. Configured
 * effects share one builder that turns the JSON map into a record, which is completed by the
 * caller and then moved into the unit. The overlay refresh reads the unit's lists, so it has to
 * follow the change.
 */
#include "game/spells/buff_debuff_effect_executor.h"

#include "game/core/systems/effect_values.h"
#include "game/game_state.h"
#include "game/spells/shield_effect_executor.h"
#include "game/spells/spell_text.h"
#include "models/key_words.h"
#include "platform/number_format.h"
#include "utils/text.h"
#include "vfx/unit_overlay_controller.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

namespace {

// Used when a removal effect gives no max_removed; high enough that the category list, not the
// count, normally ends the loop.
constexpr int64_t kDefaultMaxRemoved = 999;

// Unrecognised text falls back to turn based, the same mode a configuration without duration_mode
// gets.
DurationMode durationModeOf(const std::string& text) {
    if (text == "permanent") {
        return DurationMode::permanent;
    }
    if (text == "battle_based") {
        return DurationMode::battleBased;
    }
    if (text == "end_of_turn") {
        return DurationMode::endOfTurn;
    }
    if (text == "until_action") {
        return DurationMode::untilAction;
    }
    return DurationMode::turnBased;
}

// "+2 atk", "-1 def" for the entries that are not 0.
std::vector<std::string> statSummary(const StatMap& stats) {
    std::vector<std::string> parts;
    for (const auto& [stat, value] : stats) {
        if (value != 0) {
            parts.push_back(signedNumber(value) + " " + formatStatName(stat));
        }
    }
    return parts;
}

// " for 2 turn based" when the map gives a duration.
std::string durationPart(const Json& config) {
    // Reads the configuration rather than the finished record, so without a duration nothing is
    // said, even for a permanent effect. A duration of 3 with mode battle_based gives " for 3
    // battle based".
    const auto duration = optionalInt(config, "duration");
    if (!duration) {
        return "";
    }
    std::string mode = optionalTextForm(config, "duration_mode").value_or("turn_based");
    std::replace(mode.begin(), mode.end(), '_', ' ');
    return " for " + formatNumber(*duration) + " " + mode;
}

std::string categoryName(BuffDebuffCategory category) { return std::string(toString(category)); }

} // namespace

// The state is held by reference and the controllers as plain pointers that are not deleted here,
// so all of them must outlive this object.
BuffDebuffEffectExecutor::BuffDebuffEffectExecutor(GameState& state, VfxController* vfx,
                                                   UnitOverlayController* overlays, RuleLogCallback onLog)
    : m_state(state), m_vfx(vfx), m_overlays(overlays), m_onLog(std::move(onLog)) {}

BuffDebuffCategory BuffDebuffEffectExecutor::_parseBuffCategory(const std::string& text) {
    if (text == "physical") {
        return BuffDebuffCategory::physical;
    }
    if (text == "magical") {
        return BuffDebuffCategory::magical;
    }
    return BuffDebuffCategory::spiritual;
}

BuffDebuffCategory BuffDebuffEffectExecutor::_parseDebuffCategory(const std::string& text) {
    // The accepted spellings are those toString gives for the categories, so changing that text
    // also changes what card data is understood.
    for (const auto category : {BuffDebuffCategory::physical, BuffDebuffCategory::spiritual,
                                BuffDebuffCategory::magical, BuffDebuffCategory::poison, BuffDebuffCategory::disease}) {
        if (text == toString(category)) {
            return category;
        }
    }
    return BuffDebuffCategory::curse;
}

std::vector<std::string> BuffDebuffEffectExecutor::_parseStringList(const Json* value) {
    return textListOf(value).value_or(std::vector<std::string>{});
}

StatMap BuffDebuffEffectExecutor::_parseStatMap(const Json* value) { return numericEntries(value); }

int64_t BuffDebuffEffectExecutor::battlePhasesLeftInCycle(const GameState& state) {
    // A cycle is six turns, so cycle 2 ends with turn 12. On turn 10, before its battle is over,
    // this gives 12 - 10 + 1 = 3, and in the post-combat phase 2. After the battle of turn 12 the
    // sum is 0 and is raised to 1, so a duration taken from it does not start at zero.
    const int64_t lastTurnOfCycle = state.cycleNumber() * 6;
    const bool battleOver = state.phase == GamePhase::postCombatPhase || state.phase == GamePhase::gameOver;
    return std::max<int64_t>(lastTurnOfCycle - state.turnNumber + (battleOver ? 0 : 1), 1);
}

// Fills the fields a buff and a debuff have in common, with the current turn passed for both turn
// arguments. Absent optional entries stay empty in the record, while name and duration mode get
// defaults here and the category gets its default from the caller.
BuffDebuffInstance BuffDebuffEffectExecutor::_buildFromConfig(const Json& config, BuffDebuffType type,
                                                              BuffDebuffCategory category,
                                                              const std::string& defaultName,
                                                              const CardModel& card) const {
    BuffDebuffInstance record(generateBuffDebuffId(), type, category,
                              optionalTextForm(config, "name").value_or(defaultName),
                              durationModeOf(optionalTextForm(config, "duration_mode").value_or("turn_based")),
                              m_state.turnNumber, m_state.turnNumber);
    record.sourceCardId = card.id;
    record.sourceName = card.name;
    record.iconId = optionalTextForm(config, "icon_id");
    // Remaining and maximum start equal; without a duration entry both stay empty rather than
    // becoming zero.
    record.remainingDuration = optionalInt(config, "duration");
    record.maxDuration = record.remainingDuration;
    record.maxStacks = optionalInt(config, "max_stacks");
    record.statModifiers = _parseStatMap(entryOf(config, "stats"));
    record.manifestAtkModifiers = _parseStatMap(entryOf(config, "manifest_atk"));
    record.manifestDefModifiers = _parseStatMap(entryOf(config, "manifest_def"));
    record.applyVfxId = optionalTextForm(config, "vfx_apply");
    return record;
}

void BuffDebuffEffectExecutor::executeBuff(const CardEffect& effect, const std::shared_ptr<UnitOnBoard>& target,
                                           const CardModel& card) {
    if (!target) {
        m_state.messages.push_back(kSpellArrow + "Buff fizzled: no valid target");
        return;
    }
    // A value that is missing or no object ends here: nothing is added to the unit and just the
    // message is posted.
    if (!effect.value || !effect.value->is_object()) {
        m_state.messages.push_back(kSpellArrow + "Buff applied (legacy - effect not fully configured)");
        return;
    }
    const Json& config = *effect.value;
    BuffDebuffInstance buff =
        _buildFromConfig(config, BuffDebuffType::buff,
                         _parseBuffCategory(optionalTextForm(config, "category").value_or("spiritual")), "Buff", card);
    buff.grantedAbilities = _parseStringList(entryOf(config, "abilities"));
    // The record is moved into the unit below, so what the message needs is copied out first;
    // reading buff after addBuff would see a moved-from object.
    const std::string name = buff.name;
    const auto stats = buff.statModifiers;
    const auto abilities = buff.grantedAbilities;
    target->addBuff(std::move(buff));
    _syncBuffDebuffOverlays(*target);
    _play(optionalTextForm(config, "vfx_apply").value_or("buff_apply"), *target);

    std::string line = kSpellArrow + "Applied " + name + " to " + target->card->name;
    if (const auto summary = statSummary(stats); !summary.empty()) {
        line += " (" + joinText(summary, ", ") + ")";
    }
    if (!abilities.empty()) {
        line += " [" + joinText(abilities, ", ") + "]";
    }
    m_state.messages.push_back(line + durationPart(config));

    // The shield is a separate instance on the unit, not part of the buff record, and its amount
    // and duration come from the nested map. It is handled last so that its "Also applied" line
    // follows the buff's.
    if (const Json* shield = entryOf(config, "shield"); shield && shield->is_object()) {
        _applyBuffShield(*shield, *target, card);
    }
}

void BuffDebuffEffectExecutor::_applyBuffShield(const Json& map, UnitOnBoard& unit, const CardModel& card) {
    // A missing amount counts as 0, and zero or less adds no shield and posts nothing.
    const int64_t amount = optionalInt(map, "amount").value_or(0);
    if (amount <= 0) {
        return;
    }
    ShieldInstance shield = ShieldEffectExecutor::buildSpellShield(
        amount, optionalTextForm(map, "shield_type").value_or("permanent"), optionalInt(map, "duration"),
        textListOf(entryOf(map, "manifest_filter")), ShieldOptions{}, m_state.turnNumber, card);
    shield.id = m_state.nextShieldId();
    unit.addShield(std::move(shield));
    m_state.messages.push_back(kSpellArrow + "Also applied " + formatNumber(amount) + " shield");
}

void BuffDebuffEffectExecutor::executeDebuff(const CardEffect& effect, const std::shared_ptr<UnitOnBoard>& target,
                                             const CardModel& card) {
    if (!target) {
        m_state.messages.push_back(kSpellArrow + "Debuff fizzled: no valid target");
        return;
    }
    if (!effect.value || !effect.value->is_object()) {
        m_state.messages.push_back(kSpellArrow + "Debuff applied (legacy - effect not fully configured)");
        return;
    }
    const Json& config = *effect.value;
    // Same steps as in executeBuff, but an absent category means curse, and the record also gets
    // tick damage and the abilities it blocks.
    BuffDebuffInstance debuff =
        _buildFromConfig(config, BuffDebuffType::debuff,
                         _parseDebuffCategory(optionalTextForm(config, "category").value_or("curse")), "Debuff", card);
    debuff.tickVfxId = optionalTextForm(config, "vfx_tick");
    debuff.dotDamage = optionalInt(config, "dot_damage");
    debuff.dotManifest = optionalTextForm(config, "dot_manifest");
    debuff.removedAbilities = _parseStringList(entryOf(config, "removed_abilities"));

    // The summary is built before the record is moved into the unit. A dot_damage of 3 with
    // dot_manifest "fire" reads "3 fire damage/tick", and without a manifest "3 true damage/tick";
    // zero or negative tick damage is kept in the record but not mentioned.
    auto summary = statSummary(debuff.statModifiers);
    if (debuff.dotDamage.value_or(0) > 0) {
        summary.push_back(formatNumber(*debuff.dotDamage) + " " + debuff.dotManifest.value_or("true") + " damage/tick");
    }
    if (!debuff.removedAbilities.empty()) {
        summary.push_back("blocks: " + joinText(debuff.removedAbilities, ", "));
    }
    const std::string name = debuff.name;
    target->addDebuff(std::move(debuff));
    _syncBuffDebuffOverlays(*target);
    _play(optionalTextForm(config, "vfx_apply").value_or("debuff_apply"), *target);

    m_state.messages.push_back(kSpellArrow + "Applied " + name + " to " + target->card->name +
                               (summary.empty() ? "" : " (" + joinText(summary, ", ") + ")") + durationPart(config));
}

// Serves both cleanse and dispel; the flag picks the default list, the parser and the unit call,
// so the three match. Physical, spiritual and magical debuffs are not in the default cleanse list
// and go only when the card lists them.
int64_t BuffDebuffEffectExecutor::_removeByCategories(const CardEffect& effect, UnitOnBoard& unit, bool debuffs) {
    std::vector<std::string> categories = debuffs ? std::vector<std::string>{"poison", "disease", "curse"}
                                                  : std::vector<std::string>{"physical", "spiritual", "magical"};
    int64_t maximum = kDefaultMaxRemoved;
    if (effect.value && effect.value->is_object()) {
        // An array replaces the defaults completely, so an empty one removes nothing; any other
        // kind of value leaves the defaults in place.
        if (const Json* list = entryOf(*effect.value, "categories"); list && list->is_array()) {
            categories = _parseStringList(list);
        }
        maximum = optionalInt(*effect.value, "max_removed").value_or(maximum);
    }
    int64_t removed = 0;
    // With a maximum of 2, one poison and three disease debuffs, the loop removes 1, sees 1 < 2,
    // removes 3 more and stops before curse with a total of 4. Text that names no known category
    // is parsed to the fallback, curse for debuffs and spiritual for buffs, and removes that
    // category.
    for (const auto& text : categories) {
        if (removed >= maximum) {
            break;
        }
        // A category goes whole, so the total may pass the maximum.
        const auto ids =
            debuffs ? unit.cleanseDebuffs(_parseDebuffCategory(text)) : unit.dispelBuffs(_parseBuffCategory(text));
        removed += static_cast<int64_t>(ids.size());
    }
    if (removed > 0) {
        _syncBuffDebuffOverlays(unit);
    }
    return removed;
}

void BuffDebuffEffectExecutor::executeCleanse(const CardEffect& effect, Player caster,
                                              const std::shared_ptr<UnitOnBoard>& target, const CardModel& card) {
    if (!target) {
        m_state.messages.push_back(kSpellArrow + "Cleanse fizzled: no valid target");
        return;
    }
    if (target->owner != caster) {
        m_state.messages.push_back(kSpellArrow + "Cleanse fizzled: can only cleanse allies");
        return;
    }
    const int64_t removed = _removeByCategories(effect, *target, true);
    // Plays even when there was nothing to remove; the message is what tells the two outcomes
    // apart.
    _play(card.impactVfxId().value_or("cleanse_light"), *target);
    m_state.messages.push_back(removed < 1 ? kSpellArrow + target->card->name + " had no debuffs to cleanse"
                                           : kSpellArrow + "Cleansed " + formatNumber(removed) + " debuff(s) from " +
                                                 target->card->name);
}

void BuffDebuffEffectExecutor::executeDispel(const CardEffect& effect, Player caster,
                                             const std::shared_ptr<UnitOnBoard>& target, const CardModel& card) {
    if (!target) {
        m_state.messages.push_back(kSpellArrow + "Dispel fizzled: no valid target");
        return;
    }
    // The opposite ownership test from executeCleanse: the caster's own units are refused, so this
    // cannot strip a friendly buff.
    if (target->owner == caster) {
        m_state.messages.push_back(kSpellArrow + "Dispel fizzled: can only dispel enemies");
        return;
    }
    const int64_t removed = _removeByCategories(effect, *target, false);
    _play(card.impactVfxId().value_or("dispel_dark"), *target);
    m_state.messages.push_back(removed < 1 ? kSpellArrow + target->card->name + " had no buffs to dispel"
                                           : kSpellArrow + "Dispelled " + formatNumber(removed) + " buff(s) from " +
                                                 target->card->name);
}

void BuffDebuffEffectExecutor::executeGrantImmunity(const CardEffect& effect, Player caster,
                                                    const std::shared_ptr<UnitOnBoard>& target, const CardModel& card) {
    if (!target) {
        m_state.messages.push_back(kSpellArrow + "Divine Intervention fizzled: no valid target");
        return;
    }
    if (target->owner != caster) {
        m_state.messages.push_back(kSpellArrow + "Divine Intervention fizzled: can only target allies");
        return;
    }
    DurationMode mode = DurationMode::turnBased;
    std::optional<int64_t> duration;
    std::string suffix;
    // An absent duration means until the end of the cycle. Permanent leaves both the duration and
    // the message suffix empty; other text is read as a number of turns, so "3" lasts 3 turns and
    // text that is no number lasts 1.
    const std::string text = effect.duration.value_or("end_of_cycle");
    if (text == "permanent") {
        mode = DurationMode::permanent;
    } else if (text == "end_of_cycle") {
        // Counted in battle phases, one a game turn, so the protection holds through the last
        // battle of the cycle as the card says.
        mode = DurationMode::battleBased;
        duration = battlePhasesLeftInCycle(m_state);
        suffix = " until end of cycle";
    } else {
        duration = parseIntText(text).value_or(1);
        suffix = " for " + countOf(*duration, "turn", "turns");
    }

    BuffDebuffInstance buff(generateBuffDebuffId(), BuffDebuffType::buff, BuffDebuffCategory::spiritual,
                            "Divine Protection", mode, m_state.turnNumber, m_state.turnNumber);
    buff.description = "This unit cannot take damage";
    buff.sourceCardId = card.id;
    buff.sourceName = card.name;
    buff.iconId = "buff_divine_protection";
    buff.remainingDuration = duration;
    buff.maxDuration = duration;
    // The record carries no stat changes, so this granted ability is what carries the immunity.
    buff.grantedAbilities = {"damage_immune"};
    buff.applyVfxId = "divine_intervention";
    target->addBuff(std::move(buff));
    _syncBuffDebuffOverlays(*target);
    _play(card.impactVfxId().value_or("divine_intervention"), *target);

    m_state.messages.push_back(kSpellArrow + target->card->name + " gained Divine Protection (damage immunity" +
                               suffix + ")");
    _log("[DivineIntervention] Applied damage immunity to " + target->card->name + suffix);
}

// Sends the state of every buff and debuff the unit holds, not just the changed one, so it must
// run after the lists were altered. Without a controller it logs that and returns.
void BuffDebuffEffectExecutor::_syncBuffDebuffOverlays(const UnitOnBoard& unit) {
    _log("[BuffDebuff] _syncBuffDebuffOverlays: unit=" + unit.card->name +
         ", controller=" + (m_overlays ? "present" : "NULL"));
    if (!m_overlays) {
        _log("[BuffDebuff]   -> Skipped: unitOverlayController is NULL");
        return;
    }
    _log("[BuffDebuff]   -> Syncing " + formatNumber(static_cast<int64_t>(unit.buffs.size())) + " buffs, " +
         formatNumber(static_cast<int64_t>(unit.debuffs.size())) + " debuffs");
    for (const auto& buff : unit.buffs) {
        _log("[BuffDebuff]   -> Creating buff overlay: " + buff.id + " (" + buff.name +
             ") iconId=" + buff.iconId.value_or("null"));
        // A record without a stack limit reports its current stacks as the maximum, so the overlay
        // gets a number in either case.
        m_overlays->updateBuffOverlay({.unitId = unit.instanceId,
                                       .buffId = buff.id,
                                       .category = categoryName(buff.category),
                                       .stacks = buff.stacks,
                                       .maxStacks = buff.maxStacks.value_or(buff.stacks),
                                       .iconId = buff.iconId});
    }
    for (const auto& debuff : unit.debuffs) {
        _log("[BuffDebuff]   -> Creating debuff overlay: " + debuff.id + " (" + debuff.name +
             ") iconId=" + debuff.iconId.value_or("null"));
        m_overlays->updateDebuffOverlay({.unitId = unit.instanceId,
                                         .debuffId = debuff.id,
                                         .category = categoryName(debuff.category),
                                         .stacks = debuff.stacks,
                                         .maxStacks = debuff.maxStacks.value_or(debuff.stacks),
                                         .hasDot = false,
                                         .iconId = debuff.iconId});
    }
    _log("[BuffDebuff]   -> Overlay sync complete. Total overlays: " + formatNumber(m_overlays->overlayCount()));
}

void BuffDebuffEffectExecutor::_play(const std::string& effectId, const UnitOnBoard& unit) {
    if (m_vfx) {
        m_vfx->play(effectId, unit.position);
    }
}

void BuffDebuffEffectExecutor::_log(const std::string& text) const {
    // An unset callback must not be called, so without one the text is dropped.
    if (m_onLog) {
        m_onLog(text);
    }
}

} // namespace zd
