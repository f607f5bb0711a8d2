#pragma once

#include "navigation/navigator.h"

#include <any>
#include <map>
#include <string>

class QApplication;

namespace zd {

class FullscreenHandler;

// The root of the user interface: the theme, the named route table and the one generated
// route, the first page, all wrapped in the full-screen key handler.
class MyApp {
public:
    // Announces itself, then builds the application: a FullscreenHandler around the stream
    // cursor overlay around the one navigator, already showing the initial route.
    static FullscreenHandler* build();

    static std::map<std::string, Navigator::PageFactory> routeTable();
    // Pages for names the table lacks: only "/debug-gameplay", whose arguments are the
    // game mode selection or absent.
    static QWidget* generateRoute(const std::string& name, const std::any& arguments);
    // "/online-mode" when the automated-test login is complete, else the launch target.
    static std::string initialRoute();
    // The dark theme from a deep-purple seed, on the Fusion style.
    static void applyTheme(QApplication& app);
};

} // namespace zd
