#pragma once

#include "platform/lifetime.h"
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"

#include <QCoroTask>
#include <QPointer>

#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zd {

class CardTypeGroup;
class DeckBuilderController;
class DeckDraft;

// The last section of the deck panel: the deck's cards grouped by type, each card once with its
// copies. Without a listed card it is a box saying so; otherwise "Cards in Deck" with "Clear All"
// (while the deck holds a copy) over the groups. Refreshed in place: its groups and rows are
// kept and given the new cards.
class DeckList : public PanelBox {
    Q_OBJECT
public:
    static constexpr QRgb kClearAllRed = 0xFFE57373;

    explicit DeckList(DeckBuilderController* controller, QWidget* parent = nullptr);

    void refresh(const DeckDraft* deck);

    // Asks "Clear All Cards?" and clears the deck's cards only on "Clear All".
    QCoro::Task<void> confirmClearDeck();

    QWidget* emptyBox() const { return m_empty; }
    QPushButton* clearAllButton() const { return m_clearAll; }
    // The groups shown, in order.
    std::vector<CardTypeGroup*> groups() const;

private:
    QPointer<DeckBuilderController> m_controller;
    QWidget* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QPushButton* m_clearAll = nullptr;
    QVBoxLayout* m_groupColumn = nullptr;
    std::vector<CardTypeGroup*> m_groups;
    size_t m_shown = 0;
    Lifetime m_lifetime;
};

} // namespace zd
