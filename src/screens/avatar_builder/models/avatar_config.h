#pragma once

// The avatar canvas: its size, the base body pictures with the anchor of every slot, the drawing
// order of the slots and the part of the canvas a portrait shows. Read once from the avatar
// config file; the built-in default stands in whenever that file cannot be read.

#include "screens/avatar_builder/models/avatar_item.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

enum class AvatarBodyType { male, female };

const char* avatarBodyTypeName(AvatarBodyType type);
// A name that names no body type reads as male.
AvatarBodyType avatarBodyTypeFromName(std::string_view name);

struct AvatarBodyConfig {
    AvatarBodyType bodyType = AvatarBodyType::male;
    // The base body picture, drawn at the canvas origin.
    std::string assetPath;
    // Where each slot attaches on this body, by slot name.
    OrderedStringMap<AvatarAnchorPoint> anchors;

    const AvatarAnchorPoint* anchorFor(AvatarSlot slot) const { return anchors.find(avatarSlotName(slot)); }

    static AvatarBodyConfig fromJson(const Json& json, const std::string& path = "body");
    Json toJson() const;
    bool operator==(const AvatarBodyConfig&) const = default;
};

struct AvatarConfig {
    int64_t canvasWidth = 512;
    int64_t canvasHeight = 1024;
    std::vector<AvatarBodyConfig> bodyTypes;
    // Higher is drawn later (on top); a slot the map lacks has 0.
    OrderedStringMap<int64_t> defaultSlotZOrder;
    // The part of the canvas height, from the top, that the portrait shows.
    double portraitCropFraction = 0.4;

    // The first body of that type; the first body of any type when none is; nothing without bodies.
    const AvatarBodyConfig* getBodyConfig(AvatarBodyType type) const;
    int64_t getDefaultZOrder(AvatarSlot slot) const;

    // Throws CardJsonError naming the key on a missing required key or a value of another type
    // (a z order written with a fraction, even 5.0, included).
    static AvatarConfig fromJson(const Json& json, const std::string& path = "avatar_config");
    Json toJson() const;
    bool operator==(const AvatarConfig&) const = default;
};

using AvatarConfigPtr = std::shared_ptr<const AvatarConfig>;

// Canvas 512 x 1024, no body types, no z orders, portrait fraction 0.4.
AvatarConfigPtr defaultAvatarConfig();

} // namespace zd
