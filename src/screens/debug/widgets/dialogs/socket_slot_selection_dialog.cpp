/*
 * Draws a panel that offers a card's possible socket slots and reports which one was picked. The
 * dialog's constructor builds the whole content once: a title, a box describing the card, a row
 * for each slot of the player, and a cancel button. Flow and slot contents are read from the
 * player at that moment, so later changes do not reach an open dialog. A pick leaves through the
 * callback handed to each row, while the cancel button and Escape both leave through the
 * cancelRequested signal. The dialog's code does not close itself; whoever receives the callback
 * or signal has to.
 */
#include "screens/debug/widgets/dialogs/socket_slot_selection_dialog.h"

#include "game/core/models/player_state.h"
#include "platform/number_format.h"
#include "screens/debug/widgets/socket_slot_state.h"
#include "utils/card_colors.h"
#include "vfx/overlay_paint.h"
#include "widgets/material_colors.h"
#include "widgets/material_icon_widget.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zd {

namespace {

using overlay_paint::atOpacity;

// Keeps the alpha byte of the value. The plain QColor constructor taking a QRgb would drop it and
// make the colour opaque.
QColor slotRgba(QRgb value) { return QColor::fromRgba(value); }

// Sizes are in pixels, not points, so the text stays in proportion to the pixel measures used
// throughout the layout and painting.
QFont textFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// A card without a socket_config counts as not one-shot; the test for the config comes first so
// that it is never dereferenced when absent.
bool isOneShotSocket(const CardModel& card) { return card.socket_config && card.socket_config->one_shot; }

// Builds a label without a parent; the layout it is added to gives it one, and with it an owner.
// The background is transparent so that the box painted by the parent shows through. The colour is
// written as #AARRGGBB, so its alpha survives the trip through the style sheet.
QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, QRgb color) {
    auto* widget = new QLabel(text);
    widget->setFont(textFont(pixelSize, weight));
    widget->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(slotRgba(color).name(QColor::HexArgb)));
    return widget;
}

// The card being socketed, in a box framed in its karma colour.
class CardBox : public QWidget {
public:
    // Fills the box from the dialog's static text helpers. The card is read here and not kept; the
    // karma colour is stored because painting needs it later. flow is the player's Flow, used for
    // the firing line alone.
    CardBox(const CardModel& card, const QColor& karma, int64_t flow) : m_karma(karma) {
        using namespace MaterialColors;
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        row->addWidget(new MaterialIconWidget(SocketSlotSelectionDialog::kindIcon(card), 28, karma), 0,
                       Qt::AlignVCenter);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* name = label(QString::fromStdString(card.name), 15, QFont::Bold, 0xFFFFFFFF);
        name->setObjectName(QStringLiteral("CardName"));
        column->addWidget(name);
        auto* kind = label(SocketSlotSelectionDialog::kindText(card), 12, QFont::Normal, grey.primary());
        kind->setObjectName(QStringLiteral("KindText"));
        column->addWidget(kind);
        auto* cost = label(SocketSlotSelectionDialog::costLine(card), 12, QFont::Normal, grey.primary());
        cost->setObjectName(QStringLiteral("CostLine"));
        column->addWidget(cost);
        // Socketing is free; a trigger pays when it fires, and stays down without the Flow.
        if (const QString fires = SocketSlotSelectionDialog::fireCostLine(card, flow); !fires.isEmpty()) {
            // The warning look needs a cost strictly above the Flow: a cost of 5 with 3 Flow turns
            // the line bold amber, while 3 with 3 leaves it grey. A card with no cost value counts
            // as 0.
            const bool isShort = socketFireCost(card).value_or(0) > flow;
            auto* firing =
                label(fires, 12, isShort ? QFont::Bold : QFont::Normal, isShort ? amber.primary() : grey.primary());
            firing->setObjectName(QStringLiteral("FireCostLine"));
            firing->setWordWrap(true);
            column->addWidget(firing);
        }
        row->addLayout(column, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of the 1 pixel pen in the middle of the edge
        // pixels, so the frame is crisp and is not cut off at the widget's border.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        painter.fillPath(shape, slotRgba(MaterialColors::grey.shade(850)));
        painter.setPen(QPen(atOpacity(m_karma, 0.5), 1));
        painter.drawPath(shape);
    }

private:
    QColor m_karma;
};

// Row measures in pixels. The padding, the circle and a further gap of 12 put what follows the
// number at 12 + 32 + 12 = 56 from the left edge.
constexpr double kRowPadX = 12;
constexpr double kRowRadius = 8;
constexpr double kCircle = 32;
constexpr int kRippleMs = 200;

} // namespace

// ---- SocketSlotRow ----

SocketSlotRow::SocketSlotRow(int64_t slotIndex, CardModelPtr occupant, std::function<void(int64_t)> onChosen,
                             QWidget* parent)
    // A press on an occupied row goes on to the dialog beneath.
    : PressableControl(parent, false), m_slotIndex(slotIndex), m_occupant(std::move(occupant)),
      m_onChosen(std::move(onChosen)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    setAccessibleName(text());
    // Only an empty slot gets hover, the hand cursor, keyboard focus and a ripple. On an occupied
    // row m_ripple is left unset, so code that uses it has to check it first.
    if (isEmptySlot()) {
        // Makes Qt repaint the row when the pointer enters or leaves it, which the hover tint in
        // paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        m_ripple = new QVariantAnimation(this);
        m_ripple->setStartValue(0.0);
        m_ripple->setEndValue(1.0);
        m_ripple->setDuration(kRippleMs);
        m_ripple->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_ripple, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
}

// Gives each slot a colour by position, starting over after five.
QColor SocketSlotRow::colorForSlot(int64_t slotIndex) {
    using namespace MaterialColors;
    static const QRgb colors[] = {cyan.primary(), purple.primary(), orange.primary(), green.primary(), pink.primary()};
    // The remainder of a negative number is negative in C++, so 5 is added before the second
    // remainder to keep the index within the array. Slot 7 gives 2 (orange) and slot -1 gives 4
    // (pink).
    const int64_t index = ((slotIndex % 5) + 5) % 5;
    return slotRgba(colors[index]);
}

QColor SocketSlotRow::slotColor() const { return colorForSlot(m_slotIndex); }

// Serves as both the drawn text and the accessible name, so a screen reader hears what the row
// shows.
QString SocketSlotRow::text() const {
    return m_occupant ? QString::fromStdString(m_occupant->name) : QStringLiteral("Empty - Click to assign");
}

QSize SocketSlotRow::sizeHint() const { return QSize(SocketSlotSelectionDialog::kContentWidth, kHeight); }

QSize SocketSlotRow::minimumSizeHint() const { return QSize(200, kHeight); }

// Paints in layers, from the bottom up: fill, ripple, border, focus ring, number circle, then the
// contents. The empty and occupied looks part ways after the circle, where the empty one returns
// early.
void SocketSlotRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    using namespace MaterialColors;
    const QRectF box = QRectF(rect());
    const bool empty = isEmptySlot();
    const QColor color = slotColor();
    const double border = empty ? 2 : 1;
    const double half = border / 2;

    QPainterPath shape;
    shape.addRoundedRect(box, kRowRadius, kRowRadius);
    painter.fillPath(shape, empty ? atOpacity(color, isHovered() ? 0.25 : 0.15) : slotRgba(grey.shade(800)));
    if (empty && m_ripple && m_ripple->state() == QAbstractAnimation::Running) {
        // The ink spreads from the press point over the whole row and fades as it goes.
        const double t = m_ripple->currentValue().toDouble();
        // A radius that reaches the farthest corner from any press point. Across, it takes the
        // longer side: a press at x = 100 in a row 400 wide gives 300. Down, it takes the full
        // height, which is at least the distance to either edge.
        const double reach = std::hypot(std::max(m_rippleCentre.x(), box.width() - m_rippleCentre.x()), box.height());
        // The clip keeps the ink inside the rounded corners. Restoring afterwards lifts it, so the
        // border drawn next is not clipped.
        painter.save();
        painter.setClipPath(shape);
        painter.setPen(Qt::NoPen);
        // The opacity falls from 0.3 at the press to 0 at the end, so the last frame leaves no
        // visible jump when the ripple stops being drawn.
        painter.setBrush(atOpacity(color, 0.3 * (1.0 - t)));
        painter.drawEllipse(m_rippleCentre, reach * t, reach * t);
        painter.restore();
    }
    QPainterPath edge;
    // Insets the outline by half its width so that the stroke's outer edge meets the edge of the
    // fill. The radius shrinks by the same amount to keep the curves parallel: 7 for an empty row,
    // 7.5 for an occupied one.
    edge.addRoundedRect(box.adjusted(half, half, -half, -half), kRowRadius - half, kRowRadius - half);
    painter.setPen(QPen(empty ? color : slotRgba(grey.shade(600)), border));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edge);
    if (empty && hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 140), 1, Qt::DotLine));
        painter.drawRoundedRect(box.adjusted(4, 4, -4, -4), kRowRadius - 3, kRowRadius - 3);
    }

    // The slot number in its circle.
    const QRectF circle(box.left() + kRowPadX, box.center().y() - kCircle / 2, kCircle, kCircle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(empty ? color : slotRgba(grey.shade(700)));
    painter.drawEllipse(circle);
    painter.setFont(textFont(14, QFont::Bold));
    painter.setPen(empty ? QColor(Qt::white) : slotRgba(grey.shade(500)));
    painter.drawText(circle, Qt::AlignCenter, numberText());

    double x = circle.right() + 12;
    const double right = box.right() - kRowPadX;
    if (empty) {
        const QRectF arrow(right - 16, box.top(), 16, box.height());
        MaterialIcons::paintNamed(painter, "arrow_forward", arrow, 16, color);
        painter.setFont(textFont(14, QFont::Medium));
        painter.setPen(color);
        // The text gets what remains between the circle and the arrow. In a row 400 wide the arrow
        // starts at 372, leaving 372 - 8 - 56 = 308.
        painter.drawText(QRectF(x, box.top(), arrow.left() - 8 - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
        // Everything below dereferences m_occupant, so an empty row must not get past this point.
        return;
    }
    MaterialIcons::paintNamed(painter, SocketSlotSelectionDialog::kindIcon(*m_occupant),
                              QRectF(x, box.top(), 16, box.height()), 16, slotRgba(grey.shade(500)));
    x += 16 + 8;
    const QFont tagFont = textFont(10, QFont::Bold);
    const QString tag = QStringLiteral("OCCUPIED");
    // The extra 12 leaves 6 on each side of the centred text.
    const double tagWidth = QFontMetricsF(tagFont).horizontalAdvance(tag) + 12;
    const QRectF tagBox(right - tagWidth, box.center().y() - 9, tagWidth, 18);
    const QFont nameFont = textFont(14, QFont::Normal);
    painter.setFont(nameFont);
    painter.setPen(slotRgba(grey.shade(500)));
    // The tag keeps its full width and the name gives way, shortened with an ellipsis. The floor
    // of 0 stops a very narrow row from yielding a negative width.
    const double nameWidth = std::max(0.0, tagBox.left() - 8 - x);
    painter.drawText(QRectF(x, box.top(), nameWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(nameFont).elidedText(text(), Qt::ElideRight, nameWidth));
    QPainterPath tagShape;
    tagShape.addRoundedRect(tagBox, 4, 4);
    painter.fillPath(tagShape, slotRgba(grey.shade(700)));
    painter.setFont(tagFont);
    painter.setPen(slotRgba(grey.shade(400)));
    painter.drawText(tagBox, Qt::AlignCenter, tag);
}

// Reports the slot for an empty row; an occupied row, or one without a callback, does nothing.
void SocketSlotRow::press() {
    if (!isEmptySlot() || !m_onChosen) {
        return;
    }
    // The chooser closes the dialog that holds this row.
    auto onChosen = m_onChosen;
    // Runs the local copy, because the row and its member may be destroyed during the call. Touch
    // no member after this line.
    onChosen(m_slotIndex);
}

// Starts the ink at the press point, in the row's own coordinates. It is visual feedback alone;
// the choice itself is reported by press().
void SocketSlotRow::pressStarted(QPointF at) {
    if (!m_ripple) {
        return;
    }
    m_rippleCentre = at;
    // Starting a running animation has no effect in Qt, so it is stopped first to make a quick
    // second press begin again from 0.
    m_ripple->stop();
    m_ripple->start();
}

// ---- SocketSlotSelectionDialog ----

QString SocketSlotSelectionDialog::kindText(const CardModel& card) {
    if (!card.socket_config) {
        return QStringLiteral("Card");
    }
    return card.socket_config->one_shot ? QStringLiteral("Trigger Socket") : QStringLiteral("Continuous Socket");
}

// The karma name is put in capitals after the conversion to QString, whose toUpper handles letters
// beyond ASCII.
QString SocketSlotSelectionDialog::costLine(const CardModel& card) {
    return QString::fromStdString("Cost: " + formatNumber(card.cost) + " | ") +
           QString::fromStdString(card.karma).toUpper();
}

// Returns an empty string when there is no firing cost to tell of, which CardBox takes as the sign
// to leave the line out.
QString SocketSlotSelectionDialog::fireCostLine(const CardModel& card, int64_t flow) {
    const std::string text = socketFireCostText(card);
    if (text.empty()) {
        return {};
    }
    return QString::fromStdString(text + " (you have " + formatNumber(flow) + ")");
}

// A card without a socket_config also gets the "loop" icon, although kindText calls it just
// "Card".
std::string SocketSlotSelectionDialog::kindIcon(const CardModel& card) {
    return isOneShotSocket(card) ? "flash_on" : "loop";
}

QColor SocketSlotSelectionDialog::karmaColorOf(const CardModel& card) { return slotRgba(karmaColor(card.karma)); }

// The card must not be null, as it is dereferenced right away and again on each paint. The player
// is read during construction and no reference to it is stored here.
SocketSlotSelectionDialog::SocketSlotSelectionDialog(CardModelPtr card, const PlayerState& player,
                                                     std::function<void(int64_t)> onSlotChosen, QWidget* parent)
    : QWidget(parent), m_card(std::move(card)) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("SocketSlotSelectionDialog"));
    // Leaves the corners outside the rounded panel see-through, as paintEvent fills only the
    // rounded shape.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    const QColor karma = karmaColorOf(*m_card);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(0);

    // The title: a bolt in the karma colour beside the heading and the card's name.
    auto* title = new QHBoxLayout;
    title->setSpacing(12);
    title->addWidget(new MaterialIconWidget("bolt", 28, karma), 0, Qt::AlignVCenter);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(2);
    auto* heading = label(QStringLiteral("Select Socket Slot"), 20, QFont::Bold, 0xFFFFFFFF);
    heading->setObjectName(QStringLiteral("DialogTitle"));
    titleColumn->addWidget(heading);
    auto* subtitle = label(QString::fromStdString(m_card->name), 14, QFont::Normal, grey.primary());
    subtitle->setObjectName(QStringLiteral("DialogSubtitle"));
    titleColumn->addWidget(subtitle);
    title->addLayout(titleColumn, 1);
    layout->addLayout(title);
    layout->addSpacing(20);

    // The content, 400 wide: the card, the heading and the five slots.
    auto* content = new QWidget;
    content->setFixedWidth(kContentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CardBox(*m_card, karma, player.currentFlow));
    column->addSpacing(16);
    auto* choose = label(QStringLiteral("Choose a slot:"), 14, QFont::Bold, grey.shade(300));
    choose->setObjectName(QStringLiteral("ChooseHeading"));
    column->addWidget(choose);
    column->addSpacing(12);
    for (int64_t slot = 0; slot < PlayerState::socketSlotCount; ++slot) {
        // A slot holding nothing passes a null occupant, and that is what makes its row open to a
        // choice. Each row receives its own copy of the callback.
        const auto& held = player.socketSlots[static_cast<size_t>(slot)];
        auto* row = new SocketSlotRow(slot, held ? held->card : nullptr, onSlotChosen);
        m_rows[static_cast<size_t>(slot)] = row;
        column->addWidget(row);
        // Adds the gap between rows but not after the last, where the layout's own spacing of 16
        // follows.
        if (slot + 1 < PlayerState::socketSlotCount) {
            column->addSpacing(8);
        }
    }
    layout->addWidget(content);
    layout->addSpacing(16);

    // The one action.
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setFlat(true);
    // The hover and focus rules have equal weight, so the later one wins: a focused button keeps
    // the stronger focus tint while the pointer is over it.
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                         " padding: 8px 16px; font-size: 14px; font-weight: 600; border-radius: 4px; }"
                                         "QPushButton:hover { background: rgba(255, 255, 255, 20); }"
                                         "QPushButton:focus { background: rgba(255, 255, 255, 28); }")
                              .arg(slotRgba(blue.shade(200)).name()));
    connect(cancel, &QPushButton::clicked, this, &SocketSlotSelectionDialog::cancelRequested);
    m_cancel = cancel;
    actions->addWidget(cancel);
    layout->addLayout(actions);
}

void SocketSlotSelectionDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(shape, slotRgba(MaterialColors::grey.shade(900)));
    painter.setPen(QPen(atOpacity(karmaColorOf(*m_card), 0.35), 1));
    painter.drawPath(shape);
}

// Escape acts like the cancel button and is accepted so that it does not travel on to the parent
// widget. Other keys get the default handling.
void SocketSlotSelectionDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        emit cancelRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zd
