#pragma once

// The cards each side brings into a match: its champion, castle, relic and deck, chosen from the
// card pool before the engine builds the match. Four sources, in falling priority: the ids a
// host sent for a networked match, the cards a screen selected, the configuration's forced
// champion, and random picks from the pool with a biased random deck builder.
//
// The choice generator is drawn only by the champion shuffle, the castle shuffle, the relic
// shuffle and the random decks (the local side's first), in that order, so that a match seeded
// alike on both programs makes the same choices.

#include "game/unified/game_mode_config.h"
#include "models/card_model.h"
#include "platform/random.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// One player's cards for the match.
struct MatchSide {
    // Always set once a selection succeeds.
    CardModelPtr champion;
    // None: the game state supplies the side's default castle (or the match has none).
    CardModelPtr castle;
    CardModelPtr relic;
    // Possibly empty.
    std::vector<CardModelPtr> deck;
};

struct MatchSides {
    MatchSide player1;
    MatchSide player2;
};

// The outcome of a selection: both sides, or the reason there are none.
struct MatchSideSelection {
    std::optional<MatchSides> sides;
    std::optional<std::string> error;
};

// The one failure: a pool without a hero to stand as champion.
inline constexpr const char* kNoHeroCardsError = "No Hero cards found in card pool";

// Chooses both sides' cards from the pool (every known card) for the configuration, drawing on
// the choice generator as described above, and prints each choice. Host-given ids are peer
// input: an id that names no hero (castle, relic) of the pool counts as missing and takes the
// fallback, so no other kind of card can be made a side's champion, castle or relic. In a
// networked match that the host dealt (both deck lists given) each side's castle and relic come
// from that side's own id alone, and an empty, absent or unfitting id gives the side none, so
// every program of the match gives a side exactly what the host gave it.
MatchSideSelection selectMatchSides(const std::vector<CardModelPtr>& cardPool, const GameModeConfig& config,
                                    SeededRandom& random);

// The random deck builder of a side without a saved deck.
class RandomDeckBuilder {
public:
    static constexpr int64_t kMinDeckSize = 60;
    static constexpr int64_t kMaxDeckSize = 100;

    // How many cards of each kind a deck of the size aims at.
    struct Targets {
        int64_t units = 0;
        int64_t spells = 0;
        int64_t items = 0;
        int64_t sockets = 0;
        bool operator==(const Targets&) const = default;
    };

    // A random deck from the pool: units (neither heroes nor castles), spells, items and
    // sockets, never tokens, relics or traps, up to the targets of a biased random size; a pool
    // short of cards is padded to 60 with random units. Prints "[DeckBuilder] Built deck with …".
    static std::vector<CardModelPtr> buildDeck(const std::vector<CardModelPtr>& deckPool, SeededRandom& random);
    // A deck size from 60 to 100, sizes near 60 the most likely: one draw r from [0, 1).
    static int64_t generateBiasedDeckSize(SeededRandom& random);
    // The size for the draw r: r³ × 40 rounded, plus 60, within 60..100.
    static int64_t deckSizeForRoll(double r);
    // Units 60 %, spells 25 %, items 5 % of the size (halves rounded away from zero), sockets
    // the rest.
    static Targets targetsForSize(int64_t size);

    // The pool cut into the kinds a random deck is built from, each kind shuffled in this order:
    // units (neither heroes nor castles), spells, sockets, items; tokens and relics never.
    struct PoolByKind {
        std::vector<CardModelPtr> units;
        std::vector<CardModelPtr> spells;
        std::vector<CardModelPtr> sockets;
        std::vector<CardModelPtr> items;
    };
    static PoolByKind shuffledPoolByKind(const std::vector<CardModelPtr>& deckPool, SeededRandom& random);
    // The items in the order a random deck takes them: those that pay off when their bearer kills
    // first, each group shuffled.
    static std::vector<CardModelPtr> itemsKillersFirst(const std::vector<CardModelPtr>& items, SeededRandom& random);
};

} // namespace zd
