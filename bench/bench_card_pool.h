/*
 * Generates a pool of any size in which every property of a card is computed from its index alone.
 * Nothing is random, so the same count gives the same cards on every run and timings can be
 * compared. Properties cycle with different periods, which mixes them across the pool, and the
 * index modulo 20 decides the card type. The result is one shared vector, empty for a count of
 * zero.
 */
#pragma once

// The card pool the deck builder benchmarks share.

#include "models/card_model.h"
#include "screens/deck_builder/models/deck_draft.h"

#include <memory>
#include <string>
#include <vector>

namespace zd::bench {

// A pool shaped like the shipped cards: mostly units, then spells, items, sockets, a few heroes,
// castles, relics and tokens; names built from syllables, seven karma and suit mixes, costs 0 to 7.
inline zd::DeckCardPool makeBenchCardPool(int count) {
    static const char* const syllables[] = {"ar", "bel", "cor", "dan", "el",  "fen", "gar", "hal",
                                            "is", "jor", "kel", "lun", "mor", "nar", "os",  "pel"};
    static const char* const phrases[] = {"Deals fire damage to a unit.", "Restores two hit points.",
                                          "Draws a card when it enters.", "Grants a shield to an ally.",
                                          "Moves again after an attack.", "Burns every adjacent enemy."};
    static const char* const karma[] = {"white", "black", "neutral"};
    static const char* const suits[] = {"diamonds", "clubs", "spades", "hearts"};
    static const char* const rarities[] = {"common", "uncommon", "rare", "epic", "legendary"};
    auto pool = std::make_shared<std::vector<zd::CardModelPtr>>();
    for (int i = 0; i < count; ++i) {
        auto card = std::make_shared<zd::CardModel>();
        card->id = "card_" + std::to_string(i);
        // Picks a syllable that changes every n cards. Card 17 takes entries 1, 1, 2 and 5 and
        // becomes "Belbel corfen". The first two syllables together differ for 256 cards in a row.
        const auto syllable = [&](int n) { return std::string(syllables[(i / n) % 16]); };
        card->name = syllable(1) + syllable(16) + " " + syllable(7) + syllable(3);
        card->name[0] = static_cast<char>(card->name[0] - 'a' + 'A');
        card->description = phrases[i % 6];
        card->karma = karma[i % 3];
        card->cost = i % 8;
        // Every fiftieth card is a token. The others change rarity every three cards while karma
        // changes at each, so all 15 pairs occur: card 7 is rare and black.
        card->rarity = i % 50 == 49 ? "token" : rarities[(i / 3) % 5];
        // Each run of 20 holds 11 units, the first a hero and the second a castle, then 4 spells,
        // 2 items, 2 sockets and 1 relic.
        const int kind = i % 20;
        if (kind < 11) {
            card->type = "unit";
            card->stats = zd::CardStats{};
            card->stats->hp = 5 + i % 10;
            card->stats->suit = suits[i % 4];
            card->stats->isHeroUnit = kind == 0;
            card->stats->is_castle = kind == 1;
        } else if (kind < 15) {
            card->type = "spell";
        } else if (kind < 17) {
            card->type = kind == 15 ? "item" : "equipment";
        } else if (kind < 19) {
            card->type = "zerith_socket";
        } else {
            card->type = "relic";
        }
        pool->push_back(std::move(card));
    }
    return pool;
}

} // namespace zd::bench
