/*
 * Builds and lays out a card grid inside a centred panel, and tells presses on the backdrop from
 * presses on the panel. A derived overlay calls buildGrid once, then syncGrid whenever its cards
 * change, then place, because syncGrid gives new tiles no position. Tiles and badges sit in two
 * lists of equal length, matched by index, and taps are reported by that index. Resizing the
 * overlay or the grid's viewport runs the layout again.
 */
#include "screens/world/world_card_grid_overlay.h"

#include "screens/deck_builder/widgets/card_browser/card_tile.h"
#include "widgets/retired_widget.h"
#include "widgets/tile_grid_shape.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace zd {

QFont worldOverlayFont(int pixels, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Plain text keeps any markup in a name from being interpreted, and the colour is written with its
// alpha so that translucent text survives the style sheet.
QLabel* worldOverlayLabel(const QString& text, int pixels, const QColor& color, QWidget* parent, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(worldOverlayFont(pixels, bold));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

// The style sheet finds the content by object name, so the scrolled widget must carry contentName
// or it keeps its own background.
QScrollArea* worldOverlayScroll(QWidget* parent, const QString& contentName) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; border: none; }"
                       "#%1 { background: transparent; }"
                       "QScrollBar:vertical { background: transparent; width: 6px; }"
                       "QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 3px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }")
            .arg(contentName));
    return scroll;
}

// The visible panel: it keeps every press that lands on it, so none closes the overlay.
class WorldCardGridOverlay::Panel : public QWidget {
public:
    Panel(const Look& look, QWidget* parent) : QWidget(parent), m_fill(look.fill), m_border(look.border) {
        setObjectName(look.panelName);
        m_border.setAlphaF(0.8f);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The 2 pixel border is centred on the path, so the shape is inset by 1 to keep the outer
        // half from being cut off at the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
        painter.fillPath(shape, m_fill);
        painter.setPen(QPen(m_border, 2));
        painter.drawPath(shape);
    }
    // An ignored mouse event would travel up to the overlay, which would take it for a press on
    // the backdrop.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    QColor m_fill;
    QColor m_border;
};

WorldCardGridOverlay::WorldCardGridOverlay(const Look& look, QWidget* parent)
    : QWidget(parent), m_panel(new Panel(look, this)), m_maxSize(look.maxSize) {}

// In an overlay of 1000 by 600, a largest size of 860 by 640 gives a panel of 860 by 552 at (70,
// 24). An overlay smaller than both edges together gives an empty size, not a negative one.
QRect WorldCardGridOverlay::panelRect() const {
    const int w = std::max(0, std::min(m_maxSize.width(), width() - 2 * kEdge));
    const int h = std::max(0, std::min(m_maxSize.height(), height() - 2 * kEdge));
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

QLabel* WorldCardGridOverlay::badge(std::size_t index) const {
    // isHidden reads the badge's own state, so a badge in use is still returned while the overlay
    // itself is not on screen.
    if (index >= m_badges.size() || m_badges[index]->isHidden()) {
        return nullptr;
    }
    return m_badges[index];
}

// Must run before syncGrid, which makes its tiles as children of m_grid. The scroll area takes
// ownership of the grid, and layoutGrid sets the grid's size by hand.
QScrollArea* WorldCardGridOverlay::buildGrid(QWidget* parent, const QString& gridName) {
    m_gridScroll = worldOverlayScroll(parent, gridName);
    m_grid = new QWidget();
    m_grid->setObjectName(gridName);
    m_grid->setAttribute(Qt::WA_StyledBackground);
    m_gridScroll->setWidget(m_grid);
    m_gridScroll->setWidgetResizable(false);
    // The grid follows the width its view is given, which settles only once the panel is laid out.
    m_gridScroll->viewport()->installEventFilter(this);
    return m_gridScroll;
}

// Adds or drops tiles at the end until there is one per card, then refreshes them all. The hooks
// run after both lists have changed, so a derived overlay sees the new count. The colours are
// applied when a badge is made; kept badges stay as they are.
void WorldCardGridOverlay::syncGrid(const std::vector<CollectedCard>& cards, QRgb badgeFill, QRgb badgeBorder) {
    // A tile may be the one whose click is still being delivered: it goes once the event is done.
    while (m_tiles.size() > cards.size()) {
        retireWidget(m_tiles.back());
        retireWidget(m_badges.back());
        m_tiles.pop_back();
        m_badges.pop_back();
        tileRemoved();
    }
    while (m_tiles.size() < cards.size()) {
        m_tiles.push_back(new CardTile(m_grid));
        auto* badge = new QLabel(m_grid);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setTextFormat(Qt::PlainText);
        badge->setFont(worldOverlayFont(11, true));
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border: 1px solid %2;"
                                            " border-radius: 8px; padding: 1px 6px; }")
                                 .arg(QColor::fromRgba(badgeFill).name(), QColor::fromRgba(badgeBorder).name()));
        m_badges.push_back(badge);
        tileAdded();
    }
    for (std::size_t i = 0; i < cards.size(); ++i) {
        CardTile::Inputs tile;
        tile.card = cards[i].card;
        tile.copies = 0;
        tile.limit = 4;
        // The handlers capture the position, not the card, so tileTapped has to look the card up
        // in the list that was last synced.
        tile.onTap = [this, i] { tileTapped(i, false); };
        tile.onSecondaryTap = [this, i] { tileTapped(i, true); };
        tile.onLongPress = [this, i] { tileTapped(i, true); };
        m_tiles[i]->setInputs(std::move(tile));
        m_tiles[i]->show();
        m_badges[i]->setText(QStringLiteral("\u00D7") + QString::number(cards[i].count));
        m_badges[i]->setVisible(cards[i].count > 1);
    }
}

void WorldCardGridOverlay::place() {
    m_panel->setGeometry(panelRect());
    // Activating the layout applies the new panel size at once; otherwise layoutGrid would measure
    // the viewport's old width.
    if (auto* layout = m_panel->layout()) {
        layout->activate();
    }
    layoutGrid();
}

void WorldCardGridOverlay::layoutGrid() {
    if (m_gridScroll == nullptr) {
        return;
    }
    const int width = std::max(1, m_gridScroll->viewport()->width());
    const TileGridShape shape = TileGridShape::forWidth(width, kTileMaxWidth, kTileAspect, kTileGap);
    const int rows = shape.rowsFor(static_cast<int>(m_tiles.size()));
    // Rounding up keeps the last row from losing a fraction of a pixel. The new height can bring
    // the scroll bar in or out, and the viewport's resize then leads back here through
    // eventFilter.
    m_grid->resize(
        width, std::max(1, static_cast<int>(std::ceil(rows * shape.tileHeight + std::max(0, rows - 1) * kTileGap))));
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        const int column = static_cast<int>(i) % shape.columns;
        const int row = static_cast<int>(i) / shape.columns;
        // Each box is rounded from its exact position, so fractions do not add up across the grid.
        // With 4 columns, index 5 lands in column 1 of row 1.
        const QRect box = QRectF(column * (shape.tileWidth + kTileGap), row * (shape.tileHeight + kTileGap),
                                 shape.tileWidth, shape.tileHeight)
                              .toRect();
        m_tiles[i]->setGeometry(box);
        QLabel* badge = m_badges[i];
        // The text may have changed length since the last layout. The badge is raised over its
        // tile before tilePlaced, so a derived overlay can still stack its own widget on top.
        badge->adjustSize();
        badge->move(box.topLeft() + QPoint(3, 3));
        badge->raise();
        tilePlaced(i, box);
    }
}

bool WorldCardGridOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (m_gridScroll != nullptr && watched == m_gridScroll->viewport() && event->type() == QEvent::Resize) {
        layoutGrid();
    }
    return QWidget::eventFilter(watched, event);
}

void WorldCardGridOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void WorldCardGridOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An opacity of 0.6 gives an alpha of 153.
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * kBackdropOpacity))));
}

void WorldCardGridOverlay::mousePressEvent(QMouseEvent* event) {
    m_pressedOnBackdrop = event->button() == Qt::LeftButton;
    event->accept();
}

void WorldCardGridOverlay::mouseReleaseEvent(QMouseEvent* event) {
    // The release goes to the widget that took the press, so a drag begun on the panel does not
    // close the overlay, while one begun on the backdrop does wherever it ends.
    const bool close = m_pressedOnBackdrop && event->button() == Qt::LeftButton;
    m_pressedOnBackdrop = false;
    event->accept();
    // The flag and the event are settled first because the handler may take the overlay down;
    // nothing touches members afterwards.
    if (close) {
        backdropPressed();
    }
}

} // namespace zd
