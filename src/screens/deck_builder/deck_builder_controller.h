#pragma once

// Everything the free-play deck builder shows and changes: the card pool read from the local
// database, the filtered and sorted list of the card browser with its filters, the draft being
// edited, the card of the preview overlay and whether the draft has unsaved changes. It saves,
// loads, lists and deletes decks through the database helper and builds random decks. It
// announces every change with changed(); the screen creates one when it opens, hands it to its
// panels and destroys it when it closes, also while one of its operations still waits.
//
// No widget lives here.

#include "data/database_helper.h"
#include "models/card_model.h"
#include "platform/lifetime.h"
#include "platform/random.h"
#include "screens/deck_builder/models/deck_draft.h"
#include "services/card_loader_service.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// The card browser's filters and sort order.
struct CardFilters {
    // Searched in the lower-cased name, then the lower-cased description.
    std::string searchQuery{};
    // "item" also matches "equipment".
    std::optional<std::string> typeFilter{};
    std::optional<std::string> karmaFilter{};
    // The suit of the card's stats block: cards without one never match.
    std::optional<std::string> suitFilter{};
    // 5 means five or more.
    std::optional<int64_t> costFilter{};
    std::optional<std::string> rarityFilter{};
    // "name", "cost", "type" or "rarity"; any other key sorts by cost alone.
    std::string sortBy = "cost";
    bool ascending = true;

    // A search text or one of the five filters is set; the sort does not count.
    bool hasActiveFilters() const;
    // Empties the search and the five filters; the sort stays.
    void clear();
};

// The cards the browser lists for the filters, in display order: never tokens or relics. Names
// compare by their UTF-8 bytes (capitals first); a descending sort reverses the whole comparison,
// the ties by name too; cards that still compare equal keep their pool order.
std::vector<CardModelPtr> filterAndSortCards(const std::vector<CardModelPtr>& pool, const CardFilters& filters);

class DeckBuilderController : public QObject {
    Q_OBJECT

public:
    using CardSource = std::function<QCoro::Task<std::vector<CardModelPtr>>()>;

    explicit DeckBuilderController(DatabaseHelper& database = DatabaseHelper::instance(), QObject* parent = nullptr);
    ~DeckBuilderController() override;

    // Where initialize reads the card pool; empty: the card loader over the database.
    CardSource cardSource;

    // --- State the screen reads ---
    bool isLoading() const { return m_isLoading; }
    // The failure of the last start, shown with a retry.
    const std::optional<std::string>& errorMessage() const { return m_errorMessage; }
    // Every card of the pool; also the pool of every draft the controller makes.
    const std::vector<CardModelPtr>& allCards() const { return *m_allCards; }
    const std::vector<CardModelPtr>& filteredCards() const { return m_filteredCards; }
    // The draft being edited; none before the pool is read.
    const DeckDraft* currentDeck() const { return m_currentDeck ? &*m_currentDeck : nullptr; }
    const CardFilters& filters() const { return m_filters; }
    const CardModelPtr& previewCard() const { return m_previewCard; }
    bool isPreviewVisible() const { return m_isPreviewVisible; }
    bool hasUnsavedChanges() const { return m_hasUnsavedChanges; }
    // The draft carries a name the person gave it or that it was saved or loaded under; a fresh
    // or a random draft carries none yet, and saving it asks for one first.
    bool isDeckNamed() const { return m_isDeckNamed; }

    // --- Start ---
    // Reads the pool, starts a fresh draft, loads the newest saved deck and lists the cards.
    QCoro::Task<void> initialize();
    // The start again, after a failure.
    QCoro::Task<void> retry();

    // --- Editing the draft ---
    // One more copy of the card when the draft's rules allow it.
    bool addCard(const CardModelPtr& card);
    bool removeCard(const std::string& cardId);
    void removeAllCopies(const std::string& cardId);
    void clearDeckCards();
    void selectChampion(std::optional<std::string> cardId);
    void selectCastle(std::optional<std::string> cardId);
    void selectRelic(std::optional<std::string> cardId);
    void setDeckName(std::string name);
    // A fresh draft named "New Deck", nothing unsaved.
    void newDeck();
    // Refills the current draft at random: a champion, castle and relic, then units, spells,
    // items and sockets in the shares of a biased random deck size, topped up with units to 60.
    void buildRandomDeck();
    void buildRandomDeck(SeededRandom& random);

    // --- Saved decks ---
    // False without a draft or with a blank name, and when the database did not store it.
    QCoro::Task<bool> saveDeck();
    // False when no deck has the name or its row cannot be read; the draft then stays.
    QCoro::Task<bool> loadDeck(std::string deckName);
    // The stored rows, newest first; empty after a failure.
    QCoro::Task<std::vector<SqlRow>> getAllDecks();
    // True when a deck of that name was deleted. Changes neither the draft nor the flag.
    QCoro::Task<bool> deleteDeck(std::string deckName);

    // --- Preview ---
    void showCardPreview(CardModelPtr card);
    // Hides the overlay; the card stays.
    void hideCardPreview();

    // --- Filters and sort; each change lists the cards again ---
    void setSearchQuery(std::string query);
    void setTypeFilter(std::optional<std::string> type);
    void setKarmaFilter(std::optional<std::string> karma);
    void setSuitFilter(std::optional<std::string> suit);
    void setCostFilter(std::optional<int64_t> cost);
    void setRarityFilter(std::optional<std::string> rarity);
    // Stores the key, and the direction only when one is given.
    void setSort(std::string sortBy, std::optional<bool> ascending = std::nullopt);
    void toggleSortDirection();
    void clearFilters();
    // Lists the pool again for the filters and notifies.
    void applyFilters();

signals:
    void changed();

private:
    void markChanged();
    // A new draft over allCards.
    DeckDraft draftOverPool(DeckDraftContents contents) const;

    DatabaseHelper& m_database;
    // Shared with the coroutines that read through it, so it outlives a destroyed controller.
    std::shared_ptr<CardLoaderService> m_cardLoader;
    bool m_isLoading = true;
    std::optional<std::string> m_errorMessage;
    DeckCardPool m_allCards;
    std::vector<CardModelPtr> m_filteredCards;
    std::optional<DeckDraft> m_currentDeck;
    CardFilters m_filters;
    CardModelPtr m_previewCard;
    bool m_isPreviewVisible = false;
    bool m_hasUnsavedChanges = false;
    bool m_isDeckNamed = false;
    // Ends with the controller: its waiting coroutines then end quietly.
    Lifetime m_lifetime;
};

} // namespace zd
