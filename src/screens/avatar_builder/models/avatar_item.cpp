/*
 * Maps slots to their names and back, and reads and writes anchors and wearable items as JSON. The
 * names are the file format: the same strings serve as slot values in manifests and as keys of the
 * anchor, z order and equipped maps, so renaming one breaks stored data. Required keys throw when
 * missing, while optional ones fall back to a default or stay empty. An item read here still
 * carries the drawing order of its own file until copyWithDefaultZOrder gives it another.
 */
#include "screens/avatar_builder/models/avatar_item.h"

#include "models/card_json_io.h"

namespace zd {

namespace {

using cardjson::JsonFields;

// Writes a missing text as null instead of leaving the key out, so that a written item has the
// same set of keys whatever it holds.
Json avatarOptionalText(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

} // namespace

const char* avatarSlotName(AvatarSlot slot) {
    // There is no default case, so a compiler that checks enum switches can point out a slot added
    // without a name. The return after the switch serves only a value outside the enumeration.
    switch (slot) {
    case AvatarSlot::background:
        return "background";
    case AvatarSlot::tail:
        return "tail";
    case AvatarSlot::wings:
        return "wings";
    case AvatarSlot::back:
        return "back";
    case AvatarSlot::bottom:
        return "bottom";
    case AvatarSlot::shoes:
        return "shoes";
    case AvatarSlot::top:
        return "top";
    case AvatarSlot::gloves:
        return "gloves";
    case AvatarSlot::face:
        return "face";
    case AvatarSlot::eyes:
        return "eyes";
    case AvatarSlot::mouth:
        return "mouth";
    case AvatarSlot::hair:
        return "hair";
    case AvatarSlot::hat:
        return "hat";
    case AvatarSlot::foreground:
        return "foreground";
    case AvatarSlot::accessory1:
        return "accessory1";
    case AvatarSlot::accessory2:
        return "accessory2";
    case AvatarSlot::accessory3:
        return "accessory3";
    }
    return "accessory1";
}

std::optional<AvatarSlot> avatarSlotNamed(std::string_view name) {
    // Searches kAvatarSlots, so a new slot must be added to that array as well as to the switch
    // above; otherwise it could be written by name but not read back.
    for (AvatarSlot slot : kAvatarSlots) {
        if (name == avatarSlotName(slot)) {
            return slot;
        }
    }
    return std::nullopt;
}

AvatarSlot avatarSlotFromName(std::string_view name) { return avatarSlotNamed(name).value_or(AvatarSlot::accessory1); }

AvatarAnchorPoint AvatarAnchorPoint::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    AvatarAnchorPoint anchor;
    anchor.slot = fields.requiredString("slot");
    anchor.x = cardjson::readDouble(fields.required("x"), fields.pathOf("x"));
    anchor.y = cardjson::readDouble(fields.required("y"), fields.pathOf("y"));
    return anchor;
}

Json AvatarAnchorPoint::toJson() const {
    Json out = Json::object();
    out["slot"] = slot;
    out["x"] = x;
    out["y"] = y;
    return out;
}

// Leaves this item as it is and changes only the slot's order in the copy; a zOrderOverride is
// carried over untouched.
AvatarItem AvatarItem::copyWithDefaultZOrder(int64_t z) const {
    AvatarItem copy = *this;
    copy.defaultZOrder = z;
    return copy;
}

AvatarItem AvatarItem::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    AvatarItem item;
    item.id = fields.requiredString("id");
    item.name = fields.requiredString("name");
    item.slot = avatarSlotFromName(fields.requiredString("slot"));
    item.assetPath = fields.requiredString("asset_path");
    // For items that come through the loader this value does not last: a file's 7 becomes 12 when
    // the config gives the item's slot 12.
    item.defaultZOrder = fields.optionalInt("default_z_order").value_or(0);
    item.zOrderOverride = fields.optionalInt("z_order_override");
    item.offsetX = fields.optionalDouble("offset_x").value_or(0);
    item.offsetY = fields.optionalDouble("offset_y").value_or(0);
    if (auto names = fields.optionalStringList("hide_slots")) {
        std::vector<AvatarSlot> hidden;
        hidden.reserve(names->size());
        for (const auto& name : *names) {
            // An unknown name is not dropped but becomes accessory1, so a list with "Hat" in it
            // hides accessory1 and not the hat. Repeated names stay repeated.
            hidden.push_back(avatarSlotFromName(name));
        }
        item.hideSlots = std::move(hidden);
    }
    item.pixelMaskPath = fields.optionalString("pixel_mask_path");
    item.isAnimated = fields.optionalBool("is_animated").value_or(false);
    item.animationAssetPath = fields.optionalString("animation_asset_path");
    item.thumbnailPath = fields.optionalString("thumbnail_path");
    item.tags = fields.optionalStringList("tags");
    return item;
}

Json AvatarItem::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name;
    out["slot"] = avatarSlotName(slot);
    out["asset_path"] = assetPath;
    out["default_z_order"] = defaultZOrder;
    out["z_order_override"] = zOrderOverride ? Json(*zOrderOverride) : Json(nullptr);
    out["offset_x"] = offsetX;
    out["offset_y"] = offsetY;
    // A list that is present but empty is written as [], and an absent one as null, so the two
    // remain distinct in the file.
    if (hideSlots) {
        Json names = Json::array();
        for (AvatarSlot slot : *hideSlots) {
            names.push_back(avatarSlotName(slot));
        }
        out["hide_slots"] = std::move(names);
    } else {
        out["hide_slots"] = nullptr;
    }
    out["pixel_mask_path"] = avatarOptionalText(pixelMaskPath);
    out["is_animated"] = isAnimated;
    out["animation_asset_path"] = avatarOptionalText(animationAssetPath);
    out["thumbnail_path"] = avatarOptionalText(thumbnailPath);
    out["tags"] = tags ? Json(*tags) : Json(nullptr);
    return out;
}

} // namespace zd
