/*
 * Turns updates about buffs, debuffs, shields and kill stacks into overlay records that hold a
 * value, a maximum, a timestamp and a look. Each factory fills in the one config its kind needs
 * and passes it to the shared constructor, which derives the id from unit, type and key. Later
 * changes go through updateValue, which leaves id and look alone. The colour of a kill stack is
 * worked out on request from the current value, so it follows the stacks without being stored.
 */
#include "vfx/unit_overlay.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zd {

namespace {

// Does not clamp, so t must already lie in 0..1, as getColorForStacks ensures.
int blendChannel(int from, int to, double t) { return static_cast<int>(std::lround(from + (to - from) * t)); }

// The five doubles are told apart by position alone: glow, pulse speed, orbit speed, orbit radius,
// charge radius. Config fields not set here keep their defaults.
KillStackOverlayConfig preset(QRgb base, QRgb full, double glow, double pulse, double orbit, double orbitRadius,
                              double chargeRadius) {
    KillStackOverlayConfig config;
    config.baseColor = QColor::fromRgba(base);
    config.fullColor = QColor::fromRgba(full);
    config.glowIntensity = glow;
    config.pulseSpeed = pulse;
    config.orbitSpeed = orbit;
    config.orbitRadius = orbitRadius;
    config.chargeRadius = chargeRadius;
    return config;
}

} // namespace

// These names become part of overlay ids through idFor, so renaming one changes the ids. The
// switch has no default, which lets compiler warnings point out a member without a case.
std::string_view toString(UnitOverlayType type) {
    switch (type) {
    case UnitOverlayType::killStack:
        return "killStack";
    case UnitOverlayType::buff:
        return "buff";
    case UnitOverlayType::reserved2:
        return "reserved2";
    case UnitOverlayType::status:
        return "status";
    case UnitOverlayType::reserved4:
        return "reserved4";
    case UnitOverlayType::shield:
        return "shield";
    }
    return "unknown";
}

std::string_view toString(UnitOverlayEventType type) {
    switch (type) {
    case UnitOverlayEventType::added:
        return "added";
    case UnitOverlayEventType::updated:
        return "updated";
    case UnitOverlayEventType::removed:
        return "removed";
    }
    return "unknown";
}

// Wall-clock time can jump when the system clock is set, so differences between two readings may
// even be negative.
int64_t overlayWallClockMs() { return QDateTime::currentMSecsSinceEpoch(); }

KillStackOverlayConfig KillStackOverlayConfig::defaults() {
    return preset(0xFF4B0082, 0xFFFF0044, 0.6, 1.5, 45, 22, 6);
}

KillStackOverlayConfig KillStackOverlayConfig::shadowBlade() {
    return preset(0xFF4B0082, 0xFFFF0044, 0.7, 1.5, 60, 24, 5);
}

KillStackOverlayConfig KillStackOverlayConfig::black039() {
    return preset(0xFF1A1A2E, 0xFF8B0000, 0.9, 2.0, 80, 20, 6);
}

// Ids are matched exactly; an unlisted one gets the default look.
KillStackOverlayConfig KillStackOverlayConfig::forItem(std::string_view itemId) {
    if (itemId == "item_shadow_blade") {
        return shadowBlade();
    }
    if (itemId == "unit_black_039") {
        return black039();
    }
    return defaults();
}

QColor KillStackOverlayConfig::getColorForStacks(int64_t stacks, int64_t max) const {
    // Without a usable maximum there is no fraction to compute, and a zero would be divided by
    // below.
    if (max < 1) {
        return baseColor;
    }
    // Three stacks of five give t = 0.6, which takes the default red from 75 to 183 and blue from
    // 130 to 93. Stacks beyond the maximum stay at the full colour.
    const double t = std::clamp(static_cast<double>(stacks) / static_cast<double>(max), 0.0, 1.0);
    return QColor(
        blendChannel(baseColor.red(), fullColor.red(), t), blendChannel(baseColor.green(), fullColor.green(), t),
        blendChannel(baseColor.blue(), fullColor.blue(), t), blendChannel(baseColor.alpha(), fullColor.alpha(), t));
}

// Scales the two radii and leaves colours, glow and speeds as they are. Factors multiply when
// calls are chained, so start from the unscaled config when the size changes.
KillStackOverlayConfig KillStackOverlayConfig::scaledBy(double factor) const {
    KillStackOverlayConfig copy = *this;
    copy.orbitRadius *= factor;
    copy.chargeRadius *= factor;
    return copy;
}

BuffDebuffOverlayConfig BuffDebuffOverlayConfig::buff(std::optional<std::string> category,
                                                      std::optional<std::string> iconId) {
    BuffDebuffOverlayConfig config;
    config.isBuff = true;
    config.pulseSpeed = 1.0;
    config.hasDot = false;
    config.category = std::move(category);
    config.iconId = std::move(iconId);
    return config;
}

BuffDebuffOverlayConfig BuffDebuffOverlayConfig::debuff(std::optional<std::string> category, bool hasDot,
                                                        std::optional<std::string> iconId) {
    BuffDebuffOverlayConfig config;
    config.isBuff = false;
    // A status that deals damage over time pulses faster.
    config.pulseSpeed = hasDot ? 2.5 : 1.0;
    config.hasDot = hasDot;
    config.category = std::move(category);
    config.iconId = std::move(iconId);
    return config;
}

QColor BuffDebuffOverlayConfig::getCategoryColor(const std::optional<std::string>& category) {
    // This grey remains for an unlisted category and for none at all, since an empty optional
    // equals no string.
    QRgb rgba = 0xFF9E9E9E;
    if (category == "physical") {
        rgba = 0xFFFF9800;
    } else if (category == "spiritual") {
        rgba = 0xFF00BCD4;
    } else if (category == "magical") {
        rgba = 0xFF9C27B0;
    } else if (category == "poison") {
        rgba = 0xFF388E3C;
    } else if (category == "disease") {
        rgba = 0xFF795548;
    } else if (category == "curse") {
        rgba = 0xFF673AB7;
    }
    return QColor::fromRgba(rgba);
}

// Members are initialised in declaration order, so id must stay declared before unitId: idFor
// reads unitIdIn, which the next initialiser moves from.
UnitOverlay::UnitOverlay(std::string unitIdIn, UnitOverlayType typeIn, const std::string& key, int64_t current,
                         int64_t max, UnitOverlayLook look, int64_t nowMs)
    : id(idFor(unitIdIn, typeIn, key)), unitId(std::move(unitIdIn)), type(typeIn), currentValue(current), maxValue(max),
      lastUpdatedMs(nowMs), killStackConfig(std::move(look.killStackConfig)),
      buffDebuffConfig(std::move(look.buffDebuffConfig)), shieldConfig(std::move(look.shieldConfig)),
      color(look.color) {}

UnitOverlay UnitOverlay::buff(const BuffOverlayUpdate& update, int64_t nowMs) {
    UnitOverlayLook look;
    look.color = BuffDebuffOverlayConfig::getCategoryColor(update.category);
    look.buffDebuffConfig = BuffDebuffOverlayConfig::buff(update.category, update.iconId);
    return UnitOverlay(update.unitId, UnitOverlayType::buff, update.buffId, update.stacks, update.maxStacks,
                       std::move(look), nowMs);
}

UnitOverlay UnitOverlay::debuff(const DebuffOverlayUpdate& update, int64_t nowMs) {
    UnitOverlayLook look;
    look.color = BuffDebuffOverlayConfig::getCategoryColor(update.category);
    look.buffDebuffConfig = BuffDebuffOverlayConfig::debuff(update.category, update.hasDot, update.iconId);
    // Debuffs are stored under the status type, so a buff and a debuff with the same key on one
    // unit still get different ids.
    return UnitOverlay(update.unitId, UnitOverlayType::status, update.debuffId, update.stacks, update.maxStacks,
                       std::move(look), nowMs);
}

UnitOverlay UnitOverlay::shield(const ShieldOverlayUpdate& update, int64_t nowMs) {
    UnitOverlayLook look;
    look.shieldConfig = ShieldOverlayConfig{};
    // Copied from the config so that the overlay's colour and the shield config agree.
    look.color = look.shieldConfig->color;
    return UnitOverlay(update.unitId, UnitOverlayType::shield, update.shieldId, update.currentValue, update.maxValue,
                       std::move(look), nowMs);
}

UnitOverlay UnitOverlay::killStack(const std::string& unitId, const KillStackOverlayUpdate& update,
                                   KillStackOverlayConfig config, int64_t nowMs) {
    // The look's colour is not set here because effectiveColor takes it from the kill stack
    // config.
    UnitOverlayLook look;
    look.killStackConfig = std::move(config);
    UnitOverlay overlay(unitId, UnitOverlayType::killStack, update.itemId, update.stacks, update.maxStacks,
                        std::move(look), nowMs);
    if (update.sourcePosition) {
        overlay.sourceRow = update.sourcePosition->row;
        overlay.sourceCol = update.sourcePosition->col;
    }
    return overlay;
}

// Unit "u1" with buff key "haste" gives "u1_buff_haste". The parts are joined without escaping, so
// an id is good for comparing but cannot be split back reliably when a part contains an
// underscore.
std::string UnitOverlay::idFor(const std::string& unitId, UnitOverlayType type, const std::string& key) {
    std::string result = unitId;
    result += '_';
    result += toString(type);
    result += '_';
    result += key;
    return result;
}

// The value is stored unclamped and maxValue is not touched. An update without a position keeps
// the last known source.
void UnitOverlay::updateValue(int64_t value, const std::optional<Position>& sourcePosition, int64_t nowMs) {
    currentValue = value;
    lastUpdatedMs = nowMs;
    if (sourcePosition) {
        sourceRow = sourcePosition->row;
        sourceCol = sourcePosition->col;
    }
}

QColor UnitOverlay::effectiveColor() const {
    // Both conditions are needed: a kill stack overlay without a config falls back to the stored
    // colour.
    if (type == UnitOverlayType::killStack && killStackConfig) {
        return killStackConfig->getColorForStacks(currentValue, maxValue);
    }
    return color;
}

std::string UnitOverlayEvent::toString() const {
    // The zd:: is required, because inside this member the name toString finds the member itself
    // and hides the free functions.
    return "UnitOverlayEvent(UnitOverlayEventType." + std::string(zd::toString(type)) + ", " + overlay.id + ")";
}

} // namespace zd
