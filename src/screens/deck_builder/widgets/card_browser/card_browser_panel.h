#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace zd {

class CardFilterBar;
class CardGrid;
class DeckBuilderController;
class SortDropdown;

// The deck builder's card browser, a column: the filter bar, a header line (the number of cards
// listed, a hint that a right click shows a card's details, and the sort key and direction),
// and the grid of cards in the remaining height. The screen hands it the controller; it and its
// parts follow the controller's changes for as long as they live.
class CardBrowserPanel : public QWidget {
    Q_OBJECT
public:
    explicit CardBrowserPanel(DeckBuilderController* controller, QWidget* parent = nullptr);

    // Follows another controller (or none), the filter bar and the grid with it.
    void setController(DeckBuilderController* controller);

    CardFilterBar* filterBar() const { return m_filterBar; }
    CardGrid* grid() const { return m_grid; }
    QLabel* headerCount() const { return m_count; }
    SortDropdown* sortDropdown() const { return m_sortDropdown; }
    QToolButton* directionButton() const { return m_direction; }

private:
    void refresh();

    QPointer<DeckBuilderController> m_controller;
    QMetaObject::Connection m_subscription;
    CardFilterBar* m_filterBar = nullptr;
    CardGrid* m_grid = nullptr;
    QLabel* m_count = nullptr;
    SortDropdown* m_sortDropdown = nullptr;
    QToolButton* m_direction = nullptr;
    // What the direction button shows now, so it is drawn again only when it turns.
    int m_shownDirection = -1;
};

} // namespace zd
