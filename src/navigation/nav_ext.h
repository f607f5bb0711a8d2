#pragma once

#include <string>

class QWidget;

namespace zd {

// Two ways for any screen to leave itself, through the navigator that holds it.
namespace NavExt {
// Replaces the current route by "/main-menu"; routes beneath it stay.
bool toMainMenu(QWidget* context);
// Pops the current route when another lies beneath it, else replaces it by fallback.
bool backOrFallback(QWidget* context, const std::string& fallback);
} // namespace NavExt

} // namespace zd
