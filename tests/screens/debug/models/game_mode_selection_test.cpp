#include "screens/debug/models/game_mode_selection.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(GameModeSelection, TextFormNamesTheDeckTheOpponentAndTheSide) {
    GameModeSelection named;
    named.deckId = 4;
    named.deckName = "Ember Vanguard";
    named.aiPersonalityId = "tactician";
    named.aiName = "Vessa";
    named.side = PlayerSide::sun;
    GameModeSelection unnamed;
    // A saved deck or a personality chosen by id alone still prints by its name, which is absent.
    unnamed.deckId = 9;
    unnamed.aiPersonalityId = "brute";
    const std::vector<std::pair<GameModeSelection, std::string>> cases{
        {GameModeSelection{}, "GameModeSelection(deck: random, ai: random, side: random)"},
        {named, "GameModeSelection(deck: Ember Vanguard, ai: Vessa, side: sun)"},
        {unnamed, "GameModeSelection(deck: random, ai: random, side: random)"},
    };
    for (const auto& [selection, text] : cases) {
        EXPECT_EQ(selection.toString(), text);
    }
    GameModeSelection moon;
    moon.side = PlayerSide::moon;
    EXPECT_EQ(moon.toString(), "GameModeSelection(deck: random, ai: random, side: moon)");
}

} // namespace
} // namespace zd
