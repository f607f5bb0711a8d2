#pragma once

#include "screens/world/world_gain_records.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QScrollArea;

namespace zd {

class CardTile;

// The world map's panel of the cards collected in the campaign: over a dimmed backdrop (a press
// on it closes), a panel with an amber border holding a header (the title, the copies counted,
// "Deck Builder" and the close button) and a grid of the cards in the given order, each with a
// dark-green "×n" badge when more than one copy is owned. A tile's click, right click and long
// press all ask for the card's preview; nothing is added anywhere. Long lived: the host's
// rebuild hands it the cards again and the tiles it has stay.
class WorldCardInventoryOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 860;
    static constexpr int kMaxHeight = 620;
    static constexpr int kEdge = 24;
    static constexpr int kTileMaxWidth = 132;
    static constexpr double kTileAspect = 0.66;
    static constexpr int kTileGap = 10;
    static constexpr double kBackdropOpacity = 0.6;

    struct Inputs {
        std::vector<CollectedCard> cards;
        std::function<void()> onClose;
        std::function<void()> onOpenDeckBuilder;
        std::function<void(const CardModelPtr&)> onPreview;
    };

    explicit WorldCardInventoryOverlay(Inputs inputs, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);

    // "1 card" or "{n} cards", counting copies.
    static QString copiesText(const std::vector<CollectedCard>& cards);
    // The grid's columns and tile size for a width.
    struct GridShape {
        int columns = 1;
        double tileWidth = kTileMaxWidth;
        double tileHeight = kTileMaxWidth / kTileAspect;
    };
    static GridShape gridShapeFor(double width);

    QRect panelRect() const;
    const std::vector<CardTile*>& tiles() const { return m_tiles; }
    // The badge over the tile at index, or null when the card is owned once.
    QLabel* badge(std::size_t index) const;
    QLabel* countLabel() const { return m_count; }
    QLabel* emptyLabel() const { return m_empty; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Panel;
    void syncTiles();
    void place();
    void layoutGrid();
    void preview(std::size_t index);

    Inputs m_inputs;
    Panel* m_panel;
    QLabel* m_count;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_grid;
    std::vector<CardTile*> m_tiles;
    std::vector<QLabel*> m_badges;
    bool m_pressedOnBackdrop = false;
};

} // namespace zd
