/*
 * Turns the avatar canvas description into JSON and back, and answers two lookups on it: the body
 * for a type and the drawing order for a slot. Reading is nested: the config hands each body
 * element to the body reader, which hands each anchor on, and the path passed along grows so that
 * an error can name the place. A failure leaves by exception and the half-filled local record goes
 * with it. The anchors and the z orders are keyed by slot name as text, so a lookup by slot goes
 * through avatarSlotName first.
 */
#include "screens/avatar_builder/models/avatar_config.h"

#include "models/card_json_io.h"
#include "models/json_integer_literal.h"

namespace zd {

using cardjson::JsonFields;

const char* avatarBodyTypeName(AvatarBodyType type) { return type == AvatarBodyType::female ? "female" : "male"; }

AvatarBodyType avatarBodyTypeFromName(std::string_view name) {
    // The match is exact, so "Female" reads as male just as "robot" does.
    return name == "female" ? AvatarBodyType::female : AvatarBodyType::male;
}

AvatarBodyConfig AvatarBodyConfig::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    AvatarBodyConfig body;
    body.bodyType = avatarBodyTypeFromName(fields.requiredString("body_type"));
    body.assetPath = fields.requiredString("asset_path");
    const std::string anchorsPath = fields.pathOf("anchors");
    // Keys are stored without a check against the known slots: a misspelt one is kept and written
    // back, but anchorFor cannot reach it.
    for (const auto& [slot, anchor] : cardjson::readObject(fields.required("anchors"), anchorsPath).items()) {
        body.anchors.set(slot, AvatarAnchorPoint::fromJson(anchor, cardjson::childPath(anchorsPath, slot)));
    }
    return body;
}

Json AvatarBodyConfig::toJson() const {
    Json out = Json::object();
    out["body_type"] = avatarBodyTypeName(bodyType);
    out["asset_path"] = assetPath;
    Json anchorsJson = Json::object();
    for (const auto& [slot, anchor] : anchors) {
        anchorsJson[slot] = anchor.toJson();
    }
    out["anchors"] = std::move(anchorsJson);
    return out;
}

const AvatarBodyConfig* AvatarConfig::getBodyConfig(AvatarBodyType type) const {
    for (const auto& body : bodyTypes) {
        if (body.bodyType == type) {
            return &body;
        }
    }
    // The pointer leads into bodyTypes, so it holds only while this config lives and the vector is
    // unchanged. With a single female body, asking for male gives the female one.
    return bodyTypes.empty() ? nullptr : &bodyTypes.front();
}

int64_t AvatarConfig::getDefaultZOrder(AvatarSlot slot) const {
    const int64_t* z = defaultSlotZOrder.find(avatarSlotName(slot));
    return z ? *z : 0;
}

AvatarConfig AvatarConfig::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    AvatarConfig config;
    // The fallbacks here and for the portrait fraction repeat the member defaults in the header;
    // change them together, or a file that omits a key would differ from the built-in config.
    config.canvasWidth = fields.optionalInt("canvas_width").value_or(512);
    config.canvasHeight = fields.optionalInt("canvas_height").value_or(1024);
    const std::string bodiesPath = fields.pathOf("body_types");
    const Json& bodies = fields.required("body_types");
    if (!bodies.is_array()) {
        cardjson::failType(bodiesPath, "array", bodies);
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        config.bodyTypes.push_back(AvatarBodyConfig::fromJson(bodies[i], cardjson::elementPath(bodiesPath, i)));
    }
    const std::string zPath = fields.pathOf("default_slot_z_order");
    for (const auto& [slot, z] : cardjson::readObject(fields.required("default_slot_z_order"), zPath).items()) {
        config.defaultSlotZOrder.set(slot, cardjson::readIntegerLiteral(z, cardjson::childPath(zPath, slot)));
    }
    config.portraitCropFraction = fields.optionalDouble("portrait_crop_fraction").value_or(0.4);
    return config;
}

Json AvatarConfig::toJson() const {
    Json out = Json::object();
    out["canvas_width"] = canvasWidth;
    out["canvas_height"] = canvasHeight;
    Json bodies = Json::array();
    for (const auto& body : bodyTypes) {
        bodies.push_back(body.toJson());
    }
    out["body_types"] = std::move(bodies);
    Json z = Json::object();
    for (const auto& [slot, order] : defaultSlotZOrder) {
        z[slot] = order;
    }
    out["default_slot_z_order"] = std::move(z);
    out["portrait_crop_fraction"] = portraitCropFraction;
    return out;
}

AvatarConfigPtr defaultAvatarConfig() { return std::make_shared<const AvatarConfig>(); }

} // namespace zd
