#pragma once

// A wearable item of the avatar, the slot it occupies and where a slot attaches on a body. The
// records are immutable values, read from the item manifests and the avatar config; a change
// makes a new record.

#include "models/json_value.h"
#include "models/ordered_string_map.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The slots, in the order the builder lists them; the drawing order comes from the config.
enum class AvatarSlot {
    background,
    tail,
    wings,
    back,
    bottom,
    shoes,
    top,
    gloves,
    face,
    eyes,
    mouth,
    hair,
    hat,
    foreground,
    accessory1,
    accessory2,
    accessory3
};

inline constexpr std::array<AvatarSlot, 17> kAvatarSlots = {
    AvatarSlot::background, AvatarSlot::tail,      AvatarSlot::wings,  AvatarSlot::back,       AvatarSlot::bottom,
    AvatarSlot::shoes,      AvatarSlot::top,       AvatarSlot::gloves, AvatarSlot::face,       AvatarSlot::eyes,
    AvatarSlot::mouth,      AvatarSlot::hair,      AvatarSlot::hat,    AvatarSlot::foreground, AvatarSlot::accessory1,
    AvatarSlot::accessory2, AvatarSlot::accessory3};

const char* avatarSlotName(AvatarSlot slot);
// The slot of that exact name; a name that names no slot (a capital letter included) reads as
// accessory1, as the files define it.
AvatarSlot avatarSlotFromName(std::string_view name);
// The slot of that exact name, or nothing.
std::optional<AvatarSlot> avatarSlotNamed(std::string_view name);

// Where one slot attaches on a body, in canvas pixels. The slot's name is only carried: lookups
// go by the key of the anchor map.
struct AvatarAnchorPoint {
    std::string slot;
    double x = 0;
    double y = 0;

    static AvatarAnchorPoint fromJson(const Json& json, const std::string& path = "anchor");
    Json toJson() const;
    bool operator==(const AvatarAnchorPoint&) const = default;
};

struct AvatarItem {
    std::string id;
    std::string name;
    AvatarSlot slot = AvatarSlot::accessory1;
    std::string assetPath;
    // The drawing order of the item's slot; the loader sets it from the config.
    int64_t defaultZOrder = 0;
    // When present, the item's drawing order instead of its slot's.
    std::optional<int64_t> zOrderOverride;
    double offsetX = 0;
    double offsetY = 0;
    // Slots whose items are not drawn while this one is worn.
    std::optional<std::vector<AvatarSlot>> hideSlots;
    // The item shows only where this picture is opaque.
    std::optional<std::string> pixelMaskPath;
    // Carried and written back; drawing never animates.
    bool isAnimated = false;
    std::optional<std::string> animationAssetPath;
    // The picture of the builder's item card; the item picture when none.
    std::optional<std::string> thumbnailPath;
    // Extra search words.
    std::optional<std::vector<std::string>> tags;

    AvatarItem copyWithDefaultZOrder(int64_t z) const;

    // Throws CardJsonError naming the key on a missing required key or a value of another type.
    static AvatarItem fromJson(const Json& json, const std::string& path = "item");
    // All fourteen keys, a missing value as null.
    Json toJson() const;
    bool operator==(const AvatarItem&) const = default;
};

using AvatarItemPtr = std::shared_ptr<const AvatarItem>;
// Every wearable item by id, in reading order; not changed once loaded.
using AvatarItemRegistry = OrderedStringMap<AvatarItemPtr>;
using AvatarItemRegistryPtr = std::shared_ptr<const AvatarItemRegistry>;

} // namespace zd
