/*
 * Paints one deck row by hand and lays two real tool buttons over its right end. setContents swaps
 * in a new card, count and callbacks, so a row can be reused for another card. Hovering passes
 * through setHovered to showButtons, which restyles and places the buttons; paintEvent then fits
 * the copies and the name into the space to their left. There is no layout, so positions are
 * worked out again on a resize and when the buttons are refreshed.
 */
#include "screens/deck_builder/widgets/deck_panel/deck_card_entry.h"

#include "screens/deck_builder/models/deck_colors.h"
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <cstdint>

namespace zd {

namespace {

constexpr int kEntryButtonSize = 22;

QString entryCss(QRgb color) {
    const QColor c = QColor::fromRgba(color);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QToolButton* entryButton(QWidget* parent, const QString& name) {
    auto* button = new KeptToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(kEntryButtonSize, kEntryButtonSize);
    button->setIconSize(QSize(16, 16));
    return button;
}

} // namespace

// Both buttons must exist before setContents runs, since it names, shows and places them.
DeckCardEntry::DeckCardEntry(Contents contents, QWidget* parent) : QWidget(parent) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("DeckCardEntry"));
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    m_removeAll = entryButton(this, QStringLiteral("RemoveAllButton"));
    m_removeAll->setIcon(MaterialIcons::icon(MaterialIcons::cleaningServices, 16, QColor::fromRgba(orange.shade(200))));
    m_removeAll->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 4px; background: %1; }")
                                   .arg(entryCss(orange.shade(900))));
    m_remove = entryButton(this, QStringLiteral("RemoveButton"));
    m_remove->setToolTip(QStringLiteral("Remove one"));
    connect(m_removeAll, &QToolButton::clicked, this, [this] {
        // The callback is copied before it is run, because removing cards may refresh this row and
        // replace the very function being run. The remove and tap callbacks are treated the same
        // way.
        if (auto action = m_contents.onRemoveAll) {
            action();
        }
    });
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (auto action = m_contents.onRemove) {
            action();
        }
    });
    setContents(std::move(contents));
}

void DeckCardEntry::setContents(Contents contents) {
    // Compared before the move below overwrites the old contents. The callbacks are not compared
    // but are replaced in any case, so a row with the same look still gets its new actions.
    const bool sameLook = m_contents.card == contents.card && m_contents.count == contents.count;
    m_contents = std::move(contents);
    // The names and tooltips follow the card and the copies alone: a list refreshed with the same
    // row leaves them (and the accessibility events they send) alone.
    if (!sameLook || !m_named) {
        m_named = true;
        const QString name = m_contents.card ? QString::fromStdString(m_contents.card->name) : QString();
        setAccessibleName(name);
        m_removeAll->setToolTip(QStringLiteral("Remove all ") + QString::number(m_contents.count) +
                                QStringLiteral(" copies"));
        m_removeAll->setAccessibleName(m_removeAll->toolTip());
        m_remove->setAccessibleName(QStringLiteral("Remove one ") + name);
    }
    // Runs even for the same look, since the presence of onRemoveAll decides which buttons show
    // and is not part of that comparison.
    showButtons();
    if (!sameLook) {
        update();
    }
}

void DeckCardEntry::setHovered(bool hovered) {
    // One move of the pointer can bring both an Enter and a HoverEnter event; the second one ends
    // here.
    if (hovered == m_isHovered) {
        return;
    }
    m_isHovered = hovered;
    showButtons();
    update();
}

void DeckCardEntry::showButtons() {
    using namespace MaterialColors;
    // The button needs both the pointer on the row and a callback to run.
    m_removeAll->setVisible(m_isHovered && static_cast<bool>(m_contents.onRemoveAll));
    placeButtons();
    // Setting a style sheet makes Qt work out the button's style again, so icon and colours are
    // redone only when the hover state differs from the one last styled.
    if (m_styledHover == static_cast<int>(m_isHovered)) {
        return;
    }
    m_styledHover = static_cast<int>(m_isHovered);
    const QRgb iconColor = m_isHovered ? red.shade(200) : grey.primary();
    m_remove->setIcon(MaterialIcons::icon(MaterialIcons::removeCircleOutline, 16, QColor::fromRgba(iconColor)));
    m_remove->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 4px; background: %1; }")
                                .arg(m_isHovered ? entryCss(red.shade(900)) : QStringLiteral("transparent")));
}

// In a row 300 px wide the remove button sits at 274 and the remove-all button at 248, whether or
// not the latter is shown.
void DeckCardEntry::placeButtons() {
    const int y = (height() - kEntryButtonSize) / 2;
    const int removeX = width() - 4 - kEntryButtonSize;
    m_remove->move(removeX, y);
    m_removeAll->move(removeX - 4 - kEntryButtonSize, y);
}

void DeckCardEntry::resizeEvent(QResizeEvent*) { placeButtons(); }

bool DeckCardEntry::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        setHovered(true);
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        setHovered(false);
        break;
    default:
        break;
    }
    // The event still goes on to QWidget, which passes it to the paint, mouse and resize handlers;
    // the switch only listens in.
    return QWidget::event(event);
}

void DeckCardEntry::paintEvent(QPaintEvent*) {
    if (!m_contents.card) {
        return;
    }
    QPainter painter(this);
    // isHidden asks for the button's own state, while isVisible would also be false when a parent
    // is not on screen. The copies end 8 px left of this edge, so they shift when the remove-all
    // button appears.
    const int buttonsLeft = !m_removeAll->isHidden() ? m_removeAll->x() : m_remove->x();
    // Cards are immutable records: the one held is the one shown.
    const auto card = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(m_contents.card.get()));
    // The key holds what paintRow draws from, and a new input to the drawing has to be added here.
    // The edge can be negative in a very narrow row, so it is first turned into an unsigned 32-bit
    // value.
    const std::uint64_t key = KeptFrame::Key()
                                  .add(*this)
                                  .add(card)
                                  .add(static_cast<std::uint64_t>(m_contents.count))
                                  .add(static_cast<std::uint64_t>(m_isHovered))
                                  .add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(buttonsLeft)))
                                  .value();
    m_kept.paint(painter, rect(), key, [&] { paintRow(painter, buttonsLeft); });
}

// Works inwards from both ends: cost and dot from the left, the copies from the buttons, the name
// between them. At 300 px without hover the name starts at 48; with copies 16 px wide, countX is
// 274 - 8 - 16 = 250, which leaves the name 250 - 6 - 48 = 196 px. The card must not be null,
// which paintEvent checks.
void DeckCardEntry::paintRow(QPainter& painter, int buttonsLeft) {
    using namespace MaterialColors;
    const CardModel& card = *m_contents.card;
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(shape, QColor::fromRgba(m_isHovered ? grey.shade(700) : grey.shade(800)));

    // The cost square.
    const QRectF cost(6, (height() - 20) / 2.0, 20, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kCostBlue));
    painter.drawRoundedRect(cost, 4, 4);
    painter.setPen(Qt::white);
    painter.setFont(panelFont(11, true));
    painter.drawText(cost, Qt::AlignCenter, QString::number(card.cost));

    // The karma dot.
    const double dotX = cost.right() + 8;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(deckKarmaColor(card.karma)));
    painter.drawEllipse(QRectF(dotX, height() / 2.0 - 3, 6, 6));

    // The copies, then the name in what is left.
    const QFont countFont = panelFont(12, true);
    const QString count = QStringLiteral("x") + QString::number(m_contents.count);
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
    const double countX = buttonsLeft - 8 - countWidth;
    painter.setFont(countFont);
    painter.setPen(QColor::fromRgba(grey.shade(400)));
    painter.drawText(QRectF(countX, 0, countWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, count);
    const QFont nameFont = panelFont(12);
    const double nameX = dotX + 6 + 8;
    // In a narrow row the difference can fall below zero, so the width stops at 0.
    const int nameWidth = std::max(0, static_cast<int>(countX - 6 - nameX));
    painter.setFont(nameFont);
    painter.setPen(QColor::fromRgba(grey.shade(100)));
    const QString name =
        QFontMetrics(nameFont).elidedText(QString::fromStdString(card.name), Qt::ElideRight, nameWidth);
    painter.drawText(QRectF(nameX, 0, nameWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
}

// A left click on one of the buttons is taken by that button and does not count as a tap on the
// row.
void DeckCardEntry::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void DeckCardEntry::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // The flag is cleared and the event accepted before the callback runs, and the row's members
    // are not touched afterwards, as the callback may change the deck and this row with it.
    m_pressed = false;
    event->accept();
    if (tapped) {
        if (auto action = m_contents.onTap) {
            action();
        }
    }
}

} // namespace zd
