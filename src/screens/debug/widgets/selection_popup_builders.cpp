#include "screens/debug/widgets/selection_popup_builders.h"

#include "game/core/models/player_state.h"
#include "game/core/team_colors.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/compact_attack_type_button.h"
#include "screens/debug/widgets/dialogs/socket_slot_selection_dialog.h"
#include "screens/debug/widgets/popup_buttons.h"
#include "screens/debug/widgets/popup_rules.h"
#include "utils/card_colors.h"
#include "utils/manifest_display.h"
#include "vfx/overlay_paint.h"
#include "widgets/emoji_font.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zd {

namespace {

using overlay_paint::atOpacity;

QColor popupRgba(QRgb value) { return QColor::fromRgba(value); }

// The frame's measures, normal and large.
struct CardFrameStyle {
    int padX, padY;
    double radius, border;
    BoxShadow glow, drop;
    int barWidth, barHeight, barGap, titleSize, headerGap;
};

CardFrameStyle frameStyle(bool large, const QColor& accent) {
    const QColor glowColor = atOpacity(accent, 0.4);
    const QColor dropColor(0, 0, 0, 153);
    if (large) {
        return {18, 12, 14, 3, {glowColor, {}, 16, 2}, {dropColor, {0, 4}, 12, 0}, 4, 28, 12, 18, 12};
    }
    return {12, 8, 10, 2, {glowColor, {}, 12, 1}, {dropColor, {0, 4}, 8, 0}, 3, 20, 8, 13, 8};
}

constexpr int kMinFrameWidth = 200;
constexpr int kMaxFrameHeight = 400;

// The full-size menus' frame. Its box lies inside a margin the shadows fall into; the widget is
// transparent outside the rounded box.
class PopupCard : public QWidget {
public:
    PopupCard(std::vector<QWidget*> children, const QString& title, const QColor& accent, bool large)
        : m_style(frameStyle(large, accent)), m_accent(accent),
          m_margin(SelectionPopupBuilders::popupCardShadowMargin(large)) {
        setObjectName(QStringLiteral("PopupCard"));
        setAttribute(Qt::WA_TranslucentBackground);

        auto* column = new QWidget;
        column->setObjectName(QStringLiteral("PopupCardColumn"));
        column->setAutoFillBackground(false);
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->setSizeConstraint(QLayout::SetMinimumSize);

        // The header: the accent bar, a gap and the title in the accent colour.
        auto* header = new QWidget;
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 0, 0, 0);
        headerRow->setSpacing(m_style.barGap);
        auto* bar = new QWidget;
        bar->setFixedSize(m_style.barWidth, m_style.barHeight);
        bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(accent.name()));
        headerRow->addWidget(bar, 0, Qt::AlignVCenter);
        auto* titleLabel = new QLabel(title);
        titleLabel->setObjectName(QStringLiteral("PopupCardTitle"));
        QFont titleFont;
        titleFont.setPixelSize(m_style.titleSize);
        titleFont.setBold(true);
        titleLabel->setFont(titleFont);
        titleLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(accent.name()));
        headerRow->addWidget(titleLabel, 1, Qt::AlignVCenter);
        layout->addWidget(header);
        layout->addSpacing(m_style.headerGap);
        for (QWidget* child : children) {
            layout->addWidget(child, 0, Qt::AlignLeft);
        }

        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_scroll->setWidgetResizable(true);
        m_scroll->setAutoFillBackground(false);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setStyleSheet(QStringLiteral(
            "QScrollArea { background: transparent; border: none; }"
            "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
            "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); border-radius: 3px; min-height: 24px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
        m_scroll->setWidget(column);
        // The scroll area fills its widget's background; the frame's own box shows through.
        column->setAutoFillBackground(false);
        column->ensurePolished();
        layout->activate();

        // Only the height the column needs, within the frame's bounds.
        const QSize inner = column->sizeHint().expandedTo(column->minimumSizeHint());
        const int maxInnerHeight = kMaxFrameHeight - 2 * m_style.padY;
        const bool scrolls = inner.height() > maxInnerHeight;
        const int innerWidth = inner.width() + (scrolls ? 10 : 0);
        const int boxWidth = std::max(kMinFrameWidth, innerWidth + 2 * m_style.padX);
        const int boxHeight = std::min(kMaxFrameHeight, inner.height() + 2 * m_style.padY);
        m_box = QRect(m_margin, m_margin, boxWidth, boxHeight);
        m_scroll->setGeometry(m_box.adjusted(m_style.padX, m_style.padY, -m_style.padX, -m_style.padY));
        setFixedSize(boxWidth + 2 * m_margin, boxHeight + 2 * m_margin);
    }

    QRect box() const { return m_box; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(m_box);
        paintBoxShadow(painter, box, m_style.radius, m_style.drop);
        paintBoxShadow(painter, box, m_style.radius, m_style.glow);
        QPainterPath shape;
        shape.addRoundedRect(box, m_style.radius, m_style.radius);
        painter.fillPath(shape, popupRgba(MaterialColors::grey.shade(900)));
        const double half = m_style.border / 2;
        QPainterPath edge;
        edge.addRoundedRect(box.adjusted(half, half, -half, -half), m_style.radius - half, m_style.radius - half);
        painter.setPen(QPen(atOpacity(m_accent, 0.7), m_style.border));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(edge);
    }

private:
    CardFrameStyle m_style;
    QColor m_accent;
    int m_margin;
    QRect m_box;
    QScrollArea* m_scroll = nullptr;
};

// A row of widgets and fixed gaps, as the menus lay their buttons out.
class Row {
public:
    Row() : m_widget(new QWidget), m_layout(new QHBoxLayout(m_widget)) {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }
    Row& add(QWidget* widget) {
        m_layout->addWidget(widget, 0, Qt::AlignVCenter);
        return *this;
    }
    Row& gap(int width) {
        m_layout->addSpacing(width);
        return *this;
    }
    QWidget* take() { return m_widget; }

private:
    QWidget* m_widget;
    QHBoxLayout* m_layout;
};

QWidget* spacer(int height) {
    auto* gap = new QWidget;
    gap->setFixedSize(1, height);
    return gap;
}

// The banner over an item whose possessed copy already sits on a unit.
class EquippedBanner : public QWidget {
public:
    EquippedBanner() {
        setObjectName(QStringLiteral("AlreadyEquippedBanner"));
        QFont font = textFont();
        setFixedSize(
            static_cast<int>(std::ceil(2 * kPadX + kIcon + kGap + QFontMetricsF(font).horizontalAdvance(text()))), 30);
    }
    static QString text() { return QStringLiteral("ALREADY EQUIPPED"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        using namespace MaterialColors;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        painter.fillPath(shape, atOpacity(popupRgba(orange.shade(900)), 0.35));
        painter.setPen(QPen(popupRgba(orange.primary()), 1));
        painter.drawPath(shape);
        MaterialIcons::paintNamed(painter, "link", QRectF(kPadX, 0, kIcon, height()), kIcon,
                                  popupRgba(orange.primary()));
        painter.setFont(textFont());
        painter.setPen(popupRgba(orange.primary()));
        painter.drawText(QRectF(kPadX + kIcon + kGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    static constexpr double kPadX = 10;
    static constexpr double kIcon = 16;
    static constexpr double kGap = 6;
    static QFont textFont() {
        QFont font;
        font.setPixelSize(12);
        font.setBold(true);
        return font;
    }
};

QColor castColor(const HandCardMenuRules& rules) {
    using namespace MaterialColors;
    if (!rules.cast.enabled) {
        return popupRgba(grey.shade(700));
    }
    switch (rules.castKind) {
    case HandCastKind::tribute:
        return popupRgba(red.shade(700));
    case HandCastKind::unit:
        return popupRgba(green.shade(700));
    case HandCastKind::item:
        return popupRgba(teal.shade(700));
    case HandCastKind::other:
        break;
    }
    return popupRgba(purple.shade(700));
}

std::string castIcon(HandCastKind kind) {
    switch (kind) {
    case HandCastKind::tribute:
        return "group_remove";
    case HandCastKind::unit:
        return "add_circle";
    case HandCastKind::item:
        return "shield";
    case HandCastKind::other:
        break;
    }
    return "auto_fix_high";
}

std::optional<QString> toText(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return QString::fromStdString(*text);
}

} // namespace

SelectionPopupBuilders::SelectionPopupBuilders(SelectionPopupInputs inputs) : m_inputs(std::move(inputs)) {}

int SelectionPopupBuilders::popupCardShadowMargin(bool isLarge) {
    const CardFrameStyle style = frameStyle(isLarge, Qt::white);
    return static_cast<int>(std::ceil(std::max(shadowReach(style.glow), shadowReach(style.drop))));
}

QWidget* SelectionPopupBuilders::buildPopupCard(std::vector<QWidget*> children, const QString& title,
                                                const QColor& accent, bool isLarge) {
    return new PopupCard(std::move(children), title, accent, isLarge);
}

std::function<void()> SelectionPopupBuilders::closeAction() const {
    DebugGameplayState* state = m_inputs.state;
    auto onDismiss = m_inputs.onDismiss;
    return [state, onDismiss] {
        if (state) {
            state->clearSelection();
        }
        if (onDismiss) {
            onDismiss();
        }
    };
}

QWidget* SelectionPopupBuilders::buildCloseButton(bool large) const {
    ActionButton::Fields fields;
    fields.icon = "close";
    fields.color = popupRgba(MaterialColors::grey.shade(700));
    fields.iconOnly = true;
    fields.large = large;
    fields.onPressed = closeAction();
    auto* button = new ActionButton(std::move(fields));
    button->setObjectName(QStringLiteral("CloseButton"));
    return button;
}

bool SelectionPopupBuilders::hasValidSpellTargets(const CardModel& card) const {
    if (!m_inputs.state || !m_inputs.state->gameManager.gameState) {
        return false;
    }
    return zd::hasValidSpellTargets(*m_inputs.state->gameManager.gameState, card, m_inputs.state->humanPlayer);
}

QWidget* SelectionPopupBuilders::buildCardActionPopup(QWidget* context, const CardModelPtr& card) const {
    if (!m_inputs.state) {
        return nullptr;
    }
    const std::optional<HandCardMenuRules> found = handCardMenuRules(*m_inputs.state, card);
    if (!found) {
        return nullptr;
    }
    const HandCardMenuRules& rules = *found;
    using namespace MaterialColors;
    const QColor grey700 = popupRgba(grey.shade(700));

    std::vector<QWidget*> children;
    if (rules.alreadyEquipped) {
        children.push_back(new EquippedBanner);
        children.push_back(spacer(10));
    }

    Row row;
    if (rules.cast.shown) {
        ActionButton::Fields cast;
        cast.icon = rules.alreadyEquipped ? "shield" : castIcon(rules.castKind);
        cast.label = (!rules.alreadyEquipped && rules.castKind == HandCastKind::tribute) ? QStringLiteral("TRIBUTE")
                                                                                         : QStringLiteral("CAST");
        cast.color = rules.alreadyEquipped ? grey700 : castColor(rules);
        cast.enabled = rules.cast.enabled;
        cast.large = true;
        cast.tooltip = toText(rules.cast.reason);
        auto onCastCard = m_inputs.onCastCard;
        auto onDismiss = m_inputs.onDismiss;
        cast.onPressed = [onCastCard, onDismiss] {
            if (onCastCard) {
                onCastCard();
            }
            if (onDismiss) {
                onDismiss();
            }
        };
        auto* button = new ActionButton(std::move(cast));
        button->setObjectName(QStringLiteral("CastButton"));
        row.add(new FlowCostBadge(rules.flowCost)).gap(16).add(button).gap(10);
    }

    // Both socket buttons open the slot dialog; a chosen slot sockets the card and closes the menu.
    QPointer<QWidget> dialogContext(context);
    DebugGameplayState* state = m_inputs.state;
    const auto socketAction = [this, dialogContext, state, card](int64_t slotOffset) {
        auto onSocketCard = m_inputs.onSocketCard;
        auto onDismiss = m_inputs.onDismiss;
        return [dialogContext, state, card, slotOffset, onSocketCard, onDismiss] {
            const GameState* gameState = state->gameManager.gameState.get();
            if (!dialogContext || !gameState) {
                return;
            }
            showSocketSlotDialog(dialogContext, card, gameState->getCurrentPlayerState(),
                                 [state, slotOffset, onSocketCard, onDismiss](int64_t slot) {
                                     if (onSocketCard) {
                                         onSocketCard(slot + slotOffset);
                                     }
                                     state->clearSelection();
                                     if (onDismiss) {
                                         onDismiss();
                                     }
                                 });
        };
    };
    if (rules.activate.shown) {
        ActionButton::Fields activate;
        activate.icon = "visibility";
        activate.label = QStringLiteral("ACTIVATE");
        activate.color = rules.activate.enabled ? popupRgba(amber.shade(700)) : grey700;
        activate.enabled = rules.activate.enabled;
        activate.large = true;
        activate.tooltip = toText(rules.activate.reason);
        activate.onPressed = socketAction(100);
        auto* button = new ActionButton(std::move(activate));
        button->setObjectName(QStringLiteral("ActivateButton"));
        row.add(button).gap(10);
    }
    ActionButton::Fields socket;
    socket.icon = "memory";
    socket.label = QStringLiteral("SOCKET");
    socket.color = rules.socket.enabled ? popupRgba(cyan.shade(800)) : grey700;
    socket.enabled = rules.socket.enabled;
    socket.large = true;
    socket.tooltip = toText(rules.socket.reason);
    socket.onPressed = socketAction(0);
    auto* socketButton = new ActionButton(std::move(socket));
    socketButton->setObjectName(QStringLiteral("SocketButton"));
    row.add(socketButton).gap(10).add(buildCloseButton(true));
    children.push_back(row.take());

    return buildPopupCard(std::move(children), QString::fromStdString(card->name), popupRgba(karmaColor(card->karma)),
                          true);
}

void SelectionPopupBuilders::showSocketSlotDialog(QWidget* context, const CardModelPtr& card, const PlayerState& player,
                                                  std::function<void(int64_t)> onChosen) {
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator || !card) {
        return;
    }
    QPointer<Navigator> nav(navigator);
    auto opened = std::make_shared<QPointer<QWidget>>();
    auto* dialog = new SocketSlotSelectionDialog(card, player, [nav, opened, onChosen](int64_t slot) {
        // The dialog goes first; the action may rebuild the screen beneath it.
        if (nav && *opened) {
            nav->closeDialog(*opened);
        }
        if (onChosen) {
            onChosen(slot);
        }
    });
    *opened = dialog;
    QObject::connect(dialog, &SocketSlotSelectionDialog::cancelRequested, navigator, [nav, opened] {
        if (nav && *opened) {
            nav->closeDialog(*opened);
        }
    });
    detach(navigator->showDialog(dialog, false), "SocketSlotSelectionDialog");
    // Keys go to the dialog: Escape cancels, Tab walks the empty slots.
    dialog->setFocus();
}

// ---- the parts of the unit, battle choice and socketed card menus ----

namespace {

QLabel* textLabel(const QString& text, int pixelSize, const QColor& color, bool bold = false, bool italic = false) {
    auto* label = new QLabel(text);
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

// Wraps the label's text within maxWidth and gives it the height of all its lines, so that a
// layout that does not ask for the height at a width (a row) cannot cut its top and bottom.
void fitWrappedPopupLabel(QLabel* label, int maxWidth) {
    const QFontMetrics metrics(label->font());
    const int width = std::min(maxWidth, metrics.horizontalAdvance(label->text()) + 1);
    label->setWordWrap(true);
    label->setFixedWidth(width);
    label->setFixedHeight(metrics.boundingRect(QRect(0, 0, width, 1 << 16), Qt::TextWordWrap, label->text()).height() +
                          1);
}

// A Material icon at a fixed size.
class IconBox : public QWidget {
public:
    IconBox(std::string name, int size, QColor color) : m_name(std::move(name)), m_color(std::move(color)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        MaterialIcons::paintNamed(painter, m_name, QRectF(rect()), width(), m_color);
    }

private:
    std::string m_name;
    QColor m_color;
};

// An emoji picture in a box of its own.
QLabel* emojiLabel(const QString& glyph, int pixelSize) {
    auto* label = new QLabel(glyph);
    label->setFont(emojiFont(pixelSize));
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

// A column of widgets and fixed gaps.
class Column {
public:
    Column() : m_widget(new QWidget), m_layout(new QVBoxLayout(m_widget)) {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }
    Column& add(QWidget* widget, Qt::Alignment align = Qt::AlignLeft) {
        m_layout->addWidget(widget, 0, align);
        return *this;
    }
    Column& fill(QWidget* widget) {
        m_layout->addWidget(widget);
        return *this;
    }
    Column& gap(int height) {
        m_layout->addSpacing(height);
        return *this;
    }
    QWidget* take() { return m_widget; }

private:
    QWidget* m_widget;
    QVBoxLayout* m_layout;
};

// A rounded box with a fill and a border around its children.
class RoundedBox : public QWidget {
public:
    RoundedBox(QColor fill, QColor border, double borderWidth, double radius)
        : m_fill(std::move(fill)), m_border(std::move(border)), m_borderWidth(borderWidth), m_radius(radius) {}

    // A tap anywhere in the box calls this.
    void setOnTap(std::function<void()> onTap) {
        m_onTap = std::move(onTap);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double half = m_borderWidth / 2;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), m_radius, m_radius);
        painter.fillPath(shape, m_fill);
        if (m_borderWidth > 0) {
            painter.setPen(QPen(m_border, m_borderWidth));
            painter.drawPath(shape);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (!m_onTap) {
            QWidget::mousePressEvent(event);
            return;
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!m_onTap) {
            QWidget::mouseReleaseEvent(event);
            return;
        }
        event->accept();
        if (rect().contains(event->position().toPoint())) {
            auto onTap = m_onTap;
            onTap();
        }
    }

private:
    QColor m_fill;
    QColor m_border;
    double m_borderWidth;
    double m_radius;
    std::function<void()> m_onTap;
};

// A row of children inside a rounded box, with padding.
RoundedBox* boxedRow(QColor fill, QColor border, double borderWidth, double radius, QMargins padding, int spacing,
                     std::vector<QWidget*> children) {
    auto* box = new RoundedBox(std::move(fill), std::move(border), borderWidth, radius);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(padding);
    row->setSpacing(spacing);
    for (QWidget* child : children) {
        if (child) {
            row->addWidget(child, 0, Qt::AlignVCenter);
        }
    }
    return box;
}

// The small frames of the battle choices.
class CompactFrame : public QWidget {
public:
    CompactFrame(std::vector<QWidget*> children, const QColor& color, const std::string& icon, const QString& heading,
                 int maxWidth)
        : m_color(color) {
        setObjectName(QStringLiteral("CompactFrame"));
        setAttribute(Qt::WA_TranslucentBackground);
        m_glow = BoxShadow{atOpacity(color, 0.3), {}, 10, 1};
        m_drop = BoxShadow{QColor(0, 0, 0, 153), {0, 3}, 6, 0};
        m_margin = static_cast<int>(std::ceil(std::max(shadowReach(m_glow), shadowReach(m_drop))));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(m_margin + 8, m_margin + 8, m_margin + 8, m_margin + 8);
        layout->setSpacing(0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        auto* header = new QWidget;
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 0, 0, 0);
        headerRow->setSpacing(4);
        headerRow->addWidget(new IconBox(icon, 14, color), 0, Qt::AlignVCenter);
        auto* title = textLabel(heading, 11, color, true);
        title->setObjectName(QStringLiteral("CompactFrameHeading"));
        headerRow->addWidget(title, 0, Qt::AlignVCenter);
        headerRow->addStretch(1);
        layout->addWidget(header);
        layout->addSpacing(6);
        for (QWidget* child : children) {
            layout->addWidget(child);
        }
        setMaximumWidth(maxWidth + 2 * m_margin);
        for (QWidget* child : children) {
            child->setMaximumWidth(maxWidth - 16);
        }
    }
    int margin() const { return m_margin; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(m_margin, m_margin, -m_margin, -m_margin);
        paintBoxShadow(painter, box, 8, m_drop);
        paintBoxShadow(painter, box, 8, m_glow);
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        painter.fillPath(shape, popupRgba(MaterialColors::grey.shade(900)));
        QPainterPath edge;
        edge.addRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
        painter.setPen(QPen(atOpacity(m_color, 0.7), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(edge);
    }

private:
    QColor m_color;
    BoxShadow m_glow;
    BoxShadow m_drop;
    int m_margin = 0;
};

// A painted control that a click (released inside it) or Space or Enter presses, and that
// lights up while the pointer is over it.
class PressableTile : public QWidget {
protected:
    virtual void press() = 0;
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (rect().contains(event->position().toPoint())) {
            press();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            press();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void enterEvent(QEnterEvent*) override {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        m_hovered = false;
        update();
    }

    bool m_hovered = false;
};

// A full-width flat choice: the variable Flow amounts.
class ChoiceButton : public PressableTile {
public:
    ChoiceButton(QString text, QColor fill, QColor ink, std::function<void()> onPressed)
        : m_text(std::move(text)), m_fill(std::move(fill)), m_ink(std::move(ink)), m_onPressed(std::move(onPressed)) {
        setFixedHeight(28);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(m_text);
        if (m_onPressed) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
    }
    const QString& text() const { return m_text; }
    bool isActionable() const { return static_cast<bool>(m_onPressed); }
    QSize sizeHint() const override {
        return QSize(static_cast<int>(std::ceil(QFontMetricsF(font11()).horizontalAdvance(m_text))) + 24, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, m_fill);
        if (m_onPressed && (m_hovered || hasFocus())) {
            painter.fillPath(shape, QColor(255, 255, 255, 24));
        }
        painter.setFont(font11());
        painter.setPen(m_ink);
        painter.drawText(QRectF(rect()), Qt::AlignCenter, m_text);
    }

private:
    static QFont font11() {
        QFont font;
        font.setPixelSize(11);
        font.setBold(true);
        return font;
    }
    void press() override {
        if (m_onPressed) {
            auto onPressed = m_onPressed;
            onPressed();
        }
    }
    QString m_text;
    QColor m_fill;
    QColor m_ink;
    std::function<void()> m_onPressed;
};

// The battle ability's button: ABILITY with its cost chip, 36 high.
class AbilityButton : public PressableTile {
public:
    AbilityButton(bool usable, std::optional<SelectionPopupBuilders::CostChip> chip, std::function<void()> onPressed,
                  std::optional<QString> reason)
        : m_usable(usable), m_chip(std::move(chip)), m_onPressed(std::move(onPressed)) {
        setObjectName(QStringLiteral("AbilityButton"));
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("ABILITY"));
        if (m_usable) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        } else if (reason) {
            setToolTip(*reason);
        }
    }
    bool isUsable() const { return m_usable; }
    QSize sizeHint() const override {
        double width = 12 + 18 + 4 + QFontMetricsF(labelFont()).horizontalAdvance(QStringLiteral("ABILITY")) + 12;
        if (m_chip) {
            width += 5 + chipWidth();
        }
        return QSize(std::max(60, static_cast<int>(std::ceil(width))), 36);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        using namespace MaterialColors;
        const QColor main = popupRgba(m_usable ? purple.shade(700) : grey.shade(700));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, m_usable ? main : atOpacity(main, 0.3));
        if (m_usable && (m_hovered || hasFocus())) {
            painter.fillPath(shape, QColor(255, 255, 255, 20));
        }
        const QColor ink = m_usable ? QColor(Qt::white) : QColor(255, 255, 255, 97);
        const double labelWidth = QFontMetricsF(labelFont()).horizontalAdvance(QStringLiteral("ABILITY"));
        const double content = 18 + 4 + labelWidth + (m_chip ? 5 + chipWidth() : 0);
        double x = width() / 2.0 - content / 2;
        MaterialIcons::paintNamed(painter, "auto_awesome", QRectF(x, 0, 18, height()), 18, ink);
        x += 22;
        painter.setFont(labelFont());
        painter.setPen(ink);
        painter.drawText(QRectF(x, 0, labelWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("ABILITY"));
        x += labelWidth;
        if (!m_chip) {
            return;
        }
        x += 5;
        // The chip: tinted with its colour while usable, grey otherwise.
        const QRectF chip(x, height() / 2.0 - 9, chipWidth(), 18);
        const QColor tint = m_chip->color;
        QPainterPath chipShape;
        chipShape.addRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.fillPath(chipShape, m_usable ? atOpacity(tint, 0.3) : atOpacity(popupRgba(grey.primary()), 0.2));
        painter.setPen(QPen(m_usable ? atOpacity(tint, 0.6) : atOpacity(popupRgba(grey.primary()), 0.3), 1));
        painter.drawPath(chipShape);
        const QColor chipIcon = m_usable ? tint : QColor(255, 255, 255, 97);
        MaterialIcons::paintNamed(painter, m_chip->icon, QRectF(chip.left() + 4, chip.top(), 10, chip.height()), 10,
                                  chipIcon);
        if (m_chip->text) {
            painter.setFont(chipFont());
            painter.setPen(m_usable ? QColor(Qt::white) : QColor(255, 255, 255, 97));
            painter.drawText(QRectF(chip.left() + 16, chip.top(), chip.width() - 18, chip.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, *m_chip->text);
        }
    }

private:
    static QFont labelFont() {
        QFont font;
        font.setPixelSize(11);
        font.setBold(true);
        return font;
    }
    static QFont chipFont() {
        QFont font;
        font.setPixelSize(9);
        font.setBold(true);
        return font;
    }
    double chipWidth() const {
        double width = 4 + 10 + 4;
        if (m_chip && m_chip->text) {
            width += 2 + QFontMetricsF(chipFont()).horizontalAdvance(*m_chip->text);
        }
        return width;
    }
    void press() override {
        if (m_usable && m_onPressed) {
            auto onPressed = m_onPressed;
            onPressed();
        }
    }
    bool m_usable;
    std::optional<SelectionPopupBuilders::CostChip> m_chip;
    std::function<void()> m_onPressed;
};

// A control that hands work to the controller: the input, then the dismissal.
std::function<void()> thenDismiss(std::function<void()> action, std::function<void()> onDismiss) {
    return [action = std::move(action), onDismiss = std::move(onDismiss)] {
        if (action) {
            action();
        }
        if (onDismiss) {
            onDismiss();
        }
    };
}

ActionButton* actionButton(const char* name, std::string icon, std::optional<QString> label, QColor color, bool enabled,
                           bool active, std::function<void()> onPressed,
                           std::optional<std::string> reason = std::nullopt, bool large = false) {
    ActionButton::Fields fields;
    fields.icon = std::move(icon);
    fields.label = std::move(label);
    fields.color = std::move(color);
    fields.enabled = enabled;
    fields.active = active;
    fields.large = large;
    fields.onPressed = std::move(onPressed);
    fields.tooltip = toText(reason);
    auto* button = new ActionButton(std::move(fields));
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// The console line of the acting unit's menu, printed only when it changes.
void reportActingUnit(const UnitOnBoard& unit, bool canMove, bool canAttack) {
    static std::string last;
    const std::string line = "[PopupBuilder] buildUnitActionPopup: " + unit.card->name +
                             ", canMove: " + (canMove ? "true" : "false") +
                             ", canAttack: " + (canAttack ? "true" : "false");
    if (line != last) {
        last = line;
        logLine(line);
    }
}

} // namespace

UnitMenuQueries SelectionPopupBuilders::queries() const {
    UnitMenuQueries queries;
    queries.getUnitBattleAbility = m_inputs.getUnitBattleAbility;
    queries.getPlayerFlow = m_inputs.getPlayerFlow;
    queries.activatedAbilitySystem = m_inputs.activatedAbilitySystem;
    queries.offersSocketIgnitions = m_inputs.offersSocketIgnitions;
    return queries;
}

std::optional<SelectionPopupBuilders::CostChip> SelectionPopupBuilders::abilityCostChip(const std::string& costType,
                                                                                        int64_t amount) {
    using namespace MaterialColors;
    const QString number = QString::number(amount);
    if (costType == "none") {
        return std::nullopt;
    }
    if (costType == "pay_flow") {
        return CostChip{"bolt", number, popupRgba(blue.shade(400))};
    }
    if (costType == "discard_card") {
        return CostChip{"style", number, popupRgba(orange.shade(400))};
    }
    if (costType == "sacrifice_hp") {
        return CostChip{"favorite", number, popupRgba(red.shade(400))};
    }
    if (costType == "tap") {
        return CostChip{"pause_circle", std::nullopt, popupRgba(amber.shade(400))};
    }
    return CostChip{"help", std::nullopt, popupRgba(grey.primary())};
}

QString SelectionPopupBuilders::getItemSlotIcon(const CardModel& card) {
    const QString subtype = QString::fromStdString(card.subtype.value_or(std::string())).toLower();
    const QString slotType =
        QString::fromStdString(card.item_config ? card.item_config->slot_type.value_or(std::string()) : std::string())
            .toLower();
    const auto is = [&](const char* word) {
        return slotType == QLatin1String(word) || subtype.contains(QLatin1String(word));
    };
    if (is("weapon")) {
        return QStringLiteral("\u2694\uFE0F");
    }
    if (is("armor")) {
        return QStringLiteral("\U0001F6E1\uFE0F");
    }
    if (is("accessory")) {
        return QStringLiteral("\U0001F48D");
    }
    if (subtype.contains(QLatin1String("consumable"))) {
        return QStringLiteral("\U0001F9EA");
    }
    if (card.item_config && card.item_config->possessed) {
        return QStringLiteral("\U0001F47B");
    }
    return QStringLiteral("\U0001F4E6");
}

std::string SelectionPopupBuilders::abilityCostIcon(AbilityCostType type) {
    switch (type) {
    case AbilityCostType::discardCard:
        return "remove_circle_outline";
    case AbilityCostType::payFlow:
        return "bolt";
    case AbilityCostType::payGold:
        return "monetization_on";
    case AbilityCostType::payMana:
        return "auto_awesome";
    case AbilityCostType::sacrificeHp:
        return "favorite_border";
    case AbilityCostType::tap:
        return "rotate_right";
    case AbilityCostType::none:
        break;
    }
    return "auto_awesome";
}

QWidget* SelectionPopupBuilders::buildUnitActionPopup(const UnitPtr& unit) const {
    if (!m_inputs.state || !unit) {
        return nullptr;
    }
    DebugGameplayState& state = *m_inputs.state;
    const UnitMenuRules rules = unitMenuRules(state, unit, queries());
    const GameState* gameState = state.gameManager.gameState.get();
    if (gameState && gameState->phase == GamePhase::battlePhase && state.activeBattleUnit == unit &&
        rules.kind != UnitMenuKind::berserked) {
        reportActingUnit(*unit, rules.canMove, rules.canAttack);
    }
    switch (rules.kind) {
    case UnitMenuKind::berserked:
        return buildBerserkedUnitPopup(unit);
    case UnitMenuKind::wall:
        return buildWallDemolishPopup(unit);
    case UnitMenuKind::mainPhase:
    case UnitMenuKind::abilityDiscard:
        return buildUnitMainPhasePopup(unit);
    case UnitMenuKind::abilityCost:
        return buildAbilityCostSelectionPopup(unit);
    case UnitMenuKind::attackType:
        return buildAttackTypeSelectionPopup(unit, state.gameManager.getValidAttackTargets(unit));
    case UnitMenuKind::items:
        return buildItemsMenuPopup(unit);
    case UnitMenuKind::battle:
        return buildBattleMenu(unit, *rules.battle);
    case UnitMenuKind::none:
        break;
    }
    return nullptr;
}

QWidget* SelectionPopupBuilders::buildBattleMenu(const UnitPtr& unit, const BattleMenuRules& rules) const {
    using namespace MaterialColors;
    DebugGameplayState* state = m_inputs.state;
    auto onDismiss = m_inputs.onDismiss;

    auto* move =
        actionButton("MoveButton", "directions_walk", QStringLiteral("MOVE"),
                     popupRgba(rules.showMoves ? green.primary() : blueGrey.shade(600)), rules.canMove, rules.showMoves,
                     thenDismiss([state] { state->toggleMoves(); }, onDismiss), std::string("Already moved"));
    std::function<void()> attackAction;
    if (rules.multipleAttackTypes) {
        // The popup stays and becomes the attack type choice.
        attackAction = [state] { state->showAttackTypeSelection(); };
    } else {
        attackAction = thenDismiss([state] { state->toggleAttacks(); }, onDismiss);
    }
    auto* attack = actionButton("AttackButton", "gps_fixed", QString::fromStdString(rules.attackLabel),
                                popupRgba(rules.showAttacks ? red.shade(600) : red.shade(800)), rules.canAttack,
                                rules.showAttacks, attackAction, rules.attackReason);
    Row first;
    first.add(move).gap(6).add(attack);

    Row second;
    if (rules.hasBattleAbility) {
        std::optional<BattleAbilityCheckResult> check =
            BattleAbilityCheckResult{rules.abilityUsable, rules.abilityReason, {}};
        second.add(buildAbilityButton(unit, check)).gap(6);
    }
    if (rules.hasItems) {
        second
            .add(actionButton("ItemsButton", "inventory_2", QStringLiteral("ITEMS"), popupRgba(teal.shade(700)), true,
                              false, [state] { state->showItemsMenu(); }))
            .gap(6);
    }
    second.add(actionButton("WaitButton", "hourglass_empty", QStringLiteral("WAIT"), popupRgba(orange.shade(700)), true,
                            false, thenDismiss(m_inputs.onWaitBattleAction, onDismiss)));

    std::vector<QWidget*> rows{first.take(), spacer(6), second.take()};
    // Each socket ignition that may take this unit, its Flow cost on the button.
    auto onIgnite = m_inputs.onUseSocketIgnition;
    for (const IgnitionButtonRules& ignition : rules.ignitions) {
        const QString label = QString::fromStdString(ignition.name).toUpper() + QStringLiteral(" \u00B7 ") +
                              QString::number(ignition.cost) + QStringLiteral(" FLOW");
        const int64_t slot = ignition.slot;
        auto* button =
            actionButton("IgnitionButton", "military_tech", label, popupRgba(amber.shade(800)), ignition.usable, false,
                         thenDismiss(
                             [onIgnite, slot, unit] {
                                 if (onIgnite) {
                                     onIgnite(slot, unit);
                                 }
                             },
                             onDismiss),
                         ignition.reason);
        button->setObjectName(QStringLiteral("IgnitionButton_%1").arg(slot));
        rows.push_back(spacer(6));
        rows.push_back(button);
    }
    return buildPopupCard(std::move(rows), QString::fromStdString(unit->card->name), popupRgba(blue.primary()));
}

QWidget* SelectionPopupBuilders::buildAbilityButton(const UnitPtr& unit,
                                                    const std::optional<BattleAbilityCheckResult>& check) const {
    const bool usable = check && check->canUse;
    std::optional<CostChip> chip;
    if (const std::optional<BattleAbility> ability = BattleAbilitySystem::getBattleAbility(*unit)) {
        chip = abilityCostChip(ability->costType, ability->costAmount);
    }
    std::optional<QString> reason;
    if (!usable) {
        reason = QString::fromStdString(check && check->reason ? *check->reason : std::string("Cannot use ability"));
    }
    auto onUse = m_inputs.onUseBattleAbility;
    return new AbilityButton(
        usable, chip,
        [onUse, unit] {
            if (onUse) {
                onUse(unit);
            }
        },
        reason);
}

QWidget* SelectionPopupBuilders::buildUnitMainPhasePopup(const UnitPtr& unit) const {
    if (!m_inputs.state || !unit) {
        return nullptr;
    }
    const UnitMenuRules rules = unitMenuRules(*m_inputs.state, unit, queries());
    if (rules.kind == UnitMenuKind::abilityDiscard) {
        return buildUnitAbilitiesMenuPopup(unit);
    }
    if (rules.kind != UnitMenuKind::mainPhase || !rules.mainPhase) {
        return nullptr;
    }
    using namespace MaterialColors;
    const MainPhaseMenuRules& menu = *rules.mainPhase;
    DebugGameplayState* state = m_inputs.state;
    auto onDismiss = m_inputs.onDismiss;
    std::vector<QWidget*> children;

    if (menu.slotCount > 0) {
        Row header;
        header.add(new IconBox("inventory_2", 14, popupRgba(teal.shade(300))))
            .gap(4)
            .add(textLabel(QStringLiteral("Items: %1/%2").arg(menu.items.size()).arg(menu.slotCount), 12,
                           popupRgba(teal.shade(300)), true));
        children.push_back(header.take());
        if (menu.items.empty()) {
            children.push_back(spacer(4));
            children.push_back(
                textLabel(QStringLiteral("No items equipped"), 10, popupRgba(grey.primary()), false, true));
        } else {
            children.push_back(spacer(8));
            for (const MainPhaseItemRow& item : menu.items) {
                Column text;
                auto* name = textLabel(QString::fromStdString(item.card->name), 11, Qt::white, true);
                name->setMaximumWidth(150);
                text.add(name);
                Row detail;
                bool any = false;
                if (item.cooldown > 0) {
                    detail.add(textLabel(QStringLiteral("CD: %1").arg(item.cooldown), 9, popupRgba(orange.shade(300))));
                    any = true;
                }
                if (item.possessedHp) {
                    if (any) {
                        detail.gap(4);
                    }
                    detail.add(
                        textLabel(QStringLiteral("HP: %1").arg(*item.possessedHp), 9, popupRgba(purple.shade(300))));
                    any = true;
                }
                if (any) {
                    text.add(detail.take());
                }
                QWidget* action = nullptr;
                if (item.canActivate && item.battlePhaseOnly) {
                    auto* chip = boxedRow(atOpacity(popupRgba(orange.primary()), 0.2),
                                          atOpacity(popupRgba(orange.primary()), 0.6), 1, 4, QMargins(5, 2, 6, 2), 3,
                                          {new IconBox("flash_on", 10, popupRgba(orange.shade(300))),
                                           textLabel(QStringLiteral("Battle"), 9, popupRgba(orange.shade(300)), true)});
                    chip->setObjectName(QStringLiteral("BattleOnlyChip"));
                    chip->setToolTip(QStringLiteral("Use during Battle Phase"));
                    action = chip;
                } else if (item.canActivate) {
                    auto onUseItem = m_inputs.onUseItem;
                    const int64_t slot = item.slot;
                    auto* use = new CompactActionButton("flash_on", QStringLiteral("USE"), popupRgba(green.shade(700)),
                                                        thenDismiss(
                                                            [onUseItem, unit, slot] {
                                                                if (onUseItem) {
                                                                    onUseItem(unit, slot);
                                                                }
                                                            },
                                                            onDismiss));
                    use->setObjectName(QStringLiteral("UseItemButton"));
                    action = use;
                }
                auto* spacerWidget = new QWidget;
                spacerWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
                auto* row = boxedRow(
                    atOpacity(popupRgba(grey.shade(800)), 0.7),
                    popupRgba(item.possessed ? purple.shade(400) : teal.shade(700)), 1, 6, QMargins(8, 6, 8, 6), 0,
                    {emojiLabel(getItemSlotIcon(*item.card), 14), spacer(0), text.take(), spacerWidget, action});
                row->layout()->setSpacing(6);
                row->setObjectName(QStringLiteral("ItemRow"));
                row->setMinimumWidth(230);
                children.push_back(row);
                children.push_back(spacer(4));
            }
        }
    }
    if (!menu.abilities.empty()) {
        if (menu.slotCount > 0) {
            children.push_back(spacer(10));
        }
        Row header;
        header.add(new IconBox("auto_awesome", 14, popupRgba(amber.shade(300))))
            .gap(4)
            .add(textLabel(QStringLiteral("Abilities"), 12, popupRgba(amber.shade(300)), true));
        children.push_back(header.take());
        children.push_back(spacer(6));
        for (const MainPhaseAbilityRow& ability : menu.abilities) {
            const QColor tone = popupRgba(ability.usable ? amber.primary() : grey.primary());
            Column text;
            auto* name = textLabel(QString::fromStdString(ability.name), 11,
                                   ability.usable ? QColor(Qt::white) : popupRgba(grey.primary()), true);
            fitWrappedPopupLabel(name, 170);
            text.add(name);
            if (ability.costLabel) {
                text.add(textLabel(QString::fromStdString(*ability.costLabel), 9, tone));
            }
            if (!ability.usable && ability.reason) {
                auto* reason = textLabel(QString::fromStdString(*ability.reason), 9, popupRgba(red.shade(300)));
                reason->setObjectName(QStringLiteral("AbilityReason"));
                text.add(reason);
            }
            std::function<void()> onUse;
            if (ability.usable) {
                if (ability.needsDiscard) {
                    onUse = [state] { state->showUnitAbilitiesMenu(); };
                } else {
                    auto onUseUnitAbility = m_inputs.onUseUnitAbility;
                    const int64_t index = ability.index;
                    onUse = thenDismiss(
                        [onUseUnitAbility, unit, index] {
                            if (onUseUnitAbility) {
                                onUseUnitAbility(unit, index, nullptr);
                            }
                        },
                        onDismiss);
                }
            }
            auto* use = new CompactActionButton("flash_on", QStringLiteral("USE"),
                                                popupRgba(ability.usable ? amber.shade(700) : grey.shade(700)), onUse);
            use->setObjectName(QStringLiteral("UseAbilityButton"));
            auto* spacerWidget = new QWidget;
            spacerWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            auto* row =
                boxedRow(atOpacity(popupRgba(grey.shade(800)), 0.7),
                         popupRgba(ability.usable ? amber.shade(700) : grey.shade(600)), 1, 6, QMargins(8, 6, 8, 6), 6,
                         {new IconBox(abilityCostIcon(ability.costType), 16, tone), text.take(), spacerWidget, use});
            row->setObjectName(QStringLiteral("AbilityRow"));
            row->setMinimumWidth(230);
            children.push_back(row);
            children.push_back(spacer(4));
        }
    }
    children.push_back(spacer(8));
    auto* close = new CompactActionButton("close", QStringLiteral("CLOSE"), popupRgba(grey.shade(700)), closeAction());
    close->setObjectName(QStringLiteral("CloseButton"));
    children.push_back(close);
    return buildPopupCard(std::move(children), QString::fromStdString(unit->card->name), popupRgba(teal.primary()));
}

QWidget* SelectionPopupBuilders::buildUnitAbilitiesMenuPopup(const UnitPtr& unit) const {
    if (!m_inputs.state || !unit || !m_inputs.state->gameManager.gameState) {
        return nullptr;
    }
    const UnitMenuRules rules = unitMenuRules(*m_inputs.state, unit, queries());
    if (!rules.discard) {
        return nullptr;
    }
    using namespace MaterialColors;
    const AbilityDiscardRules& discard = *rules.discard;
    DebugGameplayState* state = m_inputs.state;
    auto onDismiss = m_inputs.onDismiss;
    std::vector<QWidget*> children;
    auto* description = textLabel(QString::fromStdString(discard.description), 10, popupRgba(amber.shade(300)));
    fitWrappedPopupLabel(description, 240);
    children.push_back(description);
    children.push_back(spacer(8));

    if (discard.hand.empty()) {
        auto* none = textLabel(QStringLiteral("No cards in hand!"), 11, popupRgba(red.shade(300)), true);
        none->setObjectName(QStringLiteral("EmptyHand"));
        children.push_back(none);
    } else {
        Column list;
        for (size_t i = 0; i < discard.hand.size(); ++i) {
            const CardModelPtr& card = discard.hand[i];
            const bool chosen = discard.chosen == static_cast<int64_t>(i);
            auto* mark = new RoundedBox(chosen ? popupRgba(amber.primary()) : QColor(Qt::transparent),
                                        popupRgba(chosen ? amber.primary() : grey.primary()), 1.5, 8);
            mark->setFixedSize(16, 16);
            if (chosen) {
                auto* markRow = new QHBoxLayout(mark);
                markRow->setContentsMargins(1, 1, 1, 1);
                markRow->addWidget(new IconBox("check", 14, popupRgba(grey.shade(900))));
            }
            auto* name = textLabel(QString::fromStdString(card->name + " (" + std::to_string(card->cost) + "\u26A1)"),
                                   11, chosen ? QColor(Qt::white) : popupRgba(grey.shade(300)));
            name->setMaximumWidth(200);
            auto* row = boxedRow(chosen ? atOpacity(popupRgba(amber.primary()), 0.2)
                                        : atOpacity(popupRgba(grey.shade(800)), 0.6),
                                 popupRgba(chosen ? amber.primary() : grey.shade(600)), chosen ? 2 : 1, 6,
                                 QMargins(8, 6, 8, 6), 8, {mark, name});
            row->setObjectName(QStringLiteral("DiscardRow"));
            row->setMinimumWidth(230);
            const int64_t index = static_cast<int64_t>(i);
            row->setOnTap([state, index] { state->selectAbilityDiscardCard(index); });
            list.fill(row).gap(4);
        }
        auto* listWidget = list.take();
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
        scroll->setWidget(listWidget);
        listWidget->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        listWidget->adjustSize();
        scroll->setFixedSize(listWidget->sizeHint().width() + 8, std::min(200, listWidget->sizeHint().height()));
        children.push_back(scroll);
    }
    children.push_back(spacer(8));
    std::function<void()> confirm;
    if (discard.chosen && *discard.chosen >= 0 && *discard.chosen < static_cast<int64_t>(discard.hand.size())) {
        auto onUseUnitAbility = m_inputs.onUseUnitAbility;
        const int64_t abilityIndex = discard.abilityIndex;
        const CardModelPtr card = discard.hand[size_t(*discard.chosen)];
        confirm = [onUseUnitAbility, unit, abilityIndex, card, state, onDismiss] {
            if (onUseUnitAbility) {
                onUseUnitAbility(unit, abilityIndex, card);
            }
            state->hideUnitAbilitiesMenu();
            if (onDismiss) {
                onDismiss();
            }
        };
    }
    auto* confirmButton = new CompactActionButton("check", QStringLiteral("CONFIRM"),
                                                  popupRgba(confirm ? green.shade(700) : grey.shade(700)), confirm);
    confirmButton->setObjectName(QStringLiteral("ConfirmButton"));
    auto* cancel =
        new CompactActionButton("close", QStringLiteral("CANCEL"), popupRgba(grey.shade(700)), [state, onDismiss] {
            state->hideUnitAbilitiesMenu();
            state->clearSelection();
            if (onDismiss) {
                onDismiss();
            }
        });
    cancel->setObjectName(QStringLiteral("CancelButton"));
    Row actions;
    actions.add(confirmButton).gap(6).add(cancel);
    children.push_back(actions.take());
    return buildPopupCard(std::move(children), QStringLiteral("Select Card to Discard"), popupRgba(amber.primary()));
}

QWidget* SelectionPopupBuilders::buildCompactAttackPopup(std::vector<QWidget*> children) {
    return new CompactFrame(std::move(children), popupRgba(MaterialColors::red.shade(400)), "gps_fixed",
                            QStringLiteral("Attack"), 220);
}

QWidget* SelectionPopupBuilders::buildCompactItemsPopup(std::vector<QWidget*> children) {
    return new CompactFrame(std::move(children), popupRgba(MaterialColors::teal.shade(400)), "inventory_2",
                            QStringLiteral("Use Item"), 250);
}

QWidget* SelectionPopupBuilders::buildItemsMenuPopup(const UnitPtr& unit) const {
    if (!m_inputs.state || !unit || !m_inputs.state->gameManager.gameState) {
        return nullptr;
    }
    using namespace MaterialColors;
    DebugGameplayState* state = m_inputs.state;
    auto onDismiss = m_inputs.onDismiss;
    auto onUseItem = m_inputs.onUseItem;
    const UnitMenuRules rules = unitMenuRules(*state, unit, queries());
    std::vector<QWidget*> children;
    for (const ItemsMenuRow& row : rules.items) {
        const EquippedItem* item = unit->getEquippedItem(row.slot);
        if (!item) {
            continue;
        }
        std::function<void()> onTap;
        if (row.affordable) {
            const int64_t slot = row.slot;
            onTap = [onUseItem, unit, slot, state, onDismiss] {
                if (onUseItem) {
                    onUseItem(unit, slot);
                }
                state->hideItemsMenu();
                if (onDismiss) {
                    onDismiss();
                }
            };
        }
        auto* button = new ItemActivationButton(*item, row.cost, row.affordable, onTap);
        button->setObjectName(QStringLiteral("ItemActivationButton"));
        children.push_back(button);
        children.push_back(spacer(6));
    }
    children.push_back(spacer(6));
    auto* cancel =
        new CompactActionButton("close", QStringLiteral("CANCEL"), popupRgba(grey.shade(700)), [state, onDismiss] {
            state->hideItemsMenu();
            state->clearSelection();
            if (onDismiss) {
                onDismiss();
            }
        });
    cancel->setObjectName(QStringLiteral("CancelButton"));
    children.push_back(cancel);
    return buildCompactItemsPopup(std::move(children));
}

QWidget* SelectionPopupBuilders::buildAttackTypeSelectionPopup(const UnitPtr& unit,
                                                               const std::vector<UnitPtr>& targets) const {
    if (!m_inputs.state || !unit) {
        return nullptr;
    }
    using namespace MaterialColors;
    DebugGameplayState* state = m_inputs.state;
    const auto cancelChoice = [state] { state->cancelAttackTypeSelection(); };
    std::vector<QWidget*> children;
    if (unit->basicAttackManifests.empty()) {
        children.push_back(textLabel(QStringLiteral("No attacks available"), 11, popupRgba(red.shade(300)), true));
        children.push_back(spacer(6));
        auto* back = new CompactActionButton("close", QStringLiteral("BACK"), popupRgba(grey.shade(700)), cancelChoice);
        back->setObjectName(QStringLiteral("BackButton"));
        children.push_back(back);
        return buildCompactAttackPopup(std::move(children));
    }
    const std::vector<AttackTypeOption> usable = attackTypeChoice(*unit, targets).usable;
    auto onSelected = m_inputs.onAttackTypeSelected;
    std::vector<QWidget*> buttons;
    for (const AttackTypeOption& option : usable) {
        CompactAttackTypeButton::Fields fields;
        fields.label = QString::fromStdString(getManifestDisplayName(option.manifest));
        fields.icon = getManifestIcon(option.manifest);
        fields.color = QColor::fromRgba(getManifestColor(option.manifest));
        fields.attack = option.attack;
        fields.range = option.range;
        const std::string manifest = option.manifest;
        fields.onTap = [onSelected, manifest] {
            if (onSelected) {
                onSelected(manifest);
            }
        };
        auto* button = new CompactAttackTypeButton(std::move(fields));
        button->setObjectName(QStringLiteral("AttackType_") + QString::fromStdString(option.manifest));
        if (!option.forecast) {
            buttons.push_back(button);
            continue;
        }
        // The type's forecast against its defender under its button.
        Column choice;
        choice.fill(button).gap(2);
        QLabel* forecast =
            textLabel(QString::fromStdString(forecastText(*option.forecast)), 10, popupRgba(grey.shade(300)));
        forecast->setObjectName(QStringLiteral("AttackForecast_") + QString::fromStdString(option.manifest));
        forecast->setWordWrap(true);
        choice.fill(forecast);
        buttons.push_back(choice.take());
    }
    if (buttons.size() == 1) {
        children.push_back(buttons.front());
    } else if (buttons.size() == 2) {
        Row pair;
        pair.add(buttons[0]).gap(6).add(buttons[1]);
        children.push_back(pair.take());
    } else {
        Column stack;
        for (QWidget* button : buttons) {
            stack.fill(button).gap(6);
        }
        children.push_back(stack.take());
    }
    children.push_back(spacer(6));
    auto* cancel = new CompactActionButton("close", QStringLiteral("CANCEL"), popupRgba(grey.shade(700)), cancelChoice);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    children.push_back(cancel);
    return buildCompactAttackPopup(std::move(children));
}

QWidget* SelectionPopupBuilders::buildAbilityCostSelectionPopup(const UnitPtr& unit) const {
    if (!m_inputs.state || !unit || !m_inputs.state->gameManager.gameState) {
        return nullptr;
    }
    const UnitMenuRules rules = unitMenuRules(*m_inputs.state, unit, queries());
    if (!rules.costChoice) {
        return nullptr;
    }
    using namespace MaterialColors;
    const CostChoiceRules& choice = *rules.costChoice;
    std::vector<QWidget*> children;
    children.push_back(textLabel(QStringLiteral("Zerith Mend"), 12, popupRgba(teal.shade(200)), true));
    children.push_back(spacer(4));
    children.push_back(
        textLabel(QStringLiteral("Flow: %1").arg(choice.flowAvailable), 11, popupRgba(lightBlue.shade(200))));
    children.push_back(spacer(6));
    Column amounts;
    auto onSelected = m_inputs.onAbilityCostSelected;
    for (const CostChoiceRow& row : choice.amounts) {
        const QString text =
            QString::fromStdString(std::to_string(row.flow) + " Flow \u2192 Heal " + std::to_string(row.heal) + " HP");
        std::function<void()> onPressed;
        if (row.affordable) {
            const int64_t amount = row.flow;
            onPressed = [onSelected, amount] {
                if (onSelected) {
                    onSelected(amount);
                }
            };
        }
        auto* button = new ChoiceButton(text, popupRgba(row.affordable ? teal.shade(700) : grey.shade(800)),
                                        row.affordable ? QColor(Qt::white) : popupRgba(grey.shade(500)), onPressed);
        button->setObjectName(QStringLiteral("CostChoice"));
        amounts.gap(2).fill(button).gap(2);
    }
    children.push_back(amounts.take());
    children.push_back(spacer(4));
    auto onCancelled = m_inputs.onAbilityCostCancelled;
    auto* cancel =
        new CompactActionButton("close", QStringLiteral("CANCEL"), popupRgba(grey.shade(700)), [onCancelled] {
            if (onCancelled) {
                onCancelled();
            }
        });
    cancel->setObjectName(QStringLiteral("CancelButton"));
    children.push_back(cancel);
    return buildCompactAttackPopup(std::move(children));
}

QWidget* SelectionPopupBuilders::buildWallDemolishPopup(const UnitPtr& wall) const {
    auto onDemolish = m_inputs.onDemolishWall;
    auto* demolish = actionButton("DemolishButton", "broken_image", QStringLiteral("DEMOLISH"),
                                  popupRgba(MaterialColors::red.shade(800)), true, false,
                                  thenDismiss(
                                      [onDemolish, wall] {
                                          logLine(std::string("[WallPopup] DEMOLISH pressed, onDemolishWall=") +
                                                  (onDemolish ? "SET" : "NULL"));
                                          if (onDemolish) {
                                              onDemolish(wall);
                                          }
                                      },
                                      m_inputs.onDismiss));
    return buildPopupCard({demolish}, QStringLiteral("Wall"), popupRgba(MaterialColors::grey.primary()));
}

QWidget* SelectionPopupBuilders::buildBerserkedUnitPopup(const UnitPtr& unit) const {
    if (!m_inputs.state || !unit) {
        return nullptr;
    }
    const UnitMenuRules rules = unitMenuRules(*m_inputs.state, unit, queries());
    if (!rules.berserked) {
        return nullptr;
    }
    using namespace MaterialColors;
    const BerserkedRules& berserked = *rules.berserked;
    auto* badgeText = textLabel(berserked.feral ? QStringLiteral("FERAL") : QStringLiteral("BERSERKED"), 12,
                                popupRgba(deepOrange.shade(200)), true);
    badgeText->setObjectName(QStringLiteral("BerserkBadge"));
    auto* badge = boxedRow(atOpacity(popupRgba(deepOrange.shade(900)), 0.5), popupRgba(deepOrange.primary()), 1, 6,
                           QMargins(8, 4, 10, 4), 6,
                           {new IconBox("psychology_alt", 16, popupRgba(deepOrange.shade(200))), badgeText});
    auto* note = textLabel(berserked.acting ? QStringLiteral("Acting autonomously...")
                                            : QStringLiteral("This unit acts on its own"),
                           10, popupRgba(grey.primary()), false, true);
    note->setObjectName(QStringLiteral("BerserkNote"));
    Row stats;
    const QColor statInk = popupRgba(grey.shade(300));
    stats.add(textLabel(QStringLiteral("HP %1/%2").arg(berserked.hp).arg(berserked.maxHp), 11, statInk, true))
        .gap(8)
        .add(textLabel(QStringLiteral("\u2022"), 11, popupRgba(grey.shade(600))))
        .gap(8)
        .add(textLabel(QStringLiteral("SPD %1").arg(berserked.speed), 11, statInk, true));
    auto* close = new CompactActionButton("close", QStringLiteral("CLOSE"), popupRgba(grey.shade(700)), closeAction());
    close->setObjectName(QStringLiteral("CloseButton"));
    return buildPopupCard({badge, spacer(8), note, spacer(8), stats.take(), spacer(8), close},
                          QString::fromStdString(unit->card->name), popupRgba(deepOrange.primary()));
}

QWidget* SelectionPopupBuilders::buildEnemyUnitPopup(const UnitPtr& unit) const {
    if (!m_inputs.state || !unit) {
        return nullptr;
    }
    const std::optional<EnemyMenuRules> rules = enemyMenuRules(*m_inputs.state, *unit);
    if (!rules) {
        return nullptr;
    }
    const QColor ink = rules->lastKnown ? popupRgba(MaterialColors::orange.shade(200)) : QColor(255, 255, 255, 153);
    auto* line = textLabel(QString::fromStdString(rules->line), 12, ink, false, rules->lastKnown);
    line->setObjectName(QStringLiteral("EnemyLine"));
    Row row;
    row.add(line).gap(12).add(buildCloseButton(false));
    std::vector<QWidget*> children{row.take()};
    if (rules->forecast) {
        auto* forecast =
            textLabel(QString::fromStdString(*rules->forecast), 11, popupRgba(MaterialColors::amber.shade(200)));
        forecast->setObjectName(QStringLiteral("EnemyForecast"));
        forecast->setWordWrap(true);
        children.push_back(spacer(4));
        children.push_back(forecast);
    }
    return buildPopupCard(std::move(children), QString::fromStdString(rules->title), TeamColors::ofUnit(*unit));
}

QWidget* SelectionPopupBuilders::buildSocketedCardActionPopup() const {
    if (!m_inputs.state) {
        return nullptr;
    }
    const std::optional<SocketedCardMenuRules> rules = socketedCardMenuRules(*m_inputs.state);
    if (!rules) {
        return nullptr;
    }
    using namespace MaterialColors;
    std::string icon = "auto_fix_high";
    QColor color = popupRgba(purple.shade(700));
    switch (rules->kind) {
    case SocketCastKind::unit:
        icon = "add_circle";
        color = popupRgba(green.shade(700));
        break;
    case SocketCastKind::item:
        icon = "shield";
        color = popupRgba(teal.shade(700));
        break;
    case SocketCastKind::continuous:
        icon = "grid_view";
        color = popupRgba(amber.shade(800));
        break;
    case SocketCastKind::spell:
    case SocketCastKind::oneShot:
        break;
    }
    if (!rules->affordable) {
        color = popupRgba(grey.shade(700));
    }
    auto onCast = m_inputs.onCastFromSocket;
    const int64_t slot = rules->slot;
    auto* cast = actionButton("CastButton", icon, QStringLiteral("CAST"), color, rules->cast.enabled, false,
                              thenDismiss(
                                  [onCast, slot] {
                                      if (onCast) {
                                          onCast(slot);
                                      }
                                  },
                                  m_inputs.onDismiss),
                              rules->cast.reason, true);
    Row row;
    row.add(new FlowCostBadge(rules->cost)).gap(16).add(cast).gap(10).add(buildCloseButton(true));
    return buildPopupCard({new SocketBadge(rules->slot), spacer(8), row.take()},
                          QString::fromStdString(rules->card->name), popupRgba(karmaColor(rules->card->karma)), true);
}

} // namespace zd
