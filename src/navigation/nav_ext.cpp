/*
 * Gives screens their ways out by looking up the navigator around a widget and asking it to pop or
 * replace routes. Without a navigator the two leaving calls change nothing and return false.
 */
#include "navigation/nav_ext.h"

#include "navigation/navigator.h"

#include <QAbstractButton>
#include <QPointer>

namespace zd::NavExt {

bool toMainMenu(QWidget* context) {
    auto* navigator = Navigator::of(context);
    if (navigator == nullptr) {
        return false;
    }
    return navigator->popUntil("/main-menu") || navigator->pushReplacementNamed("/main-menu");
}

bool backOrFallback(QWidget* context, const std::string& fallback) {
    auto* navigator = Navigator::of(context);
    if (navigator == nullptr) {
        return false;
    }
    if (navigator->canPop()) {
        return navigator->pop();
    }
    return navigator->pushReplacementNamed(fallback);
}

void setBackControl(QWidget* page, QAbstractButton* control) {
    // The button may be deleted before the page, hence the guarded pointer. While it is disabled
    // Escape does nothing, yet the navigator still counts the key as handled.
    Navigator::setEscapeAction(page, [control = QPointer<QAbstractButton>(control)] {
        if (control && control->isEnabled()) {
            control->click();
        }
    });
}

} // namespace zd::NavExt
