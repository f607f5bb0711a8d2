#pragma once

// What the deck panel's sections show, worked out without a widget: the suit, rank, rarity,
// karma and card-type words and colours of the champion, castle and relic rows and of the deck
// list, the grouping of the deck list, and the figures of the statistics charts. The widgets only
// draw these. Every comparison of a word is exact unless a rule says otherwise.

#include "models/card_model.h"
#include "screens/deck_builder/models/deck_draft.h"

#include <QRgb>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zd {

// --- Suit and rank of the champion and castle rows ---
// "♦", "♣", "♠" or "♥"; "?" for any other word or none.
std::string deckSuitSymbol(const std::optional<std::string>& suit);
// "Diamonds", "Clubs", "Spades" or "Hearts"; "Unknown" for any other word or none.
std::string deckSuitName(const std::optional<std::string>& suit);
// The card-face suit colours; grey for any other word or none.
QRgb deckSuitColor(const std::optional<std::string>& suit);
// "King", "Queen" or "Jack" for "king", "queen" and "jack"; "?" otherwise.
std::string deckRankName(const std::optional<std::string>& heroRank);

// The two texts of a champion row: a card named "<Rank> of <Suit>" reads the rank name and then
// "of <Suit>"; any other name reads the name and then "(" + the rank name's first letter + ")".
struct HeroRowTitle {
    std::string primary;   // bold, in the suit colour
    std::string secondary; // grey
    // The name was the rank and suit phrase (the primary text is then not cut).
    bool phrased = false;
};
HeroRowTitle heroRowTitle(const CardModel& card);

// The figures of a candidate row beside the heart: the speed of a champion (0 when it has none),
// the vision range of a castle (5 when it has none).
int64_t heroRowSpeed(const CardStats& stats);
int64_t castleRowVision(const CardStats& stats);

// --- Chips of the relic section ---
struct DeckChip {
    std::string label;
    QRgb color = 0;
};
// Coloured by the rarity in lower case, labelled as stored with its first letter in upper case;
// none for an empty rarity text.
std::optional<DeckChip> rarityChip(std::string_view rarity);
// "White", "Black" or "Neutral" by the karma in lower case, any other karma as stored (grey).
DeckChip karmaChip(std::string_view karma);
// The icon of a relic's effect line by its action key: "water_drop", "style", "favorite", or
// "auto_awesome" for any other key.
std::string_view relicEffectIconName(std::string_view effect);

// --- Groups of the deck list ---
// "Units", "Spells", "Sockets", "Equipment"; any other type upper-cased.
std::string deckTypeLabel(std::string_view type);
// "person", "auto_fix_high", "bolt", "shield"; "question_mark" for any other type.
std::string_view deckTypeIconName(std::string_view type);
// Blue, purple, cyan, orange; light grey for any other type.
QRgb deckTypeColor(std::string_view type);

struct DeckListEntry {
    CardModelPtr card;
    int64_t copies = 0;
};
struct DeckTypeGroup {
    std::string type;
    // By cost, then by name compared byte by byte.
    std::vector<DeckListEntry> entries;
    // The copies of its entries.
    int64_t count = 0;
};
// The deck's cards by type: "unit", "spell", "zerith_socket" and "equipment" first, then the
// other types in the order their first card was met. Ids the pool lacks are left out, and so are
// groups without cards.
std::vector<DeckTypeGroup> groupDeckCards(const DeckDraft& deck);

// --- Statistics ---
// The bar colour of a cost bucket 0 to 5 (green, teal, blue, indigo, purple, pink 400).
QRgb deckCostColor(int bucket);
// The bucket's label: "0" to "4", "5+".
std::string costBucketLabel(int bucket);
inline constexpr double kCostBarMaxHeight = 55.0;
// count / max of the 55-px bar, not rounded; 0 when max is 0.
double costBarHeight(int64_t count, int64_t max);
// count / total * 100 rounded half away from zero; 0 for a total below 1.
int64_t karmaLegendPercent(int64_t count, int64_t total);
// count + " (" + percent + "%)".
std::string karmaLegendText(int64_t count, int64_t total);
// The suits the statistics show, in their order.
inline constexpr std::string_view kShownSuits[] = {"diamonds", "clubs", "spades", "hearts"};
// One of the four shown suits has a copy.
bool hasShownSuit(const DeckCountMap& suits);

} // namespace zd
