/*
 * Tests the pure rules behind the deck panel: the words, symbols, icons and colours for suits,
 * ranks, rarities, karma and types, the grouping of a deck's cards, and the figures of the
 * statistics section. Most checks are tables of input and expected output, with a trace naming the
 * failing row. The grouping tests build a draft first, since groupDeckCards() reads both its card
 * list and its pool. Some lookups ignore upper and lower case and others do not, so the tables mix
 * spellings on purpose.
 */
#include "screens/deck_builder/models/deck_panel_rules.h"

#include "support/deck_builder_pool.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::namedCard;

// A hero card with the given name, rank and suit (none: left out of the stats).
CardModelPtr rankedHero(const std::string& name, std::optional<std::string> rank, std::optional<std::string> suit) {
    // Rank and suit are overwritten even when none is passed, so no value from the helper card can
    // slip into a test.
    auto card = test::heroUnitCard("hero");
    card->name = name;
    card->stats->heroRank = std::move(rank);
    card->stats->suit = std::move(suit);
    return card;
}

// Symbol, name and colour must agree on what is unknown: "Hearts" with a capital gets the same
// fallbacks as a missing suit. Ranks follow the same exact comparison.
TEST(DeckPanelRules, SuitWordsAreComparedExactly) {
    struct Row {
        std::optional<std::string> suit;
        std::string symbol;
        std::string name;
        QRgb color;
    };
    const std::vector<Row> rows = {
        {"diamonds", "♦", "Diamonds", 0xFF00BCD4},  {"clubs", "♣", "Clubs", 0xFF4CAF50},
        {"spades", "♠", "Spades", 0xFF9575CD},      {"hearts", "♥", "Hearts", 0xFFF44336},
        {"Hearts", "?", "Unknown", 0xFF9E9E9E},     {"stars", "?", "Unknown", 0xFF9E9E9E},
        {std::nullopt, "?", "Unknown", 0xFF9E9E9E},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.suit.value_or("<none>"));
        EXPECT_EQ(deckSuitSymbol(row.suit), row.symbol);
        EXPECT_EQ(deckSuitName(row.suit), row.name);
        EXPECT_EQ(deckSuitColor(row.suit), row.color);
    }
    EXPECT_EQ(deckRankName("king"), "King");
    EXPECT_EQ(deckRankName("queen"), "Queen");
    EXPECT_EQ(deckRankName("jack"), "Jack");
    EXPECT_EQ(deckRankName("Queen"), "?");
    EXPECT_EQ(deckRankName(std::nullopt), "?");
}

TEST(DeckPanelRules, HeroRowReadsRankAndSuitOnlyForTheMatchingName) {
    struct Row {
        CardModelPtr card;
        std::string primary;
        std::string secondary;
    };
    const std::vector<Row> rows = {
        {rankedHero("Queen of Spades", "queen", "spades"), "Queen", "of Spades"},
        {rankedHero("Sun Queen", "queen", "hearts"), "Sun Queen", "(Q)"},
        {rankedHero("queen of spades", "queen", "spades"), "queen of spades", "(Q)"},
        {rankedHero("Odd One", "Queen", "spades"), "Odd One", "(?)"},
        // No suit: the phrase reads "of Unknown", which a card may well be named.
        {rankedHero("King of Unknown", "king", std::nullopt), "King", "of Unknown"},
    };
    // The title is split only if the name equals "<Rank> of <Suit>" letter for letter. "Queen of
    // Spades" gives "Queen" and "of Spades", while "queen of spades" stays whole and gets the
    // rank's initial, "(Q)". A rank word that is not recognised gives "(?)".
    for (const Row& row : rows) {
        SCOPED_TRACE(row.card->name);
        const HeroRowTitle title = heroRowTitle(*row.card);
        EXPECT_EQ(title.primary, row.primary);
        EXPECT_EQ(title.secondary, row.secondary);
    }
    // With unset stats the rows fall back to speed 0 and vision 5; values that are set replace
    // these defaults.
    CardStats bare;
    EXPECT_EQ(heroRowSpeed(bare), 0);
    EXPECT_EQ(castleRowVision(bare), 5);
    bare.speed = 3;
    bare.visionRange = 2;
    EXPECT_EQ(heroRowSpeed(bare), 3);
    EXPECT_EQ(castleRowVision(bare), 2);
}

TEST(DeckPanelRules, RarityAndKarmaChips) {
    struct RarityRow {
        std::string rarity;
        std::string label;
        QRgb color;
    };
    // The colour ignores case, but the label only has its first letter raised: "mythic" becomes
    // "Mythic" and "UNCOMMON" stays as it is. A word outside the known ones still gets a chip, in
    // the colour of "common".
    for (const RarityRow& row : std::vector<RarityRow>{{"legendary", "Legendary", 0xFFFF9800},
                                                       {"epic", "Epic", 0xFFBA68C8},
                                                       {"Rare", "Rare", 0xFF64B5F6},
                                                       {"UNCOMMON", "UNCOMMON", 0xFF81C784},
                                                       {"common", "Common", 0xFFBDBDBD},
                                                       {"mythic", "Mythic", 0xFFBDBDBD}}) {
        SCOPED_TRACE(row.rarity);
        const std::optional<DeckChip> chip = rarityChip(row.rarity);
        // The chip is dereferenced right below, so a missing one has to end the test here.
        ASSERT_TRUE(chip);
        EXPECT_EQ(chip->label, row.label);
        EXPECT_EQ(chip->color, row.color);
    }
    EXPECT_FALSE(rarityChip(""));

    // Known karma words match in any case and get a fixed label, so "WHITE" reads "White". An
    // unknown word is shown unchanged, without the raised first letter that rarity labels get.
    EXPECT_EQ(karmaChip("WHITE").label, "White");
    EXPECT_EQ(karmaChip("WHITE").color, 0xFFFFF59Du);
    EXPECT_EQ(karmaChip("black").label, "Black");
    EXPECT_EQ(karmaChip("black").color, 0xFFB39DDBu);
    EXPECT_EQ(karmaChip("Neutral").label, "Neutral");
    EXPECT_EQ(karmaChip("gold").label, "gold");
    EXPECT_EQ(karmaChip("gold").color, 0xFFBDBDBDu);

    EXPECT_EQ(relicEffectIconName("increase_max_flow"), "water_drop");
    EXPECT_EQ(relicEffectIconName("draw_cards"), "style");
    EXPECT_EQ(relicEffectIconName("heal"), "favorite");
    // Effect names are matched exactly, so the capital letter leads to the fallback icon.
    EXPECT_EQ(relicEffectIconName("Heal"), "auto_awesome");
}

TEST(DeckPanelRules, TypeLabelsIconsAndColours) {
    struct Row {
        std::string type;
        std::string label;
        std::string icon;
        QRgb color;
    };
    // Unknown types show their own text in upper case with a shared icon and colour. "socket" is
    // among them, as only "zerith_socket" is a known word, and so is "Unit" with its capital.
    for (const Row& row : std::vector<Row>{{"unit", "Units", "person", 0xFF64B5F6},
                                           {"spell", "Spells", "auto_fix_high", 0xFFBA68C8},
                                           {"zerith_socket", "Sockets", "bolt", 0xFF4DD0E1},
                                           {"equipment", "Equipment", "shield", 0xFFFFB74D},
                                           {"item", "ITEM", "question_mark", 0xFFE0E0E0},
                                           {"socket", "SOCKET", "question_mark", 0xFFE0E0E0},
                                           {"Unit", "UNIT", "question_mark", 0xFFE0E0E0}}) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(deckTypeLabel(row.type), row.label);
        EXPECT_EQ(deckTypeIconName(row.type), row.icon);
        EXPECT_EQ(deckTypeColor(row.type), row.color);
    }
}

// The names of a group's cards with their copies, in display order.
std::vector<std::string> listed(const DeckTypeGroup& group) {
    std::vector<std::string> names;
    for (const DeckListEntry& entry : group.entries) {
        names.push_back(entry.card->name + " x" + std::to_string(entry.copies));
    }
    return names;
}

// Lists pool and deck in deliberately mixed orders, so neither can pass for the expected result.
// An id without a card adds neither an entry nor a group.
TEST(DeckPanelRules, GroupsByFixedTypesFirstThenTypesMetSortedByCostThenBytes) {
    auto card = [](const std::string& id, const std::string& name, const std::string& type, int64_t cost) {
        auto made = namedCard(id, type);
        made->name = name;
        made->cost = cost;
        return CardModelPtr(made);
    };
    auto pool = std::make_shared<const std::vector<CardModelPtr>>(std::vector<CardModelPtr>{
        card("trap", "Snare", "trap", 1), card("bravo", "Bravo", "unit", 3), card("spell", "Bolt", "spell", 2),
        card("alpha", "Alpha", "unit", 3), card("zed", "Zed", "unit", 1), card("item", "Axe", "item", 1),
        card("small", "alpha", "unit", 3)});
    // The trap and the spell are added first: their groups still follow the fixed order.
    const DeckDraft deck(pool, {.cardCounts = {{"trap", 1},
                                               {"spell", 2},
                                               {"bravo", 1},
                                               {"missing", 4},
                                               {"small", 1},
                                               {"alpha", 2},
                                               {"item", 3},
                                               {"zed", 1}}});
    const std::vector<DeckTypeGroup> groups = groupDeckCards(deck);
    // The groups are read by index below, so a wrong number must stop the test first.
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].type, "unit");
    // Zed comes first at cost 1. The others all cost 3 and are ordered by the bytes of their
    // names, which places upper-case "Bravo" before lower-case "alpha".
    EXPECT_EQ(listed(groups[0]), (std::vector<std::string>{"Zed x1", "Alpha x2", "Bravo x1", "alpha x1"}));
    // The count adds up copies, not different cards: 1 + 2 + 1 + 1 = 5.
    EXPECT_EQ(groups[0].count, 5);
    EXPECT_EQ(groups[1].type, "spell");
    // Types outside the fixed list follow in the order the deck first mentions them; sorted by
    // name, "item" would come before "trap".
    EXPECT_EQ(groups[2].type, "trap");
    EXPECT_EQ(groups[3].type, "item");
    EXPECT_EQ(groups[3].count, 3);
}

// The total is still 6, so an empty group list does not mean an empty deck.
TEST(DeckPanelRules, AListOfMissingIdsHasNoGroup) {
    const DeckDraft deck(test::deckFixturePool(), {.cardCounts = {{"nowhere", 4}, {"gone", 2}}});
    EXPECT_TRUE(groupDeckCards(deck).empty());
    EXPECT_EQ(deck.totalCards(), 6);
}

TEST(DeckPanelRules, StatisticsFigures) {
    // The height is the count's share of the largest count, scaled to 55: 5 of 10 gives 27.5. A
    // largest count of 0 gives 0 rather than a division by zero.
    EXPECT_EQ(costBarHeight(10, 10), 55.0);
    EXPECT_EQ(costBarHeight(5, 10), 27.5);
    EXPECT_DOUBLE_EQ(costBarHeight(1, 3), 55.0 / 3.0);
    EXPECT_EQ(costBarHeight(0, 0), 0.0);

    struct Row {
        int64_t count;
        int64_t total;
        std::string text;
    };
    // Percentages are rounded to whole numbers with halves going up: 1 of 8 is 12.5 and shows as
    // 13%. A total of 0 shows 0% whatever the count.
    for (const Row& row : std::vector<Row>{{1, 8, "1 (13%)"},
                                           {1, 200, "1 (1%)"}, // 0.5 rounds away from zero
                                           {1, 400, "1 (0%)"}, // 0.25
                                           {3, 8, "3 (38%)"},  // 37.5
                                           {0, 60, "0 (0%)"},
                                           {5, 0, "5 (0%)"}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(karmaLegendText(row.count, row.total), row.text);
    }

    const std::vector<QRgb> colours = {0xFF66BB6A, 0xFF26A69A, 0xFF42A5F5, 0xFF5C6BC0, 0xFFAB47BC, 0xFFEC407A};
    for (int bucket = 0; bucket < 6; ++bucket) {
        EXPECT_EQ(deckCostColor(bucket), colours[static_cast<size_t>(bucket)]);
    }
    EXPECT_EQ(costBucketLabel(0), "0");
    EXPECT_EQ(costBucketLabel(4), "4");
    // The last bucket is open-ended, hence the plus sign.
    EXPECT_EQ(costBucketLabel(5), "5+");

    DeckCountMap suits{{"diamonds", 0}, {"clubs", 0}, {"spades", 0}, {"hearts", 0}, {"none", 7}, {"Hearts", 2}};
    // Neither the 7 under "none" nor the 2 under the capitalised "Hearts" counts as a shown suit;
    // a single copy under "hearts" is enough.
    EXPECT_FALSE(hasShownSuit(suits));
    suits.set("hearts", 1);
    EXPECT_TRUE(hasShownSuit(suits));
}

} // namespace
} // namespace zd
