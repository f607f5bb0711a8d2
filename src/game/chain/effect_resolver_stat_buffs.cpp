/*
 * Raises the stats of units when a link resolves: those of one target, of the source's neighbours,
 * of a side's other units or of the starting champion. Rally and the record form of the adjacent
 * buff build a BuffDebuffInstance and hand it to addBuff; the other paths write to the unit at
 * once, and nothing here takes those changes back. _applyStatIncrease turns one key and its value
 * into such a change and returns a text for it, which the callers collect for their result. Units
 * are looked up at resolution: a missing target or champion makes its effect fizzle, while Rally
 * carries on without its source.
 */
#include "game/chain/effect_resolver.h"

#include "game/core/models/unit_on_board.h"
#include "game/core/systems/effect_values.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/log/game_action_log.h"
#include "models/key_words.h"
#include "platform/number_format.h"
#include "utils/text.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace zd {

// Stat and area buffs. Two kinds of change: a buff record, kept in the unit's list, counted
// through its bonus layer, expiring by its duration and open to dispelling; and a direct
// increase of the unit's own base values, which is permanent and never clamped.

namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

// A unit whose card has no stats counts as no structure.
bool isStructure(const UnitOnBoard& unit) { return unit.card->stats && unit.card->stats->is_structure; }

// A whole number other than 0, held within a billion either way; nothing otherwise.
std::optional<int64_t> statAmount(const Json& value) {
    const std::optional<int64_t> amount = wholeInt(value);
    // Zero is treated like an unusable value, so an entry of 0 changes nothing and leaves no text
    // in a summary.
    if (!amount || *amount == 0) {
        return std::nullopt;
    }
    // Larger values are cut, not refused: 5 billion is applied as 1 billion, and the texts show
    // the cut value.
    return std::clamp<int64_t>(*amount, -1'000'000'000, 1'000'000'000);
}

} // namespace

// Applies one entry of a value map to the unit and returns its text. Nothing is returned, and the
// unit stays unchanged, when the amount is unusable or the key is unknown, so callers can feed it
// every entry of a map without checking the keys.
std::optional<std::string> EffectResolver::_applyStatIncrease(UnitOnBoard& unit, const std::string& key,
                                                              const Json& value) {
    const std::optional<int64_t> amount = statAmount(value);
    if (!amount) {
        return std::nullopt;
    }
    const std::string plus = "+" + formatNumber(*amount);
    // What stands before the suffix is the manifest type: "fireAtk" with 2 raises the attack of
    // type "fire" by 2. The size test keeps a bare "Atk" from naming an empty type. The match
    // minds the case, so plain "atk" falls through to its own branch below.
    if (key.size() > 3 && key.ends_with("Atk")) {
        const std::string type = key.substr(0, key.size() - 3);
        unit.setManifestAtk(type, unit.getManifestAtk(type) + *amount);
        return plus + " " + key;
    }
    if (key.size() > 3 && key.ends_with("Def")) {
        const std::string type = key.substr(0, key.size() - 3);
        unit.setManifestDef(type, unit.getManifestDef(type) + *amount);
        return plus + " " + key;
    }
    if (key == "atk") {
        unit.atk += *amount;
        return plus + " ATK";
    }
    if (key == "def") {
        unit.def += *amount;
        return plus + " DEF";
    }
    if (key == "hp") {
        // Current hit points only: the maximum stays, so this may overheal.
        unit.currentHp += *amount;
        return plus + " HP";
    }
    if (key == "speed") {
        unit.speed += *amount;
        return plus + " Speed";
    }
    if (key == "move") {
        unit.move += *amount;
        return plus + " Move";
    }
    return std::nullopt;
}

EffectResolutionResult EffectResolver::_resolveRally(const ChainLink& link, GameState& state) {
    const UnitPtr source = getCurrentUnit(link.effect->sourceUnit, state);
    // The source's owner decides which side is rallied; the link's player stands in when the
    // source is gone or has no owner.
    const Player side = source && source->owner ? *source->owner : link.player;
    const int64_t amount = _amountOf(link.effect->value, 2);
    const std::string sourceId = source ? source->instanceId : "unknown";

    int64_t count = 0;
    for (const UnitPtr& unit : state.getPlayerUnits(side)) {
        // The source does not rally itself. With no source on the board, every living unit of the
        // side that is no structure is buffed.
        if (unit->currentHp <= 0 || (source && unit->instanceId == source->instanceId) || isStructure(*unit)) {
            continue;
        }
        // The id joins source and receiver, so the same source rallying the same unit again
        // produces the same id, and two sources produce different ones. Without a source the
        // middle part is "unknown".
        BuffDebuffInstance rally("rally_" + sourceId + "_" + unit->instanceId, BuffDebuffType::buff,
                                 BuffDebuffCategory::physical, "Rally", DurationMode::endOfTurn, state.turnNumber, 0);
        rally.description = "+" + formatNumber(amount) + " ATK until end of turn";
        if (source) {
            rally.sourceCardId = source->card->id;
        }
        rally.sourceName = source ? source->card->name : "Rally";
        rally.iconId = "buff_rally";
        rally.statModifiers.insert_or_assign("atk", amount);
        // A unit still holding a Rally gains a stack on that record instead.
        unit->addBuff(std::move(rally));
        // Counts the units reached, including those that only gained a stack.
        ++count;
        _log("Rally: " + _nameOf(*unit) + " gained +" + formatNumber(amount) + " ATK until end of turn");
    }
    if (count == 0) {
        return EffectResolutionResult::succeeded("Rally resolved but no allies to buff");
    }
    return EffectResolutionResult::succeeded("Rally: " + formatNumber(count) + " allies gained +" +
                                             formatNumber(amount) + " ATK until end of turn");
}

EffectResolutionResult EffectResolver::_resolveBuffStartingChampionHp(const ChainLink& link, GameState& state) {
    const ActivatableEffect& effect = *link.effect;
    const int64_t amount = _amountOf(effect.value, 3);
    PlayerState& side = _sideOf(state, link.player);
    const UnitPtr champion = getCurrentUnit(side.championUnit, state);
    if (!champion || champion->currentHp <= 0) {
        return EffectResolutionResult::fizzled("Starting champion not on field");
    }
    // Current and maximum hit points rise by the same amount, so the damage already taken stays: a
    // champion at 7 of 10 with amount 3 ends at 10 of 13.
    champion->currentHp += amount;
    // The maximum grows with it, through the bonus that level-ups also raise.
    champion->layer(StatLayerId::permanent).hp += amount;
    const std::string& championName = _nameOf(*champion);
    _log(championName + " gained +" + formatNumber(amount) + " HP from " + effect.name);
    if (hitsplatController) {
        hitsplatController->addHitsplat(
            HitsplatEvent::healing(amount, champion->position, champion->instanceId, _sourceIdOf(effect)));
    }

    // The announcement needs only the unit held by the effect. It is not looked up on the board,
    // so a source that has left since is still named.
    if (const UnitPtr& source = effect.sourceUnit) {
        // The description comes from the first card effect of this kind if it has one, then from
        // the resolving effect. If both are empty, the message falls back to a built text such as
        // "+3 HP to starting champion".
        std::string text = effect.description.value_or("");
        // Stays a JSON null unless the card's own effect brings a popup, and is handed to the
        // callback either way.
        Json popup;
        const auto& cardEffects = source->card->effects;
        const auto own = std::find_if(cardEffects.begin(), cardEffects.end(),
                                      [](const CardEffect& e) { return e.effect == "buff_starting_champion_hp"; });
        if (own != cardEffects.end()) {
            if (!own->description.empty()) {
                text = own->description;
            }
            if (own->notification_popup) {
                popup = *own->notification_popup;
            }
        }
        const std::string& sourceName = _nameOf(*source);
        state.messages.push_back(sourceName + ": " +
                                 (text.empty() ? "+" + formatNumber(amount) + " HP to starting champion" : text));
        if (state.structuredLog) {
            state.structuredLog->logEffect(sourceName + ": +" + formatNumber(amount) + " HP to " + championName,
                                           link.player == Player::player1, source->card);
        }
        if (onSpecialNotification) {
            // Receives the description as found, without the built fallback of the message, so the
            // text can be empty here.
            onSpecialNotification(source->card, source->position, text, popup, link.player);
        }
    }
    return EffectResolutionResult::succeeded(championName + " gained +" + formatNumber(amount) + " HP (now " +
                                             formatNumber(champion->currentHp) + "/" + formatNumber(champion->maxHp()) +
                                             ")");
}

EffectResolutionResult EffectResolver::_resolveBuffTarget(const ChainLink& link, GameState& state) {
    const UnitPtr target = _aidTarget(link, state);
    if (!target) {
        return EffectResolutionResult::fizzled("Target no longer exists");
    }
    const std::optional<Json>& value = link.effect->value;
    // This effect accepts only a map of stats. A plain number fizzles here, while
    // _resolveBuffStats takes it.
    if (!value || !value->is_object()) {
        return EffectResolutionResult::fizzled("Invalid buff value format");
    }
    std::vector<std::string> summary;
    for (const auto& [key, entry] : value->items()) {
        // Entries without a usable key or amount are passed over and do not stop the rest: atk 2
        // with hp 0 gives just "+2 ATK". If none is usable, the effect still succeeds with "no
        // stats".
        if (auto text = _applyStatIncrease(*target, key, entry)) {
            summary.push_back(*text);
        }
    }
    return EffectResolutionResult::succeeded("Buffed " + _nameOf(*target) + ": " +
                                             (summary.empty() ? "no stats" : joinText(summary)));
}

EffectResolutionResult EffectResolver::_resolveBuffStats(const ChainLink& link, GameState& state) {
    const UnitPtr target = _aidTarget(link, state);
    if (!target) {
        return EffectResolutionResult::fizzled("Target no longer exists");
    }
    int64_t atk = 0;
    int64_t def = 0;
    const std::optional<Json>& value = link.effect->value;
    if (value && value->is_object()) {
        const Json* atkEntry = entryOf(*value, "atk");
        const Json* defEntry = entryOf(*value, "def");
        // In a map each stat stands alone and an absent one counts as 0, so a map with only atk 3
        // gives +3/+0. Keys other than these two are not read.
        atk = atkEntry ? statAmount(*atkEntry).value_or(0) : 0;
        def = defEntry ? statAmount(*defEntry).value_or(0) : 0;
    } else if (value) {
        // A single number goes to both stats: 2 gives +2/+2. An unusable one gives +0/+0 and still
        // succeeds.
        atk = def = statAmount(*value).value_or(0);
    }
    target->atk += atk;
    target->def += def;
    return EffectResolutionResult::succeeded("Buffed " + _nameOf(*target) + " +" + formatNumber(atk) + "/+" +
                                             formatNumber(def));
}

EffectResolutionResult EffectResolver::_resolveBuffAdjacent(const ChainLink& link, GameState& state) {
    _log("=== _resolveBuffAdjacent CALLED ===");
    const UnitPtr source = getCurrentUnit(link.effect->sourceUnit, state);
    if (!source) {
        return EffectResolutionResult::fizzled("Source unit no longer exists");
    }
    const std::optional<Json>& value = link.effect->value;
    _log("  Source: " + _nameOf(*source) + " at " + source->position.toString());
    _log(std::string("  Effect value type: ") + (value ? value->type_name() : "null"));
    _log("  Effect value: " + (value ? value->dump() : std::string("null")));
    // The presence of either key selects the record form for the whole value. A map with atk 1 and
    // duration 2 becomes a buff record, while a map with atk 1 alone raises the base attack for
    // good.
    const bool recordForm = value && value->is_object() && (value->contains("name") || value->contains("duration"));
    _log(std::string("  isNewFormat: ") + (recordForm ? "true" : "false"));
    _log(std::string("  vfxController is null: ") + (vfxController ? "false" : "true"));

    std::vector<std::string> summary;
    int64_t buffed = 0;
    std::set<std::string> seen;
    for (const Position& cell : source->position.allNeighbors()) {
        const UnitPtr* found = state.unitsByCell.get(cell);
        if (!found || !*found) {
            continue;
        }
        const UnitPtr& unit = *found;
        // A unit covering two neighbouring cells is buffed once, because the second insert of its
        // id fails. The insert stands last in the test, so only units that passed the other checks
        // enter the set.
        if (unit->owner != source->owner || unit->instanceId == source->instanceId || unit->currentHp <= 0 ||
            !seen.insert(unit->instanceId).second) {
            continue;
        }
        // Counts each ally reached, whether or not the value held anything to apply: two
        // neighbours and no value give "Buffed 2 adjacent allies: no stats".
        ++buffed;
        if (recordForm) {
            // Each ally needs a record of its own, because the record is moved into the unit
            // further down.
            BuffDebuffInstance buff = _buffFromValue(*value, *link.effect, state.turnNumber, false);
            // The text "null" marks a missing effect id and is tested for below. The id has to be
            // copied now, while the record has not yet been moved away.
            const std::string vfxApply = buff.applyVfxId.value_or("null");
            // Every record is built from the same value, so the texts are gathered only while the
            // summary is still empty and are not repeated for each ally.
            if (summary.empty()) {
                for (const auto& [type, amount] : buff.manifestAtkModifiers) {
                    summary.push_back("+" + formatNumber(amount) + " " + type + "Atk");
                }
                for (const auto& [type, amount] : buff.manifestDefModifiers) {
                    summary.push_back("+" + formatNumber(amount) + " " + type + "Def");
                }
                if (buff.remainingDuration) {
                    summary.push_back("for " + countOf(*buff.remainingDuration, "turn", "turns"));
                }
            }
            // After the move the record must not be read again, so the summary and the effect id
            // are taken before this step.
            unit->addBuff(std::move(buff));
            const std::string present = vfxController ? "true" : "false";
            _log("  VFX check: vfxController=" + present + ", vfxApply=" + vfxApply);
            if (!vfxController || vfxApply == "null") {
                _log("  >>> VFX SKIPPED: controller=" + present + ", vfxApply=" + vfxApply);
            } else {
                _log("  >>> PLAYING VFX: " + vfxApply + " at " + unit->position.toString());
                vfxController->play(vfxApply, unit->position);
            }
        } else if (value && value->is_object()) {
            for (const auto& [key, entry] : value->items()) {
                auto text = _applyStatIncrease(*unit, key, entry);
                // The increase is already applied at this point; the search only keeps the text
                // from repeating. Two neighbours that each gain "+1 ATK" are named by one entry.
                if (text && std::find(summary.begin(), summary.end(), *text) == summary.end()) {
                    summary.push_back(*text);
                }
            }
        } else if (const std::optional<int64_t> amount = value ? statAmount(*value) : std::nullopt) {
            // A plain number raises both base stats of each ally; one that statAmount refuses
            // never reaches this branch and changes nothing.
            unit->atk += *amount;
            unit->def += *amount;
            if (summary.empty()) {
                summary.push_back("+" + formatNumber(*amount) + "/+" + formatNumber(*amount));
            }
        }
    }
    return EffectResolutionResult::succeeded("Buffed " + formatNumber(buffed) +
                                             " adjacent allies: " + (summary.empty() ? "no stats" : joinText(summary)));
}

} // namespace zd
