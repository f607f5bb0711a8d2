/*
 * Shows the collected cards as a grid with a running total, and passes taps and button presses on
 * to the host's callbacks. The constructor builds the fixed header, the empty text and the grid,
 * then fills them through syncTiles, the same path setInputs takes for later changes. Cards and
 * callbacks live together in m_inputs and are read when an event arrives. The base class handles
 * tile reuse, layout and backdrop presses.
 */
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

} // namespace

// Adds up copies, not distinct cards: counts of 1 and 3 read "4 cards", and an empty list reads "0
// cards".
QString WorldCardInventoryOverlay::copiesText(const std::vector<CollectedCard>& cards) {
    int64_t total = 0;
    for (const CollectedCard& card : cards) {
        total += card.count;
    }
    return QString::number(total) + (total == 1 ? QStringLiteral(" card") : QStringLiteral(" cards"));
}

// Uses the same constants as the base class's own layout, so for an equal width the columns and
// tile sizes agree with what is drawn.
WorldCardInventoryOverlay::GridShape WorldCardInventoryOverlay::gridShapeFor(double width) {
    const TileGridShape grid = TileGridShape::forWidth(width, kTileMaxWidth, kTileAspect, kTileGap);
    return GridShape{grid.columns, grid.tileWidth, grid.tileHeight};
}

WorldCardInventoryOverlay::WorldCardInventoryOverlay(Inputs inputs, QWidget* parent)
    : WorldCardGridOverlay({.panelName = QStringLiteral("CardInventoryPanel"),
                            .fill = QColor(0x17, 0x15, 0x1D, 248),
                            .border = QColor::fromRgba(amber.shade(600)),
                            .maxSize = QSize(kMaxWidth, kMaxHeight)},
                           parent),
      m_inputs(std::move(inputs)) {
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
    header->addWidget(worldOverlayLabel(QStringLiteral("Card Collection"), 19, Qt::white, m_panel, true));
    // Starts blank; syncTiles writes the total at the end of construction and after each
    // setInputs.
    m_count = worldOverlayLabel(QString(), 14, QColor::fromRgba(grey.shade(400)), m_panel);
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
    // The callback is looked up at click time, so setInputs can swap it without a new connection.
    // An unset one leaves the button without effect.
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

    m_empty =
        worldOverlayLabel(QStringLiteral("No cards collected yet."), 15, QColor::fromRgba(grey.shade(500)), m_panel);
    m_empty->setObjectName("CardInventoryEmpty");
    m_empty->setAlignment(Qt::AlignCenter);
    // The empty text and the grid have equal stretch, but syncTiles shows one at a time and a
    // hidden widget takes no room, so the visible one fills the rest of the panel.
    column->addWidget(m_empty, 1);
    column->addWidget(buildGrid(m_panel, QStringLiteral("CardInventoryGrid")), 1);
    // The parent's size is taken once, here. Later changes have to reach the overlay as a resize,
    // which places the panel again.
    if (parent) {
        setGeometry(parent->rect());
    }
    syncTiles();
}

// Replaces the cards and all callbacks together, so a callback left unset here is dropped, not
// kept from before.
void WorldCardInventoryOverlay::setInputs(Inputs inputs) {
    m_inputs = std::move(inputs);
    syncTiles();
}

void WorldCardInventoryOverlay::syncTiles() {
    const std::vector<CollectedCard>& cards = m_inputs.cards;
    m_count->setText(copiesText(cards));
    syncGrid(cards, green.shade(900), green.shade(400));
    // Visibility is settled before place, because the layout skips hidden widgets and the grid
    // would otherwise be measured at a width it was not given.
    m_empty->setVisible(cards.empty());
    m_gridScroll->setVisible(!cards.empty());
    place();
}

// Both kinds of tap open the preview, so the secondary flag is not used. The index is checked
// because the list may have shrunk since the tile was given its position.
void WorldCardInventoryOverlay::tileTapped(std::size_t index, bool) {
    if (index < m_inputs.cards.size() && m_inputs.onPreview) {
        // The pointer is copied out first: a handler that calls setInputs replaces the list, and a
        // reference into it would dangle.
        const CardModelPtr card = m_inputs.cards[index].card;
        m_inputs.onPreview(card);
    }
}

void WorldCardInventoryOverlay::backdropPressed() {
    if (m_inputs.onClose) {
        // Calling a copy keeps the function alive while it runs, even if it replaces m_inputs or
        // destroys the overlay.
        const auto onClose = m_inputs.onClose;
        onClose();
    }
}

} // namespace zd
