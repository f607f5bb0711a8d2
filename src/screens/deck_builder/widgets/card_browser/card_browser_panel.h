#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace zd {

class CardFilterBar;
class CardGrid;
class DeckBuilderController;

// The deck builder's card browser, a column: the filter bar (whose sort buttons are the one sort
// control), a header line (the number of cards listed and a hint that a right click shows a
// card's details), and the grid of cards in the remaining height. The screen hands it the controller; it and its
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

private:
    void refresh();

    QPointer<DeckBuilderController> m_controller;
    QMetaObject::Connection m_subscription;
    CardFilterBar* m_filterBar = nullptr;
    CardGrid* m_grid = nullptr;
    QLabel* m_count = nullptr;
};

} // namespace zd
