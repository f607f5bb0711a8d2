/*
 * Drives shown widgets from a test the way a user's mouse and keyboard would, and reads back what
 * they drew. Lookups go by accessible name through the shown windows. Mouse helpers map a widget's
 * local point into its window and ask reachesAt whether the widget is what lies there, so a
 * covered widget is refused instead of clicked through. Presses, moves and keys then go to the
 * platform window, which leaves the choice of the receiving widget to Qt; the wheel is the
 * exception and is handed from widget to widget here. Keys go either to the window that has the
 * focus or to the window of a given widget.
 */
#include "support/ui_driver.h"

#include "screens/debug/widgets/game_board_widget.h"
#include "screens/debug/widgets/hand_area_widget.h"
#include "screens/world/world_map_test_screen.h"
#include "support/manual_clock.h"
#include "support/test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zd::test {
namespace {

// The shown top-level windows, the open popup first, then the active window, then the rest.
std::vector<QWidget*> shownWindows() {
    std::vector<QWidget*> windows;
    // One window can come from several of the calls below (an active popup is a top-level widget
    // too); it keeps the first place it got.
    auto add = [&windows](QWidget* window) {
        if (window != nullptr && window->isVisible() &&
            std::find(windows.begin(), windows.end(), window) == windows.end()) {
            windows.push_back(window);
        }
    };
    // This order decides between widgets of the same name: clickableWhere takes the first that can
    // be reached, so one in an open popup wins over one in the window behind it.
    add(QApplication::activePopupWidget());
    add(QApplication::activeModalWidget());
    add(QApplication::activeWindow());
    for (QWidget* window : QApplication::topLevelWidgets()) {
        add(window);
    }
    return windows;
}

} // namespace

// Tests the window's own name as well as its descendants', in the order of shownWindows. Being
// found says nothing about being reachable: a widget covered by another or scrolled out of sight
// is still listed.
std::vector<QWidget*> shownWidgetsWhere(const std::function<bool(const QString&)>& test) {
    std::vector<QWidget*> found;
    for (QWidget* window : shownWindows()) {
        if (test(window->accessibleName())) {
            found.push_back(window);
        }
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (test(child->accessibleName()) && child->isVisibleTo(window)) {
                found.push_back(child);
            }
        }
    }
    return found;
}

std::vector<QWidget*> shownWidgetsNamed(const QString& accessibleName) {
    return shownWidgetsWhere([&](const QString& name) { return name == accessibleName; });
}

// The point is in window coordinates. A hit on a descendant counts, since a button's icon or label
// belongs to the button; a hit on a sibling or an overlay does not.
bool reachesAt(QWidget* widget, QPoint windowPoint) {
    QWidget* window = widget->window();
    if (!window->rect().contains(windowPoint)) {
        return false;
    }
    QWidget* hit = window->childAt(windowPoint);
    // childAt gives null where no child lies, which means the bare window itself is under the
    // point.
    if (hit == nullptr) {
        hit = window;
    }
    return hit == widget || widget->isAncestorOf(hit);
}

// Of several matches, returns the first whose centre can be reached, so a covered namesake is
// passed over. Null when none qualifies, which click and hover accept and answer with false.
QWidget* clickableWhere(const std::function<bool(const QString&)>& test, bool enabledOnly) {
    for (QWidget* widget : shownWidgetsWhere(test)) {
        // A choice drawn disabled may stay an enabled widget for its tooltip; it says so.
        if (enabledOnly && (!widget->isEnabled() || widget->property("inert").toBool())) {
            continue;
        }
        const QPoint centre = widget->mapTo(widget->window(), widget->rect().center());
        if (reachesAt(widget, centre)) {
            return widget;
        }
    }
    return nullptr;
}

QWidget* clickableNamed(const QString& accessibleName, bool enabledOnly) {
    return clickableWhere([&](const QString& name) { return name == accessibleName; }, enabledOnly);
}

// Sends to the platform window, not to a widget, and does not check what lies at the point. A
// window has no handle until it has been created on the platform, hence the recorded failure.
void clickWindowAt(QWidget* window, QPoint windowPoint) {
    QWidget* top = window->window();
    QWindow* handle = top->windowHandle();
    if (handle == nullptr) {
        ADD_FAILURE() << "the window has no platform window to click";
        return;
    }
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, windowPoint);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, windowPoint);
}

// False means that nothing was sent. True means that the point was reachable, not that the widget
// reacted.
bool clickAt(QWidget* widget, QPoint localPoint) {
    const QPoint point = widget->mapTo(widget->window(), localPoint);
    if (!reachesAt(widget, point)) {
        return false;
    }
    clickWindowAt(widget->window(), point);
    return true;
}

bool click(QWidget* widget) { return widget != nullptr && clickAt(widget, widget->rect().center()); }

bool clickNamed(const QString& accessibleName) { return click(clickableNamed(accessibleName)); }

bool rightClick(QWidget* widget) {
    if (widget == nullptr) {
        return false;
    }
    const QPoint point = widget->mapTo(widget->window(), widget->rect().center());
    if (!reachesAt(widget, point)) {
        return false;
    }
    QWindow* handle = widget->window()->windowHandle();
    if (handle == nullptr) {
        return false;
    }
    QTest::mousePress(handle, Qt::RightButton, Qt::NoModifier, point);
    QTest::mouseRelease(handle, Qt::RightButton, Qt::NoModifier, point);
    return true;
}

// Only the start has to be reachable; the end may lie outside the widget, as when something is
// dragged onto another one.
bool dragAt(QWidget* widget, QPoint fromLocal, QPoint toLocal, int steps) {
    const QPoint from = widget->mapTo(widget->window(), fromLocal);
    const QPoint to = widget->mapTo(widget->window(), toLocal);
    QWindow* handle = widget->window()->windowHandle();
    if (handle == nullptr || !reachesAt(widget, from)) {
        return false;
    }
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
    const int count = std::max(1, steps);
    for (int i = 1; i <= count; ++i) {
        // Multiplying before dividing makes the last move land exactly on the end. From x 10 to x
        // 50 in 4 steps the moves go to 20, 30, 40 and 50; a step count below 1 gives a single
        // move to the end.
        QTest::mouseMove(handle, from + (to - from) * i / count);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to);
    return true;
}

bool hoverAt(QWidget* widget, QPoint localPoint) {
    const QPoint point = widget->mapTo(widget->window(), localPoint);
    QWindow* handle = widget->window()->windowHandle();
    if (handle == nullptr || !reachesAt(widget, point)) {
        return false;
    }
    QTest::mouseMove(handle, point);
    return true;
}

// True once the wheel was sent, even if no widget accepted it.
bool turnWheelAt(QWidget* widget, QPoint localPoint, int notches, Qt::Orientation orientation) {
    const QPoint point = widget->mapTo(widget->window(), localPoint);
    QWindow* handle = widget->window()->windowHandle();
    if (handle == nullptr || !reachesAt(widget, point)) {
        return false;
    }
    // The widget under the point takes the wheel first; one that lets it pass hands it to its
    // parent, and so on up to the window, as the toolkit does with a real wheel (a sent event
    // would stop at the first widget).
    QWidget* top = widget->window();
    QWidget* target = top->childAt(point);
    if (target == nullptr) {
        target = top;
    }
    // Qt counts 120 units for one notch of a usual wheel, so 2 vertical notches give an angle of
    // (0, 240).
    const QPoint angle = orientation == Qt::Vertical ? QPoint(0, notches * 120) : QPoint(notches * 120, 0);
    const QPointF global = handle->mapToGlobal(QPointF(point));
    for (QWidget* receiver = target; receiver != nullptr; receiver = receiver->parentWidget()) {
        // A disabled widget is skipped and its parent asked instead; the window is asked even when
        // disabled, as the end of the chain.
        if (!receiver->isEnabled() && !receiver->isWindow()) {
            continue;
        }
        // A new event for each receiver, because the position is in the receiver's own coordinates
        // and the accepted flag must not carry over from the one before.
        QWheelEvent wheel(QPointF(receiver->mapFrom(top, point)), global, QPoint(), angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(receiver, &wheel);
        if (wheel.isAccepted() || receiver->isWindow() || receiver->testAttribute(Qt::WA_NoMousePropagation)) {
            break;
        }
    }
    return true;
}

bool hover(QWidget* widget) { return widget != nullptr && hoverAt(widget, widget->rect().center()); }

namespace {

// Popup, then modal dialog, then active window: the order in which an open one takes the keys from
// those behind it. The focus widget's window is the fallback when no window counts as active.
QWindow* focusedWindow() {
    QWidget* top = QApplication::activePopupWidget();
    if (top == nullptr) {
        top = QApplication::activeModalWidget();
    }
    if (top == nullptr) {
        top = QApplication::activeWindow();
    }
    if (top == nullptr && QApplication::focusWidget() != nullptr) {
        top = QApplication::focusWidget()->window();
    }
    return top ? top->windowHandle() : nullptr;
}

} // namespace

void tapFocusedKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWindow* window = focusedWindow();
    if (window == nullptr) {
        ADD_FAILURE() << "no window has the focus for a key";
        return;
    }
    QTest::keyClick(window, key, modifiers);
}

void typeText(const QString& text) {
    for (const QChar c : text) {
        // Looked up again for each character, since a key may open or close a window and so move
        // the focus.
        QWindow* window = focusedWindow();
        if (window == nullptr) {
            ADD_FAILURE() << "no window has the focus for the text";
            return;
        }
        const QString one(c);
        const Qt::KeyboardModifiers modifiers = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        // Letters are counted from Key_A: 'b' gives Key_A + 1, which is Key_B. Other characters
        // use their own code, which for printable ASCII such as digits equals the Qt key.
        const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
        QTest::sendKeyEvent(QTest::Press, window, static_cast<Qt::Key>(key), one, modifiers);
        QTest::sendKeyEvent(QTest::Release, window, static_cast<Qt::Key>(key), one, modifiers);
    }
}

// Null unless the active popup holds a visible view with at least one row, so a caller can wait on
// it until the list is filled.
QAbstractItemView* openPopupList() {
    QWidget* popup = QApplication::activePopupWidget();
    QAbstractItemView* view = popup ? popup->findChild<QAbstractItemView*>() : nullptr;
    return view != nullptr && view->isVisible() && view->model()->rowCount() > 0 ? view : nullptr;
}

bool clickPopupListRow(QAbstractItemView& view, int row) {
    // The condition never holds, so this is a plain wait with the event loop running. It outlasts
    // the double-click interval (400 ms gives 450), so that this click is not joined to the one
    // that opened the list. The row is checked only afterwards, as the events handled here may
    // change the model.
    spinUntil([] { return false; }, std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
    if (row < 0 || row >= view.model()->rowCount()) {
        return false;
    }
    const QRect item = view.visualRect(view.model()->index(row, 0));
    return clickAt(view.viewport(), item.center());
}

bool clickCell(GameBoardWidget& board, const Position& cell) {
    const QRectF box = board.cellRectOnWidget(cell);
    // A cell whose centre lies outside the board widget is refused rather than clicked at its
    // edge.
    if (box.isEmpty() || !QRectF(board.rect()).contains(box.center())) {
        return false;
    }
    return clickAt(&board, box.center().toPoint());
}

bool clickHandCard(HandAreaWidget& hand, int index) {
    // Aims at the middle of the part that lies inside the hand, not of the whole card: a card with
    // only its left 20 pixels inside is clicked 10 pixels from its left edge. Less than 4 pixels
    // either way counts as not clickable.
    const QRectF seen = hand.cardRect(index).intersected(QRectF(hand.rect()));
    if (seen.width() < 4 || seen.height() < 4) {
        return false;
    }
    return clickAt(&hand, seen.center().toPoint());
}

// The box is in the coordinates of the view's window, ready for clickWindowAt. The first visible
// map view decides: if it has no box for the id, no other view is asked.
std::optional<QRect> worldBox(const std::string& id) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        for (WorldMapView* view : top->findChildren<WorldMapView*>()) {
            if (!view->isVisible()) {
                continue;
            }
            const auto& boxes = view->painter().lastBoxes();
            const auto found = boxes.find(id);
            if (found == boxes.end()) {
                return std::nullopt;
            }
            const QRect local = found->second.toAlignedRect();
            return QRect(view->mapTo(view->window(), local.topLeft()), local.size());
        }
    }
    return std::nullopt;
}

// Grabs the whole top-level window, even when given a child. The image is in device pixels: at a
// scale of 2, window point (10, 10) is pixel (20, 20).
QImage grabWindow(QWidget* window) { return window->window()->grab().toImage(); }

std::string describePixel(const QImage& image, QPoint point) {
    // The longest text, a "#rrggbb" name and two full-length integers, fits in this buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%s at (%d, %d)", image.pixelColor(point).name().toStdString().c_str(), point.x(),
                  point.y());
    return text;
}

// The largest difference in one channel, without alpha: (10, 20, 30) and (12, 15, 30) are 5 apart.
int colorDistance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

namespace {

QWindow* keyWindowOf(QWidget* widget) {
    QWindow* handle = widget != nullptr ? widget->window()->windowHandle() : nullptr;
    if (handle == nullptr) {
        ADD_FAILURE() << "the window has no platform window to type into";
    }
    return handle;
}

// The text a key types, as a keyboard gives it with its event: a letter, digit or sign for the
// printable keys, nothing for the others.
QString textOfKey(int key, Qt::KeyboardModifiers modifiers) {
    // In this range Qt's key codes equal ASCII, with letters as capitals, so Key_A gives "a"
    // without Shift and "A" with it. With Control there is no text, so a shortcut does not also
    // type its letter.
    if (key >= 0x20 && key < 0x7F && !(modifiers & Qt::ControlModifier)) {
        const QChar c(key);
        return modifiers & Qt::ShiftModifier ? QString(c) : QString(c).toLower();
    }
    return QString();
}

void sendKey(QWidget* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (QWindow* handle = keyWindowOf(window)) {
        QTest::sendKeyEvent(type == QEvent::KeyPress ? QTest::Press : QTest::Release, handle,
                            static_cast<Qt::Key>(key), text, modifiers);
    }
}

} // namespace

void pressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
    sendKey(window, QEvent::KeyPress, key, modifiers, textOfKey(key, modifiers));
}

void releaseKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
    sendKey(window, QEvent::KeyRelease, key, modifiers, textOfKey(key, modifiers));
}

void tapKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
    pressKey(window, key, modifiers);
    releaseKey(window, key, modifiers);
}

// The time between press and release passes on the given clock, so whatever measures the hold must
// read that same clock.
void holdKeyFor(QWidget* window, int key, int ms, ManualClock& clock) {
    pressKey(window, key);
    clock.advance(ms);
    releaseKey(window, key);
}

bool typeInto(const QString& accessibleName, const QString& text) {
    QWidget* field = clickableNamed(accessibleName);
    if (!click(field)) {
        return false;
    }
    // Selects what the field holds, so that the first character typed replaces it. With an empty
    // text nothing is typed and the old content stays, selected.
    tapKey(field, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) {
        const QString typed(c);
        const int key = c.toUpper().unicode();
        // The text is passed as it is instead of through textOfKey, which gives none for
        // characters beyond ASCII.
        sendKey(field, QEvent::KeyPress, key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, typed);
        sendKey(field, QEvent::KeyRelease, key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, typed);
    }
    return true;
}

// Fraction 0 is the left end of the handle's travel and 1 the right end. The point is measured
// along x at half the slider's height, so it fits a horizontal slider.
QPoint sliderTrackPoint(const QSlider& slider, double fraction) {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    QStyle* style = slider.style();
    const QRect groove = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider);
    const QRect handle = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
    // The handle's centre cannot reach the groove's ends, so its travel is shorter by one handle
    // width. With a groove of 200 from x 0 and a handle of 20 the span is 180: fraction 0.5 gives
    // 10 + 90 = 100, and fraction 1 gives 190.
    const double span = groove.width() - handle.width();
    return QPoint(groove.x() + handle.width() / 2 + qRound(fraction * span), slider.height() / 2);
}

} // namespace zd::test
