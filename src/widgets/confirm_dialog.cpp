/*
 * Asks a question and hands the chosen button's result string to an awaiting coroutine. The static
 * ask builds the dialog, gives it to the navigator and suspends; a click or Escape goes through
 * answer, which closes the dialog with the string wrapped in a std::any, and ask then resumes and
 * unwraps it. If the dialog closes with no string, ask falls back on the cancel button's result,
 * which it saved beforehand. The static helpers at the end hold the styling, and the constructor
 * uses them too.
 */
#include "widgets/confirm_dialog.h"

#include "navigation/navigator.h"
#include "widgets/material_colors.h"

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

// Alpha is written as an integer from 0 to 255, so white with alpha 30 becomes "rgba(255, 255,
// 255, 30)".
QString confirmCss(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString confirmButtonCss(const ConfirmDialog::Button& button) {
    using namespace MaterialColors;
    if (button.style == ConfirmDialog::Button::Style::filled) {
        // A colour of 0 means "not set" and picks the default. fromRgba keeps the alpha byte, so a
        // colour has to carry it: 0x00FF0000 is not 0, yet it would paint as fully transparent.
        const QColor fill = QColor::fromRgba(button.color != 0 ? button.color : deepPurple.shade(400));
        return ConfirmDialog::filledButtonCss(fill, fill.lighter(115), 18);
    }
    return ConfirmDialog::flatButtonCss(QColor::fromRgba(button.color != 0 ? button.color : grey.shade(300)));
}

} // namespace

// The parameter is moved into m_spec first, so the body reads m_spec only.
ConfirmDialog::ConfirmDialog(Spec spec, QWidget* parent) : QWidget(parent), m_spec(std::move(spec)) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("ConfirmDialog"));
    setFixedWidth(kWidth);
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);

    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("ConfirmDialogTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setText(m_spec.title);
    title->setWordWrap(true);
    title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 20px; font-weight: 700;")
            .arg(m_spec.titleColor != 0 ? confirmCss(QColor::fromRgba(m_spec.titleColor)) : QStringLiteral("white")));
    column->addWidget(title);
    column->addSpacing(14);

    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("ConfirmDialogText"));
    text->setTextFormat(Qt::PlainText);
    text->setText(m_spec.text);
    text->setWordWrap(true);
    text->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px;").arg(confirmCss(QColor::fromRgba(grey.shade(300)))));
    column->addWidget(text);
    column->addSpacing(22);

    for (const Button& spec : m_spec.buttons) {
        QPushButton* button = pillButton(spec.label, confirmButtonCss(spec), this);
        button->setAccessibleName(spec.label);
        // The click handler captures its own copy of the result rather than the loop's reference.
        const std::string result = spec.result;
        connect(button, &QPushButton::clicked, this, [this, result] { answer(result); });
        m_buttons.push_back(button);
    }
    addButtonRow(column, m_buttons);

    // With no buttons, or an index past the end, there is neither a focus target nor an Escape
    // action. Otherwise the proxy makes setFocus on the dialog land on the cancel button.
    if (m_spec.cancelIndex < m_buttons.size()) {
        setFocusProxy(m_buttons[m_spec.cancelIndex]);
        const std::string cancel = m_spec.buttons[m_spec.cancelIndex].result;
        if (m_spec.barrierDismissible) {
            Navigator::setEscapeAction(this, [this, cancel] { answer(cancel); });
        }
    }
    // Comes last, when the labels and buttons are in the layout, so the height takes in the
    // wrapped text.
    adjustSize();
}

// Compares the exact label text; when two buttons share a label, the first one is returned.
QPushButton* ConfirmDialog::button(const QString& label) const {
    for (QPushButton* button : m_buttons) {
        if (button->text() == label) {
            return button;
        }
    }
    return nullptr;
}

QCoro::Task<std::string> ConfirmDialog::ask(QWidget* context, Spec spec) {
    // Must be read before spec is moved into the dialog below, as must barrierDismissible. An
    // index out of range gives an empty string.
    const std::string cancel =
        spec.cancelIndex < spec.buttons.size() ? spec.buttons[spec.cancelIndex].result : std::string();
    Navigator* navigator = context != nullptr ? Navigator::of(context) : nullptr;
    if (navigator == nullptr) {
        co_return cancel;
    }
    const bool dismissible = spec.barrierDismissible;
    auto* dialog = new ConfirmDialog(std::move(spec));
    // Becomes null if the dialog is destroyed, so the focus call after showDialog only touches a
    // live widget.
    QPointer<ConfirmDialog> shown(dialog);
    auto result = navigator->showDialog(dialog, dismissible);
    if (shown && !shown->m_buttons.empty()) {
        shown->setFocus();
    }
    const std::any answer = co_await std::move(result);
    // The pointer form of any_cast gives null instead of throwing when the value is empty or of
    // another type. It matches std::string exactly, so answer has to wrap that very type.
    if (const auto* chosen = std::any_cast<std::string>(&answer)) {
        co_return *chosen;
    }
    co_return cancel;
}

void ConfirmDialog::answer(const std::string& result) {
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->closeDialog(this, std::any(result));
    }
}

void ConfirmDialog::paintEvent(QPaintEvent*) { paintCard(this); }

void ConfirmDialog::paintCard(QWidget* dialog) {
    QPainter painter(dialog);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-px outline inside the widget: at a width of 420 the path
    // runs from 0.5 to 419.5 and the stroke covers 0 to 420.
    shape.addRoundedRect(QRectF(dialog->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(shape, QColor::fromRgba(MaterialColors::grey.shade(850)));
    painter.setPen(QPen(QColor(255, 255, 255, 28), 1));
    painter.drawPath(shape);
}

QString ConfirmDialog::flatButtonCss(const QColor& text) {
    QColor hover = text;
    hover.setAlpha(30);
    return QStringLiteral("QPushButton { color: %1; background: transparent; border: none; border-radius: 18px;"
                          " padding: 0 14px; font-size: 14px; font-weight: 600; }"
                          "QPushButton:hover, QPushButton:focus { background: %2; }")
        .arg(confirmCss(text), confirmCss(hover));
}

QString ConfirmDialog::filledButtonCss(const QColor& fill, const QColor& hover, int padding) {
    // The markers are filled by number, not by position: %3 is the padding although it stands
    // before %2. The 18-px radius is half of pillButton's height, which rounds the ends fully.
    return QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 18px;"
                          " padding: 0 %3px; font-size: 14px; font-weight: 700; }"
                          "QPushButton:hover, QPushButton:focus { background: %2; }")
        .arg(confirmCss(fill), confirmCss(hover), QString::number(padding));
}

QPushButton* ConfirmDialog::pillButton(const QString& label, const QString& css, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(36);
    button->setStyleSheet(css);
    return button;
}

void ConfirmDialog::addButtonRow(QVBoxLayout* column, const std::vector<QPushButton*>& buttons) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // The stretch takes the spare width and so pushes the buttons to the right.
    row->addStretch(1);
    for (QPushButton* button : buttons) {
        row->addWidget(button);
    }
    column->addLayout(row);
}

} // namespace zd
