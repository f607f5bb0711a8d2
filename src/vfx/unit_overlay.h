#pragma once

#include "game/core/models/position.h"

#include <QColor>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

// The kinds of persistent mark a unit can carry. The numbers are fixed: the two reserved values
// are never created and draw nothing, they only keep the numbering of the others.
enum class UnitOverlayType { killStack = 0, buff = 1, reserved2 = 2, status = 3, reserved4 = 4, shield = 5 };

// The name that goes into an overlay's id ("killStack", "buff", "status", "shield").
std::string_view toString(UnitOverlayType type);

// The wall clock in milliseconds since the epoch: the time an overlay is stamped with by default.
int64_t overlayWallClockMs();

// The colour of an overlay whose creator gives none (indigo).
inline constexpr QRgb kDefaultOverlayColor = 0xFF4B0082;

enum class KillStackStyle { orbitalCharges };

// How the orbs of a kill-stack overlay look and move.
struct KillStackOverlayConfig {
    KillStackStyle style = KillStackStyle::orbitalCharges;
    // The most orbs drawn.
    int maxCharges = 10;
    // The colours at no stacks and at the maximum.
    QColor baseColor;
    QColor fullColor;
    // Opacity factor of the orb glow.
    double glowIntensity = 0.6;
    // Orb pulse, cycles per second.
    double pulseSpeed = 1.5;
    // Turn of the ring, degrees per second.
    double orbitSpeed = 45;
    // Logical pixels.
    double orbitRadius = 22;
    double chargeRadius = 6;

    static KillStackOverlayConfig defaults();
    static KillStackOverlayConfig shadowBlade();
    static KillStackOverlayConfig black039();
    // The preset of an item card id: its own for "item_shadow_blade" and "unit_black_039", else
    // the defaults.
    static KillStackOverlayConfig forItem(std::string_view itemId);

    // baseColor for a maximum below 1; otherwise the channel-by-channel blend from baseColor to
    // fullColor at stacks / max, clamped to 0..1.
    QColor getColorForStacks(int64_t stacks, int64_t max) const;

    // A copy whose ring and orbs are `factor` times as large.
    KillStackOverlayConfig scaledBy(double factor) const;

    friend bool operator==(const KillStackOverlayConfig&, const KillStackOverlayConfig&) = default;
};

// The badge of a buff (isBuff) or of a status effect.
struct BuffDebuffOverlayConfig {
    bool isBuff = true;
    // Badge pulse, cycles per second.
    double pulseSpeed = 1.0;
    // The status deals damage over time (never for a buff).
    bool hasDot = false;
    // The category name ("physical", "spiritual", "magical", "poison", "disease", "curse").
    std::optional<std::string> category = std::nullopt;
    // The key of the icon table.
    std::optional<std::string> iconId = std::nullopt;

    static BuffDebuffOverlayConfig buff(std::optional<std::string> category, std::optional<std::string> iconId);
    static BuffDebuffOverlayConfig debuff(std::optional<std::string> category, bool hasDot,
                                          std::optional<std::string> iconId);
    // The colour of a category, by its exact name; grey for any other or none.
    static QColor getCategoryColor(const std::optional<std::string>& category);

    friend bool operator==(const BuffDebuffOverlayConfig&, const BuffDebuffOverlayConfig&) = default;
};

// The one look every shield is drawn with.
struct ShieldOverlayConfig {
    int particleCount = 8;
    double radius = 28;
    // Degrees per second.
    double rotationSpeed = 60;
    double glowFactor = 0.5;
    // Cycles per second.
    double pulseSpeed = 1.2;
    QColor color = QColor::fromRgba(0xFF00D4FF);
    double particleSize = 4;

    friend bool operator==(const ShieldOverlayConfig&, const ShieldOverlayConfig&) = default;
};

// What one buff update carries.
struct BuffOverlayUpdate {
    std::string unitId;
    std::string buffId;
    std::string category;
    int64_t stacks = 0;
    int64_t maxStacks = 0;
    std::optional<std::string> iconId = std::nullopt;
};

// What one debuff (status) update carries.
struct DebuffOverlayUpdate {
    std::string unitId;
    std::string debuffId;
    std::string category;
    int64_t stacks = 0;
    int64_t maxStacks = 0;
    // Read only when the overlay is created.
    bool hasDot = false;
    std::optional<std::string> iconId = std::nullopt;
};

// What one shield update carries.
struct ShieldOverlayUpdate {
    std::string unitId;
    std::string shieldId;
    int64_t currentValue = 0;
    int64_t maxValue = 0;
};

// What one kill-stack update of an equipped item carries.
struct KillStackOverlayUpdate {
    std::string itemId;
    int64_t stacks = 0;
    // -1: no maximum.
    int64_t maxStacks = -1;
    // The cell the newest stack came from (the killed unit's).
    std::optional<Position> sourcePosition = std::nullopt;
};

// The look an overlay is created with besides its kind and value.
struct UnitOverlayLook {
    std::optional<KillStackOverlayConfig> killStackConfig = std::nullopt;
    std::optional<BuffDebuffOverlayConfig> buffDebuffConfig = std::nullopt;
    std::optional<ShieldOverlayConfig> shieldConfig = std::nullopt;
    QColor color = QColor::fromRgba(kDefaultOverlayColor);
};

// One persistent status mark of a unit. It lives until the code that owns the state removes it;
// only its value, time stamp and kill source change after creation.
struct UnitOverlay {
    // unitId + "_" + type name + "_" + key.
    std::string id;
    std::string unitId;
    UnitOverlayType type = UnitOverlayType::buff;
    // Stacks, or a shield's current value.
    int64_t currentValue = 0;
    // Below 1: no maximum.
    int64_t maxValue = 0;
    // Creation or last value update, wall-clock milliseconds since the epoch.
    int64_t lastUpdatedMs = 0;
    std::optional<KillStackOverlayConfig> killStackConfig = std::nullopt;
    std::optional<BuffDebuffOverlayConfig> buffDebuffConfig = std::nullopt;
    std::optional<ShieldOverlayConfig> shieldConfig = std::nullopt;
    QColor color = QColor::fromRgba(kDefaultOverlayColor);
    // The cell the last kill stack came from.
    std::optional<int> sourceRow = std::nullopt;
    std::optional<int> sourceCol = std::nullopt;

    UnitOverlay() = default;
    UnitOverlay(std::string unitId, UnitOverlayType type, const std::string& key, int64_t currentValue,
                int64_t maxValue, UnitOverlayLook look = {}, int64_t nowMs = overlayWallClockMs());

    // In the colour of its category, keyed by the buff id.
    static UnitOverlay buff(const BuffOverlayUpdate& update, int64_t nowMs = overlayWallClockMs());
    // A status overlay in the colour of its category, keyed by the debuff id.
    static UnitOverlay debuff(const DebuffOverlayUpdate& update, int64_t nowMs = overlayWallClockMs());
    // Cyan, keyed by the shield id.
    static UnitOverlay shield(const ShieldOverlayUpdate& update, int64_t nowMs = overlayWallClockMs());
    // Keyed by the item id, with the kill source of the update when it has one.
    static UnitOverlay killStack(const std::string& unitId, const KillStackOverlayUpdate& update,
                                 KillStackOverlayConfig config, int64_t nowMs = overlayWallClockMs());

    // The id an overlay of that unit, kind and key has.
    static std::string idFor(const std::string& unitId, UnitOverlayType type, const std::string& key);

    // Sets the value and the time stamp, and the kill source when one is given.
    void updateValue(int64_t value, const std::optional<Position>& sourcePosition = std::nullopt,
                     int64_t nowMs = overlayWallClockMs());

    // A kill-stack overlay's colour follows its stacks; every other overlay has its own colour.
    QColor effectiveColor() const;
};

enum class UnitOverlayEventType { added, updated, removed };

std::string_view toString(UnitOverlayEventType type);

struct UnitOverlayEvent {
    UnitOverlayEventType type = UnitOverlayEventType::added;
    UnitOverlay overlay;

    // "UnitOverlayEvent(UnitOverlayEventType.added, u1_buff_b1)"
    std::string toString() const;
};

} // namespace zd
