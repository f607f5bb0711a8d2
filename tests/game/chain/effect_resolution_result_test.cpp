/*
 * Checks the result object that an effect hands back and the ordered map it may carry. A success
 * has a message and optional data, while a fizzle has a prefixed reason and no data. The last test
 * fills a map with many kinds of value and compares its printed form.
 */
#include "game/chain/effect_resolution_result.h"

#include "game/core/models/unit_on_board.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(EffectResolutionResultTest, SuccessKeepsMessageAndData) {
    auto plain = EffectResolutionResult::succeeded("Drew 2 cards");
    EXPECT_TRUE(plain.success);
    EXPECT_EQ(plain.message, "Drew 2 cards");
    EXPECT_FALSE(plain.data.has_value());
    EXPECT_EQ(plain.dataValue("drawn"), nullptr);

    auto withData =
        EffectResolutionResult::succeeded("Reduced", ContextMap{{"reduceDamage", int64_t{0}}, {"preventDamage", true}});
    // A stored zero must be found and not taken for missing, so the lookup returns a pointer, and
    // null means absent.
    ASSERT_NE(withData.dataValue("reduceDamage"), nullptr);
    EXPECT_EQ(std::get<int64_t>(*withData.dataValue("reduceDamage")), 0);
    EXPECT_EQ(contextGet<bool>(*withData.data, "preventDamage"), &std::get<bool>(*withData.dataValue("preventDamage")));
    // A key that exists with another type also gives null, so asking with the wrong type is not an
    // error.
    EXPECT_EQ(contextGet<std::string>(*withData.data, "preventDamage"), nullptr);
}

TEST(EffectResolutionResultTest, FizzleNamesItsReasonAndHasNoData) {
    auto result = EffectResolutionResult::fizzled("Source unit no longer on field");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "Effect fizzled: Source unit no longer on field");
    EXPECT_FALSE(result.data.has_value());
}

TEST(ContextMapTest, PrintsInWrittenOrder) {
    auto card = std::make_shared<CardModel>();
    card->id = "mirror_ward";
    auto unit = std::make_shared<UnitOnBoard>(card, "unit_3", Player::player1, Position(1, 2));
    ContextMap map;
    map.set("killed", true);
    map.set("damage", int64_t{4});
    // A key set to an empty value still appears in the printed map, as null.
    map.set("damage_type", std::monostate{});
    map.set("ratio", 0.5);
    map.set("cards", std::vector<std::string>{"A", "B"});
    map.set("caster", Player::player2);
    map.set("trapPosition", Position(5, 6));
    map.set("defender", unit);
    map.set("spell", CardModelPtr(card));
    map.set("raw", Json{{"amount", 2}});
    map.set("trapId", std::string("trap_9"));
    EXPECT_EQ(toString(map), "{killed: true, damage: 4, damage_type: null, ratio: 0.5, cards: [A, B], caster: "
                             "Player.player2, trapPosition: Position(5, 6), defender: UnitOnBoard(unit_3), spell: "
                             "CardModel(mirror_ward), raw: {\"amount\":2}, trapId: trap_9}");
    EXPECT_EQ(toString(ContextMap{}), "{}");
}

} // namespace
} // namespace zd
