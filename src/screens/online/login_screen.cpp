/*
 * Builds one form for both logging in and registering, then keeps it in step with four fields: the
 * mode, the busy flag, the password masking and the service's error. The handlers change these
 * fields and call _applyState, which writes them to the widgets; the messages under the fields are
 * set apart from that, by _validate. The button and Enter lead to _submit, which checks the input,
 * marks the form busy and starts _send. _send waits for the service and then either pops the page
 * with true or frees the form again and shows the error.
 */
#include "screens/online/login_screen.h"

#include "screens/online/online_look.h"

#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "services/auth_service.h"
#include "widgets/app_bar_button.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <any>

namespace zd {

namespace {

using namespace MaterialColors;

} // namespace

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent) {
    // The mixin's callback is _applyState, which returns while m_submit is still null, so a call
    // before the form is built does no harm.
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { _applyState(); });
    setObjectName("LoginScreen");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#LoginScreen { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                 " stop:0 #1E1633, stop:1 #07060A); }"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    QToolButton* back = appBarBackButton(this, [this] { NavExt::backOrFallback(this, "/online-mode"); });
    QWidget* appBar = onlineAppBar(deepPurple.shade(900), back, QStringLiteral("Login"));
    // _applyState writes the title through this pointer, so the label inside the app bar has to
    // carry the object name "title".
    m_title = appBar->findChild<QLabel*>("title");
    page->addWidget(appBar);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder grows to the size of the viewport, which gives the stretches room to centre the
    // form; when the window is too low, the form scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* holder = new QWidget;
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(24, 24, 24, 24);
    auto* columnWidget = new QWidget;
    columnWidget->setObjectName("loginColumn");
    // With the stretches 1, 10 and 1, an 800 px viewport leaves 752 px inside the margins. The
    // column's share would be about 627 px, so the limit of 400 applies and each side gets 176 px.
    columnWidget->setMaximumWidth(400);
    columnWidget->setMinimumWidth(280);
    centring->addStretch(1);
    centring->addWidget(columnWidget, 10);
    centring->addStretch(1);
    scroll->setWidget(holder);
    page->addWidget(scroll, 1);

    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(onlineIcon(MaterialIcons::accountCircle, 88, deepPurple.shade(200), "accountIcon"), 0,
                      Qt::AlignHCenter);
    m_heading = onlinePlainLabel(QString(), 26, 0xFFFFFFFF, QStringLiteral("bold"));
    m_heading->setObjectName("heading");
    m_heading->setAlignment(Qt::AlignCenter);
    column->addWidget(m_heading);
    column->addSpacing(8);

    // Holds what the service answered about the whole request, while a field's own message stands
    // under that field. _applyState hides the box as long as there is no error.
    m_errorBox = new QWidget;
    m_errorBox->setObjectName("errorBox");
    m_errorBox->setAttribute(Qt::WA_StyledBackground);
    m_errorBox->setStyleSheet(QStringLiteral("QWidget#errorBox { background: rgba(229,57,53,40); border: 1px solid %1;"
                                             " border-radius: 8px; }")
                                  .arg(onlineCss(red.shade(400))));
    auto* errorLine = new QHBoxLayout(m_errorBox);
    errorLine->setContentsMargins(12, 10, 12, 10);
    errorLine->setSpacing(10);
    errorLine->addWidget(onlineIcon(MaterialIcons::error, 22, red.shade(300), "errorIcon"), 0, Qt::AlignTop);
    m_errorText = onlinePlainLabel(QString(), 14, red.shade(200));
    m_errorText->setObjectName("errorText");
    m_errorText->setWordWrap(true);
    errorLine->addWidget(m_errorText, 1);
    column->addWidget(m_errorBox);

    column->addWidget(_buildField("username", "Username", MaterialIcons::person, m_username, m_usernameMessage));
    // The wrappers of the email and confirmation fields are kept as members because _applyState
    // hides them, icon and message included, in login mode.
    m_emailField = _buildField("email", "Email", MaterialIcons::mail, m_email, m_emailMessage);
    column->addWidget(m_emailField);
    // Made before the password field, which takes it in as its trailing widget. It stands in that
    // field only, but its state masks the confirmation as well.
    m_eye = new QToolButton;
    m_eye->setObjectName("obscureButton");
    m_eye->setFont(MaterialIcons::font(22));
    m_eye->setAutoRaise(true);
    m_eye->setCursor(Qt::PointingHandCursor);
    // A click on the eye leaves the keyboard focus in the field, so the player can go on typing.
    m_eye->setFocusPolicy(Qt::NoFocus);
    m_eye->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }")
                             .arg(onlineCss(grey.shade(400))));
    connect(m_eye, &QToolButton::clicked, this, [this] { _toggleObscure(); });
    column->addWidget(_buildField("password", "Password", MaterialIcons::lock, m_password, m_passwordMessage, m_eye));
    m_confirmField =
        _buildField("confirmPassword", "Confirm Password", MaterialIcons::lockOutline, m_confirm, m_confirmMessage);
    column->addWidget(m_confirmField);
    column->addSpacing(8);

    m_submit = new QPushButton;
    m_submit->setObjectName("submitButton");
    m_submit->setCursor(Qt::PointingHandCursor);
    // Keeps the button at least this high while it is busy and has no text.
    m_submit->setMinimumHeight(48);
    m_submit->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 10px;"
                       " font-size: 17px; font-weight: bold; }"
                       "QPushButton:hover { background: %2; }")
            .arg(onlineCss(deepPurple.shade(500)), onlineCss(deepPurple.shade(400))));
    // The spinner lies in a layout inside the button, so it turns in the middle of it, where the
    // text stood.
    auto* submitLine = new QHBoxLayout(m_submit);
    submitLine->setContentsMargins(0, 0, 0, 0);
    m_submitSpinner = new ProgressSpinner(22, 2.5, QColor(Qt::white));
    m_submitSpinner->setObjectName("submitSpinner");
    // The spinner covers part of the button; mouse events over it pass through to the button.
    m_submitSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    submitLine->addWidget(m_submitSpinner, 0, Qt::AlignCenter);
    connect(m_submit, &QPushButton::clicked, this, [this] { _submit(); });
    column->addWidget(m_submit);

    m_modeSwitch = new QPushButton;
    m_modeSwitch->setObjectName("modeSwitch");
    m_modeSwitch->setFlat(true);
    m_modeSwitch->setCursor(Qt::PointingHandCursor);
    m_modeSwitch->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                               " font-size: 14px; padding: 8px; }"
                                               "QPushButton:disabled { color: %2; }")
                                    .arg(onlineCss(deepPurple.shade(200)), onlineCss(grey.shade(600))));
    connect(m_modeSwitch, &QPushButton::clicked, this, [this] { _toggleMode(); });
    column->addWidget(m_modeSwitch);
    column->addStretch(1);

    // The pointers are filled in by _buildField, so this loop has to follow all four calls. Enter
    // is not blocked by the disabled button, as the fields stay enabled during a request; the busy
    // test in _submit stops a second one.
    for (QLineEdit* edit : {m_username, m_email, m_password, m_confirm}) {
        connect(edit, &QLineEdit::returnPressed, this, [this] { _submit(); });
    }
    // Only a hint to input methods such as on-screen keyboards; the check itself is made in
    // _validate.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // Gives the labels and buttons left empty above their texts and hides the fields that belong
    // to registering.
    _applyState();
}

LoginScreen::~LoginScreen() {
    // An answer that comes after the page has closed finds the guard false, and _send returns
    // without touching the widgets.
    m_life.end();
    m_fullscreen.reset();
}

// Returns the field's wrapper and hands the input and its message label back through the two
// reference parameters. Object names are made from the given name: "email" yields emailField,
// emailBox, emailIcon and emailMessage, and the input itself is "email". fieldMessage relies on
// the last part of this scheme. The wrapper has no parent yet; the caller's layout gives it one.
QWidget* LoginScreen::_buildField(const QString& name, const QString& label, char16_t glyph, QLineEdit*& edit,
                                  QLabel*& message, QToolButton* trailing) {
    auto* field = new QWidget;
    field->setObjectName(name + "Field");
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* box = new QWidget;
    box->setObjectName(name + "Box");
    box->setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the border on the box; a bare QWidget rule would also draw it
    // around the icon and the input inside.
    box->setStyleSheet(QStringLiteral("QWidget#%1 { background: rgba(255,255,255,14); border: 1px solid %2;"
                                      " border-radius: 8px; }")
                           .arg(name + "Box", onlineCss(0xFF4A3D66)));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(12, 4, 6, 4);
    line->setSpacing(10);
    line->addWidget(onlineIcon(glyph, 22, grey.shade(400), name + "Icon"));
    edit = new QLineEdit;
    edit->setObjectName(name);
    // The placeholder disappears as soon as something is typed, so the accessible name goes on
    // telling screen readers which field this is.
    edit->setPlaceholderText(label);
    edit->setAccessibleName(label);
    edit->setMinimumHeight(38);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; border: none;"
                                       " font-size: 16px; selection-background-color: %1; }")
                            .arg(onlineCss(deepPurple.shade(400))));
    line->addWidget(edit, 1);
    if (trailing != nullptr) {
        line->addWidget(trailing);
    }
    column->addWidget(box);
    message = onlinePlainLabel(QString(), 12, red.shade(300));
    message->setObjectName(name + "Message");
    // The same 12 px as the box's left margin, so that the message lines up with the icon.
    message->setContentsMargins(12, 0, 0, 0);
    message->hide();
    column->addWidget(message);
    return field;
}

// Asks isHidden, not isVisible: the latter is also false while a parent is not on screen, and a
// message would then be missed. An unknown field name gives an empty string.
QString LoginScreen::fieldMessage(const QString& fieldName) const {
    const QLabel* message = findChild<QLabel*>(fieldName + "Message");
    return message != nullptr && !message->isHidden() ? message->text() : QString();
}

// Runs all the rules without stopping at the first failure, so that the player sees every message
// at once. A rule that passes hides its old message.
bool LoginScreen::_validate() {
    const auto show = [](QLabel* label, const QString& text) {
        label->setText(text);
        label->setVisible(!text.isEmpty());
    };
    // Blanks around the name do not count: " ab " is trimmed to two characters and refused. _send
    // trims the same way, so what was checked is what is sent.
    const QString name = m_username->text().trimmed();
    show(m_usernameMessage, name.isEmpty()    ? QStringLiteral("Username is required")
                            : name.size() < 3 ? QStringLiteral("At least 3 characters")
                                              : QString());
    // Stays empty in login mode, which also hides a message left from registering; otherwise a
    // field nobody can see would block the login.
    QString emailText;
    if (m_isRegistering) {
        const QString email = m_email->text().trimmed();
        // Looks for an @ and nothing more: "a@" passes, "ab" does not.
        emailText = email.isEmpty()                     ? QStringLiteral("Email is required")
                    : !email.contains(QLatin1Char('@')) ? QStringLiteral("Invalid email")
                                                        : QString();
    }
    show(m_emailMessage, emailText);
    // The password is checked as typed: blanks count.
    const QString password = m_password->text();
    show(m_passwordMessage, password.isEmpty()    ? QStringLiteral("Password is required")
                            : password.size() < 8 ? QStringLiteral("At least 8 characters")
                                                  : QString());
    // Text left in the hidden confirmation field is ignored when logging in. With both passwords
    // empty they match, and only the password field complains.
    show(m_confirmMessage,
         m_isRegistering && m_confirm->text() != password ? QStringLiteral("Passwords do not match") : QString());
    // The result is read back from the labels: hidden means passed. isHidden looks at the label's
    // own flag, so it holds even inside a hidden wrapper.
    return m_usernameMessage->isHidden() && m_emailMessage->isHidden() && m_passwordMessage->isHidden() &&
           m_confirmMessage->isHidden();
}

void LoginScreen::_submit() {
    // The busy test comes first, so Enter during a request does not even change the messages. A
    // failed check leaves the service's last error standing; it is cleared only when a new request
    // goes out.
    if (m_isBusy || !_validate()) {
        return;
    }
    m_isBusy = true;
    m_error.reset();
    _applyState();
    detach(_send(), "LoginScreen._send");
}

QCoro::Task<void> LoginScreen::_send() {
    const LifeGuard life = m_life.guard();
    // The inputs are read before the wait, since they can still be edited during it and are gone
    // if the page closes.
    const std::string username = m_username->text().trimmed().toStdString();
    // Never logged, never kept beyond the request.
    std::string password = m_password->text().toStdString();
    AuthResult result;
    // The mode cannot change under a running request: _toggleMode refuses while busy.
    if (m_isRegistering) {
        const std::string email = m_email->text().trimmed().toStdString();
        QCoro::Task<AuthResult> request = AuthService::instance().registerAccount(username, email, std::move(password));
        result = co_await std::move(request);
    } else {
        QCoro::Task<AuthResult> request = AuthService::instance().login(username, std::move(password));
        result = co_await std::move(request);
    }
    if (!life) {
        co_return;
    }
    if (result.success) {
        // Busy to the end: the page is on its way out.
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->pop(std::any(true));
        }
        co_return;
    }
    // Busy ends before _applyState, which then enables the buttons again. The typed texts stay in
    // place for another try.
    m_isBusy = false;
    m_error = result.error.value_or("Login failed");
    _applyState();
}

void LoginScreen::_toggleMode() {
    if (m_isBusy) {
        return;
    }
    // The error of the other mode's request is dropped, while the typed texts are kept, so a name
    // entered for logging in need not be typed again to register.
    m_isRegistering = !m_isRegistering;
    m_error.reset();
    _applyState();
}

// Allowed during a request too, as it changes only how the passwords are drawn.
void LoginScreen::_toggleObscure() {
    m_obscurePassword = !m_obscurePassword;
    _applyState();
}

// Sets everything from the fields and reads nothing back from the widgets to decide, so it may be
// called at any time and as often as needed.
void LoginScreen::_applyState() {
    if (!m_submit) {
        return;
    }
    m_title->setText(m_isRegistering ? QStringLiteral("Create Account") : QStringLiteral("Login"));
    m_heading->setText(m_isRegistering ? QStringLiteral("Join Zerith Dromen") : QStringLiteral("Welcome Back"));
    m_errorBox->setVisible(m_error.has_value());
    m_errorText->setText(QString::fromStdString(m_error.value_or("")));
    m_emailField->setVisible(m_isRegistering);
    m_confirmField->setVisible(m_isRegistering);
    const QLineEdit::EchoMode echo = m_obscurePassword ? QLineEdit::Password : QLineEdit::Normal;
    m_password->setEchoMode(echo);
    m_confirm->setEchoMode(echo);
    // The icon shows the present state, while the tooltip names what a click will do: a masked
    // password has the crossed eye and "Show password".
    m_eye->setText(QString(QChar(m_obscurePassword ? MaterialIcons::visibilityOff : MaterialIcons::visibility)));
    m_eye->setToolTip(m_obscurePassword ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    m_submit->setText(m_isBusy ? QString()
                               : (m_isRegistering ? QStringLiteral("Create Account") : QStringLiteral("Login")));
    m_submit->setEnabled(!m_isBusy);
    m_submitSpinner->setVisible(m_isBusy);
    // The visible text is empty while busy, so the accessible name keeps saying what the button is
    // for.
    m_submit->setAccessibleName(m_isRegistering ? QStringLiteral("Create Account") : QStringLiteral("Login"));
    m_modeSwitch->setText(m_isRegistering ? QStringLiteral("Already have an account? Login")
                                          : QStringLiteral("Don't have an account? Register"));
    // Copied from the button's text, so it has to follow the setText above.
    m_modeSwitch->setAccessibleName(m_modeSwitch->text());
    m_modeSwitch->setEnabled(!m_isBusy);
}

} // namespace zd
