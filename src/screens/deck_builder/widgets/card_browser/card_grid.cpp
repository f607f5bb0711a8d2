/*
 * Shows a long list of cards with a few reused tiles, placed by hand instead of by a layout. A
 * change in the controller enters at refresh(), which takes the cards and calls relayout(); a
 * resize enters at relayout(), which sets columns, cell size and scroll range and calls
 * placeTiles(); scrolling enters at placeTiles() directly. That order matters, because
 * placeTiles() and cellRect() rely on the m_columns and m_cell that relayout() left behind. Clicks
 * travel the other way, from a tile's callbacks to the controller.
 */
#include "screens/deck_builder/widgets/card_browser/card_grid.h"

#include "navigation/navigator.h"
#include "screens/deck_builder/deck_builder_controller.h"
#include "screens/deck_builder/widgets/card_browser/browser_look.h"
#include "screens/deck_builder/widgets/card_browser/card_tile.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

constexpr int kLimitSnackBarMs = 1000;
// The wheel moves the grid by three of these.
constexpr int kGridScrollStep = 40;
// The grid's own ground, the screen's: its tiles keep their faces laid on it.
constexpr QRgb kGridBackdrop = MaterialColors::grey.shade(900);

} // namespace

CardGrid::CardGrid(DeckBuilderController* controller, QWidget* parent) : QAbstractScrollArea(parent) {
    using namespace MaterialColors;
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not left to Qt's as-needed policy: the cell size depends on whether the bar is there, so
    // relayout() decides both together.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(kGridScrollStep);
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0; border: none; }"
                       "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); border-radius: 4px; "
                       "min-height: 32px; }"
                       "QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 110); }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    QPalette ground = viewport()->palette();
    ground.setColor(viewport()->backgroundRole(), QColor::fromRgba(kGridBackdrop));
    viewport()->setPalette(ground);
    // The viewport paints its ground itself, around the tiles (viewportEvent).
    viewport()->setAutoFillBackground(false);
    // Tells Qt not to erase the viewport before a paint, so viewportEvent() has to fill whatever
    // the tiles leave uncovered.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    // A child of the grid and not of the viewport, so relayout() centres it in the grid's own
    // width and height.
    m_empty = new QWidget(this);
    auto* column = new QVBoxLayout(m_empty);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(browserIconLabel(MaterialIcons::searchOff, 64, grey.shade(600)), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_emptyText = browserLabel(QString(), grey.shade(500), browserFont(16));
    m_emptyText->setAlignment(Qt::AlignCenter);
    column->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    m_emptyClear = new QPushButton(QStringLiteral("Clear Filters"));
    m_emptyClear->setFlat(true);
    m_emptyClear->setCursor(Qt::PointingHandCursor);
    m_emptyClear->setIcon(MaterialIcons::icon(MaterialIcons::clearAll, 18, QColor::fromRgba(blue.shade(300))));
    m_emptyClear->setStyleSheet(QStringLiteral("QPushButton { color: #64B5F6; border: none; padding: 8px 12px; "
                                               "font-size: 14px; border-radius: 4px; }"
                                               "QPushButton:hover { background: rgba(100, 181, 246, 30); }"
                                               "QPushButton:focus { background: rgba(100, 181, 246, 40); }"));
    column->addWidget(m_emptyClear, 0, Qt::AlignHCenter);
    connect(m_emptyClear, &QPushButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->clearFilters();
        }
    });
    m_empty->hide();
    setController(controller);
}

void CardGrid::setController(DeckBuilderController* controller) {
    if (followController(this, m_controller, m_subscription, controller, [this] { refresh(); })) {
        refresh();
    }
}

// A width of 500 gives 3 columns, 200 gives 1 raised to 2, and 1200 gives 7 cut to 6. The lower
// bound also keeps the divisions by m_columns away from zero.
int CardGrid::columnsForWidth(int width) { return std::clamp(width / 160, 2, 6); }

// Takes no account of scrolling; placeTiles() subtracts the offset. With 4 columns and cells of
// 180 by 250, index 5 is row 1, column 1, so its corner is at 12 + 190 = 202 across and 12 + 260 =
// 272 down.
QRectF CardGrid::cellRect(int index) const {
    const int row = index / m_columns;
    const int column = index % m_columns;
    return QRectF(kPadding + column * (m_cell.width() + kSpacing), kPadding + row * (m_cell.height() + kSpacing),
                  m_cell.width(), m_cell.height());
}

double CardGrid::contentHeight() const {
    if (m_cards.empty()) {
        return 0;
    }
    // Division rounded up, so a part-filled last row counts: 10 cards in 4 columns give 13 / 4 = 3
    // rows. With cells 250 high that makes 24 + 750 + 20 = 794.
    const int rows = (static_cast<int>(m_cards.size()) + m_columns - 1) / m_columns;
    return kPadding * 2 + rows * m_cell.height() + (rows - 1) * kSpacing;
}

// The pool's order says nothing about the cards' order once tiles have been reused, so the tiles
// are sorted by position: by row, then across.
std::vector<CardTile*> CardGrid::liveTiles() const {
    std::vector<CardTile*> live;
    for (CardTile* tile : m_tiles) {
        if (!tile->isHidden()) {
            live.push_back(tile);
        }
    }
    std::sort(live.begin(), live.end(), [](const CardTile* a, const CardTile* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    return live;
}

CardTile* CardGrid::tileFor(const std::string& cardId) const {
    for (CardTile* tile : m_tiles) {
        if (!tile->isHidden() && tile->card() && tile->card()->id == cardId) {
            return tile;
        }
    }
    return nullptr;
}

// isHidden() tells what refresh() chose even while the grid itself is not on screen, where
// isVisible() would be false.
bool CardGrid::isShowingEmptyState() const { return !m_empty->isHidden(); }

void CardGrid::refresh() {
    if (m_controller) {
        m_cards = m_controller->filteredCards();
    } else {
        m_cards.clear();
    }
    const bool empty = m_cards.empty();
    if (empty) {
        const bool filtered = m_controller && m_controller->filters().hasActiveFilters();
        m_emptyText->setText(filtered ? QStringLiteral("No cards match your filters")
                                      : QStringLiteral("No cards available"));
        m_emptyClear->setVisible(filtered);
    }
    // Must come before relayout(), which measures and centres the message only when it is not
    // hidden.
    m_empty->setVisible(empty);
    relayout();
}

// Sizes the cells for the full width first, then again if the content is too tall. At 774 by 600
// there are 4 columns of (774 - 24 - 30) / 4 = 180, so cells are 250 high and 10 cards need 794.
// That overflows, and with an 8 px bar the cells shrink to 178. Overflow is judged once, so a bar
// that narrows the cells cannot make itself vanish again.
void CardGrid::relayout() {
    // The columns follow the width the grid is given; the cells share what the scroll bar leaves.
    const int given = width();
    m_columns = columnsForWidth(given);
    const auto cellFor = [this](int width) {
        // The floor of 1 keeps the cell size positive when the grid is narrower than its padding
        // and gaps.
        const double cellWidth = std::max(1.0, (width - kPadding * 2 - (m_columns - 1) * kSpacing) / double(m_columns));
        return QSizeF(cellWidth, cellWidth / kCellAspect);
    };
    m_cell = cellFor(given);
    const bool overflows = contentHeight() > height();
    if (overflows) {
        m_cell = cellFor(given - verticalScrollBar()->sizeHint().width());
    }
    // A changed policy resizes the viewport, which can bring a nested relayout() through
    // resizeEvent(). It works from the grid's own size and not the viewport's, so it reaches the
    // same policy and the nesting ends.
    setVerticalScrollBarPolicy(overflows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, viewport()->height()));
    // Rounded up so the last fraction of a pixel can be reached. A smaller range may pull the
    // bar's value back, hence placeTiles() comes after it.
    bar->setRange(0, std::max(0, static_cast<int>(std::ceil(contentHeight())) - viewport()->height()));
    if (!m_empty->isHidden()) {
        const QSize hint = m_empty->sizeHint();
        m_empty->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    }
    placeTiles();
}

// Finds the rows that meet the viewport, then deals tiles to their cards. With a row step of 260,
// offset 300, a viewport 600 high, 4 columns and 40 cards, the rows run from floor(288 / 260) = 1
// to floor(888 / 260) = 3, so cards 4 to 15 need 12 tiles.
void CardGrid::placeTiles() {
    const int offset = verticalScrollBar()->value();
    const double rowStep = m_cell.height() + kSpacing;
    const int count = static_cast<int>(m_cards.size());
    int first = 0;
    // first = 0 with last = -1 is an empty range: no tile is needed and the whole pool ends up
    // hidden below.
    int last = -1;
    if (count > 0 && rowStep > 0) {
        const int rows = (count + m_columns - 1) / m_columns;
        const int firstRow = std::max(0, static_cast<int>(std::floor((offset - kPadding) / rowStep)));
        const int lastRow =
            std::min(rows - 1, static_cast<int>(std::floor((offset + viewport()->height() - kPadding) / rowStep)));
        first = firstRow * m_columns;
        last = std::min(count - 1, (lastRow + 1) * m_columns - 1);
    }
    const int needed = std::max(0, last - first + 1);

    // A tile keeps its card while it stays in view, so its hover and its kept face stay with it.
    std::vector<CardTile*> free;
    std::vector<CardTile*> byIndex(static_cast<size_t>(needed), nullptr);
    for (CardTile* tile : m_tiles) {
        int at = -1;
        if (!tile->isHidden() && tile->card()) {
            for (int i = first; i <= last; ++i) {
                // The check for a free slot lets a card that is listed twice keep two tiles, one
                // for each place.
                if (m_cards[static_cast<size_t>(i)] == tile->card() &&
                    byIndex[static_cast<size_t>(i - first)] == nullptr) {
                    at = i;
                    break;
                }
            }
        }
        if (at >= 0) {
            byIndex[static_cast<size_t>(at - first)] = tile;
        } else {
            free.push_back(tile);
        }
    }
    const DeckDraft* draft = m_controller ? m_controller->currentDeck() : nullptr;
    for (int i = first; i <= last; ++i) {
        CardTile*& tile = byIndex[static_cast<size_t>(i - first)];
        if (tile == nullptr) {
            // The pool grows only when no spare tile is left, and it does not shrink. The viewport
            // is the tiles' parent and deletes them.
            if (!free.empty()) {
                tile = free.back();
                free.pop_back();
            } else {
                tile = new CardTile(viewport());
                tile->setBackdrop(QColor::fromRgba(kGridBackdrop));
                m_tiles.push_back(tile);
            }
        }
        // A reference into m_cards, but the lambdas below capture the card by value, so they still
        // hold it after refresh() replaces the list.
        const CardModelPtr& card = m_cards[static_cast<size_t>(i)];
        CardTile::Inputs inputs{
            .card = card,
            .copies = draft ? draft->getCardCount(card->id) : 0,
            .limit = draft ? DeckDraft::getMaxCopies(*card) : DeckDraft::kDefaultCopyLimit,
            .onTap = [this, card] { addFromGrid(card); },
            .onSecondaryTap =
                [this, card] {
                    if (m_controller) {
                        m_controller->showCardPreview(card);
                    }
                },
        };
        inputs.onLongPress = inputs.onSecondaryTap;
        tile->setInputs(std::move(inputs));
        const QRectF cell = cellRect(i).translated(0, -offset);
        // Positions are rounded, but sizes are cut down from the cell alone. Tiles therefore keep
        // one pixel size wherever they scroll, which lets them share the faces that CardTile
        // caches by size.
        tile->setGeometry(QRect(static_cast<int>(std::lround(cell.x())), static_cast<int>(std::lround(cell.y())),
                                static_cast<int>(std::floor(cell.width())),
                                static_cast<int>(std::floor(cell.height()))));
        tile->show();
    }
    // Empty inputs make a spare tile let go of its card and callbacks, and drop a press or hover
    // in progress.
    for (CardTile* tile : free) {
        tile->hide();
        tile->setInputs({});
    }
}

// A false result from addCard() is reported as the copy limit. Where no Navigator is found, the
// refusal passes without a message.
void CardGrid::addFromGrid(const CardModelPtr& card) {
    if (!m_controller || m_controller->addCard(card)) {
        return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showSnackBar(QStringLiteral("Maximum copies of ") + QString::fromStdString(card->name) +
                                    QStringLiteral(" reached"),
                                kLimitSnackBarMs, QColor::fromRgba(MaterialColors::orange.primary()));
    }
}

void CardGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The distances are not needed, since placeTiles() reads the bar's current value.
void CardGrid::scrollContentsBy(int, int) { placeTiles(); }

bool CardGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Paint) {
        // The ground shows only around the tiles: a tile laid on it covers its own area, so the
        // ground is filled where no such tile stands and each pixel of the grid is painted once.
        QRegion ground = static_cast<QPaintEvent*>(event)->region();
        // A tile that does not cover its whole area stays in the region, so that the ground shows
        // through it.
        for (const CardTile* tile : m_tiles) {
            if (!tile->isHidden() && tile->paintsWholeArea()) {
                ground -= tile->geometry();
            }
        }
        QPainter painter(viewport());
        const QColor color = QColor::fromRgba(kGridBackdrop);
        for (const QRect& rect : ground) {
            painter.fillRect(rect, color);
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace zd
