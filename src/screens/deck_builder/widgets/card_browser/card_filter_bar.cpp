/*
 * Builds the search box, filter drop-downs, clear chip and sort row once, then keeps them in step
 * with the controller. A user's action goes through a lambda to a controller setter; refresh()
 * copies the controller's filters back into the widgets, so what counts is the controller's state.
 * setController() has to be the constructor's last step, because refresh() touches widgets made
 * throughout it. An index in m_filters ties a drop-down to its setter in the constructor and to
 * its value in refresh(), so a change of order must be made in both.
 */
#include "screens/deck_builder/widgets/card_browser/card_filter_bar.h"

#include "screens/deck_builder/deck_builder_controller.h"
#include "screens/deck_builder/widgets/card_browser/browser_look.h"
#include "screens/deck_builder/widgets/card_browser/filter_dropdown.h"
#include "screens/deck_builder/widgets/card_browser/sort_button.h"
#include "screens/deck_builder/widgets/card_browser/sort_keys.h"
#include "widgets/flow_layout.h"
#include "widgets/kept_frame.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace zd {

namespace {

constexpr int kBarPadding = 12;
constexpr int kBarGap = 12;

using Entry = FilterDropdown::Entry;

QVariant textValueOf(const char* value) { return QString::fromUtf8(value); }

// The first entry's value is left empty: filterText() turns an invalid QVariant into no filter, so
// choosing "All Types" lifts the filter. The other lists open the same way.
std::vector<Entry> typeEntries() {
    return {{{}, "All Types"},
            {textValueOf("unit"), "Unit"},
            {textValueOf("spell"), "Spell"},
            {textValueOf("zerith_socket"), "Socket"},
            {textValueOf("item"), "Item"}};
}

std::vector<Entry> karmaEntries() {
    return {{{}, "All Karma"},
            {textValueOf("white"), QString::fromUtf8("\u2600\uFE0F White")},
            {textValueOf("black"), QString::fromUtf8("\U0001F319 Black")},
            {textValueOf("neutral"), QString::fromUtf8("\u2696\uFE0F Neutral")}};
}

std::vector<Entry> suitEntries() {
    return {{{}, "All Suits"},
            {textValueOf("diamonds"), QString::fromUtf8("\u2666 Diamonds")},
            {textValueOf("clubs"), QString::fromUtf8("\u2663 Clubs")},
            {textValueOf("spades"), QString::fromUtf8("\u2660 Spades")},
            {textValueOf("hearts"), QString::fromUtf8("\u2665 Hearts")}};
}

// Gives seven entries: no filter, then 0 to 4 under their own numbers, then 5 shown as "5+". The
// numbers are stored as qlonglong, the type filterVariant() makes from a cost filter.
std::vector<Entry> costEntries() {
    std::vector<Entry> entries{{{}, "All Costs"}};
    for (qlonglong cost = 0; cost <= 4; ++cost) {
        entries.push_back({QVariant(cost), QString::number(cost)});
    }
    entries.push_back({QVariant(qlonglong{5}), "5+"});
    return entries;
}

std::vector<Entry> rarityEntries() {
    return {{{}, "All Rarities"},          {textValueOf("common"), "Common"}, {textValueOf("uncommon"), "Uncommon"},
            {textValueOf("rare"), "Rare"}, {textValueOf("epic"), "Epic"},     {textValueOf("legendary"), "Legendary"}};
}

// The test is isValid(), not whether the text is empty: an invalid value gives nullopt, and a
// valid one such as "rare" gives its text.
std::optional<std::string> filterText(const QVariant& value) {
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

// The way back from filterText(): nullopt becomes the same invalid value that the "All" entries
// carry.
QVariant filterVariant(const std::optional<std::string>& value) {
    return value ? QVariant(QString::fromStdString(*value)) : QVariant();
}

QVariant filterVariant(const std::optional<int64_t>& value) {
    return value ? QVariant(static_cast<qlonglong>(*value)) : QVariant();
}

// The search box's rounded outline, grey and blue while the box has the focus.
class SearchFrame : public QWidget {
public:
    using QWidget::QWidget;
    QLineEdit* field = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        using namespace MaterialColors;
        QPainter painter(this);
        const bool focused = field && field->hasFocus();
        // The focus flag is part of the key because the pen's colour and width and the inset
        // depend on it; a drawing kept for one state must not serve the other.
        m_kept.paint(
            painter, rect(), KeptFrame::Key().add(*this).add(static_cast<std::uint64_t>(focused)).value(), [&] {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(QColor::fromRgba(focused ? blue.primary() : grey.shade(600)), focused ? 2 : 1));
                painter.setBrush(QColor::fromRgba(grey.shade(800)));
                // Half the pen's width, so the stroke stays inside the widget: a 1 px pen centred
                // on 0.5 covers 0 to 1, a 2 px pen centred on 1 covers 0 to 2.
                const double inset = focused ? 1 : 0.5;
                painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
            });
    }

private:
    KeptFrame m_kept;
};

} // namespace

CardFilterBar::CardFilterBar(DeckBuilderController* controller, QWidget* parent) : QWidget(parent) {
    using namespace MaterialColors;
    auto* column = new QVBoxLayout(this);
    // The bottom border is painted inside the padding.
    column->setContentsMargins(kBarPadding, kBarPadding, kBarPadding, kBarPadding + 1);
    column->setSpacing(kBarGap);

    // The search box.
    auto* frame = new SearchFrame(this);
    m_searchFrame = frame;
    auto* searchRow = new QHBoxLayout(frame);
    searchRow->setContentsMargins(12, 10, 8, 10);
    searchRow->setSpacing(10);
    searchRow->addWidget(browserIconLabel(MaterialIcons::search, 20, grey.shade(400)));
    m_search = new QLineEdit(frame);
    frame->field = m_search;
    m_search->setFrame(false);
    m_search->setFont(browserFont(14));
    m_search->setPlaceholderText(QStringLiteral("Search cards by name or description..."));
    m_search->setAccessibleName(QStringLiteral("Search cards"));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #EEEEEE; border: none; "
                                           "selection-background-color: #1565C0; }"));
    // The style sheet sets the colour of typed text but not of the placeholder, so that one goes
    // through the palette.
    QPalette palette = m_search->palette();
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(grey.primary()));
    m_search->setPalette(palette);
    // The outline belongs to the frame, which gets no focus events of its own when the field gains
    // or loses the focus; eventFilter() passes the change on to it.
    m_search->installEventFilter(this);
    searchRow->addWidget(m_search, 1);
    m_searchClear = new QToolButton(frame);
    m_searchClear->setAutoRaise(true);
    m_searchClear->setCursor(Qt::PointingHandCursor);
    m_searchClear->setToolTip(QStringLiteral("Clear"));
    m_searchClear->setAccessibleName(QStringLiteral("Clear search"));
    m_searchClear->setIcon(MaterialIcons::icon(MaterialIcons::close, 18, QColor::fromRgba(grey.shade(400))));
    m_searchClear->setIconSize(QSize(18, 18));
    m_searchClear->setFixedSize(24, 24);
    m_searchClear->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 12px; }"
                                                "QToolButton:hover { background: rgba(255, 255, 255, 25); }"));
    m_searchClear->hide();
    searchRow->addWidget(m_searchClear);
    column->addWidget(frame);
    // textChanged also fires for text set by refresh(), so the button is right for a search text
    // that came from the controller too.
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_searchClear->setVisible(!text.isEmpty()); });
    // textEdited fires for the user's edits but not for setText(). With textChanged here, text
    // written by refresh() would be sent straight back to the controller.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_controller) {
            m_controller->setSearchQuery(text.toStdString());
        }
    });
    // clear() emits textChanged, which hides this button, but not textEdited, so the controller
    // has to be told here. The box is emptied first, so a refresh() that follows finds equal text
    // and leaves it alone.
    connect(m_searchClear, &QToolButton::clicked, this, [this] {
        m_search->clear();
        if (m_controller) {
            m_controller->setSearchQuery("");
        }
    });

    // The filters and the chip that clears them.
    auto* filters = new QWidget(this);
    auto* flow = new FlowLayout(filters, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    m_filters = {new FilterDropdown(QStringLiteral("Type"), typeEntries(), filters),
                 new FilterDropdown(QStringLiteral("Karma"), karmaEntries(), filters),
                 new FilterDropdown(QStringLiteral("Suit"), suitEntries(), filters),
                 new FilterDropdown(QStringLiteral("Cost"), costEntries(), filters),
                 new FilterDropdown(QStringLiteral("Rarity"), rarityEntries(), filters)};
    for (FilterDropdown* dropdown : m_filters) {
        flow->addWidget(dropdown);
    }
    // The setter is captured by value, since the connection outlives this constructor.
    // m_controller is read when a choice is made, so the connections stay in place when another
    // controller is set, and a choice made with none is dropped.
    const auto onChoice = [this](FilterDropdown* dropdown, auto setter) {
        connect(dropdown, &FilterDropdown::chosen, this, [this, setter](const QVariant& value) {
            if (m_controller) {
                setter(*m_controller, value);
            }
        });
    };
    onChoice(m_filters[0], [](DeckBuilderController& c, const QVariant& v) { c.setTypeFilter(filterText(v)); });
    onChoice(m_filters[1], [](DeckBuilderController& c, const QVariant& v) { c.setKarmaFilter(filterText(v)); });
    onChoice(m_filters[2], [](DeckBuilderController& c, const QVariant& v) { c.setSuitFilter(filterText(v)); });
    // A cost is a number, so it bypasses filterText(): "5+" passes 5 and "All Costs" passes
    // nullopt.
    onChoice(m_filters[3], [](DeckBuilderController& c, const QVariant& v) {
        c.setCostFilter(v.isValid() ? std::optional<int64_t>(v.toLongLong()) : std::nullopt);
    });
    onChoice(m_filters[4], [](DeckBuilderController& c, const QVariant& v) { c.setRarityFilter(filterText(v)); });

    m_chip = new QPushButton(QStringLiteral("Clear Filters"), filters);
    m_chip->setCursor(Qt::PointingHandCursor);
    m_chip->setFont(browserFont(13));
    m_chip->setIcon(MaterialIcons::icon(MaterialIcons::clearAll, 16, QColor::fromRgba(white)));
    m_chip->setIconSize(QSize(16, 16));
    m_chip->setFixedHeight(28);
    m_chip->setStyleSheet(QStringLiteral("QPushButton { background: #B71C1C; color: white; border: 1px solid #C62828; "
                                         "border-radius: 8px; padding: 0px 10px 0px 8px; }"
                                         "QPushButton:hover { background: #C62828; }"
                                         "QPushButton:focus { border-color: #FFFFFF; }"));
    m_chip->hide();
    flow->addWidget(m_chip);
    // The box is emptied even with no controller. This clear() emits no textEdited, so the
    // controller hears of the click through clearFilters() alone.
    connect(m_chip, &QPushButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->clearFilters();
        }
        m_search->clear();
    });
    column->addWidget(filters);

    // The sort row.
    auto* sortRow = new QHBoxLayout();
    sortRow->setContentsMargins(0, 0, 0, 0);
    sortRow->setSpacing(4);
    sortRow->addWidget(browserLabel(QStringLiteral("Sort by:"), grey.primary(), browserFont(12)));
    sortRow->addSpacing(4);
    // Button i takes row i of kSortKeys, and refresh() pairs them by the same index, so the table
    // needs at least as many rows as there are buttons. The key is copied into a string that the
    // click handler can own.
    for (size_t i = 0; i < m_sortButtons.size(); ++i) {
        const std::string key = kSortKeys[i].key;
        m_sortButtons[i] = new SortButton(QString::fromUtf8(kSortKeys[i].label), this);
        sortRow->addWidget(m_sortButtons[i]);
        connect(m_sortButtons[i], &SortButton::clicked, this, [this, key] { _handleSortTap(key); });
    }
    sortRow->addStretch(1);
    m_count = browserLabel(QString(), grey.primary(), browserFont(12), this);
    sortRow->addWidget(m_count);
    column->addLayout(sortRow);

    setController(controller);
}

// A true result from followController() fills the bar at once; later changes come through the
// callback.
void CardFilterBar::setController(DeckBuilderController* controller) {
    if (followController(this, m_controller, m_subscription, controller, [this] { refresh(); })) {
        refresh();
    }
}

// With no controller the bar is filled from a default CardFilters and reads "0 cards"; the widgets
// stay in place.
void CardFilterBar::refresh() {
    const CardFilters filters = m_controller ? m_controller->filters() : CardFilters{};
    const QString query = QString::fromStdString(filters.searchQuery);
    if (m_search->text() != query) {
        m_search->setText(query);
    }
    m_filters[0]->setValue(filterVariant(filters.typeFilter));
    m_filters[1]->setValue(filterVariant(filters.karmaFilter));
    m_filters[2]->setValue(filterVariant(filters.suitFilter));
    m_filters[3]->setValue(filterVariant(filters.costFilter));
    m_filters[4]->setValue(filterVariant(filters.rarityFilter));
    for (FilterDropdown* dropdown : m_filters) {
        dropdown->update();
    }
    m_chip->setVisible(filters.hasActiveFilters());
    for (size_t i = 0; i < m_sortButtons.size(); ++i) {
        m_sortButtons[i]->setLook(filters.sortBy == kSortKeys[i].key, filters.ascending);
    }
    const size_t count = m_controller ? m_controller->filteredCards().size() : 0;
    m_count->setText(QString::number(count) + QStringLiteral(" cards"));
}

// Changes the controller and leaves the buttons alone; their look is set in refresh(). Coming from
// another key, the first tap sorts ascending and a second on the same button turns to descending.
void CardFilterBar::_handleSortTap(const std::string& key) {
    if (!m_controller) {
        return;
    }
    if (m_controller->filters().sortBy == key) {
        m_controller->toggleSortDirection();
    } else {
        m_controller->setSort(key, true);
    }
}

// update() merely schedules a paint, so by the time the frame is drawn the field's hasFocus() has
// its new value. The event is passed to the base class and not swallowed, because the field still
// needs it to show its caret.
bool CardFilterBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_searchFrame->update();
    }
    return QWidget::eventFilter(watched, event);
}

// The line goes on after the ground, which would otherwise cover it. It takes the bottom pixel
// row, the one the layout's extra pixel of margin keeps free.
void CardFilterBar::paintEvent(QPaintEvent*) {
    using namespace MaterialColors;
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(grey.shade(850)));
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(grey.shade(700)));
}

} // namespace zd
