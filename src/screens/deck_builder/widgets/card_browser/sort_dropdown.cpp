/*
 * Presents the shared sort keys as a plain text drop-down with an arrow and no pill around it.
 * Labels are what the player sees, while the key strings travel as item data: out through chosen()
 * on a choice, and in through setSortKey(), which matches them without announcing anything.
 */
#include "screens/deck_builder/widgets/card_browser/sort_dropdown.h"

#include "screens/deck_builder/widgets/card_browser/browser_look.h"
#include "screens/deck_builder/widgets/card_browser/sort_keys.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

constexpr int kSortMenuArrowPx = 18;
constexpr int kSortMenuHeight = 24;

} // namespace

SortDropdown::SortDropdown(QWidget* parent) : QComboBox(parent) {
    setAccessibleName(QStringLiteral("Sort"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(browserFont(13));
    // Filled from the shared table, so a key added there appears here too. The first item added
    // becomes the current one, so the control starts on "cost".
    for (const SortKey& key : kSortKeys) {
        addItem(QString::fromUtf8(key.label), QString::fromUtf8(key.key));
    }
    styleBrowserMenu(*this);
    connect(this, &QComboBox::activated, this,
            [this](int index) { emit chosen(itemData(index).toString().toStdString()); });
}

void SortDropdown::setSortKey(const std::string& key) {
    // An unknown key gives -1, which is passed on as it is and clears the selection; sortKey()
    // then returns an empty string.
    const int index = findData(QString::fromStdString(key));
    if (index != currentIndex()) {
        const QSignalBlocker quiet(this);
        setCurrentIndex(index);
        update();
    }
}

std::string SortDropdown::sortKey() const { return currentData().toString().toStdString(); }

QSize SortDropdown::sizeHint() const {
    const QFontMetricsF metrics(font());
    double widest = 0;
    for (int i = 0; i < count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    }
    // A widest label of 35.2 gives 35.2 + 4 + 18 = 57.2, rounded up to 58. Measuring every label
    // rather than the current one keeps the width steady when the choice changes.
    return QSize(static_cast<int>(std::ceil(widest + 4 + kSortMenuArrowPx)), kSortMenuHeight);
}

void SortDropdown::paintEvent(QPaintEvent*) {
    using namespace MaterialColors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    painter.setPen(QColor::fromRgba(grey.shade(300)));
    painter.drawText(QRectF(0, 0, width() - kSortMenuArrowPx, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     currentText());
    const QRectF arrow(width() - kSortMenuArrowPx, (height() - kSortMenuArrowPx) / 2.0, kSortMenuArrowPx,
                       kSortMenuArrowPx);
    MaterialIcons::paint(painter, MaterialIcons::arrowDropDown, arrow, kSortMenuArrowPx,
                         QColor::fromRgba(grey.shade(400)));
    if (hasFocus()) {
        // No brush has been set for the outline to fill with, so the text beneath stays visible.
        painter.setPen(QPen(QColor(255, 255, 255, 120), 1, Qt::DotLine));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace zd
