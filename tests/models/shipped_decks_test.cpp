// The decks shipped with the game: the player's ready-made decks under assets/decks (in the
// deck builder's JSON form) and the computer's decks under assets/ai_decks. Each must be a
// legal deck of the shipped card set.

#include "game/ai/ai_personality_manager.h"
#include "models/card_model.h"
#include "models/shipped_card_set.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::shippedCardsById;
using test::shippedJsonFiles;

// Both deck forms are read into this one, so deckProblems can judge them alike. The cards stay as
// the file lists them, and an id may occur in several entries.
struct DeckList {
    std::string name;
    std::string champion;
    std::string castle;
    std::string relic; // empty: none
    std::vector<std::pair<std::string, int64_t>> cards;
};

// The deck rules: 60 to 100 cards beside a champion and a castle (a relic is optional), at
// most one copy of a Major Arcana card, at most the card's own limit or else four of any
// other, and no card that only comes into being during play.
std::vector<std::string> deckProblems(const DeckList& deck) {
    // Problems are collected instead of stopping at the first, so one run shows everything wrong
    // with a deck. An empty result means the deck is legal.
    const auto& pool = shippedCardsById();
    std::vector<std::string> problems;
    // Gives null for an id that is not in the card set; each use below tests for that before
    // looking at the card.
    auto find = [&](const std::string& id) -> const CardModel* {
        const auto it = pool.find(id);
        return it == pool.end() ? nullptr : it->second;
    };
    const CardModel* champion = find(deck.champion);
    // The order of the tests matters: the card and its stats must be known to exist before
    // isHeroUnit is read.
    if (!champion || !champion->stats || !champion->stats->isHeroUnit || champion->isToken())
        problems.push_back("champion " + deck.champion + " is not a hero of the card set");
    const CardModel* castle = find(deck.castle);
    if (!castle || !castle->stats || !castle->stats->is_castle || castle->isToken())
        problems.push_back("castle " + deck.castle + " is not a castle of the card set");
    if (!deck.relic.empty()) {
        const CardModel* relic = find(deck.relic);
        if (!relic || !relic->isRelic() || relic->isToken())
            problems.push_back("relic " + deck.relic + " is not a relic of the card set");
    }
    int64_t total = 0;
    // Entries of the same id are added up before any limit is applied: 4 and 1 of one card make 5,
    // which breaks a limit of 4 although neither entry does so alone.
    std::map<std::string, int64_t> copies;
    for (const auto& [id, count] : deck.cards) {
        total += count;
        copies[id] += count;
    }
    // Both ends are legal: 60 and 100 pass, 59 and 101 do not. Champion, castle and relic are not
    // part of the total.
    if (total < 60 || total > 100)
        problems.push_back("deck holds " + std::to_string(total) + " cards");
    for (const auto& [id, count] : copies) {
        const CardModel* card = find(id);
        if (!card) {
            problems.push_back("unknown card " + id);
            continue;
        }
        // Major Arcana takes precedence over deck_limit: such a card is held to one copy even if
        // its own limit is higher. An unset is_major_arcana counts as false.
        const int64_t limit = card->is_major_arcana.value_or(false) ? 1 : card->deck_limit.value_or(4);
        if (count > limit)
            problems.push_back(id + ": " + std::to_string(count) + " copies, limit " + std::to_string(limit));
        // Counts come from the file as they stand, so zero or a negative number can get this far.
        if (count < 1)
            problems.push_back(id + ": " + std::to_string(count) + " copies");
        if (card->isToken())
            problems.push_back(id + " is a token");
    }
    return problems;
}

// A missing key and an explicit null both read as empty, while a value of another kind throws.
// nlohmann's find gives end() for anything that is not an object, so that reads as empty too.
std::string text(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw std::runtime_error(std::string(key) + " is not a text");
    return it->get<std::string>();
}

// A fraction is cut towards zero, so 2.9 gives 2. Integers are taken directly, since a double
// holds whole numbers exactly only up to 2^53.
int64_t wholeNumber(const Json& value, const char* what) {
    if (!value.is_number())
        throw std::runtime_error(std::string(what) + " is not a number");
    return value.is_number_integer() ? value.get<int64_t>() : static_cast<int64_t>(value.get<double>());
}

// The deck builder's JSON form: deckName, championCardId, castleCardId, relicCardId and
// cards [{cardId, count}].
DeckList readPlayerDeck(const Json& json) {
    // The values follow the order of DeckList's members. All four are strings, so a swapped pair
    // would still compile.
    DeckList deck{text(json, "deckName"),
                  text(json, "championCardId"),
                  text(json, "castleCardId"),
                  text(json, "relicCardId"),
                  {}};
    // The champion stands in the file under two keys that must agree. A missing kingCardId reads
    // as empty and therefore throws whenever a champion is given.
    if (text(json, "kingCardId") != deck.champion)
        throw std::runtime_error("kingCardId differs from championCardId");
    // at throws for a missing key, so a deck without cards or an entry without a count is an error
    // here; the computer form takes a missing count as one copy.
    for (const Json& entry : json.at("cards"))
        deck.cards.emplace_back(text(entry, "cardId"), wholeNumber(entry.at("count"), "count"));
    return deck;
}

// A computer deck: id, personality, champion, castle, relic and cards [{id, count}]; the
// reader rejects a value of the wrong kind, so these checks are as strict.
DeckList readComputerDeck(const Json& json) {
    // The name takes the deck's id here, which is what the test compares to find duplicates.
    DeckList deck{text(json, "id"), text(json, "champion"), text(json, "castle"), text(json, "relic"), {}};
    // A range loop over a JSON object would walk its values without complaint, so the kind is
    // checked first.
    if (!json.at("cards").is_array())
        throw std::runtime_error("cards is not a list");
    for (const Json& entry : json.at("cards")) {
        if (!entry.is_object())
            throw std::runtime_error("a card entry is not an object");
        deck.cards.emplace_back(text(entry, "id"), entry.contains("count") ? wholeNumber(entry["count"], "count") : 1);
    }
    // Called only for its check; the number itself is not kept.
    if (json.contains("duelLevel"))
        wholeNumber(json["duelLevel"], "duelLevel");
    if (json.contains("rewards")) {
        const Json& rewards = json["rewards"];
        if (!rewards.is_object())
            throw std::runtime_error("rewards is not an object");
        for (const char* list : {"items", "cards"}) {
            if (!rewards.contains(list))
                continue;
            for (const Json& drop : rewards[list]) {
                // Also called only for its check: an id of the wrong kind throws, a missing one
                // does not.
                text(drop, "id");
                if (drop.contains("chance") && !drop["chance"].is_number())
                    throw std::runtime_error("chance is not a number");
            }
        }
    }
    return deck;
}

// Whether the computer opponent loads a personality of that id.
bool isPersonalityId(const std::string& id) {
    const auto& ids = AIPersonalityManager::personalityIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(ShippedDecks, TheDeckRulesRejectWhatTheyShould) {
    // Fifteen cards at four copies make 60, the smallest legal size, so taking away a single copy
    // is enough to break the rules.
    const DeckList legal{"legal",
                         "hero_king_hearts",
                         "castle_king_hearts",
                         "relic_zerith_wellspring",
                         {{"unit_black_021", 4},
                          {"unit_black_022", 4},
                          {"unit_black_023", 4},
                          {"unit_black_024", 4},
                          {"unit_black_025", 4},
                          {"unit_black_026", 4},
                          {"unit_black_027", 4},
                          {"unit_black_028", 4},
                          {"unit_black_030", 4},
                          {"unit_black_031", 4},
                          {"unit_black_032", 4},
                          {"unit_black_033", 4},
                          {"spell_black_046", 4},
                          {"spell_black_049", 4},
                          {"spell_black_050", 4}}};
    // The starting deck has to be legal itself, or the cases below would say nothing about their
    // own change.
    EXPECT_EQ(deckProblems(legal), std::vector<std::string>{});

    struct Case {
        const char* what;
        std::function<void(DeckList&)> change;
    };
    const std::vector<Case> cases = {
        {"59 cards", [](DeckList& d) { d.cards.back().second = 3; }},
        {"101 cards",
         [](DeckList& d) {
             // Ten further cards at four copies bring the deck from 60 to exactly 100, and the
             // single card after them makes 101. They are all new ids, so none goes above four
             // copies.
             for (const char* id :
                  {"unit_white_001", "unit_white_002", "unit_white_003", "unit_white_004", "unit_white_005",
                   "unit_white_007", "unit_white_008", "unit_white_010", "unit_white_011", "unit_white_014"})
                 d.cards.push_back({id, 4});
             d.cards.push_back({"unit_white_015", 1});
         }},
        {"a fifth copy",
         [](DeckList& d) {
             // The card is already listed four times; only the sum over both entries reaches five.
             // The total of 61 stays within the size rule.
             d.cards.push_back({"unit_black_021", 1});
         }},
        {"a second Major Arcana copy",
         [](DeckList& d) {
             // Two copies would pass the default limit of four, so this case needs the lower limit
             // of one.
             d.cards.push_back({"hero_jack_clubs", 2});
         }},
        {"a token",
         [](DeckList& d) {
             d.cards.push_back({"token_zombie", 1});
         }},
        {"an unknown card",
         [](DeckList& d) {
             d.cards.push_back({"unit_nobody", 1});
         }},
        {"a castle as champion", [](DeckList& d) { d.champion = "castle_jack_diamonds"; }},
        {"a hero as castle", [](DeckList& d) { d.castle = "hero_king_clubs"; }},
        {"a spell as relic", [](DeckList& d) { d.relic = "spell_black_046"; }},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy, so nothing carries over to the next.
        DeckList deck = legal;
        c.change(deck);
        EXPECT_FALSE(deckProblems(deck).empty()) << c.what;
    }
}

TEST(ShippedDecks, EveryShippedDeckIsLegal) {
    // These count the decks that could be read. An illegal deck is counted too, because a failed
    // EXPECT does not leave the block; it fails the test by itself.
    int playerDecks = 0, computerDecks = 0;
    for (const auto& [path, json] : shippedJsonFiles("assets/decks/")) {
        SCOPED_TRACE(path);
        try {
            const DeckList deck = readPlayerDeck(json);
            EXPECT_FALSE(deck.name.empty());
            EXPECT_EQ(deckProblems(deck), std::vector<std::string>{});
            ++playerDecks;
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }
    std::set<std::string> ids;
    for (const auto& [path, json] : shippedJsonFiles("assets/ai_decks/")) {
        SCOPED_TRACE(path);
        try {
            const DeckList deck = readComputerDeck(json);
            // insert reports false in second when an earlier computer deck already had this id.
            EXPECT_TRUE(ids.insert(deck.name).second) << "duplicate deck id " << deck.name;
            EXPECT_TRUE(isPersonalityId(text(json, "personality"))) << text(json, "personality");
            EXPECT_EQ(deckProblems(deck), std::vector<std::string>{});
            if (json.contains("rewards") && json["rewards"].contains("cards")) {
                // A reward need not be in the deck, but it has to exist in the card set.
                for (const Json& drop : json["rewards"]["cards"])
                    EXPECT_TRUE(shippedCardsById().count(text(drop, "id"))) << "reward card " << text(drop, "id");
            }
            ++computerDecks;
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }
    // Without a minimum the test would pass on empty folders, since the loops would then check
    // nothing.
    EXPECT_GE(computerDecks, 2);
    EXPECT_GE(playerDecks + computerDecks, 4);
}

} // namespace
} // namespace zd
