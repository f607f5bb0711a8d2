/*
 * Paints and drives a column of slot rows, each of which turns raw mouse and key input into a tap
 * or a long press. The sidebar wires those two callbacks to the controller, a tap to select the
 * slot and a long press to empty it, and changes no row itself at that point. State comes back the
 * other way: refresh reads the selection and the worn items from the controller and hands them to
 * the rows, which repaint on a difference. A change in the controller therefore shows here once
 * refresh has been called.
 */
#include "screens/avatar_builder/widgets/equipped_sidebar.h"

#include "screens/avatar_builder/avatar_builder_controller.h"
#include "screens/avatar_builder/widgets/avatar_builder_look.h"
#include "widgets/material_icons.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyleHints>
#include <QVBoxLayout>

namespace zd {

using namespace AvatarBuilderLook;

SlotTile::SlotTile(AvatarSlot slot, QWidget* parent) : QWidget(parent), m_slot(slot), m_label(slotLabel(slot)) {
    setObjectName(QStringLiteral("SlotTile"));
    setAccessibleName(m_label);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_holdTimer.setSingleShot(true);
    // The timer judges the press when it fires, not when it starts, so an item that came or went
    // during the press counts as it now stands. On an empty row m_held stays false, and the
    // release recognises the hold by the stopped timer instead.
    connect(&m_holdTimer, &QTimer::timeout, this, [this] {
        if (!m_pressed || m_itemName.isEmpty()) {
            return;
        }
        // Set before the callback, which may lead to a refresh that empties the row: setState
        // leaves the press fields alone, so the coming release still finds this press spent.
        m_held = true;
        if (onLongPress) {
            onLongPress();
        }
    });
}

// Unchanged state returns early, so a refresh of the whole column repaints just the rows that
// differ.
void SlotTile::setState(bool selected, const QString& itemName) {
    if (selected == m_selected && itemName == m_itemName) {
        return;
    }
    m_selected = selected;
    m_itemName = itemName;
    setToolTip(itemName);
    update();
}

// Returns to the idle state. A release that follows finds m_pressed false and does nothing, which
// is how a press that turned into a drag is dropped.
void SlotTile::cancelPress() {
    m_holdTimer.stop();
    m_pressed = false;
    m_held = false;
}

void SlotTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Clears what an earlier press may have left behind if its release did not arrive here.
    cancelPress();
    m_pressed = true;
    m_pressAt = event->position().toPoint();
    m_holdTimer.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    event->accept();
}

void SlotTile::mouseMoveEvent(QMouseEvent* event) {
    // Once the long press has fired, movement no longer cancels: the press stays recorded so that
    // its release is taken here and swallowed as held.
    if (m_pressed && !m_held &&
        (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        // A press that moves (a scroll of the list) is neither a tap nor a long press.
        cancelPress();
    }
    QWidget::mouseMoveEvent(event);
}

void SlotTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A press held past the interval is a long press, never a tap too; on an empty row it is
    // nothing at all.
    const bool held = m_held || !m_holdTimer.isActive();
    // Must come after held is worked out: it stops the timer, and a stopped timer reads as a held
    // press.
    cancelPress();
    event->accept();
    if (held || !rect().contains(event->position().toPoint())) {
        return;
    }
    // The press is already cleared here, so the callback may refresh or change this row freely.
    if (onTap) {
        onTap();
    }
}

void SlotTile::keyPressEvent(QKeyEvent* event) {
    if (AvatarBuilderLook::isActivationKey(*event)) {
        if (onTap) {
            onTap();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void SlotTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixels put the 1 px outline on whole pixels instead of smearing it over two. A row
    // 46 high gets a box from 2.5 to 43.5, which leaves a gap between neighbouring rows.
    const QRectF box = QRectF(rect()).adjusted(6.5, 2.5, -6.5, -2.5);
    if (m_selected) {
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        QColor fill = deepPurple();
        fill.setAlphaF(0.4);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(lightPurple(), 1));
        painter.drawPath(shape);
    } else if (hasFocus()) {
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        painter.setPen(QPen(faint(), 1));
        painter.drawPath(shape);
    }
    const bool filled = !m_itemName.isEmpty();
    const QRectF iconBox(box.left() + 6, box.top(), 22, box.height());
    MaterialIcons::paint(painter, slotGlyph(m_slot), iconBox, 20, filled ? tealAccent() : QColor(255, 255, 255, 90));

    const double textLeft = iconBox.right() + 8;
    const double closeWidth = filled ? 18 : 0;
    // What is left between the icon and the cross. In a row 160 wide the box ends at 153.5 and the
    // text starts at 42.5, so a filled row has 153.5 - 6 - 18 - 42.5 = 87 for its text and an
    // empty one 105.
    const double textWidth = box.right() - 6 - closeWidth - textLeft;
    QFont labelFont = font();
    labelFont.setPixelSize(13);
    labelFont.setBold(m_selected);
    painter.setFont(labelFont);
    painter.setPen(m_selected ? QColor(Qt::white) : QColor(255, 255, 255, 200));
    if (filled) {
        painter.drawText(QRectF(textLeft, box.top() + 4, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(labelFont).elidedText(m_label, Qt::ElideRight, int(textWidth)));
        QFont nameFont = font();
        nameFont.setPixelSize(11);
        painter.setFont(nameFont);
        painter.setPen(QColor(255, 255, 255, 150));
        painter.drawText(QRectF(textLeft, box.top() + 21, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(nameFont).elidedText(m_itemName, Qt::ElideRight, int(textWidth)));
        // The cross is paint, not a button: a click on it is a tap on the row like any other.
        MaterialIcons::paint(painter, MaterialIcons::close,
                             QRectF(box.right() - 4 - closeWidth, box.top(), closeWidth, box.height()), 14,
                             QColor(255, 255, 255, 80));
    } else {
        painter.drawText(QRectF(textLeft, box.top(), textWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(labelFont).elidedText(m_label, Qt::ElideRight, int(textWidth)));
    }
}

EquippedSidebar::EquippedSidebar(AvatarBuilderController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("EquippedSidebar"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QLabel(QStringLiteral("Equipped"), this);
    m_header->setObjectName(QStringLiteral("EquippedHeader"));
    m_header->setAlignment(Qt::AlignCenter);
    m_header->setFixedHeight(44);
    m_header->setStyleSheet(QStringLiteral("color: white; font-size: 15px; font-weight: 700;"
                                           " border-bottom: 1px solid %1;")
                                .arg(css(faint())));
    column->addWidget(m_header);

    auto* scroll = m_scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("EquippedList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(scrollAreaCss());
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (AvatarSlot slot : kAvatarSlots) {
        auto* tile = new SlotTile(slot, list);
        // The callbacks capture the sidebar by pointer; the rows are its descendants and go with
        // it. The slot is captured by value because the loop variable ends with each turn.
        tile->onTap = [this, slot] { m_controller->selectSlot(slot); };
        tile->onLongPress = [this, slot] { m_controller->unequipSlot(slot); };
        rows->addWidget(tile);
        m_tiles.push_back(tile);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    // Comes last because it needs the rows and the scroll area in place.
    refresh();
}

// Null when no row was built for the slot.
SlotTile* EquippedSidebar::tile(AvatarSlot slot) const {
    for (SlotTile* tile : m_tiles) {
        if (tile->slot() == slot) {
            return tile;
        }
    }
    return nullptr;
}

void EquippedSidebar::refresh() {
    const AvatarSlot selected = m_controller->selectedSlot();
    for (SlotTile* tile : m_tiles) {
        const AvatarItemPtr worn = m_controller->getEquippedItem(tile->slot());
        tile->setState(tile->slot() == selected, worn ? QString::fromStdString(worn->name) : QString());
    }
    // Scrolls when the selection moved since the last refresh, not on the first one, where
    // m_shownSelection is still empty. A refresh for another reason, such as an item taken off,
    // leaves the user's scroll position alone.
    if (m_shownSelection && *m_shownSelection != selected) {
        m_scroll->ensureWidgetVisible(tile(selected), 0, 8);
    }
    m_shownSelection = selected;
}

void EquippedSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 60));
    // A line one pixel wide along the right edge, inside the fixed width.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), faint());
}

} // namespace zd
