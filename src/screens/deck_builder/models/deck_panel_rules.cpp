/*
 * Words, counts and a deck draft come in, and finished labels, colours, icon names and chart
 * figures go out. The functions keep no state, so they can be called in any order. Most compare a
 * word with a short list and fall through to a default, so an unknown word still gives something
 * to draw. The larger ones build on the small: hero titles combine the rank and suit names, the
 * legend text wraps the percentage, and the deck list resolves each id through the draft before
 * grouping and sorting.
 */
#include "screens/deck_builder/models/deck_panel_rules.h"

#include "utils/card_colors.h"

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

// Folds only A to Z, so the result does not depend on the locale and the bytes of accented letters
// pass through unchanged.
std::string deckRulesLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return lower;
}

// The four fixed types of the deck list, in their order.
constexpr std::string_view kDeckListFixedTypes[] = {"unit", "spell", "zerith_socket", "equipment"};

} // namespace

std::string deckSuitSymbol(const std::optional<std::string>& suit) { return suitSymbol(suit.value_or(std::string())); }

// The match is exact: "Hearts" with a capital gives "Unknown". heroRowTitle compares card names
// with these words, so changing one also changes which cards count as phrased.
std::string deckSuitName(const std::optional<std::string>& suit) {
    const std::string word = suit.value_or(std::string());
    if (word == "diamonds") {
        return "Diamonds";
    }
    if (word == "clubs") {
        return "Clubs";
    }
    if (word == "spades") {
        return "Spades";
    }
    if (word == "hearts") {
        return "Hearts";
    }
    return "Unknown";
}

QRgb deckSuitColor(const std::optional<std::string>& suit) { return suitColor(suit.value_or(std::string())); }

std::string deckRankName(const std::optional<std::string>& heroRank) {
    const std::string word = heroRank.value_or(std::string());
    if (word == "king") {
        return "King";
    }
    if (word == "queen") {
        return "Queen";
    }
    if (word == "jack") {
        return "Jack";
    }
    return "?";
}

// For rank "king" and suit "hearts", the name "King of Hearts" splits into "King" and "of Hearts",
// while the name "Arthur" gives "Arthur" and "(K)". A card without stats falls back to "?" and
// "Unknown", so its second text is normally "(?)". Every rank name is non-empty ASCII, so taking
// one byte takes one whole character.
HeroRowTitle heroRowTitle(const CardModel& card) {
    const std::optional<std::string> rank = card.stats ? card.stats->heroRank : std::nullopt;
    const std::optional<std::string> suit = card.stats ? card.stats->suit : std::nullopt;
    const std::string rankName = deckRankName(rank);
    const std::string suitName = deckSuitName(suit);
    if (card.name == rankName + " of " + suitName) {
        return {rankName, "of " + suitName, true};
    }
    return {card.name, "(" + rankName.substr(0, 1) + ")", false};
}

int64_t heroRowSpeed(const CardStats& stats) { return stats.speed.value_or(0); }

// The 5 replaces only an absent value; a stored 0 stays 0.
int64_t castleRowVision(const CardStats& stats) { return stats.visionRange.value_or(5); }

std::optional<DeckChip> rarityChip(std::string_view rarity) {
    if (rarity.empty()) {
        return std::nullopt;
    }
    const std::string lower = deckRulesLower(rarity);
    // Grey remains for every rarity not tested below. Only the colour uses the lowered word:
    // "RARE" gets the blue of "rare" but keeps its own spelling as label.
    QRgb color = 0xFFBDBDBD;
    if (lower == "legendary") {
        color = 0xFFFF9800;
    } else if (lower == "epic") {
        color = 0xFFBA68C8;
    } else if (lower == "rare") {
        color = 0xFF64B5F6;
    } else if (lower == "uncommon") {
        color = 0xFF81C784;
    }
    std::string label(rarity);
    if (label[0] >= 'a' && label[0] <= 'z') {
        label[0] = static_cast<char>(label[0] - 'a' + 'A');
    }
    return DeckChip{label, color};
}

// Unlike rarityChip this always yields a chip, so an empty karma gives a grey one with an empty
// label.
DeckChip karmaChip(std::string_view karma) {
    const std::string lower = deckRulesLower(karma);
    if (lower == "white") {
        return {"White", 0xFFFFF59D};
    }
    if (lower == "black") {
        return {"Black", 0xFFB39DDB};
    }
    if (lower == "neutral") {
        return {"Neutral", 0xFFBDBDBD};
    }
    return {std::string(karma), 0xFFBDBDBD};
}

// The returned view points at a string literal and stays valid for the whole run.
std::string_view relicEffectIconName(std::string_view effect) {
    if (effect == "increase_max_flow") {
        return "water_drop";
    }
    if (effect == "draw_cards") {
        return "style";
    }
    if (effect == "heal") {
        return "favorite";
    }
    return "auto_awesome";
}

std::string deckTypeLabel(std::string_view type) {
    if (type == "unit") {
        return "Units";
    }
    if (type == "spell") {
        return "Spells";
    }
    if (type == "zerith_socket") {
        return "Sockets";
    }
    if (type == "equipment") {
        return "Equipment";
    }
    // Only a to z change, so an underscore stays: "field_trap" would read "FIELD_TRAP".
    std::string upper(type);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    return upper;
}

std::string_view deckTypeIconName(std::string_view type) {
    if (type == "unit") {
        return "person";
    }
    if (type == "spell") {
        return "auto_fix_high";
    }
    if (type == "zerith_socket") {
        return "bolt";
    }
    if (type == "equipment") {
        return "shield";
    }
    return "question_mark";
}

QRgb deckTypeColor(std::string_view type) {
    if (type == "unit") {
        return 0xFF64B5F6;
    }
    if (type == "spell") {
        return 0xFFBA68C8;
    }
    if (type == "zerith_socket") {
        return 0xFF4DD0E1;
    }
    if (type == "equipment") {
        return 0xFFFFB74D;
    }
    return 0xFFE0E0E0;
}

// Example: two copies of a unit costing 3, one spell, then four copies of a unit costing 1 give a
// unit group with count 6, the cheaper unit first, and a spell group with count 1.
std::vector<DeckTypeGroup> groupDeckCards(const DeckDraft& deck) {
    std::vector<DeckTypeGroup> groups;
    // Seeding the fixed groups up front gives them their places whatever order the cards come in;
    // those left empty are erased only after the walk.
    for (std::string_view type : kDeckListFixedTypes) {
        groups.push_back(DeckTypeGroup{std::string(type), {}, 0});
    }
    for (const auto& [cardId, copies] : deck.cardCounts) {
        CardModelPtr card = deck.getCard(cardId);
        if (!card) {
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const DeckTypeGroup& candidate) { return candidate.type == card->type; });
        if (group == groups.end()) {
            groups.push_back(DeckTypeGroup{card->type, {}, 0});
            // push_back may reallocate the vector and invalidate iterators, so the new group is
            // looked up again from the end.
            group = std::prev(groups.end());
        }
        // The card pointer is moved away here, so anything that reads the card has to come before
        // this line.
        group->entries.push_back(DeckListEntry{std::move(card), copies});
        group->count += copies;
    }
    std::erase_if(groups, [](const DeckTypeGroup& group) { return group.entries.empty(); });
    // The sort is stable, so cards equal in cost and name keep the order of the draft's counts.
    for (DeckTypeGroup& group : groups) {
        // std::string compares as unsigned bytes, so capitals sort before small letters.
        std::stable_sort(group.entries.begin(), group.entries.end(),
                         [](const DeckListEntry& a, const DeckListEntry& b) {
                             if (a.card->cost != b.card->cost) {
                                 return a.card->cost < b.card->cost;
                             }
                             return a.card->name < b.card->name;
                         });
    }
    return groups;
}

QRgb deckCostColor(int bucket) {
    switch (bucket) {
    case 0:
        return 0xFF66BB6A;
    case 1:
        return 0xFF26A69A;
    case 2:
        return 0xFF42A5F5;
    case 3:
        return 0xFF5C6BC0;
    case 4:
        return 0xFFAB47BC;
    // Takes bucket 5 and also any number outside 0 to 4.
    default:
        return 0xFFEC407A;
    }
}

std::string costBucketLabel(int bucket) { return bucket >= 5 ? std::string("5+") : std::to_string(bucket); }

// With count 3 and max 4 the bar is 41.25 high. The result is not clamped, so a count above max
// gives a bar taller than kCostBarMaxHeight.
double costBarHeight(int64_t count, int64_t max) {
    if (max <= 0) {
        return 0.0;
    }
    return static_cast<double>(count) / static_cast<double>(max) * kCostBarMaxHeight;
}

// 1 of 8 is 12.5 and becomes 13. Each share is rounded on its own, so a legend need not add up to
// 100: three shares of 1 in 3 read 33 each.
int64_t karmaLegendPercent(int64_t count, int64_t total) {
    if (total < 1) {
        return 0;
    }
    // std::round rounds halves away from zero.
    return static_cast<int64_t>(std::round(static_cast<double>(count) / static_cast<double>(total) * 100.0));
}

std::string karmaLegendText(int64_t count, int64_t total) {
    return std::to_string(count) + " (" + std::to_string(karmaLegendPercent(count, total)) + "%)";
}

// A suit may be missing from the map or present with 0, and neither counts. Copies under "none" or
// another suit do not count either.
bool hasShownSuit(const DeckCountMap& suits) {
    return std::any_of(std::begin(kShownSuits), std::end(kShownSuits), [&](std::string_view suit) {
        const int64_t* count = suits.find(suit);
        return count != nullptr && *count > 0;
    });
}

} // namespace zd
