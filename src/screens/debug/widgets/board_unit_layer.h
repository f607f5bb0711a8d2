#pragma once

#include "widgets/animation_clock.h"
#include "widgets/ticker.h"
#include "widgets/unit_art_widget.h"

#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <vector>

namespace zd {

class UnitOnBoard;

// One unit tile the board draws itself rather than in a cell: where, how opaque, whether it is
// selected (it then glows and pulses) and its state flags.
struct BoardUnitImage {
    std::shared_ptr<UnitOnBoard> unit;
    QRectF box;
    double opacity = 1;
    bool selected = false;
    UnitArtFlags flags;
};

// The board's layer of walking units and of units that cover more than one cell, over the cells:
// the walking ones first, then the larger ones, each painted with the unit tile routine and, when
// selected, the pulsing selection glow. It takes no pointer input: taps go to the cells beneath.
// New images repaint only the boxes they and the images before them cover, so a walking unit's
// step repaints its old and new places, not the board.
class BoardUnitLayer : public QWidget {
    Q_OBJECT
public:
    explicit BoardUnitLayer(QWidget* parent = nullptr, Ticker& ticker = Ticker::instance());

    void setImages(std::vector<BoardUnitImage> walking, std::vector<BoardUnitImage> multiCell);
    const std::vector<BoardUnitImage>& walking() const { return m_walking; }
    const std::vector<BoardUnitImage>& multiCell() const { return m_multiCell; }
    bool isPulsing() const { return m_pulse.isAnimating(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The box with room for the tile's glows and the selection glow.
    static QRectF reachOf(const BoardUnitImage& image);
    QRegion regionOf(const std::vector<BoardUnitImage>& images, bool selectedOnly = false) const;
    void paintImage(QPainter& painter, const BoardUnitImage& image) const;

    std::vector<BoardUnitImage> m_walking;
    std::vector<BoardUnitImage> m_multiCell;
    AnimationClock m_pulse;
};

} // namespace zd
