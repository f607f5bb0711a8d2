#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// One display as the display service reports it; the visible values (the work area
// without task bars) may be missing.
struct DisplayInfo {
    QRect full;
    std::optional<QPoint> visiblePosition;
    std::optional<QSize> visibleSize;
};

// The displays of this machine, the primary one first. Throws std::runtime_error when there
// is no display service to ask (no GUI application).
std::vector<DisplayInfo> currentDisplays();

// The index when text is an integer greater than 0, else nothing.
std::optional<int> parseMonitorIndex(const std::string& text);

// The visible rectangle of display number index (counted from 1), or nothing.
std::optional<QRect> boundsForMonitor(int index, const std::vector<DisplayInfo>& displays);

// "Rect.fromLTRB(0.0, 0.0, 1280.0, 720.0)": the form rectangles take in log lines.
std::string rectText(const QRect& rect);

// The program's one desktop window: placement at start, full screen, and the listeners
// that hear when the window enters or leaves full screen.
class WindowManager : public QObject {
    Q_OBJECT
public:
    static WindowManager& instance();

    void setWindow(QWidget* window);
    QWidget* window() const { return m_window; }

    // Readies the window (1280 × 720, centred), then starts its placement and returns
    // without waiting for it.
    QCoro::Task<void> initializeWindowManager();
    // The rectangle of the display named by "WINDOW_MONITOR", or nothing.
    QCoro::Task<std::optional<QRect>> resolveTargetBounds();
    // The start-up path of the compile-time full-screen switch.
    QCoro::Task<void> setFullScreen();
    QCoro::Task<void> setWindowFullScreen(bool on);
    bool isFullScreen() const;

    // Tests hand in their own displays; by default the real ones are asked. A provider that
    // cannot read the displays throws (a std::exception) and placement falls back.
    void setDisplayProvider(std::function<std::vector<DisplayInfo>()> provider);

signals:
    void enteredFullScreen();
    void leftFullScreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> place(std::optional<QRect> target);
    std::vector<DisplayInfo> displays() const;

    QPointer<QWidget> m_window;
    std::function<std::vector<DisplayInfo>()> m_displayProvider;
};

} // namespace zd
