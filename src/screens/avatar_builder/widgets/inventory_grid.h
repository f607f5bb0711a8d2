#pragma once

// The avatar builder's right column: a strip of slot chips, a search field and the items of the
// chosen slot as a grid of cards (or, when none is listed, the slot's icon and why). A click on
// the worn item's card takes it off; on any other card it is put on. The chips, the field and the
// cards live as long as the grid (one card per item, shown or hidden) and follow the controller
// on every refresh.

#include "screens/avatar_builder/models/avatar_item.h"

#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace zd {

class AvatarBuilderController;

class ItemCard : public QWidget {
    Q_OBJECT
public:
    explicit ItemCard(AvatarItemPtr item, QWidget* parent = nullptr);

    const AvatarItemPtr& item() const { return m_item; }
    void setWorn(bool worn);
    bool isWorn() const { return m_worn; }
    // The asset path of the card's picture: the thumbnail, else the item picture.
    std::string picturePath() const;

    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AvatarItemPtr m_item;
    bool m_worn = false;
    bool m_pressed = false;
};

// The cards in cells at most 100 wide, 6 apart, each 0.8 as wide as high; as high as its rows.
class ItemCardGrid : public QWidget {
public:
    static constexpr int kMaxCellWidth = 100;
    static constexpr int kSpacing = 6;
    static constexpr double kAspect = 0.8;

    explicit ItemCardGrid(QWidget* parent = nullptr) : QWidget(parent) {}
    void setCards(std::vector<ItemCard*> cards);
    // The cells' count across and size for a width.
    static int columnsFor(int width);
    static QSizeF cellFor(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    std::vector<ItemCard*> m_cards;
};

class InventoryGrid : public QWidget {
    Q_OBJECT
public:
    explicit InventoryGrid(AvatarBuilderController* controller, QWidget* parent = nullptr);

    void refresh();

    QPushButton* chip(AvatarSlot slot) const;
    QLineEdit* searchField() const { return m_search; }
    QScrollArea* itemScroll() const { return m_scroll; }
    QWidget* emptyView() const { return m_empty; }
    QLabel* emptyText() const { return m_emptyText; }
    // The cards shown now, in the grid's order.
    const std::vector<ItemCard*>& shownCards() const { return m_shown; }
    ItemCard* card(const std::string& itemId) const;

private:
    ItemCard* cardFor(const AvatarItemPtr& item);

    AvatarBuilderController* m_controller;
    std::vector<QPushButton*> m_chips;
    QScrollArea* m_chipStrip = nullptr;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    ItemCardGrid* m_grid = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyText = nullptr;
    std::map<std::string, ItemCard*> m_cards;
    std::vector<ItemCard*> m_shown;
    AvatarSlot m_shownSlot = AvatarSlot::hair;
    bool m_refreshed = false;
};

} // namespace zd
