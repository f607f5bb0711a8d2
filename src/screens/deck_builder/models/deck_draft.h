#pragma once

// The one in-memory model of a deck being built: its name, the champion, castle and relic chosen
// beside it, and the copies of every other card it holds. It answers every rule question the
// builders ask (copy limits, validation, the distributions the deck panel charts) against a card
// pool that its owner hands in and keeps. A draft stores nothing and notifies nobody: saving and
// loading go through the database helper, driven by the owner, and the owner announces changes.
//
// No widget lives here: the free-play and the story deck builders both build and read drafts.

#include "data/database_helper.h"
#include "models/card_model.h"
#include "models/ordered_string_map.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zd {

enum class ValidationSeverity { error, warning };

// One finding of the deck rules.
struct ValidationIssue {
    ValidationSeverity severity = ValidationSeverity::error;
    // A fixed upper-case code such as "DECK_TOO_SMALL".
    std::string code;
    // The sentence the player reads.
    std::string message;
    // The card concerned; set only for "CARD_OVER_LIMIT".
    std::optional<std::string> cardId;

    bool operator==(const ValidationIssue&) const = default;
};

// The cards a draft resolves its ids against. Shared with the owner and never changed once
// handed in: a different set of cards is a different pool.
using DeckCardPool = std::shared_ptr<const std::vector<CardModelPtr>>;

// Copies by card type, suit or karma, keys in a fixed starting order and then in the order met.
using DeckCountMap = OrderedStringMap<int64_t>;
// Copies by cost 0 to 5; 5 stands for five or more, a negative cost counts as 0.
using DeckCostCurve = std::array<int64_t, 6>;

// What a draft is made with besides its pool (the constructor's named arguments).
struct DeckDraftContents {
    std::string deckName = "New Deck";
    std::optional<std::string> selectedChampionId{};
    std::optional<std::string> selectedCastleId{};
    std::optional<std::string> selectedRelicId{};
    // Taken over unchanged, in its order.
    CardCounts cardCounts{};
};

class DeckDraft {
public:
    static constexpr int64_t kMinDeckSize = 60;
    static constexpr int64_t kMaxDeckSize = 100;
    static constexpr int64_t kMinUnitCount = 20;
    static constexpr int64_t kDefaultCopyLimit = 4;

    // A draft over the pool (none is an empty pool). Builds the pool's id index once; drafts
    // made with overSamePool share it.
    explicit DeckDraft(DeckCardPool cardPool, DeckDraftContents contents = {});
    // A new draft over this draft's pool and its index.
    DeckDraft overSamePool(DeckDraftContents contents = {}) const;

    // --- The record; every field may be written freely ---
    // May be any text, also empty or blank (canSave tells).
    std::string deckName;
    std::optional<std::string> selectedChampionId;
    std::optional<std::string> selectedCastleId;
    std::optional<std::string> selectedRelicId;
    // Card id to copies, in the order the ids were first added. The draft's own operations keep
    // every count at 1 or more; a map handed in is used as it is.
    CardCounts cardCounts;

    const std::vector<CardModelPtr>& cardPool() const { return *m_pool; }
    const DeckCardPool& sharedCardPool() const { return m_pool; }

    // --- Copy rules and editing ---
    // 1 for a Major Arcana card, else its "deck_limit" when it has one, else 4.
    static int64_t getMaxCopies(const CardModel& card);
    int64_t getCardCount(const std::string& cardId) const;
    bool canAddCard(const CardModel& card) const;
    // One more copy when the limit allows (a new id goes to the end); checks nothing else.
    bool addCard(const CardModel& card);
    // One copy less, the entry going with its last copy; false when the id holds no copy.
    bool removeCard(const std::string& cardId);
    void removeAllCopies(const std::string& cardId);
    // Sets the id's copies (a new id goes to the end); 0 or less removes its entry.
    void setCardCount(const std::string& cardId, int64_t copies);
    // Empties the cards; name, champion, castle and relic stay.
    void clearAllCards();
    // Empties the cards and the three choices; the name stays.
    void clear();
    // The first card of the pool with that id, or none.
    CardModelPtr getCard(const std::string& cardId) const;

    // --- Queries, each worked out afresh from the counts and the pool ---
    // Every count, also of ids the pool lacks.
    int64_t totalCards() const;
    // Size, champion, castle, copy limits, then the warnings (units, spells, relic), in that order.
    std::vector<ValidationIssue> validationIssues() const;
    std::vector<ValidationIssue> errors() const;
    std::vector<ValidationIssue> warnings() const;
    // No issue of severity error; warnings do not matter.
    bool isValid() const;
    // The name holds more than white space; validity does not matter.
    bool canSave() const;
    CardModelPtr selectedChampion() const;
    CardModelPtr selectedCastle() const;
    CardModelPtr selectedRelic() const;
    // The pool's heroes, castles and relics in pool order, never tokens.
    std::vector<CardModelPtr> availableHeroes() const;
    std::vector<CardModelPtr> availableCastles() const;
    std::vector<CardModelPtr> availableRelics() const;
    // By the card's type text exactly as stored, keys in the order met.
    DeckCountMap typeDistribution() const;
    // "diamonds", "clubs", "spades", "hearts", "none", then other suits; cards without a stats
    // block are left out.
    DeckCountMap suitDistribution() const;
    // "white", "black", "neutral", then other karma words.
    DeckCountMap karmaDistribution() const;
    DeckCostCurve costCurve() const;
    // "deckName", "championCardId" and "kingCardId" (the same id), "castleCardId",
    // "relicCardId" (null when none), "cards" ({"cardId", "count"} in map order).
    nlohmann::ordered_json toJson() const;

private:
    using PoolIndex = std::unordered_map<std::string, CardModelPtr>;

    DeckDraft(DeckCardPool cardPool, std::shared_ptr<const PoolIndex> index, DeckDraftContents contents);
    // The cards of the counts that the pool has, with their copies, in map order.
    template <typename Visit> void forEachKnownEntry(Visit&& visit) const;
    std::vector<CardModelPtr> poolCardsWhere(bool (*keep)(const CardModel&)) const;

    DeckCardPool m_pool;
    std::shared_ptr<const PoolIndex> m_index;
};

// The contents of a saved deck as a draft takes them. A champion id stored empty (a deck saved
// without one) is none, so the missing champion is reported again after a load.
DeckDraftContents savedDeckContents(const SavedDeck& deck);

} // namespace zd
