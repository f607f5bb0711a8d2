/*
 * Keeps a stack of pages and shows the top one, with dialogs, a snack bar and full-window overlays
 * above it. Pushing and replacing meet in install(), while pop() and popUntil() take routes off;
 * each of them first ends a running transition, so at most one fade is in progress. showTop() and
 * layoutLayers() then restore visibility, geometry and stacking. Waiting callers get their answer
 * through the result kept with a route or dialog. Escape is caught by an event filter and offered
 * to the dialogs, then to the current page.
 */
#include "navigation/navigator.h"

#include "navigation/cosmic_fade_page_route.h"
#include "widgets/ticker.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zd {

namespace {

// The dimmed barrier behind a dialog; it centres the dialog's content.
class DialogLayer : public QWidget {
public:
    explicit DialogLayer(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_NoSystemBackground);
        // Lets showDialog() give the layer the focus, so that an untaken key press climbs from
        // here to the navigator.
        setFocusPolicy(Qt::StrongFocus);
    }
    std::function<void()> onBarrierTap;
    QPointer<QWidget> content;

    void centreContent() {
        if (!content) {
            return;
        }
        // The content gets its preferred size, but no less than its minimum and no more than the
        // layer. In a layer 800 wide, content 300 wide starts at x = 250.
        QSize size = content->sizeHint().expandedTo(content->minimumSizeHint());
        size = size.boundedTo(this->size());
        content->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    void resizeEvent(QResizeEvent*) override { centreContent(); }
    // Presses that the content did not take climb up to this layer; they must not count as taps
    // beside the dialog. The event stays accepted either way, so the page beneath never receives
    // the press.
    void mousePressEvent(QMouseEvent* event) override {
        if (content && content->geometry().contains(event->pos())) {
            return;
        }
        if (onBarrierTap) {
            onBarrierTap();
        }
    }
};

// Holds an escape action as a child of its owner, so that it goes with the owner.
class EscapeActionHolder : public QObject {
public:
    EscapeActionHolder(QObject* owner, std::function<void()> action) : QObject(owner), run(std::move(action)) {}
    std::function<void()> run;
};

// Looks at direct children only, so an action set on a nested widget does not count for its owner.
// The holder has no Q_OBJECT macro, which is why the cast is a dynamic_cast.
EscapeActionHolder* escapeActionOf(const QWidget* owner) {
    if (owner == nullptr) {
        return nullptr;
    }
    for (QObject* child : owner->children()) {
        if (auto* holder = dynamic_cast<EscapeActionHolder*>(child)) {
            return holder;
        }
    }
    return nullptr;
}

// The parts that snack bars keep clear, in every navigator; gone ones drop out.
std::vector<QPointer<QWidget>>& snackBarClearParts() {
    static std::vector<QPointer<QWidget>> parts;
    return parts;
}

// Tells the part's navigator when the part shows, hides, moves or resizes, so its bar moves too.
class SnackBarClearWatch : public QObject {
public:
    // The part owns its watch, so the watch goes when the part does.
    explicit SnackBarClearWatch(QWidget* part) : QObject(part) { part->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            // The navigator is looked up at each event, since the part may have been placed in
            // another one since it was marked.
            if (auto* part = qobject_cast<QWidget*>(watched)) {
                if (Navigator* navigator = Navigator::of(part); navigator && navigator->snackBar()) {
                    // Once the part has settled at its new place.
                    QTimer::singleShot(0, navigator, [navigator = QPointer<Navigator>(navigator)] {
                        if (navigator) {
                            navigator->placeSnackBar();
                        }
                    });
                }
            }
            break;
        default:
            break;
        }
        // The watch only listens; the event goes on to the part.
        return false;
    }
};

constexpr int kSnackBarMargin = 16;
constexpr int kSnackBarGap = 8;

} // namespace

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
    setObjectName("Navigator");
    // Filtering its own events lets the navigator use the same eventFilter() for keys that reach
    // itself and keys that reach the window.
    installEventFilter(this);
}

Navigator::~Navigator() {
    // Whoever still waits on a dialog or a route hears that it ended without a result.
    for (auto& dialog : m_dialogs) {
        dialog->result.complete(std::any{});
    }
    for (auto& route : m_routes) {
        if (route.result) {
            route.result->complete(std::any{});
        }
    }
}

// The search begins with the widget itself, so a navigator finds itself, and with nested
// navigators the innermost one wins. A null widget gives null.
Navigator* Navigator::of(QWidget* widget) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(w)) {
            return navigator;
        }
    }
    return nullptr;
}

void Navigator::setRoutes(std::map<std::string, PageFactory> routes) { m_table = std::move(routes); }

void Navigator::setRouteGenerator(RouteGenerator generator) { m_generator = std::move(generator); }

// Knows only the fixed table: a name that the route generator could serve still gives false.
bool Navigator::hasRoute(const std::string& name) const { return m_table.count(name) > 0; }

// The table comes before the generator. A name whose table entry holds an empty factory also falls
// through to the generator, and null means that nobody could build the page.
QWidget* Navigator::buildPage(const std::string& name, const std::any& arguments) const {
    if (auto it = m_table.find(name); it != m_table.end() && it->second) {
        return it->second();
    }
    if (m_generator) {
        return m_generator(name, arguments);
    }
    return nullptr;
}

bool Navigator::pushNamed(const std::string& name, const std::any& arguments) {
    // The page is built before the stack is touched, so an unknown name leaves everything as it
    // was.
    QWidget* page = buildPage(name, arguments);
    if (page == nullptr) {
        return false;
    }
    install(page, name, RouteTransition::standard, false);
    return true;
}

bool Navigator::pushReplacementNamed(const std::string& name, const std::any& arguments, RouteTransition transition) {
    QWidget* page = buildPage(name, arguments);
    if (page == nullptr) {
        return false;
    }
    install(page, name, transition, true);
    return true;
}

void Navigator::push(QWidget* page, const std::string& name, RouteTransition transition) {
    install(page, name, transition, false);
}

void Navigator::pushReplacement(QWidget* page, const std::string& name, RouteTransition transition) {
    install(page, name, transition, true);
}

// Puts a page on the stack for every kind of push. The page becomes a child of the navigator,
// which then owns it. With replace set, the top route leaves the stack at once and its waiting
// caller gets an empty result, but its page may live on until a fade ends. Replacing on an empty
// stack is a plain push.
void Navigator::install(QWidget* page, const std::string& name, RouteTransition transition, bool replace) {
    finishTransition();
    page->setParent(this);
    page->setGeometry(rect());
    QPointer<QWidget> replaced;
    if (replace && !m_routes.empty()) {
        replaced = m_routes.back().page;
        if (auto& result = m_routes.back().result) {
            result->complete(std::any{});
        }
        m_routes.pop_back();
    }
    m_routes.push_back({name, page, transition});

    // A fade needs a visible navigator with some area; otherwise the page simply appears.
    if (transition == RouteTransition::cosmicFade && isVisible() && width() > 0 && height() > 0) {
        // The new page fades in over the old one, which goes once the transition ends. The new
        // page runs meanwhile (its own entry animation plays through the fade) beneath the old
        // one, and the transition draws it as it is at every frame.
        if (auto* layout = page->layout()) {
            // Places the page's children now, so that the first frame of the fade does not show
            // them unarranged.
            layout->activate();
        }
        page->show();
        if (replaced) {
            page->stackUnder(replaced);
        } else {
            // Nothing is replaced here, so the new page goes beneath the page it will cover until
            // the fade ends.
            page->lower();
        }
        m_transitionPage = page;
        m_transition = new CosmicFadeTransition(this, page, true, [this, page = QPointer<QWidget>(page), replaced] {
            if (m_transition) {
                // This callback runs inside the transition's own finishNow(), so the transition
                // must not be deleted on the spot.
                m_transition->deleteLater();
            }
            m_transitionPage = nullptr;
            if (replaced) {
                replaced->deleteLater();
            }
            if (page) {
                showTop();
            }
        });
        layoutLayers();
    } else {
        if (replaced) {
            replaced->deleteLater();
        }
        showTop();
    }
    // Must follow the change of the stack, as it compares the bar's page with the new current
    // page.
    dropSnackBarOfLeftPage();
    emit routeChanged(QString::fromStdString(name));
}

// The task runs up to its first wait as soon as it is called, so the page is installed before the
// caller goes on. The name is a reference and must not be used after the wait, when the caller's
// string may be gone.
QCoro::Task<std::any> Navigator::pushForResult(QWidget* page, const std::string& name, RouteTransition transition) {
    Completer<std::any> result;
    install(page, name, transition, false);
    // Can only be set after install(), which creates the route. The route's copy is completed by
    // whatever removes the route, and that wakes the wait below.
    m_routes.back().result = result;
    co_return co_await result;
}

bool Navigator::pop(std::any result) {
    if (!canPop()) {
        return false;
    }
    finishTransition();
    // A copy, because the route leaves the stack while its result, page and transition are still
    // needed.
    Route top = m_routes.back();
    m_routes.pop_back();
    if (top.result) {
        top.result->complete(std::move(result));
    }
    if (top.transition == RouteTransition::cosmicFade && top.page && isVisible()) {
        // The popped page fades out over the page beneath; it stays, covered, until then.
        QPointer<QWidget> leaving = top.page;
        // The popped route is off the stack already, so this shows the page beneath and leaves the
        // popped page alone. That one is then shown again under it, to be drawn by the transition.
        showTop();
        leaving->show();
        if (auto* below = currentPage()) {
            leaving->stackUnder(below);
        }
        m_transitionPage = leaving;
        m_transition = new CosmicFadeTransition(this, leaving, false, [this, leaving] {
            if (m_transition) {
                m_transition->deleteLater();
            }
            m_transitionPage = nullptr;
            if (leaving) {
                leaving->deleteLater();
            }
        });
        layoutLayers();
    } else {
        if (top.page) {
            // Deleted later rather than now, since the pop may come from a handler of that very
            // page.
            top.page->deleteLater();
        }
        showTop();
    }
    dropSnackBarOfLeftPage();
    emit routeChanged(QString::fromStdString(currentRouteName()));
    return true;
}

// Pops down to the nearest route of that name beneath the top; the name of the top route itself is
// not looked at. False means that there is none and the stack is unchanged.
bool Navigator::popUntil(const std::string& name) {
    if (m_routes.size() < 2) {
        return false;
    }
    // target is one above the route sought, so 0 means not found. With "/main-menu", "a", "b" and
    // a search for "/main-menu", it goes from 2 to 1, which stands for index 0.
    std::size_t target = m_routes.size() - 1;
    while (target > 0 && m_routes[target - 1].name != name) {
        --target;
    }
    if (target == 0) {
        return false;
    }
    // The routes between the top and the target go at once; the top one leaves as for a pop.
    finishTransition();
    // Removes the route just beneath the top until the top lies directly on the one sought. In the
    // example "a" goes here and pop() then takes "b", so routeChanged is sent once for the whole
    // move.
    while (m_routes.size() > target + 1) {
        Route covered = m_routes[m_routes.size() - 2];
        m_routes.erase(m_routes.end() - 2);
        if (covered.result) {
            covered.result->complete(std::any{});
        }
        if (covered.page) {
            covered.page->deleteLater();
        }
    }
    return pop();
}

// An owner has one action at most: a later call replaces the earlier one. Setting an empty
// function switches the action off, as hasEscapeAction() and handleEscape() both check for it.
void Navigator::setEscapeAction(QWidget* owner, std::function<void()> action) {
    if (owner == nullptr) {
        return;
    }
    if (EscapeActionHolder* holder = escapeActionOf(owner)) {
        holder->run = std::move(action);
        return;
    }
    new EscapeActionHolder(owner, std::move(action));
}

bool Navigator::hasEscapeAction(const QWidget* owner) {
    const EscapeActionHolder* holder = escapeActionOf(owner);
    return holder != nullptr && holder->run;
}

// Returns whether the key was used up. Only the topmost dialog is asked, and the page gets its
// turn only when no dialog is open.
bool Navigator::handleEscape() {
    if (overlayCount() > 0) {
        // A full-window layer covers the pages and dialogs: what lies beneath it stays. The
        // layer answers the keys it uses itself.
        return false;
    }
    if (!m_dialogs.empty()) {
        Dialog& dialog = *m_dialogs.back();
        if (EscapeActionHolder* holder = escapeActionOf(dialog.content); holder && holder->run) {
            // The action may close the dialog and delete its content.
            const std::function<void()> action = holder->run;
            action();
        } else if (dialog.dismissible) {
            closeDialog(dialog.content);
        }
        // A dialog takes Escape whatever it does with it: the page beneath never sees it.
        return true;
    }
    if (EscapeActionHolder* holder = escapeActionOf(currentPage()); holder && holder->run) {
        // Copied for the same reason as above: the action may pop this page, and the holder would
        // go with it while its function still runs.
        const std::function<void()> action = holder->run;
        action();
        return true;
    }
    return false;
}

// Jumps to the end of a running fade. finishNow() first runs the end callback, which tidies up the
// pages; the transition is then deleted at once, so that none is left over when the caller starts
// the next one.
void Navigator::finishTransition() {
    if (m_transition) {
        auto transition = m_transition;
        transition->finishNow();
        delete transition.data();
    }
}

QWidget* Navigator::currentPage() const { return m_routes.empty() ? nullptr : m_routes.back().page.data(); }

std::string Navigator::currentRouteName() const { return m_routes.empty() ? std::string() : m_routes.back().name; }

std::vector<std::string> Navigator::routeNames() const {
    std::vector<std::string> names;
    for (const auto& route : m_routes) {
        names.push_back(route.name);
    }
    return names;
}

// Leaves just the top route's page visible. Raising that page also lifts it over dialogs and
// overlays, so layoutLayers() must follow to put them back on top.
void Navigator::showTop() {
    for (size_t i = 0; i < m_routes.size(); ++i) {
        if (auto& page = m_routes[i].page) {
            page->setVisible(i + 1 == m_routes.size());
        }
    }
    if (auto* page = currentPage()) {
        page->setGeometry(rect());
        page->raise();
    }
    layoutLayers();
}

// Every raise() brings a widget to the very top, so the order of these steps is the stacking
// order.
void Navigator::layoutLayers() {
    // Stacking order, bottom to top: pages, transition, dialogs, snack bar, overlays.
    if (m_transition) {
        m_transition->setGeometry(rect());
        m_transition->raise();
    }
    for (auto& dialog : m_dialogs) {
        if (dialog->layer) {
            dialog->layer->setGeometry(rect());
            dialog->layer->raise();
        }
    }
    if (m_snackBar) {
        placeSnackBar();
    }
    for (const QPointer<QWidget>& layer : m_overlays) {
        if (layer) {
            layer->setGeometry(rect());
            layer->raise();
        }
    }
}

// Puts the bar at the bottom centre, then moves it up past whatever it must not cover. It also
// runs on its own when a marked part moves, so it has to restore the stacking around the bar
// itself.
void Navigator::placeSnackBar() {
    if (!m_snackBar) {
        return;
    }
    const QSize hint = m_snackBar->sizeHint();
    // At least 344 wide unless the navigator is too narrow. In one 1000 wide, a hint of 200 gives
    // max(248, 344) = 344, within the limit of 968, and the bar starts at x = 328.
    const int w = std::min(width() - 2 * kSnackBarMargin, std::max(hint.width() + 48, 344));
    const int h = hint.height() + 28;
    QRect bar((width() - w) / 2, height() - h - kSnackBarMargin, w, h);
    // What the bar keeps clear: the marked parts shown in this navigator, and every dialog.
    std::vector<QRect> clear;
    std::vector<QRect> dialogs;
    std::erase_if(snackBarClearParts(), [](const QPointer<QWidget>& part) { return part.isNull(); });
    for (const QPointer<QWidget>& part : snackBarClearParts()) {
        // The list is shared by all navigators, and mapTo() needs a widget that lies inside this
        // one, hence the ancestor test.
        if (part->isVisible() && isAncestorOf(part) && !part->size().isEmpty()) {
            clear.emplace_back(part->mapTo(this, QPoint(0, 0)), part->size());
        }
    }
    for (const auto& dialog : m_dialogs) {
        if (dialog->content && dialog->content->isVisible()) {
            dialogs.emplace_back(dialog->content->mapTo(this, QPoint(0, 0)), dialog->content->size());
            clear.push_back(dialogs.back());
        }
    }
    // Up, above each part it would cover, the lowest first; never off the top.
    std::sort(clear.begin(), clear.end(), [](const QRect& a, const QRect& b) { return a.top() > b.top(); });
    // A move can bring the bar over another part, so the passes repeat until none moves it. They
    // come to an end because each move goes upwards. A part with no room above it is skipped and
    // stays covered.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect& part : clear) {
            if (bar.intersects(part) && part.top() - kSnackBarGap - h >= kSnackBarMargin) {
                // QRect's bottom is the last row inside it, hence the extra 1. A bar 48 high over
                // a part with top 500 gets bottom 491 and top 444, leaving rows 492 to 499 as the
                // gap of 8.
                bar.moveBottom(part.top() - kSnackBarGap - 1);
                moved = true;
            }
        }
    }
    m_snackBar->setGeometry(bar);
    // Above the pages and the dialogs; beneath the dialogs when one has no room above it.
    m_snackBar->raise();
    const bool overDialog =
        std::any_of(dialogs.begin(), dialogs.end(), [&bar](const QRect& dialog) { return bar.intersects(dialog); });
    if (overDialog && !m_dialogs.empty() && m_dialogs.front()->layer) {
        // The front dialog is the lowest one, so the bar ends up beneath all of them.
        m_snackBar->stackUnder(m_dialogs.front()->layer);
    }
    // Raising the bar put it above the overlays, so they are lifted over it again.
    for (const QPointer<QWidget>& layer : m_overlays) {
        if (layer) {
            layer->raise();
        }
    }
}

// A bar belongs to the page that was current when it was shown, and leaves with it. It is hidden
// first because deleteLater() waits for the event loop.
void Navigator::dropSnackBarOfLeftPage() {
    if (m_snackBar && m_snackBarPage != currentPage()) {
        m_snackBar->hide();
        m_snackBar->deleteLater();
        m_snackBar = nullptr;
    }
}

QWidget* Navigator::snackBar() const { return m_snackBar.data(); }

// Marking a widget twice has no further effect, so it never gets a second watch. The widget need
// not be in a navigator yet.
void Navigator::keepSnackBarClear(QWidget* widget) {
    if (widget == nullptr) {
        return;
    }
    auto& parts = snackBarClearParts();
    if (std::find(parts.begin(), parts.end(), widget) != parts.end()) {
        return;
    }
    parts.emplace_back(widget);
    new SnackBarClearWatch(widget);
}

void Navigator::insertOverlay(QWidget* layer) {
    if (layer == nullptr) {
        return;
    }
    std::erase_if(m_overlays, [](const QPointer<QWidget>& kept) { return kept.isNull(); });
    if (layer->parentWidget() != this) {
        // setParent() hides a widget, which is one reason for the show() below.
        layer->setParent(this);
    }
    m_overlays.emplace_back(layer);
    layer->setGeometry(rect());
    layer->show();
    layoutLayers();
}

bool Navigator::removeOverlay(QWidget* layer) {
    const auto found = std::find(m_overlays.begin(), m_overlays.end(), layer);
    // The null test matters: a null layer would match an entry whose widget has been deleted.
    if (layer == nullptr || found == m_overlays.end()) {
        return false;
    }
    m_overlays.erase(found);
    layer->hide();
    layer->deleteLater();
    return true;
}

// Deleted layers stay in the list as null entries until the next insertOverlay(), so the size of
// the list would be too high. While this is above 0, handleEscape() leaves the key alone.
int Navigator::overlayCount() const {
    return static_cast<int>(std::count_if(m_overlays.begin(), m_overlays.end(),
                                          [](const QPointer<QWidget>& layer) { return !layer.isNull(); }));
}

// Opens the dialog at once and resumes its caller when closeDialog() delivers a result, or with an
// empty one when the navigator is destroyed. The content becomes a child of the layer and is
// deleted with it.
QCoro::Task<std::any> Navigator::showDialog(QWidget* content, bool barrierDismissible) {
    auto* layer = new DialogLayer(this);
    content->setParent(layer);
    layer->content = content;
    auto dialog = std::make_unique<Dialog>();
    dialog->layer = layer;
    dialog->content = content;
    dialog->dismissible = barrierDismissible;
    // Taken before the dialog is moved into the list, after which the local pointer is null.
    Completer<std::any> result = dialog->result;
    if (barrierDismissible) {
        layer->onBarrierTap = [this, content = QPointer<QWidget>(content)] { closeDialog(content); };
    }
    m_dialogs.push_back(std::move(dialog));
    layer->setGeometry(rect());
    // A hidden widget gets its resize event only when shown, so the content is centred by hand
    // before that.
    layer->centreContent();
    layer->show();
    content->show();
    layoutLayers();
    layer->setFocus();
    co_return co_await result;
}

// Searches from the topmost dialog down; a null content means the topmost one. Returns false when
// no dialog matches, and the result is then dropped.
bool Navigator::closeDialog(QWidget* content, std::any result) {
    for (auto it = m_dialogs.rbegin(); it != m_dialogs.rend(); ++it) {
        if (content == nullptr || (*it)->content == content) {
            auto dialog = std::move(*it);
            // A reverse iterator's base() lies one place further on. For the last of three dialogs
            // base() is the end, and next(it).base() is index 2, the dialog itself.
            m_dialogs.erase(std::next(it).base());
            if (dialog->layer) {
                dialog->layer->hide();
                dialog->layer->deleteLater();
            }
            // Completed last, so that a caller who wakes up finds the dialog gone from the list
            // and may open another.
            dialog->result.complete(std::move(result));
            return true;
        }
    }
    return false;
}

// Shows one message at a time: a new bar takes the place of the current one. The timer holds the
// bar it was started for, so an older message running out does not remove a newer one.
void Navigator::showSnackBar(const QString& text, int durationMs, const QColor& background) {
    if (m_snackBar) {
        m_snackBar->hide();
        m_snackBar->deleteLater();
    }
    // Plain text always: messages carry names from card and deck files, whose markup is shown as typed.
    auto* bar = new QLabel(this);
    bar->setTextFormat(Qt::PlainText);
    bar->setText(text);
    bar->setObjectName("SnackBar");
    bar->setWordWrap(true);
    bar->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // Kept as a property so that snackBarColor() can return it without reading the style sheet.
    bar->setProperty("background", background);
    bar->setStyleSheet(QStringLiteral("QLabel#SnackBar { background: rgba(%1, %2, %3, %4); color: white; "
                                      "border-radius: 4px; padding: 14px 16px; }")
                           .arg(background.red())
                           .arg(background.green())
                           .arg(background.blue())
                           .arg(background.alpha()));
    m_snackBar = bar;
    m_snackBarPage = currentPage();
    bar->show();
    layoutLayers();
    // On the ticker's time line, so that a scripted test's clock, not the machine's speed, decides
    // how long the message covers the page beneath it.
    Ticker::instance().timers().singleShot(durationMs, bar, [bar] { bar->deleteLater(); });
}

QString Navigator::snackBarText() const { return m_snackBar ? m_snackBar->text() : QString(); }

QColor Navigator::snackBarColor() const {
    return m_snackBar ? m_snackBar->property("background").value<QColor>() : QColor();
}

// Hidden pages are resized too, so they fit when they come back to the top. A popped page that is
// still fading out is no longer in the routes and needs its own step.
void Navigator::resizeEvent(QResizeEvent*) {
    for (const auto& route : m_routes) {
        if (route.page) {
            route.page->setGeometry(rect());
        }
    }
    if (m_transitionPage) {
        m_transitionPage->setGeometry(rect());
    }
    layoutLayers();
}

void Navigator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* top = window();
    // When the navigator is itself the window, the filter from the constructor is enough. If it
    // has moved to another window, the old one is let go first, so that keys there no longer reach
    // it.
    if (top != this && top != m_keyWindow) {
        if (m_keyWindow) {
            m_keyWindow->removeEventFilter(this);
        }
        m_keyWindow = top;
        top->installEventFilter(this);
    }
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
    // Keys that no widget took come up through the navigator, or reach the window alone when
    // nothing has the focus.
    if (event->type() == QEvent::KeyPress && (watched == this || watched == m_keyWindow)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && handleEscape()) {
            key->accept();
            return true;
        }
    }
    // An Escape that nobody used goes on its normal way, as do other keys.
    return QWidget::eventFilter(watched, event);
}

} // namespace zd
