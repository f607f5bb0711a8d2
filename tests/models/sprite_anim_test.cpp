/*
 * Tests how SpriteAnim reads its JSON and picks the frame for a point in time, and how the AI
 * enums are read from strings. The anim helper parses a literal and reports a failure when no
 * animation comes of it, so the tests can work on the value directly.
 */
#include "models/ai_enums.h"
#include "models/sprite_anim.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zd {
namespace {

SpriteAnim anim(const char* json) {
    auto read = SpriteAnim::fromJson(Json::parse(json));
    EXPECT_TRUE(read.has_value()) << json;
    return read.value_or(SpriteAnim{});
}

TEST(SpriteAnim, ReadsOnlyWithFramesToShow) {
    EXPECT_FALSE(SpriteAnim::fromJson(Json(nullptr)));
    EXPECT_FALSE(SpriteAnim::fromJson(Json::parse(R"({"frames": 4})")));
    EXPECT_FALSE(SpriteAnim::fromJson(Json::parse(R"({"sheet": "", "framePaths": []})")));
    // The count 10.9 is cut to 10, and the absent frameMs and loop take their defaults.
    const SpriteAnim sheet = anim(R"({"sheet": "assets/a.png", "frames": 10.9, "cols": 4})");
    EXPECT_EQ(sheet.frames, 10);
    EXPECT_EQ(sheet.frameMs, 120);
    EXPECT_TRUE(sheet.loop);
    // Compared as text, so the order of the keys counts as well.
    EXPECT_EQ(sheet.toJson().dump(), R"({"sheet":"assets/a.png","frames":10,"cols":4,"frameMs":120,"loop":true})");
    EXPECT_EQ(SpriteAnim::fromJson(sheet.toJson()), sheet);
    EXPECT_THROW(SpriteAnim::fromJson(Json::parse(R"({"framePaths": ["a", 2]})")), CardJsonError);
    EXPECT_THROW(SpriteAnim::fromJson(Json::parse(R"({"sheet": "a", "loop": "no"})")), CardJsonError);
}

TEST(SpriteAnim, CountRowsAndFrames) {
    // Ten frames in four columns fill two rows and part of a third.
    EXPECT_EQ(anim(R"({"sheet": "a", "frames": 10, "cols": 4})").rows(), 3);
    EXPECT_EQ(anim(R"({"sheet": "a", "frames": 10, "cols": 0})").rows(), 1);
    const SpriteAnim list = anim(R"({"framePaths": ["a", "b", "c"], "frames": 8})");
    // The number of paths decides, not the 8 given as frames.
    EXPECT_EQ(list.count(), 3);
    EXPECT_TRUE(list.isFrameList());
    EXPECT_EQ(anim(R"({"sheet": "a", "frames": 0})").count(), 1);

    const SpriteAnim looping = anim(R"({"sheet": "a", "frames": 4, "frameMs": 100})");
    // 0.45 s at 100 ms a frame is step 4, which wraps to frame 0 in a loop of four; played once,
    // it stays at frame 3.
    EXPECT_EQ(looping.frameAt(0.45), 0);
    EXPECT_EQ(looping.frameAt(0.25), 2);
    const SpriteAnim once = anim(R"({"sheet": "a", "frames": 4, "frameMs": 100, "loop": false})");
    EXPECT_EQ(once.frameAt(0.45), 3);
    EXPECT_EQ(once.frameAt(10), 3);
    // A time far beyond the integer types must still give the last frame.
    EXPECT_EQ(once.frameAt(1e300), 3);
    EXPECT_EQ(anim(R"({"sheet": "a", "frames": 4, "frameMs": 0})").frameAt(1), 0);
}

TEST(AiEnums, FromStringIsExactWithFallbacks) {
    EXPECT_EQ(AIRoleExtension::fromString("Support"), AIRole::attacker);
    EXPECT_EQ(AIRoleExtension::fromString("support"), AIRole::support);
    EXPECT_EQ(AIRoleExtension::fromString("consumable"), AIRole::consumable);
    EXPECT_EQ(AIMovementStyleExtension::fromString("stationary"), AIMovementStyle::stationary);
    EXPECT_EQ(AIMovementStyleExtension::fromString(""), AIMovementStyle::aggressive);
    EXPECT_EQ(AICastTimingExtension::fromString("whenever"), AICastTiming::any);
    EXPECT_EQ(AICastTimingExtension::fromString("emergency"), AICastTiming::emergency);
    EXPECT_EQ(AICastTimingExtension::name(AICastTiming::midgame), "midgame");
}

} // namespace
} // namespace zd
