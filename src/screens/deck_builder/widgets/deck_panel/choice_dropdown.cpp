/*
 * Implements a closed field that shows one card's row or a hint, and a popup list to pick another
 * from. A click or an opening key leads to openPopup, which builds one row per candidate; a click
 * on a row runs choose, which closes the popup and emits chosen. The field does not change itself
 * on a choice: its owner has to answer with setChosen. The popup deletes itself on closing, so it
 * is held by a QPointer and built anew each time.
 */
#include "screens/deck_builder/widgets/deck_panel/choice_dropdown.h"

#include "screens/deck_builder/widgets/deck_panel/panel_look.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/retired_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zd {

namespace {

constexpr int kChoiceFieldHeight = 36;
constexpr int kChoiceRowHeight = 40;
constexpr int kChoicePopupMaxHeight = 320;

// One candidate in the open popup: the card's row on a band that lightens under the pointer; a
// click on it (outside the row's own chip) chooses the card.
class ChoicePopupRow : public QWidget {
public:
    ChoicePopupRow(QWidget* content, const QString& name, std::function<void()> onChoose, QWidget* parent)
        : QWidget(parent), m_onChoose(std::move(onChoose)) {
        setAccessibleName(name);
        // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse test in
        // paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kChoiceRowHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 10, 0);
        content->setParent(this);
        row->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (underMouse()) {
            QPainter(this).fillRect(rect(), QColor(255, 255, 255, 22));
        }
    }
    // Accepting the press keeps it from passing on to the parent and brings the matching release
    // to this row.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Letting go outside the row cancels the choice.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onChoose) {
            // The popup may go away with this row: take the action out first.
            auto choose = m_onChoose;
            choose();
        }
    }

private:
    std::function<void()> m_onChoose;
};

} // namespace

ChoiceDropdown::ChoiceDropdown(const QString& hint, RowFactory makeRow, QWidget* parent)
    : QWidget(parent), m_makeRow(std::move(makeRow)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(hint);
    setMinimumHeight(kChoiceFieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The right margin of 26 keeps the row clear of the arrow: at a width of 200 the content ends
    // at 174 and the arrow's box starts at 176.
    row->setContentsMargins(10, 0, 26, 0);
    row->setSpacing(0);
    m_hint = panelLabel(hint, MaterialColors::grey.primary(), panelFont(13), this);
    // Clicks on the hint land on the field itself.
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_hint, 1);
}

// The popup is a child and would be deleted by QWidget's destructor anyway, but only after
// m_popupRows is gone. Deleting it here lets the destroyed handler clear that list while it still
// exists.
ChoiceDropdown::~ChoiceDropdown() {
    if (m_popup) {
        delete m_popup.data();
    }
}

void ChoiceDropdown::setCandidates(std::vector<CardModelPtr> candidates) { m_candidates = std::move(candidates); }

void ChoiceDropdown::setChosen(CardModelPtr card) {
    // The pointers are compared, so another record with the same contents counts as another card
    // and gets a new row.
    if (card == m_chosen) {
        return;
    }
    m_chosen = std::move(card);
    if (m_shownRow) {
        retireWidget(m_shownRow);
        m_shownRow = nullptr;
    }
    if (m_chosen && m_makeRow) {
        m_shownRow = m_makeRow(m_chosen);
        m_shownRow->setParent(this);
        static_cast<QHBoxLayout*>(layout())->addWidget(m_shownRow, 1);
        // A widget given a new parent stays hidden until it is shown.
        m_shownRow->show();
    }
    m_hint->setVisible(!m_chosen);
}

bool ChoiceDropdown::openPopup() {
    if (m_candidates.empty() || isPopupOpen()) {
        return false;
    }
    auto* popup = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    popup->setObjectName(QStringLiteral("ChoicePopup"));
    // Closing the window, by a choice or by a click outside it, also deletes it, and m_popup then
    // turns null by itself.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setAutoFillBackground(true);
    QPalette palette = popup->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(MaterialColors::grey.shade(850)));
    popup->setPalette(palette);
    auto* outer = new QVBoxLayout(popup);
    outer->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea(popup);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    m_popupRows.clear();
    for (const CardModelPtr& card : m_candidates) {
        // Copied for the callback, because the candidate list can be replaced while the popup is
        // open.
        const std::string id = card->id;
        auto* row = new ChoicePopupRow(
            m_makeRow(card), QString::fromStdString(card->name), [this, id] { choose(id); }, body);
        column->addWidget(row);
        m_popupRows.push_back(row);
    }
    column->addStretch(1);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    m_popup = popup;
    // The rows are deleted with the popup, so their raw pointers have to be dropped too.
    connect(popup, &QObject::destroyed, this, [this] { m_popupRows.clear(); });

    // The extra 10 px are the margins, 2 of the outer layout and 8 of the column. Three candidates
    // need 130 px; eight would need 330, so the popup stops at 320 and scrolls.
    const int rowsHeight = static_cast<int>(m_candidates.size()) * kChoiceRowHeight + 10;
    const int popupWidth = std::max(width(), 280);
    popup->resize(popupWidth, std::min(rowsHeight, kChoicePopupMaxHeight));
    popup->move(mapToGlobal(QPoint(0, height() + 2)));
    popup->show();
    return true;
}

void ChoiceDropdown::closePopup() {
    if (m_popup) {
        m_popup->close();
    }
}

// The pointer alone is not enough: a closed popup exists until its deferred deletion runs, and it
// must not count as open.
bool ChoiceDropdown::isPopupOpen() const { return m_popup && m_popup->isVisible(); }

QWidget* ChoiceDropdown::popupRow(size_t index) const {
    return m_popup && index < m_popupRows.size() ? m_popupRows[index] : nullptr;
}

// The popup is closed before the signal, so listeners find the list shut. The id belongs to the
// copy of the action that ChoicePopupRow runs, and so stays valid even if the row goes away.
void ChoiceDropdown::choose(const std::string& cardId) {
    closePopup();
    emit chosen(cardId);
}

QSize ChoiceDropdown::sizeHint() const { return {200, kChoiceFieldHeight}; }

QSize ChoiceDropdown::minimumSizeHint() const { return {80, kChoiceFieldHeight}; }

void ChoiceDropdown::paintEvent(QPaintEvent*) {
    using namespace MaterialColors;
    QPainter painter(this);
    // The key names the state the drawing reads: focus picks the border colour, an empty list the
    // arrow's. Anything new that the drawing depends on belongs in it as well.
    const std::uint64_t key = KeptFrame::Key()
                                  .add(*this)
                                  .add(static_cast<std::uint64_t>(hasFocus()))
                                  .add(static_cast<std::uint64_t>(m_candidates.empty()))
                                  .value();
    m_kept.paint(painter, rect(), key, [&] {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half pixel inset centres the 1 px border on whole pixels, so it stays sharp and
        // inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(shape, QColor::fromRgba(grey.shade(900)));
        painter.setPen(QPen(QColor::fromRgba(hasFocus() ? grey.shade(500) : grey.shade(700)), 1));
        painter.drawPath(shape);
        const QColor arrow = QColor::fromRgba(m_candidates.empty() ? grey.shade(700) : grey.shade(400));
        MaterialIcons::paint(painter, MaterialIcons::arrowDropDown, QRectF(width() - 24, 0, 20, height()), 20, arrow);
    });
}

void ChoiceDropdown::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ChoiceDropdown::mouseReleaseEvent(QMouseEvent* event) {
    // Both press and release must be left-button events on the field, so a drag that ends here
    // does not open the list.
    if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        openPopup();
    }
    m_pressed = false;
    event->accept();
}

void ChoiceDropdown::keyPressEvent(QKeyEvent* event) {
    // These keys are used up even when there is nothing to open; others go to QWidget, which lets
    // a parent handle them.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Down) {
        openPopup();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zd
