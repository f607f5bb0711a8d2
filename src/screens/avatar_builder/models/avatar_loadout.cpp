/*
 * Holds the avatar's outfit as a value that is edited by copying, and converts it to and from JSON
 * objects and text. The with... methods build a new loadout from the old one; those that leave the
 * worn items alone share the same equipped map through its pointer, and the others build a fresh
 * map. Reading goes from text to a JSON object to the loadout, with a default for each missing
 * key. Slot keys and item ids are not checked against the known slots or the item registry.
 */
#include "screens/avatar_builder/models/avatar_loadout.h"

#include "models/card_json_io.h"
#include "platform/json_text.h"

namespace zd {

using cardjson::JsonFields;

const char* avatarDisplayModeName(AvatarDisplayMode mode) {
    switch (mode) {
    case AvatarDisplayMode::fullBody:
        return "fullBody";
    case AvatarDisplayMode::portrait:
        return "portrait";
    case AvatarDisplayMode::customCrop:
        return "customCrop";
    }
    // Reached only by a value outside the enumeration; it agrees with the reader below, which also
    // falls back to portrait.
    return "portrait";
}

AvatarDisplayMode avatarDisplayModeFromName(std::string_view name) {
    if (name == "fullBody") {
        return AvatarDisplayMode::fullBody;
    }
    if (name == "customCrop") {
        return AvatarDisplayMode::customCrop;
    }
    return AvatarDisplayMode::portrait;
}

AvatarCropRect AvatarCropRect::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    AvatarCropRect crop;
    // Each edge falls back on its own, giving the full width and the top 0.4 of the height. A crop
    // that holds only "right": 0.5 thus reads as 0, 0, 0.5, 0.4.
    crop.left = fields.optionalDouble("left").value_or(0);
    crop.top = fields.optionalDouble("top").value_or(0);
    crop.right = fields.optionalDouble("right").value_or(1);
    crop.bottom = fields.optionalDouble("bottom").value_or(0.4);
    return crop;
}

Json AvatarCropRect::toJson() const {
    Json out = Json::object();
    out["left"] = left;
    out["top"] = top;
    out["right"] = right;
    out["bottom"] = bottom;
    return out;
}

// Starts with an empty map and not a null pointer, because equipped(), hasEquippedItems() and the
// copying methods dereference m_equipped without a check.
AvatarLoadout::AvatarLoadout() : m_equipped(std::make_shared<const AvatarEquippedMap>()) {}

AvatarLoadout::AvatarLoadout(AvatarBodyType bodyType, AvatarEquippedMap equipped, AvatarDisplayMode displayMode,
                             std::optional<AvatarCropRect> customCrop)
    : m_bodyType(bodyType), m_equipped(std::make_shared<const AvatarEquippedMap>(std::move(equipped))),
      m_displayMode(displayMode), m_customCrop(customCrop) {}

std::optional<std::string> AvatarLoadout::getEquippedItemId(AvatarSlot slot) const {
    const std::string* id = m_equipped->find(avatarSlotName(slot));
    return id ? std::optional<std::string>(*id) : std::nullopt;
}

AvatarLoadout AvatarLoadout::withEquipped(AvatarSlot slot, const std::string& itemId) const {
    // The map is copied before the change because other loadouts may share it; writing through the
    // shared one would alter them too.
    AvatarEquippedMap map = *m_equipped;
    map.set(avatarSlotName(slot), itemId);
    return AvatarLoadout(m_bodyType, std::move(map), m_displayMode, m_customCrop);
}

AvatarLoadout AvatarLoadout::withUnequipped(AvatarSlot slot) const {
    // Copies every entry but the slot's own, which keeps the order of the rest. Taking top from
    // {hat, top, shoes} gives {hat, shoes}, and wearing a top again then puts it last.
    AvatarEquippedMap map;
    const std::string_view name = avatarSlotName(slot);
    for (const auto& [key, id] : *m_equipped) {
        if (key != name) {
            map.set(key, id);
        }
    }
    return AvatarLoadout(m_bodyType, std::move(map), m_displayMode, m_customCrop);
}

AvatarLoadout AvatarLoadout::withBodyType(AvatarBodyType bodyType) const {
    // Copying the loadout copies only the pointer to the equipped map, which is sound because that
    // map is const from construction on.
    AvatarLoadout copy = *this;
    copy.m_bodyType = bodyType;
    return copy;
}

AvatarLoadout AvatarLoadout::withDisplayMode(AvatarDisplayMode mode) const {
    AvatarLoadout copy = *this;
    copy.m_displayMode = mode;
    return copy;
}

Json AvatarLoadout::toJson() const {
    Json out = Json::object();
    out["body_type"] = avatarBodyTypeName(m_bodyType);
    Json equippedJson = Json::object();
    for (const auto& [slot, id] : *m_equipped) {
        equippedJson[slot] = id;
    }
    out["equipped"] = std::move(equippedJson);
    out["display_mode"] = avatarDisplayModeName(m_displayMode);
    out["custom_crop"] = m_customCrop ? m_customCrop->toJson() : Json(nullptr);
    return out;
}

// dump() without arguments writes compact text on one line. In nlohmann's library it throws on a
// string that is not valid UTF-8, so an id with such bytes makes this throw.
std::string AvatarLoadout::toJsonString() const { return toJson().dump(); }

AvatarLoadout AvatarLoadout::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    // A missing body_type and an unknown name both end as male, but a value that is not text
    // throws. The display mode below follows the same pattern with portrait.
    const AvatarBodyType body = avatarBodyTypeFromName(fields.optionalString("body_type").value_or("male"));
    AvatarEquippedMap equipped;
    if (const Json* map = fields.find("equipped")) {
        const std::string mapPath = fields.pathOf("equipped");
        for (const auto& [slot, id] : cardjson::readObject(*map, mapPath).items()) {
            equipped.set(slot, cardjson::readString(id, cardjson::childPath(mapPath, slot)));
        }
    }
    const AvatarDisplayMode mode =
        avatarDisplayModeFromName(fields.optionalString("display_mode").value_or("portrait"));
    std::optional<AvatarCropRect> crop;
    if (const Json* cropJson = fields.find("custom_crop")) {
        crop = AvatarCropRect::fromJson(*cropJson, fields.pathOf("custom_crop"));
    }
    return AvatarLoadout(body, std::move(equipped), mode, crop);
}

AvatarLoadout AvatarLoadout::fromJsonString(std::string_view text, const std::string& source) {
    const Json json = parseJsonText(text, source);
    // Checked here so that valid JSON of another kind, such as a list, is refused with a message
    // that names the source.
    if (!json.is_object()) {
        throw CardJsonError(source + ": the loadout is no JSON object");
    }
    return fromJson(json, source);
}

bool AvatarLoadout::operator==(const AvatarLoadout& other) const {
    // Compares the contents of the two maps. A defaulted comparison would compare the pointers,
    // and two loadouts read from the same text would then count as different.
    return m_bodyType == other.m_bodyType && *m_equipped == *other.m_equipped && m_displayMode == other.m_displayMode &&
           m_customCrop == other.m_customCrop;
}

} // namespace zd
