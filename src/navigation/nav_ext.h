#pragma once

#include <string>

class QAbstractButton;
class QWidget;

namespace zd {

// Ways for any screen to leave itself, through the navigator that holds it.
namespace NavExt {
// Returns to the main menu: pops back to the nearest "/main-menu" beneath the current route
// when there is one, so that no second menu is stacked over it; replaces the current route by
// "/main-menu" only when none lies beneath.
bool toMainMenu(QWidget* context);
// Pops the current route when another lies beneath it, else replaces it by fallback.
bool backOrFallback(QWidget* context, const std::string& fallback);
// Makes control the back control of page (a page, or a dialog's content): Escape presses it.
void setBackControl(QWidget* page, QAbstractButton* control);
} // namespace NavExt

} // namespace zd
