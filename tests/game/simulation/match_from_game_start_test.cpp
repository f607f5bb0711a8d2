/*
 * Checks that a match built from a game start message is the same for the dealer and for a program
 * that follows the dealt lists, and that a start which cannot be dealt is refused. The shared card
 * set feeds the start fields, which each test wraps in a message. The build call returns nullopt
 * on success and the reason as text otherwise, so its result is compared directly. Whole matches
 * are compared through the text of their state digest.
 */
#include "game/simulation/match_from_game_start.h"

#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/sim/headless_match.h"
#include "game/sim/match_state_digest.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

const HeadlessCardSet& startCards() {
    // Loaded on the first call and shared from then on. A failed load counts as a failure of the
    // test that asked first and leaves an empty set.
    static const HeadlessCardSet cards = [] {
        std::string error;
        auto loaded = HeadlessCardSet::load(AssetBundle::instance(), &error);
        EXPECT_TRUE(loaded) << error;
        return loaded.value_or(HeadlessCardSet{});
    }();
    return cards;
}

std::vector<std::string> startDeck(std::size_t offset) {
    std::vector<std::string> ids;
    const auto& deck = startCards().deckCards;
    // Steps through the deck cards by 7 and wraps round: with 100 cards and offset 3 it takes 3,
    // 10, 17 and so on, and i = 14 gives 101 % 100 = 1. The empty check also keeps the modulo from
    // dividing by zero.
    for (std::size_t i = 0; i < 60 && !deck.empty(); ++i) {
        ids.push_back(deck[(i * 7 + offset) % deck.size()]->id);
    }
    return ids;
}

GameStartFields startFields(std::optional<int64_t> seed) {
    const HeadlessCardSet& cards = startCards();
    return GameStartFields{.yourPlayer = 1,
                           .p1Champion = cards.champions.front()->id,
                           .p2Champion = cards.champions.back()->id,
                           .p1Castle = cards.castles.front()->id,
                           .p2Castle = cards.castles.back()->id,
                           .seed = seed,
                           .p1Deck = startDeck(0),
                           .p2Deck = startDeck(3),
                           .p1Relic = cards.relics.empty() ? std::nullopt
                                                           : std::optional<std::string>(cards.relics.front()->id),
                           .p2Relic = std::nullopt};
}

// The dealer deals from the decks; a program told the dealt lists follows them: both matches
// are one.
TEST(MatchFromGameStart, TheDealtListsGiveEveryProgramTheDealersMatch) {
    LogSilence quiet;
    // 0 and 4294967295 are the two ends of the accepted seed range.
    for (const int64_t seed : {int64_t(0), int64_t(1), int64_t(4294967295LL), int64_t(77), int64_t(123456789)}) {
        SCOPED_TRACE(seed);
        GameManager dealer;
        ASSERT_EQ(buildMatchFromGameStart(dealer, GameStartMessage(startFields(seed)), startCards().all(),
                                          {.localPlayerNumber = std::nullopt, .followDealtLists = false}),
                  std::nullopt);
        GameStartFields told = startFields(seed);
        describeDealtMatch(*dealer.gameState, told);
        // Without this, a dealer that kept the given order would let a follower pass by ignoring
        // the dealt lists.
        EXPECT_NE(*told.p1Deck, startDeck(0)) << "the dealer shuffles";
        // Whether the program plays seat 1, seat 2 or neither must not show in the digest.
        for (const std::optional<int> local : {std::optional<int>(), std::optional<int>(1), std::optional<int>(2)}) {
            GameManager follower;
            ASSERT_EQ(buildMatchFromGameStart(follower, GameStartMessage(told), startCards().all(),
                                              {.localPlayerNumber = local, .followDealtLists = true}),
                      std::nullopt);
            EXPECT_EQ(matchStateDigest(*follower.gameState).text, matchStateDigest(*dealer.gameState).text);
            EXPECT_EQ(follower.seed(), static_cast<uint32_t>(seed));
        }
    }
}

TEST(MatchFromGameStart, AStartThatCannotBeDealtSaysWhy) {
    struct Case {
        std::string name;
        std::optional<int64_t> seed;
        bool decks;
        std::string reason;
    };
    // 4294967296 is one past the largest 32-bit value, so it must be refused rather than wrapped
    // to 0.
    const std::vector<Case> cases = {
        {"no seed", std::nullopt, true, "The game start has no seed"},
        {"a seed past 32 bits", 4294967296LL, true, "The game start's seed is outside 0 to 4294967295"},
        {"a negative seed", -1, true, "The game start's seed is outside 0 to 4294967295"},
        {"no deck lists", 5, false, "The game start lacks a deck list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameStartFields fields = startFields(c.seed);
        if (!c.decks) {
            // Only the second list is dropped: one absent list is enough for a refusal.
            fields.p2Deck.reset();
        }
        GameManager manager;
        EXPECT_EQ(buildMatchFromGameStart(manager, GameStartMessage(fields), startCards().all()), c.reason);
        // A refused start leaves the manager without a state, not with a half-built one.
        EXPECT_EQ(manager.gameState, nullptr);
    }
}

} // namespace
} // namespace zd
