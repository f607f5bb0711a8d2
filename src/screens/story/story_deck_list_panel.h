#pragma once

#include "models/card_model.h"

#include <QRgb>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace zd {

class DeckDraft;

// The story deck builder's side panel: the header "Your Deck" with "Clear" while the deck holds a
// card, then one row per card of the draft (cheapest first, then by name), or a hint while the
// deck is empty. A row shows the cost in a round badge of the card's karma colour, the name,
// "×" + the copies in the badge colour and a remove icon; a click on it takes one copy out. It
// only shows the draft: the owner changes the draft in its callbacks and hands it in again.
class StoryDeckListPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kWhiteKarma = 0xFFFFE08A;
    static constexpr QRgb kBlackKarma = 0xFFB388FF;
    static constexpr QRgb kOtherKarma = 0xFF90A4AE;
    static constexpr int kRowHeight = 34;

    struct Inputs {
        // Kept by the owner while the panel shows it.
        const DeckDraft* draft = nullptr;
        std::function<void(const std::string& cardId)> onRemove{};
        std::function<void()> onClear{};
    };

    // One line of the panel: the card of the pool (none for an id the pool lacks) and its copies.
    struct Entry {
        std::string cardId;
        CardModelPtr card;
        int64_t count = 0;

        bool operator==(const Entry&) const = default;
    };

    explicit StoryDeckListPanel(QWidget* parent = nullptr);

    // New inputs; the rows it has are kept and handed their new lines.
    void setInputs(Inputs inputs);

    // The draft's entries by cost (0 for an id without a card), then by name (the id without a
    // card), in plain text order.
    static std::vector<Entry> entriesInOrder(const DeckDraft& draft);
    // Pale gold for "white", violet for "black", blue-grey for anything else and for no card.
    static QRgb karmaColor(const CardModelPtr& card);

    const std::vector<Entry>& entries() const { return m_entries; }
    // The row widget of the entry at index (in entries() order).
    QWidget* row(size_t index) const;
    QPushButton* clearButton() const { return m_clear; }
    QLabel* emptyLabel() const { return m_empty; }

private:
    class Row;

    Inputs m_inputs;
    std::vector<Entry> m_entries;
    QPushButton* m_clear = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    std::vector<Row*> m_rows;
};

} // namespace zd
