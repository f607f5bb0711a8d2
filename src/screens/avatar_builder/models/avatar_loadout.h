#pragma once

// The player's avatar: the body, the worn items by slot and how the avatar is framed. Stored as
// JSON text under the preference "avatar_loadout" and sent to a networked peer as its JSON
// object. A loadout never changes: every edit makes a new one.

#include "screens/avatar_builder/models/avatar_config.h"
#include "screens/avatar_builder/models/avatar_item.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

enum class AvatarDisplayMode { fullBody, portrait, customCrop };

const char* avatarDisplayModeName(AvatarDisplayMode mode);
// A name that names no mode (another case included) reads as portrait.
AvatarDisplayMode avatarDisplayModeFromName(std::string_view name);

// A crop of the canvas as fractions: left and right of its width, top and bottom of its height.
struct AvatarCropRect {
    double left = 0;
    double top = 0;
    double right = 1;
    double bottom = 0.4;

    static AvatarCropRect fromJson(const Json& json, const std::string& path = "custom_crop");
    Json toJson() const;
    bool operator==(const AvatarCropRect&) const = default;
};

using AvatarEquippedMap = OrderedStringMap<std::string>;

class AvatarLoadout {
public:
    // Male, nothing worn, portrait, no crop.
    AvatarLoadout();
    AvatarLoadout(AvatarBodyType bodyType, AvatarEquippedMap equipped, AvatarDisplayMode displayMode,
                  std::optional<AvatarCropRect> customCrop);

    AvatarBodyType bodyType() const { return m_bodyType; }
    // Slot name to item id, in insertion order. A stored loadout may hold keys that name no slot
    // and ids no item has: they are kept and written back.
    const AvatarEquippedMap& equipped() const { return *m_equipped; }
    AvatarDisplayMode displayMode() const { return m_displayMode; }
    const std::optional<AvatarCropRect>& customCrop() const { return m_customCrop; }

    bool hasEquippedItems() const { return !m_equipped->empty(); }
    std::optional<std::string> getEquippedItemId(AvatarSlot slot) const;

    // A copy whose map sets the slot's id; a slot already worn keeps its place, a new one goes last.
    AvatarLoadout withEquipped(AvatarSlot slot, const std::string& itemId) const;
    // A copy whose map lacks the slot (the same content when it was empty).
    AvatarLoadout withUnequipped(AvatarSlot slot) const;
    AvatarLoadout withBodyType(AvatarBodyType bodyType) const;
    AvatarLoadout withDisplayMode(AvatarDisplayMode mode) const;

    Json toJson() const;
    std::string toJsonString() const;
    // Throws CardJsonError on a value of a type the format does not allow.
    static AvatarLoadout fromJson(const Json& json, const std::string& path = "avatar_loadout");
    // Throws when the text is no JSON object, or as fromJson.
    static AvatarLoadout fromJsonString(std::string_view text, const std::string& source = "avatar_loadout");

    bool operator==(const AvatarLoadout& other) const;

private:
    AvatarBodyType m_bodyType = AvatarBodyType::male;
    // Shared between copies that do not change it; nobody alters it after construction.
    std::shared_ptr<const AvatarEquippedMap> m_equipped;
    AvatarDisplayMode m_displayMode = AvatarDisplayMode::portrait;
    std::optional<AvatarCropRect> m_customCrop;
};

using AvatarLoadoutPtr = std::shared_ptr<const AvatarLoadout>;

} // namespace zd
