/*
 * Drives a Navigator through its routes, dialogs, snack bars, overlays and handling of Escape,
 * mostly with real Qt events on a shown widget. The fixture supplies three named routes and an
 * empty stack; the tests push and pop, then compare route names, the current page and the order of
 * child widgets. Results come back through coroutines that write into locals of the test by
 * pointer, so they must finish before those locals go. Fades are stepped with a ManualClock, while
 * other delayed effects are awaited by running the event loop.
 */
#include "navigation/cosmic_fade_page_route.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "support/manual_clock.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace zd {
namespace {

// The object name lets a test tell one page from another. The page is made without a parent and
// the tests never delete it: it is handed over to the navigator.
QWidget* labelled(const char* name) {
    auto* page = new QLabel(name);
    page->setObjectName(name);
    return page;
}

class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        navigator.resize(640, 360);
        // Registering routes opens nothing; each test pushes its own first page.
        navigator.setRoutes({
            {"/splash", [] { return labelled("splash"); }},
            {"/main-menu", [] { return labelled("menu"); }},
            {"/settings", [] { return labelled("settings"); }},
        });
        navigator.show();
    }
    // The condition is never true, so the wait runs its full 5 ms and gives pending events time to
    // be handled.
    void settle() {
        test::spinUntil([] { return false; }, std::chrono::milliseconds(5));
    }
    Navigator navigator;
};

TEST_F(NavigatorTest, NamedRoutesPushReplaceAndPop) {
    EXPECT_TRUE(navigator.pushNamed("/splash"));
    EXPECT_TRUE(navigator.pushNamed("/main-menu"));
    EXPECT_TRUE(navigator.pushNamed("/settings"));
    EXPECT_EQ(navigator.routeNames(), (std::vector<std::string>{"/splash", "/main-menu", "/settings"}));
    EXPECT_EQ(navigator.currentPage()->objectName(), "settings");
    EXPECT_TRUE(navigator.currentPage()->isVisible());

    // An unknown name is refused and leaves the stack as it was.
    EXPECT_FALSE(navigator.pushNamed("/nowhere"));
    EXPECT_EQ(navigator.routeNames().size(), 3u);

    EXPECT_TRUE(navigator.pop());
    EXPECT_EQ(navigator.currentRouteName(), "/main-menu");
    EXPECT_TRUE(navigator.currentPage()->isVisible());

    // Only the top is exchanged: /main-menu goes, /splash beneath it stays, and the depth remains
    // two.
    EXPECT_TRUE(navigator.pushReplacementNamed("/settings"));
    EXPECT_EQ(navigator.routeNames(), (std::vector<std::string>{"/splash", "/settings"}));
    EXPECT_TRUE(navigator.pop());
    EXPECT_FALSE(navigator.pop()) << "the last route stays";
    EXPECT_EQ(navigator.currentRouteName(), "/splash");
}

TEST_F(NavigatorTest, GeneratedRoutesReceiveTheirArguments) {
    // The generator is asked for a name the route table does not have. Null means it does not know
    // the name either, and pushNamed then returns false, as for /other below.
    navigator.setRouteGenerator([](const std::string& name, const std::any& args) -> QWidget* {
        if (name != "/debug-gameplay") {
            return nullptr;
        }
        auto* page = labelled("debug");
        // Left-out arguments arrive as an empty std::any, so has_value tells the two pushes below
        // apart.
        page->setProperty("hasArgs", args.has_value());
        return page;
    });
    EXPECT_TRUE(navigator.pushNamed("/debug-gameplay", std::string("deck")));
    EXPECT_TRUE(navigator.currentPage()->property("hasArgs").toBool());
    EXPECT_TRUE(navigator.pushNamed("/debug-gameplay"));
    EXPECT_FALSE(navigator.currentPage()->property("hasArgs").toBool());
    EXPECT_FALSE(navigator.pushNamed("/other"));
}

TEST_F(NavigatorTest, BackOrFallbackAndToMainMenu) {
    navigator.pushNamed("/settings");
    // A single route: the fallback replaces it.
    EXPECT_TRUE(NavExt::backOrFallback(navigator.currentPage(), "/main-menu"));
    EXPECT_EQ(navigator.routeNames(), std::vector<std::string>{"/main-menu"});
    // Two routes: pops, never opens the fallback.
    navigator.pushNamed("/settings");
    // The fallback named here differs from the page beneath, so the route name shows whether the
    // call popped or opened the fallback.
    EXPECT_TRUE(NavExt::backOrFallback(navigator.currentPage(), "/splash"));
    EXPECT_EQ(navigator.routeNames(), std::vector<std::string>{"/main-menu"});
    // toMainMenu pops back to the nearest menu beneath, however many routes lie above it.
    navigator.pushNamed("/splash");
    navigator.pushNamed("/settings");
    EXPECT_TRUE(NavExt::toMainMenu(navigator.currentPage()));
    EXPECT_EQ(navigator.routeNames(), std::vector<std::string>{"/main-menu"});
    EXPECT_TRUE(navigator.currentPage()->isVisible());
    // With no menu beneath it replaces only the top route.
    navigator.pushReplacementNamed("/splash");
    navigator.pushNamed("/settings");
    EXPECT_TRUE(NavExt::toMainMenu(navigator.currentPage()));
    EXPECT_EQ(navigator.routeNames(), (std::vector<std::string>{"/splash", "/main-menu"}));
    // Only routes beneath the top count: the menu on top is replaced by a fresh one.
    QWidget* menu = navigator.currentPage();
    EXPECT_TRUE(NavExt::toMainMenu(menu));
    EXPECT_EQ(navigator.routeNames(), (std::vector<std::string>{"/splash", "/main-menu"}));
    // The route names are the same before and after, so only the pointer shows that a new page was
    // made.
    EXPECT_NE(navigator.currentPage(), menu);
    EXPECT_FALSE(NavExt::toMainMenu(nullptr));
}

// A QCoro task starts at once and runs up to its first suspension, so the dialog is already open
// when this call returns. The result is stored before done is set, and both pointers must stay
// valid until the task has finished.
QCoro::Task<void> awaitDialog(Navigator* navigator, QWidget* content, bool dismissible, std::any* out, bool* done) {
    *out = co_await navigator->showDialog(content, dismissible);
    *done = true;
}

TEST_F(NavigatorTest, DialogsAreAwaitedLayersAbovePages) {
    navigator.pushNamed("/main-menu");
    std::any result;
    bool done = false;
    auto* content = new QPushButton("OK");
    auto task = awaitDialog(&navigator, content, false, &result, &done);
    EXPECT_EQ(navigator.dialogCount(), 1);
    EXPECT_TRUE(content->isVisible());

    // Not dismissible: Escape and barrier taps do nothing.
    QTest::keyClick(&navigator, Qt::Key_Escape);
    // The content's parent receives the barrier taps; the point (2, 2) is in its corner, away from
    // the content.
    QTest::mouseClick(content->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
    // An awaiter resumes on a later turn of the event loop, so a wrongly closed dialog would show
    // in done only after this.
    settle();
    EXPECT_FALSE(done);

    EXPECT_TRUE(navigator.closeDialog(content, std::string("confirmed")));
    // Runs the task to its end; until then the value passed to closeDialog may not have reached
    // result.
    test::runTask(std::move(task));
    EXPECT_TRUE(done);
    EXPECT_EQ(std::any_cast<std::string>(result), "confirmed");
    EXPECT_EQ(navigator.dialogCount(), 0);
    EXPECT_FALSE(navigator.closeDialog());
}

TEST_F(NavigatorTest, DismissibleDialogClosesOnBarrierTapWithNoResult) {
    navigator.pushNamed("/main-menu");
    // Starts with a value, so finding it empty at the end proves that the awaiter wrote to it.
    std::any result = 5;
    bool done = false;
    auto* content = new QLabel("Pick a card");
    auto task = awaitDialog(&navigator, content, true, &result, &done);
    QTest::mouseClick(content->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
    test::runTask(std::move(task));
    EXPECT_TRUE(done);
    EXPECT_FALSE(result.has_value());
}

TEST_F(NavigatorTest, SnackBarShowsAndGoes) {
    navigator.pushNamed("/main-menu");
    navigator.showSnackBar("Deck saved", 30);
    EXPECT_EQ(navigator.snackBarText(), "Deck saved");
    // The second bar takes the place of the first at once and does not queue behind it.
    navigator.showSnackBar("Deck deleted", 30);
    EXPECT_EQ(navigator.snackBarText(), "Deck deleted");
    // The bar lasts 30 ms; the two seconds are only the upper limit of the wait, so a slow machine
    // does not fail the test.
    EXPECT_TRUE(test::spinUntil([&] { return navigator.snackBarText().isEmpty(); }, std::chrono::seconds(2)));
}

// A bar belongs to the page that showed it: pushing another page over it, replacing it or popping
// it takes the bar away, while a bar shown after a pop stays with the page beneath.
TEST_F(NavigatorTest, ASnackBarGoesWithThePageThatShowedIt) {
    ASSERT_TRUE(navigator.pushNamed("/splash"));
    navigator.showSnackBar("Deck saved");
    ASSERT_EQ(navigator.snackBarText(), "Deck saved");
    ASSERT_TRUE(navigator.pushNamed("/settings"));
    EXPECT_EQ(navigator.snackBarText(), QString()) << "covered by another page";
    EXPECT_EQ(navigator.snackBar(), nullptr);

    navigator.showSnackBar("Saved on settings");
    ASSERT_TRUE(navigator.pop());
    EXPECT_EQ(navigator.snackBarText(), QString()) << "its page was left";
    navigator.showSnackBar("Loaded");
    EXPECT_EQ(navigator.snackBarText(), "Loaded") << "shown after the pop, on the page beneath";
    auto dialog = navigator.showDialog(new QLabel("question"));
    EXPECT_EQ(navigator.snackBarText(), "Loaded") << "a dialog is no page";
    navigator.closeDialog();
    ASSERT_TRUE(navigator.pushReplacementNamed("/main-menu"));
    EXPECT_EQ(navigator.snackBarText(), QString()) << "replaced";
    settle();
}

// The marked bottom controls of a page and a dialog's content are never under the bar: it
// stands above them, and follows them when they move.
TEST_F(NavigatorTest, ASnackBarStandsAboveTheControlsItKeepsClear) {
    auto* page = new QWidget;
    auto* hand = new QLabel("hand", page);
    // The label fills the bottom 80 of the 360 pixels, from y = 280 downwards, which is where the
    // bar would otherwise stand.
    hand->setGeometry(0, 280, 640, 80);
    Navigator::keepSnackBarClear(hand);
    navigator.push(page, "/match");
    navigator.showSnackBar("No valid placement positions");
    QWidget* bar = navigator.snackBar();
    ASSERT_NE(bar, nullptr);
    // QRect::bottom() is the last row inside the rectangle, so a value below 280 means that bar
    // and label share no row.
    EXPECT_LT(bar->geometry().bottom(), 280);
    EXPECT_GE(bar->geometry().top(), 0);

    hand->setGeometry(0, 200, 640, 160);
    // The bar follows the moved control on a later turn of the event loop, so its position is
    // awaited and not read at once.
    ASSERT_TRUE(test::spinUntil([&] { return bar->geometry().bottom() < 200; }, std::chrono::seconds(2)));

    hand->hide();
    ASSERT_TRUE(test::spinUntil([&] { return bar->geometry().bottom() > 300; }, std::chrono::seconds(2)))
        << "back at the bottom once nothing is in the way";

    // A dialog with room above it has the bar above it; one that fills the height has it beneath.
    for (const QSize& size : {QSize(300, 60), QSize(600, 340)}) {
        SCOPED_TRACE(size.height());
        auto* box = new QLabel("A question with its answers");
        box->setMinimumSize(size);
        auto dialog = navigator.showDialog(box);
        // The box lies inside the dialog's own layer, so its position is mapped into the
        // navigator's coordinates, the ones the bar's geometry uses.
        const QRect boxRect(box->mapTo(&navigator, QPoint(0, 0)), box->size());
        const QObjectList& stack = navigator.children();
        // Sibling widgets are stacked in the order of the child list: the one with the lower index
        // lies beneath.
        const bool beneath = stack.indexOf(bar) < stack.indexOf(box->parentWidget());
        EXPECT_TRUE(!bar->geometry().intersects(boxRect) || beneath);
        // The threshold of 200 only separates the two cases. A box 60 high leaves plenty of the
        // 360 pixels for the bar, while one 340 high leaves 20 in all.
        EXPECT_EQ(beneath, size.height() > 200);
        navigator.closeDialog();
    }
    settle();
}

TEST(CosmicFade, FramesFollowTheirCurves) {
    auto start = cosmicFadeFrame(0.0);
    EXPECT_DOUBLE_EQ(start.scale, 0.97);
    EXPECT_DOUBLE_EQ(start.opacity, 0.0);
    auto at200 = cosmicFadeFrame(0.2);
    // The two curves cover different parts of the run: at 0.2 the opacity is about half way, but
    // the scale has not yet begun to grow.
    EXPECT_DOUBLE_EQ(at200.scale, 0.97);
    EXPECT_NEAR(at200.opacity, 0.5, 0.1);
    auto at600 = cosmicFadeFrame(0.6);
    // By 0.6 the page is fully opaque, while the scale still has its last small step to go.
    EXPECT_DOUBLE_EQ(at600.opacity, 1.0);
    EXPECT_NEAR(at600.scale, 0.997, 0.002);
    auto end = cosmicFadeFrame(1.0);
    EXPECT_DOUBLE_EQ(end.scale, 1.0);
    EXPECT_DOUBLE_EQ(end.opacity, 1.0);
    // Popping runs t from 1 to 0 over 600 ms: fully opaque for the first 240 ms.
    const double after240 = 1.0 - 240.0 / CosmicFadePageRoute::reverseMs;
    // With 600 ms for the way back, 1 - 240/600 gives t = 0.6, the same point at which the opacity
    // is checked above.
    EXPECT_DOUBLE_EQ(cosmicFadeFrame(after240).opacity, 1.0);
}

TEST_F(NavigatorTest, CosmicReplacementKeepsTheOldPageUntilTheFadeEnds) {
    // Made before the fade starts, so the fade moves on only when the test calls advance.
    test::ManualClock clock;
    navigator.pushNamed("/splash");
    // A QPointer becomes null when its widget is deleted, so the checks below can ask for the old
    // page even after it has gone.
    QPointer<QWidget> splash = navigator.currentPage();
    navigator.pushReplacement(labelled("menu"), "/main-menu", RouteTransition::cosmicFade);
    EXPECT_TRUE(navigator.isTransitioning());
    EXPECT_EQ(navigator.currentRouteName(), "/main-menu");
    EXPECT_TRUE(splash && splash->isVisible()) << "the old page stays beneath during the fade";
    // The new page runs meanwhile, covered by the old one; the transition draws it.
    const QObjectList children = navigator.children();
    EXPECT_LT(children.indexOf(navigator.currentPage()), children.indexOf(splash.data()));
    // Qt starts an animation's clock at the first frame after start(), so the fade ends within a
    // frame of its duration.
    constexpr int frameMs = 16;
    clock.advance(CosmicFadePageRoute::forwardMs - frameMs);
    EXPECT_TRUE(navigator.isTransitioning()) << "a frame before the end";
    EXPECT_TRUE(splash && splash->isVisible());
    // Together with the step above this makes forwardMs + 16 ms, one frame past the nominal end,
    // which makes up for the late start of the animation's clock.
    clock.advance(2 * frameMs);
    EXPECT_FALSE(navigator.isTransitioning());
    EXPECT_FALSE(splash) << "the old page is gone with the fade";
    EXPECT_TRUE(navigator.currentPage()->isVisible());
    EXPECT_EQ(navigator.routeNames(), std::vector<std::string>{"/main-menu"});
}

// A page that paints itself in one colour and counts its paints.
class CountingPage : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), QColor(200, 40, 40));
    }
};

TEST_F(NavigatorTest, TheCosmicFadeDrawsTheLiveNewPageAtEachFrame) {
    test::ManualClock clock;
    navigator.pushNamed("/splash");
    // From here on /main-menu builds a CountingPage, which the static_cast below depends on.
    navigator.setRoutes({{"/main-menu", [] { return new CountingPage; }}});
    ASSERT_TRUE(navigator.pushReplacementNamed("/main-menu", {}, RouteTransition::cosmicFade));
    auto* page = static_cast<CountingPage*>(navigator.currentPage());
    ASSERT_TRUE(navigator.isTransitioning());
    // Each frame of the fade draws the page as it is then, not one picture taken at the start.
    int before = page->paints;
    for (int frame = 0; frame < 4; ++frame) {
        clock.advance(16);
        // grab renders the navigator on the spot, so each step paints without waiting for the
        // window system.
        navigator.grab();
    }
    // A lower bound only, since the window may ask for further paints of its own. One picture
    // reused for all four frames would fall short of it.
    EXPECT_GE(page->paints, before + 4);
    // At 600 ms the page is fully opaque and within a few pixels of its size: its colour shows
    // in the middle, at the scale of that frame.
    clock.advance(600 - 4 * 16);
    // The four steps of 16 ms and the 536 ms just added make up the 600 ms.
    const QImage shown = navigator.grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(200, 40, 40));
    // The total is now 1100 ms, which lies past the end of the fade.
    clock.advance(500);
    EXPECT_FALSE(navigator.isTransitioning());
    EXPECT_EQ(navigator.routeNames(), std::vector<std::string>{"/main-menu"});
}

TEST_F(NavigatorTest, NavigationDuringAFadeFinishesItFirst) {
    navigator.pushNamed("/splash");
    navigator.pushReplacement(labelled("menu"), "/main-menu", RouteTransition::cosmicFade);
    // No time is given to the fade, so it is still under way when this push arrives. The
    // replacement has to be completed first, which is why /splash is missing from the names below.
    navigator.pushNamed("/settings");
    EXPECT_FALSE(navigator.isTransitioning());
    EXPECT_EQ(navigator.routeNames(), (std::vector<std::string>{"/main-menu", "/settings"}));
    EXPECT_TRUE(navigator.currentPage()->isVisible());
}

TEST_F(NavigatorTest, ARoutePushedForAResultGetsTheValueItIsPoppedWith) {
    navigator.pushNamed("/main-menu");
    struct Case {
        const char* name;
        std::function<void(Navigator&)> leave;
        std::optional<int> expected;
    };
    const std::vector<Case> cases{
        {"popped with a value", [](Navigator& n) { n.pop(std::any(7)); }, 7},
        {"popped without one", [](Navigator& n) { n.pop(); }, std::nullopt},
        {"replaced", [](Navigator& n) { n.pushReplacementNamed("/settings"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // There are two levels here: the optional tells whether the awaiter has resumed at all,
        // the std::any inside it whether a value came with the pop.
        std::optional<std::any> result;
        // The lambda takes parameters and captures nothing on purpose of lifetime: parameters are
        // kept in the coroutine's frame, whereas captures would belong to a closure that is gone
        // after this statement.
        auto waiting = [](Navigator& nav, std::optional<std::any>* out) -> QCoro::Task<void> {
            *out = co_await nav.pushForResult(labelled("duel"), "/duel");
        }(navigator, &result);
        EXPECT_EQ(navigator.currentRouteName(), "/duel");
        c.leave(navigator);
        ASSERT_TRUE(test::spinUntil([&] { return result.has_value(); }));
        // The pointer form of any_cast gives null for an empty std::any, where the other form
        // would throw.
        const int* value = std::any_cast<int>(&*result);
        EXPECT_EQ(value ? std::optional<int>(*value) : std::nullopt, c.expected);
        // The replaced case leaves /settings on top; popping it brings back /main-menu for the
        // next round.
        if (navigator.currentRouteName() != "/main-menu") {
            navigator.pop();
        }
    }
}

// A page that takes Escape itself, as a text field or a popup with a use for the key would.
class EscapeTaker : public QLabel {
public:
    EscapeTaker() : QLabel("taker") { setFocusPolicy(Qt::StrongFocus); }
    int taken = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            ++taken;
            // Key events arrive accepted, so returning without ignore() keeps Qt from passing this
            // one on to the parent widget.
            return;
        }
        QLabel::keyPressEvent(event);
    }
};

TEST_F(NavigatorTest, EscapeRunsTheTopDialogsOrElseTheTopPagesEscapeAction) {
    struct Case {
        const char* name;
        bool pageAction;
        std::optional<bool> dialogDismissible; // none: no dialog
        bool dialogAction;
        // What Escape did: the page's action, the dialog's action, the dialog closed, the key handled.
        int page, dialog;
        bool closed, handled;
    };
    const Case cases[] = {
        {"a page with a back control", true, std::nullopt, false, 1, 0, false, true},
        {"a page without one", false, std::nullopt, false, 0, 0, false, false},
        {"a dialog's cancel, never the page beneath", true, false, true, 0, 1, false, true},
        {"a dismissible dialog without a cancel closes", true, true, false, 0, 0, true, true},
        {"a dialog that cannot be dismissed keeps the key from the page", true, false, false, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round gets a new page, so no escape action carries over. In the first round the
        // stack is still empty and the call just adds the page.
        navigator.pushReplacementNamed("/settings");
        int page = 0;
        int dialog = 0;
        if (c.pageAction) {
            Navigator::setEscapeAction(navigator.currentPage(), [&] { ++page; });
        }
        std::any result = 1;
        bool done = false;
        // Stays empty in the cases without a dialog, which have nothing to await.
        std::optional<QCoro::Task<void>> task;
        QWidget* target = navigator.currentPage();
        if (c.dialogDismissible) {
            auto* content = new QLabel("dialog");
            // With a dialog open, Escape is sent to its content; otherwise it goes to the page.
            target = content;
            if (c.dialogAction) {
                Navigator::setEscapeAction(content, [&] { ++dialog; });
            }
            task.emplace(awaitDialog(&navigator, content, *c.dialogDismissible, &result, &done));
        }
        EXPECT_EQ(Navigator::hasEscapeAction(navigator.currentPage()), c.pageAction);
        // The event is built by hand and sent directly, so its accepted flag can be read
        // afterwards. That flag tells whether anyone handled the key.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &escape);
        // A closed dialog's awaiter resumes on a later step of the event loop.
        if (c.closed) {
            test::spinUntil([&] { return done; });
        } else {
            // Gives a dialog that closed against expectation the time to show up in done.
            settle();
        }
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(dialog, c.dialog);
        EXPECT_EQ(done, c.closed);
        EXPECT_EQ(escape.isAccepted(), c.handled);
        if (done) {
            EXPECT_FALSE(result.has_value());
        }
        // Closes whatever the case left open. This also lets the awaiter below finish, since it
        // waits for its dialog to close.
        while (navigator.closeDialog()) {
        }
        // The awaiter writes into this round's locals: it must have finished before they go.
        if (task) {
            test::runTask(std::move(*task));
        }
    }
}

TEST_F(NavigatorTest, EscapeReachesThePageFromTheWindowAndYieldsToAWidgetThatTakesIt) {
    // Here the navigator is a child of another widget, unlike the fixture's own, which is itself
    // the window. As a child it is deleted together with the window.
    QWidget window;
    window.resize(640, 360);
    auto* inner = new Navigator(&window);
    inner->setRoutes({{"/settings", [] { return labelled("settings"); }}, {"/taker", [] { return new EscapeTaker; }}});
    inner->resize(640, 360);
    window.show();
    inner->pushNamed("/settings");
    int page = 0;
    Navigator::setEscapeAction(inner->currentPage(), [&] { ++page; });
    // Nothing has the focus: the key reaches the window alone.
    window.setFocus();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(page, 1);

    inner->pushNamed("/taker");
    auto* taker = static_cast<EscapeTaker*>(inner->currentPage());
    // This page has an escape action as well, so page would rise to 2 if the key got past the
    // widget.
    Navigator::setEscapeAction(taker, [&] { ++page; });
    QTest::keyClick(taker, Qt::Key_Escape);
    EXPECT_EQ(taker->taken, 1);
    EXPECT_EQ(page, 1) << "the widget's own use of Escape comes first";
}

TEST_F(NavigatorTest, PopUntilLeavesTheNamedRouteOnTopAndCompletesTheRoutesItRemoves) {
    navigator.pushNamed("/main-menu");
    navigator.pushNamed("/settings");
    std::optional<std::any> covered;
    // As above, the coroutine takes what it needs as parameters, so nothing depends on the closure
    // once the call has returned.
    auto waiting = [](Navigator* nav, std::optional<std::any>* out) -> QCoro::Task<void> {
        *out = co_await nav->pushForResult(labelled("covered"), "/covered");
    }(&navigator, &covered);
    // The awaited route now lies beneath another one, so popUntil has to complete a route that is
    // not on top.
    navigator.pushNamed("/splash");
    EXPECT_FALSE(navigator.popUntil("/nowhere"));
    // A name that is not found removes nothing: /main-menu, /settings, /covered and /splash are
    // all still there.
    EXPECT_EQ(navigator.routeNames().size(), 4u);
    EXPECT_TRUE(navigator.popUntil("/main-menu"));
    EXPECT_EQ(navigator.routeNames(), std::vector<std::string>{"/main-menu"});
    EXPECT_TRUE(navigator.currentPage()->isVisible());
    // The awaiter has to run to its end before covered can be read.
    test::runTask(std::move(waiting));
    ASSERT_TRUE(covered.has_value());
    EXPECT_FALSE(covered->has_value()) << "a route removed on the way gives no result";
    EXPECT_FALSE(navigator.popUntil("/main-menu")) << "only routes beneath the top count";
}

TEST_F(NavigatorTest, OverlaysLieAboveDialogsAndTheSnackBarAndHoldEscape) {
    ASSERT_TRUE(navigator.pushNamed("/splash"));
    ASSERT_TRUE(navigator.pushNamed("/settings"));
    NavExt::setBackControl(navigator.currentPage(), new QPushButton("Back", navigator.currentPage()));
    auto* layer = new QWidget;
    navigator.insertOverlay(layer);
    EXPECT_EQ(layer->parentWidget(), &navigator);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->geometry(), navigator.rect());
    EXPECT_EQ(navigator.overlayCount(), 1);

    auto dialog = navigator.showDialog(new QLabel("dialog"));
    navigator.showSnackBar("hello");
    // The last child is drawn on top. The dialog and the bar were both added after the layer, so
    // the navigator must keep it above them.
    EXPECT_EQ(navigator.children().last(), layer) << "the overlay stays on top of later dialogs and bars";
    navigator.resize(800, 500);
    EXPECT_EQ(layer->geometry(), navigator.rect());

    // The same key press closes this dialog at the end of the test, so here it is the overlay that
    // holds it back.
    QTest::keyClick(&navigator, Qt::Key_Escape);
    EXPECT_EQ(navigator.dialogCount(), 1) << "nothing beneath the overlay leaves";
    EXPECT_EQ(navigator.currentRouteName(), "/settings");

    // Tells whether the layer still exists without touching it after its deletion.
    QPointer<QWidget> watched(layer);
    EXPECT_TRUE(navigator.removeOverlay(layer));
    EXPECT_FALSE(navigator.removeOverlay(layer));
    EXPECT_EQ(navigator.overlayCount(), 0);
    EXPECT_FALSE(watched.isNull()) << "deleted on a later step";
    // Carries out the pending deletion right away, without waiting for the event loop to get to
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    QTest::keyClick(&navigator, Qt::Key_Escape);
    EXPECT_EQ(navigator.dialogCount(), 0) << "Escape reaches the dialog again";
    settle();
}

} // namespace
} // namespace zd
