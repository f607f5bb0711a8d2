#pragma once

#include "models/card_model.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QSize>

#include <vector>

class QLabel;
class QPushButton;

namespace zd {

class CardTile;
class DeckBuilderController;

// The card browser's scrolling grid of the controller's filtered cards, one CardTile each, as
// many columns as 160-px steps fit in its width (2 to 6). Only the rows in view have tiles: a
// small pool of tiles is handed the cards that scroll into view. A tile's click adds a copy to
// the draft (a snack bar says so when the card is at its limit); a right click or a long press
// opens the card preview. With no card to list it says why, and offers to clear the filters when
// they are the reason.
class CardGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double kCellAspect = 0.72; // width to height
    static constexpr int kSpacing = 10;
    static constexpr int kPadding = 12;

    explicit CardGrid(DeckBuilderController* controller, QWidget* parent = nullptr);

    // Follows another controller (or none).
    void setController(DeckBuilderController* controller);

    // floor(width / 160), kept within 2 to 6.
    static int columnsForWidth(int width);
    int columns() const { return m_columns; }
    QSizeF cellSize() const { return m_cell; }
    // The cell's box in the content, of the card at index.
    QRectF cellRect(int index) const;
    double contentHeight() const;

    // The tiles now showing a card, in the order of the cards.
    std::vector<CardTile*> liveTiles() const;
    // The tile showing the card of that id, or nullptr when it is out of view.
    CardTile* tileFor(const std::string& cardId) const;
    int tilePoolSize() const { return static_cast<int>(m_tiles.size()); }
    bool isShowingEmptyState() const;
    QLabel* emptyMessage() const { return m_emptyText; }
    QPushButton* emptyClearButton() const { return m_emptyClear; }

    QSize sizeHint() const override { return QSize(800, 600); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    void refresh();
    void relayout();
    void placeTiles();
    void addFromGrid(const CardModelPtr& card);

    QPointer<DeckBuilderController> m_controller;
    QMetaObject::Connection m_subscription;
    std::vector<CardModelPtr> m_cards;
    int m_columns = 2;
    QSizeF m_cell;
    std::vector<CardTile*> m_tiles;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_emptyClear = nullptr;
};

} // namespace zd
