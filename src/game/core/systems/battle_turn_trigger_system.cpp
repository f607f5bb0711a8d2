/*
 * Carries out the effects on unit cards that fire when a battle phase starts or ends. Both entry
 * points walk a unit's effects, keep those with the matching trigger, test the condition and hand
 * the effect to a step that returns a buff record and a message. The records are gathered first
 * and attached to the units after the walk, while healing, counters and gained statuses change the
 * unit at once. Buildup progress between phases lives in the unit's own counters; the system
 * itself holds just the log callback.
 */
#include "game/core/systems/battle_turn_trigger_system.h"

#include "game/core/systems/effect_values.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

namespace {

const std::string kTag = "[BattleTurnTriggerSystem] ";

Player opponentOf(const UnitOnBoard& unit) { return unit.owner == Player::player1 ? Player::player2 : Player::player1; }

// Without a visibility query nothing counts as seen, so a not_visible_to_enemies condition is met
// and buildups advance.
bool sees(const VisibilityQuery& isVisibleTo, const Position& cell, Player viewer) {
    return isVisibleTo && isVisibleTo(cell, viewer);
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank or empty text has no first character to keep; returning here keeps npos out of the
    // substr arithmetic below.
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The size test must come first: for a text shorter than the suffix, the unsigned subtraction
// would wrap round to a huge offset.
bool endsWithText(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A build-up buff: one stack, physical, dispellable, shown to the enemy.
BuffDebuffInstance makeBuff(std::string id, std::string name, DurationMode mode) {
    return BuffDebuffInstance(std::move(id), BuffDebuffType::buff, BuffDebuffCategory::physical, std::move(name), mode,
                              0, 0);
}

// Adds the card that the buff comes from. The reset record of a buildup is made with makeBuff
// directly and so names no source.
BuffDebuffInstance sourcedBuff(const UnitOnBoard& unit, std::string id, std::string name, DurationMode mode) {
    auto buff = makeBuff(std::move(id), std::move(name), mode);
    buff.sourceCardId = unit.card->id;
    buff.sourceName = unit.card->name;
    return buff;
}

// Takes every buff with the record's id off the unit, then adds the record.
void replaceBuff(UnitOnBoard& unit, const BuffDebuffInstance& record) {
    // Erasing by id first keeps one record per id on the unit, so a "2/3" charge takes the place
    // of the "1/3" one instead of standing beside it.
    unit.buffs.eraseIf([&record](const BuffDebuffInstance& buff) { return buff.id == record.id; });
    unit.addBuff(record);
}

} // namespace

// The texts and numbers in which the stealth and the invisibility build-up differ.
struct BattleTurnTriggerSystem::Buildup {
    // Key into unit.unitCounters for the number of unseen phase ends gathered since the last
    // reset.
    std::string counterKey;
    // The status gained, also the name of the gained record.
    std::string status;
    // Used when the effect carries no integer value of its own.
    int64_t defaultThreshold = 0;
    // The unit's instanceId is appended to each id prefix. This one is used both to create the
    // charge record and to remove it when the unit is spotted.
    std::string chargeIdPrefix;
    std::string chargeName;
    std::string chargeText;
    std::string resetIdPrefix;
    std::string resetName;
    std::string gainedIdPrefix;
    // Each follows the card name.
    std::string alreadyLog;
    // The progress text, such as "1/2", is appended to this one.
    std::string unseenLog;
    std::string gainedLog;
    std::string gainedMessage;
    // Ends with an open bracket; _processBuildup appends the progress and the closing bracket.
    std::string chargeMessage;
    // Serves as both the log line and the message to the players.
    std::string spotted;
};

BattleTurnTriggerSystem::BattleTurnTriggerSystem(RuleLogCallback log) : m_log(std::move(log)) {}

// Does nothing when no callback was given, so callers can log without testing for one.
void BattleTurnTriggerSystem::_log(const std::string& text) const {
    if (m_log) {
        m_log(kTag + text);
    }
}

// An effect without a condition passes, and so does one whose condition type is not recognised; a
// condition blocks an effect only when it is known and fails.
bool BattleTurnTriggerSystem::_checkCondition(const CardEffect& effect, const UnitOnBoard& unit, Player opponent,
                                              const VisibilityQuery& isVisibleTo) const {
    if (!effect.effect_condition) {
        return true;
    }
    const std::string& type = effect.effect_condition->type;
    if (type == "not_visible_to_enemies") {
        const bool visible = sees(isVisibleTo, unit.position, opponent);
        _log("  Checking not_visible_to_enemies: position=" + unit.position.toString() +
             ", visible=" + (visible ? "true" : "false"));
        return !visible;
    }
    _log("  Unknown condition type: " + type + ", treating as met");
    return true;
}

// Heals take effect inside the loop in card order, while stat buffs wait until it has ended. A
// unit with less than 1 HP gets nothing, so a heal here cannot bring it back.
BattleTurnTriggerResult BattleTurnTriggerSystem::processBattleTurnStart(UnitOnBoard& unit,
                                                                        const VisibilityQuery& isVisibleTo,
                                                                        int64_t battlePhaseNumber,
                                                                        int64_t turnNumber) const {
    BattleTurnTriggerResult result;
    if (unit.currentHp < 1) {
        return result;
    }
    const std::string& name = unit.card->name;
    const Player opponent = opponentOf(unit);
    for (const auto& effect : unit.card->effects) {
        if (effect.trigger != "on_battle_phase_start") {
            continue;
        }
        _log("Processing " + effect.effect + " from " + name);
        if (!_checkCondition(effect, unit, opponent, isVisibleTo)) {
            _log("  Condition not met, skipping");
            continue;
        }
        if (effect.effect == "buff_stats") {
            if (auto outcome = _processBuffStats(effect, unit, battlePhaseNumber, turnNumber)) {
                result.appliedBuffs.push_back(std::move(outcome->record));
                result.messages.push_back(std::move(outcome->message));
            }
        } else if (effect.effect == "heal_self") {
            const int64_t amount = effect.effectiveIntValue().value_or(2);
            const int64_t before = unit.currentHp;
            unit.heal(amount);
            // The gain is measured from the HP before and after, so the message tells what the
            // unit really got: if an amount of 2 takes it from 9 to 10, it reports 1. A gain of 0
            // is logged but sends no message.
            const int64_t gain = unit.currentHp - before;
            if (gain < 1) {
                _log("  " + name + " already at full HP, no healing");
            } else {
                result.messages.push_back(name + " healed " + formatNumber(gain) + " HP");
                _log("  " + name + " healed " + formatNumber(gain) + " HP (" + formatNumber(unit.currentHp) + "/" +
                     formatNumber(unit.maxHp()) + ")");
            }
        } else {
            _log("  Unknown on_battle_phase_start effect: " + effect.effect);
        }
    }
    // Attached from the result's list, which stays filled so that the caller can see the same
    // records.
    for (const auto& record : result.appliedBuffs) {
        replaceBuff(unit, record);
    }
    return result;
}

// Only builds the record; the unit is const here and processBattleTurnStart attaches the buff.
// Missing or empty stat changes give no outcome, hence neither buff nor message.
std::optional<BattleTurnTriggerSystem::Outcome> BattleTurnTriggerSystem::_processBuffStats(const CardEffect& effect,
                                                                                           const UnitOnBoard& unit,
                                                                                           int64_t battlePhaseNumber,
                                                                                           int64_t turnNumber) const {
    if (!effect.stat_mods) {
        _log("  buff_stats has no stat_mods, skipping");
        return std::nullopt;
    }
    const auto& changes = effect.stat_mods->stat_changes;
    if (changes.empty()) {
        _log("  buff_stats stat_changes is empty, skipping");
        return std::nullopt;
    }

    // A missing duration, or a text not matched below, ends up as endOfTurn. The count is set to 1
    // for the turn and battle based modes and stays empty for the others.
    const std::string durationText = effect.duration.value_or("until_end_of_turn");
    DurationMode mode = DurationMode::endOfTurn;
    std::optional<int64_t> counted;
    if (durationText == "permanent") {
        mode = DurationMode::permanent;
    } else if (durationText == "turn_based") {
        mode = DurationMode::turnBased;
        counted = 1;
    } else if (durationText == "battle_based") {
        mode = DurationMode::battleBased;
        counted = 1;
    }

    const std::string& description = effect.description;
    // The buff's name is the description up to its first colon: "Ambush : more attack" gives
    // "Ambush". Without a colon, find returns npos and the whole description becomes the name.
    const std::string buffName = trimmed(description.substr(0, description.find(':')));
    // The id holds no phase or turn number, so the buff from a later phase start replaces the
    // earlier one through replaceBuff.
    auto buff = sourcedBuff(unit, "battle_turn_" + effect.effect + "_" + unit.instanceId, buffName, mode);
    buff.appliedBattlePhase = battlePhaseNumber;
    buff.appliedTurn = turnNumber;
    buff.iconId = "buff_ambush";
    buff.applyVfxId = "buff_stealth";
    buff.remainingDuration = counted;
    buff.maxDuration = counted;

    std::string changesText;
    for (const auto& [key, value] : changes) {
        // The key's ending picks the table, and the three letters are cut off: "fireAtk" with 2
        // becomes a manifest attack modifier "fire" of 2. The match is case-sensitive, and any
        // other key goes unchanged into statModifiers.
        if (endsWithText(key, "Atk")) {
            buff.manifestAtkModifiers[key.substr(0, key.size() - 3)] = value;
        } else if (endsWithText(key, "Def")) {
            buff.manifestDefModifiers[key.substr(0, key.size() - 3)] = value;
        } else {
            buff.statModifiers[key] = value;
        }
        if (!changesText.empty()) {
            changesText += ", ";
        }
        // Only values above zero get a plus sign, so changes of 2 and 3 read like "+2 fireAtk, +3
        // iceDef". The text serves as description, log and message.
        changesText += (value > 0 ? "+" : "") + formatNumber(value) + " " + key;
    }
    buff.description = changesText;

    const std::string& name = unit.card->name;
    _log("  Applied buff: " + changesText + " to " + name + " (duration: " + durationText + ")");
    return Outcome{std::move(buff), name + " gains " + buffName + ": " + changesText};
}

// Null entries and units without HP are skipped. Counters and statuses change while the units are
// walked; new records are attached only after the last unit has been handled.
BattleTurnTriggerResult BattleTurnTriggerSystem::processBattlePhaseEnd(const std::vector<UnitOnBoard*>& units,
                                                                       const VisibilityQuery& isVisibleTo) const {
    BattleTurnTriggerResult result;
    // Units in the order they first got a record, each with its records.
    std::vector<std::pair<UnitOnBoard*, std::vector<BuffDebuffInstance>>> queued;
    for (UnitOnBoard* unit : units) {
        if (unit == nullptr || unit->currentHp <= 0) {
            continue;
        }
        const std::string& name = unit->card->name;
        const Player opponent = opponentOf(*unit);
        for (const auto& effect : unit->card->effects) {
            if (effect.trigger != "on_battle_phase_end") {
                continue;
            }
            _log("Processing end-of-phase " + effect.effect + " from " + name);
            if (!_checkCondition(effect, *unit, opponent, isVisibleTo)) {
                _log("  Condition not met, skipping");
                continue;
            }
            std::optional<Outcome> outcome;
            // Worked out for each effect apart from its condition, since a buildup needs to run
            // for a seen unit too: that is how its charge gets reset.
            const bool unseen = !sees(isVisibleTo, unit->position, opponent);
            if (effect.effect == "stealth_buildup") {
                outcome = _processStealthBuildup(effect, unseen, *unit);
            } else if (effect.effect == "invisibility_buildup") {
                outcome = _processInvisibilityBuildup(effect, unseen, *unit);
            } else {
                _log("  Unknown on_battle_phase_end effect: " + effect.effect);
                continue;
            }
            if (!outcome) {
                continue;
            }
            // Copied here because the same record is moved into the queue further down; swapping
            // the two would leave the result with a moved-from record.
            result.appliedBuffs.push_back(outcome->record);
            result.messages.push_back(std::move(outcome->message));
            // A unit with several effects, or listed twice, keeps a single entry, so its records
            // are attached together in the order they were made.
            auto entry = std::find_if(queued.begin(), queued.end(), [unit](const auto& q) { return q.first == unit; });
            if (entry == queued.end()) {
                queued.emplace_back(unit, std::vector<BuffDebuffInstance>{});
                entry = std::prev(queued.end());
            }
            entry->second.push_back(std::move(outcome->record));
        }
    }
    for (auto& [unit, records] : queued) {
        for (const auto& record : records) {
            replaceBuff(*unit, record);
        }
    }
    return result;
}

BattleTurnTriggerResult
BattleTurnTriggerSystem::processBattlePhaseEnd(const std::vector<std::shared_ptr<UnitOnBoard>>& units,
                                               const VisibilityQuery& isVisibleTo) const {
    // The raw pointers own nothing; the caller's vector keeps the units alive during the call.
    return processBattlePhaseEnd(unitPointers(units), isVisibleTo);
}

// Shared by both buildups, with the differences in kind. With a threshold of 2, the first unseen
// phase end raises the counter from 0 to 1 and gives a "1/2" charge; the second reaches 2, adds
// the status and sets the counter back to 0. A threshold of 1 or less grants the status at the
// first unseen end.
std::optional<BattleTurnTriggerSystem::Outcome> BattleTurnTriggerSystem::_processBuildup(const Buildup& kind,
                                                                                         const CardEffect& effect,
                                                                                         bool unseen,
                                                                                         UnitOnBoard& unit) const {
    const std::string& name = unit.card->name;
    const std::string& id = unit.instanceId;
    // Once the status is held, neither counter nor status is touched here, even if the unit is
    // seen.
    if (unit.hasStatus(kind.status)) {
        _log("  " + name + kind.alreadyLog);
        return std::nullopt;
    }
    const int64_t threshold = effect.effectiveIntValue().value_or(kind.defaultThreshold);
    const int64_t stored = statOf(unit.unitCounters, kind.counterKey);
    if (!unseen) {
        // A seen unit with no charge has nothing to lose, so no reset record or message is
        // produced.
        if (stored < 1) {
            return std::nullopt;
        }
        unit.unitCounters[kind.counterKey] = 0;
        _log("  " + name + kind.spotted);
        // Must be removed explicitly: the reset record has a different id, so replaceBuff would
        // leave the old charge on the unit.
        unit.removeBuff(kind.chargeIdPrefix + id);
        auto reset = makeBuff(kind.resetIdPrefix + id, kind.resetName, DurationMode::endOfTurn);
        return Outcome{std::move(reset), name + kind.spotted};
    }

    const int64_t counter = stored + 1;
    unit.unitCounters[kind.counterKey] = counter;
    const std::string progress = formatNumber(counter) + "/" + formatNumber(threshold);
    _log("  " + name + kind.unseenLog + progress);
    if (counter < threshold) {
        // The id is the same at every step, which lets each new progress record replace the last.
        auto charge = sourcedBuff(unit, kind.chargeIdPrefix + id, kind.chargeName, DurationMode::permanent);
        charge.description = kind.chargeText + " (" + progress + ")";
        charge.iconId = "stealth_charge";
        return Outcome{std::move(charge), name + kind.chargeMessage + progress + ")"};
    }

    unit.addStatusEffect(kind.status);
    // Starting again from 0 means that a unit which later loses the status has to build up the
    // full threshold anew.
    unit.unitCounters[kind.counterKey] = 0;
    _log("  " + name + kind.gainedLog);
    // The status doubles as the record's name, and the two callers recognise a gained outcome by
    // it. Changing the name here would make them miss it.
    auto gained = sourcedBuff(unit, kind.gainedIdPrefix + id, kind.status, DurationMode::permanent);
    gained.iconId = "stealth";
    return Outcome{std::move(gained), name + kind.gainedMessage};
}

std::optional<BattleTurnTriggerSystem::Outcome>
BattleTurnTriggerSystem::_processStealthBuildup(const CardEffect& effect, bool unseen, UnitOnBoard& unit) const {
    // Filled by position, so the values must stay in the order of Buildup's fields.
    static const Buildup kStealth{"stealth_buildup",
                                  "Stealthed",
                                  2,
                                  "shadow_charge_",
                                  "Shadow Charge",
                                  "Building stealth",
                                  "shadow_charge_reset_",
                                  "Shadow Charge Reset",
                                  "stealth_buildup_",
                                  " already Stealthed, skipping buildup",
                                  " unseen — shadow charge ",
                                  " gained Stealth!",
                                  " fades into the shadows — gained Stealth!",
                                  " gathers shadows (",
                                  " was spotted — shadow charge reset"};
    auto outcome = _processBuildup(kStealth, effect, unseen, unit);
    // Charge and reset records carry other names and keep the description they came with.
    if (outcome && outcome->record.name == kStealth.status) {
        outcome->record.description = "Hidden from enemies";
    }
    return outcome;
}

std::optional<BattleTurnTriggerSystem::Outcome>
BattleTurnTriggerSystem::_processInvisibilityBuildup(const CardEffect& effect, bool unseen, UnitOnBoard& unit) const {
    static const Buildup kInvisibility{"invisibility_buildup",
                                       "Invisible",
                                       3,
                                       "spectral_charge_",
                                       "Spectral Charge",
                                       "Building invisibility",
                                       "spectral_charge_reset_",
                                       "Spectral Charge Reset",
                                       "invisibility_buildup_",
                                       " already Invisible, skipping buildup",
                                       " unseen — spectral charge ",
                                       " gained Invisibility!",
                                       " vanishes from sight — gained Invisibility!",
                                       " grows more ethereal (",
                                       " was spotted — spectral charge reset"};
    auto outcome = _processBuildup(kInvisibility, effect, unseen, unit);
    if (outcome && outcome->record.name == kInvisibility.status) {
        // The duration comes from the value map, apart from the threshold, which is the effect's
        // integer value. Without a map or a "duration" entry it is 2.
        const int64_t duration = effect.value_map ? optionalInt(*effect.value_map, "duration").value_or(2) : 2;
        // Overrides the permanent mode set by _processBuildup: invisibility is counted in battles,
        // with remaining and maximum starting equal, while stealth stays permanent.
        outcome->record.durationMode = DurationMode::battleBased;
        outcome->record.remainingDuration = duration;
        outcome->record.maxDuration = duration;
        outcome->record.description = "Invisible for " + formatNumber(duration) + " battle phases";
    }
    return outcome;
}

} // namespace zd
