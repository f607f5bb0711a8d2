#pragma once

// What the world map's card overlays share (the alchemy panel and the card collection): a panel
// over a dimmed backdrop, where a press on the backdrop closes the overlay and the panel keeps its
// own presses; a scrolling grid of the cards collected, one tile each with a "×n" badge when more
// than one copy is owned; and their text and scroll-bar look.

#include "screens/world/world_gain_records.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <vector>

class QLabel;
class QScrollArea;

namespace zd {

class CardTile;

// The overlays' text face, and a transparent plain-text label in it.
QFont worldOverlayFont(int pixels, bool bold = false);
QLabel* worldOverlayLabel(const QString& text, int pixels, const QColor& color, QWidget* parent, bool bold = false);
// A transparent scroll area with a thin vertical bar and none across; contentName is the object
// name of the widget it will scroll.
QScrollArea* worldOverlayScroll(QWidget* parent, const QString& contentName);

class WorldCardGridOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEdge = 24;
    static constexpr int kTileMaxWidth = 132;
    static constexpr double kTileAspect = 0.66;
    static constexpr int kTileGap = 10;
    static constexpr double kBackdropOpacity = 0.6;

    // The panel's box: at most the overlay's largest panel, kEdge inside the overlay, centred.
    QRect panelRect() const;
    const std::vector<CardTile*>& tiles() const { return m_tiles; }
    // The badge over the tile at index, or null when the card is owned once.
    QLabel* badge(std::size_t index) const;

protected:
    // The panel's object name, its fill, its border (drawn at 0.8 opacity) and its largest size.
    struct Look {
        QString panelName;
        QColor fill;
        QColor border;
        QSize maxSize;
    };
    WorldCardGridOverlay(const Look& look, QWidget* parent);

    // The grid's scroll area (the grid named gridName), for the derived overlay's layout.
    QScrollArea* buildGrid(QWidget* parent, const QString& gridName);
    // One tile per card, the tiles it has kept and handed their new card (so their painted faces
    // stay), each badge filled and edged in the colours. A tap on a tile calls tileTapped with
    // secondary false; a right click or a long press with true.
    void syncGrid(const std::vector<CollectedCard>& cards, QRgb badgeFill, QRgb badgeBorder);
    // The panel laid out, then the grid.
    void place();

    virtual void tileTapped(std::size_t index, bool secondary) = 0;
    virtual void backdropPressed() = 0;
    // Hooks for what a derived overlay lays over its tiles: made with a tile, retired with it, and
    // placed in its box whenever the grid is laid out.
    virtual void tileAdded() {}
    virtual void tileRemoved() {}
    virtual void tilePlaced(std::size_t, const QRect&) {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    QWidget* m_panel;
    QScrollArea* m_gridScroll = nullptr;
    QWidget* m_grid = nullptr;

private:
    class Panel;
    void layoutGrid();

    QSize m_maxSize;
    std::vector<CardTile*> m_tiles;
    std::vector<QLabel*> m_badges;
    bool m_pressedOnBackdrop = false;
};

} // namespace zd
