#include "navigation/nav_ext.h"

#include "navigation/navigator.h"

namespace zd::NavExt {

bool toMainMenu(QWidget* context) {
    auto* navigator = Navigator::of(context);
    return navigator != nullptr && navigator->pushReplacementNamed("/main-menu");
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

} // namespace zd::NavExt
