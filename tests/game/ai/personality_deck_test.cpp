// The deck a computer personality plays when its side brings none: the catalogue deck of its id.

#include "game/ai/personality_deck.h"

#include "game/ai/ai_personality.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::castleUnitCard;
using test::heroUnitCard;
using test::plainCard;

AIPersonalityPtr personalityOf(const std::string& id) {
    AIPersonality personality = AIPersonality::defaultPersonality();
    personality.id = id;
    return std::make_shared<const AIPersonality>(std::move(personality));
}

AiDeck deckOf(const std::string& id, const std::string& personality, const std::string& champion) {
    AiDeck deck;
    deck.id = id;
    deck.personality = personality;
    deck.champion = champion;
    deck.castle = "keep";
    deck.relic = "crown";
    deck.cards.set("ghoul", 3);
    deck.cards.set("missing", 2);
    deck.cards.set("ghost", 1);
    return deck;
}

struct Fixture {
    CardModelPtr warden = heroUnitCard("warden");
    CardModelPtr keep = castleUnitCard("keep");
    CardModelPtr crown = test::namedCard("crown", "relic");
    CardModelPtr ghoul = plainCard("ghoul");
    CardModelPtr ghost = plainCard("ghost");
    std::vector<CardModelPtr> pool{warden, keep, crown, ghoul, ghost};
    InsertionOrderedMap<AiDeck> catalog;

    Fixture() {
        catalog.set("world_duel", deckOf("world_duel", "death", "warden"));
        catalog.set("death", deckOf("death", "death", "warden"));
        catalog.set("eris", deckOf("eris", "someone_else", "warden"));
        catalog.set("judgement", deckOf("judgement", "judgement", "nobody"));
    }
};

TEST(PersonalityDeck, IsTheCatalogueDeckOfItsIdThatNamesIt) {
    const Fixture f;
    const std::optional<SideCardSelection> death = personalityDeck("death", f.catalog, f.pool);
    ASSERT_TRUE(death.has_value());
    EXPECT_EQ(death->champion, f.warden);
    EXPECT_EQ(death->castle, f.keep);
    EXPECT_EQ(death->relic, f.crown);
    // Each entry its count of times, in file order; a card the pool lacks is left out.
    EXPECT_EQ(death->deckCards, (std::vector<CardModelPtr>{f.ghoul, f.ghoul, f.ghoul, f.ghost}));

    // No deck of the id; a deck of the id that names another personality; a deck whose champion
    // the pool lacks; a deck of the id that names it but none of whose cards the pool holds.
    EXPECT_FALSE(personalityDeck("temperance", f.catalog, f.pool).has_value());
    EXPECT_FALSE(personalityDeck("eris", f.catalog, f.pool).has_value());
    EXPECT_FALSE(personalityDeck("judgement", f.catalog, f.pool).has_value());
    EXPECT_FALSE(personalityDeck("death", f.catalog, {f.warden, f.keep}).has_value());
}

TEST(PersonalityDeck, GoesToEveryComputerSideThatBringsNoCardsOfItsOwn) {
    const Fixture f;
    const std::vector<CardModelPtr> expected{f.ghoul, f.ghoul, f.ghoul, f.ghost};

    // Two computers: player 2 counts as the local side, so its cards are the selected ones.
    const GameModeConfig both = withPersonalityDecks(
        GameModeConfig::aiVsAi(false, personalityOf("death"), personalityOf("death"), 1.0), f.catalog, f.pool);
    EXPECT_EQ(both.aiSelectedChampion, f.warden);
    EXPECT_EQ(both.aiSelectedDeckCards, expected);
    EXPECT_EQ(both.aiSelectedCastle, f.keep);
    EXPECT_EQ(both.aiSelectedRelic, f.crown);
    EXPECT_EQ(both.selectedChampion, f.warden);
    EXPECT_EQ(both.selectedDeckCards, expected);

    // A personality without a deck of its own keeps its random deck.
    const GameModeConfig oneDeck = withPersonalityDecks(
        GameModeConfig::aiVsAi(false, personalityOf("temperance"), personalityOf("death"), 1.0), f.catalog, f.pool);
    EXPECT_EQ(oneDeck.aiSelectedChampion, nullptr);
    EXPECT_FALSE(oneDeck.aiSelectedDeckCards.has_value());
    EXPECT_EQ(oneDeck.selectedDeckCards, expected);

    // Against a person, on either side: the person's cards stay theirs, the computer's side gets
    // the deck; a person's random deck stays random.
    for (const bool humanIsPlayer1 : {true, false}) {
        SideCardSelection mine;
        mine.champion = f.ghost;
        mine.deckCards = std::vector<CardModelPtr>{f.ghost};
        const GameModeConfig match = withPersonalityDecks(
            GameModeConfig::debugGameplay(personalityOf("death"), SideCardSelection{}, humanIsPlayer1, mine), f.catalog,
            f.pool);
        EXPECT_EQ(match.selectedChampion, f.ghost) << humanIsPlayer1;
        EXPECT_EQ(match.selectedDeckCards, std::vector<CardModelPtr>{f.ghost}) << humanIsPlayer1;
        EXPECT_EQ(match.aiSelectedChampion, f.warden) << humanIsPlayer1;
        EXPECT_EQ(match.aiSelectedDeckCards, expected) << humanIsPlayer1;
        const GameModeConfig random = withPersonalityDecks(
            GameModeConfig::debugGameplay(personalityOf("death"), SideCardSelection{}, humanIsPlayer1, {}), f.catalog,
            f.pool);
        EXPECT_EQ(random.selectedChampion, nullptr) << humanIsPlayer1;
        EXPECT_EQ(random.aiSelectedDeckCards, expected) << humanIsPlayer1;
    }

    // A computer side that brings its own cards (a world duel's) keeps them.
    SideCardSelection theirs;
    theirs.champion = f.ghost;
    theirs.deckCards = std::vector<CardModelPtr>{f.ghost, f.ghost};
    const GameModeConfig duel = withPersonalityDecks(
        GameModeConfig::debugGameplay(personalityOf("death"), theirs, true, {}), f.catalog, f.pool);
    EXPECT_EQ(duel.aiSelectedChampion, f.ghost);
    EXPECT_EQ(duel.aiSelectedDeckCards, (std::vector<CardModelPtr>{f.ghost, f.ghost}));

    // A networked match deals its decks from the host.
    const GameModeConfig online = withPersonalityDecks(
        GameModeConfig::onlineBotTest(personalityOf("death"), 1, std::string("ws://127.0.0.1:1")), f.catalog, f.pool);
    EXPECT_EQ(online.selectedChampion, nullptr);
    EXPECT_EQ(online.aiSelectedChampion, nullptr);
    EXPECT_FALSE(online.selectedDeckCards.has_value());
}

} // namespace
} // namespace zd
