/*
 * Asks for a deck name and returns it to a waiting coroutine. ask shows the dialog through the
 * Navigator and suspends until closeDialog is called; save passes the trimmed name there and
 * cancel passes nothing. The dialog stores nothing itself: writing the deck is up to whoever
 * awaited ask.
 */
#include "screens/deck_builder/widgets/dialogs/save_deck_dialog.h"

#include "navigation/navigator.h"
#include "widgets/confirm_dialog.h"
#include "widgets/material_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <any>

namespace zd {

SaveDeckDialog::SaveDeckDialog(const QString& initialName, QWidget* parent) : QWidget(parent) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("SaveDeckDialog"));
    // The width is fixed before the closing adjustSize, so that call mainly settles the height,
    // including the lines the wrapped note needs.
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Save Deck"), this);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 700;"));
    column->addWidget(title);
    column->addSpacing(18);
    auto* label = new QLabel(QStringLiteral("Deck Name"), this);
    label->setStyleSheet(QStringLiteral("color: #B39DDB; font-size: 12px;"));
    column->addWidget(label);
    column->addSpacing(4);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("DeckNameField"));
    m_field->setAccessibleName(QStringLiteral("Deck Name"));
    m_field->setPlaceholderText(QStringLiteral("Enter a name for your deck"));
    m_field->setText(initialName);
    m_field->setMinimumHeight(40);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: transparent; font-size: 15px;"
                                          " border: 1px solid #757575; border-radius: 4px; padding: 0 10px; }"
                                          "QLineEdit:focus { border: 2px solid #B39DDB; }"));
    column->addWidget(m_field);
    column->addSpacing(8);
    auto* note = new QLabel(QStringLiteral("If a deck with this name exists, it will be overwritten."), this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 12px;"));
    column->addWidget(note);
    column->addSpacing(22);
    m_cancel = ConfirmDialog::pillButton(
        QStringLiteral("Cancel"), ConfirmDialog::flatButtonCss(QColor::fromRgba(MaterialColors::deepPurple.shade(100))),
        this);
    m_save = ConfirmDialog::pillButton(
        QStringLiteral("Save"),
        ConfirmDialog::filledButtonCss(QColor::fromRgba(MaterialColors::deepPurple.shade(400)),
                                       QColor::fromRgba(MaterialColors::deepPurple.shade(300)), 20),
        this);
    ConfirmDialog::addButtonRow(column, {m_cancel, m_save});

    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    // Enter in the field takes the same path as the Save button, so the check for an empty name
    // holds for both.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { save(); });
    Navigator::setEscapeAction(this, [this] { cancel(); });
    // Focus given to the dialog as a whole lands in the name field.
    setFocusProxy(m_field);
    adjustSize();
}

QCoro::Task<std::optional<std::string>> SaveDeckDialog::ask(QWidget* context, const std::string& initialName) {
    // With no context or no navigator the answer is nullopt at once, and no dialog is created.
    Navigator* navigator = context != nullptr ? Navigator::of(context) : nullptr;
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    auto* dialog = new SaveDeckDialog(QString::fromStdString(initialName));
    // Guards the two field calls below in case the dialog no longer exists once showDialog has
    // returned.
    QPointer<SaveDeckDialog> shown(dialog);
    auto result = navigator->showDialog(dialog, true);
    if (shown) {
        shown->m_field->setFocus();
        // With the old name selected, the first key typed replaces it, while Enter alone keeps it.
        shown->m_field->selectAll();
    }
    const std::any answer = co_await std::move(result);
    // Cancelling leaves the any without a string; the pointer cast then gives nullptr and the
    // function falls through to nullopt.
    if (const auto* name = std::any_cast<std::string>(&answer)) {
        co_return *name;
    }
    co_return std::nullopt;
}

void SaveDeckDialog::save() {
    // Just the ends are trimmed: "  Fire  deck " becomes "Fire  deck", with both inner spaces
    // kept. A field of blanks counts as empty and leaves the dialog open.
    const QString name = m_field->text().trimmed();
    if (name.isEmpty()) {
        return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        // ask looks for a std::string in the any, so the QString is converted before it is
        // wrapped.
        navigator->closeDialog(this, std::any(name.toStdString()));
    }
}

void SaveDeckDialog::cancel() {
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->closeDialog(this);
    }
}

void SaveDeckDialog::paintEvent(QPaintEvent*) { ConfirmDialog::paintCard(this); }

} // namespace zd
