/*
 * Holds a deck being edited and answers questions about it against a fixed pool of cards. The deck
 * stores only card ids and copies; an index from id to card, built once and shared between drafts
 * over the same pool, supplies the card data. Editing changes cardCounts, and totals, issues and
 * distributions are worked out from it afresh on each call, so nothing has to be kept in step. The
 * copy limit is enforced only by addCard; other breaches of the deck rules are reported by
 * validationIssues. savedDeckContents and toJson convert from a saved deck and to JSON.
 */
#include "screens/deck_builder/models/deck_draft.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace zd {
namespace {

// A linear search that stops at the first match. The editing methods append only when it finds
// nothing, so they never add a second entry for an id. The iterator must be used before cardCounts
// is appended to or erased from.
CardCounts::iterator findDraftEntry(CardCounts& counts, const std::string& cardId) {
    return std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == cardId; });
}

CardCounts::const_iterator findDraftEntry(const CardCounts& counts, const std::string& cardId) {
    return std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == cardId; });
}

void addDraftCopies(DeckCountMap& map, const std::string& key, int64_t copies) {
    if (int64_t* existing = map.find(key)) {
        *existing += copies;
    } else {
        map.set(key, copies);
    }
}

// The stats are tested first because a card may have none. Tokens are kept out of all three
// choices: heroes, castles and relics.
bool isDraftHero(const CardModel& card) { return card.stats && card.stats->isHeroUnit && !card.isToken(); }
bool isDraftCastle(const CardModel& card) { return card.stats && card.stats->is_castle && !card.isToken(); }
bool isDraftRelic(const CardModel& card) { return card.type == "relic" && !card.isToken(); }

// An empty name counts as blank too, since all_of is true for an empty range. The unsigned char
// matters: std::isspace is undefined for the negative values that non-ASCII bytes can have as
// plain char.
bool isBlankDeckName(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

ValidationIssue draftIssue(ValidationSeverity severity, std::string code, std::string message,
                           std::optional<std::string> cardId = std::nullopt) {
    return {severity, std::move(code), std::move(message), std::move(cardId)};
}

// Works on its own copy of the list and keeps the remaining issues in their order.
std::vector<ValidationIssue> draftIssuesOf(std::vector<ValidationIssue> issues, ValidationSeverity severity) {
    std::erase_if(issues, [severity](const ValidationIssue& found) { return found.severity != severity; });
    return issues;
}

nlohmann::ordered_json draftIdOrNull(const std::optional<std::string>& id) {
    return id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json(nullptr);
}

} // namespace

// A null pool becomes an empty one, so the other methods can dereference m_pool without a check.
// The null index asks the private constructor to build one.
DeckDraft::DeckDraft(DeckCardPool cardPool, DeckDraftContents contents)
    : DeckDraft(cardPool ? std::move(cardPool) : std::make_shared<const std::vector<CardModelPtr>>(), nullptr,
                std::move(contents)) {}

DeckDraft::DeckDraft(DeckCardPool cardPool, std::shared_ptr<const PoolIndex> index, DeckDraftContents contents)
    : deckName(std::move(contents.deckName)), selectedChampionId(std::move(contents.selectedChampionId)),
      selectedCastleId(std::move(contents.selectedCastleId)), selectedRelicId(std::move(contents.selectedRelicId)),
      cardCounts(std::move(contents.cardCounts)), m_pool(std::move(cardPool)), m_index(std::move(index)) {
    // An index passed in must belong to the same pool; only overSamePool passes one, along with
    // its own m_pool.
    if (!m_index) {
        auto built = std::make_shared<PoolIndex>();
        built->reserve(m_pool->size());
        for (const CardModelPtr& card : *m_pool) {
            if (card) {
                // The first card with an id is the one every lookup finds.
                built->emplace(card->id, card);
            }
        }
        m_index = std::move(built);
    }
}

// Makes a draft with other contents without going through the pool again, as both the pool and its
// index are shared.
DeckDraft DeckDraft::overSamePool(DeckDraftContents contents) const {
    return DeckDraft(m_pool, m_index, std::move(contents));
}

// --- Copy rules and editing ---

int64_t DeckDraft::getMaxCopies(const CardModel& card) {
    // Major arcana come first and override deck_limit: such a card with a limit of 3 still allows
    // one copy.
    if (card.is_major_arcana.value_or(false)) {
        return 1;
    }
    // A limit of 0 is kept, not replaced by the default, so canAddCard refuses even the first
    // copy.
    return card.deck_limit.value_or(kDefaultCopyLimit);
}

int64_t DeckDraft::getCardCount(const std::string& cardId) const {
    const auto found = findDraftEntry(cardCounts, cardId);
    return found == cardCounts.end() ? 0 : found->second;
}

// Looks at this card's copies alone. The deck's size does not block adding; validationIssues
// reports a deck that has grown too large.
bool DeckDraft::canAddCard(const CardModel& card) const { return getCardCount(card.id) < getMaxCopies(card); }

bool DeckDraft::addCard(const CardModel& card) {
    // With a limit of 3, a card at 2 copies passes (2 < 3) and goes to 3; the next call fails (3 <
    // 3) and changes nothing.
    if (!canAddCard(card)) {
        return false;
    }
    const auto found = findDraftEntry(cardCounts, card.id);
    if (found == cardCounts.end()) {
        cardCounts.emplace_back(card.id, 1);
    } else {
        ++found->second;
    }
    return true;
}

bool DeckDraft::removeCard(const std::string& cardId) {
    const auto found = findDraftEntry(cardCounts, cardId);
    // A count below 1 can only come in with the contents given to the constructor; nothing is
    // removed then and the entry stays.
    if (found == cardCounts.end() || found->second < 1) {
        return false;
    }
    // The last copy takes the entry with it, so removal never leaves a count of 0 behind.
    if (found->second == 1) {
        cardCounts.erase(found);
    } else {
        --found->second;
    }
    return true;
}

void DeckDraft::removeAllCopies(const std::string& cardId) {
    const auto found = findDraftEntry(cardCounts, cardId);
    if (found != cardCounts.end()) {
        cardCounts.erase(found);
    }
}

// Sets the count without asking getMaxCopies, so it can exceed the limit, which validationIssues
// then reports. Anything below 1 removes the entry, and for an absent card does nothing.
void DeckDraft::setCardCount(const std::string& cardId, int64_t copies) {
    const auto found = findDraftEntry(cardCounts, cardId);
    if (copies < 1) {
        if (found != cardCounts.end()) {
            cardCounts.erase(found);
        }
    } else if (found == cardCounts.end()) {
        cardCounts.emplace_back(cardId, copies);
    } else {
        found->second = copies;
    }
}

void DeckDraft::clearAllCards() { cardCounts.clear(); }

// The deck name survives; clearAllCards also leaves the champion, castle and relic in place.
void DeckDraft::clear() {
    selectedChampionId.reset();
    selectedCastleId.reset();
    selectedRelicId.reset();
    cardCounts.clear();
}

CardModelPtr DeckDraft::getCard(const std::string& cardId) const {
    const auto found = m_index->find(cardId);
    return found == m_index->end() ? nullptr : found->second;
}

// --- Queries ---

template <typename Visit> void DeckDraft::forEachKnownEntry(Visit&& visit) const {
    // Ids the pool does not know are skipped, so the distributions, the cost curve and the copy
    // limit check pass over them.
    for (const auto& [cardId, copies] : cardCounts) {
        const auto found = m_index->find(cardId);
        if (found != m_index->end()) {
            visit(*found->second, copies);
        }
    }
}

// Counts unknown ids as well, unlike the distributions: 57 known and 3 unknown copies give 60
// here, but 57 over all types.
int64_t DeckDraft::totalCards() const {
    int64_t total = 0;
    for (const auto& entry : cardCounts) {
        total += entry.second;
    }
    return total;
}

// Issues come in a fixed order: size, champion, castle, copy limits in deck order, then the
// warnings. Champion, castle and relic are checked only for a chosen id, not looked up in the
// pool.
std::vector<ValidationIssue> DeckDraft::validationIssues() const {
    std::vector<ValidationIssue> issues;
    const int64_t total = totalCards();
    const std::string current = " cards (currently " + std::to_string(total) + ")";

    if (total < kMinDeckSize) {
        issues.push_back(draftIssue(ValidationSeverity::error, "DECK_TOO_SMALL",
                                    "Deck needs at least " + std::to_string(kMinDeckSize) + current));
    } else if (total > kMaxDeckSize) {
        issues.push_back(draftIssue(ValidationSeverity::error, "DECK_TOO_LARGE",
                                    "Deck cannot exceed " + std::to_string(kMaxDeckSize) + current));
    }
    if (!selectedChampionId) {
        issues.push_back(draftIssue(ValidationSeverity::error, "NO_CHAMPION_SELECTED",
                                    "You must select a starting Hero (Champion) for your deck"));
    }
    if (!selectedCastleId) {
        issues.push_back(
            draftIssue(ValidationSeverity::error, "NO_CASTLE_SELECTED", "You must select a Castle for your deck"));
    }
    forEachKnownEntry([&](const CardModel& card, int64_t copies) {
        const int64_t limit = getMaxCopies(card);
        if (copies > limit) {
            issues.push_back(draftIssue(ValidationSeverity::error, "CARD_OVER_LIMIT",
                                        card.name + " exceeds copy limit (" + std::to_string(limit) + " max)",
                                        card.id));
        }
    });

    // Advice on the mix of cards waits until the deck has reached its minimum size, so a deck just
    // begun is not flooded with warnings.
    if (total >= kMinDeckSize) {
        const DeckCountMap types = typeDistribution();
        // typeDistribution starts empty, so a type without cards has no entry and find gives null,
        // which counts as zero.
        const int64_t* units = types.find("unit");
        const int64_t unitCopies = units ? *units : 0;
        if (unitCopies < kMinUnitCount) {
            issues.push_back(
                draftIssue(ValidationSeverity::warning, "LOW_UNIT_COUNT",
                           "Low unit count (" + std::to_string(unitCopies) + ") - consider adding more units"));
        }
        const int64_t* spells = types.find("spell");
        if (!spells || *spells == 0) {
            issues.push_back(draftIssue(ValidationSeverity::warning, "NO_SPELLS",
                                        "No spells in deck - spells provide tactical flexibility"));
        }
    }
    if (!selectedRelicId) {
        issues.push_back(draftIssue(ValidationSeverity::warning, "NO_RELIC_SELECTED",
                                    "No relic selected - relics provide passive bonuses"));
    }
    return issues;
}

std::vector<ValidationIssue> DeckDraft::errors() const {
    return draftIssuesOf(validationIssues(), ValidationSeverity::error);
}

std::vector<ValidationIssue> DeckDraft::warnings() const {
    return draftIssuesOf(validationIssues(), ValidationSeverity::warning);
}

// Warnings do not count: a deck without a relic or spells can still be valid.
bool DeckDraft::isValid() const {
    const auto issues = validationIssues();
    return std::none_of(issues.begin(), issues.end(),
                        [](const ValidationIssue& found) { return found.severity == ValidationSeverity::error; });
}

// Only the name matters here, so an unfinished or invalid deck can be saved.
bool DeckDraft::canSave() const { return !isBlankDeckName(deckName); }

CardModelPtr DeckDraft::selectedChampion() const { return selectedChampionId ? getCard(*selectedChampionId) : nullptr; }

CardModelPtr DeckDraft::selectedCastle() const { return selectedCastleId ? getCard(*selectedCastleId) : nullptr; }

CardModelPtr DeckDraft::selectedRelic() const { return selectedRelicId ? getCard(*selectedRelicId) : nullptr; }

// Walks the pool itself rather than the index, which keeps the pool's order.
std::vector<CardModelPtr> DeckDraft::poolCardsWhere(bool (*keep)(const CardModel&)) const {
    std::vector<CardModelPtr> cards;
    for (const CardModelPtr& card : *m_pool) {
        if (card && keep(*card)) {
            cards.push_back(card);
        }
    }
    return cards;
}

std::vector<CardModelPtr> DeckDraft::availableHeroes() const { return poolCardsWhere(isDraftHero); }

std::vector<CardModelPtr> DeckDraft::availableCastles() const { return poolCardsWhere(isDraftCastle); }

std::vector<CardModelPtr> DeckDraft::availableRelics() const { return poolCardsWhere(isDraftRelic); }

DeckCountMap DeckDraft::typeDistribution() const {
    DeckCountMap types;
    forEachKnownEntry([&](const CardModel& card, int64_t copies) { addDraftCopies(types, card.type, copies); });
    return types;
}

DeckCountMap DeckDraft::suitDistribution() const {
    // The suits start at zero so that each has an entry even in an empty deck.
    DeckCountMap suits{{"diamonds", 0}, {"clubs", 0}, {"spades", 0}, {"hearts", 0}, {"none", 0}};
    static const std::string none = "none";
    forEachKnownEntry([&](const CardModel& card, int64_t copies) {
        // A card without stats is left out entirely, while one with stats but no suit counts under
        // "none".
        if (card.stats) {
            addDraftCopies(suits, card.stats->suit ? *card.stats->suit : none, copies);
        }
    });
    return suits;
}

DeckCountMap DeckDraft::karmaDistribution() const {
    DeckCountMap karma{{"white", 0}, {"black", 0}, {"neutral", 0}};
    // A karma outside the three above gets an entry of its own.
    forEachKnownEntry([&](const CardModel& card, int64_t copies) { addDraftCopies(karma, card.karma, copies); });
    return karma;
}

DeckCostCurve DeckDraft::costCurve() const {
    DeckCostCurve curve{};
    forEachKnownEntry([&](const CardModel& card, int64_t copies) {
        // Costs are clamped into the slots 0 to 5, which also keeps the index in bounds: two
        // copies at cost 7 and one at cost 5 make curve[5] 3.
        curve[static_cast<size_t>(std::clamp<int64_t>(card.cost, 0, 5))] += copies;
    });
    return curve;
}

nlohmann::ordered_json DeckDraft::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["deckName"] = deckName;
    json["championCardId"] = draftIdOrNull(selectedChampionId);
    // The champion's id is written under both keys; savedDeckContents likewise takes the champion
    // from a saved deck's kingCardId.
    json["kingCardId"] = draftIdOrNull(selectedChampionId);
    json["castleCardId"] = draftIdOrNull(selectedCastleId);
    json["relicCardId"] = draftIdOrNull(selectedRelicId);
    // Created as an array up front so that a deck without cards gives [] and not null.
    nlohmann::ordered_json cards = nlohmann::ordered_json::array();
    for (const auto& [cardId, copies] : cardCounts) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["cardId"] = cardId;
        entry["count"] = copies;
        cards.push_back(std::move(entry));
    }
    json["cards"] = std::move(cards);
    return json;
}

DeckDraftContents savedDeckContents(const SavedDeck& deck) {
    DeckDraftContents contents;
    contents.deckName = deck.deckName;
    // An empty id means no champion. Leaving the optional unset lets validationIssues report the
    // missing choice, since it tests only whether an id is present.
    if (!deck.kingCardId.empty()) {
        contents.selectedChampionId = deck.kingCardId;
    }
    contents.selectedCastleId = deck.castleCardId;
    contents.selectedRelicId = deck.relicCardIds;
    contents.cardCounts = deck.cardCounts;
    return contents;
}

} // namespace zd
