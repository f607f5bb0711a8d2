/*
 * Turns a combo box into a self-painted filter pill. Each entry carries its filter value as item
 * data, and the current entry's data decides both value() and the pill's colours. A player's
 * choice goes out through chosen(), while setValue() moves the selection silently, so an owner can
 * push its state in without hearing it back as a new choice.
 */
#include "screens/deck_builder/widgets/card_browser/filter_dropdown.h"

#include "screens/deck_builder/widgets/card_browser/browser_look.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

constexpr double kPillRadius = 16;
constexpr int kPillPadX = 8;
constexpr int kPillPadY = 2;
constexpr int kPillDenseHeight = 24;
constexpr int kPillArrowPx = 18;

} // namespace

FilterDropdown::FilterDropdown(const QString& hint, std::vector<Entry> entries, QWidget* parent)
    : QComboBox(parent), m_hint(hint) {
    setAccessibleName(hint);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(browserFont(13));
    for (const Entry& entry : entries) {
        addItem(entry.text, entry.value);
    }
    styleBrowserMenu(*this);
    // QComboBox emits activated only for the user's own choice, even when the same entry is picked
    // again, so chosen() can repeat the current value.
    connect(this, &QComboBox::activated, this, [this](int index) { emit chosen(itemData(index)); });
}

void FilterDropdown::setValue(const QVariant& value) {
    // An invalid value skips the search and findData() gives -1 for an unknown one; both end at
    // index 0.
    int index = value.isValid() ? findData(value) : -1;
    if (index < 0) {
        index = 0;
    }
    if (index != currentIndex()) {
        const QSignalBlocker quiet(this);
        setCurrentIndex(index);
        update();
    }
}

QVariant FilterDropdown::value() const { return currentData(); }

QSize FilterDropdown::sizeHint() const {
    // As wide as the widest entry, as a drop-down is, so the row keeps its place while choosing.
    const QFontMetricsF metrics(font());
    double widest = 0;
    for (int i = 0; i < count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    }
    // With a widest entry of 60.3 this is 16 + 60.3 + 4 + 18 = 98.3, rounded up to 99; the text
    // box in paintPill() then gets 99 - 16 - 18 = 65, enough for that entry.
    const int width = static_cast<int>(std::ceil(kPillPadX * 2 + widest + 4 + kPillArrowPx));
    return QSize(width, kPillDenseHeight + kPillPadY * 2);
}

void FilterDropdown::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The key gathers the state paintPill() reads. Anything new that changes the pill's look must
    // be added here, or an old frame could be shown for it.
    const std::uint64_t key = KeptFrame::Key()
                                  .add(*this)
                                  .add(static_cast<std::uint64_t>(isSet()))
                                  .add(static_cast<std::uint64_t>(hasFocus()))
                                  .add(static_cast<std::uint64_t>(qHash(currentText())))
                                  .add(m_fontKey.of(font()))
                                  .value();
    m_kept.paint(painter, rect(), key, [&] { paintPill(painter); });
}

void FilterDropdown::paintPill(QPainter& painter) {
    using namespace MaterialColors;
    painter.setRenderHint(QPainter::Antialiasing);
    const bool set = isSet();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Capped at half the height so the ends stay round: at the hinted height of 28 the box is 27
    // high and the radius 13.5, not 16.
    const double radius = std::min(kPillRadius, box.height() / 2.0);
    painter.setPen(QPen(QColor::fromRgba(set ? blue.primary() : grey.shade(600)), 1));
    painter.setBrush(QColor::fromRgba(set ? blue.shade(900) : grey.shade(800)));
    painter.drawRoundedRect(box, radius, radius);

    const QRectF text(kPillPadX, kPillPadY, width() - kPillPadX * 2 - kPillArrowPx, height() - kPillPadY * 2);
    painter.setFont(font());
    painter.setPen(QColor::fromRgba(grey.shade(200)));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, currentText());
    const QRectF arrow(width() - kPillPadX - kPillArrowPx, (height() - kPillArrowPx) / 2.0, kPillArrowPx, kPillArrowPx);
    MaterialIcons::paint(painter, MaterialIcons::arrowDropDown, arrow, kPillArrowPx, QColor::fromRgba(grey.shade(400)));
    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 120), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), radius - 2, radius - 2);
    }
}

} // namespace zd
