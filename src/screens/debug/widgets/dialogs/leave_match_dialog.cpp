/*
 * Asks whether to drop a running match and turns the reply into a bool that a coroutine can await.
 * The constructor builds the whole widget; ask() hands it to the navigator found from the caller's
 * widget and waits on the result. Both buttons and the Escape action run into _answer(), which
 * closes the dialog through the navigator with a bool wrapped in std::any, and ask() unwraps it at
 * the other end. A close that carries no bool counts as staying. The rounded panel is painted by
 * hand, while the labels and buttons are coloured by style sheets.
 */
#include "screens/debug/widgets/dialogs/leave_match_dialog.h"

#include "navigation/navigator.h"
#include "vfx/overlay_paint.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <any>

namespace zd {

namespace {

using overlay_paint::atOpacity;

// fromRgba keeps the alpha byte of the value; the plain QColor(QRgb) constructor would drop it and
// make the colour opaque.
QColor leaveRgb(QRgb value) { return QColor::fromRgba(value); }

// Style sheets take colours as text, so the channels are written out, alpha as 0 to 255 as well:
// opaque white becomes "rgba(255, 255, 255, 255)".
QString leaveCss(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

const QColor kLeavePanel = leaveRgb(0xFF1A1A1D);

} // namespace

// Only the width is fixed. The height follows from the wrapped text, which is why the constructor
// ends with adjustSize() and setText() repeats it.
LeaveMatchDialog::LeaveMatchDialog(QWidget* parent) : QWidget(parent) {
    setObjectName("LeaveMatchDialog");
    setFixedWidth(kWidth);
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    auto* icon = new QLabel(QString(QChar(MaterialIcons::warning)), this);
    icon->setObjectName("LeaveMatchIcon");
    icon->setFont(MaterialIcons::font(32));
    icon->setFixedSize(38, 38);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(leaveCss(leaveRgb(MaterialColors::orange.primary()))));
    auto* title = new QLabel(QStringLiteral("Leave this match?"), this);
    title->setObjectName("LeaveMatchTitle");
    title->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 700;"));
    header->addWidget(icon, 0, Qt::AlignVCenter);
    // Stretch 1 against the icon's 0 gives the title all the width left in the header row.
    header->addWidget(title, 1, Qt::AlignVCenter);
    column->addLayout(header);
    column->addSpacing(10);

    m_text = new QLabel(QString::fromLatin1(kDefaultText), this);
    m_text->setObjectName("LeaveMatchText");
    // With side margins of 24 the text has 380 - 48 = 332 pixels; a longer line wraps and makes
    // the dialog taller.
    m_text->setWordWrap(true);
    m_text->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px;").arg(leaveCss(leaveRgb(MaterialColors::grey.shade(400)))));
    column->addWidget(m_text);
    column->addSpacing(20);

    m_stay = new QPushButton(QStringLiteral("Stay"), this);
    m_stay->setObjectName("LeaveMatchStay");
    m_stay->setCursor(Qt::PointingHandCursor);
    m_stay->setFixedHeight(40);
    m_stay->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: 1px solid %1;"
                                         " border-radius: 10px; padding: 0 18px; font-size: 14px; font-weight: 600; }"
                                         "QPushButton:hover, QPushButton:focus { background: %2; border-color: %3; }")
                              .arg(leaveCss(atOpacity(Qt::white, 0.35)), leaveCss(atOpacity(Qt::white, 0.06)),
                                   leaveCss(atOpacity(Qt::white, 0.6))));
    m_leave = new QPushButton(QStringLiteral("Leave"), this);
    m_leave->setObjectName("LeaveMatchLeave");
    m_leave->setCursor(Qt::PointingHandCursor);
    m_leave->setFixedHeight(40);
    m_leave->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-bottom: 2px solid %2;"
                       " border-radius: 10px; padding: 0 18px; font-size: 14px; font-weight: 700; }"
                       "QPushButton:hover, QPushButton:focus { background: %3; }")
            .arg(leaveCss(leaveRgb(MaterialColors::red.shade(700))), leaveCss(leaveRgb(MaterialColors::red.shade(900))),
                 leaveCss(leaveRgb(MaterialColors::red.shade(600)))));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    // The stretch takes up the spare width and pushes both buttons to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(m_stay);
    buttons->addWidget(m_leave);
    column->addLayout(buttons);

    m_stay->setAccessibleName(m_stay->text());
    m_leave->setAccessibleName(m_leave->text());
    connect(m_stay, &QPushButton::clicked, this, [this] { _answer(false); });
    connect(m_leave, &QPushButton::clicked, this, [this] { _answer(true); });
    // Stay is the safe answer: it holds the focus, so Enter does not drop the match either, and
    // the navigator's one Escape key cancels the dialog with it.
    setFocusProxy(m_stay);
    Navigator::setEscapeAction(this, [this] { _answer(false); });
    adjustSize();
}

QString LeaveMatchDialog::text() const { return m_text->text(); }

void LeaveMatchDialog::setText(const QString& text) {
    m_text->setText(text);
    adjustSize();
}

// Both arguments are used before the coroutine first waits. The text is taken by value, so it
// belongs to the coroutine's own frame.
QCoro::Task<bool> LeaveMatchDialog::ask(QWidget* context, QString text) {
    Navigator* navigator = Navigator::of(context);
    if (navigator == nullptr) {
        co_return true;
    }
    auto* dialog = new LeaveMatchDialog();
    dialog->setText(text);
    // The guarded pointer becomes null if the dialog is destroyed while showDialog runs, and the
    // focus step is then skipped.
    QPointer<LeaveMatchDialog> shown(dialog);
    // Dismissible: a click on the barrier or Escape closes it with no answer, which is Stay.
    auto result = navigator->showDialog(dialog, true);
    if (shown) {
        // The pending result is kept in a variable and awaited only afterwards, so the focus can
        // move to Stay while the question is open.
        shown->m_stay->setFocus();
    }
    // The answer is held in a local because the pointer taken from it below points into it.
    // any_cast gives null for an empty value or another type, and that reads as false.
    const std::any answer = co_await std::move(result);
    const bool* leave = std::any_cast<bool>(&answer);
    co_return leave != nullptr&&* leave;
}

// The value must go out as a plain bool, since ask() looks for exactly that type. With no
// navigator around the widget nothing is closed.
void LeaveMatchDialog::_answer(bool leave) {
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->closeDialog(this, std::any(leave));
    }
}

void LeaveMatchDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the outline on pixel centres: at a width of 380 it runs from 0.5
    // to 379.5, so the 1.5 wide pen is not cut off along the sides.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 16, 16);
    painter.fillPath(shape, kLeavePanel);
    painter.setPen(QPen(atOpacity(leaveRgb(MaterialColors::orange.primary()), 0.55), 1.5));
    painter.drawPath(shape);
}

} // namespace zd
