#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zd {

class DeckBuilderController;
class FilterDropdown;
class SortButton;

// The card browser's controls: the search box, the five filter drop-downs with a chip that
// clears them while any filter is set, and a row of sort buttons with the number of cards
// listed. Every control calls the controller; every change the controller announces is shown
// again without making the controls anew. The search box follows the controller's search text
// when it changes elsewhere, but its text is set only when it differs, so typing never moves the
// caret.
class CardFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit CardFilterBar(DeckBuilderController* controller, QWidget* parent = nullptr);

    void setController(DeckBuilderController* controller);

    QLineEdit* searchField() const { return m_search; }
    QToolButton* searchClearButton() const { return m_searchClear; }
    // In the order "Type", "Karma", "Suit", "Cost", "Rarity".
    const std::array<FilterDropdown*, 5>& filterDropdowns() const { return m_filters; }
    QPushButton* clearFiltersChip() const { return m_chip; }
    // In the order "Cost", "Name", "Type", "Rarity".
    const std::array<SortButton*, 4>& sortButtons() const { return m_sortButtons; }
    QLabel* countLabel() const { return m_count; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // The same key turns the direction round; another key sorts by it ascending.
    void _handleSortTap(const std::string& key);

    QPointer<DeckBuilderController> m_controller;
    QMetaObject::Connection m_subscription;
    QWidget* m_searchFrame = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_searchClear = nullptr;
    std::array<FilterDropdown*, 5> m_filters{};
    QPushButton* m_chip = nullptr;
    std::array<SortButton*, 4> m_sortButtons{};
    QLabel* m_count = nullptr;
};

} // namespace zd
