/*
 * Checks how the avatar records travel between JSON text and values: the loadout a player saves,
 * the items of the catalogue and the canvas configuration. Reading is lenient about missing keys
 * and, for the named values tested here, about unknown names, which fall back to defaults, but a
 * loadout with a value of the wrong type throws. Writing is checked for its exact keys and order,
 * and reading the result back must give an equal record. The loadout's edits are covered as well:
 * they return new values and leave the source alone.
 */
#include "screens/avatar_builder/models/avatar_config.h"
#include "screens/avatar_builder/models/avatar_item.h"
#include "screens/avatar_builder/models/avatar_loadout.h"

#include "platform/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zd {
namespace {

Json avatarRecordsJson(const std::string& text) { return parseJsonText(text, "test"); }

TEST(AvatarLoadoutJson, EmptyObjectReadsAsTheDefaultAndWritesFourKeys) {
    const AvatarLoadout loadout = AvatarLoadout::fromJsonString("{}");
    EXPECT_EQ(loadout.bodyType(), AvatarBodyType::male);
    EXPECT_FALSE(loadout.hasEquippedItems());
    EXPECT_EQ(loadout.displayMode(), AvatarDisplayMode::portrait);
    EXPECT_FALSE(loadout.customCrop().has_value());
    // Compared as text, so the order of the keys is fixed too, and an absent crop is written as
    // null instead of being left out.
    EXPECT_EQ(loadout.toJsonString(),
              R"({"body_type":"male","equipped":{},"display_mode":"portrait","custom_crop":null})");
    EXPECT_EQ(loadout, AvatarLoadout());
}

// Names are matched with their case: "fullBody" is a mode, "fullbody" is not and reads as
// portrait, just as "Female" reads as male. A null display mode counts as missing and does not
// throw.
TEST(AvatarLoadoutJson, NamesThatNameNoValueFallBack) {
    struct Case {
        const char* text;
        AvatarBodyType body;
        AvatarDisplayMode mode;
    };
    const Case cases[] = {
        {R"({"display_mode": "fullbody"})", AvatarBodyType::male, AvatarDisplayMode::portrait},
        {R"({"display_mode": "fullBody"})", AvatarBodyType::male, AvatarDisplayMode::fullBody},
        {R"({"display_mode": "customCrop", "body_type": "female"})", AvatarBodyType::female,
         AvatarDisplayMode::customCrop},
        {R"({"body_type": "robot", "display_mode": null})", AvatarBodyType::male, AvatarDisplayMode::portrait},
        {R"({"body_type": "Female"})", AvatarBodyType::male, AvatarDisplayMode::portrait},
    };
    for (const auto& c : cases) {
        const AvatarLoadout loadout = AvatarLoadout::fromJsonString(c.text);
        EXPECT_EQ(loadout.bodyType(), c.body) << c.text;
        EXPECT_EQ(loadout.displayMode(), c.mode) << c.text;
    }
}

TEST(AvatarLoadoutJson, CropKeysDefaultAndUnknownEntriesSurviveARoundTrip) {
    const AvatarLoadout empty = AvatarLoadout::fromJsonString(R"({"custom_crop": {}})");
    ASSERT_TRUE(empty.customCrop());
    // A crop object without keys is still a crop, unlike null: it spans the full width and the top
    // 0.4 of the height.
    EXPECT_EQ(*empty.customCrop(), (AvatarCropRect{0, 0, 1, 0.4}));
    // "cape" names no slot, yet the entry is kept under its own key, so loading and saving again
    // does not lose it. The text must come back character for character, including 0.0 with its
    // decimal.
    const std::string text =
        R"({"body_type":"female","equipped":{"cape":"no_such","hair":"hair_short_crop"},"display_mode":"customCrop","custom_crop":{"left":0.25,"top":0.0,"right":0.75,"bottom":0.5}})";
    const AvatarLoadout loadout = AvatarLoadout::fromJsonString(text);
    EXPECT_EQ(loadout.toJsonString(), text);
    EXPECT_EQ(loadout.getEquippedItemId(AvatarSlot::hair), "hair_short_crop");
    EXPECT_FALSE(loadout.getEquippedItemId(AvatarSlot::hat));
}

TEST(AvatarLoadoutJson, ValuesOfTheWrongTypeMakeTheLoadoutUnreadable) {
    // The wrong type is an error at every depth: a number as the mode, a list as the equipped map,
    // a number as an item id, a string as a crop edge. So is text whose top level is no object, or
    // that is no JSON at all.
    for (const char* text : {R"({"display_mode": 2})", R"({"equipped": []})", R"({"equipped": {"hair": 1}})",
                             R"({"custom_crop": {"left": "0"}})", R"({"body_type": 1})", "[]", "3", "nope"}) {
        EXPECT_ANY_THROW(AvatarLoadout::fromJsonString(text)) << text;
    }
}

TEST(AvatarLoadoutCopies, EditsMakeNewLoadoutsAndKeepTheOrder) {
    const AvatarLoadout start;
    // Putting "c" on the hat slot replaces "a" where it stands, so the hat stays first and there
    // are two entries, not three.
    const AvatarLoadout dressed =
        start.withEquipped(AvatarSlot::hat, "a").withEquipped(AvatarSlot::hair, "b").withEquipped(AvatarSlot::hat, "c");
    ASSERT_EQ(dressed.equipped().size(), 2u);
    EXPECT_EQ(dressed.equipped().entries()[0], (std::pair<std::string, std::string>{"hat", "c"}));
    EXPECT_EQ(dressed.equipped().entries()[1], (std::pair<std::string, std::string>{"hair", "b"}));
    EXPECT_FALSE(start.hasEquippedItems());

    const AvatarLoadout off = dressed.withUnequipped(AvatarSlot::hat);
    EXPECT_FALSE(off.getEquippedItemId(AvatarSlot::hat));
    EXPECT_EQ(off.getEquippedItemId(AvatarSlot::hair), "b");
    EXPECT_EQ(dressed.getEquippedItemId(AvatarSlot::hat), "c");
    // Taking off a slot that wears nothing is no error and gives an equal loadout.
    EXPECT_EQ(off.withUnequipped(AvatarSlot::tail), off);

    const AvatarLoadout framed =
        dressed.withBodyType(AvatarBodyType::female).withDisplayMode(AvatarDisplayMode::fullBody);
    EXPECT_EQ(framed.bodyType(), AvatarBodyType::female);
    EXPECT_EQ(framed.displayMode(), AvatarDisplayMode::fullBody);
    // Compares addresses: changing the body or the mode does not copy the equipped map, which is
    // sound as long as no loadout alters a map in place.
    EXPECT_EQ(&framed.equipped(), &dressed.equipped()) << "copies that keep the map share it";
}

TEST(AvatarItemJson, ReadsEveryKeyAndWritesFourteen) {
    const AvatarItem item = AvatarItem::fromJson(avatarRecordsJson(
        R"({"id": "hood", "name": "Hood", "slot": "hat", "asset_path": "a.png", "default_z_order": 5.9,
            "z_order_override": -3.7, "offset_x": null, "hide_slots": ["hair", "cape", "Hat"],
            "pixel_mask_path": "m.png", "is_animated": true, "tags": ["cloth"]})"));
    EXPECT_EQ(item.slot, AvatarSlot::hat);
    // Fractions are cut toward zero: 5.9 gives 5, and -3.7 gives -3 where rounding down would give
    // -4.
    EXPECT_EQ(item.defaultZOrder, 5);
    EXPECT_EQ(item.zOrderOverride, -3);
    EXPECT_EQ(item.offsetX, 0);
    EXPECT_EQ(item.offsetY, 0);
    // "cape" and "Hat" are no exact slot names, so each becomes accessory1. The duplicate is kept,
    // and the list stays as long as the input.
    EXPECT_EQ(*item.hideSlots,
              (std::vector<AvatarSlot>{AvatarSlot::hair, AvatarSlot::accessory1, AvatarSlot::accessory1}));
    EXPECT_TRUE(item.isAnimated);
    const Json written = item.toJson();
    std::vector<std::string> keys;
    // The input has eleven keys; offset_y, animation_asset_path and thumbnail_path are added on
    // writing. The expected order is not alphabetical, so Json has to keep the order of insertion.
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "slot", "asset_path", "default_z_order", "z_order_override",
                                              "offset_x", "offset_y", "hide_slots", "pixel_mask_path", "is_animated",
                                              "animation_asset_path", "thumbnail_path", "tags"}));
    EXPECT_TRUE(written["thumbnail_path"].is_null());
    EXPECT_EQ(AvatarItem::fromJson(written), item);
}

TEST(AvatarItemJson, SlotNamesAreExact) {
    // Any unknown name reads as accessory1 without a signal to the caller, so a misspelt slot
    // cannot be told from a real accessory1. The loop below checks that every slot survives the
    // way to its name and back.
    EXPECT_EQ(avatarSlotFromName("Hair"), AvatarSlot::accessory1);
    EXPECT_EQ(avatarSlotFromName("cape"), AvatarSlot::accessory1);
    for (AvatarSlot slot : kAvatarSlots) {
        EXPECT_EQ(avatarSlotFromName(avatarSlotName(slot)), slot);
    }
}

TEST(AvatarConfigJson, ReadsTheCanvasAndFindsBodies) {
    const AvatarConfig config = AvatarConfig::fromJson(avatarRecordsJson(
        R"({"canvas_width": 600.9, "canvas_height": null, "portrait_crop_fraction": 0.5,
            "body_types": [{"body_type": "male", "asset_path": "m.png",
                            "anchors": {"hat": {"slot": "hat", "x": 10, "y": 20.5}}}],
            "default_slot_z_order": {"hat": 90, "background": -40}})"));
    // 600.9 is cut to 600, while the null height takes the default of 1024.
    EXPECT_EQ(config.canvasWidth, 600);
    EXPECT_EQ(config.canvasHeight, 1024);
    EXPECT_EQ(config.portraitCropFraction, 0.5);
    EXPECT_EQ(config.getDefaultZOrder(AvatarSlot::background), -40);
    // The tail is not in the map, and a slot without an entry gets 0.
    EXPECT_EQ(config.getDefaultZOrder(AvatarSlot::tail), 0);
    const AvatarBodyConfig* female = config.getBodyConfig(AvatarBodyType::female);
    ASSERT_NE(female, nullptr);
    EXPECT_EQ(female->bodyType, AvatarBodyType::male) << "a missing body falls back to the first";
    ASSERT_NE(female->anchorFor(AvatarSlot::hat), nullptr);
    EXPECT_EQ(female->anchorFor(AvatarSlot::hat)->y, 20.5);
    EXPECT_EQ(AvatarConfig::fromJson(config.toJson()), config);
    // The fallback needs at least one body to fall back to; an empty configuration returns null,
    // so callers have to check.
    EXPECT_EQ(AvatarConfig().getBodyConfig(AvatarBodyType::male), nullptr);
}

} // namespace
} // namespace zd
