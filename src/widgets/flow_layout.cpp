/*
 * Wraps items into rows through one routine, arrange, which either measures or places.
 * heightForWidth runs it without moving anything and setGeometry runs it for real, so the height
 * reported and the rows laid out follow the same breaks. Items that report themselves empty take
 * no space and no gap. Changing the items, spacings or centring invalidates the layout so that
 * cached sizes are worked out again.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace zd {

FlowLayout::FlowLayout(QWidget* parent, int spacing, int lineSpacing)
    : QLayout(parent), m_spacing(std::max(0, spacing)), m_lineSpacing(std::max(0, lineSpacing)) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // takeAt removes each item from the list and returns nullptr once it is empty, which ends the
    // loop. The layout owns the items, not the widgets they wrap.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::setSpacings(int spacing, int lineSpacing) {
    m_spacing = std::max(0, spacing);
    m_lineSpacing = std::max(0, lineSpacing);
    invalidate();
}

void FlowLayout::setCentredRows(bool centred) {
    m_centred = centred;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const { return static_cast<int>(m_items.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

// Only the width decides the breaks, so the rectangle's height can be 0.
int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    // Narrowest when every item stands on a row of its own.
    QSize size;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    // Everything on one row.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        width += hint.width() + (shown > 0 ? m_spacing : 0);
        height = std::max(height, hint.height());
        ++shown;
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    bool rowEmpty = true;
    // The items of the row being filled, placed once the row is complete.
    QList<std::pair<QLayoutItem*, QRect>> row;
    // Placing waits until a row is complete because the centring shift depends on the row's full
    // width.
    const auto placeRow = [&]() {
        if (!apply || row.isEmpty()) {
            row.clear();
            return;
        }
        // QRect::right() is x + width - 1, hence the + 1. Items of 30 and 40 with a gap of 10 use
        // 80; in an area of 100 the centred shift is 10.
        const int used = row.back().second.right() + 1 - area.x();
        const int shift = m_centred ? std::max(0, (area.width() - used) / 2) : 0;
        for (const auto& [item, place] : row) {
            item->setGeometry(place.translated(shift, 0));
        }
        row.clear();
    };
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        // An item is never wider than a row: one that would be gets the row's width (its own text
        // then shortens itself) instead of running past the edge.
        const QSize natural = item->sizeHint();
        const QSize hint(std::min(natural.width(), std::max(0, area.width())), natural.height());
        // area.right() + 1 is the first x past the area. At width 100, after an item of 30 and a
        // gap of 10, an item of 60 still fits and one of 61 wraps. The first item of a row never
        // wraps, which avoids blank rows.
        if (!rowEmpty && x + m_spacing + hint.width() > area.right() + 1) {
            placeRow();
            x = area.x();
            y += rowHeight + m_lineSpacing;
            rowHeight = 0;
            rowEmpty = true;
        }
        if (!rowEmpty) {
            x += m_spacing;
        }
        if (apply) {
            row.append({item, QRect(QPoint(x, y), hint)});
        }
        x += hint.width();
        rowHeight = std::max(rowHeight, hint.height());
        rowEmpty = false;
    }
    // The last row has no following item to trigger its placing.
    placeRow();
    // Counts the last row without a line gap after it; with nothing shown, only the margins
    // remain.
    const int used = rowEmpty ? 0 : y + rowHeight - area.y();
    return used + margins.top() + margins.bottom();
}

} // namespace zd
