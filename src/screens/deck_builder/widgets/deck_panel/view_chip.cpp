/*
 * Draws a small pill-shaped button by hand and runs a stored callback when it is clicked. sizeHint
 * and paintEvent use the same fixed offsets and font size, so a change to one needs the matching
 * change in the other.
 */
#include "screens/deck_builder/widgets/deck_panel/view_chip.h"

#include "screens/deck_builder/widgets/deck_panel/panel_look.h"
#include "widgets/material_icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zd {

namespace {
constexpr QRgb kViewChipBlue = 0xFF1565C0;
constexpr int kViewChipFontPx = 10;
} // namespace

ViewChip::ViewChip(const QString& name, std::function<void()> onPreview, QWidget* parent)
    : QWidget(parent), m_onPreview(std::move(onPreview)) {
    setObjectName(QStringLiteral("ViewChip"));
    setAccessibleName(name);
    setToolTip(QStringLiteral("View"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ViewChip::sizeHint() const {
    const QFontMetrics metrics(panelFont(kViewChipFontPx, true));
    // Left margin 6, eye 12, gap 3, the text, then 7 on the right: a text 24 px wide gives 52 by
    // 18. paintEvent starts the text at 21, which is 6 + 12 + 3.
    return {6 + 12 + 3 + metrics.horizontalAdvance(QStringLiteral("View")) + 7, 18};
}

void ViewChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The chip looks the same at every size it is given.
    m_kept.paint(painter, rect(), KeptFrame::Key().add(*this).value(), [&] {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(shape, QColor::fromRgba(kViewChipBlue));
        MaterialIcons::paint(painter, MaterialIcons::visibility, QRectF(6, 3, 12, 12), 12, Qt::white);
        painter.setPen(Qt::white);
        painter.setFont(panelFont(kViewChipFontPx, true));
        painter.drawText(QRectF(21, 0, width() - 21, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("View"));
    });
}

// An ignored press would travel on to the parent widget; accepting it ends it here.
void ViewChip::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ViewChip::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Letting go outside the chip cancels the click, and an empty callback is skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPreview) {
        m_onPreview();
    }
}

} // namespace zd
