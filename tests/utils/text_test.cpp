#include "utils/text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace zd {
namespace {

// containsAnyLowered answers as containsAny over the lowered text, with or without capitals in it.
TEST(TextTest, ContainsAnyLoweredReadsTheTextInSmallLetters) {
    struct Case {
        std::string_view text;
        bool expected;
    };
    const Case cases[] = {
        {"heal_target", true},  // no capitals: searched as it is
        {"Restore_HP", true},   // capitals lowered before the search
        {"SELF_HEAL", true},    // the word at the end, all capitals
        {"deal_damage", false}, // none of the words
        {"HE", false},          // shorter than every word
        {"", false},            // empty text
        {"\xc3\x89HEAL", true}, // UTF-8 bytes stay as they are, the ASCII letters are lowered
    };
    for (const Case& c : cases) {
        EXPECT_EQ(containsAnyLowered(c.text, {"heal", "restore_hp"}), c.expected) << c.text;
        EXPECT_EQ(containsAnyLowered(c.text, {"heal", "restore_hp"}),
                  containsAny(lowerCase(c.text), {"heal", "restore_hp"}))
            << c.text;
    }
    EXPECT_FALSE(containsAnyLowered("Heal", {})) << "no words";
    EXPECT_TRUE(containsAnyLowered("Heal", {""})) << "an empty word is in every text";
}

} // namespace
} // namespace zd
