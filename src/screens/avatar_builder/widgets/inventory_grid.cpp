/*
 * Shows the items of the selected slot as a grid of cards, under a strip of slot chips and a
 * search field. Clicks and typing go to the controller; refresh then reads back its selection,
 * query, filtered items and loadout and brings the widgets into line. Cards are kept by item id
 * between refreshes, so filtering hides and shows widgets instead of rebuilding them. The grid
 * places whatever cards it is given for its current width and sets its own minimum height, from
 * which the scroll area gets its range. Two small helper objects, owned by the chip strip, add
 * wheel scrolling and the arrows at its ends.
 */
#include "screens/avatar_builder/widgets/inventory_grid.h"

#include "screens/avatar_builder/avatar_builder_controller.h"
#include "screens/avatar_builder/widgets/avatar_builder_look.h"
#include "widgets/art_loader.h"
#include "widgets/elided_text.h"
#include "widgets/material_icons.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zd {

using namespace AvatarBuilderLook;

namespace {

constexpr int kInventoryStripHeight = 40;
constexpr int kInventorySearchHeight = 32;
constexpr int kInventoryNameSize = 11;
constexpr int kInventoryNameLines = 2;
constexpr int kInventoryCardPadding = 6;

QFont inventoryNameFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(kInventoryNameSize);
    return font;
}

// The strip scrolls sideways under a mouse wheel, which turns vertically.
class InventoryStripWheel : public QObject {
public:
    // The strip is also the parent, so the filter lives as long as the pointer it holds.
    InventoryStripWheel(QScrollArea* strip) : QObject(strip), m_strip(strip) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel) {
            return false;
        }
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // A real sideways delta wins, so a touchpad or tilting wheel works too; otherwise the
        // vertical turn is used.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar* bar = m_strip->horizontalScrollBar();
        // One usual wheel notch of 120 moves the strip 60 pixels. Turning down gives a negative
        // delta and so moves towards the later chips; the scroll bar clamps the value at both
        // ends.
        bar->setValue(bar->value() - step / 2);
        // Consumed, so that the scroll area does not handle the same turn a second time.
        return true;
    }

private:
    QScrollArea* m_strip;
};

// The sign that the strip holds more chips than it shows: at each end that has more beyond it, a
// fade over the chips with a chevron, which scrolls the strip most of its width that way.
class InventoryStripEnds : public QObject {
public:
    explicit InventoryStripEnds(QScrollArea* strip) : QObject(strip), m_strip(strip) {
        m_left = makeEnd(MaterialIcons::chevronLeft, QStringLiteral("More slots to the left"), -1);
        m_right = makeEnd(MaterialIcons::chevronRight, QStringLiteral("More slots to the right"), +1);
        QScrollBar* bar = strip->horizontalScrollBar();
        // The range changes when the chips or the strip change size, the value when the strip
        // scrolls; either can alter which ends have more beyond them.
        connect(bar, &QScrollBar::rangeChanged, this, [this] { sync(); });
        connect(bar, &QScrollBar::valueChanged, this, [this] { sync(); });
        strip->installEventFilter(this);
        sync();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            sync();
        }
        // Only watches: the strip must still receive its own resize and show events.
        return false;
    }

private:
    QPushButton* makeEnd(char16_t glyph, const QString& name, int direction) {
        // A child of the scroll area rather than of the scrolled content, so it stays at its edge
        // while the chips move beneath it.
        auto* end = new QPushButton(m_strip);
        end->setObjectName(direction < 0 ? QStringLiteral("SlotStripLeft") : QStringLiteral("SlotStripRight"));
        end->setAccessibleName(name);
        end->setToolTip(name);
        end->setCursor(Qt::PointingHandCursor);
        end->setFocusPolicy(Qt::NoFocus);
        end->setIcon(MaterialIcons::icon(glyph, 22, Qt::white));
        end->setIconSize(QSize(22, 22));
        // Solid at the strip's edge, fading towards the chips.
        const QString from = direction < 0 ? QStringLiteral("0") : QStringLiteral("1");
        const QString to = direction < 0 ? QStringLiteral("1") : QStringLiteral("0");
        end->setStyleSheet(QStringLiteral("QPushButton { border: none; background: qlineargradient(x1:%1, y1:0, x2:%2, "
                                          "y2:0, stop:0 rgba(26, 20, 36, 250), stop:0.55 rgba(26, 20, 36, 225), "
                                          "stop:1 rgba(26, 20, 36, 0)); }")
                               .arg(from, to));
        connect(end, &QPushButton::clicked, this, [this, direction] {
            QScrollBar* bar = m_strip->horizontalScrollBar();
            // Two thirds of the visible width leaves some chips in view as a landmark: 300 pixels
            // scroll by 200. Below a width of 90 the step stays at 60.
            bar->setValue(bar->value() + direction * std::max(60, m_strip->viewport()->width() * 2 / 3));
        });
        end->hide();
        return end;
    }
    void sync() {
        const QScrollBar* bar = m_strip->horizontalScrollBar();
        const int w = 44;
        const int h = m_strip->height();
        m_left->setGeometry(0, 0, w, h);
        m_right->setGeometry(m_strip->width() - w, 0, w, h);
        // When all chips fit, minimum, value and maximum coincide and both ends are hidden.
        m_left->setVisible(bar->value() > bar->minimum());
        m_right->setVisible(bar->value() < bar->maximum());
        // Siblings of the viewport, the buttons have to be raised to lie over the chips.
        m_left->raise();
        m_right->raise();
    }

    QScrollArea* m_strip;
    QPushButton* m_left = nullptr;
    QPushButton* m_right = nullptr;
};

} // namespace

ItemCard::ItemCard(AvatarItemPtr item, QWidget* parent) : QWidget(parent), m_item(std::move(item)) {
    setObjectName(QStringLiteral("ItemCard"));
    // Reads m_item, since the parameter has been moved from by now.
    setAccessibleName(QString::fromStdString(m_item->name));
    setToolTip(QString::fromStdString(m_item->name));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

// The thumbnail is preferred where the item has one; otherwise the full asset serves as the
// picture.
std::string ItemCard::picturePath() const {
    const std::string& path = m_item->thumbnailPath ? *m_item->thumbnailPath : m_item->assetPath;
    return "assets/" + path;
}

void ItemCard::setWorn(bool worn) {
    if (worn == m_worn) {
        return;
    }
    m_worn = worn;
    update();
}

void ItemCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    event->accept();
}

void ItemCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the callback, and also when the release lies outside the card, which abandons
    // the click.
    m_pressed = false;
    event->accept();
    if (rect().contains(event->position().toPoint()) && onTap) {
        onTap();
    }
}

void ItemCard::keyPressEvent(QKeyEvent* event) {
    if (AvatarBuilderLook::isActivationKey(*event)) {
        if (onTap) {
            onTap();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void ItemCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double border = m_worn ? 2.0 : 1.0;
    // The pen is centred on the path, so the box is drawn in by half the border: 1 pixel for a
    // worn card, 0.5 for the rest. Without that the widget's edge would cut off the outer half of
    // the stroke.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    if (m_worn) {
        QColor fill = teal();
        fill.setAlphaF(0.3);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(tealAccent(), border));
    } else {
        painter.fillPath(shape, QColor(0x1C, 0x22, 0x33));
        painter.setPen(QPen(hasFocus() ? lightPurple() : faint(), border));
    }
    painter.drawPath(shape);

    const QFont nameFont = inventoryNameFont(font());
    // Room for two lines is reserved even for a short name, so that pictures in cards of equal
    // size are equally large.
    const double nameHeight = QFontMetricsF(nameFont).height() * kInventoryNameLines;
    const QRectF inner = QRectF(rect()).adjusted(kInventoryCardPadding, kInventoryCardPadding, -kInventoryCardPadding,
                                                 -kInventoryCardPadding);
    // With a line height of 14, a card of 100 by 130 has an inner area of 88 by 118 and leaves 118
    // - 28 - 4 = 86 for the picture's height. A card too low for the name gets a height of 0
    // instead of a negative one.
    const QRectF pictureBox(inner.left(), inner.top(), inner.width(), std::max(0.0, inner.height() - nameHeight - 4));
    const qreal ratio = devicePixelRatioF();
    // The picture is requested in device pixels to stay sharp on dense screens: at a ratio of 2, a
    // box of 88 by 86 asks for 176 by 172.
    const QSize devicePictureBox = (pictureBox.size() * ratio).toSize();
    // A box with no area skips the loader and falls through to the glyph below.
    QImage picture =
        devicePictureBox.isEmpty() ? QImage() : scaledArt(picturePath(), devicePictureBox, ArtFit::contain);
    if (!picture.isNull()) {
        // Makes the image report its size in logical units again, which the centring below relies
        // on.
        picture.setDevicePixelRatio(ratio);
        const QSizeF shown = picture.deviceIndependentSize();
        painter.drawImage(
            QPointF(pictureBox.center().x() - shown.width() / 2, pictureBox.center().y() - shown.height() / 2),
            picture);
    } else {
        // With no picture to draw, the slot's glyph stands in at 60 percent of the box's shorter
        // side.
        MaterialIcons::paint(painter, slotGlyph(m_item->slot), pictureBox,
                             std::min(pictureBox.width(), pictureBox.height()) * 0.6, QColor(158, 158, 158, 110));
    }

    const QRectF nameBox(inner.left(), pictureBox.bottom() + 4, inner.width(), nameHeight);
    const QStringList lines =
        elidedLines(QString::fromStdString(m_item->name), nameFont, nameBox.width(), kInventoryNameLines);
    painter.setFont(nameFont);
    painter.setPen(m_worn ? tealAccent() : QColor(255, 255, 255, 180));
    const double lineHeight = QFontMetricsF(nameFont).height();
    // One line sits in the middle of the two lines' room.
    double top = nameBox.top() + (nameBox.height() - lineHeight * lines.size()) / 2;
    for (const QString& line : lines) {
        painter.drawText(QRectF(nameBox.left(), top, nameBox.width(), lineHeight), Qt::AlignCenter, line);
        top += lineHeight;
    }
}

int ItemCardGrid::columnsFor(int width) {
    // Rounded up, so that leftover width adds a column instead of stretching the cells. If the two
    // constants added up to 100, a width of 350 would give 4 columns. The floor of 1 matters
    // because callers divide by the result and the width can be 0.
    return std::max(1, int(std::ceil(double(width) / (kMaxCellWidth + kSpacing))));
}

QSizeF ItemCardGrid::cellFor(int width) {
    const int columns = columnsFor(width);
    // Gaps lie between columns, so there is one fewer than columns: at a spacing of 10, three
    // columns in 320 are (320 - 20) / 3 = 100 wide each. The floor of 1.0 keeps a cell positive
    // when the gaps use up the width.
    const double cellWidth = std::max(1.0, double(width - kSpacing * (columns - 1)) / columns);
    return {cellWidth, cellWidth / kAspect};
}

// The vector only refers to the cards; each is a widget that must already have this grid as its
// parent. Cards left out of a new list are not hidden here, which is the caller's part.
void ItemCardGrid::setCards(std::vector<ItemCard*> cards) {
    m_cards = std::move(cards);
    place();
}

void ItemCardGrid::resizeEvent(QResizeEvent*) { place(); }

void ItemCardGrid::place() {
    const int columns = columnsFor(width());
    const QSizeF cell = cellFor(width());
    for (size_t i = 0; i < m_cards.size(); ++i) {
        const int row = int(i) / columns;
        const int column = int(i) % columns;
        const QPointF at(column * (cell.width() + kSpacing), row * (cell.height() + kSpacing));
        // Each position is computed from the fractional cell size and rounded just here, so
        // rounding errors do not add up along a row.
        m_cards[i]->setGeometry(QRectF(at, cell).toRect());
        // Needed both for a new card, since a child added to a visible parent starts hidden, and
        // for one that an earlier filter hid.
        m_cards[i]->show();
    }
    // Division rounded up: 7 cards in 3 columns make (7 + 2) / 3 = 3 rows, and no cards make 0.
    // That case is set apart below, where rows - 1 would otherwise subtract a gap.
    const int rows = (int(m_cards.size()) + columns - 1) / columns;
    const int height = rows == 0 ? 0 : int(std::ceil(rows * cell.height() + (rows - 1) * kSpacing));
    // A new minimum height can resize the grid and so lead back here through resizeEvent; with the
    // width unchanged the same height comes out and it ends.
    if (minimumHeight() != height) {
        setMinimumHeight(height);
    }
}

InventoryGrid::InventoryGrid(AvatarBuilderController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("InventoryGrid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    m_chipStrip = new QScrollArea(this);
    m_chipStrip->setObjectName(QStringLiteral("SlotChipStrip"));
    m_chipStrip->setFixedHeight(kInventoryStripHeight);
    m_chipStrip->setFrameShape(QFrame::NoFrame);
    m_chipStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipStrip->setWidgetResizable(true);
    m_chipStrip->setStyleSheet(scrollAreaCss());
    // Installed on the viewport, where a scroll area receives its wheel events.
    m_chipStrip->viewport()->installEventFilter(new InventoryStripWheel(m_chipStrip));
    auto* strip = new QWidget(m_chipStrip);
    auto* chips = new QHBoxLayout(strip);
    chips->setContentsMargins(0, 5, 0, 5);
    chips->setSpacing(6);
    for (AvatarSlot slot : kAvatarSlots) {
        QPushButton* chip = makeChip(slotLabel(slot), strip);
        // A chip keeps its whole label; the strip scrolls instead.
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(chip, &QPushButton::clicked, this, [this, slot] { m_controller->selectSlot(slot); });
        chips->addWidget(chip);
        m_chips.push_back(chip);
    }
    chips->addStretch(1);
    m_chipStrip->setWidget(strip);
    // Not stored, because the strip is its parent and deletes it.
    new InventoryStripEnds(m_chipStrip);
    column->addWidget(m_chipStrip);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("AvatarSearch"));
    m_search->setFixedHeight(kInventorySearchHeight);
    m_search->addAction(MaterialIcons::icon(MaterialIcons::search, 18, QColor(255, 255, 255, 150)),
                        QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: rgba(255, 255, 255, 14);"
                                           " border: 1px solid %1; border-radius: 8px; padding: 0 8px;"
                                           " font-size: 13px; }"
                                           "QLineEdit:focus { border: 1px solid %2; }")
                                .arg(css(faint()), css(deepPurple().lighter(140))));
    // textEdited reports typing but not setText, so refresh can write the query into the field
    // without sending it back to the controller.
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_controller->setSearchQuery(text.toStdString()); });
    column->addWidget(m_search);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ItemScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(scrollAreaCss());
    m_grid = new ItemCardGrid(m_scroll);
    m_grid->setObjectName(QStringLiteral("ItemCardGrid"));
    m_scroll->setWidget(m_grid);
    column->addWidget(m_scroll, 1);

    // Shares the room below the search field with the item scroll area; refresh shows one of the
    // two and hides the other.
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("InventoryEmpty"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->addStretch(1);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setFixedSize(72, 72);
    empty->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    empty->addSpacing(12);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setObjectName(QStringLiteral("InventoryEmptyText"));
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 130); font-size: 14px;"));
    empty->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    empty->addStretch(2);
    column->addWidget(m_empty, 1);
    // Needs all the widgets above, so it ends the construction.
    refresh();
}

// Chips are matched by position: m_chips was filled in the order of kAvatarSlots and must keep
// that order. Null for a slot not in the list.
QPushButton* InventoryGrid::chip(AvatarSlot slot) const {
    for (size_t i = 0; i < kAvatarSlots.size(); ++i) {
        if (kAvatarSlots[i] == slot) {
            return m_chips[i];
        }
    }
    return nullptr;
}

ItemCard* InventoryGrid::card(const std::string& itemId) const {
    const auto found = m_cards.find(itemId);
    return found != m_cards.end() ? found->second : nullptr;
}

// A card is reused only while it holds this very item. If the same id now comes with another item
// object, a new card takes its place in the map, so a picture or name that changed is not shown
// from the old one.
ItemCard* InventoryGrid::cardFor(const AvatarItemPtr& item) {
    if (ItemCard* kept = card(item->id); kept != nullptr && kept->item() == item) {
        return kept;
    }
    auto* created = new ItemCard(item, m_grid);
    // The callback is stored in the card it points to, so the pointer cannot outlast the card
    // through it.
    created->onTap = [this, created] {
        // Read the card's state at the click: a worn card comes off, any other goes on.
        const AvatarItemPtr& tapped = created->item();
        if (created->isWorn()) {
            m_controller->unequipSlot(tapped->slot);
        } else {
            m_controller->equipItem(*tapped);
        }
    };
    if (ItemCard* replaced = card(item->id)) {
        // Deferred to the event loop, because the grid still lists the old card until setCards
        // runs, and because the card's own click may be what led here.
        replaced->deleteLater();
    }
    m_cards[item->id] = created;
    return created;
}

void InventoryGrid::refresh() {
    const AvatarSlot slot = m_controller->selectedSlot();
    const QString label = slotLabel(slot);
    for (size_t i = 0; i < m_chips.size(); ++i) {
        setChipSelected(m_chips[i], kAvatarSlots[i] == slot, deepPurple());
    }
    // Before the first refresh m_shownSlot means nothing, so that one counts as a change whatever
    // the slot.
    const bool slotChanged = !m_refreshed || slot != m_shownSlot;
    m_search->setPlaceholderText(QStringLiteral("Search ") + label + QStringLiteral("..."));
    m_search->setAccessibleName(QStringLiteral("Search items"));
    const QString query = QString::fromStdString(m_controller->searchQuery());
    // Written only when different, since setText would move the cursor to the end while the user
    // is typing in the middle.
    if (m_search->text() != query) {
        m_search->setText(query);
    }

    const std::vector<AvatarItemPtr> items = m_controller->filteredItems();
    std::vector<ItemCard*> shown;
    shown.reserve(items.size());
    for (const AvatarItemPtr& item : items) {
        ItemCard* card = cardFor(item);
        // Asks about the item's own slot and compares ids, so a card counts as worn when its item
        // is the one in that slot.
        card->setWorn(m_controller->loadout()->getEquippedItemId(item->slot) == item->id);
        shown.push_back(card);
    }
    // Cards outside the current result stay alive but hidden, ready for when the slot or the query
    // brings them back.
    for (const auto& [id, card] : m_cards) {
        if (std::find(shown.begin(), shown.end(), card) == shown.end()) {
            card->hide();
        }
    }
    // Copied before the next line moves the list away.
    m_shown = shown;
    m_grid->setCards(std::move(shown));

    const bool empty = items.empty();
    m_scroll->setVisible(!empty);
    m_empty->setVisible(empty);
    if (empty) {
        m_emptyIcon->setPixmap(MaterialIcons::icon(slotGlyph(slot), 72, QColor(255, 255, 255, 38)).pixmap(72, 72));
        m_emptyText->setText(query.isEmpty() ? QStringLiteral("No ") + label + QStringLiteral(" items yet")
                                             : QStringLiteral("No matching items"));
    }
    // Only a new slot starts the list at the top; equipping an item or typing a query does not
    // reset the scrolling here.
    if (slotChanged) {
        m_scroll->verticalScrollBar()->setValue(0);
        // The first refresh runs in the constructor, before the strip has been laid out, so the
        // chip is scrolled into view only from the next change on.
        if (m_refreshed) {
            m_chipStrip->ensureWidgetVisible(chip(slot), 24, 0);
        }
    }
    // Recorded last, as the comparisons above need the previous values.
    m_shownSlot = slot;
    m_refreshed = true;
}

} // namespace zd
