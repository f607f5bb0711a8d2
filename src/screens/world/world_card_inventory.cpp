#include "screens/world/world_card_inventory.h"

#include "screens/deck_builder/widgets/card_browser/card_tile.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/tile_grid_shape.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

using namespace MaterialColors;

QFont inventoryFont(int pixels, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QLabel* inventoryLabel(const QString& text, int pixels, const QColor& color, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(inventoryFont(pixels, bold));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

} // namespace

// The visible panel: it keeps every press that lands on it, so none closes the overlay.
class WorldCardInventoryOverlay::Panel : public QWidget {
public:
    explicit Panel(QWidget* parent) : QWidget(parent) { setObjectName("CardInventoryPanel"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
        painter.fillPath(shape, QColor(0x17, 0x15, 0x1D, 248));
        QColor border = QColor::fromRgba(amber.shade(600));
        border.setAlphaF(0.8f);
        painter.setPen(QPen(border, 2));
        painter.drawPath(shape);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

QString WorldCardInventoryOverlay::copiesText(const std::vector<CollectedCard>& cards) {
    int64_t total = 0;
    for (const CollectedCard& card : cards) {
        total += card.count;
    }
    return QString::number(total) + (total == 1 ? QStringLiteral(" card") : QStringLiteral(" cards"));
}

WorldCardInventoryOverlay::GridShape WorldCardInventoryOverlay::gridShapeFor(double width) {
    const TileGridShape grid = TileGridShape::forWidth(width, kTileMaxWidth, kTileAspect, kTileGap);
    return GridShape{grid.columns, grid.tileWidth, grid.tileHeight};
}

WorldCardInventoryOverlay::WorldCardInventoryOverlay(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_panel(new Panel(this)) {
    setObjectName("WorldCardInventoryOverlay");
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(18, 14, 18, 16);
    column->setSpacing(10);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* icon = new QLabel(QString(QChar(MaterialIcons::style)), m_panel);
    icon->setFont(MaterialIcons::font(24));
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                            .arg(QColor::fromRgba(amber.shade(400)).name(QColor::HexArgb)));
    header->addWidget(icon);
    header->addWidget(inventoryLabel(QStringLiteral("Card Collection"), 19, Qt::white, m_panel, true));
    m_count = inventoryLabel(QString(), 14, QColor::fromRgba(grey.shade(400)), m_panel);
    m_count->setObjectName("CardInventoryCount");
    header->addWidget(m_count);
    header->addStretch(1);
    auto* builder = new QPushButton(QStringLiteral("Deck Builder"), m_panel);
    builder->setObjectName("CardInventoryDeckBuilder");
    builder->setAccessibleName(QStringLiteral("Deck Builder"));
    builder->setCursor(Qt::PointingHandCursor);
    builder->setIcon(MaterialIcons::icon(MaterialIcons::style, 18, Qt::black));
    builder->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: black; border: none;"
                       " border-radius: 8px; padding: 7px 14px; font-size: 13px; font-weight: bold; }"
                       "QPushButton:hover { background: %2; }")
            .arg(QColor::fromRgba(amber.shade(600)).name(), QColor::fromRgba(amber.shade(400)).name()));
    connect(builder, &QPushButton::clicked, this, [this] {
        if (m_inputs.onOpenDeckBuilder) {
            m_inputs.onOpenDeckBuilder();
        }
    });
    header->addWidget(builder);
    auto* close = new QPushButton(m_panel);
    close->setObjectName("CardInventoryClose");
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setCursor(Qt::PointingHandCursor);
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, 22, QColor(255, 255, 255, 210)));
    close->setFixedSize(36, 36);
    close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 18px; }"
                                        "QPushButton:hover { background: rgba(255, 255, 255, 28); }"));
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_inputs.onClose) {
            m_inputs.onClose();
        }
    });
    header->addWidget(close);
    column->addLayout(header);

    auto* divider = new QFrame(m_panel);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255, 193, 7, 60); border: none;"));
    column->addWidget(divider);

    m_empty = inventoryLabel(QStringLiteral("No cards collected yet."), 15, QColor::fromRgba(grey.shade(500)), m_panel);
    m_empty->setObjectName("CardInventoryEmpty");
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty, 1);
    m_scroll = new QScrollArea(m_panel);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; border: none; }"
                       "#CardInventoryGrid { background: transparent; }"
                       "QScrollBar:vertical { background: transparent; width: 6px; }"
                       "QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 3px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    m_grid = new QWidget();
    m_grid->setObjectName("CardInventoryGrid");
    m_grid->setAttribute(Qt::WA_StyledBackground);
    m_scroll->setWidget(m_grid);
    m_scroll->setWidgetResizable(false);
    // The grid follows the width its view is given, which settles only once the panel is laid out.
    m_scroll->viewport()->installEventFilter(this);
    column->addWidget(m_scroll, 1);
    if (parent) {
        setGeometry(parent->rect());
    }
    syncTiles();
}

void WorldCardInventoryOverlay::setInputs(Inputs inputs) {
    m_inputs = std::move(inputs);
    syncTiles();
}

QLabel* WorldCardInventoryOverlay::badge(std::size_t index) const {
    if (index >= m_badges.size() || m_badges[index]->isHidden()) {
        return nullptr;
    }
    return m_badges[index];
}

void WorldCardInventoryOverlay::syncTiles() {
    const std::vector<CollectedCard>& cards = m_inputs.cards;
    m_count->setText(copiesText(cards));
    // The tiles it has are kept and handed their new card; only the count changes them.
    while (m_tiles.size() > cards.size()) {
        delete m_tiles.back();
        delete m_badges.back();
        m_tiles.pop_back();
        m_badges.pop_back();
    }
    while (m_tiles.size() < cards.size()) {
        m_tiles.push_back(new CardTile(m_grid));
        auto* badge = new QLabel(m_grid);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setTextFormat(Qt::PlainText);
        badge->setFont(inventoryFont(11, true));
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: white; border: 1px solid %2;"
                           " border-radius: 8px; padding: 1px 6px; }")
                .arg(QColor::fromRgba(green.shade(900)).name(), QColor::fromRgba(green.shade(400)).name()));
        m_badges.push_back(badge);
    }
    for (std::size_t i = 0; i < cards.size(); ++i) {
        CardTile::Inputs tile;
        tile.card = cards[i].card;
        tile.copies = 0;
        tile.limit = 4;
        tile.onTap = [this, i] { preview(i); };
        tile.onSecondaryTap = [this, i] { preview(i); };
        tile.onLongPress = [this, i] { preview(i); };
        m_tiles[i]->setInputs(std::move(tile));
        m_tiles[i]->show();
        QLabel* badge = m_badges[i];
        badge->setText(QStringLiteral("\u00D7") + QString::number(cards[i].count));
        badge->setVisible(cards[i].count > 1);
    }
    m_empty->setVisible(cards.empty());
    m_scroll->setVisible(!cards.empty());
    place();
}

void WorldCardInventoryOverlay::preview(std::size_t index) {
    if (index < m_inputs.cards.size() && m_inputs.onPreview) {
        const CardModelPtr card = m_inputs.cards[index].card;
        m_inputs.onPreview(card);
    }
}

QRect WorldCardInventoryOverlay::panelRect() const {
    const int w = std::max(0, std::min(kMaxWidth, width() - 2 * kEdge));
    const int h = std::max(0, std::min(kMaxHeight, height() - 2 * kEdge));
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

bool WorldCardInventoryOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        layoutGrid();
    }
    return QWidget::eventFilter(watched, event);
}

void WorldCardInventoryOverlay::place() {
    m_panel->setGeometry(panelRect());
    if (auto* layout = m_panel->layout()) {
        layout->activate();
    }
    layoutGrid();
}

void WorldCardInventoryOverlay::layoutGrid() {
    const int width = std::max(1, m_scroll->viewport()->width());
    const GridShape shape = gridShapeFor(width);
    const int rows = static_cast<int>((m_tiles.size() + shape.columns - 1) / shape.columns);
    m_grid->resize(
        width, std::max(1, static_cast<int>(std::ceil(rows * shape.tileHeight + std::max(0, rows - 1) * kTileGap))));
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        const int column = static_cast<int>(i) % shape.columns;
        const int row = static_cast<int>(i) / shape.columns;
        const QRectF box(column * (shape.tileWidth + kTileGap), row * (shape.tileHeight + kTileGap), shape.tileWidth,
                         shape.tileHeight);
        m_tiles[i]->setGeometry(box.toRect());
        QLabel* badge = m_badges[i];
        badge->adjustSize();
        badge->move(box.toRect().topLeft() + QPoint(3, 3));
        badge->raise();
    }
}

void WorldCardInventoryOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void WorldCardInventoryOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * kBackdropOpacity))));
}

void WorldCardInventoryOverlay::mousePressEvent(QMouseEvent* event) {
    m_pressedOnBackdrop = event->button() == Qt::LeftButton;
    event->accept();
}

void WorldCardInventoryOverlay::mouseReleaseEvent(QMouseEvent* event) {
    const bool close = m_pressedOnBackdrop && event->button() == Qt::LeftButton;
    m_pressedOnBackdrop = false;
    event->accept();
    if (close && m_inputs.onClose) {
        const auto onClose = m_inputs.onClose;
        onClose();
    }
}

} // namespace zd
