#pragma once

// Drives the program's windows as a person with a mouse would: controls are found by the label
// they carry as their accessible name, and every click is a press and a release synthesized at a
// point of the top-level window, so the toolkit delivers it to whatever widget lies under that
// point (a layer that lets clicks through, a popup of its own, a dialog on top). Keys go to the
// top-level window the same way, each press and release an event of its own, never repeated, so
// whatever handles the window's keys sees them as a keyboard sends them. Nothing here calls a
// slot or an operation of the widget it clicks or types into.

#include "game/core/models/position.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemView;
class QSlider;

namespace zd {
class GameBoardWidget;
class HandAreaWidget;
} // namespace zd

namespace zd::test {

class ManualClock;

// Every widget of every shown top-level window that is shown itself and carries the name as its
// accessible name; the windows raised last come first.
std::vector<QWidget*> shownWidgetsNamed(const QString& accessibleName);

// The same for every shown widget whose accessible name passes the test.
std::vector<QWidget*> shownWidgetsWhere(const std::function<bool(const QString& accessibleName)>& test);
QWidget* clickableWhere(const std::function<bool(const QString& accessibleName)>& test, bool enabledOnly = true);

// The first of them that a click at its centre would reach (it, or a child of it, lies under that
// point of its window) and, with enabledOnly, that takes input (enabled, and not marked "inert"
// as a choice drawn disabled is); null when none.
QWidget* clickableNamed(const QString& accessibleName, bool enabledOnly = true);

// Whether a click at the window point would reach the widget (or a child of it).
bool reachesAt(QWidget* widget, QPoint windowPoint);

// A left press and release at a point of the widget's top-level window.
void clickWindowAt(QWidget* window, QPoint windowPoint);
// A click at a point of the widget, given in the widget's own coordinates; false when something
// else lies over that point.
bool clickAt(QWidget* widget, QPoint localPoint);
// A click at the widget's centre; false when something else lies over it.
bool click(QWidget* widget);
// The control with the accessible name, clicked at its centre; false when none can be reached.
bool clickNamed(const QString& accessibleName);

// A key pressed, or let go, on the widget's top-level window.
void pressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void releaseKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// One press and one release at the same moment.
void tapKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The key pressed, held while the manual clock moves on by ms (its frames come and go meanwhile),
// then let go: one press and one release, with no repeats between them.
void holdKeyFor(QWidget* window, int key, int ms, ManualClock& clock);
// A click into the shown field with the accessible name, all its text selected (Ctrl+A), then the
// text typed key by key; false when no such field can be clicked.
bool typeInto(const QString& accessibleName, const QString& text);

// The wheel turned by whole notches (a positive count away from the person, as a list scrolls up)
// with the pointer at a point of the widget, delivered at that point of its top-level window;
// false when something else lies over that point. A sideways turn (a tilting wheel) moves a row
// that scrolls across.
bool turnWheelAt(QWidget* widget, QPoint localPoint, int notches, Qt::Orientation orientation = Qt::Vertical);

// A left press at one point of the widget, the pointer moved with the button held in even steps
// to another, and the release there; false when something else lies over the first point.
bool dragAt(QWidget* widget, QPoint fromLocal, QPoint toLocal, int steps = 8);

// A right press and release at the widget's centre; false when something else lies over it.
bool rightClick(QWidget* widget);
// The pointer moved (no button held) to a point of the widget, as a person hovers over it; false
// when something else lies over that point.
bool hoverAt(QWidget* widget, QPoint localPoint);
bool hover(QWidget* widget);
// A key press and release at the window that has the focus (the open popup first), delivered by
// the toolkit to its focused widget.
void tapFocusedKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Each character of the text as a key press and release at the focused window.
void typeText(const QString& text);

// The list a combo box opened in a window of its own, once it shows rows; null when none is open.
QAbstractItemView* openPopupList();
// A click on the row of the open list, once a double-click time has passed since it opened (an
// opened list takes a release within that time for the click that opened it); false when the
// row cannot be reached.
bool clickPopupListRow(QAbstractItemView& view, int row);

// The point of a horizontal slider's track (in the slider's coordinates) that stands for the
// fraction 0 … 1 of its range: where a press puts the handle's centre at that value.
QPoint sliderTrackPoint(const QSlider& slider, double fraction);

// A click at the centre of a board cell as the board shows it now.
bool clickCell(GameBoardWidget& board, const Position& cell);
// A click at the centre of the visible part of a hand card; false when it is out of sight.
bool clickHandCard(HandAreaWidget& hand, int index);

// Where the shown world map's last frame drew a figure, in its window's pixels: "player", a person
// by its file's "id", a usable thing by its label; none when that frame did not draw it.
std::optional<QRect> worldBox(const std::string& id);

// The window as the screen shows it, children and all.
QImage grabWindow(QWidget* window);
// The colour at a point of the image, named for a failure message ("#RRGGBB at (x, y)").
std::string describePixel(const QImage& image, QPoint point);
// How far apart two colours are: the largest of the three channel differences.
int colorDistance(QColor a, QColor b);

} // namespace zd::test
