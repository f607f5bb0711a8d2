/*
 * Drives a BoardCameraViewport with synthetic wheel, key, mouse and resize input and checks the
 * zoom, offset and signal count that result. The table test writes each situation as a list of
 * Step values, which the harness turns one by one into Qt events or direct calls on the camera;
 * the other tests mostly send their events themselves. Mouse and wheel events go to the viewport
 * inside the focus target, key events to the focus target itself. An offset is the window position
 * of the content's top left corner, so it is zero or negative on an axis where the content covers
 * the window.
 */
#include "screens/debug/widgets/board_camera_viewport.h"

#include "widgets/widget_test_support.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// A content that records the clicks that reach it (press and release inside it).
class TapContent : public QWidget {
public:
    // Press points in this widget's own coordinates, in the order of their releases.
    std::vector<QPoint> clicks;

protected:
    void mousePressEvent(QMouseEvent* event) override { m_pressed = event->position().toPoint(); }
    // Stores the point of the press, not of the release, so a test can compare the entry with the
    // content point the pointer went down on. A release outside the widget adds nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (rect().contains(event->position().toPoint())) {
            clicks.push_back(m_pressed);
        }
    }

private:
    QPoint m_pressed;
};

// A parent that records the keys the camera passes on.
class KeyParent : public QWidget {
public:
    std::vector<int> keys;

protected:
    // Qt offers a key event to the parent widget only when the child ignores it, so a key the
    // camera keeps for panning leaves no entry here.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// One action of a table case. The kind decides which of the other fields run() reads; the rest
// keep their defaults.
struct Step {
    enum Kind { wheelUp, wheelDown, keyDown, keyUp, tickAt, drag, resize, refocus } kind;
    int key = 0;
    int64_t ms = 0;
    // The whole displacement of a drag, or the new focus point in content coordinates for a
    // refocus.
    QPointF movement = {};
    QSizeF size = {};
};

Step wheel(bool up) { return {up ? Step::wheelUp : Step::wheelDown}; }
Step down(int key) { return {Step::keyDown, key}; }
Step up(int key) { return {Step::keyUp, key}; }
// Takes a point in time, not a duration: the camera pans by the gap between two ticks, so
// tick(1000) followed by tick(1016) is one step of 16 ms.
Step tick(int64_t ms) { return {Step::tickAt, 0, ms}; }
Step dragBy(QPointF movement) { return {Step::drag, 0, 0, movement}; }
Step resizeTo(QSizeF size) { return {Step::resize, 0, 0, {}, size}; }
Step refocusOn(QPointF point) { return {Step::refocus, 0, 0, point}; }

// Builds the camera under test and translates steps into input for it. The ManualFrames base
// brings the clock that the ticker test advances by hand.
class CameraHarness : public test::ManualFrames {
protected:
    // The returned pointer owns the camera although it also has a Qt parent, so it must be
    // destroyed before m_parent, or both would delete it. Tests keep it in a local variable, which
    // ends before the fixture does. The signal is connected after construction, so whatever the
    // constructor publishes is not counted.
    std::unique_ptr<BoardCameraViewport> make(QSizeF viewport, QSizeF content, QPointF focus) {
        auto* inside = new TapContent();
        m_content = inside;
        auto camera = std::make_unique<BoardCameraViewport>(inside, viewport, content, focus, &m_parent);
        QObject::connect(camera.get(), &BoardCameraViewport::cameraChanged, [this] { ++publishes; });
        m_parent.resize(viewport.toSize());
        m_parent.show();
        return camera;
    }
    // Relies on the focus target being a QAbstractScrollArea; the cast does not check it.
    static QWidget* surface(BoardCameraViewport& camera) {
        return static_cast<QAbstractScrollArea*>(camera.focusTarget())->viewport();
    }
    static void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        // Qt reports no button as the cause of a move, while the buttons held during it are passed
        // separately. A release is sent with none held, since that set describes the state after
        // the event.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    static void key(BoardCameraViewport& camera, QEvent::Type type, int key) {
        QKeyEvent event(type, key, Qt::NoModifier);
        QCoreApplication::sendEvent(camera.focusTarget(), &event);
    }
    void run(BoardCameraViewport& camera, const Step& step) {
        QWidget* target = surface(camera);
        switch (step.kind) {
        case Step::wheelUp:
        case Step::wheelDown: {
            // The pointer is deliberately off the centre of the window: the expected offsets zoom
            // about (495, 390), so a zoom about the pointer would fail them. An angle delta of 120
            // is one notch of an ordinary wheel.
            const QPointF at(100, 100);
            QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, step.kind == Step::wheelUp ? 120 : -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(target, &event);
            break;
        }
        case Step::keyDown:
            key(camera, QEvent::KeyPress, step.key);
            break;
        case Step::keyUp:
            key(camera, QEvent::KeyRelease, step.key);
            break;
        case Step::tickAt:
            // The tick is handed over directly, in microseconds, so the table sets the exact gap
            // between ticks without advancing the frame clock.
            camera.onKeyTick(step.ms * 1000);
            break;
        case Step::drag: {
            const QPointF from(300, 300);
            mouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
            // The movement arrives in two moves, yet the expected offset includes the full
            // distance from the press, so nothing may be lost at the start of a drag.
            mouse(target, QEvent::MouseMove, from + step.movement / 2, Qt::LeftButton);
            mouse(target, QEvent::MouseMove, from + step.movement, Qt::LeftButton);
            mouse(target, QEvent::MouseButtonRelease, from + step.movement, Qt::NoButton);
            break;
        }
        case Step::resize:
            // Only the window changes; the content size is read back and passed in again
            // unchanged.
            camera.setSizes(step.size, camera.contentSize());
            break;
        case Step::refocus:
            camera.setFocusPoint(step.movement);
            break;
        }
    }

    KeyParent m_parent;
    // Points at the content of the camera made last, and is valid only while that camera lives.
    TapContent* m_content = nullptr;
    int publishes = 0;
};

// A 30 x 20 board of 64 x 50 tiles (1965 x 1035 with its margins), and a 16 x 10 one (1055 x 525),
// in a 990 x 780 window.
const QSizeF kWindow(990, 780);
const QSizeF kLarge(1965, 1035);
const QPointF kLargeMiddle(982.5, 517.5);
const QSizeF kWide(1055, 525);
const QPointF kWideMiddle(527.5, 262.5);
// The distance panned in one 16 ms tick at 520 pixels per second, 8.32 pixels.
constexpr double kStep16 = 0.016 * 520;
// The longest single step, a thirtieth of a second at the same speed, about 17.33 pixels.
constexpr double kMaxStep = 520.0 / 30.0;

// A start situation, the steps applied to it and the camera state expected after the last step.
struct CameraCase {
    std::string name;
    QSizeF content;
    QPointF focus;
    std::vector<Step> steps;
    std::optional<QPointF> offset; // none: not checked
    double zoom;
    int publishes; // -1: not counted
};

class BoardCameraViewportTest : public CameraHarness {};

TEST_F(BoardCameraViewportTest, WheelKeysDragAndResizeMoveTheCameraWithinItsLimits) {
    // The cover zoom is the larger of the two ratios of window to content. For the wide board
    // these are 990 / 1055, about 0.94, and 780 / 525, about 1.486, so the height decides. For the
    // large board both are below 1, which is why it starts at 1.0.
    const double wideCover = 780.0 / 525.0;
    // Window centre minus focus, here (-487.5, -127.5), puts the focus in the middle of the
    // window.
    const QPointF start(495 - 982.5, 390 - 517.5);
    // Scales the distance from the window's centre to the content's corner, (982.5, 517.5), by
    // 1.1, which gives the offset (-585.75, -179.25).
    const QPointF zoomedIn = QPointF(495, 390) - (QPointF(495, 390) - start) * 1.1;
    // Twelve notches are more than needed: 1.1 to the ninth power is about 2.36, the tenth notch
    // stops at 2.5 and the last two change nothing, hence ten publishes.
    std::vector<Step> toLargest(12, wheel(true));
    // In the key cases the first tick after a press only sets the time to measure from. The case
    // with arrow up and W depends on this: had the pause until tick(2000) counted, it would have
    // added a capped step. Drag cases leave the publish count open, because one drag sends several
    // moves.
    const std::vector<CameraCase> cases = {
        {"starts centred on the focus", kLarge, kLargeMiddle, {}, start, 1.0, 0},
        {"a focus near an edge starts at the edge", kLarge, {40, 30}, {}, QPointF(0, 0), 1.0, 0},
        {"a short board starts at the cover zoom, pinned on its short axis",
         kWide,
         kWideMiddle,
         {},
         QPointF(495 - 527.5 * wideCover, 0),
         wideCover,
         0},
        {"wheel up zooms about the window's centre", kLarge, kLargeMiddle, {wheel(true)}, zoomedIn, 1.1, 1},
        {"at 2.5 wheel up publishes nothing", kLarge, kLargeMiddle, toLargest, std::nullopt, 2.5, 10},
        {"at the cover zoom wheel down does nothing", kWide, kWideMiddle, {wheel(false)}, std::nullopt, wideCover, 0},
        {"A moves the content right; the first tick moves nothing",
         kLarge,
         kLargeMiddle,
         {down(Qt::Key_A), tick(1000), tick(1016)},
         start + QPointF(kStep16, 0),
         1.0,
         1},
        {"A with D held moves nothing",
         kLarge,
         kLargeMiddle,
         {down(Qt::Key_A), down(Qt::Key_D), tick(1000), tick(1016), tick(1032)},
         start,
         1.0,
         0},
        {"A and arrow left together move at the single speed",
         kLarge,
         kLargeMiddle,
         {down(Qt::Key_A), down(Qt::Key_Left), tick(1000), tick(1016)},
         start + QPointF(kStep16, 0),
         1.0,
         1},
        {"a 200 ms stall moves at most a thirtieth of a second",
         kLarge,
         kLargeMiddle,
         {down(Qt::Key_S), tick(1000), tick(1200)},
         start - QPointF(0, kMaxStep),
         1.0,
         1},
        {"arrow up and W pan up; a release stops the pan",
         kLarge,
         kLargeMiddle,
         {down(Qt::Key_Up), tick(1000), tick(1016), up(Qt::Key_Up), down(Qt::Key_W), tick(2000), tick(2016)},
         start + QPointF(0, 2 * kStep16),
         1.0,
         2},
        {"a pan into an edge publishes nothing",
         kLarge,
         {40, 30},
         {down(Qt::Key_A), tick(1000), tick(1016)},
         QPointF(0, 0),
         1.0,
         0},
        {"a drag moves the content with the pointer",
         kLarge,
         kLargeMiddle,
         {dragBy({-120, 60})},
         start + QPointF(-120, 60),
         1.0,
         -1},
        {"a drag past the edge stops at it", kLarge, {40, 30}, {dragBy({200, 200})}, QPointF(0, 0), 1.0, -1},
        {"a larger window keeps a zoom above its cover zoom and the view within limits",
         kLarge,
         kLargeMiddle,
         {wheel(true), resizeTo({1200, 900})},
         zoomedIn,
         1.1,
         2},
        {"an untouched camera keeps its focus in the middle of a new window",
         kLarge,
         kLargeMiddle,
         {resizeTo({1200, 900})},
         QPointF(600 - 982.5, 450 - 517.5),
         1.0,
         1},
        {"a champion that stands later draws an untouched camera to it",
         kLarge,
         kLargeMiddle,
         {refocusOn({1200, 600}), resizeTo({1200, 700})},
         QPointF(600 - 1200, 350 - 600),
         1.0,
         2},
        {"a camera the player dragged keeps its place through a new focus and window",
         kLarge,
         kLargeMiddle,
         {dragBy({-120, 60}), refocusOn({1400, 900}), resizeTo({1200, 900})},
         BoardCameraMath::clamp(start + QPointF(-120, 60), QSizeF(1200, 900), kLarge),
         1.0,
         -1},
        {"a taller window raises the zoom to its new cover zoom",
         kWide,
         kWideMiddle,
         {resizeTo({990, 1000})},
         std::nullopt,
         1000.0 / 525.0,
         1},
    };
    for (const CameraCase& c : cases) {
        publishes = 0;
        // Each case gets a new camera, and the count is reset before it is made, so publishes
        // caused by showing it would count too.
        auto camera = make(kWindow, c.content, c.focus);
        for (const Step& step : c.steps) {
            run(*camera, step);
        }
        EXPECT_NEAR(camera->zoom(), c.zoom, 1e-9) << c.name;
        if (c.offset) {
            EXPECT_NEAR(camera->offset().x(), c.offset->x(), 1e-6) << c.name;
            EXPECT_NEAR(camera->offset().y(), c.offset->y(), 1e-6) << c.name;
        }
        if (c.publishes >= 0) {
            EXPECT_EQ(publishes, c.publishes) << c.name;
        }
        // Whatever happened, the content covers the window wherever it is long enough.
        const QPointF clamped =
            BoardCameraMath::clamp(camera->offset(), camera->viewportSize(), camera->scaledContent());
        // Clamping an offset that is already within the limits returns it unchanged, so equality
        // proves that the camera clamped it.
        EXPECT_EQ(camera->offset(), clamped) << c.name;
    }
}

TEST_F(BoardCameraViewportTest, TheKeyTickerRunsOnlyWhileAPanKeyIsHeld) {
    auto camera = make(kWindow, kLarge, kLargeMiddle);
    const QPointF start = camera->offset();
    key(*camera, QEvent::KeyPress, Qt::Key_D);
    EXPECT_TRUE(camera->isPanning());
    clock.advance(10); // the first frame after the press: no step yet
    EXPECT_EQ(camera->offset(), start);
    clock.advance(100);
    // One tick of 100 ms would be cut to 17.33 pixels. The full 52 are reached only if the clock
    // delivers the time as several short frames.
    EXPECT_NEAR(camera->offset().x(), start.x() - 0.1 * 520, 1e-6);
    key(*camera, QEvent::KeyRelease, Qt::Key_D);
    EXPECT_FALSE(camera->isPanning());
    const QPointF stopped = camera->offset();
    clock.advance(100);
    EXPECT_EQ(camera->offset(), stopped);

    // Losing the focus lets go of the held keys.
    key(*camera, QEvent::KeyPress, Qt::Key_W);
    // After a loss of focus the key release goes to another widget, so a key still counted as held
    // would pan without end.
    QFocusEvent lost(QEvent::FocusOut);
    QCoreApplication::sendEvent(camera->focusTarget(), &lost);
    EXPECT_FALSE(camera->isPanning());
}

TEST_F(BoardCameraViewportTest, OtherKeysReachTheScreenAndAClickStillReachesTheContent) {
    auto camera = make(kWindow, kLarge, kLargeMiddle);
    QTest::keyClick(camera->focusTarget(), Qt::Key_E);
    QTest::keyClick(camera->focusTarget(), Qt::Key_A);
    EXPECT_EQ(m_parent.keys, std::vector<int>{Qt::Key_E}) << "the pan key is the camera's";
    EXPECT_EQ(camera->focusTarget()->objectName(), "BoardCamera");

    // A click lands on the content point under it; a drag is no click.
    QWidget* target = surface(*camera);
    // At zoom 1 and offset (-487.5, -127.5) this window point lies over the content point (687.5,
    // 277.5).
    const QPointF at(200, 150);
    mouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(target, QEvent::MouseButtonRelease, at, Qt::NoButton);
    ASSERT_EQ(m_content->clicks.size(), 1u);
    EXPECT_EQ(m_content->clicks[0], camera->viewportToContent(at).toPoint());
    run(*camera, dragBy({-80, -40}));
    EXPECT_EQ(m_content->clicks.size(), 1u);
}

TEST_F(BoardCameraViewportTest, ScrollBarsShowWhereTheContentIsLongerAndTheirThumbsDrag) {
    auto camera = make(kWindow, kWide, kWideMiddle);
    // At the cover zoom the 16 x 10 board fills the window's height exactly: no vertical bar.
    EXPECT_FALSE(camera->verticalBar()->isVisibleTo(camera.get()));
    ASSERT_TRUE(camera->horizontalBar()->isVisibleTo(camera.get()));
    // A copy taken before the drag. The zoom stays the same below, so its length still holds
    // afterwards.
    const auto thumb = *camera->horizontalBar()->thumb();
    // The window's share of the scaled width, applied to a track of 990 pixels: 990 / 1567.4 of
    // 990, about 625.3.
    EXPECT_NEAR(thumb.length, 990.0 * 990.0 / (1055 * camera->zoom()), 1e-9);
    EXPECT_EQ(camera->horizontalBar()->geometry(), QRect(0, 780 - 1 - 9, 990, 9));

    // Dragging the thumb to the end shows the content's right edge.
    QWidget* target = surface(*camera);
    // The middle of the thumb, and the middle of a bar 9 pixels high that ends one pixel above the
    // window's lower edge.
    const QPointF grab(thumb.start + thumb.length / 2, 780 - 1 - 4.5);
    mouse(target, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    // The thumb has only about 364.7 pixels of free track, so 2000 overshoots and must stop at the
    // end. The 30 pixels downwards leave the bar, which must not end the drag.
    mouse(target, QEvent::MouseMove, grab + QPointF(2000, 30), Qt::LeftButton);
    mouse(target, QEvent::MouseButtonRelease, grab + QPointF(2000, 30), Qt::NoButton);
    EXPECT_NEAR(camera->offset().x(), 990 - 1055 * camera->zoom(), 1e-6);
    EXPECT_NEAR(camera->horizontalBar()->thumb()->start, 990 - thumb.length, 1e-6);
    EXPECT_TRUE(m_content->clicks.empty()) << "a thumb drag never reaches the board";
}

} // namespace
} // namespace zd
