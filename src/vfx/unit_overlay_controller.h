#pragma once

#include "game/core/models/ordered_hash_map.h"
#include "platform/broadcast_stream.h"
#include "vfx/unit_overlay.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd {

class UnitOnBoard;

// The persistent status overlays of one match's units (kill stacks, buffs, statuses, shields),
// owned by the match controller. The engine creates, updates and removes them as the state they
// show changes, and a full rebuild keeps them in step with the board. Every change is announced
// on the event stream (delivered on a later event-loop step) and by changed() (at once, after
// the event is queued). The update operations are virtual so engine tests can record them.
class UnitOverlayController : public QObject {
    Q_OBJECT
public:
    using UnitList = std::vector<std::shared_ptr<UnitOnBoard>>;

    explicit UnitOverlayController(QObject* parent = nullptr);
    ~UnitOverlayController() override;
    UnitOverlayController(const UnitOverlayController&) = delete;
    UnitOverlayController& operator=(const UnitOverlayController&) = delete;

    // Receives every line, prefixed "[UnitOverlayController] "; nothing is logged while empty.
    std::function<void(const std::string&)> onLog;

    // By overlay id, in the order they were created: the order they are painted in.
    const OrderedHashMap<std::string, UnitOverlay>& overlays() const { return m_overlays; }
    BroadcastView<UnitOverlayEvent> events() const { return m_events.view(); }

    // The clock that stamps created and updated overlays (wall-clock milliseconds); tests set it.
    void setClock(std::function<int64_t()> nowMs);

    // Create the overlay on its first update; later updates change only its value and time.
    virtual void updateBuffOverlay(const BuffOverlayUpdate& update);
    virtual void updateDebuffOverlay(const DebuffOverlayUpdate& update);
    virtual void updateShieldOverlay(const ShieldOverlayUpdate& update);
    // The kill stacks an item on the unit has gathered; a later update also moves the kill source.
    virtual void updateKillStackOverlay(const UnitOnBoard& unit, const KillStackOverlayUpdate& update);

    // Removes the overlay of that unit, key and kind when present.
    virtual void removeOverlay(const std::string& unitId, const std::string& key, UnitOverlayType type);
    virtual void removeKillStackOverlay(const std::string& unitId, const std::string& itemId);
    // Removes every overlay of the unit.
    virtual void removeAllForUnit(const std::string& unitId);
    // Creates or updates the overlays that the units' items, buffs, debuffs and shields call for,
    // and removes every other one.
    virtual void syncWithGameState(const UnitList& units);

    // Every stored overlay, also those at value 0.
    virtual int64_t overlayCount() const;
    // The unit's overlays whose value is above 0, in the stored order.
    std::vector<UnitOverlay> getOverlaysForUnit(const std::string& unitId) const;

signals:
    void changed();

private:
    void _emitEvent(UnitOverlayEventType type, const UnitOverlay& overlay);
    void _log(const std::string& line) const;
    // Updates the stored overlay or stores the one `create` makes; false when it was created.
    bool _updateOrCreate(const std::string& id, int64_t value, const std::optional<Position>& sourcePosition,
                         const std::function<UnitOverlay()>& create);
    int64_t _now() const;

    OrderedHashMap<std::string, UnitOverlay> m_overlays;
    BroadcastStream<UnitOverlayEvent> m_events;
    std::function<int64_t()> m_clock;
};

} // namespace zd
