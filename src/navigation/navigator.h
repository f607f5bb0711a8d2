#pragma once

#include "platform/async.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace zd {

class CosmicFadeTransition;

enum class RouteTransition {
    standard,   // the page appears at once
    cosmicFade, // fades in while growing from 97 %, see CosmicFadePageRoute
};

// The application's one navigator: a stack of pages reached by route name, with layers
// above the pages for dialogs (whose results are awaited, never a nested event loop) and
// snack bars. Pages fill the navigator; only the top page is shown.
class Navigator : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*()>;
    // Builds a page for a name the route table lacks, or returns nullptr.
    using RouteGenerator = std::function<QWidget*(const std::string& name, const std::any& arguments)>;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator that holds widget (the nearest ancestor), or nullptr.
    static Navigator* of(QWidget* widget);

    void setRoutes(std::map<std::string, PageFactory> routes);
    void setRouteGenerator(RouteGenerator generator);
    bool hasRoute(const std::string& name) const;

    // Named navigation; false when no page exists for the name (nothing changes then).
    bool pushNamed(const std::string& name, const std::any& arguments = {});
    bool pushReplacementNamed(const std::string& name, const std::any& arguments = {},
                              RouteTransition transition = RouteTransition::standard);

    // Navigation with a page built by the caller; the navigator owns it from now on.
    void push(QWidget* page, const std::string& name, RouteTransition transition = RouteTransition::standard);
    void pushReplacement(QWidget* page, const std::string& name,
                         RouteTransition transition = RouteTransition::standard);

    // Pushes page and waits for the value the route is popped with: pop(result) gives it, while
    // a route left otherwise (replaced, or the navigator gone) gives an empty value.
    QCoro::Task<std::any> pushForResult(QWidget* page, const std::string& name,
                                        RouteTransition transition = RouteTransition::standard);

    bool canPop() const { return m_routes.size() > 1; }
    // Pops the top route, handing result to whoever pushed it for one; false when it is the
    // only route.
    bool pop(std::any result = {});
    // Pops every route above the nearest route named name beneath the top one, the top route
    // leaving as it does for a pop; false, and nothing changes, when no route beneath has that name.
    bool popUntil(const std::string& name);

    QWidget* currentPage() const;
    std::string currentRouteName() const;
    std::vector<std::string> routeNames() const;
    bool isTransitioning() const { return !m_transition.isNull(); }
    // Ends a running transition at once (tests, and any navigation that interrupts one).
    void finishTransition();

    // Shows content in a dialog layer above every page and waits for its result. A
    // dismissible dialog also closes on a tap on the barrier or on Escape, with an empty
    // result.
    QCoro::Task<std::any> showDialog(QWidget* content, bool barrierDismissible = true);
    // Closes the dialog that holds content (or the top one) with result.
    bool closeDialog(QWidget* content = nullptr, std::any result = {});
    int dialogCount() const { return static_cast<int>(m_dialogs.size()); }

    // Escape is the navigator's one key for leaving. With a dialog open it runs the dialog's
    // escape action (its cancel) or, for a dismissible dialog, closes it, and goes no further;
    // else it runs the top page's escape action (its back control). A widget that has a use of
    // its own for Escape takes the key first. The action lives as long as owner.
    static void setEscapeAction(QWidget* owner, std::function<void()> action);
    static bool hasEscapeAction(const QWidget* owner);
    // What Escape does now; false when it does nothing.
    bool handleEscape();

    // Shows text in a bar at the bottom for a while, on the given background (the default is
    // the usual dark grey); a new bar replaces the one shown. The bar belongs to the page on top
    // when it is shown: it goes as soon as that page is left or another page covers it. It never
    // lies over a widget marked to be kept clear (a match's hand, a dialogue box) or over a
    // dialog's content: it stands above them.
    void showSnackBar(const QString& text, int durationMs = 4000, const QColor& background = QColor(0x32, 0x32, 0x32));
    QColor snackBarColor() const;
    QString snackBarText() const;
    // The bar shown now, or none.
    QWidget* snackBar() const;
    // Marks widget as a part of its page that a snack bar must never cover (the bottom controls
    // a person reads or uses); the bar moves whenever such a part shows, hides, moves or resizes.
    static void keepSnackBarClear(QWidget* widget);
    // Places the bar at the bottom, above every part it must keep clear (done by itself whenever
    // the layers or the marked parts change).
    void placeSnackBar();

    // Puts a full-window layer above every page, dialog and the snack bar (the newest on top);
    // the navigator owns it and keeps it sized to the window. While one is up, Escape leaves no
    // page or dialog beneath it.
    void insertOverlay(QWidget* layer);
    // Takes the layer away and deletes it on a later step; false when it is not one of them.
    bool removeOverlay(QWidget* layer);
    int overlayCount() const;

signals:
    void routeChanged(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Route {
        std::string name;
        QPointer<QWidget> page;
        RouteTransition transition;
        // Set for a route pushed for a result; completed once, when the route goes.
        std::optional<Completer<std::any>> result{};
    };
    struct Dialog {
        QPointer<QWidget> layer;
        QPointer<QWidget> content;
        bool dismissible;
        Completer<std::any> result;
    };

    QWidget* buildPage(const std::string& name, const std::any& arguments) const;
    void install(QWidget* page, const std::string& name, RouteTransition transition, bool replace);
    void showTop();
    void layoutLayers();
    // The bar goes with the page that showed it.
    void dropSnackBarOfLeftPage();

    std::map<std::string, PageFactory> m_table;
    RouteGenerator m_generator;
    std::vector<Route> m_routes;
    std::vector<std::unique_ptr<Dialog>> m_dialogs;
    QPointer<CosmicFadeTransition> m_transition;
    QPointer<QWidget> m_transitionPage; // the page the transition draws, kept beneath the top page
    QPointer<QLabel> m_snackBar;
    // The page that showed the bar.
    QPointer<QWidget> m_snackBarPage;
    std::vector<QPointer<QWidget>> m_overlays;
    // The window the navigator sits in: a key pressed while nothing in it has the focus reaches
    // only the window, so the navigator listens there too.
    QPointer<QWidget> m_keyWindow;
};

} // namespace zd
