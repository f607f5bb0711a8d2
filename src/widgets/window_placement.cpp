/*
 * Places the program's window on a display and reports its full-screen changes. At start,
 * initializeWindowManager() resolves the display asked for in WINDOW_MONITOR, gives the window a
 * centred initial size and starts place() as a detached task. That task sets the final geometry,
 * either the requested display's or the primary one's work area, and only then shows the window.
 * Display lookups go through displays(), so a provider set by setDisplayProvider() must be in
 * place before initialization starts. An event filter on the window turns state changes into the
 * two signals.
 */
#include "widgets/window_placement.h"

#include "platform/async.h"
#include "platform/log.h"
#include "platform/number_format.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindowStateChangeEvent>

#include <charconv>
#include <stdexcept>
#include <string>

namespace zd {

namespace {
constexpr int kInitialWidth = 1280;
constexpr int kInitialHeight = 720;

std::string decimal(int value) { return formatNumber(static_cast<double>(value)); }

// Each half falls back by itself: a missing position becomes (0, 0) and a missing size becomes the
// full size.
QRect visibleRect(const DisplayInfo& display) {
    const QPoint position = display.visiblePosition.value_or(QPoint(0, 0));
    const QSize size = display.visibleSize.value_or(display.full.size());
    return QRect(position, size);
}
} // namespace

std::vector<DisplayInfo> currentDisplays() {
    if (qGuiApp == nullptr) {
        throw std::runtime_error("no display service (no GUI application)");
    }
    std::vector<DisplayInfo> result;
    QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&](QScreen* screen) {
        result.push_back(
            {screen->geometry(), screen->availableGeometry().topLeft(), screen->availableGeometry().size()});
    };
    // The primary display goes first and is skipped in the loop, so it appears once. Placement
    // takes the front entry as the primary one, and monitor number 1 means the same display.
    if (primary != nullptr) {
        add(primary);
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            add(screen);
        }
    }
    return result;
}

std::optional<int> parseMonitorIndex(const std::string& text) {
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole text must be consumed: "2" gives 2, while "2x" stops early, and " 2" and "+2" do
    // not parse at all. Zero, negative numbers and values too large for an int give nothing as
    // well.
    if (ec != std::errc() || ptr != end || value <= 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<QRect> boundsForMonitor(int index, const std::vector<DisplayInfo>& displays) {
    if (index < 1 || index > static_cast<int>(displays.size())) {
        return std::nullopt;
    }
    return visibleRect(displays[static_cast<size_t>(index - 1)]);
}

std::string rectText(const QRect& rect) {
    // Right and bottom are computed as start plus length because QRect::right() is one less: a
    // rectangle at 0 with width 1280 prints 1280, not 1279.
    return "Rect.fromLTRB(" + decimal(rect.left()) + ", " + decimal(rect.top()) + ", " +
           decimal(rect.left() + rect.width()) + ", " + decimal(rect.top() + rect.height()) + ")";
}

WindowManager& WindowManager::instance() {
    static WindowManager manager;
    return manager;
}

void WindowManager::setWindow(QWidget* window) {
    // The filter moves with the window, so a replaced window no longer raises the signals. Passing
    // null just stops the watching.
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
    }
}

void WindowManager::setDisplayProvider(std::function<std::vector<DisplayInfo>()> provider) {
    m_displayProvider = std::move(provider);
}

std::vector<DisplayInfo> WindowManager::displays() const {
    return m_displayProvider ? m_displayProvider() : currentDisplays();
}

QCoro::Task<void> WindowManager::initializeWindowManager() {
    auto target = co_await resolveTargetBounds();
    if (m_window) {
        m_window->resize(kInitialWidth, kInitialHeight);
        std::vector<DisplayInfo> all;
        try {
            all = displays();
        } catch (const std::exception&) {
            // Left uncentred; the placement below reports the failure.
        }
        if (!all.empty()) {
            const QRect area = visibleRect(all.front());
            // Centres the initial size in the work area. For 1920 by 1080 at the origin, center()
            // is (959, 539), and taking away (640, 360) puts the corner at (319, 179).
            m_window->move(area.center() - QPoint(kInitialWidth / 2, kInitialHeight / 2));
        }
    }
    detach(place(target), "window placement");
}

// Takes the target by value because the coroutine goes on after its caller has returned.
QCoro::Task<void> WindowManager::place(std::optional<QRect> target) {
    co_await yieldNow();
    // Checked after the yield, since the window may have been destroyed in the meantime; the
    // QPointer is then null.
    if (!m_window) {
        co_return;
    }
    if (target) {
        m_window->setGeometry(*target);
    } else {
        std::vector<DisplayInfo> all;
        // This text stands when the list is merely empty; an exception replaces it with its own
        // message.
        std::string failure = "no display found";
        try {
            all = displays();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (all.empty()) {
            logLine("[GameClient] Failed to size to primary display: " + failure);
        } else {
            const QRect area = visibleRect(all.front());
            logLine("[GameClient] Opening at primary display work area: " + decimal(area.x()) + "," +
                    decimal(area.y()) + " " + decimal(area.width()) + "x" + decimal(area.height()));
            m_window->setGeometry(area);
        }
    }
    // Shown only after the geometry is set, so the window first appears in its final place. This
    // is reached even when no display was found, and the window then keeps the geometry it had.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// Every problem is logged and ends in nothing, which place() takes as the default placement. An
// unset or empty variable gives the same result without a log line.
QCoro::Task<std::optional<QRect>> WindowManager::resolveTargetBounds() {
    const std::string text = qEnvironmentVariable("WINDOW_MONITOR").toStdString();
    if (text.empty()) {
        co_return std::nullopt;
    }
    const auto index = parseMonitorIndex(text);
    if (!index) {
        logLine("[GameClient] WINDOW_MONITOR=\"" + text + "\" is not a positive integer — using default placement");
        co_return std::nullopt;
    }
    std::vector<DisplayInfo> all;
    try {
        all = displays();
    } catch (const std::exception& error) {
        logLine(std::string("[GameClient] Failed to enumerate displays for WINDOW_MONITOR: ") + error.what());
        // Nothing thrown by the lookup leaves this function, so a failure here cannot stop the
        // start-up.
        co_return std::nullopt;
    } catch (...) {
        logLine("[GameClient] Failed to enumerate displays for WINDOW_MONITOR: unknown error");
        co_return std::nullopt;
    }
    // With WINDOW_MONITOR=3 and two displays the index is out of range and gives nothing.
    const auto bounds = boundsForMonitor(*index, all);
    if (!bounds) {
        logLine("[GameClient] WINDOW_MONITOR=" + std::to_string(*index) + " requested but only " +
                std::to_string(all.size()) + " display(s) detected — using default placement");
        co_return std::nullopt;
    }
    logLine("[GameClient] WINDOW_MONITOR=" + std::to_string(*index) + " → bounds " + rectText(*bounds) + " across " +
            std::to_string(all.size()) + " display(s)");
    co_return bounds;
}

QCoro::Task<void> WindowManager::setFullScreen() { co_await setWindowFullScreen(true); }

QCoro::Task<void> WindowManager::setWindowFullScreen(bool on) {
    if (!m_window) {
        co_return;
    }
    // Entering full screen drops the title bar first; leaving restores it only afterwards.
    if (on) {
        m_window->showFullScreen();
    } else {
        m_window->showNormal();
    }
    co_await yieldNow();
}

bool WindowManager::isFullScreen() const { return m_window && m_window->isFullScreen(); }

bool WindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::WindowStateChange) {
        auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // The event carries the old state and the window already has the new one. A signal needs
        // the full-screen flag to differ between them, so minimizing a normal window emits
        // nothing.
        const bool was = change->oldState().testFlag(Qt::WindowFullScreen);
        const bool now = m_window->windowState().testFlag(Qt::WindowFullScreen);
        if (now && !was) {
            emit enteredFullScreen();
        } else if (was && !now) {
            emit leftFullScreen();
        }
    }
    // The base filter returns false, so the window still handles the event itself.
    return QObject::eventFilter(watched, event);
}

} // namespace zd
