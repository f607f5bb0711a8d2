/*
 * Keeps one stored overlay per unit, kind and key, and turns each report of game state into either
 * a new overlay or a changed value of the stored one. The four update methods build the id, pass a
 * factory to a shared helper and announce a creation themselves, while the helper announces an
 * update. Events are queued before changed() is emitted, so both tell of a map that already holds
 * the new state. A full rebuild sends the board through the same update methods, noting each id it
 * names, and then removes the overlays it did not name.
 */
#include "vfx/unit_overlay_controller.h"

#include "game/core/models/unit_on_board.h"
#include "platform/number_format.h"

#include <algorithm>
#include <set>
#include <utility>

namespace zd {

namespace {

const char* const kKillTrigger = "on_equipped_unit_kills";

std::string orNull(const std::optional<std::string>& text) { return text.value_or("null"); }

// One effect with the kill trigger is enough, and a card without effects gives false. The item
// must have its card set, because the card is read here directly.
bool gathersKillStacks(const EquippedItem& item) {
    return std::any_of(item.card->effects.begin(), item.card->effects.end(),
                       [](const CardEffect& effect) { return effect.trigger == kKillTrigger; });
}

} // namespace

UnitOverlayController::UnitOverlayController(QObject* parent) : QObject(parent) {}

UnitOverlayController::~UnitOverlayController() = default;

// An empty function brings back the wall clock, since _now() tests the function before calling it.
void UnitOverlayController::setClock(std::function<int64_t()> nowMs) { m_clock = std::move(nowMs); }

int64_t UnitOverlayController::_now() const { return m_clock ? m_clock() : overlayWallClockMs(); }

// The event holds its own copy of the overlay, so a listener reached later sees the state as it
// was when the event was queued, even if the overlay has since changed or been erased.
void UnitOverlayController::_emitEvent(UnitOverlayEventType type, const UnitOverlay& overlay) {
    m_events.add(UnitOverlayEvent{type, overlay});
}

void UnitOverlayController::_log(const std::string& line) const {
    if (onLog) {
        onLog("[UnitOverlayController] " + line);
    }
}

bool UnitOverlayController::_updateOrCreate(const std::string& id, int64_t value,
                                            const std::optional<Position>& sourcePosition,
                                            const std::function<UnitOverlay()>& create) {
    // Only the value, source and time go to a stored overlay. Its maximum, colour and
    // configurations stay as created: a buff created at 2 of 3 and then reported at 3 of 5 is
    // stored as 3 of 3.
    if (UnitOverlay* existing = m_overlays.get(id)) {
        // Read before updateValue overwrites it, because the log line shows both numbers.
        const int64_t old = existing->currentValue;
        existing->updateValue(value, sourcePosition, _now());
        _log("  -> Updated: " + formatNumber(old) + " -> " + formatNumber(value));
        _emitEvent(UnitOverlayEventType::updated, *existing);
        return true;
    }
    // The factory runs only for an id that is not stored, so the cost of building a look is not
    // paid on plain updates.
    UnitOverlay overlay = create();
    // Stored under the caller's id, which has to match the one the factory gives the overlay: the
    // callers look it up by that id straight afterwards.
    m_overlays.insert_or_assign(id, overlay);
    return false;
}

void UnitOverlayController::updateBuffOverlay(const BuffOverlayUpdate& update) {
    const std::string id = UnitOverlay::idFor(update.unitId, UnitOverlayType::buff, update.buffId);
    _log("updateBuffOverlay: unit=" + update.unitId + ", buff=" + update.buffId +
         ", stacks=" + formatNumber(update.stacks) + ", iconId=" + orNull(update.iconId));
    const bool updated =
        _updateOrCreate(id, update.stacks, std::nullopt, [&]() { return UnitOverlay::buff(update, _now()); });
    if (!updated) {
        _log("  -> Created new buff overlay (iconId: " + orNull(update.iconId) + ")");
        // A false result means the helper has just stored an overlay under this id, which is why
        // the lookup is dereferenced directly.
        _emitEvent(UnitOverlayEventType::added, *m_overlays.get(id));
    }
    // Emitted after creations and updates alike, even when the reported value equals the stored
    // one.
    emit changed();
}

void UnitOverlayController::updateDebuffOverlay(const DebuffOverlayUpdate& update) {
    // Debuffs are stored under the kind status, so removeOverlay has to be given that kind to find
    // them.
    const std::string id = UnitOverlay::idFor(update.unitId, UnitOverlayType::status, update.debuffId);
    _log("updateDebuffOverlay: unit=" + update.unitId + ", debuff=" + update.debuffId +
         ", stacks=" + formatNumber(update.stacks) + ", dot=" + (update.hasDot ? "true" : "false") +
         ", iconId=" + orNull(update.iconId));
    const bool updated =
        _updateOrCreate(id, update.stacks, std::nullopt, [&]() { return UnitOverlay::debuff(update, _now()); });
    if (!updated) {
        _log("  -> Created new debuff overlay (iconId: " + orNull(update.iconId) + ")");
        _emitEvent(UnitOverlayEventType::added, *m_overlays.get(id));
    }
    emit changed();
}

void UnitOverlayController::updateShieldOverlay(const ShieldOverlayUpdate& update) {
    const std::string id = UnitOverlay::idFor(update.unitId, UnitOverlayType::shield, update.shieldId);
    _log("updateShieldOverlay: unit=" + update.unitId + ", shield=" + update.shieldId +
         ", value=" + formatNumber(update.currentValue) + "/" + formatNumber(update.maxValue));
    // A value of 0 does not remove the shield here. It stays stored and counted, but
    // getOverlaysForUnit leaves it out until it is removed or rises again.
    const bool updated =
        _updateOrCreate(id, update.currentValue, std::nullopt, [&]() { return UnitOverlay::shield(update, _now()); });
    if (!updated) {
        _log("  -> Created new shield overlay");
        _emitEvent(UnitOverlayEventType::added, *m_overlays.get(id));
    }
    emit changed();
}

void UnitOverlayController::updateKillStackOverlay(const UnitOnBoard& unit, const KillStackOverlayUpdate& update) {
    const std::string id = UnitOverlay::idFor(unit.instanceId, UnitOverlayType::killStack, update.itemId);
    _log("updateKillStackOverlay: unit=" + (unit.card ? unit.card->name : unit.instanceId) + ", item=" + update.itemId +
         ", stacks=" + formatNumber(update.stacks) + "/" + formatNumber(update.maxStacks));
    // The kill source travels with the value; an update without one leaves the cell known from an
    // earlier kill in place.
    const bool updated = _updateOrCreate(id, update.stacks, update.sourcePosition, [&]() {
        return UnitOverlay::killStack(unit.instanceId, update, KillStackOverlayConfig::forItem(update.itemId), _now());
    });
    if (!updated) {
        _log("  -> Created new overlay");
        _emitEvent(UnitOverlayEventType::added, *m_overlays.get(id));
    }
    emit changed();
}

void UnitOverlayController::removeOverlay(const std::string& unitId, const std::string& key, UnitOverlayType type) {
    const std::string id = UnitOverlay::idFor(unitId, type, key);
    _log("removeOverlay: key=" + id);
    const UnitOverlay* stored = m_overlays.get(id);
    // With nothing stored there is neither an event nor changed().
    if (stored == nullptr) {
        return;
    }
    // Copied before the erase, because stored points into the map and the event needs the
    // overlay's last state.
    const UnitOverlay removed = *stored;
    m_overlays.erase(id);
    _log("  -> Removed");
    _emitEvent(UnitOverlayEventType::removed, removed);
    emit changed();
}

void UnitOverlayController::removeKillStackOverlay(const std::string& unitId, const std::string& itemId) {
    removeOverlay(unitId, itemId, UnitOverlayType::killStack);
}

void UnitOverlayController::removeAllForUnit(const std::string& unitId) {
    _log("removeAllForUnit: " + unitId);
    // The underscore ends the unit id, so "u1" does not match "u10_buff_b1".
    const std::string prefix = unitId + "_";
    // The ids are gathered first so that nothing is erased while the loop walks the map.
    std::vector<std::string> matching;
    for (const auto& [id, overlay] : m_overlays) {
        if (id.starts_with(prefix)) {
            matching.push_back(id);
        }
    }
    for (const auto& id : matching) {
        const UnitOverlay removed = m_overlays.at(id);
        m_overlays.erase(id);
        _log("  -> Removed: " + id);
        _emitEvent(UnitOverlayEventType::removed, removed);
    }
    // Each removed overlay has its own event, but the whole batch shares one changed().
    if (!matching.empty()) {
        emit changed();
    }
}

void UnitOverlayController::syncWithGameState(const UnitList& units) {
    _log("syncWithGameState: " + formatNumber(static_cast<int64_t>(units.size())) + " units");
    std::set<std::string> valid;
    for (const auto& unitPtr : units) {
        if (!unitPtr) {
            continue;
        }
        const UnitOnBoard& unit = *unitPtr;
        const std::string& unitId = unit.instanceId;
        // Kill stacks of the items that gather them.
        for (const auto& [slot, item] : unit.equippedItems) {
            // A skipped item is not entered in valid, so an overlay left from its earlier stacks
            // is removed as stale below.
            if (!gathersKillStacks(item) || item.killStacks <= 0) {
                continue;
            }
            valid.insert(UnitOverlay::idFor(unitId, UnitOverlayType::killStack, item.card->id));
            updateKillStackOverlay(
                unit, {.itemId = item.card->id, .stacks = item.killStacks, .maxStacks = item.maxKillStacks()});
        }
        // Buffs; a rebuilt overlay carries no icon id and so shows its category's icon.
        for (const auto& buff : unit.buffs) {
            valid.insert(UnitOverlay::idFor(unitId, UnitOverlayType::buff, buff.id));
            // Without a maximum the current stacks stand in for it: 3 stacks are created as 3 of
            // 3. An overlay that is already stored keeps its icon, as updates do not touch its
            // configuration.
            updateBuffOverlay({.unitId = unitId,
                               .buffId = buff.id,
                               .category = std::string(toString(buff.category)),
                               .stacks = buff.stacks,
                               .maxStacks = buff.maxStacks.value_or(buff.stacks)});
        }
        // Debuffs, marked when they deal damage over time.
        for (const auto& debuff : unit.debuffs) {
            valid.insert(UnitOverlay::idFor(unitId, UnitOverlayType::status, debuff.id));
            updateDebuffOverlay({.unitId = unitId,
                                 .debuffId = debuff.id,
                                 .category = std::string(toString(debuff.category)),
                                 .stacks = debuff.stacks,
                                 .maxStacks = debuff.maxStacks.value_or(debuff.stacks),
                                 .hasDot = debuff.dotDamage.has_value() && *debuff.dotDamage > 0});
        }
        // Shields that still hold something.
        for (const auto& shield : unit.shields) {
            // Unlike a direct update to 0, a rebuild drops a spent shield, because its id never
            // reaches valid.
            if (shield.currentValue <= 0) {
                continue;
            }
            valid.insert(UnitOverlay::idFor(unitId, UnitOverlayType::shield, shield.id));
            updateShieldOverlay({.unitId = unitId,
                                 .shieldId = shield.id,
                                 .currentValue = shield.currentValue,
                                 .maxValue = shield.maxValue});
        }
    }
    std::vector<std::string> stale;
    for (const auto& [id, overlay] : m_overlays) {
        // This also catches the overlays of units that have left the list; an empty list therefore
        // clears the map.
        if (!valid.contains(id)) {
            stale.push_back(id);
        }
    }
    for (const auto& id : stale) {
        const UnitOverlay removed = m_overlays.at(id);
        m_overlays.erase(id);
        _log("  -> Removed stale: " + id);
        _emitEvent(UnitOverlayEventType::removed, removed);
    }
    // The updates above have each emitted changed() already, so this one covers only the removals.
    if (!stale.empty()) {
        emit changed();
    }
}

int64_t UnitOverlayController::overlayCount() const { return static_cast<int64_t>(m_overlays.size()); }

std::vector<UnitOverlay> UnitOverlayController::getOverlaysForUnit(const std::string& unitId) const {
    std::vector<UnitOverlay> result;
    for (const auto& [id, overlay] : m_overlays) {
        // Matches the unit id kept in the overlay, not the prefix of the map key, and returns
        // copies that later updates do not reach.
        if (overlay.unitId == unitId && overlay.currentValue > 0) {
            result.push_back(overlay);
        }
    }
    return result;
}

} // namespace zd
