#pragma once

// The form that logs the player in to the online service or makes a new account. It checks the
// fields only when submitted, and closes itself with true once the service has said yes; closed
// any other way it gives nothing back.

#include "platform/lifetime.h"

#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zd {

class FullscreenAwareMixin;
class ProgressSpinner;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget* parent = nullptr);
    ~LoginScreen() override;

    bool isRegistering() const { return m_isRegistering; }
    bool isBusy() const { return m_isBusy; }
    bool obscurePassword() const { return m_obscurePassword; }
    const std::optional<std::string>& error() const { return m_error; }

    // The message a field shows under itself after the last submit; empty when it passed.
    QString fieldMessage(const QString& fieldName) const;

    // The submit button and Enter in a field: the checks, then the request.
    void _submit();
    void _toggleMode();
    void _toggleObscure();

private:
    // True when every field present passes its rule; each failing one shows its message.
    bool _validate();
    QCoro::Task<void> _send();
    void _applyState();
    QWidget* _buildField(const QString& name, const QString& label, char16_t glyph, QLineEdit*& edit, QLabel*& message,
                         QToolButton* trailing = nullptr);

    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    bool m_isRegistering = false;
    bool m_isBusy = false;
    bool m_obscurePassword = true;
    std::optional<std::string> m_error;

    QLabel* m_title = nullptr;
    QLabel* m_heading = nullptr;
    QWidget* m_errorBox = nullptr;
    QLabel* m_errorText = nullptr;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
    QLabel* m_usernameMessage = nullptr;
    QLabel* m_emailMessage = nullptr;
    QLabel* m_passwordMessage = nullptr;
    QLabel* m_confirmMessage = nullptr;
    QWidget* m_emailField = nullptr;
    QWidget* m_confirmField = nullptr;
    QToolButton* m_eye = nullptr;
    QPushButton* m_submit = nullptr;
    ProgressSpinner* m_submitSpinner = nullptr;
    QPushButton* m_modeSwitch = nullptr;
    Lifetime m_life;
};

} // namespace zd
