/*
 * Builds the full-size menus of the selection popup and the parts they share with the battle
 * menus. A card menu starts from the rules for its card, turns them into buttons with a colour, an
 * enabled flag and a tooltip, and puts them into a frame that sizes itself to its content and
 * scrolls beyond a fixed height. Button handlers work on copies of the callbacks, since the
 * builder does not outlive the building. Socketing from the hand takes the longest path: a button
 * opens a dialog, the chosen slot comes back through a callback, and then the selection is cleared
 * and the menu dismissed.
 */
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
#include "screens/debug/widgets/selection_popup_parts.h"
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

using overlay_paint::atOpacity;

// The frame's measures, normal and large.
struct CardFrameStyle {
    // The fields are filled by position in frameStyle, so a new or moved field has to be matched
    // in both of its lists.
    int padX, padY;
    double radius, border;
    BoxShadow glow, drop;
    int barWidth, barHeight, barGap, titleSize, headerGap;
};

// Only the glow takes the accent colour; the drop shadow is black in both sizes.
CardFrameStyle frameStyle(bool large, const QColor& accent) {
    const QColor glowColor = atOpacity(accent, 0.4);
    // An alpha of 153 out of 255 is 60 percent.
    const QColor dropColor(0, 0, 0, 153);
    if (large) {
        return {18, 12, 14, 3, {glowColor, {}, 16, 2}, {dropColor, {0, 4}, 12, 0}, 4, 28, 12, 18, 12};
    }
    return {12, 8, 10, 2, {glowColor, {}, 12, 1}, {dropColor, {0, 4}, 8, 0}, 3, 20, 8, 13, 8};
}

// Both bounds count the rounded box with its padding, but not the shadow margin around it.
constexpr int kMinFrameWidth = 200;
constexpr int kMaxFrameHeight = 400;

// The full-size menus' frame. Its box lies inside a margin the shadows fall into; the widget is
// transparent outside the rounded box.
class PopupCard : public QWidget {
public:
    // Builds the header and the scrolling column, measures them and then fixes the widget's size
    // for good, so other content needs a new frame. The children pass into the column's layout and
    // are deleted with the frame.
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
        // Keeps the column from being squeezed below what its content needs when the scroll area
        // resizes it, so that too tall a column scrolls instead of being crushed.
        layout->setSizeConstraint(QLayout::SetMinimumSize);

        // The header: the accent bar, a gap and the title in the accent colour.
        auto* header = new QWidget;
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 0, 0, 0);
        headerRow->setSpacing(m_style.barGap);
        auto* bar = new QWidget;
        bar->setFixedSize(m_style.barWidth, m_style.barHeight);
        // The colour name has the form #rrggbb without alpha, so the bar and the title are opaque
        // even for a translucent accent.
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
            // Left alignment keeps a row at its own width instead of stretching it across the
            // column.
            layout->addWidget(child, 0, Qt::AlignLeft);
        }

        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        // No sideways scrolling is offered, so the box width below has to be worked out from the
        // content.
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
        // The scroll area takes ownership of the column, which had no parent until now.
        m_scroll->setWidget(column);
        // The scroll area fills its widget's background; the frame's own box shows through.
        column->setAutoFillBackground(false);
        // Style, fonts and layout must be settled before the size hints are read, or the frame
        // would be measured from values that change later.
        column->ensurePolished();
        layout->activate();

        // Only the height the column needs, within the frame's bounds.
        const QSize inner = column->sizeHint().expandedTo(column->minimumSizeHint());
        // In the large frame the padding of 12 above and below leaves 400 - 24 = 376 for the
        // column. A column 450 high scrolls in a box of 400, while one 100 high gets a box of 124.
        const int maxInnerHeight = kMaxFrameHeight - 2 * m_style.padY;
        const bool scrolls = inner.height() > maxInnerHeight;
        // The extra 10 make room for the 6 wide scroll bar and leave 4 between it and the content.
        const int innerWidth = inner.width() + (scrolls ? 10 : 0);
        // A large frame around content 150 wide would come to 150 + 36 = 186 and is raised to 200.
        const int boxWidth = std::max(kMinFrameWidth, innerWidth + 2 * m_style.padX);
        const int boxHeight = std::min(kMaxFrameHeight, inner.height() + 2 * m_style.padY);
        m_box = QRect(m_margin, m_margin, boxWidth, boxHeight);
        m_scroll->setGeometry(m_box.adjusted(m_style.padX, m_style.padY, -m_style.padX, -m_style.padY));
        // The margin is added on both sides, so the box, which starts at the margin, is surrounded
        // evenly.
        setFixedSize(boxWidth + 2 * m_margin, boxHeight + 2 * m_margin);
    }

    QRect box() const { return m_box; }

protected:
    // The order matters: the shadows come first, the dark fill then covers the part of them under
    // the box, and the border goes on top.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(m_box);
        paintBoxShadow(painter, box, m_style.radius, m_style.drop);
        paintBoxShadow(painter, box, m_style.radius, m_style.glow);
        QPainterPath shape;
        shape.addRoundedRect(box, m_style.radius, m_style.radius);
        painter.fillPath(shape, popup_parts::popupRgba(MaterialColors::grey.shade(900)));
        // A stroke is centred on its path, so the path is moved in by half the border to keep it
        // inside the box. For the large frame, 3 wide with radius 14, that is 1.5 inwards and a
        // radius of 12.5.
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
    // Comes from the same function the popup reads for its own shadow margin, so the reported
    // offset of the box matches the painted one.
    int m_margin;
    QRect m_box;
    QScrollArea* m_scroll = nullptr;
};

// The banner over an item whose possessed copy already sits on a unit.
class EquippedBanner : public QWidget {
public:
    EquippedBanner() {
        setObjectName(QStringLiteral("AlreadyEquippedBanner"));
        QFont font = textFont();
        // The fixed parts take 2 * 10 + 16 + 6 = 42, to which the measured text is added. Rounding
        // up keeps the last letter from being cut.
        setFixedSize(
            static_cast<int>(std::ceil(2 * kPadX + kIcon + kGap + QFontMetricsF(font).horizontalAdvance(text()))), 30);
    }
    static QString text() { return QStringLiteral("ALREADY EQUIPPED"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        using namespace MaterialColors;
        // Half a pixel inwards puts the 1 wide outline on pixel centres and keeps it within the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        painter.fillPath(shape, atOpacity(popup_parts::popupRgba(orange.shade(900)), 0.35));
        painter.setPen(QPen(popup_parts::popupRgba(orange.primary()), 1));
        // The painter's brush is still the default empty one, so this adds the outline without
        // painting over the fill.
        painter.drawPath(shape);
        MaterialIcons::paintNamed(painter, "link", QRectF(kPadX, 0, kIcon, height()), kIcon,
                                  popup_parts::popupRgba(orange.primary()));
        painter.setFont(textFont());
        painter.setPen(popup_parts::popupRgba(orange.primary()));
        painter.drawText(QRectF(kPadX + kIcon + kGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    static constexpr double kPadX = 10;
    static constexpr double kIcon = 16;
    static constexpr double kGap = 6;
    // Used for both measuring and painting; with two different fonts the text would no longer fit
    // the fixed width.
    static QFont textFont() {
        QFont font;
        font.setPixelSize(12);
        font.setBold(true);
        return font;
    }
};

// A disabled cast is grey whatever its kind, so the kind's colour appears only on a button that
// can be pressed.
QColor castColor(const HandCardMenuRules& rules) {
    using namespace MaterialColors;
    if (!rules.cast.enabled) {
        return popup_parts::popupRgba(grey.shade(700));
    }
    switch (rules.castKind) {
    case HandCastKind::tribute:
        return popup_parts::popupRgba(red.shade(700));
    case HandCastKind::unit:
        return popup_parts::popupRgba(green.shade(700));
    case HandCastKind::item:
        return popup_parts::popupRgba(teal.shade(700));
    case HandCastKind::other:
        break;
    }
    return popup_parts::popupRgba(purple.shade(700));
}

// Unlike the colour, the icon does not depend on whether the cast is enabled, so a grey button
// still shows what kind of cast it stands for.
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

} // namespace

SelectionPopupBuilders::SelectionPopupBuilders(SelectionPopupInputs inputs) : m_inputs(std::move(inputs)) {}

// Takes the larger reach of the two shadows and rounds up, so that neither is cut off at the
// widget's edge. White only fills the accent parameter.
int SelectionPopupBuilders::popupCardShadowMargin(bool isLarge) {
    const CardFrameStyle style = frameStyle(isLarge, Qt::white);
    return static_cast<int>(std::ceil(std::max(shadowReach(style.glow), shadowReach(style.drop))));
}

// The frame comes back without a parent; the receiver has to adopt it, as the popup does when it
// rebuilds.
QWidget* SelectionPopupBuilders::buildPopupCard(std::vector<QWidget*> children, const QString& title,
                                                const QColor& accent, bool isLarge) {
    return new PopupCard(std::move(children), title, accent, isLarge);
}

// Clears the selection before the callback runs, so onDismiss already finds nothing selected. The
// state and the callback are both optional.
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
    fields.color = popup_parts::popupRgba(MaterialColors::grey.shade(700));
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
    // The namespace has to be written out: the plain name would find this method instead of the
    // free function.
    return zd::hasValidSpellTargets(*m_inputs.state->gameManager.gameState, card, m_inputs.state->humanPlayer);
}

// Works the rules out again for the given card, and gives null without a state or when the card
// has no menu. The context is needed later, when a socket button looks for a place to open its
// dialog.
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
    const QColor grey700 = popup_parts::popupRgba(grey.shade(700));

    std::vector<QWidget*> children;
    if (rules.alreadyEquipped) {
        children.push_back(new EquippedBanner);
        children.push_back(popup_parts::spacer(10));
    }

    popup_parts::Row row;
    if (rules.cast.shown) {
        ActionButton::Fields cast;
        // For an item that is already equipped the button is a grey shield labelled CAST, whatever
        // the cast kind. Only the look changes: whether it can be pressed still comes from the
        // cast rule.
        cast.icon = rules.alreadyEquipped ? "shield" : castIcon(rules.castKind);
        cast.label = (!rules.alreadyEquipped && rules.castKind == HandCastKind::tribute) ? QStringLiteral("TRIBUTE")
                                                                                         : QStringLiteral("CAST");
        cast.color = rules.alreadyEquipped ? grey700 : castColor(rules);
        cast.enabled = rules.cast.enabled;
        cast.large = true;
        cast.tooltip = popup_parts::toText(rules.cast.reason);
        auto onCastCard = m_inputs.onCastCard;
        auto onDismiss = m_inputs.onDismiss;
        // The card is cast before the menu is dismissed. Unlike the close button, this handler
        // does not clear the selection itself.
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
        // The Flow cost belongs to casting, so the badge appears only together with the cast
        // button.
        row.add(new FlowCostBadge(rules.flowCost)).gap(16).add(button).gap(10);
    }

    // Both socket buttons open the slot dialog; a chosen slot sockets the card and closes the menu.
    QPointer<QWidget> dialogContext(context);
    DebugGameplayState* state = m_inputs.state;
    // Makes the handler for one socket button. The builder is read only while the handler is being
    // made; the handler itself keeps copies and can run after the builder is gone.
    const auto socketAction = [this, dialogContext, state, card](int64_t slotOffset) {
        auto onSocketCard = m_inputs.onSocketCard;
        auto onDismiss = m_inputs.onDismiss;
        return [dialogContext, state, card, slotOffset, onSocketCard, onDismiss] {
            const GameState* gameState = state->gameManager.gameState.get();
            // Checked at the press, not when the menu is built: the context may have been
            // destroyed since, which empties the guarded pointer, and the dialog has to show the
            // slots as they are now.
            if (!dialogContext || !gameState) {
                return;
            }
            showSocketSlotDialog(dialogContext, card, gameState->getCurrentPlayerState(),
                                 [state, slotOffset, onSocketCard, onDismiss](int64_t slot) {
                                     if (onSocketCard) {
                                         // The offset tells the callback which button was used:
                                         // for slot 2 it receives 102 from ACTIVATE and 2 from
                                         // SOCKET.
                                         onSocketCard(slot + slotOffset);
                                     }
                                     // Cleared only after the callback, which may still need to
                                     // know the selected card.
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
        activate.color = rules.activate.enabled ? popup_parts::popupRgba(amber.shade(700)) : grey700;
        activate.enabled = rules.activate.enabled;
        activate.large = true;
        activate.tooltip = popup_parts::toText(rules.activate.reason);
        activate.onPressed = socketAction(100);
        auto* button = new ActionButton(std::move(activate));
        button->setObjectName(QStringLiteral("ActivateButton"));
        row.add(button).gap(10);
    }
    // SOCKET is added without a condition; when the rules forbid it, the button is grey and
    // disabled, with the reason as its tooltip.
    ActionButton::Fields socket;
    socket.icon = "memory";
    socket.label = QStringLiteral("SOCKET");
    socket.color = rules.socket.enabled ? popup_parts::popupRgba(cyan.shade(800)) : grey700;
    socket.enabled = rules.socket.enabled;
    socket.large = true;
    socket.tooltip = popup_parts::toText(rules.socket.reason);
    socket.onPressed = socketAction(0);
    auto* socketButton = new ActionButton(std::move(socket));
    socketButton->setObjectName(QStringLiteral("SocketButton"));
    row.add(socketButton).gap(10).add(buildCloseButton(true));
    children.push_back(row.take());

    // The card's karma sets the accent, and with it the title, the bar, the border and the glow.
    return buildPopupCard(std::move(children), QString::fromStdString(card->name),
                          popup_parts::popupRgba(karmaColor(card->karma)), true);
}

// Opens the slot dialog over the navigator that holds the context, and does nothing without a
// navigator or a card. The chosen slot is reported through onChosen; cancelling closes the dialog
// without calling it.
void SelectionPopupBuilders::showSocketSlotDialog(QWidget* context, const CardModelPtr& card, const PlayerState& player,
                                                  std::function<void(int64_t)> onChosen) {
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator || !card) {
        return;
    }
    QPointer<Navigator> nav(navigator);
    // The callback is made before the dialog exists, so it gets a shared holder that is filled in
    // just after. The guarded pointer in it becomes null if the dialog is destroyed by other
    // means.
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
    // With the navigator as the receiver, this connection ends when the navigator is destroyed.
    QObject::connect(dialog, &SocketSlotSelectionDialog::cancelRequested, navigator, [nav, opened] {
        if (nav && *opened) {
            nav->closeDialog(*opened);
        }
    });
    // The result is not waited for, as the choice arrives through the callback.
    detach(navigator->showDialog(dialog, false), "SocketSlotSelectionDialog");
    // Keys go to the dialog: Escape cancels, Tab walks the empty slots.
    dialog->setFocus();
}

// Reads the selected socket slot from the state through the rules and gives null when they find no
// card to show there.
QWidget* SelectionPopupBuilders::buildSocketedCardActionPopup() const {
    if (!m_inputs.state) {
        return nullptr;
    }
    const std::optional<SocketedCardMenuRules> rules = socketedCardMenuRules(*m_inputs.state);
    if (!rules) {
        return nullptr;
    }
    using namespace MaterialColors;
    // These starting values are the look of a spell or a one-shot; the other kinds replace them
    // below.
    std::string icon = "auto_fix_high";
    QColor color = popup_parts::popupRgba(purple.shade(700));
    switch (rules->kind) {
    case SocketCastKind::unit:
        icon = "add_circle";
        color = popup_parts::popupRgba(green.shade(700));
        break;
    case SocketCastKind::item:
        icon = "shield";
        color = popup_parts::popupRgba(teal.shade(700));
        break;
    case SocketCastKind::continuous:
        icon = "grid_view";
        color = popup_parts::popupRgba(amber.shade(800));
        break;
    case SocketCastKind::spell:
    case SocketCastKind::oneShot:
        break;
    }
    // Comes after the switch so that grey wins over the kind's colour. It changes the look only;
    // the cast rule decides whether the button works.
    if (!rules->affordable) {
        color = popup_parts::popupRgba(grey.shade(700));
    }
    auto onCast = m_inputs.onCastFromSocket;
    // The rules are local to this method, so the handler gets its own copy of the slot.
    const int64_t slot = rules->slot;
    auto* cast =
        popup_parts::actionButton("CastButton", icon, QStringLiteral("CAST"), color, rules->cast.enabled, false,
                                  popup_parts::thenDismiss(
                                      [onCast, slot] {
                                          if (onCast) {
                                              onCast(slot);
                                          }
                                      },
                                      m_inputs.onDismiss),
                                  rules->cast.reason, true);
    popup_parts::Row row;
    row.add(new FlowCostBadge(rules->cost)).gap(16).add(cast).gap(10).add(buildCloseButton(true));
    return buildPopupCard({new SocketBadge(rules->slot), popup_parts::spacer(8), row.take()},
                          QString::fromStdString(rules->card->name),
                          popup_parts::popupRgba(karmaColor(rules->card->karma)), true);
}

// Passes on the same four inputs the popup uses when it works out its key for an own unit. A
// further query has to be added in both places, or the menu built could differ from the one the
// key describes.
UnitMenuQueries SelectionPopupBuilders::queries() const {
    UnitMenuQueries queries;
    queries.getUnitBattleAbility = m_inputs.getUnitBattleAbility;
    queries.getPlayerFlow = m_inputs.getPlayerFlow;
    queries.activatedAbilitySystem = m_inputs.activatedAbilitySystem;
    queries.offersSocketIgnitions = m_inputs.offersSocketIgnitions;
    return queries;
}

// Gives the icon, number and colour for an ability's cost. A cost of "pay_flow" with amount 3
// becomes a bolt with a 3, while "none" gives no chip.
std::optional<SelectionPopupBuilders::CostChip> SelectionPopupBuilders::abilityCostChip(const std::string& costType,
                                                                                        int64_t amount) {
    using namespace MaterialColors;
    const QString number = QString::number(amount);
    if (costType == "none") {
        return std::nullopt;
    }
    if (costType == "pay_flow") {
        return CostChip{"bolt", number, popup_parts::popupRgba(blue.shade(400))};
    }
    if (costType == "discard_card") {
        return CostChip{"style", number, popup_parts::popupRgba(orange.shade(400))};
    }
    if (costType == "sacrifice_hp") {
        return CostChip{"favorite", number, popup_parts::popupRgba(red.shade(400))};
    }
    // Tapping has no quantity, so the amount is left out.
    if (costType == "tap") {
        return CostChip{"pause_circle", std::nullopt, popup_parts::popupRgba(amber.shade(400))};
    }
    // An unknown cost type still gets a chip, a grey help icon without a number, so that the
    // ability does not look free.
    return CostChip{"help", std::nullopt, popup_parts::popupRgba(grey.primary())};
}

// The first match wins, so the order of the tests counts. Missing subtypes and slot types are
// treated as empty text, and both are compared in lower case.
QString SelectionPopupBuilders::getItemSlotIcon(const CardModel& card) {
    const QString subtype = QString::fromStdString(card.subtype.value_or(std::string())).toLower();
    const QString slotType =
        QString::fromStdString(card.item_config ? card.item_config->slot_type.value_or(std::string()) : std::string())
            .toLower();
    // The slot type must equal the word, but the subtype only has to contain it: a subtype "Heavy
    // Weapon" counts as a weapon even without a slot type.
    const auto is = [&](const char* word) {
        return slotType == QLatin1String(word) || subtype.contains(QLatin1String(word));
    };
    if (is("weapon")) {
        // The trailing U+FE0F asks for the coloured emoji form of a character that may also be
        // drawn as plain text.
        return QStringLiteral("\u2694\uFE0F");
    }
    if (is("armor")) {
        return QStringLiteral("\U0001F6E1\uFE0F");
    }
    if (is("accessory")) {
        return QStringLiteral("\U0001F48D");
    }
    // Only the subtype is looked at here; a slot type "consumable" alone does not match.
    if (subtype.contains(QLatin1String("consumable"))) {
        return QStringLiteral("\U0001F9EA");
    }
    // Reached only when no earlier word matched, so a possessed weapon shows the weapon icon and
    // not the ghost.
    if (card.item_config && card.item_config->possessed) {
        return QStringLiteral("\U0001F47B");
    }
    return QStringLiteral("\U0001F4E6");
}

// This is a separate set from the cost chips above: discarding a card is "remove_circle_outline"
// here but "style" there, so a change in one does not carry over. No cost falls back to the same
// icon as mana.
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

} // namespace zd
