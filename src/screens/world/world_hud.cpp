/*
 * Draws the world map's heads-up display: the status bar, the column of round buttons, and the
 * menu, inventory and settings panels, which share the Modal frame. Data and callbacks come in
 * through setInputs, and buttons look their callback up when pressed, so new callbacks need no new
 * widgets. A panel hands Modal an empty child widget, fills it in its own constructor, and Modal
 * sizes the visible panel to what that child needs. Changes made in the settings go to the audio
 * controller and the UI settings as tasks that are started and not waited for.
 */
#include "screens/world/world_hud.h"

#include "audio/audio_controller.h"
#include "config/ui_settings.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "widgets/animated_sprite.h"
#include "widgets/confirm_dialog.h"
#include "widgets/flow_layout.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"
#include "widgets/toggle_switch.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

using namespace MaterialColors;

// The one way callbacks are called for closing, menu and HUD buttons: one that is not set makes
// the press do nothing.
void hudCall(const HudCallback& callback) {
    if (callback) {
        callback();
    }
}

QFont hudFont(int pixels, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString hudText(const std::string& text) { return QString::fromStdString(text); }

// The visible panel of a modal: it keeps every press that lands on it (or on a child that lets
// the press through), so none reaches the barrier beneath.
class HudModalPanel : public QWidget {
public:
    explicit HudModalPanel(QWidget* parent) : QWidget(parent) { setObjectName("ModalPanel"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half pixel puts the 1-pixel pen wholly inside the widget; on the bare edge its outer
        // half would be cut off.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Modal::kRadius, Modal::kRadius);
        painter.fillPath(shape, QColor(0x1A, 0x1C, 0x24, 250));
        painter.setPen(QPen(QColor(255, 255, 255, 36), 1));
        painter.drawPath(shape);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    // The second press of a double click arrives as this event instead of a press, so it is
    // stopped here too.
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

// The cross of a panel's title row.
class HudCloseButton : public QAbstractButton {
public:
    explicit HudCloseButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setAccessibleName(QStringLiteral("Close"));
        setToolTip(QStringLiteral("Close"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keyboard focus lights the circle just as the mouse does, so the cross can be found
        // without a pointer.
        if (underMouse() || hasFocus()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 28));
            painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        MaterialIcons::paint(painter, MaterialIcons::close, QRectF(rect()).adjusted(7, 7, -7, -7), 22,
                             QColor(255, 255, 255, 200));
    }
    // paintEvent asks underMouse(), so entering and leaving must each ask for a repaint for the
    // circle to appear and go.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

} // namespace

// --- The status bar ---

WorldStatusSegment::WorldStatusSegment(char16_t icon, QString text, QColor color, int maxWidth, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_text(std::move(text)), m_color(color), m_maxWidth(maxWidth) {
    // Presses pass through to whatever lies beneath, as if the segment were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont WorldStatusSegment::textFont() { return hudFont(13); }

// Text wider than m_maxWidth pixels ends in an ellipsis, shorter text comes back unchanged.
// Measuring and painting both use this result, so the segment's width fits what is drawn.
QString WorldStatusSegment::shownText() const {
    return QFontMetricsF(textFont()).elidedText(m_text, Qt::ElideRight, m_maxWidth);
}

// Rounded up, since a width cut down to whole pixels could clip the last letter.
int WorldStatusSegment::shownTextWidth() const {
    return static_cast<int>(std::ceil(QFontMetricsF(textFont()).horizontalAdvance(shownText())));
}

// Icon, gap and shortened text side by side, as high as the taller of the icon and a line of text.
// The fixed size policy makes this the segment's real size in the bar.
QSize WorldStatusSegment::sizeHint() const {
    const QFontMetricsF metrics(textFont());
    return {kIconSize + kGap + shownTextWidth(), std::max(kIconSize, static_cast<int>(std::ceil(metrics.height())))};
}

void WorldStatusSegment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double top = (height() - kIconSize) / 2.0;
    MaterialIcons::paint(painter, m_icon, QRectF(0, top, kIconSize, kIconSize), kIconSize, m_color);
    painter.setFont(textFont());
    painter.setPen(Qt::white);
    painter.drawText(QRectF(kIconSize + kGap, 0, width() - kIconSize - kGap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

// Lists the segments in the order shown. What does not apply is left out, not shown empty: without
// mana, date, money and deck name four remain, namely hit points, planet, time of day and duel
// level.
std::vector<WorldStatusBar::Segment> WorldStatusBar::segmentsFor(const WorldStatusInputs& in) {
    const auto colour = [](QRgb rgb) { return QColor::fromRgba(rgb); };
    std::vector<Segment> segments;
    segments.push_back(
        {MaterialIcons::favorite, QString::number(in.hp) + "/" + QString::number(in.maxHp), colour(red.shade(400))});
    if (in.maxMana > 0) {
        segments.push_back({MaterialIcons::autoAwesome, QString::number(in.mana) + "/" + QString::number(in.maxMana),
                            colour(lightBlue.shade(300))});
    }
    segments.push_back({MaterialIcons::publicGlobe, hudText(in.planet), colour(cyan.shade(300))});
    segments.push_back({MaterialIcons::schedule, hudText(in.timeOfDay), colour(amber.shade(400))});
    if (in.date) {
        // The date and the deck name carry a width limit of their own; the other segments keep the
        // default of Segment.
        segments.push_back({MaterialIcons::calendarToday, hudText(*in.date), colour(grey.shade(300)), 260});
    }
    if (in.money) {
        segments.push_back({MaterialIcons::payments, hudText(*in.money), colour(lightGreen.shade(400))});
    }
    segments.push_back({MaterialIcons::militaryTech, QStringLiteral("Lv ") + QString::number(in.duelLevel),
                        colour(orange.shade(400))});
    if (in.deckName && !in.deckName->empty()) {
        segments.push_back({MaterialIcons::style, hudText(*in.deckName), colour(grey.shade(300)), 150});
    }
    return segments;
}

WorldStatusBar::WorldStatusBar(QWidget* parent) : QWidget(parent), m_flow(new FlowLayout(this, kSegmentGap, kRowGap)) {
    setObjectName("WorldStatusBar");
    m_flow->setCentredRows(true);
    m_flow->setContentsMargins(14, 7, 14, 7);
    setMaximumWidth(kMaxWidth);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a surrounding layout would not ask heightForWidth and could cut off the
    // rows that wrap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The segment is made without a parent; setInputs gives it one before adding it to the flow.
WorldStatusSegment* WorldStatusBar::_seg(char16_t icon, const QString& text, QColor color, int maxW) {
    return new WorldStatusSegment(icon, text, color, maxW);
}

// Rebuilds the segments only when something shown differs, so calling it often with the same
// values costs little. The list always holds at least the hit points, so the first call on an
// empty bar always builds.
void WorldStatusBar::setInputs(const WorldStatusInputs& inputs) {
    std::vector<Segment> segments = segmentsFor(inputs);
    if (segments == m_segments && m_flow->count() == static_cast<int>(segments.size())) {
        return;
    }
    m_segments = std::move(segments);
    // takeAt hands over the layout item but not its widget, so both are deleted, the widget first
    // because it is reached through the item.
    while (QLayoutItem* item = m_flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Segment& segment : m_segments) {
        WorldStatusSegment* widget = _seg(segment.icon, segment.text, segment.color, segment.maxWidth);
        widget->setParent(this);
        m_flow->addWidget(widget);
        widget->show();
    }
    // The number and width of the segments may have changed, so the surrounding layout has to ask
    // for the size again.
    updateGeometry();
    update();
}

// Read from the layout, so the order is the one shown. The pointers hold only until a setInputs
// call that changes a segment.
std::vector<WorldStatusSegment*> WorldStatusBar::segmentWidgets() const {
    std::vector<WorldStatusSegment*> widgets;
    for (int i = 0; i < m_flow->count(); ++i) {
        if (auto* widget = qobject_cast<WorldStatusSegment*>(m_flow->itemAt(i)->widget())) {
            widgets.push_back(widget);
        }
    }
    return widgets;
}

// The bar is never wider than kMaxWidth, so the rows are measured for that width even when more is
// offered.
int WorldStatusBar::heightForWidth(int width) const { return m_flow->heightForWidth(std::min(width, kMaxWidth)); }

// The height is worked out for the capped width, not taken from the flow's own hint, so rows that
// wrap because of the cap are counted.
QSize WorldStatusBar::sizeHint() const {
    const QSize flow = m_flow->sizeHint();
    const int width = std::min(kMaxWidth, flow.width());
    return {width, heightForWidth(width)};
}

void WorldStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(box, 14, 14);
    painter.fillPath(shape, QColor(0x10, 0x12, 0x18, 178));
    painter.setPen(QPen(QColor(255, 255, 255, 26), 1));
    painter.drawPath(shape);
}

// --- The HUD buttons ---

WorldHudButton::WorldHudButton(char16_t icon, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kDiameter, kDiameter);
}

void WorldHudButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The || binds before the ?:, so either hovering or pressing gives the denser fill. Focus
    // shows separately, in the brighter ring below.
    painter.setBrush(QColor(0x10, 0x12, 0x18, m_hovered || isDown() ? 215 : 165));
    painter.setPen(QPen(QColor(255, 255, 255, hasFocus() ? 150 : 60), 1));
    painter.drawEllipse(circle);
    MaterialIcons::paint(painter, m_icon, QRectF((width() - 26) / 2.0, (height() - 26) / 2.0, 26, 26), 26, Qt::white);
}

void WorldHudButton::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void WorldHudButton::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

WorldHudButtons::WorldHudButtons(QWidget* parent) : QWidget(parent) {
    setObjectName("WorldHudButtons");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    // Each row names its callback as a pointer to a member of Inputs. That lets one loop wire all
    // the buttons and still leaves the choice of the callback object to the moment of the click.
    const struct {
        char16_t icon;
        const char* tooltip;
        HudCallback Inputs::*action;
    } rows[] = {{MaterialIcons::backpack, "Inventory", &Inputs::onInventory},
                {MaterialIcons::style, "Cards & Decks", &Inputs::onCards},
                {MaterialIcons::menu, "Menu", &Inputs::onMenu}};
    for (const auto& row : rows) {
        // The button calls whatever the latest inputs hold.
        auto action = row.action;
        // The member pointer is captured by value, because the rows end with the constructor while
        // the button lives on.
        WorldHudButton* button =
            _hudButton(row.icon, QString::fromLatin1(row.tooltip), [this, action] { hudCall(m_inputs.*action); });
        button->setParent(this);
        column->addWidget(button);
        m_buttons.push_back(button);
    }
}

// The button is also the context of the connection, so the stored action goes away with it. The
// caller has to give the button a parent.
WorldHudButton* WorldHudButtons::_hudButton(char16_t icon, const QString& tooltip, HudCallback action) {
    auto* button = new WorldHudButton(icon, tooltip);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { hudCall(action); });
    return button;
}

// Nothing is rebuilt: icons and tooltips are fixed, and the buttons read m_inputs when clicked.
void WorldHudButtons::setInputs(Inputs inputs) { m_inputs = std::move(inputs); }

// --- The modal frame ---

Modal::Modal(HudCallback onClose, QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent), m_onClose(std::move(onClose)), m_panel(new HudModalPanel(this)), m_child(child),
      m_maxWidth(maxWidth) {
    setObjectName("Modal");
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_child) {
        // The panel becomes the child's parent, so the child is destroyed along with the modal.
        m_child->setParent(m_panel);
        layout->addWidget(m_child);
    }
    if (parent) {
        setGeometry(parent->rect());
    }
    // Places the panel for the child as it is now. A derived class that fills the child afterwards
    // has to call place() again.
    place();
}

// The largest area the panel may use, centred and cut to the modal's size. With a maximum width of
// 400, a modal 1000 wide gives a box from x = 300 to 700.
QRect Modal::boxRect() const {
    const int width = std::min(m_maxWidth, this->width());
    const int height = std::min(kMaxHeight, this->height());
    return QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

QRect Modal::panelRect() const {
    const QRect room = boxRect().adjusted(kInset, kInset, -kInset, -kInset);
    // A modal smaller than the insets gives an empty panel instead of a negative size, which would
    // also make the clamp below invalid.
    if (room.width() <= 0 || room.height() <= 0) {
        return {room.topLeft(), QSize(0, 0)};
    }
    int needed = room.height();
    if (m_child) {
        const int forWidth =
            m_child->hasHeightForWidth() ? m_child->heightForWidth(room.width()) : m_child->sizeHint().height();
        // In a room 600 high, a child that needs 400 gets 400 and starts 100 below the room's top,
        // and one that needs 900 gets 600. The lower bound also catches the -1 of a size hint that
        // is not set.
        needed = std::clamp(forWidth, 0, room.height());
    }
    // As tall as the child needs, centred in the box.
    return {room.left(), room.top() + (room.height() - needed) / 2, room.width(), needed};
}

// No layout manages the panel, so this must run whenever the modal's size or the child's needs
// change.
void Modal::place() { m_panel->setGeometry(panelRect()); }

void Modal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void Modal::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * kBarrierOpacity))));
    // Painted by the modal because the panel cannot draw outside its own rectangle. It uses the
    // same panelRect as place(), moved 8 pixels down.
    paintBoxShadow(painter, panelRect(), kRadius, BoxShadow{QColor(0, 0, 0, 140), QPointF(0, 8), 28, 0});
}

// Notes where a click began. HudModalPanel keeps the presses made on the panel, so only those
// beside it arrive here.
void Modal::mousePressEvent(QMouseEvent* event) {
    // The barrier: the whole modal outside the panel, the inset included.
    m_pressedOnBarrier = event->button() == Qt::LeftButton;
    event->accept();
}

// Closing takes a whole left click that began on the barrier. A drag that starts on the panel, as
// with a slider, cannot close the modal wherever it ends.
void Modal::mouseReleaseEvent(QMouseEvent* event) {
    const bool close = m_pressedOnBarrier && event->button() == Qt::LeftButton && rect().contains(event->pos());
    // The flag is cleared and the event accepted before the callback runs; nothing of the modal is
    // used after that call.
    m_pressedOnBarrier = false;
    event->accept();
    if (close) {
        hudCall(m_onClose);
    }
}

// Makes a title row without a parent; the layout it is added to adopts it. The stretch between
// title and cross pushes the cross to the right edge.
QWidget* _panelHeader(const QString& title, HudCallback onClose) {
    auto* row = new QWidget();
    row->setObjectName("PanelHeader");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, row);
    label->setObjectName("PanelHeaderTitle");
    label->setTextFormat(Qt::PlainText);
    label->setFont(hudFont(19, true));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    layout->addWidget(label);
    layout->addStretch(1);
    auto* close = new HudCloseButton(row);
    // The callback moves into the connection and lives as long as the cross does.
    QObject::connect(close, &QAbstractButton::clicked, close, [onClose = std::move(onClose)] { hudCall(onClose); });
    layout->addWidget(close);
    return row;
}

// --- The world menu ---

WorldMenuButton::WorldMenuButton(char16_t icon, const QString& label, QColor color, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_color(color) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(44);
}

QSize WorldMenuButton::sizeHint() const { return {240, 44}; }

void WorldMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (m_hovered || isDown()) {
        painter.fillPath(shape, QColor(255, 255, 255, isDown() ? 34 : 20));
    }
    QColor border = m_color;
    // The outline uses the button's own colour, faint at rest and strong with keyboard focus; icon
    // and text keep the full colour.
    border.setAlphaF(hasFocus() ? 0.8f : 0.35f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
    MaterialIcons::paint(painter, m_icon, QRectF(14, (height() - 20) / 2.0, 20, 20), 20, m_color);
    painter.setFont(hudFont(15));
    painter.setPen(m_color);
    // The text starts at 46, which is 14 of margin, 20 of icon and 12 of gap. A width of width() -
    // 56 then leaves 10 pixels free on the right, and a longer label is shortened to fit.
    painter.drawText(QRectF(46, 0, width() - 56, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(hudFont(15)).elidedText(text(), Qt::ElideRight, width() - 56));
}

void WorldMenuButton::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void WorldMenuButton::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

// Works as WorldHudButtons::_hudButton does: the action lives in the button's connection, and the
// caller sets the parent.
WorldMenuButton* WorldMenuOverlay::_menuButton(char16_t icon, const QString& label, HudCallback action, QColor color) {
    auto* button = new WorldMenuButton(icon, label, color);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { hudCall(action); });
    return button;
}

// The lambda is handed to Modal before m_inputs is constructed. That works because it captures
// only this and reads m_inputs when the modal is closed.
WorldMenuOverlay::WorldMenuOverlay(Inputs inputs, QWidget* parent)
    : Modal([this] { hudCall(m_inputs.onClose); }, new QWidget(), kWidth, parent), m_inputs(std::move(inputs)) {
    setObjectName("WorldMenuOverlay");
    QWidget* content = child();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 14, 18, 18);
    column->setSpacing(kButtonGap);
    column->addWidget(_panelHeader(QStringLiteral("Menu"), [this] { hudCall(m_inputs.onClose); }));
    column->addSpacing(4);
    // Resume shares onClose with the cross and the barrier, so all three ways out do the same
    // thing.
    const struct {
        char16_t icon;
        const char* label;
        HudCallback Inputs::*action;
    } rows[] = {{MaterialIcons::playArrow, "Resume", &Inputs::onClose},
                {MaterialIcons::backpack, "Inventory", &Inputs::onInventory},
                {MaterialIcons::style, "Cards & Decks", &Inputs::onCards},
                {MaterialIcons::shield, "Equipment", &Inputs::onEquipment},
                {MaterialIcons::science, "Alchemy", &Inputs::onAlchemy},
                {MaterialIcons::favorite, "Confidants", &Inputs::onConfidants},
                {MaterialIcons::settings, "Settings", &Inputs::onSettings}};
    for (const auto& row : rows) {
        auto action = row.action;
        WorldMenuButton* button =
            _menuButton(row.icon, QString::fromLatin1(row.label), [this, action] { hudCall(m_inputs.*action); });
        button->setParent(content);
        column->addWidget(button);
        m_buttons.push_back(button);
    }
    auto* divider = new QFrame(content);
    divider->setFixedHeight(kDividerHeight);
    divider->setFrameShape(QFrame::NoFrame);
    // The line is the frame's top border, and the margin moves it 12 pixels down inside the fixed
    // height, which sets it apart from the buttons above.
    divider->setStyleSheet(QStringLiteral("QFrame { background: transparent; border: none;"
                                          " border-top: 1px solid rgba(255, 255, 255, 30); margin-top: 12px; }"));
    column->addWidget(divider);
    // Made outside the loop because it has its own colour and stands below the divider. It is the
    // last entry of m_buttons.
    WorldMenuButton* quit = _menuButton(
        MaterialIcons::home, QStringLiteral("Quit to Main Menu"), [this] { hudCall(m_inputs.onQuit); },
        QColor::fromRgba(red.shade(300)));
    quit->setParent(content);
    column->addWidget(quit);
    m_buttons.push_back(quit);
    // Without a parent the menu takes its own largest size.
    resize(parent ? parent->size() : QSize(kWidth, kMaxHeight));
    // Called outright, because Modal placed the panel while the child was still empty, and a
    // resize to the same size brings no resize event.
    place();
}

// The labels do not depend on the inputs, so swapping the callbacks is enough.
void WorldMenuOverlay::setInputs(Inputs inputs) { m_inputs = std::move(inputs); }

// --- The inventory ---

namespace {

QString hudPlain(const std::string& text) { return QString::fromStdString(text); }

// The emoji font first, so the icons of items show in colour.
QFont hudEmojiFont(double pixels) {
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("DejaVu Sans")});
    // Kept at 1 or more, since QFont does not accept a pixel size of 0 or below.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    return font;
}

// Shows item names and descriptions letter for letter, markup included. The colour may be anything
// a style sheet accepts.
QLabel* hudPlainLabel(const QString& text, const QFont& font, const QString& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return label;
}

// A compact outlined button of an item's action.
class HudActionButton : public QAbstractButton {
public:
    HudActionButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
    }
    // Measured in the same font that paintEvent uses, with 12 pixels free on each side of the
    // text.
    QSize sizeHint() const override { return {QFontMetrics(hudFont(13)).horizontalAdvance(text()) + 24, 30}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(shape, QColor(255, 255, 255, isDown() ? 40 : (underMouse() ? 28 : 14)));
        painter.setPen(QPen(QColor::fromRgba(amber.shade(300)), 1));
        painter.drawPath(shape);
        painter.setFont(hudFont(13));
        painter.setPen(QColor::fromRgba(amber.shade(200)));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

} // namespace

// An item with a sprite gets an animated picture 1.3 times the given size, so 22 becomes 28.6; any
// other item gets its emoji as a label. The widget belongs to the given parent.
QWidget* _invIcon(const InvItem& item, double size, QWidget* parent) {
    const QString text = hudPlain(item.icon);
    if (item.sprite) {
        return new AnimatedSprite(*item.sprite, size * 1.3, text, parent);
    }
    QLabel* label = hudPlainLabel(text, hudEmojiFont(size), QStringLiteral("white"), parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

WorldInventorySlot::WorldInventorySlot(QWidget* parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Shows an item, or an empty slot for nullopt. The slot keeps its own copy, so the caller's list
// may change afterwards.
void WorldInventorySlot::setItem(const std::optional<InvItem>& item, bool selected) {
    m_item = item;
    // An empty slot is never drawn as selected, even when asked to be.
    m_selected = selected && item.has_value();
    setCursor(item ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(item ? hudPlain(item->name) : QStringLiteral("Empty slot"));
    // The icon is made again only when the picture changes, so a sprite keeps playing.
    const QString key = item ? hudPlain(item->icon) + QChar(0x1F) +
                                   (item->sprite ? hudPlain(item->sprite->sheet.value_or("")) : QString())
                             : QString();
    // The key joins the emoji and the sprite's sheet with a separator character, so the two parts
    // cannot run together. The second test makes sure that an icon widget exists exactly when
    // there is an item.
    if (key != m_iconKey || (item.has_value() != (m_icon != nullptr))) {
        delete m_icon;
        m_icon = nullptr;
        if (item) {
            m_icon = _invIcon(*item, kIconSize, this);
            // Presses go through the picture to the slot, which is the button.
            m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_icon->show();
        }
        m_iconKey = key;
    }
    if (m_icon) {
        // The icon's area is at least kIconSize + 8 on each side, and larger when the widget
        // itself asks for more.
        const QSize hint = m_icon->sizeHint().expandedTo(QSize(kIconSize + 8, kIconSize + 8));
        m_icon->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
    }
    update();
}

void WorldInventorySlot::paintEvent(QPaintEvent*) {
    // Centred again here, because the slot or the icon's hint may have changed size since setItem.
    // With the geometry unchanged this call has no effect.
    if (m_icon) {
        const QSize hint = m_icon->sizeHint().expandedTo(QSize(kIconSize + 8, kIconSize + 8));
        m_icon->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = m_selected ? 2 : 1;
    // Moved in by half the pen, 1 pixel when selected and 0.5 otherwise, so the thicker border is
    // not clipped at the edge.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.fillPath(shape, QColor(0x1C, 0x1C, 0x24));
    painter.setPen(QPen(m_selected ? QColor::fromRgba(kSelectedBorder) : QColor(255, 255, 255, 40), border));
    painter.drawPath(shape);
    // A single item carries no number.
    if (m_item && m_item->count > 1) {
        painter.setFont(hudFont(11, true));
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(0, 0, -6, -4), Qt::AlignRight | Qt::AlignBottom,
                         QString::number(m_item->count));
    }
}

// The bag shows at least kSlots slots and, beyond that, only whole rows. With five columns, 31
// items past that limit need (31 + 4) / 5 = 7 rows, so 35 slots.
int WorldInventoryOverlay::slotCountFor(size_t items) {
    if (items <= static_cast<size_t>(kSlots)) {
        return kSlots;
    }
    const size_t rows = (items + kColumns - 1) / kColumns;
    return static_cast<int>(rows * kColumns);
}

// Builds the lasting frame of header, scrolling grid and detail pane, then lets setInputs fill it.
// The grid, its layout and the pane must exist by then, as both refresh methods use them.
WorldInventoryOverlay::WorldInventoryOverlay(std::vector<InvItem> items, HudCallback onClose,
                                             std::function<void(const InvItem&, const ItemAction&)> onAction,
                                             QWidget* parent)
    : Modal([this] { hudCall(m_onClose); }, new QWidget(), kWidth, parent) {
    setObjectName("WorldInventoryOverlay");
    QWidget* content = child();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 14, 18, 18);
    column->setSpacing(12);
    column->addWidget(_panelHeader(QStringLiteral("Inventory"), [this] { hudCall(m_onClose); }));

    auto* scroll = new QScrollArea(content);
    scroll->setObjectName("inventoryScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // The grid widget follows the width of the scroll area instead of keeping its own.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_grid = new QWidget();
    m_grid->setObjectName("inventoryGrid");
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(kSlotGap);
    scroll->setWidget(m_grid);
    column->addWidget(scroll, 1);

    m_detail = new QWidget(content);
    m_detail->setObjectName("inventoryDetail");
    m_detail->setMinimumHeight(kDetailMinHeight);
    // A layout made with a widget as its parent installs itself there. refreshDetail casts it back
    // to QVBoxLayout, so the two must stay in step.
    new QVBoxLayout(m_detail);
    column->addWidget(m_detail);

    setInputs(std::move(items), std::move(onClose), std::move(onAction));
}

// The selection is a position in the list and is kept. If the new list is too short for it, no
// slot is marked and the pane shows its hint.
void WorldInventoryOverlay::setInputs(std::vector<InvItem> items, HudCallback onClose,
                                      std::function<void(const InvItem&, const ItemAction&)> onAction) {
    m_items = std::move(items);
    m_onClose = std::move(onClose);
    m_onAction = std::move(onAction);
    refreshGrid();
    refreshDetail();
    // The detail pane may now need another height, and only place() passes that on to the panel.
    place();
}

// Drops the selection for a fresh opening, while the items and callbacks stay.
void WorldInventoryOverlay::reopen() {
    m_selected.reset();
    refreshGrid();
    refreshDetail();
}

// A click on an empty slot has an index past the list and leaves the current selection alone.
void WorldInventoryOverlay::select(size_t index) {
    if (index >= m_items.size()) {
        return;
    }
    m_selected = index;
    refreshGrid();
    refreshDetail();
}

// Brings the number of slots in line with the list, then sizes and fills each one. Slots that
// remain are reused, which lets their sprites keep playing.
void WorldInventoryOverlay::refreshGrid() {
    const auto count = static_cast<size_t>(slotCountFor(m_items.size()));
    while (m_slots.size() < count) {
        // The index is fixed in the slot's name, place and click handler. It stays right because
        // slots are added and removed only at the end. With five columns, index 7 lands in row 1,
        // column 2, both counted from 0.
        const size_t index = m_slots.size();
        auto* slot = new WorldInventorySlot(m_grid);
        slot->setObjectName(QStringLiteral("slot_%1").arg(index));
        connect(slot, &QAbstractButton::clicked, this, [this, index] { select(index); });
        m_gridLayout->addWidget(slot, static_cast<int>(index / kColumns), static_cast<int>(index % kColumns));
        m_slots.push_back(slot);
    }
    while (m_slots.size() > count) {
        // Deleting the widget also takes it out of the grid layout.
        delete m_slots.back();
        m_slots.pop_back();
    }
    // Square slots of the width the panel leaves for five of them beside the scroll bar, which
    // shows once a selected item's pane leaves the grid less than its height.
    const int scrollBar = m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid);
    // The 36 is the content's left and right margin of 18 each.
    const int room = kWidth - 2 * Modal::kInset - 36 - scrollBar;
    // The gaps lie only between the slots, one fewer than there are columns. With a room of 440
    // and gaps of 10, five columns would give (440 - 40) / 5 = 80.
    const int side = (room - (kColumns - 1) * kSlotGap) / kColumns;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i]->setFixedSize(side, side);
        const bool filled = i < m_items.size();
        // Slots past the end of the list get nullopt, which clears what they showed before.
        m_slots[i]->setItem(filled ? std::optional<InvItem>(m_items[i]) : std::nullopt, m_selected && *m_selected == i);
    }
    const int rows = static_cast<int>(m_slots.size()) / kColumns;
    m_grid->setMinimumHeight(rows * side + (rows - 1) * kSlotGap);
    // A scroll area puts its widget inside a viewport, so the area is the grid's grandparent. If
    // the chain is different, the cast gives null and the limits are left alone.
    if (auto* scroll =
            qobject_cast<QScrollArea*>(m_grid->parentWidget() ? m_grid->parentWidget()->parentWidget() : nullptr)) {
        // The grid takes only the height it needs, up to what the panel leaves it.
        scroll->setMinimumHeight(std::min(m_grid->minimumHeight(), 2 * side + kSlotGap));
        // Together with the minimum, this keeps two rows in view, or the whole grid if it is
        // smaller, and stops the area from growing past its last row. Rows that do not fit scroll.
        scroll->setMaximumHeight(m_grid->minimumHeight());
    }
}

// Empties the pane and fills it again, with the selected item or with a hint when there is none.
void WorldInventoryOverlay::refreshDetail() {
    auto* layout = static_cast<QVBoxLayout*>(m_detail->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Later: the pane is made again from inside a click of one of its own buttons.
            widget->hide();
            // Out of the pane at once although it is deleted later, so old and new widgets with
            // the same object names do not stand there together.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // The buttons behind these pointers are about to be deleted with the old pane.
    m_actionButtons.clear();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The second test catches a selection left over from a longer list.
    if (!m_selected || *m_selected >= m_items.size()) {
        QLabel* hint =
            hudPlainLabel(QStringLiteral("Select an item."), hudFont(13), QStringLiteral("#9E9E9E"), m_detail);
        hint->setObjectName("inventoryHint");
        layout->addWidget(hint);
        layout->addStretch(1);
        return;
    }
    const InvItem& item = m_items[*m_selected];
    auto* titleRow = new QWidget(m_detail);
    auto* title = new QHBoxLayout(titleRow);
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(8);
    title->addWidget(_invIcon(item, 22, titleRow));
    QLabel* name = hudPlainLabel(hudPlain(item.name), hudFont(15, true), QStringLiteral("white"), titleRow);
    name->setObjectName("inventoryName");
    title->addWidget(name);
    if (item.count > 1) {
        QLabel* count =
            hudPlainLabel(QStringLiteral("×%1").arg(item.count), hudFont(14), QStringLiteral("#BDBDBD"), titleRow);
        count->setObjectName("inventoryCount");
        title->addWidget(count);
    }
    title->addStretch(1);
    layout->addWidget(titleRow);
    QLabel* description = hudPlainLabel(hudPlain(item.description), hudFont(13), QStringLiteral("#E0E0E0"), m_detail);
    description->setObjectName("inventoryDescription");
    // Wrapping makes the pane's height depend on its width, the case for which Modal::panelRect
    // asks heightForWidth.
    description->setWordWrap(true);
    layout->addWidget(description);
    if (!item.actions.empty()) {
        auto* buttons = new QWidget(m_detail);
        auto* flow = new FlowLayout(buttons, 8, 8);
        for (const ItemAction& action : item.actions) {
            auto* button = new HudActionButton(hudPlain(action.label), buttons);
            // Copies: the action may replace the list the bag shows.
            connect(button, &QAbstractButton::clicked, this, [this, item, action] {
                // The item and the action live in the button's connection, and the button's
                // deletion is put off, so both outlast a setInputs made from inside this call.
                if (m_onAction) {
                    m_onAction(item, action);
                }
            });
            flow->addWidget(button);
            m_actionButtons.push_back(button);
        }
        layout->addWidget(buttons);
    }
    // Spare height collects at the bottom, which keeps title, text and buttons at the top of the
    // pane.
    layout->addStretch(1);
}

// --- The settings ---

int WorldSettingsOverlay::percentOf(double volume) { return static_cast<int>(std::floor(volume * 100 + 0.5)); }

// Builds all the rows first. The callbacks then come in through setInputs and the displayed values
// through reopen, which needs the sliders, number labels and switch to exist.
WorldSettingsOverlay::WorldSettingsOverlay(HudCallback onClose, std::function<QCoro::Task<void>()> onReset,
                                           bool persist, std::function<void(bool)> onPersistChanged, QWidget* parent)
    : Modal([this] { hudCall(m_onClose); }, new QWidget(), kWidth, parent) {
    setObjectName("WorldSettingsOverlay");
    QWidget* content = child();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 14, 18, 18);
    column->setSpacing(10);
    column->addWidget(_panelHeader(QStringLiteral("Settings"), [this] { hudCall(m_onClose); }));
    column->addWidget(hudPlainLabel(QStringLiteral("Audio"), hudFont(14, true), QStringLiteral("#BDBDBD"), content));
    // The numbers 0, 1 and 2 are the index of the row in m_sliders, m_values and m_volumes. reopen
    // and setVolume rely on the same order of master, music and effects.
    column->addWidget(volumeRow(QStringLiteral("Master"), 0));
    column->addWidget(volumeRow(QStringLiteral("Music"), 1));
    column->addWidget(volumeRow(QStringLiteral("SFX"), 2));
    auto* divider = new QFrame(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 40);"));
    column->addWidget(divider);

    auto* persistRow = new QWidget(content);
    auto* persistLayout = new QHBoxLayout(persistRow);
    persistLayout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(hudPlainLabel(QStringLiteral("Persist world"), hudFont(14), QStringLiteral("white"), persistRow));
    QLabel* subtitle = hudPlainLabel(QStringLiteral("Keep progress between sessions (off = demo resets each reload)"),
                                     hudFont(12), QStringLiteral("#9E9E9E"), persistRow);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    persistLayout->addLayout(texts, 1);
    m_persist = new ToggleSwitch(persistRow);
    m_persist->setObjectName("persistSwitch");
    m_persist->setAccessibleName(QStringLiteral("Persist world"));
    // Runs when the user flips the switch; reopen blocks the signal when it sets the state itself.
    connect(m_persist, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_onPersistChanged) {
            m_onPersistChanged(on);
        }
    });
    persistLayout->addWidget(m_persist, 0, Qt::AlignVCenter);
    column->addWidget(persistRow);

    auto* fullscreen = new QPushButton(QStringLiteral("Toggle Fullscreen"), content);
    fullscreen->setObjectName("fullscreenButton");
    fullscreen->setIcon(MaterialIcons::icon(MaterialIcons::fullscreen, 18, Qt::white));
    fullscreen->setAccessibleName(QStringLiteral("Toggle Fullscreen"));
    fullscreen->setMinimumHeight(38);
    fullscreen->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255, 255, 255, 18); color: white; "
                                             "border: 1px solid rgba(255, 255, 255, 70); border-radius: 6px; } "
                                             "QPushButton:hover { background: rgba(255, 255, 255, 34); }"));
    // A click handler cannot wait for a task, so this one is handed to detach together with a
    // label, as are the reset and the volume changes.
    connect(fullscreen, &QAbstractButton::clicked, this,
            [] { detach(UISettings::instance().toggleFullscreen(), "[WorldSettings] fullscreen"); });
    column->addWidget(fullscreen);
    m_fullscreen = fullscreen;

    auto* reset = new QPushButton(QStringLiteral("Reset world data"), content);
    reset->setObjectName("resetButton");
    reset->setIcon(MaterialIcons::icon(MaterialIcons::deleteBin, 18, Qt::white));
    reset->setAccessibleName(QStringLiteral("Reset world data"));
    reset->setMinimumHeight(38);
    reset->setStyleSheet(QStringLiteral("QPushButton { background: #C62828; color: white; border: none; "
                                        "border-radius: 6px; } QPushButton:hover { background: #D32F2F; }"));
    connect(reset, &QAbstractButton::clicked, this, [this] { detach(_confirmReset(), "[WorldSettings] reset"); });
    column->addWidget(reset);
    m_reset = reset;

    setInputs(std::move(onClose), std::move(onReset), persist, std::move(onPersistChanged));
    reopen(persist);
}

// Tells a _confirmReset that is still waiting that the overlay is gone. The flag is shared, so it
// outlives this object.
WorldSettingsOverlay::~WorldSettingsOverlay() { *m_alive = false; }

// Only the callbacks are replaced. The persist value is left unused on purpose here: the switch is
// set by reopen, so a rebuild does not undo what the user has just flipped.
void WorldSettingsOverlay::setInputs(HudCallback onClose, std::function<QCoro::Task<void>()> onReset, bool /*persist*/,
                                     std::function<void(bool)> onPersistChanged) {
    m_onClose = std::move(onClose);
    m_onReset = std::move(onReset);
    m_onPersistChanged = std::move(onPersistChanged);
}

// Loads the current volumes and the persist state into the controls, as a fresh opening needs.
void WorldSettingsOverlay::reopen(bool persist) {
    AudioController& audio = AudioController::instance();
    const double volumes[3] = {audio.masterVolume(), audio.musicVolume(), audio.sfxVolume()};
    for (int row = 0; row < 3; ++row) {
        m_volumes[row] = std::clamp(volumes[row], 0.0, 1.0);
        // Without the block, setValue would report a change and setVolume would send the value,
        // rounded to a slider step, back to the audio controller. The block ends with each pass of
        // the loop.
        const QSignalBlocker quiet(m_sliders[row]);
        // The slider takes the nearest step, while m_volumes and the number keep the finer value.
        // With 20 steps, 0.376 would sit at step 8 while the label reads 38.
        m_sliders[row]->setValue(static_cast<int>(std::lround(m_volumes[row] * kSliderSteps)));
        m_values[row]->setText(QString::number(percentOf(m_volumes[row])));
    }
    const QSignalBlocker quiet(m_persist);
    m_persist->setChecked(persist);
}

// Makes one line of name, slider and number, and stores the two controls under the given row. The
// line has no parent until the caller adds it to a layout.
QWidget* WorldSettingsOverlay::volumeRow(const QString& label, int row) {
    auto* line = new QWidget();
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* name = hudPlainLabel(label, hudFont(13), QStringLiteral("white"), line);
    name->setFixedWidth(kLabelWidth);
    layout->addWidget(name);
    auto* slider = new QSlider(Qt::Horizontal, line);
    // The object name follows from the label: "Master" gives "masterSlider".
    slider->setObjectName(label.toLower() + QStringLiteral("Slider"));
    slider->setAccessibleName(label);
    slider->setRange(0, kSliderSteps);
    // Connected after setRange, and nothing below changes the value. That matters because
    // setVolume writes to m_values[row], which is filled only at the end of this method.
    connect(slider, &QSlider::valueChanged, this,
            [this, row](int value) { setVolume(row, static_cast<double>(value) / kSliderSteps); });
    layout->addWidget(slider, 1);
    QLabel* value = hudPlainLabel(QString(), hudFont(13), QStringLiteral("#E0E0E0"), line);
    // A fixed width keeps the three sliders equally long whether the number has one digit or
    // three.
    value->setFixedWidth(kValueWidth);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(value);
    m_sliders[row] = slider;
    m_values[row] = value;
    return line;
}

// Runs for every step of a slider. The number changes at once, without waiting for the audio
// controller's task.
void WorldSettingsOverlay::setVolume(int row, double value) {
    m_volumes[row] = value;
    m_values[row]->setText(QString::number(percentOf(value)));
    AudioController& audio = AudioController::instance();
    QCoro::Task<void> set = row == 0   ? audio.setMasterVolume(value)
                            : row == 1 ? audio.setMusicVolume(value)
                                       : audio.setSfxVolume(value);
    detach(std::move(set), "[WorldSettings] volume");
}

QString WorldSettingsOverlay::valueText(int row) const { return m_values[row]->text(); }

// Asks first, then resets, then reports. The overlay can be destroyed during either wait, so after
// each one the flag is checked before any member is used.
QCoro::Task<void> WorldSettingsOverlay::_confirmReset() {
    // A copy of the shared pointer in the coroutine's own frame, taken before the first wait, so
    // the flag can still be read once the overlay is gone.
    const std::shared_ptr<bool> alive = m_alive;
    ConfirmDialog::Spec spec;
    spec.title = QString::fromLatin1(kResetTitle);
    spec.text = QString::fromLatin1(kResetText);
    spec.buttons = {{QStringLiteral("Cancel"), "cancel", ConfirmDialog::Button::Style::text, 0},
                    {QStringLiteral("Reset"), "reset", ConfirmDialog::Button::Style::filled, 0xFFD32F2F}};
    // The position of Cancel in the list above; it has to change along with the order of the
    // buttons.
    spec.cancelIndex = 0;
    const std::string answer = co_await ConfirmDialog::ask(this, std::move(spec));
    // The flag must be tested first: m_onReset is a member and may be read only while the overlay
    // exists. Any answer but "reset" ends here.
    if (!*alive || answer != "reset" || !m_onReset) {
        co_return;
    }
    // setInputs may replace the member while the reset is running, so the copy keeps the callable
    // and what it captured alive until its task ends.
    const std::function<QCoro::Task<void>()> onReset = m_onReset;
    co_await onReset();
    // The reset is done by now; only the notice is skipped when the overlay has been destroyed or
    // hidden in the meantime.
    if (!*alive || !isVisible()) {
        co_return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showSnackBar(QString::fromLatin1(kResetDone), kResetDoneMs);
    }
}

} // namespace zd
