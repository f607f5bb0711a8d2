/*
 * Builds the floating-number events and turns them into text. The named factories each choose a
 * type, pack their optional fields into Details and go through one constructor, which stamps the
 * time and composes the id. Amounts are stored as given; the sign and suffix come from the style
 * only when displayText is called. The id counter is the one piece of shared state, and the socket
 * pop-ups take their time from epochMsNow as well.
 */
#include "game/hitsplat/hitsplat_event.h"

#include "game/hitsplat/hitsplat_style.h"

#include <chrono>
#include <utility>

namespace zd {

namespace {

// Shared by every controller of the process, so two ids made in the same millisecond differ
// wherever they were made.
uint64_t nextIdCounter() {
    static uint64_t counter = 0;
    return counter++;
}

} // namespace

// The returned view points at a string literal, so it stays valid for the whole run. The names go
// into ids and into toString, so renaming one changes both.
std::string_view hitsplatTypeName(HitsplatType type) {
    switch (type) {
    case HitsplatType::damage:
        return "damage";
    case HitsplatType::rawDamage:
        return "rawDamage";
    case HitsplatType::healing:
        return "healing";
    case HitsplatType::blocked:
        return "blocked";
    case HitsplatType::goldGain:
        return "goldGain";
    case HitsplatType::goldSteal:
        return "goldSteal";
    case HitsplatType::manaLoss:
        return "manaLoss";
    case HitsplatType::expGain:
        return "expGain";
    case HitsplatType::levelUp:
        return "levelUp";
    }
    // Reached only by a value outside the enumerators. With no default case in the switch, a
    // compiler that warns about unhandled enumerators can point out a newly added type.
    return "damage";
}

// The wall clock can be set back while the program runs, so a later event may carry a smaller
// timestamp than an earlier one.
int64_t epochMsNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Members initialize in declaration order, and id is declared first, so it is left empty here and
// filled in the body once timestamp and unitId hold their values.
HitsplatEvent::HitsplatEvent(const Position& position, std::string unitId, HitsplatType type, Details details,
                             std::optional<int64_t> createdAtMs)
    : type(type), value(details.value), customText(std::move(details.customText)), position(position),
      unitId(std::move(unitId)), timestamp(createdAtMs.value_or(epochMsNow())),
      sourceInstanceId(std::move(details.sourceInstanceId)), manifest(std::move(details.manifest)) {
    // The parameter unitId has been moved from by now and hides the member of the same name, hence
    // this->unitId.
    id = std::to_string(timestamp) + "_" + std::to_string(nextIdCounter()) + "_" + this->unitId + "_" +
         std::string(hitsplatTypeName(type));
}

// Pass the amount as a magnitude: the damage look supplies the minus, so 3 is shown as "-3".
HitsplatEvent HitsplatEvent::damage(int64_t amount, const Position& position, std::string unitId,
                                    std::optional<std::string> manifest, std::optional<std::string> sourceInstanceId) {
    return HitsplatEvent(
        position, std::move(unitId), HitsplatType::damage,
        {.value = amount, .sourceInstanceId = std::move(sourceInstanceId), .manifest = std::move(manifest)});
}

HitsplatEvent HitsplatEvent::rawDamage(int64_t amount, const Position& position, std::string unitId,
                                       std::optional<std::string> sourceInstanceId) {
    return HitsplatEvent(position, std::move(unitId), HitsplatType::rawDamage,
                         {.value = amount, .sourceInstanceId = std::move(sourceInstanceId)});
}

HitsplatEvent HitsplatEvent::healing(int64_t amount, const Position& position, std::string unitId,
                                     std::optional<std::string> sourceInstanceId) {
    return HitsplatEvent(position, std::move(unitId), HitsplatType::healing,
                         {.value = amount, .sourceInstanceId = std::move(sourceInstanceId)});
}

HitsplatEvent HitsplatEvent::blocked(std::optional<int64_t> amount, const Position& position, std::string unitId) {
    Details details{.value = amount};
    // Tests for a missing amount, not for zero: an amount of 0 keeps its value and reads "0", as
    // the blocked look has no prefix or suffix.
    if (!amount) {
        details.customText = "BLOCKED";
    }
    return HitsplatEvent(position, std::move(unitId), HitsplatType::blocked, std::move(details));
}

HitsplatEvent HitsplatEvent::goldGain(int64_t amount, const Position& position, std::string unitId) {
    return HitsplatEvent(position, std::move(unitId), HitsplatType::goldGain, {.value = amount});
}

// The source id comes before the unit id here, the reverse of healing and rawDamage. Two plain
// strings passed in the wrong order still compile, because a string converts to the optional.
HitsplatEvent HitsplatEvent::goldSteal(int64_t amount, const Position& position,
                                       std::optional<std::string> sourceInstanceId, std::string unitId) {
    return HitsplatEvent(position, std::move(unitId), HitsplatType::goldSteal,
                         {.value = amount, .sourceInstanceId = std::move(sourceInstanceId)});
}

HitsplatEvent HitsplatEvent::manaLoss(int64_t amount, const Position& position, std::string unitId) {
    return HitsplatEvent(position, std::move(unitId), HitsplatType::manaLoss, {.value = amount});
}

HitsplatEvent HitsplatEvent::expGain(int64_t amount, const Position& position,
                                     std::optional<std::string> sourceInstanceId, std::string unitId) {
    return HitsplatEvent(position, std::move(unitId), HitsplatType::expGain,
                         {.value = amount, .sourceInstanceId = std::move(sourceInstanceId)});
}

HitsplatEvent HitsplatEvent::levelUp(const Position& position, std::optional<std::string> sourceInstanceId,
                                     std::string unitId) {
    // No value is set; the custom text alone makes up what is shown.
    return HitsplatEvent(position, std::move(unitId), HitsplatType::levelUp,
                         {.customText = "LEVEL UP!", .sourceInstanceId = std::move(sourceInstanceId)});
}

std::string HitsplatEvent::displayText() const {
    // Custom text is returned as it stands, without the style's prefix or suffix.
    if (customText) {
        return *customText;
    }
    const HitsplatStyle look = style();
    // A goldGain of 25 gives "+" + "25" + " Gold", so "+25 Gold". With neither value nor custom
    // text, only the prefix and suffix remain.
    return look.prefix.value_or("") + (value ? std::to_string(*value) : std::string()) + look.suffix.value_or("");
}

// Worked out afresh on each call from type and manifest, so the event stores no look of its own.
HitsplatStyle HitsplatEvent::style() const { return HitsplatStyle::forTypeWithManifest(type, manifest); }

std::string HitsplatEvent::toString() const {
    return "HitsplatEvent(HitsplatType." + std::string(hitsplatTypeName(type)) + ", " + displayText() + " at " +
           position.toString() + ")";
}

} // namespace zd
