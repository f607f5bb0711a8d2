/*
 * Shows the cards of a deck draft as a scrolling list and reports taps back through callbacks.
 * Data goes one way: setInputs takes a draft with its callbacks, turns the draft into sorted
 * entries and hands one to each row. A tap on a row or on Clear only calls the matching callback;
 * neither changes the list. The owner therefore has to call setInputs again after the draft
 * changes, or the rows keep showing the old cards.
 */
#include "screens/story/story_deck_list_panel.h"

#include "screens/deck_builder/models/deck_draft.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zd {

namespace {

QFont storyPanelFont(int pixelSize, bool bold = false) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace

// One card of the list, painted in one go; a click anywhere on it takes one copy out.
class StoryDeckListPanel::Row : public QWidget {
public:
    // The hover attribute makes Qt send the enter and leave events that event() turns into
    // repaints.
    explicit Row(QWidget* parent) : QWidget(parent) {
        setFixedHeight(kRowHeight);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

    // The tap is stored before the comparison, so an unchanged entry still gets its new callback
    // and only the relabelling and repaint are skipped.
    void setLine(Entry entry, std::function<void()> onTap) {
        m_onTap = std::move(onTap);
        if (entry == m_entry) {
            return;
        }
        m_entry = std::move(entry);
        const QString name = QString::fromStdString(m_entry.card ? m_entry.card->name : m_entry.cardId);
        setAccessibleName(name);
        setToolTip(name);
        update();
    }

protected:
    // paintEvent picks its colours from underMouse(), so the row has to repaint when the pointer
    // enters or leaves.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            update();
        }
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override { m_pressed = event->button() == Qt::LeftButton; }

    // A click needs a left press and a left release inside the row, so dragging off the row before
    // letting go cancels it. The flag is cleared before the tap runs, so the next release needs a
    // press of its own.
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool click =
            m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        m_pressed = false;
        if (click && m_onTap) {
            // The tap may hand this row another line; it runs on a copy.
            const std::function<void()> tap = m_onTap;
            tap();
        }
    }

    void paintEvent(QPaintEvent*) override {
        using namespace MaterialColors;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Rows are stacked without spacing; the one pixel taken off the top and bottom keeps the
        // rounded hover backgrounds of neighbours apart.
        const QRectF box = QRectF(rect()).adjusted(0, 1, 0, -1);
        const bool hovered = underMouse();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(hovered ? grey.shade(800) : 0x00000000));
        painter.drawRoundedRect(box, 6, 6);

        const QColor badge = QColor::fromRgba(karmaColor(m_entry.card));
        const QRectF circle(box.left() + 6, box.center().y() - 11, 22, 22);
        painter.setBrush(badge);
        painter.drawEllipse(circle);
        painter.setPen(QColor(0xFF212121));
        painter.setFont(storyPanelFont(12, true));
        painter.drawText(circle, Qt::AlignCenter, QString::number(m_entry.card ? m_entry.card->cost : 0));

        const QRectF icon(box.right() - 28, box.center().y() - 10, 20, 20);
        MaterialIcons::paint(painter, MaterialIcons::removeCircleOutline, icon, 18,
                             QColor::fromRgba(hovered ? red.shade(300) : grey.shade(500)));

        const QFont countFont = storyPanelFont(13, true);
        const QString count = QStringLiteral("\u00D7") + QString::number(m_entry.count);
        const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
        // Measured from the text, so a longer count grows to the left and takes its room from the
        // name.
        const QRectF countBox(icon.left() - 6 - countWidth, box.top(), countWidth, box.height());
        painter.setFont(countFont);
        painter.setPen(badge);
        painter.drawText(countBox, Qt::AlignVCenter | Qt::AlignRight, count);

        const QFont nameFont = storyPanelFont(13);
        // The name gets what is left between badge and count, with 8 pixels free on both sides. In
        // a row 280 wide with a count 20 wide, the badge ends at 28, the icon starts at 252 and
        // the count at 226, so the name runs from 36 to 218. The lower bound of zero keeps a very
        // narrow row from giving a negative width.
        const QRectF nameBox(circle.right() + 8, box.top(), std::max(0.0, countBox.left() - 8 - circle.right() - 8),
                             box.height());
        const QString name = QString::fromStdString(m_entry.card ? m_entry.card->name : m_entry.cardId);
        painter.setFont(nameFont);
        painter.setPen(QColor(0xFFEEEEEE));
        painter.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, static_cast<int>(nameBox.width())));
    }

private:
    Entry m_entry;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

StoryDeckListPanel::StoryDeckListPanel(QWidget* parent) : QWidget(parent) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("StoryDeckListPanel"));
    // A QWidget subclass paints its style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("QWidget#StoryDeckListPanel { background: #262626; border-left: 1px solid #3A3A3A; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 8, 8);
    column->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Your Deck"), this);
    title->setFont(storyPanelFont(16, true));
    title->setStyleSheet(QStringLiteral("color: white;"));
    header->addWidget(title, 1);
    m_clear = new QPushButton(QStringLiteral("Clear"), this);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFlat(true);
    m_clear->setStyleSheet(
        QStringLiteral("QPushButton { color: #EF9A9A; border: none; padding: 4px 10px; "
                       "font-size: 13px; border-radius: 4px; }"
                       "QPushButton:hover, QPushButton:focus { background: rgba(239, 154, 154, 35); }"));
    // The callback is copied because it may lead to setInputs, which replaces m_inputs while the
    // call is still running.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (m_inputs.onClear) {
            const std::function<void()> clear = m_inputs.onClear;
            clear();
        }
    });
    header->addWidget(m_clear);
    column->addLayout(header);

    m_empty = new QLabel(QStringLiteral("Tap cards to add them."), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 13px; font-style: italic;"));
    column->addWidget(m_empty, 1);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; }"
                       "QScrollBar:vertical { background: transparent; width: 8px; border: none; }"
                       "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); "
                       "border-radius: 4px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    // Created without a parent; setWidget below hands ownership to the scroll area.
    m_list = new QWidget();
    m_list->setObjectName(QStringLiteral("StoryDeckRows"));
    m_list->setStyleSheet(QStringLiteral("QWidget#StoryDeckRows { background: transparent; }"));
    auto* rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(0, 0, 4, 0);
    rows->setSpacing(0);
    rows->addStretch(1);
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    // Comes last because it uses the button, label, scroll area and row layout built above; it
    // puts the panel in its empty state.
    setInputs({});
}

// Sorts by cost, then by name. A card the draft can't resolve counts as cost 0 and sorts by its
// id, matching what the row paints: an unresolved "x9" comes before "Bear" and "Wolf" at cost 2.
std::vector<StoryDeckListPanel::Entry> StoryDeckListPanel::entriesInOrder(const DeckDraft& draft) {
    std::vector<Entry> entries;
    entries.reserve(draft.cardCounts.size());
    for (const auto& [cardId, count] : draft.cardCounts) {
        entries.push_back(Entry{cardId, draft.getCard(cardId), count});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int64_t costA = a.card ? a.card->cost : 0;
        const int64_t costB = b.card ? b.card->cost : 0;
        if (costA != costB) {
            return costA < costB;
        }
        return (a.card ? a.card->name : a.cardId) < (b.card ? b.card->name : b.cardId);
    });
    return entries;
}

// A null card falls through to the colour for any other karma.
QRgb StoryDeckListPanel::karmaColor(const CardModelPtr& card) {
    if (card && card->karma == "white") {
        return kWhiteKarma;
    }
    if (card && card->karma == "black") {
        return kBlackKarma;
    }
    return kOtherKarma;
}

// Spare hidden rows stay in m_rows, so the index is checked against the entries too; past the last
// entry the result is null.
QWidget* StoryDeckListPanel::row(size_t index) const {
    return index < m_entries.size() && index < m_rows.size() ? m_rows[index] : nullptr;
}

// Rows are reused and never deleted here: going from 8 entries to 5 hides three, and going back to
// 8 shows them again. Deleting them would be risky, since a tap's callback may call this while
// that row is still handling its mouse event.
void StoryDeckListPanel::setInputs(Inputs inputs) {
    m_inputs = std::move(inputs);
    m_entries = m_inputs.draft ? entriesInOrder(*m_inputs.draft) : std::vector<Entry>{};
    auto* rows = static_cast<QVBoxLayout*>(m_list->layout());
    while (m_rows.size() < m_entries.size()) {
        auto* row = new Row(m_list);
        // Before the stretch that keeps the rows at the top.
        rows->insertWidget(rows->count() - 1, row);
        m_rows.push_back(row);
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row* row = m_rows[i];
        if (i < m_entries.size()) {
            // The id is captured by value because m_entries may be replaced during the callback.
            // The reference passed to remove stays valid, as the row runs its own copy of this
            // closure.
            const std::string cardId = m_entries[i].cardId;
            row->setLine(m_entries[i], [this, cardId] {
                if (m_inputs.onRemove) {
                    const auto remove = m_inputs.onRemove;
                    remove(cardId);
                }
            });
            row->show();
        } else {
            // Clearing a spare row drops its card and its callback, so nothing of the earlier deck
            // stays behind.
            row->setLine({}, {});
            row->hide();
        }
    }
    // The hint and the list share the same place in the column, so exactly one of them is shown.
    const bool empty = m_entries.empty();
    m_clear->setVisible(!empty);
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
}

} // namespace zd
