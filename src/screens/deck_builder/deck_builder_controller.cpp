/*
 * Keeps the state behind a deck editor: the card pool, one editable draft, the browse filters with
 * their result, and a card preview. initialize has to load the pool first, since edits find no
 * draft before that. Edits go to the draft and announce themselves through changed, while filter
 * setters rebuild the visible list from the whole pool. Loading, saving and deleting are
 * coroutines on the database; those that touch members after a wait hold a lifetime guard and test
 * it first.
 */
#include "screens/deck_builder/deck_builder_controller.h"

#include "game/unified/match_side_selection.h"
#include "platform/log.h"

#include <QString>

#include <algorithm>
#include <exception>
#include <utility>

namespace zd {
namespace {

constexpr const char* kDeckBuilderTag = "[DeckBuilderController] ";
constexpr const char* kDeckBuilderNoStackTrace = "[DeckBuilderController] Stack trace: (not available)";

// The second line is fixed text, because the caught exceptions carry no stack trace.
void logDeckBuilderFailure(const std::string& what, const std::string& error) {
    logLine(kDeckBuilderTag + what + error);
    logLine(kDeckBuilderNoStackTrace);
}

// --- Browsing ---

bool isBrowsableCard(const CardModel& card) { return !card.isToken() && card.type != "relic"; }

// The search folds case the way the player reads it: ASCII directly, other letters through Qt's
// Unicode tables.
std::string deckSearchFolded(const std::string& text) {
    // The unsigned parameter matters: where char is signed, bytes of non-ASCII letters would be
    // negative and pass as below 0x80.
    const bool ascii = std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
    if (ascii) {
        std::string folded = text;
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return folded;
    }
    return QString::fromStdString(text).toLower().toStdString();
}

// The query must already be folded; only the card's own texts are folded here.
bool matchesDeckSearch(const CardModel& card, const std::string& foldedQuery) {
    return deckSearchFolded(card.name).find(foldedQuery) != std::string::npos ||
           deckSearchFolded(card.description).find(foldedQuery) != std::string::npos;
}

// Every filter that is set has to match, and an unset one lets all browsable cards through.
bool matchesCardFilters(const CardModel& card, const CardFilters& filters, const std::string& foldedQuery) {
    if (!isBrowsableCard(card)) {
        return false;
    }
    if (!foldedQuery.empty() && !matchesDeckSearch(card, foldedQuery)) {
        return false;
    }
    if (filters.typeFilter) {
        // "item" is decided by isItem() rather than by comparing the type word; other values must
        // equal the card's type exactly.
        const bool typeMatches = *filters.typeFilter == "item" ? card.isItem() : card.type == *filters.typeFilter;
        if (!typeMatches) {
            return false;
        }
    }
    if (filters.karmaFilter && card.karma != *filters.karmaFilter) {
        return false;
    }
    // A card without stats has no suit and so fails any suit filter.
    if (filters.suitFilter && !(card.stats && card.stats->suit == *filters.suitFilter)) {
        return false;
    }
    if (filters.costFilter) {
        // 5 stands for "5 or more": a card costing 7 passes filter 5, while filter 4 takes only
        // cards costing exactly 4.
        const bool costMatches = *filters.costFilter == 5 ? card.cost >= 5 : card.cost == *filters.costFilter;
        if (!costMatches) {
            return false;
        }
    }
    return !filters.rarityFilter || card.rarity == *filters.rarityFilter;
}

int browserRarityOrder(const std::string& rarity) {
    if (rarity == "uncommon") {
        return 1;
    }
    if (rarity == "rare") {
        return 2;
    }
    if (rarity == "epic") {
        return 3;
    }
    if (rarity == "legendary") {
        return 4;
    }
    return 0; // "common" and every other word
}

// Comparing instead of subtracting avoids overflow for values far apart.
template <typename T> int browserThreeWay(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Below 0 when a comes first in an ascending sort.
int compareForBrowserSort(const CardModel& a, const CardModel& b, const std::string& sortBy) {
    // Ties on the main key fall back to the name. The caller flips the sign of the whole result,
    // so a descending sort reverses the names within a tie as well.
    const auto thenByName = [&](int first) { return first != 0 ? first : a.name.compare(b.name); };
    if (sortBy == "name") {
        return a.name.compare(b.name);
    }
    if (sortBy == "cost") {
        return thenByName(browserThreeWay(a.cost, b.cost));
    }
    if (sortBy == "type") {
        return thenByName(a.type.compare(b.type));
    }
    if (sortBy == "rarity") {
        return thenByName(browserThreeWay(browserRarityOrder(a.rarity), browserRarityOrder(b.rarity)));
    }
    // An unknown sort word sorts by cost without the name as a tie-break, so equal costs stay in
    // pool order.
    return browserThreeWay(a.cost, b.cost);
}

// --- The random deck ---

// Walks the shuffled cards towards the target: each card takes what is still missing, at least
// one and at most perCard copies, never more than its own limit.
void setRandomDeckCopies(DeckDraft& deck, const std::vector<CardModelPtr>& cards, int64_t target, int64_t perCard) {
    // For a target of 7 and perCard 3, cards that allow 3 copies get 3, 3 and 1. perCard must be
    // at least 1 for the clamp to be valid, and each id should occur once in the list, because the
    // count is set and not added to. If the limits are too tight, the walk ends below the target.
    int64_t placed = 0;
    for (const CardModelPtr& card : cards) {
        if (placed >= target) {
            break;
        }
        const int64_t wanted = std::clamp<int64_t>(target - placed, 1, perCard);
        // A limit of zero or less yields 0 copies, and the card is then skipped without counting
        // as placed.
        const int64_t copies = std::max<int64_t>(0, std::min(wanted, DeckDraft::getMaxCopies(*card)));
        if (copies > 0) {
            deck.setCardCount(card->id, copies);
            placed += copies;
        }
    }
}

// One copy of each item, the ones that reward a kill first, until the target; an item whose
// limit allows no copy is passed over.
// Items take one copy each, within their own limit, in the order given.
void placeRandomDeckItems(DeckDraft& deck, const std::vector<CardModelPtr>& items, int64_t target) {
    int64_t placed = 0;
    for (const CardModelPtr& item : items) {
        if (placed >= target) {
            return;
        }
        // A skipped item does not count, so the next one in the list takes its place.
        if (DeckDraft::getMaxCopies(*item) >= 1) {
            deck.setCardCount(item->id, 1);
            ++placed;
        }
    }
}

// This is what lets the top-up loop end: false for an empty list or when every unit has reached
// its limit.
bool anyRandomDeckUnitHasRoom(const DeckDraft& deck, const std::vector<CardModelPtr>& units) {
    return std::any_of(units.begin(), units.end(), [&](const CardModelPtr& unit) {
        return deck.getCardCount(unit->id) < DeckDraft::getMaxCopies(*unit);
    });
}

// Single unit copies at random until the deck holds the minimum, or until no unit can take one
// more (a small pool then ends short).
void topUpRandomDeckUnits(DeckDraft& deck, const std::vector<CardModelPtr>& units, SeededRandom& random) {
    // The size test counts the whole deck, not just units. The room test guarantees that units is
    // not empty before an index is drawn and that some draw can succeed; a draw that hits a full
    // unit changes nothing and the loop tries again.
    while (deck.totalCards() < DeckDraft::kMinDeckSize && anyRandomDeckUnitHasRoom(deck, units)) {
        const CardModelPtr& unit = units[static_cast<size_t>(random.nextInt(static_cast<int64_t>(units.size())))];
        const int64_t copies = deck.getCardCount(unit->id);
        if (copies < DeckDraft::getMaxCopies(*unit)) {
            deck.setCardCount(unit->id, copies + 1);
        }
    }
}

} // namespace

// --- Filters ---

bool CardFilters::hasActiveFilters() const {
    // The sort word and direction do not count as filters.
    return !searchQuery.empty() || typeFilter || karmaFilter || suitFilter || costFilter || rarityFilter;
}

// Sorting is left as it was, so clearing the filters does not reorder the browser.
void CardFilters::clear() {
    searchQuery.clear();
    typeFilter.reset();
    karmaFilter.reset();
    suitFilter.reset();
    costFilter.reset();
    rarityFilter.reset();
}

std::vector<CardModelPtr> filterAndSortCards(const std::vector<CardModelPtr>& pool, const CardFilters& filters) {
    // The query is folded once here instead of once per card.
    const std::string foldedQuery = deckSearchFolded(filters.searchQuery);
    std::vector<CardModelPtr> cards;
    for (const CardModelPtr& card : pool) {
        // Null entries in the pool are dropped here, so the comparison below can dereference
        // freely.
        if (card && matchesCardFilters(*card, filters, foldedQuery)) {
            cards.push_back(card);
        }
    }
    const int direction = filters.ascending ? 1 : -1;
    // Cards that compare equal keep their pool order in both directions, since the sort is stable
    // and a result of 0 is unaffected by the sign.
    std::stable_sort(cards.begin(), cards.end(), [&](const CardModelPtr& a, const CardModelPtr& b) {
        return direction * compareForBrowserSort(*a, *b, filters.sortBy) < 0;
    });
    return cards;
}

// --- The controller ---

DeckBuilderController::DeckBuilderController(DatabaseHelper& database, QObject* parent)
    : QObject(parent), m_database(database), m_cardLoader(std::make_shared<CardLoaderService>(database)),
      m_allCards(std::make_shared<const std::vector<CardModelPtr>>()) {}

DeckBuilderController::~DeckBuilderController() = default;

DeckDraft DeckBuilderController::draftOverPool(DeckDraftContents contents) const {
    // The pool's index is built once, with the first draft over it.
    if (m_currentDeck && m_currentDeck->sharedCardPool() == m_allCards) {
        return m_currentDeck->overSamePool(std::move(contents));
    }
    return DeckDraft(m_allCards, std::move(contents));
}

void DeckBuilderController::markChanged() {
    // The flag is set before the signal so that listeners already see it.
    m_hasUnsavedChanges = true;
    emit changed();
}

QCoro::Task<void> DeckBuilderController::initialize() {
    // Taken before the first wait. After each co_await the controller may be gone, so the guard is
    // tested before any member is touched.
    const LifeGuard alive = m_lifetime.guard();
    m_isLoading = true;
    m_errorMessage.reset();
    emit changed();

    std::optional<std::string> failure;
    try {
        std::vector<CardModelPtr> cards;
        if (cardSource) {
            // The local copy keeps the callable alive in the coroutine while its task runs, even
            // if the member is replaced or destroyed meanwhile.
            CardSource source = cardSource;
            cards = co_await source();
        } else {
            // Shares ownership of the loader for the same reason.
            const std::shared_ptr<CardLoaderService> loader = m_cardLoader;
            cards = co_await loader->getAllCards();
        }
        if (!alive) {
            co_return;
        }
        m_allCards = std::make_shared<const std::vector<CardModelPtr>>(std::move(cards));
        // An empty draft exists from here on, so editing works even if no saved deck can be
        // loaded. loadDeck then finds a draft over the same pool and reuses its index.
        m_currentDeck.emplace(m_allCards);
        m_isDeckNamed = false;

        const std::vector<SqlRow> decks = co_await getAllDecks();
        if (!alive) {
            co_return;
        }
        // Only the first row is tried. An empty list, or a row without a text name, leaves the
        // empty draft in place.
        if (!decks.empty() && decks.front().contains("deck_name") && decks.front()["deck_name"].is_string()) {
            const std::string newest = decks.front()["deck_name"].get<std::string>();
            const bool loaded = co_await loadDeck(newest);
            if (!alive) {
                co_return;
            }
            if (loaded) {
                logLine(kDeckBuilderTag + std::string("Auto-loaded deck: ") + newest);
            }
        }
        // Emits changed while m_isLoading is still true; listeners learn that loading has ended
        // from the last signal below.
        applyFilters();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // An exception may also arrive after the controller is gone, so this test covers the failure
    // path before the message is stored.
    if (!alive) {
        co_return;
    }
    if (failure) {
        logDeckBuilderFailure("ERROR loading cards: ", *failure);
        m_errorMessage = "Failed to load cards: " + *failure;
    }
    m_isLoading = false;
    emit changed();
}

// Repeats the whole start; when the cards load, the pool and the current draft are replaced.
QCoro::Task<void> DeckBuilderController::retry() {
    const LifeGuard alive = m_lifetime.guard();
    if (!alive) {
        co_return;
    }
    co_await initialize();
}

bool DeckBuilderController::addCard(const CardModelPtr& card) {
    // The order of the tests matters, since card is dereferenced only after the null check. A
    // refusal by the draft emits no signal.
    if (!m_currentDeck || !card || !m_currentDeck->addCard(*card)) {
        return false;
    }
    markChanged();
    return true;
}

bool DeckBuilderController::removeCard(const std::string& cardId) {
    if (!m_currentDeck || !m_currentDeck->removeCard(cardId)) {
        return false;
    }
    markChanged();
    return true;
}

// Gives no result, unlike removeCard, and signals a change even if the deck held no copy.
void DeckBuilderController::removeAllCopies(const std::string& cardId) {
    if (m_currentDeck) {
        m_currentDeck->removeAllCopies(cardId);
    }
    markChanged();
}

void DeckBuilderController::clearDeckCards() {
    if (m_currentDeck) {
        m_currentDeck->clearAllCards();
    }
    markChanged();
}

// An empty optional removes the choice. The id is stored as given, without a lookup in the pool.
void DeckBuilderController::selectChampion(std::optional<std::string> cardId) {
    if (m_currentDeck) {
        m_currentDeck->selectedChampionId = std::move(cardId);
    }
    markChanged();
}

void DeckBuilderController::selectCastle(std::optional<std::string> cardId) {
    if (m_currentDeck) {
        m_currentDeck->selectedCastleId = std::move(cardId);
    }
    markChanged();
}

void DeckBuilderController::selectRelic(std::optional<std::string> cardId) {
    if (m_currentDeck) {
        m_currentDeck->selectedRelicId = std::move(cardId);
    }
    markChanged();
}

void DeckBuilderController::setDeckName(std::string name) {
    if (m_currentDeck) {
        m_currentDeck->deckName = std::move(name);
        // Marks the name as deliberately given; newDeck and buildRandomDeck set this back to
        // false.
        m_isDeckNamed = true;
    }
    markChanged();
}

void DeckBuilderController::newDeck() {
    // Does not go through markChanged, because a fresh draft has nothing to save yet.
    m_currentDeck = draftOverPool({});
    m_hasUnsavedChanges = false;
    m_isDeckNamed = false;
    emit changed();
}

void DeckBuilderController::buildRandomDeck() {
    SeededRandom random = SeededRandom::unseeded();
    buildRandomDeck(random);
}

// All choices draw from the one generator, so the same pool and seed give the same deck only while
// the order of the shuffles and rolls stays as it is.
void DeckBuilderController::buildRandomDeck(SeededRandom& random) {
    if (!m_currentDeck) {
        return;
    }
    DeckDraft& deck = *m_currentDeck;
    // Emptied first, so the counts set below and the total read by the top-up include nothing from
    // the previous deck.
    deck.clear();

    std::vector<CardModelPtr> heroes = deck.availableHeroes();
    random.shuffle(heroes);
    std::vector<CardModelPtr> castles = deck.availableCastles();
    random.shuffle(castles);
    // A pool without heroes leaves the champion unset; castles and relics are handled the same
    // way.
    if (!heroes.empty()) {
        deck.selectedChampionId = heroes.front()->id;
    }
    if (!castles.empty()) {
        deck.selectedCastleId = castles.front()->id;
    }
    std::vector<CardModelPtr> relics = deck.availableRelics();
    random.shuffle(relics);
    if (!relics.empty()) {
        deck.selectedRelicId = relics.front()->id;
    }

    const RandomDeckBuilder::PoolByKind kinds = RandomDeckBuilder::shuffledPoolByKind(deck.cardPool(), random);

    const int64_t size = RandomDeckBuilder::deckSizeForRoll(random.nextDouble());
    const RandomDeckBuilder::Targets targets = RandomDeckBuilder::targetsForSize(size);
    // The copy caps differ by kind: up to 3 of a unit, 2 of a spell or socket, and 1 of an item.
    setRandomDeckCopies(deck, kinds.units, targets.units, 3);
    setRandomDeckCopies(deck, kinds.spells, targets.spells, 2);
    placeRandomDeckItems(deck, RandomDeckBuilder::itemsKillersFirst(kinds.items, random), targets.items);
    setRandomDeckCopies(deck, kinds.sockets, targets.sockets, 2);
    // Runs last, because limits or a small pool can leave the earlier steps short of their
    // targets, and units then fill the gap up to the minimum size.
    topUpRandomDeckUnits(deck, kinds.units, random);

    deck.deckName = "Random Deck";
    // The generated name does not count as one that was given to the deck.
    m_isDeckNamed = false;
    markChanged();
}

QCoro::Task<bool> DeckBuilderController::saveDeck() {
    const LifeGuard alive = m_lifetime.guard();
    // A false result can mean an unsaveable draft, a failed write or a controller destroyed during
    // the wait; only the failed write is logged.
    if (!m_currentDeck || !m_currentDeck->canSave()) {
        co_return false;
    }
    // The request copies the draft before the wait, so the save reads nothing from the controller
    // while it runs.
    SaveDeckRequest request;
    request.deckName = m_currentDeck->deckName;
    // A missing champion becomes an empty string, whereas castle and relic stay optional.
    request.kingCardId = m_currentDeck->selectedChampionId.value_or("");
    request.castleCardId = m_currentDeck->selectedCastleId;
    request.relicCardIds = m_currentDeck->selectedRelicId;
    request.cardCounts = m_currentDeck->cardCounts;
    request.socketSlots = std::vector<std::string>{};

    // The reference is bound to the database itself, so it does not depend on the controller
    // staying alive; the database must outlive the coroutine.
    DatabaseHelper& database = m_database;
    std::optional<std::string> failure;
    try {
        const std::optional<int64_t> stored = co_await database.saveDeck(std::move(request));
        // A missing result is treated like an exception, so both end in the same log and return
        // path.
        if (!stored) {
            failure = "the database did not store the deck";
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!alive) {
        co_return false;
    }
    if (failure) {
        logDeckBuilderFailure("ERROR saving deck: ", *failure);
        co_return false;
    }
    m_hasUnsavedChanges = false;
    m_isDeckNamed = true;
    emit changed();
    co_return true;
}

// The name is taken by value so that it lives in the coroutine for as long as the read runs. A
// failed read is logged and an unknown name just returns false; in both cases the current draft
// stays untouched.
QCoro::Task<bool> DeckBuilderController::loadDeck(std::string deckName) {
    const LifeGuard alive = m_lifetime.guard();
    DatabaseHelper& database = m_database;
    std::optional<SavedDeck> saved;
    std::optional<std::string> failure;
    try {
        saved = co_await database.readDeck(deckName);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!alive) {
        co_return false;
    }
    if (failure) {
        logDeckBuilderFailure("ERROR loading deck: ", *failure);
        co_return false;
    }
    if (!saved) {
        co_return false;
    }
    // Replaces the draft, including edits not yet saved, and reuses the pool's index where it can.
    m_currentDeck = draftOverPool(savedDeckContents(*saved));
    m_hasUnsavedChanges = false;
    m_isDeckNamed = true;
    emit changed();
    co_return true;
}

// Errors are logged and turned into an empty list, so callers cannot tell a failed read from
// having no decks, and initialize carries on with its empty draft. No guard is needed, as no
// member is used after the wait.
QCoro::Task<std::vector<SqlRow>> DeckBuilderController::getAllDecks() {
    DatabaseHelper& database = m_database;
    std::vector<SqlRow> rows;
    try {
        rows = co_await database.getAllDecks();
    } catch (const std::exception& error) {
        logLine(kDeckBuilderTag + std::string("ERROR getting decks: ") + error.what());
        rows.clear();
    }
    co_return rows;
}

// Touches neither the draft nor the flags and emits nothing, so an open deck stays editable after
// its saved copy is deleted, and callers have to refresh their own list.
QCoro::Task<bool> DeckBuilderController::deleteDeck(std::string deckName) {
    DatabaseHelper& database = m_database;
    std::string failure;
    try {
        const int deleted = co_await database.deleteDeck(deckName);
        // A count of 0 means the name matched nothing and is reported as a failure.
        if (deleted > 0) {
            co_return true;
        }
        failure = "no saved deck of that name was deleted";
    } catch (const std::exception& error) {
        failure = error.what();
    }
    logLine(kDeckBuilderTag + std::string("ERROR deleting deck: ") + failure);
    co_return false;
}

void DeckBuilderController::showCardPreview(CardModelPtr card) {
    m_previewCard = std::move(card);
    m_isPreviewVisible = true;
    emit changed();
}

void DeckBuilderController::hideCardPreview() {
    // Only the flag drops; the card stays stored until the next preview replaces it.
    m_isPreviewVisible = false;
    emit changed();
}

void DeckBuilderController::setSearchQuery(std::string query) {
    m_filters.searchQuery = std::move(query);
    applyFilters();
}

void DeckBuilderController::setTypeFilter(std::optional<std::string> type) {
    m_filters.typeFilter = std::move(type);
    applyFilters();
}

void DeckBuilderController::setKarmaFilter(std::optional<std::string> karma) {
    m_filters.karmaFilter = std::move(karma);
    applyFilters();
}

void DeckBuilderController::setSuitFilter(std::optional<std::string> suit) {
    m_filters.suitFilter = std::move(suit);
    applyFilters();
}

void DeckBuilderController::setCostFilter(std::optional<int64_t> cost) {
    m_filters.costFilter = cost;
    applyFilters();
}

void DeckBuilderController::setRarityFilter(std::optional<std::string> rarity) {
    m_filters.rarityFilter = std::move(rarity);
    applyFilters();
}

void DeckBuilderController::setSort(std::string sortBy, std::optional<bool> ascending) {
    m_filters.sortBy = std::move(sortBy);
    // Without a direction the current one is kept, so changing the sort word alone does not flip
    // the order.
    if (ascending) {
        m_filters.ascending = *ascending;
    }
    applyFilters();
}

void DeckBuilderController::toggleSortDirection() {
    m_filters.ascending = !m_filters.ascending;
    applyFilters();
}

void DeckBuilderController::clearFilters() {
    m_filters.clear();
    applyFilters();
}

void DeckBuilderController::applyFilters() {
    // Starts from the full pool each time, not from the last result, so loosening a filter brings
    // cards back. The draft and its unsaved flag are not affected.
    m_filteredCards = filterAndSortCards(*m_allCards, m_filters);
    emit changed();
}

} // namespace zd
