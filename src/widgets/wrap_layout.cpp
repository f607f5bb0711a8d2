/*
 * Lays items out from left to right and starts a new run below when the next one does not fit.
 * arrange() does the work for both setGeometry(), which moves the items, and heightForWidth(),
 * which only measures, so the two agree. Empty items, such as hidden widgets, take neither room
 * nor spacing.
 */
#include "widgets/wrap_layout.h"

#include <QWidget>

#include <algorithm>

namespace zd {

WrapLayout::WrapLayout(int spacing, int runSpacing, QWidget* parent)
    : QLayout(parent), m_spacing(spacing), m_runSpacing(runSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt() returns null once the list is empty, which ends the loop.
WrapLayout::~WrapLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void WrapLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* WrapLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrapLayout::sizeHint() const {
    // Everything in one run.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // Spacing is added only between shown items: widths 40, 50 and 60 with spacing 8 make 166.
        width += hint.width() + (shown++ > 0 ? m_spacing : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize WrapLayout::minimumSize() const {
    // The widest item alone in its run.
    QSize size;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int runHeight = 0;
    bool runEmpty = true;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        QSize size = item->sizeHint();
        // The width is capped first because the height asked for next depends on it.
        size.setWidth(std::min(size.width(), std::max(0, area.width())));
        if (item->hasHeightForWidth()) {
            size.setHeight(item->heightForWidth(size.width()));
        }
        // In a width of 100 with spacing 8, items of 40 and 50 end at 98; a third of 30 would
        // reach 136 and wraps. The first item of a run never wraps.
        if (!runEmpty && x + m_spacing + size.width() > area.x() + area.width()) {
            x = area.x();
            y += runHeight + m_runSpacing;
            runHeight = 0;
            runEmpty = true;
        }
        if (!runEmpty) {
            x += m_spacing;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), size));
        }
        x += size.width();
        runHeight = std::max(runHeight, size.height());
        runEmpty = false;
    }
    const QMargins m = contentsMargins();
    // Two runs of 20 with run spacing 6 give 46 plus margins; with no items only the margins
    // remain.
    return y + runHeight - area.y() + m.top() + m.bottom();
}

} // namespace zd
