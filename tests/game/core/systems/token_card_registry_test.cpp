/*
 * Fills a TokenCardRegistry with a mixed list and checks which cards can be found by id and what
 * is logged for a hit and a miss.
 */
#include "game/core/systems/token_card_registry.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

CardModelPtr card(std::string id, std::string rarity, std::string name = "Card") {
    auto model = std::make_shared<CardModel>();
    model->id = std::move(id);
    model->rarity = std::move(rarity);
    model->name = std::move(name);
    return model;
}

TEST(TokenCardRegistryTest, FindsRegisteredTokensAndLogsMisses) {
    std::vector<std::string> lines;
    TokenCardRegistry registry([&lines](const std::string& line) { lines.push_back(line); });
    // The list holds a card of another rarity and a null pointer, which must both be passed over,
    // and token_imp twice.
    registry.registerTokenCards({card("token_imp", "token", "Imp"), card("knight", "common"), nullptr,
                                 card("token_wall", "token"), card("token_imp", "token", "Greater Imp")});

    const auto lookup = registry.lookup();
    const auto imp = lookup("token_imp");
    ASSERT_TRUE(imp);
    EXPECT_EQ(imp->name, "Greater Imp") << "a later card of the same id replaces the earlier one";
    EXPECT_EQ(lines, (std::vector<std::string>{"[BattleAbility] Found token card: token_imp"}));

    // Cleared so that only the miss is compared. It logs two lines, and the replaced token_imp is
    // listed once.
    lines.clear();
    EXPECT_FALSE(registry.getTokenCard("knight")) << "only token cards are registered";
    EXPECT_EQ(lines, (std::vector<std::string>{"[BattleAbility] Token card not found: knight",
                                               "[BattleAbility] Available tokens: token_imp, token_wall"}));

    // With no callback and nothing registered, a lookup simply returns null.
    TokenCardRegistry quiet;
    EXPECT_FALSE(quiet.getTokenCard("token_imp"));
}

} // namespace
} // namespace zd
