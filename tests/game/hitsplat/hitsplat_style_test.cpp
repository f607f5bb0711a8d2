/*
 * Compares hitsplat looks and sides with two tables of expected results. The first asks the style
 * lookup for a type plus an optional damage type name and checks the result field by field, then
 * builds an event from the same inputs and expects the same style from it. The second feeds source
 * ids to the side lookup and then checks the side colours. Rows share no state, so their order
 * does not matter, and a scoped trace names the row that fails.
 */
#include "game/hitsplat/hitsplat_style.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

TEST(HitsplatStyle, EachTypeAndDamageTypeHasItsLook) {
    // One row holds the two inputs, then the expected fields in the order the assertions read
    // them. Colours are written alpha first, so 0xFFFF4444 is opaque with red at 0xFF and green
    // and blue at 0x44.
    struct Case {
        HitsplatType type;
        std::optional<std::string> manifest;
        uint32_t color;
        uint32_t shadow;
        std::optional<std::string> prefix;
        std::optional<std::string> suffix;
        int size;
        int weight;
        int displayMs;
    };
    using T = HitsplatType;
    // An absent prefix or suffix is an empty optional, which does not compare equal to an empty
    // string.
    const std::optional<std::string> none;
    const std::vector<Case> cases{
        {T::damage, none, 0xFFFF4444, 0xFF990000, "-", none, 18, 700, 1200},
        {T::rawDamage, none, 0xFFBB44FF, 0xFF7700BB, "-", none, 18, 700, 1200},
        {T::healing, none, 0xFF44FF44, 0xFF00AA00, "+", none, 18, 700, 1200},
        {T::blocked, none, 0xFF8888FF, 0xFF4444AA, none, none, 14, 600, 1200},
        {T::goldGain, none, 0xFFFFD700, 0xFFDAA520, "+", " Gold", 18, 900, 2800},
        {T::goldSteal, none, 0xFFFFD700, 0xFFDAA520, "+", " Stolen", 18, 900, 2800},
        {T::manaLoss, none, 0xFF2979FF, 0xFF0D2A6B, "-", none, 16, 700, 1200},
        {T::expGain, none, 0xFF4FC3F7, 0xFF0288D1, "+", " EXP", 16, 800, 1800},
        {T::levelUp, none, 0xFFFFC107, 0xFFFF6F00, none, none, 20, 900, 2600},
        // A damage number that names its damage type takes that type's colours.
        {T::damage, "slash", 0xFFBDBDBD, 0xFF616161, "-", none, 18, 700, 1200},
        {T::damage, "stab", 0xFF78909C, 0xFF455A64, "-", none, 18, 700, 1200},
        {T::damage, "crush", 0xFF8D6E63, 0xFF5D4037, "-", none, 18, 700, 1200},
        {T::damage, "fire", 0xFFFB8C00, 0xFFD84315, "-", none, 18, 700, 1200},
        {T::damage, "shock", 0xFFFDD835, 0xFFFF8F00, "-", none, 18, 700, 1200},
        {T::damage, "magic", 0xFFAB47BC, 0xFF7B1FA2, "-", none, 18, 700, 1200},
        {T::damage, "psychic", 0xFFF06292, 0xFFD81B60, "-", none, 18, 700, 1200},
        {T::damage, "void", 0xFF512DA8, 0xFF311B92, "-", none, 18, 700, 1200},
        {T::damage, "poison", 0xFF43A047, 0xFF2E7D32, "-", none, 18, 700, 1200},
        {T::damage, "physical", 0xFF9E9E9E, 0xFF616161, "-", none, 18, 700, 1200},
        // Unlisted or differently written damage types keep the plain damage red.
        {T::damage, "ice", 0xFFFF4444, 0xFF990000, "-", none, 18, 700, 1200},
        {T::damage, "Fire", 0xFFFF4444, 0xFF990000, "-", none, 18, 700, 1200},
        {T::damage, "", 0xFFFF4444, 0xFF990000, "-", none, 18, 700, 1200},
        // Only damage numbers read the damage type.
        {T::rawDamage, "fire", 0xFFBB44FF, 0xFF7700BB, "-", none, 18, 700, 1200},
        {T::healing, "poison", 0xFF44FF44, 0xFF00AA00, "+", none, 18, 700, 1200},
    };
    for (const Case& c : cases) {
        // Prints (none) for an absent manifest, so that row can be told from the one whose
        // manifest is an empty string.
        SCOPED_TRACE(std::string(hitsplatTypeName(c.type)) + " " + c.manifest.value_or("(none)"));
        const HitsplatStyle style = HitsplatStyle::forTypeWithManifest(c.type, c.manifest);
        EXPECT_EQ(style.color, c.color);
        EXPECT_EQ(style.shadowColor, c.shadow);
        EXPECT_EQ(style.prefix, c.prefix);
        EXPECT_EQ(style.suffix, c.suffix);
        EXPECT_EQ(style.fontSize, c.size);
        EXPECT_EQ(style.fontWeight, c.weight);
        EXPECT_EQ(style.displayMs, c.displayMs);
        // The event reads its look the same way.
        HitsplatEvent event({0, 0}, "u", c.type, {.value = 7, .manifest = c.manifest});
        // The fields were compared one by one above, so a mismatch only here points to the event
        // and not to the lookup.
        EXPECT_EQ(event.style(), style);
    }
}

TEST(HitsplatStyle, TheSourcesSideIsToldByTheStartOfItsIdBeforeWhatItContains) {
    struct Case {
        std::optional<std::string> id;
        std::optional<Player> side;
    };
    // The order of the checks matters for ids that name both players. player2_copy_of_player1
    // starts with player2 and yields player2. unit_player2_player1 starts with neither, and then
    // player1 wins although player2 stands earlier in the text. Case counts, so Player1_knight has
    // no side.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"player1_knight_3", Player::player1},
        {"player2_knight_3", Player::player2},
        {"player2_copy_of_player1", Player::player2},
        {"player1_copy_of_player2", Player::player1},
        {"unit_player1_x", Player::player1},
        {"unit_player2_x", Player::player2},
        {"unit_player2_player1", Player::player1},
        {"neutral_golem", std::nullopt},
        {"Player1_knight", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.value_or("(none)"));
        EXPECT_EQ(hitsplatSourceSide(c.id), c.side);
    }
    EXPECT_EQ(hitsplatSideColor(Player::player1), 0xFF2196F3u);
    EXPECT_EQ(hitsplatSideColor(Player::player2), 0xFFF44336u);
    // A third side has no colour; the caller gets an empty optional and not a default.
    EXPECT_EQ(hitsplatSideColor(Player::player3), std::nullopt);
}

} // namespace
} // namespace zd
