#include "screens/world/world_hud.h"

#include "widgets/flow_layout.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

using namespace MaterialColors;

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
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Modal::kRadius, Modal::kRadius);
        painter.fillPath(shape, QColor(0x1A, 0x1C, 0x24, 250));
        painter.setPen(QPen(QColor(255, 255, 255, 36), 1));
        painter.drawPath(shape);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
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
        if (underMouse() || hasFocus()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 28));
            painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        MaterialIcons::paint(painter, MaterialIcons::close, QRectF(rect()).adjusted(7, 7, -7, -7), 22,
                             QColor(255, 255, 255, 200));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

} // namespace

// --- The status bar ---

WorldStatusSegment::WorldStatusSegment(char16_t icon, QString text, QColor color, int maxWidth, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_text(std::move(text)), m_color(color), m_maxWidth(maxWidth) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont WorldStatusSegment::textFont() { return hudFont(13); }

QString WorldStatusSegment::shownText() const {
    return QFontMetricsF(textFont()).elidedText(m_text, Qt::ElideRight, m_maxWidth);
}

int WorldStatusSegment::shownTextWidth() const {
    return static_cast<int>(std::ceil(QFontMetricsF(textFont()).horizontalAdvance(shownText())));
}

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
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WorldStatusSegment* WorldStatusBar::_seg(char16_t icon, const QString& text, QColor color, int maxW) {
    return new WorldStatusSegment(icon, text, color, maxW);
}

void WorldStatusBar::setInputs(const WorldStatusInputs& inputs) {
    std::vector<Segment> segments = segmentsFor(inputs);
    if (segments == m_segments && m_flow->count() == static_cast<int>(segments.size())) {
        return;
    }
    m_segments = std::move(segments);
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
    updateGeometry();
    update();
}

std::vector<WorldStatusSegment*> WorldStatusBar::segmentWidgets() const {
    std::vector<WorldStatusSegment*> widgets;
    for (int i = 0; i < m_flow->count(); ++i) {
        if (auto* widget = qobject_cast<WorldStatusSegment*>(m_flow->itemAt(i)->widget())) {
            widgets.push_back(widget);
        }
    }
    return widgets;
}

int WorldStatusBar::heightForWidth(int width) const { return m_flow->heightForWidth(std::min(width, kMaxWidth)); }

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
        WorldHudButton* button =
            _hudButton(row.icon, QString::fromLatin1(row.tooltip), [this, action] { hudCall(m_inputs.*action); });
        button->setParent(this);
        column->addWidget(button);
        m_buttons.push_back(button);
    }
}

WorldHudButton* WorldHudButtons::_hudButton(char16_t icon, const QString& tooltip, HudCallback action) {
    auto* button = new WorldHudButton(icon, tooltip);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { hudCall(action); });
    return button;
}

void WorldHudButtons::setInputs(Inputs inputs) { m_inputs = std::move(inputs); }

// --- The modal frame ---

Modal::Modal(HudCallback onClose, QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent), m_onClose(std::move(onClose)), m_panel(new HudModalPanel(this)), m_child(child),
      m_maxWidth(maxWidth) {
    setObjectName("Modal");
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_child) {
        m_child->setParent(m_panel);
        layout->addWidget(m_child);
    }
    if (parent) {
        setGeometry(parent->rect());
    }
    place();
}

QRect Modal::boxRect() const {
    const int width = std::min(m_maxWidth, this->width());
    const int height = std::min(kMaxHeight, this->height());
    return QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

QRect Modal::panelRect() const {
    const QRect room = boxRect().adjusted(kInset, kInset, -kInset, -kInset);
    if (room.width() <= 0 || room.height() <= 0) {
        return {room.topLeft(), QSize(0, 0)};
    }
    int needed = room.height();
    if (m_child) {
        const int forWidth =
            m_child->hasHeightForWidth() ? m_child->heightForWidth(room.width()) : m_child->sizeHint().height();
        needed = std::clamp(forWidth, 0, room.height());
    }
    // As tall as the child needs, centred in the box.
    return {room.left(), room.top() + (room.height() - needed) / 2, room.width(), needed};
}

void Modal::place() { m_panel->setGeometry(panelRect()); }

void Modal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void Modal::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * kBarrierOpacity))));
    paintBoxShadow(painter, panelRect(), kRadius, BoxShadow{QColor(0, 0, 0, 140), QPointF(0, 8), 28, 0});
}

void Modal::mousePressEvent(QMouseEvent* event) {
    // The barrier: the whole modal outside the panel, the inset included.
    m_pressedOnBarrier = event->button() == Qt::LeftButton;
    event->accept();
}

void Modal::mouseReleaseEvent(QMouseEvent* event) {
    const bool close = m_pressedOnBarrier && event->button() == Qt::LeftButton && rect().contains(event->pos());
    m_pressedOnBarrier = false;
    event->accept();
    if (close) {
        hudCall(m_onClose);
    }
}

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
    border.setAlphaF(hasFocus() ? 0.8f : 0.35f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
    MaterialIcons::paint(painter, m_icon, QRectF(14, (height() - 20) / 2.0, 20, 20), 20, m_color);
    painter.setFont(hudFont(15));
    painter.setPen(m_color);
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

WorldMenuButton* WorldMenuOverlay::_menuButton(char16_t icon, const QString& label, HudCallback action, QColor color) {
    auto* button = new WorldMenuButton(icon, label, color);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { hudCall(action); });
    return button;
}

WorldMenuOverlay::WorldMenuOverlay(Inputs inputs, QWidget* parent)
    : Modal([this] { hudCall(m_inputs.onClose); }, new QWidget(), kWidth, parent), m_inputs(std::move(inputs)) {
    setObjectName("WorldMenuOverlay");
    QWidget* content = child();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 14, 18, 18);
    column->setSpacing(kButtonGap);
    column->addWidget(_panelHeader(QStringLiteral("Menu"), [this] { hudCall(m_inputs.onClose); }));
    column->addSpacing(4);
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
    divider->setStyleSheet(QStringLiteral("QFrame { background: transparent; border: none;"
                                          " border-top: 1px solid rgba(255, 255, 255, 30); margin-top: 12px; }"));
    column->addWidget(divider);
    WorldMenuButton* quit = _menuButton(
        MaterialIcons::home, QStringLiteral("Quit to Main Menu"), [this] { hudCall(m_inputs.onQuit); },
        QColor::fromRgba(red.shade(300)));
    quit->setParent(content);
    column->addWidget(quit);
    m_buttons.push_back(quit);
    resize(parent ? parent->size() : QSize(kWidth, kMaxHeight));
    place();
}

void WorldMenuOverlay::setInputs(Inputs inputs) { m_inputs = std::move(inputs); }

} // namespace zd
